#pragma once

// The road of an order, headless: the order queue on the demo database, the cargo
// planner, the control thread and the controller simulator over loopback, to
// booked stock and the pallet back in store. Only the operator is played.

#include "base/data_folder.h"
#include "base/prompt.h"
#include "control/car_thread.h"
#include "control/commander.h"
#include "control/link_test_support.h"
#include "control/operation_steps.h"
#include "base/serial_log.h"
#include "control/thread_events.h"
#include "ctlsim/controller_sim.h"
#include "operations/cargo_host.h"
#include "operations/cargo_planner.h"
#include "operations/cargo_queue_requests.h"
#include "operations/db_records.h"
#include "operations/ex_wizard.h"
#include "cargo_sim_fixture.h"
#include "queue_fixture.h"
#include "support/car_thread_context.h"
#include "support/setpoint_block.h"
#include "support/sim_oracle.h"
#include "support/temp_dir.h"
#include "support/wait_scale.h"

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

namespace queueroad
{

constexpr int LiftStop = 20;
constexpr int LoadingStopX = 4;
constexpr int LoadingStopY = 91;
constexpr int UnpackerStopY = 93;
constexpr double SimSpeed = 100;

using cargotest::CarrierRecord;
using cargotest::GripperRecord;

inline ctlsim::PlaceKey KeyOf(const PALETA &place)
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
        badSums = linktest::WatchBadSums(*sim);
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
        // The link's exchange log is the rig's own: a main window opened beside this
        // thread replaces the program's log, which this thread must never read.
        link.SetExchangeLog(&linkLog);
        sync = std::make_unique<TQtThreadSync>();
        TCarThread::Context c = vexa3::test::RigThreadContext(link, model, setup, unpacker, *sync);
        CONTROL_TIMING t = DefaultControlTiming().Scaled(SimSpeed);
        t.ReplyWaitMs = vexa3::test::ScaledMs(50);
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
        if (sim)
            vexa3::test::ExpectNoOracleFlags(*sim);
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
            if (*badSums) {
                ADD_FAILURE() << "the simulator ignored a request for its check sum";
                return false;
            }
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
        vexa3::test::ExpectNoOracleFlags(*sim);
        sim->ClearViolations(); // each is told once: the fixture checks again at the end
    }

    // The queue served by the wizard the operator really works (its own window), and
    // the scripted wizard again afterwards.
    class RealWizard
    {
    public:
        explicit RealWizard(QueueRoadTest &t) : t_(t), unit_(nullptr, Links(t))
        {
            CARGO_QUEUE_LINKS l = t_.queue.Links();
            l.Wizard = &unit_;
            t_.queue.SetLinks(l);
        }
        ~RealWizard()
        {
            t_.queue.Stop();
            CARGO_QUEUE_LINKS l = t_.queue.Links();
            l.Wizard = t_.wizard.get();
            t_.queue.SetLinks(l);
        }
        RealWizard(const RealWizard &) = delete;
        RealWizard &operator=(const RealWizard &) = delete;
        TExWizardUnit &Unit() { return unit_; }

    private:
        static EX_WIZARD_LINKS Links(QueueRoadTest &t)
        {
            EX_WIZARD_LINKS links;
            links.WorkTable = t.data->Queue_EX;
            links.VideoQuery = t.data->SqlQueryEi;
            links.Host = &t.queue;
            links.SecondLoadingZone = [&t] { return t.model.UseLoadingPaleta2.Load(); };
            return links;
        }
        QueueRoadTest &t_;
        TExWizardUnit unit_;
    };

    // Every window the planner opens is answered (refused unless a test scripts it).
    TScriptedPrompt prompt;
    vexa3::test::TempDir dataDir;
    std::unique_ptr<ctlsim::ControllerSim> sim;
    std::shared_ptr<std::atomic<bool>> badSums; // the simulator ignored a request's check sum
    UNPACKER unpacker;
    CONN_SETTINGS conn;
    SERIAL_LOG linkLog{dataDir.path() + "link.log"};
    COMMANDER link{[this] { return conn; }};
    std::unique_ptr<TQtThreadSync> sync;
    std::unique_ptr<TCarThread> thread;
    std::shared_ptr<TOperationSteps> steps;
    PlannerHost plannerHost;
    std::unique_ptr<TCargoPlanner> planner;
    std::unique_ptr<TPlannerQueueRequests> realRequests;
};

} // namespace queueroad
