// The view's layouts, its [Visual] options and the automatic scale.

#include "visual_test_world.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace
{

TEST(VisualAutoScale, RatiosPickTheScaleAndTheLargerWins)
{
    const struct {
        int planW, planH, w, h, scale;
    } cases[] = {
        {1000, 100, 400, 1000, 3}, // 2.5 by the width
        {1200, 100, 400, 1000, 3}, // exactly 3.0 is still 3
        {1201, 100, 400, 1000, 4}, // above 3.0
        {800, 100, 400, 1000, 2},  // exactly 2.0
        {600, 100, 400, 1000, 1},  // 1.5
        {400, 100, 400, 1000, 0},  // 1.0
        {100, 900, 400, 400, 3},   // the height's 2.25 wins over the width's 0.25
        {700, 401, 400, 400, 2},   // width 1.75 -> 2 beats height 1.0025 -> 1
        {10, 10, 0, 0, 4},         // an empty area counts as one pixel
    };
    for (const auto &c : cases)
        EXPECT_EQ(ChooseAutoScale(c.planW, c.planH, c.w, c.h), c.scale) << c.planW << "x" << c.planH;
}

TEST(VisualAutoScale, ChosenWhenTheFrameMakesItsPicture)
{
    VisualWorld w;
    w.setup.AutoScale = true;
    w.setup.Scale = 0;
    auto frame = w.Frame(0);
    frame->resize(FloorPlanWidth(w.model, w.setup) / 4 + 1, 2000); // width ratio just below 4
    frame->Render();
    EXPECT_EQ(w.setup.Scale, 4);
    // The frame holds the plan and, under it, the rulers with the flags (44 pixels).
    frame->resize(FloorPlanWidth(w.model, w.setup), FloorPlanHeight(w.model, w.setup) + 44);
    frame->Render();
    EXPECT_EQ(w.setup.Scale, 0);
    // Without the rulers' room the plan is drawn smaller.
    frame->resize(FloorPlanWidth(w.model, w.setup), FloorPlanHeight(w.model, w.setup));
    frame->Render();
    EXPECT_EQ(w.setup.Scale, 1);
    // Without AutoScale the setting stays.
    w.setup.AutoScale = false;
    w.setup.Scale = 2;
    frame->resize(100, 100);
    frame->Render();
    EXPECT_EQ(w.setup.Scale, 2);
}

TEST(VisualAutoScale, ThePictureIsDrawnAtTheChosenScale)
{
    VisualWorld w;
    w.setup.AutoScale = true;
    auto frame = w.Frame(0);
    const int planW = FloorPlanWidth(w.model, w.setup); // 1890 cm
    frame->resize(700, 2000);                           // 2.7 by the width: 1:300
    const QImage &img = frame->Render();
    ASSERT_EQ(w.setup.Scale, 3);
    // The frame's grey ends with its black border at px(plan width) - 1.
    EXPECT_EQ(PixelAt(img, planW / 3 - 1, 200), QColor(Qt::black));
    EXPECT_EQ(PixelAt(img, planW / 3 - 2, 200), QColor(128, 128, 128));
    EXPECT_EQ(PixelAt(img, planW / 3 + 1, 200), w.skin);
}

TEST(VisualPlan, SizeFollowsTheLayoutSide)
{
    VisualWorld w;
    EXPECT_EQ(FloorPlanWidth(w.model, w.setup), 12 * 140 + 200 + 10);
    EXPECT_EQ(FloorPlanHeight(w.model, w.setup), w.model.GetLiftViewY() + 184);
    w.setup.LeftVersion = false;
    EXPECT_EQ(FloorPlanHeight(w.model, w.setup), 10 * 90 + 140 + 40 + 10);
}

struct LayoutTest : ::testing::Test {
    VisualWorld w;
    QWidget panel;
};

TEST_F(LayoutTest, OptionsLoadWithTheirDefaultsAndAnUnknownLayoutBecomesZero)
{
    {
        VisualWorld fresh;
        TVisualWareHouse view(&panel, fresh.Sources());
        EXPECT_EQ(view.Options(), VISUAL_OPTIONS{});
        EXPECT_EQ(view.Type, 0);
    }
    w.ini.ParseBytes(
        "[Visual]\nType=5\nShowFlags=0\nRamka=0\nSchema=3\nGradient=0\nShowOperative=0\nAproximate=1\n");
    TVisualWareHouse view(&panel, w.Sources());
    EXPECT_EQ(view.Type, 0);
    EXPECT_EQ(view.Options(), (VISUAL_OPTIONS{false, false, 3, false, false, true}));
    ASSERT_EQ(view.FrameCount(), 3);
    EXPECT_EQ(view.Frame(2)->Options(), view.Options());
}

TEST_F(LayoutTest, OptionsAreSavedInTheirOrderWhenTheViewGoes)
{
    {
        TVisualWareHouse view(&panel, w.Sources());
        view.Type = 2;
        view.Schema = 4;
        view.Aproximate = true;
    }
    const std::string text = w.ini.ToBytes();
    EXPECT_NE(
        text.find(
            "[Visual]\r\nType=2\r\nShowFlags=1\r\nRamka=1\r\nSchema=4\r\nGradient=1\r\nShowOperative=1\r\n"
            "Aproximate=1"),
        std::string::npos)
        << text;
}

TEST_F(LayoutTest, AllFloorsInOneRow)
{
    TVisualWareHouse view(&panel, w.Sources());
    ASSERT_EQ(view.FrameCount(), 3);
    EXPECT_EQ(view.Frame(0)->objectName(), "FrameFloor_1");
    EXPECT_EQ(view.Frame(2)->objectName(), "FrameFloor_3");
    EXPECT_EQ(view.Frame(2)->Floor(), 2);
    EXPECT_EQ(view.Frame(0)->parentWidget(), nullptr); // no parent before the first SetBounds
    // A third of 3000 pixels each: room for a floor's picture at 1:200 (a plan of 945 x 565
    // pixels and its rulers under it).
    view.SetBounds(10, 5, 3010, 705);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(view.Frame(i)->geometry(), QRect(10 + 1000 * i, 5, 1000, 700)) << i;
        EXPECT_EQ(view.Frame(i)->parentWidget(), &panel);
    }
    const QImage all = view.Render();
    EXPECT_EQ(all.size(), QSize(3000, 700));
}

// A floor whose picture is wider than its share of the panel is laid out whole beside the
// one before it: its last row lies inside its frame (the panel's host scrolls).
TEST_F(LayoutTest, AFloorWiderThanItsShareIsLaidOutWhole)
{
    for (const int type : {TVisualWareHouse::LayoutAll, TVisualWareHouse::LayoutTwo}) {
        SCOPED_TRACE(type);
        TVisualWareHouse view(&panel, w.Sources());
        view.SetLayoutType(type);
        view.SetBounds(0, 0, 900, 600);
        const int planW = 12 * 140 + 200 + 10; // the plan's width in centimetres
        for (int i = 0; i < view.FrameCount(); ++i) {
            TFrameFloor *f = view.Frame(i);
            EXPECT_GE(f->width(), planW / 2) << i; // 1:200
            // The last row's first place, at its centre.
            const SETUP_PARAMS &s = w.setup;
            const int x = s.ScaleDown(11 * s.PaletaSize.x + s.DistanceX + s.PaletaSize.x / 2);
            const int y = s.ScaleDown(s.LeftVersion ? (s.Size.y - 1) * s.PaletaSize.y + s.DistanceY + s.PaletaSize.y / 2
                                                    : s.DistY1 + 41 + s.PaletaSize.y / 2);
            const FLOOR_HIT hit = f->HitTest(x, y);
            ASSERT_EQ(hit.kind, FLOOR_HIT::Place) << i;
            EXPECT_EQ(hit.place->Pos, WHPOS(11, 0, f->Floor()));
            EXPECT_LT(x, f->width());
            if (i > 0 && type == TVisualWareHouse::LayoutAll) {
                EXPECT_EQ(f->x(), view.Frame(i - 1)->geometry().right() + 1);
            }
        }
    }
}

TEST_F(LayoutTest, CarrierFloorLayoutFollowsTheLiftAndKeepsItsFloorOnMinusOne)
{
    TVisualWareHouse view(&panel, w.Sources());
    view.SetLayoutType(TVisualWareHouse::LayoutCarrier);
    ASSERT_EQ(view.FrameCount(), 1);
    EXPECT_EQ(view.Frame(0)->objectName(), "FrameFloor_1");
    EXPECT_TRUE(view.Frame(0)->FollowCarrier());
    view.SetBounds(0, 0, 1200, 700);
    EXPECT_EQ(view.Frame(0)->geometry(), QRect(0, 0, 1200, 700));
    view.SetCarrierFloor(2);
    EXPECT_EQ(view.Frame(0)->Floor(), 2);
    view.SetCarrierX(500);
    const QImage with = view.Frame(0)->Render().copy();
    view.SetCarrierFloor(-1);
    EXPECT_EQ(view.Frame(0)->Floor(), 2);
    EXPECT_NE(view.Frame(0)->Render(), with); // no carrier drawn any more
}

TEST_F(LayoutTest, TwoFloorsPerRowChooseTheScaleFirst)
{
    w.setup.AutoScale = true;
    TVisualWareHouse view(&panel, w.Sources());
    view.SetLayoutType(TVisualWareHouse::LayoutTwo);
    view.SetBounds(0, 0, 1000, 800);
    // half 500 wide, two rows of 400: width ratio 3.78 gives 1:400.
    EXPECT_EQ(w.setup.Scale, 4);
    const int height = w.setup.ScaleDown(FloorPlanHeight(w.model, w.setup)) + 44;
    EXPECT_EQ(view.Frame(0)->geometry(), QRect(0, 0, 500, height));
    EXPECT_EQ(view.Frame(1)->geometry(), QRect(500, 0, 500, height));
    EXPECT_EQ(view.Frame(2)->geometry(), QRect(0, height, 500, height));

    view.ShowFlags = false;
    view.ApplyOptions();
    view.SetBounds(0, 0, 1000, 800);
    EXPECT_EQ(view.Frame(1)->height(), height - 40);
}

TEST_F(LayoutTest, TwoFloorsPerRowKeepRoomForTheRulersUnderEachPlan)
{
    w.setup.AutoScale = true;
    TVisualWareHouse view(&panel, w.Sources());
    view.SetLayoutType(TVisualWareHouse::LayoutTwo);
    const int planH = FloorPlanHeight(w.model, w.setup);
    // Two rows, each the plan at 1:1 and its 44 pixels of rulers: the whole scale.
    view.SetBounds(0, 0, 4000, 2 * (planH + 44));
    EXPECT_EQ(w.setup.Scale, 0);
    EXPECT_EQ(view.Frame(2)->geometry().bottom(), 2 * (planH + 44) - 1);
    // One pixel less: the plan and its rulers no longer fit whole, the next scale.
    view.SetBounds(0, 0, 4000, 2 * (planH + 44) - 2);
    EXPECT_EQ(w.setup.Scale, 1);
    EXPECT_LE(view.Frame(2)->geometry().bottom(), 2 * (planH + 44) - 3);
}

TEST_F(LayoutTest, SelectionAndOptionsReachEveryFrame)
{
    TVisualWareHouse view(&panel, w.Sources());
    view.SetSelection(1, 2, 1);
    view.Schema = 2;
    view.Gradient = false;
    view.ApplyOptions();
    for (int i = 0; i < view.FrameCount(); ++i) {
        EXPECT_EQ(view.Frame(i)->Selection(), WHPOS(1, 2, 1));
        EXPECT_EQ(view.Frame(i)->Options().Schema, 2);
        EXPECT_FALSE(view.Frame(i)->Options().Gradient);
    }
    // A layout change keeps the options and closures for the new frames.
    int selects = 0;
    view.SetOnCellSelect([&](PALETA *) { ++selects; });
    view.SetLayoutType(TVisualWareHouse::LayoutCarrier);
    EXPECT_EQ(view.Frame(0)->Options().Schema, 2);
    view.SetBounds(0, 0, 900, 600);
    PALETA &p = w.Place(0, 0, 0);
    view.Frame(0)->PaintBox1MouseDown(Qt::LeftButton, w.px(p.GetViewX(w.setup)), w.px(p.GetViewY(w.setup)));
    EXPECT_EQ(selects, 1);
}

} // namespace

namespace
{

TEST(VisualSkin, WithoutAColourTheViewTakesItsParentsBackground)
{
    VisualWorld w;
    QWidget panel;
    QPalette pal = panel.palette();
    pal.setColor(QPalette::Window, QColor(20, 30, 60)); // a dark skin
    panel.setPalette(pal);
    VISUAL_SOURCES src = w.Sources();
    src.skinColour = {};
    TVisualWareHouse view(&panel, src);
    view.Ramka = false;
    view.ApplyOptions();
    view.SetBounds(0, 0, 1200, 700);
    view.SetCarrierFloor(0);
    const QImage img = view.Frame(0)->Render();
    EXPECT_EQ(PixelAt(img, 3, 200), QColor(20, 30, 60));
}

} // namespace
