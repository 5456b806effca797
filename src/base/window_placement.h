#pragma once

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
// a missing key keeps the window's current value.
void RestoreFormPosition(QWidget *form);

class QRect;
class QSize;

// Gives `window` its design size, made smaller where the available area of its screen (less
// a window manager's title bar and borders) is smaller, so that a first opening fits the screen whole;
// what no longer fits inside scrolls or shrinks by the window's own layout.
void ResizeToFitScreen(QWidget *window, const QSize &design);

// Where a window whose frame is `frame` goes on `screen` so that it covers nothing of
// `avoid`: where it stands when that is clear, else the nearest clear place beside
// `avoid` or in a corner of the screen. A frame too large for any clear place is made
// smaller, down to `least`, in the largest clear strip beside `avoid`; where even
// that does not fit, the place covering the least of `avoid`. The frame stays on
// the screen as far as it fits.
QRect PlaceClearOf(const QRect &frame, const QSize &least, const QRect &avoid, const QRect &screen);
// Moves (and where it must, shrinks) `window` by its frame clear of what `avoid`
// shows, on the screen `avoid` is on; nothing while `avoid` is hidden or null.
void KeepClearOf(QWidget *window, const QWidget *avoid);
