// The orders page of the main window on the demo database: the order search and
// its new-order button, a taken number, one line into the queue, priorities and
// deleting queue lines from the queue tab.

#include "main_window_fixture.h"
#include "mainwindow/page_orders.h"
#include "operations/db_module.h"
#include "operations/db_navigator.h"
#include "support/wait_scale.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace mainwindowtest;

namespace
{

class PageOrdersTest : public vexa3::test::PgDatabaseTest
{
protected:
    void SetUp() override
    {
        PgDatabaseTest::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        rig.WriteIni(BaseSetup(false) + DatabaseSection(Params()));
        rig.Open();
        ASSERT_TRUE(rig.window->Started());
        ASSERT_NE(rig.window->PageOrders, nullptr);
        rig.window->CurrentUserId = 2;
        rig.window->CurrentUserName = "Оператор";
    }
    TPageOrders &Page() { return *rig.window->PageOrders; }
    // The orders page on screen with the order's card, as the operator sees it.
    void ShowOrder(const char *number)
    {
        TVexa3Main &w = *rig.window;
        w.ShowPage(0);
        w.sPageControlOperations->setCurrentWidget(w.sTabSheet9);
        w.show();
        w.activateWindow();
        ASSERT_TRUE(WaitUntil([&] { return w.isActiveWindow(); }, vexa3::test::WindowWaitMs));
        QTest::keyClicks(Page().sEditFindNar, number);
        ASSERT_TRUE(Page().CardShown());
    }
    // A click at the middle of a grid's cell (the row is the order line's).
    static void ClickCell(QTableView *grid, int row, int column)
    {
        const QRect r = grid->visualRect(grid->model()->index(row, column));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    }
    std::string Sql(const std::string &sql) { return TestDb().Value(sql); }
    MainRig rig;
};

} // namespace

TEST_F(PageOrdersTest, TheSearchShowsTheCardOrOffersANewOrder)
{
    TPageOrders &p = Page();
    // A template is configured: the button shows with an empty search.
    p.sEditFindNar->setText("");
    EXPECT_FALSE(p.BitBtnNewNar->isHidden());
    EXPECT_FALSE(p.CardShown());
    // One match: its card; the button hides.
    p.sEditFindNar->setText("2/2");
    EXPECT_TRUE(p.CardShown());
    EXPECT_TRUE(p.BitBtnNewNar->isHidden());
    EXPECT_EQ(p.DBEdit13->text(), "2/26");
    // No match: the typed text becomes the new order's number.
    p.sEditFindNar->setText("Ремонт-7");
    EXPECT_FALSE(p.CardShown());
    EXPECT_FALSE(p.BitBtnNewNar->isHidden());
    p.BitBtnNewNarClick();
    EXPECT_TRUE(p.CardShown());
    EXPECT_EQ(p.DBEdit13->text(), "Ремонт-7");
    EXPECT_EQ(Sql("select orders_user_name from wms.orders where orders_num = 'Ремонт-7'"), "Оператор");

    // Without a template the button shows only while a text is typed.
    ASSERT_TRUE(TestDb().Exec("delete from wms.config where config_propname = 'OrderTemplate'"));
    p.sEditFindNar->setText("");
    EXPECT_TRUE(p.BitBtnNewNar->isHidden());
    // The main window gives the barcode button the label window; without one it waits.
    EXPECT_FALSE(p.sBitBtn28->isHidden());
    p.SetPrintBarcode({});
    EXPECT_TRUE(p.sBitBtn28->isHidden());
    int printed = 0;
    p.SetPrintBarcode([&](int64_t, const std::string &text) {
        ++printed;
        EXPECT_EQ(text, "Наряд № 2/26");
    });
    EXPECT_FALSE(p.sBitBtn28->isHidden());
    p.sEditFindNar->setText("2/26");
    p.sBitBtn28Click();
    EXPECT_EQ(printed, 1);
}

TEST_F(PageOrdersTest, ATakenNumberShowsItsBoxAndMakesNoOrder)
{
    // A new order under a number that exists is refused.
    Page().sEditFindNar->setText("1/26");
    ASSERT_TRUE(Page().CardShown());
    Page().BitBtnNewNarClick();
    ASSERT_EQ(rig.errors.size(), 1u);
    EXPECT_EQ(rig.errors[0].Text, "Данные введены неправильно!\nНаряд с таким номером уже есть!");
    EXPECT_EQ(rig.errors[0].Caption, "Ошибка");
    EXPECT_EQ(Sql("select count(*) from wms.orders"), "2");
}

TEST_F(PageOrdersTest, TheQueueTabRaisesLowersAndDeletesLines)
{
    TPageOrders &p = Page();
    TDataModule1 &d = *DataModule1;
    // Order 2/26 goes in line by line: its one line, "В работе".
    p.sEditFindNar->setText("2/26");
    ASSERT_TRUE(p.CardShown());
    p.sBitBtn2Click();
    EXPECT_EQ(rig.window->sPageControlOperations->currentWidget(), rig.window->sTabSheet10);
    EXPECT_EQ(Sql("select queue_details_state from wms.queue where queue_orders_num = '2/26'"), "В работе");
    ASSERT_EQ(d.Q_Queue_Ord_2->RecordCount(), 2);

    // The order at the bottom goes above all.
    ASSERT_TRUE(d.Q_Queue_Ord_2->Locate("queue_orders_num", "2/26"));
    p.N1Click();
    d.Q_Queue_Ord_1->First();
    EXPECT_EQ(d.Q_Queue_Ord_1->FieldByName("queue_orders_num").AsString(), "2/26");
    ASSERT_TRUE(d.Q_Queue_Ord_2->Locate("queue_orders_num", "2/26"));
    p.N7Click();
    d.Q_Queue_Ord_1->Last();
    EXPECT_EQ(d.Q_Queue_Ord_1->FieldByName("queue_orders_num").AsString(), "2/26");

    // The navigator's delete deletes the current line at once, asking nothing; the last
    // line gone, the lists stand on their new last rows.
    const int lines = d.Q_Queue_Ord_1->RecordCount();
    ASSERT_NE(p.QueueNavigator, nullptr);
    EXPECT_TRUE(p.QueueNavigator->Button(5)->isHidden());
    rig.answer = false;
    const size_t asked = rig.questions.size();
    p.QueueNavigator->Button(6)->click();
    EXPECT_EQ(rig.questions.size(), asked);
    EXPECT_EQ(Sql("select count(*) from wms.queue where queue_orders_num = '2/26'"), "0");
    EXPECT_EQ(d.Q_Queue_Ord_1->RecordCount(), lines - 1);
    EXPECT_EQ(d.Q_Queue_Ord_1->RecNo(), lines - 2);
}

TEST_F(PageOrdersTest, EnterInTheRemarkStoresItWithoutALineBreak)
{
    ShowOrder("2/26");
    QPlainTextEdit *memo = Page().DBMemo1;
    QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, memo->viewport()->rect().center());
    ASSERT_EQ(QApplication::focusWidget(), memo);
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(memo, " 2");
    QTest::keyClick(memo, Qt::Key_Return);
    EXPECT_EQ(Sql("select orders_rem from wms.orders where orders_num = '2/26'"), "поставка 2");
    EXPECT_EQ(memo->toPlainText(), QString::fromUtf8("поставка 2"));
    EXPECT_FALSE(DataModule1->Orders->Editing());
}

// A quantity typed into the order lines: Enter, or a click outside the grid while
// the cell is still being edited, stores it.
TEST_F(PageOrdersTest, AQuantityTypedInTheLinesIsStoredOnEnterAndWhenTheGridIsLeft)
{
    struct Case {
        const char *Typed;
        bool ByEnter;
        const char *Stored;
    };
    const Case cases[] = {{"7", true, "7"}, {"12", false, "12"}};
    ShowOrder("2/26");
    QTableView *grid = Page().DBGridEh11;
    ClickCell(grid, 0, 2);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Typed);
        // The focus stays on the cell after Enter.
        ASSERT_EQ(QApplication::focusWidget(), grid);
        ASSERT_EQ(grid->currentIndex().column(), 2);
        // The first key opens the cell's editor, which takes the keys after it.
        const QString typed = QString::fromUtf8(c.Typed);
        QTest::keyClicks(grid, typed.left(1));
        QWidget *editor = QApplication::focusWidget();
        ASSERT_NE(editor, grid);
        ASSERT_TRUE(grid->isAncestorOf(editor));
        QTest::keyClicks(editor, typed.mid(1));
        if (c.ByEnter) {
            QTest::keyClick(editor, Qt::Key_Return);
            QApplication::processEvents(); // the editor hands its value over from the event loop
        } else {
            EXPECT_EQ(
                Sql("select order_list_details_quantity from wms.order_list where order_list_orders_id = 2"),
                "7");
            QTest::mouseClick(Page().sEdit3, Qt::LeftButton);
            ASSERT_EQ(QApplication::focusWidget(), Page().sEdit3);
        }
        EXPECT_EQ(
            Sql("select order_list_details_quantity from wms.order_list where order_list_orders_id = 2"),
            c.Stored);
        EXPECT_FALSE(DataModule1->Order_List->Editing());
    }
}
