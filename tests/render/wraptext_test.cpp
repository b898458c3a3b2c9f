/*
 * Checks how the bitmap font code wraps text, measures it, draws it and maps character positions
 * to pixels. WrapTest loads one made-up font with simple glyph sizes, so expected widths and
 * heights can be added up by hand. Its Lines helper runs FontWrapCursor directly and serves as the
 * reference for the FontManager functions. A randomised test then holds measuring, drawing and the
 * cursor to the same line breaks.
 */
#include "render/wraptext.h"

#include "os/message_box.h"
#include "report/report.h"
#include "render/font.h"
#include "support/fonts_writer.h"
#include "support/report_capture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using kstest::SolidGlyph;

// Font 0: "a".."z" 4 wide, 8 high with descent 1 ("y": 10 high, descent 3);
// space 2 wide; "W" 30 wide; "M" 10 wide.
class WrapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KSReport::resetForTesting();
        // Answers message boxes at once, so that an error path cannot leave the test waiting for a
        // user.
        os::SetMessageBoxHook([](const os::BoxRequest&) { return os::BoxAnswer::Ok; });
        kstest::FontSpec f;
        // The colour carries the character code, which lets a drawn pixel show which letter it
        // belongs to. "y" is replaced after the loop, so that order matters.
        for (int c = 'a'; c <= 'z'; ++c)
            f.glyphs[c] = SolidGlyph(4, 8, 1, static_cast<uint16_t>(0x100 + c));
        f.glyphs['y'] = SolidGlyph(4, 10, 3, 0x100 + 'y');
        f.glyphs[' '] = SolidGlyph(2, 1, 0, 0);
        f.glyphs['W'] = SolidGlyph(30, 8, 1, 0x100 + 'W');
        f.glyphs['M'] = SolidGlyph(10, 8, 1, 0x100 + 'M');
        file = kstest::FontsFileBytes({f});
        FontManager::LoadFontsFromBytes(file.data(), file.size());
    }
    void TearDown() override
    {
        FontManager::shutdown();
        os::SetMessageBoxHook(nullptr);
        KSReport::resetForTesting();
    }

    // Collects the lines the cursor yields, each copied into a string of its own before the next
    // call reuses line.
    static std::vector<std::string> Lines(const std::string& text, int width, int indent = 0)
    {
        FontWrapCursor cursor(*FontManager::GetFont(0), text.c_str(), static_cast<int>(text.size()), width, indent);
        FontWrapCursor::Line line;
        std::vector<std::string> out;
        while (cursor.next(line)) {
            out.emplace_back(line.text, static_cast<size_t>(line.length));
            // Stops a cursor that no longer consumes text, so the test fails instead of hanging.
            if (out.size() > 1000)
                break;
        }
        return out;
    }

    std::vector<uint8_t> file;
    kstest::ReportCapture reports;
};

using V = std::vector<std::string>;

// A line breaks when the next character would pass the width, at the last usable space or else
// before that character. In "ab  cd" at 9, "ab" takes 8 and the space would make 10. One space is
// dropped, and " c" keeps the other because a space at index 0 is no candidate. Even empty text
// yields one line.
TEST_F(WrapTest, BreaksAtSpacesPastIndexOneAndInsideLongWords)
{
    struct Case {
        const char* text;
        int width;
        V lines;
    } cases[] = {
        {"a b", 4, {"a", "b"}},                 // a space at index 1 is no candidate
        {"ab cd", 10, {"ab", "cd"}},            // a line may be exactly the width
        {"ab cd", 9, {"ab", "cd"}},
        {"abc de", 13, {"abc", "de"}},
        {"abcdef", 10, {"ab", "cd", "ef"}},     // no space: broken before the overflowing letter
        {"Wab", 10, {"Wab"}},                   // a first character wider than the width: one line
        {"abW", 10, {"ab", "W"}},
        {"ab  cd", 9, {"ab", " c", "d"}},       // only one space is skipped
        {"abc ", 12, {"abc", ""}},
        {"", 10, {""}},
        {"ab cd", 100, {"ab cd"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Lines(c.text, c.width), c.lines) << '"' << c.text << "\" in " << c.width;
}

TEST_F(WrapTest, ContinuationLinesCarryTheIndent)
{
    // The indent is made of spaces and counts against the width: "  cd" takes 2 x 2 + 8 = 12 of
    // the 14 pixels. The first line gets none.
    EXPECT_EQ(Lines("ab cd ef", 14, 2), (V{"ab", "  cd", "  ef"}));
    EXPECT_EQ(Lines("ab cd ef", 14, 0), (V{"ab", "cd", "ef"}));
}

TEST_F(WrapTest, AnIndentWiderThanTheWidthStillConsumesTextEveryLine)
{
    // Ten spaces of 2 pixels in a width of 8: every line takes one letter.
    V lines = Lines("abcdefgh", 8, 10);
    // The first line holds two letters, and the other six take a line each.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "ab");
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], std::string(10, ' ') + static_cast<char>('b' + i)) << i;
    // A huge indent is bounded by the line buffer.
    std::string longText(254, 'a');
    // At most kMaxIndent spaces plus the one letter that a line must consume.
    for (const std::string& l : Lines(longText, 8, 1000000))
        EXPECT_LE(l.size(), static_cast<size_t>(FontWrapCursor::kMaxIndent + 1));
    std::vector<uint16_t> px(64 * 64);
    EXPECT_GT(FontManager::DrawstringBuf(0, 0, 0, 0, longText.c_str(), 8, px.data(), 64, 64, {0, 0, 64, 64}, 500, 0,
                                         false),
              0);
    int w = 0, h = 0, b = 0;
    EXPECT_EQ(FontManager::CalcInfoWrap(0, longText.c_str(), 8, &w, &h, &b, 300), 1);
    EXPECT_GT(h, 0);
}

TEST_F(WrapTest, DrawstringBufAddsLineStepsOrLineHeights)
{
    std::vector<uint16_t> px(100 * 60);
    const Rect clip{0, 0, 100, 60};
    // Lines "ab", "cy", "ef" in a width of 10: heights 8, 10 (y descends 3), 8.
    EXPECT_EQ(FontManager::DrawstringBuf(0, 0, 0, 0, "ab cy ef", 10, px.data(), 100, 60, clip, 0, 0, false), 26);
    // A line step replaces the heights: 3 x 15 = 45.
    EXPECT_EQ(FontManager::DrawstringBuf(0, 0, 0, 0, "ab cy ef", 10, px.data(), 100, 60, clip, 0, 15, false), 45);
    int w = 0, h = 0, b = 0;
    EXPECT_EQ(FontManager::CalcInfoWrap(0, "ab cy ef", 10, &w, &h, &b, 0), 1);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 26);
    EXPECT_EQ(b, 6);
    // A font that is not loaded or a null text gives 0, which CalcInfoWrap also returns for a bad
    // font.
    EXPECT_EQ(FontManager::DrawstringBuf(0, 0, 5, 0, "ab", 10, px.data(), 100, 60, clip, 0, 0, false), 0);
    EXPECT_EQ(FontManager::DrawstringBuf(0, 0, 0, 0, nullptr, 10, px.data(), 100, 60, clip, 0, 0, false), 0);
    EXPECT_EQ(FontManager::CalcInfoWrap(25, "ab", 10, &w, &h, &b, 0), 0);
}

TEST_F(WrapTest, LinesAreDrawnOnTheirBaselinesAndCentredInTheWrapWidth)
{
    std::vector<uint16_t> px(120 * 30);
    auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * 120 + x]; };
    // "ab" then "cd": line 1 rows 0..7, line 2 rows 8..15 (baseline offset 6).
    FontManager::DrawstringBuf(0, 0, 0, 0, "ab cd", 10, px.data(), 120, 30, {0, 0, 120, 30}, 0, 0, false);
    EXPECT_EQ(at(0, 0), 0x100 + 'a');
    EXPECT_EQ(at(0, 7), 0x100 + 'a');
    EXPECT_EQ(at(0, 8), 0x100 + 'c');
    EXPECT_EQ(at(4, 15), 0x100 + 'd');
    EXPECT_EQ(at(0, 16), 0);

    // A 40-pixel line in a 100-pixel wrap starts 30 pixels in, whatever the clip.
    std::fill(px.begin(), px.end(), 0);
    // Ten letters make 40 pixels, so the text starts at 5 + (100 - 40) / 2 = 35 and its last pixel
    // is at 74.
    FontManager::DrawstringBuf(5, 0, 0, 0, "abcdefghij", 100, px.data(), 120, 30, {0, 0, 120, 30}, 0, 0, true);
    EXPECT_EQ(at(34, 3), 0);
    EXPECT_EQ(at(35, 3), 0x100 + 'a');
    EXPECT_EQ(at(74, 3), 0x100 + 'j');
    EXPECT_EQ(at(75, 3), 0);
}

TEST_F(WrapTest, CalcInfoWrapAgreesWithDrawstringBufOnRandomTexts)
{
    // The fixed seed repeats the same texts on every run, so a failure can be reproduced.
    std::mt19937 rng(1234);
    const char alphabet[] = "abcy   MW";
    std::vector<uint16_t> px(80 * 80);
    for (int round = 0; round < 400; ++round) {
        std::string text;
        // Every tenth round allows up to 300 characters, so some texts can exceed the 254 that are
        // kept.
        const int len = std::uniform_int_distribution<int>(0, round % 10 == 0 ? 300 : 40)(rng);
        // The alphabet holds three spaces to make breaks frequent, and the - 1 leaves out its
        // terminating zero.
        for (int i = 0; i < len; ++i)
            text += alphabet[rng() % (sizeof alphabet - 1)];
        const int width = std::uniform_int_distribution<int>(0, 60)(rng);
        const int indent = std::uniform_int_distribution<int>(0, 25)(rng);
        int w = -1, h = -1, b = -1;
        ASSERT_EQ(FontManager::CalcInfoWrap(0, text.c_str(), width, &w, &h, &b, indent), 1);
        const int drawnHeight = FontManager::DrawstringBuf(0, 0, 0, 0, text.c_str(), width, px.data(), 80, 80,
                                                           {0, 0, 80, 80}, indent, 0, false);
        // With a line step of 1 the returned height is the number of lines.
        const int drawnLines = FontManager::DrawstringBuf(0, 0, 0, 0, text.c_str(), width, px.data(), 80, 80,
                                                          {0, 0, 80, 80}, indent, 1, false);
        // The cursor is handed the shortened text because FontManager cuts at 254 characters
        // before wrapping.
        const std::string cut = text.substr(0, 254);
        EXPECT_EQ(h, drawnHeight) << '"' << text << "\" " << width << "/" << indent;
        EXPECT_EQ(static_cast<size_t>(drawnLines), Lines(cut, width, indent).size()) << '"' << text << '"';
        int widest = 0;
        for (const std::string& l : Lines(cut, width, indent))
            widest = std::max(widest, FontManager::GetStringWidthN(0, 1000, l.c_str()));
        EXPECT_EQ(w, widest);
    }
}

// Returns the index of the last character on the first line, or -1 if there is no wrap. For "ab cd
// ef" in 20, "ab cd " fills exactly 20 and "e" would pass it, so the line ends at index 4, before
// the second space.
TEST_F(WrapTest, FindWrapPosition)
{
    struct Case {
        const char* text;
        int width, want;
    } cases[] = {
        {"ab cd", 100, -1}, {"ab cd", 10, 1}, {"abcdef", 10, 1}, {"a b", 4, 0},
        {"ab cd ef", 20, 4},   // the last candidate before the width is passed
        {"Wab", 10, -1},       // a first character wider than the width
        {"", 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FontManager::FindWrapPosition(0, c.text, c.width), c.want) << c.text << " in " << c.width;
    EXPECT_EQ(FontManager::FindWrapPosition(0, nullptr, 10), -1);
}

TEST_F(WrapTest, EndPositionsInTheWrappedLayout)
{
    // "ab cd" in 10: "ab" (height 8) then "cd"; index 2 is the dropped space.
    struct Case {
        int position, x, y;
    } cases[] = {{0, 0, 0}, {1, 4, 0}, {2, 8, 0}, {3, 0, 8}, {4, 4, 8}, {5, 8, 8}, {50, 8, 8}, {-3, 0, 0}};
    // Positions are clamped to the text, so 50 lands at its end and -3 at its start.
    for (const Case& c : cases) {
        int x = -1, y = -1;
        FontManager::GetStringWrapEndXY(0, c.position, "ab cd", 10, &x, &y);
        EXPECT_EQ(x, c.x) << c.position;
        EXPECT_EQ(y, c.y) << c.position;
    }
    // The logged size counts the terminating zero: 5 + 1 = 6.
    EXPECT_TRUE(reports.saw(KSReport::Message, "FontManager::GetStringWrapEndXY - msg is 6 bytes\n"));
    int x = -1, y = -1;
    // A font that is not loaded still sets both outputs, to 0.
    FontManager::GetStringWrapEndXY(9, 3, "ab cd", 10, &x, &y);
    EXPECT_EQ(x + y, 0);
}

TEST_F(WrapTest, FitStringInBox)
{
    // The last two arguments are the box size. With a height of 7 the second line, starting at y
    // 8, is out, so the result is 2, the end of "ab".
    EXPECT_EQ(FontManager::FitStringInBox(0, "ab cd", 10, 100, 100), 5); // the whole text fits
    EXPECT_EQ(FontManager::FitStringInBox(0, "ab cd", 10, 4, 100), 4);  // "cd" up to its second letter
    EXPECT_EQ(FontManager::FitStringInBox(0, "ab cd", 10, 8, 7), 2);    // only the first line
    EXPECT_EQ(FontManager::FitStringInBox(0, "abcd", 100, 3, 100), 0);  // not even one letter
    EXPECT_EQ(FontManager::FitStringInBox(0, "ab", 10, -1, 100), 0);
    EXPECT_EQ(FontManager::FitStringInBox(3, "ab", 10, 100, 100), 0);
    EXPECT_EQ(FontManager::FitStringInBox(0, nullptr, 10, 100, 100), 0);
}

TEST_F(WrapTest, LongTextsAreCutWithALog)
{
    std::string text(300, 'a');
    std::vector<uint16_t> px(64 * 64);
    FontManager::DrawstringBuf(0, 0, 0, 0, text.c_str(), 40, px.data(), 64, 64, {0, 0, 64, 64}, 0, 1, false);
    int w = 0, h = 0, b = 0;
    FontManager::CalcInfoWrap(0, text.c_str(), 40, &w, &h, &b, 0);
    // 25 full lines and one of 4 letters make 26.
    EXPECT_EQ(h, 8 * 26); // 254 letters, 10 per line
    int x = 0, y = 0;
    FontManager::GetStringWrapEndXY(0, 300, text.c_str(), 40, &x, &y);
    // Position 300 is clamped to the cut text, so it falls after the 4 letters of the last line: x
    // 4 x 4 = 16, y 25 x 8 = 200.
    EXPECT_EQ(x, 16);
    EXPECT_EQ(y, 8 * 25);
    EXPECT_TRUE(reports.saw(KSReport::Message, "FontManager::DrawstringBuf - OVERFLOW: msg is 301 bytes\n"));
    EXPECT_TRUE(reports.saw(KSReport::Message, "FontManager::CalcInfoWrap - OVERFLOW: msg is 301 bytes\n"));
    EXPECT_TRUE(reports.saw(KSReport::Message, "FontManager::GetStringWrapEndXY - OVERFLOW: msg is 301 bytes\n"));
}

} // namespace
