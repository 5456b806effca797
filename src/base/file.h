#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The most bytes one read or write system call of a large file moves at a time.
constexpr std::size_t kSyscallPiece = 256 * 1024;

// Open parameters of TFile. Access and disposition map onto open(2) flags;
// sharing is kept for the callers' record only, since POSIX locks are
// advisory and any process may open the file whatever we ask.
enum TFileAccess : std::uint32_t {
    FileAccessRead = 1,
    FileAccessWrite = 2,
    FileAccessReadWrite = FileAccessRead | FileAccessWrite,
};

enum TFileShare : std::uint32_t {
    FileShareNone = 0,
    FileShareRead = 1,
    FileShareWrite = 2,
    FileShareDelete = 4,
};

enum class TFileDisposition {
    CreateNew,        // fails when the file exists
    CreateAlways,     // creates or truncates
    OpenExisting,     // fails when the file is missing
    OpenAlways,       // opens, creating a missing file
    TruncateExisting, // fails when missing, else truncates
};

enum TFileFlags : std::uint32_t {
    FileFlagNone = 0,
    FileFlagWriteThrough = 1, // every write reaches the device before it returns
    FileFlagAppend = 2,       // every write goes to the end of the file
};

enum class TFileOrigin { Begin, Current, End };

// One operating-system file handle. Nothing throws: each call returns whether
// it succeeded and leaves Failed and LastError (errno, zeroed at the start of
// each call that reaches the system) in the object.
class TFile
{
public:
    static constexpr std::uint32_t InvalidSize = 0xFFFFFFFFu;

    TFile() = default;
    TFile(const std::string &name, std::uint32_t access, std::uint32_t share, TFileDisposition disposition,
          std::uint32_t flags = FileFlagNone);
    ~TFile();
    TFile(const TFile &) = delete;
    TFile &operator=(const TFile &) = delete;

    // False, nothing changed, when a file is already open.
    bool Open(const std::string &name, std::uint32_t access, std::uint32_t share,
              TFileDisposition disposition, std::uint32_t flags = FileFlagNone);
    // False when nothing is open; the handle is forgotten even when close fails.
    bool Close();
    bool IsOpen() const { return fd_ >= 0; }

    // True only when all `count` bytes were moved; Transferred says how many were.
    bool Write(const void *buffer, std::uint32_t count);
    bool Write(std::string_view bytes);
    bool Read(void *buffer, std::uint32_t count);
    // Everything from the current position to the end of the file.
    bool ReadAll(std::string &out);

    bool Seek(std::int64_t distance, TFileOrigin origin);
    bool SeekFromBegin(std::int64_t distance) { return Seek(distance, TFileOrigin::Begin); }
    std::uint32_t GetPosition();
    // Low 32 bits of the size; 0 when closed; InvalidSize with Failed on failure.
    std::uint32_t GetSize();

    // Reads one line into `buffer` (at most size - 1 bytes, then a zero byte).
    // The line's break (at most two CR or LF bytes) stays in the buffer; a line
    // longer than size - 1 bytes comes in pieces. Reads ahead and seeks back,
    // so it does not work on a terminal (ESPIPE).
    bool ReadLine(char *buffer, std::uint32_t size);
    // The same, but the whole line whatever its length, break bytes included.
    bool ReadLine(std::string &line);

    int Handle() const { return fd_; }
    bool Failed() const { return failed_; }
    std::uint32_t LastError() const { return lastError_; }
    std::uint32_t Transferred() const { return transferred_; }
    std::uint32_t Share() const { return share_; }

private:
    bool Begin();
    bool Fail(int err);

    int fd_ = -1;
    bool failed_ = false;
    std::uint32_t lastError_ = 0;
    std::uint32_t transferred_ = 0;
    std::uint32_t share_ = FileShareNone;
};

// Replaces the content of `path` without ever losing the old one: the bytes go
// to a temporary file in the same folder, are flushed, and the temporary file
// is renamed over `path` (the target of a symbolic link when `path` is one).
// A failure leaves the old file as it was, removes the temporary file, and
// reports errno in `error`. A file that exists but may not be written is
// refused like an open for writing would be; its permissions carry over.
bool ReplaceFileContents(const std::string &path, std::string_view bytes, int *error = nullptr);
// Creates `path` with the bytes, flushed like ReplaceFileContents, but only when no
// file of that name exists (then EEXIST, and nothing is written); a crash leaves either
// no file or the whole one.
bool CreateFileDurably(const std::string &path, std::string_view bytes, int *error = nullptr);
// The same for bytes made piece by piece: written to a temporary file as they come, the file
// flushed and named by Create. A Create refused with EEXIST may be asked again under another
// name without writing anything again; a file never named is removed with the object.
class NEW_DURABLE_FILE
{
public:
    explicit NEW_DURABLE_FILE(const std::string &path); // the temporary file beside path
    ~NEW_DURABLE_FILE();
    NEW_DURABLE_FILE(const NEW_DURABLE_FILE &) = delete;
    NEW_DURABLE_FILE &operator=(const NEW_DURABLE_FILE &) = delete;

    bool Write(std::string_view bytes); // false once a write failed (Create then reports it)
    bool Create(const std::string &path, int *error = nullptr);

private:
    int fd_ = -1;
    int err_ = 0;
    bool named_ = false;
    std::string temp_;
};
// The temporary file name of those two writes: "<path>.tmp<pid>_<n>". A process killed
// between the write and the rename leaves such a file behind.
bool IsTempFileName(std::string_view name, long *pid = nullptr);
// Removes, in folder and every folder below it, the temporary files of the two writes whose
// process no longer runs (never this process's, never a running one's); returns how many.
int RemoveStaleTempFiles(const std::string &folder);
