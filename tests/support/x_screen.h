#pragma once
// The test screen as the X server and its window manager have it, read over a connection of
// the test's own (never through the program's Qt), and a user's mouse on it: a pointer
// moved and pressed through the server (XTest), so the window manager sees the click as it
// sees a person's. Each function works on $DISPLAY; on another platform it finds nothing.
#include <QPoint>
#include <QRect>
#include <QFont>
#include <QString>
#include <cstdint>
#include <vector>

class QWidget;

namespace vexa3::test
{

// True when the test program's windows are on an X server (rather than offscreen).
bool OnXScreen();

// The window manager's frame around `w`'s window: the window of the server's tree that holds
// it right below the root, in screen coordinates; empty while the window is not on the
// screen. Without a window manager the window itself.
QRect WmFrame(const QWidget *w);
// `w`'s client area where the server has it, in screen coordinates.
QRect XClientRect(const QWidget *w);
// The window manager has framed `w`: the window is mapped in a frame of the manager's.
bool WmFramed(const QWidget *w);
// How wide the window manager's title bar leaves the caption of `w` (the window of its title
// bar the caption is drawn in); -1 when it shows none.
int WmCaptionRoom(const QWidget *w);
// The font the window manager draws captions in, and the room a caption needs in it.
QFont WmTitleFont();
int CaptionNeed(const QString &caption);
// Whether the window manager shows `w` maximised (both directions in its state).
bool WmMaximised(const QWidget *w);
// The window `w`'s window names as the one it belongs to (WM_TRANSIENT_FOR); 0 for none.
uint32_t WmTransientFor(const QWidget *w);
// `w`'s own X window (0 while it has none).
uint32_t XWindowOf(const QWidget *w);
// Whether `upper`'s frame lies above `lower`'s in the server's stacking order (both framed).
bool StackedAbove(const QWidget *upper, const QWidget *lower);
// The frames of the shown top-level windows from the bottom to the top, as X windows of the
// clients they hold.
std::vector<uint32_t> StackingOrder();

// Whether the window manager has `w` as its active window.
bool WmActive(const QWidget *w);
// Makes `w` the active window as a user does from the task bar, through the window manager,
// once it has framed the window, and waits until the window manager and the application both
// have it so; on the offscreen platform it asks for it. False when that does not come within ms.
bool MakeActive(QWidget *w, int ms);

// A click of the left button at a point of the screen, through the server: the pointer moves
// there, the button goes down and up. False when the server refused it.
bool XClick(const QPoint &global);
// Turns of the mouse wheel with the pointer at a point of the screen, through the server:
// `clicks` away from the user (up) when positive, towards him when negative.
bool XWheel(const QPoint &global, int clicks);
// The window manager's maximise asked for `w` (as its maximise button asks): false when the
// message could not be sent.
bool WmMaximise(const QWidget *w);
// The window manager's minimise asked for `w`.
bool WmMinimise(const QWidget *w);

} // namespace vexa3::test
