/*
 * Decides for the service windows whether a key press is theirs and whether it stops a machine,
 * testing key codes first and the typed text last.
 */
#include "service/service_keys.h"

#include <QKeyEvent>
#include <QWidget>

bool IsMachineStopKey(const QKeyEvent &event)
{
    const int key = event.key();
    if (key == Qt::Key_F2)
        return true;
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return true;
    // Under a Cyrillic layout the key carries the letter itself.
    const QString text = event.text();
    return text.size() == 1 && text.at(0).isLetterOrNumber();
}

const QKeyEvent *WindowKeyPress(const QWidget *window, QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return nullptr;
    const auto *w = static_cast<const QWidget *>(watched);
    // isAncestorOf stops at window borders, so a press in a dialog owned by `window` gives null.
    if (w != window && !window->isAncestorOf(w))
        return nullptr;
    return static_cast<const QKeyEvent *>(event);
}
