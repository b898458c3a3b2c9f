#include "world/walk.h"

#include "os/clock.h"
#include "platform/report.h"
#include "world/objects.h"

namespace {
bool g_running = false;
int g_frameCounter = 0;
} // namespace

void Walker::KeyWalk(int directionPlusOne, uint32_t keyFlags)
{
    KSReport::trace("Walker::KeyWalk: direction %d, flags 0x%x (no world yet)\n", directionPlusOne - 1, keyFlags);
}

void Walker::Animate() {}

void Walker::ClearState()
{
    outstanding = 0;
    StopPathWalk();
    SetStepState(false, 0);
}

bool Walker::IsRunning() { return g_running; }
int Walker::FrameCounter() { return g_frameCounter; }

void Walker::SetStepState(bool running, int frameCounter)
{
    g_running = running;
    g_frameCounter = frameCounter;
}

// ---- step requests and path walks ----

int Walker::outstanding = 0;
std::time_t Walker::lastRequestSecond = 0;
bool Walker::pathWalkActive = false;
PathNode* Walker::pathWalkNode = nullptr;

int Walker::RequestStep(int directionPlusOne, int run, int check)
{
    lastRequestSecond = os::WallSeconds();
    const int direction = ((directionPlusOne - 1) % 8 + 8) % 8;
    KSReport::trace("Walker::RequestStep: direction %d, run %d, check %d (no walker yet)\n", direction, run, check);
    return 0;
}

void Walker::StartPathWalk(PathNode* node)
{
    pathWalkNode = node;
    pathWalkActive = node != nullptr;
}

void Walker::StopPathWalk()
{
    pathWalkActive = false;
    pathWalkNode = nullptr;
}

void UpdateStepPosition(CMobile* mobile)
{
    if (mobile)
        mobile->drawZ = mobile->z;
}
