#pragma once

// What "ОК" of the settings window refuses: values that would leave the rack,
// the view or the link unusable. The text names the field as the window labels it.

#include <string>

class SETUP_PARAMS;

// Empty when every value is sound; otherwise the first field out of range.
std::string CheckSetupInput(const SETUP_PARAMS &settings);
