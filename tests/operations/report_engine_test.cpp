#include "operations/reports/report_folder.h"
#include "operations/reports/report_job.h"
#include "operations/reports/report_query.h"
#include "operations/reports/report_render.h"
#include "operations/reports/report_template.h"
#include "report_fixture.h"
#include "support/pg_fixture.h"
#include "support/temp_dir.h"

#include <QFile>
#include <QFileInfo>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

using namespace vexa3::test;
using namespace reporttest;

namespace
{

void Touch(const QString &path, const QByteArray &content = "x")
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

QByteArray Read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList Names(const std::vector<TReportEntry> &v)
{
    QStringList out;
    for (const auto &e : v)
        out << e.Name + "=" + e.FileName;
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
// The folder

TEST(ReportFolder, ListsAGroupOrAllWithEachEntrysOwnFile)
{
    TempDir dir;
    for (const char *f : {"3.Остатки.rpt", "3.Остатки.2014.rpt", "2.Остатки.rpt", "30.Журнал.rpt",
                          "Barcode_1.rpt", "3.Без точки", "x.Чужой.rpt", "3.Старый.fr3", "3.Верх.RPT"})
        Touch(dir.qpath() + QString::fromUtf8(f));
    QDir().mkpath(dir.qpath() + "Del");
    Touch(dir.qpath() + "Del/3.Удалённый.rpt");

    EXPECT_EQ(Names(ListReports(dir.qpath(), 3, false)),
              (QStringList{"Остатки=3.Остатки.2014.rpt", "Остатки=3.Остатки.rpt"}));
    EXPECT_EQ(Names(ListReports(dir.qpath(), 0, true)),
              (QStringList{"Остатки=2.Остатки.rpt", "Остатки=3.Остатки.2014.rpt", "Остатки=3.Остатки.rpt",
                           "Журнал=30.Журнал.rpt"}));
    EXPECT_TRUE(ListReports(dir.qpath(), 7, false).empty());
    EXPECT_TRUE(ListReports(dir.qpath() + "missing/", 3, false).empty());
    EXPECT_EQ(ReportEntryName("3.Остатки.2014.rpt"), "Остатки");
}

TEST(ReportFolder, CopyRefusesEmptyExistingAndUnsafeNames)
{
    TempDir dir;
    Touch(dir.qpath() + "3.Остатки.rpt", "template");
    Touch(dir.qpath() + "3.Журнал.rpt");
    Touch(dir.qpath() + "2.Чужой.rpt");
    const TReportFolder folder(dir.qpath());
    const TReportEntry own{"Остатки", "3.Остатки.rpt"};

    struct Case {
        const char *name;
        TReportCopyResult result;
    } cases[] = {{"  ", TReportCopyResult::EmptyName},    {"Журнал", TReportCopyResult::Exists},
                 {"Новый.2015", TReportCopyResult::BadName}, {"../Вне", TReportCopyResult::BadName},
                 {"a\\b", TReportCopyResult::BadName},       {"Остатки", TReportCopyResult::Exists}};
    for (const Case &c : cases)
        EXPECT_EQ(folder.Copy(own, 3, QString::fromUtf8(c.name), nullptr), c.result) << c.name;
    EXPECT_EQ(QDir(dir.qpath()).entryList(QDir::Files).size(), 3);

    // Another group's template (the supervisor sees it) is no source for group 3.
    EXPECT_EQ(folder.Copy({"Чужой", "2.Чужой.rpt"}, 3, "Мой", nullptr), TReportCopyResult::NoSource);

    TReportEntry made;
    EXPECT_EQ(folder.Copy(own, 3, " Остатки копия ", &made), TReportCopyResult::Copied);
    EXPECT_EQ(made.Name, "Остатки копия");
    EXPECT_EQ(made.FileName, "3.Остатки копия.rpt");
    EXPECT_EQ(Read(dir.qpath() + "3.Остатки копия.rpt"), "template");
}

TEST(ReportFolder, DeleteMovesIntoDelAndASecondDeleteReplacesTheOlderCopy)
{
    TempDir dir;
    const TReportFolder folder(dir.qpath());
    const TReportEntry e{"Остатки", "3.Остатки.rpt"};
    Touch(dir.qpath() + e.FileName, "first");
    EXPECT_EQ(folder.Delete(e, 3), TReportDeleteResult::Deleted);
    EXPECT_FALSE(QFileInfo::exists(dir.qpath() + e.FileName));
    EXPECT_EQ(Read(dir.qpath() + "Del/3.Остатки.rpt"), "first");

    Touch(dir.qpath() + e.FileName, "second");
    EXPECT_EQ(folder.Delete(e, 3), TReportDeleteResult::Deleted);
    EXPECT_EQ(Read(dir.qpath() + "Del/3.Остатки.rpt"), "second");
    EXPECT_EQ(QDir(dir.qpath() + "Del").entryList(QDir::Files).size(), 1);

    EXPECT_EQ(folder.Delete(e, 3), TReportDeleteResult::NoSource);
    Touch(dir.qpath() + "2.Чужой.rpt");
    EXPECT_EQ(folder.Delete({"Чужой", "2.Чужой.rpt"}, 3), TReportDeleteResult::NoSource);
    EXPECT_TRUE(QFileInfo::exists(dir.qpath() + "2.Чужой.rpt"));
}

// ---------------------------------------------------------------------------
// Templates

TEST(ReportTemplate, SavesCodePage1251AndReadsItBack)
{
    TempDir dir;
    TReportTemplate t;
    t.Title = "Остатки";
    t.Landscape = true;
    t.PageSize = "A5";
    t.Query = "SELECT 1 AS a,\n       'б' AS b\n  FROM wms.details WHERE details_id = :Details_ID";
    t.Header = {"Период: [startDT] – [endDT]"};
    t.Footer = {"Подпись ____"};
    t.Columns = {{"a", "Число", 30, TReportAlign::Right, "0.00"}, {"b", "Буква", 70, TReportAlign::Center, ""}};
    t.Group.Field = "b";
    t.Group.Totals = {"a"};
    const QString path = dir.qpath() + "3.Тест.rpt";
    ASSERT_TRUE(t.Save(path));
    const QByteArray bytes = Read(path);
    EXPECT_TRUE(bytes.contains(QByteArray::fromStdString(Utf8ToCp1251("Title=Остатки\r\n"))));
    EXPECT_FALSE(QFileInfo::exists(path + ".tmp"));

    TReportTemplate back;
    ASSERT_TRUE(back.Load(path));
    EXPECT_EQ(back.Title, t.Title);
    EXPECT_TRUE(back.Landscape);
    EXPECT_EQ(back.PageSize, "A5");
    EXPECT_EQ(back.Query, t.Query);
    EXPECT_EQ(back.Header, t.Header);
    EXPECT_EQ(back.Footer, t.Footer);
    ASSERT_EQ(back.Columns.size(), 2u);
    EXPECT_EQ(back.Columns[0].Caption, "Число");
    EXPECT_EQ(back.Columns[0].Align, TReportAlign::Right);
    EXPECT_EQ(back.Columns[0].Format, "0.00");
    EXPECT_EQ(back.Columns[1].Width, 70);
    EXPECT_EQ(back.Group.Totals, QStringList{"a"});

    // A template that is not there loads nothing and is not created.
    EXPECT_FALSE(back.Load(dir.qpath() + "3.Нет.rpt"));
    EXPECT_FALSE(QFileInfo::exists(dir.qpath() + "3.Нет.rpt"));
}

TEST(ReportTemplate, PlaceholdersAndValuesFollowTheRussianConvention)
{
    TReportVariables v;
    v.startDT = QDate(2026, 2, 28);
    v.endDT = QDate(2026, 3, 31);
    v.User_Name = "Оператор";
    v.Orders_ID = 7;
    EXPECT_EQ(ExpandPlaceholders("[startDT]–[endDT] [User_Name] [Orders_ID] [Nope] [Page]", v, {{"Page", "2"}}),
              "28.02.2026–31.03.2026 Оператор 7 [Nope] 2");
    EXPECT_EQ(FormatReportValue(QString("1234.5"), 701, "0.00"), "1234,50");
    EXPECT_EQ(FormatReportValue(QString("0.08"), 701, ""), "0,08");
    EXPECT_EQ(FormatReportValue(QString("4600000000015"), 20, ""), "4600000000015");
    EXPECT_EQ(FormatReportValue(QString("2026-03-31 08:05:00"), 1114, "dd.MM.yyyy HH:mm"), "31.03.2026 08:05");
    EXPECT_EQ(FormatReportValue(std::nullopt, 23, "0"), "");
}

// ---------------------------------------------------------------------------
// Queries and PDF

class ReportDb : public ReportSessionTest
{
protected:
    void SetUp() override
    {
        ReportSessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        vars.startDT = QDate(2026, 3, 1);
        vars.endDT = QDate(2026, 3, 31);
        vars.User_Name = "Оператор";
        vars.Orders_ID = 1;
        vars.Executor_Name = "Иванов И.И.";
    }

    TReportTemplate Shipped(const char *file)
    {
        TReportTemplate t;
        EXPECT_TRUE(t.Load(ShippedReports() + QString::fromUtf8(file))) << file;
        return t;
    }

    TReportVariables vars;
    TempDir dir;
};

TEST_F(ReportDb, StockReportRendersItsRowsGroupsAndPeriodIntoPdf)
{
    const TReportTemplate t = Shipped("2.Остатки по единицам хранения.rpt");
    TReportRows rows;
    const TReportRun run = RunReportQuery(db, t.Query, vars, rows);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString();
    EXPECT_EQ(rows.Rows.size(), 10u);

    const QString pdf = dir.qpath() + "stock.pdf";
    ASSERT_EQ(ExportReportPdf(t, rows, vars, QDateTime(QDate(2026, 3, 31), QTime(9, 30)), pdf), 1);
    const QString text = PdfText(pdf);
    const QStringList lines = SqueezedLines(text);
    EXPECT_TRUE(text.contains("Остатки по единицам хранения")) << text.toStdString();
    EXPECT_TRUE(lines.contains("Период: 01.03.2026 – 31.03.2026")) << text.toStdString();
    EXPECT_TRUE(text.contains("Подготовлен: 31.03.2026 09:30, пользователь: Оператор"));
    // Rows of the demo stock: unit, its pallet, box, item, quantity, weight (0,08 kg x 400).
    EXPECT_TRUE(lines.contains("Единица хранения: Крепёж-1")) << text.toStdString();
    EXPECT_TRUE(lines.contains("1 Ящик 1 Секция 1 Болт М12х60 400 32,00")) << text.toStdString();
    EXPECT_TRUE(lines.contains("56 Ящик 3 Секция 1 Мотор-редуктор 0,37 4 58,00")) << text.toStdString();
    EXPECT_TRUE(lines.contains("Итого по ЕХ 1450 62,00")) << text.toStdString();
    EXPECT_TRUE(lines.contains("Всего на складе 2404 192,20")) << text.toStdString();
    EXPECT_TRUE(text.contains("страница 1 из 1"));
}

TEST_F(ReportDb, OrderLinesFollowTheCurrentOrderAndOperationsThePeriod)
{
    const TReportTemplate order = Shipped("1.Строки текущего наряда.rpt");
    TReportRows rows;
    ASSERT_TRUE(RunReportQuery(db, order.Query, vars, rows).Ok);
    EXPECT_EQ(rows.Rows.size(), 3u);
    vars.Orders_ID = 2;
    ASSERT_TRUE(RunReportQuery(db, order.Query, vars, rows).Ok);
    ASSERT_EQ(rows.Rows.size(), 1u);
    EXPECT_EQ(rows.Rows[0][static_cast<size_t>(rows.Column("order_list_details_name"))], "Реле 24В");

    // Operations of March only: the operation of 1 April is outside the period.
    ASSERT_TRUE(TestDb().Exec("insert into wms.operations (starttime, endtime, oper, opertext, x, y, z, cargo, "
                              "err, errcnt, users_name) values "
                              "('2026-03-01 00:00', '2026-03-01 00:05', 6, 'Получить груз', 1, 2, 0, 55, 0, 0, "
                              "'Оператор'), "
                              "('2026-03-31 23:59', null, 5, 'Положить груз', 0, 0, 1, 56, 0, 1, 'Оператор'), "
                              "('2026-04-01 00:00', null, 5, 'Апрельская', 0, 0, 1, 57, 0, 0, 'Оператор')"));
    const TReportTemplate ops = Shipped("2.Операции за период.rpt");
    ASSERT_TRUE(RunReportQuery(db, ops.Query, vars, rows).Ok);
    ASSERT_EQ(rows.Rows.size(), 2u);
    const QString pdf = dir.qpath() + "ops.pdf";
    ASSERT_GE(ExportReportPdf(ops, rows, vars, QDateTime::currentDateTime(), pdf), 1);
    const QStringList lines = SqueezedLines(PdfText(pdf));
    EXPECT_TRUE(lines.contains("01.03.2026 00:00:00 01.03.2026 00:05:00 Получить груз 55 1 2 3 0 Оператор"))
        << lines.join('\n').toStdString();
    EXPECT_FALSE(lines.join('\n').contains("Апрельская"));
}

TEST_F(ReportDb, WritingStatementsChangeNothingAndNameTheirError)
{
    const std::string before = TestDb().Value("select count(*) || ',' || sum(details_weight) from wms.details");
    for (const char *sql : {"DELETE FROM wms.details", "UPDATE wms.details SET details_weight = 0",
                            "SELECT 1;\nDELETE FROM wms.details",
                            "WITH d AS (DELETE FROM wms.details RETURNING 1) SELECT * FROM d",
                            "SELECT nextval('wms.barcode_seq')", "INSERT INTO wms.details DEFAULT VALUES;"}) {
        TReportRows rows;
        const TReportRun run = RunReportQuery(db, sql, vars, rows);
        EXPECT_FALSE(run.Ok) << sql;
        EXPECT_FALSE(run.Error.isEmpty()) << sql;
    }
    TReportRows rows;
    const TReportRun del = RunReportQuery(db, "DELETE FROM wms.details", vars, rows);
    EXPECT_NE(del.Error.indexOf("read-only"), -1) << del.Error.toStdString();
    // A template cannot switch its session to writing for the next one either.
    EXPECT_FALSE(RunReportQuery(db, "SELECT set_config('default_transaction_read_only', 'off', false)", vars, rows).Ok);
    EXPECT_FALSE(RunReportQuery(db, "DELETE FROM wms.details", vars, rows).Ok);
    EXPECT_EQ(TestDb().Value("select count(*) || ',' || sum(details_weight) from wms.details"), before);
}

// A template reads what reports are made of and nothing else: no password, no settings row,
// no other session; it cannot leave the report role from inside its statement, and what it
// tried leaves nothing behind for the next report.
TEST_F(ReportDb, ATemplateHasTheReportRolesRightsAlone)
{
    TPgDatabase bystander; // another workstation's connection
    bystander.SetParams(Params());
    ASSERT_TRUE(bystander.Open());
    ASSERT_TRUE(TestDb().Exec("CREATE TABLE IF NOT EXISTS wms.config(config_id bigserial, config_propname "
                              "character varying(255), config_val character varying(255));"
                              "INSERT INTO wms.config (config_propname, config_val) VALUES "
                              "('SupervisorPassword', '$argon2id$hash')"));
    struct Case {
        const char *sql;
        const char *named; // in the server's refusal
    } refused[] = {
        {"SELECT users_pass FROM wms.users", "permission denied"},
        {"SELECT * FROM wms.users", "permission denied"},
        {"SELECT config_val FROM wms.config", "permission denied"},
        {"SELECT * FROM wms.users_group_taboo", "permission denied"},
        {"SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE pid <> pg_backend_pid()", "permission denied"},
        {"SELECT pg_cancel_backend(pid) FROM pg_stat_activity WHERE pid <> pg_backend_pid()", "permission denied"},
        {"SELECT set_config('role', 'none', true), query_to_xml('SELECT users_pass FROM wms.users', true, false, '')",
         "permission denied"},
        {"SELECT query_to_xml('SELECT set_config(''role'', ''none'', true)', true, false, '')", "permission denied"},
        {"DO $$BEGIN RESET ROLE; PERFORM pg_terminate_backend(pid) FROM pg_stat_activity; END$$", "permission denied"},
        {"SELECT pg_advisory_lock(4711)", "permission denied"},
        {"SELECT pg_try_advisory_lock(4711)", "permission denied"},
    };
    TReportRows rows;
    for (const Case &c : refused) {
        const TReportRun run = RunReportQuery(db, c.sql, vars, rows);
        EXPECT_FALSE(run.Ok) << c.sql;
        EXPECT_NE(run.Error.indexOf(c.named), -1) << c.sql << ": " << run.Error.toStdString();
        EXPECT_TRUE(rows.Rows.empty()) << c.sql;
    }
    // The editor's check runs the statement as the report does (with no rows to fetch).
    EXPECT_FALSE(CheckReportQuery(db, "SELECT users_pass FROM wms.users", vars).Ok);
    // What a report may read.
    ASSERT_TRUE(RunReportQuery(db, "SELECT users_id, users_name, users_group_id FROM wms.users ORDER BY users_id",
                               vars, rows)
                    .Ok);
    ASSERT_EQ(rows.Rows.size(), 3u);
    EXPECT_EQ(rows.Rows[0][1], "Администратор");
    ASSERT_TRUE(RunReportQuery(db, "SELECT current_user", vars, rows).Ok);
    EXPECT_EQ(rows.Rows[0][0], ReportRoleName);
    // The other session lives, and no lock of the report session stays.
    DbResult r;
    ASSERT_TRUE(bystander.Exec("SELECT 1", {}, r)) << bystander.LastFailure().Message;
    EXPECT_EQ(TestDb().Value("SELECT count(*) FROM pg_locks l JOIN pg_database d ON d.oid = l.database "
                             "WHERE l.locktype = 'advisory' AND d.datname = current_database()"),
              "0");
    // A statement that changes the session's role only for its own run changes nothing after.
    EXPECT_FALSE(RunReportQuery(db, "SET ROLE NONE", vars, rows).Ok);
    EXPECT_FALSE(RunReportQuery(db, "SELECT users_pass FROM wms.users", vars, rows).Ok);
}

TEST_F(ReportDb, LimitZeroCheckNamesTheErrorAndUnknownVariables)
{
    EXPECT_TRUE(CheckReportQuery(db, "SELECT * FROM wms.details ORDER BY details_id;", vars).Ok);
    const TReportRun bad = CheckReportQuery(db, "SELECT detail_nam FROM wms.details", vars);
    EXPECT_FALSE(bad.Ok);
    EXPECT_NE(bad.Error.indexOf("detail_nam"), -1) << bad.Error.toStdString();
    const TReportRun unknown = CheckReportQuery(db, "SELECT :StartDT::date", vars);
    EXPECT_FALSE(unknown.Ok);
    EXPECT_EQ(unknown.Error, "Неизвестная переменная отчёта: StartDT");
    EXPECT_FALSE(CheckReportQuery(db, "DELETE FROM wms.details", vars).Ok);
    EXPECT_EQ(TestDb().Value("select count(*) from wms.details"), "8");
}

// ---------------------------------------------------------------------------
// What a report leaves on its session, and what it may fetch, through the reports page's job

namespace
{

// Prepares a report of one statement as the reports page does (in the job's own thread).
TReportJobResult RunJob(TPgDatabase &db, const QString &sql, const TReportVariables &vars)
{
    TReportTemplate t;
    t.Title = "x";
    t.Query = sql;
    TReportJob job(&db, t, vars, QDateTime(QDate(2026, 3, 31), QTime(9, 30)));
    job.Start();
    TReportJobResult r = std::move(job.Result());
    return r;
}

// The process's peak resident size since the last ResetPeakMemory, in kB (Linux).
long PeakMemoryKb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

void ResetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace

// A template that answers with a copy instead of rows is refused with its reason, the copy is
// ended on the server (no session of the workstation stays in its transaction holding the
// table), and the next report of the workstation runs. A copy into the server is refused the
// same way on a writing connection, which goes on too.
TEST_F(ReportDb, ACopyIsRefusedAndLeavesTheSessionFreeForTheNextReport)
{
    const TReportJobResult copy = RunJob(db, "COPY wms.details TO STDOUT", vars);
    EXPECT_FALSE(copy.Run.Ok);
    EXPECT_EQ(copy.Run.Error, "команда COPY с передачей данных через соединение не выполняется: нужен запрос, "
                              "возвращающий строки таблицы (SELECT)");
    EXPECT_TRUE(copy.Rows.Rows.empty());
    EXPECT_EQ(TestDb().Value("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                             "state LIKE 'idle in transaction%'"),
              "0");
    // Another workstation's change of the table does not wait for the report's session.
    EXPECT_TRUE(TestDb().Exec("BEGIN; SET LOCAL lock_timeout = '5s'; "
                              "LOCK TABLE wms.details IN ACCESS EXCLUSIVE MODE; ROLLBACK"))
        << TestDb().Error();
    const TReportJobResult next = RunJob(db, "SELECT count(*) AS n FROM wms.details", vars);
    ASSERT_TRUE(next.Run.Ok) << next.Run.Error.toStdString();
    ASSERT_EQ(next.Rows.Rows.size(), 1u);
    EXPECT_EQ(next.Rows.Rows[0][0], "8");

    TPgDatabase writer;
    writer.SetParams(Params());
    ASSERT_TRUE(writer.Open());
    ASSERT_TRUE(writer.Exec("CREATE TEMP TABLE copied (a int)"));
    for (const char *sql : {"COPY copied FROM STDIN", "COPY (SELECT 1) TO STDOUT"}) {
        EXPECT_FALSE(writer.Exec(sql)) << sql;
        EXPECT_EQ(writer.LastFailure().SqlState, "0A000") << sql << ": " << writer.LastFailure().Message;
        DbResult r;
        ASSERT_TRUE(writer.Exec("SELECT count(*) FROM copied", {}, r)) << sql << ": " << writer.LastFailure().Message;
        EXPECT_EQ(r.Value(0, 0), "0");
    }
    EXPECT_EQ(writer.OpenCount(), 1);
}

// A workstation whose database role may not switch to the report role runs no report SQL
// with its own rights: the report is refused with the reason and gives no rows.
TEST_F(ReportDb, WithoutTheGrantOfTheReportRoleAReportIsRefused)
{
    DbConnectParams p = Params();
    p.UserName += "_noreport"; // a log-on role of the test server that lacks the grant
    p.ReadOnly = true;
    // It may read every table of this database, passwords included.
    ASSERT_TRUE(TestDb().Exec("GRANT USAGE ON SCHEMA wms TO " + p.UserName + "; GRANT SELECT ON ALL TABLES IN "
                              "SCHEMA wms TO " + p.UserName))
        << TestDb().Error();
    TPgDatabase plain("ReportDatabase");
    plain.SetParams(p);
    ASSERT_TRUE(plain.Open()) << plain.LastFailure().Message;
    DbResult r;
    ASSERT_TRUE(plain.Exec("SELECT count(*) FROM wms.users WHERE users_pass <> ''", {}, r));
    ASSERT_EQ(r.Value(0, 0), "3");

    for (const char *sql : {"SELECT users_pass FROM wms.users", "SELECT details_name FROM wms.details"}) {
        const TReportJobResult job = RunJob(plain, sql, vars);
        EXPECT_FALSE(job.Run.Ok) << sql;
        EXPECT_TRUE(job.Run.Error.startsWith("Отчёты не выполняются: в базе данных нет роли отчётов vexa3_report "
                                             "или права перейти в неё.\n"))
            << sql << ": " << job.Run.Error.toStdString();
        EXPECT_NE(job.Run.Error.indexOf("permission denied"), -1) << job.Run.Error.toStdString();
        EXPECT_TRUE(job.Rows.Rows.empty()) << sql;
        EXPECT_EQ(job.Doc, nullptr) << sql;
    }
}

// What a template made of its session beyond its transaction (a prepared statement outlives a
// rollback) is gone for the next report: the same template runs the second time as the first.
TEST_F(ReportDb, WhatATemplatePreparedIsGoneForTheNextReport)
{
    const QString prepare = "PREPARE report_stock AS SELECT details_name FROM wms.details";
    const TReportJobResult first = RunJob(db, prepare, vars);
    EXPECT_EQ(first.Run.Error, "Запрос отчёта не вернул строк таблицы...");
    const TReportJobResult execute = RunJob(db, "EXECUTE report_stock", vars);
    EXPECT_FALSE(execute.Run.Ok);
    EXPECT_NE(execute.Run.Error.indexOf("report_stock"), -1) << execute.Run.Error.toStdString();
    EXPECT_TRUE(execute.Rows.Rows.empty());
    const TReportJobResult again = RunJob(db, prepare, vars);
    EXPECT_EQ(again.Run.Error, "Запрос отчёта не вернул строк таблицы...");
    // And one that reads through its own prepared statement works each time.
    for (int run = 0; run < 2; ++run) {
        const TReportJobResult j =
            RunJob(db, "SELECT count(*) AS n FROM pg_prepared_statements WHERE name = 'report_stock'", vars);
        ASSERT_TRUE(j.Run.Ok) << j.Run.Error.toStdString();
        EXPECT_EQ(j.Rows.Rows[0][0], "0") << run;
    }
}

// A template that would give three million rows of 100 characters (a 1.6 GB fetch whole)
// fetches the first 50,000 and says so; the workstation's memory grows by little.
TEST_F(ReportDb, AHugeReportFetchesUpToItsBoundAndSaysSo)
{
    const QString huge = "SELECT g AS n, repeat('x', 100) AS text FROM generate_series(1, 3000000) AS g";
    ResetPeakMemory();
    const long before = PeakMemoryKb();
    const TReportJobResult job = RunJob(db, huge, vars);
    const long peak = PeakMemoryKb();
    ASSERT_TRUE(job.Run.Ok) << job.Run.Error.toStdString();
    EXPECT_TRUE(job.Run.Truncated);
    ASSERT_EQ(job.Rows.Rows.size(), 50000u);
    EXPECT_EQ(job.Rows.Rows[49999][0], "50000");
    EXPECT_EQ(job.Rows.Names, (std::vector<QString>{"n", "text"}));
    EXPECT_EQ(job.Run.Notice, "Запрос отчёта вернул больше строк, чем отчёт может показать: показаны первые 50000 "
                              "строк.\nСузьте период или условия отбора отчёта...");
    ASSERT_GT(before, 0);
    EXPECT_LT(peak - before, 400 * 1024) << "peak " << peak << " kB, before " << before << " kB";
    // The session goes on.
    const TReportJobResult next = RunJob(db, "SELECT 1 AS one", vars);
    ASSERT_TRUE(next.Run.Ok) << next.Run.Error.toStdString();
    EXPECT_FALSE(next.Run.Truncated);
    EXPECT_TRUE(next.Run.Notice.isEmpty());

    // A few wide rows reach the bound of characters first.
    TReportRows rows;
    TReportLimits small;
    small.Characters = 1000;
    const TReportRun wide =
        RunReportQuery(db, "SELECT repeat('y', 400) FROM generate_series(1, 10)", vars, rows, false, small);
    ASSERT_TRUE(wide.Ok);
    EXPECT_TRUE(wide.Truncated);
    EXPECT_EQ(rows.Rows.size(), 3u);
}
