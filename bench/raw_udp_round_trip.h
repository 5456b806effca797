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

// Two loopback sockets and a thread echoing every datagram back; Trip is one round trip.
class RAW_UDP_ECHO
{
public:
    explicit RAW_UDP_ECHO(const char *address)
    {
        ok_ = echo_.Open(address, 0, "", 0) &&
              client_.Open(address, 0, address, ntohs(echo_.LocalAddress().sin_port));
        if (ok_)
            peer_ = std::thread([this] { Serve(); });
    }
    ~RAW_UDP_ECHO()
    {
        stop_ = true;
        if (peer_.joinable())
            peer_.join();
    }
    bool Ok() const { return ok_; }
    long Trip(const std::string &payload)
    {
        client_.Send(payload.data(), payload.size());
        client_.Wait(true, false, false, 1000);
        return client_.ReceiveDatagram(buf_, sizeof buf_);
    }

private:
    void Serve()
    {
        char buf[2048];
        pollfd p{echo_.Handle(), POLLIN, 0};
        while (!stop_.load()) {
            if (::poll(&p, 1, 50) <= 0)
                continue;
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = ::recvfrom(echo_.Handle(), buf, sizeof buf, MSG_DONTWAIT,
                                         reinterpret_cast<sockaddr *>(&from), &len);
            if (n > 0)
                ::sendto(echo_.Handle(), buf, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr *>(&from), len);
        }
    }

    TUDP echo_;
    TUDP client_;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::thread peer_;
    char buf_[2048];
};

inline void RawUdpRoundTrip(benchmark::State &state, const char *address, const std::string &payload)
{
    RAW_UDP_ECHO echo(address);
    if (!echo.Ok()) {
        state.SkipWithError("cannot open the sockets");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(echo.Trip(payload));
}
