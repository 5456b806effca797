#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

// One reading of the workstation's local clock, broken down.
struct LocalTime {
    int year = 0;
    int month = 0; // 1..12
    int day = 0;   // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int msec = 0;
};

// The local clock; tests replace it to get fixed stamps and file names.
using LocalClock = std::function<LocalTime()>;

// The real local time (CLOCK_REALTIME through localtime_r).
LocalTime LocalNow();

// The exchange log: time-stamped lines of every frame exchanged with the
// controllers and every database error. Text arrives as UTF-8 and is stored in
// code page 1251. Every member takes the one lock, so the control thread and
// the UI thread may write at the same time and a snapshot never cuts an entry.
//
// While deferred (the control thread runs), entries gather in memory and reach the file in
// one write when FlushAgeMs have passed since the oldest of them or FlushBytes have gathered,
// at every Flush (the control thread's idle pass) and before anything that looks at the file
// (size, take-over, pause, close); otherwise every entry is written at once.
class SERIAL_LOG
{
public:
    explicit SERIAL_LOG(std::string fileName, LocalClock clock = {});
    ~SERIAL_LOG();
    SERIAL_LOG(const SERIAL_LOG &) = delete;
    SERIAL_LOG &operator=(const SERIAL_LOG &) = delete;

    // On: (re)opens the file, created when missing, positioned at its end;
    // the log is active exactly when the file could be opened. Off: closes it.
    void SetActive(bool on);
    bool IsActive() const;

    // A text beginning with LF starts a new entry on a new stamped line; any
    // other text is a piece of the current entry, after ";" at column 40 or later.
    // Each further line of the text (after a CR or LF inside it) stands on a stamped
    // line of its own; empty lines are left out.
    void Write(std::string_view text);

    // The stamp of the current time, while active.
    void WriteStamp();

    static constexpr int FlushAgeMs = 100;
    static constexpr size_t FlushBytes = 64 * 1024;
    // Gathers entries in memory (see above); off writes what gathered.
    void SetDeferred(bool on);
    // Writes what gathered.
    void Flush();

    // A write the file refused (a full disk): the entries are kept in memory, up to
    // HeldBytes (older ones beyond that are dropped, and their loss is written once
    // the file takes writes again), and go out with the next write that succeeds.
    static constexpr size_t HeldBytes = 4u << 20;
    // The errno of a refused write not yet taken (0: none); each failure is given
    // once, until a write succeeds again.
    int TakeWriteFailure();
    bool WriteFailing() const;

    // Size of the open file in bytes; 0 when closed.
    std::uint64_t GetSize() const;

    // Characters written on the current line after its stamp.
    int GetColumn() const;

    const std::string &GetFileName() const { return FileName; }

    // Moves the log's content to asidePath and continues in a fresh, empty
    // file, all under the lock, so no entry written meanwhile is lost. When
    // asidePath already holds content (a take-over that was never finished),
    // the log is appended to it, keeping the order. False, with the log
    // unchanged, when the log is not active or the move fails.
    bool TakeAside(const std::string &asidePath);

    // Undoes TakeAside after the content could not be stored elsewhere: the
    // entries written since are appended to asidePath and that file becomes
    // the log again.
    bool PutBack(const std::string &asidePath);

    // Where the log stands now, as a place in everything it ever held (what gathered
    // written first): a snapshot's part of the log is what lies before its mark. Costs
    // no more than a flush; false when the log is not active.
    bool Mark(std::uint64_t *mark);
    // The log's content before `mark` (what an earlier DropHead took is gone); false
    // when the file cannot be read.
    bool ReadHead(std::uint64_t mark, std::string &bytes) const;
    // The same handed to `take` piece by piece while the file is held; false also when
    // `take` refuses a piece (then no more come).
    bool ReadHead(std::uint64_t mark, const std::function<bool(std::string_view)> &take) const;
    // Drops the content before `mark` once it is stored elsewhere, the rest staying in
    // the file: the rest is copied into a fresh file while entries go on being written,
    // and the file changes under the lock only for the few entries written meanwhile.
    // False, with the log unchanged, when that cannot be done.
    bool DropHead(std::uint64_t mark);

private:
    void OpenLocked();
    void CloseLocked();
    // Writes the front of Pending as far as the file takes it and drops what was written.
    void WritePendingLocked();
    void AppendStampLocked(std::string &out) const;
    // After an entry went into Pending: writes it now, or once enough gathered.
    void EntryAddedLocked(std::chrono::steady_clock::time_point now);
    void FlushLocked();
    std::uint64_t FileSizeLocked() const; // bytes in the open file; 0 when closed

    std::string FileName;
    int File = -1;
    bool Active = false;
    int Column = 0;
    LocalClock Clock;
    bool Deferred = false;
    std::string Pending; // code page 1251, not yet written
    int WriteError = 0;       // errno of the last refused write, 0 while writes succeed
    bool FailureTaken = false; // WriteError has been handed to TakeWriteFailure
    std::uint64_t Dropped = 0; // bytes of entries lost while the file refused writes
    std::chrono::steady_clock::time_point PendingSince;
    std::uint64_t HeadTaken = 0; // bytes taken from the file's front since the log began (marks count from there)
    mutable std::mutex Lock;
    // Held by whatever opens or replaces the file by its name (before Lock when both): File
    // and HeadTaken change only under it, so ReadHead needs no more.
    mutable std::mutex NameLock;
};

// The program's one exchange log; null until the main window creates it.
// It is created before the control thread starts and freed after it ends.
extern std::unique_ptr<SERIAL_LOG> SerialLog;
