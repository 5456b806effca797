#pragma once

// A report prepared away from the UI thread: the template's query on the report
// session, the document and its pages laid out for the preview's metrics, in a
// thread of its own that can be stopped between pages; made in the thread that
// paints the pages. The UI thread goes on
// serving its events meanwhile and takes the result once Done() tells it is there.

#include "operations/reports/report_query.h"
#include "operations/reports/report_render.h"
#include "operations/reports/report_template.h"

#include <QDateTime>
#include <atomic>
#include <memory>
#include <thread>

class TPgDatabase;

struct TReportJobResult {
    TReportRun Run;                       // the query's outcome
    TReportRows Rows;
    std::unique_ptr<TReportDocument> Doc; // set when the query ran and the job was not cancelled
    TReportPages Pages;                   // Doc laid out, by the thread that paints it
    bool Cancelled = false;
};

class TReportJob
{
public:
    // `db` is null without a database; it must be used by nobody else until the job ends.
    TReportJob(TPgDatabase *db, TReportTemplate t, TReportVariables vars, QDateTime printed);
    ~TReportJob(); // cancels and joins a running job
    TReportJob(const TReportJob &) = delete;
    TReportJob &operator=(const TReportJob &) = delete;

    // Runs the job in its own thread; Run does it in the calling one.
    void Start();
    void Run();
    bool Done() const { return done_.load(std::memory_order_acquire); }
    void Cancel() { cancel_.store(true, std::memory_order_relaxed); }
    // After Done() (or Run()); the job's thread has ended then.
    TReportJobResult &Result();

private:
    TPgDatabase *db_;
    TReportTemplate t_;
    TReportVariables vars_;
    QDateTime printed_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> done_{false};
    TReportJobResult result_;
    std::thread thread_;
};
