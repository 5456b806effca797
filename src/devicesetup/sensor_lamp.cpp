/*
 * Makes the lamps of the sensor windows and colours them from the state the caller passes in;
 * nothing is kept here, and the blink phase lives in the caller's count.
 */
#include "devicesetup/sensor_lamp.h"

#include "base/shape.h"
#include "base/sound_thread.h"

TShape *AddSensorLamp(QWidget *frame, const char *name, const char *hint, QPoint at)
{
    auto *lamp = new TShape(TShape::RoundRect, frame);
    lamp->setObjectName(name);
    // Tool tips break lines at "\n" only.
    lamp->setToolTip(QString::fromUtf8(hint).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    lamp->setGeometry(at.x(), at.y(), 24, 24);
    return lamp;
}

void SetSensorLamp(TShape *lamp, bool on, bool linked)
{
    lamp->SetBrushColor(!linked ? QColor(Qt::yellow) : on ? QColor(0, 255, 0) : QColor(128, 128, 128));
}

void BlinkLinkLamp(TShape *lamp, int &count, bool linked)
{
    if (!linked) {
        lamp->SetBrushColor(Qt::red);
        return;
    }
    // An even count gives silver, an odd one lime. The count rises only while linked, so a lost
    // link holds the phase.
    lamp->SetBrushColor(count % 2 != 0 ? QColor(0, 255, 0) : QColor(192, 192, 192));
    ++count;
}

void QueueSensorBeep(const std::string &file)
{
    if (SoundPlayer != nullptr && SoundPlayer->FileExists(file))
        SoundPlayer->Add(file);
}
