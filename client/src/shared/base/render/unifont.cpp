/*
 * Maps the unifont files and measures, wraps and draws UTF-16 text with their one-bit glyphs. The
 * current font and style are shared state that measuring and drawing both read, so a text must be
 * measured and drawn under the same ones. Glyph data is reached through findGlyph, which checks it
 * against the file's size. WrapLines cuts text into lines with UnicodeFindWrapPosition, and
 * wrapped drawing, box sizes and index positions all use it, so they agree on where lines break.
 * Wrapping counts with measureAdvance, drawing with drawAdvance; the two differ for missing
 * glyphs.
 */
#include "render/unifont.h"
#include "core/bounds.h"

#include "os/byte_order.h"
#include "files/filemgr.h"
#include "core/mmf.h"
#include "report/report.h"
#include "report/report_limit.h"
#include "unicode/unitext.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr size_t kOffsetTableBytes = size_t{65536} * 4;

struct FontView {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// What the glyph lookup reads. An entry points either into the map of the same index in s_maps or
// at bytes handed to UnicodeSetFontBytes, which must outlive it; null data marks an absent font.
FontView s_views[kUnicodeFontCount];
std::unique_ptr<CMMF> s_maps[kUnicodeFontCount];
bool s_loaded = false;
int s_font = 0;
uint32_t s_style = 0;
int s_savedFont = 0;
uint32_t s_savedStyle = 0;
int s_chatFeature = 0;
ReportLimit s_glyphFaults(bounds::kGlyphFaultReports, "UnicodeGetGlyph: more damaged glyphs; not reported.\n");

void ensureLoaded()
{
    if (!s_loaded)
        LoadUnicodeFont();
}

bool fontThere(int font) { return font >= 0 && font < kUnicodeFontCount && s_views[font].data; }

void reportGlyphFault(int font, int code, uint32_t offset)
{
    if (!s_glyphFaults.allow())
        return;
    KSReport::error("UnicodeGetGlyph: glyph %d of font %d at offset %u runs past its %zu-byte file; ignored.\n",
                    code, font, offset, s_views[font].size);
}

struct Glyph {
    const uint8_t* bits = nullptr; // null: no glyph
    int xOffset = 0, yOffset = 0, width = 0, height = 0;
};

// The glyph of code in the current font, checked against its file.
Glyph findGlyph(int code)
{
    Glyph g;
    ensureLoaded();
    if (code < 0 || code > 0xFFFF || !fontThere(s_font))
        return g;
    const FontView& v = s_views[s_font];
    // The file starts with one little-endian 32-bit offset per code, 65536 of them. Code and font
    // were tested above and UnicodeSetFontBytes refuses a shorter file, so this read stays inside.
    const uint8_t* e = v.data + size_t(code) * 4;
    const uint32_t offset = os::ReadLE32(e);
    if (offset == 0)
        return g;
    // The order matters: once offset is known not to pass size, the unsigned subtraction cannot
    // wrap round. The four bytes are the glyph's header: two signed offsets, width and height.
    if (offset > v.size || v.size - offset < 4) {
        reportGlyphFault(s_font, code, offset);
        return g;
    }
    const uint8_t* p = v.data + offset;
    const int w = p[2], h = p[3];
    // Rows are padded to whole bytes: width 9 and height 10 take 2 x 10 = 20 bytes after the
    // header.
    if (v.size - offset - 4 < size_t(h) * size_t((w + 7) / 8)) {
        reportGlyphFault(s_font, code, offset);
        return g;
    }
    g.xOffset = static_cast<int8_t>(p[0]);
    g.yOffset = static_cast<int8_t>(p[1]);
    g.width = w;
    g.height = h;
    g.bits = p + 4;
    return g;
}

// Compact spacing takes one pixel off a glyph's advance while bold and italic add one each, so
// compact bold text is as wide as plain text. The advance functions do not add this to spaces.
int styleExtra()
{
    return (UnicodeGetCompactSpacing() ? -1 : 0) + (UnicodeIsBold() ? 1 : 0) + (UnicodeIsItalic() ? 1 : 0);
}

// Advance for measuring and breaking: a missing glyph counts offset and width 0.
int measureAdvance(char16_t c)
{
    if (c == u' ')
        return UnicodeGetSpaceWidth();
    Glyph g = findGlyph(c);
    return g.xOffset + g.width + 1 + styleExtra();
}

// Advance for a line as drawn: a missing glyph counts nothing.
int drawAdvance(char16_t c)
{
    // drawLine steps its pen by the same rule; the two must change together, or centring and index
    // positions would no longer match the drawn text.
    if (c == u' ')
        return UnicodeGetSpaceWidth();
    Glyph g = findGlyph(c);
    return g.bits ? g.xOffset + g.width + 1 + styleExtra() : 0;
}

int drawWidth(const char16_t* text, int length)
{
    int w = 0;
    for (int i = 0; i < length; ++i)
        w += drawAdvance(text[i]);
    return w;
}

int textLength(const char16_t* text)
{
    size_t n = UnicodeStrLen(text);
    return static_cast<int>(std::min<size_t>(n, INT32_MAX));
}

bool isSeparator(char16_t c) { return c == u' ' || c == u'\n' || c == u'\r'; }

// The wrapped layout: lines of (start, count), each but the last followed
// by at most one dropped separator.
class WrapLines {
public:
    WrapLines(const char16_t* text, int wrapWidth) : m_text(text), m_width(wrapWidth), m_length(textLength(text)) {}

    struct Line {
        int start = 0, count = 0;
        bool last = false;
        int separator = -1; // index of the dropped separator, or -1
    };

    bool next(Line& line)
    {
        if (m_done)
            return false;
        line.start = m_pos;
        line.separator = -1;
        // The result is the index of the line's last character, -1 for an empty line before a
        // newline, or -2 when the rest stays on one line. For "ab cd" broken at the space it is 1:
        // count is 2, index 2 becomes the separator and the next line starts at 3.
        const int k = UnicodeFindWrapPosition(m_text + m_pos, m_width);
        if (k == -2) {
            line.count = m_length - m_pos;
            line.last = true;
            m_done = true;
            return true;
        }
        line.count = k + 1;
        line.last = false;
        m_pos += line.count;
        // Skipping the separator is also what moves past a newline at the very start, where count
        // is 0; without it the loop would never end. Text that ends in a newline gives one more,
        // empty line.
        if (m_pos < m_length && isSeparator(m_text[m_pos]))
            line.separator = m_pos++;
        return true;
    }

    int length() const { return m_length; }

private:
    const char16_t* m_text;
    int m_width;
    int m_length;
    int m_pos = 0;
    bool m_done = false;
};

// Calls fn(index, x, y) for every index 0..length of the layout, in order.
template <class Fn> void forEachPosition(const char16_t* text, int wrapWidth, Fn&& fn)
{
    // fn returns false to stop early. An index where a line breaks without a separator is reported
    // once, at the start of the next line; a dropped separator is reported at the end of its own
    // line.
    WrapLines lines(text, wrapWidth);
    WrapLines::Line line;
    int y = 0;
    while (lines.next(line)) {
        int x = 0;
        const int end = line.start + line.count;
        for (int i = line.start; i < end; ++i) {
            if (!fn(i, x, y))
                return;
            x += drawAdvance(text[i]);
        }
        if (line.last) {
            fn(end, x, y);
            return;
        }
        if (line.separator >= 0 && !fn(line.separator, x, y))
            return;
        y += kUnicodeLineHeight;
    }
}

// The caller must have clipped: indexOf wraps round the array, so a point outside would land on
// some other pixel instead of failing.
inline void putPixel(const Surface& dest, int64_t x, int64_t y, uint16_t colour)
{
    dest.pixels[dest.indexOf(static_cast<int32_t>(x), static_cast<int32_t>(y))] = colour;
}

// The underline row from x0 to x1 (inclusive), clipped.
void underline(const Surface& dest, const Rect& clip, int64_t x0, int64_t x1, int64_t y, uint16_t colour)
{
    if (y < clip.top || y >= clip.bottom)
        return;
    x0 = std::max<int64_t>(x0, clip.left);
    x1 = std::min<int64_t>(x1, clip.right - 1);
    for (int64_t x = x0; x <= x1; ++x)
        putPixel(dest, x, y, colour);
}

// One line of count characters; characters with an index in first..last
// use selected.
void drawLine(const Surface& dest, const char16_t* text, int count, int x, int y, uint16_t colour, const Rect& clipIn,
              uint16_t selected, int first, int last)
{
    ensureLoaded();
    if (!text || !dest.valid())
        return;
    const Rect clip = Intersect(clipIn, dest.bounds());
    if (clip.empty())
        return;
    const bool italic = UnicodeIsItalic(), bold = UnicodeIsBold(), under = UnicodeIsUnderlined();
    const bool compact = UnicodeGetCompactSpacing() != 0;
    const int64_t underY = int64_t{y} + 14;
    int64_t pen = x;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[i];
        const uint16_t col = i >= first && i <= last ? selected : colour;
        if (c == u' ') {
            const int space = UnicodeGetSpaceWidth();
            if (under)
                underline(dest, clip, pen, pen + space - 1, underY, col);
            pen += space;
            continue;
        }
        const Glyph g = findGlyph(c);
        if (!g.bits)
            continue;
        const int rowBytes = (g.width + 7) / 8;
        // Halves each 5-bit channel; the mask drops the bits that slide across from the channel
        // above, so 0x7FFF gives 0x3DEF, 15 in each.
        const uint16_t faint = static_cast<uint16_t>((col >> 1) & 0x3DEF);
        for (int r = 0; r < g.height; ++r) {
            const int64_t py = int64_t{y} + g.yOffset + r;
            // The slant moves a row right by half its distance from the bottom: with height 10 the
            // top row moves 4 pixels and the two lowest none.
            const int s = italic ? (g.height - r - 1) / 2 : 0;
            const uint8_t* row = g.bits + size_t(r) * rowBytes;
            bool firstInk = true;
            for (int cc = 0; cc < g.width; ++cc) {
                if (!(row[cc >> 3] & (0x80 >> (cc & 7))))
                    continue;
                // With compact spacing the first inked pixel of each row is drawn at half
                // strength. It counts as used before the clip test, so a glyph cut at the left
                // edge keeps the same look.
                const uint16_t pc = compact && firstInk ? faint : col;
                firstInk = false;
                const int64_t px = pen + g.xOffset + cc;
                if (px < clip.left || px >= clip.right || py < clip.top || py >= clip.bottom || px + s >= clip.right)
                    continue;
                putPixel(dest, px + s, py, pc);
                if (bold && px + s + 1 < clip.right)
                    putPixel(dest, px + s + 1, py, pc);
            }
        }
        const int64_t next = pen + g.xOffset + g.width + 1 + styleExtra();
        if (under)
            underline(dest, clip, pen, next - 1, underY, col);
        pen = next;
    }
}

void drawText(const Surface& dest, int wrapWidth, const char16_t* text, int x, int y, uint16_t colour,
              const Rect& clip, bool centre, uint16_t selected, int first, int last)
{
    if (!text)
        return;
    WrapLines lines(text, wrapWidth);
    WrapLines::Line line;
    int64_t top = y;
    while (lines.next(line)) {
        int left = x;
        // Uses the width as drawn, without missing glyphs. With wrapWidth 100, a line drawn 60
        // wide starts 20 pixels right of x.
        if (centre)
            left = x + (wrapWidth - drawWidth(text + line.start, line.count)) / 2;
        if (top > INT32_MAX)
            break;
        // first and last count from the start of the whole text, while drawLine counts from the
        // start of its line. The empty range 0..-1 stays empty after the shift.
        drawLine(dest, text + line.start, line.count, left, static_cast<int>(top), colour, clip, selected,
                 first - line.start, last - line.start);
        top += kUnicodeLineHeight;
    }
}

} // namespace

// ---- Font files ------------------------------------------------------------------

void LoadUnicodeFont()
{
    if (s_loaded)
        return;
    for (int i = 0; i < kUnicodeFontCount; ++i) {
        char name[32];
        if (i == 0)
            std::snprintf(name, sizeof name, "unifont.mul");
        else
            std::snprintf(name, sizeof name, "unifont%d.mul", i);
        // Opened only to learn the name FileManager gives for the file, which is then mapped. A
        // file that cannot be opened is reported as fatal, while one that cannot be mapped leaves
        // its font absent.
        FILE* f = FileManager::open(name, "rb");
        if (!f) {
            const char* hd = FileManager::getHDPath();
            std::string full = std::string(hd ? hd : "") + name;
            KSReport::fatal("LoadUnicodeFont(): cannot open file '%s'.\n", full.c_str());
        }
        const char* actual = FileManager::actualName(f);
        std::string path = actual ? actual : name;
        FileManager::close(f);
        s_views[i] = {};
        s_maps[i] = std::make_unique<CMMF>(path.c_str());
        const uint8_t* view = s_maps[i]->Open();
        if (!view) {
            KSReport::error("LoadUnicodeFont(): cannot map '%s'; font %d is absent.\n", path.c_str(), i);
            s_maps[i].reset();
            continue;
        }
        if (!UnicodeSetFontBytes(i, view, static_cast<size_t>(s_maps[i]->getSize())))
            s_maps[i].reset();
    }
    // Set even if no font could be mapped, or ensureLoaded would try all the files again at each
    // glyph.
    s_loaded = true;
    if (!fontThere(s_font))
        s_font = 0;
}

bool UnicodeFontsLoaded() { return s_loaded; }

bool UnicodeSetFontBytes(int font, const uint8_t* bytes, size_t size)
{
    if (font < 0 || font >= kUnicodeFontCount)
        return false;
    // Marks the fonts as loaded, so that bytes set by hand are not replaced by the files at the
    // next lookup. The old view is cleared first: on refusal the font is left absent, not with its
    // former data.
    s_loaded = true;
    s_views[font] = {};
    if (!bytes)
        return false;
    if (size < kOffsetTableBytes) {
        KSReport::error("LoadUnicodeFont(): font %d is %zu bytes, too short for its offset table; it is absent.\n",
                        font, size);
        return false;
    }
    s_views[font] = {bytes, size};
    return true;
}

void UnicodeResetFontsForTesting()
{
    for (int i = 0; i < kUnicodeFontCount; ++i) {
        s_views[i] = {};
        s_maps[i].reset();
    }
    s_loaded = false;
    s_font = s_savedFont = 0;
    s_style = s_savedStyle = 0;
    s_chatFeature = 0;
    s_glyphFaults.reset();
}

// ---- Font and style -----------------------------------------------------------------

int UnicodeGetFont() { return s_font; }

void UnicodeSetFont(int font)
{
    ensureLoaded();
    s_font = fontThere(font) ? font : 0;
}

uint32_t UnicodeGetStyle() { return s_style; }
bool UnicodeIsItalic() { return (s_style & kUnicodeStyleItalic) != 0; }
bool UnicodeIsBold() { return (s_style & kUnicodeStyleBold) != 0; }
bool UnicodeIsUnderlined() { return (s_style & kUnicodeStyleUnderline) != 0; }
bool UnicodeIsRightAligned() { return (s_style & kUnicodeStyleRight) != 0; }
bool UnicodeIsCentered() { return (s_style & kUnicodeStyleCentre) != 0; }

int UnicodeFontForStyle(uint32_t style)
{
    if (style & kUnicodeStyleSmall)
        return 2;
    return style & kUnicodeStyleBig ? 0 : 1;
}

void UnicodePushStyle(uint32_t style)
{
    // There is one saved pair, not a stack, so a push must be popped before the next push. The
    // font is saved before UnicodeSetFont replaces it.
    s_savedFont = s_font;
    s_savedStyle = s_style;
    s_style = style;
    UnicodeSetFont(UnicodeFontForStyle(style));
}

void UnicodePopStyle()
{
    s_style = s_savedStyle;
    UnicodeSetFont(s_savedFont);
}

// ---- Glyphs and measuring --------------------------------------------------------

const uint8_t* UnicodeGetGlyph(int code, int* xOffset, int* yOffset, int* width, int* height)
{
    Glyph g;
    if (code == u' ') {
        ensureLoaded();
        // A space has a width but no bits, so a null return does not by itself mean a missing
        // character; UnicodeHasGlyph makes that distinction.
        g.width = UnicodeGetSpaceWidth();
    } else {
        g = findGlyph(code);
    }
    if (xOffset)
        *xOffset = g.xOffset;
    if (yOffset)
        *yOffset = g.yOffset;
    if (width)
        *width = g.width;
    if (height)
        *height = g.height;
    return g.bits;
}

bool UnicodeHasGlyph(int code) { return code == u' ' || findGlyph(code).bits != nullptr; }

int UnicodeCharWidth(int code)
{
    // Such a code counts like a missing glyph. Casting it instead would cut it to 16 bits, and
    // 0x10041 would measure as 'A'.
    if (code < 0 || code > 0xFFFF)
        return 1 + styleExtra();
    return measureAdvance(static_cast<char16_t>(code));
}

int UnicodeStringWidth(const char16_t* text)
{
    int w = 0;
    for (const char16_t* p = text; p && *p; ++p)
        w += measureAdvance(*p);
    return w;
}

int UnicodeStringWidthN(int n, const char16_t* text)
{
    int w = 0;
    for (int i = 0; text && i < n && text[i]; ++i)
        w += measureAdvance(text[i]);
    return w;
}

int UnicodeWordWidth(const char16_t* text)
{
    int w = 0;
    for (int i = 0; text && text[i] && text[i] != u' '; ++i) {
        w += measureAdvance(text[i]);
        if (text[i + 1] && text[i + 2] && UnicodeCanBreak(text[i + 1], text[i + 2]))
            break;
    }
    return w;
}

void UnicodeCalcInfo(const char16_t* text, int* width, int* height, int* third)
{
    int w = 0;
    if (!text)
        KSReport::error("UnicodeCalcInfo: text == 0. code may have crashed. setting width to 0.\n");
    else
        w = drawWidth(text, textLength(text));
    if (width)
        *width = w;
    if (height)
        *height = kUnicodeLineHeight;
    if (third)
        *third = 0;
}

int UnicodeGetFittingLength(const char16_t* text, int width)
{
    int64_t sum = 0;
    int i = 0;
    for (; text && text[i]; ++i) {
        sum += measureAdvance(text[i]);
        // Reaching width already counts as too wide here: with three characters of 8 and width 24
        // the answer is 2, while UnicodeFindWrapPosition would keep all three on the line.
        if (sum >= width)
            return i;
    }
    return i;
}

int UnicodeFindWrapPosition(const char16_t* text, int width)
{
    // The last index at which the line could end, that is, the character before a space or before
    // a break UnicodeCanBreak allows; -2 stands for none yet.
    int candidate = -2;
    int64_t sum = 0;
    for (int j = 0; text && text[j]; ++j) {
        const char16_t c = text[j];
        if (j > 1 && (c == u' ' || UnicodeCanBreak(text[j - 1], c)))
            candidate = j - 1;
        if (c == u'\n' || c == u'\r')
            return j - 1;
        sum += measureAdvance(c);
        if (sum > width) {
            if (candidate != -2)
                return candidate;
            // A word too long for the line is cut before the character that overflows. When even
            // the first does not fit, -2 makes the rest one last line, so WrapLines never gets a
            // line it cannot move past.
            return j > 0 ? j - 1 : -2;
        }
    }
    return -2;
}

void UnicodeCalcInfoWrapped(const char16_t* text, int wrapWidth, int* width, int* height, int* third)
{
    if (!text)
        return;
    WrapLines lines(text, wrapWidth);
    WrapLines::Line line;
    int widest = 0, count = 0;
    while (lines.next(line)) {
        widest = std::max(widest, drawWidth(text + line.start, line.count));
        ++count;
    }
    if (width)
        *width = widest;
    if (height)
        *height = kUnicodeLineHeight * count;
    if (third)
        *third = 0;
}

void UnicodeCalcInfoWrappedN(int n, const char16_t* text, int wrapWidth, int* x, int* y)
{
    int px = 0, py = 0;
    if (text && n > 0) {
        const int target = std::min(n, textLength(text));
        forEachPosition(text, wrapWidth, [&](int index, int ix, int iy) {
            if (index != target)
                return true;
            px = ix;
            py = iy;
            return false;
        });
    }
    if (x)
        *x = px;
    if (y)
        *y = py;
}

int UnicodeFitTextInBox(const char16_t* text, int wrapWidth, int maxWidth, int maxHeight)
{
    if (!text)
        return 0;
    int best = 0;
    forEachPosition(text, wrapWidth, [&](int index, int ix, int iy) {
        // The walk goes on after a miss because x starts again at 0 on each line: an index past
        // maxWidth on one line can be followed by one that fits on the next. best ends as the
        // highest index that fits.
        if (ix <= maxWidth && iy <= maxHeight)
            best = index;
        return true;
    });
    return best;
}

// ---- Drawing ------------------------------------------------------------------------

void UnicodeDrawLine(const Surface& dest, const char16_t* text, int x, int y, uint16_t colour, const Rect& clip)
{
    if (text)
        drawLine(dest, text, textLength(text), x, y, colour, clip, colour, 0, -1);
}

void UnicodeDrawLineSelected(const Surface& dest, const char16_t* text, int x, int y, uint16_t colour,
                             const Rect& clip, uint16_t selectedColour, int first, int last)
{
    if (text)
        drawLine(dest, text, textLength(text), x, y, colour, clip, selectedColour, first, last);
}

void UnicodeDrawText(const Surface& dest, int wrapWidth, const char16_t* text, int x, int y, uint16_t colour,
                     const Rect& clip, bool centre)
{
    drawText(dest, wrapWidth, text, x, y, colour, clip, centre, colour, 0, -1);
}

void UnicodeDrawTextSelected(const Surface& dest, int wrapWidth, const char16_t* text, int x, int y,
                             uint16_t colour, const Rect& clip, uint16_t selectedColour, int first, int last)
{
    drawText(dest, wrapWidth, text, x, y, colour, clip, false, selectedColour, first, last);
}

// ---- Colours --------------------------------------------------------------------------

int UnicodeColorByName(const char16_t* text)
{
    static const struct {
        const char* name;
        int colour;
    } names[] = {
        {"BLACK", 0x0001},   {"RED", 0x7C00},        {"LIME", 0x03E0},        {"BLUE", 0x001F},
        {"YELLOW", 0x7FE0},  {"MAGENTA", 0x7C1F},    {"FUCHSIA", 0x7C1F},     {"CYAN", 0x03FF},
        {"AQUA", 0x03FF},    {"WHITE", 0x7BDE},      {"DARKRED", 0x3C00},     {"MAROON", 0x3C00},
        {"GREEN", 0x01E0},   {"DARKGREEN", 0x0168},  {"DARKBLUE", 0x000F},    {"NAVY", 0x000F},
        {"DARKYELLOW", 0x3DE0}, {"OLIVE", 0x3DE0},   {"DARKMAGENTA", 0x3C0F}, {"PURPLE", 0x3C0F},
        {"DARKCYAN", 0x01EF}, {"TEAL", 0x01EF},      {"GRAY", 0x3DEF},        {"GREY", 0x3DEF},
    };
    static_assert(sizeof("DARKMAGENTA") - 1 == kUnicodeColourNameMax, "the longest name");
    if (!text)
        return -1;
    for (const auto& n : names) {
        // Letters are compared in upper case up to the end of the table's name, so text after the
        // name is ignored. A shorter text stops the match at its terminating zero, before any read
        // past it.
        int i = 0;
        for (; n.name[i]; ++i) {
            char16_t c = text[i];
            if (c >= u'a' && c <= u'z')
                c = static_cast<char16_t>(c - u'a' + u'A');
            if (c != static_cast<char16_t>(n.name[i]))
                break;
        }
        if (!n.name[i])
            return n.colour;
    }
    return -1;
}

int UnicodeParseColor(const char16_t* text)
{
    if (!text)
        return -1;
    if (text[0] == u'#') {
        const uint32_t v = static_cast<uint32_t>(UnicodeHexAtoi(text + 1));
        // Keeps the top five bits of each 8-bit channel: 0xFF8040 becomes 31, 16 and 8, which is
        // 0x7E08.
        return static_cast<int>(((v >> 19) & 31) << 10 | ((v >> 11) & 31) << 5 | ((v >> 3) & 31));
    }
    if (UnicodeIsDigit(text[0]))
        return UnicodeAtoi(text);
    return -1;
}

// ---- Server feature flag ----------------------------------------------------------------

int GetChatFeatureFlag() { return s_chatFeature; }
void SetChatFeatureFlag(int value) { s_chatFeature = value; }
