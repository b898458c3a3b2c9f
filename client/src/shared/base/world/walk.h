#pragma once
// Walking requests of the player. Stand-in until walking lands: the calls
// are accepted and logged.
#include <cstdint>

class Walker {
public:
    // One keyboard step: direction + 1 (1 to 8), the key flags of the press.
    static void KeyWalk(int directionPlusOne, uint32_t keyFlags);
    // The player's step animation and view scroll, once per world tick.
    static void Animate();
    // Forgets the steps in flight (the world resets).
    static void ClearState();

    // The player's run state and the global frame counter of its steps.
    static bool IsRunning();
    static int FrameCounter();
    // Set by the step animation.
    static void SetStepState(bool running, int frameCounter);
};
