// The time from posting an emergency stop to its frame on the wire while the control thread
// runs a step that waits on a silent lift (real time table: 1 s a try), beside one raw UDP
// round trip between two sockets of the same run: median_us and p99_us of the stops. A stop
// should leave within a fraction of a millisecond, never a try.
//
// StopRounds puts the stop beside its floor in the same run: a thread asleep on a wake-up
// descriptor that, written, sends the stop's bytes to a socket a second sleeping thread reads
// (the hand-over a stop needs at the least: a post wakes the sender, the frame wakes the
// receiver). Ten rounds of 200 of each in turns; per round the ratios of the medians and of
// the 99th percentiles, their medians and spreads, and the stops' own figures (thread_*: to
// the moment the control thread hands the frame to the link). "On the wire" and the floor's
// arrival are the kernel's receive stamps, so neither includes the reader's own wake-up.
//
// WakeupsWhileADeviceMoves: a take and a put through the control thread in real time (the
// simulator at speed 1, the real time table, the synchronised calls handed to this thread's
// event loop as the program hands them to its UI thread). The kernel counts the thread's
// sleeps (voluntary switches) and its CPU time; beside them the exchanges the steps made, one
// reply each: wakeups_per_s, exchanges_per_s, wakeups_per_exchange and the thread's core share.

#include "../tests/support/car_thread_context.h"
#include "../tests/support/process_threads.h"
#include "control/car_thread.h"
#include "control/commander.h"
#include "control/operation_steps.h"
#include "ctlsim/controller_sim.h"
#include "model/setup_params.h"
#include "model/unpacker.h"
#include "model/warehouse.h"
#include "ctlsim/sim_demo.h"
#include "raw_udp_round_trip.h"
#include "rounds.h"
#include "sim_link.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <arpa/inet.h>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

void RawUdpStopFrame(benchmark::State &state)
{
    RawUdpRoundTrip(state, "127.0.0.81", "%\r");
}

// The moment the control thread hands the emergency stop to the link (it logs the frame
// just before it goes out).
class StopSeen : public LinkTrafficSink
{
public:
    void PostLine(const std::string &text) override
    {
        if (text == "\nCMD>%")
            at = Clock::now().time_since_epoch().count();
    }
    std::atomic<long long> at{0};
};

// The clock of the kernel's arrival stamps.
long long RealNowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

double Percentile(std::vector<double> v, int pct)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() * static_cast<size_t>(pct) / 100];
}

// The floor of a stop: Trip() writes the sender's wake-up descriptor; the sender, asleep in
// poll() on it at the control thread's priority, sends "%" CR to the receiver's socket; the
// receiver takes the kernel's arrival stamp.
class WOKEN_SENDER
{
public:
    explicit WOKEN_SENDER(const char *address)
    {
        wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        quit_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        ok_ = wake_ >= 0 && quit_ >= 0 && receiver_.Open(address, 0, "", 0) &&
              sender_.Open(address, 0, address, ntohs(receiver_.LocalAddress().sin_port));
        if (ok_)
            ctlsim::EnableArrivalStamps(receiver_.Handle());
        if (ok_) {
            send_ = std::thread([this] { Send(); });
            receive_ = std::thread([this] { Receive(); });
        }
    }
    ~WOKEN_SENDER()
    {
        const uint64_t one = 1;
        if (quit_ >= 0)
            (void)!::write(quit_, &one, sizeof one);
        if (send_.joinable())
            send_.join();
        if (receive_.joinable())
            receive_.join();
        for (int fd : {wake_, quit_})
            if (fd >= 0)
                ::close(fd);
    }
    bool Ok() const { return ok_; }
    // One hand-over: from the post to the frame's arrival, in µs; negative when it never came.
    double Trip()
    {
        arrived_ = 0;
        const long long postedNs = RealNowNs();
        const uint64_t one = 1;
        (void)!::write(wake_, &one, sizeof one);
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (arrived_.load() == 0) {
            if (Clock::now() > deadline)
                return -1;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return double(arrived_.load() - postedNs) / 1000.0;
    }

private:
    void Send()
    {
        RunAtMachinePriority(); // as the control thread runs
        pollfd p[2] = {{wake_, POLLIN, 0}, {quit_, POLLIN, 0}};
        for (;;) {
            ::poll(p, 2, -1);
            if (p[1].revents)
                return;
            uint64_t n;
            (void)!::read(wake_, &n, sizeof n);
            sender_.Send("%\r", 2);
        }
    }
    void Receive()
    {
        pollfd p[2] = {{receiver_.Handle(), POLLIN, 0}, {quit_, POLLIN, 0}};
        char buf[64];
        for (;;) {
            ::poll(p, 2, -1);
            if (p[1].revents)
                return;
            sockaddr_storage peer{};
            unsigned plen = sizeof peer;
            long long at = 0;
            if (ctlsim::ReceiveStamped(receiver_.Handle(), buf, sizeof buf, &peer, &plen, &at) > 0 && at)
                arrived_ = at;
        }
    }

    int wake_ = -1, quit_ = -1;
    TUDP sender_, receiver_;
    bool ok_ = false;
    std::atomic<long long> arrived_{0};
    std::thread send_, receive_;
};

// The control thread in a step that waits on a silent lift, and the simulator recording when
// an emergency stop reaches it.
struct StopRig {
    ctlsim::SimOptions o;
    std::unique_ptr<ctlsim::ControllerSim> sim;
    std::atomic<long long> onWire{0};
    SETUP_PARAMS setup;
    WAREHOUSE model{&setup};
    UNPACKER unpacker;
    CONN_SETTINGS conn;
    std::unique_ptr<COMMANDER> link;
    StopSeen seen;
    TInlineThreadSync sync;
    CAR_THREAD_WINDOWS windows;
    std::unique_ptr<TCarThread> thread;
    std::shared_ptr<TOperationSteps> steps;
    std::string error;

    explicit StopRig(const std::vector<std::string> &addresses)
    {
        o.addresses = {addresses.at(0), addresses.at(1), addresses.at(2)};
        o.port = 0;
        sim = std::make_unique<ctlsim::ControllerSim>(o);
        if (!sim->Start()) {
            error = sim->LastError();
            return;
        }
        ctlsim::FaultRule silence;
        silence.device = ctlsim::Device::Lift;
        silence.kind = ctlsim::FaultRule::Kind::Silence;
        sim->AddFault(silence);
        sim->SetFrameListener([this](const ctlsim::FrameRecord &f) {
            if (f.dir == ctlsim::FrameRecord::Dir::In && f.text == "%")
                onWire = f.arrivalNs;
        });
        setup.EnableHardware = true;
        model.Build(2, 3, 3);
        ReachUdpSim(conn, sim->Port(), o.addresses[0], o.addresses[1], o.addresses[2]);
        link = std::make_unique<COMMANDER>([this] { return conn; });
        link->SetTrafficSink(&seen);
        TCarThread::Context c = vexa3::test::RigThreadContext(*link, model, setup, unpacker, sync);
        c.windows = &windows;
        c.traffic = &seen;
        thread = std::make_unique<TCarThread>(std::move(c));
        steps = InstallOperationSteps(*thread);
        thread->Start();
    }
    ~StopRig()
    {
        if (thread)
            thread->StopAndWait(10000, [] {});
    }

    static bool WaitFor(const std::function<bool()> &pred)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (!pred()) {
            if (Clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return true;
    }
    // Keeps a step busy on the silent lift; false when it does not start.
    bool Busy()
    {
        return !thread->Ready ||
               (WaitFor([&] { return thread->PostJob(CARGO_OPERATION(CARGO_OPERATION::LiftInit)); }) &&
                WaitFor([&] { return sim->CountRequests(ctlsim::Device::Lift, "STATE") > 0; }));
    }
    // One stop: from its posting to the wire and to the link (negative when the link never
    // logged it), in µs; false when it never reached the wire.
    bool Stop(double &wireUs, double &threadUs)
    {
        onWire = 0;
        seen.at = 0;
        const long long postedNs = RealNowNs();
        const auto posted = Clock::now();
        thread->RunCommand(7);
        if (!WaitFor([&] { return onWire.load() != 0; }))
            return false;
        wireUs = double(onWire.load() - postedNs) / 1000.0;
        const long long handed = seen.at.load();
        threadUs = handed ? std::chrono::duration<double, std::micro>(Clock::time_point(Clock::duration(handed)) - posted)
                                .count()
                          : -1;
        return true;
    }
};

void StopRounds(benchmark::State &state)
{
    StopRig rig({"127.0.0.97", "127.0.0.98", "127.0.0.99"});
    WOKEN_SENDER floorSender("127.0.0.100");
    if (!rig.error.empty() || !floorSender.Ok()) {
        state.SkipWithError(rig.error.empty() ? "cannot open the floor's sockets" : rig.error.c_str());
        return;
    }
    std::vector<double> stops, threads, floors, medianRatios, p99Ratios;
    for (auto _ : state) {
        for (int round = 0; round < 10; ++round) {
            std::vector<double> s, f;
            for (int i = 0; i < 200; ++i) {
                if (!rig.Busy()) {
                    state.SkipWithError("the step does not start");
                    return;
                }
                double wire = 0, inThread = 0;
                const double floorUs = floorSender.Trip();
                if (floorUs < 0 || !rig.Stop(wire, inThread)) {
                    state.SkipWithError("a frame never arrived");
                    return;
                }
                f.push_back(floorUs);
                s.push_back(wire);
                if (inThread >= 0)
                    threads.push_back(inThread);
            }
            medianRatios.push_back(Percentile(s, 50) / Percentile(f, 50));
            p99Ratios.push_back(Percentile(s, 99) / Percentile(f, 99));
            stops.insert(stops.end(), s.begin(), s.end());
            floors.insert(floors.end(), f.begin(), f.end());
        }
    }
    state.counters["median_us"] = Percentile(stops, 50);
    state.counters["p99_us"] = Percentile(stops, 99);
    state.counters["thread_median_us"] = Percentile(threads, 50);
    state.counters["thread_p99_us"] = Percentile(threads, 99);
    state.counters["floor_median_us"] = Percentile(floors, 50);
    state.counters["floor_p99_us"] = Percentile(floors, 99);
    PutRatio(state, "median_ratio", medianRatios);
    PutRatio(state, "p99_ratio", p99Ratios);
}

void StopWhileAStepWaitsOnASilentLift(benchmark::State &state)
{
    StopRig rig({"127.0.0.91", "127.0.0.92", "127.0.0.93"});
    if (!rig.error.empty()) {
        state.SkipWithError(rig.error.c_str());
        return;
    }
    int64_t missed = 0;
    std::vector<double> latencies, inThread;
    for (auto _ : state) {
        if (!rig.Busy()) {
            state.SkipWithError("the step does not start");
            break;
        }
        double wire = 0, handed = 0;
        if (!rig.Stop(wire, handed)) {
            ++missed;
            state.SetIterationTime(5);
            continue;
        }
        state.SetIterationTime(wire / 1e6);
        latencies.push_back(wire);
        if (handed >= 0)
            inThread.push_back(handed);
    }
    state.counters["missed"] = static_cast<double>(missed);
    // On the wire, and handed to the link by the control thread.
    state.counters["median_us"] = Percentile(latencies, 50);
    state.counters["p99_us"] = Percentile(latencies, 99);
    state.counters["thread_median_us"] = Percentile(inThread, 50);
    state.counters["thread_p99_us"] = Percentile(inThread, 99);
}

// What the kernel counts of one thread: its sleeps and its time on a CPU.
struct TaskCounts {
    long long sleeps = 0;
    double cpuMs = 0;
};

TaskCounts CountsOf(int tid)
{
    TaskCounts c;
    const std::string base = "/proc/self/task/" + std::to_string(tid);
    c.sleeps = SleepsOf(tid);
    std::ifstream sched(base + "/schedstat");
    long long ns = 0;
    sched >> ns;
    c.cpuMs = static_cast<double>(ns) / 1e6;
    return c;
}

void WakeupsWhileADeviceMoves(benchmark::State &state)
{
    ctlsim::SimOptions o;
    o.addresses = {"127.0.0.94", "127.0.0.95", "127.0.0.96"};
    o.port = 0;
    o.speed = 1;
    // The calibration the thread has without a settings file.
    o.geometry.carrierLt = ctlsim::Calibration{3195, 36, 9484, 362};
    ctlsim::ControllerSim sim(o);
    if (!sim.Start()) {
        state.SkipWithError(sim.LastError().c_str());
        return;
    }
    // Row 0 at 500 cm, the lift's stop at 36 cm, the gripper's place 1 at 150 cm.
    const ctlsim::Calibration cal = o.geometry.carrierLt;
    sim.StoreFlashRecord(ctlsim::Device::Carrier, "X20", ctlsim::DemoCarrierRecord(cal, 20, 36));
    sim.StoreFlashRecord(ctlsim::Device::Carrier, "X1", ctlsim::DemoCarrierRecord(cal, 1, 500));
    for (bool take : {true, false})
        sim.StoreFlashRecord(ctlsim::Device::Gripper, std::string("Y1") + (take ? "GET" : "PUT"),
                             ctlsim::DemoGripperRecord(o.geometry.gripperLt, 1, take, 150, 36));
    sim.SetLiftFloor(0);
    sim.SetCarrier(36, 0);

    SETUP_PARAMS setup;
    setup.EnableHardware = true;
    setup.DistXOnLift = 36;
    setup.DistYOnNositel = 36;
    setup.UseActuators = true;
    WAREHOUSE model{&setup};
    model.Build(2, 3, 3);
    model.LiftStopX = 20;
    const WHPOS place(0, 0, 0);
    model.GetPlace(place)->SetCargo(500, 100);
    sim.PutPallet({0, 1, 1}, 500);
    UNPACKER unpacker;
    CONN_SETTINGS conn;
    ReachUdpSim(conn, sim.Port(), o.addresses[0], o.addresses[1], o.addresses[2]);
    COMMANDER link([&] { return conn; });
    TQtThreadSync sync;
    CAR_THREAD_WINDOWS windows;
    TCarThread::Context c = vexa3::test::RigThreadContext(link, model, setup, unpacker, sync);
    c.windows = &windows;
    TCarThread thread(std::move(c));
    auto steps = InstallOperationSteps(thread);
    QEventLoop loop;
    int result = -1;
    thread.Events.OnStepResult = [&](int error, const CARGO_OPERATION &) {
        result = error;
        loop.quit();
    };
    const std::set<int> before = ProcessThreadIds();
    thread.Start();
    std::set<int> fresh;
    for (int i = 0; i < 1000 && fresh.empty(); ++i) {
        fresh = ThreadsSince(before);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (fresh.size() != 1) {
        state.SkipWithError("the control thread is not found among the process's threads");
        thread.StopAndWait(10000);
        return;
    }
    const int tid = *fresh.begin();
    auto exchanges = [&] {
        return sim.CountRequests(ctlsim::Device::Carrier) + sim.CountRequests(ctlsim::Device::Gripper) +
               sim.CountRequests(ctlsim::Device::Lift);
    };
    // One step through the program's hand-off; its wall time in ms, or a negative value.
    auto run = [&](int code) {
        for (int i = 0; i < 2000 && !thread.PostJob(CARGO_OPERATION(code, place)); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        result = -1;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        guard.start(120000);
        loop.exec();
        return result;
    };
    std::vector<double> wakeRate, exchangeRate, perExchange, share;
    for (auto _ : state) {
        for (int code : {int(CARGO_OPERATION::TakeCargo), int(CARGO_OPERATION::PutCargo)}) {
            const TaskCounts c0 = CountsOf(tid);
            const int e0 = exchanges();
            const auto t0 = Clock::now();
            if (run(code) != 0) {
                state.SkipWithError(("the step failed: " + thread.StatusText).c_str());
                thread.StopAndWait(10000);
                return;
            }
            const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
            const TaskCounts c1 = CountsOf(tid);
            const double sleeps = static_cast<double>(c1.sleeps - c0.sleeps);
            const double n = exchanges() - e0;
            wakeRate.push_back(sleeps / seconds);
            exchangeRate.push_back(n / seconds);
            perExchange.push_back(n > 0 ? sleeps / n : 0);
            share.push_back((c1.cpuMs - c0.cpuMs) / (seconds * 1000));
        }
    }
    state.counters["wakeups_per_s"] = Median(wakeRate);
    state.counters["exchanges_per_s"] = Median(exchangeRate);
    PutRatio(state, "wakeups_per_exchange", perExchange);
    PutRatio(state, "core_share", share);
    thread.StopAndWait(10000);
    if (!sim.Violations().empty())
        state.SkipWithError(("the safety oracle flagged: " + sim.Violations().front().kind + ": " +
                             sim.Violations().front().detail)
                                .c_str());
}

} // namespace

BENCHMARK(RawUdpStopFrame)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(StopWhileAStepWaitsOnASilentLift)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(300)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(StopRounds)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(WakeupsWhileADeviceMoves)->UseRealTime()->Unit(benchmark::kSecond)->Iterations(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // the synchronised calls need an event loop
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
