#include "app/update.h"

#include "app/quietframe.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "media/music.h"
#include "media/sound.h"
#include "net/objpackets.h"
#include "wire/clientsock.h"
#include "wire/packet.h"
#include "wire/requests.h"
#include "os/clock.h"
#include "core/browser.h"
#include "core/config.h"
#include "core/configfiles.h"
#include "core/display.h"
#include "core/framedemand.h"
#include "render/drawmgr.h"
#include "render/graphic.h"
#include "render/mobdraw.h"
#include "render/surface.h"
#include "core/app.h"
#include "session/macros.h"
#include "world/objmgr.h"
#include "world/speech.h"
#include "world/walk.h"
#include "gumps/weather.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

uint32_t g_speechRemainder = 0; // thousandths of a character
bool g_frameDrawn = false;       // the last frame step drew the frame

FrameSteps& Steps()
{
    static FrameSteps steps = DefaultFrameSteps();
    return steps;
}

// With $KS_FRAME_TIMES naming a file, the length of each drawn frame's
// update in microseconds goes into it, a line each (for the benchmarks of
// the real window).
class FrameTimeLog {
public:
    FrameTimeLog()
    {
        if (const char* path = std::getenv("KS_FRAME_TIMES"); path && *path)
            m_fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    ~FrameTimeLog()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool on() const { return m_fd >= 0; }
    void Write(std::chrono::steady_clock::duration d) const
    {
        char line[24];
        const long long us = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
        const int n = std::snprintf(line, sizeof line, "%lld\n", us);
        if (n > 0 && ::write(m_fd, line, static_cast<size_t>(n)) != n)
            return; // a full disk loses figures, nothing else
    }

private:
    int m_fd = -1;
};

const FrameTimeLog& FrameTimes()
{
    static const FrameTimeLog log;
    return log;
}

void Run(void (*step)())
{
    if (step)
        step();
}

void KeepAlive(const FrameSteps& steps)
{
    if (!KeepAliveActive()) {
        CApp::lastKeepAlive = CApp::frameTime;
        return;
    }
    if (static_cast<long long>(CApp::frameTime) - static_cast<long long>(CApp::lastKeepAlive) > 60) {
        CApp::lastKeepAlive = CApp::frameTime;
        Run(steps.sendKeepAlive);
    }
}

void MacroLockoutTick()
{
    if (macroArmLockout != 0)
        --macroArmLockout;
    if (macroArmLockout != 0)
        FrameDemand::AskUpdate(); // it counts the updates
}

// The world view and the gumps into the back buffer, then onto the screen.
// The frame reaches the screen in the gump manager's final draw, before the
// gumps' backgrounds are put back; presenting again here would show the
// frame without its gumps. A frame that would show what the window shows
// already is not drawn; its animations still step, as in a drawn frame.
void DrawFrame()
{
    if (!BackBufferPixels()) {
        FrameDemand::AskUpdate(); // no frame to rest on yet
        return;
    }
    QuietFrames& quiet = ProgramQuietFrames();
    const uint32_t now = os::GetTickCount();
    g_frameDrawn = quiet.MustDraw(now);
    if (!g_frameDrawn) {
        CGumpManager::StepAnimations();
        return;
    }
    Surface ring = DrawManager::RingSurface();
    DrawGameFrame(ring);
    quiet.Drawn(now);
}

void SendPing()
{
    PacketBuf<2> packet;
    BuildPingPacket(packet, 0);
    CClientSock::Send(CApp::pClientSock, packet);
}

} // namespace

FrameSteps DefaultFrameSteps()
{
    FrameSteps s;
    s.mouseUpdate = MouseManager::Update;
    s.gumpUpdate = CGumpManager::Update;
    s.expireOverheadTexts = CObjectManager::ExpireOverheadTexts;
    s.flushSpeechQueue = CApp::FlushSpeechQueue;
    s.musicUpdate = MusicManager::Update;
    s.soundUpdate = SoundManager::Update;
    s.walkerAnimate = Walker::Animate;
    s.updateMovement = CObjectManager::UpdateMovement;
    s.weatherUpdate = WeatherManager::Update;
    s.updateMacro = CApp::UpdateMacro;
    s.checkBrowserOpeners = CheckBrowserOpeners;
    s.macroLockoutTick = MacroLockoutTick;
    s.reloadView = ReloadViewIfDue;
    s.drawGameFrame = DrawFrame;
    s.sendKeepAlive = SendPing;
    s.saveSettings = SaveConfigIfDue;
    return s;
}

void SetFrameSteps(const FrameSteps& steps)
{
    Steps() = steps;
}

const FrameSteps& CurrentFrameSteps()
{
    return Steps();
}

void StepGameClock()
{
    if (++CApp::gameClockSecond < 20)
        return;
    CApp::gameClockSecond = 0;
    if (++CApp::gameClockMinute < 60)
        return;
    CApp::gameClockMinute = 0;
    if (++CApp::gameClockHour >= 24)
        CApp::gameClockHour = 0;
}

void DecaySpeechBudget(uint32_t now, int32_t spamLimit)
{
    const uint32_t elapsed = now - CApp::speechBudgetTick;
    CApp::speechBudgetTick = now;
    if (spamLimit <= 0)
        return;
    const uint64_t units = static_cast<uint64_t>(elapsed) * static_cast<uint64_t>(spamLimit) + g_speechRemainder;
    const uint64_t drained = units / 1000;
    g_speechRemainder = static_cast<uint32_t>(units % 1000);
    if (CApp::speechBudget <= 0 || drained >= static_cast<uint64_t>(CApp::speechBudget)) {
        CApp::speechBudget = 0;
        g_speechRemainder = 0;
    } else {
        CApp::speechBudget -= static_cast<int32_t>(drained);
    }
}

bool KeepAliveActive()
{
    return CApp::loggedIn != 0 || (CApp::pClientSock && CApp::pClientSock->m_gameConnection);
}

void CApp::Update(int skipDrawing)
{
    const auto started = std::chrono::steady_clock::now();
    frameTick = os::GetTickCount();
    frameTime = os::WallSeconds();
    const FrameSteps& steps = Steps();
    // Each source asks again as its tier runs.
    if (frameTick - lastTier76 >= 76 && frameTick - lastTier33 >= 33)
        FrameDemand::BeginPass(frameTick);
    else if (frameTick - lastTier76 >= 76)
        FrameDemand::TimesCame(frameTick);

    if (frameTick - lastTier33 >= 33) {
        lastTier33 = frameTick;
        bool secondPassed = false;
        if (frameTick - lastClockSecond >= 1000) {
            lastClockSecond = frameTick;
            StepGameClock();
            secondPassed = true;
        }
        Run(steps.mouseUpdate);
        Run(steps.gumpUpdate);
        if (secondPassed)
            Run(steps.expireOverheadTexts);
    }

    if (frameTick - lastTier76 < 76)
        return;
    lastTier76 = frameTick;

    DecaySpeechBudget(os::GetTickCount(), configSettings().spamLimit);
    Run(steps.flushSpeechQueue);
    Run(steps.followWalkPath);
    Run(steps.musicUpdate);
    Run(steps.soundUpdate);
    Run(steps.walkerAnimate);
    Run(steps.updateMovement);
    Run(steps.weatherUpdate);
    Run(steps.updateMacro);
    Run(steps.checkBrowserOpeners);
    Run(steps.macroLockoutTick);
    Run(steps.reloadView);
    g_frameDrawn = false;
    if (!skipDrawing)
        Run(steps.drawGameFrame);
    KeepAlive(steps);
    Run(steps.saveSettings);
    if (steps.restoreDone && !steps.restoreDone()) {
        Run(steps.sendNextRestoreRequest);
        FrameDemand::AskUpdate(); // the next request waits for its time
    }
    if (g_frameDrawn && FrameTimes().on())
        FrameTimes().Write(std::chrono::steady_clock::now() - started);
}

uint32_t FrameRestMs(uint32_t now)
{
    // The second's frame is named by every frame step; a rest is never longer.
    return std::min(FrameDemand::RestMs(now), QuietFrames::kLongestQuietMs);
}

void ResetUpdateForTesting()
{
    CApp::frameTick = 0;
    CApp::frameTime = 0;
    CApp::lastTier33 = CApp::lastClockSecond = CApp::lastTier76 = 0;
    CApp::lastKeepAlive = 0;
    CApp::gameClockHour = CApp::gameClockMinute = CApp::gameClockSecond = 0;
    CApp::speechBudget = 0;
    CApp::speechBudgetTick = 0;
    g_speechRemainder = 0;
    Steps() = DefaultFrameSteps();
    ProgramQuietFrames().Reset();
    FrameDemand::Reset();
}
