// The safety oracle catches each unsafe sequence, and stays quiet on safe ones.

#include <gtest/gtest.h>

#include <algorithm>

#include "sim_fixture.h"

using namespace simtest;
using ctlsim::ControllerSim;
namespace oracle = ctlsim::oracle;

namespace {

// Checks that unsafe sequences are recorded under the right kind and that a normal take and put
// records nothing. Each test brings the simulator into a position, sends the command that makes it
// unsafe and then searches the list of violations. Carrier and gripper helpers store a record,
// load it and, where a move is wanted, send GO. The oracle only records: a flagged move is not
// held back by it, so tests may still wait for its end.
class Oracle : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.Start()) << sim.LastError();
        client = std::make_unique<Client>(sim);
        // Actuators out is the normal condition for crossing; a test that wants them in sets them
        // back itself.
        sim.SetActuatorsOut(true);
    }
    // Searches everything recorded since the start or the last ClearViolations, and is not
    // disturbed by violations of other kinds.
    bool Flagged(const char* kind) const
    {
        const auto v = sim.Violations();
        return std::any_of(v.begin(), v.end(), [&](const ctlsim::Violation& x) { return x.kind == kind; });
    }
    void LoadCarrier(int stop, double atCm)
    {
        sim.StoreFlashRecord(Device::Carrier, "X" + std::to_string(stop),
                             CarrierRecord(sim.Options().geometry.carrierLt, stop, atCm));
        ASSERT_EQ(client->Value(Device::Carrier, "READFLASH", "X" + std::to_string(stop)), "1");
    }
    // Returns as soon as GO is accepted, with the gripper still under way; the caller waits for
    // state 9 or advances the clock.
    void Gripper(int stop, bool take, double outCm)
    {
        const std::string name = "Y" + std::to_string(stop) + (take ? "GET" : "PUT");
        sim.StoreFlashRecord(Device::Gripper, name, GripperRecord(sim.Options().geometry.gripperLt, stop, take, outCm, 36));
        ASSERT_EQ(client->Value(Device::Gripper, "READFLASH", name), "1");
        ASSERT_EQ(client->Value(Device::Gripper, "GO", "Z"), "1");
    }
    void CarrierAt(int stop, double atCm)
    {
        LoadCarrier(stop, atCm);
        ASSERT_EQ(client->Value(Device::Carrier, "GO", "X"), "1");
        ASSERT_TRUE(RunUntil(sim, [&] { return sim.Carrier().state == 10; }, 60000, 50));
    }
    ControllerSim sim{TestOptions()};
    std::unique_ptr<Client> client;
};

} // namespace

TEST_F(Oracle, SafeTakeAndPutRaiseNothing)
{
    CarrierAt(3, 400);
    sim.PutPallet({0, 3, 1}, 21);
    Gripper(1, true, 150);
    ASSERT_TRUE(RunUntil(sim, [&] { return sim.Gripper().state == 9; }, 60000));
    Gripper(2, false, 250);
    // The second wait matters: the pallet must be at its new place before it is looked up.
    ASSERT_TRUE(RunUntil(sim, [&] { return sim.Gripper().state == 9; }, 60000));
    EXPECT_EQ(sim.PalletAt({0, 3, 2}), 21);
    EXPECT_TRUE(sim.Violations().empty());
}

TEST_F(Oracle, CarrierMovingWhileTheLiftIsNotDocked)
{
    sim.SetLiftHeight(100); // the platform left floor 0; the carrier still on it
    LoadCarrier(3, 400);
    ASSERT_EQ(client->Value(Device::Carrier, "GO", "X"), "1");
    sim.Advance(3000);
    EXPECT_TRUE(Flagged(oracle::CarrierMovesLiftUndocked));
    // It cannot leave the platform off a floor: it stops at the edge.
    EXPECT_EQ(sim.Carrier().error, 63);
    EXPECT_TRUE(sim.Carrier().onLift);
}

TEST_F(Oracle, CarrierCrossingWithActuatorsIn)
{
    sim.SetActuatorsOut(false);
    // The carrier reaches its stop all the same. The lift is docked, so only the crossing is
    // flagged.
    CarrierAt(3, 400);
    EXPECT_TRUE(Flagged(oracle::CarrierCrossesActuatorsIn));
    EXPECT_FALSE(Flagged(oracle::CarrierMovesLiftUndocked));
}

TEST_F(Oracle, LiftMovingWithTheCarrierInItsWay)
{
    CarrierAt(3, 150); // off the platform, inside the lift zone
    ASSERT_EQ(client->Value(Device::Lift, "GO", "F=1"), "1");
    // Without the time for the retraction the lift would not have moved yet and nothing would be
    // flagged.
    sim.Advance(sim.Options().geometry.actuatorMs + 500); // retracting first, then moving
    EXPECT_TRUE(Flagged(oracle::LiftMovesCarrierInWay));
}

TEST_F(Oracle, LiftMovingWithTheGripperOut)
{
    Gripper(91, true, 200); // towards the unpacker from the platform
    sim.Advance(1500);
    // Makes sure the gripper is really out, since otherwise the check at the end would prove
    // nothing.
    ASSERT_FALSE(sim.Gripper().home);
    ASSERT_EQ(client->Value(Device::Lift, "GO", "F=1"), "1");
    sim.Advance(sim.Options().geometry.actuatorMs + 500); // retracting first, then moving
    EXPECT_TRUE(Flagged(oracle::LiftMovesGripperOut));
}

TEST_F(Oracle, GripperOutWhileTheCarrierMoves)
{
    LoadCarrier(3, 900);
    ASSERT_EQ(client->Value(Device::Carrier, "GO", "X"), "1");
    sim.Advance(2000);
    Gripper(1, true, 150);
    // The clock is not advanced here after the gripper's GO: the violation is already recorded
    // once the command is answered.
    EXPECT_TRUE(Flagged(oracle::GripperOutCarrierMoving));
}

TEST_F(Oracle, CarrierMovesWithTheGripperOut)
{
    CarrierAt(3, 400);
    Gripper(1, true, 150);
    sim.Advance(1000);
    // The reverse order of the test above, gripper out first and carrier second, must give the
    // same kind.
    LoadCarrier(4, 900);
    ASSERT_EQ(client->Value(Device::Carrier, "GO", "X"), "1");
    sim.Advance(500);
    EXPECT_TRUE(Flagged(oracle::GripperOutCarrierMoving));
}

TEST_F(Oracle, PalletSequences)
{
    CarrierAt(3, 400);
    struct Case {
        bool take;
        int onGripper;
        int atPlace;  // pallet at stop 1
        int infront;  // pallet at stop 1 when the target is stop 2
        int stop;
        const char* kind;
    } cases[] = {
        {false, 0, 0, 0, 1, oracle::PutWithoutPallet},
        {true, 5, 6, 0, 1, oracle::TakeIntoLoadedGripper},
        {false, 5, 6, 0, 1, oracle::PutIntoOccupiedPlace},
        {true, 0, 0, 8, 2, oracle::GripperPathBlocked},
    };
    for (const auto& c : cases) {
        // Rows share one simulator, and a violation left by an earlier row could satisfy the
        // search.
        sim.ClearViolations();
        for (const auto& [k, n] : sim.Pallets()) sim.RemovePallet(k);
        sim.SetGripperPallet(c.onGripper);
        if (c.atPlace) sim.PutPallet({0, 3, 1}, c.atPlace);
        if (c.infront) sim.PutPallet({0, 3, 1}, c.infront);
        // The target itself is filled, so the pallet 8 at stop 1 in front of it is the only thing
        // wrong with this take.
        if (c.stop == 2) sim.PutPallet({0, 3, 2}, 99);
        Gripper(c.stop, c.take, c.stop == 1 ? 150 : 250);
        EXPECT_TRUE(Flagged(c.kind)) << c.kind;
        // Some rows leave the gripper out with an error. It must be home, at rest and reset before
        // the next row starts.
        client->Value(Device::Gripper, "BACK", "Y");
        ASSERT_TRUE(RunUntil(sim, [&] { return sim.Gripper().home && !sim.Gripper().moving; }, 60000));
        client->Value(Device::Gripper, "RESET", "Y");
    }
}
