// Built again under the thread sanitizer: one thread pushes, another pops.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include "platform/midi_msg.h"
#include "platform/spsc_queue.h"

namespace {

constexpr int kCount = 200000;

// The queue is tiny next to kCount, so pushes and pops keep meeting a full or empty queue and its
// slots are reused many times.
TEST(SpscQueueThreads, EveryItemArrivesOnceInOrder) {
    iplug::SpscQueue<iplug::IMidiMsg, 33> q;
    std::thread producer([&q] {
        for (int i = 0; i < kCount;) {
            // The counter moves on only after a successful push, so a refused item is retried. Its
            // low 24 bits are spread over three bytes: 70000 (0x011170) becomes 0x70, 0x11, 0x01,
            // which the consumer reassembles.
            if (q.Push(iplug::IMidiMsg(i, uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16))))
                ++i;
            else
                std::this_thread::yield();
        }
    });
    int expected = 0;
    iplug::IMidiMsg m;
    while (expected < kCount) {
        if (!q.Pop(m)) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_EQ(m.mOffset, expected);
        ASSERT_EQ(m.mStatus | m.mData1 << 8 | m.mData2 << 16, expected & 0xFFFFFF);
        ++expected;
    }
    // After the join nothing more can arrive, so an item still in the queue would be a surplus
    // one.
    producer.join();
    EXPECT_FALSE(q.Pop(m));
}

TEST(SpscQueueThreads, LargeRecordsArriveWhole) {
    iplug::SpscQueue<iplug::SysExData, 5> q;
    constexpr int kRecords = 20000;
    std::thread producer([&q] {
        uint8_t bytes[iplug::SysExData::kMaxSize];
        for (int i = 0; i < kRecords;) {
            for (uint8_t& b : bytes) b = uint8_t(i);
            // Sizes run from 4 to 512. Record 600 has 4 + 91 = 95 bytes, all 88.
            if (q.Push(iplug::SysExData(i, 4 + i % 509, bytes)))
                ++i;
            else
                std::this_thread::yield();
        }
    });
    iplug::SysExData s;
    for (int i = 0; i < kRecords;) {
        if (!q.Pop(s)) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_EQ(s.mOffset, i);
        ASSERT_EQ(s.mSize, 4 + i % 509);
        ASSERT_EQ(s.mData[0], uint8_t(i));
        // Neighbouring records differ in fill byte, so a stale tail shows here.
        ASSERT_EQ(s.mData[s.mSize - 1], uint8_t(i));
        ++i;
    }
    producer.join();
}

}  // namespace
