// Every way out with the operation window open on the demo's site, the demo order's first
// pallet delivered: the queue stops, the pallet stays where it is, the work table stays.
#include "base/codepage.h"
#include "exit_table.h"

#include <gtest/gtest.h>

using namespace e2etest;

TEST_F(ExitTableTest, OperationWindowWithThePalletDelivered)
{
    const char *const done = "select sum(queue_details_quantity_done) from wms.queue";
    std::string doneBefore;
    std::string logBefore;
    ExitWindow w{"Выполните следующие действия", nullptr, "FOperDone", false, "[FOperDone]\r\n",
                 [&](ExitRun &run, ctlsim::ControllerSim &) {
                     logBefore = ExchangeLog(rig.Folder());
                     ResumeUntilDelivered(run);
                     doneBefore = TestDb().Value(done);
                 }};
    w.demoSite = true;
    w.after = [&](ExitRun &) {
        EXPECT_EQ(TestDb().Value(done), doneBefore);
        EXPECT_EQ(TestDb().Value("select count(*) > 0 from wms.a1"), "t") << "the work table is gone";
        // Nothing was carried yet: nothing to record.
        EXPECT_EQ(Occurrences(ExchangeLogSince(rig.Folder(), logBefore), "EXIT:"), 0);
    };
    RunRow(w);
}

// Every row of the delivered pallet carried, the queue waiting for "Обработка закончена", and the
// lift's set-up window open, which holds the queue still. The end closes the windows without
// anybody to answer them: the queue is stopped first, sends no step after it, and closes its own
// windows without their question.
TEST_F(ExitTableTest, AnEndWhileTheQueueWaitsBehindASetUpWindow)
{
    std::string logBefore;
    ExitWindow w{"Очередь ждёт окна подъёмника", nullptr, "LiftSetup", true, "[FOperDone]\r\n",
                 [&](ExitRun &run, ctlsim::ControllerSim &sim) {
                     logBefore = ExchangeLog(rig.Folder());
                     ResumeUntilDelivered(run);
                     if (testing::Test::HasFatalFailure())
                         return;
                     ASSERT_EQ(run.Ask("click BitBtnStartEX").toStdString(), "click BitBtnStartEX");
                     ASSERT_GT(CarryEveryRow(run), 0);
                     ASSERT_EQ(run.Ask("click sBitBtnWareHouseSetup").toStdString(), "click sBitBtnWareHouseSetup");
                     ASSERT_EQ(run.Ask("click sBitBtnLift").toStdString(), "click sBitBtnLift");
                     ASSERT_EQ(run.Ask("wait LiftSetup").toStdString(), "shown LiftSetup")
                         << run.Ask("windows").toStdString() << "\n"
                         << run.Errors();
                     // From here on nothing may move.
                     sim.ClearFrames();
                 }};
    w.demoSite = true;
    w.after = [&](ExitRun &run) {
        int moves = 0;
        for (ctlsim::Device d : {ctlsim::Device::Carrier, ctlsim::Device::Gripper, ctlsim::Device::Lift})
            for (const char *command : {"GO", "BACK", "RESUME"})
                moves += sim->CountRequests(d, command);
        EXPECT_EQ(moves, 0) << "a step went out after the signal\n" << run.Errors();
        // The carried quantities stay in the work table; the operation window was closed once,
        // by the queue, and was never kept open at its question.
        EXPECT_EQ(TestDb().Value("select count(*) > 0 from wms.a1"), "t") << "the work table is gone";
        // The exchange log is kept in code page 1251.
        const std::string log = Cp1251ToUtf8(ExchangeLogSince(rig.Folder(), logBefore));
        EXPECT_EQ(Occurrences(log, "Окно не закрылось"), 0) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
        EXPECT_EQ(Occurrences(run.Errors(), "close event: FOperDone\n"), 1) << run.Errors();
        EXPECT_EQ(Occurrences(log, "EXIT:"), 1);
    };
    RunRow(w, {WayOut::Term, WayOut::DisplayLost});
}
