#pragma once

// Every behaviour of the controllers that the system's description leaves open,
// as the simulator chose it, in one place. Change a choice here, not in the models.
//
// Frames
// - A request with a wrong check sum, an address outside 1..4, or no third colon
//   in a summed frame is ignored (no reply); the recorder marks it.
// - Address 4 (the workstation) is never answered.
// - A socket answers only the controllers bound to its address. In the
//   per-controller UDP mode controllers of equal addresses share one socket (as
//   the system shares its own) and a request for another controller is ignored;
//   in the shared modes (one UDP socket, TCP, pty) the address digit routes it.
//   "%" stops the controllers of the socket it arrived on.
// - Replies carry the controller's own address (1, 2, 3), the "*" form with a
//   lower-case sum for an "&" request and the "$" form for a "#" request, and end
//   with one carriage return. Hex digits inside values are upper case.
// - "%" gets no reply and stops the devices it reaches at once (all three over
//   the shared transports; the system sends it to every socket); "%" followed by
//   more text is still the emergency stop.
// - An unknown command word is answered "<word>=0". READ of an unknown key
//   answers "<key>=0" (or the value last written with WRITE <key>=...).
//
// Timing (all in simulated milliseconds; the speed factor scales real time)
// - GO is answered at once with "GO=1". The accepted GO replaces the done state
//   before the reply leaves, so no poll after "GO=1" still sees the previous
//   "done". The device shows a start state (lift 1, carrier 1, gripper 1) for
//   kStartPhaseMs and then its moving states. "Done" (lift 16, carrier 10,
//   gripper 9) appears only when the move has ended, and it stays until the
//   next move, RESET (state 0) or STOP. A GO to where the device already stands
//   still passes through the start state (and the lift's docking state).
// - A refused GO leaves the state as it was.
// - Speeds: the percentage of the telegram of the current stage times the
//   device's nominal speed (Geometry); ramps are not modelled (speed changes at
//   once). A stage speed below kMinSpeedCmS is raised to it.
// - Lift: fast speed from its FAST telegram until kSlowZoneCm before the floor,
//   SLOW until kFloorZoneCm, ULTRASLOW to the floor, then kDockPhaseMs in the
//   docking search state (6 up, 13 down) before 16. A GO while the actuators are
//   out first retracts them (state 2 up, 9 down). UPFLAG/DOWNFLAG run at SLOW
//   speed in state 19/21 to the next floor in that direction; with none there the
//   lift runs into the over-travel limit and stops with 9 (over-lift) or 10
//   (over-descent).
// - Lift sensors: docking 0x0010 within kDockToleranceCm of a floor; floor zone
//   0x0020 within kFloorZoneCm, with 0x0040 at floor 0 and 0x0080 at floor 2 (so
//   the optical code reads 6, 4, 5 for floors 0, 1, 2); outside the zones the up
//   slow-down bit 0x0080 below a floor and the down one 0x0040 above it, within
//   kSlowZoneCm. The "F" digit of the lift's state counts floors from 1 (1..3), 0 outside
//   a floor zone (the system does not read it).
// - Carrier: the right block (away from the lift) is used when the flag lies at a
//   larger position, the left block otherwise. The flag of a record is the stop
//   in Geometry::carrierFlags when configured (OptionsFromIni fills it from
//   [NosFlag<i>]: Pos - 36), else the middle of the block's slow-down and stop
//   codes; a window that starts at the track's start (kTrackStartCm, where the
//   system cuts its codes) and holds DistXOnLift is the lift's flag at DistXOnLift. Stages: Start speed until
//   the TempCode, Temp speed until the SlowCode, Slow speed to the flag, then kSettleMs in state 11 (waiting
//   to stand still) before 10. While it is still on the platform on its way out it shows state 13 (leaving
//   the lift). A flag outside the slow..stop window is missed: the carrier runs to the stop code, searches
//   back (state 9 right, 8 left) to the slow code and stops with kCarrierFlagNotFoundError.
// - Gripper: out to the right block's stop code, then kPullInMs (Geometry) with
//   the chains running (state 15 for a take, 7 for a put), state 8 for
//   kStartPhaseMs, back by the left block to its stop code, state 9. Take or put
//   is the record's Get word (WRITE GET= or the stored record), not its name.
// - The pallet changes hands in the simulator at the end of the chain phase,
//   before state 8, so it is on the gripper when the system sees it returning.
// - Emergency return (BACK): state 11 for kStartPhaseMs, then 12/13/14 at 10 %,
//   5 %, 2 % of nominal to the home position; it ends in state 0 with error 116
//   (pallet on the gripper) or 117 (none).
// - Unpacker: PACK UNLOAD=n/LOAD=n (n 0..4) is refused while it is not ready
//   (cable, power, fault, busy). Accepted: output 0x01 with the box bits
//   (0x02/0x04 = box index of n-1, 0x10 multi-tier when n > 0, 0x08 unload) for
//   Geometry::unpackerStartMs, then running without 0x01 and without the ready
//   input 0x0200 for unpackerRunMs, then ready again with outputs 0.
//   PACK RESET ends any operation at once and answers 1.
// - Inverter (lift MOTORCMD): a 10-byte process telegram starts (0x0006) or stops
//   (0x0002) direct drive (state 17); a 12-byte parameter telegram reads (0x31)
//   or writes (0x32) a register; a write of 2 to kDriveFactoryResetIndex restores
//   kDriveFactory. The answer telegram (start byte 0x1D) is ready after
//   Geometry::driveAnswerMs and is carried once, after "A", by the next lift
//   STATE "ZA" reply; MOTORANSWER returns the last answer at any time ("0" when
//   there was none). Registers start at their factory values. A silent inverter
//   (SetDriveSilent) leaves the registers and the drive alone and never answers;
//   the controller still acknowledges MOTORCMD, as it only passes the telegram on.
//
// Sensors
// - Carrier 0x01 (exact stop) is on while it rests in state 10; 0x02 (gripper on
//   the carrier) while the gripper is home; 0x04 (lift platform present) while
//   the platform stands docked at the carrier's floor; 0x08 unless a rangefinder
//   fault is injected (the code then reads 0). Gripper cargo bits 0x01, 0x02 and
//   0x40 all follow the pallet on it (SetCargoSensors forces others); 0x04 and
//   0x100 stay off; 0x08 (drum) while it travels; 0x20 (chains) while they run;
//   0x80 within kGripperHomeMarginCm of DistYOnNositel.
//
// Errors
// - STOP (and "%") of a moving device stops it in state 0 with the operator-stop
//   code: lift kLiftStopError, carrier kCarrierStopError, gripper kGripperStopError.
//   STOP of a still device changes nothing and is answered 1.
// - RESET clears the error byte (unless a sticky error was injected) and, when
//   the device is still, sets state 0. A gripper stopped by STOP keeps its
//   interrupted operation through RESET; RESUME continues it ("RESUME=1"), and
//   RESUME with nothing to resume answers 0 and raises 119.
// - GO refusals ("GO=0"): an error byte not 0; carrier: no record loaded (56),
//   an invalid record (59), rangefinder fault (58); gripper: 105, 108, 107 alike,
//   or a gripper already moving; lift: F= outside 0..2, inspection mode.
// - Carrier crossing between the floor and the platform while the platform is
//   not docked at that floor: it stops at the edge with kCarrierNoPlatformError.
// - Gripper: a take that finds no pallet stops out at the place with
//   kGripperNoCargoError; a put towards an occupied place stops kObstacleCm before
//   it with kGripperObstacleError.
// - Power cycle (and UPDATE RESET, which applies the new firmware): the restart
//   counter rises, the working setpoint is lost (flash is kept) and the error
//   byte is the power-applied code (lift 15, carrier 64, gripper 121).
//
// Flash and values
// - WRITE USTR=/USTL= (72 hex characters, 36 bytes) set the working record's
//   blocks without checking them (GO checks) and make it nameless; GET=n sets its
//   Get word; SETUP= takes exactly 32 hex characters. A wrong length answers 0.
// - READFLASH <name> loads the stored record of that name (1) or answers 0 and
//   leaves no record loaded. RECFLASH X=<name> / Y=<name> stores the working
//   record under that name: "1" a new record, "2" a record of that name replaced,
//   "0" refused (no complete working record, wrong key, name longer than 15,
//   flash full at Geometry::flashCapacity). CLEARFLASH erases all and answers 1.
// - READ CARGO answers the number last written with WRITE CARGO= while a pallet
//   is sensed on the gripper, 0 when none is sensed; taking a pallet clears the
//   number until the system writes it. DRUMPOROG is word 3 of the gripper's
//   set-up block; DRUMCNT counts one pulse per kDrumPulseCm of gripper travel.
// - UPDATE i=<hex> takes pieces 0, 1, 2, ... in order (at most 256 bytes each; a
//   piece out of order or an empty one answers 0; piece 0 starts over); END
//   answers 1 once a piece has arrived, else 0; RESET after an accepted END
//   installs the pieces and power-cycles the lift, else answers 0 and installs
//   nothing.
// - WRITE FAST=/SLOW=/ULTRASLOW= need a valid 10-byte telegram; they set the
//   lift's travel speeds. Defaults: 100 %/2000 ms, 5 %/500 ms, 2 %/100 ms.
//
// Safety oracle (flags, never refuses a command)
// - carrier moving below Geometry::liftZoneCm while the platform is not docked
//   still at the carrier's floor; carrier crossing onto or off the platform with
//   the actuators not out (when Geometry::useActuators); lift moving while the
//   carrier is off the platform but below liftZoneCm, or while the carrier is on
//   it with the gripper out; gripper out of home while the carrier moves, or sent
//   out while it moves; a put with an empty gripper; a take with a loaded one; a
//   put towards an occupied place; a gripper sent past a pallet that stands in
//   front of its place in the same row (rows only: stops below
//   Geometry::firstSpecialStopY). Each kind is flagged once per move.

#include <array>
#include <utility>

namespace ctlsim::choices
{

inline constexpr double kStepMs = 5.0;         // simulation step
inline constexpr double kStartPhaseMs = 100.0; // start states before moving
inline constexpr double kDockPhaseMs = 150.0;
inline constexpr double kSettleMs = 100.0;
inline constexpr double kMinSpeedCmS = 0.5;
inline constexpr double kDockToleranceCm = 1.0;
inline constexpr double kFloorZoneCm = 5.0;
inline constexpr double kSlowZoneCm = 20.0;
inline constexpr double kOverTravelCm = 40.0;
inline constexpr double kMissDockingCm = 3.0;   // overshoot of an injected missed docking
inline constexpr double kOnLiftMarginCm = 10.0; // on the platform up to DistXOnLift + this
inline constexpr double kGripperHomeMarginCm = 2.0;
inline constexpr double kObstacleCm = 30.0;
inline constexpr double kTrackStartCm = 21.0; // the system raises carrier codes to at least this
inline constexpr double kDrumPulseCm = 10.0;
inline constexpr int kDriveNominalRpm = 1400;

inline constexpr int kLiftStopError = 2;
inline constexpr int kCarrierStopError = 57;
inline constexpr int kCarrierFlagNotFoundError = 61;
inline constexpr int kCarrierNoPlatformError = 63;
inline constexpr int kGripperStopError = 106;
inline constexpr int kGripperNoCargoError = 112;
inline constexpr int kGripperObstacleError = 115;

inline constexpr const char *kVersion[3] = {"CTLSIM NOSIT 1.0", "CTLSIM ZAHVAT 1.0", "CTLSIM LIFT 1.0"};

inline constexpr int kDriveFactoryResetIndex = 8594;
// Factory values of the inverter registers the commissioning checks.
inline constexpr std::array<std::pair<int, int>, 16> kDriveFactory{{
    {8461, 1},
    {8462, 0},
    {8799, 0},
    {8336, 3},
    {8337, 1},
    {8338, 4},
    {8339, 5},
    {8844, 12},
    {8304, 9},
    {8305, 1},
    {8306, 0},
    {8307, 6},
    {8308, 1},
    {8309, 2},
    {8622, 1},
    {8599, 0},
}};

} // namespace ctlsim::choices
