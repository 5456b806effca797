// Whole cargo operations through the planner, the running control thread and the simulator,
// recorded in a database of their own.

#include "cargo_sim_fixture.h"

#include <gtest/gtest.h>

using namespace cargotest;

namespace
{

using Op = CARGO_OPERATION;

class CargoE2E : public CargoSimTest
{
protected:
    // The rig gets an address prefix that the fault suites and the headless planner do not use, so
    // the suites do not meet on one address.
    void SetUp() override { SetUpRig("127.0.41."); }
};

TEST_F(CargoE2E, Initialisation)
{
    // The lift starts on floor 2, so finding it on floor 0 with the carrier aboard shows that the
    // initialisation really moved the machinery.
    sim->SetLiftFloor(2);
    sim->SetCarrier(36, 2);
    ASSERT_TRUE(P().StartInitOperation());
    ASSERT_TRUE(WaitEnded());
    EXPECT_EQ(host.ended, std::vector<bool>{true});
    EXPECT_TRUE(M().Initialised);
    EXPECT_EQ(host.stateText, "Инициализация успешно завершена");
    EXPECT_EQ(sim->Lift().floor, 0);
    EXPECT_TRUE(sim->Carrier().onLift);
    ExpectAgreement();
    ExpectOperationRows(1);
    EXPECT_EQ(Sql("select oper from wms.operations"), "1");
}

TEST_F(CargoE2E, PutFromTheLoadingZoneThenGetItBack)
{
    OnLoadingZone(57);
    ASSERT_TRUE(P().StartPutCargo(57, 0, 300));
    // Taken before the wait: the planner picks the storage place at the start, and
    // CurrentOperation holds that put, not the step running at the moment.
    const WHPOS target = M().CurrentOperation.Pos;
    ASSERT_TRUE(WaitEnded());
    EXPECT_EQ(host.ended, std::vector<bool>{true});
    EXPECT_EQ(M().GetCargoNumberAt(target.x, target.y, target.z), 57);
    EXPECT_EQ(M().Loading1.Cargo.Number.Load(), 0);
    ExpectAgreement("put");
    ExpectOperationRows(1);
    // The row of a put carries cargo 0, while the row of the get below carries 57; the weight is
    // looked up in wms.cargo.
    EXPECT_EQ(Sql("select cargo from wms.operations"), "0");
    EXPECT_EQ(Sql("select cargoweight from wms.cargo where cargonumber = 57"), "300");

    ASSERT_TRUE(P().StartGetCargo(57, 0));
    // host.ended collects results over the whole test, so this waits for a count of two, not for
    // one more.
    ASSERT_TRUE(WaitEnded(2));
    EXPECT_EQ(host.ended, (std::vector<bool>{true, true}));
    EXPECT_EQ(M().Loading1.Cargo.Number.Load(), 57);
    ExpectAgreement("get");
    ExpectOperationRows(2);
    EXPECT_EQ(Sql("select cargo from wms.operations where oper = 6"), "57");
    EXPECT_EQ(host.videoEvents, (std::vector<std::pair<bool, int>>{{false, 57}}));
}

TEST_F(CargoE2E, TakeBehindABlockingPallet)
{
    M().Initialised = true;
    Place(WHPOS(0, 0, 1), 10);
    // Pallet 10 stands at depth 0 and pallet 12 at depth 2 of the same row and floor, so 10 must
    // be moved before 12 can be taken.
    Place(WHPOS(0, 2, 1), 12);
    ASSERT_TRUE(P().StartGetCargo(12, 0));
    ASSERT_TRUE(WaitEnded());
    EXPECT_EQ(host.ended, std::vector<bool>{true});
    EXPECT_EQ(M().Loading1.Cargo.Number.Load(), 12);
    WHPOS moved;
    ASSERT_TRUE(M().FindCargo(10, moved));
    EXPECT_NE(moved, WHPOS(0, 0, 1));
    EXPECT_TRUE(M().FindBlockingCargo(0, 2, 1).IsNone() || moved.x != 0 || moved.z != 1);
    ExpectAgreement();
    ExpectOperationRows(1);
}

TEST_F(CargoE2E, ReorderMovesOrdinaryPalletsOutOfTheOperativeZone)
{
    S().UseOperative = true;
    M().Initialised = true;
    // Pallet 60 is an ordinary number in the operative zone and must go to depth 2 or more; pallet
    // 3 is an operative number and has to stay where it is.
    Place(WHPOS(1, 0, 0), 60);
    Place(WHPOS(0, 1, 1), 3);
    ASSERT_TRUE(P().StartReorder());
    ASSERT_TRUE(WaitEnded());
    EXPECT_EQ(host.ended, std::vector<bool>{true});
    EXPECT_EQ(M().CountToReorder(), 0);
    WHPOS at;
    ASSERT_TRUE(M().FindCargo(60, at));
    EXPECT_GE(at.y, 2);
    EXPECT_EQ(M().GetCargoNumberAt(0, 1, 1), 3);
    ExpectAgreement();
    ExpectOperationRows(1);
}

TEST_F(CargoE2E, UnpackerCycleReturnsThePalletToTheUnpacker)
{
    S().UseRaspak = true;
    M().Initialised = true;
    OnUnpacker(8);
    ASSERT_TRUE(P().StartUnpackerCycle(2));
    ASSERT_TRUE(WaitEnded());
    EXPECT_EQ(host.ended, std::vector<bool>{true});
    EXPECT_EQ(M().UnpackerPlace.Cargo.Number.Load(), 8);
    ASSERT_EQ(sim->UnpackerLog().size(), 1u);
    // Argument 2 of the cycle reaches the unpacker as an operation whose last field is 1.
    EXPECT_EQ(rig->unpacker.done, UNPACKER_OP(false, true, 1));
    ExpectAgreement();
    ExpectOperationRows(1);
}

TEST_F(CargoE2E, PutWithReturnOfTheMachineryEndsInitialised)
{
    // With this setting the put ends with an initialisation of the machinery, hence the same final
    // lift and carrier state as after a plain initialisation.
    S().DoReturnCargo = true;
    M().Initialised = true;
    OnLoadingZone(58);
    ASSERT_TRUE(P().StartPutCargo(58, 0, 100));
    ASSERT_TRUE(WaitEnded());
    EXPECT_EQ(host.ended, std::vector<bool>{true});
    EXPECT_EQ(sim->Lift().floor, 0);
    EXPECT_TRUE(sim->Carrier().onLift);
    ExpectAgreement();
}

} // namespace
