// The gripper's pallet hand-over that the thread did not see happen: the model must end where
// the simulator's pallets are, never with the pallet in two places or in none.

#include "steps_fixture.h"

#include <atomic>
#include <functional>
#include <thread>

using namespace stepstest;
using ctlsim::Device;
using ctlsim::FaultRule;

namespace
{

// Slows the simulator once the gripper moves (its phases last a few real milliseconds at full
// speed), waits for pred, acts, and restores the speed.
class GripperWatch
{
public:
    GripperWatch(ctlsim::ControllerSim &sim, std::function<bool()> pred, std::function<void()> act)
        : thread_([this, &sim, pred, act] {
              if (threadtest::WaitUntil([&] { return done_ || sim.Gripper().moving; }, 20000) && !done_)
                  sim.SetSpeed(10);
              if (threadtest::WaitUntil([&] { return done_ || pred(); }, 20000) && !done_) {
                  act();
                  acted_ = true;
              }
              sim.SetSpeed(SimSpeed);
          })
    {
    }
    ~GripperWatch() { Join(); }
    bool Join()
    {
        done_ = true;
        if (thread_.joinable())
            thread_.join();
        return acted_;
    }

private:
    std::atomic<bool> done_{false}, acted_{false};
    std::thread thread_;
};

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
    GripperWatch watch(
        *sim, [&] { return sim->Gripper().state == 15; }, [&] { sim->AddFault(Silence(Device::Gripper)); });
    const int error = Run(CARGO_OPERATION::TakeCargo, WHPOS(0, 0, 0));
    ASSERT_TRUE(watch.Join());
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
    GripperWatch watch(
        *sim,
        [&] {
            const ctlsim::GripperView g = sim->Gripper();
            return g.state == 8 && g.pallet == 0;
        },
        [&] { sim->RaiseError(Device::Gripper, 112); });
    const int error = Run(CARGO_OPERATION::PutCargo, WHPOS(0, 1, 0));
    ASSERT_TRUE(watch.Join());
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
