// The lift set-up window against the simulated lift over loopback: the control thread runs,
// the window's tick is driven by the test with its own clock, and every answer comes back
// through the window callbacks in this (the UI) thread.
#include "base/progress.h"
#include "base/prompt.h"
#include "base/shape.h"
#include "base/sig_box.h"
#include "base/wheel_focus.h"
#include "control/thread_test_support.h"
#include "devicesetup/lift/lift_sensors.h"
#include "devicesetup/lift/lift_setup.h"
#include "control/form_log.h"
#include "support/temp_dir.h"
#include "support/x_screen.h"
#include "devicesetup/label_whole.h"
#include "devicesetup/window_rows.h"
#include "support/wait_scale.h"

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
#include <QStyleOptionSlider>
#include <QSpinBox>
#include <QClipboard>
#include <QComboBox>
#include <QAbstractItemView>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QGuiApplication>
#include <QTest>
#include <gtest/gtest.h>

using ctlsim::Device;

namespace {

// Drives the lift set-up window through its handlers and through real clicks, and judges the
// result at both ends: in the widgets, and in the requests and registers recorded by the simulated
// lift. The fixture replaces the window's timer with Tick() and its clock with a number, so time
// passes only when a test says so. Answers from the control thread arrive only while events are
// processed, which is why nearly each expectation about the lift sits inside Until. The
// LiftSetupWindow tests build the window without a control thread and feed it states by hand.
const QColor Lime(0, 255, 0);

// Owns the simulator, the control thread's rig and the window, and hands each test a window whose
// lift has already answered. Request counts run from the start of the simulator, so a test that
// expects exactly one request also says that SetUp sent none of that kind.
class LiftSetupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.Start()) << sim.LastError();
        // The rig is given the address of sync, so sync has to outlive it.
        rig = std::make_unique<threadtest::Rig>("127.0.0.", sim.Port(), threadtest::FastTiming(), &sync);
        threadtest::MatchSim(*rig, sim);
        // The progress windows of the base library, as the program's own slots see them.
        rig->windows.FormToAdam.Bind([] { return ThreadWindows().FormToAdam.Get(); });
        // The slot is bound to a getter that looks the window up at each call, so a progress
        // window opened or closed later is still the one found.
        rig->windows.FormProgressUpdate.Bind([] { return ThreadWindows().FormProgressUpdate.Get(); });
        rig->thread->Start();
        w = std::make_unique<TLiftSetup>(nullptr, rig->thread.get(), nullptr, &rig->setup, &rig->unpacker);
        // From here on a tick happens only when a test calls Tick(); a timer left running would
        // add ticks at moments the tests do not control.
        w->Timer1->stop();
        // The clock reads the fixture's number through this, so a test moves time by adding to
        // now.
        w->Clock = [this] { return now; };
        // The drive job has a clock of its own and must share the window's, or the job's answer
        // waits and the window's dead-man would run on different times.
        w->DriveJob.Clock = w->Clock;
        // Ticks until the status panel reports the link. Tests that start at once with a command
        // therefore do not race the first poll.
        ASSERT_TRUE(Until([&] {
            Tick();
            return w->SB1[1]->text() == QString::fromUtf8("Подъёмник на связи...");
        })) << "the lift never answered";
    }
    void TearDown() override
    {
        // The window holds raw pointers to the rig's thread, set-up and unpacker, so it must go
        // before the rig.
        w.reset();
        rig.reset();
        // Asked last, when the rig is gone and no further request can change what the simulator
        // has noted.
        threadtest::ExpectNoOracleFlags(sim);
    }
    // One timer period of the window, run in the calling thread. It does not move the clock.
    void Tick() { w->Timer1Timer(); }
    // Serves the thread's synchronised calls until done() holds; false after 20 s.
    bool Until(const std::function<bool()> &done, int ms = 20000)
    {
        // Real time, not the test's clock: the limit must run out even while now stands still.
        QElapsedTimer t;
        t.start();
        // The condition is tried before the limit, so it runs at least once and a result that is
        // already there returns at once. Callers put Tick() into it, so it may run many times and
        // have effects.
        while (!done()) {
            if (t.elapsed() > ms)
                return false;
            // Handles what is pending for at most 2 ms and returns early when nothing is, so the
            // loop keeps asking rather than sleeping. Without this call the answers for the UI
            // thread would never be delivered.
            QApplication::processEvents(QEventLoop::AllEvents, 2);
        }
        return true;
    }
    // Counts drive telegrams whatever their content; Sent narrows them down by text.
    int Motor() const { return sim.CountRequests(Device::Lift, "MOTORCMD"); }
    // Lift requests whose text holds the part.
    int Sent(const std::string &part) const
    {
        int n = 0;
        // Only frames that came in at address 3, the lift's, count; the bool adds 0 or 1. The part
        // may stand anywhere in the text, so a shortened telegram such as "MOTORCMD:0200050006"
        // matches a run at whatever speed and ramp.
        for (const ctlsim::FrameRecord &f : sim.Frames())
            n += f.dir == ctlsim::FrameRecord::Dir::In && f.address == 3 && f.text.find(part) != std::string::npos;
        return n;
    }
    // Runs the job to its end: ticks while answers flow, the clock standing still.
    bool RunJob()
    {
        // Ticks before it looks, so a job that needs a tick to get going is not missed. A job that
        // is not running at all also ends the wait, so callers check the verdict text as well.
        // With the clock still, no answer wait can expire here: a lost answer ends in the 20 s
        // limit instead.
        return Until([&] {
            Tick();
            return !w->DriveJob.Running();
        });
    }
    // Empty when there is no progress window, so a comparison fails with a readable text instead
    // of following a null pointer.
    QString Verdict() const { return FormProgress ? FormProgress->Label2->text() : QString(); }
    void SetAllRequired()
    {
        // Gives the simulated inverter the table's required value in each row, so a check finds no
        // difference until a test changes a register.
        for (int i = 0; i < LiftDriveParamCount(); ++i)
            sim.SetDriveRegister(LIFT_DRIVE_PARAMS[size_t(i)].Index, LIFT_DRIVE_PARAMS[size_t(i)].Required);
    }
    std::vector<QString> Lines() const
    {
        // A copy of the list's texts, which stays usable when the job adds lines or the list is
        // cleared.
        std::vector<QString> out;
        for (int i = 0; i < w->ListBox1->count(); ++i)
            out.push_back(w->ListBox1->item(i)->text());
        return out;
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // window goes before the rig, and the rig before sync and the simulator, also when SetUp stops
    // half-way.
    ctlsim::ControllerSim sim{threadtest::SimAt("127.0.0.", 20)};
    TQtThreadSync sync;
    std::unique_ptr<threadtest::Rig> rig;
    std::unique_ptr<TLiftSetup> w;
    // Milliseconds as the window and its job see them. They stand still until a test adds to them.
    uint32_t now = 1000;
};

// With each register as the table wants it, the check must read each row exactly once, report no
// difference and end with the green verdict.
TEST_F(LiftSetupTest, CheckOfARightInverterIsGreen)
{
    SetAllRequired();
    // The handler is called directly, so the test does not depend on the button's tab being open.
    w->sButtonPrivodCheckClick();
    ASSERT_TRUE(RunJob());
    EXPECT_EQ(Verdict(), QString::fromUtf8("Ввод в эксплуатацию уже выполнен! Привод настроен ПРАВИЛЬНО !..."));
    EXPECT_NE(FormProgress->Label2->styleSheet().indexOf("0,128,0"), -1);
    int reads = 0, regs = 0;
    for (const QString &l : Lines()) {
        reads += l.startsWith(QString::fromUtf8("Чтение регистра "));
        regs += l.startsWith("Reg[");
        // A differing register is listed as "found instead of required", so this word must not
        // occur in a line of a clean run.
        EXPECT_EQ(l.indexOf(QString::fromUtf8("вместо")), -1) << l.toStdString();
    }
    // Equal counts of reads and results mean that no row was skipped and none had to be asked
    // twice.
    EXPECT_EQ(reads, LiftDriveParamCount());
    EXPECT_EQ(regs, LiftDriveParamCount());
    // The job ends with a stop telegram to the drive.
    EXPECT_TRUE(Until([&] { return Sent("MOTORCMD:0200050002") > 0; }));
}

// One wrong register goes through both jobs: the check must name it and leave it alone, and
// commissioning must then put it right.
TEST_F(LiftSetupTest, CheckNamesAWrongRegisterAndCommissioningWritesIt)
{
    SetAllRequired();
    // Index 8462 is the row that the window calls 101; its required value is 1, so 0 must give the
    // line "Регистр 101: 0 вместо 1".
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
    // The answer is queued before the click, because the question is asked and answered inside the
    // click's own handler.
    prompt.PushResult(QDialog::Accepted);
    QTest::mouseClick(w->sButton3, Qt::LeftButton);
    ASSERT_TRUE(RunJob());
    EXPECT_EQ(Verdict(), QString::fromUtf8("Привод настроен и готов к работе..."));
    EXPECT_EQ(sim.DriveRegister(8462), 1);
}

// A job without answers may neither wait for ever nor send without limit: ten sends of the same
// read, then a failure that names the register.
TEST_F(LiftSetupTest, SilentInverterFailsAfterTenSends)
{
    sim.SetDriveSilent(true);
    w->sButtonPrivodCheckClick();
    Tick(); // opens the window
    // Taken after the tick that opens the window, so the count below starts with the first read.
    const int before = Motor();
    for (int send = 1; send <= 10; ++send) {
        // The first send needs no waiting. Each later one falls due when the answer wait has
        // passed, so the tenth goes out at 1000 plus nine waits.
        if (send > 1)
            now += TLiftDriveJob::AnswerWaitMs;
        Tick();
        ASSERT_TRUE(Until([&] { return Motor() == before + send; })) << "send " << send;
    }
    EXPECT_TRUE(w->DriveJob.Running());
    // The tenth wait also runs out, at 1000 plus ten waits. This tick sends no eleventh read but
    // ends the job.
    now += TLiftDriveJob::AnswerWaitMs;
    Tick();
    EXPECT_FALSE(w->DriveJob.Running());
    EXPECT_EQ(Verdict(), QString::fromUtf8("Не удаётся прочитать регистр номер 100"));
    // Ten reads of row 0 and the final stop telegram: nothing more.
    EXPECT_TRUE(Until([&] { return Motor() == before + 11; }));
    // Together with the total of eleven this proves that the one other telegram was the final
    // stop, not a read of the next row.
    EXPECT_EQ(Sent("MOTORCMD:02008631"), 10);
}

// The second byte of a telegram is the inverter's address: 00 by default and FE for 254. The bytes
// 8631 then begin a read and 8632 a write, so prefixes are enough to see which address each kind
// of telegram went to.
TEST_F(LiftSetupTest, Address254ForRowsButNotForTheReset)
{
    SetAllRequired();
    // Triggers the menu's action itself; opening the menu with the mouse belongs to the test of
    // all controls.
    w->mAdr254->trigger();
    w->sButtonPrivodCheckClick();
    ASSERT_TRUE(RunJob());
    EXPECT_EQ(Sent("MOTORCMD:02FE8631"), LiftDriveParamCount());
    // Not one row may still go to address 0 once 254 is chosen.
    EXPECT_EQ(Sent("MOTORCMD:02008631"), 0);

    // Commissioning writes to 254 as well: register 8462 (0x00210E) gets its 1.
    sim.SetDriveRegister(8462, 0);
    TScriptedPrompt prompt;
    prompt.PushResult(QDialog::Accepted);
    QTest::mouseClick(w->sButton3, Qt::LeftButton);
    ASSERT_TRUE(RunJob());
    EXPECT_EQ(Verdict(), QString::fromUtf8("Привод настроен и готов к работе..."));
    // Read in pieces: 02, address FE, write 8632, index 00210E, value 00000001. Exactly one write
    // is expected, because the one register changed above is the only one that differs from the
    // table.
    EXPECT_EQ(Sent("MOTORCMD:02FE863200210E00000001"), 1);
    EXPECT_EQ(Sent("MOTORCMD:02008632"), 0);
    EXPECT_EQ(sim.DriveRegister(8462), 1);

    // The factory reset asks a question of its own, so it needs a second queued answer.
    prompt.PushResult(QDialog::Accepted);
    w->sButton2Click();
    ASSERT_TRUE(RunJob());
    EXPECT_EQ(Sent("MOTORCMD:020086320021920000000"), 1); // index 8594 = 0x002192, value 2, address 0
    EXPECT_EQ(Verdict(), QString::fromUtf8("Установлены заводские настройки \"Состояние при поставке\"..."));
    EXPECT_EQ(sim.DriveRegister(8461), 1);
}

// Starting a reset while a check is still running must end the check, open a new progress window,
// and leave the global pointer on the new window when the old one is destroyed later.
TEST_F(LiftSetupTest, AResetReplacesTheProgressWindowOfARunningJob)
{
    // Without answers the check cannot finish, so it is certain to be running when the reset
    // comes.
    sim.SetDriveSilent(true);
    w->sButtonPrivodCheckClick();
    Tick();
    // A guarded pointer: it turns null by itself when the first window is deleted, and that is
    // what the wait below watches.
    QPointer<TFormProgress> first = FormProgress.data();
    ASSERT_TRUE(first);
    TScriptedPrompt prompt;
    prompt.PushResult(QDialog::Accepted);
    w->sButton2Click();
    Tick();
    // One tick after the confirmation the job is already in the reset's state, so the reset did
    // not wait for the check to end.
    EXPECT_EQ(w->DriveJob.State, 5);
    // The old window goes away only while events are processed, so its end has to be waited for
    // before the new pointer is looked at.
    ASSERT_TRUE(Until([&] { return first.isNull(); }));
    ASSERT_TRUE(FormProgress);
    // The old window's end leaves the new one's pointer alone.
    EXPECT_NE(FormProgress.data(), first.data());
}

// Speeds make the round trip: window, telegram, controller, and back into the sliders. The lamps
// follow: red for a value moved away from the controller's, lime once both agree.
TEST_F(LiftSetupTest, SpeedsWrittenReadBackAsWritten)
{
    // Each group its own speed and ramp, none the simulator's defaults.
    w->SetFastSpeed(80.0, 1500);
    // 7.5 % of 16384 is 1228.8, so this value also tests the rounding of the telegram's speed.
    w->SetSlowSpeed(7.5, 800);
    w->SetUltraSlowSpeed(3.0, 300);
    w->ButtonWriteLiftClick();
    ASSERT_TRUE(Until([&] { return w->ShapeMoveSlow->BrushColor() == Lime; }));
    // On the wire: address 0, enabled, speed 16384 = 100 %, ramp in ms.
    EXPECT_EQ(Sent("WRITE:FAST=0200050006333305DCD8"), 1);
    // 1228.8 is rounded to 1229 = 04CD, and the ramp of 800 ms is 0320. The last byte is the
    // exclusive or of the others: 02, 00, 05, 00, 06, 04, CD, 03 and 20 give EB.
    EXPECT_EQ(Sent("WRITE:SLOW=020005000604CD0320EB"), 1);
    // 3 % is 491.52, rounded to 492 = 01EC; 300 ms is 012C.
    EXPECT_EQ(Sent("WRITE:ULTRASLOW=020005000601EC012CC1"), 1);
    // Speed and ramp in turn for the fast, slow and ultra-slow group. The expected values further
    // down are in the same order, so the two arrays must be changed together.
    QSlider *sliders[] = {w->TrackBarFastF,       w->TrackBarFastTemp,     w->TrackBarSlowF,
                          w->TrackBarSlowTemp,    w->TrackBarUltraSlowF,   w->TrackBarUltraSlowTemp};
    // Moves each slider away from what was written, so a matching value afterwards can only come
    // from the read.
    for (QSlider *s : sliders)
        s->setValue(s->minimum() + 1);
    EXPECT_EQ(w->ShapeMoveSlow->BrushColor(), QColor(Qt::red));
    w->sButton1Click();
    ASSERT_TRUE(Until([&] { return w->ShapeMoveSlow->BrushColor() == Lime; }));
    // Speeds count in tenths of a per cent and ramps in milliseconds: 80.0 % is 800, 7.5 % is 75.
    const int read[] = {800, 1500, 75, 800, 30, 300};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(sliders[i]->value(), read[i]) << sliders[i]->objectName().toStdString();
    EXPECT_EQ(w->LabelSlowF->text(), QString::fromUtf8("7,5%"));
    EXPECT_EQ(w->ShapeMoveFast->BrushColor(), Lime);
    EXPECT_EQ(w->ShapeMoveUltraSlow->BrushColor(), Lime);
    // The standard values, 5.0 % read back as 5.0 % and not 4.9 %.
    FormToAdam->close();
    // The writing window's end is awaited before the next write, so the second round begins
    // without the first one's window.
    ASSERT_TRUE(Until([] { return FormToAdam.isNull(); }));
    QTest::mouseClick(w->ButtonUstStandart, Qt::LeftButton);
    QTest::mouseClick(w->ButtonWriteLift, Qt::LeftButton);
    ASSERT_TRUE(Until([&] { return w->ShapeMoveSlow->BrushColor() == Lime; }));
    // A value that is neither the old nor the new one, so 50 below must have come from the
    // controller.
    w->TrackBarSlowF->setValue(123);
    QTest::mouseClick(w->sButton1, Qt::LeftButton);
    // 5.0 % travels as 819, which is 4.9988 % on the way back. Rounding to tenths gives 50 where
    // cutting off would give 49.
    ASSERT_TRUE(Until([&] { return w->TrackBarSlowF->value() == 50 && w->ShapeMoveSlow->BrushColor() == Lime; }));
    EXPECT_EQ(w->LabelSlowF->text(), QString::fromUtf8("5,0%"));
}

// A direct move must be ended by the window itself when nobody stops it, exactly ten seconds after
// the press and no earlier.
TEST_F(LiftSetupTest, DirectDriveVectorsAndTheDeadMan)
{
    // The progress bar counts as visible only when the window is shown and its tab is in front.
    w->show();
    // The page is found by the button it holds, so the test does not depend on the order of the
    // tabs.
    for (int i = 0; i < w->sPageControl1->count(); ++i)
        if (w->sPageControl1->widget(i)->isAncestorOf(w->BitBtnMotorUp))
            w->sPageControl1->setCurrentIndex(i);
    w->BitBtnMotorUpClick();
    // Control word 0006 is a run, speed 0666 is 10 % of 16384 (1638.4, cut to a whole number), and
    // ramp 09C4 is 2500 ms. AC is the exclusive or of the bytes before it.
    ASSERT_TRUE(Until([&] { return Sent("MOTORCMD:0200050006066609C4AC") == 1; }));
    EXPECT_TRUE(w->ProgressBarMotor->isVisible());
    // The dead-man stops the drive after 10 s, counting time, not ticks, and also while a
    // job runs.
    w->sButtonPrivodCheckClick();
    // The press came at 1000, so this is 10999, one millisecond short of the limit. The stop,
    // control word 0002 with speed 0, must not have gone out yet.
    now += 9999;
    Tick();
    EXPECT_EQ(Sent("MOTORCMD:0200050002000009C4C8"), 0);
    EXPECT_TRUE(w->ProgressBarMotor->isVisible());
    // At 11000 the limit is reached exactly, and that is already enough for the stop.
    now += 1;
    Tick();
    ASSERT_TRUE(Until([&] { return Sent("MOTORCMD:0200050002000009C4C8") >= 1; }));
    EXPECT_FALSE(w->ProgressBarMotor->isVisible());
    EXPECT_TRUE(Until([&] { return !sim.Lift().moving; }));
}

// Closing the window takes away the stop button, so closing has to send the stop itself. The clock
// does not move here, so the dead-man cannot be what stopped the lift.
TEST_F(LiftSetupTest, ClosingTheWindowStopsADirectMove)
{
    w->show();
    w->BitBtnMotorUpClick();
    ASSERT_TRUE(Until([&] { return Sent("MOTORCMD:0200050006066609C4AC") == 1; }));
    w->close();
    ASSERT_TRUE(Until([&] { return Sent("MOTORCMD:0200050002000009C4C8") == 1; }));
    EXPECT_TRUE(Until([&] { return !sim.Lift().moving; }));
}

// Pairs each floor and actuator control with the text that must reach the lift.
TEST_F(LiftSetupTest, FloorsAndActuatorTexts)
{
    for (int pos = 1; pos <= 3; ++pos) {
        w->UpDownFloor->setValue(pos);
        w->ButtonGoClick();
        // The window counts positions from 1 and the lift from 0, so position 3 is sent as F=2.
        const std::string f = "GO:F=" + std::to_string(pos - 1);
        ASSERT_TRUE(Until([&] { return Sent(f) == 1; })) << f;
        // The next floor is asked for only after the lift stands and the queue is empty, or the
        // command could meet a move still under way.
        ASSERT_TRUE(Until([&] { return Tick(), !sim.Lift().moving && rig->thread->QueuedCommands() == 0; }));
    }
    EXPECT_EQ(Sent("GO:F=3"), 0);
    // Item 0 is the first actuator, 1 the second and 2 both; for both, the number is missing from
    // the command: ACT instead of ACT2.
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
    // Puts the carrier in the lift's way, which is the condition the control thread refuses lift
    // moves for.
    sim.SetCarrier(100, 0);
    const QString why = QString::fromUtf8("Носитель в зоне подъёмника: движение подъёмника запрещено...");
    w->UpDownFloor->setValue(2);
    QTest::mouseClick(w->ButtonGo, Qt::LeftButton);
    // The refusal is made in the control thread and reaches the panel with a tick, so the wait has
    // to tick before it compares.
    ASSERT_TRUE(Until([&] { return Tick(), w->SB2[2]->text() == why; }));
    // Wipes the first refusal, which has the same wording. The tick inside the next wait refreshes
    // the panel before the comparison, so the second match must come from the direct move.
    rig->thread->SetCommandResult("");
    QTest::mouseClick(w->BitBtnMotorUp, Qt::LeftButton);
    ASSERT_TRUE(Until([&] { return Tick(), w->SB2[2]->text() == why; }));
    now += TLiftSetup::DirectMoveMs; // the dead-man's stop always goes
    ASSERT_TRUE(Until([&] { return Tick(), Sent("MOTORCMD:0200050002") >= 1; }));
    // The shortened texts cover each floor, and each speed and ramp of a run; the stop above has
    // control word 0002 and does not count.
    EXPECT_EQ(Sent("GO:F="), 0);
    EXPECT_EQ(Sent("MOTORCMD:0200050006"), 0);
    EXPECT_FALSE(sim.Lift().moving);
}

// The refusal of a floor move with the carrier in the lift's way, started with a click,
// stands whole in the last status panel, and every other panel's text beside it.
TEST_F(LiftSetupTest, TheRefusalStandsWholeInTheLastStatusPanel)
{
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get(), vexa3::test::WindowWaitMs));
    sim.SetCarrier(100, 0);
    const QString why = QString::fromUtf8("Носитель в зоне подъёмника: движение подъёмника запрещено...");
    w->UpDownFloor->setValue(2);
    QTest::mouseClick(w->ButtonGo, Qt::LeftButton);
    ASSERT_TRUE(Until([&] { return Tick(), w->SB2[2]->text() == why; }));
    // Lets the layout settle after the new text before widths are measured.
    QCoreApplication::processEvents();
    for (QLabel *panel : {w->SB1[0], w->SB1[1], w->SB1[2], w->SB2[0], w->SB2[1], w->SB2[2]}) {
        SCOPED_TRACE(panel->text().toStdString());
        // The text's width against the room inside the panel: a longer text would be cut off.
        EXPECT_LE(panel->fontMetrics().horizontalAdvance(panel->text()), panel->contentsRect().width());
        // The right edge in window coordinates, because a panel wide enough for its text could
        // still run out of the window.
        EXPECT_LE(panel->mapTo(w.get(), QPoint(panel->width(), 0)).x(), w->width());
    }
}

// A lift move refused for the carrier in the way says why in the window, whole, and keeps
// saying it while the direct move's dead-man stop goes out and the status line moves on, until
// the engineer's next press.
TEST_F(LiftSetupTest, ARefusedLiftMoveSaysWhyWholeUntilTheNextPress)
{
    w->show();
    // Set once; the carrier stays in the way to the end, so both kinds of move below are refused.
    sim.SetCarrier(100, 0);
    const QString why = QString::fromUtf8("Носитель в зоне подъёмника: движение подъёмника запрещено...");
    w->sPageControl1->setCurrentIndex(0);
    w->UpDownFloor->setValue(2);
    QTest::mouseClick(w->ButtonGo, Qt::LeftButton);
    // The note appears without a tick here, unlike the text of the status line.
    ASSERT_TRUE(Until([&] { return w->LabelRefusal->isVisible(); }));
    EXPECT_EQ(w->LabelRefusal->text(), why);
    EXPECT_TRUE(devicesetuptest::ShownWhole(w->LabelRefusal));

    w->sPageControl1->setCurrentIndex(2); // "Управление мотором"
    ASSERT_TRUE(w->BitBtnMotorUp->isVisible());
    // A refused press still starts the dead-man's time, which is why a stop comes later although
    // nothing moved.
    QTest::mouseClick(w->BitBtnMotorUp, Qt::LeftButton);
    // Checked straight after the click, before events are processed: the press itself must hide
    // the note, and the new refusal cannot have arrived yet.
    EXPECT_FALSE(w->LabelRefusal->isVisible()); // the press ends the last reason ...
    ASSERT_TRUE(Until([&] { return w->LabelRefusal->isVisible(); })); // ... and its own comes
    now += TLiftSetup::DirectMoveMs; // the dead-man's stop always goes
    // Waits for the telegram and also for the thread's new status text, since the one may be seen
    // before the other.
    ASSERT_TRUE(Until([&] {
        Tick();
        return Sent("MOTORCMD:0200050002") >= 1 &&
               rig->thread->GetCommandResult() == "Послана команда управления мотором подъёмника...";
    }));
    // The wait reads the thread's text after its own tick, so the panel may still show the
    // previous one; one more tick brings it over.
    Tick();
    EXPECT_EQ(w->SB2[2]->text(), QString::fromUtf8("Послана команда управления мотором подъёмника..."));
    EXPECT_EQ(w->LabelRefusal->text(), why);
    EXPECT_TRUE(devicesetuptest::ShownWhole(w->LabelRefusal));
    EXPECT_EQ(Sent("GO:F="), 0);
    EXPECT_EQ(Sent("MOTORCMD:0200050006"), 0);

    // A stop is a press like the others, so it ends the note; it is not refused, so no new reason
    // follows.
    QTest::mouseClick(w->BitBtnMotorStop, Qt::LeftButton);
    EXPECT_FALSE(w->LabelRefusal->isVisible());
}

// Writing a register by hand is a chain: write, read back, stop telegram. It counts as done only
// when both pending indexes are 0 again.
TEST_F(LiftSetupTest, ManualRegisterWriteIsReadBackAndEndsWithAStop)
{
    w->EditReg->setText("8461");
    w->EditRegNewValue->setText("2");
    w->sButtonWriteClick();
    ASSERT_TRUE(Until([&] {
        Tick();
        // The stop telegram is part of the condition because the indexes alone could be 0 before
        // the chain has got anywhere.
        return w->ManualWriteIndex == 0 && w->ManualReadIndex == 0 && Sent("MOTORCMD:0200050002") == 1;
    }));
    EXPECT_EQ(sim.DriveRegister(8461), 2);
    // This field is filled by the read-back, so it shows what the inverter holds and not what was
    // typed.
    EXPECT_EQ(w->EditRegValue->text(), "2");
    // The closing stop telegram must not leave the dead-man of a direct move running.
    EXPECT_FALSE(w->MoveStopRunning());
    // Choosing a list row fills in the index and reads it at once: 8599 is 002197 in the telegram.
    w->ComboBoxRegClick(15); // "812:8599 Таймаут RS-485 (2000)"
    EXPECT_EQ(w->EditReg->text(), "8599");
    EXPECT_TRUE(Until([&] { return Sent("MOTORCMD:0200863100219700000000") == 1; }));
}

// An empty file must be turned down before a question or a progress window appears, and a real one
// must arrive byte for byte.
TEST_F(LiftSetupTest, FirmwareUploadReachesTheLiftWholeAndAnEmptyFileIsRefused)
{
    vexa3::test::TempDir dir;
    const QString empty = QString::fromStdString(dir.path() + "empty.exe");
    // Opening for writing creates the file, and the temporary object closes it again at the end of
    // the line, leaving it with length 0.
    QFile(empty).open(QIODevice::WriteOnly);
    TScriptedPrompt prompt;
    w->EditUpdateName->setText(empty);
    w->ButtonUpdatePOClick();
    EXPECT_TRUE(FormProgressUpdate.isNull());
    // One entry is the message itself. No answer was queued, so a question here would be a
    // surprise.
    ASSERT_EQ(prompt.History().size(), 1u); // the refusal, no question
    EXPECT_EQ(Sent("UPDATE"), 0);

    const QString file = QString::fromStdString(dir.path() + "lift.exe");
    QByteArray data;
    // 7 is odd, so the first 256 steps give each byte value once, zero included, before the
    // pattern repeats. A transfer that stopped at a zero byte, or lost or doubled a block, would
    // not compare equal.
    for (int i = 0; i < 300; ++i)
        data.append(char(i * 7));
    {
        // The inner block closes the file before the window reads it; otherwise part of the data
        // might still be in the buffer.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    w->EditUpdateName->setText(file);
    prompt.PushResult(QDialog::Accepted);
    w->ButtonUpdatePOClick();
    ASSERT_EQ(prompt.History().size(), 2u);
    // The question must name the file and its length, 300 bytes here.
    EXPECT_NE(prompt.History().back().text.indexOf("lift.exe (300"), -1) << prompt.History().back().text.toStdString();
    ASSERT_TRUE(FormProgressUpdate);
    ASSERT_TRUE(Until([&] { return sim.FirmwareUpdates() == 1; }));
    const std::vector<uint8_t> got = sim.Firmware();
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(got.data()), int(got.size())), data);
}

// Every control of the window as the engineer uses it: the menu opened with a click on its
// title and the item clicked, the keys to the focused widget, a tab chosen with a click on
// it, the button, radio item, slider or label clicked, the pop-up menus opened with a right
// press. A row is the control and its effect on the window or on what reached the lift
// (the simulator's recorder, its registers and its speed settings).
// The level boxes' captions stay dark on their light colours under a skin whose text is
// light, with the cabin in the shaft once the lift answers: each caption's ink is darker
// than its box, nothing lighter than the box shows on it, and the cabin covers none.
TEST_F(LiftSetupTest, TheLevelCaptionsStayDarkBesideTheCabin)
{
    // Sets the light text for the whole application and takes it back in the destructor, so the
    // tests after this one are spared even when an ASSERT leaves the function early.
    struct LightSkinText {
        LightSkinText() { qApp->setStyleSheet("QLabel { color: #f0f0f0; }"); }
        ~LightSkinText() { qApp->setStyleSheet(QString()); }
    } skin;
    w->resize(1000, 900);
    w->show();
    ASSERT_TRUE(Until([&] {
        Tick();
        return w->ImageLift->isVisible();
    })) << "no cabin in the shaft";
    QWidget *picture = w->ImageLift->parentWidget();
    QCoreApplication::processEvents();
    // Captions, boxes and pixels are all compared in the coordinates of this picture, so the
    // captions have to be its direct children.
    const QImage shot = picture->grab().toImage();
    int captions = 0;
    for (TShape *level : {w->ShapeLevelOverUp, w->ShapeLevelFloor3, w->ShapeLevelFloor2, w->ShapeLevelFloor1,
                          w->ShapeLevelOverDown, w->ShapeLevelUnknown}) {
        const QColor box = level->BrushColor();
        for (QLabel *caption : picture->findChildren<QLabel *>()) {
            // Passes over labels without text, and captions that do not lie wholly inside the box
            // being looked at.
            if (caption->text().isEmpty() || !level->geometry().contains(caption->geometry()))
                continue;
            ++captions;
            const std::string what = caption->text().toStdString();
            EXPECT_FALSE(caption->geometry().intersects(w->ImageLift->geometry())) << what << " under the cabin";
            // The sum of the three channels, starting at white, 765. Text in the skin's #f0f0f0
            // would come to 720.
            int darkest = 255 * 3;
            bool lighter = false;
            const QRect r = caption->geometry();
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x) {
                    const QColor c = shot.pixelColor(x, y);
                    darkest = std::min(darkest, c.red() + c.green() + c.blue());
                    // Eight steps per channel are allowed, so small differences in drawing do not
                    // count as light ink.
                    lighter = lighter || c.red() > box.red() + 8 || c.green() > box.green() + 8 ||
                              c.blue() > box.blue() + 8;
                }
            // A sum under 300 means an average below 100 per channel in at least one pixel, which
            // proves that dark text was really drawn.
            EXPECT_LT(darkest, 3 * 100) << what << ": no dark ink";
            EXPECT_FALSE(lighter) << what << ": ink lighter than its box";
        }
    }
    // One caption for each of the six boxes. Without this a caption that was lost or had slid out
    // of its box would simply go unchecked.
    EXPECT_EQ(captions, 6);
}

// Works through a table of rows in order: each names a control, the action on it, the request it
// should cause, if any, and the check of its effect. Rows build on earlier ones: the two shortcut
// keys open tabs used much later, and a speed moved off is what the next row reads back. A new row
// therefore has to leave the window as the following row expects it.
TEST_F(LiftSetupTest, EveryControlAsTheEngineerUsesIt)
{
    using namespace vexa3::test;
    using namespace devicesetuptest;
    vexa3::test::TempDir dir;
    const QString firmware = QString::fromStdString(dir.path() + "lift.exe");
    {
        QFile f(firmware);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(100, 'x'));
    }
    // Takes the place of the file dialog, which would otherwise wait for a person.
    w->ChooseFirmwareFile = [&](QWidget *, const QString &) { return firmware; };
    // Set before the window is shown, since the unpacker's tab is among the controls used below.
    rig->setup.UseRaspak = true;
    sim.SetUnpackerSignals(true, true, false);
    SetAllRequired();
    TScriptedPrompt prompt;
    w->resize(1400, 1000);
    w->show();
    w->activateWindow();
    // Keys are sent to the focused widget, so the window must really be active first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get(), vexa3::test::WindowWaitMs));
    auto *scroll = w->findChild<QScrollArea *>("ScrollLift");
    ASSERT_NE(scroll, nullptr);

    // Requests to the lift whose text holds the part; "%" counts the emergency broadcasts.
    const RequestCount sent = [&](const char *part) {
        // An emergency stop is a broadcast and not a request to address 3, so it is recognised by
        // the recorder's note instead of by Sent.
        if (std::string(part) == "%") {
            int n = 0;
            for (const ctlsim::FrameRecord &f : sim.Frames())
                n += f.dir == ctlsim::FrameRecord::Dir::In && f.note == "emergency stop";
            return n;
        }
        return Sent(part);
    };
    // True when the control thread can take a command and has none waiting. It ticks as well, so
    // the window keeps up while it is being asked.
    const auto free = [&] {
        Tick();
        return rig->thread->CanRunCommand() && rig->thread->QueuedCommands() == 0;
    };
    // Holds within 10 s while the window ticks.
    auto soon = [&](std::function<bool()> done) {
        return Until([&] { return Tick(), done(); }, 10000);
    };
    // A window a row opened and closed leaves this one inactive, as the engineer finds it
    // before clicking into it.
    auto activate = [&] {
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get(), vexa3::test::WindowWaitMs));
    };
    auto click = [&](QWidget *widget) {
        // Building the table clicks nothing: this returns the action for later. The widget is
        // copied into it because the parameter is gone by then, while the other names refer to
        // locals that live as long as the table.
        return [&, widget] {
            activate();
            // Scrolls the control into view, as a click outside the visible part would not reach
            // it.
            scroll->ensureWidgetVisible(widget);
            QCoreApplication::processEvents();
            ASSERT_TRUE(widget->isVisible());
            ClickOn(widget, Qt::LeftButton, {},
                    qobject_cast<QRadioButton *>(widget) != nullptr ? QPoint(8, widget->height() / 2) : QPoint(-1, -1));
        };
    };
    auto tab = [&](QWidget *page) {
        return [&, page] {
            activate();
            QTabBar *bar = w->sPageControl1->tabBar();
            // The tab's place is looked up at the moment of the click, because the bar changes
            // when hidden tabs are opened.
            ClickOn(bar, Qt::LeftButton, {}, bar->tabRect(w->sPageControl1->indexOf(page)).center());
            ASSERT_EQ(w->sPageControl1->currentWidget(), page);
        };
    };
    auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods = {}) { return KeyToFocus(w.get(), k, mods); };
    // Queues the text for the question that the following click on a label will ask, so it must
    // come first in the steps.
    auto typed = [&](const QString &text) { return [text, &prompt] { prompt.PushText(text); }; };
    auto accepted = [&] { prompt.PushResult(QDialog::Accepted); };
    auto raiseError = [&] {
        sim.RaiseError(Device::Lift, 5);
        // Waits for the panel, so the following step meets it already on the screen.
        ASSERT_TRUE(soon([&] { return w->PanelError->isVisible(); }));
    };
    QPoint pressedAt; // where a press was, for its release
    auto more = [&](const char *part) { return OneMore(sent, part); };
    auto moreAnd = [&](const char *part, std::function<bool()> done) {
        // The request is looked for first; the effect is only waited for once it has gone out, for
        // at most 10 s.
        return [&, part, done](int before) { return OneMore(sent, part)(before) && soon(done); };
    };
    auto text = [](QLabel *l, const char *t) { return [l, t] { return l->text() == QString::fromUtf8(t); }; };
    auto red = [](TShape *s) { return [s] { return s->BrushColor() == QColor(Qt::red); }; };
    // A radio item is clicked on its round button.
    auto radio = [&](TRadioGroup *g, int i) {
        QRadioButton *item = g->Items[size_t(i)];
        return [&, item] {
            click(item)();
            ASSERT_TRUE(item->isChecked());
        };
    };
    const auto windowShown = OwnWindowShown(w.get());
    auto jobEnds = [&](const char *verdict) {
        // The request count is not used: a job sends many telegrams, and its verdict says whether
        // it succeeded.
        return [&, verdict](int) { return RunJob() && Verdict() == QString::fromUtf8(verdict); };
    };

    std::vector<ControlRow> rows = {
        // The window's keys, whatever has the focus.
        {"Ctrl+V", key(Qt::Key_V, Qt::ControlModifier), nullptr,
         Holds([&] { return w->sPageControl1->isTabVisible(w->sPageControl1->indexOf(w->TabSheetVvod)); })},
        {"Ctrl+U", key(Qt::Key_U, Qt::ControlModifier), nullptr,
         Holds([&] { return w->sPageControl1->isTabVisible(w->sPageControl1->indexOf(w->TabSheetUpdate)); })},
        // Menus.
        {"Файл / Качество связи...", MenuItem(w->MainMenu, {"&Файл", "Качество связи..."}), nullptr,
         [&](int) {
             const bool ok = FormQ && FormQ->isVisible() && FormQ->GetInterval() == 500;
             return windowShown(0) && ok;
         }},
        {"Файл / Количество перезапусков контроллера...",
         MenuItem(w->MainMenu, {"&Файл", "Количество перезапусков контроллера..."}), "READ:RESETCOUNTER",
         [&](int before) {
             return more("READ:RESETCOUNTER")(before) &&
                    OwnWindowShownAs(w.get(), "Количество перезапусков подъёмника");
         }},
        {"Файл / Версия ПО контроллера...", MenuItem(w->MainMenu, {"&Файл", "Версия ПО контроллера..."}),
         "READ:VER",
         [&](int before) {
             return more("READ:VER")(before) && OwnWindowShownAs(w.get(), "Версия ПО подъёмника...");
         }},
        {"Настройки / Адрес преобразователя: 254",
         MenuItem(w->MainMenu, {"Настройки", "Ввод в эксплуатацию", "Адрес преобразователя: 254"}), nullptr,
         Holds([&] { return w->mAdr254->isChecked() && !w->mAdr0->isChecked(); })},
        {"Настройки / Адрес преобразователя: 0",
         MenuItem(w->MainMenu, {"Настройки", "Ввод в эксплуатацию", "Адрес преобразователя: 0"}), nullptr,
         Holds([&] { return w->mAdr0->isChecked() && !w->mAdr254->isChecked(); })},
        {"bottom panel menu / Показать протокол обмена",
         ContextMenuItem(w->ButtonOk->parentWidget(), QString::fromUtf8("Показать протокол обмена"), QPoint(60, 10)),
         nullptr, Holds([&] {
             // The result is kept before the log window is closed, since afterwards it would no
             // longer be visible. Closing it here keeps it out of the way of the rows that follow.
             const bool ok = FormLog != nullptr && FormLog->isVisible();
             if (FormLog != nullptr)
                 FormLog->close();
             return ok;
         })},
        // Floor moves.
        {"floor box: Up", Steps({click(w->UpDownFloor), key(Qt::Key_Up)}), nullptr,
         Holds([&] { return w->UpDownFloor->value() == 2; })},
        {"button Поехали", click(w->ButtonGo), "GO:F=1", more("GO:F=1")},
        {"button Остановить", click(w->ButtonStop), "STOP:Y", more("STOP:Y")},
        {"button Сброс ошибок", click(w->ButtonReset), "RESET:Y", more("RESET:Y")},
        {"button up to the sensor", click(w->BitBtUpFlag), "GO:UPFLAG", more("GO:UPFLAG")},
        {"button stop at the sensor", click(w->BitBtnStopFlag), "STOP:Y", more("STOP:Y")},
        {"button down to the sensor", click(w->BitBtnDownFlag), "GO:DOWNFLAG", more("GO:DOWNFLAG")},
        {"button stop at the sensor again", click(w->BitBtnStopFlag), "STOP:Y", more("STOP:Y")},
        // The error panel; an error that comes between the press and the release of a
        // button moves no control under the pointer.
        {"button Сброс ошибок clears the error panel", click(w->ButtonReset), "RESET:Y",
         moreAnd("RESET:Y", [&] { return w->PanelError->isHidden(); })},
        {"button Сброс ошибок held while the error panel appears",
         Steps({[&] {
                    activate();
                    scroll->ensureWidgetVisible(w->ButtonReset);
                    QCoreApplication::processEvents();
                    // Remembered in window coordinates before the error panel appears. The release
                    // goes to this same place, so if the panel pushed the button away the click
                    // would be lost and no RESET:Y would follow.
                    pressedAt = WindowPlace(w->ButtonReset);
                    QTest::mousePress(WindowOf(w->ButtonReset), Qt::LeftButton, {}, pressedAt);
                },
                raiseError,
                [&] {
                    // The window lays itself out anew before the engineer lets go.
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                    QCoreApplication::processEvents();
                    QTest::mouseRelease(WindowOf(w->ButtonReset), Qt::LeftButton, {}, pressedAt);
                }}),
         "RESET:Y", moreAnd("RESET:Y", [&] { return w->PanelError->isHidden(); })},
        {"double click on the error panel",
         Steps({raiseError, [&] { QTest::mouseDClick(WindowOf(w->PanelError), Qt::LeftButton, {},
                                                    WindowPlace(w->PanelError, QPoint(2, 2))); }}),
         "RESET:Y", moreAnd("RESET:Y", [&] { return w->PanelError->isHidden(); })},
        {"double click on the error text",
         Steps({raiseError, [&] { QTest::mouseDClick(WindowOf(w->LabelError), Qt::LeftButton, {},
                                                    WindowPlace(w->LabelError, QPoint(4, 4))); }}),
         "RESET:Y", moreAnd("RESET:Y", [&] { return w->PanelError->isHidden(); })},
        {"error panel button Сброс ошибок", Steps({raiseError, click(w->sBitBtn1)}), "RESET:Y",
         moreAnd("RESET:Y", [&] { return w->PanelError->isHidden(); })},
        // Speeds.
        {"tab Настройка скоростей", tab(w->sTabSheet2), nullptr, Holds([] { return true; })},
    };
    // The widgets of one speed group, so the same four rows can be made for fast, slow and
    // ultra-slow.
    struct Group {
        const char *what;
        QSlider *speed, *ramp;
        QLabel *speedLabel, *rampLabel;
        TShape *lamp;
    };
    const Group groups[] = {
        {"fast", w->TrackBarFastF, w->TrackBarFastTemp, w->LabelFastF, w->LabelFastTemp, w->ShapeMoveFast},
        {"slow", w->TrackBarSlowF, w->TrackBarSlowTemp, w->LabelSlowF, w->LabelSlowTemp, w->ShapeMoveSlow},
        {"ultra-slow", w->TrackBarUltraSlowF, w->TrackBarUltraSlowTemp, w->LabelUltraSlowF, w->LabelUltraSlowTemp,
         w->ShapeMoveUltraSlow},
    };
    for (const Group &g : groups) {
        // Plain pointers are copied out, so the checks below can capture by value and do not
        // depend on the loop's reference.
        QSlider *speed = g.speed, *ramp = g.ramp;
        TShape *lamp = g.lamp;
        QLabel *speedLabel = g.speedLabel, *rampLabel = g.rampLabel;
        // The Home key goes to the slider's minimum. The lamp turns red because the value no
        // longer agrees with the controller.
        rows.push_back({g.what, Steps({click(speed), key(Qt::Key_Home)}), nullptr,
                        Holds([=] { return speed->value() == 0 && speedLabel->text() == "0,0%" && red(lamp)(); })});
        // A ramp's minimum is 100 ms, shown as 0,10 seconds, and not zero.
        rows.push_back({g.what, Steps({click(ramp), key(Qt::Key_Home)}), nullptr,
                        Holds([=] { return ramp->value() == 100 && text(rampLabel, "0,10 c")(); })});
        // Typed per cent become tenths: 3 gives the slider value 30.
        rows.push_back({g.what, Steps({typed("3"), click(speedLabel)}), nullptr,
                        Holds([=] { return speed->value() == 30 && speedLabel->text() == "3,0%"; })});
        // Typed seconds, with the decimal comma, become milliseconds: 0,5 gives 500.
        rows.push_back({g.what, Steps({typed("0,5"), click(rampLabel)}), nullptr,
                        Holds([=] { return ramp->value() == 500 && text(rampLabel, "0,50 c")(); })});
    }
    // Kept apart so that the rows of the three speed groups can be put in between; it is appended
    // after them.
    const std::vector<ControlRow> rest = {
        {"button Стандартные значения", click(w->ButtonUstStandart), nullptr, Holds([&] {
             // 100 % with 2 s, 5 % with 0.5 s and 2 % with 0.1 s. The rows before left each group
             // at 3.0 % and 500 ms, so each speed must change.
             return w->TrackBarFastF->value() == 1000 && w->TrackBarFastTemp->value() == 2000 &&
                    w->TrackBarSlowF->value() == 50 && w->TrackBarSlowTemp->value() == 500 &&
                    w->TrackBarUltraSlowF->value() == 20 && w->TrackBarUltraSlowTemp->value() == 100;
         })},
        // In the controller: speed 5 % of 16384 = 0x0333, ramp 500 ms = 0x01F4.
        {"button Записать в подъёмник", click(w->ButtonWriteLift), "WRITE:SLOW=",
         moreAnd("WRITE:SLOW=", [&] {
             const std::vector<uint8_t> t = sim.LiftSpeedTelegram("SLOW");
             // The size is tested before the bytes are read. Five bytes come first (02, 00, 05,
             // 00, 06), so the speed is at 5 and 6 and the ramp at 7 and 8.
             return w->ShapeMoveSlow->BrushColor() == Lime && w->ShapeMoveFast->BrushColor() == Lime &&
                    t.size() >= 9 && t[5] == 0x03 && t[6] == 0x33 && t[7] == 0x01 && t[8] == 0xF4;
         })},
        {"slow speed moved off", Steps({click(w->TrackBarSlowF), key(Qt::Key_End)}), nullptr,
         Holds([&] { return w->TrackBarSlowF->value() == 500 && red(w->ShapeMoveSlow)(); })},
        {"button Прочитать из подъёмника", click(w->sButton1), "READ:SLOW",
         moreAnd("READ:SLOW", [&] { return w->TrackBarSlowF->value() == 50 && w->ShapeMoveSlow->BrushColor() == Lime; })},
        {"writing window closed", [] { FormToAdam->close(); }, nullptr, Holds([&] { return soon([] { return FormToAdam.isNull(); }); })},
        // Direct drive: 10 % = 0x0666 up, 0xF99A down, ramp 2.5 s = 0x09C4.
        {"tab Управление мотором", tab(w->sTabSheetDirectMotor), nullptr, Holds([] { return true; })},
        {"button motor up", click(w->BitBtnMotorUp), "MOTORCMD:0200050006066609C4",
         moreAnd("MOTORCMD:0200050006066609C4", [&] { return w->ProgressBarMotor->isVisible() && sim.Lift().moving; })},
        {"button motor stop", click(w->BitBtnMotorStop), "MOTORCMD:0200050002000009C4",
         moreAnd("MOTORCMD:0200050002000009C4", [&] { return !w->ProgressBarMotor->isVisible() && !sim.Lift().moving; })},
        {"button motor down", click(w->BitBtnMotorDown), "MOTORCMD:0200050006F99A09C4",
         more("MOTORCMD:0200050006F99A09C4")},
        {"button Быстрая остановка", click(w->BitBtnExtremStop), "%",
         // One broadcast, heard by every controller's link.
         [&](int before) {
             // More than before, not exactly one more, because a single broadcast is recorded once
             // for each link that heard it.
             return soon([&] { return sent("%") > before && !w->ProgressBarMotor->isVisible() && !sim.Lift().moving; });
         }},
        {"speed slider Home", Steps({click(w->TrackBar1), key(Qt::Key_Home)}), nullptr, Holds(text(w->LabelF, "0,0%"))},
        {"ramp slider Home", Steps({click(w->TrackBarTemp), key(Qt::Key_Home)}), nullptr, Holds(text(w->LabelTemp, "0,10 c"))},
        {"speed label", Steps({typed("25"), click(w->LabelF)}), nullptr,
         Holds([&] { return w->TrackBar1->value() == 250 && text(w->LabelF, "25,0%")(); })},
        {"ramp label", Steps({typed("1,5"), click(w->LabelTemp)}), nullptr,
         Holds([&] { return w->TrackBarTemp->value() == 1500 && text(w->LabelTemp, "1,50 c")(); })},
        // Actuators.
        {"tab Управление актуаторами", tab(w->sTabSheet3), nullptr, Holds([] { return true; })},
        {"Актуатор 1, Выдвинуть", Steps({radio(w->RadioGroupAct, 0), click(w->ButtonActOut)}), "WRITE:ACT1=OUT",
         more("WRITE:ACT1=OUT")},
        {"Актуатор 2, Убрать", Steps({radio(w->RadioGroupAct, 1), click(w->ButtonActIn)}), "WRITE:ACT2=IN",
         more("WRITE:ACT2=IN")},
        {"Оба актуатора, Остановить", Steps({radio(w->RadioGroupAct, 2), click(w->ButtonActStop)}),
         "WRITE:ACT=STOP", more("WRITE:ACT=STOP")},
        {"button Выдвинуть актуаторы", click(w->sButtonActuatorsOut), "ACTUATORS:OUT", more("ACTUATORS:OUT")},
        {"button Остановить актуаторы", click(w->sButtonActuatorsStop), "ACTUATORS:STOP", more("ACTUATORS:STOP")},
        {"button Убрать актуаторы", click(w->sButtonActuatorsIn), "ACTUATORS:IN",
         moreAnd("ACTUATORS:IN", [&] { return w->Shape1Begin->BrushColor() == Lime && w->Shape2Begin->BrushColor() == Lime; })},
        // Unpacker.
        {"tab Распаковщик", tab(w->sTabSheet4), nullptr, Holds([] { return true; })},
        {"unload, container, box 3, Начать операцию",
         Steps({radio(w->RadioGroupUnload, 1), radio(w->RadioGroupMk, 1), radio(w->RadioGroupAdr, 2),
               click(w->ButtonStartRaspak)}),
         "PACK:UNLOAD=3", more("PACK:UNLOAD=3")},
        {"button Сброс", click(w->ButtonResetRaspak), "PACK:RESET", more("PACK:RESET")},
        // The strips start again: the first poll after it moves the cursors to column 0.
        {"button Очистить", click(w->ButtonMonitorClear), nullptr, Holds([&] {
             for (TSigBox *b : w->SigBoxes)
                 if (b->Cursor > 0)
                     return false;
             return true;
         })},
        // Commissioning and the inverter's registers (8461 = 0x210D, 8599 = 0x2197).
        {"tab Ввод в эксплуатацию", tab(w->TabSheetVvod), nullptr, Holds([] { return true; })},
        {"button Показать", click(w->sButton4), nullptr,
         Holds([&] { return w->PanelManual->isVisible() && w->ListBox1->isVisible(); })},
        {"button Чтение", click(w->sButtonRead), "MOTORCMD:0200863100210D",
         moreAnd("MOTORCMD:0200863100210D",
                 [&] {
                     return w->ManualReadIndex == 0 && w->EditRegValue->text() == QString::number(sim.DriveRegister(8461));
                 })},
        {"index typed", Steps({click(w->EditReg), key(Qt::Key_End), key(Qt::Key_Backspace), key(Qt::Key_0)}), nullptr,
         Holds([&] { return w->EditReg->text() == "8460" && w->EditRegValue->text().isEmpty(); })},
        {"new value and Запись",
         Steps({[&] {
                   // The row before left 8460 in the field, so the index is put back to 8461
                   // first.
                   w->EditReg->setText("8461");
               },
               click(w->EditRegNewValue), key(Qt::Key_2), click(w->sButtonWrite)}),
         "MOTORCMD:0200863200210D00000002",
         moreAnd("MOTORCMD:0200863200210D00000002", [&] {
             // Register 8461 keeps the value 2 afterwards; the check row further down sets the
             // table's required values again before it expects a clean verdict.
             return sim.DriveRegister(8461) == 2 && w->EditRegValue->text() == "2" && w->ManualWriteIndex == 0 &&
                    w->ManualReadIndex == 0;
         })},
        {"register list item 812:8599",
         Steps({click(w->ComboBoxReg), [&] {
                   // The list is a pop-up with its own view, so the item is clicked there and not
                   // on the box.
                   QAbstractItemView *list = w->ComboBoxReg->view();
                   ASSERT_TRUE(QTest::qWaitFor([list] { return list->isVisible(); }, 2000));
                   // The list takes a click once the press that opened it is past.
                   QTest::qWait(QApplication::doubleClickInterval() + 100);
                   const QModelIndex item = list->model()->index(15, 0);
                   // An item scrolled out of sight has no place in the viewport that could be
                   // clicked.
                   list->scrollTo(item);
                   QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(item).center());
               }}),
         "MOTORCMD:02008631002197",
         moreAnd("MOTORCMD:02008631002197", [&] {
             return w->ManualReadIndex == 0 && w->EditReg->text() == "8599" &&
                    w->EditRegValue->text() == QString::number(sim.DriveRegister(8599));
         })},
        {"button Выполнить проверку", Steps({[&] { SetAllRequired(); }, click(w->sButtonPrivodCheck)}), nullptr,
         jobEnds("Ввод в эксплуатацию уже выполнен! Привод настроен ПРАВИЛЬНО !...")},
        {"button Выполнить сброс параметров", Steps({accepted, click(w->sButton2)}), nullptr,
         jobEnds("Установлены заводские настройки \"Состояние при поставке\"...")},
        {"button Выполнить настройку", Steps({accepted, click(w->sButton3)}), nullptr,
         jobEnds("Привод настроен и готов к работе...")},
        {"job list menu / Копировать", ContextMenuItem(w->ListBox1, QString::fromUtf8("Копировать")), nullptr,
         Holds([&] { return QGuiApplication::clipboard()->text().contains("Reg["); })},
        {"job list menu / Очистить", ContextMenuItem(w->ListBox1, QString::fromUtf8("Очистить")), nullptr,
         Holds([&] { return w->ListBox1->count() == 0; })},
        // Firmware.
        {"tab Обновление ПО", tab(w->TabSheetUpdate), nullptr, Holds([] { return true; })},
        {"button Выбрать", click(w->ButtonSelUpdate), nullptr, Holds([&] { return w->EditUpdateName->text() == firmware; })},
        {"button Обновление", Steps({accepted, click(w->ButtonUpdatePO)}), nullptr, Holds([&] {
             // The simulator counts an update only once it has arrived; the length must then be
             // the 100 bytes written at the top.
             return soon([&] { return sim.FirmwareUpdates() == 1; }) && sim.Firmware().size() == 100;
         })},
        // Closing.
        {"Файл / Выход", MenuItem(w->MainMenu, {"&Файл", "Выход"}), nullptr, Holds([&] { return !w->isVisible(); })},
        {"button Закрыть",
         Steps({[&] {
                   // The menu row before has closed the window, so it is shown and made active
                   // again for its other way of closing.
                   w->show();
                   w->activateWindow();
                   ASSERT_TRUE(QTest::qWaitForWindowActive(w.get(), vexa3::test::WindowWaitMs));
               },
               click(w->ButtonOk)}),
         nullptr, Holds([&] { return !w->isVisible(); })},
    };
    // The order of the table is the order of use, so these rows must follow the speed groups.
    rows.insert(rows.end(), rest.begin(), rest.end());
    RunControlRows(rows, free, sent);
    // An answer left in the queue would mean that some control did not ask the question it was
    // expected to ask.
    EXPECT_EQ(prompt.Pending(), 0);
}

} // namespace

// Ctrl+V and Ctrl+U open their tabs with the focus in the floor spin box too, and the
// spin box keeps its text: the window sees the keys first.
TEST(LiftSetupWindow, HiddenTabsOpenWhateverHasTheFocus)
{
    SETUP_PARAMS setup;
    // The window also works without a control thread, which is enough for keys and tabs.
    TLiftSetup w(nullptr, nullptr, nullptr, &setup, nullptr);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w, vexa3::test::WindowWaitMs));
    const int vvod = w.sPageControl1->indexOf(w.TabSheetVvod);
    const int update = w.sPageControl1->indexOf(w.TabSheetUpdate);
    // Something to paste: if Ctrl+V reached the spin box, its text would change and the comparison
    // below would show it.
    QGuiApplication::clipboard()->setText("7");
    w.UpDownFloor->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() != nullptr; }, 1000));
    ASSERT_EQ(QApplication::focusWidget()->window(), &w);
    const QString text = w.UpDownFloor->text();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(w.sPageControl1->isTabVisible(vvod));
    EXPECT_EQ(w.UpDownFloor->text(), text);
    // Each shortcut opens its own tab and leaves the other hidden.
    EXPECT_FALSE(w.sPageControl1->isTabVisible(update));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_U, Qt::ControlModifier);
    EXPECT_TRUE(w.sPageControl1->isTabVisible(update));
    w.close();
}

// Feeds states by hand into a window that is never shown. Visibility is therefore read with
// isHidden, which tells whether a widget was hidden itself; isVisible would be false throughout.
TEST(LiftSetupWindow, LampsLevelsAndErrors)
{
    SETUP_PARAMS setup;
    setup.UseRaspak = false;
    TLiftSetup w(nullptr, nullptr, nullptr, &setup, nullptr);
    EXPECT_EQ(w.InputCaption[11]->text(), QString::fromUtf8("Датчик безопасности эт.3"));
    EXPECT_FALSE(w.sPageControl1->isTabVisible(w.sPageControl1->indexOf(w.TabSheetVvod)));
    EXPECT_FALSE(w.sPageControl1->isTabVisible(w.sPageControl1->indexOf(w.TabSheetUpdate)));
    QKeyEvent ctrlV(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    // Sent straight to the window, which needs no focus and no shown window.
    QApplication::sendEvent(&w, &ctrlV);
    EXPECT_TRUE(w.sPageControl1->isTabVisible(w.sPageControl1->indexOf(w.TabSheetVvod)));
    EXPECT_FALSE(w.sPageControl1->isTabVisible(w.sPageControl1->indexOf(w.TabSheetUpdate)));
    QKeyEvent ctrlU(QEvent::KeyPress, Qt::Key_U, Qt::ControlModifier);
    QApplication::sendEvent(&w, &ctrlU);
    EXPECT_TRUE(w.sPageControl1->isTabVisible(w.sPageControl1->indexOf(w.TabSheetUpdate)));
    LIFT_STATE s;
    s.Valid = true;
    // Bits 4 to 7 of the input word together give the level: 0x0060, for example, has bits 5 and 6
    // and means floor 1, while bit 6 alone, 0x0040, fits no level and puts the cabin at the
    // unknown one.
    struct Case {
        uint16_t inputs;
        TShape *level;
    } cases[] = {{0x00C0, w.ShapeLevelOverUp}, {0x0010, w.ShapeLevelOverDown}, {0x0060, w.ShapeLevelFloor1},
                 {0x0020, w.ShapeLevelFloor2}, {0x00A0, w.ShapeLevelFloor3}, {0x0040, w.ShapeLevelUnknown}};
    for (const Case &c : cases) {
        s.Inputs = c.inputs;
        w.ShowLiftState(true, s);
        // The cabin is drawn two pixels below the top edge of the box it stands at.
        EXPECT_EQ(w.ImageLift->y(), c.level->y() + 2) << c.inputs;
    }
    // Bits 0 and 4: the first lights its input lamp and the first actuator's mark, the second the
    // floor sensors' lamp, and bit 1 stays dark for comparison.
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
    // The direction is drawn, not spelt.
    EXPECT_TRUE(w.ImageActRight->text().isEmpty());
    EXPECT_FALSE(w.ImageActRight->pixmap().isNull());
    EXPECT_FALSE(w.ImageActLeft->pixmap().isNull());
    // The shaft's ropes run down to the cabin while it is shown, and go with it.
    const auto rope = [&w] { return w.ImageShaft->pixmap().toImage().pixel(152, w.ImageLift->y() - 3); };
    EXPECT_EQ(rope(), qRgb(40, 40, 40));
    EXPECT_TRUE(w.PanelError->isHidden());
    s.Error = 5;
    w.ShowLiftState(true, s);
    EXPECT_FALSE(w.PanelError->isHidden());
    EXPECT_EQ(w.LabelError->text().toStdString(), LiftErrorCodeText(5));
    const QColor first = w.LabelError->palette().color(QPalette::WindowText);
    // Each tick switches the error text's colour. Three samples are compared in pairs, so a colour
    // that changed once and then stayed would fail.
    w.Timer1Timer();
    const QColor second = w.LabelError->palette().color(QPalette::WindowText);
    w.Timer1Timer();
    EXPECT_NE(first, second);
    EXPECT_NE(second, w.LabelError->palette().color(QPalette::WindowText));
    // The state still holds its old inputs and stays valid, yet without the link nothing of it may
    // be shown. Qt's own grey differs from the 192 grey of an unlit lamp, so the two cases can be
    // told apart.
    w.ShowLiftState(false, s);
    EXPECT_EQ(w.InputLamp[0]->BrushColor(), QColor(Qt::gray));
    EXPECT_TRUE(w.ImageLift->isHidden());
    EXPECT_EQ(rope(), qRgb(235, 235, 235));
    // A number without a text of its own is still reported, with the number in it.
    EXPECT_EQ(LiftErrorCodeText(9999), "Номер ошибки: 9999");
}

// After a clear the first state only moves the strips to column 0; the second one fills that
// column and moves on to column 1.
TEST(LiftSetupWindow, StripsAfterClear)
{
    TLiftSetup w(nullptr, nullptr, nullptr, nullptr, nullptr);
    LIFT_STATE s;
    s.Valid = true;
    // A single bit, number 9, so the 1 expected in the first strip can only come from it.
    s.Inputs = 0x0200;
    w.ButtonMonitorClearClick();
    w.ShowLiftState(true, s);
    EXPECT_EQ(w.SigBoxes[0]->Cursor, 0);
    EXPECT_EQ(w.SigBoxes[0]->Cells[0], 0);
    w.ShowLiftState(true, s);
    EXPECT_EQ(w.SigBoxes[0]->Cells[0], 1);
    // The eighth strip moves on together with the first, so the strips stay level in time.
    EXPECT_EQ(w.SigBoxes[7]->Cursor, 1);
}

// Grey means that nothing has been read or changed yet, red a change, and lime agreement with the
// controller. Typed values outside a slider's range are brought to its nearest end.
TEST(LiftSetupWindow, SpeedDialogsAndStandardValues)
{
    TLiftSetup w(nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(w.TrackBarSlowF->value(), 50);
    EXPECT_EQ(w.ShapeMoveSlow->BrushColor(), QColor(192, 192, 192));
    // The slow slider already stands at its standard value of 50, so the button changes nothing
    // there and the lamp stays grey.
    w.ButtonUstStandartClick();
    EXPECT_EQ(w.ShapeMoveSlow->BrushColor(), QColor(192, 192, 192)); // nothing changed
    TScriptedPrompt prompt;
    prompt.PushText("80");
    // The labels react to the release of the button, so this single event is enough to open their
    // question.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w.LabelSlowF, &release);
    // 80 % would be 800 tenths; the slow slider ends at 500, so 50 % is taken.
    EXPECT_EQ(w.TrackBarSlowF->value(), 500);
    EXPECT_EQ(w.ShapeMoveSlow->BrushColor(), QColor(Qt::red));
    prompt.PushText("0,02");
    QApplication::sendEvent(w.LabelUltraSlowTemp, &release);
    EXPECT_EQ(w.TrackBarUltraSlowTemp->value(), 100); // the shortest ramp a telegram carries
    EXPECT_EQ(w.LabelUltraSlowTemp->text().toStdString(), "0,10 c"); // seconds with the decimal comma
    // Hands over three speeds as if the controller had answered, each one built in place by a
    // small function called at once.
    w.OnSpeedsRead([] { SEW_PD p; p.Set(5.0, 500); return p; }(), [] { SEW_PD p; p.Set(5.0, 500); return p; }(),
                   [] { SEW_PD p; p.Set(2.0, 100); return p; }());
    // 5.0 % becomes 50 tenths, and the lamp turns lime because the slider now shows the
    // controller's value.
    EXPECT_EQ(w.TrackBarFastF->value(), 50);
    EXPECT_EQ(w.ShapeMoveFast->BrushColor(), Lime);
}

// The speed page as the engineer meets it, with the program's wheel rule: it reads from its
// top (its caption right under the tabs, what the window leaves over below), and a turn of
// the wheel over a slider he has not clicked changes nothing a later write would send; once
// the slider has the focus (a click on its handle) the wheel moves it.
TEST_F(LiftSetupTest, TheSpeedPageReadsFromItsTopAndTakesTheWheelOnlyOnAFocusedSlider)
{
    // The wheel turns are made through the X server, so without one there is nothing to test.
    if (!vexa3::test::OnXScreen())
        GTEST_SKIP() << "the wheel is the X server's";
    // Must come before the new window is built, so that its sliders are polished with the rule
    // already in force.
    TakeWheelOnlyWithFocus();
    // The window as the set-up bar makes it: a new one, polished as it appears.
    w.reset();
    w = std::make_unique<TLiftSetup>(nullptr, rig->thread.get(), nullptr, &rig->setup, &rig->unpacker);
    // The new window has a timer of its own, which has to be stopped again as in SetUp.
    w->Timer1->stop();
    w->show();
    ASSERT_TRUE(vexa3::test::MakeActive(w.get(), 10000));
    QTabBar *bar = w->sPageControl1->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(w->sPageControl1->indexOf(w->sTabSheet2)).center());
    ASSERT_EQ(w->sPageControl1->currentWidget(), w->sTabSheet2);
    QApplication::processEvents();
    QLabel *caption = nullptr;
    for (QLabel *l : w->sTabSheet2->findChildren<QLabel *>())
        if (l->text() == QString::fromUtf8("Настройка движения платформы"))
            caption = l;
    ASSERT_NE(caption, nullptr);
    // The caption's text where its alignment puts it in the label.
    const QRect text = QStyle::alignedRect(Qt::LeftToRight, caption->alignment(),
                                           QSize(caption->fontMetrics().horizontalAdvance(caption->text()),
                                                 caption->fontMetrics().height()),
                                           caption->contentsRect());
    const int top = caption->mapTo(w->sTabSheet2, text.topLeft()).y();
    // Measured from the text and not from the label, because a tall label could hide an empty band
    // above its words. Two text heights are allowed.
    EXPECT_LE(top, 2 * caption->fontMetrics().height()) << "an empty band of " << top << " px above the caption";

    QSlider *ramp = w->TrackBarSlowTemp;
    // A value well inside the range, so the wheel has room in both directions and an unchanged
    // value cannot be the effect of an end stop.
    ramp->setValue(500);
    const int before = ramp->value();
    const QPoint over = ramp->mapToGlobal(ramp->rect().center());
    // The test would prove nothing if the slider already had the focus.
    ASSERT_FALSE(ramp->hasFocus());
    ASSERT_TRUE(vexa3::test::XWheel(over, -3));
    // Nothing is expected to happen, so there is no condition to wait for; the pause gives the
    // wheel event time to arrive.
    QTest::qWait(300);
    EXPECT_EQ(ramp->value(), before) << "the wheel moved a slider that had no focus";
    EXPECT_FALSE(ramp->hasFocus()) << "the wheel gave the slider the focus";
    // A click on its handle gives it the focus (and leaves its value).
    QStyleOptionSlider opt;
    // The slider's own way of filling this option is protected, so the fields that decide where
    // the handle lies are set by hand.
    opt.initFrom(ramp);
    opt.orientation = ramp->orientation();
    opt.minimum = ramp->minimum();
    opt.maximum = ramp->maximum();
    opt.sliderPosition = opt.sliderValue = ramp->value();
    // A vertical slider normally has its minimum at the bottom, which counts as upside down to the
    // style; inverting its appearance reverses that.
    opt.upsideDown = ramp->invertedAppearance() != (ramp->orientation() == Qt::Vertical);
    const QRect handle = ramp->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, ramp);
    // On the handle, since a click on the groove would move the value as well as give the focus.
    ASSERT_TRUE(vexa3::test::XClick(ramp->mapToGlobal(handle.center())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ramp->hasFocus(); }, 5000)) << "the click gave the slider no focus";
    // Taken after the click, so the change awaited below is the wheel's alone.
    const int clicked = ramp->value();
    ASSERT_TRUE(vexa3::test::XWheel(ramp->mapToGlobal(handle.center()), -3));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ramp->value() != clicked; }, 5000))
        << "the wheel does not move the slider that has the focus";
}
