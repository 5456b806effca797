// The barcode search window and the label window in the main window over the
// demo database.

#include "base/message_box.h"
#include "base/prompt.h"
#include "main_window_fixture.h"
#include "mainwindow/barcode_finder.h"
#include "mainwindow/logon_panel.h"
#include "mainwindow/page_orders.h"
#include "operations/db_module.h"
#include "operations/db_navigator.h"
#include "operations/form_barcode.h"
#include "operations/form_finder.h"
#include "operations/report_fixture.h"
#include "operations/reports/report_print.h"
#include "support/scanner_input.h"
#include "support/wait_scale.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace mainwindowtest;

namespace
{

// The search window's modal run answered by `work`, which acts on the window shown.
void PushFinder(TScriptedPrompt &prompt, std::function<void(TFFinder &)> work)
{
    prompt.Push([work](QDialog &d) {
        auto *f = qobject_cast<TFFinder *>(&d);
        EXPECT_NE(f, nullptr);
        if (!f)
            return static_cast<int>(QDialog::Rejected);
        work(*f);
        return f->result();
    });
}

class BarcodeWindows : public vexa3::test::PgDatabaseTest
{
protected:
    void SetUp() override
    {
        PgDatabaseTest::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        const QString reports = rig.dir.qpath() + "Reports/";
        ASSERT_TRUE(QDir().mkpath(reports));
        ASSERT_TRUE(QFile::copy(reporttest::ShippedReports() + "Barcode_1.rpt", reports + "Barcode_1.rpt"));
        rig.WriteIni(BaseSetup() + DatabaseSection(Params()));
        TVexa3Main &w = rig.Open();
        ASSERT_TRUE(w.Started());
        const int i = w.LogonPanel->DBLookupComboboxEh1->findText(QString::fromUtf8("Администратор"));
        w.LogonPanel->DBLookupComboboxEh1->setCurrentIndex(i);
        w.LogonPanel->sEdit1->setText("admin");
        ASSERT_EQ(w.CurrentUserName, "Администратор");
    }
    void TearDown() override
    {
        SetPrompt(nullptr);
        PgDatabaseTest::TearDown();
    }

    // Opens the search window through sBitBtn4 and types `text` into it key by key.
    bool Search(const QString &text)
    {
        TScriptedPrompt prompt;
        SetPrompt(&prompt);
        bool closedByMatch = false;
        PushFinder(prompt, [&](TFFinder &f) {
            for (const QChar c : text) {
                QTest::keyClicks(f.sEdit2, QString(c));
                if (f.result() == QDialog::Accepted) {
                    closedByMatch = true;
                    break;
                }
            }
        });
        QTest::mouseClick(rig.window->sBitBtn4, Qt::LeftButton);
        SetPrompt(nullptr);
        EXPECT_TRUE(FFinder.isNull());
        return closedByMatch;
    }

    MainRig rig;
};

} // namespace

TEST_F(BarcodeWindows, TheThirteenthDigitFindsTheItemAndBringsItsPageToTheFront)
{
    TVexa3Main &w = *rig.window;
    w.ShowPage(2);
    DataModule1->Details->First();
    EXPECT_FALSE(Search("460000000003")); // twelve characters: nothing
    EXPECT_EQ(w.sPageControl1->currentWidget(), w.ReportTabSheet);
    EXPECT_TRUE(Search("4600000000039"));
    EXPECT_EQ(w.sPageControl1->currentWidget(), w.DirSheet);
    EXPECT_EQ(w.PageControl1->currentWidget(), w.sTabSheet3);
    EXPECT_EQ(DataModule1->Details->FieldByName("details_id").AsString(), "3");

    EXPECT_TRUE(Search("2000000000046"));
    EXPECT_EQ(w.PageControl1->currentWidget(), w.sTabSheet2);
    EXPECT_EQ(DataModule1->Exes->FieldByName("exes_id").AsString(), "4");
}

TEST_F(BarcodeWindows, DigitsCompareExactlyAndTheLastMatchingPageStaysInFront)
{
    TVexa3Main &w = *rig.window;
    // The end of a barcode, wildcards and a shared barcode match nothing.
    ASSERT_TRUE(TestDb().Exec("update wms.details set details_barcode = 4600000000015 where details_id = 2"));
    for (const char *t : {"4600000000015", "%600000000015", "_600000000039", "600000000039 "}) {
        EXPECT_FALSE(Search(t)) << t;
    }
    // A barcode held by an item and an order: the orders page ends in front, the order current.
    ASSERT_TRUE(TestDb().Exec("update wms.orders set orders_barcode = 42 where orders_id = 2"));
    ASSERT_TRUE(TestDb().Exec("update wms.details set details_barcode = 42 where details_id = 5"));
    ASSERT_TRUE(DataModule1->Orders->Refresh());
    ASSERT_TRUE(DataModule1->Details->Refresh());
    DataModule1->Orders->First();
    EXPECT_TRUE(Search("0000000000042"));
    EXPECT_EQ(w.sPageControl1->currentWidget(), w.OperationTabSheet);
    EXPECT_EQ(w.sPageControlOperations->currentWidget(), w.sTabSheet8);
    EXPECT_EQ(DataModule1->Orders->FieldByName("orders_id").AsString(), "2");
    EXPECT_EQ(DataModule1->Details->FieldByName("details_id").AsString(), "5");
}

// An order found by its barcode is shown: the journal's grid of orders stands on
// it, the grid of lines shows its lines, and both navigators serve them.
TEST_F(BarcodeWindows, AnOrderFoundByItsBarcodeIsShownInTheJournal)
{
    TVexa3Main &w = *rig.window;
    w.show();
    DataModule1->Orders->First();
    EXPECT_TRUE(Search("2100000000021"));
    ASSERT_EQ(w.sPageControlOperations->currentWidget(), w.sTabSheet8);
    TPageOrders &p = *w.PageOrders;
    QTableView *orders = p.DBGridEh9, *lines = p.DBGridEh10;
    ASSERT_TRUE(orders->isVisible());
    ASSERT_TRUE(lines->isVisible());
    const QModelIndex current = orders->currentIndex();
    ASSERT_TRUE(current.isValid());
    EXPECT_EQ(orders->model()->index(current.row(), 0).data().toString(), QString::fromUtf8("2/26"));
    ASSERT_EQ(lines->model()->rowCount(), 1);
    EXPECT_EQ(lines->model()->index(0, 1).data().toString(), QString::fromUtf8("Реле 24В"));
    for (int n : {1, 2}) {
        EXPECT_TRUE(w.sTabSheet8->isAncestorOf(w.Navigators[n - 1])) << n;
        EXPECT_TRUE(w.Navigators[n - 1]->isVisible()) << n;
    }
    EXPECT_EQ(w.Navigators[0]->DataSet(), DataModule1->Orders);
    EXPECT_EQ(w.Navigators[1]->DataSet(), DataModule1->Order_List);
}

TEST_F(BarcodeWindows, TheLabelCarriesTheTextAndThirteenDigitsAndPrintsThroughTheDialog)
{
    TScriptedPrompt prompt;
    SetPrompt(&prompt);
    const QString pdf = rig.dir.qpath() + "label.pdf";
    int dialogs = 0;
    const TPrintDialogFn previous = SetPrintDialog([&](QWidget *, QPrinter &printer) {
        ++dialogs;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    prompt.Push([&](QDialog &d) {
        auto *b = qobject_cast<TFBarcode *>(&d);
        EXPECT_EQ(b, FBarcode.data());
        if (!b)
            return static_cast<int>(QDialog::Rejected);
        EXPECT_TRUE(b->TemplateLoaded());
        EXPECT_EQ(b->Label().Memo1.Text, "Крепёж-1");
        EXPECT_EQ(b->Label().BarCode1.Text, "0000000000042");
        EXPECT_EQ(b->windowTitle(), "Штрих-код");
        QTest::mouseClick(b->sBitBtn1, Qt::LeftButton);
        return b->result();
    });
    ShowBarcodeLabel(rig.window.get(), 42, QString::fromUtf8("Крепёж-1"));
    EXPECT_TRUE(FBarcode.isNull());
    EXPECT_EQ(dialogs, 1);
    const QString text = reporttest::PdfText(pdf);
    EXPECT_TRUE(text.contains("Крепёж-1")) << text.toStdString();
    EXPECT_TRUE(text.contains("0000000000042")) << text.toStdString();

    // A printer that does not print (here one the machine does not have) is told.
    SetPrintDialog([](QWidget *, QPrinter &printer) {
        printer.setOutputFormat(QPrinter::NativeFormat);
        printer.setPrinterName(QString::fromUtf8("Нет такого принтера"));
        return true;
    });
    prompt.Push([](QDialog &d) {
        auto *b = qobject_cast<TFBarcode *>(&d);
        if (b)
            QTest::mouseClick(b->sBitBtn1, Qt::LeftButton);
        return b ? b->result() : static_cast<int>(QDialog::Rejected);
    });
    prompt.PushResult(QDialog::Accepted);
    const size_t asked = prompt.History().size();
    ShowBarcodeLabel(rig.window.get(), 42, QString::fromUtf8("Крепёж-1"));
    SetPrintDialog(previous);
    ASSERT_EQ(prompt.History().size(), asked + 2);
    EXPECT_EQ(prompt.History()[asked + 1].objectName, "MessageForm");
    EXPECT_EQ(prompt.History()[asked + 1].caption, "Ошибка");
    EXPECT_EQ(prompt.History()[asked + 1].text, "Не удалось напечатать...");
    EXPECT_EQ(prompt.Pending(), 0);

    // Without a template the label is empty and still opens.
    QFile::remove(rig.dir.qpath() + "Reports/Barcode_1.rpt");
    TFBarcode empty(rig.window.get(), 7, "x");
    EXPECT_FALSE(empty.TemplateLoaded());
    EXPECT_TRUE(empty.Label().BarCode1.Text.isEmpty());
}

namespace
{

// A key as the window system delivers it, stamped with its time in milliseconds.
void SendStampedKey(QWidget *to, QEvent::Type type, int key, const QString &text, quint64 ms)
{
    QKeyEvent e(type, key, Qt::NoModifier, text);
    e.setTimestamp(ms);
    QApplication::sendEvent(to, &e);
}

void StampedClick(QWidget *to, int key, const QString &text, quint64 ms)
{
    SendStampedKey(to, QEvent::KeyPress, key, text, ms);
    SendStampedKey(to, QEvent::KeyRelease, key, text, ms + 1);
}

} // namespace

// A scanner types the 13 digits of a storage unit's code a few milliseconds apart and ends
// them with Enter. The operator may not open that unit's page: the box that says so stays
// until he answers it himself, later. A code that matches nothing is said in the window,
// which stays open.
TEST_F(BarcodeWindows, TheScannersEnterLeavesTheRefusalForThePersonAndAnUnknownCodeIsSaid)
{
    TVexa3Main &w = *rig.window;
    w.show();
    QTest::mouseClick(w.sBitBtnChangeUser, Qt::LeftButton);
    LogOn(w, "Оператор", "oper");
    ASSERT_EQ(w.CurrentUserName, "Оператор");
    // The real message box with its own modal loop, as the program shows it.
    w.Services.InfoBox = [](QWidget *owner, const std::string &text, const std::string &caption) {
        ShowInfoBox(owner, text, caption);
    };
    quint64 now = 1000000; // the keyboard's clock
    auto scan = [&now](QWidget *edit, const char *digits) {
        for (const char *c = digits; *c; ++c) {
            now += 6;
            StampedClick(edit, Qt::Key_0 + (*c - '0'), QString(QChar(*c)), now);
        }
    };
    bool stayed = false, answered = false;
    QString told;
    TScriptedPrompt prompt;
    SetPrompt(&prompt);
    PushFinder(prompt, [&](TFFinder &finder) {
        TFFinder *f = &finder;
        f->show();
        scan(f->sEdit2, "9999999999999");
        now += 6;
        StampedClick(f->sEdit2, Qt::Key_Return, "\r", now);
        EXPECT_EQ(f->LabelNotFound->text(), QString::fromUtf8("Ничего не найдено."));
        EXPECT_TRUE(f->LabelNotFound->isVisible());
        EXPECT_NE(f->result(), QDialog::Accepted);
        // The operator clears the edit by hand; the next scan is the unit's.
        now += 2000;
        QTest::keyClick(f->sEdit2, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(f->sEdit2, Qt::Key_Backspace);
        EXPECT_EQ(f->LabelNotFound->text(), QString());
        scan(f->sEdit2, "2000000000046"); // the 13th digit opens the refusal
    });
    prompt.Push([&](QDialog &box) {
        told = PromptTextOf(box);
        // The scanner's Enter arrives while the box is up, 6 ms after the last digit;
        // the person's comes seconds later.
        const quint64 scanned = now;
        QTimer::singleShot(0, &box, [&box, scanned] {
            QWidget *to = QApplication::focusWidget() ? QApplication::focusWidget() : &box;
            StampedClick(to, Qt::Key_Return, "\r", scanned + 6);
        });
        QTimer::singleShot(0, &box, [&box, &stayed, &answered, scanned] {
            QTimer::singleShot(0, &box, [&box, &stayed, &answered, scanned] {
                stayed = box.isVisible();
                QWidget *to = QApplication::focusWidget() ? QApplication::focusWidget() : &box;
                StampedClick(to, Qt::Key_Return, "\r", scanned + 3000);
                answered = !box.isVisible();
            });
        });
        // Never waits for ever.
        QTimer::singleShot(vexa3::test::ScaledMs(20000), &box, [&box] { box.reject(); });
        return box.exec();
    });
    QTest::mouseClick(w.sBitBtn4, Qt::LeftButton);
    SetPrompt(nullptr);
    EXPECT_EQ(told.toStdString(), "Страница \"Единицы хранения\" не открыта для пользователя \"Оператор\".");
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(answered);
    EXPECT_EQ(prompt.Pending(), 0);
    EXPECT_TRUE(FFinder.isNull());
}

// A scanner cannot clear the edit between two codes: after "Ничего не найдено." the next
// scan is a code of its own, found and shown, and the red line is about that code.
TEST_F(BarcodeWindows, TheScanAfterAnUnknownCodeIsANewCode)
{
    TVexa3Main &w = *rig.window;
    w.show();
    DataModule1->Details->First();
    vexa3::test::TScanner scanner;
    QString textAfterMiss, toldAfterMiss, toldAfterSecondMiss;
    TScriptedPrompt prompt;
    SetPrompt(&prompt);
    PushFinder(prompt, [&](TFFinder &finder) {
        TFFinder *f = &finder;
        f->show();
        f->sEdit2->setFocus();
        scanner.Scan("9999999999999", f);
        textAfterMiss = f->sEdit2->text();
        toldAfterMiss = f->LabelNotFound->text();
        scanner.Pause(1500);
        scanner.Scan("9999999999998", f); // unknown too: said again
        toldAfterSecondMiss = f->LabelNotFound->text();
        scanner.Pause(1500);
        scanner.Scan("4600000000039", f);
    });
    QTest::mouseClick(w.sBitBtn4, Qt::LeftButton);
    SetPrompt(nullptr);
    EXPECT_EQ(prompt.Pending(), 0);
    EXPECT_EQ(textAfterMiss, "9999999999999");
    EXPECT_EQ(toldAfterMiss, QString::fromUtf8("Ничего не найдено."));
    EXPECT_EQ(toldAfterSecondMiss, QString::fromUtf8("Ничего не найдено."));
    EXPECT_TRUE(FFinder.isNull()) << "the item's code was not searched";
    EXPECT_EQ(w.PageControl1->currentWidget(), w.sTabSheet3);
    EXPECT_EQ(DataModule1->Details->FieldByName("details_id").AsString(), "3");
}

// "Печать" goes through the program's own print dialog: the person chooses a PDF file in
// it and presses its OK. The label's page is the template's 58 x 40 mm.
TEST_F(BarcodeWindows, ALabelPrintedThroughThePrintDialogKeepsTheTemplatesPage)
{
    const TPrintDialogFn none = SetPrintDialog({});
    TScriptedPrompt prompt;
    SetPrompt(&prompt);
    const QString pdf = rig.dir.qpath() + "label-dialog.pdf";
    prompt.Push([&](QDialog &d) {
        auto *b = qobject_cast<TFBarcode *>(&d);
        EXPECT_NE(b, nullptr);
        if (!b)
            return static_cast<int>(QDialog::Rejected);
        d.show();
        QTest::mouseClick(b->sBitBtn1, Qt::LeftButton);
        return b->result();
    });
    bool dialogShown = false;
    prompt.Push([&](QDialog &d) {
        auto *dialog = qobject_cast<QPrintDialog *>(&d);
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return static_cast<int>(QDialog::Rejected);
        dialogShown = true;
        d.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&d, vexa3::test::WindowWaitMs));
        // The printer: the dialog's last entry, printing into a file.
        auto *printers = d.findChild<QComboBox *>("printers");
        EXPECT_NE(printers, nullptr);
        if (printers && printers->currentIndex() != printers->count() - 1) {
            printers->setFocus();
            QTest::keyClick(printers, Qt::Key_End);
        }
        auto *file = d.findChild<QLineEdit *>("filename");
        EXPECT_NE(file, nullptr);
        if (file) {
            file->setFocus();
            QTest::keyClick(file, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(file, pdf);
        }
        QDialogButtonBox *buttons = d.findChild<QDialogButtonBox *>(QString(), Qt::FindDirectChildrenOnly);
        QPushButton *ok = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
        EXPECT_NE(ok, nullptr);
        if (ok)
            QTest::mouseClick(ok, Qt::LeftButton);
        return d.result();
    });
    ShowBarcodeLabel(rig.window.get(), 42, QString::fromUtf8("Крепёж-1"));
    SetPrompt(nullptr);
    SetPrintDialog(none);
    EXPECT_TRUE(dialogShown);
    EXPECT_EQ(prompt.Pending(), 0);
    ASSERT_TRUE(QFile::exists(pdf));
    const QSizeF page = reporttest::PdfPageSize(pdf);
    EXPECT_NEAR(page.width(), 58 / 25.4 * 72, 0.5) << page.width() << " x " << page.height();
    EXPECT_NEAR(page.height(), 40 / 25.4 * 72, 0.5) << page.width() << " x " << page.height();
    const QString text = reporttest::PdfText(pdf);
    EXPECT_TRUE(text.contains("0000000000042")) << text.toStdString();
}
