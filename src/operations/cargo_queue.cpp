/*
 * Works through the order queue one pallet at a time as a state machine: Tick runs one state's
 * method per call, and that method names the next state. A queue line leads to a pallet, the
 * pallet to the work table wms.A1, and warehouse requests bring it to the operator. The rows are
 * then worked in the wizard, the carried quantities are booked, and the pallet goes back. Begin
 * puts the queue into a waiting state while a request runs, and OperationEnded takes it out.
 * wms.A1 lives in the database, so a later Restart resumes an interrupted pallet. A session lock
 * keeps a second workstation out.
 */
#include "operations/cargo_queue.h"

#include "base/text_numbers.h"
#include "model/setup_params.h"
#include "model/warehouse.h"
#include "operations/db_helpers.h"
#include "operations/db_module.h"

#include <QString>

// Found by the State value, not by position: 16 stands before 13 here. GetStateText searches the
// first 17 entries, so the closing empty entry is not reached; a new state text needs the array
// size and that loop bound raised together.
const CARGO_QUEUE_STATE_TEXT CargoQueueStateTexts[18] = {
    {0, "Операции остановлены..."},
    {1, "Начало комплектации..."},
    {2, "Получение номера палеты для комплектации..."},
    {3, "Ожидание размещения палеты в зону погрузки..."},
    {4, "Проверка номера груза..."},
    {5, "Начало получения палеты со склада..."},
    {6, "Завершена очередная складская операция..."},
    {7, "Ожидание завершения складской операции..."},
    {8, "Получена нужная палета..."},
    {9, "Нажмите \"Начать обработку\" для комплектации/размещения..."},
    {10, "Начать работу с номенклатурной позицией..."},
    {11, "Выполняется работа с номенклатурной позицией..."},
    {12, "Начало работы со следующей номенклатурной позицией..."},
    {16, "Нажмите \"Обработка закончена\" для возврата палеты на склад..."},
    {13, "Запрос действия с пустой палетой..."},
    {14, "Отправление палеты на склад..."},
    {15, "Завершена операция отправления палеты на склад..."},
    {0, ""},
};

namespace
{

const char *const kCaption = "Комплектация остановлена";
// These two words are compared with queue_oper as stored in wms.queue, and CreateWorkTableSql
// spells them out again, so they must be changed together.
const char *const kPlacement = "Размещение";
const char *const kPicking = "Комплектация";

// The items a section can still take. Each weight quotient is floored (one item
// more would break the limit) and a weight of 0 or a missing item gives no weight
// limit at all instead of a division by zero; LEAST skips those NULLs.
#define FREE_SPACE_SQL                                                                                       \
    "COALESCE(LEAST("                                                                                        \
    "COALESCE(sections_details_max_quantity, 0) - COALESCE(sections_details_quantity, 0), "                  \
    "floor((sections_max_weight - sections_weight) / NULLIF(details_weight, 0)), "                           \
    "floor((boxes_max_weight - boxes_weight) / NULLIF(details_weight, 0)), "                                 \
    "floor((1000 - exes_unit_weight - exes_weight) / NULLIF(details_weight, 0))), 0)::integer"

// The pallet choice: sections of an item ($1), the first row only.
const char *const kChooseSelect =
    "select exes_pallete_num, exes_short_name, boxes_num, sections_num, sections_details_quantity, "
    "sections_details_max_quantity, exes_id, exes_state from wms.sections "
    "left join wms.boxes on sections_box_id = boxes_id left join wms.exes on sections_exe_id = exes_id "
    "where sections_details_id = :item and ";
// Picking empties the smallest stock first: of sections holding 3, 10 and 25 pieces it takes the
// one with 3. A section with no pieces is left out.
const char *const kChoosePicking = "exes_pallete_num > 0 and sections_details_quantity > 0 "
                                   "order by sections_details_quantity, exes_id limit 1;";
// Placement fills the fullest section that still has room: with a maximum of 25 and stocks of 3,
// 10 and 25 it takes the one with 10. Weight limits are not looked at here, only later through
// free_space, so a chosen pallet can still yield an empty work table.
const char *const kChoosePlacement =
    "exes_pallete_num > 0 and sections_details_quantity < sections_details_max_quantity "
    "order by sections_details_quantity desc, exes_id limit 1;";
// A storage unit without a pallet (the schema stores "none" as 0).
const char *const kChooseNoPallet = "exes_id is not null and coalesce(exes_pallete_num, 0) = 0 "
                                    "order by sections_details_quantity desc, exes_id limit 1;";

std::string Num(int n)
{
    return std::to_string(n);
}

// Counts UTF-16 units of the QString, not bytes, so a Cyrillic letter, two bytes in UTF-8, counts
// once and is not cut in half.
std::string CutChars(const std::string &text, int chars)
{
    const QString s = QString::fromStdString(text);
    return s.size() <= chars ? text : s.left(chars).toStdString();
}

} // namespace

// One row for each pair of an unfinished queue line and a section of pallet $1 with its item, so
// an item lying in three sections gives three rows. Example of free_space: maximum 50, stock 20,
// section limit 100, section weight 70, item weight 4 give 30 by count and floor(30 / 4) = 7 by
// weight; if box and unit leave more room, the result is 7. A missing maximum counts as 0 and
// leaves no space.
const char *const CreateWorkTableSql =
    "CREATE TABLE wms.A1 AS SELECT queue_id, exes_pallete_num, exes_type, exes_id, queue_orders_num, "
    "queue_orders_executor_name, queue_details_id, queue_details_barcode, queue_details_name, boxes_num, "
    "boxes_int_num, sections_num, sections_id, queue_details_quantity, queue_details_quantity_done, "
    "sections_details_quantity, queue_oper, "
    "(CASE WHEN queue_oper = 'Размещение' THEN 1 ELSE 2 END) AS queue_oper_desc, "
    "0 AS oper_quantity, " FREE_SPACE_SQL " AS free_space, "
    "queue_details_quantity - queue_details_quantity_done AS ask_quantity, "
    // What the wizard carried into the row so far; the booking books it.
    "0 AS oper_done, "
    // The row's place in the order below: the dataset's key, so the rows keep
    // their order while the wizard updates them.
    "(row_number() OVER (ORDER BY boxes_num, sections_num, queue_oper DESC, queue_orders_num, queue_id, "
    "sections_id))::integer AS a1_row "
    "FROM wms.queue LEFT JOIN wms.sections ON sections_details_id = queue_details_id "
    "LEFT JOIN wms.exes ON sections_exe_id = exes_id LEFT JOIN wms.boxes ON sections_box_id = boxes_id "
    "LEFT JOIN wms.details ON sections_details_id = details_id "
    "WHERE ((sections_details_quantity > 0 AND queue_oper = 'Комплектация') OR "
    "(queue_oper = 'Размещение' AND " FREE_SPACE_SQL " > 0)) "
    "AND queue_details_quantity > queue_details_quantity_done AND exes_pallete_num = $1 "
    "ORDER BY boxes_num, sections_num, queue_oper DESC, queue_orders_num;";

namespace
{
// A separate statement, since CREATE TABLE AS cannot declare a key; BuildWorkTable runs it in the
// same transaction.
const char *const kWorkTableKeySql = "ALTER TABLE wms.A1 ADD PRIMARY KEY (a1_row);";
const char *const kDropWorkTableSql = "DROP TABLE IF EXISTS wms.A1;";

// Holds a flag for the length of a call.
struct Guard {
    bool &flag;
    // The destructor clears the flag on early returns and exceptions too. It sets false, not the
    // former value, so guards on one flag must not be nested; Step checks inStep_ first for that
    // reason.
    explicit Guard(bool &f) : flag(f) { flag = true; }
    ~Guard() { flag = false; }
};
} // namespace

// The workstation lock ends with the connection's session; the data module may
// already be gone when the main window frees its queue, so nothing is asked here.
TCargoQueue::~TCargoQueue() = default;

// Null while no data module is linked. The connection is a member of that module and must not be
// kept longer than it.
TPgDatabase *TCargoQueue::Db() const
{
    return links_.Data ? &links_.Data->Database1 : nullptr;
}

void TCargoQueue::SetBoxText(const std::string &text)
{
    // NextRow cuts its texts to the same 31 and 511 characters before comparing them with these
    // fields; with different limits a long, unchanged name would look like a new box or section.
    BoxNumber = CutChars(text, 31);
}

void TCargoQueue::SetSectionText(const std::string &text)
{
    SectionNumber = CutChars(text, 511);
}

std::string TCargoQueue::GetStateText() const
{
    // In the two waiting states the text is the one Begin was given, which names the pallet and
    // the move; the other states take theirs from the table.
    if (State == CQ_WAIT_OPERATION || State == CQ_WAIT_RETURN)
        return Message;
    for (int i = 0; i < 17; ++i)
        if (CargoQueueStateTexts[i].State == State)
            return CargoQueueStateTexts[i].Text;
    return "???";
}

// ---------------------------------------------------------------------------
// Starting and stopping

bool TCargoQueue::Restart()
{
    // A running queue is refused, so a second start cannot throw its state back to the beginning.
    if (State != CQ_STOPPED)
        return false;
    const CARGO_QUEUE_LINKS &l = links_;
    if (!l.Model || !l.Setup || !l.Data || !l.Requests || !l.Host || !l.Wizard || !l.OperWindow)
        return false;
    lockLost_ = false;
    // A session's advisory lock counts its holders: taken twice, it would need two unlocks. So it
    // is asked for only while it is not held.
    if (!lockHeld_) {
        std::string got;
        if (!TryQueueLock(got)) {
            l.Host->ShowError("Не удалось проверить рабочее место очереди заказов...", kCaption);
            return false;
        }
        // The query answers "f" when another session has the lock. That is a refusal with its own
        // message, not a failed query.
        if (got != "t") {
            l.Host->ShowError("Очередь заказов обслуживается другим рабочим местом...\n"
                              "Запуск комплектации невозможен...",
                              kCaption);
            return false;
        }
        lockHeld_ = true;
    }
    // The lock is the session's: every reopen of the connection takes it again.
    if (TPgDatabase *db = Db(); db && hookedDb_ != db) {
        // Remembering the connection keeps a later Restart from adding a second handler to it.
        hookedDb_ = db;
        db->OnOpened(alive_, [this, db] { Reopened(db); });
    }
    // No work is done yet; the next Tick takes the first step.
    State = CQ_START;
    return true;
}

bool TCargoQueue::TryQueueLock(std::string &got)
{
    return DbSelectString(Db(), "select pg_try_advisory_lock($1);", got,
                          "Не удалось проверить рабочее место очереди заказов...", nullptr,
                          {DbValue(static_cast<long long>(CargoQueueLockKey))});
}

void TCargoQueue::Reopened(TPgDatabase *db)
{
    // A stopped queue has given its lock back and must not take it again just because the
    // connection was reopened.
    if (!lockHeld_ || db != Db())
        return;
    DbResult res;
    const bool taken = db->Exec("select pg_try_advisory_lock($1);",
                                {DbValue(static_cast<long long>(CargoQueueLockKey))}, res) &&
                       res.Rows() == 1 && res.Value(0, 0) == "t";
    if (taken)
        return;
    // Another workstation may be serving the queue with wms.A1 by now.
    DbLogError("Не удалось снова занять рабочее место очереди заказов...", &db->LastFailure());
    // The loss is only noted here, and the next Tick aborts the queue, so no message box opens in
    // the middle of reopening the connection. With lockHeld_ false, the Stop that follows does not
    // unlock what this session no longer has.
    lockHeld_ = false;
    lockLost_ = true;
}

void TCargoQueue::ReleaseQueueLock()
{
    // Stop can run several times in a row, for instance from OperationEnded and then from Abort;
    // the unlock is sent once.
    if (!lockHeld_)
        return;
    lockHeld_ = false;
    TPgDatabase *db = Db();
    // With the connection closed there is nothing to release: PostgreSQL frees session locks when
    // the session ends.
    if (db && db->Connected())
        db->Exec("select pg_advisory_unlock($1);", {DbValue(static_cast<long long>(CargoQueueLockKey))});
}

void TCargoQueue::Stop()
{
    // The state goes first, so a report coming in while the windows close finds the queue stopped;
    // WizardNext then leaves the state alone. wms.A1 is kept, which lets the next Restart resume
    // the pallet.
    State = CQ_STOPPED;
    cycleToZone1_ = false;
    if (links_.Wizard)
        links_.Wizard->Close();
    if (links_.OperWindow)
        links_.OperWindow->Close();
    if (links_.Host)
        links_.Host->HideTerminalForms();
    if (links_.Data) {
        for (TPgDataSet *ds :
             {static_cast<TPgDataSet *>(links_.Data->Sections), static_cast<TPgDataSet *>(links_.Data->Boxes),
              static_cast<TPgDataSet *>(links_.Data->Exes)})
            if (ds && ds->Active())
                ds->Refresh();
    }
    // Comes last, so another workstation cannot take over the queue while this one is still
    // closing its windows and refreshing its lists.
    ReleaseQueueLock();
}

void TCargoQueue::Abort(const std::string &text)
{
    // Stopping before the box matters: timer ticks go on while the box is open, and they must find
    // the queue stopped. Callers return right after Abort, since setting a state afterwards would
    // start the queue again.
    Stop();
    Message.clear();
    if (links_.Host)
        links_.Host->ShowError(text, kCaption);
}

bool TCargoQueue::OperationDone()
{
    // The finished move is not taken as proof of arrival. The queue goes back to the state that
    // looks at the places afresh and either asks for the next move or goes on.
    if (State == CQ_WAIT_OPERATION) {
        State = CQ_DELIVER;
        return true;
    }
    if (State == CQ_WAIT_RETURN) {
        State = CQ_CLEAR_PLACES;
        return true;
    }
    return false;
}

void TCargoQueue::OperationEnded(bool success)
{
    // A failed operation stops the queue from whatever state it is in, with no message from here.
    // A success counts only when the queue was waiting for it.
    if (success)
        OperationDone();
    else if (State != CQ_STOPPED)
        Stop();
}

void TCargoQueue::Tick()
{
    if (inStep_ || State == CQ_STOPPED || !links_.Requests || !links_.Host)
        return;
    // Checked before the busy test, so a lost lock ends the queue even while an operation is still
    // running.
    if (lockLost_) {
        lockLost_ = false;
        Abort("Связь с базой данных восстановлена, но очередь заказов\n"
              "уже обслуживается другим рабочим местом...\nКомплектация остановлена...");
        return;
    }
    // No state is worked while something moves or service mode is on. The waiting states are left
    // through OperationDone, not through this timer.
    if (links_.Requests->IsOperationBusy() || links_.Host->ServiceMode())
        return;
    Step();
}

void TCargoQueue::Step()
{
    // Boxes run a modal loop in which the queue timer keeps firing.
    if (inStep_)
        return;
    Guard g(inStep_);
    // One state is handled per call. A method that leaves State unchanged is called again at the
    // next tick, which is how the states that poll a window wait.
    switch (State) {
    case CQ_START:
        ResumeFromWorkTable();
        break;
    case CQ_NEXT_LINE:
        TakeNextLine();
        break;
    case CQ_WAIT_NEW_PALLET:
        WaitNewPallet();
        break;
    case CQ_BUILD:
        BuildWorkTable();
        break;
    case CQ_START_PALLET:
        StartPallet();
        break;
    case CQ_DELIVER:
        DeliverPallet();
        break;
    case CQ_CHECK_DELIVERED:
        CheckDelivered();
        break;
    case CQ_WAIT_START:
        WaitStart();
        break;
    case CQ_START_ROW:
        StartRow();
        break;
    case CQ_ROW_OPEN:
        RowOpen();
        break;
    case CQ_NEXT_ROW:
        NextRow();
        break;
    case CQ_FINISH:
        FinishPallet();
        break;
    case CQ_EMPTY_PALLET:
        EmptyPalletAnswer();
        break;
    case CQ_CLEAR_PLACES:
        ClearPlaces();
        break;
    default: // 0, 7, 14
        break;
    }
}

// ---------------------------------------------------------------------------
// Choosing the pallet and building the work table

bool TCargoQueue::DropWorkTable()
{
    return DbExecute(Db(), kDropWorkTableSql, "Ошибка удаления таблицы wms.A1...", nullptr);
}

bool TCargoQueue::RefreshQueueLists()
{
    bool ok = true;
    // The flag stands last in the condition so that the second list is still refreshed when the
    // first one fails.
    for (TPgDataSet *ds : {static_cast<TPgDataSet *>(links_.Data->Q_Queue_Ord_1),
                           static_cast<TPgDataSet *>(links_.Data->Q_Queue_Ord_2)})
        ok = (ds->Active() ? ds->Refresh() : ds->Open()) && ok;
    return ok;
}

// Entry point of a start and of each following pallet. Rows left in wms.A1 mean an unfinished
// pallet, which is resumed without a new choice or build, so the quantities in oper_done survive.
// BookWorkTable drops the table, and the next pass then finds nothing to resume and takes a new
// line.
void TCargoQueue::ResumeFromWorkTable()
{
    TPgDatabase *db = Db();
    if (!DbTableHasRows(db, "wms.a1")) {
        State = CQ_NEXT_LINE;
        return;
    }
    // A work table of an older build lacks the carried totals and the row key;
    // the next build replaces it.
    std::string text;
    // Fetches no rows because of the limit of 0; it fails only if a column is missing or the query
    // cannot run.
    if (!db->Exec("select a1_row, oper_done from wms.a1 limit 0;")) {
        State = CQ_NEXT_LINE;
        return;
    }
    // One row is enough, since the table is built for a single pallet number.
    if (!DbSelectString(db, "select exes_pallete_num from wms.a1 limit 1;", text, "", nullptr)) {
        DropWorkTable();
        Abort("Ошибка в таблице wms.A1...");
        return;
    }
    const int pallet = AnsiToInt(text);
    if (pallet == 0) {
        DropWorkTable();
        Abort("Ошибка номера палеты в таблице wms.A1...");
        return;
    }
    PalletNumber = pallet;
    chosenPallet_ = pallet;
    links_.Data->Queue_EX->Close();
    if (!links_.Data->Queue_EX->Open()) {
        Abort("Ошибка в таблице wms.A1...");
        return;
    }
    State = CQ_START_PALLET;
}

// The return value tells whether the query ran, found whether it gave a row. The row stays in
// Q_Sections_2 for the caller to read, and the next call replaces it. Without withPallet the
// operation plays no part in the choice.
bool TCargoQueue::ChoosePallet(const std::string &oper, int item, bool withPallet, bool &found)
{
    TPgQuery *q = links_.Data->Q_Sections_2;
    q->Close();
    q->SQL().Clear();
    q->SQL().Add(std::string(kChooseSelect) + (!withPallet          ? kChooseNoPallet
                                               : oper == kPlacement ? kChoosePlacement
                                                                    : kChoosePicking));
    q->ParamByName("item").SetAsInteger(item);
    if (!DbOpenQuery(q, "", nullptr))
        return false;
    found = !q->IsEmpty();
    return true;
}

void TCargoQueue::TakeNextLine()
{
    PalletNumber = 0;
    ExKind = 0;
    TPgQuery *lines = links_.Data->Q_Queue_Ord_4;
    if (!(lines->Active() ? lines->Refresh() : lines->Open())) {
        Abort("Не удалось получить новый номер палеты для комплектации...");
        return;
    }
    if (lines->IsEmpty()) {
        Stop();
        links_.Host->ShowInfo("Комплектация/размещение завершены...", "Выполнено");
        return;
    }
    // The first line of the list decides the pallet; the work table later gathers the other open
    // lines that this pallet can serve too.
    lines->First();
    const std::string oper = lines->FieldByName("queue_oper").AsString();
    const int item = lines->FieldByName("queue_details_id").AsInteger();
    bool found = false;
    if (!ChoosePallet(oper, item, true, found)) {
        Abort("Не удалось получить новый номер палеты для комплектации...");
        return;
    }
    TPgQuery *choice = links_.Data->Q_Sections_2;
    PalletNumber = found ? choice->FieldByName("exes_pallete_num").AsInteger() : 0;
    chosenPallet_ = PalletNumber;
    if (PalletNumber != 0) {
        State = CQ_BUILD;
        return;
    }
    // Picking needs goods that already lie on a numbered pallet. Placement can go on with a
    // storage unit that has no pallet yet.
    if (oper != kPlacement) {
        Abort("Комплектация невозможна! Палета отсутствует на складе ...");
        return;
    }
    if (!ChoosePallet(oper, item, false, found)) {
        Abort("Не удалось получить новый номер палеты для комплектации...");
        return;
    }
    if (!found) {
        Abort("На складе отсутсвуют единицы хранения для размещения позиции...");
        return;
    }
    // Read from the second choice's row, the unit without a pallet. WaitNewPallet uses it to give
    // that unit its number.
    ExId = choice->FieldByName("exes_id").AsInteger();
    ToOperative =
        links_.Setup->UseOperative && choice->FieldByName("exes_state").AsString() == "Оперативная зона";
    links_.Host->OpenAddPallet();
    State = CQ_WAIT_NEW_PALLET;
}

void TCargoQueue::WaitNewPallet()
{
    // Polled at each tick while the window is open; an answer that is neither closed nor ready
    // leaves the state as it is.
    const int st = links_.Host->AddPalletState();
    if (st == ICargoQueueHost::AddPalletClosed) {
        Abort("Операция размещения остановлена...");
        return;
    }
    if (st != ICargoQueueHost::AddPalletReady)
        return;
    links_.Host->CloseAddPallet();
    links_.Host->ProcessEvents();
    WAREHOUSE &wh = *links_.Model;
    const int number = ToOperative ? wh.NextFreeOperativeCargoNumber() : wh.NextFreeCargoNumber();
    if (number == 0) {
        Abort("Нет места в выбранной зоне хранения...\nРазмещение невозможно...");
        return;
    }
    PalletNumber = number;
    chosenPallet_ = number;
    // The database goes first: if the update fails, the model's loading place has not been given
    // the number yet.
    if (!DbExecute(Db(), "update wms.exes set exes_pallete_num = $1 where exes_id = $2;",
                   "Не удалось изменить данные в таблице wms.exes...", DbMainWindow(),
                   {DbValue(number), DbValue(ExId)})) {
        Abort("Размещение невозможно...");
        return;
    }
    if (links_.Data->Exes->Active())
        links_.Data->Exes->Refresh();
    // Puts the new number on the loading place, so BuildWorkTable finds the pallet there although
    // it has never been in the store.
    if (PALETA *place = LoadingPlace())
        place->SetCargoNumber(number);
    wh.SetLoadingAreaBox(0, QDateTime::currentDateTime());
    State = CQ_BUILD;
}

void TCargoQueue::BuildWorkTable()
{
    WAREHOUSE &wh = *links_.Model;
    WHPOS pos;
    // The pallet must be on the loading place, on the unpacker or in the store; otherwise there
    // would be nothing to bring out.
    if (LoadingNumber() != PalletNumber && UnpackerNumber() != PalletNumber &&
        !wh.FindCargo(PalletNumber, pos)) {
        // Keeps the number for the message, as the field is cleared first.
        const int p = PalletNumber;
        PalletNumber = 0;
        Abort("Палета номер " + Num(p) + " отсутствует на складе\nКомплектация остановлена...");
        return;
    }
    // The table is built for the pallet just checked; the drop, the build and
    // its key go together so a failure leaves the old table as it was.
    TPgDatabase *db = Db();
    if (!db->StartTransaction()) {
        PalletNumber = 0;
        DbLogError("Ошибка удаления таблицы wms.A1...", &db->LastFailure());
        Abort("Ошибка удаления таблицы wms.A1...");
        return;
    }
    if (!DropWorkTable()) {
        db->Rollback();
        PalletNumber = 0;
        Abort("Ошибка удаления таблицы wms.A1...");
        return;
    }
    if (!DbExecute(db, CreateWorkTableSql, "Ошибка создания таблицы wms.A1...", nullptr,
                   {DbValue(PalletNumber)}) ||
        !DbExecute(db, kWorkTableKeySql, "Ошибка создания таблицы wms.A1...", nullptr) || !db->Commit()) {
        // The rollback must come before Abort: after a failed statement PostgreSQL refuses further
        // ones in the same transaction, and Stop sends the unlock over this connection.
        db->Rollback();
        Abort("Ошибка создания таблицы wms.A1...");
        return;
    }
    chosenPallet_ = PalletNumber;
    TPgTable *ex = links_.Data->Queue_EX;
    ex->Close();
    if (!ex->Open()) {
        Abort("Ошибка создания таблицы wms.A1...");
        return;
    }
    if (!ex->IsEmpty()) {
        State = CQ_START_PALLET;
        return;
    }
    // An empty table is possible although a pallet was chosen. Example: a section holds 10 of 50
    // pieces but has reached its weight limit, so free_space is 0 and placement gives no row. The
    // queue stops here, since going on would choose the same pallet again and again.
    ex->Close();
    DropWorkTable();
    Stop();
    TPgQuery *open = links_.Data->Q_Queue_Ord_1;
    const bool more = (open->Active() ? open->Refresh() : open->Open()) && !open->IsEmpty();
    if (more)
        links_.Host->ShowInfo("Комплектация/размещение завершены \n не полностью !!!", "Остановлено");
    else
        links_.Host->ShowInfo("Комплектация/размещение завершены...", "Выполнено");
}

bool TCargoQueue::DetectExKind()
{
    TPgTable *ex = links_.Data->Queue_EX;
    // Besides giving the type, this puts the dataset on its first row, from which StartRow and
    // NextRow go on.
    ex->First();
    const std::string type = ex->FieldByName("exes_type").AsString();
    // Kind 2 is worked box by box on the unpacker. A container without the unpacker setting is
    // handled like a cabinet: kind 1, brought whole to the loading place.
    if (type == "Контейнер" && links_.Setup->UseRaspak) {
        ExKind = 2;
        // The mask keeps the index within 0 to 3, which gives the destinations 1 to 4 in
        // DeliverToUnpacker.
        BoxIndex = static_cast<uint8_t>(ex->FieldByName("boxes_int_num").AsInteger() & 3);
        return true;
    }
    if (type == "Контейнер" || type == "Шкаф") {
        ExKind = 1;
        BoxIndex = 0;
        return true;
    }
    return false;
}

void TCargoQueue::StartPallet()
{
    if (!DetectExKind()) {
        links_.Data->Queue_EX->Close();
        DropWorkTable();
        PalletNumber = 0;
        Abort("Не удалось определить тип ЕХ...");
        return;
    }
    State = CQ_DELIVER;
    links_.OperWindow->Open();
}

// ---------------------------------------------------------------------------
// Bringing the pallet out and sending it back

PALETA *TCargoQueue::LoadingPlace()
{
    WAREHOUSE &wh = *links_.Model;
    // While an unpacker cycle brings the pallet to zone 1, that zone is the one to look at, even
    // if zone 2 is the active one.
    return cycleToZone1_ ? &wh.Loading1 : wh.GetLoadingPlace();
}

int TCargoQueue::LoadingNumber()
{
    PALETA *p = LoadingPlace();
    // No loading place and an empty one both read as 0, which the delivery steps take as free.
    return p ? p->Cargo.Number.Load() : 0;
}

int TCargoQueue::UnpackerNumber()
{
    return links_.Model->UnpackerPlace.Cargo.Number;
}

bool TCargoQueue::Begin(const std::function<bool()> &start, const std::string &message)
{
    // The waiting state goes first: an operation may end (or be given up) before
    // its request returns, and that end must find the queue waiting for it.
    const int before = State;
    Message = message;
    // waitState_ decides where the end of the operation leads: back to the delivery, or to
    // clearing the places when ClearPlaces has changed it.
    State = waitState_;
    if (start())
        return true;
    // Also replaces the stopped state that OperationEnded(false) may have set during the call.
    // Callers must therefore Abort when this returns false, or the queue would run on.
    State = before;
    Message.clear();
    return false;
}

void TCargoQueue::DeliverPallet()
{
    if (cycleToZone1_) {
        // The unpacker cycle always ends in loading zone 1. When the pallet
        // arrived there, zone 1 becomes the active one, so the operator's work
        // and the return go through the zone where the pallet stands.
        cycleToZone1_ = false;
        WAREHOUSE &wh = *links_.Model;
        if (wh.UseLoadingPaleta2 && wh.Loading1.Cargo.Number == PalletNumber)
            wh.UseLoadingPaleta2 = false;
    }
    if (ExKind == 1)
        DeliverToLoading();
    else
        DeliverToUnpacker();
}

// Asks for one move per call and is entered again after each. Example with pallet 12 wanted, 7 on
// the unpacker and the loading place empty: 7 goes to the store, then both places are free and 12
// is fetched, then L equals P and the delivery is checked.
void TCargoQueue::DeliverToLoading()
{
    const int L = LoadingNumber(), U = UnpackerNumber(), P = PalletNumber;
    if (L == P) {
        State = CQ_CHECK_DELIVERED;
        return;
    }
    // The same number on both places means a container whose box is out at the loading place; the
    // box must go back before the container can move.
    if (U != 0 && L == U) {
        PackContainer();
        return;
    }
    if (U == P) {
        // The way to the loading place is taken, so the wanted pallet goes to the store first.
        // Later passes clear the loading place and fetch the pallet again.
        if (L != 0) {
            ReturnToStore(true);
            return;
        }
        // Set before the request, so LoadingPlace already looks at zone 1 while the cycle runs;
        // DeliverPallet clears it on the next pass.
        cycleToZone1_ = links_.Model->UseLoadingPaleta2;
        if (!Begin([&] { return links_.Requests->StartUnpackerCycle(0); },
                   "Палета №" + Num(P) + " c распаковщика помещается на погрузку...")) {
            PalletNumber = 0;
            Abort("Не удалось начать перемещение палеты №" + Num(U) + " с распаковщика в зону погрузки...");
            return;
        }
        return;
    }
    if (U != 0 || L != 0) {
        ClearWorkPlaces();
        return;
    }
    if (!Begin([&] { return links_.Requests->StartGetCargo(P, 0); },
               "Выполняется доставка палеты №" + Num(P) + " в зону погрузки/комплектации...")) {
        PalletNumber = 0;
        Abort("Не удалось начать операцию получения палеты №" + Num(P) + " ...");
        return;
    }
}

void TCargoQueue::DeliverToUnpacker()
{
    const int L = LoadingNumber(), U = UnpackerNumber(), P = PalletNumber;
    if (L == P && U == P) {
        // BoxIndex counts from 0 and LoadingAreaBoxNum from 1: index 2 is at hand when box number
        // 3 is out. With another box out, that one is packed first and the next pass unpacks the
        // right one.
        if (BoxIndex + 1 == links_.Model->LoadingAreaBoxNum)
            State = CQ_CHECK_DELIVERED;
        else
            PackContainer();
        return;
    }
    if (U == P) {
        if (L != 0)
            ReturnToStore(true);
        else
            UnpackContainer();
        return;
    }
    if (U != 0 || L != 0) {
        ClearWorkPlaces();
        return;
    }
    const int destination = ExKind == 2 ? BoxIndex + 1 : 0;
    // A kind other than 2 gives destination 0 and is caught here too, since 0 would ask for the
    // loading place instead of the unpacker.
    if (destination < 1 || destination > 4) {
        Abort("Ошибочный номер ящика: " + Num(destination) + " ...");
        return;
    }
    if (!Begin([&] { return links_.Requests->StartGetCargo(P, destination); },
               "Выполняется доставка палеты №" + Num(P) + " на распаковщик...")) {
        PalletNumber = 0;
        Abort("Не удалось начать операцию получения палеты №" + Num(P) + " ...");
        return;
    }
}

// More than a question: when something is running it aborts the queue and shows the reason, so
// callers simply return on true.
bool TCargoQueue::IsWarehouseBusy()
{
    if (links_.Requests->IsOperationBusy()) {
        Abort("Склад занят выполнением грузовой операцией...");
        return true;
    }
    if (links_.Requests->UnpackerRunning()) {
        Abort("Распаковщик занят выполнением грузовой операцией...");
        return true;
    }
    return false;
}

void TCargoQueue::PackContainer()
{
    if (IsWarehouseBusy())
        return;
    // Packs the box of the last unpacker operation, not BoxIndex: NextRow may already have set
    // BoxIndex to the box wanted next.
    const UNPACKER_OP last = links_.Requests->LastUnpackerOperation();
    if (!Begin([&] { return links_.Requests->StartUnpackerOperation(UNPACKER_OP(false, last.mk, last.box)); },
               "Выполняется операция упаковки контейнера...")) {
        Abort("Не удалось начать упаковку контейнера...");
        return;
    }
}

void TCargoQueue::UnpackContainer()
{
    if (ExKind != 2) {
        Abort("Допускается распаковывать только контейнер...");
        return;
    }
    if (IsWarehouseBusy())
        return;
    // If the last operation was on this box, it can be unpacked at once; otherwise a cycle for it
    // comes first and the delivery then looks again. The operation takes the index from 0, the
    // cycle the number from 1: index 2 is cycle 3.
    if (links_.Requests->LastUnpackerOperation().box == BoxIndex) {
        if (!Begin([&] { return links_.Requests->StartUnpackerOperation(UNPACKER_OP(true, true, BoxIndex)); },
                   "Выполняется операция распаковки контейнера...")) {
            Abort("Не удалось начать распаковку контейнера...");
            return;
        }
        return;
    }
    if (!Begin([&] { return links_.Requests->StartUnpackerCycle(BoxIndex + 1); },
               "Выполняется операция подготовки распаковки контейнера...")) {
        Abort("Не удалось начать подготовку распаковки контейнера...");
        return;
    }
}

void TCargoQueue::ReturnToStore(bool fromUnpacker)
{
    if (IsWarehouseBusy())
        return;
    WAREHOUSE &wh = *links_.Model;
    if (fromUnpacker) {
        if (!Begin(
                [&] {
                    // The second argument names the source: 1 for the unpacker, 0 for the loading
                    // place.
                    return links_.Requests->StartPutCargo(UnpackerNumber(), 1, wh.UnpackerPlace.Cargo.Weight);
                },
                "Палета с распаковщика помещается на склад...")) {
            Abort("Не удалось отправить на склад палету с распаковщика...");
            return;
        }
        return;
    }
    PALETA *place = LoadingPlace();
    if (!Begin(
            [&] {
                return links_.Requests->StartPutCargo(LoadingNumber(), 0,
                                                      place ? place->Cargo.Weight.Load() : 0);
            },
            "Палета из зоны погрузки помещается на склад...")) {
        Abort("Не удалось отправить на склад палету из зоны погрузки...");
        return;
    }
}

void TCargoQueue::ClearWorkPlaces()
{
    // Starts at most one move, in a fixed order: an open box back into its container, then the
    // unpacker's pallet, then the loading place's. Callers come back after each move until both
    // numbers are 0.
    const int L = LoadingNumber(), U = UnpackerNumber();
    if (U != 0 && L == U)
        PackContainer();
    else if (U != 0)
        ReturnToStore(true);
    else if (L != 0)
        ReturnToStore(false);
}

void TCargoQueue::CheckDelivered()
{
    const int L = LoadingNumber();
    // Holds for both kinds, because an unpacked box shows its container's number on the loading
    // place.
    if (L != PalletNumber) {
        Abort("Получена палета №" + Num(L) + " вместо ожидаемой №" + Num(PalletNumber) + " ...");
        return;
    }
    State = CQ_WAIT_START;
    ICargoOperWindow *w = links_.OperWindow;
    if (w->IsOpen()) {
        w->SetCaption("В зону погрузки доставлена палета №" + Num(chosenPallet_));
        w->BringToFront();
        w->EnableStart();
    }
}

// ---------------------------------------------------------------------------
// Working through the rows

void TCargoQueue::WaitStart()
{
    // Without the setting the queue presses the start itself; with it, the state stays until the
    // start is pressed in the window.
    if (!links_.Setup->WaitStartEX && links_.OperWindow->IsOpen())
        links_.OperWindow->PressStart();
}

void TCargoQueue::StartRow()
{
    TPgTable *ex = links_.Data->Queue_EX;
    // Takes the dataset's current row without moving on, so after a change of box the row that
    // asked for it is the one worked.
    SetBoxText(ex->FieldByName("boxes_num").AsString());
    SetSectionText(ex->FieldByName("sections_num").AsString());
    if (!links_.Wizard->IsOpen())
        links_.Wizard->Open();
    // The state goes first: the wizard may report its outcome at once.
    State = CQ_ROW_OPEN;
    links_.Wizard->ShowBarcodeStep();
}

void TCargoQueue::RowOpen()
{
    // A wizard closed without reporting an outcome stops the queue. What was carried before stays
    // in wms.A1 for the next start.
    if (!links_.Wizard->IsOpen())
        Stop();
}

void TCargoQueue::NextRow()
{
    TPgTable *ex = links_.Data->Queue_EX;
    ex->Next();
    if (ex->Eof() || ex->IsEmpty()) {
        links_.Wizard->Close();
        State = CQ_FINISH;
        if (links_.OperWindow->IsOpen()) {
            links_.OperWindow->BringToFront();
            links_.OperWindow->EnableReady();
        }
        return;
    }
    // A line that is already complete, say 10 of 10, is passed over: the state stays the same, so
    // the next tick moves to the following row.
    if (ex->FieldByName("queue_details_quantity").AsInteger() <=
        ex->FieldByName("queue_details_quantity_done").AsInteger())
        return;
    if (ExKind == 1) {
        const std::string box = CutChars(ex->FieldByName("boxes_num").AsString(), 31);
        const std::string section = CutChars(ex->FieldByName("sections_num").AsString(), 511);
        // Compared before the fields are overwritten. A new box or section needs its barcode step;
        // on the same one the wizard goes straight to the quantity.
        const bool differs = box != BoxNumber || section != SectionNumber;
        BoxNumber = box;
        SectionNumber = section;
        State = CQ_ROW_OPEN;
        if (differs)
            links_.Wizard->ShowBarcodeStep();
        else
            links_.Wizard->ShowQuantityStep();
        return;
    }
    const int box = ex->FieldByName("boxes_int_num").AsInteger();
    if (box == BoxIndex) {
        State = CQ_START_ROW;
        return;
    }
    // The next row lies in another box. The open one is packed, and the end of that operation
    // leads through the delivery, which unpacks the box set here, and on to a new start.
    BoxIndex = static_cast<uint8_t>(box & 3);
    PackContainer();
}

bool TCargoQueue::WizardNext(int quantity, int entered)
{
    bool ok = true;
    TPgTable *ex = links_.Data ? links_.Data->Queue_EX : nullptr;
    if (ex && ex->Active() && !ex->IsEmpty()) {
        WIZARD_CARRY carry;
        carry.QueueId = ex->FieldByName("queue_id").AsInteger();
        carry.SectionsId = ex->FieldByName("sections_id").AsInteger();
        carry.Placement = ex->FieldByName("queue_oper").AsString() == kPlacement;
        carry.FreeSpace = ex->FieldByName("free_space").AsInteger();
        carry.Quantity = quantity;
        carry.Entered = entered;
        ok = CarryWizardQuantity(Db(), carry);
        // Refreshed after a failure too, so the dataset shows what is really stored.
        ex->Refresh();
        if (ok)
            RefreshQueueLists();
    }
    // Only an open row moves on; a report that arrives after Stop cannot restart the queue.
    if (State == CQ_ROW_OPEN)
        State = CQ_NEXT_ROW;
    return ok;
}

// ---------------------------------------------------------------------------
// Finishing the pallet

bool TCargoQueue::HasUnbookedQuantities()
{
    std::string n;
    // Asked first because counting in a table that does not exist would be an SQL error; after a
    // booking the table is gone.
    if (!DbTableExists(Db(), "wms.a1"))
        return false;
    return DbSelectString(Db(), "select count(*) from wms.a1 where oper_done > 0;", n, "", nullptr) &&
           AnsiToInt(n) > 0;
}

bool TCargoQueue::BookWorkTable()
{
    TPgDatabase *db = Db();
    if (!db)
        return false;
    DbResult rows;
    bool ok = db->Exec("select queue_id, sections_id, queue_oper, free_space, oper_done from wms.a1 "
                       "order by a1_row;",
                       {}, rows);
    // Everything or nothing: a failure at any row leaves wms.queue, wms.sections
    // and the work table as they were, so the quantities can be booked again.
    // The work-table dataset closes first: the data module's change handlers
    // run their own queries on this connection.
    links_.Data->Queue_EX->Close();
    ok = ok && db->StartTransaction();
    for (int r = 0; ok && r < rows.Rows(); ++r) {
        int q = AnsiToInt(rows.Value(r, 4));
        const bool placement = rows.Value(r, 2) == kPlacement;
        // Placement books no more than the section can take: 12 carried with a free space of 7
        // books 7, in the queue line and in the section alike.
        const int free = AnsiToInt(rows.Value(r, 3));
        if (placement && free < q)
            q = free;
        // Rows the wizard did not touch have 0 here and change nothing.
        if (q <= 0)
            continue;
        const int queueId = AnsiToInt(rows.Value(r, 0));
        const int sectionId = AnsiToInt(rows.Value(r, 1));
        ok =
            DbExecute(db,
                      "update wms.queue set queue_details_quantity_done = queue_details_quantity_done + $1 "
                      "where queue_id = $2;",
                      "", nullptr, {DbValue(q), DbValue(queueId)}) &&
            DbExecute(db,
                      rows.Value(r, 2) == kPicking
                          ? "update wms.sections set sections_details_quantity = sections_details_quantity - "
                            "$1 where sections_id = $2;"
                          : "update wms.sections set sections_details_quantity = sections_details_quantity + "
                            "$1 where sections_id = $2;",
                      "", nullptr, {DbValue(q), DbValue(sectionId)});
    }
    // Remembers whether the updates themselves succeeded, so the message can tell a failed booking
    // from a failed drop or commit.
    const bool booked = ok;
    // The drop belongs to the same transaction as the quantities: if the table outlived a
    // committed booking, its oper_done could be booked a second time.
    if (ok)
        ok = DbExecute(db, kDropWorkTableSql, "Не удалось очистить таблицу A1...", nullptr) && db->Commit();
    if (!ok) {
        DbLogError("Не удалось учесть обработанные количества...", &db->LastFailure());
        // The failure may have come before the transaction began. An open one must end before
        // Abort, whose unlock runs on this connection.
        if (db->InTransaction())
            db->Rollback();
        Abort(std::string(booked ? "Не удалось очистить таблицу A1..."
                                 : "Не удалось учесть обработанные количества...") +
              "\nТаблицы wms.queue и wms.sections не изменены, таблица wms.A1 сохранена...");
        return false;
    }
    RefreshQueueLists();
    return true;
}

void TCargoQueue::FinishPallet()
{
    ICargoOperWindow *w = links_.OperWindow;
    if (!links_.Setup->WaitEndEX && w->IsOpen())
        w->PressReady();
    // Pressing the button may have changed the state or left the window open. The pallet is
    // finished only once the window has closed and the state is still this one.
    if (State != CQ_FINISH || w->IsOpen())
        return;
    std::string sum;
    if (!DbSelectString(Db(),
                        "select sum(sections_details_quantity) from wms.sections left join wms.exes on "
                        "sections_exe_id = exes_id where exes_pallete_num = $1 group by exes_pallete_num;",
                        sum, "", nullptr, {DbValue(PalletNumber)})) {
        Abort("Не удалось выполнить запрос...Комплектация остановлена...");
        return;
    }
    if (sum.empty()) {
        Abort("Комплектация остановлена...");
        return;
    }
    // Goods left on the pallet send it back to the store; a sum of 0 leads to the question what to
    // do with the empty pallet.
    if (AnsiToInt(sum) != 0) {
        State = CQ_CLEAR_PLACES;
        return;
    }
    State = CQ_EMPTY_PALLET;
    links_.Host->OpenEmptyPallet("Палета № " + Num(PalletNumber) + " не содержит груз...");
}

void TCargoQueue::EmptyPalletAnswer()
{
    const int answer = links_.Host->EmptyPalletAnswer();
    if (answer == ICargoQueueHost::EmptyClosed) {
        Abort("Комплектация остановлена...");
        return;
    }
    if (answer == ICargoQueueHost::EmptyNoAnswer)
        return;
    links_.Host->CloseEmptyPallet();
    // Deleting takes the pallet out of the model and of wms.exes, and ClearPlaces then finds the
    // loading place empty. With the other answer the pallet keeps its number and is sent back to
    // the store.
    if (answer == ICargoQueueHost::EmptyDelete) {
        PALETA *place = LoadingPlace();
        if (place && place->Cargo.Number != 0) {
            // Emptied before the host is told, so what it reads from the place is the new state.
            place->SetCargo(0, 0);
            links_.Host->CargoChanged(*place);
        }
        // The schema keeps "no pallet" as 0.
        DbExecute(Db(), "update wms.exes set exes_pallete_num = 0 where exes_pallete_num = $1;",
                  "Не удалось изменить данные в таблице wms.exes...", DbMainWindow(),
                  {DbValue(PalletNumber)});
        // The unit's card shows the row as stored, so that its next edit is not refused.
        if (links_.Data && links_.Data->Exes->Active())
            links_.Data->Exes->Refresh();
    }
    State = CQ_CLEAR_PLACES;
}

void TCargoQueue::ClearPlaces()
{
    // Entered again after each return until both places are empty; a container with its box out
    // needs two rounds, packing and then storing.
    if (UnpackerNumber() != 0 || LoadingNumber() != 0) {
        // An operation started here ends in 15 again, not in the delivery.
        waitState_ = CQ_WAIT_RETURN;
        ClearWorkPlaces();
        // Can be put back at once, because Begin has already copied the waiting state into State;
        // left changed, the next delivery would end in clearing the places.
        waitState_ = CQ_WAIT_OPERATION;
        return;
    }
    // Goes through the work-table check again, which then takes the next queue line or finds the
    // queue finished.
    State = CQ_START;
}
