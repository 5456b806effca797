/*
 * Exercises the free functions that run SQL over a connection: named parameters, single
 * statements, bulk copy, the table of named settings, and statements sent without waiting for
 * their answer. The fixture opens one connection and keeps a recorder of log lines and message
 * boxes, so a test can tell a failure that was shown from one that was only logged or passed over
 * in silence. The owner argument makes that choice for most helpers: null means log only,
 * DB_NO_WINDOW means a box without a parent window. Tests that need a second workstation open
 * another TPgDatabase with the same parameters.
 */
#include "bare_db_fixture.h"
#include "operations/dataset.h"
#include "operations/db_helpers.h"
#include "support/db_report_recorder.h"

#include <QTest>
#include <gtest/gtest.h>
#include <thread>

using namespace vexa3::test;

TEST(NamedParams, NamesBecomeNumbersOutsideQuotesCommentsAndCasts)
{
    // A name gets the number of its first use, and names lists it once: (:a,:b,:a) becomes
    // ($1,$2,$1) and needs two values, not three. Case is ignored, for Cyrillic too, and the first
    // spelling is kept, so :Имя and :имя are both $1. The longer :имяк is a name of its own and
    // becomes $2.
    struct Case {
        const char *in;
        const char *out;
        // Text the server reads as a literal, a quoted identifier or a comment must pass through
        // untouched, because a placeholder there would be no parameter. The doubled quote in
        // 'it''s :no' does not end the literal, and the -- comment ends at the line break, so :d
        // after it is the first real parameter. In x::text the second colon belongs to a cast.
        std::vector<std::string> names;
    } cases[] = {
        {"INSERT INTO t VALUES (:a,:b,:a)", "INSERT INTO t VALUES ($1,$2,$1)", {"a", "b"}},
        {"select ':x', \":y\", x::text from t where a=:p",
         "select ':x', \":y\", x::text from t where a=$1",
         {"p"}},
        {"select 'it''s :no' -- :c\n, :d /* :e */", "select 'it''s :no' -- :c\n, $1 /* :e */", {"d"}},
        {"select $$ :q $$, $1", "select $$ :q $$, $1", {}},
        {"where n=:Name and m=:name", "where n=$1 and m=$1", {"Name"}},
        {"where n=:Имя and m=:имя and k=:имяк", "where n=$1 and m=$1 and k=$2", {"Имя", "имяк"}},
    };
    for (const auto &c : cases) {
        const ConvertedSql r = ConvertNamedParams(c.in);
        EXPECT_EQ(r.Sql, c.out) << c.in;
        EXPECT_EQ(r.Names, c.names) << c.in;
    }
}

class DbHelpers : public BareDbTest
{
protected:
    void SetUp() override
    {
        // False means there is no database to work with, so nothing is opened.
        if (!SetUpBareDb())
            return;
        ASSERT_TRUE(DbOpen(&db, nullptr)) << db.LastFailure().Message;
        // Whatever the opening reported is dropped, so the checks for empty logs and boxes see
        // only what the test itself caused.
        rec.Clear();
    }

    DbReportRecorder rec;
};

TEST_F(DbHelpers, TableRowsMissingEmptyAndOneRowWithoutLogForMissing)
{
    // False stands for a missing table and for an empty one alike, and a missing table is an
    // ordinary answer that leaves no log line.
    EXPECT_FALSE(DbTableHasRows(&db, "wms.a1"));
    EXPECT_TRUE(rec.Logs.empty());
    ASSERT_TRUE(DbExecute(&db, "CREATE TABLE wms.a1 (n integer)", "", nullptr));
    EXPECT_FALSE(DbTableHasRows(&db, "wms.a1"));
    ASSERT_TRUE(DbExecute(&db, "INSERT INTO wms.a1 VALUES ($1)", "", nullptr, {DbValue(5)}));
    EXPECT_TRUE(DbTableHasRows(&db, "wms.a1"));
    EXPECT_TRUE(rec.Logs.empty());
}

TEST_F(DbHelpers, TableNamesAreQualifiedAndCompareExactly)
{
    // PostgreSQL folds an unquoted name to lower case, so the table created as A1 is a1.
    ASSERT_TRUE(DbExecute(&db, "CREATE TABLE wms.A1 (n integer)", "", nullptr));
    std::vector<std::string> names;
    ASSERT_TRUE(DbGetTableNames(&db, names));
    EXPECT_NE(std::find(names.begin(), names.end(), "wms.a1"), names.end());
    EXPECT_TRUE(DbTableExists(&db, "wms.a1"));
    // Names are compared as they stand, without folding, so a caller has to pass the schema and
    // the lower-case name.
    EXPECT_FALSE(DbTableExists(&db, "WMS.A1"));
    EXPECT_FALSE(DbTableExists(&db, "wms.A1"));
}

TEST_F(DbHelpers, SelectStringGivesFirstValueAndFalseForNoRowOrRefusal)
{
    std::string out = "x";
    // The parameter is followed directly by a cast; the name must end before the two colons.
    EXPECT_TRUE(DbSelectString(&db, "select :a::text || 'b'", out, "", nullptr, {DbValue("a")}));
    EXPECT_EQ(out, "ab");
    EXPECT_FALSE(DbSelectString(&db, "select 1 where false", out, "", nullptr));
    // The output is cleared when no row comes back. Otherwise the "ab" of the previous call would
    // look like a result.
    EXPECT_EQ(out, "");
    // A refused statement reads as no row and is not reported here.
    EXPECT_FALSE(DbSelectString(&db, "select * from wms.nothing", out, "", DB_NO_WINDOW));
    // Even DB_NO_WINDOW, which brings up a box in other helpers, stays silent here.
    EXPECT_TRUE(rec.Logs.empty());
    EXPECT_TRUE(rec.Boxes.empty());
}

TEST_F(DbHelpers, FailedStatementIsLoggedWithItsTextButNeverItsValues)
{
    ASSERT_TRUE(DbExecute(&db, "CREATE TABLE wms.t (n integer NOT NULL, h text)", "", nullptr));
    // The server's detail would repeat the failing row, hash included.
    EXPECT_FALSE(DbExecute(&db, "INSERT INTO wms.t VALUES (:n, :h)", "", nullptr,
                           {DbValue::Null(), DbValue("secret-hash")}));
    // One failure makes two entries, first the message and then the statement.
    ASSERT_EQ(rec.Logs.size(), 2u);
    // rfind with position 0 can match only at the very beginning, so this is a test for a prefix.
    EXPECT_EQ(rec.Logs[0].rfind("\nDATABASE ERROR: Ошибка при выполнении SQL запроса ", 0), 0u)
        << rec.Logs[0];
    // The statement is logged as the caller wrote it, with :n and :h still in place, so the values
    // do not enter the log by way of the text.
    EXPECT_EQ(rec.Logs[1], "\nDATABASE ERROR: \nSQL:INSERT INTO wms.t VALUES (:n, :h) ");
    EXPECT_EQ(rec.AllLogs().find("secret-hash"), std::string::npos);
    EXPECT_TRUE(rec.Boxes.empty()); // owner null: log only
}

// Rows copied into a table, many more than the connection's buffers hold at once, all arrive
// as sent. A copy with a row the table refuses (a key held twice, a value of the wrong type)
// adds nothing, is logged without the rows' values, and the connection goes on.
TEST_F(DbHelpers, ACopyTakesAllItsRowsAndARefusedOneAddsNothing)
{
    ASSERT_TRUE(DbExecute(&db, "CREATE TABLE wms.c (n integer PRIMARY KEY, t text)", "", nullptr));
    // The padding makes each row 188 characters plus twice the digits of its number.
    const std::string padding(180, 'p');
    std::string rows;
    for (int i = 0; i < 100000; ++i)
        rows += std::to_string(i) + "\tname " + std::to_string(i) + " " + padding + "\n";
    // 18 << 20 is 18874368 bytes; the rows come to 19777780. The check keeps the data large if
    // someone shortens the padding or the loop.
    ASSERT_GT(rows.size(), 18u << 20);
    const std::string copy = "COPY wms.c (n, t) FROM STDIN";
    ASSERT_TRUE(DbCopyIn(&db, copy, rows, "", nullptr)) << rec.AllLogs();
    DbResult r;
    ASSERT_TRUE(db.Exec("SELECT count(*), sum(n), min(length(t)), max(length(t)) FROM wms.c", {}, r));
    EXPECT_EQ(r.Value(0, 0), "100000");
    // The sum of 0 to 99999 is 99999 x 100000 / 2. Together with the count it would show a row
    // lost and another one sent in its place.
    EXPECT_EQ(r.Value(0, 1), "4999950000");
    EXPECT_EQ(r.Value(0, 2), "187"); // "name 0 " and the padding
    EXPECT_EQ(r.Value(0, 3), "191"); // "name 99999 " and the padding
    // Lengths alone would not reveal mixed-up bytes, so one row from the middle is compared whole.
    ASSERT_TRUE(db.Exec("SELECT t FROM wms.c WHERE n = 54321", {}, r));
    EXPECT_EQ(r.Value(0, 0), "name 54321 " + padding);

    // In both cases the first row is good and the second is not: key 7 is already in the table,
    // and "seven" is no integer. The good row has to disappear along with the bad one.
    struct Refused {
        const char *rows;
        const char *state;
    } refused[] = {
        {"100000\tnew\n7\tsecret-seven\n", "23505"},
        {"100001\tnew\nseven\tsecret-seven\n", "22P02"},
    };
    for (const Refused &c : refused) {
        rec.Clear();
        EXPECT_FALSE(DbCopyIn(&db, copy, c.rows, "", nullptr)) << c.rows;
        EXPECT_EQ(db.LastFailure().SqlState, c.state) << c.rows << ": " << db.LastFailure().Message;
        EXPECT_NE(rec.AllLogs().find("\nDATABASE ERROR: \nSQL:" + copy), std::string::npos) << rec.AllLogs();
        EXPECT_EQ(rec.AllLogs().find("secret-seven"), std::string::npos) << rec.AllLogs();
        // This also proves that the connection has left copy mode, since it accepts an ordinary
        // statement again.
        ASSERT_TRUE(db.Exec("SELECT count(*) FROM wms.c", {}, r)) << db.LastFailure().Message;
        EXPECT_EQ(r.Value(0, 0), "100000") << c.rows;
    }
    // Still the first opening: the refused copies were not got over by reconnecting.
    EXPECT_EQ(db.OpenCount(), 1);
}

TEST_F(DbHelpers, OwnerDecidesTheBox)
{
    scratch.SQL().Add("select * from wms.missing");
    // The message argument is empty, so the box starts with the helper's general heading, followed
    // by the server's own words.
    EXPECT_FALSE(DbOpenQuery(&scratch, "", DB_NO_WINDOW));
    ASSERT_EQ(rec.Boxes.size(), 1u);
    EXPECT_EQ(rec.Boxes[0].Owner, DB_NO_WINDOW);
    EXPECT_EQ(rec.Boxes[0].Caption, "Ошибка");
    EXPECT_EQ(rec.Boxes[0].Text.rfind("Ошибка при выполнении открытия SQL запроса\n", 0), 0u);
    EXPECT_NE(rec.Boxes[0].Text.find("wms.missing"), std::string::npos);
}

TEST_F(DbHelpers, ConfigReadNeverCreatesTheTable)
{
    // A missing table reads as the default.
    EXPECT_EQ(DbGetConfig(&db, "OrderCounter", "0"), "0");
    EXPECT_FALSE(DbTableExists(&db, "wms.config"));
}

TEST_F(DbHelpers, ConfigRoundTripsWithOneRowPerName)
{
    // There is no settings table yet, so the first write has to create it as well as add the row.
    ASSERT_TRUE(DbSetConfig(&db, &scratch, "OrderTemplate", "%N/%y"));
    EXPECT_EQ(TestDb().Value("select config_permanent from wms.config where config_propname='OrderTemplate'"),
              "t");
    ASSERT_TRUE(DbSetConfig(&db, &scratch, "Note", ""));
    EXPECT_EQ(DbGetConfig(&db, "Note", "def"), "def"); // empty reads as the default
    ASSERT_TRUE(DbSetConfig(&db, &scratch, "Note", "it's O'Brien"));
    EXPECT_EQ(DbGetConfig(&db, "Note", "def"), "it's O'Brien");
    // Note was written twice, first empty and then with text; the second write must replace the
    // row, not add one.
    EXPECT_EQ(TestDb().Value("select count(*) from wms.config where config_propname='Note'"), "1");
    EXPECT_EQ(DbGetConfig(&db, "OrderTemplate", ""), "%N/%y");
    // The name is unique in a table created here.
    EXPECT_FALSE(TestDb().Exec("insert into wms.config (config_propname) values ('Note')"));
}

TEST_F(DbHelpers, ConnectToTheSameDatabaseDoesNotReconnect)
{
    const int opens = db.OpenCount();
    // The name given is that of the database already open, so the call succeeds without opening
    // again; a reconnect would raise OpenCount().
    EXPECT_TRUE(DbConnect(&db, TestDb().Name(), DB_NO_WINDOW));
    EXPECT_EQ(db.OpenCount(), opens);
    EXPECT_TRUE(DbIsConnected(&db));
}

TEST_F(DbHelpers, WrongPasswordGivesOneBoxWithHostAndPort)
{
    TPgDatabase other;
    DbConnectParams p = Params();
    p.Password = "wrong";
    other.SetParams(p);
    EXPECT_FALSE(DbOpen(&other, DB_NO_WINDOW));
    // The failure is reported once, although the helper passes through the connection's own error
    // as well.
    ASSERT_EQ(rec.Boxes.size(), 1u);
    const std::string head = "Ошибка открытия базы данных " + p.DatabaseName + " (" + p.Host + ":" +
                             std::to_string(p.Port) + ")\n";
    EXPECT_EQ(rec.Boxes[0].Text.rfind(head, 0), 0u) << rec.Boxes[0].Text;
    // The password given above must not turn up in the log.
    EXPECT_EQ(rec.AllLogs().find("wrong"), std::string::npos);
    EXPECT_FALSE(DbIsConnected(&other));
}

TEST_F(DbHelpers, EnsureTableWithoutStatementCreatesNothing)
{
    // With no statement the function only answers whether the table exists: false here, true once
    // the next call has created it.
    EXPECT_FALSE(EnsureTable(&db, &scratch, "wms.thing", nullptr));
    EXPECT_TRUE(EnsureTable(&db, &scratch, "wms.thing", "CREATE TABLE wms.thing (n integer);"));
    EXPECT_TRUE(EnsureTable(&db, &scratch, "wms.thing", nullptr));
    TPgDatabase closed;
    // A closed connection gives false even with a statement to run.
    EXPECT_FALSE(EnsureTable(&closed, nullptr, "wms.thing", "CREATE TABLE wms.thing (n integer);"));
}

TEST_F(DbHelpers, LikePatternsMatchWildcardsLiterally)
{
    ASSERT_TRUE(DbExecute(&db, "CREATE TABLE wms.n (s text)", "", nullptr));
    for (const char *v : {"50% скидка", "500 штук", "a_b", "axb", "Подшипник"})
        ASSERT_TRUE(DbExecute(&db, "INSERT INTO wms.n VALUES (:s)", "", nullptr, {DbValue(v)}));
    // Typed text is searched for as it stands. Unescaped, "0%" would also find "500 штук" and
    // "a_b" would also find "axb", giving 2 instead of 1. A lone backslash, which is the escape
    // character of LIKE, matches no row here, and empty text matches all five.
    struct Case {
        const char *typed;
        const char *count;
    } cases[] = {{"0%", "1"}, {"a_b", "1"}, {"ПОДШИП", "1"}, {"\\", "0"}, {"", "5"}};
    for (const auto &c : cases) {
        std::string n;
        ASSERT_TRUE(DbSelectString(&db, "select count(*) from wms.n where s ilike :p", n, "", nullptr,
                                   {DbValue(LikeContains(c.typed))}));
        EXPECT_EQ(n, c.count) << c.typed;
    }
}

// Two workstations store the same new name at once: one row, the later value.
TEST_F(DbHelpers, ConcurrentConfigWritersLeaveOneRow)
{
    // Without a unique index the server would accept a second row of the same name, so DbSetConfig
    // itself has to keep the two writers apart.
    ASSERT_TRUE(DbExecute(&db, CreateConfigTableSql, "", nullptr)); // an older table: no unique index
    // Each thread opens its own connection and query, as two workstations would; the fixture's
    // connection is not shared between threads. The loop stops at the first write that fails, and
    // ok keeps that result.
    auto writer = [&](const char *value, bool &ok) {
        TPgDatabase own;
        own.SetParams(Params());
        ok = own.Open();
        TPgQuery q(&own, "SqlQueryEi");
        for (int i = 0; ok && i < 20; ++i)
            ok = DbSetConfig(&own, &q, "Counter" + std::to_string(i), value);
    };
    bool okA = false, okB = false;
    // std::thread copies its arguments, so the flag is passed through std::ref. It is read only
    // after join, when the writer is done with it.
    std::thread a(writer, "a", std::ref(okA));
    std::thread b(writer, "b", std::ref(okB));
    a.join();
    b.join();
    EXPECT_TRUE(okA && okB);
    // Both writers store the same 20 names, so 40 writes must leave 20 rows.
    EXPECT_EQ(TestDb().Value("select count(*) from wms.config"), "20");
    EXPECT_EQ(TestDb().Value("select count(distinct config_propname) from wms.config"), "20");
}

// What the control thread's cargo changes send without waiting: on the server in the order
// the statements were made, never inside a transaction, and there without a later statement.
TEST_F(DbHelpers, StatementsSentSoonReachTheServerInTheOrderTheyWereMade)
{
    // The serial column records the order in which the server ran the inserts; v records which
    // statement it was.
    ASSERT_TRUE(DbExecute(&db, "CREATE TABLE wms.seq (n serial, v integer)", "", nullptr));
    const char *insert = "INSERT INTO wms.seq (v) VALUES (:v)";
    // Also runs on the connection under test, so the select itself comes after whatever was sent
    // before it.
    auto values = [this] {
        std::string out;
        EXPECT_TRUE(
            DbSelectString(&db, "SELECT string_agg(v::text, ',' ORDER BY n) FROM wms.seq", out, "", nullptr));
        return out;
    };
    // Two sent soon, then one at once: the one at once goes last.
    EXPECT_TRUE(DbExecuteSoon(&db, insert, "", nullptr, {DbValue(1)}));
    EXPECT_TRUE(DbExecuteSoon(&db, insert, "", nullptr, {DbValue(2)}));
    EXPECT_TRUE(DbExecute(&db, insert, "", nullptr, {DbValue(3)}));
    EXPECT_EQ(values(), "1,2,3");

    // One made while a transaction is open stays out of it: the rollback keeps it.
    ASSERT_TRUE(db.StartTransaction());
    // 40 is written inside the transaction and goes with the rollback, while 4 was sent soon and
    // must survive it. The number 40 took from the sequence is not given back, but a gap does not
    // alter the order.
    EXPECT_TRUE(DbExecute(&db, insert, "", nullptr, {DbValue(40)}));
    EXPECT_TRUE(DbExecuteSoon(&db, insert, "", nullptr, {DbValue(4)}));
    ASSERT_TRUE(db.Rollback());
    EXPECT_EQ(values(), "1,2,3,4");

    // With nothing after it, the event loop takes its answer; another connection sees it.
    EXPECT_TRUE(DbExecuteSoon(&db, insert, "", nullptr, {DbValue(5)}));
    // No event has been served since the call, so its answer cannot have been taken yet.
    EXPECT_TRUE(db.SoonPending());
    // The macro serves events while it waits, and that is what lets the answer in; a plain sleep
    // would not.
    QTRY_VERIFY_WITH_TIMEOUT(!db.SoonPending(), 10000);
    TPgDatabase other;
    other.SetParams(Params());
    ASSERT_TRUE(other.Open()) << other.LastFailure().Message;
    DbResult r;
    ASSERT_TRUE(other.Exec("SELECT string_agg(v::text, ',' ORDER BY n) FROM wms.seq", {}, r));
    EXPECT_EQ(r.Value(0, 0), "1,2,3,4,5");
    EXPECT_TRUE(rec.Boxes.empty());
    EXPECT_TRUE(rec.Logs.empty());
}

TEST_F(DbHelpers, ASoonStatementThatFailsIsShownOnceItsAnswerIsThere)
{
    // True means only that the statement was taken for sending. That the table is missing becomes
    // known with the answer.
    EXPECT_TRUE(
        DbExecuteSoon(&db, "UPDATE wms.missing SET v=:v", "Не удалось обновить", DB_NO_WINDOW, {DbValue(1)}));
    EXPECT_TRUE(rec.Boxes.empty()); // nothing known yet
    QTRY_COMPARE_WITH_TIMEOUT(rec.Boxes.size(), size_t(1), 10000);
    EXPECT_EQ(rec.Boxes[0].Owner, DB_NO_WINDOW);
    EXPECT_EQ(rec.Boxes[0].Text.rfind("Не удалось обновить\n", 0), 0u) << rec.Boxes[0].Text;
    EXPECT_NE(rec.Boxes[0].Text.find("wms.missing"), std::string::npos);
    EXPECT_NE(rec.AllLogs().find("\nSQL:UPDATE wms.missing SET v=:v"), std::string::npos) << rec.AllLogs();
    // The connection goes on.
    std::string one;
    EXPECT_TRUE(DbSelectString(&db, "SELECT 1", one, "", nullptr));
    EXPECT_EQ(one, "1");
    // Events are served a little longer, so that a second report of the same failure would have
    // time to appear.
    QTest::qWait(50);
    EXPECT_EQ(rec.Boxes.size(), 1u);
}
