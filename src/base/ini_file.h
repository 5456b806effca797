#pragma once

#include <QDateTime>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class QWidget;
class QTableView;
class TFastIniFile;

// The one lookup rule of INI names: ASCII A-Z fold, every other byte (and so
// every Cyrillic letter) compares exactly.
bool IniNameEquals(std::string_view a, std::string_view b);

// The section name that an empty name stands for.
inline constexpr std::string_view kIniNoNameSection = "NONAMED";

// What the parser sees in code page 1251 text, without building a file object: each
// section header and each key line, as views into the bytes (not converted; `ascii` tells
// that the line holds no byte above 127). A false result from either stops the scan.
class TIniScanner
{
public:
    virtual ~TIniScanner() = default;
    virtual bool OnSection(std::string_view name, bool ascii) = 0;
    virtual bool OnParam(std::string_view key, std::string_view value, bool ascii) = 0;
};
// False when the scanner stopped the scan.
bool ScanIniBytes(std::string_view cp1251, TIniScanner &scanner);
// The same over an open file read from its current position in pieces of a few hundred
// kilobytes, whole lines to the scanner, so that neither the whole file nor a list of its
// lines is ever held. `afterPiece`, when given, hears the bytes read so far after each piece
// and stops the reading by returning false. 0, or the errno of a failed read.
int ScanIniFile(int fd, TIniScanner &scanner, const std::function<bool(std::uint64_t)> &afterPiece = {});

// One key and value pair. Empty text means "absent" for both.
//
// The value's text follows the name's. A pair read from a file views the text its file keeps
// from the load; a pair that is written, copied or made by a caller holds its own. A view into
// the file stays valid while the file object lives, so a pair never outlives the section it
// belongs to. A value holds less than 2 GiB.
class TIniParam
{
public:
    static constexpr std::size_t MaxValueSize = (std::size_t{1} << 31) - 1;

    TIniParam() = default;
    TIniParam(std::string_view name, std::string_view value) { Own(name, value); }
    // A value without a name (a carrier for WriteParam).
    explicit TIniParam(std::string_view value) { Own({}, value); }
    explicit TIniParam(const std::string &value) : TIniParam(std::string_view(value)) {}
    explicit TIniParam(const char *value) : TIniParam(std::string_view(value ? value : "")) {}
    // A value without a name, the integer written "%d".
    explicit TIniParam(int value);
    TIniParam(const TIniParam &other) { Own(other.GetName(), other.GetValue()); }
    TIniParam &operator=(const TIniParam &other);
    TIniParam(TIniParam &&other) noexcept
        : text_(other.text_), nameSize_(other.nameSize_), valueSize_(other.valueSize_), own_(other.own_)
    {
        other.Forget();
    }
    TIniParam &operator=(TIniParam &&other) noexcept;
    ~TIniParam() { Free(); }

    std::string_view GetName() const { return {text_, nameSize_}; }
    void SetName(std::string_view name) { Own(name, GetValue()); }
    std::string_view GetValue() const { return {text_ + nameSize_, valueSize_}; }
    void SetValue(std::string_view value) { Own(GetName(), value); }
    bool HasName() const { return nameSize_ != 0; }
    bool HasValue() const { return valueSize_ != 0; }
    // A param without a name matches no key.
    bool NameIs(std::string_view key) const { return nameSize_ != 0 && IniNameEquals(GetName(), key); }

private:
    friend class TFastIniFile;
    struct View {};
    // The parser's pair: the name and then the value at `text`, which its file keeps.
    TIniParam(View, const char *text, std::uint32_t nameSize, std::uint32_t valueSize)
        : text_(text), nameSize_(nameSize), valueSize_(valueSize)
    {
    }
    // Throws std::length_error for a value of 2 GiB or more.
    void Own(std::string_view name, std::string_view value);
    void Free()
    {
        if (own_)
            delete[] text_;
    }
    void Forget()
    {
        text_ = nullptr;
        nameSize_ = valueSize_ = 0;
        own_ = false;
    }

    // Sixteen bytes: a file of a million lines holds a million of these.
    const char *text_ = nullptr;
    std::uint32_t nameSize_ = 0;
    std::uint32_t valueSize_ : 31 = 0;
    bool own_ : 1 = false; // text_ is the pair's own (new[])
};

// One section: its name exactly as read or given, and its params in file
// order, duplicates kept; every lookup takes the first match. A pointer to a
// param stays valid until a param is added to the same section.
//
// A section that belongs to the settings file is shared with the control
// thread: use it only while holding the file's Lock().
class TIniSection
{
public:
    explicit TIniSection(std::string name, TFastIniFile *owner = nullptr)
        : name_(std::move(name)), owner_(owner)
    {
    }
    ~TIniSection();
    TIniSection(const TIniSection &) = delete;
    TIniSection &operator=(const TIniSection &) = delete;

    const std::string &Name() const { return name_; }
    bool NameIs(std::string_view name) const { return IniNameEquals(name_, name); }

    int ParamCount() const { return static_cast<int>(count_); }
    // Null when the index is out of range.
    TIniParam *GetParam(int index);
    const TIniParam *GetParam(int index) const;
    // The first param of that key, or null.
    TIniParam *FindParam(std::string_view key);
    const TIniParam *FindParam(std::string_view key) const;
    bool HasKey(std::string_view key) const { return FindParam(key) != nullptr; }
    // Appends, also when the key is there already.
    TIniParam &AddParam(TIniParam param);
    std::span<const TIniParam> Params() const { return {params_, count_}; }

    // Typed reads and writes by the rules of TFastIniFile.
    std::string ReadString(std::string_view key, std::string_view def) const;
    void WriteString(std::string_view key, std::string_view value);
    int ReadInteger(std::string_view key, int def) const;
    void WriteInteger(std::string_view key, int value);
    bool ReadBool(std::string_view key, bool def) const;
    void WriteBool(std::string_view key, bool value);
    double ReadFloat(std::string_view key, double def) const;
    void WriteFloat(std::string_view key, double value);
    QDateTime ReadDateTime(std::string_view key, const QDateTime &def) const;
    void WriteDateTime(std::string_view key, const QDateTime &value);

private:
    friend class TFastIniFile;
    void Touch();
    TIniParam &Append(TIniParam param);
    bool InLoadStore() const { return count_ != 0 && params_ != own_.data(); }

    std::string name_;
    // The params in file order: the ones a load gave the section, in the file's store, until
    // the section first grows; from then on own_.
    TIniParam *params_ = nullptr;
    std::size_t count_ = 0;
    std::vector<TIniParam> own_;
    TFastIniFile *owner_;
};

// An INI-format file read whole at construction, served from memory and
// written whole by Save (or by the destructor when something was written).
//
// Text in memory is UTF-8; the file on disk is code page 1251 with CR LF.
//
// Failures never throw. Error() tells that an open, read or write failed.
// LoadFailed() tells that a file which exists could not be read: such an
// object never writes its file (Save refuses, the destructor does not save),
// because an empty object saved over the settings file would wipe the
// warehouse state. A missing file is created empty, as readers expect.
//
// Thread safety: every member takes the object's lock, so one save and one
// section read are each done under one hold. A caller that needs several
// reads to agree (or works with a TIniSection or TIniParam pointer) holds the
// lock across them:
//
//     auto hold = SettingsIni->Lock();
//     int a = SettingsIni->ReadInteger("Setup", "A", 0);
//     int b = SettingsIni->ReadInteger("Setup", "B", 0);
//
// The lock is recursive: members called while holding it take it again.
class TFastIniFile
{
public:
    using Mutex = std::recursive_mutex;
    using Guard = std::unique_lock<Mutex>;

    // Loads the file unless noLoad (for files about to be written from scratch).
    explicit TFastIniFile(std::string fileName, bool noLoad = false);
    // Saves when Modified, unless the load failed.
    ~TFastIniFile();
    TFastIniFile(const TFastIniFile &) = delete;
    TFastIniFile &operator=(const TFastIniFile &) = delete;

    [[nodiscard]] Guard Lock() const { return Guard(mutex_); }

    // Writes the whole content through a temporary file renamed over the old
    // one. False (old file untouched, Modified kept) on failure, and always
    // after a failed load.
    bool Save();

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;

    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    // The atol rule: a present key with a non-numeric or empty value reads 0.
    int ReadInteger(std::string_view section, std::string_view key, int def) const;
    void WriteInteger(std::string_view section, std::string_view key, int value);
    // True when the integer reading is not 0 ("true" reads false); "1"/"0".
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;
    void WriteBool(std::string_view section, std::string_view key, bool value);
    // The C-locale strtod rule ("2,5" reads 2.0); written "%f".
    double ReadFloat(std::string_view section, std::string_view key, double def) const;
    void WriteFloat(std::string_view section, std::string_view key, double value);
    // Written "dd.MM.yyyy HH:mm:ss"; also read: an hour without its leading
    // zero, a date alone (midnight) and ISO 8601. The default when missing or
    // not a valid date-time.
    QDateTime ReadDateTime(std::string_view section, std::string_view key, const QDateTime &def) const;
    void WriteDateTime(std::string_view section, std::string_view key, const QDateTime &value);

    // Removes the first section of that name; Modified only when there was one.
    bool EraseSection(std::string_view section);

    // Writes the param's value under the key (into CurrentSection without a section).
    void WriteParam(std::string_view section, std::string_view key, const TIniParam &param);
    void WriteParam(std::string_view key, const TIniParam &param);
    std::string CurrentSection() const;
    void SetCurrentSection(std::string section);

    // The section list. Pointers stay valid until that section is deleted;
    // hold Lock() while using them.
    TIniSection *FindSection(std::string_view section);
    const TIniSection *FindSection(std::string_view section) const;
    TIniSection *GetSection(int index);
    const TIniSection *GetSection(int index) const;
    int SectionCount() const;
    TIniSection &AddSection(std::string_view section);
    bool DeleteSection(std::string_view section);
    std::vector<std::string> SectionNames() const;
    // A copy of one section's pairs in file order, taken under one hold.
    std::vector<std::pair<std::string, std::string>> ReadSection(std::string_view section) const;

    // Window placement: the integer keys Left, Top, Width, Height. Restoring
    // does nothing unless the section holds "Left". Without a section name the
    // window's objectName names it.
    void SaveForm(std::string_view section, const QWidget *window);
    void RestoreForm(std::string_view section, QWidget *window) const;
    void SaveForm(const QWidget *window);
    void RestoreForm(QWidget *window) const;
    // Column widths under "<grid name>_col<n>", n from 1; without a section
    // name the grid's window's objectName names it.
    void SaveGrid(std::string_view section, const QTableView *grid);
    void RestoreGrid(std::string_view section, QTableView *grid) const;
    void SaveGrid(const QTableView *grid);
    void RestoreGrid(QTableView *grid) const;
    TFastIniFile &operator<<(const QWidget *window);
    TFastIniFile &operator<<(const QTableView *grid);
    TFastIniFile &operator>>(QWidget *window);
    TFastIniFile &operator>>(QTableView *grid);

    const std::string &FileName() const { return fileName_; }
    bool Modified() const { return modified_; }
    void SetModified(bool modified = true) { modified_ = modified; }
    bool Error() const { return error_; }
    bool LoadFailed() const { return loadFailed_; }
    // errno of the last failed open, read or write; 0 when none failed.
    int LastErrno() const { return lastErrno_; }
    // Why the last open, read or write failed, for people; empty when none failed.
    std::string ErrorText() const;

    // The parser and the writer without the disk: ParseBytes appends the
    // sections of code page 1251 text; ToBytes gives the file's content.
    void ParseBytes(std::string_view cp1251);
    std::string ToBytes() const;

private:
    void Load();
    struct Builder;
    // Room for text and for params that the file keeps for what it read: blocks, each
    // shared by many lines, rather than an allocation for each pair or section.
    char *KeepText(std::size_t size);
    // The next param of a section's run of `count` that starts at `run`, made in the store;
    // a run that outgrows its block moves to a new one, and `run` follows it.
    TIniParam &KeepParam(TIniParam *&run, std::size_t count, TIniParam param);
    // Room for params, the first `used` of them made.
    struct ParamBlock {
        TIniParam *at = nullptr;
        std::size_t size = 0;
        std::size_t used = 0;
        explicit ParamBlock(std::size_t n);
        ParamBlock(ParamBlock &&other) noexcept;
        ParamBlock &operator=(ParamBlock &&) = delete;
        ~ParamBlock();
    };
    TIniSection *FindLocked(std::string_view section);
    // Appends a section and keeps the index of the names up to date.
    TIniSection &AppendLocked(std::string name);
    TIniSection &FindOrAddLocked(std::string_view section);
    void Fail(int err);

    mutable Mutex mutex_;
    std::string fileName_;
    // What the read pairs are: their UTF-8 text, and the params of each read section, side
    // by side. A section's params stay here until it grows. Before the sections, which
    // clear their params here as they go.
    std::vector<std::unique_ptr<char[]>> textBlocks_;
    char *textAt_ = nullptr;
    std::size_t textLeft_ = 0;
    std::vector<ParamBlock> paramBlocks_;
    std::vector<std::unique_ptr<TIniSection>> sections_;
    // The first section of each name (ASCII letters folded), for files of many sections;
    // made at the first lookup after a section was deleted.
    std::unordered_map<std::string, TIniSection *> byName_;
    bool byNameValid_ = true;
    std::string currentSection_;
    std::atomic<bool> modified_{false};
    std::atomic<bool> error_{false};
    std::atomic<bool> loadFailed_{false};
    std::atomic<int> lastErrno_{0};
    std::atomic<bool> notRegular_{false}; // the path names a FIFO, device or folder
};
