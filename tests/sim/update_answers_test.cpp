// The lift's answers to the end of a firmware upload, and faults aimed at one request's
// parameters.

#include "sim_fixture.h"

#include <gtest/gtest.h>

using namespace simtest;
using ctlsim::ControllerSim;
using ctlsim::FaultRule;

TEST(UpdateAnswers, EndAndResetAreRefusedWithoutPieces)
{
    ControllerSim sim(TestOptions());
    ASSERT_TRUE(sim.Start()) << sim.LastError();
    Client client(sim);
    EXPECT_EQ(client.Value(Device::Lift, "UPDATE", "END"), "0");
    EXPECT_EQ(client.Value(Device::Lift, "UPDATE", "RESET"), "0");
    EXPECT_EQ(sim.FirmwareUpdates(), 0);
    EXPECT_EQ(sim.Lift().error, 0); // nothing restarted

    EXPECT_EQ(client.Value(Device::Lift, "UPDATE", "0=0102"), "1");
    EXPECT_EQ(client.Value(Device::Lift, "UPDATE", "RESET"), "0"); // END first
    EXPECT_EQ(client.Value(Device::Lift, "UPDATE", "END"), "1");
    EXPECT_EQ(client.Value(Device::Lift, "UPDATE", "RESET"), "1");
    EXPECT_EQ(sim.Firmware(), (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(client.Value(Device::Lift, "UPDATE", "RESET"), "0"); // installed once
    EXPECT_EQ(sim.FirmwareUpdates(), 1);
}

TEST(UpdateAnswers, FaultsCanAimAtParameters)
{
    ControllerSim sim(TestOptions());
    ASSERT_TRUE(sim.Start());
    Client client(sim);
    FaultRule f;
    f.device = Device::Lift;
    f.kind = FaultRule::Kind::Silence;
    f.command = "UPDATE";
    f.params = "1=";
    sim.AddFault(f);
    EXPECT_EQ(client.Value(Device::Lift, "UPDATE", "0=AA"), "1");
    EXPECT_EQ(client.Ask(Device::Lift, "UPDATE", "1=BB", 200), ""); // silent
    // "10=" does not start with "1=": answered (out of order, so refused).
    EXPECT_EQ(client.Value(Device::Lift, "UPDATE", "10=CC"), "0");
    EXPECT_EQ(client.Value(Device::Lift, "UPDATE", "END"), "1");
}
