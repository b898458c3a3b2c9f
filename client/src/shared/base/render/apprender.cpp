// The application object's calls over the drawn game area (declared in
// core/app.h).
#include "core/app.h"

#include "core/display.h"
#include "render/drawmgr.h"
#include "render/graphic.h"
#include "render/surface.h"

#include <algorithm>

void CApp::ClearGameArea()
{
    uint16_t* pixels = BackBufferPixels();
    // Without a back buffer there is nothing to clear, so the call does nothing.
    if (!pixels)
        return;
    Surface ring = Surface::Ring(pixels, screenWidth, screenHeight, RingStart());
    if (!ring.valid())
        return;
    // The window can be larger than the surface, so both sides are clamped to it: an 800-pixel
    // window on a 640-pixel ring clears 640.
    const int width = std::min(GraphicManager::getGameplayWindowPixelWidth(), ring.width);
    const int height = std::min(GraphicManager::getGameplayWindowPixelHeight(), ring.height);
    // A row can run past the end of the ring's buffer, so forRun hands it over in contiguous
    // pieces.
    for (int row = 0; row < height; ++row)
        ring.forRun(ring.indexOf(0, row), width,
                    [](uint16_t* p, int32_t, int32_t n) { ClearPixels(p, static_cast<size_t>(n)); });
}

int32_t CApp::RingStart()
{
    return DrawManager::ringStart;
}
