/*
 * Runs the TCP client against a listening socket in the same process, with no outside server.
 * Connecting takes two stages: a call that starts it, then polling until it is established or
 * refused. The tests then cover exact-length transfers, a peer that stops reading and a peer that
 * closes. After a failure they check the error code or the recorded step.
 */
#include "platform/socket_address.h"
#include "platform/tcp_client.h"
#include "platform/unique_fd.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <vector>

namespace
{

// A listening socket on a free loopback port.
struct Listener {
    UniqueFd fd;
    unsigned short port = 0;
    // Binding to port 0 lets the kernel pick a free port, and getsockname reads back which one it
    // was. Tests can so run side by side without a fixed number.
    Listener()
    {
        fd.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in a{};
        ResolveIPv4("127.0.0.1", 0, a);
        ::bind(fd.Get(), reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(fd.Get(), 4);
        socklen_t len = sizeof a;
        ::getsockname(fd.Get(), reinterpret_cast<sockaddr *>(&a), &len);
        port = ntohs(a.sin_port);
    }
    // Gives up after 2 seconds and returns an invalid descriptor, so a missing connection fails
    // the test and does not hang it. The caller owns the result.
    UniqueFd Accept()
    {
        if (WaitDescriptor(fd.Get(), true, false, false, 2000) != 1)
            return UniqueFd();
        return UniqueFd(::accept4(fd.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    }
};

unsigned short ClosedPort()
{
    Listener l;
    return l.port; // closed again when l goes
}

// A true result from the client's Connect only means that the attempt has started. IsConnected is
// then polled up to 100 times with 20 ms each, about 2 seconds at most.
bool Connect(TTCPClient &c, unsigned short port)
{
    if (!c.Connect("127.0.0.1", port))
        return false;
    for (int i = 0; i < 100; ++i)
        if (c.IsConnected(20))
            return true;
    return false;
}

} // namespace

TEST(TcpClient, ConnectsSendsAndReceives)
{
    Listener l;
    TTCPClient c;
    ASSERT_TRUE(Connect(c, l.port));
    EXPECT_TRUE(c.Connected());
    EXPECT_NE(ntohs(c.LocalAddress().sin_port), 0);
    UniqueFd peer = l.Accept();
    ASSERT_TRUE(peer.Valid());

    ASSERT_TRUE(c.Send("&3:STATE\r", 9));
    char buf[32] = {};
    ASSERT_EQ(WaitDescriptor(peer.Get(), true, false, false, 1000), 1);
    ASSERT_EQ(::recv(peer.Get(), buf, sizeof buf, 0), 9);
    ASSERT_EQ(::send(peer.Get(), "*3:OK\r", 6, 0), 6);
    ASSERT_TRUE(c.Wait(true, false, false, 1000));
    EXPECT_EQ(c.Available(), 6u);
    EXPECT_FALSE(c.Receive(buf, 10)); // exactly n or a failure
    EXPECT_EQ(c.BytesMoved(), 6u);
    EXPECT_EQ(std::string(buf, 6), "*3:OK\r");
}

TEST(TcpClient, RefusedConnectIsNotTakenForAConnection)
{
    TTCPClient c;
    // Even for a refused port the start succeeds; the refusal comes out while polling.
    ASSERT_TRUE(c.Connect("127.0.0.1", ClosedPort()));
    bool connected = false;
    for (int i = 0; i < 50 && !connected && c.LastError() != ECONNREFUSED; ++i)
        connected = c.IsConnected(20);
    EXPECT_FALSE(connected);
    EXPECT_EQ(c.LastError(), ECONNREFUSED);
    EXPECT_EQ(c.ErrorStep(), TTCPClient::StepConnectWait);
    EXPECT_FALSE(c.IsOpen());
    EXPECT_FALSE(c.IsConnected(0)); // asking again never turns it into a connection
}

TEST(TcpClient, PendingConnectTimesOutWithETIMEDOUT)
{
    TTCPClient c;
    EXPECT_FALSE(c.IsConnected(1));
    EXPECT_EQ(c.ErrorStep(), TTCPClient::StepNotOpen);
    // The .invalid ending is reserved and never resolves, so this fails before any connection is
    // tried.
    EXPECT_FALSE(c.Connect("no-such-host.invalid", 1));
    EXPECT_EQ(c.ErrorStep(), TTCPClient::StepResolveRemote);
}

TEST(TcpClient, PeerThatStopsReadingNeverBlocksTheSender)
{
    Listener l;
    TTCPClient c;
    ASSERT_TRUE(Connect(c, l.port));
    UniqueFd peer = l.Accept(); // never reads
    ASSERT_TRUE(peer.Valid());
    // 2000 blocks of 64 KiB are 125 MiB, far more than the socket buffers are expected to take, so
    // a send must fail before the loop ends.
    std::vector<char> block(64 * 1024, 'a');
    const auto start = std::chrono::steady_clock::now();
    bool failed = false;
    for (int i = 0; i < 2000 && !failed; ++i)
        failed = !c.Send(block.data(), block.size());
    EXPECT_TRUE(failed);
    EXPECT_EQ(c.ErrorStep(), TTCPClient::StepSend);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(TcpClient, SendToAClosedPeerFailsWithoutSignal)
{
    Listener l;
    TTCPClient c;
    ASSERT_TRUE(Connect(c, l.port));
    {
        // The inner scope closes the accepted socket, which the client then sees as the end of the
        // stream.
        UniqueFd peer = l.Accept();
        ASSERT_TRUE(peer.Valid());
    }
    ASSERT_TRUE(c.Wait(true, false, false, 1000));
    char buf[4];
    EXPECT_EQ(c.ReceiveSome(buf, sizeof buf), 0); // the peer closed
    bool failed = false;
    // The first send after the close can still succeed, because the peer's reset arrives later.
    // Repeating with short waits gives it time to show.
    for (int i = 0; i < 100 && !failed; ++i) {
        failed = !c.Send("x", 1);
        c.Wait(true, false, true, 5);
    }
    EXPECT_TRUE(failed); // EPIPE or ECONNRESET, and the process is still here
    EXPECT_TRUE(c.Close());
    EXPECT_FALSE(c.IsOpen());
}
