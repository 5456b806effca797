#pragma once

// The private server of scripts/pg.sh as the tests reach it: VEXA3_TEST_PG* set, e.g. under
// `source scripts/pg.sh; vexa3_pg_start build/pg`.

#include "operations/db_connection.h"

#include <cstdlib>
#include <string>

inline DbConnectParams TestServerParams()
{
    auto env = [](const char *n) {
        const char *v = std::getenv(n);
        return std::string(v ? v : "");
    };
    DbConnectParams p;
    p.Host = env("VEXA3_TEST_PGHOST");
    p.Port = std::atoi(env("VEXA3_TEST_PGPORT").c_str());
    p.UserName = env("VEXA3_TEST_PGUSER");
    p.Password = env("VEXA3_TEST_PGPASSWORD");
    p.DatabaseName = env("VEXA3_TEST_PGDATABASE").empty() ? "postgres" : env("VEXA3_TEST_PGDATABASE");
    p.CommandTimeout = 60000;
    return p;
}
