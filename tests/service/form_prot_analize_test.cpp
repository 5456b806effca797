// The protocol analyser window offscreen, on a screen of 1366 x 768: status texts, several
// files, the filter reload that keeps the selection, search, reports asking before they
// replace a file, the calibrations (the main ones at first use, one calibration window per
// analyser), the history file chooser, and the window fitting the screen with its texts
// whole (measured in each widget's own font).
#include "base/codepage.h"
#include "base/data_folder.h"
#include "base/file.h"
#include "base/ini_file.h"
#include "base/serial_log.h"
#include "base/shape.h"
#include "control/lt_kalib.h"
#include "devicesetup/carrier/nosit_sensors.h"
#include "devicesetup/gripper/zahvat_sensors.h"
#include "devicesetup/lift/lift_sensors.h"
#include "devicesetup/window_rows.h"
#include "service/analyser/form_prot_analize.h"
#include "service/analyser/form_sel_his.h"
#include "support/context_menu_input.h"
#include "support/temp_dir.h"
#include "support/wait_scale.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QDir>
#include <QToolButton>
#include <QTimer>
#include <QScreen>
#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>

using vexa3::test::TempDir;

namespace
{

// Builds the text of a history file with the given log lines, numbered from 0, and their count
// after them. One line "x" gives "0=x" and "Count=1"; an empty list gives "Count=0". The lines are
// converted to code page 1251, while the literals in this source are UTF-8.
std::string His(const std::vector<std::string> &lines)
{
    std::string s = "[Warehouse]\r\nSize=1,1,1\r\n[Log]\r\n";
    for (std::size_t i = 0; i < lines.size(); ++i)
        s += std::to_string(i) + "=" + Utf8ToCp1251(lines[i]) + "\r\n";
    return s + "Count=" + std::to_string(lines.size()) + "\r\n";
}

// The window manager's title line above a window's client area.
constexpr int TitleBar = 32;

// The window's frame lies on the screen, and its client area leaves room there for a window
// manager's title bar.
void ExpectOnScreen(QWidget *w)
{
    // The available geometry leaves out areas the desktop keeps for itself, such as a task bar.
    const QRect screen = w->screen()->availableGeometry();
    const QRect frame = w->frameGeometry();
    EXPECT_TRUE(screen.contains(frame)) << w->objectName().toStdString() << " at " << frame.x() << ","
                                        << frame.y() << " " << frame.width() << "x" << frame.height()
                                        << " on a screen of " << screen.width() << "x" << screen.height();
    // Offscreen there may be no title bar in the frame, so its height is added by hand. On a
    // screen with 768 available pixels the client area may be at most 736 high.
    EXPECT_LE(w->height() + TitleBar, screen.height()) << w->objectName().toStdString();
}

// The control lies inside its window and on the screen, and the window gives it the room
// its text needs.
void ExpectWhole(QWidget *w, QWidget *control, const QString &what)
{
    // mapTo needs w to be an ancestor of the control. The rectangle is in the window's coordinates
    // here and in screen coordinates in the next check.
    const QRect r(control->mapTo(w, QPoint(0, 0)), control->size());
    EXPECT_TRUE(w->rect().contains(r)) << what.toStdString() << " lies outside its window";
    EXPECT_TRUE(w->screen()->availableGeometry().contains(QRect(control->mapToGlobal(QPoint(0, 0)), control->size())))
        << what.toStdString() << " lies outside the screen";
    // sizeHint is the width the control asks for with its present text and font, so a smaller
    // width means that the text is cut.
    EXPECT_GE(control->width(), control->sizeHint().width()) << what.toStdString() << " is cut";
}

// Fixture with two history files, a settings file in a temporary folder and main calibrations the
// tests can change. The analyser reaches its surroundings through the globals SettingsIni and
// ProtAnalizeMainCalibrations, which are set for one test and put back after it.
class Analyser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Kept for TearDown: the lambda set next captures this fixture and must not be called once
        // the fixture is gone.
        saved = ProtAnalizeMainCalibrations;
        ProtAnalizeMainCalibrations = [this](LT_CALIB &x, LT_CALIB &y) {
            // The values are copied when the analyser asks, so a test may change mainX later and
            // see which windows take over the new values.
            x.CopyCalibration(mainX);
            y.CopyCalibration(mainY);
            return true;
        };
        // Code 1000 stands at 10 cm and code 2000 at 110 cm, so ten codes make one centimetre. The
        // code 0C7B in the log lines is 3195, which gives 10 + 2195 / 10 = 229.5, shown as 229.
        mainX.SetCalibrationValues(1000, 10, 2000, 110);
        ini = std::make_unique<TFastIniFile>(dir.path() + "Vexa.ini");
        SettingsIni = ini.get();
        first = dir.path() + "a.his";
        second = dir.path() + "b.his";
        // Two commands, each followed by its answer: the carrier's in rows 1 and 2, the gripper's
        // in rows 3 and 4. Row 3 is the one line without a state frame, on which the filter and
        // search tests rely.
        ASSERT_TRUE(ReplaceFileContents(
            first, His({"12:00:00:000:  CMD>#1:STATE:X", "12:00:00:010:  ANS>$1:NOSIT:STATE=S0AE00IFL0C7B",
                        "12:00:00:020:  CMD>#2:READFLASH:1",
                        "12:00:00:030:  ANS>$2:ZAHVAT:STATE=S09E00I045L0C7B"})));
        ASSERT_TRUE(ReplaceFileContents(second, His({"13:00:00:000:  CMD>#3:GO:1"})));
    }
    void TearDown() override
    {
        // The window goes first, while the settings and the calibration function it uses are still
        // in place. The pointer is null if the window has already closed itself, and deleting null
        // does nothing.
        delete form.data();
        SettingsIni = nullptr;
        ProtAnalizeMainCalibrations = saved;
    }
    TFormProtAnalize &Make()
    {
        // The window has no parent, so it is owned by this fixture until it closes and deletes
        // itself.
        form = new TFormProtAnalize;
        return *form;
    }

    TempDir dir;
    // Declared after dir, so it is destroyed before the folder in which its file lies.
    std::unique_ptr<TFastIniFile> ini;
    std::function<bool(LT_CALIB &, LT_CALIB &)> saved;
    LT_CALIB mainX, mainY;
    std::string first, second;
    QPointer<TFormProtAnalize> form;
};

} // namespace

TEST_F(Analyser, StatusOfNoFileAMissingFileAndTwoFiles)
{
    TFormProtAnalize &w = Make();
    EXPECT_EQ(w.StatusPanel[0]->text(), QString::fromUtf8("Нет файлов"));
    EXPECT_TRUE(w.StatusPanel[1]->text().isEmpty());
    // One heading row and one empty line: the grid keeps a line even with nothing to show. Other
    // checks therefore use GridRowCount() - 1 for the number of lines.
    EXPECT_EQ(w.GridRowCount(), 2);
    w.OpenFile(dir.path() + "missing.his");
    EXPECT_EQ(w.StatusPanel[0]->text(), QString::fromStdString("Файл: " + dir.path() + "missing.his"));
    // The name of a file that does not exist is still shown, and the record count reads 1, not 0.
    EXPECT_EQ(w.StatusPanel[1]->text(), QString::fromUtf8("Записей: 1"));
    w.ClearFiles();
    // AddFile only collects the names; LoadFiles then fills the grid from both files in the order
    // they were added.
    w.AddFile(first);
    w.AddFile(second);
    w.LoadFiles();
    EXPECT_EQ(w.StatusPanel[0]->text(), QString::fromUtf8("Файлов: 2"));
    // Four lines from the first file and one from the second. Row 5 is thus the first line of the
    // second file, and column 10 tells the source file of a row.
    EXPECT_EQ(w.StatusPanel[1]->text(), QString::fromUtf8("Записей: 5"));
    EXPECT_EQ(w.CellText(5, 3), "GO");
    EXPECT_EQ(w.CellText(5, 10), second);
    EXPECT_EQ(w.CellText(1, 10), first);
}

TEST_F(Analyser, TheFilterReloadKeepsTheTimeSelectedAndSearchSkipsTheTimeColumn)
{
    TFormProtAnalize &w = Make();
    w.OpenFile(first);
    w.SelectRow(3);
    ASSERT_EQ(w.CellText(3, 0), "12:00:00:020:");
    w.CheckBoxState->click(); // off: the state frames go
    // Rows 1, 2 and 4 are state traffic and disappear, which leaves READFLASH alone.
    EXPECT_EQ(w.GridRowCount() - 1, 1);
    // The selection follows the time and not the row number: the line at 12:00:00:020 moves from
    // row 3 to row 1, and back to row 3 when the filter is lifted.
    EXPECT_EQ(w.CellText(w.SelectedRow(), 0), "12:00:00:020:");
    w.CheckBoxState->click();
    EXPECT_EQ(w.GridRowCount() - 1, 4);
    EXPECT_EQ(w.SelectedRow(), 3);

    w.SelectRow(1);
    w.FindText = "READFLASH";
    EXPECT_TRUE(w.FindNext());
    EXPECT_EQ(w.SelectedRow(), 3);
    // The search begins after the selected row and does not come round to the start, so the sole
    // match is not found twice. A failed search leaves the selection where it was.
    EXPECT_FALSE(w.FindNext());
    EXPECT_EQ(w.SelectedRow(), 3);
    w.SelectRow(1);
    w.FindText = "12:00:00:030";
    EXPECT_FALSE(w.FindNext()); // the time column is never searched
    w.FindText = "S09E00";
    EXPECT_TRUE(w.FindNext()); // the last row too
    EXPECT_EQ(w.SelectedRow(), 4);
}

TEST_F(Analyser, ReportsProposeTheirOwnNamesAndAskBeforeReplacing)
{
    TFormProtAnalize &w = Make();
    w.OpenFile(first);
    QStringList proposed, asked;
    const QString target = QString::fromStdString(dir.path() + "report.csv");
    // Records the name proposed and returns one fixed target, so the second report meets the file
    // left by the first.
    w.askReportFileName = [&](const QString &name) {
        proposed << name;
        return target;
    };
    bool replace = false;
    w.askYesNo = [&](const QString &q, const QString &) {
        asked << q;
        // Only the question about replacing is answered by the variable, which is captured by
        // reference and switched to true later. Any other question gets a no.
        return q.contains(QString::fromUtf8("Заменить")) ? replace : false;
    };
    w.pmSelAllClick();
    EXPECT_EQ(w.ReportStart, 1);
    EXPECT_EQ(w.ReportEnd, 4);
    // The handler of the pop-up menu enables the report items by the range. It is called directly
    // here, without opening a menu.
    w.PopupMenu1Popup();
    EXPECT_TRUE(w.pmZahReport->isEnabled());
    ASSERT_TRUE(w.WriteReport(ProtReport::Gripper));
    EXPECT_EQ(proposed.back(), "ReportZahvat");
    // Known contents make it visible whether the refused report touched the file.
    ASSERT_TRUE(ReplaceFileContents(target.toStdString(), "old"));
    // The name is proposed before the question about replacing is asked, so it is recorded
    // although the report is refused.
    EXPECT_FALSE(w.WriteReport(ProtReport::Carrier));
    EXPECT_EQ(proposed.back(), "ReportNosit");
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "old");
    f.close();
    replace = true;
    EXPECT_TRUE(w.WriteReport(ProtReport::Carrier));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The carrier's answer at 12:00:00:010 carries L0C7B, which is 3195 in decimal. The report
    // writes the milliseconds after a point and uses a decimal comma in "0,000".
    EXPECT_TRUE(f.readAll().contains("12:00:00.010;0,000;3195;0;"));
    EXPECT_EQ(QFileInfo(target).dir().entryList(QDir::Files).filter("csv").size(), 1); // no temporary left
    // A range whose start lies after its end holds no lines, so the reports must be disabled.
    w.ReportStart = 3;
    w.ReportEnd = 2;
    w.PopupMenu1Popup();
    EXPECT_FALSE(w.pmZahReport->isEnabled());
}

TEST_F(Analyser, CalibrationsComeFromTheThreadAtFirstUseAndEachAnalyserHasItsWindow)
{
    // The settings file holds no calibration yet, so the analyser takes the main one: code 1000
    // and position 110 are the values given to mainX.
    TFormProtAnalize &w = Make();
    EXPECT_EQ(w.LtX.LtCode1, 1000);
    EXPECT_EQ(w.LtX.LtPos2, 110);
    w.mLaserMeterNositClick();
    ASSERT_TRUE(w.Kalib);
    // A second analyser lives at the same time as the first, to show that the calibration window
    // belongs to its analyser and is not shared.
    TFormProtAnalize other;
    other.mLaserMeterZahvatClick();
    ASSERT_TRUE(other.Kalib);
    EXPECT_NE(w.Kalib.data(), other.Kalib.data());
    EXPECT_TRUE(LtKalib.isNull()); // the set-up windows' calibration window is another
    EXPECT_EQ(w.Kalib->windowTitle(),
              QString::fromUtf8("Калибровка лазерного дальномера носителя (протокол)"));
    // Types a new second position into the open calibration window without confirming it there.
    // Closing the analyser has to pick it up, and 120 instead of 110 must reach the settings.
    w.Kalib->findChild<QLineEdit *>("EditPos2")->setText("120");
    w.close(); // the calibration window gives its values back, the settings are written
    // The window deletes itself through the event loop. The settings are read only after that,
    // when they are sure to have been written.
    EXPECT_TRUE(QTest::qWaitFor([this] { return form.isNull(); }, 5000));
    EXPECT_EQ(SettingsIni->ReadInteger("FormProtAnalizeLtX", "LtPos2", 0), 120);
    // From now on the analyser's own values hold, not the main calibration's.
    mainX.SetCalibrationValues(3000, 30, 4000, 130);
    // The main calibration now starts at code 3000, yet a new analyser reads 1000 from the
    // settings. The menu command below is what fetches the main values again.
    TFormProtAnalize &again = Make();
    EXPECT_EQ(again.LtX.LtCode1, 1000);
    again.mUseMainLaserMetersClick();
    EXPECT_EQ(again.LtX.LtCode1, 3000);
}

TEST_F(Analyser, TheChooserListsSnapshotsWithLogLinesAndReplacesOrExtendsTheFiles)
{
    const std::string day = dir.path() + "day";
    QDir().mkpath(QString::fromStdString(day));
    // The number in brackets counts log lines whatever their contents, so the bare "x" makes this
    // file "(2)".
    ASSERT_TRUE(ReplaceFileContents(day + "/14_05_33.his", His({"14:05:33:000:  CMD>#1:GO:1", "x"})));
    // This snapshot has no log lines and must not be listed, so the three files give two items.
    ASSERT_TRUE(ReplaceFileContents(day + "/15_00_00.his", His({})));
    // Written last but earliest by its time, so it comes first in a sorted list.
    ASSERT_TRUE(ReplaceFileContents(day + "/09_00_00.his", His({"09:00:00:000:  CMD>#2:GO:1"})));
    // The chooser takes its folder from the settings when it opens.
    SettingsIni->WriteString("FormSelHis", "Path", day);
    TFormProtAnalize &w = Make();
    w.OpenFile(first);
    // Receives the chooser and works it directly instead of running it as a modal dialog. Its
    // return value tells the analyser whether a choice was made.
    w.runChooser = [&](TFormSelHis &c) {
        EXPECT_EQ(c.ListBox1->count(), 2);
        EXPECT_EQ(c.ListBox1->item(0)->text(), "09:00:00  (1)");
        EXPECT_EQ(c.ListBox1->item(1)->text(), "14:05:33  (2)");
        c.ListBox1->item(0)->setSelected(true);
        c.ListBox1->item(1)->setSelected(true);
        // The Current flag moves the current row without changing the selection, so both items
        // stay selected.
        c.ListBox1->setCurrentRow(1, QItemSelectionModel::Current);
        c.resize(600, 400);
        c.pmAddFileToEndClick();
        return c.result();
    };
    w.mSelHisClick();
    // Adding keeps the file already open at the front and appends the chosen ones in list order.
    EXPECT_EQ(w.Files, (std::vector<std::string>{first, day + "/09_00_00.his", day + "/14_05_33.his"}));
    EXPECT_EQ(SettingsIni->ReadString("FormSelHis", "FileName", ""), day + "/14_05_33.his");
    w.runChooser = [](TFormSelHis &c) {
        EXPECT_EQ(c.ListBox1->currentRow(), 1); // the file opened last
        c.reject();
        return c.result();
    };
    w.mSelHisClick();
    EXPECT_EQ(w.Files.size(), 3u); // cancelling changes nothing
}

TEST(AnalyserChooser, FiveColumnsAtSixHundredPixels)
{
    TFormSelHis c;
    c.resize(600, 300);
    c.show();
    // Lets the resize and show events take effect, so that the columns are counted at the width of
    // 600 pixels.
    QCoreApplication::processEvents();
    EXPECT_EQ(c.Columns, 5);
}

TEST_F(Analyser, TheHardwarePanelShowsTheSelectedAnswer)
{
    // Replaces the second file with lines that have no time stamp; the answers must still be
    // recognised. The last line is a command, for the check that a command leaves the page alone.
    ASSERT_TRUE(ReplaceFileContents(
        second, His({"ANS>$2:ZAHVAT:STATE=S09E00I045L0000", "ANS>$1:NOSIT:STATE=S0AE00I9L0C7B",
                     "ANS>$3:LIFT:STATE=S10E00F2I8001O00", "CMD>#1:GO:1"})));
    TFormProtAnalize &w = Make();
    EXPECT_FALSE(w.PanelHardware->isVisibleTo(&w)); // not ticked at first
    w.OpenFile(second);
    const QColor lime(0, 255, 0), grey(128, 128, 128);
    w.SelectRow(1);
    EXPECT_EQ(w.PageControlHardware->currentWidget(), w.TabSheetZahvat);
    EXPECT_TRUE(w.FrameZahvatSensors->LabelPos->text().isEmpty()); // code 0: no distance
    // The same answer must light the right lamp and leave the left one grey, so a panel that lit
    // both lamps or neither would fail.
    EXPECT_EQ(w.FrameZahvatSensors->RightUZCargoSensor->BrushColor(), lime);
    EXPECT_EQ(w.FrameZahvatSensors->LeftUZCargoSensor->BrushColor(), grey);
    // The same window now shows another device, so the page has to follow the selected answer, not
    // the one opened first.
    w.SelectRow(2);
    EXPECT_EQ(w.PageControlHardware->currentWidget(), w.TabSheetNositel);
    // The analyser's own carrier calibration (taken from the main one): 10 + 2195 / 10 cm.
    EXPECT_EQ(w.FrameNositSensors->LabelPos->text(), QString::fromUtf8("229 см"));
    EXPECT_EQ(w.FrameNositSensors->LaserMeterSensor->BrushColor(), lime);
    EXPECT_TRUE(w.NosLabels[0]->styleSheet().contains("255,255,193"));
    EXPECT_TRUE(w.NosLabels[1]->styleSheet().contains("transparent"));
    EXPECT_TRUE(w.NosLabels[1]->styleSheet().contains("color: rgb(128,112,0)")); // readable on light grey
    w.SelectRow(3);
    EXPECT_EQ(w.PageControlHardware->currentWidget(), w.TabSheetLift);
    // The lift answers I8001, hexadecimal with bits 15 and 0 set. The lamp of bit 15 must
    // therefore be lit and that of bit 1 grey.
    EXPECT_EQ(w.FrameLiftSensors->LampsOfBit(15).front()->BrushColor(), lime);
    EXPECT_EQ(w.FrameLiftSensors->LampsOfBit(1).front()->BrushColor(), grey);
    w.SelectRow(4); // a command row changes no page
    EXPECT_EQ(w.PageControlHardware->currentWidget(), w.TabSheetLift);
    // The pages followed the selection while the panel was still hidden. The menu action now makes
    // it visible.
    w.mHardvarePanel->trigger();
    EXPECT_TRUE(w.PanelHardware->isVisibleTo(&w));
}

// Every menu item, shortcut, button, filter box and grid click of the analyser as the engineer
// works them, on the four lines of the first file; then each way to close.
TEST_F(Analyser, EveryControlAsTheEngineerWorksIt)
{
    using devicesetuptest::ControlRow;
    using vexa3::test::RightClickChoose;
    TFormProtAnalize &w = Make();
    QStringList chosenFiles{QString::fromStdString(second)};
    // Captured by reference, so the Ctrl+O row can put in another file before it presses the keys.
    w.chooseFiles = [&] { return chosenFiles; };
    int chooserRuns = 0;
    // Counts the openings of the chooser and cancels at once, so the files in the analyser stay as
    // they are.
    w.runChooser = [&](TFormSelHis &c) {
        ++chooserRuns;
        c.reject();
        return c.result();
    };
    QStringList proposed, opened;
    w.askReportFileName = [&](const QString &name) {
        proposed << name;
        // Each kind of report gets a file of its own in the temporary folder, named after the name
        // proposed.
        return QString::fromStdString(dir.path()) + name + ".csv";
    };
    w.askYesNo = [](const QString &, const QString &) { return true; };
    // Records the name of the report that would be opened, so no outside program is started.
    w.openDocument = [&](const QString &file) { opened << QFileInfo(file).fileName(); };
    w.OpenFile(first);
    w.resize(1400, 900);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, vexa3::test::WindowWaitMs));
    auto *bar = w.findChild<QMenuBar *>();
    ASSERT_NE(bar, nullptr);
    QTableView *grid = w.StringGrid1;
    // The place of a grid row (1 the first line) in the grid's viewport, on its second column
    // (the command word's column for a copy).
    int column = 1;
    const auto rowPlace = [grid, &column](int row) {
        // Grid rows count from 1 below the heading, model rows from 0, hence row - 1. The place is
        // worked out at the time of the click, as the filters change the grid and two rows change
        // the column.
        return grid->visualRect(grid->model()->index(row - 1, column)).center();
    };
    const auto clickRow = [grid, rowPlace](int row) {
        return
            [grid, rowPlace, row] { QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rowPlace(row)); };
    };
    // The window's keys work while it is the active window, as it is again once a menu closed.
    const auto rowThenKey = [&w, grid, rowPlace](int row, QKeySequence key) {
        return [&w, grid, rowPlace, row, key] {
            ASSERT_TRUE(vexa3::test::FocusBackTo(&w));
            // The click selects the row on which the key then acts: the start of a search, an end
            // of the report range or the cell to copy.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rowPlace(row));
            QTest::keySequence(grid, key);
        };
    };
    const auto popup = [grid, rowPlace](int row, const char *item) {
        return [grid, rowPlace, row, item] {
            ASSERT_TRUE(RightClickChoose(grid->viewport(), QString::fromUtf8(item), rowPlace(row)));
        };
    };
    const auto menu = [bar](QStringList path) { return devicesetuptest::MenuItem(bar, path); };
    const auto proposedLast = [&](const char *name) {
        return [&proposed, &opened, name](int) {
            const bool ok = !proposed.isEmpty() && proposed.back() == name && !opened.isEmpty() &&
                            opened.back() == QString(name) + ".csv";
            // Both lists are emptied after the check. Otherwise the next row could pass on the
            // report of this one when its own key did nothing.
            proposed.clear();
            opened.clear();
            return ok;
        };
    };
    const auto range = [&w](int start, int end) {
        return [&w, start, end](int) { return w.ReportStart == start && w.ReportEnd == end; };
    };
    const auto selected = [&w](int row) { return [&w, row](int) { return w.SelectedRow() == row; }; };
    const auto page = [&w](QWidget *p) {
        return [&w, p](int) { return w.PageControlHardware->currentWidget() == p; };
    };
    const auto lines = [&w](int n) { return [&w, n](int) { return w.GridRowCount() - 1 == n; }; };
    // A click toggles the box, so the rows depend on their order. A command is filtered with the
    // device that answered it: without the carrier two of four lines remain, and without the
    // gripper too none, which leaves the one empty line.
    const auto box = [](QCheckBox *b) { return [b] { QTest::mouseClick(b, Qt::LeftButton); }; };
    const auto copied = [](const char *text) {
        return [text](int) { return QApplication::clipboard()->text() == QString::fromUtf8(text); };
    };
    // The find dialog: the text typed over the one it shows, then "Найти далее".
    std::unique_ptr<QTimer> finder;
    const auto find = [&](std::function<void()> open, const char *text) {
        return [&finder, open, text] {
            // The helper is set up before the dialog opens, because open() does not return until
            // the modal dialog is closed. The timer is kept in finder outside the lambda, so that
            // it lives through that call.
            finder = vexa3::test::WhenModalOpens([text](QWidget *d) {
                auto *edit = d->findChild<QLineEdit *>("FindEdit");
                ASSERT_NE(edit, nullptr);
                // The field may show an earlier search text; selecting it lets the typed text
                // replace it.
                edit->selectAll();
                QTest::keyClicks(edit, QString::fromUtf8(text));
                // Return starts the search and leaves the dialog open, so it has to be cancelled
                // below before open() can return.
                QTest::keyClick(edit, Qt::Key_Return);
                // The dialog stays for the next search until it is closed.
                auto *buttons = d->findChild<QDialogButtonBox *>();
                ASSERT_NE(buttons, nullptr);
                QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
            });
            open();
        };
    };
    int runsBefore = 0;
    // Expects exactly one more run at each check: 1 after the menu, 2 after F5 and 3 after the
    // button. A control that opened the chooser twice or not at all would fail.
    const auto chooserRan = [&](int) { return chooserRuns == ++runsBefore; };
    const auto kalib = [&w](const char *title) {
        return [&w, title](int) {
            const bool ok =
                w.Kalib && w.Kalib->isVisible() && w.Kalib->windowTitle() == QString::fromUtf8(title);
            // Closes the calibration window even when the check failed, so that it does not stand
            // in the way of the next row.
            if (w.Kalib)
                w.Kalib->close();
            return ok;
        };
    };

    // The rows share one window and run in this order, each starting from what the last one left:
    // the selected row, the report range, the filters and the open files. The first continued
    // search comes before any text is typed, so it depends on the text the analyser starts with.
    const std::vector<ControlRow> rows = {
        {"Вид / Панель оборудования", menu({"&Вид", "&Панель оборудования"}), nullptr,
         [&w](int) { return w.PanelHardware->isVisible() && w.mHardvarePanel->isChecked(); }},
        {"click on the carrier's answer", clickRow(2), nullptr, page(w.TabSheetNositel)},
        {"click on the gripper's answer", clickRow(4), nullptr, page(w.TabSheetZahvat)},
        {"Продолжить поиск", popup(1, "Продолжить поиск"), nullptr, selected(3)},
        {"F3", rowThenKey(1, Qt::Key_F3), nullptr, selected(3)},
        {"Поиск...", find(popup(1, "Поиск..."), "S09E00"), nullptr, selected(4)},
        {"Ctrl+F", find(rowThenKey(1, QKeySequence(Qt::CTRL | Qt::Key_F)), "READFLASH"), nullptr,
         selected(3)},
        {"Начало отчёта", popup(2, "Начало отчёта"), nullptr, [&w](int) { return w.ReportStart == 2; }},
        {"Окончание отчёта", popup(3, "Окончание отчёта"), nullptr, range(2, 3)},
        {"F7", rowThenKey(1, Qt::Key_F7), nullptr, range(1, 3)},
        {"F8", rowThenKey(4, Qt::Key_F8), nullptr, range(1, 4)},
        {"Выбрать всё",
         [&] {
             // The range is already 1 to 4 after the F8 row. It is narrowed to 2 to 3 first, so
             // that the check can tell whether the command did anything.
             w.ReportStart = 2;
             w.ReportEnd = 3;
             popup(1, "Выбрать всё")();
         },
         nullptr, range(1, 4)},
        {"Ctrl+A",
         [&] {
             // Narrowed again for the same reason, since the pop-up item has just restored the
             // full range.
             w.ReportStart = 2;
             w.ReportEnd = 3;
             rowThenKey(1, QKeySequence(Qt::CTRL | Qt::Key_A))();
         },
         nullptr, range(1, 4)},
        {"Показать отчёт по захватчику", popup(1, "Показать отчёт по захватчику"), nullptr,
         proposedLast("ReportZahvat")},
        {"Показать отчёт по носителю", popup(1, "Показать отчёт по носителю"), nullptr,
         proposedLast("ReportNosit")},
        {"Показать отчёт по подъёмнику", popup(1, "Показать отчёт по подъёмнику"), nullptr,
         proposedLast("ReportLift")},
        {"F9", rowThenKey(1, Qt::Key_F9), nullptr, proposedLast("ReportZahvat")},
        {"F10", rowThenKey(1, Qt::Key_F10), nullptr, proposedLast("ReportNosit")},
        {"F11", rowThenKey(1, Qt::Key_F11), nullptr, proposedLast("ReportLift")},
        {"Копировать",
         [&] {
             // Copying takes the cell clicked, and column 3 holds the command word. The column
             // stays at 3 for the Ctrl+C row, whose check sets it back to 1.
             column = 3;
             popup(3, "Копировать")();
         },
         nullptr, copied("READFLASH")},
        {"Ctrl+C", rowThenKey(1, QKeySequence(Qt::CTRL | Qt::Key_C)), nullptr,
         [&](int) {
             column = 1;
             return copied("STATE")(0);
         }},
        {"filter Состояние off", box(w.CheckBoxState), nullptr, lines(1)},
        {"filter Состояние on", box(w.CheckBoxState), nullptr, lines(4)},
        {"filter Носитель off", box(w.CheckBoxNositel), nullptr, lines(2)},
        // Nothing let through: the grid keeps one empty line.
        {"filter Захватчик off", box(w.CheckBoxZahvat), nullptr, lines(1)},
        {"filter Носитель on", box(w.CheckBoxNositel), nullptr, lines(2)},
        {"filter Захватчик on", box(w.CheckBoxZahvat), nullptr, lines(4)},
        {"filter Подъёмник off", box(w.CheckBoxLift), nullptr,
         [&w](int) { return !w.CheckBoxLift->isChecked() && w.GridRowCount() - 1 == 4; }},
        {"filter Распаковщик off", box(w.CheckBoxRaspak), nullptr,
         [&w](int) { return !w.CheckBoxRaspak->isChecked() && w.GridRowCount() - 1 == 4; }},
        {"Файл / Открыть...", menu({"&Файл", "&Открыть..."}), nullptr,
         [&](int) { return w.Files == std::vector<std::string>{second}; }},
        {"Ctrl+O",
         [&] {
             // The menu row opened the second file; choosing the first one now makes the effect of
             // the shortcut visible.
             chosenFiles = {QString::fromStdString(first)};
             rowThenKey(1, QKeySequence(Qt::CTRL | Qt::Key_O))();
         },
         nullptr, [&](int) { return w.Files == std::vector<std::string>{first}; }},
        {"Файл / Выбрать в каталоге...", menu({"&Файл", "Выбрать в &каталоге..."}), nullptr, chooserRan},
        {"F5", rowThenKey(1, Qt::Key_F5), nullptr, chooserRan},
        {"sSpeedButtonDir",
         [&w] { QTest::mouseClick(w.findChild<QAbstractButton *>("sSpeedButtonDir"), Qt::LeftButton); },
         nullptr, chooserRan},
        {"Настройки / Использовать калибровку основных дальномеров",
         [&] {
             // The main calibration gets new values just before the command, so 3000 and 130 can
             // only have come from it.
             mainX.SetCalibrationValues(3000, 30, 4000, 130);
             menu({"Настройки", "Использовать калибровку основных дальномеров"})();
         },
         nullptr, [&w](int) { return w.LtX.LtCode1 == 3000 && w.LtX.LtPos2 == 130; }},
        {"Настройки / Дальномер носителя", menu({"Настройки", "Дальномер носителя"}), nullptr,
         kalib("Калибровка лазерного дальномера носителя (протокол)")},
        {"Настройки / Дальномер захватчика", menu({"Настройки", "Дальномер захватчика"}), nullptr,
         kalib("Калибровка лазерного дальномера захватчика (протокол)")},
        {"sSpeedButtonClose",
         [&w] { QTest::mouseClick(w.findChild<QAbstractButton *>("sSpeedButtonClose"), Qt::LeftButton); },
         nullptr, [this](int) { return QTest::qWaitFor([this] { return form.isNull(); }, 5000); }},
    };
    devicesetuptest::RunControlRows(
        rows, [] { return true; }, [](const char *) { return 0; });

    // The close button in the last row destroyed the first window, so the menu item for leaving is
    // tried on a new one. The reference w is no longer valid here.
    TFormProtAnalize &again = Make();
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again, vexa3::test::WindowWaitMs));
    ASSERT_TRUE(vexa3::test::ChooseInMenuBar(again.findChild<QMenuBar *>(), {"&Файл", "Выход"}));
    EXPECT_TRUE(QTest::qWaitFor([this] { return form.isNull(); }, 5000));
}

// The history file chooser's controls as the engineer works them; each row on a chooser of
// its own, since every choice closes it.
TEST_F(Analyser, TheChooserAsTheEngineerWorksIt)
{
    const std::string day = dir.path() + "day", other = dir.path() + "other";
    QDir().mkpath(QString::fromStdString(day));
    // The second folder begins with a single snapshot, so a list of one item shows that the
    // chooser has left the first folder, which holds two.
    QDir().mkpath(QString::fromStdString(other));
    ASSERT_TRUE(ReplaceFileContents(day + "/09_00_00.his", His({"09:00:00:000:  CMD>#2:GO:1"})));
    ASSERT_TRUE(ReplaceFileContents(day + "/14_05_33.his", His({"14:05:33:000:  CMD>#1:GO:1", "x"})));
    ASSERT_TRUE(ReplaceFileContents(other + "/10_00_00.his", His({"10:00:00:000:  CMD>#1:GO:1"})));
    SettingsIni->WriteString("FormSelHis", "Path", day);
    struct Row {
        const char *what;
        std::function<void(TFormSelHis &)> act;
        int result;
        const char *chosen; // file name, or null for none
        bool addToEnd;
    };
    // The place is asked of the chooser passed in, since each row works on a new one.
    const auto itemPlace = [](TFormSelHis &c, int i) {
        return c.ListBox1->visualItemRect(c.ListBox1->item(i)).center();
    };
    // A double click: the first press and release, then the second press as the window
    // system reports it.
    const auto twice = [](QListWidget *list, QPoint at) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    };
    const auto pick = [itemPlace](TFormSelHis &c, int i) {
        QTest::mouseClick(c.ListBox1->viewport(), Qt::LeftButton, {}, itemPlace(c, i));
    };
    const auto popup = [itemPlace](int i, const char *item) {
        return [itemPlace, i, item](TFormSelHis &c) {
            ASSERT_TRUE(vexa3::test::RightClickChoose(c.ListBox1->viewport(), QString::fromUtf8(item),
                                                      itemPlace(c, i)));
        };
    };
    // Each row gives the action, the dialog result, the file expected and whether it is to be
    // added to the files already open. The last two rows must keep their order: the final one
    // writes a second snapshot into the other folder, where the row before expects one.
    const Row rows[] = {
        {"double click", [itemPlace, twice](TFormSelHis &c) { twice(c.ListBox1, itemPlace(c, 0)); },
         QDialog::Accepted, "09_00_00.his", false},
        {"Открыть",
         [pick](TFormSelHis &c) {
             pick(c, 1);
             QTest::mouseClick(c.ButtonOpen, Qt::LeftButton);
         },
         QDialog::Accepted, "14_05_33.his", false},
        {"Добавить",
         [pick](TFormSelHis &c) {
             pick(c, 0);
             QTest::mouseClick(c.ButtonAdd, Qt::LeftButton);
         },
         QDialog::Accepted, "09_00_00.his", true},
        {"pop-up Открыть", popup(0, "Открыть"), QDialog::Accepted, "09_00_00.his", false},
        {"pop-up Добавить", popup(1, "Добавить"), QDialog::Accepted, "14_05_33.his", true},
        {"Отмена", [](TFormSelHis &c) { QTest::mouseClick(c.ButtonCancel, Qt::LeftButton); },
         QDialog::Rejected, nullptr, false},
        {"Esc", [](TFormSelHis &c) { devicesetuptest::KeyToFocus(&c, Qt::Key_Escape)(); }, QDialog::Rejected,
         nullptr, false},
        {"another folder typed",
         [&other, twice](TFormSelHis &c) {
             c.DirectoryEdit1->selectAll();
             QTest::keyClicks(c.DirectoryEdit1, QString::fromStdString(other));
             // The list follows the text as it is typed, without Enter.
             ASSERT_EQ(c.ListBox1->count(), 1);
             twice(c.ListBox1, c.ListBox1->visualItemRect(c.ListBox1->item(0)).center());
         },
         QDialog::Accepted, "10_00_00.his", false},
        {"Enter in the folder field",
         [&other, twice](TFormSelHis &c) {
             QTest::mouseClick(c.DirectoryEdit1, Qt::LeftButton);
             // Selects the old path, so that the typed one replaces it instead of being inserted
             // into it.
             QTest::keyClick(c.DirectoryEdit1, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClicks(c.DirectoryEdit1, QString::fromStdString(other));
             ASSERT_EQ(c.ListBox1->count(), 1);
             // A snapshot written after the folder was typed: Enter reads the folder again.
             ASSERT_TRUE(ReplaceFileContents(other + "/11_00_00.his", His({"11:00:00:000:  CMD>#1:GO:1"})));
             // Enter must act on the field alone: the folder is read again, which raises the count
             // from 1 to 2, and the dialog stays open.
             QTest::keyClick(c.DirectoryEdit1, Qt::Key_Return);
             ASSERT_TRUE(c.isVisible()) << "Enter in the folder field closed the chooser";
             ASSERT_EQ(c.ListBox1->count(), 2) << "Enter did not read the folder typed";
             twice(c.ListBox1, c.ListBox1->visualItemRect(c.ListBox1->item(1)).center());
         },
         QDialog::Accepted, "11_00_00.his", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // Each chooser opens on the day, whatever folder the one before it was left on.
        SettingsIni->WriteString("FormSelHis", "Path", day);
        TFormSelHis c;
        c.resize(600, 400);
        c.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&c, vexa3::test::WindowWaitMs));
        // Confirms that the chooser has listed the first folder before the row acts on its items.
        ASSERT_EQ(c.ListBox1->count(), 2);
        row.act(c);
        EXPECT_FALSE(c.isVisible());
        EXPECT_EQ(c.result(), row.result);
        // The cancelling rows have no file to compare; for them the result and the flag are what
        // is checked.
        if (row.chosen != nullptr) {
            EXPECT_EQ(QFileInfo(QString::fromStdString(c.ChosenFile)).fileName().toStdString(), row.chosen);
        }
        EXPECT_EQ(c.AddToEnd, row.addToEnd);
    }
}

// A report the file system refuses is shown to the engineer and written to the exchange log
// with its cause; nothing is left where it was to go.
TEST_F(Analyser, AReportThatCannotBeWrittenIsShownAndLogged)
{
    // An ordinary file used as a folder in the first path below, which makes the system refuse
    // with ENOTDIR. The second path lies in a folder that does not exist and gives ENOENT.
    ASSERT_TRUE(ReplaceFileContents(dir.path() + "plain-file", "x"));
    // The exchange log is a global and is released at the end of the test, so that later tests do
    // not write to a file in this folder.
    SerialLog = std::make_unique<SERIAL_LOG>(dir.path() + "wh.log");
    SerialLog->SetActive(true);
    struct Case {
        std::string path;
        const char *cause;
    };
    const Case cases[] = {
        {dir.path() + "plain-file/ReportNosit.csv", std::strerror(ENOTDIR)},
        {dir.path() + "no-such-folder/ReportNosit.csv", std::strerror(ENOENT)},
    };
    TFormProtAnalize &w = Make();
    QString target;
    // Returns the variable as it stands at the call, which lets one function serve both cases.
    w.askReportFileName = [&](const QString &) { return target; };
    w.askYesNo = [](const QString &, const QString &) { return true; };
    QStringList shown;
    w.showError = [&](const QString &text, const QString &caption) { shown << caption + "|" + text; };
    w.openDocument = [](const QString &) { ADD_FAILURE() << "a report that was not written is opened"; };
    w.OpenFile(first);
    w.resize(1400, 900);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, vexa3::test::WindowWaitMs));
    QTableView *grid = w.StringGrid1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        target = QString::fromStdString(c.path);
        // Emptied for each case, so that the comparison below demands exactly one message from
        // this attempt.
        shown.clear();
        ASSERT_TRUE(vexa3::test::FocusBackTo(&w));
        // Model row 1 is the second line of the file, the carrier's answer. The click also gives
        // the grid the focus before F10 asks for the carrier report.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(1, 1)).center());
        QTest::keyClick(grid, Qt::Key_F10);
        // The message names the file but not the cause; the cause is looked for in the log below.
        EXPECT_EQ(shown, QStringList{QString::fromUtf8("Внимание|Невозможно открыть файл\n") + target});
        EXPECT_FALSE(QFileInfo::exists(target));
        QFile log(QString::fromStdString(SerialLog->GetFileName()));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const std::string text = log.readAll().toStdString();
        // The log is written in code page 1251, so the expected text is converted before the
        // search. It contains the path of this case, so an entry from the case before cannot
        // satisfy it.
        EXPECT_NE(text.find(Utf8ToCp1251("REPORT: Невозможно открыть файл " + c.path + " (" + c.cause + ")")),
                  std::string::npos)
            << text;
    }
    SerialLog.reset();
}

// As the history browser opens it: the analyser fits the screen, "Закрыть" and the status
// panels inside it, and every device name in the "Кому" and "От" columns whole.
TEST_F(Analyser, TheAnalyserFitsTheScreenAndShowsItsDevicesWhole)
{
    // The limits checked below mean something only on this size of screen, so a different one
    // stops the test at once.
    ASSERT_EQ(QApplication::primaryScreen()->size(), QSize(1366, 768));
    const std::string file = dir.path() + "a.his";
    // One command and its answer for each of the three devices, so that every device name occurs
    // in both columns.
    ASSERT_TRUE(ReplaceFileContents(
        file, His({"12:00:00:000:  CMD>#1:STATE:X", "12:00:00:010:  ANS>$1:NOSIT:STATE=S0AE00IFL0C7B",
                   "12:00:00:020:  CMD>#2:STATE:X", "12:00:00:030:  ANS>$2:ZAHVAT:STATE=S09E00I045L0C7B",
                   "12:00:00:040:  CMD>#3:STATE:X", "12:00:00:050:  ANS>$3:LIFT:STATE=S10E00F2I8001O00"})));
    QWidget browser;
    // Given a parent, as when the history browser opens it. It is not held in form, so TearDown
    // does not delete it.
    auto *w = new TFormProtAnalize(&browser);
    w->OpenFile(file);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, vexa3::test::WindowWaitMs));
    ExpectOnScreen(w);
    auto *close = w->findChild<QToolButton *>("sSpeedButtonClose");
    ASSERT_NE(close, nullptr);
    ExpectWhole(w, close, close->text());
    for (QLabel *panel : w->StatusPanel)
        EXPECT_TRUE(w->rect().contains(QRect(panel->mapTo(w, QPoint(0, 0)), panel->size())))
            << panel->objectName().toStdString() << " lies outside the window";
    // The texts are measured in the grid's own font, which may differ from that of the window.
    const QFontMetrics metrics = w->StringGrid1->fontMetrics();
    int shown = 0;
    // Row 0 is the heading, so the lines begin at 1.
    for (int row = 1; row < w->GridRowCount(); ++row)
        for (int col : {1, 2}) {
            const QString text = QString::fromStdString(w->CellText(row, col));
            if (text.isEmpty())
                continue;
            ++shown;
            // The cell's text begins 3 pixels from its left edge.
            EXPECT_LE(3 + metrics.horizontalAdvance(text), w->StringGrid1->columnWidth(col))
                << text.toStdString() << " cut in column " << col;
        }
    // Each of the six lines has one device name in one of the two columns. Without this count the
    // loop would also pass if the cells were empty.
    EXPECT_EQ(shown, 6);
    w->close();
}

// Opened from the analyser's "Каталог..." button, untouched: each listed snapshot shows its
// time and number of lines whole in its column.
TEST_F(Analyser, TheHistoryChooserShowsItsItemsWholeAsItOpens)
{
    const std::string day = dir.path() + "day";
    QDir().mkpath(QString::fromStdString(day));
    // Three snapshots with two log lines each, so the items have their usual form of a time and a
    // count in brackets.
    for (const char *name : {"09_00_00", "10_15_30", "14_05_33"})
        ASSERT_TRUE(ReplaceFileContents(day + "/" + name + ".his",
                                        His({"09:00:00:000:  CMD>#2:GO:1", "09:00:00:010:  CMD>#2:GO:1"})));
    SettingsIni->WriteString("FormSelHis", "Path", day);
    TFormProtAnalize w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, vexa3::test::WindowWaitMs));
    // Stays at -1 when the chooser did not open or was not examined, which the final check tells
    // apart from an empty list.
    int items = -1;
    std::vector<std::string> cut;
    // Queued before the click, because the click does not return while the modal chooser is open.
    // The timer then fires inside the chooser's own event loop.
    QTimer::singleShot(0, &w, [&] {
        TFormSelHis *c = FormSelHis;
        if (c == nullptr || !QTest::qWaitForWindowExposed(c, vexa3::test::WindowWaitMs))
            return;
        QCoreApplication::processEvents();
        items = c->ListBox1->count();
        const QFontMetrics metrics = c->ListBox1->fontMetrics();
        for (int i = 0; i < c->ListBox1->count(); ++i) {
            QListWidgetItem *item = c->ListBox1->item(i);
            const QRect r = c->ListBox1->visualItemRect(item);
            // An item counts as cut when its cell is narrower than its text, or when part of the
            // cell lies outside the visible area of the list.
            if (r.width() < metrics.horizontalAdvance(item->text()) ||
                !c->ListBox1->viewport()->rect().contains(r))
                cut.push_back(item->text().toStdString() + " in " + std::to_string(r.width()) + " px");
        }
        // Cancelling ends the modal loop, which lets the click that opened the chooser return.
        QTest::mouseClick(c->ButtonCancel, Qt::LeftButton);
    });
    QTest::mouseClick(w.findChild<QToolButton *>("sSpeedButtonDir"), Qt::LeftButton);
    EXPECT_EQ(items, 3);
    // The message is built only when the check fails, and then the list is not empty, so front()
    // has an element to return.
    EXPECT_TRUE(cut.empty()) << cut.front();
}
