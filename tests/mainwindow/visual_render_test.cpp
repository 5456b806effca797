// Pixels of the floor view's off-screen picture: scheme colours, outlines and
// their precedence, cargo label colours, the carrier, the unpacker, the rulers.

#include "support/setpoint_block.h"
#include "visual_test_world.h"

#include <gtest/gtest.h>

namespace
{

struct RenderTest : ::testing::Test {
    VisualWorld w;

    // The centre pixel of a grid place.
    QPoint Centre(const PALETA &p) { return {w.px(p.GetViewX(w.setup)), w.px(p.GetViewY(w.setup))}; }
    // A pixel on the left edge of a grid place's outline.
    QPoint OutlinePixel(const PALETA &p) { return {w.px(w.CornerX(p)) + 1, Centre(p).y()}; }

    // The fill of a cargo label of schemes 0..2: the first pixel inside its black outline,
    // scanning the label's row from the left edge of its cargo picture.
    QColor LabelFill(const QImage &img, QPoint c)
    {
        const int from = c.x() - FloorCargoPicture(w.setup.Scale).width() / 2 + 1;
        for (int x = from; x < c.x(); ++x)
            if (PixelAt(img, x, c.y()) == QColor(Qt::black))
                return PixelAt(img, x + 1, c.y());
        return {};
    }
};

TEST_F(RenderTest, SchemesColourOrdinaryAndOperativePlaces)
{
    w.setup.UseOperative = true;
    const struct {
        int schema;
        QColor ordinary, operative;
    } cases[] = {
        {0, {206, 255, 206}, {140, 255, 140}}, {1, {192, 192, 192}, {255, 255, 255}},
        {2, {255, 255, 183}, {255, 255, 0}},   {3, {221, 238, 255}, {170, 213, 255}},
        {4, {255, 255, 255}, {192, 192, 192}},
    };
    auto frame = w.Frame(1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.schema);
        frame->SetOptions(false, true, c.schema, false, true, false);
        const QImage &img = frame->Render();
        EXPECT_EQ(PixelAt(img, Centre(w.Place(3, 5, 1)).x(), Centre(w.Place(3, 5, 1)).y()), c.ordinary);
        EXPECT_EQ(PixelAt(img, Centre(w.Place(3, 0, 1)).x(), Centre(w.Place(3, 0, 1)).y()), c.operative);
    }
    // Operative colours only while the view shows the operative zone.
    frame->SetOptions(false, true, 0, false, false, false);
    const QPoint op = Centre(w.Place(3, 0, 1));
    EXPECT_EQ(PixelAt(frame->Render(), op.x(), op.y()), QColor(206, 255, 206));
}

TEST_F(RenderTest, GradientCellsDarkenDownwardsAndHideProblems)
{
    PALETA &p = w.Place(2, 4, 0);
    p.Problem = 1;
    auto frame = w.Frame(0);
    frame->SetOptions(false, true, 0, false, true, false);
    const QPoint c = Centre(p);
    EXPECT_EQ(PixelAt(frame->Render(), c.x(), c.y()), QColor(255, 206, 206));

    frame->SetOptions(false, true, 0, true, true, false);
    const QImage &img = frame->Render();
    const int top = w.px(w.CornerY(p));
    // Row 1 of the cell is the colour itself; every row below is 3 darker (under the outline at rows 1, 2).
    EXPECT_EQ(PixelAt(img, c.x(), top + 3), QColor(206 - 6, 255 - 6, 206 - 6));
    EXPECT_EQ(PixelAt(img, c.x(), top + 13), QColor(206 - 36, 255 - 36, 206 - 36));
    EXPECT_EQ(PixelAt(img, c.x(), top), QColor(128, 128, 128)); // the grey between cells
}

TEST_F(RenderTest, LaterOutlinesCoverEarlierOnes)
{
    const QColor red(255, 0, 0), fuchsia(255, 0, 255), lime(0, 255, 0);
    const struct {
        bool selected, clicked, fetch;
        QColor expected;
    } cases[] = {
        {true, false, false, red}, {false, true, false, fuchsia}, {true, true, false, fuchsia},
        {true, false, true, lime}, {true, true, true, lime},      {false, false, true, lime},
    };
    PALETA &p = w.Place(4, 3, 0);
    auto frame = w.Frame(0);
    for (bool gradient : {false, true}) {
        frame->SetOptions(false, true, 1, gradient, true, false);
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << gradient << c.selected << c.clicked << c.fetch);
            frame->SetSelection(c.selected ? 4 : -1, c.selected ? 3 : -1, c.selected ? 0 : -1);
            TFrameFloor::ClickedPlace = c.clicked ? p.Pos : WHPOS();
            w.model.FetchSource = c.fetch ? p.Pos : WHPOS();
            const QPoint o = OutlinePixel(p);
            EXPECT_EQ(PixelAt(frame->Render(), o.x(), o.y()), c.expected);
        }
    }
    // Nothing outlined: the cell's own black outline.
    frame->SetSelection(-1, -1, -1);
    TFrameFloor::ClickedPlace = WHPOS();
    w.model.FetchSource = WHPOS();
    frame->SetOptions(false, true, 1, false, true, false);
    const QPoint o = OutlinePixel(p);
    EXPECT_EQ(PixelAt(frame->Render(), o.x(), o.y()), QColor(Qt::black));
}

TEST_F(RenderTest, CargoLabelColoursFollowTheOperativeRules)
{
    w.setup.UseOperative = true;
    w.Place(1, 0, 0).SetCargoNumber(55); // ordinary number on an operative place
    w.Place(2, 5, 0).SetCargoNumber(12); // operative number on an ordinary place
    w.Place(3, 5, 0).SetCargoNumber(70);
    w.Place(4, 0, 0).SetCargoNumber(7);
    w.Place(5, 5, 0).SetCargoNumber(-1);
    w.model.Loading1.SetCargoNumber(12); // a zone's label is never red
    auto frame = w.Frame(0);
    frame->SetOptions(false, true, 0, false, true, false);
    const QImage img = frame->Render();
    const QColor red(255, 0, 0), white(255, 255, 255), special(255, 255, 187);
    EXPECT_EQ(LabelFill(img, Centre(w.Place(1, 0, 0))), red);
    EXPECT_EQ(LabelFill(img, Centre(w.Place(2, 5, 0))), red);
    EXPECT_EQ(LabelFill(img, Centre(w.Place(3, 5, 0))), white);
    EXPECT_EQ(LabelFill(img, Centre(w.Place(4, 0, 0))), white);
    EXPECT_EQ(LabelFill(img, Centre(w.model.Loading1)), special);

    // Without the operative view nothing is misplaced.
    frame->SetOptions(false, true, 0, false, false, false);
    EXPECT_EQ(LabelFill(frame->Render(), Centre(w.Place(2, 5, 0))), white);

    // Schemes 3 and 4 draw a box of the cargo's size in their own colours.
    for (int schema : {3, 4}) {
        frame->SetOptions(false, true, schema, false, true, false);
        const QImage &boxes = frame->Render();
        const QPoint c = Centre(w.Place(3, 5, 0));
        const int left = w.px(w.Place(3, 5, 0).GetViewX(w.setup) - w.setup.CargoWidth / 2) + 1;
        EXPECT_EQ(PixelAt(boxes, left, c.y()), SchemeCargoText(schema)) << schema;
        EXPECT_EQ(PixelAt(boxes, left + 2, c.y()), SchemeCargoFill(schema)) << schema;
    }
}

TEST_F(RenderTest, FrameFloorLabelTrackAndShaft)
{
    auto frame = w.Frame(0);
    frame->SetOptions(false, true, 0, false, true, false);
    QImage img = frame->Render();
    EXPECT_EQ(PixelAt(img, 3, 200), QColor(128, 128, 128));
    EXPECT_EQ(PixelAt(img, 10, 10), QColor(0, 255, 0)); // floor label box
    EXPECT_EQ(PixelAt(img, 8, 8), QColor(Qt::black));
    const int lift = w.px(w.model.GetLiftViewY());
    EXPECT_EQ(PixelAt(img, 300, lift + 40), QColor(192, 192, 192));
    EXPECT_EQ(PixelAt(img, 50, lift + 40), QColor(176, 176, 176));

    frame->SetOptions(false, false, 0, false, true, false);
    img = frame->Render();
    EXPECT_EQ(PixelAt(img, 3, 200), w.skin);
}

TEST_F(RenderTest, CarrierIsDrawnOnItsFloorAtItsPosition)
{
    auto frame = w.Frame(1);
    frame->SetOptions(false, true, 0, true, true, false);
    frame->SetCarrierFloor(0);
    frame->SetCarrierX(500);
    const QImage elsewhere = frame->Render().copy();
    frame->SetCarrierFloor(1);
    frame->SetCarrierX(0); // no position: neither carrier nor gripper
    EXPECT_EQ(frame->Render(), elsewhere);
    frame->SetCarrierX(500);
    const QImage at500 = frame->Render().copy();
    EXPECT_NE(at500, elsewhere);
    frame->SetCarrierX(900);
    const QImage at900 = frame->Render().copy();
    EXPECT_NE(at900, at500);
    // The carrier's picture covers the track from px(X - 20).
    const int lift = w.px(w.model.GetLiftViewY());
    const QPoint inside(w.px(900 - 20) + 40, lift + 40);
    EXPECT_EQ(PixelAt(at500, inside.x(), inside.y()), QColor(192, 192, 192));
    EXPECT_NE(PixelAt(at900, inside.x(), inside.y()), QColor(192, 192, 192));
    // A pallet on the gripper gets its label.
    frame->SetGripperY(36);
    const QImage empty = frame->Render().copy();
    w.model.Gripper.SetCargoNumber(-1);
    EXPECT_NE(frame->Render(), empty);
}

// The box drawn for the pallet on the gripper covers the box of the place the gripper
// reaches into, on the demo's plan (the defaults with DistanceX 325) with the simulator's
// demo stops: rows at 300 cm + 140 a row, places at 150 cm + 90 a place.
TEST_F(RenderTest, APalletOnTheGripperAtAPlacesStopIsDrawnOverThatPlace)
{
    w.setup.DistanceX = 325;
    auto frame = w.Frame(0);
    frame->SetOptions(false, false, 3, false, false, false);
    frame->SetCarrierFloor(0);
    frame->SetCarrierX(300 + 2 * 140);
    const QColor fill(255, 191, 128);
    auto box = [&fill](const QImage &img) {
        QRect r;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (PixelAt(img, x, y) == fill)
                    r |= QRect(x, y, 1, 1);
        return r;
    };
    for (int place : {1, 5, 10}) {
        SCOPED_TRACE(place);
        PALETA &at = w.Place(2, place - 1, 0);
        at.SetCargo(7, 100);
        w.model.Gripper.SetCargo(0, 0);
        frame->SetGripperY(36);
        const QRect onPlace = box(frame->Render());
        ASSERT_FALSE(onPlace.isEmpty());
        at.SetCargo(0, 0);
        w.model.Gripper.SetCargo(7, 100);
        frame->SetGripperY(150 + (place - 1) * 90);
        const QRect onGripper = box(frame->Render());
        ASSERT_FALSE(onGripper.isEmpty());
        EXPECT_LE(std::abs(onGripper.center().y() - onPlace.center().y()), 2)
            << "place " << onPlace.y() << ".." << onPlace.bottom() << ", gripper " << onGripper.y() << ".."
            << onGripper.bottom();
        EXPECT_LE(std::abs(onGripper.center().x() - onPlace.center().x()), 2);
    }
}

TEST_F(RenderTest, UnpackerBoxTurnsRedOnAFault)
{
    w.setup.UseRaspak = true;
    auto frame = w.Frame(0);
    const int t = FloorUnpackerBox(w.setup.Scale);
    const QPoint box(w.px(w.setup.LoadingPosX) - t + 4, w.px(w.setup.GetUnpackerViewY()) + 2);
    EXPECT_EQ(PixelAt(frame->Render(), box.x(), box.y()), QColor(0, 128, 0));
    w.haveThread = true;
    w.devices.unpackerFault = true;
    EXPECT_EQ(PixelAt(frame->Render(), box.x(), box.y()), QColor(255, 0, 0));
    // Without the unpacker in use nothing is drawn there.
    w.setup.UseRaspak = false;
    EXPECT_NE(PixelAt(frame->Render(), box.x(), box.y()), QColor(255, 0, 0));
}

TEST_F(RenderTest, CarrierRulerShowsTheSetpointRangesOnlyWithTheThread)
{
    auto frame = w.Frame(0);
    frame->SetOptions(true, true, 0, true, true, false);
    frame->SetCarrierFloor(0);
    frame->SetCarrierX(1200);
    const int T = w.px(w.model.GetLiftViewY()) + FloorCarrierPicture(w.setup.Scale).height() + 4;
    // Left stop 5000 (129 cm), slow 4000 (77 cm), temp 3500 (51 cm) drawn at px(cm + 36).
    const QPoint slowRange(w.px(140) + 2, T + 2);
    EXPECT_EQ(PixelAt(frame->Render(), slowRange.x(), slowRange.y()), QColor(206, 231, 255));

    SETPOINT_RECORD r;
    r.Left.FromBytes(vexa3::test::SetpointBlock(5000, 3500, 4000, 50, 30, 10, 1, 100).data());
    r.Right.FromBytes(vexa3::test::SetpointBlock(6000, 7500, 7000, 50, 30, 10, 1, 100).data());
    ASSERT_TRUE(IsSetpointValid(r));
    w.haveThread = true;
    w.devices.carrierSetpoint = r;
    const QImage &img = frame->Render();
    EXPECT_EQ(PixelAt(img, slowRange.x(), slowRange.y()), QColor(0, 255, 0));
    EXPECT_EQ(PixelAt(img, w.px(51 + 36) + 2, T + 2), QColor(255, 255, 0));
    // The ticks of whole metres run through the band.
    EXPECT_EQ(PixelAt(img, w.px(200), T + 2), QColor(Qt::black));
    // The flag: a red line at its position.
    w.devices.carrierFlagPos = 1010;
    EXPECT_EQ(PixelAt(frame->Render(), w.px(1010), T + w.setup.Scale), QColor(255, 0, 0));
}

TEST_F(RenderTest, RulerLabelsAreWhiteOnADarkSkin)
{
    auto frame = w.Frame(0);
    frame->SetOptions(true, false, 0, true, true, false);
    frame->SetCarrierFloor(0);
    frame->SetCarrierX(1200);
    // The label rows below the tick marks. Fonts anti-alias differently from machine to
    // machine, so the ink is told from the background by a wide margin of lightness, never
    // by an exact colour: {pixels far darker, pixels far lighter than the background}.
    // On either skin, labels of the wrong ink would differ from it by too little.
    const int top = CarrierRulerTop(w.model, w.setup) + FloorRulerBand(w.setup.Scale) + 6;
    auto ink = [&] {
        const QImage &img = frame->Render();
        const int background = w.skin.lightness();
        std::pair<int, int> n{0, 0};
        for (int y = top; y < top + 10; ++y)
            for (int x = 0; x < w.px(w.model.GetViewWidth()); ++x) {
                const int l = PixelAt(img, x, y).lightness();
                n.first += l < background - 100;
                n.second += l > background + 100;
            }
        return n;
    };
    EXPECT_GT(ink().first, 5); // black on the light skin
    w.skin = QColor(20, 30, 60);
    EXPECT_GT(ink().second, 5); // white on the dark one
}

} // namespace
