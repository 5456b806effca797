// The gripper set-up window's device half against the controller simulator: the hand drive
// and the chains with their dead-man counts, closing during a run, the poll display, the
// manual commands, and writing all flags into the gripper's flash with the database copy.
#include "base/ini_file.h"
#include "base/progress.h"
#include "base/prompt.h"
#include "base/shape.h"
#include "control/manual_commands.h"
#include "control/manual_rig.h"
#include "control/setpoint.h"
#include "control/thread_events.h"
#include "devicesetup/gripper/zahvat_setup.h"
#include "devicesetup/gripper/zahvat_writing.h"
#include "support/drive_telegrams.h"
#include "support/flash_view.h"
#include "support/pg_fixture.h"
#include "support/temp_dir.h"
#include "support/user_input.h"
#include "support/wait_scale.h"
#include "devicesetup/window_rows.h"

#include "control/lt_kalib.h"

#include <QApplication>
#include <QMenuBar>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using ctlsim::Device;

namespace
{
const std::string Move35 = "0202050006023D03E8D7";     // +3.5 %, 1000 ms
const std::string MoveBack35 = "0202050006FDC303E8D6"; // -3.5 %, 1000 ms
const std::string Stop1500 = "0202050002000005DCDE";   // stop, 1500 ms

// A control thread on the simulator whose synchronised calls run in this (the UI) thread,
// and the window on the thread's own warehouse.
struct Bench {
    vexa3::test::TempDir dir;
    std::unique_ptr<TFastIniFile> ini;
    TScriptedPrompt prompt;
    ctlsim::ControllerSim sim{manualtest::ManualSim(ctlsim::Transport::UdpPerController)};
    TQtThreadSync sync;
    std::unique_ptr<threadtest::Rig> rig;
    std::unique_ptr<TZahvatSetup> w;

    bool Open(bool start = true)
    {
        ini = std::make_unique<TFastIniFile>(dir.path() + "Vexa.ini");
        if (!sim.Start())
            return false;
        sim.SetLiftFloor(0);
        sim.SetCarrier(500, 0);
        rig = std::make_unique<threadtest::Rig>("127.0.0.", sim.Port(), threadtest::FastTiming(), &sync);
        rig->windows.FormToAdam.Bind([] { return ThreadWindows().FormToAdam.Get(); });
        WAREHOUSE &wh = rig->model;
        if (!wh.Build(2, 4, 1))
            return false;
        rig->setup.UseLoading2 = false;
        rig->setup.UseRaspak = false;
        if (start)
            rig->thread->Start();
        prompt.PushResult(QDialog::Rejected); // no flags: "try the database?" - no
        w = std::make_unique<TZahvatSetup>(nullptr, rig->model, ini.get(), &rig->thread->Zahvat, rig->thread.get());
        w->show();
        return QTest::qWaitFor([&] { return w->FlagsLoaded; }, 5000);
    }
    ~Bench()
    {
        if (w)
            w->reject();
        w.reset();
        rig.reset();
        threadtest::ExpectNoOracleFlags(sim);
    }
    TCarThread &T() { return *rig->thread; }
    int In(const std::string &prefix) { return threadtest::CountIn(sim, 2, "&2:" + prefix); }
    bool WaitIn(const std::string &prefix, int count)
    {
        return QTest::qWaitFor([&] { return In(prefix) == count; }, 5000);
    }
    // Flags 20 cm apart from first; their default profiles follow the gripper's home reading.
    void AddFlags(int n, int first = 60)
    {
        for (int i = 0; i < n; ++i) {
            TFrameZFlag *f = w->ZFlags.CreateFlag(w.get());
            f->SetPos(first + 20 * i);
            f->SetStop(i);
            f->SetDefaultProfiles();
            f->show();
        }
        w->ArrangeFlags();
    }
};

TEST(GripperDevice, HandDriveTelegramsTheDeadManCountAndClosing)
{
    Bench b;
    ASSERT_TRUE(b.Open());
    b.w->Timer1->stop(); // the ticks are driven here
    b.w->TrackBar1->setValue(35);
    EXPECT_EQ(b.w->LabelF->text(), QString::fromUtf8("3,5%"));
    QTest::mouseClick(b.w->BitBtnRight, Qt::LeftButton);
    ASSERT_TRUE(b.WaitIn("MOTORCMD:" + Move35, 1));
    EXPECT_EQ(b.w->Drive.Countdown, THandDrive::Ticks);
    for (int i = 0; i < 99; ++i)
        b.w->Timer1Timer();
    EXPECT_EQ(b.w->ProgressBarMotor->value(), 98);
    EXPECT_EQ(b.In("MOTORCMD:" + Stop1500), 0);
    b.w->Timer1Timer(); // the 100th tick: the dead-man stop
    ASSERT_TRUE(b.WaitIn("MOTORCMD:" + Stop1500, 1));
    EXPECT_FALSE(b.w->ProgressBarMotor->isVisible());
    // F2 sends the stop telegram during a hand move, the STOP command without one.
    QTest::mouseClick(b.w->BitBtnLeft, Qt::LeftButton);
    ASSERT_TRUE(b.WaitIn("MOTORCMD:" + MoveBack35, 1));
    QTest::keyClick(b.w.get(), Qt::Key_F2);
    ASSERT_TRUE(b.WaitIn("MOTORCMD:" + Stop1500, 2));
    EXPECT_EQ(b.In("STOP"), 0);
    QTest::keyClick(b.w.get(), Qt::Key_F2);
    EXPECT_TRUE(b.WaitIn("STOP", 1));
    // Closing the window during a hand move stops the motor.
    QTest::mouseClick(b.w->BitBtnRight, Qt::LeftButton);
    ASSERT_TRUE(b.WaitIn("MOTORCMD:" + Move35, 2));
    b.w->reject();
    EXPECT_TRUE(b.WaitIn("MOTORCMD:" + Stop1500, 3));
}

// The gripper's motor telegram waits for no answer: a stop the gripper never got is sent again
// until a poll shows it standing, and then no more.
TEST(GripperDevice, AStopTheGripperMissedIsSentAgainUntilItStands)
{
    Bench b;
    ASSERT_TRUE(b.Open());
    b.w->Timer1->stop(); // the ticks are driven here; the polls run on their own timer
    b.w->TrackBar1->setValue(35);
    QTest::mouseClick(b.w->BitBtnRight, Qt::LeftButton);
    ASSERT_TRUE(b.WaitIn("MOTORCMD:" + Move35, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.sim.Gripper().moving; }, 5000));
    ctlsim::FaultRule lost;
    lost.device = Device::Gripper;
    lost.kind = ctlsim::FaultRule::Kind::Silence;
    lost.command = "MOTORCMD";
    lost.params = Stop1500;
    lost.count = 1;
    b.sim.AddFault(lost);
    QTest::mouseClick(b.w->BitBtnZStop, Qt::LeftButton);
    ASSERT_TRUE(b.WaitIn("MOTORCMD:" + Stop1500, 1));
    EXPECT_TRUE(b.sim.Gripper().moving);
    for (int i = 0; i < TStopResend::ResendTicks; ++i)
        b.w->Timer1Timer();
    ASSERT_TRUE(b.WaitIn("MOTORCMD:" + Stop1500, 2));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !b.sim.Gripper().moving && !b.w->Drive.Stopping(); }, 5000));
    for (int i = 0; i < 2 * TStopResend::ResendTicks; ++i)
        b.w->Timer1Timer();
    EXPECT_TRUE(QTest::qWaitFor([&] { return b.T().QueuedCommands() == 0; }, 5000));
    EXPECT_EQ(b.In("MOTORCMD:" + Stop1500), 2);
}

TEST(GripperDevice, ChainsRunOutAndStopWhenTheWindowCloses)
{
    Bench b;
    ASSERT_TRUE(b.Open());
    b.w->Timer1->stop();
    const struct {
        const char *text;
        int ticks;
    } times[] = {{"250", 2}, {"50", 1}, {"20000", 100}, {"abc", 1}};
    for (const auto &t : times) {
        b.w->SetChainRunTimeText(t.text);
        EXPECT_EQ(b.w->ChainRunTime, t.ticks) << t.text;
    }
    b.w->ChainRunTime = 50;
    QTest::mouseClick(b.w->BitBtnChainLeft, Qt::LeftButton);
    ASSERT_TRUE(b.WaitIn("WRITE:CHAIN=1", 1));
    for (int i = 0; i < 21; ++i)
        b.w->Timer1Timer();
    // The bar's range is 0..20: full after 2 s, and full it stays.
    EXPECT_EQ(b.w->ProgressBarChain->value(), 20);
    for (int i = 0; i < 28; ++i)
        b.w->Timer1Timer();
    EXPECT_EQ(b.w->ProgressBarChain->value(), 20);
    EXPECT_EQ(b.In("WRITE:CHAIN=0"), 0);
    b.w->Timer1Timer(); // the 50th tick
    ASSERT_TRUE(b.WaitIn("WRITE:CHAIN=0", 1));
    EXPECT_FALSE(b.w->ProgressBarChain->isVisible());
    // Closing during a chain run stops the chains.
    QTest::mouseClick(b.w->BitBtnChainRight, Qt::LeftButton);
    ASSERT_TRUE(b.WaitIn("WRITE:CHAIN=2", 1));
    b.w->reject();
    EXPECT_TRUE(b.WaitIn("WRITE:CHAIN=0", 2));
}

TEST(GripperDevice, PollTickAndGripperState)
{
    Bench b;
    ASSERT_TRUE(b.Open(false));
    b.w->Timer2->stop();
    b.T().GripperAnswerRate = 456;
    b.w->PollInterval = 5;
    b.w->Timer2Timer();
    EXPECT_EQ(b.w->StatusQuality->text(), QString::fromUtf8("Качество связи: 45 %"));
    EXPECT_EQ(b.w->Timer2->interval(), 20);
    EXPECT_TRUE(b.T().PollGripper.Load());

    GRIPPER_STATE s;
    s.Flags = GRIPPER_STATE::FlagHome | GRIPPER_STATE::FlagDrum;
    s.Lt.positionCm = 123.9;
    s.Error = 3;
    b.w->ShowGripperState(true, s);
    EXPECT_EQ(b.w->LabelLaserPos->text(), QString::fromUtf8("123 см"));
    EXPECT_EQ(b.w->StatusLink->text(), QString::fromUtf8("Захватчик на связи..."));
    EXPECT_EQ(b.w->LedOnNositel->BrushColor(), QColor(0, 255, 0));
    EXPECT_EQ(b.w->LedDrum->BrushColor(), QColor(0, 255, 0));
    EXPECT_EQ(b.w->LedChain->BrushColor(), QColor(192, 192, 192));
    EXPECT_EQ(b.w->LedLtIsValid->BrushColor(), QColor(Qt::red));
    EXPECT_TRUE(b.w->PanelError->isVisibleTo(b.w.get()));
    EXPECT_TRUE(b.w->StatusError->text().startsWith(QString::fromUtf8("Ошибка захватчика: ")));
    EXPECT_TRUE(b.w->StatusState->text().startsWith(QString::fromUtf8("Состояние захватчика: ")));
    const QString state = b.w->StatusState->text();
    b.w->ShowGripperState(false, s);
    EXPECT_EQ(b.w->StatusLink->text(), QString::fromUtf8("Захватчик недоступен..."));
    EXPECT_EQ(b.w->StatusError->text(), "?");
    EXPECT_EQ(b.w->StatusState->text(), state);
    EXPECT_EQ(b.w->LedOnNositel->BrushColor(), QColor(128, 128, 128));
    EXPECT_FALSE(b.w->PanelError->isVisibleTo(b.w.get()));
    // A cargo operation refuses the poll and says so.
    b.T().PollGripper = false;
    b.T().LinkFailed = true;
    b.w->Timer2Timer();
    EXPECT_FALSE(b.T().PollGripper.Load());
    EXPECT_EQ(b.w->ShapeLed->BrushColor(), QColor(Qt::red));
}

TEST(GripperDevice, ManualCommandsAndGoingToAFlag)
{
    Bench b;
    ASSERT_TRUE(b.Open(false)); // the queue shows what was posted
    b.w->Timer2->stop();
    b.w->Timer1->stop();
    b.AddFlags(3);
    const struct {
        void (TZahvatSetup::*handler)();
    } posts[] = {{&TZahvatSetup::BitBtnStopClick}, {&TZahvatSetup::BitBtnResetClick},
                 {&TZahvatSetup::BitBtnBackClick}, {&TZahvatSetup::mResumeClick}};
    int queued = 0;
    for (const auto &p : posts) {
        (b.w.get()->*p.handler)();
        EXPECT_EQ(b.T().QueuedCommands(), ++queued);
    }
    // Without a selected flag both go buttons are disabled.
    b.w->BitBtnGoToFlagGetClick();
    EXPECT_FALSE(b.w->BitBtnGoToFlagGet->isEnabled());
    EXPECT_EQ(b.T().QueuedCommands(), queued);
    b.w->SelectFlag(b.w->ZFlags.Get(1));
    EXPECT_TRUE(b.w->BitBtnGoToFlagGet->isEnabled());
    b.w->BitBtnGoToFlagGetClick();
    EXPECT_EQ(b.T().QueuedCommands(), ++queued);
    EXPECT_EQ(b.T().Args.SetpointFlagPos, 80);
    EXPECT_EQ(b.T().Args.Setpoint.NameText().substr(0, 2), "Y1");
}

TEST(GripperDevice, WriteChecksRefuseDuplicatesAndAskForMissingStops)
{
    Bench b;
    ASSERT_TRUE(b.Open(false));
    b.w->Timer2->stop();
    // Far enough from the gripper's home (36 cm) that the default profiles of every flag keep
    // their points in order: only the profile made wrong below is asked about.
    ASSERT_EQ(b.rig->setup.DistYOnNositel, 36);
    b.AddFlags(3, 160);
    b.w->ZFlags.Get(2)->SetStop(1);
    b.prompt.PushResult(QDialog::Accepted);
    b.w->BitBtnWriteClick();
    EXPECT_EQ(b.prompt.History().back().text,
              QString::fromUtf8("Найдены флаги с одинаковым номером остановки 1\nЗапись в захватчик невозможна..."));
    EXPECT_TRUE(FormToAdam.isNull());
    EXPECT_EQ(b.T().QueuedCommands(), 0);

    // Without stop 0 and with place stops missing: two questions, the second with the count.
    std::vector<ZFLAG_RECORD> flags = ZFlagRecords(b.w->ZFlags);
    flags.erase(flags.begin());
    flags.pop_back();
    const WRITE_CHECKS c = GripperWriteChecks(b.rig->model, flags);
    ASSERT_TRUE(c.Refusal.empty());
    ASSERT_GE(c.Questions.size(), 2u);
    EXPECT_EQ(c.Questions.front(), "Нет флага остановки 0 для\nаварийного возврата на носитель...\nПродолжить?...");
    EXPECT_EQ(c.Questions.back().rfind("Не найдено ", 0), 0u);

    // A flag whose Temp point lies past its Slow point is named before the write.
    flags = ZFlagRecords(b.w->ZFlags);
    flags[2].Stop = 2;
    const size_t asked = GripperWriteChecks(b.rig->model, flags).Questions.size();
    const std::string question = "Начало основного движения стоит\nза началом торможения...Флаг 1\nПродолжить?...";
    std::vector<ZFLAG_RECORD> past = flags;
    past[1].Put.Left.Temp.Pos = past[1].Put.Left.Slow.Pos - 10;
    const WRITE_CHECKS p = GripperWriteChecks(b.rig->model, past);
    EXPECT_EQ(p.Questions.size(), asked + 1);
    EXPECT_NE(std::find(p.Questions.begin(), p.Questions.end(), question), p.Questions.end());
    // Stop 0 never runs its PUT profile: no question for it.
    past = flags;
    past[0].Put.Left.Temp.Pos = past[0].Put.Left.Slow.Pos - 10;
    EXPECT_EQ(GripperWriteChecks(b.rig->model, past).Questions.size(), asked);
}

class GripperWrite : public vexa3::test::BarePgDatabaseTest
{
};

// Take and put profiles that differ in every value, the put's stop moving with the flag:
// the right half is relative to the flag, the left half absolute (towards the carrier).
void EnterProfiles(TFrameZFlag &f)
{
    f.GetProfile.Right = vexa3::test::Half(30, 1200, 40, 20, 1500, 15, 4, 800, 0);
    f.GetProfile.Left = vexa3::test::Half(25, 1100, 150, 18, 1300, 90, 3, 600, 40);
    f.PutProfile.Right = vexa3::test::Half(12, 500, 30, 10, 2100, 12, 2, 900, f.Stop % 3);
    f.PutProfile.Left = vexa3::test::Half(8, 1000, 140, 6, 1400, 100, 2.5, 700, 45);
}

TEST_F(GripperWrite, TwelveFlagsReachTheFlashAndTheDatabaseFromTheSetAsked)
{
    TPgDatabase db;
    db.SetParams(Params());
    ASSERT_TRUE(db.Open()) << db.LastFailure().Message;
    Bench b;
    ASSERT_TRUE(b.Open());
    b.w->Db = &db;
    b.AddFlags(12);
    for (int i = 0; i < 12; ++i)
        EnterProfiles(*b.w->ZFlags.Get(i));
    const std::vector<ZFLAG_RECORD> asked = ZFlagRecords(b.w->ZFlags);
    const WRITE_CHECKS checks = GripperWriteChecks(b.rig->model, asked);
    for (size_t i = 0; i < checks.Questions.size(); ++i)
        b.prompt.PushResult(QDialog::Accepted);
    b.w->BitBtnWriteClick();
    ASSERT_FALSE(FormToAdam.isNull());
    EXPECT_EQ(FormToAdam->windowTitle(), QString::fromUtf8("Запись настроек в захватчик"));
    // The write locks editing, going to a flag and the hand drive.
    EXPECT_TRUE(b.w->Writing());
    b.w->SelectFlag(b.w->ZFlags.Get(1));
    EXPECT_FALSE(b.w->BitBtnGoToFlagPut->isEnabled());
    EXPECT_FALSE(b.w->ButtonEditPut->isEnabled());
    EXPECT_FALSE(b.w->BitBtnRight->isEnabled());
    b.w->StartManualMove(3.5, 1000);
    EXPECT_EQ(b.w->Drive.Countdown, 0);
    const int before = b.w->ZFlags.Count();
    b.w->EditOrCreateFlag(nullptr, 300);
    EXPECT_EQ(b.w->ZFlags.Count(), before);
    // A flag pressed with the mouse is not picked up to be dragged.
    TFrameZFlag *held = b.w->ZFlags.Get(2);
    QTest::mousePress(held, Qt::LeftButton, Qt::NoModifier, QPoint(3, 32));
    EXPECT_FALSE(held->Dragging());
    QTest::mouseRelease(held, Qt::LeftButton, Qt::NoModifier, QPoint(3, 32));
    // Changed behind the window's back while the write runs: neither the gripper nor the
    // database sees it.
    b.w->ZFlags.Get(3)->SetPos(333);
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.w->ZFlags.MTime.isValid(); }, vexa3::test::ScaledMs(20000))) << b.T().GetCommandResult();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return b.T().GetCommandResult() == manual_text::GripperFlagsWritten; }, 5000));
    EXPECT_EQ(b.In("RECFLASH"), 24);
    EXPECT_EQ(b.In("WRITE:SETUP"), 1);
    // What the gripper would do, read back from its flash: the stops where the flags were
    // entered (position 60 + 20 * stop), take and put each with its own profile.
    const LT_CALIB cal = b.w->ThreadCalibration();
    const ctlsim::Calibration lt{cal.LtCode1, cal.LtPos1, cal.LtCode2, cal.LtPos2};
    using vexa3::test::STAGES;
    for (int stop = 0; stop < 12; ++stop) {
        const double p = 60 + 20 * stop;
        for (bool get : {false, true}) {
            const std::string name = "Y" + std::to_string(stop) + (get ? "GET" : "PUT");
            std::vector<uint8_t> stored;
            ASSERT_TRUE(b.sim.FlashRecord(Device::Gripper, name, &stored)) << name;
            const vexa3::test::FLASH_VIEW seen = vexa3::test::ViewFlashRecord(stored, lt);
            EXPECT_EQ(seen.Name, name);
            EXPECT_EQ(seen.Get, get ? 1 : 0) << name;
            EXPECT_EQ(seen.Address, 2) << name;
            const STAGES right = get ? STAGES{{p, p - 40, p - 15}, {30, 20, 4}, {1200, 1500, 800}}
                                     : STAGES{{p - stop % 3, p - 30, p - 12}, {12, 10, 2}, {1000, 2100, 900}};
            const STAGES left = get ? STAGES{{40, 150, 90}, {-25, -18, -3}, {1100, 1300, 600}}
                                    : STAGES{{45, 140, 100}, {-8, -6, -2.5}, {1000, 1400, 700}};
            EXPECT_TRUE(vexa3::test::StagesAre(seen.Right, right)) << name << " right";
            EXPECT_TRUE(vexa3::test::StagesAre(seen.Left, left)) << name << " left";
        }
    }
    // The table keeps each value in its own column.
    EXPECT_EQ(TestDb().Value("SELECT get_right_temp_pos || ' ' || get_left_temp_pos || ' ' || put_right_stop_pos || ' ' "
                             "|| put_left_slow_f || ' ' || put_right_start_temp FROM wms.flags_y WHERE stop = 5"),
              "40 150 2 2.5 500");
    EXPECT_EQ(TestDb().Value("SELECT count(*) FROM wms.flags_y WHERE mtime IS NOT NULL"), "12");
    EXPECT_EQ(TestDb().Value("SELECT pos FROM wms.flags_y WHERE stop = 3"), "120");
    // Once its window is closed the write no longer locks anything.
    FormToAdam->close();
    ASSERT_TRUE(QTest::qWaitFor([] { return FormToAdam.isNull(); }, 2000));
    QTest::qWait(10);
    EXPECT_FALSE(b.w->Writing());
    EXPECT_TRUE(b.w->BitBtnGoToFlagPut->isEnabled());
    QTest::mousePress(held, Qt::LeftButton, Qt::NoModifier, QPoint(3, 32));
    EXPECT_TRUE(held->Dragging());
    QTest::mouseRelease(held, Qt::LeftButton, Qt::NoModifier, QPoint(3, 32));
}
} // namespace

namespace
{
// The progress window stays open after the write; the set-up window is closed over it
// by its button, Esc on the focused control, or the close box, and both go without a fault.
TEST(GripperDevice, ClosingTheWindowOverAnOpenProgressWindow)
{
    const std::vector<std::pair<const char *, std::function<void(TZahvatSetup &)>>> ways = {
        {"button", [](TZahvatSetup &w) { QTest::mouseClick(w.BitBtnClose, Qt::LeftButton); }},
        {"Esc",
         [](TZahvatSetup &w) {
             w.activateWindow();
             QWidget *focus = w.focusWidget() ? w.focusWidget() : &w;
             QTest::keyClick(focus, Qt::Key_Escape);
         }},
        {"close box", [](TZahvatSetup &w) { w.close(); }},
    };
    for (const auto &[name, close] : ways) {
        SCOPED_TRACE(name);
        Bench b;
        ASSERT_TRUE(b.Open());
        b.AddFlags(2);
        for (size_t i = 0; i < GripperWriteChecks(b.rig->model, ZFlagRecords(b.w->ZFlags)).Questions.size(); ++i)
            b.prompt.PushResult(QDialog::Accepted);
        QTest::mouseClick(b.w->BitBtnWrite, Qt::LeftButton);
        ASSERT_FALSE(FormToAdam.isNull());
        ASSERT_TRUE(QTest::qWaitFor([&] { return b.w->ZFlags.MTime.isValid(); }, vexa3::test::ScaledMs(20000)))
            << b.T().GetCommandResult();
        ASSERT_FALSE(FormToAdam.isNull());
        close(*b.w);
        EXPECT_FALSE(b.w->isVisible());
        b.w.reset();
        EXPECT_TRUE(FormToAdam.isNull());
    }
}
} // namespace

namespace
{
TEST(GripperDevice, TheCalibrationGoesBackUnderTheThreadsLock)
{
    Bench b;
    ASSERT_TRUE(b.Open(false));
    b.w->Timer2->stop();
    b.w->OpenCalibration(true);
    ASSERT_FALSE(LtKalib.isNull());
    EXPECT_EQ(LtKalib->windowTitle(), QString::fromUtf8("Калибровка лазерного дальномера захватчика"));
    const int pos1 = b.w->ThreadCalibration().LtPos1;
    LtKalib->findChild<QLineEdit *>("EditPos1")->setText(QString::number(pos1 + 4));
    EXPECT_EQ(b.w->ThreadCalibration().LtPos1, pos1); // a copy until it closes
    LtKalib->close();
    ASSERT_TRUE(QTest::qWaitFor([] { return LtKalib.isNull(); }, 2000));
    QTest::qWait(10);
    EXPECT_EQ(b.w->ThreadCalibration().LtPos1, pos1 + 4);

    // A press on the rangefinder's symbol, any button, opens it too, without the caption.
    QTest::mousePress(b.w->Image1, Qt::RightButton);
    ASSERT_FALSE(LtKalib.isNull());
    EXPECT_NE(LtKalib->windowTitle(), QString::fromUtf8("Калибровка лазерного дальномера захватчика"));
    LtKalib->close();
    ASSERT_TRUE(QTest::qWaitFor([] { return LtKalib.isNull(); }, 2000));
}
} // namespace

namespace
{
TEST(GripperDevice, ASilentGripperMidWriteEndsInAClearState)
{
    Bench b;
    ASSERT_TRUE(b.Open());
    b.AddFlags(3);
    const std::vector<ZFLAG_RECORD> asked = ZFlagRecords(b.w->ZFlags);
    SETPOINT_RECORD second;
    int pos = -1;
    ASSERT_TRUE(BuildZFlagSetpoint(asked[1], false, b.w->ThreadCalibration(), second, pos));
    b.sim.AddFault(manualtest::Silence(Device::Gripper, "RECFLASH", "Y=" + second.NameText()));
    for (size_t i = 0; i < GripperWriteChecks(b.rig->model, asked).Questions.size(); ++i)
        b.prompt.PushResult(QDialog::Accepted);
    b.w->BitBtnWriteClick();
    ASSERT_FALSE(FormToAdam.isNull());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return b.T().GetCommandResult() == manual_text::GripperFlagsFailed; }, vexa3::test::ScaledMs(20000)))
        << b.T().GetCommandResult();
    ASSERT_FALSE(FormToAdam.isNull());
    EXPECT_TRUE(FormToAdam->LabelState->text().startsWith(QString::fromUtf8("Состояние: Нет ответа от захватчик")))
        << FormToAdam->LabelState->text().toStdString();
    EXPECT_FALSE(b.w->ZFlags.MTime.isValid());
    EXPECT_EQ(b.In("WRITE:SETUP"), 0);
    // Still locked until its window is closed, then free again; the poll goes on.
    EXPECT_TRUE(b.w->Writing());
    b.sim.ClearFaults();
    b.w->StatusLink->clear();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return b.w->StatusLink->text() == QString::fromUtf8("Захватчик на связи..."); }, 5000));
    FormToAdam->close();
    ASSERT_TRUE(QTest::qWaitFor([] { return FormToAdam.isNull(); }, 2000));
    QTest::qWait(10);
    EXPECT_FALSE(b.w->Writing());
}
} // namespace

namespace
{
// Opening the window tries a failed link again, as the other device windows do.
TEST(GripperDevice, OpeningTheWindowReconnects)
{
    Bench b;
    ASSERT_TRUE(b.Open(false));
    b.w.reset();
    b.T().ErrorCount = 5;
    b.T().ReopenRequest = false;
    b.prompt.PushResult(QDialog::Rejected);
    b.w = std::make_unique<TZahvatSetup>(nullptr, b.rig->model, b.ini.get(), &b.T().Zahvat, &b.T());
    EXPECT_TRUE(b.T().ReopenRequest.Load());
    EXPECT_EQ(b.T().ErrorCount.Load(), 0);
}

// Points typed into the open calibration window survive the set-up window closing first:
// they reach the thread's record and the settings file.
TEST(GripperDevice, TypedCalibrationSurvivesClosingTheSetupWindow)
{
    Bench b;
    ASSERT_TRUE(b.Open(false));
    b.w->Timer2->stop();
    b.w->OpenCalibration(true);
    ASSERT_FALSE(LtKalib.isNull());
    const int pos1 = b.w->ThreadCalibration().LtPos1;
    auto *edit = LtKalib->findChild<QLineEdit *>("EditPos1");
    edit->selectAll();
    QTest::keyClicks(edit, QString::number(pos1 + 4));
    QTest::mouseClick(b.w->BitBtnClose, Qt::LeftButton);
    EXPECT_FALSE(b.w->isVisible());
    EXPECT_TRUE(LtKalib.isNull());
    EXPECT_EQ(b.w->ThreadCalibration().LtPos1, pos1 + 4);
    EXPECT_EQ(b.ini->ReadInteger("LtY", "LtPos1", 0), pos1 + 4);
}

// A flag whose setpoint cannot be built keeps its go buttons off over the poll ticks
// until it is changed.
TEST(GripperDevice, AFailedSetpointKeepsTheGoButtonsOff)
{
    using namespace vexa3::test;
    Bench b;
    ASSERT_TRUE(b.Open(false));
    b.w->Timer2->stop();
    b.w->resize(1222, 654);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(b.w.get(), vexa3::test::WindowWaitMs));
    b.AddFlags(1);
    TFrameZFlag *flag = b.w->ZFlags.Get(0);
    ClickOn(flag->LabelStop, Qt::LeftButton);
    ASSERT_TRUE(b.w->BitBtnGoToFlagPut->isEnabled());
    flag->PutProfile.Right.Temp.F = std::nan("");
    QTest::mouseClick(b.w->BitBtnGoToFlagPut, Qt::LeftButton);
    EXPECT_EQ(b.T().QueuedCommands(), 0);
    for (int tick = 0; tick < 2; ++tick) {
        b.w->Timer2Timer();
        EXPECT_FALSE(b.w->BitBtnGoToFlagPut->isEnabled());
        EXPECT_FALSE(b.w->BitBtnGoToFlagGet->isEnabled());
    }
    flag->PutProfile.Right.Temp.F = 50;
    b.w->Timer2Timer();
    EXPECT_TRUE(b.w->BitBtnGoToFlagPut->isEnabled());
    QTest::mouseClick(b.w->BitBtnGoToFlagPut, Qt::LeftButton);
    EXPECT_EQ(b.T().QueuedCommands(), 1);
}
} // namespace

namespace
{
// The gripper window's menu items, their keys and its command buttons as the engineer uses
// them: the menu opened with a click on its title and the item clicked, the key sent to the
// widget that has the focus, the button clicked. A row is the control and its effect on
// the window or on what reached the gripper.
TEST(GripperDevice, MenusKeysAndButtons)
{
    using namespace devicesetuptest;
    using namespace vexa3::test;
    Bench b;
    ASSERT_TRUE(b.Open());
    ASSERT_TRUE(vexa3::test::MakeActive(b.w.get(), vexa3::test::WindowWaitMs));
    // The hand drive is judged by its telegrams as the gripper took them: a drive's request
    // is counted as one of those.
    const DriveLog drive = [&] { return DriveTelegrams(b.sim, Device::Gripper); };
    const RequestCount sent = [&](const char *command) {
        return std::string(command) == "MOTORCMD" ? static_cast<int>(drive().size())
                                                  : b.sim.CountRequests(Device::Gripper, command);
    };
    const auto stands = [&] { return !b.sim.Gripper().moving; };
    auto menu = [&](QStringList path) { return MenuItem(b.w->MainMenu1, path); };
    auto key = [&](Qt::Key k) { return KeyToFocus(b.w.get(), k); };
    const auto windowShown = OwnWindowShown(b.w.get());
    auto captioned = [&](const char *caption) { return OwnWindowShownAs(b.w.get(), caption); };
    RunControlRows(
        {
            {"Файл / Калибровка дальномера...", menu({"Файл", "&Калибровка дальномера..."}), nullptr, windowShown},
            {"F5", key(Qt::Key_F5), nullptr, windowShown},
            {"Вид / Окно \"Датчики\"...", menu({"Вид", "Окно \"&Датчики\"..."}), nullptr, windowShown},
            {"F6", key(Qt::Key_F6), nullptr, windowShown},
            {"Вид / Окно \"Качество связи\"...", menu({"Вид", "Окно \"К&ачество связи\"..."}), nullptr, windowShown},
            {"F7", key(Qt::Key_F7), nullptr, windowShown},
            {"Вид / Панель датчиков off", menu({"Вид", "&Панель датчиков"}), nullptr,
             [&](int) { return !b.w->PanelSensors->isVisible(); }},
            {"Вид / Панель датчиков on", menu({"Вид", "&Панель датчиков"}), nullptr,
             [&](int) { return b.w->PanelSensors->isVisible(); }},
            {"Действие / Остановить", menu({"Действие", "Остановить"}), "STOP", OneMore(sent, "STOP")},
            {"button Остановить", ButtonClick(b.w->BitBtnStop), "STOP", OneMore(sent, "STOP")},
            {"F2", key(Qt::Key_F2), "STOP", OneMore(sent, "STOP")},
            {"Действие / Сбросить ошибку", menu({"Действие", "Сбросить ошибку"}), "RESET", OneMore(sent, "RESET")},
            {"button Сброс ошибок", ButtonClick(b.w->BitBtnReset), "RESET", OneMore(sent, "RESET")},
            {"F4", key(Qt::Key_F4), "RESET", OneMore(sent, "RESET")},
            {"Действие / Возобновить операцию", menu({"Действие", "Возобновить операцию"}), "RESUME",
             OneMore(sent, "RESUME")},
            {"button Возобновить", ButtonClick(b.w->BitBtnResume), "RESUME", OneMore(sent, "RESUME")},
            {"Действие / Возврат", menu({"Действие", "Возврат"}), "BACK", OneMore(sent, "BACK")},
            {"button Возврат", ButtonClick(b.w->BitBtnBack), "BACK", OneMore(sent, "BACK")},
            {"F3", key(Qt::Key_F3), "BACK", OneMore(sent, "BACK")},
            {"Вид / Количество перезапусков контроллера...", menu({"Вид", "Количество перезапусков контроллера..."}),
             "READ", [&](int before) { return OneMore(sent, "READ")(before) && captioned("Количество перезапусков захватчика"); }},
            {"Вид / Версия ПО контроллера...", menu({"Вид", "Версия ПО контроллера..."}), "READ",
             [&](int before) { return OneMore(sent, "READ")(before) && captioned("Версия ПО захватчика..."); }},
            {"Действие / Прочитать настройку проверки барабана...",
             menu({"Действие", "Прочитать настройку проверки барабана..."}), "READ",
             [&](int before) { return OneMore(sent, "READ")(before) && captioned("Интервал проверки барабана..."); }},
            {"Действие / Прочитать счётчик барабана...", menu({"Действие", "Прочитать счётчик барабана..."}), "READ",
             [&](int before) { return OneMore(sent, "READ")(before) && captioned("Счётчик вращения барабана..."); }},
            {"Файл / Дополнительные настройки захватчика..., cancelled",
             Steps({[&] { b.prompt.Push(Answered({}, "ButtonCancel")); },
                    menu({"Файл", "Дополнительные настройки захватчика..."})}),
             nullptr, Holds([&] { return b.prompt.History().back().caption == QString::fromUtf8("Настройка захватчика"); })},
            // The hand drive and the chains. A stop is repeated until the gripper is seen
            // standing, and the control thread ends the run towards the carrier at home.
            {"button away from the carrier", ButtonClick(b.w->BitBtnRight), "MOTORCMD", RunsOnce(drive, false, false)},
            {"button СТОП", ButtonClick(b.w->BitBtnZStop), "MOTORCMD", StopsTheDrive(drive, stands)},
            {"button towards the carrier", ButtonClick(b.w->BitBtnLeft), "MOTORCMD", RunsOnce(drive, true, true)},
            {"button СТОП again", ButtonClick(b.w->BitBtnZStop), "MOTORCMD", StopsTheDrive(drive, stands)},
            {"double click on Цепи: 10000 ms",
             Steps({[&] { b.prompt.PushText("10000"); },
                    [&] { QTest::mouseDClick(WindowOf(b.w->sLabel1), Qt::LeftButton, {}, WindowPlace(b.w->sLabel1)); }}),
             nullptr, Holds([&] { return b.w->ChainRunTime == 100; })},
            {"click on the chains' clock: 8000 ms",
             Steps({[&] { b.prompt.PushText("8000"); }, [&] { ClickOn(b.w->ImageChainTime, Qt::LeftButton); }}), nullptr,
             Holds([&] {
                 return b.w->ChainRunTime == 80 && b.prompt.History().back().caption == QString::fromUtf8("Время работы цепей");
             })},
            {"button chains for taking", ButtonClick(b.w->BitBtnChainLeft), "WRITE",
             [&](int before) { return OneMore(sent, "WRITE")(before) && b.In("WRITE:CHAIN=1") == 1; }},
            {"button chains off", ButtonClick(b.w->BitBtnStopChain), "WRITE",
             [&](int before) { return OneMore(sent, "WRITE")(before) && b.In("WRITE:CHAIN=0") == 1; }},
            {"button chains for dropping", ButtonClick(b.w->BitBtnChainRight), "WRITE",
             [&](int before) { return OneMore(sent, "WRITE")(before) && b.In("WRITE:CHAIN=2") == 1; }},
            {"button chains off again", ButtonClick(b.w->BitBtnStopChain), "WRITE",
             [&](int before) { return OneMore(sent, "WRITE")(before) && b.In("WRITE:CHAIN=0") == 2; }},
            {"Файл / Выход", menu({"Файл", "Выход"}), nullptr, [&](int) { return !b.w->isVisible(); }},
        },
        [&] { return b.T().CanRunCommand(); }, sent);
}
} // namespace

namespace
{
// The database menu items as the engineer uses them: the flags go into the table and come
// back after all were deleted. A row is the menu item and what the table or the window holds.
TEST_F(GripperWrite, DatabaseMenuItemsAsUsed)
{
    using namespace devicesetuptest;
    TPgDatabase db;
    db.SetParams(Params());
    ASSERT_TRUE(db.Open()) << db.LastFailure().Message;
    Bench b;
    ASSERT_TRUE(b.Open(false));
    b.w->Db = &db;
    b.AddFlags(3);
    ASSERT_TRUE(vexa3::test::MakeActive(b.w.get(), vexa3::test::WindowWaitMs));
    const DatabaseMenus menus{
        b.w->MainMenu1,
        {"Файл", "&База данных", "Экспорт флагов в базу данных"},
        {"Файл", "&Удалить все флаги"},
        {"Файл", "&База данных", "Импорт флагов из базы данных"},
        &b.prompt,
        [this] { return TestDb().Value("SELECT string_agg(stop || ':' || pos, ',' ORDER BY stop) FROM wms.flags_y"); },
        [&] { return StopsAndPositions(b.w->ZFlags, [](const TFrameZFlag &f) { return f.Stop; }); },
        [&] { return b.w->ZFlags.Count(); }};
    RunControlRows(DatabaseRows(menus, "0:60,1:80,2:100"), [] { return true; }, [](const char *) { return 0; });
}
} // namespace

// Stops 3, 5, 5, 3: the refusal names the stop of the earliest flag another repeats, 3;
// F12 asks for the write as the engineer does.
TEST(GripperDevice, TheDuplicateRefusalNamesTheEarliestRepeatedFlag)
{
    Bench b;
    ASSERT_TRUE(b.Open(false));
    b.w->Timer2->stop();
    b.AddFlags(4);
    const int stops[4] = {3, 5, 5, 3};
    for (int i = 0; i < 4; ++i)
        b.w->ZFlags.Get(i)->SetStop(stops[i]);
    b.prompt.PushResult(QDialog::Accepted);
    devicesetuptest::KeyToFocus(b.w.get(), Qt::Key_F12)();
    ASSERT_FALSE(b.prompt.History().empty());
    EXPECT_EQ(b.prompt.History().back().text.toStdString(),
              "Найдены флаги с одинаковым номером остановки 3\nЗапись в захватчик невозможна...");
    EXPECT_TRUE(FormToAdam.isNull());
    EXPECT_EQ(b.T().QueuedCommands(), 0);
}
