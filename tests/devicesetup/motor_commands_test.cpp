#include "devicesetup/motor_commands.h"

#include "control/manual_rig.h"

#include <gtest/gtest.h>

using manualtest::ManualRig;

namespace
{

// What the set-up windows and the manual panel post reaches the right controller as the right
// request, with the text they gave.
TEST(MotorCommands, EachGoesToItsControllerWithItsText)
{
    ManualRig r;
    ASSERT_TRUE(r.Start());
    // The carrier's run telegram moves it off the platform: with the actuators in, the
    // simulator's oracle would flag that whenever the move lasts long enough to leave.
    r.sim.SetActuatorsOut(true);
    TCarThread &t = r.T();
    const std::string carrierMove = "0201050006200007D0F7";
    const std::string gripperStop = "0202050002000005DCDE";
    ASSERT_TRUE(PostCarrierMotorCommand(t, carrierMove));
    ASSERT_TRUE(PostGripperMotorCommand(t, gripperStop));
    ASSERT_TRUE(PostLiftActuatorsCommand(t, "STOP"));
    t.Start();
    EXPECT_TRUE(r.sim.WaitFor(
        [&] {
            return threadtest::CountIn(r.sim, 1, "&1:MOTORCMD:" + carrierMove) == 1 &&
                   threadtest::CountIn(r.sim, 2, "&2:MOTORCMD:" + gripperStop) == 1 &&
                   threadtest::CountIn(r.sim, 3, "&3:ACTUATORS:STOP") == 1;
        },
        5000));
    ASSERT_TRUE(t.StopAndWait(5000));
}

} // namespace
