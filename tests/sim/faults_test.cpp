// Every fault knob: reply faults by script, device errors, stuck states, link drop.

#include "ctlsim/sim_frame.h"
#include "sim_fixture.h"

#include <algorithm>
#include <cerrno>
#include <gtest/gtest.h>

using namespace simtest;
using ctlsim::ControllerSim;
using ctlsim::FaultRule;

namespace
{

// Each test gets its own simulator and client. The client is built from a simulator that has
// started, hence the pointer filled in SetUp; a failed start is a fatal assertion there, and gtest
// then skips the test body. The client is declared after the simulator, so it is destroyed first.
class Faults : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.Start()) << sim.LastError();
        client = std::make_unique<Client>(sim);
    }
    UdpClient &Lift() { return client->Socket(Device::Lift); }
    void SendGo() { Lift().Send(ctlsim::BuildRequest(3, "GO", "F=1") + "\r"); }
    ControllerSim sim{TestOptions()};
    std::unique_ptr<Client> client;
};

// Recomputes the check text over the reply up to and including its last colon and compares it with
// what follows. A reply without a colon, the empty one included, counts as wrong.
bool SumOk(const std::string &reply)
{
    const size_t c = reply.rfind(':');
    return c != std::string::npos && ctlsim::SumHex(reply.substr(0, c + 1)) == reply.substr(c + 1);
}

} // namespace

// One GO per kind of fault, each on a lift put back to floor 0, so that state 1 shows whether the
// command was carried out. Silence drops the command itself; the other kinds spoil the reply while
// the lift moves, even where Refuse answers GO=0.
TEST_F(Faults, ReplyFaultsByKind)
{
    struct Case {
        FaultRule::Kind kind;
        const char *first;  // first datagram expected
        const char *second; // second one, "" none
        bool acted;         // the lift started its move
    } cases[] = {
        {FaultRule::Kind::Silence, "", "", false},
        {FaultRule::Kind::BadSum, "*3:LIFT:GO=1:", "", true},
        {FaultRule::Kind::WrongDevice, "*3:NOSIT:GO=1:", "", true},
        {FaultRule::Kind::WrongKey, "*3:LIFT:XX=1:", "", true},
        {FaultRule::Kind::Refuse, "*3:LIFT:GO=0:", "", true},
        {FaultRule::Kind::Garbage, "JUNK", "*3:LIFT:GO=1:", true},
        {FaultRule::Kind::Duplicate, "*3:LIFT:GO=1:", "*3:LIFT:GO=1:", true},
    };
    for (const auto &c : cases) {
        sim.SetLiftFloor(0);
        sim.ClearFaults();
        // The rule hits one GO and is then spent, so a second datagram can come from the fault
        // itself but not from another hit.
        sim.AddFault(FaultRule{Device::Lift, c.kind, "GO", 1, 0, ""});
        SendGo();
        // An expected datagram may take up to a second; where none is due, 150 ms of quiet is
        // enough and keeps the test short.
        const std::string a = Lift().Receive(c.first[0] ? 1000 : 150);
        const std::string b = Lift().Receive(150);
        // Compares prefixes, since the expected texts stop at the last colon and leave out the
        // check text.
        EXPECT_EQ(a.substr(0, std::string(c.first).size()), c.first) << int(c.kind);
        EXPECT_EQ(b.substr(0, std::string(c.second).size()), c.second) << int(c.kind);
        // An empty prefix matches any reply, so the comparison above proves nothing here; this
        // check shows that no second datagram came.
        if (c.second[0] == 0) {
            EXPECT_EQ(b, "") << int(c.kind);
        }
        // The other faulty replies keep a valid sum, so a client has to notice the wrong device,
        // key or value from the content. Silence and JUNK have no sum to check.
        if (c.kind == FaultRule::Kind::BadSum) {
            EXPECT_FALSE(SumOk(a));
        } else if (c.kind != FaultRule::Kind::Silence && c.kind != FaultRule::Kind::Garbage) {
            EXPECT_TRUE(SumOk(a)) << int(c.kind);
        }
        EXPECT_EQ(sim.Lift().state == 1, c.acted) << int(c.kind);
        // Lets the move end before the next round sets the floor again.
        sim.Advance(20000);
    }
    // The one-shot rules are used up: the next GO is answered normally.
    sim.SetLiftFloor(0);
    EXPECT_EQ(client->Value(Device::Lift, "GO", "F=1"), "1");
}

// The READ rule has two hits. STATE on the same device and READ on another pass without using one
// up, so the second READ to the carrier is still silent and the third is answered.
TEST_F(Faults, RulesFilterByCommandAndCount)
{
    const int id = sim.AddFault(FaultRule{Device::Carrier, FaultRule::Kind::Silence, "READ", 2, 0, ""});
    EXPECT_EQ(client->Ask(Device::Carrier, "READ", "VER", 150), "");
    EXPECT_NE(client->Ask(Device::Carrier, "STATE", "X"), "");  // another command word
    EXPECT_NE(client->Ask(Device::Gripper, "READ", "VER"), ""); // another device
    EXPECT_EQ(client->Ask(Device::Carrier, "READ", "VER", 150), "");
    EXPECT_NE(client->Ask(Device::Carrier, "READ", "VER"), ""); // both hits used
    // An empty command word also catches STATE, which the READ rule let pass. With count -1 the
    // rule is ended here by ClearFaults.
    sim.AddFault(FaultRule{Device::Carrier, FaultRule::Kind::Silence, "", -1, 0, ""});
    EXPECT_EQ(client->Ask(Device::Carrier, "STATE", "X", 150), "");
    sim.ClearFaults();
    EXPECT_NE(client->Ask(Device::Carrier, "STATE", "X"), "");
    sim.RemoveFault(id); // unknown by now: harmless
    const auto frames = sim.Frames();
    // The very first request was silenced, and its note is at the front of the log although later
    // exchanges were answered.
    EXPECT_EQ(frames.front().note, "fault: silence");
}

// Needs its own simulator, with options other than the fixture's. The reply is held for 1200 ms:
// the first wait ends at 1000 ms with nothing, the second covers the time up to 2000 ms. The late
// reply still carries request number 2.
TEST(FaultsRealTime, DelayedReplyArrivesAfterTheSystemsTimeOut)
{
    ControllerSim sim(TestOptions(false));
    ASSERT_TRUE(sim.Start());
    Client client(sim);
    sim.AddFault(FaultRule{Device::Gripper, FaultRule::Kind::Delay, "STATE", 1, 1200, ""});
    auto &s = client.Socket(Device::Gripper);
    s.Send(ctlsim::BuildRequest(2, "STATE", "Y") + "\r");
    EXPECT_EQ(s.Receive(1000), "");
    const std::string late = s.Receive(1000);
    EXPECT_EQ(late.substr(0, 15), "*2:ZAHVAT:STATE");
}

TEST_F(Faults, DeviceErrorsStuckStatesAndPowerCycles)
{
    // The state text gives the error in hex: 66 is 0x42, hence E42. A sticky error outlives a
    // RESET that answers 1; raising error 0 is what clears it.
    sim.RaiseError(Device::Carrier, 66, true);
    EXPECT_EQ(client->Value(Device::Carrier, "STATE", "X").substr(0, 6), "S00E42");
    EXPECT_EQ(client->Value(Device::Carrier, "RESET", "X"), "1");
    EXPECT_EQ(sim.Carrier().error, 66); // sticky
    sim.RaiseError(Device::Carrier, 0);
    EXPECT_EQ(sim.Carrier().error, 0);

    sim.RaiseError(Device::Gripper, 110);
    EXPECT_EQ(client->Value(Device::Gripper, "RESET", "Y"), "1");
    EXPECT_EQ(sim.Gripper().error, 0);

    ASSERT_EQ(client->Value(Device::Lift, "GO", "F=2"), "1");
    sim.Advance(1000);
    sim.SetStuck(Device::Lift, true);
    // Taken a second into the move, so the comparison after 30 s shows a lift frozen on its way.
    // Once released it finishes the same move, without a new GO.
    const auto before = sim.Lift();
    sim.Advance(30000);
    EXPECT_EQ(sim.Lift().state, before.state);
    EXPECT_EQ(sim.Lift().heightCm, before.heightCm);
    sim.SetStuck(Device::Lift, false);
    ASSERT_TRUE(RunUntil(
        sim, [&] { return sim.Lift().state == 16; }, 60000));

    sim.PowerCycle(Device::Gripper);
    EXPECT_EQ(sim.Gripper().error, 121);
    EXPECT_EQ(client->Value(Device::Gripper, "READ", "RESETCOUNTER", "RESETCOUNTER"), "1");

    // A bad rangefinder is not yet an error: STATE still reports E00. Error 58 appears when a GO
    // is refused because of it.
    sim.SetRangefinderOk(Device::Carrier, false);
    EXPECT_EQ(client->Value(Device::Carrier, "STATE", "X"), "S00E00I6L0000");
    EXPECT_EQ(client->Value(Device::Carrier, "GO", "X"), "0");
    EXPECT_EQ(sim.Carrier().error, 58);
}

TEST_F(Faults, LiftSignals)
{
    sim.SetHighCargo(true);
    sim.SetInspection(true);
    EXPECT_EQ(sim.Lift().inputs & 0x8100, 0x8100);
    EXPECT_EQ(client->Value(Device::Lift, "GO", "F=1"), "0"); // inspection mode
    sim.SetUnpackerSignals(true, true, true);
    // The mask covers four bits, 0x0200 to 0x1000. The three signals set 0x0400, 0x0800 and
    // 0x1000, together 0x1C00, and 0x0200 stays clear.
    EXPECT_EQ(sim.Lift().inputs & 0x1E00, 0x1C00);
    sim.SetUnpackerSignals(false, false, false);
    EXPECT_EQ(sim.Lift().inputs & 0x1E00, 0);
}

TEST_F(Faults, CargoSensorsAndPutFailure)
{
    sim.SetGripperPallet(9);
    // Overrides what the sensors report while pallet 9 stays in place: of the bits 0x40, 0x02 and
    // 0x01 just the last is left. The value -1 ends the override and all three return.
    sim.SetCargoSensors(0x01);
    EXPECT_EQ(sim.Gripper().flags & 0x43, 0x01);
    sim.SetCargoSensors(-1);
    EXPECT_EQ(sim.Gripper().flags & 0x43, 0x43);
    sim.SetPutFailure(true);
    sim.StoreFlashRecord(Device::Gripper, "Y1PUT",
                         GripperRecord(sim.Options().geometry.gripperLt, 1, false, 150, 36));
    // READFLASH has to load the put record before GO Z can run it. The record was stored directly,
    // without WRITE and RECFLASH.
    ASSERT_EQ(client->Value(Device::Gripper, "READFLASH", "Y1PUT"), "1");
    ASSERT_EQ(client->Value(Device::Gripper, "GO", "Z"), "1");
    ASSERT_TRUE(RunUntil(
        sim, [&] { return sim.Gripper().state == 9; }, 60000));
    EXPECT_EQ(sim.GripperPallet(), 9); // the pallet stayed on the gripper
    EXPECT_TRUE(sim.Pallets().empty());
}

// Home flags that stick: both report home with the gripper 20 cm out, the view says where it
// is; and a lift move then is still flagged by the oracle, which goes by the position.
TEST_F(Faults, StuckHomeFlags)
{
    sim.SetGripperPosition(56);
    EXPECT_EQ(sim.Carrier().flags & 0x02, 0);
    EXPECT_EQ(sim.Gripper().flags & 0x80, 0);
    sim.SetHomeFlagsStuck(true);
    EXPECT_EQ(sim.Carrier().flags & 0x02, 0x02);
    EXPECT_EQ(sim.Gripper().flags & 0x80, 0x80);
    EXPECT_FALSE(sim.Gripper().home);
    sim.SetActuatorsOut(true); // the lift retracts them first, then moves
    ASSERT_EQ(client->Value(Device::Lift, "GO", "F=1"), "1");
    // The actuators need actuatorMs to retract; the extra 500 ms lets the lift start moving, which
    // is what the oracle reports.
    sim.Advance(sim.Options().geometry.actuatorMs + 500);
    const auto v = sim.Violations();
    EXPECT_TRUE(std::any_of(v.begin(), v.end(), [](const ctlsim::Violation &x) {
        return x.kind == ctlsim::oracle::LiftMovesGripperOut;
    }));
    sim.ClearViolations();
    sim.SetHomeFlagsStuck(false);
    // The gripper is still at 56, so the flag goes out as soon as it follows the position again.
    EXPECT_EQ(sim.Gripper().flags & 0x80, 0);
}

// A short stroke: the actuators' way out ends "done" (state 16) between their in and out
// inputs; the way in still ends in.
TEST_F(Faults, ActuatorsShortStroke)
{
    sim.SetActuatorsOut(false);
    sim.SetActuatorsShortStroke(true);
    ASSERT_EQ(client->Value(Device::Lift, "ACTUATORS", "OUT"), "1");
    ASSERT_TRUE(RunUntil(sim, [&] { return sim.Lift().state == 16; }, 60000));
    EXPECT_FALSE(sim.Lift().actuatorsOut);
    EXPECT_EQ(sim.Lift().inputs & 0x000F, 0); // neither in (0x01, 0x04) nor out (0x02, 0x08)
    ASSERT_EQ(client->Value(Device::Lift, "ACTUATORS", "IN"), "1");
    // State 16 also ended the way out, so the wait asks for both in inputs as well: 0x01 | 0x04 =
    // 0x05.
    ASSERT_TRUE(RunUntil(sim, [&] { return sim.Lift().state == 16 && (sim.Lift().inputs & 0x05) == 0x05; }, 60000));
    sim.SetActuatorsShortStroke(false);
    ASSERT_EQ(client->Value(Device::Lift, "ACTUATORS", "OUT"), "1");
    ASSERT_TRUE(RunUntil(sim, [&] { return sim.Lift().actuatorsOut; }, 60000));
    EXPECT_EQ(sim.Lift().inputs & 0x000F, 0x000A);
}

TEST_F(Faults, LinkDropAndReturn)
{
    const uint16_t port = sim.Port();
    sim.SetLinkUp(false);
    auto &s = client->Socket(Device::Carrier);
    // A closed port answers the connected socket with an error, as a dead controller would.
    ASSERT_TRUE(sim.WaitFor(
        [&] {
            s.Send(ctlsim::BuildRequest(1, "STATE", "X") + "\r");
            return s.Receive(20).empty() && s.LastErrno() == ECONNREFUSED;
        },
        2000));
    sim.SetLinkUp(true);
    // The client's socket is connected to this port; with the same port it works again without
    // being rebuilt.
    EXPECT_EQ(sim.Port(), port);
    ASSERT_TRUE(sim.WaitFor([&] { return client->Ask(Device::Carrier, "STATE", "X", 50).size() > 0; }, 2000));
}
