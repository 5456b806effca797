/*
 * Turns rangefinder codes into centimetres and back along a line through two points, and estimates
 * position between readings. Each conversion goes through Line, which first calls Normalise, so
 * converting can change the stored points. Update feeds a reading through SetCode and derives the
 * speed from the reading before it; Predict then extends that motion without changing the record.
 */
#include "control/lt_calib.h"

#include <climits>
#include <cmath>
#include <utility>

#include "base/ini_file.h"

// Normalise calls this too, so a degenerate line also drops the speed and the previous sample:
// positions from two different lines never make a speed.
void LT_CALIB::SetDefaults()
{
    LtCode1 = 3195;
    LtPos1 = 36;
    LtCode2 = 9484;
    LtPos2 = 362;
    speed = 0.0;
    previousPosition = -1.0;
    sampleTime = Clock::time_point{};
}

bool LT_CALIB::IsCalibrationValid() const
{
    // Equal positions would divide by zero in Line, equal codes would give a zero slope and divide
    // by zero in CodeToPos.
    return LtCode1 != 0 && LtCode2 != 0 && LtCode1 != LtCode2 && LtPos1 != LtPos2;
}

void LT_CALIB::Normalise()
{
    if (!IsCalibrationValid())
        SetDefaults();
    if (LtCode2 < LtCode1) {
        std::swap(LtCode1, LtCode2);
        std::swap(LtPos1, LtPos2);
    }
}

void LT_CALIB::Line(double& k, double& c0)
{
    Normalise();
    // The defaults give 6289 / 326, about 19.29 codes per cm, and c0 = 3195 - 694 = 2501. The
    // slope is negative when the position falls as the code rises.
    k = (static_cast<double>(LtCode2) - LtCode1) / (static_cast<double>(LtPos2) - LtPos1);
    // Signed: a first point far from 0 cm may put the code of 0 cm below zero.
    c0 = LtCode1 - std::nearbyint(LtPos1 * k);
}

double LT_CALIB::CodeToPos(int code)
{
    double k, c0;
    Line(k, c0);
    // The cast lets a code kept as a signed 16-bit number come back right: -1 reads as 65535.
    return (static_cast<std::uint16_t>(code) - c0) / k;
}

int LT_CALIB::PosToCode(double position)
{
    double k, c0;
    Line(k, c0);
    double code = std::nearbyint(k * position + c0);
    // The limits are checked before the cast, as converting a double outside the range of int is
    // undefined.
    if (!(code >= INT_MIN))  // NaN too
        return INT_MIN;
    if (code > INT_MAX)
        return INT_MAX;
    return static_cast<int>(code);
}

void LT_CALIB::SetCode(int code)
{
    rawCode = static_cast<std::int16_t>(static_cast<std::uint16_t>(code));
    positionCm = CodeToPos(code);
    roundedPosition = static_cast<int>(std::trunc(positionCm));
}

void LT_CALIB::Update(int code, Clock::time_point now)
{
    SetCode(code);
    if (previousPosition > 0) {
        double t = std::chrono::duration<double>(now - sampleTime).count();
        // Samples closer together than this keep the old speed, though they still become the base
        // for the next one. From 100 to 102 cm in 0.1 s gives 20 cm/s.
        if (t > 0.04)
            speed = (positionCm - previousPosition) / t;
    }
    previousPosition = positionCm;
    sampleTime = now;
    sampled = true;
}

bool LT_CALIB::Predict(int& out, Clock::time_point now) const
{
    // Set on each path, so a false result still leaves the last whole position in out.
    out = roundedPosition;
    if (previousPosition < 0 || std::trunc(speed) == 0)
        return false;
    double t = std::chrono::duration<double>(now - sampleTime).count();
    if (t > 0.1)
        return false;
    double d = t * speed;
    if (std::trunc(d) == 0)
        return false;
    // At 100.7 cm and 50 cm/s, 0.05 s later, d is 2.5 and the result is 102.
    out = static_cast<int>(std::trunc(d + std::trunc(positionCm)));
    return true;
}

void LT_CALIB::Save(TFastIniFile& file, const std::string& section) const
{
    auto hold = file.Lock();
    file.WriteInteger(section, "LtCode1", LtCode1);
    file.WriteInteger(section, "LtPos1", LtPos1);
    file.WriteInteger(section, "LtCode2", LtCode2);
    file.WriteInteger(section, "LtPos2", LtPos2);
}

void LT_CALIB::Load(TFastIniFile& file, const std::string& section)
{
    auto hold = file.Lock();
    if (section == "LtX") {
        LtCode1 = 3176;
        LtPos1 = 18;
        LtCode2 = 8554;
        LtPos2 = 244;
    }
    // The present value is handed over as the key's default. Nothing is validated here; Normalise
    // deals with a degenerate pair at the next conversion.
    LtCode1 = static_cast<std::uint16_t>(file.ReadInteger(section, "LtCode1", LtCode1));
    LtPos1 = static_cast<std::uint16_t>(file.ReadInteger(section, "LtPos1", LtPos1));
    LtCode2 = static_cast<std::uint16_t>(file.ReadInteger(section, "LtCode2", LtCode2));
    LtPos2 = static_cast<std::uint16_t>(file.ReadInteger(section, "LtPos2", LtPos2));
}

void LT_CALIB::CopyCalibration(const LT_CALIB& from)
{
    LtCode1 = from.LtCode1;
    LtPos1 = from.LtPos1;
    LtCode2 = from.LtCode2;
    LtPos2 = from.LtPos2;
}

bool LT_CALIB::SetCalibrationValues(int code1, int pos1, int code2, int pos2)
{
    // Checked before narrowing, which would turn 65536 into 0.
    for (int v : {code1, pos1, code2, pos2})
        if (v < 0 || v > 65535)
            return false;
    // The trial copy keeps this record untouched until the line is accepted. The order of the
    // points is kept; Normalise swaps them later if needed.
    LT_CALIB probe;
    probe.LtCode1 = static_cast<std::uint16_t>(code1);
    probe.LtPos1 = static_cast<std::uint16_t>(pos1);
    probe.LtCode2 = static_cast<std::uint16_t>(code2);
    probe.LtPos2 = static_cast<std::uint16_t>(pos2);
    if (!probe.IsCalibrationValid())
        return false;
    CopyCalibration(probe);
    return true;
}
