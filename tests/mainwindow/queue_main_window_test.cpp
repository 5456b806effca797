// The order queue in the main window: its timers, its buttons and the hooks the
// planner ends operations through.

#include "main_window_fixture.h"
#include "mainwindow/frame_setup.h"
#include "mainwindow/main_window_queue.h"
#include "operations/db_module.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace mainwindowtest;

namespace
{

// Each test begins with its own open window over the test database, the queue's state hook in
// place and both queue buttons enabled. Tests read and set the queue's state directly through
// Queue().
class QueueWindowTest : public vexa3::test::PgDatabaseTest
{
protected:
    void SetUp() override
    {
        PgDatabaseTest::SetUp();
        // A skip or a fatal assertion in the base set-up returns only from that function, so both
        // are checked here before the database parameters are used.
        if (IsSkipped() || HasFailure())
            return;
        rig.WriteIni(BaseSetup(true) + DatabaseSection(Params()));
        rig.Open();
        ASSERT_TRUE(rig.window->Started());
        // The hook is an empty callable until it is filled, which may come after Open returns; the
        // wait allows five seconds, and a failure here keeps the test body from running.
        ASSERT_TRUE(WaitUntil([&] { return static_cast<bool>(rig.window->QueueState); }, 5000));
        // As a logged-on user with the rights finds them.
        rig.window->sBitBtnRestart->setEnabled(true);
        rig.window->sBitBtnStop->setEnabled(true);
    }
    TCargoQueue &Queue() { return rig.window->OrderQueue->Queue; }
    MainRig rig;
};

} // namespace

TEST_F(QueueWindowTest, RestartAsksThenStartsTheQueueAndItsTimer)
{
    TVexa3Main &w = *rig.window;
    EXPECT_FALSE(w.Timer3->isActive());
    rig.answer = false;
    QTest::mouseClick(w.sBitBtnRestart, Qt::LeftButton);
    // Asserted, because the next lines index the first question.
    ASSERT_EQ(rig.questions.size(), 1u);
    EXPECT_EQ(rig.questions[0].Text, "Возобновить выполнение очереди складских операций ?");
    EXPECT_EQ(rig.questions[0].Caption, "Подтвердите возобновление");
    EXPECT_EQ(Queue().State, CQ_STOPPED);

    rig.answer = true;
    QTest::mouseClick(w.sBitBtnRestart, Qt::LeftButton);
    EXPECT_EQ(Queue().State, CQ_START);
    EXPECT_TRUE(w.Timer3->isActive());
    EXPECT_EQ(w.QueueState(), CQ_START);
    EXPECT_TRUE(Queue().HoldsQueueLock());

    // The information line follows the queue.
    w.OrderQueue->Timer4Timer();
    EXPECT_EQ(w.sPanelQueInfo->text(), "Начало комплектации...");

    // A running queue is not changed by a second restart.
    Queue().State = CQ_WAIT_START;
    // The answer is still yes here, so a refused question cannot be what leaves the state alone.
    QTest::mouseClick(w.sBitBtnRestart, Qt::LeftButton);
    EXPECT_EQ(Queue().State, CQ_WAIT_START);
}

TEST_F(QueueWindowTest, StopAsksWithConfirmationAndTheWindowsHooksReachTheQueue)
{
    TVexa3Main &w = *rig.window;
    rig.answer = true;
    QTest::mouseClick(w.sBitBtnRestart, Qt::LeftButton);
    ASSERT_EQ(Queue().State, CQ_START);

    SetupParams.Confirmation = true;
    rig.answer = false;
    QTest::mouseClick(w.sBitBtnStop, Qt::LeftButton);
    EXPECT_EQ(Queue().State, CQ_START);
    EXPECT_EQ(rig.questions.back().Text, "Остановить выполнение очереди складских операций ?");
    rig.answer = true;
    QTest::mouseClick(w.sBitBtnStop, Qt::LeftButton);
    EXPECT_EQ(Queue().State, CQ_STOPPED);
    // Stopping gives back the lock that a restart takes.
    EXPECT_FALSE(Queue().HoldsQueueLock());

    // The planner's end of an operation: success moves a waiting queue on,
    // failure stops it.
    Queue().State = CQ_WAIT_OPERATION;
    // The waiting states are set by hand, so the hook's effect shows without a real operation:
    // true takes CQ_WAIT_OPERATION to CQ_DELIVER, false takes CQ_WAIT_RETURN to CQ_STOPPED.
    w.QueueOperationEnded(true);
    EXPECT_EQ(Queue().State, CQ_DELIVER);
    Queue().State = CQ_WAIT_RETURN;
    w.QueueOperationEnded(false);
    EXPECT_EQ(Queue().State, CQ_STOPPED);
}

TEST_F(QueueWindowTest, TheQueueTakesNoStepWhileAMachineryWindowIsOpen)
{
    TVexa3Main &w = *rig.window;
    std::vector<bool> service;
    // This opener stands in for the real window and samples the mode while the button's click is
    // still being handled.
    SetSetupWindowOpener("sBitBtnLift", [&](QWidget *) { service.push_back(w.OrderQueue->ServiceMode()); });
    w.SetupBar->sBitBtnLift->click();
    // The opener captures locals by reference and is registered outside the window, so it is
    // cleared before they go.
    SetSetupWindowOpener("sBitBtnLift", {});
    // One element proves the opener ran exactly once, with the mode on.
    EXPECT_EQ(service, std::vector<bool>{true});
    EXPECT_FALSE(w.OrderQueue->ServiceMode());
}
