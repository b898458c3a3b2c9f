#pragma once
// Walking requests of the player. Stand-in until walking lands: the calls
// are accepted and logged.
#include <cstdint>
#include <ctime>

class CMobile;
struct PathNode;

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

    // ---- step requests and path walks (the object manager's needs) ----
    // One step or turn: direction + 1 (mod 8; 0 is direction 7), run (1, 0,
    // or -1: by the walk ellipse), check (1 terrain check, 0 turn only).
    // Stand-in: records the request and logs it.
    static int RequestStep(int directionPlusOne, int run, int check);
    // Requests sent and not yet acknowledged.
    static int outstanding;
    // Wall-clock second of the last request.
    static std::time_t lastRequestSecond;
    // Path walking: the path follower walks from node while active.
    static void StartPathWalk(PathNode* node);
    static void StopPathWalk();
    static bool pathWalkActive;
    static PathNode* pathWalkNode;
};

// The mobile's draw height (and for the player the view offsets) for its
// current step. Stand-in: the draw height is the mobile's z.
void UpdateStepPosition(CMobile* mobile);
