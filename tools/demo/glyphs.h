#pragma once
// Fonts for the demo install, rendered from a TrueType file through
// FreeType: the bitmap fonts of "fonts.mul" (grey levels, one cell height a
// font) and the one-bit Unicode fonts.
#include "support/fonts_writer.h"
#include "support/unifont_writer.h"

#include <map>
#include <string>

namespace demo {

// A bitmap font of the codes 32 to 255 at this pixel size; false (and a
// message in *error) when the font file cannot be read.
bool RenderBitmapFont(const std::string& ttf, int pixelSize, kstest::FontSpec* out, std::string* error);

// One-bit glyphs of the printable Latin-1 codes at this pixel size.
bool RenderUnicodeFont(const std::string& ttf, int pixelSize, std::map<char16_t, kstest::UniGlyph>* out,
                       std::string* error);

} // namespace demo
