#pragma once

// What the main window tells the operator about the settings file: a file that
// could not be read at the start, a save that failed at the close, and what
// loading the warehouse state found wrong.

#include <string>

class TFastIniFile;
struct CARGO_LOAD_REPORT;

// The question shown when the settings file exists but could not be read
// (which file, why); empty when it was read.
std::string SettingsReadFailureQuestion(const TFastIniFile &file);

// The message of a failed save of the settings file (which file, why).
std::string SettingsSaveFailureText(const TFastIniFile &file);

// The text shown at the start when the warehouse state was loaded with findings;
// empty when it has none.
std::string StateLoadMessage(const CARGO_LOAD_REPORT &report);

// The start's message when the database password found in the clear could not be sealed.
std::string PasswordNotSealedText(const std::string &why);

// The message of a settings record whose save failed.
extern const char *const SetupSaveFailureText;
