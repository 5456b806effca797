// The gripper's frame of a stored state: only the cargo number is shown.
#include "model/warehouse.h"
#include "operations/views/frame_zah_history.h"

#include <QLabel>
#include <gtest/gtest.h>

TEST(GripperHistoryFrame, NumberUnknownAndEmpty)
{
    TFrameZahHistory f;
    EXPECT_EQ(f.size(), QSize(66, 63));
    f.SetCargo(CARGO_INFO(-1, 500));
    EXPECT_EQ(f.LabelCargoNumber->text(), QString("?"));
    EXPECT_EQ(f.Fill(), QColor(255, 191, 128));
    f.SetCargo(CARGO_INFO(417, 0));
    EXPECT_EQ(f.LabelCargoNumber->text(), QString("417"));
    EXPECT_EQ(f.Fill(), QColor(255, 191, 128));
    f.SetCargo(CARGO_INFO(0, 0));
    EXPECT_EQ(f.LabelCargoNumber->text(), QString());
    EXPECT_EQ(f.Fill(), QColor(210, 255, 210));
}
