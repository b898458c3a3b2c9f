/*
 * Builds a one-frame picture gump: the caller's pixels fill the frame first, so gump art lands
 * over them, and a failed frame allocation leaves the gump with no picture at all.
 */
#include "gumps/dumbgump.h"

#include "render/gumpart.h"
#include "render/rle.h"

#include <algorithm>

CDumbGump::CDumbGump(int x_, int y_, int w, int h, int flag_, const uint16_t* pixels, int art)
    : CGump(x_, y_, nullptr, nullptr, 1, w, h), flag(flag_)
{
    name = "dumb gump";
    stride = w;
    WindowBitmap* bmp = AllocFrame(0, w, h, "dumb frame0 pBMP");
    if (!bmp)
        return;
    if (pixels)
        std::copy(pixels, pixels + static_cast<size_t>(bmp->width) * bmp->height, WindowBitmapPixels(bmp));
    if (art >= 0)
        DrawGump(SpanCopyTransparent, art, 0, 0, WindowBitmapSurface(bmp));
}

CDumbGump::~CDumbGump() = default;
