/*
 * Wraps a file descriptor in TFile and adds functions that put whole files on disk durably. Reads,
 * writes and seeks start with Begin, which clears the last error, and report through failed_,
 * lastError_ (an errno) and transferred_ (bytes moved); a read that fails with lastError_ 0 has
 * met the end of the file. The durable functions share one path: write a temporary file beside the
 * target, flush it, give it the final name, then flush the folder. RemoveStaleTempFiles clears up
 * temporary files that dead processes left behind.
 */
#include "base/file.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

TFile::TFile(const std::string &name, std::uint32_t access, std::uint32_t share, TFileDisposition disposition,
             std::uint32_t flags)
{
    Open(name, access, share, disposition, flags);
}

TFile::~TFile()
{
    if (IsOpen())
        Close();
}

bool TFile::Begin()
{
    lastError_ = 0;
    failed_ = false;
    if (!IsOpen())
        return Fail(EBADF);
    return true;
}

bool TFile::Fail(int err)
{
    failed_ = true;
    lastError_ = static_cast<std::uint32_t>(err);
    return false;
}

bool TFile::Open(const std::string &name, std::uint32_t access, std::uint32_t share,
                 TFileDisposition disposition, std::uint32_t flags)
{
    // Refused without touching the error state, which still belongs to the open file.
    if (IsOpen())
        return false;
    lastError_ = 0;
    failed_ = false;
    transferred_ = 0;
    int oflags = O_CLOEXEC;
    switch (access & FileAccessReadWrite) {
    case FileAccessReadWrite:
        oflags |= O_RDWR;
        break;
    case FileAccessWrite:
        oflags |= O_WRONLY;
        break;
    default:
        oflags |= O_RDONLY;
        break;
    }
    switch (disposition) {
    case TFileDisposition::CreateNew:
        oflags |= O_CREAT | O_EXCL;
        break;
    case TFileDisposition::CreateAlways:
        oflags |= O_CREAT | O_TRUNC;
        break;
    case TFileDisposition::OpenExisting:
        break;
    case TFileDisposition::OpenAlways:
        oflags |= O_CREAT;
        break;
    case TFileDisposition::TruncateExisting:
        oflags |= O_TRUNC;
        break;
    }
    if (flags & FileFlagWriteThrough)
        oflags |= O_DSYNC;
    if (flags & FileFlagAppend)
        oflags |= O_APPEND;
    int fd;
    do {
        fd = ::open(name.c_str(), oflags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return Fail(errno);
    fd_ = fd;
    share_ = share;
    return true;
}

bool TFile::Close()
{
    if (!IsOpen())
        return false;
    lastError_ = 0;
    failed_ = false;
    const int fd = fd_;
    // Forgotten before closing: Linux releases the descriptor even when close() reports an error,
    // and a second close could hit a file another thread has just opened under the same number.
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR)
        return Fail(errno);
    return true;
}

// Loops because write() may take less than asked: of 10 bytes it may accept 6, and the next round
// offers the other 4. On an error transferred_ tells how many went out before it.
bool TFile::Write(const void *buffer, std::uint32_t count)
{
    transferred_ = 0;
    if (!Begin())
        return false;
    if (buffer == nullptr)
        return Fail(EINVAL);
    const char *p = static_cast<const char *>(buffer);
    std::uint32_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd_, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            transferred_ = done;
            return Fail(errno);
        }
        done += static_cast<std::uint32_t>(n);
    }
    transferred_ = done;
    return true;
}

bool TFile::Write(std::string_view bytes)
{
    if (bytes.size() > UINT32_MAX)
        return Fail(EFBIG);
    // A default-made view has null data, which the other overload refuses with EINVAL; the empty
    // text makes writing zero bytes succeed.
    return Write(bytes.data() ? bytes.data() : "", static_cast<std::uint32_t>(bytes.size()));
}

// Succeeds only when all count bytes arrive. With 4 bytes left and 10 asked for it returns false
// with transferred_ 4, failed_ set and lastError_ 0; ReadLine relies on that to tell the end of
// the file from a real error.
bool TFile::Read(void *buffer, std::uint32_t count)
{
    transferred_ = 0;
    if (!Begin())
        return false;
    if (buffer == nullptr)
        return Fail(EINVAL);
    char *p = static_cast<char *>(buffer);
    std::uint32_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(fd_, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            transferred_ = done;
            return Fail(errno);
        }
        if (n == 0)
            break;
        done += static_cast<std::uint32_t>(n);
    }
    transferred_ = done;
    if (done < count) {
        failed_ = true;
        return false;
    }
    return true;
}

bool TFile::ReadAll(std::string &out)
{
    out.clear();
    transferred_ = 0;
    if (!Begin())
        return false;
    struct stat st {
    };
    std::size_t chunk = 1 << 16;
    if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        chunk = static_cast<std::size_t>(st.st_size) + 1; // one read, and one more to see the end
    std::size_t done = 0;
    for (;;) {
        // Grown only when full: the read that sees the end of a file read whole
        // goes into the byte kept for it, not into a copy of the file half again as large.
        if (done == out.size())
            out.resize(done + chunk);
        const ssize_t n = ::read(fd_, out.data() + done, out.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            out.clear();
            return Fail(errno);
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
        // Past the first guess the buffer grows by half of what is read, and by at least 64 KiB,
        // so a long pipe or a growing file is not copied over for each small step.
        chunk = std::max<std::size_t>(1 << 16, done / 2);
    }
    out.resize(done);
    // Capped, not wrapped: after 5 GiB it shows UINT32_MAX while out holds everything.
    transferred_ = static_cast<std::uint32_t>(std::min<std::size_t>(done, UINT32_MAX));
    return true;
}

bool TFile::Seek(std::int64_t distance, TFileOrigin origin)
{
    if (!Begin())
        return false;
    const int whence = origin == TFileOrigin::Begin     ? SEEK_SET
                       : origin == TFileOrigin::Current ? SEEK_CUR
                                                        : SEEK_END;
    if (::lseek(fd_, static_cast<off_t>(distance), whence) < 0)
        return Fail(errno);
    return true;
}

// 0 is also the start of the file, so only failed_ tells a failure apart.
std::uint32_t TFile::GetPosition()
{
    if (!Begin())
        return 0;
    const off_t pos = ::lseek(fd_, 0, SEEK_CUR);
    if (pos < 0) {
        Fail(errno);
        return 0;
    }
    return static_cast<std::uint32_t>(pos);
}

// Two failure values: 0 when no file is open, InvalidSize when fstat fails.
std::uint32_t TFile::GetSize()
{
    if (!Begin())
        return 0;
    struct stat st {
    };
    if (::fstat(fd_, &st) != 0) {
        Fail(errno);
        return InvalidSize;
    }
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(st.st_size) & 0xFFFFFFFFu);
}

// Reads as much as fits, finds the first break and seeks back to just behind it, so the file must
// be seekable. For "ab\r\ncd" at position 0 with room for 16, Read gets 6 bytes, i stops at 2 and
// moves on to 4; the buffer holds "ab\r\n", transferred_ is 4 and the next call starts at "cd".
// The break stays in the buffer.
bool TFile::ReadLine(char *buffer, std::uint32_t size)
{
    transferred_ = 0;
    if (!Begin())
        return false;
    if (buffer == nullptr || size < 2)
        return Fail(EINVAL);
    const off_t start = ::lseek(fd_, 0, SEEK_CUR);
    if (start < 0)
        return Fail(errno);
    if (!Read(buffer, size - 1) && failed_ && lastError_ != 0)
        return false;
    const std::uint32_t got = transferred_;
    if (got == 0) {
        failed_ = true; // end of file
        return false;
    }
    failed_ = false;
    std::uint32_t i = 0;
    while (i < got && buffer[i] != '\r' && buffer[i] != '\n')
        ++i;
    for (int breaks = 0; i < got && breaks < 2 && (buffer[i] == '\r' || buffer[i] == '\n'); ++breaks)
        ++i;
    buffer[i] = '\0';
    transferred_ = i;
    if (::lseek(fd_, start + static_cast<off_t>(i), SEEK_SET) < 0)
        return Fail(errno);
    return true;
}

// Joins pieces of up to 4095 bytes until one holds a break or the file ends. Returns false only at
// the end with nothing read, or on an error.
bool TFile::ReadLine(std::string &line)
{
    line.clear();
    char chunk[4096];
    for (;;) {
        if (!ReadLine(chunk, sizeof chunk)) {
            if (!line.empty() && lastError_ == 0) {
                failed_ = false; // the last line of the file had no break
                return true;
            }
            return false;
        }
        line.append(chunk, transferred_);
        const char last = line.back();
        if (last == '\r' || last == '\n') {
            // A break split across two pieces: take its second byte too.
            if (transferred_ == 1 || chunk[transferred_ - 2] == '\r' || chunk[transferred_ - 2] == '\n')
                return true;
            // With 4094 letters before "\r\n" the piece ends on "\r" and the "\n" is still in the
            // file; left there, it would come back as an empty line. A byte that is no break is
            // put back by the seek.
            char next[3];
            const off_t here = ::lseek(fd_, 0, SEEK_CUR);
            if (here >= 0 && ::read(fd_, next, 1) == 1) {
                if (next[0] == '\r' || next[0] == '\n')
                    line.push_back(next[0]);
                else
                    ::lseek(fd_, here, SEEK_SET);
            }
            return true;
        }
        if (transferred_ < sizeof chunk - 1)
            return true; // end of file inside this piece
    }
}

namespace
{

std::string ParentFolder(const std::string &path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

} // namespace

namespace
{

constexpr const char *TempMark = ".tmp";
constexpr size_t TempMarkSize = 4;

// Eighteen digits fit a 64-bit long, so the strtol in IsTempFileName cannot overflow one.
bool AllDigits(std::string_view s)
{
    return !s.empty() && s.size() <= 18 && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Opens a new temporary file beside `target`; its name goes to `temp`. mode < 0: the
// default permissions. -1 with errno in `err` when none can be made.
int OpenTemp(const std::string &target, int mode, std::string &temp, int &err)
{
    static std::atomic<unsigned> counter{0};
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // Beside the target, since a rename cannot cross file systems. Process id and counter keep
        // names apart between processes and threads: "a.ini" gives "a.ini.tmp1234_0".
        // IsTempFileName parses this form, so both must change together.
        temp = target + TempMark + std::to_string(::getpid()) + "_" + std::to_string(counter++);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST && errno != EINTR) {
            err = errno;
            return -1;
        }
    }
    if (fd < 0) {
        err = EEXIST;
        return -1;
    }
    // Set afterwards, because the umask would cut bits from a mode given to open().
    if (mode >= 0)
        (void)::fchmod(fd, static_cast<mode_t>(mode));
    return fd;
}

// 0, or the errno of the write that failed.
int WritePieces(int fd, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // In pieces: a kernel that preempts no system call keeps a thread that waits for
        // this processor no longer than one piece takes.
        const std::size_t piece = std::min<std::size_t>(bytes.size() - done, kSyscallPiece);
        const ssize_t n = ::write(fd, bytes.data() + done, piece);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// Flushes and closes a temporary file; on a failure removes it. 0, or the errno.
int FlushAndClose(int fd, const std::string &temp)
{
    int err = ::fsync(fd) == 0 ? 0 : errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err != 0)
        ::unlink(temp.c_str());
    return err;
}

// Writes the bytes into a new temporary file beside `target` and flushes them; the
// temporary file's name goes to `temp`. mode < 0: the default permissions.
bool WriteFlushedTemp(const std::string &target, std::string_view bytes, int mode, std::string &temp,
                      int &err)
{
    const int fd = OpenTemp(target, mode, temp, err);
    if (fd < 0)
        return false;
    err = WritePieces(fd, bytes);
    if (err != 0) {
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    }
    err = FlushAndClose(fd, temp);
    return err == 0;
}

// A rename is durable only once the folder itself is flushed.
void FlushFolderOf(const std::string &target)
{
    const int dir = ::open(ParentFolder(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
}

} // namespace

// Swaps in the new contents by rename, so a reader sees the whole old file or the whole new one.
// Until the rename, a failure leaves the old file as it was.
bool ReplaceFileContents(const std::string &path, std::string_view bytes, int *error)
{
    auto fail = [error](int err) {
        if (error)
            *error = err;
        return false;
    };
    if (path.empty())
        return fail(ENOENT);

    std::string target = path;
    struct stat st {
    };
    // Renaming onto a symbolic link would replace the link itself, so the file it points to
    // becomes the target.
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) != nullptr)
            target = resolved;
    }
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists) {
        if (!S_ISREG(st.st_mode))
            return fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        // A rename needs write access to the folder only; without this test a read-only file would
        // be replaced.
        if (::access(target.c_str(), W_OK) != 0)
            return fail(errno);
    }
    std::string temp;
    int err = 0;
    if (!WriteFlushedTemp(target, bytes, exists ? static_cast<int>(st.st_mode & 07777) : -1, temp, err))
        return fail(err);
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        err = errno;
        ::unlink(temp.c_str());
        return fail(err);
    }
    FlushFolderOf(target);
    if (error)
        *error = 0;
    return true;
}

bool CreateFileDurably(const std::string &path, std::string_view bytes, int *error)
{
    NEW_DURABLE_FILE file(path);
    file.Write(bytes); // a refused write is reported by Create
    return file.Create(path, error);
}

NEW_DURABLE_FILE::NEW_DURABLE_FILE(const std::string &path)
{
    // With an empty path OpenTemp would make a file in the current folder, named by the mark and
    // numbers alone.
    if (path.empty())
        err_ = ENOENT;
    else if ((fd_ = OpenTemp(path, -1, temp_, err_)) < 0)
        temp_.clear(); // none was made
}

NEW_DURABLE_FILE::~NEW_DURABLE_FILE()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (!temp_.empty() && !named_)
        ::unlink(temp_.c_str());
}

// The first error sticks: later writes are refused and Create returns it.
bool NEW_DURABLE_FILE::Write(std::string_view bytes)
{
    if (fd_ < 0 || err_ != 0)
        return false;
    err_ = WritePieces(fd_, bytes);
    return err_ == 0;
}

// Flushes and closes the temporary file on the first call, then tries to give it the name. After a
// refusal such as EEXIST it can be called again with another path in the same file system; fd_ is
// -1 by then, so the flush is not repeated. Once the file is named, further calls get EALREADY.
bool NEW_DURABLE_FILE::Create(const std::string &path, int *error)
{
    auto fail = [&](int err) {
        if (error)
            *error = err;
        return false;
    };
    if (named_)
        return fail(EALREADY);
    if (fd_ >= 0) {
        const int fd = fd_;
        fd_ = -1;
        if (err_ == 0) {
            err_ = FlushAndClose(fd, temp_);
            if (err_ != 0)
                temp_.clear(); // removed
        } else {
            ::close(fd);
        }
    }
    if (err_ != 0)
        return fail(err_);
    if (path.empty())
        return fail(ENOENT);
    // The temporary file gets its name only if no file has it. File systems that
    // cannot rename without replacing get a hard link, which fails the same way.
    if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
        const int err = errno;
        if (err != EINVAL && err != ENOSYS)
            return fail(err); // EEXIST: the flushed file may still take another name
        if (::link(temp_.c_str(), path.c_str()) != 0)
            return fail(errno);
        ::unlink(temp_.c_str());
    }
    named_ = true;
    FlushFolderOf(path);
    if (error)
        *error = 0;
    return true;
}

// "a.ini.tmp1234_7" has its mark at 5, leaving "1234_7": digits, a bar and digits, so pid becomes
// 1234. Something must stand before the mark, and pid is written only on success.
bool IsTempFileName(std::string_view name, long *pid)
{
    const auto mark = name.rfind(TempMark);
    if (mark == std::string_view::npos || mark == 0)
        return false;
    const std::string_view tail = name.substr(mark + TempMarkSize);
    const auto bar = tail.find('_');
    if (bar == std::string_view::npos || !AllDigits(tail.substr(0, bar)) || !AllDigits(tail.substr(bar + 1)))
        return false;
    const long number = std::strtol(std::string(tail.substr(0, bar)).c_str(), nullptr, 10);
    // 0 is no process id, and kill() would take it to mean the caller's own process group.
    if (number <= 0)
        return false;
    if (pid)
        *pid = number;
    return true;
}

// Walks the folder tree and returns how many files it deleted; a folder that cannot be opened
// gives 0. Signal 0 only asks whether a process exists, so a leftover whose number now belongs to
// another running process stays.
int RemoveStaleTempFiles(const std::string &folder)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    int removed = 0;
    const long self = ::getpid();
    for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
        long pid = 0;
        if (!IsTempFileName(it->path().filename().native(), &pid) || pid == self)
            continue;
        std::error_code typeError;
        // is_regular_file follows links, so links need a test of their own.
        if (!it->is_regular_file(typeError) || it->is_symlink(typeError))
            continue;
        // Only a process that is gone: a running one (of any user) may still rename its file.
        if (pid > INT_MAX || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        std::error_code removeError;
        if (fs::remove(it->path(), removeError))
            ++removed;
    }
    return removed;
}
