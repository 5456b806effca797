#pragma once

// The snapshot files on disk as the history browser and the analyser's file chooser see
// them: one day's listing in time order, the text a listing shows for a file, the number
// of exchange-log lines a snapshot holds, and the removal of every snapshot.

#include <QDate>

#include <string>
#include <string_view>
#include <vector>

namespace history
{

// "<dataFolder>History/YYYY/MM/DD/" of the date.
std::string DayFolderOf(const std::string &dataFolder, const QDate &date);

// The names of the regular "*.his" files (either case) directly in the folder, in
// snapshot order (by time, then sequence; other names after them by name). Links,
// folders and other kinds are left out. A missing folder lists nothing.
std::vector<std::string> ListSnapshotNames(const std::string &folder);

// The listing text of a file name: at most 63 characters, every "_" before the first
// "." turned into ":", cut at that ".": "12_05_33.his" reads "12:05:33".
std::string SnapshotItemText(std::string_view fileName);

// [Log] Count of a snapshot file; 0 when it is missing, unreadable or has no log.
// Snapshots are written with [Log] as their last section and Count as its last key, so
// the count is read from the file's end; a file whose end is not in that form (written
// by hand, or without a log but with a last line longer than what is read) is read
// whole as an INI file.
int SnapshotLogCount(const std::string &path);
// The same for each of the files, in their order; the files' ends are read ahead of time.
std::vector<int> SnapshotLogCounts(const std::vector<std::string> &paths);

// One entry of the history file chooser: the file's full path and its text, the time
// and the number of exchange-log lines, "14:05:33  (57)".
struct SnapshotListItem {
    std::string Path;
    std::string Text;
};

// The chooser's listing of a folder as typed (closing "/" or none): every snapshot of
// ListSnapshotNames with a log count above 0, in that order.
std::vector<SnapshotListItem> ListSnapshotsWithLog(std::string folder);

// Removes every regular "*.his" file of the dated folders History/YYYY/MM/DD/ below the
// data folder. Nothing else goes: not the exchange log, not a file of another kind, and
// no link is followed or removed. Files that cannot be removed are skipped. Returns the
// number removed.
int RemoveAllSnapshots(const std::string &dataFolder);

} // namespace history
