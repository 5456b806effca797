/*
 * Follows a warehouse snapshot from the model to a .his file and back. A snapshot copies the
 * places, takes the serial log gathered so far, picks a file name from the clock and is then
 * stored, either at once or later from a pending state. HistoryTest drives these steps directly
 * with a fixed clock and its own log; ModelHistoryTest goes through the model's own methods, which
 * use the global DataFolder and SerialLog, and compares the files with those of a full walk. Tests
 * that replace the globals put them back.
 */
#include "base/codepage.h"
#include "base/data_folder.h"
#include "base/ini_file.h"
#include "base/serial_log.h"
#include "base/text_numbers.h"
#include "model/setup_params.h"
#include "model/warehouse.h"
#include "model/warehouse_history.h"
#include "support/temp_dir.h"

#include <QDir>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <climits>
#include <filesystem>
#include <fstream>
#include <map>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace
{

std::string ReadBytes(const std::string &path)
{
    // Binary mode keeps line ends and code page 1251 bytes as they stand on disk. A file that
    // can't be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

LocalTime At(int h, int m, int s)
{
    LocalTime t;
    // The date is fixed, and HistoryTest::DayFolder spells out the same one. Milliseconds are left
    // alone and show as 000 in the log stamps.
    t.year = 2026;
    t.month = 3;
    t.day = 7;
    t.hour = h;
    t.minute = m;
    t.second = s;
    return t;
}

class HistoryTest : public ::testing::Test
{
protected:
    // Members are built in this order and destroyed in reverse: the log and the model need dir and
    // setup, which therefore come first and go last.
    vexa3::test::TempDir dir;
    SETUP_PARAMS setup;
    WAREHOUSE wh{&setup};
    WAREHOUSE_HISTORY snap;
    LocalTime now = At(9, 5, 3);
    // The clock is a lambda over this, read at each call, so a test that assigns now moves the
    // stamps of the log and the time of the snapshots together.
    SERIAL_LOG log{dir.path() + "History/wh.log", [this] { return now; }};
    history::WRITE_CONTEXT context;

    void SetUp() override
    {
        ASSERT_TRUE(wh.Build(12, 10, 3));
        // The log's file lies in this folder, which has to exist before lines can be written
        // there.
        QDir().mkpath(dir.qpath() + "History");
        log.SetActive(true);
        context.DataFolder = dir.path();
        // The context holds a plain pointer to the fixture's log and does not own it.
        context.Log = &log;
        context.Clock = [this] { return now; };
    }

    // GetPlace gives null for a position without a place, so this helper is for positions inside
    // the built layout.
    PALETA &Place(int x, int y, int z) { return *wh.GetPlace(WHPOS(x, y, z)); }

    // By default a snapshot is written even when the model has not changed. The event's place,
    // pallet and weight are the same for every call, so tests can expect 1,2,0 with pallet 5 and
    // weight 100.
    history::WRITE_RESULT Write(const std::string &text = "Взять", bool onlyIfChanged = false)
    {
        return history::WriteSnapshot(wh, snap, context, text, WHPOS(1, 2, 0), 5, 100, onlyIfChanged);
    }

    std::string DayFolder() const { return dir.path() + "History/2026/03/07/"; }
};

TEST(HistoryNames, FileNamesAndTheirSuffix)
{
    // The first file of a second has no suffix; numbering shows from the second one on, as _2.
    EXPECT_EQ(history::FileName(At(9, 5, 3)), "09_05_03.his");
    EXPECT_EQ(history::FileName(At(23, 59, 59), 2), "23_59_59_2.his");
    EXPECT_EQ(history::DayFolder("/d/", At(1, 2, 3)), "/d/History/2026/03/07/");

    // Each snapshot has one spelling: a suffix of _1 is refused because the first file carries
    // none, and so are an empty suffix, a one-digit hour, an hour of 25 and another extension.
    struct Case {
        const char *name;
        bool ok;
        int h, m, s, seq;
    } cases[] = {
        {"09_05_03.his", true, 9, 5, 3, 1},     {"09_05_03_2.his", true, 9, 5, 3, 2},
        {"09_05_03_17.his", true, 9, 5, 3, 17}, {"09_05_03_1.his", false, 0, 0, 0, 0},
        {"09_05_03_.his", false, 0, 0, 0, 0},   {"9_05_03.his", false, 0, 0, 0, 0},
        {"09_05_03.wh", false, 0, 0, 0, 0},     {"25_05_03.his", false, 0, 0, 0, 0},
        {"ab_cd_ef.his", false, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        int h = 0, m = 0, s = 0, seq = 0;
        EXPECT_EQ(history::ParseFileName(c.name, &h, &m, &s, &seq), c.ok) << c.name;
        // The output values are compared after a successful parse; for a refused name just the
        // result counts.
        if (c.ok) {
            EXPECT_EQ(std::vector<int>({h, m, s, seq}), std::vector<int>({c.h, c.m, c.s, c.seq})) << c.name;
        }
    }
}

TEST(HistoryNames, SnapshotsSortByTimeThenSequence)
{
    // Sorting as plain text would put _10 before _2. The sequence is compared as a number, and a
    // name that is no snapshot goes after all that are.
    std::vector<std::string> names{"readme.txt", "09_05_03_10.his", "10_00_00.his", "09_05_03_2.his",
                                   "09_05_03.his"};
    std::sort(names.begin(), names.end(),
              [](const std::string &a, const std::string &b) { return history::FileNameLess(a, b); });
    EXPECT_EQ(names, (std::vector<std::string>{"09_05_03.his", "09_05_03_2.his", "09_05_03_10.his",
                                               "10_00_00.his", "readme.txt"}));
}

TEST(HistoryLog, SplitIntoPieces)
{
    using V = std::vector<std::string>;
    // Longer than one piece of 255 bytes, so it comes out as 255 and 45.
    const std::string long300(300, 'a');
    // Line breaks end a piece and empty pieces vanish, while another control byte also drops what
    // follows it in the piece, as with the text after the tab. Input is code page 1251 and output
    // UTF-8, so one byte may become three. The literal with \x88 is split in two because the
    // letter a would otherwise be read as part of the hex escape.
    struct Case {
        std::string bytes;
        V lines;
    } cases[] = {
        {"\r\n09:00:00:000:  CMD>x\r\n09:00:00:001:  ANS>y",
         V{"09:00:00:000:  CMD>x", "09:00:00:001:  ANS>y"}},
        {long300 + "\r\nb", V{std::string(255, 'a'), std::string(45, 'a'), "b"}},
        {"0123456789\tafter tab\r\n", V{"0123456789"}},
        {"\xCE\xD8\xC8\xC1\xCA\xC0 \xED\xE5\xF2", V{"ОШИБКА нет"}},
        {"a\n\n\nb\rc\x01skip", V{"a", "b", "c"}},
        {std::string(255, 'z') + "\r\n", V{std::string(255, 'z')}},
        {"\x88\x88"
         "a",
         V{"€€a"}}, // three-byte signs, then ASCII
        {"", V{}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(history::SplitLog(c.bytes), c.lines);
}

// A piece ends at its first byte below 32 wherever that byte stands, next to blanks, DEL and
// bytes of 128 and more, which all stay.
TEST(HistoryLog, APieceEndsAtItsFirstControlByteWhereverItStands)
{
    // Where char is signed, the bytes from 0x80 up are negative, so a plain signed comparison with
    // 32 would wrongly end the piece at them.
    const std::string pattern = "\x20\x7F\x80\xC0\xFF\x21\x20\x20\xE0\x41\x20\x5A\x7E\x20\xFE\x30\x20\x20\x9F\x20";
    for (const char control : {'\x00', '\x09', '\x1F', '\r'})
        for (size_t at = 1; at < pattern.size(); ++at) {
            std::string line = pattern;
            line[at] = control;
            // The pieces are views without bytes of their own, so line has to stay alive and
            // unchanged while they are read.
            const std::vector<std::string_view> pieces = history::SplitLogPieces(line);
            ASSERT_FALSE(pieces.empty()) << at;
            EXPECT_EQ(std::string(pieces.front()), pattern.substr(0, at)) << int(control) << " at " << at;
        }
}

TEST_F(HistoryTest, SnapshotOfTheModel)
{
    Place(0, 0, 0).SetCargo(5, 100);
    Place(1, 2, 0).Cost = 9;
    Place(2, 3, 1).Problem = 1;
    // Kind 0 takes the place out of use, and the snapshot then records pallet -1 there instead of
    // the place's own number.
    Place(3, 9, 2).Kind = 0;
    wh.Loading1.SetCargo(6, 50);
    wh.Loading2.SetCargo(7, 60);
    wh.Gripper.SetCargo(-1, 0);
    snap.TakeSnapshot(wh);
    // 12 * 10 * 3 places, the unused one included, so that an index still tells a position.
    EXPECT_EQ(snap.Count, 360);
    EXPECT_EQ(snap.GetCargo(0, 0, 0).Number, 5);
    EXPECT_EQ(snap.GetCargo(0, 0, 0).Weight, 100);
    EXPECT_EQ(snap.GetCost(1, 2, 0), 9);
    EXPECT_EQ(snap.GetProblem(2, 3, 1), 1);
    EXPECT_EQ(snap.GetCargo(3, 9, 2).Number, -1);
    EXPECT_EQ(snap.LoadingCargo.Number, 6);
    EXPECT_EQ(snap.Loading2Cargo.Weight, 60);
    EXPECT_EQ(snap.GripperCargo.Number, -1);
    // Taking a snapshot copies the model alone; the event's place and pallet are filled in by the
    // caller afterwards.
    EXPECT_TRUE(snap.EventLoc.IsNone());
    EXPECT_EQ(snap.GetCargo(12, 0, 0).Number, 0); // out of range reads {0, 0}
    EXPECT_EQ(snap.CargoAt(-1).Number, 0);
    snap.SetCostAt(100000, 3); // ignored
    // Holds although the model has a place out of use: both sides count it as -1.
    EXPECT_TRUE(snap.Equals(wh));
}

// A hand-made place list is read place by place, as GetPlace finds each place; a
// moved place of Build's layout is missing there.
TEST_F(HistoryTest, SnapshotOfAHandMadeListFindsPlacesByPosition)
{
    Place(1, 2, 0).SetCargo(8, 80);
    Place(0, 1, 1).SetCargo(9, 90);
    WAREHOUSE moved(wh);
    moved.GetPlace(WHPOS(0, 1, 1))->Pos = WHPOS(0, 1, 2); // now nowhere in the layout
    WAREHOUSE handMade(wh);
    // Taken by value, because the place it is copied from is deleted on the next line.
    const PALETA last = *handMade.GetPlaceByIndex(handMade.PlaceCount() - 1);
    handMade.DeletePlace(handMade.PlaceCount() - 1);
    // Place 0,0,0 goes for good, so the snapshot must show -1 there, while the last place is put
    // back at the end.
    handMade.DeletePlace(0);
    handMade.AddPlace(last); // the list's order no longer tells a place's position

    WAREHOUSE_HISTORY a, b;
    a.TakeSnapshot(moved);
    b.TakeSnapshot(handMade);
    for (int i = 0; i < a.Count; ++i) {
        // Turns a snapshot index into a position: y runs fastest, then x, then z. With 12 by 10
        // places a floor, index 131 gives z = 131 / 120 = 1, x = 13 % 12 = 1 and y = 1, and back
        // again 120 + 10 + 1 = 131.
        const int z = i / (wh.Size.x * wh.Size.y), x = i / wh.Size.y % wh.Size.x, y = i % wh.Size.y;
        const PALETA *pm = moved.GetPlace(WHPOS(x, y, z));
        const PALETA *ph = handMade.GetPlace(WHPOS(x, y, z));
        // A position for which GetPlace finds nothing is recorded like a place out of use, as -1.
        EXPECT_EQ(a.CargoAt(i).Number, pm ? pm->Cargo.Number.Load() : -1) << i;
        EXPECT_EQ(b.CargoAt(i).Number, ph ? ph->Cargo.Number.Load() : -1) << i;
    }
    EXPECT_EQ(a.GetCargo(0, 1, 1).Number, -1);
    EXPECT_EQ(a.GetCargo(1, 2, 0).Number, 8);
    EXPECT_EQ(b.GetCargo(0, 0, 0).Number, -1);
    EXPECT_EQ(b.GetCargo(0, 1, 1).Number, 9);
    EXPECT_EQ(b.GetCargo(1, 2, 0).Weight, 80);
}

// The snapshot's lists are written by PutIntText: what "%d" writes, for every length.
TEST(HistoryNumbers, IntTextIsDecimalForEveryLength)
{
    // INT_MIN has no positive counterpart in an int, so writing it by negating first would
    // overflow.
    std::vector<int> values = {0, 1, -1, 9, 10, 99, 100, INT_MAX, INT_MIN, INT_MIN + 1};
    // Takes the neighbours of each power of ten, where the number of digits changes: for 100 these
    // are 98, 99, 100 and 101, with both signs. The sums are made in long long and the largest,
    // 1000000001, still fits an int.
    for (long long p = 10; p <= 1000000000LL; p *= 10)
        for (long long d : {-2LL, -1LL, 0LL, 1LL})
            for (long long sign : {1LL, -1LL})
                values.push_back(static_cast<int>(sign * (p + d)));
    for (int v = -100000; v <= 100000; ++v)
        values.push_back(v);
    std::mt19937 rng(11);
    // The generator gives 32 unsigned bits, so the cast spreads the values over negative and
    // positive ints of full length.
    for (int i = 0; i < 100000; ++i)
        values.push_back(static_cast<int>(rng()));
    char got[32], want[32];
    for (int v : values) {
        // The text starts at got + 1, and the filler in got[0] shows if a digit was put one byte
        // too early. No terminating zero is expected: the returned end marks the length.
        std::memset(got, 'x', sizeof got);
        char *end = PutIntText(got + 1, v);
        // std::to_chars serves as the independent reference for the digits.
        char *wantEnd = std::to_chars(want, want + sizeof want, v).ptr;
        ASSERT_EQ(std::string(got + 1, end), std::string(want, wantEnd)) << v;
        ASSERT_LE(end - got - 1, IntTextRoom);
        ASSERT_EQ(got[0], 'x'); // nothing before the text
    }
}

TEST_F(HistoryTest, EqualsComparesWhatMatters)
{
    Place(0, 0, 0).SetCargo(5, 100);
    wh.Loading1.SetCargo(6, 50);
    snap.TakeSnapshot(wh);
    wh.Loading1.Cargo.Weight = 51;
    EXPECT_TRUE(snap.Equals(wh)); // loading zone weights are not compared
    // Unlike in the loading zone, the weight of a pallet on a storage place counts. It is put back
    // before the next check, so each difference is tested by itself.
    Place(0, 0, 0).Cargo.Weight = 101;
    EXPECT_FALSE(snap.Equals(wh));
    Place(0, 0, 0).Cargo.Weight = 100;
    wh.Gripper.SetCargo(3, 0);
    EXPECT_FALSE(snap.Equals(wh));
    // Sets the gripper's number back to zero, so that the next inequality comes from the place put
    // out of use, which now counts as -1.
    wh.Gripper.SetCargo(0, 0);
    Place(4, 4, 0).Kind = 0;
    EXPECT_FALSE(snap.Equals(wh));
    WAREHOUSE other(&setup);
    other.Build(12, 10, 2);
    // Another number of floors is enough to differ, whatever the places hold.
    EXPECT_FALSE(snap.Equals(other));
}

TEST_F(HistoryTest, ApplyToLeavesUnusedPlacesAlone)
{
    Place(0, 0, 0).SetCargo(5, 100);
    Place(1, 0, 0).Kind = 0;
    snap.TakeSnapshot(wh);
    WAREHOUSE target(&setup);
    target.Build(12, 10, 3);
    // The snapshot has -1 for this place and 0 for the next. The first means not in use and leaves
    // pallet 44 where it is; the second means empty and clears pallet 45.
    target.GetPlace(WHPOS(1, 0, 0))->SetCargo(44, 4);
    target.GetPlace(WHPOS(2, 0, 0))->SetCargo(45, 4);
    target.Loading1.SetCargo(9, 9);
    ASSERT_TRUE(snap.ApplyTo(target));
    EXPECT_EQ(target.GetCargoNumberAt(0, 0, 0), 5);
    EXPECT_EQ(target.GetCargoNumberAt(1, 0, 0), 44);
    EXPECT_EQ(target.GetCargoNumberAt(2, 0, 0), 0);
    // Applying a snapshot restores storage places; the loading place keeps what the target had.
    EXPECT_EQ(target.Loading1.Cargo.Number, 9);
    WAREHOUSE other(&setup);
    other.Build(11, 10, 3);
    // A target of another size is refused.
    EXPECT_FALSE(snap.ApplyTo(other));
}

TEST_F(HistoryTest, SaveAndLoadRoundTrip)
{
    Place(0, 0, 0).SetCargo(5, 100);
    Place(11, 9, 2).SetCargo(200, 7);
    Place(5, 5, 1).Cost = 12;
    Place(3, 9, 2).Kind = 0;
    wh.Loading2.SetCargo(8, 80);
    snap.TakeSnapshot(wh);
    snap.Info = "Положить";
    snap.EventLoc = WHPOS(11, 9, 2);
    snap.EventCargo = CARGO_INFO(200, 7);
    snap.DateTime = QDateTime(QDate(2026, 3, 7), QTime(9, 5, 3));
    snap.WriteCrit = true;
    const std::vector<std::string> log{"first line", "вторая"};
    TFastIniFile file(dir.path() + "a.his", true);
    snap.Save(file, &log);
    ASSERT_TRUE(file.Save());

    // A second file object reads the saved file from disk, so the values below have passed through
    // the written bytes and not just through the first object's memory.
    TFastIniFile in(dir.path() + "a.his");
    WAREHOUSE_HISTORY back;
    std::vector<std::string> lines;
    ASSERT_TRUE(back.Load(in, &lines));
    EXPECT_EQ(lines, log);
    EXPECT_EQ(back.SizeX, 12);
    EXPECT_EQ(back.SizeZ, 3);
    EXPECT_EQ(back.Info, "Положить");
    EXPECT_EQ(back.DateTime, snap.DateTime);
    EXPECT_EQ(back.EventLoc, WHPOS(11, 9, 2));
    EXPECT_EQ(back.EventCargo.Number, 200);
    EXPECT_EQ(back.Loading2Cargo.Weight, 80);
    // The mark for a place out of use survives the file as -1 and does not turn into an empty
    // place, which would break the Equals below.
    EXPECT_EQ(back.GetCargo(3, 9, 2).Number, -1);
    EXPECT_EQ(back.GetCost(5, 5, 1), 12);
    EXPECT_TRUE(back.Equals(wh));
    // The dimensions stand in one value, in the order x, y, z.
    EXPECT_EQ(in.ReadString("Warehouse", "Size", ""), "12,10,3");
    EXPECT_EQ(in.ReadString("Log", "Count", ""), "2");
}

// The two loading zones and the gripper each hold a pallet of their own, so a zone written
// as the other one, or read into the other one, shows: in the file the writer makes, in the
// INI writer's file, and read back.
TEST_F(HistoryTest, EachSpecialPlaceKeepsItsOwnPalletInTheFile)
{
    wh.Loading1.SetCargo(31, 310);
    wh.Loading2.SetCargo(32, 320);
    wh.Gripper.SetCargo(33, 330);
    snap.TakeSnapshot(wh);
    snap.EventCargo = CARGO_INFO(34, 340);
    const std::string fileBytes = snap.FileBytes();
    TFastIniFile written(dir.path() + "written.his", true);
    // Parses the bytes straight from memory, so no file has to be written for this half of the
    // comparison.
    written.ParseBytes(fileBytes);
    TFastIniFile saved(dir.path() + "saved.his", true);
    // The same snapshot through the other writer; both results then have to pass the same list of
    // keys.
    snap.Save(saved);
    for (TFastIniFile *file : {&written, &saved}) {
        SCOPED_TRACE(file == &written ? "the writer's bytes" : "the INI writer");
        const std::pair<const char *, const char *> keys[] = {
            {"LoadingCargo", "31"},         {"LoadingCargoWeight", "310"}, {"Loading2Cargo", "32"},
            {"Loading2CargoWeight", "320"}, {"ZahvatCargo", "33"},         {"ZahvatCargoWeight", "330"},
            {"EventCargo", "34"},           {"EventCargoWeight", "340"},
        };
        // The default "?" can't be mistaken for a number, so a missing key fails as well as a
        // wrong value.
        for (const auto &[key, value] : keys)
            EXPECT_EQ(file->ReadString("Warehouse", key, "?"), value) << key;
        // A fresh snapshot for each file, so no value can be left over from the one before.
        WAREHOUSE_HISTORY back;
        ASSERT_TRUE(back.Load(*file));
        EXPECT_EQ(back.LoadingCargo.Number, 31);
        EXPECT_EQ(back.LoadingCargo.Weight, 310);
        EXPECT_EQ(back.Loading2Cargo.Number, 32);
        EXPECT_EQ(back.Loading2Cargo.Weight, 320);
        EXPECT_EQ(back.GripperCargo.Number, 33);
        EXPECT_EQ(back.GripperCargo.Weight, 330);
        EXPECT_EQ(back.EventCargo.Number, 34);
        EXPECT_EQ(back.EventCargo.Weight, 340);
    }
}

TEST_F(HistoryTest, LoadRefusesBrokenFiles)
{
    // A loadable file needs a size above zero in all three directions, a row section for each row
    // and floor, and as many Cargo entries as the row has places. Size 1,2,1 thus needs two
    // numbers, and -1 is a valid one. The huge size asks for 10^15 places, far beyond an int, and
    // must be turned down from its numbers alone.
    struct Case {
        const char *what;
        std::string bytes;
        bool ok;
    } cases[] = {
        {"no Warehouse", "[Row0_0]\r\nCargo=1\r\n", false},
        {"zero size", "[Warehouse]\r\nSize=1,0,1\r\n", false},
        {"huge size", "[Warehouse]\r\nSize=100000,100000,100000\r\n", false},
        {"missing row", "[Warehouse]\r\nSize=2,1,1\r\n[Row0_0]\r\nCargo=1\r\n", false},
        {"short row", "[Warehouse]\r\nSize=1,2,1\r\n[Row0_0]\r\nCargo=1\r\n", false},
        {"complete", "[Warehouse]\r\nSize=1,2,1\r\n[Row0_0]\r\nCargo=1,-1\r\n", true},
    };
    for (const Case &c : cases) {
        TFastIniFile file(dir.path() + "x.his", true);
        file.ParseBytes(c.bytes);
        WAREHOUSE_HISTORY h;
        EXPECT_EQ(h.Load(file), c.ok) << c.what;
    }
}

TEST_F(HistoryTest, LoadReadsLogLinesByIndexUpToCount)
{
    TFastIniFile file(dir.path() + "x.his", true);
    // With Count=4 the keys 0 to 3 are looked at, in index order and not in file order. Key 2 is
    // empty and drops out, 01 is not taken for 1, 5 lies beyond the count, and the first of the
    // two entries for 1 wins. That leaves a, b and c.
    file.ParseBytes("[Warehouse]\r\nSize=1,1,1\r\n[Row0_0]\r\nCargo=0\r\n"
                    "[Log]\r\n1=b\r\n0=a\r\n2=\r\n3=c\r\n01=x\r\n5=beyond\r\n1=dup\r\nCount=4\r\n");
    // Holds a line beforehand to show that Load replaces the list and does not append to it.
    std::vector<std::string> lines{"old"};
    ASSERT_TRUE(snap.Load(file, &lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c"}));

    TFastIniFile huge(dir.path() + "y.his", true);
    // Count claims over two billion lines while one exists; the result holds just that one, so the
    // claim can't be used as the length of the list.
    huge.ParseBytes(
        "[Warehouse]\r\nSize=1,1,1\r\n[Row0_0]\r\nCargo=0\r\n[Log]\r\n0=a\r\nCount=2147483647\r\n");
    ASSERT_TRUE(snap.Load(huge, &lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"a"}));
}

TEST_F(HistoryTest, BinaryJunkNeverCrashesTheLoader)
{
    // The fixed seed makes a failing round repeatable.
    std::mt19937 rng(11);
    for (int round = 0; round < 300; ++round) {
        std::string bytes = "[Warehouse]\r\nSize=" + std::to_string(rng() % 5) + "," +
                            std::to_string(rng() % 5) + "," + std::to_string(rng() % 3) + "\r\n";
        for (int i = 0, n = rng() % 2000; i < n; ++i)
            bytes += static_cast<char>(rng() % 3 == 0 ? "[]=,\r\nRow_01"[rng() % 12] : rng());
        TFastIniFile file(dir.path() + "j.his", true);
        file.ParseBytes(bytes);
        WAREHOUSE_HISTORY h;
        std::vector<std::string> lines;
        // Either outcome is allowed. When a file is accepted, the number of places has to match
        // the three sizes, since indexes are worked out from them.
        if (h.Load(file, &lines)) {
            EXPECT_EQ(h.Count, h.SizeX * h.SizeY * h.SizeZ);
        }
    }
}

TEST_F(HistoryTest, WriteMovesTheLogIntoTheSnapshot)
{
    // A leading line feed opens a new stamped line in the log. Text without one, like the ok
    // below, continues the line already there.
    log.Write("\nCMD>1");
    log.Write("\nANS>2");
    log.Write("ok");
    Place(0, 0, 0).SetCargo(5, 100);
    history::WRITE_RESULT r = Write(std::string(100, 'x'));
    ASSERT_TRUE(r.Written) << r.Error;
    EXPECT_EQ(r.Path, DayFolder() + "09_05_03.his");
    // The lines have moved into the snapshot, so the log starts again from nothing, and the file
    // that held them on the way is gone too.
    EXPECT_EQ(log.GetSize(), 0u);
    EXPECT_FALSE(fs::exists(dir.path() + "History/wh.log.snapshot"));

    TFastIniFile file(r.Path);
    WAREHOUSE_HISTORY back;
    std::vector<std::string> lines;
    ASSERT_TRUE(back.Load(file, &lines));
    // The continuation starts at column 55: the stamp and ANS>2 take 20 characters, then come 35
    // blanks and a semicolon.
    EXPECT_EQ(lines, (std::vector<std::string>{"09:05:03:000:  CMD>1",
                                               "09:05:03:000:  ANS>2" + std::string(35, ' ') + ";ok"}));
    // 100 characters went in; the event text is cut to 79.
    EXPECT_EQ(back.Info, std::string(79, 'x'));
    EXPECT_EQ(back.EventLoc, WHPOS(1, 2, 0));
    EXPECT_EQ(back.EventCargo.Number, 5);
    EXPECT_EQ(back.EventCargo.Weight, 100);
    EXPECT_EQ(back.DateTime, QDateTime(QDate(2026, 3, 7), QTime(9, 5, 3)));
    EXPECT_EQ(back.GetCargo(0, 0, 0).Number, 5);
}

TEST_F(HistoryTest, InfoIsCutAtACharacter)
{
    std::string text, expected;
    for (int i = 0; i < 100; ++i)
        text += "ж";
    // The letter takes two bytes in UTF-8, so the limit is 79 characters and 158 bytes. A cut at
    // 79 bytes would split the fortieth letter.
    for (int i = 0; i < 79; ++i)
        expected += "ж";
    ASSERT_TRUE(Write(text).Written);
    // The snapshot in memory holds the same shortened text as the file.
    EXPECT_EQ(snap.Info, expected);
    TFastIniFile file(DayFolder() + "09_05_03.his");
    EXPECT_EQ(file.ReadString("Warehouse", "Info", ""), expected);
}

TEST_F(HistoryTest, ANameTakenWhileTheSnapshotWaitedGoesToTheNextOne)
{
    Place(0, 0, 0).SetCargo(5, 100);
    history::PENDING_SNAPSHOT pending;
    history::WRITE_RESULT r;
    ASSERT_TRUE(history::PrepareSnapshot(wh, snap, context, "Взять", WHPOS(1, 2, 0), 5, 100, false, pending, r));
    // The name is chosen while preparing, from the names free at that moment, but nothing is
    // created to reserve it.
    EXPECT_EQ(r.Path, DayFolder() + "09_05_03.his");
    // Each temporary stream is closed at the end of its statement, so both files are on disk
    // before the snapshot is stored.
    std::ofstream(DayFolder() + "09_05_03.his") << "other";
    std::ofstream(DayFolder() + "09_05_03_2.his") << "other";
    const history::WRITE_RESULT w = history::StoreSnapshot(pending, snap);
    ASSERT_TRUE(w.Written) << w.Error;
    // Storing looks for a free name again: the plain one and _2 are taken by now, so the sequence
    // moves on to 3 and the foreign files keep their content.
    EXPECT_EQ(w.Path, DayFolder() + "09_05_03_3.his");
    EXPECT_EQ(ReadBytes(DayFolder() + "09_05_03.his"), "other");
    EXPECT_EQ(ReadBytes(DayFolder() + "09_05_03_2.his"), "other");
    TFastIniFile file(w.Path);
    EXPECT_EQ(file.ReadString("Warehouse", "Info", ""), "Взять");
}

TEST_F(HistoryTest, SnapshotsOfOneSecondNeverReplaceEachOther)
{
    Place(0, 0, 0).SetCargo(5, 100);
    log.Write("\nfirst");
    auto a = Write("one");
    Place(0, 0, 0).SetCargo(6, 100);
    log.Write("\nsecond");
    auto b = Write("two");
    // Nothing changed since the second snapshot, but Write asks for one regardless, so a third
    // file appears.
    auto c = Write("three");
    ASSERT_TRUE(a.Written && b.Written && c.Written);
    EXPECT_EQ(a.Path, DayFolder() + "09_05_03.his");
    EXPECT_EQ(b.Path, DayFolder() + "09_05_03_2.his");
    EXPECT_EQ(c.Path, DayFolder() + "09_05_03_3.his");
    TFastIniFile first(a.Path);
    EXPECT_EQ(first.ReadString("Warehouse", "Info", ""), "one");
    EXPECT_EQ(first.ReadString("Log", "0", ""), "09:05:03:000:  first");
    TFastIniFile second(b.Path);
    // Each snapshot takes the lines logged since the one before, so the first line is not repeated
    // here.
    EXPECT_EQ(second.ReadString("Log", "0", ""), "09:05:03:000:  second");
    TFastIniFile third(c.Path);
    EXPECT_FALSE(third.SectionExists("Log")); // the log was empty
}

TEST_F(HistoryTest, UnchangedModelWritesNothingAndTheLogGrows)
{
    // Asks for a file only on a change. There is no earlier snapshot to compare with, so this one
    // is written.
    ASSERT_TRUE(Write("Загрузка", true).Written);
    log.Write("\nCMD>poll");
    // A later second, so that a wrongly written file would have a name of its own for the check
    // below.
    now = At(9, 5, 4);
    history::WRITE_RESULT r = Write("Загрузка", true);
    EXPECT_TRUE(r.Skipped);
    EXPECT_FALSE(r.Written);
    EXPECT_FALSE(fs::exists(DayFolder() + "09_05_04.his"));
    // A skipped snapshot must not take the log: the line stays for the next file that is really
    // written.
    EXPECT_GT(log.GetSize(), 0u);
}

TEST_F(HistoryTest, FailedWriteKeepsTheLogAndSaysSo)
{
    log.Write("\nCMD>keep me");
    // A plain file where the year folder should be: nothing can be created there.
    std::ofstream(dir.path() + "History/2026") << "x";
    history::WRITE_RESULT r = Write();
    EXPECT_FALSE(r.Written);
    EXPECT_FALSE(r.Error.empty());
    // The log is kept in code page 1251 on disk and converted here for the search. It holds both
    // the line that had been taken and the report of the failure.
    const std::string content = Cp1251ToUtf8(ReadBytes(dir.path() + "History/wh.log"));
    EXPECT_NE(content.find("CMD>keep me"), std::string::npos);
    EXPECT_NE(content.find("HISTORY ERROR: "), std::string::npos);

    // The change that could not be recorded is still a change for the next try.
    fs::remove(dir.path() + "History/2026");
    // Asks for a write only on a change, and the model is as it was at the failed try.
    r = Write("Взять", true);
    EXPECT_TRUE(r.Written) << r.Error;
    TFastIniFile file(r.Path);
    EXPECT_NE(file.ReadString("Log", "0", "").find("CMD>keep me"), std::string::npos);
}

TEST_F(HistoryTest, NoLogLineIsLostWhileSnapshotsTakeTheLog)
{
    constexpr int kEntries = 20000;
    std::atomic<bool> started{false};
    std::thread writer([&] {
        for (int i = 0; i < kEntries; ++i) {
            // Each entry is made by two calls, so a snapshot can cut the log between them.
            log.Write("\nCMD>" + std::to_string(i));
            log.Write("t");
            started = true;
        }
    });
    // Waits until the writer has made an entry, so that the snapshots below overlap with its
    // writing.
    while (!started)
        std::this_thread::yield();
    std::vector<std::string> paths;
    for (int i = 0; i < 40; ++i) {
        Place(0, 0, 0).SetCargo(i + 1, 0);
        history::WRITE_RESULT r = Write();
        ASSERT_TRUE(r.Written) << r.Error;
        // Kept in the order of writing, which is also the order of the log's parts; reading them
        // in turn gives the lines as they were logged.
        paths.push_back(r.Path);
    }
    writer.join();

    std::vector<std::string> all;
    for (const std::string &p : paths) {
        TFastIniFile file(p);
        WAREHOUSE_HISTORY h;
        std::vector<std::string> lines;
        ASSERT_TRUE(h.Load(file, &lines));
        all.insert(all.end(), lines.begin(), lines.end());
    }
    // Whatever came after the last snapshot is still in the log and completes the count.
    std::vector<std::string> rest = history::SplitLog(ReadBytes(dir.path() + "History/wh.log"));
    all.insert(all.end(), rest.begin(), rest.end());
    // A snapshot may fall between an entry and its piece: the piece then opens
    // the next file as a continuation line. Join such lines back.
    std::vector<std::string> entries;
    for (const std::string &line : all) {
        const size_t text = line.find_first_not_of(' ');
        // A continuation line is known by blanks before its semicolon. Joining drops those blanks,
        // so a joined entry is shorter than one logged in one go.
        if (text != std::string::npos && text > 0 && line[text] == ';' && !entries.empty())
            entries.back() += line.substr(text);
        else
            entries.push_back(line);
    }
    all = entries;

    ASSERT_EQ(all.size(), static_cast<size_t>(kEntries));
    for (int i = 0; i < kEntries; ++i) {
        const std::string expected = "09:05:03:000:  CMD>" + std::to_string(i);
        ASSERT_EQ(all[i].substr(0, expected.size()), expected) << i;
        ASSERT_EQ(all[i].substr(expected.size()).find(";t"), all[i].size() - expected.size() - 2) << all[i];
    }
}

TEST_F(HistoryTest, ModelWriteHistoryUsesTheGlobals)
{
    // WriteHistory takes its folder from this global and not from a context, so the old value is
    // kept and put back before the files are counted.
    const std::string savedFolder = DataFolder;
    DataFolder = dir.path();
    Place(0, 0, 0).SetCargo(5, 100);
    EXPECT_TRUE(wh.WriteHistory("Загрузка", WHPOS(), 0, 0, true));
    // The model keeps a snapshot of its own for later comparisons; the fixture's snap is not
    // involved.
    EXPECT_EQ(wh.History().GetCargo(0, 0, 0).Number, 5);
    EXPECT_TRUE(wh.WriteHistory("Загрузка", WHPOS(), 0, 0, true)); // unchanged: nothing to do
    WAREHOUSE copy(wh);
    EXPECT_EQ(copy.History().Count, 0); // a copy has its own, empty snapshot
    DataFolder = savedFolder;
    int files = 0;
    // The model uses the real clock, so the day folder is not known beforehand and the whole tree
    // is walked.
    for (const auto &e : fs::recursive_directory_iterator(dir.path() + "History"))
        files += e.path().extension() == ".his";
    // The second call returned true as well but had nothing to write.
    EXPECT_EQ(files, 1);
}

} // namespace

// The snapshot's file is written without the settings-file object; its bytes are
// those the object would write, for every shape of snapshot.
TEST_F(HistoryTest, FileBytesAreWhatTheIniWriterWrites)
{
    std::mt19937 rng(7);
    struct Case {
        int x, y, z;
        bool crit;
        bool log;
        const char *info;
        bool time;
    };
    // Goes from a single place without text, time or log to larger models, with line breaks and
    // INI signs in the text, and with the switches for WriteCrit and the log set both ways.
    const Case cases[] = {
        {1, 1, 1, false, false, "", false},
        {12, 10, 3, true, true, "Положить груз", true},
        {7, 33, 2, false, true, "Info with = and ] and \r\n breaks", true},
        {40, 60, 2, true, false, "Ревизия", true},
    };
    // Puts together what a log may hold: a normal line, UTF-8 text, bare line feeds, a piece that
    // starts with a control byte, an overlong run and, from the loop below, all the byte values
    // from 128 to 255.
    std::string logBytes = "\r\n09:05:03:001:  CMD>&1:STATE:X:ab;ANS>Привет\r\n\n\r\x01junk";
    logBytes += std::string(300, 'z') + "\r\n";
    for (unsigned c = 128; c < 256; ++c)
        logBytes += static_cast<char>(c);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.info);
        WAREHOUSE model{&setup};
        ASSERT_TRUE(model.Build(c.x, c.y, c.z));
        for (int i = 0; i < model.PlaceCount(); ++i) {
            PALETA *p = model.GetPlaceByIndex(i);
            // About a third of the places get a pallet. Numbers run from -5 to 99994 and costs may
            // be negative too, so signs and different lengths occur in the lists.
            if (rng() % 3 == 0)
                p->SetCargo(static_cast<int>(rng() % 100000) - 5, static_cast<int>(rng() % 1000));
            p->Cost = static_cast<int>(rng() % 500) - 100;
        }
        WAREHOUSE_HISTORY h;
        h.WriteCrit = c.crit;
        h.TakeSnapshot(model);
        h.Info = c.info;
        if (c.time)
            h.DateTime = QDateTime(QDate(2026, 12, 15), QTime(7, 8, 9));
        // A coordinate of -1 and a negative pallet number must come out the same from both
        // writers.
        h.EventLoc = WHPOS(1, -1, 2);
        h.EventCargo = CARGO_INFO(-3, 77);
        // The log is split twice: the INI writer takes converted strings, the direct writer takes
        // views of the raw bytes and has to reach the same text itself. The views point into
        // logBytes, which stays unchanged.
        const std::vector<std::string> lines = history::SplitLog(logBytes);
        const std::vector<std::string_view> pieces = history::SplitLogPieces(logBytes);
        TFastIniFile ini(dir.path() + "reference.ini", true);
        h.Save(ini, c.log ? &lines : nullptr);
        EXPECT_EQ(h.FileBytes(c.log ? &pieces : nullptr), ini.ToBytes());
        // Clears the modified mark, since the object's bytes were needed just for this comparison.
        ini.SetModified(false);
    }
}

TEST_F(HistoryTest, ASnapshotWrittenLaterHasTheBytesTakenWhenItWasPrepared)
{
    log.Write("\nCMD>1");
    log.Write("ok");
    Place(0, 0, 0).SetCargo(5, 100);
    const history::WRITE_RESULT direct = Write();
    ASSERT_TRUE(direct.Written) << direct.Error;
    const std::string bytes = ReadBytes(direct.Path);
    // Frees the name, so the second snapshot gets the same path and not one ending in _2.
    fs::remove(direct.Path);

    // The same model, log and clock, but written only after both moved on.
    log.Write("\nCMD>1");
    log.Write("ok");
    history::PENDING_SNAPSHOT pending;
    history::WRITE_RESULT r;
    ASSERT_TRUE(history::PrepareSnapshot(wh, snap, context, "Взять", WHPOS(1, 2, 0), 5, 100, false, pending, r));
    EXPECT_EQ(log.GetSize(), 0u); // the log was taken at once
    EXPECT_FALSE(fs::exists(r.Path)); // nothing on disk until it is whole (no empty file after a crash)
    // From here on the model, the log and the clock differ from what was prepared. The stored file
    // must show none of it.
    Place(0, 0, 0).SetCargo(7, 1);
    log.Write("\nlater");
    now = At(9, 5, 4);
    // Storing also hands the prepared snapshot over to snap, which then shows pallet 5 although
    // the place already holds 7.
    const history::WRITE_RESULT later = history::StoreSnapshot(pending, snap);
    ASSERT_TRUE(later.Written) << later.Error;
    EXPECT_EQ(later.Path, direct.Path);
    EXPECT_EQ(ReadBytes(later.Path), bytes);
    EXPECT_EQ(snap.GetCargo(0, 0, 0).Number, 5);
    EXPECT_FALSE(fs::exists(dir.path() + "History/wh.log.snapshot"));
    // The line logged after the preparation is not drawn into the file and stays in the log.
    EXPECT_EQ(ReadBytes(log.GetFileName()), "\r\n09:05:03:000:  later");
}

TEST_F(HistoryTest, PendingSnapshotsWaitInOrderAndTheNextComparesAgainstTheNewest)
{
    const std::string savedFolder = DataFolder;
    DataFolder = dir.path();
    // The program's log: each snapshot waiting keeps its own part of it.
    auto programLog = std::make_unique<SERIAL_LOG>(dir.path() + "History/program.log", [this] { return now; });
    programLog->SetActive(true);
    // The model reaches its log through the global pointer. The swap keeps the former log in
    // programLog until the second swap puts it back.
    std::swap(SerialLog, programLog);
    Place(0, 0, 0).SetCargo(5, 100);
    SerialLog->Write("\nfirst");
    EXPECT_TRUE(wh.PrepareHistory("Положить", WHPOS(0, 0, 0), 5, 100, true));
    EXPECT_TRUE(wh.HistoryPending());
    EXPECT_EQ(wh.History().Count, 0); // the model's snapshot only once the file is written
    // Unchanged from the one still waiting: nothing new.
    EXPECT_TRUE(wh.PrepareHistory("Положить", WHPOS(0, 0, 0), 5, 100, true));
    Place(0, 0, 0).SetCargo(0, 0);
    SerialLog->Write("\nsecond");
    // Compared against the first, which waits on: nothing is written while the next is taken.
    EXPECT_TRUE(wh.PrepareHistory("Взять", WHPOS(0, 0, 0), 5, 100, true));
    EXPECT_EQ(wh.History().Count, 0);
    // One call writes both waiting snapshots, oldest first, and leaves the newest as the model's
    // own.
    EXPECT_TRUE(wh.StoreHistory());
    EXPECT_FALSE(wh.HistoryPending());
    EXPECT_EQ(wh.History().GetCargo(0, 0, 0).Number, 0);
    EXPECT_TRUE(wh.PrepareHistory("Взять", WHPOS(0, 0, 0), 5, 100, true)); // unchanged: nothing
    EXPECT_FALSE(wh.HistoryPending());
    std::swap(SerialLog, programLog);
    DataFolder = savedFolder;
    // The file names come from the real clock, so the files are told apart by their event text.
    // Each must hold the log line written before its own event.
    std::map<std::string, std::string> logByInfo;
    for (const auto &e : fs::recursive_directory_iterator(dir.path() + "History"))
        if (e.path().extension() == ".his") {
            TFastIniFile file(e.path().string());
            WAREHOUSE_HISTORY back;
            ASSERT_TRUE(back.Load(file));
            logByInfo[back.Info] = file.ReadString("Log", "0", "");
        }
    EXPECT_EQ(logByInfo, (std::map<std::string, std::string>{{"Взять", "09:05:03:000:  second"},
                                                             {"Положить", "09:05:03:000:  first"}}));
    // The parts of the log set aside for the two waiting snapshots are removed once their files
    // exist.
    EXPECT_FALSE(fs::exists(dir.path() + "History/program.log.snapshot"));
    EXPECT_FALSE(fs::exists(dir.path() + "History/program.log.snapshot-1"));
}

namespace
{

// The model's snapshots at a series of events, each beside what a full walk of the model
// (TakeSnapshot, Equals) gives at that moment.
class ModelHistoryTest : public HistoryTest
{
protected:
    // Read while the fixture is built, before SetUp points the global at the temporary folder.
    std::string savedFolder = DataFolder;
    // Empty, so the swap in SetUp leaves the model without a log and the files have no [Log]
    // section, like the expected bytes.
    std::unique_ptr<SERIAL_LOG> noLog;
    // The first is the latest snapshot prepared, the second the latest one that reached the disk.
    // They part when a write fails, and newestWritten tells which of them the next event is
    // compared with.
    WAREHOUSE_HISTORY newest, written; // the full walk's
    bool newestWritten = true;
    std::set<std::string> seen;

    void SetUp() override
    {
        // The base has to go first: it builds the model and the History folder.
        HistoryTest::SetUp();
        DataFolder = dir.path();
        std::swap(SerialLog, noLog);
    }
    void TearDown() override
    {
        std::swap(SerialLog, noLog);
        DataFolder = savedFolder;
    }

    std::vector<std::string> NewFiles()
    {
        std::vector<std::string> found;
        if (!fs::exists(dir.path() + "History"))
            return found;
        for (const auto &e : fs::recursive_directory_iterator(dir.path() + "History"))
            if (e.path().extension() == ".his" && seen.insert(e.path().string()).second)
                found.push_back(e.path().string());
        // A directory walk has no fixed order; sorting by time and sequence gives the order of
        // writing, in which Event compares.
        std::sort(found.begin(), found.end(), [](const std::string &a, const std::string &b) {
            return history::FileNameLess(fs::path(a).filename().string(), fs::path(b).filename().string());
        });
        return found;
    }

    // What the old full walk makes of this event: the snapshot's bytes, or "" for none.
    std::string Expected(const std::string &text, const WHPOS &pos, int number, int weight)
    {
        const WAREHOUSE_HISTORY &base = newestWritten ? newest : written;
        // With no snapshot yet, the count is 0 and the event is recorded whatever the model holds.
        if (base.Count > 0 && base.Equals(wh))
            return "";
        WAREHOUSE_HISTORY h;
        h.TakeSnapshot(wh);
        h.Info = text;
        h.EventLoc = pos;
        h.EventCargo = CARGO_INFO(number, weight);
        // Set although nothing is on disk yet, because the model compares its next event with the
        // snapshot still waiting.
        newest = h;
        return h.FileBytes();
    }

    // The file's bytes with the time of the expected ones (the model's clock is the real one).
    static std::string WithTimeOf(std::string file, const std::string &expected)
    {
        auto line = [](const std::string &s) {
            const size_t at = s.find("DateTime=");
            return std::make_pair(at, s.find("\r\n", at) - at);
        };
        const auto [fa, fn] = line(file);
        const auto [ea, en] = line(expected);
        // Replaces the whole DateTime line, whatever its length. If either text has no such line,
        // the file is returned as it is and the comparison shows the difference.
        if (fa != std::string::npos && ea != std::string::npos)
            file.replace(fa, fn, expected.substr(ea, en));
        return file;
    }

    // One event as the planner raises it, followed by the writer's turn.
    void Event(const std::string &what, bool failing = false, bool store = true)
    {
        SCOPED_TRACE(what);
        const WHPOS pos(1, 2, 0);
        const std::string expected = Expected(what, pos, 5, 100);
        // True also when nothing changed and nothing will be written; the number of files below
        // tells the two apart.
        ASSERT_TRUE(wh.PrepareHistory(what, pos, 5, 100, true));
        pendingExpected.push_back(expected);
        // Leaves the snapshot waiting. The next storing event then has to produce the files of
        // both.
        if (!store)
            return;
        const bool ok = wh.StoreHistory();
        std::vector<std::string> files = NewFiles();
        std::vector<std::string> wanted;
        // An empty text stands for an event that makes no file.
        for (const std::string &e : pendingExpected)
            if (!e.empty())
                wanted.push_back(e);
        pendingExpected.clear();
        if (failing) {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(files.empty());
            // After a failed write the latest snapshot is no longer a base for comparison, unless
            // there was nothing to write and the former state stands.
            newestWritten = wanted.empty() && newestWritten;
            return;
        }
        EXPECT_TRUE(ok);
        // Ends the check here on a different count, since the loop below uses one index for both
        // lists.
        ASSERT_EQ(files.size(), wanted.size());
        for (size_t k = 0; k < files.size(); ++k)
            EXPECT_EQ(WithTimeOf(ReadBytes(files[k]), wanted[k]), wanted[k]) << files[k];
        if (!wanted.empty()) {
            written = newest;
            newestWritten = true;
        }
    }
    // One text per event since the last turn of the writer, in the order of the events.
    std::vector<std::string> pendingExpected;
};

} // namespace

TEST_F(ModelHistoryTest, ChangesOnBothThreadsGiveTheFilesOfAFullWalk)
{
    Event("first: every place");
    // The control thread's changes: the gripper and a place, as a take makes them.
    std::thread control([this] {
        wh.Gripper.SetCargo(77, 300);
        Place(3, 4, 1).SetCargo(0, 0);
    });
    // The thread is finished before the event, so the model stands still while both snapshots are
    // worked out.
    control.join();
    Event("take");
    // Edits on the UI thread outside an operation, each through another path.
    Place(0, 0, 0).Cargo.Weight = 450;
    Event("weight alone");
    Place(5, 5, 2).Kind = PALETA::KindUnused;
    Event("place out of use");
    Place(5, 5, 2).SetCargo(9, 9); // a place out of use records no pallet
    Event("pallet on a place out of use");
    Place(6, 1, 0).Cargo = CARGO_INFO(12, 34);
    {
        PALETA copy = Place(7, 2, 0);
        copy.SetCargo(999, 1); // a copy is no place of the model: it goes on no list
        Place(7, 2, 0) = copy;
    }
    Event("whole place assigned");
    // Changed and changed back: unchanged, as the full walk says.
    Place(2, 2, 2).SetCargo(41, 5);
    Place(2, 2, 2).SetCargo(0, 0);
    Event("changed back");
    // A weight change alone on the gripper is no change; its number is.
    wh.Gripper.Cargo.Weight = 1;
    Event("gripper weight");
    wh.Loading1.SetCargoNumber(5);
    Event("loading place");
    // Two snapshots waiting at once: the second over the first.
    Place(1, 1, 1).SetCargo(3, 3);
    Event("first of two", false, false);
    Place(1, 1, 1).SetCargo(4, 4);
    Event("second of two");
    wh.ClearCargo();
    Event("all cleared");
    // A file that cannot be written: the next "only if changed" compares against the last
    // one written, so a change the failed file held is still a change.
    Place(4, 4, 0).SetCargo(8, 8);
    const std::string day = history::DayFolder(dir.path(), LocalNow());
    // The day folder ends in seven characters such as /03/07/; without them the path names the
    // year folder. It has to go first, as a plain file can't take the name of an existing folder.
    fs::remove_all(day.substr(0, day.size() - 7)); // the year folder
    // With the folder gone numbering starts over, so a new file could get a path already listed
    // and would be overlooked.
    seen.clear();
    std::ofstream(day.substr(0, day.size() - 7)) << "x";
    Event("cannot be written", true);
    fs::remove(day.substr(0, day.size() - 7));
    // The model is the same as at the failed event. A file is still due, because the comparison
    // goes back to the last one written.
    Event("written after the failure");
    Place(4, 4, 0).SetCargo(0, 0);
    Event("back after the failure");
    EXPECT_TRUE(wh.TakeHistoryFailure().empty()); // a file was written since
    // A new place list: every place again.
    ASSERT_TRUE(wh.Build(12, 10, 3));
    Place(11, 9, 2).SetCargo(1, 1);
    Event("rebuilt");
}

TEST_F(ModelHistoryTest, AFailedFileIsToldOnceUntilOneIsWrittenAgain)
{
    Place(0, 0, 0).SetCargo(1, 1);
    const std::string day = history::DayFolder(dir.path(), LocalNow());
    const std::string year = day.substr(0, day.size() - 7);
    std::ofstream(year) << "x";
    Event("fails", true);
    const std::string told = wh.TakeHistoryFailure();
    // Searching backwards from position 0 is a test for the beginning: the message opens with the
    // day folder, without its final slash.
    EXPECT_EQ(told.rfind(day.substr(0, day.size() - 1), 0), 0u) << told;
    EXPECT_NE(told.find("(не удалось создать папку)"), std::string::npos) << told;
    Place(0, 0, 0).SetCargo(2, 1);
    Event("fails again", true);
    // Taking the message clears it, and a further failure in the same run of failures gives no new
    // one.
    EXPECT_EQ(wh.TakeHistoryFailure(), "");
    fs::remove(year);
    // Nothing was changed after the second failure, yet this file is written, which ends the run
    // of failures.
    Event("written");
    EXPECT_EQ(wh.TakeHistoryFailure(), "");
}

TEST_F(ModelHistoryTest, NoLogLineIsLostWhileTheWriterCutsTheLog)
{
    // The log uses the fixture's fixed clock, so all its lines carry the same stamp, while the
    // snapshot files are named by the real one.
    auto programLog = std::make_unique<SERIAL_LOG>(dir.path() + "History/program.log", [this] { return now; });
    programLog->SetActive(true);
    programLog->SetDeferred(true); // as while the control thread runs
    std::swap(SerialLog, programLog);
    constexpr int kEntries = 20000;
    std::atomic<bool> started{false};
    std::thread control([&] {
        for (int i = 0; i < kEntries; ++i) {
            SerialLog->Write("\nCMD>" + std::to_string(i));
            // Every hundredth entry also changes a pallet, whose number goes round from 0 to 6, so
            // place changes and log lines arrive from this thread together.
            if (i % 100 == 0)
                Place(1, 1, 1).SetCargo(i / 100 % 7, 0); // the control thread's own changes meanwhile
            started = true;
        }
    });
    while (!started)
        std::this_thread::yield();
    // The writer writes while the next snapshots are taken.
    std::thread writer([this] {
        // Most turns may find nothing waiting; the point is that storing overlaps with preparing
        // in the loop below.
        for (int i = 0; i < 200; ++i)
            wh.StoreHistory();
    });
    for (int i = 0; i < 40; ++i) {
        Place(0, 0, 0).SetCargo(i + 1, 0);
        ASSERT_TRUE(wh.PrepareHistory("Взять", WHPOS(), 0, 0, true));
    }
    control.join();
    writer.join();
    // Writes what was prepared after the writer's last turn; without it those log parts would be
    // missing from the count.
    EXPECT_TRUE(wh.StoreHistory());
    // A deferred log may still hold lines in memory, so they are put into the file before it is
    // read.
    SerialLog->Flush();
    std::vector<std::string> all;
    for (const std::string &p : NewFiles()) {
        TFastIniFile file(p);
        WAREHOUSE_HISTORY h;
        std::vector<std::string> lines;
        ASSERT_TRUE(h.Load(file, &lines));
        all.insert(all.end(), lines.begin(), lines.end());
    }
    const std::vector<std::string> rest = history::SplitLog(ReadBytes(SerialLog->GetFileName()));
    all.insert(all.end(), rest.begin(), rest.end());
    std::swap(SerialLog, programLog);
    ASSERT_EQ(all.size(), static_cast<size_t>(kEntries));
    // Compares whole lines, so an entry cut in two, doubled or out of order fails here.
    for (int i = 0; i < kEntries; ++i)
        ASSERT_EQ(all[i], "09:05:03:000:  CMD>" + std::to_string(i)) << i;
}

TEST_F(ModelHistoryTest, ALogOfManyReadsComesIntoTheSnapshotAsOneReadWouldCutIt)
{
    auto programLog = std::make_unique<SERIAL_LOG>(dir.path() + "History/program.log", [this] { return now; });
    programLog->SetActive(true);
    std::swap(SerialLog, programLog);
    // About 700 KB of lines as they could stand in the file: lengths from none to over two
    // pieces, some with a tab (the piece ends there, the rest of its 255 bytes is dropped),
    // some with blank lines after them, Cyrillic bytes (code page 1251) kept as they are.
    std::string log, expected = "[Log]\r\n";
    size_t count = 0;
    auto piece = [&](const std::string &p) {
        expected += std::to_string(count++) + "=" + p + "\r\n";
    };
    std::minstd_rand random(7);
    for (int line = 0; log.size() < 700 * 1024; ++line) {
        const size_t length = random() % 600;
        std::string body;
        // Every 37th byte is 0xff, a letter in code page 1251, and the rest are small letters
        // shifted by the line number, so neighbouring lines differ.
        for (size_t k = 0; k < length; ++k)
            body += k % 37 == 36 ? '\xff' : char('a' + (line + k) % 26);
        // The tab falls within the first 255 bytes, so it can cut the first piece of a line and no
        // later one.
        const size_t tab = line % 5 == 0 && length > 10 ? random() % std::min<size_t>(length, 255) : std::string::npos;
        if (tab != std::string::npos)
            body[tab] = '\t';
        log += "\r\n" + body + (line % 7 == 0 ? "\r\n\r\n\n" : "");
        // Builds the expected pieces independently of the splitter. A line of 300 bytes with a tab
        // at 100 gives its first 100 bytes, drops 101 to 254 and goes on with the 45 bytes from
        // 255. A tab at 0 leaves no first piece, and an empty line gives none at all.
        for (size_t at = 0; at < length; at += 255) {
            const std::string p = body.substr(at, 255);
            if (at == 0 && tab != std::string::npos) {
                if (tab > 0)
                    piece(p.substr(0, tab));
            } else {
                piece(p);
            }
        }
    }
    expected += "Count=" + std::to_string(count) + "\r\n";
    {
        // Appends to the log's file directly, without stamps. The block closes the stream, so all
        // bytes are in the file before the snapshot takes it.
        std::ofstream out(SerialLog->GetFileName(), std::ios::binary | std::ios::app);
        out << log;
    }
    Place(0, 0, 0).SetCargo(5, 100);
    ASSERT_TRUE(wh.WriteHistory("Положить", WHPOS(0, 0, 0), 5, 100, true));
    const std::vector<std::string> files = NewFiles();
    ASSERT_EQ(files.size(), 1u);
    const std::string bytes = ReadBytes(files[0]);
    const size_t at = bytes.find("[Log]\r\n");
    ASSERT_NE(at, std::string::npos);
    // Compared as a plain condition, because a failing EXPECT_EQ would print both texts of several
    // hundred kilobytes.
    EXPECT_TRUE(bytes.substr(at) == expected) << "the [Log] section differs";
    EXPECT_EQ(ReadBytes(SerialLog->GetFileName()), ""); // all of it went into the snapshot
    std::swap(SerialLog, programLog);
}
