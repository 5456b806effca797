#include "base/window_placement.h"

#include "base/data_folder.h"
#include "base/helpers.h"
#include "base/ini_file.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QTableView>
#include <QWidget>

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

class TWindowFit : public QObject
{
public:
    explicit TWindowFit(QObject *parent) : QObject(parent) {}
    void SetKeepClear(std::function<const QWidget *()> keepClear) { keepClear_ = std::move(keepClear); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType())
            if (auto *w = static_cast<QWidget *>(watched); w->isWindow() && HasTitleBar(w))
                Appear(w);
        return false;
    }

private:
    void Appear(QWidget *w)
    {
        const bool first = !w->property(AppearedProperty).toBool();
        w->setProperty(AppearedProperty, true);
        const QWidget *avoid = first && keepClear_ ? keepClear_() : nullptr;
        if (avoid && !avoid->size().isEmpty() && avoid->window() != w && !w->isModal() &&
            !w->property(RestoredProperty).toBool() && !w->isMaximized() && !w->isFullScreen()) {
            // Moved only: the window keeps the size it was made with.
            const QRect frame = AllowedFrame(w);
            const QRect to = PlaceClearOf(frame, frame.size(), ShownRect(avoid), ScreenOf(w)->availableGeometry());
            if (to.topLeft() != frame.topLeft())
                w->move(to.topLeft());
        }
        FitOnScreen(w);
    }

    std::function<const QWidget *()> keepClear_;
};

} // namespace

void TFastIniFile::SaveForm(std::string_view section, const QWidget *window)
{
    if (!window)
        return;
    Guard hold(mutex_);
    WriteInteger(section, "Left", window->x());
    WriteInteger(section, "Top", window->y());
    WriteInteger(section, "Width", window->width());
    WriteInteger(section, "Height", window->height());
}

void TFastIniFile::RestoreForm(std::string_view section, QWidget *window) const
{
    if (!window)
        return;
    int left, top, width, height;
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
    }
    window->move(left, top);
    window->resize(width, height);
    window->setProperty(RestoredProperty, true);
    FitOnScreen(window);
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
        window->move(to.topLeft()); // move() places the frame
}

QMargins FrameAllowance(const QWidget *window)
{
    const QRect f = window->frameGeometry(), g = window->geometry();
    QMargins m(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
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
        window->move(x, y);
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
