// The gripper set-up window's rules: the stops that need a flag, the proposed positions
// and the create-all plan.
#include "devicesetup/gripper/zahvat_rules.h"
#include "model/setup_params.h"
#include "model/warehouse.h"

#include <gtest/gtest.h>
#include <set>

namespace
{
// 2 rows, 3 places a row, 2 floors; place stops 11, 12, 13 on floor 0 and 12, 13, 14 on
// floor 1; loading 20, loading 2 21, unpacker 22.
struct Warehouse {
    SETUP_PARAMS setup;
    WAREHOUSE wh{&setup};
    Warehouse()
    {
        EXPECT_TRUE(wh.Build(2, 3, 2));
        for (int z = 0; z < 2; ++z)
            for (int y = 0; y < 3; ++y)
                wh.SetStopY(y, z, 11 + y + z);
        wh.LoadingStopY = 20;
        wh.Loading2StopY = 21;
        wh.RaspakStopY = 22;
        setup.UseLoading2 = false;
        setup.UseRaspak = false;
        setup.PaletaSize.y = 110;
        setup.CargoHeight = 100;
        setup.DistY1 = 150;
        setup.DistYOnNositel = 25;
        setup.DistYLoading = 600;
        setup.DistYLoading2 = 700;
        setup.DistYRaspakArea = 800;
    }
};
} // namespace

TEST(GripperSetupRules, RequiredAndMissingStops)
{
    Warehouse w;
    EXPECT_EQ(RequiredZStops(w.wh), (std::vector<int>{0, 20, 11, 12, 13, 14}));
    w.setup.UseLoading2 = true;
    w.setup.UseRaspak = true;
    EXPECT_EQ(RequiredZStops(w.wh), (std::vector<int>{0, 20, 21, 22, 11, 12, 13, 14}));
    // A stop two floors share counts once.
    const std::set<int> have{0, 20, 21, 22, 11, 13, 14};
    EXPECT_EQ(MissingZStops(w.wh, [&](int s) { return have.count(s) > 0; }), std::vector<int>{12});
    EXPECT_EQ(MissingFlagText(0), "Созданы все флаги...");
}

TEST(GripperSetupRules, DefaultPositions)
{
    Warehouse w;
    EXPECT_EQ(DefaultZPosForStop(w.wh, 0), 25);
    EXPECT_EQ(DefaultZPosForStop(w.wh, 21), 700); // also when loading 2 is not in use
    EXPECT_EQ(DefaultZPosForStop(w.wh, 22), 800);
    EXPECT_EQ(DefaultZPosForStop(w.wh, 13), 150 + 2 * 110);
    EXPECT_EQ(DefaultZPosForStop(w.wh, 14), 150 + 2 * 110); // first found on floor 1
    EXPECT_EQ(DefaultZPosForStop(w.wh, 99), 150);
    EXPECT_EQ(ProposedZFirst(w.wh), 155);
}

TEST(GripperSetupRules, CreateAllPlan)
{
    Warehouse w;
    w.setup.UseRaspak = true;
    w.wh.RaspakStopY = 12; // the unpacker shares a place's stop: it is still added
    const ZWIZARD_INPUT in{30, 600, 700, 800, 155, 110};
    const std::vector<PLANNED_FLAG> plan = PlanAllZFlags(w.wh, in);
    const std::vector<std::pair<int, int>> expected{{0, 30},   {11, 155}, {12, 265}, {13, 375},
                                                    {14, 375}, {20, 600}, {12, 800}};
    ASSERT_EQ(plan.size(), expected.size());
    for (size_t i = 0; i < plan.size(); ++i) {
        EXPECT_EQ(plan[i].Stop, expected[i].first) << i;
        EXPECT_EQ(plan[i].Pos, expected[i].second) << i;
    }
}
