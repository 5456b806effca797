/*
 * Measures text in a working copy of the font and lowers its pixel size until a width or a line
 * height is met; the caller's font is untouched. The label version applies the result only when it
 * differs from the font in use.
 */
#include "base/fit_text.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>

namespace
{
int WidestLine(const QFont &font, const QString &text)
{
    const QFontMetrics fm(font);
    int widest = 0;
    for (const QString &line : text.split('\n'))
        widest = std::max(widest, fm.horizontalAdvance(line));
    return widest;
}
} // namespace

QFont FontForWidth(const QFont &font, const QString &text, int width)
{
    QFont f = font;
    // pixelSize() is -1 for a font sized in points; QFontInfo then gives the size in pixels.
    int px = f.pixelSize() > 0 ? f.pixelSize() : QFontInfo(f).pixelSize();
    while (px > 7 && WidestLine(f, text) > width)
        f.setPixelSize(--px);
    return f;
}

void FitTextToWidth(QLabel *label)
{
    const QFont f =
        FontForWidth(label->font(), label->text(), label->contentsRect().width() - 2 * label->margin());
    if (f != label->font())
        label->setFont(f);
}

QFont FontForLineHeight(const QFont &font, int lineHeight)
{
    QFont f = font;
    int px = f.pixelSize() > 0 ? f.pixelSize() : QFontInfo(f).pixelSize();
    while (px > 7 && QFontMetrics(f).height() > lineHeight)
        f.setPixelSize(--px);
    return f;
}
