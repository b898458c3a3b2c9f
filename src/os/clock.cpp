/*
 * Answers time and sleep calls from the system, or from the FakeClock that g_fake points at.
 * Creating a FakeClock installs it and destroying it puts back the one before, so nested clocks
 * must go in reverse order.
 */
#include "os/clock.h"

#include <atomic>
#include <time.h>

namespace os {
namespace {
std::atomic<FakeClock*> g_fake{nullptr};
}

uint32_t GetTickCount()
{
    if (FakeClock* f = g_fake.load())
        return f->tick();
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

std::time_t WallSeconds()
{
    if (FakeClock* f = g_fake.load())
        return f->wall();
    return std::time(nullptr);
}

bool FakeClockRunning() { return g_fake.load() != nullptr; }

void SleepMs(uint32_t ms)
{
    if (FakeClock* f = g_fake.load()) {
        f->advance(ms);
        return;
    }
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // A signal ends nanosleep early and leaves the remaining time in ts, so the loop sleeps only
    // the rest.
    while (nanosleep(&ts, &ts) != 0) {
    }
}

FakeClock::FakeClock(uint32_t tick, std::time_t wall) : m_tick(tick), m_wall(wall), m_previous(g_fake.load())
{
    g_fake.store(this);
}

FakeClock::~FakeClock() { g_fake.store(m_previous); }

void FakeClock::advance(uint32_t ms)
{
    m_tick += ms;
    // Milliseconds short of a second carry over: two advances of 600 move the wall by 1 and keep
    // 200.
    m_wallRemainder += ms;
    m_wall += m_wallRemainder / 1000;
    m_wallRemainder %= 1000;
}

} // namespace os
