/*
 * Gives a test its own PostgreSQL database, made from a template and dropped afterwards. Creating
 * and dropping go over one shared administration connection, while the test's own SQL uses a
 * second connection opened on first use. Failures are kept as text in error_, and SetUp reads that
 * to let the test run, fail it or skip it.
 */
#include "pg_fixture.h"

#include <atomic>
#include <cstdlib>
#include <libpq-fe.h>
#include <random>
#include <unistd.h>

namespace vexa3::test
{

namespace
{

std::string Env(const char *name)
{
    const char *v = std::getenv(name);
    // An unset variable reads as "", since a std::string must not be built from a null pointer.
    return v ? v : "";
}

PGconn *Connect(const PgServer &s, const std::string &db)
{
    const std::string port = std::to_string(s.Port);
    const char *keys[] = {"host", "port", "user", "password", "dbname", "connect_timeout", "client_encoding",
                          nullptr};
    const char *vals[] = {s.Host.c_str(), port.c_str(), s.User.c_str(), s.Password.c_str(),
                          db.c_str(),     "5",          "UTF8",         nullptr};
    // keys and vals run in parallel up to the null entry. A failed attempt normally still returns
    // an object, so callers check PQstatus rather than the pointer alone.
    return PQconnectdbParams(keys, vals, 0);
}

bool Run(PGconn *c, const std::string &sql, std::string &error, std::string *value = nullptr)
{
    PGresult *r = PQexec(c, sql.c_str());
    const ExecStatusType st = PQresultStatus(r);
    const bool ok = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
    if (!ok)
        error = PQresultErrorMessage(r);
    else if (value)
        *value = (PQntuples(r) > 0 && PQnfields(r) > 0) ? PQgetvalue(r, 0, 0) : "";
    // The result owns the text of both the error and the value, so it is cleared only after they
    // are copied. An SQL NULL arrives as "", just like no row.
    PQclear(r);
    return ok;
}

// One administration connection per test program: connecting costs more than
// most statements a test runs.
PGconn *Admin(const PgServer &s, std::string &error)
{
    static PGconn *admin = nullptr;
    if (admin && PQstatus(admin) == CONNECTION_OK)
        return admin;
    // A connection that has broken since the last call is freed and replaced.
    if (admin)
        PQfinish(admin);
    admin = Connect(s, "postgres");
    if (PQstatus(admin) != CONNECTION_OK) {
        error = PQerrorMessage(admin);
        PQfinish(admin);
        admin = nullptr;
    }
    return admin;
}

std::string UniqueName()
{
    static std::atomic<int> counter{0};
    std::random_device rd;
    // The process id separates programs running in parallel, and the counter separates databases
    // within one. A name such as vx_4321_0_57 needs no quoting in the SQL it is pasted into.
    return "vx_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + "_" +
           std::to_string(rd() % 1000000);
}

} // namespace

PgServer PgServer::FromEnvironment()
{
    PgServer s;
    s.Host = Env("VEXA3_TEST_PGHOST");
    // An unset port becomes 0, which Available() rejects.
    s.Port = std::atoi(Env("VEXA3_TEST_PGPORT").c_str());
    s.User = Env("VEXA3_TEST_PGUSER");
    s.Password = Env("VEXA3_TEST_PGPASSWORD");
    return s;
}

PgTestDatabase::PgTestDatabase(PgContent content) : server_(PgServer::FromEnvironment())
{
    if (!server_.Available()) {
        error_ = "no test database server (VEXA3_TEST_PGPORT is not set; run the tests through ./test.sh)";
        return;
    }
    std::string why;
    PGconn *admin = Admin(server_, why);
    if (!admin) {
        error_ = "cannot reach the test database server: " + why;
        return;
    }
    name_ = UniqueName();
    // PostgreSQL lets a copy of template0 choose its own encoding and locale, which the Bare case
    // does below.
    const char *tpl = content == PgContent::Demo     ? "vexa3_tpl_demo"
                      : content == PgContent::Schema ? "vexa3_tpl_schema"
                                                     : "template0";
    std::string err;
    if (!Run(admin,
             "CREATE DATABASE " + name_ + " TEMPLATE " + tpl +
                 (content == PgContent::Bare ? " ENCODING 'UTF8' LC_COLLATE 'C.UTF-8' LC_CTYPE 'C.UTF-8'"
                                             : ""),
             err)) {
        error_ = "cannot create the test database: " + err;
        // An empty name tells the destructor there is nothing to drop and keeps Conn() from
        // connecting.
        name_.clear();
    }
    if (Ok() && content == PgContent::Bare && !Exec("CREATE SCHEMA wms"))
        return;
}

PgTestDatabase::~PgTestDatabase()
{
    if (name_.empty())
        return;
    // The fixture's own session ends first; FORCE then ends sessions the test left open, which
    // would otherwise block the drop.
    if (conn_)
        PQfinish(conn_);
    std::string err;
    if (PGconn *admin = Admin(server_, err))
        Run(admin, "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)", err);
}

PGconn *PgTestDatabase::Conn()
{
    if (!conn_ && !name_.empty())
        conn_ = Connect(server_, name_);
    return conn_;
}

bool PgTestDatabase::Exec(const std::string &sql)
{
    PGconn *c = Conn();
    bool ok = c && PQstatus(c) == CONNECTION_OK;
    std::string err = ok ? "" : (c ? PQerrorMessage(c) : "no test database");
    if (ok)
        ok = Run(c, sql, err);
    // Ok() looks at this same field, and a later success does not clear it.
    if (!ok)
        error_ = err;
    return ok;
}

std::string PgTestDatabase::Value(const std::string &sql)
{
    PGconn *c = Conn();
    std::string v, err;
    // The error text is discarded, so a failed query also gives "" and leaves Ok() as it was.
    if (c && PQstatus(c) == CONNECTION_OK)
        Run(c, sql, err, &v);
    return v;
}

void PgDatabaseTest::SetUp()
{
    db_ = std::make_unique<PgTestDatabase>(Content());
    if (db_->Ok())
        return;
    // FAIL() returns from SetUp, so the skip is reached only outside CI.
    if (Env("CI") == "true")
        FAIL() << db_->Error();
    GTEST_SKIP() << db_->Error();
}

} // namespace vexa3::test
