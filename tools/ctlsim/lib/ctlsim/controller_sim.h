#pragma once

// ControllerSim: the three controllers of the warehouse (carrier 1, gripper 2,
// lift 3 with the unpacker and the lift's drive) behind the text protocol, on
// loopback only. Built for tests: start it in-process on chosen addresses and
// ports (port 0 picks a free one), run time faster with a speed factor or step
// it by hand, read and change the physical truth (where each pallet really is),
// inject faults, read the recorder and the safety oracle, and wait for a
// condition with a deadline.
//
//   ctlsim::SimOptions o;
//   o.port = 0;                       // free port, shared by the three sockets
//   o.addresses = {"127.0.0.11", "127.0.0.12", "127.0.0.13"};
//   o.speed = 20;                     // 20 simulated ms per real ms
//   ctlsim::ControllerSim sim(o);
//   ASSERT_TRUE(sim.Start());
//   sim.PutPallet({0, 3, 1}, 1234);   // floor 0, carrier stop 3, gripper stop 1
//   ... drive the system at 127.0.0.1x:sim.Port() ...
//   ASSERT_TRUE(sim.WaitFor([&] { return sim.Lift().state == 16; }, 5000));
//   EXPECT_TRUE(sim.Violations().empty());
//
// Thread safety: every public call may be made from any thread. The simulator
// runs its own thread (sockets, delayed replies and, unless manualClock is set,
// the passage of time). Predicates given to WaitFor run without the
// simulator's lock: they may call any getter and may exchange frames with it.
//
// What the text leaves open and the simulator chose is listed in choices.h.

#include "ctlsim/sim_types.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ctlsim/quorin_session.h"

struct sockaddr_storage;

namespace ctlsim
{

// The kernel stamps each datagram a UDP socket receives, so a frame's time on the wire does
// not include the reading thread's own wake-up.
void EnableArrivalStamps(int fd);
// recvfrom(MSG_TRUNC) that also hands back the arrival stamp (CLOCK_REALTIME ns; 0 when the
// socket gave none).
long ReceiveStamped(int fd, char *buf, size_t len, sockaddr_storage *peer, unsigned *plen, long long *arrivalNs);

class World;
struct SimLink;
class ControllerSim;

// The three devices at one moment of simulated time, as a trigger sees them.
struct SimView {
    double simMs = 0;
    LiftView lift;
    CarrierView carrier;
    GripperView gripper;
};

// A fault or a stop that fires inside the simulator at the state change it waits for: `when`
// is tested after every step of simulated time and every request, under the simulator's lock,
// and `act` runs once, at once, before time moves on (it may call any public member and touch
// the system under test, but must not wait for it). With holdUntil set, simulated time then
// stands still until a request of holdDevice with that command word (or "%") arrives, or
// holdLimitMs of real time have passed: a state that lasts a few real milliseconds stays put
// until the system has answered it.
struct Trigger {
    std::function<bool(const SimView &)> when;
    std::function<void(ControllerSim &)> act;
    Device holdDevice = Device::Carrier;
    std::string holdUntil;
    int holdLimitMs = 5000;
};

class ControllerSim
{
public:
    explicit ControllerSim(SimOptions options = {});
    ~ControllerSim(); // stops and joins
    ControllerSim(const ControllerSim &) = delete;
    ControllerSim &operator=(const ControllerSim &) = delete;

    // ---- life cycle ----
    // Opens the transport and starts the simulator's thread. False (with a reason
    // in LastError) when a socket cannot be bound or the pty cannot be made.
    bool Start();
    void Stop();
    bool Running() const { return running_; }
    std::string LastError() const;

    uint16_t Port() const;       // the port in use (UDP/TCP modes)
    std::string PtyPath() const; // the pty's slave device (Pty mode)
    const SimOptions &Options() const { return options_; }

    // ---- time ----
    double NowMs() const;         // simulated time since start
    double WallNowMs() const;     // real time since start, the clock of FrameRecord::wallMs
    void SetSpeed(double factor); // simulated ms per real ms from now on
    void Advance(double ms);      // manual clock: move time on by ms (also allowed with a running clock)

    // Waits until pred() holds, re-testing after every frame and at least every
    // 2 ms; false when timeoutMs of real time passed first.
    bool WaitFor(const std::function<bool()> &pred, int timeoutMs);
    // Waits for simulated time to reach NowMs() + ms (real deadline: timeoutMs).
    bool WaitSimMs(double ms, int timeoutMs);

    // ---- physical truth ----
    void PutPallet(PlaceKey where, int number); // replaces what stands there
    bool RemovePallet(PlaceKey where);
    int PalletAt(PlaceKey where) const; // 0 when the place is empty
    std::map<PlaceKey, int> Pallets() const;
    void SetGripperPallet(int number); // 0 empties the gripper; the number is also its READ CARGO value
    int GripperPallet() const;
    // Where the pallet of this number stands; false when it is nowhere (or on the gripper: onGripper set).
    bool FindPallet(int number, PlaceKey *where, bool *onGripper = nullptr) const;

    LiftView Lift() const;
    CarrierView Carrier() const;
    GripperView Gripper() const;
    void SetLiftFloor(int floor);  // docked at that floor, idle
    void SetLiftHeight(double cm); // anywhere, e.g. between floors
    // Puts the carrier at rest; `floor` is the track's floor when off the platform,
    // `stop` the flag it stands at (state 10 when given, else state 0).
    void SetCarrier(double positionCm, int floor, int stop = -1);
    void SetGripperPosition(double cm);
    void SetActuatorsOut(bool out);

    // ---- flash, set-up blocks, drive, firmware ----
    void StoreFlashRecord(Device d, const std::string &name, const std::vector<uint8_t> &record90);
    bool FlashRecord(Device d, const std::string &name, std::vector<uint8_t> *record90) const;
    std::vector<std::string> FlashNames(Device d) const;
    std::vector<uint8_t> WorkingRecord(Device d) const; // 90 bytes
    bool SetupBlock(Device d, std::vector<uint8_t> *block16) const;
    std::vector<uint8_t> LiftSpeedTelegram(const std::string &which) const; // FAST, SLOW, ULTRASLOW
    int32_t DriveRegister(int index) const;
    void SetDriveRegister(int index, int32_t value);
    std::vector<uint8_t> Firmware() const; // installed by the last UPDATE RESET
    int FirmwareUpdates() const;
    std::vector<std::string> UnpackerLog() const; // PACK texts of finished operations
    int Restarts(Device d) const;

    // ---- device faults ----
    void RaiseError(Device d, int code, bool sticky = false); // stops the device; sticky survives RESET
    void SetStuck(Device d, bool stuck);                      // state and position freeze
    void SetRangefinderOk(Device d, bool ok);
    // The carrier's or the gripper's own panel runs its drive at percent of its nominal speed
    // (signed, as a telegram's), or stops it (0): no request reaches the simulator for it.
    void DriveLocally(Device d, double percent);
    void PowerCycle(Device d);
    void SetUnpackerSignals(bool connected, bool powered, bool fault);
    void SetHighCargo(bool on);         // lift's cargo height sensor
    void SetDriveSilent(bool on);       // the lift's inverter ignores its telegrams and never answers
    void SetInspection(bool on);        // lift's inspection mode input
    void SetPutFailure(bool on);        // puts leave the pallet on the gripper
    void SetCargoSensors(int mask);     // force the gripper's cargo bits (0x01, 0x02, 0x40); -1 = real
    void SetLiftMissDocking(int moves); // the next n lift moves stop beside the docking flag
    void SetLiftWrongFloor(int moves);  // the next n floor moves dock at a neighbouring floor, "done"
    void SetLiftQuietStop(int moves);   // the next n floor moves stop halfway, state 0, no error byte
    // The home flags of the carrier (0x02) and the gripper (0x80) stay set wherever the gripper
    // is; the oracle still judges by its position.
    void SetHomeFlagsStuck(bool on);
    // An actuator move out ends "done" short of the stroke: neither the in nor the out inputs.
    void SetActuatorsShortStroke(bool on);

    // ---- triggers ----
    int AddTrigger(Trigger trigger); // id
    bool Fired(int id) const;
    // Waits (real ms) until the trigger has fired.
    bool WaitFired(int id, int timeoutMs);
    void ClearTriggers();

    // ---- reply faults ----
    int AddFault(const FaultRule &rule); // id
    void RemoveFault(int id);
    void ClearFaults();
    // Link drop: closes the sockets (a TCP peer sees the connection close) or
    // stops answering the pty; SetLinkUp(true) opens them again on the same ports.
    void SetLinkUp(bool up);
    // The controllers' end of the framed UDP link (its faults and counters).
    QuorinSession& Quorin() { return *quorin_; }

    // ---- recorder and oracle ----
    std::vector<FrameRecord> Frames() const;
    size_t FrameCount() const;
    void ClearFrames();
    // Requests received for a device and command word (empty = any), counted since start or ClearFrames.
    int CountRequests(Device d, const std::string &command = {}) const;
    std::vector<Violation> Violations() const;
    void ClearViolations();
    // Called in the simulator's thread for each frame (the program prints them).
    void SetFrameListener(std::function<void(const FrameRecord &)> listener);

    // CPU time used by the simulator's thread, for the benchmark.
    double ThreadCpuMs() const;

private:
    struct Delayed;
    void Run();
    void AdvanceToNowLocked();
    void OnBytes(SimLink &link, size_t peerIndex, const char *data, size_t n, const void *peer,
                 unsigned peerLen);
    void OnFrame(SimLink &link, const std::string &text, const void *peer, unsigned peerLen);
    void SendLocked(SimLink &link, const std::string &bytes, const void *peer, unsigned peerLen, int address,
                    const std::string &note);
    void RecordLocked(FrameRecord::Dir dir, int address, const std::string &text, const std::string &note);
    bool OpenLinksLocked();
    void CloseLinksLocked();
    void Wake();
    double WallMs() const;
    void CheckTriggersLocked();
    void ChangeLinksLocked(bool up);
    void ReleaseHoldLocked();
    bool AfterStepLocked();

    SimOptions options_;
    mutable std::recursive_mutex mu_;
    std::condition_variable_any changed_;
    std::unique_ptr<World> world_;
    std::unique_ptr<QuorinSession> quorin_;
    std::vector<std::unique_ptr<SimLink>> links_;
    std::vector<Delayed> *delayed_ = nullptr;
    std::vector<FaultRule> faults_;
    std::vector<int> faultIds_;
    int nextFaultId_ = 1;
    std::vector<FrameRecord> frames_;
    size_t framesDropped_ = 0;
    std::function<void(const FrameRecord &)> listener_;
    std::string error_;
    uint16_t port_ = 0;
    std::string ptyPath_;
    bool linkUp_ = true;
    std::atomic<bool> running_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
    int wakeFd_ = -1;
    long long startNs_ = 0;
    double simBase_ = 0;  // simulated ms at wallBase_
    double wallBase_ = 0; // real ms since start where the speed last changed
    std::atomic<long long> threadCpuNs_{0};
    long long arrivalNs_ = 0; // the datagram being handled: its kernel arrival stamp
    struct TriggerSlot {
        Trigger trigger;
        int id = 0;
        bool fired = false;
    };
    std::vector<TriggerSlot> triggers_;
    int nextTriggerId_ = 1;
    bool advancing_ = false; // inside World::Advance: a nested advance would re-enter it
    bool held_ = false;      // a trigger holds simulated time still
    bool inAct_ = false;     // a trigger's act runs
    bool relinkPending_ = false;
    double heldSinceWall_ = 0;
    Device holdDevice_ = Device::Carrier;
    std::string holdUntil_;
    int holdLimitMs_ = 0;
};

// Reads the system's own settings file for the simulator: [Connection] Type,
// RemotePort, IpAdrNosit, IpAdrZahvat, IpAdrLift (loopback addresses only; others
// fall back to the defaults), [Setup] DistXOnLift, DistYOnNositel, UseActuators,
// UseRaspak, PaletaSize (floor height), [LtX]/[LtY], [Simulator] GripperReach and
// Speeds (the carrier's, the gripper's and the lift's speed at 100 % in cm/s). Pallets of the stored
// warehouse state ([Row<z>_<x>] Cargo with [StopZ<z>] StopX/StopY, the loading
// zones, the gripper) are returned in `pallets`. False when the file cannot be
// read. An empty address is 127.0.0.1, as the system uses then; an address off
// loopback keeps the default and is noted in `error` while the result is true.
bool OptionsFromIni(const std::string &path, SimOptions &out, std::map<PlaceKey, int> *pallets = nullptr,
                    int *gripperPallet = nullptr, std::string *error = nullptr);

} // namespace ctlsim
