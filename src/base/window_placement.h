#pragma once

#include <QtCore/qnamespace.h>

#include <functional>
#include <vector>

class QWidget;

// Placement of a window in the settings file, in the section named after the
// window's objectName, keys Left, Top, Width, Height.
//
// Left and Top are the frame's position (what QWidget::pos() and move() use),
// Width and Height the client size (size() and resize()). Saving and restoring
// the same pair means a window comes back exactly where and as large as it
// was, instead of moving or growing by its frame at each start.
//
// Both do nothing while SettingsIni is null.
void SaveFormPosition(const QWidget *form);
// Leaves the designed placement unless the section exists and holds "Left";
// a missing key keeps the window's current value. Either way the window is then
// fitted onto the screen (FitOnScreen): a placement stored on a larger screen, or
// on one that is gone, comes back onto this one.
void RestoreFormPosition(QWidget *form);

class QMargins;

// A window that belongs to another (the operation window and the wizard over the main
// window, a chart or a protocol window over its set-up window) is made with these flags: the
// window manager keeps it above its owner. On X11 only a dialog or a tool window names its
// owner to the window manager (WM_TRANSIENT_FOR); a plain window would go behind its owner at
// the first click into the owner. Its title bar keeps the buttons of a window of its own.
constexpr Qt::WindowFlags OwnedWindowFlags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                             Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
// Those flags for a window with an owner; a plain window for one without (a dialog without
// one would be kept above every window of the program).
inline Qt::WindowFlags WindowFlagsFor(const void *owner)
{
    return owner ? OwnedWindowFlags : Qt::WindowFlags(Qt::Window);
}

// The title bar a window manager puts above a window that has one, as far as a
// window can be placed before its frame is known (and at least as much after).
constexpr int TitleBarAllowance = 32;
// The frame around `window`'s client area: the borders its frame has (none before it
// has one), with a title bar of at least TitleBarAllowance.
QMargins FrameAllowance(const QWidget *window);
// Makes the window's frame, with FrameAllowance, fit its screen's available area:
// smaller where it is larger (not below its least size) and moved onto it where it
// lies off it. Nothing for a window without a title bar, a maximised or a full-screen
// one.
void FitOnScreen(QWidget *window);
// From now on every window the application shows is fitted onto its screen as it
// appears; a window that appears for the first time with no placement stored for it
// is also kept clear of what `keepClear` gives (when it gives a widget that has a
// size), as far as it can be without being made smaller. A later call gives what to
// keep clear of anew.
void FitWindowsOnScreen(std::function<const QWidget *()> keepClear = {});

#include <QRect>

class QSize;

// Gives `window` its design size, made smaller where the available area of its screen (less
// a window manager's title bar and borders) is smaller, so that a first opening fits the screen whole;
// what no longer fits inside scrolls or shrinks by the window's own layout.
void ResizeToFitScreen(QWidget *window, const QSize &design);

// Where a window whose frame is `frame` goes on `screen` so that it covers nothing of
// `avoid`: where it stands when that is clear, else the nearest clear place beside
// `avoid` or in a corner of the screen. Among the places clear of `avoid`, one that
// covers the least of `others` (beside them too). A frame too large for any place clear
// of `avoid` is made smaller, down to `least`, in the largest clear strip beside `avoid`;
// where even that does not fit, the place covering the least of `avoid`. The frame stays
// on the screen as far as it fits.
QRect PlaceClearOf(const QRect &frame, const QSize &least, const QRect &avoid, const QRect &screen,
                   const std::vector<QRect> &others = {});
// Moves (and where it must, shrinks) `window` by its frame clear of what `avoid`
// shows (where it stands while it is hidden), on the screen `avoid` is on, and as far
// as there is room there clear of the program's other windows shown (those with a title
// bar, but `avoid`'s own); nothing for a null `avoid` or one never laid out.
void KeepClearOf(QWidget *window, const QWidget *avoid);
