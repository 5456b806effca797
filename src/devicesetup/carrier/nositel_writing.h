#pragma once
// What the carrier set-up window decides before and after it talks to the controller, with
// no window: the checks before all flags are written, the build of one flag's setpoint, and
// the comparison of a flag with the copy the controller keeps.
#include "devicesetup/carrier/nflag_exchange.h"
#include "devicesetup/flag_writing.h"

#include <string>
#include <vector>

class WAREHOUSE;
struct LT_CALIB;
struct SETPOINT_RECORD;

// zoneClash: the search-zone check's text of the first clash, empty when none.
WRITE_CHECKS FlagWriteChecks(const WAREHOUSE &warehouse, const CARRIER_FLAG_SET &set,
                             const std::string &zoneClash);

// The record of a flag with the named profile of the set, by the carrier's calibration; the
// record is cleared first (drive address 1) and position is -1 unless built.
bool BuildFlagSetpoint(const CARRIER_FLAG &flag, const CARRIER_FLAG_SET &set, const LT_CALIB &calibration,
                       SETPOINT_RECORD &record, int &position);

// One line per differing field, right block first: the codes, then the drive telegrams.
std::string SetpointDifferences(const SETPOINT_RECORD &mine, const SETPOINT_RECORD &stored);
