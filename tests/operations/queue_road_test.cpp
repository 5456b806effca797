// The road of one order, headless: queue lines in wms.queue, the order queue, the
// cargo planner, the control thread and the controller simulator over loopback,
// to booked stock and the pallet back in store. Only the operator is played: the
// wizard answers from a table, the windows press their buttons.

#include "queue_road_fixture.h"

#include <gtest/gtest.h>

using namespace queuetest;
using namespace queueroad;

// Runs whole orders through the queue, the planner and the control thread, then checks the booked
// tables and where the pallets really stand. A test writes its lines with SetQueue, prepares the
// stock and the operator's answers, calls Restart and pumps RunQueue or Serve until the queue
// stops. Every test ends in ExpectTruth, which compares the model, wms.cargo and the simulator, so
// a pallet moved by hand has to be moved wherever it is recorded.
TEST_F(QueueRoadTest, APickingOrderGoesFromTheQueueToBookedStockAndThePalletBackInStore)
{
    SetQueue("('Комплектация', 1, 20)");
    wizard->answers = {{20}};
    ASSERT_TRUE(queue.Restart());
    ASSERT_TRUE(RunQueue()) << queue.GetStateText() << " " << LastBox();

    // 6, 7, 6 is the delivery: 7 waits for the operation, whose end leads back to 6, and 6 then
    // goes on to 8. 15, 14, 15 is the return in the same way. The closing 1, 2, 0 finds no further
    // line and stops.
    EXPECT_EQ(States(), (std::vector<int>{1, 2, 4, 5, 6, 7, 6, 8, 9, 10, 11, 12, 16, 15, 14, 15, 1, 2, 0}));
    EXPECT_EQ(LastBox(), "Комплектация/размещение завершены...");
    EXPECT_EQ(plannerHost.ends, (std::vector<bool>{true, true}));
    EXPECT_EQ(SqlInt("select queue_details_quantity_done from wms.queue"), 20);
    // The section held 400, so 400 - 20 = 380 stays in it.
    EXPECT_EQ(SqlInt("select sections_details_quantity from wms.sections s join wms.boxes b on "
                     "boxes_id = sections_box_id where boxes_exes_id = 1 and boxes_int_num = 0"),
              380);
    WHPOS pos;
    EXPECT_TRUE(model.FindCargo(1, pos));
    EXPECT_EQ(model.Loading1.Cargo.Number, 0);
    ExpectTruth();
}

// The only room for item 5 is on a unit without a pallet, so the queue has to ask for a new
// pallet, number it and store it after the placement.
TEST_F(QueueRoadTest, APlacementOrderWithANewPalletStoresItsPallet)
{
    setup.UseRaspak = false;
    // The order matters: the first statement fills the sections of item 5, and only then does the
    // second turn a section of unit 6 into one for item 5 with room for 50. Swapped, the new
    // section would be filled as well.
    ASSERT_TRUE(
        TestDb().Exec("update wms.sections set sections_details_quantity = sections_details_max_quantity "
                      "where sections_details_id = 5;"
                      "update wms.sections s set sections_details_id = 5, sections_details_max_quantity "
                      "= 50 from wms.boxes b where b.boxes_id = s.sections_box_id and s.sections_exe_id "
                      "= 6 and b.boxes_int_num = 0;"));
    SetQueue("('Размещение', 5, 7)");
    wizard->answers = {{7}};
    ASSERT_TRUE(queue.Restart());
    // Serve records no states itself, so the history checked below starts at 3,
    // CQ_WAIT_NEW_PALLET, with RunQueue's first record. Leaving on CQ_STOPPED too makes a refused
    // order fail at once instead of at the time limit.
    ASSERT_TRUE(Serve([&] {
        queue.Tick();
        return queue.State == CQ_WAIT_NEW_PALLET || queue.State == CQ_STOPPED;
    }));
    ASSERT_EQ(queue.State, CQ_WAIT_NEW_PALLET) << LastBox();
    // The operator puts an empty container on a pallet into the loading zone.
    sim->PutPallet(KeyOf(model.Loading1), 3);
    // The window is answered only once the simulator holds the pallet. Its number there, 3, has to
    // be the one unit 6 gets, because ExpectTruth compares pallet numbers place by place.
    host.addPallet = ICargoQueueHost::AddPalletReady;
    ASSERT_TRUE(RunQueue()) << queue.GetStateText() << " " << LastBox();

    // 6 goes straight to 8 without the wait in 7, as the pallet already stands in the loading
    // zone. The return is therefore the only operation that ends.
    EXPECT_EQ(States(), (std::vector<int>{3, 4, 5, 6, 8, 9, 10, 11, 12, 16, 15, 14, 15, 1, 2, 0}));
    EXPECT_EQ(LastBox(), "Комплектация/размещение завершены...");
    EXPECT_EQ(SqlInt("select exes_pallete_num from wms.exes where exes_id = 6"), 3);
    EXPECT_EQ(SqlInt("select sections_details_quantity from wms.sections where sections_exe_id = 6 and "
                     "sections_details_id = 5"),
              7);
    EXPECT_EQ(SqlInt("select queue_details_quantity_done from wms.queue"), 7);
    WHPOS pos;
    EXPECT_TRUE(model.FindCargo(3, pos));
    EXPECT_EQ(plannerHost.ends, (std::vector<bool>{true}));
    ExpectTruth();
}

TEST_F(QueueRoadTest, AForeignPalletInTheLoadingZoneIsStoredBeforeTheDelivery)
{
    // SetUp has already copied the stock to the simulator and wms.cargo, so the move of pallet 57
    // into the loading zone is made three times: in the simulator, the model and the table. With
    // one left out ExpectTruth would find a difference.
    PALETA *was = model.GetPlace(WHPOS(0, 2, 2));
    sim->RemovePallet(KeyOf(*was));
    was->SetCargo(0, 0);
    model.Loading1.SetCargo(57, 300);
    sim->PutPallet(KeyOf(model.Loading1), 57);
    ASSERT_TRUE(TestDb().Exec("update wms.cargo set cargonumber = 0 where x = 0 and y = 2 and z = 2;"
                              "update wms.cargo set cargonumber = 57 where x = -1 and y = -1 and z = 0;"));
    SetQueue("('Комплектация', 1, 4)");
    wizard->answers = {{4}};
    ASSERT_TRUE(queue.Restart());
    ASSERT_TRUE(RunQueue()) << queue.GetStateText() << " " << LastBox();
    EXPECT_EQ(LastBox(), "Комплектация/размещение завершены...");
    // Three operations end: 57 goes to store, 1 comes to the loading zone, 1 goes back.
    EXPECT_EQ(plannerHost.ends, (std::vector<bool>{true, true, true}));
    WHPOS pos;
    EXPECT_TRUE(model.FindCargo(57, pos));
    EXPECT_TRUE(model.FindCargo(1, pos));
    EXPECT_EQ(SqlInt("select queue_details_quantity_done from wms.queue"), 4);
    ExpectTruth();
}

TEST_F(QueueRoadTest, DeleteOnAnEmptyPalletTakesItOutOfTheWarehouse)
{
    // Item 7 is set to zero beforehand, so that taking the 60 of item 6 leaves nothing on pallet
    // 55 and the question about the empty pallet is asked.
    ASSERT_TRUE(
        TestDb().Exec("update wms.sections set sections_details_quantity = 0 where sections_exe_id = 3 "
                      "and sections_details_id = 7;"));
    SetQueue("('Комплектация', 6, 60)");
    wizard->answers = {{60}};
    host.emptyAnswer = ICargoQueueHost::EmptyDelete;
    ASSERT_TRUE(queue.Restart());
    ASSERT_TRUE(RunQueue()) << queue.GetStateText() << " " << LastBox();
    EXPECT_EQ(host.emptyMessage, "Палета № 55 не содержит груз...");
    EXPECT_EQ(LastBox(), "Комплектация/размещение завершены...");
    EXPECT_EQ(model.Loading1.Cargo.Number, 0);
    EXPECT_EQ(SqlInt("select exes_pallete_num from wms.exes where exes_id = 3"), 0);
    EXPECT_EQ(Sql("select cargonumber from wms.cargo where x = -1 and y = -1 and z = 0"), "0");
    // The operator carried the empty pallet away.
    sim->RemovePallet(KeyOf(model.Loading1));
    // The deletion changes records only. If the simulator still held pallet 55 in the zone, it
    // would differ from the model here.
    ExpectTruth();
}

TEST_F(QueueRoadTest, ABookingFailureMidWayLeavesTheStockAndThePalletAsTheyWere)
{
    SetQueue("('Комплектация', 1, 20), ('Комплектация', 2, 30)");
    // The trigger lets updates of item 1 pass and fails those of item 2, so one half of the
    // booking could succeed alone if the two were not one transaction.
    ASSERT_TRUE(TestDb().Exec(
        "create function wms.fail_q() returns trigger language plpgsql as $$ begin "
        "if new.sections_details_id = 2 then raise exception 'injected'; end if; return new; end $$;"
        "create trigger fail_q before update on wms.sections for each row execute function wms.fail_q();"));
    const std::string sections =
        Sql("select string_agg(sections_details_quantity::text, ',' order by sections_id) from wms.sections");
    wizard->answers = {{20}, {30}};
    ASSERT_TRUE(queue.Restart());
    ASSERT_TRUE(RunQueue()) << queue.GetStateText();
    ASSERT_FALSE(host.boxes.empty());
    EXPECT_EQ(host.boxes.back().Caption, "Комплектация остановлена");
    EXPECT_EQ(Sql("select string_agg(sections_details_quantity::text, ',' order by sections_id) "
                  "from wms.sections"),
              sections);
    EXPECT_EQ(SqlInt("select sum(queue_details_quantity_done) from wms.queue"), 0);
    // The quantities carried in the wizard, 20 + 30, stay in the work table although nothing is
    // booked.
    EXPECT_EQ(SqlInt("select sum(oper_done) from wms.a1"), 50);
    EXPECT_EQ(model.Loading1.Cargo.Number, 1);
    // Only the delivery has ended: the stopped queue sends no pallet back.
    EXPECT_EQ(plannerHost.ends, (std::vector<bool>{true}));
    ExpectTruth();
}

TEST_F(QueueRoadTest, AnOperationGivenUpStopsTheQueue)
{
    SetQueue("('Комплектация', 1, 20)");
    // With the carrier in error before the start, the delivery is given up, so the order never
    // gets as far as the wizard and needs no answers.
    sim->RaiseError(ctlsim::Device::Carrier, 55, true);
    ASSERT_TRUE(queue.Restart());
    ASSERT_TRUE(RunQueue()) << queue.GetStateText();
    EXPECT_EQ(States().back(), CQ_STOPPED);
    EXPECT_NE(std::find(States().begin(), States().end(), CQ_WAIT_OPERATION), States().end());
    // Reaching CQ_CHECK_DELIVERED would mean that the failed end was taken for a success.
    EXPECT_EQ(std::find(States().begin(), States().end(), CQ_CHECK_DELIVERED), States().end());
    ASSERT_FALSE(plannerHost.ends.empty());
    EXPECT_FALSE(plannerHost.ends.back());
    EXPECT_EQ(SqlInt("select queue_details_quantity_done from wms.queue"), 0);
    EXPECT_FALSE(queue.HoldsQueueLock());
    ExpectTruth();
}

TEST_F(QueueRoadTest, AContainerWithRowsInTwoBoxesGoesThroughTheUnpacker)
{
    setup.UseRaspak = true;
    // The control thread's PACK text still reads the program's settings record.
    SetupParams.UseRaspak = true;
    // SetupParams is global and outlives the test. The destructor resets the flag even when a
    // failed ASSERT leaves the test early.
    struct Restore {
        ~Restore() { SetupParams.UseRaspak = false; }
    } restore;
    SetQueue("('Комплектация', 3, 5), ('Комплектация', 4, 3)");
    wizard->answers = {{5}, {3}};
    ASSERT_TRUE(queue.Restart());
    ASSERT_TRUE(RunQueue()) << queue.GetStateText() << " " << LastBox();
    EXPECT_EQ(LastBox(), "Комплектация/размещение завершены...");
    EXPECT_EQ(std::count(States().begin(), States().end(), CQ_WAIT_START), 2);
    EXPECT_EQ(
        Sql("select string_agg(queue_details_quantity_done::text, ',' order by queue_id) from wms.queue"),
        "5,3");
    // 5 and 3 taken off 160 leave 152.
    EXPECT_EQ(SqlInt("select sum(sections_details_quantity) from wms.sections where sections_exe_id = 2"),
              152);
    // Get to box 1, unpack it, pack it, the cycle to box 2, unpack, pack.
    EXPECT_EQ(sim->UnpackerLog(),
              (std::vector<std::string>{"LOAD=1", "UNLOAD=1", "LOAD=1", "LOAD=2", "UNLOAD=2", "LOAD=2"}));
    WHPOS pos;
    EXPECT_TRUE(model.FindCargo(2, pos));
    EXPECT_EQ(model.UnpackerPlace.Cargo.Number, 0);
    ExpectTruth();
}

TEST_F(QueueRoadTest, TheOperatorWorksTheRowsInTheRealWizard)
{
    // Replaces the scripted wizard in the queue's links until the end of the test, when the
    // destructor stops the queue and links the scripted one again. It has to exist before Restart.
    RealWizard real(*this);
    TExWizardUnit &unit = real.Unit();

    // Item 1 in two sections of pallet 1: the line asks more than the first holds.
    SetQueue("('Комплектация', 1, 450)");
    ASSERT_TRUE(queue.Restart());
    int rows = 0;
    // RunQueue answers only the scripted wizard, so this loop plays the operator on the real
    // window and ticks the queue whenever no row is open for work.
    ASSERT_TRUE(Serve(
        [&] {
            if (queue.State == CQ_STOPPED)
                return true;
            TFExWizard *w = unit.Window();
            if (w && w->isVisible() && queue.State == CQ_ROW_OPEN) {
                if (w->Panels->currentWidget() == w->sPanelBar) {
                    // The scanner types the item's barcode with a prefix of its own.
                    QTest::keyClicks(w->sEdit1, "]E0" + w->DBTextBarcode->text());
                } else {
                    ++rows;
                    // Next is pressed without typing, which accepts the proposed quantity.
                    QTest::mouseClick(w->sBitBtnNext, Qt::LeftButton);
                }
            } else {
                queue.Tick();
            }
            return false;
        },
        90000))
        << queue.GetStateText();
    EXPECT_EQ(LastBox(), "Комплектация/размещение завершены...") << reports.AllLogs();
    // Proposed: the first section's 400, then the 50 still asked from the second.
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(SqlInt("select queue_details_quantity_done from wms.queue"), 450);
    // 450 empties the first section of its 400 and takes 50 of the 150 in the second, leaving 100.
    EXPECT_EQ(Sql("select string_agg(sections_details_quantity::text, ',' order by boxes_int_num) from "
                  "wms.sections s join wms.boxes b on boxes_id = sections_box_id where boxes_exes_id = 1 and "
                  "sections_details_id = 1"),
              "0,100");
    EXPECT_EQ(SqlInt("select count(*) from wms.video"), 2);
    ExpectTruth();
}
