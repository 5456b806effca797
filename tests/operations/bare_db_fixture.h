#pragma once

#include "operations/dataset.h"
#include "operations/db_connection.h"
#include "support/pg_fixture.h"

namespace vexa3::test
{

// A fresh database with schema wms and no tables; `db` is set up to connect to it
// but left closed, since each test opens it the way it means to exercise.
class BareDbTest : public BarePgDatabaseTest
{
protected:
    // Creates the database and gives `db` its parameters; false when the test was
    // skipped or has already failed, and the caller's SetUp should stop.
    bool SetUpBareDb()
    {
        PgDatabaseTest::SetUp();
        if (IsSkipped() || HasFailure())
            return false;
        db.SetParams(Params());
        return true;
    }

    TPgDatabase db;
    TPgQuery scratch{&db, "SqlQueryEi"};
};

} // namespace vexa3::test
