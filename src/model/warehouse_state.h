#pragma once

#include "model/whpos.h"

#include <string>
#include <string_view>
#include <vector>

// The number of a place whose pallet is unknown: the place counts as occupied.
constexpr int UnknownCargoNumber = -1;

// What loading a warehouse state found wrong. Nothing here stops the load:
// the state is taken as far as it can be, and the places concerned are kept
// occupied so that no pallet is ever put on top of an unknown one.
struct CARGO_LOAD_REPORT {
    struct Stray {
        WHPOS Pos;
        int Number = 0;
    };
    // Places whose stored number is outside 0..GetMaxCargoNumber: the number
    // is kept and the place is marked as a problem place.
    std::vector<Stray> OutOfRange;
    // Numbers held by more than one place (grid and special places).
    std::vector<int> Duplicates;
    // The stored "Size" differs from the model's; rows are read by the model's sizes.
    bool SizeDiffers = false;
    WHPOS StoredSize;
    WHPOS ModelSize;
    // Row sections of places the stored state had, missing from the file.
    std::vector<std::string> MissingSections;
    // Places the stored state had whose pallet could not be read (a missing
    // section or list item): each is held by a pallet of unknown number (-1)
    // and marked as a problem place, so it never looks free.
    std::vector<WHPOS> Unread;
    // A state file of another size is refused whole (LoadCargo alone).
    bool Refused = false;
    // The stored "Size" is zero, negative or beyond the model's bounds.
    bool StoredSizeDamaged = false;
    // [Setup] Size as the file held it when it could not be taken (SETUP_PARAMS::SizeDamage),
    // and the size the warehouse was built with instead.
    std::string SetupSizeText;
    WHPOS SetupSizeUsed;
    // Items of the places' lists that are no numbers, each with the value taken (its leading
    // number, else 0): "Row0_3 Cargo: 57\x01 (принято 57)".
    std::vector<std::string> Junk;

    bool Empty() const
    {
        return OutOfRange.empty() && Duplicates.empty() && !SizeDiffers && MissingSections.empty() &&
               Unread.empty() && !StoredSizeDamaged && SetupSizeText.empty() && Junk.empty();
    }
    // For people: one line per finding; empty when there is none.
    std::string Text() const;
};

namespace state
{

// A comma-separated list of integers, each item by the atol rule (an empty
// item is 0); an empty item after a final comma is no item. Parsed once, so a
// long row costs one pass.
std::vector<int> ParseIntList(std::string_view list);
// The same; the items that are no number (something else than blanks around a signed run of
// digits; an empty item is a 0, no damage) go to junk as they stand.
std::vector<int> ParseIntList(std::string_view list, std::vector<std::string> &junk);
std::string IntListText(const std::vector<int> &items);

// Section names of the state.
std::string RowSection(int z, int x); // "Row<z>_<x>"
std::string StopSection(int z);       // "StopZ<z>"

} // namespace state
