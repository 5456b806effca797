/*
 * Drives warehouse operation steps against a simulated controller over loopback and checks the
 * outcome. SetUp starts the simulator, connects a rig to its port, lays out a small warehouse and
 * stores matching positioning records in the simulated devices. Tests then fill places, arm
 * triggers and run a step, either directly through Run or through the worker thread with Post.
 * Pallets live twice, in the warehouse model and in the simulator, and ExpectTruth compares the
 * two after a step.
 */
#include "steps_fixture.h"

#include "support/setpoint_block.h"
#include "support/wait_scale.h"

#include <algorithm>
#include <cmath>

namespace stepstest
{

// The reply wait is set after scaling, so the factor does not shrink it.
CONTROL_TIMING StepTiming(double factor)
{
    CONTROL_TIMING t = DefaultControlTiming().Scaled(factor);
    // Loopback answers at once; a busy test machine, or a sanitizer build, may still take a while.
    t.ReplyWaitMs = vexa3::test::ScaledMs(50);
    return t;
}

ctlsim::SimOptions StepSimOptions(const std::string &base, double speed)
{
    ctlsim::SimOptions o = threadtest::SimAt(base, speed);
    // The thread runs without a settings file: both rangefinders on the default calibration.
    o.geometry.carrierLt = ctlsim::Calibration{3195, 36, 9484, 362};
    o.geometry.gripperLt = ctlsim::Calibration{3195, 36, 9484, 362};
    return o;
}

namespace
{

// The steps run with half-second ramps.
std::vector<uint8_t> Block(int stopCode, int tempCode, int slowCode, double startPct, double tempPct,
                           double slowPct, int drive)
{
    return vexa3::test::SetpointBlock(stopCode, tempCode, slowCode, startPct, tempPct, slowPct, drive, 500);
}

// Layout of the 90 bytes: name from 0, right block from 16, left block from 52, then a 16-bit flag
// at 88, low byte first. Each block has room for 36 bytes, and a name must stay under 16 or the
// right block overwrites its end.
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

// Distances mirror around the stop. For a stop at 500 the right block uses 550, 200 and 450, the
// left one 450, 800 and 550. Near the lift, 36 - 300 would be negative, so values are held at 21
// or more.
std::vector<uint8_t> CarrierRecord(const ctlsim::Calibration &cal, int stop, double atCm)
{
    auto code = [&](double cm) { return cal.CmToCode(std::max(21.0, cm)); };
    return Record("X" + std::to_string(stop),
                  Block(code(atCm + 50), code(atCm - 300), code(atCm - 50), 100, 50, 20, 1),
                  Block(code(atCm - 50), code(atCm + 300), code(atCm + 50), -100, -50, -20, 1), 0);
}

// Only the outward block depends on the stop: at 150 its codes are for 150, 10 and 110. The way
// back always ends at 36, the home position set in SetUp.
std::vector<uint8_t> GripperRecord(const ctlsim::Calibration &cal, int stop, bool take, double outCm)
{
    auto code = [&](double cm) { return cal.CmToCode(std::max(0.0, cm)); };
    return Record("Y" + std::to_string(stop) + (take ? "GET" : "PUT"),
                  Block(code(outCm), code(outCm - 140), code(outCm - 40), 60, 40, 20, 2),
                  Block(code(36), code(145), code(68), -60, -40, -20, 2), take ? 1 : 0);
}

// A negative floor counts as floor 0, so model and simulator keys agree for such places.
ctlsim::PlaceKey KeyOf(const PALETA &place)
{
    return ctlsim::PlaceKey{place.Pos.z < 0 ? 0 : place.Pos.z, place.StopX, place.StopY};
}

void StepsTest::SetUp()
{
    sim = std::make_unique<ctlsim::ControllerSim>(RigSimOptions());
    badSums = linktest::WatchBadSums(*sim);
    ASSERT_TRUE(sim->Start()) << sim->LastError();
    rig = std::make_unique<threadtest::Rig>("127.0.23.", sim->Port(), RigTiming());
    S().UseRaspak = false;
    S().DistXOnLift = 36;
    S().DistYOnNositel = 36;
    S().UseActuators = true;
    S().SkipWayIfActuators = false;
    S().SkipWayOnReturn = false;
    S().HighBoxEnabled = false;

    WAREHOUSE &m = M();
    ASSERT_TRUE(m.Build(2, 3, 3));
    m.LiftStopX = LiftStop;
    m.LoadingStopX = LoadingStopX;
    m.LoadingStopY = LoadingStopY;
    m.Loading2StopX = 5;
    m.Loading2StopY = 92;
    m.RaspakStopY = 93;
    m.Loading1.StopX = LoadingStopX;
    m.Loading1.StopY = LoadingStopY;

    // Records must be encoded with the calibration the simulator measures with, or its codes would
    // mean other distances.
    const ctlsim::Calibration &cx = sim->Options().geometry.carrierLt;
    const ctlsim::Calibration &cy = sim->Options().geometry.gripperLt;
    using ctlsim::Device;
    const std::map<int, double> carrierStops{
        {LiftStop, 36}, {1, 500}, {2, 800}, {WayStop, 320}, {LoadingStopX, 1100}};
    for (const auto &[stop, cm] : carrierStops)
        sim->StoreFlashRecord(Device::Carrier, "X" + std::to_string(stop), CarrierRecord(cx, stop, cm));
    const std::map<int, double> gripperStops{{0, 36}, {1, 150}, {2, 250}, {3, 350}, {LoadingStopY, 150}};
    for (const auto &[stop, cm] : gripperStops)
        for (bool take : {true, false})
            sim->StoreFlashRecord(Device::Gripper, "Y" + std::to_string(stop) + (take ? "GET" : "PUT"),
                                  GripperRecord(cy, stop, take, cm));

    // The start position agrees with DistXOnLift and DistYOnNositel above: carrier on the lift,
    // gripper home.
    sim->SetLiftFloor(0);
    sim->SetCarrier(36, 0);
    sim->SetGripperPosition(36);
    sim->SetActuatorsOut(false);
    steps = InstallOperationSteps(T());
}

void StepsTest::TearDown()
{
    if (sim)
        sim->ClearTriggers(); // their acts reach the thread, which goes first
    steps.reset();
    rig.reset();
    if (sim)
        threadtest::ExpectNoOracleFlags(*sim);
    sim.reset();
}

// Returns the trigger's id, which a test passes to Fired to prove that the stop really happened.
int StepsTest::StopWhen(std::function<bool(const ctlsim::SimView &)> when, ctlsim::Device device,
                        const std::string &holdUntil)
{
    ctlsim::Trigger t;
    t.when = std::move(when);
    t.act = [this](ctlsim::ControllerSim &) { T().StopRequest = true; };
    t.holdDevice = device;
    t.holdUntil = holdUntil;
    return sim->AddTrigger(std::move(t));
}

int StepsTest::FaultWhen(std::function<bool(const ctlsim::SimView &)> when,
                         std::function<void(ctlsim::ControllerSim &)> fault)
{
    ctlsim::Trigger t;
    t.when = std::move(when);
    t.act = std::move(fault);
    return sim->AddTrigger(std::move(t));
}

// Runs the step on the caller's thread and returns its error code, 0 if none was set. -100 means
// the link could not be opened.
int StepsTest::Run(int code, const WHPOS &pos)
{
    TCarThread &t = T();
    if (rig->link.State() != LinkConnected && !rig->Connect())
        return -100;
    t.CurrentJob = CARGO_OPERATION(code, pos);
    t.LastError = 0;
    t.RunStep();
    return t.LastError;
}

int StepsTest::Post(int code, const WHPOS &pos)
{
    TCarThread &t = T();
    t.Start(); // the thread opens the link itself
    // Counted before posting: a step that finished quickly would otherwise be included and the
    // wait below would run out.
    const size_t before = rig->events.StepResults();
    // PostJob is tried again until it accepts the job. -100 means it never did, -101 that no
    // result came in time.
    if (!WaitAnswered([&] { return !t.LinkFailed && t.PostJob(CARGO_OPERATION(code, pos)); }, 5000))
        return -100;
    if (!WaitAnswered([&] { return rig->events.StepResults() > before && t.Ready; }, 30000))
        return -101;
    std::lock_guard g(rig->events.lock);
    return rig->events.stepResults.back().first;
}

bool StepsTest::WaitAnswered(const std::function<bool()> &done, int ms)
{
    // A bad check sum ends the wait at once and fails it, even if the condition also holds.
    const bool ok = threadtest::WaitUntil([&] { return *badSums || done(); }, ms);
    if (*badSums) {
        ADD_FAILURE() << "the simulator ignored a request for its check sum";
        return false;
    }
    return ok;
}

// Fills model and simulator alike, so they start out equal.
void StepsTest::Place(const WHPOS &pos, int number)
{
    PALETA *p = M().GetPlace(pos);
    ASSERT_NE(p, nullptr);
    p->SetCargo(number, 100);
    sim->PutPallet(KeyOf(*p), number);
}

void StepsTest::OnGripper(int number)
{
    M().Gripper.SetCargo(number, 100);
    sim->SetGripperPallet(number);
}

void StepsTest::ExpectTruth(const std::string &where)
{
    std::map<ctlsim::PlaceKey, int> model;
    // Empty places are left out, so a pallet missing on either side shows up as a difference
    // between the maps.
    M().ForEachPlace([&](PALETA &p) {
        if (p.Cargo.Number != 0)
            model[KeyOf(p)] = p.Cargo.Number;
    });
    if (M().Loading1.Cargo.Number != 0)
        model[KeyOf(M().Loading1)] = M().Loading1.Cargo.Number;
    EXPECT_EQ(model, sim->Pallets()) << where;
    EXPECT_EQ(M().Gripper.Cargo.Number.Load(), sim->GripperPallet()) << where;
}

void StepsTest::ExpectSafe()
{
    threadtest::ExpectNoOracleFlags(*sim);
    sim->ClearViolations(); // each is told once: the fixture checks again at the end
}

} // namespace stepstest
