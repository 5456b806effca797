/*
 * Drives a log through a temporary file and compares the bytes on disk. Text that begins with a
 * line break is an entry and starts a line with a time stamp; other text is a piece, put on the
 * current line after a semicolon, from column forty on. The clock is frozen, so the stamp is a
 * fixed 15 characters. Later tests cover switching the log on and off, moving its content aside
 * and back, cutting off a marked head, writing from two threads, and gathering entries in memory
 * before they are written.
 */
#include "base/serial_log.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <chrono>
#include <thread>
#include <vector>

namespace
{

// Binary mode keeps the \r\n pairs and the single-byte letters as they lie on disk. A file that
// cannot be opened reads as an empty string, so an empty result does not prove that the file
// exists.
std::string ReadBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The values are captured by copy, so the returned clock outlives this call and gives the same
// time whenever it is asked.
LocalClock FixedClock(int h, int m, int s, int ms)
{
    return [=] {
        LocalTime t;
        t.year = 2026;
        t.month = 12;
        t.day = 15;
        t.hour = h;
        t.minute = m;
        t.second = s;
        t.msec = ms;
        return t;
    };
}

class SerialLogTest : public ::testing::Test
{
protected:
    // Members are built in this order: the path needs the folder and the log needs the path.
    // Destruction runs backwards, so the log goes before its folder.
    vexa3::test::TempDir dir;
    std::string path = dir.path() + "wh.log";
    SERIAL_LOG log{path, FixedClock(9, 5, 3, 7)};
};

TEST_F(SerialLogTest, EntryStartsAStampedLine)
{
    log.SetActive(true);
    ASSERT_TRUE(log.IsActive());
    log.Write("\nABC");
    EXPECT_EQ(ReadBytes(path), "\r\n09:05:03:007:  ABC");
    // The column counts text only: the 15 characters of the stamp are left out, so ABC gives 3.
    EXPECT_EQ(log.GetColumn(), 3);
}

TEST_F(SerialLogTest, PiecesAreFilledToColumnForty)
{
    log.SetActive(true);
    log.Write("\nABC");
    log.Write("x");
    log.Write("yz");
    // ABC ends at column 3, so 37 blanks reach 40. Then ;x takes two columns and ;yz three, which
    // gives 45; the second piece gets no filling because the line is already past 40.
    EXPECT_EQ(ReadBytes(path), "\r\n09:05:03:007:  ABC" + std::string(37, ' ') + ";x;yz");
    EXPECT_EQ(log.GetColumn(), 45);
}

TEST_F(SerialLogTest, PieceAfterLongEntryFollowsAtOnce)
{
    log.SetActive(true);
    // 45 characters are already beyond column 40, so the semicolon follows with no blank between.
    std::string entry(45, 'e');
    log.Write("\n" + entry);
    log.Write("p");
    EXPECT_EQ(ReadBytes(path), "\r\n09:05:03:007:  " + entry + ";p");
}

// A text of several lines (a server's error with its detail, a list of findings) never
// leaves a line without its time: each further line is stamped, empty ones are left out.
TEST_F(SerialLogTest, EveryLineOfAnEntryOrAPieceIsStamped)
{
    log.SetActive(true);
    // The closing line break opens no line of its own, so p lands on the DETAIL line: 12
    // characters there, 28 blanks to column 40. The q after the break inside the piece gets a
    // stamp instead of a semicolon.
    log.Write("\nDATABASE ERROR: x ERROR:  bad\nDETAIL:  why\n");
    log.Write("p\r\nq");
    log.Write("\nS\r\rT");
    const std::string stamp = "\r\n09:05:03:007:  ";
    EXPECT_EQ(ReadBytes(path), stamp + "DATABASE ERROR: x ERROR:  bad" + stamp + "DETAIL:  why" +
                                   std::string(28, ' ') + ";p" + stamp + "q" + stamp + "S" + stamp + "T");
    EXPECT_EQ(log.GetColumn(), 1);
}

TEST_F(SerialLogTest, ColumnCountsCharactersAndFileIsCp1251)
{
    log.SetActive(true);
    // Counting UTF-8 bytes would make this word 12 wide and leave 28 blanks; counting letters
    // leaves 34.
    log.Write("\nОШИБКА");
    log.Write("x");
    // Six Cyrillic letters: 34 blanks, one byte per letter on disk.
    EXPECT_EQ(ReadBytes(path), "\r\n09:05:03:007:  \xCE\xD8\xC8\xC1\xCA\xC0" + std::string(34, ' ') + ";x");
    EXPECT_EQ(log.GetColumn(), 42);
}

TEST_F(SerialLogTest, PieceBeforeAnyEntryLandsOnFirstLine)
{
    log.SetActive(true);
    // No entry has opened a line yet, so there is neither a line break nor a stamp, just the
    // blanks from column 0.
    log.Write("x");
    EXPECT_EQ(ReadBytes(path), std::string(40, ' ') + ";x");
}

TEST_F(SerialLogTest, InactiveLogWritesNothing)
{
    EXPECT_EQ(log.GetSize(), 0u);
    log.Write("\nABC");
    EXPECT_FALSE(std::filesystem::exists(path));

    log.SetActive(true);
    log.Write("\nABC");
    EXPECT_GT(log.GetSize(), 0u);
    log.SetActive(false);
    // The file still holds ABC here, yet an inactive log reports size 0.
    EXPECT_EQ(log.GetSize(), 0u);
    // With the file removed, its absence at the end proves that neither Write nor WriteStamp
    // creates it again while the log is off.
    std::filesystem::remove(path);
    log.Write("\nDEF");
    log.WriteStamp();
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(SerialLogTest, ReopenAppends)
{
    log.SetActive(true);
    log.Write("\nA");
    // Switching on a log that is already on must not empty its file: B follows A.
    log.SetActive(true);
    log.Write("\nB");
    EXPECT_EQ(ReadBytes(path), "\r\n09:05:03:007:  A\r\n09:05:03:007:  B");
}

// Neither an empty path nor a path in a missing folder can be opened; the log then stays off, and
// a later write leaves its size at 0.
TEST(SerialLogOpen, UnopenableFileStaysInactive)
{
    vexa3::test::TempDir dir;
    SERIAL_LOG none("");
    none.SetActive(true);
    EXPECT_FALSE(none.IsActive());
    SERIAL_LOG missingFolder(dir.path() + "no/such/folder/wh.log");
    missingFolder.SetActive(true);
    EXPECT_FALSE(missingFolder.IsActive());
    missingFolder.Write("\nABC");
    EXPECT_EQ(missingFolder.GetSize(), 0u);
}

// TakeAside moves what is written so far to the second file and leaves the log going on an empty
// one. PutBack joins them with the older content first, A before B, and removes the second file; C
// shows that the log still appends at the end.
TEST_F(SerialLogTest, TakeAsideStartsAFreshFileAndPutBackRestoresOrder)
{
    std::string aside = dir.path() + "wh.log.snap";
    log.SetActive(true);
    log.Write("\nA");
    ASSERT_TRUE(log.TakeAside(aside));
    EXPECT_EQ(ReadBytes(aside), "\r\n09:05:03:007:  A");
    EXPECT_EQ(log.GetSize(), 0u);
    log.Write("\nB");
    ASSERT_TRUE(log.PutBack(aside));
    EXPECT_FALSE(std::filesystem::exists(aside));
    log.Write("\nC");
    EXPECT_EQ(ReadBytes(path), "\r\n09:05:03:007:  A\r\n09:05:03:007:  B\r\n09:05:03:007:  C");
}

TEST_F(SerialLogTest, TakeAsideKeepsUnfinishedEarlierContentFirst)
{
    std::string aside = dir.path() + "wh.log.snap";
    // The temporary stream is closed at the end of this statement, so its bytes are on disk before
    // TakeAside looks. The new content goes behind them instead of replacing them.
    std::ofstream(aside, std::ios::binary) << "old";
    log.SetActive(true);
    log.Write("\nA");
    ASSERT_TRUE(log.TakeAside(aside));
    EXPECT_EQ(ReadBytes(aside), "old\r\n09:05:03:007:  A");
    EXPECT_EQ(log.GetSize(), 0u);
    EXPECT_TRUE(log.IsActive());
}

TEST_F(SerialLogTest, TakeAsideRefusedWhileInactive)
{
    EXPECT_FALSE(log.TakeAside(dir.path() + "wh.log.snap"));
}

// Dropping a head does not renumber the marks. Each entry here takes 18 bytes: 2 for the line
// break, 15 for the stamp, 1 for the letter. After the first 18 are dropped, the second mark still
// ends right behind B, so ReadHead with it gives B alone.
TEST_F(SerialLogTest, AMarkedHeadIsReadAndDroppedWhileTheRestStaysInOrder)
{
    std::uint64_t mark = 0;
    EXPECT_FALSE(log.Mark(&mark)); // not active
    log.SetActive(true);
    log.SetDeferred(true);
    log.Write("\nA");
    ASSERT_TRUE(log.Mark(&mark)); // what gathered counts as written
    log.Write("\nB");
    std::uint64_t second = 0;
    ASSERT_TRUE(log.Mark(&second));
    log.Write("\nC");
    std::string head;
    ASSERT_TRUE(log.ReadHead(mark, head));
    EXPECT_EQ(head, "\r\n09:05:03:007:  A");
    ASSERT_TRUE(log.DropHead(mark));
    log.Write("\nD");
    // The log is still deferred, so D may be in memory until this flush.
    log.Flush();
    EXPECT_EQ(ReadBytes(path), "\r\n09:05:03:007:  B\r\n09:05:03:007:  C\r\n09:05:03:007:  D");
    // A later mark still counts from the log's beginning.
    ASSERT_TRUE(log.ReadHead(second, head));
    EXPECT_EQ(head, "\r\n09:05:03:007:  B");
    EXPECT_TRUE(log.DropHead(mark)); // already gone: nothing more
    ASSERT_TRUE(log.DropHead(second));
    EXPECT_EQ(ReadBytes(path), "\r\n09:05:03:007:  C\r\n09:05:03:007:  D");
    // No helper file may be left beside the log once the head is gone.
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));
    log.SetActive(false);
    log.SetActive(true);
    log.Write("\nE");
    log.Flush();
    EXPECT_EQ(ReadBytes(path), "\r\n09:05:03:007:  C\r\n09:05:03:007:  D\r\n09:05:03:007:  E");
}

TEST_F(SerialLogTest, TwoWritersNeverMixWithinAnEntry)
{
    log.SetActive(true);
    // One Write call carries a whole entry, and that call is the unit that must not be split
    // between threads.
    auto writer = [this](char tag) {
        for (int i = 0; i < 2000; ++i)
            log.Write(std::string("\n") + std::string(10, tag));
    };
    std::thread a(writer, 'a');
    std::thread b(writer, 'b');
    a.join();
    b.join();
    std::string all = ReadBytes(path);
    std::istringstream lines(all);
    std::string line;
    int count = 0;
    std::getline(lines, line); // the empty first line
    while (std::getline(lines, line)) {
        // getline splits at \n, so a line followed by another keeps the \r that belongs to the
        // next break.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // 15 characters of stamp and 10 letters; a torn or mixed entry would change the length or
        // the body.
        ASSERT_EQ(line.size(), 15u + 10u) << line;
        std::string body = line.substr(15);
        EXPECT_TRUE(body == std::string(10, 'a') || body == std::string(10, 'b')) << line;
        ++count;
    }
    EXPECT_EQ(count, 4000);
}

} // namespace

TEST_F(SerialLogTest, DeferredEntriesReachTheFileAtFlushAndBeforeAnyLookAtIt)
{
    log.SetActive(true);
    log.SetDeferred(true);
    log.Write("\nCMD>&3:STATE:X:ab");
    // Gathered in memory, yet counted: a snapshot sees the log as not empty.
    EXPECT_EQ(ReadBytes(path), "");
    // 2 for the line break, 15 for the stamp and 17 for the text make 34.
    EXPECT_EQ(log.GetSize(), 34u);
    log.Write("1 мс");
    log.Flush();
    const std::string expected = "\r\n09:05:03:007:  CMD>&3:STATE:X:ab" + std::string(23, ' ') + ";1 \xEC\xF1";
    EXPECT_EQ(ReadBytes(path), expected);

    // A take-over and a pause write what gathered first, so nothing is lost or reordered.
    log.Write("\nA");
    const std::string aside = dir.path() + "aside.log";
    ASSERT_TRUE(log.TakeAside(aside));
    EXPECT_EQ(ReadBytes(aside), expected + "\r\n09:05:03:007:  A");
    log.Write("\nB");
    log.SetActive(false);
    EXPECT_EQ(ReadBytes(path), "\r\n09:05:03:007:  B");

    // Off again: every entry is written at once.
    log.SetActive(true);
    log.SetDeferred(false);
    log.Write("\nC");
    EXPECT_EQ(ReadBytes(path), "\r\n09:05:03:007:  B\r\n09:05:03:007:  C");
}

TEST_F(SerialLogTest, DeferredEntriesGoOutOnceOldOrLargeEnough)
{
    log.SetActive(true);
    log.SetDeferred(true);
    log.Write("\nfirst");
    EXPECT_EQ(ReadBytes(path), "");
    // 20 ms past the limit, so the next write finds the first entry over age.
    std::this_thread::sleep_for(std::chrono::milliseconds(SERIAL_LOG::FlushAgeMs + 20));
    log.Write("x"); // the oldest entry has waited long enough: both go out
    EXPECT_EQ(ReadBytes(path), "\r\n09:05:03:007:  first" + std::string(35, ' ') + ";x");
    // The text alone reaches the size limit, so its write must go to the file without a flush or a
    // wait.
    const std::string big(SERIAL_LOG::FlushBytes, 'z');
    log.Write("\n" + big);
    EXPECT_EQ(log.GetColumn(), static_cast<int>(big.size()));
    EXPECT_NE(ReadBytes(path).find(big), std::string::npos);
}
