// 10,000 STATE round trips with the controller simulator over loopback UDP, with
// a raw UDP echo in the same run for scale. The counters give the server side's
// CPU time per round trip (the simulator's thread, or the echo thread).

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <string>
#include <thread>

#include "ctlsim/controller_sim.h"
#include "ctlsim/sim_frame.h"

namespace {

constexpr int kRoundTrips = 10000;

int ConnectedUdp(const char* address, uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    inet_pton(AF_INET, address, &sa.sin_addr);
    ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    return fd;
}

bool RoundTrip(int fd, const std::string& request, char* buf, size_t size)
{
    if (::send(fd, request.data(), request.size(), 0) != ssize_t(request.size())) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 1000) != 1) return false;
    return ::recv(fd, buf, size, 0) > 0;
}

double ThreadCpuMs(pthread_t t)
{
    clockid_t id;
    timespec ts{};
    if (pthread_getcpuclockid(t, &id) != 0 || clock_gettime(id, &ts) != 0) return 0;
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// A plain echo server on loopback: the floor any UDP request/reply can reach.
void BM_RawUdpEcho(benchmark::State& state)
{
    const int server = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
    ::bind(server, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t len = sizeof sa;
    getsockname(server, reinterpret_cast<sockaddr*>(&sa), &len);
    std::atomic<bool> stop{false};
    std::thread echo([&] {
        char buf[2048];
        while (!stop) {
            pollfd p{server, POLLIN, 0};
            if (::poll(&p, 1, 50) != 1) continue;
            sockaddr_storage peer{};
            socklen_t plen = sizeof peer;
            const ssize_t n = ::recvfrom(server, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&peer), &plen);
            if (n > 0) ::sendto(server, buf, size_t(n), 0, reinterpret_cast<sockaddr*>(&peer), plen);
        }
    });
    const int fd = ConnectedUdp("127.0.0.1", ntohs(sa.sin_port));
    const std::string request = ctlsim::BuildRequest(3, "STATE", "Z") + "\r";
    char buf[2048];
    const double cpu0 = ThreadCpuMs(echo.native_handle());
    for (auto _ : state) {
        if (!RoundTrip(fd, request, buf, sizeof buf)) state.SkipWithError("no echo");
    }
    const double cpu = ThreadCpuMs(echo.native_handle()) - cpu0;
    state.counters["server_cpu_us_per_trip"] = cpu * 1000.0 / double(state.iterations());
    stop = true;
    echo.join();
    ::close(fd);
    ::close(server);
}

// The simulator answering STATE polls of all three controllers in turn, each on
// its own loopback address, as the system polls them.
void BM_CtlsimStateRoundTrip(benchmark::State& state)
{
    ctlsim::SimOptions o;
    o.port = 0;
    o.addresses = {"127.0.0.41", "127.0.0.42", "127.0.0.43"};
    ctlsim::ControllerSim sim(o);
    if (!sim.Start()) {
        state.SkipWithError(sim.LastError().c_str());
        return;
    }
    int fds[3];
    std::string requests[3];
    const char* params[3] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i) {
        fds[i] = ConnectedUdp(o.addresses[size_t(i)].c_str(), sim.Port());
        requests[i] = ctlsim::BuildRequest(i + 1, "STATE", params[i]) + "\r";
    }
    char buf[2048];
    const double cpu0 = sim.ThreadCpuMs();
    int k = 0;
    for (auto _ : state) {
        const int i = k++ % 3;
        if (!RoundTrip(fds[i], requests[i], buf, sizeof buf)) state.SkipWithError("no reply");
    }
    // The simulator's thread publishes its CPU clock after handling each wake-up.
    const double cpu = sim.ThreadCpuMs() - cpu0;
    state.counters["server_cpu_us_per_trip"] = cpu * 1000.0 / double(state.iterations());
    state.counters["frames_recorded"] = double(sim.FrameCount());
    for (int fd : fds) ::close(fd);
    sim.Stop();
}

// CPU of the simulator's thread per second of real time while it serves no
// frames: idle, and while a device moves (it then steps time every 2 ms).
void BM_CtlsimThreadCpu(benchmark::State& state)
{
    ctlsim::SimOptions o;
    o.port = 0;
    o.addresses = {"127.0.0.44", "127.0.0.45", "127.0.0.46"};
    ctlsim::ControllerSim sim(o);
    if (!sim.Start()) {
        state.SkipWithError(sim.LastError().c_str());
        return;
    }
    const bool moving = state.range(0) != 0;
    if (moving) {
        const int fd = ConnectedUdp(o.addresses[2].c_str(), sim.Port());
        char buf[256];
        RoundTrip(fd, ctlsim::BuildRequest(3, "GO", "F=2") + "\r", buf, sizeof buf);
        ::close(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // past the thread's start
    double cpuMs = 0;
    for (auto _ : state) {
        const double c0 = sim.ThreadCpuMs();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        cpuMs = sim.ThreadCpuMs() - c0;
    }
    state.counters["thread_cpu_ms_per_s"] = cpuMs;
    sim.Stop();
}

} // namespace

BENCHMARK(BM_CtlsimThreadCpu)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawUdpEcho)->Iterations(kRoundTrips)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CtlsimStateRoundTrip)->Iterations(kRoundTrips)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
