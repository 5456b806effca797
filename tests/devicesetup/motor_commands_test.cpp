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
    TCarThread &t = r.T();
    // Stops: a hand move would run on into the lift while the test goes on.
    const std::string carrierStop = "0201050002000005DCDD";
    const std::string gripperStop = "0202050002000005DCDE";
    ASSERT_TRUE(PostCarrierMotorCommand(t, carrierStop));
    ASSERT_TRUE(PostGripperMotorCommand(t, gripperStop));
    ASSERT_TRUE(PostLiftActuatorsCommand(t, "STOP"));
    t.Start();
    EXPECT_TRUE(r.sim.WaitFor(
        [&] {
            return threadtest::CountIn(r.sim, 1, "&1:MOTORCMD:" + carrierStop) == 1 &&
                   threadtest::CountIn(r.sim, 2, "&2:MOTORCMD:" + gripperStop) == 1 &&
                   threadtest::CountIn(r.sim, 3, "&3:ACTUATORS:STOP") == 1;
        },
        5000));
    ASSERT_TRUE(t.StopAndWait(5000));
}

} // namespace
