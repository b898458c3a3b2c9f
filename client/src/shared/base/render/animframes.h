#pragma once
// Animation frames of bodies, worn items, mounts and corpses, and the three
// routines that use a frame: the blitter, the shadow blitter and the pixel
// hit test.
//
// An animation entry (data-file pair 5/6) is a 256-colour 5-5-5 palette,
// a frame count and a table of frame offsets; a frame is a centre, a size
// and run-length rows of palette indices. Everything is checked against the
// record before use: a damaged frame is refused (logged) and draws nothing.
#include "os/byte_order.h"
#include "core/bounds.h"
#include "render/surface.h"
#include <cstddef>
#include <cstdint>

constexpr int kAnimIndexFile = 5; // "anim.idx"
constexpr int kAnimDataFile = 6;  // "anim.mul"

// Frame-offset table and frame layout, little-endian.
constexpr int kAnimPaletteBytes = 512;
constexpr uint32_t kAnimRunEnd = 0x7fff7fff;
// Frames wider or taller than this are taken for damage.
constexpr int kAnimMaxFrameSide = 1024;

// Hue word bits passed to DrawAnimFrame.
constexpr uint16_t kAnimHueMask = 0x3FFF;
constexpr uint16_t kAnimDarken = 0x4000;
constexpr uint16_t kAnimPartial = 0x8000;

// One run of a frame from the cache: offsets from the anchor, its pixel
// count and where its colours start.
struct AnimColourRun {
    int16_t dx, dy;
    int32_t count;
    int32_t at;
};

// One checked frame, pointing into the record it came from (valid until the
// next data-cache call), or into the frame cache (valid until the next
// GetAnimFrame call at least).
struct AnimFrame {
    const uint8_t* palette = nullptr; // 256 little-endian colours
    const uint8_t* runs = nullptr;    // first run header
    int runBytes = 0;                 // bytes from runs to the end terminator
    int centreX = 0, centreY = 0, width = 0, height = 0;
    // Frames from the cache: the runs again as a table and the palette
    // colour of each of their pixels, so drawing copies colours instead of
    // looking each index up.
    const AnimColourRun* colourRuns = nullptr;
    int colourRunCount = 0;
    const uint16_t* colours = nullptr;

    explicit operator bool() const { return runs != nullptr; }
    uint16_t colour(int index) const
    {
        return os::ReadLE16(palette + 2 * index);
    }
};

// One run of a checked frame: offsets from the anchor and palette indices.
struct AnimRunView {
    int dx, dy, count;
    const uint8_t* indices;
};

// Walks the runs of a checked frame in order (top row first); fn(run)
// returns false to stop.
template <class Fn>
void ForEachAnimRun(const AnimFrame& f, Fn&& fn)
{
    if (!f)
        return;
    const uint8_t* p = f.runs;
    const uint8_t* end = f.runs + f.runBytes;
    while (end - p >= 4) {
        const uint32_t h = os::ReadLE32(p);
        if (h == kAnimRunEnd)
            return;
        auto s10 = [](uint32_t v) { return (v & 0x200) ? static_cast<int>(v & 0x3FF) - 0x400 : static_cast<int>(v & 0x3FF); };
        const AnimRunView r{s10(h >> 22), s10(h >> 12), static_cast<int>(h & 0xFFF), p + 4};
        if (end - (p + 4) < r.count)
            return;
        p += 4 + r.count;
        if (!fn(r))
            return;
    }
}

// The frame count of an animation entry, 0 when it is missing or damaged.
int AnimFrameCount(const uint8_t* entry, int length);
// Frame `frame` of an animation entry; empty when the frame is missing (offset
// 0, quietly) or damaged (logged).
AnimFrame DecodeAnimFrame(const uint8_t* entry, int length, int frame);
// The record of animation index `anim` from the art source (rle.h), then its
// frame; *frameCount (optional) gets the entry's count, 0 when missing.
// Frames are served from a cache of decoded frames (below).
AnimFrame GetAnimFrame(int anim, int frame, int* frameCount = nullptr);

// The frame cache: checked frames with their colours, keyed by animation
// index and frame, least recently used first out once their bytes pass the
// limit. It forgets everything when the art source changes (rle.h); a frame
// larger than the limit is not kept and draws from its record.
constexpr size_t kAnimFrameCacheBytes = size_t{8} << 20;
struct AnimFrameCacheStats {
    size_t bytes = 0;
    int frames = 0;
};
AnimFrameCacheStats GetAnimFrameCacheStats();
void SetAnimFrameCacheLimit(size_t bytes); // tests; kAnimFrameCacheBytes by default
void ClearAnimFrameCache();

// The frame's box at anchor (ax, ay): it always reaches the anchor row.
Rect AnimFrameBox(const AnimFrame& f, bool mirror, int ax, int ay);

// Draws into the draw target (rle.h); the anchor is in world pixels and the
// view offsets turn it into view coordinates. A frame with colours is drawn
// run by run from them, any other one by DrawAnimFrameReference.
void DrawAnimFrame(bool mirror, uint16_t hueWord, int ax, int ay, const Rect& clip, const AnimFrame& f);
// The same, one pixel at a time from the palette indices.
void DrawAnimFrameReference(bool mirror, uint16_t hueWord, int ax, int ay, const Rect& clip, const AnimFrame& f);
// Halves the channels of the pixels under the frame's shadow (half height,
// leaning right).
void DrawAnimFrameShadow(bool mirror, int ax, int ay, const Rect& clip, const AnimFrame& f);
// Whether world point (px, py) falls on a run pixel.
bool HitTestAnimFrame(int px, int py, bool mirror, int ax, int ay, const AnimFrame& f);

// Damaged frames are reported at error level, at most kMaxAnimFaultReports
// times, then one line says the rest are not reported.
constexpr int kMaxAnimFaultReports = bounds::kAnimFaultReports;
void ResetAnimFaultReports(); // tests
