// The warehouse state in the settings file and in `.wh` files: methods of
// WAREHOUSE that read and write its INI sections.

#include "model/warehouse_state.h"

#include <algorithm>
#include <map>

#include "base/ini_file.h"
#include "base/serial_log.h"
#include "base/text_numbers.h"
#include "model/place_text.h"
#include "model/warehouse.h"

namespace {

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

namespace state {

std::vector<int> ParseIntList(std::string_view list)
{
    std::vector<int> items;
    if (list.empty())
        return items;
    size_t start = 0;
    for (;;) {
        size_t comma = list.find(',', start);
        std::string_view item = list.substr(start, comma == std::string_view::npos ? list.npos : comma - start);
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

namespace {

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

// ---- saving

bool WAREHOUSE::SaveState(TFastIniFile &file)
{
    auto hold = Lock();
    WritePosTriple(Size, file, kWarehouse, "Size");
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
    auto hold = Lock();
    WritePosTriple(Size, file, kWarehouse, "Size");
    file.WriteDateTime(kWarehouse, "DateTime", QDateTime::currentDateTime());
    std::vector<int> cargo(Size.y), weight(Size.y), problem(Size.y);
    for (int z = 0; z < Size.z; ++z)
        for (int x = 0; x < Size.x; ++x) {
            for (int y = 0; y < Size.y; ++y) {
                const PALETA *p = GetPlace(WHPOS(x, y, z));
                cargo[y] = p ? p->Cargo.Number.Load() : 0;
                weight[y] = p ? p->Cargo.Weight.Load() : 0;
                problem[y] = p ? p->Problem.Load() : 0;
            }
            const std::string section = state::RowSection(z, x);
            file.WriteString(section, "Cargo", state::IntListText(cargo));
            file.WriteString(section, "Weight", state::IntListText(weight));
            file.WriteString(section, "Problem", state::IntListText(problem));
        }
    return true;
}

void WAREHOUSE::SaveStopLists(TFastIniFile &file)
{
    auto hold = Lock();
    std::vector<int> stopX(Size.x), stopY(Size.y);
    for (int z = 0; z < Size.z; ++z) {
        for (int x = 0; x < Size.x; ++x)
            stopX[x] = GetRowStopX(x, z);
        for (int y = 0; y < Size.y; ++y)
            stopY[y] = GetStopY(y, z);
        const std::string section = state::StopSection(z);
        file.WriteString(section, "StopX", state::IntListText(stopX));
        file.WriteString(section, "StopY", state::IntListText(stopY));
    }
}

void WAREHOUSE::SavePlaceKinds(TFastIniFile &file)
{
    auto hold = Lock();
    std::vector<int> kind(Size.y), problem(Size.y);
    for (int z = 0; z < Size.z; ++z)
        for (int x = 0; x < Size.x; ++x) {
            for (int y = 0; y < Size.y; ++y) {
                const PALETA *p = GetPlace(WHPOS(x, y, z));
                kind[y] = p ? p->Kind.Load() : PALETA::KindNormal;
                problem[y] = p ? p->Problem.Load() : 0;
            }
            const std::string section = state::RowSection(z, x);
            file.WriteString(section, "Pal", state::IntListText(kind));
            file.WriteString(section, "Problem", state::IntListText(problem));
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
    auto hold = Lock();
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
    LoadPlaceKinds(file);
    LoadStopLists(file);
    NormalizeKinds();
    LoadLoadingPallets(file);

    const QDateTime boxTime = file.ReadDateTime(kWarehouse, "LoadingAreaBoxNumTime", GetLoadingAreaBoxNumTime());
    SetLoadingAreaBox(file.ReadInteger(kWarehouse, "LoadingAreaBoxNum", 0), boxTime);
    Gripper.SetCargoNumber(file.ReadInteger(kWarehouse, "ZahvatCargoNumber", 0));
    Gripper.Cargo.Weight = LoadWeight(file.ReadInteger(kWarehouse, "ZahvatCargoWeight", 0));
    VFromLift = file.ReadFloat(kWarehouse, "VFromLift", 15.0);
    NositelUseDrum = file.ReadBool(kWarehouse, "NositelUseDrum", false);
    UseLoadingPaleta2 = file.ReadBool(kWarehouse, "UseLoadingPaleta2", false);

    // Kinds and problem flags are read after the cargo: mark the strays again
    // so the stored flags cannot clear them, then look at the whole state.
    MarkStrays(*this, &found);
    found.Duplicates = FindDuplicates(*this);
    Log(found);
    return true;
}

bool WAREHOUSE::LoadCargo(TFastIniFile &file, CARGO_LOAD_REPORT *report)
{
    auto hold = Lock();
    CARGO_LOAD_REPORT local;
    CARGO_LOAD_REPORT &found = report ? *report : local;
    found = CARGO_LOAD_REPORT();

    WHPOS stored(0, 0, 0);
    if (ReadPosTriple(stored, file, kWarehouse, "Size")) {
        // Zero (a missing key reads 0,0,0) or a negative size is no state at all.
        if (stored.x <= 0 || stored.y <= 0 || stored.z <= 0)
            return false;
        found.StoredSize = stored;
        found.SizeDiffers = !(stored == Size);
    }

    const int max = GetMaxCargoNumber();
    bool complete = true;
    for (int z = 0; z < Size.z && complete; ++z)
        for (int x = 0; x < Size.x; ++x) {
            const std::string section = state::RowSection(z, x);
            if (!file.SectionExists(section)) {
                complete = false; // rows read so far stay loaded
                break;
            }
            const std::vector<int> cargo = state::ParseIntList(file.ReadString(section, "Cargo", ""));
            const std::vector<int> weight = state::ParseIntList(file.ReadString(section, "Weight", ""));
            const std::vector<int> problem = state::ParseIntList(file.ReadString(section, "Problem", ""));
            // A shorter row (a file of fewer places per row) leaves the deeper places as they are.
            const int n = std::min<int>(Size.y, static_cast<int>(cargo.size()));
            for (int y = 0; y < n; ++y) {
                PALETA *p = GetPlace(WHPOS(x, y, z));
                if (!p)
                    continue;
                p->Cargo.Weight = LoadWeight(Item(weight, y, 0));
                p->Problem = Item(problem, y, 0);
                p->SetCargoNumber(cargo[y]);
                if (!NumberInRange(cargo[y], max)) {
                    p->Problem = 1;
                    found.OutOfRange.push_back({p->Pos, cargo[y]});
                }
            }
        }
    found.Duplicates = FindDuplicates(*this);
    if (!report)
        Log(found);
    return complete;
}

void WAREHOUSE::LoadPlaceKinds(TFastIniFile &file)
{
    auto hold = Lock();
    const int max = GetMaxCargoNumber();
    for (int z = 0; z < Size.z; ++z)
        for (int x = 0; x < Size.x; ++x) {
            const std::string section = state::RowSection(z, x);
            const std::vector<int> kind = state::ParseIntList(file.ReadString(section, "Pal", ""));
            const std::vector<int> problem = state::ParseIntList(file.ReadString(section, "Problem", ""));
            for (int y = 0; y < Size.y; ++y) {
                PALETA *p = GetPlace(WHPOS(x, y, z));
                if (!p)
                    continue;
                const int k = Item(kind, y, PALETA::KindNormal);
                p->Kind = k >= PALETA::KindUnused && k <= PALETA::KindFrequent ? k : PALETA::KindNormal;
                p->Problem = NumberInRange(p->Cargo.Number, max) ? Item(problem, y, 0) : 1;
            }
        }
}

void WAREHOUSE::LoadStopLists(TFastIniFile &file)
{
    auto hold = Lock();
    for (int z = 0; z < Size.z; ++z) {
        const std::string section = state::StopSection(z);
        const std::vector<int> stopX = state::ParseIntList(file.ReadString(section, "StopX", ""));
        const std::vector<int> stopY = state::ParseIntList(file.ReadString(section, "StopY", ""));
        for (int x = 0; x < Size.x; ++x)
            SetRowStopX(x, z, Item(stopX, x, x + 1));
        for (int y = 0; y < Size.y; ++y)
            SetStopY(y, z, Item(stopY, y, y + 1));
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
