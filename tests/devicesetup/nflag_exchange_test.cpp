// The carrier flag set's ".nflag" file and its database tables wms.profiles_x and
// wms.flags_x (against the real server).
#include "base/ini_file.h"
#include "control/lt_calib.h"
#include "devicesetup/carrier/nflag_exchange.h"
#include "operations/db_helpers.h"
#include "support/db_report_recorder.h"
#include "support/pg_fixture.h"
#include "support/temp_dir.h"

#include <QFile>
#include <QWidget>
#include <gtest/gtest.h>

using namespace vexa3::test;

namespace
{
// Both halves start from the defaults, then each of three fields gets its own value on one side
// only, so a reader or writer that swaps Right and Left, or drops a stage, shows up. These three
// fields and the name are what ExpectSameSet compares.
MOTION_PROFILE Profile(const std::string &name, double slowF)
{
    MOTION_PROFILE p;
    p.Name = name;
    SetDefaultProfileHalf(p.Right);
    SetDefaultProfileHalf(p.Left);
    p.Right.Slow.F = slowF;
    p.Left.Temp.Temp = 2500;
    p.Left.Stop.Pos = -42.5;
    return p;
}

// The flags stand out of stop order (0, 3, 1) and the last names a profile that is not in the set.
// A file must bring back both as they are: neither is an error. The time has whole seconds, as the
// text form checked in the database does.
CARRIER_FLAG_SET Sample()
{
    CARRIER_FLAG_SET s;
    s.Profiles = {Profile("Обычный", 4.0), Profile("Тихий", 2.5)};
    s.Flags = {{0, 56, "Обычный"}, {3, 480, "Тихий"}, {1, 200, "Без профиля"}};
    s.MTime = QDateTime(QDate(2026, 12, 15), QTime(10, 20, 30));
    return s;
}

// Flags and profiles are compared by index, so their order counts. The size checks are fatal
// because the loops index both sets, but a fatal failure here returns only from this helper, and
// the calling test goes on.
void ExpectSameSet(const CARRIER_FLAG_SET &a, const CARRIER_FLAG_SET &b, bool mtime = true)
{
    ASSERT_EQ(a.Flags.size(), b.Flags.size());
    for (size_t i = 0; i < a.Flags.size(); ++i) {
        EXPECT_EQ(a.Flags[i].Stop, b.Flags[i].Stop) << i;
        EXPECT_EQ(a.Flags[i].Pos, b.Flags[i].Pos) << i;
        EXPECT_EQ(a.Flags[i].ProfileName, b.Flags[i].ProfileName) << i;
    }
    ASSERT_EQ(a.Profiles.size(), b.Profiles.size());
    for (size_t i = 0; i < a.Profiles.size(); ++i) {
        const MOTION_PROFILE &p = a.Profiles[i], &q = b.Profiles[i];
        EXPECT_EQ(p.Name, q.Name);
        EXPECT_DOUBLE_EQ(p.Right.Slow.F, q.Right.Slow.F);
        EXPECT_EQ(p.Left.Temp.Temp, q.Left.Temp.Temp);
        EXPECT_DOUBLE_EQ(p.Left.Stop.Pos, q.Left.Stop.Pos);
    }
    // Passing false leaves the time out, for a set whose time was stored as NULL.
    if (mtime) {
        EXPECT_EQ(a.MTime, b.MTime);
    }
}

TEST(NFlagFile, RoundTripReplacesTheWholeFile)
{
    TempDir dir;
    const std::string name = dir.path() + "carrier.nflag";
    {
        // An earlier file is put in place with a foreign section and a flag number that three
        // flags do not reach. A writer that merged into it, rather than replacing it, would leave
        // both behind.
        TFastIniFile old(name);
        old.WriteString("Stale", "Key", "1");
        old.WriteInteger("NosFlag5", "Pos", 9);
        ASSERT_TRUE(old.Save());
    }
    LT_CALIB cal;
    cal.LtCode1 = 3000;
    cal.LtPos1 = 40;
    ASSERT_TRUE(WriteNFlagFile(name, Sample(), cal));
    {
        TFastIniFile file(name);
        EXPECT_FALSE(file.SectionExists("Stale"));
        EXPECT_FALSE(file.SectionExists("NosFlag5"));
        EXPECT_EQ(file.ReadInteger("LtX", "LtCode1", 0), 3000);
        EXPECT_EQ(file.ReadInteger("LtX", "LtPos2", 0), cal.LtPos2);
    }
    CARRIER_FLAG_SET back;
    std::string why;
    ASSERT_TRUE(ReadNFlagFile(name, back, why)) << why;
    ExpectSameSet(back, Sample());
}

TEST(NFlagFile, AnUnsoundFileChangesNothingAndSaysWhy)
{
    TempDir dir;
    const std::string name = dir.path() + "bad.nflag";
    // Each case spoils one thing in an otherwise sound Sample(); reason is a piece of text the
    // refusal must contain. For example, giving Flags[0] stop 3 makes it clash with Flags[1], and
    // the message must name stop 3.
    struct Case {
        const char *name;
        std::function<void(CARRIER_FLAG_SET &)> spoil;
        const char *reason;
    } cases[] = {
        {"negative position", [](CARRIER_FLAG_SET &s) { s.Flags[1].Pos = -5; }, "Pos"},
        {"position beyond the run", [](CARRIER_FLAG_SET &s) { s.Flags[1].Pos = MaxCarrierFlagPos + 1; },
         "вне диапазона"},
        {"two flags of stop 3", [](CARRIER_FLAG_SET &s) { s.Flags[0].Stop = 3; },
         "одинаковым номером остановки 3"},
        {"two profiles of one name", [](CARRIER_FLAG_SET &s) { s.Profiles[1].Name = "Обычный"; },
         "одинаковым названием Обычный"},
        {"a speed that is no number", [](CARRIER_FLAG_SET &s) { s.Profiles[0].Left.Slow.F = NAN; },
         "неверные значения"},
    };
    for (const Case &c : cases) {
        CARRIER_FLAG_SET spoilt = Sample();
        c.spoil(spoilt);
        // The writer stores an unsound set without complaint; the checks under test are the
        // reader's.
        ASSERT_TRUE(WriteNFlagFile(name, spoilt, LT_CALIB())) << c.name;
        // The output is filled beforehand, so a reader that cleared or half filled it before
        // refusing would be caught by the comparison below.
        CARRIER_FLAG_SET kept = Sample();
        std::string why;
        EXPECT_FALSE(ReadNFlagFile(name, kept, why)) << c.name;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
        ExpectSameSet(kept, Sample());
    }
    // A file without the sections is an empty set, and sound.
    QFile::remove(QString::fromStdString(name));
    {
        TFastIniFile empty(name);
        empty.WriteString("Other", "A", "1");
        ASSERT_TRUE(empty.Save());
    }
    // Starting from a full set shows that a successful read replaces the old contents even when
    // the file has nothing to give.
    CARRIER_FLAG_SET got = Sample();
    std::string why;
    EXPECT_TRUE(ReadNFlagFile(name, got, why)) << why;
    EXPECT_TRUE(got.Flags.empty());
    EXPECT_TRUE(got.Profiles.empty());
}

class CarrierFlagTables : public BarePgDatabaseTest
{
protected:
    void SetUp() override
    {
        PgDatabaseTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns only from that function, so it must
        // be checked here before the connection is opened.
        if (IsSkipped() || HasFailure())
            return;
        db.SetParams(Params());
        ASSERT_TRUE(db.Open()) << db.LastFailure().Message;
    }
    // Counts through TestDb() rather than the db member that the export uses; the count comes back
    // as text.
    std::string Rows(const char *table)
    {
        return TestDb().Value(std::string("SELECT count(*) FROM ") + table);
    }
    TPgDatabase db;
    DbReportRecorder rec;
};

TEST_F(CarrierFlagTables, ExportCreatesFillsAndImportReadsBack)
{
    // Nothing has made the tables yet, so this first export has to create them as well as fill
    // them.
    ASSERT_TRUE(ExportFlagSetToDb(&db, Sample(), nullptr));
    EXPECT_EQ(Rows("wms.profiles_x"), "2");
    EXPECT_EQ(Rows("wms.flags_x"), "3");
    EXPECT_EQ(TestDb().Value("SELECT mtime FROM wms.flags_x WHERE stop = 3"), "2026-12-15 10:20:30");
    EXPECT_EQ(TestDb().Value("SELECT right_slow_f FROM wms.profiles_x WHERE name = 'Тихий'"), "2.5");
    EXPECT_EQ(TestDb().Value("SELECT left_temp_temp FROM wms.profiles_x WHERE name = 'Тихий'"), "2500");

    // A later export replaces the set; a never-written set stores NULL times.
    CARRIER_FLAG_SET second = Sample();
    // Drops the flag of stop 1, leaving stops 0 and 3, so a row surviving from the first export
    // would make the count 3 instead of 2.
    second.Flags.pop_back();
    second.MTime = QDateTime();
    ASSERT_TRUE(ExportFlagSetToDb(&db, second, nullptr));
    EXPECT_EQ(Rows("wms.flags_x"), "2");
    EXPECT_EQ(TestDb().Value("SELECT count(*) FROM wms.flags_x WHERE mtime IS NULL"), "2");

    CARRIER_FLAG_SET back;
    std::string why;
    ASSERT_EQ(ImportFlagSetFromDb(&db, back, why, nullptr), DbImportResult::Ok) << why;
    // Profiles come by name, flags by stop.
    CARRIER_FLAG_SET expected = second;
    expected.Flags = {{0, 56, "Обычный"}, {3, 480, "Тихий"}};
    ExpectSameSet(back, expected, false);
    EXPECT_TRUE(rec.Boxes.empty());
}

TEST_F(CarrierFlagTables, ADuplicateNameLeavesBothTablesAsTheyWere)
{
    ASSERT_TRUE(ExportFlagSetToDb(&db, Sample(), nullptr));
    CARRIER_FLAG_SET twice = Sample();
    // The third profile repeats the first one's name. Had any part of this export stayed, the
    // counts would move from 2 profiles and 3 flags towards 3 and 1.
    twice.Profiles.push_back(Profile("Обычный", 9));
    twice.Flags = {{7, 700, "Обычный"}};
    EXPECT_FALSE(ExportFlagSetToDb(&db, twice, nullptr));
    EXPECT_NE(rec.AllLogs().find("wms.profiles_x"), std::string::npos) << rec.AllLogs();
    EXPECT_TRUE(rec.Boxes.empty()); // without an owner: logged only
    EXPECT_EQ(Rows("wms.profiles_x"), "2");
    EXPECT_EQ(Rows("wms.flags_x"), "3");
    // A failed export must also end its transaction, or later work on this connection would run
    // inside it.
    EXPECT_FALSE(db.InTransaction());
    // With an owner the failure shows.
    QWidget owner;
    EXPECT_FALSE(ExportFlagSetToDb(&db, twice, &owner));
    EXPECT_EQ(rec.Boxes.size(), 1u);
}

TEST_F(CarrierFlagTables, ImportRefusesWhatIsMissingOrUnsound)
{
    // Stays filled through the five refusals that follow; the comparison after the last one shows
    // that none of them touched it.
    CARRIER_FLAG_SET got = Sample();
    std::string why;
    // No tables at all (nothing was ever exported): no flags, and no server error
    // reaches the log or a box.
    EXPECT_EQ(ImportFlagSetFromDb(&db, got, why, nullptr), DbImportResult::NoFlags);
    EXPECT_TRUE(rec.Logs.empty()) << rec.AllLogs();
    EXPECT_TRUE(rec.Boxes.empty());
    // The profiles without the flags' table: no flags either.
    ASSERT_TRUE(TestDb().Exec("CREATE TABLE wms.profiles_x (name text)"));
    ASSERT_TRUE(TestDb().Exec("INSERT INTO wms.profiles_x VALUES ('Обычный')"));
    EXPECT_EQ(ImportFlagSetFromDb(&db, got, why, nullptr), DbImportResult::NoFlags);
    EXPECT_TRUE(rec.Logs.empty()) << rec.AllLogs();
    // The handmade table has only a name column. Dropping it lets the export below create the full
    // one, which the insert with right_slow_f needs.
    ASSERT_TRUE(TestDb().Exec("DROP TABLE wms.profiles_x"));
    // Exporting an empty set leaves both tables present without rows. The answer is then
    // NoProfiles, not NoFlags: with both tables there, missing profiles are reported first.
    ASSERT_TRUE(ExportFlagSetToDb(&db, CARRIER_FLAG_SET{}, nullptr));
    EXPECT_EQ(ImportFlagSetFromDb(&db, got, why, nullptr), DbImportResult::NoProfiles);
    ASSERT_TRUE(TestDb().Exec("INSERT INTO wms.profiles_x (name, right_slow_f) VALUES ('Голый', 3.5)"));
    EXPECT_EQ(ImportFlagSetFromDb(&db, got, why, nullptr), DbImportResult::NoFlags);
    // The row gives no pos, which alone makes the set unsound: once pos is 300, the same rows
    // import as Ok. The reason has to name the stop, 4.
    ASSERT_TRUE(TestDb().Exec("INSERT INTO wms.flags_x (stop, profilename) VALUES (4, 'Голый')"));
    EXPECT_EQ(ImportFlagSetFromDb(&db, got, why, nullptr), DbImportResult::Unsound);
    EXPECT_NE(why.find("4"), std::string::npos);
    ExpectSameSet(got, Sample());
    // NULL profile values keep a new profile's defaults.
    ASSERT_TRUE(TestDb().Exec("UPDATE wms.flags_x SET pos = 300"));
    ASSERT_EQ(ImportFlagSetFromDb(&db, got, why, nullptr), DbImportResult::Ok) << why;
    ASSERT_EQ(got.Profiles.size(), 1u);
    // The inserted profile gave only its name and right_slow_f, so 3.5 must come from the table
    // and the other values from these defaults.
    PROFILE_HALF def;
    SetDefaultProfileHalf(def);
    EXPECT_DOUBLE_EQ(got.Profiles[0].Right.Slow.F, 3.5);
    EXPECT_DOUBLE_EQ(got.Profiles[0].Right.Temp.Pos, def.Temp.Pos);
    EXPECT_EQ(got.Profiles[0].Left.Start.Temp, def.Start.Temp);
    ASSERT_EQ(got.Flags.size(), 1u);
    EXPECT_EQ(got.Flags[0].Pos, 300);
}

// Needs no server, since db is never opened. The import answers NotConnected, distinct from
// finding no flags, and neither call logs anything.
TEST(CarrierFlagTablesOffline, NoConnectionDoesNothing)
{
    TPgDatabase db;
    DbReportRecorder rec;
    EXPECT_FALSE(ExportFlagSetToDb(&db, Sample(), nullptr));
    CARRIER_FLAG_SET got;
    std::string why;
    EXPECT_EQ(ImportFlagSetFromDb(&db, got, why, nullptr), DbImportResult::NotConnected);
    EXPECT_TRUE(rec.Logs.empty());
}
} // namespace
