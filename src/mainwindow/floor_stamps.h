#pragma once

// The transparent pictures the floor view stamps: the carrier and the gripper
// (drawn facing right unless the rack is the left-hand one), the cargo, the
// unpacker's arrows and the carrier's flag, at the sizes of each scale. Made
// once on first use and kept; used only in the UI thread.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>
#include <array>

class QPainter;

namespace FloorStamps
{
const QImage &Carrier(int scale, bool right);
const QImage &Gripper(int scale, bool right);
const QImage &Cargo(int scale);
const QImage &Up(int scale);
const QImage &Down(int scale);
const QImage &Flag();
} // namespace FloorStamps

// Numbers are most of the text a floor shows (a label on every occupied place),
// and laying text out is the dearest part of a paint. Digits and the few signs
// of the labels are drawn once per size and colour and then stamped; any other
// character falls back to the painter's own text drawing.
class FloorGlyphs
{
public:
    static const FloorGlyphs &For(int pixelSize, const QColor &ink);

    int Width(const QString &text) const;
    int Height() const { return height_; }
    int Ascent() const { return ascent_; }
    // The text with its top left corner at (x, y).
    void Draw(QPainter &p, int x, int y, const QString &text) const;
    // The text centred in the rectangle.
    void DrawCentred(QPainter &p, const QRect &box, const QString &text) const;

private:
    FloorGlyphs(int pixelSize, const QColor &ink);
    static bool Stamped(QChar c);

    QFont font_;
    QColor ink_;
    int height_ = 0;
    int ascent_ = 0;
    std::array<QImage, 128> glyph_;
    std::array<int, 128> advance_{};
};

// The canvas's font at a size given in points of a 96 dpi canvas.
QFont FloorFont(int points);
int FloorFontPixels(int points);
