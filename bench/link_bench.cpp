// Round trip of one STATE transaction through the device link against the controller
// simulator over UDP loopback, beside a raw UDP echo between two sockets of the same run:
// the link alone with no exchange log, and the path the program runs, TCarThread::Transact
// with the exchange log written and the window's sink in place, and a plain UDP client doing
// the same transaction with the same simulator. Compare the medians: the program's path
// should stay within 1.3 times the plain client and 1.5 times the raw echo.
// StateTransactionRounds takes the three in turns in five rounds and gives the ratios.

#include "base/serial_log.h"
#include "control/adam_protocol.h"
#include "control/car_thread.h"
#include "control/commander.h"
#include "control/form_log.h"
#include "raw_udp_round_trip.h"
#include "rounds.h"
#include "sim_link.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace
{

// The program's own frame builder, so the request is exactly what the control thread sends.
std::string StateRequest(int address)
{
    ADAM_MSG msg;
    AdamBuild(msg, static_cast<std::uint8_t>(address), "STATE", "X");
    return msg.text;
}

void RawUdpEcho(benchmark::State &state)
{
    // A request of the size the link moves.
    RawUdpRoundTrip(state, "127.0.0.61", StateRequest(3) + "\r");
}

void LinkStateTransaction(benchmark::State &state)
{
    CONN_SETTINGS conn;
    std::string error;
    const auto sim = StartUdpSim({"127.0.0.71", "127.0.0.72", "127.0.0.73"}, conn, error);
    if (!sim) {
        state.SkipWithError(error.c_str());
        return;
    }
    COMMANDER link([&] { return conn; });
    link.Open();
    if (link.State() != LinkConnected) {
        state.SkipWithError("link not connected");
        return;
    }
    const std::string request = StateRequest(3);
    char reply[1024];
    int64_t missed = 0;
    const double simCpu0 = sim->ThreadCpuMs();
    for (auto _ : state) {
        link.ClearAnswers();
        link.Send(request, true);
        if (!link.WaitForAnswer(1000) || link.ReadAnswer(reply, sizeof reply) == 0)
            ++missed;
    }
    state.counters["missed"] = static_cast<double>(missed);
    // The simulator's own share of each round trip (its CPU time per transaction, in us).
    state.counters["sim_cpu_us"] = (sim->ThreadCpuMs() - simCpu0) * 1000.0 /
                                   static_cast<double>(state.iterations() ? state.iterations() : 1);
}

// The same work without the link: one plain UDP socket sends the request to the same
// simulator and waits for its reply (one send, one wait, one read). The link's own cost is
// read against this.
void PlainClientStateTransaction(benchmark::State &state)
{
    CONN_SETTINGS conn;
    std::string error;
    const auto sim = StartUdpSim({"127.0.0.77", "127.0.0.78", "127.0.0.79"}, conn, error);
    if (!sim) {
        state.SkipWithError(error.c_str());
        return;
    }
    TUDP client;
    if (!client.Open(conn.IpAdrLift, 0, conn.IpAdrLift, conn.RemotePort)) {
        state.SkipWithError("cannot open the socket");
        return;
    }
    const std::string request = StateRequest(3) + "\r";
    char reply[2048];
    int64_t missed = 0;
    for (auto _ : state) {
        client.Send(request.data(), request.size());
        if (!client.Wait(true, false, false, 1000) || client.ReceiveDatagram(reply, sizeof reply) <= 0)
            ++missed;
    }
    state.counters["missed"] = static_cast<double>(missed);
}

// The program's path: the control thread's transaction routine with the exchange log on
// (deferred, as while the control thread runs) and the log window's sink, over the link to
// a simulator of its own.
struct ProgramPath {
    CONN_SETTINGS conn;
    std::string error;
    std::unique_ptr<ctlsim::ControllerSim> sim;
    std::string folder = "/tmp/vexa3-link-bench-XXXXXX";
    std::unique_ptr<SERIAL_LOG> log;
    std::unique_ptr<COMMANDER> link;
    TInlineThreadSync sync;
    std::unique_ptr<TCarThread> thread;

    explicit ProgramPath(const std::vector<std::string> &addresses)
    {
        sim = StartUdpSim(addresses, conn, error);
        if (!sim)
            return;
        if (!::mkdtemp(folder.data())) {
            error = "no temporary folder";
            return;
        }
        log = std::make_unique<SERIAL_LOG>(folder + "/wh.log");
        log->SetActive(true);
        log->SetDeferred(true);
        link = std::make_unique<COMMANDER>([this] { return conn; });
        link->SetExchangeLog(log.get());
        link->SetTrafficSink(&FormLogSink());
        TCarThread::Context context;
        context.link = link.get();
        context.log = [this] { return log.get(); };
        context.settings = [] { return static_cast<TFastIniFile *>(nullptr); };
        context.sync = &sync;
        thread = std::make_unique<TCarThread>(context);
        link->Open();
        if (link->State() != LinkConnected)
            error = "link not connected";
    }
    ~ProgramPath()
    {
        thread.reset();
        link.reset();
        log.reset();
        ::unlink((folder + "/wh.log").c_str());
        ::rmdir(folder.c_str());
    }
    bool Ok() const { return error.empty(); }
    bool Trip() { return thread->Exchange(3, "STATE", "X", 1, false); }
};

void ThreadStateTransaction(benchmark::State &state)
{
    ProgramPath path({"127.0.0.74", "127.0.0.75", "127.0.0.76"});
    if (!path.Ok()) {
        state.SkipWithError(path.error.c_str());
        return;
    }
    int64_t missed = 0;
    for (auto _ : state)
        if (!path.Trip())
            ++missed;
    state.counters["missed"] = static_cast<double>(missed);
}

// The three side by side in one run: five rounds, each 4000 transactions of the program's
// path, of the plain client and of the raw echo, taken in turns; the medians of the rounds'
// median round trips and of their ratios, with the ratios' spread.
void StateTransactionRounds(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    ProgramPath path({"127.0.0.84", "127.0.0.85", "127.0.0.86"});
    CONN_SETTINGS plainConn;
    std::string error;
    const auto plainSim = StartUdpSim({"127.0.0.87", "127.0.0.88", "127.0.0.89"}, plainConn, error);
    RAW_UDP_ECHO echo("127.0.0.90");
    TUDP client;
    if (!path.Ok() || !plainSim || !echo.Ok() ||
        !client.Open(plainConn.IpAdrLift, 0, plainConn.IpAdrLift, plainConn.RemotePort)) {
        state.SkipWithError(!path.Ok() ? path.error.c_str() : !plainSim ? error.c_str() : "cannot open the sockets");
        return;
    }
    const std::string request = StateRequest(3) + "\r";
    char reply[2048];
    int64_t missed = 0;
    // The three in turns, trip by trip, so a busy moment of the machine meets all of them;
    // each round's figure is the median trip.
    constexpr int n = 4000;
    auto timed = [](auto &&trip) {
        const auto t0 = Clock::now();
        trip();
        return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    };
    std::vector<double> program, plain, raw, toPlain, toRaw;
    for (auto _ : state) {
        for (int round = 0; round < 5; ++round) {
            std::vector<double> p, c, r;
            for (int i = 0; i < n; ++i) {
                p.push_back(timed([&] {
                    if (!path.Trip())
                        ++missed;
                }));
                c.push_back(timed([&] {
                    client.Send(request.data(), request.size());
                    if (!client.Wait(true, false, false, 1000) || client.ReceiveDatagram(reply, sizeof reply) <= 0)
                        ++missed;
                }));
                r.push_back(timed([&] {
                    if (echo.Trip(request) <= 0)
                        ++missed;
                }));
            }
            program.push_back(Median(p));
            plain.push_back(Median(c));
            raw.push_back(Median(r));
            toPlain.push_back(program.back() / plain.back());
            toRaw.push_back(program.back() / raw.back());
        }
    }
    state.counters["program_us"] = Median(program);
    state.counters["plain_us"] = Median(plain);
    state.counters["raw_us"] = Median(raw);
    PutRatio(state, "to_plain", toPlain);
    PutRatio(state, "to_raw", toRaw);
    state.counters["missed"] = static_cast<double>(missed);
}

} // namespace

BENCHMARK(RawUdpEcho)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(PlainClientStateTransaction)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(LinkStateTransaction)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

BENCHMARK(ThreadStateTransaction)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

BENCHMARK(StateTransactionRounds)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
