/*
 * Checks TFastIniFile from its parsing rules and typed reads to saving, failed loads and sharing
 * between threads. ParsedIni feeds text straight to the parser, while other tests go through files
 * in a temporary folder and compare raw bytes. Changes reach the disk either by an explicit Save()
 * or by the destructor, which writes what is pending; that is why many tests keep the object in an
 * inner block and read the file after it. Text is code page 1251 in the file and UTF-8 in memory,
 * and a failed load must block both ways of saving.
 */
#include "base/codepage.h"
#include "base/ini_file.h"
#include "support/temp_dir.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{

std::string ReadBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteBytes(const std::string &path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool Exists(const std::string &path)
{
    struct stat st {
    };
    return ::stat(path.c_str(), &st) == 0;
}

// An object filled from text, without a file.
struct ParsedIni : TFastIniFile {
    explicit ParsedIni(std::string_view bytes) : TFastIniFile("", true) { ParseBytes(bytes); }
};

// Each case: file text, then section, key and the expected value
// (or "<missing>" when the key must not be found).
struct ParseCase {
    const char *name;
    std::string text;
    const char *section;
    const char *key;
    const char *expected;
};

class IniParseRules : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(IniParseRules, ReadsAsWritten)
{
    const ParseCase &c = GetParam();
    const ParsedIni ini(c.text);
    const std::string got = ini.ReadString(c.section, c.key, "<missing>");
    EXPECT_EQ(got, c.expected) << c.name;
}

// File texts are code page 1251 while lookups use UTF-8, so a Cyrillic name has to be converted
// before it can match. Blanks go around the key and after the value, but the one before the value
// stays, as the first case shows. Tests are named by number because gtest allows no blanks in a
// test name.
INSTANTIATE_TEST_SUITE_P(
    Table, IniParseRules,
    ::testing::Values(
        ParseCase{"blanks around key and value", "[Setup]\r\n  Size = 12,10,3   \r\n", "Setup", "Size",
                  " 12,10,3"},
        ParseCase{"section and key ignore ASCII case", "[SETUP]\r\nSIZE=5\r\n", "Setup", "size", "5"},
        ParseCase{"Cyrillic compares exactly", "[\xD1\xEA\xEB\xE0\xE4]\r\nk=1\r\n", "СКЛАД", "k",
                  "<missing>"},
        ParseCase{"Cyrillic section found as written", "[\xD1\xEA\xEB\xE0\xE4]\r\nk=1\r\n", "Склад", "k",
                  "1"},
        ParseCase{"keys above the first header dropped", "a=1\r\n[S]\r\nb=2\r\n", "S", "a", "<missing>"},
        ParseCase{"line starting with = dropped", "[S]\r\n=x\r\n", "S", "", "<missing>"},
        ParseCase{"empty brackets keep previous section", "[S]\r\n[]\r\nk=2\r\n", "S", "k", "2"},
        ParseCase{"unclosed bracket ignored", "[S]\r\n[T\r\nk=3\r\n", "S", "k", "3"},
        ParseCase{"text after ] ignored", "[S] tail\r\nk=4\r\n", "S", "k", "4"},
        ParseCase{"blanks kept in section name", "[ S ]\r\nk=4\r\n", " S ", "k", "4"},
        ParseCase{"empty value", "[S]\r\nk=\r\n", "S", "k", ""},
        ParseCase{"blank-only value keeps one blank", "[S]\r\nk=    \r\n", "S", "k", " "},
        ParseCase{"tab belongs to the key", "[S]\r\n\tk=1\r\n", "S", "\tk", "1"},
        ParseCase{"tab key is not the plain key", "[S]\r\n\tk=1\r\n", "S", "k", "<missing>"},
        ParseCase{"semicolon is no comment", "[S]\r\n;k=1\r\n", "S", ";k", "1"},
        ParseCase{"first duplicate key wins", "[S]\r\nk=1\r\nk=2\r\n", "S", "k", "1"},
        ParseCase{"first duplicate section wins", "[S]\r\nk=1\r\n[s]\r\nk=2\r\n", "S", "k", "1"},
        ParseCase{"lone CR ends a line", "[S]\rk=1\rj=2\r", "S", "j", "2"},
        ParseCase{"LF LF ends a line", "[S]\n\nk=1\n\nj=2", "S", "j", "2"},
        ParseCase{"value keeps later =", "[S]\r\nk=a=b\r\n", "S", "k", "a=b"},
        ParseCase{"byte-order mark is not a header", "\xEF\xBB\xBF[S]\r\nk=1\r\n", "S", "k", "<missing>"},
        ParseCase{"empty name means NONAMED", "[NONAMED]\r\nk=1\r\n", "", "k", "1"}),
    [](const ::testing::TestParamInfo<ParseCase> &info) { return "case" + std::to_string(info.index); });

TEST(IniFile, LongLineKeptWhole)
{
    vexa3::test::TempDir dir;
    const std::string path = dir.path() + "long.ini";
    // More than ten million characters in one line, well past a fixed line buffer. Changing the
    // unrelated key Next then makes Save() write the long line out again.
    const std::string value = std::string(10 * 1024 * 1024, '5') + "9";
    WriteBytes(path, "[S]\r\nCargo=" + value + "\r\nNext=1\r\n");
    TFastIniFile ini(path);
    EXPECT_EQ(ini.ReadString("S", "Cargo", ""), value);
    EXPECT_EQ(ini.ReadInteger("S", "Next", 0), 1);
    ini.WriteInteger("S", "Next", 2);
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(ReadBytes(path), "[S]\r\nCargo=" + value + "\r\nNext=2\r\n");
}

TEST(IniFile, TypedReadsFollowTheLenientRules)
{
    const ParsedIni ini("[S]\r\n  Size = 12,10,3\r\nEmpty=\r\nWord=abc\r\nT=true\r\nOne=1\r\n"
                        "Comma=2,5\r\nPoint=2.5\r\nBig=99999999999\r\nD=03.04.2014 9:05:07\r\n");
    // The number ends at the first comma, so 12,10,3 reads as 12. For numbers the default serves a
    // missing key alone: an empty or non-numeric value gives 0.
    EXPECT_EQ(ini.ReadInteger("S", "Size", -1), 12);
    EXPECT_EQ(ini.ReadInteger("S", "Empty", 77), 0);
    EXPECT_EQ(ini.ReadInteger("S", "Word", 77), 0);
    EXPECT_EQ(ini.ReadInteger("S", "Missing", 77), 77);
    EXPECT_EQ(ini.ReadInteger("S", "Big", 0), INT_MAX);
    // A bool follows the number rules, so the word true counts as 0 and gives false.
    EXPECT_FALSE(ini.ReadBool("S", "T", true));
    EXPECT_TRUE(ini.ReadBool("S", "One", false));
    EXPECT_FALSE(ini.ReadBool("S", "Empty", true));
    EXPECT_TRUE(ini.ReadBool("S", "Missing", true));
    // Just the point separates decimals here; 2,5 stops at the comma and gives 2.
    EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "Comma", 9.0), 2.0);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "Point", 9.0), 2.5);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "Empty", 9.0), 0.0);
    const QDateTime def(QDate(2000, 1, 1), QTime(0, 0));
    EXPECT_EQ(ini.ReadDateTime("S", "D", def), QDateTime(QDate(2014, 4, 3), QTime(9, 5, 7)));
    // Dates differ from numbers: text that is no date gives the default.
    EXPECT_EQ(ini.ReadDateTime("S", "Word", def), def);
    EXPECT_EQ(ini.ReadDateTime("S", "Missing", def), def);
}

TEST(IniFile, DateTimeForms)
{
    // A date without a time means midnight, the ISO form with T is accepted, and 31.02, a day that
    // does not exist, gives the default.
    const ParsedIni ini("[S]\r\nOld=30.12.1899\r\nIso=2014-04-03T09:05:07\r\nLate=03.04.2014 23:59:59\r\n"
                        "Bad=31.02.2014 10:00:00\r\n");
    const QDateTime def(QDate(2000, 1, 1), QTime(0, 0));
    EXPECT_EQ(ini.ReadDateTime("S", "Old", def), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    EXPECT_EQ(ini.ReadDateTime("S", "Iso", def), QDateTime(QDate(2014, 4, 3), QTime(9, 5, 7)));
    EXPECT_EQ(ini.ReadDateTime("S", "Late", def), QDateTime(QDate(2014, 4, 3), QTime(23, 59, 59)));
    EXPECT_EQ(ini.ReadDateTime("S", "Bad", def), def);
}

TEST(IniFile, TypedWritesReadBack)
{
    TFastIniFile ini("", true);
    ini.WriteInteger("S", "I", -42);
    ini.WriteBool("S", "B", true);
    ini.WriteFloat("S", "F", 2.5);
    const QDateTime when(QDate(2014, 4, 3), QTime(9, 5, 7));
    ini.WriteDateTime("S", "D", when);
    // Values are kept as text: a bool as 1, a float with a point and six decimals, a date with a
    // two-digit hour.
    EXPECT_EQ(ini.ReadString("S", "I", ""), "-42");
    EXPECT_EQ(ini.ReadString("S", "B", ""), "1");
    EXPECT_EQ(ini.ReadString("S", "F", ""), "2.500000");
    EXPECT_EQ(ini.ReadString("S", "D", ""), "03.04.2014 09:05:07");
    EXPECT_EQ(ini.ReadDateTime("S", "D", QDateTime()), when);
    ini.WriteParam("S", "P", TIniParam(17));
    // The two-argument WriteParam takes its section from this call.
    ini.SetCurrentSection("Cur");
    ini.WriteParam("Q", TIniParam("x"));
    EXPECT_EQ(ini.ReadInteger("S", "P", 0), 17);
    EXPECT_EQ(ini.ReadString("Cur", "Q", ""), "x");
}

TEST(IniFile, RoundTripKeepsOrderDuplicatesAndUntouchedKeys)
{
    vexa3::test::TempDir dir;
    const std::string path = dir.path() + "Vexa.ini";
    const std::string original = "[B]\r\nz=1\r\nA=2\r\nz=3\r\n[A]\r\nk=v\r\n[b]\r\nz=4\r\n";
    // The first line stands above the first header and is lost when the file is rewritten, so the
    // expected text starts at [B].
    WriteBytes(path, "junk line\r\n" + original);
    {
        TFastIniFile ini(path);
        // Names match without regard to ASCII case and the first match wins, so this changes z=1
        // in [B] and leaves z=3 and the later [b] alone. The old spelling of section and key stays
        // in the file.
        ini.WriteString("b", "Z", "9");   // first section B, first z
        ini.WriteString("A", "new", "n"); // appended at the end of A
        ini.WriteString("C", "c", "c");   // new section at the end
    }
    EXPECT_EQ(ReadBytes(path),
              "[B]\r\nz=9\r\nA=2\r\nz=3\r\n[A]\r\nk=v\r\nnew=n\r\n[b]\r\nz=4\r\n[C]\r\nc=c\r\n");
}

TEST(IniFile, ModifiedAndEraseSection)
{
    vexa3::test::TempDir dir;
    const std::string path = dir.path() + "m.ini";
    WriteBytes(path, "[S]\r\nk=1\r\n[T]\r\nj=2\r\n");
    {
        TFastIniFile ini(path);
        EXPECT_FALSE(ini.Modified());
        EXPECT_EQ(ini.ReadInteger("S", "k", 0), 1);
        EXPECT_FALSE(ini.Modified());
        // Erasing a section that is not there changes nothing and must not cause a save.
        EXPECT_FALSE(ini.EraseSection("Nope"));
        EXPECT_FALSE(ini.Modified());
        ini.WriteInteger("S", "k", 1); // the same value still counts as a write
        EXPECT_TRUE(ini.Modified());
        ASSERT_TRUE(ini.Save());
        EXPECT_FALSE(ini.Modified());
        EXPECT_TRUE(ini.EraseSection("t"));
        EXPECT_TRUE(ini.Modified());
        EXPECT_FALSE(ini.SectionExists("T"));
    }
    EXPECT_EQ(ReadBytes(path), "[S]\r\nk=1\r\n");
}

TEST(IniFile, ReaderNeverRewritesTheFile)
{
    vexa3::test::TempDir dir;
    const std::string path = dir.path() + "r.ini";
    // A save would normalise the LF endings and extra blanks, so identical bytes prove that none
    // took place.
    WriteBytes(path, "[S]\nk = 1  \n");
    {
        TFastIniFile ini(path);
        EXPECT_EQ(ini.ReadInteger("S", "k", 0), 1);
    }
    EXPECT_EQ(ReadBytes(path), "[S]\nk = 1  \n");
}

TEST(IniFile, MissingFileIsCreatedEmpty)
{
    vexa3::test::TempDir dir;
    const std::string path = dir.path() + "new.ini";
    TFastIniFile ini(path);
    // The constructor itself creates the file, so it exists before anything is written or saved.
    EXPECT_TRUE(Exists(path));
    EXPECT_FALSE(ini.Error());
    EXPECT_EQ(ini.ReadInteger("S", "k", 5), 5);
    EXPECT_EQ(ReadBytes(path), "");
}

TEST(IniFile, Cp1251OnDiskUtf8InMemory)
{
    vexa3::test::TempDir dir;
    const std::string path = dir.path() + "c.ini";
    {
        TFastIniFile ini(path);
        ini.WriteString("Склад", "Имя", "Ёлка №1 «тест»");
        ASSERT_TRUE(ini.Save());
    }
    // The literal is split after \xB9 because the digit 1 would otherwise be read as part of the
    // hex escape.
    EXPECT_EQ(ReadBytes(path), "[\xD1\xEA\xEB\xE0\xE4]\r\n\xC8\xEC\xFF=\xA8\xEB\xEA\xE0 \xB9"
                               "1 \xAB\xF2\xE5\xF1\xF2\xBB\r\n");
    TFastIniFile again(path);
    EXPECT_EQ(again.ReadString("Склад", "Имя", ""), "Ёлка №1 «тест»");
}

TEST(IniFile, LineBreaksInsideValuesCannotMakeNewKeys)
{
    TFastIniFile ini("", true);
    // CR and LF each become a blank, so the text [Evil] stays inside the value instead of starting
    // a section.
    ini.WriteString("S", "Note", "one\r\n[Evil]\nk=2");
    // The length is given because a plain literal would end at the zero byte. In names, ] and =
    // turn into underscores, since they would end the name on reading.
    ini.WriteString("Bad]Name", "a=b", std::string("x\0y", 3));
    const ParsedIni again(ini.ToBytes());
    EXPECT_EQ(again.ReadString("S", "Note", ""), "one  [Evil] k=2");
    EXPECT_FALSE(again.SectionExists("Evil"));
    EXPECT_EQ(again.ReadString("Bad_Name", "a_b", ""), "x y");
    EXPECT_EQ(again.SectionCount(), 2);
}

TEST(IniFile, FailedLoadNeverSavesOverTheFile)
{
    vexa3::test::TempDir dir;
    // A folder where the file should be: it exists but cannot be read as a file.
    const std::string path = dir.path() + "Vexa.ini";
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    {
        TFastIniFile ini(path);
        EXPECT_TRUE(ini.Error());
        EXPECT_TRUE(ini.LoadFailed());
        // Memory holds nothing of what could not be read, so saving this one key would replace the
        // whole content. Save() therefore refuses, and the change stays pending.
        ini.WriteString("Warehouse", "Cargo", "0");
        EXPECT_FALSE(ini.Save());
        EXPECT_TRUE(ini.Modified());
    } // nor the destructor
    struct stat st {
    };
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST(IniFile, UnreadableFileIsNotClobbered)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    vexa3::test::TempDir dir;
    const std::string path = dir.path() + "Vexa.ini";
    WriteBytes(path, "[Warehouse]\r\nCargo=1,2,3\r\n");
    // Mode 0200 lets the owner write but not read, so the load fails and the refusal to save
    // afterwards is what keeps the content.
    ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
    {
        TFastIniFile ini(path);
        EXPECT_TRUE(ini.LoadFailed());
        ini.WriteString("Warehouse", "Cargo", "");
    }
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(ReadBytes(path), "[Warehouse]\r\nCargo=1,2,3\r\n");
}

TEST(IniFile, AFifoOrFolderIsRefusedAtOnceAndNeverReplaced)
{
    vexa3::test::TempDir dir;
    const std::string fifo = dir.path() + "Vexa.ini";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Should the load ever block in open again, a writer comes after a while so the
    // test fails instead of hanging.
    std::atomic<bool> loaded{false};
    // Waits up to 500 times 10 ms, about 5 s, which is past the 4 s limit below: a load freed by
    // this thread therefore still fails the test.
    std::thread rescue([&] {
        for (int i = 0; i < 500 && !loaded; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!loaded) {
            // With O_NONBLOCK this open fails at once if nobody is reading; if the load hangs in
            // its own open, it succeeds and wakes it.
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    });
    const auto start = std::chrono::steady_clock::now();
    {
        TFastIniFile ini(fifo);
        loaded = true;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
        EXPECT_TRUE(ini.LoadFailed());
        EXPECT_EQ(ini.ErrorText(), "не является обычным файлом");
        ini.WriteString("Setup", "A", "1");
        EXPECT_FALSE(ini.Save());
    }
    // Joined before the ASSERT below, because leaving the function with a joinable thread would
    // end the whole program.
    rescue.join();
    struct stat st {
    };
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the path was never replaced";

    TFastIniFile folder(dir.path());
    EXPECT_TRUE(folder.LoadFailed());
    EXPECT_FALSE(folder.ErrorText().empty());
}

TEST(IniFile, SaveInReadOnlyFolderFailsAndKeepsTheOldFile)
{
    // /proc takes no new files even from root, so the rename cannot happen there.
    {
        TFastIniFile ini("/proc/version");
        // Reading works here, so this covers a failed save after a good load; the change remains
        // marked as pending.
        EXPECT_FALSE(ini.LoadFailed());
        ini.WriteString("S", "k", "v");
        EXPECT_FALSE(ini.Save());
        EXPECT_TRUE(ini.Error());
        EXPECT_NE(ini.LastErrno(), 0);
        EXPECT_TRUE(ini.Modified());
    }
    EXPECT_EQ(ReadBytes("/proc/version").find("[S]"), std::string::npos);

    // Root is left out because folder permissions do not hold it back.
    if (::geteuid() != 0) {
        vexa3::test::TempDir dir;
        const std::string path = dir.path() + "ro.ini";
        WriteBytes(path, "[S]\r\nk=1\r\n");
        // Without write permission on the folder, no new file can be made next to the old one. The
        // mode is put back afterwards so that the folder can be emptied again.
        ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
        {
            TFastIniFile ini(path);
            ini.WriteString("S", "k", "2");
            EXPECT_FALSE(ini.Save());
        }
        ::chmod(dir.path().c_str(), 0755);
        EXPECT_EQ(ReadBytes(path), "[S]\r\nk=1\r\n");
    }
}

TEST(IniFile, MissingFolderGivesErrorButNoLoadFailure)
{
    vexa3::test::TempDir dir;
    TFastIniFile ini(dir.path() + "no/such/folder/x.ini");
    // The file could not be created, which is an error, yet there was no content to lose, so the
    // load does not count as failed. Reads fall back to their defaults.
    EXPECT_TRUE(ini.Error());
    EXPECT_FALSE(ini.LoadFailed());
    EXPECT_EQ(ini.ReadString("S", "k", "d"), "d");
    ini.WriteString("S", "k", "v");
    EXPECT_FALSE(ini.Save());
}

TEST(IniFile, SaveLeavesNoTemporaryFiles)
{
    vexa3::test::TempDir dir;
    const std::string path = dir.path() + "t.ini";
    {
        TFastIniFile ini(path);
        ini.WriteString("S", "k", "v");
        ASSERT_TRUE(ini.Save());
    }
    int count = 0;
    // Hidden files are listed too, so a leftover whose name starts with a dot would be counted.
    for (const auto &entry : QDir(dir.qpath()).entryList(QDir::Files | QDir::Hidden))
        count += entry.isEmpty() ? 0 : 1;
    EXPECT_EQ(count, 1);
}

TEST(IniFile, SectionApi)
{
    ParsedIni ini("[A]\r\nx=1\r\ny=2\r\n[B]\r\n");
    ASSERT_EQ(ini.SectionCount(), 2);
    EXPECT_EQ(ini.GetSection(1)->Name(), "B");
    EXPECT_EQ(ini.GetSection(2), nullptr);
    EXPECT_EQ(ini.GetSection(-1), nullptr);
    EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"A", "B"}));
    const auto pairs = ini.ReadSection("a");
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[1], (std::pair<std::string, std::string>("y", "2")));

    // Taken before raw section and param pointers are used, since a change by another thread could
    // make them invalid.
    auto hold = ini.Lock();
    TIniSection *a = ini.FindSection("A");
    ASSERT_NE(a, nullptr);
    TIniParam *x = a->FindParam("X");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->GetValue(), "1");
    a->WriteString("z", "3");
    EXPECT_EQ(a->GetParam(2)->GetName(), "z");
    EXPECT_EQ(a->GetParam(3), nullptr);
    EXPECT_TRUE(ini.Modified());
    // A param without a name matches no name, not even an empty one.
    EXPECT_FALSE(TIniParam("", "v").NameIs(""));
    EXPECT_TRUE(ini.DeleteSection("b"));
    EXPECT_EQ(ini.SectionCount(), 1);
}

TEST(IniFile, TwoThreadsShareOneObject)
{
    vexa3::test::TempDir dir;
    TFastIniFile ini(dir.path() + "shared.ini");
    ini.WriteInteger("S", "a", 0);
    ini.WriteInteger("S", "b", 0);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop) {
            // One lock spans both reads. If each read took its own, the writer could slip in
            // between and a would differ from b.
            auto hold = ini.Lock();
            if (ini.ReadInteger("S", "a", 0) != ini.ReadInteger("S", "b", 0))
                ++torn;
        }
    });
    for (int i = 1; i <= 2000; ++i) {
        auto hold = ini.Lock();
        ini.WriteInteger("S", "a", i);
        ini.WriteInteger("S", "b", i);
        // Four saves, at 500, 1000, 1500 and 2000, run while this thread holds the lock. EXPECT is
        // used because a return from here would skip the join.
        if (i % 500 == 0) {
            EXPECT_TRUE(ini.Save());
        }
    }
    stop = true;
    reader.join();
    EXPECT_EQ(torn, 0);
}

} // namespace

// A file larger than the pieces the reader takes (256 KB): a section of more params than a
// block of the store holds, lines across the pieces' edges (one CR LF split between two
// pieces), Cyrillic values; then a loaded value changed, a loaded section grown, a changed
// section deleted, and the file written back.
TEST(IniFile, LargeFileReadInPiecesAndWrittenBack)
{
    // For example, value(1) is bb, and value(7) is eight 0xDF bytes and one 0xF7.
    auto value = [](int i) {
        // Lengths 1 to 97, every seventh in Cyrillic ("Яч" in code page 1251, twice as long in UTF-8).
        std::string v = i % 7 == 0 ? std::string(static_cast<std::size_t>(i % 40 + 1), '\xDF') + "\xF7"
                                   : std::string(static_cast<std::size_t>(i % 97 + 1), 'a' + i % 26);
        return v;
    };
    const int keys = 40000;
    // These 11 characters plus 262132 of padding make 262143, so the CR becomes byte 262144, the
    // last of the first piece.
    std::string head = "[Big]\r\nPad=";
    // The CR of this line is the last byte of the first piece, its LF the first of the next.
    head += std::string(256 * 1024 - 1 - head.size(), 'p') + "\r\n";
    std::string bytes = head;
    for (int i = 0; i < keys; ++i)
        bytes += "k" + std::to_string(i) + "=" + value(i) + "\r\n";
    bytes += "[Small]\r\ns1=1\r\ns2=2\r\n[Last]\r\nend=\xCA\xEE\xED\xE5\xF6\r\n";
    ASSERT_GT(bytes.size(), 3u * 256 * 1024);

    vexa3::test::TempDir dir;
    const std::string path = dir.path() + "Vexa.ini";
    WriteBytes(path, bytes);
    {
        TFastIniFile ini(path);
        ASSERT_FALSE(ini.Error());
        // Pad comes first, so key k0 is entry 1 and the total is one more than keys.
        const auto big = ini.ReadSection("Big");
        ASSERT_EQ(big.size(), static_cast<std::size_t>(keys + 1));
        EXPECT_EQ(big[0].second.size(), 256 * 1024 - 1 - std::string("[Big]\r\nPad=").size());
        for (int i = 0; i < keys; ++i) {
            // ASSERT stops at the first wrong entry instead of reporting thousands.
            ASSERT_EQ(big[i + 1].first, "k" + std::to_string(i));
            ASSERT_EQ(big[i + 1].second, Cp1251ToUtf8(value(i))) << "k" << i;
        }
        EXPECT_EQ(ini.ReadString("Last", "end", ""), "Конец");
        // The input already has the form a save produces, so it must come back byte for byte.
        EXPECT_EQ(ini.ToBytes(), bytes);

        ini.WriteString("Big", "k7", "Новое");       // a loaded value changed
        ini.WriteString("Small", "s2", "changed");  // then its section deleted
        ASSERT_TRUE(ini.DeleteSection("Small"));
        // Declared after ini, so the lock is released before ini is destroyed and saves.
        auto hold = ini.Lock();
        TIniSection *last = ini.FindSection("Last");
        ASSERT_NE(last, nullptr);
        last->AddParam(TIniParam("more", "1")); // a loaded section grown
        EXPECT_EQ(last->GetParam(0)->GetValue(), "Конец");
        EXPECT_EQ(last->Params().size(), 2u);
    }
    std::string expected = head;
    // Among these keys k7 alone differs from the input. [Small] is gone together with its pending
    // change, and [Last] has one more line.
    for (int i = 0; i < keys; ++i)
        expected += "k" + std::to_string(i) + "=" + (i == 7 ? std::string("\xCD\xEE\xE2\xEE\xE5") : value(i)) + "\r\n";
    expected += "[Last]\r\nend=\xCA\xEE\xED\xE5\xF6\r\nmore=1\r\n";
    EXPECT_EQ(ReadBytes(path), expected);
}
