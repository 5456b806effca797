// Every way out with the carrier set-up window open: idle, driving the carrier by hand, and
// writing its flags into the controller.
#include "exit_table.h"
#include "support/wait_scale.h"

#include <gtest/gtest.h>

using namespace e2etest;
using vexa3::test::ScaledMs;

TEST_F(ExitTableTest, CarrierWindow)
{
    RunRow({"Носитель", "sBitBtnNositel", "NositelSetup", true, "[NositelSetup]\r\n", {}});
}

TEST_F(ExitTableTest, CarrierWindowDrivingByHand)
{
    RunRow({"Носитель, ручное движение", "sBitBtnNositel", "NositelSetup", true, "[NositelSetup]\r\n",
            [](ExitRun &run, ctlsim::ControllerSim &sim) {
                ASSERT_EQ(run.Ask("click BitBtnRight"), "click BitBtnRight");
                ASSERT_TRUE(sim.WaitFor([&] { return sim.Carrier().moving; }, ScaledMs(5000)))
                    << "the hand move did not start";
            }});
}

TEST_F(ExitTableTest, CarrierWindowWritingItsFlags)
{
    RunRow({"Носитель, запись флагов", "sBitBtnNositel", "NositelSetup", true, "[NositelSetup]\r\n",
            [](ExitRun &run, ctlsim::ControllerSim &) {
                ASSERT_EQ(run.Ask("click ButtonWrite"), "click ButtonWrite");
                ASSERT_EQ(run.Ask("wait FormToAdam"), "shown FormToAdam");
            }});
}
