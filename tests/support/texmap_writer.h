#pragma once
// Writer of texture records ("texmaps.mul" behind "texidx.mul"): side x side
// 5-5-5 texels, rows of side texels; the index entry's extra value is the
// size flag (0: 64 x 64, 1: 128 x 128).
#include "support/art_writer.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace kstest {

// The 5-5-5 colour of red, green and blue (0-31 each).
inline uint16_t Rgb555(int r, int g, int b) { return static_cast<uint16_t>((r & 31) << 10 | (g & 31) << 5 | (b & 31)); }

// Texel (u, v) = fn(u, v).
std::vector<uint8_t> TextureRecord(int sizeFlag, const std::function<uint16_t(int u, int v)>& fn);

// Adds texture id with the given texels to an index pair (extra = size flag).
void AddTexture(IndexedFiles& files, int id, int sizeFlag, const std::function<uint16_t(int u, int v)>& fn);

} // namespace kstest
