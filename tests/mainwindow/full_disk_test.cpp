// The program on a data folder whose disk fills up: a small tmpfs of its own,
// mounted in a mount namespace of this test process alone. A refused write (the
// settings file, a report printed into a file) is shown and nothing already on
// disk is damaged; the exchange log keeps its
// entries until space returns and then writes them all, in order.

#include "base/data_folder.h"
#include "base/ini_file.h"
#include "base/serial_log.h"
#include "main_window_fixture.h"
#include "mainwindow/page_reports.h"
#include "operations/report_fixture.h"
#include "operations/reports/report_print.h"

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
#include <fstream>
#include <gtest/gtest.h>
#include <sched.h>
#include <sstream>
#include <sys/mount.h>
#include <unistd.h>

using namespace mainwindowtest;

namespace
{

// A 4 MB tmpfs that every temporary folder of the test lives on (TMPDIR). It is
// made at static initialisation, before any thread exists, so that every thread
// of the process shares the namespace it is mounted in. Root may unshare the
// mount namespace alone; anyone else needs a user namespace first, which the
// kernel grants only to a process with one thread.
struct SmallDisk {
    std::string root; // ends with "/"; empty when none could be had
    std::string why;

    SmallDisk()
    {
        char folder[] = "/tmp/vexa3-full-disk-XXXXXX";
        if (!::mkdtemp(folder)) {
            why = std::string("mkdtemp: ") + std::strerror(errno);
            return;
        }
        mountPoint_ = folder;
        if (::unshare(CLONE_NEWNS) != 0 && !EnterUserNamespace()) {
            why = std::string("no mount namespace: ") + std::strerror(errno);
            return;
        }
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("vexa3-full-disk", folder, "tmpfs", MS_NOSUID | MS_NODEV, "size=4m,mode=0700") != 0) {
            why = std::string("mount tmpfs: ") + std::strerror(errno);
            return;
        }
        root = std::string(folder) + "/";
        ::setenv("TMPDIR", folder, 1);
    }
    ~SmallDisk()
    {
        if (!root.empty())
            ::umount2(mountPoint_.c_str(), MNT_DETACH);
        if (!mountPoint_.empty())
            ::rmdir(mountPoint_.c_str());
    }

    // Fills the disk up to its last byte.
    bool Fill() const
    {
        const std::string path = root + "filler";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const std::string chunk(64 * 1024, 'f');
        for (std::size_t size = chunk.size(); size > 0; size /= 2)
            while (::write(fd, chunk.data(), size) == static_cast<ssize_t>(size)) {
            }
        const bool full = errno == ENOSPC;
        ::close(fd);
        return full;
    }
    void Free() const { ::unlink((root + "filler").c_str()); }

private:
    static bool EnterUserNamespace()
    {
        const std::string uid = std::to_string(::getuid()), gid = std::to_string(::getgid());
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        auto put = [](const char *file, const std::string &text) {
            std::ofstream f(file);
            f << text;
            return static_cast<bool>(f.flush());
        };
        return put("/proc/self/setgroups", "deny") && put("/proc/self/uid_map", "0 " + uid + " 1") &&
               put("/proc/self/gid_map", "0 " + gid + " 1");
    }
    std::string mountPoint_;
};

SmallDisk &Disk()
{
    static SmallDisk disk;
    return disk;
}
const bool kDiskMade = !Disk().root.empty();

std::string ReadFile(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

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
        if (!kDiskMade)
            GTEST_SKIP() << "no small disk for the data folder: " << Disk().why;
        PgDatabaseTest::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        ASSERT_EQ(rig.Folder().rfind(Disk().root, 0), 0u) << rig.Folder();
        rig.WriteIni(BaseSetup() + DatabaseSection(Params()));
        rig.Open();
        ASSERT_TRUE(rig.window->Started());
        ASSERT_TRUE(SerialLog && SerialLog->IsActive());
    }
    void TearDown() override
    {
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
    const std::string before = ReadFile(log);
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
    WaitUntil([] { return false; }, 2500);
    ASSERT_EQ(rig.errors.size(), 1u);
    EXPECT_EQ(rig.errors[0].Caption, "Ошибка");
    EXPECT_EQ(rig.errors[0].Text.rfind("Не удалось записать журнал обмена\n" + log + "\n(No space left on device)", 0),
              0u)
        << rig.errors[0].Text;
    // What the file held stays as it was.
    EXPECT_EQ(ReadFile(log).substr(0, before.size()), before);

    Disk().Free();
    SerialLog->Write("\nspace returned");
    SerialLog->Flush();
    EXPECT_FALSE(SerialLog->WriteFailing());
    const std::string after = ReadFile(log);
    std::size_t at = before.size();
    std::vector<std::string> entries;
    for (int i = 1; i <= 17; ++i)
        entries.push_back("while full " + std::to_string(i) + ";");
    entries.push_back("space returned");
    for (const std::string &entry : entries) {
        EXPECT_EQ(Count(after, entry), 1u) << entry;
        const std::size_t found = after.find(entry);
        EXPECT_GT(found, at) << entry << " out of order";
        at = found;
    }
    EXPECT_EQ(after.find("LOG ERROR"), std::string::npos);
}

TEST_F(FullDiskTest, ASettingsSaveThatFindsNoSpaceLeavesTheFileWholeAndIsShown)
{
    const std::string ini = rig.Folder() + "Vexa.ini";
    const std::string before = ReadFile(ini);
    const QStringList files = QDir(QString::fromStdString(rig.Folder())).entryList(QDir::Files);
    // Something to save, larger than anything the full disk could still take.
    SettingsIni->WriteString("FullDisk", "Value", std::string(20000, 'x'));

    ASSERT_TRUE(Disk().Fill());
    rig.errors.clear();
    EXPECT_TRUE(rig.CloseByFrame());
    ASSERT_EQ(rig.errors.size(), 1u);
    EXPECT_EQ(rig.errors[0].Caption, "Ошибка");
    EXPECT_EQ(rig.errors[0].Text.rfind("Не удалось сохранить файл настроек\n" + ini + "\n", 0), 0u)
        << rig.errors[0].Text;
    EXPECT_EQ(ReadFile(ini), before);
    EXPECT_EQ(QDir(QString::fromStdString(rig.Folder())).entryList(QDir::Files), files);

    // With space again the program starts from the file as it was, and saves.
    Disk().Free();
    rig.Destroy();
    rig.errors.clear();
    rig.Open();
    ASSERT_TRUE(rig.window->Started());
    EXPECT_TRUE(rig.errors.empty()) << rig.errors.front().Text;
    SettingsIni->WriteString("FullDisk", "Value", "saved");
    EXPECT_TRUE(rig.CloseByFrame());
    EXPECT_TRUE(rig.errors.empty());
    EXPECT_NE(ReadFile(ini).find("Value=saved"), std::string::npos);
}

TEST_F(FullDiskTest, AReportPrintedIntoAFileThatFindsNoSpaceKeepsTheOlderFileAndIsShown)
{
    const QString reports = QString::fromStdString(rig.Folder()) + "Reports/";
    ASSERT_TRUE(QDir().mkpath(reports));
    ASSERT_TRUE(QFile::copy(reporttest::ShippedReports() + "2.Остатки по единицам хранения.rpt",
                            reports + "2.Остатки по единицам хранения.rpt"));
    TReportsPage &p = *rig.window->ReportsPage;
    p.LoadReportList(2, false);
    ASSERT_EQ(p.Entries().size(), 1u);
    QTest::mouseClick(p.sBitBtnViewReport, Qt::LeftButton);
    ASSERT_TRUE(p.Prepared());

    const std::string pdf = rig.Folder() + "stock.pdf";
    {
        std::ofstream older(pdf, std::ios::binary);
        older << "the older report";
    }
    const TPrintDialogFn previous = SetPrintDialog([&pdf](QWidget *, QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        return true;
    });
    const QStringList files = QDir(QString::fromStdString(rig.Folder())).entryList(QDir::Files);
    ASSERT_TRUE(Disk().Fill());
    rig.errors.clear();
    QTest::mouseClick(p.sBitBtnPrintReport, Qt::LeftButton);
    const std::string shown = "Не удалось записать файл отчёта\n" + pdf + "\n(No space left on device)...";
    // (The exchange log's own refusal may be told beside it.)
    const auto told = std::count_if(rig.errors.begin(), rig.errors.end(),
                                    [&shown](const auto &b) { return b.Text == shown && b.Caption == "Ошибка"; });
    EXPECT_EQ(told, 1) << (rig.errors.empty() ? std::string("no box") : rig.errors.front().Text);
    EXPECT_EQ(ReadFile(pdf), "the older report");
    EXPECT_EQ(QDir(QString::fromStdString(rig.Folder())).entryList(QDir::Files), files);

    // With space again the log holds the failure and the file is printed.
    Disk().Free();
    SerialLog->Flush();
    EXPECT_EQ(Count(ReadFile(SerialLog->GetFileName()), Utf8ToCp1251("REPORT: " + shown)), 1u);
    rig.errors.clear();
    QTest::mouseClick(p.sBitBtnPrintReport, Qt::LeftButton);
    EXPECT_TRUE(rig.errors.empty()) << rig.errors.front().Text;
    EXPECT_EQ(ReadFile(pdf).rfind("%PDF-", 0), 0u);
    SetPrintDialog(previous);
}
