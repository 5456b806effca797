// The manual control panel: hand moves and their stops on the simulator (the stop reaches the
// drive that moves, whichever tab is shown; closing stops a running move; a refused automatic
// stop is offered again and shown), the chains' countdown, and what the callbacks show.

#include "base/shape.h"
#include "control/device_states.h"
#include "control/manual_commands.h"
#include "devicesetup/actuator_move_cases.h"
#include "devicesetup/label_whole.h"
#include "devicesetup/window_rows.h"
#include "panel_rig.h"
#include "service/pult/form_pult.h"
#include "support/wait_scale.h"

#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using servicetest::LiveRig;
using servicetest::Panel;

namespace
{
std::string Move(int address, double percent)
{
    return "&" + std::to_string(address) + ":MOTORCMD:" + DriveMoveTelegram(address, percent, 1000);
}
std::string Stop(int address)
{
    return "&" + std::to_string(address) + ":MOTORCMD:" + DriveStopTelegram(address, 1500);
}

} // namespace

TEST(ManualPanel, StopKeyAfterATabSwitchStopsTheDriveThatMoves)
{
    Panel p("127.0.71.");
    ASSERT_TRUE(p.Open());
    p.live.sim.SetCarrier(500, 0); // clear of the lift: the move needs no actuators
    EXPECT_EQ(p.w->PageControl1->currentIndex(), 0);
    p.w->BitBtnNRight->click();
    ASSERT_TRUE(p.live.Serve([&] { return p.live.Count(1, Move(1, 1.0)) == 1; }));
    p.w->PageControl1->setCurrentIndex(1);
    QTest::keyClick(p.w->BitBtnZUp, Qt::Key_F2);
    ASSERT_TRUE(p.live.Serve([&] { return p.live.Count(1, Stop(1)) == 1; }));
    EXPECT_EQ(p.w->MoveStopCountdown(), 0);
    EXPECT_EQ(p.w->Drive().MovingDrive(), TPultDrive::NoDrive);
}

TEST(ManualPanel, CountdownStopsTheMovingDriveNotTheShownTab)
{
    Panel p("127.0.72.");
    ASSERT_TRUE(p.Open());
    p.w->PageControl1->setCurrentIndex(1);
    p.w->BitBtnDown->click();
    ASSERT_TRUE(p.live.Serve([&] { return p.live.Count(2, Move(2, -1.0)) == 1; }));
    p.w->PageControl1->setCurrentIndex(0);
    for (int i = 0; i < 49; ++i)
        p.w->Timer1Timer();
    EXPECT_EQ(p.w->MoveStopCountdown(), 1);
    EXPECT_EQ(p.live.T().QueuedCommands(), 0);
    p.w->Timer1Timer();
    ASSERT_TRUE(p.live.Serve([&] { return p.live.Count(2, Stop(2)) == 1; }));
    EXPECT_EQ(p.live.Count(1, "&1:MOTORCMD:"), 0);
}

TEST(ManualPanel, ClosingAfterAGripperMoveSendsTheEmergencyStop)
{
    Panel p("127.0.73.");
    ASSERT_TRUE(p.Open());
    p.w->PageControl1->setCurrentIndex(1);
    p.w->BitBtnZUp->click();
    ASSERT_TRUE(p.live.Serve([&] { return p.live.Count(2, Move(2, 1.0)) == 1; }));
    p.w->reject();
    // Sent at once and, after a tick, once more behind anything the thread had taken already;
    // each reaches the three controllers' sockets.
    ASSERT_TRUE(p.live.Serve([&] { return p.live.EmergencyStops() >= 2 * 3; }));
    EXPECT_EQ(p.live.rig->windows.FormPult.Get(), nullptr);
}

TEST(ManualPanel, ClosingWithNothingRunningPostsNothing)
{
    Panel p("127.0.74.");
    ASSERT_TRUE(p.Open());
    p.w->Timer2->stop();
    p.w->reject();
    EXPECT_EQ(p.live.T().QueuedCommands(), 0);
    EXPECT_EQ(p.live.EmergencyStops(), 0);
}

TEST(ManualPanel, LetterKeyOnTheLiftTabStopsTheLift)
{
    Panel p("127.0.75.");
    ASSERT_TRUE(p.Open());
    p.w->PageControl1->setCurrentIndex(2);
    QTest::keyClick(p.w->sButtonLiftRes, Qt::Key_A);
    ASSERT_TRUE(p.live.Serve([&] { return p.live.Count(3, "&3:STOP") == 1; }));
    EXPECT_EQ(p.live.Count(3, "&3:RESET"), 0);
}

TEST(ManualPanel, ChainsRunTwoSecondsAndTheirStopEndsTheCount)
{
    Panel p("127.0.76.");
    ASSERT_TRUE(p.Open());
    TPultDrive &d = p.w->Drive();
    d.StartChains(22);
    for (int i = 0; i < 19; ++i)
        d.Tick();
    ASSERT_TRUE(p.live.Serve([&] { return p.live.Count(2, "&2:WRITE:CHAIN=1") == 1; }));
    EXPECT_EQ(p.live.Count(2, "&2:WRITE:CHAIN=0"), 0);
    d.Tick();
    ASSERT_TRUE(p.live.Serve([&] { return p.live.Count(2, "&2:WRITE:CHAIN=0") == 1; }));

    // A stop posted right after the chain start overrules it: the start is not sent once the
    // stop is there, or, where the control thread took it first, the stop follows it; and the
    // stop is sent once more after the queue ran empty.
    d.StartChains(24);
    d.StopChains();
    ASSERT_TRUE(p.live.Serve(
        [&] { return p.live.Count(2, "&2:WRITE:CHAIN=0") == 2 && p.live.T().QueuedCommands() == 0; }));
    d.Tick();
    d.Tick();
    ASSERT_TRUE(p.live.Serve([&] { return p.live.Count(2, "&2:WRITE:CHAIN=0") == 3; }));
    // The last chain telegram the controller got is a stop, and the start went out once at most.
    EXPECT_LE(p.live.Count(2, "&2:WRITE:CHAIN=2"), 1);
    std::string lastChain;
    for (const ctlsim::FrameRecord &f : p.live.sim.Frames())
        if (f.dir == ctlsim::FrameRecord::Dir::In && f.address == 2 && f.text.rfind("&2:WRITE:CHAIN=", 0) == 0)
            lastChain = f.text;
    EXPECT_EQ(lastChain.substr(0, 16), "&2:WRITE:CHAIN=0") << lastChain;
    EXPECT_FALSE(d.ChainsRunning());
    // Once sent again, nothing more follows.
    ASSERT_TRUE(p.live.Serve([&] { return p.live.T().QueuedCommands() == 0; }));
    for (int i = 0; i < 5; ++i)
        d.Tick();
    EXPECT_EQ(p.live.T().QueuedCommands(), 0);
}

TEST(ManualPanel, RefusedAutomaticStopIsOfferedAgainAndShown)
{
    threadtest::Rig rig("127.0.77.", 1); // never started: the queue shows what was taken
    TPultDrive d([&] { return rig.thread.get(); });
    rig.thread->LinkFailed = true;
    d.SendMove(TPultDrive::CarrierDrive, 1.0);
    for (int i = 0; i < TPultDrive::MoveTicks; ++i)
        d.Tick();
    EXPECT_TRUE(d.StopPending());
    EXPECT_NE(d.PendingText().find("носителя"), std::string::npos);
    EXPECT_EQ(rig.thread->QueuedCommands(), 0);
    d.Tick();
    EXPECT_TRUE(d.StopPending());
    rig.thread->LinkFailed = false;
    d.Tick();
    EXPECT_FALSE(d.StopPending());
    EXPECT_EQ(d.PendingText(), "");
    EXPECT_EQ(rig.thread->QueuedCommands(), 1);
    // A close while a stop still waits sends the emergency stop of the drive.
    rig.thread->LinkFailed = true;
    d.SendMove(TPultDrive::GripperDrive, 1.0);
    d.StopGripper();
    EXPECT_TRUE(d.StopPending());
    rig.thread->LinkFailed = false;
    EXPECT_TRUE(d.CloseStops());
    EXPECT_FALSE(d.StopPending());
}

// A stop telegram has one try: one the carrier never got is sent again until a poll shows the
// carrier standing, and then no more.
TEST(ManualPanel, AStopTheCarrierMissedIsSentAgainUntilItStands)
{
    Panel p("127.0.78.");
    ASSERT_TRUE(p.Open());
    p.live.sim.SetCarrier(500, 0); // away from the lift: it may run a while
    p.w->BitBtnNRight->click();
    ASSERT_TRUE(p.live.Serve([&] { return p.live.Count(1, Move(1, 1.0)) == 1 && p.live.sim.Carrier().moving; }));
    ctlsim::FaultRule lost;
    lost.device = ctlsim::Device::Carrier;
    lost.kind = ctlsim::FaultRule::Kind::Silence;
    lost.command = "MOTORCMD";
    lost.params = DriveStopTelegram(1, 1500);
    lost.count = 1;
    p.live.sim.AddFault(lost);
    p.w->BitBtnNositStop->click();
    ASSERT_TRUE(p.live.Serve([&] { return p.live.Count(1, Stop(1)) == 1 && p.live.T().QueuedCommands() == 0; }));
    EXPECT_TRUE(p.live.sim.Carrier().moving);
    TPultDrive &d = p.w->Drive();
    for (int i = 0; i < TStopResend::ResendTicks; ++i)
        d.Tick();
    ASSERT_TRUE(p.live.Serve([&] { return p.live.Count(1, Stop(1)) == 2; }));
    ASSERT_TRUE(p.live.Serve(
        [&] { return !p.live.sim.Carrier().moving && !d.StopUnconfirmed(TPultDrive::CarrierDrive); }));
    for (int i = 0; i < 2 * TStopResend::ResendTicks; ++i)
        d.Tick();
    ASSERT_TRUE(p.live.Serve([&] { return p.live.T().QueuedCommands() == 0; }));
    EXPECT_EQ(p.live.Count(1, Stop(1)), 2);
}

// "Движение к подъёмнику..." with the actuators in: the carrier stops short of the platform.
TEST(ManualPanel, AHandMoveTowardsTheLiftStopsShortOfThePlatformWithTheActuatorsIn)
{
    Panel p("127.0.80.");
    ASSERT_TRUE(p.Open());
    p.live.rig->setup.UseActuators = true;
    p.live.sim.SetActuatorsOut(false);
    p.live.sim.SetCarrier(60, 0);
    p.w->BitBtnNLeft->click();
    ASSERT_TRUE(p.live.Serve([&] { return p.live.T().GetCommandResult() == manual_text::ActuatorsNeeded; }));
    EXPECT_FALSE(p.live.sim.Carrier().moving);
    EXPECT_GT(p.live.sim.Carrier().positionCm, 46.0);
    EXPECT_LT(p.live.sim.Carrier().positionCm, 59.0);
}

// The carrier tab's hand moves with the actuators in, the platform's edge at 46 cm: a move that
// starts on the platform or at its edge is refused whichever way it goes, one towards the lift
// from clear of it stops short of the edge, one away from clear of it goes. The reason stands
// whole in the panel, also after the dead-man count has sent its stop, until the next press.
TEST(ManualPanel, CarrierHandMovesNeedTheActuatorsOutToCrossThePlatformsEdge)
{
    Panel p("127.0.81.");
    ASSERT_TRUE(p.Open());
    p.live.rig->setup.UseActuators = true;
    p.live.sim.SetActuatorsOut(false);
    p.live.sim.SetLiftFloor(0);
    const QString why = QString::fromUtf8(manual_text::ActuatorsNeeded);
    // A move away from the lift is "Движение от подъёмника...".
    for (const auto &row : devicesetuptest::ActuatorMoveCases) {
        SCOPED_TRACE(row.name);
        p.live.sim.SetCarrier(row.atCm, 0);
        const std::string move = Move(1, row.away ? 1.0 : -1.0);
        const int moves = p.live.Count(1, move);
        const int stops = p.live.Count(1, Stop(1));
        QTest::mouseClick(row.away ? p.w->BitBtnNRight : p.w->BitBtnNLeft, Qt::LeftButton);
        if (!row.refused) {
            ASSERT_TRUE(p.live.Serve([&] { return p.live.sim.Carrier().moving; }));
            QTest::mouseClick(p.w->BitBtnNositStop, Qt::LeftButton);
            ASSERT_TRUE(p.live.Serve([&] { return !p.live.sim.Carrier().moving; }));
            EXPECT_FALSE(p.w->LabelRefusal->isVisible());
            continue;
        }
        ASSERT_TRUE(p.live.Serve([&] { return p.w->LabelRefusal->isVisible(); }));
        EXPECT_EQ(p.w->LabelRefusal->text(), why);
        EXPECT_TRUE(devicesetuptest::ShownWhole(p.w->LabelRefusal));
        ASSERT_TRUE(p.live.Serve([&] { return p.live.T().QueuedCommands() == 0 && !p.live.sim.Carrier().moving; }));
        if (row.atCm > 46) {
            EXPECT_GT(p.live.sim.Carrier().positionCm, 46.0);
        } else {
            EXPECT_EQ(p.live.Count(1, move), moves); // never sent
            EXPECT_EQ(p.live.sim.Carrier().positionCm, row.atCm);
        }
        // The dead-man count runs out and its stop goes: the reason stays.
        for (int i = 0; i < TPultDrive::MoveTicks; ++i)
            p.w->Timer1Timer();
        ASSERT_TRUE(p.live.Serve([&] {
            return p.live.Count(1, Stop(1)) == stops + 1 &&
                   p.live.T().GetCommandResult() == "Послана команда управления мотором...";
        }));
        EXPECT_EQ(p.w->LabelRefusal->text(), why);
        EXPECT_TRUE(devicesetuptest::ShownWhole(p.w->LabelRefusal));
        // The next press ends it.
        QTest::mouseClick(p.w->BitBtnNositStop, Qt::LeftButton);
        EXPECT_FALSE(p.w->LabelRefusal->isVisible());
        ASSERT_TRUE(p.live.Serve([&] { return p.live.Count(1, Stop(1)) == stops + 2; }));
    }
}

// A floor button with the carrier in the lift's way says why in the panel, whole, until the
// next press.
TEST(ManualPanel, AFloorButtonRefusedForTheCarrierSaysWhy)
{
    Panel p("127.0.82.");
    ASSERT_TRUE(p.Open());
    p.w->PageControl1->setCurrentIndex(2);
    p.live.sim.SetCarrier(100, 0);
    QTest::mouseClick(p.w->sButtonFloor2, Qt::LeftButton);
    ASSERT_TRUE(p.live.Serve([&] { return p.w->LabelRefusal->isVisible(); }));
    EXPECT_EQ(p.w->LabelRefusal->text(),
              QString::fromUtf8("Носитель в зоне подъёмника: движение подъёмника запрещено..."));
    EXPECT_TRUE(devicesetuptest::ShownWhole(p.w->LabelRefusal));
    EXPECT_EQ(p.live.Count(3, "&3:GO"), 0);
    QTest::mouseClick(p.w->sButtonLiftRes, Qt::LeftButton);
    EXPECT_FALSE(p.w->LabelRefusal->isVisible());
}

// A floor button with the carrier in the lift's way moves nothing; clear of it the lift goes.
TEST(ManualPanel, FloorButtonsWaitForTheCarrierOutOfTheLiftsWay)
{
    Panel p("127.0.79.");
    ASSERT_TRUE(p.Open());
    p.w->PageControl1->setCurrentIndex(2);
    p.live.sim.SetCarrier(100, 0);
    QTest::mouseClick(p.w->sButtonFloor2, Qt::LeftButton);
    ASSERT_TRUE(p.live.Serve([&] {
        return p.live.T().GetCommandResult() == "Носитель в зоне подъёмника: движение подъёмника запрещено...";
    }));
    EXPECT_EQ(p.live.Count(3, "&3:GO"), 0);
    p.live.sim.SetCarrier(500, 0);
    QTest::mouseClick(p.w->sButtonFloor2, Qt::LeftButton);
    ASSERT_TRUE(p.live.Serve([&] { return p.live.Count(3, "&3:GO:F=1") == 1; }));
    ASSERT_TRUE(p.live.Serve([&] { return p.live.sim.Lift().docked && !p.live.sim.Lift().moving; }));
}

TEST(ManualPanel, LiftFloorTextsAndDistances)
{
    SETUP_PARAMS setup;
    setup.UseActuators = false;
    TFormPult w(
        nullptr, [] { return static_cast<TCarThread *>(nullptr); }, nullptr, &setup);
    EXPECT_TRUE(w.ShapeAct1Begin->isHidden());
    EXPECT_TRUE(w.sButtonActuatorsOut->isHidden());
    EXPECT_FALSE(w.ShapeWay->isHidden());
    const std::pair<uint16_t, const char *> cases[] = {
        {0x00C0, "Переподъём..."}, {0x0060, "Этаж: 1"}, {0x00A0, "Этаж: 3"}, {0x0020, "Этаж: 2"}};
    for (const auto &[inputs, text] : cases) {
        LIFT_STATE s;
        s.Valid = true;
        s.Inputs = inputs;
        w.ShowLiftState(true, s);
        EXPECT_EQ(w.LabelFloor->text(), QString::fromUtf8(text)) << inputs;
    }
    EXPECT_EQ(TFormPult::DistanceText(34.5, 100, 36), QString::fromUtf8(" 0 см "));
    EXPECT_EQ(TFormPult::DistanceText(31.0, 100, 36), QString::fromUtf8(" -5 см "));
    EXPECT_EQ(TFormPult::DistanceText(80.0, 0, 36), QStringLiteral("  ?  "));
}

// Every control of the panel as the engineer works it, against the simulator: the warning's
// button, each tab chosen with a click on it and its buttons and stop keys, then Escape and
// "Закрыть". A row is one control and the request it makes reach the controller.
TEST(ManualPanel, EveryControlAsTheEngineerWorksIt)
{
    LiveRig live("127.0.144.");
    ASSERT_TRUE(live.Start());
    live.rig->setup.UseActuators = true;
    live.sim.SetActuatorsOut(false);
    live.sim.SetCarrier(500, 0); // clear of the lift's way
    TFormPult w(nullptr, [&] { return &live.T(); }, &live.rig->windows, &live.rig->setup);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, vexa3::test::WindowWaitMs));
    w.Timer1->stop(); // no automatic stop between the rows: each stop is the row's own
    EXPECT_TRUE(w.PageControl1->isHidden());
    QTest::mouseClick(w.ButtonIUnderstand, Qt::LeftButton);
    ASSERT_TRUE(w.PageControl1->isVisible());
    EXPECT_TRUE(w.PanelInfo->isHidden());
    EXPECT_EQ(w.PageControl1->currentIndex(), 0);

    const auto count = [&](const char *command) { return live.Count(std::atoi(command + 1), command); };
    const auto tab = [&](int index) {
        return [&w, index] {
            QTabBar *bar = w.PageControl1->tabBar();
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        };
    };
    const auto shown = [&](int index) { return [&w, index](int) { return w.PageControl1->currentIndex() == index; }; };
    using devicesetuptest::ButtonClick;
    using devicesetuptest::KeyToFocus;
    using devicesetuptest::OneMore;
    // The telegrams' texts, kept for the rows' lifetime.
    const std::string move1 = Move(1, 1.0), back1 = Move(1, -1.0), stop1 = Stop(1);
    const std::string move2 = Move(2, 1.0), back2 = Move(2, -1.0), stop2 = Stop(2);
    const auto reaches = [&](QPushButton *b, const char *request) {
        return devicesetuptest::ControlRow{request, ButtonClick(b), request, OneMore(count, request)};
    };
    const std::vector<devicesetuptest::ControlRow> rows = {
        reaches(w.BitBtnNRight, move1.c_str()),
        reaches(w.BitBtnNositStop, stop1.c_str()),
        reaches(w.BitBtnNLeft, back1.c_str()),
        {"F2 on the carrier tab", KeyToFocus(&w, Qt::Key_F2), stop1.c_str(), OneMore(count, stop1.c_str())},
        {"tab Захватчик", tab(1), nullptr, shown(1)},
        reaches(w.BitBtnZUp, move2.c_str()),
        reaches(w.BitBtnZahvatStop, stop2.c_str()),
        reaches(w.BitBtnDown, back2.c_str()),
        {"digit key on the gripper tab", KeyToFocus(&w, Qt::Key_7), stop2.c_str(), OneMore(count, stop2.c_str())},
        reaches(w.BitBtnChainLeft, "&2:WRITE:CHAIN=1"),
        reaches(w.BitBtnStopChain, "&2:WRITE:CHAIN=0"),
        reaches(w.BitBtnChainRight, "&2:WRITE:CHAIN=2"),
        reaches(w.BitBtnStopChain, "&2:WRITE:CHAIN=0"),
        reaches(w.ButtonZahvatReset, "&2:RESET"),
        reaches(w.ButtonBack, "&2:BACK"),
        // The lift moves once the gripper is back on the carrier and nothing else moves.
        {"tab Подъёмник", tab(2), nullptr,
         [&](int) {
             return w.PageControl1->currentIndex() == 2 && live.Serve([&] {
                 return !live.sim.Gripper().moving && !live.sim.Carrier().moving;
             });
         }},
        reaches(w.sButtonFloor2, "&3:GO:F=1"),
        reaches(w.sButtonFloor3, "&3:GO:F=2"),
        reaches(w.sButtonFloor1, "&3:GO:F=0"),
        reaches(w.ButtonGoUpFlag, "&3:GO:UPFLAG"),
        reaches(w.sButtonGoDownFlag, "&3:GO:DOWNFLAG"),
        reaches(w.sButtonLiftRes, "&3:RESET"),
        reaches(w.sButtonLiftStop, "&3:STOP"),
        {"letter key on the lift tab", KeyToFocus(&w, Qt::Key_Q), "&3:STOP", OneMore(count, "&3:STOP")},
        reaches(w.sButtonActuatorsOut, "&3:ACTUATORS:OUT"),
        reaches(w.sButtonActuatorsStop, "&3:ACTUATORS:STOP"),
        reaches(w.sButtonActuatorsIn, "&3:ACTUATORS:IN"),
        {"tab Носитель", tab(0), nullptr, shown(0)},
    };
    devicesetuptest::RunControlRows(
        rows,
        [&] {
            return live.T().CanRunCommand() && live.T().QueuedCommands() == 0 && !live.sim.Lift().moving;
        },
        count);

    // Escape closes the panel, as "Закрыть" does the next one.
    KeyToFocus(&w, Qt::Key_Escape)();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(live.rig->windows.FormPult.Get(), nullptr);
    TFormPult again(nullptr, [&] { return &live.T(); }, &live.rig->windows, &live.rig->setup);
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again, vexa3::test::WindowWaitMs));
    QTest::mouseClick(again.Button1, Qt::LeftButton);
    EXPECT_FALSE(again.isVisible());
}
