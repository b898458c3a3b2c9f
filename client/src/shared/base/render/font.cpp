#include "render/font.h"

#include "platform/report.h"

// Fonts are not loaded yet: the manager starts and stops with nothing held.
void FontManager::startup() { KSReport::trace("FontManager::startup: begin.\n"); }

void FontManager::shutdown() { KSReport::trace("FontManager::shutdown: begin.\n"); }
