#pragma once

class QColor;
class QPainter;

// A rectangle from (x1, y1) to (x2, y2), right and bottom edges exclusive,
// filled with `fill` (none when invalid) and outlined with a pen of `width`
// pixels (none when 0) that straddles the outline. Both floor views draw their
// cells with it, so a cell looks the same on every canvas.
void FloorRect(QPainter &p, int x1, int y1, int x2, int y2, const QColor &fill, const QColor &line,
               int width);
