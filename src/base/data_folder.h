#pragma once

#include <string>
#include <string_view>

class TFastIniFile;

// The data folder, ending with "/". Set once at start (GetDataFolder("Vexa3"))
// before anything reads it; the settings file, History/ and the exchange log
// lie in it.
extern std::string DataFolder;

// The one open settings file, or null. Opened at start and closed at the end,
// while no other thread runs; in between the control thread reads it too, so
// every access goes through the object's own lock.
extern TFastIniFile *SettingsIni;

// Where the data folder may be, in the order they are tried.
struct DataFolderPlaces {
    std::string overrideFolder; // VEXA3_DATA_DIR: when set, the data folder whatever else holds
    std::string machineRoot;    // /var/lib/
    std::string exeFolder;      // the program's own folder
    std::string exeBaseName;    // the program's name, for an empty folder name
    std::string userRoot;       // ~/.local/share/
};

// The places of this machine and this process.
DataFolderPlaces CurrentDataFolderPlaces();

// VEXA3_DATA_DIR when set (created when missing); else <machine root><name>/
// when it can be created and written; else the program's folder when it is
// writable; else <user root><name>/. An empty name stands for the program's
// name. Always ends with "/".
std::string GetDataFolder(std::string_view name);
std::string GetDataFolder(std::string_view name, const DataFolderPlaces &places);

// The program's file name without folder and extension.
std::string GetExeBaseName();
// DataFolder + the program's name with the extension ".ini".
std::string GetSettingsFileName();

// Opens DataFolder + name (GetSettingsFileName() for an empty name) into
// SettingsIni, closing one that is open.
void OpenSettingsFile(std::string_view name);
// Frees SettingsIni (which saves it when modified and loaded) and clears it.
void CloseSettingsFile();
