/*
 * Checks a strip of 640 sample positions by reading single pixels of its picture. Position p is
 * drawn at x = p + 1, inside a frame one pixel wide, in rows 1 to 14. A sample is set at the
 * cursor, and NextPosition then moves the cursor on, wrapping at the end.
 */
#include "base/sig_box.h"

#include <QImage>
#include <gtest/gtest.h>

namespace
{
const QColor kBackground(188, 252, 201);
const QColor kCursor(255, 0, 255);
} // namespace

TEST(TSigBox, CellsAndCursor)
{
    TSigBox box;
    EXPECT_EQ(box.size(), QSize(820, 22));
    EXPECT_EQ(box.PaintBox->size(), QSize(642, 16));
    EXPECT_EQ(box.Cursor, -1);

    // A copy of the picture, so later painting leaves it as it is.
    const QImage before = box.Picture();
    box.SetCell(640, 1);
    box.SetCell(-1, 1);
    EXPECT_EQ(box.Picture(), before) << "positions outside 0..639 change nothing";

    box.SetCell(10, 1);
    EXPECT_EQ(box.Picture().pixelColor(11, 1), QColor(Qt::black));
    EXPECT_EQ(box.Picture().pixelColor(11, 14), QColor(Qt::black));
    box.SetCell(10, 0);
    EXPECT_EQ(box.Picture().pixelColor(11, 7), kBackground);

    // The first sample after Clear is dropped and only moves the cursor to 0.
    box.SetCell(box.Cursor, 1);
    box.NextPosition();
    EXPECT_EQ(box.Cursor, 0);
    EXPECT_EQ(box.Picture().pixelColor(1, 7), kCursor);
    // Sample first, then step: the sample paints over the cursor's column, and the step paints the
    // cursor one column further.
    box.SetCell(box.Cursor, 1);
    box.NextPosition();
    EXPECT_EQ(box.Picture().pixelColor(1, 7), QColor(Qt::black));
    EXPECT_EQ(box.Picture().pixelColor(2, 7), kCursor);

    box.SetCursor(639);
    box.NextPosition();
    EXPECT_EQ(box.Cursor, 0) << "wraps from 639";
    EXPECT_EQ(box.Picture().pixelColor(640, 7), kCursor) << "the old cursor column stays until redrawn";
}

TEST(TSigBox, ClearShowsAnEmptyFramedStrip)
{
    TSigBox box;
    for (int i = 0; i < 640; i += 3)
        box.SetCell(i, 1);
    box.SetCursor(100);
    box.Clear();
    const QImage &img = box.Picture();
    EXPECT_EQ(box.Cursor, -1);
    for (int x = 0; x < 642; ++x) {
        EXPECT_EQ(img.pixelColor(x, 0), QColor(Qt::black));
        EXPECT_EQ(img.pixelColor(x, 15), QColor(Qt::black));
    }
    // The area inside the frame is 640 by 14 pixels; ASSERT stops at the first wrong one instead
    // of reporting up to 8960.
    for (int x = 1; x < 641; ++x)
        for (int y = 1; y < 15; ++y)
            ASSERT_EQ(img.pixelColor(x, y), kBackground) << x << "," << y;
}
