#pragma once
// Building blocks of the main loop: draining the message queue, frame
// pacing on the tick count, and the start-up rules that need no manager.
#include "core/shutdown.h"
#include "os/socket.h"

#include <cstdint>
#include <functional>
#include <vector>

// One CApp::Update per interval. Elapsed time is taken in unsigned 32-bit
// arithmetic, so the tick count's wrap is harmless.
class FramePacer {
public:
    void Reset(uint32_t now) { m_frameClock = now; }
    uint32_t frameClock() const { return m_frameClock; }

    // Runs the updates due at `now`: none below one interval; one (drawing)
    // from one to below two intervals, the clock moving by exactly one
    // interval; from two intervals on, with frame skipping first one that
    // draws nothing, then one that draws, and the clock jumps to now.
    // Returns the number of updates run.
    int Pace(uint32_t now, uint32_t interval, bool frameSkipping, const std::function<void(int skipDrawing)>& update);

    // How long the loop may sleep at `now` before the next update is due.
    uint32_t UntilDue(uint32_t now, uint32_t interval) const;
    // After a sleep past the next update: one update, drawing, is due at now.
    void Resume(uint32_t now, uint32_t interval) { m_frameClock = now - interval; }

private:
    uint32_t m_frameClock = 0;
};

// Takes every waiting message without waiting: a key-down that is an
// accelerator sends its command, then each message is translated and
// dispatched, and afterEach runs. Returns false when the quit message was
// taken (its code in *exitCode); the messages behind it stay queued. Each
// message dispatched asks for a frame.
bool DrainMessageQueue(int* exitCode, const std::function<void()>& afterEach);

struct MainLoopPass {
    std::function<void()> afterMessage; // after each message (sound, translation server)
    std::function<void()> poll;         // the connections, GM services, sound
    std::function<void(int skipDrawing)> update;
    std::function<bool()> connected = nullptr; // a connection is open (none given: as if one were)
    // The open connections' sockets, whose traffic ends an idle pass's sleep;
    // false when it cannot name them all.
    std::function<bool(std::vector<os::WaitSocket>&)> sockets = nullptr;
    // While nothing is under way, how long from now the updates may rest
    // (0: the next one at its interval).
    std::function<uint32_t()> restMs = nullptr;
};
// The longest sleep of one idle pass while a connection is open whose
// socket the pass cannot wait on, so that it is read and posted messages are
// seen at least this often.
inline constexpr uint32_t kMaxIdleWaitMs = 10;

// One pass of the loop: drain, poll, pace, then sleep until a message
// waits, a connection's socket has traffic or the next update is due (or,
// resting longer than that, the rest is over: the update after it runs at
// once); while a connection is open whose socket is not named, at most
// kMaxIdleWaitMs.
// False once the quit message came; nothing of the pass runs after it.
bool RunMainLoopPass(const MainLoopPass& pass, FramePacer& pacer, uint32_t interval, bool frameSkipping,
                     int* exitCode);

// The window-size rule at start-up: a 640 by 480 desktop, or an 800 by 600
// desktop with a gameplay size of "800x600", turns `AllowWindowResize` off;
// otherwise the configured value stays.
int DesktopAllowsWindowResize(int desktopWidth, int desktopHeight, const char* gamePlayWindowSize, int allowResize);
