#pragma once
// The small pictures of the gripper's set-up windows, drawn rather than loaded.
#include <QPixmap>

// The stop flag of a flag frame.
QPixmap GripperFlagPicture();
// A pin: a pointed marker whose foot, one pixel in from its lower left corner, stands on
// the point; the chain variant carries two chain links.
QPixmap PinPicture(bool chain);
// An arrow to the right (away from the carrier) or to the left (towards it).
QPixmap DirectionPicture(bool right);
// The chains' symbols: a green triangle to run them, a red square to stop them.
QPixmap ChainPicture(bool run);
// A small red arrow pointing down onto a profile box: the dragged point.
QPixmap DragMarkerPicture();
// The clock in front of the chains' buttons.
QPixmap ClockPicture();
