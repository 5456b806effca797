#include "control/thread_events.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

TQtThreadSync::TQtThreadSync() : context_(std::make_unique<QObject>()) {}

TQtThreadSync::~TQtThreadSync() = default;

void TQtThreadSync::Call(const std::function<void()> &fn)
{
    if (QThread::currentThread() == context_->thread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(context_.get(), [&fn] { fn(); }, Qt::BlockingQueuedConnection);
}

void TInlineThreadSync::Call(const std::function<void()> &fn)
{
    std::lock_guard<std::mutex> hold(lock_);
    ++calls_;
    fn();
}
