// Every fault of the simulator that a step can meet ends in its error code, with the model
// still equal to the simulator's pallets and nothing unsafe done.

#include "steps_fixture.h"

#include <functional>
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
    // Applied from a watcher thread once the condition holds (a fault in the middle of a step).
    std::function<bool(ctlsim::ControllerSim &)> when = {};
    std::function<void(ctlsim::ControllerSim &)> then = {};
    WHPOS target = WHPOS(0, 0, 1);
};

FaultRule Rule(Device d, FaultRule::Kind kind, const std::string &command = {})
{
    FaultRule r;
    r.device = d;
    r.kind = kind;
    r.command = command;
    return r;
}

bool CarrierMoving(ctlsim::ControllerSim &s)
{
    return s.Carrier().moving && !s.Carrier().onLift;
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
    {"GripperErrorOut", [](auto &, auto &) {}, 112, [](auto &s) { return s.Gripper().state == 15; },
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
    std::atomic<bool> done{false};
    std::thread watcher;
    if (c.when)
        watcher = std::thread([&] {
            if (threadtest::WaitUntil([&] { return done || c.when(*sim); }, 20000) && !done)
                c.then(*sim);
        });
    const int error = Run(CARGO_OPERATION::TakeCargo, c.target);
    done = true;
    if (watcher.joinable())
        watcher.join();
    EXPECT_EQ(error, c.error) << T().StatusText;
    sim->SetLinkUp(true);
    ExpectTruth();
    ExpectSafe();
}

INSTANTIATE_TEST_SUITE_P(Knobs, StepFaults, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<FaultCase> &i) {
                             return std::string(i.param.name);
                         });

TEST_F(StepsTest, PutWithPartOfTheCargoSensorsStillOn)
{
    OnGripper(42);
    std::thread watcher([&] {
        threadtest::WaitUntil([&] { return sim->Gripper().state == 6 || sim->Gripper().state == 4; }, 20000);
        sim->SetCargoSensors(0x01);
    });
    EXPECT_EQ(Run(CARGO_OPERATION::PutCargo, WHPOS(0, 0, 0)), 213);
    watcher.join();
    sim->SetCargoSensors(-1);
    ExpectTruth();
}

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
    std::thread stopper([&] {
        threadtest::WaitUntil([&] { return sim->Lift().unpackerPhase == 2; }, 20000);
        T().StopRequest = true;
    });
    EXPECT_EQ(Run(CARGO_OPERATION::UnpackerOperation), 226);
    stopper.join();
}
