// The lift set-up window against the simulated lift over loopback: the control thread runs,
// the window's tick is driven by the test with its own clock, and every answer comes back
// through the window callbacks in this (the UI) thread.
#include "base/progress.h"
#include "base/prompt.h"
#include "base/shape.h"
#include "base/sig_box.h"
#include "control/thread_test_support.h"
#include "devicesetup/lift/lift_sensors.h"
#include "devicesetup/lift/lift_setup.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QTabWidget>
#include <QAction>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <gtest/gtest.h>

using ctlsim::Device;

namespace {

const QColor Lime(0, 255, 0);

class LiftSetupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.Start()) << sim.LastError();
        rig = std::make_unique<threadtest::Rig>("127.0.0.", sim.Port(), threadtest::FastTiming(), &sync);
        threadtest::MatchSim(*rig, sim);
        // The progress windows of the base library, as the program's own slots see them.
        rig->windows.FormToAdam.Bind([] { return ThreadWindows().FormToAdam.Get(); });
        rig->windows.FormProgressUpdate.Bind([] { return ThreadWindows().FormProgressUpdate.Get(); });
        rig->thread->Start();
        w = std::make_unique<TLiftSetup>(nullptr, rig->thread.get(), nullptr, &rig->setup, &rig->unpacker);
        w->Timer1->stop();
        w->Clock = [this] { return now; };
        w->DriveJob.Clock = w->Clock;
        ASSERT_TRUE(Until([&] {
            Tick();
            return w->SB1[1]->text() == QString::fromUtf8("Подъёмник на связи...");
        })) << "the lift never answered";
    }
    void TearDown() override
    {
        w.reset();
        rig.reset();
        threadtest::ExpectNoOracleFlags(sim);
    }
    void Tick() { w->Timer1Timer(); }
    // Serves the thread's synchronised calls until done() holds; false after 20 s.
    bool Until(const std::function<bool()> &done, int ms = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > ms)
                return false;
            QApplication::processEvents(QEventLoop::AllEvents, 2);
        }
        return true;
    }
    int Motor() const { return sim.CountRequests(Device::Lift, "MOTORCMD"); }
    // Lift requests whose text holds the part.
    int Sent(const std::string &part) const
    {
        int n = 0;
        for (const ctlsim::FrameRecord &f : sim.Frames())
            n += f.dir == ctlsim::FrameRecord::Dir::In && f.address == 3 && f.text.find(part) != std::string::npos;
        return n;
    }
    // Runs the job to its end: ticks while answers flow, the clock standing still.
    bool RunJob()
    {
        return Until([&] {
            Tick();
            return !w->DriveJob.Running();
        });
    }
    QString Verdict() const { return FormProgress ? FormProgress->Label2->text() : QString(); }
    void SetAllRequired()
    {
        for (int i = 0; i < LiftDriveParamCount(); ++i)
            sim.SetDriveRegister(LIFT_DRIVE_PARAMS[size_t(i)].Index, LIFT_DRIVE_PARAMS[size_t(i)].Required);
    }
    std::vector<QString> Lines() const
    {
        std::vector<QString> out;
        for (int i = 0; i < w->ListBox1->count(); ++i)
            out.push_back(w->ListBox1->item(i)->text());
        return out;
    }

    ctlsim::ControllerSim sim{threadtest::SimAt("127.0.0.", 20)};
    TQtThreadSync sync;
    std::unique_ptr<threadtest::Rig> rig;
    std::unique_ptr<TLiftSetup> w;
    uint32_t now = 1000;
};

TEST_F(LiftSetupTest, CheckOfARightInverterIsGreen)
{
    SetAllRequired();
    w->sButtonPrivodCheckClick();
    ASSERT_TRUE(RunJob());
    EXPECT_EQ(Verdict(), QString::fromUtf8("Ввод в эксплуатацию уже выполнен! Привод настроен ПРАВИЛЬНО !..."));
    EXPECT_NE(FormProgress->Label2->styleSheet().indexOf("0,128,0"), -1);
    int reads = 0, regs = 0;
    for (const QString &l : Lines()) {
        reads += l.startsWith(QString::fromUtf8("Чтение регистра "));
        regs += l.startsWith("Reg[");
        EXPECT_EQ(l.indexOf(QString::fromUtf8("вместо")), -1) << l.toStdString();
    }
    EXPECT_EQ(reads, LiftDriveParamCount());
    EXPECT_EQ(regs, LiftDriveParamCount());
    // The job ends with a stop telegram to the drive.
    EXPECT_TRUE(Until([&] { return Sent("MOTORCMD:0200050002") > 0; }));
}

TEST_F(LiftSetupTest, CheckNamesAWrongRegisterAndCommissioningWritesIt)
{
    SetAllRequired();
    sim.SetDriveRegister(8462, 0);
    // Answers count whichever tab is shown.
    w->sPageControl1->setCurrentWidget(w->sTabSheet2);
    w->sButtonPrivodCheckClick();
    ASSERT_TRUE(RunJob());
    EXPECT_EQ(Verdict(), QString::fromUtf8("Необходимо выполнить ввод в эксплуатацию !..."));
    EXPECT_NE(FormProgress->Label2->styleSheet().indexOf("255,0,0"), -1);
    const std::vector<QString> lines = Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), QString::fromUtf8("Регистр 101: 0 вместо 1")), lines.end());
    EXPECT_EQ(sim.DriveRegister(8462), 0); // a check writes nothing

    TScriptedPrompt prompt;
    prompt.PushResult(QDialog::Accepted);
    QTest::mouseClick(w->sButton3, Qt::LeftButton);
    ASSERT_TRUE(RunJob());
    EXPECT_EQ(Verdict(), QString::fromUtf8("Привод настроен и готов к работе..."));
    EXPECT_EQ(sim.DriveRegister(8462), 1);
}

TEST_F(LiftSetupTest, SilentInverterFailsAfterTenSends)
{
    sim.SetDriveSilent(true);
    w->sButtonPrivodCheckClick();
    Tick(); // opens the window
    const int before = Motor();
    for (int send = 1; send <= 10; ++send) {
        if (send > 1)
            now += TLiftDriveJob::AnswerWaitMs;
        Tick();
        ASSERT_TRUE(Until([&] { return Motor() == before + send; })) << "send " << send;
    }
    EXPECT_TRUE(w->DriveJob.Running());
    now += TLiftDriveJob::AnswerWaitMs;
    Tick();
    EXPECT_FALSE(w->DriveJob.Running());
    EXPECT_EQ(Verdict(), QString::fromUtf8("Не удаётся прочитать регистр номер 100"));
    // Ten reads of row 0 and the final stop telegram: nothing more.
    EXPECT_TRUE(Until([&] { return Motor() == before + 11; }));
    EXPECT_EQ(Sent("MOTORCMD:02008631"), 10);
}

TEST_F(LiftSetupTest, Address254ForRowsButNotForTheReset)
{
    SetAllRequired();
    w->mAdr254->trigger();
    w->sButtonPrivodCheckClick();
    ASSERT_TRUE(RunJob());
    EXPECT_EQ(Sent("MOTORCMD:02FE8631"), LiftDriveParamCount());
    EXPECT_EQ(Sent("MOTORCMD:02008631"), 0);

    // Commissioning writes to 254 as well: register 8462 (0x00210E) gets its 1.
    sim.SetDriveRegister(8462, 0);
    TScriptedPrompt prompt;
    prompt.PushResult(QDialog::Accepted);
    QTest::mouseClick(w->sButton3, Qt::LeftButton);
    ASSERT_TRUE(RunJob());
    EXPECT_EQ(Verdict(), QString::fromUtf8("Привод настроен и готов к работе..."));
    EXPECT_EQ(Sent("MOTORCMD:02FE863200210E00000001"), 1);
    EXPECT_EQ(Sent("MOTORCMD:02008632"), 0);
    EXPECT_EQ(sim.DriveRegister(8462), 1);

    prompt.PushResult(QDialog::Accepted);
    w->sButton2Click();
    ASSERT_TRUE(RunJob());
    EXPECT_EQ(Sent("MOTORCMD:020086320021920000000"), 1); // index 8594 = 0x002192, value 2, address 0
    EXPECT_EQ(Verdict(), QString::fromUtf8("Установлены заводские настройки \"Состояние при поставке\"..."));
    EXPECT_EQ(sim.DriveRegister(8461), 1);
}

TEST_F(LiftSetupTest, AResetReplacesTheProgressWindowOfARunningJob)
{
    sim.SetDriveSilent(true);
    w->sButtonPrivodCheckClick();
    Tick();
    QPointer<TFormProgress> first = FormProgress.data();
    ASSERT_TRUE(first);
    TScriptedPrompt prompt;
    prompt.PushResult(QDialog::Accepted);
    w->sButton2Click();
    Tick();
    EXPECT_EQ(w->DriveJob.State, 5);
    ASSERT_TRUE(Until([&] { return first.isNull(); }));
    ASSERT_TRUE(FormProgress);
    // The old window's end leaves the new one's pointer alone.
    EXPECT_NE(FormProgress.data(), first.data());
}

TEST_F(LiftSetupTest, SpeedsWrittenReadBackAsWritten)
{
    // Each group its own speed and ramp, none the simulator's defaults.
    w->SetFastSpeed(80.0, 1500);
    w->SetSlowSpeed(7.5, 800);
    w->SetUltraSlowSpeed(3.0, 300);
    w->ButtonWriteLiftClick();
    ASSERT_TRUE(Until([&] { return w->ShapeMoveSlow->BrushColor() == Lime; }));
    // On the wire: address 0, enabled, speed 16384 = 100 %, ramp in ms.
    EXPECT_EQ(Sent("WRITE:FAST=0200050006333305DCD8"), 1);
    EXPECT_EQ(Sent("WRITE:SLOW=020005000604CD0320EB"), 1);
    EXPECT_EQ(Sent("WRITE:ULTRASLOW=020005000601EC012CC1"), 1);
    QSlider *sliders[] = {w->TrackBarFastF,       w->TrackBarFastTemp,     w->TrackBarSlowF,
                          w->TrackBarSlowTemp,    w->TrackBarUltraSlowF,   w->TrackBarUltraSlowTemp};
    for (QSlider *s : sliders)
        s->setValue(s->minimum() + 1);
    EXPECT_EQ(w->ShapeMoveSlow->BrushColor(), QColor(Qt::red));
    w->sButton1Click();
    ASSERT_TRUE(Until([&] { return w->ShapeMoveSlow->BrushColor() == Lime; }));
    const int read[] = {800, 1500, 75, 800, 30, 300};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(sliders[i]->value(), read[i]) << sliders[i]->objectName().toStdString();
    EXPECT_EQ(w->LabelSlowF->text(), QString::fromUtf8("7,5%"));
    EXPECT_EQ(w->ShapeMoveFast->BrushColor(), Lime);
    EXPECT_EQ(w->ShapeMoveUltraSlow->BrushColor(), Lime);
    // The standard values, 5.0 % read back as 5.0 % and not 4.9 %.
    FormToAdam->close();
    ASSERT_TRUE(Until([] { return FormToAdam.isNull(); }));
    QTest::mouseClick(w->ButtonUstStandart, Qt::LeftButton);
    QTest::mouseClick(w->ButtonWriteLift, Qt::LeftButton);
    ASSERT_TRUE(Until([&] { return w->ShapeMoveSlow->BrushColor() == Lime; }));
    w->TrackBarSlowF->setValue(123);
    QTest::mouseClick(w->sButton1, Qt::LeftButton);
    ASSERT_TRUE(Until([&] { return w->TrackBarSlowF->value() == 50 && w->ShapeMoveSlow->BrushColor() == Lime; }));
    EXPECT_EQ(w->LabelSlowF->text(), QString::fromUtf8("5,0%"));
}

TEST_F(LiftSetupTest, DirectDriveVectorsAndTheDeadMan)
{
    w->show();
    for (int i = 0; i < w->sPageControl1->count(); ++i)
        if (w->sPageControl1->widget(i)->isAncestorOf(w->BitBtnMotorUp))
            w->sPageControl1->setCurrentIndex(i);
    w->BitBtnMotorUpClick();
    ASSERT_TRUE(Until([&] { return Sent("MOTORCMD:0200050006066609C4AC") == 1; }));
    EXPECT_TRUE(w->ProgressBarMotor->isVisible());
    // The dead-man stops the drive after 10 s, counting time, not ticks, and also while a
    // job runs.
    w->sButtonPrivodCheckClick();
    now += 9999;
    Tick();
    EXPECT_EQ(Sent("MOTORCMD:0200050002000009C4C8"), 0);
    EXPECT_TRUE(w->ProgressBarMotor->isVisible());
    now += 1;
    Tick();
    ASSERT_TRUE(Until([&] { return Sent("MOTORCMD:0200050002000009C4C8") >= 1; }));
    EXPECT_FALSE(w->ProgressBarMotor->isVisible());
    EXPECT_TRUE(Until([&] { return !sim.Lift().moving; }));
}

TEST_F(LiftSetupTest, ClosingTheWindowStopsADirectMove)
{
    w->show();
    w->BitBtnMotorUpClick();
    ASSERT_TRUE(Until([&] { return Sent("MOTORCMD:0200050006066609C4AC") == 1; }));
    w->close();
    ASSERT_TRUE(Until([&] { return Sent("MOTORCMD:0200050002000009C4C8") == 1; }));
    EXPECT_TRUE(Until([&] { return !sim.Lift().moving; }));
}

TEST_F(LiftSetupTest, FloorsAndActuatorTexts)
{
    for (int pos = 1; pos <= 3; ++pos) {
        w->UpDownFloor->setValue(pos);
        w->ButtonGoClick();
        const std::string f = "GO:F=" + std::to_string(pos - 1);
        ASSERT_TRUE(Until([&] { return Sent(f) == 1; })) << f;
        ASSERT_TRUE(Until([&] { return Tick(), !sim.Lift().moving && rig->thread->QueuedCommands() == 0; }));
    }
    EXPECT_EQ(Sent("GO:F=3"), 0);
    w->RadioGroupAct->SetItemIndex(2);
    w->ButtonActOut->click();
    EXPECT_TRUE(Until([&] { return Sent("WRITE:ACT=OUT") == 1; }));
    w->RadioGroupAct->SetItemIndex(1);
    w->ButtonActStop->click();
    EXPECT_TRUE(Until([&] { return Sent("WRITE:ACT2=STOP") == 1; }));
    w->sButtonActuatorsIn->click();
    EXPECT_TRUE(Until([&] { return Sent("ACTUATORS:IN") == 1; }));
}

// With the carrier in the lift's way neither a floor move nor a direct move starts, and the
// window's status line tells why.
TEST_F(LiftSetupTest, FloorAndDirectMovesWaitForTheCarrierOutOfTheWay)
{
    sim.SetCarrier(100, 0);
    const QString why = QString::fromUtf8("Носитель в зоне подъёмника: движение подъёмника запрещено...");
    w->UpDownFloor->setValue(2);
    QTest::mouseClick(w->ButtonGo, Qt::LeftButton);
    ASSERT_TRUE(Until([&] { return Tick(), w->SB2[2]->text() == why; }));
    rig->thread->SetCommandResult("");
    QTest::mouseClick(w->BitBtnMotorUp, Qt::LeftButton);
    ASSERT_TRUE(Until([&] { return Tick(), w->SB2[2]->text() == why; }));
    now += TLiftSetup::DirectMoveMs; // the dead-man's stop always goes
    ASSERT_TRUE(Until([&] { return Tick(), Sent("MOTORCMD:0200050002") >= 1; }));
    EXPECT_EQ(Sent("GO:F="), 0);
    EXPECT_EQ(Sent("MOTORCMD:0200050006"), 0);
    EXPECT_FALSE(sim.Lift().moving);
}

TEST_F(LiftSetupTest, ManualRegisterWriteIsReadBackAndEndsWithAStop)
{
    w->EditReg->setText("8461");
    w->EditRegNewValue->setText("2");
    w->sButtonWriteClick();
    ASSERT_TRUE(Until([&] {
        Tick();
        return w->ManualWriteIndex == 0 && w->ManualReadIndex == 0 && Sent("MOTORCMD:0200050002") == 1;
    }));
    EXPECT_EQ(sim.DriveRegister(8461), 2);
    EXPECT_EQ(w->EditRegValue->text(), "2");
    EXPECT_FALSE(w->MoveStopRunning());
    w->ComboBoxRegClick(15); // "812:8599 Таймаут RS-485 (2000)"
    EXPECT_EQ(w->EditReg->text(), "8599");
    EXPECT_TRUE(Until([&] { return Sent("MOTORCMD:0200863100219700000000") == 1; }));
}

TEST_F(LiftSetupTest, FirmwareUploadReachesTheLiftWholeAndAnEmptyFileIsRefused)
{
    vexa3::test::TempDir dir;
    const QString empty = QString::fromStdString(dir.path() + "empty.exe");
    QFile(empty).open(QIODevice::WriteOnly);
    TScriptedPrompt prompt;
    w->EditUpdateName->setText(empty);
    w->ButtonUpdatePOClick();
    EXPECT_TRUE(FormProgressUpdate.isNull());
    ASSERT_EQ(prompt.History().size(), 1u); // the refusal, no question
    EXPECT_EQ(Sent("UPDATE"), 0);

    const QString file = QString::fromStdString(dir.path() + "lift.exe");
    QByteArray data;
    for (int i = 0; i < 300; ++i)
        data.append(char(i * 7));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    w->EditUpdateName->setText(file);
    prompt.PushResult(QDialog::Accepted);
    w->ButtonUpdatePOClick();
    ASSERT_EQ(prompt.History().size(), 2u);
    EXPECT_NE(prompt.History().back().text.indexOf("lift.exe (300"), -1) << prompt.History().back().text.toStdString();
    ASSERT_TRUE(FormProgressUpdate);
    ASSERT_TRUE(Until([&] { return sim.FirmwareUpdates() == 1; }));
    const std::vector<uint8_t> got = sim.Firmware();
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(got.data()), int(got.size())), data);
}

} // namespace

// Ctrl+V and Ctrl+U open their tabs with the focus in the floor spin box too, and the
// spin box keeps its text: the window sees the keys first.
TEST(LiftSetupWindow, HiddenTabsOpenWhateverHasTheFocus)
{
    SETUP_PARAMS setup;
    TLiftSetup w(nullptr, nullptr, nullptr, &setup, nullptr);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    const int vvod = w.sPageControl1->indexOf(w.TabSheetVvod);
    const int update = w.sPageControl1->indexOf(w.TabSheetUpdate);
    QGuiApplication::clipboard()->setText("7");
    w.UpDownFloor->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() != nullptr; }, 1000));
    ASSERT_EQ(QApplication::focusWidget()->window(), &w);
    const QString text = w.UpDownFloor->text();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(w.sPageControl1->isTabVisible(vvod));
    EXPECT_EQ(w.UpDownFloor->text(), text);
    EXPECT_FALSE(w.sPageControl1->isTabVisible(update));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_U, Qt::ControlModifier);
    EXPECT_TRUE(w.sPageControl1->isTabVisible(update));
    w.close();
}

TEST(LiftSetupWindow, LampsLevelsAndErrors)
{
    SETUP_PARAMS setup;
    setup.UseRaspak = false;
    TLiftSetup w(nullptr, nullptr, nullptr, &setup, nullptr);
    EXPECT_EQ(w.InputCaption[11]->text(), QString::fromUtf8("Датчик безопасности эт.3"));
    EXPECT_FALSE(w.sPageControl1->isTabVisible(w.sPageControl1->indexOf(w.TabSheetVvod)));
    EXPECT_FALSE(w.sPageControl1->isTabVisible(w.sPageControl1->indexOf(w.TabSheetUpdate)));
    QKeyEvent ctrlV(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QApplication::sendEvent(&w, &ctrlV);
    EXPECT_TRUE(w.sPageControl1->isTabVisible(w.sPageControl1->indexOf(w.TabSheetVvod)));
    EXPECT_FALSE(w.sPageControl1->isTabVisible(w.sPageControl1->indexOf(w.TabSheetUpdate)));
    QKeyEvent ctrlU(QEvent::KeyPress, Qt::Key_U, Qt::ControlModifier);
    QApplication::sendEvent(&w, &ctrlU);
    EXPECT_TRUE(w.sPageControl1->isTabVisible(w.sPageControl1->indexOf(w.TabSheetUpdate)));
    LIFT_STATE s;
    s.Valid = true;
    struct Case {
        uint16_t inputs;
        TShape *level;
    } cases[] = {{0x00C0, w.ShapeLevelOverUp}, {0x0010, w.ShapeLevelOverDown}, {0x0060, w.ShapeLevelFloor1},
                 {0x0020, w.ShapeLevelFloor2}, {0x00A0, w.ShapeLevelFloor3}, {0x0040, w.ShapeLevelUnknown}};
    for (const Case &c : cases) {
        s.Inputs = c.inputs;
        w.ShowLiftState(true, s);
        EXPECT_EQ(w.ImageLift->y(), c.level->y() + 2) << c.inputs;
    }
    s.Inputs = 0x0011;
    s.Outputs = 0xA0;
    w.ShowLiftState(true, s);
    EXPECT_EQ(w.InputLamp[0]->BrushColor(), Lime);
    EXPECT_EQ(w.InputLamp[1]->BrushColor(), QColor(192, 192, 192));
    EXPECT_EQ(w.FrameLiftSensors->DS_Sensor_F2->BrushColor(), Lime);
    EXPECT_EQ(w.Shape1Begin->BrushColor(), Lime);
    EXPECT_EQ(w.ShapeMotor2->BrushColor(), Lime);
    EXPECT_FALSE(w.ImageActRight->isHidden());
    EXPECT_TRUE(w.ImageActLeft->isHidden());
    EXPECT_TRUE(w.PanelError->isHidden());
    s.Error = 5;
    w.ShowLiftState(true, s);
    EXPECT_FALSE(w.PanelError->isHidden());
    EXPECT_EQ(w.LabelError->text().toStdString(), LiftErrorCodeText(5));
    const QColor first = w.LabelError->palette().color(QPalette::WindowText);
    w.Timer1Timer();
    const QColor second = w.LabelError->palette().color(QPalette::WindowText);
    w.Timer1Timer();
    EXPECT_NE(first, second);
    EXPECT_NE(second, w.LabelError->palette().color(QPalette::WindowText));
    w.ShowLiftState(false, s);
    EXPECT_EQ(w.InputLamp[0]->BrushColor(), QColor(Qt::gray));
    EXPECT_TRUE(w.ImageLift->isHidden());
    EXPECT_EQ(LiftErrorCodeText(9999), "Номер ошибки: 9999");
}

TEST(LiftSetupWindow, StripsAfterClear)
{
    TLiftSetup w(nullptr, nullptr, nullptr, nullptr, nullptr);
    LIFT_STATE s;
    s.Valid = true;
    s.Inputs = 0x0200;
    w.ButtonMonitorClearClick();
    w.ShowLiftState(true, s);
    EXPECT_EQ(w.SigBoxes[0]->Cursor, 0);
    EXPECT_EQ(w.SigBoxes[0]->Cells[0], 0);
    w.ShowLiftState(true, s);
    EXPECT_EQ(w.SigBoxes[0]->Cells[0], 1);
    EXPECT_EQ(w.SigBoxes[7]->Cursor, 1);
}

TEST(LiftSetupWindow, SpeedDialogsAndStandardValues)
{
    TLiftSetup w(nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(w.TrackBarSlowF->value(), 50);
    EXPECT_EQ(w.ShapeMoveSlow->BrushColor(), QColor(192, 192, 192));
    w.ButtonUstStandartClick();
    EXPECT_EQ(w.ShapeMoveSlow->BrushColor(), QColor(192, 192, 192)); // nothing changed
    TScriptedPrompt prompt;
    prompt.PushText("80");
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w.LabelSlowF, &release);
    EXPECT_EQ(w.TrackBarSlowF->value(), 500);
    EXPECT_EQ(w.ShapeMoveSlow->BrushColor(), QColor(Qt::red));
    prompt.PushText("0,02");
    QApplication::sendEvent(w.LabelUltraSlowTemp, &release);
    EXPECT_EQ(w.TrackBarUltraSlowTemp->value(), 100); // the shortest ramp a telegram carries
    EXPECT_EQ(w.LabelUltraSlowTemp->text().toStdString(), "0,10 c"); // seconds with the decimal comma
    w.OnSpeedsRead([] { SEW_PD p; p.Set(5.0, 500); return p; }(), [] { SEW_PD p; p.Set(5.0, 500); return p; }(),
                   [] { SEW_PD p; p.Set(2.0, 100); return p; }());
    EXPECT_EQ(w.TrackBarFastF->value(), 50);
    EXPECT_EQ(w.ShapeMoveFast->BrushColor(), Lime);
}
