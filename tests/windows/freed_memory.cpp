/*
 * Replaces the program's global new and delete so that one deleted block of a chosen size can go
 * straight to the next new of that size. Both operators and the guard object share two atomics:
 * the size watched for, where 0 means off, and the one block held back.
 */
#include "windows/freed_memory.h"

#include "core/heapcharge.h"

#include <atomic>
#include <new>

namespace {

std::atomic<std::size_t> g_reuseSize{0};
std::atomic<void*> g_reuseHeld{nullptr};

} // namespace

namespace kstest {

FreedMemoryReuse::FreedMemoryReuse(std::size_t size) { g_reuseSize = size; }

FreedMemoryReuse::~FreedMemoryReuse()
{
    // Cleared before the held block is taken out, so a later delete cannot park another one.
    g_reuseSize = 0;
    if (void* p = g_reuseHeld.exchange(nullptr))
        HeapCharge::Free(p);
}

} // namespace kstest

void* operator new(std::size_t n)
{
    if (n != 0 && n == g_reuseSize.load(std::memory_order_relaxed))
        if (void* p = g_reuseHeld.exchange(nullptr))
            return p;
    if (void* p = HeapCharge::Allocate(n))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p, std::size_t n) noexcept
{
    void* none = nullptr;
    // The exchange succeeds only while nothing is held; otherwise the block is freed below.
    if (p && n == g_reuseSize.load(std::memory_order_relaxed) && g_reuseHeld.compare_exchange_strong(none, p))
        return;
    HeapCharge::Free(p);
}

// A delete that does not know the size never gives its block to the reuse.
void operator delete(void* p) noexcept { HeapCharge::Free(p); }
