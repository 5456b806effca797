// The program on a data folder whose disk fills up: a small tmpfs of its own,
// mounted in a mount namespace of this test process alone. A refused write (the
// settings file, a history snapshot, a report printed into a file) is shown and
// nothing already on disk is damaged; the exchange log keeps its entries until
// space returns and then writes them all, in order.

#include "base/data_folder.h"
#include "base/ini_file.h"
#include "base/serial_log.h"
#include "model/warehouse.h"
#include "model/warehouse_history.h"
#include "main_window_fixture.h"
#include "mainwindow/page_reports.h"
#include "operations/report_fixture.h"
#include "operations/reports/report_print.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <gtest/gtest.h>
#include <sched.h>
#include <sstream>
#include <sys/mount.h>
#include <unistd.h>

using namespace mainwindowtest;
using vexa3::test::Disk;
using vexa3::test::NoSpace;

namespace
{

// Set at namespace scope, so the disk has been made, or has failed, before the first test runs.
// SetUp then needs just this flag to decide on skipping.
const bool kDiskMade = !Disk().root.empty();

// Counts matches that may overlap, as the search resumes one character after the last hit: "aa" is
// found twice in "aaa".
std::size_t Count(const std::string &text, const std::string &what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class FullDiskTest : public vexa3::test::PgDatabaseTest
{
protected:
    void SetUp() override
    {
        // Checked ahead of the base class, so no database work is done for a test that cannot run.
        if (!kDiskMade)
            GTEST_SKIP() << "no small disk for the data folder: " << Disk().why;
        PgDatabaseTest::SetUp();
        // A skip or failure in the base SetUp returns from that function alone. Without this check
        // the window would be opened on a database that is not there.
        if (IsSkipped() || HasFailure())
            return;
        // Tests that the data folder's path begins with the small disk's root. If the folder lay
        // elsewhere, filling the disk would not touch it and the tests would prove nothing.
        ASSERT_EQ(rig.Folder().rfind(Disk().root, 0), 0u) << rig.Folder();
        rig.WriteIni(BaseSetup() + DatabaseSection(Params()));
        rig.Open();
        ASSERT_TRUE(rig.window->Started());
        ASSERT_TRUE(SerialLog && SerialLog->IsActive());
    }
    void TearDown() override
    {
        // A test may stop at a failed assertion with the disk still full, so space is given back
        // first. The base class and the rig's destructor, which runs later still, then find room
        // to write. This also runs when SetUp has skipped.
        Disk().Free();
        PgDatabaseTest::TearDown();
    }

    MainRig rig;
};

} // namespace

TEST_F(FullDiskTest, TheExchangeLogKeepsItsEntriesUntilSpaceReturnsAndTellsTheUserOnce)
{
    const std::string log = SerialLog->GetFileName();
    SerialLog->Write("\nbefore the disk filled");
    SerialLog->Flush();
    // The file's bytes from before the disk filled are the yardstick for two later checks: that
    // this part is unchanged, and that the kept entries come after it.
    const std::string before = vexa3::test::FileBytes(log);
    ASSERT_NE(before.find("before the disk filled"), std::string::npos);

    ASSERT_TRUE(Disk().Fill());
    rig.errors.clear();
    // The file's last page may still take a few entries; sixteen of a kilobyte cannot.
    const std::string padding(1000, '.');
    for (int i = 1; i <= 16; ++i) {
        SerialLog->Write("\nwhile full " + std::to_string(i) + ";" + padding);
        SerialLog->Flush();
    }
    EXPECT_TRUE(SerialLog->WriteFailing());
    // The window's one-second timer tells the user; its next ticks do not again.
    ASSERT_TRUE(WaitUntil([this] { return !rig.errors.empty(); }, 5000));
    SerialLog->Write("\nwhile full 17;");
    SerialLog->Flush();
    // The condition is never true, so this simply waits 2.5 seconds, long enough for at least two
    // more ticks of the one-second timer. A second message would arrive in that time.
    WaitUntil([] { return false; }, 2500);
    ASSERT_EQ(rig.errors.size(), 1u);
    EXPECT_EQ(rig.errors[0].Caption, "Ошибка");
    // rfind with position 0 returns 0 just when the text starts with the given string. What
    // follows the closing bracket is left open.
    EXPECT_EQ(rig.errors[0].Text.rfind("Не удалось записать журнал обмена\n" + log + "\n(" + NoSpace() + ")", 0),
              0u)
        << rig.errors[0].Text;
    // What the file held stays as it was.
    EXPECT_EQ(vexa3::test::FileBytes(log).substr(0, before.size()), before);

    Disk().Free();
    // A fresh entry and one flush must bring out the whole backlog ahead of it.
    SerialLog->Write("\nspace returned");
    SerialLog->Flush();
    EXPECT_FALSE(SerialLog->WriteFailing());
    const std::string after = vexa3::test::FileBytes(log);
    std::size_t at = before.size();
    std::vector<std::string> entries;
    // The semicolon closes the number. Without it "while full 1" would also match entries 10 to 17
    // and the count of one would fail.
    for (int i = 1; i <= 17; ++i)
        entries.push_back("while full " + std::to_string(i) + ";");
    entries.push_back("space returned");
    for (const std::string &entry : entries) {
        EXPECT_EQ(Count(after, entry), 1u) << entry;
        const std::size_t found = after.find(entry);
        // A missing entry gives npos, which is larger than any position and would pass here; the
        // count above is what catches it. The first comparison starts from the old end of the
        // file, so entries must lie beyond the earlier text.
        EXPECT_GT(found, at) << entry << " out of order";
        at = found;
    }
    EXPECT_EQ(after.find("LOG ERROR"), std::string::npos);
}

TEST_F(FullDiskTest, ASettingsSaveThatFindsNoSpaceLeavesTheFileWholeAndIsShown)
{
    const std::string ini = rig.Folder() + "Vexa.ini";
    const std::string before = vexa3::test::FileBytes(ini);
    // The list of names is compared again after the failed save, so a temporary file left behind
    // would show up.
    const QStringList files = QDir(QString::fromStdString(rig.Folder())).entryList(QDir::Files);
    // Something to save, larger than anything the full disk could still take.
    SettingsIni->WriteString("FullDisk", "Value", std::string(20000, 'x'));

    ASSERT_TRUE(Disk().Fill());
    rig.errors.clear();
    // The window still closes although the save fails: the user is told, but not held in the
    // program.
    EXPECT_TRUE(rig.CloseByFrame());
    ASSERT_EQ(rig.errors.size(), 1u);
    EXPECT_EQ(rig.errors[0].Caption, "Ошибка");
    EXPECT_EQ(rig.errors[0].Text.rfind("Не удалось сохранить файл настроек\n" + ini + "\n", 0), 0u)
        << rig.errors[0].Text;
    EXPECT_EQ(vexa3::test::FileBytes(ini), before);
    EXPECT_EQ(QDir(QString::fromStdString(rig.Folder())).entryList(QDir::Files), files);

    // With space again the program starts from the file as it was, and saves.
    Disk().Free();
    // The old window and its settings are dropped before reopening, so the value that could not be
    // saved does not linger and the next start reads the file from disk.
    rig.Destroy();
    rig.errors.clear();
    rig.Open();
    ASSERT_TRUE(rig.window->Started());
    // The streamed text is evaluated only if the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(rig.errors.empty()) << rig.errors.front().Text;
    SettingsIni->WriteString("FullDisk", "Value", "saved");
    EXPECT_TRUE(rig.CloseByFrame());
    EXPECT_TRUE(rig.errors.empty());
    EXPECT_NE(vexa3::test::FileBytes(ini).find("Value=saved"), std::string::npos);
}

TEST_F(FullDiskTest, AHistorySnapshotThatFindsNoSpaceIsToldOnceAndLeavesTheEarlierFilesWhole)
{
    namespace fs = std::filesystem;
    // Maps each snapshot's path to its bytes. Comparing two such maps finds a new file, a lost one
    // and a changed one at once; the search is recursive because snapshots lie in folders by day.
    auto snapshots = [this] {
        std::map<std::string, std::string> files;
        for (const auto &e : fs::recursive_directory_iterator(rig.Folder() + "History"))
            if (e.is_regular_file() && e.path().extension() == ".his")
                files[e.path().string()] = vexa3::test::FileBytes(e.path().string());
        return files;
    };
    // Picks out the boxes about snapshots. The exchange log writes to the same full disk and may
    // add a box of its own, which must not disturb the count.
    auto told = [this] {
        std::vector<Box> boxes;
        for (const Box &b : rig.errors)
            if (b.Text.rfind("Не удалось записать снимок истории склада\n", 0) == 0)
                boxes.push_back(b);
        return boxes;
    };
    // Takes the first place that is in use as a place at all, so the test does not depend on the
    // layout of the warehouse.
    PALETA *place = nullptr;
    for (int i = 0; !place && i < WareHouse.PlaceCount(); ++i)
        if (WareHouse.GetPlaceByIndex(i)->Kind != PALETA::KindUnused)
            place = WareHouse.GetPlaceByIndex(i);
    ASSERT_NE(place, nullptr);
    place->SetCargo(501, 10);
    ASSERT_TRUE(WareHouse.WriteHistory("before", place->Pos, 501, 10, true));
    const std::map<std::string, std::string> before = snapshots();
    ASSERT_FALSE(before.empty());

    ASSERT_TRUE(Disk().Fill());
    rig.errors.clear();
    // Each attempt stores a different cargo number, 501 to 504, so the snapshot that is finally
    // read back shows which state it was taken from.
    place->SetCargo(502, 10);
    EXPECT_FALSE(WareHouse.WriteHistory("full 1", place->Pos, 502, 10, true));
    // The window's one-second timer tells the user; neither its next ticks nor the next
    // failure tell again.
    ASSERT_TRUE(WaitUntil([&] { return !told().empty(); }, 5000));
    place->SetCargo(503, 10);
    EXPECT_FALSE(WareHouse.WriteHistory("full 2", place->Pos, 503, 10, true));
    WaitUntil([] { return false; }, 2500);
    ASSERT_EQ(told().size(), 1u);
    EXPECT_EQ(told()[0].Caption, "Ошибка");
    const std::string day = history::DayFolder(rig.Folder(), LocalNow());
    EXPECT_EQ(told()[0].Text.rfind("Не удалось записать снимок истории склада\n" + day, 0), 0u) << told()[0].Text;
    EXPECT_NE(told()[0].Text.find("(не удалось записать файл: " + NoSpace() + ")."), std::string::npos)
        << told()[0].Text;
    // Neither failed attempt may leave a partial .his file or touch an earlier one.
    EXPECT_EQ(snapshots(), before);

    // With space again the next snapshot is written, and nothing more is told.
    Disk().Free();
    place->SetCargo(504, 10);
    ASSERT_TRUE(WareHouse.WriteHistory("space returned", place->Pos, 504, 10, true));
    std::map<std::string, std::string> after = snapshots();
    ASSERT_EQ(after.size(), before.size() + 1);
    // Removing the paths known before leaves one entry in the map, the new snapshot, which begin()
    // then yields.
    for (const auto &[path, bytes] : before) {
        EXPECT_EQ(after[path], bytes) << path;
        after.erase(path);
    }
    TFastIniFile file(after.begin()->first);
    WAREHOUSE_HISTORY back;
    ASSERT_TRUE(back.Load(file));
    EXPECT_EQ(back.Info, "space returned");
    // 504 is the cargo set after space returned. The refused snapshots for 502 and 503 are not
    // written later, unlike the entries of the exchange log.
    EXPECT_EQ(back.GetCargo(place->Pos.x, place->Pos.y, place->Pos.z).Number, 504);
    WaitUntil([] { return false; }, 1500);
    EXPECT_EQ(told().size(), 1u);
}

TEST_F(FullDiskTest, AReportPrintedIntoAFileThatFindsNoSpaceKeepsTheOlderFileAndIsShown)
{
    const QString reports = QString::fromStdString(rig.Folder()) + "Reports/";
    ASSERT_TRUE(QDir().mkpath(reports));
    // A single shipped report is copied in, so the list has exactly one entry and the view button
    // has no other to act on.
    ASSERT_TRUE(QFile::copy(reporttest::ShippedReports() + "2.Остатки по единицам хранения.rpt",
                            reports + "2.Остатки по единицам хранения.rpt"));
    TReportsPage &p = *rig.window->ReportsPage;
    p.LoadReportList(2, false);
    ASSERT_EQ(p.Entries().size(), 1u);
    QTest::mouseClick(p.sBitBtnViewReport, Qt::LeftButton);
    ASSERT_TRUE(p.Prepared());

    const std::string pdf = rig.Folder() + "stock.pdf";
    {
        // The inner block closes the stream, so the older report is on disk before the space is
        // taken away.
        std::ofstream older(pdf, std::ios::binary);
        older << "the older report";
    }
    // Replaces the print dialog with one that chooses a PDF file and accepts. It refers to the
    // local pdf, so the earlier dialog is put back at the end of the test.
    const TPrintDialogFn previous = SetPrintDialog([&pdf](QWidget *, QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        return true;
    });
    // Taken after the older report was made, so the list includes it and a leftover partial file
    // would stand out.
    const QStringList files = QDir(QString::fromStdString(rig.Folder())).entryList(QDir::Files);
    ASSERT_TRUE(Disk().Fill());
    rig.errors.clear();
    QTest::mouseClick(p.sBitBtnPrintReport, Qt::LeftButton);
    const std::string shown = "Не удалось записать файл отчёта\n" + pdf + "\n(" + NoSpace() + ")...";
    // (The exchange log's own refusal may be told beside it.)
    const auto told = std::count_if(rig.errors.begin(), rig.errors.end(),
                                    [&shown](const auto &b) { return b.Text == shown && b.Caption == "Ошибка"; });
    EXPECT_EQ(told, 1) << (rig.errors.empty() ? std::string("no box") : rig.errors.front().Text);
    EXPECT_EQ(vexa3::test::FileBytes(pdf), "the older report");
    EXPECT_EQ(QDir(QString::fromStdString(rig.Folder())).entryList(QDir::Files), files);

    // With space again the log holds the failure and the file is printed.
    Disk().Free();
    // The failure was logged while the disk was full, so the entry is still held in memory until
    // this flush writes it.
    SerialLog->Flush();
    // Each line of the message on a stamped line of its own.
    const std::string logged = vexa3::test::FileBytes(SerialLog->GetFileName());
    // The log is in code page 1251 while the sources are in UTF-8, so the expected Russian text is
    // converted before the search.
    EXPECT_EQ(Count(logged, Utf8ToCp1251("  REPORT: Не удалось записать файл отчёта\r\n")), 1u);
    EXPECT_EQ(Count(logged, ":  " + pdf + "\r\n"), 1u);
    EXPECT_EQ(Count(logged, Utf8ToCp1251(":  (" + NoSpace() + ")...")), 1u);
    rig.errors.clear();
    QTest::mouseClick(p.sBitBtnPrintReport, Qt::LeftButton);
    EXPECT_TRUE(rig.errors.empty()) << rig.errors.front().Text;
    // A PDF file starts with these characters, so the older text has now been replaced by a real
    // print.
    EXPECT_EQ(vexa3::test::FileBytes(pdf).rfind("%PDF-", 0), 0u);
    SetPrintDialog(previous);
}
