#include "base/window_placement.h"

#include "base/data_folder.h"
#include "base/helpers.h"
#include "base/ini_file.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMoveEvent>
#include <QWindowStateChangeEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <limits>
#include <tuple>
#include <vector>

namespace
{

std::string NameOf(const QObject *object)
{
    return object ? object->objectName().toStdString() : std::string();
}

std::string ColumnKey(const QTableView *grid, int column)
{
    return NameOf(grid) + "_col" + std::to_string(column + 1);
}

int ColumnCount(const QTableView *grid)
{
    return grid->model() ? grid->model()->columnCount() : 0;
}

std::string OwnerSection(const QWidget *widget)
{
    return NameOf(GetOwnerForm(const_cast<QWidget *>(widget)));
}

// A window whose placement came from the settings file keeps it when it first appears.
constexpr const char *RestoredProperty = "placementRestored";
// Set at a window's first appearance.
constexpr const char *AppearedProperty = "placementAppeared";

bool HasTitleBar(const QWidget *w)
{
    if (!w->isWindow() || w->windowFlags().testFlag(Qt::FramelessWindowHint))
        return false;
    const Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Tool;
}

const QScreen *ScreenOf(const QWidget *w)
{
    // A window placed where no screen is any more goes onto the one Qt gave it.
    if (const QScreen *s = QGuiApplication::screenAt(w->frameGeometry().center()))
        return s;
    return w->screen() ? w->screen() : QGuiApplication::primaryScreen();
}

// The part of `w` on the screen, in global coordinates: what it shows of itself when it
// is shown, else where it stands.
QRect ShownRect(const QWidget *w)
{
    QRect r = w->rect();
    if (w->isVisible()) {
        const QRect visible = w->visibleRegion().boundingRect();
        if (!visible.isEmpty())
            r = visible;
    }
    return r.translated(w->mapToGlobal(QPoint(0, 0)));
}

// The frame `window` takes with FrameAllowance, where move() puts it.
QRect AllowedFrame(const QWidget *window)
{
    const QMargins m = FrameAllowance(window);
    return QRect(window->pos(), window->size().grownBy(m));
}

// The frame the window system has put around the window; none before it is shown.
QMargins SystemFrame(const QWidget *w)
{
    const QWindow *handle = w->windowHandle();
    return handle && handle->isExposed() ? handle->frameMargins() : QMargins();
}

// The window manager has framed the window: from now on its frame is known and move() places
// the frame.
bool Framed(const QWidget *w)
{
    return !SystemFrame(w).isNull();
}

// Qt's widget learns its frame only when the window moves or is resized; a window the window
// manager framed where it stood would go on believing it has none (and move() would put its
// client area where its frame should go). It is told the frame the window system has.
void LearnFrame(QWidget *w)
{
    QWindow *handle = w->windowHandle();
    if (!handle || !handle->isExposed())
        return;
    const QRect f = w->frameGeometry(), g = w->geometry();
    const QMargins believed(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
    if (believed == handle->frameMargins())
        return;
    QMoveEvent moved(handle->position(), handle->position());
    QCoreApplication::sendEvent(handle, &moved);
}

void MoveFrameTo(QWidget *w, const QPoint &to);

// Where MoveFrameTo meant the frame of a window not framed yet to go (its x and y) and how far
// from it the client area went for that (width and height).
constexpr const char *WantedFrameProperty = "placementWantedFrame";

// Where the window's frame stands: where the window system has it once it is framed; before
// that, where it was meant to go while the client area is where it was put for that.
QPoint FramePosition(QWidget *w)
{
    if (Framed(w)) {
        LearnFrame(w);
        return w->pos();
    }
    const QRect wanted = w->property(WantedFrameProperty).toRect();
    if (wanted.isValid() && w->geometry().topLeft() == wanted.topLeft() + QPoint(wanted.width(), wanted.height()))
        return wanted.topLeft();
    return w->pos();
}

// Runs `then` once the window manager has framed `w` (at once when it has), or once the window
// has been shown a while without a frame (no window manager frames it): a placement made with
// the frame it is likely to get is made again with the one it got.
class TWhenFramed : public QObject
{
public:
    static void Run(QWidget *w, std::function<void()> then)
    {
        if (Framed(w)) {
            LearnFrame(w);
            then();
            return;
        }
        auto *watch = new TWhenFramed(w, std::move(then));
        w->installEventFilter(watch);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide)
            deleteLater();
        else if (event->type() == QEvent::Paint || event->type() == QEvent::Move || event->type() == QEvent::Resize)
            Check();
        return false;
    }

private:
    // A window manager frames a window as it maps it; one that gives no frame at all is not
    // waited for long.
    static constexpr int UnframedMs = 1000;

    TWhenFramed(QWidget *w, std::function<void()> then) : QObject(w), window_(w), then_(std::move(then))
    {
        poll_.setInterval(20);
        connect(&poll_, &QTimer::timeout, this, &TWhenFramed::Check);
        poll_.start();
    }

    void Check()
    {
        if (done_ || !window_->isVisible())
            return;
        const QWindow *handle = window_->windowHandle();
        if (!handle || !handle->isExposed())
            return;
        if (!shown_.isValid())
            shown_.start();
        if (!Framed(window_) && shown_.elapsed() < UnframedMs)
            return;
        done_ = true;
        poll_.stop();
        deleteLater();
        // After the event that told it: a move inside a paint or a resize would be taken
        // back by it.
        QTimer::singleShot(0, window_, [w = window_, then = std::move(then_)] {
            LearnFrame(w);
            then();
        });
    }

    QWidget *window_;
    std::function<void()> then_;
    QTimer poll_;
    QElapsedTimer shown_;
    bool done_ = false;
};

// Puts the window's frame's top left corner at `to`. Qt knows a window's frame only once the
// window manager has framed it, and where a window that is not framed yet goes depends on how
// it came to be placed: such a window gets its client area placed where the frame it is
// likely to get leaves room for it, and once framed, its frame goes exactly to `to`.
void MoveFrameTo(QWidget *w, const QPoint &to)
{
    if (Framed(w) || !HasTitleBar(w)) {
        LearnFrame(w);
        w->move(to);
        return;
    }
    const QMargins m = FrameAllowance(w);
    const QPoint client = to + QPoint(m.left(), m.top());
    w->setGeometry(QRect(client, w->size()));
    w->setProperty(WantedFrameProperty, QRect(to, QSize(client.x() - to.x(), client.y() - to.y())));
    QPointer<QWidget> guard(w);
    TWhenFramed::Run(w, [guard, to, client] {
        // Unless it was placed anew meanwhile.
        if (guard && guard->geometry().topLeft() == client && guard->pos() != to)
            guard->move(to);
    });
}

// The frame margins of the last window seen framed and in its normal state: the best guess
// for one the window manager has not framed yet.
QMargins &SeenFrame()
{
    static QMargins seen;
    return seen;
}

// Where a window's normal frame stands and how large its client is, kept while it is in its
// normal state: a maximised or minimised window is saved with the placement it comes back to.
constexpr const char *NormalFrameProperty = "placementNormalFrame";
constexpr const char *NormalMarginsProperty = "placementNormalMargins";

void KeepNormalPlacement(QWidget *w)
{
    if (!HasTitleBar(w))
        return;
    if (Framed(w)) {
        const QMargins m = SystemFrame(w);
        w->setProperty(NormalMarginsProperty, QRect(m.left(), m.top(), m.right(), m.bottom()));
    }
    w->setProperty(NormalFrameProperty, QRect(FramePosition(w), w->size()));
}

// The placement the window comes back to from maximised or minimised: frame position and
// client size.
QRect NormalPlacement(const QWidget *w)
{
    const QVariant kept = w->property(NormalFrameProperty);
    if (kept.isValid())
        return kept.toRect();
    // Never seen in its normal state: Qt's normal client area, less the frame it would have.
    const QRect normal = w->normalGeometry();
    if (!normal.isValid())
        return QRect(w->pos(), w->size());
    QMargins m = SeenFrame().isNull() ? QMargins(4, TitleBarAllowance, 4, 4) : SeenFrame();
    const QVariant seen = w->property(NormalMarginsProperty);
    if (seen.isValid()) {
        const QRect r = seen.toRect();
        m = QMargins(r.x(), r.y(), r.width(), r.height());
    }
    return QRect(normal.topLeft() - QPoint(m.left(), m.top()), normal.size());
}

// A window's caption needs this much of its width: the text in the bold title font and
// the title bar's buttons (a window manager's icon, minimise, maximise and close).
int CaptionWidth(const QWidget *w)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(w->windowTitle()) + 4 * TitleBarAllowance;
}

// A window narrower than its caption is made as wide as it (as far as the screen allows), a
// window of a fixed width too: the window manager would cut the caption.
void WidenForCaption(QWidget *w, const QRect &room)
{
    if (w->windowTitle().isEmpty() || w->isMaximized() || w->isFullScreen())
        return;
    const QMargins m = FrameAllowance(w);
    const int most = room.width() - m.left() - m.right();
    const int need = std::min(most, CaptionWidth(w) - m.left() - m.right());
    if (w->width() >= need)
        return;
    if (w->maximumWidth() < need)
        w->setMaximumWidth(need);
    if (w->minimumWidth() == w->maximumWidth() || w->minimumWidth() > need)
        w->setMinimumWidth(need);
    w->resize(need, w->height());
}

class TWindowFit : public QObject
{
public:
    explicit TWindowFit(QObject *parent) : QObject(parent) {}
    void SetKeepClear(std::function<const QWidget *()> keepClear) { keepClear_ = std::move(keepClear); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize &&
             type != QEvent::WindowStateChange) ||
            !watched->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(watched);
        if (!w->isWindow() || !HasTitleBar(w))
            return false;
        if (type == QEvent::Show) {
            Appear(w, !w->property(AppearedProperty).toBool());
            // Placed with the frame it is likely to get; once the window manager has framed
            // it, placed again with the one it got.
            if (!Framed(w)) {
                QPointer<QWidget> guard(w);
                const bool first = w->property(FirstShowProperty).toBool();
                TWhenFramed::Run(w, [this, guard, first] {
                    if (guard && guard->isVisible())
                        Appear(guard, first);
                });
            }
        } else if (type == QEvent::WindowStateChange) {
            // Told before the window takes its new size: it still stands where it comes back to.
            const Qt::WindowStates was = static_cast<QWindowStateChangeEvent *>(event)->oldState();
            if (w->isVisible() && Framed(w) &&
                !(was & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
                KeepNormalPlacement(w);
        } else if (w->isVisible() && Framed(w) && w->windowState() == Qt::WindowNoState) {
            KeepNormalPlacement(w);
        }
        return false;
    }

private:
    static constexpr const char *FirstShowProperty = "placementFirstShow";

    void Appear(QWidget *w, bool first)
    {
        w->setProperty(AppearedProperty, true);
        w->setProperty(FirstShowProperty, first);
        const QWidget *avoid = first && keepClear_ ? keepClear_() : nullptr;
        if (avoid && !avoid->size().isEmpty() && avoid->window() != w && !w->isModal() &&
            !w->property(RestoredProperty).toBool() && !w->isMaximized() && !w->isFullScreen()) {
            // Moved only: the window keeps the size it was made with.
            const QRect frame = AllowedFrame(w);
            const QRect to = PlaceClearOf(frame, frame.size(), ShownRect(avoid), ScreenOf(w)->availableGeometry());
            if (to.topLeft() != frame.topLeft())
                MoveFrameTo(w, to.topLeft());
        }
        WidenForCaption(w, ScreenOf(w)->availableGeometry());
        FitOnScreen(w);
    }

    std::function<const QWidget *()> keepClear_;
};

} // namespace

void TFastIniFile::SaveForm(std::string_view section, const QWidget *window)
{
    if (!window)
        return;
    // A maximised or minimised window is kept with the placement it comes back to, and
    // whether it was maximised: it comes back so at the next start.
    const Qt::WindowStates state = window->windowState();
    const bool maximised = state.testFlag(Qt::WindowMaximized);
    const QRect r = state & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)
                        ? NormalPlacement(window)
                        : QRect(FramePosition(const_cast<QWidget *>(window)), window->size());
    Guard hold(mutex_);
    WriteInteger(section, "Left", r.x());
    WriteInteger(section, "Top", r.y());
    WriteInteger(section, "Width", r.width());
    WriteInteger(section, "Height", r.height());
    // Only a window that was once maximised has the key.
    const TIniSection *s = FindSection(section);
    if (maximised || (s && s->HasKey("Maximized")))
        WriteInteger(section, "Maximized", maximised ? 1 : 0);
}

void TFastIniFile::RestoreForm(std::string_view section, QWidget *window) const
{
    if (!window)
        return;
    int left, top, width, height;
    bool maximised;
    {
        // Read under one hold, apply after it: moving a window runs its event handlers.
        Guard hold(mutex_);
        const TIniSection *s = FindSection(section);
        if (!s || !s->HasKey("Left"))
            return;
        left = s->ReadInteger("Left", window->x());
        top = s->ReadInteger("Top", window->y());
        width = s->ReadInteger("Width", window->width());
        height = s->ReadInteger("Height", window->height());
        maximised = s->ReadInteger("Maximized", 0) != 0;
    }
    window->setWindowState(window->windowState() & ~Qt::WindowMaximized);
    MoveFrameTo(window, QPoint(left, top));
    window->resize(width, height);
    window->setProperty(RestoredProperty, true);
    FitOnScreen(window);
    KeepNormalPlacement(window);
    if (maximised)
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

void TFastIniFile::SaveForm(const QWidget *window)
{
    SaveForm(NameOf(window), window);
}

void TFastIniFile::RestoreForm(QWidget *window) const
{
    RestoreForm(NameOf(window), window);
}

void TFastIniFile::SaveGrid(std::string_view section, const QTableView *grid)
{
    if (!grid)
        return;
    Guard hold(mutex_);
    for (int i = 0, n = ColumnCount(grid); i < n; ++i)
        WriteInteger(section, ColumnKey(grid, i), grid->columnWidth(i));
}

void TFastIniFile::RestoreGrid(std::string_view section, QTableView *grid) const
{
    if (!grid)
        return;
    std::vector<int> widths;
    {
        Guard hold(mutex_);
        const TIniSection *s = FindSection(section);
        if (!s)
            return;
        for (int i = 0, n = ColumnCount(grid); i < n; ++i)
            widths.push_back(s->ReadInteger(ColumnKey(grid, i), grid->columnWidth(i)));
    }
    for (int i = 0; i < static_cast<int>(widths.size()); ++i)
        grid->setColumnWidth(i, widths[static_cast<std::size_t>(i)]);
}

void TFastIniFile::SaveGrid(const QTableView *grid)
{
    SaveGrid(OwnerSection(grid), grid);
}

void TFastIniFile::RestoreGrid(QTableView *grid) const
{
    RestoreGrid(OwnerSection(grid), grid);
}

TFastIniFile &TFastIniFile::operator<<(const QWidget *window)
{
    SaveForm(window);
    return *this;
}

TFastIniFile &TFastIniFile::operator<<(const QTableView *grid)
{
    SaveGrid(grid);
    return *this;
}

TFastIniFile &TFastIniFile::operator>>(QWidget *window)
{
    RestoreForm(window);
    return *this;
}

TFastIniFile &TFastIniFile::operator>>(QTableView *grid)
{
    RestoreGrid(grid);
    return *this;
}

void SaveFormPosition(const QWidget *form)
{
    if (SettingsIni)
        SettingsIni->SaveForm(form);
}

void RestoreFormPosition(QWidget *form)
{
    if (SettingsIni)
        SettingsIni->RestoreForm(form);
}

QRect PlaceClearOf(const QRect &frame, const QSize &least, const QRect &avoid, const QRect &screen,
                   const std::vector<QRect> &others)
{
    // Inside `room` as far as the frame fits (its top-left corner stays in it).
    auto inside = [](const QRect &room, const QRect &r) {
        const int x = std::max(room.left(), std::min(r.x(), room.right() + 1 - r.width()));
        const int y = std::max(room.top(), std::min(r.y(), room.bottom() + 1 - r.height()));
        return QRect(QPoint(x, y), r.size());
    };
    auto area = [](const QRect &a, const QRect &b) {
        const QRect covered = a.intersected(b);
        return covered.isEmpty() ? 0LL : 1LL * covered.width() * covered.height();
    };
    const int w = frame.width(), h = frame.height();
    // Where it stands, beside each thing it keeps clear of on every side, and in the
    // screen's corners, in each column and row these give.
    std::vector<int> xs = {frame.x(), screen.left(), screen.right() + 1 - w};
    std::vector<int> ys = {frame.y(), screen.top(), screen.bottom() + 1 - h};
    std::vector<QRect> beside = others;
    beside.push_back(avoid);
    for (const QRect &r : beside) {
        xs.insert(xs.end(), {r.right() + 1, r.left() - w});
        ys.insert(ys.end(), {r.bottom() + 1, r.top() - h});
    }
    QRect best = inside(screen, frame);
    long long bestCover = std::numeric_limits<long long>::max(), bestOthers = 0, bestMove = 0;
    for (const int x : xs)
        for (const int y : ys) {
            const QRect p = inside(screen, QRect(x, y, w, h));
            const long long cover = area(p, avoid);
            long long other = 0;
            for (const QRect &o : others)
                other += area(p, o);
            const long long move = 1LL * (p.topLeft() - frame.topLeft()).manhattanLength();
            if (std::tie(cover, other, move) < std::tie(bestCover, bestOthers, bestMove)) {
                best = p;
                bestCover = cover;
                bestOthers = other;
                bestMove = move;
            }
        }
    if (bestCover == 0)
        return best;
    // Too large for any clear place: smaller, down to its least size, in the widest
    // clear strip of the screen beside `avoid`.
    const QRect clear = avoid.intersected(screen);
    const std::vector<QRect> strips = {
        QRect(QPoint(clear.right() + 1, screen.top()), screen.bottomRight()),
        QRect(screen.topLeft(), QPoint(screen.right(), clear.top() - 1)),
        QRect(QPoint(screen.left(), clear.bottom() + 1), screen.bottomRight()),
        QRect(screen.topLeft(), QPoint(clear.left() - 1, screen.bottom())),
    };
    long long bestArea = 0;
    QRect smaller;
    for (const QRect &strip : strips) {
        if (strip.width() < least.width() || strip.height() < least.height())
            continue;
        const QRect r = inside(strip, QRect(frame.topLeft(), frame.size().boundedTo(strip.size())));
        const long long area = 1LL * r.width() * r.height();
        if (area > bestArea) {
            bestArea = area;
            smaller = r;
        }
    }
    return bestArea > 0 ? smaller : best;
}

void ResizeToFitScreen(QWidget *window, const QSize &design)
{
    if (!window)
        return;
    // The title bar and the borders of a usual window manager: the frame is not known before
    // the first show.
    constexpr int Border = 4;
    QSize size = design;
    if (const QScreen *screen = window->screen())
        size = size.boundedTo(screen->availableGeometry().size() - QSize(2 * Border, TitleBarAllowance + Border));
    window->resize(size);
}

void KeepClearOf(QWidget *window, const QWidget *avoid)
{
    // Hidden for now, `avoid` keeps the place it is shown at again.
    if (!window || !avoid || avoid->size().isEmpty())
        return;
    const QScreen *screen = avoid->screen();
    if (!screen)
        return;
    const QRect frame = AllowedFrame(window);
    // The frame's least size: the client's least size and the frame's own borders.
    const QSize borders = frame.size() - window->size();
    const QSize least = window->minimumSizeHint().expandedTo(window->minimumSize()) + borders;
    // The program's other windows the operator works in meanwhile, as far as there is room.
    std::vector<QRect> others;
    for (const QWidget *o : QApplication::topLevelWidgets())
        if (o != window && o != avoid->window() && o->isVisible() && HasTitleBar(o))
            others.push_back(AllowedFrame(o));
    const QRect to = PlaceClearOf(frame, least, ShownRect(avoid), screen->availableGeometry(), others);
    if (to.size() != frame.size())
        window->resize(to.size() - borders);
    if (to.topLeft() != frame.topLeft())
        MoveFrameTo(window, to.topLeft());
    // Shown and not yet framed: placed with the frame it is likely to get, and again with the
    // one it gets.
    if (window->isVisible() && !Framed(window)) {
        QPointer<QWidget> w(window);
        QPointer<const QWidget> a(avoid);
        TWhenFramed::Run(window, [w, a] {
            if (w && a && w->isVisible())
                KeepClearOf(w, a);
        });
    }
}

QMargins FrameAllowance(const QWidget *window)
{
    QMargins m = SystemFrame(window);
    if (m.isNull() && HasTitleBar(window)) {
        // Not framed yet: the frame of the windows framed before, or a usual one.
        m = SeenFrame().isNull() ? QMargins(4, TitleBarAllowance, 4, 4) : SeenFrame();
    } else if (!m.isNull() && HasTitleBar(window) && window->windowState() == Qt::WindowNoState) {
        SeenFrame() = m;
    }
    m.setTop(std::max(m.top(), TitleBarAllowance));
    return m;
}

void FitOnScreen(QWidget *window)
{
    if (!window || !HasTitleBar(window) || window->isMaximized() || window->isFullScreen())
        return;
    const QScreen *screen = ScreenOf(window);
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    const QMargins m = FrameAllowance(window);
    const QSize most(room.width() - m.left() - m.right(), room.height() - m.top() - m.bottom());
    const QSize size = window->size().boundedTo(most).expandedTo(window->minimumSize());
    if (size != window->size())
        window->resize(size);
    const QRect frame = AllowedFrame(window);
    // Where it cannot fit at all, its top left corner (the title bar, the menus) stays on it.
    const int x = std::max(room.left(), std::min(frame.x(), room.right() + 1 - frame.width()));
    const int y = std::max(room.top(), std::min(frame.y(), room.bottom() + 1 - frame.height()));
    if (QPoint(x, y) != frame.topLeft())
        MoveFrameTo(window, QPoint(x, y));
}

void FitWindowsOnScreen(std::function<const QWidget *()> keepClear)
{
    static QPointer<TWindowFit> installed;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    if (!installed) {
        installed = new TWindowFit(app);
        app->installEventFilter(installed);
    }
    installed->SetKeepClear(std::move(keepClear));
}
