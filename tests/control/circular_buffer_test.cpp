/*
 * These tests feed text into the ring through its single-byte, whole-text and block writers, then
 * read it back as lines, blocks or single bytes. Between the steps they compare the byte count and
 * the count of carriage returns with what must remain. Most cases run on one thread with a fresh
 * ring; the last shares one ring between a writer and a reader. The constructor's flag decides
 * whether start and stop characters act on stored text or are plain text.
 */
#include "control/circular_buffer.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace
{

// Refused bytes are skipped here and the rest still goes in, unlike PutBlock, which ends at the
// first one.
void Put(CIRCULAR_BUFFER_SYNC &ring, const std::string &text)
{
    ring.PutAll(text.data(), text.size());
}

std::string Line(CIRCULAR_BUFFER_SYNC &ring, size_t size = 1024)
{
    // The 0x7f fill makes a wrong length show up, since bytes the ring did not write would appear
    // in the result.
    std::string buf(size, '\x7f');
    const size_t n = ring.GetLine(buf.data(), size);
    return buf.substr(0, n);
}

std::string All(CIRCULAR_BUFFER_SYNC &ring)
{
    std::string buf(CIRCULAR_BUFFER_SYNC::Size, 0);
    // TakeBlock returns the number of bytes it copied, and the resize cuts the string to that.
    buf.resize(ring.TakeBlock(buf.data(), buf.size()));
    return buf;
}

} // namespace

TEST(CircularBuffer, StoresHighBytesAndRefusesControlBytesButCR)
{
    CIRCULAR_BUFFER_SYNC ring;
    EXPECT_TRUE(ring.Put(200));
    EXPECT_FALSE(ring.Put('\n'));
    EXPECT_FALSE(ring.Put(0));
    EXPECT_FALSE(ring.Put(31));
    EXPECT_TRUE(ring.Put('\r'));
    EXPECT_EQ(ring.Count(), 2u);
    EXPECT_EQ(ring.Lines(), 1);
    // 200 is 0xC8. The CR ends the line and is counted in Count, but GetLine leaves it out of the
    // text.
    EXPECT_EQ(Line(ring), "\xc8");
    EXPECT_EQ(ring.Lines(), 0);
}

// Reply starts drop only the unfinished text before them; complete replies stay.
TEST(CircularBuffer, ReplyStartDropsOnlyTheUnfinishedText)
{
    struct Case {
        const char *input;
        std::vector<std::string> lines;
    } cases[] = {
        {"garbage*1:OK:1a\r", {"*1:OK:1a"}}, {"*1:PART*2:OK\r", {"*2:OK"}},
        {"*1:A\r*2:B\r", {"*1:A", "*2:B"}},  {"*1:A\rjunk$3:C\r", {"*1:A", "$3:C"}},
        {"*1:A\x01\x02:B\n\r", {"*1:A:B"}},
    };
    for (const Case &c : cases) {
        CIRCULAR_BUFFER_SYNC ring;
        Put(ring, c.input);
        std::vector<std::string> got;
        // Each GetLine takes one complete line, so the loop ends when no CR is left in the ring.
        while (ring.Lines() > 0)
            got.push_back(Line(ring));
        EXPECT_EQ(got, c.lines) << c.input;
    }
}

TEST(CircularBuffer, StopClearsTheRingAndIsALine)
{
    CIRCULAR_BUFFER_SYNC ring;
    // One complete line and one unfinished line wait here, and the stop has to remove both.
    Put(ring, "&1:STATE:X:de\r&2:PART");
    EXPECT_TRUE(ring.Put('%'));
    EXPECT_TRUE(ring.Put('\r'));
    // The stop stores its own CR, so the CR put after it is the second one: three bytes and
    // nothing from before.
    EXPECT_EQ(All(ring), "%\r\r");
}

TEST(CircularBuffer, WithoutControllerRulesStartsAndStopsAreText)
{
    CIRCULAR_BUFFER_SYNC ring(false);
    Put(ring, "A*B$C%D\r");
    EXPECT_EQ(Line(ring), "A*B$C%D");
}

TEST(CircularBuffer, PutBlockStopsAtARefusedByte)
{
    CIRCULAR_BUFFER_SYNC ring;
    EXPECT_FALSE(ring.PutBlock("ab\ncd", 5));
    EXPECT_EQ(ring.Count(), 2u);
}

TEST(CircularBuffer, FullRingRefusesAndKeepsWhatItStored)
{
    CIRCULAR_BUFFER_SYNC ring;
    const std::string block(CIRCULAR_BUFFER_SYNC::Capacity + 10, 'a');
    // The first Capacity bytes are stored and the next one is refused, which ends the block with
    // 'a' bytes left over.
    EXPECT_FALSE(ring.PutBlock(block.data(), block.size()));
    EXPECT_EQ(ring.Count(), CIRCULAR_BUFFER_SYNC::Capacity);
    EXPECT_FALSE(ring.Put('a'));
    // The cut line never completes: its CR drops it, and the ring is usable again.
    EXPECT_FALSE(ring.Put('\r'));
    EXPECT_EQ(ring.Count(), 0u);
    Put(ring, "next\r");
    EXPECT_EQ(Line(ring), "next");
}

TEST(CircularBuffer, OverflowNeverCostsCompleteLines)
{
    CIRCULAR_BUFFER_SYNC ring;
    Put(ring, "*1:FIRST\r");
    const std::string flood(CIRCULAR_BUFFER_SYNC::Capacity, 'x');
    Put(ring, "*2:");
    EXPECT_FALSE(ring.PutBlock(flood.data(), flood.size()));
    // The tail belongs to the cut line and goes with it up to this CR; only then does storing
    // start again with "*3:".
    Put(ring, "tail of the cut line\r");
    Put(ring, "*3:AFTER\r");
    EXPECT_EQ(Line(ring), "*1:FIRST");
    EXPECT_EQ(Line(ring), "*3:AFTER");
    EXPECT_EQ(ring.Lines(), 0);
    EXPECT_EQ(ring.Count(), 0u);
}

// Changed on purpose: a reader's small buffer loses only the line that does not fit.
TEST(CircularBuffer, GetLineDropsOnlyALineTooLongForTheBuffer)
{
    CIRCULAR_BUFFER_SYNC ring(false);
    const std::string a(49, 'a'), b(49, 'b');
    Put(ring, a + "\r" + b + "\r"); // 100 bytes, two lines
    // Both lines together exceed the 80-byte buffer, but each is measured alone: 49 characters
    // fit.
    EXPECT_EQ(Line(ring, 80), a);
    EXPECT_EQ(Line(ring, 80), b);

    const std::string longLine(80, 'L');
    Put(ring, longLine + "\rshort\r");
    EXPECT_EQ(Line(ring, 80), "short");
    Put(ring, longLine + "\r");
    // 80 characters do not fit a buffer of 80. The line is removed and the result is 0, the same
    // as when nothing waits.
    EXPECT_EQ(Line(ring, 80), "");
    EXPECT_EQ(ring.Count(), 0u);
    EXPECT_EQ(Line(ring, 81), ""); // nothing waits
    Put(ring, "x\r");
    // A read with no room at all leaves the line in place instead of dropping it as too long.
    EXPECT_EQ(ring.GetLine(nullptr, 0), 0u);
    EXPECT_EQ(ring.Lines(), 1);
}

TEST(CircularBuffer, GetLineWaitsForTheLineEnd)
{
    CIRCULAR_BUFFER_SYNC ring;
    Put(ring, "*1:HALF");
    EXPECT_EQ(Line(ring), "");
    EXPECT_EQ(ring.Count(), 7u);
    Put(ring, "\r");
    EXPECT_EQ(Line(ring), "*1:HALF");
}

TEST(CircularBuffer, BlocksAndBytesKeepTheLineCount)
{
    CIRCULAR_BUFFER_SYNC ring;
    Put(ring, "ab\rcd\r");
    char buf[8] = {};
    // Six bytes are stored, so a request for seven fails and takes nothing; the next one takes
    // "ab\r" and with it one line.
    EXPECT_FALSE(ring.GetBlock(buf, 7));
    EXPECT_EQ(ring.Count(), 6u);
    EXPECT_TRUE(ring.GetBlock(buf, 3));
    EXPECT_EQ(ring.Lines(), 1);
    uint8_t byte = 0;
    EXPECT_TRUE(ring.GetByte(byte));
    EXPECT_EQ(byte, 'c');
    ring.Clear();
    EXPECT_FALSE(ring.GetByte(byte));
    EXPECT_EQ(ring.Lines(), 0);
}

TEST(CircularBuffer, TakeLinesKeepsLinesWhole)
{
    CIRCULAR_BUFFER_SYNC ring(false);
    Put(ring, "0123456789\rabcdefghij\rrest");
    char buf[32];
    // The first line is 11 bytes with its CR; adding the second would make 22, more than 15.
    EXPECT_EQ(ring.TakeLines(buf, 15), 11u); // the second line waits for the next transfer
    EXPECT_EQ(std::string(buf, 11), "0123456789\r");
    EXPECT_EQ(ring.TakeLines(buf, 5), 0u);  // too long alone: dropped
    EXPECT_EQ(ring.TakeLines(buf, 32), 4u); // text without a CR goes as it stands
    EXPECT_EQ(std::string(buf, 4), "rest");
    EXPECT_EQ(ring.Count(), 0u);
}

TEST(CircularBuffer, WrapsAroundItsEnd)
{
    CIRCULAR_BUFFER_SYNC ring(false);
    const std::string line(1000, 'w');
    // Each round stores and removes 1001 bytes, 20020 in all, so the ring never holds more than
    // one line.
    for (int i = 0; i < 20; ++i) {
        Put(ring, line + "\r");
        ASSERT_EQ(Line(ring), line);
    }
    EXPECT_EQ(ring.Count(), 0u);
}

TEST(CircularBuffer, OneWriterOneReaderInTwoThreads)
{
    CIRCULAR_BUFFER_SYNC ring(false);
    const int total = 20000;
    std::thread writer([&] {
        for (int i = 0; i < total;) {
            const std::string line = std::to_string(i) + "\r";
            // Only this thread adds bytes, so free space can only grow after the check. The block
            // therefore fits whole, and no number is lost from the sequence the reader expects.
            if (ring.Count() + line.size() <= CIRCULAR_BUFFER_SYNC::Capacity) {
                ring.PutBlock(line.data(), line.size());
                ++i;
            } else {
                std::this_thread::yield();
            }
        }
    });
    int expected = 0;
    while (expected < total) {
        // The longest number is 19999, five digits, so no line is dropped for want of room.
        char buf[16];
        if (ring.Lines() == 0) {
            std::this_thread::yield();
            continue;
        }
        const size_t n = ring.GetLine(buf, sizeof buf);
        ASSERT_EQ(std::string(buf, n), std::to_string(expected));
        ++expected;
    }
    writer.join();
}
