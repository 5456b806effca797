#include "control/manual_commands.h"

#include "control/car_thread.h"
#include "base/ini_file.h"
#include "control/commander.h"
#include "control/device_routines.h"
#include "control/setpoint.h"
#include "control/sew_telegram.h"
#include "model/setup_params.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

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
    {21, Gripper, "BACK", "Y", nullptr, 1, true, "Начался возврат захватчика...",
     "Ошибка команды возврата захватчика..."},
    {22, Gripper, "WRITE", "CHAIN=1", nullptr, 1, true, "Цепи захватчика включенв налево...",
     "Ошибка управления цепями захватчика..."},
    {24, Gripper, "WRITE", "CHAIN=2", nullptr, 1, true, "Цепи захватчика включенв направо...",
     "Ошибка управления цепями захватчика..."},
    {26, Gripper, "RESUME", "Y", nullptr, 1, true, "Продолжена операция захватчика...",
     "Ошибка продолжения операции захватчика..."},
    // The lift's STOP and RESET carry "Y"; its STOP answer is not a flag.
    {28, Lift, "STOP", "Y", nullptr, 1, false, "Подъёмник остановлен...",
     "Не удалось остановить подъёмник..."},
    {29, Lift, "RESET", "Y", nullptr, 1, true, "Выполнен сброс ошибок подъёмника...",
     "Ошибка команды сброса ошибок подъёмника..."},
    {41, Lift, "WRITE", nullptr, &Args::WriteText, ManyTries, true, "Выполнена запись...",
     "Не удалось выполнить запись..."},
    {42, Lift, "ACTUATORS", nullptr, &Args::ActuatorsText, 1, true, "Команда выполнена успешно...",
     manual_text::NoCommand},
};

// The commands that move the carrier by hand or the lift, each checked before it goes out.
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

double CarrierPositionCm(TCarThread &t)
{
    auto hold = t.RecordsLock();
    return t.Nositel.Lt.Position();
}

// The lift's platform reaches DistXOnLift + 10: at that border the platform's rails meet the
// floor's, so a carrier standing there, or below it, is on the platform. Positions count in
// whole centimetres, the nearest to the reading: one a fraction of a centimetre past the edge
// (the rangefinder's own step) is still at it.
double PlatformEdgeCm(TCarThread &t)
{
    return t.Setup().DistXOnLift + 10;
}

bool ClearOfPlatform(TCarThread &t, double cm)
{
    return std::round(cm) > PlatformEdgeCm(t);
}

// What a refusal for safety stopped: the carrier's or the lift's move.
enum class Refused { CarrierMove, LiftMove };

// A move refused for safety: the reason becomes the command's result and is shown by the
// windows that post such moves, which keep it until the operator's next action there.
void RefuseForSafety(TCarThread &t, const char *reason, Refused what)
{
    t.SetCommandResult(reason);
    const std::string text = reason;
    if (what == Refused::CarrierMove)
        t.CallWindow(&CAR_THREAD_WINDOWS::NositelSetup, [&](ICarrierSetupWindow &w) { w.ShowSafetyRefusal(text); });
    else
        t.CallWindow(&CAR_THREAD_WINDOWS::LiftSetup, [&](ILiftSetupWindow &w) { w.ShowSafetyRefusal(text); });
    t.CallWindow(&CAR_THREAD_WINDOWS::FormPult, [&](IManualPanel &w) { w.ShowSafetyRefusal(text); });
}

// The carrier crosses onto the lift's platform (on its way to a target on it, or from a
// position on it) only over extended actuators. Its position and the lift's state are read
// now: the last known ones may be minutes old, or not known yet. targetCm < 0: the target is
// not known, which counts as a crossing.
bool CarrierMayCross(TCarThread &t, double targetCm)
{
    if (!t.Setup().UseActuators)
        return true;
    if (ClearOfPlatform(t, targetCm) && t.PollCarrierState(1) && ClearOfPlatform(t, CarrierPositionCm(t)))
        return true;
    return t.PollLiftState(1) && t.Lift.ActuatorsOut();
}

// How near the lift a setpoint may take the carrier: the lower of its two stop codes, as far as
// the carrier runs when it misses the flag. The middle of the two is no bound: near the lift
// the left block's stop is cut at the track's start, which moves the middle out past the flag.
double SetpointReachCm(const SETPOINT_RECORD &record, LT_CALIB lt) // a copy: the conversion updates its speed fields
{
    return std::trunc(std::min(lt.CodeToPos(record.Right.StopCode), lt.CodeToPos(record.Left.StopCode)));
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
        if (!CarrierMayCross(t, SetpointReachCm(args.Setpoint, lt))) {
            RefuseForSafety(t, manual_text::ActuatorsNeeded, Refused::CarrierMove);
            return;
        }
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
        if (!CarrierMayCross(t, target)) {
            RefuseForSafety(t, manual_text::ActuatorsNeeded, Refused::CarrierMove);
            return;
        }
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
    t.SetCommandResult(std::strcmp(t.Reply.value, "1") == 0 ? "Началось движение подъёмника..."
                                                            : "Подъёмник не может начать движение...");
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

// Command 15: the panel's gripper motor telegram goes out without waiting for a reply, so that
// a hand-driven move is never held up by a slow answer.
void GripperMotor(TCarThread &t, const Args &args)
{
    if (!AdamParamsCarried(args.MotorText)) {
        t.SetCommandResult(manual_text::ParamsRefused);
        return;
    }
    if (!AdamBuild(t.Request, Gripper, "MOTORCMD", args.MotorText)) {
        t.SetCommandResult(manual_text::NoCommand);
        return;
    }
    if (!t.SendUnanswered()) {
        t.SetCommandResult(manual_text::NoCommand);
        return;
    }
    t.SetCommandResult("Послана команда управления мотором захватчика...");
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

// ---- hand moves of the carrier ----

constexpr int HandWatchSliceMs = 20;   // between two looks at a guarded hand move
constexpr int HandStartMarginCm = 3;   // closer than this to the platform a hand move towards it never starts
constexpr int HandGuardStopRampMs = 100;

// A process telegram that runs its drive; the parameter telegrams and the stops move nothing.
bool RunsTheDrive(const std::string &hex, SEW_PD &telegram)
{
    return hex.size() == 2 * SEW_PD::Size && telegram.FromHex(hex.c_str()) &&
           telegram.ControlWord() == SEW_PD::ControlEnable;
}

bool StopHandDrive(TCarThread &t, int driveAddress)
{
    SEW_PD stop(driveAddress);
    stop.Stop(driveAddress, HandGuardStopRampMs);
    return t.Exchange(Carrier, "MOTORCMD", stop.ToHex(), ManyTries);
}

// The carrier runs towards the lift by hand with the actuators in: it is watched until it
// stands, and stopped before it reaches the platform. The move also ends (stopped) when another
// command is due, so that no move the thread has stopped watching runs on, and when it outlasts
// the move limit; the stops posted meanwhile go out at once.
void GuardHandMove(TCarThread &t, int driveAddress)
{
    using Clock = std::chrono::steady_clock;
    const double border = PlatformEdgeCm(t);
    const uint32_t start = t.Now();
    double lastCm = CarrierPositionCm(t);
    Clock::time_point lastLook = Clock::now();
    double cmPerMs = 0; // towards the lift
    for (;;) {
        t.Pause(HandWatchSliceMs);
        const bool commandDue = t.QueuedCommands() != 0;
        if (!PollCommand(t, Carrier)) {
            StopHandDrive(t, driveAddress);
            t.SetCommandResult(CarrierMotorCommand.failed);
            return;
        }
        if (t.Nositel.State != CARRIER_STATE::DirectMotorState)
            return; // it stands: the stop has been served or the carrier stopped by itself
        const Clock::time_point now = Clock::now();
        const double ms = std::chrono::duration<double, std::milli>(now - lastLook).count();
        const double cm = CarrierPositionCm(t);
        if (ms > 0)
            cmPerMs = std::max(0.0, (lastCm - cm) / ms);
        // The way it goes before the next look can stop it: two looks' time and the stop's ramp.
        const double ahead = cmPerMs * (2 * ms + HandGuardStopRampMs);
        if (cm - ahead <= border + 1) {
            StopHandDrive(t, driveAddress);
            RefuseForSafety(t, manual_text::ActuatorsNeeded, Refused::CarrierMove);
            return;
        }
        if (commandDue || t.Terminated() || t.Now() - start >= static_cast<uint32_t>(t.Timing().MoveLimitMs)) {
            StopHandDrive(t, driveAddress);
            return;
        }
        lastCm = cm;
        lastLook = now;
    }
}

// Command 3. A hand move never takes the carrier across the platform's edge while the
// actuators are in: it does not start on the platform or at its edge, whichever way it goes;
// towards the lift it does not start near the edge, and is stopped before it gets there.
void CarrierMotor(TCarThread &t, const Args &args)
{
    SEW_PD telegram;
    if (!t.Setup().UseActuators || !RunsTheDrive(args.MotorText, telegram) ||
        (t.PollLiftState(1) && t.Lift.ActuatorsOut())) {
        RunPlain(t, CarrierMotorCommand, args);
        return;
    }
    if (!t.PollCarrierState(1)) {
        t.SetCommandResult(CarrierMotorCommand.failed);
        return;
    }
    // A run of negative speed goes towards the lift, by the drives' convention.
    const bool towardsLift = telegram.SpeedWord() < 0;
    const double cm = CarrierPositionCm(t);
    if (!ClearOfPlatform(t, cm) || (towardsLift && cm < PlatformEdgeCm(t) + HandStartMarginCm)) {
        RefuseForSafety(t, manual_text::ActuatorsNeeded, Refused::CarrierMove);
        return;
    }
    if (RunPlain(t, CarrierMotorCommand, args) && towardsLift)
        GuardHandMove(t, telegram.Address());
}

// ---- lift moves ----

constexpr const char *LiftWayBlocked = "Носитель в зоне подъёмника: движение подъёмника запрещено...";
constexpr const char *LiftGripperOut = "Захватчик не на носителе: движение подъёмника запрещено...";
constexpr const char *LiftPositionsUnknown =
    "Нет связи с носителем или захватчиком: движение подъёмника запрещено...";

// The lift moves only with the carrier wholly on its platform, the gripper home on it, or
// wholly clear of the lift's way, by states read now. Null when it may move, else the reason.
const char *LiftMayMove(TCarThread &t)
{
    if (!t.PollCarrierState(1))
        return LiftPositionsUnknown;
    TDeviceRoutines positions(t);
    if (positions.CarrierNearLift())
        return LiftWayBlocked;
    if (!positions.CarrierOnLift())
        return nullptr;
    if (!t.PollGripperState(1))
        return LiftPositionsUnknown;
    return positions.GripperHome() ? nullptr : LiftGripperOut;
}

bool LiftMoveAllowed(TCarThread &t)
{
    const char *refusal = LiftMayMove(t);
    if (refusal)
        RefuseForSafety(t, refusal, Refused::LiftMove);
    return refusal == nullptr;
}

// Commands 34, 37 and 38; a telegram of 34 that does not run the lift's drive always goes.
void LiftMove(TCarThread &t, const PlainCommand &c, const Args &args)
{
    SEW_PD telegram;
    if ((c.number == 34 && !RunsTheDrive(args.MotorText, telegram)) || LiftMoveAllowed(t))
        RunPlain(t, c, args);
}

} // namespace

void InstallManualCommands(TCarThread &thread)
{
    using Routine = TCarThread::CommandRoutine;
    for (const PlainCommand &c : PlainCommands)
        thread.SetCommandRoutine(c.number,
                                 [&c](TCarThread &t, const MANUAL_COMMAND &m) { RunPlain(t, c, m.Args); });

    thread.SetCommandRoutine(3, [](TCarThread &t, const MANUAL_COMMAND &m) { CarrierMotor(t, m.Args); });
    for (const PlainCommand &c : LiftMoves)
        thread.SetCommandRoutine(c.number,
                                 [&c](TCarThread &t, const MANUAL_COMMAND &m) { LiftMove(t, c, m.Args); });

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
