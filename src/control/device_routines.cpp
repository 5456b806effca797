/*
 * Moves a lift, a carrier and a gripper by text requests and follows them by polling until the
 * device reports done, an error, a stop or a time limit. A typical move clears a standing error,
 * passes the hand-job interlock, loads a setpoint where one is needed, sends GO and then loops
 * over status polls. Carrier moves depend on the lift standing at a floor, docked or with its
 * actuators out. Gripper operations also move the pallet in the warehouse model, and the fields
 * they leave behind let ReturnGripper, followed by CheckReturnResult, settle an interrupted
 * operation.
 */
#include "control/device_routines.h"

#include "base/error_catalogue.h"
#include "base/ini_file.h"
#include "control/interlock.h"
#include "control/setpoint.h"
#include "model/setup_params.h"
#include "model/unpacker.h"
#include "model/warehouse.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace
{

constexpr int LiftAddress = 3;
constexpr int CarrierAddress = 1;
constexpr int GripperAddress = 2;
constexpr int Tries = 0; // the step's tries
// Complete moves to the target floor, the first included, before MoveLiftToFloor gives up with
// 228.
constexpr int MaxLiftMoves = 3;
// Bounds two separate loops: the searches within one FindFloorFlag call, and the calls to it that
// MoveCarrierToStop makes while it looks for docking.
constexpr int MaxFlagSearches = 3;
// Outer edge of the zone where a carrier that has left the platform still counts as being in the
// lift's way.
constexpr int LiftNearCm = 260;
constexpr int OnLiftMarginCm = 10;
constexpr int HomeMarginCm = 8;
constexpr int ClearWayStop = 3;
// What a wait ends with when its device stopped without an error byte of its own.
constexpr int LiftStopError = 2;       // the lift stopped by the operator
constexpr int LiftNoFloorError = 8;    // no floor flag found: the platform never arrived
constexpr int ActuatorsOutError = 13;  // the actuators do not come out
constexpr int GripperStopError = 106;  // the gripper stopped by the operator
constexpr int GripperNoMoveError = 109; // the gripper does not move
// The gripper's report at the end of an emergency return: back with a pallet, back without one.
constexpr int ReturnedWithCargoError = 116;
constexpr int ReturnedEmptyError = 117;

} // namespace

void TDeviceRoutines::Sleep(int ms) const
{
    t.Pause(ms); // stops posted meanwhile go out at once
}

// atoi gives 0 for text that is not a number, so a malformed reply reads like a refusal in the
// methods that test for 0. The value belongs to the latest exchange and must be read before
// another request is sent.
int TDeviceRoutines::ReplyValue() const
{
    return std::atoi(t.Reply.value);
}

double TDeviceRoutines::CarrierCm() const
{
    auto hold = t.RecordsLock();
    return t.Nositel.Lt.Position();
}

double TDeviceRoutines::GripperCm() const
{
    auto hold = t.RecordsLock();
    return t.Zahvat.Lt.Position();
}

void TDeviceRoutines::SetPlace(PALETA *place, int number, int weight)
{
    if (place)
        place->SetCargo(number, weight);
}

// ---- requests ----

bool TDeviceRoutines::HandMoveAllowed(HandMove move)
{
    // The interlock is consulted only for hand jobs; other jobs pass straight through.
    if (!t.HandJob)
        return true;
    // The first refusal sticks: while HandRefusal is set, further moves are turned down without
    // evaluating the rules again.
    if (t.HandRefusal)
        return false;
    TInterlock rules(t);
    const char *refusal = nullptr;
    switch (move) {
    case HandMove::Carrier: {
        // Where the setpoint just read takes it; a setpoint not known counts as one into the
        // lift's way and across the platform's edge.
        SETPOINT_RECORD record;
        LT_CALIB lt;
        {
            // Setpoint and calibration are copied under one lock so they belong together, and the
            // rules then run without holding it.
            auto hold = t.RecordsLock();
            record = t.Nositel.Ustawka;
            lt = t.Nositel.Lt;
        }
        refusal = rules.CarrierMayGo(IsSetpointValid(record) ? SetpointReachCm(record, lt) : -1);
        break;
    }
    case HandMove::Lift:
        refusal = rules.LiftMayMove();
        break;
    case HandMove::Gripper:
        refusal = rules.GripperMayMove();
        break;
    case HandMove::Actuators:
        refusal = rules.ActuatorsMayMove();
        break;
    }
    if (!refusal)
        return true;
    t.HandRefusal = refusal;
    t.LastError = TCarThread::InterlockRefusedError;
    t.SetStatus(refusal);
    const std::string text = refusal;
    t.Sync([&th = t, text] {
        if (th.Events.OnCheckRefusal)
            th.Events.OnCheckRefusal(text);
    });
    return false;
}

bool TDeviceRoutines::ResetLift()
{
    return t.Exchange(LiftAddress, "RESET", "Y", Tries);
}

bool TDeviceRoutines::ResetCarrier()
{
    // The poll after the reset refreshes the carrier record, so callers that go on to test its
    // flags or error do not judge the state from before the reset.
    return t.Exchange(CarrierAddress, "RESET", "X", Tries) && t.CheckCarrier(true);
}

bool TDeviceRoutines::ResetGripper()
{
    if (!t.Exchange(GripperAddress, "RESET", "Y", Tries))
        return false;
    if (ReplyValue() != 0)
        return true;
    t.SetStatus(std::string("Ошибка в ответе от захватчика...") + t.Reply.text);
    t.SetError(203);
    return false;
}

bool TDeviceRoutines::StopLift()
{
    return t.Exchange(LiftAddress, "STOP", "Y", Tries);
}

bool TDeviceRoutines::Overdue(uint32_t start, bool &stopped) const
{
    // Reports true once per move: setting stopped makes later calls return false, so the stop
    // request is not repeated at each poll. With 32-bit ticks the unsigned difference survives a
    // wrap: start 0xFFFFFFF0 and now 0x10 give 32 ms.
    if (stopped || t.Now() - start <= static_cast<uint32_t>(t.Timing().MoveLimitMs))
        return false;
    stopped = true;
    return true;
}

bool TDeviceRoutines::StopCarrier()
{
    return t.Exchange(CarrierAddress, "STOP", "X", Tries);
}

bool TDeviceRoutines::StopGripper()
{
    return t.Exchange(GripperAddress, "STOP", "Y", Tries);
}

bool TDeviceRoutines::LiftGo(const std::string &param)
{
    if (!HandMoveAllowed(HandMove::Lift))
        return false;
    if (!t.Exchange(LiftAddress, "GO", param, Tries))
        return false;
    if (ReplyValue() != 0) {
        t.SetStatus("Началось движение подъёмника...");
        return true;
    }
    // A zero reply means the lift did not start. The poll that follows takes in its current state;
    // its result does not alter the failure returned.
    t.SetError(208);
    t.CheckLift(true);
    return false;
}

bool TDeviceRoutines::LiftGoFloor(int floor)
{
    // The controller gets the floor counted from 0, while the status texts of MoveLiftToFloor show
    // floor + 1: floor 2 is sent as "F=2" and shown as 3.
    return LiftGo("F=" + std::to_string(floor));
}

bool TDeviceRoutines::CarrierGo()
{
    if (!HandMoveAllowed(HandMove::Carrier))
        return false;
    if (!t.Exchange(CarrierAddress, "GO", "X", Tries))
        return false;
    if (ReplyValue() != 0) {
        t.SetStatus("Началось движение носителя...");
        return true;
    }
    t.CheckCarrier(true);
    t.SetStatus("Не удалось начать движение носителя...");
    t.SetError(209);
    return false;
}

bool TDeviceRoutines::GripperGo()
{
    if (!HandMoveAllowed(HandMove::Gripper))
        return false;
    if (!t.Exchange(GripperAddress, "GO", "Z", Tries))
        return false;
    if (ReplyValue() != 0) {
        t.SetStatus("Началось движение захватчика...");
        return true;
    }
    t.SetStatus("Не удалось начать движение захватчика...");
    t.SetError(210);
    return false;
}

bool TDeviceRoutines::GripperBack()
{
    if (!HandMoveAllowed(HandMove::Gripper))
        return false;
    if (!t.Exchange(GripperAddress, "BACK", "Y", Tries))
        return false;
    // A refused return sets no error code here, unlike GripperGo; the caller learns of it from the
    // false result alone.
    if (ReplyValue() == 0)
        return false;
    t.SetStatus("Начался возврат захватчика на носитель...");
    return true;
}

bool TDeviceRoutines::ResumeGripper()
{
    if (!HandMoveAllowed(HandMove::Gripper))
        return false;
    if (!t.Exchange(GripperAddress, "RESUME", "Y", Tries))
        return false;
    // A zero reply is not final: the gripper is polled, and a successful check still counts as
    // resumed.
    return ReplyValue() != 0 || t.CheckGripper(true);
}

bool TDeviceRoutines::ReadCarrierSetpoint(int stop)
{
    {
        // The old setpoint is wiped before the request, so a failed read cannot leave the previous
        // stop's target for the interlock in CarrierGo to judge by.
        auto hold = t.RecordsLock();
        ClearSetpoint(t.Nositel.Ustawka);
        t.Nositel.FlagPos = -1;
    }
    const std::string name = "X" + std::to_string(stop);
    if (!t.Exchange(CarrierAddress, "READFLASH", name, Tries))
        return false;
    if (ReplyValue() != 0) {
        SETPOINT_RECORD record;
        int flagPos = -1;
        // The controller has accepted the stop even when no expected record can be loaded. The
        // step then still succeeds with the record left cleared, which HandMoveAllowed treats as
        // an unknown target.
        if (t.LoadExpectedCarrierSetpoint(stop, record, flagPos)) {
            auto hold = t.RecordsLock();
            t.Nositel.Ustawka = record;
            t.Nositel.FlagPos = flagPos;
        }
        return true;
    }
    t.CheckCarrier(true);
    t.SetStatus("Нет уставки в носителе:" + name);
    t.SetError(56);
    return false;
}

bool TDeviceRoutines::ReadGripperSetpoint(int stop, bool take)
{
    {
        auto hold = t.RecordsLock();
        ClearSetpoint(t.Zahvat.Ustawka);
        t.Zahvat.FlagPos = -1;
    }
    // The name joins stop and direction, for example "Y4GET" for a take and "Y4PUT" for a put at
    // stop 4, because the two directions have separate setpoints.
    const std::string name = "Y" + std::to_string(stop) + (take ? "GET" : "PUT");
    if (!t.Exchange(GripperAddress, "READFLASH", name, Tries))
        return false;
    if (ReplyValue() != 0) {
        if (TFastIniFile *file = t.Settings()) {
            // The calibration is copied first so that the settings lookup runs without the records
            // lock. Setpoint and flag position are then published together under it.
            LT_CALIB calibration;
            {
                auto hold = t.RecordsLock();
                calibration = t.Zahvat.Lt;
            }
            SETPOINT_RECORD record;
            int flagPos = -1;
            LoadGripperSetpointFromIni(*file, record, flagPos, stop, take, calibration);
            auto hold = t.RecordsLock();
            t.Zahvat.Ustawka = record;
            t.Zahvat.FlagPos = flagPos;
        }
        return true;
    }
    t.SetStatus("Нет уставки в захватчике:" + name);
    t.SetError(105);
    return false;
}

bool TDeviceRoutines::ReadGripperValue(const std::string &name)
{
    if (!t.Exchange(GripperAddress, "READ", name, Tries))
        return false;
    // The reply must echo the requested key, or a value belonging to something else could be taken
    // for this one. On success the value stays in the reply, where the caller fetches it with
    // ReplyValue.
    if (t.Reply.hasKeyValue && name == t.Reply.key)
        return true;
    t.SetError(203);
    return false;
}

bool TDeviceRoutines::WriteGripperValue(const std::string &text)
{
    if (!t.Exchange(GripperAddress, "WRITE", text, Tries))
        return false;
    if (ReplyValue() != 0)
        return true;
    t.SetError(203);
    return false;
}

// ---- error handling before a step ----

namespace
{

void LogPowerApplied(TCarThread &t, int address, int code)
{
    // The counter and a copy of the job are taken before the handler is called, so the logged
    // entry describes the moment of the error. Callers do this before they reset the device.
    const int counter = t.ReadRestartCounter(address);
    const CARGO_OPERATION job = t.CurrentJob;
    t.Sync([&t, code, counter, job] {
        if (t.Events.LogCarError)
            t.Events.LogCarError(code, counter, job);
    });
}

} // namespace

bool TDeviceRoutines::HandleLiftError()
{
    // With false the poll succeeds even when an error byte is set, which leaves the byte to be
    // judged here.
    if (!t.CheckLift(false))
        return false;
    const int error = t.Lift.Error;
    if (error == 0)
        return true;
    if (error == 15)
        LogPowerApplied(t, LiftAddress, error);
    // A fatal error is recorded and the lift is reset, but the step still ends, whatever the reset
    // returned. A lesser error lets the step continue once the reset succeeds.
    if (t.Lift.IsFatalError()) {
        t.SetError(error);
        ResetLift();
        return false;
    }
    return ResetLift();
}

bool TDeviceRoutines::HandleCarrierError()
{
    if (!t.CheckCarrier(false))
        return false;
    const int error = t.Nositel.Error;
    if (error == 0)
        return true;
    if (error == 64)
        LogPowerApplied(t, CarrierAddress, error);
    // Unlike the lift, the fatal code is recorded only after a successful reset; if the reset
    // fails, only what the reset itself raised remains.
    if (t.Nositel.IsFatalError()) {
        if (ResetCarrier())
            t.SetError(error);
        return false;
    }
    return ResetCarrier() && t.CheckCarrier(false);
}

bool TDeviceRoutines::HandleGripperError()
{
    if (!t.CheckGripper(false))
        return false;
    const int error = t.Zahvat.Error;
    if (error == 0)
        return true;
    if (error == 121)
        LogPowerApplied(t, GripperAddress, error);
    if (t.Zahvat.IsFatalError()) {
        if (ResetGripper())
            t.SetError(error);
        return false;
    }
    // ResetGripper does not poll, so this check is what replaces the record that still holds the
    // old error.
    return ResetGripper() && t.CheckGripper(false);
}

// ---- lift ----

namespace
{

void AnnounceLiftFloor(TCarThread &t, int floor)
{
    t.EventValue = floor;
    t.Sync([&t, floor] {
        if (t.Events.OnLiftFloor)
            t.Events.OnLiftFloor(floor);
    });
}

} // namespace

bool TDeviceRoutines::WaitDocking()
{
    // Judges the lift record from the latest poll, so the caller must have polled beforehand. A
    // platform between floors cannot dock, and waiting would be pointless.
    if (!t.Lift.AtFloor())
        return false;
    // The input is tested before the first sleep, so a docked lift costs no delay. Running out of
    // tries sets no error, because ClearLiftZone and MoveCarrierToStop still have other ways to go
    // on.
    for (int i = 0; i < t.Timing().DockingTries; ++i) {
        if (t.Lift.Inputs & LIFT_STATE::InDocking)
            return true;
        if (Stopped())
            return false;
        Sleep(t.Timing().DockingPollMs);
        if (!t.CheckLift(false))
            return false;
    }
    return false;
}

bool TDeviceRoutines::CheckDocking()
{
    if (!t.CheckLift(false))
        return false;
    if (WaitDocking())
        return true;
    t.SetStatus("Нет состыковки путей с подъёмником");
    t.SetError(207);
    return false;
}

bool TDeviceRoutines::MoveLiftToFloor(int floor)
{
    WAREHOUSE &m = t.Model();
    const std::string floorText = std::to_string(floor + 1);
    int moves = 0;
    // Each pass is one complete GO, with the inner loop following it to its end. A pass that ends
    // at the wrong floor or undocked leads to another move, which starts from the floor the lift
    // then reports.
    for (;;) {
        if (t.Lift.Error != 0 && !ResetLift())
            return false;
        // Floor -1 means the position is unknown, and no direction can be derived from it until a
        // floor flag has been found.
        if (t.Lift.Floor() == -1 && !FindFloorFlag())
            return false;
        const int from = t.Lift.Floor();
        t.NositelFloor = from;
        // The direction is remembered because FindFloorFlag starts by reversing it. A move from
        // floor 1 to 4 leaves LiftUp at 1; a repeat on the same floor leaves it unchanged.
        if (from < floor)
            t.LiftUp = 1;
        else if (from > floor)
            t.LiftUp = 0;
        if (!LiftGoFloor(floor))
            return false;
        m.LiftMoves += 1;
        const uint32_t start = t.Now();
        WaitStop stop;
        // State 0 can mean not yet started or already stopped. Once a nonzero state has been seen,
        // a later 0 is read as a stop; before that, the loop simply keeps polling.
        bool moving = false;
        for (;;) {
            if (!t.CheckLift(true)) {
                m.LiftSeconds += WholeSeconds(start);
                return false;
            }
            const int state = t.Lift.State;
            if (state == LIFT_STATE::DoneState)
                break;
            if (state == 0 && moving) {
                // The platform stopped on its way without an error byte.
                m.LiftSeconds += WholeSeconds(start);
                // A stop sent by WaitForNextPoll has left its reason in stop.code, 2 for the
                // operator or 8 for the time limit. A standstill with no such reason is reported
                // as 8.
                t.SetError(stop.code != 0 ? stop.code : LiftNoFloorError);
                return false;
            }
            moving = moving || state != 0;
            if (Stopped())
                return false;
            if (!WaitForNextPoll(false, start, stop, LiftStopError, LiftNoFloorError)) {
                m.LiftSeconds += WholeSeconds(start);
                return false;
            }
        }
        ++moves;
        m.LiftSeconds += WholeSeconds(start);
        t.SetStatus("Успешно завершено движение на этаж " + floorText);
        // Inertia can carry the platform past its sensors after it reports done, so the floor and
        // docking inputs are judged from a second poll made after this pause.
        if (!t.WaitServingPack(t.Timing().MovePauseMs))
            return false;
        if (!t.CheckLift(true))
            return false;
        const bool docked = (t.Lift.Inputs & LIFT_STATE::InDocking) != 0;
        // Only the target floor counts: a stale "done" or a stop at another floor must never
        // let the carrier drive into that floor's row.
        if (t.Lift.Floor() == floor && docked) {
            AnnounceLiftFloor(t, floor);
            return true;
        }
        t.SetStatus(docked ? "Пропущен датчик этажа из-за инерции..."
                           : "Пропущен датчик состыковки из-за инерции...");
        if (moves >= MaxLiftMoves) {
            t.SetError(228);
            return false;
        }
        t.SetStatus("Повторное движение на этаж " + floorText);
    }
}

bool TDeviceRoutines::FindFloorFlag()
{
    if (!HandleLiftError())
        return false;
    WAREHOUSE &m = t.Model();
    // Searches first against the last direction, since a lift that has lost its flag has probably
    // run past it: after an upward move 1 - 1 = 0 selects DOWNFLAG. LiftUp must therefore hold 0
    // or 1.
    t.LiftUp = 1 - t.LiftUp;
    int tries = 0;
    for (;;) {
        const std::string param = t.LiftUp == 1 ? "UPFLAG" : "DOWNFLAG";
        ++tries;
        if (t.Lift.Error != 0 && !ResetLift())
            return false;
        if (!LiftGo(param))
            return false;
        m.LiftMoves += 1;
        const uint32_t start = t.Now();
        WaitStop stop;
        bool moving = false;
        bool again = false;
        for (;;) {
            if (!t.CheckLift(false)) {
                m.LiftSeconds += WholeSeconds(start);
                return false;
            }
            const int error = t.Lift.Error;
            if (error != 0) {
                m.LiftSeconds += WholeSeconds(start);
                // Errors 9 and 10 turn the search round, 9 downwards and 10 upwards. With a limit
                // of 3, the first two such errors start another search and the third is recorded
                // as a failure.
                if (tries >= MaxFlagSearches || (error != 9 && error != 10)) {
                    t.SetError(error);
                    return false;
                }
                if (error == 9) {
                    t.SetStatus("Переподъём ...");
                    t.LiftUp = 0;
                } else {
                    t.SetStatus("Переспуск ...");
                    t.LiftUp = 1;
                }
                // Leaves the polling loop without announcing a floor. The error byte is still set,
                // so the next pass resets the lift before it moves.
                again = true;
                break;
            }
            const int state = t.Lift.State;
            if (state == LIFT_STATE::DoneState)
                break;
            if (state == 0 && moving) {
                m.LiftSeconds += WholeSeconds(start);
                t.SetError(stop.code != 0 ? stop.code : LiftNoFloorError);
                return false;
            }
            moving = moving || state != 0;
            if (Stopped())
                return false;
            if (!WaitForNextPoll(false, start, stop, LiftStopError, LiftNoFloorError)) {
                m.LiftSeconds += WholeSeconds(start);
                return false;
            }
        }
        if (again)
            continue;
        AnnounceLiftFloor(t, t.Lift.Floor());
        m.LiftSeconds += WholeSeconds(start);
        // Finding the flag is not sufficient for the carrier's path: the search succeeds only if
        // the docking input comes on as well.
        return CheckDocking();
    }
}

bool TDeviceRoutines::ExtendActuators()
{
    if (!t.CheckLift(false))
        return false;
    // Actuators already out need no motion, so this returns before the interlock can refuse a hand
    // job and before the counter grows.
    if (ActuatorsOut())
        return true;
    if (!HandMoveAllowed(HandMove::Actuators))
        return false;
    if (!t.Exchange(LiftAddress, "ACTUATORS", "OUT", Tries))
        return false;
    if (ReplyValue() == 0) {
        t.SetError(217);
        return false;
    }
    t.SetStatus("Выход актуаторов...");
    t.Model().ActuatorCount += 1;
    const uint32_t start = t.Now();
    WaitStop stop;
    bool moving = false;
    for (;;) {
        if (!t.CheckLift(true))
            return false;
        const int state = t.Lift.State;
        if (state == LIFT_STATE::DoneState)
            break;
        if (state == 0 && moving) {
            t.SetError(stop.code != 0 ? stop.code : ActuatorsOutError);
            return false;
        }
        moving = moving || state != 0;
        if (Stopped())
            return false;
        if (!WaitForNextPoll(false, start, stop, LiftStopError, ActuatorsOutError))
            return false;
    }
    // The carrier crosses onto the platform only over extended actuators.
    if (!ActuatorsOut()) {
        t.SetError(217);
        return false;
    }
    return true;
}

// ---- carrier ----

bool TDeviceRoutines::CarrierOnLift() const
{
    // With DistXOnLift at 20, positions up to and including 30 cm count as on the platform, and
    // CarrierNearLift then covers those above 30 and below 260.
    return CarrierCm() <= t.Setup().DistXOnLift + OnLiftMarginCm;
}

bool TDeviceRoutines::CarrierNearLift() const
{
    return !CarrierOnLift() && CarrierCm() < LiftNearCm;
}

bool TDeviceRoutines::GripperAtHomePosition()
{
    // Polls only when there is no valid record, so otherwise the answer is as old as the last
    // gripper poll. A distance counts only while the rangefinder flag vouches for it.
    if (!t.Zahvat.Valid && !t.CheckGripper(false))
        return false;
    return (t.Zahvat.Flags & GRIPPER_STATE::FlagRangefinderOk) &&
           GripperCm() <= t.Setup().DistYOnNositel + HomeMarginCm;
}

bool TDeviceRoutines::GripperHome()
{
    if (!t.Nositel.Valid && !t.CheckCarrier(false))
        return false;
    if (!t.Zahvat.Valid && !t.CheckGripper(false))
        return false;
    // Three witnesses must agree: the carrier's own home flag, the gripper's home flag and the
    // measured distance. RunGripperLoop uses the same three to choose its error when the gripper
    // is not home.
    return (t.Nositel.Flags & CARRIER_STATE::FlagGripperHome) && (t.Zahvat.Flags & GRIPPER_STATE::FlagHome) &&
           GripperAtHomePosition();
}

void TDeviceRoutines::IdlePoll()
{
    t.IdleLiftPoll();
}

bool TDeviceRoutines::WaitForNextPoll(bool gripper, uint32_t start, WaitStop &stop, int requestCode, int limitCode)
{
    // Shared pacing for lift and gripper waits. True means poll again, which includes the case
    // where a stop has just been sent, so the device can still report done or its own error. False
    // ends the wait: the job was stopped, the stop request failed, or the grace period ran out.
    if (stop.code != 0)
        ++stop.polls; // the caller polled the device since the last call
    if (Stopped())
        return false;
    // One sleep to the next poll, which the operator's stop request cuts short; once the device
    // has been stopped, a further request has nothing left to stop.
    if (stop.code == 0)
        t.PauseForStopRequest(t.Timing().WaitPollMs);
    else
        Sleep(t.Timing().WaitPollMs);
    if (Stopped())
        return false;
    if (stop.code == 0) {
        // Exchange(false) consumes the operator's request, so it causes one stop and does not leak
        // into the next move. It takes precedence over the time limit when both apply.
        if (t.StopRequest.Exchange(false))
            stop.code = requestCode;
        else if (t.Now() - start > static_cast<uint32_t>(t.Timing().MoveLimitMs))
            stop.code = limitCode;
        if (stop.code == 0)
            return true;
        // The grace period needs both enough polls and enough time. With limits of 3 polls and 500
        // ms, three quick polls after 200 ms do not end the wait, nor does one slow poll after 900
        // ms.
        stop.at = t.Now();
        if (!(gripper ? StopGripper() : StopLift()))
            return false;
    } else if (stop.polls >= t.Timing().StopGracePolls &&
               t.Now() - stop.at > static_cast<uint32_t>(t.Timing().StopGraceMs)) {
        // Stopped, and no error byte of its own: the wait must not go on for ever.
        t.SetError(stop.code);
        return false;
    }
    return true;
}

bool TDeviceRoutines::CarrierReadyToMove()
{
    if (t.Nositel.Error != 0 && !ResetCarrier())
        return false;
    if (Stopped())
        return false;
    // Reads the carrier record, which the reset above refreshes if there was an error. Without a
    // valid rangefinder the distance tests of the callers would mean nothing.
    if (!(t.Nositel.Flags & CARRIER_STATE::FlagRangefinderOk)) {
        t.SetError(58);
        return false;
    }
    // The lift is polled last so that callers can go straight on to its docking and actuator
    // inputs. The carrier must not set off while the platform is between floors.
    if (!t.CheckLift(false))
        return false;
    if (!t.Lift.AtFloor()) {
        t.SetError(216);
        return false;
    }
    return true;
}

bool TDeviceRoutines::WaitCarrierMove()
{
    if (Stopped())
        return false;
    WAREHOUSE &m = t.Model();
    m.CarrierMoves += 1;
    // since marks the part of the move not yet added to CarrierSeconds, while start stays fixed
    // for the time limit. A stop at 12 s adds 12 and moves since forward; finishing at 15 s then
    // adds 3.
    uint32_t since = t.Now();
    const uint32_t start = since;
    bool overdue = false;
    for (;;) {
        if (!t.CheckCarrier(true)) {
            m.CarrierSeconds += WholeSeconds(since);
            return false;
        }
        if (Stopped())
            return false;
        const int state = t.Nositel.State;
        // There is no moving flag as in the lift waits: state 0 on the very first poll already
        // counts as a stop, so this may be called only after CarrierGo has succeeded.
        if (state == 0) {
            // Stopped before its flag; an error byte was raised by the poll.
            t.SetError(55);
            return false;
        }
        if (state == CARRIER_STATE::DoneState)
            break;
        // Until the next poll, or the operator's stop request.
        t.PauseForStopRequest(t.Timing().WaitPollMs);
        if (Stopped())
            return false;
        // After the stop is sent the loop goes on polling, because the outcome is decided by the
        // state the carrier then reports. The time limit triggers it once; a fresh operator
        // request can trigger it again.
        if (t.StopRequest.Exchange(false) || Overdue(start, overdue)) {
            m.CarrierSeconds += WholeSeconds(since);
            since = t.Now();
            StopCarrier();
        }
        IdlePoll();
    }
    {
        auto hold = t.RecordsLock();
        // The move is over, so the record is given a whole position, truncated (123.9 becomes
        // 123), and zero speed instead of the values last measured under way.
        t.Nositel.Lt.roundedPosition = static_cast<int>(t.Nositel.Lt.positionCm);
        t.Nositel.Lt.speed = 0;
    }
    m.CarrierSeconds += WholeSeconds(since);
    return true;
}

bool TDeviceRoutines::ClearLiftZone()
{
    if (!CarrierReadyToMove())
        return false;
    const SETUP_PARAMS &s = t.Setup();
    // Relies on the lift poll inside CarrierReadyToMove; without it this test could use actuator
    // inputs from before the last lift move.
    if (s.UseActuators && s.SkipWayIfActuators && ActuatorsOut())
        return true;
    if (CarrierOnLift() || s.SkipWayOnReturn)
        return true;
    // Docked tracks, or a carrier beyond the near zone, leave nothing to clear. WaitDocking comes
    // first, so an undocked lift at a floor is given its full number of tries before the distance
    // is looked at.
    if (WaitDocking() || !CarrierNearLift())
        return true;
    // The carrier stands in the lift's way: it drives to its flag 3 first.
    if (!ReadCarrierSetpoint(ClearWayStop))
        return false;
    if (Stopped())
        return false;
    return CarrierGo() && WaitCarrierMove();
}

bool TDeviceRoutines::MoveCarrierToStop(int stop)
{
    const SETUP_PARAMS &s = t.Setup();
    // Repeats until the way onto or off the platform is confirmed. Attempts 0, 1 and 2 may each
    // search for the floor flag; attempt 3 ends with 207.
    for (int attempt = 0;; ++attempt) {
        // Polls the lift: every actuator test below reads fresh lift inputs.
        if (!CarrierReadyToMove())
            return false;
        const bool needDocking =
            !((s.SkipWayIfActuators && ActuatorsOut()) || (s.SkipWayOnReturn && !CarrierOnLift()));
        if (!needDocking || WaitDocking())
            break;
        // Looking for the docking position would move the lift, which must not happen while the
        // carrier stands in its way.
        if (CarrierNearLift()) {
            t.SetError(224);
            return false;
        }
        if (attempt >= MaxFlagSearches) {
            t.SetError(207);
            return false;
        }
        if (!FindFloorFlag())
            return false;
        // The search took time and moved the lift, so the carrier's error, flags and position are
        // read afresh before the next attempt judges them.
        if (!t.CheckCarrier(false))
            return false;
    }
    if (!ActuatorsOut() && s.UseActuators && !ExtendActuators())
        return false;
    // The setpoint is loaded directly before GO, which names no stop itself: the controller drives
    // to whatever was loaded last.
    if (!ReadCarrierSetpoint(stop))
        return false;
    if (Stopped())
        return false;
    return CarrierGo() && WaitCarrierMove();
}

// ---- gripper ----

bool TDeviceRoutines::GripperOperation(int stop, bool take)
{
    WAREHOUSE &m = t.Model();
    // RunGripperLoop and an eventual ReturnGripper read these fields, so they are set before the
    // first request. CargoMoved false means the model still shows the pallet where it was before
    // the operation.
    t.Zahvat.TargetStop = stop;
    t.Zahvat.Take = take;
    t.Zahvat.CargoMoved = false;
    // Kept until the gripper is confirmed home or CheckReturnResult has settled the matter. A
    // failed operation thus leaves its place behind for the return.
    operationPlace_ = m.GetPlace(t.CurrentJob.Pos);
    operationTake_ = take;
    handPlace_ = nullptr;
    int number = m.Loading1.Cargo.Number;
    if (stop == m.Loading2StopY)
        number = m.Loading2.Cargo.Number;
    // A put at a loading stop announces 0. With pallet 57 on Loading1, a take at LoadingStopY
    // sends "LOADING=57" and a put there sends "LOADING=0"; stops elsewhere send the number of
    // Loading1.
    if (!take && (stop == m.LoadingStopY || stop == m.Loading2StopY))
        number = 0;
    if (!t.Exchange(GripperAddress, "WRITE", "LOADING=" + std::to_string(number), Tries))
        return false;
    if (!ReadGripperSetpoint(stop, take))
        return false;
    if (Stopped())
        return false;
    if (!GripperGo())
        return false;
    m.GripperMoves += 1;
    const uint32_t start = t.Now();
    // The result is held back so that position, speed and working time are brought up to date
    // after a failed operation too.
    const bool ok = RunGripperLoop();
    {
        auto hold = t.RecordsLock();
        t.Zahvat.Lt.roundedPosition = static_cast<int>(t.Zahvat.Lt.positionCm);
        t.Zahvat.Lt.speed = 0;
    }
    m.GripperSeconds += WholeSeconds(start);
    return ok;
}

bool TDeviceRoutines::HandOver(bool take)
{
    WAREHOUSE &m = t.Model();
    PALETA *place = m.GetPlace(t.CurrentJob.Pos);
    PALETA *gripper = &m.Gripper;
    t.EventPlace = place;
    bool changed = false;
    {
        // Both ends of the transfer change under one model lock, so a reader that takes it cannot
        // see the pallet in two places or in none.
        auto hold = m.Lock();
        if (!take) {
            // putPending_ limits a put to one hand-over per operation; a second call would
            // otherwise copy the emptied gripper over the place.
            if (putPending_ && place) {
                handGripperNumber_ = gripper->Cargo.Number;
                handWeight_ = gripper->Cargo.Weight;
                place->SetCargo(handGripperNumber_, handWeight_);
                if (place == &m.Loading1) {
                    m.LoadingAreaBoxNum = 0;
                } else if (place != &m.UnpackerPlace && place->Cargo.Number < 0) {
                    place->SetCargoNumber(place->IsOperativePlace(m.Setup())
                                              ? m.NextFreeOperativeCargoNumber()
                                              : m.NextFreeCargoNumber());
                }
                // Saved after any renumbering, because UndoPut recognises its pallet by the number
                // in the place. A pallet carried as -1 may be stored as 120: handNumber_ is then
                // 120, while handGripperNumber_ keeps -1.
                handNumber_ = place->Cargo.Number;
                handPlace_ = place;
                handTake_ = false;
                gripper->SetCargo(0, 0);
                changed = true;
            }
            putPending_ = false;
        } else if (place) {
            handNumber_ = handGripperNumber_ = place->Cargo.Number;
            handWeight_ = place->Cargo.Weight;
            handPlace_ = place;
            handTake_ = true;
            gripper->SetCargo(handNumber_, handWeight_);
            place->SetCargo(0, 0);
            changed = true;
        }
    }
    // Set before the gripper is told, so that a continued operation never moves it twice.
    t.Zahvat.CargoMoved = true;
    // Listeners are told after the model lock has been released, so a handler that takes that lock
    // does not block on this thread.
    if (changed) {
        t.CargoChanged(gripper);
        t.CargoChanged(place);
    }
    // If this request fails the model has already changed and CargoMoved is set, so the false
    // result means the controller was not told, not that the hand-over was undone.
    if (take && !t.Exchange(GripperAddress, "WRITE", "CARGO=" + std::to_string(gripper->Cargo.Number), Tries))
        return false;
    return true;
}

void TDeviceRoutines::UndoPut()
{
    WAREHOUSE &m = t.Model();
    PALETA *place = handPlace_;
    // Applies to a put that HandOver has really carried out. A take, or a put that was never
    // handed over, has nothing to reverse.
    if (!place || handTake_)
        return;
    {
        auto hold = m.Lock();
        // The place is emptied only if it still holds the number stored there, so a later change
        // to it is not wiped. The gripper gets back the number it carried before any renumbering.
        if (place->Cargo.Number == handNumber_)
            place->SetCargo(0, 0);
        m.Gripper.SetCargo(handGripperNumber_, handWeight_);
    }
    handPlace_ = nullptr;
    t.Zahvat.CargoMoved = false;
    t.CargoChanged(place);
    t.CargoChanged(&m.Gripper);
}

bool TDeviceRoutines::RunGripperLoop()
{
    WAREHOUSE &m = t.Model();
    const bool take = t.Zahvat.Take;
    const int stop = t.Zahvat.TargetStop;
    putPending_ = !take;
    // The height input is watched only for takes from a loading stop with HighBoxEnabled; it costs
    // an extra lift poll in each pass.
    const bool fromLoading =
        take && (stop == m.LoadingStopY || stop == m.Loading2StopY) && t.Setup().HighBoxEnabled;
    const uint32_t start = t.Now();
    WaitStop stopped;
    for (;;) {
        if (!t.CheckGripper(true)) {
            // An error byte came with a fresh state: a put whose pallet has already left the
            // gripper (no cargo sensor on) stands in the place, whatever stopped the gripper.
            if (!take && putPending_ && !t.Zahvat.CargoMoved && t.Zahvat.Error != 0 && !t.Zahvat.HasCargo())
                HandOver(false);
            return false;
        }
        if (Stopped())
            return false;
        if (fromLoading) {
            if (!t.CheckLift(false))
                return false;
            if (t.Lift.Inputs & LIFT_STATE::InCargoHeight) {
                // The gripper is stopped before it is reset, and 206 is recorded only when both
                // succeed; otherwise the failure of the request itself is what remains.
                if (!StopGripper() || !ResetGripper())
                    return false;
                t.SetError(206);
                return false;
            }
        }
        if (static_cast<int>(t.Zahvat.State) == GRIPPER_STATE::DoneState)
            break;
        // Taken from the poll just made, before the pause. The model follows the pallet once the
        // gripper is on its way back, and CargoMoved keeps later passes from repeating it. A take
        // whose return no poll saw is handed over after the loop if a cargo sensor is on.
        const bool returning = t.Zahvat.IsReturning();
        if (!WaitForNextPoll(true, start, stopped, GripperStopError, GripperNoMoveError))
            return false;
        IdlePoll();
        if (returning && !t.Zahvat.CargoMoved && !HandOver(take))
            return false;
    }
    if (!take) {
        // All cargo sensors on after a put mean the pallet never left. If the return phase has
        // already moved it in the model, UndoPut takes that back before the error is raised.
        if (t.Zahvat.IsFullyLoaded()) {
            UndoPut();
            t.SetError(229);
            t.SetStatus("Груз остался на захватчике");
            return false;
        }
        // The controller's result decides: short of all its cargo sensors the pallet has left
        // the gripper, even when no poll saw it returning (a loaded machine may sleep through
        // the whole return).
        if (!t.Zahvat.CargoMoved && !HandOver(false))
            return false;
        // Some sensors are still on but not all. The pallet stays recorded in its place, yet the
        // operation fails with 213 and the controller is not told that the gripper is empty.
        if (t.Zahvat.HasCargo()) {
            t.SetError(213);
            t.SetStatus("Груз на захватчике");
            return false;
        }
        if (!t.Exchange(GripperAddress, "WRITE", "CARGO=0", Tries))
            return false;
    } else if (!t.Zahvat.CargoMoved && t.Zahvat.HasCargo() && !HandOver(true)) {
        return false;
    }
    // The done state may arrive before the home flag and distance have settled, so they are polled
    // several times before the gripper is declared missing.
    for (int i = 0; i < t.Timing().HomeCheckTries; ++i) {
        if (!t.CheckGripper(true))
            return false;
        if ((t.Zahvat.Flags & GRIPPER_STATE::FlagHome) && GripperAtHomePosition()) {
            operationPlace_ = nullptr;
            return true;
        }
        if (Stopped())
            return false;
        Sleep(t.Timing().HomeCheckMs);
    }
    t.SetStatus("Нет захватчика на носителе");
    t.CheckCarrier(false);
    // Code 134 singles out the case where both home flags are on but the gripper's measured
    // position disagrees; any other combination gives 60.
    if ((t.Nositel.Flags & CARRIER_STATE::FlagGripperHome) && (t.Zahvat.Flags & GRIPPER_STATE::FlagHome) &&
        !GripperAtHomePosition())
        t.SetError(134);
    else
        t.SetError(60);
    return false;
}

bool TDeviceRoutines::ReturnGripper()
{
    // What the interrupted operation left, before the return overwrites it.
    returnPlace_ = operationPlace_;
    returnTake_ = operationTake_;
    returnMoved_ = t.Zahvat.CargoMoved;
    if (!t.CheckCarrier(false) || Stopped() || !t.CheckGripper(false) || Stopped())
        return false;
    if (t.Zahvat.Error != 0 && !ResetGripper())
        return false;
    if (Stopped())
        return false;
    // Stop 0 with take set loads "Y0GET", the setpoint used for the way back. It is read before
    // BACK is sent, as with an ordinary move.
    if (!ReadGripperSetpoint(0, true))
        return false;
    t.Zahvat.TargetStop = 0;
    t.Zahvat.Take = true;
    if (Stopped() || !GripperBack())
        return false;
    const uint32_t start = t.Now();
    WaitStop stopped;
    for (;;) {
        if (!t.CheckGripper(false))
            return false;
        // Back with or without a pallet is the return's outcome, which CheckReturnResult
        // judges: no machine error to record (the operation it ends may well succeed).
        const int error = t.Zahvat.Error;
        // The false result is ambiguous by design: the caller has to pass it to CheckReturnResult,
        // which reads the code still standing in the gripper record. Resetting the gripper in
        // between would lose it.
        if (error == ReturnedWithCargoError || error == ReturnedEmptyError)
            return false;
        if (error != 0) {
            t.SetError(error);
            return false;
        }
        t.SetStatus(t.Zahvat.StateText());
        if (Stopped())
            return false;
        const int state = t.Zahvat.State;
        // State 0 ends the wait as well as the done state, even on the first poll; there is no
        // moving flag here.
        if (state == 0 || state == GRIPPER_STATE::DoneState)
            return true;
        if (!WaitForNextPoll(true, start, stopped, GripperStopError, GripperNoMoveError))
            return false;
        IdlePoll();
    }
}

void TDeviceRoutines::MovePallet(PALETA *from, PALETA *to)
{
    WAREHOUSE &m = t.Model();
    {
        auto hold = m.Lock();
        // Needs two different, non-null places: with from equal to to, the second SetCargo would
        // erase the pallet. The callers test this beforehand.
        to->SetCargo(from->Cargo.Number, from->Cargo.Weight);
        from->SetCargo(0, 0);
    }
    t.CargoChanged(from);
    t.CargoChanged(to);
}

bool TDeviceRoutines::CheckReturnResult()
{
    WAREHOUSE &m = t.Model();
    PALETA *gripper = &m.Gripper;
    PALETA *place = returnPlace_;
    // Clears both pointers at once, so an outcome is applied a single time and a later return
    // cannot move a pallet for an operation already settled.
    returnPlace_ = operationPlace_ = nullptr;
    switch (static_cast<int>(t.Zahvat.Error)) {
    case 0:
        t.SetStatus("Возврат на носитель без ошибки?");
        t.SetError(211);
        return false;
    case ReturnedWithCargoError: {
        // A positive number means the model already shows a known pallet on the gripper. Both 0
        // and -1 go on to be resolved.
        if (gripper->Cargo.Number > 0)
            return true;
        // The pallet of the interrupted operation is back on the gripper: a take not yet handed
        // over, or a put already handed over. It moves from its place, never duplicated.
        if (place && place != gripper && place->Cargo.Number != 0 && returnTake_ != returnMoved_) {
            // returnTake_ != returnMoved_ picks the two cases in which the model still has the
            // pallet at the place: a take with moved false, and a put with moved true. In the
            // other two the place's pallet is not the one on the gripper.
            MovePallet(place, gripper);
            t.Zahvat.CargoMoved = false;
            t.Exchange(GripperAddress, "WRITE", "CARGO=" + std::to_string(gripper->Cargo.Number), Tries,
                       false);
            return true;
        }
        // The pallet's presence is already established by the error code, so failing to learn its
        // number does not turn the return into a failure.
        if (!ReadGripperValue("CARGO"))
            return true;
        const int v = ReplyValue();
        if (v > 0) {
            gripper->SetCargoNumber(v);
            t.CargoChanged(gripper);
        } else if (gripper->Cargo.Number == 0) {
            // -1 stands for a pallet of unknown number. Leaving 0 would show the gripper as empty
            // although it came back loaded.
            gripper->SetCargoNumber(-1);
            t.CargoChanged(gripper);
        }
        return true;
    }
    case ReturnedEmptyError:
        if (gripper->Cargo.Number != 0) {
            // The model holds a pallet the gripper came back without: it stands at the place of
            // the interrupted operation when that place is empty.
            if (place && place != gripper && place->Cargo.Number == 0) {
                MovePallet(gripper, place);
                return true;
            }
            // No empty place is known for the pallet, so it is removed from the gripper in the
            // model rather than written over another place's cargo.
            gripper->SetCargo(0, 0);
        }
        t.CargoChanged(gripper);
        return true;
    default:
        return false;
    }
}

// ---- unpacker ----

bool TDeviceRoutines::CheckUnpackerReady()
{
    // Uses the inputs of the last lift poll without making one, so the caller needs a fresh
    // record. The order decides which code is reported: with cable and power both absent, 221 for
    // the cable is raised and 220 is not.
    const uint16_t inputs = t.Lift.Inputs;
    if (!(inputs & LIFT_STATE::InUnpackerCable)) {
        t.SetError(221);
        return false;
    }
    if (!(inputs & LIFT_STATE::InUnpackerPower)) {
        t.SetError(220);
        return false;
    }
    if (inputs & LIFT_STATE::InUnpackerFault) {
        t.SetError(222);
        return false;
    }
    return true;
}

bool TDeviceRoutines::StartUnpacker()
{
    // Without an unpacker in the settings the step counts as done and nothing is sent.
    if (!t.Setup().UseRaspak)
        return true;
    if (!t.SendPack(t.UnpackerState().active.ParamText(), Tries))
        return false;
    t.SetStatus("Началась операция распаковщика...");
    return true;
}

bool TDeviceRoutines::WaitUnpacker()
{
    // True here and below does not prove the unpacker has finished: a stopped job returns true as
    // well, so the caller has to test Stopped() itself.
    if (Stopped())
        return true;
    const uint32_t start = t.Now();
    for (;;) {
        if (!t.CheckLift(false))
            return false;
        t.LastLiftPoll = t.Now();
        if (Stopped())
            return true;
        t.PauseForStopRequest(t.Timing().WaitPollMs);
        if (Stopped())
            return true;
        // The request is consumed and ends the wait with 226, but no stop command is sent to the
        // unpacker from here.
        if (t.StopRequest.Exchange(false)) {
            t.SetError(226);
            return false;
        }
        if (t.Now() - start > static_cast<uint32_t>(t.Timing().UnpackerWaitMs)) {
            t.SetError(227);
            return false;
        }
        // Idle is tested after the pause, not before it, so a unit that was only just started has
        // one polling interval in which to leave the idle state.
        if (t.UnpackerState().state == UNPACKER::Idle)
            break;
    }
    t.SetStatus("Операция распаковщика завершена");
    return true;
}

void TDeviceRoutines::PalletCheckOnGripper()
{
    if (!ReadGripperValue("CARGO"))
        return;
    PALETA *gripper = &t.Model().Gripper;
    const int v = ReplyValue();
    if (v > 0) {
        // The pallet is on the gripper: a place that still records it is empty in truth.
        WHPOS pos;
        // FindCargo may return the gripper itself when the model is already right; the check below
        // keeps that entry from being cleared.
        PALETA *stale = t.Model().FindCargo(v, pos) ? t.Model().GetPlace(pos) : nullptr;
        if (stale && stale != gripper) {
            stale->SetCargo(0, 0);
            t.CargoChanged(stale);
        }
        gripper->SetCargoNumber(v);
        t.CargoChanged(gripper);
    } else if (gripper->Cargo.Number == 0) {
        gripper->SetCargoNumber(-1);
        t.CargoChanged(gripper);
    }
    // Reached whether or not the number was known: the model has been corrected, but a pallet on
    // the gripper at this point is still an error.
    t.SetError(213);
}
