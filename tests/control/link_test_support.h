#pragma once

// Helpers of the device-link tests: frames, a fake tick clock, a traffic recorder and
// loopback peers of our own for what the simulator does not send (junk, floods).

#include "control/commander.h"
#include "ctlsim/controller_sim.h"
#include "platform/socket_address.h"
#include "platform/udp_socket.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <linux/net_tstamp.h>
#include <memory>
#include <mutex>
#include <ostream>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <time.h>
#include <vector>

// How a wait of the link ended, as test messages name it.
inline void PrintTo(COMMANDER::WaitEnd end, std::ostream *os)
{
    *os << (end == COMMANDER::WaitEnd::Time ? "Time" : end == COMMANDER::WaitEnd::Link ? "Link" : "Woken");
}

namespace linktest
{

// A summed request "&<addr>:<word>:<params>:<sum>".
inline std::string Request(int address, const std::string &word, const std::string &params)
{
    std::string text = "&" + std::to_string(address) + ":" + word + ":" + params + ":";
    unsigned sum = 0;
    for (unsigned char c : text)
        sum += c;
    char hex[8];
    std::snprintf(hex, sizeof hex, "%x", sum % 256);
    return text + hex;
}

// Set once the simulator ignores a request for its check sum: such a link is never answered,
// so a rig's wait ends at once instead of waiting out every try of every request.
inline std::shared_ptr<std::atomic<bool>> WatchBadSums(ctlsim::ControllerSim &sim)
{
    auto seen = std::make_shared<std::atomic<bool>>(false);
    sim.SetFrameListener([seen](const ctlsim::FrameRecord &f) {
        if (f.dir == ctlsim::FrameRecord::Dir::In && f.note == "ignored: bad sum")
            *seen = true;
    });
    return seen;
}

inline std::string State(int address)
{
    return Request(address, "STATE", "X");
}

struct FakeClock {
    std::atomic<uint32_t> now{0};
    COMMANDER::TickClock Fn()
    {
        return [this] { return now.load(); };
    }
};

struct RecordingSink : LinkTrafficSink {
    std::mutex lock;
    std::vector<std::string> lines;
    void PostLine(const std::string &text) override
    {
        std::lock_guard<std::mutex> hold(lock);
        lines.push_back(text);
    }
};

inline CONN_SETTINGS Conn(int type, unsigned short port, const std::string &lift, const std::string &carrier,
                          const std::string &gripper)
{
    CONN_SETTINGS c;
    c.Type = type;
    c.RemotePort = port;
    c.IpAdrLift = lift;
    c.IpAdrNosit = carrier;
    c.IpAdrZahvat = gripper;
    return c;
}

// Polls until a reply line waits; returns it ("" on time out).
inline std::string Answer(COMMANDER &link, int ms = 1000)
{
    if (!link.WaitForAnswer(ms))
        return {};
    char buf[1024];
    const size_t n = link.ReadAnswer(buf, sizeof buf);
    return std::string(buf, n);
}

// Polls until done() holds; false when ms of real time passed first.
template <typename Pred> bool PollUntil(COMMANDER &link, Pred done, int ms = 3000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        link.Poll();
    }
    return true;
}

// A free UDP port on all of the given loopback addresses.
inline unsigned short FreeUdpPort(const std::vector<std::string> &addresses)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        TUDP first;
        if (!first.Open(addresses[0], 0, "", 0))
            continue;
        const auto port = ntohs(first.LocalAddress().sin_port);
        bool ok = true;
        for (size_t i = 1; i < addresses.size() && ok; ++i) {
            TUDP other;
            ok = other.Open(addresses[i], port, "", 0);
        }
        if (ok)
            return port;
    }
    return 0;
}

// A controller stand-in bound to one loopback address: takes datagrams, remembers the sender
// and sends whatever a test wants back.
struct UdpPeer {
    TUDP socket;
    sockaddr_in sender{};
    bool Open(const std::string &address, unsigned short port) { return socket.Open(address, port, "", 0); }
    // The next datagram within ms, "" when none.
    std::string Receive(int ms = 1000)
    {
        if (!socket.Wait(true, false, false, ms))
            return {};
        char buf[65536];
        socklen_t len = sizeof sender;
        ssize_t n = ::recvfrom(socket.Handle(), buf, sizeof buf, MSG_DONTWAIT,
                               reinterpret_cast<sockaddr *>(&sender), &len);
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    }
    bool Reply(const std::string &bytes) { return socket.SendTo(bytes.data(), bytes.size(), sender); }
};

// Software stamps of datagrams as they leave a socket (read back from its error queue).
inline bool EnableSendStamps(int fd)
{
    int flags = SOF_TIMESTAMPING_TX_SOFTWARE | SOF_TIMESTAMPING_SOFTWARE | SOF_TIMESTAMPING_OPT_TSONLY;
    return ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPING, &flags, sizeof flags) == 0;
}

inline bool SendStamp(int fd, long long &ns)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        char data[64];
        char control[512];
        iovec io{data, sizeof data};
        msghdr msg{};
        msg.msg_iov = &io;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        if (::recvmsg(fd, &msg, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) {
            ::poll(nullptr, 0, 1);
            continue;
        }
        for (cmsghdr *c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPING) {
                timespec ts[3];
                std::memcpy(ts, CMSG_DATA(c), sizeof ts);
                ns = ts[0].tv_sec * 1000000000LL + ts[0].tv_nsec;
                return true;
            }
        }
    }
    return false;
}

inline double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

} // namespace linktest
