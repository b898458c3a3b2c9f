/*
 * Renders text from a TrueType file through FreeType in three forms: a font of grey cells, a font
 * of one-bit glyphs, and words painted straight into a picture. Each call opens the font afresh
 * through Open into a local Face, whose destructor frees it, so nothing is kept between calls.
 * Vertical placement hangs on the font's ascent: a glyph's top row is the baseline less FreeType's
 * bitmap_top. A character that does not load is skipped, and only a font that cannot be opened or
 * sized makes a call return false.
 */
#include "demo/glyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <memory>

namespace demo {

namespace {

// Owns both FreeType handles, so hand it on by pointer: a copy would free them twice.
struct Face {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    ~Face()
    {
        // The face goes first, because FT_Done_FreeType also destroys the faces of its library.
        // The null checks let a half-finished Open be cleaned up.
        if (face)
            FT_Done_Face(face);
        if (lib)
            FT_Done_FreeType(lib);
    }
};

// On failure whatever was already opened stays in f for its destructor to free. The message is
// written without a null check, so error must point to a string.
bool Open(const std::string& ttf, int pixelSize, Face* f, std::string* error)
{
    if (FT_Init_FreeType(&f->lib) != 0) {
        *error = "FreeType did not start";
        return false;
    }
    if (FT_New_Face(f->lib, ttf.c_str(), 0, &f->face) != 0) {
        *error = "cannot read the font '" + ttf + "'";
        return false;
    }
    // A width of 0 tells FreeType to use the same size as the height.
    if (FT_Set_Pixel_Sizes(f->face, 0, static_cast<FT_UInt>(pixelSize)) != 0) {
        *error = "the font '" + ttf + "' has no size " + std::to_string(pixelSize);
        return false;
    }
    return true;
}

uint16_t GlyphsGrey(int level) // level 0..31
{
    // The level is repeated in the three five-bit fields: 31 gives 0x7FFF and 8 gives 0x2108.
    return static_cast<uint16_t>(level << 10 | level << 5 | level);
}

} // namespace

bool RenderBitmapFont(const std::string& ttf, int pixelSize, kstest::FontSpec* out, std::string* error)
{
    Face f;
    if (!Open(ttf, pixelSize, &f, error))
        return false;
    // FreeType's metrics are in 64ths of a pixel, hence the shifts by 6 here and below.
    const int ascent = static_cast<int>(f.face->size->metrics.ascender >> 6);
    // The descender is negative below the baseline, so its sign is turned first: -200 becomes 200
    // >> 6 = 3 rows.
    const int descent = std::max(1, static_cast<int>(-f.face->size->metrics.descender >> 6));
    // Width, height and descent are stored in single bytes, which is why sizes are capped at 255.
    const int height = std::min(255, ascent + descent);
    out->present = true;
    out->header = 1;
    out->glyphs.clear();
    for (int code = 32; code < 256; ++code) {
        if (FT_Load_Char(f.face, static_cast<FT_ULong>(code), FT_LOAD_RENDER) != 0)
            continue;
        const FT_GlyphSlot g = f.face->glyph;
        const int advance = std::clamp(static_cast<int>(g->advance.x >> 6), 1, 255);
        const int left = std::max(0, g->bitmap_left);
        // The cell must hold the ink as well as the advance: with left 2, a bitmap 9 wide and an
        // advance of 10, it is 11 wide.
        const int width = std::clamp(std::max(advance, left + static_cast<int>(g->bitmap.width)), 1, 255);
        kstest::FontGlyphSpec glyph;
        glyph.width = static_cast<uint8_t>(width);
        glyph.height = static_cast<uint8_t>(height);
        glyph.descent = static_cast<uint8_t>(descent);
        glyph.pixels.assign(static_cast<size_t>(width) * height, 0);
        // With an ascent of 12 and a bitmap_top of 9 the ink starts in row 3 of the cell.
        const int top = ascent - g->bitmap_top;
        for (unsigned r = 0; r < g->bitmap.rows; ++r)
            for (unsigned c = 0; c < g->bitmap.width; ++c) {
                const int x = left + static_cast<int>(c), y = top + static_cast<int>(r);
                // Ink may reach beyond the ascent, the descent or the capped width; it is cut off
                // rather than written outside the cell.
                if (x < 0 || x >= width || y < 0 || y >= height)
                    continue;
                // Scales 0-255 down to 0-31. Coverage 66 gives level 8 and is kept, 65 gives 7 and
                // is dropped.
                const int level = g->bitmap.buffer[r * static_cast<unsigned>(g->bitmap.pitch) + c] * 31 / 255;
                // Faint edges are left out, so the text stays crisp over any background.
                if (level >= 8)
                    glyph.pixels[static_cast<size_t>(y) * width + x] = GlyphsGrey(level);
            }
        out->glyphs[code] = std::move(glyph);
    }
    return true;
}

bool RenderUnicodeFont(const std::string& ttf, int pixelSize, std::map<char16_t, kstest::UniGlyph>* out,
                       std::string* error)
{
    Face f;
    if (!Open(ttf, pixelSize, &f, error))
        return false;
    const int ascent = static_cast<int>(f.face->size->metrics.ascender >> 6);
    out->clear();
    for (int code = 32; code < 256; ++code) {
        // Codes 127 to 159 are control codes in Latin-1 and have no glyph to draw.
        if (code >= 127 && code < 160)
            continue;
        if (FT_Load_Char(f.face, static_cast<FT_ULong>(code), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0)
            continue;
        const FT_GlyphSlot g = f.face->glyph;
        kstest::UniGlyph glyph;
        if (g->bitmap.width == 0 || g->bitmap.rows == 0) {
            // A blank: its advance in spaces.
            glyph.rows = {std::string(static_cast<size_t>(std::max(1L, g->advance.x >> 6)), ' ')};
        } else {
            // An overhang to the left is clamped to 0, so such a glyph moves right instead of
            // starting before the pen.
            glyph.xOffset = static_cast<int8_t>(std::clamp(g->bitmap_left, 0, 127));
            glyph.yOffset = static_cast<int8_t>(std::clamp(ascent - g->bitmap_top, -128, 127));
            for (unsigned r = 0; r < g->bitmap.rows; ++r) {
                std::string row(g->bitmap.width, ' ');
                // Rows are pitch bytes apart, which can be more than the width needs. The leftmost
                // pixel is the highest bit: column 10 is mask 0x20 of byte 1.
                const uint8_t* bits = g->bitmap.buffer + r * static_cast<unsigned>(g->bitmap.pitch);
                for (unsigned c = 0; c < g->bitmap.width; ++c)
                    if (bits[c / 8] & (0x80 >> (c % 8)))
                        row[c] = '#';
                glyph.rows.push_back(row);
            }
        }
        (*out)[static_cast<char16_t>(code)] = std::move(glyph);
    }
    return true;
}

bool DrawLabel(const std::string& ttf, int pixelSize, const std::string& text, uint16_t colour, int w, int h,
               std::vector<uint16_t>* pixels, std::string* error)
{
    return DrawLabelIn(ttf, pixelSize, text, colour, w, h, LabelBox{0, 0, w, h, true}, pixels, error);
}

bool DrawLabelIn(const std::string& ttf, int pixelSize, const std::string& text, uint16_t colour, int w, int h,
                 const LabelBox& box, std::vector<uint16_t>* pixels, std::string* error)
{
    Face f;
    if (!Open(ttf, pixelSize, &f, error))
        return false;
    // A first pass adds up the advances, since centring needs the whole width before anything is
    // drawn.
    int width = 0;
    for (unsigned char c : text)
        if (FT_Load_Char(f.face, c, FT_LOAD_DEFAULT) == 0)
            width += static_cast<int>(f.face->glyph->advance.x >> 6);
    const int ascent = static_cast<int>(f.face->size->metrics.ascender >> 6);
    const int descent = static_cast<int>(-f.face->size->metrics.descender >> 6);
    // Text wider than a centred box gets a negative margin, so it is cut at both ends alike.
    int penX = box.x + (box.centred ? (box.w - width) / 2 : 0);
    // Centres the line's height, not its ink: a box 40 high with ascent 14 and descent 4 puts the
    // baseline 11 + 14 = 25 rows below the box's top.
    const int baseline = box.y + (box.h - (ascent + descent)) / 2 + ascent;
    const int right = std::min(w, box.x + box.w), bottom = std::min(h, box.y + box.h);
    for (unsigned char c : text) {
        if (FT_Load_Char(f.face, c, FT_LOAD_RENDER) != 0)
            continue;
        const FT_GlyphSlot g = f.face->glyph;
        for (unsigned r = 0; r < g->bitmap.rows; ++r)
            for (unsigned col = 0; col < g->bitmap.width; ++col) {
                const int x = penX + g->bitmap_left + static_cast<int>(col);
                const int y = baseline - g->bitmap_top + static_cast<int>(r);
                if (x < std::max(0, box.x) || x >= right || y < std::max(0, box.y) || y >= bottom)
                    continue;
                // The cut at 110 makes each pixel either full colour or untouched, so nothing has
                // to be blended with the picture.
                if (g->bitmap.buffer[r * static_cast<unsigned>(g->bitmap.pitch) + col] >= 110)
                    (*pixels)[static_cast<size_t>(y) * w + x] = colour;
            }
        penX += static_cast<int>(g->advance.x >> 6);
    }
    return true;
}

} // namespace demo
