/*
 * Checks the numbers a user sees on the plan: place names counted from one, pixel positions of
 * places for both layouts, the plan's width, mouse hits and zoom. The fixture builds one 12 by 10
 * by 3 warehouse on default settings, and the geometry tests then change those settings in place
 * and ask again.
 */
#include <gtest/gtest.h>

#include "model/place_text.h"
#include "model_fixture.h"

using vexa3::test::DefaultSetup;

namespace {

TEST(PlaceTexts, CountFromOne)
{
    EXPECT_EQ(PlaceText(WHPOS(2, 4, 1)), " этаж 2 ряд 3 место 5");
    EXPECT_EQ(PlaceText(WHPOS::Loading1()), " погрузка 1");
    EXPECT_EQ(PlaceText(WHPOS::Unpacker()), " распаковщик");
    EXPECT_EQ(PlaceText(WHPOS::Gripper()), " захватчик");
    EXPECT_EQ(PlaceText(WHPOS::Loading2()), " погрузка 2");
    EXPECT_EQ(FloorText(WHPOS(0, 0, 9)), "10");
    EXPECT_EQ(RowText(WHPOS(11, 0, 0)), "12");
    EXPECT_EQ(PlaceNumberText(WHPOS(0, 0, 0)), "1");
}

class ViewGeometry : public ::testing::Test {
protected:
    // The warehouse takes the address of setup, so setup is declared first and must outlive it.
    // Later changes to setup show in the warehouse's own answers without another Build.
    ViewGeometry() : setup(DefaultSetup()), wh(&setup) { wh.Build(12, 10, 3); }
    const PALETA &Place(int x, int y, int z) { return *wh.GetPlace(WHPOS(x, y, z)); }

    SETUP_PARAMS setup;
    WAREHOUSE wh;
};

TEST_F(ViewGeometry, RowsAcrossThePlan)
{
    // Columns are 140 apart after a 200 margin, so column 0 is centred at 200 + 70 = 270 and,
    // being 120 wide, spans 210 to 330.
    EXPECT_EQ(Place(0, 0, 0).GetViewX(setup), 270);
    EXPECT_EQ(Place(0, 0, 0).GetViewLeft(setup), 210);
    EXPECT_EQ(Place(0, 0, 0).GetViewRight(setup), 330);
    EXPECT_EQ(Place(1, 0, 0).GetViewX(setup), 410);
    EXPECT_EQ(wh.Loading1.GetViewX(setup), 70 + 50);
    EXPECT_EQ(wh.UnpackerPlace.GetViewX(setup), 70 + 50);
    EXPECT_EQ(wh.Loading2.GetViewX(setup), 70 + 1950);
    EXPECT_EQ(wh.Gripper.GetViewX(setup), -100);
    EXPECT_EQ(wh.Gripper.GetViewY(setup), -100);
}

TEST_F(ViewGeometry, PlacesAlongTheRowInBothLayouts)
{
    EXPECT_EQ(Place(0, 0, 0).GetViewY(setup), 895);   // left-hand layout: place 0 at the bottom
    // Places are 90 apart: 895 - 9 * 90 = 85.
    EXPECT_EQ(Place(0, 9, 0).GetViewY(setup), 85);
    EXPECT_EQ(Place(0, 0, 0).GetViewTop(setup), 855);
    EXPECT_EQ(setup.GetLoadingViewY(), 900 + 40 + 140 - 90 - 400);
    EXPECT_EQ(wh.Loading1.GetViewY(setup), 590 + 45);
    EXPECT_EQ(wh.GetLiftViewY(), 900 + 40 + 140 - 133);
    setup.LeftVersion = false;
    EXPECT_EQ(Place(0, 0, 0).GetViewY(setup), 140 + 41 + 45);
    EXPECT_EQ(Place(0, 9, 0).GetViewY(setup), 810 + 140 + 41 + 45);
    EXPECT_EQ(setup.GetLoading2ViewY(), 536);
    EXPECT_EQ(setup.GetUnpackerViewY(), 286);
    EXPECT_EQ(wh.UnpackerPlace.GetViewY(setup), 286 + 45);
    EXPECT_EQ(wh.GetLiftViewY(), 2);
}

TEST_F(ViewGeometry, PlanWidth)
{
    EXPECT_EQ(wh.GetViewWidth(), 12 * 140 + 200);
    setup.UseLoading2 = true;
    setup.Loading2PosX = 2000;
    // The second loading place at 2000 plus one column of 140 reaches past the 1880 of the rows
    // alone.
    EXPECT_EQ(wh.GetViewWidth(), 2140);
}

TEST_F(ViewGeometry, HitTestIsStrictlyInside)
{
    const PALETA &p = Place(0, 0, 0);   // x 210..330, y 855..935
    EXPECT_TRUE(p.HitTest(270, 895, 0, setup));
    EXPECT_TRUE(p.HitTest(211, 856, 0, setup));
    EXPECT_FALSE(p.HitTest(210, 895, 0, setup));
    EXPECT_FALSE(p.HitTest(330, 895, 0, setup));
    EXPECT_FALSE(p.HitTest(270, 935, 0, setup));
    EXPECT_FALSE(p.HitTest(270, 895, 1, setup));
}

TEST(Scale, DownAndUp)
{
    SETUP_PARAMS s;
    struct Case {
        int scale, v, down, up;
    };
    // Steps 1 to 4 divide or multiply by 1.5, 2, 3 and 4; 0 and 5 change nothing. Results drop the
    // fraction towards zero: -5 / 2 gives -2, 7 / 1.5 gives 4 and 7 * 1.5 gives 10.
    const Case cases[] = {
        {0, 300, 300, 300}, {1, 300, 200, 450}, {2, 300, 150, 600}, {3, 300, 100, 900},
        {4, 300, 75, 1200}, {5, 300, 300, 300}, {2, -5, -2, -10},   {1, 7, 4, 10},
    };
    for (const Case &c : cases) {
        s.Scale = c.scale;
        EXPECT_EQ(s.ScaleDown(c.v), c.down) << c.scale << " " << c.v;
        EXPECT_EQ(s.ScaleUp(c.v), c.up) << c.scale << " " << c.v;
    }
}

} // namespace
