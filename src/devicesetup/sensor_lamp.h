#pragma once
// The sensor lamps that stand on a device's drawing (the carrier's, the gripper's and the
// lift's sensor frames): one look and one colour rule for all.
#include <QPoint>

class QWidget;
class TShape;

// A small lamp at a place of the drawing; a "\r" in the hint starts a new line.
TShape *AddSensorLamp(QWidget *frame, const char *name, const char *hint, QPoint at);
// Yellow without link, else lime when on, grey (128, 128, 128) when off.
void SetSensorLamp(TShape *lamp, bool on, bool linked);
