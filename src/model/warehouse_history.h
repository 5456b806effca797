#pragma once

#include "base/serial_log.h"
#include "model/warehouse.h"

#include <QDateTime>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TFastIniFile;

// A snapshot of every place of a warehouse with what happened, where and to
// which pallet; written as a `.his` file. Index of a place as in the model:
// (z * SizeX + x) * SizeY + y. A number of -1 marks a place of kind 0.
class WAREHOUSE_HISTORY
{
public:
    static constexpr int InfoMax = 79; // characters of Info

    int SizeX = 0;
    int SizeY = 0;
    int SizeZ = 0;
    int Count = 0;
    std::string Info;
    QDateTime DateTime;
    std::vector<CARGO_INFO> Cargo;
    std::vector<int> Cost;
    std::vector<int> Problem;
    CARGO_INFO LoadingCargo;
    CARGO_INFO Loading2Cargo;
    WHPOS EventLoc;
    CARGO_INFO EventCargo;
    CARGO_INFO GripperCargo;
    bool ShowCost = false;
    bool WriteCrit = false;

    void Clear();
    // False, and the snapshot cleared, when the sizes are not those a model can have.
    bool Resize(int sizeX, int sizeY, int sizeZ);

    void TakeSnapshot(const WAREHOUSE &model);
    bool ApplyTo(WAREHOUSE &model) const;
    bool Equals(const WAREHOUSE &model) const;

    int IndexOf(int x, int y, int z) const { return (z * SizeX + x) * SizeY + y; }
    CARGO_INFO CargoAt(int index) const;
    int CostAt(int index) const;
    void SetCostAt(int index, int value);
    int ProblemAt(int index) const;
    void SetProblemAt(int index, int value);
    CARGO_INFO GetCargo(int x, int y, int z) const;
    int GetCost(int x, int y, int z) const;
    int GetProblem(int x, int y, int z) const;

    // Writes the snapshot's sections into `file`; with `logLines` also the
    // section [Log] with one key per line.
    void Save(TFastIniFile &file, const std::vector<std::string> *logLines = nullptr) const;
    // The bytes Save into a fresh file writes, made without the file object (its
    // section search would cost a rack's rows squared); the [Log] lines are given
    // as read from the exchange log, in code page 1251.
    std::string FileBytes(const std::vector<std::string_view> *logPieces = nullptr) const;
    // The same into `out`, whose room is kept: a writer that makes one file after another
    // touches no fresh memory.
    void FileBytes(std::string &out, const std::vector<std::string_view> *logPieces) const;

    // Reads a `.his` file. False on a missing or unusable size, a missing row
    // or a missing cargo item; what was read stays. `lines`, when given,
    // receives the stored exchange log.
    bool Load(TFastIniFile &file, std::vector<std::string> *lines = nullptr);

private:
    bool InRange(int index) const
    {
        return index >= 0 && index < Count && index < static_cast<int>(Cargo.size());
    }
    bool InGrid(int x, int y, int z) const
    {
        return x >= 0 && y >= 0 && z >= 0 && x < SizeX && y < SizeY && z < SizeZ;
    }
};

// Where snapshots go and what a stored snapshot is called.
namespace history
{

// "<dataFolder>History/YYYY/MM/DD/" of the given time.
std::string DayFolder(const std::string &dataFolder, const LocalTime &t);

// "HH_MM_SS.his", and "HH_MM_SS_<n>.his" for the n-th snapshot (n >= 2) of the
// same second: a second snapshot of one second, or one in the repeated hour
// when the clocks go back, never replaces the first.
std::string FileName(const LocalTime &t, int sequence = 1);

// Reads a name made by FileName; sequence is 1 for a name without suffix.
bool ParseFileName(std::string_view name, int *hour, int *minute, int *second, int *sequence);

// Order of the snapshots of one day: by time, then by sequence ("_2" before
// "_10"); other names after them, by name.
bool FileNameLess(std::string_view a, std::string_view b);

// The exchange log's bytes (code page 1251) as the [Log] lines of a snapshot:
// pieces of at most 255 bytes, each cut at its first byte below 32, empty
// pieces left out, each converted to UTF-8. One CP1251 byte is one character,
// so no cut splits a character.
std::vector<std::string> SplitLog(std::string_view cp1251);
// The same pieces, as views of the bytes, not yet converted.
std::vector<std::string_view> SplitLogPieces(std::string_view cp1251);
// The same into `pieces`, whose room is kept.
void SplitLogPieces(std::string_view cp1251, std::vector<std::string_view> &pieces);

// The index of a [Log] key: a decimal number in its one canonical spelling ("7", never "07"
// or "+7"); false for any other key, index then untouched.
bool LogIndex(std::string_view name, long long &index);

// The same for a file; false when it cannot be read.
bool ReadLogFile(const std::string &path, std::vector<std::string> &lines);
// The file's bytes; false when it cannot be read.
bool ReadLogBytes(const std::string &path, std::string &bytes);

// What WriteHistory needs besides the model, so tests can give their own.
struct WRITE_CONTEXT {
    std::string DataFolder;    // ends with "/"
    SERIAL_LOG *Log = nullptr; // its content moves into the snapshot; none: no [Log]
    LocalClock Clock;          // empty: the real local clock
    // Where the log's content waits until its snapshot is written; empty: beside
    // the log as "<log>.snapshot". Snapshots pending at once each need their own.
    std::string AsidePath;
};

// Result of one WriteHistory.
struct WRITE_RESULT {
    bool Written = false; // a snapshot file was written
    bool Skipped = false; // nothing changed and onlyIfChanged was set
    std::string Path;     // the file written or attempted
    std::string Error;    // why it failed; the exchange log then keeps its content
};

// Takes a snapshot of `model` and writes it as a new file under the context's
// data folder; `snapshot` becomes that snapshot once the file is written. The
// exchange log is dropped only after the file is safely on disk.
WRITE_RESULT WriteSnapshot(const WAREHOUSE &model, WAREHOUSE_HISTORY &snapshot, const WRITE_CONTEXT &context,
                           const std::string &text, const WHPOS &eventPos, int eventNumber, int eventWeight,
                           bool onlyIfChanged);

// A snapshot taken, its file's name chosen and the exchange log moved aside: what must
// happen at the moment of the event. Making the file's bytes and writing them can follow.
struct PENDING_SNAPSHOT {
    WRITE_RESULT Result;       // Path: the file's name, free when it was chosen
    LocalTime Time;            // of the event: the file's name
    int Sequence = 1;          // the name's sequence within its second
    WAREHOUSE_HISTORY Next;    // becomes the model's snapshot once written
    SERIAL_LOG *Log = nullptr; // the context's log: errors go there
    std::string Aside;         // where the log's content waits until the file is on disk; empty: none

    // A model's own snapshot (WAREHOUSE::PrepareHistory) is taken as the places changed
    // since the snapshot before it, and its file named and the log cut when it is written.
    struct PLACE {
        int Index;
        CARGO_INFO Cargo;
        int Cost;
        int Problem;
    };
    bool Whole = true;            // Next holds every place; else only its header, the places in Changes
    std::vector<PLACE> Changes;   // over the snapshot before
    std::string Folder;           // the day's folder
    SERIAL_LOG *Marked = nullptr; // the log whose content before LogMark belongs to the snapshot
    std::uint64_t LogMark = 0;
};

// What a model keeps of its snapshots besides the last one written.
struct MODEL_TRACK {
    WAREHOUSE_HISTORY Newest; // the places as the newest snapshot taken holds them
    bool NewestValid = false; // false: compare against the last written (the newest was not written)
    // The writer's: the snapshot being written, made from the changes. Once written it
    // becomes the model's snapshot and the one it replaces is brought up to date to be the
    // next Writing, so that no snapshot is copied whole: Behind lists what that one lacks.
    std::shared_ptr<WAREHOUSE_HISTORY> Writing = std::make_shared<WAREHOUSE_HISTORY>();
    std::vector<PENDING_SNAPSHOT::PLACE> Behind;
    bool BehindWhole = true; // the model's snapshot lacks more than Behind: it needs a whole copy
    // The writer's buffers, kept from one file to the next.
    std::string LogBytes;
    std::string FileBytes;
};

// WriteSnapshot's first half. Returns false with `result` filled when it ends
// there (skipped, or no file name could be had); true when `pending` waits
// for StoreSnapshot.
bool PrepareSnapshot(const WAREHOUSE &model, const WAREHOUSE_HISTORY &snapshot, const WRITE_CONTEXT &context,
                     const std::string &text, const WHPOS &eventPos, int eventNumber, int eventWeight,
                     bool onlyIfChanged, PENDING_SNAPSHOT &pending, WRITE_RESULT &result);
// The second half: makes the file's bytes (the log's content read from where it
// waits) and writes them durably; `snapshot` becomes the new one on success, the
// exchange log gets its content back on failure.
WRITE_RESULT StoreSnapshot(PENDING_SNAPSHOT &pending, WAREHOUSE_HISTORY &snapshot);
// The same without installing the snapshot: the file is written, `pending.Next` left as it is.
WRITE_RESULT WriteSnapshotFile(PENDING_SNAPSHOT &pending);

} // namespace history
