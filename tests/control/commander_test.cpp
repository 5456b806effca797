/*
 * These tests drive the controller link against a simulator or bare sockets on loopback addresses,
 * over UDP, TCP and a pseudo-terminal. A request goes through Send into the transmit ring, Poll
 * moves it to the transport and collects replies in the receive ring, and ReadAnswer takes them
 * out line by line. Retry times run on a fake clock that moves only when a test moves it, while
 * waits and speed limits are measured in real time. Tests that never open the link look at the
 * rings directly.
 */
#include "base/serial_log.h"
#include "control/commander.h"
#include "control/link_test_support.h"
#include "control/tcp_transport.h"
#include "control/udp_transport.h"
#include "support/temp_dir.h"
#include "support/wait_scale.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>

using namespace linktest;
using ctlsim::ControllerSim;
using ctlsim::FrameRecord;
using ctlsim::SimOptions;
using ctlsim::Transport;

namespace
{

// The addresses are in the order of the controller numbers 1, 2 and 3. The settings built by Conn
// list them as lift, carrier, gripper, which are controllers 3, 1 and 2.
SimOptions Sim(Transport transport,
               std::array<std::string, 3> addresses = {"127.0.0.1", "127.0.0.2", "127.0.0.3"})
{
    SimOptions o;
    o.transport = transport;
    o.addresses = addresses;
    // With port 0 a free port is chosen at start, so tests read it from the running simulator.
    o.port = 0;
    return o;
}

// Counts the frames the simulator has received so far whose text is exactly this. Frames arrive on
// their own time, so a caller has to wait for them or see a later reply first.
int CountIn(const ControllerSim &sim, const std::string &text)
{
    int n = 0;
    for (const FrameRecord &f : sim.Frames())
        n += f.dir == FrameRecord::Dir::In && f.text == text;
    return n;
}

// Order matters: the clock, settings and sink are declared before the link, so they exist when it
// is built and outlive it. The link reads conn through the captured this pointer, so a Link must
// stay where it was created.
struct Link {
    FakeClock clock;
    CONN_SETTINGS conn;
    RecordingSink sink;
    COMMANDER link{[this] { return conn; }, clock.Fn()};
    explicit Link(const CONN_SETTINGS &c) : conn(c) { link.SetTrafficSink(&sink); }
};

} // namespace

TEST(Commander, UdpWithThreeAddressesReachesEachController)
{
    ControllerSim sim(Sim(Transport::UdpPerController));
    ASSERT_TRUE(sim.Start()) << sim.LastError();
    Link l(Conn(1, sim.Port(), "127.0.0.3", "127.0.0.1", "127.0.0.2"));
    l.link.Open();
    ASSERT_EQ(l.link.State(), LinkConnected);
    EXPECT_EQ(l.link.LinkType(), 1);
    EXPECT_EQ(static_cast<UdpTransport *>(l.link.Transport())->SocketCount(), 3);
    // Indexed by controller number; entry 0 only fills the place, as numbering starts at 1.
    const char *words[] = {"", "NOSIT", "ZAHVAT", "LIFT"};
    for (int address = 1; address <= 3; ++address) {
        ASSERT_TRUE(l.link.Send(State(address), true));
        const std::string reply = Answer(l.link);
        EXPECT_EQ(reply.rfind("*" + std::to_string(address) + ":" + words[address] + ":STATE=", 0), 0u)
            << reply;
    }
    ASSERT_TRUE(l.link.Send("%", true));
    // Three separate sockets carry the stop, so the simulator must see it once for each
    // controller. The datagrams arrive after Send returns, hence the wait.
    ASSERT_TRUE(sim.WaitFor([&] { return CountIn(sim, "%") == 3; }, 2000));
}

TEST(Commander, UdpWithOneAddressSharesOneSocket)
{
    ControllerSim sim(Sim(Transport::UdpShared, {"127.0.0.4", "127.0.0.4", "127.0.0.4"}));
    ASSERT_TRUE(sim.Start()) << sim.LastError();
    // Empty and equal addresses both mean the lift's socket.
    Link l(Conn(1, sim.Port(), " 127.0.0.4 ", "127.0.0.4", ""));
    l.link.Open();
    ASSERT_EQ(l.link.State(), LinkConnected);
    auto *udp = static_cast<UdpTransport *>(l.link.Transport());
    // The lift's address has blanks around it and still counts as equal to the carrier's, so a
    // single socket is opened.
    EXPECT_EQ(udp->SocketCount(), 1);
    EXPECT_EQ(udp->Socket(UdpTransport::SlotGripper), udp->Socket(UdpTransport::SlotLift));
    ASSERT_TRUE(l.link.Send(State(2), true));
    EXPECT_EQ(Answer(l.link).rfind("*2:ZAHVAT:STATE=", 0), 0u);
    ASSERT_TRUE(l.link.Send("%", true));
    ASSERT_TRUE(l.link.Send(State(1), true)); // a reply shows the stop has been handled
    EXPECT_EQ(Answer(l.link).rfind("*1:", 0), 0u);
    // With one shared socket the stop goes out once; a second copy would reach the same address
    // again.
    EXPECT_EQ(CountIn(sim, "%"), 1);
}

TEST(Commander, UdpStopGoesToEverySocketLiftFirst)
{
    const std::vector<std::string> addresses{"127.0.0.21", "127.0.0.22", "127.0.0.23"};
    // The settings hold one port for all three controllers, so it has to be free on each address
    // at once.
    const unsigned short port = FreeUdpPort(addresses);
    ASSERT_NE(port, 0);
    UdpPeer peers[3];
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(peers[i].Open(addresses[i], port));
    // Lift on the third address, carrier on the first, gripper on the second.
    Link l(Conn(1, port, addresses[2], addresses[0], addresses[1]));
    l.link.Open();
    ASSERT_EQ(l.link.State(), LinkConnected);
    auto *udp = static_cast<UdpTransport *>(l.link.Transport());
    // The sending sockets stamp each datagram as it leaves: that gives the order of the sends.
    for (int slot = 0; slot < 3; ++slot)
        ASSERT_TRUE(EnableSendStamps(udp->Socket(slot)->Handle()));
    ASSERT_TRUE(l.link.Send("%", true));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(peers[i].Receive(), "%\r\r");
        // A second, short receive that stays empty shows that no peer got the stop twice.
        EXPECT_EQ(peers[i].Receive(5), ""); // once each
    }
    long long lift = 0, carrier = 0, gripper = 0;
    ASSERT_TRUE(SendStamp(udp->Socket(UdpTransport::SlotLift)->Handle(), lift));
    ASSERT_TRUE(SendStamp(udp->Socket(UdpTransport::SlotCarrier)->Handle(), carrier));
    ASSERT_TRUE(SendStamp(udp->Socket(UdpTransport::SlotGripper)->Handle(), gripper));
    EXPECT_LT(lift, carrier);
    EXPECT_LT(carrier, gripper);

    // Two requests waiting together still go each to its own controller.
    const std::string both = State(1) + "\r" + State(2) + "\r";
    // The requests go straight into the ring because Send on a connected link would transmit the
    // first before the second is queued. One Poll must then split the text at the CR and route
    // each part by its number.
    l.link.Transmitter().PutAll(both.data(), both.size());
    l.link.Poll();
    EXPECT_EQ(peers[0].Receive(), State(1) + "\r");
    EXPECT_EQ(peers[1].Receive(), State(2) + "\r");
    EXPECT_EQ(peers[2].Receive(5), "");
}

TEST(Commander, UdpDropsABlockNoControllerIsNamedIn)
{
    ControllerSim sim(Sim(Transport::UdpShared, {"127.0.0.5", "127.0.0.5", "127.0.0.5"}));
    ASSERT_TRUE(sim.Start()) << sim.LastError();
    Link l(Conn(1, sim.Port(), "127.0.0.5", "", ""));
    l.link.Open();
    for (const char *block : {"&9:STATE:X:e6", "#", "hello", "&4:STATE:X:e1"})
        ASSERT_TRUE(l.link.Send(block, true));
    // Blocks with controller number 9 or 4, or with no number, are accepted by Send and then
    // discarded. They must not stay in the ring, where they would hold up the lift's request.
    EXPECT_EQ(l.link.Transmitter().Count(), 0u);
    ASSERT_TRUE(l.link.Send(State(3), true));
    EXPECT_EQ(Answer(l.link).rfind("*3:", 0), 0u);
    EXPECT_EQ(sim.CountRequests(ctlsim::Device::Lift), 1);
    EXPECT_EQ(sim.FrameCount(), 2u); // the lift's request and its reply, nothing else arrived
}

TEST(Commander, TwoDatagramsAreTakenInOnePoll)
{
    ControllerSim sim(Sim(Transport::UdpPerController));
    ASSERT_TRUE(sim.Start()) << sim.LastError();
    ctlsim::FaultRule twice;
    twice.device = ctlsim::Device::Carrier;
    // The fault makes the simulator send its reply to the carrier's request twice, as two
    // datagrams.
    twice.kind = ctlsim::FaultRule::Kind::Duplicate;
    sim.AddFault(twice);
    Link l(Conn(1, sim.Port(), "127.0.0.3", "127.0.0.1", "127.0.0.2"));
    l.link.Open();
    l.link.Transmitter().PutAll(State(1).data(), State(1).size());
    l.link.Transmitter().Put('\r');
    l.link.Poll(); // sends only
    // Both replies must have been sent before the next Poll, or it could find just one and the
    // count of 2 would depend on timing.
    ASSERT_TRUE(sim.WaitFor(
        [&] {
            int out = 0;
            for (const FrameRecord &f : sim.Frames())
                out += f.dir == FrameRecord::Dir::Out;
            return out == 2;
        },
        2000));
    l.link.Poll();
    EXPECT_EQ(l.link.Receiver().Lines(), 2);
}

TEST(Commander, WithoutAnyPeerThePollStaysNearIdle)
{
    const std::vector<std::string> addresses{"127.0.0.31", "127.0.0.32", "127.0.0.33"};
    const unsigned short port = FreeUdpPort(addresses); // nobody listens there
    ASSERT_NE(port, 0);
    Link l(Conn(1, port, addresses[2], addresses[0], addresses[1]));
    l.link.Open();
    ASSERT_EQ(l.link.State(), LinkConnected);
    const auto start = std::chrono::steady_clock::now();
    const double cpu0 = ThreadCpuMs();
    int polls = 0;
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(300)) {
        // Every request is refused by the closed ports; the errors must not make the wait spin.
        if (polls % 20 == 0)
            for (int a = 1; a <= 3; ++a)
                l.link.Send(State(a), true);
        l.link.Poll();
        ++polls;
    }
    const double cpu = ThreadCpuMs() - cpu0;
    // 60 ms of processor time in a 300 ms loop is a fifth of one core; a loop that spins would use
    // nearly all of it.
    EXPECT_LT(cpu, 60.0) << polls << " polls";
    EXPECT_LT(polls, 400); // each poll waited its millisecond

    // Waiting for replies that never come sleeps as well.
    const double cpu1 = ThreadCpuMs();
    // Six waits of 50 ms make another 300 ms, held to the same limit of 60 ms.
    for (int i = 0; i < 6; ++i) {
        for (int a = 1; a <= 3; ++a)
            l.link.Send(State(a), true);
        EXPECT_FALSE(l.link.WaitForAnswer(50));
    }
    EXPECT_LT(ThreadCpuMs() - cpu1, 60.0);
    // A refused datagram does not change the state of a UDP link: there is no connection to lose.
    EXPECT_EQ(l.link.State(), LinkConnected);
    EXPECT_EQ(l.link.Receiver().Count(), 0u);
}

TEST(Commander, BadInputFromAPeerNeitherCrashesNorBlocks)
{
    const unsigned short port = FreeUdpPort({"127.0.0.41"});
    UdpPeer peer;
    ASSERT_TRUE(peer.Open("127.0.0.41", port));
    Link l(Conn(1, port, "127.0.0.41", "", ""));
    l.link.Open();
    // Reply takes no address, so the peer first has to receive a request from the link.
    ASSERT_TRUE(l.link.Send(State(3), true));
    ASSERT_EQ(peer.Receive(), State(3) + "\r");

    // All 256 byte values occur once, including the CR, the start characters and the stop, so each
    // rule of the receive ring is touched.
    std::string junk;
    for (int i = 0; i < 256; ++i)
        junk += static_cast<char>(i);
    ASSERT_TRUE(peer.Reply(junk));
    ASSERT_TRUE(peer.Reply(std::string(65000, '*')));
    ASSERT_TRUE(peer.Reply(std::string(2048, 'x'))); // one byte too many for a transfer
    for (int i = 0; i < 3000; ++i)
        peer.Reply("*3:FLOOD:" + std::to_string(i) + "\r");
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 200; ++i) {
        const auto t = std::chrono::steady_clock::now();
        l.link.Poll();
        // A blocked poll would wait for input that never comes; a loaded machine only holds it back.
        ASSERT_LT(std::chrono::steady_clock::now() - t,
                  std::chrono::milliseconds(vexa3::test::ScaledMs(1000)));
        char buf[64];
        // Reading until 0 empties the complete lines after each poll. A line too long for 64 bytes
        // is dropped by the ring and does not end up in the buffer in part.
        while (l.link.ReadAnswer(buf, sizeof buf) > 0) {
        }
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    // Whatever the flood left, a reply that follows arrives whole.
    l.link.ClearAnswers();
    ASSERT_TRUE(peer.Reply("*3:LIFT:STATE=S10E00F1I1A7AO00:aa\r"));
    EXPECT_EQ(Answer(l.link), "*3:LIFT:STATE=S10E00F1I1A7AO00:aa");
}

TEST(Commander, ReplyIsTakenWithinAMillisecondOfItsArrival)
{
    const unsigned short port = FreeUdpPort({"127.0.0.42"});
    UdpPeer peer;
    ASSERT_TRUE(peer.Open("127.0.0.42", port));
    Link l(Conn(1, port, "127.0.0.42", "", ""));
    l.link.Open();
    // The best of several rounds, so a busy machine's scheduling does not decide the result;
    // a sanitizer's build has its slower millisecond.
    const double bound = vexa3::test::ScaledMs(1);
    // Starts far above the bound so that the first round always runs; the loop ends at the first
    // round that is fast enough.
    double best = 1e9;
    for (int round = 0; round < 20 && best >= bound; ++round) {
        std::chrono::steady_clock::time_point sent;
        std::thread controller([&] {
            peer.Receive();
            // The reply comes while the link already waits for it.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Taken before the reply is sent, so the measured time includes the sending itself.
            sent = std::chrono::steady_clock::now();
            peer.Reply("*3:OK:00\r");
        });
        ASSERT_TRUE(l.link.Send(State(3), true));
        ASSERT_TRUE(l.link.WaitForAnswer(1000));
        const auto seen = std::chrono::steady_clock::now();
        // The join comes before sent is read, because the other thread writes it. The arrival time
        // was taken earlier, so waiting for the thread is not counted.
        controller.join();
        // Without this the old reply would still wait in the ring, and the next round's
        // WaitForAnswer would return at once.
        l.link.ClearAnswers();
        best = std::min(best, std::chrono::duration<double, std::milli>(seen - sent).count());
    }
    EXPECT_LT(best, bound);
}

TEST(Commander, WaitForAnswerGivesUpAtItsDeadlineOrAtStop)
{
    const unsigned short port = FreeUdpPort({"127.0.0.43"});
    UdpPeer peer;
    ASSERT_TRUE(peer.Open("127.0.0.43", port));
    Link l(Conn(1, port, "127.0.0.43", "", ""));
    l.link.Open();
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(l.link.WaitForAnswer(30));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(30));
    EXPECT_LT(took, std::chrono::milliseconds(vexa3::test::ScaledMs(500)));
    // The flag is already set when the wait begins, so the wait must end long before its 5000 ms.
    std::atomic<bool> stop{true};
    start = std::chrono::steady_clock::now();
    EXPECT_FALSE(l.link.WaitForAnswer(5000, &stop));
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(vexa3::test::ScaledMs(1000)));
}

TEST(Commander, TcpRefusedIsRetriedAndReopenedAfterTheServerCloses)
{
    // Find a port the simulator can take later.
    unsigned short port = FreeUdpPort({"127.0.0.51"});
    ASSERT_NE(port, 0);
    Link l(Conn(2, port, "127.0.0.51", "", ""));
    l.link.Open();
    ASSERT_EQ(l.link.State(), LinkOpening);
    // The fake clock stands still here, so however many polls run, no retry time passes.
    for (int i = 0; i < 20; ++i)
        l.link.Poll();
    EXPECT_EQ(l.link.State(), LinkOpening); // refused, not mistaken for connected

    SimOptions o = Sim(Transport::Tcp, {"127.0.0.51", "127.0.0.51", "127.0.0.51"});
    o.port = port;
    ControllerSim sim(o);
    ASSERT_TRUE(sim.Start()) << sim.LastError();
    l.link.Poll();
    EXPECT_EQ(l.link.State(), LinkOpening); // the next try waits its 500 ms
    // Moves the clock by exactly one retry interval, which makes the next attempt due now that the
    // server listens.
    l.clock.now += TcpTransport::RetryMs;
    ASSERT_TRUE(PollUntil(l.link, [&] { return l.link.State() == LinkConnected; }));
    ASSERT_TRUE(l.link.Send(State(1), true));
    EXPECT_EQ(Answer(l.link).rfind("*1:NOSIT:STATE=", 0), 0u);

    sim.SetLinkUp(false); // the server closes the connection
    ASSERT_TRUE(PollUntil(l.link, [&] { return l.link.State() != LinkConnected; }));
    // A lost connection gives its own state, unlike a refused attempt, which stays in LinkOpening.
    // The next Poll acts on it and opens again.
    EXPECT_EQ(l.link.State(), LinkReopen);
    sim.SetLinkUp(true);
    l.link.Poll(); // reopens
    EXPECT_NE(l.link.State(), LinkReopen);
    // The clock moves 100 ms at each check, so if the first attempt fails, the 500 ms retry comes
    // due after five checks.
    ASSERT_TRUE(PollUntil(l.link, [&] {
        l.clock.now += 100;
        return l.link.State() == LinkConnected;
    }));
    ASSERT_TRUE(l.link.Send(State(2), true));
    EXPECT_EQ(Answer(l.link).rfind("*2:ZAHVAT:STATE=", 0), 0u);
}

TEST(Commander, TcpPeerThatStopsReadingNeverHoldsTheLink)
{
    // A server that accepts and never reads.
    UniqueFd server(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    ResolveIPv4("127.0.0.52", 0, a);
    ASSERT_EQ(::bind(server.Get(), reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    // The kernel completes the handshake for a listening socket by itself, so the link gets
    // connected although accept is never called.
    ASSERT_EQ(::listen(server.Get(), 1), 0);
    // The bind used port 0; getsockname writes the port the kernel chose back into a, and the link
    // is given that one.
    socklen_t len = sizeof a;
    ::getsockname(server.Get(), reinterpret_cast<sockaddr *>(&a), &len);
    Link l(Conn(2, ntohs(a.sin_port), "127.0.0.52", "", ""));
    l.link.Open();
    ASSERT_TRUE(PollUntil(l.link, [&] { return l.link.State() == LinkConnected; }));
    const std::string line = Request(1, "WRITE", std::string(1000, 'A'));
    const auto start = std::chrono::steady_clock::now();
    // More than 3,000,000 bytes are offered. The results of Send are ignored because it may refuse
    // lines once the transmit ring is full; what counts is that each call returns.
    for (int i = 0; i < 3000; ++i)
        l.link.Send(line, true);
    // A blocked send would hold the link for as long as the peer sleeps.
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(vexa3::test::ScaledMs(3000)));
    EXPECT_EQ(l.link.State(), LinkConnected);
}

TEST(Commander, TcpFloodOfJunkNeitherCrashesNorBlocks)
{
    UniqueFd server(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    ResolveIPv4("127.0.0.53", 0, a);
    ASSERT_EQ(::bind(server.Get(), reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(server.Get(), 1), 0);
    socklen_t len = sizeof a;
    ::getsockname(server.Get(), reinterpret_cast<sockaddr *>(&a), &len);
    Link l(Conn(2, ntohs(a.sin_port), "127.0.0.53", "", ""));
    l.link.Open();
    ASSERT_TRUE(PollUntil(l.link, [&] { return l.link.State() == LinkConnected; }));
    UniqueFd peer(::accept4(server.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_TRUE(peer.Valid());
    std::string junk;
    // The low byte of 7919 is 239, an odd number, so each run of 256 bytes holds every value once:
    // 0, 239, 222 and so on. The sequence is the same on every run.
    for (int i = 0; i < 300000; ++i)
        junk += static_cast<char>((i * 7919) & 0xFF);
    // The sending needs its own thread: a blocking send stalls when the socket buffers are full,
    // until the link's polls read from the other end.
    std::thread flood([&] {
        for (size_t at = 0; at < junk.size();) {
            // send may take just part of the data, so the position moves by what it took.
            // MSG_NOSIGNAL turns a closed connection into an error result instead of a signal that
            // would end the process.
            ssize_t n = ::send(peer.Get(), junk.data() + at, junk.size() - at, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            at += static_cast<size_t>(n);
        }
    });
    const auto start = std::chrono::steady_clock::now();
    char buf[64];
    // A poll that blocked would wait on input the junk never completes; a loaded machine may hold
    // a poll back for a while, which is no block. The flood is joined whatever the loop finds.
    bool blocked = false;
    while (!blocked && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(300)) {
        const auto t = std::chrono::steady_clock::now();
        l.link.Poll();
        const auto took = std::chrono::steady_clock::now() - t;
        blocked = took >= std::chrono::milliseconds(vexa3::test::ScaledMs(1000));
        EXPECT_FALSE(blocked) << "one poll took "
                              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
        while (l.link.ReadAnswer(buf, sizeof buf) > 0) {
        }
    }
    flood.join();
    // Checked only after the join, since ASSERT leaves the function and destroying a thread that
    // is still joinable ends the program.
    ASSERT_FALSE(blocked);
    // Waits until the socket holds no more junk, so that ClearAnswers removes the last of it and
    // the reply below is the first line found. The transport pointer is tested before it is used.
    ASSERT_TRUE(PollUntil(l.link, [&] {
        return l.link.Transport() && l.link.State() == LinkConnected &&
               static_cast<TcpTransport *>(l.link.Transport())->Client()->Available() == 0;
    }));
    l.link.ClearAnswers();
    const std::string reply = "*1:NOSIT:GO=1:9a\r";
    ASSERT_EQ(::send(peer.Get(), reply.data(), reply.size(), MSG_NOSIGNAL), (ssize_t)reply.size());
    EXPECT_EQ(Answer(l.link), "*1:NOSIT:GO=1:9a");
}

TEST(Commander, SerialPortIsRetriedEvery500Ms)
{
    ControllerSim sim(Sim(Transport::Pty));
    ASSERT_TRUE(sim.Start()) << sim.LastError();
    vexa3::test::TempDir dir;
    const std::string device = dir.path() + "ttyLINK";
    CONN_SETTINGS c;
    c.Type = 0;
    c.ComDevice = device; // not there yet
    Link l(c);
    const uint32_t t0 = 0xFFFFFF00u; // the tick count wraps on the way
    l.clock.now = t0;
    l.link.Open();
    ASSERT_EQ(l.link.State(), LinkOpening);
    // 0xFFFFFF00 plus 500 wraps to 244. This attempt fails too and becomes the new starting point
    // for the interval.
    l.clock.now = t0 + 500;
    l.link.Poll(); // tried again, still missing: the next try is 500 ms from here
    EXPECT_EQ(l.link.State(), LinkOpening);
    // The device appears now, but the link must not notice until its next attempt is due.
    std::filesystem::create_symlink(sim.PtyPath(), device);
    // The count is now 743, and 743 minus 244 is 499: one millisecond short. At 744 the difference
    // is 500 and the port is opened. Unsigned subtraction keeps this right across the wrap.
    l.clock.now = t0 + 999;
    l.link.Poll();
    EXPECT_EQ(l.link.State(), LinkOpening);
    l.clock.now = t0 + 1000;
    l.link.Poll();
    ASSERT_EQ(l.link.State(), LinkConnected);
    ASSERT_TRUE(l.link.Send(State(3), true));
    EXPECT_EQ(Answer(l.link).rfind("*3:LIFT:STATE=", 0), 0u);
    l.link.Close();
    EXPECT_EQ(l.link.State(), LinkClosed);
}

TEST(Commander, LogsEachRequestAndReply)
{
    ControllerSim sim(Sim(Transport::UdpPerController));
    ASSERT_TRUE(sim.Start()) << sim.LastError();
    vexa3::test::TempDir dir;
    SERIAL_LOG log(dir.path() + "wh.log");
    log.SetActive(true);
    Link l(Conn(1, sim.Port(), "127.0.0.3", "127.0.0.1", "127.0.0.2"));
    l.link.SetExchangeLog(&log);
    l.link.Open();
    ASSERT_TRUE(l.link.Send(State(1), true));
    const std::string reply = Answer(l.link);
    ASSERT_FALSE(reply.empty());
    // One entry for the request and one for the reply: the polls in between that found nothing add
    // none.
    ASSERT_EQ(l.sink.lines.size(), 2u);
    EXPECT_EQ(l.sink.lines[0], "\nCMD>" + State(1));
    EXPECT_EQ(l.sink.lines[1], "\nANS>" + reply);
    log.SetActive(false);
    std::ifstream f(dir.path() + "wh.log", std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    // Looks for the text anywhere in the file, so whatever the log writes around an entry does not
    // matter.
    EXPECT_NE(s.str().find("CMD>" + State(1)), std::string::npos);
    EXPECT_NE(s.str().find("ANS>" + reply), std::string::npos);
}

TEST(Commander, WireTextIsCodePage1251)
{
    // The link is never opened, so the request stays in the transmit ring, where its bytes can be
    // examined.
    Link l(Conn(1, 1, "127.0.0.1", "", ""));
    ASSERT_TRUE(l.link.Send("&1:NAME:\xd0\x9f", true)); // a Cyrillic letter in UTF-8
    char buf[32];
    // Eight characters of "&1:NAME:", one byte for the letter and the CR make 10. In UTF-8 the
    // letter alone would take two.
    ASSERT_EQ(l.link.Transmitter().TakeBlock(buf, sizeof buf), 10u);
    EXPECT_EQ(std::string(buf, 10), "&1:NAME:\xcf\r");
    l.link.Receiver().PutAll("*1:NAME=\xcf\xc8\r", 11);
    ASSERT_EQ(l.link.ReadAnswer(buf, sizeof buf), 10u);
    EXPECT_EQ(std::string(buf, 10), "*1:NAME=\xcf\xc8");
    // The caller's buffer keeps the code page bytes, while the sink gets UTF-8: 0xCF becomes D0 9F
    // and 0xC8 becomes D0 98.
    EXPECT_EQ(l.sink.lines.back(), "\nANS>*1:NAME=\xd0\x9f\xd0\x98");
}

TEST(Commander, StopLeavesExactlyThreeBytesInTheTransmitRing)
{
    Link l(Conn(1, 1, "127.0.0.1", "", ""));
    // Closed: Send only queues.
    ASSERT_TRUE(l.link.Send(State(1), true));
    // With false no CR is added, so the ring holds a complete request and an unfinished one when
    // the stop arrives.
    ASSERT_TRUE(l.link.Send("&2:PART", false));
    ASSERT_TRUE(l.link.Send("%", true));
    char buf[16];
    // The ring adds one CR to the stop and Send adds the other. All that was queued before is
    // gone, so no request can follow the stop out.
    ASSERT_EQ(l.link.Transmitter().TakeBlock(buf, sizeof buf), 3u);
    EXPECT_EQ(std::string(buf, 3), "%\r\r");
}

TEST(Commander, RefusedRequestKeepsTheLinesQueuedBeforeIt)
{
    Link l(Conn(1, 1, "127.0.0.1", "", ""));
    const std::string line = Request(1, "WRITE", std::string(1300, 'B'));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(l.link.Send(line, true));
    const size_t queued = l.link.Transmitter().Count();
    // The first part of the line may still fit, yet the count is as before: a refused request
    // leaves no fragment that the next one could be joined to.
    EXPECT_FALSE(l.link.Send(line, true));
    EXPECT_EQ(l.link.Transmitter().Count(), queued);
    EXPECT_EQ(l.link.Transmitter().Lines(), 3);
}

TEST(Commander, ReadAnswerLogsNothingWhenNoLineWaits)
{
    Link l(Conn(1, 1, "127.0.0.1", "", ""));
    char buf[8] = {'x'};
    // A result of 0 also means that the sink is not called, so polling for answers does not fill
    // the traffic view with empty entries.
    EXPECT_EQ(l.link.ReadAnswer(buf, sizeof buf), 0u);
    EXPECT_TRUE(l.sink.lines.empty());
    l.link.Receiver().PutAll("*1:A\r", 5);
    EXPECT_TRUE(l.link.HasAnswer());
    l.link.ClearAnswers();
    EXPECT_FALSE(l.link.HasAnswer());
}

TEST(Commander, LinkTypeWithoutTransportStaysOpening)
{
    // Types 0, 1 and 2 are serial, UDP and TCP in these tests. Other values are kept and reported
    // as they are, but no transport is made, so the link waits in LinkOpening without an error.
    for (int type : {3, 7, -1}) {
        Link l(Conn(type, 5000, "127.0.0.1", "", ""));
        l.link.Open();
        l.link.Poll();
        EXPECT_EQ(l.link.State(), LinkOpening) << type;
        EXPECT_EQ(l.link.LinkType(), type);
    }
}

TEST(Commander, UdpWithAnUnresolvableAddressFails)
{
    // Names under .invalid are reserved and never resolve. One bad address fails the whole link,
    // although the lift's address is good.
    Link l(Conn(1, 5000, "127.0.0.1", "no-such-host.invalid", ""));
    l.link.Open();
    EXPECT_EQ(l.link.State(), LinkFailed);
    l.link.Poll();
    EXPECT_EQ(l.link.State(), LinkFailed); // until the control thread opens it again
}

TEST(Commander, TheProgramsLinkReadsTheSettingsRecordAtEachOpen)
{
    ControllerSim sim(Sim(Transport::UdpShared, {"127.0.0.6", "127.0.0.6", "127.0.0.6"}));
    ASSERT_TRUE(sim.Start()) << sim.LastError();
    // This is the program's global link, so the test relies on no earlier one having left it open.
    EXPECT_EQ(Commander.State(), LinkClosed);
    SetupParams.SetConn(Conn(1, sim.Port(), "127.0.0.6", "", ""));
    Commander.Open();
    ASSERT_EQ(Commander.State(), LinkConnected);
    ASSERT_TRUE(Commander.Send(State(3), true));
    EXPECT_EQ(Answer(Commander).rfind("*3:LIFT:STATE=", 0), 0u);
    SetupParams.SetConn(Conn(7, sim.Port(), "127.0.0.6", "", ""));
    // Opened again without a Close: the changed type shows that Open reads the settings anew each
    // time.
    Commander.Open();
    EXPECT_EQ(Commander.LinkType(), 7);
    // Leaves the shared link closed for whatever runs after this in the same process.
    Commander.Close();
}

// The end of a TCP connect wakes the link's wait: the link is up as soon as the simulator has
// taken the connection, with no retry's time passed on the link's clock.
TEST(Commander, TcpConnectIsServedWhenItCompletes)
{
    ControllerSim sim(Sim(Transport::Tcp, {"127.0.0.58", "127.0.0.58", "127.0.0.58"}));
    ASSERT_TRUE(sim.Start()) << sim.LastError();
    Link l(Conn(2, sim.Port(), "127.0.0.58", "", ""));
    l.link.Open();
    ASSERT_EQ(l.link.State(), LinkOpening);
    // The result tells an event on the link from the end of the 10 s limit, so a connect noticed
    // only at the deadline would fail here.
    EXPECT_EQ(l.link.Wait(10000), COMMANDER::WaitEnd::Link);
    // Wait only reports the event; the state changes in Poll, called with 0 because there is
    // nothing left to wait for.
    l.link.Poll(0);
    EXPECT_EQ(l.link.State(), LinkConnected);
    EXPECT_EQ(l.clock.now.load(), 0u);
    ASSERT_TRUE(l.link.Send(State(1), true));
    EXPECT_EQ(Answer(l.link).rfind("*1:NOSIT:STATE=", 0), 0u);
}
