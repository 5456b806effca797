/*
 * Starts unpacker operations for a window and follows them to their end through the lift's state
 * replies. UnpackerStart records the operation in active and posts its text, but leaves the state
 * alone; UnpackerPackAccepted changes it once the lift has accepted the text. AdvanceUnpacker then
 * takes it from Accepted through Running to Idle, and at the end moves the pallet in the model
 * according to active.
 */
#include "control/unpacker_control.h"

#include "base/error_catalogue.h"
#include "base/error_window.h"
#include "base/sound_thread.h"
#include "control/car_thread.h"
#include "control/device_states.h"
#include "model/setup_params.h"
#include "model/warehouse.h"

namespace {
// Serves both for a clear ready bit and for a start asked for while an operation is still under
// way.
constexpr int NotReadyCode = 223;
}

int UnpackerCheckReady(const LIFT_STATE &lift)
{
    // The order decides which code is given when several conditions hold: with the cable bit clear
    // the answer is 221, whatever the power and fault bits say.
    const uint16_t in = lift.Inputs;
    if (!(in & LIFT_STATE::InUnpackerCable))
        return 221;
    if (!(in & LIFT_STATE::InUnpackerPower))
        return 220;
    if (in & LIFT_STATE::InUnpackerFault)
        return 222;
    return 0;
}

bool UnpackerIsReady(TCarThread &thread)
{
    // The poll asked for here benefits a later check; the answer below comes from the inputs
    // already held.
    thread.QuickLiftPoll = true;
    return (thread.LiftCopy().Inputs & LIFT_STATE::InUnpackerReady) != 0;
}

std::string UnpackerReadyText(TCarThread &thread)
{
    const int code = UnpackerCheckReady(thread.LiftCopy());
    if (code != 0)
        return GetErrorHeader(code);
    if (!UnpackerIsReady(thread))
        return GetErrorHeader(NotReadyCode);
    return "Распаковщик готов к работе...";
}

void ShowUnpackerRefusal(int code)
{
    PlayErrorSound(code);
    ShowErrorWindow(nullptr, code, false);
}

bool UnpackerStart(UNPACKER &unpacker, TCarThread &thread, const UNPACKER_OP &op, bool reportRefusals,
                   const UnpackerReport &report)
{
    // A running operation keeps its record: the thread copies it into `done` at the end and
    // moves the pallet by it, so a start refused meanwhile must not replace it.
    if (unpacker.state != UNPACKER::Idle) {
        if (report)
            report(NotReadyCode);
        return false;
    }
    // Stored before the checks, so a start refused further down has already replaced active.
    unpacker.active = op;
    // Right after the thread's start the lift may not have been asked yet.
    thread.AwaitFirstLiftState();
    const int code = UnpackerCheckReady(thread.LiftCopy());
    if (code != 0) {
        if (reportRefusals && report)
            report(code);
        return false;
    }
    if (!UnpackerIsReady(thread)) {
        if (report)
            report(NotReadyCode);
        return false;
    }
    thread.Args.PackText = op.ParamText(thread.Setup().UseRaspak);
    thread.PostPack(thread.Args.PackText);
    return true;
}

void UnpackerPackAccepted(UNPACKER &unpacker, const std::string &packText)
{
    // A reset ends whatever was under way without touching done or the pallets.
    unpacker.state = packText == "RESET" ? UNPACKER::Idle : UNPACKER::Accepted;
}

UNPACKER_STEP AdvanceUnpacker(UNPACKER &unpacker, const LIFT_STATE &lift, WAREHOUSE &model, bool useRaspak,
                              const QDateTime &now)
{
    UNPACKER_STEP step;
    const int state = unpacker.state;
    // Returning here allows one transition per reply. If the start output is off and the ready
    // input on in the same reply, the state becomes Running and the end is seen at the next call.
    if (state == UNPACKER::Accepted && !(lift.Outputs & LIFT_STATE::OutUnpackerStart)) {
        unpacker.state = UNPACKER::Running;
        step.redraw = true;
        return step;
    }
    if (state != UNPACKER::Running || !(lift.Inputs & LIFT_STATE::InUnpackerReady))
        return step;

    unpacker.state = UNPACKER::Idle;
    step.redraw = true;
    step.finished = true;
    // Copied before the model is touched; active itself is kept and chooses the direction below.
    unpacker.done = unpacker.active;
    auto hold = model.Lock();
    PALETA &zone = model.Loading1;
    PALETA &turntable = model.UnpackerPlace;
    if (unpacker.active.unload) {
        // With number 0 at the source place nothing moves: finished is still true, but changed
        // stays empty and savedBoxNumber stays -1.
        if (turntable.Cargo.Number != 0) {
            const int box = unpacker.active.Number(useRaspak);
            model.SetLoadingAreaBox(box, now);
            step.savedBoxNumber = box;
            zone.SetCargo(turntable.Cargo.Number, turntable.Cargo.Weight);
            step.changed.push_back(&zone);
        }
    } else if (zone.Cargo.Number != 0) {
        // The turntable takes number and weight first, because the next line wipes them from the
        // loading zone.
        turntable.SetCargo(zone.Cargo.Number, zone.Cargo.Weight);
        zone.SetCargo(0, 0);
        step.changed.push_back(&zone);
        step.changed.push_back(&turntable);
    }
    return step;
}
