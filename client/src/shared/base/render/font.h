#pragma once
// The bitmap fonts of "fonts.mul": up to 25 fonts of colour glyphs for the
// character codes 32 to 255, and the drawing and measuring of 8-bit text
// with them. Word-wrapped layout lives in wraptext.cpp.
//
// Text is read as unsigned 8-bit codes. Drawing goes into a 16-bit
// destination (a Surface, or a plain pixel array with its width and height)
// inside a clip rectangle; the clip is always cut to the destination.
#include "render/surface.h"

#include <cstddef>
#include <cstdint>
#include <memory>

struct FontPatchGlyph; // world/cache.h: one glyph of a font version patch

class CFont {
public:
    static constexpr int kFirstCode = 32;
    static constexpr int kLastCode = 255;
    static constexpr int kGlyphCount = kLastCode - kFirstCode + 1; // 224

    // Flag word values.
    static constexpr int32_t kHueEveryPixel = 0;
    static constexpr int32_t kHueGreyOnly = 1;

    // A decoded glyph: rows top to bottom, 5-5-5, 0 transparent.
    struct Glyph {
        uint16_t width = 0;
        uint16_t height = 0;
        std::unique_ptr<uint16_t[]> pixels;
    };

    CFont();
    ~CFont();
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;

    // Draws the glyph of code with its baseline on row y and its left column
    // at x; returns its width (the advance). Returns 0 and draws nothing for
    // a code outside 32..255, an absent or zero-width glyph, or a glyph that
    // does not lie wholly between the clip's left and right edges. Rows are
    // cut to the clip. hue is a hue number, 0 for none.
    int DrawChar(int x, int y, int hue, int code, const Surface& dest, const Rect& clip) const;
    int DrawChar(int x, int y, int hue, int code, uint16_t* dest, int destWidth, int destHeight,
                 const Rect& clip) const
    {
        return DrawChar(x, y, hue, code, Surface::Plain(dest, destWidth, destHeight), clip);
    }

    // The glyph of code, or null (outside 32..255 or absent).
    const Glyph* glyph(int code) const;
    int descent(int code) const;
    int width(int code) const;

    // Stores a glyph from width x height little-endian 16-bit pixels (any
    // alignment); width 0 leaves it absent.
    void setGlyph(int code, int width, int height, int descent, const uint8_t* pixels);

    // 1 (kHueGreyOnly): a hue colours only grey pixels; 0: every pixel.
    int32_t flags = 0;

private:
    std::unique_ptr<Glyph> m_glyphs[kGlyphCount]; // index code - 32
    int32_t m_descents[kGlyphCount];
};

class FontManager {
public:
    static constexpr int kFontCount = 25;
    // Characters DrawStringBufEllips and the wrapped-text operations keep
    // of a longer text.
    static constexpr int kMaxTextLength = 254;
    // Characters of a 16-bit text DrawUnicodeStringBuf reads.
    static constexpr int kMaxUnicodeLength = 256;

    // Logs its start, loads "fonts.mul" through the file manager (fatal when
    // it cannot be opened) and sets the fonts' hue flags.
    static void startup();
    static void shutdown();

    static void LoadFonts();
    // Reads the 25 slots from the bytes of a fonts file. A file that ends
    // early is logged; the glyphs it lacks are absent. Replaces every font.
    // Returns the number of fonts loaded.
    static int LoadFontsFromBytes(const uint8_t* bytes, size_t length, const char* name = "fonts.mul");
    // Sets the flag words of fonts 0..8 from their fixed table.
    static void SetFontFlags();

    // Replaces the whole font of a slot with count (224) patch glyphs for
    // the codes 32 upwards; the new font takes its slot's flag word. The
    // data cache's font patches (file id 33) come here: startup registers
    // it as the cache's font patch handler. A bad slot or count is logged
    // and ignored.
    static void ReplaceFont(int slot, const FontPatchGlyph* glyphs, int count);

    static bool HasFont(int font);
    static CFont* GetFont(int font);
    static bool HasGlyph(int font, int code);
    static int GetCharWidth(int font, int code);
    // Sum of the glyph widths of the first n characters (at most the text).
    static int GetStringWidthN(int font, int n, const char* text);
    // width = sum of the glyph widths; height = max ascent + max descent of
    // the characters with a glyph; baseline = max ascent - 1. 0 without a
    // font or text (the outputs become 0), else 1. Outputs may be null.
    static int CalcInfo(int font, const char* text, int* width, int* height, int* baseline);
    // Leading characters whose summed widths stay strictly below width.
    static int GetFittingLength(int font, const char* text, int width);

    // One line, character after character, stopping at the first that
    // draws nothing. Without the font: the "Missing Font!" box and 0; else 1.
    static int DrawString(int x, int y, int font, int hue, const char* text, const Surface& dest, const Rect& clip);
    // One line; when it would pass clip.right it is cut and ends with "...".
    static int DrawStringBufEllips(int x, int y, int font, int hue, const char* text, const Surface& dest,
                                   const Rect& clip);
    // As DrawStringBufEllips for the first 256 characters of a 16-bit text:
    // characters 32..255 use their glyphs, others count and draw nothing.
    static int DrawUnicodeStringBuf(int x, int y, int font, int hue, const char16_t* text, const Surface& dest,
                                    const Rect& clip);

    // ---- Word-wrapped text (wraptext.cpp) ----
    // Breaks at spaces into lines no wider than wrapWidth (a first character
    // wider than it stays on one line). Continuation lines start with indent
    // spaces. Texts longer than 254 characters are cut (logged).

    // Draws every line (centred in wrapWidth when centre), lineStep apart
    // (or each line's own height when 0); returns the height used, 0 for a
    // bad font or a null text.
    static int DrawstringBuf(int x, int y, int font, int hue, const char* text, int wrapWidth, const Surface& dest,
                             const Rect& clip, int indent, int lineStep, bool centre);
    // The widest line, the sum of the line heights and the first non-zero
    // baseline offset. 0 for a bad font or a null text, else 1.
    static int CalcInfoWrap(int font, const char* text, int wrapWidth, int* width, int* height, int* baseline,
                            int indent);
    // Index of the last character of the first line, -1 when the text fits.
    static int FindWrapPosition(int font, const char* text, int width);
    // Where character index position lands in the layout without indent:
    // y = heights of the lines above, x = widths before it in its line.
    static void GetStringWrapEndXY(int font, int position, const char* text, int wrapWidth, int* x, int* y);
    // The largest n whose end position lies within (maxWidth, maxHeight).
    static int FitStringInBox(int font, const char* text, int wrapWidth, int maxWidth, int maxHeight);

    // ---- The same drawing into a plain pixel array (pitch = destWidth) ----
    static int DrawString(int x, int y, int font, int hue, const char* text, uint16_t* dest, int destWidth,
                          int destHeight, const Rect& clip)
    {
        return DrawString(x, y, font, hue, text, Surface::Plain(dest, destWidth, destHeight), clip);
    }
    static int DrawStringBufEllips(int x, int y, int font, int hue, const char* text, uint16_t* dest, int destWidth,
                                   int destHeight, const Rect& clip)
    {
        return DrawStringBufEllips(x, y, font, hue, text, Surface::Plain(dest, destWidth, destHeight), clip);
    }
    static int DrawUnicodeStringBuf(int x, int y, int font, int hue, const char16_t* text, uint16_t* dest,
                                    int destWidth, int destHeight, const Rect& clip)
    {
        return DrawUnicodeStringBuf(x, y, font, hue, text, Surface::Plain(dest, destWidth, destHeight), clip);
    }
    static int DrawstringBuf(int x, int y, int font, int hue, const char* text, int wrapWidth, uint16_t* dest,
                             int destWidth, int destHeight, const Rect& clip, int indent, int lineStep, bool centre)
    {
        return DrawstringBuf(x, y, font, hue, text, wrapWidth, Surface::Plain(dest, destWidth, destHeight), clip,
                             indent, lineStep, centre);
    }

    // The "Missing Font!" box of the drawing operations.
    static void ShowMissingFont();
};
