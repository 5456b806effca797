/*
 * Hands paint and press events to the owner's callbacks, skipping unset ones.
 */
#include "devicesetup/paint_box.h"

#include <QPainter>

void TPaintBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (OnPaint)
        OnPaint(p);
}

void TPaintBox::mousePressEvent(QMouseEvent *event)
{
    if (OnMouseDown)
        OnMouseDown(event);
}
