/*
 * Builds fonts in memory, loads them into the static FontManager and checks what it measures and
 * draws. Most cases run the same way: glyph specs become file bytes through load(), then a query
 * is compared with known widths, or a drawing on a Canvas is compared pixel by pixel. FontManager,
 * HueManager, the shading setting and the 5-6-5 switch are shared by the whole process, so the
 * fixture resets them before and after a test. Cases on the install fixture go through real
 * startup instead, where FileManager has to start before FontManager.
 */
#include "render/font.h"

#include "core/install_fixture.h"
#include "os/message_box.h"
#include "core/config.h"
#include "render/graphic.h"
#include "render/gumpart.h"
#include "render/hue.h"
#include "support/fonts_writer.h"
#include "support/report_capture.h"
#include "support/verdata_writer.h"
#include "world/cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kstest::FontSpec;
using kstest::SolidGlyph;

// A plain bitmap whose pixels start at `fill`.
struct Canvas {
    Canvas(int w, int h, uint16_t fill = 0) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
    // The surface points into `pixels`, so drawing through it shows up in at() and inked(), and
    // the canvas has to outlive it.
    Surface surface() { return Surface::Plain(pixels.data(), width, height); }
    Rect all() const { return {0, 0, width, height}; }
    // There is no range check: an x equal to width reads the first pixel of the next row.
    uint16_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    // Counts non-zero pixels, so it tells what was drawn only on a canvas filled with 0 and for
    // glyph colours other than 0.
    int inked() const
    {
        int n = 0;
        for (uint16_t p : pixels)
            n += p != 0;
        return n;
    }
    int width, height;
    std::vector<uint16_t> pixels;
};

// Collects reports and message boxes; restores the font, hue and display state.
class FontTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KSReport::resetForTesting();
        // The hook captures `this`, so it has to be removed in TearDown before the fixture is
        // destroyed. Answering Ok at once keeps a missing-font box from waiting for a user.
        os::SetMessageBoxHook([this](const os::BoxRequest& r) {
            boxes.push_back(r.caption + "|" + r.text);
            return os::BoxAnswer::Ok;
        });
        HueManager::resetForTesting();
        configSettings().shadedFonts = 0;
        GraphicManager::use565 = 0;
    }
    void TearDown() override
    {
        FontManager::shutdown();
        os::SetMessageBoxHook(nullptr);
        KSReport::resetForTesting();
        HueManager::resetForTesting();
        configSettings().shadedFonts = 0;
        GraphicManager::use565 = 0;
    }

    // Slot n of the vector becomes font n. The bytes stay in a member, so a test can load the same
    // file a second time or look at it later.
    void load(const std::vector<FontSpec>& slots)
    {
        file = kstest::FontsFileBytes(slots);
        FontManager::LoadFontsFromBytes(file.data(), file.size());
    }

    std::vector<uint8_t> file;
    kstest::ReportCapture reports;
    std::vector<std::string> boxes;
};

// Font 0: "A".."Z" 5 wide in colours 0x100 + code, 10 high with descent 2;
// "." 2 wide; space 3 wide; 233 4 wide.
FontSpec LetterFont()
{
    FontSpec f;
    // The colour carries the letter: "A" is 65, so its pixels are 0x141, and Columns gets the
    // letter back by subtracting 0x100.
    for (int c = 'A'; c <= 'Z'; ++c)
        f.glyphs[c] = SolidGlyph(5, 10, 2, static_cast<uint16_t>(0x100 + c));
    f.glyphs['.'] = SolidGlyph(2, 2, 0, 0x2E);
    // Colour 0 is transparent, so a space moves the pen 3 pixels and leaves no ink.
    f.glyphs[' '] = SolidGlyph(3, 1, 0, 0);
    f.glyphs[233] = SolidGlyph(4, 10, 2, 0x7000);
    return f;
}

TEST_F(FontTest, ReadsPresentSlotsAndSkipsEmptyOnes)
{
    FontSpec a = LetterFont();
    FontSpec b;
    b.header = 0xC7; // any non-zero header means present
    b.glyphs['A'] = SolidGlyph(9, 3, 1, 0x1234);
    b.glyphs[255] = SolidGlyph(2, 2, 0, 0x0421);
    FontSpec empty;
    empty.present = false;
    load({empty, a, empty, empty, b});
    // The second load of the same bytes returns the number of fonts present, 2, and not the 5
    // slots written to the file.
    EXPECT_EQ(FontManager::LoadFontsFromBytes(file.data(), file.size()), 2);
    // Covers an index below the range, the empty slots around the two fonts, slots past the last
    // one written, and 25, an index that ReplaceFont refuses too.
    for (int font : {-1, 0, 2, 3, 5, 24, 25})
        EXPECT_FALSE(FontManager::HasFont(font)) << font;
    EXPECT_TRUE(FontManager::HasFont(1));
    EXPECT_TRUE(FontManager::HasFont(4));
    // Font 4 is read in step after three empty slots and a whole font.
    EXPECT_EQ(FontManager::GetCharWidth(4, 'A'), 9);
    EXPECT_EQ(FontManager::GetCharWidth(4, 255), 2);
    EXPECT_EQ(FontManager::GetCharWidth(1, 'A'), 5);
    EXPECT_EQ(FontManager::GetCharWidth(1, 233), 4);
    EXPECT_FALSE(reports.contains(KSReport::Error, "LoadFonts"));
}

// Glyph codes run from 32 to 255, so 31 and 256 lie one step outside each end. A missing glyph, an
// empty slot and a negative font number all give width 0, which lets callers add up widths without
// asking HasGlyph first.
TEST_F(FontTest, GlyphAndWidthQueriesAtTheCodeRange)
{
    FontSpec f;
    f.glyphs[32] = SolidGlyph(3, 1, 0, 1);
    f.glyphs[255] = SolidGlyph(7, 1, 0, 1);
    f.glyphs['z'] = SolidGlyph(0, 4, 0, 1); // width 0: no glyph
    load({f});
    struct Case {
        int font, code;
        bool has;
        int width;
    } cases[] = {{0, 31, false, 0}, {0, 32, true, 3},  {0, 255, true, 7},   {0, 256, false, 0},
                 {0, 'z', false, 0}, {0, 'y', false, 0}, {1, 32, false, 0}, {-1, 32, false, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(FontManager::HasGlyph(c.font, c.code), c.has) << c.font << "/" << c.code;
        EXPECT_EQ(FontManager::GetCharWidth(c.font, c.code), c.width) << c.font << "/" << c.code;
    }
}

// Loading keeps each glyph that is complete at the cut and drops the one the cut runs through. A
// font counts as present once its header byte has been read, even with no glyph behind it.
TEST_F(FontTest, ATruncatedFileKeepsWhatItHoldsAndLogs)
{
    FontSpec a = LetterFont();
    FontSpec b;
    b.glyphs['A'] = SolidGlyph(9, 3, 1, 0x1234);
    const std::vector<uint8_t> whole = kstest::FontsFileBytes({a, b});
    // Offsets inside font 0: its header byte is at 0, glyph 32 (space) next.
    const size_t spaceEnd = 1 + kstest::FontGlyphBytes(a.glyphs[' ']).size();
    // Walks the codes before "A" to find its offset. A code without a glyph still takes up its 3
    // header bytes, so the sum is 1 for the font header, 9 for the space, 11 for the dot and 31 *
    // 3 for the rest: 114. "A" then needs 3 + 5 * 10 * 2 = 103 bytes.
    size_t glyphA = 1;
    for (int code = 32; code < 'A'; ++code)
        glyphA += kstest::FontGlyphBytes(a.glyphs.count(code) ? a.glyphs[code] : kstest::FontGlyphSpec{}).size();
    struct Case {
        size_t cut;
        bool font0, space, letterA, font1;
    } cases[] = {
        {0, false, false, false, false},
        {1, true, false, false, false},             // header only
        {3, true, false, false, false},             // inside the first glyph header
        {spaceEnd - 1, true, false, false, false},  // inside the first glyph's pixels
        {spaceEnd, true, true, false, false},
        {glyphA + 3 + 99, true, true, false, false}, // one byte short of "A"
        {glyphA + 3 + 100, true, true, true, false},
        {whole.size() - 1, true, true, true, true},  // font 1 lacks only its last glyph
    };
    for (const Case& c : cases) {
        // Without this the message from an earlier cut would satisfy the check for the present
        // one.
        reports.clear();
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(c.cut));
        FontManager::LoadFontsFromBytes(cut.data(), cut.size());
        EXPECT_EQ(FontManager::HasFont(0), c.font0) << c.cut;
        EXPECT_EQ(FontManager::HasGlyph(0, ' '), c.space) << c.cut;
        EXPECT_EQ(FontManager::HasGlyph(0, 'A'), c.letterA) << c.cut;
        // The cut right after "A" leaves nothing of "B", so in these cases "B" is present exactly
        // when font 1 is.
        EXPECT_EQ(FontManager::HasGlyph(0, 'B'), c.font1) << c.cut; // B follows A in font 0
        EXPECT_EQ(FontManager::HasFont(1), c.font1) << c.cut;
        EXPECT_TRUE(reports.contains(KSReport::Error, "FontManager::LoadFonts: 'fonts.mul' ends")) << c.cut;
    }
    // A complete file loads normally after a row of broken ones, so a failed load leaves nothing
    // behind that blocks the next.
    FontManager::LoadFontsFromBytes(whole.data(), whole.size());
    EXPECT_EQ(FontManager::GetCharWidth(1, 'A'), 9);
}

class FontInstallTest : public kstest::InstallTest {
protected:
    void TearDown() override
    {
        // Fonts go down before the install they were started from. The override replaces the base
        // version, so InstallTest::TearDown has to be called by hand or the install would not be
        // cleaned up.
        FontManager::shutdown();
        InstallTest::TearDown();
    }
};

TEST_F(FontInstallTest, StartupLoadsThroughTheFileManagerAndSetsHueFlags)
{
    std::vector<FontSpec> slots(10);
    for (FontSpec& s : slots)
        s.glyphs['A'] = SolidGlyph(4, 4, 0, 0x4210);
    tmp.write("hd/FONTS.MUL", kstest::FontsFileBytes(slots)); // found without regard to case
    // The font file has to be written before this call, and FileManager has to be up before
    // FontManager asks it for the file.
    FileManager::startup();
    FontManager::startup();
    // Slots 0 to 3 and 7 get flag 1, the value of CFont::kHueGreyOnly, so a hue changes just their
    // grey pixels. The flag comes from the slot number: all ten fonts in the file are alike.
    const int want[10] = {1, 1, 1, 1, 0, 0, 0, 1, 0, 0};
    for (int font = 0; font < 10; ++font) {
        // An ASSERT, because the next line follows the pointer that GetFont returns and a missing
        // font would crash the test.
        ASSERT_TRUE(FontManager::HasFont(font));
        EXPECT_EQ(FontManager::GetFont(font)->flags, want[font]) << font;
    }
    EXPECT_TRUE(reports.saw(KSReport::Trace, "FontManager::startup: started.\n"));
    // The whole file is read at once: no short read to report.
    EXPECT_FALSE(reports.contains(KSReport::Warning, "FileManager::read")) << reports.all();
    FontManager::shutdown();
    EXPECT_FALSE(FontManager::HasFont(0));
    EXPECT_TRUE(reports.saw(KSReport::Trace, "FontManager::shutdown: stopped.\n"));
}

// Kept apart so that EXPECT_EXIT can run both startups as one statement in a child process; the
// managers of the test process itself stay untouched.
void StartWithoutFonts()
{
    FileManager::startup();
    FontManager::startup();
}

TEST_F(FontInstallTest, MissingFileIsFatal)
{
    // The child has to end with exit code 1, and the text is matched against what it wrote to
    // standard error.
    EXPECT_EXIT(StartWithoutFonts(), ::testing::ExitedWithCode(1), "FontManager::LoadFonts: cannot open 'fonts.mul'");
}

// Height is the largest ascent plus the largest descent, which may come from different letters,
// and the baseline is the largest ascent minus 1. For "abc" that is 12 from "b" plus 4 from "c",
// so 16, with the baseline on row 11. An empty string therefore gives height 0 and baseline -1,
// and still counts as success.
TEST_F(FontTest, CalcInfoHeightsAndBaseline)
{
    FontSpec f;
    f.glyphs['a'] = SolidGlyph(4, 10, 2, 1);  // ascent 8, descent 2
    f.glyphs['b'] = SolidGlyph(6, 12, 0, 1);  // ascent 12
    f.glyphs['c'] = SolidGlyph(3, 5, 4, 1);   // ascent 1, descent 4
    load({f});
    struct Case {
        const char* text;
        int width, height, baseline;
    } cases[] = {
        {"a", 4, 10, 7}, {"ab", 10, 14, 11}, {"abc", 13, 16, 11}, {"c", 3, 5, 0},
        {"a\x01\x1f", 4, 10, 7}, // codes below 32 count nothing
        {"az", 4, 10, 7},        // no glyph for z
        {"", 0, 0, -1},
    };
    for (const Case& c : cases) {
        // The odd start values show that CalcInfo writes all three results, even for an empty
        // string.
        int w = -5, h = -5, b = -5;
        EXPECT_EQ(FontManager::CalcInfo(0, c.text, &w, &h, &b), 1) << c.text;
        EXPECT_EQ(w, c.width) << c.text;
        EXPECT_EQ(h, c.height) << c.text;
        EXPECT_EQ(b, c.baseline) << c.text;
    }
    int w = -5, h = -5, b = -5;
    // A missing font returns 0 but still clears the three results, so a caller that ignores the
    // return value sees zeros and not leftovers.
    EXPECT_EQ(FontManager::CalcInfo(3, "a", &w, &h, &b), 0);
    EXPECT_EQ(w + h + b, 0);
    EXPECT_EQ(FontManager::CalcInfo(0, nullptr, &w, &h, &b), 0);
}

// GetFittingLength wants the text to be narrower than the space, not equal to it: "AB" is 10 wide,
// so one letter fits in 10 and both fit in 11.
TEST_F(FontTest, FittingLengthAndWidthsAtTheBoundary)
{
    load({LetterFont()});
    struct Case {
        const char* text;
        int width, fit;
    } cases[] = {{"AB", 10, 1}, {"AB", 11, 2}, {"ABC", 15, 2}, {"ABC", 16, 3}, {"", 10, 0},
                 {"A", 0, 0},   {"A", 5, 0},   {"A", 6, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(FontManager::GetFittingLength(0, c.text, c.width), c.fit) << c.text << " in " << c.width;
    EXPECT_EQ(FontManager::GetFittingLength(1, "AB", 100), 0);
    // 233 is negative where char is signed, so the width code has to read it as unsigned to find
    // the glyph. The widths are 5 + 4 + 5 = 14, and 9 for the first two.
    const char accented[] = {'A', static_cast<char>(233), 'B', 0};
    EXPECT_EQ(FontManager::GetStringWidthN(0, 3, accented), 14);
    EXPECT_EQ(FontManager::GetStringWidthN(0, 2, accented), 9);
    // The count is an upper limit: with 99 the sum still ends at the string's terminator.
    EXPECT_EQ(FontManager::GetStringWidthN(0, 99, "AB"), 10);
    EXPECT_EQ(FontManager::GetStringWidthN(0, 0, "AB"), 0);
    EXPECT_EQ(FontManager::GetStringWidthN(7, 2, "AB"), 0);
}

// The y passed to DrawChar is the baseline row. The last glyph row lands on y + descent, so with y
// 5, descent 1 and height 4 the glyph covers rows 3 to 6. Sideways a glyph is drawn whole or not
// at all, and a refused glyph returns advance 0.
TEST_F(FontTest, DrawCharPlacesTheBaselineAndRefusesGlyphsPastTheClipEdges)
{
    FontSpec f;
    kstest::FontGlyphSpec g;
    g.width = 3;
    g.height = 4;
    g.descent = 1;
    for (int i = 0; i < 12; ++i)
        g.pixels.push_back(static_cast<uint16_t>(i == 4 ? 0 : 0x100 + i)); // (1, 1) transparent
    f.glyphs['g'] = g;
    f.glyphs['w'] = SolidGlyph(0, 3, 0, 5);
    load({f});
    const CFont* font = FontManager::GetFont(0);
    ASSERT_NE(font, nullptr);

    // A non-zero background makes a skipped transparent pixel differ from one written as 0.
    Canvas c(20, 10, 0x7FFF);
    // Baseline on row 5 with descent 1: rows 3..6.
    EXPECT_EQ(font->DrawChar(4, 5, 0, 'g', c.surface(), c.all()), 3);
    EXPECT_EQ(c.at(4, 3), 0x100);
    EXPECT_EQ(c.at(6, 6), 0x10B);
    EXPECT_EQ(c.at(5, 4), 0x7FFF); // transparent keeps the destination
    EXPECT_EQ(c.at(4, 2), 0x7FFF);
    EXPECT_EQ(c.at(4, 7), 0x7FFF);

    // The right edge is exclusive: at x 9 the glyph covers columns 9 to 11 and passes, at x 10 it
    // would need column 12. On the left, x 1 lies before column 2 and is refused as well.
    const Rect clip{2, 0, 12, 10};
    struct Case {
        int x, code, advance;
    } cases[] = {
        {9, 'g', 3},  // last column at clip.right - 1
        {10, 'g', 0}, // one further passes the edge
        {2, 'g', 3},  {1, 'g', 0}, {5, 31, 0}, {5, 256, 0}, {5, 'w', 0}, {5, 'x', 0},
    };
    for (const Case& k : cases) {
        Canvas d(20, 10);
        EXPECT_EQ(font->DrawChar(k.x, 5, 0, k.code, d.surface(), clip), k.advance) << k.x << "/" << k.code;
        // Of the 12 pixels one is transparent, which leaves 11.
        EXPECT_EQ(d.inked(), k.advance ? 11 : 0) << k.x << "/" << k.code;
    }
}

// Rows outside the clip or the bitmap are cut away, unlike columns, which refuse the glyph. With
// height 8 and descent 0 the top row is y - 7, so y 9 covers rows 2 to 9.
TEST_F(FontTest, DrawCharCutsRowsToTheClipAndTheBitmap)
{
    FontSpec f;
    f.glyphs['I'] = SolidGlyph(2, 8, 0, 0x0421);
    load({f});
    const CFont* font = FontManager::GetFont(0);
    struct Case {
        int y;
        Rect clip;
        int rows;
    } cases[] = {
        {7, {0, 0, 6, 6}, 6},     // glyph rows 0..7, clip bottom 6
        {9, {0, 3, 6, 6}, 3},     // rows 2..9 against clip 3..5
        {12, {0, 0, 6, 100}, 1},  // a clip taller than the bitmap stops at its last row
        {-1, {0, 0, 6, 6}, 0},    // wholly above
        {3, {0, -50, 6, 50}, 4},  // rows -4..3 cut at the bitmap's top
    };
    for (const Case& k : cases) {
        Canvas c(6, 6);
        // The advance stays 2 even when no row is visible, so a line of text partly or wholly
        // above the clip keeps its spacing.
        EXPECT_EQ(font->DrawChar(1, k.y, 0, 'I', c.surface(), k.clip), 2);
        EXPECT_EQ(c.inked(), 2 * k.rows) << k.y;
    }
    // A clip wider than the bitmap: a glyph past the bitmap's right edge is
    // refused instead of spilling into the next row.
    Canvas c(6, 6);
    EXPECT_EQ(font->DrawChar(5, 3, 0, 'I', c.surface(), {0, 0, 100, 6}), 0);
    EXPECT_EQ(c.inked(), 0);
    // The plain-array form is bounded by its height in the same way.
    std::vector<uint16_t> exact(6 * 3);
    // The glyph would cover rows 13 to 20 of an array with 3 rows. The clip bottom of 1000 has to
    // be lowered to 3, or the writes would run past the vector.
    EXPECT_EQ(font->DrawChar(0, 20, 0, 'I', exact.data(), 6, 3, {0, 0, 6, 1000}), 2);
    for (uint16_t p : exact)
        EXPECT_EQ(p, 0);
}

TEST_F(FontTest, DrawCharWrapsOnTheRingBackBuffer)
{
    FontSpec f;
    f.glyphs['I'] = SolidGlyph(4, 1, 0, 0x0333);
    load({f});
    std::vector<uint16_t> px(8 * 4);
    // The ring image starts at pixel 30: (0, 0) is array index 30.
    Surface ring = Surface::Ring(px.data(), 8, 4, 30);
    // The ring holds 8 * 4 = 32 pixels, so columns 0 and 1 land on 30 and 31, and columns 2 and 3
    // go on at 0 and 1. The wrap happens inside one glyph row, so a row can't be written as one
    // straight run.
    EXPECT_EQ(FontManager::GetFont(0)->DrawChar(0, 0, 0, 'I', ring, ring.bounds()), 4);
    EXPECT_EQ(px[30], 0x0333);
    EXPECT_EQ(px[31], 0x0333);
    EXPECT_EQ(px[0], 0x0333);
    EXPECT_EQ(px[1], 0x0333);
    EXPECT_EQ(px[2], 0);
}

TEST_F(FontTest, HuesColourEveryPixelOrOnlyGreyOnes)
{
    // Hue numbers start at 1, since 0 means no hue, so hue 5 reads table entry 4. Each ramp colour
    // holds its own index in the low bits, which shows the level that was looked up.
    for (int i = 0; i < 32; ++i)
        HueManager::table[4].colours[i] = static_cast<uint16_t>(0x5000 + i); // hue number 5
    FontSpec f;
    kstest::FontGlyphSpec g;
    g.width = 3;
    g.height = 1;
    g.pixels = {0x2108 /* grey 8 */, 0x7C00 /* red 31 */, 0};
    f.glyphs['h'] = g;
    load({f, f});
    // Sets the flags by hand so that both ways of colouring run on the same glyph, whatever the
    // slots would get by default.
    FontManager::GetFont(0)->flags = CFont::kHueGreyOnly;
    FontManager::GetFont(1)->flags = CFont::kHueEveryPixel;
    struct Case {
        int font, hue;
        uint16_t p0, p1;
    } cases[] = {
        {0, 0, 0x2108, 0x7C00}, {1, 0, 0x2108, 0x7C00}, // no hue: copied
        {0, 5, 0x5008, 0x7C00},                         // grey only
        {1, 5, 0x5008, 0x501F},                         // every pixel by its red level
    };
    for (const Case& k : cases) {
        Canvas c(4, 1, 0x0001);
        FontManager::GetFont(k.font)->DrawChar(0, 0, k.hue, 'h', c.surface(), c.all());
        EXPECT_EQ(c.at(0, 0), k.p0) << k.font << "/" << k.hue;
        EXPECT_EQ(c.at(1, 0), k.p1) << k.font << "/" << k.hue;
        EXPECT_EQ(c.at(2, 0), 0x0001);
    }
}

// Row r counted from the first drawn one loses (r + 1) / 2 from each 5-bit channel, and a channel
// ends at 1 at the lowest. A pixel darkened to 0 would be the transparent value. The floor holds
// on row 0 too, where a red of 0 becomes 1.
TEST_F(FontTest, ShadingLowersEachChannelByHalfTheDrawnRowAndNeverMakesZero)
{
    FontSpec f;
    kstest::FontGlyphSpec g;
    g.width = 2;
    g.height = 6;
    for (int r = 0; r < 6; ++r) {
        g.pixels.push_back(0x294A);                // 10, 10, 10
        g.pixels.push_back(1 << 5 | 5);            // 0, 1, 5
    }
    f.glyphs['s'] = g;
    load({f});
    // Set after loading, so shading has to be decided while drawing and not when the glyphs are
    // read.
    configSettings().shadedFonts = 1;
    auto pix = [](int r, int gr, int b) { return static_cast<uint16_t>(r << 10 | gr << 5 | b); };
    Canvas c(2, 6);
    FontManager::GetFont(0)->DrawChar(0, 5, 0, 's', c.surface(), c.all());
    const int lower[6] = {0, 1, 1, 2, 2, 3};
    for (int r = 0; r < 6; ++r) {
        EXPECT_EQ(c.at(0, r), pix(10 - lower[r], 10 - lower[r], 10 - lower[r])) << r;
        EXPECT_EQ(c.at(1, r), pix(1, 1, 5 - lower[r])) << r;
    }
    // Shading counts from the first drawn row, not the glyph's top.
    Canvas d(2, 6);
    // With the clip starting at row 2, that row counts as row 0 and keeps its level 10; row 3 is
    // the next and drops to 9.
    FontManager::GetFont(0)->DrawChar(0, 5, 0, 's', d.surface(), {0, 2, 2, 6});
    EXPECT_EQ(d.at(0, 2), pix(10, 10, 10));
    EXPECT_EQ(d.at(0, 3), pix(9, 9, 9));
    // With a hue the shaded pixel takes the ramp colour of its red level.
    for (int i = 0; i < 32; ++i)
        HueManager::table[0].colours[i] = static_cast<uint16_t>(0x6000 + i);
    Canvas e(2, 6);
    FontManager::GetFont(0)->DrawChar(0, 5, 1, 's', e.surface(), e.all());
    // Row 5 loses 3, so red 10 becomes level 7. The other pixel's red is 0, is held at 1 and takes
    // ramp colour 1.
    EXPECT_EQ(e.at(0, 5), 0x6000 + 7);
    EXPECT_EQ(e.at(1, 5), 0x6000 + 1);
}

TEST_F(FontTest, FiveSixFiveConvertsOnlyWrittenPixels)
{
    FontSpec f;
    kstest::FontGlyphSpec g;
    g.width = 2;
    g.height = 1;
    g.pixels = {0x7FFF, 0};
    f.glyphs['q'] = g;
    load({f});
    GraphicManager::use565 = 1;
    Canvas c(2, 1, 0x0421);
    // The second pixel is transparent, so the destination keeps its bits. Converting the whole row
    // after drawing would change it.
    FontManager::GetFont(0)->DrawChar(0, 0, 0, 'q', c.surface(), c.all());
    EXPECT_EQ(c.at(0, 0), To565(0x7FFF));
    EXPECT_EQ(c.at(1, 0), 0x0421);
}

TEST_F(FontTest, DrawStringStopsAtTheFirstZeroAdvanceAndReportsMissingFonts)
{
    load({LetterFont()});
    Canvas c(40, 12);
    // The literal is split in two because a hex escape takes in all hex digits that follow:
    // "\x01C" would be the single character 0x1C. Ending early is no failure, so the result is
    // still 1.
    EXPECT_EQ(FontManager::DrawString(0, 9, 0, 0, "AB\x01" "C", c.surface(), c.all()), 1);
    EXPECT_EQ(c.at(0, 5), 0x100 + 'A');
    EXPECT_EQ(c.at(5, 5), 0x100 + 'B');
    EXPECT_EQ(c.at(10, 5), 0); // the control character ended the line
    Canvas d(40, 12);
    FontManager::DrawString(0, 9, 0, 0, "ABCDEFGHIJ", d.surface(), {0, 0, 12, 12});
    EXPECT_EQ(d.inked(), 2 * 5 * 10); // "C" passes the clip: the line ends there
    EXPECT_TRUE(boxes.empty());

    // The three ways of drawing text check the font first. Each returns 0 and shows one box, both
    // for a number without a font and for a negative one.
    EXPECT_EQ(FontManager::DrawString(0, 9, 3, 0, "AB", c.surface(), c.all()), 0);
    EXPECT_EQ(FontManager::DrawStringBufEllips(0, 9, 30, 0, "AB", c.surface(), c.all()), 0);
    EXPECT_EQ(FontManager::DrawUnicodeStringBuf(0, 9, -1, 0, u"AB", c.surface(), c.all()), 0);
    EXPECT_EQ(boxes, std::vector<std::string>(3, "Error|Missing Font!"));
}

// Row 7 of a canvas drawn with LetterFont at baseline 7: one letter per column.
std::string Columns(const Canvas& c)
{
    // Row 7 works because it crosses all the glyphs: letters with descent 2 cover rows 0 to 9, and
    // dots with height 2 and descent 0 cover rows 6 and 7.
    std::string out;
    for (int x = 0; x < c.width; ++x) {
        uint16_t p = c.at(x, 7);
        if (p == 0)
            out += '_';
        else if (p == 0x2E)
            out += '.';
        else if (p == 0x7000)
            out += 'e';
        else
            out += static_cast<char>(p - 0x100);
    }
    return out;
}

// Text may fill the space exactly here, unlike in GetFittingLength. Otherwise characters are
// dropped from the end until the rest plus 6 pixels of dots fits: for 14 pixels "AB" needs 16, "A"
// needs 11. In 5 pixels the third dot would cross the edge, so two are drawn.
TEST_F(FontTest, EllipsisCutsUntilTextAndDotsFit)
{
    load({LetterFont()});
    struct Case {
        const char* text;
        int right;
        std::string want;
    } cases[] = {
        {"ABC", 15, "AAAAABBBBBCCCCC_____"},   // exactly fits: no dots
        {"ABC", 14, "AAAAA......_________"},   // one pixel short: characters go until the dots fit
        {"ABCD", 16, "AAAAABBBBB......____"},  // 10 + 3 dots of 2 = 16
        {"AB", 5, "....________________"},     // no character left: the dots that fit
    };
    for (const Case& k : cases) {
        Canvas c(20, 10);
        EXPECT_EQ(FontManager::DrawStringBufEllips(0, 7, 0, 0, k.text, c.surface(), {0, 0, k.right, 10}), 1);
        EXPECT_EQ(Columns(c), k.want) << k.text << " to " << k.right;
    }
}

TEST_F(FontTest, EllipsisTextIsCutAt254Characters)
{
    FontSpec f;
    f.glyphs['A'] = SolidGlyph(1, 1, 0, 0x0100 + 'A');
    load({f});
    std::string text(300, 'A');
    // 400 columns are enough for all 300 letters, so a count of 254 comes from the length limit
    // and not from the clip. The 301 in the message includes the terminator.
    Canvas c(400, 1);
    FontManager::DrawStringBufEllips(0, 0, 0, 0, text.c_str(), c.surface(), c.all());
    EXPECT_EQ(c.inked(), 254);
    EXPECT_TRUE(reports.contains(KSReport::Message, "FontManager::DrawStringBufEllips - OVERFLOW: msg is 301 bytes\n"));
}

TEST_F(FontTest, UnicodeStringUsesLowGlyphsAndSkipsOthers)
{
    load({LetterFont()});
    Canvas c(40, 10);
    // 0x4E00 has no glyph and takes no space, but the text goes on after it; in DrawString a
    // character without advance ends the line. The widths are 5 + 4 + 5, so two blank columns
    // follow.
    const char16_t text[] = {u'A', 0x4E00, 233, u'B', 0};
    EXPECT_EQ(FontManager::DrawUnicodeStringBuf(0, 7, 0, 0, text, c.surface(), c.all()), 1);
    EXPECT_EQ(Columns(c).substr(0, 16), "AAAAAeeeeBBBBB__");
    // Only the first 256 characters are read.
    FontSpec one;
    one.glyphs['A'] = SolidGlyph(1, 1, 0, 0x0100 + 'A');
    load({one});
    std::u16string many(400, u'A');
    Canvas d(500, 1);
    FontManager::DrawUnicodeStringBuf(0, 0, 0, 0, many.c_str(), d.surface(), d.all());
    EXPECT_EQ(d.inked(), 256);
}

TEST_F(FontTest, ReplaceFontSwapsAWholeSlot)
{
    load({LetterFont()});
    std::vector<uint8_t> pixels = {0x34, 0x12, 0x78, 0x56}; // two little-endian pixels
    // Zeroed entries have width 0, which means no glyph, so this patch removes all letters but
    // "A". Entries are indexed by code minus 32.
    FontPatchGlyph glyphs[CFont::kGlyphCount] = {};
    glyphs['A' - 32] = {2, 1, 0, pixels.data()};
    FontManager::ReplaceFont(0, glyphs, CFont::kGlyphCount);
    EXPECT_EQ(FontManager::GetCharWidth(0, 'A'), 2);
    EXPECT_FALSE(FontManager::HasGlyph(0, 'B'));
    EXPECT_EQ(FontManager::GetFont(0)->flags, CFont::kHueGreyOnly); // slot 0's flag
    Canvas c(2, 1);
    FontManager::DrawString(0, 0, 0, 0, "A", c.surface(), c.all());
    EXPECT_EQ(c.at(0, 0), 0x1234);
    EXPECT_EQ(c.at(1, 0), 0x5678);

    FontManager::ReplaceFont(20, glyphs, CFont::kGlyphCount); // an empty slot gains a font
    EXPECT_TRUE(FontManager::HasFont(20));
    EXPECT_EQ(FontManager::GetFont(20)->flags, 0);
    // Clears earlier reports so that the count below covers just the four bad calls: index too
    // high, index negative, too few glyphs and no glyph array. Slot 1 stays empty through the last
    // two.
    reports.clear();
    FontManager::ReplaceFont(25, glyphs, CFont::kGlyphCount);
    FontManager::ReplaceFont(-1, glyphs, CFont::kGlyphCount);
    FontManager::ReplaceFont(1, glyphs, 10);
    FontManager::ReplaceFont(1, nullptr, CFont::kGlyphCount);
    EXPECT_FALSE(FontManager::HasFont(1));
    EXPECT_EQ(reports.count(KSReport::Error, "ignored"), 4);
}

TEST_F(FontInstallTest, VersionPatchesReachTheFontsOnceStarted)
{
    tmp.write("hd/fonts.mul", kstest::FontsFileBytes({FontSpec{}, FontSpec{}, FontSpec{}}));
    FileManager::startup();
    FontManager::startup();
    std::vector<kstest::FontPatchGlyphSpec> glyphs(CFont::kGlyphCount, kstest::FontPatchGlyphSpec{0, 0, 0, 0});
    glyphs['Q' - 32] = {3, 2, 1, 0x0123};
    // The record number 2 is the font slot, so font 2 gains "Q" while font 1 keeps its empty
    // glyph.
    const std::vector<uint8_t> ver = kstest::VerdataWriter().add(33, 2, kstest::FontPatchBytes(glyphs)).bytes();
    ASSERT_TRUE(CDHDCache::LoadVersionBytes(ver.data(), static_cast<int64_t>(ver.size())));
    EXPECT_EQ(FontManager::GetCharWidth(2, 'Q'), 3);
    EXPECT_EQ(FontManager::GetFont(2)->descent('Q'), 1);
    EXPECT_EQ(FontManager::GetFont(2)->flags, 1);
    EXPECT_EQ(FontManager::GetCharWidth(1, 'Q'), 0);
    // The cache is static, so it is handed an empty set while `ver` is still alive, and the patch
    // is not left for later tests.
    CDHDCache::LoadVersionBytes(nullptr, 0);
}

} // namespace
