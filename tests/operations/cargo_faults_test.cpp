// Faults of the machinery in the middle of a whole cargo operation, answered from a script:
// every case ends in a defined state, with no pallet lost or duplicated and the model, the
// simulator and the database agreeing.

#include "cargo_sim_fixture.h"
#include "operations/modal_results.h"

#include <QDialog>
#include <atomic>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <thread>

using namespace cargotest;
using ctlsim::Device;
using ctlsim::FaultRule;

namespace
{

FaultRule Rule(Device d, FaultRule::Kind kind)
{
    FaultRule r;
    r.device = d;
    r.kind = kind;
    return r;
}

// Fires inside the simulator at the state change where pred starts to hold, so the fault is in
// at that very moment whatever the load of the machine.
int When(ctlsim::ControllerSim &sim, std::function<bool(const ctlsim::SimView &)> pred,
         std::function<void(ctlsim::ControllerSim &)> act, Device holdDevice = Device::Carrier,
         const std::string &holdUntil = {})
{
    ctlsim::Trigger t;
    t.when = std::move(pred);
    t.act = std::move(act);
    t.holdDevice = holdDevice;
    t.holdUntil = holdUntil;
    return sim.AddTrigger(std::move(t));
}

bool CarrierMoving(const ctlsim::SimView &v)
{
    return v.carrier.moving && !v.carrier.onLift;
}

// An answer that first mends the machinery, as an operator would before pressing a button.
using Answer = std::function<int(ctlsim::ControllerSim &)>;
Answer Press(int result)
{
    return [result](ctlsim::ControllerSim &) { return result; };
}
Answer MendAndPress(std::function<void(ctlsim::ControllerSim &)> mend, int result)
{
    return [mend, result](ctlsim::ControllerSim &s) {
        mend(s);
        return result;
    };
}

struct FaultCase;
void PrintTo(const FaultCase &c, std::ostream *os);

struct FaultCase {
    const char *name;
    std::function<bool(const ctlsim::SimView &)> when;
    std::function<void(ctlsim::ControllerSim &)> fault;
    std::vector<Answer> answers;
    bool success;         // how the operation ends
    int firstError;       // the first code recorded
    bool deliveredToZone; // pallet 12 ends in the loading zone
};

const FaultCase Cases[] = {
    {"CarrierStuckContinued",
     CarrierMoving,
     [](auto &s) { s.SetStuck(Device::Carrier, true); },
     {MendAndPress([](auto &s) { s.SetStuck(Device::Carrier, false); }, ModalOk)},
     true,
     57,
     true},
    {"CarrierErrorStopped",
     CarrierMoving,
     [](auto &s) { s.RaiseError(Device::Carrier, 52); },
     {Press(ModalCancel)},
     false,
     52,
     false},
    {"LinkDropContinued",
     CarrierMoving,
     [](auto &s) { s.SetLinkUp(false); },
     {MendAndPress([](auto &s) { s.SetLinkUp(true); }, ModalOk)},
     true,
     200,
     true},
    // The gripper's controller freezes and falls silent while it pulls the pallet in; the
    // operator stops. The pallet has not changed hands.
    {"GripperSilentStopped",
     [](const ctlsim::SimView &v) { return v.gripper.state == 15; },
     [](auto &s) {
         s.SetStuck(Device::Gripper, true);
         s.AddFault(Rule(Device::Gripper, FaultRule::Kind::Silence));
     },
     {MendAndPress([](auto &s) { s.ClearFaults(); }, ModalCancel)},
     false,
     202,
     false},
    {"LiftSilentStopped",
     [](const ctlsim::SimView &v) { return v.gripper.state == 15; },
     [](auto &s) { s.AddFault(Rule(Device::Lift, FaultRule::Kind::Silence)); },
     {MendAndPress([](auto &s) { s.ClearFaults(); }, ModalCancel), Press(ModalOk)},
     false,
     204,
     true},
    {"GripperErrorWithThePalletBroughtBack",
     [](const ctlsim::SimView &v) {
         return v.gripper.state == 8 && v.gripper.pallet != 0; // returning from the take, the pallet aboard
     },
     [](auto &s) { s.RaiseError(Device::Gripper, 112); },
     {Press(ModalCancel), Press(ModalOk)},
     false,
     112,
     true},
    // The gripper falls silent while it pulls the pallet in but goes on unseen and ends the
    // take; the operator continues once the link is back. The pallet the gripper holds is
    // taken over into the model instead of resuming an operation that has already ended.
    {"GripperSilentFinishedContinued",
     [](const ctlsim::SimView &v) { return v.gripper.state == 15; },
     [](auto &s) { s.AddFault(Rule(Device::Gripper, FaultRule::Kind::Silence)); },
     {MendAndPress(
         [](auto &s) {
             threadtest::WaitUntil([&] { return s.Gripper().state == 9; }, 30000);
             s.ClearFaults();
         },
         ModalOk)},
     true,
     202,
     true},
    // The gripper reports an error just after it has set the pallet down in the loading zone,
    // before any poll saw it start back: the model follows the gripper's cargo sensors.
    {"GripperErrorAfterThePut",
     [](const ctlsim::SimView &v) {
         return v.gripper.state == 8 && v.gripper.pallet == 0; // starting back from the put, the pallet set down
     },
     [](auto &s) { s.RaiseError(Device::Gripper, 112); },
     {Press(ModalCancel)},
     false,
     112,
     true},
};

void PrintTo(const FaultCase &c, std::ostream *os)
{
    *os << c.name;
}

class CargoFaults : public CargoSimTest, public ::testing::WithParamInterface<FaultCase>
{
protected:
    void SetUp() override { SetUpRig("127.0.42."); }

    // Every pallet number once, wherever it stands (model and simulator alike).
    std::map<int, int> Census()
    {
        std::map<int, int> n;
        M().ForEachPlace([&](PALETA &p) {
            if (p.Cargo.Number != 0)
                ++n[p.Cargo.Number];
        });
        for (const PALETA *p : {&M().Loading1, &M().UnpackerPlace, &M().Gripper})
            if (p->Cargo.Number != 0)
                ++n[p->Cargo.Number];
        return n;
    }
};

class CargoFaultsOperatorStop : public CargoSimTest
{
protected:
    void SetUp() override { SetUpRig("127.0.43."); }
};

TEST_P(CargoFaults, EndsInADefinedState)
{
    const FaultCase &c = GetParam();
    M().Initialised = true;
    Place(WHPOS(0, 2, 1), 12);
    Place(WHPOS(1, 0, 0), 13);
    for (const Answer &a : c.answers)
        prompt->Push([this, a](QDialog &) { return a(*sim); });

    const int fault = When(*sim, c.when, c.fault);
    ASSERT_TRUE(P().StartGetCargo(12, 0));
    const bool ended = WaitEnded(1, 60000);
    EXPECT_TRUE(sim->Fired(fault));
    sim->SetLinkUp(true);
    sim->ClearFaults();
    ASSERT_TRUE(ended) << "stack " << StepsText(StackOf(M()));

    std::string story;
    for (int code : M().Errors.Codes())
        story += " error " + std::to_string(code);
    for (const auto &a : prompt->History())
        story += " | " + a.objectName.toStdString() + ": " + a.text.toStdString();
    SCOPED_TRACE(story);
    EXPECT_EQ(host.ended, std::vector<bool>{c.success});
    EXPECT_EQ(host.queueStops > 0, !c.success);
    EXPECT_EQ(prompt->Pending(), 0);
    ASSERT_GE(M().Errors.Count(), 1);
    EXPECT_EQ(M().Errors.Get(0), c.firstError);
    EXPECT_EQ(M().Loading1.Cargo.Number.Load() == 12, c.deliveredToZone);
    EXPECT_EQ(Census(), (std::map<int, int>{{12, 1}, {13, 1}}));
    ExpectAgreement(c.name);
    ExpectOperationRows(1);
}

// The operator's stop while the gripper pulls the pallet in, answered "continue": the
// gripper resumes where it stopped.
TEST_F(CargoFaultsOperatorStop, ContinuedFromWhereItStopped)
{
    M().Initialised = true;
    Place(WHPOS(0, 2, 1), 12);
    prompt->PushResult(ModalOk);
    const int stop = When(
        *sim, [](const ctlsim::SimView &v) { return v.gripper.state == 15; },
        [this](ctlsim::ControllerSim &) { T().StopRequest = true; }, Device::Gripper, "STOP");
    ASSERT_TRUE(P().StartGetCargo(12, 0));
    const bool ended = WaitEnded(1, 60000);
    EXPECT_TRUE(sim->Fired(stop));
    ASSERT_TRUE(ended);
    EXPECT_EQ(host.ended, std::vector<bool>{true});
    EXPECT_EQ(M().Errors.Codes(), std::vector<int>{106});
    EXPECT_GE(sim->CountRequests(Device::Gripper, "RESUME"), 1);
    EXPECT_EQ(M().Loading1.Cargo.Number.Load(), 12);
    ExpectAgreement();
    ExpectOperationRows(1);
    EXPECT_EQ(Sql("select err || ' ' || oper from wms.carerrors"), "106 6");
}

INSTANTIATE_TEST_SUITE_P(Midway, CargoFaults, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<FaultCase> &i) {
                             return std::string(i.param.name);
                         });

} // namespace
