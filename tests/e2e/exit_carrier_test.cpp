// Every way out with the carrier set-up window open: idle, and driving the carrier by hand.
#include "exit_table.h"
#include "support/wait_scale.h"

#include <gtest/gtest.h>

using namespace e2etest;
using vexa3::test::ScaledMs;

namespace
{
// Without flags in the file the window asks first whether to fetch them from the database;
// the user closes the question.
void CloseFlagQuestion(ExitRun &run)
{
    ASSERT_EQ(run.Ask("wait FOkDialog").toStdString(), "shown FOkDialog");
    ASSERT_TRUE(run.CloseBox("FOkDialog"));
    ASSERT_EQ(run.Ask("gone FOkDialog").toStdString(), "gone FOkDialog");
}
} // namespace

TEST_F(ExitTableTest, CarrierWindow)
{
    RunRow({"Носитель", "sBitBtnNositel", "NositelSetup", true, "[NositelSetup]\r\n",
            [](ExitRun &run, ctlsim::ControllerSim &) { CloseFlagQuestion(run); }});
}

TEST_F(ExitTableTest, CarrierWindowDrivingByHand)
{
    RunRow({"Носитель, ручное движение", "sBitBtnNositel", "NositelSetup", true, "[NositelSetup]\r\n",
            [](ExitRun &run, ctlsim::ControllerSim &sim) {
                CloseFlagQuestion(run);
                if (testing::Test::HasFatalFailure())
                    return;
                ASSERT_EQ(run.Ask("click BitBtnRight").toStdString(), "click BitBtnRight");
                ASSERT_TRUE(sim.WaitFor([&] { return sim.Carrier().moving; }, ScaledMs(5000)))
                    << "the hand move did not start";
            }});
}
