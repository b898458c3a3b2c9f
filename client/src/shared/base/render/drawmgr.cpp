#include "render/drawmgr.h"

#include "platform/report.h"

void DrawManager::startup() { KSReport::trace("DrawManager::startup: begin.\n"); }
