/*
 * Moves the lift, carrier and gripper by combining the base class's device routines into steps.
 * Initialisation is a chain from cargo to gripper to carrier to lift: each stage replaces the code
 * on top of the model's stack before calling the next, so the stack names the running stage. Put
 * and take place the lift first, then the carrier, and work the gripper last. Failures come back
 * as a false result or through the thread's LastError.
 */
#include "control/operation_steps.h"

#include "model/setup_params.h"
#include "model/unpacker.h"
#include "model/warehouse.h"

namespace
{
// Floors are numbered 0 to 2, and the carrier search wraps round at this count.
constexpr int Floors = 3;
} // namespace

void TOperationSteps::ReplaceTop(int code)
{
    // The new entry has an empty position: the initialisation codes passed here have no target
    // place.
    t.Model().Stack.ReplaceTop(CARGO_OPERATION(code, WHPOS()));
}

void TOperationSteps::SetJob(int code)
{
    t.CurrentJob = CARGO_OPERATION(code, WHPOS());
}

void TOperationSteps::CarrierMoveDone()
{
    // The handler is tested inside the closure, when it is about to be called, not when the call
    // is handed to Sync.
    t.Sync([&th = t] {
        if (th.Events.OnCarrierMoveDone)
            th.Events.OnCarrierMoveDone();
    });
}

void TOperationSteps::GripperDone()
{
    t.Sync([&th = t] {
        if (th.Events.OnGripperDone)
            th.Events.OnGripperDone();
    });
}

// The gripper is not home: 134 when the carrier and the gripper say home but its rangefinder
// does not, else 60.
bool TOperationSteps::GripperNotHome()
{
    // True means "stop": the error is then already recorded and the caller just returns.
    if (GripperHome())
        return false;
    if ((t.Nositel.Flags & CARRIER_STATE::FlagGripperHome) && (t.Zahvat.Flags & GRIPPER_STATE::FlagHome))
        t.SetError(134);
    else
        t.SetError(60);
    return true;
}

void TOperationSteps::InitCargo()
{
    // A stop request is looked for after each device check, so the step ends before the next
    // device is asked.
    if (!t.CheckLift(false) || Stopped() || !t.CheckCarrier(false) || Stopped() || !t.CheckGripper(false) ||
        Stopped())
        return;
    if (!HandleGripperError())
        return;
    ReplaceTop(CARGO_OPERATION::GripperInit);
    if (t.Zahvat.HasCargo()) {
        PalletCheckOnGripper();
        return;
    }
    PALETA *gripper = &t.Model().Gripper;
    // The gripper reports no cargo, so a pallet number left in the model is stale and is cleared.
    if (gripper->Cargo.Number != 0)
        gripper->SetCargo(0, 0);
    t.CargoChanged(gripper);
    InitGripper();
}

void TOperationSteps::InitGripper()
{
    SetJob(CARGO_OPERATION::GripperInit);
    if (!t.CheckGripper(false) || Stopped())
        return;
    if (t.Zahvat.Error != 0 && !ResetGripper())
        return;
    if (Stopped() || !t.CheckCarrier(false) || Stopped())
        return;
    if (!GripperHome()) {
        // The result of the return is not judged here; both devices are read again and
        // GripperNotHome decides.
        ReturnGripper();
        CheckReturnResult();
        t.CheckCarrier(false);
        t.CheckGripper(false);
        if (GripperNotHome())
            return;
        if (!ResetGripper())
            return;
    }
    ReplaceTop(CARGO_OPERATION::CarrierInit);
    InitCarrier();
}

void TOperationSteps::InitCarrier()
{
    SetJob(CARGO_OPERATION::CarrierInit);
    if (!HandleCarrierError() || !t.CheckCarrier(false))
        return;
    if (!(t.Nositel.Flags & CARRIER_STATE::FlagRangefinderOk)) {
        t.SetError(215);
        return;
    }
    // A working carrier rangefinder is taken to mean that the carrier is on the lift's floor;
    // FindCarrierFloor relies on the same rule.
    t.NositelFloor = t.Lift.Floor();
    if (!CarrierOnLift()) {
        if (!ClearLiftZone())
            return;
        if (!t.Lift.AtFloor() && !FindFloorFlag())
            return;
        if (!HandleLiftError())
            return;
        // Read again because the search for the floor flag may have changed the lift's floor.
        t.NositelFloor = t.Lift.Floor();
        // The result is kept so that the move's end is announced after a failed move too.
        const bool moved = MoveCarrierToStop(t.Model().LiftStopX);
        CarrierMoveDone();
        if (!moved)
            return;
    }
    CarrierMoveDone();
    ReplaceTop(CARGO_OPERATION::LiftInit);
    InitLift();
}

void TOperationSteps::InitLift()
{
    SetJob(CARGO_OPERATION::LiftInit);
    if (!HandleLiftError() || !t.CheckLift(false))
        return;
    // A lift already on floor 0 finishes here, without the carrier having to stand on it.
    if (t.Lift.Floor() == 0) {
        t.SetError(0);
        return;
    }
    if (!t.CheckCarrier(false))
        return;
    if (!CarrierOnLift()) {
        // The stack goes back to the carrier stage, because the lift must not travel until the
        // carrier is on it.
        ReplaceTop(CARGO_OPERATION::CarrierInit);
        t.SetError(212);
        return;
    }
    if (!MoveLiftToFloor(0))
        return;
    // A successful move is not enough: the lift's own floor reading must also be 0.
    if (t.Lift.Floor() != 0) {
        t.SetError(214);
        return;
    }
    t.SetError(0);
}

void TOperationSteps::PutOrTake(bool take)
{
    WAREHOUSE &m = t.Model();
    const WHPOS target = t.CurrentJob.Pos;
    // A put needs a pallet on the gripper in the model; without one it would write an empty
    // number over the place before anything moves.
    if (!take && m.Gripper.Cargo.Number == 0) {
        t.SetStatus("Нет груза на захватчике");
        t.SetError(PutWithoutPalletError);
        return;
    }
    if (!HandleLiftError() || !HandleCarrierError() || !HandleGripperError())
        return;
    if (!(t.Nositel.Flags & CARRIER_STATE::FlagRangefinderOk)) {
        t.SetError(58);
        return;
    }
    if (!(t.Zahvat.Flags & GRIPPER_STATE::FlagRangefinderOk)) {
        t.SetError(107);
        return;
    }
    if (GripperNotHome())
        return;
    if (!t.Lift.AtFloor()) {
        t.SetError(216);
        return;
    }
    // A take needs an empty gripper, so its state is refreshed before the cargo flag is trusted.
    if (take) {
        if (!t.CheckGripper(false))
            return;
        if (t.Zahvat.HasCargo()) {
            PalletCheckOnGripper();
            return;
        }
    }
    if (Stopped() || !t.CheckLift(true))
        return;
    // On another floor the carrier has to ride: it drives onto the lift, then the lift moves. On
    // the same floor it drives straight to the stop.
    if (t.Lift.Floor() != target.z) {
        if (!ClearLiftZone())
            return;
        const bool onLift = MoveCarrierToStop(m.LiftStopX);
        CarrierMoveDone();
        if (!onLift || !MoveLiftToFloor(target.z))
            return;
    }
    const bool atStop = MoveCarrierToStop(m.GetStopX(target));
    CarrierMoveDone();
    if (!atStop)
        return;
    const int stop = m.GetStopY(target.y, target.z);
    if (stop == m.LoadingStopY && t.Setup().UseRaspak) {
        // At the loading stop a running unpacker is waited for before the gripper moves. If its
        // finished operation still has a non-zero box, an operation with zero values is run first.
        UNPACKER &u = t.UnpackerState();
        if (u.IsRunning(t.Setup().UseRaspak) && !WaitUnpacker())
            return;
        if (u.done.box != 0) {
            u.active = UNPACKER_OP(false, false, 0);
            RunUnpackerStep();
            // RunUnpackerStep returns nothing, so LastError is the only sign that it failed.
            if (t.LastError != 0)
                return;
        }
    }
    GripperOperation(stop, take);
    GripperDone();
}

void TOperationSteps::ContinueGripper()
{
    // A gripper that went on unseen (a silent link) has nothing to resume: it is followed where
    // it stands, so that a pallet it has meanwhile moved is taken over into the model.
    const bool goneOn = t.CheckGripper(false) && t.Zahvat.Error == 0 &&
                        (t.Zahvat.State == GRIPPER_STATE::DoneState || t.Zahvat.IsReturning());
    // A failed check, an error or any other state counts as not gone on, and the gripper is reset
    // and resumed before it is followed.
    if (!goneOn) {
        ResetGripper();
        ResumeGripper();
    }
    WAREHOUSE &m = t.Model();
    m.GripperMoves += 1;
    const uint32_t start = t.Now();
    RunGripperLoop();
    m.GripperSeconds += WholeSeconds(start);
}

void TOperationSteps::ReturnGripperStep()
{
    ReturnGripper();
    CheckReturnResult();
    ResetGripper();
    // Comes last, so the step ends with error 0 whatever the calls above recorded.
    t.SetError(0);
}

bool TOperationSteps::SearchCarrierFloor()
{
    if (!HandleLiftError() || !t.CheckCarrier(false))
        return false;
    if (t.Nositel.Flags & CARRIER_STATE::FlagRangefinderOk)
        return true;
    int floor = t.Lift.Floor();
    // Two moves cover the other floors: from floor 1 the lift tries 2, then wraps to 0.
    for (int i = 0; i < Floors - 1; ++i) {
        floor = floor + 1 >= Floors ? 0 : floor + 1;
        if (!MoveLiftToFloor(floor) || !t.CheckCarrier(false))
            return false;
        if (t.Nositel.Flags & CARRIER_STATE::FlagRangefinderOk)
            return true;
    }
    t.SetError(58);
    return false;
}

void TOperationSteps::FindCarrierFloor()
{
    if (!(t.Nositel.Flags & CARRIER_STATE::FlagRangefinderOk)) {
        if (Stopped())
            return;
        // The floor flag is searched for only if waiting for docking did not succeed.
        if (!WaitDocking() && !FindFloorFlag())
            return;
        if (Stopped() || !SearchCarrierFloor())
            return;
    }
    if (Stopped() || !t.CheckCarrier(false))
        return;
    if (!(t.Nositel.Flags & CARRIER_STATE::FlagRangefinderOk)) {
        t.SetError(215);
        return;
    }
    t.NositelFloor = t.Lift.Floor();
}

void TOperationSteps::FindFloor()
{
    if (!t.CheckCarrier(false))
        return;
    if (!(t.Nositel.Flags & CARRIER_STATE::FlagRangefinderOk)) {
        t.SetError(58);
        return;
    }
    // The search for the floor flag is refused while the carrier is near the lift; InitCarrier
    // clears the lift zone before the same search.
    if (CarrierNearLift()) {
        t.SetError(224);
        return;
    }
    if (!FindFloorFlag())
        return;
    t.SetError(0);
}

void TOperationSteps::RunUnpackerStep()
{
    if (!t.CheckLift(false) || !CheckUnpackerReady())
        return;
    UNPACKER &u = t.UnpackerState();
    // An operation under way is only waited for, never started a second time.
    if (u.IsRunning(t.Setup().UseRaspak)) {
        WaitUnpacker();
        return;
    }
    // The requested operation equals the finished one, so there is nothing to start.
    if (u.active == u.done)
        return;
    if (StartUnpacker())
        WaitUnpacker();
}

std::shared_ptr<TOperationSteps> InstallOperationSteps(TCarThread &thread)
{
    auto steps = std::make_shared<TOperationSteps>(thread);
    // Each closure copies the shared pointer, which keeps the steps object alive; the thread must
    // outlive this call only as the steps' own target does.
    auto install = [&thread, steps](int code, void (TOperationSteps::*fn)()) {
        thread.SetStepRoutine(code, [steps, fn](TCarThread &) { ((*steps).*fn)(); });
    };
    install(CARGO_OPERATION::CargoInit, &TOperationSteps::InitCargo);
    install(CARGO_OPERATION::GripperInit, &TOperationSteps::InitGripper);
    install(CARGO_OPERATION::CarrierInit, &TOperationSteps::InitCarrier);
    install(CARGO_OPERATION::LiftInit, &TOperationSteps::InitLift);
    // PutOrTake takes an argument, which install cannot pass, so codes 5 and 6 get their own
    // closures.
    thread.SetStepRoutine(5, [steps](TCarThread &) { steps->PutOrTake(false); });
    thread.SetStepRoutine(6, [steps](TCarThread &) { steps->PutOrTake(true); });
    install(7, &TOperationSteps::ContinueGripper);
    install(8, &TOperationSteps::ReturnGripperStep);
    install(10, &TOperationSteps::FindCarrierFloor);
    install(11, &TOperationSteps::FindFloor);
    install(13, &TOperationSteps::RunUnpackerStep);
    return steps;
}
