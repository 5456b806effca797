/*
 * Paints the gripper windows' small pictures with QPainter when they are asked for. Each picture
 * function makes a Canvas of fixed pixel size, changes pen and brush where the defaults do not
 * fit, draws in whole or fractional pixel coordinates and returns what Done hands out. No picture
 * is kept between calls, so a caller that needs one often should hold on to it.
 */
#include "devicesetup/gripper/gripper_pictures.h"

#include <QPainter>
#include <QPolygon>

namespace
{
// A transparent picture and an antialiased painter with a thin black pen on it.
struct Canvas {
    // Declared before the painter and so destroyed after it: a paint device must outlive a painter
    // active on it.
    QPixmap pm;
    QPainter p;
    Canvas(int width, int height) : pm(width, height)
    {
        pm.fill(Qt::transparent);
        p.begin(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 1));
    }
    QPixmap Done()
    {
        // Painting is ended first, so the pixmap handed out no longer has an active painter.
        p.end();
        return pm;
    }
};
} // namespace

QPixmap GripperFlagPicture()
{
    Canvas c(32, 32);
    c.p.setPen(QPen(Qt::black, 2));
    c.p.drawLine(6, 2, 6, 30);
    c.p.setPen(Qt::black);
    c.p.setBrush(QColor(0x40, 0x80, 0xFF));
    c.p.drawPolygon(QPolygon({QPoint(7, 2), QPoint(28, 8), QPoint(7, 15)}));
    return c.Done();
}

QPixmap PinPicture(bool chain)
{
    Canvas c(27, 31);
    c.p.drawLine(1, 0, 1, 29);
    c.p.setBrush(chain ? QColor(255, 160, 0) : QColor(0, 0, 160));
    c.p.drawPolygon(QPolygon({QPoint(2, 1), QPoint(25, 8), QPoint(2, 15)}));
    if (chain) {
        c.p.setBrush(Qt::NoBrush);
        c.p.drawEllipse(6, 18, 8, 5);
        c.p.drawEllipse(13, 18, 8, 5);
    }
    return c.Done();
}

QPixmap DirectionPicture(bool right)
{
    Canvas c(32, 16);
    c.p.setPen(Qt::black);
    c.p.setBrush(Qt::black);
    // Shaft and head meet: to the right the shaft runs from x = 2 to 20 and the tip is at 30.
    c.p.drawRect(right ? 2 : 12, 6, 18, 4);
    c.p.drawPolygon(right ? QPolygon({QPoint(20, 1), QPoint(30, 8), QPoint(20, 15)})
                          : QPolygon({QPoint(12, 1), QPoint(2, 8), QPoint(12, 15)}));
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
    c.p.drawPolygon(QPolygon({QPoint(2, 2), QPoint(14, 2), QPoint(8, 14)}));
    return c.Done();
}

QPixmap ClockPicture()
{
    Canvas c(16, 16);
    c.p.setPen(QPen(Qt::black, 1.2));
    c.p.setBrush(Qt::white);
    c.p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    c.p.drawLine(QPointF(8, 8), QPointF(8, 4));
    c.p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
    return c.Done();
}
