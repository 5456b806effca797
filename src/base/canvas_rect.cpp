/*
 * Draws a filled, outlined rectangle purely with fillRect, ordering the corners first and then
 * laying the outline as nested one-pixel rings.
 */
#include "base/canvas_rect.h"

#include <QColor>
#include <QPainter>
#include <QRect>
#include <utility>

void FloorRect(QPainter &p, int x1, int y1, int x2, int y2, const QColor &fill, const QColor &line, int width)
{
    if (x2 < x1)
        std::swap(x1, x2);
    if (y2 < y1)
        std::swap(y1, y2);
    if (fill.isValid() && x2 > x1 && y2 > y1)
        p.fillRect(QRect(x1, y1, x2 - x1, y2 - y1), fill);
    if (width <= 0 || x2 - x1 < 1 || y2 - y1 < 1)
        return;
    // The pen straddles the outline; an even width leans inwards.
    const int from = -((width - 1) / 2);
    // Width 3 gives k from -1 to 1, one ring outside the edge; width 2 gives 0 and 1, both inside.
    for (int k = from; k < from + width; ++k) {
        const int l = x1 + k, t = y1 + k, r = x2 - 1 - k, b = y2 - 1 - k;
        // Further rings would be inverted.
        if (r < l || b < t)
            break;
        p.fillRect(QRect(l, t, r - l + 1, 1), line);
        p.fillRect(QRect(l, b, r - l + 1, 1), line);
        p.fillRect(QRect(l, t, 1, b - t + 1), line);
        p.fillRect(QRect(r, t, 1, b - t + 1), line);
    }
}
