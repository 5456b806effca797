// The time from posting an emergency stop to its frame on the wire while the control thread
// runs a step that waits on a silent lift (real time table: 1 s a try), beside one raw UDP
// round trip between two sockets of the same run. The stop should cost a few milliseconds at
// most, never a try.

#include "control/car_thread.h"
#include "control/commander.h"
#include "control/operation_steps.h"
#include "ctlsim/controller_sim.h"
#include "model/setup_params.h"
#include "model/unpacker.h"
#include "model/warehouse.h"
#include "raw_udp_round_trip.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <string>
#include <thread>

namespace
{

using Clock = std::chrono::steady_clock;

void RawUdpStopFrame(benchmark::State &state)
{
    RawUdpRoundTrip(state, "127.0.0.81", "%\r");
}

void StopWhileAStepWaitsOnASilentLift(benchmark::State &state)
{
    ctlsim::SimOptions o;
    o.addresses = {"127.0.0.91", "127.0.0.92", "127.0.0.93"};
    o.port = 0;
    ctlsim::ControllerSim sim(o);
    if (!sim.Start()) {
        state.SkipWithError(sim.LastError().c_str());
        return;
    }
    ctlsim::FaultRule silence;
    silence.device = ctlsim::Device::Lift;
    silence.kind = ctlsim::FaultRule::Kind::Silence;
    sim.AddFault(silence);
    std::atomic<long long> onWire{0};
    sim.SetFrameListener([&](const ctlsim::FrameRecord &f) {
        if (f.dir == ctlsim::FrameRecord::Dir::In && f.text == "%")
            onWire = Clock::now().time_since_epoch().count();
    });

    SETUP_PARAMS setup;
    setup.EnableHardware = true;
    WAREHOUSE model{&setup};
    model.Build(2, 3, 3);
    UNPACKER unpacker;
    CONN_SETTINGS conn;
    conn.Type = CONN_SETTINGS::TypeUdp;
    conn.RemotePort = sim.Port();
    conn.IpAdrNosit = o.addresses[0];
    conn.IpAdrZahvat = o.addresses[1];
    conn.IpAdrLift = o.addresses[2];
    COMMANDER link([&] { return conn; });
    TInlineThreadSync sync;
    CAR_THREAD_WINDOWS windows;
    TCarThread::Context c;
    c.link = &link;
    c.model = &model;
    c.setup = &setup;
    c.unpacker = &unpacker;
    c.settings = [] { return static_cast<TFastIniFile *>(nullptr); };
    c.log = [] { return static_cast<SERIAL_LOG *>(nullptr); };
    c.sync = &sync;
    c.windows = &windows;
    TCarThread thread(std::move(c));
    auto steps = InstallOperationSteps(thread);
    thread.Start();

    const auto waitFor = [](const std::function<bool()> &pred) {
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (!pred()) {
            if (Clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return true;
    };
    int64_t missed = 0;
    for (auto _ : state) {
        // Keep a step busy on the silent lift.
        if (thread.Ready && !(waitFor([&] { return thread.PostJob(CARGO_OPERATION(CARGO_OPERATION::LiftInit)); }) &&
                              waitFor([&] { return sim.CountRequests(ctlsim::Device::Lift, "STATE") > 0; }))) {
            state.SkipWithError("the step does not start");
            break;
        }
        onWire = 0;
        const auto posted = Clock::now();
        thread.RunCommand(7);
        if (!waitFor([&] { return onWire.load() != 0; })) {
            ++missed;
            state.SetIterationTime(5);
            continue;
        }
        const Clock::time_point sent{Clock::duration(onWire.load())};
        state.SetIterationTime(std::chrono::duration<double>(sent - posted).count());
    }
    state.counters["missed"] = static_cast<double>(missed);
    thread.StopAndWait(10000, [] {});
}

} // namespace

BENCHMARK(RawUdpStopFrame)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(StopWhileAStepWaitsOnASilentLift)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(300)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
