/*
 * Runs a cargo planner and its control thread against a simulated controller and a real database,
 * then checks that the three records of where pallets lie agree. SetUpRig builds the simulator,
 * the rig, the cargo table and the planner, in that order, since each later part is given pointers
 * to or data from earlier ones. Tests put pallets in through the placing helpers and wait in
 * ServeUntil, which keeps Qt events flowing on the test's thread. The expectation helpers then
 * compare the model, the simulator and the tables once the work has ended, and TearDown takes the
 * parts down.
 */
#include "cargo_sim_fixture.h"
#include "control/link_test_support.h"

#include "operations/db_helpers.h"
#include "operations/db_records.h"
#include "operations/operation_log.h"
#include "support/setpoint_block.h"
#include "support/sim_oracle.h"
#include "support/wait_scale.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

namespace cargotest
{

namespace
{

std::vector<uint8_t> Block(int stopCode, int tempCode, int slowCode, double startPct, double tempPct,
                           double slowPct, int drive)
{
    return vexa3::test::SetpointBlock(stopCode, tempCode, slowCode, startPct, tempPct, slowPct, drive, 500);
}

// Lays out 90 bytes: the name from 0, the right block from 16, the left from 52, and the get word
// in 88 and 89, low byte first. Nothing checks lengths: a name over 16 bytes or a block over 36
// would run into the next field.
std::vector<uint8_t> Record(const std::string &name, const std::vector<uint8_t> &right,
                            const std::vector<uint8_t> &left, uint16_t get)
{
    std::vector<uint8_t> r(90, 0);
    std::copy(name.begin(), name.end(), r.begin());
    std::copy(right.begin(), right.end(), r.begin() + 16);
    std::copy(left.begin(), left.end(), r.begin() + 52);
    r[88] = uint8_t(get & 0xFF);
    r[89] = uint8_t(get >> 8);
    return r;
}

} // namespace

// The approach from either side mirrors the other around the stop. For a stop at 500 cm the right
// block gets the codes of 550, 200 and 450 cm, the left block those of 450, 800 and 550 cm.
std::vector<uint8_t> CarrierRecord(const ctlsim::Calibration &cal, int stop, double atCm)
{
    // Positions below 21 cm are raised to it before conversion: the stop at 36 cm would otherwise
    // ask for the codes of -264 and -14 cm.
    auto code = [&](double cm) { return cal.CmToCode(std::max(21.0, cm)); };
    return Record("X" + std::to_string(stop),
                  Block(code(atCm + 50), code(atCm - 300), code(atCm - 50), 100, 50, 20, 1),
                  Block(code(atCm - 50), code(atCm + 300), code(atCm + 50), -100, -50, -20, 1), 0);
}

// Only the right block depends on the stop: for 150 cm it holds the codes of 150, 10 and 110 cm.
// The left block is the same for every stop and ends at 36 cm. GET and PUT records of one stop
// differ only in the name and the last word.
std::vector<uint8_t> GripperRecord(const ctlsim::Calibration &cal, int stop, bool take, double outCm)
{
    auto code = [&](double cm) { return cal.CmToCode(std::max(0.0, cm)); };
    return Record("Y" + std::to_string(stop) + (take ? "GET" : "PUT"),
                  Block(code(outCm), code(outCm - 140), code(outCm - 40), 60, 40, 20, 2),
                  Block(code(36), code(145), code(68), -60, -40, -20, 2), take ? 1 : 0);
}

// A place with a negative z is keyed as floor 0, so such places share a key form with the
// simulator's pallets.
ctlsim::PlaceKey CargoSimTest::KeyOf(const PALETA &place) const
{
    return ctlsim::PlaceKey{place.Pos.z < 0 ? 0 : place.Pos.z, place.StopX, place.StopY};
}

void CargoSimTest::SetUpRig(const std::string &base)
{
    PgDatabaseTest::SetUp();
    // A skip or a fatal failure in the base SetUp returns only from that function, so it has to be
    // asked about here before the database is used.
    if (IsSkipped() || HasFailure())
        return;
    db.SetParams(RigDbParams());
    ASSERT_TRUE(DbOpen(&db, nullptr)) << db.LastFailure().Message; // as the program opens it
    dbReports = std::make_unique<vexa3::test::DbReportRecorder>();

    ctlsim::SimOptions o = threadtest::SimAt(base, SimSpeed);
    o.geometry.carrierLt = ctlsim::Calibration{3195, 36, 9484, 362};
    o.geometry.gripperLt = ctlsim::Calibration{3195, 36, 9484, 362};
    sim = std::make_unique<ctlsim::ControllerSim>(o);
    badSums = linktest::WatchBadSums(*sim);
    ASSERT_TRUE(sim->Start()) << sim->LastError();

    CONTROL_TIMING timing = DefaultControlTiming().Scaled(SimSpeed);
    // Set after the scaling, so the reply wait does not shrink with SimSpeed.
    timing.ReplyWaitMs = vexa3::test::ScaledMs(50);
    sync = MakeSync();
    // The rig gets a bare pointer to sync, so sync must outlive it.
    rig = std::make_unique<threadtest::Rig>(base, sim->Port(), timing, sync.get());
    SETUP_PARAMS &s = S();
    s.UseRaspak = false;
    s.UseOperative = false;
    s.DistXOnLift = 36;
    s.DistYOnNositel = 36;
    s.UseActuators = true;
    s.SkipWayIfActuators = false;
    s.SkipWayOnReturn = false;
    s.HighBoxEnabled = false;

    WAREHOUSE &m = M();
    ASSERT_TRUE(m.Build(2, 3, 3));
    m.LiftStopX = LiftStop;
    m.LoadingStopX = LoadingStopX;
    m.LoadingStopY = LoadingStopY;
    m.Loading2StopX = 5;
    m.Loading2StopY = 92;
    m.RaspakStopY = UnpackerStopY;
    m.Loading1.StopX = LoadingStopX;
    m.Loading1.StopY = LoadingStopY;
    m.UnpackerPlace.StopX = LoadingStopX;
    m.UnpackerPlace.StopY = UnpackerStopY;

    // The records are encoded with the simulator's own calibrations, so a stop's code and the
    // simulated position mean the same centimetres.
    const ctlsim::Calibration &cx = sim->Options().geometry.carrierLt;
    const ctlsim::Calibration &cy = sim->Options().geometry.gripperLt;
    using ctlsim::Device;
    const std::map<int, double> carrierStops{
        {LiftStop, 36}, {1, 500}, {2, 800}, {3, 320}, {LoadingStopX, 1100}};
    for (const auto &[stop, cm] : carrierStops)
        sim->StoreFlashRecord(Device::Carrier, "X" + std::to_string(stop), CarrierRecord(cx, stop, cm));
    const std::map<int, double> gripperStops{
        {0, 36}, {1, 150}, {2, 250}, {3, 350}, {LoadingStopY, 150}, {UnpackerStopY, 200}};
    for (const auto &[stop, cm] : gripperStops)
        for (bool take : {true, false})
            sim->StoreFlashRecord(Device::Gripper, "Y" + std::to_string(stop) + (take ? "GET" : "PUT"),
                                  GripperRecord(cy, stop, take, cm));
    // The devices start at recorded stops: 36 cm is the carrier's LiftStop and the gripper's stop
    // 0.
    sim->SetLiftFloor(0);
    sim->SetCarrier(36, 0);
    sim->SetGripperPosition(36);
    sim->SetActuatorsOut(false);

    // The cargo table with one row per place, as the warehouse start makes it.
    const DbContext ctx{&db, &scratch};
    ASSERT_TRUE(EnsureTable(&db, &scratch, "wms.cargo", CreateCargoTableSql));
    // The 2 by 3 by 3 rack fills indexes 0 to 17; the places outside it take -1 to -4, so they
    // cannot collide with a rack index.
    for (int i = 0; i < m.PlaceCount(); ++i)
        ASSERT_TRUE(InsertCargoRow(ctx, i, *m.GetPlaceByIndex(i)));
    ASSERT_TRUE(InsertCargoRow(ctx, -1, m.Loading1));
    ASSERT_TRUE(InsertCargoRow(ctx, -2, m.UnpackerPlace));
    ASSERT_TRUE(InsertCargoRow(ctx, -3, m.Gripper));
    ASSERT_TRUE(InsertCargoRow(ctx, -4, m.Loading2));

    TCargoPlanner::Context c;
    c.model = &m;
    c.setup = &s;
    c.unpacker = &rig->unpacker;
    c.db = ctx;
    planner = std::make_unique<TCargoPlanner>(host, c);
    prompt = std::make_unique<TScriptedPrompt>();
    steps = InstallOperationSteps(T());
    T().Events.LogCarError = nullptr; // the planner records the errors in wms.carerrors
    P().InstallThreadCallbacks(T());
    ASSERT_TRUE(ServeUntil([&] { return !T().ExchangeFailed && !T().LinkFailed; }));
}

// Also runs after a setup that stopped early, hence the null checks. The planner goes before the
// rig whose model it points to, and the rig before sync. The oracle is asked while the simulator
// still exists.
void CargoSimTest::TearDown()
{
    if (sim)
        sim->ClearTriggers(); // their acts reach the thread, which goes first
    if (rig)
        rig->thread->StopAndWait(10000);
    // The planner stores what history it still holds into the rig's model.
    planner.reset();
    rig.reset();
    steps.reset();
    prompt.reset();
    if (sim)
        vexa3::test::ExpectNoOracleFlags(*sim);
    sim.reset();
    sync.reset();
    dbReports.reset();
    db.Close();
    PgDatabaseTest::TearDown();
}

// Puts the pallet in the model and the simulator, then lets the planner update the table.
void CargoSimTest::Place(const WHPOS &pos, int number)
{
    PALETA *p = M().GetPlace(pos);
    ASSERT_NE(p, nullptr);
    p->SetCargo(number, 100);
    sim->PutPallet(KeyOf(*p), number);
    // The table follows the model, as it does at warehouse start.
    P().CargoChanged(p, CARGO_OPERATION());
}

// Only the simulator learns of this pallet; the model's Loading1 and the table stay as they were,
// unlike in OnUnpacker.
void CargoSimTest::OnLoadingZone(int number)
{
    sim->PutPallet(KeyOf(M().Loading1), number);
}

void CargoSimTest::OnUnpacker(int number)
{
    M().UnpackerPlace.SetCargo(number, 100);
    sim->PutPallet(KeyOf(M().UnpackerPlace), number);
    P().CargoChanged(&M().UnpackerPlace, CARGO_OPERATION());
}

// The condition is tested first, so one that already holds succeeds even with no time left. A bad
// check sum fails the test at once instead of running out the wait.
bool CargoSimTest::ServeUntil(const std::function<bool()> &pred, int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (*badSums) {
            ADD_FAILURE() << "the simulator ignored a request for its check sum";
            return false;
        }
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // Events for this thread are delivered only while it processes them; sleeping alone would
        // leave them queued.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::unique_ptr<TThreadSync> CargoSimTest::MakeSync()
{
    return std::make_unique<TQtThreadSync>();
}

// The count is compared with the whole length of host.ended, so a second operation is awaited with
// 2, not 1. All the conditions must hold in the same test, including that no database work is
// pending.
bool CargoSimTest::WaitEnded(size_t count, int ms)
{
    return ServeUntil(
        [&] { return host.ended.size() >= count && T().Ready && !P().OperationRunning() && !db.SoonPending(); },
        ms);
}

void CargoSimTest::ExpectAgreement(const std::string &where)
{
    std::map<ctlsim::PlaceKey, int> model;
    std::map<int, int> rows; // index -> cargo number, as the table should hold it
    WAREHOUSE &m = M();
    for (int i = 0; i < m.PlaceCount(); ++i) {
        const PALETA &p = *m.GetPlaceByIndex(i);
        if (p.Cargo.Number != 0)
            model[KeyOf(p)] = p.Cargo.Number;
        rows[i] = p.Cargo.Number;
    }
    // These two lie outside the indexed places, so they are added by hand for the comparison with
    // the simulator.
    for (const PALETA *p : {&m.Loading1, &m.UnpackerPlace})
        if (p->Cargo.Number != 0)
            model[KeyOf(*p)] = p->Cargo.Number;
    EXPECT_EQ(model, sim->Pallets()) << where;
    EXPECT_EQ(m.Gripper.Cargo.Number.Load() != 0, sim->GripperPallet() != 0) << where;
    // A number below zero still counts as a pallet held, but only its presence is compared, not
    // its number.
    if (m.Gripper.Cargo.Number > 0) {
        EXPECT_EQ(m.Gripper.Cargo.Number.Load(), sim->GripperPallet()) << where;
    }
    rows[-1] = m.Loading1.Cargo.Number;
    rows[-2] = m.UnpackerPlace.Cargo.Number;
    rows[-3] = m.Gripper.Cargo.Number;
    // The map runs in ascending index, like the query's order by, so both texts begin with the
    // gripper's row, as in "-3=0;-2=0;-1=0;0=77;". Index -4 is left out of the query because rows
    // has no entry for Loading2.
    std::string expected, actual;
    for (const auto &[index, number] : rows)
        expected += std::to_string(index) + "=" + std::to_string(number) + ";";
    actual = Sql("select string_agg(index || '=' || cargonumber, ';' order by index) || ';' from wms.cargo "
                 "where index <> -4");
    EXPECT_EQ(actual, expected) << where;
    vexa3::test::ExpectNoOracleFlags(*sim, where);
    sim->ClearViolations(); // each is told once: the fixture checks again at the end
    EXPECT_TRUE(dbReports->Boxes.empty())
        << where << ": " << (dbReports->Boxes.empty() ? "" : dbReports->Boxes[0].Text);
    EXPECT_TRUE(M().Stack.IsEmpty()) << where;
}

// Both counts must equal the same number, which rules out a row left without an end time or
// written under another user.
void CargoSimTest::ExpectOperationRows(int operations)
{
    EXPECT_EQ(
        Sql("select count(*) from wms.operations where endtime is not null and users_name = 'Оператор'"),
        std::to_string(operations));
    EXPECT_EQ(Sql("select count(*) from wms.operations"), std::to_string(operations));
    // Every error of the last operation has its row, tied to the operation's row.
    const int64_t id = M().OperationRecordId;
    // to_regclass gives null for a table that does not exist, where a direct count would be an SQL
    // error; no table then counts as no errors.
    const bool table = !Sql("select to_regclass('wms.carerrors')").empty();
    const std::string errorRows =
        table ? Sql("select count(*) from wms.carerrors where operindex = " + std::to_string(id)) : "0";
    EXPECT_EQ(errorRows, std::to_string(M().Errors.Count()));
    // Count and last error are compared as one text: two errors ending with code 5 must read
    // "2,5".
    EXPECT_EQ(Sql("select errcnt || ',' || err from wms.operations where index = " + std::to_string(id)),
              std::to_string(M().Errors.Count()) + "," + std::to_string(M().Errors.GetLast()));
}

} // namespace cargotest
