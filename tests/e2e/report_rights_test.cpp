// Report templates as the administrator keeps them and opens them on the reports page, over
// the demo database: SQL that would read the users' passwords or end other workstations'
// sessions is refused with the server's reason, and the demo's own reports still run.
#include "e2e_fixture.h"
#include "mainwindow/page_reports.h"
#include "operations/db_connection.h"
#include "operations/db_module.h"
#include "operations/report_fixture.h"
#include "support/wait_scale.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <tuple>
#include <utility>

using mainwindowtest::WaitUntil;

namespace
{

class ReportRights : public vexa3::test::PgDatabaseTest
{
protected:
    void SetUp() override
    {
        PgDatabaseTest::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        reports = rig.dir.qpath() + "Reports/";
        ASSERT_NO_FATAL_FAILURE(reporttest::CopyShippedReports(reports));
    }

    // A template of the administrators' group with one column per field.
    void Template(const char *name, const char *sql, const std::vector<const char *> &fields)
    {
        std::string t = "[Report]\nKind=Table\nTitle=" + std::string(name) + "\n[Query]\n1=" + sql + "\n";
        int i = 1;
        for (const char *f : fields)
            t += "[Column" + std::to_string(i++) + "]\nField=" + f + "\nCaption=" + f + "\nWidth=30\n";
        ASSERT_TRUE(reporttest::WriteTemplate(reports + "1." + QString::fromUtf8(name) + ".rpt", t));
    }

    void Start(const char *user = "Администратор", const char *password = "admin")
    {
        rig.WriteIni(mainwindowtest::BaseSetup() + mainwindowtest::DatabaseSection(Params()));
        TVexa3Main &w = rig.Open();
        ASSERT_TRUE(w.Started());
        w.resize(1280, 820);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, vexa3::test::WindowWaitMs));
        mainwindowtest::LogOn(w, user, password);
        ASSERT_EQ(w.CurrentUserName, user);
        QTest::mouseClick(w.sBitBtnReport, Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return w.ReportsPage->ListBoxReports->isVisible(); }, 5000));
    }

    // Chooses the report in the list and presses "Просмотр", as the user does.
    void View(const char *name)
    {
        TReportsPage &p = *rig.window->ReportsPage;
        QListWidget *list = p.ListBoxReports;
        const auto found = list->findItems(QString::fromUtf8(name), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name;
        list->scrollToItem(found[0]);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found[0]).center());
        ASSERT_EQ(list->currentItem(), found[0]) << name;
        QTest::mouseClick(p.sBitBtnViewReport, Qt::LeftButton);
    }

    mainwindowtest::MainRig rig;
    QString reports;
};

} // namespace

TEST_F(ReportRights, ATemplateReadsNoPasswordsAndEndsNoOtherSession)
{
    Template("Пароли", "SELECT users_name, users_pass FROM wms.users", {"users_name", "users_pass"});
    Template("Отключение", "SELECT pg_terminate_backend(pid) AS ended FROM pg_stat_activity "
                           "WHERE pid <> pg_backend_pid()",
             {"ended"});
    Template("Обход", "SELECT set_config('role', 'none', true) AS r, "
                      "query_to_xml('SELECT users_pass FROM wms.users', true, false, '') AS x",
             {"r", "x"});
    ASSERT_NO_FATAL_FAILURE(Start());
    TPgDatabase bystander; // another workstation's connection, as the program's own role
    bystander.SetParams(Params());
    ASSERT_TRUE(bystander.Open());

    for (const char *name : {"Пароли", "Отключение", "Обход"}) {
        rig.errors.clear();
        ASSERT_NO_FATAL_FAILURE(View(name));
        ASSERT_EQ(rig.errors.size(), 1u) << name;
        EXPECT_NE(rig.errors[0].Text.find("permission denied"), std::string::npos)
            << name << ": " << rig.errors[0].Text;
        EXPECT_EQ(rig.errors[0].Text.find("$argon2id$"), std::string::npos) << name;
        EXPECT_TRUE(rig.window->ReportsPage->PreparedRows().Rows.empty()) << name;
    }
    DbResult r;
    EXPECT_TRUE(bystander.Exec("SELECT 1", {}, r)) << bystander.LastFailure().Message;
    EXPECT_TRUE(rig.window->ReportsPage && DataModule1 && DataModule1->Database1.Exec("SELECT 1"))
        << "the program's own connection was ended";
}

TEST_F(ReportRights, TheDemoReportsStillRun)
{
    ASSERT_TRUE(TestDb().Exec("INSERT INTO wms.operations (starttime, endtime, oper, opertext, cargo, users_name) "
                              "VALUES (now(), now(), 6, 'Получить груз', 57, 'Оператор');"
                              "INSERT INTO wms.carerrors (err, errtext, oper, opertext, mtime) "
                              "VALUES (61, 'Носитель: флаг не найден', 6, 'Получить груз', now())"));
    ASSERT_NO_FATAL_FAILURE(Start());
    // Each with its rows: the operation and the error of today, the stock's ten sections, the
    // lines of the order the orders page stands on.
    struct {
        const char *name;
        size_t rows;
    } shipped[] = {{"Операции за период", 1},
                   {"Остатки по единицам хранения", 10},
                   {"Ошибки за период", 1},
                   {"Строки текущего наряда", 0}};
    for (const auto &s : shipped) {
        rig.errors.clear();
        ASSERT_NO_FATAL_FAILURE(View(s.name));
        EXPECT_TRUE(rig.errors.empty()) << s.name << ": " << rig.errors.front().Text;
        const size_t got = rig.window->ReportsPage->PreparedRows().Rows.size();
        if (s.rows > 0)
            EXPECT_EQ(got, s.rows) << s.name;
        else
            EXPECT_GE(got, 1u) << s.name;
    }
}

// Editing templates is the administrators' right in the demo: the operators and the engineers
// view and print the reports, "Редактор" stays shut for them.
TEST_F(ReportRights, OnlyTheAdministratorsEditTemplates)
{
    for (const auto &[user, password, editor] :
         {std::tuple{"Оператор", "oper", false}, std::tuple{"Наладчик", "naladka", false},
          std::tuple{"Администратор", "admin", true}}) {
        rig.Destroy();
        ASSERT_NO_FATAL_FAILURE(Start(user, password));
        TReportsPage &p = *rig.window->ReportsPage;
        p.ListBoxReports->setCurrentRow(0);
        QTest::mouseClick(p.sBitBtnViewReport, Qt::LeftButton);
        EXPECT_TRUE(rig.errors.empty()) << user << ": " << rig.errors.front().Text;
        EXPECT_FALSE(p.sBitBtnPrintReport->isHidden()) << user;
        EXPECT_EQ(p.sBitBtnEditReport->isHidden(), !editor) << user;
    }
}

// Every group of the demo has the reports its users need; a group whose templates are not in
// the folder is told so under its empty list and by "Печать".
TEST_F(ReportRights, EveryDemoGroupHasItsReportsAndAnEmptyListSaysWhy)
{
    const QStringList all = {"Операции за период", "Остатки по единицам хранения", "Ошибки за период",
                             "Строки текущего наряда"};
    for (const auto &[user, password] : {std::pair{"Оператор", "oper"}, std::pair{"Наладчик", "naladka"}}) {
        rig.Destroy();
        ASSERT_NO_FATAL_FAILURE(Start(user, password));
        TReportsPage &p = *rig.window->ReportsPage;
        QStringList listed;
        for (int i = 0; i < p.ListBoxReports->count(); ++i)
            listed << p.ListBoxReports->item(i)->text();
        EXPECT_EQ(listed, all) << user;
        EXPECT_TRUE(p.sBitBtnViewReport->isVisible()) << user;
        EXPECT_FALSE(p.LabelNoReports->isVisible()) << user;
        rig.errors.clear();
        ASSERT_NO_FATAL_FAILURE(View("Ошибки за период"));
        EXPECT_TRUE(rig.errors.empty()) << user << ": " << rig.errors.front().Text;
        EXPECT_TRUE(p.Prepared()) << user;
    }

    for (const QString &f : QDir(reports).entryList({"3.*.rpt"}, QDir::Files))
        ASSERT_TRUE(QFile::remove(reports + f)) << f.toStdString();
    rig.Destroy();
    ASSERT_NO_FATAL_FAILURE(Start("Наладчик", "naladka"));
    TReportsPage &p = *rig.window->ReportsPage;
    EXPECT_EQ(p.ListBoxReports->count(), 0);
    EXPECT_FALSE(p.sBitBtnViewReport->isVisible());
    const QString why = "Отчётов для этой группы пользователей нет: в папке отчётов " + reports +
                        " нет шаблонов 3.*.rpt.\nШаблоны отчётов группы даёт администратор...";
    ASSERT_TRUE(WaitUntil([&] { return p.LabelNoReports->isVisible(); }, 5000));
    EXPECT_EQ(p.LabelNoReports->text(), why);
    ASSERT_TRUE(p.sBitBtnPrintReport->isVisible());
    rig.errors.clear();
    QTest::mouseClick(p.sBitBtnPrintReport, Qt::LeftButton);
    ASSERT_EQ(rig.errors.size(), 1u);
    EXPECT_EQ(QString::fromStdString(rig.errors[0].Text), why);
}
