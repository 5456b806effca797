// A database statement never holds its caller past the command time-out, whatever
// the network does: a relay between the program and the server stops passing bytes, or drops
// the connection and refuses new ones. A lost connection is opened again in the background;
// the rows sent without waiting wait for it and are stored in their order once it is back.

#include "bare_db_fixture.h"
#include "cargo_host_fixture.h"
#include "cargo_sim_fixture.h"
#include "control/thread_events.h"
#include "operations/db_helpers.h"
#include "operations/db_records.h"
#include "support/db_relay.h"
#include "support/db_report_recorder.h"
#include "support/wait_scale.h"

#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

using namespace vexa3::test;

namespace
{

constexpr int kCommandTimeoutMs = 1000;
// The time-out of one try to connect: the connection time-out of 1 s, which libpq's own
// connect keeps as 2 s.
constexpr int kConnectTryMs = 2000;
const char *const kCargoUpdate = "UPDATE wms.cargo SET cargonumber=:cargonumber,cargoweight=:cargoweight,"
                                 "mtime=Now() WHERE x=:x AND y=:y AND z=:z;";
const char *const kCargoError = "Не удалось обновить данные в таблице грузов wms.cargo в базе данных...";
const char *const kUnreachable = "Нет связи с базой данных ";
const char *const kKeptNote = ".\nИзменения будут записаны в базу данных, когда связь восстановится...";
const char *const kReconnecting = "нет связи с сервером базы данных: соединение восстанавливается...";

long long MsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
        .count();
}

// From now on the server notes every update of wms.cargo, in the order it made them.
bool LogCargoUpdates(PgTestDatabase &server)
{
    return server.Exec("CREATE TABLE wms.cargo_log (n bigserial, idx integer, num integer)") &&
           server.Exec(
               "CREATE FUNCTION wms.cargo_logged() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
               "INSERT INTO wms.cargo_log (idx, num) VALUES (NEW.index, NEW.cargonumber); RETURN NEW; "
               "END $$") &&
           server.Exec("CREATE TRIGGER cargo_logged AFTER UPDATE ON wms.cargo FOR EACH ROW EXECUTE FUNCTION "
                       "wms.cargo_logged()");
}

// "index=number;" per update, a repeat of the one before left out (a row whose answer was lost
// goes again, and the server may have stored it the first time too).
std::string Collapsed(const std::vector<std::string> &updates)
{
    std::string out;
    for (size_t i = 0; i < updates.size(); ++i)
        if (i == 0 || updates[i] != updates[i - 1])
            out += updates[i] + ";";
    return out;
}

std::string LoggedUpdates(PgTestDatabase &server)
{
    const std::string all =
        server.Value("select string_agg(idx || '=' || num, ';' order by n) from wms.cargo_log");
    std::vector<std::string> updates;
    for (size_t from = 0; from < all.size();) {
        const size_t end = std::min(all.find(';', from), all.size());
        updates.push_back(all.substr(from, end - from));
        from = end + 1;
    }
    return Collapsed(updates);
}

std::vector<DbValue> Row(int number)
{
    return {DbValue(number), DbValue(100), DbValue(1), DbValue(1), DbValue(1)};
}

class DbStall : public BareDbTest
{
protected:
    void SetUp() override
    {
        if (!SetUpBareDb())
            return;
        relay = std::make_unique<DbRelay>(Params().Port);
        ASSERT_GT(relay->Port(), 0);
        DbConnectParams p = Params();
        p.Port = relay->Port();
        p.CommandTimeout = kCommandTimeoutMs;
        p.ConnectionTimeout = 1;
        db.SetParams(p);
        ASSERT_TRUE(DbOpen(&db, nullptr)) << db.LastFailure().Message;
        ASSERT_TRUE(DbExecute(&db, CreateCargoTableSql, "", nullptr));
        ASSERT_TRUE(DbExecute(&db, "INSERT INTO wms.cargo VALUES (0,1,1,1,0,0,Now())", "", nullptr));
        ASSERT_TRUE(LogCargoUpdates(TestDb())) << TestDb().Error();
        rec.Clear();
    }

    // Runs the cargo update with the box shown; the milliseconds it took.
    long long TimedCargoUpdate(bool &ok, int number = 7)
    {
        const auto t0 = std::chrono::steady_clock::now();
        ok = DbExecute(&db, kCargoUpdate, kCargoError, DB_NO_WINDOW, Row(number));
        return MsSince(t0);
    }
    // How the workstation names the database in its messages.
    std::string Where() const
    {
        return Params().DatabaseName + " (" + Params().Host + ":" + std::to_string(relay->Port()) + ")";
    }

    DbReportRecorder rec;
    std::unique_ptr<DbRelay> relay;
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
    // The command time-out and the moment given to the server's own time-out.
    EXPECT_LE(ms, kCommandTimeoutMs + 500 + ScaledMs(300));
    EXPECT_FALSE(db.Connected());
    EXPECT_NE(
        rec.AllLogs().find(std::string("\nDATABASE ERROR: ") + kCargoError + " превышено время ожидания"),
        std::string::npos)
        << rec.AllLogs();
    EXPECT_NE(rec.AllLogs().find(std::string("\nDATABASE ERROR: \nSQL:") + kCargoUpdate), std::string::npos);
    ASSERT_EQ(rec.Boxes.size(), 1u);
    EXPECT_EQ(rec.Boxes[0].Caption, "Ошибка");
    EXPECT_EQ(rec.Boxes[0].Text.rfind(kCargoError, 0), 0u) << rec.Boxes[0].Text;

    // The network is back: the connection is opened again in the background, and the next
    // statement goes through it.
    relay->Stall(false);
    rec.Clear();
    QTRY_VERIFY_WITH_TIMEOUT(db.Connected(), kConnectTryMs + ScaledMs(3000));
    TimedCargoUpdate(ok);
    EXPECT_TRUE(ok) << rec.AllLogs();
    EXPECT_EQ(TestDb().Value("SELECT cargonumber FROM wms.cargo WHERE index=0"), "7");
    // It was never told unreachable: the first try got through.
    EXPECT_TRUE(rec.Boxes.empty()) << rec.Boxes[0].Text;
    EXPECT_TRUE(rec.Notices.empty());
}

// The rows sent without waiting, into a network that stalls for longer than the command
// time-out and the tries to connect: each call comes back at once, the rows wait, and once
// the network is back every row is stored in the order it was made. The user is told once
// that the database cannot be reached and once that it is back, never a box per row; a
// statement that waits for its answer fails at once meanwhile, saying why.
TEST_F(DbStall, RowsSentSoonIntoAStalledNetworkWaitForItAndAreStoredInTheirOrderOnceItIsBack)
{
    if (!relay)
        return;
    relay->Stall(true);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(DbExecuteSoon(&db, kCargoUpdate, kCargoError, DB_NO_WINDOW, Row(7)));
    EXPECT_TRUE(DbExecuteSoon(&db, kCargoUpdate, kCargoError, DB_NO_WINDOW, Row(8)));
    EXPECT_LE(MsSince(t0), ScaledMs(50));

    // Told once the first row got no answer and a try to connect again failed too.
    QTRY_COMPARE_WITH_TIMEOUT(rec.Boxes.size(), size_t(1),
                              kCommandTimeoutMs + 500 + kConnectTryMs + ScaledMs(3000));
    EXPECT_GE(MsSince(t0), kCommandTimeoutMs + kConnectTryMs - 100);
    EXPECT_EQ(rec.Boxes[0].Owner, DB_NO_WINDOW); // no main window here
    EXPECT_EQ(rec.Boxes[0].Caption, "Ошибка");
    EXPECT_EQ(rec.Boxes[0].Text.rfind(kUnreachable + Where() + kKeptNote + "\n", 0), 0u) << rec.Boxes[0].Text;
    EXPECT_NE(rec.AllLogs().find(std::string("\nDATABASE ERROR: ") + kUnreachable + Where()),
              std::string::npos)
        << rec.AllLogs();
    EXPECT_EQ(rec.AllLogs().find(kCargoError), std::string::npos) << rec.AllLogs();
    EXPECT_TRUE(db.Reconnecting());

    // A statement that waits for its answer fails at once, with its own box.
    bool ok = true;
    EXPECT_LE(TimedCargoUpdate(ok, 9), ScaledMs(50));
    EXPECT_FALSE(ok);
    ASSERT_EQ(rec.Boxes.size(), 2u);
    EXPECT_EQ(rec.Boxes[1].Text, std::string(kCargoError) + "\n" + kReconnecting);
    // A row made meanwhile waits behind the others.
    const auto t1 = std::chrono::steady_clock::now();
    EXPECT_TRUE(DbExecuteSoon(&db, kCargoUpdate, kCargoError, DB_NO_WINDOW, Row(10)));
    EXPECT_LE(MsSince(t1), ScaledMs(50));
    // Two more tries fail without another word.
    QTest::qWait(2 * (kConnectTryMs + TPgDatabase::ReconnectPauseMs));
    EXPECT_EQ(rec.Boxes.size(), 2u);
    EXPECT_TRUE(rec.Notices.empty());
    EXPECT_EQ(TestDb().Value("SELECT cargonumber FROM wms.cargo WHERE index=0"), "0");

    relay->Stall(false);
    QTRY_VERIFY_WITH_TIMEOUT(!db.SoonPending() && !rec.Notices.empty(),
                             kConnectTryMs + TPgDatabase::ReconnectPauseMs + ScaledMs(5000));
    ASSERT_EQ(rec.Notices.size(), 1u);
    EXPECT_EQ(rec.Notices[0].Text, "Связь с базой данных " + Where() + " восстановлена.");
    EXPECT_EQ(rec.Notices[0].Caption, "Внимание");
    EXPECT_NE(rec.AllLogs().find("\nDATABASE: Связь с базой данных " + Where() + " восстановлена."),
              std::string::npos)
        << rec.AllLogs();
    EXPECT_EQ(LoggedUpdates(TestDb()), "0=7;0=8;0=10;");
    EXPECT_EQ(rec.Boxes.size(), 2u);
    EXPECT_TRUE(db.Connected());
}

// The server gone: the relay drops the connection and refuses new ones. The rows wait, the
// user is told at the first refused try, and the rows go once the server takes connections.
TEST_F(DbStall, RowsMadeWhileTheServerIsGoneWaitForItsReturn)
{
    if (!relay)
        return;
    relay->Refuse(true);
    relay->Drop();
    QTRY_COMPARE_WITH_TIMEOUT(relay->Carried(), 0, ScaledMs(2000));
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(DbExecuteSoon(&db, kCargoUpdate, kCargoError, DB_NO_WINDOW, Row(7)));
    EXPECT_TRUE(DbExecuteSoon(&db, kCargoUpdate, kCargoError, DB_NO_WINDOW, Row(8)));
    EXPECT_LE(MsSince(t0), ScaledMs(50));
    QTRY_COMPARE_WITH_TIMEOUT(rec.Boxes.size(), size_t(1), ScaledMs(3000));
    EXPECT_EQ(rec.Boxes[0].Text.rfind(kUnreachable + Where() + kKeptNote + "\n", 0), 0u) << rec.Boxes[0].Text;
    EXPECT_TRUE(DbExecuteSoon(&db, kCargoUpdate, kCargoError, DB_NO_WINDOW, Row(9)));
    QTest::qWait(2 * TPgDatabase::ReconnectPauseMs);
    EXPECT_EQ(rec.Boxes.size(), 1u);

    relay->Refuse(false);
    QTRY_VERIFY_WITH_TIMEOUT(!db.SoonPending() && !rec.Notices.empty(),
                             TPgDatabase::ReconnectPauseMs + ScaledMs(5000));
    EXPECT_EQ(rec.Notices.size(), 1u);
    EXPECT_EQ(LoggedUpdates(TestDb()), "0=7;0=8;0=9;");
    EXPECT_EQ(rec.Boxes.size(), 1u);
    EXPECT_EQ(rec.AllLogs().find(kCargoError), std::string::npos) << rec.AllLogs();
}

// A cargo change the UI thread makes while the connection is being opened again (a set-up
// window's, outside any call of the control thread) waits for it like the thread's own, and
// is stored once the server takes connections again.
TEST_F(DbStall, ACargoChangeOfTheUiThreadWhileTheConnectionIsOpenedAgainIsStoredOnceItIsBack)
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
    PALETA *place = h.M().GetPlace(WHPOS(0, 1, 2));
    ASSERT_NE(place, nullptr);

    relay->Refuse(true);
    relay->Drop();
    QTRY_COMPARE_WITH_TIMEOUT(relay->Carried(), 0, ScaledMs(2000));
    // The loss is found by a statement, and the connection is opened again from then on.
    EXPECT_FALSE(DbExecute(&db, "SELECT 1", "", nullptr));
    QTRY_VERIFY_WITH_TIMEOUT(db.Reconnecting(), ScaledMs(2000));
    rec.Clear();

    place->SetCargo(31, 7);
    planner.CargoChanged(place, CARGO_OPERATION(CARGO_OPERATION::PutCargo, place->Pos));
    EXPECT_TRUE(db.SoonPending());
    EXPECT_EQ(rec.AllLogs().find(kCargoError), std::string::npos) << rec.AllLogs();

    relay->Refuse(false);
    QTRY_VERIFY_WITH_TIMEOUT(!db.SoonPending() && db.Connected(), TPgDatabase::ReconnectPauseMs + ScaledMs(5000));
    EXPECT_EQ(TestDb().Value("SELECT cargonumber || '/' || cargoweight FROM wms.cargo WHERE index=1"), "31/7");
    EXPECT_EQ(rec.AllLogs().find(kCargoError), std::string::npos) << rec.AllLogs();
    planner.FlushHistory();
}

// A row given while another statement's transaction is open is held back until it ends: the
// transaction rolled back takes only its own statements with it.
TEST_F(DbStall, ARowGivenDuringAnotherStatementsTransactionGoesAfterItsEnd)
{
    if (!relay)
        return;
    ASSERT_TRUE(db.StartTransaction());
    ASSERT_TRUE(db.Exec("INSERT INTO wms.cargo VALUES (1,0,1,2,5,5,Now())"));
    EXPECT_TRUE(DbExecuteSoon(&db, kCargoUpdate, kCargoError, DB_NO_WINDOW, Row(7)));
    // The event loop's turn and the transaction's next statement both leave the row waiting.
    QTest::qWait(ScaledMs(200));
    ASSERT_TRUE(db.Exec("UPDATE wms.cargo SET cargoweight = 9 WHERE index = 1"));
    EXPECT_TRUE(db.SoonPending());
    ASSERT_TRUE(db.Rollback());
    QTRY_VERIFY_WITH_TIMEOUT(!db.SoonPending(), ScaledMs(3000));
    EXPECT_EQ(TestDb().Value("SELECT count(*) FROM wms.cargo WHERE index=1"), "0");
    EXPECT_EQ(LoggedUpdates(TestDb()), "0=7;");
    EXPECT_EQ(TestDb().Value("SELECT cargonumber FROM wms.cargo WHERE index=0"), "7");
    EXPECT_TRUE(rec.Boxes.empty()) << rec.AllLogs();
}

// A server named by its host name: the next try looks the name up beside the event loop (a
// name server that does not answer would otherwise hold it) and connects to what it found.
TEST_F(DbStall, AConnectionToANamedHostIsOpenedAgainThroughALookUp)
{
    if (!relay)
        return;
    DbConnectParams p = db.Params();
    p.Host = "localhost";
    db.SetParams(p);
    ASSERT_TRUE(db.Open()) << db.LastFailure().Message;
    const int opened = db.OpenCount();
    relay->Drop();
    QTRY_COMPARE_WITH_TIMEOUT(relay->Carried(), 0, ScaledMs(2000));
    EXPECT_TRUE(DbExecuteSoon(&db, kCargoUpdate, kCargoError, DB_NO_WINDOW, Row(7)));
    QTRY_VERIFY_WITH_TIMEOUT(!db.SoonPending(), ScaledMs(5000));
    EXPECT_EQ(db.OpenCount(), opened + 1);
    EXPECT_EQ(LoggedUpdates(TestDb()), "0=7;");
    EXPECT_TRUE(rec.Boxes.empty()) << rec.Boxes[0].Text;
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

// A table whose first row waits in a trigger: a copy into it stops being taken there.
bool MakeSlowTable(PgTestDatabase &server)
{
    return server.Exec("CREATE TABLE wms.slow (n integer, t text);"
                       "CREATE FUNCTION wms.slow_first() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                       "IF NEW.n = 0 THEN PERFORM pg_sleep(5); END IF; RETURN NEW; END $$;"
                       "CREATE TRIGGER slow_first BEFORE INSERT ON wms.slow FOR EACH ROW EXECUTE FUNCTION "
                       "wms.slow_first();");
}

// Rows for it, many more than the connection's buffers hold.
std::string SlowRows()
{
    const std::string padding(200, 'p');
    std::string rows;
    for (int i = 0; i < 200000; ++i)
        rows += std::to_string(i) + "\t" + padding + "\n";
    return rows;
}

const char *const kSlowCopy = "COPY wms.slow (n, t) FROM STDIN";

// A copy whose server stops taking its rows ends at the command time-out, however many rows
// are still to go, adds none, and the next statement goes through.
TEST_F(DbStall, ACopyTheServerStopsTakingEndsAtItsTimeout)
{
    if (!relay)
        return;
    ASSERT_TRUE(MakeSlowTable(TestDb())) << TestDb().Error();
    const std::string rows = SlowRows();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(DbCopyIn(&db, kSlowCopy, rows, kCargoError, DB_NO_WINDOW));
    const long long ms = MsSince(t0);
    EXPECT_GE(ms, kCommandTimeoutMs - 50);
    EXPECT_LE(ms, kCommandTimeoutMs + ScaledMs(1000));
    // The server's own statement time-out ends it: a refusal, on a connection that goes on.
    EXPECT_NE(rec.AllLogs().find(std::string("\nDATABASE ERROR: ") + kCargoError + " "), std::string::npos)
        << rec.AllLogs();
    EXPECT_EQ(TestDb().Value("SELECT count(*) FROM wms.slow"), "0");
    bool ok = false;
    TimedCargoUpdate(ok);
    EXPECT_TRUE(ok) << rec.AllLogs();
}

// The network stalls in the middle of a copy, while the server waits in its first row: no
// answer can come, and the copy is given up at the command time-out and its margin, the
// connection dropped. Once the network is back the next statement opens it again.
TEST_F(DbStall, ACopyIntoANetworkThatStallsMidwayIsGivenUpAtItsTimeout)
{
    if (!relay)
        return;
    ASSERT_TRUE(MakeSlowTable(TestDb())) << TestDb().Error();
    const std::string rows = SlowRows();
    // The test's own connection watches for the server's wait, then the network stalls.
    std::atomic<bool> stalled{false};
    std::thread watch([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ScaledMs(20000));
        while (std::chrono::steady_clock::now() < until) {
            if (TestDb().Value("SELECT count(*) FROM pg_stat_activity WHERE wait_event = 'PgSleep' AND query "
                               "LIKE 'COPY wms.slow%'") == "1") {
                relay->Stall(true);
                stalled = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(DbCopyIn(&db, kSlowCopy, rows, kCargoError, DB_NO_WINDOW));
    const long long ms = MsSince(t0);
    watch.join();
    ASSERT_TRUE(stalled) << "the server never waited in the copy's first row";
    EXPECT_GE(ms, kCommandTimeoutMs + 500 - 50);
    EXPECT_LE(ms, kCommandTimeoutMs + 500 + ScaledMs(1500));
    EXPECT_NE(rec.AllLogs().find(std::string("\nDATABASE ERROR: ") + kCargoError + " превышено время ожидания"),
              std::string::npos)
        << rec.AllLogs();
    EXPECT_FALSE(db.Connected());

    relay->Stall(false);
    rec.Clear();
    QTRY_VERIFY_WITH_TIMEOUT(db.Connected(), kConnectTryMs + ScaledMs(3000));
    EXPECT_EQ(TestDb().Value("SELECT count(*) FROM wms.slow"), "0");
    bool ok = false;
    TimedCargoUpdate(ok);
    EXPECT_TRUE(ok) << rec.AllLogs();
}

// ---------------------------------------------------------------- whole operations

// The control thread's synchronised calls, each timed.
class TimedSync : public TThreadSync
{
public:
    using TThreadSync::Call;
    void Call(const std::function<void()> &fn) override { Call(fn, {}); }
    void Call(const std::function<void()> &fn, const std::function<void()> &whileWaiting) override
    {
        const auto t0 = std::chrono::steady_clock::now();
        inner_.Call(fn, whileWaiting);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        std::lock_guard<std::mutex> hold(lock_);
        if (t0 < since_)
            return;
        worst_ = std::max(worst_, ms);
        ++calls_;
    }
    // The longest wait of the calls made since the last Reset, and their number.
    std::pair<double, int> Worst()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return {worst_, calls_};
    }
    void Reset()
    {
        std::lock_guard<std::mutex> hold(lock_);
        since_ = std::chrono::steady_clock::now();
        worst_ = 0;
        calls_ = 0;
    }

private:
    TQtThreadSync inner_;
    std::mutex lock_;
    std::chrono::steady_clock::time_point since_;
    double worst_ = 0;
    int calls_ = 0;
};

enum class Outage { Stall, Gone };
struct OutageCase {
    const char *Name;
    Outage Kind;
};

constexpr int kOutageMs = 12000;
// A wait for the server lasts the command time-out, 3 s (or a try to connect, 2 s); the
// control thread's calls without a database stay far below 1.5 s, also when the disk or the
// scheduler of a loaded machine holds one of them a while.
constexpr int kOutageCommandTimeoutMs = 3000;
constexpr int kWaitBoundMs = 1500;

// A take and a put on the simulator, the database behind a relay that stops passing bytes
// (or drops the connection and refuses new ones) for 12 s from the take's first cargo change.
class DbOutage : public cargotest::CargoSimTest, public ::testing::WithParamInterface<OutageCase>
{
protected:
    void SetUp() override { SetUpRig("127.0.44."); }
    DbConnectParams RigDbParams() override
    {
        relay = std::make_unique<DbRelay>(Params().Port);
        DbConnectParams p = Params();
        p.Port = relay->Port();
        p.CommandTimeout = kOutageCommandTimeoutMs;
        p.ConnectionTimeout = 1;
        return p;
    }
    std::unique_ptr<TThreadSync> MakeSync() override
    {
        auto s = std::make_unique<TimedSync>();
        timed = s.get();
        return s;
    }
    // The row of wms.cargo a place has.
    int IndexOf(const PALETA *p)
    {
        WAREHOUSE &m = M();
        const std::pair<const PALETA *, int> specials[] = {
            {&m.Loading1, -1}, {&m.UnpackerPlace, -2}, {&m.Gripper, -3}, {&m.Loading2, -4}};
        for (const auto &[special, index] : specials)
            if (p == special)
                return index;
        for (int i = 0; i < m.PlaceCount(); ++i)
            if (m.GetPlaceByIndex(i) == p)
                return i;
        return -100;
    }
    void Begin()
    {
        if (GetParam().Kind == Outage::Stall) {
            relay->Stall(true);
        } else {
            relay->Refuse(true);
            relay->Drop();
        }
        outageStart = std::chrono::steady_clock::now();
    }
    void End()
    {
        relay->Stall(false);
        relay->Refuse(false);
    }
    bool OperationOver(size_t count)
    {
        return ServeUntil([&] { return host.ended.size() >= count && T().Ready && !P().OperationRunning(); },
                          60000);
    }

    std::unique_ptr<DbRelay> relay;
    TimedSync *timed = nullptr;
    std::chrono::steady_clock::time_point outageStart;
};

TEST_P(DbOutage, ATakeAndAPutWaitAsWithoutADatabaseAndEveryRowIsStoredInOrderAfterwards)
{
    if (!relay)
        return;
    M().Initialised = true;
    Place(WHPOS(0, 1, 1), 12);
    ASSERT_TRUE(db.Connected());
    ASSERT_TRUE(LogCargoUpdates(TestDb())) << TestDb().Error();
    // Every cargo change of the control thread, as it made it, in its order; the first one
    // starts the outage.
    std::vector<std::string> changes;
    T().Events.OnCheckCargoChanged = [&](PALETA *place, const CARGO_OPERATION &) {
        if (changes.empty())
            Begin();
        changes.push_back(std::to_string(IndexOf(place)) + "=" + std::to_string(place->Cargo.Number));
    };
    // The control thread's waits while each operation runs, from its start on.
    timed->Reset();
    ASSERT_TRUE(P().StartGetCargo(12, 0));
    ASSERT_TRUE(OperationOver(1));
    const auto [takeWorst, takeCalls] = timed->Worst();
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(M().Loading1.Cargo.Number.Load(), 12);
    // The put starts while the server is gone (or before that is found): its start row waits
    // with the other rows, and the request comes back at once.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(P().StartPutCargo(12, 0, 100));
    EXPECT_LE(MsSince(started), ScaledMs(300));
    timed->Reset();
    ASSERT_TRUE(OperationOver(2));
    const auto [putWorst, putCalls] = timed->Worst();
    EXPECT_EQ(host.ended, (std::vector<bool>{true, true}));
    EXPECT_GT(takeCalls, 10);
    EXPECT_GT(putCalls, 10);
    // A wait for the server would have lasted the command time-out or a try to connect.
    EXPECT_LT(takeWorst, kWaitBoundMs) << takeCalls << " calls";
    EXPECT_LT(putWorst, kWaitBoundMs) << putCalls << " calls";
    // Both operations ran inside the outage.
    ASSERT_LT(MsSince(outageStart), kOutageMs) << "the machine was too slow for the outage";
    EXPECT_EQ(TestDb().Value("select count(*) from wms.cargo_log"), "0");

    ASSERT_TRUE(ServeUntil([&] { return MsSince(outageStart) >= kOutageMs; }, kOutageMs + 1000));
    End();
    ASSERT_TRUE(
        ServeUntil([&] { return !db.SoonPending() && !dbReports->Notices.empty(); }, ScaledMs(15000)));
    EXPECT_EQ(LoggedUpdates(TestDb()), Collapsed(changes));
    // The user was told once that the database is gone and once that it is back.
    ASSERT_EQ(dbReports->Boxes.size(), 1u) << dbReports->Boxes[0].Text;
    EXPECT_EQ(dbReports->Boxes[0].Text.rfind(kUnreachable, 0), 0u) << dbReports->Boxes[0].Text;
    EXPECT_EQ(dbReports->Notices.size(), 1u);
    dbReports->Boxes.clear();
    ExpectAgreement();
    // Both records were stored once the server was back, each once, started before it ended.
    EXPECT_EQ(Sql("select string_agg(oper || ':' || (endtime >= starttime), ',' order by index) "
                  "from wms.operations"),
              "6:true,5:true"); // a take, then a put
}

INSTANTIATE_TEST_SUITE_P(Outages, DbOutage,
                         ::testing::Values(OutageCase{"Stall", Outage::Stall},
                                           OutageCase{"Gone", Outage::Gone}),
                         [](const ::testing::TestParamInfo<OutageCase> &c) { return c.param.Name; });

} // namespace
