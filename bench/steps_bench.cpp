// A take and a put through the control thread's steps against the controller simulator at speed
// factor 1000, with the thread's time table scaled alike. Beside the total time per take and put
// it gives the thread's own time: the CPU time of the thread that runs the steps, which leaves
// out every wait for a reply and every sleep between polls.

#include "control/commander.h"
#include "control/operation_steps.h"
#include "ctlsim/controller_sim.h"
#include "model/setup_params.h"
#include "model/unpacker.h"
#include "model/warehouse.h"
#include "../tests/support/car_thread_context.h"
#include "../tests/support/setpoint_block.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr double Speed = 1000;

double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

std::vector<uint8_t> Block(int stopCode, int tempCode, int slowCode, double startPct, double tempPct,
                           double slowPct, int drive)
{
    return vexa3::test::SetpointBlock(stopCode, tempCode, slowCode, startPct, tempPct, slowPct, drive, 500);
}

std::vector<uint8_t> Record(const std::string &name, const std::vector<uint8_t> &right,
                            const std::vector<uint8_t> &left, uint16_t get)
{
    std::vector<uint8_t> r(90, 0);
    std::copy(name.begin(), name.end(), r.begin());
    std::copy(right.begin(), right.end(), r.begin() + 16);
    std::copy(left.begin(), left.end(), r.begin() + 52);
    r[88] = uint8_t(get & 0xFF);
    r[89] = uint8_t(get >> 8);
    return r;
}

struct Bench {
    SETUP_PARAMS setup;
    WAREHOUSE model{&setup};
    UNPACKER unpacker;
    TInlineThreadSync sync;
    CONN_SETTINGS conn;
    COMMANDER link{[this] { return conn; }};
    std::unique_ptr<ctlsim::ControllerSim> sim;
    std::unique_ptr<TCarThread> thread;
    std::shared_ptr<TOperationSteps> steps;

    bool Start()
    {
        ctlsim::SimOptions o;
        o.port = 0;
        o.addresses = {"127.0.0.71", "127.0.0.72", "127.0.0.73"};
        o.speed = Speed;
        o.geometry.carrierLt = ctlsim::Calibration{3195, 36, 9484, 362};
        sim = std::make_unique<ctlsim::ControllerSim>(o);
        if (!sim->Start())
            return false;
        const ctlsim::Calibration cal = o.geometry.carrierLt;
        auto code = [&](double cm) { return cal.CmToCode(std::max(21.0, cm)); };
        for (auto [stop, cm] : std::map<int, double>{{20, 36}, {1, 500}, {2, 800}})
            sim->StoreFlashRecord(
                ctlsim::Device::Carrier, "X" + std::to_string(stop),
                Record("X" + std::to_string(stop),
                       Block(code(cm + 50), code(cm - 300), code(cm - 50), 100, 50, 20, 1),
                       Block(code(cm - 50), code(cm + 300), code(cm + 50), -100, -50, -20, 1), 0));
        for (bool take : {true, false}) {
            const std::string name = std::string("Y1") + (take ? "GET" : "PUT");
            sim->StoreFlashRecord(ctlsim::Device::Gripper, name,
                                  Record(name, Block(code(150), code(21), code(110), 60, 40, 20, 2),
                                         Block(code(36), code(145), code(68), -60, -40, -20, 2),
                                         take ? 1 : 0));
        }
        sim->SetLiftFloor(0);
        sim->SetCarrier(36, 0);

        setup.EnableHardware = true;
        setup.DistXOnLift = 36;
        setup.DistYOnNositel = 36;
        setup.UseActuators = true;
        model.Build(2, 3, 3);
        model.LiftStopX = 20;
        conn.Type = 1;
        conn.RemotePort = sim->Port();
        conn.IpAdrNosit = "127.0.0.71";
        conn.IpAdrZahvat = "127.0.0.72";
        conn.IpAdrLift = "127.0.0.73";

        TCarThread::Context c = vexa3::test::RigThreadContext(link, model, setup, unpacker, sync);
        c.timing = DefaultControlTiming().Scaled(Speed);
        c.timing.ReplyWaitMs = 50;
        thread = std::make_unique<TCarThread>(std::move(c));
        steps = InstallOperationSteps(*thread);
        link.Open();
        for (int i = 0; i < 3000 && link.State() != LinkConnected; ++i)
            link.Poll();
        return link.State() == LinkConnected;
    }

    int Run(int code, const WHPOS &pos)
    {
        thread->CurrentJob = CARGO_OPERATION(code, pos);
        thread->LastError = 0;
        thread->RunStep();
        return thread->LastError;
    }
};

void TakeAndPut(benchmark::State &state)
{
    Bench b;
    if (!b.Start()) {
        state.SkipWithError("the simulator or the link did not start");
        return;
    }
    const WHPOS place(0, 0, 1);
    b.model.GetPlace(place)->SetCargo(500, 100);
    b.sim->PutPallet({1, 1, 1}, 500);
    double cpuMs = 0;
    for (auto _ : state) {
        const double cpu0 = ThreadCpuMs();
        if (b.Run(CARGO_OPERATION::TakeCargo, place) != 0 || b.Run(CARGO_OPERATION::PutCargo, place) != 0) {
            state.SkipWithError(("step failed: " + b.thread->StatusText).c_str());
            break;
        }
        cpuMs += ThreadCpuMs() - cpu0;
    }
    state.counters["own_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
    state.counters["sim_cpu_ms"] =
        benchmark::Counter(b.sim->ThreadCpuMs(), benchmark::Counter::kAvgIterations);
    if (!b.sim->Violations().empty())
        state.SkipWithError("the safety oracle flagged a sequence");
}

} // namespace

BENCHMARK(TakeAndPut)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

BENCHMARK_MAIN();
