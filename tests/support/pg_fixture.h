#pragma once

// A database of its own for each database test, on the private server that
// scripts/pg.sh starts (found through VEXA3_TEST_PGHOST, _PGPORT, _PGUSER and
// _PGPASSWORD). The database is copied from a template when the test starts and
// dropped when it ends, so tests run in parallel without seeing each other.
//
// Without a server a test fails under CI (CI=true) and is skipped elsewhere.

#include "operations/db_connection.h"

#include <gtest/gtest.h>
#include <string>

namespace vexa3::test
{

enum class PgContent {
    Bare,   // schema wms, no tables
    Schema, // the warehouse tables of db/schema.sql, no rows
    Demo,   // schema and the demo warehouse of db/demo.sql
};

// Where the private server listens; Available() is false when no server was started.
struct PgServer {
    std::string Host, User, Password;
    int Port = 0;
    static PgServer FromEnvironment();
    bool Available() const { return Port > 0 && !Host.empty(); }
};

class PgTestDatabase
{
public:
    explicit PgTestDatabase(PgContent content);
    ~PgTestDatabase();
    PgTestDatabase(const PgTestDatabase &) = delete;
    PgTestDatabase &operator=(const PgTestDatabase &) = delete;

    bool Ok() const { return error_.empty(); }
    const std::string &Error() const { return error_; }
    const std::string &Name() const { return name_; }
    const PgServer &Server() const { return server_; }

    // Parameters of a connection to this database as the application role.
    DbConnectParams Params() const
    {
        DbConnectParams p;
        p.Host = server_.Host;
        p.Port = server_.Port;
        p.UserName = server_.User;
        p.Password = server_.Password;
        p.DatabaseName = name_;
        p.ConnectionTimeout = 5;
        p.CommandTimeout = 20000;
        return p;
    }

    // Runs SQL on this database over the fixture's own connection (setup steps
    // and checks of a test); false with Error() set on failure.
    bool Exec(const std::string &sql);
    // The first value of a query's first row, "" when none.
    std::string Value(const std::string &sql);

private:
    struct pg_conn *Conn();

    PgServer server_;
    struct pg_conn *conn_ = nullptr;
    std::string name_;
    std::string error_;
};

// Base of database tests: SetUp creates the database (failing or skipping as above).
class PgDatabaseTest : public ::testing::Test
{
protected:
    virtual PgContent Content() const { return PgContent::Demo; }
    void SetUp() override;
    void TearDown() override { db_.reset(); }

    PgTestDatabase &TestDb() { return *db_; }
    DbConnectParams Params() const { return db_->Params(); }

    std::unique_ptr<PgTestDatabase> db_;
};

// A fresh database with schema wms and no tables.
class BarePgDatabaseTest : public PgDatabaseTest
{
protected:
    PgContent Content() const override { return PgContent::Bare; }
};

} // namespace vexa3::test
