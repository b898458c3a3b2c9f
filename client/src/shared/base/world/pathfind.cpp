#include "world/pathfind.h"

#include "platform/report.h"

void PathManager::startup() { KSReport::message("PathManager::startup: begin.\n"); }
void PathManager::shutdown() { FreeLists(); }
void PathManager::FreeLists() {}
