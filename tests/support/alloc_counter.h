/*
 * Routes the replaced forms of new through two helpers, which add to gAllocations while gCounting
 * is true and then take memory from the C heap. Nothing here resets the total, so a test compares
 * readings or clears it itself. Allocations on all threads count.
 */
#pragma once
// Replaces the global operator new and delete to count allocations while
// gCounting is set. Include from exactly one source of a test program of its
// own. Out of memory aborts.
#include <atomic>
#include <cstdlib>
#include <new>

inline std::atomic<bool> gCounting{false};
inline std::atomic<long> gAllocations{0};

namespace {

void* allocate(std::size_t size) {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1);
    // malloc(0) may return null, which would look like exhaustion and abort, so a zero size asks
    // for one byte.
    if (void* p = std::malloc(size ? size : 1)) return p;
    std::abort();
}

void* allocateAligned(std::size_t size, std::align_val_t align) {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1);
    const std::size_t a = static_cast<std::size_t>(align);
    // The size is rounded up to a multiple of the alignment, as aligned_alloc traditionally
    // requires: 100 bytes at 64 become 128.
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    std::abort();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
// Never returns null, despite the nothrow form, because allocate aborts on failure.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
// free accepts memory from both malloc and aligned_alloc, so the delete forms ignore size and
// alignment.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
