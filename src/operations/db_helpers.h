#pragma once

// The free functions through which the program reaches the database. Each one
// reports a failure the one way (exchange log "\nDATABASE ERROR: ...", and the box
// "Ошибка" when the caller gives an owner) and returns success; nothing throws.
// Values enter statements only as bound parameters. Statements are logged on
// failure; bound values never are (they may hold password hashes).

#include "operations/db_connection.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QWidget;
class TPgQuery;

// Owner of an error box: nullptr logs only; DB_NO_WINDOW shows the box without an
// owner window (before the main window exists); a window owns the box.
QWidget *const DB_NO_WINDOW = reinterpret_cast<QWidget *>(~static_cast<uintptr_t>(0));

// Where reports go. The program sets the exchange log writer; the default box is
// the system's error box (ShowErrorBox), the default notice its information box
// (ShowInfoBox). Tests replace them.
struct DbReportHooks {
    std::function<void(const std::string &line)> Log;
    std::function<void(QWidget *owner, const std::string &text, const std::string &caption)> Box;
    std::function<void(QWidget *owner, const std::string &text, const std::string &caption)> Info;
};
void SetDbReportHooks(DbReportHooks hooks);
const DbReportHooks &GetDbReportHooks();

// The window that owns the boxes "owned by the main window"; without one they
// show without an owner.
void SetDbMainWindow(QWidget *w);
QWidget *DbMainWindow();

// Reporting.
std::string ExceptionText(const DbFailure *e);
void DbLogError(const std::string &text, const DbFailure *e);
void DbShowError(QWidget *owner, const std::string &text, const DbFailure *e);
void DbError(QWidget *owner, const std::string &text, const DbFailure *e);

// The data module's connection and scratch query, used when a helper is given
// none; set by the module while it exists.
void SetDefaultDbContext(TPgDatabase *db, TPgQuery *scratch);
TPgDatabase *DefaultDatabase();
TPgQuery *DefaultScratchQuery();

// Connection (db nullptr: the data module's `Database1`). A connection opened here is opened
// again in the background when it is lost (TPgDatabase::ReconnectInBackground) and tells,
// once each, when the server cannot be reached and when it is back (logged, and shown owned
// by the main window).
bool DbConnect(TPgDatabase *db, const std::string &databaseName, QWidget *owner);
bool DbOpen(TPgDatabase *db, QWidget *owner);
bool DbClose(TPgDatabase *db, QWidget *owner);
bool DbIsConnected(TPgDatabase *db);

// Statements on a query component. The error text "" takes the helper's default.
bool DbExecSql(TPgQuery *query, const std::string &errorText, QWidget *owner);
bool DbOpenQuery(TPgQuery *query, const std::string &errorText, QWidget *owner);

// Statements run directly on the connection; placeholders are "$n" or ":name"
// (named ones numbered in order of first appearance).
bool DbSelectString(TPgDatabase *db, const std::string &sql, std::string &out, const std::string &errorText,
                    QWidget *owner, const std::vector<DbValue> &params = {});
// The rows of a statement run directly on the connection, for a read of many rows that needs
// no dataset; a failure is shown and logged as DbOpenQuery shows it.
bool DbSelectRows(TPgDatabase *db, const std::string &sql, DbResult &out, const std::string &errorText,
                  QWidget *owner, const std::vector<DbValue> &params = {});
bool DbExecute(TPgDatabase *db, const std::string &sql, const std::string &errorText, QWidget *owner,
               const std::vector<DbValue> &params = {});
// A COPY ... FROM STDIN with its rows (TPgDatabase::CopyIn); a failure is shown and logged
// as DbExecute shows it.
bool DbCopyIn(TPgDatabase *db, const std::string &sql, std::string_view rows, const std::string &errorText,
              QWidget *owner);
// As DbExecute, without waiting for the server's answer (TPgDatabase::ExecSoon): the
// statement runs in its turn, and a failure is shown and logged as DbExecute shows it once the
// answer is there (with `owner`, when it still exists then). While a lost connection is opened
// again it waits, and goes once the connection is back. False when there is no connection and
// none could be opened (shown at once).
bool DbExecuteSoon(TPgDatabase *db, const std::string &sql, const std::string &errorText, QWidget *owner,
                   const std::vector<DbValue> &params = {});
// The same for a statement whose values are known only when it goes (TPgDatabase::ExecSoonLate).
bool DbExecuteSoonLate(TPgDatabase *db, const std::string &sql, const std::string &errorText, QWidget *owner,
                       TPgDatabase::SoonParams params);
// As DbSelectString, without waiting for the server's answer: `done` gets the first row's
// first value once it is there (found false: no row, or the statement failed; a refusal is
// logged, a lost connection shown as DbExecuteSoon shows a failure). `done` may run inside another
// statement's wait: it should only record what it gets. False, with `done` never called,
// when there is no connection and none could be opened (shown at once).
bool DbSelectStringSoon(TPgDatabase *db, const std::string &sql, const std::string &errorText, QWidget *owner,
                        std::function<void(bool found, const std::string &value)> done,
                        const std::vector<DbValue> &params = {});

// Tables.
bool DbGetTableNames(TPgDatabase *db, std::vector<std::string> &list);
bool DbTableExists(TPgDatabase *db, const std::string &name);
bool DbTableHasRows(TPgDatabase *db, const std::string &name);

// True when the table exists or was just created by `create` (nullptr: never create).
// The scratch query runs the statement; a failure is shown owned by the main window.
bool EnsureTable(TPgDatabase *db, TPgQuery *scratch, const std::string &name, const char *create);
// The same on the data module's connection and scratch query.
bool EnsureTable(const std::string &name, const char *create);

// As EnsureTable, without waiting: in its turn, the table is made when it is missing, a
// failure shown as DbExecuteSoon shows it. The statements given after it find the table.
bool EnsureTableSoon(TPgDatabase *db, const std::string &name, const char *create);

// Named values in wms.config.
std::string DbGetConfig(TPgDatabase *db, const std::string &name, const std::string &def);
bool DbSetConfig(TPgDatabase *db, TPgQuery *scratch, const std::string &name, const std::string &value);
std::string DbGetConfig(const std::string &name, const std::string &def);
bool DbSetConfig(const std::string &name, const std::string &value);

// A LIKE/ILIKE pattern that finds `text` anywhere: "%" and "_" typed by an
// operator are matched as themselves, not as wildcards (backslash escapes).
std::string LikeContains(const std::string &text);

// Decimal text of an unsigned number.
std::string UIntToStr(unsigned value);

extern const char *const CreateConfigTableSql;
