// The warehouse state in the settings file and in `.wh` files: methods of
// WAREHOUSE that read and write its INI sections.

#include "model/warehouse_state.h"

#include "base/codepage.h"
#include "base/ini_file.h"
#include "base/serial_log.h"
#include "base/text_numbers.h"
#include "model/place_text.h"
#include "model/warehouse.h"

#include <algorithm>

namespace
{

constexpr const char *kWarehouse = "Warehouse";
constexpr const char *kLoading1 = "LoadingPaleta";
constexpr const char *kLoading2 = "LoadingPaleta2";
constexpr int kMaxWeight = 1000;

int Item(const std::vector<int> &items, int index, int def)
{
    return index >= 0 && index < static_cast<int>(items.size()) ? items[index] : def;
}

int LoadWeight(int weight)
{
    return weight >= 0 && weight <= kMaxWeight ? weight : 0;
}

bool NumberInRange(int number, int max)
{
    return number >= 0 && number <= max;
}

void Log(const CARGO_LOAD_REPORT &report)
{
    if (!report.Empty() && SerialLog)
        SerialLog->Write("\nSTATE: " + report.Text());
}

} // namespace

// ---- helpers

namespace state
{

namespace
{

bool IsNumberItem(std::string_view item)
{
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    size_t i = 0;
    while (i < item.size() && blank(item[i]))
        ++i;
    if (i == item.size())
        return true; // an empty item is a 0
    if (item[i] == '+' || item[i] == '-')
        ++i;
    const size_t digits = i;
    while (i < item.size() && item[i] >= '0' && item[i] <= '9')
        ++i;
    if (i == digits)
        return false;
    while (i < item.size() && blank(item[i]))
        ++i;
    return i == item.size();
}

std::vector<int> ParseList(std::string_view list, std::vector<std::string> *junk)
{
    std::vector<int> items;
    if (list.empty())
        return items;
    size_t start = 0;
    for (;;) {
        size_t comma = list.find(',', start);
        std::string_view item =
            list.substr(start, comma == std::string_view::npos ? list.npos : comma - start);
        if (junk && !IsNumberItem(item))
            junk->emplace_back(item);
        if (comma == std::string_view::npos) {
            if (!item.empty())
                items.push_back(AnsiToInt(item));
            break;
        }
        items.push_back(AnsiToInt(item));
        start = comma + 1;
    }
    return items;
}

} // namespace

std::vector<int> ParseIntList(std::string_view list)
{
    return ParseList(list, nullptr);
}

std::vector<int> ParseIntList(std::string_view list, std::vector<std::string> &junk)
{
    return ParseList(list, &junk);
}

std::string IntListText(const std::vector<int> &items)
{
    std::string out;
    out.reserve(items.size() * 4);
    for (size_t i = 0; i < items.size(); ++i) {
        if (i)
            out += ',';
        out += std::to_string(items[i]);
    }
    return out;
}

std::string RowSection(int z, int x)
{
    return "Row" + std::to_string(z) + "_" + std::to_string(x);
}

std::string StopSection(int z)
{
    return "StopZ" + std::to_string(z);
}

} // namespace state

namespace
{

std::string SizeText(const WHPOS &size)
{
    return std::to_string(size.x) + "x" + std::to_string(size.y) + "x" + std::to_string(size.z);
}

} // namespace

std::string CARGO_LOAD_REPORT::Text() const
{
    std::string out;
    if (!SetupSizeText.empty())
        out += "Неверный размер склада в разделе [Setup] (" + SetupSizeText + "), принят размер " +
               SizeText(SetupSizeUsed) + "\n";
    if (StoredSizeDamaged)
        out += "Неверный размер склада в файле (" + SizeText(StoredSize) + ")\n";
    if (Refused)
        out += "Размер склада в файле (" + SizeText(StoredSize) + ") не совпадает с размером склада (" +
               SizeText(ModelSize) + "): файл не загружен\n";
    else if (SizeDiffers)
        out += "Размер склада в файле (" + SizeText(StoredSize) + ") отличается от размера склада (" +
               SizeText(ModelSize) + ")\n";
    if (!MissingSections.empty()) {
        out += "В файле нет разделов:";
        for (const std::string &name : MissingSections)
            out += " " + name;
        out += "\n";
    }
    if (!Unread.empty())
        out += "Состояние мест не прочитано (места помечены как занятые паллетой без номера): " +
               std::to_string(Unread.size()) + "\n";
    if (!OutOfRange.empty()) {
        out += "Номера паллет вне допустимого диапазона (места помечены как проблемные):";
        for (const Stray &s : OutOfRange)
            out += " " + std::to_string(s.Number) + " (" + FloorText(s.Pos) + ", " + RowText(s.Pos) + ", " +
                   PlaceNumberText(s.Pos) + ")";
        out += "\n";
    }
    if (!Junk.empty()) {
        // A long list of damage is named by its first items.
        constexpr size_t Shown = 10;
        out += "Не числа в списках мест:";
        for (size_t i = 0; i < Junk.size() && i < Shown; ++i)
            out += (i ? "; " : " ") + Junk[i];
        if (Junk.size() > Shown)
            out += "; ещё " + std::to_string(Junk.size() - Shown);
        out += "\n";
    }
    if (!Duplicates.empty()) {
        out += "Повторяющиеся номера паллет:";
        for (int n : Duplicates)
            out += " " + std::to_string(n);
        out += "\n";
    }
    if (!out.empty())
        out.pop_back();
    return out;
}

namespace
{

// Numbers above 0 that more than one place holds, in ascending order.
std::vector<int> FindDuplicates(const WAREHOUSE &wh)
{
    // The numbers sorted, so that equal ones stand together: a tree of the 50,000 pallets of
    // a large rack cost its start a node each.
    std::vector<int> numbers;
    numbers.reserve(static_cast<size_t>(wh.PlaceCount()) + 4);
    wh.ForEachPlace([&numbers](const PALETA &p) {
        if (const int n = p.Cargo.Number; n > 0)
            numbers.push_back(n);
    });
    for (const PALETA *p : {&wh.Loading1, &wh.Loading2, &wh.UnpackerPlace, &wh.Gripper})
        if (p->Cargo.Number > 0)
            numbers.push_back(p->Cargo.Number);
    std::sort(numbers.begin(), numbers.end());
    std::vector<int> out;
    for (size_t i = 1; i < numbers.size(); ++i)
        if (numbers[i] == numbers[i - 1] && (out.empty() || out.back() != numbers[i]))
            out.push_back(numbers[i]);
    return out;
}

// A stored number the model cannot have is kept (the place is occupied by
// something) and the place marked as a problem, so it is neither chosen for a
// new pallet nor taken for free.
void MarkStrays(WAREHOUSE &wh, CARGO_LOAD_REPORT *report)
{
    const int max = wh.GetMaxCargoNumber();
    for (int i = 0, n = wh.PlaceCount(); i < n; ++i) {
        PALETA *p = wh.GetPlaceByIndex(i);
        if (!p || NumberInRange(p->Cargo.Number, max))
            continue;
        p->Problem = 1;
        if (report)
            report->OutOfRange.push_back({p->Pos, p->Cargo.Number});
    }
}

} // namespace

// The model's lock and the file's lock are never held together: values are
// gathered under one and written under the other, so no order between the two
// locks can deadlock with the control thread.

namespace
{

struct RowLists {
    std::string section;
    std::vector<int> a, b, c;
};

WHPOS SizeOf(const WAREHOUSE &wh)
{
    auto hold = wh.Lock();
    return wh.Size;
}

} // namespace

// ---- saving

bool WAREHOUSE::SaveState(TFastIniFile &file)
{
    WritePosTriple(SizeOf(*this), file, kWarehouse, "Size");
    file.WriteInteger(kWarehouse, "LiftStopX", LiftStopX);
    file.WriteInteger(kWarehouse, "LoadingStopX", LoadingStopX);
    file.WriteInteger(kWarehouse, "LoadingStopY", LoadingStopY);
    file.WriteInteger(kWarehouse, "Loading2StopX", Loading2StopX);
    file.WriteInteger(kWarehouse, "Loading2StopY", Loading2StopY);
    // Kept for older readers; the unpacker always uses LoadingStopX.
    file.WriteInteger(kWarehouse, "RaspakStopX", LoadingStopX);
    file.WriteInteger(kWarehouse, "RaspakStopY", RaspakStopY);

    SaveCargo(file);
    SaveStopLists(file);
    SavePlaceKinds(file);
    SaveLoadingPallets(file);

    file.WriteInteger(kWarehouse, "LoadingAreaBoxNum", LoadingAreaBoxNum);
    file.WriteDateTime(kWarehouse, "LoadingAreaBoxNumTime", GetLoadingAreaBoxNumTime());
    file.WriteInteger(kWarehouse, "ZahvatCargoNumber", Gripper.Cargo.Number);
    file.WriteInteger(kWarehouse, "ZahvatCargoWeight", Gripper.Cargo.Weight);
    file.WriteFloat(kWarehouse, "VFromLift", VFromLift);
    file.WriteBool(kWarehouse, "NositelUseDrum", NositelUseDrum);
    file.WriteBool(kWarehouse, "UseLoadingPaleta2", UseLoadingPaleta2);
    return true;
}

bool WAREHOUSE::SaveCargo(TFastIniFile &file)
{
    WHPOS size;
    std::vector<RowLists> rows;
    {
        auto hold = Lock();
        size = Size;
        rows.reserve(static_cast<size_t>(Size.x) * Size.z);
        for (int z = 0; z < Size.z; ++z)
            for (int x = 0; x < Size.x; ++x) {
                RowLists r{state::RowSection(z, x), std::vector<int>(Size.y), std::vector<int>(Size.y),
                           std::vector<int>(Size.y)};
                for (int y = 0; y < Size.y; ++y)
                    if (const PALETA *p = GetPlace(WHPOS(x, y, z))) {
                        r.a[y] = p->Cargo.Number;
                        r.b[y] = p->Cargo.Weight;
                        r.c[y] = p->Problem;
                    }
                rows.push_back(std::move(r));
            }
    }
    WritePosTriple(size, file, kWarehouse, "Size");
    file.WriteDateTime(kWarehouse, "DateTime", QDateTime::currentDateTime());
    for (const RowLists &r : rows) {
        file.WriteString(r.section, "Cargo", state::IntListText(r.a));
        file.WriteString(r.section, "Weight", state::IntListText(r.b));
        file.WriteString(r.section, "Problem", state::IntListText(r.c));
    }
    return true;
}

void WAREHOUSE::SaveStopLists(TFastIniFile &file)
{
    std::vector<RowLists> floors;
    {
        auto hold = Lock();
        for (int z = 0; z < Size.z; ++z) {
            RowLists f{state::StopSection(z), std::vector<int>(Size.x), std::vector<int>(Size.y), {}};
            for (int x = 0; x < Size.x; ++x)
                f.a[x] = GetRowStopX(x, z);
            for (int y = 0; y < Size.y; ++y)
                f.b[y] = GetStopY(y, z);
            floors.push_back(std::move(f));
        }
    }
    for (const RowLists &f : floors) {
        file.WriteString(f.section, "StopX", state::IntListText(f.a));
        file.WriteString(f.section, "StopY", state::IntListText(f.b));
    }
}

void WAREHOUSE::SavePlaceKinds(TFastIniFile &file)
{
    std::vector<RowLists> rows;
    {
        auto hold = Lock();
        for (int z = 0; z < Size.z; ++z)
            for (int x = 0; x < Size.x; ++x) {
                RowLists r{state::RowSection(z, x),
                           std::vector<int>(Size.y, PALETA::KindNormal),
                           std::vector<int>(Size.y),
                           {}};
                for (int y = 0; y < Size.y; ++y)
                    if (const PALETA *p = GetPlace(WHPOS(x, y, z))) {
                        r.a[y] = p->Kind;
                        r.b[y] = p->Problem;
                    }
                rows.push_back(std::move(r));
            }
    }
    for (const RowLists &r : rows) {
        file.WriteString(r.section, "Pal", state::IntListText(r.a));
        file.WriteString(r.section, "Problem", state::IntListText(r.b));
    }
}

void WAREHOUSE::SaveLoadingPallets(TFastIniFile &file)
{
    file.WriteInteger(kLoading1, "Cargo", Loading1.Cargo.Number);
    file.WriteInteger(kLoading1, "Weight", Loading1.Cargo.Weight);
    file.WriteInteger(kLoading2, "Cargo", Loading2.Cargo.Number);
    file.WriteInteger(kLoading2, "Weight", Loading2.Cargo.Weight);
}

namespace
{

// Reads the row sections into the places. Every section that exists is read;
// the places the stored state had (inside its stored size, or the model's when
// the file names none) whose section or list item is missing hold a pallet of
// unknown number and are marked as problem places. A file without any row
// section and without a stored size is a new one: nothing is missing. False
// when anything was missing, or nothing was loaded: a stored size of zero, or
// of another size while `refuseOtherSize`.
bool ReadCargo(WAREHOUSE &wh, TFastIniFile &file, CARGO_LOAD_REPORT &found, bool refuseOtherSize)
{
    found = CARGO_LOAD_REPORT();
    const WHPOS size = SizeOf(wh);
    found.ModelSize = size;

    WHPOS stored(0, 0, 0);
    bool hasStored = ReadPosTriple(stored, file, kWarehouse, "Size");
    // A settings file without the key is a new one, with no stored size; a state file
    // without it has no size at all and is refused below.
    if (hasStored && !file.ValueExists(kWarehouse, "Size") && file.SectionExists("Setup"))
        hasStored = false;
    if (hasStored) {
        found.StoredSize = stored;
        if (stored.x <= 0 || stored.y <= 0 || stored.z <= 0 || stored.x > MaxSizeX || stored.y > MaxSizeY ||
            stored.z > MaxSizeZ) {
            // Zero (a missing key reads 0,0,0), negative or absurd: no size at all. A state
            // file is refused untouched; the settings file's rows are read by the model's
            // size (bounded when [Setup] was read), so no pallet is dropped, and the damage
            // is reported.
            found.StoredSizeDamaged = true;
            if (!file.SectionExists("Setup"))
                return false;
            hasStored = false;
        } else {
            found.SizeDiffers = !(stored == size);
            if (found.SizeDiffers && refuseOtherSize) {
                found.Refused = true;
                return false;
            }
        }
    }

    struct Row {
        int x, z;
        bool present;
        std::vector<int> cargo, weight, problem;
    };
    std::vector<Row> rows;
    rows.reserve(static_cast<size_t>(size.x) * size.z);
    bool anySection = false;
    for (int z = 0; z < size.z; ++z)
        for (int x = 0; x < size.x; ++x) {
            const std::string section = state::RowSection(z, x);
            Row r{x, z, file.SectionExists(section), {}, {}, {}};
            if (r.present) {
                anySection = true;
                auto list = [&](const char *key) {
                    std::vector<std::string> junk;
                    std::vector<int> items = state::ParseIntList(file.ReadString(section, key, ""), junk);
                    // Each damaged item is read by its leading number (else 0): the message
                    // says what was taken, with any control byte shown by its code.
                    for (const std::string &item : junk)
                        found.Junk.push_back(section + " " + key + ": " + ControlBytesAsCodes(item) + " (принято " +
                                             std::to_string(AnsiToInt(item)) + ")");
                    return items;
                };
                r.cargo = list("Cargo");
                r.weight = list("Weight");
                r.problem = list("Problem");
            }
            rows.push_back(std::move(r));
        }
    // The places the stored state had.
    WHPOS had = hasStored ? stored : (anySection ? size : WHPOS(0, 0, 0));
    auto inHad = [&](int x, int z) { return x < had.x && z < had.z; };
    for (const Row &r : rows)
        if (!r.present && inHad(r.x, r.z))
            found.MissingSections.push_back(state::RowSection(r.z, r.x));

    auto hold = wh.Lock();
    if (!(wh.Size == size))
        return false; // rebuilt meanwhile: the rows no longer fit
    const int max = wh.GetMaxCargoNumber();
    for (const Row &row : rows) {
        // A shorter row (a file of fewer places per row) leaves the deeper places as they are.
        const int n = std::min<int>(size.y, static_cast<int>(row.cargo.size()));
        for (int y = 0; y < n; ++y) {
            PALETA *p = wh.GetPlace(WHPOS(row.x, y, row.z));
            if (!p)
                continue;
            p->Cargo.Weight = LoadWeight(Item(row.weight, y, 0));
            p->Problem = Item(row.problem, y, 0);
            p->SetCargoNumber(row.cargo[y]);
            if (!NumberInRange(row.cargo[y], max)) {
                p->Problem = 1;
                found.OutOfRange.push_back({p->Pos, row.cargo[y]});
            }
        }
        if (!inHad(row.x, row.z))
            continue;
        // The places of the stored state beyond what the file holds: their pallets
        // are unknown. A pallet already in the model stays.
        for (int y = n; y < std::min(size.y, had.y); ++y) {
            PALETA *p = wh.GetPlace(WHPOS(row.x, y, row.z));
            if (!p)
                continue;
            p->Problem = 1;
            if (p->Cargo.Number == 0) {
                p->Cargo.Weight = 0;
                p->SetCargoNumber(UnknownCargoNumber);
            }
            found.Unread.push_back(p->Pos);
        }
    }
    found.Duplicates = FindDuplicates(wh);
    return found.MissingSections.empty() && found.Unread.empty();
}

} // namespace

// ---- loading

bool WAREHOUSE::LoadState(TFastIniFile &file, CARGO_LOAD_REPORT *report)
{
    LoadingStopX = file.ReadInteger(kWarehouse, "LoadingStopX", 90);
    Loading1.StopX = LoadingStopX.Load();
    UnpackerPlace.StopX = LoadingStopX.Load();
    LoadingStopY = file.ReadInteger(kWarehouse, "LoadingStopY", 90);
    Loading1.StopY = LoadingStopY.Load();
    Loading2StopX = file.ReadInteger(kWarehouse, "Loading2StopX", 92);
    Loading2.StopX = Loading2StopX.Load();
    Loading2StopY = file.ReadInteger(kWarehouse, "Loading2StopY", 92);
    Loading2.StopY = Loading2StopY.Load();
    RaspakStopY = file.ReadInteger(kWarehouse, "RaspakStopY", 91);
    UnpackerPlace.StopY = RaspakStopY.Load();

    // Only a settings file carries the rest of the state.
    if (!file.SectionExists("Setup"))
        return false;

    LiftStopX = file.ReadInteger(kWarehouse, "LiftStopX", 0);

    CARGO_LOAD_REPORT local;
    CARGO_LOAD_REPORT &found = report ? *report : local;
    // A settings file of another size is read by the model's sizes (a change of the
    // warehouse's size keeps the pallets of the places that still exist).
    ReadCargo(*this, file, found, false);
    found.OutOfRange.clear(); // reported once below, over the whole state
    if (!Setup().SizeDamage.empty()) {
        found.SetupSizeText = Setup().SizeDamage;
        found.SetupSizeUsed = Setup().Size;
    }
    LoadPlaceKinds(file);
    LoadStopLists(file);
    NormalizeKinds();
    LoadLoadingPallets(file);

    const QDateTime boxTime =
        file.ReadDateTime(kWarehouse, "LoadingAreaBoxNumTime", GetLoadingAreaBoxNumTime());
    SetLoadingAreaBox(file.ReadInteger(kWarehouse, "LoadingAreaBoxNum", 0), boxTime);
    Gripper.SetCargoNumber(file.ReadInteger(kWarehouse, "ZahvatCargoNumber", 0));
    Gripper.Cargo.Weight = LoadWeight(file.ReadInteger(kWarehouse, "ZahvatCargoWeight", 0));
    VFromLift = file.ReadFloat(kWarehouse, "VFromLift", 15.0);
    NositelUseDrum = file.ReadBool(kWarehouse, "NositelUseDrum", false);
    UseLoadingPaleta2 = file.ReadBool(kWarehouse, "UseLoadingPaleta2", false);

    // Kinds and problem flags were read after the cargo and keep the strays
    // marked; report them and the duplicates once, over the whole state.
    {
        auto hold = Lock();
        MarkStrays(*this, &found);
        // The places marked unread are reported as such, not as strays.
        std::erase_if(found.OutOfRange, [&](const CARGO_LOAD_REPORT::Stray &s) {
            return std::find(found.Unread.begin(), found.Unread.end(), s.Pos) != found.Unread.end();
        });
        found.Duplicates = FindDuplicates(*this);
    }
    Log(found);
    return true;
}

bool WAREHOUSE::LoadCargo(TFastIniFile &file, CARGO_LOAD_REPORT *report)
{
    CARGO_LOAD_REPORT local;
    CARGO_LOAD_REPORT &found = report ? *report : local;
    const bool complete = ReadCargo(*this, file, found, true);
    if (!report)
        Log(found);
    return complete;
}

void WAREHOUSE::LoadPlaceKinds(TFastIniFile &file)
{
    const WHPOS size = SizeOf(*this);
    std::vector<RowLists> rows;
    for (int z = 0; z < size.z; ++z)
        for (int x = 0; x < size.x; ++x) {
            const std::string section = state::RowSection(z, x);
            rows.push_back({section,
                            state::ParseIntList(file.ReadString(section, "Pal", "")),
                            state::ParseIntList(file.ReadString(section, "Problem", "")),
                            {}});
        }
    auto hold = Lock();
    if (!(Size == size))
        return;
    const int max = GetMaxCargoNumber();
    for (size_t r = 0; r < rows.size(); ++r) {
        const int z = static_cast<int>(r) / size.x, x = static_cast<int>(r) % size.x;
        for (int y = 0; y < size.y; ++y) {
            PALETA *p = GetPlace(WHPOS(x, y, z));
            if (!p)
                continue;
            const int k = Item(rows[r].a, y, PALETA::KindNormal);
            p->Kind = k >= PALETA::KindUnused && k <= PALETA::KindFrequent ? k : PALETA::KindNormal;
            p->Problem = NumberInRange(p->Cargo.Number, max) ? Item(rows[r].b, y, 0) : 1;
        }
    }
}

void WAREHOUSE::LoadStopLists(TFastIniFile &file)
{
    const WHPOS size = SizeOf(*this);
    std::vector<RowLists> floors;
    for (int z = 0; z < size.z; ++z) {
        const std::string section = state::StopSection(z);
        floors.push_back({section,
                          state::ParseIntList(file.ReadString(section, "StopX", "")),
                          state::ParseIntList(file.ReadString(section, "StopY", "")),
                          {}});
    }
    auto hold = Lock();
    for (int z = 0; z < size.z; ++z) {
        for (int x = 0; x < size.x; ++x)
            SetRowStopX(x, z, Item(floors[z].a, x, x + 1));
        for (int y = 0; y < size.y; ++y)
            SetStopY(y, z, Item(floors[z].b, y, y + 1));
    }
}

void WAREHOUSE::LoadLoadingPallets(TFastIniFile &file)
{
    if (!file.SectionExists(kLoading1))
        return;
    Loading1.Cargo.Weight = LoadWeight(file.ReadInteger(kLoading1, "Weight", 0));
    Loading1.SetCargoNumber(file.ReadInteger(kLoading1, "Cargo", 0));
    if (!file.SectionExists(kLoading2))
        return;
    Loading2.Cargo.Weight = LoadWeight(file.ReadInteger(kLoading2, "Weight", 0));
    Loading2.SetCargoNumber(file.ReadInteger(kLoading2, "Cargo", 0));
}
