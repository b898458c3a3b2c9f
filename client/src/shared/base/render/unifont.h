#pragma once
// The three monochrome Unicode fonts ("unifont.mul", "unifont1.mul",
// "unifont2.mul"), the current font and text style, and the measuring,
// wrapping and drawing of 16-bit text with them. The space width and the
// compact-spacing flag are the 16-bit text library's (unicode/unitext.h).
//
// A font file starts with 65,536 little-endian uint32 offsets, one per
// character (0: no glyph); a glyph is int8 x offset, int8 y offset, uint8
// width, uint8 height and height rows of ceil(width / 8) bytes, leftmost
// pixel in the top bit. Files are mapped and read in place; every glyph is
// checked against its file before use.
//
// Every line is 18 pixels high. Main thread only.
#include "render/surface.h"

#include <cstddef>
#include <cstdint>

constexpr int kUnicodeFontCount = 3;
constexpr int kUnicodeLineHeight = 18;

// Style word bits.
constexpr uint32_t kUnicodeStyleItalic = 0x1048;
constexpr uint32_t kUnicodeStyleBold = 0xB90;
constexpr uint32_t kUnicodeStyleUnderline = 0x10120;
constexpr uint32_t kUnicodeStyleRight = 0x4000;
constexpr uint32_t kUnicodeStyleCentre = 0x8000;
constexpr uint32_t kUnicodeStyleSmall = 0x2;   // font 2
constexpr uint32_t kUnicodeStyleBig = 0x704;   // font 0 (else font 1)

// ---- Font files ----

// Finds the three files through the file manager and maps them; a file that
// cannot be found is fatal. Runs by itself on first use.
void LoadUnicodeFont();
bool UnicodeFontsLoaded();
// Uses bytes the caller keeps alive as font `font` (null: no such font) and
// counts the fonts as loaded. False, leaving the font absent, when the bytes
// cannot hold the offset table. For tests and tools.
bool UnicodeSetFontBytes(int font, const uint8_t* bytes, size_t size);
// Unmaps everything and returns the font, style and saved pair to their
// start values (tests).
void UnicodeResetFontsForTesting();

// ---- Font and style ----

int UnicodeGetFont();
// A number outside 0..2 or a font that is not there selects font 0.
void UnicodeSetFont(int font);
uint32_t UnicodeGetStyle();
bool UnicodeIsItalic();
bool UnicodeIsBold();
bool UnicodeIsUnderlined();
bool UnicodeIsRightAligned();
bool UnicodeIsCentered();
// The font a style word asks for: 0x2 font 2, else any of 0x704 font 0,
// else font 1.
int UnicodeFontForStyle(uint32_t style);
// Saves the current font and style (one level) and selects the style and
// its font (font 0 when that one is not there).
void UnicodePushStyle(uint32_t style);
void UnicodePopStyle();

// ---- Glyphs and measuring ----

// The bitmap of code in the current font, or null. A space gives the space
// width and null; a code without a glyph gives zeros and null.
const uint8_t* UnicodeGetGlyph(int code, int* xOffset, int* yOffset, int* width, int* height);
bool UnicodeHasGlyph(int code);
// Advance: a space the space width; else x offset + width + 1, - 1 with
// compact spacing, + 1 bold, + 1 italic (a missing glyph counts 0 + 0).
int UnicodeCharWidth(int code);
int UnicodeStringWidth(const char16_t* text);
int UnicodeStringWidthN(int n, const char16_t* text);
// The first word: up to the first space, or to a break point between two
// following characters.
int UnicodeWordWidth(const char16_t* text);
// One line as drawn (characters without a glyph count nothing); height 18,
// third 0. A null text is logged and gives width 0.
void UnicodeCalcInfo(const char16_t* text, int* width, int* height, int* third);
// Leading characters whose summed advances stay strictly below width.
int UnicodeGetFittingLength(const char16_t* text, int width);
// Index of the last character of the first line, or -2 when the text fits
// (or its first character alone is too wide). A line feed or carriage
// return at index j ends the line at j - 1.
int UnicodeFindWrapPosition(const char16_t* text, int width);
// Wrapped layout: one separator (space, LF, CR) after each broken line is
// dropped. width = widest line, height = 18 x lines. Nothing is written
// for a null text.
void UnicodeCalcInfoWrapped(const char16_t* text, int wrapWidth, int* width, int* height, int* third);
// Where character n lands: y = 18 x its line, x = the advances before it in
// that line. A dropped separator lands at the end of the line before it;
// n past the end at the end of the last line.
void UnicodeCalcInfoWrappedN(int n, const char16_t* text, int wrapWidth, int* x, int* y);
// The largest n whose position has x <= maxWidth and y <= maxHeight.
int UnicodeFitTextInBox(const char16_t* text, int wrapWidth, int maxWidth, int maxHeight);

// ---- Drawing (colours are written unchanged, in the display's format) ----

void UnicodeDrawLine(const Surface& dest, const char16_t* text, int x, int y, uint16_t colour, const Rect& clip);
// Characters whose index in the line lies in first..last use selectedColour.
void UnicodeDrawLineSelected(const Surface& dest, const char16_t* text, int x, int y, uint16_t colour,
                             const Rect& clip, uint16_t selectedColour, int first, int last);
// Wraps and draws every line 18 pixels apart, centred in wrapWidth when centre.
void UnicodeDrawText(const Surface& dest, int wrapWidth, const char16_t* text, int x, int y, uint16_t colour,
                     const Rect& clip, bool centre);
// Wraps like UnicodeDrawText (never centred); first..last index the whole text.
void UnicodeDrawTextSelected(const Surface& dest, int wrapWidth, const char16_t* text, int x, int y,
                             uint16_t colour, const Rect& clip, uint16_t selectedColour, int first, int last);

// The same into a plain pixel array (pitch = destWidth).
inline void UnicodeDrawLine(uint16_t* dest, int destWidth, int destHeight, const char16_t* text, int x, int y,
                            uint16_t colour, const Rect& clip)
{
    UnicodeDrawLine(Surface::Plain(dest, destWidth, destHeight), text, x, y, colour, clip);
}
inline void UnicodeDrawLineSelected(uint16_t* dest, int destWidth, int destHeight, const char16_t* text, int x,
                                    int y, uint16_t colour, const Rect& clip, uint16_t selectedColour, int first,
                                    int last)
{
    UnicodeDrawLineSelected(Surface::Plain(dest, destWidth, destHeight), text, x, y, colour, clip, selectedColour,
                            first, last);
}
inline void UnicodeDrawText(uint16_t* dest, int wrapWidth, int destWidth, int destHeight, const char16_t* text,
                            int x, int y, uint16_t colour, const Rect& clip, bool centre)
{
    UnicodeDrawText(Surface::Plain(dest, destWidth, destHeight), wrapWidth, text, x, y, colour, clip, centre);
}
inline void UnicodeDrawTextSelected(uint16_t* dest, int wrapWidth, int destWidth, int destHeight,
                                    const char16_t* text, int x, int y, uint16_t colour, const Rect& clip,
                                    uint16_t selectedColour, int first, int last)
{
    UnicodeDrawTextSelected(Surface::Plain(dest, destWidth, destHeight), wrapWidth, text, x, y, colour, clip,
                            selectedColour, first, last);
}

// ---- Colours ----

// The 15-bit colour of the colour name the text begins with (A-Z case
// ignored), or -1. It reads at most kUnicodeColourNameMax characters.
int UnicodeColorByName(const char16_t* text);
constexpr size_t kUnicodeColourNameMax = 11;
// "#rrggbb" to a 15-bit colour; a leading digit reads a decimal colour; -1
// otherwise.
int UnicodeParseColor(const char16_t* text);

// ---- Server feature flag (bit 0 of packet 0xB9; 0 disables the chat button) ----

int GetChatFeatureFlag();
void SetChatFeatureFlag(int value);
