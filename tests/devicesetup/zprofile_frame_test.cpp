// The gripper's profile half editor on the screen: pins placed from the half, dragged
// with the mouse, the diagram's lines and labels, the time edits and the inputs.
#include "base/prompt.h"
#include "devicesetup/gripper/zprofile_frame.h"
#include "support/wait_scale.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace
{
struct Frame {
    TFrameZProfile f;
    explicit Frame(bool right, int flagPos = 500, int stop = 3)
    {
        f.Scene = ZPROFILE_SCENE{};
        f.Scene.DistY1 = 100;
        f.Scene.PlaceWidth = 90;
        f.Scene.CargoHeight = 80;
        f.Scene.RowStops = {3, 4, 5, 6, 7, 8};
        f.resize(1000, 247);
        f.SetSide(right);
        f.FlagPos = flagPos;
        f.FlagStop = stop;
        SetProfilePoint(f.Half.Start, 0, 30, 2000);
        SetProfilePoint(f.Half.Temp, 140, 20, 1500);
        SetProfilePoint(f.Half.Slow, 40, 10, 1200);
        SetProfilePoint(f.Half.Stop, 0, 0, 1000);
        f.show();
        f.UpdateView();
    }
};

double Formula(int y)
{
    return (247 - y - 48) * 100.0 / (247 - 88);
}
} // namespace

TEST(GripperProfileFrame, PinsStandOnThePoints)
{
    Frame w(true);
    EXPECT_EQ(TFrameZProfile::PinFoot(w.f.ImageTemp).x(), 360);
    EXPECT_EQ(TFrameZProfile::PinFoot(w.f.ImageSlow).x(), 460);
    EXPECT_EQ(TFrameZProfile::PinFoot(w.f.ImageStop).x(), 500);
    EXPECT_EQ(w.f.ImageTemp->y() + w.f.ImageTemp->height(), w.f.YofSpeed(30));
    EXPECT_EQ(w.f.LabelStartF->text(), QString("30,0%"));
    EXPECT_EQ(w.f.LabelTempPos->text(), QString("360"));
    EXPECT_EQ(w.f.LabelTempSlow->text(), QString("100"));
    EXPECT_FALSE(w.f.LabelStartTemp->isVisible());
    // The start ramp ends at the frame's left, the Stop line stands on the ground.
    EXPECT_EQ(w.f.GuideLines[8].p2(), QPoint(2, 247 - 32));
    EXPECT_EQ(w.f.GuideLines[0].p1(), QPoint(500, 247));
    EXPECT_EQ(w.f.EditTempTemp->text(), QString("1,50"));
}

TEST(GripperProfileFrame, DraggedPinGivesTheFormulasSpeedAndPosition)
{
    Frame w(true);
    QLabel *pin = w.f.ImageTemp;
    const QPoint grab(5, 5);
    const QPoint target(399, 100); // the picture's Left/Top to drop at
    QTest::mousePress(pin, Qt::LeftButton, Qt::NoModifier, grab);
    QTest::mouseMove(pin, target - pin->pos() + grab);
    QTest::mouseRelease(pin, Qt::LeftButton, Qt::NoModifier, target - pin->pos() + grab);
    EXPECT_EQ(w.f.Half.Temp.Pos, 100);
    EXPECT_DOUBLE_EQ(w.f.Half.Start.F, Formula(100 + 31));
    EXPECT_EQ(pin->pos(), target);
    EXPECT_EQ(TFrameZProfile::PinFoot(pin).x(), 400);

    // Pulled far above the band: 100 % and back on its line; far below: 0.5 %.
    QLabel *slow = w.f.ImageSlow;
    QTest::mousePress(slow, Qt::LeftButton, Qt::NoModifier, grab);
    QTest::mouseMove(slow, grab + QPoint(0, -1000));
    QTest::mouseRelease(slow, Qt::LeftButton, Qt::NoModifier, grab + QPoint(0, -1000));
    EXPECT_EQ(w.f.Half.Temp.F, 100.0);
    EXPECT_EQ(slow->y() + slow->height(), 40);
    QTest::mousePress(slow, Qt::LeftButton, Qt::NoModifier, grab);
    QTest::mouseMove(slow, grab + QPoint(0, 1000));
    QTest::mouseRelease(slow, Qt::LeftButton, Qt::NoModifier, grab + QPoint(0, 1000));
    EXPECT_EQ(w.f.Half.Temp.F, 0.5);
    EXPECT_EQ(w.f.LabelTempF->text(), QString("0,5%"));
}

TEST(GripperProfileFrame, LeftSideStartAndRedLabel)
{
    // A PUT left half whose Temp point lies 80 cm from the flag, places 90 cm wide.
    Frame w(false, 500);
    w.f.Half.Temp.Pos = 420;
    w.f.IsGet = false;
    w.f.UpdateView();
    EXPECT_EQ(w.f.LabelStartTemp->text(), QString("80"));
    EXPECT_TRUE(w.f.LabelStartTemp->isVisible());
    EXPECT_EQ(TFrameZProfile::LabelFill(w.f.LabelStartTemp), QColor(255, 0, 0));
    w.f.IsGet = true;
    w.f.UpdateView();
    EXPECT_EQ(TFrameZProfile::LabelFill(w.f.LabelStartTemp), QColor(128, 255, 255));
    EXPECT_EQ(w.f.GuideLines[8].p2(), QPoint(500, 247 - 32));
    // The emergency return of stop 0 starts at the far end of the row.
    w.f.FlagStop = 0;
    w.f.UpdateView();
    EXPECT_EQ(w.f.StartX(), 100 + 6 * 90);
    EXPECT_EQ(w.f.GuideLines[8].p2(), QPoint(640, 247 - 32));
    EXPECT_EQ(w.f.GuideLines[7].p2(), QPoint(610, w.f.GuideLines[7].p1().y()));
}

TEST(GripperProfileFrame, TimeArrowsAndTyping)
{
    Frame w(true);
    w.f.Half.Slow.Temp = 200;
    w.f.UpdateView();
    auto *down = w.f.findChild<QToolButton *>("UpDownSlowTempDown");
    ASSERT_NE(down, nullptr);
    QTest::mouseClick(down, Qt::LeftButton);
    EXPECT_EQ(w.f.Half.Slow.Temp, 200);
    w.f.StepTime(1, false); // Start at 2.0 s
    EXPECT_EQ(w.f.Half.Start.Temp, 1900);
    w.f.Half.Temp.Temp = 9950;
    w.f.StepTime(2, true);
    EXPECT_EQ(w.f.Half.Temp.Temp, 10000);
    EXPECT_EQ(w.f.EditTempTemp->text(), QString("10,00"));

    w.f.EditSlowTemp->setFocus();
    w.f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.f, vexa3::test::WindowWaitMs));
    w.f.EditSlowTemp->clear();
    QTest::keyClicks(w.f.EditSlowTemp, "0,5");
    EXPECT_EQ(w.f.Half.Slow.Temp, 200); // below 1 s typing changes nothing
    w.f.EditSlowTemp->clear();
    QTest::keyClicks(w.f.EditSlowTemp, "2.5");
    EXPECT_EQ(w.f.Half.Slow.Temp, 2500);
}

TEST(GripperProfileFrame, InputsOnTheLabels)
{
    TScriptedPrompt prompt;
    Frame w(true);
    // A speed typed below the limit is held to 0.5 %.
    prompt.PushText("0,2");
    QTest::mouseClick(w.f.LabelTempF, Qt::LeftButton);
    EXPECT_EQ(w.f.Half.Temp.F, 0.5);
    // The right side shows the point's x and takes an x back.
    prompt.PushText("420");
    QTest::mouseClick(w.f.LabelTempPos, Qt::LeftButton);
    EXPECT_EQ(w.f.Half.Temp.Pos, 80);
    // A distance between two points.
    prompt.PushText("30");
    w.f.AskDistanceOf(w.f.LabelSlowStop);
    EXPECT_EQ(w.f.Half.Slow.Pos, 30);
    // A cancelled input changes nothing.
    prompt.PushResult(QDialog::Rejected);
    w.f.AskSpeedOf(1);
    EXPECT_EQ(w.f.Half.Start.F, 30);
    ASSERT_EQ(prompt.History().size(), 4u);
    EXPECT_EQ(prompt.History()[0].caption, QString::fromUtf8("Cкорость движения [%]"));
}
