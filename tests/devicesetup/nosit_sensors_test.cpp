// The carrier sensor window: lamps, the blinking link lamp and the beep on a change.
#include "base/shape.h"
#include "devicesetup/carrier/nosit_sensors.h"

#include <gtest/gtest.h>

TEST(CarrierSensors, LampsLinkAndBeep)
{
    auto *w = new TFormNosInputs;
    FormNosInputs = w;
    std::vector<std::string> beeps;
    // Replaces the sound with a recorder of the file names asked for.
    w->Beep = [&](const std::string &f) { beeps.push_back(f); };
    w->ShowSensors(0, true);
    const QColor first = w->ShapeInp->BrushColor();
    w->ShowSensors(0, true);
    EXPECT_TRUE(beeps.empty());
    EXPECT_NE(w->ShapeInp->BrushColor(), first); // blinks at every answered poll
    // An unanswered poll: its bits are not shown, the link lamp turns red and nothing beeps.
    w->ShowSensors(0x05, false);
    EXPECT_EQ(w->ShapeStopSensor->BrushColor(), QColor(Qt::gray));
    EXPECT_EQ(w->FrameNositSensors->TOSensor->BrushColor(), QColor(Qt::yellow));
    EXPECT_EQ(w->ShapeInp->BrushColor(), QColor(Qt::red));
    EXPECT_TRUE(beeps.empty());
    // The same bits, now answered, do beep, so the change is measured from the last answered poll
    // (0). Two bits changed, yet there is one beep.
    w->ShowSensors(0x05, true);
    EXPECT_EQ(beeps, std::vector<std::string>{"Wave/Beep.wav"});
    EXPECT_EQ(w->ShapeStopSensor->BrushColor(), QColor(0, 255, 0));
    EXPECT_EQ(w->ShapeZahvatSensor->BrushColor(), QColor(192, 192, 192));
    EXPECT_EQ(w->FrameNositSensors->LiftSensor->BrushColor(), QColor(0, 255, 0));
    EXPECT_EQ(w->FrameNositSensors->ZahvatSensor->BrushColor(), QColor(128, 128, 128));
    delete w;
    // The global pointer must clear itself when the window is deleted.
    EXPECT_TRUE(FormNosInputs.isNull());
}
