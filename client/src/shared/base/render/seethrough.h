#pragma once
// The see-through circle: statics in front of the player that rise above
// the player's feet are drawn faded inside a circle around the player,
// transparent at its centre and opaque at its rim.
#include "render/rle.h"
#include "render/surface.h"

#include <cstdint>

class CDrawItem;

class CircleTrans {
public:
    // The UseCircleTrans setting; the circle's own operations do not test it.
    static uint8_t& enabled;

    // View pixels, right and bottom exclusive: centre -/+ (radius + 1).
    static Rect box;
    static int32_t radius;        // 2..256
    static int32_t radiusSquared;
    static int32_t shift;         // log2 of radiusSquared when a power of two, else 0
    static int32_t centerX, centerY;

    // Clamped to 2..256, then Recompute.
    static void SetRadius(int r);
    // Clamped to the gameplay window, then Recompute.
    static void SetCenter(int x, int y);
    static void Recompute();

    // Whether the object is drawn through the circle: a static (not a server
    // object) outside arts 6038-6066 whose top is above the player's z + 5
    // and whose view box overlaps the circle's box.
    static bool Covers(const CDrawItem* item);

    // One horizontal span of the current draw target through the circle:
    // pixels outside it go to fn, pixels inside are faded by their distance
    // from the centre.
    static void BlendSpan(RowCopyFn fn, uint16_t* dst, const uint16_t* src, int count);

    // One pixel: d2 / R2 of a over (R2 - d2) / R2 of b, per channel.
    static uint16_t Blend(uint16_t a, uint16_t b, int32_t d2);

    // Radius 64, centre (320, 240), off (tests).
    static void resetForTesting();
};

// SkipBlitClipped with every piece of a run handed to CircleTrans::BlendSpan.
void SkipBlitCircle(RowCopyFn fn, const SkipArtImage* image, const Rect& clip, int x, int y);
