/*
 * Packs, checks and builds the 90-byte records that describe the approach to a stop flag from both
 * sides. The loaders find a stop's flag and profile in the settings, the builders turn centimetres
 * into rangefinder codes and speeds into drive telegrams, and the byte and hex functions carry the
 * result to and from its stored form. A builder clears the record first and clears it again on
 * failure, so no half-built record is left.
 */
#include "control/setpoint.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/ini_file.h"
#include "control/adam_protocol.h"

namespace {

void PutU16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

std::uint16_t GetU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// Offsets of the six address bytes in the 90-byte record.
constexpr std::size_t kAddressOffsets[] = {23, 33, 43, 59, 69, 79};

} // namespace

// ---- layout ----

void SETPOINT_BLOCK::ToBytes(std::uint8_t* out) const
{
    PutU16(out + 0, StopCode);
    PutU16(out + 2, TempCode);
    PutU16(out + 4, SlowCode);
    std::memcpy(out + 6, Start.bytes, SEW_PD::Size);
    std::memcpy(out + 16, Temp.bytes, SEW_PD::Size);
    std::memcpy(out + 26, Slow.bytes, SEW_PD::Size);
}

void SETPOINT_BLOCK::FromBytes(const std::uint8_t* in)
{
    StopCode = GetU16(in + 0);
    TempCode = GetU16(in + 2);
    SlowCode = GetU16(in + 4);
    std::memcpy(Start.bytes, in + 6, SEW_PD::Size);
    std::memcpy(Temp.bytes, in + 16, SEW_PD::Size);
    std::memcpy(Slow.bytes, in + 26, SEW_PD::Size);
}

// The constructor loads these zeros through FromBytes, which overwrites the telegrams' own
// defaults, start byte 0x02 included, so a new record does not pass IsSetpointValid.
const std::uint8_t* SETPOINT_RECORD::Zeros()
{
    static const std::uint8_t zeros[Size] = {};
    return zeros;
}

void SETPOINT_RECORD::ToBytes(std::uint8_t* out) const
{
    // The name fills bytes 0 to 15, Right begins at 16, Left at 16 + 36 = 52 and Get at 52 + 36 =
    // 88. FromBytes must use the same offsets.
    std::memcpy(out, Name, NameSize);
    out[NameSize - 1] = 0;
    Right.ToBytes(out + 16);
    Left.ToBytes(out + 52);
    PutU16(out + 88, Get);
}

void SETPOINT_RECORD::FromBytes(const std::uint8_t* in)
{
    std::memcpy(Name, in, NameSize);
    Name[NameSize - 1] = '\0';
    Right.FromBytes(in + 16);
    Left.FromBytes(in + 52);
    Get = GetU16(in + 88);
}

std::string SETPOINT_RECORD::NameText() const { return std::string(Name, strnlen(Name, NameSize)); }

void ClearSetpoint(SETPOINT_RECORD& record)
{
    // Read before the zeroed bytes are loaded back. Each offset is a telegram's second byte:
    // Right.Start lies at 16 + 6, so its address is at 23. The start bytes become zero, so a
    // cleared record is not valid.
    std::uint8_t address = record.Right.Start.bytes[1];
    std::uint8_t bytes[SETPOINT_RECORD::Size] = {};
    for (std::size_t at : kAddressOffsets)
        bytes[at] = address;
    record.FromBytes(bytes);
}

void SetSetpointDriveAddress(SETPOINT_RECORD& record, int address)
{
    for (SETPOINT_BLOCK* b : {&record.Right, &record.Left}) {
        b->Start.SetAddress(address);
        b->Temp.SetAddress(address);
        b->Slow.SetAddress(address);
    }
}

// Codes need no upper test because their type ends at 65535. Telegrams may have a request or a
// reply start byte.
bool SetpointBlockIsValid(const SETPOINT_BLOCK& b)
{
    return b.StopCode >= 100 && b.TempCode >= 100 && b.SlowCode >= 100 && b.Start.IsValid() &&
           b.Temp.IsValid() && b.Slow.IsValid();
}

bool IsSetpointValid(const SETPOINT_RECORD& r) { return SetpointBlockIsValid(r.Right) && SetpointBlockIsValid(r.Left); }

double SetpointReachCm(const SETPOINT_RECORD& record, LT_CALIB lt)  // a copy: the conversion updates its speed fields
{
    return std::trunc(std::min(lt.CodeToPos(record.Right.StopCode), lt.CodeToPos(record.Left.StopCode)));
}

std::string SetpointBlockToHex(const SETPOINT_BLOCK& block)
{
    std::uint8_t bytes[SETPOINT_BLOCK::Size];
    block.ToBytes(bytes);
    return BytesToHex(bytes, SETPOINT_BLOCK::Size);
}

bool SetpointBlockFromHex(SETPOINT_BLOCK& block, const char* text)
{
    // The spare byte leaves room for a 37th, so text that is too long can be told from a full
    // block by its count.
    std::uint8_t bytes[SETPOINT_BLOCK::Size + 1];
    if (text == nullptr || HexTextToBytes(text, bytes, SETPOINT_BLOCK::Size + 1) != SETPOINT_BLOCK::Size)
        return false;
    SETPOINT_BLOCK b;
    b.FromBytes(bytes);
    if (!SetpointBlockIsValid(b))
        return false;
    block = b;
    return true;
}

std::string SetpointRecordToHex(const SETPOINT_RECORD& record)
{
    std::uint8_t bytes[SETPOINT_RECORD::Size];
    record.ToBytes(bytes);
    return BytesToHex(bytes, SETPOINT_RECORD::Size);
}

// ---- builders ----

namespace {

// A NaN speed would otherwise pass through std::min and reach SetSpeed, which turns it into -100
// %.
bool PointIsNumber(const PROFILE_POINT& p) { return std::isfinite(p.Pos) && std::isfinite(p.F); }

bool HalfIsNumber(const PROFILE_HALF& h)
{
    return PointIsNumber(h.Start) && PointIsNumber(h.Temp) && PointIsNumber(h.Slow) && PointIsNumber(h.Stop);
}

// Truncates to whole cm, raises to the minimum, converts; false outside 100..65535.
bool CodeOf(LT_CALIB& calib, double positionCm, int minimumCm, std::uint16_t& code)
{
    // The minimum applies after truncation: 53.9 becomes 53, while 9.5 becomes 9 and then 21 if
    // the minimum is 21.
    double cm = std::max(std::trunc(positionCm), static_cast<double>(minimumCm));
    int c = calib.PosToCode(cm);
    // Tested before narrowing, since 65536 would wrap to 0 in 16 bits. The lower limit matches
    // SetpointBlockIsValid.
    if (c < 100 || c > 65535)
        return false;
    code = static_cast<std::uint16_t>(c);
    return true;
}

// Makes one half's three telegrams by changing speed and ramp in a single telegram and copying it
// after each step. A speed of 120 with sign -1 is capped at 100 and stored as -100. The minimum
// ramp applies to Start and Temp, so 500 ms becomes 2000 for the carrier; Slow has just SetRamp's
// own limits.
void BuildTelegrams(SETPOINT_BLOCK& block, const PROFILE_HALF& half, int address, double sign, int minimumRampMs)
{
    SEW_PD t(address);
    t.Set(sign * std::min(half.Start.F, 100.0), std::max(half.Start.Temp, minimumRampMs));
    block.Start = t;
    t.Set(sign * std::min(half.Temp.F, 100.0), std::max(half.Temp.Temp, minimumRampMs));
    block.Temp = t;
    t.Set(sign * std::min(half.Slow.F, 100.0), half.Slow.Temp);
    block.Slow = t;
}

void SetName(SETPOINT_RECORD& record, const std::string& name)
{
    // All 16 bytes are zeroed first, so nothing of a longer old name stays behind in the stored
    // bytes.
    std::memset(record.Name, 0, SETPOINT_RECORD::NameSize);
    std::memcpy(record.Name, name.data(), std::min(name.size(), SETPOINT_RECORD::NameSize - 1));
}

bool Fail(SETPOINT_RECORD& record)
{
    ClearSetpoint(record);
    return false;
}

} // namespace

bool BuildCarrierSetpoint(int stop, int flagPosCm, const MOTION_PROFILE& profile, SETPOINT_RECORD& record,
                          const LT_CALIB& carrierCalibration)
{
    ClearSetpoint(record);
    // Done before the first check, so a failed build still carries address 1, whatever address the
    // record came with.
    SetSetpointDriveAddress(record, 1);
    LT_CALIB calib = carrierCalibration;
    const PROFILE_HALF& R = profile.Right;
    const PROFILE_HALF& L = profile.Left;
    if (!calib.IsCalibrationValid() || !HalfIsNumber(R) || !HalfIsNumber(L))
        return Fail(record);

    // Right stages are counted back from this point and left ones forward. With the flag at 500
    // the point is 464, and a distance of 10 gives 454 on the right and 474 on the left.
    const double b = flagPosCm - 36.0;
    constexpr int minCm = 21;
    bool ok = CodeOf(calib, b - R.Stop.Pos, minCm, record.Right.StopCode) &&
              CodeOf(calib, b - R.Temp.Pos, minCm, record.Right.TempCode) &&
              CodeOf(calib, b - R.Slow.Pos, minCm, record.Right.SlowCode) &&
              CodeOf(calib, b + L.Stop.Pos, minCm, record.Left.StopCode) &&
              CodeOf(calib, b + L.Temp.Pos, minCm, record.Left.TempCode) &&
              CodeOf(calib, b + L.Slow.Pos, minCm, record.Left.SlowCode);
    if (!ok)
        return Fail(record);

    BuildTelegrams(record.Right, R, 1, +1.0, 2000);
    BuildTelegrams(record.Left, L, 1, -1.0, 2000);
    record.Get = static_cast<std::uint16_t>(profile.Get);
    SetName(record, "X" + std::to_string(stop));
    return true;
}

bool BuildGripperSetpoint(int stop, int flagPosCm, const MOTION_PROFILE& profile, bool take,
                          SETPOINT_RECORD& record, const LT_CALIB& gripperCalibration)
{
    ClearSetpoint(record);
    SetSetpointDriveAddress(record, 2);
    LT_CALIB calib = gripperCalibration;
    const PROFILE_HALF& R = profile.Right;
    const PROFILE_HALF& L = profile.Left;
    if (!calib.IsCalibrationValid() || !HalfIsNumber(R) || !HalfIsNumber(L))
        return Fail(record);

    // Right positions are counted back from the flag, left ones are taken from the profile as they
    // stand: with the flag at 120 and both stops at 5, the right stop is 115 and the left 5.
    // Negative results become 0.
    const double p = flagPosCm;
    bool ok = CodeOf(calib, p - R.Stop.Pos, 0, record.Right.StopCode) &&
              CodeOf(calib, p - R.Temp.Pos, 0, record.Right.TempCode) &&
              CodeOf(calib, p - R.Slow.Pos, 0, record.Right.SlowCode) &&
              CodeOf(calib, L.Stop.Pos, 0, record.Left.StopCode) &&
              CodeOf(calib, L.Temp.Pos, 0, record.Left.TempCode) &&
              CodeOf(calib, L.Slow.Pos, 0, record.Left.SlowCode);
    if (!ok)
        return Fail(record);

    BuildTelegrams(record.Right, R, 2, +1.0, 1000);
    BuildTelegrams(record.Left, L, 2, -1.0, 1000);
    record.Get = static_cast<std::uint16_t>(profile.Get);
    SetName(record, "Y" + std::to_string(stop) + (take ? "GET" : "PUT"));
    return true;
}

// ---- readers ----

bool LoadCarrierSetpointFromIni(TFastIniFile& ini, SETPOINT_RECORD& record, int& flagPosCm, int stop,
                                const LT_CALIB& carrierCalibration)
{
    // One hold for the whole run: the UI thread edits these sections meanwhile.
    auto hold = ini.Lock();
    ClearSetpoint(record);
    // Stays -1 when no flag matches. Once one does, its position is reported even if the profile
    // is missing or the build fails.
    flagPosCm = -1;
    const int flags = ini.ReadInteger("NosFlag", "NosFlagCount", 0);
    for (int i = 0; i < flags; ++i) {
        const std::string section = "NosFlag" + std::to_string(i);
        // A gap in the numbering ends the search: if section 1 of 3 is absent, section 2 is not
        // looked at.
        if (!ini.SectionExists(section))
            return false;
        if (ini.ReadInteger(section, "StopX", -1) != stop)
            continue;
        const std::string profileName = ini.ReadString(section, "PName", "");
        const int pos = ini.ReadInteger(section, "Pos", 0);
        flagPosCm = pos;
        const int profiles = ini.ReadInteger("NosProfile", "NosProfileCount", 0);
        for (int j = 0; j < profiles; ++j) {
            const std::string ps = "NosProfile" + std::to_string(j);
            if (!ini.SectionExists(ps))
                return false;
            if (ini.ReadString(ps, "Name", "") != profileName)
                continue;
            MOTION_PROFILE profile;
            ReadMotionProfile(profile, ini, ps);
            return BuildCarrierSetpoint(stop, pos, profile, record, carrierCalibration);
        }
        return false;
    }
    return false;
}

bool LoadGripperSetpointFromIni(TFastIniFile& ini, SETPOINT_RECORD& record, int& flagPosCm, int stop, bool take,
                                const LT_CALIB& gripperCalibration)
{
    auto hold = ini.Lock();
    ClearSetpoint(record);
    flagPosCm = -1;
    const int flags = ini.ReadInteger("ZahFlag", "ZahFlagCount", 0);
    for (int i = 0; i < flags; ++i) {
        const std::string section = "ZahFlag" + std::to_string(i);
        if (!ini.SectionExists(section))
            return false;
        if (ini.ReadInteger(section, "StopY", -1) != stop)
            continue;
        const int pos = ini.ReadInteger(section, "Pos", 0);
        flagPosCm = pos;
        MOTION_PROFILE profile;
        // The profile is found by the flag's index, not by name: flag 3 reads ZahFlagGet3 when
        // taking and ZahFlagPut3 otherwise.
        ReadMotionProfile(profile, ini, (take ? "ZahFlagGet" : "ZahFlagPut") + std::to_string(i));
        return BuildGripperSetpoint(stop, pos, profile, take, record, gripperCalibration);
    }
    return false;
}
