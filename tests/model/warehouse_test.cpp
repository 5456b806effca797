/*
 * Checks the WAREHOUSE model in memory: its layout, stops, pallet numbers, free counts, copies and
 * use from two threads. Many tests draw a small rack with DrawWarehouse, where each inner list is
 * a floor, each string a row and each character a place in depth, and the drawn pallets are
 * numbered from 100. The model reads the fixture's setup through a pointer, so flags changed after
 * drawing take effect in the next call.
 */
#include <thread>

#include <gtest/gtest.h>

#include "model_fixture.h"

using vexa3::test::DefaultSetup;
using vexa3::test::DrawWarehouse;

namespace {

// Leaves the model unbuilt, so a test has to build or draw the rack it needs. The setup is
// declared first because members are initialised in that order and wh takes its address.
class Warehouse : public ::testing::Test {
protected:
    Warehouse() : setup(DefaultSetup()), wh(&setup) {}

    SETUP_PARAMS setup;
    WAREHOUSE wh;
};

TEST_F(Warehouse, NewModel)
{
    EXPECT_EQ(wh.PlaceCount(), 0);
    EXPECT_EQ(wh.Size, WHPOS(-1, -1, -1));
    // The special places live outside the grid under negative coordinates, and their y tells them
    // apart. The same values select them in GetStopY.
    EXPECT_EQ(wh.Loading1.Pos, WHPOS(-1, -1, 0));
    EXPECT_EQ(wh.UnpackerPlace.Pos, WHPOS(-1, -2, 0));
    EXPECT_EQ(wh.Gripper.Pos, WHPOS(-1, -3, 0));
    EXPECT_EQ(wh.Loading2.Pos, WHPOS(-1, -4, 0));
    EXPECT_EQ(wh.Gripper.Kind, 2);
    EXPECT_TRUE(wh.FetchSource.IsNone());
    EXPECT_TRUE(wh.NeedRedraw);
    EXPECT_EQ(wh.OperationRecordId, -1);
    EXPECT_TRUE(wh.Stack.IsEmpty());
}

TEST_F(Warehouse, BuildLaysOutPlacesInFloorRowPlaceOrder)
{
    ASSERT_TRUE(wh.Build(12, 10, 3));
    EXPECT_EQ(wh.PlaceCount(), 360);
    // The index runs through places first, then rows, then floors: (2 * 12 + 5) * 10 + 7 = 297 is
    // place 7 of row 5 on floor 2.
    const PALETA *p = wh.GetPlaceByIndex((2 * 12 + 5) * 10 + 7);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Pos, WHPOS(5, 7, 2));
    EXPECT_EQ(p->Kind, 2);
    EXPECT_EQ(p->StopX, 6);
    EXPECT_EQ(p->StopY, 8);
    EXPECT_EQ(wh.GetPlace(WHPOS(5, 7, 2)), p);
    EXPECT_EQ(wh.GetPlaceByIndex(360), nullptr);
    EXPECT_EQ(wh.GetPlaceByIndex(-1), nullptr);
    EXPECT_EQ(wh.GetPlace(WHPOS(12, 0, 0)), nullptr);
    EXPECT_EQ(wh.GetPlace(WHPOS::Gripper()), &wh.Gripper);
}

TEST_F(Warehouse, AbsurdSizesAreClampedOrRefused)
{
    struct Case {
        int x, y, z;
        bool built;
        WHPOS size;
    };
    // The order matters. Axes below 1 are raised to 1 and a single large axis is cut to its limit,
    // but the last size is refused as a whole, so it must show the size left by the case before
    // it.
    const Case cases[] = {
        {0, 5, 2, true, {1, 5, 2}},
        {-7, -1, 0, true, {1, 1, 1}},
        {10000, 3, 1, true, {MaxSizeX, 3, 1}},
        {10000, 10000, 10000, false, {MaxSizeX, 3, 1}},   // refused: the model keeps what it had
    };
    for (const Case &c : cases) {
        EXPECT_EQ(wh.Build(c.x, c.y, c.z), c.built) << c.x << "," << c.y << "," << c.z;
        EXPECT_EQ(wh.Size, c.size);
        EXPECT_EQ(wh.PlaceCount(), wh.Size.x * wh.Size.y * wh.Size.z);
    }
}

TEST_F(Warehouse, SpecialPlacesKeepTheirPalletsAcrossBuild)
{
    wh.Gripper.SetCargo(77, 100);
    wh.Loading1.SetCargo(78, 100);
    wh.Build(2, 2, 1);
    EXPECT_EQ(wh.Gripper.Cargo.Number, 77);
    EXPECT_EQ(wh.Loading1.Cargo.Number, 78);
}

TEST_F(Warehouse, Stops)
{
    ASSERT_TRUE(wh.Build(4, 3, 2));
    wh.LoadingStopX = 11;
    wh.LoadingStopY = 12;
    wh.Loading2StopX = 21;
    wh.Loading2StopY = 22;
    wh.RaspakStopY = 31;
    EXPECT_EQ(wh.GetStopX(WHPOS::Unpacker()), 11);
    EXPECT_EQ(wh.GetStopX(WHPOS::Loading1()), 11);
    EXPECT_EQ(wh.GetStopX(WHPOS::Loading2()), 21);
    // Row 9 does not exist in a rack of four rows, and X has no fallback: the answer is -1, while
    // an absent depth in GetStopY still gives y + 1.
    EXPECT_EQ(wh.GetStopX(WHPOS(9, 0, 0)), -1);
    EXPECT_EQ(wh.GetStopY(-1, 0), 12);
    EXPECT_EQ(wh.GetStopY(-2, 0), 31);
    EXPECT_EQ(wh.GetStopY(-3, 0), -1);
    EXPECT_EQ(wh.GetStopY(-4, 0), 22);
    EXPECT_EQ(wh.GetStopY(4, 0), 5);   // no such place: y + 1

    wh.SetRowStopX(2, 1, 40);
    // A negative row is ignored and does not reach the special places.
    wh.SetRowStopX(-1, 1, 99);
    EXPECT_EQ(wh.GetRowStopX(2, 1), 40);
    // The stop belongs to the whole row on one floor, so a deeper place has it too, while the same
    // row on floor 0 keeps its default 3.
    EXPECT_EQ(wh.GetPlace(WHPOS(2, 2, 1))->StopX, 40);
    EXPECT_EQ(wh.GetRowStopX(2, 0), 3);
    wh.SetStopY(1, 0, 50);
    wh.SetStopY(-1, 0, 99);
    // Read through row 3 to show that a Y stop is set across all rows of the floor. Floor 1 keeps
    // the default 2.
    EXPECT_EQ(wh.GetPlace(WHPOS(3, 1, 0))->StopY, 50);
    EXPECT_EQ(wh.GetStopY(1, 0), 50);
    EXPECT_EQ(wh.GetStopY(1, 1), 2);
}

TEST_F(Warehouse, NormalizeKinds)
{
    DrawWarehouse(wh, {{".#.3", "...."}});
    wh.NormalizeKinds();
    // The 0 at place 1 makes everything behind it in that row 0, including the place drawn as 3.
    // The second row is untouched.
    const int expected[] = {2, 0, 0, 0, 2, 2, 2, 2};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(wh.GetPlaceByIndex(i)->Kind, expected[i]) << i;
}

TEST_F(Warehouse, FindCargoSearchesTheGridOnly)
{
    DrawWarehouse(wh, {{"..", ".P"}, {"P.", ".."}});   // 100 at (1,1,0), 101 at (0,0,1)
    WHPOS pos;
    EXPECT_TRUE(wh.FindCargo(101, pos));
    EXPECT_EQ(pos, WHPOS(0, 0, 1));
    wh.Gripper.SetCargo(555, 0);
    // A recognisable value, to show that a failed search leaves the caller's position alone.
    pos = WHPOS(3, 3, 3);
    EXPECT_FALSE(wh.FindCargo(555, pos));
    EXPECT_EQ(pos, WHPOS(3, 3, 3));
    EXPECT_EQ(wh.GetCargoNumberAt(1, 1, 0), 100);
    // A position outside the grid gives 0, just like an empty place.
    EXPECT_EQ(wh.GetCargoNumberAt(5, 1, 0), 0);
}

TEST_F(Warehouse, MaxCargoNumber)
{
    struct Case {
        int x, y, z;
        bool operative;
        int max;
    };
    // With the operative zone on, the first two places of a row are operative and ordinary numbers
    // start after 54. The limit must cover every ordinary place: 5 rows of 8 such places need 54 +
    // 40 = 94. In the 1x1x1 rack the only place is operative, which leaves 54.
    const Case cases[] = {
        {12, 10, 3, true, 342},   // the given numbers for the default rack
        {12, 10, 3, false, 351},
        {20, 10, 3, true, 582},   // the formula already covers the ordinary places
        {5, 10, 1, true, 54 + 40},   // formula 44: raised so 40 ordinary places get numbers
        {5, 10, 3, true, 54 + 120},
        {1, 1, 1, true, 54},
        {1, 1, 1, false, 1},
    };
    for (const Case &c : cases) {
        setup.UseOperative = c.operative;
        ASSERT_TRUE(wh.Build(c.x, c.y, c.z));
        EXPECT_EQ(wh.GetMaxCargoNumber(), c.max) << c.x << "x" << c.y << "x" << c.z;
    }
}

TEST_F(Warehouse, EveryOrdinaryPlaceCanBeNumberedInASmallRack)
{
    ASSERT_TRUE(wh.Build(5, 10, 1));
    for (int i = 0; i < wh.PlaceCount(); ++i) {
        PALETA *p = wh.GetPlaceByIndex(i);
        if (p->IsOperativePlace(setup))
            continue;
        const int n = wh.NextFreeCargoNumber();
        // Catches a 0 as well, which would mean that the numbers ran out before the 40 ordinary
        // places did.
        ASSERT_GE(n, 55) << "place " << i;
        p->SetCargoNumber(n);
    }
    EXPECT_EQ(wh.NextFreeCargoNumber(), 0);   // no free ordinary place left
}

TEST_F(Warehouse, NextFreeCargoNumberSkipsTheSpecialPlaces)
{
    DrawWarehouse(wh, {{"....", "...."}});
    setup.UseOperative = false;
    wh.GetPlace(WHPOS(0, 0, 0))->SetCargoNumber(1);
    wh.Loading1.SetCargoNumber(2);
    wh.Gripper.SetCargoNumber(3);
    // 1 is taken in the grid, 2 in the loading zone and 3 in the gripper, so 4 is the first number
    // held nowhere.
    EXPECT_EQ(wh.NextFreeCargoNumber(), 4);
    setup.UseOperative = true;
    wh.Loading2.SetCargoNumber(55);
    // Ordinary numbers now start at 55, which the second loading zone holds. Operative numbers
    // still start at 1, with 1 to 3 taken.
    EXPECT_EQ(wh.NextFreeCargoNumber(), 56);
    EXPECT_EQ(wh.NextFreeOperativeCargoNumber(), 4);
}

TEST_F(Warehouse, NoOperativeNumberWhenTheOperativeZoneIsFull)
{
    DrawWarehouse(wh, {{"PP..", "PP.."}});   // numbers 100..103
    EXPECT_EQ(wh.GetFreeOperativeCount(), 0);
    // Numbers below 55 are unused, but without a free operative place the answer is 0. The
    // ordinary places are still free and get 55.
    EXPECT_EQ(wh.NextFreeOperativeCargoNumber(), 0);
    EXPECT_EQ(wh.NextFreeCargoNumber(), 55);
}

TEST_F(Warehouse, CountsAndReorder)
{
    DrawWarehouse(wh, {{"P...", "#...", ".P.#"}, {"....", "....", "...."}});
    // Row 1's deeper places still count: NormalizeKinds has not run.
    EXPECT_EQ(wh.GetFloorFreeCount(0), 2 + 2 + 1);
    // Places 0 and 1 of each row are operative. One of them is taken by a pallet in rows 0 and 2
    // and blocked in row 1, so each row adds one.
    EXPECT_EQ(wh.GetFloorFreeOperativeCount(0), 1 + 1 + 1);
    EXPECT_EQ(wh.CountOperativeOccupied(0), 2);
    EXPECT_EQ(wh.CountRowOperativeCargo(2, 0), 1);
    EXPECT_EQ(wh.CountRowFreeNonOperative(2, 0), 1);
    EXPECT_EQ(wh.CountRowFreeOperative(2, 0), 1);
    EXPECT_EQ(wh.GetFloorFreeCount(7), 0);
    EXPECT_EQ(wh.GetFreeCount(), 5 + 6);
    EXPECT_EQ(wh.GetFreeOperativeCount(), 3 + 6);
    EXPECT_FALSE(wh.IsFloorNearlyFull(1));
    // pallets 100 and 101 are ordinary numbers on operative places
    EXPECT_EQ(wh.CountToReorder(), 2);
    EXPECT_EQ(wh.FindToReorder(), WHPOS(0, 0, 0));
    // 5 is an operative number, so this pallet now fits its place and the search moves on to the
    // next one in grid order.
    wh.GetPlace(WHPOS(0, 0, 0))->SetCargoNumber(5);
    EXPECT_EQ(wh.FindToReorder(), WHPOS(2, 1, 0));

    setup.UseOperative = false;
    EXPECT_EQ(wh.CountToReorder(), 0);
    EXPECT_EQ(wh.GetFreeOperativeCount(), 0);
    EXPECT_EQ(wh.CountOperativeOccupied(0), 0);
}

TEST_F(Warehouse, FindBlockingCargo)
{
    DrawWarehouse(wh, {{".P.P."}});
    EXPECT_TRUE(wh.FindBlockingCargo(0, 0, 0).IsNone());
    EXPECT_TRUE(wh.FindBlockingCargo(0, 1, 0).IsNone());
    // Pallets at places 1 and 3 both stand before place 4, and the one with the lowest place is
    // returned. A pallet on the asked place itself does not count, as the line above shows.
    EXPECT_EQ(wh.FindBlockingCargo(0, 4, 0), WHPOS(0, 1, 0));
}

TEST_F(Warehouse, ChangeClosureAndClearing)
{
    DrawWarehouse(wh, {{"P!P"}});
    int calls = 0;
    for (int i = 0; i < wh.PlaceCount(); ++i)
        wh.GetPlaceByIndex(i)->OnChange = [&](PALETA &p) {
            ++calls;
            // The notification runs after the new number is stored, so the closure already sees 0.
            EXPECT_EQ(p.Cargo.Number, 0);
        };
    wh.ClearCargo();
    EXPECT_EQ(calls, 2);   // only the places whose number changed
    EXPECT_EQ(wh.GetPlace(WHPOS(0, 2, 0))->Cargo.Weight, 0);
    wh.ClearProblems();
    EXPECT_EQ(wh.GetPlace(WHPOS(0, 1, 0))->Problem, 0);
}

TEST_F(Warehouse, LoadingPlace)
{
    EXPECT_EQ(wh.GetLoadingPlace(), &wh.Loading1);
    wh.UseLoadingPaleta2 = true;
    // The second zone needs both the model's switch and the setting; either one alone is not
    // enough here.
    EXPECT_EQ(wh.GetLoadingPlace(), &wh.Loading1);   // without the second zone in the settings
    setup.UseLoading2 = true;
    EXPECT_EQ(wh.GetLoadingPlace(), &wh.Loading2);
}

TEST_F(Warehouse, CopyIsIndependent)
{
    DrawWarehouse(wh, {{"P.."}});
    ASSERT_TRUE(wh.Stack.Push(CARGO_OPERATION(5, WHPOS(0, 2, 0))));
    wh.Errors.Add(115);
    WAREHOUSE copy(wh);
    // Changing the copy's grid and stack must not reach the original, while the pushed operation
    // and the error made before copying are carried over.
    copy.GetPlace(WHPOS(0, 0, 0))->SetCargoNumber(0);
    ASSERT_TRUE(copy.Stack.Push(CARGO_OPERATION(6)));
    EXPECT_EQ(wh.GetCargoNumberAt(0, 0, 0), 100);
    EXPECT_EQ(wh.Stack.Count(), 1);
    EXPECT_EQ(copy.Stack.Count(), 2);
    EXPECT_EQ(copy.Errors.GetLast(), 115);
}

// The control thread changes numbers and errors while the UI thread plans.
// Run under ThreadSanitizer (./test.sh --tsan) this proves the locking.
TEST_F(Warehouse, ControlThreadAndUiThreadShareTheModel)
{
    // Built before the thread starts, so the grid is not laid out anew while both threads use it.
    ASSERT_TRUE(wh.Build(12, 10, 3));
    std::atomic<bool> stop{false};
    std::thread control([&] {
        int i = 0;
        while (!stop) {
            PALETA *p = wh.GetPlaceByIndex(i % wh.PlaceCount());
            p->SetCargo(p->HasCargo() ? 0 : 1000 + i, 10);
            wh.Errors.Add(i);
            CARGO_OPERATION top;
            // The other thread may pop the operation between these two calls, so the result of the
            // replacement is ignored.
            if (wh.Stack.Top(top))
                (void)wh.Stack.ReplaceTop(top);
            wh.NeedRedraw = true;
            ++i;
        }
    });
    // No results are checked, since they depend on how the threads interleave. The loop only makes
    // reads, stack changes and error clearing overlap with the writer.
    for (int i = 0; i < 300; ++i) {
        const WHPOS chosen = wh.ChoosePutPlace(WHPOS::Loading1(), WHPOS(), false);
        (void)chosen;
        WHPOS pos;
        wh.FindCargo(1000 + i, pos);
        if (wh.Stack.Push(CARGO_OPERATION(5)))
            wh.Stack.Pop();
        wh.Errors.Clear(false);
    }
    // The thread uses stop and wh by reference, so it has to end before they go away. Destroying a
    // std::thread that was not joined would also terminate the program.
    stop = true;
    control.join();
}

} // namespace
