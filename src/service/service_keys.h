#pragma once
// The keys that stop a moving machine in the service windows: F2, or any key of a letter or a
// digit (Latin or Cyrillic layout alike, keypad digits included), read from a key event.
class QKeyEvent;

bool IsMachineStopKey(const QKeyEvent &event);
