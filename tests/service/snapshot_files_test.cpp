// Snapshot files on disk: one day's listing in time order, listing texts, the log count,
// and the removal of every snapshot that spares the exchange log, other files and links.
#include "service/history/snapshot_files.h"

#include "base/file.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using vexa3::test::TempDir;

namespace
{
void Write(const std::string &path, const std::string &bytes = "[Log]\r\nCount=1\r\n0=x\r\n")
{
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
    ASSERT_TRUE(ReplaceFileContents(path, bytes)) << path;
}
bool Exists(const std::string &path)
{
    return QFileInfo(QString::fromStdString(path)).exists() || QFileInfo(QString::fromStdString(path)).isSymLink();
}
} // namespace

TEST(SnapshotFiles, ADayIsListedInTimeOrderWithoutOtherKinds)
{
    TempDir dir;
    const std::string day = history::DayFolderOf(dir.path(), QDate(2024, 5, 6));
    EXPECT_EQ(day, dir.path() + "History/2024/05/06/");
    for (const char *n : {"17_45_10.his", "08_00_01.his", "08_00_01_10.his", "08_00_01_2.his", "notes.txt", "Z.HIS"})
        Write(day + n);
    QDir().mkpath(QString::fromStdString(day + "09_00_00.his")); // a folder with the suffix
    QFile::link(QString::fromStdString(day + "17_45_10.his"), QString::fromStdString(day + "10_00_00.his"));
    EXPECT_EQ(history::ListSnapshotNames(day),
              (std::vector<std::string>{"08_00_01.his", "08_00_01_2.his", "08_00_01_10.his", "17_45_10.his", "Z.HIS"}));
    EXPECT_TRUE(history::ListSnapshotNames(dir.path() + "nowhere/").empty());
    EXPECT_EQ(history::SnapshotItemText("12_05_33.his"), "12:05:33");
    EXPECT_EQ(history::SnapshotItemText("12_05_33_2.his"), "12:05:33:2");
    EXPECT_EQ(history::SnapshotLogCount(day + "08_00_01.his"), 1);
    EXPECT_EQ(history::SnapshotLogCount(day + "missing.his"), 0);
}

TEST(SnapshotFiles, ClearingRemovesOnlyTheSnapshotsOfTheDatedFolders)
{
    TempDir dir, outside;
    const std::string history = dir.path() + "History/";
    Write(history + "wh.log", "live log");
    Write(history + "top.his");
    Write(history + "2024/05/06/08_00_01.his");
    Write(history + "2024/05/06/notes.txt");
    Write(history + "2023/12/31/23_59_59.his");
    Write(outside.path() + "keep.his");
    Write(outside.path() + "2024/01/01/keep.his");
    // Links to files and folders outside are never followed.
    QFile::link(QString::fromStdString(outside.path() + "keep.his"),
                QString::fromStdString(history + "2024/05/06/link.his"));
    QFile::link(QString::fromStdString(outside.path() + "2024"), QString::fromStdString(history + "2025"));
    EXPECT_EQ(history::RemoveAllSnapshots(dir.path()), 2);
    EXPECT_FALSE(Exists(history + "2024/05/06/08_00_01.his"));
    EXPECT_FALSE(Exists(history + "2023/12/31/23_59_59.his"));
    for (const std::string &kept : {history + "wh.log", history + "top.his", history + "2024/05/06/notes.txt",
                                    history + "2024/05/06/link.his", outside.path() + "keep.his",
                                    outside.path() + "2024/01/01/keep.his"})
        EXPECT_TRUE(Exists(kept)) << kept;
    EXPECT_TRUE(QDir(QString::fromStdString(history + "2024/05/06")).exists()); // folders stay
}
