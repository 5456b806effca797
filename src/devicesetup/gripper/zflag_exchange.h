#pragma once
// The gripper's flags outside the settings file: a .zflag export file (the flag sections
// plus the rangefinder's calibration [LtY]) and the backup table wms.flags_y. Imports
// read into a list first, so a bad file or an empty table never costs the window its
// flags; the export to the table is one transaction.
#include "control/motion_profile.h"

#include <QDateTime>
#include <string>
#include <vector>

class LT_CALIB;
class QWidget;
class TPgDatabase;
class ZFLAGS;

// One flag as the exchanges carry it.
struct ZFLAG_RECORD {
    int Stop = 0;
    int Pos = 0;
    MOTION_PROFILE Get; // Get word 1
    MOTION_PROFILE Put; // Get word 0
};

std::vector<ZFLAG_RECORD> ZFlagRecords(const ZFLAGS &flags);
// Every flag replaced by new ones on the parent, one per record, in order.
void ReplaceZFlags(ZFLAGS &flags, QWidget *parent, const std::vector<ZFLAG_RECORD> &records);

// Writes a new export file (an existing one is replaced whole, atomically). False with
// the file system's reason when it could not be written.
bool ExportZFlagFile(const ZFLAGS &flags, const LT_CALIB &calibration, const std::string &fileName,
                     std::string &why);
// Reads the flags of an export file; false with the reason (no such file, unreadable,
// no flags, a damaged flag section) and the list untouched. The calibration is not read.
bool ReadZFlagFile(const std::string &fileName, std::vector<ZFLAG_RECORD> &records, std::string &why);

// Replaces the table's rows by the flags, creating the table when it is missing, in one
// transaction: a failure leaves the table as it was. Two flags with one stop are refused
// before anything is sent. Errors are reported the database way (owner null: log only).
bool ExportZFlagsToDb(TPgDatabase *db, const std::vector<ZFLAG_RECORD> &records, const QDateTime &mtime,
                      QWidget *owner);
// The table's flags in the server's order; false (reported) when it cannot be read.
bool ReadZFlagsFromDb(TPgDatabase *db, std::vector<ZFLAG_RECORD> &records, QWidget *owner);

// Texts the window shows.
inline constexpr const char *ZFlagsExported = "Флаги захватчика успешно помещены в базу данных!";
inline constexpr const char *ZFlagsTableEmpty = "В базе данных отсутствуют флаги захватчика...";
