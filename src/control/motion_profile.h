#pragma once

// Motion profiles: the stages of one approach to a stop flag in centimetres, per cent
// and milliseconds, their settings-file form, the default halves for new carrier and
// gripper profiles, and the texts of one profile point.

#include <string>

class TFastIniFile;

// One stage: Pos cm relative to the flag, F per cent of the nominal speed, Temp the
// speed-change time in ms.
struct PROFILE_POINT {
    double Pos = 0.0;
    double F = 0.0;
    int Temp = 0;
};

// Four points of one direction of travel.
struct PROFILE_HALF {
    PROFILE_POINT Start;
    PROFILE_POINT Temp;
    PROFILE_POINT Slow;
    PROFILE_POINT Stop;
};

// Right: away from the lift (carrier) or from the carrier (gripper); Left: towards it.
struct MOTION_PROFILE {
    static constexpr int NameChars = 31;
    std::string Name;  // UTF-8, at most 31 characters
    PROFILE_HALF Right;
    PROFILE_HALF Left;
    int Get = 0;
};

// Cuts a name to 31 characters (not bytes) at a character boundary.
std::string CutProfileName(const std::string& name);

void SetProfilePoint(PROFILE_POINT& point, double pos, double f, int temp);

// Start {0, 100, 2000}, Temp {300, 25, 2000}, Slow {50, 4, 3500}, Stop {-50, 0, 1000}.
void SetDefaultProfileHalf(PROFILE_HALF& half);

// Seconds as whole milliseconds, rounded to the nearest: "2.010000" gives 2010 ms, not
// the 2009 ms that truncating its binary fraction would give.
int MsOfSeconds(double seconds);

// The sections of the gripper's default halves, in the order PUT right, PUT left,
// GET right, GET left; each holds StartF, StartRazgon, TempF, TempRazgon, SlowF and
// SlowRazgon (speeds in %, times in seconds).
inline constexpr const char *GripperDefaultSections[4] = {"ZDEFAULT_PUT_RIGHT", "ZDEFAULT_PUT_LEFT",
                                                           "ZDEFAULT_GET_RIGHT", "ZDEFAULT_GET_LEFT"};

// Default gripper halves from the sections [ZDEFAULT_*] of the settings file.
// travelCm is the travel distance given by the caller, distYOnNositel the gripper's
// rangefinder reading on the carrier (setting DistYOnNositel).
void GripperDefaultPutRight(PROFILE_HALF& half, int travelCm, TFastIniFile& settings, int distYOnNositel);
void GripperDefaultPutLeft(PROFILE_HALF& half, int travelCm, TFastIniFile& settings, int distYOnNositel);
void GripperDefaultGetRight(PROFILE_HALF& half, int travelCm, TFastIniFile& settings, int distYOnNositel);
void GripperDefaultGetLeft(PROFILE_HALF& half, int travelCm, TFastIniFile& settings, int distYOnNositel);

// The 26 keys of a profile section, positions and speeds as "%f", times and Get as "%d".
void WriteMotionProfile(const MOTION_PROFILE& profile, TFastIniFile& file, const std::string& section);
// Missing keys take the documented defaults; Name and Get keep the profile's values.
void ReadMotionProfile(MOTION_PROFILE& profile, TFastIniFile& file, const std::string& section);

// F as "0.0" and Temp in seconds as "0.00", with the Russian decimal comma.
std::string ProfilePointSpeedText(const PROFILE_POINT& point);
std::string ProfilePointTimeText(const PROFILE_POINT& point);
// " " speed " % " time " c ".
std::string ProfilePointText(const PROFILE_POINT& point);
