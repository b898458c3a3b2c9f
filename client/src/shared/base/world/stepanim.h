#pragma once
// The player's step animation and the draw height of stepping mobiles:
// Walker::Animate, Walker::SetStepOffsets and UpdateStepPosition (declared
// in world/walk.h) and their height rules.
#include <cstdint>

class CObj;

// The draw height on a stair or bridge item at point offset 0..2 toward
// direction, by the orientation in the top two bits of its tile flags.
int StairZ(const CObj* stair, int offset, int direction);

// Frames of the player's step: mounted halves the walk or run count, a fall
// adds 2 per 11 units; never below 1.
int PlayerFramesPerStep(int body, bool mounted, int lastRun, bool isFalling, int fallStartZ, int fallEndZ);
