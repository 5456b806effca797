#include "operations/reports/report_job.h"

#include "operations/db_connection.h"

TReportJob::TReportJob(TPgDatabase *db, TReportTemplate t, TReportVariables vars, QDateTime printed)
    : db_(db), t_(std::move(t)), vars_(std::move(vars)), printed_(std::move(printed))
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
        r.Run = RunReportQuery(*db_, t_.Query, vars_, r.Rows);
    else
        r.Run.Error = QString::fromUtf8("Нет подключения к базе данных...");
    if (r.Run.Ok && !cancel_.load(std::memory_order_relaxed))
        r.Doc = std::make_unique<TReportDocument>(t_, r.Rows, vars_, printed_);
    r.Cancelled = cancel_.load(std::memory_order_relaxed);
    if (r.Cancelled)
        r.Doc.reset();
    done_.store(true, std::memory_order_release);
}

TReportJobResult &TReportJob::Result()
{
    if (thread_.joinable())
        thread_.join();
    return result_;
}
