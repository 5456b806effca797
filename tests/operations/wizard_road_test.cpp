// One order through the real order queue and the real wizard: on the operator
// terminal (simulator over loopback) and on the screen alone. The machinery and
// the operation window are the queue tests' fakes.

#include "operations/db_records.h"
#include "operations/ex_wizard.h"
#include "queue_fixture.h"
#include "termsim/terminal_sim.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <chrono>
#include <thread>

using namespace queuetest;

class WizardRoad : public QueueTest
{
protected:
    void SetUp() override
    {
        QueueTest::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        ASSERT_TRUE(TestDb().Exec(CreateVideoTableSql)) << TestDb().Error();
        ASSERT_TRUE(sim.Start()) << sim.LastError();
        EX_WIZARD_LINKS l;
        l.WorkTable = data->Queue_EX;
        l.VideoQuery = data->SqlQueryEi;
        l.Terminal = &term;
        l.Host = &queue;
        unit = std::make_unique<TExWizardUnit>(nullptr, l);
        term.SetWizardLink(unit.get());
        CARGO_QUEUE_LINKS links = queue.Links();
        links.Wizard = unit.get();
        queue.SetLinks(links);
    }
    void TearDown() override
    {
        queue.Stop();
        queue.SetLinks({});
        term.SetWizardLink(nullptr);
        unit.reset();
        sim.Stop();
        QueueTest::TearDown();
    }
    void Connect()
    {
        term.SetAddress("127.0.0.1:" + std::to_string(sim.Port()));
        ASSERT_TRUE(Pump([&] { return term.IsConnected() && sim.Connected(); }));
    }
    bool Pump(const std::function<bool()> &pred, int ms = 3000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < deadline) {
            term.Poll();
            term.ProcessInput();
            if (pred())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return pred();
    }
    TFExWizard *Shown() { return unit->WizardVisible() ? unit->Window() : nullptr; }
    // The operator on the screen: scans the barcode shown, then "Сделано" with
    // `quantity` (the proposal when negative).
    void AnswerOnScreen(int quantity = -1)
    {
        TFExWizard *w = Shown();
        if (!w)
            return;
        if (w->Panels->currentWidget() == w->sPanelBar)
            QTest::keyClicks(w->sEdit1, w->DBTextBarcode->text());
        if (quantity >= 0) {
            w->DBEditQ->selectAll();
            QTest::keyClick(w->DBEditQ, Qt::Key_Backspace);
            QTest::keyClicks(w->DBEditQ, QString::number(quantity));
        }
        proposals.push_back(w->DBEditQ->text().toInt());
        QTest::mouseClick(w->sBitBtnNext, Qt::LeftButton);
    }

    termsim::TerminalSim sim;
    TERMINAL term;
    std::unique_ptr<TExWizardUnit> unit;
    std::vector<int> proposals;
};

TEST_F(WizardRoad, OneOrderOnTheTerminal)
{
    Connect();
    // The operator scans the code the terminal shows and confirms the quantity proposed.
    sim.AddRule({"FORMBAR=SHOW", "COD={CNP}", 0, -1});
    sim.AddRule({"FORMNP=SHOW", "QOP={QOP}", 0, -1});
    SetQueue("('Комплектация', 1, 20)");
    ASSERT_TRUE(queue.Restart());
    ASSERT_TRUE(Drive([&] {
        if (Shown())
            Pump([&] { return !Shown(); }, 2000);
        return queue.State == CQ_STOPPED;
    }));
    EXPECT_EQ(SqlInt("select queue_details_quantity_done from wms.queue"), 20);
    EXPECT_EQ(SqlInt("select sections_details_quantity from wms.sections s join wms.boxes b on "
                     "boxes_id = sections_box_id where boxes_exes_id = 1 and boxes_int_num = 0"),
              380);
    EXPECT_EQ(Sql("select video_oper_quantity || ' ' || video_pallete_num from wms.video"), "20 1");
    WHPOS pos;
    EXPECT_TRUE(model.FindCargo(1, pos)); // back in store
    const std::vector<std::string> got = sim.Received();
    std::vector<std::string> screens;
    for (const std::string &l : got)
        if (l.find("=SHOW") != std::string::npos || l.find("=HIDE") != std::string::npos)
            screens.push_back(l.substr(l.rfind(',') + 1));
    ASSERT_GE(screens.size(), 2u);
    EXPECT_EQ(screens[0], "FORMBAR=SHOW");
    EXPECT_EQ(screens[1], "FORMNP=SHOW");
    EXPECT_EQ(LastBox(), "Комплектация/размещение завершены...");
    // Past the last row the queue has closed the wizard.
    EXPECT_FALSE(unit->IsOpen());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(unit->Window(), nullptr);
}

TEST_F(WizardRoad, OneOrderOnTheScreenAloneAndPickedQuantitiesAddUpAfterAStop)
{
    // No terminal address: the wizard works on the screen alone.
    SetQueue("('Комплектация', 1, 20)");
    ASSERT_TRUE(queue.Restart());
    // 5 of 20 on the first row; then the operator stops at the next row.
    ASSERT_TRUE(Drive([&] {
        if (Shown() && proposals.empty())
            AnswerOnScreen(5);
        else if (Shown())
            QTest::mouseClick(unit->Window()->sBitBtnStop, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return queue.State == CQ_STOPPED;
    }));
    EXPECT_EQ(Sql("select oper_done from wms.a1 order by a1_row limit 1"), "5");

    // Restarted, the queue resumes from the work table; the row proposes what is
    // left, and what was picked before the stop is kept.
    ASSERT_TRUE(queue.Restart());
    ASSERT_TRUE(Drive([&] {
        AnswerOnScreen();
        return queue.State == CQ_STOPPED;
    }));
    EXPECT_EQ(proposals, (std::vector<int>{5, 15}));
    EXPECT_EQ(SqlInt("select queue_details_quantity_done from wms.queue"), 20);
    EXPECT_EQ(SqlInt("select sum(sections_details_quantity) from wms.sections where sections_details_id = 1 "
                     "and sections_exe_id = 1"),
              530);
    WHPOS pos;
    EXPECT_TRUE(model.FindCargo(1, pos));
}
