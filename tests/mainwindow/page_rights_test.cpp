// A control that a group's rights shut is reachable by no path: its button, its tab, the
// keys of the tab widgets, a jump onto its page (a direct request, a search), the rights
// menu and the set-up bar; and every log-on applies the new user's rights from scratch.
#include "base/prompt.h"
#include "main_window_fixture.h"
#include "mainwindow/frame_setup.h"
#include "mainwindow/logon_panel.h"
#include "mainwindow/logon_password.h"
#include "mainwindow/page_nomenclature.h"
#include "mainwindow/page_orders.h"
#include "mainwindow/user_card_frame.h"
#include "mainwindow/user_rights_view.h"
#include "operations/db_module.h"
#include "operations/form_finder.h"
#include "support/wait_scale.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <set>

using namespace mainwindowtest;
using vexa3::test::PgContent;
using vexa3::test::PgDatabaseTest;

namespace
{

// The demo users and what their groups' rights shut (db/demo.sql); the pages inside a
// shut main page are shut with it.
struct DemoUser {
    const char *user, *password;
    std::set<std::string> shut;
    std::set<int> shutPages; // main pages
    bool admin;
};
const DemoUser DemoUsers[] = {
    {"Администратор", "admin", {}, {}, true},
    {"Наладчик", "naladka", {"sTabSheet7", "TSUsers"}, {}, false},
    {"Оператор",
     "oper",
     {"sBitBtnSpravoch", "sBitBtnWareHouseSetup", "sTabSheet7", "TSUsers", "sTabSheet2", "sTabSheet3"},
     {3, 4},
     false},
};

// The protected buttons; "Редактор" shows only after "Просмотр".
const char *const ProtectedButtons[] = {
    "sBitBtnSpravoch", "sBitBtnReport",     "sBitBtnChangeUser", "sBitBtnWareHouseSetup",
    "sBitBtn4",        "sBitBtnWareHouse",  "sBitBtnDvZag",      "sBitBtnMainOperation",
    "sBitBtn36",       "sBitBtn2",          "sBitBtn5",          "sBitBtnStop",
    "sBitBtnRestart",  "sBitBtnPrintReport"};
// The protected pages with the main page they sit in.
const struct {
    const char *name;
    int mainPage;
} ProtectedPages[] = {{"sTabSheet10", 0}, {"sTabSheet8", 0}, {"sTabSheet7", 3},
                      {"TSUsers", 3},     {"sTabSheet2", 3}, {"sTabSheet3", 3}};

const char *const NotOpenText = "Страница \"Единицы хранения\" не открыта для пользователя \"Оператор\".";

class PageRights : public PgDatabaseTest
{
protected:
    PgContent Content() const override { return PgContent::Demo; }
    void TearDown() override
    {
        SetPrompt(nullptr);
        rig.Destroy();
        PgDatabaseTest::TearDown();
    }
    void Open()
    {
        rig.Destroy();
        std::string setup = BaseSetup(false);
        setup.replace(setup.find("MoveZag=0"), 9, "MoveZag=1");
        rig.WriteIni(DatabaseSection(Params()) + setup);
        w = &rig.Open();
        ASSERT_TRUE(w->Started());
        ASSERT_NE(w->LogonPanel, nullptr);
        w->show();
    }
    // The user chosen in the list, the password typed, Enter.
    void LogOn(const char *user, const char *password)
    {
        TLogonPanel &p = *w->LogonPanel;
        const int i = p.DBLookupComboboxEh1->findText(QString::fromUtf8(user));
        ASSERT_GE(i, 0) << user;
        p.DBLookupComboboxEh1->setCurrentIndex(i);
        QTest::keyClicks(p.sEdit1, QString::fromUtf8(password));
        QTest::keyClick(p.sEdit1, Qt::Key_Return);
        ASSERT_EQ(w->CurrentUserName, user);
    }
    // The window opened and made active, for the keys and the focus a user gives it.
    void OpenActive()
    {
        ASSERT_NO_FATAL_FAILURE(Open());
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w, vexa3::test::WindowWaitMs));
    }
    // The card of an order found by its number on "Создать новую операцию".
    void ShowOrder(const char *number)
    {
        QTest::mouseClick(w->sBitBtnMainOperation, Qt::LeftButton);
        ASSERT_TRUE(ClickTab(w->sTabSheet9));
        w->PageOrders->sEditFindNar->clear();
        QTest::keyClicks(w->PageOrders->sEditFindNar, number);
        ASSERT_TRUE(w->PageOrders->CardShown());
    }
    void ChangeUser()
    {
        QTest::mouseClick(w->sBitBtnChangeUser, Qt::LeftButton);
        ASSERT_FALSE(w->sPanelLogon->isHidden());
    }
    QWidget *Control(const char *name)
    {
        QWidget *c = FindControl(w, name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    // A click on the tab of a page; false when its tab is not there to click.
    bool ClickTab(QWidget *page)
    {
        QTabWidget *tabs = nullptr;
        int i = -1;
        if (!IsTabPage(page, &tabs, &i) || !tabs->isTabVisible(i) || !tabs->tabBar()->isVisible())
            return false;
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(i).center());
        return true;
    }
    // A right click on a control (on a page's tab); true when the rights menu opened.
    bool RightClick(QWidget *control)
    {
        QTabWidget *tabs = nullptr;
        int i = -1;
        QWidget *target = control;
        QPoint at = control->rect().center();
        if (IsTabPage(control, &tabs, &i)) {
            target = tabs->tabBar();
            at = tabs->tabBar()->tabRect(i).center();
        }
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
        QApplication::sendEvent(target, &e);
        QMenu *menu = w->LogonPanel->RightsMenu()->PopupMenu2;
        const bool opened = menu->isVisible();
        menu->hide();
        return opened;
    }
    // A right click on a button of the button bar or of the queue page, brought on screen.
    bool RightClickButton(const char *name)
    {
        QWidget *b = Control(name);
        if (!b)
            return false;
        if (!b->isVisible()) {
            QTest::mouseClick(w->sBitBtnMainOperation, Qt::LeftButton);
            ClickTab(w->sTabSheet10);
        }
        EXPECT_TRUE(b->isVisible()) << name;
        return RightClick(b);
    }
    // The pages of a tab widget that come on screen while the keys walk over it.
    std::set<std::string> Walk(QTabWidget *tabs, int key, Qt::KeyboardModifiers mods, QWidget *target)
    {
        std::set<std::string> seen;
        for (int k = 0; k <= 2 * tabs->count(); ++k) {
            if (k > 0)
                QTest::keyClick(target, Qt::Key(key), mods);
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->widget(i)->isVisible())
                    seen.insert(tabs->widget(i)->objectName().toStdString());
        }
        return seen;
    }
    // The barcode search opened by its button, the code typed into it.
    void Search(const QString &code)
    {
        TScriptedPrompt prompt;
        SetPrompt(&prompt);
        prompt.Push([&](QDialog &d) {
            auto *f = qobject_cast<TFFinder *>(&d);
            EXPECT_NE(f, nullptr);
            if (!f)
                return static_cast<int>(QDialog::Rejected);
            QTest::keyClicks(f->sEdit2, code);
            return f->result();
        });
        QTest::mouseClick(w->sBitBtn4, Qt::LeftButton);
        SetPrompt(nullptr);
    }

    MainRig rig;
    TVexa3Main *w = nullptr;
};

} // namespace

TEST_F(PageRights, EveryProtectedControlIsReachableOnlyWhereTheGroupMayUseIt)
{
    for (const DemoUser &u : DemoUsers) {
        SCOPED_TRACE(u.user);
        ASSERT_NO_FATAL_FAILURE(Open());
        ASSERT_NO_FATAL_FAILURE(LogOn(u.user, u.password));
        const auto shut = [&u](const std::string &n) { return u.shut.count(n) != 0; };

        // The buttons: shown (to be clicked, and right clicked) only when not shut.
        for (const char *name : ProtectedButtons) {
            SCOPED_TRACE(name);
            QWidget *b = Control(name);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(IsControlShown(b), !shut(name));
        }
        // The main pages: their tabs, a direct request, Ctrl+Tab over the page control.
        for (int page = 0; page < TVexa3Main::PageCount; ++page) {
            SCOPED_TRACE(TVexa3Main::PageTitle(page));
            const bool shutPage = u.shutPages.count(page) != 0;
            QWidget *sheet = w->PageOf(page);
            EXPECT_EQ(w->sPageControl1->isTabVisible(w->sPageControl1->indexOf(sheet)), !shutPage);
            if (QWidget *button = w->PageButtonOf(page); button && !button->isHidden()) {
                QTest::mouseClick(button, Qt::LeftButton);
                EXPECT_TRUE(sheet->isVisible());
            }
            w->ShowPage(0);
            w->ShowPage(page);
            EXPECT_EQ(sheet->isVisible(), !shutPage);
            w->ShowPage(0);
            w->sPageControl1->setCurrentWidget(sheet);
            EXPECT_EQ(sheet->isVisible(), !shutPage);
        }
        w->ShowPage(0);
        for (const auto &[key, mods] :
             {std::pair{int(Qt::Key_Tab), Qt::KeyboardModifiers(Qt::ControlModifier)},
              std::pair{int(Qt::Key_Backtab),
                        Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier)}}) {
            const std::set<std::string> seen = Walk(w->sPageControl1, key, mods, w->sPageControl1);
            for (int page : u.shutPages)
                EXPECT_EQ(seen.count(w->PageOf(page)->objectName().toStdString()), 0u) << "key " << key;
        }

        // The protected pages inside the main pages.
        for (const auto &p : ProtectedPages) {
            SCOPED_TRACE(p.name);
            QWidget *page = Control(p.name);
            ASSERT_NE(page, nullptr);
            QTabWidget *tabs = nullptr;
            ASSERT_TRUE(IsTabPage(page, &tabs));
            const bool reachable = !shut(p.name);
            if (QWidget *button = w->PageButtonOf(p.mainPage); !button->isHidden())
                QTest::mouseClick(button, Qt::LeftButton);
            // Its tab.
            const bool clicked = ClickTab(page);
            EXPECT_EQ(clicked && page->isVisible(), reachable);
            // The rights menu on its tab, for administrators only.
            if (clicked) {
                EXPECT_EQ(RightClick(page), u.admin);
            }
            // A jump onto it (what a search or a double click ends in).
            tabs->setCurrentIndex(0);
            tabs->setCurrentWidget(page);
            EXPECT_EQ(page->isVisible(), reachable);
            // The keys of its tab widget: Ctrl+Tab both ways, the arrows on the tab bar
            // (from the first page it may open, as they do not wrap).
            if (!tabs->isVisible())
                continue;
            std::set<std::string> expected;
            QWidget *first = nullptr;
            for (int i = 0; i < tabs->count(); ++i)
                if (!shut(tabs->widget(i)->objectName().toStdString())) {
                    expected.insert(tabs->widget(i)->objectName().toStdString());
                    first = first ? first : tabs->widget(i);
                }
            EXPECT_EQ(Walk(tabs, Qt::Key_Tab, Qt::ControlModifier, tabs), expected);
            EXPECT_EQ(Walk(tabs, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, tabs), expected);
            ASSERT_TRUE(ClickTab(first));
            EXPECT_EQ(Walk(tabs, Qt::Key_Right, {}, tabs->tabBar()), expected);
            EXPECT_EQ(Walk(tabs, Qt::Key_Left, {}, tabs->tabBar()), expected);
        }
        // The rights menu on the buttons.
        for (const char *name : {"sBitBtnReport", "sBitBtnStop", "sBitBtnWareHouse"})
            EXPECT_EQ(RightClickButton(name), u.admin) << name;
        // The set-up bar's protected buttons act for administrators only.
        if (!u.shutPages.count(4)) {
            QTest::mouseClick(w->sBitBtnWareHouseSetup, Qt::LeftButton);
            ASSERT_TRUE(w->SetupBar->isVisible());
            for (QToolButton *b :
                 {w->SetupBar->sBitBtnDb, w->SetupBar->sBitBtnLift, w->SetupBar->sBitBtnNositel,
                  w->SetupBar->sBitBtnZahvat, w->SetupBar->sBitBtnRaspak, w->SetupBar->sBitBtnAlg})
                EXPECT_EQ(b->isEnabled(), u.admin) << b->objectName().toStdString();
        }
        // The barcode search: a storage unit's page opens, or the user is told it does not.
        rig.infos.clear();
        Search("2000000000046");
        EXPECT_EQ(w->sTabSheet2->isVisible(), !shut("sTabSheet2"));
        if (shut("sTabSheet2")) {
            ASSERT_EQ(rig.infos.size(), 1u);
            EXPECT_EQ(rig.infos[0].Text, NotOpenText);
        } else {
            EXPECT_TRUE(rig.infos.empty());
        }
        rig.Destroy();
    }
}

TEST_F(PageRights, EachLogOnAppliesTheNewUsersRightsFromScratch)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    const struct {
        const char *user, *password;
        bool directories, setup, users;
    } steps[] = {
        {"Оператор", "oper", false, false, false},
        {"Наладчик", "naladka", true, true, false},
        {"Администратор", "admin", true, true, true},
        {"Оператор", "oper", false, false, false},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.user);
        ASSERT_NO_FATAL_FAILURE(LogOn(s.user, s.password));
        EXPECT_EQ(!w->sBitBtnSpravoch->isHidden(), s.directories);
        if (!w->sBitBtnSpravoch->isHidden()) {
            QTest::mouseClick(w->sBitBtnSpravoch, Qt::LeftButton);
            EXPECT_TRUE(w->DirSheet->isVisible());
            EXPECT_EQ(ClickTab(w->TSUsers) && w->TSUsers->isVisible(), s.users);
        }
        EXPECT_EQ(!w->sBitBtnWareHouseSetup->isHidden(), s.setup);
        if (!w->sBitBtnWareHouseSetup->isHidden()) {
            QTest::mouseClick(w->sBitBtnWareHouseSetup, Qt::LeftButton);
            EXPECT_TRUE(w->SetupTabSheet->isVisible());
        }
        ASSERT_NO_FATAL_FAILURE(ChangeUser());
    }
}

TEST_F(PageRights, TheNextUserFindsNothingTheLastOneTypedIntoTheUserCard)
{
    const auto engineersPassword = [this] {
        return TestDb().Value("select users_pass from wms.users where users_name = 'Наладчик'");
    };
    ASSERT_NO_FATAL_FAILURE(OpenActive());
    ASSERT_NO_FATAL_FAILURE(LogOn("Администратор", "admin"));
    QTest::mouseClick(w->sBitBtnSpravoch, Qt::LeftButton);
    ASSERT_TRUE(ClickTab(w->TSUsers));
    TUserCardFrame &card = *w->UserCard;
    // The engineer's row chosen in the grid, a new password typed and shown, not stored.
    QTableView *grid = card.DBGridEh1;
    int row = 0;
    while (row < grid->model()->rowCount() &&
           grid->model()->index(row, 0).data().toString() != QString::fromUtf8("Наладчик"))
        ++row;
    ASSERT_LT(row, grid->model()->rowCount());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(row, 0)).center());
    ASSERT_EQ(card.DBEdit1->text(), QString::fromUtf8("Наладчик"));
    QTest::mouseClick(card.DBEdit2, Qt::LeftButton);
    QTest::keyClicks(card.DBEdit2, "nowe haslo");
    // The tick's box, where a click ticks it.
    QStyleOptionButton box;
    box.initFrom(card.sCheckBox1);
    QTest::mouseClick(card.sCheckBox1, Qt::LeftButton, {},
                      card.sCheckBox1->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &box).center());
    ASSERT_EQ(card.DBEdit2->echoMode(), QLineEdit::Normal);

    ASSERT_NO_FATAL_FAILURE(ChangeUser());
    // His password is still his own: nothing typed was stored by the change.
    ASSERT_NO_FATAL_FAILURE(LogOn("Наладчик", "naladka"));
    EXPECT_FALSE(DataModule1->Users->Editing());
    EXPECT_TRUE(card.DBEdit2->text().isEmpty());
    EXPECT_FALSE(card.sCheckBox1->isChecked());
    EXPECT_EQ(card.DBEdit2->echoMode(), QLineEdit::Password);

    // Nor does the next administrator find it on the card.
    ASSERT_NO_FATAL_FAILURE(ChangeUser());
    ASSERT_NO_FATAL_FAILURE(LogOn("Администратор", "admin"));
    QTest::mouseClick(w->sBitBtnSpravoch, Qt::LeftButton);
    ASSERT_TRUE(ClickTab(w->TSUsers));
    EXPECT_TRUE(card.DBEdit2->text().isEmpty());
    EXPECT_FALSE(card.sCheckBox1->isChecked());
    EXPECT_EQ(MatchUserPassword(engineersPassword(), "naladka"), PasswordMatch::Hashed);
}

// "Добавить весь наряд в очередь комплектации и возобновить выполнение" (sBitBtn5) for each
// demo user, and for operators whose group shuts also the queue's resume button, the queue's
// page or the button itself, on each path: the rights menu on it, a mouse click, the space key
// on it. Pressed, it puts the whole order into the queue, and resumes the queue only where
// "Возобновить выполнение" may be used (this workstation may not drive the machinery, which
// the resume says).
TEST_F(PageRights, TheWholeOrderButtonQueuesAndResumesOnlyWhereTheGroupMayUseBoth)
{
    const char *const HardwareRefusal =
        "На данном рабочем месте\nработа с оборудованием\nсклада ЗАПРЕЩЕНА...";
    const struct {
        const char *user, *password, *alsoShut;
        bool shown, resumes, admin;
    } rows[] = {
        {"Администратор", "admin", nullptr, true, true, true},
        {"Наладчик", "naladka", nullptr, true, true, false},
        {"Оператор", "oper", nullptr, true, true, false},
        {"Оператор", "oper", "sBitBtnRestart", true, false, false},
        {"Оператор", "oper", "sTabSheet10", true, false, false},
        {"Оператор", "oper", "sBitBtn5", false, false, false},
    };
    enum Path { Mouse, Space };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.user) + " " + (r.alsoShut ? r.alsoShut : ""));
        ASSERT_TRUE(
            TestDb().Exec("delete from wms.users_group_taboo where users_group_taboo_group_id = 2 and "
                          "users_group_taboo_compname in ('sBitBtnRestart', 'sTabSheet10', 'sBitBtn5')"));
        if (r.alsoShut) {
            ASSERT_TRUE(
                TestDb().Exec("insert into wms.users_group_taboo (users_group_taboo_group_id, "
                              "users_group_taboo_compname, users_group_taboo_compcaption) values (2, '" +
                              std::string(r.alsoShut) + "', '...')"));
        }
        ASSERT_NO_FATAL_FAILURE(OpenActive());
        ASSERT_NO_FATAL_FAILURE(LogOn(r.user, r.password));
        for (const Path path : {Mouse, Space}) {
            SCOPED_TRACE(path == Mouse ? "mouse" : "space");
            ASSERT_TRUE(TestDb().Exec("delete from wms.queue where queue_orders_num = '2/26'"));
            ASSERT_NO_FATAL_FAILURE(ShowOrder("2/26"));
            QPushButton *button = w->PageOrders->sBitBtn5;
            ASSERT_EQ(IsControlShown(button), r.shown);
            rig.errors.clear();
            if (r.shown) {
                ASSERT_TRUE(button->isVisible());
                if (path == Mouse) {
                    EXPECT_EQ(RightClick(button), r.admin);
                    QTest::mouseClick(button, Qt::LeftButton);
                } else {
                    button->setFocus(Qt::TabFocusReason);
                    QTest::keyClick(button, Qt::Key_Space);
                }
            }
            EXPECT_EQ(TestDb().Value("select count(*) > 0 from wms.queue where queue_orders_num = '2/26'"),
                      r.shown ? "t" : "f");
            int resumed = 0;
            for (const auto &e : rig.errors)
                resumed += e.Text == HardwareRefusal;
            EXPECT_EQ(resumed, r.resumes ? 1 : 0);
        }
        rig.Destroy();
    }
}

// What a user typed on a page goes with him: the field he leaves for the change of user
// stores it while he is still logged on, and nothing is left to post in the next user's name.
TEST_F(PageRights, AnEditTheLastUserLeftUnstoredIsNotPostedForTheNextOne)
{
    ASSERT_NO_FATAL_FAILURE(OpenActive());
    ASSERT_NO_FATAL_FAILURE(LogOn("Наладчик", "naladka"));
    ASSERT_NO_FATAL_FAILURE(ShowOrder("2/26"));
    // A remark typed, not stored with Enter.
    QPlainTextEdit *memo = w->PageOrders->DBMemo1;
    QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, memo->viewport()->rect().center());
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(memo, " 2");
    ASSERT_TRUE(DataModule1->Orders->Editing());

    ASSERT_NO_FATAL_FAILURE(ChangeUser());
    ASSERT_NO_FATAL_FAILURE(LogOn("Оператор", "oper"));
    EXPECT_FALSE(DataModule1->Orders->Editing());
    EXPECT_EQ(TestDb().Value("select orders_rem from wms.orders where orders_num = '2/26'"), "поставка 2");
    // The operator moves on to the other order: nothing more is posted.
    ASSERT_NO_FATAL_FAILURE(ShowOrder("1/26"));
    EXPECT_EQ(TestDb().Value("select orders_rem from wms.orders where orders_num = '2/26'"), "поставка 2");
}

TEST_F(PageRights, ADoubleClickOntoAShutPageSaysSoAndStaysWhereItIs)
{
    // Engineers here may not see the storage units, only the items.
    ASSERT_TRUE(TestDb().Exec("insert into wms.users_group_taboo (users_group_taboo_group_id, "
                              "users_group_taboo_compname, users_group_taboo_compcaption) values "
                              "(3, 'sTabSheet2', 'Единицы хранения')"));
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(LogOn("Наладчик", "naladka"));
    QTest::mouseClick(w->sBitBtnSpravoch, Qt::LeftButton);
    ASSERT_TRUE(ClickTab(w->sTabSheet3));
    ASSERT_TRUE(w->sTabSheet3->isVisible());
    // An item stored in one section; its row of "where it lies" leads to that unit.
    ASSERT_TRUE(DataModule1->Q_Dir_Det_4->Locate("details_id", "7"));
    QTableView *grid = w->NomenclaturePage->DBGridEh4;
    ASSERT_EQ(grid->model()->rowCount(), 1);
    rig.infos.clear();
    int column = 0;
    while (grid->isColumnHidden(column))
        ++column;
    // A double click: the first press and release, then the second press as the window
    // system reports it.
    const QPoint at = grid->visualRect(grid->model()->index(0, column)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    EXPECT_FALSE(w->sTabSheet2->isVisible());
    EXPECT_TRUE(w->sTabSheet3->isVisible());
    ASSERT_EQ(rig.infos.size(), 1u);
    EXPECT_EQ(rig.infos[0].Text, "Страница \"Единицы хранения\" не открыта для пользователя \"Наладчик\".");
}

TEST_F(PageRights, TheDemoOperatorCannotEditTheRights)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::string before = TestDb().Value("select count(*) from wms.users_group_taboo");
    ASSERT_NO_FATAL_FAILURE(LogOn("Оператор", "oper"));
    QTest::mouseClick(w->sBitBtnReport, Qt::LeftButton);
    for (const char *name : {"sBitBtnReport", "sBitBtnStop", "sBitBtnMainOperation"})
        EXPECT_FALSE(RightClickButton(name)) << name;
    EXPECT_EQ(TestDb().Value("select count(*) from wms.users_group_taboo"), before);
    EXPECT_FALSE(w->DirSheet->isVisible());
}

TEST_F(PageRights, TheTitleLineNamesAnOperationOnlyWhileItRunsAndEveryIconSaysWhatItMeans)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(LogOn("Оператор", "oper"));
    w->SetMainOperationText("Получить груз со склада");
    EXPECT_EQ(w->LabelMainOperation->text(), QString::fromUtf8("Получить груз со склада"));
    w->OperationEnded(true);
    EXPECT_TRUE(w->LabelMainOperation->text().isEmpty());
    for (QLabel *icon : {w->ImageReplOk, w->ImageReplStop, w->ImageOperationInProgress, w->ImageOperationNone,
                         w->ImageNoInit, w->ImageInitDone, w->ImageNoAnswer, w->ImageAnswer, w->ImageQueueOff,
                         w->ImageQueueOn})
        EXPECT_FALSE(icon->toolTip().isEmpty()) << icon->objectName().toStdString();
}
