// The framed UDP link on a fake clock against a stand-in controller of our own, so every
// datagram and every time step is seen.

#include "control/quorin_transport.h"
#include "link_test_support.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace linktest;

namespace
{

using Bytes = std::string;

// The length is passed because the bytes contain zeros: a string built from the bare pointer would
// end after the seventh byte.
const Bytes GoldenHello("\x42\xFF\xFF\xFF\xFF\xFF\xFF\x00\x00\x00\x06\x45\x01\x00\x00\x00\x00\x78", 18);
const Bytes GoldenFirstFrame("\x50\xFF\xFF\xFF\xFF\xFF\xFF\x01\x00\x00\x00\xB5", 12);

// Works out the sum without QuorinCheckByte, so the link is held against a second calculation. The
// outer % 256 turns 0x100 into 0 when the bytes already add up to a multiple of 256. For
// HelloReply(0) the sum is 0x42 + 21 = 87 and the last byte becomes 169.
void Seal(Bytes &b)
{
    b.back() = 0;
    unsigned sum = 0;
    for (unsigned char c : b)
        sum += c;
    b.back() = static_cast<char>((0x100 - sum % 256) % 256);
}

// A good reply has rest = 25 - 4 = 21. Another value makes a reply that is wrong in that field
// alone, since the sum is made to fit it.
Bytes HelloReply(uint8_t seq, uint8_t rest = 21)
{
    Bytes r(25, '\0');
    r[0] = 'B';
    r[1] = static_cast<char>(seq);
    r[2] = static_cast<char>(rest);
    Seal(r);
    return r;
}

Bytes DataReply(uint8_t seq, uint16_t rx, const std::string &payload)
{
    Bytes r(12 + payload.size(), '\0');
    r[0] = 'P';
    r[1] = static_cast<char>(seq);
    r[2] = static_cast<char>(r.size() - 4);
    r[3] = static_cast<char>(rx & 0xFF);
    r[4] = static_cast<char>(rx >> 8);
    r[10] = static_cast<char>(payload.size());
    r.replace(11, payload.size(), payload);
    Seal(r);
    return r;
}

// Frames of the link carry the seq at byte 7, after the mark and six address bytes; replies carry
// it at byte 1.
uint8_t SeqOf(const Bytes &frame)
{
    return static_cast<uint8_t>(frame[7]);
}

uint16_t RxOf(const Bytes &frame)
{
    // Both bytes pass through uint8_t first: where char is signed, a low byte of 0xFF would become
    // -1 and fill the high byte too, reading 255 as 65535.
    return static_cast<uint16_t>(static_cast<uint8_t>(frame[8]) | (static_cast<uint8_t>(frame[9]) << 8));
}

// The link against a stand-in on a loopback address of its own, with the fake clock.
struct QuorinLink : ::testing::Test {
    // clock and conn stand before link and so are destroyed after it; link reads them through the
    // functions it was given.
    FakeClock clock;
    UdpPeer peer;
    CONN_SETTINGS conn;
    std::unique_ptr<COMMANDER> link;
    std::vector<std::string> notes;

    void SetUp() override
    {
        ASSERT_TRUE(peer.Open("127.0.0.41", 0));
        // Port 0 lets the system choose a port, so the peer must be open before conn can name it.
        // The link stays closed here, which lets a test watch the first hello itself.
        conn =
            Conn(CONN_SETTINGS::TypeQuorin, ntohs(peer.socket.LocalAddress().sin_port), "127.0.0.41", "", "");
        link = std::make_unique<COMMANDER>([this] { return conn; }, clock.Fn());
    }

    QuorinTransport &Q() { return *dynamic_cast<QuorinTransport *>(link->Transport()); }

    // Opens, answers the hello and takes the first data frame.
    void Connect()
    {
        // On return the frame with seq 1 and rxCount 0 has been taken by the peer but not
        // answered, so the tests start with one frame pending.
        link->Open();
        ASSERT_EQ(link->State(), LinkOpening);
        ASSERT_EQ(peer.Receive(), GoldenHello);
        Q().SetNote([this](const std::string &t) { notes.push_back(t); });
        ASSERT_TRUE(peer.Reply(HelloReply(0)));
        ASSERT_TRUE(PollUntil(
            *link, [&] { return link->State() == LinkConnected; }, 1000));
        ASSERT_EQ(peer.Receive(), GoldenFirstFrame);
    }

    // Moves the fake clock on and polls once.
    void At(uint32_t ms)
    {
        clock.now = ms;
        link->Poll();
    }

    // The reply to a frame arrives and the link takes it.
    void Answer(const Bytes &frame, const std::string &payload = {})
    {
        // The reply travels over a real socket, so the link is polled until rxCount moves, the
        // sign that it accepted the reply. A rejected reply leaves rxCount alone and the wait
        // fails.
        const uint16_t before = Q().RxCount();
        ASSERT_TRUE(peer.Reply(DataReply(SeqOf(frame), RxOf(frame), payload)));
        ASSERT_TRUE(PollUntil(
            *link, [&] { return Q().RxCount() != before; }, 1000));
    }
};

} // namespace

TEST_F(QuorinLink, HelloRepliesThatFailTheCheckKeepItOpeningAndANewHelloFollows500MsLater)
{
    link->Open();
    ASSERT_EQ(peer.Receive(), GoldenHello);
    const auto firstPort = peer.sender.sin_port;
    // The three replies are wrong in the length field, the seq and the sum. Each round takes 500
    // ms of fake time, so new hellos leave 500, 1000 and 1500 ms after the first.
    for (const Bytes &bad : {HelloReply(0, 20), HelloReply(1), [] {
                                 Bytes b = HelloReply(0);
                                 b.back() ^= 1;
                                 return b;
                             }()}) {
        ASSERT_TRUE(peer.Reply(bad));
        At(clock.now + 499);
        EXPECT_EQ(link->State(), LinkOpening);
        EXPECT_EQ(peer.Receive(20), "") << "no hello before 500 ms";
        At(clock.now + 1);
        EXPECT_EQ(link->State(), LinkOpening);
        EXPECT_EQ(peer.Receive(), GoldenHello);
    }
    // Each retry comes from a fresh socket.
    EXPECT_NE(peer.sender.sin_port, firstPort);
    ASSERT_TRUE(peer.Reply(HelloReply(0)));
    ASSERT_TRUE(PollUntil(
        *link, [&] { return link->State() == LinkConnected; }, 1000));
    EXPECT_EQ(peer.Receive(), GoldenFirstFrame);
}

TEST_F(QuorinLink, HandshakeClearsTextQueuedWhileOpening)
{
    link->Open();
    ASSERT_EQ(peer.Receive(), GoldenHello);
    // If the handshake kept this text, the first frame would have 26 bytes instead of the golden
    // 12.
    link->Transmitter().PutBlock("&3:STATE:X:c0\r", 14);
    ASSERT_TRUE(peer.Reply(HelloReply(0)));
    ASSERT_TRUE(PollUntil(
        *link, [&] { return link->State() == LinkConnected; }, 1000));
    EXPECT_EQ(peer.Receive(), GoldenFirstFrame);
    EXPECT_EQ(link->Transmitter().Count(), 0u);
}

TEST_F(QuorinLink, UnansweredFrameIsSentSixTimesThenGivenUp)
{
    Connect();
    std::vector<uint32_t> sent{0};
    // Steps of 1 ms show each send at its exact time. The send in Connect() counts as the one at
    // 0, five resends follow up to 500, and at 600 the frame is given up.
    for (uint32_t t = 1; t <= 700; ++t) {
        At(t);
        const Bytes got = peer.Receive(0);
        if (got.empty())
            continue;
        if (got == GoldenFirstFrame) {
            sent.push_back(t);
            continue;
        }
        // The next frame: seq 2, rxCount moved on by the given-up frame.
        EXPECT_EQ(sent, (std::vector<uint32_t>{0, 100, 200, 300, 400, 500}));
        EXPECT_EQ(t, 600u);
        EXPECT_EQ(SeqOf(got), 2);
        EXPECT_EQ(RxOf(got), 1);
        EXPECT_EQ(Q().Resends(), 0);
        return;
    }
    FAIL() << "no new frame after the resends";
}

TEST_F(QuorinLink, ReplyToAnOlderSeqIsFlushedAndTheFrameResent)
{
    Connect();
    // Only the seq is wrong, 0 where the pending frame has 1. The text must stay out of the
    // receiver, and the resend still falls at 100 ms.
    ASSERT_TRUE(peer.Reply(DataReply(0, 0, "*3:LIFT:STATE=S10:aa\r")));
    ASSERT_TRUE(PollUntil(
        *link, [&] { return Q().RepliesRejected() == 1; }, 1000));
    EXPECT_EQ(Q().RxCount(), 0);
    EXPECT_EQ(link->Receiver().Count(), 0u);
    At(99);
    EXPECT_EQ(peer.Receive(0), "");
    At(100);
    EXPECT_EQ(peer.Receive(), GoldenFirstFrame);
}

TEST_F(QuorinLink, ValidReplyFillsTheRingAndAnIdleFrameFollowsAfter200Ms)
{
    Connect();
    Answer(GoldenFirstFrame, "*3:LIFT:STATE=S10:aa\r");
    EXPECT_EQ(Q().RxCount(), 1);
    EXPECT_EQ(link->Receiver().Lines(), 1);
    At(199);
    EXPECT_EQ(peer.Receive(0), "");
    At(200);
    const Bytes next = peer.Receive();
    ASSERT_EQ(next.size(), 12u);
    EXPECT_EQ(SeqOf(next), 2);
    EXPECT_EQ(RxOf(next), 1);
}

TEST_F(QuorinLink, WaitingTextGoesOutAsSoonAsTheLastFrameIsAnswered)
{
    Connect();
    link->Send(State(3), true);
    EXPECT_EQ(peer.Receive(0), "") << "stop and wait: the first frame is still unanswered";
    // The clock stands still, so the text leaves on the answer itself and does not wait for the
    // 200 ms of an idle frame.
    Answer(GoldenFirstFrame);
    const Bytes next = peer.Receive();
    EXPECT_EQ(next.substr(11, next.size() - 12), State(3) + "\r");
    EXPECT_EQ(SeqOf(next), 2);
}

TEST_F(QuorinLink, MalformedRepliesLetNothingIntoTheRing)
{
    Connect();
    const Bytes good = DataReply(1, 0, "*3:LIFT:STATE=S10:aa\r");
    std::vector<Bytes> bad;
    auto spoil = [&](auto change, bool reseal = true) {
        Bytes b = good;
        change(b);
        if (reseal)
            Seal(b);
        bad.push_back(b);
    };
    spoil([](Bytes &b) { b[0] = 'B'; });
    spoil([](Bytes &b) { b[1] = 2; });
    spoil([](Bytes &b) { b[3] = 1; });
    spoil([](Bytes &b) { b.back() ^= 1; }, false);
    spoil([](Bytes &b) { b[2] += 3, b[10] += 3; });
    spoil([](Bytes &b) { b.append(3, '\0'); }, false);
    spoil([](Bytes &b) { b.resize(b.size() - 4); });
    spoil([](Bytes &b) { b.append(3000, 'x'); }); // longer than any read
    bad.push_back(Bytes(5, 'P'));
    // Each bad reply must raise the count by exactly one. No fake time passes, so no resend mixes
    // in and the first frame stays pending for the good reply.
    for (size_t i = 0; i < bad.size(); ++i) {
        ASSERT_TRUE(peer.Reply(bad[i]));
        ASSERT_TRUE(PollUntil(
            *link, [&] { return Q().RepliesRejected() == static_cast<long>(i + 1); }, 1000))
            << i;
    }
    EXPECT_EQ(Q().RxCount(), 0);
    EXPECT_EQ(link->Receiver().Count(), 0u);
    // The good reply is still taken afterwards.
    Answer(GoldenFirstFrame, "*3:LIFT:STATE=S10:aa\r");
    EXPECT_EQ(link->Receiver().Lines(), 1);
}

TEST_F(QuorinLink, SeqWrapsFrom255To0)
{
    Connect();
    Bytes frame = GoldenFirstFrame;
    for (int i = 1; i < 256; ++i) {
        Answer(frame);
        // With text waiting, the next frame need not wait for the idle time. Nothing polls before
        // Receive(), so the loop relies on Send() putting the frame out at once.
        link->Send(State(1), true);
        frame = peer.Receive();
        ASSERT_EQ(SeqOf(frame), static_cast<uint8_t>(i + 1)) << i;
    }
    // The round with i = 255 reaches 256, which is 0 in one byte; rxCount has 16 bits and goes on
    // to 256 below.
    EXPECT_EQ(SeqOf(frame), 0);
    EXPECT_EQ(RxOf(frame), 255);
    Answer(frame, "*1:NOSIT:GO=1:9a\r");
    EXPECT_EQ(Q().RxCount(), 256);
    EXPECT_EQ(link->Receiver().Lines(), 1);
}

TEST_F(QuorinLink, Text244BytesTravelsAnd245IsDroppedWithANote)
{
    Connect();
    const std::string fits(243, 'A');
    ASSERT_TRUE(link->Transmitter().PutBlock((fits + "\r").data(), 244));
    Answer(GoldenFirstFrame);
    const Bytes full = peer.Receive();
    ASSERT_EQ(full.size(), 256u);
    EXPECT_EQ(full.substr(11, 244), fits + "\r");
    EXPECT_TRUE(notes.empty());

    const std::string tooLong(244, 'B');
    // Put into the ring directly, because Send() refuses such a line. At 245 bytes it exceeds the
    // 244 of a frame, so it is thrown away and an empty frame goes out instead.
    ASSERT_TRUE(link->Transmitter().PutBlock((tooLong + "\r").data(), 245));
    Answer(full);
    const Bytes empty = peer.Receive();
    EXPECT_EQ(empty.size(), 12u);
    EXPECT_EQ(link->Transmitter().Count(), 0u);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("245"), std::string::npos);
    EXPECT_EQ(Q().BytesDropped(), 245u);
}

TEST_F(QuorinLink, LinesThatTogetherExceedAFrameGoInTurn)
{
    Connect();
    const std::string a(150, 'A'), b(150, 'B');
    // Each line has 151 bytes with its end mark, and 302 do not fit into 244, so the text is split
    // at the line end and not at the frame's limit.
    link->Transmitter().PutBlock((a + "\r" + b + "\r").data(), 302);
    Answer(GoldenFirstFrame);
    const Bytes first = peer.Receive();
    EXPECT_EQ(first.substr(11, first.size() - 12), a + "\r");
    Answer(first);
    const Bytes second = peer.Receive();
    EXPECT_EQ(second.substr(11, second.size() - 12), b + "\r");
    EXPECT_TRUE(notes.empty());
}

TEST_F(QuorinLink, SendRefusesALineNoFrameCanCarry)
{
    Connect();
    EXPECT_TRUE(link->Send(std::string(243, 'A'), true));
    // The first frame is still pending, so the accepted line waits in the ring. Without this the
    // zero count at the end could not show that the refused lines left nothing.
    link->Transmitter().Clear();
    EXPECT_FALSE(link->Send(std::string(244, 'A'), true));
    EXPECT_FALSE(link->Send(":" + std::string(299, '0'), false)); // a firmware line
    EXPECT_EQ(link->Transmitter().Count(), 0u);
}
