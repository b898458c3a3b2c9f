#pragma once
// Item and static drawing: CObj::ComputeBounds and CObj::DrawClip (declared
// in world/objects.h), the span-routine choice and the seams to the world
// view and the see-through circle.
#include "render/rle.h"

#include <cstdint>

class CDrawItem;
class CObj;

// Item tiledata flags that choose the span routine.
namespace ItemDrawFlag {
constexpr uint32_t Hued = 0x2; // not a tiledata flag: the drawing's own "hued" bit
constexpr uint32_t Translucent = 0x8;
constexpr uint32_t NeverDrawn = 0x10000;
constexpr uint32_t Foliage = 0x20000;
constexpr uint32_t PartialHue = 0x40000;
} // namespace ItemDrawFlag

// The hue grey objects are drawn in, and the item art shown for censored
// flesh (art-file entry 0x4000 + 8487 = 24871).
constexpr uint16_t kGreyHue = 995;
constexpr int kCensoredFleshArt = 8487;
// The span hue of the dynamic item under the cursor.
constexpr int kHighlightSpanHue = 53;

// What the item and mobile drawing read from other parts of the client; a
// null seam means "none" (nothing highlighted, no see-through circle).
struct DrawSeams {
    // The object the world view highlights under the cursor.
    static const CDrawItem* (*highlighted)();
    // Whether the see-through circle covers the object, and its blitter.
    static bool (*circleCovers)(const CDrawItem* item);
    static void (*circleBlit)(RowCopyFn fn, const SkipArtImage* image, const Rect& clip, int x, int y);
    static void reset();
};

// The span routine for mode flags (ItemDrawFlag bits) and a hue.
RowCopyFn ChooseItemSpan(uint32_t modeFlags, uint16_t hue, bool bloodArt);
// The image an object is drawn with (the censored one when CensorFlesh applies).
SkipArtImage ItemArtImage(const CObj& o);
// The player is a ghost: everything is drawn grey.
bool PlayerIsGhost();
