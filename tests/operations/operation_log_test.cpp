/*
 * Checks the database record of a warehouse operation: the start sets OperationRecordId, errors
 * are stored with that index, and the finish writes the totals held in the WAREHOUSE object. The
 * index ties the calls together, so the start has to come first. Without an open connection it
 * becomes -1 and no message box appears.
 */
#include "bare_db_fixture.h"
#include "operations/dataset.h"
#include "operations/operation_log.h"
#include "support/db_report_recorder.h"

#include <gtest/gtest.h>

using namespace vexa3::test;

class OperationLog : public BareDbTest
{
protected:
    void SetUp() override
    {
        if (!SetUpBareDb())
            return;
        ASSERT_TRUE(db.Open());
        setup.SetDefaults();
        wh = std::make_unique<WAREHOUSE>(&setup);
        LoggedOnUserName = [] { return std::string("Оператор"); };
    }
    void TearDown() override
    {
        LoggedOnUserName = nullptr;
        PgDatabaseTest::TearDown();
    }

    DbReportRecorder rec;
    DbContext ctx{&db, &scratch};
    // Declared before wh, which is given its address, so it is destroyed after wh.
    SETUP_PARAMS setup;
    std::unique_ptr<WAREHOUSE> wh;
};

TEST_F(OperationLog, OneOperationWithAnErrorAndRunningTotals)
{
    const CARGO_OPERATION take(CARGO_OPERATION::TakeCargo, WHPOS(1, 2, 0));
    wh->OperationStart = QDateTime::currentDateTime();
    StartOperationLog(*wh, ctx, take);
    const int64_t first = wh->OperationRecordId;
    ASSERT_GT(first, 0);
    LogCarError(*wh, ctx, 300, 0, take);
    wh->Errors.Add(300);
    wh->LiftSeconds = 12;
    wh->GetLoadingPlace()->Cargo.Number = 57;
    FinishOperationLog(*wh, ctx);
    EXPECT_EQ(TestDb().Value("select err || ' ' || errtext || ' ' || operindex from wms.carerrors"),
              "300 Номер ошибки: 300 " + std::to_string(first));
    EXPECT_EQ(
        TestDb().Value("select cargo || ',' || err || ',' || errcnt || ',' || lifttime || ',' || users_name "
                       "from wms.operations"),
        "57,300,1,12,Оператор");

    // The second row holds the larger totals, even when it moved less.
    wh->LiftSeconds += 1;
    // The seconds run on from the first operation: 12 + 1 puts 13 in the new row, not 1.
    StartOperationLog(*wh, ctx, take);
    FinishOperationLog(*wh, ctx);
    EXPECT_EQ(TestDb().Value("select lifttime from wms.operations where index = " +
                             std::to_string(static_cast<int64_t>(wh->OperationRecordId))),
              "13");
}

TEST_F(OperationLog, WithoutConnectionTheOperationRunsWithMinusOne)
{
    TPgDatabase closed;
    DbContext none{&closed, nullptr};
    // A leftover index of 17 shows that the start overwrites it, so the finish isn't left pointing
    // at an earlier operation.
    wh->OperationRecordId = 17;
    StartOperationLog(*wh, none, CARGO_OPERATION(CARGO_OPERATION::CargoInit));
    EXPECT_EQ(wh->OperationRecordId, -1);
    FinishOperationLog(*wh, none);
    EXPECT_TRUE(rec.Boxes.empty());
}
