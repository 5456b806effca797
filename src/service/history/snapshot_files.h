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
int SnapshotLogCount(const std::string &path);

// Removes every regular "*.his" file of the dated folders History/YYYY/MM/DD/ below the
// data folder. Nothing else goes: not the exchange log, not a file of another kind, and
// no link is followed or removed. Files that cannot be removed are skipped. Returns the
// number removed.
int RemoveAllSnapshots(const std::string &dataFolder);

} // namespace history
