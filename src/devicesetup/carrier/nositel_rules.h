#pragma once
// The rules of the carrier set-up window that need no window: search zones and their
// check, the stops every warehouse needs a flag for, proposals for new flags, snapping
// to the exact-stop sensor, profile renames, the create-all plan, and the value rules of
// the profile editor. The windows only call these.
#include "control/motion_profile.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class WAREHOUSE;

// A closed stretch of the carrier's run in whole centimetres; From > To holds no point.
struct SEARCH_ZONE {
    int From = 0;
    int To = 0;
    bool Holds(int x) const { return x >= From && x <= To; }
};

// The zones where a flag at pos searches for the exact stop: Left towards the lift
// [pos + Left.Stop.Pos, pos + Left.Slow.Pos], Right away from it [pos - Right.Slow.Pos,
// pos - Right.Stop.Pos]; each end truncated towards zero, negative ends raised to 0.
void SearchZonesOf(int pos, const MOTION_PROFILE &profile, SEARCH_ZONE &left, SEARCH_ZONE &right);

// Two zones clash when they share a point: one holds the other's end, or one covers
// the other entirely. Empty zones never clash.
bool ZonesClash(const SEARCH_ZONE &a, const SEARCH_ZONE &b);

// One flag as the check sees it; HasZones false when its profile does not exist.
struct ZONE_FLAG {
    int Stop = 0;
    std::vector<int> Floors; // the floors whose rows use this stop
    bool HasZones = false;
    SEARCH_ZONE Left, Right;
};

// The text of the first clash of two flags of one floor (floor by floor, pairs in list
// order, left zones before right ones); empty when none clashes.
std::string FindSearchZoneClash(const std::vector<ZONE_FLAG> &flags, int floors);

// The stops that need a flag, in order: the lift, loading 1, loading 2 (only when in
// use), then floor by floor and row by row the row stops. Repeats are kept.
std::vector<int> RequiredStops(const WAREHOUSE &warehouse);
// The required stops no flag has, each once, in required order.
std::vector<int> MissingStops(const WAREHOUSE &warehouse, const std::function<bool(int)> &hasStop);
// "Осталось создать флагов : n" or "Созданы все флаги...".
std::string MissingFlagText(int missing);
// The floors (0-based) with a row whose stop is this one.
std::vector<int> FloorsOfStop(const WAREHOUSE &warehouse, int stop);

// The position proposed for a new flag: the pressed ruler x, or (press -1) the last
// confirmed position plus one row width.
int ProposedFlagPos(int lastFlagPos, int rowWidth, int pressPos);

// A flag snaps to the exact-stop sensor at t when it stands less than 30 cm from it.
constexpr int SnapDistance = 30;
bool SnapsToExactStop(int pos, int t);
// Moving the current flag to the sensor asks first beyond this many centimetres.
constexpr int AskMoveDistance = 50;

// A rename typed by the engineer: the new name (trimmed, then cut to the name length),
// or nothing when it changes nothing (blank, or the present name). Taken is true when
// another profile has the cut name already.
struct RENAME_RESULT {
    std::optional<std::string> Name;
    bool Taken = false;
};
RENAME_RESULT CheckProfileRename(const std::string &present, const std::string &answer,
                                 const std::function<bool(const std::string &)> &exists);

// The create-all wizard: five readings (negative ones count as 0) and the flags made
// from them, in creation order.
struct WIZARD_INPUT {
    int OnLift = 56, Loading1 = 0, Loading2 = 0, First = 0, Pitch = 0;
};
struct PLANNED_FLAG {
    int Stop = 0;
    int Pos = 0;
};
std::vector<PLANNED_FLAG> PlanAllFlags(const WAREHOUSE &warehouse, WIZARD_INPUT input);

// Profile editor values.
constexpr double MinSpeed = 0.2;
constexpr double MaxSpeed = 100.0;
// A speed from typing or dragging held to 0.2 .. 100 %.
double ClampSpeed(double f);
// The three ramp boxes: Start, Temp (deceleration), Slow (search).
enum class RampBox { Start = 1, Temp = 2, Slow = 3 };
// One arrow press: +-0.1 s, at most 10 s, at least 2 s (0.2 s for the search).
int RampTimeStep(int ms, bool up, RampBox box);
// A typed time: taken only when strictly between 0.1 and 10 s.
std::optional<int> RampTimeTyped(const std::string &text);
// The position inputs after OK.
enum class PosInput { Temp, Slow, Stop };
double ClampPosInput(PosInput which, double value);
// Both halves equal in all twelve values, compared exactly.
bool HalvesEqual(const PROFILE_HALF &a, const PROFILE_HALF &b);
// The picture's scales: y0 the zero line, 100 % lies 40 px below the top.
int YofSpeed(double f, int y0);
double SpeedOfY(int y, int y0);
// A handle's position from its Left: Left half Left - 99, Right half W - Left - 103.
int HandlePosition(int left, bool rightHalf, int width);
int HandleLeft(double pos, bool rightHalf, int width);
// "0.0" with the decimal comma.
std::string ProfilePointPosText(const PROFILE_POINT &point);

// The lift-exit speed the controller keeps, 4 .. 50 %.
constexpr double MinExitSpeed = 4.0;
constexpr double MaxExitSpeed = 50.0;
double ClampExitSpeed(double v);
