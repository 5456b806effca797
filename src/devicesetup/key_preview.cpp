#include "devicesetup/key_preview.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

TKeyPreview::TKeyPreview(QWidget *window, std::function<bool(QKeyEvent &)> handler)
    : QObject(window), window_(window), handler_(std::move(handler))
{
    QCoreApplication::instance()->installEventFilter(this);
}

bool TKeyPreview::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    // A key the window leaves goes on to the control and, unused, up to the window
    // itself: the handler may see it more than once, and leaves it each time.
    auto *widget = static_cast<QWidget *>(watched);
    if (widget == window_ || widget->window() != window_)
        return false;
    return handler_(*static_cast<QKeyEvent *>(event));
}
