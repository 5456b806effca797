/*
 * Runs a function on the thread that owns a Qt object while the calling thread waits for it. Call
 * queues a job and writes to an eventfd; the owner's event loop, or ServeAll called on that
 * thread, runs the queue and signals each job done. A list under its own lock lets ServeAll find
 * its thread's objects.
 */
#include "control/thread_events.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <sys/eventfd.h>
#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>
#include <QThread>

namespace
{
std::mutex &LiveLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<TQtThreadSync *> &Live()
{
    static std::vector<TQtThreadSync *> live;
    return live;
}
} // namespace

TQtThreadSync::TQtThreadSync()
    : wakeFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), context_(std::make_unique<QObject>())
{
    {
        std::lock_guard<std::mutex> hold(LiveLock());
        Live().push_back(this);
    }
    if (wakeFd_ < 0)
        return;
    auto *notifier = new QSocketNotifier(wakeFd_, QSocketNotifier::Read, context_.get());
    QObject::connect(notifier, &QSocketNotifier::activated, context_.get(), [this] {
        uint64_t count = 0;
        (void)!::read(wakeFd_, &count, sizeof count);
        Serve();
    });
}

TQtThreadSync::~TQtThreadSync()
{
    {
        std::lock_guard<std::mutex> hold(LiveLock());
        Live().erase(std::remove(Live().begin(), Live().end(), this), Live().end());
    }
    // The notifier is a child of the context and goes with it, before its descriptor is closed.
    context_.reset();
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

void TQtThreadSync::Call(const std::function<void()> &fn)
{
    Call(fn, {});
}

void TQtThreadSync::Call(const std::function<void()> &fn, const std::function<void()> &whileWaiting)
{
    // The owner would wait for itself, so it runs the function at once, as does a caller when no
    // eventfd could be made.
    if (QThread::currentThread() == context_->thread() || wakeFd_ < 0) {
        fn();
        return;
    }
    Job job{&fn};
    {
        std::lock_guard<std::mutex> hold(lock_);
        jobs_.push_back(&job);
    }
    const uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof one);
    std::unique_lock<std::mutex> hold(lock_);
    if (!whileWaiting) {
        doneSignal_.wait(hold, [&job] { return job.done; });
        return;
    }
    for (;;) {
        doneSignal_.wait(hold, [this, &job] { return job.done || interrupted_; });
        if (job.done)
            return;
        // Cleared before the callback, so an Interrupt during it is seen on the next round. The
        // lock is released meanwhile so that Serve can finish the job.
        interrupted_ = false;
        hold.unlock();
        whileWaiting();
        hold.lock();
    }
}

void TQtThreadSync::ServeAll()
{
    // Jobs run after the list lock is released, since one may create another such object, which
    // takes that lock.
    std::vector<TQtThreadSync *> mine;
    {
        std::lock_guard<std::mutex> hold(LiveLock());
        for (TQtThreadSync *s : Live())
            if (s->context_ && s->context_->thread() == QThread::currentThread())
                mine.push_back(s);
    }
    // Only the calling thread frees its own objects, so they outlive this loop.
    for (TQtThreadSync *s : mine)
        s->Serve();
}

void TQtThreadSync::Interrupt()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        interrupted_ = true;
    }
    doneSignal_.notify_all();
}

void TQtThreadSync::Serve()
{
    // One read of the eventfd clears several writes, so the whole queue is emptied here.
    for (;;) {
        Job *job;
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (jobs_.empty())
                return;
            job = jobs_.front();
            jobs_.pop_front();
        }
        (*job->fn)();
        {
            std::lock_guard<std::mutex> hold(lock_);
            // The job lives on the caller's stack and may be gone once this lock is released, so
            // it must not be touched afterwards.
            job->done = true;
        }
        doneSignal_.notify_all();
    }
}

void TInlineThreadSync::Call(const std::function<void()> &fn)
{
    std::lock_guard<std::mutex> hold(lock_);
    ++calls_;
    fn();
}
