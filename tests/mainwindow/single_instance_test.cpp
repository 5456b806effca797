/*
 * Checks that one folder admits one holder at a time, and that a refused instance can reach the
 * holder and have its raise callback run. Separate folders have separate locks and server names,
 * and a destroyed holder frees its folder.
 */
#include "mainwindow/single_instance.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

using vexa3::test::TempDir;

TEST(SingleInstance, ASecondHolderIsRefusedAndRaisesTheFirst)
{
    TempDir dir;
    TSingleInstance first(dir.qpath());
    ASSERT_TRUE(first.TryAcquire());
    int raised = 0;
    first.OnRaiseRequest = [&] { ++raised; };

    TSingleInstance second(dir.qpath());
    EXPECT_FALSE(second.TryAcquire()); // flock locks per open file: a second open is refused
    EXPECT_TRUE(second.AskRunningToRaise(2000));
    QElapsedTimer t;
    t.start();
    // The callback runs from the first instance's event loop, which has to be turned by hand here;
    // three seconds bound the wait.
    while (raised == 0 && t.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(raised, 1);
}

TEST(SingleInstance, OtherFoldersAndReleasedLocksDoNotMeet)
{
    TempDir a, b;
    {
        TSingleInstance one(a.qpath());
        ASSERT_TRUE(one.TryAcquire());
        TSingleInstance other(b.qpath());
        EXPECT_TRUE(other.TryAcquire());
        EXPECT_NE(one.ServerName(), other.ServerName());
    }
    // The first holder ended: the folder is free again, and nobody answers a raise.
    TSingleInstance again(a.qpath());
    EXPECT_TRUE(again.TryAcquire());
    TSingleInstance late(b.qpath());
    EXPECT_TRUE(late.TryAcquire());
    // Refused because late still holds this folder.
    EXPECT_FALSE(TSingleInstance(b.qpath()).TryAcquire());
}
