#include "base/window_placement.h"

#include "base/data_folder.h"
#include "base/helpers.h"
#include "base/ini_file.h"

#include <QHeaderView>
#include <QRect>
#include <QScreen>
#include <QTableView>
#include <QWidget>

#include <algorithm>
#include <limits>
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

QRect PlaceClearOf(const QRect &frame, const QSize &least, const QRect &avoid, const QRect &screen)
{
    // Inside `room` as far as the frame fits (its top-left corner stays in it).
    auto inside = [](const QRect &room, const QRect &r) {
        const int x = std::max(room.left(), std::min(r.x(), room.right() + 1 - r.width()));
        const int y = std::max(room.top(), std::min(r.y(), room.bottom() + 1 - r.height()));
        return QRect(QPoint(x, y), r.size());
    };
    const int w = frame.width(), h = frame.height();
    const std::vector<QRect> places = {
        frame,
        QRect(avoid.right() + 1, frame.y(), w, h),
        QRect(frame.x(), avoid.bottom() + 1, w, h),
        QRect(avoid.left() - w, frame.y(), w, h),
        QRect(frame.x(), avoid.top() - h, w, h),
        QRect(screen.right() + 1 - w, screen.bottom() + 1 - h, w, h),
        QRect(screen.right() + 1 - w, screen.top(), w, h),
        QRect(screen.left(), screen.bottom() + 1 - h, w, h),
        QRect(screen.topLeft(), frame.size()),
    };
    QRect best = inside(screen, frame);
    long long bestCover = std::numeric_limits<long long>::max(), bestMove = 0;
    for (const QRect &place : places) {
        const QRect p = inside(screen, place);
        const QRect covered = p.intersected(avoid);
        const long long cover = covered.isEmpty() ? 0 : 1LL * covered.width() * covered.height();
        const long long move = 1LL * (p.topLeft() - frame.topLeft()).manhattanLength();
        if (cover < bestCover || (cover == bestCover && move < bestMove)) {
            best = p;
            bestCover = cover;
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
    constexpr int TitleBar = 32, Border = 4;
    QSize size = design;
    if (const QScreen *screen = window->screen())
        size = size.boundedTo(screen->availableGeometry().size() - QSize(2 * Border, TitleBar + Border));
    window->resize(size);
}

void KeepClearOf(QWidget *window, const QWidget *avoid)
{
    if (!window || !avoid || !avoid->isVisible())
        return;
    const QScreen *screen = avoid->screen();
    if (!screen)
        return;
    const QRect shown(avoid->mapToGlobal(QPoint(0, 0)), avoid->size());
    const QRect frame = window->frameGeometry();
    // The frame's least size: the client's least size and the frame's own borders.
    const QSize borders = frame.size() - window->size();
    const QSize least = window->minimumSizeHint().expandedTo(window->minimumSize()) + borders;
    const QRect to = PlaceClearOf(frame, least, shown, screen->availableGeometry());
    if (to.size() != frame.size())
        window->resize(to.size() - borders);
    if (to.topLeft() != frame.topLeft())
        window->move(to.topLeft()); // move() places the frame
}
