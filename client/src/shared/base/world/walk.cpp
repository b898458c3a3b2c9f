#include "world/walk.h"

#include "platform/report.h"

void Walker::KeyWalk(int directionPlusOne, uint32_t keyFlags)
{
    KSReport::trace("Walker::KeyWalk: direction %d, flags 0x%x (no world yet)\n", directionPlusOne - 1, keyFlags);
}

void Walker::Animate() {}

void Walker::ClearState() {}
