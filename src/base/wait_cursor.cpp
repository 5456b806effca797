#include "base/wait_cursor.h"

#include <QApplication>

// Qt keeps override cursors on a stack: pushing the hourglass and popping it again
// restores exactly the cursor that was in force when the guard was made.
TWaitCursor::TWaitCursor() : active_(qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr)
{
    if (active_)
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

TWaitCursor::~TWaitCursor()
{
    if (active_)
        QApplication::restoreOverrideCursor();
}
