#pragma once
// The heap a thing holds, measured rather than estimated. While a HeapCharge
// lives on a thread, every block that thread's operator new or MemoryManager
// hands out adds its usable size to the charge's account, and every block it
// gives back takes its size off. Charges nest: the innermost counts. A charge
// of no account counts nothing (what the deletion of a whole window frees is
// no longer anyone's).
//
// Only the main thread opens charges; on any other thread nothing counts.
#include <cstddef>

// An account of measured bytes. One held within another adds to both (a
// window's account within the budget of the server's windows).
struct HeapAccount {
    long long bytes = 0;
    HeapAccount* within = nullptr;

    // Adds delta to this account and to the ones that hold it.
    void Add(long long delta)
    {
        for (HeapAccount* a = this; a; a = a->within)
            a->bytes += delta;
    }
};

class HeapCharge {
public:
    explicit HeapCharge(HeapAccount* account);
    ~HeapCharge();
    HeapCharge(const HeapCharge&) = delete;
    HeapCharge& operator=(const HeapCharge&) = delete;

    // The account counting now on this thread, or null.
    static HeapAccount* Current();
    // This charge counts into account from now on.
    void CountInto(HeapAccount* account);
    HeapAccount* Account() const { return m_account; }
    // account goes away: the charges that count into it count nothing more.
    static void Forget(const HeapAccount* account);

    // The allocator's side: a block of n bytes (null when the heap has
    // none), and its release; both counted into the current account.
    static void* Allocate(size_t n);
    static void Free(void* p);
    // A block the caller allocated (or is about to free) on the C heap.
    static void Allocated(void* p);
    static void Freeing(void* p);

private:
    HeapAccount* m_account;
    HeapCharge* m_outer;
};
