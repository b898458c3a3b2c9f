#include "render/effects.h"

void ShiftAllEffects(int /*dx*/, int /*dy*/) {}
