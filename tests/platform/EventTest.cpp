/*
 * Checks events, a worker thread's parking handshake and the string table through their public
 * calls. Where an event case waits with a zero timeout, the wait acts as a poll that also clears
 * an auto-reset event. The cases with blocked threads wait without limit and join before asserting
 * the final state, so a lost wake-up shows as a hang, not a failed check.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/Event.h"
#include "platform/StringTable.h"
#include "platform/WorkerThread.h"

TEST(EventTest, AutoResetIsConsumedByOneWait)
{
    WEvent e(false, true);
    EXPECT_EQ(e.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(e.Wait(0), WAIT_TIMEOUT);
}

TEST(EventTest, ManualResetStaysSignaledUntilReset)
{
    WEvent e(true, false);
    e.Set();
    EXPECT_EQ(e.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(e.Wait(0), WAIT_OBJECT_0);
    e.Reset();
    EXPECT_EQ(e.Wait(10), WAIT_TIMEOUT);
}

TEST(EventTest, MultiWaitReportsLowestSignaledFirst)
{
    WEvent stop(true, true), data(true, true);
    // Both events are manual-reset, so this wait consumes neither; index 0 wins the tie, and after
    // stop.Reset() the same call gives index 1.
    EXPECT_EQ(WaitForTwo(stop, data, 0), WAIT_OBJECT_0);
    stop.Reset();
    EXPECT_EQ(WaitForTwo(stop, data, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForEvents(nullptr, 0, 0), WAIT_FAILED);
}

TEST(EventTest, SetWakesABlockedWaiterOnAnyEvent)
{
    WEvent a(false, false), b(false, false);
    std::atomic<int> got{-100};
    std::thread t([&] { got = WaitForTwo(a, b, INFINITE); });
    b.Set();
    t.join();
    EXPECT_EQ(got, WAIT_OBJECT_0 + 1);
    EXPECT_EQ(b.Wait(0), WAIT_TIMEOUT) << "the auto-reset event was consumed by the waiter";
}

TEST(EventTest, AutoResetReleasesExactlyOneOfTwoWaiters)
{
    WEvent e(false, false);
    std::atomic<int> woken{0};
    auto waiter = [&] {
        if (e.Wait(INFINITE) == WAIT_OBJECT_0) woken++;
    };
    std::thread t1(waiter), t2(waiter);
    e.Set();
    e.Set();  // the second Set may coincide with the first if nobody woke yet
    while (woken < 1) std::this_thread::yield();
    // With woken at 1, the first two Sets may have merged and left one waiter blocked, which this
    // Set frees. If both were already released, it merely leaves the event signaled.
    e.Set();
    t1.join();
    t2.join();
    EXPECT_EQ(woken, 2);
}

namespace {
struct CParkingThread {
    CWorkerThread Thread;
    std::atomic<int> Iterations{0};
    static void Main(void* arg)
    {
        auto* self = static_cast<CParkingThread*>(arg);
        while (self->Thread.WaitForResume()) self->Iterations++;
    }
};
}  // namespace

TEST(WorkerThreadTest, HandshakeParksResumesAndKills)
{
    CParkingThread t;
    ASSERT_TRUE(t.Thread.Create(&CParkingThread::Main, &t, 0, 0, 5000));
    EXPECT_FALSE(t.Thread.IsRunning());
    EXPECT_TRUE(t.Thread.Run(true));
    EXPECT_TRUE(t.Thread.IsRunning());
    EXPECT_TRUE(t.Thread.Run(true)) << "resuming a running thread is a no-op";
    EXPECT_TRUE(t.Thread.Destroy());
    EXPECT_FALSE(t.Thread.IsCreated());
}

TEST(WorkerThreadTest, DestroyWithoutThreadSucceeds)
{
    CWorkerThread t;
    EXPECT_TRUE(t.Destroy());
}

TEST(WorkerThreadTest, ThreadThatEndsAtOnceFailsCreateWithoutWaiting)
{
    CWorkerThread t;
    // With an INFINITE timeout, a Create that waited only for the thread to park would hang here,
    // since the empty function returns without parking.
    EXPECT_FALSE(t.Create([](void*) {}, nullptr, 0, 0, INFINITE));
}

TEST(StringTableTest, FormatsTheArgument)
{
    EXPECT_EQ(FormatStr(IDS_ENGINE_ERR_INIT_THREAD, "Blur"), "Can't initialize thread 'Blur'.");
    EXPECT_STREQ(LoadStr(IDS_ENGINE_STALLED), "Engine stalled.");
    EXPECT_STREQ(LoadStr(-5), "");
}

// A watcher hears every Set until it stops watching or the event ends.
TEST(EventTest, WatchHearsSetsUntilUnwatchedOrTheEventEnds)
{
    int calls = 0;
    WEventWatch watch;
    watch.OnSet = [](void* n) { ++*static_cast<int*>(n); };
    watch.Arg = &calls;
    {
        WEvent e(true, false);
        e.Watch(watch);
        e.Set();
        EXPECT_TRUE(e.IsSet());
        e.Reset();
        EXPECT_FALSE(e.IsSet());
        e.Set();
        EXPECT_EQ(calls, 2);
        WEvent::Unwatch(watch);
        e.Set();
        EXPECT_EQ(calls, 2);
        // Attached again so that the event is destroyed with a watcher still on it; the Unwatch
        // after the block then runs on a detached watch.
        e.Watch(watch);
    }
    EXPECT_EQ(watch.Event, nullptr) << "the event's end detaches its watchers";
    WEvent::Unwatch(watch);
}
