#pragma once

#include <string>

#include "model/whpos.h"

// Names of floors, rows and places as people see them: counted from 1.
std::string FloorText(const WHPOS &pos);
std::string RowText(const WHPOS &pos);
std::string PlaceNumberText(const WHPOS &pos);
// Begins with a blank, so callers append it right after a word.
std::string PlaceText(const WHPOS &pos);
