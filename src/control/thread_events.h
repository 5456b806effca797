#pragma once

// How the control thread reaches the UI thread: every event and callback is a synchronised
// call, that is the closure runs in the UI thread while the control thread waits for it to
// return. Window pointers are tested inside the closure, in the UI thread, never before.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "model/operation_stack.h"

class PALETA;
class QObject;

class TThreadSync {
public:
    virtual ~TThreadSync() = default;
    // Runs fn in the UI thread and returns after it has run. fn must not throw.
    virtual void Call(const std::function<void()> &fn) = 0;
    // The same; while the caller waits, whileWaiting runs in the caller's thread at each
    // Interrupt (the control thread sends its stops meanwhile). Nothing else wakes the caller
    // before fn has run: a window may stay open for minutes without a clock of its own.
    virtual void Call(const std::function<void()> &fn, const std::function<void()> &whileWaiting)
    {
        (void)whileWaiting;
        Call(fn);
    }
    // From any thread: a caller waiting in Call runs its whileWaiting now (when none waits, the
    // next one does so once at the start of its wait).
    virtual void Interrupt() {}
};

// The program's form: the call waits in a locked queue, an eventfd wakes the UI thread's event
// loop (a socket notifier of a context object living there), and the caller waits on our own
// condition until the call has run. This is a blocking queued call that allocates nothing across
// the threads and whose hand-over the thread sanitiser can follow. The UI thread must serve its event loop while it waits for the control
// thread (StopAndWait does); a call made from the UI thread itself runs at once.
class TQtThreadSync : public TThreadSync {
public:
    TQtThreadSync(); // the context lives in the thread that constructs it
    ~TQtThreadSync() override;
    void Call(const std::function<void()> &fn) override;
    void Call(const std::function<void()> &fn, const std::function<void()> &whileWaiting) override;
    void Interrupt() override;
    // Runs the waiting calls; the context object's queued slot calls it in the UI thread.
    void Serve();
    // Runs the waiting calls of every such object of the calling thread, without its event
    // loop: the program's end once the display is gone, when no loop may run again.
    static void ServeAll();

private:
    struct Job {
        const std::function<void()> *fn;
        bool done = false;
    };
    int wakeFd_ = -1; // an eventfd the UI thread's socket notifier watches
    std::unique_ptr<QObject> context_;
    std::mutex lock_;
    std::condition_variable doneSignal_;
    std::deque<Job *> jobs_;
    bool interrupted_ = false; // under lock_
};

// For tests and tools without a UI thread: runs fn in the calling thread, one call at a time,
// and counts the calls.
class TInlineThreadSync : public TThreadSync {
public:
    using TThreadSync::Call;
    void Call(const std::function<void()> &fn) override;
    int Calls() const { return calls_.load(); }

private:
    std::mutex lock_;
    std::atomic<int> calls_{0};
};

// The control thread's ten events, in their given order, plus the hooks of the layers above
// (the error record, the box number of the loading zone). They are bound while the thread
// is not yet started and read only inside synchronised calls, that is in the UI thread; the
// second listeners OnCheckStatus and OnCheckCargoChanged may therefore be set and cleared by
// a window at any time. An unbound closure is skipped.
struct CAR_THREAD_EVENTS {
    std::function<void(const std::string &status, const CARGO_OPERATION &job)> OnStatus;
    std::function<void(int error, const CARGO_OPERATION &job)> OnStepResult;
    std::function<void(PALETA *place, const CARGO_OPERATION &job)> OnCargoChanged;
    std::function<void(int cm)> OnCarrierPosition;
    std::function<void(int cm)> OnGripperPosition;
    std::function<void(int floor)> OnLiftFloor;
    std::function<void()> OnCarrierMoveDone;
    std::function<void()> OnGripperDone;
    std::function<void(const std::string &status, const CARGO_OPERATION &job)> OnCheckStatus;
    std::function<void(PALETA *place, const CARGO_OPERATION &job)> OnCheckCargoChanged;
    // A third listener of the same kind: a move of a step asked for by hand that the
    // interlock refused, with the rule's text.
    std::function<void(const std::string &refusal)> OnCheckRefusal;

    // The database row of a recorded error (code, restart counter, step).
    std::function<void(int code, int param, const CARGO_OPERATION &job)> LogCarError;
    // The main window stores the box number of the loading zone after an unload.
    std::function<void(int boxNumber)> SaveTableBoxNum;
    // The lift's inverter answered inside a state reply (the lift set-up window shows it).
    std::function<void(const std::string &answer)> OnDriveAnswer;
};
