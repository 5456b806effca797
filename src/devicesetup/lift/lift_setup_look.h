// What the lift set-up window's building and its working share: its settings section, its
// colours and texts, the floor picture's measures and its lamps.
#pragma once

#include "base/shape.h"
#include "base/text_numbers.h"
#include "devicesetup/lift/lift_setup.h"

#include <QColor>
#include <QLabel>
#include <QLocale>
#include <QRect>
#include <QSlider>
#include <QString>

namespace liftsetup {

inline const char *const Section = "LiftSetup";
inline const QColor Lime(0, 255, 0);
inline const QColor Silver(192, 192, 192);
inline const QColor Grey(Qt::gray);
inline const QColor DarkRed(213, 0, 0);

inline QString U(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The floor picture: the levels' boxes 28 px high, 40 px apart, from the shaft's top; the
// shaft beside them; the drive's drum above it.
constexpr int LevelHeight = 28, LevelPitch = 40;
inline const QRect ShaftRect(122, 30, 80, 5 * LevelPitch + LevelHeight + 2);

inline QString RampText(int ms)
{
    return QLocale().toString(ms * 0.001, 'f', 2) + U(" c");
}

inline QString SpeedText(int tenths)
{
    return QString::fromStdString(FloatToStrTenths(tenths * 0.1)) + "%";
}

inline TShape *Lamp(const char *name, QWidget *parent, int size = 16)
{
    auto *s = new TShape(TShape::Circle, parent);
    s->setObjectName(name);
    s->setFixedSize(size, size);
    s->SetBrushColor(Grey);
    return s;
}

} // namespace liftsetup

// A speed and its ramp on the speed page, with their readouts and the lamp of their button.
struct TLiftSetup::SpeedGroup {
    QSlider *speed;
    QSlider *ramp;
    QLabel *speedLabel;
    QLabel *rampLabel;
    TShape *lamp;
};
