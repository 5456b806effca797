/*
 * Runs SQL on a given or default connection and turns failures into log entries and message boxes.
 * A null connection stands for the one set with SetDefaultDbContext. The statement helpers get
 * their connection from OpenForStatement, which opens a closed one first; most then rewrite named
 * parameters, run the statement and hand a failure to ReportStatement. The "Soon" helpers only
 * queue the statement, and its failure is reported later from the event loop. Hooks, main window
 * and default connection are process-wide state without a lock, to be set up before the helpers
 * rely on them.
 */
#include "operations/db_helpers.h"

#include "base/message_box.h"
#include "base/text_numbers.h"
#include "operations/dataset.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>

// The table itself does not keep config_propname unique; DbSetConfig adds a unique index right
// after creating it. Where names repeat, DbGetConfig reads the row with the lowest config_id.
const char *const CreateConfigTableSql =
    "CREATE TABLE wms.config(config_id bigserial NOT NULL,config_propname character varying(255),"
    "config_val character varying(255),config_modified timestamp without time zone,"
    "config_permanent boolean DEFAULT false,CONSTRAINT config_id_key PRIMARY KEY (config_id ));";

namespace
{

const char *const kDefaultExecText = "Ошибка при выполнении SQL запроса";
const char *const kDefaultOpenText = "Ошибка при выполнении открытия SQL запроса";

void DefaultBox(QWidget *owner, const std::string &text, const std::string &caption)
{
    // Widgets need a QApplication. With a plain QCoreApplication, or no application object at all,
    // the cast gives null and nothing is shown.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    // DB_NO_WINDOW is a marker meaning "show it, but without a parent", so it is turned into null
    // here and never reaches the box as a widget.
    ShowErrorBox(owner == DB_NO_WINDOW ? nullptr : owner, text, caption);
}

void DefaultInfo(QWidget *owner, const std::string &text, const std::string &caption)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    ShowInfoBox(owner == DB_NO_WINDOW ? nullptr : owner, text, caption);
}

DbReportHooks &Hooks()
{
    // Built on first use, so a report made during static initialisation already finds the default
    // boxes. The log hook starts empty and has to be tested before each call.
    static DbReportHooks hooks{nullptr, DefaultBox, DefaultInfo};
    return hooks;
}

QPointer<QWidget> &MainWindowPtr()
{
    // The QPointer turns null by itself when the window is destroyed, so no dangling main window
    // is handed out.
    static QPointer<QWidget> w;
    return w;
}

TPgDatabase *gDefaultDb = nullptr;
TPgQuery *gDefaultScratch = nullptr;

TPgDatabase *Db(TPgDatabase *db)
{
    // The result can still be null, as long as no default connection has been set; callers test
    // it.
    return db ? db : gDefaultDb;
}

// Reports a failed statement: the caller's text with the message, then the statement.
void ReportStatement(QWidget *owner, const std::string &text, const char *def, const DbFailure &f,
                     const std::string &sql)
{
    // The statement goes to the log alone, as a second entry; the box shows only the text and the
    // server's message. An empty text is replaced by `def`.
    DbError(owner, text.empty() ? std::string(def) : text, &f);
    DbLogError("\nSQL:" + sql, nullptr);
}

// Runs `report` from the event loop: a report may be made inside another statement, or inside
// the control thread's synchronised call, and a box must wait for neither.
void Later(const std::function<void()> &report)
{
    // With the application as context the report runs in the application's thread, and it is
    // dropped if the application object is gone first. Without an application there is no event
    // loop to wait for, so the report runs at once.
    if (QCoreApplication *app = QCoreApplication::instance())
        QTimer::singleShot(0, app, report);
    else
        report();
}

// The user is told once that the server cannot be reached, and once that it is back.
void ReportReachability(const TPgDatabase &db, bool reachable, const DbFailure &failure)
{
    // Params() holds what DbConnect stored for the connection, whereas CurrentParams() could
    // already return newer settings.
    const DbConnectParams &p = db.Params();
    const std::string where =
        p.DatabaseName + " (" + p.Host + ":" + UIntToStr(static_cast<unsigned>(p.Port)) + ")";
    // Everything is captured by value, because the caller's failure, and possibly the connection,
    // may be gone when the event loop runs this. The main window is looked up only then, too.
    Later([where, reachable, failure] {
        if (!reachable) {
            DbError(DbMainWindow(),
                    "Нет связи с базой данных " + where +
                        ".\nИзменения будут записаны в базу данных, когда связь восстановится...",
                    &failure);
            return;
        }
        const std::string text = "Связь с базой данных " + where + " восстановлена.";
        // Written straight to the hook, since DbLogError would mark the good news as a "DATABASE
        // ERROR".
        if (Hooks().Log)
            Hooks().Log("\nDATABASE: " + text);
        if (Hooks().Info)
            Hooks().Info(DbMainWindow(), text, "Внимание");
    });
}

} // namespace

void SetDbReportHooks(DbReportHooks hooks)
{
    // An empty Box or Info falls back to the default box. An empty Log stays empty and switches
    // logging off.
    if (!hooks.Box)
        hooks.Box = DefaultBox;
    if (!hooks.Info)
        hooks.Info = DefaultInfo;
    Hooks() = std::move(hooks);
}
const DbReportHooks &GetDbReportHooks()
{
    return Hooks();
}

void SetDbMainWindow(QWidget *w)
{
    MainWindowPtr() = w;
}
QWidget *DbMainWindow()
{
    // Never returns null: DbShowError reads a null owner as "show nothing", while a missing main
    // window should still give a box without a parent.
    QWidget *w = MainWindowPtr().data();
    return w ? w : DB_NO_WINDOW;
}

void SetDefaultDbContext(TPgDatabase *db, TPgQuery *scratch)
{
    // Both pointers are borrowed. Whoever owns the objects must set null here before destroying
    // them, or later calls with a null connection would use a dead object.
    gDefaultDb = db;
    gDefaultScratch = scratch;
}
TPgDatabase *DefaultDatabase()
{
    return gDefaultDb;
}
TPgQuery *DefaultScratchQuery()
{
    return gDefaultScratch;
}

std::string ExceptionText(const DbFailure *e)
{
    return e ? e->Message : std::string();
}

void DbLogError(const std::string &text, const DbFailure *e)
{
    const auto &log = Hooks().Log;
    if (log)
        log("\nDATABASE ERROR: " + text + " " + ExceptionText(e));
}

void DbShowError(QWidget *owner, const std::string &text, const DbFailure *e)
{
    // A null owner means silence, not "no parent"; DB_NO_WINDOW asks for a box without a parent.
    // Callers that want a failure only logged pass null.
    if (!owner)
        return;
    std::string t = text;
    if (e)
        t += "\n" + e->Message;
    if (Hooks().Box)
        Hooks().Box(owner, t, "Ошибка");
}

void DbError(QWidget *owner, const std::string &text, const DbFailure *e)
{
    DbLogError(text, e);
    DbShowError(owner, text, e);
}

std::string UIntToStr(unsigned value)
{
    return std::to_string(value);
}

std::string LikeContains(const std::string &text)
{
    // Builds a LIKE pattern matching the text anywhere, with the wildcards and the escape
    // character taken literally: "50%_a" becomes "%50\%\_a%". An empty text gives "%%", which
    // matches any value except NULL. The quotes of an SQL literal are not escaped, so the result
    // belongs in a bound parameter.
    std::string p = "%";
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\')
            p += '\\';
        p += c;
    }
    return p + "%";
}

bool DbIsConnected(TPgDatabase *db)
{
    db = Db(db);
    return db && db->Connected();
}

bool DbConnect(TPgDatabase *db, const std::string &databaseName, QWidget *owner)
{
    db = Db(db);
    if (!db)
        return false;
    // Installed once per connection. The hook keeps a bare pointer to the connection, which works
    // because the connection itself stores the hook and so outlives it. From here on a lost
    // connection is reopened in the background.
    if (!db->ReconnectsInBackground())
        db->ReconnectInBackground(
            [db](bool reachable, const DbFailure &failure) { ReportReachability(*db, reachable, failure); });
    if (db->Connected()) {
        // Only the database name is compared: a changed host, port or user does not replace an
        // open connection.
        if (db->ConnectedDatabase() == databaseName)
            return true;
        DbClose(db, nullptr);
    }
    DbConnectParams p = db->CurrentParams();
    p.DatabaseName = databaseName;
    // The stored copy is also where ReportReachability takes the host, port and database name for
    // its messages.
    db->SetParams(p);
    if (!db->Open()) {
        const DbFailure f = db->LastFailure();
        DbError(owner,
                "Ошибка открытия базы данных " + databaseName + " (" + p.Host + ":" +
                    UIntToStr(static_cast<unsigned>(p.Port)) + ")",
                &f);
    }
    // A failed Open comes through here as well, so the answer is the connection's actual state
    // after either outcome.
    return DbIsConnected(db);
}

bool DbOpen(TPgDatabase *db, QWidget *owner)
{
    db = Db(db);
    if (!db)
        return false;
    return DbConnect(db, db->CurrentParams().DatabaseName, owner);
}

bool DbClose(TPgDatabase *db, QWidget *)
{
    // Closing also ends a background reconnection, and statements still waiting from ExecSoon are
    // told of a failure instead of being sent.
    db = Db(db);
    if (!db)
        return false;
    // libpq's close cannot fail; the error text of a failed close has no cause here.
    db->Close();
    return true;
}

bool DbExecSql(TPgQuery *query, const std::string &errorText, QWidget *owner)
{
    // A null query gives false without any log entry or box; the same holds in DbOpenQuery.
    if (!query)
        return false;
    if (query->ExecSQL())
        return true;
    ReportStatement(owner, errorText, kDefaultExecText, query->LastFailure(), query->SqlText());
    return false;
}

bool DbOpenQuery(TPgQuery *query, const std::string &errorText, QWidget *owner)
{
    if (!query)
        return false;
    if (query->Open())
        return true;
    ReportStatement(owner, errorText, kDefaultOpenText, query->LastFailure(), query->SqlText());
    return false;
}

namespace
{

// The connection a statement runs on, opened again when it was lost; null (the failure
// shown) when there is none.
TPgDatabase *OpenForStatement(TPgDatabase *db, const std::string &sql, const std::string &errorText,
                              QWidget *owner)
{
    db = Db(db);
    if (!db)
        return nullptr;
    // A lost connection is opened again in the background: the statement does not wait for it.
    if (!db->Connected() && !db->Reconnecting() && !DbOpen(db, nullptr)) {
        // DbOpen was given no owner, so it only logged its failure. The user gets a single box,
        // the one for the statement, here. While a reconnection runs, the connection is returned
        // although it is not open: Exec then fails at once, and ExecSoon keeps the statement
        // waiting.
        ReportStatement(owner, errorText, kDefaultExecText, db->LastFailure(), sql);
        return nullptr;
    }
    return db;
}

// A statement's failure as its waiting form shows it, once the answer of a statement nobody
// waited for is there: with `owner` when it still exists then, a window closed meanwhile
// becoming "no window", and in the event loop (the answer may be taken inside another statement).
std::function<void(const DbFailure &)> LaterReport(const std::string &sql, const std::string &errorText, QWidget *owner)
{
    // The owner as it is when the answer comes: a window closed meanwhile becomes "no window".
    const bool noWindow = owner == DB_NO_WINDOW;
    // Remembered separately because a null QPointer cannot tell "no owner was given", which stays
    // silent, from "the owner has been closed", which still shows a box.
    const bool hadOwner = owner != nullptr;
    // The marker DB_NO_WINDOW must not get into the QPointer, which would treat it as a real
    // object and access it.
    QPointer<QWidget> window = noWindow ? nullptr : owner;
    return [=](const DbFailure &failure) {
        // Logged at once (also at the end of the program, when nothing shows any more).
        const std::string text = errorText.empty() ? std::string(kDefaultExecText) : errorText;
        DbLogError(text, &failure);
        DbLogError("\nSQL:" + sql, nullptr);
        // The window is read inside the delayed call, so one closed between the answer and the box
        // is noticed too.
        Later([=] {
            QWidget *o = window ? window.data() : (noWindow || hadOwner ? DB_NO_WINDOW : nullptr);
            DbShowError(o, text, &failure);
        });
    };
}

} // namespace

bool DbSelectString(TPgDatabase *db, const std::string &sql, std::string &out, const std::string &errorText,
                    QWidget *owner, const std::vector<DbValue> &params)
{
    // Cleared before anything can fail, so `out` never keeps an earlier value when false is
    // returned.
    out.clear();
    db = OpenForStatement(db, sql, errorText, owner);
    if (!db)
        return false;
    DbResult res;
    // Values are matched by position, in the order in which the names first appear: "a=:x and b=:y
    // or c=:x" becomes "a=$1 and b=$2 or c=$1" and takes two values, x then y.
    if (!db->Exec(ConvertNamedParams(sql).Sql, params, res)) {
        // A statement the server refuses only reads as "no row"; a lost connection is reported.
        if (db->LastFailure().ConnectionLost)
            ReportStatement(owner, errorText, kDefaultExecText, db->LastFailure(), sql);
        return false;
    }
    // No row gives false without a report, so the caller cannot tell it from a refused statement.
    if (res.Rows() < 1 || res.Columns() < 1)
        return false;
    out = res.Value(0, 0);
    return true;
}

bool DbSelectRows(TPgDatabase *db, const std::string &sql, DbResult &out, const std::string &errorText,
                  QWidget *owner, const std::vector<DbValue> &params)
{
    out = DbResult();
    db = OpenForStatement(db, sql, errorText, owner);
    if (!db)
        return false;
    // A result set without rows is a success. A command that returns no result set counts as a
    // failure here, even though the server has carried it out.
    if (db->Exec(ConvertNamedParams(sql).Sql, params, out) && out.HasRows())
        return true;
    ReportStatement(owner, errorText, kDefaultOpenText, db->LastFailure(), sql);
    return false;
}

bool DbExecute(TPgDatabase *db, const std::string &sql, const std::string &errorText, QWidget *owner,
               const std::vector<DbValue> &params)
{
    db = OpenForStatement(db, sql, errorText, owner);
    if (!db)
        return false;
    if (db->Exec(ConvertNamedParams(sql).Sql, params))
        return true;
    ReportStatement(owner, errorText, kDefaultExecText, db->LastFailure(), sql);
    return false;
}

bool DbCopyIn(TPgDatabase *db, const std::string &sql, std::string_view rows, const std::string &errorText,
              QWidget *owner)
{
    db = OpenForStatement(db, sql, errorText, owner);
    if (!db)
        return false;
    // The statement goes as it is, without parameter conversion, since a copy takes its data from
    // `rows`.
    if (db->CopyIn(sql, rows))
        return true;
    ReportStatement(owner, errorText, kDefaultExecText, db->LastFailure(), sql);
    return false;
}

bool DbExecuteSoon(TPgDatabase *db, const std::string &sql, const std::string &errorText, QWidget *owner,
                   const std::vector<DbValue> &params)
{
    db = OpenForStatement(db, sql, errorText, owner);
    if (!db)
        return false;
    // The two-argument lambda selects the ExecSoon overload without rows. Sent this way, the
    // statement may run twice if the connection breaks before its answer, so it must give the same
    // result when repeated.
    db->ExecSoon(ConvertNamedParams(sql).Sql, params,
                 [report = LaterReport(sql, errorText, owner)](bool ok, const DbFailure &failure) {
                     if (!ok)
                         report(failure);
                 });
    // True means only that the statement was accepted for sending; a later refusal reaches the
    // user through LaterReport.
    return true;
}

bool DbExecuteSoonLate(TPgDatabase *db, const std::string &sql, const std::string &errorText, QWidget *owner,
                       TPgDatabase::SoonParams params)
{
    db = OpenForStatement(db, sql, errorText, owner);
    if (!db)
        return false;
    // `params` is asked when the statement's turn comes. If it returns nullopt the statement is
    // dropped, and neither a report nor an error follows.
    db->ExecSoonLate(ConvertNamedParams(sql).Sql, std::move(params),
                     [report = LaterReport(sql, errorText, owner)](bool ok, const DbFailure &failure,
                                                                  const DbResult &) {
                         if (!ok)
                             report(failure);
                     });
    return true;
}

bool DbSelectStringSoon(TPgDatabase *db, const std::string &sql, const std::string &errorText, QWidget *owner,
                        std::function<void(bool found, const std::string &value)> done,
                        const std::vector<DbValue> &params)
{
    db = OpenForStatement(db, sql, errorText, owner);
    if (!db)
        return false;
    // `done` is also called after a failure, with found false, but not when this function itself
    // returns false. It can run inside another statement's Exec, so it should only record or post
    // its work.
    db->ExecSoon(ConvertNamedParams(sql).Sql, params,
                 [report = LaterReport(sql, errorText, owner), sql, errorText, done = std::move(done)](
                     bool ok, const DbFailure &failure, const DbResult &rows) {
                     // As DbSelectString: a refused statement reads as "no row" (and is
                     // logged, as a failed statement), a lost connection is reported.
                     if (!ok && failure.ConnectionLost)
                         report(failure);
                     else if (!ok)
                         ReportStatement(nullptr, errorText, kDefaultExecText, failure, sql);
                     const bool found = ok && rows.Rows() >= 1 && rows.Columns() >= 1;
                     if (done)
                         done(found, found ? rows.Value(0, 0) : std::string());
                 });
    return true;
}

bool DbGetTableNames(TPgDatabase *db, std::vector<std::string> &list)
{
    // Lists tables, views, materialized views, partitioned and foreign tables, leaving out system
    // schemas. Tables in "public" come without a schema, others as "schema.table".
    list.clear();
    db = Db(db);
    if (!db)
        return false;
    // The result of opening is not needed: if it failed, Exec below fails too and ends in the
    // error branch.
    if (!db->Connected() && !db->Reconnecting())
        DbOpen(db, nullptr);
    // Printed like a table reference: "wms.config"; names needing quotes keep them.
    static const char *const sql =
        "SELECT CASE WHEN n.nspname = 'public' THEN quote_ident(c.relname) "
        "ELSE quote_ident(n.nspname) || '.' || quote_ident(c.relname) END "
        "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
        "WHERE c.relkind IN ('r', 'v', 'm', 'p', 'f') "
        "AND n.nspname NOT IN ('pg_catalog', 'information_schema') AND n.nspname NOT LIKE 'pg\\_toast%' "
        "AND n.nspname NOT LIKE 'pg\\_temp%' ORDER BY 1";
    DbResult res;
    if (!db->Exec(sql, {}, res)) {
        const DbFailure f = db->LastFailure();
        DbError(nullptr, "Ошибка при получении списка таблиц базы", &f);
        return false;
    }
    for (int r = 0; r < res.Rows(); ++r)
        list.push_back(res.Value(r, 0));
    return true;
}

bool DbTableExists(TPgDatabase *db, const std::string &name)
{
    std::vector<std::string> list;
    if (!DbGetTableNames(db, list))
        return false;
    // The comparison is exact and case-sensitive against the printed form, so a table in "public"
    // is found by its bare name and not as "public.name". False also covers a list that could not
    // be read.
    for (const auto &t : list)
        if (t == name)
            return true;
    return false;
}

bool DbTableHasRows(TPgDatabase *db, const std::string &name)
{
    // False stands for a missing table, an empty one and a failed query alike. Checking first
    // keeps the count from running against a table that is not there.
    if (!DbTableExists(db, name))
        return false;
    std::string count;
    // The name is one of the program's own table names, never input.
    if (!DbSelectString(db, "select count(*) as cnt from " + name + ";", count, "", nullptr)) {
        DbError(nullptr, "Ошибка при получении списка названий баз", nullptr);
        return false;
    }
    return AnsiToInt(count) > 0;
}

bool EnsureTable(TPgDatabase *db, TPgQuery *scratch, const std::string &name, const char *create)
{
    db = Db(db);
    // Unlike the statement helpers, this does not open a closed connection.
    if (!DbIsConnected(db))
        return false;
    // A list that cannot be read (logged) says nothing of the table: nothing is created blind.
    std::vector<std::string> list;
    if (!DbGetTableNames(db, list))
        return false;
    if (std::find(list.begin(), list.end(), name) != list.end())
        return true;
    // A null `create` makes this a pure check for existence, which is how DbGetConfig uses it.
    if (!create)
        return false;
    std::unique_ptr<TPgQuery> own;
    // A scratch query bound to another connection would create the table in that connection's
    // database, so a temporary query on `db` takes its place.
    if (!scratch || scratch->Database() != db) {
        own = std::make_unique<TPgQuery>(db, "SqlQueryEi");
        scratch = own.get();
    }
    // The caller's scratch query loses its open result and its SQL text here.
    scratch->Close();
    scratch->SQL().Clear();
    scratch->SQL().Add(create);
    const bool ok =
        DbOpenQuery(scratch, "Не удалось создать таблицу " + name + " в базе данных...", DbMainWindow());
    scratch->Close();
    return ok;
}

bool EnsureTableSoon(TPgDatabase *db, const std::string &name, const char *create)
{
    // One statement that asks and makes, so that nothing waits between the two; the names
    // and the table's text are the program's own.
    std::string made = create;
    // The text is placed before "; END IF" in the block below, so its own ending is cut first:
    // "CREATE TABLE t(a int);" becomes "CREATE TABLE t(a int)". `create` must not be null here,
    // unlike in EnsureTable.
    while (!made.empty() && (made.back() == ';' || made.back() == ' ' || made.back() == '\n'))
        made.pop_back();
    // Running this twice is harmless, as ExecSoon requires: the second time to_regclass finds the
    // table and nothing is created. The dollar quotes also keep colons in the table's text from
    // being read as parameters, so the text must not contain $ensure$ itself.
    return DbExecuteSoon(db,
                         "DO $ensure$ BEGIN IF to_regclass('" + name + "') IS NULL THEN " + made +
                             "; END IF; END $ensure$",
                         "Не удалось создать таблицу " + name + " в базе данных...", DbMainWindow());
}

bool EnsureTable(const std::string &name, const char *create)
{
    return EnsureTable(gDefaultDb, gDefaultScratch, name, create);
}

std::string DbGetConfig(TPgDatabase *db, const std::string &name, const std::string &def)
{
    db = Db(db);
    // The default is returned when there is no connection, table or row, and when the query fails.
    if (!DbIsConnected(db) || !EnsureTable(db, nullptr, "wms.config", nullptr))
        return def;
    std::string v;
    if (!DbSelectString(
            db, "select config_val from wms.config where config_propname=$1 order by config_id limit 1", v,
            "", nullptr, {DbValue(name)}))
        return def;
    // A stored empty value reads as the default, so a setting cannot be made effectively empty by
    // saving "".
    return v.empty() ? def : v;
}

bool DbSetConfig(TPgDatabase *db, TPgQuery *scratch, const std::string &name, const std::string &value)
{
    db = Db(db);
    if (!DbIsConnected(db))
        return false;
    // Must be asked before EnsureTable, after which the table exists in any case.
    const bool existed = DbTableExists(db, "wms.config");
    if (!EnsureTable(db, scratch, "wms.config", CreateConfigTableSql))
        return false;
    // Only a table just created gets the index; on an older one with repeated names the server
    // would refuse it. A failure here is logged and does not stop the write.
    if (!existed) // one row per name, also against a second workstation writing at once
        DbExecute(db, "CREATE UNIQUE INDEX IF NOT EXISTS config_propname_key ON wms.config (config_propname)",
                  "", nullptr);

    // Update or insert as one step: the lock keeps two writers of a new name from
    // both inserting, also on an older table without the unique index.
    const bool own = !db->InTransaction();
    // Inside a caller's transaction no BEGIN is sent: the change and the lock then last until the
    // caller ends it, and after a failed statement the server refuses further ones until the
    // caller rolls back.
    if (own && !DbExecute(db, "BEGIN", "", nullptr))
        return false;
    const std::string update = "UPDATE wms.config SET config_val=:config_val,config_modified=NOW() WHERE "
                               "config_propname=:config_propname;";
    const std::string insert =
        "INSERT INTO wms.config (config_propname,config_val,config_modified,config_permanent) "
        "VALUES (:config_propname,:config_val,NOW(),TRUE);";
    // This mode conflicts with itself and with other sessions' writes, while plain reads go on. It
    // is held until the transaction ends, which is why it has to come after BEGIN.
    bool ok = DbExecute(db, "LOCK TABLE wms.config IN SHARE ROW EXCLUSIVE MODE", "", nullptr);
    DbResult res;
    if (ok) {
        // Both statements name the value first: $1 value, $2 name.
        ok = db->Exec(ConvertNamedParams(update).Sql, {DbValue(value), DbValue(name)}, res);
        if (!ok)
            ReportStatement(nullptr, "", kDefaultExecText, db->LastFailure(), update);
    }
    // No changed row means the name is new. Where an older table repeats a name, the update has
    // changed all of its rows and nothing is inserted.
    if (ok && res.Affected() == 0) {
        const ConvertedSql ins = ConvertNamedParams(insert); // $1 name, $2 value
        // The insert names the columns in the other order, so the values are swapped compared with
        // the update.
        ok = db->Exec(ins.Sql, {DbValue(name), DbValue(value)});
        if (!ok)
            ReportStatement(nullptr, "", kDefaultExecText, db->LastFailure(), insert);
    }
    if (own) {
        // The value counts as saved only once COMMIT succeeds; after a rollback `ok` stays false.
        if (ok)
            ok = DbExecute(db, "COMMIT", "", nullptr);
        else
            db->Rollback();
    }
    return ok;
}

std::string DbGetConfig(const std::string &name, const std::string &def)
{
    // The null connection is resolved to the default one inside the call.
    return DbGetConfig(nullptr, name, def);
}

bool DbSetConfig(const std::string &name, const std::string &value)
{
    return DbSetConfig(nullptr, gDefaultScratch, name, value);
}
