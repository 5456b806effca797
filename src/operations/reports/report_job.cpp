/*
 * Runs a report's query, builds the document from its rows and lays out the pages. Start hands Run
 * to a worker thread, which fills result_ and reports through the atomics; the caller watches Done
 * and Progress, may call Cancel, and then takes the outcome through Result.
 */
#include "operations/reports/report_job.h"

#include "operations/db_connection.h"

TReportJob::TReportJob(TPgDatabase *db, TReportTemplate t, TReportVariables vars, QDateTime printed,
                       TReportDeviceMetrics layoutFor)
    : db_(db), t_(std::move(t)), vars_(std::move(vars)), printed_(std::move(printed)), layoutFor_(layoutFor)
{
}

TReportJob::~TReportJob()
{
    Cancel();
    if (thread_.joinable())
        thread_.join();
}

void TReportJob::Start()
{
    thread_ = std::thread([this] { Run(); });
}

void TReportJob::Run()
{
    TReportJobResult &r = result_;
    if (db_)
        r.Run = RunReportQuery(*db_, t_.Query, vars_, r.Rows, false, {},
                               [this] { return cancel_.load(std::memory_order_relaxed); });
    else
        r.Run.Error = QString::fromUtf8("Нет подключения к базе данных...");
    progress_.store(100, std::memory_order_relaxed);
    if (r.Run.Ok && !cancel_.load(std::memory_order_relaxed))
        r.Doc = std::make_unique<TReportDocument>(t_, r.Rows, vars_, printed_);
    if (r.Doc && !layoutFor_.Paint.isEmpty() && !cancel_.load(std::memory_order_relaxed)) {
        progress_.store(200, std::memory_order_relaxed);
        r.Pages = r.Doc->Layout(layoutFor_, [this](int done) {
            // Layout fills the last eight tenths of the scale: done = 500 gives 200 + 400 = 600.
            progress_.store(200 + done * 8 / 10, std::memory_order_relaxed);
            return !cancel_.load(std::memory_order_relaxed);
        });
    }
    // A cancel may arrive after the query has succeeded, so the flag is read again here.
    r.Cancelled = cancel_.load(std::memory_order_relaxed) || r.Pages.Cancelled;
    if (r.Cancelled)
        r.Doc.reset();
    // The release pairs with the acquire in Done: a caller that sees true also sees the finished
    // result_.
    done_.store(true, std::memory_order_release);
}

TReportJobResult &TReportJob::Result()
{
    if (thread_.joinable())
        thread_.join();
    return result_;
}
