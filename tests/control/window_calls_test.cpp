// The window callbacks run in the UI thread through the synchronised-call layer, with the
// running control thread waiting for each; the program's program reach the base library's tool
// windows.

#include "base/progress.h"
#include "control/manual_commands.h"
#include "control/manual_rig.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace manualtest;

namespace
{

// The UI thread's wait: serve the event loop (and so the synchronised calls) until done.
template <typename Pred> bool ServeUntil(Pred done, int ms = 10000)
{
    // The condition is tested before the deadline, so one that already holds succeeds without
    // serving an event.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // The control thread blocks in each synchronised call until this loop runs it. A wait that
        // only slept would stall both threads until the time ran out.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

TEST(WindowCalls, RunInTheUiThreadWhileTheControlThreadWaits)
{
    threadtest::CheckedSim checked;
    ControllerSim &sim = checked.sim;
    ASSERT_TRUE(sim.Start());
    // Declared before the rig so that it outlives the rig's thread, which calls through it to the
    // end.
    TQtThreadSync ui; // lives in this, the application's, thread
    Rig rig("127.0.0.", sim.Port(), threadtest::FastTiming(), &ui);
    Windows w(rig.windows);
    w.OpenAll();
    TCarThread &t = *rig.thread;
    t.Start();
    // The command is given only once the link is up and the thread is free, otherwise RunCommand
    // could refuse it.
    ASSERT_TRUE(ServeUntil([&] { return !t.LinkFailed && t.CanRunCommand(); }));
    // Four indices, each with a get and a put record, make the 8 flash names counted at the end.
    t.Args.ProgressMax = 4;
    ASSERT_TRUE(t.RunCommand(17));
    t.PollLift = true;
    ASSERT_TRUE(ServeUntil([&] { return t.GetCommandResult() == manual_text::GripperFlagsWritten; }));
    ASSERT_TRUE(ServeUntil([&] { return !t.PollLift; }));
    // The thread must have ended before offThread is read without a lock and before w takes its
    // doubles away.
    ASSERT_TRUE(t.StopAndWait(10000));
    const auto lines = w.journal.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "gripper flags written"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "lift state 1"), lines.end());
    EXPECT_EQ(w.journal.offThread, 0);
    EXPECT_EQ(sim.FlashNames(Device::Gripper).size(), 8u);
}

TEST(WindowCalls, ProgramSlotsReachTheToolWindowsWhileTheyExist)
{
    CAR_THREAD_WINDOWS &program = ThreadWindows();
    EXPECT_EQ(program.FormVersion.Get(), nullptr);
    EXPECT_EQ(program.FormToAdam.Get(), nullptr);
    // The tool windows enter the program's slots on construction and leave them on deletion, so no
    // test code calls Set or Clear.
    auto *version = new TFormVersion();
    auto *flash = new TFormToAdam();
    auto *update = new TFormProgressUpdate();
    ASSERT_NE(program.FormVersion.Get(), nullptr);
    program.FormVersion.Get()->SetText("CTLSIM 1.0");
    EXPECT_EQ(version->Label1->text(), "CTLSIM 1.0");
    program.FormToAdam.Get()->SetStateText("Состояние: запись флага 1 из 2...");
    program.FormToAdam.Get()->SetProgress(1, 2);
    EXPECT_EQ(flash->LabelState->text(), "Состояние: запись флага 1 из 2...");
    EXPECT_EQ(flash->ProgressBar1->value(), 1);
    // The result tells the caller whether to break off: false at 50, true at 60 once Break is set,
    // and the label still shows the 60.
    EXPECT_FALSE(program.FormProgressUpdate.Get()->SetProgress(50));
    update->Break = true;
    EXPECT_TRUE(program.FormProgressUpdate.Get()->SetProgress(60));
    EXPECT_EQ(update->LabelProc->text(), "60 %");
    delete version;
    delete flash;
    delete update;
    EXPECT_EQ(program.FormVersion.Get(), nullptr);
    EXPECT_EQ(program.FormToAdam.Get(), nullptr);
    EXPECT_EQ(program.FormProgressUpdate.Get(), nullptr);
}
