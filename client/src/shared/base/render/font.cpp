/*
 * Loads the bitmap fonts into a table of 25 slots, then measures and draws text from it. LoadFonts
 * reads the file into memory, LoadFontsFromBytes parses it into CFont objects, and SetFontFlags
 * must follow because new fonts start with flags 0. The string functions look a font up with
 * fontOf and advance by the width that CFont::DrawChar returns, where 0 means nothing was drawn. A
 * version patch can swap a whole font at run time through ReplaceFont.
 */
#include "render/font.h"

#include "os/byte_order.h"
#include "os/message_box.h"
#include "core/config.h"
#include "files/filemgr.h"
#include "report/report.h"
#include "render/graphic.h"
#include "render/gumpart.h"
#include "core/huenumber.h"
#include "render/rle.h"
#include "render/wraptext.h"
#include "world/cache.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr const char* kFontFileName = "fonts.mul";

// Fonts 0..8 whose hue colours only their grey pixels.
constexpr int32_t kFontFlagTable[9] = {1, 1, 1, 1, 0, 0, 0, 1, 0};

// Bytes a fonts file can use: 25 slots of a header byte and 224 glyphs of
// 3 header bytes and at most 255 x 255 pixels.
constexpr size_t kMaxFontFileBytes =
    size_t{FontManager::kFontCount} * (1 + size_t{CFont::kGlyphCount} * (3 + 255 * 255 * 2));

// The table owns the fonts; a null entry is an absent font.
std::unique_ptr<CFont> s_fonts[FontManager::kFontCount];

// Slots 9 to 24 have no table entry and get 0, so a hue colours every pixel of them.
int32_t tableFlag(int slot) { return slot >= 0 && slot < 9 ? kFontFlagTable[slot] : 0; }

const CFont* fontOf(int font)
{
    if (font < 0 || font >= FontManager::kFontCount)
        return nullptr;
    return s_fonts[font].get();
}

// One channel lowered by m, never below 1.
inline uint16_t shadePixel(uint16_t p, int m)
{
    // With m = 3 a channel of 10 becomes 7 and a channel of 3 becomes 1. The floor of 1 keeps a
    // dark pixel from turning into 0, which means transparent.
    int r = (p >> 10) & 31, g = (p >> 5) & 31, b = p & 31;
    r = r > m ? r - m : 1;
    g = g > m ? g - m : 1;
    b = b > m ? b - m : 1;
    return static_cast<uint16_t>(r << 10 | g << 5 | b);
}

// Draws codes[0..count) then, with dots, three "." glyphs; codes outside
// 32..255 are skipped when skipForeign, else they end the line as a zero
// advance does.
void drawEllipsLine(const CFont& f, int x, int y, int hue, const int* codes, int count, const Surface& dest,
                    const Rect& clip, bool skipForeign)
{
    const Rect area = dest.valid() ? Intersect(clip, dest.bounds()) : Rect{};
    int64_t sum = 0;
    for (int i = 0; i < count; ++i)
        sum += f.width(codes[i]);
    bool dots = false;
    // Characters are dropped from the end until the rest and three dots fit. With x = 0, right =
    // 50, six characters 10 wide and a dot 4 wide, 60 passes 50, so three are dropped: 12 + 30 =
    // 42 fits. If even the dots do not fit, count stops at 0 and DrawChar rejects the dots that
    // would cross the edge.
    if (x + sum > area.right) {
        dots = true;
        const int dot = f.width('.');
        while (count > 0 && x + 3 * dot + sum > area.right)
            sum -= f.width(codes[--count]);
    }
    int pen = x;
    for (int i = 0; i < count; ++i) {
        // Foreign codes have width 0, so they added nothing to sum. Without this test the zero
        // advance below would end the line at the first of them.
        if (skipForeign && (codes[i] < CFont::kFirstCode || codes[i] > CFont::kLastCode))
            continue;
        int w = f.DrawChar(pen, y, hue, codes[i], dest, area);
        if (w == 0)
            break;
        pen += w;
    }
    if (dots)
        for (int i = 0; i < 3; ++i)
            pen += f.DrawChar(pen, y, hue, '.', dest, area);
}

} // namespace

// ---- CFont -------------------------------------------------------------------

CFont::CFont()
{
    KSReport::message("CFont::CFont(): begin.\n");
    std::fill(std::begin(m_descents), std::end(m_descents), 0);
}

CFont::~CFont() { KSReport::trace("CFont::~CFont()\n"); }

const CFont::Glyph* CFont::glyph(int code) const
{
    if (code < kFirstCode || code > kLastCode)
        return nullptr;
    return m_glyphs[code - kFirstCode].get();
}

int CFont::descent(int code) const
{
    return code < kFirstCode || code > kLastCode ? 0 : m_descents[code - kFirstCode];
}

int CFont::width(int code) const
{
    const Glyph* g = glyph(code);
    return g ? g->width : 0;
}

void CFont::setGlyph(int code, int width, int height, int descent, const uint8_t* pixels)
{
    if (code < kFirstCode || code > kLastCode)
        return;
    const int i = code - kFirstCode;
    // The old glyph goes and the new descent is stored before the size check, so a rejected size
    // leaves the code absent but with its descent set.
    m_glyphs[i].reset();
    m_descents[i] = descent;
    if (width <= 0 || width > 255 || height < 0 || height > 255)
        return;
    auto g = std::make_unique<Glyph>();
    g->width = static_cast<uint16_t>(width);
    g->height = static_cast<uint16_t>(height);
    const size_t n = static_cast<size_t>(width) * height;
    // Height 0 is allowed: such a glyph paints nothing but still advances the pen. The array
    // starts zeroed, so null pixels give a fully transparent glyph.
    g->pixels = std::make_unique<uint16_t[]>(n ? n : 1);
    for (size_t k = 0; k < n && pixels; ++k)
        g->pixels[k] = os::ReadLE16(pixels + 2 * k);
    m_glyphs[i] = std::move(g);
}

int CFont::DrawChar(int x, int y, int hue, int code, const Surface& dest, const Rect& clipIn) const
{
    const Glyph* g = glyph(code);
    if (!g || g->width == 0)
        return 0;
    const Rect clip = dest.valid() ? Intersect(clipIn, dest.bounds()) : Rect{};
    const int w = g->width;
    // The right edge is exclusive. With right = 100 and a glyph 8 wide, x = 92 is drawn and x = 93
    // is refused. The 64-bit sum cannot overflow for a large x.
    if (x < clip.left || int64_t{x} + w - 1 >= clip.right)
        return 0;

    // The glyph's last row lands on y + descent. For y = 20, descent 3 and height 12, top is 12
    // and the last row is 23. A clip from 15 to 20 then gives first = 3 and last = 7, screen rows
    // 15 to 19. When no row is visible, first exceeds last, the loop is skipped and the width is
    // still returned, so the line goes on.
    const int64_t top = int64_t{y} + descent(code) - g->height + 1;
    const int64_t first = std::max<int64_t>(0, clip.top - top);
    const int64_t last = std::min<int64_t>(g->height - 1, clip.bottom - top - 1);

    const bool shaded = configSettings().shadedFonts != 0;
    RowCopyFn copy = SpanCopyTransparent;
    if (hue != 0) {
        // The span functions take no hue argument; they read spanHue, which must be set before the
        // first row is copied.
        spanHue = hues::EntryOf(static_cast<uint32_t>(hue));
        copy = flags == kHueEveryPixel ? SpanHueTransparent : SpanHuePartialTransparent;
    }
    const bool to565 = GraphicManager::use565 != 0;
    uint16_t shadedRow[256];

    for (int64_t r = first; r <= last; ++r) {
        const uint16_t* src = g->pixels.get() + r * w;
        if (shaded) {
            // Shading deepens by one step every two rows, counted from the first visible row: 0,
            // 1, 1, 2, 2 and so on. Zero pixels stay zero to remain transparent. The buffer of 256
            // holds the widest glyph, 255.
            const int m = static_cast<int>((r - first + 1) / 2);
            for (int c = 0; c < w; ++c)
                shadedRow[c] = src[c] ? shadePixel(src[c], m) : 0;
            src = shadedRow;
        }
        const int start = dest.indexOf(x, static_cast<int32_t>(top + r));
        // A row may arrive in several pieces, so the source is advanced by each piece's offset.
        dest.forRun(start, w, [&](uint16_t* d, int offset, int count) {
            copy(d, src + offset, count);
            // Conversion comes last because shading works on 5-5-5 values. It touches only pixels
            // the glyph has just painted; converting the transparent ones would alter the
            // background already there.
            if (to565)
                for (int c = 0; c < count; ++c)
                    if (src[offset + c])
                        d[c] = To565(d[c]);
        });
    }
    return w;
}

// ---- FontManager: loading ------------------------------------------------------

void FontManager::startup()
{
    KSReport::trace("FontManager::startup: starting...\n");
    for (auto& f : s_fonts)
        f.reset();
    LoadFonts();
    SetFontFlags();
    // Registered after loading because loading empties every slot and would discard a patch
    // applied earlier.
    CDHDCache::SetFontPatchHandler(&FontManager::ReplaceFont);
    KSReport::trace("FontManager::startup: started.\n");
}

void FontManager::shutdown()
{
    KSReport::trace("FontManager::shutdown: stopping...\n");
    // Unregistered first, so that no patch can refill a slot after the fonts are freed.
    CDHDCache::SetFontPatchHandler(nullptr);
    for (auto& f : s_fonts)
        f.reset();
    KSReport::trace("FontManager::shutdown: stopped.\n");
}

void FontManager::LoadFonts()
{
    FILE* file = FileManager::open(kFontFileName, "rb");
    if (!file)
        KSReport::fatal("FontManager::LoadFonts: cannot open '%s'.\n", kFontFileName);
    // The file's own size, at most what a fonts file can use, in one read.
    long size = std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : -1;
    // A failed seek or size query is treated as an empty file, which the parser logs and which
    // leaves every font absent.
    if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0)
        size = 0;
    std::vector<uint8_t> bytes(std::min(static_cast<size_t>(size), kMaxFontFileBytes));
    // A short read shrinks the buffer, so the parser sees just the bytes that were read.
    if (!bytes.empty())
        bytes.resize(FileManager::read(bytes.data(), 1, bytes.size(), file));
    FileManager::close(file);
    LoadFontsFromBytes(bytes.data(), bytes.size(), kFontFileName);
}

int FontManager::LoadFontsFromBytes(const uint8_t* bytes, size_t length, const char* name)
{
    for (auto& f : s_fonts)
        f.reset();
    if (!bytes)
        length = 0;
    if (!name)
        name = kFontFileName;
    size_t pos = 0;
    int loaded = 0;
    for (int slot = 0; slot < kFontCount; ++slot) {
        if (pos >= length) {
            KSReport::error("FontManager::LoadFonts: '%s' ends before font %d; fonts %d to %d are absent.\n", name,
                            slot, slot, kFontCount - 1);
            break;
        }
        // An empty slot takes this single byte; the next slot's header follows at once.
        if (bytes[pos++] == 0)
            continue;
        auto font = std::make_unique<CFont>();
        bool whole = true;
        for (int code = CFont::kFirstCode; code <= CFont::kLastCode; ++code) {
            // pos never passes length, so the subtraction cannot wrap around. Each check comes
            // before the bytes are used.
            if (length - pos < 3) {
                whole = false;
                break;
            }
            const int w = bytes[pos], h = bytes[pos + 1], d = bytes[pos + 2];
            pos += 3;
            // Two bytes per pixel: an 8 x 12 glyph needs 192. A glyph of width 0 has just its
            // three header bytes.
            const size_t need = size_t{2} * w * h;
            if (length - pos < need) {
                whole = false;
                break;
            }
            font->setGlyph(code, w, h, d, bytes + pos);
            pos += need;
        }
        // A font cut short is kept with the glyphs read so far and counts as loaded; parsing stops
        // after it.
        s_fonts[slot] = std::move(font);
        ++loaded;
        if (!whole) {
            KSReport::error("FontManager::LoadFonts: '%s' ends inside font %d; its remaining glyphs and the later "
                            "fonts are absent.\n",
                            name, slot);
            break;
        }
    }
    return loaded;
}

void FontManager::SetFontFlags()
{
    // Has to run again after every LoadFontsFromBytes, which creates the fonts anew.
    for (int slot = 0; slot < kFontCount; ++slot)
        if (s_fonts[slot])
            s_fonts[slot]->flags = tableFlag(slot);
}

void FontManager::ReplaceFont(int slot, const FontPatchGlyph* glyphs, int count)
{
    if (slot < 0 || slot >= kFontCount) {
        KSReport::error("FontManager::ReplaceFont: font %d outside 0..%d; ignored.\n", slot, kFontCount - 1);
        return;
    }
    if (!glyphs || count != CFont::kGlyphCount) {
        KSReport::error("FontManager::ReplaceFont: font %d patch has %d glyphs, not %d; ignored.\n", slot, count,
                        CFont::kGlyphCount);
        return;
    }
    // The new font is built completely before it takes the slot, and the old one is freed by that
    // assignment.
    auto font = std::make_unique<CFont>();
    for (int i = 0; i < count; ++i) {
        const FontPatchGlyph& g = glyphs[i];
        // A patch glyph without pixels is passed with width 0, which makes it absent.
        font->setGlyph(CFont::kFirstCode + i, g.pixels ? g.width : 0, g.height, g.descent, g.pixels);
    }
    font->flags = tableFlag(slot);
    s_fonts[slot] = std::move(font);
    KSReport::message("FontManager::ReplaceFont: font %d replaced by a version patch.\n", slot);
}

// ---- FontManager: measuring ----------------------------------------------------

bool FontManager::HasFont(int font) { return fontOf(font) != nullptr; }

// The pointer is borrowed from the table and dies when the slot is reloaded, replaced or shut
// down.
CFont* FontManager::GetFont(int font) { return const_cast<CFont*>(fontOf(font)); }

bool FontManager::HasGlyph(int font, int code)
{
    const CFont* f = fontOf(font);
    return f && f->width(code) != 0;
}

int FontManager::GetCharWidth(int font, int code)
{
    const CFont* f = fontOf(font);
    return f ? f->width(code) : 0;
}

int FontManager::GetStringWidthN(int font, int n, const char* text)
{
    const CFont* f = fontOf(font);
    if (!f || !text)
        return 0;
    int sum = 0;
    // The unsigned cast matters for codes above 127, which a signed char would turn negative and
    // so out of the glyph range.
    for (int i = 0; i < n && text[i]; ++i)
        sum += f->width(static_cast<unsigned char>(text[i]));
    return sum;
}

int FontManager::CalcInfo(int font, const char* text, int* width, int* height, int* baseline)
{
    const CFont* f = fontOf(font);
    int w = 0, ascent = 0, descent = 0;
    if (f && text) {
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
            const CFont::Glyph* g = f->glyph(*p);
            if (!g)
                continue;
            w += g->width;
            // Ascent and descent peak separately, so the height can exceed the tallest glyph.
            // Heights 12 and 10 with descents 3 and 5 give ascent 9 and descent 5: height 14,
            // baseline 8. Text without a single glyph gives height 0 and baseline -1, yet returns
            // 1.
            ascent = std::max(ascent, g->height - f->descent(*p));
            descent = std::max(descent, f->descent(*p));
        }
    }
    const bool ok = f && text;
    if (width)
        *width = w;
    if (height)
        *height = ok ? ascent + descent : 0;
    if (baseline)
        *baseline = ok ? ascent - 1 : 0;
    return ok ? 1 : 0;
}

int FontManager::GetFittingLength(int font, const char* text, int width)
{
    const CFont* f = fontOf(font);
    if (!f || !text)
        return 0;
    int64_t sum = 0;
    int i = 0;
    for (; text[i]; ++i) {
        sum += f->width(static_cast<unsigned char>(text[i]));
        // With characters 8 wide, a width of 24 fits two, as the third would reach 24 exactly; a
        // width of 25 fits three.
        if (sum >= width)
            return i;
    }
    return i;
}

// ---- FontManager: drawing ------------------------------------------------------

void FontManager::ShowMissingFont()
{
    os::ShowMessageBox("Missing Font!", "Error", os::BoxButtons::Ok, os::BoxIcon::Error);
}

int FontManager::DrawString(int x, int y, int font, int hue, const char* text, const Surface& dest, const Rect& clip)
{
    const CFont* f = fontOf(font);
    if (!f) {
        ShowMissingFont();
        return 0;
    }
    if (!text)
        return 1;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        // Clipping at the right edge or an absent glyph ends the line here, yet the function still
        // returns 1.
        int w = f->DrawChar(x, y, hue, *p, dest, clip);
        if (w == 0)
            break;
        x += w;
    }
    return 1;
}

int FontManager::DrawStringBufEllips(int x, int y, int font, int hue, const char* text, const Surface& dest,
                                     const Rect& clip)
{
    const CFont* f = fontOf(font);
    if (!f) {
        ShowMissingFont();
        return 0;
    }
    if (!text)
        return 1;
    // The array below has kMaxTextLength entries, so n must not exceed that.
    const int n = FontCutLength(text, "DrawStringBufEllips");
    int codes[kMaxTextLength];
    for (int i = 0; i < n; ++i)
        codes[i] = static_cast<unsigned char>(text[i]);
    drawEllipsLine(*f, x, y, hue, codes, n, dest, clip, false);
    return 1;
}

int FontManager::DrawUnicodeStringBuf(int x, int y, int font, int hue, const char16_t* text, const Surface& dest,
                                      const Rect& clip)
{
    const CFont* f = fontOf(font);
    if (!f) {
        ShowMissingFont();
        return 0;
    }
    if (!text)
        return 1;
    int codes[kMaxUnicodeLength];
    int n = 0;
    // The limit is tested before the character is read, so a text of 256 or more needs no
    // terminator within that range. Each 16-bit unit counts as one character.
    while (n < kMaxUnicodeLength && text[n]) {
        codes[n] = text[n];
        ++n;
    }
    drawEllipsLine(*f, x, y, hue, codes, n, dest, clip, true);
    return 1;
}
