// The interlock every moving manual command passes, on the simulator with its oracle: the
// moves the set-up windows send (going to a flag, a stored flag, the gripper's own operation and
// its resume, the lift's drive and its flag search) in every situation the rules name; the
// states a hand move is judged on are read when it is asked for; a guarded hand move keeps the
// run-out it promises, also while the UI thread is slow to show the states it reads; a rule
// that stops holding on the way stops the move.

#include "control/car_thread.h"
#include "control/manual_commands.h"
#include "control/manual_rig.h"
#include "control/sew_telegram.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>

using namespace manualtest;

namespace
{

const char *const CarrierLiftAway =
    "Подъёмник не состыкован с этажом носителя: движение носителя в зоне подъёмника запрещено...";
const char *const CarrierGripperOut = "Захватчик не на носителе: движение носителя запрещено...";
const char *const LiftWayBlocked = "Носитель в зоне подъёмника: движение подъёмника запрещено...";
const char *const LiftGripperOut = "Захватчик не на носителе: движение подъёмника запрещено...";
const char *const GripperLiftAway = "Подъёмник не состыкован с этажом: движение захватчика запрещено...";
const char *const Goes = nullptr;

std::string HandMove(int address, double percent)
{
    SEW_PD t(address);
    t.Set(percent, 1000);
    return t.ToHex();
}


} // namespace

// The moves of the carrier, gripper and lift set-up windows that the manual panel does not
// send, each in every situation: a refused one sends nothing that moves and tells its window.
TEST(Interlock, TheSetupWindowsMovesGoOnlyWhereTheRulesLetThem)
{
    ManualRig r;
    ASSERT_TRUE(r.Start(threadtest::InterlockTiming()));
    r.rig->setup.UseActuators = true;
    const LT_CALIB carrierLt = r.T().NositelCopy().Lt;
    const LT_CALIB gripperLt = r.T().ZahvatCopy().Lt;
    MANUAL_COMMAND_ARGS far; // a flag far from the lift: only a way from the platform crosses the edge
    ASSERT_TRUE(BuildCarrierSetpoint(7, 1000, windowtest::TestProfile(0), far.Setpoint, carrierLt));
    MANUAL_COMMAND_ARGS near; // a flag whose way, missed, reaches the platform
    ASSERT_TRUE(BuildCarrierSetpoint(7, 110, windowtest::TestProfile(0), near.Setpoint, carrierLt));
    MANUAL_COMMAND_ARGS gripperFlag;
    ASSERT_TRUE(
        BuildGripperSetpoint(3, 300, windowtest::TestProfile(1), true, gripperFlag.Setpoint, gripperLt));
    const std::string liftDrive = "0200050006066609C4AC"; // the lift's drive, 10 %
    const struct {
        const char *name;
        int number;
        MANUAL_COMMAND_ARGS args;
        const char *moves; // the request that moves
        int address;
        const char *refusalWindow;
        const char *answers[SetUpSituationCount];
    } commands[] = {
        {"to a flag far off", 4, far, "&1:GO:X", 1, "carrier refusal ",
         {Goes, CarrierLiftAway, CarrierGripperOut, manual_text::ActuatorsNeeded, Goes, Goes, CarrierLiftAway,
          Goes, CarrierGripperOut}},
        {"to a flag near the lift", 4, near, "&1:GO:X", 1, "carrier refusal ",
         {CarrierLiftAway, CarrierLiftAway, CarrierGripperOut, manual_text::ActuatorsNeeded, Goes,
          manual_text::ActuatorsNeeded, CarrierLiftAway, manual_text::ActuatorsNeeded,
          CarrierGripperOut}},
        {"the gripper's operation", 16, gripperFlag, "&2:GO:Y", 2, "gripper refusal ",
         {Goes, GripperLiftAway, Goes, Goes, Goes, Goes, Goes, Goes, Goes}},
        {"the gripper's resume", 26, {}, "&2:RESUME:Y", 2, "gripper refusal ",
         {Goes, GripperLiftAway, Goes, Goes, Goes, Goes, Goes, Goes, Goes}},
        {"the chains to the right", 24, {}, "&2:WRITE:CHAIN=2", 2, "gripper refusal ",
         {Goes, GripperLiftAway, Goes, Goes, Goes, Goes, Goes, Goes, Goes}},
        {"the lift's drive", 34, With([&](auto &a) { a.MotorText = liftDrive; }), "&3:MOTORCMD:", 3,
         "lift refusal ", {Goes, Goes, Goes, Goes, Goes, LiftWayBlocked, LiftWayBlocked, Goes, LiftGripperOut}},
        {"the lift to the flag below", 38, {}, "&3:GO:DOWNFLAG", 3, "lift refusal ",
         {Goes, Goes, Goes, Goes, Goes, LiftWayBlocked, LiftWayBlocked, Goes, LiftGripperOut}},
    };
    for (const auto &c : commands) {
        for (int s = 0; s < SetUpSituationCount; ++s) {
            const std::string name = std::string(c.name) + ", " + SetUpSituations[s].name;
            SCOPED_TRACE(name);
            Put(r.sim, SetUpSituations[s]);
            r.sim.ClearFrames();
            r.sim.ClearViolations();
            r.w->journal.Clear();
            const std::string result = r.Run(c.number, c.args);
            const char *refusal = c.answers[s];
            const auto lines = r.w->journal.Lines();
            if (refusal) {
                EXPECT_EQ(result, refusal);
                EXPECT_EQ(threadtest::CountIn(r.sim, c.address, c.moves), 0);
                EXPECT_EQ(std::count(lines.begin(), lines.end(), c.refusalWindow + std::string(refusal)), 1)
                    << ::testing::PrintToString(lines);
                EXPECT_EQ(std::count(lines.begin(), lines.end(), "panel refusal " + std::string(refusal)), 1);
            } else {
                EXPECT_EQ(threadtest::CountIn(r.sim, c.address, c.moves), 1) << result;
            }
            // Whatever moved stops.
            r.Run(2);
            r.Run(14);
            r.Run(18);
            r.Run(28);
            r.Run(6);
            r.Run(19);
            r.Run(29);
            threadtest::ExpectNoOracleFlags(r.sim, name);
            r.sim.ClearViolations();
        }
    }
}

// The gripper 420 cm out in a rack place: neither the carrier's go-to-flag nor its stored
// flag moves the carrier.
TEST(Interlock, TheCarrierStaysWhileTheGripperIsOut)
{
    ManualRig r;
    ASSERT_TRUE(r.Start(threadtest::InterlockTiming()));
    r.sim.SetCarrier(1420, 0);
    r.sim.SetGripperPosition(420);
    const LT_CALIB lt = r.T().NositelCopy().Lt;
    MANUAL_COMMAND_ARGS go;
    ASSERT_TRUE(BuildCarrierSetpoint(7, 932, windowtest::TestProfile(0), go.Setpoint, lt));
    SETPOINT_RECORD rec;
    ASSERT_TRUE(BuildCarrierSetpoint(12, 800, windowtest::TestProfile(0), rec, lt));
    std::vector<uint8_t> bytes(SETPOINT_RECORD::Size);
    rec.ToBytes(bytes.data());
    r.sim.StoreFlashRecord(Device::Carrier, "X12", bytes);
    MANUAL_COMMAND_ARGS stored;
    stored.FlagNo = 12;
    EXPECT_EQ(r.Run(4, go), CarrierGripperOut);
    EXPECT_EQ(r.Run(9, stored), CarrierGripperOut);
    EXPECT_EQ(r.Run(3, With([](auto &a) { a.MotorText = HandMove(1, -1.0); })), CarrierGripperOut);
    EXPECT_EQ(threadtest::CountIn(r.sim, 1, "&1:GO"), 0);
    EXPECT_EQ(threadtest::CountIn(r.sim, 1, "&1:MOTORCMD"), 0);
    EXPECT_EQ(r.sim.Carrier().positionCm, 1420);
}

// The guard stops a hand move towards the platform's edge (46 cm, actuators in) early enough
// that the drive's 100 ms stop ramp still ends clear of the edge by its whole centimetre (47):
// at the speed the move had, the carrier stands at least 100 ms of the machinery's run-out
// short of 47 cm. The simulator stops it at once; its devices move only twice as fast as the
// machinery, so that the two looks the guard allows for cover a look a busy machine makes late
// by tens of milliseconds, while an allowance without the ramp still ends within the ramp's
// run-out. (Twenty times as fast, the same lateness is the machinery's seconds, and the ramp's
// run-out is only what the guard's own arithmetic adds, not what the drive needs.)
TEST(Interlock, AGuardedHandMoveKeepsItsStopRampsRunOutToSpare)
{
    ManualRig r;
    ASSERT_TRUE(r.Start(threadtest::InterlockTiming()));
    r.rig->setup.UseActuators = true;
    r.sim.SetActuatorsOut(false);
    r.sim.SetLiftFloor(0);
    r.sim.SetSpeed(2);
    for (const double percent : {10.0, 30.0}) {
        SCOPED_TRACE(percent);
        r.sim.SetCarrier(150, 0);
        EXPECT_EQ(r.Run(3, With([&](auto &a) { a.MotorText = HandMove(1, -percent); })),
                  manual_text::ActuatorsNeeded);
        // The simulator's 150 cm/s at 100 %, run out for the ramp's 100 ms of the machinery's time.
        const double rampRunOutCm = 150.0 * percent / 100 * 0.1;
        EXPECT_FALSE(r.sim.Carrier().moving);
        EXPECT_GT(r.sim.Carrier().positionCm, 47.0 + rampRunOutCm);
        EXPECT_LT(r.sim.Carrier().positionCm, 149.0); // it did move
        threadtest::ExpectNoOracleFlags(r.sim);
    }
}

// The UI thread takes 250 ms to show each state the guard of a hand move reads, while the move
// runs at full speed towards a rule's limit: each position is judged as read when its reply
// came, with the time the show took since then, and the move stops short of the limit with the
// drive's 100 ms stop ramp of run-out to spare, as when the windows show a state at once. The
// simulator runs at the machinery's own pace here, so that the shows' wait is the machinery's
// time too; the move starts 80 cm (about two shows' way) short of its limit.
TEST(Interlock, AHandMoveStopsShortOfItsLimitWhileTheWindowsAreSlowToShowItsState)
{
    const struct {
        const char *name;
        double limitCm;
        bool useActuators;
        int liftFloor;
        const char *reason;
    } rows[] = {
        {"the lift's way, the lift at another floor", 260, false, 2, CarrierLiftAway},
        {"the platform's edge, the actuators in", 47, true, 0, manual_text::ActuatorsNeeded},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ManualRig r;
        ASSERT_TRUE(r.Start(threadtest::InterlockTiming()));
        r.rig->setup.UseActuators = row.useActuators;
        r.sim.SetActuatorsOut(false);
        r.sim.SetLiftFloor(row.liftFloor);
        r.sim.SetSpeed(1);
        r.sim.SetCarrier(row.limitCm + 80, 0);
        r.w->panel.carrierStateMs = 250;
        EXPECT_EQ(r.Run(3, With([](auto &a) { a.MotorText = HandMove(1, -100.0); })), row.reason);
        r.w->panel.carrierStateMs = 0;
        EXPECT_FALSE(r.sim.Carrier().moving);
        // The simulator's 150 cm/s at 100 %, run out for the ramp's 100 ms.
        EXPECT_GT(r.sim.Carrier().positionCm, row.limitCm + 15.0);
        EXPECT_LT(r.sim.Carrier().positionCm, row.limitCm + 79.0); // it did move
        threadtest::ExpectNoOracleFlags(r.sim);
    }
}

// The lift on its way to its third floor, the carrier driven from its own panel at full speed
// towards the lift's way; once it has passed 395 cm the UI thread takes 250 ms to show each
// carrier state. The lift watch (looked at every HandWatchMs, as the thread's loop does) stops
// the lift while the carrier is still the platform's 500 ms of run-out short of the way: at
// 150 cm/s, 75 cm short of 260.
TEST(Interlock, TheLiftWatchStopsTheLiftShortOfTheCarrierWhileTheWindowsAreSlowToShowIt)
{
    ManualRig r;
    ASSERT_TRUE(r.Start(threadtest::InterlockTiming()));
    r.sim.SetLiftFloor(0);
    r.sim.SetCarrier(560, 0);
    r.sim.SetSpeed(1);
    ctlsim::Trigger drive;
    drive.when = [](const ctlsim::SimView &v) { return v.lift.moving && v.lift.heightCm > 5; };
    drive.act = [](ctlsim::ControllerSim &sim) { sim.DriveLocally(Device::Carrier, -100.0); };
    const int driven = r.sim.AddTrigger(drive);
    ctlsim::Trigger busy;
    busy.when = [](const ctlsim::SimView &v) { return v.carrier.moving && v.carrier.positionCm < 395; };
    busy.act = [&](ctlsim::ControllerSim &) { r.w->panel.carrierStateMs = 250; };
    const int slow = r.sim.AddTrigger(busy);
    std::atomic<bool> liftMovedAtTheEdge{false};
    ctlsim::Trigger edge;
    edge.when = [](const ctlsim::SimView &v) { return v.carrier.positionCm < 260 + 75; };
    edge.act = [&](ctlsim::ControllerSim &sim) {
        liftMovedAtTheEdge = sim.Lift().moving;
        sim.DriveLocally(Device::Carrier, 0);
    };
    const int reached = r.sim.AddTrigger(edge);
    EXPECT_EQ(r.Run(32, With([](auto &a) { a.TargetFloor = 2; })), "Началось движение подъёмника...");
    const auto bound = std::chrono::steady_clock::now() + std::chrono::milliseconds(ManualRig::CommandBoundMs);
    while (r.T().LiftWatch.On && std::chrono::steady_clock::now() < bound) {
        std::this_thread::sleep_for(std::chrono::milliseconds(TCarThread::HandWatchMs));
        r.T().LookAtLiftMove();
    }
    r.w->panel.carrierStateMs = 0;
    EXPECT_FALSE(r.T().LiftWatch.On) << "the watch still runs; the carrier at " << r.sim.Carrier().positionCm;
    EXPECT_TRUE(r.sim.Fired(driven));
    EXPECT_TRUE(r.sim.Fired(slow));
    EXPECT_EQ(r.T().GetCommandResult(), LiftWayBlocked);
    EXPECT_FALSE(r.sim.Lift().moving);
    ASSERT_TRUE(r.sim.WaitFor([&] { return r.sim.Fired(reached); }, vexa3::test::ScaledMs(10000)))
        << "the carrier never reached 335 cm: at " << r.sim.Carrier().positionCm;
    EXPECT_FALSE(liftMovedAtTheEdge) << "the lift still moved with the carrier 75 cm short of its way";
    r.Run(28);
    threadtest::ExpectNoOracleFlags(r.sim);
}

// The actuators go in between two hand moves by the lift window's own command, which leaves
// the thread's last lift state saying "out": the second move is judged on the state read now.
TEST(Interlock, AHandMoveAfterTheActuatorsWentInIsJudgedOnTheirStateNow)
{
    ManualRig r;
    ASSERT_TRUE(r.Start(threadtest::InterlockTiming()));
    r.rig->setup.UseActuators = true;
    r.sim.SetLiftFloor(0);
    r.sim.SetActuatorsOut(true);
    r.sim.SetCarrier(40, 0);
    // Onto the lift's flag, where it ends.
    EXPECT_EQ(r.Run(3, With([](auto &a) { a.MotorText = HandMove(1, -10.0); })),
              "Послана команда управления мотором...");
    EXPECT_FALSE(r.sim.Carrier().moving);
    ASSERT_TRUE(r.T().Lift.ActuatorsOut());
    EXPECT_EQ(r.Run(42, With([](auto &a) { a.ActuatorsText = "IN"; })), "Команда выполнена успешно...");
    ASSERT_TRUE(r.sim.WaitFor([&] { return !r.sim.Lift().actuatorsOut && !r.sim.Lift().moving; }, 10000));
    r.sim.ClearFrames();
    EXPECT_EQ(r.Run(3, With([](auto &a) { a.MotorText = HandMove(1, 10.0); })), manual_text::ActuatorsNeeded);
    EXPECT_EQ(threadtest::CountIn(r.sim, 1, "&1:MOTORCMD"), 0);
    EXPECT_LT(r.sim.Carrier().positionCm, 46.0);
    r.Run(2);
}

// The actuators go in while a hand move towards the lift runs over them: it stops short of the
// platform's edge, with the drive's 100 ms stop ramp of run-out to spare at the speed it had, as
// a move that meets the edge's limit does. The devices move twice as fast as the machinery, and
// the ramp is the machinery's, as for that limit.
TEST(Interlock, AHandMoveStopsWhenTheActuatorsGoInOnItsWay)
{
    const struct {
        double percent;
        double fromCm;
        double inAtCm; // the actuators go in once the carrier has passed this
    } rows[] = {{1.0, 56, 54}, {30.0, 400, 380}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.percent);
        ManualRig r;
        ASSERT_TRUE(r.Start(threadtest::InterlockTiming()));
        r.rig->setup.UseActuators = true;
        r.sim.SetLiftFloor(0);
        r.sim.SetActuatorsOut(true);
        r.sim.SetCarrier(row.fromCm, 0);
        r.sim.SetSpeed(2);
        ctlsim::Trigger in;
        in.when = [&](const ctlsim::SimView &v) { return v.carrier.moving && v.carrier.positionCm < row.inAtCm; };
        in.act = [](ctlsim::ControllerSim &sim) { sim.SetActuatorsOut(false); };
        const int wentIn = r.sim.AddTrigger(in);
        EXPECT_EQ(r.Run(3, With([&](auto &a) { a.MotorText = HandMove(1, -row.percent); })),
                  manual_text::ActuatorsNeeded);
        EXPECT_TRUE(r.sim.Fired(wentIn));
        // The simulator's 150 cm/s at 100 %, run out for the ramp's 100 ms of the machinery's time.
        const double rampRunOutCm = 150.0 * row.percent / 100 * 0.1;
        EXPECT_FALSE(r.sim.Carrier().moving);
        EXPECT_GT(r.sim.Carrier().positionCm, 47.0 + rampRunOutCm);
        threadtest::ExpectNoOracleFlags(r.sim);
    }
}

// The gripper's drive, run by a telegram the thread did not watch (the device's own panel),
// has just started out from home, where it still is: the carrier's hand move waits, for the
// gripper leaves home a moment later.
TEST(Interlock, TheCarrierStaysWhileTheGripperStartsOut)
{
    ManualRig r;
    ASSERT_TRUE(r.Start(threadtest::InterlockTiming()));
    r.sim.SetCarrier(300, 0);
    r.sim.SetGripperPosition(36);
    ASSERT_TRUE(r.T().Exchange(2, "MOTORCMD", HandMove(2, 1.0), 1));
    ASSERT_TRUE(r.sim.Gripper().moving);
    ASSERT_TRUE(r.sim.Gripper().home) << r.sim.Gripper().positionCm;
    for (const double percent : {1.0, -1.0}) {
        SCOPED_TRACE(percent);
        EXPECT_EQ(r.Run(3, With([&](auto &a) { a.MotorText = HandMove(1, percent); })), CarrierGripperOut);
    }
    EXPECT_EQ(threadtest::CountIn(r.sim, 1, "&1:MOTORCMD"), 0);
    r.Run(14);
    EXPECT_EQ(r.sim.Carrier().positionCm, 300);
}

// The gripper's hand drive runs out from the carrier on the platform, and the lift leaves its
// docked place on the way, each way the gripper may run: the move is stopped and says why.
TEST(Interlock, AGripperHandMoveStopsWhenTheLiftLeavesDockedOnItsWay)
{
    ManualRig r;
    ASSERT_TRUE(r.Start(threadtest::InterlockTiming()));
    r.sim.SetLiftFloor(0);
    r.sim.SetCarrier(36, 0);
    for (const double percent : {1.0, -1.0}) {
        SCOPED_TRACE(percent);
        r.sim.SetLiftFloor(0);
        r.sim.SetGripperPosition(percent > 0 ? 36 : 100);
        ctlsim::Trigger away;
        away.when = [](const ctlsim::SimView &v) { return v.gripper.moving; };
        away.act = [](ctlsim::ControllerSim &sim) { sim.SetLiftHeight(150); };
        const int id = r.sim.AddTrigger(away);
        EXPECT_EQ(r.Run(15, With([&](auto &a) { a.MotorText = HandMove(2, percent); })), GripperLiftAway);
        EXPECT_TRUE(r.sim.Fired(id));
        EXPECT_FALSE(r.sim.Gripper().moving) << r.sim.Gripper().positionCm;
        r.sim.ClearTriggers();
    }
}

// The gripper's operation to a flag (GO Y, the gripper window's "Поехали"): in its start phase
// it still stands home and reports no drive, yet it leaves home a moment later. The simulator
// holds it in that phase until the gripper's stop: a carrier hand move asked for meanwhile,
// either way, is refused.
TEST(Interlock, TheCarrierStaysRightAfterTheGrippersGo)
{
    ManualRig r;
    ASSERT_TRUE(r.Start(threadtest::InterlockTiming()));
    r.sim.SetLiftFloor(0);
    r.sim.SetCarrier(300, 0);
    r.sim.SetGripperPosition(36);
    MANUAL_COMMAND_ARGS gripperFlag;
    ASSERT_TRUE(BuildGripperSetpoint(3, 300, windowtest::TestProfile(1), true, gripperFlag.Setpoint,
                                     r.T().ZahvatCopy().Lt));
    ctlsim::Trigger starting;
    starting.when = [](const ctlsim::SimView &v) { return v.gripper.state == 1; };
    starting.act = [](ctlsim::ControllerSim &) {};
    starting.holdDevice = Device::Gripper;
    starting.holdUntil = "STOP";
    starting.holdLimitMs = vexa3::test::ScaledMs(20000);
    const int id = r.sim.AddTrigger(starting);
    EXPECT_EQ(r.Run(16, gripperFlag), "Команда начала операции  захватчика выполнена...");
    ASSERT_TRUE(r.sim.Fired(id));
    ASSERT_TRUE(r.sim.Gripper().home);
    ASSERT_FALSE(r.sim.Gripper().flags & 0x08) << "the start phase reports the drive";
    for (const double percent : {1.0, -1.0}) {
        SCOPED_TRACE(percent);
        EXPECT_EQ(r.Run(3, With([&](auto &a) { a.MotorText = HandMove(1, percent); })), CarrierGripperOut);
    }
    EXPECT_EQ(threadtest::CountIn(r.sim, 1, "&1:MOTORCMD"), 0);
    r.Run(14);
    r.Run(2);
    EXPECT_EQ(r.sim.Carrier().positionCm, 300);
}
