#include "base/ini_file.h"

#include "base/codepage.h"
#include "base/file.h"
#include "base/text_numbers.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <utility>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

constexpr char kDateTimeFormat[] = "dd.MM.yyyy HH:mm:ss";

char FoldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

std::string_view SectionKey(std::string_view name)
{
    return name.empty() ? kIniNoNameSection : name;
}

std::string_view TrimRightBlanks(std::string_view s, std::size_t keep = 0)
{
    std::size_t n = s.size();
    while (n > keep && s[n - 1] == ' ')
        --n;
    return s.substr(0, n);
}

QDateTime ParseDateTime(const std::string &text)
{
    const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed();
    static const char *const kForms[] = {"dd.MM.yyyy HH:mm:ss", "dd.MM.yyyy H:mm:ss", "d.M.yyyy H:mm:ss",
                                         "dd.MM.yyyy HH:mm", "dd.MM.yyyy H:mm"};
    for (const char *form : kForms) {
        const QDateTime dt = QDateTime::fromString(s, QString::fromLatin1(form));
        if (dt.isValid())
            return dt;
    }
    const QDate date = QDate::fromString(s, QStringLiteral("dd.MM.yyyy"));
    if (date.isValid())
        return QDateTime(date, QTime(0, 0));
    QDateTime iso = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!iso.isValid())
        iso = QDateTime::fromString(s, Qt::ISODate);
    return iso;
}

// What one value, key or section name becomes on disk: line breaks and NUL
// would split it into several lines, so they turn into blanks; "]" would end
// a section name early and "=" would end a key early.
void AppendSanitized(std::string &out, std::string_view text, char forbidden)
{
    const std::size_t start = out.size();
    out.append(text);
    for (std::size_t i = start; i < out.size(); ++i) {
        char &c = out[i];
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
        else if (c == forbidden)
            c = '_';
    }
}

} // namespace

bool IniNameEquals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    }
    return true;
}

// ---- TIniParam ----

TIniParam::TIniParam(int value)
{
    Own({}, IntToText(value));
}

TIniParam &TIniParam::operator=(const TIniParam &other)
{
    if (this != &other)
        Own(other.GetName(), other.GetValue());
    return *this;
}

TIniParam &TIniParam::operator=(TIniParam &&other) noexcept
{
    if (this != &other) {
        Free();
        text_ = other.text_;
        nameSize_ = other.nameSize_;
        valueSize_ = other.valueSize_;
        own_ = other.own_;
        other.Forget();
    }
    return *this;
}

void TIniParam::Own(std::string_view name, std::string_view value)
{
    if (name.size() > UINT32_MAX || value.size() > MaxValueSize)
        throw std::length_error("INI value of 2 GiB or more");
    // Made whole before the old text goes: name or value may be a view of it.
    char *text = nullptr;
    if (!name.empty() || !value.empty()) {
        text = new char[name.size() + value.size()];
        if (!name.empty())
            std::memcpy(text, name.data(), name.size());
        if (!value.empty())
            std::memcpy(text + name.size(), value.data(), value.size());
    }
    Free();
    text_ = text;
    nameSize_ = static_cast<std::uint32_t>(name.size());
    valueSize_ = static_cast<std::uint32_t>(value.size());
    own_ = text != nullptr;
}

// ---- TIniSection ----

TIniSection::~TIniSection()
{
    // The file's store outlives its sections: what these params hold of their own goes now.
    if (InLoadStore())
        std::fill(params_, params_ + count_, TIniParam());
}

TIniParam *TIniSection::GetParam(int index)
{
    if (index < 0 || index >= ParamCount())
        return nullptr;
    return &params_[static_cast<std::size_t>(index)];
}

const TIniParam *TIniSection::GetParam(int index) const
{
    return const_cast<TIniSection *>(this)->GetParam(index);
}

TIniParam *TIniSection::FindParam(std::string_view key)
{
    for (std::size_t i = 0; i < count_; ++i) {
        if (params_[i].NameIs(key))
            return &params_[i];
    }
    return nullptr;
}

const TIniParam *TIniSection::FindParam(std::string_view key) const
{
    return const_cast<TIniSection *>(this)->FindParam(key);
}

TIniParam &TIniSection::Append(TIniParam param)
{
    if (InLoadStore()) {
        // The first growth: the section takes its params out of the file's store.
        own_.reserve(count_ + 1);
        std::move(params_, params_ + count_, std::back_inserter(own_));
    }
    own_.push_back(std::move(param));
    params_ = own_.data();
    count_ = own_.size();
    return own_.back();
}

TIniParam &TIniSection::AddParam(TIniParam param)
{
    TIniParam &added = Append(std::move(param));
    Touch();
    return added;
}

void TIniSection::Touch()
{
    if (owner_)
        owner_->SetModified(true);
}

std::string TIniSection::ReadString(std::string_view key, std::string_view def) const
{
    const TIniParam *p = FindParam(key);
    return std::string(p ? p->GetValue() : def);
}

void TIniSection::WriteString(std::string_view key, std::string_view value)
{
    Touch();
    if (TIniParam *p = FindParam(key)) {
        p->SetValue(value);
        return;
    }
    Append(TIniParam(key, value));
}

int TIniSection::ReadInteger(std::string_view key, int def) const
{
    const TIniParam *p = FindParam(key);
    return p ? AnsiToInt(p->GetValue()) : def;
}

void TIniSection::WriteInteger(std::string_view key, int value)
{
    WriteString(key, IntToText(value));
}

bool TIniSection::ReadBool(std::string_view key, bool def) const
{
    const TIniParam *p = FindParam(key);
    return p ? AnsiToInt(p->GetValue()) != 0 : def;
}

void TIniSection::WriteBool(std::string_view key, bool value)
{
    WriteString(key, value ? "1" : "0");
}

double TIniSection::ReadFloat(std::string_view key, double def) const
{
    const TIniParam *p = FindParam(key);
    return p ? CStrToDouble(p->GetValue()) : def;
}

void TIniSection::WriteFloat(std::string_view key, double value)
{
    WriteString(key, FloatToTextC(value));
}

QDateTime TIniSection::ReadDateTime(std::string_view key, const QDateTime &def) const
{
    const TIniParam *p = FindParam(key);
    if (!p)
        return def;
    const QDateTime dt = ParseDateTime(std::string(p->GetValue()));
    return dt.isValid() ? dt : def;
}

void TIniSection::WriteDateTime(std::string_view key, const QDateTime &value)
{
    WriteString(key, value.toString(QString::fromLatin1(kDateTimeFormat)).toStdString());
}

// ---- TFastIniFile ----

TFastIniFile::TFastIniFile(std::string fileName, bool noLoad) : fileName_(std::move(fileName))
{
    if (!noLoad)
        Load();
}

TFastIniFile::~TFastIniFile()
{
    if (modified_ && !loadFailed_)
        Save();
}

std::string TFastIniFile::ErrorText() const
{
    if (!error_)
        return {};
    if (notRegular_)
        return "не является обычным файлом";
    return std::strerror(lastErrno_);
}

void TFastIniFile::Fail(int err)
{
    error_ = true;
    lastErrno_ = err;
}

char *TFastIniFile::KeepText(std::size_t size)
{
    if (size > textLeft_) {
        // Blocks of a size that tens of thousands of pairs share; a longer pair gets one of
        // its own.
        constexpr std::size_t BlockSize = 1024 * 1024;
        const std::size_t n = std::max(size, BlockSize);
        textBlocks_.push_back(std::make_unique_for_overwrite<char[]>(n));
        textAt_ = textBlocks_.back().get();
        textLeft_ = n;
    }
    char *const start = textAt_;
    textAt_ += size;
    textLeft_ -= size;
    return start;
}

TFastIniFile::ParamBlock::ParamBlock(std::size_t n)
    : at(static_cast<TIniParam *>(::operator new(n * sizeof(TIniParam)))), size(n)
{
}

TFastIniFile::ParamBlock::ParamBlock(ParamBlock &&other) noexcept
    : at(std::exchange(other.at, nullptr)), size(std::exchange(other.size, 0)), used(std::exchange(other.used, 0))
{
}

TFastIniFile::ParamBlock::~ParamBlock()
{
    if (at) {
        std::destroy_n(at, used);
        ::operator delete(at);
    }
}

TIniParam &TFastIniFile::KeepParam(TIniParam *&run, std::size_t count, TIniParam param)
{
    if (paramBlocks_.empty() || paramBlocks_.back().used == paramBlocks_.back().size) {
        constexpr std::size_t BlockParams = 32 * 1024;
        paramBlocks_.emplace_back(std::max(2 * (count + 1), BlockParams));
        ParamBlock &block = paramBlocks_.back();
        // The section's run so far moves along: its params stay side by side.
        if (count != 0) {
            std::uninitialized_move_n(run, count, block.at);
            block.used = count;
        }
        run = block.at;
    } else if (count == 0) {
        run = paramBlocks_.back().at + paramBlocks_.back().used;
    }
    ParamBlock &block = paramBlocks_.back();
    TIniParam *const made = new (block.at + block.used) TIniParam(std::move(param));
    ++block.used;
    return *made;
}

// What a parse adds to the file: its sections, and the pairs of each side by side in the
// file's store, handed to the section at its end.
struct TFastIniFile::Builder : TIniScanner {
    TFastIniFile &file;
    TIniSection *current = nullptr;
    TIniParam *run = nullptr; // the current section's params in the store
    std::size_t count = 0;
    bool tooLong = false; // a pair of 2 GiB or more was left out

    explicit Builder(TFastIniFile &f) : file(f) {}
    void Flush()
    {
        if (current && count != 0) {
            current->params_ = run;
            current->count_ = count;
        }
        run = nullptr;
        count = 0;
    }
    bool OnSection(std::string_view name, bool ascii) override
    {
        Flush();
        // The index of the names is made when a section is first looked for.
        file.sections_.push_back(
            std::make_unique<TIniSection>(ascii ? std::string(name) : Cp1251ToUtf8(name), &file));
        current = file.sections_.back().get();
        return true;
    }
    bool OnParam(std::string_view key, std::string_view value, bool ascii) override
    {
        if (!current) // keys before the first section belong to none
            return true;
        // ASCII text is the same in code page 1251 and UTF-8: copied as it was read; other
        // text in its UTF-8 form. The value follows the key.
        const std::size_t keySize = ascii ? key.size() : Cp1251ToUtf8Size(key);
        const std::size_t valueSize = ascii ? value.size() : Cp1251ToUtf8Size(value);
        if (keySize > UINT32_MAX || valueSize > TIniParam::MaxValueSize) {
            tooLong = true;
            return true;
        }
        char *const text = file.KeepText(keySize + valueSize);
        if (ascii) {
            std::memcpy(text, key.data(), keySize);
            std::memcpy(text + keySize, value.data(), valueSize);
        } else {
            Cp1251ToUtf8Into(value, Cp1251ToUtf8Into(key, text));
        }
        file.KeepParam(run, count,
                       TIniParam(TIniParam::View{}, text, static_cast<std::uint32_t>(keySize),
                                 static_cast<std::uint32_t>(valueSize)));
        ++count;
        return true;
    }
};

void TFastIniFile::Load()
{
    Guard hold(mutex_);
    struct stat what {
    };
    if (::stat(fileName_.c_str(), &what) == 0 && !S_ISREG(what.st_mode)) {
        // Only a regular file holds settings: opening a FIFO would wait for a writer
        // that never comes, a device would be read without end.
        Fail(S_ISDIR(what.st_mode) ? EISDIR : EINVAL);
        notRegular_ = true;
        loadFailed_ = true;
        return;
    }
    TFile file;
    if (!file.Open(fileName_, FileAccessRead, FileShareRead, TFileDisposition::OpenAlways)) {
        Fail(static_cast<int>(file.LastError()));
        // Nothing to protect when there is no file at all (a missing folder);
        // anything else that exists but cannot be read must not be replaced.
        struct stat st {
        };
        loadFailed_ = ::stat(fileName_.c_str(), &st) == 0 || errno != ENOENT;
        return;
    }
    Builder builder(*this);
    byNameValid_ = false;
    byName_.clear();
    int err = ScanIniFile(file.Handle(), builder);
    builder.Flush();
    // A pair this object cannot hold: the file is not the object's to write.
    if (err == 0 && builder.tooLong)
        err = EFBIG;
    if (err != 0) {
        Fail(err);
        loadFailed_ = true;
        return;
    }
    modified_ = false;
}

namespace
{

// One line of code page 1251 text: where it ends (the first CR or LF) and
// whether any byte in it is above 127. Eight bytes at a time while the line goes on.
const char *ScanLine(const char *p, const char *end, bool &ascii)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    std::uint64_t high = 0;
    while (end - p >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        const std::uint64_t lf = w ^ (kOnes * '\n');
        const std::uint64_t cr = w ^ (kOnes * '\r');
        // A zero byte in lf or cr marks a line break in this word.
        if ((((lf - kOnes) & ~lf) | ((cr - kOnes) & ~cr)) & kHigh)
            break;
        high |= w;
        p += 8;
    }
    unsigned char tail = 0;
    while (p < end && *p != '\r' && *p != '\n')
        tail |= static_cast<unsigned char>(*p++);
    ascii = ((high & kHigh) == 0) && tail < 0x80;
    return p;
}

} // namespace

// Lines end at any CR or LF; empty lines mean nothing, so a run of breaks is
// skipped whole. Lines are taken whole, whatever their length. The syntax
// bytes ("[", "]", "=", blank, CR, LF) are the same in code page 1251 and in
// UTF-8, so the text is parsed as it stands and only the fields that hold
// letters above ASCII are converted.
bool ScanIniBytes(std::string_view cp1251, TIniScanner &scanner)
{
    const char *p = cp1251.data();
    const char *const end = p + cp1251.size();
    while (p < end) {
        bool ascii = true;
        const char *lineEnd = ScanLine(p, end, ascii);
        std::string_view line(p, static_cast<std::size_t>(lineEnd - p));
        p = lineEnd;
        while (p < end && (*p == '\r' || *p == '\n'))
            ++p;

        std::size_t start = 0;
        while (start < line.size() && line[start] == ' ')
            ++start;
        if (start == line.size())
            continue;
        line.remove_prefix(start);

        if (line[0] == '[') {
            const auto close = line.find(']', 1);
            if (close != std::string_view::npos && close > 1 && !scanner.OnSection(line.substr(1, close - 1), ascii))
                return false;
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string_view::npos || eq == 0)
            continue;
        const std::string_view key = TrimRightBlanks(line.substr(0, eq));
        // The first character after "=" always stays, a blank included.
        const std::string_view value = TrimRightBlanks(line.substr(eq + 1), 1);
        if (!scanner.OnParam(key, value, ascii))
            return false;
    }
    return true;
}

int ScanIniFile(int fd, TIniScanner &scanner, const std::function<bool(std::uint64_t)> &afterPiece)
{
    constexpr std::size_t PieceBytes = 256 * 1024;
    std::string buffer(PieceBytes, '\0');
    std::size_t held = 0; // bytes of a line not ended yet, at the buffer's start
    std::uint64_t total = 0;
    for (bool atEnd = false; !atEnd;) {
        if (held == buffer.size())
            buffer.resize(buffer.size() * 2); // a line longer than a piece
        const ssize_t got = ::read(fd, buffer.data() + held, buffer.size() - held);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        total += static_cast<std::uint64_t>(got);
        atEnd = got == 0;
        const std::size_t have = held + static_cast<std::size_t>(got);
        // Whole lines only: up to the last line break, or everything at the end.
        std::size_t whole = have;
        if (!atEnd) {
            while (whole > 0 && buffer[whole - 1] != '\r' && buffer[whole - 1] != '\n')
                --whole;
        }
        if (!ScanIniBytes(std::string_view(buffer.data(), whole), scanner))
            return 0;
        held = have - whole;
        std::memmove(buffer.data(), buffer.data() + whole, held);
        if (afterPiece && !afterPiece(total))
            return 0;
    }
    return 0;
}

void TFastIniFile::ParseBytes(std::string_view cp1251)
{
    Guard hold(mutex_);
    Builder builder(*this);
    byNameValid_ = false;
    byName_.clear();
    ScanIniBytes(cp1251, builder);
    builder.Flush();
}

std::string TFastIniFile::ToBytes() const
{
    Guard hold(mutex_);
    std::size_t size = 0;
    for (const auto &s : sections_) {
        size += s->name_.size() + 4;
        for (const auto &p : s->Params())
            size += p.GetName().size() + p.GetValue().size() + 3;
    }
    std::string out;
    out.reserve(size);
    for (const auto &s : sections_) {
        out += '[';
        AppendSanitized(out, s->name_, ']');
        out += "]\r\n";
        for (const auto &p : s->Params()) {
            AppendSanitized(out, p.GetName(), '=');
            out += '=';
            AppendSanitized(out, p.GetValue(), '\0');
            out += "\r\n";
        }
    }
    return Utf8ToCp1251(out);
}

bool TFastIniFile::Save()
{
    Guard hold(mutex_);
    if (loadFailed_)
        return false;
    int err = 0;
    if (!ReplaceFileContents(fileName_, ToBytes(), &err)) {
        Fail(err);
        return false;
    }
    modified_ = false;
    return true;
}

namespace
{

std::string FoldedName(std::string_view name)
{
    std::string folded(name);
    for (char &c : folded)
        c = FoldAscii(c);
    return folded;
}

} // namespace

TIniSection &TFastIniFile::AppendLocked(std::string name)
{
    sections_.push_back(std::make_unique<TIniSection>(std::move(name), this));
    TIniSection &added = *sections_.back();
    if (byNameValid_)
        byName_.try_emplace(FoldedName(added.Name()), &added);
    return added;
}

TIniSection *TFastIniFile::FindLocked(std::string_view section)
{
    // A few sections are looked through faster than a name is folded and hashed.
    constexpr std::size_t Indexed = 32;
    if (sections_.size() <= Indexed) {
        const std::string_view name = SectionKey(section);
        for (auto &s : sections_)
            if (s->NameIs(name))
                return s.get();
        return nullptr;
    }
    if (!byNameValid_) {
        byName_.clear();
        for (auto &s : sections_)
            byName_.try_emplace(FoldedName(s->Name()), s.get());
        byNameValid_ = true;
    }
    const auto found = byName_.find(FoldedName(SectionKey(section)));
    return found == byName_.end() ? nullptr : found->second;
}

TIniSection &TFastIniFile::FindOrAddLocked(std::string_view section)
{
    if (TIniSection *s = FindLocked(section))
        return *s;
    return AppendLocked(std::string(SectionKey(section)));
}

bool TFastIniFile::SectionExists(std::string_view section) const
{
    return FindSection(section) != nullptr;
}

bool TFastIniFile::ValueExists(std::string_view section, std::string_view key) const
{
    Guard hold(mutex_);
    const TIniSection *s = FindSection(section);
    return s && s->HasKey(key);
}

std::string TFastIniFile::ReadString(std::string_view section, std::string_view key,
                                     std::string_view def) const
{
    Guard hold(mutex_);
    const TIniSection *s = FindSection(section);
    return s ? s->ReadString(key, def) : std::string(def);
}

void TFastIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    Guard hold(mutex_);
    FindOrAddLocked(section).WriteString(key, value);
    modified_ = true;
}

int TFastIniFile::ReadInteger(std::string_view section, std::string_view key, int def) const
{
    Guard hold(mutex_);
    const TIniSection *s = FindSection(section);
    return s ? s->ReadInteger(key, def) : def;
}

void TFastIniFile::WriteInteger(std::string_view section, std::string_view key, int value)
{
    WriteString(section, key, IntToText(value));
}

bool TFastIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const
{
    Guard hold(mutex_);
    const TIniSection *s = FindSection(section);
    return s ? s->ReadBool(key, def) : def;
}

void TFastIniFile::WriteBool(std::string_view section, std::string_view key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

double TFastIniFile::ReadFloat(std::string_view section, std::string_view key, double def) const
{
    Guard hold(mutex_);
    const TIniSection *s = FindSection(section);
    return s ? s->ReadFloat(key, def) : def;
}

void TFastIniFile::WriteFloat(std::string_view section, std::string_view key, double value)
{
    WriteString(section, key, FloatToTextC(value));
}

QDateTime TFastIniFile::ReadDateTime(std::string_view section, std::string_view key,
                                     const QDateTime &def) const
{
    Guard hold(mutex_);
    const TIniSection *s = FindSection(section);
    return s ? s->ReadDateTime(key, def) : def;
}

void TFastIniFile::WriteDateTime(std::string_view section, std::string_view key, const QDateTime &value)
{
    WriteString(section, key, value.toString(QString::fromLatin1(kDateTimeFormat)).toStdString());
}

bool TFastIniFile::EraseSection(std::string_view section)
{
    return DeleteSection(section);
}

void TFastIniFile::WriteParam(std::string_view section, std::string_view key, const TIniParam &param)
{
    WriteString(section, key, param.GetValue());
}

void TFastIniFile::WriteParam(std::string_view key, const TIniParam &param)
{
    Guard hold(mutex_);
    WriteString(currentSection_, key, param.GetValue());
}

std::string TFastIniFile::CurrentSection() const
{
    Guard hold(mutex_);
    return currentSection_;
}

void TFastIniFile::SetCurrentSection(std::string section)
{
    Guard hold(mutex_);
    currentSection_ = std::move(section);
}

TIniSection *TFastIniFile::FindSection(std::string_view section)
{
    Guard hold(mutex_);
    return FindLocked(section);
}

const TIniSection *TFastIniFile::FindSection(std::string_view section) const
{
    Guard hold(mutex_);
    return const_cast<TFastIniFile *>(this)->FindLocked(section);
}

TIniSection *TFastIniFile::GetSection(int index)
{
    Guard hold(mutex_);
    if (index < 0 || index >= static_cast<int>(sections_.size()))
        return nullptr;
    return sections_[static_cast<std::size_t>(index)].get();
}

const TIniSection *TFastIniFile::GetSection(int index) const
{
    return const_cast<TFastIniFile *>(this)->GetSection(index);
}

int TFastIniFile::SectionCount() const
{
    Guard hold(mutex_);
    return static_cast<int>(sections_.size());
}

TIniSection &TFastIniFile::AddSection(std::string_view section)
{
    Guard hold(mutex_);
    TIniSection &added = AppendLocked(std::string(SectionKey(section)));
    modified_ = true;
    return added;
}

bool TFastIniFile::DeleteSection(std::string_view section)
{
    Guard hold(mutex_);
    const std::string_view name = SectionKey(section);
    for (auto it = sections_.begin(); it != sections_.end(); ++it) {
        if ((*it)->NameIs(name)) {
            sections_.erase(it);
            byNameValid_ = false;
            modified_ = true;
            return true;
        }
    }
    return false;
}

std::vector<std::string> TFastIniFile::SectionNames() const
{
    Guard hold(mutex_);
    std::vector<std::string> names;
    names.reserve(sections_.size());
    for (const auto &s : sections_)
        names.push_back(s->name_);
    return names;
}

std::vector<std::pair<std::string, std::string>> TFastIniFile::ReadSection(std::string_view section) const
{
    Guard hold(mutex_);
    std::vector<std::pair<std::string, std::string>> pairs;
    if (const TIniSection *s = FindSection(section)) {
        pairs.reserve(s->count_);
        for (const auto &p : s->Params())
            pairs.emplace_back(p.GetName(), p.GetValue());
    }
    return pairs;
}
