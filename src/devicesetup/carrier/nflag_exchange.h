#pragma once
// The carrier's flag set as plain data, and its two stores besides the settings file: the
// ".nflag" file an engineer keeps or takes to another workstation, and the database tables
// wms.profiles_x and wms.flags_x that hold what was last written into the carrier. Nothing
// here needs a window: readers fill a set of their own, which the window takes over only
// when it is whole and sound.
#include "control/motion_profile.h"

#include <QDateTime>
#include <string>
#include <vector>

class QWidget;
class TFastIniFile;
class TPgDatabase;
struct LT_CALIB;

struct CARRIER_FLAG {
    int Stop = 0;
    int Pos = 0; // cm
    std::string ProfileName;
};

struct CARRIER_FLAG_SET {
    std::vector<CARRIER_FLAG> Flags;
    std::vector<MOTION_PROFILE> Profiles;
    QDateTime MTime; // invalid: never written into the carrier
    const MOTION_PROFILE *FindProfile(const std::string &name) const;
};

// Positions a flag may have: the carrier's run, with room beyond the longest rack.
constexpr int MaxCarrierFlagPos = 5000;

// Why a set from elsewhere may not replace the window's: a position out of 0..MaxCarrierFlagPos,
// two flags of one stop, a profile without a name or with a value that is not a number, two
// profiles of one name. Empty when the set is sound.
std::string CheckFlagSet(const CARRIER_FLAG_SET &set);

// The file's content in the order written: [NosFlag] and its flag sections, [NosProfile] and
// its profile sections, then the calibration into [LtX]. The file starts empty: nothing of an
// old file of that name survives. False when it could not be written (the old file stays);
// `why` then takes the file system's reason.
bool WriteNFlagFile(const std::string &fileName, const CARRIER_FLAG_SET &set, const LT_CALIB &calibration,
                    std::string *why = nullptr);
// Reads flags, profiles and MTime (never [LtX]) into set; false with the reason in why when
// the file cannot be read or its content is not sound (CheckFlagSet). A file without the
// sections gives an empty set.
bool ReadNFlagFile(const std::string &fileName, CARRIER_FLAG_SET &set, std::string &why);
// The same readers on an open file, under one hold of its lock.
void ReadFlagSetFromIni(TFastIniFile &file, CARRIER_FLAG_SET &set, std::vector<std::string> &problems);
// [NosFlag] with its flag sections, and [NosProfile] with its profile sections, each
// rewritten whole under one hold of the file's lock (the old sections go first).
void WriteFlagSections(TFastIniFile &file, const std::vector<CARRIER_FLAG> &flags, const QDateTime &mtime);
void WriteProfileSections(TFastIniFile &file, const std::vector<MOTION_PROFILE> &profiles);

// Empties (or first creates) both tables and fills them with the set in one transaction; a
// failure rolls everything back, so the tables keep the previous set. An invalid MTime is
// stored as NULL. With an owner the failure shows in an error box, without one it is logged
// only. False when not connected or on failure.
bool ExportFlagSetToDb(TPgDatabase *db, const CARRIER_FLAG_SET &set, QWidget *owner);

enum class DbImportResult { NotConnected, Failed, NoProfiles, NoFlags, Unsound, Ok };
// Reads both tables (profiles by name, flags by stop) into set. NULL values of a profile keep
// the new profile's defaults; a flag without a position makes the set unsound. why names the
// problem of an Unsound result.
DbImportResult ImportFlagSetFromDb(TPgDatabase *db, CARRIER_FLAG_SET &set, std::string &why, QWidget *owner);
