// Builders and checks of the framed UDP link, byte for byte.

#include "control/quorin_transport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

// The tests pass Mac().data() from a temporary that lives only until the builder returns, so a
// builder has to copy the address; a kept pointer would dangle.
Bytes Mac()
{
    Bytes mac(QuorinMacSize);
    ParseMac(QuorinBroadcastMac, mac.data());
    return mac;
}

// A reply as a controller sends it: "P", seq, length less 4, rxCount, five bytes, m, payload, sum.
Bytes Reply(uint8_t seq, uint16_t rx, const std::string &payload)
{
    // Zero filling supplies bytes 5 to 9, and the sum is set last because it covers the rest. A
    // 21-byte payload makes a reply of 33 bytes, with 29 in byte 2 and 21 in byte 10.
    Bytes r(QuorinFrameOverhead + payload.size(), 0);
    r[0] = 'P';
    r[1] = seq;
    r[2] = static_cast<uint8_t>(r.size() - 4);
    r[3] = rx & 0xFF;
    r[4] = rx >> 8;
    r[10] = static_cast<uint8_t>(payload.size());
    std::copy(payload.begin(), payload.end(), r.begin() + 11);
    r.back() = QuorinCheckByte(r.data(), r.size() - 1);
    return r;
}

// Makes the sum right again after a change, so that a refusal is due to the changed field and not
// to the sum. The reply must hold at least one byte.
void Reseal(Bytes &r)
{
    r.back() = 0;
    r.back() = QuorinCheckByte(r.data(), r.size() - 1);
}

} // namespace

TEST(QuorinFrame, HelloIsTheGoldenEighteenBytes)
{
    uint8_t hello[QuorinHelloSize];
    EXPECT_EQ(BuildQuorinHello(hello, Mac().data(), 0), QuorinHelloSize);
    const Bytes golden{0x42, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00,
                       0x00, 0x06, 0x45, 0x01, 0x00, 0x00, 0x00, 0x00, 0x78};
    EXPECT_EQ(Bytes(hello, hello + QuorinHelloSize), golden);
}

TEST(QuorinFrame, FirstIdleFrameIsTheGoldenTwelveBytes)
{
    QuorinFrame frame;
    BuildQuorinFrame(frame, Mac().data(), 1, 0);
    ASSERT_TRUE(SetQuorinPayload(frame, nullptr, 0));
    SetQuorinFrameChecksum(frame);
    // Byte 7 is the seq, 8 and 9 the rxCount, 10 the payload length. The last byte brings the
    // total to a multiple of 256: 0x50 + 6 * 0xFF + 0x01 + 0xB5 = 1792 = 7 * 256.
    const Bytes golden{0x50, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, 0xB5};
    EXPECT_EQ(Bytes(frame.bytes, frame.bytes + frame.size), golden);
}

TEST(QuorinFrame, FrameCarriesRxCountLittleEndianAndSumsToZero)
{
    QuorinFrame frame;
    BuildQuorinFrame(frame, Mac().data(), 200, 0x1234);
    ASSERT_TRUE(SetQuorinPayload(frame, "&3:STATE:X:c0\r", 14));
    // Has to follow the payload, because the sum covers the text and its length byte.
    SetQuorinFrameChecksum(frame);
    ASSERT_EQ(frame.size, 26u);
    EXPECT_EQ(frame.bytes[7], 200);
    EXPECT_EQ(frame.bytes[8], 0x34);
    EXPECT_EQ(frame.bytes[9], 0x12);
    EXPECT_EQ(frame.bytes[10], 14);
    unsigned sum = 0;
    for (size_t i = 0; i < frame.size; ++i)
        sum += frame.bytes[i];
    EXPECT_EQ(sum % 256, 0u);
}

TEST(QuorinFrame, PayloadOf244FitsAnd245IsRefusedLeavingTheFrame)
{
    const std::string text(245, 'A');
    QuorinFrame frame;
    BuildQuorinFrame(frame, Mac().data(), 1, 0);
    ASSERT_TRUE(SetQuorinPayload(frame, text.data(), 244));
    EXPECT_EQ(frame.size, 256u);
    EXPECT_EQ(frame.bytes[10], 244);
    // 12 + 244 = 256 bytes is the largest frame. The refused call must change neither the size nor
    // byte 10.
    EXPECT_FALSE(SetQuorinPayload(frame, text.data(), 245));
    EXPECT_EQ(frame.size, 256u);
    EXPECT_EQ(frame.bytes[10], 244);
    EXPECT_TRUE(QuorinCarries(244));
    EXPECT_FALSE(QuorinCarries(245));
}

TEST(QuorinFrame, ParseMac)
{
    struct Case {
        const char *text;
        Bytes bytes;
        size_t filled;
    } cases[] = {
        {"FF-FF-FF-FF-FF-FF", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 6},
        {"01-a2-B3-c-D-0e", {0x01, 0xA2, 0xB3, 0x0C, 0x0D, 0x0E}, 6},
        {"1x2-:3 4-5-6-7-8", {0x12, 0x34, 0x05, 0x06, 0x07, 0x08}, 6}, // others skipped
        {"1-2-3-4-5-6-7-8", {1, 2, 3, 4, 5, 6}, 6},                    // at most six
        {"AB-CD", {0xAB, 0xCD, 0x99, 0x99, 0x99, 0x99}, 2},            // the rest untouched
        {"", {0x00, 0x99, 0x99, 0x99, 0x99, 0x99}, 1},                 // the end closes a byte
    };
    for (const Case &c : cases) {
        // The 0x99 filling shows which bytes ParseMac left alone. In the third case the x, the
        // colon and the space are skipped, which gives 0x12 and 0x34.
        Bytes mac(6, 0x99);
        EXPECT_EQ(ParseMac(c.text, mac.data()), c.filled) << c.text;
        EXPECT_EQ(mac, c.bytes) << c.text;
    }
}

TEST(QuorinFrame, HelloReplyNeedsItsMarkSeqLengthAndSum)
{
    Bytes good(25, 0);
    good[0] = 'B';
    good[1] = 0;
    good[2] = 21;
    Reseal(good);
    EXPECT_TRUE(IsQuorinHelloReply(good.data(), good.size(), 0));
    EXPECT_FALSE(IsQuorinHelloReply(good.data(), good.size(), 1)); // another hello's seq

    Bytes field20 = good;
    field20[2] = 20;
    Reseal(field20);
    Bytes badSum = good;
    badSum.back() ^= 1;
    Bytes mark = good;
    mark[0] = 'P';
    Reseal(mark);
    Bytes longer = good;
    // The added zero keeps the sum right, so only the size, 26 instead of 25, can give this one
    // away.
    longer.push_back(0);
    for (const Bytes *b : {&field20, &badSum, &mark, &longer})
        EXPECT_FALSE(IsQuorinHelloReply(b->data(), b->size(), 0));
    EXPECT_FALSE(IsQuorinHelloReply(good.data(), 24, 0));
}

TEST(QuorinFrame, ReplyIsCheckedFieldByField)
{
    size_t m = 0;
    const Bytes good = Reply(7, 0x0102, "*3:LIFT:STATE=S10:aa\r");
    ASSERT_TRUE(IsQuorinReply(good.data(), good.size(), 7, 0x0102, &m));
    EXPECT_EQ(m, 21u);
    const Bytes empty = Reply(7, 0x0102, "");
    EXPECT_TRUE(IsQuorinReply(empty.data(), empty.size(), 7, 0x0102, &m));
    EXPECT_EQ(m, 0u);

    struct Case {
        const char *what;
        Bytes bytes;
    };
    std::vector<Case> cases;
    auto spoil = [&](const char *what, auto change, bool reseal = true) {
        Bytes b = good;
        change(b);
        if (reseal)
            Reseal(b);
        cases.push_back({what, b});
    };
    spoil("mark", [](Bytes &b) { b[0] = 'B'; });
    spoil("older seq", [](Bytes &b) { b[1] = 6; });
    spoil("rxCount low", [](Bytes &b) { b[3] ^= 1; });
    spoil("rxCount high", [](Bytes &b) { b[4] ^= 1; });
    spoil(
        "sum", [](Bytes &b) { b.back() ^= 0x40; }, false);
    // Length fields that claim more than arrived (a cut datagram) or less (padding).
    spoil("byte 2 longer", [](Bytes &b) { b[2] += 3; });
    spoil("byte 10 longer", [](Bytes &b) { b[10] += 3; });
    // The two fields agree with each other, 32 and 24 both describing a reply of 36 bytes, so only
    // a comparison with the 33 bytes that arrived can refuse it.
    spoil("both longer", [](Bytes &b) { b[2] += 3, b[10] += 3; });
    spoil("both shorter", [](Bytes &b) { b[2] -= 3, b[10] -= 3; });
    spoil(
        "padded", [](Bytes &b) { b.insert(b.end(), 3, 0); }, false);
    // Reseal turns the last payload byte into a new sum, so the 32 bytes add up and only the
    // length fields, which still describe 33, are wrong.
    spoil("cut", [](Bytes &b) { b.pop_back(); });
    cases.push_back({"header only", Bytes(good.begin(), good.begin() + 11)});
    // An empty vector may return a null data(), so the size has to be tested before a byte is
    // read.
    cases.push_back({"nothing", {}});
    for (const Case &c : cases)
        EXPECT_FALSE(IsQuorinReply(c.bytes.data(), c.bytes.size(), 7, 0x0102)) << c.what;
}
