#include <atomic>
#include <thread>

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include "control/thread_events.h"
#include "control/thread_test_support.h"
#include "platform/udp_socket.h"
#include "support/wait_scale.h"

using threadtest::Rig;
using threadtest::WaitUntil;

TEST(ThreadEvents, QtCallRunsInTheUiThreadAndBlocks)
{
    TQtThreadSync sync;
    QThread *ui = QThread::currentThread();
    QThread *ranIn = nullptr;
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        sync.Call([&] { ranIn = QThread::currentThread(); });
        returned = true;
    });
    while (!returned)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    worker.join();
    EXPECT_EQ(ranIn, ui);
    bool direct = false;
    sync.Call([&] { direct = true; }); // from the UI thread itself: at once
    EXPECT_TRUE(direct);
}

TEST(ThreadEvents, ShutdownWhileTheThreadWaitsInASynchronisedCall)
{
    threadtest::CheckedSim checked;
    ctlsim::ControllerSim &sim = checked.sim;
    ASSERT_TRUE(sim.Start());
    TQtThreadSync sync;
    Rig rig("127.0.0.", sim.Port(), threadtest::FastTiming(), &sync);
    TCarThread &t = *rig.thread;
    std::atomic<bool> calling{false};
    bool shown = false;
    t.Events.OnStatus = [&](const std::string &text, const CARGO_OPERATION &) { shown = text == "шаг"; };
    t.SetStepRoutine(2, [&](TCarThread &th) {
        calling = true;
        th.SetStatus("шаг");
    });
    t.Start();
    ASSERT_TRUE(WaitUntil([&] { return !t.LinkFailed && t.PostJob(CARGO_OPERATION(2)); }));
    // The UI thread serves nothing here, so the thread is stuck in the call.
    ASSERT_TRUE(WaitUntil([&] { return calling.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(t.StopAndWait(5000));
    EXPECT_TRUE(t.Finished());
    EXPECT_TRUE(shown);
}

TEST(ThreadEvents, SecondListenersFollowTheFirstAndMayBeCleared)
{
    Rig rig("127.0.0.", 1);
    TCarThread &t = *rig.thread;
    std::vector<std::string> order;
    t.Events.OnStatus = [&](const std::string &, const CARGO_OPERATION &) { order.push_back("status"); };
    t.Events.OnCheckStatus = [&](const std::string &, const CARGO_OPERATION &) { order.push_back("check"); };
    t.Events.OnCargoChanged = [&](PALETA *, const CARGO_OPERATION &) { order.push_back("cargo"); };
    t.Events.OnCheckCargoChanged = [&](PALETA *, const CARGO_OPERATION &) { order.push_back("check cargo"); };
    t.SetStatus("x");
    t.CargoChanged(&rig.model.Loading1);
    t.Events.OnCheckStatus = nullptr;
    t.SetStatus("y");
    EXPECT_EQ(order, (std::vector<std::string>{"status", "check", "cargo", "check cargo", "status"}));
    EXPECT_EQ(t.StatusText, "y");
}

TEST(ThreadEvents, ScaledTimingKeepsTriesAndFloorsWaits)
{
    const CONTROL_TIMING t = DefaultControlTiming().Scaled(1000);
    EXPECT_EQ(t.ReplyWaitMs, 1);
    EXPECT_EQ(t.StepTries, 50);
    EXPECT_EQ(t.SilentTryLimit, 20);
    EXPECT_EQ(t.PassSleepMs, 1);
    EXPECT_EQ(DefaultControlTiming().Scaled(0).ReplyWaitMs, 1000);
}

// A window the control thread waits for may stay open for minutes (an error window, a
// question): a stop posted meanwhile still goes out at once, not at the end of some slice of
// the wait. The time runs from the post's return to the kernel's stamp of the frame's arrival
// at the simulator; the stop is posted as the wait begins, so a wait that looks for stops only
// every so often shows its whole slice.
TEST(ThreadEvents, StopsGoOutWhileTheThreadWaitsForTheUiThread)
{
    constexpr int LimitMs = vexa3::test::ScaledMs(40);
    threadtest::CheckedSim checked;
    ctlsim::ControllerSim &sim = checked.sim;
    ASSERT_TRUE(sim.Start());
    TQtThreadSync sync;
    Rig rig("127.0.0.", sim.Port(), threadtest::FastTiming(), &sync);
    TCarThread &t = *rig.thread;
    bool sent = false;
    long long posted = 0, arrived = 0;
    t.Events.OnStatus = [&](const std::string &text, const CARGO_OPERATION &) {
        if (text != "окно")
            return;
        // The handler holds the UI thread, as a modal window would, and the operator stops.
        EXPECT_TRUE(t.RunCommand(7));
        posted = TUDP::RealTimeNs();
        sent = sim.WaitFor(
            [&] {
                for (const auto &f : sim.Frames())
                    if (f.dir == ctlsim::FrameRecord::Dir::In && f.text == "%") {
                        arrived = f.arrivalNs;
                        return true;
                    }
                return false;
            },
            vexa3::test::ScaledMs(10000));
    };
    t.SetStepRoutine(2, [](TCarThread &th) { th.SetStatus("окно"); });
    t.Start();
    ASSERT_TRUE(WaitUntil([&] { return !t.LinkFailed && t.PostJob(CARGO_OPERATION(2)); }));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (rig.events.StepResults() == 0 && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(sent) << "no stop on the wire while the window was open";
    EXPECT_LT((arrived - posted) / 1e6, LimitMs) << "the stop left so long after its post";
    ASSERT_TRUE(t.StopAndWait(5000));
}
