#pragma once

// Carrying a commissioned warehouse configuration to another workstation: the
// settings record as a ".cfg" file, and the record with the rack's stop numbers
// as the configuration rows of wms.config. No window here: the settings window
// calls these with its record and the live model.

#include <string>
#include <utility>
#include <vector>

class QWidget;
class SETUP_PARAMS;
class TPgDatabase;
class WAREHOUSE;

// ---- .cfg files

// Writes the record's [Connection], [Setup] and [Database] sections (never the
// database password) and the pallet size through a temporary file renamed over
// `path`: a failed write leaves an older file as it was. False with `error` set.
bool ExportSettingsFile(const SETUP_PARAMS &settings, const std::string &path, std::string &error);

// Reads a file written by ExportSettingsFile (or by an older program) into `out`,
// a new record with the defaults of every key the file lacks. A file that cannot
// be read, is no settings file, or lacks a key that every export writes (a
// truncated file) imports nothing: false, `out` untouched, `error` names the
// problem. This workstation's own `EnableHardware` and database password (taken
// from `workstation`) are kept: the file describes the warehouse, not who may
// drive it from here nor how this workstation logs on. A key a file may lack (the pallet
// size) that it holds damaged keeps `workstation`'s value; `warnings` (when given) then names
// each such key and the value kept, and is empty otherwise.
bool ImportSettingsFile(const std::string &path, const SETUP_PARAMS &workstation, SETUP_PARAMS &out,
                        std::string &error, std::string *warnings = nullptr);

// ---- wms.config

// The configuration rows an export writes for the record and the model, in
// their order: 47 settings, the X stops of every floor and row, the Y stops of
// every floor and place position, and the five special stops.
std::vector<std::pair<std::string, std::string>> ConfigRows(const SETUP_PARAMS &settings, const WAREHOUSE &model);

// Replaces the configuration rows of wms.config (never the permanent rows) by
// those of `settings` and `model`, in one transaction under a table lock: a
// failure leaves the rows as they were. `settings.MTime` becomes the export's
// time once it is committed. The table is created when missing. `owner` owns
// the error boxes (null: none is shown). db null: the data module's connection.
bool SaveConfigToDatabase(TPgDatabase *db, SETUP_PARAMS &settings, const WAREHOUSE &model, QWidget *owner);

// Reads every configuration row first; only when all rows the model's present
// size needs are there does it write the settings into `settings` and the stop
// numbers into `model`. A missing row or a failed read changes nothing.
bool LoadConfigFromDatabase(TPgDatabase *db, SETUP_PARAMS &settings, WAREHOUSE &model, QWidget *owner);
