// The operation steps against the simulator: after every step the simulator's pallets equal the
// model's, and the safety oracle saw nothing unsafe.

#include "steps_fixture.h"

#include <unistd.h>

using namespace stepstest;
using ctlsim::Device;

TEST_F(StepsTest, InitialisationBringsTheCarrierOntoTheLiftAndTheLiftToFloorZero)
{
    sim->SetCarrier(500, 0); // at row stop 1 of floor 0
    ASSERT_TRUE(M().Stack.Push(CARGO_OPERATION(CARGO_OPERATION::CargoInit, WHPOS())));
    EXPECT_EQ(Run(CARGO_OPERATION::CargoInit), 0) << T().StatusText;
    EXPECT_TRUE(sim->Carrier().onLift);
    EXPECT_EQ(sim->Lift().floor, 0);
    EXPECT_TRUE(sim->Lift().docked);
    EXPECT_TRUE(M().Stack.TopIs(CARGO_OPERATION::LiftInit));
    ExpectTruth();
    ExpectSafe();
}

TEST_F(StepsTest, LiftInitialisationFromAnUpperFloor)
{
    sim->SetLiftFloor(2);
    sim->SetCarrier(36, 2);
    EXPECT_EQ(Run(CARGO_OPERATION::LiftInit), 0) << T().StatusText;
    EXPECT_EQ(sim->Lift().floor, 0);
    EXPECT_EQ(M().LiftMoves.Load(), 1);
    ExpectSafe();
}

TEST_F(StepsTest, LiftInitialisationAtFloorZeroAsksNothingOfTheCarrier)
{
    EXPECT_EQ(Run(CARGO_OPERATION::LiftInit), 0);
    EXPECT_EQ(Requests(Device::Carrier), 0);
}

TEST_F(StepsTest, TakeAndPutAcrossFloors)
{
    Place(WHPOS(1, 1, 2), 1234);
    EXPECT_EQ(Run(CARGO_OPERATION::TakeCargo, WHPOS(1, 1, 2)), 0) << T().StatusText;
    EXPECT_EQ(M().Gripper.Cargo.Number.Load(), 1234);
    ExpectTruth("after the take");
    {
        // The take drove the carrier onto the lift, the lift to floor 2 and the carrier to its
        // place; the gripper worked once; each was announced as it ended.
        std::lock_guard g(rig->events.lock);
        EXPECT_EQ(rig->events.liftFloors, std::vector<int>{2});
        EXPECT_GE(rig->events.carrierMovesDone, 2);
        EXPECT_EQ(rig->events.gripperDone, 1);
    }
    EXPECT_EQ(Run(CARGO_OPERATION::PutCargo, WHPOS(0, 0, 1)), 0) << T().StatusText;
    EXPECT_EQ(M().GetCargoNumberAt(0, 0, 1), 1234);
    ExpectTruth("after the put");
    EXPECT_EQ(Run(CARGO_OPERATION::TakeCargo, WHPOS(0, 0, 1)), 0) << T().StatusText;
    M().LoadingAreaBoxNum = 7;
    EXPECT_EQ(Run(CARGO_OPERATION::PutCargo, WHPOS::Loading1()), 0) << T().StatusText;
    EXPECT_EQ(M().Loading1.Cargo.Number.Load(), 1234);
    EXPECT_EQ(M().LoadingAreaBoxNum.Load(), 0);
    ExpectTruth("after the put into the loading zone");
    EXPECT_EQ(M().GripperMoves.Load(), 4);
    ExpectSafe();
}

TEST_F(StepsTest, StepsRunThroughTheThread)
{
    Place(WHPOS(0, 0, 0), 77);
    EXPECT_EQ(Post(CARGO_OPERATION::TakeCargo, WHPOS(0, 0, 0)), 0);
    EXPECT_EQ(Post(CARGO_OPERATION::PutCargo, WHPOS(1, 0, 1)), 0) << T().StatusText;
    T().StopAndWait(5000);
    EXPECT_EQ(M().GetCargoNumberAt(1, 0, 1), 77);
    ExpectTruth();
    ExpectSafe();
}

TEST_F(StepsTest, TakeWithAPalletOnTheGripperMovesNothing)
{
    Place(WHPOS(0, 0, 0), 10);
    sim->SetGripperPallet(55);
    EXPECT_EQ(Run(CARGO_OPERATION::TakeCargo, WHPOS(0, 0, 0)), 213);
    EXPECT_EQ(M().Gripper.Cargo.Number.Load(), 55);
    EXPECT_EQ(
        Requests(Device::Carrier, "GO") + Requests(Device::Gripper, "GO") + Requests(Device::Lift, "GO"), 0);
    ExpectTruth();
}

TEST_F(StepsTest, PutWithoutAPalletInTheModelFailsBeforeAnyRequest)
{
    Place(WHPOS(0, 0, 0), 10);
    EXPECT_EQ(Run(CARGO_OPERATION::PutCargo, WHPOS(0, 0, 0)), TDeviceRoutines::PutWithoutPalletError);
    EXPECT_EQ(sim->FrameCount(), 0u);
    EXPECT_EQ(M().GetCargoNumberAt(0, 0, 0), 10);
}

TEST_F(StepsTest, PutOfAPalletWithoutANumberGivesItTheNextFreeNumber)
{
    Place(WHPOS(1, 2, 0), 300);
    OnGripper(-1);
    EXPECT_EQ(Run(CARGO_OPERATION::PutCargo, WHPOS(0, 0, 0)), 0) << T().StatusText;
    const int number = M().GetCargoNumberAt(0, 0, 0);
    EXPECT_GT(number, 0);
    EXPECT_NE(number, 300);
    EXPECT_EQ(M().Gripper.Cargo.Number.Load(), 0);
}

TEST_F(StepsTest, PalletThatStaysOnTheGripperIsPutBackInTheModel)
{
    OnGripper(42);
    sim->SetPutFailure(true);
    EXPECT_EQ(Run(CARGO_OPERATION::PutCargo, WHPOS(0, 1, 0)), 229);
    EXPECT_EQ(M().Gripper.Cargo.Number.Load(), 42);
    EXPECT_EQ(M().GetCargoNumberAt(0, 1, 0), 0);
    ExpectTruth();
    ExpectSafe();
}

TEST_F(StepsTest, StoppedPutContinuesWithoutMovingThePalletTwice)
{
    OnGripper(42);
    // Stop the gripper once it is on its way back: the pallet has left it.
    const int stop = StopWhen([](const ctlsim::SimView &v) { return v.gripper.state == 4 || v.gripper.state == 6; },
                              Device::Gripper);
    const int error = Run(CARGO_OPERATION::PutCargo, WHPOS(0, 1, 0));
    EXPECT_TRUE(sim->Fired(stop));
    EXPECT_EQ(error, 106) << T().StatusText;
    EXPECT_TRUE(T().Zahvat.CargoMoved);
    EXPECT_EQ(M().GetCargoNumberAt(0, 1, 0), 42);
    EXPECT_EQ(Run(CARGO_OPERATION::Continue), 0) << T().StatusText;
    EXPECT_EQ(M().GetCargoNumberAt(0, 1, 0), 42);
    EXPECT_EQ(M().Gripper.Cargo.Number.Load(), 0);
    ExpectTruth();
    ExpectSafe();
}

TEST_F(StepsTest, ReturnOfTheGripperAfterAStoppedTakeKeepsThePalletRecorded)
{
    Place(WHPOS(0, 0, 0), 10);
    const int stop = StopWhen([](const ctlsim::SimView &v) { return v.gripper.state == 15; }, Device::Gripper);
    const int error = Run(CARGO_OPERATION::TakeCargo, WHPOS(0, 0, 0));
    EXPECT_TRUE(sim->Fired(stop));
    EXPECT_EQ(error, 106) << T().StatusText;
    EXPECT_EQ(Run(CARGO_OPERATION::ReturnGripper), 0);
    ExpectTruth();
    ExpectSafe();
}

TEST_F(StepsTest, FindFloorDocksTheLift)
{
    sim->SetLiftHeight(150);
    EXPECT_EQ(Run(CARGO_OPERATION::FindFloor), 0) << T().StatusText;
    EXPECT_TRUE(sim->Lift().docked);
    EXPECT_EQ(T().EventValue, sim->Lift().floor);
    ExpectSafe();
}

TEST_F(StepsTest, FindCarrierFloorWithTheRangefinderInOrder)
{
    sim->SetLiftFloor(1);
    sim->SetCarrier(36, 1);
    ASSERT_TRUE(rig->Connect());
    ASSERT_TRUE(T().PollCarrierState(1) && T().PollLiftState(1));
    EXPECT_EQ(Run(CARGO_OPERATION::FindCarrierFloor), 0);
    EXPECT_EQ(Requests(Device::Lift, "GO"), 0);
    EXPECT_EQ(T().NositelFloor.Load(), 1);
}

TEST_F(StepsTest, UnpackerStepWithNothingNewSendsNothing)
{
    S().UseRaspak = true;
    EXPECT_EQ(Run(CARGO_OPERATION::UnpackerOperation), 0);
    EXPECT_EQ(Requests(Device::Lift, "PACK"), 0);
}

TEST_F(StepsTest, UnpackerStepRunsTheOperationToItsEnd)
{
    S().UseRaspak = true;
    rig->unpacker.active = UNPACKER_OP(true, false, 2);
    EXPECT_EQ(Run(CARGO_OPERATION::UnpackerOperation), 0) << T().StatusText;
    EXPECT_EQ(Requests(Device::Lift, "PACK"), 1);
    EXPECT_EQ(rig->unpacker.state.Load(), UNPACKER::Idle);
    EXPECT_EQ(sim->UnpackerLog().size(), 1u);
}

TEST_F(StepsTest, ReturnWithAPalletNotYetHandedOverMovesItOutOfItsPlace)
{
    Place(WHPOS(0, 0, 0), 10);
    // Freeze the gripper right after the chains pulled the pallet in, before it heads back.
    const int freeze = FaultWhen([](const ctlsim::SimView &v) { return v.gripper.state == 8 && v.gripper.pallet != 0; },
                                 [this](ctlsim::ControllerSim &s) {
                                     s.SetStuck(Device::Gripper, true);
                                     T().StopRequest = true;
                                 });
    const int error = Run(CARGO_OPERATION::TakeCargo, WHPOS(0, 0, 0));
    EXPECT_TRUE(sim->Fired(freeze));
    sim->SetStuck(Device::Gripper, false);
    EXPECT_EQ(error, 106) << T().StatusText;
    EXPECT_FALSE(T().Zahvat.CargoMoved);
    EXPECT_EQ(Run(CARGO_OPERATION::ReturnGripper), 0);
    EXPECT_EQ(M().Gripper.Cargo.Number.Load(), 10);
    EXPECT_EQ(M().GetCargoNumberAt(0, 0, 0), 0);
    ExpectTruth();
    ExpectSafe();
}

// A gripper found out of the carrier at the initialisation comes home empty: the
// gripper's "returned without a pallet" is the return's outcome, not a machine error,
// so nothing reaches the error records.
TEST_F(StepsTest, AGripperBroughtHomeRecordsNoErrorOfItsReturn)
{
    sim->SetGripperPosition(250);
    ASSERT_TRUE(M().Stack.Push(CARGO_OPERATION(CARGO_OPERATION::CargoInit, WHPOS())));
    EXPECT_EQ(Run(CARGO_OPERATION::CargoInit), 0) << T().StatusText;
    EXPECT_TRUE(sim->Gripper().home);
    {
        std::lock_guard g(rig->events.lock);
        EXPECT_TRUE(rig->events.carErrors.empty()) << rig->events.carErrors.front().first;
    }
    EXPECT_EQ(T().ErrorCount.Load(), 0);
    ExpectSafe();
}

// While a device moves, its wait sleeps once to its next poll and each poll once for its reply:
// the kernel counts the sleeps of the thread that runs the step, the simulator the requests the
// step made; no clock of the wait's own wakes the thread between two polls.
TEST_F(StepsTest, AMovingDeviceCostsTheThreadTwoSleepsAPoll)
{
    const struct {
        const char *name;
        std::function<void()> arrange;
        int code;
        WHPOS pos;
    } cases[] = {
        {"the lift from floor 2", [&] {
             sim->SetLiftFloor(2);
             sim->SetCarrier(36, 2);
         }, CARGO_OPERATION::LiftInit,
         WHPOS()},
        {"a take on floor 1", [&] { Place(WHPOS(1, 1, 1), 4321); }, CARGO_OPERATION::TakeCargo, WHPOS(1, 1, 1)},
    };
    ASSERT_TRUE(rig->Connect());
    const int self = static_cast<int>(::gettid());
    auto requests = [&] { return Requests(Device::Lift) + Requests(Device::Carrier) + Requests(Device::Gripper); };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const int requests0 = requests();
        const long long sleeps0 = SleepsOf(self);
        EXPECT_EQ(Run(c.code, c.pos), 0) << T().StatusText;
        const long long sleeps = SleepsOf(self) - sleeps0;
        const int polls = requests() - requests0;
        // The moves take long enough that a wait's own clock would show many times over.
        ASSERT_GE(polls, 10);
        EXPECT_LE(sleeps, 2 * polls + 10) << polls << " requests";
    }
    ExpectSafe();
}

namespace
{

struct LongWaitCase {
    const char *name;
    std::function<void(ctlsim::ControllerSim &)> arrange;
    int code;
    int address;
    std::string go, stop; // the move's request, and the stop it must bring
};

const LongWaitCase LongWaitCases[] = {
    {"LiftMove",
     [](ctlsim::ControllerSim &sim) {
         sim.SetLiftFloor(2);
         sim.SetCarrier(36, 2);
     },
     CARGO_OPERATION::LiftInit, 3, "&3:GO:", "&3:STOP:"},
    {"CarrierMove",
     [](ctlsim::ControllerSim &sim) {
         sim.SetCarrier(500, 0);
         sim.SetActuatorsOut(true); // the carrier's move is the first wait
     },
     CARGO_OPERATION::CargoInit, 1, "&1:GO:", "&1:STOP:"},
};

// Device waits that would sleep a minute between two polls: only a wake-up ends them early.
class LongWaitSteps : public StepsTest, public ::testing::WithParamInterface<int>
{
protected:
    CONTROL_TIMING RigTiming() const override
    {
        CONTROL_TIMING t = StepTiming();
        t.WaitPollMs = 60000;
        return t;
    }
};

} // namespace

// The operator's stop request wakes a device wait that sleeps to its next poll: the device's
// stop goes out at once, not when the sleep would have ended.
TEST_P(LongWaitSteps, TheStopRequestWakesADeviceWait)
{
    const LongWaitCase &c = LongWaitCases[GetParam()];
    c.arrange(*sim);
    ASSERT_TRUE(M().Stack.Push(CARGO_OPERATION(c.code, WHPOS())));
    const int tid = threadtest::StartAndFind(T());
    ASSERT_NE(tid, 0);
    ASSERT_TRUE(WaitAnswered([&] { return !T().LinkFailed && T().PostJob(CARGO_OPERATION(c.code)); }, 10000));
    ASSERT_TRUE(WaitAnswered([&] { return threadtest::CountIn(*sim, c.address, c.go) == 1; }, 10000))
        << "the move never started: " << T().StatusText << " " << [&] {
               std::string t;
               for (const ctlsim::FrameRecord &f : sim->Frames())
                   t += f.text + " | ";
               return t;
           }();
    // The thread sleeps in the wait between two polls of the moving device.
    ASSERT_TRUE(WaitAnswered([&] { return threadtest::SleepsInAWaitOfAtLeast(tid, 10000); }, 10000))
        << "the thread never sleeps towards its next poll";
    T().StopRequest = true;
    EXPECT_TRUE(WaitAnswered([&] { return threadtest::CountIn(*sim, c.address, c.stop) == 1; }, 10000))
        << c.stop << " not sent within 10 s of the stop request";
    T().StopAndWait(10000);
}

INSTANTIATE_TEST_SUITE_P(Moves, LongWaitSteps, ::testing::Range(0, static_cast<int>(std::size(LongWaitCases))),
                         [](const ::testing::TestParamInfo<int> &i) { return LongWaitCases[i.param].name; });

namespace
{

// Device waits whose next poll lies several ticks of any short clock ahead: a wait that slept
// in slices of its own would show many sleeps a poll.
class SlowPollSteps : public StepsTest
{
protected:
    static constexpr double Speed = 10;
    CONTROL_TIMING RigTiming() const override
    {
        CONTROL_TIMING t = StepTiming(Speed);
        t.WaitPollMs = 60;
        return t;
    }
    ctlsim::SimOptions RigSimOptions() const override { return StepSimOptions("127.0.23.", Speed); }
};

} // namespace

// The lift's move from floor 2 keeps its wait polling for about a second: the thread sleeps once
// to each poll and once for each reply, however long the sleep to the next poll is.
TEST_F(SlowPollSteps, ADeviceWaitSleepsOnceToEachPoll)
{
    sim->SetLiftFloor(2);
    sim->SetCarrier(36, 2);
    ASSERT_TRUE(rig->Connect());
    const int self = static_cast<int>(::gettid());
    auto requests = [&] { return Requests(Device::Lift) + Requests(Device::Carrier) + Requests(Device::Gripper); };
    const int requests0 = requests();
    const long long sleeps0 = SleepsOf(self);
    EXPECT_EQ(Run(CARGO_OPERATION::LiftInit, WHPOS()), 0) << T().StatusText;
    const long long sleeps = SleepsOf(self) - sleeps0;
    const int polls = requests() - requests0;
    ASSERT_GE(polls, 10) << "the move was too short to show the wait's sleeps";
    EXPECT_LE(sleeps, 2 * polls + 10) << polls << " requests";
    ExpectSafe();
}
