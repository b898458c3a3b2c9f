#include "world/pathfind.h"

#include "platform/report.h"

void PathManager::startup() { KSReport::message("PathManager::startup: begin.\n"); }
void PathManager::shutdown() { FreeLists(); }
void PathManager::FreeLists() {}

PathNode* PathManager::FindPath(int startX, int startY, int startZ, int goalX, int goalY, int goalZ, int nodeLimit,
                                int tolerance)
{
    KSReport::trace("PathManager::FindPath: (%d, %d, %d) to (%d, %d, %d), limit %d, tolerance %d: no path finder yet\n",
                    startX, startY, startZ, goalX, goalY, goalZ, nodeLimit, tolerance);
    return nullptr;
}
