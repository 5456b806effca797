// One STATE transaction through the device link against the controller simulator: the framed
// UDP link (type 3) beside the plain UDP link (type 1), same simulator, same request, same run.
// The framed link's stop-and-wait adds the wait for the frame in flight; compare the medians of
// the trips (trip_us), each against the raw UDP echo of the same run (two loopback sockets, no
// simulator, no link; its peer waits as the simulator's thread does and answers with the
// simulator's reply). Every peer runs off the caller's CPU (see PEER_PLACEMENT).

#include "control/adam_protocol.h"
#include "control/commander.h"
#include "ctlsim/controller_sim.h"
#include "raw_udp_round_trip.h"
#include "sim_link.h"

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
    PEER_PLACEMENT placement(PEER_PLACEMENT::PeersElsewhere);
    placement.Peers();
    ctlsim::ControllerSim sim(o);
    const bool started = sim.Start();
    placement.Caller();
    if (!started) {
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
    TimeTrips(state, [&] { return LinkTrip(link, request); });
}

void RawUdpEcho(benchmark::State &state)
{
    RawUdpSimReplyRoundTrip(state, "127.0.0.67", {"127.0.0.68", "127.0.0.69", "127.0.0.70"},
                            StateRequest(3) + "\r");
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
