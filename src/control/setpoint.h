#pragma once

// Setpoint records: how the carrier and the gripper approach one stop flag. The record
// is a wire format kept byte for byte in the controllers' flash, so it is serialised
// field by field (little-endian numbers, big-endian telegrams inside), never by
// overlaying a struct.

#include <cstddef>
#include <cstdint>
#include <string>

#include "control/lt_calib.h"
#include "control/motion_profile.h"
#include "control/sew_telegram.h"

class TFastIniFile;

struct SETPOINT_BLOCK {
    static constexpr std::size_t Size = 36;

    std::uint16_t StopCode = 0;  // rangefinder code of the stop
    std::uint16_t TempCode = 0;  // where the travelling stage begins
    std::uint16_t SlowCode = 0;  // where the slow stage begins
    SEW_PD Start;
    SEW_PD Temp;
    SEW_PD Slow;

    void ToBytes(std::uint8_t* out) const;   // 36 bytes
    void FromBytes(const std::uint8_t* in);  // 36 bytes
};

struct SETPOINT_RECORD {
    static constexpr std::size_t Size = 90;
    static constexpr std::size_t NameSize = 16;

    char Name[NameSize] = {};  // NUL-terminated, at most 15 characters
    SETPOINT_BLOCK Right;
    SETPOINT_BLOCK Left;
    std::uint16_t Get = 0;

    SETPOINT_RECORD() { FromBytes(Zeros()); }

    void ToBytes(std::uint8_t* out) const;   // 90 bytes
    void FromBytes(const std::uint8_t* in);  // 90 bytes
    std::string NameText() const;

private:
    static const std::uint8_t* Zeros();
};

// Zeroes the record but keeps the drive address of the right Start telegram (offset 23)
// in all six telegrams, without recomputing their check bytes.
void ClearSetpoint(SETPOINT_RECORD& record);
// The address of all six telegrams through the telegram's setter, check bytes included.
void SetSetpointDriveAddress(SETPOINT_RECORD& record, int address);

bool SetpointBlockIsValid(const SETPOINT_BLOCK& block);
bool IsSetpointValid(const SETPOINT_RECORD& record);

// How near the lift a setpoint may take the carrier: the lower of its two stop codes, as far as
// the carrier runs when it misses the flag. The middle of the two is no bound: near the lift
// the left block's stop is cut at the track's start, which moves the middle out past the flag.
double SetpointReachCm(const SETPOINT_RECORD& record, LT_CALIB carrierCalibration);

std::string SetpointBlockToHex(const SETPOINT_BLOCK& block);  // 72 upper-case characters
// True only for exactly 36 bytes forming a valid block; the block is unchanged otherwise.
bool SetpointBlockFromHex(SETPOINT_BLOCK& block, const char* text);
std::string SetpointRecordToHex(const SETPOINT_RECORD& record);  // 180 characters

// The builders convert with a copy of the given rangefinder calibration (the control
// thread's, taken at the call). They fail, leaving the record cleared, when the
// calibration is degenerate, a code falls outside 100..65535, or a profile value is not
// a number: such a record would send the machine to a wrong place.
bool BuildCarrierSetpoint(int stop, int flagPosCm, const MOTION_PROFILE& profile, SETPOINT_RECORD& record,
                          const LT_CALIB& carrierCalibration);
bool BuildGripperSetpoint(int stop, int flagPosCm, const MOTION_PROFILE& profile, bool take,
                          SETPOINT_RECORD& record, const LT_CALIB& gripperCalibration);

// The expected record of a stop from the flag and profile sections of the settings
// file, read under one hold of the file's lock (the control thread calls them while
// the UI thread may use the same object).
bool LoadCarrierSetpointFromIni(TFastIniFile& settings, SETPOINT_RECORD& record, int& flagPosCm, int stop,
                                const LT_CALIB& carrierCalibration);
bool LoadGripperSetpointFromIni(TFastIniFile& settings, SETPOINT_RECORD& record, int& flagPosCm, int stop,
                                bool take, const LT_CALIB& gripperCalibration);
