// Every window of the program opened as its user opens it, on the demo, with the main
// window maximised on a screen of 1366 x 768: each window's frame, with a window manager's
// title bar, lies on the screen; every label, button, column title and cell shows its text
// whole and lies under no other control; no two controls overlap; every floor of a floor
// view can be scrolled to; a disabled control, menu item or tile is drawn unlike an
// enabled one (the checks are window_checks.h's). The picking wizard's refusals move no
// control of it.
// With $VEXA3_SHOTS_DIR set, the windows are pictured there (the README's pictures):
// "setup/<button>.png" for the set-up bar's windows, the main window's view and the
// picking windows beside it.
#include "base/color_line.h"
#include "base/shape.h"
#include "control/car_thread.h"
#include "e2e_fixture.h"
#include "window_checks.h"
#include "mainwindow/frame_floor.h"
#include "base/small_dialogs.h"
#include "mainwindow/form_select_loc.h"
#include "mainwindow/frame_setup.h"
#include "mainwindow/logon_panel.h"
#include "mainwindow/main_window_queue.h"
#include "mainwindow/page_nomenclature.h"
#include "mainwindow/page_orders.h"
#include "mainwindow/visual_warehouse.h"
#include "model/warehouse.h"
#include "operations/cargo_requests.h"
#include "operations/dataset_model.h"
#include "operations/ex_wizard.h"
#include "operations/form_db_setup.h"
#include "operations/oper_done.h"
#include "operations/views/form_wh_editor.h"
#include "operations/views/frame_hist_floor.h"
#include "service/revision/form_check.h"
#include "support/wait_scale.h"
#include "support/x_screen.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

using namespace e2etest;
using namespace windowfit;
using mainwindowtest::WaitUntil;

namespace
{

// The menu choices that open a window of their own (the analyser of the history
// browser, the charts and the create-all wizards of the set-up windows, the state
// editor of the revision).
const char *const WindowChoices[] = {"Анализатор протокола...", "Окно \"Скорость\"...",
                                     "Окно \"Датчик барабана\"...", "Создать все флаги...",
                                     "Редактор склада...", "Выбрать в каталоге..."};

// Chooses each of `w`'s window choices by clicks on its menu bar and menu; returns the
// windows that appeared (not in `known`). A modal window is checked (and put into
// `known`) by the modal answer while it is open.
// A window opened later may take the place of an earlier one (which then is gone).
std::vector<QPointer<QWidget>> OpenFromMenus(QWidget *w, const std::set<QWidget *> &known)
{
    std::vector<QPointer<QWidget>> opened;
    for (QMenuBar *bar : w->findChildren<QMenuBar *>()) {
        if (!bar->isVisibleTo(w))
            continue;
        for (QAction *top : bar->actions()) {
            QMenu *menu = top->menu();
            if (!menu)
                continue;
            for (QAction *choice : menu->actions()) {
                const QString text = QString(choice->text()).remove('&');
                if (std::none_of(std::begin(WindowChoices), std::end(WindowChoices),
                                 [&](const char *c) { return text == QString::fromUtf8(c); }) ||
                    !choice->isEnabled())
                    continue;
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
                if (!WaitUntil([&] { return menu->isVisible(); }, 2000)) {
                    ADD_FAILURE() << "the menu " << top->text().toStdString() << " does not open";
                    continue;
                }
                const size_t before = known.size();
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(choice).center());
                // A modal window is checked as it comes (and put into `known`); a window of its
                // own is one not seen before. A slow build may take a while to show either.
                const auto cameUp = [&] {
                    bool found = known.size() > before;
                    for (QWidget *t : QApplication::topLevelWidgets())
                        if (t != w && !known.count(t) && t->isVisible() && t->windowType() != Qt::Popup &&
                            t->windowType() != Qt::ToolTip && std::find(opened.begin(), opened.end(), t) == opened.end()) {
                            opened.push_back(t);
                            found = true;
                        }
                    return found;
                };
                EXPECT_TRUE(WaitUntil(cameUp, 3000)) << "\"" << text.toStdString() << "\" opened no window";
            }
        }
    }
    return opened;
}

// Clicks `button` and checks every window it opens (modal ones while their modal loop
// would show them, others as they appear) and the windows their menus open; then closes
// them. `picture`: the name the largest window is pictured under. Returns how many
// windows were checked.
int OpenAndCheck(QWidget *button, const std::string &name, const QString &picture = {})
{
    SCOPED_TRACE(name);
    std::set<QWidget *> known;
    for (QWidget *t : QApplication::topLevelWidgets())
        if (t->isVisible())
            known.insert(t);
    int seen = 0, shotArea = 0;
    int opening = 0; // windows opened from menus are left to the check that opens them
    std::function<void(bool modal)> take;
    std::function<void(QWidget *, const std::string &, bool)> check = [&](QWidget *t, const std::string &what,
                                                                         bool own) {
        known.insert(t);
        ++seen;
        // As the user meets it: its polls have shown their readings.
        WaitUntil([] { return false; }, 1200);
        CheckWindow(t, what);
        // The picture is the button's window, not a question it asks first: the largest.
        const int area = t->width() * t->height();
        if (own && !picture.isEmpty() && area > shotArea) {
            shotArea = area;
            Picture(t, picture);
        }
        // A modal window the menus open runs its loop inside this check: a poll of its own
        // takes it.
        QTimer modals;
        QObject::connect(&modals, &QTimer::timeout, [&] { take(true); });
        modals.start(50);
        ++opening;
        CheckMenus(t, what);
        const std::vector<QPointer<QWidget>> children = OpenFromMenus(t, known);
        --opening;
        modals.stop();
        for (const QPointer<QWidget> &child : children) {
            // A window a later one took the place of ends its deletion here.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (child == nullptr)
                continue;
            check(child, what + " / " + child->windowTitle().toStdString(), false);
            if (child)
                CheckAboveOwner(child, what + " / " + child->windowTitle().toStdString());
            if (child)
                child->close();
        }
    };
    TInspectPrompt modal([&](QDialog &d) {
        if (!known.count(&d)) {
            known.insert(&d); // not the poll's to close
            d.show();
            QApplication::processEvents();
            check(&d, name + " (" + d.windowTitle().toStdString() + ")", opening == 0);
            d.hide();
        }
        return int(QDialog::Rejected);
    });
    // Two polls: a window a menu opened is its check's, unless it is modal (its own loop runs
    // now, inside the first poll's check): the second poll takes it.
    QTimer poll, modalPoll;
    take = [&](bool modal) {
        for (QWidget *t : QApplication::topLevelWidgets()) {
            if (known.count(t) || !t->isVisible() || t->windowType() == Qt::Popup || t->windowType() == Qt::ToolTip ||
                t->isModal() != modal || (!modal && opening > 0))
                continue;
            check(t, name + " (" + t->windowTitle().toStdString() + ")", opening == 0);
            QPointer<QWidget> guard(t);
            t->close();
            if (guard && guard->isVisible()) {
                if (auto *d = qobject_cast<QDialog *>(guard.data()))
                    d->reject();
                else
                    guard->hide();
            }
        }
    };
    QObject::connect(&poll, &QTimer::timeout, [&] { take(false); });
    QObject::connect(&modalPoll, &QTimer::timeout, [&] { take(true); });
    poll.start(50);
    modalPoll.start(50);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return seen > 0; }, 10000)) << name << " opened no window";
    poll.stop();
    modalPoll.stop();
    WaitUntil([] { return false; }, 100);
    return seen;
}


TEST_F(WindowFitTest, TheScreenIsTheOneTheWindowsAreJudgedOn)
{
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry(), Screen);
}

// The caption check sees what the window manager shows: a caption wider than the screen is
// cut by the title bar of any window (the program widens its windows for their captions only
// as far as the screen goes); the number input's question on a window of 1000 px stands whole.
TEST(WindowFitNet, TheCaptionCheckSeesACaptionTheTitleBarCuts)
{
    if (!vexa3::test::OnXScreen())
        GTEST_SKIP() << "the window manager's title bar";
    const QString question = QString::fromUtf8("Положение начала замедления движения [см]");
    QString tooLong = question;
    while (vexa3::test::CaptionNeed(tooLong) < 2 * Screen.width())
        tooLong += " " + question;
    QWidget w;
    w.setWindowTitle(tooLong);
    w.setFixedSize(232, 100);
    w.show();
    ASSERT_TRUE(WaitUntil([&] { return vexa3::test::WmFramed(&w) && vexa3::test::WmCaptionRoom(&w) >= 0; },
                          vexa3::test::ScaledMs(20000)))
        << "framed " << vexa3::test::WmFramed(&w) << ", frame " << RectText(vexa3::test::WmFrame(&w)) << ", client "
        << RectText(vexa3::test::XClientRect(&w)) << ", caption room " << vexa3::test::WmCaptionRoom(&w);
    EXPECT_LT(vexa3::test::WmCaptionRoom(&w), vexa3::test::CaptionNeed(tooLong))
        << "a window " << w.width() << " px wide";
    w.setWindowTitle(question);
    w.setFixedSize(1000, 100);
    const int need = vexa3::test::CaptionNeed(question);
    ASSERT_TRUE(WaitUntil([&] { return vexa3::test::WmCaptionRoom(&w) >= need; }, vexa3::test::ScaledMs(20000)))
        << "the title bar leaves " << vexa3::test::WmCaptionRoom(&w) << " px of the " << need << " needed";
}

// The main window at its first start (no placement stored) and with a placement stored on a
// larger screen: its frame is on the screen, so its bottom strip is.
TEST_F(WindowFitTest, TheMainWindowOpensOnTheScreen)
{
    for (const char *placement : {"", "[Vexa3Main]\nLeft=1500\nTop=900\nWidth=1600\nHeight=1000\n"}) {
        SCOPED_TRACE(*placement ? "a placement of a larger screen" : "no placement stored");
        rig.WriteIni(DemoIni() + placement);
        InstallSkins();
        TVexa3Main &w = rig.Open();
        ASSERT_TRUE(w.Started());
        w.show();
        QApplication::processEvents();
        mainwindowtest::LogOn(w, "Администратор", "admin");
        w.ShowWarehouseView();
        QApplication::processEvents();
        CheckFrame(&w, "the main window");
        const QRect strip(w.sSpeedButtonWareHouseInit->mapToGlobal(QPoint(0, 0)), w.sSpeedButtonWareHouseInit->size());
        EXPECT_TRUE(Screen.contains(strip)) << "\"Инициализация склада\" at " << RectText(strip);
        rig.Destroy();
    }
}

// The main window maximised by the window manager (its maximise button), closed, started
// again: it comes back maximised with its frame and title bar on the screen, and what the
// settings file keeps of it lies on the screen too; minimised before the close, it still
// comes back maximised, as it was before it was minimised.
TEST_F(WindowFitTest, TheMainWindowComesBackMaximisedWithItsTitleOnTheScreen)
{
    if (!vexa3::test::OnXScreen())
        GTEST_SKIP() << "the window manager's maximise";
    rig.WriteIni(DemoIni());
    InstallSkins();
    auto start = [&]() -> TVexa3Main & {
        TVexa3Main &w = rig.Open();
        EXPECT_TRUE(w.Started());
        w.show(); // as the program's start shows it
        return w;
    };
    auto maximised = [](TVexa3Main &w) {
        return WaitUntil([&] { return w.isMaximized() && vexa3::test::WmMaximised(&w); },
                         vexa3::test::ScaledMs(20000));
    };
    auto kept = [&](const char *key) {
        const std::string ini = rig.ReadIni();
        const size_t section = ini.find("[Vexa3Main]");
        if (section == std::string::npos)
            return std::string("(none)");
        const size_t at = ini.find(std::string("\n") + key + "=", section);
        if (at == std::string::npos)
            return std::string("(none)");
        const size_t from = at + 2 + std::strlen(key);
        return ini.substr(from, ini.find_first_of("\r\n", from) - from);
    };
    {
        TVexa3Main &w = start();
        std::string seen;
        ASSERT_TRUE(Placed(&w, &seen)) << seen;
        ASSERT_TRUE(vexa3::test::WmMaximise(&w));
        ASSERT_TRUE(maximised(w)) << "the window manager's maximise did not take";
        ASSERT_TRUE(rig.CloseByFrame());
        rig.Destroy();
    }
    EXPECT_EQ(kept("Maximized"), "1");
    EXPECT_GE(std::atoi(kept("Left").c_str()), 0) << "Left=" << kept("Left");
    EXPECT_GE(std::atoi(kept("Top").c_str()), 0) << "Top=" << kept("Top");
    {
        TVexa3Main &w = start();
        EXPECT_TRUE(maximised(w)) << "the second start is not maximised";
        CheckFrame(&w, "the main window at the second start");
        ASSERT_TRUE(vexa3::test::WmMinimise(&w));
        ASSERT_TRUE(WaitUntil([&] { return w.isMinimized(); }, vexa3::test::ScaledMs(20000)));
        ASSERT_TRUE(rig.CloseByFrame());
        rig.Destroy();
    }
    EXPECT_GE(std::atoi(kept("Top").c_str()), 0) << "Top=" << kept("Top");
    {
        TVexa3Main &w = start();
        EXPECT_TRUE(maximised(w)) << "a window closed minimised from maximised does not come back maximised";
        CheckFrame(&w, "the main window after a start that was closed minimised");
        rig.Destroy();
    }
}

TEST_F(WindowFitTest, EveryPageFitsTheScreen)
{
    TVexa3Main &w = OpenLoggedOn();
    ASSERT_FALSE(HasFailure());
    // The histories hold a picking step of the demo's first item, as after its first order.
    ASSERT_TRUE(TestDb().Exec(
        "INSERT INTO wms.video (video_orders_num, video_orders_executor_name, video_details_id, "
        "video_details_barcode, video_details_name, video_exes_id, video_oper, video_pallete_num, "
        "video_oper_quantity, video_loading, video_mtime) SELECT '000001', 'Оператор', details_id, "
        "details_barcode, details_name, 1, 'Комплектация', 1, 5, 1, '2026-12-16 21:33:07' FROM wms.details "
        "ORDER BY details_id LIMIT 1"));
    EXPECT_TRUE(w.windowTitle().endsWith(QString::fromUtf8(" \"Vexa3\""))) << w.windowTitle().toStdString();
    QTest::mouseClick(w.sBitBtnWareHouse, Qt::LeftButton);
    CheckWindow(&w, "Склад");
    // Every page, each tab of its own tab controls in turn.
    QTest::mouseClick(w.sBitBtnMainOperation, Qt::LeftButton);
    CheckWindow(&w, "the pages");
    // The item's history was among them, with its step.
    ASSERT_NE(w.NomenclaturePage, nullptr);
    ASSERT_NE(w.NomenclaturePage->DBGridEh18->model(), nullptr);
    EXPECT_GT(w.NomenclaturePage->DBGridEh18->model()->rowCount(), 0);
    // The storage unit's structure: its grids take the sheet's height, not a strip of it.
    w.ShowPage(3);
    w.PageControl1->setCurrentWidget(w.sTabSheet2);
    w.sPageControl2->setCurrentWidget(w.sTabSheet1);
    QApplication::processEvents();
    QWidget *sheet = w.sTabSheet1;
    for (const char *name : {"DBGridEh6", "DBGridEh5", "DBGridEh17"}) {
        auto *grid = sheet->findChild<QTableView *>(name);
        ASSERT_NE(grid, nullptr) << name;
        EXPECT_GE(grid->height(), sheet->height() / 4) << name << " of a sheet " << sheet->height() << " high";
    }
    for (const char *name : {"DBGridEh5", "DBGridEh17"}) { // the lowest of each side
        auto *grid = sheet->findChild<QTableView *>(name);
        EXPECT_GE(grid->mapTo(sheet, QPoint(0, grid->height())).y(), sheet->height() - 20) << name;
    }
    // The queue's grids start under its buttons: no band is left empty above them.
    w.ShowPage(0);
    w.sPageControlOperations->setCurrentWidget(w.sTabSheet10);
    QApplication::processEvents();
    auto *queue = w.sTabSheet10->findChild<QTableView *>("DBGridEh14");
    ASSERT_NE(queue, nullptr);
    const QWidget *buttons = w.sBitBtnRestart->parentWidget();
    const int gap = queue->mapTo(w.sTabSheet10, QPoint(0, 0)).y() -
                    (buttons->mapTo(w.sTabSheet10, QPoint(0, 0)).y() + buttons->height());
    EXPECT_LE(gap, 24) << "an empty band of " << gap << " px above the queue";
    EXPECT_GE(queue->height(), w.sTabSheet10->height() / 2);
}

// The title line names the page in front, whichever way it came there.
TEST_F(WindowFitTest, TheTitleLineFollowsThePage)
{
    TVexa3Main &w = OpenLoggedOn();
    ASSERT_FALSE(HasFailure());
    const struct {
        QWidget *button;
        const char *title;
    } buttons[] = {{w.sBitBtnWareHouse, "Состояние склада"},  {w.sBitBtnMainOperation, "Складские операции"},
                   {w.sBitBtnReport, "Отчёты и журналы"},      {w.sBitBtnSpravoch, "Справочники"},
                   {w.sBitBtnWareHouseSetup, "Настройка склада"}, {w.sBitBtnDvZag, "Движение заготовок"}};
    for (const auto &b : buttons) {
        QTest::mouseClick(b.button, Qt::LeftButton);
        EXPECT_EQ(w.sLabelTitle->text(), QString::fromUtf8(b.title)) << NameOf(b.button);
    }
    // A click on a page's tab.
    const char *const tabs[] = {"Складские операции", "Журнал", "Отчёты и журналы", "Справочники",
                                "Настройка склада", "Движение заготовок"};
    QTest::mouseClick(w.sBitBtnMainOperation, Qt::LeftButton);
    QTabBar *bar = w.sPageControl1->tabBar();
    for (int i = 0; i < 6; ++i) {
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
        ASSERT_EQ(w.sPageControl1->currentIndex(), i);
        EXPECT_EQ(w.sLabelTitle->text(), QString::fromUtf8(tabs[i])) << "tab " << i;
    }
    // An operator whose saved page ("Настройка") is shut for him: the page he gets is the
    // one the title names.
    QTest::mouseClick(w.sBitBtnWareHouseSetup, Qt::LeftButton);
    QTest::mouseClick(w.sBitBtnChangeUser, Qt::LeftButton);
    mainwindowtest::LogOn(w, "Оператор", "oper");
    ASSERT_EQ(w.CurrentUserName, "Оператор");
    ASSERT_TRUE(w.sPageControl1->isVisible());
    const int shown = w.sPageControl1->currentIndex();
    EXPECT_NE(w.sPageControl1->currentWidget(), w.SetupTabSheet);
    EXPECT_EQ(w.sLabelTitle->text(), QString::fromUtf8(tabs[shown]));
}

// Every window of the main window's own buttons, the place chooser of the nomenclature
// page and the protocol window of the control strip's menu.
TEST_F(WindowFitTest, TheMainWindowsWindowsFitTheScreen)
{
    TVexa3Main &w = OpenLoggedOn();
    ASSERT_FALSE(HasFailure());
    OpenAndCheck(w.sBitBtn4, "sBitBtn4");
    // The place chooser for the item in front, from "Размещение НП на складе".
    w.ShowPage(3);
    w.PageControl1->setCurrentWidget(w.sTabSheet3);
    QApplication::processEvents();
    ASSERT_NE(w.NomenclaturePage, nullptr);
    OpenAndCheck(w.NomenclaturePage->sButton1, "sButton1");
    // The protocol window of the control strip's menu.
    QTest::mouseClick(w.sBitBtnWareHouse, Qt::LeftButton);
    QPointer<QWidget> log;
    // A right click on the strip, as the window system tells it.
    const QPoint at(w.sPanelWareHouseCtrl->width() - 10, 10);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, w.sPanelWareHouseCtrl->mapToGlobal(at));
    QApplication::sendEvent(w.sPanelWareHouseCtrl, &click);
    ASSERT_TRUE(WaitUntil([&] { return w.PopupMenuAddWareHouse->isVisible(); }, 2000));
    QMenu *menu = w.PopupMenuAddWareHouse;
    CheckFrame(menu, "the control strip's menu");
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(w.pmWhShowLog).center());
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (QWidget *t : QApplication::topLevelWidgets())
                if (t != &w && t->isVisible() && t->windowType() != Qt::Popup && t->windowType() != Qt::ToolTip)
                    log = t;
            return log != nullptr;
        },
        3000));
    CheckWindow(log, "Протокол обмена");
    CheckAboveOwner(log, "Протокол обмена");
    log->close();
}

// The operation window and the wizard the demo's queue opens, worked by clicks: each
// stands beside the floor being worked (the loading zone's), covers no button or edit of
// the other, fits the screen and shows its texts whole, at its first row and after it.
TEST_F(WindowFitTest, ThePickingWindowsLeaveTheWorkedFloorInSight)
{
    TVexa3Main &w = OpenLoggedOn();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(WaitUntil([] { return CarThread && !CarThread->LinkFailed && !CarThread->ExchangeFailed; }, 10000));
    ASSERT_TRUE(WaitUntil([&] { return !IsOperationBusy(WareHouse); }, 5000));
    rig.answer = true;
    w.ShowPage(0);
    w.sPageControlOperations->setCurrentWidget(w.sTabSheet10);
    QTest::mouseClick(w.sBitBtnRestart, Qt::LeftButton);
    ASSERT_NE(w.OrderQueue->Queue.State, CQ_STOPPED) << (rig.errors.empty() ? "" : rig.errors.back().Text);
    auto worked = [&] {
        QWidget *f = w.WorkedFloorView();
        return f ? QRect(f->mapToGlobal(QPoint(0, 0)), f->size()) : QRect();
    };
    auto beside = [&](QWidget *t, const std::string &what) {
        const QRect floor = worked();
        ASSERT_FALSE(floor.isEmpty());
        std::string seen;
        ASSERT_TRUE(Placed(t, &seen)) << what << ": " << seen;
        EXPECT_FALSE(FrameOnScreen(t).intersects(floor))
            << what << " at " << RectText(FrameOnScreen(t)) << " covers the floor being worked at "
            << RectText(floor);
        CheckWindow(t, what);
        // No other window of the program (the main window lies under them) covers a
        // control of this one: the frames with a title bar above each.
        for (QWidget *o : QApplication::topLevelWidgets()) {
            if (o == t || o == &w || !o->isVisible() || o->windowType() == Qt::Popup ||
                o->windowType() == Qt::ToolTip)
                continue;
            const QRect frame = FrameOnScreen(o);
            for (QWidget *c : t->findChildren<QWidget *>()) {
                if (!Shown(c, t) || !(qobject_cast<QAbstractButton *>(c) || qobject_cast<QLineEdit *>(c)))
                    continue;
                const QRect at(c->mapToGlobal(QPoint(0, 0)), c->size());
                EXPECT_FALSE(at.intersects(frame)) << what << ": " << NameOf(c) << " at " << RectText(at)
                                                   << " lies under " << NameOf(o) << " at " << RectText(frame);
            }
        }
    };
    const int deadline = 240000;
    // The operation window, its work not started.
    ASSERT_TRUE(WaitUntil([] { return FOperDone && FOperDone->isVisible() && FOperDone->BitBtnStartEX->isEnabled(); },
                          deadline));
    ASSERT_TRUE(w.PanelWareHouse->isVisible());
    beside(FOperDone, "the operation window");
    QTest::mouseClick(FOperDone->BitBtnStartEX, Qt::LeftButton);
    // The wizard's two steps of the first row, and the next row's wizard and operation window.
    for (int row = 0; row < 2; ++row) {
        const std::string at = row == 0 ? " (first row)" : " (after the first row)";
        ASSERT_TRUE(WaitUntil([] { return FExWizard && FExWizard->isVisible() && FExWizard->Logic().BarcodeStep(); },
                              deadline))
            << at;
        beside(FExWizard, "the wizard's barcode step" + at);
        beside(FOperDone, "the operation window" + at);
        if (row == 0) {
            CheckAboveOwner(FOperDone, "the operation window" + at);
            CheckAboveOwner(FExWizard, "the wizard" + at);
        }
        if (row == 0)
            PictureScreen(&w, "picking");
        if (row == 0) {
            // A code that is not the item's, as a scanner types it: refused in the wizard.
            CheckStatusText(
                FExWizard, FExWizard->LabelRefusalBar,
                [] {
                    QTest::mouseClick(FExWizard->sEdit1, Qt::LeftButton);
                    QTest::keyClicks(FExWizard->sEdit1, "1", Qt::NoModifier, 2);
                    QTest::keyClick(FExWizard->sEdit1, Qt::Key_Return);
                },
                "the wizard refusing a code" + at);
            QTest::keyClick(FExWizard->sEdit1, Qt::Key_Backspace);
        }
        QTest::mouseClick(FExWizard->sBitBtnAccept, Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([] { return FExWizard && !FExWizard->Logic().BarcodeStep(); }, 5000));
        beside(FExWizard, "the wizard's quantity step" + at);
        if (row == 0) {
            // More than asked, typed over the proposed quantity: refused, then the proposal again.
            const QString proposed = FExWizard->DBEditQ->text();
            CheckStatusText(
                FExWizard, FExWizard->LabelRefusalQ,
                [] {
                    QTest::mouseClick(FExWizard->DBEditQ, Qt::LeftButton);
                    QTest::keyClick(FExWizard->DBEditQ, Qt::Key_A, Qt::ControlModifier);
                    QTest::keyClicks(FExWizard->DBEditQ, "99999");
                },
                "the wizard refusing a quantity" + at);
            QTest::keyClick(FExWizard->DBEditQ, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(FExWizard->DBEditQ, proposed);
            EXPECT_TRUE(FExWizard->LabelRefusalQ->text().isEmpty()) << FExWizard->LabelRefusalQ->text().toStdString();
        }
        QTest::mouseClick(FExWizard->sBitBtnNext, Qt::LeftButton);
        // The next row, or the pallet's end.
        ASSERT_TRUE(WaitUntil(
            [] {
                return (FExWizard && FExWizard->isVisible() && FExWizard->Logic().BarcodeStep()) ||
                       (FOperDone && FOperDone->BitBtnReady->isEnabled());
            },
            deadline));
        if (!(FExWizard && FExWizard->isVisible()))
            break;
    }
    ASSERT_TRUE(FOperDone);
    beside(FOperDone, "the operation window at its end");
    CheckAboveOwner(FOperDone, "the operation window at its end");
    w.OrderQueue->Queue.Stop();
}

// A rack of 100,000 places, 200 rows a floor: every row of every floor can be scrolled to,
// and the view follows the carrier as it drives.
TEST_F(WindowFitTest, TheLiveViewReachesEveryRowOfALargeRack)
{
    // The demo's settings (its rangefinders, its view of two floors a row) for a rack of
    // 200 rows x 100 places x 5 floors.
    std::string ini = DemoIni();
    const size_t size = ini.find("Size=12,10,3");
    ASSERT_NE(size, std::string::npos);
    ini.replace(size, 12, "Size=200,100,5");
    rig.WriteIni(ini);
    InstallSkins();
    TVexa3Main &w = rig.Open();
    ASSERT_TRUE(w.Started());
    ShowMaximised(w);
    mainwindowtest::LogOn(w, "Администратор", "admin");
    QTest::mouseClick(w.sBitBtnWareHouse, Qt::LeftButton);
    QApplication::processEvents();
    CheckWindow(&w, "Склад, 100 000 places");
    const auto frames = w.PanelWareHouse->findChildren<TFrameFloor *>();
    ASSERT_EQ(frames.size(), 5);
    const SETUP_PARAMS &s = SetupParams;
    QWidget *view = w.ScrollWareHouse->viewport();
    // The view goes after the carrier when its drawn place first shows or changes (its
    // position, then the gripper's, as the controllers first answer). Let that settle before
    // scrolling by hand, so the checks below see the user's scrolling and not the follow.
    ASSERT_TRUE(WaitUntil([] { return CarThread && !CarThread->ExchangeFailed; }, 10000));
    const auto carrierAreas = [&] {
        std::vector<QRect> areas;
        for (TFrameFloor *f : frames)
            areas.push_back(f->CarrierArea());
        return areas;
    };
    {
        // Unchanged for a second (several of the controllers' poll rounds): drawn where the
        // carrier was read, or nowhere while no reading has come.
        auto last = carrierAreas();
        QElapsedTimer steady;
        steady.start();
        ASSERT_TRUE(WaitUntil(
            [&] {
                const auto now = carrierAreas();
                if (now != last)
                    steady.restart();
                last = now;
                return steady.elapsed() >= 1000;
            },
            vexa3::test::ScaledMs(60000)))
            << "the carrier's drawn place keeps changing";
    }
    // A rack wider than the view: the user has a scroll bar to reach its far rows.
    EXPECT_TRUE(w.ScrollWareHouse->horizontalScrollBar()->isVisible()) << "no scroll bar along the rows";
    for (TFrameFloor *f : frames) {
        for (const WHPOS &pos : {WHPOS(0, 0, f->Floor()), WHPOS(199, 99, f->Floor()), WHPOS(199, 0, f->Floor())}) {
            // The place's centre by the plan: rows along, places across, in centimetres.
            const int cx = pos.x * s.PaletaSize.x + s.DistanceX + s.PaletaSize.x / 2;
            const int cy = s.LeftVersion ? (s.Size.y - pos.y - 1) * s.PaletaSize.y + s.DistanceY + s.PaletaSize.y / 2
                                         : pos.y * s.PaletaSize.y + s.DistY1 + 41 + s.PaletaSize.y / 2;
            const QPoint at(s.ScaleDown(cx), s.ScaleDown(cy));
            const FLOOR_HIT hit = f->HitTest(at.x(), at.y());
            ASSERT_EQ(hit.kind, FLOOR_HIT::Place) << "floor " << f->Floor() + 1 << " row " << pos.x;
            EXPECT_EQ(hit.place->Pos, pos);
            EXPECT_TRUE(f->rect().contains(at)) << "floor " << f->Floor() + 1 << " row " << pos.x << " at " << at.x()
                                                << " beyond the frame's " << f->width();
            // Scrolled to, it is on the screen.
            w.ScrollWareHouse->ensureVisible(f->x() + at.x(), f->y() + at.y(), 10, 10);
            QApplication::processEvents();
            EXPECT_TRUE(view->rect().contains(f->mapTo(view, at)))
                << "floor " << f->Floor() + 1 << " row " << pos.x << " cannot be scrolled to";
        }
    }
    // The initialisation drives the carrier home along floor 3 (the left one of the second
    // row), out of sight of the view scrolled to its start: the view goes after it.
    w.ScrollWareHouse->horizontalScrollBar()->setValue(0);
    w.ScrollWareHouse->verticalScrollBar()->setValue(0);
    ASSERT_TRUE(WaitUntil([] { return CarThread && !CarThread->ExchangeFailed; }, 10000));
    TFrameFloor *third = nullptr;
    for (TFrameFloor *f : frames)
        if (f->Floor() == 2)
            third = f;
    ASSERT_NE(third, nullptr);
    ASSERT_FALSE(view->rect().intersects(QRect(third->mapTo(view, QPoint(0, 0)), third->size())))
        << "floor 3 is in sight before the carrier drives";
    rig.answer = true;
    QTest::mouseClick(w.sSpeedButtonWareHouseInit, Qt::LeftButton);
    // The lift goes to floor 3 first; on a loaded machine that takes a while, and the drive
    // may have ended before the view is looked at again: the view then shows where it ended.
    bool drove = false;
    ctlsim::CarrierView seen;
    EXPECT_TRUE(WaitUntil(
        [&] {
            seen = sim->Carrier();
            drove = drove || seen.moving;
            const QRect carrier = third->CarrierArea();
            return drove && !carrier.isEmpty() &&
                   view->rect().contains(QRect(third->mapTo(view, carrier.topLeft()), carrier.size()));
        },
        vexa3::test::ScaledMs(120000)))
        << "the carrier driving on floor 3 is not in sight: the simulator's carrier "
        << (drove ? "drove" : "never drove") << " and is at " << seen.positionCm << " cm on floor "
        << seen.floor + 1 << (seen.onLift ? " on the lift" : "") << (seen.moving ? ", moving" : ", standing")
        << "; the view's at " << third->CarrierX() << " cm on floor " << third->CarrierFloor() + 1 << ", drawn at "
        << RectText(third->CarrierArea()) << " of a floor at " << RectText(third->geometry()) << "; the view shows "
        << -w.PanelFloors->x() << "," << -w.PanelFloors->y();
    EXPECT_TRUE(WaitUntil([] { return !IsOperationBusy(WareHouse); }, 120000));
}

// The cell of place `pos` on its floor's frame of a stored-state view, as the view draws
// it (cells of 40 x 30 pixels, rows from the top, or from the bottom on the left-hand side).
QRect HistCell(QWidget *panel, const WHPOS &pos)
{
    for (TFrameHistFloor *f : panel->findChildren<TFrameHistFloor *>())
        if (f->Floor() == pos.z) {
            const int row = SetupParams.LeftVersion ? WareHouse.Size.y - 1 - pos.y : pos.y;
            return QRect(f->mapTo(panel, QPoint(pos.x * 40, row * 30)), QSize(40, 30));
        }
    return {};
}

// The cell lies whole inside what the scroll area shows.
void ExpectInSight(QScrollArea *area, const WHPOS &pos, const std::string &what)
{
    const QRect cell = HistCell(area->widget(), pos);
    ASSERT_FALSE(cell.isEmpty()) << what;
    const QRect shown(area->widget()->mapTo(area->viewport(), cell.topLeft()), cell.size());
    EXPECT_TRUE(area->viewport()->rect().contains(shown))
        << what << ": floor " << pos.z + 1 << " row " << pos.x + 1 << " place " << pos.y + 1 << " at "
        << RectText(shown) << ", the view shows " << area->viewport()->width() << "x" << area->viewport()->height();
}

// A place a floor view selects is scrolled into sight: the place chooser's next proposal and
// the state editor's found pallet, each on floor 3 of the demo.
TEST_F(WindowFitTest, AFloorViewScrollsToWhatItSelects)
{
    TVexa3Main &w = OpenLoggedOn();
    ASSERT_FALSE(HasFailure());
    WHPOS at57;
    ASSERT_TRUE(WareHouse.FindCargo(57, at57));
    ASSERT_EQ(at57.z, 2);
    int floors3 = 0;
    {
        TInspectPrompt answer([&](QDialog &d) {
            auto *chooser = qobject_cast<TFormSelectLoc *>(&d);
            if (!chooser)
                return int(QDialog::Rejected);
            d.show();
            WaitUntil([] { return false; }, 200);
            // Each proposal in turn, until one lies on floor 3.
            for (int i = 0; i < 12 && floors3 == 0; ++i) {
                QTest::mouseClick(chooser->sButtonFindBestUp, Qt::LeftButton);
                QApplication::processEvents();
                const WHPOS m = chooser->Logic().Marker();
                ExpectInSight(chooser->ScrollWareHouse, m, "the proposal " + std::to_string(i + 1));
                floors3 += m.z == 2;
            }
            d.hide();
            return int(QDialog::Rejected);
        });
        w.ShowPage(3);
        w.PageControl1->setCurrentWidget(w.sTabSheet3);
        QApplication::processEvents();
        QTest::mouseClick(w.NomenclaturePage->sButton1, Qt::LeftButton);
    }
    EXPECT_GT(floors3, 0) << "no proposal on floor 3";
    // The state editor of the revision window finds pallet 57.
    ASSERT_TRUE(WaitUntil([] { return CarThread && !CarThread->ExchangeFailed; }, 10000));
    bool found = false;
    {
        TInspectPrompt answer([&](QDialog &d) {
            if (auto *number = qobject_cast<TFormInpText *>(&d)) {
                d.show();
                number->Edit1->selectAll();
                QTest::keyClicks(number->Edit1, "57");
                d.hide();
                return int(QDialog::Accepted);
            }
            auto *revision = qobject_cast<TFormCheck *>(&d);
            if (!revision)
                return int(QDialog::Rejected);
            d.show();
            QApplication::processEvents();
            QMenuBar *bar = revision->findChild<QMenuBar *>();
            QMenu *file = nullptr;
            for (QAction *top : bar ? bar->actions() : QList<QAction *>())
                if (top->menu() && top->menu()->actions().contains(revision->N4))
                    file = top->menu();
            if (!bar || !file) {
                ADD_FAILURE() << "no menu \"Файл\"";
                return int(QDialog::Rejected);
            }
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file->menuAction()).center());
            WaitUntil([&] { return file->isVisible(); }, 2000);
            QTest::mouseClick(file, Qt::LeftButton, {}, file->actionGeometry(revision->N4).center());
            if (!WaitUntil([] { return FormWhEditor && FormWhEditor->isVisible(); }, 3000)) {
                ADD_FAILURE() << "the state editor did not open";
                return int(QDialog::Rejected);
            }
            TFormWhEditor *editor = FormWhEditor;
            WaitUntil([] { return false; }, 200);
            QTest::mouseClick(editor->SpeedButtonFind, Qt::LeftButton);
            QApplication::processEvents();
            found = editor->Logic().WorkingCursor() == at57;
            ExpectInSight(editor->ScrollView1, at57, "pallet 57 found");
            CheckWindow(editor, "Редактор склада");
            editor->close();
            d.hide();
            return int(QDialog::Rejected);
        });
        QTest::mouseClick(w.sBitBtnWareHouseSetup, Qt::LeftButton);
        QTest::mouseClick(w.SetupBar->sBitBtnRevision, Qt::LeftButton);
    }
    EXPECT_TRUE(found) << "the editor did not find pallet 57";
}

// The set-up bar's windows and what their menus open.
TEST_F(WindowFitTest, EverySetupWindowFitsTheScreen)
{
    // The database settings as the program shows them.
    rig.dbDialog = [](DB_SETTINGS &db) {
        TFormDbSetup form(db, nullptr);
        ExecModal(form);
        return false;
    };
    TVexa3Main &w = OpenLoggedOn();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(WaitUntil([] { return CarThread && !CarThread->ExchangeFailed; }, 10000));
    QTest::mouseClick(w.sBitBtnWareHouseSetup, Qt::LeftButton);
    ASSERT_NE(w.SetupBar, nullptr);
    TFrameSetup &bar = *w.SetupBar;
    for (QToolButton *button : bar.findChildren<QToolButton *>()) {
        const std::string name = button->objectName().toStdString();
        if (!button->isVisibleTo(&bar))
            continue;
        EXPECT_TRUE(button->isEnabled()) << name << " is disabled on the demo";
        w.ShowPage(4);
        OpenAndCheck(button, name, QString::fromStdString("setup/" + name));
    }
    // The windows their menus open were met too.
    for (const char *title : {"Анализатор протокола", "Выбор файла истории", "Редактор склада",
                              "Скорость движения носителя", "Скорость движения захватчика",
                              "График показаний датчика вращения барабана", "Мастер создания флагов носителя",
                              "Мастер создания флагов захватчика"})
        EXPECT_EQ(Checked.count(title), 1u) << "\"" << title << "\" was not checked";
    // The tiles a user who may not administer finds shut.
    QTest::mouseClick(w.sBitBtnChangeUser, Qt::LeftButton);
    mainwindowtest::LogOn(w, "Наладчик", "naladka");
    ASSERT_EQ(w.CurrentUserName, "Наладчик");
    QTest::mouseClick(w.sBitBtnWareHouseSetup, Qt::LeftButton);
    EXPECT_FALSE(bar.sBitBtnLift->isEnabled());
    CheckWindow(&w, "Настройка for Наладчик");
}

} // namespace
