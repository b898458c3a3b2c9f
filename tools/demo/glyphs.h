#pragma once
// Fonts for the demo install, rendered from a TrueType file through
// FreeType: the bitmap fonts of "fonts.mul" (grey levels, one cell height a
// font) and the one-bit Unicode fonts.
#include "support/fonts_writer.h"
#include "support/unifont_writer.h"

#include <map>
#include <string>
#include <vector>

namespace demo {

// A bitmap font of the codes 32 to 255 at this pixel size; false (and a
// message in *error) when the font file cannot be read.
bool RenderBitmapFont(const std::string& ttf, int pixelSize, kstest::FontSpec* out, std::string* error);

// One-bit glyphs of the printable Latin-1 codes at this pixel size.
bool RenderUnicodeFont(const std::string& ttf, int pixelSize, std::map<char16_t, kstest::UniGlyph>* out,
                       std::string* error);

// Writes text centred into a w x h picture (row by row) in one colour; the
// picture keeps its other pixels. False when the font cannot be read.
bool DrawLabel(const std::string& ttf, int pixelSize, const std::string& text, uint16_t colour, int w, int h,
               std::vector<uint16_t>* pixels, std::string* error);

// The same into a box of the picture, centred or from the box's left edge;
// nothing is drawn outside the box.
struct LabelBox {
    int x = 0, y = 0, w = 0, h = 0;
    bool centred = true;
};
bool DrawLabelIn(const std::string& ttf, int pixelSize, const std::string& text, uint16_t colour, int w, int h,
                 const LabelBox& box, std::vector<uint16_t>* pixels, std::string* error);

} // namespace demo
