// The gripper's flag dialog, flag wizard with its default sets, and the sensor window.
#include "base/ini_file.h"
#include "base/shape.h"
#include "base/small_dialogs.h"
#include "devicesetup/gripper/zahvat_sensors.h"
#include "devicesetup/gripper/zflag_dialogs.h"
#include "devicesetup/ini_text.h"
#include "support/temp_dir.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

// Drives the gripper's dialogs and its sensor window directly through their widgets and handlers.
// The wizard tests pass values through an ini file: a new wizard fills its frames from the file,
// the buttons change only the frames, and OK writes the sets back. The sensor test feeds words to
// one window and reads its lamp colours and a recorded list of beeps. That window remembers the
// last word and a hold-off between calls, so the steps there depend on their order.
TEST(GripperFlagDialog, StopList)
{
    TFormEditZFlag d;
    for (int stop : {15, 5, 12, 5, 15})
        d.AddStop(stop);
    // Five calls leave three rows in the order of first arrival: 15, 5, 12. Sorting would put 12
    // in row 1.
    ASSERT_EQ(d.ListBoxFlags->count(), 3);
    EXPECT_EQ(d.ListBoxFlags->item(1)->text(), "5");
    EXPECT_EQ(d.ListBoxFlags->item(2)->text(), "12");
    d.EditStop->setText("7");
    d.ListBoxFlagsDblClick(); // nothing selected
    EXPECT_EQ(d.EditStop->text(), "7");
    d.ListBoxFlags->setCurrentRow(2);
    d.ListBoxFlagsDblClick();
    EXPECT_EQ(d.EditStop->text(), "12");
}

class GripperWizard : public ::testing::Test, protected IniTextFile
{
};

TEST_F(GripperWizard, StandardSetWrittenOnOkOnly)
{
    auto ini = Ini();
    {
        // The inner scope destroys the first wizard before the file is checked, so a write on
        // closing would be noticed too.
        TZahMaster m(nullptr, ini.get());
        EXPECT_EQ(m.PageControl1->currentIndex(), 0);
        // The first index picks the set (PUT right, PUT left, GET right, GET left), the second the
        // value: StartF, StartRazgon, TempF, TempRazgon, SlowF, SlowRazgon.
        EXPECT_EQ(m.Frames[1][1]->Value, 1.5);
        EXPECT_EQ(m.Frames[0][0]->Value, 30);
        m.show();
        QTest::keyClick(&m, Qt::Key_Escape);
        EXPECT_EQ(m.result(), QDialog::Rejected);
    }
    // The default "none" comes back only if the key is absent, so it proves that Escape wrote
    // nothing.
    EXPECT_EQ(ini->ReadString("ZDEFAULT_PUT_LEFT", "StartRazgon", "none"), "none");
    TZahMaster m(nullptr, ini.get());
    m.ButtonOk->click();
    EXPECT_EQ(m.result(), QDialog::Accepted);
    EXPECT_EQ(ini->ReadString("ZDEFAULT_PUT_LEFT", "StartRazgon", ""), "1.500000");
    EXPECT_EQ(ini->ReadString("ZDEFAULT_GET_LEFT", "SlowF", ""), "4.000000");
}

TEST_F(GripperWizard, StoredValuesAreLimitedAndScaleButtonsRepeat)
{
    // Each stored value lies outside its range: 0.3 is raised to 0.5, 12 is cut to 10 and 0.1 is
    // raised to 0.2. The other sets have no keys and start from the standard values.
    auto ini = Ini("[ZDEFAULT_GET_RIGHT]\r\nStartF=0.3\r\nTempRazgon=12\r\nSlowRazgon=0.1\r\n");
    TZahMaster m(nullptr, ini.get());
    EXPECT_EQ(m.Frames[2][0]->Value, 0.5);
    EXPECT_EQ(m.Frames[2][3]->Value, 10.0);
    EXPECT_EQ(m.Frames[2][5]->Value, 0.2);
    // The factor applies to the standard set, not to the values on screen: two clicks give 30 *
    // 1.5 = 45, not 67.5.
    m.ButtonFast->click();
    m.ButtonFast->click();
    EXPECT_DOUBLE_EQ(m.Frames[0][0]->Value, 45);
    EXPECT_DOUBLE_EQ(m.Frames[0][5]->Value, 1.6);
    // Slow also starts from the standard 20, giving 10; half of the 30 left by Fast would be 15.
    m.ButtonSlow->click();
    EXPECT_DOUBLE_EQ(m.Frames[0][2]->Value, 10);
    m.ButtonStandartClick();
    m.Frames[0][0]->SetValue(1.0);
    m.ButtonMinus1->click();
    EXPECT_EQ(m.Frames[0][0]->Value, 0.5);
    // The step up starts from the limited 0.5, so minus followed by plus ends at 1.5 and not at
    // the original 1.0.
    m.ButtonPlus1->click();
    EXPECT_EQ(m.Frames[0][0]->Value, 1.5);
    EXPECT_EQ(m.Frames[1][0]->Value, 10); // PUT left's start stays
    // A double click on a direction picture restores that half only.
    QTest::mouseDClick(m.Images[0], Qt::LeftButton);
    EXPECT_EQ(m.Frames[0][0]->Value, 30);
    m.SetUseLoading2(true);
    EXPECT_EQ(m.LabelLoadingArea1->text(), QString::fromUtf8("Захватчик на палетоместе погрузки 1"));
}

TEST(GripperExtraSettings, Ranges)
{
    TFormZAdd d;
    d.UpDownZMin->setValue(1500);
    EXPECT_EQ(d.UpDownZMin->value(), 1000);
    d.UpDownZMax->stepUp();
    EXPECT_EQ(d.UpDownZMax->value(), 100);
    d.UpDownDrumSm->setValue(101);
    EXPECT_EQ(d.UpDownDrumSm->value(), 100);
}

TEST(GripperSensorWindow, LampsLinkAndBeep)
{
    auto *w = new TFormZahInputs;
    FormZahInputs = w;
    std::vector<std::string> beeps;
    // The recorder takes the place of the sound. It holds a reference to beeps, so the window must
    // not call it after this test ends.
    w->Beep = [&](const std::string &f) { beeps.push_back(f); };
    // Only bits 0 and 8: two lamps of the window, one of the frame.
    w->ShowSensors(0x0101, true);
    EXPECT_EQ(beeps.size(), 1u); // the first word other than 0 beeps
    for (int bit = 0; bit < 9; ++bit)
        EXPECT_EQ(w->Lamps[bit]->BrushColor(),
                  bit == 0 || bit == 8 ? QColor(0, 255, 0) : QColor(128, 128, 128))
            << bit;
    EXPECT_EQ(w->Lamps[8]->objectName(), "ShapeEye");
    EXPECT_EQ(w->FrameZahvatSensors->HorizontalCargoSensor->BrushColor(), QColor(0, 255, 0));
    EXPECT_EQ(w->FrameZahvatSensors->NositelSensor->BrushColor(), QColor(128, 128, 128));
    const QColor blink = w->ShapeInp->BrushColor();
    // The same word again changes the link lamp's colour but does not beep.
    w->ShowSensors(0x0101, true);
    EXPECT_EQ(beeps.size(), 1u);
    EXPECT_NE(w->ShapeInp->BrushColor(), blink);
    // Without link: every lamp yellow, the link lamp red, nothing remembered.
    w->ShowSensors(0x0002, false);
    for (TShape *lamp : w->Lamps)
        EXPECT_EQ(lamp->BrushColor(), QColor(Qt::yellow));
    EXPECT_EQ(w->ShapeInp->BrushColor(), QColor(Qt::red));
    // The word that came without link was dropped, so 0x0002 still counts as a change in the next
    // linked call.
    EXPECT_EQ(w->LastSensors, 0x0101);
    EXPECT_EQ(beeps.size(), 1u);
    // A change right after a beep waits for the hold-off.
    w->ShowSensors(0x0002, true);
    EXPECT_EQ(beeps.size(), 1u);
    // Two ticks end the hold-off. 0x0003 differs from both 0x0101 and 0x0002, so it is a change
    // whichever of them was remembered.
    w->Timer1Timer();
    w->Timer1Timer();
    w->ShowSensors(0x0003, true);
    EXPECT_EQ(beeps.size(), 2u);
    delete w;
    EXPECT_TRUE(FormZahInputs.isNull());
}
