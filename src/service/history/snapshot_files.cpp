#include "service/history/snapshot_files.h"

#include "base/codepage.h"
#include "base/ini_file.h"
#include "model/warehouse_history.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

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

int SnapshotLogCount(const std::string &path)
{
    struct stat st {
    };
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) > kMaxSnapshotBytes)
        return 0;
    std::string bytes;
    if (!ReadLogBytes(path, bytes))
        return 0;
    TFastIniFile ini("/nonexistent/snapshot.his", true);
    ini.ParseBytes(bytes);
    ini.SetModified(false);
    return ini.ReadInteger("Log", "Count", 0);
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
