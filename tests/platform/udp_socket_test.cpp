/*
 * Runs the UDP socket class over loopback, where sockets in one process play both ends. The tests
 * hold to datagram rules: one receive takes one whole datagram, and a wrong size is a failure, not
 * a partial read. Most of them wait for readability first and then compare lengths, error steps or
 * pending errors. Name resolution and address formatting are checked at the end.
 */
#include "platform/socket_address.h"
#include "platform/udp_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace
{

// Two sockets on loopback connected to each other.
struct Pair {
    TUDP a;
    TUDP b;
    // Each side must know the other's port, yet ports are chosen by the kernel at opening. So b
    // opens first without a peer to get a port, a connects to it, and b is reopened on the same
    // port with a as its peer.
    bool Open()
    {
        if (!b.Open("127.0.0.1", 0, "", 0))
            return false;
        if (!a.Open("127.0.0.1", 0, "127.0.0.1", ntohs(b.LocalAddress().sin_port)))
            return false;
        b.Close();
        // The local address is read after Close, so this relies on a closed socket still reporting
        // the port it had.
        return b.Open("127.0.0.1", ntohs(b.LocalAddress().sin_port), "127.0.0.1",
                      ntohs(a.LocalAddress().sin_port));
    }
};

bool WaitReadable(TUDP &s)
{
    return s.Wait(true, false, false, 1000);
}

} // namespace

TEST(UdpSocket, SendsAndReceivesOneDatagramAtATime)
{
    TUDP a, b;
    ASSERT_TRUE(b.Open("127.0.0.1", 0, "", 0));
    const auto bPort = ntohs(b.LocalAddress().sin_port);
    ASSERT_TRUE(a.Open("0.0.0.0", 0, "127.0.0.1", bPort));
    EXPECT_NE(ntohs(a.LocalAddress().sin_port), 0);

    ASSERT_TRUE(a.Send("0123456789", 10));
    ASSERT_TRUE(a.Send("abcdefghijklmnopqrst", 20));
    ASSERT_TRUE(WaitReadable(b));
    // Linux reports the first datagram only.
    EXPECT_EQ(b.Available(), 10u);
    char buf[64] = {};
    sockaddr_in from{};
    // The last argument leaves the datagram in the queue: the Recv below gets the same ten bytes
    // again.
    EXPECT_TRUE(b.RecvFrom(buf, 10, from, true));
    // Both ports are in network byte order, so they compare without conversion.
    EXPECT_EQ(from.sin_port, a.LocalAddress().sin_port);
    EXPECT_TRUE(b.Recv(buf, 10));
    EXPECT_EQ(std::string(buf, 10), "0123456789");
    // A datagram of another size than asked is consumed and reported as a failure.
    EXPECT_FALSE(b.Recv(buf, 10));
    EXPECT_EQ(b.LastReceiveLength(), 20);
    EXPECT_EQ(b.Available(), 0u);
}

TEST(UdpSocket, ReportsTheFullLengthOfACutDatagram)
{
    Pair p;
    ASSERT_TRUE(p.Open());
    std::vector<char> big(65000, 'x');
    ASSERT_TRUE(p.a.Send(big.data(), big.size()));
    ASSERT_TRUE(WaitReadable(p.b));
    char small[2048];
    // The result is the datagram's real length, not the 2048 bytes that fit. The rest is dropped,
    // so nothing waits afterwards.
    EXPECT_EQ(p.b.ReceiveDatagram(small, sizeof small), 65000);
    EXPECT_EQ(p.b.ReceiveDatagram(small, sizeof small), TUDP::NothingWaiting);
}

TEST(UdpSocket, CheckAvailableLeavesADatagramOfAnotherSize)
{
    Pair p;
    ASSERT_TRUE(p.Open());
    p.b.CheckAvailable = true;
    ASSERT_TRUE(p.a.Send("abc", 3));
    ASSERT_TRUE(WaitReadable(p.b));
    char buf[8];
    // Three bytes wait and five are asked, so the size check stops the call before it reads. The
    // datagram is still there for the next Recv.
    EXPECT_FALSE(p.b.Recv(buf, 5));
    EXPECT_EQ(p.b.ErrorStep(), TUDP::StepAvailable);
    EXPECT_TRUE(p.b.Recv(buf, 3));
}

TEST(UdpSocket, RefusedPeerErrorIsReadOffOnce)
{
    TUDP probe;
    ASSERT_TRUE(probe.Open("127.0.0.1", 0, "", 0));
    const auto closedPort = ntohs(probe.LocalAddress().sin_port);
    // Closing frees the port, so the datagram sent to it below finds no receiver.
    probe.Close();

    TUDP s;
    ASSERT_TRUE(s.Open("127.0.0.1", 0, "127.0.0.1", closedPort));
    // The send itself succeeds; the refusal comes back afterwards as a pending error, which makes
    // the socket readable with no data.
    ASSERT_TRUE(s.Send("x", 1));
    ASSERT_TRUE(WaitReadable(s));
    EXPECT_EQ(s.Available(), 0u);
    char buf[16];
    EXPECT_EQ(s.ReceiveDatagram(buf, sizeof buf), TUDP::ErrorTaken);
    EXPECT_EQ(s.LastError(), ECONNREFUSED);
    // Once read, the error no longer makes the socket look readable.
    EXPECT_FALSE(s.Wait(true, false, false, 5));
    EXPECT_EQ(s.ReceiveDatagram(buf, sizeof buf), TUDP::NothingWaiting);
}

TEST(UdpSocket, FlushDropsEveryWaitingDatagram)
{
    Pair p;
    ASSERT_TRUE(p.Open());
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(p.a.Send("12345", 5));
    ASSERT_TRUE(p.a.Send("end", 3));
    ASSERT_TRUE(WaitReadable(p.b));
    // Loopback queues a datagram before send() returns.
    EXPECT_EQ(p.b.Flush(), 6);
    // Five datagrams of 5 bytes and one of 3 make 28 bytes in 6 datagrams.
    EXPECT_EQ(p.b.FlushedBytes(), 28u);
    EXPECT_EQ(p.b.Flush(), 0);
}

TEST(UdpSocket, OpenFailuresKeepTheirStep)
{
    TUDP s;
    EXPECT_FALSE(s.Open("", 0, "127.0.0.1", 5000));
    EXPECT_EQ(s.ErrorStep(), TUDP::StepResolveLocal);
    EXPECT_FALSE(s.Open("127.0.0.1", 0, "no-such-host.invalid", 5000));
    EXPECT_EQ(s.ErrorStep(), TUDP::StepResolveRemote);
    EXPECT_FALSE(s.IsOpen());
    ASSERT_TRUE(s.Open("127.0.0.1", 0, "127.0.0.1", 5000));
    EXPECT_FALSE(s.Open("127.0.0.1", 0, "127.0.0.1", 5000));
    EXPECT_EQ(s.ErrorStep(), TUDP::StepAlreadyOpen);
    // A refused second Open must leave the first socket working.
    EXPECT_TRUE(s.IsOpen());
    s.Close();
    EXPECT_FALSE(s.Send("x", 1));
    EXPECT_EQ(s.ErrorStep(), TUDP::StepNotOpen);
}

TEST(UdpSocket, ConnectedSocketIgnoresOtherSenders)
{
    Pair p;
    ASSERT_TRUE(p.Open());
    TUDP stranger;
    ASSERT_TRUE(stranger.Open("127.0.0.1", 0, "127.0.0.1", ntohs(p.b.LocalAddress().sin_port)));
    // The stranger sends first, so its datagram would be at the head of the queue if the connected
    // socket let it in.
    ASSERT_TRUE(stranger.Send("zz", 2));
    ASSERT_TRUE(p.a.Send("ok", 2));
    ASSERT_TRUE(WaitReadable(p.b));
    char buf[4];
    EXPECT_TRUE(p.b.Recv(buf, 2));
    EXPECT_EQ(std::string(buf, 2), "ok");
    EXPECT_FALSE(p.b.Wait(true, false, false, 5));
}

TEST(SocketAddress, ResolvesDottedAndNamedHosts)
{
    sockaddr_in a{};
    ASSERT_TRUE(ResolveIPv4("127.0.0.3", 5000, a));
    // The port is stored in network byte order but printed as the number that was given.
    EXPECT_EQ(FormatIPv4(a), "127.0.0.3:5000");
    ASSERT_TRUE(ResolveIPv4("localhost", 1, a));
    EXPECT_EQ(FormatIPv4(a), "127.0.0.1:1");
    EXPECT_FALSE(ResolveIPv4("", 1, a));
}
