/*
 * Small independent helpers: painting bands of darkening colour, filling the clipboard, finding a
 * component's window and expanding file name patterns. Both gradients go through FillBands and
 * differ only in band height; the template code calls ReplaceFirst once per placeholder.
 */
#include "base/helpers.h"

#include <QClipboard>
#include <QColor>
#include <QGuiApplication>
#include <QPainter>
#include <QRect>
#include <QWidget>
#include <algorithm>
#include <cstdio>

namespace
{

QColor Darker(const QColor &colour, int steps)
{
    // The darkening counts from the base colour, not from the band above: step 10 takes 30 off, so
    // a channel of 20 stops at 0.
    const int d = 3 * steps;
    return QColor(std::max(0, colour.red() - d), std::max(0, colour.green() - d),
                  std::max(0, colour.blue() - d));
}

void FillBands(QPainter &painter, const QRect &rect, const QColor &colour, int band)
{
    const QRect r = rect.normalized();
    int step = 0;
    for (int y = r.top(); y <= r.bottom(); y += band, ++step) {
        // The last band is cut to the rectangle: 5 rows in bands of 2 are painted as 2, 2 and 1.
        const int rows = std::min(band, r.bottom() - y + 1);
        painter.fillRect(QRect(r.left(), y, r.width(), rows), Darker(colour, step));
    }
}

void ReplaceFirst(std::string &text, std::string_view what, const std::string &with)
{
    const auto pos = text.find(what);
    if (pos != std::string::npos)
        text.replace(pos, what.size(), with);
}

std::string TwoDigits(int value)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", value);
    return buf;
}

} // namespace

void FillGradient(QPainter &painter, const QRect &rect, const QColor &colour)
{
    FillBands(painter, rect, colour, 1);
}

void FillGradientWide(QPainter &painter, const QRect &rect, const QColor &colour)
{
    FillBands(painter, rect, colour, 2);
}

bool CopyTextToClipboard(std::string_view text)
{
    // The clipboard needs a GUI application object; a program with none, or with a plain
    // QCoreApplication, gets false before the clipboard is asked for.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    return true;
}

QWidget *GetOwnerForm(const QObject *component)
{
    for (const QObject *o = component; o; o = o->parent()) {
        if (o->isWidgetType()) {
            auto *w = static_cast<QWidget *>(const_cast<QObject *>(o));
            if (w->isWindow())
                return w;
        }
    }
    return nullptr;
}

std::string ExpandFileTemplate(std::string_view pattern, int number, const QDate &today)
{
    std::string out(pattern);
    // With number 7 on 5 March 2024, "r%N_%d%m%y" becomes "r7_050324".
    ReplaceFirst(out, "%N", std::to_string(number));
    ReplaceFirst(out, "%m", TwoDigits(today.month()));
    ReplaceFirst(out, "%d", TwoDigits(today.day()));
    ReplaceFirst(out, "%y", TwoDigits(today.year() - 2000));
    char year[16];
    std::snprintf(year, sizeof year, "%04d", today.year());
    ReplaceFirst(out, "%Y", year);
    return out;
}
