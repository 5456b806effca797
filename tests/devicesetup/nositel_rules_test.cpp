// The carrier set-up window's rules: zones, required stops, proposals, snapping,
// renames, the create-all plan and the profile editor's values.
#include "devicesetup/carrier/nositel_rules.h"
#include "model/warehouse.h"

#include <gtest/gtest.h>

namespace
{
// 3 rows x 2 floors, row stops 1, 2, 3 on both, lift 0, loading 90.
struct SmallWarehouse {
    // Declared before wh, which is built from its address: members are constructed in this order.
    // The warehouse keeps the pointer, so a test can switch UseLoading2 after the build and the
    // rules see the change.
    SETUP_PARAMS setup;
    WAREHOUSE wh{&setup};
    SmallWarehouse()
    {
        setup.UseLoading2 = false;
        // EXPECT and not ASSERT, because the fatal form returns from the function and does not
        // compile in a constructor.
        EXPECT_TRUE(wh.Build(3, 2, 2));
        // Both floors get the same stops, so each row stop occurs twice in the warehouse; the
        // tests below rely on these duplicates.
        for (int z = 0; z < 2; ++z)
            for (int x = 0; x < 3; ++x)
                wh.SetRowStopX(x, z, x + 1);
        wh.LiftStopX = 0;
        wh.LoadingStopX = 90;
        // Set even though UseLoading2 is off: 95 must stay out of the results until a test turns
        // the second loading on.
        wh.Loading2StopX = 95;
    }
};

// The default right zone runs from 1 to 0 and so is empty. A case that gives just the left zone
// can then clash on the left side alone.
ZONE_FLAG Flag(int stop, std::vector<int> floors, SEARCH_ZONE left, SEARCH_ZONE right = {1, 0})
{
    ZONE_FLAG f;
    f.Stop = stop;
    f.Floors = std::move(floors);
    f.HasZones = true;
    f.Left = left;
    f.Right = right;
    return f;
}
} // namespace

TEST(CarrierRules, SearchZonesTruncateAndRaiseNegativeEnds)
{
    MOTION_PROFILE p;
    SetDefaultProfileHalf(p.Left);
    SetDefaultProfileHalf(p.Right);
    // Fractions show that the ends are cut, not rounded: 400 + 50.9 = 450.9 gives 450, where
    // rounding would give 451. The right half keeps its default 50 either way.
    p.Left.Stop.Pos = -50.7;
    p.Left.Slow.Pos = 50.9;
    SEARCH_ZONE l, r;
    SearchZonesOf(30, p, l, r);
    EXPECT_EQ(l.From, 0); // 30 - 50.7 is negative
    EXPECT_EQ(l.To, 80);
    EXPECT_EQ(r.From, 0); // 30 - 50
    EXPECT_EQ(r.To, 80);  // 30 + 50
    SearchZonesOf(400, p, l, r);
    EXPECT_EQ(l.From, 349);
    EXPECT_EQ(l.To, 450);
}

TEST(CarrierRules, ZoneClashTable)
{
    struct Case {
        SEARCH_ZONE b;
        bool clash;
    } cases[] = {
        {{455, 520}, true},  // B's end inside A
        {{470, 520}, false}, // apart
        {{380, 480}, true},  // B covers A: a clash too
        {{410, 420}, true},  // B inside A
        {{460, 470}, true},  // touching ends count
        {{520, 455}, false}, // empty zone
    };
    for (const Case &c : cases) {
        // A is always 400..460 on floor 0, and B shares that floor, so the outcome depends on B's
        // left zone alone.
        std::vector<ZONE_FLAG> flags{Flag(5, {0}, {400, 460}), Flag(7, {0}, c.b)};
        const std::string text = FindSearchZoneClash(flags, 2);
        EXPECT_EQ(!text.empty(), c.clash) << c.b.From << ".." << c.b.To;
        // An empty text means no clash. Otherwise the text names the flags in list order and the
        // direction of travel.
        if (c.clash) {
            EXPECT_EQ(
                text,
                "Зона поиска флага 5\nпересекается с зоной флага 7\nпри движении налево (к подъёмнику)...");
        }
    }
    // Other floors, flags without a floor (lift) and flags without zones take no part.
    EXPECT_EQ(FindSearchZoneClash({Flag(5, {0}, {400, 460}), Flag(7, {1}, {400, 460})}, 2), "");
    EXPECT_EQ(FindSearchZoneClash({Flag(0, {}, {400, 460}), Flag(7, {0}, {400, 460})}, 2), "");
    ZONE_FLAG lost = Flag(7, {0}, {400, 460});
    // Floor and zones equal flag 5's, so HasZones alone keeps this pair from clashing.
    lost.HasZones = false;
    EXPECT_EQ(FindSearchZoneClash({Flag(5, {0}, {400, 460}), lost}, 2), "");
    // Right zones are looked at when the left ones keep apart.
    EXPECT_EQ(FindSearchZoneClash({Flag(5, {0}, {1, 2}, {100, 200}), Flag(7, {0}, {5, 6}, {150, 160})}, 1),
              "Зона поиска флага 5\nпересекается с зоной флага 7\nпри движении направо (от подъёмника) ...");
}

TEST(CarrierRules, RequiredAndMissingStops)
{
    SmallWarehouse s;
    // The order is lift, loading, then the rows floor by floor, with repeats kept: 2 + 3 + 3 = 8
    // entries.
    EXPECT_EQ(RequiredStops(s.wh), (std::vector<int>{0, 90, 1, 2, 3, 1, 2, 3}));
    s.setup.UseLoading2 = true;
    EXPECT_EQ(RequiredStops(s.wh), (std::vector<int>{0, 90, 95, 1, 2, 3, 1, 2, 3}));
    s.setup.UseLoading2 = false;
    struct Case {
        std::vector<int> have;
        std::vector<int> missing;
        std::string text;
    } cases[] = {
        {{}, {0, 90, 1, 2, 3}, "Осталось создать флагов : 5"},
        {{0, 2}, {90, 1, 3}, "Осталось создать флагов : 3"},
        {{0, 90, 1, 2, 3}, {}, "Созданы все флаги..."},
    };
    for (const Case &c : cases) {
        auto has = [&c](int stop) { return std::find(c.have.begin(), c.have.end(), stop) != c.have.end(); };
        // Unlike RequiredStops, this names a stop once however many floors use it: with nothing
        // created, 5 are missing and not 8. The required order is kept, so having 0 and 2 leaves
        // 90, 1, 3.
        const auto missing = MissingStops(s.wh, has);
        EXPECT_EQ(missing, c.missing);
        EXPECT_EQ(MissingFlagText(static_cast<int>(missing.size())), c.text);
    }
    EXPECT_EQ(FloorsOfStop(s.wh, 2), (std::vector<int>{0, 1}));
    // A stop that belongs to no row has no floors.
    EXPECT_TRUE(FloorsOfStop(s.wh, 90).empty());
}

TEST(CarrierRules, ProposalsAndSnapping)
{
    // -1 stands for no position given: the proposal is then the last position plus the pitch, 340
    // + 140 = 480. A given position is taken as it is.
    EXPECT_EQ(ProposedFlagPos(340, 140, -1), 480);
    EXPECT_EQ(ProposedFlagPos(340, 140, 612), 612);
    EXPECT_TRUE(SnapsToExactStop(483, 512));  // 29
    EXPECT_FALSE(SnapsToExactStop(482, 512)); // 30
    // The limit is strict on this side too: 541 is 29 away and snaps, 542 is 30 away and does not.
    EXPECT_TRUE(SnapsToExactStop(541, 512));
    EXPECT_FALSE(SnapsToExactStop(542, 512));
}

TEST(CarrierRules, RenameCases)
{
    const std::string longA(40, 'a');
    // Stands in for the profile list: these two names are taken. The second is what 40 a's become
    // after the cut to 31.
    auto exists = [&](const std::string &n) { return n == "Быстрый" || n == std::string(31, 'a'); };
    EXPECT_FALSE(CheckProfileRename("Обычный", "Обычный", exists).Name);
    EXPECT_FALSE(CheckProfileRename("Обычный", "   ", exists).Name);
    // A blank name yields neither a Name nor Taken, so the caller can tell "nothing to rename"
    // from a name already in use.
    EXPECT_FALSE(CheckProfileRename("Обычный", "   ", exists).Taken);
    EXPECT_EQ(*CheckProfileRename("Обычный", "  Тихий  ", exists).Name, "Тихий");
    EXPECT_TRUE(CheckProfileRename("Обычный", "Быстрый", exists).Taken);
    // The cut name is what must be free: 40 a's is the taken 31 a's.
    EXPECT_TRUE(CheckProfileRename("Обычный", longA, exists).Taken);
    EXPECT_EQ(*CheckProfileRename("Обычный", std::string(40, 'b'), exists).Name, std::string(31, 'b'));
}

TEST(CarrierRules, WizardPlan)
{
    SmallWarehouse s;
    WIZARD_INPUT in;
    in.OnLift = 56;
    in.Loading1 = 120;
    in.First = 200;
    in.Pitch = 140;
    const auto plan = PlanAllFlags(s.wh, in);
    // Fatal on a wrong size, since the loop below indexes five entries.
    ASSERT_EQ(plan.size(), 5u);
    // Each row stop gets one flag although two floors use it. Rows stand a pitch apart from First:
    // 200, 200 + 140 = 340, 340 + 140 = 480.
    const int stops[] = {0, 90, 1, 2, 3}, poss[] = {56, 120, 200, 340, 480};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(plan[i].Stop, stops[i]);
        EXPECT_EQ(plan[i].Pos, poss[i]);
    }
    // A negative lift reading is raised to 0, not refused.
    in.OnLift = -7;
    EXPECT_EQ(PlanAllFlags(s.wh, in)[0].Pos, 0);
    s.setup.UseLoading2 = true;
    in.Loading2 = 130;
    EXPECT_EQ(PlanAllFlags(s.wh, in).size(), 6u);
}

TEST(CarrierRules, ProfileEditorValues)
{
    // Typed in seconds with a comma or a point, returned in milliseconds.
    EXPECT_EQ(RampTimeTyped("1,5"), 1500);
    // The step is not one fixed amount: 1500 goes up by 500, 2500 down by 100 and 250 down by 50.
    EXPECT_EQ(RampTimeStep(1500, true, RampBox::Start), 2000);
    EXPECT_EQ(RampTimeStep(9950, true, RampBox::Temp), 10000);
    EXPECT_EQ(RampTimeStep(250, false, RampBox::Slow), 200);
    EXPECT_EQ(RampTimeStep(2500, false, RampBox::Start), 2400);
    // Text that is no number, or a time out of range, gives no value at all instead of a clamped
    // one: 10 s is already too long, 9.99 s is accepted.
    EXPECT_FALSE(RampTimeTyped("10"));
    EXPECT_FALSE(RampTimeTyped("0,1"));
    EXPECT_FALSE(RampTimeTyped("abc"));
    EXPECT_EQ(RampTimeTyped("9.99"), 9990);
    EXPECT_EQ(ClampPosInput(PosInput::Temp, 3), 50);
    EXPECT_EQ(ClampPosInput(PosInput::Slow, 3), 10);
    // Stop has an upper limit, not a lower one like Temp and Slow: 0 is pulled down to -5, while
    // -20 stays.
    EXPECT_EQ(ClampPosInput(PosInput::Stop, 0), -5);
    EXPECT_EQ(ClampPosInput(PosInput::Stop, -20), -20);
    EXPECT_EQ(ClampSpeed(-3), 0.2);
    EXPECT_EQ(ClampSpeed(130), 100);
    EXPECT_EQ(ClampSpeed(25.5), 25.5);
    // HandleLeft undoes HandlePosition: unmirrored, the two differ by 99. The mirrored case is
    // checked by the round trip back to 300.
    EXPECT_EQ(HandlePosition(399, false, 940), 300);
    EXPECT_EQ(HandleLeft(300, false, 940), 399);
    EXPECT_EQ(HandlePosition(HandleLeft(300, true, 940), true, 940), 300);
    // Y grows downwards: speed 100 lies at 40 and speed 0 at the full height 540, so one unit of
    // speed takes 500 / 100 = 5 pixels. Speeds above 100 stay at the top.
    EXPECT_EQ(YofSpeed(100, 540), 40);
    EXPECT_EQ(YofSpeed(150, 540), 40);
    EXPECT_EQ(YofSpeed(0, 540), 540);
    EXPECT_DOUBLE_EQ(SpeedOfY(40, 540), 100.0);
    // At height 40 both ends of the scale fall together, leaving no length to divide by; the
    // answer is 0.
    EXPECT_DOUBLE_EQ(SpeedOfY(7, 40), 0.0);
    PROFILE_HALF a, b;
    SetDefaultProfileHalf(a);
    SetDefaultProfileHalf(b);
    EXPECT_TRUE(HalvesEqual(a, b));
    b.Stop.Temp += 1;
    EXPECT_FALSE(HalvesEqual(a, b));
    // The exit speed has a narrower range than ClampSpeed: 4 to 50 against 0.2 to 100.
    EXPECT_EQ(ClampExitSpeed(150), 50);
    EXPECT_EQ(ClampExitSpeed(1), 4);
}
