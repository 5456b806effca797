// The order queue's states on the demo database, with the machinery, the
// windows and the wizard played by fakes.

#include "operations/db_helpers.h"
#include "operations/ex_wizard_logic.h"
#include "queue_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <sstream>
#include <libpq-fe.h>

using namespace queuetest;

namespace
{

// Drives the order queue tick by tick and checks its states, the requests it makes and what it
// books. A test writes lines with SetQueue, calls Restart, and lets Drive or DriveToStop tick
// while the fakes answer; the requests fake keeps its calls as text such as "get 1 0", and the
// states passed are collected for States(). Carried quantities gather in the work table wms.a1 and
// reach wms.queue and wms.sections only in the booking at the end. The list here is the full path
// of an order served from one delivered pallet, with the operation waits at 7 and 14.
const std::vector<int> kOnePalletRoad = {1, 2, 4, 5, 6, 7, 6, 8, 9, 10, 11, 12, 16, 15, 14, 15, 1, 2, 0};

} // namespace

// Needs no database or links: the texts depend only on State, Message and the box text.
TEST(CargoQueueTexts, StateTextTableAndMessages)
{
    TCargoQueue q;
    EXPECT_EQ(q.GetStateText(), "Операции остановлены...");
    q.State = 16;
    EXPECT_EQ(q.GetStateText(), "Нажмите \"Обработка закончена\" для возврата палеты на склад...");
    // States 7 and 14 wait for an operation, so they show the current Message instead of a fixed
    // text.
    q.State = 7;
    q.Message = "Выполняется доставка";
    EXPECT_EQ(q.GetStateText(), "Выполняется доставка");
    q.State = 14;
    EXPECT_EQ(q.GetStateText(), "Выполняется доставка");
    q.State = 17;
    EXPECT_EQ(q.GetStateText(), "???");
    EXPECT_EQ(std::string(CargoQueueStateTexts[17].Text), "");

    // The box text is cut to 31 characters, so 31 of the 40 remain.
    q.SetBoxText(std::string(40, 'x'));
    EXPECT_EQ(q.GetBoxText().size(), 31u);
    // Characters, not bytes: a Cyrillic text keeps 31 whole letters.
    std::string cyr;
    for (int i = 0; i < 40; ++i)
        cyr += "Я";
    // A Cyrillic letter takes two bytes in UTF-8, so a cut at 31 bytes would keep 15 letters and
    // half of the sixteenth. The length is counted through QString because std::string::size would
    // count bytes.
    q.SetBoxText(cyr);
    EXPECT_EQ(QString::fromStdString(q.GetBoxText()).size(), 31);
}

TEST(CargoQueueTexts, OperationDoneOnlyLeavesTheWaitingStates)
{
    TCargoQueue q;
    // An operation's end moves only the two waits: the delivery wait 7 returns to 6, which looks
    // at the zone again, and the return wait 14 goes to 15. In any other state, 0 and 9 here, the
    // call answers false and leaves the state alone.
    for (auto [from, to, result] : {std::tuple{7, 6, true}, {14, 15, true}, {0, 0, false}, {9, 9, false}}) {
        q.State = from;
        EXPECT_EQ(q.OperationDone(), result) << from;
        EXPECT_EQ(q.State, to) << from;
    }
}

// The plain case from start to stop: one line, one pallet, one answer. It checks the states, the
// requests, the stock and the windows together.
TEST_F(QueueTest, PickingOrderPassesEveryStateAndBooksTheStock)
{
    // The served section is full: no room limits what is taken out of it.
    ASSERT_TRUE(TestDb().Exec("update wms.sections set sections_details_max_quantity = 400 from wms.boxes where "
                              "boxes_id = sections_box_id and boxes_exes_id = 1 and boxes_int_num = 0 and "
                              "sections_details_id = 1;"));
    SetQueue("('Комплектация', 1, 20)");
    wizard->answers = {{20}};
    ASSERT_TRUE(queue.Restart());
    ASSERT_TRUE(DriveToStop());

    EXPECT_EQ(States(), kOnePalletRoad);
    // Pallet 1 holds the item in two sections; the line is served by the first
    // (box order), the second row is skipped as its line is complete.
    EXPECT_EQ(requests->calls, (std::vector<std::string>{"get 1 0", "put 1 0"}));
    EXPECT_EQ(SqlInt("select queue_details_quantity_done from wms.queue"), 20);
    // 400 - 20 = 380 in the section that served the line; the other section of the item keeps its
    // 150.
    EXPECT_EQ(SqlInt("select sections_details_quantity from wms.sections s join wms.boxes b on "
                     "boxes_id = sections_box_id where boxes_exes_id = 1 and boxes_int_num = 0"),
              380);
    EXPECT_EQ(SqlInt("select sections_details_quantity from wms.sections s join wms.boxes b on "
                     "boxes_id = sections_box_id where boxes_exes_id = 1 and boxes_int_num = 2"),
              150);
    // The booking drops the work table. to_regclass gives null for a missing table instead of
    // raising an error, and "t" is the server's text for true.
    EXPECT_EQ(Sql("select to_regclass('wms.a1') is null"), "t");
    WHPOS pos;
    EXPECT_TRUE(model.FindCargo(1, pos));
    EXPECT_EQ(model.GetLoadingPlace()->Cargo.Number, 0);
    EXPECT_EQ(window->caption, "В зону погрузки доставлена палета №1");
    // Two rows were prepared but only one was shown, since the first already completed the line.
    EXPECT_EQ(wizard->steps.size(), 1u);
    EXPECT_EQ(LastBox(), "Комплектация/размещение завершены...");
    // The closing message is the only box; one more would be an error reported on the way, hence
    // the logs in the output.
    EXPECT_EQ(host.boxes.size(), 1u) << reports.AllLogs();
}

// Two lines of one item served from one section of one pallet: the second line is shown
// the stock the first has left, and the section is booked with both taken off.
TEST_F(QueueTest, ASecondPickFromOneSectionSeesWhatTheFirstLeft)
{
    SetQueue("('Комплектация', 1, 20), ('Комплектация', 1, 30)");
    wizard->answers = {{20}, {30}};
    ASSERT_TRUE(queue.Restart());
    ASSERT_TRUE(DriveToStop());
    // Both lines are served in one trip of the pallet.
    EXPECT_EQ(requests->calls, (std::vector<std::string>{"get 1 0", "put 1 0"}));
    ASSERT_EQ(wizard->stockShown.size(), 2u) << ::testing::PrintToString(wizard->steps);
    // wms.sections still holds 400 when the second line opens, because nothing is booked yet. The
    // 380 shown is 400 less the 20 already carried for the first line.
    EXPECT_EQ(wizard->stockShown[0], 400);
    EXPECT_EQ(wizard->stockShown[1], 380);
    // Both quantities come off: 400 - 20 - 30 = 350. Booking each line from the stock first read
    // would leave 370 or 380.
    EXPECT_EQ(SqlInt("select sections_details_quantity from wms.sections s join wms.boxes b on "
                     "boxes_id = sections_box_id where boxes_exes_id = 1 and boxes_int_num = 0"),
              350);
    EXPECT_EQ(SqlInt("select sum(queue_details_quantity_done) from wms.queue"), 50);
}

// Two lines of one item placed into one section of one pallet whose room (40) is less than
// both together (50): the second line is offered only the room the first has left, 30 asked
// of it carry 20, and the section is filled to its maximum, never over it, with each line's
// placed quantity booked whole.
TEST_F(QueueTest, ASecondPlacementIntoOneSectionIsOfferedOnlyTheRoomLeft)
{
    // Only the section in box 0 gets room, 40 above its stock. The item's other section on this
    // pallet is set to exactly what it holds, so the part that does not fit cannot go there.
    ASSERT_TRUE(TestDb().Exec(
        "update wms.sections s set sections_details_max_quantity = sections_details_quantity + "
        "(case when b.boxes_int_num = 0 then 40 else 0 end) from wms.boxes b where b.boxes_id = s.sections_box_id "
        "and b.boxes_exes_id = 1 and s.sections_details_id = 1;"))
        << TestDb().Error();
    SetQueue("('Размещение', 1, 20), ('Размещение', 1, 30)");
    wizard->answers = {{20}, {30}};
    ASSERT_TRUE(queue.Restart());
    ASSERT_TRUE(DriveToStop()) << ::testing::PrintToString(wizard->steps);
    EXPECT_EQ(requests->calls, (std::vector<std::string>{"get 1 0", "put 1 0"}));
    ASSERT_EQ(wizard->roomShown.size(), 2u) << ::testing::PrintToString(wizard->steps);
    // The first line sees the full room of 40, the second 40 - 20 = 20.
    EXPECT_EQ(wizard->roomShown[0], 40);
    EXPECT_EQ(wizard->roomShown[1], 20);
    // 400 + 20 + 20 = 440, the section's maximum.
    EXPECT_EQ(SqlInt("select sections_details_quantity from wms.sections s join wms.boxes b on "
                     "boxes_id = sections_box_id where boxes_exes_id = 1 and boxes_int_num = 0"),
              440);
    // The second line asked for 30 and is booked with the 20 really placed.
    EXPECT_EQ(Sql("select string_agg(queue_details_quantity || ':' || queue_details_quantity_done, ',' order by "
                  "queue_id) from wms.queue"),
              "20:20,30:20");
}

// With both settings on, the queue halts at CQ_WAIT_START and again at CQ_FINISH, and ticks alone
// move it past neither.
TEST_F(QueueTest, WaitsForTheOperatorsButtonsWhenTheSettingsSaySo)
{
    setup.WaitStartEX = true;
    setup.WaitEndEX = true;
    SetQueue("('Комплектация', 1, 5)");
    wizard->answers = {{5}};
    ASSERT_TRUE(queue.Restart());
    ASSERT_TRUE(Drive([&] { return window->startEnabled; }));
    EXPECT_EQ(queue.State, CQ_WAIT_START);
    // Repeated ticks must not stand in for the operator's button.
    for (int i = 0; i < 5; ++i)
        queue.Tick();
    EXPECT_EQ(queue.State, CQ_WAIT_START);
    window->PressStart();
    ASSERT_TRUE(Drive([&] { return window->readyEnabled; }));
    EXPECT_EQ(queue.State, CQ_FINISH);
    queue.Tick();
    EXPECT_EQ(queue.State, CQ_FINISH);
    // The quantity is already carried but only in the work table; wms.queue changes when the
    // operator confirms.
    EXPECT_EQ(SqlInt("select queue_details_quantity_done from wms.queue"), 0);
    window->PressReady();
    // Checked before the next tick: the booking runs inside the press itself.
    EXPECT_TRUE(window->booked);
    ASSERT_TRUE(DriveToStop());
    EXPECT_EQ(SqlInt("select queue_details_quantity_done from wms.queue"), 5);
}

TEST_F(QueueTest, PlacementIntoAUnitWithoutAPalletNumbersANewPallet)
{
    setup.UseRaspak = false;
    // Item 5 has no room left on its pallet, but a section on the unit waiting for a pallet.
    ASSERT_TRUE(
        TestDb().Exec("update wms.sections set sections_details_quantity = sections_details_max_quantity "
                      "where sections_details_id = 5;"
                      "update wms.sections s set sections_details_id = 5, sections_details_max_quantity "
                      "= 50 from wms.boxes b where b.boxes_id = s.sections_box_id and s.sections_exe_id "
                      "= 6 and b.boxes_int_num = 0;"));
    SetQueue("('Размещение', 5, 7)");
    wizard->answers = {{7}};
    ASSERT_TRUE(queue.Restart());
    // The unit has no pallet, so the queue stops short of any machinery request and opens the
    // window for a new pallet.
    ASSERT_TRUE(Drive([&] { return queue.State == CQ_WAIT_NEW_PALLET; }));
    EXPECT_EQ(host.addPalletOpened, 1);
    // An unanswered window keeps the state, and a tick only looks for the answer.
    queue.Tick();
    EXPECT_EQ(queue.State, CQ_WAIT_NEW_PALLET);
    host.addPallet = ICargoQueueHost::AddPalletReady; // the operator put a pallet in and pressed "Готово"
    ASSERT_TRUE(DriveToStop());

    // State 3 is the wait for the new pallet. State 7 is missing because that pallet is already in
    // the loading zone and nothing has to be delivered.
    EXPECT_EQ(States(), (std::vector<int>{1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 16, 15, 14, 15, 1, 2, 0}));
    EXPECT_EQ(SqlInt("select exes_pallete_num from wms.exes where exes_id = 6"), 58);
    EXPECT_EQ(SqlInt("select sections_details_quantity from wms.sections where sections_exe_id = 6 and "
                     "sections_details_id = 5"),
              7);
    EXPECT_EQ(SqlInt("select queue_details_quantity_done from wms.queue"), 7);
    WHPOS pos;
    EXPECT_TRUE(model.FindCargo(58, pos));
    // The trip to store is the only request, under the number 58 just given to the unit.
    EXPECT_EQ(requests->calls, (std::vector<std::string>{"put 58 0"}));
}

// The two items lie in different boxes of one container, so the pallet is fetched once and the
// unpacker presents the boxes in turn.
TEST_F(QueueTest, ContainerRowsInTwoBoxesGoThroughTheUnpacker)
{
    SetQueue("('Комплектация', 3, 5), ('Комплектация', 4, 3)");
    wizard->answers = {{5}, {3}};
    ASSERT_TRUE(queue.Restart());
    ASSERT_TRUE(DriveToStop());

    // The first box is packed back before the cycle brings the second, and the second before the
    // pallet returns. The 1 after the pallet number in get and put goes with work at the unpacker;
    // orders served at the loading zone show 0.
    EXPECT_EQ(requests->calls, (std::vector<std::string>{"get 2 1", "unpack 0", "pack 0", "cycle 2",
                                                         "unpack 1", "pack 1", "put 2 1"}));
    EXPECT_EQ(
        Sql("select string_agg(queue_details_quantity_done::text, ',' order by queue_id) from wms.queue"),
        "5,3");
    EXPECT_EQ(SqlInt("select sum(sections_details_quantity) from wms.sections where sections_exe_id = 2"),
              152);
    // The second box waited for the operator again.
    EXPECT_EQ(std::count(States().begin(), States().end(), CQ_WAIT_START), 2);
    WHPOS pos;
    EXPECT_TRUE(model.FindCargo(2, pos));
    EXPECT_EQ(model.UnpackerPlace.Cargo.Number, 0);
}

TEST_F(QueueTest, AContainerServedInPlaceAsksTheBarcodeOfEachNewSection)
{
    // Without the unpacker the operator works the container's boxes at the loading zone.
    // Its box 1 gets a second section, with item 6.
    setup.UseRaspak = false;
    // The new section shares a box with item 3, which separates the two rules: a new section needs
    // a scan even when the box stays the same.
    ASSERT_TRUE(TestDb().Exec(
        "insert into wms.sections (sections_box_id, sections_exe_id, sections_num, sections_details_max_quantity, "
        "sections_max_weight, sections_details_id, sections_details_quantity, sections_details_name) "
        "select boxes_id, 2, 'Секция 2', 100, boxes_max_weight, 6, 10, 'Реле' from wms.boxes "
        "where boxes_exes_id = 2 and boxes_int_num = 0;"))
        << TestDb().Error();
    SetQueue("('Комплектация', 3, 5), ('Комплектация', 3, 2), ('Комплектация', 6, 4)");
    wizard->answers = {{5}, {2}, {4}};
    ASSERT_TRUE(queue.Restart());
    ASSERT_TRUE(DriveToStop());
    EXPECT_EQ(LastBox(), "Комплектация/размещение завершены...");
    // The second line of the section just scanned asks only its quantity; the other
    // section of the same box is scanned first.
    const std::string q = Sql("select string_agg(queue_id::text, ' ' order by queue_id) from wms.queue");
    // The ids are assigned by the database, so the expected steps are built from what it holds,
    // with the sections in the order of their numbers.
    const std::string s = Sql("select string_agg(sections_id::text, ' ' order by sections_num) from wms.sections "
                              "join wms.boxes on boxes_id = sections_box_id where boxes_exes_id = 2 and "
                              "boxes_int_num = 0");
    std::istringstream qs(q), ss(s);
    std::string q1, q2, q3, s1, s2;
    qs >> q1 >> q2 >> q3;
    ss >> s1 >> s2;
    EXPECT_EQ(wizard->steps, (std::vector<std::string>{"barcode " + q1 + "/" + s1, "quantity " + q2 + "/" + s1,
                                                       "barcode " + q3 + "/" + s2}));
    EXPECT_EQ(Sql("select string_agg(queue_details_quantity_done::text, ',' order by queue_id) from wms.queue"),
              "5,2,4");
    EXPECT_EQ(requests->calls, (std::vector<std::string>{"get 2 0", "put 2 0"}));
}

TEST_F(QueueTest, AForeignPalletInTheLoadingZoneGoesToStoreFirst)
{
    // Only the model is changed, as the faked machinery keeps no stock of its own. The old place
    // is emptied first so that pallet 57 is not in two places.
    model.GetPlace(WHPOS(0, 2, 2))->SetCargo(0, 0);
    model.Loading1.SetCargo(57, 300);
    SetQueue("('Комплектация', 1, 1)");
    wizard->answers = {{1}};
    ASSERT_TRUE(queue.Restart());
    ASSERT_TRUE(DriveToStop());
    // The zone must be free before pallet 1 can be fetched, so the foreign pallet's put comes
    // first.
    EXPECT_EQ(requests->calls, (std::vector<std::string>{"put 57 0", "get 1 0", "put 1 0"}));
    WHPOS pos;
    EXPECT_TRUE(model.FindCargo(57, pos));
    EXPECT_TRUE(model.FindCargo(1, pos));
    EXPECT_EQ(LastBox(), "Комплектация/размещение завершены...");
}

TEST_F(QueueTest, DeleteOnAnEmptyPalletClearsTheLoadingZoneAndTheUnit)
{
    // With item 7 already at zero, the 60 of item 6 are the last goods on pallet 55.
    ASSERT_TRUE(
        TestDb().Exec("update wms.sections set sections_details_quantity = 0 where sections_exe_id = 3 "
                      "and sections_details_id = 7;"));
    SetQueue("('Комплектация', 6, 60)");
    wizard->answers = {{60}};
    host.emptyAnswer = ICargoQueueHost::EmptyDelete;
    ASSERT_TRUE(queue.Restart());
    ASSERT_TRUE(DriveToStop());
    EXPECT_EQ(host.emptyMessage, "Палета № 55 не содержит груз...");
    EXPECT_NE(std::find(States().begin(), States().end(), CQ_EMPTY_PALLET), States().end());
    EXPECT_EQ(model.GetLoadingPlace()->Cargo.Number, 0);
    // The host hears of exactly one changed place, the loading zone that lost its pallet.
    ASSERT_EQ(host.changed.size(), 1u);
    EXPECT_EQ(host.changed[0], model.GetLoadingPlace());
    EXPECT_EQ(SqlInt("select exes_pallete_num from wms.exes where exes_id = 3"), 0);
    WHPOS pos;
    EXPECT_FALSE(model.FindCargo(55, pos));
    // No put follows the get: a deleted pallet has left the warehouse and there is nothing to send
    // back.
    EXPECT_EQ(requests->calls, (std::vector<std::string>{"get 55 0"}));
    EXPECT_EQ(LastBox(), "Комплектация/размещение завершены...");
}

TEST_F(QueueTest, ABookingFailureLeavesEverythingAsBeforeAndCanBeBookedAgain)
{
    // Two lines on pallet 1; the second section's update fails mid-way.
    SetQueue("('Комплектация', 1, 20), ('Комплектация', 2, 30)");
    ASSERT_TRUE(TestDb().Exec(
        "create function wms.fail_q() returns trigger language plpgsql as $$ begin "
        "if new.sections_details_id = 2 then raise exception 'injected'; end if; return new; end $$;"
        "create trigger fail_q before update on wms.sections for each row execute function wms.fail_q();"));
    // Ordering by id makes the two snapshots comparable, since the server promises no row order by
    // itself.
    const std::string before =
        Sql("select string_agg(sections_details_quantity::text, ',' order by sections_id) "
            "from wms.sections");
    wizard->answers = {{20}, {30}};
    ASSERT_TRUE(queue.Restart());
    ASSERT_TRUE(DriveToStop());
    EXPECT_FALSE(window->booked);
    ASSERT_FALSE(host.boxes.empty());
    EXPECT_EQ(host.boxes.back().Caption, "Комплектация остановлена");
    EXPECT_TRUE(host.boxes.back().Error);
    EXPECT_EQ(Sql("select string_agg(sections_details_quantity::text, ',' order by sections_id) "
                  "from wms.sections"),
              before);
    EXPECT_EQ(SqlInt("select sum(queue_details_quantity_done) from wms.queue"), 0);
    // The rolled back booking leaves the carried 20 + 30 in the work table, and the restart below
    // depends on them.
    EXPECT_EQ(SqlInt("select sum(oper_done) from wms.a1"), 50);
    EXPECT_TRUE(queue.HasUnbookedQuantities());
    // The pallet stays at the loading zone; the stopped queue does not send it back.
    EXPECT_EQ(model.GetLoadingPlace()->Cargo.Number, 1);

    // Mended, the restart resumes from the work table; the reopened wizard adds
    // nothing and the quantities carried before are booked, not overwritten.
    ASSERT_TRUE(TestDb().Exec("drop trigger fail_q on wms.sections;"));
    // The restart opens both rows again. Answering zero adds nothing, so the booked 20 and 30 can
    // only come from the quantities kept in the work table.
    wizard->answers = {{0}, {0}};
    host.boxes.clear();
    // Cleared so that States() below begins with the restart.
    states.clear();
    ASSERT_TRUE(queue.Restart());
    ASSERT_TRUE(DriveToStop());
    EXPECT_TRUE(window->booked);
    EXPECT_EQ(
        Sql("select string_agg(queue_details_quantity_done::text, ',' order by queue_id) from wms.queue"),
        "20,30");
    EXPECT_EQ(States().front(), CQ_START);
    // A fresh order goes from CQ_START to CQ_NEXT_LINE. The kept work table already holds the
    // rows, so the restart goes directly to the pallet.
    EXPECT_EQ(States()[1], CQ_START_PALLET);
    EXPECT_EQ(LastBox(), "Комплектация/размещение завершены...");
}

// A failed operation must lead from the wait to the stop, with the lock released, the window
// closed and nothing booked.
TEST_F(QueueTest, AFailedOperationStopsTheQueueAndIsNeverTakenAsDone)
{
    SetQueue("('Комплектация', 1, 20)");
    requests->failNext = true;
    ASSERT_TRUE(queue.Restart());
    ASSERT_TRUE(DriveToStop());
    // After the wait in 7 comes 0 and not 6, which is where a successful end would have led.
    EXPECT_EQ(States(), (std::vector<int>{1, 2, 4, 5, 6, 7, 0}));
    EXPECT_FALSE(queue.HoldsQueueLock());
    EXPECT_FALSE(window->open);
    EXPECT_EQ(SqlInt("select queue_details_quantity_done from wms.queue"), 0);
    // An operation that ends after the stop leaves the queue stopped.
    queue.State = CQ_STOPPED;
    // A late end finds no waiting state, so it is refused and cannot wake the queue.
    EXPECT_FALSE(queue.OperationDone());
    EXPECT_EQ(queue.State, CQ_STOPPED);
}

// Busy machinery and service mode each hold the queue on their own. A held tick changes nothing,
// and the first free one takes the step that was due.
TEST_F(QueueTest, StepsWaitWhileBusyOrInServiceMode)
{
    SetQueue("('Комплектация', 1, 20)");
    ASSERT_TRUE(queue.Restart());
    requests->busy = true;
    queue.Tick();
    EXPECT_EQ(queue.State, CQ_START);
    requests->busy = false;
    host.service = true;
    queue.Tick();
    EXPECT_EQ(queue.State, CQ_START);
    host.service = false;
    queue.Tick();
    EXPECT_EQ(queue.State, CQ_NEXT_LINE);
}

TEST_F(QueueTest, AStepIsNotReenteredFromABoxItShows)
{
    // The placement's write of the new number fails; its box (owned by the main
    // window) runs a modal loop in which the queue timer fires again.
    ASSERT_TRUE(
        TestDb().Exec("update wms.sections set sections_details_quantity = sections_details_max_quantity "
                      "where sections_details_id = 5;"
                      "update wms.sections s set sections_details_id = 5, sections_details_max_quantity "
                      "= 50 from wms.boxes b where b.boxes_id = s.sections_box_id and s.sections_exe_id "
                      "= 6 and b.boxes_int_num = 0;"
                      "alter table wms.exes add constraint no_new check (exes_pallete_num <> 58);"));
    SetQueue("('Размещение', 5, 7)");
    ASSERT_TRUE(queue.Restart());
    ASSERT_TRUE(Drive([&] { return queue.State == CQ_WAIT_NEW_PALLET; }));
    host.addPallet = ICargoQueueHost::AddPalletReady;
    int nested = 0;
    // The second hook stands for the error box. Calling Step and Tick from it imitates the timer
    // firing inside the modal loop, while the outer step is still on the stack.
    SetDbReportHooks({[](const std::string &) {},
                      [&](QWidget *, const std::string &, const std::string &) {
                          ++nested;
                          queue.Step();
                          queue.Tick();
                      },
                      {}});
    queue.Tick();
    // A step entered again would repeat the failing write and open the box once more, so a count
    // above 1 shows reentry.
    EXPECT_EQ(nested, 1);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].Text, "Размещение невозможно...");
    EXPECT_EQ(queue.State, CQ_STOPPED);
}

TEST_F(QueueTest, ASecondWorkstationCannotStartTheQueueWhileOneServesIt)
{
    SetQueue("('Комплектация', 1, 20)");
    ASSERT_TRUE(queue.Restart());
    EXPECT_TRUE(queue.HoldsQueueLock());

    // The other workstation: its own connection, model and windows.
    TDataModule1 other(nullptr, [this] {
        const DbConnectParams p = Params();
        DB_SETTINGS s;
        s.Host = p.Host;
        s.Port = static_cast<uint16_t>(p.Port);
        s.UserName = p.UserName;
        s.UserPassword = p.Password;
        s.DatabaseName = p.DatabaseName;
        s.ConnectionTimeout = 5;
        s.CommandTimeout = 20000;
        return s;
    });
    FakeHost otherHost;
    TCargoQueue second;
    FakeWizard otherWizard(other);
    FakeOperWindow otherWindow(second);
    // The copy keeps the first queue's remaining links, and only the data module and the windows
    // are replaced.
    CARGO_QUEUE_LINKS l = queue.Links();
    l.Data = &other;
    l.Host = &otherHost;
    l.Wizard = &otherWizard;
    l.OperWindow = &otherWindow;
    second.SetLinks(l);
    EXPECT_FALSE(second.Restart());
    EXPECT_EQ(second.State, CQ_STOPPED);
    ASSERT_EQ(otherHost.boxes.size(), 1u);
    EXPECT_EQ(otherHost.boxes[0].Text, "Очередь заказов обслуживается другим рабочим местом...\n"
                                       "Запуск комплектации невозможен...");

    // Stop gives the lock up, after which the refused queue can start without being rebuilt.
    queue.Stop();
    EXPECT_TRUE(second.Restart());
    second.Stop();
}

TEST_F(QueueTest, FreeSpaceFloorsWeightLimitsAndSurvivesAZeroWeight)
{
    // The section of item 8 on pallet 56 holds 4 and takes 6 by count; its box
    // holds nothing else. Room by weight: (limit - 4 x weight) / weight, floored.
    struct Case {
        double weight;
        double sectionMax; // the box's limit too
        int expected;
    };
    // By count 6 - 4 = 2 fit. By weight, 14.5 against 150 gives 92 / 14.5 = 6, so the count
    // decides; 40 against 230 gives 70 / 40 = 1.75, floored to 1; 40 against 250 gives 90 / 40 =
    // 2.25, floored to 2. A zero weight must not be divided by, and the count alone gives 2.
    for (const Case &c : {Case{14.5, 150, 2}, Case{40, 230, 1}, Case{0, 150, 2}, Case{40, 250, 2}}) {
        SCOPED_TRACE(c.weight);
        SCOPED_TRACE(c.sectionMax);
        ASSERT_TRUE(TestDb().Exec("update wms.details set details_weight = " + std::to_string(c.weight) +
                                  " where details_id = 8;"
                                  "update wms.sections set sections_max_weight = " +
                                  std::to_string(c.sectionMax) +
                                  " where sections_details_id = 8;"
                                  "update wms.boxes set boxes_max_weight = " +
                                  std::to_string(c.sectionMax) +
                                  " where boxes_id = (select sections_box_id from wms.sections where "
                                  "sections_details_id = 8);"));
        SetQueue("('Размещение', 8, 5)");
        queue.Stop();
        states.clear();
        ASSERT_TRUE(queue.Restart());
        // The room is already in the work table at CQ_START_PALLET, so no machinery has to run.
        // CQ_STOPPED ends the wait early if the order is refused.
        ASSERT_TRUE(Drive([&] { return queue.State == CQ_START_PALLET || queue.State == CQ_STOPPED; }));
        ASSERT_EQ(queue.State, CQ_START_PALLET) << LastBox();
        EXPECT_EQ(SqlInt("select free_space from wms.a1"), c.expected);
        queue.Stop();
        // A work table left behind would be resumed by the next case's Restart, which would then
        // read the old room.
        ASSERT_TRUE(TestDb().Exec("drop table wms.a1;"));
    }
}

TEST_F(QueueTest, AfterAnUnpackerCycleTheQueueLooksInTheZoneTheCycleUsed)
{
    // A container left on the unpacker, served whole; loading zone 2 is the active one.
    setup.UseRaspak = false;
    // Zone 2 is made active in both the settings and the model, so the test can see the queue
    // change over to zone 1.
    setup.UseLoading2 = true;
    model.UseLoadingPaleta2 = true;
    model.GetPlace(WHPOS(1, 0, 0))->SetCargo(0, 0);
    model.UnpackerPlace.SetCargo(2, 250);
    SetQueue("('Комплектация', 3, 5)");
    wizard->answers = {{5}};
    ASSERT_TRUE(queue.Restart());
    ASSERT_TRUE(DriveToStop());
    EXPECT_EQ(LastBox(), "Комплектация/размещение завершены...");
    // The pallet was already on the unpacker, so a cycle takes the place of a get. A queue still
    // looking in zone 2 would not find it after that.
    EXPECT_EQ(requests->calls, (std::vector<std::string>{"cycle 0", "put 2 0"}));
    // The pallet came out in zone 1, the operator worked there, and it went back from there.
    EXPECT_FALSE(model.UseLoadingPaleta2);
    EXPECT_EQ(model.Loading1.Cargo.Number, 0);
    WHPOS pos;
    EXPECT_TRUE(model.FindCargo(2, pos));
    EXPECT_EQ(SqlInt("select queue_details_quantity_done from wms.queue"), 5);
}

TEST_F(QueueTest, AnOperationThatEndsInsideItsRequestIsFollowed)
{
    // The fake reports the end before its request returns, so OperationEnded arrives while the
    // queue is still inside the step that asked. An end lost there would leave the queue waiting
    // for good.
    requests->endAtOnce = true;
    requests->onEnd = [this](bool ok) { queue.OperationEnded(ok); };
    SetQueue("('Комплектация', 1, 20)");
    wizard->answers = {{20}};
    ASSERT_TRUE(queue.Restart());
    ASSERT_TRUE(DriveToStop());
    EXPECT_EQ(LastBox(), "Комплектация/размещение завершены...");
    EXPECT_EQ(requests->calls, (std::vector<std::string>{"get 1 0", "put 1 0"}));
    EXPECT_EQ(SqlInt("select queue_details_quantity_done from wms.queue"), 20);

    // Given up inside its request: the queue stops and stays stopped.
    SetQueue("('Комплектация', 1, 5)");
    // The same early report, now with a failure. The order stops before the wizard, so no answer
    // is scripted.
    requests->failNext = true;
    ASSERT_TRUE(queue.Restart());
    ASSERT_TRUE(DriveToStop());
    EXPECT_EQ(requests->calls.back(), "get 1 0");
    EXPECT_EQ(SqlInt("select queue_details_quantity_done from wms.queue"), 0);
}

TEST_F(QueueTest, AWorkTableThatCannotBeDroppedUndoesTheBooking)
{
    // The wait for the ready button holds the order after the carry and before the booking, which
    // leaves a moment to create the view.
    setup.WaitEndEX = true;
    SetQueue("('Комплектация', 1, 20)");
    wizard->answers = {{20}};
    ASSERT_TRUE(queue.Restart());
    ASSERT_TRUE(Drive([&] { return window->readyEnabled; }));
    // Another session's view keeps the table from being dropped.
    ASSERT_TRUE(TestDb().Exec("create view wms.a1_view as select * from wms.a1;"));
    // PostgreSQL refuses to drop a table that a view depends on. The drop belongs to the booking,
    // so its failure has to undo the quantities already written.
    window->PressReady();
    EXPECT_FALSE(window->booked);
    EXPECT_EQ(queue.State, CQ_STOPPED);
    EXPECT_EQ(LastBox(), "Не удалось очистить таблицу A1...\nТаблицы wms.queue и wms.sections не изменены, "
                         "таблица wms.A1 сохранена...");
    EXPECT_EQ(host.boxes.back().Caption, "Комплектация остановлена");
    EXPECT_EQ(SqlInt("select queue_details_quantity_done from wms.queue"), 0);
    // The carried 20 are still in the work table, as the message promises.
    EXPECT_EQ(SqlInt("select sum(oper_done) from wms.a1"), 20);
}

TEST_F(QueueTest, AWorkTableOfAnOlderBuildIsRebuilt)
{
    // The old table has three columns and a row for pallet 57. Resuming from it would ask for the
    // wrong pallet, so it has to be recognised by its shape and built anew.
    ASSERT_TRUE(TestDb().Exec("create table wms.a1 as select 1 as queue_id, 57 as exes_pallete_num, "
                              "0 as oper_quantity;"));
    SetQueue("('Комплектация', 1, 20)");
    wizard->answers = {{20}};
    ASSERT_TRUE(queue.Restart());
    ASSERT_TRUE(DriveToStop());
    // The path includes state 2, so the lines were chosen afresh and not resumed.
    EXPECT_EQ(States(), kOnePalletRoad);
    EXPECT_EQ(SqlInt("select queue_details_quantity_done from wms.queue"), 20);
}

namespace
{

// Lets TExWizardLogic run without a window: it takes the calls and shows nothing.
struct SilentWizardView : IExWizardView {
    void ShowStep(bool) override {}
    void HideWizard() override {}
    void CloseWizard() override {}
    void SetScanText(const std::string &) override {}
    void SetQuantityText(const std::string &) override {}
    void SetQuantityInvalid(bool) override {}
};

} // namespace

// "Сделано" in the wizard on the queue's own carry: a failure at any statement
// leaves the work table as it was, the wizard's columns included.
TEST_F(QueueTest, AFailedCarryLeavesTheWorkTableAsItWas)
{
    SetQueue("('Комплектация', 1, 20)");
    ASSERT_TRUE(queue.Restart());
    // At this point the work table exists and a row is open, which the wizard logic below needs.
    ASSERT_TRUE(Drive([&] { return wizard->shown; }));
    // The trigger fires only for statements that set oper_done. Updates of other columns pass, so
    // anything the carry wrote before that must be rolled back to match the snapshot.
    ASSERT_TRUE(TestDb().Exec(
        "create function wms.fail_a1() returns trigger language plpgsql as $$ begin "
        "raise exception 'injected'; end $$;"
        "create trigger fail_a1 before update of oper_done on wms.a1 for each row "
        "execute function wms.fail_a1();"));
    // Whole rows are compared as JSON, so a change in any column shows up.
    const std::string table = "select string_agg(row_to_json(a)::text, ';' order by a1_row) from wms.a1 a";
    const std::string before = Sql(table);

    SilentWizardView view;
    EX_WIZARD_LINKS links;
    // The logic works on the queue's own work table and reports to the real queue, so the carry
    // under test is the one used in service.
    links.WorkTable = data->Queue_EX;
    links.Host = &queue;
    TExWizardLogic logic(links, &view);
    logic.ShowQuantityStep();
    logic.QuantityEdited("5");
    // Next answers true and the queue moves on to CQ_NEXT_ROW even though the carry failed; only
    // the untouched table shows the failure.
    ASSERT_TRUE(logic.Next());
    EXPECT_EQ(Sql(table), before);
    EXPECT_EQ(queue.State, CQ_NEXT_ROW);

    // Mended, the same carry goes through whole.
    ASSERT_TRUE(TestDb().Exec("drop trigger fail_a1 on wms.a1;"));
    // The failed attempt has already moved the queue on, so the state is put back by hand to open
    // the same row again.
    queue.State = CQ_ROW_OPEN;
    logic.ShowQuantityStep();
    logic.QuantityEdited("5");
    ASSERT_TRUE(logic.Next());
    EXPECT_EQ(Sql("select oper_quantity || ' ' || oper_done from wms.a1 where oper_done > 0"), "5 5");
}

namespace
{

// The server ends the session of `db` (as a restart or a network cut would); the next
// statement finds it gone, and a new one is opened in the background.
void EndSessionAndReopen(vexa3::test::PgTestDatabase &admin, TPgDatabase &db,
                         const std::function<void()> &meanwhile = {})
{
    // Read while the session is alive, since the reopened connection has another backend.
    const std::string pid = std::to_string(PQbackendPID(db.Handle()));
    ASSERT_EQ(admin.Value("select pg_terminate_backend(" + pid + ")"), "t");
    QElapsedTimer t;
    t.start();
    // pg_terminate_backend only sends a signal. The session's locks are held until the process is
    // gone, so wait for it to leave pg_stat_activity.
    while (admin.Value("select count(*) from pg_stat_activity where pid = " + pid) != "0")
        ASSERT_LT(t.elapsed(), 10000) << "the session did not end";
    // Runs in the gap where the old session is gone and nothing has noticed yet, so its locks are
    // free for others.
    if (meanwhile)
        meanwhile();
    const int opened = db.OpenCount();
    std::string v;
    // This statement is meant to fail: it makes the database object notice the loss and begin to
    // reopen. Its result is ignored.
    DbSelectString(&db, "select 1", v, "", nullptr);
    // The reopening is finished by the event loop, so events are processed until the open count
    // rises or ten seconds pass.
    for (t.restart(); db.OpenCount() == opened && t.elapsed() < 10000;)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_EQ(db.OpenCount(), opened + 1);
}

} // namespace

TEST_F(QueueTest, TheWorkstationLockIsTakenAgainAfterTheConnectionIsReopened)
{
    SetQueue("('Комплектация', 1, 20)");
    ASSERT_TRUE(queue.Restart());
    TPgDatabase other("Other");
    other.SetParams(Params());
    ASSERT_TRUE(other.Open());
    // Tries the queue's lock from a session of its own, as another workstation would. A refused
    // try holds nothing, while a successful one keeps the lock as long as that session lives.
    auto otherTakes = [&] {
        DbResult r;
        return other.Exec("select pg_try_advisory_lock($1)", {DbValue(static_cast<long long>(CargoQueueLockKey))},
                          r) &&
               r.Value(0, 0) == "t";
    };

    EndSessionAndReopen(TestDb(), data->Database1);
    // Tried before any tick: the queue must have taken the lock again on the reopening itself.
    EXPECT_FALSE(otherTakes()) << "the lock lapsed with the old session";
    EXPECT_TRUE(queue.HoldsQueueLock());
    queue.Tick();
    EXPECT_NE(queue.State, CQ_STOPPED);

    // Another workstation took the lock while the session was gone: the queue stops.
    EndSessionAndReopen(TestDb(), data->Database1, [&] { EXPECT_TRUE(otherTakes()); });
    EXPECT_FALSE(queue.HoldsQueueLock());
    queue.Tick();
    // The loss shows at the next tick, which stops the queue and names the other workstation in
    // its box.
    EXPECT_EQ(queue.State, CQ_STOPPED);
    EXPECT_NE(LastBox().find("другим рабочим местом"), std::string::npos) << LastBox();
}
