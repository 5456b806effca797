// Every way out with the picking wizard open on the demo's site and a quantity carried but not
// booked: the pallet's work table keeps what was carried, and "Возобновить выполнение" after
// the next start books it without asking the operator for it again.
#include "exit_table.h"
#include "support/wait_scale.h"

#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

using namespace e2etest;
using vexa3::test::ScaledMs;

namespace
{
const char *const DoneInQueue = "select sum(queue_details_quantity_done) from wms.queue";
const char *const CarriedInWorkTable = "select coalesce(sum(oper_done), 0) from wms.a1";
const char *const Stock = "select sum(sections_details_quantity) from wms.sections";

// The program starts, the administrator logs on, the queue delivers the demo order's first
// pallet and the operator starts the work on it.
void StartThePallet(ExitRun &run, const std::string &dataFolder)
{
    ASSERT_TRUE(run.Start(dataFolder)) << run.Error;
    ASSERT_EQ(run.Ask("logon Администратор admin").toStdString(), "logon ok") << run.Errors();
    ResumeUntilDelivered(run);
    if (testing::Test::HasFatalFailure())
        return;
    ASSERT_EQ(run.Ask("click BitBtnStartEX").toStdString(), "click BitBtnStartEX");
}
} // namespace

TEST_F(ExitTableTest, PickingWizardWithAQuantityCarried)
{
    std::string doneBefore;
    int carried = 0;
    std::string logBefore;
    ExitWindow w{"Мастер комплектации", nullptr, "FExWizard", false, "[FExWizard]\r\n",
                 [&](ExitRun &run, ctlsim::ControllerSim &) {
                     logBefore = ExchangeLog(rig.Folder());
                     ResumeUntilDelivered(run);
                     if (testing::Test::HasFatalFailure())
                         return;
                     doneBefore = TestDb().Value(DoneInQueue);
                     // The operator starts, confirms the first row's item and takes the
                     // quantity the wizard proposes.
                     ASSERT_EQ(run.Ask("click BitBtnStartEX").toStdString(), "click BitBtnStartEX");
                     ASSERT_EQ(run.Ask("wait FExWizard").toStdString(), "shown FExWizard");
                     ASSERT_EQ(run.Ask("click sBitBtnAccept").toStdString(), "click sBitBtnAccept");
                     ASSERT_EQ(run.Ask("ready DBEditQ").toStdString(), "ready DBEditQ");
                     const QString shown = run.Ask("text DBEditQ");
                     ASSERT_TRUE(shown.startsWith("text ")) << shown.toStdString();
                     carried = shown.mid(5).toInt();
                     ASSERT_GT(carried, 0) << shown.toStdString();
                     ASSERT_EQ(run.Ask("click sBitBtnNext").toStdString(), "click sBitBtnNext");
                     // Carried into the pallet's work table, not yet booked; the wizard
                     // shows the next row.
                     for (int i = 0; i < 100 && TestDb().Value(CarriedInWorkTable) != std::to_string(carried); ++i)
                         QThread::msleep(50);
                     ASSERT_EQ(TestDb().Value(CarriedInWorkTable), std::to_string(carried));
                     ASSERT_EQ(run.Ask("wait FExWizard").toStdString(), "shown FExWizard")
                         << run.Ask("windows").toStdString();
                 }};
    w.demoSite = true;
    w.after = [&](ExitRun &) {
        // Nothing booked, nothing lost: the carried quantity waits in the work table.
        EXPECT_EQ(TestDb().Value(DoneInQueue), doneBefore);
        EXPECT_EQ(TestDb().Value(CarriedInWorkTable), std::to_string(carried));
        // Nobody was asked about it: the exchange log says it once.
        EXPECT_EQ(Occurrences(ExchangeLogSince(rig.Folder(), logBefore), "EXIT:"), 1);
    };
    RunRow(w);
}

TEST_F(ExitTableTest, WhatWasCarriedBeforeAStopSignalIsBookedAfterTheNextStart)
{
    const std::string ini = DemoIni();
    ASSERT_FALSE(HasFailure());
    rig.WriteIni(ini);
    const int doneBefore = std::stoi(TestDb().Value(DoneInQueue));
    const int stockBefore = std::stoi(TestDb().Value(Stock));
    // The operator works through every row of the first pallet; before "Обработка закончена"
    // the session ends.
    int carried = 0;
    {
        ExitRun run;
        StartThePallet(run, rig.Folder());
        ASSERT_FALSE(HasFatalFailure());
        carried = CarryEveryRow(run);
        ASSERT_GT(carried, 0);
        run.Signal(SIGTERM);
        ASSERT_TRUE(run.WaitEnd(ScaledMs(15000))) << run.Errors();
        EXPECT_EQ(run.ExitCode(), 0) << run.Errors();
    }
    EXPECT_EQ(std::stoi(TestDb().Value(DoneInQueue)), doneBefore);
    EXPECT_EQ(TestDb().Value(CarriedInWorkTable), std::to_string(carried));
    EXPECT_FALSE(sim->Carrier().moving || sim->Gripper().moving || sim->Lift().moving);

    // The next start: the queue resumes the same pallet where it stands; the wizard has
    // nothing more to ask for, and the booking books what was carried before.
    {
        ExitRun run;
        StartThePallet(run, rig.Folder());
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(CarryEveryRow(run), 0) << "the operator was asked again for what was carried";
        ASSERT_EQ(run.Ask("click BitBtnReady").toStdString(), "click BitBtnReady");
        ASSERT_EQ(run.Ask("gone FOperDone").toStdString(), "gone FOperDone");
        EXPECT_EQ(std::stoi(TestDb().Value(DoneInQueue)), doneBefore + carried);
        EXPECT_EQ(std::stoi(TestDb().Value(Stock)), stockBefore - carried);
        run.Signal(SIGTERM);
        ASSERT_TRUE(run.WaitEnd(ScaledMs(30000))) << run.Errors();
        EXPECT_EQ(run.ExitCode(), 0) << run.Errors();
    }
}
