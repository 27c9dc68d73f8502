// The program's operator new, counted (see counting_heap.h).
#include "tests/common/counting_heap.h"

#include <stdlib.h>

#include <atomic>
#include <new>

namespace {

// Atomic, since operator new and delete may run on several threads at once.
std::atomic<size_t> g_live{0};
std::atomic<size_t> g_peak{0};

// The size is kept ahead of the block, so that delete can count it.
constexpr size_t kHeader = 16;

// The counters move only after malloc has succeeded, so a failed request leaves both as they were.
void *counted(size_t size)
{
    void *block = malloc(size + kHeader);
    if (!block)
        throw std::bad_alloc();
    *static_cast<size_t *>(block) = size;
    size_t live = g_live += size;
    // A failed exchange reloads peak, so the loop ends once this total is stored or another thread
    // has stored one at least as large. With peak 120 and live going from 100 to 150, 150 is
    // stored, unless another thread put 160 there first.
    for (size_t peak = g_peak; live > peak && !g_peak.compare_exchange_weak(peak, live);) {
    }
    return static_cast<char *>(block) + kHeader;
}

void uncounted(void *block)
{
    if (!block)
        return;
    // Steps back over the header that counted wrote, so only blocks that came from counted may be
    // passed here.
    char *start = static_cast<char *>(block) - kHeader;
    g_live -= *reinterpret_cast<size_t *>(start);
    free(start);
}

} // namespace

namespace countingheap {

size_t live() { return g_live; }
size_t peak() { return g_peak; }
void resetPeak() { g_peak = g_live.load(); }

} // namespace countingheap

void *operator new(size_t size) { return counted(size); }
void *operator new[](size_t size) { return counted(size); }
void *operator new(size_t size, const std::nothrow_t &) noexcept
{
    try {
        return counted(size);
    } catch (...) {
        return nullptr;
    }
}
void *operator new[](size_t size, const std::nothrow_t &) noexcept
{
    try {
        return counted(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void *block) noexcept { uncounted(block); }
void operator delete[](void *block) noexcept { uncounted(block); }
// The size passed in is ignored, since the header holds the one that was counted.
void operator delete(void *block, size_t) noexcept { uncounted(block); }
void operator delete[](void *block, size_t) noexcept { uncounted(block); }
