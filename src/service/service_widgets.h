#pragma once
// The small building blocks of the service windows: named buttons and lamps and the lamp colours
// (the framework's standard colours, as the windows give them).
#include <QColor>
#include <QString>

class QPushButton;
class QWidget;
class TShape;

namespace service
{
inline const QColor Lime(0, 255, 0);
inline const QColor Silver(192, 192, 192);
inline const QColor Gray(128, 128, 128);

inline QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// A push button with its component name; it never takes Return as the window's default.
QPushButton *Button(QWidget *parent, const char *name, const char *caption, const char *hint = nullptr);
// A round 16-pixel lamp with its component name, unlit.
TShape *Lamp(QWidget *parent, const char *name, const QColor &off = Silver, const char *hint = nullptr);
} // namespace service
