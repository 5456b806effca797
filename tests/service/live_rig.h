#pragma once

// A running control thread on the simulator whose synchronised calls are served by the test's
// event loop, for the service windows: they post their commands and get their callbacks as in
// the program. Nothing the simulator's oracle flags may happen.

#include "control/thread_test_support.h"

#include <QCoreApplication>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>

namespace servicetest
{

struct LiveRig {
    // speed: how many times faster than the machinery the simulator's devices move.
    // timing: the thread's time table (the interlock's cases wait for a loaded machine's reply).
    explicit LiveRig(const std::string &base, double speed = 20,
                     const CONTROL_TIMING &timing = threadtest::FastTiming())
        : base_(base), sim(threadtest::SimAt(base, speed)), timing_(timing)
    {
    }
    ~LiveRig()
    {
        if (rig)
            rig->thread->StopAndWait(10000);
        threadtest::ExpectNoOracleFlags(sim);
    }

    // Starts the simulator and the thread; true once the lift has answered a poll.
    bool Start()
    {
        if (!sim.Start())
            return false;
        ui = std::make_unique<TQtThreadSync>();
        rig = std::make_unique<threadtest::Rig>(base_, sim.Port(), timing_, ui.get());
        threadtest::MatchSim(*rig, sim);
        rig->thread->Start();
        return Serve([this] { return !T().LinkFailed && T().Lift.Valid && T().CanRunCommand(); });
    }
    TCarThread &T() { return *rig->thread; }

    // Serves events until pred holds; false at the deadline.
    template <class Pred> bool Serve(Pred pred, int ms = 10000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Requests the simulator received from the workstation that start with prefix.
    int Count(int address, const std::string &prefix) const
    {
        return threadtest::CountIn(sim, address, prefix);
    }
    // "%" frames received (one emergency stop gives one on every controller's socket).
    int EmergencyStops() const
    {
        int n = 0;
        for (const ctlsim::FrameRecord &f : sim.Frames())
            n += f.dir == ctlsim::FrameRecord::Dir::In && f.text == "%";
        return n;
    }

    std::string base_;
    ctlsim::ControllerSim sim;
    CONTROL_TIMING timing_;
    std::unique_ptr<TQtThreadSync> ui;
    std::unique_ptr<threadtest::Rig> rig;
};

} // namespace servicetest
