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

// The loss of the display. Qt's X11 platform ends the process with exit(1) as soon as it
// finds its connection to the X server broken, from inside the event loop, destroying
// global objects under the running control thread. The warning it writes first is the
// one moment to act: onLost runs then, in the UI thread, and must end what runs without
// any event loop; the process then ends at once with code 1, as Qt would end it.
void OnDisplayLost(std::function<void()> onLost);
// Whether a message of Qt tells that the display's connection is broken.
bool IsDisplayLostMessage(const QString &message);
