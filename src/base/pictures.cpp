/*
 * Paints the program's symbols and device drawings with QPainter and hands each back as a finished
 * pixmap. Each function opens a Canvas, paints shapes from back to front and returns through
 * Done(). Later shapes cover earlier ones, so the order of the calls is part of the picture. Small
 * symbols use fixed pixel coordinates, while the device drawings scale by fractions of the size
 * asked for. The lift's shaft and cabin are separate pictures that share named colours and pixel
 * measures.
 */
#include "base/pictures.h"

#include <QPainter>
#include <QPolygon>
#include <algorithm>

namespace
{
// A transparent picture and an antialiased painter with a thin black pen on it.
struct Canvas {
    // The pixmap is declared before the painter, so it is built first and destroyed last; a
    // painter must not outlive the device it paints on.
    QPixmap pm;
    QPainter p;
    Canvas(int width, int height) : pm(width, height)
    {
        // A new pixmap has undefined contents, so it is cleared first, and before begin(), because
        // a pixmap must not be filled while a painter is active on it.
        pm.fill(Qt::transparent);
        p.begin(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 1));
    }
    QPixmap Done()
    {
        // Ending the painter completes the drawing and releases the pixmap before it is copied
        // out. Nothing can be drawn on the canvas after this.
        p.end();
        return pm;
    }
};
} // namespace

// A sixth of the width, but at least 3 so that the thick pole stays inside a narrow picture: width
// 32 gives 5, width 12 gives 3 instead of 2.
int FlagPoleX(int width) { return std::max(3, width / 6); }

QPixmap FlagPicture(const QColor &pennant, QSize size)
{
    Canvas c(size.width(), size.height());
    c.p.setPen(QPen(Qt::black, 2));
    const int pole = FlagPoleX(size.width());
    c.p.drawLine(pole, 2, pole, size.height() - 2);
    // Back to a one-pixel pen, or the pennant would get the pole's thick outline. At 32 x 32 the
    // pennant's corners are (6,2), (30,8) and (6,16).
    c.p.setPen(Qt::black);
    c.p.setBrush(pennant);
    c.p.drawPolygon(QPolygon({QPoint(pole + 1, 2), QPoint(size.width() - 2, size.height() / 4),
                              QPoint(pole + 1, size.height() / 2)}));
    return c.Done();
}

QPixmap GripperFlagPicture()
{
    return FlagPicture(QColor(0x40, 0x80, 0xFF), QSize(32, 32));
}

QPixmap PinPicture(bool chain)
{
    Canvas c(27, 31);
    // The foot ends at (1,29) in a picture 27 x 31. To mark a point, the picture's corner goes 1
    // pixel left of it and 29 above; moving this line shifts the pins against their points.
    c.p.drawLine(1, 0, 1, 29);
    c.p.setBrush(chain ? QColor(255, 160, 0) : QColor(0, 0, 160));
    c.p.drawPolygon(QPolygon({QPoint(2, 1), QPoint(25, 8), QPoint(2, 15)}));
    if (chain) {
        // Without a brush the links stay open rings. They span x 6 to 14 and 13 to 21, so they
        // overlap by one pixel and look joined.
        c.p.setBrush(Qt::NoBrush);
        c.p.drawEllipse(6, 18, 8, 5);
        c.p.drawEllipse(13, 18, 8, 5);
    }
    return c.Done();
}

// The two directions mirror each other about x = 16: the shaft covers 2 to 20 or 12 to 30, and the
// tip lies at 30 or at 2.
QPixmap DirectionPicture(bool right)
{
    Canvas c(32, 16);
    c.p.setPen(Qt::black);
    c.p.setBrush(Qt::black);
    c.p.drawRect(right ? 2 : 12, 6, 18, 4);
    c.p.drawPolygon(right ? QPolygon({QPoint(20, 1), QPoint(30, 8), QPoint(20, 15)})
                          : QPolygon({QPoint(12, 1), QPoint(2, 8), QPoint(12, 15)}));
    return c.Done();
}

QPixmap UpDownPicture(bool up)
{
    Canvas c(16, 24);
    c.p.setPen(Qt::black);
    c.p.setBrush(Qt::black);
    // The shaft reaches one pixel into the head (10 against the head's base at 11, or 14 against
    // 13), so no gap shows between them.
    c.p.drawRect(6, up ? 10 : 2, 4, 12);
    c.p.drawPolygon(up ? QPolygon({QPoint(1, 11), QPoint(8, 1), QPoint(15, 11)})
                       : QPolygon({QPoint(1, 13), QPoint(8, 23), QPoint(15, 13)}));
    return c.Done();
}

QPixmap ChainPicture(bool run)
{
    Canvas c(16, 16);
    if (run) {
        c.p.setBrush(QColor(0, 170, 0));
        c.p.drawPolygon(QPolygon({QPoint(3, 2), QPoint(14, 8), QPoint(3, 14)}));
    } else {
        c.p.setBrush(QColor(200, 0, 0));
        c.p.drawRect(3, 3, 10, 10);
    }
    return c.Done();
}

QPixmap DragMarkerPicture()
{
    Canvas c(16, 16);
    c.p.setBrush(Qt::red);
    // The tip is at (8,14), the middle column of the picture, so a caller that centres the picture
    // on a column points at that column.
    c.p.drawPolygon(QPolygon({QPoint(2, 2), QPoint(14, 2), QPoint(8, 14)}));
    return c.Done();
}

QPixmap ClockPicture()
{
    Canvas c(16, 16);
    c.p.setPen(QPen(Qt::black, 1.2));
    c.p.setBrush(Qt::white);
    c.p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    // Both hands start at the centre. The longer one points straight up and the shorter one
    // slightly below the right, so the clock reads about four.
    c.p.drawLine(QPointF(8, 8), QPointF(8, 4));
    c.p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
    return c.Done();
}

QPixmap OpenFilePicture()
{
    Canvas c(24, 24);
    c.p.setBrush(QColor(230, 190, 90));
    c.p.drawPolygon(QPolygon({QPoint(2, 5), QPoint(9, 5), QPoint(11, 7), QPoint(19, 7), QPoint(19, 19),
                              QPoint(2, 19)}));
    // The lighter front flap is slanted and painted over the folder's back, which makes the folder
    // look open.
    c.p.setBrush(QColor(250, 215, 120));
    c.p.drawPolygon(QPolygon({QPoint(2, 19), QPoint(6, 10), QPoint(23, 10), QPoint(19, 19)}));
    return c.Done();
}

QPixmap SaveFilePicture()
{
    Canvas c(24, 24);
    c.p.setBrush(QColor(40, 80, 170));
    c.p.drawPolygon(QPolygon({QPoint(3, 3), QPoint(18, 3), QPoint(21, 6), QPoint(21, 21), QPoint(3, 21)}));
    c.p.setBrush(Qt::white);
    c.p.drawRect(6, 13, 12, 8);
    c.p.setBrush(QColor(190, 190, 190));
    c.p.drawRect(7, 3, 9, 6);
    c.p.setBrush(QColor(40, 80, 170));
    c.p.drawRect(13, 4, 2, 4);
    return c.Done();
}

QPixmap ClearPicture()
{
    Canvas c(24, 24);
    // Round caps carry the strokes 2 pixels past their end points, so the cross fills about 3 to
    // 21 of the 24 pixels without being cut.
    c.p.setPen(QPen(QColor(200, 0, 0), 4, Qt::SolidLine, Qt::RoundCap));
    c.p.drawLine(5, 5, 19, 19);
    c.p.drawLine(19, 5, 5, 19);
    return c.Done();
}

QPixmap FindPicture()
{
    Canvas c(24, 24);
    c.p.setPen(QPen(QColor(60, 60, 60), 4, Qt::SolidLine, Qt::RoundCap));
    // The handle comes first, so the lens painted afterwards covers its inner end and the two join
    // without a step.
    c.p.drawLine(14, 14, 21, 21);
    c.p.setPen(QPen(Qt::black, 2));
    c.p.setBrush(QColor(200, 230, 255));
    c.p.drawEllipse(QRectF(3, 3, 12, 12));
    return c.Done();
}

QPixmap ExchangePicture(bool database, bool out)
{
    Canvas c(24, 24);
    if (database) {
        c.p.setBrush(QColor(120, 170, 220));
        c.p.drawRect(QRectF(2, 6, 12, 13));
        // The cylinder is built by covering lines: this ellipse hides the body's lower edge, the
        // rectangle without a pen then wipes out the ellipse's upper arc, and the last ellipse
        // forms the lid over the body's top edge.
        c.p.drawEllipse(QRectF(2, 16, 12, 5));
        c.p.setPen(Qt::NoPen);
        c.p.drawRect(QRectF(2.5, 7, 11, 12));
        c.p.setPen(QPen(Qt::black, 1));
        c.p.drawEllipse(QRectF(2, 3.5, 12, 5));
    } else {
        c.p.setBrush(Qt::white);
        c.p.drawPolygon(QPolygon({QPoint(2, 2), QPoint(10, 2), QPoint(14, 6), QPoint(14, 21), QPoint(2, 21)}));
        for (int y = 9; y <= 17; y += 4)
            c.p.drawLine(4, y, 12, y);
    }
    // The arrow: out of the program into the store, or back.
    c.p.setPen(Qt::black);
    c.p.setBrush(out ? QColor(0, 150, 0) : QColor(0, 90, 200));
    const QPolygon right({QPoint(13, 10), QPoint(18, 10), QPoint(18, 6), QPoint(23, 12), QPoint(18, 18),
                          QPoint(18, 14), QPoint(13, 14)});
    // The right arrow mirrored about x = 18. Both take up x 13 to 23 and so touch the right edge
    // of the sheet or cylinder, which ends at 14.
    const QPolygon left({QPoint(23, 10), QPoint(18, 10), QPoint(18, 6), QPoint(13, 12), QPoint(18, 18),
                         QPoint(18, 14), QPoint(23, 14)});
    c.p.drawPolygon(out ? right : left);
    return c.Done();
}

QPixmap ChainRunPicture(bool take)
{
    Canvas c(28, 16);
    // The load, and the chains' triangle that moves it.
    c.p.setBrush(QColor(230, 150, 40));
    // The triangle points at the load in both variants: taking, the load covers x 1 to 10 and the
    // tip is at 13; putting off, they are at 18 to 27 and 15.
    c.p.drawRect(take ? 1 : 18, 3, 9, 10);
    c.p.setBrush(QColor(0, 170, 0));
    c.p.drawPolygon(take ? QPolygon({QPoint(25, 2), QPoint(13, 8), QPoint(25, 14)})
                         : QPolygon({QPoint(3, 2), QPoint(15, 8), QPoint(3, 14)}));
    return c.Done();
}

QPixmap RangefinderPicture(QSize size)
{
    Canvas c(size.width(), size.height());
    const qreal w = size.width(), h = size.height();
    c.p.setBrush(QColor(60, 60, 70));
    c.p.drawRoundedRect(QRectF(w * 0.1, h * 0.3, w * 0.55, h * 0.5), 3, 3);
    c.p.setBrush(QColor(230, 30, 30));
    c.p.drawEllipse(QRectF(w * 0.5, h * 0.42, w * 0.2, h * 0.26));
    c.p.setPen(QPen(QColor(230, 30, 30), 2, Qt::DashLine));
    // The beam starts at the lens's right edge (0.5 + 0.2 of the width) and at its middle height
    // (0.42 + 0.13 of the height), so it stays attached at any size.
    c.p.drawLine(QPointF(w * 0.7, h * 0.55), QPointF(w * 0.98, h * 0.55));
    return c.Done();
}

QPixmap CarrierPicture()
{
    Canvas c(324, 343);
    // The lift's reflector and the beam of the rangefinder from the bottom up to it.
    c.p.setBrush(QColor(240, 240, 240));
    c.p.drawRect(112, 44, 100, 8);
    c.p.setPen(QPen(QColor(220, 30, 30), 2, Qt::DashLine));
    c.p.drawLine(162, 52, 162, 290);
    // Restores the solid black pen; otherwise everything below would be outlined in red dashes.
    c.p.setPen(QPen(Qt::black, 1));
    // Wheels, then the frame over them.
    c.p.setBrush(QColor(40, 40, 40));
    // The wheels lie symmetrically about x = 162. The frame painted next covers their inner parts
    // and leaves 14.5 pixels showing on each side.
    for (int x : {14, 290})
        for (int y : {90, 210})
            c.p.drawRoundedRect(x, y, 20, 44, 4, 4);
    c.p.setBrush(QColor(190, 195, 205));
    // Half-pixel coordinates put a one-pixel outline onto whole pixels, so antialiasing does not
    // spread it over two.
    c.p.drawRoundedRect(QRectF(28.5, 70.5, 267, 250), 8, 8);
    c.p.setBrush(QColor(160, 165, 175));
    c.p.drawRect(QRectF(38.5, 80.5, 247, 14));
    c.p.drawRect(QRectF(38.5, 296.5, 247, 14));
    // The gripper on the carrier with its two chains.
    c.p.setBrush(QColor(120, 160, 210));
    c.p.drawRoundedRect(QRectF(100.5, 104.5, 124, 120), 5, 5);
    c.p.setBrush(QColor(70, 70, 70));
    c.p.drawRect(QRectF(108.5, 110.5, 8, 108));
    c.p.drawRect(QRectF(208.5, 110.5, 8, 108));
    // The sensors' housings under their lamps: precise stop, lift platform, rangefinder.
    c.p.setBrush(QColor(250, 210, 60));
    c.p.drawRect(QRectF(34.5, 244.5, 36, 36));
    c.p.drawRect(QRectF(254.5, 244.5, 36, 36));
    c.p.setBrush(QColor(60, 60, 70));
    c.p.drawRoundedRect(QRectF(140.5, 282.5, 44, 40), 4, 4);
    c.p.setBrush(QColor(230, 30, 30));
    c.p.drawEllipse(QRectF(155, 282, 14, 8));
    return c.Done();
}

QPixmap DevicePicture(DeviceKind kind, QSize size)
{
    Canvas c(size.width(), size.height());
    const qreal w = size.width(), h = size.height();
    // There is no default branch: each kind draws its own shapes, and a value outside the
    // enumeration would give an empty transparent picture.
    switch (kind) {
    case DeviceKind::Carrier:
        c.p.setBrush(QColor(190, 195, 205));
        c.p.drawRoundedRect(QRectF(w * 0.08, h * 0.25, w * 0.84, h * 0.45), 3, 3);
        c.p.setBrush(QColor(40, 40, 40));
        // Both radii come from the width, so the wheels stay round in a picture that is not
        // square: 4.8 pixels each at 48 x 48.
        for (qreal x : {0.22, 0.78})
            c.p.drawEllipse(QPointF(w * x, h * 0.75), w * 0.1, w * 0.1);
        c.p.setBrush(QColor(120, 160, 210));
        c.p.drawRect(QRectF(w * 0.35, h * 0.12, w * 0.3, h * 0.22));
        break;
    case DeviceKind::Gripper:
        c.p.setBrush(QColor(120, 160, 210));
        c.p.drawRect(QRectF(w * 0.08, h * 0.3, w * 0.3, h * 0.4));
        c.p.setBrush(QColor(70, 70, 70));
        c.p.drawRect(QRectF(w * 0.38, h * 0.32, w * 0.54, h * 0.1));
        c.p.drawRect(QRectF(w * 0.38, h * 0.58, w * 0.54, h * 0.1));
        c.p.setBrush(QColor(230, 150, 40));
        // The load's lower edge, at 0.12 + 0.2 of the height, meets the upper fork's top edge at
        // 0.32, so it rests on the fork.
        c.p.drawRect(QRectF(w * 0.55, h * 0.12, w * 0.3, h * 0.2));
        break;
    case DeviceKind::Lift:
        c.p.drawLine(QPointF(w * 0.35, 0), QPointF(w * 0.35, h * 0.2));
        c.p.drawLine(QPointF(w * 0.65, 0), QPointF(w * 0.65, h * 0.2));
        c.p.setBrush(QColor(0, 0, 128));
        c.p.drawRect(QRectF(w * 0.15, h * 0.2, w * 0.7, h * 0.7));
        c.p.setBrush(QColor(200, 210, 230));
        c.p.drawRect(QRectF(w * 0.25, h * 0.3, w * 0.5, h * 0.45));
        break;
    }
    return c.Done();
}

// Colours of the lift's pictures, the tests' known points.
namespace
{
// Shared by the shaft and the cabin, so the rails match in both. DevicePicture writes the cabin's
// two colours out as numbers, so a change here does not reach it.
const QColor ShaftWall(110, 110, 120);
const QColor DrumColour(70, 70, 80);
const QColor RopeColour(40, 40, 40);
const QColor SlabColour(150, 150, 150);
const QColor RailColour(60, 60, 60);
const QColor CabinFrame(0, 0, 128);
const QColor CabinInside(200, 210, 230);
} // namespace

QPixmap LiftShaftPicture(QSize size, QRect shaft, int bandHeight, const std::vector<LiftShaftLevel> &levels,
                         int cabinTop)
{
    Canvas c(size.width(), size.height());
    // Flat fills on whole pixels keep each colour unblended. Antialiasing and the pen return
    // further down for the round drum.
    c.p.setRenderHint(QPainter::Antialiasing, false);
    c.p.setPen(Qt::NoPen);
    // The shaft's inside, its walls and the pit's floor.
    c.p.fillRect(shaft, QColor(235, 235, 235));
    c.p.fillRect(QRect(shaft.left() - 4, shaft.top(), 4, shaft.height()), ShaftWall);
    // QRect::right() is the last column inside, so the wall starts one further on. A shaft at left
    // 40 and 60 wide has right() 99: its walls cover columns 36 to 39 and 100 to 103.
    c.p.fillRect(QRect(shaft.right() + 1, shaft.top(), 4, shaft.height()), ShaftWall);
    c.p.fillRect(QRect(shaft.left() - 4, shaft.bottom() + 1, shaft.width() + 8, 4), ShaftWall);
    // Each level's floor line across the shaft; a floor's slab with its rails beside it.
    for (const LiftShaftLevel &l : levels) {
        // The last row of the level's band. With top 100 and a band of 20 it is row 119; the rails
        // then cover rows 117 to 119 and the slab rows 120 to 124.
        const int y = l.top + bandHeight - 1;
        c.p.fillRect(QRect(shaft.left(), y, shaft.width(), 1), l.colour.darker(150));
        if (l.floor) {
            c.p.fillRect(QRect(shaft.right() + 5, y + 1, size.width() - shaft.right() - 5, 5), SlabColour);
            c.p.fillRect(QRect(shaft.right() + 5, y - 2, size.width() - shaft.right() - 5, 3), RailColour);
        }
    }
    // The drive's drum over the shaft, the ropes down to the cabin.
    const int mid = shaft.center().x();
    // The drum takes up the 22 rows above this one, so the shaft needs about 25 free rows over it
    // or the drum is cut off.
    const int drumBottom = shaft.top() - 2;
    // The ropes start 4 rows above the drum's bottom, because its round side has risen about that
    // far at their columns, and they end just above cabinTop. With drumBottom 28 and cabinTop 90
    // they cover rows 24 to 89. A cabin higher than that start gives height 0 and no rope.
    if (cabinTop >= 0) {
        for (int x : {mid - 9, mid + 8})
            c.p.fillRect(QRect(x, drumBottom - 4, 2, std::max(0, cabinTop - drumBottom + 4)), RopeColour);
    }
    c.p.setRenderHint(QPainter::Antialiasing, true);
    c.p.setPen(QPen(Qt::black, 1));
    c.p.setBrush(DrumColour);
    c.p.drawEllipse(QRectF(mid - 12, drumBottom - 22, 24, 22));
    c.p.setBrush(QColor(190, 190, 190));
    c.p.drawEllipse(QRectF(mid - 4, drumBottom - 15, 8, 8));
    c.p.setBrush(DrumColour);
    c.p.drawRect(QRectF(mid + 14.5, drumBottom - 18.5, 20, 14)); // the motor
    return c.Done();
}

QPixmap LiftCabinPicture(QSize size)
{
    Canvas c(size.width(), size.height());
    const int w = size.width(), h = size.height();
    c.p.setRenderHint(QPainter::Antialiasing, false);
    c.p.fillRect(QRect(0, 2, w, h - 2), CabinFrame);
    // Leaves a frame of 3 pixels at the sides and top but 5 at the bottom. With the 3 rows of
    // rails above it, this matches the rails and slab of a floor in LiftShaftPicture, so they line
    // up when the lowest rows of cabin and slab coincide.
    c.p.fillRect(QRect(3, 5, w - 6, h - 10), CabinInside);
    // The hitch of the ropes on the roof, the carrier's rails on the floor.
    c.p.fillRect(QRect(w / 2 - 12, 0, 24, 3), CabinFrame);
    c.p.fillRect(QRect(3, h - 8, w - 6, 3), RailColour);
    return c.Done();
}

QPixmap ActuatorPicture(QSize size)
{
    Canvas c(size.width(), size.height());
    const qreal w = size.width(), h = size.height();
    c.p.setBrush(QColor(90, 90, 100));
    c.p.drawRect(QRectF(0.5, h * 0.15, w * 0.2, h * 0.7)); // the motor
    c.p.setBrush(QColor(170, 175, 185));
    // Each part begins where the one before it ends. At width 50 the motor covers 0.5 to 10.5, the
    // cylinder goes on to 35.5 and the rod to 49.5, which leaves room for its outline.
    c.p.drawRect(QRectF(w * 0.2 + 0.5, h * 0.25, w * 0.5, h * 0.5)); // the cylinder
    c.p.setBrush(QColor(220, 220, 225));
    c.p.drawRect(QRectF(w * 0.7 + 0.5, h * 0.4, w * 0.28, h * 0.2)); // the rod
    return c.Done();
}
