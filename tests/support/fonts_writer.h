#pragma once
// Writer of "fonts.mul": 25 font slots, each a header byte (0: empty) and,
// when present, 224 glyphs {uint8 width, uint8 height, uint8 descent,
// width x height little-endian 16-bit pixels} for the codes 32 to 255.
#include <cstdint>
#include <map>
#include <vector>

namespace kstest {

struct FontGlyphSpec {
    uint8_t width = 0;
    uint8_t height = 0;
    uint8_t descent = 0;
    std::vector<uint16_t> pixels; // width x height, rows top to bottom
};

struct FontSpec {
    bool present = true;
    uint8_t header = 1;                    // any non-zero value means present
    std::map<int, FontGlyphSpec> glyphs;   // by code; codes not given have width 0
};

// A glyph of one colour.
FontGlyphSpec SolidGlyph(uint8_t width, uint8_t height, uint8_t descent, uint16_t colour);

// A readable font for pictures: the letters a-z and a few signs (E, ':',
// '_') drawn 3 x 5 in ink inside 4 x 7 cells (descent 1), and a 3-pixel space.
FontSpec LetterFont(uint16_t ink);

// The glyph's bytes as the file (and a font version patch) holds them.
std::vector<uint8_t> FontGlyphBytes(const FontGlyphSpec& glyph);

// The file: the given slots, then empty slots up to 25.
std::vector<uint8_t> FontsFileBytes(const std::vector<FontSpec>& slots);

} // namespace kstest
