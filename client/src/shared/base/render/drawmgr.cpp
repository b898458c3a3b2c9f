#include "render/drawmgr.h"

int DrawManager::viewOffsetX = 0;
int DrawManager::viewOffsetY = 0;
int DrawManager::deathFadeCounter = 0;
