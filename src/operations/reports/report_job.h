#pragma once

// A report prepared away from the UI thread: the template's query on the report
// session, the document and its pages laid out for the preview's metrics, in a
// thread of its own that can be stopped every few hundred rows. The UI thread
// goes on serving its events meanwhile and takes the result once Done() tells
// it is there; it paints the pages itself.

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
    TReportPages Pages;                   // Doc laid out for the job's metrics
    bool Cancelled = false;
};

class TReportJob
{
public:
    // `db` is null without a database; it must be used by nobody else until the job ends.
    // The pages are laid out for `layoutFor` (measured from the device that will
    // show them); with no metrics only the document is made.
    TReportJob(TPgDatabase *db, TReportTemplate t, TReportVariables vars, QDateTime printed,
               TReportDeviceMetrics layoutFor = {});
    ~TReportJob(); // cancels and joins a running job
    TReportJob(const TReportJob &) = delete;
    TReportJob &operator=(const TReportJob &) = delete;

    // Runs the job in its own thread; Run does it in the calling one.
    void Start();
    void Run();
    bool Done() const { return done_.load(std::memory_order_acquire); }
    void Cancel() { cancel_.store(true, std::memory_order_relaxed); }
    // The share done, 0..1000: the query is the first tenth.
    int Progress() const { return progress_.load(std::memory_order_relaxed); }
    // After Done() (or Run()); the job's thread has ended then.
    TReportJobResult &Result();

private:
    TPgDatabase *db_;
    TReportTemplate t_;
    TReportVariables vars_;
    QDateTime printed_;
    TReportDeviceMetrics layoutFor_;
    std::atomic<bool> cancel_{false};
    std::atomic<int> progress_{0};
    std::atomic<bool> done_{false};
    TReportJobResult result_;
    std::thread thread_;
};
