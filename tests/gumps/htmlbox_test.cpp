// The HTML box as the player uses it: clicks into an editable box, typing,
// the single-line limit, anchor links that scroll and web links that open
// the browser.
#include "gumps/gumpmgr.h"
#include "gumps/htmlbox.h"
#include "render/rle.h"
#include "render/unifont.h"
#include "control_test_util.h"
#include "support/control_fixture.h"
#include "support/fake_browser.h"
#include "support/unifont_writer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using gtest_controls::Window;

class HTMLBoxTest : public kstest::ControlFixture {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        std::map<char16_t, kstest::UniGlyph> glyphs;
        for (char16_t c = u'!'; c <= u'~'; ++c)
            glyphs[c] = kstest::UniBlock(3, 6, 0, 5);
        font = kstest::UnifontFileBytes(glyphs);
        for (int f = 0; f < 3; ++f)
            UnicodeSetFontBytes(f, font.data(), font.size());
        for (int a = 0; a < 9; ++a)
            AddArt(3000 + a, 6, 6, 0x4210);
        for (int a : {250, 251, 252, 253, 256})
            AddArt(a, 10, 10, 0x6318);
        AddArt(254, 10, 8, 0x3DEF);
        UseArts();
        under = new Window(0, 0, 320, 240);
    }
    void TearDown() override
    {
        ControlFixture::TearDown();
        UnicodeResetFontsForTesting();
    }
    HTMLBox* Box(int style, const char16_t* text, int w = 100, int h = 60)
    {
        auto* box = new HTMLBox(under, 3, style, 0, 1);
        box->SetText(text, 0x7FFF);
        box->Resize(HTMLBoxPlace{20, 20, w, h});
        return box;
    }
    static std::string Text(HTMLBox* b)
    {
        std::string s;
        for (char16_t c : b->Document()->runs[0].text)
            s.push_back(static_cast<char>(c));
        return s;
    }
    std::vector<uint8_t> font;
    Window* under = nullptr;
};

TEST_F(HTMLBoxTest, AClickEmptiesThePlaceholderAndTypingEditsTheText)
{
    HTMLBox* box = Box(0x2000, u"Type here");
    Click(30, 30);
    EXPECT_EQ(box->caret, 0);
    EXPECT_EQ(CGumpManager::GetFocusGump(), box);
    EXPECT_EQ(Text(box), "");
    Type("abc");
    Char(8);
    Type("d");
    EXPECT_EQ(Text(box), "abd");
    EXPECT_EQ(box->caret, 3);
    Char(13); // a newline in a box of many lines
    Type("e");
    EXPECT_EQ(Text(box), "abd\ne");
}

TEST_F(HTMLBoxTest, ASingleLineBoxStopsTypingAboveAHundredCharacters)
{
    HTMLBox* box = Box(0x2001, u"");
    box->placeholder = 0;
    box->BeginEdit();
    for (int i = 0; i < 110; ++i)
        box->HandleKey('x');
    EXPECT_EQ(Text(box).size(), 101u); // the 101st is still taken
    box->HandleKey(13);
    EXPECT_EQ(Text(box).size(), 101u);
}

TEST_F(HTMLBoxTest, AReadOnlyBoxTakesNoCaretAndAnAnchorLinkScrolls)
{
    std::u16string text = u"<a href=\"#end\">jump</a>";
    for (int i = 0; i < 5; ++i)
        text += u"<br>line";
    text += u"<br><a name=\"end\">end</a>";
    for (int i = 0; i < 10; ++i)
        text += u"<br>line";
    HTMLBox* box = Box(0x2002, text.c_str());
    EXPECT_GT(box->scrollRange, 100);
    DrawFrame();
    Click(20 + 8, 20 + 8); // on "jump"
    EXPECT_EQ(box->caret, -1);
    EXPECT_EQ(CGumpManager::GetFocusGump(), nullptr);
    EXPECT_EQ(box->scrollOffset, 6 + 6 * 18); // the anchor's line at the top of the text
    box->OnScrollStep(0, nullptr);
    EXPECT_EQ(box->scrollOffset, 6 + 5 * 18);
}

TEST_F(HTMLBoxTest, AWebLinkOpensItsAddressInTheBrowserAndNothingElseDoes)
{
    const struct {
        const char16_t* text;
        const char* opened; // "" : nothing starts
    } cases[] = {
        {u"<a href=\"https://example.org/a b\">go</a>", ""}, // a space: refused
        {u"<a href=\"https://example.org/page\">go</a>", "https://example.org/page\n"},
        {u"<a href=\"file:///etc/passwd\">go</a>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opened);
        kstest::FakeBrowser browser;
        HTMLBox* box = Box(0x2002, c.text);
        DrawFrame();
        Click(20 + 8, 20 + 8); // on "go"
        EXPECT_EQ(browser.Received(), c.opened);
        delete box;
    }
}

TEST_F(HTMLBoxTest, ATransparentBoxShowsWhatLiesUnderIt)
{
    Box(0x2086, u"x", 40, 20);
    DrawFrame();
    EXPECT_EQ(Screen(20 + 30, 20 + 10), 0x0421);
    EXPECT_EQ(Screen(20 + 1, 20 + 8), 0x7FFF); // the ink of "x"
}

} // namespace
