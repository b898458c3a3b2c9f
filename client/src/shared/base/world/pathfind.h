#pragma once
// The path finder. Stand-in until path finding lands: it finds no paths.

struct PathNode;

class PathManager {
public:
    static void startup();
    static void shutdown();
    // Frees the last path found.
    static void FreeLists();
    // The goal node reached from the start, within tolerance cells of the
    // goal, closing at most nodeLimit nodes; null when there is no path.
    static PathNode* FindPath(int startX, int startY, int startZ, int goalX, int goalY, int goalZ, int nodeLimit,
                              int tolerance);
};
