// The live view on screen while the devices move: each tick repaints only what the
// devices change, and the picture on screen is, pixel for pixel, what a render of
// the whole floor draws in the same state. Both pictures come from the same glyphs,
// so the comparison holds with any fonts.

#include "mainwindow/visual_refresh.h"
#include "support/setpoint_block.h"
#include "support/wait_scale.h"
#include "visual_test_world.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace
{

struct Options {
    const char *name;
    int scale;
    int schema;
    bool gradient;
    bool left;
    bool flags;
    bool raspak;
    bool gripperCargo;
};

struct Step {
    double x;     // carrier, cm
    double y;     // gripper, cm
    int floor;    // lift
    int flagPos;  // carrier flag, cm
    bool blink;   // 301 ms pass (the running unpacker blinks)
};

// The number of pixels that differ, and the first of them.
struct Diff {
    int count = 0;
    QPoint first;
};

Diff Compare(const QImage &a, const QImage &b)
{
    Diff d;
    if (a.size() != b.size()) {
        d.count = -1;
        return d;
    }
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y) && d.count++ == 0)
                d.first = QPoint(x, y);
    return d;
}

// A render of the whole floor the frame shows, from a frame of its own, with the devices
// where they are given.
QImage WholeRender(VisualWorld &w, const TFrameFloor &shown, int carrierFloor, int carrierX, int gripperY)
{
    TFrameFloor whole(nullptr, w.Sources());
    whole.resize(shown.size());
    whole.SetOptions(shown.Options());
    whole.SetFloor(shown.Floor());
    whole.SetCarrierFloor(carrierFloor);
    whole.SetCarrierX(carrierX);
    whole.SetGripperY(gripperY);
    return whole.Render();
}

// The live view on a panel of `size` that grows to hold every floor whole, as the main
// window's scrolled panel does, shown. `options` sets the view's options before the floors
// are laid out.
struct ShownView {
    ShownView(VisualWorld &w, QSize size, const std::function<void(TVisualWareHouse &)> &options = {})
        : view(&panel, w.Sources())
    {
        panel.resize(size);
        if (options)
            options(view);
        view.SetBounds(0, 0, size.width(), size.height());
        panel.resize(panel.childrenRect().size().expandedTo(panel.size()));
        panel.show();
        // Drawn once the window system shows it.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&panel, vexa3::test::ScaledMs(20000)))
            << "the view's window of " << panel.width() << "x" << panel.height() << " is not shown";
    }
    QWidget panel;
    TVisualWareHouse view;
};

class RepaintTest : public ::testing::TestWithParam<Options>
{
};

TEST_P(RepaintTest, TheMovingDevicesLookAsAWholeRepaintDrawsThem)
{
    const Options o = GetParam();
    VisualWorld w(12, 10, 3);
    w.setup.Scale = o.scale;
    w.setup.LeftVersion = o.left;
    w.setup.UseRaspak = o.raspak;
    w.setup.UseOperative = true;
    w.setup.EnableHardware = true;
    w.haveThread = true;
    w.unpacker.state = o.raspak ? UNPACKER::Running : UNPACKER::Idle;
    int number = 3;
    for (int i = 0; i < w.model.PlaceCount(); i += 2)
        w.model.GetPlaceByIndex(i)->SetCargoNumber(number += 37);
    w.model.Loading1.SetCargoNumber(12);
    if (o.gripperCargo)
        w.model.Gripper.SetCargoNumber(1234);
    SETPOINT_RECORD r;
    r.Left.FromBytes(vexa3::test::SetpointBlock(5000, 3500, 4000, 50, 30, 10, 1, 100).data());
    r.Right.FromBytes(vexa3::test::SetpointBlock(6000, 7500, 7000, 50, 30, 10, 1, 100).data());
    w.devices.carrierSetpoint = r;
    w.devices.gripperSetpoint = r;

    ShownView shown(w, QSize(1300, 760), [&o](TVisualWareHouse &v) {
        v.ShowFlags = o.flags;
        v.Schema = o.schema;
        v.Gradient = o.gradient;
        v.ApplyOptions();
    });
    TVisualWareHouse &view = shown.view;
    QApplication::processEvents();
    TVisualRefresh refresh;

    // The frames' renders of the whole floor so far.
    auto wholeRenders = [&] {
        int n = 0;
        for (int i = 0; i < view.FrameCount(); ++i)
            n += view.Frame(i)->RenderCount();
        return n;
    };
    auto partialRenders = [&] {
        int n = 0;
        for (int i = 0; i < view.FrameCount(); ++i)
            n += view.Frame(i)->PartialRenderCount();
        return n;
    };
    auto expectAsWhole = [&](const char *when) {
        for (int i = 0; i < view.FrameCount(); ++i) {
            TFrameFloor *shown = view.Frame(i);
            const Diff d = Compare(shown->Shown(), WholeRender(w, *shown, shown->CarrierFloor(), shown->CarrierX(),
                                                               shown->GripperY()));
            EXPECT_EQ(d.count, 0) << o.name << ", " << when << ", frame " << i << ": first at " << d.first.x()
                                  << "," << d.first.y();
        }
    };

    const Step steps[] = {
        {500.4, 36, 0, 0, false},  {507, 36, 0, 0, true},     {620, 80, 0, 1010, false},
        {1230, 140, 0, 1010, true}, {1900, 140, 0, 700, false}, {40, 36, 0, 700, true},
        {0, 36, 0, 0, false},       {800, 36, 0, 0, false},    {800, 60, 1, 0, false},
        {905, 90, 1, 0, true},      {600, 40, 1, 0, false},
    };
    int moves = 0;
    for (const Step &s : steps) {
        w.devices.carrierLt.positionCm = s.x;
        w.devices.gripperLt.positionCm = s.y;
        w.devices.liftFloor = s.floor;
        w.devices.carrierFlagPos = s.flagPos;
        if (s.blink)
            w.now += 301;
        const int before = wholeRenders();
        ASSERT_TRUE(refresh.Tick(&view));
        QApplication::processEvents();
        // A move on the floor the picture shows already redraws no whole floor.
        if (&s != steps && s.floor == (&s)[-1].floor) {
            EXPECT_EQ(wholeRenders(), before) << o.name << " at " << s.x;
            ++moves;
        }
        expectAsWhole("after a move");
    }
    EXPECT_GT(moves, 0);
    EXPECT_GT(partialRenders(), 0);

    // What the model asks for is drawn whole: a pallet put away while the carrier moves.
    w.model.GetPlaceByIndex(1)->SetCargoNumber(999);
    w.model.NeedRedraw = true;
    w.devices.carrierLt.positionCm = 700;
    const int before = wholeRenders();
    ASSERT_TRUE(refresh.Tick(&view));
    QApplication::processEvents();
    EXPECT_GT(wholeRenders(), before);
    expectAsWhole("after a model change");
}

// While the devices move, the whole floor is still drawn once every WholeEveryTicks
// repaints: what the model changed without asking shows within a second, as it did when
// every move redrew everything.
TEST(RepaintWhileMoving, AMovingCarrierStillShowsUnannouncedChangesWithinASecond)
{
    VisualWorld w(12, 10, 1);
    w.setup.EnableHardware = true;
    w.haveThread = true;
    w.devices.liftFloor = 0;
    w.devices.carrierLt.positionCm = 300;
    ShownView shown(w, QSize(900, 700));
    TVisualWareHouse &view = shown.view;
    TVisualRefresh refresh;
    ASSERT_TRUE(refresh.Tick(&view));
    QApplication::processEvents();
    TFrameFloor *frame = view.Frame(0);
    const int whole = frame->RenderCount();
    // A pallet the model shows without asking for a repaint.
    w.model.GetPlaceByIndex(5)->SetCargoNumber(77);
    w.model.NeedRedraw.Exchange(false);
    for (int i = 1; i < TVisualRefresh::WholeEveryTicks; ++i) {
        w.devices.carrierLt.positionCm = 300 + i;
        ASSERT_TRUE(refresh.Tick(&view));
        QApplication::processEvents();
    }
    EXPECT_EQ(frame->RenderCount(), whole);
    w.devices.carrierLt.positionCm = 200;
    ASSERT_TRUE(refresh.Tick(&view));
    QApplication::processEvents();
    EXPECT_EQ(frame->RenderCount(), whole + 1);
    EXPECT_EQ(Compare(frame->Shown(), WholeRender(w, *frame, 0, 200, frame->GripperY())).count, 0);
}

const Options cases[] = {
    {"scale 2, scheme 0, gradient", 2, 0, true, false, true, false, false},
    {"scale 0, scheme 3, flat, gripper cargo", 0, 3, false, false, true, false, true},
    {"scale 1, left-hand, unpacker", 1, 0, true, true, true, true, true},
    {"scale 3, scheme 4, no flags, unpacker", 3, 4, true, false, false, true, false},
    {"scale 4, left-hand, scheme 2", 4, 2, false, true, true, false, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, RepaintTest, ::testing::ValuesIn(cases));

// A long floor with the flags' rulers shown: the carrier's ruler runs the floor's whole width
// and meets the carrier, yet a move redraws a small part of the picture, not the rectangle
// that holds both.
TEST(RepaintWhileMoving, AMoveOnALongFloorRedrawsASmallPartOfIt)
{
    VisualWorld w(200, 50, 1);
    w.setup.EnableHardware = true;
    w.setup.Scale = 4;
    w.haveThread = true;
    w.devices.liftFloor = 0;
    w.devices.carrierLt.positionCm = 3000;
    ShownView shown(w, QSize(1300, 700));
    TVisualWareHouse &view = shown.view;
    TVisualRefresh refresh;
    ASSERT_TRUE(refresh.Tick(&view));
    QApplication::processEvents();
    TFrameFloor *frame = view.Frame(0);
    ASSERT_TRUE(frame->Options().ShowFlags);
    ASSERT_GT(frame->width(), 4000); // the floor is long
    const long long picture = static_cast<long long>(frame->Shown().width()) * frame->Shown().height();
    const int whole = frame->RenderCount();
    const long long before = frame->PartialRenderPixels();
    w.devices.carrierLt.positionCm = 3060;
    ASSERT_TRUE(refresh.Tick(&view));
    QApplication::processEvents();
    EXPECT_EQ(frame->RenderCount(), whole);
    const long long drawn = frame->PartialRenderPixels() - before;
    EXPECT_GT(drawn, 0);
    EXPECT_LT(drawn * 10, picture) << drawn << " of " << picture << " pixels";
    EXPECT_EQ(Compare(frame->Shown(), WholeRender(w, *frame, 0, 3060, frame->GripperY())).count, 0);
}

} // namespace
