#pragma once

// A label of a fixed design width whose text must stay whole whatever font the
// machine gives it: the font shrinks, a pixel at a time, until the widest line fits.

class QLabel;

// Fits the label's font to its current width (down to 7 pixels at least).
void FitTextToWidth(QLabel *label);
