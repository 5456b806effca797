#pragma once

// One raw UDP round trip between two loopback sockets of the same run: the floor that the
// link's and the stop's figures are read against.

#include "platform/udp_socket.h"
#include "rounds.h"

#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Two loopback sockets and a peer thread answering every datagram; Trip is one round trip.
// The peer is the floor of a controller simulator's thread: it waits as that thread does
// (poll() on a wake descriptor and its socket, no time-out to speak of), reads every waiting
// datagram until none is left and answers each with the reply given (the datagram itself when
// none is), so a trip moves the same bytes the same way and differs only by the simulator's
// own work.
class RAW_UDP_ECHO
{
public:
    explicit RAW_UDP_ECHO(const char *address, std::string reply = {}) : reply_(std::move(reply))
    {
        wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        ok_ = wake_ >= 0 && echo_.Open(address, 0, "", 0) &&
              client_.Open(address, 0, address, ntohs(echo_.LocalAddress().sin_port));
        if (ok_)
            peer_ = std::thread([this] { Serve(); });
    }
    ~RAW_UDP_ECHO()
    {
        stop_ = true;
        if (wake_ >= 0) {
            const uint64_t one = 1;
            [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
        }
        if (peer_.joinable())
            peer_.join();
        if (wake_ >= 0)
            ::close(wake_);
    }
    RAW_UDP_ECHO(const RAW_UDP_ECHO &) = delete;
    RAW_UDP_ECHO &operator=(const RAW_UDP_ECHO &) = delete;

    bool Ok() const { return ok_; }
    // One request out, one reply in, waited for as a plain client waits: its length.
    long Trip(const std::string &payload)
    {
        client_.Send(payload.data(), payload.size());
        client_.Wait(true, false, false, 1000);
        return client_.ReceiveDatagram(buf_, sizeof buf_);
    }
    // The peer thread's CPU time so far, in ms.
    double ThreadCpuMs() const { return static_cast<double>(cpuNs_.load()) / 1e6; }

private:
    void Serve()
    {
        char buf[8192];
        pollfd p[2] = {{wake_, POLLIN, 0}, {echo_.Handle(), POLLIN, 0}};
        while (!stop_.load()) {
            if (::poll(p, 2, 250) <= 0 || p[1].revents == 0)
                continue;
            for (int k = 0; k < 64; ++k) {
                sockaddr_in from{};
                socklen_t len = sizeof from;
                const ssize_t n = ::recvfrom(echo_.Handle(), buf, sizeof buf, MSG_TRUNC,
                                             reinterpret_cast<sockaddr *>(&from), &len);
                if (n < 0)
                    break;
                if (static_cast<size_t>(n) > sizeof buf)
                    continue;
                const char *out = reply_.empty() ? buf : reply_.data();
                const size_t size = reply_.empty() ? static_cast<size_t>(n) : reply_.size();
                ::sendto(echo_.Handle(), out, size, MSG_NOSIGNAL, reinterpret_cast<sockaddr *>(&from), len);
            }
            timespec ts{};
            ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
            cpuNs_ = static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
        }
    }

    std::string reply_;
    int wake_ = -1;
    TUDP echo_;
    TUDP client_;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> cpuNs_{0};
    std::thread peer_;
    char buf_[2048];
};

// Round trips timed one by one: their median, the figure every link benchmark reports, so a
// baseline measured alone and one measured in turns with others are read the same way.
class TRIP_TIMES
{
public:
    template <class Trip> void Time(Trip &&trip)
    {
        const auto t0 = std::chrono::steady_clock::now();
        trip();
        us_.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    double MedianUs() const { return Median(us_); }

private:
    std::vector<double> us_;
};

// Where the peers of a round trip run against the caller. Left to the scheduler, a peer
// thread lands either on the caller's CPU (a trip is then a switch of threads) or on another
// one (a trip then waits for that CPU to wake: on a virtual machine 1.6 to 1.8 times as
// long), and each peer is placed by itself, so a floor and a link measured side by side
// differ by where they ran more than by what they do. Placed, the caller keeps one CPU and the peers may run
// on any other (as a controller runs elsewhere than the control thread), or all share the
// caller's CPU (a trip is then the sum of both ends' work). With a single CPU allowed nothing
// is placed. The caller's own set of CPUs comes back at the end.
class PEER_PLACEMENT
{
public:
    enum Where { AsScheduled, PeersElsewhere, PeersOnCallersCpu };

    explicit PEER_PLACEMENT(Where where)
    {
        if (where == AsScheduled || ::pthread_getaffinity_np(::pthread_self(), sizeof saved_, &saved_) != 0 ||
            CPU_COUNT(&saved_) < 2)
            return;
        const int here = ::sched_getcpu();
        CPU_ZERO(&caller_);
        CPU_SET(here >= 0 && CPU_ISSET(here, &saved_) ? here : FirstOf(saved_), &caller_);
        peers_ = caller_;
        if (where == PeersElsewhere)
            CPU_XOR(&peers_, &saved_, &caller_);
        placed_ = true;
    }
    ~PEER_PLACEMENT()
    {
        if (placed_)
            ::pthread_setaffinity_np(::pthread_self(), sizeof saved_, &saved_);
    }
    PEER_PLACEMENT(const PEER_PLACEMENT &) = delete;
    PEER_PLACEMENT &operator=(const PEER_PLACEMENT &) = delete;

    // Threads started from here on run where the peers run.
    void Peers() { Pin(peers_); }
    // The caller runs on its own CPU.
    void Caller() { Pin(caller_); }

private:
    static int FirstOf(const cpu_set_t &set)
    {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set))
                return cpu;
        return 0;
    }
    void Pin(const cpu_set_t &set)
    {
        if (placed_)
            ::pthread_setaffinity_np(::pthread_self(), sizeof set, &set);
    }

    cpu_set_t saved_{};
    cpu_set_t caller_{};
    cpu_set_t peers_{};
    bool placed_ = false;
};

// Trips not timed before the timed ones, so the peer and the caches are warm.
constexpr int WarmUpTrips = 200;

// A benchmark's loop over trips that tell whether their reply came: warmed up, then each
// trip timed; counters trip_us (the median trip) and missed, and, when peerCpuMs is given,
// the CPU time the peer spent per timed trip under cpuCounter.
template <class Trip>
void TimeTrips(benchmark::State &state, Trip &&trip, const char *cpuCounter = nullptr,
               const std::function<double()> &peerCpuMs = {})
{
    for (int i = 0; i < WarmUpTrips; ++i)
        trip();
    int64_t missed = 0;
    TRIP_TIMES trips;
    const double cpu0 = peerCpuMs ? peerCpuMs() : 0.0;
    for (auto _ : state)
        trips.Time([&] {
            if (!trip())
                ++missed;
        });
    state.counters["missed"] = static_cast<double>(missed);
    state.counters["trip_us"] = trips.MedianUs();
    if (peerCpuMs && cpuCounter)
        state.counters[cpuCounter] =
            (peerCpuMs() - cpu0) * 1000.0 / static_cast<double>(state.iterations() ? state.iterations() : 1);
}

inline void RawUdpRoundTrip(benchmark::State &state, const char *address, const std::string &payload,
                            const std::string &reply = {},
                            PEER_PLACEMENT::Where where = PEER_PLACEMENT::AsScheduled)
{
    PEER_PLACEMENT placement(where);
    placement.Peers();
    RAW_UDP_ECHO echo(address, reply);
    placement.Caller();
    if (!echo.Ok()) {
        state.SkipWithError("cannot open the sockets");
        return;
    }
    TimeTrips(
        state, [&] { return echo.Trip(payload) > 0; }, "peer_cpu_us", [&] { return echo.ThreadCpuMs(); });
}
