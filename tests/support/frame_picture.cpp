#include "support/frame_picture.h"

#include "gumps/gumpmgr.h"
#include "core/display.h"
#include "render/graphic.h"
#include "core/app.h"

#include <algorithm>

namespace kstest {

std::vector<uint16_t> GumpFramePicture()
{
    uint16_t* back = BackBufferPixels();
    if (!back)
        return {};
    std::fill(back, back + BackBufferPixelCount(), uint16_t{0});
    Surface ring = CGumpManager::BackBufferSurface();
    // In the frame's order: the gumps are drawn and shown, then the input
    // line's step runs for the frames after it.
    const FrameHooks& hooks = CurrentFrameHooks();
    if (hooks.drawAllGumps)
        hooks.drawAllGumps(ring, Rect{0, 0, CApp::screenWidth, CApp::screenHeight}, 0);
    std::vector<uint16_t> pixels(back, back + BackBufferPixelCount());
    CGumpManager::RestoreSavedRegions();
    if (hooks.redrawInputLine)
        hooks.redrawInputLine(ring);
    return pixels;
}

} // namespace kstest
