// Every way out with no window or a set-up window open.
#include "exit_table.h"
#include "base/codepage.h"
#include "support/drive_telegrams.h"
#include "support/wait_scale.h"

#include <QElapsedTimer>
#include <QThread>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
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

// The program's end of a TCP connection to the simulator (127.0.51.3, that port) as the kernel
// lists it: still established, or closed by the simulator and not yet by the program.
bool ProgramHoldsConnection(uint16_t port)
{
    char remote[32];
    std::snprintf(remote, sizeof remote, "0333007F:%04X", port);
    std::ifstream in("/proc/net/tcp");
    std::string line;
    std::getline(in, line); // the heading
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, rem, state;
        fields >> slot >> local >> rem >> state;
        if (rem == remote && (state == "01" || state == "08"))
            return true;
    }
    return false;
}

void StartTheMotorUp(ExitRun &run, ctlsim::ControllerSim &sim)
{
    sim.ClearFrames();
    ASSERT_EQ(run.Ask("tab sTabSheetDirectMotor").toStdString(), "tab sTabSheetDirectMotor");
    ASSERT_EQ(run.Ask("click BitBtnMotorUp").toStdString(), "click BitBtnMotorUp");
    ASSERT_TRUE(sim.WaitFor([&] { return sim.Lift().moving; }, ScaledMs(5000))) << "the drive did not start";
}

// 0x0006 runs the drive, 0x0002 stops it.
void ExpectTheDriveRanAndStopped(const ctlsim::ControllerSim &sim)
{
    const std::vector<int> words = LiftDriveControlWords(sim);
    ASSERT_FALSE(words.empty()) << "no telegram of the drive reached the simulator";
    EXPECT_EQ(words.front(), 0x0006);
    EXPECT_EQ(words.back(), 0x0002) << "the drive's last telegram was no stop";
}
} // namespace

// The lift's motor driven straight from the set-up window: the program closes the window on
// its way out, and the window only posts the drive's stop. The stop still reaches the drive
// before the control thread ends.
TEST_F(ExitTableTest, LiftWindowDrivingItsMotor)
{
    ExitWindow w{"Подъёмник, мотор", "sBitBtnLift", "LiftSetup", true, "RUnload=", StartTheMotorUp};
    w.after = [&](ExitRun &) { ExpectTheDriveRanAndStopped(*sim); };
    RunRow(w, {WayOut::Term, WayOut::DisplayLost});
}

// The same over a TCP link that the controllers dropped while the drive ran: the program is
// connecting again when it ends, so the window's stop waits in the control thread's queue.
// The link comes back while the program ends, and the stop reaches the drive before the
// control thread ends.
TEST_F(ExitTableTest, LiftWindowDrivingItsMotorWhileTheLinkIsDown)
{
    std::string logFrom;
    ExitWindow w{"Подъёмник, мотор, связь потеряна", "sBitBtnLift", "LiftSetup", true, "RUnload=",
                 [&](ExitRun &run, ctlsim::ControllerSim &s) {
                     StartTheMotorUp(run, s);
                     if (HasFatalFailure())
                         return;
                     s.SetLinkUp(false);
                     QElapsedTimer t;
                     t.start();
                     while (ProgramHoldsConnection(s.Port()) && t.elapsed() < ScaledMs(5000))
                         QThread::msleep(2);
                     ASSERT_FALSE(ProgramHoldsConnection(s.Port()))
                         << "the program still holds the connection the simulator closed";
                     logFrom = ExchangeLog(rig.Folder());
                 }};
    w.tcpLink = true;
    w.ending = [&](ExitRun &run) {
        // Back once the program waits for its stop to go out, or once it has ended without
        // waiting; the simulator then judges what reached the drive.
        QElapsedTimer t;
        t.start();
        const auto waits = [&] {
            return Cp1251ToUtf8(ExchangeLogSince(rig.Folder(), logFrom)).find("ждёт связи") != std::string::npos;
        };
        while (!waits() && !run.WaitEnd(5) && t.elapsed() < ScaledMs(10000)) {
        }
        sim->SetLinkUp(true);
    };
    w.after = [&](ExitRun &) { ExpectTheDriveRanAndStopped(*sim); };
    RunRow(w, {WayOut::Term, WayOut::DisplayLost});
}
