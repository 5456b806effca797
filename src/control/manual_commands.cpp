#include "control/manual_commands.h"

#include "control/car_thread.h"
#include "base/ini_file.h"
#include "control/commander.h"
#include "control/device_routines.h"
#include "control/interlock.h"
#include "control/setpoint.h"
#include "control/sew_telegram.h"
#include "model/setup_params.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace
{

constexpr int Carrier = 1;
constexpr int Gripper = 2;
constexpr int Lift = 3;
constexpr int ManyTries = 50;

using Args = MANUAL_COMMAND_ARGS;

// A command of one request whose reply carries nothing but its acceptance.
struct PlainCommand {
    int number;
    int address;
    const char *word;
    const char *param; // null: the parameter comes from the arguments
    std::string Args::*argument;
    int tries;
    // The reply is a flag by the controllers' contract: "0" is a refusal and never reads as done.
    bool flag;
    const char *done;
    const char *failed;
};

const PlainCommand PlainCommands[] = {
    {2, Carrier, "STOP", "X", nullptr, ManyTries, true, "Носитель остановлен...",
     "Не удалось остановить носитель..."},
    {6, Carrier, "RESET", "X", nullptr, 1, true, "Выполнен сброс ошибок носителя...",
     "Ошибка команды сброса ошибок носителя..."},
    {14, Gripper, "STOP", "Y", nullptr, ManyTries, true, "Захватчик остановлен...",
     "Не удалось остановить захватчик..."},
    {18, Gripper, "WRITE", "CHAIN=0", nullptr, 1, true, "Цепи захватчика остановлены...",
     "Ошибка управления цепями захватчика..."},
    {19, Gripper, "RESET", "Y", nullptr, 1, true, "Выполнен сброс ошибок захватчика...",
     "Ошибка команды сброса ошибок захватчика..."},
    // The lift's STOP and RESET carry "Y"; its STOP answer is not a flag.
    {28, Lift, "STOP", "Y", nullptr, 1, false, "Подъёмник остановлен...",
     "Не удалось остановить подъёмник..."},
    {29, Lift, "RESET", "Y", nullptr, 1, true, "Выполнен сброс ошибок подъёмника...",
     "Ошибка команды сброса ошибок подъёмника..."},
    {41, Lift, "WRITE", nullptr, &Args::WriteText, ManyTries, true, "Выполнена запись...",
     "Не удалось выполнить запись..."},
};

// The commands that move something, each asked of the interlock before it goes out.
const PlainCommand GripperMoves[] = {
    {21, Gripper, "BACK", "Y", nullptr, 1, true, "Начался возврат захватчика...",
     "Ошибка команды возврата захватчика..."},
    {22, Gripper, "WRITE", "CHAIN=1", nullptr, 1, true, "Цепи захватчика включенв налево...",
     "Ошибка управления цепями захватчика..."},
    {24, Gripper, "WRITE", "CHAIN=2", nullptr, 1, true, "Цепи захватчика включенв направо...",
     "Ошибка управления цепями захватчика..."},
    {26, Gripper, "RESUME", "Y", nullptr, 1, true, "Продолжена операция захватчика...",
     "Ошибка продолжения операции захватчика..."},
};
const PlainCommand ActuatorsCommand = {42, Lift, "ACTUATORS", nullptr, &Args::ActuatorsText, 1, true,
                                       "Команда выполнена успешно...", manual_text::NoCommand};

const PlainCommand CarrierMotorCommand = {3, Carrier, "MOTORCMD", nullptr, &Args::MotorText, 1, false,
                                          "Послана команда управления мотором...",
                                          "Ошибка команды управления мотором..."};
const PlainCommand LiftMoves[] = {
    {34, Lift, "MOTORCMD", nullptr, &Args::MotorText, 1, true,
     "Послана команда управления мотором подъёмника...", manual_text::NoCommand},
    {37, Lift, "GO", "UPFLAG", nullptr, 1, true, "Началось движение до флага вверх...",
     manual_text::NoCommand},
    {38, Lift, "GO", "DOWNFLAG", nullptr, 1, true, "Началось движение до флага вниз...",
     manual_text::NoCommand},
};

bool RunPlain(TCarThread &t, const PlainCommand &c, const Args &args)
{
    const std::string param = c.param ? std::string(c.param) : args.*(c.argument);
    if (!AdamParamsCarried(param)) {
        t.SetCommandResult(manual_text::ParamsRefused);
        return false;
    }
    const bool ok = t.Exchange(c.address, c.word, param, c.tries) && !(c.flag && t.ReplyRefused());
    t.SetCommandResult(ok ? c.done : c.failed);
    return ok;
}

// READ RESETCOUNTER (11, 23, 43) and READ VER (12, 25, 44).
void ReadRestarts(TCarThread &t, int address)
{
    if (!t.Exchange(address, "READ", "RESETCOUNTER", 1)) {
        t.SetCommandResult(manual_text::NoCommand);
        return;
    }
    t.StatusText = std::to_string(std::atoi(t.Reply.value));
    const std::string text = t.StatusText;
    t.CallWindow(&CAR_THREAD_WINDOWS::FormResetCounter, [&](IValueWindow &w) { w.SetText(text); });
    t.SetCommandResult("Получен счётчик перезапусков...");
}

void ReadVersion(TCarThread &t, int address, const char *done)
{
    if (!t.Exchange(address, "READ", "VER", 1)) {
        t.SetCommandResult(manual_text::NoCommand);
        return;
    }
    t.StatusText = t.Reply.value;
    const std::string text = t.StatusText;
    t.CallWindow(&CAR_THREAD_WINDOWS::FormVersion, [&](IValueWindow &w) { w.SetText(text); });
    t.SetCommandResult(done);
}

// A move refused for safety: the reason becomes the command's result and is shown by the
// windows that post such moves of that device, which keep it until the operator's next action
// there. The manual panel posts moves of every device.
void RefuseForSafety(TCarThread &t, const char *reason, int device)
{
    t.SetCommandResult(reason);
    const std::string text = reason;
    if (device == Carrier)
        t.CallWindow(&CAR_THREAD_WINDOWS::NositelSetup, [&](ICarrierSetupWindow &w) { w.ShowSafetyRefusal(text); });
    else if (device == Gripper)
        t.CallWindow(&CAR_THREAD_WINDOWS::ZahvatSetup, [&](IGripperSetupWindow &w) { w.ShowSafetyRefusal(text); });
    else
        t.CallWindow(&CAR_THREAD_WINDOWS::LiftSetup, [&](ILiftSetupWindow &w) { w.ShowSafetyRefusal(text); });
    t.CallWindow(&CAR_THREAD_WINDOWS::FormPult, [&](IManualPanel &w) { w.ShowSafetyRefusal(text); });
}

// The interlock's answer for a move of device: true when it may start, else refused.
bool Allowed(TCarThread &t, const char *refusal, int device)
{
    if (refusal)
        RefuseForSafety(t, refusal, device);
    return refusal == nullptr;
}

// Commands 4 and 16: the window's current setpoint into the working registers, then GO.
void WriteCurrentSetpointAndGo(TCarThread &t, int device, const Args &args)
{
    const bool carrier = device == Carrier;
    {
        auto hold = t.RecordsLock();
        (carrier ? t.Nositel.Ustawka : t.Zahvat.Ustawka) = args.Setpoint;
    }
    (carrier ? t.Nositel.FlagPos : t.Zahvat.FlagPos) = args.SetpointFlagPos;
    if (!IsSetpointValid(args.Setpoint)) {
        t.SetCommandResult(carrier ? "Ошибка в уставке носителя..." : "Ошибка в уставке захватчика...");
        return;
    }
    if (!t.WriteSetpoint(device)) {
        t.SetCommandResult(carrier ? "Ошибка записи уставки в носитель..."
                                   : "Ошибка записи уставки захватчика...");
        return;
    }
    if (carrier) {
        LT_CALIB lt;
        {
            auto hold = t.RecordsLock();
            lt = t.Nositel.Lt;
        }
        if (!Allowed(t, TInterlock(t).CarrierMayGo(SetpointReachCm(args.Setpoint, lt)), Carrier))
            return;
    } else if (!Allowed(t, TInterlock(t).GripperMayMove(), Gripper)) {
        return;
    }
    const bool ok = t.Exchange(device, "GO", carrier ? "X" : "Y", 1) && !t.ReplyRefused();
    if (carrier)
        t.SetCommandResult(ok ? manual_text::GoToFlagDone : manual_text::GoToFlagFailed);
    else
        t.SetCommandResult(ok ? "Команда начала операции  захватчика выполнена..."
                              : "Ошибка команды начала операции  захватчика...");
}

constexpr const char *FlagReadFailed = "Не удалось прочитать флаг в носителе...";

void ReadStoredFlag(TCarThread &t, int number, const Args &args)
{
    if (!t.ReadFlashSetpoint(args.FlagNo)) {
        t.SetCommandResult(FlagReadFailed);
        return;
    }
    if (number == 8) {
        t.SetCommandResult("Флаг в носителе успешно прочитан...");
    } else if (number == 9) {
        // The flag the carrier has just loaded is checked by the record the settings expect
        // for it, as a step's setpoint reader does.
        double target = -1;
        SETPOINT_RECORD expected;
        int flagPos = -1;
        if (t.LoadExpectedCarrierSetpoint(args.FlagNo, expected, flagPos) && IsSetpointValid(expected))
            target = SetpointReachCm(expected, t.NositelCopy().Lt);
        if (!Allowed(t, TInterlock(t).CarrierMayGo(target), Carrier))
            return;
        const bool ok = t.Exchange(Carrier, "GO", "CARGO=1", 1) && !t.ReplyRefused();
        t.SetCommandResult(ok ? manual_text::GoToFlagDone : manual_text::GoToFlagFailed);
    } else if (!t.ReadSetpointBack()) {
        t.SetCommandResult("Не удалось прочитать уставку командой READ UST");
    } else {
        SETPOINT_RECORD readBack;
        {
            auto hold = t.RecordsLock();
            readBack = t.Nositel.Ustawka;
        }
        const int flagNo = args.FlagNo;
        t.CallWindow(&CAR_THREAD_WINDOWS::NositelSetup,
                     [&](ICarrierSetupWindow &w) { w.CompareWithFlash(flagNo, readBack); });
        t.SetCommandResult("Уставка прочитана командами READ UST");
    }
}

void GripperRead(TCarThread &t, const Args &args)
{
    if (!AdamParamsCarried(args.ReadName)) {
        t.SetCommandResult(manual_text::ParamsRefused);
        return;
    }
    if (!t.Exchange(Gripper, "READ", args.ReadName, 1)) {
        t.SetCommandResult(manual_text::NoCommand);
        return;
    }
    const std::string value = t.Reply.value;
    if (args.ReadName == "DRUMPOROG") {
        const int n = std::atoi(value.c_str());
        int m;
        {
            auto hold = t.RecordsLock();
            LT_CALIB lt = t.Zahvat.Lt;
            m = static_cast<int>(std::trunc(lt.CodeToPos(lt.PosToCode(100) + n) - 100));
        }
        t.StatusText = std::to_string(m) + " см (" + std::to_string(n) + ")";
    } else {
        t.StatusText = value;
    }
    if (args.ReadName == "DRUMCNT") {
        const int point = std::atoi(value.c_str());
        t.CallWindow(&CAR_THREAD_WINDOWS::FormDrumGraph, [&](IDrumGraph &w) { w.AddPoint(point); });
    }
    const std::string text = t.StatusText;
    t.CallWindow(&CAR_THREAD_WINDOWS::FormVersion, [&](IValueWindow &w) { w.SetText(text); });
    t.SetCommandResult("Прочитано из захватчика...");
}

bool LiftMoveAllowed(TCarThread &t);

void LiftGoFloor(TCarThread &t, const Args &args)
{
    if (args.TargetFloor < 0 || args.TargetFloor > 2) {
        t.SetCommandResult("Ошибка в задании этажа подъёмнику...");
        return;
    }
    if (!LiftMoveAllowed(t))
        return;
    if (!t.Exchange(Lift, "GO", "F=" + std::to_string(args.TargetFloor), 1)) {
        t.SetCommandResult("Не удалось начать движение подъёмника...");
        return;
    }
    const bool started = std::strcmp(t.Reply.value, "1") == 0;
    if (started)
        t.WatchLiftMove();
    t.SetCommandResult(started ? "Началось движение подъёмника..." : "Подъёмник не может начать движение...");
}

void DriveAnswer(TCarThread &t)
{
    if (!t.Exchange(Lift, "MOTORANSWER", "Z", 1)) {
        t.SetCommandResult(manual_text::NoCommand);
        return;
    }
    const std::string answer = t.Reply.value;
    {
        auto hold = t.RecordsLock();
        t.DriveAnswer = answer;
    }
    t.CallWindow(&CAR_THREAD_WINDOWS::LiftSetup, [&](ILiftSetupWindow &w) { w.ShowDriveAnswer(answer); });
    t.SetCommandResult("Получен ответ...");
}

bool PollCommand(TCarThread &t, int device)
{
    bool ok;
    if (device == Carrier)
        ok = t.PollCarrierState(1);
    else if (device == Gripper)
        ok = t.PollGripperState(1);
    else
        ok = t.PollLiftState(1);
    t.Progress = ok ? 1 : 0;
    CAR_THREAD_WINDOWS *windows = &t.Windows();
    t.Sync([&] {
        if (device == Carrier) {
            if (ICarrierSetupWindow *w = windows->NositelSetup.Get())
                w->ShowCarrierState(ok, t.Nositel);
            if (IManualPanel *w = windows->FormPult.Get())
                w->ShowCarrierState(ok, t.Nositel);
        } else if (device == Gripper) {
            if (IGripperSetupWindow *w = windows->ZahvatSetup.Get())
                w->ShowGripperState(ok, t.Zahvat);
            if (IManualPanel *w = windows->FormPult.Get())
                w->ShowGripperState(ok, t.Zahvat);
        } else {
            if (ILiftSetupWindow *w = windows->LiftSetup.Get())
                w->ShowLiftState(ok, t.Lift);
            if (IManualPanel *w = windows->FormPult.Get())
                w->ShowLiftState(ok, t.Lift);
            if (IUnpackerPanel *w = windows->FormRaspak.Get())
                w->ShowLiftState(ok, t.Lift);
        }
    });
    return ok;
}

// ---- hand moves ----

constexpr int HandGuardStopRampMs = 100;
// The lift's platform comes to rest within this after its stop; a carrier on its way towards
// the lift's way is judged where it may be by then.
constexpr int LiftStopRunOutMs = 500;

using Clock = std::chrono::steady_clock;

double MsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The way a device read at `at` goes at cmPerMs (signed) before the look after this one can
// have stopped it, runOutMs after its stop included: the time since its reading (the states
// shown after a poll wait for the UI thread, a rule may ask another device), and two looks'
// time, each as long as the last one, this look's waits included.
double RunOutCm(double cmPerMs, Clock::time_point at, Clock::time_point lastLook, double runOutMs)
{
    const Clock::time_point now = Clock::now();
    return cmPerMs * (MsBetween(at, now) + 2 * MsBetween(lastLook, now) + runOutMs);
}

// A process telegram that runs its drive; the parameter telegrams and the stops move nothing.
bool RunsTheDrive(const std::string &hex, SEW_PD &telegram)
{
    return hex.size() == 2 * SEW_PD::Size && telegram.FromHex(hex.c_str()) &&
           telegram.ControlWord() == SEW_PD::ControlEnable;
}

bool StopHandDrive(TCarThread &t, int device, int driveAddress)
{
    SEW_PD stop(driveAddress);
    stop.Stop(driveAddress, HandGuardStopRampMs);
    return t.Exchange(device, "MOTORCMD", stop.ToHex(), ManyTries);
}

// A hand move of the carrier or the gripper (either way), watched until it stands: it is
// stopped before it passes limitCm (its end position, or the limit of a rule, whose reason the
// windows are then told; none for a move away from the lift or from home), and when a rule
// stops holding on its way. The move
// also ends (stopped) when another command is due, so that no move the thread has stopped
// watching runs on, and when it outlasts the move limit; the stops posted meanwhile go out at once.
struct HandGuard {
    int device;
    int driveAddress;
    double limitCm;
    const char *limitReason; // null: limitCm is the move's end position
    const char *failed;      // the result when its device stops answering
};

// The carrier's rules on its way, read in its own state (the gripper home, the lift at its
// floor) and in the lift's where the way crosses the platform's edge.
const char *CarrierRuleBroken(TCarThread &t, const HandGuard &g, double cm, double reachCm)
{
    TInterlock rules(t);
    if (!(t.Nositel.Flags & CARRIER_STATE::FlagGripperHome))
        return interlock_text::CarrierGripperOut;
    if (rules.CarrierInLiftWay(reachCm) && !(t.Nositel.Flags & CARRIER_STATE::FlagLiftPresent))
        return interlock_text::CarrierLiftAway;
    if (g.limitReason == nullptr && t.Setup().UseActuators && rules.ClearOfPlatform(cm) &&
        reachCm <= rules.PlatformEdgeCm() + 1 && !(t.PollLiftState(1) && t.Lift.ActuatorsOut()))
        return manual_text::ActuatorsNeeded;
    return nullptr;
}

void GuardHandMove(TCarThread &t, const HandGuard &g)
{
    const bool carrier = g.device == Carrier;
    // The position with the moment its reply came (stamped as it is decoded, before the poll
    // shows it): a position is never judged as if read when the windows were done with it.
    auto reading = [&] {
        auto hold = t.RecordsLock();
        const LT_CALIB &lt = carrier ? t.Nositel.Lt : t.Zahvat.Lt;
        return std::make_pair(lt.Position(), lt.sampleTime);
    };
    const uint32_t start = t.Now();
    double lastCm = reading().first;
    // It stood where it was read until its command went out, a moment ago.
    Clock::time_point lastAt = Clock::now();
    Clock::time_point lastLook = lastAt;
    double cmPerMs = 0; // towards the limit
    for (;;) {
        t.Pause(TCarThread::HandWatchMs);
        t.LookAtLiftMove();
        const bool commandDue = t.QueuedCommands() != 0;
        if (!PollCommand(t, g.device)) {
            StopHandDrive(t, g.device, g.driveAddress);
            t.SetCommandResult(g.failed);
            return;
        }
        const int state = carrier ? t.Nositel.State : t.Zahvat.State;
        if (state != (carrier ? CARRIER_STATE::DirectMotorState : GRIPPER_STATE::DirectMotorState))
            return; // it stands: the stop has been served or the device stopped by itself
        const auto [cm, at] = reading();
        const double ms = MsBetween(lastAt, at);
        if (ms > 0)
            cmPerMs = std::max(0.0, (lastCm - cm) / ms);
        // The stop's ramp run at full speed (a rule's limit is never reached) or slowing down
        // evenly (an end position is where the move comes to rest).
        const double rampMs = g.limitReason ? HandGuardStopRampMs : HandGuardStopRampMs / 2.0;
        const double safeReach = cm - RunOutCm(cmPerMs, at, lastLook, HandGuardStopRampMs);
        if (const char *broken = carrier ? CarrierRuleBroken(t, g, cm, safeReach) : TInterlock(t).GripperMayGoOn()) {
            StopHandDrive(t, g.device, g.driveAddress);
            RefuseForSafety(t, broken, g.device);
            return;
        }
        if (cm - RunOutCm(cmPerMs, at, lastLook, rampMs) <= g.limitCm) {
            // Short of an end position the stop goes when the move is due there, not at this
            // look: a late look would end it short, a later one past it.
            if (!g.limitReason && cmPerMs > 0) {
                const double dueMs = (cm - g.limitCm) / cmPerMs - rampMs - MsBetween(at, Clock::now());
                if (dueMs >= 1)
                    t.Pause(static_cast<int>(dueMs));
            }
            StopHandDrive(t, g.device, g.driveAddress);
            if (g.limitReason)
                RefuseForSafety(t, g.limitReason, g.device);
            return;
        }
        if (commandDue || t.Terminated() || t.Now() - start >= static_cast<uint32_t>(t.Timing().MoveLimitMs)) {
            StopHandDrive(t, g.device, g.driveAddress);
            return;
        }
        lastCm = cm;
        lastAt = at;
        lastLook = Clock::now();
    }
}

// Command 3. A hand move of the carrier starts only where the interlock lets it and is watched
// on its way; towards the lift it ends on the lift's flag or short of what a rule forbids.
void CarrierMotor(TCarThread &t, const Args &args)
{
    SEW_PD telegram;
    if (!RunsTheDrive(args.MotorText, telegram)) {
        RunPlain(t, CarrierMotorCommand, args);
        return;
    }
    // A run of negative speed goes towards the lift, by the drives' convention.
    const bool towardsLift = telegram.SpeedWord() < 0;
    double limitCm = 0;
    const char *limitReason = nullptr;
    if (!Allowed(t, TInterlock(t).CarrierMayRun(towardsLift, limitCm, limitReason), Carrier))
        return;
    if (!towardsLift) {
        limitCm = -std::numeric_limits<double>::infinity(); // going away it reaches no end position
        limitReason = nullptr;
    }
    if (RunPlain(t, CarrierMotorCommand, args))
        GuardHandMove(t, {Carrier, telegram.Address(), limitCm, limitReason, CarrierMotorCommand.failed});
}

// ---- lift moves ----

bool LiftMoveAllowed(TCarThread &t)
{
    return Allowed(t, TInterlock(t).LiftMayMove(), Lift);
}

// Commands 34, 37 and 38; a telegram of 34 that does not run the lift's drive always goes.
void LiftMove(TCarThread &t, const PlainCommand &c, const Args &args)
{
    SEW_PD telegram;
    const bool runs = c.number != 34 || RunsTheDrive(args.MotorText, telegram);
    if (runs && !LiftMoveAllowed(t))
        return;
    if (RunPlain(t, c, args) && runs)
        t.WatchLiftMove(c.number == 34 ? telegram.Address() : -1);
}

// A look at the lift's hand move the thread watches: it ends when the lift stands (or when the
// move has outlasted the move limit, stopped then), and the lift is stopped when a rule of its
// start stops holding. Until the lift's state shows the move (MovePauseMs at most) a lift
// standing still has not started yet.
void LookAtLiftMove(TCarThread &t)
{
    TCarThread::LIFT_WATCH &w = t.LiftWatch;
    const bool overdue = t.Now() - w.Start >= static_cast<uint32_t>(t.Timing().MoveLimitMs);
    if (!PollCommand(t, Lift) && !overdue)
        return; // looked at again next time
    TInterlock rules(t);
    if (rules.LiftStands() && !overdue) {
        if (w.SeenMoving || t.Now() - w.Start >= static_cast<uint32_t>(t.Timing().MovePauseMs))
            w.On = false;
        return;
    }
    w.SeenMoving = true;
    const char *broken = nullptr;
    if (!PollCommand(t, Carrier)) {
        broken = interlock_text::LiftStatesUnknown;
    } else {
        const double cm = rules.CarrierCm();
        Clock::time_point at;
        {
            auto hold = t.RecordsLock();
            at = t.Nositel.Lt.sampleTime;
        }
        double reach = cm;
        if (w.CarrierSeen && !rules.CarrierStands() && at > w.CarrierAt)
            reach = cm + RunOutCm((cm - w.CarrierCm) / MsBetween(w.CarrierAt, at), at, w.LookedAt,
                                  LiftStopRunOutMs);
        w.CarrierSeen = true;
        w.CarrierCm = cm;
        w.CarrierAt = at;
        w.LookedAt = Clock::now();
        broken = rules.LiftMayGoOn(reach);
    }
    if (!broken && !overdue)
        return;
    w.On = false;
    t.Exchange(Lift, "STOP", "Y", ManyTries);
    if (w.DriveAddress >= 0)
        StopHandDrive(t, Lift, w.DriveAddress);
    if (broken)
        RefuseForSafety(t, broken, Lift);
}

// ---- gripper moves and the actuators ----

// BACK, RESUME and the chains (21, 26, 22, 24) move the gripper or its pallet.
void GripperMove(TCarThread &t, const PlainCommand &c, const Args &args)
{
    if (Allowed(t, TInterlock(t).GripperMayMove(), Gripper))
        RunPlain(t, c, args);
}

// Command 42; its STOP is a stop command and always goes, a text the protocol cannot carry is
// refused before anything is asked.
void ActuatorsMove(TCarThread &t, const PlainCommand &c, const Args &args)
{
    if (args.ActuatorsText == "STOP" || !AdamParamsCarried(args.ActuatorsText) ||
        Allowed(t, TInterlock(t).ActuatorsMayMove(), Lift))
        RunPlain(t, c, args);
}

constexpr const char *GripperMotorFailed = "Ошибка команды управления мотором захватчика...";

// Command 15: the panel's gripper motor telegram goes out without waiting for a reply, so that
// a hand-driven move is never held up by a slow answer. A telegram that runs the drive starts
// only where the interlock lets it and is watched on its way; towards home it ends there.
void GripperMotor(TCarThread &t, const Args &args)
{
    if (!AdamParamsCarried(args.MotorText)) {
        t.SetCommandResult(manual_text::ParamsRefused);
        return;
    }
    SEW_PD telegram;
    const bool runs = RunsTheDrive(args.MotorText, telegram);
    if (runs && !Allowed(t, TInterlock(t).GripperMayMove(), Gripper))
        return;
    if (!AdamBuild(t.Request, Gripper, "MOTORCMD", args.MotorText)) {
        t.SetCommandResult(manual_text::NoCommand);
        return;
    }
    if (!t.SendUnanswered()) {
        t.SetCommandResult(manual_text::NoCommand);
        return;
    }
    t.SetCommandResult("Послана команда управления мотором захватчика...");
    // A run of negative speed goes towards home, as the carrier's goes towards the lift.
    if (runs)
        GuardHandMove(t, {Gripper, telegram.Address(),
                          telegram.SpeedWord() < 0 ? static_cast<double>(t.Setup().DistYOnNositel)
                                                   : -std::numeric_limits<double>::infinity(),
                          nullptr, GripperMotorFailed});
}

} // namespace

void InstallManualCommands(TCarThread &thread)
{
    using Routine = TCarThread::CommandRoutine;
    for (const PlainCommand &c : PlainCommands)
        thread.SetCommandRoutine(c.number,
                                 [&c](TCarThread &t, const MANUAL_COMMAND &m) { RunPlain(t, c, m.Args); });

    thread.SetCommandRoutine(3, [](TCarThread &t, const MANUAL_COMMAND &m) { CarrierMotor(t, m.Args); });
    thread.SetLiftWatchRoutine(LookAtLiftMove);
    for (const PlainCommand &c : LiftMoves)
        thread.SetCommandRoutine(c.number,
                                 [&c](TCarThread &t, const MANUAL_COMMAND &m) { LiftMove(t, c, m.Args); });
    for (const PlainCommand &c : GripperMoves)
        thread.SetCommandRoutine(c.number,
                                 [&c](TCarThread &t, const MANUAL_COMMAND &m) { GripperMove(t, c, m.Args); });
    thread.SetCommandRoutine(
        42, [](TCarThread &t, const MANUAL_COMMAND &m) { ActuatorsMove(t, ActuatorsCommand, m.Args); });

    thread.SetCommandRoutine(TCarThread::CmdPollCarrier,
                             [](TCarThread &t, const MANUAL_COMMAND &) { PollCommand(t, Carrier); });
    thread.SetCommandRoutine(TCarThread::CmdPollGripper,
                             [](TCarThread &t, const MANUAL_COMMAND &) { PollCommand(t, Gripper); });
    thread.SetCommandRoutine(TCarThread::CmdPollLift,
                             [](TCarThread &t, const MANUAL_COMMAND &) { PollCommand(t, Lift); });

    const Routine emergency = [](TCarThread &t, const MANUAL_COMMAND &) { t.EmergencyStop(); };
    thread.SetCommandRoutine(7, emergency);
    thread.SetCommandRoutine(20, emergency);
    thread.SetCommandRoutine(30, emergency);

    thread.SetCommandRoutine(
        4, [](TCarThread &t, const MANUAL_COMMAND &m) { WriteCurrentSetpointAndGo(t, Carrier, m.Args); });
    thread.SetCommandRoutine(
        16, [](TCarThread &t, const MANUAL_COMMAND &m) { WriteCurrentSetpointAndGo(t, Gripper, m.Args); });
    for (int n : {8, 9, 10})
        thread.SetCommandRoutine(
            n, [n](TCarThread &t, const MANUAL_COMMAND &m) { ReadStoredFlag(t, n, m.Args); });

    thread.SetCommandRoutine(5, [](TCarThread &t, const MANUAL_COMMAND &m) {
        t.ProgressMax = m.Args.ProgressMax;
        t.SetCommandResult(t.WriteCarrierFlags(m.Args.ProgressMax) ? manual_text::CarrierFlagsWritten
                                                                   : manual_text::CarrierFlagsFailed);
    });
    thread.SetCommandRoutine(17, [](TCarThread &t, const MANUAL_COMMAND &m) {
        t.ProgressMax = m.Args.ProgressMax;
        t.SetCommandResult(t.WriteGripperFlags(m.Args.ProgressMax) ? manual_text::GripperFlagsWritten
                                                                   : manual_text::GripperFlagsFailed);
    });
    thread.SetCommandRoutine(36, [](TCarThread &t, const MANUAL_COMMAND &m) {
        {
            auto hold = t.RecordsLock();
            t.Lift.Fast = m.Args.Fast;
            t.Lift.Slow = m.Args.Slow;
            t.Lift.UltraSlow = m.Args.UltraSlow;
        }
        t.SetCommandResult(t.WriteLiftSpeeds() ? manual_text::SpeedsWritten : manual_text::SpeedsWriteFailed);
    });
    thread.SetCommandRoutine(40, [](TCarThread &t, const MANUAL_COMMAND &) {
        t.SetCommandResult(t.ReadLiftSpeeds() ? manual_text::SpeedsRead : manual_text::SpeedsReadFailed);
    });
    thread.SetCommandRoutine(39, [](TCarThread &t, const MANUAL_COMMAND &m) {
        t.SetCommandResult(t.UpdateLiftFirmware(m.Args.FirmwareFile) ? manual_text::FirmwareDone
                                                                     : manual_text::FirmwareFailed);
    });

    thread.SetCommandRoutine(11, [](TCarThread &t, const MANUAL_COMMAND &) { ReadRestarts(t, Carrier); });
    thread.SetCommandRoutine(23, [](TCarThread &t, const MANUAL_COMMAND &) { ReadRestarts(t, Gripper); });
    thread.SetCommandRoutine(43, [](TCarThread &t, const MANUAL_COMMAND &) { ReadRestarts(t, Lift); });
    thread.SetCommandRoutine(12, [](TCarThread &t, const MANUAL_COMMAND &) {
        ReadVersion(t, Carrier, "Получена версия ПО носителя...");
    });
    thread.SetCommandRoutine(25, [](TCarThread &t, const MANUAL_COMMAND &) {
        ReadVersion(t, Gripper, "Получена версия ПО захватчика...");
    });
    thread.SetCommandRoutine(44, [](TCarThread &t, const MANUAL_COMMAND &) {
        ReadVersion(t, Lift, "Получена версия ПО подъёмника...");
    });

    thread.SetCommandRoutine(15, [](TCarThread &t, const MANUAL_COMMAND &m) { GripperMotor(t, m.Args); });
    thread.SetCommandRoutine(27, [](TCarThread &t, const MANUAL_COMMAND &m) { GripperRead(t, m.Args); });
    thread.SetCommandRoutine(32, [](TCarThread &t, const MANUAL_COMMAND &m) { LiftGoFloor(t, m.Args); });
    thread.SetCommandRoutine(35, [](TCarThread &t, const MANUAL_COMMAND &) { DriveAnswer(t); });
    thread.SetCommandRoutine(TCarThread::CmdPack, [](TCarThread &t, const MANUAL_COMMAND &m) {
        t.SetCommandResult(t.SendPack(m.Args.PackText, 1) ? "Началась операция распаковщика..."
                                                          : "Не удалось запустить операцию распаковщика...");
    });
}

// ---- the setpoint in the working registers, stored flags ----

bool TCarThread::WriteSetpoint(int device)
{
    SETPOINT_RECORD record;
    {
        auto hold = RecordsLock();
        record = device == Carrier ? Nositel.Ustawka : Zahvat.Ustawka;
    }
    const int address = device == Carrier ? Carrier : Gripper;
    auto write = [&](const std::string &text) {
        return Exchange(address, "WRITE", text, ManyTries) && std::atoi(Reply.value) != 0;
    };
    if (!write("USTR=" + SetpointBlockToHex(record.Right)))
        return false;
    if (!write("USTL=" + SetpointBlockToHex(record.Left)))
        return false;
    if (device != Carrier && !write("GET=" + std::to_string(record.Get)))
        return false;
    return true;
}

bool TCarThread::ReadFlashSetpoint(int flagNo)
{
    {
        auto hold = RecordsLock();
        ClearSetpoint(Nositel.Ustawka);
    }
    Nositel.FlagPos = -1;
    const std::string name = "X" + std::to_string(flagNo);
    if (!Exchange(Carrier, "READFLASH", name, ManyTries))
        return false;
    if (std::atoi(Reply.value) != 0)
        return true;
    SetStatus("Нет уставки в носителе:" + name);
    return false;
}

bool TCarThread::ReadSetpointBack()
{
    SETPOINT_BLOCK right;
    SETPOINT_BLOCK left;
    auto read = [&](const char *key, SETPOINT_BLOCK &block) {
        return Exchange(Carrier, "READ", key, 1) && std::strcmp(Reply.key, key) == 0 &&
               std::strlen(Reply.value) == 2 * SETPOINT_BLOCK::Size &&
               SetpointBlockFromHex(block, Reply.value);
    };
    const bool ok = read("USTR", right) && read("USTL", left);
    auto hold = RecordsLock();
    if (ok) {
        Nositel.Ustawka.Right = right;
        Nositel.Ustawka.Left = left;
    } else {
        ClearSetpoint(Nositel.Ustawka);
    }
    return ok;
}
