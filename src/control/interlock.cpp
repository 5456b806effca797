#include "control/interlock.h"

#include "control/car_thread.h"
#include "control/device_routines.h"
#include "control/manual_commands.h"
#include "model/setup_params.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int PlatformMarginCm = 10;  // the platform reaches DistXOnLift + 10
constexpr int HandStartMarginCm = 3;  // closer than this to its limit a hand move towards the lift never starts
} // namespace

double TInterlock::CarrierCm() const
{
    auto hold = t.RecordsLock();
    return t.Nositel.Lt.Position();
}

// At the edge the platform's rails meet the floor's, so a carrier standing there, or below it,
// is on the platform. Positions count in whole centimetres, the nearest to the reading: one a
// fraction of a centimetre past the edge (the rangefinder's own step) is still at it.
double TInterlock::PlatformEdgeCm() const
{
    return t.Setup().DistXOnLift + PlatformMarginCm;
}

bool TInterlock::ClearOfPlatform(double cm) const
{
    return std::round(cm) > PlatformEdgeCm();
}

bool TInterlock::CarrierStands() const
{
    const int state = t.Nositel.State;
    return state == 0 || state == CARRIER_STATE::DoneState;
}

// Every state but "stopped" and "done" is a phase of a move of the gripper, the start phase of
// its operation too, which reports no drive yet.
bool TInterlock::GripperRuns() const
{
    const int state = t.Zahvat.State;
    return (state != 0 && state != GRIPPER_STATE::DoneState) || (t.Zahvat.Flags & GRIPPER_STATE::FlagDrum);
}

bool TInterlock::LiftStands() const
{
    const int state = static_cast<int>(t.Lift.State);
    // 22..26 move the actuators only; the platform stays where it is.
    return state == 0 || state == LIFT_STATE::DoneState || (state >= 22 && state <= 26);
}

bool TInterlock::LiftStandsDocked() const
{
    return t.Lift.Valid && LiftStands() && t.Lift.AtFloor() && (t.Lift.Inputs & LIFT_STATE::InDocking);
}

bool TInterlock::LiftDockedAtCarrierFloor() const
{
    return (t.Nositel.Flags & CARRIER_STATE::FlagLiftPresent) && LiftStandsDocked();
}

bool TInterlock::ActuatorsAllowCrossing() const
{
    return !t.Setup().UseActuators || t.Lift.ActuatorsOut();
}

const char *TInterlock::CarrierMayGo(double targetCm)
{
    if (!t.PollCarrierState(1) || !t.PollGripperState(1))
        return interlock_text::CarrierStatesUnknown;
    TDeviceRoutines positions(t);
    if (!positions.GripperHome() || GripperRuns())
        return interlock_text::CarrierGripperOut;
    const double cm = CarrierCm();
    const bool known = targetCm >= 0;
    const bool intoWay = !known || CarrierInLiftWay(cm) || CarrierInLiftWay(targetCm);
    const bool crosses = !known || !ClearOfPlatform(cm) || !ClearOfPlatform(targetCm);
    if (!intoWay && !crosses)
        return nullptr;
    if (!t.PollLiftState(1))
        return interlock_text::CarrierStatesUnknown;
    if (intoWay && !LiftDockedAtCarrierFloor())
        return interlock_text::CarrierLiftAway;
    if (crosses && !ActuatorsAllowCrossing())
        return manual_text::ActuatorsNeeded;
    return nullptr;
}

const char *TInterlock::CarrierMayRun(bool towardsLift, double &limitCm, const char *&limitReason)
{
    if (!t.PollCarrierState(1) || !t.PollGripperState(1) || !t.PollLiftState(1))
        return interlock_text::CarrierStatesUnknown;
    TDeviceRoutines positions(t);
    if (!positions.GripperHome() || GripperRuns())
        return interlock_text::CarrierGripperOut;
    const double cm = CarrierCm();
    const bool docked = LiftDockedAtCarrierFloor();
    const bool crossing = ActuatorsAllowCrossing();
    // Where it stands now it may not move at all, whichever way.
    if (CarrierInLiftWay(cm) && !docked)
        return interlock_text::CarrierLiftAway;
    if (!ClearOfPlatform(cm) && !crossing)
        return manual_text::ActuatorsNeeded;
    limitCm = t.Setup().DistXOnLift; // on the lift's flag: the end of every way onto the lift
    limitReason = nullptr;
    if (!towardsLift)
        return nullptr;
    if (!docked) {
        limitCm = LiftWayCm;
        limitReason = interlock_text::CarrierLiftAway;
    } else if (!crossing) {
        limitCm = PlatformEdgeCm() + 1;
        limitReason = manual_text::ActuatorsNeeded;
    }
    if (limitReason && cm < limitCm - 1 + HandStartMarginCm)
        return limitReason;
    return nullptr;
}

const char *TInterlock::LiftMayMove()
{
    if (!t.PollCarrierState(1))
        return interlock_text::LiftStatesUnknown;
    if (TDeviceRoutines(t).CarrierNearLift())
        return interlock_text::LiftWayBlocked;
    if (!CarrierStands())
        return interlock_text::LiftCarrierMoving;
    return LiftMayGoOn(CarrierCm());
}

const char *TInterlock::LiftMayGoOn(double carrierReachCm)
{
    TDeviceRoutines positions(t);
    if (positions.CarrierNearLift() || (ClearOfPlatform(carrierReachCm) && CarrierInLiftWay(carrierReachCm)))
        return interlock_text::LiftWayBlocked;
    if (!positions.CarrierOnLift())
        return nullptr;
    if (!t.PollGripperState(1))
        return interlock_text::LiftStatesUnknown;
    return positions.GripperHome() && !GripperRuns() ? nullptr : interlock_text::LiftGripperOut;
}

const char *TInterlock::GripperMayMove()
{
    if (!t.PollCarrierState(1))
        return interlock_text::GripperStatesUnknown;
    if (!CarrierStands())
        return interlock_text::GripperCarrierMoving;
    return GripperMayGoOn();
}

const char *TInterlock::GripperMayGoOn()
{
    TDeviceRoutines positions(t);
    if (!positions.CarrierOnLift())
        return nullptr;
    if (!t.PollLiftState(1))
        return interlock_text::GripperStatesUnknown;
    return LiftStandsDocked() ? nullptr : interlock_text::GripperLiftAway;
}

const char *TInterlock::ActuatorsMayMove()
{
    if (!t.PollCarrierState(1))
        return interlock_text::ActuatorsStatesUnknown;
    return CarrierStands() ? nullptr : interlock_text::ActuatorsCarrierMoving;
}
