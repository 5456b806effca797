#include "service/history/snapshot_files.h"

#include "base/codepage.h"
#include "base/ini_file.h"
#include "base/text_numbers.h"
#include "model/warehouse_history.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>

namespace history
{

namespace
{

constexpr std::uint64_t kMaxSnapshotBytes = 512ull << 20;

bool HasHisSuffix(std::string_view name)
{
    if (name.size() < 5)
        return false;
    std::string_view ext = name.substr(name.size() - 4);
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return ext[0] == '.' && lower(ext[1]) == 'h' && lower(ext[2]) == 'i' && lower(ext[3]) == 's';
}

bool AllDigits(std::string_view s, std::size_t n)
{
    return s.size() == n && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Entries of a folder that is a real folder (opened without following a link).
std::vector<std::string> Entries(int dirFd)
{
    std::vector<std::string> names;
    DIR *dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return names;
    }
    while (const dirent *e = ::readdir(dir)) {
        const std::string_view n = e->d_name;
        if (n != "." && n != "..")
            names.emplace_back(n);
    }
    ::closedir(dir); // closes dirFd
    std::sort(names.begin(), names.end());
    return names;
}

int OpenSubFolder(int parentFd, const std::string &name)
{
    return ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

std::string DayFolderOf(const std::string &dataFolder, const QDate &date)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "History/%04d/%02d/%02d/", date.year(), date.month(), date.day());
    return dataFolder + buf;
}

std::vector<std::string> ListSnapshotNames(const std::string &folder)
{
    std::vector<std::string> names;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return names;
    const int keep = ::dup(fd);
    for (std::string &name : Entries(fd)) {
        if (!HasHisSuffix(name))
            continue;
        struct stat st {
        };
        if (keep >= 0 && ::fstatat(keep, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            names.push_back(std::move(name));
    }
    if (keep >= 0)
        ::close(keep);
    std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) { return FileNameLess(a, b); });
    return names;
}

std::string SnapshotItemText(std::string_view fileName)
{
    std::string text = Utf8Left(fileName, 63);
    const std::size_t dot = text.find('.');
    if (dot != std::string::npos)
        text.resize(dot);
    std::replace(text.begin(), text.end(), '_', ':');
    return text;
}

namespace
{

// The bytes [offset, offset + length) of an open file; fewer when it ends before.
bool ReadAt(int fd, std::uint64_t offset, std::size_t length, std::string &bytes)
{
    bytes.resize(length);
    std::size_t got = 0;
    while (got < length) {
        const ssize_t n = ::pread(fd, bytes.data() + got, length - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return true;
}

int LogCountOfWholeFile(std::string_view bytes)
{
    TFastIniFile ini("/nonexistent/snapshot.his", true);
    ini.ParseBytes(bytes);
    ini.SetModified(false);
    return ini.ReadInteger("Log", "Count", 0);
}

// The log count told by the last lines of a snapshot, when they are as the snapshot
// writer leaves them: "[Log]" then "Count=0", or the line keyed n - 1 then "Count=n";
// or a last section other than [Log] (a snapshot without log lines), 0. Nothing when
// the lines do not show it. The first line of `tail` may be cut and is left out.
std::optional<int> LogCountAtEnd(std::string_view tail)
{
    const std::size_t firstBreak = tail.find_first_of("\r\n");
    if (firstBreak == std::string_view::npos)
        return std::nullopt;
    tail.remove_prefix(firstBreak);

    struct Item {
        bool section = false;
        std::string_view name, value;
    };
    struct EndScanner : TIniScanner {
        std::optional<Item> last, prev;
        std::optional<std::string_view> lastSection;
        void Push(Item item)
        {
            prev = last;
            last = item;
        }
        bool OnSection(std::string_view name, bool) override
        {
            lastSection = name;
            Push({true, name, {}});
            return true;
        }
        bool OnParam(std::string_view key, std::string_view value, bool) override
        {
            Push({false, key, value});
            return true;
        }
    } scan;
    ScanIniBytes(tail, scan);

    const bool inLog = !scan.lastSection || IniNameEquals(*scan.lastSection, "Log");
    if (!inLog)
        return 0;
    if (!scan.last || scan.last->section || !IniNameEquals(scan.last->name, "Count") || !scan.prev)
        return std::nullopt;
    const int count = AnsiToInt(scan.last->value);
    if (scan.prev->section) // the header itself: a log without lines
        return count == 0 ? std::optional<int>(0) : std::nullopt;
    if (count >= 1 && scan.prev->name == std::to_string(count - 1))
        return count;
    return std::nullopt;
}

} // namespace

namespace
{

// A snapshot's last page, where its log count stands: from a page boundary, so that a
// tail that fits one page costs one read of the disk.
constexpr std::uint64_t kTailBytes = 4096;

std::uint64_t TailStart(std::uint64_t size)
{
    return size > kTailBytes ? (size - kTailBytes) & ~(kTailBytes - 1) : 0;
}

// An open snapshot that may be read: a regular file of a size the chooser reads.
bool Readable(int fd, std::uint64_t &size)
{
    struct stat st {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kMaxSnapshotBytes)
        return false;
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

int LogCountOfOpenFile(int fd, std::uint64_t size)
{
    std::string bytes;
    // A page first; more only when the last lines are long.
    for (std::uint64_t window = size - TailStart(size);; window *= 16) {
        if (window >= size) {
            return ReadAt(fd, 0, static_cast<std::size_t>(size), bytes) ? LogCountOfWholeFile(bytes) : 0;
        }
        if (!ReadAt(fd, size - window, static_cast<std::size_t>(window), bytes))
            return 0;
        if (const std::optional<int> atEnd = LogCountAtEnd(bytes))
            return *atEnd;
    }
}

// Not blocking: a pipe named like a snapshot is looked at, never waited on.
int OpenSnapshot(const std::string &path)
{
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

} // namespace

int SnapshotLogCount(const std::string &path)
{
    const int fd = OpenSnapshot(path);
    if (fd < 0)
        return 0;
    std::uint64_t size = 0;
    const int count = Readable(fd, size) ? LogCountOfOpenFile(fd, size) : 0;
    ::close(fd);
    return count;
}

std::vector<int> SnapshotLogCounts(const std::vector<std::string> &paths)
{
    // The disk is asked for the last pages of the next files while this one is read, so a
    // day that is not in the memory costs about one wait for the disk, not one a file.
    constexpr std::size_t Ahead = 64;
    struct Open {
        int fd = -1;
        std::uint64_t size = 0;
        bool readable = false;
    };
    std::vector<Open> open(paths.size());
    std::vector<int> counts(paths.size(), 0);
    auto ask = [&](std::size_t i) {
        Open &o = open[i];
        o.fd = OpenSnapshot(paths[i]);
        o.readable = o.fd >= 0 && Readable(o.fd, o.size);
        if (o.readable && o.size > 0)
            (void)::posix_fadvise(o.fd, static_cast<off_t>(TailStart(o.size)), 0, POSIX_FADV_WILLNEED);
    };
    std::size_t asked = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        while (asked < paths.size() && asked < i + Ahead)
            ask(asked++);
        Open &o = open[i];
        if (o.readable)
            counts[i] = LogCountOfOpenFile(o.fd, o.size);
        if (o.fd >= 0)
            ::close(o.fd);
    }
    return counts;
}

std::vector<SnapshotListItem> ListSnapshotsWithLog(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const std::vector<std::string> names = ListSnapshotNames(folder + "/");
    std::vector<std::string> paths;
    paths.reserve(names.size());
    for (const std::string &name : names)
        paths.push_back(folder + "/" + name);
    const std::vector<int> counts = SnapshotLogCounts(paths);
    std::vector<SnapshotListItem> items;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (counts[i] != 0)
            items.push_back({std::move(paths[i]), SnapshotItemText(names[i]) + "  (" + std::to_string(counts[i]) + ")"});
    return items;
}

int RemoveAllSnapshots(const std::string &dataFolder)
{
    int removed = 0;
    const int history = ::open((dataFolder + "History").c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (history < 0)
        return 0;
    const int historyKeep = ::dup(history);
    for (const std::string &year : Entries(history)) {
        if (!AllDigits(year, 4))
            continue;
        const int y = OpenSubFolder(historyKeep, year);
        if (y < 0)
            continue;
        const int yKeep = ::dup(y);
        for (const std::string &month : Entries(y)) {
            if (!AllDigits(month, 2))
                continue;
            const int m = OpenSubFolder(yKeep, month);
            if (m < 0)
                continue;
            const int mKeep = ::dup(m);
            for (const std::string &day : Entries(m)) {
                if (!AllDigits(day, 2))
                    continue;
                const int d = OpenSubFolder(mKeep, day);
                if (d < 0)
                    continue;
                const int dKeep = ::dup(d);
                for (const std::string &file : Entries(d)) {
                    struct stat st {
                    };
                    if (HasHisSuffix(file) && ::fstatat(dKeep, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                        S_ISREG(st.st_mode) && ::unlinkat(dKeep, file.c_str(), 0) == 0)
                        ++removed;
                }
                ::close(dKeep);
            }
            ::close(mKeep);
        }
        ::close(yKeep);
    }
    ::close(historyKeep);
    return removed;
}

} // namespace history
