// A 10,000-row report as the reports page prepares it for "Просмотр" (the job:
// the engine's query on a read-only transaction, the document laid out for the
// preview's printer; then the preview filled from its pages) and as a PDF file,
// beside the same rows fetched with plain libpq, in the same run. Needs the private server of scripts/pg.sh
// (VEXA3_TEST_PG* set, e.g. under `source scripts/pg.sh; vexa3_pg_start build/pg`); without it the benchmarks
// report an error.
//
// BM_ReportPageView is the program's own path: the main window started on a database of
// the benchmark's own, its reports page shown, "Просмотр" of the 10,000-row template (the
// job in its thread, the page's 20 ms poll, the preview painted a page at a time). Meanwhile
// a control thread makes a synchronised call every 5 ms through the program's hand-off and
// a 20 ms timer of the UI thread keeps time: call_worst_ms, call_p99_ms, calls_over_50ms
// and timer_worst_gap_ms say whether the UI kept serving; call_until_run_worst_ms is the
// longest a call waited until the UI thread ran it (the rest of a call's wait is the calling
// thread's own wake-up), ui_event_worst_ms the UI thread's longest event and
// status_tick_worst_ms the main window's longest status tick. Ten rounds, each a view and a
// plain libpq fetch of the same rows in turns (view_ratio), and the same calls made while the
// UI thread idles for as long (call_worst_ratio: the view's worst call over the idle one's).

#include "base/data_folder.h"
#include "control/thread_events.h"
#include "mainwindow/main_window.h"
#include "mainwindow/page_reports.h"
#include "model/setup_params.h"
#include "model/warehouse.h"
#include "operations/db_connection.h"
#include "platform/sound_player.h"
#include "rounds.h"
#include "operations/reports/report_job.h"
#include "operations/reports/report_query.h"
#include "operations/reports/report_render.h"
#include "operations/reports/report_template.h"
#include "test_server.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QListWidget>
#include <QLocale>
#include <QTabWidget>
#include <QTimer>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <clocale>
#include <cstdlib>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <libpq-fe.h>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

PGconn *PlainConnection(const DbConnectParams &p)
{
    const std::string port = std::to_string(p.Port);
    const char *keys[] = {"host", "port", "user", "password", "dbname", "client_encoding", nullptr};
    const char *values[] = {
        p.Host.c_str(), port.c_str(), p.UserName.c_str(), p.Password.c_str(), p.DatabaseName.c_str(),
        "UTF8",         nullptr};
    return PQconnectdbParams(keys, values, 0);
}

// The statement's rows fetched and every value read; false with the message in error.
bool PlainFetch(PGconn *conn, std::string &error)
{
    PGresult *res = PQexec(conn, Sql);
    if (PQresultStatus(res) != PGRES_TUPLES_OK) {
        error = PQresultErrorMessage(res);
        PQclear(res);
        return false;
    }
    size_t bytes = 0;
    const int rows = PQntuples(res), cols = PQnfields(res);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            bytes += static_cast<size_t>(PQgetlength(res, r, c));
    benchmark::DoNotOptimize(bytes);
    PQclear(res);
    return true;
}

// The same statement and every value read, with nothing but libpq.
void BM_PlainLibpqFetch(benchmark::State &state)
{
    PGconn *conn = PlainConnection(ServerParams());
    if (PQstatus(conn) != CONNECTION_OK) {
        state.SkipWithError(PQerrorMessage(conn));
        PQfinish(conn);
        return;
    }
    for (auto _ : state) {
        std::string error;
        if (!PlainFetch(conn, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    PQfinish(conn);
    state.counters["rows/s"] =
        benchmark::Counter(10000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainLibpqFetch)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

std::string FileText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A database of the benchmark's own with the warehouse's tables and the demo rows, as the
// program's start finds them; its parameters, or an empty name with the reason in error.
DbConnectParams PageDatabase(std::string &error)
{
    DbConnectParams p = TestServerParams();
    PGconn *admin = PlainConnection(p);
    if (PQstatus(admin) != CONNECTION_OK) {
        error = std::string("no server (VEXA3_TEST_PG*): ") + PQerrorMessage(admin);
        PQfinish(admin);
        return {};
    }
    for (const char *sql : {"DROP DATABASE IF EXISTS vexa3_bench_reports", "CREATE DATABASE vexa3_bench_reports"})
        PQclear(PQexec(admin, sql));
    PQfinish(admin);
    p.DatabaseName = "vexa3_bench_reports";
    PGconn *db = PlainConnection(p);
    bool ok = PQstatus(db) == CONNECTION_OK;
    for (const char *file : {"db/schema.sql", "db/demo.sql"}) {
        if (!ok)
            break;
        const std::string sql = FileText(std::string(VEXA3_SOURCE_DIR) + "/" + file);
        PGresult *r = PQexec(db, sql.c_str());
        ok = !sql.empty() && PQresultStatus(r) == PGRES_COMMAND_OK;
        if (!ok)
            error = std::string(file) + ": " + PQresultErrorMessage(r);
        PQclear(r);
    }
    if (PQstatus(db) != CONNECTION_OK)
        error = PQerrorMessage(db);
    PQfinish(db);
    if (!ok)
        p.DatabaseName.clear();
    return p;
}

// The control thread's side: a synchronised call every 5 ms, each timed while asked to.
// A call's wait and, within it, the time until the UI thread ran its closure (the rest is
// the caller's own wake-up).
struct CallWait {
    double Ms, UntilRunMs;
};

class CallProbe
{
public:
    explicit CallProbe(TQtThreadSync &sync) : sync_(sync), thread_([this] { Run(); }) {}
    // Serves the thread's last call while it ends.
    ~CallProbe()
    {
        stop_ = true;
        while (!ended_)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        thread_.join();
    }
    void Begin()
    {
        std::lock_guard<std::mutex> hold(lock_);
        waits_.clear();
        timing_ = true;
    }
    std::vector<CallWait> End()
    {
        std::lock_guard<std::mutex> hold(lock_);
        timing_ = false;
        return std::move(waits_);
    }
    int Calls() const { return calls_.load(); }

private:
    void Run()
    {
        while (!stop_) {
            const auto t0 = std::chrono::steady_clock::now();
            std::chrono::steady_clock::time_point ran;
            sync_.Call([&ran] { ran = std::chrono::steady_clock::now(); });
            const auto t1 = std::chrono::steady_clock::now();
            {
                std::lock_guard<std::mutex> hold(lock_);
                if (timing_)
                    waits_.push_back({std::chrono::duration<double, std::milli>(t1 - t0).count(),
                                      std::chrono::duration<double, std::milli>(ran - t0).count()});
            }
            ++calls_;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ended_ = true;
    }

    TQtThreadSync &sync_;
    std::atomic<bool> stop_{false}, ended_{false};
    std::atomic<int> calls_{0};
    std::mutex lock_;
    bool timing_ = false;
    std::vector<CallWait> waits_;
    std::thread thread_; // last: it starts once the rest is there
};

// The UI thread's events timed as they are delivered: the longest one delivered from the
// event loop itself, and the longest tick of the main window's status timer (its
// replication check asks the database), while timing is on.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject *o, QEvent *e) override
    {
        if (!timing)
            return QApplication::notify(o, e);
        const bool outer = depth_++ == 0;
        const auto t0 = std::chrono::steady_clock::now();
        const bool statusTick = e->type() == QEvent::Timer && o->objectName() == "Timer1";
        const bool r = QApplication::notify(o, e);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        --depth_;
        if (outer)
            eventWorstMs = std::max(eventWorstMs, ms);
        if (statusTick) {
            statusTickWorstMs = std::max(statusTickWorstMs, ms);
            ++statusTicks;
        }
        return r;
    }
    bool timing = false;
    double eventWorstMs = 0, statusTickWorstMs = 0;
    int statusTicks = 0;

private:
    int depth_ = 0;
};

// The largest gap between two ticks of a 20 ms timer of the UI thread while fn runs.
template <class F> double TimerWorstGap(F &&fn)
{
    QTimer timer;
    timer.setInterval(20);
    QElapsedTimer since;
    double worst = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        worst = std::max(worst, static_cast<double>(since.nsecsElapsed()) / 1e6);
        since.restart();
    });
    since.start();
    timer.start();
    fn();
    worst = std::max(worst, static_cast<double>(since.nsecsElapsed()) / 1e6);
    timer.stop();
    return worst;
}

// Ten rounds: about 15 s, so that the status timer's replication check (every 12 s) falls
// into them.
constexpr int kPageRounds = 10;

void BM_ReportPageView(benchmark::State &state)
{
    std::string error;
    const DbConnectParams params = PageDatabase(error);
    if (params.DatabaseName.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    QDir().mkpath(dir.path() + "/Reports");
    if (!BenchTemplate().Save(dir.path() + QString::fromUtf8("/Reports/2.Движение.rpt"))) {
        state.SkipWithError("the template was not written");
        return;
    }
    {
        std::ofstream ini(folder + "Vexa.ini", std::ios::binary);
        ini << "[Setup]\r\nEnableHardware=0\r\nSound=0\r\n[Database]\r\nHost=" << params.Host
            << "\r\nPort=" << params.Port << "\r\nUserName=" << params.UserName
            << "\r\nUserPassword=" << params.Password << "\r\nDatabaseName=" << params.DatabaseName
            << "\r\nConnectionTimeout=5\r\nCommandTimeout=60000\r\n";
    }
    SetupParams.SetDefaults();
    TMainWindowServices services;
    std::vector<std::string> boxes;
    services.ErrorBox = [&](QWidget *, const std::string &t, const std::string &) { boxes.push_back(t); };
    services.InfoBox = [&](QWidget *, const std::string &t, const std::string &) { boxes.push_back(t); };
    services.OkDialog = [](QWidget *, const std::string &, const std::string &) { return true; };
    services.DataFolder = [&] { return folder; };
    services.ProgramFolder = [&] { return folder; };
    services.ShellOpen = [](const QUrl &) { return true; };
    services.DbSetupDialog = [](DB_SETTINGS &) { return false; };
    services.Quit = [] {};
    services.Now = [] { return QDateTime::currentDateTime(); };
    services.SoundDevice = [] { return std::make_unique<TSilentSoundDevice>(); };
    {
        auto window = std::make_unique<TVexa3Main>(services);
        if (!window->Started()) {
            state.SkipWithError("the main window did not start");
            window.reset();
            CloseSettingsFile();
            return;
        }
        window->showMaximized();
        window->sPageControl1->setCurrentWidget(window->ReportTabSheet);
        TReportsPage &page = *window->ReportsPage;
        page.LoadReportList(2, false);
        QCoreApplication::processEvents();
        PGconn *plain = PlainConnection(params);
        TQtThreadSync sync;
        CallProbe probe(sync);
        while (probe.Calls() == 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::vector<double> viewMs, fetchMs, viewRatio, callWorstRatio, gaps, all;
        double untilRunWorst = 0;
        int over50 = 0;
        auto *app = static_cast<TimedApplication *>(QCoreApplication::instance());
        app->timing = true;
        for (auto _ : state) {
            for (int round = 0; round < kPageRounds; ++round) {
                probe.Begin();
                QElapsedTimer t;
                t.start();
                const double gap = TimerWorstGap([&] { page.ViewReport(); });
                const double view = static_cast<double>(t.nsecsElapsed()) / 1e6;
                const std::vector<CallWait> waits = probe.End();
                std::vector<double> calls;
                for (const CallWait &c : waits) {
                    calls.push_back(c.Ms);
                    untilRunWorst = std::max(untilRunWorst, c.UntilRunMs);
                }
                if (!page.Prepared() || page.PreparedRows().Rows.size() != 10000) {
                    state.SkipWithError("the page prepared no report of 10,000 rows");
                    break;
                }
                // The same calls while the UI thread only serves its loop, as long.
                probe.Begin();
                QElapsedTimer idle;
                idle.start();
                while (idle.elapsed() < std::min<qint64>(static_cast<qint64>(view), 3000))
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
                std::vector<double> idleCalls;
                for (const CallWait &c : probe.End())
                    idleCalls.push_back(c.Ms);
                // The floor in a thread of its own, so that this thread goes on serving the calls.
                double fetch = 0;
                bool fetched = false;
                std::atomic<bool> done{false};
                std::thread fetcher([&] {
                    const auto f0 = std::chrono::steady_clock::now();
                    fetched = PlainFetch(plain, error);
                    fetch = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - f0).count();
                    done = true;
                });
                while (!done)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                fetcher.join();
                if (!fetched) {
                    state.SkipWithError(error.c_str());
                    break;
                }
                viewMs.push_back(view);
                fetchMs.push_back(fetch);
                viewRatio.push_back(view / fetch);
                gaps.push_back(gap);
                if (!calls.empty() && !idleCalls.empty())
                    callWorstRatio.push_back(*std::max_element(calls.begin(), calls.end()) /
                                             *std::max_element(idleCalls.begin(), idleCalls.end()));
                for (double c : calls)
                    over50 += c > 50;
                all.insert(all.end(), calls.begin(), calls.end());
            }
        }
        app->timing = false;
        PQfinish(plain);
        std::sort(all.begin(), all.end());
        state.counters["view_ms"] = Median(viewMs);
        state.counters["fetch_ms"] = Median(fetchMs);
        PutRatio(state, "view_ratio", viewRatio);
        PutRatio(state, "call_worst_ratio", callWorstRatio);
        state.counters["calls"] = static_cast<double>(all.size());
        state.counters["call_worst_ms"] = all.empty() ? 0 : all.back();
        state.counters["call_p99_ms"] = all.empty() ? 0 : all[all.size() * 99 / 100];
        state.counters["calls_over_50ms"] = over50;
        state.counters["call_until_run_worst_ms"] = untilRunWorst;
        state.counters["ui_event_worst_ms"] = app->eventWorstMs;
        state.counters["status_tick_worst_ms"] = app->statusTickWorstMs;
        state.counters["status_ticks"] = app->statusTicks;
        state.counters["timer_worst_gap_ms"] = gaps.empty() ? 0 : *std::max_element(gaps.begin(), gaps.end());
        window.reset();
    }
    CloseSettingsFile();
    if (!boxes.empty())
        state.SkipWithError(("a box was shown: " + boxes.front()).c_str());
}
BENCHMARK(BM_ReportPageView)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
