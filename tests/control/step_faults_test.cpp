// Every fault of the simulator that a step can meet ends in its error code, with the model
// still equal to the simulator's pallets and nothing unsafe done.

#include "steps_fixture.h"

#include <functional>
#include <ostream>
#include <thread>

using namespace stepstest;
using ctlsim::Device;
using ctlsim::FaultRule;

namespace
{

struct FaultCase {
    const char *name;
    std::function<void(ctlsim::ControllerSim &, SETUP_PARAMS &)> arrange;
    int error;
    // Applied by the simulator at the state change where the condition starts to hold (a fault
    // in the middle of a step).
    std::function<bool(const ctlsim::SimView &)> when = {};
    std::function<void(ctlsim::ControllerSim &)> then = {};
    WHPOS target = WHPOS(0, 0, 1);
    // The step must end before the carrier is sent anywhere (no GO to it).
    bool carrierStays = false;
    // Nor the lift (no GO to it).
    bool liftStays = false;
};

// A failing case is named by its name, not by its bytes.
void PrintTo(const FaultCase &c, std::ostream *os)
{
    *os << c.name;
}

FaultRule Rule(Device d, FaultRule::Kind kind, const std::string &command = {})
{
    FaultRule r;
    r.device = d;
    r.kind = kind;
    r.command = command;
    return r;
}

bool CarrierMoving(const ctlsim::SimView &v)
{
    return v.carrier.moving && !v.carrier.onLift;
}

const FaultCase Cases[] = {
    {"CarrierSilent", [](auto &s, auto &) { s.AddFault(Rule(Device::Carrier, FaultRule::Kind::Silence)); },
     200},
    {"GripperSilent", [](auto &s, auto &) { s.AddFault(Rule(Device::Gripper, FaultRule::Kind::Silence)); },
     202},
    {"LiftSilent", [](auto &s, auto &) { s.AddFault(Rule(Device::Lift, FaultRule::Kind::Silence)); }, 204},
    {"LiftRefusesGo", [](auto &s, auto &) { s.AddFault(Rule(Device::Lift, FaultRule::Kind::Refuse, "GO")); },
     208},
    {"LiftInInspection", [](auto &s, auto &) { s.SetInspection(true); }, 208},
    {"CarrierRefusesGo",
     [](auto &s, auto &) { s.AddFault(Rule(Device::Carrier, FaultRule::Kind::Refuse, "GO")); }, 209},
    {"GripperRefusesGo",
     [](auto &s, auto &) { s.AddFault(Rule(Device::Gripper, FaultRule::Kind::Refuse, "GO")); }, 210},
    {"CarrierRangefinder", [](auto &s, auto &) { s.SetRangefinderOk(Device::Carrier, false); }, 58},
    {"GripperRangefinder", [](auto &s, auto &) { s.SetRangefinderOk(Device::Gripper, false); }, 107},
    {"LiftMissesDocking", [](auto &s, auto &) { s.SetLiftMissDocking(3); }, 228},
    {"LiftMissesDockingOnce", [](auto &s, auto &) { s.SetLiftMissDocking(1); }, 0},
    {"LiftDocksAtAWrongFloorOnce", [](auto &s, auto &) { s.SetLiftWrongFloor(1); }, 0},
    {"LiftDocksAtWrongFloors", [](auto &s, auto &) { s.SetLiftWrongFloor(3); }, 228},
    {"LiftStopsWithoutAnErrorByte", [](auto &s, auto &) { s.SetLiftQuietStop(1); }, 8},
    {"LiftFatal", [](auto &s, auto &) { s.RaiseError(Device::Lift, 4); }, 4},
    {"CarrierFatal", [](auto &s, auto &) { s.RaiseError(Device::Carrier, 53); }, 53},
    {"GripperFatal", [](auto &s, auto &) { s.RaiseError(Device::Gripper, 101); }, 101},
    {"LiftOtherError", [](auto &s, auto &) { s.RaiseError(Device::Lift, 2); }, 0},
    {"CarrierOtherError", [](auto &s, auto &) { s.RaiseError(Device::Carrier, 57); }, 0},
    {"GripperOtherError", [](auto &s, auto &) { s.RaiseError(Device::Gripper, 106); }, 0},
    {"CarrierPowerApplied", [](auto &s, auto &) { s.PowerCycle(Device::Carrier); }, 0},
    {"CarrierStickyError", [](auto &s, auto &) { s.RaiseError(Device::Carrier, 62, true); }, 62},
    {"CarrierErrorWhileMoving", [](auto &, auto &) {}, 52, CarrierMoving,
     [](auto &s) { s.RaiseError(Device::Carrier, 52); }},
    {"CarrierStuckWhileMoving", [](auto &, auto &) {}, 57, CarrierMoving,
     [](auto &s) { s.SetStuck(Device::Carrier, true); }},
    {"LinkDropWhileMoving", [](auto &, auto &) {}, 200, CarrierMoving, [](auto &s) { s.SetLinkUp(false); }},
    {"GripperErrorOut", [](auto &, auto &) {}, 112, [](const ctlsim::SimView &v) { return v.gripper.state == 15; },
     [](auto &s) { s.RaiseError(Device::Gripper, 112); }},
    {"CarrierNearTheUndockedLift",
     [](auto &s, auto &) {
         s.SetCarrier(200, 0);
         s.SetLiftHeight(3);
     },
     224,
     {},
     {},
     WHPOS(0, 0, 0)},
    // The take from floor 1 docks the lift there and puts the actuators out before the carrier
    // leaves the platform: a refused move, or one that ends without the actuators' out inputs,
    // ends the step with 217 and the carrier stays on the platform.
    {"ActuatorsRefuseToGoOut",
     [](auto &s, auto &) { s.AddFault(Rule(Device::Lift, FaultRule::Kind::Refuse, "ACTUATORS")); }, 217, {}, {},
     WHPOS(0, 0, 1), true},
    {"ActuatorsStopShortOfTheirOutInputs", [](auto &s, auto &) { s.SetActuatorsShortStroke(true); }, 217, {}, {},
     WHPOS(0, 0, 1), true},
    // Both home flags stuck on while the gripper's rangefinder shows it 20 cm out: it is not
    // home, the take ends in 134 before anything moves, the lift least of all.
    {"HomeFlagsStuckWithTheGripperOut",
     [](auto &s, auto &) {
         s.SetHomeFlagsStuck(true);
         s.SetGripperPosition(56);
     },
     134,
     {},
     {},
     WHPOS(0, 0, 1),
     true,
     true},
    {"CargoHeightAtTheLoadingZone",
     [](auto &s, auto &setup) {
         setup.HighBoxEnabled = true;
         s.SetHighCargo(true);
     },
     206,
     {},
     {},
     WHPOS::Loading1()},
};

class StepFaults : public StepsTest, public ::testing::WithParamInterface<FaultCase>
{
};

} // namespace

TEST_P(StepFaults, TakeEndsInItsErrorCode)
{
    const FaultCase &c = GetParam();
    Place(c.target, 10);
    c.arrange(*sim, S());
    const int fault = c.when ? FaultWhen(c.when, c.then) : 0;
    const int error = Run(CARGO_OPERATION::TakeCargo, c.target);
    if (fault) {
        EXPECT_TRUE(sim->Fired(fault));
    }
    EXPECT_EQ(error, c.error) << T().StatusText;
    if (c.carrierStays) {
        EXPECT_EQ(Requests(Device::Carrier, "GO"), 0);
        EXPECT_TRUE(sim->Carrier().onLift);
    }
    if (c.liftStays) {
        EXPECT_EQ(Requests(Device::Lift, "GO"), 0);
    }
    sim->SetLinkUp(true);
    ExpectTruth();
    ExpectSafe();
}

INSTANTIATE_TEST_SUITE_P(Knobs, StepFaults, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<FaultCase> &i) {
                             return std::string(i.param.name);
                         });

// The pallet has left the gripper, one cargo sensor stays on: 213, and the pallet stands in
// its place whether or not a poll saw the gripper on its way back. Its return takes about
// 40 ms here, which the thread of a loaded machine may sleep through; the parameter is the
// number of polls lost as it starts back (two outlast it).
class PutWithPartOfTheCargoSensorsStillOn : public StepsTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(PutWithPartOfTheCargoSensorsStillOn, EndsIn213WithThePalletInItsPlace)
{
    OnGripper(42);
    const int sensors =
        FaultWhen([](const ctlsim::SimView &v) { return v.gripper.state == 6 || v.gripper.state == 4; },
                  [](ctlsim::ControllerSim &s) { s.SetCargoSensors(0x01); });
    const int lostPolls = GetParam();
    if (lostPolls > 0) {
        FaultRule lost = Rule(Device::Gripper, FaultRule::Kind::Silence, "STATE");
        lost.count = lostPolls;
        FaultWhen([](const ctlsim::SimView &v) { return v.gripper.state == 8; },
                  [lost](ctlsim::ControllerSim &s) { s.AddFault(lost); });
    }
    EXPECT_EQ(Run(CARGO_OPERATION::PutCargo, WHPOS(0, 0, 0)), 213);
    EXPECT_TRUE(sim->Fired(sensors));
    sim->SetCargoSensors(-1);
    ExpectTruth();
}

INSTANTIATE_TEST_SUITE_P(LostPolls, PutWithPartOfTheCargoSensorsStillOn, ::testing::Values(0, 2));

TEST_F(StepsTest, UnpackerSignalsStopItsStep)
{
    S().UseRaspak = true;
    rig->unpacker.active = UNPACKER_OP(true, false, 1);
    const struct {
        bool connected, powered, fault;
        int error;
    } cases[] = {{false, true, false, 221}, {true, false, false, 220}, {true, true, true, 222}};
    for (const auto &c : cases) {
        sim->SetUnpackerSignals(c.connected, c.powered, c.fault);
        EXPECT_EQ(Run(CARGO_OPERATION::UnpackerOperation), c.error);
    }
    EXPECT_EQ(Requests(Device::Lift, "PACK"), 0);
}

TEST_F(StepsTest, OperatorStopsTheUnpackerWait)
{
    S().UseRaspak = true;
    rig->unpacker.active = UNPACKER_OP(false, false, 3);
    // Time stands still while the unpacker works until the wait has seen the stop and the lift is asked again.
    const int stop = StopWhen([](const ctlsim::SimView &v) { return v.lift.unpackerPhase == 2; }, Device::Lift, "STATE");
    EXPECT_EQ(Run(CARGO_OPERATION::UnpackerOperation), 226);
    EXPECT_TRUE(sim->Fired(stop));
}

// The operator's stop reaches the lift's floor move too: the lift is stopped and the step ends
// with the lift's own stop code.
TEST_F(StepsTest, OperatorStopsTheLiftMove)
{
    Place(WHPOS(0, 0, 1), 10);
    const int stop = StopWhen([](const ctlsim::SimView &v) { return v.lift.moving && v.lift.heightCm > 50; },
                              Device::Lift);
    EXPECT_EQ(Run(CARGO_OPERATION::TakeCargo, WHPOS(0, 0, 1)), 2) << T().StatusText;
    EXPECT_TRUE(sim->Fired(stop));
    EXPECT_EQ(Requests(Device::Lift, "STOP"), 1);
    ExpectTruth();
    ExpectSafe();
}

// An unpacker that outlasts the unpacker wait (60 s, scaled like the simulator) ends the step
// with 227.
class SlowUnpacker : public StepsTest
{
protected:
    ctlsim::SimOptions RigSimOptions() const override
    {
        ctlsim::SimOptions o = StepsTest::RigSimOptions();
        o.geometry.unpackerRunMs = 200000;
        return o;
    }
};

TEST_F(SlowUnpacker, WaitGivesUpAfterItsTimeLimit)
{
    S().UseRaspak = true;
    rig->unpacker.active = UNPACKER_OP(false, false, 3);
    EXPECT_EQ(Run(CARGO_OPERATION::UnpackerOperation), 227);
    EXPECT_EQ(sim->Lift().unpackerPhase, 2);
}
