#include "render/drawmgr.h"

#include "platform/report.h"

int DrawManager::viewOffsetX = 0;
int DrawManager::viewOffsetY = 0;
int DrawManager::deathFadeCounter = 0;

void DrawManager::startup() { KSReport::trace("DrawManager::startup: begin.\n"); }
