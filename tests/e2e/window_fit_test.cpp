// Every page of the main window and every window of the set-up bar on the demo, on a
// screen of 1366 x 768: each fits with its title bar (what cannot fit scrolls), nothing
// it shows lies outside it, so its close button and status bars are on screen, and at
// its design size no label's or column title's text is wider than the control showing
// it (measured with the control's own font, so it holds for any installed font), and
// no picture is spelt with symbols instead of drawn.
// With $VEXA3_SHOTS_DIR set, each set-up bar window is pictured there as "<button>.png"
// (the README's pictures of "Настройка").
#include "base/shape.h"
#include "control/car_thread.h"
#include "e2e_fixture.h"
#include "mainwindow/frame_floor.h"
#include "mainwindow/frame_setup.h"
#include "mainwindow/logon_panel.h"
#include "mainwindow/main_window_queue.h"
#include "model/warehouse.h"
#include "operations/dataset_model.h"
#include "operations/ex_wizard.h"
#include "operations/form_db_setup.h"
#include "operations/oper_done.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <set>

using namespace e2etest;
using mainwindowtest::WaitUntil;

namespace
{

constexpr int ScreenWidth = 1366, ScreenHeight = 768;
constexpr int TitleBar = 32; // the window manager's title line above the client area

// True when `c` is shown inside a scroll area's viewport below `top`.
bool InsideScrollArea(QWidget *c, QWidget *top)
{
    for (QWidget *p = c->parentWidget(); p && p != top; p = p->parentWidget())
        if (auto *area = qobject_cast<QAbstractScrollArea *>(p->parentWidget());
            area && area->viewport() == p)
            return true;
    return false;
}

std::string NameOf(QWidget *c)
{
    QString text;
    if (auto *l = qobject_cast<QLabel *>(c))
        text = l->text();
    else if (auto *b = qobject_cast<QAbstractButton *>(c))
        text = b->text();
    return (c->objectName().isEmpty() ? QString::fromLatin1(c->metaObject()->className()) : c->objectName())
               .toStdString() +
           (text.isEmpty() ? "" : " \"" + text.simplified().toStdString() + "\"");
}

// The window's least size fits the screen with its title bar; at the screen's size the
// controls it shows all lie inside it.
void CheckFits(QWidget *w, const std::string &what)
{
    SCOPED_TRACE(what);
    if (w->layout())
        w->layout()->activate();
    const QSize least = w->minimumSizeHint().expandedTo(w->minimumSize());
    EXPECT_LE(least.width(), ScreenWidth) << what << ": least width";
    EXPECT_LE(least.height(), ScreenHeight - TitleBar) << what << ": least height";
    const QSize before = w->size();
    w->resize(before.boundedTo(QSize(ScreenWidth, ScreenHeight - TitleBar)));
    if (w->layout())
        w->layout()->activate();
    QApplication::processEvents();
    const QRect screen = w->rect();
    for (QWidget *c : w->findChildren<QWidget *>()) {
        if (!c->isVisibleTo(w) || c->isWindow() || InsideScrollArea(c, w))
            continue;
        if (!qobject_cast<QAbstractButton *>(c) && !qobject_cast<QLabel *>(c) &&
            !qobject_cast<QStatusBar *>(c) && !qobject_cast<QLineEdit *>(c) && !qobject_cast<QComboBox *>(c))
            continue;
        const QRect r(c->mapTo(w, QPoint(0, 0)), c->size());
        EXPECT_TRUE(screen.contains(r)) << what << ": " << NameOf(c) << " lies outside the screen at "
                                        << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    }
    w->resize(before);
}

// QLineEdit's own space beside its text, each side (its horizontalMargin).
constexpr int LineEditMargin = 2;

// No label's line and no column title is wider than the room its control gives it.
void CheckTexts(QWidget *w, const std::string &what)
{
    SCOPED_TRACE(what);
    QApplication::processEvents();
    for (QLabel *l : w->findChildren<QLabel *>()) {
        if (!l->isVisibleTo(w) || l->wordWrap() || l->text().isEmpty() || !l->pixmap().isNull() ||
            l->textFormat() == Qt::RichText ||
            (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text())))
            continue;
        const int room = l->contentsRect().width() - 2 * l->margin() - std::max(0, l->indent());
        for (const QString &line : l->text().split('\n')) {
            const int need = l->fontMetrics().horizontalAdvance(QString(line).remove('&'));
            EXPECT_LE(need, room) << what << ": label " << NameOf(l) << " needs " << need << " px, has "
                                  << room;
        }
    }
    // No label's text lies under a sibling: another label's text, a button or a lamp (a
    // label may lie on a box that holds its whole text).
    auto textRect = [](QLabel *l) {
        const QStringList lines = QString(l->text()).remove('&').split('\n');
        int wide = 0;
        for (const QString &line : lines)
            wide = std::max(wide, l->fontMetrics().horizontalAdvance(line));
        const QRect room = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
        const QSize need(std::min(wide, room.width()),
                         std::min(l->fontMetrics().height() * int(lines.size()), room.height()));
        return QStyle::alignedRect(l->layoutDirection(),
                                   QStyle::visualAlignment(l->layoutDirection(), l->alignment()), need, room)
            .translated(l->pos());
    };
    auto shown = [&](QWidget *c) { return c->isVisibleTo(w) && !c->isWindow(); };
    auto plainText = [&](QLabel *l) {
        return shown(l) && !l->text().isEmpty() && l->pixmap().isNull() && !l->wordWrap() &&
               l->textFormat() != Qt::RichText &&
               !(l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
    };
    std::set<QWidget *> parents;
    for (QLabel *l : w->findChildren<QLabel *>())
        if (plainText(l) && l->parentWidget())
            parents.insert(l->parentWidget());
    for (QWidget *parent : parents) {
        const QList<QWidget *> siblings = parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        for (QWidget *a : siblings) {
            auto *la = qobject_cast<QLabel *>(a);
            if (!la || !plainText(la))
                continue;
            const QRect ta = textRect(la);
            for (QWidget *b : siblings) {
                if (b == a || !shown(b))
                    continue;
                QRect tb;
                if (auto *lb = qobject_cast<QLabel *>(b))
                    tb = plainText(lb) ? textRect(lb) : QRect();
                else if (qobject_cast<QAbstractButton *>(b) || qobject_cast<TShape *>(b))
                    tb = b->geometry();
                if (tb.isEmpty() || !ta.intersects(tb) || (!qobject_cast<QLabel *>(b) && tb.contains(ta)))
                    continue;
                ADD_FAILURE() << what << ": the text of " << NameOf(a) << " lies under " << NameOf(b);
            }
        }
    }
    // A picture is drawn, never spelt with symbols or a font's pictograph.
    auto standIn = [](const QString &text) {
        const QString t = QString(text).remove('&').simplified();
        // Dashes stand for a value not known yet; "<<" is the orders page's own caption.
        if (t.isEmpty() || t == "..." || t == "<<" || t.count('-') + t.count(QChar(0x2013)) == t.size())
            return false;
        bool letters = false;
        for (QChar c : t) {
            if (c.isSurrogate() || c.category() == QChar::Symbol_Other)
                return true;
            letters = letters || c.isLetterOrNumber();
        }
        return !letters;
    };
    for (QWidget *c : w->findChildren<QWidget *>()) {
        if (!c->isVisibleTo(w))
            continue;
        QString text;
        if (auto *l = qobject_cast<QLabel *>(c))
            text = l->text();
        else if (auto *b = qobject_cast<QAbstractButton *>(c))
            text = b->text();
        EXPECT_FALSE(standIn(text)) << what << ": " << NameOf(c) << " stands in for a picture";
    }
    for (QHeaderView *h : w->findChildren<QHeaderView *>()) {
        if (!h->isVisibleTo(w) || h->orientation() != Qt::Horizontal || !h->model())
            continue;
        const int margin = 2 * h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
        for (int i = 0; i < h->count(); ++i) {
            if (h->isSectionHidden(i))
                continue;
            const QString title = h->model()->headerData(i, Qt::Horizontal).toString();
            const int need = h->fontMetrics().horizontalAdvance(title) + margin;
            EXPECT_LE(need, h->sectionSize(i))
                << what << ": column \"" << title.toStdString() << "\" of " << NameOf(h->parentWidget())
                << " needs " << need << " px, has " << h->sectionSize(i);
        }
    }
    // A value longer than its field shows from its start while the field is not being typed in.
    for (QLineEdit *edit : w->findChildren<QLineEdit *>()) {
        if (!edit->isVisibleTo(w) || edit->hasFocus() ||
            qobject_cast<QAbstractSpinBox *>(edit->parentWidget()) || edit->displayText().isEmpty())
            continue;
        const QMargins m = edit->textMargins();
        const int room = edit->contentsRect().width() - m.left() - m.right() - 2 * LineEditMargin;
        const int need = edit->fontMetrics().horizontalAdvance(edit->displayText());
        if (need > room && IsNumberText(edit->displayText())) {
            ADD_FAILURE() << what << ": " << NameOf(edit) << " cuts \"" << edit->displayText().toStdString()
                          << "\": needs " << need << " px, has " << room;
        } else if (need > room) {
            EXPECT_EQ(edit->cursorPosition(), 0)
                << what << ": " << NameOf(edit) << " shows the end of its value";
        }
    }
    // A number box shows its whole number.
    for (QAbstractSpinBox *box : w->findChildren<QAbstractSpinBox *>()) {
        auto *edit = box->findChild<QLineEdit *>();
        if (!box->isVisibleTo(w) || !edit || box->text().isEmpty())
            continue;
        const QMargins m = edit->textMargins();
        const int room = edit->contentsRect().width() - m.left() - m.right() - 2 * LineEditMargin;
        const int need = edit->fontMetrics().horizontalAdvance(box->text());
        EXPECT_LE(need, room) << what << ": number box " << NameOf(box) << " needs " << need << " px for \""
                              << box->text().toStdString() << "\", has " << room;
    }
    // A number in a grid's cell is never cut (a name may end in "..."; a number cut is a wrong number).
    for (QTableView *grid : w->findChildren<QTableView *>()) {
        QAbstractItemModel *model = grid->model();
        if (!grid->isVisibleTo(w) || !model)
            continue;
        const int margin = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
        for (int c = 0; c < model->columnCount(); ++c) {
            if (grid->isColumnHidden(c))
                continue;
            for (int r = 0; r < std::min(model->rowCount(), 50); ++r) {
                const QString text = model->index(r, c).data(Qt::DisplayRole).toString();
                if (text.isEmpty() || !IsNumberText(text))
                    continue;
                const int need = grid->fontMetrics().horizontalAdvance(text) + margin;
                if (need > grid->columnWidth(c)) {
                    ADD_FAILURE() << what << ": " << NameOf(grid) << " column \""
                                  << model->headerData(c, Qt::Horizontal).toString().toStdString()
                                  << "\" cuts \"" << text.toStdString() << "\": needs " << need << " px, has "
                                  << grid->columnWidth(c);
                    break; // one row tells the column's fault
                }
            }
        }
    }
}

// The menu choices that open a window of their own (the analyser of the history
// browser, the charts and the create-all wizards of the set-up windows).
const char *const WindowChoices[] = {"Анализатор протокола...", "Окно \"Скорость\"...",
                                     "Окно \"Датчик барабана\"...", "Создать все флаги..."};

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
                            t->windowType() != Qt::ToolTip &&
                            std::find(opened.begin(), opened.end(), t) == opened.end()) {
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

// Answers every modal window with `answer` while it is installed.
class TInspectPrompt : public TPrompt
{
public:
    explicit TInspectPrompt(std::function<int(QDialog &)> answer)
        : answer_(std::move(answer)), previous_(SetPrompt(this))
    {
    }
    ~TInspectPrompt() override { SetPrompt(previous_); }
    int Answer(QDialog &dialog) override { return answer_(dialog); }

private:
    std::function<int(QDialog &)> answer_;
    TPrompt *previous_;
};

class WindowFitTest : public ProgramTest
{
protected:
    TVexa3Main &OpenLoggedOn()
    {
        rig.WriteIni(DemoIni());
        TVexa3Main &w = rig.Open();
        EXPECT_TRUE(w.Started());
        SetupParams.MoveZag = true; // every page shown
        w.ApplyFeatureVisibility();
        w.resize(ScreenWidth, ScreenHeight - TitleBar);
        w.show();
        mainwindowtest::LogOn(w, "Администратор", "admin");
        EXPECT_EQ(w.CurrentUserName, "Администратор");
        return w;
    }
};

TEST_F(WindowFitTest, EveryPageFitsTheScreen)
{
    TVexa3Main &w = OpenLoggedOn();
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(w.windowTitle().endsWith(QString::fromUtf8(" \"Vexa3\""))) << w.windowTitle().toStdString();
    w.ShowWarehouseView();
    CheckFits(&w, "Склад");
    for (int page = 0; page < w.sPageControl1->count(); ++page) {
        w.ShowPage(page);
        ASSERT_EQ(w.sPageControl1->currentIndex(), page);
        const std::string name = w.sPageControl1->tabText(page).toStdString();
        // Each tab of the page's own tab controls in turn.
        std::vector<QTabWidget *> tabs;
        for (QTabWidget *t : w.sPageControl1->widget(page)->findChildren<QTabWidget *>())
            tabs.push_back(t);
        CheckFits(&w, name);
        CheckTexts(&w, name);
        for (QTabWidget *t : tabs)
            for (int i = 0; i < t->count(); ++i) {
                if (!t->isTabVisible(i))
                    continue;
                // A tab control on a tab of another: that tab first.
                for (QWidget *c = t; c && c != &w; c = c->parentWidget())
                    if (auto *outer = qobject_cast<QTabWidget *>(
                            c->parentWidget() ? c->parentWidget()->parentWidget() : nullptr))
                        if (const int at = outer->indexOf(c); at >= 0)
                            outer->setCurrentIndex(at);
                t->setCurrentIndex(i);
                if (!t->isVisibleTo(&w))
                    continue;
                const std::string sub = name + " / " + t->tabText(i).toStdString();
                CheckFits(&w, sub);
                CheckTexts(&w, sub);
            }
    }
    // The storage unit's structure: its grids take the sheet's height, not a strip of it.
    w.ShowPage(3);
    w.PageControl1->setCurrentWidget(w.sTabSheet2);
    w.sPageControl2->setCurrentWidget(w.sTabSheet1);
    QApplication::processEvents();
    QWidget *sheet = w.sTabSheet1;
    for (const char *name : {"DBGridEh6", "DBGridEh5", "DBGridEh17"}) {
        auto *grid = sheet->findChild<QTableView *>(name);
        ASSERT_NE(grid, nullptr) << name;
        EXPECT_GE(grid->height(), sheet->height() / 4)
            << name << " of a sheet " << sheet->height() << " high";
    }
    for (const char *name : {"DBGridEh5", "DBGridEh17"}) { // the lowest of each side
        auto *grid = sheet->findChild<QTableView *>(name);
        EXPECT_GE(grid->mapTo(sheet, QPoint(0, grid->height())).y(), sheet->height() - 20) << name;
    }
}

// The live view shows every floor whole with its carrier lane inside its host, at the
// screen's size and on a small window, and the window keeps the size it was given.
TEST_F(WindowFitTest, TheLiveViewShowsEveryFloorWithItsLane)
{
    TVexa3Main &w = OpenLoggedOn();
    ASSERT_FALSE(HasFailure());
    for (const QSize size : {QSize(ScreenWidth, ScreenHeight - TitleBar), QSize(1100, 650)}) {
        const std::string what = std::to_string(size.width()) + "x" + std::to_string(size.height());
        SCOPED_TRACE(what);
        w.resize(size);
        w.ShowWarehouseView();
        QApplication::processEvents();
        EXPECT_EQ(w.size(), size) << "grown to " << w.width() << "x" << w.height();
        QWidget *view = w.ScrollWareHouse->viewport();
        const QRect shown = QRect(view->mapTo(&w, QPoint(0, 0)), view->size()).intersected(w.rect());
        const QRect strip(w.sPanelWareHouseCtrl->mapTo(&w, QPoint(0, 0)), w.sPanelWareHouseCtrl->size());
        EXPECT_FALSE(shown.intersects(strip));
        const auto frames = w.PanelWareHouse->findChildren<TFrameFloor *>();
        ASSERT_EQ(frames.size(), 3);
        std::set<int> floors;
        for (TFrameFloor *f : frames) {
            // Scrolled to where the operator would scroll to see it, the floor is whole on screen.
            w.ScrollWareHouse->ensureWidgetVisible(f, 0, 0);
            QApplication::processEvents();
            const QRect r(f->mapTo(&w, QPoint(0, 0)), f->size());
            floors.insert(f->Floor());
            EXPECT_TRUE(shown.contains(r))
                << "floor " << f->Floor() + 1 << " at " << r.x() << "," << r.y() << " " << r.width() << "x"
                << r.height() << ", the view shows " << shown.x() << "," << shown.y() << " " << shown.width()
                << "x" << shown.height();
            // Every place of the floor is drawn inside the frame: each is found under a point of it.
            std::set<std::pair<int, int>> places;
            for (int y = 0; y < f->height(); y += 2)
                for (int x = 0; x < f->width(); x += 2)
                    if (const FLOOR_HIT hit = f->HitTest(x, y);
                        hit.kind == FLOOR_HIT::Place && hit.place && hit.place->Pos.x >= 0 &&
                        hit.place->Pos.x < WareHouse.Size.x && hit.place->Pos.y >= 0 &&
                        hit.place->Pos.y < WareHouse.Size.y)
                        places.insert({hit.place->Pos.x, hit.place->Pos.y});
            EXPECT_EQ(int(places.size()), WareHouse.Size.x * WareHouse.Size.y) << "floor " << f->Floor() + 1;
        }
        EXPECT_EQ(floors, (std::set<int>{0, 1, 2}));
    }
}

// The operation window and the wizard the order queue opens stand beside the live
// view, whatever place they had, so that the operator watches the machinery while
// picking; and they fit the screen.
TEST_F(WindowFitTest, ThePickingWindowsStandBesideTheLiveView)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(screen, QRect(0, 0, ScreenWidth, ScreenHeight)) << "the test's own screen is not in force";
    TVexa3Main &w = OpenLoggedOn();
    ASSERT_FALSE(HasFailure());
    // The main window on the upper part of the screen, the live view in front.
    w.move(0, 0);
    w.resize(ScreenWidth, 400);
    w.ShowWarehouseView();
    QApplication::processEvents();
    ASSERT_TRUE(w.PanelWareHouse->isVisible());
    const QRect view(w.PanelWareHouse->mapToGlobal(QPoint(0, 0)), w.PanelWareHouse->size());
    ASSERT_LE(view.bottom() + 1 + 327 + TitleBar, ScreenHeight)
        << "no room under the view at " << view.bottom();
    // The queue's windows as its states 5 and 10 open them (the queue itself stays
    // stopped: its links are made by the stop).
    w.QueueStop();
    const CARGO_QUEUE_LINKS &links = w.OrderQueue->Queue.Links();
    ASSERT_NE(links.OperWindow, nullptr);
    ASSERT_NE(links.Wizard, nullptr);
    links.OperWindow->Open();
    links.Wizard->ShowBarcodeStep();
    QApplication::processEvents();
    for (QWidget *t : {static_cast<QWidget *>(FOperDone.data()), static_cast<QWidget *>(FExWizard.data())}) {
        ASSERT_NE(t, nullptr);
        const std::string what = t->windowTitle().toStdString();
        ASSERT_TRUE(t->isVisible()) << what;
        const QRect frame = t->frameGeometry();
        EXPECT_FALSE(frame.intersects(view))
            << what << " at " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
            << frame.height() << " covers the live view up to x " << view.right();
        EXPECT_TRUE(screen.contains(frame)) << what << " leaves the screen";
        CheckTexts(t, what);
        CheckFits(t, what);
    }
    // At its own size every column of the operation window lies inside it.
    FOperDone->resize(1015, 559);
    QApplication::processEvents();
    QHeaderView *columns = FOperDone->DBGridEh1->horizontalHeader();
    const int last = columns->logicalIndex(columns->count() - 1);
    EXPECT_LE(columns->sectionViewportPosition(last) + columns->sectionSize(last),
              FOperDone->DBGridEh1->viewport()->width())
        << "column \"" << columns->model()->headerData(last, Qt::Horizontal).toString().toStdString()
        << "\" lies outside the window";
    // The wizard hidden after its row and shown again for the next comes back beside
    // the view, wherever it was dragged.
    FExWizard->hide();
    FExWizard->move(0, 0);
    links.Wizard->ShowBarcodeStep();
    QApplication::processEvents();
    EXPECT_FALSE(FExWizard->frameGeometry().intersects(view));
    links.Wizard->Close();
    links.OperWindow->Close();
}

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
    const QString shots = qEnvironmentVariable("VEXA3_SHOTS_DIR");
    if (!shots.isEmpty()) {
        ASSERT_TRUE(QDir().mkpath(shots));
    }
    QTest::mouseClick(w.sBitBtnWareHouseSetup, Qt::LeftButton);
    ASSERT_NE(w.SetupBar, nullptr);
    TFrameSetup &bar = *w.SetupBar;
    for (QToolButton *button : bar.findChildren<QToolButton *>()) {
        const std::string name = button->objectName().toStdString();
        if (!button->isVisibleTo(&bar))
            continue;
        SCOPED_TRACE(name);
        EXPECT_TRUE(button->isEnabled()) << name << " is disabled on the demo";
        w.ShowPage(4);
        // Windows made beforehand and shown now count as opened too.
        std::set<QWidget *> known;
        for (QWidget *t : QApplication::topLevelWidgets())
            if (t->isVisible())
                known.insert(t);
        // The window that opens is checked and closed: a modal one as its modal loop
        // would show it, a tool window as it appears.
        int seen = 0, shotArea = 0;
        bool opening = false;
        auto check = [&](QWidget *t) {
            known.insert(t);
            ++seen;
            const std::string what = name + " (" + t->windowTitle().toStdString() + ")";
            CheckTexts(t, what);
            CheckFits(t, what);
            // The picture is the button's window, not a question it asks first: the largest.
            const int area = t->width() * t->height();
            if (!shots.isEmpty() && area > shotArea) {
                shotArea = area;
                EXPECT_TRUE(t->grab().save(shots + "/" + QString::fromStdString(name) + ".png", "PNG"));
            }
            // The windows it opens from its menus, opened as the operator does.
            opening = true; // the poll leaves them to this check
            const std::vector<QPointer<QWidget>> children = OpenFromMenus(t, known);
            opening = false;
            for (const QPointer<QWidget> &child : children) {
                // A window a later one took the place of ends its deletion here.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                if (child == nullptr)
                    continue;
                known.insert(child);
                const std::string sub = what + " / " + child->windowTitle().toStdString();
                CheckTexts(child, sub);
                CheckFits(child, sub);
                child->close();
            }
        };
        TInspectPrompt modal([&](QDialog &d) {
            if (!known.count(&d)) {
                known.insert(&d); // not the poll's to close
                d.show();
                QApplication::processEvents();
                check(&d);
                d.hide();
            }
            return int(QDialog::Rejected);
        });
        QTimer poll;
        poll.setInterval(50);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (opening)
                return;
            for (QWidget *t : QApplication::topLevelWidgets()) {
                if (known.count(t) || !t->isVisible() || t->windowType() == Qt::Popup ||
                    t->windowType() == Qt::ToolTip)
                    continue;
                check(t);
                QPointer<QWidget> guard(t);
                t->close();
                if (guard && guard->isVisible()) {
                    if (auto *d = qobject_cast<QDialog *>(guard.data()))
                        d->reject();
                    else
                        guard->hide();
                }
            }
        });
        poll.start();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(WaitUntil([&] { return seen > 0; }, 10000)) << name << " opened no window";
        poll.stop();
        WaitUntil([] { return false; }, 100);
    }
}

} // namespace
