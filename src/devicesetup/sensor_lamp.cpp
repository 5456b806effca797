#include "devicesetup/sensor_lamp.h"

#include "base/shape.h"

void SetSensorLamp(TShape *shape, bool on, bool link)
{
    shape->SetBrushColor(!link ? QColor(Qt::yellow) : on ? QColor(0, 255, 0) : QColor(Qt::gray));
}
