/*
 * Sends keys and menu choices to the log-on panel and compares the outcome with the window, the
 * recorded hook calls and the database. The first two tests enter as supervisor by the chord, once
 * with the password answer supplied by the fixture and once through the panel's default window.
 * The other two use the rights menu, which writes its restriction for the group row on which
 * dm->Users_Group stands, so a group has to be selected before an item is chosen. What is written
 * reaches the controls only when a user of that group logs on.
 */
#include "logon_window_fixture.h"
#include "mainwindow/user_rights_frame.h"
#include "rights_menu_input.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace vexa3::test;
using mainwindowtest::ChooseRightsItem;
TEST_F(LogonPanel, SupervisorChord)
{
    // Without a supervisor password in wms.config the chord does nothing.
    Chord(panel->sEdit1);
    // The count stays at 0, so the chord gives up before it even asks for a password.
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(panel->Logon().LoggedOn());

    SetSupervisorPassword("super");
    // The engineer logs on first so that the chord has something to replace: user id 3 and his
    // group's hidden controls both outlast ChangeUser.
    Choose("Наладчик");
    Enter("naladka");
    ASSERT_EQ(panel->User().Id, 3);
    panel->ChangeUser();
    // The log-on and the change of user have filled the list; emptied, it shows just what the
    // chords cause.
    calls.clear();

    supervisorAnswer = "wrong";
    // The chord is sent to the user list here and to the password box below, as either may have
    // the focus.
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
    // The speed button is not among the protected controls, so nothing shows it again once the
    // engineer's group has hidden it, not even the supervisor's entry.
    EXPECT_FALSE(Shown("sSpeedButton1"));
    EXPECT_TRUE(panel->sEdit1->text().isEmpty());
}

TEST_F(LogonPanel, SupervisorPasswordWindow)
{
    SetSupervisorPassword("super");
    LogonHooks hooks; // the default password window
    TLogonPanel own(&root, dm.get(), &root, hooks);
    // The answers are used in the order pushed: "bad" for the first chord, "super" for the second.
    TScriptedPrompt prompt;
    prompt.PushText("bad");
    prompt.PushText("super");
    Chord(own.sEdit1);
    EXPECT_FALSE(own.Logon().LoggedOn());
    Chord(own.sEdit1);
    EXPECT_TRUE(own.User().Supervisor);
    // Two chords gave two windows, so a wrong answer ends the attempt and is not asked for again.
    ASSERT_EQ(prompt.History().size(), 2u);
    EXPECT_EQ(prompt.History()[0].objectName, "FormSupervisor");

    // The same key under a Russian layout.
    QKeyEvent cyr(QEvent::KeyPress, 0x042B, Qt::ControlModifier | Qt::AltModifier, QStringLiteral("ы"));
    EXPECT_TRUE(IsSupervisorChord(cyr));
    // The modifiers have to match exactly: Shift on top of Ctrl and Alt makes it another key.
    QKeyEvent plain(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_FALSE(IsSupervisorChord(plain));
}

TEST_F(LogonPanel, RightsMenuHidesAndOpensForTheSelectedGroup)
{
    Choose("Администратор");
    Enter("admin");
    ASSERT_TRUE(dm->Users_Group->Locate("users_group_id", "3"));
    QWidget *report = FindControl(&root, "sBitBtnReport");
    const std::string count =
        "select count(*) from wms.users_group_taboo where users_group_taboo_group_id = 3 "
        "and users_group_taboo_compname = 'sBitBtnReport'";

    ASSERT_TRUE(ChooseRightsItem(report, "Скрыть для группы"));
    EXPECT_EQ(TestDb().Value(count), "1");
    EXPECT_EQ(TestDb().Value("select users_group_taboo_compcaption from wms.users_group_taboo where "
                             "users_group_taboo_compname = 'sBitBtnReport'"),
              "Отчёты и журналы");
    pages->setGeometry(root.rect()); // every tab in sight, as on the main window
    ASSERT_TRUE(ChooseRightsItem(FindControl(&root, "sTabSheet3"), "Скрыть для группы"));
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
    // The group is located again, since the menu acts on the current row and two log-ons have
    // passed since the first Locate.
    ASSERT_TRUE(dm->Users_Group->Locate("users_group_id", "3"));
    const int rows = dm->Users_Group_Taboo->RecordCount();
    ASSERT_TRUE(ChooseRightsItem(report, "Открыть для группы"));
    EXPECT_EQ(TestDb().Value(count), "0");
    EXPECT_EQ(dm->Users_Group_Taboo->RecordCount(), rows - 1);
    // Opening what the group does not restrict changes nothing.
    ASSERT_TRUE(ChooseRightsItem(report, "Открыть для группы"));
    EXPECT_EQ(dm->Users_Group_Taboo->RecordCount(), rows - 1);
    EXPECT_TRUE(rec.Boxes.empty());
}

TEST_F(LogonPanel, GroupsPageShowsTheRestrictionsOfTheSelectedGroup)
{
    TUserGroupsFrame groups(&root, dm.get());
    QAbstractItemModel *list = groups.DBGridEh7->model();
    ASSERT_EQ(list->rowCount(), 2); // the administrators' group is not listed
    // It stays -1 if no row has the name, which the assertion below catches before a row is
    // selected.
    int engineers = -1;
    for (int r = 0; r < list->rowCount(); ++r)
        if (list->index(r, 0).data().toString() == "Наладчики")
            engineers = r;
    ASSERT_GE(engineers, 0);
    // Selecting a grid row moves the data set behind it, and that is how the rights menu learns
    // its group.
    groups.DBGridEh7->selectRow(engineers);
    EXPECT_EQ(dm->Users_Group->FieldByName("users_group_id").AsInteger(), 3);
    QStringList names;
    for (int r = 0; r < groups.DBGridEh8->model()->rowCount(); ++r)
        names << groups.DBGridEh8->model()->index(r, 1).data().toString();
    // Sorting makes the comparison independent of the row order; capitals come first, so "TSUsers"
    // leads.
    names.sort();
    EXPECT_EQ(names, QStringList({"TSUsers", "sBitBtnEditReport", "sSpeedButton1", "sTabSheet7"}));

    // The rights menu adds to the group selected there.
    Enter("admin");
    QWidget *report = FindControl(&root, "sBitBtnReport");
    ASSERT_TRUE(ChooseRightsItem(report, "Скрыть для группы"));
    // The four restrictions listed above plus the new one; the grid follows without being reloaded
    // here.
    EXPECT_EQ(groups.DBGridEh8->model()->rowCount(), 5);
    // Group 3 in the stored row shows that the administrator's log-on in between did not move the
    // selection.
    EXPECT_EQ(TestDb().Value("select users_group_taboo_group_id from wms.users_group_taboo where "
                             "users_group_taboo_compname = 'sBitBtnReport'"),
              "3");
}
