// Round trip of one STATE transaction through the device link against the controller
// simulator over UDP loopback, beside a raw UDP echo between two sockets of the same run:
// the link alone with no exchange log, and the path the program runs, TCarThread::Transact
// with the exchange log written and the window's sink in place, and a plain UDP client doing
// the same transaction with the same simulator. The echo's peer waits and reads as the
// simulator's thread does and answers with the simulator's own reply, so it differs from the
// plain client only by the simulator's work. Every benchmark reports trip_us, the median of
// its trips timed one by one: the figure to compare; the program's path should stay within
// 1.3 times the plain client and 1.5 times the raw echo. StateTransactionRounds takes the
// three in turns in five rounds and gives the ratios.
//
// Where a peer thread runs decides a loopback trip more than anything the two ends do (see
// PEER_PLACEMENT), so every peer here runs off the caller's CPU, as a controller does; the
// rounds also take the other two placements, for comparison.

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
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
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
    // The request the link sends, answered with the simulator's reply to it.
    RawUdpSimReplyRoundTrip(state, "127.0.0.61", {"127.0.0.62", "127.0.0.63", "127.0.0.64"},
                            StateRequest(3) + "\r");
}

// One transaction of a plain UDP client: one send, one wait, one read.
bool PlainTrip(TUDP &client, const std::string &request)
{
    char reply[2048];
    client.Send(request.data(), request.size());
    return client.Wait(true, false, false, 1000) && client.ReceiveDatagram(reply, sizeof reply) > 0;
}

void LinkStateTransaction(benchmark::State &state)
{
    CONN_SETTINGS conn;
    std::string error;
    PEER_PLACEMENT placement(PEER_PLACEMENT::PeersElsewhere);
    placement.Peers();
    const auto sim = StartUdpSim({"127.0.0.71", "127.0.0.72", "127.0.0.73"}, conn, error);
    placement.Caller();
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
    // The simulator's own share of each round trip (its CPU time per transaction, in us).
    TimeTrips(
        state, [&] { return LinkTrip(link, request); }, "sim_cpu_us", [&] { return sim->ThreadCpuMs(); });
}

// The same work without the link: one plain UDP socket sends the request to the same
// simulator and waits for its reply (one send, one wait, one read). The link's own cost is
// read against this.
void PlainClientStateTransaction(benchmark::State &state)
{
    CONN_SETTINGS conn;
    std::string error;
    PEER_PLACEMENT placement(PEER_PLACEMENT::PeersElsewhere);
    placement.Peers();
    const auto sim = StartUdpSim({"127.0.0.77", "127.0.0.78", "127.0.0.79"}, conn, error);
    placement.Caller();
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
    TimeTrips(
        state, [&] { return PlainTrip(client, request); }, "sim_cpu_us", [&] { return sim->ThreadCpuMs(); });
}

void ThreadStateTransaction(benchmark::State &state)
{
    PEER_PLACEMENT placement(PEER_PLACEMENT::PeersElsewhere);
    ProgramPath path({"127.0.0.74", "127.0.0.75", "127.0.0.76"}, placement);
    if (!path.Ok()) {
        state.SkipWithError(path.error.c_str());
        return;
    }
    TimeTrips(state, [&] { return path.Trip(); });
}

// The three side by side in one run: five rounds, each 4000 transactions of the program's
// path, of the plain client and of the raw echo, taken in turns trip by trip, so a busy moment
// of the machine meets all of them; each round's figure is its median trip. Reported: the
// medians of the rounds' figures and of their ratios, with the ratios' spread, and the CPU
// time each peer spends per trip (the simulator's work against the echo's). The argument is
// the peers' placement: 1 elsewhere than the caller (the figure to read), 2 all on the
// caller's CPU (every microsecond of either end counts), 0 as the scheduler places each.
void StateTransactionRounds(benchmark::State &state)
{
    PEER_PLACEMENT placement(static_cast<PEER_PLACEMENT::Where>(state.range(0)));
    ProgramPath path({"127.0.0.84", "127.0.0.85", "127.0.0.86"}, placement);
    CONN_SETTINGS plainConn;
    std::string error;
    placement.Peers();
    const auto plainSim = StartUdpSim({"127.0.0.87", "127.0.0.88", "127.0.0.89"}, plainConn, error);
    const std::string request = StateRequest(3) + "\r";
    const std::string simReply = plainSim ? SimReply(plainConn, request) : std::string();
    RAW_UDP_ECHO echo("127.0.0.90", simReply);
    placement.Caller();
    TUDP client;
    if (!path.Ok() || !plainSim || simReply.empty() || !echo.Ok() ||
        !client.Open(plainConn.IpAdrLift, 0, plainConn.IpAdrLift, plainConn.RemotePort)) {
        state.SkipWithError(!path.Ok()  ? path.error.c_str()
                            : !plainSim ? error.c_str()
                                        : "cannot open the sockets");
        return;
    }
    int64_t missed = 0;
    auto programTrip = [&] {
        if (!path.Trip())
            ++missed;
    };
    auto plainTrip = [&] {
        if (!PlainTrip(client, request))
            ++missed;
    };
    auto rawTrip = [&] {
        if (echo.Trip(request) <= 0)
            ++missed;
    };
    for (int i = 0; i < WarmUpTrips; ++i) {
        programTrip();
        plainTrip();
        rawTrip();
    }
    constexpr int n = 4000;
    std::vector<double> program, plain, raw, toPlain, toRaw;
    const double simCpu0 = plainSim->ThreadCpuMs();
    const double echoCpu0 = echo.ThreadCpuMs();
    for (auto _ : state) {
        for (int round = 0; round < 5; ++round) {
            TRIP_TIMES p, c, r;
            // After each trip the caller gives up its CPU once, untimed: a peer sharing that
            // CPU ends the work it does after its reply then, not inside the next one's trip.
            for (int i = 0; i < n; ++i) {
                p.Time(programTrip);
                ::sched_yield();
                c.Time(plainTrip);
                ::sched_yield();
                r.Time(rawTrip);
                ::sched_yield();
            }
            program.push_back(p.MedianUs());
            plain.push_back(c.MedianUs());
            raw.push_back(r.MedianUs());
            toPlain.push_back(program.back() / plain.back());
            toRaw.push_back(program.back() / raw.back());
        }
    }
    const double trips = 5.0 * n;
    state.counters["program_us"] = Median(program);
    state.counters["plain_us"] = Median(plain);
    state.counters["raw_us"] = Median(raw);
    PutRatio(state, "to_plain", toPlain);
    PutRatio(state, "to_raw", toRaw);
    state.counters["sim_cpu_us"] = (plainSim->ThreadCpuMs() - simCpu0) * 1000.0 / trips;
    state.counters["echo_cpu_us"] = (echo.ThreadCpuMs() - echoCpu0) * 1000.0 / trips;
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

BENCHMARK(StateTransactionRounds)
    ->Arg(PEER_PLACEMENT::PeersElsewhere)
    ->Arg(PEER_PLACEMENT::PeersOnCallersCpu)
    ->Arg(PEER_PLACEMENT::AsScheduled)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
