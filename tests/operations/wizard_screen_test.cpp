#include "operations/ex_wizard.h"
#include "wizard_fixture.h"
#include "base/prompt.h"
#include "support/context_menu_input.h"
#include "support/scanner_input.h"
#include "support/wait_scale.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

using namespace vexa3::test;

class WizardScreen : public WizardDbTest
{
protected:
    void TearDown() override
    {
        unit.reset();
        WizardDbTest::TearDown();
    }
    TFExWizard *Open()
    {
        unit = std::make_unique<TExWizardUnit>(nullptr, Links());
        unit->ShowBarcodeStep();
        return unit->Window();
    }
    static bool OnBarcodePanel(TFExWizard *w) { return w->Panels->currentWidget() == w->sPanelBar; }
    static void Type(QLineEdit *e, const char *text)
    {
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, QString::fromUtf8(text));
    }
    std::string VideoRow(const std::string &columns)
    {
        return TestDb().Value("select " + columns + " from wms.video order by video_index desc limit 1");
    }

    std::unique_ptr<TExWizardUnit> unit;
};

TEST_F(WizardScreen, BarcodeThenQuantityThenNext)
{
    ASSERT_TRUE(MakeWorkTable({{.QueueId = 1, .SectionsId = 1, .SectionQuantity = 400, .Ask = 20},
                               {.QueueId = 2,
                                .SectionsId = 2,
                                .SectionQuantity = 900,
                                .Ask = 20,
                                .Barcode = "4600000000022",
                                .Name = "Гайка М12"}}));
    TFExWizard *w = Open();
    ASSERT_TRUE(w);
    EXPECT_EQ(FExWizard.data(), w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("Выполнение операции с НП"));
    EXPECT_TRUE(OnBarcodePanel(w));
    EXPECT_EQ(w->DBTextBarcode->text(), "4600000000015");
    EXPECT_EQ(w->DBTextName->text(), QString::fromUtf8("Болт М12х60"));

    // A wrong code ended by Enter says why it is not taken; typing again clears it.
    EXPECT_EQ(w->LabelRefusalBar->text(), "");
    QTest::keyClicks(w->sEdit1, "4600000000022");
    EXPECT_EQ(w->LabelRefusalBar->text(), "");
    QTest::keyClick(w->sEdit1, Qt::Key_Return);
    EXPECT_TRUE(OnBarcodePanel(w));
    EXPECT_EQ(w->LabelRefusalBar->text(),
              QString::fromUtf8("Штрих-код 4600000000022 не совпадает со штрих-кодом НП 4600000000015"));
    EXPECT_TRUE(w->LabelRefusalBar->isVisible());
    EXPECT_TRUE(w->sEdit1->property("invalid").toBool());
    Type(w->sEdit1, "");
    EXPECT_EQ(w->LabelRefusalBar->text(), "");
    EXPECT_FALSE(w->sEdit1->property("invalid").toBool());

    // A scanner types character by character; the step moves on once the code is complete.
    QTest::keyClicks(w->sEdit1, "460000000001");
    EXPECT_TRUE(OnBarcodePanel(w));
    QTest::keyClicks(w->sEdit1, "5");
    EXPECT_FALSE(OnBarcodePanel(w));
    EXPECT_EQ(w->DBEditQ->text(), "20");
    EXPECT_EQ(unit->Window()->Logic().StartTime(), now);

    Type(w->DBEditQ, "21"); // more than asked
    EXPECT_TRUE(w->DBEditQ->property("invalid").toBool());
    EXPECT_EQ(w->LabelRefusalQ->text(), QString::fromUtf8("Требуется не более 20"));
    EXPECT_TRUE(w->LabelRefusalQ->isVisible());
    QTest::mouseClick(w->sBitBtnNext, Qt::LeftButton);
    EXPECT_TRUE(queue.Calls.empty());
    EXPECT_TRUE(w->isVisible());

    Type(w->DBEditQ, "15");
    EXPECT_FALSE(w->DBEditQ->property("invalid").toBool());
    EXPECT_EQ(w->LabelRefusalQ->text(), "");
    now = now.addSecs(40);
    QTest::mouseClick(w->sBitBtnNext, Qt::LeftButton);
    ASSERT_EQ(queue.Calls.size(), 1u);
    EXPECT_EQ(queue.Calls[0].Quantity, 15);
    EXPECT_EQ(queue.Calls[0].QueueId, 1);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(unit->IsOpen());
    EXPECT_EQ(A1("oper_quantity", 1, 1), "15");
    EXPECT_EQ(
        VideoRow("video_orders_num || ';' || video_orders_executor_name || ';' || video_details_id || ';' || "
                 "video_details_barcode || ';' || video_details_name || ';' || video_exes_id || ';' || "
                 "video_oper || ';' || video_pallete_num || ';' || video_oper_quantity || ';' || "
                 "video_loading || ';' || video_mtime"),
        "1/26;Иванов И.И.;1;4600000000015;Болт М12х60;1;Комплектация;1;15;1;2026-12-15 10:00:00");
    EXPECT_TRUE(rec.Boxes.empty());

    // The queue's next row: the window comes back with that row's barcode step.
    ASSERT_TRUE(MoveToRow(2));
    secondZone = true;
    unit->ShowBarcodeStep();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(OnBarcodePanel(w));
    EXPECT_EQ(w->sEdit1->text(), "");
    EXPECT_EQ(w->DBTextBarcode->text(), "4600000000022");
    // "Сделано" on the barcode panel books nothing: the operator has seen no quantity.
    QTest::mouseClick(w->sBitBtnNext, Qt::LeftButton);
    EXPECT_EQ(queue.Calls.size(), 1u);
    // F12 confirms by hand.
    QTest::keyClick(w->sEdit1, Qt::Key_F12);
    EXPECT_FALSE(OnBarcodePanel(w));
    QTest::mouseClick(w->sBitBtnNext, Qt::LeftButton);
    ASSERT_EQ(queue.Calls.size(), 2u);
    EXPECT_EQ(queue.Calls[1].Quantity, 20);
    EXPECT_EQ(VideoRow("video_loading"), "2");

    // The stop button closes the window; the queue sees it gone.
    unit->ShowBarcodeStep();
    QTest::mouseClick(w->sBitBtnStop, Qt::LeftButton);
    EXPECT_FALSE(unit->IsOpen());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(FExWizard.isNull());
    EXPECT_EQ(unit->Window(), nullptr);
}

TEST_F(WizardScreen, ConfirmButtonAndPrefixedScan)
{
    ASSERT_TRUE(MakeWorkTable({{.SectionQuantity = 4, .Ask = 20}}));
    TFExWizard *w = Open();
    QTest::mouseClick(w->sBitBtnAccept, Qt::LeftButton);
    EXPECT_FALSE(OnBarcodePanel(w));
    EXPECT_EQ(w->DBEditQ->text(), "4"); // no more than the section holds
    unit->ShowBarcodeStep();
    QTest::keyClicks(w->sEdit1, "]E0"
                                "4600000000015");
    EXPECT_FALSE(OnBarcodePanel(w));
}

TEST_F(WizardScreen, OverMidnightTheVideoRowTakesTheTimeOfNext)
{
    ASSERT_TRUE(MakeWorkTable({{}}));
    now = QDateTime(QDate(2026, 12, 14), QTime(23, 59, 30));
    TFExWizard *w = Open();
    unit->ShowQuantityStep();
    now = QDateTime(QDate(2026, 12, 15), QTime(0, 0, 20));
    QTest::mouseClick(w->sBitBtnNext, Qt::LeftButton);
    ASSERT_EQ(queue.Calls.size(), 1u);
    EXPECT_EQ(VideoRow("video_mtime"), "2026-12-15 00:00:20");
}

TEST_F(WizardScreen, FailedVideoInsertStillMovesOn)
{
    ASSERT_TRUE(MakeWorkTable({{.SectionQuantity = 400, .Ask = 20}}));
    ASSERT_TRUE(TestDb().Exec("DROP TABLE wms.video"));
    TFExWizard *w = Open();
    unit->ShowQuantityStep();
    // While the box is open the terminal timer runs on; its quantity must not
    // hand the row over a second time.
    DbReportHooks hooks = GetDbReportHooks();
    auto box = hooks.Box;
    hooks.Box = [&](QWidget *o, const std::string &t, const std::string &c) {
        box(o, t, c);
        unit->TerminalSetQuantity("3");
        unit->TerminalBarcode("4600000000015");
    };
    SetDbReportHooks(hooks);
    QTest::mouseClick(w->sBitBtnNext, Qt::LeftButton);
    ASSERT_EQ(rec.Boxes.size(), 1u);
    EXPECT_EQ(rec.Boxes[0].Text.rfind("Не удалось добавить данные в таблицу видеоархива wms.video ...\n", 0),
              0u)
        << rec.Boxes[0].Text;
    EXPECT_EQ(rec.Boxes[0].Caption, "Ошибка");
    ASSERT_EQ(queue.Calls.size(), 1u);
    EXPECT_EQ(queue.Calls[0].Quantity, 20);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(A1("ask_quantity", 1, 1), "0");
    EXPECT_FALSE(videoQuery.Active());
    EXPECT_EQ(A1("oper_quantity", 1, 1), "20");
}

TEST_F(WizardScreen, TwoPlacementLinesCannotOverfillOneSection)
{
    // One section with room for 10; two queue lines of 8 each place into it.
    ASSERT_TRUE(MakeWorkTable({{.QueueId = 1,
                                .SectionsId = 7,
                                .Oper = "Размещение",
                                .SectionQuantity = 5,
                                .Ask = 8,
                                .FreeSpace = 10},
                               {.QueueId = 2,
                                .SectionsId = 7,
                                .Oper = "Размещение",
                                .SectionQuantity = 5,
                                .Ask = 8,
                                .FreeSpace = 10}}));
    ASSERT_TRUE(MoveToRow(1));
    TFExWizard *w = Open();
    unit->ShowQuantityStep();
    EXPECT_EQ(w->DBEditQ->text(), "8");
    QTest::mouseClick(w->sBitBtnNext, Qt::LeftButton);
    ASSERT_EQ(queue.Calls.size(), 1u);
    EXPECT_EQ(A1("free_space", 2, 7), "2");
    EXPECT_EQ(A1("free_space", 1, 7), "10"); // the row's own room counts its carried total
    EXPECT_EQ(A1("sections_details_quantity", 2, 7), "13");

    ASSERT_TRUE(MoveToRow(2));
    unit->ShowQuantityStep();
    EXPECT_EQ(w->DBEditQ->text(), "2");
    Type(w->DBEditQ, "3");
    EXPECT_TRUE(w->DBEditQ->property("invalid").toBool());
    Type(w->DBEditQ, "2");
    QTest::mouseClick(w->sBitBtnNext, Qt::LeftButton);
    ASSERT_EQ(queue.Calls.size(), 2u);
    EXPECT_EQ(queue.Calls[1].Quantity, 2);
    EXPECT_EQ(TestDb().Value("select sum(oper_done) from wms.a1"), "10");
}

TEST_F(WizardScreen, ReopenedAfterAStopTheCarriedQuantityAddsUp)
{
    // Before the stop the row carried 5 of 8 into a section with room for 10.
    ASSERT_TRUE(MakeWorkTable({{.QueueId = 1,
                                .SectionsId = 7,
                                .Oper = "Размещение",
                                .SectionQuantity = 10,
                                .Ask = 3,
                                .FreeSpace = 10,
                                .OperDone = 5}}));
    TFExWizard *w = Open();
    unit->ShowQuantityStep();
    EXPECT_EQ(w->DBEditQ->text(), "3");
    Type(w->DBEditQ, "6"); // more than the 5 of room left
    EXPECT_TRUE(w->DBEditQ->property("invalid").toBool());
    Type(w->DBEditQ, "3");
    QTest::mouseClick(w->sBitBtnNext, Qt::LeftButton);
    ASSERT_EQ(queue.Calls.size(), 1u);
    EXPECT_EQ(A1("oper_quantity", 1, 7), "3");
}

TEST_F(WizardScreen, AQuantityThatIsNoNumberIsBookedAsZeroOnlyWhenTheOperatorSaysSo)
{
    ASSERT_TRUE(MakeWorkTable({{.QueueId = 1, .SectionsId = 1, .SectionQuantity = 400, .Ask = 20}}));
    TFExWizard *w = Open();
    ASSERT_TRUE(w);
    QTest::keyClick(w->sEdit1, Qt::Key_F12);
    ASSERT_FALSE(OnBarcodePanel(w));
    TScriptedPrompt prompt;
    for (bool answer : {false, true}) {
        SCOPED_TRACE(answer);
        Type(w->DBEditQ, "abc");
        prompt.PushResult(answer ? QDialog::Accepted : QDialog::Rejected);
        QTest::mouseClick(w->sBitBtnNext, Qt::LeftButton);
        ASSERT_EQ(prompt.History().size(), answer ? 2u : 1u);
        EXPECT_TRUE(prompt.History().back().text.contains(QString::fromUtf8("не является числом")));
        EXPECT_EQ(queue.Calls.size(), answer ? 1u : 0u);
        EXPECT_EQ(w->isVisible(), !answer);
    }
    EXPECT_EQ(queue.Calls[0].Quantity, 0);
}

TEST_F(WizardScreen, APickFromAFullSectionCarriesAllThatIsTaken)
{
    // A full section has no room left: a pick takes out of it, and the room limits nothing.
    ASSERT_TRUE(
        MakeWorkTable({{.QueueId = 1, .SectionsId = 1, .SectionQuantity = 400, .Ask = 20, .FreeSpace = 0}}));
    TFExWizard *w = Open();
    unit->ShowQuantityStep();
    EXPECT_EQ(w->DBEditQ->text(), "20");
    QTest::mouseClick(w->sBitBtnNext, Qt::LeftButton);
    ASSERT_EQ(queue.Calls.size(), 1u);
    EXPECT_EQ(queue.Calls[0].Quantity, 20);
    EXPECT_EQ(A1("sections_details_quantity", 1, 1), "380");
    EXPECT_EQ(A1("oper_done", 1, 1), "20");
    EXPECT_EQ(A1("free_space", 1, 1), "0");
}

// The window that waits for a scan takes the keys. The operator has clicked into another
// window (the list of the pallet's rows) while the wizard stood on screen; the terminal's
// wrong code shows the barcode step again: the hand scanner's code with its Enter goes into
// the scan edit, and F12 works at once, without a click into the wizard first.
TEST_F(WizardScreen, TheBarcodeStepTakesTheKeysFromTheWindowClickedLast)
{
    ASSERT_TRUE(MakeWorkTable({{.QueueId = 1, .SectionsId = 1, .SectionQuantity = 400, .Ask = 20}}));
    QWidget rows; // the operation window beside the wizard
    rows.setWindowTitle(QString::fromUtf8("Выполните следующие действия"));
    auto *list = new QLineEdit(&rows);
    rows.resize(400, 200);
    rows.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&rows, vexa3::test::WindowWaitMs));
    TFExWizard *w = Open();
    ASSERT_TRUE(w);
    ASSERT_TRUE(QTest::qWaitFor([w] { return QApplication::activeWindow() == w; }, ScaledMs(2000)));
    EXPECT_EQ(QApplication::focusWidget(), w->sEdit1);

    for (const bool byF12 : {false, true}) {
        SCOPED_TRACE(byF12 ? "F12" : "scan");
        // A click into the other window: the desktop makes it the active one.
        QTest::mouseClick(list, Qt::LeftButton);
        ASSERT_TRUE(FocusBackTo(&rows));
        unit->TerminalBarcode("0000000000000");
        ASSERT_TRUE(OnBarcodePanel(w));
        EXPECT_TRUE(QTest::qWaitFor([w] { return QApplication::activeWindow() == w; }, ScaledMs(2000)));
        QWidget *keys = QApplication::focusWidget();
        ASSERT_NE(keys, nullptr);
        EXPECT_EQ(keys, w->sEdit1);
        if (byF12) {
            QTest::keyClick(keys, Qt::Key_F12);
        } else {
            QTest::keyClicks(keys, "4600000000015");
            QTest::keyClick(keys, Qt::Key_Return);
        }
        EXPECT_FALSE(OnBarcodePanel(w));
        EXPECT_EQ(list->text(), QString());
    }
}

// The scanner cannot clear the edit between two codes: after a refused code the right one,
// scanned next, is a code of its own and moves the step on.
TEST_F(WizardScreen, TheScanAfterARefusedCodeIsANewCode)
{
    ASSERT_TRUE(MakeWorkTable({{.QueueId = 1, .SectionsId = 1, .SectionQuantity = 400, .Ask = 20}}));
    TFExWizard *w = Open();
    ASSERT_TRUE(w);
    ASSERT_TRUE(QTest::qWaitFor([w] { return QApplication::activeWindow() == w; }, ScaledMs(5000)));
    TScanner scanner;
    scanner.Scan("4600000000022", w);
    ASSERT_TRUE(OnBarcodePanel(w));
    EXPECT_EQ(w->LabelRefusalBar->text(),
              QString::fromUtf8("Штрих-код 4600000000022 не совпадает со штрих-кодом НП 4600000000015"));
    scanner.Pause(1500);
    scanner.Scan("4600000000015", w);
    EXPECT_FALSE(OnBarcodePanel(w)) << w->sEdit1->text().toStdString() << " / "
                                    << w->LabelRefusalBar->text().toStdString();
    EXPECT_EQ(w->LabelRefusalBar->text(), "");
}
