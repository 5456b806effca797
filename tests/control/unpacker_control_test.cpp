/*
 * Checks the unpacker's readiness test, the command text its start posts to the control thread,
 * and the state sequence that ends in the pallet bookkeeping. The input bits of a LIFT_STATE drive
 * it: UnpackerStart judges them and queues a command, then UnpackerPackAccepted and
 * AdvanceUnpacker take an UNPACKER through Accepted and Running back to Idle. Most cases set the
 * bits by hand and never start the thread, so nothing overwrites them. The last case runs the
 * thread against the simulator, because there the bits must come from a real lift answer.
 */
#include <gtest/gtest.h>

#include "control/unpacker_control.h"
#include "control/thread_test_support.h"
#include "base/error_catalogue.h"

using threadtest::Rig;

namespace {

// Cable and power without the ready bit: enough for UnpackerCheckReady to give 0, but
// UnpackerStart still refuses with 223 until InUnpackerReady is added.
constexpr uint16_t AllGood = LIFT_STATE::InUnpackerCable | LIFT_STATE::InUnpackerPower;

struct Reports {
    std::vector<int> codes;
    // The returned callback holds this object's address, so the Reports must stay in place for as
    // long as the callback may be called.
    UnpackerReport Fn()
    {
        return [this](int code) { codes.push_back(code); };
    }
};

} // namespace

TEST(UnpackerControl, ReadinessChecksRunCablePowerFault)
{
    struct {
        uint16_t inputs;
        // The first failing check decides the code: no cable 221, no power 220, fault 222,
        // otherwise 0. Cable plus fault without power therefore gives 220, not 222.
        int code;
    } cases[] = {
        {0, 221},
        {LIFT_STATE::InUnpackerFault, 221}, // cable first, whatever the fault says
        {LIFT_STATE::InUnpackerCable, 220},
        {LIFT_STATE::InUnpackerCable | LIFT_STATE::InUnpackerFault, 220},
        {AllGood | LIFT_STATE::InUnpackerFault, 222},
        {AllGood, 0},
    };
    for (const auto &c : cases) {
        LIFT_STATE lift;
        lift.Inputs = c.inputs;
        EXPECT_EQ(UnpackerCheckReady(lift), c.code) << c.inputs;
    }
}

TEST(UnpackerControl, StartRefusesAndReports)
{
    Rig rig("127.0.0.", 1);
    Reports r;
    TCarThread &t = *rig.thread;
    const UNPACKER_OP op(true, true, 2);

    // Cable without power gives 220. The same refusal is asked for twice, and only the call with
    // the flag set to true may report it, so 220 appears once in the codes below.
    t.Lift.Inputs = LIFT_STATE::InUnpackerCable;
    EXPECT_FALSE(UnpackerStart(rig.unpacker, t, op, true, r.Fn()));
    EXPECT_FALSE(UnpackerStart(rig.unpacker, t, op, false, r.Fn())); // not reported
    t.Lift.Inputs = AllGood;                                         // ready bit clear
    EXPECT_FALSE(UnpackerStart(rig.unpacker, t, op, false, r.Fn())); // 223 is always reported
    EXPECT_EQ(r.codes, (std::vector<int>{220, 223}));
    // The refusals still have effects: quick polling of the lift is on and active already holds
    // the refused operation, while the state stays Idle and nothing is queued.
    EXPECT_TRUE(t.QuickLiftPoll);
    EXPECT_EQ(t.QueuedCommands(), 0);
    EXPECT_EQ(rig.unpacker.state, UNPACKER::Idle);
    EXPECT_EQ(rig.unpacker.active, op);
    EXPECT_EQ(UnpackerReadyText(t), GetErrorHeader(223));
}

TEST(UnpackerControl, ReadyStartPostsThePackText)
{
    Rig rig("127.0.0.", 1);
    Reports r;
    TCarThread &t = *rig.thread;
    t.Lift.Inputs = AllGood | LIFT_STATE::InUnpackerReady;
    EXPECT_EQ(UnpackerReadyText(t), "Распаковщик готов к работе...");
    // A step may run: the unpacker start does not ask whether the thread is busy.
    t.Ready = false;
    EXPECT_TRUE(UnpackerStart(rig.unpacker, t, UNPACKER_OP(true, true, 2), true, r.Fn()));
    // The operation's box index counts from 0 and the text from 1, so index 2 is posted as 3.
    EXPECT_EQ(t.Args.PackText, "UNLOAD=3");
    EXPECT_EQ(t.QueuedCommands(), 1);
    // With the link failed nothing is queued, yet the start counts as made.
    t.LinkFailed = true;
    EXPECT_TRUE(UnpackerStart(rig.unpacker, t, UNPACKER_OP(false, false, 1), true, r.Fn()));
    EXPECT_EQ(t.Args.PackText, "LOAD=0");
    // The count is still the 1 left by the first start, although PackText has already been
    // replaced by the second.
    EXPECT_EQ(t.QueuedCommands(), 1);
    EXPECT_TRUE(r.codes.empty());
}

TEST(UnpackerControl, StateSequenceNeedsTheRunningPhase)
{
    SETUP_PARAMS setup;
    WAREHOUSE model(&setup);
    UNPACKER u;
    u.active = UNPACKER_OP(false, false, 0);
    LIFT_STATE lift;
    lift.Valid = true;
    const QDateTime now = QDateTime::currentDateTime();

    UnpackerPackAccepted(u, "LOAD=0");
    EXPECT_EQ(u.state, UNPACKER::Accepted);
    // Done while the start output is still on: nothing moves.
    lift.Outputs = LIFT_STATE::OutUnpackerStart;
    lift.Inputs = LIFT_STATE::InUnpackerReady;
    EXPECT_FALSE(AdvanceUnpacker(u, lift, model, true, now).redraw);
    EXPECT_EQ(u.state, UNPACKER::Accepted);
    // With the output off and the ready input still on, each call makes one transition: the first
    // enters Running, the second, on the same inputs, finishes. A run can't end straight from
    // Accepted.
    lift.Outputs = 0;
    EXPECT_TRUE(AdvanceUnpacker(u, lift, model, true, now).redraw);
    EXPECT_EQ(u.state, UNPACKER::Running);
    const UNPACKER_STEP end = AdvanceUnpacker(u, lift, model, true, now);
    EXPECT_TRUE(end.finished);
    EXPECT_EQ(u.state, UNPACKER::Idle);
    EXPECT_EQ(u.done, u.active);
    EXPECT_TRUE(end.changed.empty()); // an empty loading zone: nothing to load
    UnpackerPackAccepted(u, "UNLOAD=1");
    // Only the state after both texts is checked: accepting RESET must leave the unpacker Idle.
    UnpackerPackAccepted(u, "RESET");
    EXPECT_EQ(u.state, UNPACKER::Idle);
}

TEST(UnpackerControl, EndMovesThePalletInTheModel)
{
    SETUP_PARAMS setup;
    WAREHOUSE model(&setup);
    LIFT_STATE lift;
    lift.Inputs = LIFT_STATE::InUnpackerReady;
    const QDateTime now = QDateTime::currentDateTime();

    UNPACKER u;
    u.active = UNPACKER_OP(false, true, 1);
    // The state is set to Running directly, so a single call with the ready input on ends the
    // operation.
    u.state = UNPACKER::Running;
    model.Loading1.SetCargo(77, 300);
    // A load moves the pallet: number 77 and weight 300 go to the turntable and the loading place
    // is emptied. Both places are reported as changed, source first, and -1 means there is no box
    // number to save.
    UNPACKER_STEP step = AdvanceUnpacker(u, lift, model, true, now);
    EXPECT_EQ(model.UnpackerPlace.Cargo.Number, 77);
    EXPECT_EQ(model.UnpackerPlace.Cargo.Weight, 300);
    EXPECT_EQ(model.Loading1.Cargo.Number, 0);
    EXPECT_EQ(step.changed, (std::vector<PALETA *>{&model.Loading1, &model.UnpackerPlace}));
    EXPECT_EQ(step.savedBoxNumber, -1);

    u.active = UNPACKER_OP(true, true, 2);
    u.state = UNPACKER::Running;
    // An unload copies the number back to the loading place. Box index 2 is stored as box number
    // 3, both in the model and in savedBoxNumber, and only the loading place counts as changed.
    step = AdvanceUnpacker(u, lift, model, true, now);
    EXPECT_EQ(model.Loading1.Cargo.Number, 77);
    EXPECT_EQ(model.UnpackerPlace.Cargo.Number, 77); // the turntable keeps its number
    EXPECT_EQ(model.LoadingAreaBoxNum, 3);
    EXPECT_EQ(step.savedBoxNumber, 3);
    EXPECT_EQ(step.changed, (std::vector<PALETA *>{&model.Loading1}));

    // Unload with an empty turntable: back to idle, nothing else.
    model.UnpackerPlace.SetCargo(0, 0);
    model.Loading1.SetCargo(0, 0);
    u.state = UNPACKER::Running;
    step = AdvanceUnpacker(u, lift, model, true, now);
    EXPECT_EQ(u.state, UNPACKER::Idle);
    EXPECT_TRUE(step.changed.empty());
    EXPECT_EQ(step.savedBoxNumber, -1);
}

TEST(UnpackerControl, StartWhileRunningKeepsTheRunningOperation)
{
    Rig rig("127.0.0.", 1);
    Reports r;
    TCarThread &t = *rig.thread;
    t.Lift.Inputs = AllGood | LIFT_STATE::InUnpackerReady;
    const UNPACKER_OP running(true, true, 0);
    rig.unpacker.active = running;
    // The inputs are fully ready here, so the refusal comes from the Running state alone, with the
    // same code 223. Active must survive it, because AdvanceUnpacker takes from it which pallet to
    // move at the end.
    rig.unpacker.state = UNPACKER::Running;
    EXPECT_FALSE(UnpackerStart(rig.unpacker, t, UNPACKER_OP(false, false, 3), true, r.Fn()));
    EXPECT_EQ(rig.unpacker.active, running);
    EXPECT_EQ(r.codes, (std::vector<int>{223}));
    EXPECT_EQ(t.QueuedCommands(), 0);
}

TEST(UnpackerControl, AStartRightAfterTheThreadStartsWaitsForTheLiftsFirstAnswer)
{
    // The lift's inputs are all clear until its first poll: read then, they would refuse the
    // start with a missing cable although the unpacker is ready.
    threadtest::CheckedSim checked;
    ASSERT_TRUE(checked.Start()) << checked.sim.LastError();
    Rig rig("127.0.0.", checked.sim.Port());
    TCarThread &t = *rig.thread;
    Reports r;
    EXPECT_FALSE(t.LiftAnswered);
    t.Start();
    // Called right after Start, with no wait in the test: UnpackerStart itself has to hold until
    // the lift has answered, which the LiftAnswered check below confirms.
    EXPECT_TRUE(UnpackerStart(rig.unpacker, t, UNPACKER_OP(false, false, 1), true, r.Fn()));
    EXPECT_TRUE(r.codes.empty());
    EXPECT_TRUE(t.LiftAnswered);
    EXPECT_EQ(t.Args.PackText, "LOAD=0");
}
