#include "mainwindow/stop_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
int SignalPipe[2] = {-1, -1};

QtMessageHandler PreviousHandler = nullptr;
std::function<void()> &DisplayLost()
{
    static std::function<void()> onLost;
    return onLost;
}

void OnQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (PreviousHandler)
        PreviousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    QCoreApplication *app = QCoreApplication::instance();
    if (type != QtWarningMsg || !IsDisplayLostMessage(message) || !app || QThread::currentThread() != app->thread())
        return;
    // Run again from inside onLost when something there touched the display: the inner
    // call goes on with what is left and ends the process, the outer one never resumes.
    if (const std::function<void()> onLost = DisplayLost())
        onLost();
    std::fflush(nullptr);
    std::_Exit(1);
}

// Only async-signal-safe work here: one byte into the pipe.
void OnSignal(int sig)
{
    const unsigned char b = static_cast<unsigned char>(sig);
    const ssize_t n = ::write(SignalPipe[1], &b, 1);
    (void)n;
}
} // namespace

TStopSignals::TStopSignals(std::function<void(int)> onStop, QObject *parent)
    : QObject(parent), onStop_(std::move(onStop))
{
    if (SignalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, SignalPipe) != 0)
        return;
    ::fcntl(SignalPipe[1], F_SETFL, O_NONBLOCK);
    notifier_ = std::make_unique<QSocketNotifier>(SignalPipe[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        unsigned char b = 0;
        if (::read(SignalPipe[0], &b, 1) == 1 && onStop_)
            onStop_(b);
    });
    struct sigaction sa = {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(s, &sa, nullptr);
}

TStopSignals::~TStopSignals()
{
    struct sigaction sa = {};
    sa.sa_handler = SIG_DFL;
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(s, &sa, nullptr);
}

TCloseAfterStep::TCloseAfterStep(Hooks hooks, QObject *parent, int checkMs)
    : QObject(parent), hooks_(std::move(hooks)), timer_(new QTimer(this))
{
    timer_->setInterval(checkMs);
    connect(timer_, &QTimer::timeout, this, &TCloseAfterStep::Check);
}

void TCloseAfterStep::Request()
{
    if (waiting_)
        return;
    if (!hooks_.Busy || !hooks_.Busy()) {
        if (hooks_.Close)
            hooks_.Close();
        return;
    }
    waiting_ = true;
    if (hooks_.StopQueue)
        hooks_.StopQueue();
    if (hooks_.StopStep)
        hooks_.StopStep();
    timer_->start();
}

void TCloseAfterStep::Check()
{
    // A step that started after the request (the planner goes on after a step's end)
    // is stopped as well.
    if (hooks_.StepRunning && hooks_.StepRunning()) {
        if (hooks_.StopStep)
            hooks_.StopStep();
        return;
    }
    // The close never runs inside a window's loop: it would free what that window uses.
    if (hooks_.WindowOpen && hooks_.WindowOpen())
        return;
    timer_->stop();
    waiting_ = false;
    if (hooks_.Close)
        hooks_.Close();
}

bool IsDisplayLostMessage(const QString &message)
{
    // "The X11 connection broke (error 1). Did the X11 server die?" and the form with the
    // error's name, "The X11 connection broke: ... (code 1)".
    return message.startsWith(QLatin1String("The X11 connection broke"));
}

void OnDisplayLost(std::function<void()> onLost)
{
    DisplayLost() = std::move(onLost);
    static const bool installed = [] {
        PreviousHandler = qInstallMessageHandler(OnQtMessage);
        return true;
    }();
    (void)installed;
}
