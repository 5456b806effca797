#pragma once
// The rules of the gripper's profile editors that need no window: the speed diagram's
// scale, the limits of speeds and speed-change times, a dropped pin turned into profile
// values, and the default profile sets of the flag wizard. The windows only call these.
#include "control/motion_profile.h"

#include <optional>
#include <string>

class TFastIniFile;

// Speeds the gripper's editors accept, in per cent.
constexpr double ZMinSpeed = 0.5;
constexpr double ZMaxSpeed = 100.0;
// A typed or dragged speed held to 0.5 .. 100 %; text that is no number counts as 0.5.
double ClampZSpeed(double f);

// The speed diagram of a frame h pixels high: 100 % at y 40, 0 % at y h - 48.
int ZYofSpeed(double f, int h);
double ZSpeedOfY(int y, int h);

// The three speed-change times of a half: Start, Temp (movement) and Slow (braking).
enum class ZTimeBox { Start = 1, Temp = 2, Slow = 3 };
// One arrow press: +-0.1 s, at most 10 s, at least 1 s (0.2 s for braking).
int ZTimeStep(int ms, bool up, ZTimeBox box);
// A typed time in seconds, either decimal sign: taken only from 1 to 10 s inclusive.
std::optional<int> ZTimeTyped(const std::string &text);

// A pin dropped so that its picture's Left/Top are these. Tag 1 Temp, 2 Slow, 3 Stop.
// The speed of the stretch ending at the pin comes from the height (held to 0.5 .. 100,
// the pin put back onto the limit), the point from the foot's x. On the right side the
// Stop pin moves the drawing's flag position instead of its point.
struct ZPIN_DROP {
    int Left = 0;
    int Top = 0;
};
ZPIN_DROP DropZPin(PROFILE_HALF &half, int &flagPos, bool rightSide, int tag, int left, int top,
                   int pinHeight, int frameHeight);

// The start-to-Temp distance of a PUT half is shown red when it is no longer than a place.
bool StartDistanceTooShort(bool isGet, int distance, int placeWidth);
// The half's points out of order: the movement would start braking before it sped up.
bool TempPastSlow(const PROFILE_HALF &half);
// Asked before points out of order are kept.
inline constexpr const char *TempPastSlowQuestion =
    "Начало основного движения стоит\nза началом торможения...\nСохранить профиль?...";
// Whether a half of a flag's profile is ever run: the emergency return of stop 0 runs
// only the GET profile's left half.
bool ProfileHalfUsed(int stop, bool get, bool right);

// The wizard's six values of one default half: speeds in %, times in seconds.
struct ZDEFAULT_HALF {
    double StartF = 0, StartRazgon = 0, TempF = 0, TempRazgon = 0, SlowF = 0, SlowRazgon = 0;
};
// PUT right, PUT left, GET right, GET left.
struct ZDEFAULT_SETS {
    ZDEFAULT_HALF Half[4];
};
// The standard set with its speeds scaled by k and its times by m (the fixed speeds of
// the table stay); k = m = 1 is the standard set itself.
ZDEFAULT_SETS StandardZDefaults(double k = 1.0, double m = 1.0);
// Each value held to the wizard's limits: speeds 0.5 .. 100 %, times 0.2 .. 10 s.
ZDEFAULT_SETS ClampZDefaults(const ZDEFAULT_SETS &sets);
// +1 or -1 on the Start and Temp speeds of PUT right, GET right, GET left and the Temp
// speed of PUT left, then held to the limits.
ZDEFAULT_SETS ShiftZDefaultSpeeds(const ZDEFAULT_SETS &sets, double delta);
// The 24 values of the settings file, missing keys from the standard set.
ZDEFAULT_SETS ReadZDefaults(TFastIniFile &file);
// All 24 keys under one hold of the file's lock.
void WriteZDefaults(TFastIniFile &file, const ZDEFAULT_SETS &sets);
