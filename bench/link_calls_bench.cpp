// The calls into the system one STATE transaction makes, beside a plain UDP client's trip to a
// simulator of the same run (one send, one wait, one read): the program's path is the control
// thread's transaction routine with the exchange log and the window's sink, as in
// link_bench.cpp. The calls are counted by the stand-ins of tests/support/call_count.h, in
// five rounds of 2000 trips of each taken in turns: program_calls and plain_calls per trip,
// and the ratio with its spread over the rounds. The program's path should make the plain
// client's calls.
//
//   build/bench/bench_link_calls_bench

#include "../tests/support/call_count.h"
#include "control/adam_protocol.h"
#include "rounds.h"
#include "sim_link.h"

#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace
{

void CallsPerStateTransaction(benchmark::State &state)
{
    PEER_PLACEMENT placement(PEER_PLACEMENT::PeersElsewhere);
    ProgramPath path({"127.0.0.101", "127.0.0.102", "127.0.0.103"}, placement);
    CONN_SETTINGS plainConn;
    std::string error;
    placement.Peers();
    const auto plainSim = StartUdpSim({"127.0.0.104", "127.0.0.105", "127.0.0.106"}, plainConn, error);
    placement.Caller();
    TUDP client;
    if (!path.Ok() || !plainSim ||
        !client.Open(plainConn.IpAdrLift, 0, plainConn.IpAdrLift, static_cast<unsigned short>(plainConn.RemotePort))) {
        state.SkipWithError(!path.Ok() ? path.error.c_str() : !plainSim ? error.c_str() : "cannot open the socket");
        return;
    }
    ADAM_MSG msg;
    AdamBuild(msg, 3, "STATE", "X");
    const std::string request = std::string(msg.text) + "\r";
    char reply[2048];
    auto plainTrip = [&] {
        return client.Send(request.data(), request.size()) && client.Wait(true, false, false, 1000) &&
               client.ReceiveDatagram(reply, sizeof reply) > 0;
    };
    int64_t missed = 0;
    for (int i = 0; i < 50; ++i) {
        missed += !path.Trip();
        missed += !plainTrip();
    }
    constexpr int n = 2000;
    std::vector<double> program, plain, ratios;
    for (auto _ : state) {
        for (int round = 0; round < 5; ++round) {
            long ours = 0, theirs = 0;
            for (int i = 0; i < n; ++i) {
                {
                    callcount::CountedCalls calls;
                    missed += !path.Trip();
                    ours += calls.n;
                }
                callcount::CountedCalls calls;
                missed += !plainTrip();
                theirs += calls.n;
            }
            program.push_back(static_cast<double>(ours) / n);
            plain.push_back(static_cast<double>(theirs) / n);
            ratios.push_back(program.back() / plain.back());
        }
    }
    state.counters["program_calls"] = Median(program);
    state.counters["plain_calls"] = Median(plain);
    PutRatio(state, "to_plain", ratios);
    state.counters["missed"] = static_cast<double>(missed);
}

} // namespace

BENCHMARK(CallsPerStateTransaction)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
