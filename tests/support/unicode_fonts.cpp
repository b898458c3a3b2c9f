/*
 * Builds one font file in memory with the same block for each character from '!' to '~' and hands
 * it to every font slot; the destructor resets the slots before the buffer is freed.
 */
#include "support/unicode_fonts.h"

#include "render/unifont.h"
#include "support/unifont_writer.h"

#include <map>

namespace kstest {

TestUnicodeFonts::TestUnicodeFonts(int glyphWidth, int glyphHeight)
{
    std::map<char16_t, UniGlyph> glyphs;
    for (char16_t c = u'!'; c < 0x7F; ++c)
        glyphs[c] = UniBlock(glyphWidth, glyphHeight);
    m_bytes = UnifontFileBytes(glyphs);
    for (int f = 0; f < kUnicodeFontCount; ++f)
        UnicodeSetFontBytes(f, m_bytes.data(), m_bytes.size());
}

TestUnicodeFonts::~TestUnicodeFonts() { UnicodeResetFontsForTesting(); }

} // namespace kstest
