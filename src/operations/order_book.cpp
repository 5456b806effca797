/*
 * Creates orders, fills them and moves their lines into the queue through SQL on one connection.
 * Steps that must succeed together run under the Transaction guard, which rolls back on an early
 * return. The queueing methods first read the order and count what the queue already holds, then
 * either refuse, ask through the hooks, or copy the lines with InsertQueueLines. SQL failures are
 * shown by Report, while refusals by rule go to the Error hook.
 */
#include "operations/order_book.h"

#include "base/helpers.h"
#include "operations/db_connection.h"
#include "operations/db_helpers.h"

#include <QString>

namespace
{

const char *const kSqlErrorText = "Ошибка при выполнении SQL запроса";
// A template without "%N" gives the same number every time: the search for a
// free number ends after this many tries.
constexpr int kMaxNumberTries = 1000;

// Undoes an open transaction unless it was committed.
struct Transaction {
    // The caller must test open after construction: when BEGIN failed, the destructor does nothing
    // and later statements would run outside a transaction.
    TPgDatabase *db;
    bool open = false;
    explicit Transaction(TPgDatabase *d) : db(d) { open = db->StartTransaction(); }
    bool Commit()
    {
        // Cleared before the COMMIT, so the destructor sends no rollback after it, whether the
        // commit succeeded or failed.
        open = false;
        return db->Commit();
    }
    ~Transaction()
    {
        if (open)
            db->Rollback();
    }
};

void Report(TPgDatabase *db, const std::string &sql)
{
    // The failure is read from the connection, so Report has to come before another statement runs
    // on it.
    DbFailure f = db->LastFailure();
    DbError(DbMainWindow(), kSqlErrorText + std::string("\nSQL:") + sql, &f);
}

} // namespace

// Both sums are grouped by item before the join, so each join adds at most one row per item and
// neither sum is multiplied by the other. Finished queue lines add nothing to rezerv, and an item
// with no open queue line or no stock gets null there. The barcode is compared as 13 digits with
// leading zeros: 123 is searched as 0000000000123.
const char *const TOrderBook::ItemListFilterSql =
    "select d.*, r.rezerv, s.sclad from wms.details d "
    "left join (select queue_details_id, sum(queue_details_quantity) as rezerv from wms.queue "
    "where queue_details_quantity > queue_details_quantity_done group by queue_details_id) r "
    "on r.queue_details_id = d.details_id "
    "left join (select sections_details_id, sum(sections_details_quantity) as sclad from wms.sections "
    "group by sections_details_id) s on s.sections_details_id = d.details_id "
    "where to_char(d.details_barcode, 'FM0000000000000') ilike :f or d.details_name ilike :f "
    "or d.details_short_name ilike :f or d.details_group ilike :f or d.details_type ilike :f "
    "or d.details_doc ilike :f or d.details_chart ilike :f or d.details_rem ilike :f "
    "order by d.details_id;";

const char *const TOrderBook::NoLinesText =
    "В наряде нет ни одной позиции!\nДобавление в очередь не выполнено!";

const char *const TOrderBook::FindOrdersFilterSql =
    "select wms.orders.orders_num from wms.orders where orders_num ilike :f order by wms.orders.orders_num;";

TOrderBook::TOrderBook(TPgDatabase *db, ORDER_BOOK_HOOKS hooks) : db_(db), hooks_(std::move(hooks)) {}

bool TOrderBook::Ask(const std::string &text, const std::string &caption) const
{
    // An unset hook counts as Cancel, so whatever needed a confirmation is not done.
    return hooks_.Ask && hooks_.Ask(text, caption);
}

void TOrderBook::Error(const std::string &text, const std::string &caption) const
{
    if (hooks_.Error)
        hooks_.Error(text, caption);
}

bool TOrderBook::TemplateConfigured() const
{
    // A missing template and one made only of spaces both count as not configured. CreateOrder
    // does not make this test; it falls back to "%N/%y" when the setting is missing.
    return !QString::fromStdString(DbGetConfig(db_, "OrderTemplate", "")).trimmed().isEmpty();
}

// A given number takes one plain insert and leaves the counter alone. Otherwise the number is
// searched for and inserted in one transaction under a row lock on the counter. Ok stays false on
// failure; SqlState is filled only when a statement failed, so it is empty without a connection or
// when no free number was found.
NEW_ORDER TOrderBook::CreateOrder(int userId, const std::string &userName, const std::string &number,
                                  const QDate &today)
{
    NEW_ORDER r;
    if (!DbIsConnected(db_))
        return r;
    // An id of 0 or below means no known user and is stored as NULL; the name is stored in either
    // case.
    const DbValue user = userId > 0 ? DbValue(userId) : DbValue::Null();
    const char *insert = "INSERT INTO wms.orders (orders_num, orders_users_id, orders_user_name) "
                         "VALUES ($1, $2, $3) RETURNING orders_id;";
    // Used inside the return statement, so the failure is read before the Transaction destructor
    // rolls back and can replace it.
    auto fail = [&](const std::string &sql) {
        r.SqlState = db_->LastFailure().SqlState;
        // A taken or missing number is the page's own box.
        if (r.SqlState != "23505" && r.SqlState != "23502")
            Report(db_, sql);
        return r;
    };

    if (!number.empty()) {
        DbResult res;
        if (!db_->Exec(insert, {DbValue(number), user, DbValue(userName)}, res) || res.Rows() != 1)
            return fail(insert);
        r.Ok = true;
        r.Id = AnsiToInt(res.Value(0, 0));
        r.Number = number;
        return r;
    }

    // The counter row is made before the transaction (on a first use), then held
    // from the read of the counter to the insert of the order.
    if (!EnsureTable(db_, nullptr, "wms.config", CreateConfigTableSql))
        return r;
    // A second workstation making the row at the same moment meets the unique
    // name (where the table has it) and finds the row made.
    db_->Exec("INSERT INTO wms.config (config_propname, config_val, config_modified, config_permanent) "
              "SELECT 'OrderCounter', '0', now(), TRUE WHERE NOT EXISTS "
              "(SELECT 1 FROM wms.config WHERE config_propname = 'OrderCounter');");
    // "%N/%y" applies when wms.config has no template.
    const std::string pattern = DbGetConfig(db_, "OrderTemplate", "%N/%y");
    // From here on an early return undoes the counter update and the order insert together.
    Transaction t(db_);
    if (!t.open)
        return fail("BEGIN");
    // FOR UPDATE makes a second workstation wait here until the first one commits or rolls back,
    // and it then reads the counter the first one left. LIMIT 1 settles on the oldest row should
    // the name occur twice.
    const char *lock = "SELECT config_val FROM wms.config WHERE config_propname = 'OrderCounter' "
                       "ORDER BY config_id LIMIT 1 FOR UPDATE;";
    DbResult res;
    if (!db_->Exec(lock, {}, res))
        return fail(lock);
    int counter = res.Rows() > 0 ? AnsiToInt(res.Value(0, 0)) : 0;
    std::string candidate;
    bool free = false;
    // The counter moves on after each try, so it ends one past the number used. With a stored 7
    // whose number is taken and a free 8, the loop tries 7, then 8, and leaves 9 to be stored.
    for (int i = 0; i < kMaxNumberTries && !free; ++i) {
        candidate = ExpandFileTemplate(pattern, counter, today);
        ++counter;
        DbResult found;
        const char *exists = "SELECT orders_id FROM wms.orders WHERE orders_num = $1;";
        if (!db_->Exec(exists, {DbValue(candidate)}, found))
            return fail(exists);
        free = found.Rows() == 0;
    }
    if (!free) {
        Error("Не удалось подобрать свободный номер наряда по шаблону \"" + pattern + "\"...", "Ошибка");
        return r;
    }
    // This writes to each row with that name, so duplicates of the counter stay equal.
    const char *store = "UPDATE wms.config SET config_val = $1, config_modified = now() "
                        "WHERE config_propname = 'OrderCounter';";
    if (!db_->Exec(store, {DbValue(std::to_string(counter))}))
        return fail(store);
    DbResult made;
    // An order with a number typed by hand does not take the counter lock and can still claim the
    // candidate after the check. The unique violation then reaches the caller as SqlState 23505,
    // and the stored counter is rolled back.
    if (!db_->Exec(insert, {DbValue(candidate), user, DbValue(userName)}, made) || made.Rows() != 1)
        return fail(insert);
    if (!t.Commit())
        return fail("COMMIT");
    r.Ok = true;
    r.Id = AnsiToInt(made.Value(0, 0));
    r.Number = candidate;
    return r;
}

// Tries the update first and inserts only when it touched no line, so an item already in the order
// with quantity 3 goes to 4 instead of getting a second line. Both steps share one transaction.
bool TOrderBook::AddItem(int orderId, int detailsId)
{
    Transaction t(db_);
    if (!t.open) {
        Report(db_, "BEGIN");
        return false;
    }
    const char *more =
        "UPDATE wms.order_list SET order_list_details_quantity = order_list_details_quantity + 1 "
        "WHERE order_list_orders_id = $1 AND order_list_details_id = $2;";
    DbResult res;
    if (!db_->Exec(more, {DbValue(orderId), DbValue(detailsId)}, res)) {
        Report(db_, more);
        return false;
    }
    // No line was touched, so the item is new to this order. Name and barcode are copied from the
    // item; a null short name fails the <> '' test as well and gives way to the full name.
    if (res.Affected() == 0) {
        // The short name wins over the full one when it is given.
        const char *line =
            "INSERT INTO wms.order_list (order_list_orders_id, order_list_details_id, "
            "order_list_details_name, "
            "order_list_details_barcode, order_list_details_quantity) "
            "SELECT $1, details_id, CASE WHEN details_short_name <> '' THEN details_short_name "
            "ELSE details_name END, details_barcode, 1 FROM wms.details WHERE details_id = $2;";
        DbResult added;
        if (!db_->Exec(line, {DbValue(orderId), DbValue(detailsId)}, added)) {
            Report(db_, line);
            return false;
        }
        // The insert selects from wms.details, so an unknown item adds no row. That is not an SQL
        // error, hence false without a box, and the transaction is rolled back.
        if (added.Affected() != 1)
            return false; // no such item
    }
    if (!t.Commit()) {
        Report(db_, "COMMIT");
        return false;
    }
    return true;
}

// Runs a count with $1 bound to a and, when b is 0 or more, $2 bound to b; the SQL must use just
// as many parameters. A failure is reported here and returned as -1, so callers have to test for a
// negative value before they compare with 0.
int TOrderBook::Count(const std::string &sql, const std::string &a, int b) const
{
    std::vector<DbValue> params{DbValue(a)};
    if (b >= 0)
        params.emplace_back(b);
    DbResult res;
    if (!db_->Exec(sql, params, res)) {
        Report(db_, sql);
        return -1;
    }
    return res.Rows() > 0 ? AnsiToInt(res.Value(0, 0)) : 0;
}

bool TOrderBook::ReadOrder(int orderId, std::string &number, std::string &type) const
{
    DbResult res;
    const char *sql = "SELECT orders_num, orders_type FROM wms.orders WHERE orders_id = $1;";
    if (!db_->Exec(sql, {DbValue(orderId)}, res)) {
        Report(db_, sql);
        return false;
    }
    // A missing order gives false without a box, unlike an SQL failure; both callers turn either
    // one into Failed.
    if (res.Rows() != 1)
        return false;
    number = res.Value(0, 0);
    type = res.Value(0, 1);
    return true;
}

// Copies order lines into the queue together with the order's number, executor and type. A
// negative detailsId takes the whole order, otherwise $3 narrows it to one item. An insert that
// selects no rows also succeeds, so it is the line count in QueueWholeOrder that keeps an empty
// order from being reported as Queued.
bool TOrderBook::InsertQueueLines(int orderId, int detailsId, const char *state)
{
    // One statement: every line of the order goes in, or none does.
    std::string sql =
        "INSERT INTO wms.queue (queue_orders_id, queue_orders_num, queue_orders_executor_name, "
        "queue_details_id, queue_details_barcode, queue_details_name, queue_details_quantity, "
        "queue_details_state, queue_details_rem, queue_oper) "
        "SELECT l.order_list_orders_id, o.orders_num, o.orders_executor_name, l.order_list_details_id, "
        "l.order_list_details_barcode, l.order_list_details_name, l.order_list_details_quantity, $2, '', "
        "o.orders_type FROM wms.order_list l JOIN wms.orders o ON o.orders_id = l.order_list_orders_id "
        "WHERE o.orders_id = $1";
    std::vector<DbValue> params{DbValue(orderId), DbValue(state)};
    if (detailsId >= 0) {
        sql += " AND l.order_list_details_id = $3";
        params.emplace_back(detailsId);
    }
    // Rows enter the queue in the sequence of the order's own lines.
    sql += " ORDER BY l.order_list_id;";
    if (!db_->Exec(sql, params)) {
        Report(db_, sql);
        return false;
    }
    return true;
}

// Checks run from the order itself to its past in the queue: type, lines, unfinished queue lines,
// then finished ones. If one of three queued lines has 2 of 5 done, the open count is 1 and the
// operator may confirm a repeat. If all three are finished, open is 0 and any is 3, and the order
// is refused without a question.
TOrderBook::QueueResult TOrderBook::QueueWholeOrder(int orderId)
{
    std::string number, type;
    if (!ReadOrder(orderId, number, type))
        return Failed;
    if (type.empty()) {
        Error("Не указан тип наряда!\nДобавление в очередь не выполнено!", "Ошибка");
        return Refused;
    }
    const int lines = Count("SELECT count(*) FROM wms.order_list JOIN wms.orders ON orders_id = "
                            "order_list_orders_id WHERE orders_num = $1;",
                            number);
    if (lines < 0)
        return Failed;
    if (lines == 0) {
        Error(NoLinesText, "Ошибка");
        return Refused;
    }
    // The queue is searched by order number, not by id, so the number read above decides what
    // counts as already queued.
    const int open = Count("SELECT count(*) FROM wms.queue WHERE queue_orders_num = $1 AND "
                           "queue_details_quantity > queue_details_quantity_done;",
                           number);
    if (open < 0)
        return Failed;
    if (open > 0) {
        if (!Ask("В очереди уже есть позиции из текущего наряда! Продолжить?",
                 "Подтвердите повторное добавление"))
            return Refused;
    } else {
        const int any = Count("SELECT count(*) FROM wms.queue WHERE queue_orders_num = $1;", number);
        if (any < 0)
            return Failed;
        if (any > 0) {
            Error("Текущий наряд ранее уже был в комплектации!\nСоздайте новый наряд.", "Внимание");
            return Refused;
        }
    }
    return InsertQueueLines(orderId, -1, "В комплектации") ? Queued : Failed;
}

// Follows the same path as QueueWholeOrder for a single item, but is milder about the past: an
// item whose queue lines are all finished can be queued again after a confirmation, where a whole
// order would be refused.
TOrderBook::QueueResult TOrderBook::QueueOneLine(int orderId, int detailsId)
{
    std::string number, type;
    if (!ReadOrder(orderId, number, type))
        return Failed;
    if (type.empty()) {
        Error("Не указан тип наряда!\nДобавление в очередь не выполнено!", "Ошибка");
        return Refused;
    }
    const int open =
        Count("SELECT count(*) FROM wms.queue WHERE queue_orders_num = $1 AND queue_details_id = $2 "
              "AND queue_details_quantity > queue_details_quantity_done;",
              number, detailsId);
    if (open < 0)
        return Failed;
    if (open > 0) {
        if (!Ask("В очереди уже есть данная позиция из текущего наряда!", "Подтвердите повторное добавление"))
            return Refused;
    } else {
        const int any =
            Count("SELECT count(*) FROM wms.queue WHERE queue_orders_num = $1 AND queue_details_id = $2;",
                  number, detailsId);
        if (any < 0)
            return Failed;
        if (any > 0 && !Ask("Данная позиция по текущему наряду ранее уже была в комплектации!",
                            "Подтвердите повторную комплектацию"))
            return Refused;
    }
    return InsertQueueLines(orderId, detailsId, "В работе") ? Queued : Failed;
}

// The subquery sees the queue as it was before the update, so all lines of the order get the same
// value. With priorities -1, 0 and 4 in the queue, raising gives 5 and lowering gives -2. If no
// line has a priority yet, coalesce starts from 0, giving 1 or -1. An order without queue lines
// changes nothing and still returns true.
bool TOrderBook::ShiftPriority(const std::string &orderNumber, bool raise)
{
    const std::string sql = raise ? "UPDATE wms.queue SET queue_priority = (SELECT "
                                    "coalesce(max(queue_priority), 0) + 1 FROM wms.queue) "
                                    "WHERE queue_orders_num = $1;"
                                  : "UPDATE wms.queue SET queue_priority = (SELECT "
                                    "coalesce(min(queue_priority), 0) - 1 FROM wms.queue) "
                                    "WHERE queue_orders_num = $1;";
    if (!db_->Exec(sql, {DbValue(orderNumber)})) {
        Report(db_, sql);
        return false;
    }
    return true;
}

TOrderBook::DeleteResult TOrderBook::DeleteQueueLine(int queueId)
{
    // The work table holds the lines of the pallet the queue serves; deleting one of
    // them would leave its carried quantities with no line to be booked to.
    if (DbTableExists(db_, "wms.a1")) {
        DbResult res;
        const char *serving = "SELECT count(*) FROM wms.a1 WHERE queue_id = $1;";
        if (!db_->Exec(serving, {DbValue(queueId)}, res)) {
            Report(db_, serving);
            return DeleteFailed;
        }
        if (res.Rows() > 0 && AnsiToInt(res.Value(0, 0)) > 0) {
            Error("Задание выполняется в текущей комплектации...\nУдаление невозможно.", "Ошибка");
            return Serving;
        }
    }
    // An id that is no longer in the queue removes nothing and also ends as Deleted.
    const char *sql = "DELETE FROM wms.queue WHERE queue_id = $1;";
    if (!db_->Exec(sql, {DbValue(queueId)})) {
        Report(db_, sql);
        return DeleteFailed;
    }
    return Deleted;
}

// The search ignores case and looks anywhere in the name or the zero-padded barcode: "0046" finds
// barcode 4600, which is compared as 0000000004600. A failed statement is reported and also
// returns 0, so the caller cannot tell it from no match.
int TOrderBook::FindLine(int orderId, const std::string &text) const
{
    const char *sql =
        "SELECT order_list_details_id AS details_id FROM wms.order_list WHERE order_list_orders_id = $1 "
        "AND (to_char(order_list_details_barcode, 'FM0000000000000') ILIKE $2 OR "
        "order_list_details_name ILIKE $2) ORDER BY order_list_id LIMIT 1;";
    DbResult res;
    if (!db_->Exec(sql, {DbValue(orderId), DbValue(LikeContains(text))}, res)) {
        Report(db_, sql);
        return 0;
    }
    return res.Rows() > 0 ? AnsiToInt(res.Value(0, 0)) : 0;
}
