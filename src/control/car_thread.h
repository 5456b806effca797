#pragma once

// The control thread: the one thread that talks to the controllers. It runs one operation
// step at a time, the manual commands of the set-up windows and panels, one-shot state polls
// and the idle poll of the lift, and reports to the UI thread only through synchronised calls
// (CAR_THREAD_EVENTS, the window callbacks of window_callbacks.h) and the command result
// text. The device routines and the operation steps plug in through SetStepRoutine; the 44
// manual commands (manual_commands.h) are installed at construction and may be replaced
// through SetCommandRoutine.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "control/adam_protocol.h"
#include "control/device_states.h"
#include "control/thread_events.h"
#include "control/timing.h"
#include "control/window_callbacks.h"
#include "model/atomic_value.h"
#include "model/operation_stack.h"
#include "platform/unique_fd.h"

class COMMANDER;
class LinkTrafficSink;
class PALETA;
class SERIAL_LOG;
class SETUP_PARAMS;
class TFastIniFile;
class UNPACKER;
class WAREHOUSE;

// The argument fields of the manual commands. A window fills TCarThread::Args and posts; the
// arguments are copied into the queue entry at that moment, so a later edit by the window never
// reaches a command already posted.
struct MANUAL_COMMAND_ARGS {
    std::string MotorText;     // 3, 15, 34: a drive telegram as hex text
    int FlagNo = 0;            // 8, 9, 10
    std::string ReadName;      // 27
    int TargetFloor = 0;       // 32
    std::string PackText;      // 33
    std::string FirmwareFile;  // 39
    std::string WriteText;     // 41
    std::string ActuatorsText; // 42: "OUT", "IN" or "STOP"
    int ProgressMax = 0;       // 5, 17: number of flags
    SETPOINT_RECORD Setpoint;  // 4 (carrier), 16 (gripper): the setpoint of the current flag
    int SetpointFlagPos = -1;  // 4, 16: that flag's position in cm (-1 none)
    SEW_PD Fast = SEW_PD(0);   // 36: the lift's speed telegrams
    SEW_PD Slow = SEW_PD(0);
    SEW_PD UltraSlow = SEW_PD(0);
};

struct MANUAL_COMMAND {
    int Number = 0;
    MANUAL_COMMAND_ARGS Args;
    uint64_t Seq = 0; // order of posting; 0 for a command the thread runs of its own accord
};

class TCarThread;

// A request flag that another thread raises for the control thread: raising it also wakes the
// thread when it waits idle. Reads and writes like a shared bool.
class TThreadRequest {
public:
    explicit TThreadRequest(TCarThread &owner) : owner_(owner) {}
    TThreadRequest(const TThreadRequest &) = delete;
    TThreadRequest &operator=(const TThreadRequest &) = delete;
    TThreadRequest &operator=(bool on);
    operator bool() const noexcept { return value_.Load(); }
    bool Load() const noexcept { return value_.Load(); }
    bool Exchange(bool on) noexcept { return value_.Exchange(on); }

private:
    TCarThread &owner_;
    AtomicValue<bool> value_;
};

class TCarThread {
public:
    // What the thread works on; every member has the program's default.
    struct Context {
        COMMANDER *link = nullptr;                     // Commander
        WAREHOUSE *model = nullptr;                    // WareHouse
        SETUP_PARAMS *setup = nullptr;                 // SetupParams
        UNPACKER *unpacker = nullptr;                  // Unpacker
        std::function<TFastIniFile *()> settings;      // SettingsIni (may give null)
        std::function<SERIAL_LOG *()> log;             // SerialLog (may give null)
        LinkTrafficSink *traffic = nullptr;            // the exchange-log window's queue
        TThreadSync *sync = nullptr;                   // a TQtThreadSync made in the constructing thread
        CAR_THREAD_WINDOWS *windows = nullptr;         // ThreadWindows()
        CONTROL_TIMING timing = DefaultControlTiming();
        std::function<uint32_t()> clock;               // tick count in ms
    };

    // Manual command numbers the thread itself knows.
    static constexpr int CmdPollCarrier = 1;
    static constexpr int CmdPollGripper = 13;
    static constexpr int CmdPollLift = 31;
    static constexpr int CmdPack = 33;
    static constexpr int MaxCommand = 44;
    // Non-stop commands the queue holds at most; stops are always taken.
    static constexpr size_t CommandCapacity = 16;
    // LastError of a step whose routine is not installed: never a success.
    static constexpr int NoRoutineError = -1;
    // LastError of a step asked for by hand whose move a rule of the interlock refused: nothing
    // moved for it, and the refusal was told where it was asked for.
    static constexpr int InterlockRefusedError = -2;

    using StepRoutine = std::function<void(TCarThread &)>;
    using CommandRoutine = std::function<void(TCarThread &, const MANUAL_COMMAND &)>;

    // Created "suspended": reads [LtX], [LtY], [CarThread] and [Zahvat] from the settings file.
    TCarThread();
    explicit TCarThread(Context context);
    // Stops the thread if it runs (serving synchronised calls meanwhile), then writes
    // [CarThread] and [Zahvat] into the settings file.
    ~TCarThread();
    TCarThread(const TCarThread &) = delete;
    TCarThread &operator=(const TCarThread &) = delete;

    // ---- life cycle (UI thread) ----
    CAR_THREAD_EVENTS Events; // bind before Start
    void Start();
    void Terminate();
    bool Terminated() const { return terminated_.load(); }
    bool Finished() const { return finished_.load(); }
    // Asks the thread to stop and waits for its end while serving synchronised calls: wait a
    // little, process events, again. serve runs between the waits (default: the Qt event loop
    // when called in the application's thread). False when timeoutMs (>= 0) passed first.
    bool StopAndWait(int timeoutMs = -1, const std::function<void()> &serve = {});

    // ---- requests from the UI thread ----
    // byHand: a step the operator asked for by hand (the revision window's single moves),
    // whose every move passes the interlock before it goes out.
    bool PostJob(const CARGO_OPERATION &step, bool byHand = false);
    bool CanRunCommand();
    bool RunCommand(int number); // with a copy of Args
    bool RunCommand(int number, const MANUAL_COMMAND_ARGS &args);
    // The unpacker start's own post of PACK: no busy test (a step serves it at its next poll).
    // False only while the link is failed.
    bool PostPack(const std::string &packText);
    std::string GetCommandResult() const;
    // Empties the result text: the set-up bar does it when a window of the machinery opens and
    // when it closes, so that no window shows the result of another's command.
    void ClearCommandResult() { SetCommandResult({}); }
    void Reconnect();
    void ResetLinkStats();
    int QueuedCommands() const;
    // The posted commands not yet ended: those waiting and the one the thread has taken, whose
    // moves may still be on their way out after the queue has run empty.
    int UnfinishedCommands() const;
    // The posted stops not yet ended: waiting in the queue, held there for the link, or being
    // sent. The program's end waits for them.
    int OpenStops() const { return openStops_.load(); }
    // A stop waits in the queue because the link is not connected: it goes out when the link
    // is back (a stop put on a link that is down would sit in the send ring, and be lost
    // with the thread's end).
    bool StopsWaitForLink() const { return stopsHeld_.load(); }
    // Emergency stops, the STOP of each device, the chain stop, ACTUATORS STOP and a MOTORCMD
    // (3, 15, 34) whose telegram stops its drive.
    static bool IsStopCommand(int number, const MANUAL_COMMAND_ARGS &args = {});

    // ---- single words shared with the UI thread ----
    AtomicValue<bool> Ready{true};
    // The operator stops the running motion (the main window's and the revision window's stop):
    // raising it wakes a device wait at once.
    TThreadRequest StopRequest{*this};
    AtomicValue<bool> LinkFailed;
    AtomicValue<bool> ExchangeFailed{true};
    TThreadRequest ReopenRequest{*this};
    TThreadRequest PollCarrier{*this};
    TThreadRequest PollGripper{*this};
    TThreadRequest PollLift{*this};
    TThreadRequest QuickLiftPoll{*this};
    AtomicValue<bool> LiftSetupOpen; // the lift set-up window is open: the lift poll asks "ZA"
    AtomicValue<bool> Cancelled;
    AtomicValue<int> LastError;
    AtomicValue<int> PrevError;
    AtomicValue<int> ErrorCount;
    AtomicValue<int> LiftAnswerRate;
    AtomicValue<int> CarrierAnswerRate;
    AtomicValue<int> GripperAnswerRate;
    AtomicValue<int> NositelFloor{-1};
    AtomicValue<int> LiftUp;
    AtomicValue<int> Progress;
    AtomicValue<int> ProgressMax;
    AtomicValue<int> WindowResult;
    AtomicValue<int> LabelColour;

    // The windows' argument fields (UI thread only; copied when a command is posted).
    MANUAL_COMMAND_ARGS Args;

    // Device records. Single words may be read directly; the calibrations, setpoint records,
    // set-up blocks and speed telegrams only through the copies below or under RecordsLock().
    LIFT_STATE Lift;
    CARRIER_STATE Nositel;
    GRIPPER_STATE Zahvat;
    std::unique_lock<std::mutex> RecordsLock() const { return std::unique_lock(recordsLock_); }
    LIFT_STATE LiftCopy() const;
    CARRIER_STATE NositelCopy() const;
    GRIPPER_STATE ZahvatCopy() const;
    std::string DriveAnswerCopy() const;
    // The lift has answered a state poll since the thread was made: before that its inputs
    // say nothing (all clear, which reads as an unplugged unpacker).
    AtomicValue<bool> LiftAnswered;
    // UI thread: until the lift's first answer, asks for a poll and waits for it, at most two
    // tries' time. True once the lift has answered; false at once when the thread does not run
    // or its link has failed.
    bool AwaitFirstLiftState();

    // ---- inside the control thread: the services of steps and commands ----
    ADAM_MSG Request;
    ADAM_MSG Reply;
    CARGO_OPERATION CurrentJob;
    CARGO_OPERATION LastJob;
    // The running step was asked for by hand: each move it starts is put to the interlock
    // first, on states read then. Once a rule refused one (HandRefusal, its text), the step
    // ends with InterlockRefusedError: nothing more moves in it and no later error replaces it.
    bool HandJob = false;
    const char *HandRefusal = nullptr;
    MANUAL_COMMAND CurrentCommand;
    // A hand move of the lift (commands 32, 34, 37 and 38) runs on after its command has ended.
    // The main loop looks at it every HandWatchMs between its passes while the lift moves, and
    // stops it when a rule it started by stops holding; a command posted meanwhile is taken
    // and judged at once, as ever. The command that starts the move sets it (WatchLiftMove).
    struct LIFT_WATCH {
        bool On = false;
        int DriveAddress = -1; // the lift's drive run by a telegram of its own (34), else -1
        uint32_t Start = 0;
        uint32_t LastLook = 0;
        bool SeenMoving = false;
        // The carrier's position at the last look, when its reply came, and when it was judged.
        bool CarrierSeen = false;
        double CarrierCm = 0;
        std::chrono::steady_clock::time_point CarrierAt{};
        std::chrono::steady_clock::time_point LookedAt{};
    };
    LIFT_WATCH LiftWatch;
    // Between two looks at a hand move the thread watches (the lift's, the carrier's, the gripper's).
    static constexpr int HandWatchMs = 20;
    void WatchLiftMove(int driveAddress = -1);
    using WatchRoutine = std::function<void(TCarThread &)>;
    // The look at a watched lift move (installed by the manual commands).
    void SetLiftWatchRoutine(WatchRoutine routine) { liftWatch_ = std::move(routine); }
    // Looks now when a watch is on (inside a hand move the thread guards, too).
    void LookAtLiftMove();
    std::string StatusText;
    std::string DriveAnswer; // under RecordsLock
    int EventValue = 0;
    PALETA *EventPlace = nullptr;
    int LogCode = 0;
    int LogParam = 0;
    uint32_t WaitStart = 0;
    int TryNo = 0;
    int LinesReceived = 0;
    uint32_t StartTick = 0;
    uint32_t LastLiftPoll = 0;

    const CONTROL_TIMING &Timing() const { return ctx_.timing; }
    uint32_t Now() const { return ctx_.clock(); }
    COMMANDER &Link() { return *ctx_.link; }
    WAREHOUSE &Model() { return *ctx_.model; }
    SETUP_PARAMS &Setup() { return *ctx_.setup; }
    UNPACKER &UnpackerState() { return *ctx_.unpacker; }
    TFastIniFile *Settings() const { return ctx_.settings ? ctx_.settings() : nullptr; }

    // Builds Request (check-summed) and runs the transaction.
    bool Exchange(int address, const char *command, const std::string &params, int tries, bool raise = true);
    // One send and up to ReplyWaitMs per try; tries < 1 means StepTries. Without raise a failure
    // records no error (the caller reports in its own way).
    bool Transact(int tries, bool raise = true);
    // While one lives, a controller that sends no line at all is given up at try `limit`
    // instead of SilentTryLimit (a write into a controller's flash: a cut link is told at once,
    // while a slow but talking controller still gets every try).
    class SilentLimit
    {
    public:
        SilentLimit(TCarThread &t, int limit) : t_(t), before_(t.silentTryLimit_) { t.silentTryLimit_ = limit; }
        ~SilentLimit() { t_.silentTryLimit_ = before_; }
        SilentLimit(const SilentLimit &) = delete;
        SilentLimit &operator=(const SilentLimit &) = delete;

    private:
        TCarThread &t_;
        int before_;
    };
    // Sends Request once and waits for no reply (a hand-driven motor's telegram, which must
    // never be held up by a slow answer). Its answer, when it comes, is taken by no later
    // exchange as its own nor as a garbled one. False when the link took nothing.
    bool SendUnanswered();
    bool WaitAnswer(int ms);
    void LogExchange(const std::string &text);
    void RaiseLinkError();
    void SetError(int code);
    void SetIdle(bool ready);
    void SetCommandResult(const std::string &text);
    void SetStatus(const std::string &text); // OnStatus, then OnCheckStatus
    void CargoChanged(PALETA *place);        // OnCargoChanged, then OnCheckCargoChanged
    void StepResult();                       // OnStepResult(LastError, CurrentJob)
    // A synchronised call; the events a poll holds (see Announce) run first in the same call.
    void Sync(const std::function<void()> &fn);

    bool PollLiftState(int tries, bool raise = true);
    bool PollCarrierState(int tries, bool raise = true);
    bool PollGripperState(int tries, bool raise = true);
    bool CheckLift(bool report);
    bool CheckCarrier(bool report);
    bool CheckGripper(bool report);
    // Serves, inside a step, the stops waiting in the queue and a PACK (10 tries); drops the rest.
    bool ServePendingPack();
    bool WaitServingPack(int ms);
    void IdleLiftPoll();
    // Sends the stop commands waiting in the queue at once, wherever the thread is: every reply
    // wait, every pause and every synchronised call of the thread calls it, so a stop leaves
    // within a few milliseconds of its posting. The exchange in progress is kept aside and goes
    // on afterwards; a request that starts a motion is not sent again once a stop went out.
    void ServeStops();
    // A stop may be taken now: the link is connected. Otherwise notes that stops wait for it.
    bool StopsMayGo();
    // Sleeps ms, serving at once every stop posted meanwhile.
    void Pause(int ms);
    // The same, but returns as soon as StopRequest is raised (it is left raised for the caller);
    // true when it was. A device wait sleeps here once between two polls of its device.
    bool PauseForStopRequest(int ms);
    // A stop went out since the current transaction began.
    bool StopServedInTransaction() const { return stopServed_; }
    // The PACK of the unpacker with its answer check; false (error 225) on a refusal.
    bool SendPack(const std::string &packText, int tries);
    void EmergencyStop();
    int ReadRestartCounter(int address);

    // ---- windows: every callback is a synchronised call that looks its slot up inside ----
    CAR_THREAD_WINDOWS &Windows() { return *ctx_.windows; }
    // Runs fn(window) in the UI thread when the slot holds a window; false when it is closed.
    template <class I, class F> bool CallWindow(WindowSlot<I> CAR_THREAD_WINDOWS::*slot, F &&fn)
    {
        bool open = false;
        CAR_THREAD_WINDOWS *windows = ctx_.windows;
        Sync([&] {
            if (I *window = (windows->*slot).Get()) {
                open = true;
                fn(*window);
            }
        });
        return open;
    }
    // A call into the flash window; a closed window cancels the running write.
    template <class F> void FlashWindow(F &&fn)
    {
        if (!CallWindow(&CAR_THREAD_WINDOWS::FormToAdam, std::forward<F>(fn)))
            Cancelled = true;
    }
    // A long command that will not run tells its progress window why, so it never waits.
    void TellRefused(int number, const std::string &text);

    // ---- manual commands (manual_commands.cpp, flash_writing.cpp) ----
    // The reply value is the refusal "0".
    bool ReplyRefused() const;
    // The current setpoint (Nositel.Ustawka, device 1, or Zahvat.Ustawka, device 2) into the
    // controller's working registers: USTR, USTL and, for the gripper, GET.
    bool WriteSetpoint(int device);
    // The record the settings file expects for a carrier stop (its flag and profile sections,
    // by the carrier's calibration), as the loader leaves it; false without a settings file.
    bool LoadExpectedCarrierSetpoint(int stop, SETPOINT_RECORD &record, int &flagPosCm);
    bool ReadFlashSetpoint(int flagNo);
    bool ReadSetpointBack();
    bool WriteCarrierFlags(int count);
    bool WriteGripperFlags(int count);
    bool BuildCarrierSetupBlock();
    bool BuildGripperSetupBlock();
    bool WriteLiftSpeeds();
    bool ReadLiftSpeeds();
    bool UpdateLiftFirmware(const std::string &fileName);

    // ---- hooks ----
    void SetStepRoutine(int code, StepRoutine routine);
    void SetCommandRoutine(int number, CommandRoutine routine);
    // Runs CurrentJob's routine (the eleven step codes); other codes run nothing.
    void RunStep();
    // The dispatcher: the installed routine of the number, or a refusal in CommandResult.
    void RunManualCommand(const MANUAL_COMMAND &command);

    static std::string StepRefusalText(int code);

private:
    void Execute();
    // Sleeps until something is posted or requested, a stop or the end comes, or ms pass;
    // withLink: also until the link has work of its own (input, a connect, a timer of its
    // transport). The wake-up is taken: the caller looks at everything afterwards.
    void WaitForWork(int ms, bool withLink);
    // Takes the wake-ups written so far.
    void TakeWake();
    // Pause and PauseForStopRequest.
    bool PauseUntil(int ms, bool onStopRequest);
    void OpenLink();
    bool TakeJob(CARGO_OPERATION &job, bool &byHand);
    bool TakeCommand(MANUAL_COMMAND &command, bool stopsOnly);
    void RunPendingStep(const CARGO_OPERATION &job, bool byHand);
    void UpdateRate(int address);
    bool ReplyFlag() const;
    void InstallOwnCommands();
    friend class TThreadRequest;
    // Ends the thread's wait now, or makes its next one return at once.
    void Wake();
    void ReadSettings();
    void WriteSettings();
    // Runs event in the UI thread: at once, or inside the next synchronised call while a poll
    // with report holds its events, so a moving device's position and its status line reach
    // the UI thread in one call.
    void Announce(std::function<void()> event);
    friend class THeldEvents;

    Context ctx_;
    std::unique_ptr<TThreadSync> ownSync_;
    std::thread thread_;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> started_{false};

    mutable std::mutex jobLock_;
    CARGO_OPERATION pendingJob_;
    bool pendingByHand_ = false;

    mutable std::mutex commandLock_;
    std::deque<MANUAL_COMMAND> commands_;
    std::string commandResult_;

    mutable std::mutex recordsLock_;

    // The one descriptor every wait of the thread watches besides the link: a post, a
    // request, a stop and the end write it (an eventfd).
    UniqueFd wakeFd_;

    std::array<uint32_t, 5> requests_{};
    std::array<uint32_t, 5> failures_{};
    std::atomic<bool> resetStats_{false};
    std::atomic<int> stopsWaiting_{0};
    std::atomic<int> openStops_{0};
    std::atomic<bool> stopsHeld_{false};
    int stopDepth_ = 0;
    // A reply wait that serves stops: a line answering it that a stop's exchange reads is kept
    // here for it, so neither exchange takes the other's reply for a garbled one of its own.
    struct WaitingExchange {
        ADAM_MSG request;
        ADAM_MSG reply;
        bool answered = false;
    };
    std::vector<WaitingExchange *> waiting_;
    // The requests of the stops sent since the current outermost transaction began: a late
    // answer of one of them is no answer to anything else.
    std::vector<ADAM_MSG> stopRequests_;
    // The requests sent without a reply wait, and when: a line answering one of them is
    // dropped while it can still come (two reply waits).
    struct UnansweredRequest {
        ADAM_MSG request;
        uint32_t sentAt = 0;
    };
    std::vector<UnansweredRequest> unanswered_;
    // Drops the requests of unanswered_ whose answer can no longer come.
    void ForgetLateUnanswered();
    // A line read in a reply wait that belongs to another exchange: kept for its waiting
    // exchange or dropped as a served stop's; false for a line of nobody's. fitsOwn: the line
    // also fits the wait's own request, though without naming its command.
    bool TakeForeignReply(const ADAM_MSG &line, bool fitsOwn);
    bool stopServed_ = false;
    int silentTryLimit_ = -1; // set by a SilentLimit; -1: the timing table's
    // Posting order of the commands (under commandLock_), and the latest posted stop the
    // thread has run: a motion asked before that stop is never sent.
    uint64_t postSeq_ = 0;
    uint64_t lastStopSeq_ = 0;
    int unfinished_ = 0; // under commandLock_
    void CommandEnded(const MANUAL_COMMAND &command);
    uint32_t lastConnected_ = 0;
    bool linkOpened_ = false;
    bool idleLinkLost_ = false;
    bool inIdlePoll_ = false;

    std::vector<std::function<void()>> heldEvents_;
    int holdEvents_ = 0;

    WatchRoutine liftWatch_;
    // The main loop's wait until the next look at a watched lift move is due (ms).
    int LiftWatchDueMs() const;
    std::array<StepRoutine, 14> steps_;
    std::array<CommandRoutine, MaxCommand + 1> commandRoutines_;
};

// The program's control thread; null while the warehouse is stopped.
extern std::unique_ptr<TCarThread> CarThread;

// The warehouse stop's end of the thread: stops it serving synchronised calls, then frees it.
void DestroyCarThread();

// A stop must leave within a fraction of a millisecond even while the workstation compiles
// or prints: where the system allows it, the calling thread (the control thread) runs in the
// real-time class at a modest priority. It sleeps between the link's replies, its timers and
// the requests, so it takes little from anyone; where the system refuses, it stays as it was.
void RunAtMachinePriority();
