/*
 * A mouse-transparent widget that paints one straight line, with colour helpers that pick readable
 * text for a background. The setters store the ends in the parent's coordinates, and UpdateBounds
 * fits the widget around them; painting then derives the line from the widget's own size.
 */
#include "base/color_line.h"

#include <QPainter>
#include <algorithm>
#include <cstdlib>

TColorLine::TColorLine(QWidget *parent) : QWidget(parent)
{
    setObjectName("ColorLine");
    // No window of its own in the original: clicks go to the controls beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    UpdateBounds();
}

void TColorLine::Set(int x1, int y1, int x2, int y2)
{
    Set(QPoint(x1, y1), QPoint(x2, y2));
}

void TColorLine::Set(const LINEINFO &line)
{
    Set(line.X1(), line.Y1(), line.X2(), line.Y2());
}

void TColorLine::Set(QPoint start, QPoint end)
{
    start_ = start;
    end_ = end;
    UpdateBounds();
}

void TColorLine::SetStart(QPoint p)
{
    if (p == start_)
        return;
    start_ = p;
    UpdateBounds();
}

void TColorLine::SetEnd(QPoint p)
{
    if (p == end_)
        return;
    end_ = p;
    UpdateBounds();
}

void TColorLine::Swap()
{
    std::swap(start_, end_);
}

void TColorLine::UpdateBounds()
{
    // From here on start_ is the left end, whichever was given first; the width below and
    // PaintedLine depend on it.
    if (end_.x() < start_.x())
        Swap();
    const int w = penWidth_;
    // The margin of one pen width keeps thick ends from being clipped: (10, 50) to (40, 20) with
    // pen 2 gives a 34 by 34 widget at (8, 18).
    setGeometry(start_.x() - w, std::min(start_.y(), end_.y()) - w, end_.x() - start_.x() + 2 * w,
                std::abs(end_.y() - start_.y()) + 2 * w);
    // A mirrored slope can leave the geometry unchanged, so the repaint is requested explicitly.
    update();
}

void TColorLine::SetColor(const QColor &c)
{
    color_ = c;
    update();
}

void TColorLine::SetPenWidth(int w)
{
    penWidth_ = w;
    UpdateBounds();
}

QLine TColorLine::PaintedLine() const
{
    const int w = penWidth_;
    if (end_.y() < start_.y())
        return QLine(w, height() - w, width() - w, w); // rising to the right
    return QLine(w, w, width() - w, height() - w);
}

void TColorLine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(QPen(color_, penWidth_));
    p.drawLine(PaintedLine());
}

// Results lie in 0 to 1, and a null pointer skips that output. Greys keep hue and saturation 0,
// which also avoids dividing by zero.
void RgbToHsl(const QColor &colour, double *hue, double *saturation, double *lightness)
{
    const double r = colour.red() / 255.0, g = colour.green() / 255.0, b = colour.blue() / 255.0;
    const double max = std::max({r, g, b}), min = std::min({r, g, b});
    const double l = (max + min) / 2;
    double h = 0, s = 0;
    if (max != min) {
        const double d = max - min;
        s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
        // On equal maxima red is taken before green, green before blue.
        if (max == r)
            h = (g - b) / d + (g < b ? 6 : 0);
        else if (max == g)
            h = (b - r) / d + 2;
        else
            h = (r - g) / d + 4;
        // Six sectors make the full circle: pure blue gives 4 / 6.
        h /= 6;
    }
    if (hue)
        *hue = h;
    if (saturation)
        *saturation = s;
    if (lightness)
        *lightness = l;
}

bool IsDarkColor(const QColor &colour)
{
    double l = 0;
    RgbToHsl(colour, nullptr, nullptr, &l);
    // Navy (0, 0, 128) has lightness 0.25 and is dark; pure blue has 0.5 and is not.
    return l < 0.36;
}

QColor ContrastTextColor(const QColor &background)
{
    return IsDarkColor(background) ? QColor(255, 255, 255) : QColor(0, 0, 0);
}
