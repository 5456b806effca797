// One STATE transaction through the device link against the controller simulator: the framed
// UDP link (type 3) beside the plain UDP link (type 1), same simulator, same request, same run.
// The framed link's stop-and-wait adds the wait for the frame in flight; compare the medians,
// each against the raw UDP echo of the same run (two loopback sockets, no simulator, no link).

#include "control/adam_protocol.h"
#include "control/commander.h"
#include "ctlsim/controller_sim.h"
#include "raw_udp_round_trip.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>

namespace
{

// The program's own frame builder, so the request is exactly what the control thread sends.
std::string StateRequest(int address)
{
    ADAM_MSG msg;
    AdamBuild(msg, static_cast<std::uint8_t>(address), "STATE", "X");
    return msg.text;
}

void Transaction(benchmark::State &state, ctlsim::Transport transport, int type, const char *base)
{
    ctlsim::SimOptions o;
    o.transport = transport;
    const std::string prefix(base);
    o.addresses = {prefix + "1", prefix + "2", prefix + "3"};
    o.port = 0;
    ctlsim::ControllerSim sim(o);
    if (!sim.Start()) {
        state.SkipWithError(sim.LastError().c_str());
        return;
    }
    CONN_SETTINGS conn;
    conn.Type = type;
    conn.RemotePort = sim.Port();
    conn.IpAdrNosit = o.addresses[0];
    conn.IpAdrZahvat = o.addresses[1];
    conn.IpAdrLift = o.addresses[2];
    COMMANDER link([&] { return conn; });
    link.Open();
    for (int i = 0; i < 3000 && link.State() == LinkOpening; ++i)
        link.WaitForAnswer(1);
    if (link.State() != LinkConnected) {
        state.SkipWithError("link not connected");
        return;
    }
    const std::string request = StateRequest(3);
    char reply[1024];
    int64_t missed = 0;
    for (auto _ : state) {
        link.ClearAnswers();
        link.Send(request, true);
        if (!link.WaitForAnswer(1000) || link.ReadAnswer(reply, sizeof reply) == 0)
            ++missed;
    }
    state.counters["missed"] = static_cast<double>(missed);
}

void RawUdpEcho(benchmark::State &state)
{
    RawUdpRoundTrip(state, "127.0.0.67", StateRequest(3) + "\r");
}

void UdpLinkStateTransaction(benchmark::State &state)
{
    Transaction(state, ctlsim::Transport::UdpPerController, CONN_SETTINGS::TypeUdp, "127.0.0.8");
}

void QuorinLinkStateTransaction(benchmark::State &state)
{
    Transaction(state, ctlsim::Transport::FramedUdp, CONN_SETTINGS::TypeQuorin, "127.0.0.9");
}

} // namespace

BENCHMARK(RawUdpEcho)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(UdpLinkStateTransaction)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(QuorinLinkStateTransaction)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
