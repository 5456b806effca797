#pragma once
// The decisions behind the main window's title line: which status icons show,
// the replication schedule and the operation time. Free of widgets, so the
// timers' rules are tested without a window.
#include <QDateTime>
#include <string>

struct TStatusInputs {
    bool Busy = false;           // IsOperationBusy
    bool EnableHardware = false; // this workstation drives the machinery
    bool Initialised = false;    // the model's Initialised
    bool ExchangeFailed = true;  // the control thread's ExchangeFailed
    bool HasQueue = false;       // an order queue is attached to the window
    int QueueState = 0;          // its state (0 stopped)
};

struct TStatusIcons {
    bool OperationInProgress = false, OperationNone = false;
    bool NoInit = false, InitDone = false;
    bool NoAnswer = false, Answer = false;
    bool QueueOff = false, QueueOn = false;
};

TStatusIcons ComputeStatusIcons(const TStatusInputs &in);

// "nn:ss" of the time since start: minutes and seconds only, hours dropped.
std::string OperationTimeText(const QDateTime &start, const QDateTime &now);

// The replication check runs on the 7th tick after the status timer started and
// then on every 12th tick: the counter starts at 5, counts down, and is set to 10
// when it has gone below 0.
class TReplicationSchedule
{
public:
    // One tick; true when the check runs on this tick.
    bool Tick()
    {
        const int v = counter_;
        counter_ = v - 1;
        if (v < 0) {
            counter_ = 10;
            return true;
        }
        return false;
    }
    int Counter() const { return counter_; }

private:
    int counter_ = 5;
};

// The replica's hint for a successful check with a client address, or the stop
// icon's hint for a failed one (no standby listed, or the query refused).
std::string ReplicationOkHint(const std::string &clientAddress);
extern const char *const ReplicationStopHint;
// Named instead of the address of a standby that the server lists without one.
extern const char *const ReplicationUnknownAddress;
