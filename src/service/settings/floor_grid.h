#pragma once

// What the floor-grid page of the settings window does to the live model: the
// special stop numbers, the standard numbering, enabling a floor, and where the
// page puts a place's cell. Every change goes into the model at once.

class WAREHOUSE;

// The six special stop numbers the page shows in its small frames.
enum class SpecialStop { LiftX, Loading1X, Loading1Y, RaspakY, Loading2X, Loading2Y };

int GetSpecialStop(const WAREHOUSE &model, SpecialStop which);
// Writes the number and the stop of the special place(s) that mirror it: the
// unpacker has no X stop of its own and goes with loading zone 1.
void SetSpecialStop(WAREHOUSE &model, SpecialStop which, int value);

// Loading zone 1 at 90/90, loading zone 2 at 92/92, the unpacker at Y 91, the lift
// at X 0; on every floor the rows numbered 1..X and the place positions 1..Y.
void SetStandardStops(WAREHOUSE &model);

// Every place of floor z "Обычное хранение", then the kinds normalised.
void EnableFloorPlaces(WAREHOUSE &model, int z);

// Top of the grid: 50 in the left version, below the row-stop strip in the right one.
int FloorGridTop(bool leftVersion, int shapeXHeight);
// The top-left corner of the cell of place (x, y) on a floor of sizeY places:
// place 0 of a row always lies next to the strip of row stops (at the bottom in
// the left version, at the top in the right one).
int FloorCellLeft(int x);
int FloorCellTop(bool leftVersion, int shapeXHeight, int sizeY, int y);
