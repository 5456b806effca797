#pragma once
// SIGTERM, SIGINT and SIGHUP (the session ends, the service manager stops the program,
// Ctrl+C in a terminal) reach the UI thread as a queued call, so the program closes the
// way its window does: the control thread ends and the warehouse state is saved.
#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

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
