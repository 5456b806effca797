#include "base/serial_log.h"

#include "base/codepage.h"
#include "base/file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

std::unique_ptr<SERIAL_LOG> SerialLog;

namespace
{

constexpr int kPieceColumn = 40;

// Characters, not bytes: a Cyrillic entry must put its ";" where a Latin one would.
int CharCount(std::string_view utf8)
{
    return static_cast<int>(Utf8Length(utf8));
}

// The text in code page 1251 at the end of out; frames are ASCII and go as they are.
void AppendCp1251(std::string &out, std::string_view utf8)
{
    for (unsigned char c : utf8)
        if (c >= 0x80) {
            out += Utf8ToCp1251(utf8);
            return;
        }
    out.append(utf8);
}

void AppendTwo(std::string &out, int v)
{
    out += static_cast<char>('0' + v / 10 % 10);
    out += static_cast<char>('0' + v % 10);
}

bool WriteAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Appends the whole of file `from` to file `to` (created when missing).
bool AppendFile(const std::string &from, const std::string &to)
{
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno == ENOENT;
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (!WriteAll(out, buf, static_cast<size_t>(n))) {
            ok = false;
            break;
        }
    }
    ::close(in);
    if (::fsync(out) != 0)
        ok = false;
    if (::close(out) != 0)
        ok = false;
    return ok;
}

bool NonEmptyFile(const std::string &path)
{
    struct stat st {
    };
    return ::stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

} // namespace

LocalTime LocalNow()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // The breakdown changes once a second; the log asks for it at every frame.
    thread_local time_t cachedSecond = -1;
    thread_local tm parts{};
    if (ts.tv_sec != cachedSecond) {
        localtime_r(&ts.tv_sec, &parts);
        cachedSecond = ts.tv_sec;
    }
    LocalTime t;
    t.year = parts.tm_year + 1900;
    t.month = parts.tm_mon + 1;
    t.day = parts.tm_mday;
    t.hour = parts.tm_hour;
    t.minute = parts.tm_min;
    t.second = parts.tm_sec;
    t.msec = static_cast<int>(ts.tv_nsec / 1000000);
    return t;
}

SERIAL_LOG::SERIAL_LOG(std::string fileName, LocalClock clock)
    : FileName(std::move(fileName)), Clock(clock ? std::move(clock) : LocalClock(LocalNow))
{
}

SERIAL_LOG::~SERIAL_LOG()
{
    std::lock_guard<std::mutex> hold(Lock);
    CloseLocked();
}

void SERIAL_LOG::SetDeferred(bool on)
{
    std::lock_guard<std::mutex> hold(Lock);
    Deferred = on;
    if (!on)
        FlushLocked();
}

void SERIAL_LOG::Flush()
{
    std::lock_guard<std::mutex> hold(Lock);
    FlushLocked();
}

void SERIAL_LOG::FlushLocked()
{
    if (Pending.empty())
        return;
    if (File < 0) {
        // Entries a full disk refused wait for the file to be opened again (the
        // take-over of a snapshot reopens it); nothing else is written while closed.
        if (WriteError == 0)
            Pending.clear();
        return;
    }
    WritePendingLocked();
}

void SERIAL_LOG::EntryAddedLocked(std::chrono::steady_clock::time_point now)
{
    if (!Deferred || Pending.size() >= FlushBytes ||
        now - PendingSince >= std::chrono::milliseconds(FlushAgeMs))
        FlushLocked();
}

void SERIAL_LOG::OpenLocked()
{
    CloseLocked();
    if (FileName.empty())
        return;
    File = ::open(FileName.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    Active = File >= 0;
}

void SERIAL_LOG::CloseLocked()
{
    FlushLocked();
    if (File >= 0)
        ::close(File);
    File = -1;
    Active = false;
}

void SERIAL_LOG::SetActive(bool on)
{
    std::lock_guard<std::mutex> names(NameLock);
    std::lock_guard<std::mutex> hold(Lock);
    if (on)
        OpenLocked();
    else
        CloseLocked();
}

bool SERIAL_LOG::IsActive() const
{
    std::lock_guard<std::mutex> hold(Lock);
    return Active && File >= 0;
}

void SERIAL_LOG::AppendStampLocked(std::string &out) const
{
    // "%02d:%02d:%02d:%03d:  "
    const LocalTime t = Clock();
    AppendTwo(out, t.hour);
    out += ':';
    AppendTwo(out, t.minute);
    out += ':';
    AppendTwo(out, t.second);
    out += ':';
    out += static_cast<char>('0' + t.msec / 100 % 10);
    AppendTwo(out, t.msec % 100);
    out += ":  ";
}

void SERIAL_LOG::WritePendingLocked()
{
    // A refused write never stops the machinery: the entries wait in memory.
    std::size_t noteSize = 0;
    if (WriteError != 0 && Dropped > 0) {
        // The loss goes in front of what is kept, once the file takes writes again.
        std::string note = "\r\n";
        AppendStampLocked(note);
        AppendCp1251(note, "LOG ERROR: " + std::to_string(Dropped) +
                               " bytes of the log lost: " + std::strerror(WriteError));
        noteSize = note.size();
        Pending.insert(0, note);
    }
    std::size_t done = 0;
    int err = 0;
    while (done < Pending.size()) {
        const ssize_t n = ::write(File, Pending.data() + done, Pending.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    Pending.erase(0, done);
    if (err == 0) {
        WriteError = 0;
        FailureTaken = false;
        Dropped = 0;
        return;
    }
    if (noteSize > 0 && done == 0)
        Pending.erase(0, noteSize); // made again at the next try
    else if (noteSize > 0)
        Dropped = 0; // the note is on its way
    if (WriteError != err)
        FailureTaken = false;
    WriteError = err;
    if (Pending.size() > HeldBytes) {
        // The oldest entries go, whole: the cut is made at a line break.
        std::size_t cut = Pending.find("\r\n", Pending.size() - HeldBytes);
        if (cut == std::string::npos)
            cut = Pending.size();
        Dropped += cut;
        Pending.erase(0, cut);
    }
}

int SERIAL_LOG::TakeWriteFailure()
{
    std::lock_guard<std::mutex> hold(Lock);
    if (WriteError == 0 || FailureTaken)
        return 0;
    FailureTaken = true;
    return WriteError;
}

bool SERIAL_LOG::WriteFailing() const
{
    std::lock_guard<std::mutex> hold(Lock);
    return WriteError != 0;
}

void SERIAL_LOG::Write(std::string_view text)
{
    std::lock_guard<std::mutex> hold(Lock);
    if (!Active || File < 0)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (Pending.empty())
        PendingSince = now;
    // The whole entry goes into Pending under the lock, so pieces of entries from two
    // threads never interleave.
    std::string &out = Pending;
    // A line break inside the text (a server's message of several lines, a report of several
    // findings) goes on a stamped line of its own: no line of the file is without its time.
    auto nextLine = [](std::string_view &rest) {
        const size_t end = rest.find_first_of("\r\n");
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        return line;
    };
    std::string_view rest = text;
    if (!rest.empty() && rest.front() == '\n') {
        rest.remove_prefix(1);
        const std::string_view body = nextLine(rest);
        out += "\r\n";
        AppendStampLocked(out);
        AppendCp1251(out, body);
        Column = CharCount(body);
    } else {
        const std::string_view piece = nextLine(rest);
        if (Column < kPieceColumn) {
            out.append(static_cast<size_t>(kPieceColumn - Column), ' ');
            Column = kPieceColumn;
        }
        out += ';';
        AppendCp1251(out, piece);
        Column += CharCount(piece) + 1;
    }
    while (!rest.empty()) {
        const std::string_view line = nextLine(rest);
        if (line.empty())
            continue;
        out += "\r\n";
        AppendStampLocked(out);
        AppendCp1251(out, line);
        Column = CharCount(line);
    }
    EntryAddedLocked(now);
}

void SERIAL_LOG::WriteStamp()
{
    std::lock_guard<std::mutex> hold(Lock);
    if (!Active || File < 0)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (Pending.empty())
        PendingSince = now;
    AppendStampLocked(Pending);
    EntryAddedLocked(now);
}

std::uint64_t SERIAL_LOG::FileSizeLocked() const
{
    struct stat st {
    };
    return File >= 0 && ::fstat(File, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

std::uint64_t SERIAL_LOG::GetSize() const
{
    std::lock_guard<std::mutex> hold(Lock);
    if (File < 0)
        return 0;
    struct stat st {
    };
    if (::fstat(File, &st) != 0)
        return 0;
    // What gathered belongs to the log as much as what is on disk.
    return static_cast<std::uint64_t>(st.st_size) + Pending.size();
}

int SERIAL_LOG::GetColumn() const
{
    std::lock_guard<std::mutex> hold(Lock);
    return Column;
}

bool SERIAL_LOG::TakeAside(const std::string &asidePath)
{
    std::lock_guard<std::mutex> names(NameLock);
    std::lock_guard<std::mutex> hold(Lock);
    if (!Active || File < 0 || asidePath.empty() || asidePath == FileName)
        return false;
    HeadTaken += FileSizeLocked(); // marks taken before now lie in what moved aside
    CloseLocked();
    bool moved;
    if (NonEmptyFile(asidePath)) {
        // Content of an earlier take-over that was never stored comes first.
        moved = AppendFile(FileName, asidePath) && ::truncate(FileName.c_str(), 0) == 0;
    } else {
        moved = ::rename(FileName.c_str(), asidePath.c_str()) == 0;
    }
    OpenLocked();
    return moved;
}

bool SERIAL_LOG::PutBack(const std::string &asidePath)
{
    std::lock_guard<std::mutex> names(NameLock);
    std::lock_guard<std::mutex> hold(Lock);
    if (asidePath.empty() || asidePath == FileName)
        return false;
    bool wasActive = Active;
    CloseLocked();
    bool ok = AppendFile(FileName, asidePath) && ::rename(asidePath.c_str(), FileName.c_str()) == 0;
    if (wasActive)
        OpenLocked();
    return ok;
}

bool SERIAL_LOG::Mark(std::uint64_t *mark)
{
    std::lock_guard<std::mutex> hold(Lock);
    if (!Active || File < 0)
        return false;
    FlushLocked();
    // What a full disk still holds back comes after what reached the file.
    *mark = HeadTaken + FileSizeLocked() + Pending.size();
    return true;
}

bool SERIAL_LOG::ReadHead(std::uint64_t mark, std::string &bytes) const
{
    bytes.clear();
    return ReadHead(mark, [&bytes](std::string_view piece) {
        bytes.append(piece);
        return true;
    });
}

bool SERIAL_LOG::ReadHead(std::uint64_t mark, const std::function<bool(std::string_view)> &take) const
{
    // Under the name's lock the file stays the one the mark counts in and keeps its front;
    // entries are only appended meanwhile. So the entries' lock is not taken: the reader of
    // a snapshot's part never holds up a mark or an entry.
    std::lock_guard<std::mutex> names(NameLock);
    if (File < 0 || mark <= HeadTaken)
        return true;
    const int fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {
    };
    const std::uint64_t size =
        ::fstat(fd, &st) == 0 ? std::min(mark - HeadTaken, static_cast<std::uint64_t>(st.st_size)) : 0;
    // A piece small enough to stay in the processor's cache while the reader handles it.
    std::unique_ptr<char[]> buffer(new char[kSyscallPiece]);
    std::uint64_t done = 0;
    bool ok = true;
    while (done < size) {
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, kSyscallPiece));
        const ssize_t n = ::pread(fd, buffer.get(), piece, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        done += static_cast<std::uint64_t>(n);
        if (!take(std::string_view(buffer.get(), static_cast<std::size_t>(n)))) {
            ok = false;
            break;
        }
    }
    ::close(fd);
    return ok;
}

namespace
{

// Copies the bytes of `in` from `from` on up to `to` (its end when unknown) to `out`;
// the end reached, or -1 when a read or a write failed.
long long CopyRange(int in, std::uint64_t from, std::uint64_t to, int out)
{
    char buf[65536];
    while (from < to) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buf, to - from));
        const ssize_t n = ::pread(in, buf, want, static_cast<off_t>(from));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        if (!WriteAll(out, buf, static_cast<std::size_t>(n)))
            return -1;
        from += static_cast<std::uint64_t>(n);
    }
    return static_cast<long long>(from);
}

bool SameFile(int a, int b)
{
    struct stat sa {
    }, sb{};
    return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace

bool SERIAL_LOG::DropHead(std::uint64_t mark)
{
    std::lock_guard<std::mutex> names(NameLock);
    std::uint64_t cut;
    {
        std::lock_guard<std::mutex> hold(Lock);
        if (!Active || File < 0)
            return false;
        if (mark <= HeadTaken)
            return true;
        cut = std::min(mark - HeadTaken, FileSizeLocked());
    }
    const int in = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const std::string fresh = FileName + ".new";
    const int out = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (out < 0) {
        ::close(in);
        return false;
    }
    // The rest as far as it reached the file, while entries go on being written.
    long long copied = CopyRange(in, cut, UINT64_MAX, out);
    int old = -1;
    if (copied >= 0) {
        std::lock_guard<std::mutex> hold(Lock);
        // Only the entries written since, then the fresh file takes the log's place.
        const std::uint64_t end = FileSizeLocked();
        if (Active && File >= 0 && SameFile(File, in))
            copied = CopyRange(in, static_cast<std::uint64_t>(copied), end, out);
        else
            copied = -1;
        if (copied >= 0 && static_cast<std::uint64_t>(copied) == end) {
            old = File;
            File = out;
            HeadTaken += cut;
        }
    }
    ::close(in);
    if (old < 0) {
        ::close(out);
        ::unlink(fresh.c_str());
        return false;
    }
    ::close(old);
    return ::rename(fresh.c_str(), FileName.c_str()) == 0;
}
