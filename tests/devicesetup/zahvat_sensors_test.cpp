// The gripper's sensor frame: each bit lights its own lamp, a lost link paints all yellow.
#include "base/shape.h"
#include "devicesetup/gripper/zahvat_sensors.h"

#include <QLabel>
#include <gtest/gtest.h>

TEST(GripperSensorFrame, EachBitLightsItsLamp)
{
    TFrameZahvatSensors f;
    // The index is the bit number in the sensor byte, so the order of this list is the mapping
    // being checked.
    TShape *const byBit[8] = {
        f.HorizontalCargoSensor, f.LeftUZCargoSensor, f.VerticalCargoSensor, f.DrumSensor,
        f.LaserMeterSensor,      f.ChainSensor,       f.RightUZCargoSensor,  f.NositelSensor};
    for (int bit = 0; bit < 8; ++bit) {
        // One frame serves all eight passes, so a lamp lit in one pass must go back to grey in the
        // next: bit 3 sends 0x08, which must turn only DrumSensor green.
        f.ShowSensors(static_cast<unsigned char>(1u << bit), true);
        for (int other = 0; other < 8; ++other)
            EXPECT_EQ(byBit[other]->BrushColor(), other == bit ? QColor(0, 255, 0) : QColor(128, 128, 128))
                << "bit " << bit << " lamp " << other;
    }
    // With every bit set, yellow must win over green on all lamps.
    f.ShowSensors(0xFF, false);
    for (TShape *lamp : byBit)
        EXPECT_EQ(lamp->BrushColor(), QColor(Qt::yellow));
}

TEST(GripperSensorFrame, PositionTextAndHints)
{
    TFrameZahvatSensors f;
    // This is the label's text before the first SetPosText call.
    EXPECT_EQ(f.LabelPos->text(), QString::fromUtf8("100,0"));
    f.SetPosText(QString::fromUtf8("152,5"));
    EXPECT_EQ(f.LabelPos->text(), QString::fromUtf8("152,5"));
    EXPECT_EQ(f.DrumSensor->toolTip(), QString::fromUtf8("Лазерный датчик\nвращения кабельного\nбарабана"));
}
