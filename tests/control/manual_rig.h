#pragma once

// A control thread on the simulator with every window double open, for the manual commands.

#include "control/car_thread.h"
#include "control/thread_test_support.h"
#include "control/window_doubles.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace manualtest
{

using ctlsim::ControllerSim;
using ctlsim::Device;
using ctlsim::FaultRule;
using threadtest::Rig;
using threadtest::SimAt;
using windowtest::Windows;

inline ctlsim::SimOptions ManualSim(ctlsim::Transport transport)
{
    ctlsim::SimOptions o = SimAt("127.0.0.", 20);
    o.transport = transport;
    return o;
}

struct ManualRig {
    explicit ManualRig(ctlsim::Transport transport = ctlsim::Transport::UdpPerController)
        : sim(ManualSim(transport)), type(transport == ctlsim::Transport::FramedUdp ? 3 : 1)
    {
    }
    // No manual command ever does what the real machinery must never see.
    ~ManualRig() { threadtest::ExpectNoOracleFlags(sim); }
    ControllerSim sim;
    int type;
    std::unique_ptr<Rig> rig;
    std::unique_ptr<Windows> w;

    bool Start(CONTROL_TIMING timing = threadtest::FastTiming(), bool connect = true)
    {
        if (!sim.Start())
            return false;
        rig = std::make_unique<Rig>("127.0.0.", sim.Port(), timing, nullptr, type);
        threadtest::MatchSim(*rig, sim);
        w = std::make_unique<Windows>(rig->windows);
        w->OpenAll();
        return !connect || rig->Connect();
    }
    TCarThread &T() { return *rig->thread; }
    // Runs the command as the thread would. One that has not ended within its bound (a move
    // that nothing stops) fails the test, and the thread is told to stop, which ends the
    // command and every later one at once: a failing case never hangs its test.
    std::string Run(int number, const MANUAL_COMMAND_ARGS &args = {})
    {
        std::atomic<bool> done{false};
        std::thread runner([&] {
            T().RunManualCommand(MANUAL_COMMAND{number, args});
            done = true;
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(CommandBoundMs);
        while (!done && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!done) {
            ADD_FAILURE() << "command " << number << " still runs after " << CommandBoundMs << " ms";
            T().Terminate();
        }
        runner.join();
        return T().GetCommandResult();
    }
    static constexpr int CommandBoundMs = vexa3::test::ScaledMs(10000);
    // Requests the simulator received since its frames were last cleared, without their sums;
    // the emergency stop reaches every controller's socket and is listed once.
    std::vector<std::string> Requests() const
    {
        std::vector<std::string> out;
        for (const ctlsim::FrameRecord &f : sim.Frames()) {
            if (f.dir != ctlsim::FrameRecord::Dir::In)
                continue;
            std::string text = f.text;
            if (!text.empty() && text[0] == '&')
                text = text.substr(0, text.rfind(':'));
            if (text == "%" && !out.empty() && out.back() == "%")
                continue;
            out.push_back(text);
        }
        return out;
    }
};

// Where the devices stand when a command is asked for.
struct Situation {
    const char *name;
    double carrierCm;
    int liftFloor; // -1: between two floors
    double gripperCm;
    bool actuatorsOut;
};

inline void Put(ControllerSim &sim, const Situation &at)
{
    if (at.liftFloor >= 0)
        sim.SetLiftFloor(at.liftFloor);
    else
        sim.SetLiftHeight(150);
    sim.SetActuatorsOut(at.actuatorsOut);
    sim.SetCarrier(at.carrierCm, 0);
    sim.SetGripperPosition(at.gripperCm);
}

// The situations a set-up window's command is asked for in: one of each the interlock's
// rules name.
inline const Situation SetUpSituations[] = {
    {"clear, the lift at another floor", 300, 2, 36, false},
    {"on the platform, the lift between floors", 36, -1, 36, false},
    {"the gripper out in a rack place", 1420, 0, 420, false},
    {"on the platform, actuators in", 36, 0, 36, false},
    {"on the platform, actuators out", 36, 0, 36, true},
    {"in the lift's way", 100, 0, 36, false},
    {"in the lift's way, the lift at another floor", 100, 2, 36, false},
    {"clear", 300, 0, 36, false},
    {"on the platform, the gripper out over a floor place", 36, 0, 150, true},
};
inline constexpr int SetUpSituationCount = sizeof(SetUpSituations) / sizeof(SetUpSituations[0]);

inline MANUAL_COMMAND_ARGS With(const std::function<void(MANUAL_COMMAND_ARGS &)> &fill)
{
    MANUAL_COMMAND_ARGS a;
    fill(a);
    return a;
}

inline FaultRule Silence(Device d, const std::string &command = {}, const std::string &params = {})
{
    FaultRule f;
    f.device = d;
    f.kind = FaultRule::Kind::Silence;
    f.command = command;
    f.params = params;
    return f;
}

} // namespace manualtest
