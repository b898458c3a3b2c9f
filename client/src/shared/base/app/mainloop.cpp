/*
 * Runs the main loop one pass at a time: waiting messages first, then the poll, then the frame
 * updates that are due, then a sleep whose length depends on the pacer, the connections and any
 * rest. The pacer's frame clock carries the timing from pass to pass. A quit message ends the pass
 * before anything is polled or drawn.
 */
#include "app/mainloop.h"

#include "core/display.h"
#include "core/framedemand.h"
#include "os/clock.h"
#include "os/messages.h"
#include "app/wndproc.h"

#include <algorithm>
#include <cstdio>

int FramePacer::Pace(uint32_t now, uint32_t interval, bool frameSkipping,
                     const std::function<void(int skipDrawing)>& update)
{
    const uint32_t elapsed = now - m_frameClock;
    if (interval == 0 || elapsed < interval)
        return 0;
    if (elapsed / interval < 2) {
        update(0);
        // Moving by one interval keeps the lateness: with a clock of 1000 and an interval of 50,
        // an update at 1070 sets 1050, so the next is due at 1100.
        m_frameClock += interval;
        return 1;
    }
    int runs = 0;
    if (frameSkipping) {
        update(1);
        ++runs;
    }
    update(0);
    // The backlog is dropped here: at 1130 the same clock jumps to 1130 instead of owing more
    // updates.
    m_frameClock = now;
    return runs + 1;
}

uint32_t FramePacer::UntilDue(uint32_t now, uint32_t interval) const
{
    const uint32_t elapsed = now - m_frameClock;
    return elapsed >= interval ? 0 : interval - elapsed;
}

bool DrainMessageQueue(int* exitCode, const std::function<void()>& afterEach)
{
    os::Message m;
    while (os::PeekMessage(m)) {
        if (m.id == os::msg::Quit) {
            if (exitCode)
                *exitCode = static_cast<int>(m.wParam);
            return false;
        }
        FrameDemand::AskFrame(); // what it does shows in the next frame
        WakeCursorTimer(); // the pointer may have moved with it
        TranslateMainAccelerator(m);
        os::TranslateMessage(m);
        os::DispatchMessage(m);
        if (afterEach)
            afterEach();
    }
    return true;
}

bool RunMainLoopPass(const MainLoopPass& pass, FramePacer& pacer, uint32_t interval, bool frameSkipping,
                     int* exitCode)
{
    if (!DrainMessageQueue(exitCode, pass.afterMessage))
        return false;
    if (pass.poll)
        pass.poll();
    if (pass.update)
        pacer.Pace(os::GetTickCount(), interval, frameSkipping, pass.update);
    // The tick count is read again because the updates themselves take time.
    uint32_t wait = pass.update ? pacer.UntilDue(os::GetTickCount(), interval) : kMaxIdleWaitMs;
    const bool reading = !pass.connected || pass.connected();
    static std::vector<os::WaitSocket> sockets;
    sockets.clear();
    const bool named = reading && pass.sockets && pass.sockets(sockets) && !sockets.empty();
    if (reading && !named) {
        os::WaitForMessage(std::min(wait, kMaxIdleWaitMs));
        return true;
    }
    // Resting: the wait ends at the rest's end, a message or traffic.
    const uint32_t rest = pass.update && pass.restMs ? pass.restMs() : 0;
    const bool resting = rest > wait;
    if (resting)
        wait = rest;
    if (named)
        os::WaitForMessage(wait, sockets.data(), sockets.size());
    else
        os::WaitForMessage(wait);
    // Without this a long rest would count as two or more intervals, and Pace would run its
    // skipped update as well.
    if (resting)
        pacer.Resume(os::GetTickCount(), interval);
    return true;
}

int DesktopAllowsWindowResize(int desktopWidth, int desktopHeight, const char* gamePlayWindowSize, int allowResize)
{
    if (desktopWidth == 640 && desktopHeight == 480)
        return 0;
    int w = 0, h = 0;
    if (desktopWidth == 800 && desktopHeight == 600 && gamePlayWindowSize &&
        std::sscanf(gamePlayWindowSize, "%dx%d", &w, &h) == 2 && w == 800 && h == 600)
        return 0;
    return allowResize;
}
