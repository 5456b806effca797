// A 10,000-row report as the reports page prepares it for "Просмотр" (the job:
// the engine's query on a read-only transaction, the document laid out for the
// preview's printer; then the preview filled from its pages) and as a PDF file,
// beside the same rows fetched with plain libpq, in the same run. Needs the private server of scripts/pg.sh
// (VEXA3_TEST_PG* set, e.g. under `source scripts/pg.sh; vexa3_pg_start build/pg`); without it the benchmarks
// report an error.

#include "operations/db_connection.h"
#include "operations/reports/report_job.h"
#include "operations/reports/report_query.h"
#include "operations/reports/report_render.h"
#include "operations/reports/report_template.h"
#include "test_server.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocale>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <clocale>
#include <cstdlib>
#include <libpq-fe.h>
#include <string>

namespace
{

const char *const Sql = "SELECT g AS n, 'Позиция номенклатуры ' || g AS name, (g % 17) * 0.25 AS qty, "
                        "timestamp '2026-03-01' + g * interval '1 minute' AS t, g % 40 AS grp "
                        "FROM generate_series(1, 10000) AS g ORDER BY grp, n";

DbConnectParams ServerParams()
{
    DbConnectParams p = TestServerParams();
    p.ReadOnly = true;
    return p;
}

TReportTemplate BenchTemplate()
{
    TReportTemplate t;
    t.Title = "Движение номенклатуры";
    t.Header = {"Период: [startDT] – [endDT]"};
    t.Query = Sql;
    t.Columns = {{"n", "№", 10, TReportAlign::Right, ""},
                 {"name", "Наименование", 45, TReportAlign::Left, ""},
                 {"qty", "Количество", 15, TReportAlign::Right, "0.00"},
                 {"t", "Время", 30, TReportAlign::Left, "dd.MM.yyyy HH:mm"}};
    t.Group.Field = "grp";
    t.Group.Caption = "Группа";
    t.Group.Totals = {"qty"};
    return t;
}

void BM_ReportToPdf(benchmark::State &state)
{
    TPgDatabase db("ReportDatabase");
    db.SetParams(ServerParams());
    if (!db.Open()) {
        state.SkipWithError(db.LastFailure().Message.c_str());
        return;
    }
    QTemporaryDir dir;
    const TReportTemplate t = BenchTemplate();
    TReportVariables vars;
    vars.startDT = QDate(2026, 3, 1);
    vars.endDT = QDate(2026, 3, 31);
    int64_t pages = 0;
    for (auto _ : state) {
        TReportRows rows;
        const TReportRun run = RunReportQuery(db, t.Query, vars, rows);
        if (!run.Ok) {
            state.SkipWithError(run.Error.toStdString().c_str());
            return;
        }
        const int n = ExportReportPdf(t, rows, vars, QDateTime::currentDateTime(), dir.path() + "/bench.pdf");
        if (n <= 0) {
            state.SkipWithError("the PDF was not written");
            return;
        }
        pages += n;
    }
    state.counters["pages"] = benchmark::Counter(static_cast<double>(pages) / state.iterations());
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
    state.counters["rows/s"] =
        benchmark::Counter(10000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReportToPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The page's path for "Просмотр": the job (run here in the calling thread: the
// query, the document, its pages laid out for the preview's printer), then the
// preview widget filled from the pages. "ui_ms" is the part the UI thread does
// (a page at a time, serving its events between them).
void BM_ReportPreview(benchmark::State &state)
{
    TPgDatabase db("ReportDatabase");
    db.SetParams(ServerParams());
    if (!db.Open()) {
        state.SkipWithError(db.LastFailure().Message.c_str());
        return;
    }
    const TReportTemplate t = BenchTemplate();
    TReportVariables vars;
    vars.startDT = QDate(2026, 3, 1);
    vars.endDT = QDate(2026, 3, 31);
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(ReportPageLayout(t));
    QPrintPreviewWidget preview(&printer);
    preview.resize(800, 1000);
    TReportJobResult result;
    QObject::connect(&preview, &QPrintPreviewWidget::paintRequested, [&result](QPrinter *p) {
        if (result.Doc)
            result.Doc->Paint(result.Pages, p,
                              [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    });
    int64_t pages = 0;
    double uiMs = 0;
    for (auto _ : state) {
        TReportJob job(&db, t, vars, QDateTime::currentDateTime(), TReportDeviceMetrics(&printer));
        job.Run();
        result = std::move(job.Result());
        if (!result.Run.Ok || !result.Doc) {
            state.SkipWithError(result.Run.Error.toStdString().c_str());
            return;
        }
        QElapsedTimer ui;
        ui.start();
        preview.updatePreview();
        uiMs += static_cast<double>(ui.nsecsElapsed()) / 1e6;
        if (preview.pageCount() <= 0) {
            state.SkipWithError("the preview shows no page");
            return;
        }
        pages += preview.pageCount();
    }
    state.counters["pages"] = benchmark::Counter(static_cast<double>(pages) / state.iterations());
    state.counters["ui_ms"] = benchmark::Counter(uiMs / state.iterations());
    state.counters["rows/s"] =
        benchmark::Counter(10000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReportPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The same statement and every value read, with nothing but libpq.
void BM_PlainLibpqFetch(benchmark::State &state)
{
    const DbConnectParams p = ServerParams();
    const std::string port = std::to_string(p.Port);
    const char *keys[] = {"host", "port", "user", "password", "dbname", "client_encoding", nullptr};
    const char *values[] = {
        p.Host.c_str(), port.c_str(), p.UserName.c_str(), p.Password.c_str(), p.DatabaseName.c_str(),
        "UTF8",         nullptr};
    PGconn *conn = PQconnectdbParams(keys, values, 0);
    if (PQstatus(conn) != CONNECTION_OK) {
        state.SkipWithError(PQerrorMessage(conn));
        PQfinish(conn);
        return;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        PGresult *res = PQexec(conn, Sql);
        if (PQresultStatus(res) != PGRES_TUPLES_OK) {
            state.SkipWithError(PQresultErrorMessage(res));
            PQclear(res);
            break;
        }
        const int rows = PQntuples(res), cols = PQnfields(res);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                bytes += static_cast<size_t>(PQgetlength(res, r, c));
        benchmark::DoNotOptimize(bytes);
        PQclear(res);
    }
    PQfinish(conn);
    state.counters["rows/s"] =
        benchmark::Counter(10000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainLibpqFetch)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
