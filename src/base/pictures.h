#pragma once
// The small pictures of the windows, drawn in code rather than loaded or taken from a
// font (whose glyphs an installed font may lack): one place for every window.
#include <QColor>
#include <QPixmap>
#include <QSize>

// A stop flag: a pole with a pennant of the colour, in a picture of the size.
QPixmap FlagPicture(const QColor &pennant, QSize size);
// The column of a flag picture of that width where its pole stands (the flag's point).
int FlagPoleX(int width);
// The gripper's stop flag of a flag frame.
QPixmap GripperFlagPicture();
// A pin: a pointed marker whose foot, one pixel in from its lower left corner, stands on
// the point; the chain variant carries two chain links.
QPixmap PinPicture(bool chain);
// An arrow to the right (away from the carrier) or to the left (towards it).
QPixmap DirectionPicture(bool right);
// An arrow up or down: the lift's moves.
QPixmap UpDownPicture(bool up);
// The chains' symbols: a green triangle to run them, a red square to stop them.
QPixmap ChainPicture(bool run);
// A small red arrow pointing down onto a profile box: the dragged point.
QPixmap DragMarkerPicture();
// The clock in front of the chains' buttons.
QPixmap ClockPicture();

// An opened folder: load from a file.
QPixmap OpenFilePicture();
// A diskette: save into a file.
QPixmap SaveFilePicture();
// A red cross: remove everything.
QPixmap ClearPicture();
// A magnifying glass: find.
QPixmap FindPicture();
// The settings' exchange: a sheet of paper (a file) or a database cylinder, with an
// arrow out of the program (export) or into it (import).
QPixmap ExchangePicture(bool database, bool out);
// The chains run to take a load onto the gripper (towards the carrier) or to put it off.
QPixmap ChainRunPicture(bool take);
// The laser rangefinder: a housing with its lens and a beam.
QPixmap RangefinderPicture(QSize size);
// The carrier seen from above in its sensor frame (324 x 343): the frame with its
// wheels, the gripper on it, the reflector of the lift at the top with the beam of
// the rangefinder, the sensors of the precise stop and of the lift's platform.
QPixmap CarrierPicture();
// The three devices as small pictures: the carrier on its wheels, the gripper with
// its forks and chains, the lift's cabin on its ropes.
enum class DeviceKind { Carrier, Gripper, Lift };
QPixmap DevicePicture(DeviceKind kind, QSize size);
