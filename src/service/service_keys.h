#pragma once
// Keys in the service windows that see keys before their controls: the key presses meant for a
// window, and the keys that stop a moving machine (F2, or any key of a letter or a digit, Latin
// or Cyrillic layout alike, keypad digits included).
class QEvent;
class QKeyEvent;
class QObject;
class QWidget;

bool IsMachineStopKey(const QKeyEvent &event);
// The key press, when event is one whose receiver is the window or a control inside it (an
// application-wide event filter sees every press first); null otherwise.
const QKeyEvent *WindowKeyPress(const QWidget *window, QObject *watched, QEvent *event);
