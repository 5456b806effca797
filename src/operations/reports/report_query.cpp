/*
 * Turns a template's SQL and the report variables into rows held as text, and fills the bracketed
 * placeholders of report texts. RunReportQuery cleans the statement, binds its named parameters
 * through Bound, runs it in a read-only transaction under the report role and collects rows
 * through a callback that can stop it. The session is reset after the statement has run, before
 * its outcome is judged. ExpandPlaceholders works apart from the database and takes its values
 * from Shown.
 */
#include "operations/reports/report_query.h"

#include <QDateTime>
#include <QRegularExpression>

const QStringList &TReportVariables::Names()
{
    static const QStringList names = {"startDT", "endDT",          "Users_ID",  "User_Name",
                                      "Executor_Name", "Users_Group_ID", "Orders_ID", "EX_ID",
                                      "Box_ID",  "Sections_ID",    "Details_ID"};
    return names;
}

// Gives the typed value for a query parameter, or nullopt for an unknown name. Names are
// case-sensitive. Both dates become midnight at the start of their day, so endDT = 31 May binds as
// 31 May 00:00.
std::optional<DbValue> TReportVariables::Bound(const QString &name) const
{
    if (name == "startDT")
        return DbValue(QDateTime(startDT, QTime(0, 0)));
    if (name == "endDT")
        return DbValue(QDateTime(endDT, QTime(0, 0)));
    if (name == "User_Name")
        return DbValue(User_Name);
    if (name == "Executor_Name")
        return DbValue(Executor_Name);
    const std::pair<const char *, int> ints[] = {
        {"Users_ID", Users_ID}, {"Users_Group_ID", Users_Group_ID}, {"Orders_ID", Orders_ID},
        {"EX_ID", EX_ID},       {"Box_ID", Box_ID},                 {"Sections_ID", Sections_ID},
        {"Details_ID", Details_ID}};
    for (const auto &[n, v] : ints)
        if (name == n)
            return DbValue(v);
    return std::nullopt;
}

std::optional<QString> TReportVariables::Shown(const QString &name) const
{
    if (name == "startDT")
        return startDT.toString("dd.MM.yyyy");
    if (name == "endDT")
        return endDT.toString("dd.MM.yyyy");
    if (name == "User_Name")
        return User_Name;
    if (name == "Executor_Name")
        return Executor_Name;
    // What is left is the integers, shown in the same text form in which they go to the server; an
    // unknown name stays nullopt.
    const std::optional<DbValue> v = Bound(name);
    if (!v)
        return std::nullopt;
    return QString::fromStdString(v->WireText().value_or(""));
}

QString ExpandPlaceholders(const QString &text, const TReportVariables &vars,
                           const std::vector<std::pair<QString, QString>> &extra)
{
    // A name starts with a letter or underscore, so "[12]" is ordinary text.
    static const QRegularExpression re(QStringLiteral("\\[([A-Za-z_][A-Za-z0-9_]*)\\]"));
    QString out;
    int last = 0;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        const QString name = m.captured(1);
        std::optional<QString> value = vars.Shown(name);
        // The variables win over extra, and within extra the first pair of a name wins.
        if (!value)
            for (const auto &[n, v] : extra)
                if (n == name) {
                    value = v;
                    break;
                }
        // An unknown placeholder stays as written, brackets included. Inserted values are not
        // scanned again, since matching runs over the original text.
        out += value ? *value : m.captured(0);
        last = m.capturedEnd();
    }
    return out + text.mid(last);
}

// The match is exact; with duplicate column names the first one is found, and -1 means none.
int TReportRows::Column(const QString &name) const
{
    for (size_t i = 0; i < Names.size(); ++i)
        if (Names[i] == name)
            return static_cast<int>(i);
    return -1;
}

namespace
{

// The statement without trailing blanks and semicolons.
QString StatementText(QString sql)
{
    // Each pass trims and drops one semicolon: "SELECT 1; ;" becomes "SELECT 1; ", then "SELECT
    // 1". Semicolons inside the text stay, and a text of semicolons alone ends up empty.
    for (;;) {
        const QString t = sql.trimmed();
        if (t.endsWith(';'))
            sql = t.left(t.size() - 1);
        else
            return t;
    }
}

TReportRun Failed(const DbFailure &f)
{
    TReportRun r;
    r.Failure = f;
    // The SQLSTATE code stands in when the failure carries no message, so the error text is not
    // left blank.
    r.Error = QString::fromStdString(f.Message.empty() ? "SQLSTATE " + f.SqlState : f.Message);
    return r;
}

} // namespace

TReportRun RunReportQuery(TPgDatabase &db, const QString &sql, const TReportVariables &vars, TReportRows &out,
                          bool limitZero, const TReportLimits &limits, const std::function<bool()> &cancelled)
{
    out = TReportRows{};
    QString text = StatementText(sql);
    if (text.isEmpty()) {
        TReportRun r;
        r.Error = QStringLiteral("Запрос отчёта пуст...");
        return r;
    }
    // The line breaks matter: without the second one, a query ending in a "--" comment would
    // swallow the closing bracket.
    if (limitZero)
        text = "SELECT * FROM (\n" + text + "\n) AS report_check LIMIT 0";
    const ConvertedSql conv = ConvertNamedParams(text.toStdString());
    std::vector<DbValue> params;
    // The values are pushed in the order of conv.Names, which the converted SQL relies on. An
    // unknown variable ends the run before the database is touched.
    for (const std::string &n : conv.Names) {
        const std::optional<DbValue> v = vars.Bound(QString::fromStdString(n));
        if (!v) {
            TReportRun r;
            r.Error = "Неизвестная переменная отчёта: " + QString::fromStdString(n);
            return r;
        }
        params.push_back(*v);
    }
    if (!db.Connected() && !db.Open())
        return Failed(db.LastFailure());
    // Whatever the template says, it runs where no write is possible, with the rights of
    // the report role alone, and every setting it makes ends with the rollback.
    if (!db.Exec("BEGIN TRANSACTION READ ONLY"))
        return Failed(db.LastFailure());
    // LOCAL ties the role to this transaction, so it must come after BEGIN and ends with the
    // rollback.
    if (!db.Exec(std::string("SET LOCAL ROLE ") + ReportRoleName)) {
        // Copied before the rollback, so the message tells why the role was refused.
        const DbFailure failure = db.LastFailure();
        db.Rollback();
        TReportRun r = Failed(failure);
        r.Error = QString::fromUtf8("Отчёты не выполняются: в базе данных нет роли отчётов ") + ReportRoleName +
                  QString::fromUtf8(" или права перейти в неё.\n") + r.Error;
        return r;
    }
    // The rows come one at a time and are kept up to the limits; then the statement stops.
    bool columns = false;
    bool overLimit = false;
    // Both flags stop the rows, but given discards what was read while overLimit keeps it.
    bool given = false;
    qsizetype characters = 0;
    auto takeColumns = [&out, &columns](const DbResult &res) {
        for (int c = 0; c < res.Columns(); ++c) {
            out.Names.push_back(QString::fromStdString(res.ColumnName(c)));
            out.Types.push_back(res.ColumnType(c));
        }
        columns = true;
    };
    const TPgDatabase::RowSink take = [&](const DbResult &res) {
        if (cancelled && cancelled()) {
            given = true;
            return false;
        }
        // Tested before a row is stored. With limits.Rows = 3, three rows pass and only a fourth
        // sets overLimit, so a result of exactly three is not truncated. The character limit may
        // be passed by the last row kept: with a limit of 100 and 90 counted, a row of 30 is
        // stored and the next one stops.
        if (static_cast<int>(out.Rows.size()) >= limits.Rows || characters >= limits.Characters) {
            overLimit = true;
            return false;
        }
        if (!columns)
            takeColumns(res);
        std::vector<std::optional<QString>> row;
        row.reserve(static_cast<size_t>(res.Columns()));
        for (int c = 0; c < res.Columns(); ++c) {
            // NULL is kept apart from an empty string and adds nothing to the character count. The
            // index is 0 because each call brings a single row.
            if (res.IsNull(0, c)) {
                row.push_back(std::nullopt);
                continue;
            }
            QString v = QString::fromStdString(res.Value(0, c));
            characters += v.size();
            row.push_back(std::move(v));
        }
        out.Rows.push_back(std::move(row));
        return true;
    };
    DbResult res;
    const bool ok = db.ExecRows(conv.Sql, params, take, res);
    // Taken before the cleanup below, whose own commands could replace it.
    const DbFailure failure = db.LastFailure();
    // What the session kept beyond the transaction (a prepared statement, a setting) goes
    // too: the next report starts as the first did. A session that cannot get there is
    // closed and opened again rather than left holding what the template took.
    const bool ended = db.Rollback() && db.Exec("DISCARD ALL");
    // DISCARD ALL cannot run inside a transaction block, so it follows the rollback and is skipped
    // when that fails.
    if (!ended) {
        db.Close();
        db.Open();
    }
    // Rows that arrived before the error are dropped, so a failed run leaves out empty.
    if (!ok) {
        out = TReportRows{};
        return Failed(failure);
    }
    if (given) {
        out = TReportRows{};
        TReportRun r;
        r.Error = QStringLiteral("Подготовка отчёта отменена...");
        return r;
    }
    // Refuses a statement that gives no table at all; a query that merely found no rows goes on.
    if (!columns && !res.HasRows()) {
        TReportRun r;
        r.Error = QStringLiteral("Запрос отчёта не вернул строк таблицы...");
        return r;
    }
    // With no rows the callback never ran, so the column names come from the final result; the
    // LIMIT 0 check gets its columns this way.
    if (!columns)
        takeColumns(res);
    TReportRun r;
    r.Ok = true;
    // A truncated report still counts as Ok; Notice carries the warning with the number of rows
    // kept.
    if (overLimit) {
        r.Truncated = true;
        r.Notice = QString::fromUtf8("Запрос отчёта вернул больше строк, чем отчёт может показать: показаны первые ") +
                   QString::number(out.Rows.size()) +
                   QString::fromUtf8(" строк.\nСузьте период или условия отбора отчёта...");
    }
    return r;
}
