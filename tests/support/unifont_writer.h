#pragma once
// Writer of the Unicode font files ("unifont.mul", "unifont%d.mul"): 65,536
// little-endian uint32 offsets (0: no glyph), then the glyphs {int8 x
// offset, int8 y offset, uint8 width, uint8 height, height rows of
// ceil(width / 8) bytes, leftmost pixel in the top bit}.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kstest {

struct UniGlyph {
    int8_t xOffset = 0;
    int8_t yOffset = 0;
    // One string per row, '#' for ink, anything else blank; the width is
    // the longest row.
    std::vector<std::string> rows;
};

// A glyph of width x height ink pixels.
UniGlyph UniBlock(int width, int height, int xOffset = 0, int yOffset = 0);

constexpr size_t kUnifontTableBytes = 65536 * 4;

std::vector<uint8_t> UnifontFileBytes(const std::map<char16_t, UniGlyph>& glyphs);

// Overwrites the offset of code in a written file (for damaged files).
void SetUnifontOffset(std::vector<uint8_t>& file, char16_t code, uint32_t offset);
uint32_t GetUnifontOffset(const std::vector<uint8_t>& file, char16_t code);

} // namespace kstest
