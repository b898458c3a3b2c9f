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

// What the step animation asks of the drawing, sound and windows above the
// world. The program wires every one; unwired, each reports once that it is
// not available and answers a neutral value.
struct StepViewLinks {
    // The frames of a body's walk or run step from the animation table.
    int (*animFrames)(int body, bool run) = nullptr;
    // What is drawn at the cell with its top at z: 0 nothing, 1 the land
    // tile, 2 an object (then *object is it).
    int (*surfaceAt)(int x, int y, int z, const CObj** object) = nullptr;
    // The land tile's triangles split along the diagonal through corners 0 and 2.
    bool (*landSplitDiagonal)(const int8_t corners[4]) = nullptr;
    // The view's offset, and placing it for the player's position (the game
    // area's half size is taken off).
    void (*viewOffset)(int* x, int* y) = nullptr;
    void (*placeView)(int x, int y) = nullptr;
    // The view moved by (dx, dy): weather, effects and the picture follow.
    void (*viewScrolled)(int dx, int dy) = nullptr;
    // The death fade is running: the player does not move.
    bool (*deathFadeRunning)() = nullptr;
    void (*playSound)(int sound) = nullptr;
    void (*alert)(const char* text, const char* title) = nullptr;
};
StepViewLinks& stepViewLinks();
