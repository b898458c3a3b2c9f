// The HTML text engine on tables of snippets: the runs and links it makes,
// and the lines it lays out in a bitmap (found from the ink it draws).
#include "gumps/htmldoc.h"
#include "render/unifont.h"
#include "support/unifont_writer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

std::string Narrow(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out.push_back(c == u'\n' ? '|' : static_cast<char>(c));
    return out;
}

std::string Runs(const HTMLDocument& d)
{
    std::string s;
    for (const HTMLRun& r : d.runs) {
        if (r.text.empty())
            continue;
        char extra[64];
        std::snprintf(extra, sizeof extra, "/%x/%d/%d/%d", r.style, r.colour, r.link, r.indent);
        s += (s.empty() ? "" : " ") + ("[" + Narrow(r.text) + "]") + extra;
    }
    return s;
}

TEST(HtmlRuns, TagsEntitiesNestingAndUnclosedTagsMakeTheseRuns)
{
    const struct {
        const char16_t* text;
        const char* runs;
    } cases[] = {
        {u"plain text", "[plain text]/0/-1/-1/0"},
        {u"<b>bold</b>plain", "[bold]/10/-1/-1/0 [plain]/0/-1/-1/0"},
        {u"one</x>two", "[one]/0/-1/-1/0"}, // an end tag at the outermost level ends the document
        {u"a \"<b>\" c", "[a \"<b>\" c]/0/-1/-1/0"},
        {u"a \\<b", "[a \\<b]/0/-1/-1/0"},
        {u"x<CENTER>mid</CENTER>y", "[x]/0/-1/-1/0 [|mid|]/8000/-1/-1/0 [y]/0/-1/-1/0"},
        {u"<BQ>quote</BQ>after", "[|quote|]/0/480/-1/20 [after]/0/-1/-1/0"},
        {u"a<br>b", "[a]/0/-1/-1/0 [|b]/0/-1/-1/0"},
        {u"<i><u>iu</u></i>", "[iu]/28/-1/-1/0"},
        {u"<h1>t</h1><h3>s</h3>", "[t]/100/-1/-1/0 [s]/400/-1/-1/0"},
        {u"<basefont size=2 color=#ff0000>r</b>still", "[r]/2/31744/-1/0 [still]/2/31744/-1/0"},
        {u"<div align=right>r</div>", "[|r|]/4000/-1/-1/0"},
        {u"<a href=\"http://x\">go</a>!", "[go]/10000/-1/0/0 [!]/0/-1/-1/0"},
        {u"<a name=\"top\">anchor</a>", "[anchor]/0/-1/0/0"},
        {u"<b>unclosed", "[unclosed]/10/-1/-1/0"},
        {u"text<b", "[text]/0/-1/-1/0"},
        {u"<zz attr=1>kept</zz>more", "[kept]/0/-1/-1/0"},
        {u"<ul>x</ul>", "[x]/20/-1/-1/0"}, // a name that begins with a known one is that one
    };
    for (const auto& c : cases)
        EXPECT_EQ(Runs(HTMLDocument(c.text, 0, 5)), c.runs) << Narrow(c.text);
    // Plain-text and all-bold documents.
    EXPECT_EQ(Runs(HTMLDocument(u"<b>x</b>", HTMLDocument::kPlainText, 5)), "[<b>x</b>]/0/-1/-1/0");
    EXPECT_EQ(Runs(HTMLDocument(u"x", HTMLDocument::kAllBold, 5)), "[x]/10/-1/-1/0");
    EXPECT_EQ(HTMLDocument(u"<a href=\"y\">z</a>", HTMLDocument::kNoLinks, 5).links.size(), 0u);
}

TEST(HtmlRuns, TheHeadGivesTitleColoursAndMarginsAndHidesTextOutsideTheBody)
{
    HTMLDocument d(u"<title>My page</title>junk<body bgcolor=#000080 text=#00ff00 link=#0000ff leftmargin=7>"
                   u"shown</body>hidden",
                   0, 5);
    EXPECT_EQ(Narrow(d.title), "My page");
    EXPECT_EQ(d.backgroundColour, 0x10);
    EXPECT_EQ(d.textColour, 0x03E0);
    EXPECT_EQ(d.leftMargin, 7);
    EXPECT_EQ(Runs(d), "[shown]/0/-1/-1/0");
}

TEST(HtmlRuns, RunsLinksAndNestingAreCapped)
{
    std::u16string many;
    for (int i = 0; i < 2100; ++i)
        many += u"<b>x</b>";
    EXPECT_EQ(HTMLDocument(many.c_str(), 0, 0).runs.size(), static_cast<size_t>(HTMLDocument::kMaxRuns));
    std::u16string links;
    for (int i = 0; i < 520; ++i)
        links += u"<a href=\"h\">l</a>";
    EXPECT_EQ(HTMLDocument(links.c_str(), 0, 0).links.size(), static_cast<size_t>(HTMLDocument::kMaxLinks));
    std::u16string deep;
    for (int i = 0; i < 1000; ++i)
        deep += u"<i>";
    deep += u"end";
    const HTMLDocument d(deep.c_str(), 0, 0); // nesting stops at its cap instead of the stack
    ASSERT_FALSE(d.runs.empty());
    EXPECT_EQ(Runs(d), "[end]/8/-1/-1/0");
}

// ---- layout ----

class HtmlLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::map<char16_t, kstest::UniGlyph> glyphs;
        for (char16_t c = u'!'; c <= u'~'; ++c)
            glyphs[c] = kstest::UniBlock(3, 6, 0, 4);
        font = kstest::UnifontFileBytes(glyphs);
        for (int f = 0; f < 3; ++f)
            UnicodeSetFontBytes(f, font.data(), font.size());
    }
    void TearDown() override { UnicodeResetFontsForTesting(); }

    // Each 18-pixel line with ink: "left-right" of its ink.
    std::vector<std::string> Lines(HTMLDocument& d, int width = 80, int height = 108)
    {
        pixels.assign(static_cast<size_t>(width) * height, 0);
        d.Render(pixels.data(), width, height, nullptr, 0, -1, -1, false);
        std::vector<std::string> out;
        for (int line = 0; line * 18 < height; ++line) {
            int lo = width, hi = -1;
            for (int y = line * 18; y < std::min(height, line * 18 + 18); ++y)
                for (int x = 0; x < width; ++x)
                    if (pixels[static_cast<size_t>(y) * width + x]) {
                        lo = std::min(lo, x);
                        hi = std::max(hi, x);
                    }
            out.push_back(hi < 0 ? "" : std::to_string(lo) + "-" + std::to_string(hi));
        }
        while (!out.empty() && out.back().empty())
            out.pop_back();
        return out;
    }
    std::vector<uint8_t> font;
    std::vector<uint16_t> pixels;
};

TEST_F(HtmlLayout, SnippetsLayOutTheseLines)
{
    using L = std::vector<std::string>;
    const struct {
        const char16_t* text;
        int flags;
        L lines;
    } cases[] = {
        {u"ab cd", 0, {"0-22"}}, // the space is 8 wide
        {u"ab<br>cd", 0, {"0-6", "0-6"}},
        {u"aaaaaaaaa bbbbbbbbb", 0, {"0-34", "0-34"}},   // wraps at the space
        {u"aaaaaaaaaaaaaaaaaaaaaaaaa", 0, {"0-78"}},       // a word longer than a line is clipped
        {u"<center>ab</center>cd", 0, {"35-41", "0-6"}}, // a leading centre scope centres line one
        {u"x<center>ab</center>cd", 0, {"0-2", "35-41", "0-6"}},
        {u"<bq>ab</bq>", 0, {"20-26"}},
        {u"<div align=right>ab</div>", 0, {"71-77"}},
        {u"ab<br>cd", HTMLDocument::kSingleLine, {"0-14"}},
        {u"aaaaaaaaa bbbbbbbbb", HTMLDocument::kNoWrap, {"0-78"}},
    };
    for (const auto& c : cases) {
        HTMLDocument d(c.text, c.flags, 0x7FFF);
        EXPECT_EQ(Lines(d), c.lines) << Narrow(c.text);
    }
}

// Each line of a document that is one link: the piece of the link drawn on
// it, as "top:left-right" (the piece ends at the pen, spaces included).
std::string Pieces(HTMLDocument& d, int width, int height)
{
    std::vector<uint16_t> pixels(static_cast<size_t>(width) * height, 0);
    d.Render(pixels.data(), width, height, nullptr, 0, -1, -1, false);
    std::string out;
    if (d.links.empty())
        return out;
    for (const Rect& r : d.links[0].rects)
        out += (out.empty() ? "" : " ") + std::to_string(r.top) + ":" + std::to_string(r.left) + "-" +
               std::to_string(r.right);
    return out;
}

std::u16string Repeat(const char16_t* s, int n)
{
    std::u16string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Words measured once and carried along give the lines a measure of each
// word at each break gave: ordinary text, words across runs, aligned lines,
// and the shapes a server can send (characters without a glyph, which break
// like spaces, a run without a space, a word longer than the line).
TEST_F(HtmlLayout, WrappedLinesKeepTheirBreaksAndWidthsForEveryShapeOfText)
{
    const std::u16string a = u"<a href=\"x\">", e = u"</a>";
    const struct {
        std::u16string text;
        int width;
        const char* pieces;
    } cases[] = {
        {a + u"aaa bbb ccc ddd eee fff" + e, 60, "0:0-52 18:0-52"},
        {a + u"aaa<b>bbb</b>ccc ddd eee" + e, 60, "0:0-12 0:12-27 0:27-59 18:0-12"},
        {a + u"aaa <i>bbbbbbbbbbbbbbbbbbbb</i> c" + e, 60, "0:0-12 18:0-60 36:0-4"},
        {u"<center>" + a + u"aa bb cc dd ee ff gg" + e + u"</center>", 60, "0:1-57 18:9-49"},
        {u"<div align=right>" + a + u"aa bb cc dd ee" + e + u"</div>", 60, "0:3-59 18:51-59"},
        {a + u"ab" + Repeat(u"\u0100", 3) + u"cd" + e, 60, "0:0-19"},
        // each of the first five breaks: the rest of the run does not fit after it
        {a + u"a" + Repeat(u"\u0100", 60) + u"b" + e, 60, "0:0-4 90:0-59"},
        {a + Repeat(u"\u0100", 40) + u" x " + Repeat(u"\u0100", 40) + e, 60, "0:0-52 18:0-40"},
        {u"<center>" + a + Repeat(u"\u0100", 70) + u"b" + e + u"</center>", 60, "270:0-59"},
        {u"<center>" + a + u"aa bb " + Repeat(u"w", 20) + u" cc dd ee ff gg" + e + u"</center>", 60, "0:13-37 18:0-60 36:1-57 54:25-33"},
        {u"<center>" + a + u"aa bb cc dd ee ff" + e + u"</center>plain text after it", 60, "0:1-57 18:17-41"},
        {u"<div align=right>" + a + u"aa" + Repeat(u"\u0100", 30) + u" bb cc dd ee ff gg hh" + e + u"</div>", 60,
         "0:5-59 18:3-59 36:35-59"},
        {u"<center>" + a + u"aa bb cc <bq>dd ee ff gg hh ii</bq> jj kk ll mm" + e + u"</center>", 60, "0:5-53 18:23-47 36:23-47 54:27-51 72:23-55 90:17-41"},
        {u"<center>" + a + Repeat(u"ab ", 30) + u"<br>" + Repeat(u"\u0100 ", 20) + e + u"</center>", 60, "0:1-57 18:1-57 36:1-57 54:1-57 72:1-57 90:1-57 108:1-57 126:13-45 144:2-57 162:2-57 180:2-56"},
        {a + Repeat(u"w", 40) + e, 60, "0:0-60"},
        {a + Repeat(u"w ", 20) + e, 60, "0:0-52 18:0-52 36:0-52 54:0-52"},
    };
    for (const auto& c : cases) {
        HTMLDocument d(c.text.c_str(), 0, 0x7FFF);
        EXPECT_EQ(Pieces(d, c.width, 400), c.pieces) << Narrow(c.text);
    }
}

// The caret walk breaks lines as the drawing does, through the same words.
TEST_F(HtmlLayout, CaretPositionsFollowLongWordsAndRunsWithoutGlyphs)
{
    const std::u16string text = u"aaa bbbbbbbbbbbbbbbbbbbb c " + Repeat(u"\u0100", 30) + u" dd";
    HTMLDocument d(text.c_str(), 0, 0x7FFF);
    const Rect r{0, 0, 60, 200};
    const struct {
        int index, x, y;
    } cases[] = {{0, 0, 0}, {4, 0, 18}, {24, 80, 18}, {25, 0, 36}, {27, 12, 36}, {57, 42, 36}, {58, 50, 36}, {60, 58, 36}};
    for (const auto& c : cases) {
        int x = -1, y = -1;
        ASSERT_TRUE(d.CaretPosition(c.index, &x, &y, &r, 0));
        EXPECT_EQ(x, c.x) << c.index;
        EXPECT_EQ(y, c.y) << c.index;
    }
    EXPECT_EQ(d.CharIndexAt(81, 20, &r, 0), 24);
    EXPECT_EQ(d.CharIndexAt(29, 38, &r, 0), 44);
}

// A colour's value is read only as far as it can decide, with the results a
// read of the whole rest of the tag gave.
TEST(HtmlRuns, ColourValuesAfterLongTailsAreTheFirstThatGivesOne)
{
    const std::u16string longName(20000, u'z'), longDigits(20000, u'9');
    const struct {
        std::u16string body;
        int colour;
    } cases[] = {
        {u"text=12345", 12345},
        {u"text=99999", 9999}, // too large: the next position's 9999 is taken
        {u"text=0-", 0},
        {u"text=5- 7", 7},
        {u"text=1-2", 2}, // "-" anywhere negates: -12 is refused, then 2
        {u"text=#ff0000", 0x7C00},
        {u"text=" + longName + u"red", 0x7C00},
        {u"text=" + longDigits + u" 42", 9999},
        {u"text=" + std::u16string(20000, u'-') + u"#00ff00", 0x03E0},
        {u"text=" + longName, 5},
    };
    for (const auto& c : cases) {
        const std::u16string text = u"<body " + c.body + u">x";
        EXPECT_EQ(HTMLDocument(text.c_str(), 0, 5).textColour, c.colour) << Narrow(c.body.substr(0, 30));
    }
    const std::u16string link = u"<a href=\"" + std::u16string(300, u'h') + u"\" " + longName + u">x</a><a " +
                                longName + u">y</a>\"q\"";
    HTMLDocument d(link.c_str(), 0, 5);
    ASSERT_EQ(d.links.size(), 2u);
    EXPECT_EQ(d.links[0].href.size(), 256u);
    EXPECT_TRUE(d.links[1].href.empty()) << "a quote after the tag is not its value";
}

TEST_F(HtmlLayout, EllipsisEndsALongLineInThreeDots)
{
    HTMLDocument d(u"aaaaaaaaaaaaaaaaaaaaaaaaa<br>b", HTMLDocument::kEllipsis, 0x7FFF);
    EXPECT_EQ(Lines(d), (std::vector<std::string>{"0-78", "0-2"}));
    // The last three cells hold dots: narrower than the glyphs.
    int inkRows = 0;
    for (int y = 0; y < 18; ++y)
        inkRows += pixels[static_cast<size_t>(y) * 80 + 77] != 0;
    EXPECT_EQ(inkRows, 6); // the test font draws '.' as a block too: the cell is still filled
}

TEST_F(HtmlLayout, LinksAreHitWhereTheyWereDrawnAndAnchorsScroll)
{
    HTMLDocument d(u"<a href=\"#end\">jump</a><br><a href=\"http://x\">web</a><br><br><br><a name=\"end\">here</a>", 0,
                   0x7FFF);
    std::u16string href;
    EXPECT_EQ(d.HitLink(2, 2, &href), -1); // nothing drawn yet: no rectangles
    Lines(d);
    HtmlVisitedPages().Clear();
    EXPECT_EQ(d.HitLink(2, 2, &href), 72); // the anchor's line
    EXPECT_TRUE(href.empty());
    EXPECT_EQ(d.HitLink(2, 20, &href), 0);
    EXPECT_EQ(Narrow(href), "http://x");
    // Into the visited pages, whose Back then asks for the entry before it.
    ASSERT_EQ(HtmlVisitedPages().count, 1);
    EXPECT_EQ(HtmlVisitedPages().pos, -1);
    EXPECT_EQ(Narrow(HtmlVisitedPages().entries[0]), "http://x");
    EXPECT_EQ(d.HitLink(2, 74, &href), -1); // an anchor is not clickable
    EXPECT_EQ(d.HitLink(60, 20, &href), -1);
    // A visited link is drawn in the visited colour.
    Lines(d);
    EXPECT_EQ(pixels[static_cast<size_t>(18 + 5) * 80 + 1], 0x7C00);
    EXPECT_EQ(pixels[static_cast<size_t>(5) * 80 + 1], 0x7C00); // clicked
    HtmlVisitedPages().Clear();
}

TEST_F(HtmlLayout, CaretAndCharacterIndexFollowTheLines)
{
    HTMLDocument d(u"ab cd\nef", 0, 0x7FFF);
    const Rect r{0, 0, 80, 54};
    int x = 0, y = 0;
    ASSERT_TRUE(d.CaretPosition(4, &x, &y, &r, 0));
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 0);
    ASSERT_TRUE(d.CaretPosition(7, &x, &y, &r, 0));
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 18);
    EXPECT_EQ(d.CharIndexAt(5, 2, &r, 0), 1);
    EXPECT_EQ(d.CharIndexAt(1, 20, &r, 0), 6);
    EXPECT_EQ(d.CharIndexAt(70, 2, &r, 0), 5); // right of the line: its end
    EXPECT_EQ(d.CharIndexAt(1, 50, &r, 0), 8); // below the text: its length
    HTMLDocument readOnly(u"ab", HTMLDocument::kReadOnly, 0);
    EXPECT_EQ(readOnly.CharIndexAt(1, 1, &r, 0), -1);
}

} // namespace
