#pragma once
// The whole program in the test's process: the main window on a database of its
// own, the control thread on the controller simulator over UDP on loopback
// addresses of its own, every box and question answered by the test.
#include "../mainwindow/main_window_fixture.h"
#include "base/prompt.h"
#include "ctlsim/controller_sim.h"

#include <memory>

namespace e2etest
{

constexpr int LiftStop = 20; // the carrier's stop on the lift

class ProgramTest : public vexa3::test::PgDatabaseTest
{
protected:
    vexa3::test::PgContent Content() const override { return vexa3::test::PgContent::Demo; }
    void SetUp() override;
    void TearDown() override;

    // The settings file: the simulator's link, machinery on, the carrier's lift stop.
    std::string Ini(const std::string &extra = {}, const std::string &size = "2,3,2") const;
    // A fresh simulator, as SetUp makes it, behind one TCP connection on the lift's address
    // (link type 2); Ini() then describes that link.
    void UseTcpLink();
    void MakeSim(ctlsim::Transport transport);
    // The settings file run.sh gives the demo (written by scripts/demo.sh) on this test's
    // database and simulator link; the simulator is made again from that file, its
    // machinery and flash as the demo's simulator program sets them, its time running
    // `speed` times as fast as the clock (the demo's own speed is 1).
    std::string DemoIni(double speed = 10);
    // The carrier's setpoint record for a stop at a rangefinder reading.
    void StoreCarrierStop(int stop, double atCm);
    // The operator at the operation window, when it is up: starts the pallet's work, or ends
    // it once it is done.
    static void WorkTheOperationWindow();
    // The operator's "Возобновить выполнение": the operations page, its queue tab, the button,
    // each clicked where the window shows it.
    static void PressRestart(TVexa3Main &w);

    std::unique_ptr<ctlsim::ControllerSim> sim;
    bool tcpLink = false;
    mainwindowtest::MainRig rig;
    TScriptedPrompt prompt; // windows of the planner: refused unless a test queues answers
};

} // namespace e2etest
