#pragma once
// The sensor lamps that stand on a device's drawing (the carrier's, the gripper's and the
// lift's sensor frames): one look and one colour rule for all.
#include <QPoint>
#include <string>

class QWidget;
class TShape;

// A small lamp at a place of the drawing; a "\r" in the hint starts a new line.
TShape *AddSensorLamp(QWidget *frame, const char *name, const char *hint, QPoint at);
// Yellow without link, else lime when on, grey (128, 128, 128) when off.
void SetSensorLamp(TShape *lamp, bool on, bool linked);

// The link lamp of a sensor window: red without link, else lime and silver by turns at
// each answered poll (count is the window's blink count).
void BlinkLinkLamp(TShape *lamp, int &count, bool linked);
// The beep of a sensor window on a change: queued on the running sound thread when the
// sound file exists.
void QueueSensorBeep(const std::string &file);
