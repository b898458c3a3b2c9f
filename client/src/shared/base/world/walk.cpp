#include "world/walk.h"

#include "platform/report.h"

namespace {
bool g_running = false;
int g_frameCounter = 0;
} // namespace

void Walker::KeyWalk(int directionPlusOne, uint32_t keyFlags)
{
    KSReport::trace("Walker::KeyWalk: direction %d, flags 0x%x (no world yet)\n", directionPlusOne - 1, keyFlags);
}

void Walker::Animate() {}

void Walker::ClearState() {}

bool Walker::IsRunning() { return g_running; }
int Walker::FrameCounter() { return g_frameCounter; }

void Walker::SetStepState(bool running, int frameCounter)
{
    g_running = running;
    g_frameCounter = frameCounter;
}
