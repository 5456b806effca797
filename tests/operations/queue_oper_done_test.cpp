// The operation window on the queue's road of one pallet, offscreen.

#include "operations/dataset_model.h"
#include "operations/oper_done.h"
#include "queue_fixture.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace queuetest;

namespace
{

class OperDoneTest : public QueueTest
{
protected:
    void SetUp() override
    {
        QueueTest::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        setup.WaitStartEX = true;
        setup.WaitEndEX = true;
        windows = std::make_unique<TOperDoneWindows>([] { return nullptr; }, queue,
                                                     [this] { return data->Queue_EX; });
        CARGO_QUEUE_LINKS l = queue.Links();
        l.OperWindow = windows.get();
        queue.SetLinks(l);
    }
    void TearDown() override
    {
        queue.Stop();
        delete FOperDone.data();
        QueueTest::TearDown();
    }
    std::unique_ptr<TOperDoneWindows> windows;
};

} // namespace

TEST_F(OperDoneTest, CarriesTheOperatorsTwoDecisionsAndBooksOnReady)
{
    // 15 of the line's 20 came from another pallet before.
    SetQueue("('Комплектация', 1, 20)");
    ASSERT_TRUE(TestDb().Exec("update wms.queue set queue_details_quantity_done = 15;"));
    wizard->answers = {{5}};
    ASSERT_TRUE(queue.Restart());
    ASSERT_TRUE(Drive([] { return FOperDone && FOperDone->BitBtnStartEX->isEnabled(); }));
    TFOperDone *w = FOperDone;
    EXPECT_EQ(w->windowTitle(), "В зону погрузки доставлена палета №1");
    EXPECT_FALSE(w->BitBtnReady->isEnabled());
    EXPECT_EQ(w->GridModel->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Очередь");
    // Pallet 1 holds the item in two boxes: both rows ask for what remains of the line.
    ASSERT_EQ(w->GridModel->rowCount(), 2);
    ASSERT_EQ(w->GridModel->headerData(8, Qt::Horizontal, Qt::DisplayRole).toString(), "Требуется");
    auto asked = [w](int row) { return w->GridModel->data(w->GridModel->index(row, 8), Qt::DisplayRole).toString(); };
    EXPECT_EQ(asked(0), "5");
    EXPECT_EQ(asked(1), "5");

    // Waiting for a button, the status line blinks, and tells what to press at every tick.
    TFOperDone::Blink = false;
    w->Timer1Timer();
    EXPECT_EQ(w->StatusPanel->text(), "Нажмите \"Начать обработку\" для комплектации/размещения...");
    const QImage lit = w->StatusPanel->grab().toImage();
    w->Timer1Timer();
    EXPECT_EQ(w->StatusPanel->text(), "Нажмите \"Начать обработку\" для комплектации/размещения...");
    EXPECT_NE(w->StatusPanel->grab().toImage(), lit); // the blink shows

    QTest::mouseClick(w->BitBtnStartEX, Qt::LeftButton);
    EXPECT_EQ(queue.State, CQ_START_ROW);
    EXPECT_FALSE(w->BitBtnStartEX->isEnabled());
    ASSERT_TRUE(Drive([&] { return w->BitBtnReady->isEnabled(); }));
    EXPECT_EQ(queue.State, CQ_FINISH);
    // Past the pallet's last row the line tells the operator to press "Обработка закончена",
    // in either look of its blink; it never goes blank.
    for (int tick = 0; tick < 3; ++tick) {
        w->Timer1Timer();
        EXPECT_EQ(w->StatusPanel->text(), "Нажмите \"Обработка закончена\" для возврата палеты на склад...")
            << tick;
    }
    // The first box served the line: the second box's row asks for nothing more.
    EXPECT_EQ(asked(0), "0");
    EXPECT_EQ(asked(1), "0");

    QTest::mouseClick(w->BitBtnReady, Qt::LeftButton);
    EXPECT_TRUE(FOperDone.isNull());
    EXPECT_EQ(SqlInt("select queue_details_quantity_done from wms.queue"), 20);
    ASSERT_TRUE(DriveToStop());
    WHPOS pos;
    EXPECT_TRUE(model.FindCargo(1, pos));
}

TEST_F(OperDoneTest, ClosingByTheFrameWithUnbookedQuantitiesAsksFirst)
{
    SetQueue("('Комплектация', 1, 20)");
    wizard->answers = {{20}};
    ASSERT_TRUE(queue.Restart());
    ASSERT_TRUE(Drive([] { return FOperDone && FOperDone->BitBtnStartEX->isEnabled(); }));
    TFOperDone *w = FOperDone;
    // Nothing carried yet: the frame closes it without a question.
    int asked = 0;
    w->Ask = [&](QWidget *, const std::string &) {
        ++asked;
        return false;
    };
    QTest::mouseClick(w->BitBtnStartEX, Qt::LeftButton);
    ASSERT_TRUE(Drive([&] { return w->BitBtnReady->isEnabled(); }));

    w->close();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(FOperDone.data(), w);
    EXPECT_TRUE(w->isVisible());

    w->Ask = [&](QWidget *, const std::string &) {
        ++asked;
        return true;
    };
    w->close();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(FOperDone.isNull());
    // Not booked; the pallet goes back, and the work table stays.
    ASSERT_TRUE(Drive([&] { return queue.State == CQ_START_PALLET || queue.State == CQ_STOPPED; }));
    EXPECT_EQ(SqlInt("select queue_details_quantity_done from wms.queue"), 0);
    EXPECT_EQ(SqlInt("select sum(oper_done) from wms.a1"), 20);
    EXPECT_EQ(requests->calls, (std::vector<std::string>{"get 1 0", "put 1 0"}));
}

TEST_F(OperDoneTest, AWindowWithNothingCarriedClosesByItsFrameAtOnce)
{
    SetQueue("('Комплектация', 1, 20)");
    ASSERT_TRUE(queue.Restart());
    ASSERT_TRUE(Drive([] { return FOperDone && FOperDone->BitBtnStartEX->isEnabled(); }));
    bool asked = false;
    FOperDone->Ask = [&](QWidget *, const std::string &) { return asked = true; };
    FOperDone->close();
    EXPECT_FALSE(asked);
    EXPECT_TRUE(FOperDone.isNull());
    // Waiting at "Начать обработку" with no window, the queue waits until stopped.
    for (int i = 0; i < 5; ++i)
        queue.Tick();
    EXPECT_EQ(queue.State, CQ_WAIT_START);
}
