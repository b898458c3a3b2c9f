#pragma once
// The player's walking: steps are checked locally (world/terrain.cpp),
// queued (at most four unanswered), sent as walk requests and animated at
// once (world/stepanim.cpp); the server acknowledges, refuses or forces
// steps, and orders path walks.
#include <cstdint>
#include <ctime>

class CMobile;
class CDrawItem;
struct PathNode;
struct ReceivedPacket;
struct StepSurface;

struct WalkQueueEntry {
    uint8_t direction = 0;
    uint8_t previousDirection = 0; // differs from direction: a turn, not a move
    uint8_t sequence = 0;
    uint32_t acknowledged = 0; // acknowledged before it was animated
    uint8_t run = 0;
    uint8_t fall = 0; // a move landing 11 or more below the z at request time
    uint32_t requested = 0;
    int8_t z = 0; // landing z
};

class Walker {
public:
    static constexpr int kQueueSize = 4;

    // ---- walk requests (world/walk.cpp) ----
    static WalkQueueEntry queue[kQueueSize]; // oldest first
    static int stepCount;
    static int animatedCount; // head entries animated and not yet acknowledged
    static int sequence;      // next request's: 0 after a reset, then 1..255
    static int blocked;       // after a resync request, until a reset
    static int resyncSent;    // cleared by the player update packet
    static int outstanding;   // requests sent and not yet acknowledged
    static std::time_t lastRequestSecond;
    static int followMode; // the server says the player follows: animate after the ack
    static int pathCountdown;

    // One step or turn: direction + 1 (mod 8; 0 is direction 7), run (1, 0,
    // or -1: by the walk ellipse), check (1 terrain check, 0 turn only).
    // Returns 1 when the step was queued and sent.
    static int RequestStep(int directionPlusOne, int run, int check);
    // One step towards a screen direction 0-7 (0 up, clockwise), which is
    // the map direction + 1: map direction m draws one eighth clockwise of
    // screen direction m.
    static void MouseWalk(int directionPlusOne, int run);
    // One keyboard step: the screen direction as for MouseWalk, the key
    // flags of the press (bit 0x40000000: auto-repeat).
    static void KeyWalk(int directionPlusOne, uint32_t keyFlags);
    // Acknowledgement of a request (0x22); 0 when it forced a resync.
    static int OnAck(int ackSequence);
    // A step made by the server (0x97); ForceStep passes the low byte.
    static int ServerStep(int direction);
    static int ForceStep(uint32_t value);
    // Empties the queue and places the player: mode -1 on the map centre
    // (z kept), any other mode at (x, y, z) as the new centre.
    static int Reset(int mode, int x, int y, int z);
    // Forgets the steps in flight (world reset, shard switch, login, season).
    static int ClearState();
    // Server-ordered path walk (0x38): every 19th packet plans a path.
    static void PathWalk(int x, int y, int z);

    // Path walking: the path follower walks from pathWalkNode while active.
    // Starting links the path found to its goal node (LinkPathNodes) and
    // begins at its first node; false, and no walk, without a path.
    static bool StartPathWalk(PathNode* goal);
    static void StopPathWalk();
    static bool pathWalkActive;
    static PathNode* pathWalkNode;
    static PathNode* pathWalkFirst;
    static int pathWalkX, pathWalkY, pathWalkZ, pathWalkDir;

    // ---- step terrain check (world/terrain.cpp) ----
    // The surfaces of cell (x, y), at most kMaxStepSurfaces; mode 1 for a ghost.
    static int CollectSurfaces(StepSurface* buffer, int x, int y, int mode);
    // Floor and climb limits of the cell a step in direction onto (x, y) starts from.
    static void GetSourceLimits(int* floor, int* climb, int x, int y, int z, int direction, int mode);
    // Whether a step in direction onto (x, y) from height z is possible, and its landing z.
    static bool GetStepZ(int x, int y, int z, int direction, int* outZ);
    // The step decision from the predicted position, sliding a blocked diagonal.
    static bool TryDirection(int* direction, int* outZ, int check);

    // ---- step animation (world/stepanim.cpp) ----
    static int frameIndex;
    static int framesPerStep;
    static int lastRun;
    static int falling, fallStartZ, fallEndZ;
    static int animFrame;
    static int stepOffsetX, stepOffsetY;
    // One tick of the player's step animation and view scroll.
    static void Animate();
    static void SetStepOffsets(int direction, int frame);
    // The player's run state and walk-cycle counter (lastRun, animFrame).
    static bool IsRunning();
    static int FrameCounter();
    static void SetStepState(bool running, int frameCounter);

    // ---- seams to managers that are not built yet (null: the default) ----
    static uint32_t (*popWalkKey)();           // the player's next walk key; default 0
    static bool (*thirdStatFull)();            // the player's third stat bar is full; default no
    static void (*updateRoofCut)();            // after the player moved; default nothing
    static void (*markLightsDirty)(CMobile*);  // around the steps of the player and other mobiles
    static void (*updateBarkPositions)();      // speech bubbles follow the scroll
    // Closes the bank box and the container windows out of the player's
    // reach, after each step request.
    static void (*closeOutOfReachWindows)();
    // The cursor is inside the walk ellipse (a walk, not a run).
    static bool (*cursorInWalkEllipse)();
    // The whole view is drawn anew, after the player was placed.
    static void (*redrawView)();
    // The Ctrl key is held: a key walk runs.
    static bool (*ctrlKeyHeld)();

    // Returns every value above to its load-time state (tests only).
    static void resetForTesting();
};

// The mobile's draw height for its current step; the player's also sets
// the view offsets.
void UpdateStepPosition(CMobile* mobile);

// From the goal node in Walker::pathWalkNode back along the parent links,
// gives every parent a next-in-path link to the node it leads to; returns
// the path's first node (null without a path).
PathNode* LinkPathNodes();

// A land cell's height at a point on the line from its centre (offset 0) to
// its border point toward direction (offset 2); offset 1 is half-way.
int GetZVal(const int8_t corners[4], int split, int offset, int direction);

// Walk packets: 0x22 acknowledgement, 0x21 refusal, 0x97 forced step, 0x38 path walk.
void HandleWalkAckPacket(ReceivedPacket& packet);
void HandleWalkRejectPacket(ReceivedPacket& packet);
void HandleForcedStepPacket(ReceivedPacket& packet);
void HandlePathWalkPacket(ReceivedPacket& packet);
void RegisterWalkPacketHandlers();
