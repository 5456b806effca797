// The navigators and the groups frame of the main window's data pages.
#include "main_window_fixture.h"
#include "mainwindow/logon_panel.h"
#include "mainwindow/page_orders.h"
#include "mainwindow/user_rights_frame.h"
#include "mainwindow/user_rights_view.h"
#include "operations/db_module.h"
#include "operations/db_navigator.h"
#include "rights_menu_input.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <QTabWidget>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace mainwindowtest;
using vexa3::test::PgContent;
using vexa3::test::PgDatabaseTest;

namespace
{

// Runs the navigators and the groups frame in a started main window. Each test opens the window
// itself through OpenAsAdministrator() and wraps the call in ASSERT_NO_FATAL_FAILURE, because a
// fatal assertion in a helper ends only the helper, and the test would go on without a usable
// window.
class DataPagesTest : public PgDatabaseTest
{
protected:
    // The tests look for rows they do not insert, such as order 2/26 and the groups "Операторы"
    // and "Наладчики", so they depend on this content.
    PgContent Content() const override { return PgContent::Demo; }
    // Fatal when the window did not start: every test goes on with its pages.
    void OpenAsAdministrator()
    {
        rig.WriteIni(DatabaseSection(Params()) + BaseSetup());
        TVexa3Main &w = rig.Open();
        ASSERT_TRUE(w.Started());
        ASSERT_NE(w.LogonPanel, nullptr);
        w.show();
        LogOn(w, "Администратор", "admin");
        ASSERT_EQ(w.CurrentUserName, "Администратор");
    }
    // Selects the group of that name in the groups grid; false when it is not listed.
    static bool SelectGroup(QTableView *grid, const char *name)
    {
        // Compares the text shown in column 0 and stops at the first match, so the selection stays
        // as it was when the name is not listed.
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            if (grid->model()->index(r, 0).data().toString() == QString::fromUtf8(name)) {
                grid->selectRow(r);
                return true;
            }
        return false;
    }
    MainRig rig;
};

TEST_F(DataPagesTest, EveryNavigatorSitsWithItsGridAndServesIt)
{
    ASSERT_NO_FATAL_FAILURE(OpenAsAdministrator());
    TVexa3Main &w = *rig.window;
    // 1 and 2 on the orders journal, 3 on the order being made, 4 on the queue.
    const QWidget *pages[4] = {w.sTabSheet8, w.sTabSheet8, w.sTabSheet9, w.sTabSheet10};
    // Navigators are numbered from 1 but stored from 0: n = 3 checks that Navigators[2] lies on
    // sTabSheet9.
    for (int n = 1; n <= 4; ++n)
        EXPECT_TRUE(pages[n - 1]->isAncestorOf(w.Navigators[n - 1])) << n;
    for (int n = 1; n <= 10; ++n) {
        // isHidden() rather than isVisible(): a navigator on a tab that is not current is not
        // visible, though nobody has hidden it.
        EXPECT_FALSE(w.Navigators[n - 1]->isHidden()) << n;
        EXPECT_NE(w.Navigators[n - 1]->DataSource(), nullptr) << n;
    }
    // A source that is merely set could still belong to another grid, so two navigators are
    // compared with the very dataset they must drive.
    EXPECT_EQ(w.Navigators[0]->DataSet(), DataModule1->Orders);
    EXPECT_EQ(w.Navigators[2]->DataSet(), DataModule1->Order_List);

    // "Убрать задание из наряда" deletes the current line of the order being made: the
    // order chosen by its number, its lines shown.
    ASSERT_NE(w.PageOrders, nullptr);
    w.PageOrders->sEditFindNar->setText("2/26");
    ASSERT_TRUE(w.PageOrders->CardShown());
    // Exactly one line to start with, so that a single deletion must bring the count below to 0.
    ASSERT_EQ(w.PageOrders->DBGridEh11->model()->rowCount(), 1);
    TDBNavigatoor *lines = w.Navigators[2];
    // Answers yes in the operator's place; it has to be set before the click.
    lines->Confirm = [](QWidget *, const QString &, const QString &) { return true; };
    lines->Button(6)->click();
    // Read with the test's own SQL: the line must be gone from the database, not just from the
    // grid.
    EXPECT_EQ(TestDb().Value("select count(*) from wms.order_list where order_list_orders_id = 2"), "0");
}

TEST_F(DataPagesTest, EachNavigatorHasItsHintsAndHiddenButtons)
{
    ASSERT_NO_FATAL_FAILURE(OpenAsAdministrator());
    TVexa3Main &w = *rig.window;
    // As the hints below show, button 5 adds, 6 deletes, 7 confirms a change and 8 refreshes.
    // Navigators 1 to 4 therefore offer no adding, and the queue's navigator no confirming either.
    for (int n : {1, 2, 3, 4})
        EXPECT_TRUE(w.Navigators[n - 1]->Button(5)->isHidden()) << n;
    EXPECT_TRUE(w.Navigators[3]->Button(7)->isHidden());
    EXPECT_FALSE(w.Navigators[2]->Button(7)->isHidden());
    struct Hint {
        int n, button;
        const char *text;
    };
    // The texts are compared exactly, including the double space in the hint of navigator 8,
    // button 7.
    for (const Hint &h : std::vector<Hint>{{8, 5, "Добавить единицу хранения"},
                                           {8, 7, "Подтвердить изменение  единицы хранения"},
                                           {9, 6, "Удалить секцию"},
                                           {10, 8, "Обновить данные по НП"},
                                           {4, 6, "Удалить задание из очереди комплектации"},
                                           {3, 6, "Убрать задание из наряда"},
                                           {6, 5, "Добавить запрещенный раздел"},
                                           {7, 8, "Обновить данные по пользователям"}})
        EXPECT_EQ(w.Navigators[h.n - 1]->Button(h.button)->toolTip().toStdString(), h.text)
            << h.n << " " << h.button;
}

TEST_F(DataPagesTest, TheRestrictionsShowEachControlByItsCaption)
{
    ASSERT_NO_FATAL_FAILURE(OpenAsAdministrator());
    TVexa3Main &w = *rig.window;
    ASSERT_NE(w.UserGroups, nullptr);
    ASSERT_TRUE(SelectGroup(w.UserGroups->DBGridEh7, "Операторы"));
    QAbstractItemModel *taboo = w.UserGroups->DBGridEh8->model();
    EXPECT_EQ(taboo->headerData(1, Qt::Horizontal).toString(), QString::fromUtf8("Компонент"));
    QStringList shown;
    for (int r = 0; r < taboo->rowCount(); ++r)
        shown << taboo->index(r, 1).data().toString();
    // Sorted so that the order of the rows does not matter; the joined text still differs if a
    // caption is missing, extra or repeated.
    shown.sort();
    EXPECT_EQ(shown.join('|').toStdString(), "Группы пользователей|Настройка|Пользователи|Редактор|Справочники");
}

TEST_F(DataPagesTest, TheGroupsPageLetsTheAdministratorChooseTheGroup)
{
    ASSERT_NO_FATAL_FAILURE(OpenAsAdministrator());
    TVexa3Main &w = *rig.window;
    ASSERT_NE(w.UserGroups, nullptr);
    EXPECT_TRUE(w.sTabSheet7->isAncestorOf(w.UserGroups));
    // The group is selected before the menu is used, since the menu item names no group and the
    // query below expects this one.
    ASSERT_TRUE(SelectGroup(w.UserGroups->DBGridEh7, "Наладчики"));
    QWidget *report = w.findChild<QWidget *>("sBitBtnReport");
    ASSERT_NE(report, nullptr);
    ASSERT_TRUE(ChooseRightsItem(report, "Скрыть для группы"));
    // string_agg lists every group the button is hidden for, so a second group or a duplicate row
    // would add a name after a comma and fail the comparison.
    EXPECT_EQ(TestDb().Value("select string_agg(g.users_group_name, ',') from wms.users_group_taboo t join "
                             "wms.users_group g on g.users_group_id = t.users_group_taboo_group_id where "
                             "t.users_group_taboo_compname = 'sBitBtnReport'"),
              "Наладчики");
}

} // namespace
