/*
 * Paints the floor's pictures and number glyphs into images once, so that a repaint only has to
 * copy them. A stamp function picks its table by direction where that matters, and the table holds
 * one image per scale, painted at the first request. Glyph sets are cached in the same way, by
 * pixel size and colour. The caches are static, take no lock and are never emptied here, so the
 * references handed out stay good while the program runs.
 */
#include "mainwindow/floor_stamps.h"

#include "mainwindow/frame_floor.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <array>
#include <functional>
#include <map>
#include <memory>

namespace
{

int Index(int scale)
{
    // Scales 0 to 4 match the five slots of Table; any other value, such as -1 or 5, falls back to
    // 0 and cannot index outside it.
    return scale >= 0 && scale <= 4 ? scale : 0;
}

QImage Blank(QSize size)
{
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// The carrier seen from above: a frame on four wheels with the drive box at the
// track's far end.
QImage DrawCarrier(QSize size, bool right)
{
    QImage img = Blank(size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = size.width(), h = size.height();
    p.setPen(QPen(QColor(20, 40, 90), std::max(1.0, w / 60)));
    p.setBrush(QColor(60, 100, 170));
    p.drawRect(QRectF(w * 0.08, h * 0.06, w * 0.84, h * 0.88));
    p.setBrush(QColor(35, 35, 35));
    // Wheels 0.14 wide at 0.02 and 0.84 leave 0.02 free on both sides, so only the drive box tells
    // the direction.
    const double ww = w * 0.14, wh = h * 0.12;
    for (double x : {w * 0.02, w * 0.84})
        for (double y : {h * 0.10, h * 0.78})
            p.drawRect(QRectF(x, y, ww, wh));
    p.setBrush(QColor(230, 180, 40));
    p.drawRect(QRectF(right ? w * 0.70 : w * 0.12, h * 0.30, w * 0.18, h * 0.40));
    p.end();
    return img;
}

// The gripper: two forks and the cross beam.
QImage DrawGripper(QSize size, bool right)
{
    QImage img = Blank(size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = size.width(), h = size.height();
    p.setPen(QPen(QColor(90, 50, 0), std::max(1.0, w / 40)));
    p.setBrush(QColor(240, 140, 20));
    // The beam changes ends with the direction: 0.02 to 0.14 of the height, or its mirror, 0.86 to
    // 0.98.
    p.drawRect(QRectF(w * 0.05, right ? h * 0.02 : h * 0.86, w * 0.90, h * 0.12));
    p.drawRect(QRectF(w * 0.10, h * 0.05, w * 0.16, h * 0.90));
    p.drawRect(QRectF(w * 0.74, h * 0.05, w * 0.16, h * 0.90));
    p.end();
    return img;
}

// A pallet with its load, seen from above.
QImage DrawCargo(QSize size)
{
    QImage img = Blank(size);
    QPainter p(&img);
    const int w = size.width(), h = size.height();
    p.fillRect(QRect(0, 0, w, h), QColor(170, 120, 60));
    p.setPen(QColor(110, 70, 30));
    for (int i = 1; i < 4; ++i)
        p.drawLine(w * i / 4, 0, w * i / 4, h - 1);
    // The one-pixel outline covers one pixel more than the rectangle's size, hence the - 1 that
    // keeps it inside the image.
    p.drawRect(QRect(0, 0, w - 1, h - 1));
    p.end();
    return img;
}

// The two outlines mirror each other about the middle height; the white is partly see-through, so
// what lies under the arrow still shows.
QImage DrawArrow(QSize size, bool up)
{
    QImage img = Blank(size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = size.width(), h = size.height();
    QPolygonF arrow;
    if (up)
        arrow << QPointF(w / 2, h * 0.1) << QPointF(w * 0.9, h * 0.55) << QPointF(w * 0.65, h * 0.55)
              << QPointF(w * 0.65, h * 0.9) << QPointF(w * 0.35, h * 0.9) << QPointF(w * 0.35, h * 0.55)
              << QPointF(w * 0.1, h * 0.55);
    else
        arrow << QPointF(w / 2, h * 0.9) << QPointF(w * 0.9, h * 0.45) << QPointF(w * 0.65, h * 0.45)
              << QPointF(w * 0.65, h * 0.1) << QPointF(w * 0.35, h * 0.1) << QPointF(w * 0.35, h * 0.45)
              << QPointF(w * 0.1, h * 0.45);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawPolygon(arrow);
    p.end();
    return img;
}

QImage DrawFlag()
{
    QImage img = Blank(QSize(12, 15));
    QPainter p(&img);
    p.fillRect(QRect(0, 0, 1, 15), QColor(60, 60, 60));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 0, 0));
    p.drawPolygon(QPolygon({QPoint(1, 0), QPoint(11, 4), QPoint(1, 8)}));
    p.end();
    return img;
}

using Table = std::array<QImage, 5>;

const QImage &Cached(Table &table, int scale, const std::function<QImage(int)> &make)
{
    // A null image marks a slot not painted yet. make gets the bounded index, so a scale out of
    // range shares the picture of scale 0.
    QImage &img = table[static_cast<size_t>(Index(scale))];
    if (img.isNull())
        img = make(Index(scale));
    return img;
}

} // namespace

namespace FloorStamps
{

const QImage &Carrier(int scale, bool right)
{
    // A slot is found by scale alone, so each direction needs its own table; a shared one would
    // keep whichever came first.
    static Table plain, mirrored;
    return Cached(right ? mirrored : plain, scale,
                  [right](int i) { return DrawCarrier(FloorCarrierPicture(i), right); });
}

const QImage &Gripper(int scale, bool right)
{
    static Table plain, mirrored;
    return Cached(right ? mirrored : plain, scale,
                  [right](int i) { return DrawGripper(FloorGripperPicture(i), right); });
}

const QImage &Cargo(int scale)
{
    static Table table;
    return Cached(table, scale, [](int i) { return DrawCargo(FloorCargoPicture(i)); });
}

const QImage &Up(int scale)
{
    static Table table;
    return Cached(table, scale, [](int i) { return DrawArrow(FloorArrowPicture(i), true); });
}

const QImage &Down(int scale)
{
    static Table table;
    return Cached(table, scale, [](int i) { return DrawArrow(FloorArrowPicture(i), false); });
}

const QImage &Flag()
{
    static const QImage flag = DrawFlag();
    return flag;
}

} // namespace FloorStamps

int FloorFontPixels(int points)
{
    // A point is 4/3 pixel at 96 dpi, and the + 1 rounds to the nearest: 8 points give 33 / 3 =
    // 11, 10 give 41 / 3 = 13. Qt wants a pixel size above zero, hence the least value of 1.
    return std::max(1, (points * 4 + 1) / 3);
}

QFont FloorFont(int points)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(FloorFontPixels(points));
    return f;
}

bool FloorGlyphs::Stamped(QChar c)
{
    // Keep these the same as the characters the constructor draws: one added only here would have
    // advance 0 and no picture. All must stay below 128, the size of the arrays.
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || u == ' ' || u == '?' || u == '/' || u == '-';
}

FloorGlyphs::FloorGlyphs(int pixelSize, const QColor &ink) : ink_(ink)
{
    font_ = QFont(QStringLiteral("Arial"));
    font_.setPixelSize(pixelSize);
    const QFontMetrics fm(font_);
    height_ = fm.height();
    ascent_ = fm.ascent();
    for (char c : std::string_view("0123456789 ?/-")) {
        const QChar ch = QLatin1Char(c);
        const int adv = fm.horizontalAdvance(ch);
        advance_[static_cast<size_t>(c)] = adv;
        // One pixel of margin on each side for glyphs that overhang their advance.
        QImage img(adv + 2, height_, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setFont(font_);
        p.setPen(ink_);
        p.drawText(QPoint(1, ascent_), QString(ch));
        p.end();
        glyph_[static_cast<size_t>(c)] = std::move(img);
    }
}

const FloorGlyphs &FloorGlyphs::For(int pixelSize, const QColor &ink)
{
    static std::map<std::pair<int, QRgb>, std::unique_ptr<FloorGlyphs>> cache;
    auto &slot = cache[{pixelSize, ink.rgb()}];
    if (!slot)
        slot.reset(new FloorGlyphs(pixelSize, ink));
    return *slot;
}

int FloorGlyphs::Width(const QString &text) const
{
    // Sums the same advances Draw steps by, so centring fits what is drawn. One character outside
    // the set sends the whole text to the font's own measure.
    int w = 0;
    bool plain = true;
    for (QChar c : text) {
        if (!Stamped(c)) {
            plain = false;
            break;
        }
        w += advance_[c.unicode()];
    }
    return plain ? w : QFontMetrics(font_).horizontalAdvance(text);
}

void FloorGlyphs::Draw(QPainter &p, int x, int y, const QString &text) const
{
    // Checked before anything is painted, so a mixed text is drawn whole by the painter and never
    // half stamped.
    for (QChar c : text) {
        if (!Stamped(c)) {
            p.setFont(font_);
            p.setPen(ink_);
            p.drawText(QPoint(x, y + ascent_), text);
            return;
        }
    }
    for (QChar c : text) {
        const size_t i = c.unicode();
        // The image starts one pixel left of x because of its margin; a space only moves x on.
        // With advances of 7, "12" at x = 20 is stamped at 19 and 26.
        if (c != QLatin1Char(' '))
            p.drawImage(x - 1, y, glyph_[i]);
        x += advance_[i];
    }
}

void FloorGlyphs::DrawCentred(QPainter &p, const QRect &box, const QString &text) const
{
    // In a box 40 wide a text of 14 starts 13 in; a text wider than the box gets a negative offset
    // and sticks out on both sides.
    const int w = Width(text);
    Draw(p, box.left() + (box.width() - w) / 2, box.top() + (box.height() - height_) / 2, text);
}
