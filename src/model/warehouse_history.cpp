#include "model/warehouse_history.h"

#include "base/codepage.h"
#include "base/data_folder.h"
#include "base/file.h"
#include "base/ini_file.h"
#include "base/text_numbers.h"
#include "model/warehouse_state.h"

#include <QDir>
#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace history
{

namespace
{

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

bool FileNameLess(std::string_view a, std::string_view b)
{
    int ka[4], kb[4];
    const bool pa = ParseFileName(a, &ka[0], &ka[1], &ka[2], &ka[3]);
    const bool pb = ParseFileName(b, &kb[0], &kb[1], &kb[2], &kb[3]);
    if (pa && pb)
        return std::lexicographical_compare(ka, ka + 4, kb, kb + 4);
    if (pa != pb)
        return pa;
    return a < b;
}

std::vector<std::string_view> SplitLogPieces(std::string_view bytes)
{
    std::vector<std::string_view> pieces;
    SplitLogPieces(bytes, pieces);
    return pieces;
}

namespace
{

// The first byte below 32 (unsigned, so Cyrillic bytes never count) in [from, to), or to.
// Sixteen bytes at a time where the processor has SSE2: a byte is below 32 exactly when the
// smaller of it and 31 (unsigned) is the byte itself. Then eight at a time: a word holds
// such a byte exactly when (x - 0x20..20) & ~x & 0x80..80 is not zero (a byte of 128 or
// more has its top bit set and is masked off by ~x).
size_t FirstControlByte(const char *bytes, size_t from, size_t to)
{
    size_t i = from;
#if defined(__SSE2__)
    const __m128i below = _mm_set1_epi8(31);
    for (; i + 16 <= to; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i));
        const unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(x, below), x)));
        if (hits != 0)
            return i + static_cast<size_t>(std::countr_zero(hits));
    }
#endif
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    for (; i + 8 <= to; i += 8) {
        std::uint64_t x;
        std::memcpy(&x, bytes + i, 8);
        if (((x - ones * 32) & ~x & (ones * 0x80)) != 0)
            break;
    }
    while (i < to && static_cast<unsigned char>(bytes[i]) >= 32)
        ++i;
    return i;
}

// The longest look past a piece's start NextLogPiece takes: the piece, then its line break.
constexpr size_t kLogPieceLookAhead = kLogPieceBytes + 2;

// The piece of the log's n bytes that starts at `start` (start < n): it ends at *cut (empty
// when that is start); returns where the next one starts. One line read of at most 255
// bytes: ordinary bytes up to CR or LF, then the line break (at most two of CR and LF). The
// piece is cut at the first control byte (unsigned, so Cyrillic bytes stay); CR and LF are
// control bytes, so the line goes on from the cut, not from its start.
size_t NextLogPiece(const char *bytes, size_t start, size_t n, size_t *cut)
{
    const size_t limit = std::min(n, start + kLogPieceBytes);
    *cut = FirstControlByte(bytes, start, limit);
    size_t i = *cut;
    while (i < limit && bytes[i] != '\r' && bytes[i] != '\n')
        ++i;
    for (int breaks = 0; breaks < 2 && i < n && (bytes[i] == '\r' || bytes[i] == '\n'); ++breaks)
        ++i;
    return i;
}

// The longest [Log] line: its number, '=', a piece, CR LF.
constexpr size_t kLogLineRoom = 24 + 1 + kLogPieceBytes + 2;
// The room "Count=<n>" CR LF takes.
constexpr size_t kLogCountRoom = 6 + IntTextRoom + 2;

// The [Log] lines "<k>=<piece>", k counting from 0. The pieces hold no byte below 32:
// nothing in them needs cleaning, and code page 1251 goes out as it came in.
class LOG_LINES
{
public:
    // The next line, for a piece of at most kLogPieceBytes, written at `at`, which has room
    // for kLogLineRoom bytes; returns its end.
    char *Put(char *at, std::string_view piece)
    {
        std::memcpy(at, digits_ + sizeof digits_ - width_, width_);
        at += width_;
        *at++ = '=';
        std::memcpy(at, piece.data(), piece.size());
        at += piece.size();
        *at++ = '\r';
        *at++ = '\n';
        ++count_;
        // The next number, in place: trailing nines become zeros, the digit before them
        // goes up (a one in front when all were nines).
        for (size_t k = sizeof digits_ - 1;; --k) {
            if (digits_[k] != '9') {
                ++digits_[k];
                break;
            }
            digits_[k] = '0';
            if (k == sizeof digits_ - width_) {
                digits_[k - 1] = '1';
                ++width_;
                break;
            }
        }
        return at;
    }
    void Append(std::string &out, std::string_view piece)
    {
        char line[kLogLineRoom];
        out.append(line, static_cast<size_t>(Put(line, piece) - line));
    }
    size_t Count() const { return count_; }

private:
    char digits_[24] = {'0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0',
                        '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0'};
    size_t width_ = 1;
    size_t count_ = 0;
};

// "Count=<count>" CR LF at `at`, which has room for kLogCountRoom bytes; returns its end.
char *PutLogCount(char *at, size_t count)
{
    std::memcpy(at, "Count=", 6);
    at = PutIntText(at + 6, static_cast<int>(count));
    *at++ = '\r';
    *at++ = '\n';
    return at;
}

void AppendLogCount(std::string &out, size_t count)
{
    char line[kLogCountRoom];
    out.append(line, static_cast<size_t>(PutLogCount(line, count) - line));
}

} // namespace

void SplitLogPieces(std::string_view bytes, std::vector<std::string_view> &pieces)
{
    pieces.clear();
    for (size_t i = 0, cut = 0; i < bytes.size();) {
        const size_t start = i;
        i = NextLogPiece(bytes.data(), start, bytes.size(), &cut);
        if (cut > start)
            pieces.push_back(bytes.substr(start, cut - start));
    }
}

std::vector<std::string> SplitLog(std::string_view bytes)
{
    std::vector<std::string> lines;
    for (std::string_view piece : SplitLogPieces(bytes))
        lines.push_back(Cp1251ToUtf8(piece));
    return lines;
}

bool ReadLogBytes(const std::string &path, std::string &bytes)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bytes.clear();
    struct stat st {
    };
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        bytes.reserve(static_cast<size_t>(st.st_size));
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
    return ok;
}

bool ReadLogFile(const std::string &path, std::vector<std::string> &lines)
{
    std::string bytes;
    if (!ReadLogBytes(path, bytes))
        return false;
    lines = SplitLog(bytes);
    return true;
}

bool LogIndex(std::string_view name, long long &index)
{
    if (name.empty() || name.size() > 10 || (name.size() > 1 && name[0] == '0'))
        return false;
    long long v = 0;
    for (char c : name) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    index = v;
    return true;
}

} // namespace history

// ---- the snapshot

namespace
{

constexpr const char *kWarehouse = "Warehouse";
constexpr const char *kLog = "Log";

void WritePallet(TFastIniFile &file, const std::string &key, const CARGO_INFO &c)
{
    file.WriteInteger(kWarehouse, key, c.Number);
    file.WriteInteger(kWarehouse, key + "Weight", c.Weight);
}

CARGO_INFO ReadPallet(const TFastIniFile &file, const std::string &key)
{
    return CARGO_INFO(file.ReadInteger(kWarehouse, key, 0), file.ReadInteger(kWarehouse, key + "Weight", 0));
}

} // namespace

void WAREHOUSE_HISTORY::Clear()
{
    Cargo.clear();
    Cost.clear();
    Problem.clear();
    SizeX = SizeY = SizeZ = Count = 0;
    DateTime = QDateTime();
    EventCargo = CARGO_INFO();
    Info.clear();
    EventLoc = WHPOS();
}

bool WAREHOUSE_HISTORY::Resize(int sizeX, int sizeY, int sizeZ)
{
    if (sizeX == SizeX && sizeY == SizeY && sizeZ == SizeZ && static_cast<int>(Cargo.size()) == Count)
        return true;
    Clear();
    // The model's own bounds: a damaged file must not make us allocate without limit.
    if (sizeX < 1 || sizeY < 1 || sizeZ < 1 || sizeX > MaxSizeX || sizeY > MaxSizeY || sizeZ > MaxSizeZ ||
        static_cast<long long>(sizeX) * sizeY * sizeZ > MaxPlaces)
        return false;
    SizeX = sizeX;
    SizeY = sizeY;
    SizeZ = sizeZ;
    Count = sizeX * sizeY * sizeZ;
    Cargo.assign(Count, CARGO_INFO());
    Cost.assign(Count, 0);
    Problem.assign(Count, 0);
    return true;
}

void WAREHOUSE_HISTORY::TakeSnapshot(const WAREHOUSE &model)
{
    auto hold = model.Lock();
    Resize(model.Size.x, model.Size.y, model.Size.z);
    DateTime = QDateTime::currentDateTime();
    auto take = [this](int i, const PALETA *p) {
        if (!p || p->Kind == PALETA::KindUnused) {
            Cargo[i] = CARGO_INFO(-1, 0);
            Cost[i] = 0;
            Problem[i] = 0;
        } else {
            Cargo[i] = p->Cargo;
            Cost[i] = p->Cost;
            Problem[i] = p->Problem;
        }
    };
    // Build's layout: the places in snapshot order, each where GetPlace would look for it.
    const bool regular = model.WithRegularPlaces([&](const PALETA *places, int count) {
        int i = 0;
        for (int z = 0; z < SizeZ; ++z)
            for (int x = 0; x < SizeX; ++x)
                for (int y = 0; y < SizeY; ++y, ++i) {
                    const PALETA *p = i < count ? places + i : nullptr;
                    take(i, p && p->Pos == WHPOS(x, y, z) ? p : nullptr);
                }
    });
    if (!regular)
        for (int z = 0; z < SizeZ; ++z)
            for (int x = 0; x < SizeX; ++x)
                for (int y = 0; y < SizeY; ++y)
                    take(IndexOf(x, y, z), model.GetPlace(WHPOS(x, y, z)));
    LoadingCargo = model.Loading1.Cargo;
    Loading2Cargo = model.Loading2.Cargo;
    GripperCargo = model.Gripper.Cargo;
    EventCargo = CARGO_INFO();
    EventLoc = WHPOS();
}

bool WAREHOUSE_HISTORY::ApplyTo(WAREHOUSE &model) const
{
    auto hold = model.Lock();
    if (model.Size.x != SizeX || model.Size.y != SizeY || model.Size.z != SizeZ)
        return false;
    for (int z = 0; z < SizeZ; ++z)
        for (int x = 0; x < SizeX; ++x)
            for (int y = 0; y < SizeY; ++y) {
                const int i = IndexOf(x, y, z);
                PALETA *p = model.GetPlace(WHPOS(x, y, z));
                if (!p || !InRange(i) || Cargo[i].Number < 0)
                    continue;
                p->SetCargo(Cargo[i].Number, Cargo[i].Weight);
                p->Cost = Cost[i];
                p->Problem = Problem[i];
            }
    return true;
}

bool WAREHOUSE_HISTORY::Equals(const WAREHOUSE &model) const
{
    auto hold = model.Lock();
    if (model.Size.x != SizeX || model.Size.y != SizeY || model.Size.z != SizeZ ||
        static_cast<int>(Cargo.size()) != Count)
        return false;
    for (int z = 0; z < SizeZ; ++z)
        for (int x = 0; x < SizeX; ++x)
            for (int y = 0; y < SizeY; ++y) {
                const CARGO_INFO &c = Cargo[IndexOf(x, y, z)];
                const PALETA *p = model.GetPlace(WHPOS(x, y, z));
                if (!p || p->Kind == PALETA::KindUnused) {
                    if (c.Number != -1)
                        return false;
                } else if (c.Number != p->Cargo.Number || c.Weight != p->Cargo.Weight) {
                    return false;
                }
            }
    return LoadingCargo.Number == model.Loading1.Cargo.Number &&
           Loading2Cargo.Number == model.Loading2.Cargo.Number &&
           GripperCargo.Number == model.Gripper.Cargo.Number;
}

CARGO_INFO WAREHOUSE_HISTORY::CargoAt(int index) const
{
    return InRange(index) ? Cargo[index] : CARGO_INFO();
}

int WAREHOUSE_HISTORY::CostAt(int index) const
{
    return InRange(index) && index < static_cast<int>(Cost.size()) ? Cost[index] : 0;
}

void WAREHOUSE_HISTORY::SetCostAt(int index, int value)
{
    if (InRange(index) && index < static_cast<int>(Cost.size()))
        Cost[index] = value;
}

int WAREHOUSE_HISTORY::ProblemAt(int index) const
{
    return InRange(index) && index < static_cast<int>(Problem.size()) ? Problem[index] : 0;
}

void WAREHOUSE_HISTORY::SetProblemAt(int index, int value)
{
    if (InRange(index) && index < static_cast<int>(Problem.size()))
        Problem[index] = value;
}

CARGO_INFO WAREHOUSE_HISTORY::GetCargo(int x, int y, int z) const
{
    return InGrid(x, y, z) ? CargoAt(IndexOf(x, y, z)) : CARGO_INFO();
}

int WAREHOUSE_HISTORY::GetCost(int x, int y, int z) const
{
    return InGrid(x, y, z) ? CostAt(IndexOf(x, y, z)) : 0;
}

int WAREHOUSE_HISTORY::GetProblem(int x, int y, int z) const
{
    return InGrid(x, y, z) ? ProblemAt(IndexOf(x, y, z)) : 0;
}

void WAREHOUSE_HISTORY::Save(TFastIniFile &file, const std::vector<std::string> *logLines) const
{
    auto hold = file.Lock();
    WritePosTriple(WHPOS(SizeX, SizeY, SizeZ), file, kWarehouse, "Size");
    file.WriteDateTime(kWarehouse, "DateTime", DateTime);
    file.WriteString(kWarehouse, "Info", Utf8Left(Info, InfoMax));
    WritePosTriple(EventLoc, file, kWarehouse, "EventLoc");
    WritePallet(file, "EventCargo", EventCargo);
    WritePallet(file, "LoadingCargo", LoadingCargo);
    WritePallet(file, "Loading2Cargo", Loading2Cargo);
    WritePallet(file, "ZahvatCargo", GripperCargo);

    std::vector<int> cargo(SizeY), weight(SizeY), crit(SizeY);
    for (int z = 0; z < SizeZ; ++z)
        for (int x = 0; x < SizeX; ++x) {
            for (int y = 0; y < SizeY; ++y) {
                const CARGO_INFO c = GetCargo(x, y, z);
                cargo[y] = c.Number;
                weight[y] = c.Weight;
                crit[y] = GetCost(x, y, z);
            }
            const std::string section = state::RowSection(z, x);
            file.WriteString(section, "Cargo", state::IntListText(cargo));
            file.WriteString(section, "Weight", state::IntListText(weight));
            if (WriteCrit)
                file.WriteString(section, "Crit", state::IntListText(crit));
        }

    if (logLines) {
        // Appended directly: a long log would cost a key search per line otherwise.
        file.EraseSection(kLog);
        TIniSection &log = file.AddSection(kLog);
        for (size_t i = 0; i < logLines->size(); ++i)
            log.AddParam(TIniParam(std::to_string(i), (*logLines)[i]));
        log.WriteInteger("Count", static_cast<int>(logLines->size()));
    }
}

namespace
{

// As the settings file's writer puts a name or value on disk: line breaks and NUL
// become blanks, the character that would end it early becomes "_".
void AppendClean(std::string &out, std::string_view text, char forbidden)
{
    const size_t start = out.size();
    out.append(text);
    for (size_t i = start; i < out.size(); ++i) {
        char &c = out[i];
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
        else if (c == forbidden)
            c = '_';
    }
}

// Rows are formatted straight into the string's room, a row at a time.
char *PutText(char *at, std::string_view text)
{
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

} // namespace

std::string WAREHOUSE_HISTORY::FileBytes(const std::vector<std::string_view> *logPieces) const
{
    std::string out;
    FileBytes(out, logPieces);
    return out;
}

void WAREHOUSE_HISTORY::FileBytes(std::string &out, const std::vector<std::string_view> *logPieces) const
{
    // Names and numbers are ASCII, the same in code page 1251; only Info is converted.
    out.clear();
    // Room for a row's longest text: the rows are formatted in place (below).
    const size_t rowRoom =
        64 + static_cast<size_t>(std::max(SizeY, 0)) * (IntTextRoom + 1) * (WriteCrit ? 3 : 2);
    size_t size =
        512 + rowRoom +
        static_cast<size_t>(SizeX) * SizeZ * (40 + static_cast<size_t>(SizeY) * (WriteCrit ? 24 : 16));
    if (logPieces)
        for (std::string_view p : *logPieces)
            size += p.size() + 10;
    out.reserve(size);
    auto key = [&out](std::string_view name, std::string_view value) {
        AppendClean(out, name, '=');
        out += '=';
        AppendClean(out, value, '\0');
        out += "\r\n";
    };
    auto number = [&key](std::string_view name, int value) { key(name, std::to_string(value)); };
    auto triple = [&key](std::string_view name, const WHPOS &p) {
        key(name, std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z));
    };
    auto pallet = [&number](const std::string &name, const CARGO_INFO &c) {
        number(name, c.Number);
        number(name + "Weight", c.Weight);
    };

    out += "[Warehouse]\r\n";
    triple("Size", WHPOS(SizeX, SizeY, SizeZ));
    key("DateTime", DateTime.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")).toStdString());
    key("Info", Utf8ToCp1251(Utf8Left(Info, InfoMax)));
    triple("EventLoc", EventLoc);
    pallet("EventCargo", EventCargo);
    pallet("LoadingCargo", LoadingCargo);
    pallet("Loading2Cargo", Loading2Cargo);
    pallet("ZahvatCargo", GripperCargo);

    // The rows as Save writes them: a place beyond the lists reads as CargoAt and CostAt
    // read it. The section names hold digits only, so nothing in them needs cleaning.
    const int cargoEnd = static_cast<int>(std::min<size_t>(std::max(Count, 0), Cargo.size()));
    const int costEnd = static_cast<int>(std::min<size_t>(cargoEnd, Cost.size()));
    int i = 0; // IndexOf(x, 0, z)
    for (int z = 0; z < SizeZ; ++z)
        for (int x = 0; x < SizeX; ++x, i += SizeY) {
            const size_t at = out.size();
            out.resize(at + rowRoom);
            char *w = out.data() + at;
            w = PutText(w, "[Row");
            w = PutIntText(w, z);
            *w++ = '_';
            w = PutIntText(w, x);
            w = PutText(w, "]\r\nCargo=");
            for (int k = i; k < i + SizeY; ++k) {
                w = PutIntText(w, k < cargoEnd ? Cargo[k].Number.Load() : 0);
                *w++ = ',';
            }
            w -= SizeY > 0; // no comma after the last
            w = PutText(w, "\r\nWeight=");
            for (int k = i; k < i + SizeY; ++k) {
                w = PutIntText(w, k < cargoEnd ? Cargo[k].Weight.Load() : 0);
                *w++ = ',';
            }
            w -= SizeY > 0; // no comma after the last
            w = PutText(w, "\r\n");
            if (WriteCrit) {
                w = PutText(w, "Crit=");
                for (int k = i; k < i + SizeY; ++k) {
                    w = PutIntText(w, k < costEnd ? Cost[k] : 0);
                    *w++ = ',';
                }
                w -= SizeY > 0; // no comma after the last
                w = PutText(w, "\r\n");
            }
            out.resize(static_cast<size_t>(w - out.data()));
        }

    if (logPieces) {
        out += "[Log]\r\n";
        history::LOG_LINES lines;
        for (std::string_view piece : *logPieces)
            lines.Append(out, piece);
        history::AppendLogCount(out, lines.Count());
    }
}

bool WAREHOUSE_HISTORY::Load(TFastIniFile &file, std::vector<std::string> *lines)
{
    auto hold = file.Lock();
    Clear();
    WHPOS size;
    if (!ReadPosTriple(size, file, kWarehouse, "Size"))
        return false;
    if (size.x <= 0 || size.y <= 0 || size.z <= 0 || !Resize(size.x, size.y, size.z))
        return false;
    DateTime = file.ReadDateTime(kWarehouse, "DateTime", QDateTime());
    Info = Utf8Left(file.ReadString(kWarehouse, "Info", ""), InfoMax);
    ReadPosTriple(EventLoc, file, kWarehouse, "EventLoc");
    EventCargo = ReadPallet(file, "EventCargo");
    LoadingCargo = ReadPallet(file, "LoadingCargo");
    Loading2Cargo = ReadPallet(file, "Loading2Cargo");
    GripperCargo = ReadPallet(file, "ZahvatCargo");

    for (int z = 0; z < SizeZ; ++z)
        for (int x = 0; x < SizeX; ++x) {
            const TIniSection *row = file.FindSection(state::RowSection(z, x));
            if (!row)
                return false;
            const std::vector<int> cargo = state::ParseIntList(row->ReadString("Cargo", ""));
            if (static_cast<int>(cargo.size()) < SizeY)
                return false;
            const std::vector<int> weight = state::ParseIntList(row->ReadString("Weight", ""));
            const std::vector<int> crit = state::ParseIntList(row->ReadString("Crit", ""));
            for (int y = 0; y < SizeY; ++y) {
                const int i = IndexOf(x, y, z);
                Cargo[i] = CARGO_INFO(cargo[y], y < static_cast<int>(weight.size()) ? weight[y] : 0);
                Cost[i] = y < static_cast<int>(crit.size()) ? crit[y] : 0;
            }
        }

    if (lines) {
        lines->clear();
        const TIniSection *log = file.FindSection(kLog);
        if (log) {
            const long long count = log->ReadInteger("Count", 0);
            // The keys "0" .. "Count-1" in order, the first of a duplicated key winning.
            std::map<long long, std::string_view> byIndex;
            for (const TIniParam &p : log->Params()) {
                long long index;
                if (history::LogIndex(p.GetName(), index) && index < count)
                    byIndex.emplace(index, p.GetValue());
            }
            lines->reserve(byIndex.size());
            for (const auto &[index, value] : byIndex)
                if (!value.empty())
                    lines->emplace_back(value);
        }
    }
    return true;
}

// ---- writing a snapshot file

namespace history
{

namespace
{

constexpr int MaxSequence = 10000;

// The first name of the second from `sequence` on that no file has yet. The file
// itself is made only when the snapshot is written, and only under a name still free.
bool FreeName(const std::string &folder, const LocalTime &t, int &sequence, std::string *path,
              std::string *error)
{
    for (; sequence <= MaxSequence; ++sequence) {
        std::string candidate = folder + FileName(t, sequence);
        struct stat st {
        };
        if (::lstat(candidate.c_str(), &st) != 0) {
            *path = candidate;
            if (errno == ENOENT)
                return true;
            *error = std::string("не удалось создать файл: ") + std::strerror(errno);
            return false;
        }
    }
    *error = "слишком много снимков в одну секунду";
    return false;
}

// Names the written `file` durably as `path`; when another file took that name meanwhile,
// as the next free one of the second.
bool CreateUnderFreeName(const std::string &folder, const LocalTime &t, int &sequence, std::string &path,
                         NEW_DURABLE_FILE &file, int *err)
{
    bool written = file.Create(path, err);
    while (!written && *err == EEXIST && ++sequence <= MaxSequence) {
        std::string why;
        if (!FreeName(folder, t, sequence, &path, &why))
            break;
        written = file.Create(path, err);
    }
    return written;
}

// The [Log] section written as the log's bytes are read, a cache-sized piece at a time:
// the same lines FileBytes writes for SplitLogPieces of all the bytes at once. The pieces
// are cut where the bytes stand; only the few bytes at the end of a read whose line goes on
// in the next wait in `carry`. The lines go straight into `out`, sized once for a write's
// worth and a line more, and out to the file whenever a write's worth has gathered. `carry`
// and `out` are the caller's buffers, kept from one file to the next.
class LOG_SECTION
{
public:
    LOG_SECTION(NEW_DURABLE_FILE &file, std::string &carry, std::string &out)
        : file_(file), carry_(carry), out_(out)
    {
        carry_.clear();
        out_.resize(kSyscallPiece + kLogLineRoom + kLogCountRoom);
        at_ = out_.data();
    }
    // False once the file refused a write.
    bool Feed(std::string_view bytes)
    {
        if (bytes.empty())
            return ok_;
        if (!started_) {
            started_ = true;
            at_ = PutText(at_, "[Log]\r\n");
        }
        size_t from = 0;
        if (!carry_.empty()) {
            // The carried bytes with enough of these after them for every piece that starts
            // among them.
            const size_t carried = carry_.size();
            carry_.append(bytes.data(), std::min(bytes.size(), kLogPieceLookAhead));
            const size_t next = Pieces(carry_, 0, carried, false);
            if (next < carried) { // all of `bytes` is in the carry and still too few
                carry_.erase(0, next);
                return ok_;
            }
            from = next - carried;
            carry_.clear();
        }
        const size_t next = Pieces(bytes, from, bytes.size(), false);
        carry_.assign(bytes.data() + next, bytes.size() - next);
        return ok_;
    }
    // The last pieces and the count; nothing when no byte came.
    bool Finish()
    {
        if (!started_)
            return true;
        Pieces(carry_, 0, carry_.size(), true);
        carry_.clear();
        at_ = PutLogCount(at_, lines_.Count());
        Flush();
        return ok_;
    }
    bool Started() const { return started_; }

private:
    // The lines of the pieces that start before `end`, as long as their look-ahead lies
    // within the bytes (to the end at the last); where the next piece starts.
    size_t Pieces(std::string_view bytes, size_t i, size_t end, bool atEnd)
    {
        const size_t n = bytes.size();
        char *const full = out_.data() + kSyscallPiece;
        size_t cut = 0;
        while (i < end && (atEnd || n - i >= kLogPieceLookAhead)) {
            const size_t start = i;
            i = NextLogPiece(bytes.data(), start, n, &cut);
            if (cut > start) {
                at_ = lines_.Put(at_, bytes.substr(start, cut - start));
                if (at_ >= full)
                    Flush();
            }
        }
        return i;
    }
    void Flush()
    {
        ok_ = file_.Write(std::string_view(out_.data(), static_cast<size_t>(at_ - out_.data()))) && ok_;
        at_ = out_.data();
    }

    NEW_DURABLE_FILE &file_;
    std::string &carry_, &out_;
    char *at_ = nullptr; // the end of what waits in out_
    LOG_LINES lines_;
    bool started_ = false;
    bool ok_ = true;
};

// A model's snapshot file: its folder made and its name chosen only now, on the writer's
// thread; `fill` writes its content (false: make it again without the log's part, which
// could not be read), then the file is named as WriteSnapshotFile names it.
WRITE_RESULT CreateModelSnapshot(PENDING_SNAPSHOT &pending, const std::function<bool(NEW_DURABLE_FILE &, bool)> &fill)
{
    WRITE_RESULT result;
    pending.Sequence = 1;
    if (!QDir().mkpath(QString::fromStdString(pending.Folder))) {
        result.Path = pending.Folder;
        result.Error = "не удалось создать папку";
        return result;
    }
    if (!FreeName(pending.Folder, pending.Time, pending.Sequence, &result.Path, &result.Error))
        return result;
    auto file = std::make_unique<NEW_DURABLE_FILE>(result.Path);
    if (!fill(*file, true)) {
        file = std::make_unique<NEW_DURABLE_FILE>(result.Path);
        fill(*file, false);
    }
    int err = 0;
    result.Written =
        CreateUnderFreeName(pending.Folder, pending.Time, pending.Sequence, result.Path, *file, &err);
    if (!result.Written)
        result.Error = std::string("не удалось записать файл: ") + std::strerror(err);
    return result;
}

} // namespace

bool PrepareSnapshot(const WAREHOUSE &model, const WAREHOUSE_HISTORY &snapshot, const WRITE_CONTEXT &context,
                     const std::string &text, const WHPOS &eventPos, int eventNumber, int eventWeight,
                     bool onlyIfChanged, PENDING_SNAPSHOT &pending, WRITE_RESULT &result)
{
    result = WRITE_RESULT();
    if (onlyIfChanged && snapshot.Equals(model)) {
        result.Skipped = true;
        return false;
    }
    // The model's snapshot becomes the new one only once its file is written:
    // after a failure the next "only if changed" must still see the change.
    const LocalTime t = context.Clock ? context.Clock() : LocalNow();
    WAREHOUSE_HISTORY &next = pending.Next;
    next.WriteCrit = snapshot.WriteCrit;
    next.ShowCost = snapshot.ShowCost;
    next.TakeSnapshot(model);
    next.DateTime = QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second, t.msec));
    next.Info = Utf8Left(text, WAREHOUSE_HISTORY::InfoMax);
    next.EventLoc = eventPos;
    next.EventCargo = CARGO_INFO(eventNumber, eventWeight);

    const std::string folder = DayFolder(context.DataFolder, t);
    pending.Time = t;
    pending.Sequence = 1;
    bool named = false;
    if (QDir().mkpath(QString::fromStdString(folder))) {
        named = FreeName(folder, t, pending.Sequence, &result.Path, &result.Error);
    } else {
        result.Path = folder;
        result.Error = "не удалось создать папку";
    }
    if (!named) {
        if (context.Log)
            context.Log->Write("\nHISTORY ERROR: " + result.Path + ": " + result.Error);
        return false;
    }

    // The log moves aside under its own lock, so entries written meanwhile go
    // to the fresh file; the moved part is dropped only once the snapshot is on disk.
    SERIAL_LOG *log = context.Log;
    const std::string aside = !log                         ? std::string()
                              : !context.AsidePath.empty() ? context.AsidePath
                                                           : log->GetFileName() + ".snapshot";
    pending.Result = result;
    pending.Log = log;
    pending.Aside.clear();
    if (log && log->IsActive() && log->GetSize() > 0 && log->TakeAside(aside))
        pending.Aside = aside;
    return true;
}

WRITE_RESULT StoreSnapshot(PENDING_SNAPSHOT &pending, WAREHOUSE_HISTORY &snapshot)
{
    WRITE_RESULT result = WriteSnapshotFile(pending);
    if (result.Written)
        snapshot = std::move(pending.Next);
    return result;
}

WRITE_RESULT WriteSnapshotFile(PENDING_SNAPSHOT &pending)
{
    WRITE_RESULT result = pending.Result;
    std::string logBytes;
    std::vector<std::string_view> pieces;
    bool haveLog = false;
    if (!pending.Aside.empty()) {
        haveLog = ReadLogBytes(pending.Aside, logBytes);
        if (haveLog) {
            pieces = SplitLogPieces(logBytes);
        } else {
            if (pending.Log)
                pending.Log->PutBack(pending.Aside);
        }
    }
    int err = 0;
    const std::string bytes = pending.Next.FileBytes(haveLog ? &pieces : nullptr);
    const std::string folder = result.Path.substr(0, result.Path.rfind('/') + 1);
    NEW_DURABLE_FILE file(result.Path);
    file.Write(bytes);
    if (CreateUnderFreeName(folder, pending.Time, pending.Sequence, result.Path, file, &err)) {
        result.Written = true;
        if (haveLog)
            ::unlink(pending.Aside.c_str());
        return result;
    }
    result.Error = std::string("не удалось записать файл: ") + std::strerror(err);
    if (haveLog && pending.Log)
        pending.Log->PutBack(pending.Aside);
    if (pending.Log)
        pending.Log->Write("\nHISTORY ERROR: " + result.Path + ": " + result.Error);
    return result;
}

WRITE_RESULT WriteSnapshot(const WAREHOUSE &model, WAREHOUSE_HISTORY &snapshot, const WRITE_CONTEXT &context,
                           const std::string &text, const WHPOS &eventPos, int eventNumber, int eventWeight,
                           bool onlyIfChanged)
{
    PENDING_SNAPSHOT pending;
    WRITE_RESULT result;
    if (!PrepareSnapshot(model, snapshot, context, text, eventPos, eventNumber, eventWeight, onlyIfChanged,
                         pending, result))
        return result;
    return StoreSnapshot(pending, snapshot);
}

} // namespace history

// ---- the model's snapshot

WAREHOUSE_HISTORY &WAREHOUSE::History()
{
    if (!history_)
        history_ = std::make_shared<WAREHOUSE_HISTORY>();
    return *history_;
}

bool WAREHOUSE::WriteHistory(const std::string &text, const WHPOS &pos, int number, int weight,
                             bool onlyIfChanged)
{
    if (!PrepareHistory(text, pos, number, weight, onlyIfChanged))
        return false;
    return StoreHistory();
}

namespace
{

void PlaceChanges(WAREHOUSE_HISTORY &snap, const std::vector<history::PENDING_SNAPSHOT::PLACE> &changes)
{
    for (const auto &s : changes) {
        snap.Cargo[s.Index] = s.Cargo;
        snap.Cost[s.Index] = s.Cost;
        snap.Problem[s.Index] = s.Problem;
    }
}

} // namespace

bool WAREHOUSE::PrepareHistory(const std::string &text, const WHPOS &pos, int number, int weight,
                               bool onlyIfChanged)
{
    // Nothing here grows with the rack or the log: the places changed since the snapshot
    // before are copied over it, the log is only marked, the file is named by the writer.
    const LocalTime t = LocalNow();
    std::lock_guard hold(historyLock_);
    if (!historyTrack_)
        historyTrack_ = std::make_shared<history::MODEL_TRACK>();
    history::MODEL_TRACK &track = *historyTrack_;
    const WAREHOUSE_HISTORY &written = History();
    auto pending = std::make_shared<history::PENDING_SNAPSHOT>();
    WAREHOUSE_HISTORY &next = pending->Next;
    next.WriteCrit = written.WriteCrit;
    next.ShowCost = written.ShowCost;
    {
        auto model = Lock();
        std::vector<PALETA *> changed;
        bool all;
        {
            std::lock_guard list(changes_.Lock);
            changed.swap(changes_.Places);
            all = changes_.All;
            changes_.All = false;
        }
        // A change made from now on lists its place again, for the next snapshot.
        for (PALETA *p : changed)
            p->TakeChanged();
        // The newest snapshot taken; after a file that could not be written, the last written.
        WAREHOUSE_HISTORY &newest = track.NewestValid ? track.Newest : History();
        const bool whole = all || !track.NewestValid || written.WriteCrit || !regular_ ||
                           newest.SizeX != Size.x || newest.SizeY != Size.y || newest.SizeZ != Size.z ||
                           static_cast<long long>(places_.size()) != newest.Count ||
                           static_cast<long long>(newest.Cargo.size()) != newest.Count;
        if (whole) {
            if (onlyIfChanged && newest.Equals(*this))
                return true;
            next.TakeSnapshot(*this);
            track.Newest = next;
            track.NewestValid = true;
        } else {
            // What TakeSnapshot and Equals do, for the changed places only.
            bool differs = newest.LoadingCargo.Number != Loading1.Cargo.Number ||
                           newest.Loading2Cargo.Number != Loading2.Cargo.Number ||
                           newest.GripperCargo.Number != Gripper.Cargo.Number;
            std::vector<history::PENDING_SNAPSHOT::PLACE> &states = pending->Changes;
            states.reserve(changed.size());
            for (PALETA *p : changed) {
                const int i = static_cast<int>(p - places_.data());
                const WHPOS at(i / Size.y % Size.x, i % Size.y, i / (Size.x * Size.y));
                const bool used = p->Pos == at && p->Kind != PALETA::KindUnused;
                history::PENDING_SNAPSHOT::PLACE s{i, CARGO_INFO(-1, 0), 0, 0};
                if (used)
                    s = {i, p->Cargo, p->Cost, p->Problem};
                const CARGO_INFO &was = newest.Cargo[i];
                differs = differs || s.Cargo.Number != was.Number || (used && s.Cargo.Weight != was.Weight);
                states.push_back(s);
            }
            if (onlyIfChanged && !differs)
                return true;
            for (const auto &s : states) {
                newest.Cargo[s.Index] = s.Cargo;
                newest.Cost[s.Index] = s.Cost;
                newest.Problem[s.Index] = s.Problem;
            }
            pending->Whole = false;
            next.LoadingCargo = newest.LoadingCargo = Loading1.Cargo;
            next.Loading2Cargo = newest.Loading2Cargo = Loading2.Cargo;
            next.GripperCargo = newest.GripperCargo = Gripper.Cargo;
        }
    }
    next.DateTime = QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second, t.msec));
    next.Info = Utf8Left(text, WAREHOUSE_HISTORY::InfoMax);
    next.EventLoc = pos;
    next.EventCargo = CARGO_INFO(number, weight);
    pending->Time = t;
    pending->Folder = history::DayFolder(DataFolder, t);
    SERIAL_LOG *log = SerialLog.get();
    if (log && log->Mark(&pending->LogMark))
        pending->Marked = log;
    pendingHistory_.push_back(std::move(pending));
    return true;
}

bool WAREHOUSE::StoreHistory()
{
    std::lock_guard writer(storeLock_);
    bool ok = true;
    for (;;) {
        std::shared_ptr<history::PENDING_SNAPSHOT> pending;
        std::shared_ptr<history::MODEL_TRACK> track;
        SERIAL_LOG *log;
        {
            std::lock_guard hold(historyLock_);
            if (pendingHistory_.empty())
                return ok;
            pending = pendingHistory_.front();
            track = historyTrack_;
            // The program's log as it is now: it may have ended since the snapshot was taken.
            log = SerialLog.get();
        }
        // Everything below is the writer's own: the snapshot is taken while the next waits.
        WAREHOUSE_HISTORY &snap = *track->Writing;
        const WAREHOUSE_HISTORY &next = pending->Next;
        if (pending->Whole) {
            snap = next;
            track->BehindWhole = true;
        } else {
            PlaceChanges(snap, pending->Changes);
            if (!track->BehindWhole)
                track->Behind.insert(track->Behind.end(), pending->Changes.begin(), pending->Changes.end());
            snap.DateTime = next.DateTime;
            snap.Info = next.Info;
            snap.EventLoc = next.EventLoc;
            snap.EventCargo = next.EventCargo;
            snap.LoadingCargo = next.LoadingCargo;
            snap.Loading2Cargo = next.Loading2Cargo;
            snap.GripperCargo = next.GripperCargo;
            snap.WriteCrit = next.WriteCrit;
            snap.ShowCost = next.ShowCost;
        }
        // The log's part: what an unfinished take-over of an earlier run left aside, then
        // the log up to its mark, read and written a piece at a time. The buffers are the
        // track's, so that one file after another touches no fresh memory.
        bool haveLog = false;
        const std::string aside = log ? log->GetFileName() + ".snapshot" : std::string();
        const bool withLog = log && log == pending->Marked;
        auto fill = [&](NEW_DURABLE_FILE &file, bool logToo) {
            haveLog = false;
            snap.FileBytes(track->FileBytes, nullptr);
            if (!file.Write(track->FileBytes) || !withLog || !logToo)
                return true;
            history::LOG_SECTION section(file, track->LogBytes, track->FileBytes);
            std::string before;
            if (history::ReadLogBytes(aside, before) && !section.Feed(before))
                return true; // the file refused: naming it fails
            bool written = true;
            if (!log->ReadHead(pending->LogMark, [&](std::string_view piece) { return written = section.Feed(piece); }))
                return !written;
            haveLog = section.Started();
            section.Finish(); // a refused write fails the naming
            return true;
        };
        const history::WRITE_RESULT r = history::CreateModelSnapshot(*pending, fill);
        std::shared_ptr<WAREHOUSE_HISTORY> copy;
        if (r.Written) {
            // The log's part is dropped only now that the file is on disk.
            if (haveLog) {
                log->DropHead(pending->LogMark);
                ::unlink(aside.c_str());
            }
            // The one written becomes the model's; the one it replaces is made the next Writing.
            copy = track->BehindWhole ? std::make_shared<WAREHOUSE_HISTORY>(snap) : track->Writing;
        } else if (log) {
            log->Write("\nHISTORY ERROR: " + r.Path + ": " + r.Error);
        }
        {
            std::lock_guard hold(historyLock_);
            if (copy) {
                copy.swap(history_);
                if (!track->BehindWhole)
                    track->Writing = copy;
                historyFailure_.clear();
            } else {
                if (historyFailure_.empty())
                    historyFailureTaken_ = false; // a new run of failures is told once
                historyFailure_ = r.Path + "\n(" + r.Error + ")";
            }
            pendingHistory_.pop_front();
            // The next "only if changed" must still see what this one could not record.
            if (!r.Written && pendingHistory_.empty())
                track->NewestValid = false;
        }
        if (copy && !track->BehindWhole) {
            // Outside the lock: the replaced snapshot catches up with the one written.
            PlaceChanges(*track->Writing, track->Behind);
            track->Behind.clear();
        } else if (copy) {
            track->Behind.clear();
            track->BehindWhole = false;
        }
        ok = ok && r.Written;
    }
}

std::string WAREHOUSE::TakeHistoryFailure()
{
    std::lock_guard hold(historyLock_);
    if (historyFailure_.empty() || historyFailureTaken_)
        return {};
    historyFailureTaken_ = true;
    return historyFailure_;
}

bool WAREHOUSE::HistoryPending() const
{
    std::lock_guard hold(historyLock_);
    return !pendingHistory_.empty();
}
