/*
 * Checks which free place the rack model picks for a pallet and what cost it leaves on the places
 * it considered. The fixture tests draw small racks as text and compare costs worked out by hand;
 * the random test runs a search on one copy of a rack and Reference, a second reading of the same
 * rules, on another. Input also travels through shared state: the settings record, the pallet
 * being fetched in FetchSource, and the Cost of each place. Costs stay in the model after a
 * search, so they must be checked before the next one.
 */
#include "model_fixture.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <random>

using vexa3::test::DefaultSetup;
using vexa3::test::DrawWarehouse;

namespace
{

const WHPOS None;
const WHPOS FromLoading1 = WHPOS::Loading1();

class PlaceSelection : public ::testing::Test
{
protected:
    // The operative zone is off here, so tests that need it switch it on before they search.
    PlaceSelection() : setup(DefaultSetup()), wh(&setup) { setup.UseOperative = false; }

    int CostAt(int x, int y, int z) { return wh.GetPlace(WHPOS(x, y, z))->Cost; }
    // Every place other than the listed candidates has cost 0.
    void ExpectOnlyCosts(const std::vector<std::pair<WHPOS, int>> &costs)
    {
        for (int i = 0; i < wh.PlaceCount(); ++i) {
            const PALETA *p = wh.GetPlaceByIndex(i);
            int expected = 0;
            for (const auto &[pos, cost] : costs)
                if (pos == p->Pos)
                    expected = cost;
            EXPECT_EQ(p->Cost, expected) << "place " << p->Pos.x << "," << p->Pos.y << "," << p->Pos.z;
        }
    }

    // Must stay declared before wh: members are built in this order, and wh is given the address
    // of setup.
    SETUP_PARAMS setup;
    WAREHOUSE wh;
};

TEST_F(PlaceSelection, EmptyDefaultRackTakesTheDeepestPlaceOfRowZero)
{
    ASSERT_TRUE(wh.Build(12, 10, 3));
    EXPECT_EQ(wh.ChoosePutPlace(FromLoading1, None, false), WHPOS(0, 9, 0));
    EXPECT_EQ(CostAt(0, 9, 0), 60); // depth 30 + kind 30
    EXPECT_EQ(CostAt(1, 9, 0), 61); // + travel 1
    // floor 1: floor change 6, travel (5/2+1)*(0+0), floor 3*1
    EXPECT_EQ(CostAt(0, 9, 1), 69);
    // A row offers one candidate, its deepest reachable place, so the free place in front of it
    // keeps cost 0.
    EXPECT_EQ(CostAt(0, 8, 0), 0);
}

TEST_F(PlaceSelection, UnbuiltModelFindsNothing)
{
    EXPECT_EQ(wh.ChoosePutPlace(FromLoading1, None, false), None);
    EXPECT_EQ(wh.ChooseOperativePlace(FromLoading1, None), None);
    // Without a fetch source the free-way search gives up at once; setting one makes the unbuilt
    // rack the reason for the empty answer.
    wh.FetchSource = WHPOS(0, 3, 0);
    EXPECT_EQ(wh.ChooseFreeWayPlace(WHPOS(0, 2, 0), None), None);
}

TEST_F(PlaceSelection, PlainRowWalks)
{
    DrawWarehouse(wh, {{
                          "...P......", // row 0: place 2
                          ".!.P......", // row 1: a problem in the walk spoils the row
                          "...X......", // row 2: so does a problem on the stopping pallet
                          "...P.!....", // row 3: a problem behind the pallet is not visited
                          "P.........", // row 4: blocked at the front
                          "....#.....", // row 5: unused from place 4 on: place 3
                      }});
    // Depth costs 3 * 10 * (10 - y): place 3 gives 210 and place 2 gives 240. Row 5 therefore wins
    // with 245 against 270 for row 0 and 273 for row 3.
    EXPECT_EQ(wh.ChoosePlacePlain(FromLoading1, None), WHPOS(5, 3, 0));
    ExpectOnlyCosts(
        {{WHPOS(0, 2, 0), 240 + 0 + 30}, {WHPOS(3, 2, 0), 240 + 3 + 30}, {WHPOS(5, 3, 0), 210 + 5 + 30}});
}

TEST_F(PlaceSelection, PlainKeepsAReserveUnlessSomethingIsFetched)
{
    DrawWarehouse(wh, {{
                          "...P",
                          "PPPP",
                          "PPPP",
                      }});
    // 3 free places = SizeY - 1: nothing is chosen.
    EXPECT_EQ(wh.ChoosePlacePlain(FromLoading1, None), None);
    // A fetch in progress lifts the reserve rule. It also takes row 2 out of the search, and row 1
    // is blocked at the front, which leaves row 0.
    wh.FetchSource = WHPOS(2, 3, 0);
    EXPECT_EQ(wh.ChoosePlacePlain(FromLoading1, None), WHPOS(0, 2, 0));
    // nearly full floor 200 + depth 3*4*2 + kind 30
    EXPECT_EQ(CostAt(0, 2, 0), 254);
}

TEST_F(PlaceSelection, ExcludedAndFetchedRowsAreSkipped)
{
    DrawWarehouse(wh, {{
                          "....",
                          "....",
                          "....",
                      }});
    wh.FetchSource = WHPOS(1, 2, 0);
    // Exclusion works on the whole row of a floor and ignores y, so (0, 3, 0) rules out all of row
    // 0. Row 1 is the fetched one, and row 2 remains with 12 + 1 + 30 = 43.
    EXPECT_EQ(wh.ChoosePlacePlain(WHPOS(1, 2, 0), WHPOS(0, 3, 0)), WHPOS(2, 3, 0));
    // fetched: same floor, no floor change; depth 12 + travel 1 + kind 30
    ExpectOnlyCosts({{WHPOS(2, 3, 0), 43}});
}

TEST_F(PlaceSelection, EqualCostsGoToTheLowerFloor)
{
    DrawWarehouse(wh, {
                          {"....", "PPPP", "PPPP", "PPPP", "PPPP"},
                          {"PPPP", "PPPP", "PPPP", "PPPP", "...."},
                      });
    // Starting on floor 1 makes the floor change paid by floor 0 equal to the travel and floor
    // terms paid by floor 1, which produces the tie.
    const WHPOS from(0, 0, 1);
    EXPECT_EQ(wh.ChoosePlacePlain(from, None), WHPOS(0, 3, 0));
    // floor 0: floor change 6 + depth 12 + travel 3*(0+0) + kind 30
    // floor 1: depth 12 + travel 4 + floor 2 + kind 30
    ExpectOnlyCosts({{WHPOS(0, 3, 0), 48}, {WHPOS(4, 3, 1), 48}});
}

TEST_F(PlaceSelection, KindAndWeightTerms)
{
    setup.WeightCrit = 5;
    DrawWarehouse(wh, {
                          {"PPPP", "PPPP", "PPPP"},
                          {"...1", "...3", "...W"},
                      });
    // The chosen place is not looked at; the call is made for the costs it leaves behind.
    wh.ChoosePlacePlain(FromLoading1, None);
    // floor 1: floor change 6 + depth 12 + travel 3*x + floor (2+0)*1
    EXPECT_EQ(CostAt(0, 3, 1), 6 + 12 + 0 + 2 + 100);
    EXPECT_EQ(CostAt(1, 3, 1), 6 + 12 + 3 + 2 + 0);
    EXPECT_EQ(CostAt(2, 3, 1), 6 + 12 + 6 + 2 + 30 + 5); // 300 kg recorded: z * WeightCrit
}

TEST_F(PlaceSelection, NonOperativeWalksPastPalletsInTheOperativeZone)
{
    setup.UseOperative = true;
    DrawWarehouse(wh, {{
                          "P.........", // place 0 taken: still place 9, 30 dearer
                          "..........",
                          "..P.......", // the candidate would be operative place 1
                      }});
    // Row 0 is reached past the pallet on place 0, which adds 30 and gives 90, so row 1 wins with
    // 61. In row 2 the walk stops at place 2 and steps back to place 1, which lies in the
    // operative zone and is dropped.
    EXPECT_EQ(wh.ChoosePutPlace(FromLoading1, None, false), WHPOS(1, 9, 0));
    ExpectOnlyCosts({{WHPOS(0, 9, 0), 30 + 0 + 30 + 30}, {WHPOS(1, 9, 0), 30 + 1 + 30}});

    // The free-front search ignores rows whose front holds a pallet.
    EXPECT_EQ(wh.ChooseNonOperativePlaceFreeFront(FromLoading1, None), WHPOS(1, 9, 0));
    ExpectOnlyCosts({{WHPOS(1, 9, 0), 61}});
}

TEST_F(PlaceSelection, FreeFrontWithoutOperativeZoneIsThePlainSearch)
{
    DrawWarehouse(wh, {{"P...", "...."}});
    EXPECT_EQ(wh.ChooseNonOperativePlaceFreeFront(FromLoading1, None), WHPOS(1, 3, 0));
}

TEST_F(PlaceSelection, OperativePlaceFromTheLoadingZone)
{
    setup.UseOperative = true;
    DrawWarehouse(wh, {
                          // floor 0: 2 free operative places: no candidate from a special place
                          {"PP....", "PP....", "......"},
                          // floor 1: 5 free operative places
                          {"......", "P.....", "......"},
                      });
    // Special places have a negative x, so travel is measured from row 0 of floor 0. Row 0 of
    // floor 1 totals 300 and row 2 totals 306.
    EXPECT_EQ(wh.ChoosePutPlace(FromLoading1, None, true), WHPOS(0, 1, 1));
    // depth 3*6*5 + travel 3*(0+x) + floor change 1+199 + floor 2 + 2 * 4 free ordinary places;
    // row 1 stops at the pallet on place 0
    ExpectOnlyCosts({{WHPOS(0, 1, 1), 90 + 0 + 200 + 2 + 8}, {WHPOS(2, 1, 1), 90 + 6 + 200 + 2 + 8}});

    // From a grid place the floor rule does not apply.
    EXPECT_EQ(wh.ChooseOperativePlace(WHPOS(2, 5, 0), None), WHPOS(2, 1, 0));
    EXPECT_EQ(CostAt(2, 1, 0), 90 + 0 + 0 + 0 + 2 * 4);
}

TEST_F(PlaceSelection, FreeWayNeedsOneToFourPalletsInFront)
{
    setup.UseOperative = true;
    DrawWarehouse(wh, {{
                          "PPPPPP..",
                          "........",
                      }});
    wh.FetchSource = WHPOS(0, 5, 0);
    EXPECT_EQ(wh.ChooseFreeWayPlace(WHPOS(0, 4, 0), None), None); // 5 in front
    wh.FetchSource = WHPOS(0, 4, 0);
    // Four pallets stand in front of place 4, the largest number still accepted. Row 1 is free to
    // the end: 3 * 8 * (8 - 7) = 24 for depth, plus 1 for travel.
    EXPECT_EQ(wh.ChooseFreeWayPlace(WHPOS(0, 3, 0), None), WHPOS(1, 7, 0));
    ExpectOnlyCosts({{WHPOS(1, 7, 0), 24 + 1}});
    // A blocking pallet outside the fetched row, or in the operative zone, gets nothing.
    EXPECT_EQ(wh.ChooseFreeWayPlace(WHPOS(1, 3, 0), None), None);
    EXPECT_EQ(wh.ChooseFreeWayPlace(WHPOS(0, 1, 0), None), None);
}

TEST_F(PlaceSelection, FreeWayFallsBackToTheOperativeZone)
{
    setup.UseOperative = true;
    DrawWarehouse(wh, {{
                          "..PP....", // fetched pallet at place 4, two in front
                          "..PPPPPP", // nothing free from place 2 on
                          "P.......", // front taken
                      }});
    wh.FetchSource = WHPOS(0, 4, 0);
    const WHPOS chosen = wh.ChooseFreeWayPlace(WHPOS(0, 3, 0), None);
    // The first pass looks from place 2 inwards and finds no candidate, so the operative search
    // runs. It skips the fetched row 0 and is stopped at the front of row 2, leaving place 1 of
    // row 1.
    EXPECT_EQ(chosen, WHPOS(1, 1, 0));
    // depth 3*8*7 + travel 1 + 10 * 0 free ordinary + 50 for two free operative places
    EXPECT_EQ(CostAt(1, 1, 0), 168 + 1 + 50);
    EXPECT_EQ(chosen, wh.ChooseOperativePlace(WHPOS(0, 3, 0), None));
}

// ---- the searches against a literal reading of their rules

enum class Search { Plain, NonOperative, FreeFront, Operative, FreeWay };

int KindCost(int kind)
{
    // Kind 1 is the dearest at 100, kind 2 costs 30, and kind 3 adds nothing.
    return kind == 1 ? 100 : kind == 2 ? 30 : 0;
}

// Walk of one row by the stop rule; returns the candidate or -1.
template <typename Stops> int RefWalk(WAREHOUSE &wh, int x, int z, int start, Stops stops)
{
    int last = -1;
    bool stopped = false;
    for (int y = start; y < wh.Size.y; ++y) {
        PALETA *p = wh.GetPlace(WHPOS(x, y, z));
        if (!p)
            return -1;
        last = y;
        // Tested before the stop rule, so a problem on the stopping pallet also spoils the row,
        // while one behind it is not reached.
        if (p->Problem)
            return -1;
        if (stops(*p)) {
            stopped = true;
            break;
        }
    }
    // The loop body does not run when start lies past the row end, for example start 2 in a row of
    // one place.
    if (last < 0)
        return -1;
    // A stop yields the place before the stopping one. Starting at 2 and stopping at 2 gives 1,
    // which is less than start and so counts as no candidate.
    const int candidate = stopped ? last - 1 : wh.Size.y - 1;
    return candidate >= start ? candidate : -1;
}

// Works out the expected answer and leaves the expected costs in wh, following the same order of
// refusals, clearing and costing as the search under test. It reads the settings, FetchSource and
// the counting helpers of the model it is given, so it needs a rack of its own.
WHPOS Reference(WAREHOUSE &wh, Search search, const WHPOS &from, const WHPOS &excluded)
{
    const SETUP_PARAMS &s = wh.Setup();
    const int SX = wh.Size.x, SY = wh.Size.y, SZ = wh.Size.z;
    const bool fetched = wh.FetchSource.z >= 0;
    if (search == Search::FreeFront && !s.UseOperative)
        search = Search::Plain;
    if (search == Search::FreeWay) {
        const WHPOS fs = wh.FetchSource;
        if (!fetched || wh.IsOperativePosition(from.x, from.y) || from.x != fs.x || from.z != fs.z)
            return None;
        // Counts the pallets standing in front of the fetched place; 1 to 4 are accepted.
        int count = 0;
        for (int y = 0; y < fs.y; ++y)
            count += wh.GetCargoNumberAt(fs.x, y, fs.z) != 0;
        if (count == 0 || count > 4)
            return None;
        // Cleared only after the refusals above, so a refused free-way search keeps the costs of
        // an earlier search. The cost comparison in the random test depends on this order.
        wh.ClearCosts();
        int candidates = 0;
        for (int x = 0; x < SX; ++x) {
            const int z = from.z;
            if ((x == excluded.x && z == excluded.z) || (x == fs.x && z == fs.z))
                continue;
            // Both front places must be empty, because the walk starts behind them at place 2.
            if (wh.GetCargoNumberAt(x, 0, z) != 0 || wh.GetCargoNumberAt(x, 1, z) != 0)
                continue;
            const int y = RefWalk(wh, x, z, 2, [](PALETA &p) { return p.Kind == 0 || p.Cargo.Number != 0; });
            if (y < 2)
                continue;
            wh.GetPlace(WHPOS(x, y, z))->Cost = 3 * SY * (SY - y) + std::abs(from.x - x);
            ++candidates;
        }
        if (candidates)
            return wh.LowestCostPlace();
        // Reached when no row gave a candidate. The operative search clears the costs again and
        // applies its own rules.
        return Reference(wh, Search::Operative, from, excluded);
    }

    wh.ClearCosts();
    // A special position is measured from the origin, but from.x itself stays negative and still
    // switches on the loading-zone rules below.
    const WHPOS f = (from.x < 0 || from.z < 0) ? WHPOS(0, 0, 0) : from;
    // Comes after the clearing, unlike the free-way refusals, so a refused plain search leaves all
    // costs at 0.
    if (search == Search::Plain && !fetched && wh.GetFreeCount() <= SY - 1)
        return None;
    int candidates = 0;
    for (int z = 0; z < SZ; ++z) {
        // A floor with three or fewer free places is passed over, unless a pallet is being fetched
        // or the whole rack is down to 3 * SZ free places.
        if ((search == Search::NonOperative || search == Search::FreeFront) &&
            !(fetched || 3 * SZ >= wh.GetFreeCount() || wh.GetFloorFreeCount(z) > 3))
            continue;
        if (search == Search::Operative && !fetched && from.x < 0 && wh.CountOperativeOccupied(z) >= 18)
            continue;
        for (int x = 0; x < SX; ++x) {
            if (x == excluded.x && z == excluded.z)
                continue;
            if (x == wh.FetchSource.x && z == wh.FetchSource.z)
                continue;
            int y = -1;
            switch (search) {
            case Search::Plain:
                y = RefWalk(wh, x, z, 0, [](PALETA &p) { return p.Kind == 0 || p.Cargo.Number != 0; });
                break;
            case Search::NonOperative:
            case Search::FreeFront: {
                int start = 0;
                if (search == Search::FreeFront) {
                    if (wh.GetCargoNumberAt(x, 0, z) != 0 || wh.GetCargoNumberAt(x, 1, z) != 0)
                        continue;
                    start = 2;
                }
                y = RefWalk(wh, x, z, start, [&](PALETA &p) {
                    // Pallets inside the operative zone do not stop this walk; each one is charged
                    // 30 in the cost instead.
                    return p.Kind == 0 || (!wh.IsOperativePosition(p.Pos.x, p.Pos.y) && p.Cargo.Number != 0);
                });
                if (y >= 0 && wh.IsOperativePosition(x, y))
                    y = -1;
                break;
            }
            case Search::Operative:
                if (from.x < 0 && wh.GetFloorFreeOperativeCount(z) <= 4)
                    continue;
                y = RefWalk(wh, x, z, 0, [&](PALETA &p) {
                    // The first place outside the zone is a stop too, which keeps the candidate
                    // inside the zone.
                    return p.Kind == 0 || !wh.IsOperativePosition(p.Pos.x, p.Pos.y) || p.Cargo.Number != 0;
                });
                break;
            case Search::FreeWay:
                break;
            }
            if (y < 0)
                continue;
            PALETA *p = wh.GetPlace(WHPOS(x, y, z));
            const int dz = std::abs(f.z - z);
            // On another floor the row distances add up, weighted by an integer division:
            // CurFloorCrit 5 gives 5 / 2 + 1 = 3, and -3 gives -1 + 1 = 0.
            const int D = dz == 0 ? std::abs(f.x - x) : (s.CurFloorCrit / 2 + 1) * (f.x + x);
            const int depth = 3 * SY * (SY - y);
            const int floor = (SZ + s.FloorCrit) * z;
            const int weight = p->Cargo.Weight > 200 ? z * s.WeightCrit : 0;
            // One floor away costs 6 normally but 60 during a fetch, and two floors cost 12 or 61.
            const int F = dz == 0 ? 0 : (!fetched ? dz * 6 : dz + 59);
            int cost = 0;
            if (search == Search::Plain)
                cost = F + 200 * (wh.IsFloorNearlyFull(z) ? 1 : 0) + depth + D + floor + weight +
                       KindCost(p->Kind);
            else if (search == Search::Operative)
                cost = depth + D + (dz > 0 ? dz + 199 : 0) + floor +
                       (fetched ? 10 * wh.CountRowFreeNonOperative(x, z) +
                                      (wh.CountRowFreeOperative(x, z) == 2 ? 50 : 0)
                                : 2 * wh.CountRowFreeNonOperative(x, z));
            else
                cost =
                    F + depth + D + floor + weight + KindCost(p->Kind) + 30 * wh.CountRowOperativeCargo(x, z);
            p->Cost = cost;
            ++candidates;
        }
    }
    return candidates ? wh.LowestCostPlace() : None;
}

WHPOS RunSearch(WAREHOUSE &wh, Search search, const WHPOS &from, const WHPOS &excluded)
{
    switch (search) {
    case Search::Plain:
        return wh.ChoosePlacePlain(from, excluded);
    case Search::NonOperative:
        return wh.ChooseNonOperativePlace(from, excluded);
    case Search::FreeFront:
        return wh.ChooseNonOperativePlaceFreeFront(from, excluded);
    case Search::Operative:
        return wh.ChooseOperativePlace(from, excluded);
    case Search::FreeWay:
        return wh.ChooseFreeWayPlace(from, excluded);
    }
    return None;
}

TEST(PlaceSelectionReference, RandomRacksChooseAndCostAsTheRulesRead)
{
    // The fixed seed repeats the same racks with one standard library; uniform_int_distribution
    // may map the numbers differently in another.
    std::mt19937 rng(20261215);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    SETUP_PARAMS setup = DefaultSetup();
    int found[5] = {}, rounds[5] = {};
    for (int round = 0; round < 6000; ++round) {
        setup.UseOperative = pick(0, 1) == 1;
        setup.FloorCrit = pick(0, 10);
        setup.WeightCrit = pick(0, 10);
        setup.CurFloorCrit = pick(-3, 12);
        WAREHOUSE a(&setup);
        ASSERT_TRUE(a.Build(pick(1, 6), pick(1, 9), pick(1, 3)));
        const int fill = pick(0, 100);
        for (int i = 0; i < a.PlaceCount(); ++i) {
            PALETA *p = a.GetPlaceByIndex(i);
            // Numbers start at 1 because cargo number 0 means a free place. Some free places get a
            // weight of 250, above the limit of 200, so that the weight term is exercised.
            if (pick(0, 99) < fill)
                p->SetCargo(i + 1, pick(0, 1) ? 500 : 0);
            else if (pick(0, 9) == 0)
                p->Cargo.Weight = 250;
            p->Kind = pick(0, 12) == 0 ? 0 : pick(1, 3);
            p->Problem = pick(0, 15) == 0;
            // Costs left by an earlier search: every search starts by clearing them.
            p->Cost = pick(0, 3) == 0 ? pick(-50, 50) : 0;
        }
        if (pick(0, 1))
            a.NormalizeKinds();
        auto randomPos = [&]() {
            if (pick(0, 3) == 0)
                return WHPOS(-1, -pick(1, 4), 0);
            return WHPOS(pick(0, a.Size.x - 1), pick(0, a.Size.y - 1), pick(0, a.Size.z - 1));
        };
        const Search search = static_cast<Search>(pick(0, 4));
        // The free-way search gets a random source each time, but special positions are turned
        // into no source just below, so its refusal is covered as well.
        a.FetchSource = pick(0, 1) || search == Search::FreeWay ? randomPos() : WHPOS();
        if (a.FetchSource.x < 0)
            a.FetchSource = WHPOS();
        WHPOS from = randomPos();
        // Puts the start into the fetched row, in front of the fetched place. The max keeps the
        // range valid when that place is y 0.
        if ((pick(0, 1) || search == Search::FreeWay) && a.FetchSource.z >= 0)
            from = WHPOS(a.FetchSource.x, pick(0, std::max(0, a.FetchSource.y - 1)), a.FetchSource.z);
        const WHPOS excluded = pick(0, 2) == 0 ? randomPos() : WHPOS();

        // Copied before the search runs, so both racks begin with the same cargo, fetch source and
        // leftover costs.
        WAREHOUSE b(a);
        const WHPOS got = RunSearch(a, search, from, excluded);
        const WHPOS want = Reference(b, search, from, excluded);
        ASSERT_EQ(got, want) << "round " << round << " search " << static_cast<int>(search);
        ++rounds[static_cast<int>(search)];
        found[static_cast<int>(search)] += !got.IsNone();
        for (int i = 0; i < a.PlaceCount(); ++i)
            ASSERT_EQ(a.GetPlaceByIndex(i)->Cost, b.GetPlaceByIndex(i)->Cost)
                << "round " << round << " place " << i;
    }
    // Every search both finds and misses often enough for the comparison to mean something.
    for (int k = 0; k < 5; ++k) {
        // The free-way search has more ways to refuse, so it must succeed in more than 1 of 40
        // rounds where the others need 1 of 10. For 1200 rounds that means over 30 or over 120,
        // and under 1080 for either.
        EXPECT_GT(found[k], rounds[k] / (k == 4 ? 40 : 10)) << "search " << k;
        EXPECT_LT(found[k], rounds[k] * 9 / 10) << "search " << k;
    }
}

} // namespace
