/*
 * Builds the buttons and lamps of the service windows, setting object name, look and optional hint
 * in one call.
 */
#include "service/service_widgets.h"

#include "base/shape.h"

#include <QPushButton>

namespace service
{
QPushButton *Button(QWidget *parent, const char *name, const char *caption, const char *hint)
{
    // The Qt parent deletes the button, so callers must not.
    auto *b = new QPushButton(U(caption), parent);
    b->setObjectName(name);
    if (hint)
        b->setToolTip(U(hint));
    b->setAutoDefault(false);
    return b;
}

TShape *Lamp(QWidget *parent, const char *name, const QColor &off, const char *hint)
{
    auto *s = new TShape(TShape::Circle, parent);
    s->setObjectName(name);
    s->setFixedSize(16, 16);
    s->SetBrushColor(off);
    if (hint)
        s->setToolTip(U(hint));
    return s;
}
} // namespace service
