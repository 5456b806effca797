// The close a stop signal asks for, on hooks of the test's own.
#include "main_window_fixture.h"
#include "mainwindow/stop_signals.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <string>

using mainwindowtest::WaitUntil;

namespace
{

struct World {
    bool busy = false, stepRunning = false, windowOpen = false;
    std::string log;
    TCloseAfterStep::Hooks Hooks()
    {
        TCloseAfterStep::Hooks h;
        h.Busy = [this] { return busy; };
        h.StepRunning = [this] { return stepRunning; };
        h.WindowOpen = [this] { return windowOpen; };
        h.StopStep = [this] { log += "stop "; };
        h.StopQueue = [this] { log += "queue "; };
        h.Close = [this] { log += "close "; };
        return h;
    }
};

TEST(CloseAfterStep, ClosesAtOnceWithoutAnOperation)
{
    World world;
    TCloseAfterStep c(world.Hooks(), nullptr, 5);
    c.Request();
    EXPECT_EQ(world.log, "close ");
    EXPECT_FALSE(c.Waiting());
}

TEST(CloseAfterStep, StopsTheStepAndClosesOnlyAfterItAndItsWindows)
{
    World world;
    world.busy = world.stepRunning = true;
    TCloseAfterStep c(world.Hooks(), nullptr, 5);
    c.Request();
    EXPECT_EQ(world.log, "queue stop ");
    c.Request(); // a second signal while waiting
    EXPECT_EQ(world.log, "queue stop ");
    // The step goes on a while: stopped again, never closed under it.
    ASSERT_TRUE(WaitUntil([&] { return world.log.size() > std::string("queue stop stop ").size(); }, 2000));
    EXPECT_EQ(world.log.find("close"), std::string::npos);
    // Its end opens the error window: the close waits for it too.
    world.stepRunning = false;
    world.windowOpen = true;
    world.log.clear();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(world.log.find("close"), std::string::npos);
    world.windowOpen = false;
    ASSERT_TRUE(WaitUntil([&] { return world.log.find("close") != std::string::npos; }, 2000));
    EXPECT_FALSE(c.Waiting());
}

} // namespace
