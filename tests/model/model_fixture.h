#pragma once

#include <string>
#include <vector>

#include "model/setup_params.h"
#include "model/warehouse.h"

namespace vexa3::test {

// Settings with every default of an empty settings file.
SETUP_PARAMS DefaultSetup();

// A floor drawn as text: one line per row (row 0 first), one character per
// place from the front: "." free, "P" a pallet, "#" kind 0, "!" free with its
// Problem flag set, "X" a pallet with its Problem flag set, "1" and "3" free of kind 1 and 3, "W" free but recording
// a weight of 300 kg. Pallets are numbered 100, 101, ... in drawing order.
using FloorPicture = std::vector<std::string>;

// Builds `wh` from one picture per floor; every floor must have the same shape.
void DrawWarehouse(WAREHOUSE &wh, const std::vector<FloorPicture> &floors);

} // namespace vexa3::test
