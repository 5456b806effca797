// The navigators and the groups frame of the main window's data pages.
#include "main_window_fixture.h"
#include "mainwindow/logon_panel.h"
#include "mainwindow/user_rights_frame.h"
#include "mainwindow/user_rights_view.h"
#include "operations/db_module.h"
#include "operations/db_navigator.h"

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

class DataPagesTest : public PgDatabaseTest
{
protected:
    PgContent Content() const override { return PgContent::Demo; }
    TVexa3Main &OpenAsAdministrator()
    {
        rig.WriteIni(DatabaseSection(Params()) + BaseSetup());
        TVexa3Main &w = rig.Open();
        EXPECT_TRUE(w.Started());
        w.show();
        LogOn(w, "Администратор", "admin");
        EXPECT_EQ(w.CurrentUserName, "Администратор");
        return w;
    }
    // Selects the group of that name in the groups grid; false when it is not listed.
    static bool SelectGroup(QTableView *grid, const char *name)
    {
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            if (grid->model()->index(r, 0).data().toString() == QString::fromUtf8(name)) {
                grid->selectRow(r);
                return true;
            }
        return false;
    }
    MainRig rig;
};

// The tables each navigator would change, counted before and after its buttons.
const char *const kCounts = "select (select count(*) from wms.orders) || ' ' || (select count(*) from "
                            "wms.order_list) || ' ' || (select count(*) from wms.queue) || ' ' || (select "
                            "count(*) from wms.exes) || ' ' || (select count(*) from wms.sections) || ' ' || "
                            "(select count(*) from wms.details)";

TEST_F(DataPagesTest, NoNavigatorActsWithoutItsGridOnScreen)
{
    TVexa3Main &w = OpenAsAdministrator();
    const std::string before = TestDb().Value(kCounts);
    for (int n : {1, 3}) {
        SCOPED_TRACE(n);
        TDBNavigatoor *nav = w.Navigators[n - 1];
        ASSERT_NE(nav, nullptr);
        EXPECT_TRUE(nav->isHidden());
        EXPECT_EQ(nav->DataSource(), nullptr);
        nav->Confirm = [](QWidget *, const QString &, const QString &) { return true; };
        for (int b = 5; b <= 8; ++b)
            nav->Button(b)->click();
    }
    EXPECT_EQ(TestDb().Value(kCounts), before);
    // The pages that have their grids keep theirs working.
    for (int n : {2, 4, 5, 6, 7, 8, 9, 10}) {
        EXPECT_FALSE(w.Navigators[n - 1]->isHidden()) << n;
        EXPECT_NE(w.Navigators[n - 1]->DataSource(), nullptr) << n;
    }
}

TEST_F(DataPagesTest, EachNavigatorHasItsHintsAndHiddenButtons)
{
    TVexa3Main &w = OpenAsAdministrator();
    for (int n : {1, 2, 3, 4})
        EXPECT_TRUE(w.Navigators[n - 1]->Button(5)->isHidden()) << n;
    EXPECT_TRUE(w.Navigators[3]->Button(7)->isHidden());
    EXPECT_FALSE(w.Navigators[2]->Button(7)->isHidden());
    struct Hint {
        int n, button;
        const char *text;
    };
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
    TVexa3Main &w = OpenAsAdministrator();
    ASSERT_NE(w.UserGroups, nullptr);
    ASSERT_TRUE(SelectGroup(w.UserGroups->DBGridEh7, "Операторы"));
    QAbstractItemModel *taboo = w.UserGroups->DBGridEh8->model();
    EXPECT_EQ(taboo->headerData(1, Qt::Horizontal).toString(), QString::fromUtf8("Компонент"));
    QStringList shown;
    for (int r = 0; r < taboo->rowCount(); ++r)
        shown << taboo->index(r, 1).data().toString();
    shown.sort();
    EXPECT_EQ(shown.join('|').toStdString(), "Настройка|Пользователи|Справочники");
}

TEST_F(DataPagesTest, TheGroupsPageLetsTheAdministratorChooseTheGroup)
{
    TVexa3Main &w = OpenAsAdministrator();
    ASSERT_NE(w.UserGroups, nullptr);
    EXPECT_TRUE(w.sTabSheet7->isAncestorOf(w.UserGroups));
    ASSERT_TRUE(SelectGroup(w.UserGroups->DBGridEh7, "Наладчики"));
    QWidget *report = w.findChild<QWidget *>("sBitBtnReport");
    ASSERT_NE(report, nullptr);
    TRightsMenu *menu = w.LogonPanel->RightsMenu();
    ASSERT_TRUE(menu->OpenFor(report, QPoint(), false));
    menu->N2->trigger();
    EXPECT_EQ(TestDb().Value("select string_agg(g.users_group_name, ',') from wms.users_group_taboo t join "
                             "wms.users_group g on g.users_group_id = t.users_group_taboo_group_id where "
                             "t.users_group_taboo_compname = 'sBitBtnReport'"),
              "Наладчики");
}

} // namespace
