#pragma once

// Whole cargo operations against the controller simulator and a database of their own: the
// planner on a model, a settings record and a running control thread of the test's own, its
// synchronised calls served by the test's event loop, its windows answered by a scripted
// prompt. The warehouse is two rows of three places on three floors, loading zone 1 and the
// unpacker on floor 0.

#include "base/prompt.h"
#include "cargo_host_fixture.h"
#include "control/operation_steps.h"
#include "ctlsim/controller_sim.h"
#include "operations/dataset.h"
#include "operations/db_connection.h"
#include "support/db_report_recorder.h"
#include "support/pg_fixture.h"

#include <atomic>
#include <memory>
#include <string>

namespace cargotest
{

// Flash records of a carrier stop at `atCm` and of a gripper stop reaching out to
// `outCm`, as the simulated controllers store them.
std::vector<uint8_t> CarrierRecord(const ctlsim::Calibration &cal, int stop, double atCm);
std::vector<uint8_t> GripperRecord(const ctlsim::Calibration &cal, int stop, bool take, double outCm);

class CargoSimTest : public vexa3::test::PgDatabaseTest
{
protected:
    static constexpr int LiftStop = 20;
    static constexpr int LoadingStopX = 4;
    static constexpr int LoadingStopY = 91;
    static constexpr int UnpackerStopY = 93;
    static constexpr double SimSpeed = 100;

    vexa3::test::PgContent Content() const override { return vexa3::test::PgContent::Bare; }
    // base: the loopback addresses of the three controllers, e.g. "127.0.41."
    void SetUpRig(const std::string &base);
    void TearDown() override;
    // The way to the test's database (a test may lead it through a relay), and the
    // synchronised calls of the control thread (a test may time them).
    virtual DbConnectParams RigDbParams() { return Params(); }
    virtual std::unique_ptr<TThreadSync> MakeSync();

    // A pallet in the model and in the simulator alike.
    void Place(const WHPOS &pos, int number);
    void OnLoadingZone(int number); // the simulator only: the request writes the model
    void OnUnpacker(int number);
    // Serves the thread's synchronised calls until `count` operations have ended, the
    // thread is idle and the rows sent without waiting are answered; false at the deadline.
    bool WaitEnded(size_t count = 1, int ms = 60000);
    // Serves events until pred holds.
    bool ServeUntil(const std::function<bool()> &pred, int ms = 20000);

    // The model, the simulator's pallets and wms.cargo agree; nothing unsafe was done; the
    // operation's rows are complete.
    void ExpectAgreement(const std::string &where = {});
    void ExpectOperationRows(int operations);
    std::string Sql(const std::string &query) { return TestDb().Value(query); }

    WAREHOUSE &M() { return rig->model; }
    SETUP_PARAMS &S() { return rig->setup; }
    TCarThread &T() { return *rig->thread; }
    TCargoPlanner &P() { return *planner; }
    ctlsim::PlaceKey KeyOf(const PALETA &place) const;

    DataFolderScope folder;
    TPgDatabase db;
    TPgQuery scratch{&db, "SqlQueryEi"};
    std::unique_ptr<ctlsim::ControllerSim> sim;
    std::shared_ptr<std::atomic<bool>> badSums; // the simulator ignored a request's check sum
    std::unique_ptr<TThreadSync> sync;
    std::unique_ptr<threadtest::Rig> rig;
    std::shared_ptr<TOperationSteps> steps;
    RecordingHost host;
    std::unique_ptr<TCargoPlanner> planner;
    std::unique_ptr<TScriptedPrompt> prompt;
    std::unique_ptr<vexa3::test::DbReportRecorder> dbReports;
};

} // namespace cargotest
