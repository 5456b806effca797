// The road of one order, headless: queue lines in wms.queue, the order queue, the
// cargo planner, the control thread and the controller simulator over loopback,
// to booked stock and the pallet back in store. Only the operator is played: the
// wizard answers from a table, the windows press their buttons.

#include "base/data_folder.h"
#include "base/prompt.h"
#include "control/car_thread.h"
#include "control/commander.h"
#include "control/link_test_support.h"
#include "control/operation_steps.h"
#include "control/thread_events.h"
#include "ctlsim/controller_sim.h"
#include "operations/cargo_host.h"
#include "operations/cargo_planner.h"
#include "operations/cargo_queue_requests.h"
#include "operations/db_records.h"
#include "operations/ex_wizard.h"
#include "cargo_sim_fixture.h"
#include "queue_fixture.h"
#include "support/setpoint_block.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>

using namespace queuetest;

namespace
{

constexpr int LiftStop = 20;
constexpr int LoadingStopX = 4;
constexpr int LoadingStopY = 91;
constexpr int UnpackerStopY = 93;
constexpr double SimSpeed = 100;

using cargotest::CarrierRecord;
using cargotest::GripperRecord;

ctlsim::PlaceKey KeyOf(const PALETA &place)
{
    return ctlsim::PlaceKey{place.Pos.z < 0 ? 0 : place.Pos.z, place.StopX, place.StopY};
}

// The main window's part for the planner: the queue hears every operation's end.
struct PlannerHost : TCargoHost {
    TCargoQueue *queue = nullptr;
    std::vector<bool> ends;
    std::function<void()> onEnd;
    QWidget *DialogOwner() override { return nullptr; }
    void ShowWarehouseView() override {}
    void SetMainOperationText(const std::string &) override {}
    void SetOperationText(const std::string &) override {}
    void SetWarehouseStateText(const std::string &) override {}
    void SetSelection(const WHPOS &) override {}
    void RedrawRequested() override {}
    void StopOrderQueue() override { queue->Stop(); }
    void OperationEnded(bool success) override
    {
        ends.push_back(success);
        queue->OperationEnded(success);
        if (onEnd)
            onEnd();
    }
    void RegisterVideoEvent(bool, int) override {}
    std::string UserName() override { return "Оператор"; }
};

class QueueRoadTest : public QueueTest
{
protected:
    void SetUp() override
    {
        // The history snapshots of the cargo changes go into a folder of the test's own.
        DataFolder = dataDir.path();
        QueueTest::SetUp();
        if (IsSkipped() || HasFailure())
            return;

        ctlsim::SimOptions o;
        o.port = 0;
        o.addresses = {"127.0.61.1", "127.0.61.2", "127.0.61.3"};
        o.speed = SimSpeed;
        o.geometry.carrierLt = ctlsim::Calibration{3195, 36, 9484, 362};
        o.geometry.gripperLt = ctlsim::Calibration{3195, 36, 9484, 362};
        sim = std::make_unique<ctlsim::ControllerSim>(o);
        ASSERT_TRUE(sim->Start()) << sim->LastError();

        setup.EnableHardware = true;
        // Two rows of three places leave too few operative places for the
        // operative choice; every pallet is an ordinary one here.
        setup.UseOperative = false;
        setup.DistXOnLift = 36;
        setup.DistYOnNositel = 36;
        setup.UseActuators = true;
        setup.SkipWayIfActuators = false;
        setup.SkipWayOnReturn = false;
        setup.HighBoxEnabled = false;
        model.LiftStopX = LiftStop;
        model.LoadingStopX = LoadingStopX;
        model.LoadingStopY = LoadingStopY;
        model.Loading2StopX = 5;
        model.Loading2StopY = 92;
        model.RaspakStopY = UnpackerStopY;
        model.Loading1.StopX = LoadingStopX;
        model.Loading1.StopY = LoadingStopY;
        model.UnpackerPlace.StopX = LoadingStopX;
        model.UnpackerPlace.StopY = UnpackerStopY;
        model.Initialised = true;

        const ctlsim::Calibration &cx = sim->Options().geometry.carrierLt;
        const ctlsim::Calibration &cy = sim->Options().geometry.gripperLt;
        using ctlsim::Device;
        for (const auto &[stop, cm] : std::map<int, double>{
                 {LiftStop, 36}, {1, 500}, {2, 800}, {3, 320}, {LoadingStopX, 1100}, {5, 1300}})
            sim->StoreFlashRecord(Device::Carrier, "X" + std::to_string(stop), CarrierRecord(cx, stop, cm));
        for (const auto &[stop, cm] : std::map<int, double>{
                 {0, 36}, {1, 150}, {2, 250}, {3, 350}, {LoadingStopY, 150}, {92, 150}, {UnpackerStopY, 200}})
            for (bool take : {true, false})
                sim->StoreFlashRecord(Device::Gripper, "Y" + std::to_string(stop) + (take ? "GET" : "PUT"),
                                      GripperRecord(cy, stop, take, cm));
        sim->SetLiftFloor(0);
        sim->SetCarrier(36, 0);
        sim->SetGripperPosition(36);
        sim->SetActuatorsOut(false);

        // The physical truth follows the model's pallets.
        model.ForEachPlace([&](PALETA &p) {
            if (p.Cargo.Number != 0)
                sim->PutPallet(KeyOf(p), p.Cargo.Number);
        });

        // wms.cargo holds a row per place, as the program's start makes it.
        ASSERT_TRUE(data->Database1.Exec(CreateCargoTableSql)) << data->Database1.LastFailure().Message;
        ASSERT_TRUE(data->Database1.Exec(CreateVideoTableSql)) << data->Database1.LastFailure().Message;
        const DbContext ctx{&data->Database1, data->SqlQueryEi};
        int index = 0;
        model.ForEachPlace([&](PALETA &p) {
            InsertCargoRow(ctx, index++, p.Pos.x, p.Pos.y, p.Pos.z, p.Cargo.Number, p.Cargo.Weight);
        });
        for (PALETA *p : {&model.Loading1, &model.Loading2, &model.UnpackerPlace, &model.Gripper})
            InsertCargoRow(ctx, index++, p->Pos.x, p->Pos.y, p->Pos.z, p->Cargo.Number, p->Cargo.Weight);

        conn = linktest::Conn(1, sim->Port(), "127.0.61.3", "127.0.61.1", "127.0.61.2");
        sync = std::make_unique<TQtThreadSync>();
        TCarThread::Context c;
        c.link = &link;
        c.model = &model;
        c.setup = &setup;
        c.unpacker = &unpacker;
        c.settings = [] { return static_cast<TFastIniFile *>(nullptr); };
        c.log = [] { return static_cast<SERIAL_LOG *>(nullptr); };
        c.sync = sync.get();
        CONTROL_TIMING t = DefaultControlTiming().Scaled(SimSpeed);
        t.ReplyWaitMs = 50;
        c.timing = t;
        thread = std::make_unique<TCarThread>(std::move(c));
        steps = InstallOperationSteps(*thread);

        plannerHost.queue = &queue;
        plannerHost.onEnd = [this] { Record(); };
        TCargoPlanner::Context pc;
        pc.model = &model;
        pc.setup = &setup;
        pc.unpacker = &unpacker;
        pc.db = DbContext{&data->Database1, data->SqlQueryEi};
        planner = std::make_unique<TCargoPlanner>(plannerHost, pc);
        planner->InstallThreadCallbacks(*thread);
        // The main window's cargo-changed handler is the planner's.
        host.onCargoChanged = [this](PALETA &p) { planner->CargoChanged(&p, CARGO_OPERATION()); };
        realRequests = std::make_unique<TPlannerQueueRequests>(*planner, unpacker, setup);
        CARGO_QUEUE_LINKS l = queue.Links();
        l.Requests = realRequests.get();
        queue.SetLinks(l);
        ASSERT_TRUE(Serve([&] { return thread->Ready && !thread->LinkFailed; }, 10000));
    }

    void TearDown() override
    {
        queue.Stop();
        if (thread) {
            thread->StopAndWait(10000, [] { QCoreApplication::processEvents(); });
        }
        planner.reset();
        steps.reset();
        thread.reset();
        sim.reset();
        QueueTest::TearDown();
        DataFolder.clear();
    }

    // The UI thread's loop: serves the control thread's calls, lets the operator
    // answer, and ticks the queue once per pass while nothing runs.
    bool Serve(const std::function<bool()> &until, int ms = 60000)
    {
        QElapsedTimer t;
        t.start();
        while (!until()) {
            if (t.elapsed() > ms)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            QThread::msleep(1);
        }
        return true;
    }
    bool RunQueue(int ms = 90000)
    {
        Record();
        return Serve(
            [&] {
                if (queue.State == CQ_STOPPED)
                    return true;
                if (wizard->open && wizard->shown && !wizard->answers.empty()) {
                    const WizardAnswer a = wizard->answers.front();
                    wizard->answers.pop_front();
                    wizard->shown = false;
                    queue.WizardNext(a.Quantity, a.Quantity);
                } else {
                    queue.Tick();
                }
                Record();
                return false;
            },
            ms);
    }

    // The model, wms.cargo and the simulator agree on every pallet, and the
    // simulator saw nothing unsafe.
    void ExpectTruth()
    {
        std::map<ctlsim::PlaceKey, int> truth;
        std::string cargo;
        model.ForEachPlace([&](PALETA &p) {
            if (p.Cargo.Number != 0)
                truth[KeyOf(p)] = p.Cargo.Number;
            cargo += std::to_string(p.Cargo.Number) + ",";
        });
        for (PALETA *p : {&model.Loading1, &model.UnpackerPlace})
            if (p->Cargo.Number != 0)
                truth[KeyOf(*p)] = p->Cargo.Number;
        EXPECT_EQ(truth, sim->Pallets());
        EXPECT_EQ(model.Gripper.Cargo.Number.Load(), sim->GripperPallet());
        std::string stored;
        const int places = model.PlaceCount();
        for (int i = 0; i < places; ++i) {
            const PALETA *p = model.GetPlaceByIndex(i);
            stored += Sql("select cargonumber from wms.cargo where x = " + std::to_string(p->Pos.x) +
                          " and y = " + std::to_string(p->Pos.y) + " and z = " + std::to_string(p->Pos.z)) +
                      ",";
        }
        EXPECT_EQ(stored, cargo);
        for (const ctlsim::Violation &v : sim->Violations())
            ADD_FAILURE() << "unsafe: " << v.kind << " " << v.detail;
    }

    // Every window the planner opens is answered (refused unless a test scripts it).
    TScriptedPrompt prompt;
    vexa3::test::TempDir dataDir;
    std::unique_ptr<ctlsim::ControllerSim> sim;
    UNPACKER unpacker;
    CONN_SETTINGS conn;
    COMMANDER link{[this] { return conn; }};
    std::unique_ptr<TQtThreadSync> sync;
    std::unique_ptr<TCarThread> thread;
    std::shared_ptr<TOperationSteps> steps;
    PlannerHost plannerHost;
    std::unique_ptr<TCargoPlanner> planner;
    std::unique_ptr<TPlannerQueueRequests> realRequests;
};

} // namespace

TEST_F(QueueRoadTest, APickingOrderGoesFromTheQueueToBookedStockAndThePalletBackInStore)
{
    SetQueue("('Комплектация', 1, 20)");
    wizard->answers = {{20}};
    ASSERT_TRUE(queue.Restart());
    ASSERT_TRUE(RunQueue()) << queue.GetStateText() << " " << LastBox();

    EXPECT_EQ(States(), (std::vector<int>{1, 2, 4, 5, 6, 7, 6, 8, 9, 10, 11, 12, 16, 15, 14, 15, 1, 2, 0}));
    EXPECT_EQ(LastBox(), "Комплектация/размещение завершены...");
    EXPECT_EQ(plannerHost.ends, (std::vector<bool>{true, true}));
    EXPECT_EQ(SqlInt("select queue_details_quantity_done from wms.queue"), 20);
    EXPECT_EQ(SqlInt("select sections_details_quantity from wms.sections s join wms.boxes b on "
                     "boxes_id = sections_box_id where boxes_exes_id = 1 and boxes_int_num = 0"),
              380);
    WHPOS pos;
    EXPECT_TRUE(model.FindCargo(1, pos));
    EXPECT_EQ(model.Loading1.Cargo.Number, 0);
    ExpectTruth();
}

TEST_F(QueueRoadTest, APlacementOrderWithANewPalletStoresItsPallet)
{
    setup.UseRaspak = false;
    ASSERT_TRUE(
        TestDb().Exec("update wms.sections set sections_details_quantity = sections_details_max_quantity "
                      "where sections_details_id = 5;"
                      "update wms.sections s set sections_details_id = 5, sections_details_max_quantity "
                      "= 50 from wms.boxes b where b.boxes_id = s.sections_box_id and s.sections_exe_id "
                      "= 6 and b.boxes_int_num = 0;"));
    SetQueue("('Размещение', 5, 7)");
    wizard->answers = {{7}};
    ASSERT_TRUE(queue.Restart());
    ASSERT_TRUE(Serve([&] {
        queue.Tick();
        return queue.State == CQ_WAIT_NEW_PALLET || queue.State == CQ_STOPPED;
    }));
    ASSERT_EQ(queue.State, CQ_WAIT_NEW_PALLET) << LastBox();
    // The operator puts an empty container on a pallet into the loading zone.
    sim->PutPallet(KeyOf(model.Loading1), 3);
    host.addPallet = ICargoQueueHost::AddPalletReady;
    ASSERT_TRUE(RunQueue()) << queue.GetStateText() << " " << LastBox();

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
    EXPECT_EQ(plannerHost.ends, (std::vector<bool>{true, true, true}));
    WHPOS pos;
    EXPECT_TRUE(model.FindCargo(57, pos));
    EXPECT_TRUE(model.FindCargo(1, pos));
    EXPECT_EQ(SqlInt("select queue_details_quantity_done from wms.queue"), 4);
    ExpectTruth();
}

TEST_F(QueueRoadTest, DeleteOnAnEmptyPalletTakesItOutOfTheWarehouse)
{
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
    ExpectTruth();
}

TEST_F(QueueRoadTest, ABookingFailureMidWayLeavesTheStockAndThePalletAsTheyWere)
{
    SetQueue("('Комплектация', 1, 20), ('Комплектация', 2, 30)");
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
    EXPECT_EQ(SqlInt("select sum(oper_done) from wms.a1"), 50);
    EXPECT_EQ(model.Loading1.Cargo.Number, 1);
    EXPECT_EQ(plannerHost.ends, (std::vector<bool>{true}));
    ExpectTruth();
}

TEST_F(QueueRoadTest, AnOperationGivenUpStopsTheQueue)
{
    SetQueue("('Комплектация', 1, 20)");
    sim->RaiseError(ctlsim::Device::Carrier, 55, true);
    ASSERT_TRUE(queue.Restart());
    ASSERT_TRUE(RunQueue()) << queue.GetStateText();
    EXPECT_EQ(States().back(), CQ_STOPPED);
    EXPECT_NE(std::find(States().begin(), States().end(), CQ_WAIT_OPERATION), States().end());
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
    EX_WIZARD_LINKS links;
    links.WorkTable = data->Queue_EX;
    links.VideoQuery = data->SqlQueryEi;
    links.Host = &queue;
    links.SecondLoadingZone = [this] { return model.UseLoadingPaleta2.Load(); };
    TExWizardUnit unit(nullptr, links);
    CARGO_QUEUE_LINKS l = queue.Links();
    l.Wizard = &unit;
    queue.SetLinks(l);
    struct Unlink {
        TCargoQueue &q;
        ICargoWizard *fake;
        ~Unlink()
        {
            q.Stop();
            CARGO_QUEUE_LINKS l = q.Links();
            l.Wizard = fake;
            q.SetLinks(l);
        }
    } unlink{queue, wizard.get()};

    // Item 1 in two sections of pallet 1: the line asks more than the first holds.
    SetQueue("('Комплектация', 1, 450)");
    ASSERT_TRUE(queue.Restart());
    int rows = 0;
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
    EXPECT_EQ(Sql("select string_agg(sections_details_quantity::text, ',' order by boxes_int_num) from "
                  "wms.sections s join wms.boxes b on boxes_id = sections_box_id where boxes_exes_id = 1 and "
                  "sections_details_id = 1"),
              "0,100");
    EXPECT_EQ(SqlInt("select count(*) from wms.video"), 2);
    ExpectTruth();
}
