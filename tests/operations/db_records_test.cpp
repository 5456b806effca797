/*
 * Writes operation, error and cargo records through a DbContext and reads the stored rows back
 * through TestDb(). The start of an operation returns its row number, which the end record and the
 * error records then use to name that operation; -1 means there is none. The recorder collects
 * message boxes and logs, so the tests can also check that nothing was reported. The later tests
 * write from two threads at once, each with its own connection, and ask the server for its plans
 * on large tables.
 */
#include "bare_db_fixture.h"
#include "operations/dataset.h"
#include "operations/db_helpers.h"
#include "operations/db_records.h"
#include "support/db_report_recorder.h"

#include <gtest/gtest.h>
#include <thread>

using namespace vexa3::test;

class DbRecords : public BareDbTest
{
protected:
    void SetUp() override
    {
        if (!SetUpBareDb())
            return;
        ASSERT_TRUE(db.Open()) << db.LastFailure().Message;
        // The context holds plain pointers to the fixture's connection and query, so both must
        // outlive its use.
        ctx = {&db, &scratch};
    }

    // The start time is fixed so that the stored text can be compared word for word. It changes no
    // fixture state, so the two worker threads below can both call it.
    OperationStartRecord Start(int oper) const
    {
        OperationStartRecord r;
        r.StartTime = QDateTime(QDate(2026, 12, 15), QTime(8, 30, 0));
        r.Oper = oper;
        r.OperText = "Получение груза: Этаж 1, ряд 2, место 3";
        r.X = 1;
        r.Y = 2;
        r.Z = 0;
        r.UserName = "Оператор";
        return r;
    }

    DbReportRecorder rec;
    DbContext ctx;
};

TEST_F(DbRecords, FirstOperationCreatesTheTableAndReturnsItsRow)
{
    const int64_t first = WriteOperationStart(ctx, Start(6));
    ASSERT_GT(first, 0);
    EXPECT_TRUE(DbTableExists(&db, "wms.operations"));
    const int64_t second = WriteOperationStart(ctx, Start(5));
    // The numbers follow each other because nothing else inserts into this table during the test.
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(
        TestDb().Value("select opertext || '|' || users_name || '|' || starttime from wms.operations where "
                       "index = " +
                       std::to_string(first)),
        "Получение груза: Этаж 1, ряд 2, место 3|Оператор|2026-12-15 08:30:00");

    OperationEndRecord end;
    end.Cargo = 57;
    end.Err = 64;
    end.ErrCnt = 2;
    end.LiftTime = 31;
    end.ACnt = 4;
    ASSERT_TRUE(WriteOperationEnd(ctx, first, end));
    // The test sets no end time, yet endtime must be filled. One NULL among the joined columns
    // would make the whole text NULL, so the comparison also proves that each of them has a value.
    EXPECT_EQ(
        TestDb().Value("select cargo || ',' || err || ',' || errcnt || ',' || lifttime || ',' || acnt || ',' "
                       "|| (endtime is not null) from wms.operations where index = " +
                       std::to_string(first)),
        "57,64,2,31,4,true");
    EXPECT_TRUE(rec.Boxes.empty());
}

TEST_F(DbRecords, ErrorRowWithoutOperationCarriesMinusOne)
{
    CarErrorRecord e;
    // An error outside any operation is stored with -1 itself, not with NULL.
    e.OperIndex = -1;
    e.Err = 300;
    e.ErrText = "Номер ошибки: 300";
    e.OperText = "Инициализация";
    ASSERT_TRUE(WriteCarError(ctx, e));
    EXPECT_EQ(TestDb().Value("select operindex || ' ' || err || ' ' || errtext from wms.carerrors"),
              "-1 300 Номер ошибки: 300");
}

TEST_F(DbRecords, NoConnectionWritesNothingAndGivesMinusOne)
{
    // This database is never opened and the context has no query, so each write must give up with
    // its failure value and without a box.
    TPgDatabase closed;
    DbContext none{&closed, nullptr};
    EXPECT_EQ(WriteOperationStart(none, Start(6)), -1);
    EXPECT_FALSE(WriteOperationEnd(none, 5, {}));
    EXPECT_FALSE(WriteCarError(none, {}));
    EXPECT_TRUE(rec.Boxes.empty());
}

TEST_F(DbRecords, FailedInsertShowsItsTextOwnedByTheMainWindow)
{
    // The table is there beforehand, so the writer meets this one, and CHECK (false) refuses any
    // row.
    ASSERT_TRUE(
        db.Exec("CREATE TABLE wms.operations (index serial primary key, opertext text CHECK (false))"));
    EXPECT_EQ(WriteOperationStart(ctx, Start(6)), -1);
    ASSERT_EQ(rec.Boxes.size(), 1u);
    EXPECT_EQ(rec.Boxes[0].Owner, DB_NO_WINDOW); // no main window registered
    EXPECT_EQ(rec.Boxes[0].Text.rfind("Не удалось добавить в таблицу операций wms.operations ...\n", 0), 0u);
}

TEST_F(DbRecords, CargoRowsAndCreatedTables)
{
    ASSERT_TRUE(db.Exec(CreateCargoTableSql));
    // The first argument is the row's index and the last two are cargo number and weight, as the
    // query below reads them back.
    ASSERT_TRUE(InsertCargoRow(ctx, -3, -1, -3, 0, 57, 350));
    EXPECT_EQ(TestDb().Value("select cargonumber || '/' || cargoweight from wms.cargo where index = -3"),
              "57/350");
    EXPECT_FALSE(InsertCargoRow(ctx, -3, -1, -3, 0, 58, 0)); // the place has its row
    for (const char *sql : {CreateVideoTableSql, CreatePosTableSql, CreateProfilesXTableSql,
                            CreateFlagsXTableSql, CreateFlagsYTableSql().c_str()})
        EXPECT_TRUE(db.Exec(sql)) << db.LastFailure().Message;
    EXPECT_EQ(TestDb().Value("select count(*) from information_schema.columns where table_schema = 'wms' and "
                             "table_name = 'flags_y'"),
              "51");
}

// Two workstations start operations and log errors at the same time: each error
// row carries its own operation's row number.
TEST_F(DbRecords, ConcurrentOperationsGetTheirOwnRows)
{
    // Both tables are made before the threads start, so the workers compete over rows and not over
    // creating tables.
    ASSERT_TRUE(db.Exec(CreateOperationsTableSql));
    ASSERT_TRUE(db.Exec(CreateCarErrorsTableSql));
    constexpr int kOps = 25;
    // Each worker has its own connection and query and writes to its own vector and flag, so no
    // lock is needed; the test reads the flags after both joins. A failed step clears ok, which
    // ends the loop.
    auto worker = [&](int station, std::vector<int64_t> &ids, bool &ok) {
        TPgDatabase own;
        own.SetParams(Params());
        ok = own.Open();
        TPgQuery q(&own, "SqlQueryEi");
        DbContext c{&own, &q};
        for (int i = 0; ok && i < kOps; ++i) {
            OperationStartRecord s = Start(station);
            s.OperText = "station " + std::to_string(station);
            const int64_t id = WriteOperationStart(c, s);
            ok = id > 0;
            CarErrorRecord e;
            e.OperIndex = id;
            // The station goes into both oper and err so that a mix-up shows: an error of station
            // 1 pointing at a row of station 2 has err 1 against oper 2 and drops out of the count
            // of 50.
            e.Err = station;
            e.ErrText = "ошибка";
            e.OperText = s.OperText;
            ok = ok && WriteCarError(c, e);
            ids.push_back(id);
        }
    };
    std::vector<int64_t> a, b;
    bool okA = false, okB = false;
    // std::thread copies its arguments, so the results need std::ref to reach the caller's
    // variables.
    std::thread ta(worker, 1, std::ref(a), std::ref(okA));
    std::thread tb(worker, 2, std::ref(b), std::ref(okB));
    ta.join();
    tb.join();
    ASSERT_TRUE(okA && okB);
    // Every error row points at an operation row of its own station.
    EXPECT_EQ(
        TestDb().Value("select count(*) from wms.carerrors e join wms.operations o on o.index = e.operindex "
                       "where o.oper = e.err"),
        std::to_string(2 * kOps));
    // The join alone would miss two errors of one station sharing a row; 50 distinct numbers rule
    // that out.
    EXPECT_EQ(TestDb().Value("select count(distinct operindex) from wms.carerrors"),
              std::to_string(2 * kOps));
}

// The statements of every cargo operation find their rows through an index on a
// warehouse of 100,000 places and as many operation rows, never by reading the table.
TEST_F(DbRecords, PerOperationStatementsUseAnIndexAtAHundredThousandRows)
{
    ASSERT_TRUE(db.Exec(CreateCargoTableSql));
    ASSERT_TRUE(EnsureCargoIndex(&db, nullptr));
    ASSERT_TRUE(EnsureCargoIndex(&db, nullptr)); // present: nothing to do, nothing reported
    EXPECT_TRUE(rec.Logs.empty()) << rec.AllLogs();
    ASSERT_TRUE(db.Exec(CreateOperationsTableSql));
    // Each i gets its own place, 40 by 50 to a level: 12345 gives x 25, y 8 and z 6. ANALYZE then
    // gives the planner the real sizes, without which its choice would rest on estimates for
    // unanalysed tables.
    ASSERT_TRUE(TestDb().Exec("INSERT INTO wms.cargo SELECT i, i % 40, (i / 40) % 50, i / 2000, 0, 0, now() "
                              "FROM generate_series(0, 99999) i;"
                              "INSERT INTO wms.operations (opertext, oper) SELECT 'x', 1 "
                              "FROM generate_series(1, 100000);"
                              "ANALYZE wms.cargo; ANALYZE wms.operations;"))
        << TestDb().Error();
    const char *statements[] = {
        "UPDATE wms.cargo SET cargonumber=1,cargoweight=2,mtime=Now() WHERE x=3 AND y=4 AND z=5;",
        "UPDATE wms.operations SET endtime=Now(),cargo=1,err=0 WHERE index=77;",
    };
    for (const char *sql : statements) {
        DbResult plan;
        // Plain EXPLAIN plans the update without running it, and returns the plan as one row per
        // line.
        ASSERT_TRUE(db.Exec(std::string("EXPLAIN ") + sql, {}, plan)) << db.LastFailure().Message;
        std::string text;
        for (int r = 0; r < plan.Rows(); ++r)
            text += plan.Value(r, 0) + "\n";
        EXPECT_EQ(text.find("Seq Scan"), std::string::npos) << sql << "\n" << text;
        // The absence of a sequential scan is not enough, so the plan must name an index scan too;
        // a bitmap index scan also matches this text.
        EXPECT_NE(text.find("Index Scan"), std::string::npos) << sql << "\n" << text;
    }
}
