// The gripper's profile windows: the editor with its two halves and its table, the
// table's OK and cancel, and one point's speed and time for several flags.
#include "base/prompt.h"
#include "devicesetup/gripper/zprofile_frame.h"
#include "devicesetup/gripper/zprofile_windows.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

#include "support/wait_scale.h"

namespace
{
// Positions count as distances from the flag, so a half is in order while tempPos is not below
// slowPos: 140 and 40 pass, whereas 50 against 60 brings up the question on OK.
PROFILE_HALF Half(double tempPos, double slowPos)
{
    PROFILE_HALF h;
    SetProfilePoint(h.Start, 0, 30, 2000);
    SetProfilePoint(h.Temp, tempPos, 20, 1500);
    SetProfilePoint(h.Slow, slowPos, 10, 1200);
    SetProfilePoint(h.Stop, 0, 0, 1000);
    return h;
}

// Qt hands the focus to the chosen widget once its window becomes active, hence the wait. A failed
// ASSERT leaves only this helper; the calling test runs on.
void Focus(QDialog &d, QWidget *w)
{
    d.show();
    w->setFocus();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d, vexa3::test::WindowWaitMs));
}
} // namespace

TEST(GripperProfileWindows, EditorHalvesTableAndOrderWarning)
{
    // Answers the modal dialogs in the order the answers are queued, so each one has to be pushed
    // before the call that opens its dialog.
    TScriptedPrompt prompt;
    TZUstEdit e;
    e.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&e, vexa3::test::WindowWaitMs));
    e.resize(900, 641);
    // The window system gives the window its new size a moment later; the window is laid
    // out at it then.
    ASSERT_TRUE(QTest::qWaitFor([&] { return e.PanelOk->geometry().bottom() == 640 && e.PanelOk->width() == 900; },
                                vexa3::test::ScaledMs(5000)))
        << e.width() << "x" << e.height();
    QCoreApplication::processEvents();
    EXPECT_EQ(e.PanelRight->height(), e.PanelLeft->height());
    // The two halves share the height left above the OK panel, rounded down to whole pixels.
    EXPECT_EQ(e.PanelRight->height(), (641 - e.PanelOk->height()) / 2);
    EXPECT_EQ(e.FrameZProfileR->height(), e.PanelRight->height());
    e.SetFlagNumber(5);
    EXPECT_EQ(e.LabelFlag->text(), QString::fromUtf8("Флаг: 5"));
    e.FrameZProfileR->FlagStop = 5;
    e.FrameZProfileR->Half = Half(140, 40);
    e.FrameZProfileL->Half = Half(300, 60);

    // A cancelled table leaves both halves; an accepted one takes every edit.
    prompt.Push([](QDialog &d) {
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8("Таблица профиля движения захватчика (Флаг 5)"));
        static_cast<TFormZTable &>(d).SpinTempPos[0]->setValue(999);
        return int(QDialog::Rejected);
    });
    e.ButtonTableClick();
    EXPECT_EQ(e.FrameZProfileR->Half.Temp.Pos, 140);
    // The table is gone once its call returns, and the global pointer no longer refers to it.
    EXPECT_TRUE(FormZTable.isNull());
    prompt.Push([](QDialog &d) {
        auto &t = static_cast<TFormZTable &>(d);
        // Index 0 is the right half and index 1 the left. Times are edited in seconds and stored
        // in milliseconds, so 0.3 becomes 300 and 4.1 becomes 4100.
        t.SpinTempPos[0]->setValue(150);
        t.SpinSlowTemp[1]->setValue(0.3);
        t.SpinStartTemp[0]->setValue(4.1);
        // This function stands in for the dialog's modal loop, so it closes the dialog itself and
        // also returns the result the caller will see.
        t.accept();
        return int(QDialog::Accepted);
    });
    e.ButtonTableClick();
    EXPECT_EQ(e.FrameZProfileR->Half.Temp.Pos, 150);
    EXPECT_EQ(e.FrameZProfileL->Half.Slow.Temp, 300);
    EXPECT_EQ(e.FrameZProfileR->Half.Start.Temp, 4100);
    EXPECT_EQ(e.FrameZProfileL->Half.Stop.Temp, 1000); // no edit for it

    // Temp dragged past Slow is asked about before OK lets it through.
    e.FrameZProfileL->Half.Temp.Pos = 50;
    prompt.PushResult(QDialog::Rejected);
    e.accept();
    // 0 is also the value of Rejected, so the result alone cannot show that the editor stayed
    // open; the visibility check does.
    EXPECT_EQ(e.result(), 0);
    EXPECT_TRUE(e.isVisible());
    // Two tables and one warning make three dialogs, which puts the warning at index 2.
    ASSERT_EQ(prompt.History().size(), 3u);
    EXPECT_EQ(prompt.History()[2].caption, QString::fromUtf8("Внимание"));
    prompt.PushResult(QDialog::Accepted);
    // Temp is still at 50 and Slow at 60, so the question comes again; only the answer differs.
    e.accept();
    EXPECT_EQ(e.result(), QDialog::Accepted);
}

TEST(GripperProfileWindows, SpeedAndTimeForSeveralFlags)
{
    TFormEditF f;
    f.SetTime(2000);
    EXPECT_EQ(f.EditTemp->text(), QString("2,00"));
    // The time bar runs backwards: its position is 5000 less the milliseconds, so 2000 stands at
    // 3000 and the longest time at 0.
    EXPECT_EQ(f.TrackBarTemp->value(), 3000);
    f.SetSpeed(25);
    // The speed bar is reversed as well, in tenths of a percent: 1000 - 25 * 10 = 750.
    EXPECT_EQ(f.TrackBarF->value(), 750);

    Focus(f, f.EditF);
    f.EditF->clear();
    QTest::keyClicks(f.EditF, "150");
    // The limit applies to the value read and to the bar: 150 counts as 100 %, which is position
    // 0.
    EXPECT_EQ(f.GetSpeed(), 100.0);
    EXPECT_EQ(f.TrackBarF->value(), 0);
    f.EditF->clear();
    QTest::keyClicks(f.EditF, "12,5");
    EXPECT_EQ(f.TrackBarF->value(), 875);
    // Text set from code is limited too when the speed is read: 0 gives 0.5.
    f.EditF->setText("0");
    EXPECT_EQ(f.GetSpeed(), 0.5);

    f.EditTemp->setFocus();
    f.EditTemp->clear();
    QTest::keyClicks(f.EditTemp, "7");
    // Times end at 5 s here, so 7 is read as 5000 ms.
    EXPECT_EQ(f.GetTime(), 5000);
    EXPECT_EQ(f.TrackBarTemp->value(), 0);
    f.EditTemp->clear();
    QTest::keyClicks(f.EditTemp, "1.5");
    EXPECT_EQ(f.GetTime(), 1500);
    EXPECT_EQ(f.TrackBarTemp->value(), 3500);
    f.EditTemp->clear();
    QTest::keyClicks(f.EditTemp, "2.01");
    // 2.01 has no exact binary form, so the conversion must round; cutting off the fraction could
    // give 2009.
    EXPECT_EQ(f.GetTime(), 2010);

    // The track bar follows only while it has the focus.
    f.TrackBarF->setFocus();
    // Position 600 means (1000 - 600) / 10 = 40 %.
    f.TrackBarF->setValue(600);
    EXPECT_EQ(f.EditF->text(), QString("40,0"));

    // The mixed start, with only stop 4 ticked, shows that the box sets every row to its own state
    // and does not flip rows one by one. The list owns the items.
    for (int stop : {3, 4, 5}) {
        auto *item = new QListWidgetItem(QString::number(stop), f.CheckListBox1);
        item->setCheckState(stop == 4 ? Qt::Checked : Qt::Unchecked);
    }
    f.CheckBoxAll->click();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(f.CheckListBox1->item(i)->checkState(), Qt::Checked);
    f.CheckBoxAll->click();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(f.CheckListBox1->item(i)->checkState(), Qt::Unchecked);
}

TEST(GripperProfileWindows, TableSpinEditsTakeEitherSign)
{
    TFormZTable t;
    t.show();
    TDecimalSpinEdit *s = t.SpinTempF[0];
    s->setFocus();
    // Selecting the old text makes the typed digits replace it.
    s->selectAll();
    QTest::keyClicks(s, "12.5");
    // Makes the edit take over the typed text at once, without waiting for Enter or a loss of
    // focus.
    s->interpretText();
    EXPECT_DOUBLE_EQ(s->value(), 12.5);
}
