#pragma once
// SIGTERM, SIGINT and SIGHUP (the session ends, the service manager stops the program,
// Ctrl+C in a terminal) reach the UI thread as a queued call, so the program closes the
// way its window does: the control thread ends and the warehouse state is saved.
#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;
class QTimer;

// The close a signal asks for. With no cargo operation running it closes at once.
// During one the machinery is never left in the middle of a move: the order queue is
// stopped, the running step is stopped the way "Остановить операцию" stops it (again for
// any step that starts meanwhile), and the close waits, serving the event loop and so
// the control thread's synchronised calls, until no step runs and no window of the
// operation is open; then it closes.
class TCloseAfterStep : public QObject
{
    Q_OBJECT
public:
    struct Hooks {
        std::function<bool()> Busy;         // a cargo operation runs
        std::function<bool()> StepRunning;  // the control thread works on a step
        std::function<bool()> WindowOpen;   // a modal window (of the operation) is open
        std::function<void()> StopStep;     // "Остановить операцию"
        std::function<void()> StopQueue;    // the order queue takes no further step
        std::function<void()> Close;        // the window's close
    };
    explicit TCloseAfterStep(Hooks hooks, QObject *parent = nullptr, int checkMs = 50);

    // Once per signal; later requests while one waits change nothing.
    void Request();
    bool Waiting() const { return waiting_; }

private:
    void Check();

    Hooks hooks_;
    QTimer *timer_;
    bool waiting_ = false;
};

class TStopSignals : public QObject
{
    Q_OBJECT
public:
    // onStop runs in the thread that made this object, once per signal received.
    explicit TStopSignals(std::function<void(int signal)> onStop, QObject *parent = nullptr);
    ~TStopSignals() override;

private:
    std::function<void(int)> onStop_;
    std::unique_ptr<QSocketNotifier> notifier_;
};
