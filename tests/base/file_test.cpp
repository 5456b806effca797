/*
 * Exercises TFile and the functions that replace, create and clean up files, using real files in a
 * temporary folder that belongs to the test. Make writes raw bytes and Lines reads them back
 * through the fixed-buffer ReadLine until it fails. The cleanup test forks Writer children that
 * leave temporary files named by their own pids, waits for those files with WaitFor, and then ends
 * the children in two steps to see which files RemoveStaleTempFiles takes.
 */
#include "base/file.h"
#include "support/temp_dir.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace
{

// Polls about once a millisecond and gives up with false after ten seconds, so a file that does
// not appear fails the test instead of hanging it.
template <typename Pred> bool WaitFor(Pred done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class FileTest : public ::testing::Test
{
protected:
    // Each call overwrites the same f.txt. The unnamed stream is closed at the end of its
    // statement, so the bytes are in the file before the path is returned.
    std::string Make(std::string_view bytes)
    {
        const std::string path = dir_.path() + "f.txt";
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::vector<std::string> Lines(std::string_view bytes, std::uint32_t size)
    {
        TFile f(Make(bytes), FileAccessRead, FileShareRead, TFileDisposition::OpenExisting);
        std::vector<std::string> lines;
        std::vector<char> buf(size);
        while (f.ReadLine(buf.data(), size))
            lines.emplace_back(buf.data(), f.Transferred());
        // Running out of data also counts as a failed read, so Failed() alone does not tell an
        // error from a normal end.
        EXPECT_TRUE(f.Failed());
        return lines;
    }
    vexa3::test::TempDir dir_;
};

TEST_F(FileTest, ReadLineBreakRules)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(Lines("ab\r\ncd", 512), (V{"ab\r\n", "cd"}));
    // LF LF counts as one line break, so of three LFs the third makes a line of its own.
    EXPECT_EQ(Lines("ab\n\ncd", 512), (V{"ab\n\n", "cd"}));
    EXPECT_EQ(Lines("ab\n\n\ncd", 512), (V{"ab\n\n", "\n", "cd"}));
    // A buffer of 4 yields at most 3 characters at a time; the rest comes with the next call.
    EXPECT_EQ(Lines("abcdef", 4), (V{"abc", "def"}));
    EXPECT_EQ(Lines("", 512), V{});
}

TEST_F(FileTest, ReadLineWholeOfAnyLength)
{
    const std::string longLine(10000, 'x');
    TFile f(Make(longLine + "\r\nz"), FileAccessRead, FileShareRead, TFileDisposition::OpenExisting);
    std::string line;
    ASSERT_TRUE(f.ReadLine(line));
    EXPECT_EQ(line, longLine + "\r\n");
    ASSERT_TRUE(f.ReadLine(line));
    EXPECT_EQ(line, "z");
    EXPECT_FALSE(f.ReadLine(line));
}

TEST_F(FileTest, WriteAndReadState)
{
    TFile f;
    EXPECT_FALSE(f.Write("x", 1)); // closed
    EXPECT_TRUE(f.Failed());
    EXPECT_EQ(f.GetSize(), 0u);
    EXPECT_FALSE(f.Close());

    const std::string path = dir_.path() + "w.bin";
    ASSERT_TRUE(f.Open(path, FileAccessReadWrite, FileShareNone, TFileDisposition::CreateNew));
    // An object that is already open refuses another Open. OpenAlways would have created the
    // second path, so its absence at the end shows that nothing was touched.
    EXPECT_FALSE(f.Open(dir_.path() + "other", FileAccessRead, FileShareNone, TFileDisposition::OpenAlways));
    EXPECT_TRUE(f.Write("abc", 0));
    EXPECT_FALSE(f.Write(nullptr, 3));
    EXPECT_TRUE(f.Write("hello", 5));
    EXPECT_EQ(f.Transferred(), 5u);
    EXPECT_EQ(f.GetSize(), 5u);
    EXPECT_EQ(f.GetPosition(), 5u);
    ASSERT_TRUE(f.SeekFromBegin(1));
    char buf[8] = {};
    // Of five bytes, four remain after position 1. The short read returns false but still delivers
    // them, so a caller has to look at Transferred().
    EXPECT_FALSE(f.Read(buf, 8)); // only four bytes left
    EXPECT_EQ(f.Transferred(), 4u);
    EXPECT_EQ(std::string(buf, 4), "ello");
    EXPECT_TRUE(f.Close());
    struct stat st {
    };
    EXPECT_EQ(::stat((dir_.path() + "other").c_str(), &st), -1); // the second Open did nothing
}

TEST_F(FileTest, DispositionsAndErrors)
{
    const std::string path = dir_.path() + "d.txt";
    TFile f;
    EXPECT_FALSE(f.Open(path, FileAccessRead, FileShareRead, TFileDisposition::OpenExisting));
    EXPECT_EQ(f.LastError(), static_cast<std::uint32_t>(ENOENT));
    EXPECT_FALSE(f.Open(path, FileAccessWrite, FileShareRead, TFileDisposition::TruncateExisting));
    ASSERT_TRUE(f.Open(path, FileAccessWrite, FileShareRead, TFileDisposition::CreateAlways));
    EXPECT_EQ(f.LastError(), 0u);
    f.Write(std::string_view("12345"));
    f.Close();
    EXPECT_FALSE(f.Open(path, FileAccessWrite, FileShareRead, TFileDisposition::CreateNew));
    EXPECT_EQ(f.LastError(), static_cast<std::uint32_t>(EEXIST));
    // OpenAlways keeps existing content, while TruncateExisting below empties the file.
    ASSERT_TRUE(f.Open(path, FileAccessRead, FileShareRead, TFileDisposition::OpenAlways));
    EXPECT_EQ(f.GetSize(), 5u);
    f.Close();
    ASSERT_TRUE(f.Open(path, FileAccessWrite, FileShareRead, TFileDisposition::TruncateExisting));
    EXPECT_EQ(f.GetSize(), 0u);
}

TEST_F(FileTest, ReadLineRefusesWhatCannotSeek)
{
    const std::string fifo = dir_.path() + "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Read and write on a FIFO opens without waiting for a peer.
    TFile f(fifo, FileAccessReadWrite, FileShareNone, TFileDisposition::OpenExisting);
    ASSERT_TRUE(f.IsOpen());
    ASSERT_TRUE(f.Write("ab\r\n", 4));
    char buf[16];
    EXPECT_FALSE(f.ReadLine(buf, sizeof buf));
    // ESPIPE is the error for seeking on a pipe. The refused call must not have consumed anything,
    // as the same four bytes are read next.
    EXPECT_EQ(f.LastError(), static_cast<std::uint32_t>(ESPIPE));
    EXPECT_TRUE(f.Read(buf, 4)); // plain reads still work
}

TEST_F(FileTest, ReplaceFileContentsKeepsOldFileOnFailure)
{
    const std::string path = Make("old");
    ASSERT_TRUE(ReplaceFileContents(path, "new"));
    std::stringstream ss;
    ss << std::ifstream(path).rdbuf();
    EXPECT_EQ(ss.str(), "new");

    int err = 0;
    EXPECT_FALSE(ReplaceFileContents(dir_.path() + "missing/x", "y", &err));
    EXPECT_EQ(err, ENOENT);
    EXPECT_FALSE(ReplaceFileContents(dir_.path(), "y", &err));
    EXPECT_EQ(err, EISDIR);
}

TEST_F(FileTest, CreateFileDurablyNeverReplaces)
{
    const std::string fresh = dir_.path() + "fresh";
    int err = -1;
    ASSERT_TRUE(CreateFileDurably(fresh, "one", &err));
    EXPECT_EQ(err, 0);
    EXPECT_FALSE(CreateFileDurably(fresh, "two", &err));
    EXPECT_EQ(err, EEXIST);
    std::stringstream ss;
    ss << std::ifstream(fresh).rdbuf();
    EXPECT_EQ(ss.str(), "one");
    EXPECT_FALSE(CreateFileDurably(dir_.path() + "missing/x", "y", &err));
    EXPECT_EQ(err, ENOENT);
    // No temporary file stays behind, written or refused.
    int files = 0;
    // rfind with position 0 is a prefix test, so a leftover with a suffix after fresh would be
    // counted beside the file itself.
    for (const auto &e : std::filesystem::directory_iterator(dir_.path()))
        files += e.path().filename().string().rfind("fresh", 0) == 0;
    EXPECT_EQ(files, 1);
}


// A child process that leaves the temporary file a killed save would leave, named by its own
// pid, and then waits until the test kills it (as with kill -9).
struct Writer {
    pid_t pid = -1;
    bool alive = false;
    Writer(const std::string &target, int n)
    {
        // The child only formats into a buffer made before the fork: no allocation there.
        const std::string prefix = target + ".tmp";
        const std::string suffix = "_" + std::to_string(n);
        char name[4096] = {};
        // Leaves room for the digits of the pid and the closing zero. A longer path starts no
        // child, and alive stays false.
        if (prefix.size() + suffix.size() + 24 > sizeof name)
            return;
        pid = ::fork();
        if (pid == 0) {
            char digits[24];
            int count = 0;
            // Digits come out lowest first, so pid 123 is held as 321 and copied back in reverse
            // below.
            for (long v = ::getpid(); v > 0; v /= 10)
                digits[count++] = static_cast<char>('0' + v % 10);
            size_t at = 0;
            for (char c : prefix)
                name[at++] = c;
            while (count > 0)
                name[at++] = digits[--count];
            for (char c : suffix)
                name[at++] = c;
            const int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd >= 0)
                (void)!::write(fd, "half", 4);
            // pause() returns after a handled signal, so the loop keeps the child from running on
            // into the test's code.
            for (;;)
                ::pause();
        }
        // Reached by the parent alone; a failed fork gives -1 and leaves nothing to end.
        alive = pid > 0;
    }
    std::string Temp(const std::string &target, int n) const
    {
        return target + ".tmp" + std::to_string(pid) + "_" + std::to_string(n);
    }
    void End()
    {
        if (!alive)
            return;
        ::kill(pid, SIGKILL);
        // A killed child keeps its pid until it is reaped. Without waitpid, a check for a living
        // process would still find it.
        int status = 0;
        ::waitpid(pid, &status, 0);
        alive = false;
    }
    ~Writer() { End(); }
};

TEST_F(FileTest, TemporaryFilesOfEndedProcessesAreRemoved)
{
    namespace fs = std::filesystem;
    const std::string root = dir_.path();
    const std::string day = root + "History/2026/03/04/";
    fs::create_directories(day);
    const std::string ini = root + "Vexa.ini";
    const std::string his = day + "10_11_12.his";
    Writer gone(ini, 0), goneToo(his, 7), running(his, 1);
    ASSERT_GT(gone.pid, 0);
    ASSERT_GT(goneToo.pid, 0);
    ASSERT_GT(running.pid, 0);
    // The children run on their own, so their files may not exist yet when the constructors
    // return.
    ASSERT_TRUE(WaitFor([&] { return fs::exists(gone.Temp(ini, 0)) && fs::exists(goneToo.Temp(his, 7)) &&
                                     fs::exists(running.Temp(his, 1)); }));
    gone.End();
    goneToo.End();
    // What stays: this process's own, files of other names, and a folder of the pattern.
    const std::string own = ini + ".tmp" + std::to_string(::getpid()) + "_3";
    // None of these may be removed: the two targets, a name without a pid, one with a letter in
    // the pid, one without the last number, one with nothing before .tmp, and a well-formed name
    // whose process is this one.
    const std::vector<std::string> others = {ini, his, root + "a.tmp_1", root + "a.tmp12x_1", root + "a.tmp12_",
                                             root + ".tmp5_5", own};
    for (const std::string &name : others)
        std::ofstream(name) << "x";
    fs::create_directories(root + "b.tmp" + std::to_string(gone.pid) + "_1");

    // The count covers the file beside Vexa.ini and the one deep under History, both left by ended
    // processes.
    EXPECT_EQ(RemoveStaleTempFiles(root), 2);
    EXPECT_FALSE(fs::exists(gone.Temp(ini, 0)));
    EXPECT_FALSE(fs::exists(goneToo.Temp(his, 7)));
    EXPECT_TRUE(fs::exists(running.Temp(his, 1)));
    for (const std::string &name : others)
        EXPECT_TRUE(fs::exists(name)) << name;
    EXPECT_TRUE(fs::is_directory(root + "b.tmp" + std::to_string(gone.pid) + "_1"));
    running.End();
    // Once its process is gone, the file that was spared above is removed as well.
    EXPECT_EQ(RemoveStaleTempFiles(root), 1);
    EXPECT_FALSE(fs::exists(running.Temp(his, 1)));
    EXPECT_EQ(RemoveStaleTempFiles(root + "missing/"), 0);
}

} // namespace
