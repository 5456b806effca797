// The view's 20 ms tick: it repaints only when the model asks, a device moved
// or a repaint waits from a time the panel was hidden.

#include "mainwindow/visual_refresh.h"
#include "visual_test_world.h"

#include <QWidget>
#include <gtest/gtest.h>
#include <tuple>
#include <vector>

namespace
{

struct RefreshTest : ::testing::Test {
    VisualWorld w;
    QWidget panel;
    std::vector<std::tuple<int, int, int>> written;
    std::tuple<int, int, int> stored{-1, 0, 0};
    TVisualRefresh refresh{{[this](int &f, int &x, int &y) { std::tie(f, x, y) = stored; },
                            [this](int f, int x, int y) { written.emplace_back(f, x, y); }}};
    std::unique_ptr<TVisualWareHouse> view;

    void SetUp() override
    {
        w.setup.EnableHardware = true;
        w.haveThread = true;
        w.devices.carrierLt.positionCm = 500.4;
        w.devices.gripperLt.positionCm = 36;
        w.devices.liftFloor = 0;
        view = std::make_unique<TVisualWareHouse>(&panel, w.Sources());
        view->SetBounds(0, 0, 1200, 700);
    }
};

TEST_F(RefreshTest, RepaintsOnRequestAndOnMovesOnly)
{
    EXPECT_TRUE(refresh.Tick(view.get())); // the model starts asking
    EXPECT_FALSE(w.model.NeedRedraw);
    EXPECT_EQ(view->Frame(0)->CarrierX(), 500);
    EXPECT_EQ(view->Frame(2)->CarrierFloor(), 0);
    EXPECT_FALSE(refresh.Tick(view.get()));
    EXPECT_FALSE(refresh.Tick(view.get()));
    EXPECT_EQ(view->RepaintCount(), 1);

    w.model.NeedRedraw = true;
    EXPECT_TRUE(refresh.Tick(view.get()));
    EXPECT_FALSE(w.model.NeedRedraw);

    w.devices.gripperLt.positionCm = 140;
    EXPECT_TRUE(refresh.Tick(view.get()));
    EXPECT_EQ(view->Frame(1)->GripperY(), 140);
    w.devices.liftFloor = 2;
    EXPECT_TRUE(refresh.Tick(view.get()));
    EXPECT_EQ(view->Frame(2)->CarrierFloor(), 2);
    EXPECT_FALSE(refresh.Tick(view.get()));
    EXPECT_EQ(view->RepaintCount(), 4);
}

TEST_F(RefreshTest, WhileTheLiftMovesTheCarrierStaysOnTheFloorItLeft)
{
    w.devices.liftFloor = 1;
    refresh.Tick(view.get());
    const QImage atFloor = view->Frame(1)->Render();
    w.devices.liftFloor = -1; // between floors
    w.devices.carrierLt.positionCm = 120;
    ASSERT_TRUE(refresh.Tick(view.get()));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(view->Frame(i)->CarrierFloor(), 1) << i;
    EXPECT_EQ(view->Frame(1)->CarrierX(), 120);
    EXPECT_NE(view->Frame(1)->Render(), atFloor); // drawn where it now is
    w.devices.liftFloor = 2;
    ASSERT_TRUE(refresh.Tick(view.get()));
    EXPECT_EQ(view->Frame(0)->CarrierFloor(), 2);
}

TEST_F(RefreshTest, ThePictureFollowsTheCarrier)
{
    refresh.Tick(view.get());
    const QImage before = view->Render();
    w.devices.carrierLt.positionCm = 900;
    ASSERT_TRUE(refresh.Tick(view.get()));
    EXPECT_EQ(view->Frame(0)->CarrierX(), 900);
    EXPECT_NE(view->Render(), before);
}

TEST_F(RefreshTest, AHiddenPanelRepaintsWhenShownAgain)
{
    refresh.Tick(view.get());
    w.model.NeedRedraw = true;
    EXPECT_FALSE(refresh.Tick(view.get(), {false, false}));
    EXPECT_TRUE(refresh.RepaintPending());
    EXPECT_FALSE(w.model.NeedRedraw);
    EXPECT_FALSE(refresh.Tick(view.get(), {false, false}));
    EXPECT_TRUE(refresh.Tick(view.get(), {false, true}));
    EXPECT_FALSE(refresh.RepaintPending());
    EXPECT_FALSE(refresh.Tick(view.get()));
    // Nothing at all while the window is being destroyed.
    w.model.NeedRedraw = true;
    EXPECT_FALSE(refresh.Tick(view.get(), {true, true}));
    EXPECT_TRUE(w.model.NeedRedraw);
}

TEST_F(RefreshTest, PositionsAreWrittenOnlyWhenTheViewHadToBeRedrawn)
{
    w.setup.EnablePosDB = true;
    refresh.Tick(view.get());
    refresh.Tick(view.get());
    w.devices.carrierLt.positionCm = 700;
    refresh.Tick(view.get(), {false, false}); // hidden: still written
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0], std::make_tuple(0, 500, 36));
    EXPECT_EQ(written[1], std::make_tuple(0, 700, 36));
}

TEST_F(RefreshTest, AWorkstationWithoutMachineryShowsTheStoredPositions)
{
    w.setup.EnableHardware = false;
    EXPECT_TRUE(refresh.Tick(view.get()));
    EXPECT_EQ(view->Frame(0)->CarrierX(), 0); // no position known: no carrier
    EXPECT_FALSE(refresh.Tick(view.get()));
    // A click or a cargo edit still shows without the position table.
    w.model.NeedRedraw = true;
    EXPECT_TRUE(refresh.Tick(view.get()));
    w.setup.EnablePosDB = true;
    stored = {1, 800, 90};
    EXPECT_TRUE(refresh.Tick(view.get()));
    EXPECT_EQ(view->Frame(0)->CarrierX(), 800);
    EXPECT_EQ(view->Frame(0)->GripperY(), 90);
    EXPECT_EQ(view->Frame(0)->CarrierFloor(), 1);
    EXPECT_FALSE(refresh.Tick(view.get()));
    stored = {1, 810, 90};
    EXPECT_TRUE(refresh.Tick(view.get()));
    EXPECT_TRUE(written.empty());
}

TEST_F(RefreshTest, TheRunningUnpackerBlinksEvery300Ms)
{
    w.setup.UseRaspak = true;
    w.unpacker.state = UNPACKER::Running;
    w.model.BlinkTick = w.now;
    refresh.Tick(view.get());
    const bool phase = w.model.BlinkOn;
    w.now += 300;
    EXPECT_FALSE(refresh.Tick(view.get()));
    EXPECT_EQ(w.model.BlinkOn, phase);
    w.now += 1;
    EXPECT_TRUE(refresh.Tick(view.get()));
    EXPECT_NE(w.model.BlinkOn, phase);
    EXPECT_EQ(w.model.BlinkTick, w.now);
    // An idle unpacker does not blink.
    w.unpacker.state = UNPACKER::Idle;
    w.now += 1000;
    EXPECT_FALSE(refresh.Tick(view.get()));
}

TEST_F(RefreshTest, SmoothMovementHoldsThePredictionAtTheStop)
{
    view->Aproximate = true;
    w.devices.carrierLt.roundedPosition = 500;
    w.devices.carrierLt.previousPosition = 450;
    w.devices.carrierLt.speed = 100000; // cm/s: far past the stop within the next poll
    w.devices.carrierLt.sampleTime = LT_CALIB::Clock::now() - std::chrono::milliseconds(10);
    w.devices.carrierFlagPos = 520;
    w.devices.gripperLt.roundedPosition = 36;
    ASSERT_TRUE(refresh.Tick(view.get()));
    EXPECT_EQ(view->Frame(0)->CarrierX(), 520);
    // Without a new prediction the measured position is shown.
    w.devices.carrierLt.speed = 0;
    w.model.NeedRedraw = true;
    refresh.Tick(view.get());
    EXPECT_EQ(view->Frame(0)->CarrierX(), 500);
}

} // namespace

// Before the control thread has read the carrier's rangefinder, the carrier's place is not
// known: the position kept from the last run (or none) is no place to draw it at. It is drawn
// nowhere until the first reading, then where that reading puts it.
TEST(RefreshBeforeAReading, TheCarrierIsDrawnNowhereUntilItsPositionIsRead)
{
    VisualWorld w;
    w.setup.EnableHardware = true;
    w.haveThread = true;
    // As the thread starts: the codes kept in the settings file, no reading yet.
    w.devices = VISUAL_DEVICES();
    w.devices.liftFloor = 0;
    w.devices.carrierLt.SetCode(8554); // 313 cm by the default line (36 cm at 3195, 362 at 9484)
    w.devices.gripperLt.SetCode(3195);
    ASSERT_FALSE(w.devices.carrierLt.sampled);
    QWidget panel;
    TVisualWareHouse view(&panel, w.Sources());
    view.SetBounds(0, 0, 1200, 700);
    TVisualRefresh refresh;
    refresh.Tick(&view);
    for (int z = 0; z < 3; ++z) {
        EXPECT_TRUE(view.Frame(z)->CarrierArea().isEmpty()) << "floor " << z + 1 << ": drawn at "
                                                            << view.Frame(z)->CarrierX() << " cm";
    }
    // The first reading.
    w.devices.carrierLt.Update(8554);
    w.devices.gripperLt.Update(3195);
    refresh.Tick(&view);
    EXPECT_EQ(view.Frame(0)->CarrierX(), 313);
    EXPECT_FALSE(view.Frame(0)->CarrierArea().isEmpty());
}
