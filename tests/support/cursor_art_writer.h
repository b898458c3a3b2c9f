#pragma once
// Cursor arts for the mouse manager: gump arts 24659-24697, each a small
// picture with its hot spot marked by 0x03E0 in the top row (x) and in the
// left column (y).
#include "support/art_writer.h"

#include <cstdint>
#include <vector>

namespace kstest {

struct CursorArtSpec {
    int width = 8, height = 8;
    int hotX = 2, hotY = 3;
};

// The ink of cursor art `art`: red level 16 (so a war tint shows), the art's
// offset from 24659 plus 1 in blue.
constexpr uint16_t CursorInk(int art) { return static_cast<uint16_t>(16 << 10 | (art - 24659 + 1)); }

// A width x height picture in CursorInk(art): the hot-spot markers at
// (hotX, 0) and (0, hotY), the bottom-right pixel transparent.
std::vector<uint16_t> CursorPixels(int art, const CursorArtSpec& spec);

// Puts every cursor art (24659-24697) into files with the given shape.
void AddCursorArts(IndexedFiles& files, const CursorArtSpec& spec = {});

} // namespace kstest
