/*
 * Checks the limit and the order of the command ring, first filled and emptied on one thread, then
 * with one thread posting while another takes. A full or empty ring makes the call return false,
 * so in the threaded test both sides yield and try again.
 */
#include <gtest/gtest.h>

#include <thread>

#include "freeframe/CommandRing.h"

TEST(CommandRingTest, The65thCommandIsRefusedAndTheFirst64RunInOrder)
{
    CCommandRing ring;
    for (int i = 0; i < CCommandRing::CAPACITY; i++) ASSERT_TRUE(ring.Post({i, static_cast<uintptr_t>(i), 0, 0}));
    EXPECT_FALSE(ring.Post({99, 0, 0, 0}));
    tagFF_COMMAND c;
    for (int i = 0; i < CCommandRing::CAPACITY; i++) {
        ASSERT_TRUE(ring.Take(c));
        EXPECT_EQ(c.Opcode, i);
    }
    EXPECT_FALSE(ring.Take(c));
}

TEST(CommandRingTest, ProducerAndConsumerThreadsLoseNothing)
{
    CCommandRing ring;
    constexpr int kCommands = 100000;
    std::thread consumer([&] {
        tagFF_COMMAND c;
        for (int expected = 0; expected < kCommands;) {
            if (!ring.Take(c)) {
                std::this_thread::yield();
                continue;
            }
            // expected moves on only after a successful take, so a lost, repeated or reordered
            // command shows as a mismatch; command 5 must carry 15.
            ASSERT_EQ(c.Opcode, expected);
            ASSERT_EQ(c.Value, static_cast<uint32_t>(expected) * 3u);
            expected++;
        }
    });
    for (int i = 0; i < kCommands;) {
        if (ring.Post({i, 0, static_cast<uint32_t>(i) * 3u, 0}))
            i++;
        else
            std::this_thread::yield();
    }
    consumer.join();
    EXPECT_EQ(ring.GetCount(), 0);
}
