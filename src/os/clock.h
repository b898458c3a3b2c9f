#pragma once
// Time as the program sees it: a wrapping 32-bit millisecond tick count and
// wall-clock seconds. Tests install a fake clock.
#include <cstdint>
#include <ctime>

namespace os {

// Milliseconds since an arbitrary start; wraps after 2^32. Take differences
// as uint32_t so the wrap is harmless.
uint32_t GetTickCount();

// Seconds since the epoch.
std::time_t WallSeconds();

void SleepMs(uint32_t ms);
// A FakeClock stands in for the system clock (waits then take no time).
bool FakeClockRunning();

// A clock whose time the test sets. While installed it answers GetTickCount
// and WallSeconds, and SleepMs advances it instead of sleeping.
class FakeClock {
public:
    explicit FakeClock(uint32_t tick = 0, std::time_t wall = 1000000000);
    ~FakeClock();
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    void set(uint32_t tick) { m_tick = tick; }
    void advance(uint32_t ms);
    void setWall(std::time_t wall) { m_wall = wall; }

    uint32_t tick() const { return m_tick; }
    std::time_t wall() const { return m_wall; }

private:
    uint32_t m_tick;
    std::time_t m_wall;
    uint32_t m_wallRemainder = 0;
    FakeClock* m_previous;
};

} // namespace os
