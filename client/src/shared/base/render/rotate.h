#pragma once
// Turned effect art: the 256-step angle tables, the grey-level table, the
// bounding box of a turned rectangle, the four rotated run-length blitters
// and the unturned effect art drawing.
//
// An angle is a count of 256ths of a turn. Rotated blitters map each
// destination pixel back into the image (16.16 fixed point, incremental
// sums) and draw into the current draw target (SetDrawTarget, render/rle.h),
// which the draw manager points at the view while it draws.
#include "render/rle.h"
#include "render/surface.h"

#include <cstdint>

// sin and cos of i * 2pi / 256, times 65536, truncated toward zero.
extern int32_t angleSin[256];
extern int32_t angleCos[256];
// (green + bits 11-14 + blue) / 3 of every 16-bit pixel value.
extern uint8_t effectGreyTable[65536];

// Both run before main; calling them again rebuilds the same values.
void InitAngleTables();
void InitEffectBlendTables();

// r * 128 / pi, truncated toward zero; callers keep the low 8 bits.
int32_t RadiansToAngle256(float radians);

// Replaces r by the bounding box of its corners turned about its centre.
void RotateBox(int angle, Rect* r);

// Draws image turned by angle. localBox is in the image's own pixel frame
// (0, 0 its unturned top left) and covers the turned image; (x, y), where
// the local box's top-left corner lands, and clip are in target
// coordinates. Transparent and out-of-image points leave the target as it
// is. The blend forms use the table chosen with SelectBlendTable; hue is a
// hue-table index (hue number - 1).
void DrawRotated(const SkipArtImage* image, const Rect& localBox, int x, int y, int angle, const Rect& clip);
void DrawRotatedBlend(const SkipArtImage* image, const Rect& localBox, int x, int y, int angle, const Rect& clip);
void DrawRotatedHued(const SkipArtImage* image, const Rect& localBox, int x, int y, int angle, const Rect& clip,
                     int hue);
void DrawRotatedHuedBlend(const SkipArtImage* image, const Rect& localBox, int x, int y, int angle,
                          const Rect& clip, int hue);

// The row routine of unturned effect art: hue is a hue number (0 none, its
// entry stored as the span hue), mode a render mode whose blend table is
// selected here.
RowCopyFn SelectEffectSpan(int hue, int renderMode);

// Draws item art (art + 0x4000) unturned with its top-left corner at the
// top-left of rect (world pixels; the view offsets are subtracted), clipped
// to clip (view coordinates), hued and blended as SelectEffectSpan. Effects
// on mobiles are never turned; angle is accepted and ignored. 0 when the
// art is missing, else 1.
int DrawEffectArt(int art, int angle, const Rect& rect, const Rect& clip, int hue, int renderMode);
