// The road of an order from the orders page: the operator makes the order on the
// page of the main window and queues it whole; the order queue serves it with the
// planner, the control thread and the controller simulator; the operator picks
// through the wizard's own window, and the stock is booked.

#include "../operations/cargo_sim_fixture.cpp"
#include "../operations/queue_fixture.cpp"
#include "../operations/queue_road_fixture.h"
#include "../mainwindow/main_window_fixture.h"
#include "mainwindow/page_orders.h"
#include "operations/order_book.h"

#include <QTabWidget>

using namespace queuetest;
using namespace queueroad;
using mainwindowtest::DatabaseSection;
using mainwindowtest::MainRig;

namespace
{

class OrderRoadTest : public QueueRoadTest
{
protected:
    void SetUp() override
    {
        QueueRoadTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The demo's own order is out of the way: only the page's order is served.
        ASSERT_TRUE(TestDb().Exec("delete from wms.queue"));
        // The operator's workstation: a main window on the same database, not
        // driving the machinery itself.
        rig.WriteIni(mainwindowtest::BaseSetup(false) + DatabaseSection(Params()));
        rig.Open();
        ASSERT_TRUE(rig.window->Started());
        ASSERT_NE(rig.window->PageOrders, nullptr);
        rig.window->CurrentUserId = 2;
        rig.window->CurrentUserName = "Оператор";
    }
    void TearDown() override
    {
        rig.Destroy();
        QueueRoadTest::TearDown();
    }
    MainRig rig;
};

} // namespace

TEST_F(OrderRoadTest, AnOrderMadeOnThePageIsServedPickedAndBooked)
{
    TPageOrders &page = *rig.window->PageOrders;
    TDataModule1 &shown = *DataModule1;

    // A new order numbered by the template, of type picking, with item 1 three times.
    page.sEditFindNar->clear();
    page.BitBtnNewNarClick();
    ASSERT_TRUE(page.CardShown());
    const int order = page.CurrentOrderId();
    ASSERT_GT(order, 0);
    const std::string number = Sql("select orders_num from wms.orders where orders_id = " + std::to_string(order));
    EXPECT_EQ(number, "3/" + QDate::currentDate().toString("yy").toStdString());
    page.StoreType("Комплектация");
    page.StoreExecutor("Сидоров С.С.");
    page.sEdit2->setText("Болт");
    ASSERT_TRUE(shown.Q_Dir_det_2->Locate("details_id", "1"));
    for (int i = 0; i < 3; ++i)
        page.Order_List_Add();
    EXPECT_EQ(shown.Order_List->RecordCount(), 1);
    EXPECT_EQ(shown.Order_List->FieldByName("order_list_details_quantity").AsInteger(), 3);

    // Queued whole: the queue tab shows its line.
    ASSERT_TRUE(page.sBitBtn36Click());
    EXPECT_EQ(rig.window->sPageControlOperations->currentWidget(), rig.window->sTabSheet10);
    ASSERT_EQ(shown.Q_Queue_Ord_1->RecordCount(), 1);
    EXPECT_EQ(shown.Q_Queue_Ord_1->FieldByName("queue_orders_executor_name").AsString(), "Сидоров С.С.");
    EXPECT_TRUE(rig.errors.empty()) << rig.errors.front().Text;

    // The queue serves it; the operator picks in the wizard's own window.
    RealWizard real(*this);
    TExWizardUnit &unit = real.Unit();
    ASSERT_TRUE(queue.Restart());
    int rows = 0;
    ASSERT_TRUE(Serve(
        [&] {
            if (queue.State == CQ_STOPPED)
                return true;
            TFExWizard *w = unit.Window();
            if (w && w->isVisible() && queue.State == CQ_ROW_OPEN) {
                if (w->Panels->currentWidget() == w->sPanelBar) {
                    QTest::keyClicks(w->sEdit1, w->DBTextBarcode->text());
                } else {
                    ++rows;
                    QTest::mouseClick(w->sBitBtnNext, Qt::LeftButton);
                }
            } else {
                queue.Tick();
            }
            return false;
        },
        90000))
        << queue.GetStateText();
    EXPECT_EQ(LastBox(), "Комплектация/размещение завершены...") << reports.AllLogs();
    EXPECT_EQ(rows, 1);

    // Booked: the queue line is done, the section gave its three, and the queue
    // lines and the stock agree.
    EXPECT_EQ(Sql("select queue_details_quantity || '/' || queue_details_quantity_done from wms.queue where "
                  "queue_orders_num = '" + number + "'"),
              "3/3");
    EXPECT_EQ(SqlInt("select sum(sections_details_quantity) from wms.sections where sections_details_id = 1"),
              550 - SqlInt("select sum(queue_details_quantity_done) from wms.queue where queue_details_id = 1"));
    EXPECT_EQ(SqlInt("select sections_details_quantity from wms.sections s join wms.boxes b on boxes_id = "
                     "sections_box_id where boxes_exes_id = 1 and boxes_int_num = 0"),
              397);
    WHPOS pos;
    EXPECT_TRUE(model.FindCargo(1, pos));
    ExpectTruth();

    // The page's queue tab has nothing open any more.
    page.N1Click();
    shown.Q_Queue_Ord_1->Refresh();
    EXPECT_EQ(shown.Q_Queue_Ord_1->RecordCount(), 0);
}
