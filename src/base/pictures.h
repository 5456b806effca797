#pragma once
// The small pictures of the windows, drawn in code rather than loaded or taken from a
// font (whose glyphs an installed font may lack): one place for every window.
#include <QColor>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <vector>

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

// The lift's shaft seen from the front, as the lift window's floor picture: the shaft's
// walls, the drive's drum above it, at each level a line across the shaft where the
// cabin's floor stands (the bottom of the level's band of `bandHeight`, in its colour)
// and beside each floor the floor's slab with its rails; the ropes run from the drum
// down to the cabin's top when cabinTop is not negative.
struct LiftShaftLevel {
    int top;
    QColor colour;
    bool floor;
};
QPixmap LiftShaftPicture(QSize size, QRect shaft, int bandHeight, const std::vector<LiftShaftLevel> &levels,
                         int cabinTop);
// The lift's cabin: its frame with the ropes' hitch on top, the rails on its floor.
QPixmap LiftCabinPicture(QSize size);
// A linear actuator: its motor housing, the cylinder and the rod it pushes out.
QPixmap ActuatorPicture(QSize size);
