#pragma once

// The report variables and the report's query. A template writes a variable as
// ":name" in its SQL (bound as a parameter, never pasted into the text) and as
// "[name]" in its header and footer lines. The query runs inside a read-only
// transaction that is always rolled back, as the report role, so a template can
// change no data and read only what that role may, whatever its text says.

#include "operations/db_connection.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class TPgDatabase;

// The values the program supplies: the period and the current rows of the data pages.
struct TReportVariables {
    QDate startDT, endDT;
    int Users_ID = 0;
    QString User_Name;
    QString Executor_Name;
    int Users_Group_ID = 0;
    int Orders_ID = 0;
    int EX_ID = 0;
    int Box_ID = 0;
    int Sections_ID = 0;
    int Details_ID = 0;

    // The eleven names, compared exactly.
    static const QStringList &Names();
    // The value bound for a name; nullopt for a name that is no report variable.
    std::optional<DbValue> Bound(const QString &name) const;
    // The text shown for "[name]" (dates "dd.MM.yyyy"); nullopt when unknown.
    std::optional<QString> Shown(const QString &name) const;
};

// Replaces every "[name]" whose name is known (the variables, then `extra`
// name/value pairs); unknown brackets stay as written.
QString ExpandPlaceholders(const QString &text, const TReportVariables &vars,
                           const std::vector<std::pair<QString, QString>> &extra = {});

// The rows a query gave, as text, with the column names and their types.
struct TReportRows {
    std::vector<QString> Names;
    std::vector<unsigned> Types; // PostgreSQL type oids
    std::vector<std::vector<std::optional<QString>>> Rows;

    int Column(const QString &name) const; // -1 when absent
};

// The outcome of a run: Ok, or the error to show (the server's message, or the
// engine's own for an unknown variable).
struct TReportRun {
    bool Ok = false;
    QString Error;
    DbFailure Failure;
    // The statement gave more than a report takes: only the first rows were fetched, and
    // Notice says so to the user.
    bool Truncated = false;
    QString Notice;
};

// What one report fetches at most: rows, and characters of their values. The rows come one
// at a time; at either bound the statement is stopped and the report shows what came.
struct TReportLimits {
    int Rows = 50000;
    qsizetype Characters = 32 * 1024 * 1024;
};

// The database role report SQL runs as (db/report_role.sql makes it): it reads the stock,
// order and record tables and the users' names, nothing else, and may not change roles.
inline constexpr const char *ReportRoleName = "vexa3_report";

// Runs the template's statement with the variables bound, on a read-only
// transaction switched to the report role and rolled back at the end (the
// session is then reset, so nothing a template did stays); a trailing ";" is dropped. `limitZero`
// runs it as "SELECT * FROM (<query>) LIMIT 0" to check it without fetching rows.
// The rows are fetched one at a time up to `limits`; `cancelled`, when given, is asked
// between them and stops the fetch (the run then fails with no rows). A session that cannot
// end the report's transaction is closed and opened again.
TReportRun RunReportQuery(TPgDatabase &db, const QString &sql, const TReportVariables &vars, TReportRows &out,
                          bool limitZero = false, const TReportLimits &limits = {},
                          const std::function<bool()> &cancelled = {});

// The check of the template editor: the query with LIMIT 0.
inline TReportRun CheckReportQuery(TPgDatabase &db, const QString &sql, const TReportVariables &vars)
{
    TReportRows ignored;
    return RunReportQuery(db, sql, vars, ignored, true);
}
