// The controllers' end of the framed UDP link, alone: datagrams in, datagrams out.

#include "ctlsim/controller_sim.h"
#include "ctlsim/quorin_session.h"
#include "sim_fixture.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using ctlsim::QuorinFault;
using ctlsim::QuorinSession;

namespace
{

// Feeds datagrams straight into a QuorinSession and checks the replies it sends, then repeats the
// exchange over a real socket. Sealed sets the last byte so that all bytes add up to 0 modulo 256;
// the outer modulo turns 256 into 0 when the rest already does. Hello and Frame build the
// requests, and the Session struct collects what was delivered and sent. The sequence number ties
// it together: a new one is served, a repeated one gets the stored reply.
std::string Sealed(std::string b)
{
    unsigned sum = 0;
    for (size_t i = 0; i + 1 < b.size(); ++i)
        sum += static_cast<uint8_t>(b[i]);
    b.back() = static_cast<char>((0x100 - sum % 256) % 256);
    return b;
}

// The explicit length of 18 keeps the zero bytes, at which a plain C string would end. Sealed
// overwrites the final zero.
const std::string Hello =
    Sealed(std::string("\x42\xFF\xFF\xFF\xFF\xFF\xFF\x00\x00\x00\x06\x45\x01\x00\x00\x00\x00\x00", 18));

// Twelve bytes surround the text: eleven before it and the seal after it. The count goes low byte
// first, so 0x0201 becomes 01 02, and the length is one byte, so the text may have at most 255
// characters.
std::string Frame(uint8_t seq, uint16_t rx, const std::string &text)
{
    std::string f(12 + text.size(), '\0');
    f[0] = 'P';
    for (int i = 1; i <= 6; ++i)
        f[i] = '\xFF';
    f[7] = static_cast<char>(seq);
    f[8] = static_cast<char>(rx & 0xFF);
    f[9] = static_cast<char>(rx >> 8);
    f[10] = static_cast<char>(text.size());
    f.replace(11, text.size(), text);
    return Sealed(f);
}

bool SumsToZero(const std::string &d)
{
    unsigned sum = 0;
    for (unsigned char c : d)
        sum += c;
    return sum % 256 == 0;
}

// A session whose "controllers" answer every text with "*OK" plus the text.
struct Session {
    QuorinSession s;
    std::vector<std::string> delivered;
    std::vector<std::string> sent;
    void In(const std::string &d)
    {
        s.Serve(
            reinterpret_cast<const uint8_t *>(d.data()), d.size(),
            [&](const std::string &t) {
                delivered.push_back(t);
                // The answer is queued during delivery, so it can travel in the reply to the same
                // datagram.
                s.Queue("*OK" + t);
            },
            [&](const std::string &out) { sent.push_back(out); });
    }
};

} // namespace

TEST(QuorinSession, AnswersTheHelloWithItsSeq)
{
    Session q;
    q.In(Hello);
    ASSERT_EQ(q.sent.size(), 1u);
    const std::string &r = q.sent[0];
    ASSERT_EQ(r.size(), 25u);
    EXPECT_EQ(r[0], 'B');
    EXPECT_EQ(r[1], 0);
    // The length leaves out the first three bytes and the seal: 25 - 4 = 21.
    EXPECT_EQ(r[2], 21);
    EXPECT_TRUE(SumsToZero(r));
}

TEST(QuorinSession, EchoesSeqAndRxCountAndCarriesTheAnswer)
{
    Session q;
    q.In(Hello);
    q.In(Frame(9, 0x0201, "&3:STATE:X:c0\r"));
    ASSERT_EQ(q.delivered, std::vector<std::string>{"&3:STATE:X:c0\r"});
    ASSERT_EQ(q.sent.size(), 2u);
    const std::string &r = q.sent[1];
    EXPECT_EQ(r[0], 'P');
    EXPECT_EQ(r[1], 9);
    // The answer has 17 characters, so the reply has 29 bytes, this length is 25 and the text
    // length at index 10 is 17.
    EXPECT_EQ(size_t(uint8_t(r[2])), r.size() - 4);
    EXPECT_EQ(r[3], 0x01);
    EXPECT_EQ(r[4], 0x02);
    EXPECT_EQ(size_t(uint8_t(r[10])), r.size() - 12);
    EXPECT_EQ(r.substr(11, r.size() - 12), "*OK&3:STATE:X:c0\r");
    EXPECT_TRUE(SumsToZero(r));
}

TEST(QuorinSession, RepeatedFrameGetsTheCachedReplyAndIsNotServedAgain)
{
    Session q;
    q.In(Frame(1, 0, "&1:GO:1:00\r"));
    // The same sequence number marks a resend. Serving it again would carry out the GO twice.
    q.In(Frame(1, 0, "&1:GO:1:00\r"));
    EXPECT_EQ(q.delivered.size(), 1u);
    ASSERT_EQ(q.sent.size(), 2u);
    EXPECT_EQ(q.sent[0], q.sent[1]);
    EXPECT_EQ(q.s.Counters().repeats, 1);
    q.In(Frame(2, 1, ""));
    // The repeat is not counted as a frame, while one with empty text is.
    EXPECT_EQ(q.s.Counters().frames, 2);
}

TEST(QuorinSession, LongOutputGoesInPiecesOfAtMost244)
{
    Session q;
    // 201 and 101 characters exceed 244 together, so the first reply ends after the first carriage
    // return instead of being filled up. Empty frames fetch the waiting output.
    q.s.Queue(std::string(200, 'a') + "\r" + std::string(100, 'b') + "\r");
    q.In(Frame(1, 0, ""));
    q.In(Frame(2, 1, ""));
    ASSERT_EQ(q.sent.size(), 2u);
    EXPECT_EQ(q.sent[0].size(), 12u + 201);
    EXPECT_EQ(q.sent[1].size(), 12u + 101);
    EXPECT_EQ(q.s.Waiting(), 0u);
}

TEST(QuorinSession, MalformedRequestsAreIgnored)
{
    Session q;
    std::string badSum = Frame(1, 0, "x");
    badSum.back() ^= 1;
    std::string badLength = Frame(1, 0, "xy");
    badLength[10] = 3;
    for (const std::string &d : {badSum, badLength, std::string("P"), Hello.substr(0, 17), std::string()})
        q.In(d);
    EXPECT_TRUE(q.sent.empty());
    EXPECT_EQ(q.s.Counters().ignored, 5);
}

TEST(QuorinSession, FaultsOnDemand)
{
    // zeroSum tells whether the faulty reply still has a valid seal; the deltas compare it with
    // the good reply, so BadSeq answers 5 with 6 and Padded adds three bytes.
    struct Case {
        QuorinFault::Kind kind;
        bool sent;
        bool zeroSum;
        int seqDelta;
        int sizeDelta;
    } cases[] = {
        {QuorinFault::Kind::DropRequest, false, true, 0, 0},
        {QuorinFault::Kind::DropReply, false, true, 0, 0},
        {QuorinFault::Kind::BadSeq, true, true, 1, 0},
        {QuorinFault::Kind::BadSum, true, false, 0, 0},
        {QuorinFault::Kind::BadLength, true, true, 0, 0},
        {QuorinFault::Kind::Padded, true, true, 0, 3},
        {QuorinFault::Kind::BadRxCount, true, true, 0, 0},
    };
    for (const Case &c : cases) {
        Session q;
        q.s.AddFault({c.kind, 1});
        q.In(Frame(5, 0, "&3:STATE:X:c0\r"));
        ASSERT_EQ(q.sent.size(), c.sent ? 1u : 0u) << int(c.kind);
        // The fault is spent: the resend gets the true reply (or the frame is served now).
        q.In(Frame(5, 0, "&3:STATE:X:c0\r"));
        ASSERT_EQ(q.sent.size(), c.sent ? 2u : 1u) << int(c.kind);
        const std::string &good = q.sent.back();
        EXPECT_EQ(good[1], 5);
        // One delivery in each case, for different reasons: a dropped request is served only on
        // the resend, while otherwise the resend gets the stored reply.
        EXPECT_EQ(q.delivered.size(), 1u) << int(c.kind);
        // When nothing was sent at first, the only datagram is the good one and there is no faulty
        // reply to compare.
        if (!c.sent)
            continue;
        const std::string &bad = q.sent[0];
        EXPECT_NE(bad, good) << int(c.kind);
        EXPECT_EQ(SumsToZero(bad), c.zeroSum) << int(c.kind);
        EXPECT_EQ(int(uint8_t(bad[1])), 5 + c.seqDelta) << int(c.kind);
        EXPECT_EQ(int(bad.size()), int(good.size()) + c.sizeDelta) << int(c.kind);
    }
}

TEST(QuorinSession, SimulatorAnswersOverItsFramedSocket)
{
    auto o = simtest::TestOptions(false);
    o.transport = ctlsim::Transport::FramedUdp;
    ctlsim::ControllerSim sim(o);
    ASSERT_TRUE(sim.Start()) << sim.LastError();
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(sim.Port());
    inet_pton(AF_INET, o.addresses[2].c_str(), &to.sin_addr);
    // Sends one datagram and waits up to a second; a timeout or error gives an empty string, which
    // fails the size checks.
    auto ask = [&](const std::string &d) {
        ::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
        pollfd p{fd, POLLIN, 0};
        char buf[2048];
        if (::poll(&p, 1, 1000) <= 0)
            return std::string();
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, size_t(n)) : std::string();
    };
    EXPECT_EQ(ask(Hello).size(), 25u);
    const std::string r = ask(Frame(1, 0, "&2:STATE:X:df\r"));
    ::close(fd);
    // Must stop the test here, because substr throws when the start lies beyond the end.
    ASSERT_GT(r.size(), 12u);
    EXPECT_EQ(r.substr(11, 16), "*2:ZAHVAT:STATE=");
    EXPECT_EQ(sim.CountRequests(ctlsim::Device::Gripper, "STATE"), 1);
}
