#pragma once
// What the gripper set-up window decides before and while it has all flags written into
// the gripper, with no window: the checks, and the build of one flag's setpoint.
#include "devicesetup/flag_writing.h"
#include "devicesetup/gripper/zflag_exchange.h"

#include <vector>

class WAREHOUSE;
struct SETPOINT_RECORD;

// Duplicate stops refuse the write; a missing return, loading or unpacker stop, and the
// count of all missing stops, are asked about.
WRITE_CHECKS GripperWriteChecks(const WAREHOUSE &warehouse, const std::vector<ZFLAG_RECORD> &flags);

// The record of a flag with its GET or PUT profile by the gripper's calibration; cleared
// first (drive address 2), position -1 unless built.
bool BuildZFlagSetpoint(const ZFLAG_RECORD &flag, bool get, const LT_CALIB &calibration,
                        SETPOINT_RECORD &record, int &position);
