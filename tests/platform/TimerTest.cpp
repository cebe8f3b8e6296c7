/*
 * Checks that both timers signal their event repeatedly until stopped; the generous 2000 ms waits
 * tolerate a busy machine.
 */
#include <gtest/gtest.h>

#include "platform/Timer.h"

TEST(TimerTest, WaitableTimerTicksUntilCancelled)
{
    CWaitableTimer t;
    ASSERT_TRUE(t.Create());
    ASSERT_TRUE(t.Set(5));
    for (int i = 0; i < 3; i++) EXPECT_EQ(t.GetEvent().Wait(2000), WAIT_OBJECT_0);
    EXPECT_TRUE(t.Cancel());
    EXPECT_EQ(t.GetEvent().Wait(50), WAIT_TIMEOUT);
}

TEST(TimerTest, MultimediaTimerTicksUntilStopped)
{
    CMMTimer t;
    WEvent e(false, false);
    ASSERT_TRUE(t.Start(2, &e));
    for (int i = 0; i < 3; i++) EXPECT_EQ(e.Wait(2000), WAIT_OBJECT_0);
    t.Stop();
    // A tick from before Stop may still be pending in the auto-reset event and would satisfy the
    // next wait.
    e.Reset();
    EXPECT_EQ(e.Wait(30), WAIT_TIMEOUT);
    EXPECT_FALSE(t.Start(0, &e));
}
