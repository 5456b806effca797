/*
 * Checks that the wait cursor guard pushes its cursor on Qt's stack of override cursors and takes
 * off exactly that one when its scope ends.
 */
#include "base/wait_cursor.h"

#include <QApplication>
#include <gtest/gtest.h>

TEST(TWaitCursor, NestedGuardsRestoreWhatTheyFound)
{
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    {
        TWaitCursor outer;
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            QApplication::setOverrideCursor(Qt::CrossCursor);
            {
                TWaitCursor inner;
                EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
            }
            EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
            // The cross is taken off by the code that set it; otherwise the outer guard's end
            // would leave an override behind.
            QApplication::restoreOverrideCursor();
        }
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
