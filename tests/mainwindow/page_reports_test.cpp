// The reports page of the main window over the demo database and the shipped
// templates: the group's list, the chosen file, the periods, copy and delete,
// the preview, printing through the (test's) print dialog, and a template whose
// SQL would write.

#include "base/prompt.h"
#include "control/thread_events.h"
#include "main_window_fixture.h"
#include "mainwindow/logon_panel.h"
#include "mainwindow/page_reports.h"
#include "operations/db_module.h"
#include "operations/report_fixture.h"
#include "operations/reports/report_print.h"
#include "support/wait_scale.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPageSize>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

using namespace mainwindowtest;

namespace
{

QString Shipped()
{
    return reporttest::ShippedReports();
}

QString PdfText(const QString &pdf)
{
    return reporttest::PdfText(pdf).simplified();
}

QStringList ListTexts(const QListWidget *l)
{
    QStringList out;
    for (int i = 0; i < l->count(); ++i)
        out << l->item(i)->text();
    return out;
}

class ReportsPageTest : public vexa3::test::PgDatabaseTest
{
protected:
    void SetUp() override
    {
        PgDatabaseTest::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        reports = rig.dir.qpath() + "Reports/";
        ASSERT_NO_FATAL_FAILURE(reporttest::CopyShippedReports(reports));
        // A dated template of the operators, and the administrators' own stock list.
        ASSERT_TRUE(
            QFile::copy(Shipped() + "2.Остатки по единицам хранения.rpt", reports + "2.Остатки.2014.rpt"));
        rig.WriteIni(BaseSetup() + DatabaseSection(Params()));
        rig.Open();
        ASSERT_TRUE(rig.window->Started());
        previous = SetPrintDialog([this](QWidget *, QPrinter &printer) {
            ++printDialogs;
            if (!printOn.isEmpty()) {
                printer.setOutputFormat(QPrinter::NativeFormat);
                printer.setPrinterName(printOn);
                return true;
            }
            if (printTo.isEmpty())
                return false;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(printTo);
            return true;
        });
    }
    void TearDown() override
    {
        SetPrintDialog(previous);
        SetPrompt(nullptr);
        PgDatabaseTest::TearDown();
    }

    void LogOn(const char *user, const char *password)
    {
        TVexa3Main &w = *rig.window;
        const int i = w.LogonPanel->DBLookupComboboxEh1->findText(QString::fromUtf8(user));
        ASSERT_GE(i, 0);
        w.LogonPanel->DBLookupComboboxEh1->setCurrentIndex(i);
        w.LogonPanel->sEdit1->setText(password);
        ASSERT_EQ(w.CurrentUserName, user);
    }

    TReportsPage &Page() { return *rig.window->ReportsPage; }

    void Choose(const QString &name, int nth = 0)
    {
        const auto &e = Page().Entries();
        for (size_t i = 0; i < e.size(); ++i)
            if (e[i].Name == name && nth-- == 0) {
                Page().ListBoxReports->setCurrentRow(static_cast<int>(i));
                return;
            }
        ADD_FAILURE() << "no entry " << name.toStdString();
    }

    MainRig rig;
    QString reports;
    QString printTo, printOn; // a PDF file, or a printer by its name
    int printDialogs = 0;
    TPrintDialogFn previous;
};

} // namespace

TEST_F(ReportsPageTest, TheGroupSeesItsOwnTemplatesAndViewOpensTheChosenFile)
{
    // A site that lets its operators edit templates (the demo keeps the editor to the
    // administrators).
    ASSERT_TRUE(TestDb().Exec("delete from wms.users_group_taboo where users_group_taboo_group_id = 2 and "
                              "users_group_taboo_compname = 'sBitBtnEditReport'"));
    LogOn("Оператор", "oper");
    TReportsPage &p = Page();
    EXPECT_EQ(ListTexts(p.ListBoxReports),
              (QStringList{"Операции за период", "Остатки по единицам хранения", "Остатки",
                           "Ошибки за период", "Строки текущего наряда"}));
    EXPECT_EQ(p.ListBoxReports->currentRow(), 0);
    EXPECT_FALSE(p.sBitBtnViewReport->isHidden());
    EXPECT_TRUE(p.sBitBtnEditReport->isHidden());

    Choose("Остатки");
    QTest::mouseClick(p.sBitBtnViewReport, Qt::LeftButton);
    EXPECT_EQ(p.PreparedFile(), "2.Остатки.2014.rpt");
    EXPECT_EQ(p.PreparedRows().Rows.size(), 10u);
    EXPECT_FALSE(p.sBitBtnEditReport->isHidden());
    EXPECT_FALSE(p.sBitBtnPrintReport->isHidden());
    EXPECT_TRUE(rig.errors.empty()) << rig.errors.front().Text;

    // "Редактор" covers the preview with the editor on that template.
    QTest::mouseClick(p.sBitBtnEditReport, Qt::LeftButton);
    EXPECT_FALSE(rig.window->PanelPreview->isHidden());
    EXPECT_TRUE(p.sBitBtnPrintReport->isHidden());

    // Every group's list (the supervisor's) shows one name twice; each opens its own file.
    p.LoadReportList(0, true);
    Choose("Строки текущего наряда", 1);
    p.sBitBtnViewReportClick();
    EXPECT_EQ(p.PreparedFile(), "2.Строки текущего наряда.rpt");
    Choose("Строки текущего наряда", 0);
    p.sBitBtnViewReportClick();
    EXPECT_EQ(p.PreparedFile(), "1.Строки текущего наряда.rpt");
}

TEST_F(ReportsPageTest, TypicalPeriodsCountCalendarMonthsFromTheEndDate)
{
    TReportsPage &p = Page();
    struct Case {
        QDate end;
        QRadioButton *button;
        QDate start;
    } cases[] = {{QDate(2026, 3, 31), p.sRadioButton2, QDate(2026, 2, 28)},
                 {QDate(2024, 3, 31), p.sRadioButton2, QDate(2024, 2, 29)},
                 {QDate(2026, 3, 5), p.sRadioButtonWeekReport, QDate(2026, 2, 26)},
                 {QDate(2026, 5, 31), p.sRadioButton3, QDate(2026, 2, 28)},
                 {QDate(2024, 2, 29), p.sRadioButton4, QDate(2023, 2, 28)}};
    for (const Case &c : cases) {
        p.DateEditTo->setDate(c.end);
        c.button->click();
        EXPECT_EQ(p.DateEditFrom->date(), c.start) << c.end.toString().toStdString();
        EXPECT_EQ(p.DateEditTo->date(), c.end);
    }
}

TEST_F(ReportsPageTest, CopyRefusesBadNamesAndDeleteMovesIntoDel)
{
    LogOn("Оператор", "oper");
    TReportsPage &p = Page();
    TScriptedPrompt prompt;
    SetPrompt(&prompt);
    auto answer = [&prompt](const QString &text) {
        prompt.Push([text](QDialog &d) {
            QLineEdit *e = d.findChild<QLineEdit *>();
            if (e)
                e->setText(text);
            return static_cast<int>(QDialog::Accepted);
        });
    };
    Choose("Остатки по единицам хранения");
    const QStringList before = ListTexts(p.ListBoxReports);
    const struct {
        const char *answer, *box;
    } refused[] = {{"   ", "Пустое имя отчёта не допускается..."},
                   {"Операции за период", "Такой отчёт уже существует..."},
                   {"Остатки.2015", "Имя отчёта не может содержать точку\nи разделители пути..."},
                   {"../../Vexa", "Имя отчёта не может содержать точку\nи разделители пути..."}};
    for (const auto &r : refused) {
        rig.errors.clear();
        answer(QString::fromUtf8(r.answer));
        p.pmNewReportClick();
        ASSERT_EQ(rig.errors.size(), 1u) << r.answer;
        EXPECT_EQ(rig.errors[0].Text, r.box);
        EXPECT_EQ(rig.errors[0].Caption, "Внимание");
        EXPECT_EQ(ListTexts(p.ListBoxReports), before);
    }
    EXPECT_FALSE(QFileInfo::exists(rig.dir.qpath() + "Vexa.rpt"));

    rig.errors.clear();
    answer(QString::fromUtf8("Остатки копия"));
    p.pmNewReportClick();
    EXPECT_TRUE(rig.errors.empty());
    EXPECT_EQ(ListTexts(p.ListBoxReports).last(), "Остатки копия");
    EXPECT_TRUE(QFileInfo::exists(reports + "2.Остатки копия.rpt"));

    // Delete asks twice; a No keeps the file.
    Choose("Остатки копия");
    rig.answer = false;
    p.pmDeleteReportClick();
    EXPECT_EQ(rig.questions.size(), 1u);
    EXPECT_TRUE(QFileInfo::exists(reports + "2.Остатки копия.rpt"));
    rig.answer = true;
    p.pmDeleteReportClick();
    ASSERT_EQ(rig.questions.size(), 3u);
    EXPECT_EQ(rig.questions[1].Text, "Действительно удалить отчёт:\n\"Остатки копия\"...?");
    EXPECT_EQ(rig.questions[2].Text, "Отчёт \"Остатки копия\" будет удалён ... \nПодтверждаете ?...");
    EXPECT_FALSE(QFileInfo::exists(reports + "2.Остатки копия.rpt"));
    EXPECT_TRUE(QFileInfo::exists(reports + "Del/2.Остатки копия.rpt"));
    EXPECT_FALSE(ListTexts(p.ListBoxReports).contains("Остатки копия"));

    // The same name once more: the newer copy replaces the older deleted one.
    answer(QString::fromUtf8("Остатки копия"));
    Choose("Строки текущего наряда");
    p.pmNewReportClick();
    Choose("Остатки копия");
    p.pmDeleteReportClick();
    QFile del(reports + "Del/2.Остатки копия.rpt");
    ASSERT_TRUE(del.open(QIODevice::ReadOnly));
    EXPECT_TRUE(del.readAll().contains("order_list"));
    EXPECT_EQ(QDir(reports + "Del").entryList(QDir::Files).size(), 1);
}

TEST_F(ReportsPageTest, PrintGoesThroughThePrintDialogWithTheCurrentOrder)
{
    LogOn("Оператор", "oper");
    TReportsPage &p = Page();
    DataModule1->Orders->Locate("orders_id", "1");
    Choose("Строки текущего наряда");
    p.sBitBtnViewReportClick();
    ASSERT_TRUE(p.Prepared());
    EXPECT_EQ(p.PreparedRows().Rows.size(), 3u);

    // Refused: nothing printed.
    QTest::mouseClick(p.sBitBtnPrintReport, Qt::LeftButton);
    EXPECT_EQ(printDialogs, 1);
    printTo = rig.dir.qpath() + "printed.pdf";
    QTest::mouseClick(p.sBitBtnPrintReport, Qt::LeftButton);
    EXPECT_EQ(printDialogs, 2);
    const QString text = PdfText(printTo);
    EXPECT_TRUE(text.contains("Исполнитель: Иванов И.И.")) << text.toStdString();
    EXPECT_TRUE(text.contains("Наряд №: 1/26"));
    EXPECT_TRUE(text.contains("4600000000039 Подшипник 6205 2"));
    EXPECT_TRUE(text.contains("Итого по наряду 42"));

    // A printer that does not print (here one the machine does not have) is told.
    printOn = QString::fromUtf8("Нет такого принтера");
    rig.errors.clear();
    QTest::mouseClick(p.sBitBtnPrintReport, Qt::LeftButton);
    EXPECT_EQ(printDialogs, 3);
    ASSERT_EQ(rig.errors.size(), 1u);
    EXPECT_EQ(rig.errors[0].Caption, "Ошибка");
    EXPECT_EQ(rig.errors[0].Text, "Не удалось напечатать...");
}

TEST_F(ReportsPageTest, AWritingTemplateChangesNothingAndShowsItsError)
{
    LogOn("Оператор", "oper");
    TReportsPage &p = Page();
    for (const char *sql :
         {"DELETE FROM wms.order_list", "UPDATE wms.order_list SET order_list_details_quantity = 0"}) {
        QFile f(reports + "2.Порча.rpt");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray("[Report]\r\nTitle=x\r\n[Query]\r\n1=") + sql + "\r\n");
        f.close();
        p.LoadReportList(2, false);
        Choose(QString::fromUtf8("Порча"));
        rig.errors.clear();
        p.sBitBtnViewReportClick();
        ASSERT_EQ(rig.errors.size(), 1u) << sql;
        EXPECT_EQ(rig.errors[0].Caption, "Ошибка");
        EXPECT_NE(rig.errors[0].Text.find("Не удалось подготовить отчёт \"Порча\":\n"), std::string::npos);
        EXPECT_NE(rig.errors[0].Text.find("read-only"), std::string::npos) << rig.errors[0].Text;
        EXPECT_FALSE(p.Prepared());
        EXPECT_TRUE(p.ListBoxReports->isEnabled());
        EXPECT_FALSE(rig.window->ReportPreparing);
    }
    EXPECT_EQ(
        TestDb().Value("select count(*) || ',' || sum(order_list_details_quantity) from wms.order_list"),
        "4,92");
}

TEST_F(ReportsPageTest, TheNextUserFindsNoReportOfTheLastOne)
{
    TVexa3Main &w = *rig.window;
    LogOn("Администратор", "admin");
    TReportsPage &p = Page();
    Choose("Остатки по единицам хранения");
    QTest::mouseClick(p.sBitBtnViewReport, Qt::LeftButton);
    ASSERT_TRUE(p.Prepared());
    printTo = rig.dir.qpath() + "admin.pdf";
    QTest::mouseClick(p.sBitBtnPrintReport, Qt::LeftButton);
    ASSERT_EQ(printDialogs, 1);
    EXPECT_TRUE(PdfText(printTo).contains("пользователь: Администратор")) << PdfText(printTo).toStdString();
    // The designer holds the template too.
    QTest::mouseClick(p.sBitBtnEditReport, Qt::LeftButton);
    EXPECT_FALSE(w.PanelPreview->isHidden());

    QTest::mouseClick(w.sBitBtnChangeUser, Qt::LeftButton);
    LogOn("Оператор", "oper");
    QTest::mouseClick(w.sBitBtnReport, Qt::LeftButton);
    EXPECT_EQ(w.sPageControl1->currentWidget(), w.ReportTabSheet);
    EXPECT_FALSE(p.Prepared());
    EXPECT_TRUE(p.PreparedFile().isEmpty());
    EXPECT_TRUE(w.PanelPreview->isHidden());
    // "Печать" has nothing to print until this user views a report.
    QTest::mouseClick(p.sBitBtnPrintReport, Qt::LeftButton);
    EXPECT_EQ(printDialogs, 1);
}

// The next users ("Наладчик", then "Оператор") see no page of the report the last one
// prepared, and "Печать" says why it prints nothing.
TEST_F(ReportsPageTest, TheNextUsersSeeNoPageOfTheLastReportAndPrintSaysWhy)
{
    TVexa3Main &w = *rig.window;
    w.show();
    LogOn("Администратор", "admin");
    TReportsPage &p = Page();
    QTest::mouseClick(w.sBitBtnReport, Qt::LeftButton);
    Choose("Остатки по единицам хранения");
    QTest::mouseClick(p.sBitBtnViewReport, Qt::LeftButton);
    ASSERT_TRUE(p.Prepared());
    ASSERT_GT(p.frxPreview2->pageCount(), 0);
    const std::pair<const char *, const char *> next[] = {{"Наладчик", "naladka"}, {"Оператор", "oper"}};
    for (const auto &[user, password] : next) {
        QTest::mouseClick(w.sBitBtnChangeUser, Qt::LeftButton);
        LogOn(user, password);
        QTest::mouseClick(w.sBitBtnReport, Qt::LeftButton);
        ASSERT_EQ(w.sPageControl1->currentWidget(), w.ReportTabSheet) << user;
        EXPECT_TRUE(p.frxPreview2->isVisible()) << user;
        EXPECT_EQ(p.frxPreview2->pageCount(), 0) << user;
        rig.errors.clear();
        QTest::mouseClick(p.sBitBtnPrintReport, Qt::LeftButton);
        EXPECT_EQ(printDialogs, 0) << user;
        ASSERT_EQ(rig.errors.size(), 1u) << user;
        EXPECT_EQ(rig.errors[0].Text, "Отчёт не подготовлен.\nВыберите отчёт и нажмите \"Просмотр\"...");
    }
}

TEST_F(ReportsPageTest, ABigReportLeavesTheUiThreadServingItsCallsAndCancelGivesItUp)
{
    LogOn("Оператор", "oper");
    TReportsPage &p = Page();
    auto writeTemplate = [this](const char *file, int rows) {
        QFile f(reports + QString::fromUtf8(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(
            "[Report]\r\nTitle=Big\r\n[Query]\r\n1=SELECT g AS n, 'Row ' || g AS name, g % 17 AS qty FROM "
            "generate_series(1, " +
            QByteArray::number(rows) + ") AS g\r\n");
    };
    writeTemplate("2.Большой.rpt", 10000);
    writeTemplate("2.Больше.rpt", 20000);
    p.LoadReportList(2, false);

    // The control thread's side: synchronised calls one after another, each timed.
    TQtThreadSync sync;
    std::atomic<bool> stop{false}, ended{false};
    std::atomic<int> calls{0};
    std::mutex timesLock;
    bool timing = false;
    std::vector<long long> times; // of the calls made while the report is built, microseconds
    std::thread control([&] {
        while (!stop.load()) {
            const auto t0 = std::chrono::steady_clock::now();
            sync.Call([] {});
            const long long us =
                std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0)
                    .count();
            {
                std::lock_guard<std::mutex> hold(timesLock);
                if (timing)
                    times.push_back(us);
            }
            ++calls;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ended.store(true);
    });
    // Until the first call has been served, the thread is running.
    while (calls.load() == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    {
        std::lock_guard<std::mutex> hold(timesLock);
        timing = true;
    }
    Choose(QString::fromUtf8("Большой"));
    QTest::mouseClick(p.sBitBtnViewReport, Qt::LeftButton);
    std::vector<long long> served;
    {
        std::lock_guard<std::mutex> hold(timesLock);
        timing = false;
        served.swap(times);
    }
    ASSERT_TRUE(p.Prepared());
    EXPECT_EQ(p.PreparedFile(), "2.Большой.rpt");
    EXPECT_EQ(p.PreparedRows().Rows.size(), 10000u);
    // A4 at 9 pt: a page body of 764.3 pt (277 mm less two lines of page footer) takes
    // rows of 14.23 pt (a line of 1.164 em, padding and grid); under the title (32.1 pt)
    // and the column titles the first page holds 50 rows, every other page 52: 193 pages.
    EXPECT_EQ(p.frxPreview2->pageCount(), 193);
    EXPECT_TRUE(rig.errors.empty());
    // Calls go on being served all along (a blocked UI thread would serve one, after
    // seconds); nine in ten within 50 ms, whatever else loads the machine.
    ASSERT_GT(served.size(), 10u);
    std::sort(served.begin(), served.end());
    EXPECT_LT(served[served.size() * 9 / 10], vexa3::test::ScaledMs(50) * 1000LL)
        << served.size() << " calls";
    EXPECT_LT(served.back(), vexa3::test::ScaledMs(1000) * 1000LL);

    // "Отмена" in the progress window, clicked as soon as it shows: the bigger report
    // is given up and the page keeps the one prepared before.
    bool clicked = false;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            auto *d = qobject_cast<QProgressDialog *>(top);
            if (clicked || !d || d->objectName() != "FormReportProgress" || !d->isVisible())
                continue;
            auto *cancel = d->findChild<QPushButton *>("ButtonCancel");
            ASSERT_NE(cancel, nullptr);
            EXPECT_EQ(cancel->text(), "Отмена");
            clicked = true;
            QTest::mouseClick(cancel, Qt::LeftButton);
        }
    });
    watch.start();
    Choose(QString::fromUtf8("Больше"));
    QTest::mouseClick(p.sBitBtnViewReport, Qt::LeftButton);
    watch.stop();
    // The thread's last call may still wait for this one.
    stop.store(true);
    while (!ended.load())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    control.join();
    EXPECT_TRUE(clicked);
    EXPECT_EQ(p.PreparedFile(), "2.Большой.rpt");
    EXPECT_EQ(p.PreparedRows().Rows.size(), 10000u);
    EXPECT_TRUE(rig.errors.empty());
    EXPECT_TRUE(p.ListBoxReports->isEnabled());
    EXPECT_FALSE(rig.window->ReportPreparing);
}

// A template that answers with a copy of a table is refused with its reason, and the reports
// of the workstation go on: the next one is prepared on the same page.
TEST_F(ReportsPageTest, ACopyTemplateIsRefusedAndTheNextReportRuns)
{
    LogOn("Оператор", "oper");
    TReportsPage &p = Page();
    ASSERT_TRUE(reporttest::WriteTemplate(reports + "2.Копия.rpt",
                                          "[Report]\nTitle=Копия\n[Query]\n1=COPY wms.details TO STDOUT\n"));
    p.LoadReportList(2, false);
    Choose(QString::fromUtf8("Копия"));
    rig.errors.clear();
    QTest::mouseClick(p.sBitBtnViewReport, Qt::LeftButton);
    ASSERT_EQ(rig.errors.size(), 1u);
    EXPECT_EQ(rig.errors[0].Caption, "Ошибка");
    EXPECT_EQ(rig.errors[0].Text, "Не удалось подготовить отчёт \"Копия\":\nкоманда COPY с передачей данных через "
                                  "соединение не выполняется: нужен запрос, возвращающий строки таблицы (SELECT)");
    EXPECT_FALSE(p.Prepared());
    for (int run = 0; run < 2; ++run) {
        rig.errors.clear();
        Choose(QString::fromUtf8("Остатки по единицам хранения"));
        QTest::mouseClick(p.sBitBtnViewReport, Qt::LeftButton);
        EXPECT_TRUE(rig.errors.empty()) << run << ": " << rig.errors.front().Text;
        ASSERT_TRUE(p.Prepared()) << run;
        EXPECT_EQ(p.PreparedRows().Rows.size(), 10u);
    }
}

// The print dialog hands over the paper of the queue chosen in it; here, as on a queue whose
// default paper is Letter, it sets Letter. The A4 report still prints on A4.
TEST_F(ReportsPageTest, AReportPrintsOnItsOwnPageWhateverThePrintersPaper)
{
    LogOn("Оператор", "oper");
    TReportsPage &p = Page();
    Choose("Строки текущего наряда");
    QTest::mouseClick(p.sBitBtnViewReport, Qt::LeftButton);
    ASSERT_TRUE(p.Prepared());
    const QString pdf = rig.dir.qpath() + "letter-queue.pdf";
    SetPrintDialog([&](QWidget *, QPrinter &printer) {
        ++printDialogs;
        printer.setPageSize(QPageSize(QPageSize::Letter));
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    QTest::mouseClick(p.sBitBtnPrintReport, Qt::LeftButton);
    EXPECT_EQ(printDialogs, 1);
    EXPECT_TRUE(rig.errors.empty()) << rig.errors.front().Text;
    const QSizeF page = reporttest::PdfPageSize(pdf);
    // A4 portrait: 210 x 297 mm.
    EXPECT_NEAR(page.width(), 595.3, 0.5) << page.width() << " x " << page.height();
    EXPECT_NEAR(page.height(), 841.9, 0.5) << page.width() << " x " << page.height();
}

namespace
{

// The UI thread's longest stretch away from its event loop: the thread's own processor time
// between two ticks of a 1 ms timer, so that the time a loaded machine takes the processor
// away does not count. Every nested loop (the progress window's, the preview's) ticks too.
class TLoopStretch
{
public:
    TLoopStretch()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    }
    void Start()
    {
        longestMs_ = longestWallMs_ = 0;
        ticks_ = 0;
        last_ = ThreadCpuMs();
        lastWall_ = std::chrono::steady_clock::now();
        timer_.start();
    }
    void Stop()
    {
        Tick();
        timer_.stop();
    }
    double LongestMs() const { return longestMs_; }
    double LongestWallMs() const { return longestWallMs_; }
    int Ticks() const { return ticks_; }

private:
    static double ThreadCpuMs()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
    }
    void Tick()
    {
        const double now = ThreadCpuMs();
        longestMs_ = std::max(longestMs_, now - last_);
        last_ = now;
        const auto wall = std::chrono::steady_clock::now();
        longestWallMs_ =
            std::max(longestWallMs_, std::chrono::duration<double, std::milli>(wall - lastWall_).count());
        lastWall_ = wall;
        ++ticks_;
    }

    QTimer timer_;
    double last_ = 0, longestMs_ = 0, longestWallMs_ = 0;
    std::chrono::steady_clock::time_point lastWall_;
    int ticks_ = 0;
};

} // namespace

// While a report of 10,000 rows is prepared and shown (in place of one shown before), the UI
// thread never spends more than 20 ms of its own processor time away from its events: the
// preview's first page, the page enabled again and the progress window's close each in a
// stretch of their own, and no new set of pages draws the whole page control again.
TEST_F(ReportsPageTest, WhileABigReportIsPreparedNoUiEventTakesLong)
{
    LogOn("Оператор", "oper");
    TVexa3Main &w = *rig.window;
    w.resize(1366, 768);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, vexa3::test::WindowWaitMs));
    QTest::mouseClick(w.sBitBtnReport, Qt::LeftButton);
    // The page is drawn before the report is asked for.
    QTest::qWait(200);
    TReportsPage &p = Page();
    ASSERT_TRUE(reporttest::WriteTemplate(
        reports + "2.Большой.rpt",
        "[Report]\nTitle=Big\n[Query]\n1=SELECT g AS n, 'Row ' || g AS name, g % 17 AS qty FROM "
        "generate_series(1, 10000) AS g\n"));
    p.LoadReportList(2, false);
    // What the first report of a session loads once (the report's fonts, the printer's
    // metrics, the progress window's style) is not measured: a small report goes first.
    Choose(QString::fromUtf8("Строки текущего наряда"));
    QTest::mouseClick(p.sBitBtnViewReport, Qt::LeftButton);
    ASSERT_TRUE(p.Prepared());
    QTest::qWait(200);
    TLoopStretch stretch;
    for (int run = 0; run < 2; ++run) {
        Choose(QString::fromUtf8("Большой"));
        stretch.Start();
        QTest::mouseClick(p.sBitBtnViewReport, Qt::LeftButton);
        // And the first paint of the preview that shows it.
        QTest::qWait(200);
        stretch.Stop();
        ASSERT_TRUE(p.Prepared()) << run;
        EXPECT_EQ(p.PreparedRows().Rows.size(), 10000u);
        EXPECT_TRUE(rig.errors.empty()) << rig.errors.front().Text;
        EXPECT_GT(stretch.Ticks(), 50) << run;
        std::printf("run %d: the UI thread's longest stretch %.1f ms of its processor time (wall %.1f ms), %d "
                    "ticks\n",
                    run, stretch.LongestMs(), stretch.LongestWallMs(), stretch.Ticks());
        // A speed goal of the program as it ships: under a sanitizer every allocation costs
        // several times more, unevenly, and the stretch measures the sanitizer.
        if (VEXA3_TEST_SLOWDOWN == 1)
            EXPECT_LE(stretch.LongestMs(), 20) << "run " << run << ", " << stretch.Ticks() << " ticks";
    }
}
