// The gripper's flags in a .zflag file and in wms.flags_y: round trips of every value,
// the transaction of the export, and imports that keep the flags when there is nothing
// to take.
#include "base/ini_file.h"
#include "control/lt_calib.h"
#include "devicesetup/gripper/zflag_exchange.h"
#include "devicesetup/gripper/zflags.h"
#include "support/db_report_recorder.h"
#include "support/pg_fixture.h"
#include "support/temp_dir.h"

#include <QWidget>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>

namespace
{
// Every one of the 48 values different, fractions in positions and speeds.
ZFLAG_RECORD Record(int stop, int pos)
{
    ZFLAG_RECORD r;
    r.Stop = stop;
    r.Pos = pos;
    // Put.Get keeps its default, which lets the file test tell the two profiles' marks apart.
    r.Get.Get = 1;
    // Counting from stop * 100 keeps the 16 points of one stop apart from those of another: stop 1
    // uses 101 to 116, stop 2 uses 201 to 216.
    int n = stop * 100;
    for (MOTION_PROFILE *p : {&r.Get, &r.Put})
        for (PROFILE_HALF *h : {&p->Right, &p->Left})
            for (PROFILE_POINT *pt : {&h->Start, &h->Temp, &h->Slow, &h->Stop}) {
                ++n;
                // For n = 101 this gives position 101.25, speed 4.5 and time 10107. The remainder
                // keeps speeds between 0.5 and 96.5, and the fractions .25 and .5 are exact in
                // binary, so a round trip can be compared without a tolerance.
                SetProfilePoint(*pt, n + 0.25, (n % 97) + 0.5, 100 * n + 7);
            }
    return r;
}

// Uses EXPECT, so one wrong value does not hide the others. The Get marks of the profiles are not
// compared here; a test that cares about them checks them itself.
void ExpectSame(const ZFLAG_RECORD &a, const ZFLAG_RECORD &b)
{
    EXPECT_EQ(a.Stop, b.Stop);
    EXPECT_EQ(a.Pos, b.Pos);
    auto half = [](const PROFILE_HALF &x, const PROFILE_HALF &y) {
        const PROFILE_POINT *px[4] = {&x.Start, &x.Temp, &x.Slow, &x.Stop};
        const PROFILE_POINT *py[4] = {&y.Start, &y.Temp, &y.Slow, &y.Stop};
        for (int i = 0; i < 4; ++i) {
            EXPECT_DOUBLE_EQ(px[i]->Pos, py[i]->Pos);
            EXPECT_DOUBLE_EQ(px[i]->F, py[i]->F);
            EXPECT_EQ(px[i]->Temp, py[i]->Temp);
        }
    };
    half(a.Get.Right, b.Get.Right);
    half(a.Get.Left, b.Get.Left);
    half(a.Put.Right, b.Put.Right);
    half(a.Put.Left, b.Put.Left);
}
} // namespace

TEST(GripperFlagFile, RoundTripKeepsFlagsAndLeavesCalibration)
{
    vexa3::test::TempDir dir;
    // Declared before flags, so the widget is destroyed after them.
    QWidget panel;
    ZFLAGS flags;
    // The stops are deliberately out of order. Finding stop 2 at index 1 after reading shows that
    // the file keeps the list's order instead of sorting by stop or position.
    ReplaceZFlags(flags, &panel, {Record(1, 120), Record(2, 310), Record(0, 20)});
    LT_CALIB calib;
    ASSERT_TRUE(calib.SetCalibrationValues(1000, 10, 5000, 500));
    const std::string name = dir.path() + "a.zflag";
    std::string why;
    ASSERT_TRUE(ExportZFlagFile(flags, calib, name, why)) << why;
    {
        // Reads the raw keys, so a wrong key name shared by export and import would still be
        // caught. The scope ends this reader before the file is opened again.
        TFastIniFile file(name);
        EXPECT_EQ(file.ReadInteger("LtY", "LtCode2", 0), 5000);
        EXPECT_EQ(file.ReadInteger("ZahFlag", "ZahFlagCount", 0), 3);
    }
    std::vector<ZFLAG_RECORD> read;
    ASSERT_TRUE(ReadZFlagFile(name, read, why)) << why;
    ASSERT_EQ(read.size(), 3u);
    ExpectSame(read[1], Record(2, 310));
    EXPECT_EQ(read[0].Get.Get, 1);
    EXPECT_EQ(read[0].Put.Get, 0);
}

TEST(GripperFlagFile, BadFilesChangeNothingAndSayWhy)
{
    vexa3::test::TempDir dir;
    // A record that is already there shows whether a failed read clears or extends the caller's
    // list.
    const std::vector<ZFLAG_RECORD> before{Record(4, 40)};
    struct Case {
        const char *name, *text, *reason;
    };
    const Case cases[] = {
        {"missing.zflag", nullptr, "не найден"},
        {"other.zflag", "[Setup]\r\nA=1\r\n", "нет флагов"},
        {"empty.zflag", "[ZahFlag]\r\nZahFlagCount=0\r\n", "нет флагов"},
        {"bad.zflag", "[ZahFlag]\r\nZahFlagCount=1\r\n[ZahFlag0]\r\nPos=abc\r\nStopY=1\r\n", "повреждён"},
    };
    // A null text creates no file. Otherwise the temporary stream closes at the end of its
    // statement, so the reader finds the complete text, and binary mode keeps the line ends as
    // given.
    for (const Case &c : cases) {
        const std::string name = dir.path() + c.name;
        if (c.text != nullptr)
            std::ofstream(name, std::ios::binary) << c.text;
        std::vector<ZFLAG_RECORD> records = before;
        std::string why;
        EXPECT_FALSE(ReadZFlagFile(name, records, why)) << c.name;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
        EXPECT_EQ(records.size(), 1u);
    }
}

// Params() connects the tested database object, while TestDb() inspects and alters the same tables
// from outside it.
class GripperFlagDb : public vexa3::test::BarePgDatabaseTest
{
};

// Before the first export the table does not exist: the database holds no flags,
// which is no failure to report.
TEST_F(GripperFlagDb, WithoutTheTableThereAreNoFlagsAndNoError)
{
    vexa3::test::DbReportRecorder reports;
    TPgDatabase db;
    db.SetParams(Params());
    ASSERT_TRUE(db.Open());
    // The list starts with a record, so an empty result proves that the read cleared it.
    std::vector<ZFLAG_RECORD> read{Record(1, 10)};
    ASSERT_TRUE(ReadZFlagsFromDb(&db, read, nullptr));
    EXPECT_TRUE(read.empty());
    EXPECT_TRUE(reports.Logs.empty()) << reports.AllLogs();
    EXPECT_TRUE(reports.Boxes.empty());
}

TEST_F(GripperFlagDb, ExportReplacesInOneTransactionAndImportReadsAllValues)
{
    vexa3::test::DbReportRecorder reports;
    TPgDatabase db;
    db.SetParams(Params());
    ASSERT_TRUE(db.Open());
    const QDateTime when(QDate(2026, 12, 15), QTime(10, 20, 30));
    std::vector<ZFLAG_RECORD> flags;
    // Positions run from 50 to 860, which stays under the limit of 870 added to the table further
    // down.
    for (int i = 0; i < 10; ++i)
        flags.push_back(Record(i, 50 + 90 * i));
    ASSERT_TRUE(ExportZFlagsToDb(&db, flags, when, nullptr)) << reports.AllLogs();
    // "1/10" means ten rows that share a single export time.
    EXPECT_EQ(TestDb().Value("SELECT count(DISTINCT mtime) || '/' || count(*) FROM wms.flags_y"), "1/10");
    std::vector<ZFLAG_RECORD> read;
    ASSERT_TRUE(ReadZFlagsFromDb(&db, read, nullptr));
    ASSERT_EQ(read.size(), 10u);
    // The expected record is rebuilt from each row's own stop, so the check does not depend on the
    // order in which rows arrive.
    for (const ZFLAG_RECORD &r : read)
        ExpectSame(r, Record(r.Stop, 50 + 90 * r.Stop));

    // Duplicate stops are refused before the table is touched.
    std::vector<ZFLAG_RECORD> twice{Record(1, 10), Record(1, 20)};
    EXPECT_FALSE(ExportZFlagsToDb(&db, twice, when, nullptr));
    EXPECT_EQ(TestDb().Value("SELECT count(*) FROM wms.flags_y"), "10");
    EXPECT_NE(reports.AllLogs().find("Не удалось добавить в таблицу флагов захватчика"), std::string::npos);

    // A failure in the middle leaves the table as it was.
    ASSERT_TRUE(TestDb().Exec("ALTER TABLE wms.flags_y ADD CHECK (pos < 870)"));
    // Position 100 meets the new constraint and 900 breaks it, so the export fails on its second
    // flag. Ten rows afterwards mean that the old flags were restored and the first new one was
    // not kept.
    std::vector<ZFLAG_RECORD> some{Record(7, 100), Record(8, 900)};
    EXPECT_FALSE(ExportZFlagsToDb(&db, some, when, nullptr));
    EXPECT_EQ(TestDb().Value("SELECT count(*) FROM wms.flags_y"), "10");
    // PostgreSQL refuses further statements in a failed transaction until it is rolled back, so
    // one left open would block the next use of this connection.
    EXPECT_FALSE(db.InTransaction());

    // An existing table without rows must give the same result as a missing one: success and an
    // empty list. The list is refilled first to make that visible.
    ASSERT_TRUE(TestDb().Exec("DELETE FROM wms.flags_y"));
    read = flags;
    ASSERT_TRUE(ReadZFlagsFromDb(&db, read, nullptr));
    EXPECT_TRUE(read.empty());
}
