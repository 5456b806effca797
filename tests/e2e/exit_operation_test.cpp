// Every way out with the operation window open on the demo's site, the demo order's first
// pallet delivered: the queue stops, the pallet stays where it is, the work table stays.
#include "exit_table.h"

#include <gtest/gtest.h>

using namespace e2etest;

TEST_F(ExitTableTest, OperationWindowWithThePalletDelivered)
{
    const char *const done = "select sum(queue_details_quantity_done) from wms.queue";
    std::string doneBefore;
    size_t logBefore = 0;
    ExitWindow w{"Выполните следующие действия", nullptr, "FOperDone", false, "[FOperDone]\r\n",
                 [&](ExitRun &run, ctlsim::ControllerSim &) {
                     logBefore = ExchangeLog(rig.Folder()).size();
                     ResumeUntilDelivered(run);
                     doneBefore = TestDb().Value(done);
                 }};
    w.demoSite = true;
    w.after = [&] {
        EXPECT_EQ(TestDb().Value(done), doneBefore);
        EXPECT_EQ(TestDb().Value("select count(*) > 0 from wms.a1"), "t") << "the work table is gone";
        // Nothing was carried yet: nothing to record.
        EXPECT_EQ(Occurrences(ExchangeLog(rig.Folder(), logBefore), "EXIT:"), 0);
    };
    RunRow(w);
}
