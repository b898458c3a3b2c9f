#pragma once
// Writer of animation entries ("anim.idx" / "anim.mul", data-file pair 5/6):
// a 256-colour palette, a frame-offset table and run-length frames.
#include "support/art_writer.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace kstest {

// One run: offsets from the anchor and palette indices.
struct AnimRun {
    int dx, dy;
    std::vector<uint8_t> indices;
};

struct AnimFrameSpec {
    uint16_t centreX = 0;
    int16_t centreY = 0;
    int16_t width = 0, height = 0;
    std::vector<AnimRun> runs; // top row first
};

// A whole animation entry; a missing frame (nullopt) gets offset 0.
std::vector<uint8_t> AnimEntry(const std::vector<uint16_t>& palette,
                               const std::vector<std::optional<AnimFrameSpec>>& frames);

// A frame of width x height whose anchor is its bottom-left corner + (cx, 0):
// pixel (x, y) of the picture is palette index pixels[y * width + x], 0 a gap.
AnimFrameSpec AnimFrameFromPixels(int width, int height, int centreX, const std::vector<uint8_t>& pixels);

// A palette whose colour i is i (index 0 too).
std::vector<uint16_t> IdentityPalette();

// Every action and facing of the body drawn as a 4 x 20 block of 0x7C00
// anchored at its third column, so that the pointer finds a mobile by its
// pixels.
void SetBlockBody(IndexedFiles& anim, int body);

} // namespace kstest
