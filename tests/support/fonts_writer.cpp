/*
 * Builds test fonts and turns them into the bytes of a font file. SolidGlyph and LetterFont fill
 * glyph specs; FontGlyphBytes writes one glyph, and FontsFileBytes calls it for each code of a
 * present slot and strings the results together. The bytes hold no offsets, so a reader finds a
 * glyph by walking past those before it, and the sizes written must match the pixels that follow.
 */
#include "support/fonts_writer.h"

#include "support/art_writer.h"

#include <array>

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

FontSpec LetterFont(uint16_t ink)
{
    static const std::map<char, std::array<const char*, 5>> kLetters = {
        {'a', {"...", "##.", "..#", "###", "###"}}, {'b', {"#..", "#..", "###", "#.#", "###"}},
        {'c', {"...", "###", "#..", "#..", "###"}}, {'d', {"..#", "..#", "###", "#.#", "###"}},
        {'e', {"...", "###", "###", "#..", "###"}}, {'f', {".##", "#..", "###", "#..", "#.."}},
        {'g', {"...", "###", "#.#", "###", "..#"}}, {'h', {"#..", "#..", "###", "#.#", "#.#"}},
        {'i', {".#.", "...", ".#.", ".#.", ".#."}}, {'j', {"..#", "...", "..#", "#.#", "###"}},
        {'k', {"#..", "#.#", "##.", "#.#", "#.#"}}, {'l', {"#..", "#..", "#..", "#..", ".##"}},
        {'m', {"...", "#.#", "###", "#.#", "#.#"}}, {'n', {"...", "##.", "#.#", "#.#", "#.#"}},
        {'o', {"...", "###", "#.#", "#.#", "###"}}, {'p', {"...", "###", "#.#", "###", "#.."}},
        {'q', {"...", "###", "#.#", "###", "..#"}}, {'r', {"...", "#.#", "##.", "#..", "#.."}},
        {'s', {"...", ".##", ".#.", "..#", "##."}}, {'t', {".#.", "###", ".#.", ".#.", ".##"}},
        {'u', {"...", "#.#", "#.#", "#.#", "###"}}, {'v', {"...", "#.#", "#.#", "#.#", ".#."}},
        {'w', {"...", "#.#", "#.#", "###", "#.#"}}, {'x', {"...", "#.#", ".#.", ".#.", "#.#"}},
        {'y', {"...", "#.#", "#.#", ".#.", "#.."}}, {'z', {"...", "###", ".#.", "#..", "###"}},
        {'E', {"###", "#..", "##.", "#..", "###"}}, {':', {"...", ".#.", "...", ".#.", "..."}},
        {'_', {"...", "...", "...", "...", "###"}},
    };
    FontSpec font;
    for (const auto& [c, rows] : kLetters) {
        FontGlyphSpec g;
        g.width = 4;
        g.height = 7;
        g.descent = 1;
        // Starting from 0 leaves row 0, row 6 and column 3 blank around the drawing.
        g.pixels.assign(4 * 7, 0);
        // Row y of the drawing lands in cell row y + 1: the last '#' of 'a', at y 4 and x 2, goes
        // to pixel 5 * 4 + 2 = 22.
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 3; ++x)
                if (rows[static_cast<size_t>(y)][x] == '#')
                    g.pixels[static_cast<size_t>(y + 1) * 4 + x] = ink;
        font.glyphs[static_cast<unsigned char>(c)] = g;
    }
    font.glyphs[' '] = SolidGlyph(3, 7, 1, 0);
    return font;
}

std::vector<uint8_t> FontGlyphBytes(const FontGlyphSpec& glyph)
{
    std::vector<uint8_t> out{glyph.width, glyph.height, glyph.descent};
    const size_t n = static_cast<size_t>(glyph.width) * glyph.height;
    // Exactly width x height pixels go out whatever the vector holds: missing ones are 0 and extra
    // ones are dropped. A 4 x 7 letter takes 3 + 56 = 59 bytes.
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
        // A header of 0 becomes 1 here, as 0 would mark the slot empty with its glyphs still
        // following.
        out.push_back(slots[s].header ? slots[s].header : 1);
        for (int code = 32; code <= 255; ++code) {
            auto it = slots[s].glyphs.find(code);
            // A code without a glyph still takes three zero bytes, so a present slot with no
            // glyphs is 1 + 224 * 3 = 673 bytes.
            std::vector<uint8_t> g = FontGlyphBytes(it == slots[s].glyphs.end() ? FontGlyphSpec{} : it->second);
            out.insert(out.end(), g.begin(), g.end());
        }
    }
    return out;
}

} // namespace kstest
