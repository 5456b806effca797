#include "service/service_keys.h"

#include <QKeyEvent>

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
