/*
 * Paints one figure that fills the widget. The setters store a colour and request a repaint only
 * when it differs, and paintEvent draws from the stored values.
 */
#include "base/shape.h"

#include <QPainter>

TShape::TShape(Kind kind, QWidget *parent) : QWidget(parent), kind_(kind)
{
    // Presses go to the frame the shape stands on.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TShape::SetBrushColor(const QColor &colour)
{
    if (brush_ == colour)
        return;
    brush_ = colour;
    update();
}

void TShape::SetPenColor(const QColor &colour)
{
    if (pen_ == colour)
        return;
    pen_ = colour;
    update();
}

void TShape::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, kind_ != Rectangle);
    p.setPen(pen_);
    p.setBrush(brush_);
    // Half a pixel inward puts the one-pixel outline on pixel centres: a widget 20 wide is drawn
    // from 0.5 to 19.5, inside its edges.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    switch (kind_) {
    case Rectangle:
        p.drawRect(r);
        break;
    case RoundRect:
        p.drawRoundedRect(r, 6, 6);
        break;
    case Circle:
        p.drawEllipse(r);
        break;
    }
}
