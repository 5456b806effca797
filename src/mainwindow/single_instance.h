#pragma once
// One running program per data folder: a lock file held for the life of the
// process (released by the kernel even when the process dies) and a local socket
// on which the running program hears "raise your window" from a later start.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;

class TSingleInstance : public QObject
{
    Q_OBJECT
public:
    // folder: where the lock file lives (the data folder), ending with "/".
    explicit TSingleInstance(const QString &folder, QObject *parent = nullptr);
    ~TSingleInstance() override;

    // True when this process now holds the lock (and listens for raise requests).
    bool TryAcquire();
    // From a second start: asks the running program to raise its window. Waits at
    // most timeoutMs for it to listen (it may still be starting); false when it
    // could not be told.
    bool AskRunningToRaise(int timeoutMs = 2000);

    // Called in the running program's thread when a later start asked for its window.
    std::function<void()> OnRaiseRequest;

    const QString &LockPath() const { return lockPath_; }
    const QString &ServerName() const { return serverName_; }

private:
    void AcceptRaise();

    QString lockPath_;
    QString serverName_;
    int lockFd_ = -1;
    std::unique_ptr<QLocalServer> server_;
};
