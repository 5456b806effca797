#pragma once

// One raw UDP round trip between two loopback sockets of the same run: the floor that the
// link's and the stop's figures are read against.

#include "platform/udp_socket.h"

#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>

inline void RawUdpRoundTrip(benchmark::State &state, const char *address, const std::string &payload)
{
    TUDP echo;
    TUDP client;
    if (!echo.Open(address, 0, "", 0) || !client.Open(address, 0, address, ntohs(echo.LocalAddress().sin_port))) {
        state.SkipWithError("cannot open the sockets");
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
            const ssize_t n = ::recvfrom(echo.Handle(), buf, sizeof buf, MSG_DONTWAIT,
                                         reinterpret_cast<sockaddr *>(&from), &len);
            if (n > 0)
                ::sendto(echo.Handle(), buf, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr *>(&from), len);
        }
    });
    char buf[2048];
    for (auto _ : state) {
        client.Send(payload.data(), payload.size());
        client.Wait(true, false, false, 1000);
        benchmark::DoNotOptimize(client.ReceiveDatagram(buf, sizeof buf));
    }
    stop = true;
    peer.join();
}
