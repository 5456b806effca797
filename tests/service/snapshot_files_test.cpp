// Snapshot files on disk: one day's listing in time order, listing texts, the log count,
// and the removal of every snapshot that spares the exchange log, other files and links.
#include "service/history/snapshot_files.h"

#include "base/file.h"
#include "model/warehouse_history.h"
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

// A snapshot as the program writes it: a rack of sizeX x sizeY x 1 places and, unless
// there are none, `lines` exchange-log lines.
std::string Snapshot(int sizeX, int sizeY, const std::vector<std::string> *lines)
{
    WAREHOUSE_HISTORY s;
    s.Resize(sizeX, sizeY, 1);
    std::vector<std::string_view> pieces;
    if (lines)
        pieces.assign(lines->begin(), lines->end());
    return s.FileBytes(lines ? &pieces : nullptr);
}

std::vector<std::string> Lines(int n)
{
    std::vector<std::string> lines;
    for (int i = 0; i < n; ++i)
        lines.push_back("08:00:01:" + std::to_string(i % 1000) + ":  CMD>#1:STATE:X;ANS>$1:NOSIT:STATE=S05E00IFL0000");
    return lines;
}

// The chooser reads only the end of a snapshot (a page, more when its last lines are
// long), and a whole file only when the end does not tell; every case lists as before.
TEST(SnapshotFiles, TheChooserListsTheTimeAndLogCountOfEachSnapshotWithALog)
{
    TempDir dir;
    const std::string day = history::DayFolderOf(dir.path(), QDate(2024, 5, 6));
    const std::vector<std::string> many = Lines(300), one = Lines(1), none;
    Write(day + "08_00_01.his", Snapshot(40, 10, &many));
    Write(day + "08_00_01_2.his", Snapshot(80, 10, &one));    // the header, the line and Count in a page
    Write(day + "09_15_00.his", Snapshot(80, 10, nullptr));   // no log
    Write(day + "09_20_00.his", Snapshot(80, 10, &none));     // an empty log: "[Log]", "Count=0"
    Write(day + "09_30_00.his", Snapshot(10, 2000, nullptr)); // no log, rows longer than a page
    Write(day + "09_40_00.his", Snapshot(10, 2000, &one));    // a log after such rows
    Write(day + "10_00_00.his", "[Log]\r\nCount=2\r\n0=a\r\n1=b\r\n"); // smaller than a page
    // Written by hand: Count first, then more lines than it says; the INI reader takes
    // the first [Log] and its first Count.
    std::string byHand = "[log]\r\nCOUNT = 3\r\n";
    for (int i = 0; i < 2000; ++i)
        byHand += std::to_string(i) + "=line\r\n";
    Write(day + "11_00_00.his", byHand);
    Write(day + "12_00_00.his", Snapshot(40, 10, &many).substr(0, 9000)); // cut short
    Write(day + "13_00_00.his", std::string(5000, 'x') + "\r\n[Log]\r\nCount=7\r\n"); // not the writer's
    Write(day + "13_30_00.his", "[Log]\r\nCount=1\r\n0=" + std::string(9000, 'y') + "\r\n");

    std::vector<std::string> texts, paths;
    for (const history::SnapshotListItem &item : history::ListSnapshotsWithLog(day)) {
        texts.push_back(item.Text);
        paths.push_back(item.Path);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"08:00:01  (300)", "08:00:01:2  (1)", "09:40:00  (1)", "10:00:00  (2)",
                                               "11:00:00  (3)", "13:00:00  (7)", "13:30:00  (1)"}));
    ASSERT_EQ(paths.size(), 7u);
    EXPECT_EQ(paths[0], dir.path() + "History/2024/05/06/08_00_01.his"); // one "/" whatever the folder's end
    EXPECT_EQ(history::ListSnapshotsWithLog(dir.path() + "History/2024/05/06").front().Path, paths[0]);
    EXPECT_TRUE(history::ListSnapshotsWithLog(dir.path() + "nowhere").empty());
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
