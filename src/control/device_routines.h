#pragma once

// The device routines of the control thread: requests to one controller, the error handling
// that precedes a step, the moves of the lift, the carrier and the gripper with their waits and
// limits, the hand-over of the pallet between the gripper and a place in the model, and the
// unpacker operation. Each returns false when the step must stop; the error has then been
// recorded with TCarThread::SetError unless said otherwise. They run in the control thread only.

#include "control/car_thread.h"

#include <string>

class PALETA;

class TDeviceRoutines
{
public:
    explicit TDeviceRoutines(TCarThread &thread) : t(thread) {}
    virtual ~TDeviceRoutines() = default;
    TDeviceRoutines(const TDeviceRoutines &) = delete;
    TDeviceRoutines &operator=(const TDeviceRoutines &) = delete;

    // ---- requests ----
    bool ResetLift();
    bool ResetCarrier();
    bool ResetGripper();
    bool StopCarrier();
    bool StopGripper();
    bool LiftGo(const std::string &param);
    bool LiftGoFloor(int floor);
    bool CarrierGo();
    bool GripperGo();
    bool GripperBack();
    bool ResumeGripper();
    bool ReadCarrierSetpoint(int stop);
    bool ReadGripperSetpoint(int stop, bool take);
    bool ReadGripperValue(const std::string &name);
    bool WriteGripperValue(const std::string &text);

    // ---- error handling before a step ----
    bool HandleLiftError();
    bool HandleCarrierError();
    bool HandleGripperError();

    // ---- lift ----
    bool WaitDocking();
    bool CheckDocking();
    bool MoveLiftToFloor(int floor);
    bool FindFloorFlag();
    bool ExtendActuators();

    // ---- carrier ----
    bool CarrierReadyToMove();
    bool WaitCarrierMove();
    bool ClearLiftZone();
    bool MoveCarrierToStop(int stop);

    // ---- gripper ----
    bool GripperOperation(int stop, bool take);
    bool RunGripperLoop();
    bool ReturnGripper();
    bool CheckReturnResult();

    // ---- unpacker ----
    bool CheckUnpackerReady();
    bool StartUnpacker();
    bool WaitUnpacker();

    // ---- position tests (rangefinder cm) ----
    bool CarrierOnLift() const;
    bool CarrierNearLift() const;
    bool GripperAtHomePosition();
    bool GripperHome();
    bool ActuatorsOut() const { return t.Lift.ActuatorsOut(); }

    // The value of the last reply as an integer (non-digits give 0).
    int ReplyValue() const;
    // The pallet check on the gripper: reads its CARGO value into the gripper place; then 213.
    void PalletCheckOnGripper();

    // The error code of a put whose gripper holds no pallet in the model.
    static constexpr int PutWithoutPalletError = 218; // the catalogue's internal fault of a put

protected:
    // Terminated, or a hand step refused by the interlock: the step ends.
    bool Stopped() const { return t.Terminated() || t.HandRefusal; }
    // A move of a step asked for by hand starts only where the interlock lets it, judged on
    // states read now, by the rules every moving command obeys; a refusal is told where the
    // step was asked for (the revision window) and ends the step. The automatic path's steps
    // keep the rules by the order of their own moves and ask nothing here.
    enum class HandMove { Carrier, Lift, Gripper, Actuators };
    bool HandMoveAllowed(HandMove move);
    void Sleep(int ms) const;
    int WholeSeconds(uint32_t since) const { return static_cast<int>((t.Now() - since) / 1000); }
    double CarrierCm() const;
    double GripperCm() const;
    void SetPlace(PALETA *place, int number, int weight);
    // The pallet changes hands in the model (once per gripper operation).
    bool HandOver(bool take);
    // Puts the model back after a put whose pallet stayed on the gripper.
    void UndoPut();
    // Moves the pallet of one place to another in the model and announces both.
    void MovePallet(PALETA *from, PALETA *to);
    // How a device wait stopped its device: the stop request or the time limit, and when.
    struct WaitStop {
        int code = 0; // the wait's error when the device does not end the wait itself
        uint32_t at = 0;
        int polls = 0; // polls since the stop
    };
    // The wait between two polls of a gripper or lift move, cut short by the stop request: the
    // stop request or the time limit stops the device once; when the device has not ended the
    // wait with an error byte of its own within StopGraceMs and StopGracePolls polls, the wait
    // ends with the error of the stop (requestCode) or of the limit (limitCode). False when the
    // wait must end (the error recorded, unless terminated).
    bool WaitForNextPoll(bool gripper, uint32_t start, WaitStop &stop, int requestCode, int limitCode);
    void IdlePoll();
    // A move that outlasts the time limit is stopped once, as the operator's stop would.
    bool Overdue(uint32_t start, bool &stopped) const;
    bool StopLift();

    TCarThread &t;

    // What the last hand-over moved, so that an undo or a return restores the right pallet at
    // the right place even when the operation was continued by a later step.
    PALETA *handPlace_ = nullptr;
    int handNumber_ = 0;        // the pallet's number at its new place
    int handGripperNumber_ = 0; // the gripper's number before a put (-1 a pallet without one)
    int handWeight_ = 0;
    bool handTake_ = false;
    bool putPending_ = false;
    // The place of the running gripper operation, kept for the emergency return.
    PALETA *operationPlace_ = nullptr;
    bool operationTake_ = false;
    PALETA *returnPlace_ = nullptr;
    bool returnTake_ = false;
    bool returnMoved_ = false;
};
