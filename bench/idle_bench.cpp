// How often the idle threads wake: the control thread connected to the simulator with nothing
// to do, and the sound thread with nothing queued, each counted over two seconds by the
// kernel's count of its voluntary context switches. Beside them, the time from posting an
// emergency stop to its frame on the wire while the control thread waits idle.
//
//   build/bench/bench_idle_bench

#include "../tests/support/car_thread_context.h"
#include "../tests/support/process_threads.h"
#include "base/sound_thread.h"
#include "control/car_thread.h"
#include "control/commander.h"
#include "model/setup_params.h"
#include "model/unpacker.h"
#include "model/warehouse.h"
#include "sim_link.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>

namespace
{

using Clock = std::chrono::steady_clock;

// Wake-ups a second of the threads started by start(), over two seconds after a settling one.
double WakeupsPerSecond(const std::function<void()> &start)
{
    const std::set<int> before = ProcessThreadIds();
    start();
    const std::set<int> mine = ThreadsSince(before);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::map<int, long long> at;
    for (int tid : mine)
        at[tid] = SleepsOf(tid);
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    long long total = 0;
    for (int tid : mine)
        total += SleepsOf(tid) - at[tid];
    return double(total) / std::chrono::duration<double>(Clock::now() - t0).count();
}

struct IdleRig {
    std::unique_ptr<ctlsim::ControllerSim> sim;
    SETUP_PARAMS setup;
    WAREHOUSE model{&setup};
    UNPACKER unpacker;
    CONN_SETTINGS conn;
    std::unique_ptr<COMMANDER> link;
    TInlineThreadSync sync;
    CAR_THREAD_WINDOWS windows;
    std::unique_ptr<TCarThread> thread;
    std::atomic<long long> onWire{0};

    bool Start()
    {
        std::string error;
        sim = StartUdpSim({"127.0.0.94", "127.0.0.95", "127.0.0.96"}, conn, error);
        if (!sim)
            return false;
        sim->SetFrameListener([this](const ctlsim::FrameRecord &f) {
            if (f.dir == ctlsim::FrameRecord::Dir::In && f.text == "%")
                onWire = Clock::now().time_since_epoch().count();
        });
        setup.EnableHardware = true;
        model.Build(2, 3, 3);
        link = std::make_unique<COMMANDER>([this] { return conn; });
        TCarThread::Context c = vexa3::test::RigThreadContext(*link, model, setup, unpacker, sync);
        c.windows = &windows;
        thread = std::make_unique<TCarThread>(std::move(c));
        return true;
    }
    ~IdleRig()
    {
        if (thread)
            thread->StopAndWait(10000, [] {});
    }
};

void BM_ControlThreadIdle(benchmark::State &state)
{
    IdleRig rig;
    if (!rig.Start()) {
        state.SkipWithError("simulator");
        return;
    }
    for (auto _ : state)
        state.counters["wakeups_per_s"] = WakeupsPerSecond([&] { rig.thread->Start(); });
}
BENCHMARK(BM_ControlThreadIdle)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SoundThreadIdle(benchmark::State &state)
{
    std::unique_ptr<SoundThread> sound;
    for (auto _ : state)
        state.counters["wakeups_per_s"] =
            WakeupsPerSecond([&] { sound = std::make_unique<SoundThread>(nullptr, "/nonexistent/"); });
    sound.reset();
}
BENCHMARK(BM_SoundThreadIdle)->Iterations(1)->Unit(benchmark::kMillisecond);

// An emergency stop posted while the thread waits idle: the time to its frame on the wire.
void BM_StopFromIdle(benchmark::State &state)
{
    IdleRig rig;
    if (!rig.Start()) {
        state.SkipWithError("simulator");
        return;
    }
    rig.thread->Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int64_t missed = 0;
    for (auto _ : state) {
        // Let the thread fall idle again.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        rig.onWire = 0;
        const auto posted = Clock::now();
        rig.thread->RunCommand(7);
        const auto deadline = posted + std::chrono::seconds(2);
        while (rig.onWire.load() == 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        if (rig.onWire.load() == 0) {
            ++missed;
            state.SetIterationTime(2);
            continue;
        }
        const Clock::time_point sent{Clock::duration(rig.onWire.load())};
        state.SetIterationTime(std::chrono::duration<double>(sent - posted).count());
    }
    state.counters["missed"] = static_cast<double>(missed);
}
BENCHMARK(BM_StopFromIdle)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(50);

} // namespace

BENCHMARK_MAIN();
