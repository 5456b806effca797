#pragma once

// Plain types of the controller simulator's public interface.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ctlsim
{

// Controller addresses on the wire.
enum class Device { Carrier = 1, Gripper = 2, Lift = 3 };
inline int Index(Device d)
{
    return static_cast<int>(d) - 1;
}

// Two-point rangefinder calibration (code <-> cm), the simulator's own copy.
struct Calibration {
    int code1 = 3195, pos1 = 36, code2 = 9484, pos2 = 362;
    double CodeToCm(int code) const;
    int CmToCode(double cm) const;
};

// Where a pallet can stand, as the machinery reaches it: the floor, the carrier's
// stop flag number and the gripper's stop number. A place (x, y, z) of the
// system's model is {z, its StopX, its StopY}; loading zone 1 is
// {0, LoadingStopX, LoadingStopY}, the unpacker {0, LoadingStopX, RaspakStopY},
// loading zone 2 {0, Loading2StopX, Loading2StopY}. The simulator learns the
// carrier's stop from the name of the record it drove by ("X<n>") and the
// gripper's from its record ("Y<n>GET"/"Y<n>PUT"); a nameless record (written
// by hand) gives stop -1.
struct PlaceKey {
    int floor = -1, stopX = -1, stopY = -1;
    auto operator<=>(const PlaceKey &) const = default;
};

// Fixed dimensions and behaviour of the simulated machinery.
struct Geometry {
    std::array<double, 3> floorHeightCm{0, 300, 600}; // lift platform height per floor
    double liftNominalCmS = 100;                      // lift speed at 100 %
    double carrierNominalCmS = 150;                   // carrier speed at 100 %
    double gripperNominalCmS = 100;                   // gripper speed at 100 %
    double carrierMaxCm = 2000;                       // end of the track
    double gripperMaxCm = 600;
    int distXOnLift = 36;        // carrier rangefinder reading at the lift's flag
    int distYOnNositel = 36;     // gripper rangefinder reading at home
    double liftZoneCm = 260;     // the carrier stands in the lift's way below this
    bool useActuators = true;    // the carrier may cross onto the lift only with the actuators out
    bool unpackerPresent = true; // unpacker cable and power signals on
    Calibration carrierLt{3176, 18, 8554, 244};
    Calibration gripperLt{3195, 36, 9484, 362};
    // Physical stop flags of the carrier in rangefinder cm by stop number. A stop
    // missing here stops where its setpoint record says (see choices.h).
    std::map<int, double> carrierFlags;
    // Gripper stops from this number up are special places (loading zones,
    // unpacker) and never block each other's way.
    int firstSpecialStopY = 90;
    double actuatorMs = 1500;     // actuator travel time
    double pullInMs = 800;        // chain time to pull a pallet in or push it out
    double unpackerStartMs = 400; // start output on
    double unpackerRunMs = 3000;  // unpacker busy after the start output went off
    double driveAnswerMs = 20;    // inverter answer delay
    int flashCapacity = 512;      // setpoint records per controller
};

// Transport the simulator listens on.
enum class Transport {
    UdpPerController, // one socket per controller on its own address (the system's type 1)
    UdpShared,        // one socket on the first address answers all three
    Tcp,              // one listening socket on the lift's address carries all three (type 2)
    Pty,              // a pseudo-terminal pair for the serial link (type 0)
    FramedUdp         // the framed UDP link (type 3): one socket on the lift's address
};

struct SimOptions {
    Transport transport = Transport::UdpPerController;
    // Loopback addresses of carrier, gripper and lift (any in 127.0.0.0/8).
    std::array<std::string, 3> addresses{"127.0.0.1", "127.0.0.2", "127.0.0.3"};
    uint16_t port = 5000;     // 0 picks a free port (the same for all three sockets)
    double speed = 1.0;       // simulated milliseconds per real millisecond
    bool manualClock = false; // time moves only through ControllerSim::Advance
    Geometry geometry;
    size_t recorderCapacity = 200000; // frames kept; older ones are dropped
};

// One frame as the simulator saw or sent it.
struct FrameRecord {
    enum class Dir { In, Out };
    Dir dir = Dir::In;
    double simMs = 0;  // simulated time
    double wallMs = 0; // real time since start
    long long arrivalNs = 0; // a UDP frame in: the kernel's arrival stamp (CLOCK_REALTIME ns), else 0
    int address = 0;   // controller that received or answered; 0 for "%" and unroutable input
    std::string text;  // without the carriage return
    std::string note;  // "bad sum", "ignored", "fault: ...", empty otherwise
};

// A sequence the real machinery must never see.
struct Violation {
    double simMs = 0;
    std::string kind; // one of the constants in oracle kinds below
    std::string detail;
};

namespace oracle
{
inline constexpr const char *CarrierMovesLiftUndocked = "carrier-moves-lift-undocked";
inline constexpr const char *CarrierCrossesActuatorsIn = "carrier-crosses-actuators-in";
inline constexpr const char *LiftMovesCarrierInWay = "lift-moves-carrier-in-way";
inline constexpr const char *LiftMovesGripperOut = "lift-moves-gripper-out";
inline constexpr const char *GripperOutCarrierMoving = "gripper-out-carrier-moving";
inline constexpr const char *PutWithoutPallet = "put-without-pallet";
inline constexpr const char *TakeIntoLoadedGripper = "take-into-loaded-gripper";
inline constexpr const char *PutIntoOccupiedPlace = "put-into-occupied-place";
inline constexpr const char *GripperPathBlocked = "gripper-path-blocked";
} // namespace oracle

// Scripted fault on the replies of one controller.
struct FaultRule {
    // Except for Silence the controller carries the request out as usual; only
    // its reply is spoiled.
    enum class Kind {
        Silence,     // no reply, and the request is not carried out (a dead controller)
        BadSum,      // reply with a wrong check sum
        WrongDevice, // reply naming another device word
        WrongKey,    // reply with the key "XX" instead of the expected one
        Refuse,      // reply value "0" although the request was carried out
        Delay,       // reply after delayMs of real time (past the system's time-out when > 1000)
        Garbage,     // send a line of junk before the reply
        Duplicate    // send the reply twice
    };
    Device device = Device::Carrier;
    Kind kind = Kind::Silence;
    std::string command; // command word it applies to; empty = every request
    int count = -1;      // how many requests it hits; -1 = until removed
    int delayMs = 0;
    // The request's parameters must start with this; empty = any (e.g. "1=" hits only the
    // second firmware piece, "RESET" only UPDATE RESET).
    std::string params;
};

// Snapshots of the devices for tests (copies, taken under the simulator's lock).
struct LiftView {
    int state = 0, error = 0;
    double heightCm = 0;
    int floor = -1;      // floor whose zone the platform is in, -1 none
    bool docked = false; // rails aligned with that floor
    bool moving = false;
    bool actuatorsOut = false;
    uint16_t inputs = 0;
    uint8_t outputs = 0;
    int unpackerPhase = 0; // 0 idle, 1 start output on, 2 running
};
struct CarrierView {
    int state = 0, error = 0;
    double positionCm = 0;
    int floor = -1; // floor of the track it stands on; the lift's while on the lift
    int stop = -1;  // stop flag it stands at, -1 none
    bool onLift = false;
    bool moving = false;
    uint8_t flags = 0;
};
struct GripperView {
    int state = 0, error = 0;
    double positionCm = 0;
    bool home = false;
    bool moving = false;
    int pallet = 0; // pallet number on the gripper, 0 none (-1 a pallet without number)
    uint16_t flags = 0;
};

} // namespace ctlsim
