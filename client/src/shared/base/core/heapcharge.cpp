/*
 * Counts heap bytes into the current thread's account and supplies the program's operator new and
 * delete on top of malloc. Each HeapCharge links to the charge that was innermost before it, and
 * t_account mirrors the innermost charge's account, so Count reads a single thread-local. Charges
 * must end in the reverse order of their start and on the same thread, since the destructor simply
 * puts the outer one back.
 */
#include "core/heapcharge.h"

#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {

// The innermost charge of this thread.
thread_local HeapCharge* t_charge = nullptr;
thread_local HeapAccount* t_account = nullptr;

void Count(void* p, long long sign)
{
    if (HeapAccount* a = t_account; a && p)
        a->Add(sign * static_cast<long long>(malloc_usable_size(p)));
}

} // namespace

HeapCharge::HeapCharge(HeapAccount* account) : m_account(account), m_outer(t_charge)
{
    t_charge = this;
    t_account = account;
}

HeapCharge::~HeapCharge()
{
    t_charge = m_outer;
    t_account = m_outer ? m_outer->m_account : nullptr;
}

HeapAccount* HeapCharge::Current() { return t_account; }

void HeapCharge::CountInto(HeapAccount* account)
{
    m_account = account;
    // A charge that isn't innermost only notes the account; the destructor of the charge within it
    // reads m_outer->m_account and makes it current then.
    if (t_charge == this)
        t_account = account;
}

void HeapCharge::Forget(const HeapAccount* account)
{
    // The charges stay linked with a null account, so their destructors still unwind in order.
    for (HeapCharge* c = t_charge; c; c = c->m_outer)
        if (c->m_account == account)
            c->m_account = nullptr;
    if (t_account == account)
        t_account = nullptr;
}

void* HeapCharge::Allocate(size_t n)
{
    // malloc(0) may return null, which NewOrThrow would take for an exhausted heap.
    void* p = std::malloc(n ? n : 1);
    Count(p, 1);
    return p;
}

void HeapCharge::Free(void* p)
{
    // The size must be read while the block is still allocated.
    Count(p, -1);
    std::free(p);
}

void HeapCharge::Allocated(void* p) { Count(p, 1); }

void HeapCharge::Freeing(void* p) { Count(p, -1); }

// The program's operator new and delete: the C heap, counted. Weak, so that
// a program with its own (a test's) keeps them; those call Allocate and Free.
// The aligned forms stay the library's: they pair among themselves.
namespace {

void* NewOrThrow(size_t n)
{
    for (;;) {
        if (void* p = HeapCharge::Allocate(n))
            return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        // The handler may free memory for another try, or throw to end the loop.
        handler();
    }
}

void* NewOrNull(size_t n) noexcept
{
    try {
        return NewOrThrow(n);
    } catch (...) {
        return nullptr;
    }
}

} // namespace

#define KS_WEAK __attribute__((weak))

KS_WEAK void* operator new(size_t n) { return NewOrThrow(n); }
KS_WEAK void* operator new[](size_t n) { return NewOrThrow(n); }
KS_WEAK void* operator new(size_t n, const std::nothrow_t&) noexcept { return NewOrNull(n); }
KS_WEAK void* operator new[](size_t n, const std::nothrow_t&) noexcept { return NewOrNull(n); }
KS_WEAK void operator delete(void* p) noexcept { HeapCharge::Free(p); }
KS_WEAK void operator delete[](void* p) noexcept { HeapCharge::Free(p); }
KS_WEAK void operator delete(void* p, size_t) noexcept { HeapCharge::Free(p); }
KS_WEAK void operator delete[](void* p, size_t) noexcept { HeapCharge::Free(p); }
KS_WEAK void operator delete(void* p, const std::nothrow_t&) noexcept { HeapCharge::Free(p); }
KS_WEAK void operator delete[](void* p, const std::nothrow_t&) noexcept { HeapCharge::Free(p); }
