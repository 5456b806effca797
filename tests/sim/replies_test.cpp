// Each command's reply, over UDP as the system sends it.

#include <gtest/gtest.h>

#include "ctlsim/sim_frame.h"
#include "sim_fixture.h"

using namespace simtest;
using ctlsim::ControllerSim;

namespace {

// Starts a fresh simulator for each test, on a free port and a manual clock, so simulated time
// moves only when the test advances it. The client is declared after the simulator and so is
// destroyed before it.
class Replies : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a
        // simulator that did not start.
        ASSERT_TRUE(sim.Start()) << sim.LastError();
        // Client reads the simulator's port when it is built, and with port 0 the real number is
        // known only after Start.
        clientPtr = std::make_unique<Client>(sim);
    }
    ControllerSim sim{TestOptions()};
    std::unique_ptr<Client> clientPtr;
    Client& client() { return *clientPtr; }
};

} // namespace

TEST_F(Replies, StatePatternsAreExact)
{
    // Carrier done at the lift's flag, all four flags, [LtX] code of 36 cm.
    const auto& geo = sim.Options().geometry;
    // The name "X5" here, in the record itself and in READFLASH must agree. Storing comes first,
    // then loading, then GO, because GO with no setpoint loaded is refused (see SimpleCommands).
    sim.StoreFlashRecord(Device::Carrier, "X5", CarrierRecord(geo.carrierLt, 5, 36));
    ASSERT_EQ(client().Value(Device::Carrier, "READFLASH", "X5"), "1");
    ASSERT_EQ(client().Value(Device::Carrier, "GO", "X"), "1");
    sim.Advance(200);
    EXPECT_EQ(client().Ask(Device::Carrier, "STATE", "X"), "*1:NOSIT:STATE=S0AE00IFL0E15:73");

    // Gripper done and home after a put, rangefinder in order, default calibration.
    sim.SetGripperPallet(7);
    sim.StoreFlashRecord(Device::Gripper, "Y1PUT", GripperRecord(geo.gripperLt, 1, false, 150, 36));
    ASSERT_EQ(client().Value(Device::Gripper, "READFLASH", "Y1PUT"), "1");
    ASSERT_EQ(client().Value(Device::Gripper, "GO", "Z"), "1");
    // Steps of 50 ms, up to 60000 ms of simulated time. The state number appears in the reply as
    // two hex digits: 9 is S09 here, and the lift's 16 below is S10.
    ASSERT_TRUE(RunUntil(sim, [&] { return sim.Gripper().state == 9; }, 60000, 50));
    EXPECT_EQ(client().Ask(Device::Gripper, "STATE", "Y"), "*2:ZAHVAT:STATE=S09E00I090L0C7B:11");

    // Lift done at floor 0, docked, actuators out, unpacker ready.
    ASSERT_EQ(client().Value(Device::Lift, "ACTUATORS", "OUT"), "1");
    ASSERT_TRUE(RunUntil(sim, [&] { return sim.Lift().state == 16; }, 5000));
    EXPECT_EQ(client().Ask(Device::Lift, "STATE", "Z"), "*3:LIFT:STATE=S10E00F1I1A7AO00:aa");
}

TEST_F(Replies, PlainRequestGetsPlainReplyAndBothAreRecorded)
{
    // A request opening with '#' carries no sum and is answered with '$', also without one. Value
    // accepts only '*' replies with a sum, so this exchange uses the bare socket.
    client().Socket(Device::Lift).Send("#3:READ:VER\r");
    EXPECT_EQ(client().Socket(Device::Lift).Receive(), "$3:LIFT:VER=CTLSIM LIFT 1.0");
    // Puts the second exchange at simulated time 25, which the check of f[2].simMs relies on.
    sim.Advance(25);
    EXPECT_EQ(client().Value(Device::Lift, "READ", "VER", "VER"), "CTLSIM LIFT 1.0");
    const auto f = sim.Frames();
    // Two requests and two replies, recorded in the order they passed. This is an ASSERT because
    // the lines below index the list.
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(f[0].dir, ctlsim::FrameRecord::Dir::In);
    EXPECT_EQ(f[0].text, "#3:READ:VER");
    EXPECT_EQ(f[1].dir, ctlsim::FrameRecord::Dir::Out);
    EXPECT_EQ(f[1].address, 3);
    EXPECT_EQ(f[2].simMs, 25);
    EXPECT_LE(f[1].wallMs, f[2].wallMs);
    // Both forms of the request count, the plain one and the one with a sum.
    EXPECT_EQ(sim.CountRequests(Device::Lift, "READ"), 2);
    EXPECT_EQ(sim.CountRequests(Device::Carrier), 0);
}

TEST_F(Replies, SimpleCommands)
{
    // The rows run in order on one simulator, so a READ row depends on the WRITE before it:
    // LOADING=12 is read back as 12, MODE=2 as 2. For READ the key is the parameter's name, for
    // the other commands it is the command itself.
    struct Case {
        Device d;
        const char* cmd;
        const char* params;
        const char* key;
        const char* value;
    } cases[] = {
        {Device::Carrier, "READ", "VER", "VER", "CTLSIM NOSIT 1.0"},
        {Device::Gripper, "READ", "RESETCOUNTER", "RESETCOUNTER", "0"},
        {Device::Carrier, "RESET", "X", "RESET", "1"},
        {Device::Carrier, "STOP", "X", "STOP", "1"},
        {Device::Carrier, "RESUME", "X", "RESUME", "0"},
        {Device::Gripper, "WRITE", "CHAIN=1", "WRITE", "1"},
        {Device::Gripper, "WRITE", "CHAIN=0", "WRITE", "1"},
        {Device::Gripper, "WRITE", "CHAIN=7", "WRITE", "0"},
        {Device::Gripper, "WRITE", "LOADING=12", "WRITE", "1"},
        {Device::Gripper, "READ", "LOADING", "LOADING", "12"},
        {Device::Lift, "GO", "F=3", "GO", "0"},
        {Device::Lift, "GO", "F=", "GO", "0"},
        {Device::Lift, "WRITE", "MODE=2", "WRITE", "1"},
        {Device::Lift, "READ", "MODE", "MODE", "2"},
        {Device::Lift, "READ", "NOTHING", "NOTHING", "0"},
        {Device::Lift, "ACTUATORS", "SIDEWAYS", "ACTUATORS", "0"},
        {Device::Lift, "PACK", "SPIN=1", "PACK", "0"},
        {Device::Lift, "FOO", "X", "FOO", "0"},
        {Device::Carrier, "GO", "X", "GO", "0"}, // no setpoint loaded
    };
    // EXPECT lets the remaining rows run after a mismatch, and the streamed text tells which row
    // failed.
    for (const auto& c : cases)
        EXPECT_EQ(client().Value(c.d, c.cmd, c.params, c.key), c.value) << c.cmd << " " << c.params;
    EXPECT_EQ(sim.Carrier().error, 56); // the refused GO above
}

TEST_F(Replies, BadSumAndForeignAddressAreIgnored)
{
    auto& s = client().Socket(Device::Carrier);
    // Written out by hand because BuildRequest would add the right sum.
    s.Send("&1:STATE:X:df\r");
    EXPECT_EQ(s.Receive(200), "");
    s.Send(ctlsim::BuildRequest(2, "STATE", "Y") + "\r"); // gripper frame on the carrier's address
    EXPECT_EQ(s.Receive(200), "");
    // Ignored frames are still recorded, with the reason in their note. Exactly two frames also
    // shows that no reply went out.
    const auto frames = sim.Frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].note, "ignored: bad sum");
    EXPECT_EQ(frames[1].note, "ignored: not this controller");
}

TEST_F(Replies, ReadCargoReportsTheWrittenNumberWhileAPalletIsSensed)
{
    EXPECT_EQ(client().Value(Device::Gripper, "WRITE", "CARGO=55"), "1");
    EXPECT_EQ(client().Value(Device::Gripper, "READ", "CARGO", "CARGO"), "0"); // nothing on the gripper
    // Sensing pallet 81 replaces the 55 written while the gripper was empty; the later write of 90
    // then replaces 81.
    sim.SetGripperPallet(81);
    EXPECT_EQ(client().Value(Device::Gripper, "READ", "CARGO", "CARGO"), "81");
    EXPECT_EQ(client().Value(Device::Gripper, "WRITE", "CARGO=90"), "1");
    EXPECT_EQ(client().Value(Device::Gripper, "READ", "CARGO", "CARGO"), "90");
}

TEST_F(Replies, UnpackerCycle)
{
    EXPECT_EQ(client().Value(Device::Lift, "PACK", "UNLOAD=3"), "1");
    auto l = sim.Lift();
    // Together the four bits make 0x1D.
    EXPECT_EQ(l.outputs, 0x01 | 0x04 | 0x08 | 0x10); // start, box index 2, unload, multi-tier
    // Bit 0x0200 is clear from the start of a cycle until its end, and PACK is refused meanwhile.
    EXPECT_EQ(l.inputs & 0x0200, 0);
    EXPECT_EQ(client().Value(Device::Lift, "PACK", "LOAD=0"), "0"); // busy
    // Just past the start time: the start output 0x01 has dropped, but the cycle still runs, so
    // 0x0200 stays clear.
    sim.Advance(sim.Options().geometry.unpackerStartMs + 10);
    l = sim.Lift();
    EXPECT_EQ(l.outputs & 0x01, 0);
    EXPECT_EQ(l.inputs & 0x0200, 0);
    sim.Advance(sim.Options().geometry.unpackerRunMs);
    EXPECT_NE(sim.Lift().inputs & 0x0200, 0);
    // The LOAD=0 refused as busy leaves no entry in the log.
    EXPECT_EQ(sim.UnpackerLog(), std::vector<std::string>{"UNLOAD=3"});

    sim.SetUnpackerSignals(true, false, false);
    EXPECT_EQ(client().Value(Device::Lift, "PACK", "LOAD=1"), "0");
    // Of the bits 0x1000, 0x0800, 0x0400 and 0x0200 only the first is left. With 0x0200 clear LOAD
    // is refused, while RESET is still accepted.
    EXPECT_EQ(sim.Lift().inputs & 0x1E00, 0x1000);
    EXPECT_EQ(client().Value(Device::Lift, "PACK", "RESET"), "1");
}
