// Round trip of one STATE transaction through the device link against the controller
// simulator over UDP loopback, beside a raw UDP echo between two sockets of the same run.
// Compare the medians: the link should stay within twice the raw echo.

#include "control/commander.h"
#include "ctlsim/controller_sim.h"
#include "platform/udp_socket.h"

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

std::string StateRequest(int address)
{
    std::string text = "&" + std::to_string(address) + ":STATE:X:";
    unsigned sum = 0;
    for (unsigned char c : text)
        sum += c;
    char hex[8];
    std::snprintf(hex, sizeof hex, "%x", sum % 256);
    return text + hex;
}

void RawUdpEcho(benchmark::State &state)
{
    TUDP echo;
    if (!echo.Open("127.0.0.61", 0, "", 0)) {
        state.SkipWithError("cannot bind the echo socket");
        return;
    }
    TUDP client;
    if (!client.Open("127.0.0.61", 0, "127.0.0.61", ntohs(echo.LocalAddress().sin_port))) {
        state.SkipWithError("cannot open the client socket");
        return;
    }
    std::atomic<bool> stop{false};
    std::thread peer([&] {
        char buf[2048];
        pollfd p{echo.Handle(), POLLIN, 0};
        while (!stop.load()) {
            if (::poll(&p, 1, 50) <= 0)
                continue;
            sockaddr_in from{};
            socklen_t len = sizeof from;
            ssize_t n = ::recvfrom(echo.Handle(), buf, sizeof buf, MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr *>(&from), &len);
            if (n > 0)
                ::sendto(echo.Handle(), buf, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr *>(&from),
                         len);
        }
    });
    // A request and a STATE reply of the sizes the link moves.
    const std::string request = StateRequest(3) + "\r";
    char buf[2048];
    for (auto _ : state) {
        client.Send(request.data(), request.size());
        client.Wait(true, false, false, 1000);
        benchmark::DoNotOptimize(client.ReceiveDatagram(buf, sizeof buf));
    }
    stop = true;
    peer.join();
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
    for (auto _ : state) {
        link.ClearAnswers();
        link.Send(request, true);
        if (!link.WaitForAnswer(1000) || link.ReadAnswer(reply, sizeof reply) == 0)
            ++missed;
    }
    sim.SetFrameListener({});
    state.counters["missed"] = static_cast<double>(missed);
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
