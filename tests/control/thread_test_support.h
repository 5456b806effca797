#pragma once

// A control thread wired to the controller simulator over loopback UDP, with a scaled time
// table, an inline synchronised-call implementation and recorded events.

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/syscall.h>

#include "control/car_thread.h"
#include "control/commander.h"
#include "control/link_test_support.h"
#include "ctlsim/controller_sim.h"
#include "model/setup_params.h"
#include "model/unpacker.h"
#include "model/warehouse.h"
#include "support/car_thread_context.h"
#include "support/process_threads.h"
#include "support/sim_oracle.h"
#include "support/wait_scale.h"

namespace threadtest {

// Real waits divided by 50 (the link grace 100 ms, the idle poll 100 ms), but a reply may take
// 200 ms, so that a slow machine (a sanitiser build) never fakes a silent controller.
inline CONTROL_TIMING FastTiming()
{
    CONTROL_TIMING t = DefaultControlTiming().Scaled(50);
    t.ReplyWaitMs = vexa3::test::ScaledMs(200);
    return t;
}

// For the interlock's rigs, none of whose cases waits out a silent controller: a reply may take
// 1.5 s, so that a loaded machine's late reply never fails the fresh state a move is judged on
// ("Нет связи...") nor comes in as the answer of the request after it.
inline CONTROL_TIMING InterlockTiming()
{
    CONTROL_TIMING t = FastTiming();
    t.ReplyWaitMs = vexa3::test::ScaledMs(1500);
    return t;
}

// For tests that wait out silent tries: 20 ms each (more under a sanitizer). A reply later
// than its wait is taken for the answer of the next request: the wait must outlast a slow
// machine's reply.
inline CONTROL_TIMING SilentTiming()
{
    CONTROL_TIMING t = DefaultControlTiming().Scaled(50);
    t.ReplyWaitMs = vexa3::test::ScaledMs(t.ReplyWaitMs);
    return t;
}

struct EventLog {
    std::mutex lock;
    std::vector<std::string> status;
    std::vector<std::pair<int, int>> stepResults; // error, step code
    std::vector<std::pair<int, int>> carErrors;   // code, parameter
    std::vector<PALETA *> cargo;
    std::vector<int> carrierPositions;
    std::vector<int> liftFloors;
    int carrierMovesDone = 0;
    int gripperDone = 0;

    void Bind(CAR_THREAD_EVENTS &e)
    {
        e.OnStatus = [this](const std::string &s, const CARGO_OPERATION &) {
            std::lock_guard g(lock);
            status.push_back(s);
        };
        e.OnStepResult = [this](int error, const CARGO_OPERATION &job) {
            std::lock_guard g(lock);
            stepResults.emplace_back(error, job.Code);
        };
        e.LogCarError = [this](int code, int param, const CARGO_OPERATION &) {
            std::lock_guard g(lock);
            carErrors.emplace_back(code, param);
        };
        e.OnCargoChanged = [this](PALETA *p, const CARGO_OPERATION &) {
            std::lock_guard g(lock);
            cargo.push_back(p);
        };
        e.OnCarrierPosition = [this](int cm) {
            std::lock_guard g(lock);
            carrierPositions.push_back(cm);
        };
        e.OnLiftFloor = [this](int floor) {
            std::lock_guard g(lock);
            liftFloors.push_back(floor);
        };
        e.OnCarrierMoveDone = [this] {
            std::lock_guard g(lock);
            ++carrierMovesDone;
        };
        e.OnGripperDone = [this] {
            std::lock_guard g(lock);
            ++gripperDone;
        };
    }
    std::vector<std::pair<int, int>> StepResultsCopy()
    {
        std::lock_guard g(lock);
        return stepResults;
    }
    size_t StepResults()
    {
        std::lock_guard g(lock);
        return stepResults.size();
    }
};

inline ctlsim::SimOptions SimAt(const std::string &base, double speed = 20)
{
    ctlsim::SimOptions o;
    o.port = 0;
    o.addresses = {base + "1", base + "2", base + "3"};
    o.speed = speed;
    return o;
}

// The thread with everything of its own: link, model, settings record, unpacker.
struct Rig {
    SETUP_PARAMS setup;
    WAREHOUSE model{&setup};
    UNPACKER unpacker;
    linktest::RecordingSink traffic;
    TInlineThreadSync sync;
    CONN_SETTINGS conn;
    COMMANDER link{[this] { return conn; }};
    EventLog events;
    CAR_THREAD_WINDOWS windows; // the rig's own: no tool window of the program is reached
    std::unique_ptr<TCarThread> thread;

    // type 1 (UDP, one address per controller) at base + "1", "2", "3".
    Rig(const std::string &base, unsigned short port, CONTROL_TIMING timing = FastTiming(), TThreadSync *s = nullptr,
        int type = 1)
    {
        setup.EnableHardware = true;
        setup.UseRaspak = true;
        conn = linktest::Conn(type, port, base + "3", base + "1", base + "2");
        TCarThread::Context c = vexa3::test::RigThreadContext(link, model, setup, unpacker, s ? *s : sync);
        c.traffic = &traffic;
        c.windows = &windows;
        c.timing = timing;
        thread = std::make_unique<TCarThread>(std::move(c));
        events.Bind(thread->Events);
    }
    ~Rig()
    {
        if (thread)
            thread->StopAndWait(10000);
    }
    // For tests that drive the thread's routines from the test thread: a connected link.
    bool Connect()
    {
        link.Open();
        return linktest::PollUntil(link, [this] { return link.State() == LinkConnected; });
    }
};

template <typename Pred> bool WaitUntil(Pred done, int ms = 5000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The thread reads the rangefinders by the simulator's calibrations, as a commissioned site
// reads its own, and knows where the simulated platform and the gripper's home are: positions
// in cm then mean the same on both sides.
inline void MatchSim(Rig &rig, const ctlsim::ControllerSim &sim)
{
    const ctlsim::Geometry &g = sim.Options().geometry;
    auto copy = [](LT_CALIB &lt, const ctlsim::Calibration &c) {
        lt.LtCode1 = c.code1;
        lt.LtPos1 = c.pos1;
        lt.LtCode2 = c.code2;
        lt.LtPos2 = c.pos2;
    };
    {
        auto hold = rig.thread->RecordsLock();
        copy(rig.thread->Nositel.Lt, g.carrierLt);
        copy(rig.thread->Zahvat.Lt, g.gripperLt);
    }
    rig.setup.DistXOnLift = g.distXOnLift;
    rig.setup.DistYOnNositel = g.distYOnNositel;
}

using vexa3::test::ExpectNoOracleFlags;

// A simulator whose oracle must flag nothing: any flag fails the test when the simulator
// goes, after the rig declared after it (whose thread moved the devices) has ended.
struct CheckedSim {
    ctlsim::ControllerSim sim;
    explicit CheckedSim(const ctlsim::SimOptions &o = SimAt("127.0.0.")) : sim(o) {}
    ~CheckedSim() { ExpectNoOracleFlags(sim); }
    CheckedSim(const CheckedSim &) = delete;
    CheckedSim &operator=(const CheckedSim &) = delete;
    bool Start() { return sim.Start(); }
};

// Starts the rig's thread; its kernel id (the one thread that came), 0 when it is not found.
inline int StartAndFind(TCarThread &t)
{
    const std::set<int> before = ProcessThreadIds();
    t.Start();
    int found = 0;
    WaitUntil([&] {
        for (int id : ThreadsSince(before))
            found = id;
        return found != 0;
    });
    return found;
}

using ::SleepsOf;

// The thread is blocked in a poll() whose time limit is at least ms (its current system call,
// as the kernel shows it).
inline bool SleepsInAWaitOfAtLeast(int tid, int ms)
{
#ifdef SYS_poll
    std::ifstream call("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    std::string fds, count, timeout;
    call >> number >> fds >> count >> timeout;
    return call && number == SYS_poll && std::strtol(timeout.c_str(), nullptr, 16) >= ms;
#else
    (void)tid;
    (void)ms;
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // time to fall asleep
    return true;
#endif
}

inline int CountIn(const ctlsim::ControllerSim &sim, int address, const std::string &prefix)
{
    int n = 0;
    for (const ctlsim::FrameRecord &f : sim.Frames())
        n += f.dir == ctlsim::FrameRecord::Dir::In && f.address == address && f.text.rfind(prefix, 0) == 0;
    return n;
}

} // namespace threadtest
