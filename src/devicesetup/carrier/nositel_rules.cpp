/*
 * Computes the carrier window's answers from plain values and the warehouse model, keeping no
 * state between calls. SearchZonesOf turns a flag position and a profile into two zones, and
 * FindSearchZoneClash compares such zones floor by floor. RequiredStops lists the stops that
 * MissingStops then filters through the caller's test, while PlanAllFlags builds a full set of
 * flags for the same stops. The remaining functions hold editor input to its limits and convert
 * between profile values and pixels, with YofSpeed and SpeedOfY, and HandlePosition and
 * HandleLeft, working as opposite pairs.
 */
#include "devicesetup/carrier/nositel_rules.h"

#include "base/text_numbers.h"
#include "devicesetup/flag_strip.h"
#include "model/warehouse.h"

#include <QString>
#include <algorithm>
#include <cmath>

namespace
{
int ZoneEnd(double v)
{
    const int t = static_cast<int>(std::trunc(v));
    return t < 0 ? 0 : t;
}
} // namespace

// With pos 500, Slow 20 and Stop -5 in both halves, left becomes 495..520 and right 480..505. A
// negative Stop thus carries the zone past the flag.
void SearchZonesOf(int pos, const MOTION_PROFILE &profile, SEARCH_ZONE &left, SEARCH_ZONE &right)
{
    left.From = ZoneEnd(pos + profile.Left.Stop.Pos);
    left.To = ZoneEnd(pos + profile.Left.Slow.Pos);
    right.From = ZoneEnd(pos - profile.Right.Slow.Pos);
    right.To = ZoneEnd(pos - profile.Right.Stop.Pos);
}

bool ZonesClash(const SEARCH_ZONE &a, const SEARCH_ZONE &b)
{
    if (a.From > a.To || b.From > b.To)
        return false;
    // Ends are inclusive: 10..20 and 20..30 clash, 10..19 and 20..30 do not.
    return a.From <= b.To && b.From <= a.To;
}

std::string FindSearchZoneClash(const std::vector<ZONE_FLAG> &flags, int floors)
{
    auto onFloor = [](const ZONE_FLAG &f, int z) {
        return std::find(f.Floors.begin(), f.Floors.end(), z) != f.Floors.end();
    };
    for (int z = 0; z < floors; ++z)
        for (size_t i = 0; i < flags.size(); ++i) {
            const ZONE_FLAG &a = flags[i];
            if (!a.HasZones || !onFloor(a, z))
                continue;
            // Starting at i + 1 compares a pair once per floor and keeps a flag from clashing with
            // itself.
            for (size_t j = i + 1; j < flags.size(); ++j) {
                const ZONE_FLAG &b = flags[j];
                if (!b.HasZones || !onFloor(b, z))
                    continue;
                const std::string head = "Зона поиска флага " + std::to_string(a.Stop) +
                                         "\nпересекается с зоной флага " + std::to_string(b.Stop);
                if (ZonesClash(a.Left, b.Left))
                    return head + "\nпри движении налево (к подъёмнику)...";
                if (ZonesClash(a.Right, b.Right))
                    return head + "\nпри движении направо (от подъёмника) ...";
            }
        }
    return {};
}

std::vector<int> RequiredStops(const WAREHOUSE &warehouse)
{
    std::vector<int> stops{warehouse.LiftStopX, warehouse.LoadingStopX};
    if (warehouse.Setup().UseLoading2)
        stops.push_back(warehouse.Loading2StopX);
    for (int z = 0; z < warehouse.Size.z; ++z)
        for (int x = 0; x < warehouse.Size.x; ++x)
            stops.push_back(warehouse.GetRowStopX(x, z));
    return stops;
}

std::vector<int> MissingStops(const WAREHOUSE &warehouse, const std::function<bool(int)> &hasStop)
{
    std::vector<int> missing;
    // RequiredStops repeats a stop shared by several rows or floors; adding it uniquely makes it
    // count as one flag to create.
    for (int s : RequiredStops(warehouse))
        if (!hasStop(s))
            ListAddUnique(missing, s);
    return missing;
}

std::string MissingFlagText(int missing)
{
    return missing > 0 ? "Осталось создать флагов : " + std::to_string(missing)
                       : std::string("Созданы все флаги...");
}

std::vector<int> FloorsOfStop(const WAREHOUSE &warehouse, int stop)
{
    std::vector<int> floors;
    for (int z = 0; z < warehouse.Size.z; ++z)
        for (int x = 0; x < warehouse.Size.x; ++x)
            if (warehouse.GetRowStopX(x, z) == stop) {
                floors.push_back(z);
                // One matching row is enough, so a floor is listed once however many of its rows
                // share the stop.
                break;
            }
    return floors;
}

int ProposedFlagPos(int lastFlagPos, int rowWidth, int pressPos)
{
    return pressPos == -1 ? lastFlagPos + rowWidth : pressPos;
}

bool SnapsToExactStop(int pos, int t)
{
    return std::abs(pos - t) < SnapDistance;
}

RENAME_RESULT CheckProfileRename(const std::string &present, const std::string &answer,
                                 const std::function<bool(const std::string &)> &exists)
{
    RENAME_RESULT r;
    const std::string trimmed = QString::fromStdString(answer).trimmed().toStdString();
    if (trimmed.empty())
        return r;
    // Cut first: two long names that differ only beyond the kept length are one name.
    const std::string cut = CutProfileName(trimmed);
    // Tested before exists, which would find the profile itself and report its own name as taken.
    if (cut == present)
        return r;
    if (exists(cut)) {
        r.Taken = true;
        return r;
    }
    r.Name = cut;
    return r;
}

// Negative readings become 0. A stop shared by several rows keeps the position of the first row
// met, going floor by floor.
std::vector<PLANNED_FLAG> PlanAllFlags(const WAREHOUSE &warehouse, WIZARD_INPUT in)
{
    auto nn = [](int v) { return v < 0 ? 0 : v; };
    std::vector<PLANNED_FLAG> plan;
    plan.push_back({warehouse.LiftStopX, nn(in.OnLift)});
    plan.push_back({warehouse.LoadingStopX, nn(in.Loading1)});
    if (warehouse.Setup().UseLoading2)
        plan.push_back({warehouse.Loading2StopX, nn(in.Loading2)});
    auto has = [&plan](int s) {
        return std::any_of(plan.begin(), plan.end(), [s](const PLANNED_FLAG &f) { return f.Stop == s; });
    };
    for (int z = 0; z < warehouse.Size.z; ++z)
        for (int x = 0; x < warehouse.Size.x; ++x) {
            const int s = warehouse.GetRowStopX(x, z);
            // With First 100 and Pitch 80 the third row (x = 2) gets position 260. A row that uses
            // the lift's or a loading stop adds nothing.
            if (!has(s))
                plan.push_back({s, nn(in.First) + x * nn(in.Pitch)});
        }
    return plan;
}

double ClampSpeed(double f)
{
    // std::clamp would hand NaN back unchanged, so it is caught first.
    if (std::isnan(f))
        return MinSpeed;
    return std::clamp(f, MinSpeed, MaxSpeed);
}

// Limits apply after the step: 9950 ms up gives 10000, and 2000 ms down stays 2000, or becomes
// 1900 for Slow.
int RampTimeStep(int ms, bool up, RampBox box)
{
    double t = ms * 0.001 + (up ? 0.1 : -0.1);
    if (t > 10.0)
        t = 10.0;
    const double low = box == RampBox::Slow ? 0.2 : 2.0;
    if (t < low)
        t = low;
    // A hair above, so 9.95 + 0.1 - ... never drops a millisecond to binary rounding.
    return static_cast<int>(std::trunc(t * 1000.0 + 1e-6));
}

std::optional<int> RampTimeTyped(const std::string &text)
{
    const double v = StrToFloatAnySep(text);
    // Written as a negated range so that NaN is refused too.
    if (!(v > 0.1 && v < 10.0))
        return std::nullopt;
    return static_cast<int>(std::trunc(v * 1000.0 + 1e-6));
}

double ClampPosInput(PosInput which, double value)
{
    switch (which) {
    case PosInput::Temp:
        return value < 50 ? 50 : value;
    case PosInput::Slow:
        return value < 10 ? 10 : value;
    case PosInput::Stop:
        // An upper limit, unlike the two above: -3 becomes -5, while -12 stays.
        return value > -5 ? -5 : value;
    }
    return value;
}

bool HalvesEqual(const PROFILE_HALF &a, const PROFILE_HALF &b)
{
    auto eq = [](const PROFILE_POINT &p, const PROFILE_POINT &q) {
        return p.Pos == q.Pos && p.F == q.F && p.Temp == q.Temp;
    };
    return eq(a.Start, b.Start) && eq(a.Temp, b.Temp) && eq(a.Slow, b.Slow) && eq(a.Stop, b.Stop);
}

// With y0 240, 25 % gives 240 - 50 = 190, and SpeedOfY(190, 240) returns 25.
int YofSpeed(double f, int y0)
{
    const double fl = std::clamp(f, 0.0, 100.0);
    return y0 - static_cast<int>(std::trunc((y0 - 40) * fl / 100.0));
}

double SpeedOfY(int y, int y0)
{
    // At y0 40 the scale has no height, and the division below would be by zero.
    if (y0 - 40 == 0)
        return 0.0;
    return (y0 - y) * 100.0 / (y0 - 40);
}

int HandlePosition(int left, bool rightHalf, int width)
{
    return rightHalf ? width - left - 103 : left - 99;
}

// Inverse of HandlePosition for whole positions: at width 500, position 0 gives 99 on the left
// half and 397 on the right, and both convert back to 0.
int HandleLeft(double pos, bool rightHalf, int width)
{
    const int c = static_cast<int>(std::trunc(pos + 100));
    return rightHalf ? width - c - 3 : c - 1;
}

std::string ProfilePointPosText(const PROFILE_POINT &point)
{
    return FloatToStrTenths(point.Pos);
}

double ClampExitSpeed(double v)
{
    if (std::isnan(v))
        return MinExitSpeed;
    return std::clamp(v, MinExitSpeed, MaxExitSpeed);
}
