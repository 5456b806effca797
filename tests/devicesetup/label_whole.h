#pragma once
// A label's text stands whole where it is shown: measured with the label's own font and
// wrapped as the label wraps it, it needs no more room than the label gives it.
#include <QFontMetrics>
#include <QLabel>
#include <gtest/gtest.h>

namespace devicesetuptest
{

inline ::testing::AssertionResult ShownWhole(const QLabel *label)
{
    if (!label->isVisible())
        return ::testing::AssertionFailure() << label->objectName().toStdString() << " is not shown";
    const int m = label->margin();
    const QRect room = label->contentsRect().adjusted(m, m, -m, -m);
    const int flags = label->alignment() | (label->wordWrap() ? Qt::TextWordWrap : 0);
    const QRect need = label->fontMetrics().boundingRect(room, flags, label->text());
    if (need.width() > room.width() || need.height() > room.height())
        return ::testing::AssertionFailure()
               << "\"" << label->text().toStdString() << "\" needs " << need.width() << "x" << need.height()
               << " px, has " << room.width() << "x" << room.height();
    return ::testing::AssertionSuccess();
}

} // namespace devicesetuptest
