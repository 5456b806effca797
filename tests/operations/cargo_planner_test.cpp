// The cargo requests and the step-result decisions, headless: the control thread is never
// started, so the test plays its part; the windows are answered by a scripted prompt.

#include "base/prompt.h"
#include "cargo_host_fixture.h"
#include "model/unpacker.h"
#include "operations/modal_results.h"
#include "support/db_report_recorder.h"

#include <QDialog>
#include <gtest/gtest.h>

using namespace cargotest;

namespace
{

using Op = CARGO_OPERATION;
// A default position means "no place": initialisation steps may carry it, while a single take or
// put with it is refused.
const WHPOS None;
const WHPOS L1 = WHPOS::Loading1();

// With the three flags set together the gripper reads as loaded; the tests use 0 for an empty one.
constexpr uint16_t AllCargoSensors =
    GRIPPER_STATE::FlagCargoCentre | GRIPPER_STATE::FlagCargoLeft | GRIPPER_STATE::FlagCargoRight;

// Googletest builds a new fixture object for each test, so model, stack, prompt and recorder start
// afresh. The rig's thread stays idle: a test changes the model as the machinery would and then
// reports the step through OnStepResult.
class CargoPlannerTest : public ::testing::Test, public HeadlessPlanner
{
protected:
    // An operation is running with the given stack (bottom first); the step on top was
    // handed to the thread.
    void Running(const std::vector<Op> &stack)
    {
        // A real start puts the planner into its running state; only then is the stack swapped for
        // the one wanted. The results recorded so far are cleared, so that host.ended shows what
        // the test itself causes. An ASSERT failing here leaves this helper but not the calling
        // test.
        M().Initialised = true;
        ASSERT_TRUE(P().StartInitOperation());
        M().Stack.Reset();
        ASSERT_TRUE(M().Stack.PushAll(stack));
        host.ended.clear();
        host.queueStops = 0;
    }
    TScriptedPrompt prompt;
    vexa3::test::DbReportRecorder db;
};

// ---------------------------------------------------------------- requests

TEST_F(CargoPlannerTest, PutIntoAFreeRowWithReturnOfTheMachinery)
{
    // The setting adds the CargoInit at the bottom of the stack, which runs last. Read from the
    // top, the plan is: initialise, take from the loading place, put into storage, initialise
    // again.
    S().DoReturnCargo = true;
    ASSERT_TRUE(P().StartPutCargo(57, 3, 420));
    const std::vector<Op> s = StackOf(M());
    ASSERT_EQ(s.size(), 4u) << StepsText(s);
    // The first step posted is the cargo initialisation the model still needs.
    EXPECT_EQ(s[3], Op(Op::CargoInit, L1));
    EXPECT_EQ(s[2], Op(Op::TakeCargo, L1));
    EXPECT_EQ(s[1].Code, Op::PutCargo);
    EXPECT_EQ(s[0], Op(Op::CargoInit, None));
    // CurrentOperation names the put that was asked for, although the step on top is the
    // initialisation.
    EXPECT_EQ(M().CurrentOperation, s[1]);
    EXPECT_EQ(M().Loading1.Cargo.Number.Load(), 57);
    EXPECT_EQ(M().Loading1.Cargo.Weight.Load(), 420);
    EXPECT_TRUE(M().FetchSource.IsNone());
    EXPECT_EQ(host.warehouseViews, 1);
    EXPECT_FALSE(host.mainOperation.empty());
    EXPECT_TRUE(host.ended.empty());
}

// A refusal must leave the stack empty and report no ended operation, since none began. The number
// on the loading place differs by reason: a pallet already stored is not written there, but one
// that merely finds no room is.
TEST_F(CargoPlannerTest, PutRefusals)
{
    Place(WHPOS(1, 1, 2), 57);
    EXPECT_FALSE(P().StartPutCargo(57, 0, 1)); // stored already
    EXPECT_EQ(M().Loading1.Cargo.Number.Load(), 0);
    EXPECT_FALSE(P().StartPutCargo(0, 0, 1));
    EXPECT_FALSE(P().StartPutCargo(-1, 0, 1));
    EXPECT_TRUE(M().Stack.IsEmpty());
    // No free place: the number stays on the loading place.
    M().ForEachPlace([](PALETA &p) {
        // Fills the free places with distinct numbers from 900 to 917: place (1, 2, 2) gets 900 +
        // 2 + 3 + 12 = 917. Place (1, 1, 2) is skipped, as it still holds 57.
        if (p.Cargo.Number == 0)
            p.SetCargo(900 + p.Pos.y + 3 * p.Pos.x + 6 * p.Pos.z, 1);
    });
    EXPECT_FALSE(P().StartPutCargo(58, 0, 1));
    EXPECT_EQ(M().Loading1.Cargo.Number.Load(), 58);
    EXPECT_TRUE(M().Stack.IsEmpty());
    EXPECT_TRUE(host.ended.empty());
}

TEST_F(CargoPlannerTest, PutBehindAnOccupiedFrontPlaceFreesTheWayFirst)
{
    M().Initialised = true;
    // Operative pallets in the front places of floors 0 and 1: an ordinary pallet goes behind
    // one of them, and the operative zone of floor 2 takes the pallet in the way.
    S().UseOperative = true;
    // The front places of floors 0 and 1 get the operative numbers 1 to 4, for example (1, 0, 1)
    // gets 1 + 1 + 2 = 4. Making the back places of floor 2 unusable forces pallet 57 behind one
    // of these four.
    M().ForEachPlace([](PALETA &p) {
        if (p.Pos.y == 0 && p.Pos.z < 2)
            p.SetCargo(1 + p.Pos.x + 2 * p.Pos.z, 1);
        if (p.Pos.y == 2 && p.Pos.z == 2)
            p.Kind = PALETA::KindUnused;
    });
    ASSERT_TRUE(P().StartPutCargo(57, 0, 1));
    const std::vector<Op> s = StackOf(M());
    ASSERT_GE(s.size(), 3u) << StepsText(s);
    // The test does not fix which row and floor the planner picks; it reads the chosen target and
    // checks the other steps against it.
    const WHPOS t = M().CurrentOperation.Pos;
    EXPECT_EQ(s[0], Op(Op::PutCargo, t));
    EXPECT_EQ(s[1], Op(Op::TakeCargo, L1));
    // FreeWay stays on the stack beneath the moves it causes. When they are done it comes up
    // again, and the way can be checked once more before the take and the put.
    EXPECT_EQ(s[2], Op(Op::FreeWay, t));
    // The planner already moves the front pallet: (6, front) posted over (5, elsewhere).
    ASSERT_EQ(s.size(), 5u) << StepsText(s);
    // The pallet in the way is the one at depth 0 of the target's own row and floor.
    EXPECT_EQ(s[4], Op(Op::TakeCargo, WHPOS(t.x, 0, t.z)));
    EXPECT_EQ(s[3].Code, Op::PutCargo);
}

TEST_F(CargoPlannerTest, PutWithABoxWhileTheUnpackerIsOffTakesFromTheLoadingPlace)
{
    // The fixture switches UseRaspak off, so box 2 has no effect: the number is not written to the
    // unpacker's place and the take starts from the loading place.
    M().Initialised = true;
    ASSERT_TRUE(P().StartPutCargo(57, 2, 1));
    EXPECT_EQ(M().UnpackerPlace.Cargo.Number.Load(), 0);
    EXPECT_EQ(StackOf(M()).back(), Op(Op::TakeCargo, L1));
}

TEST_F(CargoPlannerTest, GetMessagesAndTheClearedLoadingPlace)
{
    M().Initialised = true;
    EXPECT_FALSE(P().StartGetCargo(7, 0));
    ASSERT_EQ(prompt.History().size(), 1u);
    EXPECT_EQ(prompt.History()[0].text.toStdString(),
              "Получение груза со склада невозможно...\nУказанный груз номер 7 отсутствует на складе...");
    EXPECT_EQ(prompt.History()[0].caption.toStdString(), "Ошибка");

    Place(WHPOS(1, 2, 1), 7);
    // A leftover record on the loading place must be wiped at the start, weight included, because
    // pallet 7 is about to be set down there.
    M().Loading1.SetCargo(99, 10);
    ASSERT_TRUE(P().StartGetCargo(7, 3)); // the unpacker is off: the box is ignored
    EXPECT_EQ(M().Loading1.Cargo.Number.Load(), 0);
    EXPECT_EQ(M().Loading1.Cargo.Weight.Load(), 0);
    EXPECT_EQ(StepsText(StackOf(M())), StepsText({Op(Op::PutCargo, L1), Op(Op::TakeCargo, WHPOS(1, 2, 1))}));
    // FetchSource remembers where the pallet comes from; a put from the loading place leaves it
    // empty.
    EXPECT_EQ(M().FetchSource, WHPOS(1, 2, 1));

    // A request made while the step waits in the thread's slot is refused.
    EXPECT_FALSE(P().StartGetCargo(7, 0));
    EXPECT_EQ(prompt.History().back().text.toStdString(),
              "Получение груза со склада невозможно...\nВыполняется грузовая операция...");
    // The initialisation is refused for the same reason: the earlier get is still waiting in the
    // thread's slot.
    EXPECT_FALSE(P().StartInitOperation());
    EXPECT_TRUE(P().IsBusy());
}

// The bottom bar's step texts: a step's progress goes when its operation is done; when the
// operation is given up, the texts stay for the operator to read.
TEST_F(CargoPlannerTest, StepProgressIsClearedWhenTheOperationSucceedsOnly)
{
    // Both outcomes run on one fixture, so the end of the loop body puts the link and the two
    // places back for the second pass.
    for (const bool givenUp : {false, true}) {
        SCOPED_TRACE(givenUp ? "given up" : "done");
        M().Initialised = true;
        host.ended.clear();
        Place(WHPOS(1, 2, 1), 7);
        ASSERT_TRUE(P().StartGetCargo(7, 0));
        // A get needs two steps, a take and a put. The limit of 5 keeps a planner that never
        // finishes from hanging the test.
        for (int i = 0; i < 5 && !M().Stack.IsEmpty() && host.ended.empty(); ++i) {
            const Op top = StackOf(M()).back();
            P().OnThreadStatus("Операция захватчика выполнена", top);
            EXPECT_EQ(host.stateText, "Операция захватчика выполнена");
            EXPECT_FALSE(host.operationText.empty());
            // Plays the machinery before the step is reported: a take empties the storage place, a
            // put writes pallet 7 to the loading place.
            PALETA *place = top.Code == Op::TakeCargo ? M().GetPlace(top.Pos) : &M().Loading1;
            place->SetCargo(top.Code == Op::TakeCargo ? 0 : 7, top.Code == Op::TakeCargo ? 0 : 1);
            // The next step cannot be posted: the operation ends as a failure.
            T().LinkFailed = givenUp;
            // In the second pass the take itself succeeds, but the put after it cannot be posted,
            // so the operation ends as a failure after one step.
            P().OnStepResult(0, top);
        }
        ASSERT_EQ(host.ended, std::vector<bool>{!givenUp});
        EXPECT_EQ(host.stateText, givenUp ? "Операция захватчика выполнена" : "");
        EXPECT_EQ(host.operationText.empty(), !givenUp);
        T().LinkFailed = false;
        M().Loading1.SetCargo(0, 0);
        M().GetPlace(WHPOS(1, 2, 1))->SetCargo(0, 0);
    }
}

TEST_F(CargoPlannerTest, GetToTheUnpackerNeedsAReadyUnpacker)
{
    M().Initialised = true;
    S().UseRaspak = true;
    Place(WHPOS(0, 1, 0), 7);
    // The lift's last state shows no ready unpacker: the unpacker refuses, and so does the get.
    EXPECT_FALSE(P().StartGetCargo(7, 2));
    EXPECT_TRUE(M().Stack.IsEmpty());
    EXPECT_TRUE(host.ended.empty());

    // The readiness of the unpacker is read from the lift's input bits, and with these three set
    // the same request passes.
    T().Lift.Inputs = LIFT_STATE::InUnpackerReady | LIFT_STATE::InUnpackerPower | LIFT_STATE::InUnpackerCable;
    ASSERT_TRUE(P().StartGetCargo(7, 2))
        << (prompt.History().empty() ? "" : prompt.History().back().text.toStdString());
    // Box 2 is handed to the unpacker as an operation whose last field is 1, and the put goes to
    // the unpacker instead of the loading place.
    EXPECT_EQ(rig.unpacker.active, UNPACKER_OP(false, true, 1));
    EXPECT_EQ(StepsText(StackOf(M())),
              StepsText({Op(Op::PutCargo, WHPOS::Unpacker()), Op(Op::TakeCargo, WHPOS(0, 1, 0))}));
}

TEST_F(CargoPlannerTest, GetRefusedWhileThePalletOfTheUnpackerIsThere)
{
    S().UseRaspak = true;
    Place(WHPOS(0, 1, 0), 7);
    // Pallet 8 still stands where pallet 7 would be delivered, so the get is refused with a
    // message of its own.
    M().UnpackerPlace.SetCargo(8, 1);
    EXPECT_FALSE(P().StartGetCargo(7, 1));
    EXPECT_EQ(prompt.History().back().text.toStdString(),
              "Получение груза со склада невозможно...\nОбнаружен груз на распаковщике...");
}

TEST_F(CargoPlannerTest, UnpackerCycleToZoneOneEvenWhenZoneTwoIsActive)
{
    M().Initialised = true;
    S().UseLoading2 = true;
    // The second loading zone is made the active one, yet the cycle has to deliver to zone one.
    M().UseLoadingPaleta2 = true;
    EXPECT_FALSE(P().StartUnpackerCycle(0)); // nothing on the unpacker
    M().UnpackerPlace.SetCargo(8, 1);
    ASSERT_TRUE(P().StartUnpackerCycle(0));
    // From the top: take the pallet off the unpacker, run the unpacker, put the pallet on the
    // first loading place.
    EXPECT_EQ(StepsText(StackOf(M())), StepsText({Op(Op::PutCargo, L1), Op(Op::UnpackerOperation, None),
                                                  Op(Op::TakeCargo, WHPOS::Unpacker())}));
    EXPECT_EQ(rig.unpacker.active, UNPACKER_OP(false, false, 0));
    EXPECT_EQ(M().FetchSource, WHPOS::Unpacker());
}

TEST_F(CargoPlannerTest, SingleStepsAndReorder)
{
    M().Initialised = true;
    // A take or put without a position is refused before it reaches the stack.
    EXPECT_FALSE(P().StartSingleOperation(Op(Op::TakeCargo, None)));
    EXPECT_FALSE(P().StartSingleOperation(Op(Op::PutCargo, None)));
    EXPECT_FALSE(P().StartReorder()); // nothing to reorder
    EXPECT_TRUE(M().Stack.IsEmpty());
    // A free-the-way step with nothing in the way ends at once, successfully.
    EXPECT_TRUE(P().StartSingleOperation(Op(Op::FreeWay, WHPOS(0, 2, 0))));
    EXPECT_EQ(host.ended, std::vector<bool>{true});
    EXPECT_FALSE(P().OperationRunning());
}

TEST_F(CargoPlannerTest, TakeBehindTwoPalletsMovesTheFrontOneFirst)
{
    M().Initialised = true;
    Place(WHPOS(0, 0, 0), 10);
    Place(WHPOS(0, 1, 0), 11);
    Place(WHPOS(0, 2, 0), 12);
    // One pallet is cleared per planning run: the stack holds the moves for pallet 10 above the
    // take of 12, and pallet 11 is dealt with when that take comes up again.
    ASSERT_TRUE(P().StartGetCargo(12, 0));
    std::vector<Op> s = StackOf(M());
    ASSERT_EQ(s.size(), 4u) << StepsText(s);
    EXPECT_EQ(s[3], Op(Op::TakeCargo, WHPOS(0, 0, 0)));
    // The thread moved pallet 10; the next run finds 11 in the way.
    const WHPOS t1 = s[2].Pos;
    // The model is changed before the results are reported: the planner looks for blocking pallets
    // in the model, so a stale record of 10 would make it plan the same move again.
    M().GetPlace(WHPOS(0, 0, 0))->SetCargo(0, 0);
    M().GetPlace(t1)->SetCargo(10, 100);
    P().OnStepResult(0, s[3]);
    P().OnStepResult(0, s[2]);
    s = StackOf(M());
    ASSERT_EQ(s.size(), 4u) << StepsText(s);
    EXPECT_EQ(s[3], Op(Op::TakeCargo, WHPOS(0, 1, 0)));
    M().GetPlace(WHPOS(0, 1, 0))->SetCargo(0, 0);
    M().GetPlace(s[2].Pos)->SetCargo(11, 100);
    P().OnStepResult(0, s[3]);
    P().OnStepResult(0, s[2]);
    // With both pallets away, the original take and put are left, and no end has been reported in
    // between.
    EXPECT_EQ(StepsText(StackOf(M())), StepsText({Op(Op::PutCargo, L1), Op(Op::TakeCargo, WHPOS(0, 2, 0))}));
    EXPECT_TRUE(host.ended.empty());
}

TEST_F(CargoPlannerTest, APalletInTheWayWhoseZoneIsFullGoesToTheOtherZone)
{
    // Four places a row: 0 and 1 operative, 2 and 3 storage. Every storage place is taken;
    // pallet 60 at the back of row 0 has storage pallet 61 in front of it.
    ASSERT_TRUE(M().Build(2, 4, 3));
    M().Initialised = true;
    S().UseOperative = true;
    S().UseOperativeAsTmp = false;
    M().ForEachPlace([](PALETA &p) {
        // Distinct numbers from 102 to 123 fill depths 2 and 3; place (1, 3, 2) gets 100 + 3 + 4 +
        // 16 = 123. The two places of row 0 on floor 0 are then overwritten with 61 and 60.
        if (p.Pos.y >= 2)
            p.SetCargo(100 + p.Pos.y + 4 * p.Pos.x + 8 * p.Pos.z, 1);
    });
    Place(WHPOS(0, 2, 0), 61);
    Place(WHPOS(0, 3, 0), 60);
    ASSERT_TRUE(P().StartGetCargo(60, 0)) << M().Errors.GetLast();
    // Its own zone full, the pallet in the way goes to the operative zone of the next row.
    EXPECT_EQ(StepsText(StackOf(M())),
              StepsText({Op(Op::PutCargo, L1), Op(Op::TakeCargo, WHPOS(0, 3, 0)), Op(Op::PutCargo, WHPOS(1, 1, 0)),
                         Op(Op::TakeCargo, WHPOS(0, 2, 0))}));
    // 218 is the code recorded when no place can be found for a pallet; falling back on the other
    // zone must not leave it behind.
    EXPECT_NE(M().Errors.GetLast(), 218);
    EXPECT_TRUE(host.ended.empty());
}

TEST_F(CargoPlannerTest, AReorderFreesTheWayToItsPalletAndToItsNewPlace)
{
    M().Initialised = true;
    S().UseOperative = true;
    S().UseOperativeAsTmp = false;
    // Ordinary pallet 70 in the operative zone behind operative pallet 1; the storage zone
    // has room only at (1, 2, 0), behind operative pallet 2; the operative zone only on floor 2.
    M().ForEachPlace([](PALETA &p) {
        // Depth 2 is filled with 100 to 105 except for the one place left open, and the operative
        // places of floor 1 get 10 to 13.
        if (p.Pos.y == 2 && !(p.Pos.x == 1 && p.Pos.z == 0))
            p.SetCargo(100 + p.Pos.x + 2 * p.Pos.z, 1);
        if (p.Pos.y < 2 && p.Pos.z == 1)
            p.SetCargo(10 + p.Pos.y + 2 * p.Pos.x, 1);
    });
    Place(WHPOS(0, 0, 0), 1);
    Place(WHPOS(0, 1, 0), 70);
    Place(WHPOS(1, 0, 0), 2);
    ASSERT_TRUE(P().StartReorder());
    // Planned as: free the pallet's way, free the new place's way, take it, put it there.
    std::vector<Op> s = StackOf(M());
    ASSERT_GE(s.size(), 4u) << StepsText(s);
    // Reorder remains at the bottom, so that after pallet 70 is put away the planner comes back to
    // it, finds nothing more to move and ends the operation.
    EXPECT_EQ(StepsText({s[0], s[1], s[2]}), StepsText({Op(Op::Reorder, None), Op(Op::PutCargo, WHPOS(1, 2, 0)),
                                                        Op(Op::TakeCargo, WHPOS(0, 1, 0))}));
    // Play the machinery: each step posted is done, the model moved as the thread would.
    std::vector<std::string> done;
    // The gripper carries one pallet at a time, so a single variable links a take with the put
    // that follows.
    int carried = 0;
    // Six steps are expected; the limit of 20 stops a plan that keeps shuffling pallets.
    for (int i = 0; i < 20 && !M().Stack.IsEmpty() && host.ended.empty(); ++i) {
        const Op top = StackOf(M()).back();
        PALETA *place = M().GetPlace(top.Pos);
        ASSERT_NE(place, nullptr) << StepsText({top});
        if (top.Code == Op::TakeCargo) {
            carried = place->Cargo.Number;
            place->SetCargo(0, 0);
        } else {
            ASSERT_EQ(top.Code, Op::PutCargo) << StepsText({top});
            ASSERT_FALSE(place->HasCargo()) << StepsText({top});
            // A put into a place with a pallet in front of it could not be carried out, so the way
            // is checked at each put and not just in the final layout.
            ASSERT_TRUE(M().FindBlockingCargo(top.Pos.x, top.Pos.y, top.Pos.z).IsNone()) << StepsText({top});
            place->SetCargo(carried, 1);
        }
        done.push_back((top.Code == Op::TakeCargo ? "take " : "put ") + std::to_string(carried));
        P().OnStepResult(0, top);
    }
    EXPECT_EQ(host.ended, std::vector<bool>{true});
    EXPECT_EQ(M().GetCargoNumberAt(1, 2, 0), 70);
    EXPECT_EQ(M().Errors.GetLast(), 0);
    // The order matters: pallet 1 frees the way to 70 and pallet 2 the way to its new place. Both
    // must be gone before 70 is lifted, as the gripper cannot clear a way while loaded.
    EXPECT_EQ(done, (std::vector<std::string>{"take 1", "put 1", "take 2", "put 2", "take 70", "put 70"}));
}

TEST_F(CargoPlannerTest, TakeOfANotInitialisedModelPostsTheInitialisationFirst)
{
    Place(WHPOS(1, 0, 2), 12);
    ASSERT_TRUE(P().StartGetCargo(12, 0));
    // The initialisation carries the position of the pallet to be taken, and the take itself waits
    // beneath it.
    EXPECT_EQ(StackOf(M()).back(), Op(Op::CargoInit, WHPOS(1, 0, 2)));
    // The chain ends as the lift's initialisation; the take is posted next.
    M().Stack.ReplaceTop(Op(Op::LiftInit, WHPOS(1, 0, 2)));
    P().OnStepResult(0, Op(Op::LiftInit, WHPOS(1, 0, 2)));
    EXPECT_TRUE(M().Initialised);
    EXPECT_EQ(host.stateText, "Инициализация успешно завершена");
    EXPECT_EQ(StackOf(M()).back(), Op(Op::TakeCargo, WHPOS(1, 0, 2)));
}

TEST_F(CargoPlannerTest, ReorderWithoutAPlaceGivesUpWith218)
{
    S().UseOperative = true;
    M().Initialised = true;
    // Fill everything; an ordinary number in the operative zone has nowhere to go.
    M().ForEachPlace([](PALETA &p) { p.SetCargo(1 + p.Pos.y + 3 * p.Pos.x + 6 * p.Pos.z, 1); });
    M().GetPlace(WHPOS(0, 0, 0))->SetCargo(500, 1);
    prompt.PushResult(QDialog::Accepted); // cannot count as "continue"
    EXPECT_FALSE(P().StartReorder());
    EXPECT_EQ(host.ended, std::vector<bool>{false});
    EXPECT_EQ(M().Errors.GetLast(), 218);
    // Giving up must not touch the model: pallet 500 is still recorded where it stood.
    EXPECT_EQ(M().GetCargoNumberAt(0, 0, 0), 500);
    EXPECT_TRUE(M().Stack.IsEmpty());
    EXPECT_GE(host.queueStops, 1);
}

TEST_F(CargoPlannerTest, ARefusedPostEndsTheOperationAsAFailure)
{
    M().Initialised = true;
    // With the link failed the thread does not accept the step. The start returns false, but the
    // operation had already begun, so it must be closed as a failure, the stack emptied and the
    // order queue stopped.
    T().LinkFailed = true;
    EXPECT_FALSE(P().StartInitOperation());
    ASSERT_FALSE(prompt.History().empty());
    EXPECT_EQ(prompt.History().back().text.toStdString(), "Не удалось начать грузовую операцию...!");
    EXPECT_EQ(host.ended, std::vector<bool>{false});
    EXPECT_EQ(host.queueStops, 1);
    EXPECT_TRUE(M().Stack.IsEmpty());
}

TEST_F(CargoPlannerTest, AFullStackEndsTheOperationInsteadOfDroppingSteps)
{
    Place(WHPOS(0, 0, 1), 10);
    Running({});
    // Fifteen puts and the blocked take, sixteen steps, still fit. Moving pallet 10 needs two
    // more, a take and a put, and these do not.
    std::vector<Op> many(15, Op(Op::PutCargo, WHPOS(1, 2, 2)));
    many.push_back(Op(Op::TakeCargo, WHPOS(0, 2, 1))); // blocked by pallet 10
    ASSERT_TRUE(M().Stack.PushAll(many));
    P().PlanNextStep();
    EXPECT_EQ(host.ended, std::vector<bool>{false});
    EXPECT_TRUE(M().Stack.IsEmpty());
    // The blocking pallet stays recorded in its place, since no move of it was carried out.
    EXPECT_EQ(M().GetCargoNumberAt(0, 0, 1), 10);
}

TEST_F(CargoPlannerTest, HandlersReenteredWhileAWindowIsOpenDoNothing)
{
    Running({Op(Op::PutCargo, WHPOS(1, 2, 0))});
    std::string inner;
    // The scripted answer runs while the error window is open, as a thread message would in a
    // nested event loop. Neither the result nor the planning call may change the stack, or the
    // outer handler would go on with a step that is no longer there.
    prompt.Push([&](QDialog &) {
        P().OnStepResult(0, Op(Op::PutCargo, WHPOS(1, 2, 0)));
        P().PlanNextStep();
        inner = StepsText(StackOf(M()));
        EXPECT_FALSE(P().StartInitOperation());
        EXPECT_TRUE(P().IsBusy());
        return int(QDialog::Accepted);
    });
    P().OnStepResult(300, Op(Op::PutCargo, WHPOS(1, 2, 0)));
    EXPECT_EQ(inner, StepsText({Op(Op::PutCargo, WHPOS(1, 2, 0))}));
    // After the window closes, the outer call handles code 300 as an unknown error and posts the
    // same put again, so the operation is still running.
    EXPECT_TRUE(host.ended.empty());
}

// ---------------------------------------------------------------- the decision table

struct Decision {
    // Also becomes the test's name once its other characters are replaced, so it must stay unique
    // within the table.
    const char *name;
    std::vector<Op> stack; // bottom first; the top is the reported step
    int code;
    std::vector<int> answers; // error window first, then the question windows
    // Flags of the gripper's cargo sensors; 0 means that it feels no pallet.
    uint16_t sensors = 0;
    // Whether the gripper reports that the pallet changed hands during the step. With the sensors
    // it tells how far a take or put got.
    bool handedOver = false;
    int gripperNumber = 0;
    // The code before this one. Some codes are passed over without a window the first time and
    // shown when they repeat.
    int prevError = 0;
    std::vector<Op> expected; // bottom first (after the planner posted)
    // False means that the next operation has to begin with an initialisation.
    bool initialised = true;
    bool ended = false;
    int windows = -1; // windows shown, -1: as many as answers
};

// The two storage places used in the table: T0 is the target of the puts, P1 the source of the
// takes.
const WHPOS T0(1, 2, 0);
const WHPOS P1(0, 2, 1);
const Op Put(Op::PutCargo, T0);
const Op Take(Op::TakeCargo, P1);
const Op ToZone(Op::PutCargo, L1);
const Op GripInit(Op::GripperInit, None);

// Code 104 shows how sensors and handover are combined. A put with an empty gripper and the pallet
// handed over is done, so just the return remains; loaded and not handed over, the put is repeated
// after the return. For a take it is the reverse. Where the two signs contradict each other, the
// gripper is initialised. Codes answered with Continue keep the position of the step they resume,
// and a floor search that fails is repeated without stacking a second one.
const std::vector<Decision> Decisions = {
    {"60 gripper init", {Put}, 60, {ModalOk}, 0, false, 0, 0, {GripInit}},
    {"206 gripper init", {ToZone, Take}, 206, {ModalOk}, 0, false, 0, 0, {GripInit}},
    {"106 continue take", {ToZone, Take}, 106, {ModalOk}, 0, false, 0, 0, {ToZone, Op(Op::Continue, P1)}},
    {"202 continue put", {Put}, 202, {ModalOk}, 0, false, 0, 0, {Op(Op::Continue, T0)}},
    {"133 continue", {Put}, 133, {ModalOk}, 0, false, 0, 0, {Op(Op::Continue, T0)}},
    {"104 put loaded, not handed",
     {Put},
     104,
     {ModalOk},
     AllCargoSensors,
     false,
     5,
     0,
     {Put, Op(Op::ReturnGripper, T0)}},
    {"104 put empty, handed", {Put}, 104, {ModalOk}, 0, true, 0, 0, {Op(Op::ReturnGripper, T0)}},
    {"104 put loaded, handed", {Put}, 104, {ModalOk}, AllCargoSensors, true, 5, 0, {GripInit}},
    {"104 take loaded, handed",
     {ToZone, Take},
     104,
     {ModalOk},
     AllCargoSensors,
     true,
     5,
     0,
     {ToZone, Op(Op::ReturnGripper, P1)}},
    {"104 take empty, not handed",
     {ToZone, Take},
     104,
     {ModalOk},
     0,
     false,
     0,
     0,
     {ToZone, Take, Op(Op::ReturnGripper, P1)}},
    {"104 take empty, handed", {ToZone, Take}, 104, {ModalOk}, 0, true, 0, 0, {GripInit}},
    {"104 return step", {Op(Op::ReturnGripper, T0)}, 104, {ModalOk}, 0, false, 0, 0, {GripInit}},
    {"207 find floor", {Put}, 207, {ModalOk}, 0, false, 0, 0, {Put, Op(Op::FindFloor, None)}},
    {"216 find floor once",
     {Put, Op(Op::FindFloor, None)},
     216,
     {ModalOk},
     0,
     false,
     0,
     0,
     {Put, Op(Op::FindFloor, None)}},
    {"215 find carrier floor", {Put}, 215, {ModalOk}, 0, false, 0, 0, {Put, Op(Op::FindCarrierFloor, None)}},
    {"224 gives up", {ToZone, Take}, 224, {ModalOk}, 0, false, 0, 0, {}, false, true},
    {"229 store again", {Put}, 229, {ModalOk, ModalOk}, AllCargoSensors, false, 5, 0, {Put}},
    {"229 to the loading zone", {Put}, 229, {ModalOk, ModalNo}, AllCargoSensors, false, 5, 0, {ToZone}},
    {"229 stop", {Put}, 229, {ModalOk, ModalCancel}, AllCargoSensors, false, 5, 0, {}, false, true},
    {"229 not a put", {Op(Op::ReturnGripper, T0)}, 229, {ModalOk}, 0, false, 0, 0, {GripInit}},
    {"lift error again", {ToZone, Take}, 9, {ModalOk}, 0, false, 0, 0, {ToZone, Take}},
    {"unknown code again", {Put}, 300, {ModalOk}, 0, false, 0, 0, {Put}},
    {"stop, gripper empty", {Put}, 112, {ModalCancel}, 0, false, 0, 0, {}, true, true},
    {"stop, loaded, return", {Put}, 112, {ModalCancel, ModalOk}, AllCargoSensors, false, 5, 0, {GripInit}},
    {"stop, loaded, leave",
     {Put},
     112,
     {ModalCancel, ModalCancel},
     AllCargoSensors,
     false,
     5,
     0,
     {},
     false,
     true},
    {"stop, loaded, leave, no number",
     {Put},
     112,
     {ModalCancel, ModalCancel},
     AllCargoSensors,
     false,
     0,
     0,
     {},
     false,
     true},
    {"219 cannot continue", {Put}, 219, {ModalOk}, 0, false, 0, 0, {}, true, true},
    {"65 hidden once", {Put}, 65, {}, 0, false, 0, 0, {Put}, true, false, 0},
    {"65 twice is shown", {Put}, 65, {ModalOk}, 0, false, 0, 65, {Put}},
    {"131 hidden once continues", {Put}, 131, {}, 0, false, 0, 0, {Op(Op::Continue, T0)}, true, false, 0},
    {"132 twice is shown", {Put}, 132, {ModalOk}, 0, false, 0, 132, {Op(Op::Continue, T0)}},
    {"115 try again",
     {Put},
     115,
     {ModalOk, ModalCancel},
     AllCargoSensors,
     false,
     5,
     0,
     {Op(Op::Continue, T0)}},
};

class DecisionTable : public CargoPlannerTest, public ::testing::WithParamInterface<Decision>
{
};

TEST_P(DecisionTable, CodeAnswerAndGripper)
{
    const Decision &d = GetParam();
    // The hiding settings are on for the whole table. They let rows 65 and 131 pass without a
    // window, while a row whose previous error is the same code must still show one.
    S().HideFlagLost = true;
    S().HideRightCargoError = true;
    S().HideLeftCargoError = true;
    // The reported step has to be the top of the stack, which is why the same last element is
    // passed to OnStepResult below.
    Running(d.stack);
    T().Zahvat.Flags = d.sensors;
    T().Zahvat.CargoMoved = d.handedOver;
    T().PrevError = d.prevError;
    // The recorded number is independent of the sensors: one row has a loaded gripper with number
    // 0.
    M().Gripper.SetCargo(d.gripperNumber, d.gripperNumber ? 100 : 0);
    for (int a : d.answers)
        prompt.PushResult(a);
    const size_t shownBefore = prompt.History().size();

    P().OnStepResult(d.code, d.stack.back());

    // Compared as text, so that a mismatch prints the steps with their codes and positions.
    EXPECT_EQ(StepsText(StackOf(M())), StepsText(d.expected)) << d.name;
    EXPECT_EQ(M().Initialised.Load(), d.initialised) << d.name;
    EXPECT_EQ(!host.ended.empty(), d.ended) << d.name;
    if (d.ended) {
        EXPECT_EQ(host.ended, std::vector<bool>{false}) << d.name << ": a given-up operation is no success";
    }
    // Each scripted answer closes one window, so the number of answers is the expected count
    // unless the row gives its own. The hidden rows say 0.
    const int windows = d.windows < 0 ? static_cast<int>(d.answers.size()) : d.windows;
    EXPECT_EQ(static_cast<int>(prompt.History().size() - shownBefore), windows) << d.name;
    // An answer left over means that a question expected by the row was not asked.
    EXPECT_EQ(prompt.Pending(), 0) << d.name;
}

INSTANTIATE_TEST_SUITE_P(Codes, DecisionTable, ::testing::ValuesIn(Decisions),
                         [](const ::testing::TestParamInfo<Decision> &info) {
                             std::string n;
                             // Googletest accepts letters, digits and underscores in these names,
                             // so "65 hidden once" becomes "65_hidden_once". The cast is needed
                             // because isalnum is undefined for negative char values.
                             for (char c : std::string(info.param.name))
                                 n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return n;
                         });

TEST_F(CargoPlannerTest, StopAnswerWithReturnDoesNotCountAsDone)
{
    // The operator stops a put with the pallet aboard and agrees to have it brought back. The
    // steps that follow all succeed, yet the operation must end as a failure, because pallet and
    // target never came together.
    Running({Put});
    T().Zahvat.Flags = AllCargoSensors;
    prompt.PushResult(ModalCancel);
    prompt.PushResult(ModalOk);
    P().OnStepResult(112, Put);
    ASSERT_EQ(StepsText(StackOf(M())), StepsText({GripInit}));
    // The chain brings the pallet to the loading zone, and the operation ends.
    M().Stack.ReplaceTop(Op(Op::LiftInit, None));
    // A number of -1 stands for a pallet nobody can name; such a pallet is sent to the loading
    // zone.
    M().Gripper.SetCargo(-1, 0);
    P().OnStepResult(0, Op(Op::LiftInit, None));
    ASSERT_EQ(StepsText(StackOf(M())), StepsText({ToZone}));
    P().OnStepResult(0, ToZone);
    EXPECT_EQ(host.ended, std::vector<bool>{false});
    // Setting the pallet down in the loading zone registers a video event even though the
    // operation failed.
    EXPECT_EQ(host.videoEvents.size(), 1u);
}

TEST_F(CargoPlannerTest, OccupiedTargetTheSixthTimeChoosesAnotherPlaceWithoutAsking)
{
    Running({Put});
    M().Gripper.SetCargo(57, 100);
    // Five reports of the occupied target each bring two windows, and "try again" turns the step
    // into Continue at the same place. The step is read from the stack each time, since after the
    // first round it is no longer a Put.
    for (int i = 0; i < 5; ++i) {
        prompt.PushResult(ModalOk);     // error window: continue
        prompt.PushResult(ModalCancel); // "Попробовать положить ещё раз"
        P().OnStepResult(115, StackOf(M()).back());
        ASSERT_EQ(StackOf(M()).back(), Op(Op::Continue, T0)) << i;
    }
    // One answer is enough for the sixth report: the error window still appears, but the question
    // about the place does not.
    prompt.PushResult(ModalOk);
    P().OnStepResult(115, StackOf(M()).back());
    EXPECT_EQ(prompt.Pending(), 0);
    const std::vector<Op> s = StackOf(M());
    ASSERT_EQ(s.size(), 2u) << StepsText(s);
    EXPECT_EQ(s[1].Code, Op::ReturnGripper);
    // The return already carries the new target's position, and the put waiting beneath it goes to
    // that same place.
    EXPECT_EQ(s[0], Op(Op::PutCargo, s[1].Pos));
    EXPECT_NE(s[0].Pos, T0);
    // The old target is marked as a problem, and the place chosen next is a different one.
    EXPECT_TRUE(M().GetPlace(T0)->Problem);
    EXPECT_EQ(P().RetryCounter(), 6);
    // A successful step resets the counter.
    P().OnStepResult(0, s[1]);
    EXPECT_EQ(P().RetryCounter(), 0);
}

TEST_F(CargoPlannerTest, OccupiedTargetAnsweredElsewhereAtOnce)
{
    Running({Put});
    prompt.PushResult(ModalOk);
    prompt.PushResult(ModalOk); // "Положить в другое место"
    // The first report is enough here: the operator's answer marks the place and redirects the put
    // without waiting for the sixth attempt.
    P().OnStepResult(115, Put);
    EXPECT_EQ(StackOf(M()).back().Code, Op::ReturnGripper);
    EXPECT_TRUE(M().GetPlace(T0)->Problem);
}

// ---------------------------------------------------------------- after the initialisation chain

struct AfterInit {
    const char *name;
    uint16_t sensors;
    // What the model records for the gripper: 0 for nothing, -1 for a pallet of unknown number.
    int gripperNumber;
    // The same number is recorded in a storage place too, a conflict that the operator has to
    // settle.
    bool alsoStored;
    std::vector<int> answers;
    int expectedTopCode; // 0: operation ended
    bool targetIsLoading;
    int gripperAfter;
    // The storage record is cleared when the operator says that the pallet in the gripper is the
    // real one.
    bool storedPlaceEmptied;
    bool initialised;
};

// A sensed pallet with no record becomes -1. When number 17 is recorded twice, Yes or closing the
// window keeps the storage record, and the gripper's pallet becomes -1 and goes to the loading
// zone. No keeps 17 in the gripper and empties the storage place; a second question then chooses
// between storing it, bringing it to the zone and stopping.
const std::vector<AfterInit> AfterInits = {
    {"empty gripper", 0, 0, false, {}, 0, false, 0, false, true},
    {"unknown pallet", AllCargoSensors, -1, false, {}, Op::PutCargo, true, -1, false, true},
    {"sensed, not recorded", AllCargoSensors, 0, false, {}, Op::PutCargo, true, -1, false, true},
    {"number not stored", AllCargoSensors, 17, false, {}, Op::PutCargo, true, 17, false, true},
    {"stored record true", AllCargoSensors, 17, true, {ModalYes}, Op::PutCargo, true, -1, false, true},
    {"closed is like yes", AllCargoSensors, 17, true, {ModalCancel}, Op::PutCargo, true, -1, false, true},
    {"gripper true, store",
     AllCargoSensors,
     17,
     true,
     {ModalNo, ModalOk},
     Op::PutCargo,
     false,
     17,
     true,
     true},
    {"gripper true, to zone",
     AllCargoSensors,
     17,
     true,
     {ModalNo, ModalNo},
     Op::PutCargo,
     true,
     17,
     true,
     true},
    {"gripper true, stop", AllCargoSensors, 17, true, {ModalNo, ModalCancel}, 0, false, 17, true, false},
};

class AfterInitTable : public CargoPlannerTest, public ::testing::WithParamInterface<AfterInit>
{
};

TEST_P(AfterInitTable, GripperQuestions)
{
    const AfterInit &a = GetParam();
    const WHPOS stored(1, 1, 1);
    Running({Op(Op::LiftInit, None)});
    // Running sets the flag, so it is cleared again here; a true value at the end then comes from
    // the handler.
    M().Initialised = false;
    // A stale record on the loading place, which must be gone if the pallet is going to be put
    // there.
    M().Loading1.SetCargo(44, 1);
    T().Zahvat.Flags = a.sensors;
    M().Gripper.SetCargo(a.gripperNumber, 100);
    if (a.alsoStored)
        Place(stored, a.gripperNumber);
    for (int r : a.answers)
        prompt.PushResult(r);
    P().OnStepResult(0, Op(Op::LiftInit, None));
    EXPECT_EQ(prompt.Pending(), 0) << a.name;
    EXPECT_EQ(M().Initialised.Load(), a.initialised) << a.name;
    EXPECT_EQ(M().Gripper.Cargo.Number.Load(), a.gripperAfter) << a.name;
    if (a.alsoStored) {
        // Either way number 17 must not remain recorded both in the gripper and in storage.
        EXPECT_EQ(M().GetCargoNumberAt(1, 1, 1), a.storedPlaceEmptied ? 0 : a.gripperNumber) << a.name;
    }
    if (a.expectedTopCode == 0) {
        EXPECT_TRUE(M().Stack.IsEmpty()) << a.name;
        ASSERT_EQ(host.ended.size(), 1u) << a.name;
        EXPECT_EQ(host.ended[0], a.initialised) << a.name; // "stop" is a failure, the empty gripper a success
        return;
    }
    const std::vector<Op> s = StackOf(M());
    // The finished LiftInit has been removed, and the put of the gripper's pallet is the one step
    // left.
    ASSERT_EQ(s.size(), 1u) << a.name << StepsText(s);
    EXPECT_EQ(s[0].Code, a.expectedTopCode) << a.name;
    EXPECT_EQ(s[0].Pos.IsLoading1(), a.targetIsLoading) << a.name;
    if (a.targetIsLoading) {
        EXPECT_EQ(M().Loading1.Cargo.Number.Load(), 0) << a.name;
    }
}

// The names are built as for the decision table, so "gripper true, store" becomes
// "gripper_true__store".
INSTANTIATE_TEST_SUITE_P(Chain, AfterInitTable, ::testing::ValuesIn(AfterInits),
                         [](const ::testing::TestParamInfo<AfterInit> &info) {
                             std::string n;
                             for (char c : std::string(info.param.name))
                                 n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return n;
                         });

} // namespace
