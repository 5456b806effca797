#include "model/warehouse_history.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include <QDir>

#include "base/ini_file.h"

namespace history {

namespace {

constexpr size_t kLogPieceBytes = 255;

std::string TwoDigits(int v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

bool ParseNumber(std::string_view s, int *out)
{
    if (s.empty())
        return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
    return ec == std::errc() && end == s.data() + s.size();
}

} // namespace

std::string DayFolder(const std::string &dataFolder, const LocalTime &t)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "History/%04d/%02d/%02d/", t.year, t.month, t.day);
    return dataFolder + buf;
}

std::string FileName(const LocalTime &t, int sequence)
{
    std::string name = TwoDigits(t.hour) + "_" + TwoDigits(t.minute) + "_" + TwoDigits(t.second);
    if (sequence > 1)
        name += "_" + std::to_string(sequence);
    return name + ".his";
}

bool ParseFileName(std::string_view name, int *hour, int *minute, int *second, int *sequence)
{
    constexpr std::string_view ext = ".his";
    if (name.size() < 8 + ext.size() || name.substr(name.size() - ext.size()) != ext)
        return false;
    name.remove_suffix(ext.size());
    if (name[2] != '_' || name[5] != '_')
        return false;
    int h, m, s, n = 1;
    if (!ParseNumber(name.substr(0, 2), &h) || !ParseNumber(name.substr(3, 2), &m) ||
        !ParseNumber(name.substr(6, 2), &s))
        return false;
    if (name.size() > 8) {
        if (name[8] != '_' || !ParseNumber(name.substr(9), &n) || n < 2)
            return false;
    }
    if (h > 23 || m > 59 || s > 60)
        return false;
    if (hour)
        *hour = h;
    if (minute)
        *minute = m;
    if (second)
        *second = s;
    if (sequence)
        *sequence = n;
    return true;
}

std::vector<std::string> SplitLog(std::string_view bytes)
{
    std::vector<std::string> lines;
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        // One line read of at most 255 bytes: ordinary bytes up to CR or LF,
        // then the line break (at most two of CR and LF).
        size_t start = i;
        while (i < n && i - start < kLogPieceBytes && bytes[i] != '\r' && bytes[i] != '\n')
            ++i;
        std::string_view piece = bytes.substr(start, i - start);
        for (int breaks = 0; breaks < 2 && i < n && (bytes[i] == '\r' || bytes[i] == '\n'); ++breaks)
            ++i;
        // Cut at the first control byte; unsigned, so Cyrillic bytes stay.
        size_t cut = 0;
        while (cut < piece.size() && static_cast<unsigned char>(piece[cut]) >= 32)
            ++cut;
        if (cut > 0)
            lines.push_back(Cp1251ToUtf8(piece.substr(0, cut)));
    }
    return lines;
}

bool ReadLogFile(const std::string &path, std::vector<std::string> &lines)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string bytes;
    char buf[65536];
    bool ok = true;
    for (;;) {
        ssize_t got = ::read(fd, buf, sizeof buf);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        bytes.append(buf, static_cast<size_t>(got));
    }
    ::close(fd);
    if (ok)
        lines = SplitLog(bytes);
    return ok;
}

} // namespace history
