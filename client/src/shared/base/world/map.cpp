#include "world/map.h"

#include "platform/report.h"

void MapManager::startup() { KSReport::trace("MapManager::startup: begin.\n"); }
