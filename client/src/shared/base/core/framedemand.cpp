#include "core/framedemand.h"

namespace FrameDemand {

namespace {

bool g_frame = false;
bool g_timeCame = false; // a named time came before the frame step took it
bool g_update = false;
bool g_named = false;
uint32_t g_at = 0; // the earliest time named, while g_named

// Whether tick has come at now (the tick count wraps).
bool Reached(uint32_t tick, uint32_t now) { return static_cast<int32_t>(now - tick) >= 0; }

} // namespace

void AskFrame() { g_frame = true; }

void AskUpdate() { g_update = true; }

void AskFrameAt(uint32_t tick)
{
    if (!g_named || static_cast<int32_t>(tick - g_at) < 0)
        g_at = tick;
    g_named = true;
}

void TimesCame(uint32_t now)
{
    if (g_named && Reached(g_at, now))
        g_timeCame = true;
}

void BeginPass(uint32_t now)
{
    TimesCame(now);
    g_named = false;
    g_update = false;
}

Asked TakeFrame()
{
    const Asked asked = g_frame ? Asked::Change : g_timeCame ? Asked::TimeCame : Asked::Nothing;
    g_frame = g_timeCame = false;
    return asked;
}

uint32_t RestMs(uint32_t now)
{
    if (g_frame || g_timeCame || g_update)
        return 0;
    if (!g_named)
        return kNoTimeNamed;
    return Reached(g_at, now) ? 0 : g_at - now;
}

bool FrameAsked() { return g_frame; }
bool UpdateAsked() { return g_update; }

void Reset()
{
    g_frame = g_timeCame = g_update = g_named = false;
    g_at = 0;
}

} // namespace FrameDemand
