// Round trip of one STATE transaction through the device link against the controller
// simulator over UDP loopback, beside a raw UDP echo between two sockets of the same run.
// Compare the medians: the link should stay within twice the raw echo.

#include "control/adam_protocol.h"
#include "control/commander.h"
#include "ctlsim/controller_sim.h"
#include "raw_udp_round_trip.h"

#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>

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
    ctlsim::SimOptions o;
    o.transport = ctlsim::Transport::UdpPerController;
    o.addresses = {"127.0.0.71", "127.0.0.72", "127.0.0.73"};
    o.port = 0;
    ctlsim::ControllerSim sim(o);
    if (!sim.Start()) {
        state.SkipWithError(sim.LastError().c_str());
        return;
    }
    CONN_SETTINGS conn;
    conn.Type = CONN_SETTINGS::TypeUdp;
    conn.RemotePort = sim.Port();
    conn.IpAdrNosit = o.addresses[0];
    conn.IpAdrZahvat = o.addresses[1];
    conn.IpAdrLift = o.addresses[2];
    COMMANDER link([&] { return conn; });
    link.Open();
    if (link.State() != LinkConnected) {
        state.SkipWithError("link not connected");
        return;
    }
    const std::string request = StateRequest(3);
    char reply[1024];
    int64_t missed = 0;
    const double simCpu0 = sim.ThreadCpuMs();
    for (auto _ : state) {
        link.ClearAnswers();
        link.Send(request, true);
        if (!link.WaitForAnswer(1000) || link.ReadAnswer(reply, sizeof reply) == 0)
            ++missed;
    }
    state.counters["missed"] = static_cast<double>(missed);
    // The simulator's own share of each round trip (its CPU time per transaction, in us).
    state.counters["sim_cpu_us"] = (sim.ThreadCpuMs() - simCpu0) * 1000.0 /
                                   static_cast<double>(state.iterations() ? state.iterations() : 1);
}

} // namespace

BENCHMARK(RawUdpEcho)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(LinkStateTransaction)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
