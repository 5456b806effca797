// The lift's input word as lamps: every lamp of a bit alike, yellow without link, the
// actuator bars never repainted.
#include "base/shape.h"
#include "devicesetup/lift/lift_sensors.h"

#include <QLabel>
#include <gtest/gtest.h>

#include <set>

namespace {

// Turns lift input words into lamp colours and compares them lamp by lamp, calling the frame
// directly with no window or controller behind it. ExpectLit checks a word in both directions: the
// named lamps must be lit and the rest grey. The tests then cover a lost link, a few hints and the
// layout under a large font.
const QColor Lime(0, 255, 0);
const QColor Grey(128, 128, 128); // clGray
const QColor Yellow(Qt::yellow);
const QColor BarGrey(192, 192, 192);

// The lamps that must be lit for the word; every other lamp must be grey.
void ExpectLit(TFrameLiftSensors &f, uint16_t word, const std::set<QString> &lit)
{
    // The second argument is the link; with false the word is ignored and the lamps go yellow.
    f.ShowSensors(word, true);
    int count = 0;
    for (TShape *lamp : f.Lamps()) {
        const bool on = lit.count(lamp->objectName()) != 0;
        count += on;
        EXPECT_EQ(lamp->BrushColor(), on ? Lime : Grey) << lamp->objectName().toStdString() << " word " << word;
    }
    // The loop only walks lamps that exist, so a name in the set that matches no lamp shows up
    // here as a count that is too low.
    EXPECT_EQ(count, static_cast<int>(lit.size()));
    EXPECT_EQ(f.Shape3->BrushColor(), BarGrey);
    EXPECT_EQ(f.Shape5->BrushColor(), BarGrey);
}

} // namespace

TEST(LiftSensors, WordsToLamps)
{
    TFrameLiftSensors f;
    // The words below account for the 27: eleven lamps for 0x0070, four for 0x0080 and twelve
    // single ones.
    EXPECT_EQ(f.Lamps().size(), 27u);
    ExpectLit(f, 0x0000, {});
    ExpectLit(f, 0x0070,
              {"DS_Sensor_F3", "DS_Sensor_F2", "DS_Sensor_F1", "DS_Sensor_PS", "TO_Sensor_F3", "TO_Sensor_F2",
               "TO_Sensor_F1", "ZVN_Sensor_PP", "ZVN_Sensor_F3", "ZVN_Sensor_F2", "ZVN_Sensor_F1"});
    ExpectLit(f, 0x8000, {"RevisionSensor"});
    // Bits 4 to 7 are null because they light groups of lamps, which the words 0x0070 and 0x0080
    // cover.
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
    // No bit, each bit and a mixture must all give the same picture.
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

// With a large font the limit switches' lamps and the positioning columns stand right of
// the level names, each column's lamps on their own, never over a name.
TEST(LiftSensors, LampsStayOffTheLevelNamesWithALargeFont)
{
    // Declared before the frame, so the child frame is destroyed first and the host never deletes
    // an object on the stack.
    QWidget host;
    QFont big = host.font();
    big.setPixelSize(18);
    host.setFont(big);
    TFrameLiftSensors f(&host);
    const QFontMetrics fm(f.font());
    // Proves that the frame took over the host's font; otherwise the widths below would be
    // measured with the wrong one.
    ASSERT_EQ(fm.height(), QFontMetrics(big).height());
    for (QLabel *name : f.findChildren<QLabel *>()) {
        const QString text = name->text();
        if (text != QString::fromUtf8("Переподъём") && text != QString::fromUtf8("Переспуск") &&
            !text.startsWith(QString::fromUtf8("Этаж")))
            continue;
        // The width of the text itself, so an empty right part of a wide label does not count as
        // covered.
        const QRect ink(name->x(), name->y(), fm.horizontalAdvance(text), name->height());
        EXPECT_LE(ink.right(), name->geometry().right()) << text.toStdString() << " cut";
        for (TShape *lamp : f.Lamps())
            EXPECT_FALSE(lamp->geometry().intersects(ink))
                << lamp->objectName().toStdString() << " over " << text.toStdString();
    }
    EXPECT_LE(f.ZVV_Sensor_F3->geometry().right(), f.width()); // the last column inside the frame
}
