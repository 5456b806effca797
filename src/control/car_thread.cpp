#include "control/car_thread.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>

#include "base/data_folder.h"
#include "base/error_catalogue.h"
#include "base/ini_file.h"
#include "base/serial_log.h"
#include "control/commander.h"
#include "control/form_log.h"
#include "control/manual_commands.h"
#include "control/setpoint.h"
#include "control/unpacker_control.h"
#include "model/setup_params.h"
#include "model/unpacker.h"
#include "model/warehouse.h"
#include "platform/ticks.h"

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

std::unique_ptr<TCarThread> CarThread;

namespace {

constexpr const char *ThreadSection = "CarThread";
constexpr const char *PortClosedText = "Порт не открыт...";
constexpr const char *StepRunsText = "Выполняется грузовая операция...";
constexpr const char *QueueFullText = "Очередь команд переполнена...";
constexpr const char *PackStartedText = "Началась операция распаковщика...";
constexpr const char *PackFailedText = "Не удалось запустить операцию распаковщика...";
constexpr const char *EmergencyText = "Послана команда экстренной остановки...";
constexpr int PackRefusedError = 225;
// Stops served while another stop's exchange waits: a bound for operators who press on.
constexpr int MaxStopDepth = 4;
// Requests of stops served inside one exchange whose late answers are still recognised.
constexpr size_t MaxKeptStopRequests = 16;
// Without a wake-up descriptor (none could be made) the longest sleep between two looks at
// the stop queue.
constexpr int UnwokenSliceMs = 1;
// Connected and idle, the thread still looks this often at the settings' machine-control
// switch, which nobody posts; the link's input and timers wake it by themselves.
constexpr int IdleWaitMs = 250;
// How often a reply wait looks whether the link is back for a stop that waits for it.
constexpr int HeldStopLookMs = 10;

// Requests that set something in motion: once a stop went out during their exchange they are
// not sent again, or the stopped device would start once more. A word given with a parameter
// moves something only with that parameter (the chains' WRITE; "CHAIN=0" stops them).
struct MotionRequest {
    const char *command;
    const char *params; // null: whatever follows
};
constexpr MotionRequest MotionRequests[] = {
    {"GO", nullptr},        {"BACK", nullptr},     {"RESUME", nullptr},    {"PACK", nullptr},
    {"ACTUATORS", nullptr}, {"MOTORCMD", nullptr}, {"WRITE", "CHAIN=1"}, {"WRITE", "CHAIN=2"},
};

bool StartsMotion(const ADAM_MSG &request)
{
    return std::any_of(std::begin(MotionRequests), std::end(MotionRequests), [&](const MotionRequest &m) {
        return std::strcmp(request.command, m.command) == 0 &&
               (m.params == nullptr || std::strcmp(request.params, m.params) == 0);
    });
}

// The reply's key is the request's command word: "*3:LIFT:STATE=..." names a STATE request.
bool NamesCommand(const ADAM_MSG &reply, const ADAM_MSG &request)
{
    return reply.hasKeyValue && std::strcmp(reply.key, request.command) == 0;
}

void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

struct LinkErrorText {
    const char *silent;
    int silentCode;
    const char *garbled;
    int garbledCode;
};

const LinkErrorText *LinkErrorOf(int address)
{
    static const LinkErrorText texts[3] = {
        {"Нет ответа от носителя...", 200, "Ошибка в ответе от носителя...", 201},
        {"Нет ответа от захватчика...", 202, "Ошибка в ответе от захватчика...", 203},
        {"Нет ответа от подъёмника...", 204, "Ошибка в ответе от подъёмника...", 205},
    };
    return address >= 1 && address <= 3 ? &texts[address - 1] : nullptr;
}

} // namespace

TCarThread::TCarThread() : TCarThread(Context{}) {}

TCarThread::TCarThread(Context context)
    : ctx_(std::move(context)), wakeFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    bool ownLink = false;
    if (!ctx_.link) {
        ctx_.link = &Commander;
        ownLink = true;
    }
    if (!ctx_.model)
        ctx_.model = &WareHouse;
    if (!ctx_.setup)
        ctx_.setup = &SetupParams;
    if (!ctx_.unpacker)
        ctx_.unpacker = &Unpacker;
    if (!ctx_.settings)
        ctx_.settings = [] { return SettingsIni; };
    if (!ctx_.log)
        ctx_.log = [] { return SerialLog.get(); };
    if (!ctx_.traffic)
        ctx_.traffic = &FormLogSink();
    // The program's link shows its frames in the same window as the thread's notes.
    if (ownLink)
        ctx_.link->SetTrafficSink(ctx_.traffic);
    if (!ctx_.sync) {
        ownSync_ = std::make_unique<TQtThreadSync>();
        ctx_.sync = ownSync_.get();
    }
    if (!ctx_.clock)
        ctx_.clock = [] { return TickCountMs(); };
    if (!ctx_.windows)
        ctx_.windows = &ThreadWindows();

    Ready = true;
    CurrentJob = LastJob = pendingJob_ = CARGO_OPERATION(0, WHPOS(-1, -1, -1));
    Lift.Inputs = 0;
    Zahvat.TargetStop = -1;
    WAREHOUSE &m = Model();
    m.LiftMoves = 0;
    m.LiftSeconds = 0;
    m.CarrierMoves = 0;
    m.CarrierSeconds = 0;
    m.GripperMoves = 0;
    m.GripperSeconds = 0;
    ClearSetpoint(Nositel.Ustawka);
    ClearSetpoint(Zahvat.Ustawka);
    Nositel.FlagPos = -1;
    Zahvat.FlagPos = -1;
    LastLiftPoll = Now() - static_cast<uint32_t>(Timing().FirstLiftPollAgeMs);
    ReadSettings();
    LiftUp = 0;
    ExchangeFailed = true;
    InstallOwnCommands();
}

TCarThread::~TCarThread()
{
    if (started_ && !finished_)
        StopAndWait();
    if (thread_.joinable())
        thread_.join();
    WriteSettings();
}

void TCarThread::ReadSettings()
{
    TFastIniFile *file = Settings();
    if (!file)
        return;
    auto hold = file->Lock();
    Nositel.Lt.Load(*file, "LtX");
    Nositel.Lt.SetCode(file->ReadInteger(ThreadSection, "ValueX", 0));
    Nositel.LastX = -1;
    Zahvat.Lt.Load(*file, "LtY");
    Zahvat.Lt.SetCode(file->ReadInteger(ThreadSection, "ValueY", 0));
    Zahvat.LastY = -1;
    NositelFloor = file->ReadInteger(ThreadSection, "NositelFloor", -1);
    Zahvat.LoadSettings(*file);
}

void TCarThread::WriteSettings()
{
    TFastIniFile *file = Settings();
    if (!file)
        return;
    auto hold = file->Lock();
    auto records = RecordsLock();
    file->WriteInteger(ThreadSection, "NositelFloor", NositelFloor);
    file->WriteInteger(ThreadSection, "ValueX", static_cast<uint16_t>(Nositel.Lt.rawCode));
    file->WriteInteger(ThreadSection, "ValueY", static_cast<uint16_t>(Zahvat.Lt.rawCode));
    Zahvat.SaveSettings(*file);
}

void RunAtMachinePriority()
{
    sched_param p{};
    p.sched_priority = 10;
    (void)pthread_setschedparam(pthread_self(), SCHED_FIFO, &p);
}

// ---- life cycle ----

void TCarThread::Start()
{
    if (started_.exchange(true))
        return;
    thread_ = std::thread([this] {
        RunAtMachinePriority();
        Execute();
        finished_ = true;
    });
}

bool TCarThread::StopAndWait(int timeoutMs, const std::function<void()> &serve)
{
    Terminate();
    if (!started_) {
        return true;
    }
    const auto begin = std::chrono::steady_clock::now();
    QCoreApplication *app = QCoreApplication::instance();
    const bool inAppThread = app && QThread::currentThread() == app->thread();
    while (!finished_) {
        if (serve)
            serve();
        else if (inAppThread)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        SleepMs(2);
        if (timeoutMs >= 0 && std::chrono::steady_clock::now() - begin > std::chrono::milliseconds(timeoutMs))
            return false;
    }
    if (thread_.joinable())
        thread_.join();
    return true;
}

void DestroyCarThread()
{
    if (CarThread)
        CarThread->StopAndWait();
    CarThread.reset();
}

// ---- requests from the UI thread ----

TThreadRequest &TThreadRequest::operator=(bool on)
{
    value_.Store(on);
    if (on)
        owner_.Wake();
    return *this;
}

void TCarThread::Wake()
{
    const uint64_t one = 1;
    if (wakeFd_.Valid())
        (void)!::write(wakeFd_.Get(), &one, sizeof one);
}

void TCarThread::TakeWake()
{
    uint64_t count = 0;
    if (wakeFd_.Valid())
        (void)!::read(wakeFd_.Get(), &count, sizeof count);
}

void TCarThread::Terminate()
{
    terminated_ = true;
    Wake();
}

void TCarThread::WaitForWork(int ms, bool withLink)
{
    if (!wakeFd_.Valid())
        ms = std::min(ms, UnwokenSliceMs);
    // The wake-up is read off only when it came: a wait that ran out costs no further call.
    if (withLink) {
        if (Link().Wait(ms, wakeFd_.Get()) == COMMANDER::WaitEnd::Woken)
            TakeWake();
    } else {
        pollfd p{wakeFd_.Get(), POLLIN, 0};
        if (::poll(&p, 1, std::max(ms, 0)) > 0)
            TakeWake();
    }
}

bool TCarThread::PostJob(const CARGO_OPERATION &step, bool byHand)
{
    std::lock_guard<std::mutex> hold(jobLock_);
    // A step posted while the link is down would run, stale, when the link comes back.
    if (!Ready || LinkFailed)
        return false;
    pendingJob_ = step;
    pendingByHand_ = byHand;
    Wake();
    return true;
}

bool TCarThread::CanRunCommand()
{
    if (LinkFailed) {
        SetCommandResult(PortClosedText);
        return false;
    }
    if (Ready)
        return true;
    SetCommandResult(StepRunsText);
    return false;
}

bool TCarThread::RunCommand(int number)
{
    return RunCommand(number, Args);
}

bool TCarThread::IsStopCommand(int number, const MANUAL_COMMAND_ARGS &args)
{
    switch (number) {
    case 2:  // carrier STOP
    case 7:  // emergency stop
    case 14: // gripper STOP
    case 18: // chains stop
    case 20:
    case 28: // lift STOP
    case 30:
        return true;
    case 42:
        return args.ActuatorsText == "STOP";
    case 3:
    case 15:
    case 34: {
        // The dead-man stop of a hand-driven motor must never wait behind other commands.
        SEW_PD telegram;
        return args.MotorText.size() == 2 * SEW_PD::Size && telegram.FromHex(args.MotorText.c_str()) &&
               telegram.ControlWord() == SEW_PD::ControlStop;
    }
    default:
        return false;
    }
}

bool TCarThread::RunCommand(int number, const MANUAL_COMMAND_ARGS &args)
{
    const bool stop = IsStopCommand(number, args);
    if (LinkFailed) {
        SetCommandResult(PortClosedText);
        TellRefused(number, PortClosedText);
        return false;
    }
    if (!Ready && !stop) {
        SetCommandResult(StepRunsText);
        TellRefused(number, StepRunsText);
        return false;
    }
    {
        std::lock_guard<std::mutex> hold(commandLock_);
        if (stop) {
            // Behind the stops already waiting, ahead of everything else.
            auto at = std::find_if(commands_.begin(), commands_.end(),
                                   [](const MANUAL_COMMAND &c) { return !IsStopCommand(c.Number, c.Args); });
            commands_.insert(at, MANUAL_COMMAND{number, args, ++postSeq_});
            ++unfinished_;
            ++openStops_;
            ++stopsWaiting_;
            Wake();
            // A synchronised call the thread waits in serves stops too.
            ctx_.sync->Interrupt();
            return true;
        }
        const auto waiting = std::count_if(commands_.begin(), commands_.end(),
                                           [](const MANUAL_COMMAND &c) { return !IsStopCommand(c.Number, c.Args); });
        if (static_cast<size_t>(waiting) < CommandCapacity) {
            commands_.push_back(MANUAL_COMMAND{number, args, ++postSeq_});
            ++unfinished_;
            Wake();
            return true;
        }
        commandResult_ = QueueFullText;
    }
    TellRefused(number, QueueFullText);
    return false;
}

void TCarThread::TellRefused(int number, const std::string &text)
{
    switch (number) {
    case 5:
    case 17:
    case 36:
        CallWindow(&CAR_THREAD_WINDOWS::FormToAdam, [&](IFlashProgress &w) {
            w.SetStateText(text);
            w.SetButtonCaption("Закрыть");
            w.SetStateColour(FlashColourRed);
        });
        break;
    case 39:
        CallWindow(&CAR_THREAD_WINDOWS::FormProgressUpdate, [&](IUpdateProgress &w) {
            w.SetLabel(text);
            w.SetFinished();
        });
        break;
    default:
        break;
    }
}

bool TCarThread::ReplyRefused() const
{
    return std::strcmp(Reply.value, "0") == 0;
}

bool TCarThread::PostPack(const std::string &packText)
{
    if (LinkFailed)
        return false;
    MANUAL_COMMAND command{CmdPack, Args};
    command.Args.PackText = packText;
    {
        std::lock_guard<std::mutex> hold(commandLock_);
        command.Seq = ++postSeq_;
        commands_.push_back(std::move(command));
        ++unfinished_;
    }
    Wake();
    return true;
}

std::string TCarThread::GetCommandResult() const
{
    std::lock_guard<std::mutex> hold(commandLock_);
    return commandResult_;
}

void TCarThread::SetCommandResult(const std::string &text)
{
    std::lock_guard<std::mutex> hold(commandLock_);
    commandResult_ = text;
}

int TCarThread::QueuedCommands() const
{
    std::lock_guard<std::mutex> hold(commandLock_);
    return static_cast<int>(commands_.size());
}

int TCarThread::UnfinishedCommands() const
{
    std::lock_guard<std::mutex> hold(commandLock_);
    return unfinished_;
}

void TCarThread::CommandEnded(const MANUAL_COMMAND &command)
{
    if (command.Seq == 0)
        return;
    std::lock_guard<std::mutex> hold(commandLock_);
    --unfinished_;
    if (IsStopCommand(command.Number, command.Args))
        --openStops_;
}

void TCarThread::Reconnect()
{
    ErrorCount = 0;
    ReopenRequest = true; // wakes the thread
}

void TCarThread::ResetLinkStats()
{
    // The counters belong to the control thread; it zeroes them at its next try.
    resetStats_ = true;
}

LIFT_STATE TCarThread::LiftCopy() const
{
    auto hold = RecordsLock();
    return Lift;
}

CARRIER_STATE TCarThread::NositelCopy() const
{
    auto hold = RecordsLock();
    return Nositel;
}

GRIPPER_STATE TCarThread::ZahvatCopy() const
{
    auto hold = RecordsLock();
    return Zahvat;
}

std::string TCarThread::DriveAnswerCopy() const
{
    auto hold = RecordsLock();
    return DriveAnswer;
}

bool TCarThread::AwaitFirstLiftState()
{
    if (LiftAnswered)
        return true;
    if (!started_ || finished_ || LinkFailed)
        return false;
    PollLift = true;
    // A plain bounded wait: the thread's first poll needs nothing of the UI thread unless it
    // fails, and then the wait ends at its bound.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2 * Timing().ReplyWaitMs);
    while (!LiftAnswered && !LinkFailed && !finished_ && std::chrono::steady_clock::now() < until)
        SleepMs(1);
    return LiftAnswered;
}

bool TCarThread::TakeJob(CARGO_OPERATION &job, bool &byHand)
{
    std::lock_guard<std::mutex> hold(jobLock_);
    if (pendingJob_.Code == 0)
        return false;
    job = pendingJob_;
    byHand = pendingByHand_;
    pendingJob_.Code = 0;
    Ready = false;
    return true;
}

bool TCarThread::TakeCommand(MANUAL_COMMAND &command, bool stopsOnly)
{
    std::lock_guard<std::mutex> hold(commandLock_);
    if (commands_.empty())
        return false;
    const bool stop = IsStopCommand(commands_.front().Number, commands_.front().Args);
    if (stopsOnly && !stop)
        return false;
    // What waits behind a stop waits with it.
    if (stop && !StopsMayGo())
        return false;
    command = std::move(commands_.front());
    commands_.pop_front();
    if (IsStopCommand(command.Number, command.Args))
        --stopsWaiting_;
    return true;
}

bool TCarThread::StopsMayGo()
{
    const bool up = Link().State() == LinkConnected;
    stopsHeld_ = !up && stopsWaiting_.load() > 0;
    return up;
}

void TCarThread::ServeStops()
{
    if (stopsWaiting_.load() == 0 || stopDepth_ >= MaxStopDepth)
        return;
    if (!StopsMayGo())
        return; // it waits in the queue for the link
    const ADAM_MSG request = Request;
    const ADAM_MSG reply = Reply;
    const int lines = LinesReceived;
    const int tryNo = TryNo;
    const uint32_t waitStart = WaitStart;
    const MANUAL_COMMAND current = CurrentCommand;
    // What the stops report goes at once, not with the status line of the poll they interrupt.
    const int hold = holdEvents_;
    holdEvents_ = 0;
    ++stopDepth_;
    MANUAL_COMMAND command;
    while (TakeCommand(command, true))
        RunManualCommand(command);
    --stopDepth_;
    holdEvents_ = hold;
    Request = request;
    Reply = reply;
    LinesReceived = lines;
    TryNo = tryNo;
    WaitStart = waitStart;
    CurrentCommand = current;
    stopServed_ = true;
}

void TCarThread::Pause(int ms)
{
    PauseUntil(ms, false);
}

bool TCarThread::PauseForStopRequest(int ms)
{
    return PauseUntil(ms, true);
}

bool TCarThread::PauseUntil(int ms, bool onStopRequest)
{
    const uint32_t begin = Now();
    for (;;) {
        ServeStops();
        if (onStopRequest && StopRequest)
            return true;
        const uint32_t elapsed = Now() - begin;
        if (elapsed >= static_cast<uint32_t>(ms) || Terminated())
            return false;
        // Every post, request, stop and the end write the wake-up descriptor.
        WaitForWork(ms - static_cast<int>(elapsed), false);
    }
}

// ---- the main loop ----

void TCarThread::OpenLink()
{
    // The grace restarts at every open: a reopened link gets its full time to connect.
    StartTick = Now();
    lastConnected_ = StartTick;
    Link().Open();
    linkOpened_ = true;
    LinkFailed = false;
}

void TCarThread::Execute()
{
    // A workstation that may not drive the machinery never opens the link.
    if (Setup().EnableHardware)
        OpenLink();
    else
        LinkFailed = true;
    const CONTROL_TIMING &t = Timing();
    // Frames gather in memory while a step or command runs and reach the file between passes.
    if (SERIAL_LOG *log = ctx_.log())
        log->SetDeferred(true);
    while (!Terminated()) {
        if (SERIAL_LOG *log = ctx_.log())
            log->Flush();
        const bool hardware = Setup().EnableHardware;
        if (ReopenRequest.Exchange(false) && LinkFailed && hardware)
            OpenLink();
        if (!hardware) {
            if (Link().State() != LinkClosed)
                Link().Close();
            linkOpened_ = false;
            LinkFailed = true;
            CurrentJob.Code = 0;
            {
                // Nothing is served in this mode; a step left in the slot must not run later.
                std::lock_guard<std::mutex> hold(jobLock_);
                pendingJob_.Code = 0;
            }
            WaitForWork(t.HardwareOffSleepMs, false);
            continue;
        }
        if (!linkOpened_)
            OpenLink();
        // No wait here: the thread has waited for this pass at the end of the last one.
        Link().Poll(0);
        if (Link().State() == LinkConnected) {
            LinkFailed = false;
            lastConnected_ = Now();
            MANUAL_COMMAND command;
            CARGO_OPERATION job;
            bool byHand = false;
            if (TakeCommand(command, true)) {
                RunManualCommand(command);
                continue;
            }
            if (TakeJob(job, byHand)) {
                RunPendingStep(job, byHand);
                continue;
            }
            if (TakeCommand(command, false)) {
                RunManualCommand(command);
            } else if (LiftWatch.On && LiftWatchDueMs() == 0) {
                LookAtLiftMove();
            } else if (PollCarrier) {
                RunManualCommand(MANUAL_COMMAND{CmdPollCarrier, {}});
                PollCarrier = false;
            } else if (PollGripper) {
                RunManualCommand(MANUAL_COMMAND{CmdPollGripper, {}});
                PollGripper = false;
            } else if (PollLift) {
                inIdlePoll_ = true;
                RunManualCommand(MANUAL_COMMAND{CmdPollLift, {}});
                inIdlePoll_ = false;
                PollLift = false;
                LastLiftPoll = Now();
            } else {
                int period = t.IdleLiftPollMs;
                if (UnpackerState().state != UNPACKER::Idle) {
                    period = t.UnpackerLiftPollMs;
                    QuickLiftPoll = false;
                } else if (QuickLiftPoll.Exchange(false)) {
                    period = t.QuickLiftPollMs;
                }
                const uint32_t since = Now() - LastLiftPoll;
                if (since >= static_cast<uint32_t>(period)) {
                    LastLiftPoll = Now();
                    PollLift.Exchange(true); // served at the next pass, no wake needed
                } else {
                    // Nothing to do until the next lift poll: sleep until then, or until
                    // something is posted.
                    const int due = std::min(period - static_cast<int>(since), LiftWatchDueMs());
                    WaitForWork(std::max(t.CommandSleepMs, std::min(due, IdleWaitMs)), true);
                    continue;
                }
            }
            Pause(t.CommandSleepMs);
            continue;
        }
        (void)StopsMayGo();
        const uint32_t down = Now() - lastConnected_;
        if (!LinkFailed && down > static_cast<uint32_t>(t.LinkGraceMs)) {
            // The grace runs from the open and from the last connected pass alike: a link that
            // reopens itself after its peer closed gets the same time to come back.
            LinkFailed = true;
            SetError(219);
            if (!Model().Stack.IsEmpty()) {
                {
                    // The operation ends here; a step left in the slot must not run later.
                    std::lock_guard<std::mutex> hold(jobLock_);
                    pendingJob_.Code = 0;
                }
                Ready = true;
                StepResult();
            }
        }
        // Until the link has work (a connect that ended, a retry due), the grace ends or
        // something is posted; never less than a pass's least wait, so no link spins it.
        const int graceLeft = LinkFailed ? IdleWaitMs : t.LinkGraceMs - static_cast<int>(down) + 1;
        WaitForWork(std::max(t.PassSleepMs, std::min(graceLeft, IdleWaitMs)), true);
    }
    Link().Close();
    if (SERIAL_LOG *log = ctx_.log())
        log->SetDeferred(false);
}

void TCarThread::RunPendingStep(const CARGO_OPERATION &job, bool byHand)
{
    CurrentJob = job;
    HandJob = byHand;
    HandRefusal = nullptr;
    SetIdle(false);
    PrevError = static_cast<int>(LastError);
    LastError = 0;
    RunStep();
    LastJob = CurrentJob;
    HandJob = false;
    SetIdle(true);
    CurrentJob.Code = 0;
}

void TCarThread::SetIdle(bool ready)
{
    if (Ready == ready)
        return;
    Ready = ready;
    if (ready)
        StepResult();
}

void TCarThread::StepResult()
{
    const int error = LastError;
    const CARGO_OPERATION job = CurrentJob;
    Sync([this, error, job] {
        if (Events.OnStepResult)
            Events.OnStepResult(error, job);
    });
}

void TCarThread::Sync(const std::function<void()> &fn)
{
    // A window or a question of the planner may stay open for minutes: stops still go out.
    if (heldEvents_.empty()) {
        ctx_.sync->Call(fn, [this] { ServeStops(); });
        return;
    }
    std::vector<std::function<void()>> events;
    events.swap(heldEvents_);
    ctx_.sync->Call(
        [&] {
            for (const auto &event : events)
                event();
            fn();
        },
        [this] { ServeStops(); });
}

void TCarThread::Announce(std::function<void()> event)
{
    if (holdEvents_ > 0)
        heldEvents_.push_back(std::move(event));
    else
        Sync(event);
}

// While it lives, the events of the thread's polls wait for the next synchronised call; at its
// end they go in one of their own if none came.
class THeldEvents {
public:
    explicit THeldEvents(TCarThread &thread) : t_(thread) { ++t_.holdEvents_; }
    ~THeldEvents()
    {
        if (--t_.holdEvents_ == 0 && !t_.heldEvents_.empty())
            t_.Sync([] {});
    }
    THeldEvents(const THeldEvents &) = delete;
    THeldEvents &operator=(const THeldEvents &) = delete;

private:
    TCarThread &t_;
};

void TCarThread::SetStatus(const std::string &text)
{
    StatusText = text;
    const CARGO_OPERATION job = CurrentJob;
    Sync([this, text, job] {
        if (Events.OnStatus)
            Events.OnStatus(text, job);
        if (Events.OnCheckStatus)
            Events.OnCheckStatus(text, job);
    });
}

void TCarThread::CargoChanged(PALETA *place)
{
    EventPlace = place;
    const CARGO_OPERATION job = CurrentJob;
    Sync([this, place, job] {
        if (Events.OnCargoChanged)
            Events.OnCargoChanged(place, job);
        if (Events.OnCheckCargoChanged)
            Events.OnCheckCargoChanged(place, job);
    });
}

// ---- hooks ----

void TCarThread::SetStepRoutine(int code, StepRoutine routine)
{
    if (code >= 0 && code < static_cast<int>(steps_.size()))
        steps_[static_cast<size_t>(code)] = std::move(routine);
}

void TCarThread::WatchLiftMove(int driveAddress)
{
    LiftWatch = LIFT_WATCH{};
    LiftWatch.On = true;
    LiftWatch.DriveAddress = driveAddress;
    LiftWatch.Start = Now();
    LiftWatch.LastLook = LiftWatch.Start;
}

void TCarThread::LookAtLiftMove()
{
    if (LiftWatch.On && liftWatch_) {
        LiftWatch.LastLook = Now();
        liftWatch_(*this);
    }
}

int TCarThread::LiftWatchDueMs() const
{
    if (!LiftWatch.On)
        return IdleWaitMs;
    const uint32_t since = Now() - LiftWatch.LastLook;
    return since >= static_cast<uint32_t>(HandWatchMs) ? 0 : HandWatchMs - static_cast<int>(since);
}

void TCarThread::SetCommandRoutine(int number, CommandRoutine routine)
{
    if (number >= 1 && number <= MaxCommand)
        commandRoutines_[static_cast<size_t>(number)] = std::move(routine);
}

std::string TCarThread::StepRefusalText(int code)
{
    return "Операция не может быть выполнена: " + OperationName(CARGO_OPERATION(code));
}

void TCarThread::RunStep()
{
    const int code = CurrentJob.Code;
    switch (code) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 10: case 11: case 13:
        break;
    default:
        return; // 9 and 12 are planner sequences, never posted: nothing runs
    }
    if (const StepRoutine &routine = steps_[static_cast<size_t>(code)]) {
        routine(*this);
        return;
    }
    // No routine installed for a real step: it must not read as a success.
    LastError = NoRoutineError;
    SetStatus(StepRefusalText(code));
}

void TCarThread::RunManualCommand(const MANUAL_COMMAND &command)
{
    if (command.Number < 1 || command.Number > MaxCommand)
        return;
    CurrentCommand = command;
    if (command.Seq != 0 && IsStopCommand(command.Number, command.Args))
        lastStopSeq_ = std::max(lastStopSeq_, command.Seq);
    if (const CommandRoutine &routine = commandRoutines_[static_cast<size_t>(command.Number)]) {
        routine(*this, command);
    } else {
        SetCommandResult("Команда " + std::to_string(command.Number) + " не выполняется...");
    }
    // What runs next (a step, the thread's own polls) was asked by nobody.
    CurrentCommand.Seq = 0;
    CommandEnded(command);
}

void TCarThread::InstallOwnCommands()
{
    InstallManualCommands(*this);
}

void TCarThread::EmergencyStop()
{
    Link().Send("%", true);
    SetCommandResult(EmergencyText);
}

// ---- transactions ----

bool TCarThread::Exchange(int address, const char *command, const std::string &params, int tries, bool raise)
{
    if (!AdamParamsCarried(params)) {
        // Never on the wire: a "%" inside would stop every controller, "*" or "$" cut it.
        // No request was logged, so the note is an entry of its own.
        LogExchange("\nОШИБКА - недопустимый символ в запросе: " + params);
        if (raise)
            SetError(LinkErrorOf(address) ? LinkErrorOf(address)->garbledCode : 205);
        return false;
    }
    if (!AdamBuild(Request, static_cast<uint8_t>(address), command, params)) {
        if (raise)
            SetError(LinkErrorOf(address) ? LinkErrorOf(address)->garbledCode : 205);
        return false;
    }
    return Transact(tries, raise);
}

void TCarThread::UpdateRate(int address)
{
    const uint32_t requests = requests_[static_cast<size_t>(address)];
    if (requests == 0)
        return;
    const int rate = static_cast<int>(
        (static_cast<uint64_t>(requests - failures_[static_cast<size_t>(address)]) * 1000) / requests);
    switch (address) {
    case 1: CarrierAnswerRate = rate; break;
    case 2: GripperAnswerRate = rate; break;
    case 3: LiftAnswerRate = rate; break;
    default: break;
    }
}

bool TCarThread::Transact(int tries, bool raise)
{
    if (resetStats_.exchange(false)) {
        requests_.fill(0);
        failures_.fill(0);
    }
    const int address = Request.address <= 4 ? Request.address : 0;
    LinesReceived = 0;
    if (stopDepth_ == 0) {
        Link().ClearAnswers();
        stopRequests_.clear();
    } else {
        // A stop's exchange inside another's reply wait: the ring may hold that exchange's
        // reply, which stays for it. An operator pressing on meanwhile keeps only the latest.
        if (stopRequests_.size() >= MaxKeptStopRequests)
            stopRequests_.erase(stopRequests_.begin());
        stopRequests_.push_back(Request);
    }
    TryNo = 0;
    const int n = tries < 1 ? Timing().StepTries : tries;
    const std::string line = Request.text;
    const bool motion = StartsMotion(Request);
    const bool outerServed = stopServed_;
    stopServed_ = false;
    ServeStops();
    stopServed_ = false;
    // A stop posted after the command that asks this motion overrules it, whether it
    // overtook the command in the queue or arrived while the command was being prepared.
    // Nor does a motion go into the send ring ahead of a stop that waits for the link.
    const bool stopping = CurrentCommand.Seq != 0 && IsStopCommand(CurrentCommand.Number, CurrentCommand.Args);
    if (motion && !stopping &&
        ((CurrentCommand.Seq != 0 && CurrentCommand.Seq < lastStopSeq_) ||
         (stopsWaiting_.load() != 0 && !StopsMayGo()))) {
        // The request never goes out: an entry of its own, not a piece of the stop's reply.
        LogExchange("\nОТМЕНЕНО - после команды послана остановка");
        stopServed_ = true;
        return false;
    }
    bool refused = false;
    while (TryNo < n && !Terminated()) {
        if (motion && stopServed_)
            break;
        if (!Link().Send(line, true)) {
            // The link took nothing: waiting out the tries would only hide that.
            refused = true;
            break;
        }
        ++requests_[static_cast<size_t>(address)];
        if (WaitAnswer(Timing().ReplyWaitMs)) {
            LogExchange(std::to_string(Now() - WaitStart) + " мс");
            UpdateRate(address);
            ExchangeFailed = false;
            stopServed_ = outerServed || stopServed_;
            return true;
        }
        ++failures_[static_cast<size_t>(address)];
        UpdateRate(address);
        if (TryNo == (silentTryLimit_ >= 0 ? silentTryLimit_ : Timing().SilentTryLimit) && LinesReceived == 0)
            break;
        ++TryNo;
    }
    stopServed_ = outerServed || stopServed_;
    if (refused)
        LogExchange("ОШИБКА - запрос не передан");
    // A transaction cut short by the stop request is no fault of the controller. One refused
    // by the link, or a motion given up after a stop, reports as unanswered: it never
    // reads as a success.
    if (raise && !Terminated())
        RaiseLinkError();
    ExchangeFailed = true;
    return false;
}

bool TCarThread::WaitAnswer(int ms)
{
    WaitStart = Now();
    for (;;) {
        const uint32_t elapsed = Now() - WaitStart;
        if (elapsed >= static_cast<uint32_t>(ms) || Terminated())
            break;
        const bool stops = stopsWaiting_.load() != 0 && stopDepth_ < MaxStopDepth;
        if (stops && StopsMayGo()) {
            WaitingExchange self{Request, {}, false};
            waiting_.push_back(&self);
            ServeStops();
            waiting_.pop_back();
            if (self.answered) {
                Reply = self.reply;
                ++LinesReceived;
                return true;
            }
            continue;
        }
        // Until the reply, a stop or the end; the wake-up is taken before the stops are looked at.
        // A stop held for the link is looked at again in short slices: it goes once the link is back.
        const int left = ms - static_cast<int>(elapsed);
        const int slice = !wakeFd_.Valid() ? std::min(left, UnwokenSliceMs)
                          : stops         ? std::min(left, HeldStopLookMs)
                                          : left;
        if (!Link().WaitForAnswer(slice, &terminated_, wakeFd_.Get())) {
            TakeWake();
            continue;
        }
        char line[ADAM_MSG::TextSize];
        const size_t n = Link().ReadAnswer(line, sizeof line);
        if (n == 0)
            continue;
        ++LinesReceived;
        if (line[0] != '$' && line[0] != '*') {
            LogExchange("ОШИБКА - нет ответа в принятых данных");
            return false;
        }
        ADAM_MSG answer;
        std::memcpy(answer.text, line, std::min(n, sizeof answer.text - 1));
        if (!AdamParse(answer)) {
            Reply = answer;
            LogExchange("ОШИБКА - неправильный ответ");
            return false;
        }
        const bool matches = AdamAnswerMatches(answer, Request);
        // Some answers fit any request of their device (the lift's STOP takes any reply): such
        // a fit gives way to a waiting exchange whose command the line names.
        if (!(matches && NamesCommand(answer, Request)) && TakeForeignReply(answer, matches)) {
            --LinesReceived;
            continue;
        }
        if (!matches) {
            Reply = answer;
            LogExchange("ОШИБКА - ответ не соответствует запросу");
            return false;
        }
        Reply = answer;
        return true;
    }
    if (ctx_.traffic)
        ctx_.traffic->PostLine("\n");
    LogExchange("ОШИБКА - НЕТ ОТВЕТА");
    return false;
}

void TCarThread::ForgetLateUnanswered()
{
    const uint32_t now = Now();
    const uint32_t keep = 2 * static_cast<uint32_t>(Timing().ReplyWaitMs);
    unanswered_.erase(std::remove_if(unanswered_.begin(), unanswered_.end(),
                                     [&](const UnansweredRequest &u) { return now - u.sentAt > keep; }),
                      unanswered_.end());
}

bool TCarThread::SendUnanswered()
{
    ForgetLateUnanswered();
    if (unanswered_.size() >= MaxKeptStopRequests)
        unanswered_.erase(unanswered_.begin());
    if (!Link().Send(Request.text, true))
        return false;
    unanswered_.push_back(UnansweredRequest{Request, Now()});
    return true;
}

bool TCarThread::TakeForeignReply(const ADAM_MSG &line, bool fitsOwn)
{
    // The innermost waiting exchange first: the one that sent last.
    for (auto at = waiting_.rbegin(); at != waiting_.rend(); ++at) {
        WaitingExchange &w = **at;
        if (!w.answered && AdamAnswerMatches(line, w.request) && (!fitsOwn || NamesCommand(line, w.request))) {
            w.reply = line;
            w.answered = true;
            return true;
        }
    }
    // The late answer of a telegram sent without a wait names its command: it is that one's,
    // even where the request waited for would take any line of its device.
    ForgetLateUnanswered();
    for (auto at = unanswered_.begin(); at != unanswered_.end(); ++at)
        if (AdamAnswerMatches(line, at->request) && NamesCommand(line, at->request)) {
            unanswered_.erase(at);
            LogExchange("пропущен ответ на команду, посланную без ожидания ответа");
            return true;
        }
    if (fitsOwn)
        return false;
    for (const ADAM_MSG &stop : stopRequests_)
        if (AdamAnswerMatches(line, stop)) {
            LogExchange("пропущен ответ на посланную остановку");
            return true;
        }
    return false;
}

void TCarThread::LogExchange(const std::string &text)
{
    if (SERIAL_LOG *log = ctx_.log())
        log->Write(text);
    if (ctx_.traffic)
        ctx_.traffic->PostLine(text);
}

void TCarThread::RaiseLinkError()
{
    const LinkErrorText *e = LinkErrorOf(Request.address);
    if (!e)
        return;
    const bool silent = LinesReceived == 0;
    SetStatus(silent ? e->silent : e->garbled);
    SetError(silent ? e->silentCode : e->garbledCode);
}

int TCarThread::ReadRestartCounter(int address)
{
    // The read must not disturb the exchange that raised the error, nor replace its code.
    const ADAM_MSG request = Request;
    const ADAM_MSG reply = Reply;
    const int lines = LinesReceived;
    // A counter that could not be read is recorded as -1, never as a real count of 0.
    int counter = -1;
    if (Exchange(address, "READ", "RESETCOUNTER", 1, false))
        counter = std::atoi(Reply.value);
    Request = request;
    Reply = reply;
    LinesReceived = lines;
    return counter;
}

void TCarThread::SetError(int code)
{
    if (HandRefusal)
        return; // the step ends with its refusal
    LastError = code;
    if (code == 0)
        return;
    ++ErrorCount;
    Model().Errors.Add(code);
    SetStatus("Ошибка: " + GetErrorHeader(code));
    int counter = 0;
    if (code == 15)
        counter = ReadRestartCounter(3);
    else if (code == 64)
        counter = ReadRestartCounter(1);
    else if (code == 121)
        counter = ReadRestartCounter(2);
    LastError = code;
    LogCode = code;
    LogParam = counter;
    const CARGO_OPERATION job = CurrentJob;
    Sync([this, code, counter, job] {
        if (Events.LogCarError)
            Events.LogCarError(code, counter, job);
    });
}

bool TCarThread::LoadExpectedCarrierSetpoint(int stop, SETPOINT_RECORD &record, int &flagPosCm)
{
    TFastIniFile *file = Settings();
    if (!file)
        return false;
    LT_CALIB calibration;
    {
        auto hold = RecordsLock();
        calibration = Nositel.Lt;
    }
    LoadCarrierSetpointFromIni(*file, record, flagPosCm, stop, calibration);
    return true;
}

// ---- polls ----

bool TCarThread::PollCarrierState(int tries, bool raise)
{
    if (!Exchange(1, "STATE", "X", tries, raise)) {
        Nositel.Valid = false;
        return false;
    }
    bool moved = false;
    bool ok;
    {
        auto hold = RecordsLock();
        ok = DecodeCarrierState(Nositel, Reply.value, &moved);
    }
    if (!ok) {
        Nositel.Valid = false;
        if (raise)
            SetError(201);
        return false;
    }
    if (moved) {
        const int cm = Nositel.LastX;
        EventValue = cm;
        Announce([this, cm] {
            if (Events.OnCarrierPosition)
                Events.OnCarrierPosition(cm);
        });
    }
    return true;
}

bool TCarThread::PollGripperState(int tries, bool raise)
{
    if (!Exchange(2, "STATE", "Y", tries, raise)) {
        Zahvat.Valid = false;
        return false;
    }
    bool moved = false;
    bool ok;
    {
        auto hold = RecordsLock();
        ok = DecodeGripperState(Zahvat, Reply.value, &moved);
    }
    if (!ok) {
        Zahvat.Valid = false;
        if (raise)
            SetError(203);
        return false;
    }
    if (moved) {
        const int cm = Zahvat.LastY;
        EventValue = cm;
        Announce([this, cm] {
            if (Events.OnGripperPosition)
                Events.OnGripperPosition(cm);
        });
    }
    return true;
}

bool TCarThread::PollLiftState(int tries, bool raise)
{
    // The idle poll reports a lost lift once, not every few seconds.
    const bool quiet = inIdlePoll_ && idleLinkLost_;
    const bool extended = LiftSetupOpen || Windows().LiftSetup.IsOpen();
    if (!Exchange(3, "STATE", extended ? "ZA" : "Z", tries, raise && !quiet)) {
        Lift.Valid = false;
        if (inIdlePoll_)
            idleLinkLost_ = true;
        return false;
    }
    if (inIdlePoll_)
        idleLinkLost_ = false;
    LIFT_DECODE d;
    bool ok;
    {
        auto hold = RecordsLock();
        ok = DecodeLiftState(Lift, Reply.value, &d);
        if (ok && d.hasDriveAnswer)
            DriveAnswer = d.driveAnswer;
        if (ok)
            LiftAnswered = true;
    }
    if (!ok) {
        Lift.Valid = false;
        if (raise)
            SetError(205);
        return false;
    }
    if (d.hasDriveAnswer) {
        const std::string answer = d.driveAnswer;
        CAR_THREAD_WINDOWS *windows = ctx_.windows;
        Sync([this, windows, answer] {
            if (Events.OnDriveAnswer)
                Events.OnDriveAnswer(answer);
            if (ILiftSetupWindow *w = windows->LiftSetup.Get())
                w->ShowDriveAnswer(answer);
        });
    }
    if (d.changed)
        Model().NeedRedraw = true;
    const UNPACKER_STEP step =
        AdvanceUnpacker(UnpackerState(), Lift, Model(), Setup().UseRaspak, QDateTime::currentDateTime());
    if (step.redraw)
        Model().NeedRedraw = true;
    if (step.savedBoxNumber >= 0) {
        const int box = step.savedBoxNumber;
        Sync([this, box] {
            if (Events.SaveTableBoxNum)
                Events.SaveTableBoxNum(box);
        });
    }
    for (PALETA *place : step.changed)
        CargoChanged(place);
    return true;
}

bool TCarThread::CheckLift(bool report)
{
    if (!PollLiftState(0))
        return false;
    if (report) {
        const int error = Lift.Error;
        if (error != 0) {
            SetStatus(GetErrorHeader(error));
            SetError(error);
            return false;
        }
        SetStatus(Lift.StateText());
    }
    ServePendingPack();
    return true;
}

bool TCarThread::CheckCarrier(bool report)
{
    {
        // The new position goes with the status line.
        THeldEvents held(*this);
        if (!PollCarrierState(0))
            return false;
        if (report) {
            const int error = Nositel.Error;
            if (error != 0) {
                SetStatus(GetErrorHeader(error));
                SetError(error);
                return false;
            }
            SetStatus(Nositel.StateText());
        }
    }
    ServePendingPack();
    return true;
}

bool TCarThread::CheckGripper(bool report)
{
    {
        THeldEvents held(*this);
        if (!PollGripperState(0))
            return false;
        if (report) {
            const int error = Zahvat.Error;
            if (error != 0) {
                SetError(error);
                return false;
            }
            SetStatus(Zahvat.StateText());
        }
    }
    ServePendingPack();
    return true;
}

bool TCarThread::SendPack(const std::string &packText, int tries)
{
    if (!Exchange(3, "PACK", packText, tries))
        return false;
    // Only "1" starts the unpacker; any other answer is a refusal and leaves it as it was.
    if (std::strcmp(Reply.value, "1") != 0) {
        SetError(PackRefusedError);
        return false;
    }
    UnpackerPackAccepted(UnpackerState(), packText);
    return true;
}

bool TCarThread::ServePendingPack()
{
    bool result = true;
    MANUAL_COMMAND command;
    while (TakeCommand(command, false)) {
        if (IsStopCommand(command.Number, command.Args)) {
            RunManualCommand(command);
        } else if (command.Number == CmdPack) {
            // The PACK is the unpacker's business: its refusal is recorded and left in the
            // command's result, but the step around it keeps its own result.
            const int stepError = LastError;
            const bool ok = SendPack(command.Args.PackText, Timing().PackTries);
            if (!ok && !Ready)
                LastError = stepError;
            SetCommandResult(ok ? PackStartedText : PackFailedText);
            result = result && ok;
            CommandEnded(command);
        } else {
            // Any other command found while a step runs is dropped; its window learns why.
            SetCommandResult(StepRunsText);
            TellRefused(command.Number, StepRunsText);
            CommandEnded(command);
        }
    }
    return result;
}

bool TCarThread::WaitServingPack(int ms)
{
    if (ms >= 5001)
        return true;
    const uint32_t begin = Now();
    for (;;) {
        if (Terminated())
            return false;
        // What waits (a PACK, a stop) is served before each sleep; one posted meanwhile wakes
        // the thread, which sends it at once.
        ServePendingPack();
        const uint32_t elapsed = Now() - begin;
        if (elapsed >= static_cast<uint32_t>(ms))
            return true;
        WaitForWork(ms - static_cast<int>(elapsed), false);
    }
}

void TCarThread::IdleLiftPoll()
{
    if (UnpackerState().state == UNPACKER::Idle)
        return;
    if (Now() - LastLiftPoll > static_cast<uint32_t>(Timing().WaitLoopLiftPollMs - 1)) {
        LastLiftPoll = Now();
        // A lost reply here only delays the unpacker's progress; it must not fail the move
        // that the wait loop around it watches, nor hold the loop (and its stops) for tries.
        if (PollLiftState(1, false))
            ServePendingPack();
    }
}
