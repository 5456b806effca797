#pragma once

// The simulated machinery: lift (with actuators, drive and unpacker), carrier and
// gripper, the pallets where they really are, and the safety oracle. No I/O and
// no locking here: ControllerSim owns one World under its lock and feeds it
// requests and time.

#include "ctlsim/sim_frame.h"
#include "ctlsim/sim_types.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ctlsim
{

// A setpoint record as a controller keeps it: name, two 36-byte blocks, Get word.
struct SetpointRecord {
    std::string name;
    std::array<uint8_t, 36> right{}, left{};
    uint16_t get = 0;
    bool hasRight = false, hasLeft = false;
    std::vector<uint8_t> Bytes() const; // the 90-byte form
    static bool FromBytes(const std::vector<uint8_t> &b, SetpointRecord &out);
};

// A 36-byte block taken apart.
struct BlockView {
    int stopCode = 0, tempCode = 0, slowCode = 0;
    std::array<double, 3> speedPct{}; // Start, Temp, Slow telegram speeds
    std::array<int, 3> rampMs{};      // and their ramps
    int address = -1;                 // the drive address of all three, -1 when they differ
    bool valid = false;
    static BlockView Of(const std::array<uint8_t, 36> &b);
};

// Checks a 10-byte process telegram (start byte 0x02/0x1D, xor check).
bool TelegramValid(const uint8_t *t, size_t n);

class World
{
public:
    explicit World(const Geometry &g);

    double Now() const { return now_; }
    // Moves time on in steps; after each step afterStep runs, and time stands still for the
    // rest of this call when it returns true (a trigger holds the moment).
    void Advance(double ms);
    std::function<bool()> afterStep;

    // Answers one request addressed to `dev`: the reply's parameter text
    // ("KEY=VALUE"), or nothing when the controller stays silent.
    std::optional<std::string> Handle(Device dev, const SimRequest &req);
    // Stops the devices whose bit (1 << Index) is set in mask.
    void EmergencyStop(int mask = 7);
    // Something moves or waits on a timer, so time must be stepped often.
    bool Busy() const;

    // ---- physical truth and knobs (see ControllerSim for the documentation) ----
    const Geometry &Geo() const { return geo_; }
    std::map<PlaceKey, int> pallets;
    int gripperPallet = 0;
    int gripperCargoMemo = 0;
    std::vector<Violation> violations;

    LiftView Lift() const;
    CarrierView Carrier() const;
    GripperView Gripper() const;

    void SetLiftHeight(double cm);
    void SetCarrier(double cm, int floor, int stop);
    void SetGripper(double cm);
    void SetActuatorsOut(bool out);
    void RaiseError(Device d, int code, bool sticky);
    void SetStuck(Device d, bool stuck);
    void SetRangefinderOk(Device d, bool ok);
    // The carrier's or the gripper's drive run (percent of its nominal speed, signed) or
    // stopped (0), as a drive telegram does it.
    void DriveLocally(Device d, double percent);
    // A drive telegram's run (at percent) or its stop.
    void RunDrive(Device d, bool run, double percent);
    void PowerCycle(Device d);
    void SetUnpackerSignals(bool connected, bool powered, bool fault);
    void SetHighCargo(bool on) { highCargo_ = on; }
    void SetDriveSilent(bool on) { driveSilent_ = on; }
    void SetInspection(bool on) { inspection_ = on; }
    void SetPutFailure(bool on) { putFailure_ = on; }
    void SetCargoSensorOverride(int mask) { cargoMaskOverride_ = mask; }
    void SetLiftMissDocking(int moves) { liftMissDocking_ = moves; }
    void SetLiftWrongFloor(int moves) { liftWrongFloor_ = moves; }
    void SetLiftQuietStop(int moves) { liftQuietStop_ = moves; }
    void SetHomeFlagsStuck(bool on) { homeFlagsStuck_ = on; }
    void SetActuatorsShortStroke(bool on) { actuatorsShortStroke_ = on; }

    std::map<std::string, SetpointRecord> &Flash(Device d)
    {
        return d == Device::Carrier ? carrier_.flash : gripper_.flash;
    }
    const SetpointRecord &Working(Device d) const
    {
        return d == Device::Carrier ? carrier_.work : gripper_.work;
    }
    std::array<uint8_t, 16> SetupBlock(Device d) const
    {
        return d == Device::Carrier ? carrier_.setup : gripper_.setup;
    }
    bool HasSetupBlock(Device d) const
    {
        return d == Device::Carrier ? carrier_.hasSetup : gripper_.hasSetup;
    }
    std::vector<uint8_t> Firmware() const { return lift_.firmware; }
    int FirmwareUpdates() const { return lift_.firmwareUpdates; }
    std::vector<uint8_t> LiftSpeed(const std::string &which) const;
    int32_t DriveRegister(int index) const;
    void SetDriveRegister(int index, int32_t v) { lift_.regs[index] = v; }
    std::vector<std::string> UnpackerLog() const { return unpackerLog_; }
    int Restarts(Device d) const { return restarts_[Index(d)]; }

private:
    struct LiftM {
        enum class Mode { Idle, Retract, Travel, Dock, Flag, Direct, Actuators } mode = Mode::Idle;
        double h = 0;
        int state = 0, error = 0;
        bool stickyError = false;
        double target = 0;
        int dir = 0;
        double timer = 0;
        double directSpeed = 0;
        int flagDir = 0;
        double act = 0; // 0 retracted .. 1 extended
        int actDir = 0;
        bool stuck = false;
        double quietStopAt = -1; // an injected stop without an error byte at this height (-1 none)
        std::vector<uint8_t> fast, slow, ultra;
        std::map<int, int32_t> regs;
        std::string answer;    // last inverter answer (hex)
        double answerDue = -1; // when it may be reported with "ZA"
        bool answerDelivered = true;
        std::vector<uint8_t> fwBuffer, firmware;
        int fwNext = 0;
        bool fwEnded = false; // END accepted: RESET may install
        int firmwareUpdates = 0;
        std::map<std::string, std::string> kv;
        std::set<std::string> raised;
    };
    struct CarrierM {
        enum class Mode { Idle, Flag, Reverse, Settle, Direct } mode = Mode::Idle;
        double x = 36;
        int floor = 0; // floor of the track while off the lift
        int state = 0, error = 0;
        bool stickyError = false;
        SetpointRecord work;
        bool loaded = false;
        std::map<std::string, SetpointRecord> flash;
        int stop = -1, pendingStop = -1;
        double target = 0, tempCm = 0, slowCm = 0, stopCm = 0;
        int dir = 0;
        std::array<double, 3> speed{};
        double directSpeed = 0;
        double timer = 0;
        bool stuck = false, rangefinderOk = true;
        std::array<uint8_t, 16> setup{};
        bool hasSetup = false;
        std::map<std::string, std::string> kv;
        std::set<std::string> raised;
    };
    struct GripperM {
        enum class Mode { Idle, Starting, Out, Work, StartBack, Return, Emergency, Direct } mode = Mode::Idle;
        double y = 36;
        int state = 0, error = 0;
        bool stickyError = false;
        SetpointRecord work;
        bool loaded = false;
        std::map<std::string, SetpointRecord> flash;
        bool take = false;
        PlaceKey place;
        double tOut = 0, tHome = 0, tempR = 0, slowR = 0, tempL = 0, slowL = 0;
        std::array<double, 3> speedR{}, speedL{};
        double timer = 0;
        double directSpeed = 0;
        Mode interrupted = Mode::Idle;
        double interruptedTimer = 0;
        int chains = 0;
        double drumTravel = 0;
        int drumCount = 0;
        bool stuck = false, rangefinderOk = true;
        std::array<uint8_t, 16> setup{};
        bool hasSetup = false;
        std::map<std::string, std::string> kv;
        std::set<std::string> raised;
    };

    void Step(double dt);
    void StepLift(double dt);
    void StepCarrier(double dt);
    void StepGripper(double dt);
    void StepUnpacker(double dt);
    void Oracle();
    void Flag(std::set<std::string> &raised, const char *kind, const std::string &detail);

    std::optional<std::string> HandleLift(const SimRequest &r);
    std::optional<std::string> HandleCarrier(const SimRequest &r);
    std::optional<std::string> HandleGripper(const SimRequest &r);

    std::string LiftStateText(bool withAnswer);
    uint16_t LiftInputs() const;
    uint8_t CarrierFlags() const;
    uint16_t GripperFlags() const;
    int LiftFloorZone() const; // floor whose zone the platform is in, -1 none
    bool LiftDocked() const;
    bool LiftMoving() const;
    bool CarrierOnLift() const;
    int CarrierFloor() const;
    bool GripperHome() const;
    bool CarrierMoving() const { return carrier_.mode != CarrierM::Mode::Idle; }
    bool GripperMoving() const { return gripper_.mode != GripperM::Mode::Idle; }
    double LiftSpeedCmS(const std::vector<uint8_t> &t) const;

    void StartLiftTravel(double target);
    void LiftStopped(int error);
    void DriveCommand(const std::vector<uint8_t> &t);
    bool StartCarrierFlag();
    void CarrierStopped(int error);
    bool StartGripper();
    void GripperStopped(int error, bool keepForResume);
    void GripperTransfer();
    int StopFromName(const std::string &name, char prefix) const;

    std::string Read(Device d, const std::string &key);
    std::optional<std::string> FlashCommand(Device d, const SimRequest &r);

    Geometry geo_;
    double now_ = 0;
    LiftM lift_;
    CarrierM carrier_;
    GripperM gripper_;
    // unpacker (served by the lift)
    bool upConnected_ = true, upPowered_ = true, upFault_ = false;
    int upPhase_ = 0;
    double upTimer_ = 0;
    uint8_t upOutputs_ = 0;
    std::string upOp_;
    std::vector<std::string> unpackerLog_;
    bool highCargo_ = false, inspection_ = false, putFailure_ = false;
    bool driveSilent_ = false; // the inverter neither acts on nor answers its telegrams
    int cargoMaskOverride_ = -1;
    int liftMissDocking_ = 0;
    int liftWrongFloor_ = 0;
    int liftQuietStop_ = 0;
    bool homeFlagsStuck_ = false;
    bool actuatorsShortStroke_ = false;
    std::array<int, 3> restarts_{};
};

} // namespace ctlsim
