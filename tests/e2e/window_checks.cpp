// The checks of the window-fit net: how a window stands on the screen and shows its texts.
#include "window_checks.h"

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

using mainwindowtest::WaitUntil;

namespace windowfit
{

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
// The frame and the client area the server has are the ones Qt has, now.
static bool Agreed(QWidget *w)
{
    return vexa3::test::WmFrame(w) == w->windowHandle()->frameGeometry() &&
           vexa3::test::XClientRect(w) == w->geometry();
}

bool Placed(QWidget *w, std::string *seen)
{
    if (!vexa3::test::OnXScreen())
        return true;
    const bool framed = WaitUntil(
        [w] { return vexa3::test::WmFramed(w) && w->windowHandle() && w->windowHandle()->isExposed(); },
        vexa3::test::ScaledMs(20000));
    const bool agreed = framed && WaitUntil([w] { return Agreed(w); }, vexa3::test::ScaledMs(20000));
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
    // A window placed before the window manager framed it is placed again with the frame it
    // got, once the program learns it (after the frame is on the screen): until then it
    // stands where the frame it was likely to get put it.
    const bool managed = vexa3::test::OnXScreen() && w->windowType() != Qt::Popup;
    WaitUntil([&] { return Screen.contains(FrameOnScreen(w)) && (!managed || Agreed(w)); },
              vexa3::test::ScaledMs(20000));
    const QRect frame = FrameOnScreen(w);
    EXPECT_TRUE(Screen.contains(frame))
        << what << ": the frame with its title bar at " << RectText(frame) << " leaves the screen"
        << (managed && !Agreed(w) ? " (where the program has " + RectText(w->windowHandle()->frameGeometry()) + ")"
                                  : std::string());
    CheckCaption(w, what);
}

// ---- texts

// QLineEdit's own space beside its text, each side (its horizontalMargin).
static constexpr int LineEditMargin = 2;

static bool PlainText(QLabel *l, QWidget *top)
{
    return Shown(l, top) && !l->text().isEmpty() && l->pixmap().isNull() && !l->wordWrap() &&
           l->textFormat() != Qt::RichText && !(l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
}

static int WidestLine(const QFontMetrics &fm, const QString &text)
{
    int wide = 0;
    for (const QString &line : QString(text).remove('&').split('\n'))
        wide = std::max(wide, fm.horizontalAdvance(line));
    return wide;
}

// The room a button's style gives its text (and how much the text needs).
namespace
{
struct ButtonRoom {
    int room = 0, need = 0;
};
} // namespace

static ButtonRoom RoomOf(QAbstractButton *b)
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
static bool IsControlWithText(QWidget *c)
{
    if (auto *l = qobject_cast<QLabel *>(c))
        return !l->text().isEmpty();
    return qobject_cast<QAbstractButton *>(c) || qobject_cast<QComboBox *>(c) || qobject_cast<QAbstractSpinBox *>(c) ||
           qobject_cast<QGroupBox *>(c) || qobject_cast<QProgressBar *>(c) || qobject_cast<QTextEdit *>(c) ||
           qobject_cast<QPlainTextEdit *>(c) || qobject_cast<QAbstractSlider *>(c);
}

// Where a sibling puts ink: a label its text or its picture where its alignment puts it,
// any other widget its whole rectangle.
static QRect InkRect(QWidget *c)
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
static bool PartOfControl(QWidget *parent)
{
    return qobject_cast<QAbstractSpinBox *>(parent) || qobject_cast<QComboBox *>(parent) ||
           qobject_cast<QTabBar *>(parent) || qobject_cast<QTabWidget *>(parent) ||
           qobject_cast<QAbstractScrollArea *>(parent) || qobject_cast<QLineEdit *>(parent) ||
           qobject_cast<QMenuBar *>(parent) || qobject_cast<QStatusBar *>(parent);
}

// A box or a picture other widgets are placed on: a caption on a lamp, marks on a drawing.
static bool Ground(QWidget *c)
{
    auto *l = qobject_cast<QLabel *>(c);
    return qobject_cast<TShape *>(c) || (l && !l->pixmap().isNull()) ||
           (!IsControlWithText(c) && !qobject_cast<QAbstractItemView *>(c) && !qobject_cast<QLineEdit *>(c));
}

static bool Drawing(QWidget *c)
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
static int TextPixels(const QImage &image, const QPalette &palette)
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
    EXPECT_TRUE(WaitUntil([&] { return vexa3::test::WmActive(owner); }, vexa3::test::WindowWaitMs))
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

Places PlacesOf(QWidget *w)
{
    Places at;
    at[w] = w->geometry();
    for (QWidget *c : w->findChildren<QWidget *>())
        if (Shown(c, w))
            at[c] = QRect(c->mapToGlobal(QPoint(0, 0)), c->size());
    return at;
}

void CheckStatusText(QWidget *w, QLabel *text, const std::function<void()> &act, const std::string &what,
                     const std::function<std::string()> &pending)
{
    SCOPED_TRACE(what);
    if (w->layout())
        w->layout()->activate();
    QApplication::processEvents();
    const Places before = PlacesOf(w);
    // The room the window keeps the text, shown or not.
    const QRect room(text->mapToGlobal(QPoint(0, 0)), text->size());
    act();
    if (!WaitUntil([&] { return text->isVisibleTo(w) && !text->text().isEmpty(); }, vexa3::test::ScaledMs(10000))) {
        ADD_FAILURE() << what << ": " << NameOf(text) << " did not appear ("
                      << (text->isVisibleTo(w) ? "shown empty" : "hidden") << ")";
        return;
    }
    if (pending && !WaitUntil([&] { return pending().empty(); }, vexa3::test::ScaledMs(10000))) {
        ADD_FAILURE() << what << ": after " << NameOf(text) << " appeared, still " << pending();
        return;
    }
    // Whatever the text asks of the window's layouts is done now.
    if (w->layout())
        w->layout()->activate();
    QApplication::processEvents();
    const Places after = PlacesOf(w);
    int moved = 0;
    for (const auto &[c, was] : before) {
        const auto now = after.find(c);
        if (c == text || now == after.end() || now->second == was ||
            qobject_cast<QStatusBar *>(c->parentWidget()) != nullptr)
            continue;
        if (++moved <= 8)
            ADD_FAILURE() << what << ": " << (c == w ? "the window" : NameOf(c)) << " moved from " << RectText(was)
                          << " to " << RectText(now->second) << " as " << NameOf(text) << " appeared";
    }
    EXPECT_EQ(moved, 0) << what << ": controls that moved";
    const QRect shown(text->mapToGlobal(QPoint(0, 0)), text->size());
    EXPECT_TRUE(room.contains(shown)) << what << ": " << NameOf(text) << " at " << RectText(shown)
                                      << " left the room the window kept it at " << RectText(room);
    CheckFrame(w, what);
    CheckContents(w, what);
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

void ShowMaximised(QWidget &w)
{
    w.showMaximized();
    ASSERT_TRUE(WaitUntil([&] { return w.isMaximized() && (!vexa3::test::OnXScreen() || vexa3::test::WmMaximised(&w)); },
                          vexa3::test::ScaledMs(20000)))
        << "the main window is not maximised";
    std::string seen;
    ASSERT_TRUE(Placed(&w, &seen)) << seen;
}

} // namespace windowfit
