#include "windows/freed_memory.h"

#include <atomic>
#include <dlfcn.h>
#include <new>

namespace {

std::atomic<std::size_t> g_reuseSize{0};
std::atomic<void*> g_reuseHeld{nullptr};

using OperatorNewFn = void* (*)(std::size_t);
using SizedOperatorDeleteFn = void (*)(void*, std::size_t);
using OperatorDeleteFn = void (*)(void*);

// The definitions this file replaces: the sanitizer's, or the C++ library's.
OperatorNewFn NextOperatorNew()
{
    static const OperatorNewFn fn = reinterpret_cast<OperatorNewFn>(dlsym(RTLD_NEXT, "_Znwm"));
    return fn;
}

SizedOperatorDeleteFn NextSizedOperatorDelete()
{
    static const SizedOperatorDeleteFn fn = reinterpret_cast<SizedOperatorDeleteFn>(dlsym(RTLD_NEXT, "_ZdlPvm"));
    return fn;
}

OperatorDeleteFn NextOperatorDelete()
{
    static const OperatorDeleteFn fn = reinterpret_cast<OperatorDeleteFn>(dlsym(RTLD_NEXT, "_ZdlPv"));
    return fn;
}

} // namespace

namespace kstest {

FreedMemoryReuse::FreedMemoryReuse(std::size_t size) { g_reuseSize = size; }

FreedMemoryReuse::~FreedMemoryReuse()
{
    const std::size_t size = g_reuseSize.exchange(0);
    if (void* p = g_reuseHeld.exchange(nullptr))
        NextSizedOperatorDelete()(p, size);
}

} // namespace kstest

void* operator new(std::size_t n)
{
    if (n != 0 && n == g_reuseSize.load(std::memory_order_relaxed))
        if (void* p = g_reuseHeld.exchange(nullptr))
            return p;
    if (void* p = NextOperatorNew()(n))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p, std::size_t n) noexcept
{
    void* none = nullptr;
    if (p && n == g_reuseSize.load(std::memory_order_relaxed) && g_reuseHeld.compare_exchange_strong(none, p))
        return;
    NextSizedOperatorDelete()(p, n);
}

// A delete that does not know the size never gives its block to the reuse.
void operator delete(void* p) noexcept { NextOperatorDelete()(p); }
