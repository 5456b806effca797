// The carrier profile editor: direction from the halves, symmetric OK, ramp boxes,
// number inputs and dragging a handle above the 100 % line.
#include "base/prompt.h"
#include "base/small_dialogs.h"
#include "devicesetup/carrier/nositel_rules.h"
#include "devicesetup/carrier/nu_editor.h"
#include "support/wait_scale.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

namespace
{
MOTION_PROFILE Defaults()
{
    MOTION_PROFILE p;
    p.Name = "Обычный";
    SetDefaultProfileHalf(p.Left);
    SetDefaultProfileHalf(p.Right);
    return p;
}
} // namespace

TEST(CarrierProfileEditor, DirectionAndSymmetricOk)
{
    TNUEditor e;
    MOTION_PROFILE p = Defaults();
    e.SetProfile(p);
    EXPECT_EQ(e.GetDirection(), TNUEditor::Symmetric);
    // The arrows tell the direction: both for a symmetric profile.
    EXPECT_FALSE(e.ImageLeft->isHidden());
    EXPECT_FALSE(e.ImageRight->isHidden());
    EXPECT_FALSE(e.ImageLeft->pixmap().isNull());
    EXPECT_FALSE(e.ImageFinish->pixmap().isNull());
    e.CurrentHalf().Slow.F = 7.0;
    e.accept();
    EXPECT_TRUE(HalvesEqual(e.Profile.Left, e.Profile.Right));
    EXPECT_EQ(e.Profile.Right.Slow.F, 7.0);

    p.Right.Stop.Temp += 1;
    e.SetProfile(p);
    EXPECT_EQ(e.GetDirection(), TNUEditor::Left);
    EXPECT_FALSE(e.ImageLeft->isHidden());
    EXPECT_TRUE(e.ImageRight->isHidden());
    // Switching to the right half shows it unchanged, and copies nothing.
    QTest::mouseClick(e.RadioRight, Qt::LeftButton);
    EXPECT_EQ(e.GetDirection(), TNUEditor::Right);
    EXPECT_EQ(&e.CurrentHalf(), &e.Profile.Right);
    EXPECT_TRUE(e.ImageLeft->isHidden());
    EXPECT_FALSE(e.ImageRight->isHidden());
    e.accept();
    EXPECT_EQ(e.Profile.Right.Stop.Temp, p.Right.Stop.Temp);
    EXPECT_EQ(e.Profile.Left.Stop.Temp, p.Left.Stop.Temp);
}

TEST(CarrierProfileEditor, RampBoxesAndInputs)
{
    TNUEditor e;
    e.SetProfile(Defaults());
    e.show();
    e.EditStartTemp->setFocus();
    e.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&e, vexa3::test::WindowWaitMs));
    e.EditStartTemp->setText("1,5");
    EXPECT_EQ(e.CurrentHalf().Start.Temp, 1500);
    e.RampStep(1, true);
    EXPECT_EQ(e.CurrentHalf().Start.Temp, 2000);
    e.EditStartTemp->setText("10");
    EXPECT_EQ(e.CurrentHalf().Start.Temp, 2000);

    TScriptedPrompt prompt;
    prompt.PushText("3");
    e.InputValue(1);
    EXPECT_EQ(e.CurrentHalf().Temp.Pos, 50);
    prompt.PushText("0");
    e.InputValue(3);
    EXPECT_EQ(e.CurrentHalf().Stop.Pos, -5);
    prompt.PushText("-4");
    e.InputValue(4);
    EXPECT_EQ(e.CurrentHalf().Start.F, MinSpeed);

    // A handle dragged above the 100 % line sets 100 and sits on that line.
    e.DragHandle(1, 399, -50);
    EXPECT_EQ(e.CurrentHalf().Start.F, 100.0);
    EXPECT_EQ(e.CurrentHalf().Temp.Pos, 300);
    EXPECT_EQ(e.ImageTemp->y() + e.ImageTemp->height(), 40);
    // With the mouse: the search handle pulled far down clamps to the lowest speed.
    const QPoint grab(5, 5);
    QTest::mousePress(e.ImageSlow, Qt::LeftButton, Qt::NoModifier, grab);
    QTest::mouseMove(e.ImageSlow, grab + QPoint(0, 2000));
    QTest::mouseRelease(e.ImageSlow, Qt::LeftButton, Qt::NoModifier, grab + QPoint(0, 2000));
    EXPECT_EQ(e.CurrentHalf().Temp.F, MinSpeed);
}
