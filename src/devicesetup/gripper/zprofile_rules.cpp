/*
 * Holds the arithmetic and limits behind the profile editor, without any widgets, and the default
 * sets kept in the settings file. Speeds and pin heights are converted both ways on one scale,
 * which DropZPin uses to turn a pin's place into a change of the half. Default sets pass through
 * ClampZDefaults whenever they are built, shifted or read, but are written as given.
 */
#include "devicesetup/gripper/zprofile_rules.h"

#include "base/ini_file.h"
#include "base/text_numbers.h"

#include <algorithm>
#include <cmath>

double ClampZSpeed(double f)
{
    // std::clamp would let a NaN through.
    if (std::isnan(f))
        return ZMinSpeed;
    return std::clamp(f, ZMinSpeed, ZMaxSpeed);
}

// 0% lies 48 above the bottom and 100% lies 40 below the top. For h 248, a speed of 50 gives 248 -
// 80 - 48 = 120.
int ZYofSpeed(double f, int h)
{
    const double fl = std::isnan(f) ? 0.0 : std::clamp(f, 0.0, 100.0);
    return h - static_cast<int>(std::trunc((h - 88) * fl * 0.01)) - 48;
}

double ZSpeedOfY(int y, int h)
{
    // At this height the scale has no length, and the division below would be by zero.
    if (h == 88)
        return 0.0;
    return (h - y - 48) * 100.0 / (h - 88);
}

int ZTimeStep(int ms, bool up, ZTimeBox box)
{
    // Whole tenths of a second, so repeated steps never drift by a binary fraction.
    double t = ms * 0.001 + (up ? 0.1 : -0.1);
    // The slow box may go down to 0.2 s. In the others a step down from 1000 ms stays at 1000.
    const double low = box == ZTimeBox::Slow ? 0.2 : 1.0;
    t = std::clamp(t, low, 10.0);
    return MsOfSeconds(t);
}

std::optional<int> ZTimeTyped(const std::string &text)
{
    const double v = StrToFloatAnySep(text);
    // Written as a negation so that NaN is refused too.
    if (!(v >= 1.0 && v <= 10.0))
        return std::nullopt;
    return MsOfSeconds(v);
}

ZPIN_DROP DropZPin(PROFILE_HALF &half, int &flagPos, bool rightSide, int tag, int left, int top,
                   int pinHeight, int frameHeight)
{
    ZPIN_DROP at{left, top};
    double f = ZSpeedOfY(top + pinHeight, frameHeight);
    if (f > ZMaxSpeed) {
        f = ZMaxSpeed;
        at.Top = ZYofSpeed(ZMaxSpeed, frameHeight) - pinHeight;
    } else if (!(f >= ZMinSpeed)) {
        f = ZMinSpeed;
        at.Top = ZYofSpeed(ZMinSpeed, frameHeight) - pinHeight;
    }
    // The pin's foot. A left edge of 249 gives 250; with flagPos 400 that is stored as 150 on the
    // right side.
    int d = at.Left + 1;
    switch (tag) {
    case 1:
        half.Start.F = f;
        half.Temp.Pos = rightSide ? flagPos - d : d;
        break;
    case 2:
        half.Temp.F = f;
        half.Slow.Pos = rightSide ? flagPos - d : d;
        break;
    default:
        half.Slow.F = f;
        if (d < 0) {
            at.Left = -1;
            d = 0;
        }
        // On the right the stop pin is the flag itself, so dropping it moves flagPos and the stop
        // stays at distance 0.
        if (rightSide) {
            flagPos = d;
            half.Stop.Pos = 0;
        } else {
            half.Stop.Pos = d;
        }
        break;
    }
    return at;
}

bool StartDistanceTooShort(bool isGet, int distance, int placeWidth)
{
    return !isGet && distance <= placeWidth;
}

bool TempPastSlow(const PROFILE_HALF &half)
{
    return half.Temp.Pos < half.Slow.Pos;
}

// Stop 0 uses only the left half of taking.
bool ProfileHalfUsed(int stop, bool get, bool right)
{
    return stop != 0 || (get && !right);
}

namespace
{
constexpr const char *Keys[6] = {"StartF", "StartRazgon", "TempF", "TempRazgon", "SlowF", "SlowRazgon"};

// Pointers into h in the order of Keys; the two lists and IsTime's odd indexes must stay in step.
double *Values(ZDEFAULT_HALF &h, int i)
{
    double *v[6] = {&h.StartF, &h.StartRazgon, &h.TempF, &h.TempRazgon, &h.SlowF, &h.SlowRazgon};
    return v[i];
}

bool IsTime(int key)
{
    return key % 2 == 1;
}
} // namespace

ZDEFAULT_SETS StandardZDefaults(double k, double m)
{
    ZDEFAULT_SETS s;
    s.Half[0] = {30 * k, 2.0 * m, 20 * k, 2.0 * m, 10, 2.0 * m};
    s.Half[1] = {10, 1.5 * m, 30 * k, 1.5 * m, 4, 1.5 * m};
    s.Half[2] = {30 * k, 1.5 * m, 20 * k, 1.5 * m, 10, 1.5 * m};
    s.Half[3] = {30 * k, 2.0 * m, 20 * k, 2.0 * m, 4, 2.0 * m};
    return ClampZDefaults(s);
}

ZDEFAULT_SETS ClampZDefaults(const ZDEFAULT_SETS &sets)
{
    ZDEFAULT_SETS s = sets;
    for (ZDEFAULT_HALF &h : s.Half)
        for (int key = 0; key < 6; ++key) {
            double &v = *Values(h, key);
            if (IsTime(key))
                v = std::isnan(v) ? 0.2 : std::clamp(v, 0.2, 10.0);
            else
                v = ClampZSpeed(v);
        }
    return s;
}

ZDEFAULT_SETS ShiftZDefaultSpeeds(const ZDEFAULT_SETS &sets, double delta)
{
    ZDEFAULT_SETS s = sets;
    // Half 1 keeps its start speed, while TempF shifts in all four.
    for (int half : {0, 2, 3})
        s.Half[half].StartF += delta;
    for (ZDEFAULT_HALF &h : s.Half)
        h.TempF += delta;
    return ClampZDefaults(s);
}

ZDEFAULT_SETS ReadZDefaults(TFastIniFile &file)
{
    ZDEFAULT_SETS s = StandardZDefaults();
    auto hold = file.Lock();
    for (int half = 0; half < 4; ++half)
        for (int key = 0; key < 6; ++key) {
            double &v = *Values(s.Half[half], key);
            // A missing key keeps its standard value.
            v = file.ReadFloat(GripperDefaultSections[half], Keys[key], v);
        }
    return ClampZDefaults(s);
}

void WriteZDefaults(TFastIniFile &file, const ZDEFAULT_SETS &sets)
{
    // Values needs a set it may change, hence the copy.
    ZDEFAULT_SETS s = sets;
    auto hold = file.Lock();
    for (int half = 0; half < 4; ++half)
        for (int key = 0; key < 6; ++key)
            file.WriteFloat(GripperDefaultSections[half], Keys[key], *Values(s.Half[half], key));
}
