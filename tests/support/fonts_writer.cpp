#include "support/fonts_writer.h"

#include "support/art_writer.h"

namespace kstest {

FontGlyphSpec SolidGlyph(uint8_t width, uint8_t height, uint8_t descent, uint16_t colour)
{
    FontGlyphSpec g;
    g.width = width;
    g.height = height;
    g.descent = descent;
    g.pixels.assign(static_cast<size_t>(width) * height, colour);
    return g;
}

std::vector<uint8_t> FontGlyphBytes(const FontGlyphSpec& glyph)
{
    std::vector<uint8_t> out{glyph.width, glyph.height, glyph.descent};
    const size_t n = static_cast<size_t>(glyph.width) * glyph.height;
    for (size_t i = 0; i < n; ++i)
        PutU16(out, i < glyph.pixels.size() ? glyph.pixels[i] : 0);
    return out;
}

std::vector<uint8_t> FontsFileBytes(const std::vector<FontSpec>& slots)
{
    std::vector<uint8_t> out;
    for (size_t s = 0; s < 25; ++s) {
        if (s >= slots.size() || !slots[s].present) {
            out.push_back(0);
            continue;
        }
        out.push_back(slots[s].header ? slots[s].header : 1);
        for (int code = 32; code <= 255; ++code) {
            auto it = slots[s].glyphs.find(code);
            std::vector<uint8_t> g = FontGlyphBytes(it == slots[s].glyphs.end() ? FontGlyphSpec{} : it->second);
            out.insert(out.end(), g.begin(), g.end());
        }
    }
    return out;
}

} // namespace kstest
