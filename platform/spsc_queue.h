#pragma once
// Single-producer, single-consumer ring of fixed size. One slot always stays
// empty, so a ring of N slots holds N - 1 items. Push and Pop never block and
// never allocate; a full ring drops the new item.
#include <array>
#include <atomic>
#include <cstddef>

namespace iplug {

template <typename T, size_t Slots>
class SpscQueue {
    static_assert(Slots >= 2, "a ring needs one free slot");

public:
    static constexpr size_t kCapacity = Slots - 1;

    // Producer thread only. False when the ring is full.
    bool Push(const T& item) {
        const size_t write = mWrite.load(std::memory_order_relaxed);
        const size_t next = (write + 1) % Slots;
        if (next == mRead.load(std::memory_order_acquire)) return false;
        mSlots[write] = item;
        mWrite.store(next, std::memory_order_release);
        return true;
    }

    // Consumer thread only. False when the ring is empty.
    bool Pop(T& item) {
        const size_t read = mRead.load(std::memory_order_relaxed);
        if (read == mWrite.load(std::memory_order_acquire)) return false;
        item = mSlots[read];
        mRead.store((read + 1) % Slots, std::memory_order_release);
        return true;
    }

    // Consumer thread only: drops everything queued so far.
    void Clear() { mRead.store(mWrite.load(std::memory_order_acquire), std::memory_order_release); }

    // Either thread; a snapshot that may be stale by the time it is used.
    size_t ElementsAvailable() const {
        const size_t write = mWrite.load(std::memory_order_acquire);
        const size_t read = mRead.load(std::memory_order_acquire);
        return (write + Slots - read) % Slots;
    }

private:
    std::array<T, Slots> mSlots{};
    std::atomic<size_t> mWrite{0};
    std::atomic<size_t> mRead{0};
};

}  // namespace iplug
