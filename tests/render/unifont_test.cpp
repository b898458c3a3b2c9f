/*
 * Checks the Unicode font code from glyph lookup and widths through wrapping and drawing to colour
 * parsing and file loading. UnifontTest builds small font files in memory from a shared glyph set,
 * hands them over as bytes and compares the results with fixed numbers. Selected font, style,
 * space width and compact spacing are global state, so the fixture returns them to known values
 * before and after a test. Drawing goes to a UnifontCanvas, whose rows read back as text.
 * UnifontInstallTest writes font files to disk instead and covers loading on first use.
 */
#include "render/unifont.h"

#include "core/install_fixture.h"
#include "unicode/unitext.h"
#include "support/report_capture.h"
#include "support/unifont_writer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using kstest::UniBlock;
using kstest::UniGlyph;

// Builds a glyph from text rows in which '#' is ink. The offsets are narrowed to int8_t, so pass
// only values from -128 to 127.
UniGlyph Rows(std::vector<std::string> rows, int xOffset = 0, int yOffset = 0)
{
    UniGlyph g;
    g.rows = std::move(rows);
    g.xOffset = static_cast<int8_t>(xOffset);
    g.yOffset = static_cast<int8_t>(yOffset);
    return g;
}

// "a": 6 x 1 at x offset 1 (advance 8); "b" "#.#" (advance 4); "c": 3 x 1;
// "i": one column of 5; "p": a 2 x 2 diagonal at offsets (1, 2); "w": 20
// wide; U+4E00..U+4E02: 4 x 1.
std::map<char16_t, UniGlyph> BaseGlyphs()
{
    // A plain advance is x offset + width + 1 pixel of spacing: 1 + 6 + 1 = 8 for "a" and 0 + 3 +
    // 1 = 4 for "b". Expected widths and rows in the tests are built from these sums, so changing
    // a glyph here shifts many of them. The CJK glyphs are needed because a line may break between
    // such characters without a space.
    return {
        {u'a', UniBlock(6, 1, 1)},          {u'b', Rows({"#.#"})},          {u'c', UniBlock(3, 1)},
        {u'i', UniBlock(1, 5)},             {u'p', Rows({"#.", ".#"}, 1, 2)}, {u'w', UniBlock(20, 1)},
        {char16_t(0x4E00), UniBlock(4, 1)}, {char16_t(0x4E01), UniBlock(4, 1)}, {char16_t(0x4E02), UniBlock(4, 1)},
    };
}

// A bitmap that starts out as zeros, which row() and inked() take as untouched. surface() passes a
// pointer into pixels, so the canvas must outlive the surface and pixels must not be resized
// meanwhile.
struct UnifontCanvas {
    UnifontCanvas(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, 0) {}
    Surface surface() { return Surface::Plain(pixels.data(), width, height); }
    Rect all() const { return {0, 0, width, height}; }
    // There is no range check: an x at or beyond width reads from the next row.
    uint16_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    // Row y as text: '#' colour, 's' selected colour, 'f' faint, '.' empty.
    std::string row(int y, uint16_t colour = 0x1234, uint16_t selected = 0x7C00) const
    {
        std::string out;
        for (int x = 0; x < width; ++x) {
            uint16_t p = at(x, y);
            // Zero is tested first, so drawing in colour 0 would look empty. A value that matches
            // neither named colour becomes 'f', which is how the dimmed pixels of compact spacing
            // show up.
            out += p == 0 ? '.' : p == colour ? '#' : p == selected ? 's' : 'f';
        }
        return out;
    }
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

class UnifontTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings are shared by the whole process. The expected numbers rely on an 8-pixel
        // space and on compact spacing being off.
        UnicodeResetFontsForTesting();
        UnicodeSetSpaceWidth(8);
        UnicodeSetCompactSpacing(0);
        KSReport::resetForTesting();
    }
    void TearDown() override
    {
        // Runs even when an ASSERT stopped the test between a push and its pop, so the style does
        // not leak into the next test. The buffers in files still exist here, as members are
        // destroyed after TearDown.
        UnicodeResetFontsForTesting();
        UnicodeSetSpaceWidth(8);
        UnicodeSetCompactSpacing(0);
        KSReport::resetForTesting();
    }
    // The same glyphs in the given fonts (others absent).
    void useFonts(std::initializer_list<int> fonts, const std::map<char16_t, UniGlyph>& glyphs = BaseGlyphs())
    {
        for (int f : fonts) {
            files[f] = kstest::UnifontFileBytes(glyphs);
            // A failing ASSERT leaves only this helper, and the calling test goes on. Calling
            // useFonts again for the same font replaces the buffer it was set from.
            ASSERT_TRUE(UnicodeSetFontBytes(f, files[f].data(), files[f].size()));
        }
    }

    std::vector<uint8_t> files[kUnicodeFontCount];
    kstest::ReportCapture reports;
};

// Bold and italic each add 1 pixel to an advance and compact spacing takes 1 away: "a" in bold
// italic is 8 + 2 = 10, or 9 when compact. All three fonts hold the same glyphs, so whichever font
// a style picks cannot change the numbers.
TEST_F(UnifontTest, AdvancesFollowTheStyleAndSpacing)
{
    useFonts({0, 1, 2});
    struct Case {
        uint32_t style;
        uint8_t compact;
        int a, missing;
    } cases[] = {
        {0, 0, 8, 1},    {0, 1, 7, 0},     // compact spacing drops the extra pixel
        {0x10, 0, 9, 2}, {0x08, 0, 9, 2},  // bold, italic
        {0x18, 0, 10, 3}, {0x18, 1, 9, 2}, // bold italic
    };
    for (const Case& c : cases) {
        UnicodePushStyle(c.style);
        UnicodeSetCompactSpacing(c.compact);
        EXPECT_EQ(UnicodeCharWidth(u'a'), c.a) << c.style << "/" << int(c.compact);
        EXPECT_EQ(UnicodeCharWidth(u'z'), c.missing) << c.style; // no glyph: offset and width 0
        // The space has its own width, which neither style nor compact spacing alters.
        EXPECT_EQ(UnicodeCharWidth(u' '), 8);
        UnicodePopStyle();
    }
    UnicodeSetCompactSpacing(0);
    UnicodeSetSpaceWidth(5);
    // 8 + 5 + 8 = 21, and the first two characters make 8 + 5 = 13. A count of zero or below gives
    // 0.
    EXPECT_EQ(UnicodeStringWidth(u"a a"), 21);
    EXPECT_EQ(UnicodeStringWidthN(2, u"a a"), 13);
    EXPECT_EQ(UnicodeStringWidthN(0, u"a a"), 0);
    EXPECT_EQ(UnicodeStringWidthN(-3, u"a a"), 0);
    // Two missing glyphs count 1 pixel each here, while UnicodeCalcInfo below leaves them out, so
    // the two functions can differ on the same text.
    EXPECT_EQ(UnicodeStringWidth(u"zz"), 2);
    int w = -1, h = -1, third = -1;
    UnicodeCalcInfo(u"zaz", &w, &h, &third); // a line as drawn skips glyphless characters
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 18);
    EXPECT_EQ(third, 0);
    UnicodeCalcInfo(u"", &w, &h, &third);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 18);
    UnicodeCalcInfo(nullptr, &w, &h, &third);
    EXPECT_EQ(w, 0);
    EXPECT_TRUE(
        reports.contains(KSReport::Error, "UnicodeCalcInfo: text == 0. code may have crashed. setting width to 0.\n"));
}

TEST_F(UnifontTest, GlyphLookups)
{
    useFonts({0});
    int ox = -1, oy = -1, w = -1, h = -1;
    const uint8_t* bits = UnicodeGetGlyph(u'p', &ox, &oy, &w, &h);
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(ox, 1);
    EXPECT_EQ(oy, 2);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    // Each bitmap row starts on a new byte with its leftmost pixel in the top bit, so "#." is 0x80
    // and ".#" is 0x40.
    EXPECT_EQ(bits[0], 0x80);
    EXPECT_EQ(bits[1], 0x40);
    // A null result still writes the outputs: a space reports its width and zeros, a missing glyph
    // only zeros. UnicodeHasGlyph tells the two apart, as it accepts the space.
    EXPECT_EQ(UnicodeGetGlyph(u' ', &ox, &oy, &w, &h), nullptr);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(ox + oy + h, 0);
    EXPECT_EQ(UnicodeGetGlyph(u'z', &ox, &oy, &w, &h), nullptr);
    EXPECT_EQ(ox + oy + w + h, 0);
    EXPECT_TRUE(UnicodeHasGlyph(u' '));
    EXPECT_TRUE(UnicodeHasGlyph(0x4E01));
    EXPECT_FALSE(UnicodeHasGlyph(u'z'));
    EXPECT_FALSE(UnicodeHasGlyph(0x10000));
    EXPECT_EQ(UnicodeWordWidth(u"bb bb"), 8);
    EXPECT_EQ(UnicodeWordWidth(u"b\x4E00\x4E01"), 4); // stops before a break point
    // The text must stay below the given width: two letters take 8 pixels, which is refused for 8
    // and accepted for 9. Wrapping is less strict and lets a line fill its width exactly.
    EXPECT_EQ(UnicodeGetFittingLength(u"bbb", 8), 1);
    EXPECT_EQ(UnicodeGetFittingLength(u"bbb", 9), 2);
    EXPECT_EQ(UnicodeGetFittingLength(u"bbb", 100), 3);
}

TEST_F(UnifontTest, FontSelectionFallsBackToFontZero)
{
    useFonts({0, 1});
    struct Case {
        int font, want;
    } cases[] = {{1, 1}, {0, 0}, {2, 0}, {3, 0}, {-1, 0}};
    for (const Case& c : cases) {
        // Starting from font 1 shows that a failed selection switches to font 0 instead of keeping
        // the current one.
        UnicodeSetFont(1);
        UnicodeSetFont(c.font);
        EXPECT_EQ(UnicodeGetFont(), c.want) << c.font;
    }
    UnicodePushStyle(0x2); // font 2 is not there
    EXPECT_EQ(UnicodeGetFont(), 0);
    UnicodePopStyle();

    useFonts({2});
    UnicodeSetFont(1);
    struct StyleCase {
        uint32_t style;
        int font;
        bool italic, bold, underlined, right, centred;
    } styles[] = {
        {0x2, 2, false, false, false, false, false},   {0x100, 0, false, true, true, false, false},
        {0x0, 1, false, false, false, false, false},   {0x1000, 1, true, false, false, false, false},
        {0x10000, 1, false, false, true, false, false}, {0xC000, 1, false, false, false, true, true},
        {0x406, 2, false, false, false, false, false},
    };
    // Font 1 is current before each push, which separates styles that pick a font from those that
    // keep it: 0x2 goes to font 2 and 0x100 to font 0, while 0x1000 stays on 1 and only turns
    // italic on.
    for (const StyleCase& s : styles) {
        UnicodePushStyle(s.style);
        EXPECT_EQ(UnicodeGetFont(), s.font) << s.style;
        EXPECT_EQ(UnicodeGetStyle(), s.style);
        EXPECT_EQ(UnicodeIsItalic(), s.italic) << s.style;
        EXPECT_EQ(UnicodeIsBold(), s.bold) << s.style;
        EXPECT_EQ(UnicodeIsUnderlined(), s.underlined) << s.style;
        EXPECT_EQ(UnicodeIsRightAligned(), s.right) << s.style;
        EXPECT_EQ(UnicodeIsCentered(), s.centred) << s.style;
        UnicodePopStyle();
        EXPECT_EQ(UnicodeGetFont(), 1);
        EXPECT_EQ(UnicodeGetStyle(), 0u);
    }
    // One level: a second push overwrites the first save.
    UnicodePushStyle(0x2);
    // The first push saved font 1 and style 0. This one saves font 2 and style 0x2 over them, so
    // the pop returns there and font 1 is lost. Pushes must not be nested.
    UnicodePushStyle(0x100);
    UnicodePopStyle();
    EXPECT_EQ(UnicodeGetFont(), 2);
    EXPECT_EQ(UnicodeGetStyle(), 0x2u);
}

// The result is the index of the last character on the first line, -1 when a line feed comes
// first, and -2 when there is no place to wrap. For "bbbb" in 10, two letters take 8 pixels and a
// third would make 12, so the answer is 1.
TEST_F(UnifontTest, FindWrapPosition)
{
    useFonts({0});
    struct Case {
        std::u16string text;
        int width, want;
    } cases[] = {
        {u"bbb", 100, -2},
        {u"bbbbb\nbb", 100, 4},  // line feed at index 5
        {u"bbb\r\nbb", 100, 2},
        {u"\nbb", 100, -1},      // an empty first line
        {u"w", 5, -2},           // the first character alone is too wide
        {u"wb", 5, -2},
        {u"b bbbb", 10, 0},      // a space at index 1 is no candidate
        {u"bb bbb", 14, 1},      // a space at index 2 makes index 1 the candidate
        {u"bbbb", 10, 1},
        {u"b\x4E00\x4E01\x4E02", 12, 1}, // a break point between two CJK characters
        {u"", 0, -2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnicodeFindWrapPosition(c.text.c_str(), c.width), c.want)
            << std::string(c.text.begin(), c.text.end()) << " in " << c.width;
    EXPECT_EQ(UnicodeFindWrapPosition(nullptr, 10), -2);
}

TEST_F(UnifontTest, WrappedLayoutMeasuresAndPlacesEveryCharacter)
{
    useFonts({0});
    int w = -1, h = -1, third = -1;
    // CR LF ends two lines: "bb", "", "bb".
    UnicodeCalcInfoWrapped(u"bb\r\nbb", 100, &w, &h, &third);
    // The empty line between CR and LF takes a full line height too: 3 x 18 = 54.
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 54);
    EXPECT_EQ(third, 0);
    UnicodeCalcInfoWrapped(u"bb bbbbbb", 12, &w, &h, &third); // "bb", "bbb", "bbb"
    EXPECT_EQ(w, 12);
    EXPECT_EQ(h, 54);
    // Null text leaves both outputs as they were, unlike UnicodeCalcInfo, which sets the width to
    // 0.
    w = h = -7;
    UnicodeCalcInfoWrapped(nullptr, 12, &w, &h, &third);
    EXPECT_EQ(w + h, -14);

    // "bb bb" in 12: "bb" then "bb"; index 2 is the dropped space.
    struct Case {
        int n, x, y;
    } cases[] = {{0, 0, 0}, {1, 4, 0}, {2, 8, 0}, {3, 0, 18}, {4, 4, 18}, {5, 8, 18}, {99, 8, 18}, {-1, 0, 0}};
    // Indices beyond the text clamp to its end and negative ones to its start. The dropped space
    // still owns index 2, at the end of the first line.
    for (const Case& c : cases) {
        int x = -1, y = -1;
        UnicodeCalcInfoWrappedN(c.n, u"bb bb", 12, &x, &y);
        EXPECT_EQ(x, c.x) << c.n;
        EXPECT_EQ(y, c.y) << c.n;
    }
    // The answers match the positions above: in a box 4 wide the last position that fits is index
    // 4 at (4, 18). At height 17 the second line, which starts at y 18, is out, leaving index 2 at
    // (8, 0).
    EXPECT_EQ(UnicodeFitTextInBox(u"bb bb", 12, 100, 100), 5);
    EXPECT_EQ(UnicodeFitTextInBox(u"bb bb", 12, 4, 100), 4);
    EXPECT_EQ(UnicodeFitTextInBox(u"bb bb", 12, 8, 17), 2);
    EXPECT_EQ(UnicodeFitTextInBox(u"bb bb", 12, -1, 100), 0);
    EXPECT_EQ(UnicodeFitTextInBox(nullptr, 12, 100, 100), 0);
}

TEST_F(UnifontTest, DrawLinePlacesGlyphBitsAtTheirOffsets)
{
    useFonts({0, 1, 2});
    UnifontCanvas c(16, 20);
    // Pen (3, 4) plus offsets (1, 2) puts the first pixel at (4, 6) and the diagonal one at (5,
    // 7). The advance of 1 + 2 + 1 = 4 moves the second "p" to x 8.
    UnicodeDrawLine(c.surface(), u"pzp", 3, 4, 0x1234, c.all()); // z has no glyph: the pen stays
    EXPECT_EQ(c.row(6), "....#...#.......");
    EXPECT_EQ(c.row(7), ".....#...#......");
    EXPECT_EQ(c.inked(), 4);

    struct Case {
        uint32_t style;
        uint8_t compact;
        Rect clip;
        std::vector<std::string> rows; // rows 0..4 of "i" drawn at (2, 0)
    } cases[] = {
        {0, 0, {0, 0, 16, 20}, {"..#.....", "..#.....", "..#.....", "..#.....", "..#....."}},
        {0x08, 0, {0, 0, 16, 20}, {"....#...", "...#....", "...#....", "..#.....", "..#....."}}, // italic
        {0x10, 0, {0, 0, 16, 20}, {"..##....", "..##....", "..##....", "..##....", "..##....."}}, // bold
        {0x18, 0, {0, 0, 4, 20}, {"........", "...#....", "...#....", "..##....", "..##...."}}, // cut at 4
        {0, 1, {0, 0, 16, 20}, {"..f.....", "..f.....", "..f.....", "..f.....", "..f....."}}, // first ink faint
        {0, 0, {0, 1, 16, 4}, {"........", "..#.....", "..#.....", "..#.....", "........"}},
    };
    // Italic leans the column by 2, 1, 1, 0 and 0 pixels from the top row down, and bold adds a
    // pixel on the right. With both and a clip that ends before x 4, row 0 would cover x 4 and 5
    // and vanishes, rows 1 and 2 keep only x 3, and the last two keep x 2 and 3.
    for (const Case& k : cases) {
        UnifontCanvas d(8, 5);
        UnicodePushStyle(k.style);
        UnicodeSetCompactSpacing(k.compact);
        UnicodeDrawLine(d.surface(), u"i", 2, 0, 0x1234, k.clip);
        UnicodeSetCompactSpacing(0);
        UnicodePopStyle();
        for (int r = 0; r < 5; ++r)
            EXPECT_EQ(d.row(r), k.rows[r].substr(0, 8)) << "style " << k.style << " row " << r;
    }
    // Compact spacing fades only the first ink pixel of a row.
    UnifontCanvas e(8, 1);
    UnicodeSetCompactSpacing(1);
    UnicodeDrawLine(e.surface(), u"b", 0, 0, 0x1234, e.all());
    EXPECT_EQ(e.row(0), "f.#.....");
    // Halving each 5-bit channel with one shift pushes the low bit of a channel into its
    // neighbour, and the mask clears those bits: 0x1234 >> 1 is 0x091A, which becomes 0x090A.
    EXPECT_EQ(e.at(0, 0), (0x1234 >> 1) & 0x3DEF);
}

TEST_F(UnifontTest, UnderlineRunsUnderSpacesToo)
{
    useFonts({0, 1, 2});
    UnifontCanvas c(24, 18);
    UnicodePushStyle(0x20); // underline
    UnicodeDrawLine(c.surface(), u"b b", 2, 0, 0x1234, c.all());
    UnicodePopStyle();
    // The underline lies 14 rows below the pen and covers whole advances, spacing pixel included,
    // so it runs from x 2 to 17.
    EXPECT_EQ(c.row(14), "..################......"); // 4 + 8 + 4 pixels from the pen
    EXPECT_EQ(c.row(0), "..#.#.........#.#.......");
    EXPECT_EQ(c.inked(), 16 + 4);
}

TEST_F(UnifontTest, SelectionColoursTheChosenCharacters)
{
    useFonts({0});
    UnifontCanvas c(24, 1);
    // The last two arguments are the first and last selected index, both included, so 2, 2 picks
    // "b" alone. It starts at 8 + 8 = 16, after "a" and the space.
    UnicodeDrawLineSelected(c.surface(), u"a bc", 0, 0, 0x1234, c.all(), 0x7C00, 2, 2);
    EXPECT_EQ(c.row(0), ".######.........s.s.###.");
    // Across wrapped lines the indices count the whole text: index 3 is the
    // first character of the second line.
    UnifontCanvas d(12, 19);
    // A height of 19 just reaches y 18, the top row of the second line.
    UnicodeDrawTextSelected(d.surface(), 12, u"bb bb", 0, 0, 0x1234, d.all(), 0x7C00, 3, 3);
    EXPECT_EQ(d.row(0), "#.#.#.#.....");
    EXPECT_EQ(d.row(18), "s.s.#.#.....");
}

TEST_F(UnifontTest, DrawTextWrapsAndCentres)
{
    useFonts({0});
    UnifontCanvas c(30, 40);
    // The first line starts at 1 + (20 - 8) / 2 = 7 and the second at 1 + (20 - 16) / 2 = 3.
    // Without centring both start at x 1.
    UnicodeDrawText(c.surface(), 20, u"bb bbbb", 1, 0, 0x1234, c.all(), true);
    // "bb" (8 wide) and "bbbb" (16 wide), 18 rows apart, centred in 20.
    EXPECT_EQ(c.row(0), ".......#.#.#.#................");
    EXPECT_EQ(c.row(18), "...#.#.#.#.#.#.#.#............");
    UnifontCanvas d(30, 40);
    UnicodeDrawText(d.surface(), 20, u"bb bbbb", 1, 0, 0x1234, d.all(), false);
    EXPECT_EQ(d.row(18), ".#.#.#.#.#.#.#.#..............");
    UnicodeDrawText(d.surface(), 20, nullptr, 1, 0, 0x1234, d.all(), false);
}

TEST_F(UnifontTest, DrawingStaysInsideTheBitmap)
{
    useFonts({0, 1, 2});
    // A clip far larger than the 10 x 3 bitmap: text placed wholly outside
    // it must leave it untouched (nothing wraps into other rows).
    std::vector<uint16_t> px(10 * 3);
    const Rect huge{-1000, -1000, 1000, 1000};
    auto inked = [&] {
        int n = 0;
        for (uint16_t p : px)
            n += p != 0;
        return n;
    };
    UnicodePushStyle(0x118); // bold, italic, underlined
    // At y -20 an 18-pixel line ends just above the bitmap, and y 3 is the first row below it.
    for (int y : {-40, -20, 3, 40})
        for (int x : {-300, 0, 7})
            UnicodeDrawText(px.data(), 400, 10, 3, u"awi p bb w", x, y, 0x1234, huge, false);
    // Rows are stored one after another, so x 10 in row 0 is the address of the first pixel in row
    // 1. Ink there would mean x was not held to the bitmap width.
    for (int x : {10, 50})
        UnicodeDrawText(px.data(), 400, 10, 3, u"awi p bb w", x, 0, 0x1234, huge, false);
    EXPECT_EQ(inked(), 0);
    // The same text placed inside must leave ink, or the zero above would also pass if nothing
    // were ever drawn.
    UnicodeDrawText(px.data(), 40, 10, 3, u"awi p bb w", 0, 0, 0x1234, huge, false);
    EXPECT_GT(inked(), 0);
    UnicodePopStyle();
}

TEST_F(UnifontTest, DamagedGlyphsAreRefusedAndReported)
{
    std::vector<uint8_t> f = kstest::UnifontFileBytes(BaseGlyphs());
    // Taken before anything is appended, because it is the offset of the first added glyph.
    const uint32_t size = static_cast<uint32_t>(f.size());
    // A header claiming 255 x 255 pixels with two bytes of bitmap after it.
    f.insert(f.end(), {0, 0, 255, 255, 0xFF, 0xFF});
    // Rows take whole bytes, so 255 x 255 pixels need 32 x 255 = 8160 bytes, far more than the
    // file has left.
    kstest::SetUnifontOffset(f, u'v', size);
    // A zero-size glyph right at the end is whole.
    f.insert(f.end(), {0, 0, 0, 0});
    kstest::SetUnifontOffset(f, u'e', size + 6);
    const uint32_t end = static_cast<uint32_t>(f.size());
    kstest::SetUnifontOffset(f, u'x', end + 10); // beyond the file
    // Two bytes remain where the header of offsets, width and height needs four.
    kstest::SetUnifontOffset(f, u'y', end - 2);  // header cut by the end
    ASSERT_TRUE(UnicodeSetFontBytes(0, f.data(), f.size()));
    // A refused glyph acts like a missing one: it is reported as absent and is 1 pixel wide.
    for (char16_t ch : {u'x', u'y', u'v'}) {
        EXPECT_FALSE(UnicodeHasGlyph(ch)) << char(ch);
        EXPECT_EQ(UnicodeCharWidth(ch), 1) << char(ch);
    }
    EXPECT_TRUE(UnicodeHasGlyph(u'e'));
    EXPECT_TRUE(reports.contains(KSReport::Error, "UnicodeGetGlyph: glyph 118 of font 0"));
    UnifontCanvas c(40, 20);
    UnicodeDrawLine(c.surface(), u"xyve", 0, 0, 0x1234, c.all());
    EXPECT_EQ(c.inked(), 0);
    // A file too short for its offset table is no font.
    std::vector<uint8_t> tiny(100, 0);
    EXPECT_FALSE(UnicodeSetFontBytes(1, tiny.data(), tiny.size()));
    UnicodeSetFont(1);
    EXPECT_EQ(UnicodeGetFont(), 0);
    EXPECT_TRUE(reports.contains(KSReport::Error, "too short for its offset table"));
}

// Names match without regard to case and only as a prefix of the text, so a trailing quote does no
// harm. A leading space or a shortened name gives -1.
TEST(UnicodeColours, ByName)
{
    struct Case {
        const char16_t* text;
        int want;
    } cases[] = {
        {u"BLACK", 0x0001},   {u"red", 0x7C00},        {u"Lime", 0x03E0},      {u"blue", 0x001F},
        {u"YELLOW", 0x7FE0},  {u"fuchsia", 0x7C1F},    {u"magenta", 0x7C1F},   {u"aqua", 0x03FF},
        {u"cyan", 0x03FF},    {u"white", 0x7BDE},      {u"darkred", 0x3C00},   {u"maroon", 0x3C00},
        {u"green", 0x01E0},   {u"darkgreen", 0x0168},  {u"navy", 0x000F},      {u"darkblue", 0x000F},
        {u"olive", 0x3DE0},   {u"darkyellow", 0x3DE0}, {u"purple", 0x3C0F},    {u"darkmagenta", 0x3C0F},
        {u"teal", 0x01EF},    {u"darkcyan", 0x01EF},   {u"gray", 0x3DEF},      {u"GREY", 0x3DEF},
        {u"redish\"", 0x7C00}, // anything after the name is ignored
        {u"re", -1},          {u"", -1},               {u"orange", -1},        {u" red", -1},
    };
    for (const Case& c : cases) {
        std::u16string t(c.text);
        EXPECT_EQ(UnicodeColorByName(c.text), c.want) << std::string(t.begin(), t.end());
    }
    EXPECT_EQ(UnicodeColorByName(nullptr), -1);
}

// Hex colours keep the top 5 bits of each channel: 0x08 >> 3 is 1, so "#080808" becomes 0x0421,
// and 0x07 drops to 0. Other text must begin with a digit and is read as a decimal colour value,
// such as 31744 for 0x7C00.
TEST(UnicodeColours, Parse)
{
    struct Case {
        const char16_t* text;
        int want;
    } cases[] = {
        {u"#FFFFFF", 0x7FFF}, {u"#ff0000", 0x7C00}, {u"#00ff00", 0x03E0}, {u"#0000FF", 0x001F},
        {u"#080808", 0x0421}, {u"#07", 0},          {u"123", 123},        {u"31744", 0x7C00},
        {u"5-", -5},          {u"1+2", 12},         {u"12ab", 12},        {u"-5", -1},
        {u"red", -1},         {u"", -1},
    };
    for (const Case& c : cases) {
        std::u16string t(c.text);
        EXPECT_EQ(UnicodeParseColor(c.text), c.want) << std::string(t.begin(), t.end());
    }
    EXPECT_EQ(UnicodeParseColor(nullptr), -1);
}

class UnifontInstallTest : public kstest::InstallTest {
protected:
    void SetUp() override
    {
        InstallTest::SetUp();
        UnicodeResetFontsForTesting();
    }
    void TearDown() override
    {
        // Fonts go before the base fixture is torn down, the reverse of SetUp. Without the reset
        // the next test would start with fonts loaded and never reach the first-use path.
        UnicodeResetFontsForTesting();
        InstallTest::TearDown();
    }
};

TEST_F(UnifontInstallTest, LoadsTheThreeFilesOnFirstUse)
{
    auto glyphs = BaseGlyphs();
    tmp.write("hd/unifont.mul", kstest::UnifontFileBytes(glyphs));
    // Each file lacks one more glyph than the one before, so a lookup reveals which file a font
    // came from. The upper-case name checks that the file is found whatever its case.
    glyphs.erase(u'a');
    tmp.write("hd/UNIFONT1.MUL", kstest::UnifontFileBytes(glyphs));
    glyphs.erase(u'b');
    tmp.write("hd/unifont2.mul", kstest::UnifontFileBytes(glyphs));
    FileManager::startup();
    EXPECT_FALSE(UnicodeFontsLoaded());
    // This lookup triggers the load, and FileManager must have been started by then.
    EXPECT_TRUE(UnicodeHasGlyph(u'a'));
    EXPECT_TRUE(UnicodeFontsLoaded());
    UnicodeSetFont(1);
    EXPECT_EQ(UnicodeGetFont(), 1);
    // Font 0 has this glyph, so a lookup does not fall back to it the way font selection does.
    EXPECT_FALSE(UnicodeHasGlyph(u'a'));
    EXPECT_TRUE(UnicodeHasGlyph(u'b'));
    UnicodeSetFont(2);
    EXPECT_FALSE(UnicodeHasGlyph(u'b'));
    EXPECT_TRUE(UnicodeHasGlyph(u'c'));
}

// Kept as a function so that EXPECT_EXIT can run both steps in its child process, where the exit
// does not end the test run.
void FirstGlyphLookup()
{
    FileManager::startup();
    UnicodeHasGlyph(u'a');
}

// Looking up a glyph in font 0 is enough to fail, since the first use loads all three files and
// the last one is absent.
TEST_F(UnifontInstallTest, AMissingFileIsFatal)
{
    tmp.write("hd/unifont.mul", kstest::UnifontFileBytes(BaseGlyphs()));
    tmp.write("hd/unifont1.mul", kstest::UnifontFileBytes(BaseGlyphs()));
    EXPECT_EXIT(FirstGlyphLookup(), ::testing::ExitedWithCode(1),
                "LoadUnicodeFont\\(\\): cannot open file '.*unifont2.mul'");
}

} // namespace
