#pragma once

// Whether a device may start a move, judged in the control thread on states read now, by the
// rules the machinery must keep whatever asks for the move:
// - the carrier in the lift's way only with the lift standing docked at the carrier's floor;
// - the carrier across the platform's edge only with the actuators out;
// - the lift only with the carrier clear of its way, or on its platform with the gripper home;
// - the carrier only with the gripper home, and standing there;
// - the gripper, with the carrier on the platform, only while the lift stands docked; and
//   never while the carrier moves (the carrier's own rule).
// Each question polls what it needs and answers null when the move may start, else the
// refusal text of the rule that forbids it. The positions are the device routines' own.

class TCarThread;

namespace interlock_text
{
inline constexpr const char *CarrierGripperOut = "Захватчик не на носителе: движение носителя запрещено...";
inline constexpr const char *CarrierLiftAway =
    "Подъёмник не состыкован с этажом носителя: движение носителя в зоне подъёмника запрещено...";
inline constexpr const char *CarrierStatesUnknown =
    "Нет связи с носителем, захватчиком или подъёмником: движение носителя запрещено...";
inline constexpr const char *LiftWayBlocked = "Носитель в зоне подъёмника: движение подъёмника запрещено...";
inline constexpr const char *LiftGripperOut = "Захватчик не на носителе: движение подъёмника запрещено...";
inline constexpr const char *LiftCarrierMoving = "Носитель движется: движение подъёмника запрещено...";
inline constexpr const char *LiftStatesUnknown =
    "Нет связи с носителем или захватчиком: движение подъёмника запрещено...";
inline constexpr const char *GripperLiftAway =
    "Подъёмник не состыкован с этажом: движение захватчика запрещено...";
inline constexpr const char *GripperCarrierMoving = "Носитель движется: движение захватчика запрещено...";
inline constexpr const char *GripperStatesUnknown =
    "Нет связи с носителем или подъёмником: движение захватчика запрещено...";
inline constexpr const char *ActuatorsCarrierMoving = "Носитель движется: движение актуаторов запрещено...";
inline constexpr const char *ActuatorsStatesUnknown =
    "Нет связи с носителем: движение актуаторов запрещено...";
// Every reason of the rules above (with manual_text::ActuatorsNeeded, the reasons a move is
// refused for safety): a window keeps room for the longest of them.
inline constexpr const char *Refusals[] = {
    CarrierGripperOut,     CarrierLiftAway,      CarrierStatesUnknown, LiftWayBlocked,
    LiftGripperOut,        LiftCarrierMoving,    LiftStatesUnknown,    GripperLiftAway,
    GripperCarrierMoving,  GripperStatesUnknown, ActuatorsCarrierMoving, ActuatorsStatesUnknown,
};
} // namespace interlock_text

class TInterlock
{
public:
    explicit TInterlock(TCarThread &thread) : t(thread) {}

    // The carrier below this stands in the lift's way (the platform's own rails included).
    static constexpr int LiftWayCm = 260;

    // A move of the carrier to targetCm (< 0: not known, which counts as a move into the
    // lift's way and onto the platform).
    const char *CarrierMayGo(double targetCm);

    // A hand move of the carrier, towards the lift or away from it. One towards the lift is
    // allowed as far as limitCm, which it must not pass: its end position on the platform, or
    // short of the platform's edge (actuators in) or of the lift's way (the lift not docked at
    // the carrier's floor); limitReason is the rule of that limit, null for the end position.
    const char *CarrierMayRun(bool towardsLift, double &limitCm, const char *&limitReason);

    const char *LiftMayMove();
    // While the lift moves, on the carrier's state read last and the gripper polled now: the
    // carrier stays clear of the lift's way, or stands on the platform with the gripper home.
    // carrierReachCm: where the carrier may be by the time the lift stands if it is stopped
    // now (where it stands, when it stands).
    const char *LiftMayGoOn(double carrierReachCm);
    const char *GripperMayMove();
    // While the gripper moves, on the carrier's state read last: with the carrier on the
    // platform, the lift (polled now) still stands docked.
    const char *GripperMayGoOn();
    const char *ActuatorsMayMove();

    // On the states read last, no poll.
    double CarrierCm() const;
    bool CarrierInLiftWay(double cm) const { return cm < LiftWayCm; }
    // The edge of the platform: at it, or below it, the carrier is on the platform.
    double PlatformEdgeCm() const;
    bool ClearOfPlatform(double cm) const;
    bool CarrierStands() const;
    // The gripper's drive or an operation of its own runs (its start phase included): at home
    // now, it may not be a moment later.
    bool GripperRuns() const;
    // The lift's state is not one of its moves (the actuators' moves leave the platform still).
    bool LiftStands() const;
    bool LiftStandsDocked() const;
    // The carrier says the lift stands at its floor, and the lift itself stands docked.
    bool LiftDockedAtCarrierFloor() const;
    bool ActuatorsAllowCrossing() const;

private:
    TCarThread &t;
};
