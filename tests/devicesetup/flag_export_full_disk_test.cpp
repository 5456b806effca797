// A flags export of the carrier's set-up window onto a disk that is full: the box names the
// file and the file system's reason, the exchange log keeps both until space returns, and
// the older file stays whole.
#include "base/codepage.h"
#include "base/serial_log.h"
#include "devicesetup/window_rows.h"
#include "nositel_window_fixture.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"

#include <QDialog>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace nositeltest;

namespace
{

const bool kDiskMade = !vexa3::test::Disk().root.empty();

} // namespace

TEST(FlagExportFullDisk, TheReasonIsShownAndLoggedAndTheOlderFileStays)
{
    if (!kDiskMade)
        GTEST_SKIP() << "no small disk: " << vexa3::test::Disk().why;
    Fixture f;
    ASSERT_EQ(f.dir.path().rfind(vexa3::test::Disk().root, 0), 0u) << f.dir.path();
    SerialLog = std::make_unique<SERIAL_LOG>(f.dir.path() + "wh.log");
    SerialLog->SetActive(true);
    auto w = OpenActive(f);
    const std::string file = f.dir.path() + "flags.nflag";
    {
        std::ofstream older(file, std::ios::binary);
        older << "the older flags";
    }
    w->ChooseExportFile = [&] { return QString::fromStdString(file); };
    ASSERT_TRUE(vexa3::test::Disk().Fill());
    f.prompt.PushResult(QDialog::Accepted); // the box is read and closed
    devicesetuptest::MenuItem(w->MainMenu1, {"&Файл", "&Файл", "Экспорт флагов в файл..."})();
    ASSERT_FALSE(f.prompt.History().empty());
    const std::string reason = vexa3::test::NoSpace();
    EXPECT_EQ(f.prompt.History().back().caption.toStdString(), "Ошибка");
    EXPECT_EQ(f.prompt.History().back().text.toStdString(),
              "Не удалось записать файл " + file + "...\n(" + reason + ")");
    EXPECT_EQ(vexa3::test::FileBytes(file), "the older flags");

    vexa3::test::Disk().Free();
    SerialLog->Flush();
    const std::string logged = vexa3::test::FileBytes(SerialLog->GetFileName());
    EXPECT_NE(logged.find(Utf8ToCp1251("  FLAGS: Не удалось записать файл " + file + "...\r\n")), std::string::npos)
        << logged;
    EXPECT_NE(logged.find(Utf8ToCp1251(":  (" + reason + ")")), std::string::npos) << logged;
    w.reset();
    SerialLog.reset();
}
