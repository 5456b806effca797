// Every window of the program opened as its user opens it, on the demo, with the main
// window maximised on a screen of 1366 x 768: each window's frame, with a window manager's
// title bar, lies on the screen; every label, button, column title and cell shows its text
// whole and lies under no other control; no two controls overlap; every floor of a floor
// view can be scrolled to; a disabled control, menu item or tile is drawn unlike an
// enabled one. Texts are measured with each control's own font, so the checks hold for
// any installed font.
// With $VEXA3_SHOTS_DIR set, the windows are pictured there (the README's pictures):
// "setup/<button>.png" for the set-up bar's windows, the main window's view and the
// picking windows beside it.
#include "base/color_line.h"
#include "base/shape.h"
#include "control/car_thread.h"
#include "e2e_fixture.h"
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
using mainwindowtest::WaitUntil;

namespace
{

constexpr int ScreenWidth = 1366, ScreenHeight = 768;
const QRect Screen(0, 0, ScreenWidth, ScreenHeight);

std::string NameOf(QWidget *c)
{
    if (!c)
        return "(none)";
    QString text;
    if (auto *l = qobject_cast<QLabel *>(c))
        text = l->text();
    else if (auto *b = qobject_cast<QAbstractButton *>(c))
        text = b->text();
    return (c->objectName().isEmpty() ? QString::fromLatin1(c->metaObject()->className()) : c->objectName())
               .toStdString() +
           (text.isEmpty() ? "" : " \"" + text.simplified().toStdString() + "\"");
}

std::string RectText(const QRect &r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

bool Shown(QWidget *c, QWidget *top)
{
    return c->isVisibleTo(top) && !c->isWindow();
}

// ---- the frame

// The window manager has framed the window and the program has done placing it: the frame
// and the client area the server has are the ones Qt has (a move the program made is on the
// screen). False, with what was seen, when that does not come within the bound.
bool Placed(QWidget *w, std::string *seen = nullptr)
{
    if (!vexa3::test::OnXScreen())
        return true;
    const bool framed = WaitUntil(
        [w] { return vexa3::test::WmFramed(w) && w->windowHandle() && w->windowHandle()->isExposed(); },
        vexa3::test::ScaledMs(20000));
    const bool agreed = framed && WaitUntil(
                                      [w] {
                                          return vexa3::test::WmFrame(w) == w->windowHandle()->frameGeometry() &&
                                                 vexa3::test::XClientRect(w) == w->geometry();
                                      },
                                      vexa3::test::ScaledMs(20000));
    if (!agreed && seen)
        *seen = (framed ? "framed at " + RectText(vexa3::test::WmFrame(w)) + ", client at " +
                              RectText(vexa3::test::XClientRect(w)) + ", where the program has " +
                              RectText(w->windowHandle()->frameGeometry()) + " and " + RectText(w->geometry())
                        : std::string("never framed"));
    return agreed;
}

// The window's frame as the screen shows it: the window manager's (with its title bar), or
// Qt's offscreen.
QRect FrameOnScreen(QWidget *w)
{
    return vexa3::test::OnXScreen() && w->windowType() != Qt::Popup ? vexa3::test::WmFrame(w) : w->frameGeometry();
}

// The window manager's title bar shows the window's caption whole, in the manager's own
// font; or the window shows its caption inside, whole (a question asked in its caption).
void CheckCaption(QWidget *w, const std::string &what)
{
    const QString caption = w->windowTitle();
    if (!vexa3::test::OnXScreen() || w->windowType() == Qt::Popup || caption.isEmpty())
        return;
    const int room = vexa3::test::WmCaptionRoom(w), need = vexa3::test::CaptionNeed(caption);
    if (room < 0 || need <= room)
        return;
    for (QLabel *l : w->findChildren<QLabel *>()) {
        if (!l->isVisibleTo(w) || l->text() != caption)
            continue;
        const int m = l->margin();
        const QRect space = l->contentsRect().adjusted(m, m, -m, -m);
        const QRect used = l->fontMetrics().boundingRect(
            space, int(l->alignment()) | (l->wordWrap() ? Qt::TextWordWrap : 0), caption);
        if (used.width() <= space.width() && used.height() <= space.height())
            return;
    }
    ADD_FAILURE() << what << ": the title bar cuts the caption \"" << caption.toStdString() << "\": it needs " << need
                  << " px, the title bar leaves " << room;
}

// The window's frame, with the window manager's title bar, lies on the screen.
void CheckFrame(QWidget *w, const std::string &what)
{
    std::string seen;
    if (w->windowType() != Qt::Popup && !Placed(w, &seen)) {
        ADD_FAILURE() << what << ": the window is not placed: " << seen;
        return;
    }
    const QRect frame = FrameOnScreen(w);
    EXPECT_TRUE(Screen.contains(frame)) << what << ": the frame with its title bar at " << RectText(frame)
                                        << " leaves the screen";
    CheckCaption(w, what);
}

// ---- texts

// QLineEdit's own space beside its text, each side (its horizontalMargin).
constexpr int LineEditMargin = 2;

bool PlainText(QLabel *l, QWidget *top)
{
    return Shown(l, top) && !l->text().isEmpty() && l->pixmap().isNull() && !l->wordWrap() &&
           l->textFormat() != Qt::RichText && !(l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
}

int WidestLine(const QFontMetrics &fm, const QString &text)
{
    int wide = 0;
    for (const QString &line : QString(text).remove('&').split('\n'))
        wide = std::max(wide, fm.horizontalAdvance(line));
    return wide;
}

// The room a button's style gives its text (and how much the text needs).
struct ButtonRoom {
    int room = 0, need = 0;
};

ButtonRoom RoomOf(QAbstractButton *b)
{
    const QFontMetrics fm = b->fontMetrics();
    ButtonRoom r;
    r.need = WidestLine(fm, b->text());
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    if (qobject_cast<QPushButton *>(b)) {
        if (!b->icon().isNull())
            r.need += b->iconSize().width() + 4;
        r.room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b).width();
    } else if (qobject_cast<QCheckBox *>(b)) {
        r.room = b->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, b).width();
    } else if (qobject_cast<QRadioButton *>(b)) {
        r.room = b->style()->subElementRect(QStyle::SE_RadioButtonContents, &opt, b).width();
    } else if (auto *t = qobject_cast<QToolButton *>(b)) {
        const int frame = b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
        r.room = b->width() - 2 * frame;
        if (t->toolButtonStyle() == Qt::ToolButtonTextBesideIcon && !b->icon().isNull())
            r.need += b->iconSize().width() + 4;
        if (t->toolButtonStyle() == Qt::ToolButtonIconOnly || b->text().isEmpty())
            r.need = 0;
    }
    return r;
}

// Every text is shown whole: no label's line, button's caption, column title or grid cell
// is wider than the room its control gives it; no label's text lies under a sibling; no
// picture is spelt with symbols; a value longer than its field shows from its start.
void CheckTexts(QWidget *w, const std::string &what)
{
    QApplication::processEvents();
    for (QLabel *l : w->findChildren<QLabel *>()) {
        if (!PlainText(l, w))
            continue;
        const int room = l->contentsRect().width() - 2 * l->margin() - std::max(0, l->indent());
        const int need = WidestLine(l->fontMetrics(), l->text());
        EXPECT_LE(need, room) << what << ": label " << NameOf(l) << " needs " << need << " px, has " << room;
    }
    // A label that wraps its text has room for all its lines.
    for (QLabel *l : w->findChildren<QLabel *>()) {
        if (!Shown(l, w) || !l->wordWrap() || l->text().isEmpty() || !l->pixmap().isNull() ||
            l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text())))
            continue;
        const int m = l->margin();
        const QRect space = l->contentsRect().adjusted(m, m, -m, -m);
        const QRect used = l->fontMetrics().boundingRect(space, int(l->alignment()) | Qt::TextWordWrap, l->text());
        EXPECT_TRUE(used.width() <= space.width() && used.height() <= space.height())
            << what << ": label " << NameOf(l) << " needs " << used.width() << "x" << used.height() << " px for its "
            << "lines, has " << space.width() << "x" << space.height();
    }
    for (QAbstractButton *b : w->findChildren<QAbstractButton *>()) {
        if (!Shown(b, w) || b->text().isEmpty() || qobject_cast<QTabBar *>(b->parentWidget()))
            continue;
        const ButtonRoom r = RoomOf(b);
        EXPECT_LE(r.need, r.room) << what << ": button " << NameOf(b) << " needs " << r.need << " px, has "
                                  << r.room;
    }
    // No label's text lies under a sibling: another label's text, a button or a lamp (a
    // label may lie on a box that holds its whole text).
    auto textRect = [](QLabel *l) {
        const QStringList lines = QString(l->text()).remove('&').split('\n');
        const int wide = WidestLine(l->fontMetrics(), l->text());
        const QRect room = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
        const QSize need(std::min(wide, room.width()),
                         std::min(l->fontMetrics().height() * int(lines.size()), room.height()));
        return QStyle::alignedRect(l->layoutDirection(), QStyle::visualAlignment(l->layoutDirection(), l->alignment()),
                                   need, room)
            .translated(l->pos());
    };
    std::set<QWidget *> parents;
    for (QLabel *l : w->findChildren<QLabel *>())
        if (PlainText(l, w) && l->parentWidget())
            parents.insert(l->parentWidget());
    for (QWidget *parent : parents) {
        const QList<QWidget *> siblings = parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        for (QWidget *a : siblings) {
            auto *la = qobject_cast<QLabel *>(a);
            if (!la || !PlainText(la, w))
                continue;
            const QRect ta = textRect(la);
            for (QWidget *b : siblings) {
                if (b == a || !Shown(b, w))
                    continue;
                QRect tb;
                if (auto *lb = qobject_cast<QLabel *>(b))
                    tb = PlainText(lb, w) ? textRect(lb) : QRect();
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
            const int need = WidestLine(h->fontMetrics(), title) + margin;
            EXPECT_LE(need, h->sectionSize(i))
                << what << ": column \"" << title.toStdString() << "\" of " << NameOf(h->parentWidget()) << " needs "
                << need << " px, has " << h->sectionSize(i);
        }
    }
    // A value longer than its field shows from its start while the field is not being typed in.
    for (QLineEdit *edit : w->findChildren<QLineEdit *>()) {
        if (!edit->isVisibleTo(w) || edit->hasFocus() || qobject_cast<QAbstractSpinBox *>(edit->parentWidget()) ||
            edit->displayText().isEmpty())
            continue;
        const QMargins m = edit->textMargins();
        const int room = edit->contentsRect().width() - m.left() - m.right() - 2 * LineEditMargin;
        const int need = edit->fontMetrics().horizontalAdvance(edit->displayText());
        if (need > room && IsNumberText(edit->displayText())) {
            ADD_FAILURE() << what << ": " << NameOf(edit) << " cuts \"" << edit->displayText().toStdString()
                          << "\": needs " << need << " px, has " << room;
        } else if (need > room) {
            EXPECT_EQ(edit->cursorPosition(), 0) << what << ": " << NameOf(edit) << " shows the end of its value";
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
    // A list's item shows its whole text.
    for (QListView *list : w->findChildren<QListView *>()) {
        QAbstractItemModel *model = list->model();
        if (!list->isVisibleTo(w) || !model)
            continue;
        const int margin = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
        for (int r = 0; r < std::min(model->rowCount(), 50); ++r) {
            const QModelIndex index = model->index(r, list->modelColumn());
            const QString text = index.data(Qt::DisplayRole).toString();
            const QRect cell = list->visualRect(index);
            if (text.isEmpty() || cell.isEmpty())
                continue;
            const int decoration = index.data(Qt::DecorationRole).isValid() && list->viewMode() == QListView::ListMode
                                       ? list->iconSize().width() + margin
                                       : 0;
            const int need = int(std::ceil(QFontMetricsF(list->font()).horizontalAdvance(text))) + margin + decoration;
            if (need > cell.width()) {
                ADD_FAILURE() << what << ": " << NameOf(list) << " cuts \"" << text.toStdString() << "\": needs "
                              << need << " px, has " << cell.width();
                break;
            }
        }
    }
    // A grid's cell shows its whole text, with the font the cell is drawn in.
    for (QTableView *grid : w->findChildren<QTableView *>()) {
        QAbstractItemModel *model = grid->model();
        if (!grid->isVisibleTo(w) || !model)
            continue;
        // Every column lies inside the grid as it opens (scrolled to its start): a value beyond
        // its edge is cut there, a column beyond it not seen at all.
        QHeaderView *header = grid->horizontalHeader();
        for (int c = 0; c < model->columnCount(); ++c) {
            if (grid->isColumnHidden(c))
                continue;
            const int end = header->sectionPosition(c) + header->sectionSize(c);
            if (end > grid->viewport()->width()) {
                ADD_FAILURE() << what << ": " << NameOf(grid) << " column \""
                              << model->headerData(c, Qt::Horizontal).toString().toStdString()
                              << "\" ends at " << end << " px, beyond the grid's edge at "
                              << grid->viewport()->width();
                break;
            }
        }
        // A grid shows a few rows at least, not a strip of one.
        const int rows = 3 * grid->verticalHeader()->defaultSectionSize();
        EXPECT_GE(grid->viewport()->height(), rows)
            << what << ": " << NameOf(grid) << " is " << grid->viewport()->height() << " px tall, less than three rows";
        // The delegate's margins each side, and the grid line the cell gives up.
        const int margin = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1) +
                           (grid->showGrid() ? 1 : 0);
        for (int c = 0; c < model->columnCount(); ++c) {
            if (grid->isColumnHidden(c))
                continue;
            for (int r = 0; r < std::min(model->rowCount(), 50); ++r) {
                const QModelIndex index = model->index(r, c);
                const QString text = index.data(Qt::DisplayRole).toString();
                if (text.isEmpty())
                    continue;
                const QVariant font = index.data(Qt::FontRole);
                const QFontMetricsF fm(font.isValid() ? font.value<QFont>() : grid->font());
                qreal wide = 0;
                for (const QString &line : text.split('\n'))
                    wide = std::max(wide, fm.horizontalAdvance(line));
                const int need = int(std::ceil(wide)) + margin;
                if (need > grid->columnWidth(c)) {
                    ADD_FAILURE() << what << ": " << NameOf(grid) << " column \""
                                  << model->headerData(c, Qt::Horizontal).toString().toStdString() << "\" cuts \""
                                  << text.toStdString() << "\": needs " << need << " px, has "
                                  << grid->columnWidth(c);
                    break; // one row tells the column's fault
                }
            }
        }
    }
}

// ---- overlaps

// A control that shows a text or a value of its own.
bool IsControlWithText(QWidget *c)
{
    if (auto *l = qobject_cast<QLabel *>(c))
        return !l->text().isEmpty();
    return qobject_cast<QAbstractButton *>(c) || qobject_cast<QComboBox *>(c) || qobject_cast<QAbstractSpinBox *>(c) ||
           qobject_cast<QGroupBox *>(c) || qobject_cast<QProgressBar *>(c) || qobject_cast<QTextEdit *>(c) ||
           qobject_cast<QPlainTextEdit *>(c) || qobject_cast<QAbstractSlider *>(c);
}

// Where a sibling puts ink: a label its text or its picture where its alignment puts it,
// any other widget its whole rectangle.
QRect InkRect(QWidget *c)
{
    auto *l = qobject_cast<QLabel *>(c);
    if (!l)
        return c->geometry();
    QSize need;
    if (!l->pixmap().isNull())
        need = l->pixmap().deviceIndependentSize().toSize();
    else if (!l->text().isEmpty() && !l->wordWrap())
        need = QSize(WidestLine(l->fontMetrics(), l->text()),
                     l->fontMetrics().height() * int(QString(l->text()).split('\n').size()));
    else
        return l->text().isEmpty() ? QRect() : l->geometry();
    const QRect room = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
    return QStyle::alignedRect(l->layoutDirection(), QStyle::visualAlignment(l->layoutDirection(), l->alignment()),
                               need.boundedTo(room.size()), room)
        .translated(l->pos());
}

// A control's own parts (a spin box's edit, a tab widget's bar over its pages' frame, a
// scroll area's bars) are the control's business.
bool PartOfControl(QWidget *parent)
{
    return qobject_cast<QAbstractSpinBox *>(parent) || qobject_cast<QComboBox *>(parent) ||
           qobject_cast<QTabBar *>(parent) || qobject_cast<QTabWidget *>(parent) ||
           qobject_cast<QAbstractScrollArea *>(parent) || qobject_cast<QLineEdit *>(parent) ||
           qobject_cast<QMenuBar *>(parent) || qobject_cast<QStatusBar *>(parent);
}

// A box or a picture other widgets are placed on: a caption on a lamp, marks on a drawing.
bool Ground(QWidget *c)
{
    auto *l = qobject_cast<QLabel *>(c);
    return qobject_cast<TShape *>(c) || (l && !l->pixmap().isNull()) ||
           (!IsControlWithText(c) && !qobject_cast<QAbstractItemView *>(c) && !qobject_cast<QLineEdit *>(c));
}

bool Drawing(QWidget *c)
{
    auto *l = qobject_cast<QLabel *>(c);
    return qobject_cast<TColorLine *>(c) || (l && !l->pixmap().isNull());
}

// No two shown siblings lie over one another: where one holds ink, another does not
// (a widget wholly on a box or a picture that is its ground excepted, and shapes that
// together draw one figure).
void CheckOverlaps(QWidget *w, const std::string &what)
{
    std::vector<QWidget *> parents{w};
    for (QWidget *c : w->findChildren<QWidget *>())
        if (Shown(c, w))
            parents.push_back(c);
    for (QWidget *parent : parents) {
        if (PartOfControl(parent))
            continue;
        std::vector<QWidget *> siblings;
        for (QWidget *c : parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (Shown(c, w) && !qobject_cast<QMenu *>(c))
                siblings.push_back(c);
        for (size_t i = 0; i < siblings.size(); ++i)
            for (size_t j = i + 1; j < siblings.size(); ++j) {
                QWidget *a = siblings[i], *b = siblings[j];
                const QRect ra = InkRect(a), rb = InkRect(b);
                if (ra.isEmpty() || rb.isEmpty() || !ra.intersects(rb))
                    continue;
                if ((Ground(b) && b->geometry().contains(ra)) || (Ground(a) && a->geometry().contains(rb)))
                    continue;
                if (qobject_cast<TShape *>(a) && qobject_cast<TShape *>(b))
                    continue;
                // Drawn lines and pictures are drawing, not controls: their rectangles are
                // mostly what lies under them.
                if (Drawing(a) || Drawing(b))
                    continue;
                ADD_FAILURE() << what << ": " << NameOf(a) << " at " << RectText(ra) << " overlaps " << NameOf(b)
                              << " at " << RectText(rb);
            }
    }
}

// ---- floors

// Every floor frame of a floor view can be brought into sight: it lies inside the widget
// its scroll area scrolls (or, without one, inside the window).
void CheckFloors(QWidget *w, const std::string &what)
{
    std::vector<QWidget *> floors;
    for (TFrameFloor *f : w->findChildren<TFrameFloor *>())
        floors.push_back(f);
    for (TFrameHistFloor *f : w->findChildren<TFrameHistFloor *>())
        floors.push_back(f);
    for (QWidget *f : floors) {
        if (!Shown(f, w))
            continue;
        QWidget *room = w;
        for (QWidget *p = f->parentWidget(); p && p != w; p = p->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(p); area && area->widget() && area->widget()->isAncestorOf(f)) {
                room = area->widget();
                break;
            }
        // Each widget between the frame and that room holds it whole.
        for (QWidget *c = f; c != room; c = c->parentWidget()) {
            QWidget *p = c->parentWidget();
            const QRect r(f->mapTo(p, QPoint(0, 0)), f->size());
            EXPECT_TRUE(p->rect().contains(r))
                << what << ": floor " << NameOf(f) << " at " << RectText(r) << " is cut by " << NameOf(p) << " of "
                << p->width() << "x" << p->height();
        }
    }
}

// ---- disabled controls

// How many pixels of the picture have one of the colours the palette gives enabled texts.
int TextPixels(const QImage &image, const QPalette &palette)
{
    std::set<QRgb> inks;
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        inks.insert(palette.color(QPalette::Active, role).rgb());
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += inks.count(image.pixel(x, y) | 0xff000000u) > 0;
    return n;
}

// A disabled control is drawn unlike itself enabled: its text is not in the enabled
// text's colour (its picture alone greyed is not enough to tell a person).
void CheckDisabledLook(QWidget *w, const std::string &what)
{
    for (QWidget *c : w->findChildren<QWidget *>()) {
        if (!Shown(c, w) || c->isEnabled() || (c->parentWidget() && !c->parentWidget()->isEnabled()))
            continue;
        if (!qobject_cast<QAbstractButton *>(c) && !qobject_cast<QComboBox *>(c) && !qobject_cast<QLineEdit *>(c))
            continue;
        if (auto *b = qobject_cast<QAbstractButton *>(c); b && b->text().isEmpty())
            continue;
        const QImage disabled = c->grab().toImage();
        c->setEnabled(true);
        const QImage enabled = c->grab().toImage();
        c->setEnabled(false);
        const int on = TextPixels(enabled, c->palette()), off = TextPixels(disabled, c->palette());
        if (on == 0)
            continue; // drawn in a colour of its own
        EXPECT_LT(2 * off, on) << what << ": disabled " << NameOf(c) << " is drawn like an enabled one (" << off
                               << " of " << on << " text pixels)";
    }
}

// The menus of the window's menu bar, opened by a click as the user opens them: a disabled
// item's text is not in the enabled text's colour.
void CheckMenus(QWidget *w, const std::string &what)
{
    for (QMenuBar *bar : w->findChildren<QMenuBar *>()) {
        if (!bar->isVisibleTo(w))
            continue;
        for (QAction *top : bar->actions()) {
            QMenu *menu = top->menu();
            if (!menu || !top->isVisible())
                continue;
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
            if (!WaitUntil([&] { return menu->isVisible(); }, 2000)) {
                ADD_FAILURE() << what << ": the menu " << top->text().toStdString() << " does not open";
                continue;
            }
            CheckFrame(menu, what + " / menu " + top->text().toStdString());
            for (QAction *item : menu->actions()) {
                if (item->isEnabled() || item->isSeparator() || !item->isVisible() || item->text().isEmpty())
                    continue;
                const QRect r = menu->actionGeometry(item);
                const QImage disabled = menu->grab(r).toImage();
                item->setEnabled(true);
                const QImage enabled = menu->grab(r).toImage();
                item->setEnabled(false);
                const int on = TextPixels(enabled, menu->palette()), off = TextPixels(disabled, menu->palette());
                EXPECT_LT(2 * off, on) << what << ": the disabled menu item \"" << item->text().toStdString()
                                       << "\" is drawn like an enabled one (" << off << " of " << on << " text pixels)";
            }
            menu->close();
            WaitUntil([&] { return !menu->isVisible(); }, 1000);
        }
    }
}

// A window that belongs to another stays above it after a click on the owner: a click on
// the owner's title bar where no other window lies (the owner is raised and takes the focus,
// as at any click into it), then the owned window's frame still lies above the owner's.
void CheckAboveOwner(QWidget *owned, const std::string &what)
{
    if (!vexa3::test::OnXScreen() || !owned->parentWidget() || owned->windowType() == Qt::Popup)
        return;
    QWidget *owner = owned->parentWidget()->window();
    if (!owner->isVisible() || !vexa3::test::WmFramed(owner))
        return;
    const QRect frame = vexa3::test::WmFrame(owner), client = vexa3::test::XClientRect(owner);
    std::vector<QRect> others;
    // The windows that lie over it (a menu or a tooltip among them).
    for (QWidget *t : QApplication::topLevelWidgets())
        if (t != owner && t->isVisible() &&
            (t->windowType() == Qt::Popup || t->windowType() == Qt::ToolTip || vexa3::test::StackedAbove(t, owner)))
            others.push_back(FrameOnScreen(t));
    const auto free = [&](const QPoint &p) {
        return std::none_of(others.begin(), others.end(), [&](const QRect &r) { return r.contains(p); });
    };
    // Its title bar, or else a point of its client area where no control lies (its own
    // ground or a plain panel's: a click there starts nothing).
    const auto ground = [&](const QPoint &p) {
        QWidget *under = owner->childAt(owner->mapFromGlobal(p));
        if (!under)
            return true;
        const QString type = QString::fromLatin1(under->metaObject()->className());
        return type == "QWidget" || type == "QFrame" || type == "QGroupBox" || type == "QStatusBar" ||
               type == "QStackedWidget";
    };
    QPoint at;
    const int title = frame.top() + (client.top() - frame.top()) / 2;
    for (int x = frame.left() + 40; x < frame.right() - 120 && at.isNull(); x += 16)
        if (free(QPoint(x, title)))
            at = QPoint(x, title);
    for (int y = client.top() + 4; y < client.bottom() && at.isNull(); y += 8)
        for (int x = client.left() + 4; x < client.right() && at.isNull(); x += 8)
            if (free(QPoint(x, y)) && ground(QPoint(x, y)))
                at = QPoint(x, y);
    if (at.isNull())
        return; // lying wholly over its owner, it leaves nothing of it to click
    // Apart from any click before, so that the window manager sees no double click.
    WaitUntil([] { return false; }, 600);
    ASSERT_TRUE(vexa3::test::XClick(at));
    EXPECT_TRUE(WaitUntil([&] { return vexa3::test::WmActive(owner); }, vexa3::test::ScaledMs(5000)))
        << what << ": the click did not activate its owner";
    WaitUntil([] { return false; }, 300);
    EXPECT_TRUE(vexa3::test::StackedAbove(owned, owner))
        << what << ": after a click on its owner \"" << owner->windowTitle().toStdString()
        << "\" the window lies behind it";
    WaitUntil([] { return false; }, 600);
}

// The titles of the windows checked so far.
std::set<std::string> Checked;

// What a window shows now.
void CheckContents(QWidget *w, const std::string &what)
{
    SCOPED_TRACE(what);
    if (w->layout())
        w->layout()->activate();
    QApplication::processEvents();
    CheckTexts(w, what);
    CheckOverlaps(w, what);
    CheckFloors(w, what);
    CheckDisabledLook(w, what);
}

// Each tab of `tabs` clicked in turn as the user does, with the tab controls on it; the tab
// first in front comes back to the front.
void CheckTabs(QWidget *w, QTabWidget *tabs, const std::string &what)
{
    const int first = tabs->currentIndex();
    auto inner = [&] {
        std::vector<QTabWidget *> found;
        QWidget *page = tabs->currentWidget();
        for (QTabWidget *t : page ? page->findChildren<QTabWidget *>() : QList<QTabWidget *>())
            if (t->isVisibleTo(w) &&
                std::none_of(found.begin(), found.end(), [&](QTabWidget *o) { return o->isAncestorOf(t); }))
                found.push_back(t);
        return found;
    };
    for (int i = 0; i < tabs->count(); ++i) {
        if (!tabs->isTabVisible(i) || !tabs->isTabEnabled(i))
            continue;
        if (i != tabs->currentIndex())
            QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(i).center());
        if (tabs->currentIndex() != i)
            continue; // shut for this user
        const std::string sub = what + " / " + tabs->tabText(i).toStdString();
        if (i != first)
            CheckContents(w, sub);
        for (QTabWidget *t : inner())
            CheckTabs(w, t, sub);
    }
    if (tabs->currentIndex() != first && first >= 0)
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(first).center());
}

// Every check of a window, on every tab of its tab controls.
void CheckWindow(QWidget *w, const std::string &what)
{
    SCOPED_TRACE(what);
    Checked.insert(w->windowTitle().toStdString());
    CheckFrame(w, what);
    CheckContents(w, what);
    std::vector<QTabWidget *> outer;
    for (QTabWidget *t : w->findChildren<QTabWidget *>())
        if (t->isVisibleTo(w) &&
            std::none_of(outer.begin(), outer.end(), [&](QTabWidget *o) { return o->isAncestorOf(t); }))
            outer.push_back(t);
    for (QTabWidget *t : outer)
        CheckTabs(w, t, what);
}

void Picture(QWidget *w, const QString &name)
{
    const QString shots = qEnvironmentVariable("VEXA3_SHOTS_DIR");
    if (shots.isEmpty())
        return;
    const QString path = shots + "/" + name + ".png";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    EXPECT_TRUE(w->grab().save(path, "PNG")) << path.toStdString();
}

// The screen as the user sees it, with the window manager's frames.
void PictureScreen(QWidget *main, const QString &name)
{
    if (qEnvironmentVariable("VEXA3_SHOTS_DIR").isEmpty())
        return;
    const QPixmap screen = main->screen()->grabWindow(0);
    const QString path = qEnvironmentVariable("VEXA3_SHOTS_DIR") + "/" + name + ".png";
    EXPECT_TRUE(screen.save(path, "PNG")) << path.toStdString();
}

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

// Answers every modal window with `answer` while it is installed.
class TInspectPrompt : public TPrompt
{
public:
    explicit TInspectPrompt(std::function<int(QDialog &)> answer) : answer_(std::move(answer)), previous_(SetPrompt(this))
    {
    }
    ~TInspectPrompt() override { SetPrompt(previous_); }
    int Answer(QDialog &dialog) override { return answer_(dialog); }

private:
    std::function<int(QDialog &)> answer_;
    TPrompt *previous_;
};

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

// Maximised by the window manager, as the user maximises it.
void ShowMaximised(QWidget &w)
{
    w.showMaximized();
    ASSERT_TRUE(WaitUntil([&] { return w.isMaximized() && (!vexa3::test::OnXScreen() || vexa3::test::WmMaximised(&w)); },
                          vexa3::test::ScaledMs(20000)))
        << "the main window is not maximised";
    std::string seen;
    ASSERT_TRUE(Placed(&w, &seen)) << seen;
}

class WindowFitTest : public ProgramTest
{
protected:
    // The skins shipped with the program, beside it as the installed program has them.
    void InstallSkins()
    {
        const QString skins = qEnvironmentVariable("VEXA3_SOURCE_DIR") + "/app/Skins/";
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(rig.Folder()) + "Skins"));
        for (const QString &name : QDir(skins).entryList({"*.skin"}, QDir::Files))
            QFile::copy(skins + name, QString::fromStdString(rig.Folder()) + "Skins/" + name);
    }

    // The demo, every page shown, the main window maximised as a window manager leaves
    // it under its title bar, the administrator logged on.
    TVexa3Main &OpenLoggedOn(const char *user = "Администратор", const char *password = "admin")
    {
        rig.WriteIni(DemoIni());
        InstallSkins();
        TVexa3Main &w = rig.Open();
        EXPECT_TRUE(w.Started());
        SetupParams.MoveZag = true; // every page shown
        w.ApplyFeatureVisibility();
        ShowMaximised(w);
        mainwindowtest::LogOn(w, user, password);
        EXPECT_EQ(w.CurrentUserName, user);
        return w;
    }
};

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
        QTest::mouseClick(FExWizard->sBitBtnAccept, Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([] { return FExWizard && !FExWizard->Logic().BarcodeStep(); }, 5000));
        beside(FExWizard, "the wizard's quantity step" + at);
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
