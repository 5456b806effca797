// The nomenclature list of 100,000 items: loaded and filtered through the dataset
// layer into the list grid's model, beside a plain libpq fetch of the same rows
// with the same statement in the same run.
//
// Needs the private test server: run it through scripts/pg.sh, e.g.
//   source scripts/common.sh && source scripts/pg.sh && vexa3_pg_start build/pg &&
//   build/bench/bench_dataset_bench
// It makes a database of its own from the schema template and drops it at the end.

#include "operations/dataset.h"
#include "operations/dataset_model.h"
#include "operations/db_helpers.h"
#include "operations/nomenclature.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <libpq-fe.h>
#include <string>
#include <unistd.h>

namespace
{

constexpr int Items = 100000;

std::string Env(const char *n)
{
    const char *v = std::getenv(n);
    return v ? v : "";
}

struct Server {
    std::string Host = Env("VEXA3_TEST_PGHOST"), User = Env("VEXA3_TEST_PGUSER"),
                Password = Env("VEXA3_TEST_PGPASSWORD"), Port = Env("VEXA3_TEST_PGPORT");
    std::string Db = "vx_bench_dataset_" + std::to_string(getpid());

    PGconn *Connect(const std::string &db) const
    {
        const char *keys[] = {"host", "port", "user", "password", "dbname", "client_encoding", nullptr};
        const char *vals[] = {Host.c_str(), Port.c_str(), User.c_str(), Password.c_str(),
                              db.c_str(),   "UTF8",       nullptr};
        return PQconnectdbParams(keys, vals, 0);
    }
    DbConnectParams Params() const
    {
        DbConnectParams p;
        p.Host = Host;
        p.Port = std::atoi(Port.c_str());
        p.UserName = User;
        p.Password = Password;
        p.DatabaseName = Db;
        p.CommandTimeout = 60000;
        return p;
    }
};

bool Run(PGconn *c, const std::string &sql)
{
    PGresult *r = PQexec(c, sql.c_str());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    if (!ok)
        std::fprintf(stderr, "%s\n", PQresultErrorMessage(r));
    PQclear(r);
    return ok;
}

// The database with its items, made once for the whole run.
struct World {
    Server server;
    TPgDatabase db{"Database1"};
    bool ok = false;

    World()
    {
        if (server.Port.empty()) {
            std::fprintf(stderr, "no test server: VEXA3_TEST_PGPORT is not set (see scripts/pg.sh)\n");
            return;
        }
        PGconn *admin = server.Connect("postgres");
        ok = PQstatus(admin) == CONNECTION_OK &&
             Run(admin, "CREATE DATABASE " + server.Db + " TEMPLATE vexa3_tpl_schema");
        PQfinish(admin);
        if (!ok)
            return;
        PGconn *c = server.Connect(server.Db);
        ok = Run(c, "INSERT INTO wms.details (details_name, details_short_name, details_type, details_group, "
                    "details_state, details_weight, details_rem, details_doc) "
                    "SELECT 'Деталь корпуса № ' || i || ' исполнение ' || (i % 7), 'Деталь ' || i, "
                    "'Тип ' || (i % 40), 'Группа ' || (i % 300), 'Зона хранения', (i % 97) / 10.0, "
                    "CASE WHEN i % 10 = 0 THEN 'хрупкое, хранить в упаковке' ELSE '' END, "
                    "CASE WHEN i % 3 = 0 THEN '/srv/docs/деталь_' || i || '.pdf' ELSE '' END "
                    "FROM generate_series(1, " +
                        std::to_string(Items) + ") AS i") &&
             Run(c, "ANALYZE wms.details");
        PQfinish(c);
        db.SetParams(server.Params());
        ok = ok && db.Open();
        DbResult warm;
        ok = ok && db.Exec("SELECT * FROM wms.details", {}, warm);
    }
    ~World()
    {
        db.Close();
        PGconn *admin = server.Connect("postgres");
        if (PQstatus(admin) == CONNECTION_OK)
            Run(admin, "DROP DATABASE IF EXISTS " + server.Db + " WITH (FORCE)");
        PQfinish(admin);
    }
};

World &TheWorld()
{
    static World w;
    return w;
}

const char *FilterOf(int64_t arg)
{
    return arg == 0 ? "" : (arg == 1 ? "12" : "хрупкое");
}

// libpq alone: the same statement with the same bound pattern, every cell read once.
void PlainFetch(benchmark::State &state)
{
    World &w = TheWorld();
    if (!w.ok) {
        state.SkipWithError("no database");
        return;
    }
    const std::string filter = FilterOf(state.range(0));
    const ConvertedSql sql = ConvertNamedParams(DetailsListSql(DetailsListBaseSql, !filter.empty()));
    const std::string pattern = LikeContains(filter);
    const char *values[] = {pattern.c_str()};
    size_t bytes = 0;
    int rows = 0;
    for (auto _ : state) {
        PGresult *r = PQexecParams(w.db.Handle(), sql.Sql.c_str(), filter.empty() ? 0 : 1, nullptr, values,
                                   nullptr, nullptr, 0);
        rows = PQntuples(r);
        const int cols = PQnfields(r);
        for (int i = 0; i < rows; ++i)
            for (int c = 0; c < cols; ++c)
                if (!PQgetisnull(r, i, c))
                    bytes += PQgetlength(r, i, c) + (PQgetvalue(r, i, c)[0] != 0);
        PQclear(r);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["rows"] = rows;
}

// The dataset layer: the page's filter on its query, into the list grid's model, and
// the cells one screen of the grid shows.
void DataSetList(benchmark::State &state)
{
    World &w = TheWorld();
    if (!w.ok) {
        state.SkipWithError("no database");
        return;
    }
    const QString filter = QString::fromUtf8(FilterOf(state.range(0)));
    TPgQuery list(&w.db, "Q_Dir_Det_4");
    DataSetModel model(&list, {{"details_id", "№", true},
                               {"details_barcode", "Штрих-код", true},
                               {"details_short_name", "Наименование", true},
                               {"details_type", "Тип", true},
                               {"details_state", "Кат. хранения", true},
                               {"details_group", "Группа", true}});
    int rows = 0;
    for (auto _ : state) {
        if (!OpenDetailsList(&list, DetailsListBaseSql, filter)) {
            state.SkipWithError(list.LastFailure().Message.c_str());
            return;
        }
        rows = model.rowCount();
        for (int r = 0; r < std::min(rows, 40); ++r)
            for (int c = 0; c < model.columnCount(); ++c)
                benchmark::DoNotOptimize(model.data(model.index(r, c), Qt::DisplayRole));
    }
    state.counters["rows"] = rows;
}

// Side by side per filter, each repeated, so both see the same warm server and load.
void Register()
{
    for (int filter : {0, 1, 2})
        for (auto [name, fn] : {std::pair{"PlainFetch", &PlainFetch}, std::pair{"DataSetList", &DataSetList}})
            benchmark::RegisterBenchmark(name, fn)
                ->Arg(filter)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MinTime(0.5)
                ->Repetitions(3)
                ->ReportAggregatesOnly(true);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Register();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
