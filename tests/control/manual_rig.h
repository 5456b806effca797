#pragma once

// A control thread on the simulator with every window double open, for the manual commands.

#include "control/car_thread.h"
#include "control/thread_test_support.h"
#include "control/window_doubles.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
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

// The thread reads the rangefinders by the simulator's calibrations, as a commissioned site
// reads its own, and knows the platform's and the gripper's home positions: positions in cm
// then mean the same on both sides.
inline void UseSimCalibration(TCarThread &t, const ctlsim::Geometry &g)
{
    auto copy = [](LT_CALIB &lt, const ctlsim::Calibration &c) {
        lt.LtCode1 = c.code1;
        lt.LtPos1 = c.pos1;
        lt.LtCode2 = c.code2;
        lt.LtPos2 = c.pos2;
    };
    auto hold = t.RecordsLock();
    copy(t.Nositel.Lt, g.carrierLt);
    copy(t.Zahvat.Lt, g.gripperLt);
}

struct ManualRig {
    explicit ManualRig(ctlsim::Transport transport = ctlsim::Transport::UdpPerController)
        : sim(ManualSim(transport)), type(transport == ctlsim::Transport::FramedUdp ? 3 : 1)
    {
    }
    // No manual command ever does what the real machinery must never see.
    ~ManualRig()
    {
        for (const ctlsim::Violation &v : sim.Violations())
            ADD_FAILURE() << "unsafe: " << v.kind << " " << v.detail;
    }
    ControllerSim sim;
    int type;
    std::unique_ptr<Rig> rig;
    std::unique_ptr<Windows> w;

    bool Start(CONTROL_TIMING timing = threadtest::FastTiming(), bool connect = true)
    {
        if (!sim.Start())
            return false;
        rig = std::make_unique<Rig>("127.0.0.", sim.Port(), timing, nullptr, type);
        UseSimCalibration(T(), sim.Options().geometry);
        rig->setup.DistXOnLift = sim.Options().geometry.distXOnLift;
        rig->setup.DistYOnNositel = sim.Options().geometry.distYOnNositel;
        w = std::make_unique<Windows>(rig->windows);
        w->OpenAll();
        return !connect || rig->Connect();
    }
    TCarThread &T() { return *rig->thread; }
    std::string Run(int number, const MANUAL_COMMAND_ARGS &args = {})
    {
        T().RunManualCommand(MANUAL_COMMAND{number, args});
        return T().GetCommandResult();
    }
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
