// The lift's input word as lamps: every lamp of a bit alike, yellow without link, the
// actuator bars never repainted.
#include "base/shape.h"
#include "devicesetup/lift/lift_sensors.h"

#include <gtest/gtest.h>

#include <set>

namespace {

const QColor Lime(0, 255, 0);
const QColor Grey(128, 128, 128); // clGray
const QColor Yellow(Qt::yellow);
const QColor BarGrey(192, 192, 192);

// The lamps that must be lit for the word; every other lamp must be grey.
void ExpectLit(TFrameLiftSensors &f, uint16_t word, const std::set<QString> &lit)
{
    f.ShowSensors(word, true);
    int count = 0;
    for (TShape *lamp : f.Lamps()) {
        const bool on = lit.count(lamp->objectName()) != 0;
        count += on;
        EXPECT_EQ(lamp->BrushColor(), on ? Lime : Grey) << lamp->objectName().toStdString() << " word " << word;
    }
    EXPECT_EQ(count, static_cast<int>(lit.size()));
    EXPECT_EQ(f.Shape3->BrushColor(), BarGrey);
    EXPECT_EQ(f.Shape5->BrushColor(), BarGrey);
}

} // namespace

TEST(LiftSensors, WordsToLamps)
{
    TFrameLiftSensors f;
    EXPECT_EQ(f.Lamps().size(), 27u);
    ExpectLit(f, 0x0000, {});
    ExpectLit(f, 0x0070,
              {"DS_Sensor_F3", "DS_Sensor_F2", "DS_Sensor_F1", "DS_Sensor_PS", "TO_Sensor_F3", "TO_Sensor_F2",
               "TO_Sensor_F1", "ZVN_Sensor_PP", "ZVN_Sensor_F3", "ZVN_Sensor_F2", "ZVN_Sensor_F1"});
    ExpectLit(f, 0x8000, {"RevisionSensor"});
    const char *single[16] = {"Act1InSensor",      "Act1OutSensor",     "Act2InSensor",      "Act2OutSensor",
                              nullptr,             nullptr,             nullptr,             nullptr,
                              "HighSensor",        "RaspakReadySensor", "RaspakAlarmSensor", "RaspakPowerSensor",
                              "RaspakLinkSensor",  "OverUpSensor",      "OverDownSensor",    "RevisionSensor"};
    for (int bit = 0; bit < 16; ++bit)
        if (single[bit] != nullptr)
            ExpectLit(f, static_cast<uint16_t>(1u << bit), {single[bit]});
    ExpectLit(f, 0x0080, {"ZVV_Sensor_PP", "ZVV_Sensor_F3", "ZVV_Sensor_F2", "ZVV_Sensor_F1"});
}

TEST(LiftSensors, NoLinkPaintsYellowWhateverTheWord)
{
    TFrameLiftSensors f;
    for (uint16_t word : {uint16_t(0x0000), uint16_t(0xFFFF), uint16_t(0x0070)}) {
        f.ShowSensors(word, false);
        for (TShape *lamp : f.Lamps())
            EXPECT_EQ(lamp->BrushColor(), Yellow) << lamp->objectName().toStdString();
        EXPECT_EQ(f.Shape3->BrushColor(), BarGrey);
        EXPECT_EQ(f.Shape5->BrushColor(), BarGrey);
    }
}

TEST(LiftSensors, HintsAndNames)
{
    TFrameLiftSensors f;
    EXPECT_EQ(f.findChild<TShape *>("ZVN_Sensor_F3")->toolTip(), QString::fromUtf8("Замедление вниз к этажу 2"));
    EXPECT_EQ(f.Act1InSensor->toolTip(), QString::fromUtf8("Датчик \"Актуатор 1 убран\""));
    EXPECT_EQ(f.Shape5->toolTip(), QString::fromUtf8("Актуатор 2"));
    EXPECT_EQ(f.LampsOfBit(4).size(), 4u);
}
