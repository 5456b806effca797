// A database statement never holds its caller past the command time-out, whatever
// the network does: a relay between the program and the server stops passing bytes.

#include "bare_db_fixture.h"
#include "cargo_host_fixture.h"
#include "control/thread_events.h"
#include "operations/db_helpers.h"
#include "operations/db_records.h"
#include "support/db_report_recorder.h"
#include "support/stalling_relay.h"
#include "support/wait_scale.h"

#include <QTest>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace vexa3::test;

namespace
{

constexpr int kCommandTimeoutMs = 1000;
const char *const kCargoUpdate = "UPDATE wms.cargo SET cargonumber=:cargonumber,cargoweight=:cargoweight,"
                                 "mtime=Now() WHERE x=:x AND y=:y AND z=:z;";
const char *const kCargoError = "Не удалось обновить данные в таблице грузов wms.cargo в базе данных...";

class DbStall : public BareDbTest
{
protected:
    void SetUp() override
    {
        if (!SetUpBareDb())
            return;
        relay = std::make_unique<StallingRelay>(Params().Port);
        ASSERT_GT(relay->Port(), 0);
        DbConnectParams p = Params();
        p.Port = relay->Port();
        p.CommandTimeout = kCommandTimeoutMs;
        db.SetParams(p);
        ASSERT_TRUE(DbOpen(&db, nullptr)) << db.LastFailure().Message;
        ASSERT_TRUE(DbExecute(&db, CreateCargoTableSql, "", nullptr));
        ASSERT_TRUE(DbExecute(&db, "INSERT INTO wms.cargo VALUES (0,1,1,1,0,0,Now())", "", nullptr));
        rec.Clear();
    }

    // Runs the cargo update with the box shown; the milliseconds it took.
    long long TimedCargoUpdate(bool &ok)
    {
        const auto t0 = std::chrono::steady_clock::now();
        ok = DbExecute(&db, kCargoUpdate, kCargoError, DB_NO_WINDOW,
                       {DbValue(7), DbValue(100), DbValue(1), DbValue(1), DbValue(1)});
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    }

    DbReportRecorder rec;
    std::unique_ptr<StallingRelay> relay;
};

TEST_F(DbStall, StalledNetworkEndsTheStatementAtItsTimeoutAsDatabaseErrorAndTheNextOneReconnects)
{
    if (!relay)
        return;
    relay->Stall(true);
    bool ok = true;
    const long long ms = TimedCargoUpdate(ok);
    EXPECT_FALSE(ok);
    EXPECT_GE(ms, kCommandTimeoutMs - 50);
    EXPECT_LE(ms, kCommandTimeoutMs + ScaledMs(300));
    EXPECT_FALSE(db.Connected());
    EXPECT_NE(
        rec.AllLogs().find(std::string("\nDATABASE ERROR: ") + kCargoError + " превышено время ожидания"),
        std::string::npos)
        << rec.AllLogs();
    EXPECT_NE(rec.AllLogs().find(std::string("\nDATABASE ERROR: \nSQL:") + kCargoUpdate), std::string::npos);
    ASSERT_EQ(rec.Boxes.size(), 1u);
    EXPECT_EQ(rec.Boxes[0].Caption, "Ошибка");
    EXPECT_EQ(rec.Boxes[0].Text.rfind(kCargoError, 0), 0u) << rec.Boxes[0].Text;

    // The network is back: the next statement opens a new connection and goes through.
    relay->Stall(false);
    rec.Clear();
    TimedCargoUpdate(ok);
    EXPECT_TRUE(ok) << rec.AllLogs();
    EXPECT_EQ(TestDb().Value("SELECT cargonumber FROM wms.cargo WHERE index=0"), "7");
}

// The control thread's cargo change sends its row without waiting: with the network stalled
// the call comes back at once, the time-out is told once it passed, and the next row goes
// through a new connection.
TEST_F(DbStall, ARowSentSoonIntoAStalledNetworkReturnsAtOnceAndIsToldAtItsTimeout)
{
    if (!relay)
        return;
    relay->Stall(true);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(DbExecuteSoon(&db, kCargoUpdate, kCargoError, DB_NO_WINDOW,
                              {DbValue(7), DbValue(100), DbValue(1), DbValue(1), DbValue(1)}));
    EXPECT_LE(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count(),
        ScaledMs(50));
    EXPECT_TRUE(rec.Boxes.empty());
    QTRY_COMPARE_WITH_TIMEOUT(rec.Boxes.size(), size_t(1), kCommandTimeoutMs + ScaledMs(2000));
    const long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GE(ms, kCommandTimeoutMs - 50);
    EXPECT_EQ(rec.Boxes[0].Text.rfind(kCargoError, 0), 0u) << rec.Boxes[0].Text;
    EXPECT_NE(
        rec.AllLogs().find(std::string("\nDATABASE ERROR: ") + kCargoError + " превышено время ожидания"),
        std::string::npos)
        << rec.AllLogs();
    EXPECT_FALSE(db.Connected());

    relay->Stall(false);
    rec.Clear();
    EXPECT_TRUE(DbExecuteSoon(&db, kCargoUpdate, kCargoError, DB_NO_WINDOW,
                              {DbValue(8), DbValue(100), DbValue(1), DbValue(1), DbValue(1)}));
    QTRY_VERIFY_WITH_TIMEOUT(!db.SoonPending(), 10000);
    EXPECT_TRUE(rec.Boxes.empty()) << rec.AllLogs();
    EXPECT_EQ(TestDb().Value("SELECT cargonumber FROM wms.cargo WHERE index=0"), "8");
}

// The control thread's cargo change, through the events the planner binds for it: its
// synchronised call comes back while the server does not answer, and the row is stored once
// it answers again.
TEST_F(DbStall, ACargoChangeOfTheControlThreadDoesNotWaitForTheServer)
{
    if (!relay)
        return;
    ASSERT_TRUE(DbExecute(&db, "INSERT INTO wms.cargo VALUES (1,0,1,2,0,0,Now())", "", nullptr));
    cargotest::HeadlessPlanner h;
    TCargoPlanner::Context c;
    c.model = &h.M();
    c.setup = &h.S();
    c.db.Db = &db;
    TCargoPlanner planner(h.host, c);
    CAR_THREAD_EVENTS events;
    planner.BindThreadEvents(events);
    PALETA *place = h.M().GetPlace(WHPOS(0, 1, 2));
    ASSERT_NE(place, nullptr);
    TQtThreadSync sync;
    relay->Stall(true);
    std::atomic<long long> ms{-1};
    std::thread control([&] {
        const auto t0 = std::chrono::steady_clock::now();
        sync.Call(
            [&] {
                place->SetCargo(31, 7);
                events.OnCargoChanged(place, CARGO_OPERATION(CARGO_OPERATION::PutCargo, place->Pos));
            },
            [] {});
        ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
                 .count();
    });
    QTRY_VERIFY_WITH_TIMEOUT(ms >= 0, 10000);
    control.join();
    // A waiting update would have held the call for the command time-out.
    EXPECT_LT(ms, ScaledMs(300));
    relay->Stall(false);
    QTRY_VERIFY_WITH_TIMEOUT(!db.SoonPending(), 10000);
    EXPECT_TRUE(rec.Boxes.empty()) << rec.AllLogs();
    EXPECT_EQ(TestDb().Value("SELECT cargonumber || '/' || cargoweight FROM wms.cargo WHERE index=1"),
              "31/7");
    planner.FlushHistory();
}

TEST_F(DbStall, SlowStatementOnAWorkingNetworkEndsAtItsTimeout)
{
    if (!relay)
        return;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(DbExecute(&db, "SELECT pg_sleep(5)", "", nullptr));
    const long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LE(ms, kCommandTimeoutMs + ScaledMs(300));
    EXPECT_NE(rec.AllLogs().find("\nDATABASE ERROR: Ошибка при выполнении SQL запроса"), std::string::npos);
    bool ok = false;
    TimedCargoUpdate(ok);
    EXPECT_TRUE(ok) << rec.AllLogs();
}

} // namespace
