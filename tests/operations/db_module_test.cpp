/*
 * Builds the data module on a real database and checks what its constructor leaves behind: an open
 * connection with its datasets, or one message box and everything closed. The settings come from a
 * callable made by the fixture, in which a test can swap the password or the SSL mode. Later tests
 * move one dataset and look at others, since the module's handlers tie the lists together. A
 * recorder gathers boxes and log lines, and TestDb() prepares rows and checks stored values
 * outside the module.
 */
#include "operations/db_helpers.h"
#include "operations/db_module.h"
#include "operations/db_records.h"
#include "support/db_report_recorder.h"
#include "support/pg_fixture.h"

#include <gtest/gtest.h>

using namespace vexa3::test;

class DbModule : public PgDatabaseTest
{
protected:
    // An empty password stands for the right one, so a test names only what it wants to differ.
    DbSettingsSource Source(const std::string &password = {}, const std::string &sslMode = "prefer") const
    {
        const DbConnectParams p = Params();
        DB_SETTINGS s;
        s.Host = p.Host;
        s.Port = static_cast<uint16_t>(p.Port);
        s.UserName = p.UserName;
        s.UserPassword = password.empty() ? p.Password : password;
        s.DatabaseName = p.DatabaseName;
        s.ConnectionTimeout = 5;
        s.CommandTimeout = 20000;
        s.SslMode = sslMode;
        // The settings are captured by copy; the callable outlives this method and its local
        // variable.
        return [s] { return s; };
    }

    DbReportRecorder rec;
};

TEST_F(DbModule, ConnectsOpensEveryDatasetAndMakesThePositionTable)
{
    TDataModule1 m(nullptr, Source());
    ASSERT_TRUE(m.Database1.Connected()) << rec.AllLogs();
    // The text after << is evaluated only when the check fails, so front() is not reached on an
    // empty list.
    EXPECT_TRUE(rec.Boxes.empty()) << rec.Boxes.front().Text;
    for (TPgDataSet *d : m.OpenOrder())
        EXPECT_TRUE(d->Active()) << d->Name();
    // This dataset is not part of the open order and stays closed after connecting.
    EXPECT_FALSE(m.Queue_EX->Active());
    EXPECT_TRUE(m.PosTableReady);
    EXPECT_EQ(TestDb().Value(
                  "select index || ',' || floor || ',' || ltx || ',' || lty || ',' || (mtime is not null) "
                  "from wms.pos"),
              "0,-1,0,0,true");

    // Users sorted by name on the first row; orders on the last.
    EXPECT_EQ(m.Users->FieldByName("users_name").AsString(), "Администратор");
    EXPECT_EQ(m.Users->SortField(), "users_name");
    // Row numbers count from zero, so the last row is the count less one.
    EXPECT_EQ(m.Orders->RecNo(), m.Orders->RecordCount() - 1);
    // Group 1 is never listed.
    EXPECT_FALSE(m.Users_Group->Locate("users_group_id", "1"));
    EXPECT_EQ(m.Users_Group->RecordCount(), 2);

    // A second connect finds the position table and adds nothing.
    TDataModule1 again(nullptr, Source());
    EXPECT_TRUE(again.PosTableReady);
    EXPECT_EQ(TestDb().Value("select count(*) from wms.pos"), "1");
}

TEST_F(DbModule, WrongPasswordShowsOneBoxAndStaysDisconnected)
{
    TDataModule1 m(nullptr, Source("not-the-password"));
    EXPECT_FALSE(m.Database1.Connected());
    ASSERT_EQ(rec.Boxes.size(), 1u);
    EXPECT_EQ(rec.Boxes[0].Owner, DB_NO_WINDOW);
    EXPECT_EQ(rec.Boxes[0].Text.rfind("Ошибка открытия базы данных " + TestDb().Name() + " (", 0), 0u);
    EXPECT_EQ(rec.AllLogs().find("not-the-password"), std::string::npos);
}

TEST_F(DbModule, TheSitesSslModeReachesLibpq)
{
    // The first pair of parentheses makes the callable, the second calls it.
    EXPECT_EQ(ParamsFromSettings(Source()()).SslMode, "prefer");
    EXPECT_EQ(ParamsFromSettings(Source({}, "verify-full")()).SslMode, "verify-full");
    // An empty mode falls back to prefer.
    EXPECT_EQ(ParamsFromSettings(Source({}, "")()).SslMode, "prefer");
    // The test server has no certificate a client could verify: a site that asks for
    // verify-full is refused instead of connecting unverified.
    TDataModule1 strict(nullptr, Source({}, "verify-full"));
    EXPECT_FALSE(strict.Database1.Connected());
    ASSERT_EQ(rec.Boxes.size(), 1u);
    EXPECT_NE(rec.Boxes[0].Text.find("SSL"), std::string::npos) << rec.Boxes[0].Text;
}

TEST_F(DbModule, MissingTableFailsTheConnectionAfterTheTablesBeforeIt)
{
    // The login still succeeds, and the failure comes only when the module reaches this table in
    // its open order.
    ASSERT_TRUE(TestDb().Exec("drop table wms.orders_types"));
    TDataModule1 m(nullptr, Source());
    ASSERT_EQ(rec.Boxes.size(), 1u);
    EXPECT_EQ(
        rec.Boxes[0].Text.rfind("Ошибка подключения к таблицам базы данных ..." + TestDb().Name() + " (", 0),
        0u)
        << rec.Boxes[0].Text;
    EXPECT_NE(rec.Boxes[0].Text.find("orders_types"), std::string::npos);
    // Treated as a failed connection: nothing is left half open.
    EXPECT_FALSE(m.Database1.Connected());
    // Users needed no missing table, yet it must be closed as well, since the whole connection
    // counts as failed.
    EXPECT_FALSE(m.Users->Active());
}

TEST_F(DbModule, HandlersFollowTheCurrentUnitAndItem)
{
    ASSERT_TRUE(TestDb().Exec(CreateVideoTableSql));
    ASSERT_TRUE(
        TestDb().Exec("insert into wms.video (video_exes_id, video_details_id, video_mtime) values "
                      "(2, 3, '2026-12-10 10:00'), (2, 4, '2026-12-09 10:00'), (3, 6, '2026-12-11 10:00')"));
    TDataModule1 m(nullptr, Source());
    ASSERT_TRUE(m.Database1.Connected());

    ASSERT_TRUE(m.Exes->Locate("exes_id", "2"));
    ASSERT_EQ(m.Video->RecordCount(), 2);
    // Item 4 is dated a day before item 3 although it was inserted after it, so the order comes
    // from the time and not from the insertion.
    EXPECT_EQ(m.Video->FieldByName("video_details_id").AsInteger(), 4); // oldest first

    ASSERT_TRUE(m.Q_Dir_Det_4->Locate("details_id", "6"));
    // The last move decides what the video list shows: it went from the two rows of unit 2 to the
    // one row of item 6, which belongs to unit 3.
    ASSERT_EQ(m.Video->RecordCount(), 1);
    EXPECT_EQ(m.Video->FieldByName("video_exes_id").AsInteger(), 3);
    // The item table follows its master; the sections view follows the item.
    EXPECT_EQ(m.Details->RecordCount(), 1);
    EXPECT_EQ(m.Details->FieldByName("details_id").AsInteger(), 6);
    ASSERT_EQ(m.Q_Sections->RecordCount(), 1);
    EXPECT_EQ(m.Q_Sections->FieldByName("exes_id").AsInteger(), 3);

    // While the main window starts or closes the video rows stay as they are.
    bool starting = true;
    m.IsStartingOrClosing = [&] { return starting; };
    // Unit 1 has no video rows, so a handler that ran would have changed the list. The row of unit
    // 3 still being there shows that the callback held it back.
    m.Exes->Locate("exes_id", "1");
    EXPECT_EQ(m.Video->FieldByName("video_exes_id").AsInteger(), 3);
}

TEST_F(DbModule, StockListsFollowASavedSection)
{
    TDataModule1 m(nullptr, Source());
    ASSERT_TRUE(m.Q_Dir_det_3->Locate("details_id", "7"));
    EXPECT_EQ(m.Q_Dir_det_3->FieldByName("sclad").AsInteger(), 200);
    ASSERT_TRUE(m.Q_Dir_det_2->Locate("details_id", "1"));
    EXPECT_EQ(m.Q_Dir_det_2->FieldByName("rezerv").AsInteger(), 20);
    EXPECT_EQ(m.Q_Dir_det_2->FieldByName("sclad").AsInteger(), 550);

    int repaints = 0;
    QObject::connect(&m, &TDataModule1::StoragePanelsChanged, [&] { ++repaints; });
    // Boxes and sections follow their masters, so the section is reached from the top down: unit,
    // then box, then the section that is current in it.
    ASSERT_TRUE(m.Exes->Locate("exes_id", "3"));
    ASSERT_TRUE(m.Boxes->Locate("boxes_int_num", "1"));
    ASSERT_TRUE(m.Sections->FieldByName("sections_details_quantity").SetValue(DbValue(150)));
    ASSERT_TRUE(m.Sections->Post()) << m.Sections->LastFailure().Message;
    // One save asks for exactly one repaint.
    EXPECT_EQ(repaints, 1);
    // The item is looked up again, so the check does not depend on where the list stands after the
    // save.
    ASSERT_TRUE(m.Q_Dir_det_3->Locate("details_id", "7"));
    EXPECT_EQ(m.Q_Dir_det_3->FieldByName("sclad").AsInteger(), 150);
    // The unit's goods weight was recalculated by the database and re-read.
    EXPECT_NEAR(m.Exes->FieldByName("exes_weight").AsFloat(), 60 * 0.09 + 150 * 0.05, 1e-9);
}

TEST_F(DbModule, ReportSessionReadsButNeverWrites)
{
    TDataModule1 m(nullptr, Source());
    ASSERT_TRUE(m.ReportDatabase.Connected());
    DbResult r;
    EXPECT_TRUE(m.ReportDatabase.Exec("select count(*) from wms.details", {}, r));
    EXPECT_FALSE(m.ReportDatabase.Exec("delete from wms.details"));
    // 25006 is PostgreSQL's refusal to write in a read-only transaction, so it is the server that
    // stops the delete.
    EXPECT_EQ(m.ReportDatabase.LastFailure().SqlState, "25006");
}

TEST_F(DbModule, ConfigGoesThroughTheModule)
{
    TDataModule1 m(nullptr, Source());
    // The calls below name no connection and go through this global, so it has to be set first.
    DataModule1 = &m;
    // The answer differs from the default, so it was read from a stored row.
    EXPECT_EQ(DbGetConfig("OrderCounter", "0"), "3");
    EXPECT_TRUE(DbSetConfig("OrderCounter", "4"));
    EXPECT_EQ(DbGetConfig("OrderCounter", "0"), "4");
    EXPECT_TRUE(EnsureTable("wms.config", nullptr));
}
