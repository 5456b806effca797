// The history browser offscreen: the sorted day listing, the hidden log tab, the questions
// and refusals of the actions that change the live warehouse, the Delete key, clearing
// the history, the queued re-listing and the analyser opened on the snapshot shown.
#include "service/history/form_history.h"

#include "base/data_folder.h"
#include "base/file.h"
#include "base/prompt.h"
#include "model/setup_params.h"
#include "model/warehouse.h"
#include "operations/views/visual_history.h"
#include "service/analyser/form_prot_analize.h"
#include "service/history/snapshot_files.h"
#include "devicesetup/window_rows.h"
#include "support/context_menu_input.h"
#include "support/temp_dir.h"
#include "support/wait_scale.h"

#include <QCalendarWidget>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using vexa3::test::TempDir;

namespace
{

// Fixture that gives a test its own data folder, a small live warehouse holding one cargo, and a
// scripted prompt that answers the browser's questions and records their texts. The window is held
// by a QPointer because several tests end with the browser deleting itself.
class HistoryBrowser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // DataFolder is a global, so its old value is kept here and put back in TearDown.
        // Otherwise later tests would go on working in this test's folder.
        oldFolder = DataFolder;
        DataFolder = dir.path();
        model.Build(2, 3, 1);
        // Cargo 123 is the load the tests watch: its number still reads 123 after a refusal and 0
        // once the place was cleared. The indices count from zero, so the prompts call this place
        // "ряд 1, место 2".
        model.GetPlace(WHPOS(0, 1, 0))->SetCargo(123, 400);
    }
    void TearDown() override
    {
        // Deleting through a QPointer that has become null does nothing, so this also suits tests
        // whose window is already gone. It must run here, while the model the window points to
        // still exists.
        delete browser.data();
        DataFolder = oldFolder;
    }
    TFormHistory &Open()
    {
        THistoryBrowserHost host;
        host.Model = &model;
        // The lambdas read the fixture's flags at the moment of the call, so a test can change
        // busy or mayDrive after the window has been opened.
        host.Busy = [this] { return busy; };
        host.MayDriveMachinery = [this] { return mayDrive; };
        // The pointer follows the latest window alone. A test that opens a second one first waits
        // until the one before has deleted itself, or TearDown would not delete it.
        browser = new TFormHistory(nullptr, host);
        return *browser;
    }
    // A snapshot of the model under the day folder, with log lines when given.
    void WriteSnapshot(const QDate &day, const std::string &name, const std::vector<std::string_view> *log)
    {
        WAREHOUSE_HISTORY s;
        // The snapshot copies the model as it stands at this call, so cargo 123 is in the file
        // even if the live place is emptied later. Info comes back as the text of LabelCmd.
        s.TakeSnapshot(model);
        s.Info = "Взятие";
        const std::string folder = history::DayFolderOf(dir.path(), day);
        // mkpath creates the parent folders too and succeeds when the folder exists already, so
        // several snapshots can be written under one day.
        QDir().mkpath(QString::fromStdString(folder));
        ASSERT_TRUE(ReplaceFileContents(folder + name, s.FileBytes(log)));
    }
    int SnapshotsToday() const
    {
        // Counts the files in today's folder, where the changing actions save the previous state.
        // Zero therefore shows that a refused or cancelled action saved nothing, and one that a
        // single change was made.
        return static_cast<int>(history::ListSnapshotNames(history::DayFolderOf(dir.path(), QDate::currentDate())).size());
    }

    TempDir dir;
    std::string oldFolder;
    // Has to stay above model: members are built in the order of declaration, and model is handed
    // the address of setup.
    SETUP_PARAMS setup;
    WAREHOUSE model{&setup};
    bool busy = false, mayDrive = true;
    QPointer<TFormHistory> browser;
    TScriptedPrompt prompt;
};

} // namespace

TEST_F(HistoryBrowser, ADayIsListedSortedAndTheLastSnapshotIsShown)
{
    const QDate day(2024, 5, 6);
    const std::vector<std::string_view> log = {"12:00:00:000:  CMD>#1:STATE:X", "12:00:00:010:  ANS>$1:NOSIT:GO=1"};
    // The later snapshot is written first, so the order expected below can come from sorting by
    // name but not from the order of writing.
    WriteSnapshot(day, "17_45_10.his", &log);
    WriteSnapshot(day, "08_00_01.his", nullptr);
    TFormHistory &w = Open();
    w.ListDay(day);
    ASSERT_EQ(w.ListBox1->count(), 2);
    EXPECT_EQ(w.ListBox1->item(0)->text(), "08:00:01");
    EXPECT_EQ(w.ListBox1->item(1)->text(), "17:45:10");
    EXPECT_EQ(QFileInfo(QString::fromStdString(w.CurrentFile)).fileName(), "17_45_10.his");
    EXPECT_TRUE(w.PageControl1->isTabVisible(1));
    // Two log lines joined in the memo have one line break between them.
    EXPECT_EQ(w.Memo1->toPlainText().count('\n'), 1);
    EXPECT_EQ(w.LabelCmd->text(), QString::fromUtf8("Взятие"));
    // The snapshot without a log keeps the log tab hidden.
    w.ListBox1->setCurrentRow(0);
    EXPECT_FALSE(w.PageControl1->isTabVisible(1));
    // An empty day lists nothing and empties the header.
    w.ListDay(QDate(2024, 5, 7));
    EXPECT_EQ(w.ListBox1->count(), 0);
    EXPECT_TRUE(w.LabelCmd->text().isEmpty());

    // The queued re-listing sees a file that came later.
    w.sMonthCalendar1->setSelectedDate(day);
    // Selecting the date has already listed the two older files. This third one is written
    // afterwards, so it can appear only through the re-listing.
    WriteSnapshot(day, "18_00_00.his", nullptr);
    // PostRelist is static and takes no window, so the test names the window in the global first.
    // The global is emptied again at the end, before TearDown deletes the window.
    FormHistory = &w;
    TFormHistory::PostRelist();
    EXPECT_EQ(w.ListBox1->count(), 2); // not at once
    // The re-listing waits in the event queue, and this call delivers it: the count goes from 2 to
    // 3.
    QCoreApplication::processEvents();
    EXPECT_EQ(w.ListBox1->count(), 3);
    FormHistory = nullptr;
}

TEST_F(HistoryBrowser, ChangesOfTheLiveWarehouseRefuseWhileBusyOrWithoutTheRight)
{
    TFormHistory &w = Open();
    w.mGetCurWareHouseClick();
    busy = true;
    // Both actions must give the same refusal while a cargo operation runs. The pointers to
    // members let one body check them in turn.
    for (auto action : {&TFormHistory::mClearAllClick, &TFormHistory::mBackClick}) {
        (w.*action)();
        // Stops the test when nothing was asked, since back() on an empty container is undefined.
        ASSERT_FALSE(prompt.History().empty());
        EXPECT_EQ(prompt.History().back().text, QString::fromUtf8("Дождитесь завершения\nгрузовой операции..."));
    }
    busy = false;
    mayDrive = false;
    w.mClearAllClick();
    EXPECT_EQ(prompt.History().back().text,
              QString::fromUtf8("На данном рабочем месте\nработа с оборудованием\nсклада ЗАПРЕЩЕНА..."));
    // The cursor stands on the loaded place, so the refusal below cannot be explained by an empty
    // place.
    w.View->SetCursor(WHPOS(0, 1, 0));
    w.DeleteOneCargo();
    // The four are two refusals while busy, one for clearing and one for deleting without the
    // right. A fifth would mean that a question was asked although the action is forbidden.
    EXPECT_EQ(prompt.History().size(), 4u); // refused before any question
    EXPECT_EQ(model.GetPlace(WHPOS(0, 1, 0))->Cargo.Number, 123);
    EXPECT_EQ(SnapshotsToday(), 0);
}

TEST_F(HistoryBrowser, ClearingTheWarehouseAsksThreeTimes)
{
    TFormHistory &w = Open();
    // Two consents and a refusal: the third question must still be able to stop the clearing, with
    // the cargo in place and no snapshot saved.
    prompt.PushResult(QDialog::Accepted);
    prompt.PushResult(QDialog::Accepted);
    prompt.PushResult(QDialog::Rejected);
    w.mClearAllClick();
    EXPECT_EQ(prompt.History().size(), 3u);
    EXPECT_EQ(model.GetPlace(WHPOS(0, 1, 0))->Cargo.Number, 123);
    EXPECT_EQ(SnapshotsToday(), 0);
    for (int i = 0; i < 3; ++i)
        prompt.PushResult(QDialog::Accepted);
    w.mClearAllClick();
    EXPECT_EQ(model.GetPlace(WHPOS(0, 1, 0))->Cargo.Number, 0);
    EXPECT_EQ(SnapshotsToday(), 1); // the state before the clearing
    // After the clearing the browser shows the live state, which this caption marks, and no longer
    // a stored snapshot.
    EXPECT_EQ(w.LabelCmd->text(), QString::fromUtf8("Сейчас"));
}

TEST_F(HistoryBrowser, TheDeleteKeyNamesThePlaceAndTheLiveCargo)
{
    TFormHistory &w = Open();
    w.show();
    w.View->SetCursor(WHPOS(1, 2, 0)); // empty in the live warehouse
    // On an empty place the key asks nothing. It is sent to the window here and to the list
    // further down, so deletion is checked from both.
    QTest::keyClick(&w, Qt::Key_Delete);
    EXPECT_TRUE(prompt.History().empty());
    w.View->SetCursor(WHPOS(0, 1, 0));
    prompt.PushResult(QDialog::Accepted);
    QTest::keyClick(w.ListBox1, Qt::Key_Delete);
    ASSERT_EQ(prompt.History().size(), 1u);
    EXPECT_TRUE(prompt.History()[0].text.contains("123"));
    EXPECT_TRUE(prompt.History()[0].text.contains(QString::fromUtf8("ряд 1, место 2")));
    EXPECT_EQ(model.GetPlace(WHPOS(0, 1, 0))->Cargo.Number, 0);
    // The state before the deletion was saved to today's folder, as it is before a clearing.
    EXPECT_EQ(SnapshotsToday(), 1);
}

TEST_F(HistoryBrowser, ClearingTheHistorySparesTheExchangeLogAndCloses)
{
    WriteSnapshot(QDate(2024, 5, 6), "08_00_01.his", nullptr);
    ASSERT_TRUE(ReplaceFileContents(dir.path() + "History/wh.log", "live"));
    TFormHistory &w = Open();
    w.show();
    // One consent for each of the two questions asked before the history is deleted.
    prompt.PushResult(QDialog::Accepted);
    prompt.PushResult(QDialog::Accepted);
    w.pmClearHistoryClick();
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(dir.path() + "History/wh.log")));
    EXPECT_TRUE(history::ListSnapshotNames(history::DayFolderOf(dir.path(), QDate(2024, 5, 6))).empty());
    // The window closes and deletes itself through the event loop, so the test has to keep events
    // running until the pointer turns null, for at most five seconds. The reference w must not be
    // used after this.
    EXPECT_TRUE(QTest::qWaitFor([this] { return browser.isNull(); }, 5000));
}

TEST_F(HistoryBrowser, TheAnalyserOpensOnTheSnapshotShownAndGoesWithTheBrowser)
{
    const QDate day(2024, 5, 6);
    const std::vector<std::string_view> log = {"12:00:00:000:  CMD>#1:STATE:X"};
    WriteSnapshot(day, "08_00_01.his", &log);
    TFormHistory &w = Open();
    w.ListDay(day);
    w.mShowAnalizerClick();
    // A second guarded pointer to the same window, so that the test can see both the window and
    // the global pointer go when the browser is deleted.
    QPointer<TFormProtAnalize> analyser = FormProtAnalize.data();
    ASSERT_TRUE(analyser);
    EXPECT_EQ(analyser->Files, std::vector<std::string>{w.CurrentFile});
    // Row 1 is the first log line and column 3 its command word: "CMD>#1:STATE:X" gives "STATE".
    EXPECT_EQ(analyser->CellText(1, 3), "STATE");
    delete browser.data();
    EXPECT_TRUE(analyser.isNull());
    EXPECT_TRUE(FormProtAnalize.isNull());
}

// Every control of the browser as the engineer works it: the calendar, the list, each item
// of both menus and Ctrl+P; then each way to close.
TEST_F(HistoryBrowser, EveryControlAsTheEngineerWorksIt)
{
    using devicesetuptest::ControlRow;
    // The calendar starts on today, so one press of the Left key reaches yesterday and makes the
    // selection change, which lists the day.
    const QDate yesterday = QDate::currentDate().addDays(-1);
    const std::vector<std::string_view> log = {"12:00:00:000:  CMD>#1:STATE:X"};
    WriteSnapshot(yesterday, "08_00_01.his", nullptr);
    WriteSnapshot(yesterday, "17_45_10.his", &log);
    const std::string day = history::DayFolderOf(dir.path(), yesterday);
    const std::string exported = dir.path() + "exported.his";
    const auto open = [this, &day, &exported]() -> TFormHistory & {
        TFormHistory &w = Open();
        // The two choosers return fixed paths instead of opening file dialogs, which would wait
        // for a person.
        w.chooseOpenFile = [&day] { return QString::fromStdString(day + "08_00_01.his"); };
        w.chooseExportFile = [&exported](const QString &) { return QString::fromStdString(exported); };
        w.resize(1000, 700);
        w.show();
        return w;
    };
    TFormHistory &w = open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, vexa3::test::WindowWaitMs));
    auto *bar = w.findChild<QMenuBar *>();
    ASSERT_NE(bar, nullptr);
    const auto menu = [bar](QStringList path) { return devicesetuptest::MenuItem(bar, path); };
    const auto shownFile = [&w](const char *name, bool log) {
        return [&w, name, log](int) {
            return QFileInfo(QString::fromStdString(w.CurrentFile)).fileName() == name &&
                   w.PageControl1->isTabVisible(1) == log;
        };
    };
    const auto item = [&w](int row) {
        // The item's rectangle is looked up when the row runs and not when the table is built,
        // because the list is still empty at that time.
        return [&w, row] {
            QTest::mouseClick(w.ListBox1->viewport(), Qt::LeftButton, {},
                              w.ListBox1->visualItemRect(w.ListBox1->item(row)).center());
        };
    };
    // Queues the consents immediately before the action, so that they meet the questions of this
    // action and not those of an earlier row.
    const auto answered = [this](int yes, std::function<void()> act) {
        return [this, yes, act] {
            for (int i = 0; i < yes; ++i)
                prompt.PushResult(QDialog::Accepted);
            act();
        };
    };
    const auto cargo = [this](int number) {
        return [this, number](int) { return model.GetPlace(WHPOS(0, 1, 0))->Cargo.Number == number; };
    };
    const auto analyser = [&w](int) {
        // The analyser is deleted after the comparison, so the Ctrl+P row has to open a new one
        // and cannot pass on the window left by the menu row.
        const bool ok = FormProtAnalize && FormProtAnalize->Files == std::vector<std::string>{w.CurrentFile};
        delete FormProtAnalize.data();
        return ok;
    };
    auto *days = w.sMonthCalendar1->findChild<QAbstractItemView *>();
    ASSERT_NE(days, nullptr);
    // The rows build on one another and must keep their order. Restoring a snapshot brings cargo
    // 123 back, clearing then takes it to 0, and the export works on the file opened just before
    // it. Clearing the history comes last because it destroys the window.
    const std::vector<ControlRow> rows = {
        {"the day before in the calendar", [days] { QTest::keyClick(days, Qt::Key_Left); }, nullptr,
         [&w](int) {
             return w.ListBox1->count() == 2 && w.ListBox1->item(0)->text() == "08:00:01" &&
                    w.ListBox1->item(1)->text() == "17:45:10";
         }},
        {"click 08:00:01", item(0), nullptr, shownFile("08_00_01.his", false)},
        {"click 17:45:10", item(1), nullptr, shownFile("17_45_10.his", true)},
        {"Склад / Поместить загруженную историю в склад",
         answered(2, [&, m = menu({"Склад", "Поместить загруженную историю в склад"})] {
             // Empties the live place first, so the 123 expected afterwards can come only from the
             // snapshot being put back.
             model.GetPlace(WHPOS(0, 1, 0))->SetCargo(0, 0); // taken away since
             m();
         }),
         nullptr, cargo(123)},
        {"Склад / Очистить склад", answered(3, menu({"Склад", "Очистить склад"})), nullptr, cargo(0)},
        {"Склад / Взять текущее состояние склада", menu({"Склад", "Взять текущее состояние склада"}), nullptr,
         [&w](int) { return w.LabelCmd->text() == QString::fromUtf8("Сейчас"); }},
        {"Файл / Открыть файл истории...", menu({"&Файл", "Открыть файл истории..."}), nullptr,
         shownFile("08_00_01.his", false)},
        {"Файл / Экспорт текущей истории...", answered(2, menu({"&Файл", "Экспорт текущей истории..."})), nullptr,
         [&](int) {
             return QFileInfo::exists(QString::fromStdString(exported)) &&
                    prompt.History().back().text == QString::fromUtf8("Экспорт выполнен успешно...");
         }},
        {"Файл / Анализатор протокола...", menu({"&Файл", "Анализатор протокола..."}), nullptr, analyser},
        {"Ctrl+P",
         [&w] {
             // The analyser of the row before took the focus, and the shortcut works only in the
             // active window.
             ASSERT_TRUE(vexa3::test::FocusBackTo(&w));
             QTest::keySequence(w.ListBox1, QKeySequence(Qt::CTRL | Qt::Key_P));
         },
         nullptr, analyser},
        {"Файл / Очистить всю историю", answered(2, menu({"&Файл", "Очистить всю историю"})), nullptr,
         [&](int) {
             // The wait comes first, so the folder is read once the browser has closed. The check
             // touches no member of w, which is gone by then.
             return QTest::qWaitFor([this] { return browser.isNull(); }, 5000) &&
                    history::ListSnapshotNames(day).empty();
         }},
    };
    devicesetuptest::RunControlRows(rows, [] { return true; }, [](const char *) { return 0; });

    // Each way to close needs a browser of its own, as the window deletes itself on closing.
    const std::vector<std::pair<const char *, std::function<void(TFormHistory &)>>> closers = {
        {"Закрыть", [](TFormHistory &b) { QTest::mouseClick(b.sButton1, Qt::LeftButton); }},
        {"Escape", [](TFormHistory &b) { devicesetuptest::KeyToFocus(&b, Qt::Key_Escape)(); }},
        {"Файл / Выход",
         [](TFormHistory &b) { ASSERT_TRUE(vexa3::test::ChooseInMenuBar(b.findChild<QMenuBar *>(), {"&Файл", "Выход"})); }},
    };
    for (const auto &[what, close] : closers) {
        SCOPED_TRACE(what);
        TFormHistory &b = open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&b, vexa3::test::WindowWaitMs));
        close(b);
        EXPECT_TRUE(QTest::qWaitFor([this] { return browser.isNull(); }, 5000));
    }
}
