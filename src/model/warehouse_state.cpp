// The warehouse state in the settings file and in `.wh` files: methods of
// WAREHOUSE that read and write its INI sections.

#include "model/warehouse_state.h"

#include "base/ini_file.h"
#include "base/serial_log.h"
#include "base/text_numbers.h"
#include "model/place_text.h"
#include "model/warehouse.h"

#include <algorithm>
#include <map>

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

std::vector<int> ParseIntList(std::string_view list)
{
    std::vector<int> items;
    if (list.empty())
        return items;
    size_t start = 0;
    for (;;) {
        size_t comma = list.find(',', start);
        std::string_view item =
            list.substr(start, comma == std::string_view::npos ? list.npos : comma - start);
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

std::string CARGO_LOAD_REPORT::Text() const
{
    std::string out;
    if (StoredSizeDamaged)
        out += "Неверный размер склада в файле (" + std::to_string(StoredSize.x) + "," + std::to_string(StoredSize.y) +
               "," + std::to_string(StoredSize.z) + ")\n";
    if (!OutOfRange.empty()) {
        out += "Номера паллет вне допустимого диапазона (места помечены как проблемные):";
        for (const Stray &s : OutOfRange)
            out += " " + std::to_string(s.Number) + " (" + FloorText(s.Pos) + ", " + RowText(s.Pos) + ", " +
                   PlaceNumberText(s.Pos) + ")";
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
    std::map<int, int> seen;
    for (int i = 0, n = wh.PlaceCount(); i < n; ++i)
        if (const PALETA *p = wh.GetPlaceByIndex(i); p && p->Cargo.Number > 0)
            ++seen[p->Cargo.Number];
    for (const PALETA *p : {&wh.Loading1, &wh.Loading2, &wh.UnpackerPlace, &wh.Gripper})
        if (p->Cargo.Number > 0)
            ++seen[p->Cargo.Number];
    std::vector<int> out;
    for (auto [number, count] : seen)
        if (count > 1)
            out.push_back(number);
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
    found = CARGO_LOAD_REPORT();
    CARGO_LOAD_REPORT cargoReport;
    (void)LoadCargo(file, &cargoReport);
    found.SizeDiffers = cargoReport.SizeDiffers;
    found.StoredSize = cargoReport.StoredSize;
    found.StoredSizeDamaged = cargoReport.StoredSizeDamaged;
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
        found.Duplicates = FindDuplicates(*this);
    }
    Log(found);
    return true;
}

bool WAREHOUSE::LoadCargo(TFastIniFile &file, CARGO_LOAD_REPORT *report)
{
    CARGO_LOAD_REPORT local;
    CARGO_LOAD_REPORT &found = report ? *report : local;
    found = CARGO_LOAD_REPORT();
    const WHPOS size = SizeOf(*this);

    WHPOS stored(0, 0, 0);
    if (ReadPosTriple(stored, file, kWarehouse, "Size")) {
        found.StoredSize = stored;
        if (stored.x <= 0 || stored.y <= 0 || stored.z <= 0 || stored.x > MaxSizeX || stored.y > MaxSizeY ||
            stored.z > MaxSizeZ) {
            // Zero (a missing key reads 0,0,0), negative or absurd: no size at all. A state
            // file is refused untouched; the settings file's rows are read by the model's
            // size (bounded when [Setup] was read), so no pallet is dropped, and the damage
            // is reported.
            found.StoredSizeDamaged = true;
            if (!file.SectionExists("Setup")) {
                if (!report)
                    Log(found);
                return false;
            }
        } else {
            found.SizeDiffers = !(stored == size);
        }
    }

    // The rows up to the first missing one; those read stay loaded.
    std::vector<RowLists> rows;
    bool complete = true;
    for (int z = 0; z < size.z && complete; ++z)
        for (int x = 0; x < size.x; ++x) {
            const std::string section = state::RowSection(z, x);
            if (!file.SectionExists(section)) {
                complete = false;
                break;
            }
            rows.push_back({section, state::ParseIntList(file.ReadString(section, "Cargo", "")),
                            state::ParseIntList(file.ReadString(section, "Weight", "")),
                            state::ParseIntList(file.ReadString(section, "Problem", ""))});
        }

    {
        auto hold = Lock();
        if (!(Size == size))
            return false; // rebuilt meanwhile: the rows no longer fit
        const int max = GetMaxCargoNumber();
        for (size_t r = 0; r < rows.size(); ++r) {
            const int z = static_cast<int>(r) / size.x, x = static_cast<int>(r) % size.x;
            const RowLists &row = rows[r];
            // A shorter row (a file of fewer places per row) leaves the deeper places as they are.
            const int n = std::min<int>(size.y, static_cast<int>(row.a.size()));
            for (int y = 0; y < n; ++y) {
                PALETA *p = GetPlace(WHPOS(x, y, z));
                if (!p)
                    continue;
                p->Cargo.Weight = LoadWeight(Item(row.b, y, 0));
                p->Problem = Item(row.c, y, 0);
                p->SetCargoNumber(row.a[y]);
                if (!NumberInRange(row.a[y], max)) {
                    p->Problem = 1;
                    found.OutOfRange.push_back({p->Pos, row.a[y]});
                }
            }
        }
        found.Duplicates = FindDuplicates(*this);
    }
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
