// The road of the demo's order as run.sh starts it: the settings scripts/demo.sh writes,
// the simulator's machinery and flash from them, an operator's click on "Возобновить
// выполнение", the operation window's buttons clicked and the wizard answered, until the stock is
// booked and every pallet is back in store.
#include "control/car_thread.h"
#include "e2e_fixture.h"
#include "mainwindow/logon_panel.h"
#include "mainwindow/main_window_queue.h"
#include "model/warehouse.h"
#include "operations/cargo_requests.h"
#include "operations/ex_wizard.h"

#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace e2etest;
using mainwindowtest::WaitUntil;

TEST_F(ProgramTest, TheDemoOrderIsPickedAndItsPalletsGoBackToStore)
{
    const std::string ini = DemoIni();
    ASSERT_FALSE(HasFailure());
    rig.WriteIni(ini);
    TVexa3Main &w = rig.Open();
    ASSERT_TRUE(w.Started());
    w.resize(1280, 820);
    w.show();
    TLogonPanel &logon = *w.LogonPanel;
    logon.DBLookupComboboxEh1->setCurrentIndex(
        logon.DBLookupComboboxEh1->findText(QString::fromUtf8("Администратор")));
    logon.sEdit1->setText("admin");
    ASSERT_EQ(w.CurrentUserName, "Администратор");
    ASSERT_TRUE(
        WaitUntil([] { return CarThread && !CarThread->LinkFailed && !CarThread->ExchangeFailed; }, 10000));
    ASSERT_TRUE(WaitUntil([&] { return !IsOperationBusy(WareHouse); }, 5000));
    const std::string open = "select count(*) from wms.queue where queue_details_quantity_done < "
                             "queue_details_quantity";
    ASSERT_EQ(TestDb().Value(open), "3");
    const std::string stock = "select string_agg(sections_details_quantity::text, ',' order by sections_id) "
                              "from wms.sections";
    const std::string before = TestDb().Value(stock);

    rig.answer = true;
    ASSERT_NO_FATAL_FAILURE(PressRestart(w));
    ASSERT_NE(w.OrderQueue->Queue.State, CQ_STOPPED) << (rig.errors.empty() ? "" : rig.errors.back().Text);
    int rows = 0;
    // The operator: starts the work in the operation window, takes what the wizard
    // proposes, and ends the pallet's work.
    const bool done = WaitUntil(
        [&] {
            WorkTheOperationWindow();
            if (FExWizard && FExWizard->isVisible() && !FExWizard->Closing()) {
                TExWizardLogic &logic = FExWizard->Logic();
                if (logic.BarcodeStep())
                    logic.Accept();
                else if (logic.Next())
                    ++rows;
            }
            return w.OrderQueue->Queue.State == CQ_STOPPED;
        },
        240000);
    for (const auto &b : rig.errors)
        ADD_FAILURE() << b.Text;
    ASSERT_TRUE(done) << "the queue is in state " << w.OrderQueue->Queue.State;
    EXPECT_EQ(prompt.History().size(), 0u) << prompt.History().front().text.toStdString();
    EXPECT_GE(rows, 3);
    // The stock is booked: every line done, the sections less what was picked.
    EXPECT_EQ(TestDb().Value(open), "0");
    EXPECT_EQ(TestDb().Value("select sum(queue_details_quantity_done) from wms.queue"), "42");
    EXPECT_NE(TestDb().Value(stock), before);
    EXPECT_EQ(TestDb().Value("select to_regclass('wms.a1') is null"), "t");
    // Every pallet is back in store, in the model and in the simulator.
    ASSERT_TRUE(WaitUntil([&] { return !IsOperationBusy(WareHouse); }, 30000));
    for (int pallet : {1, 2, 55, 56, 57}) {
        WHPOS pos;
        EXPECT_TRUE(WareHouse.FindCargo(pallet, pos)) << pallet;
    }
    EXPECT_EQ(WareHouse.Loading1.Cargo.Number, 0);
    EXPECT_EQ(WareHouse.Gripper.Cargo.Number, 0);
    EXPECT_EQ(sim->PalletAt({0, WareHouse.LoadingStopX, WareHouse.LoadingStopY}), 0);
    EXPECT_TRUE(sim->Violations().empty());
}
