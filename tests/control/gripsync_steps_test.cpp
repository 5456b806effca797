// The gripper's pallet hand-over that the thread did not see happen: the model must end where
// the simulator's pallets are, never with the pallet in two places or in none.

#include "steps_fixture.h"


using namespace stepstest;
using ctlsim::Device;
using ctlsim::FaultRule;

namespace
{

FaultRule Silence(Device d)
{
    FaultRule r;
    r.device = d;
    r.kind = FaultRule::Kind::Silence;
    return r;
}

} // namespace

// The gripper falls silent while it pulls the pallet in and ends the take unseen: continuing
// takes the pallet over into the model instead of asking the gripper to resume what it ended.
TEST_F(StepsTest, TakeEndedUnseenIsTakenOverOnContinue)
{
    Place(WHPOS(0, 0, 0), 10);
    const int silence = FaultWhen([](const ctlsim::SimView &v) { return v.gripper.state == 15; },
                                  [](ctlsim::ControllerSim &s) { s.AddFault(Silence(Device::Gripper)); });
    const int error = Run(CARGO_OPERATION::TakeCargo, WHPOS(0, 0, 0));
    ASSERT_TRUE(sim->Fired(silence));
    EXPECT_GE(error, 200) << T().StatusText;
    EXPECT_LE(error, 205) << T().StatusText;
    ASSERT_TRUE(threadtest::WaitUntil([&] { return sim->Gripper().state == 9; }, 20000));
    sim->ClearFaults();
    EXPECT_EQ(M().GetCargoNumberAt(0, 0, 0), 10); // the model has not seen the hand-over yet
    // The planner hands the continue the interrupted step's place.
    EXPECT_EQ(Run(CARGO_OPERATION::Continue, WHPOS(0, 0, 0)), 0) << T().StatusText;
    EXPECT_EQ(M().Gripper.Cargo.Number.Load(), 10);
    EXPECT_EQ(M().GetCargoNumberAt(0, 0, 0), 0);
    EXPECT_EQ(Requests(Device::Gripper, "RESUME"), 0);
    ExpectTruth();
    ExpectSafe();
}

// The gripper reports an error just after it set the pallet down, before any poll saw it start
// back: its empty cargo sensors put the pallet into the place, and a continue does not move it
// a second time.
TEST_F(StepsTest, ErrorAfterThePutFollowsTheCargoSensors)
{
    OnGripper(42);
    const int fault = FaultWhen([](const ctlsim::SimView &v) { return v.gripper.state == 8 && v.gripper.pallet == 0; },
                                [](ctlsim::ControllerSim &s) { s.RaiseError(Device::Gripper, 112); });
    const int error = Run(CARGO_OPERATION::PutCargo, WHPOS(0, 1, 0));
    ASSERT_TRUE(sim->Fired(fault));
    EXPECT_EQ(error, 112) << T().StatusText;
    EXPECT_TRUE(T().Zahvat.CargoMoved);
    EXPECT_EQ(M().GetCargoNumberAt(0, 1, 0), 42);
    EXPECT_EQ(M().Gripper.Cargo.Number.Load(), 0);
    ExpectTruth("after the error");
    EXPECT_EQ(Run(CARGO_OPERATION::Continue, WHPOS(0, 1, 0)), 0) << T().StatusText;
    EXPECT_EQ(M().GetCargoNumberAt(0, 1, 0), 42);
    EXPECT_EQ(M().Gripper.Cargo.Number.Load(), 0);
    ExpectTruth("after the continue");
    ExpectSafe();
}
