// Moves in time: lift, carrier and gripper, with the manual clock (exact) and
// with a speed factor (real time).

#include "sim_fixture.h"

#include <gtest/gtest.h>
#include <vector>

using namespace simtest;
using ctlsim::ControllerSim;

namespace
{

// Drives the simulated lift, carrier and gripper by text commands and checks the states they pass
// through, the time taken and the errors left behind. Carrier and gripper moves need a fixed
// order: store a flash record, load it with READFLASH, then send GO. Simulated time passes only
// when a test advances it, through Trace, RunUntil or Advance, so durations can be compared with
// sums worked out by hand. The last test is the exception: it builds its own simulator and
// measures real time.
class Motion : public ::testing::Test
{
protected:
    // The client is a pointer because it is made only once the simulator has started. A failed
    // assertion here keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(sim.Start()) << sim.LastError();
        client = std::make_unique<Client>(sim);
    }
    // Runs in 10 ms steps until `state` reaches `until`; the distinct states seen
    // and the simulated time it took.
    std::vector<int> Trace(const std::function<int()> &state, int until, double *tookMs, double maxMs = 60000)
    {
        std::vector<int> seen;
        const double t0 = sim.NowMs();
        // The state is read before the clock moves, so the state right after the command is
        // recorded too. One that begins and ends between two samples goes unseen. If the target is
        // not reached, the list simply ends with another state and the caller's comparison fails.
        for (double t = 0; t <= maxMs; t += 10) {
            const int s = state();
            if (seen.empty() || seen.back() != s)
                seen.push_back(s);
            if (s == until)
                break;
            sim.Advance(10);
        }
        // The time is a multiple of the 10 ms step, so callers compare it with a tolerance.
        if (tookMs)
            *tookMs = sim.NowMs() - t0;
        return seen;
    }
    // Brings the carrier to a stop and returns once it reports state 10. A failed assertion leaves
    // only this helper; the calling test goes on.
    void CarrierToStop(int stop, double atCm)
    {
        sim.StoreFlashRecord(Device::Carrier, "X" + std::to_string(stop),
                             CarrierRecord(sim.Options().geometry.carrierLt, stop, atCm));
        ASSERT_EQ(client->Value(Device::Carrier, "READFLASH", "X" + std::to_string(stop)), "1");
        ASSERT_EQ(client->Value(Device::Carrier, "GO", "X"), "1");
        ASSERT_TRUE(RunUntil(
            sim, [&] { return sim.Carrier().state == 10; }, 60000, 50));
    }
    ControllerSim sim{TestOptions()};
    std::unique_ptr<Client> client;
};

} // namespace

TEST_F(Motion, LiftMovesToAFloorThroughItsStates)
{
    ASSERT_EQ(client->Value(Device::Lift, "GO", "F=1"), "1");
    double took = 0;
    const auto seen = Trace([&] { return sim.Lift().state; }, 16, &took);
    // Going up passes 3 to 6 and going down passes 10 to 13; both begin in 1 and end in 16.
    EXPECT_EQ(seen, (std::vector<int>{1, 3, 4, 5, 6, 16}));
    // 100 ms start, 280 cm at 100 cm/s, 15 cm at 5 cm/s, 5 cm at 2 cm/s, 150 ms docking.
    EXPECT_NEAR(took, 100 + 2800 + 3000 + 2500 + 150, 30);
    const auto l = sim.Lift();
    EXPECT_EQ(l.floor, 1);
    EXPECT_TRUE(l.docked);
    // Under this mask floor 1 shows 0x30; floor 0 adds 0x40 and floor 2 adds 0x80.
    EXPECT_EQ(l.inputs & 0x00F0, 0x0030); // docked, floor zone, no slow-down bit: code 4
    EXPECT_EQ(client->Value(Device::Lift, "GO", "F=0"), "1");
    EXPECT_EQ(Trace([&] { return sim.Lift().state; }, 16, nullptr),
              (std::vector<int>{1, 10, 11, 12, 13, 16}));
    EXPECT_EQ(sim.Lift().inputs & 0x00F0, 0x0070); // floor 0: code 6
}

TEST_F(Motion, LiftRetractsActuatorsBeforeItMoves)
{
    sim.SetActuatorsOut(true);
    ASSERT_EQ(client->Value(Device::Lift, "GO", "F=2"), "1");
    const auto seen = Trace([&] { return sim.Lift().state; }, 16, nullptr);
    // Guards the index below, as the list must hold more than a single state.
    ASSERT_GE(seen.size(), 2u);
    // With the actuators out the move begins in state 2 instead of 1; no separate ACTUATORS
    // command is sent.
    EXPECT_EQ(seen[0], 2);
    EXPECT_EQ(sim.Lift().inputs & 0x000F, 0x0005); // both retracted
    EXPECT_EQ(sim.Lift().inputs & 0x00F0, 0x00B0); // floor 2: code 5
}

TEST_F(Motion, FlagSearchAndOverTravel)
{
    // Floor 1 lies at 300 cm, so 150 is at no floor and the floor reads -1.
    sim.SetLiftHeight(150); // between floors 0 and 1
    EXPECT_EQ(sim.Lift().floor, -1);
    ASSERT_EQ(client->Value(Device::Lift, "GO", "UPFLAG"), "1");
    // The search begins directly in 19, without the start state 1 of a move to a floor.
    EXPECT_EQ(Trace([&] { return sim.Lift().state; }, 16, nullptr), (std::vector<int>{19, 16}));
    EXPECT_EQ(sim.Lift().floor, 1);
    EXPECT_TRUE(sim.Lift().docked);

    // There is no flag above floor 2, so the search ends in state 0 with error 9. The same search
    // downwards from floor 0 ends with error 10.
    sim.SetLiftFloor(2);
    ASSERT_EQ(client->Value(Device::Lift, "GO", "UPFLAG"), "1");
    ASSERT_TRUE(RunUntil(
        sim, [&] { return sim.Lift().state == 0; }, 60000, 50));
    EXPECT_EQ(sim.Lift().error, 9);
    EXPECT_NE(sim.Lift().inputs & 0x2000, 0);
    EXPECT_EQ(client->Value(Device::Lift, "GO", "F=0"), "0"); // refused until reset
    EXPECT_EQ(client->Value(Device::Lift, "RESET", "Y"), "1");
    EXPECT_EQ(sim.Lift().error, 0);

    sim.SetLiftFloor(0);
    ASSERT_EQ(client->Value(Device::Lift, "GO", "DOWNFLAG"), "1");
    ASSERT_TRUE(RunUntil(
        sim, [&] { return sim.Lift().state == 0; }, 60000, 50));
    EXPECT_EQ(sim.Lift().error, 10);
}

TEST_F(Motion, MissedDockingLeavesTheRailsUnaligned)
{
    // The argument is the number of moves that miss. The missed move still ends in state 16 on the
    // right floor, so state 16 alone does not prove that the lift is docked.
    sim.SetLiftMissDocking(1);
    ASSERT_EQ(client->Value(Device::Lift, "GO", "F=1"), "1");
    ASSERT_TRUE(RunUntil(
        sim, [&] { return sim.Lift().state == 16; }, 60000));
    EXPECT_EQ(sim.Lift().floor, 1);
    EXPECT_FALSE(sim.Lift().docked);
    ASSERT_EQ(client->Value(Device::Lift, "GO", "F=1"), "1"); // the next move docks
    ASSERT_TRUE(RunUntil(
        sim, [&] { return sim.Lift().state == 16 && sim.Lift().docked; }, 60000));
}

TEST_F(Motion, ActuatorsExtendAndRetract)
{
    ASSERT_EQ(client->Value(Device::Lift, "ACTUATORS", "OUT"), "1");
    double took = 0;
    EXPECT_EQ(Trace([&] { return sim.Lift().state; }, 16, &took), (std::vector<int>{22, 23, 16}));
    // 100 ms of start in state 22, then the actuator time from the geometry.
    EXPECT_NEAR(took, 100 + sim.Options().geometry.actuatorMs, 20);
    EXPECT_EQ(sim.Lift().inputs & 0x000F, 0x000A);
    ASSERT_EQ(client->Value(Device::Lift, "ACTUATORS", "IN"), "1");
    EXPECT_EQ(Trace([&] { return sim.Lift().state; }, 16, nullptr), (std::vector<int>{24, 25, 16}));
    EXPECT_EQ(sim.Lift().inputs & 0x000F, 0x0005);
}

TEST_F(Motion, CarrierDrivesToItsFlagByTheRecord)
{
    // The carrier crosses from the platform to the floor, and with the actuators in that crossing
    // would be recorded as a violation and fail the last check.
    sim.SetActuatorsOut(true);
    sim.StoreFlashRecord(Device::Carrier, "X4", CarrierRecord(sim.Options().geometry.carrierLt, 4, 500));
    ASSERT_EQ(client->Value(Device::Carrier, "READFLASH", "X4"), "1");
    ASSERT_EQ(client->Value(Device::Carrier, "GO", "X"), "1");
    double took = 0;
    EXPECT_EQ(Trace([&] { return sim.Carrier().state; }, 10, &took),
              (std::vector<int>{1, 13, 3, 5, 7, 11, 10}));
    const auto c = sim.Carrier();
    EXPECT_NEAR(c.positionCm, 500, 1);
    EXPECT_EQ(c.stop, 4);
    EXPECT_EQ(c.floor, 0);
    EXPECT_FALSE(c.onLift);
    EXPECT_EQ(c.flags & 0x01, 0x01); // exact stop
    EXPECT_EQ(c.flags & 0x04, 0x04); // the platform stands docked at its floor
    // Start 100 % (150 cm/s) to 200 cm, temp 25 % to 450 cm, slow 4 % to 500 cm.
    EXPECT_NEAR(took, 100 + 164.0 / 150 * 1000 + 250 / 37.5 * 1000 + 50 / 6.0 * 1000 + 100, 60);

    // And back onto the platform by the left block.
    sim.StoreFlashRecord(Device::Carrier, "X0", CarrierRecord(sim.Options().geometry.carrierLt, 0, 36));
    ASSERT_EQ(client->Value(Device::Carrier, "READFLASH", "X0"), "1");
    // The way back is started with CARGO=1 instead of X and runs through the even states 2, 4 and
    // 6, where the way out used 13, 3, 5 and 7.
    ASSERT_EQ(client->Value(Device::Carrier, "GO", "CARGO=1"), "1");
    EXPECT_EQ(Trace([&] { return sim.Carrier().state; }, 10, nullptr),
              (std::vector<int>{1, 2, 4, 6, 11, 10}));
    EXPECT_TRUE(sim.Carrier().onLift);
    EXPECT_NEAR(sim.Carrier().positionCm, 36, 1);
    EXPECT_TRUE(sim.Violations().empty());
}

TEST_F(Motion, CarrierMissesAFlagOutsideItsWindow)
{
    // The flag is moved in the options before the simulator is built, so this test needs its own
    // instance beside the fixture's.
    auto opt = TestOptions();
    opt.geometry.carrierFlags[4] = 700; // the real flag is far beyond the record's window
    ControllerSim other(opt);
    ASSERT_TRUE(other.Start());
    Client c2(other);
    other.SetActuatorsOut(true);
    other.StoreFlashRecord(Device::Carrier, "X4", CarrierRecord(opt.geometry.carrierLt, 4, 500));
    ASSERT_EQ(c2.Value(Device::Carrier, "READFLASH", "X4"), "1");
    ASSERT_EQ(c2.Value(Device::Carrier, "GO", "X"), "1");
    std::vector<int> seen;
    ASSERT_TRUE(RunUntil(
        other,
        [&] {
            const int s = other.Carrier().state;
            if (seen.empty() || seen.back() != s)
                seen.push_back(s);
            return s == 0;
        },
        120000, 20));
    // The run matches a good one up to state 7, then goes to 9 instead of 11 and stops in 0 with
    // error 61.
    EXPECT_EQ(seen, (std::vector<int>{1, 13, 3, 5, 7, 9, 0}));
    EXPECT_EQ(other.Carrier().error, 61);
}

TEST_F(Motion, CarrierStopAndReset)
{
    sim.SetActuatorsOut(true);
    // The target at 900 cm keeps the carrier on its way after one second, in which it covers at
    // most 150 cm.
    sim.StoreFlashRecord(Device::Carrier, "X4", CarrierRecord(sim.Options().geometry.carrierLt, 4, 900));
    ASSERT_EQ(client->Value(Device::Carrier, "READFLASH", "X4"), "1");
    ASSERT_EQ(client->Value(Device::Carrier, "GO", "X"), "1");
    sim.Advance(1000);
    ASSERT_TRUE(sim.Carrier().moving);
    EXPECT_EQ(client->Value(Device::Carrier, "STOP", "X"), "1");
    // The clock has not been advanced since STOP, so the halt takes effect with the command
    // itself. It leaves error 57 until RESET.
    EXPECT_EQ(sim.Carrier().state, 0);
    EXPECT_EQ(sim.Carrier().error, 57);
    const double x = sim.Carrier().positionCm;
    sim.Advance(1000);
    // Compared exactly: a stopped carrier must not coast at all.
    EXPECT_EQ(sim.Carrier().positionCm, x);
    EXPECT_EQ(client->Value(Device::Carrier, "RESET", "X"), "1");
    EXPECT_EQ(sim.Carrier().error, 0);
}

TEST_F(Motion, GripperTakesAndPutsThePallet)
{
    sim.SetActuatorsOut(true);
    CarrierToStop(3, 300);
    const ctlsim::PlaceKey place{0, 3, 2};
    sim.PutPallet(place, 4711);
    const auto &geo = sim.Options().geometry;
    // Both records aim at the same place, stop 2 at 250 cm, one to take and one to put.
    sim.StoreFlashRecord(Device::Gripper, "Y2GET", GripperRecord(geo.gripperLt, 2, true, 250, 36));
    sim.StoreFlashRecord(Device::Gripper, "Y2PUT", GripperRecord(geo.gripperLt, 2, false, 250, 36));
    ASSERT_EQ(client->Value(Device::Gripper, "READFLASH", "Y2GET"), "1");
    ASSERT_EQ(client->Value(Device::Gripper, "GO", "Z"), "1");
    // -2 differs from the expected 4711, so the check below fails if state 8 is never seen.
    int palletAtReturn = -2;
    std::vector<int> seen;
    ASSERT_TRUE(RunUntil(
        sim,
        [&] {
            const auto g = sim.Gripper();
            if (seen.empty() || seen.back() != g.state) {
                // This branch runs only on a change of state, so the pallet is read at the first
                // sample of state 8 and not later on the way home.
                seen.push_back(g.state);
                if (g.state == 8)
                    palletAtReturn = g.pallet;
            }
            return g.state == 9;
        },
        60000, 10));
    EXPECT_EQ(seen, (std::vector<int>{1, 3, 5, 7, 15, 8, 2, 4, 6, 9}));
    EXPECT_EQ(palletAtReturn, 4711); // on the gripper when it starts back
    EXPECT_EQ(sim.GripperPallet(), 4711);
    EXPECT_EQ(sim.PalletAt(place), 0);
    EXPECT_EQ(sim.Gripper().flags & 0x43, 0x43);
    EXPECT_TRUE(sim.Gripper().home);

    ASSERT_EQ(client->Value(Device::Gripper, "READFLASH", "Y2PUT"), "1");
    // GO is the same command as before; the record loaded last decides whether the gripper takes
    // or puts.
    ASSERT_EQ(client->Value(Device::Gripper, "GO", "Z"), "1");
    ASSERT_TRUE(RunUntil(
        sim, [&] { return sim.Gripper().state == 9; }, 60000));
    EXPECT_EQ(sim.GripperPallet(), 0);
    EXPECT_EQ(sim.PalletAt(place), 4711);
    EXPECT_TRUE(sim.Violations().empty());
}

TEST_F(Motion, GripperFindsNoPalletOrAnObstacle)
{
    // The actuators are still in, which does not stop the carrier; this test does not look at the
    // violations.
    CarrierToStop(3, 300);
    const auto &geo = sim.Options().geometry;
    sim.StoreFlashRecord(Device::Gripper, "Y1GET", GripperRecord(geo.gripperLt, 1, true, 150, 36));
    ASSERT_EQ(client->Value(Device::Gripper, "READFLASH", "Y1GET"), "1");
    ASSERT_EQ(client->Value(Device::Gripper, "GO", "Z"), "1");
    // Nothing stands at stop 1, so the gripper halts in state 0 with error 112 and stays out until
    // BACK is sent.
    ASSERT_TRUE(RunUntil(
        sim, [&] { return sim.Gripper().state == 0; }, 60000));
    EXPECT_EQ(sim.Gripper().error, 112);
    EXPECT_FALSE(sim.Gripper().home);

    // BACK is accepted while the error stands, without a RESET first. The return ends in state 0,
    // not in 9 as a completed move does.
    ASSERT_EQ(client->Value(Device::Gripper, "BACK", "Y"), "1");
    ASSERT_TRUE(RunUntil(
        sim, [&] { return sim.Gripper().state == 0 && sim.Gripper().home; }, 60000));
    EXPECT_EQ(sim.Gripper().error, 117); // back without a pallet

    EXPECT_EQ(client->Value(Device::Gripper, "RESET", "Y"), "1");
    sim.SetGripperPallet(5);
    // The place is filled while the gripper carries pallet 5, so the put meets an obstacle and
    // halts with error 115.
    sim.PutPallet({0, 3, 1}, 6);
    sim.StoreFlashRecord(Device::Gripper, "Y1PUT", GripperRecord(geo.gripperLt, 1, false, 150, 36));
    ASSERT_EQ(client->Value(Device::Gripper, "READFLASH", "Y1PUT"), "1");
    ASSERT_EQ(client->Value(Device::Gripper, "GO", "Z"), "1");
    ASSERT_TRUE(RunUntil(
        sim, [&] { return sim.Gripper().state == 0; }, 60000));
    EXPECT_EQ(sim.Gripper().error, 115);
    ASSERT_EQ(client->Value(Device::Gripper, "BACK", "Y"), "1");
    ASSERT_TRUE(RunUntil(
        sim, [&] { return sim.Gripper().state == 0 && sim.Gripper().home; }, 60000));
    EXPECT_EQ(sim.Gripper().error, 116); // back with its pallet
}

TEST_F(Motion, GripperStopResetResume)
{
    CarrierToStop(3, 300);
    sim.PutPallet({0, 3, 2}, 12);
    sim.StoreFlashRecord(Device::Gripper, "Y2GET",
                         GripperRecord(sim.Options().geometry.gripperLt, 2, true, 250, 36));
    ASSERT_EQ(client->Value(Device::Gripper, "READFLASH", "Y2GET"), "1");
    // The refused RESUME still sets an error, which is why a RESET comes before GO.
    EXPECT_EQ(client->Value(Device::Gripper, "RESUME", "Y"), "0"); // nothing to resume
    EXPECT_EQ(sim.Gripper().error, 119);
    EXPECT_EQ(client->Value(Device::Gripper, "RESET", "Y"), "1");
    ASSERT_EQ(client->Value(Device::Gripper, "GO", "Z"), "1");
    sim.Advance(1500);
    EXPECT_EQ(client->Value(Device::Gripper, "STOP", "Y"), "1");
    EXPECT_EQ(sim.Gripper().error, 106);
    // RESET clears the error but keeps the interrupted move, so RESUME can carry it through to
    // state 9 with the pallet taken.
    EXPECT_EQ(client->Value(Device::Gripper, "RESET", "Y"), "1");
    EXPECT_EQ(client->Value(Device::Gripper, "RESUME", "Y"), "1");
    ASSERT_TRUE(RunUntil(
        sim, [&] { return sim.Gripper().state == 9; }, 60000));
    EXPECT_EQ(sim.GripperPallet(), 12);
}

TEST_F(Motion, DirectMotorCommands)
{
    // +10 % and a stop telegram for the carrier's drive (address 1).
    auto telegram = [](int addr, int control, double pct) {
        // Full speed is 16384, so 10 % gives 1638 = 0x0666, sent high byte first.
        const int w = int(pct * 163.84);
        std::vector<uint8_t> t{
            0x02, uint8_t(addr), 0x05, 0x00, uint8_t(control), uint8_t((w >> 8) & 0xFF), uint8_t(w & 0xFF),
            0x03, 0xE8,          0};
        // The last byte starts at 0 and becomes the XOR of the nine before it; for address 1,
        // control 6 and 10 % that is 0x8B.
        for (int i = 0; i < 9; ++i)
            t[9] ^= t[size_t(i)];
        return Hex(t);
    };
    sim.SetActuatorsOut(true);
    ASSERT_EQ(client->Value(Device::Carrier, "MOTORCMD", telegram(1, 6, 10)), "1");
    EXPECT_EQ(sim.Carrier().state, 12);
    sim.Advance(1000);
    // 10 % of 150 cm/s is 15 cm in one second, from 36 cm. A start delay of 100 ms would cost 1.5
    // cm and break the tolerance, so the drive moves at once.
    EXPECT_NEAR(sim.Carrier().positionCm, 36 + 15, 0.5);
    ASSERT_EQ(client->Value(Device::Carrier, "MOTORCMD", telegram(1, 2, 0)), "1");
    EXPECT_EQ(sim.Carrier().state, 0);
    // Two bytes are no complete telegram, so the command is refused.
    EXPECT_EQ(client->Value(Device::Carrier, "MOTORCMD", "0201"), "0");
}

TEST(MotionRealTime, SpeedFactorScalesTheMove)
{
    auto opt = TestOptions(false);
    opt.speed = 50;
    ControllerSim sim(opt);
    ASSERT_TRUE(sim.Start());
    Client client(sim);
    // Timed from before the command: its reply may come late on a busy machine.
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(client.Value(Device::Lift, "GO", "F=1"), "1");
    ASSERT_TRUE(sim.WaitFor([&] { return sim.Lift().state == 16; }, 5000));
    const double realMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    // 8550 ms at factor 50 are 171 ms, so between about 120 and 513 ms of real time is accepted.
    EXPECT_GT(realMs, 8550 / 50.0 * 0.7);
    EXPECT_LT(realMs, 8550 / 50.0 * 3);
    // The STATE reply follows the simulated truth.
    EXPECT_EQ(client.Value(Device::Lift, "STATE", "Z").substr(0, 3), "S10");
}
