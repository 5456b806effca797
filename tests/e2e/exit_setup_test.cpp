// Every way out with no window or a set-up window open.
#include "exit_table.h"
#include "support/drive_telegrams.h"
#include "support/wait_scale.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace e2etest;
using vexa3::test::ScaledMs;

TEST_F(ExitTableTest, NoWindowOpen)
{
    RunRow({"no window", nullptr, nullptr, false, nullptr, {}});
}

TEST_F(ExitTableTest, WarehouseSettingsWindow)
{
    RunRow({"Основные настройки", "sBitBtnMainSetup", "WhSetup", true, "[WhSetup]\r\n", {}});
}

TEST_F(ExitTableTest, LiftWindow)
{
    RunRow({"Подъёмник", "sBitBtnLift", "LiftSetup", true, "RUnload=", {}});
}

TEST_F(ExitTableTest, GripperWindow)
{
    RunRow({"Захватчик", "sBitBtnZahvat", "ZahvatSetup", true, "ShowPanelError=",
            [](ExitRun &run, ctlsim::ControllerSim &) { CloseFlagQuestion(run); }});
}

namespace
{
// The control words of the lift drive's telegrams the simulator took.
std::vector<int> LiftDriveControlWords(const ctlsim::ControllerSim &sim)
{
    std::vector<int> words;
    for (const vexa3::test::DRIVE_TELEGRAM &t : vexa3::test::DriveTelegrams(sim, ctlsim::Device::Lift))
        words.push_back(t.Control);
    return words;
}
} // namespace

// The lift's motor driven straight from the set-up window: the program closes the window on
// its way out, and the window only posts the drive's stop. The stop still reaches the drive
// before the control thread ends.
TEST_F(ExitTableTest, LiftWindowDrivingItsMotor)
{
    ExitWindow w{"Подъёмник, мотор", "sBitBtnLift", "LiftSetup", true, "RUnload=",
                 [](ExitRun &run, ctlsim::ControllerSim &sim) {
                     sim.ClearFrames();
                     ASSERT_EQ(run.Ask("tab sTabSheetDirectMotor").toStdString(), "tab sTabSheetDirectMotor");
                     ASSERT_EQ(run.Ask("click BitBtnMotorUp").toStdString(), "click BitBtnMotorUp");
                     ASSERT_TRUE(sim.WaitFor([&] { return sim.Lift().moving; }, ScaledMs(5000)))
                         << "the drive did not start";
                 }};
    w.after = [&](ExitRun &) {
        // 0x0006 runs the drive, 0x0002 stops it.
        const std::vector<int> words = LiftDriveControlWords(*sim);
        ASSERT_FALSE(words.empty()) << "no telegram of the drive reached the simulator";
        EXPECT_EQ(words.front(), 0x0006);
        EXPECT_EQ(words.back(), 0x0002) << "the drive's last telegram was no stop";
    };
    for (WayOut way : {WayOut::Term, WayOut::DisplayLost}) {
        SCOPED_TRACE(WayOutName(way));
        RunCell(w, way);
        if (HasFatalFailure())
            return;
    }
}
