#pragma once
// The path finder: an A* search over the world grid for the player. Every
// move it considers goes through the step test (the walker's terrain check),
// so a path found is one the walker can request step by step.
//
// Nodes of a path found stay valid until FreeLists; a search started before
// that keeps the nodes of the earlier searches alive as well, so a path being
// walked never dangles. A search that finds nothing frees its own nodes.
#include <cstddef>
#include <cstdint>

struct PathNode {
    float f = 0; // g + h, the order key of the open list
    float h = 0; // straight-line distance to the goal (x, y in cells, z in height units)
    float g = 0; // steps from the start
    int32_t x = 0, y = 0, z = 0;
    int32_t direction = 0; // filled by the path follower
    PathNode* parent = nullptr;
    PathNode* nextInPath = nullptr;
    PathNode* neighbours[8] = {};
    PathNode* listNext = nullptr; // next node of the open or closed list
};

class PathManager {
public:
    static constexpr int kMaxClosedNodes = 5000;
    static constexpr int kGoalHeightTolerance = 8;

    // Whether a step in direction (0-7) onto cell (x, y) is possible from
    // height z, and the height it lands on.
    using StepTestFn = bool (*)(int x, int y, int z, int direction, int* landingZ);

    static void startup();
    static void shutdown();
    // Frees every node of every search since the last call.
    static void FreeLists();
    // Nodes alive: those of every search since the last FreeLists.
    static size_t NodeCount();
    // The goal node reached from the start, within tolerance cells of the
    // goal (and 8 height units), closing at most nodeLimit nodes (never more
    // than 5000); null when there is no path. Parent links lead back to the
    // start node.
    static PathNode* FindPath(int startX, int startY, int startZ, int goalX, int goalY, int goalZ, int nodeLimit,
                              int tolerance);

    // The step test every move goes through; null restores the default,
    // which accepts any on-map land cell whose tile data is not impassable
    // and lands on the cell's height.
    static void SetStepTest(StepTestFn fn);
    static bool DefaultStepTest(int x, int y, int z, int direction, int* landingZ);

    // Nodes closed by the last search.
    static int closedCount;
};
