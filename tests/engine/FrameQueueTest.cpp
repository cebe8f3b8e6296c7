/*
 * Exercises a bounded queue of frame pointers whose reads and writes report success, a time-out or
 * an escape through the stop event. Most tests build a rig that owns the stop event, the queue and
 * eight numbered frames, then compare the pointers read with those written. With a zero time-out a
 * blocked operation returns on the same thread, while tests with an infinite one rely on a flush,
 * a write or the stop event to end the wait.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/FrameQueue.h"

namespace {
// The frames belong to the rig, not the queue, so each is freed once whether or not it is still
// queued. Stop is declared before Queue so that it outlives the queue that points to it.
struct CQueueRig {
    WEvent Stop{true, false};
    CFrameQueue Queue;
    tagFRAME* Frame[8];
    CQueueRig(unsigned capacity, uint32_t timeout)
    {
        // EXPECT rather than ASSERT, since a fatal assertion returns from the function and cannot
        // be used in a constructor.
        EXPECT_TRUE(Queue.Create(capacity, &Stop, timeout));
        for (int i = 0; i < 8; i++) {
            Frame[i] = tagFRAME::Alloc(16);
            Frame[i]->Idx = i;
        }
    }
    ~CQueueRig()
    {
        for (tagFRAME* f : Frame) tagFRAME::Free(f);
    }
};
}  // namespace

TEST(FrameQueueTest, EmptyReadWithZeroTimeoutReturnsAtOnce)
{
    CQueueRig r(1, 0);
    // Starts non-null so that the check below proves Read clears the pointer on a time-out.
    tagFRAME* f = r.Frame[0];
    EXPECT_EQ(r.Queue.Read(f), QR_TIMEOUT);
    EXPECT_EQ(f, nullptr);
}

TEST(FrameQueueTest, StopEventEscapesOnlyBlockedOperations)
{
    CQueueRig r(1, INFINITE);
    r.Stop.Set();
    EXPECT_EQ(r.Queue.Write(r.Frame[0]), QR_SUCCESS) << "a queue with room completes";
    EXPECT_EQ(r.Queue.Write(r.Frame[1]), QR_ESCAPED);
    tagFRAME* f;
    EXPECT_EQ(r.Queue.Read(f), QR_SUCCESS);
    EXPECT_EQ(f, r.Frame[0]);
    EXPECT_EQ(r.Queue.Read(f), QR_ESCAPED);
    EXPECT_EQ(f, nullptr);
}

TEST(FrameQueueTest, KeepsOrderAcrossTheWrap)
{
    CQueueRig r(3, 0);
    tagFRAME* f;
    for (int round = 0; round < 3; round++) {
        // Round 2 writes frames 2, 3 and 4, so a pointer left from an earlier round would show up
        // as a mismatch.
        for (int i = 0; i < 3; i++) ASSERT_EQ(r.Queue.Write(r.Frame[round + i]), QR_SUCCESS);
        EXPECT_EQ(r.Queue.Write(r.Frame[7]), QR_TIMEOUT);
        for (int i = 0; i < 3; i++) {
            ASSERT_EQ(r.Queue.Read(f), QR_SUCCESS);
            EXPECT_EQ(f, r.Frame[round + i]);
        }
    }
}

// The free queue: the frame released last is handed out first, across the
// ring's wrap and with the dump still listing the oldest first.
TEST(FrameQueueTest, StackHandsOutTheNewestFirst)
{
    CQueueRig r(3, 0);
    r.Queue.SetStack(true);
    tagFRAME* f;
    for (int i = 0; i < 3; i++) ASSERT_EQ(r.Queue.Write(r.Frame[i]), QR_SUCCESS);
    EXPECT_EQ(r.Queue.Write(r.Frame[7]), QR_TIMEOUT);
    ASSERT_EQ(r.Queue.Read(f), QR_SUCCESS);
    EXPECT_EQ(f, r.Frame[2]);
    ASSERT_EQ(r.Queue.Read(f), QR_SUCCESS);
    EXPECT_EQ(f, r.Frame[1]);
    // Only frame 0 is left, so 5 goes on top of it: the listing gives 0, 5 and the reads give 5,
    // 0.
    ASSERT_EQ(r.Queue.Write(r.Frame[5]), QR_SUCCESS);
    CArrayEx<tagFRAME*> frames;
    r.Queue.GetFrames(frames);
    ASSERT_EQ(frames.GetSize(), 2);
    EXPECT_EQ(frames[0], r.Frame[0]);
    EXPECT_EQ(frames[1], r.Frame[5]);
    for (int expected : {5, 0}) {
        ASSERT_EQ(r.Queue.Read(f), QR_SUCCESS);
        EXPECT_EQ(f, r.Frame[expected]);
    }
    EXPECT_EQ(r.Queue.Read(f), QR_TIMEOUT);
}

TEST(FrameQueueTest, FlushReleasesABlockedWriter)
{
    CQueueRig r(1, INFINITE);
    ASSERT_EQ(r.Queue.Write(r.Frame[0]), QR_SUCCESS);
    QUEUE_RESULT result = QR_ERROR;
    std::thread writer([&] { result = r.Queue.Write(r.Frame[1]); });
    // Either order of the threads passes: a writer already waiting gets room, and one that starts
    // later finds the queue empty. Frame 1 is the one left.
    r.Queue.Flush();
    writer.join();
    EXPECT_EQ(result, QR_SUCCESS);
    EXPECT_EQ(r.Queue.GetCount(), 1u);
}

// Blocked operations of different queues all leave their waits at one Set of
// the stop event they share, with no time-out to fall back on.
TEST(FrameQueueTest, StopSetLaterReleasesEveryBlockedOperation)
{
    CQueueRig empty(1, INFINITE);
    CFrameQueue full;
    ASSERT_TRUE(full.Create(1, &empty.Stop, INFINITE));
    ASSERT_EQ(full.Write(empty.Frame[0]), QR_SUCCESS);
    QUEUE_RESULT read = QR_ERROR, write = QR_ERROR;
    std::thread reader([&] {
        tagFRAME* f;
        read = empty.Queue.Read(f);
    });
    std::thread writer([&] { write = full.Write(empty.Frame[1]); });
    // The event stays set, so a thread that reaches its wait only after this call escapes too.
    empty.Stop.Set();
    reader.join();
    writer.join();
    EXPECT_EQ(read, QR_ESCAPED);
    EXPECT_EQ(write, QR_ESCAPED);
}

// A watched queue's wait arms no timer: the detector expires it once it has
// seen the reader blocked for the whole time-out, and never sooner.
TEST(FrameQueueTest, StallDetectorExpiresABlockedReadAfterTheTimeout)
{
    CQueueRig r(1, 100);
    r.Queue.SetStallWatched(true);
    QUEUE_RESULT read = QR_ERROR;
    std::thread reader([&] {
        tagFRAME* f;
        read = r.Queue.Read(f);
    });
    // Counts the final successful call as well, which the loop body does not.
    int looks = 1;
    while (!r.Queue.ExpireStalled(50)) {
        looks++;
        std::this_thread::yield();
    }
    reader.join();
    EXPECT_EQ(read, QR_TIMEOUT);
    EXPECT_GE(looks, 3) << "seen blocked, then two periods of 50 ms";
    ASSERT_EQ(r.Queue.Write(r.Frame[0]), QR_SUCCESS);
    // Even 1000 ms, ten times the time-out, expires nothing without a blocked reader.
    EXPECT_FALSE(r.Queue.ExpireStalled(1000)) << "nobody waits";
}

TEST(FrameQueueTest, ReadingTheLastFrameMakesTheNextReadBlock)
{
    CQueueRig r(2, 30);
    r.Queue.Write(r.Frame[0]);
    tagFRAME* f;
    EXPECT_EQ(r.Queue.Read(f), QR_SUCCESS);
    EXPECT_EQ(r.Queue.Read(f), QR_TIMEOUT);
    // A writer on another thread wakes a blocked reader.
    r.Queue.SetTimeout(INFINITE);
    std::thread writer([&] { r.Queue.Write(r.Frame[2]); });
    EXPECT_EQ(r.Queue.Read(f), QR_SUCCESS);
    EXPECT_EQ(f, r.Frame[2]);
    writer.join();
}

TEST(FrameQueueTest, DumpAndGetFramesListOldestFirst)
{
    CQueueRig r(4, 0);
    char* buf = nullptr;
    size_t len = 0;
    FILE* fp = open_memstream(&buf, &len);
    r.Queue.Dump(fp);
    r.Frame[3]->RefCount = 2;
    r.Frame[7]->RefCount = 1;
    r.Queue.Write(r.Frame[3]);
    r.Queue.Write(r.Frame[7]);
    r.Queue.Dump(fp);
    // Closing the stream brings buf and len up to date, so it must come before they are read; buf
    // is then the caller's to free.
    std::fclose(fp);
    // The empty queue dumps a bare newline; after that each entry is Idx(RefCount).
    EXPECT_EQ(std::string(buf, len), "\n3(2), 7(1)\n");
    std::free(buf);
    CArrayEx<tagFRAME*> frames;
    r.Queue.GetFrames(frames);
    ASSERT_EQ(frames.GetSize(), 2);
    EXPECT_EQ(frames[0], r.Frame[3]);
    EXPECT_EQ(frames[1], r.Frame[7]);
}

TEST(FrameQueueTest, SetSizeEmptiesAndResizes)
{
    CQueueRig r(1, 0);
    r.Queue.Write(r.Frame[0]);
    // Setting the size it already has still empties the queue.
    EXPECT_TRUE(r.Queue.SetSize(1));
    EXPECT_EQ(r.Queue.GetCount(), 0u);
    EXPECT_TRUE(r.Queue.SetSize(5));
    EXPECT_EQ(r.Queue.GetSize(), 5u);
}
