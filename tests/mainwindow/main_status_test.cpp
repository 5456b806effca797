/*
 * Checks the status display's decisions without a window: which icons go with a set of inputs, on
 * which ticks the replication check falls due, and how the operation time and the replication hint
 * are worded. Each case passes plain values in and compares what comes back.
 */
#include "mainwindow/main_status.h"

#include <gtest/gtest.h>

TEST(MainStatus, IconsFollowTheState)
{
    // Both structs are filled by position, so reordering the fields of TStatusInputs or
    // TStatusIcons changes what every row below means.
    struct Case {
        TStatusInputs in;
        TStatusIcons want;
    };
    const Case cases[] = {
        // A workstation without machinery shows only the running operation.
        {{true, false, false, true, true, 1}, {true, false, false, false, false, false, false, false}},
        {{false, false, true, false, true, 0}, {false, false, false, false, false, false, false, false}},
        // With machinery every pair tells its state.
        {{false, true, false, true, true, 0}, {false, true, true, false, true, false, true, false}},
        {{true, true, true, false, true, 2}, {true, false, false, true, false, true, false, true}},
        // No order queue attached: neither queue icon.
        {{false, true, true, false, false, 0}, {false, true, false, true, false, true, false, false}},
    };
    for (const Case &c : cases) {
        const TStatusIcons s = ComputeStatusIcons(c.in);
        EXPECT_EQ(s.OperationInProgress, c.want.OperationInProgress);
        EXPECT_EQ(s.OperationNone, c.want.OperationNone);
        EXPECT_EQ(s.NoInit, c.want.NoInit);
        EXPECT_EQ(s.InitDone, c.want.InitDone);
        EXPECT_EQ(s.NoAnswer, c.want.NoAnswer);
        EXPECT_EQ(s.Answer, c.want.Answer);
        EXPECT_EQ(s.QueueOff, c.want.QueueOff);
        EXPECT_EQ(s.QueueOn, c.want.QueueOn);
    }
}

TEST(MainStatus, ReplicationRunsOnThe7thTickThenEvery12th)
{
    TReplicationSchedule s;
    std::vector<int> ticks;
    for (int i = 1; i <= 40; ++i)
        if (s.Tick())
            ticks.push_back(i);
    // 7, then 7 + 12 = 19, then 31; the next would be 43, past the 40 ticks run here.
    EXPECT_EQ(ticks, (std::vector<int>{7, 19, 31}));
}

TEST(MainStatus, OperationTimeShowsMinutesAndSecondsOnly)
{
    const QDateTime start(QDate(2026, 1, 2), QTime(10, 0, 0));
    EXPECT_EQ(OperationTimeText(start, start.addSecs(65)), "01:05");
    EXPECT_EQ(OperationTimeText(start, start.addSecs(3600 + 62)), "01:02"); // hours dropped
    // An end before the start, as after a clock set back, gives zero and no negative time.
    EXPECT_EQ(OperationTimeText(start, start.addSecs(-5)), "00:00");
    EXPECT_EQ(ReplicationOkHint("10.0.0.2"), "Репликация выполняется\nна сервер: 10.0.0.2 ...");
}
