// Presses on a floor: which place they select, which menu they ask for, and
// where the carrier, the gripper and the rulers swallow them.

#include "visual_test_world.h"
#include "support/wait_scale.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{

// Presses points of a floor frame and checks what answers: the select closure, the popup closure
// or neither. Frame() wires both closures to the fixture's lists, so a test presses at pixel
// coordinates and then reads selected and popups, which grow until a test clears them. The
// closures capture the fixture, so no frame may be pressed after it is gone.
// TFrameFloor::ClickedPlace is static, shared by the frames and not reset here between tests. The
// last test sends its click through Qt to a shown widget instead of calling the handler.
struct MouseTest : ::testing::Test {
    VisualWorld w;
    std::vector<PALETA *> selected;
    struct Popup {
        PALETA *place;
        int x, y;
    };
    std::vector<Popup> popups;

    std::unique_ptr<TFrameFloor> Frame(int z, bool withPopup = true)
    {
        auto f = w.Frame(z);
        // The offset tells the parent's coordinates from the frame's own: a press at x = 3 must
        // come back in the popup as 103.
        f->move(100, 50);
        f->SetOnCellSelect([this](PALETA *p) { selected.push_back(p); });
        // Left unset on request, because a right press on a zone then falls back to selecting it.
        if (withPopup)
            f->SetOnCellPopup([this](PALETA *p, int x, int y) { popups.push_back({p, x, y}); });
        return f;
    }
    QPoint Centre(const PALETA &p) { return {w.px(p.GetViewX(w.setup)), w.px(p.GetViewY(w.setup))}; }
};

TEST_F(MouseTest, LeftSelectsAPlaceAndRightAsksForItsMenu)
{
    auto f = Frame(1);
    PALETA &p = w.Place(3, 5, 1);
    const QPoint c = Centre(p);
    f->PaintBox1MouseDown(Qt::LeftButton, c.x(), c.y());
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0], &p);
    EXPECT_EQ(TFrameFloor::ClickedPlace, p.Pos);
    EXPECT_TRUE(popups.empty());

    f->PaintBox1MouseDown(Qt::RightButton, c.x(), c.y());
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].place, &p);
    EXPECT_EQ(popups[0].x, c.x() + 100); // in the parent's coordinates
    EXPECT_EQ(popups[0].y, c.y() + 50);
    EXPECT_EQ(selected.size(), 1u);
}

TEST_F(MouseTest, PlaceEdgesBelongToThePlaceFirstInOrder)
{
    auto f = Frame(1);
    // x = 620 cm is the edge between rows 2 and 3; row 2 comes first.
    const int edge = w.CornerX(w.Place(3, 5, 1));
    // Row 3 starts at 200 + 3 * 140 = 620 cm, which at 2 cm a pixel is exactly pixel 310, so
    // rounding does not move the press off the shared edge. Both rows include that edge, and the
    // search order decides.
    f->PaintBox1MouseDown(Qt::LeftButton, w.px(edge), Centre(w.Place(3, 5, 1)).y());
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0]->Pos, WHPOS(2, 5, 1));
}

TEST_F(MouseTest, BesideThePlacesRightOpensTheViewMenuAndLeftOnlyClears)
{
    auto f = Frame(1);
    // A stale place is put in first; otherwise the check for none could pass without the press
    // clearing anything.
    TFrameFloor::ClickedPlace = WHPOS(1, 1, 1);
    f->PaintBox1MouseDown(Qt::LeftButton, 3, 200);
    EXPECT_TRUE(TFrameFloor::ClickedPlace.IsNone());
    EXPECT_TRUE(selected.empty());
    EXPECT_TRUE(popups.empty());
    f->PaintBox1MouseDown(Qt::RightButton, 3, 200);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].place, nullptr);
    EXPECT_EQ(popups[0].x, 103);
}

TEST_F(MouseTest, CarrierGripperAndRulersSwallowPressesOnTheCarriersFloor)
{
    auto f = Frame(1);
    f->SetOptions(true, true, 0, true, true, false);
    f->SetCarrierFloor(1);
    f->SetCarrierX(500);
    const int lift = w.model.GetLiftViewY();
    const int rulerTop = w.px(lift) + FloorCarrierPicture(w.setup.Scale).height() + 4;
    const struct {
        QPoint at;
        bool swallowed;
    } cases[] = {
        {{w.px(510), w.px(lift + 10)}, true},   // the carrier
        {{w.px(600), w.px(lift - 100)}, false}, // a place above the carrier: a hit
        {{w.px(1500), rulerTop + 5}, true},     // the carrier ruler
        {{w.px(w.model.GetViewWidth()) + 10, w.px(w.setup.DistanceY) + 20}, true}, // the gripper ruler
        {{w.px(1500), w.px(lift + 60)}, false}, // the track, off the carrier
    };
    // An unswallowed right press reports a popup even off the places, with a null place, so an
    // empty list means the press was swallowed. The list is cleared for each point so that earlier
    // popups do not count.
    for (const auto &c : cases) {
        popups.clear();
        f->PaintBox1MouseDown(Qt::RightButton, c.at.x(), c.at.y());
        EXPECT_EQ(popups.empty(), c.swallowed) << c.at.x() << "," << c.at.y();
    }
    // The rulers only while they are shown; on another floor nothing is swallowed.
    f->SetOptions(false, true, 0, true, true, false);
    popups.clear();
    f->PaintBox1MouseDown(Qt::RightButton, w.px(1500), rulerTop + 5);
    EXPECT_EQ(popups.size(), 1u);
    f->SetCarrierFloor(0);
    popups.clear();
    // The carrier's point from the first case: it gets through now because the carrier is on floor
    // 0 and the frame shows floor 1.
    f->PaintBox1MouseDown(Qt::RightButton, w.px(510), w.px(lift + 10));
    EXPECT_EQ(popups.size(), 1u);
}

TEST_F(MouseTest, RightHandRacksSwallowPressesWhereTheirRulersAndGripperAreDrawn)
{
    w.setup.LeftVersion = false;
    auto f = Frame(1);
    f->SetOptions(true, true, 0, true, true, false);
    f->SetCarrierFloor(1);
    f->SetCarrierX(20); // the gripper beside the rows, where no place takes the press first
    f->SetGripperY(400);
    const int lift = w.model.GetLiftViewY();
    // In centimetres: at Y = 400 the gripper starts 364 + 18 = 382 below the lift line, so the two
    // presses fall at 392 and 582 below it.
    const int gripperTop = lift + (400 - 36) + 18;
    const struct {
        QPoint at;
        bool swallowed;
    } cases[] = {
        {{w.px(1500), CarrierRulerTop(w.model, w.setup) + 5}, true},
        {{w.px(w.model.GetViewWidth()) + 10, GripperRulerTop(w.setup) + 20}, true},
        {{w.px(100), w.px(gripperTop + 10)}, true},
        {{w.px(100), w.px(gripperTop + 200)}, false}, // below the gripper
    };
    for (const auto &c : cases) {
        popups.clear();
        f->PaintBox1MouseDown(Qt::RightButton, c.at.x(), c.at.y());
        EXPECT_EQ(popups.empty(), c.swallowed) << c.at.x() << "," << c.at.y();
    }
}

TEST_F(MouseTest, SpecialPlacesOfTheGroundFloor)
{
    w.setup.UseRaspak = true;
    auto f = Frame(0);
    const QPoint zone = Centre(w.model.Loading1), unpacker = Centre(w.model.UnpackerPlace);
    f->PaintBox1MouseDown(Qt::RightButton, zone.x(), zone.y());
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].place, &w.model.Loading1);
    f->PaintBox1MouseDown(Qt::LeftButton, zone.x(), zone.y());
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(TFrameFloor::ClickedPlace, WHPOS::Loading1());

    f->PaintBox1MouseDown(Qt::RightButton, unpacker.x(), unpacker.y());
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_EQ(popups[1].place, &w.model.UnpackerPlace);
    // A left press on the unpacker selects nothing.
    f->PaintBox1MouseDown(Qt::LeftButton, unpacker.x(), unpacker.y());
    EXPECT_EQ(selected.size(), 1u);
    EXPECT_TRUE(TFrameFloor::ClickedPlace.IsNone());

    // Without a menu closure a right press on a zone selects it.
    auto bare = Frame(0, false);
    bare->PaintBox1MouseDown(Qt::RightButton, zone.x(), zone.y());
    EXPECT_EQ(selected.size(), 2u);
    // Zones are found on the ground floor only.
    auto upper = Frame(1);
    popups.clear();
    upper->PaintBox1MouseDown(Qt::RightButton, zone.x(), zone.y());
    ASSERT_EQ(popups.size(), 1u);
    // The press is not lost on the upper floor: it counts as one beside the places, with a null
    // place.
    EXPECT_EQ(popups[0].place, nullptr);
}

TEST_F(MouseTest, ZoneTwoAnswersOnlyWhileInUse)
{
    w.setup.Loading2PosX = 30;
    w.setup.DistYLoading2 = 100;
    auto f = Frame(0);
    const QPoint zone2 = Centre(w.model.Loading2);
    f->PaintBox1MouseDown(Qt::RightButton, zone2.x(), zone2.y());
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].place, nullptr);
    // Changed after the frame was made: the same press now finds the zone, so the frame goes by
    // the setting at the time of the press.
    w.setup.UseLoading2 = true;
    f->PaintBox1MouseDown(Qt::RightButton, zone2.x(), zone2.y());
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_EQ(popups[1].place, &w.model.Loading2);
}

TEST_F(MouseTest, HintShowsThePointersPositionInCentimetres)
{
    auto f = Frame(0);
    f->PaintBox1MouseMove(150, 7);
    // At 1:200 a pixel is 2 cm, so pixel 150 reads 300.
    EXPECT_EQ(f->PaintBox1->toolTip(), QStringLiteral("Координата X = 300 см"));
}

} // namespace

#include <QTest>

namespace
{

TEST(VisualWidgets, ThePaintBoxShowsThePictureAndPassesPressesOn)
{
    VisualWorld w;
    QWidget panel;
    panel.resize(1000, 700);
    TVisualWareHouse view(&panel, w.Sources());
    view.SetLayoutType(TVisualWareHouse::LayoutCarrier);
    // The frame gets its parent at the first SetBounds, so this comes before panel.show(), which
    // then shows the frame along with the panel.
    view.SetBounds(0, 0, 1000, 700);
    int selects = 0;
    view.SetOnCellSelect([&](PALETA *) { ++selects; });
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, vexa3::test::WindowWaitMs));
    TFrameFloor *frame = view.Frame(0);
    EXPECT_EQ(frame->PaintBox1->geometry(), QRect(0, 0, 1000, 700));

    // QImage equality also compares the pixel format, so the grab is brought to RGB32 first.
    const QImage shown = frame->PaintBox1->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, frame->Render());

    const PALETA &p = w.Place(2, 2, 0);
    const QPoint c(w.px(p.GetViewX(w.setup)), w.px(p.GetViewY(w.setup)));
    // The paint box fills the frame from (0, 0), so the frame's pixel coordinates serve for the
    // click unchanged.
    QTest::mouseClick(frame->PaintBox1, Qt::LeftButton, {}, c);
    EXPECT_EQ(selects, 1);
    EXPECT_EQ(TFrameFloor::ClickedPlace, p.Pos);
}

} // namespace
