#pragma once
// Locks shared between the main thread and the few helper threads. Every lock
// is recursive: the thread that holds it may take it again. Counters and flags
// shared between threads are std::atomic values instead of locks.
#include <mutex>

namespace os {

class CriticalSection {
public:
    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter() { m_mutex.lock(); }
    bool TryEnter() { return m_mutex.try_lock(); }
    void Leave() { m_mutex.unlock(); }

    // BasicLockable, for std::lock_guard and std::unique_lock.
    void lock() { Enter(); }
    bool try_lock() { return TryEnter(); }
    void unlock() { Leave(); }

private:
    std::recursive_mutex m_mutex;
};

// Holds a critical section for a scope; a null section holds nothing.
class CriticalSectionGuard {
public:
    explicit CriticalSectionGuard(CriticalSection* cs) : m_cs(cs)
    {
        if (m_cs)
            m_cs->Enter();
    }
    ~CriticalSectionGuard()
    {
        if (m_cs)
            m_cs->Leave();
    }
    CriticalSectionGuard(const CriticalSectionGuard&) = delete;
    CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

private:
    CriticalSection* m_cs;
};

} // namespace os
