/*
 * Builds, stores and formats motion profiles whose halves each hold four points: Start, Temp, Slow
 * and Stop. Default halves come either from fixed numbers or from the gripper routines, which take
 * speeds and ramp times from ini sections and work out positions from the distances passed in. Ini
 * sections give ramp times in seconds, while points hold milliseconds, so values are converted on
 * reading and turned back into seconds for display. Saving and loading share one key table, which
 * keeps both directions on the same key names.
 */
#include "control/motion_profile.h"

#include <algorithm>
#include <cmath>

#include <QLocale>
#include <QString>

#include "base/ini_file.h"

std::string CutProfileName(const std::string& name)
{
    // Counts code points, not UTF-8 bytes: a surrogate pair advances two units but counts as one
    // character, so the cut never splits it. A shorter name comes back whole.
    QString q = QString::fromStdString(name);
    int chars = 0;
    qsizetype cut = 0;
    while (cut < q.size() && chars < MOTION_PROFILE::NameChars) {
        cut += q.at(cut).isHighSurrogate() && cut + 1 < q.size() ? 2 : 1;
        ++chars;
    }
    return q.left(cut).toStdString();
}

void SetProfilePoint(PROFILE_POINT& point, double pos, double f, int temp)
{
    point.Pos = pos;
    point.F = f;
    point.Temp = temp;
}

// These numbers differ from the reading defaults in kPoints (Temp speed is 25 here, 50 there), so
// loading an empty section doesn't reproduce this half.
void SetDefaultProfileHalf(PROFILE_HALF& half)
{
    SetProfilePoint(half.Start, 0, 100, 2000);
    SetProfilePoint(half.Temp, 300, 25, 2000);
    SetProfilePoint(half.Slow, 50, 4, 3500);
    SetProfilePoint(half.Stop, -50, 0, 1000);
}

// Rounds, because a product just under a whole number would lose a millisecond by truncation.
// There is no range check here; the caller must pass a value whose milliseconds fit an int.
int MsOfSeconds(double seconds)
{
    return static_cast<int>(std::lround(seconds * 1000.0));
}

namespace {

// The six values of one [ZDEFAULT_*] section, the times already in ms.
struct HalfDefaults {
    double StartF, TempF, SlowF;
    int StartMs, TempMs, SlowMs;
};

int SecondsToMs(double seconds, double fallback)
{
    // A text such as "nan" or "1e30" must not reach an int conversion.
    if (!std::isfinite(seconds) || seconds < -1e6 || seconds > 1e6)
        seconds = fallback;
    // The largest accepted value, 1e6 s, becomes 1e9 ms, which still fits a 32-bit int.
    return MsOfSeconds(seconds);
}

HalfDefaults ReadHalfDefaults(TFastIniFile& ini, const std::string& section, double startF, double tempF,
                              double slowF, double razgon)
{
    // Held until return, so the six values are read under one lock.
    auto hold = ini.Lock();
    HalfDefaults h;
    h.StartF = ini.ReadFloat(section, "StartF", startF);
    h.TempF = ini.ReadFloat(section, "TempF", tempF);
    h.SlowF = ini.ReadFloat(section, "SlowF", slowF);
    h.StartMs = SecondsToMs(ini.ReadFloat(section, "StartRazgon", razgon), razgon);
    h.TempMs = SecondsToMs(ini.ReadFloat(section, "TempRazgon", razgon), razgon);
    h.SlowMs = SecondsToMs(ini.ReadFloat(section, "SlowRazgon", razgon), razgon);
    return h;
}

} // namespace

void GripperDefaultPutRight(PROFILE_HALF& half, int a, TFastIniFile& ini, int d)
{
    HalfDefaults v = ReadHalfDefaults(ini, GripperDefaultSections[0], 15, 10, 5, 2.0);
    SetProfilePoint(half.Start, 0, v.StartF, v.StartMs);
    SetProfilePoint(half.Temp, 140, v.TempF, v.TempMs);
    SetProfilePoint(half.Slow, 40, v.SlowF, v.SlowMs);
    SetProfilePoint(half.Stop, 0, 0, 1000);
    // For a short distance both points are set from d: with a = 50 and d = 60, Temp goes to 55 and
    // Slow to 50.
    if (a < d) {
        half.Temp.Pos = d - 5;
        half.Slow.Pos = d - 10;
    }
}

void GripperDefaultPutLeft(PROFILE_HALF& half, int a, TFastIniFile& ini, int d)
{
    HalfDefaults v = ReadHalfDefaults(ini, GripperDefaultSections[1], 5, 15, 2, 1.5);
    SetProfilePoint(half.Start, 0, v.StartF, v.StartMs);
    if (a < d + 4) {
        SetProfilePoint(half.Temp, 145, v.StartF, v.StartMs);
        SetProfilePoint(half.Slow, 120, v.SlowF, v.SlowMs);
    } else {
        int w = a - 130;
        double tempF = v.TempF;
        int tempMs = v.TempMs;
        // Too little room for the usual 130 offset: Temp falls back to the start speed and ramp,
        // with a position of a - 100 but d + 10 if that would lie below d. With d = 100, a = 220
        // gives 120 and a = 150 gives 110.
        if (w < d) {
            tempF = v.StartF;
            tempMs = v.StartMs;
            w = a - 100 < d ? d + 10 : a - 100;
        }
        int s = d + 32;
        // Keeps Slow from lying beyond Temp. With d = 100, a = 300 leaves Temp at 170 and Slow at
        // 132; a = 240 puts both at 110, with Temp at start speed.
        if (w < d + 32) {
            s = w;
            tempF = v.StartF;
            tempMs = v.StartMs;
        }
        SetProfilePoint(half.Temp, w, tempF, tempMs);
        SetProfilePoint(half.Slow, s, v.SlowF, v.SlowMs);
    }
    SetProfilePoint(half.Stop, d, 0, 1000);
}

void GripperDefaultGetRight(PROFILE_HALF& half, int a, TFastIniFile& ini, int /*d*/)
{
    HalfDefaults v = ReadHalfDefaults(ini, GripperDefaultSections[2], 15, 10, 5, 1.5);
    SetProfilePoint(half.Start, 0, v.StartF, v.StartMs);
    int h = a / 2;
    double tempF = v.TempF;
    // Temp never lies below the Slow position of 100. At a = 150 the half is 75, so Temp moves to
    // 100 and Start and Temp both run at 5, ignoring their configured speeds.
    if (h < 100) {
        h = 100;
        tempF = 5;
        SetProfilePoint(half.Start, 0, 5, v.TempMs);
    }
    SetProfilePoint(half.Temp, h, tempF, v.TempMs);
    SetProfilePoint(half.Slow, 100, v.SlowF, v.SlowMs);
    SetProfilePoint(half.Stop, 0, 0, 1000);
}

void GripperDefaultGetLeft(PROFILE_HALF& half, int a, TFastIniFile& ini, int d)
{
    HalfDefaults v = ReadHalfDefaults(ini, GripperDefaultSections[3], 15, 10, 2, 2.0);
    if (a < d + 4) {
        // The right half's slow speed keeps a short approach from jerking the pallet.
        double x = ini.ReadFloat(GripperDefaultSections[2], "SlowF", 10);
        SetProfilePoint(half.Start, 0, x, v.TempMs);
        // Temp and Slow share one position here, and their ramps are capped at 1000 ms.
        SetProfilePoint(half.Temp, d + 29, x, std::min(v.TempMs, 1000));
        SetProfilePoint(half.Slow, d + 29, v.SlowF, std::min(v.SlowMs, 1000));
    } else {
        SetProfilePoint(half.Start, 0, v.StartF, v.StartMs);
        SetProfilePoint(half.Temp, std::min(a, 120), v.TempF, v.TempMs);
        SetProfilePoint(half.Slow, d + 32, v.SlowF, v.SlowMs);
    }
    SetProfilePoint(half.Stop, d, 0, 1000);
}

namespace {

// The member pointer lets one loop serve all four points. Keys join side, name and field, so
// "RightTempPos" is a position and "RightTempTemp" the ramp time of the same point.
struct PointKeys {
    const char* name;
    PROFILE_POINT PROFILE_HALF::*member;
    double pos, f;
    int temp;
};

// Key stems in file order with the reading defaults.
constexpr PointKeys kPoints[] = {
    {"Start", &PROFILE_HALF::Start, 0, 100, 2000},
    {"Temp", &PROFILE_HALF::Temp, 300, 50, 2000},
    {"Slow", &PROFILE_HALF::Slow, 50, 10, 1000},
    {"Stop", &PROFILE_HALF::Stop, -50, 0, 1000},
};

void WriteHalf(const PROFILE_HALF& half, const char* side, TFastIniFile& file, const std::string& section)
{
    for (const PointKeys& k : kPoints) {
        const PROFILE_POINT& p = half.*k.member;
        std::string stem = std::string(side) + k.name;
        file.WriteFloat(section, stem + "Pos", p.Pos);
        file.WriteFloat(section, stem + "F", p.F);
        file.WriteInteger(section, stem + "Temp", p.Temp);
    }
}

void ReadHalf(PROFILE_HALF& half, const char* side, TFastIniFile& file, const std::string& section)
{
    for (const PointKeys& k : kPoints) {
        PROFILE_POINT& p = half.*k.member;
        std::string stem = std::string(side) + k.name;
        p.Pos = file.ReadFloat(section, stem + "Pos", k.pos);
        p.F = file.ReadFloat(section, stem + "F", k.f);
        p.Temp = file.ReadInteger(section, stem + "Temp", k.temp);
    }
}

} // namespace

void WriteMotionProfile(const MOTION_PROFILE& profile, TFastIniFile& file, const std::string& section)
{
    auto hold = file.Lock();
    file.WriteString(section, "Name", profile.Name);
    WriteHalf(profile.Right, "Right", file, section);
    WriteHalf(profile.Left, "Left", file, section);
    file.WriteInteger(section, "Get", profile.Get);
}

// Missing Name and Get keys keep the values already in the profile, so it must be initialised
// before the call; missing point keys take the kPoints defaults instead.
void ReadMotionProfile(MOTION_PROFILE& profile, TFastIniFile& file, const std::string& section)
{
    auto hold = file.Lock();
    profile.Name = CutProfileName(file.ReadString(section, "Name", profile.Name));
    ReadHalf(profile.Right, "Right", file, section);
    ReadHalf(profile.Left, "Left", file, section);
    profile.Get = file.ReadInteger(section, "Get", profile.Get);
}

namespace {

// Uses the default locale's decimal separator, so the result is text for display and may not parse
// as a C number.
std::string Fixed(double v, int decimals)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(v, 'f', decimals).toStdString();
}

} // namespace

std::string ProfilePointSpeedText(const PROFILE_POINT& point) { return Fixed(point.F, 1); }

std::string ProfilePointTimeText(const PROFILE_POINT& point) { return Fixed(point.Temp * 0.001, 2); }

// With F = 25 and Temp = 2000, a locale with a decimal point gives " 25.0 % 2.00 c ".
std::string ProfilePointText(const PROFILE_POINT& point)
{
    return " " + ProfilePointSpeedText(point) + " % " + ProfilePointTimeText(point) + " c ";
}
