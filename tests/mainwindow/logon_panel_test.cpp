#include "base/prompt.h"
#include "logon_fixture.h"
#include "mainwindow/logon_panel.h"
#include "mainwindow/logon_password.h"
#include "operations/db_helpers.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace vexa3::test;

namespace
{

const char *const Pages[] = {"sTabSheet10", "sTabSheet7", "TSUsers", "sTabSheet2", "sTabSheet3", "sTabSheet8"};

} // namespace

// A main window's tree with every protected control (by name), a control that
// is not protected, and the log-on panel on it; the window's own parts are hooks
// that record what the log-on asks of them.
class LogonPanel : public LogonDbTest
{
protected:
    std::vector<std::string> BeforeOpen() const override
    {
        return {"insert into wms.users (users_id, users_name, users_pass, users_group_id) values "
                "(10, 'Гость', '', 3)",
                // engineers may not see the groups page: they are no administrators
                "insert into wms.users_group_taboo (users_group_taboo_group_id, users_group_taboo_compname, "
                "users_group_taboo_compcaption) values (3, 'sTabSheet7', 'Группы пользователей'), "
                "(3, 'sSpeedButton1', '')"};
    }

    void SetUp() override
    {
        LogonDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        root.setObjectName("Vexa3Main");
        pages = new QTabWidget(&root);
        pages->setObjectName("sPageControl1");
        for (const std::string &n : DefaultProtectedControls()) {
            if (std::find(std::begin(Pages), std::end(Pages), n) != std::end(Pages)) {
                auto *p = new QWidget;
                p->setObjectName(QString::fromStdString(n));
                pages->addTab(p, QString::fromStdString(n));
            } else {
                auto *b = new QPushButton(QString::fromStdString(n), &root);
                b->setObjectName(QString::fromStdString(n));
            }
        }
        FindControl(&root, "sBitBtnReport")->setProperty("text", QStringLiteral("Отчёты и журналы"));
        speed = new QPushButton(&root);
        speed->setObjectName("sSpeedButton1");

        LogonHooks hooks;
        hooks.ShowLogonPanel = [this] { calls.push_back("ShowLogonPanel"); };
        hooks.AfterLogon = [this] { calls.push_back("AfterLogon"); };
        hooks.SavePageIndex = [this] { calls.push_back("SavePageIndex"); };
        hooks.LoadReportList = [this](int g, bool all) {
            calls.push_back("LoadReportList " + std::to_string(g) + (all ? " all" : ""));
        };
        hooks.EnableAdministration = [this](bool on) { calls.push_back(on ? "Admin on" : "Admin off"); };
        hooks.ShowUserLabel = [this](const QString &t) { label = t.toStdString(); };
        hooks.AskSupervisorPassword = [this](QWidget *, std::string &pw) {
            ++asked;
            pw = supervisorAnswer;
            return true;
        };
        panel = new TLogonPanel(&root, dm.get(), &root, hooks);
        root.resize(900, 600);
        root.show();
    }

    void Choose(const char *user)
    {
        QComboBox *list = panel->DBLookupComboboxEh1;
        const int i = list->findText(QString::fromUtf8(user));
        ASSERT_GE(i, 0) << user;
        list->setCurrentIndex(i);
    }
    // Key by key: every keystroke runs one (slow, memory-hard) check.
    void Type(const char *text) { QTest::keyClicks(panel->sEdit1, QString::fromUtf8(text)); }
    // The whole password as one change of the box.
    void Enter(const char *text) { panel->sEdit1->setText(QString::fromUtf8(text)); }
    bool Shown(const char *name) { return IsControlShown(FindControl(&root, name)); }
    int Count(const std::string &call) { return static_cast<int>(std::count(calls.begin(), calls.end(), call)); }
    void Chord(QWidget *w) { QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier); }
    void SetSupervisorPassword(const std::string &clear)
    {
        std::string hash;
        ASSERT_TRUE(HashUserPassword(clear, hash));
        ASSERT_TRUE(DbSetConfig(&dm->Database1, dm->SqlQueryEi, TLogon::SupervisorConfigName, hash));
    }

    QWidget root;
    QTabWidget *pages = nullptr;
    QPushButton *speed = nullptr;
    TLogonPanel *panel = nullptr;
    std::vector<std::string> calls;
    std::string label;
    std::string supervisorAnswer;
    int asked = 0;
};

TEST_F(LogonPanel, TheKeystrokeThatCompletesThePasswordLogsOn)
{
    EXPECT_EQ(panel->objectName(), "sPanelLogon");
    QStringList names;
    for (int i = 0; i < panel->DBLookupComboboxEh1->count(); ++i)
        names << panel->DBLookupComboboxEh1->itemText(i);
    EXPECT_EQ(names, QStringList({"Администратор", "Гость", "Наладчик", "Оператор"}));

    Choose("Оператор");
    Type("ope");
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(panel->Logon().LoggedOn());
    Type("r");
    ASSERT_TRUE(panel->Logon().LoggedOn());
    EXPECT_EQ(calls, (std::vector<std::string>{"LoadReportList 2", "Admin on", "AfterLogon"}));
    EXPECT_EQ(label, "Пользователь: Оператор");
    EXPECT_EQ(panel->User().Id, 2);
    EXPECT_TRUE(panel->sEdit1->text().isEmpty()); // the password is not kept

    // Group 2 restricts the directories, the users page and the set-up bar.
    EXPECT_FALSE(Shown("sBitBtnSpravoch"));
    EXPECT_FALSE(Shown("TSUsers"));
    EXPECT_TRUE(Shown("sTabSheet7"));
    EXPECT_TRUE(Shown("sBitBtnReport"));
    EXPECT_FALSE(panel->MaySee("TSUsers"));
    EXPECT_TRUE(panel->MaySee("sBitBtnReport"));
    // It does not restrict the groups page: its users are administrators.
    EXPECT_TRUE(panel->RightsMenu()->HasMenu(FindControl(&root, "sBitBtnReport")));
    EXPECT_FALSE(panel->RightsMenu()->HasMenu(speed));
}

TEST_F(LogonPanel, AGroupThatMayNotSeeTheGroupsPageIsNoAdministrator)
{
    Choose("Наладчик");
    Enter("naladka");
    ASSERT_TRUE(panel->Logon().LoggedOn());
    EXPECT_EQ(calls, (std::vector<std::string>{"LoadReportList 3", "Admin off", "AfterLogon"}));
    EXPECT_FALSE(Shown("sTabSheet7"));
    EXPECT_FALSE(Shown("TSUsers"));
    EXPECT_FALSE(Shown("sSpeedButton1"));
    EXPECT_FALSE(panel->RightsMenu()->HasMenu(FindControl(&root, "sBitBtnReport")));

    // The next log-on shows the protected controls again, never the speed button.
    panel->ChangeUser();
    Choose("Администратор");
    Enter("admin");
    for (const std::string &n : DefaultProtectedControls())
        EXPECT_TRUE(Shown(n.c_str())) << n;
    EXPECT_FALSE(Shown("sSpeedButton1"));
    EXPECT_FALSE(panel->MaySee("sSpeedButton1"));
    EXPECT_EQ(calls.back(), "AfterLogon");
    EXPECT_EQ(Count("Admin on"), 1);
}

TEST_F(LogonPanel, ChangeOfUserKeepsTheLastGroupsRestrictionsUntilTheNextLogOn)
{
    Choose("Оператор");
    Enter("oper");
    calls.clear();
    panel->ChangeUser();
    EXPECT_EQ(calls, (std::vector<std::string>{"SavePageIndex", "ShowLogonPanel"}));
    EXPECT_FALSE(Shown("sBitBtnSpravoch"));
    EXPECT_FALSE(Shown("TSUsers"));
    EXPECT_FALSE(panel->MaySee("TSUsers"));
    EXPECT_EQ(panel->DBLookupComboboxEh1->currentText(), "Оператор");

    // A wrong password changes nothing and says nothing.
    Enter("admin");
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(panel->User().Name, "Оператор");
    EXPECT_TRUE(rec.Boxes.empty());
}

TEST_F(LogonPanel, AUserWithAnEmptyPasswordIsLoggedOnAgainAtOnce)
{
    Choose("Гость");
    Type("x");
    EXPECT_FALSE(panel->Logon().LoggedOn());
    QTest::keyClick(panel->sEdit1, Qt::Key_Backspace); // the text is empty again: that matches
    ASSERT_TRUE(panel->Logon().LoggedOn());
    EXPECT_EQ(panel->User().Name, "Гость");
    EXPECT_TRUE(IsPasswordHash(Pass("Гость")));

    calls.clear();
    panel->ChangeUser();
    // The panel comes up first, then the empty box logs the user on again, so the
    // window ends on the user's pages.
    EXPECT_EQ(calls, (std::vector<std::string>{"SavePageIndex", "ShowLogonPanel", "LoadReportList 3", "Admin off",
                                               "AfterLogon"}));
}

TEST_F(LogonPanel, SupervisorChord)
{
    // Without a supervisor password in wms.config the chord does nothing.
    Chord(panel->sEdit1);
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(panel->Logon().LoggedOn());

    SetSupervisorPassword("super");
    Choose("Наладчик");
    Enter("naladka");
    ASSERT_EQ(panel->User().Id, 3);
    panel->ChangeUser();
    calls.clear();

    supervisorAnswer = "wrong";
    Chord(panel->DBLookupComboboxEh1);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(panel->User().Name, "Наладчик");
    EXPECT_TRUE(calls.empty());

    supervisorAnswer = "super";
    Chord(panel->sEdit1);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(panel->User().Name, "Супервизор");
    EXPECT_EQ(panel->User().Id, 0); // nothing of the engineer's stays
    EXPECT_EQ(panel->User().GroupId, 0);
    EXPECT_EQ(label, "Пользователь: Супервизор");
    // Every protected control, the rights menu, every group's reports; the
    // administration buttons keep what the engineer's log-on set.
    EXPECT_EQ(calls, (std::vector<std::string>{"LoadReportList 0 all", "AfterLogon"}));
    for (const std::string &n : DefaultProtectedControls()) {
        EXPECT_TRUE(Shown(n.c_str())) << n;
        EXPECT_TRUE(panel->RightsMenu()->HasMenu(FindControl(&root, n))) << n;
    }
    EXPECT_FALSE(Shown("sSpeedButton1"));
    EXPECT_TRUE(panel->sEdit1->text().isEmpty());
}

TEST_F(LogonPanel, SupervisorPasswordWindow)
{
    SetSupervisorPassword("super");
    LogonHooks hooks; // the default password window
    TLogonPanel own(&root, dm.get(), &root, hooks);
    TScriptedPrompt prompt;
    prompt.PushText("bad");
    prompt.PushText("super");
    Chord(own.sEdit1);
    EXPECT_FALSE(own.Logon().LoggedOn());
    Chord(own.sEdit1);
    EXPECT_TRUE(own.User().Supervisor);
    ASSERT_EQ(prompt.History().size(), 2u);
    EXPECT_EQ(prompt.History()[0].objectName, "FormSupervisor");

    // The same key under a Russian layout.
    QKeyEvent cyr(QEvent::KeyPress, 0x042B, Qt::ControlModifier | Qt::AltModifier, QStringLiteral("ы"));
    EXPECT_TRUE(IsSupervisorChord(cyr));
    QKeyEvent plain(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_FALSE(IsSupervisorChord(plain));
}

TEST_F(LogonPanel, RightsMenuHidesAndOpensForTheSelectedGroup)
{
    Choose("Администратор");
    Enter("admin");
    ASSERT_TRUE(dm->Users_Group->Locate("users_group_id", "3"));
    TRightsMenu *menu = panel->RightsMenu();
    QWidget *report = FindControl(&root, "sBitBtnReport");
    const std::string count = "select count(*) from wms.users_group_taboo where users_group_taboo_group_id = 3 "
                              "and users_group_taboo_compname = 'sBitBtnReport'";

    ASSERT_TRUE(menu->OpenFor(report, QPoint(), false));
    menu->N2->trigger();
    EXPECT_EQ(TestDb().Value(count), "1");
    EXPECT_EQ(TestDb().Value("select users_group_taboo_compcaption from wms.users_group_taboo where "
                             "users_group_taboo_compname = 'sBitBtnReport'"),
              "Отчёты и журналы");
    ASSERT_TRUE(menu->OpenFor(FindControl(&root, "sTabSheet3"), QPoint(), false));
    menu->N2->trigger();
    EXPECT_EQ(TestDb().Value("select users_group_taboo_compcaption from wms.users_group_taboo where "
                             "users_group_taboo_compname = 'sTabSheet3'"),
              "sTabSheet3"); // a page: its tab's text
    // Takes effect at the group's next log-on.
    EXPECT_TRUE(Shown("sBitBtnReport"));
    panel->ChangeUser();
    Choose("Наладчик");
    Enter("naladka");
    EXPECT_FALSE(Shown("sBitBtnReport"));
    EXPECT_FALSE(Shown("sTabSheet3"));

    panel->ChangeUser();
    Choose("Администратор");
    Enter("admin");
    ASSERT_TRUE(dm->Users_Group->Locate("users_group_id", "3"));
    const int rows = dm->Users_Group_Taboo->RecordCount();
    ASSERT_TRUE(menu->OpenFor(report, QPoint(), false));
    menu->N3->trigger();
    EXPECT_EQ(TestDb().Value(count), "0");
    EXPECT_EQ(dm->Users_Group_Taboo->RecordCount(), rows - 1);
    // Opening what the group does not restrict changes nothing.
    menu->N3->trigger();
    EXPECT_EQ(dm->Users_Group_Taboo->RecordCount(), rows - 1);
    EXPECT_TRUE(rec.Boxes.empty());
}
