#pragma once

// The transparent pictures the floor view stamps: the carrier and the gripper
// (drawn facing right unless the rack is the left-hand one), the cargo, the
// unpacker's arrows and the carrier's flag, at the sizes of each scale. Made
// once on first use and kept; used only in the UI thread.

#include <QImage>

namespace FloorStamps
{
const QImage &Carrier(int scale, bool right);
const QImage &Gripper(int scale, bool right);
const QImage &Cargo(int scale);
const QImage &Up(int scale);
const QImage &Down(int scale);
const QImage &Flag();
} // namespace FloorStamps
