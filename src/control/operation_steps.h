#pragma once

// The operation steps of the control thread: what the thread does for each step code the
// planner hands it. A step never asks the operator anything; it ends with LastError 0 or
// records an error and stops, and the planner decides what follows.

#include "control/device_routines.h"

#include <memory>

class TOperationSteps : public TDeviceRoutines
{
public:
    using TDeviceRoutines::TDeviceRoutines;

    void InitCargo();          // 1, continues into 2
    void InitGripper();        // 2, continues into 3
    void InitCarrier();        // 3, continues into 4
    void InitLift();           // 4
    void PutOrTake(bool take); // 5 (put), 6 (take)
    void ContinueGripper();    // 7
    void ReturnGripperStep();  // 8
    void FindCarrierFloor();   // 10
    void FindFloor();          // 11
    void RunUnpackerStep();    // 13

    bool SearchCarrierFloor();

private:
    void ReplaceTop(int code);
    void SetJob(int code);
    bool GripperNotHome();
    void CarrierMoveDone();
    void GripperDone();
};

// Installs the steps into the thread's step slots; the returned object lives as long as the
// closures that hold it.
std::shared_ptr<TOperationSteps> InstallOperationSteps(TCarThread &thread);
