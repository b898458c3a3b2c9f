// The HTML box as the player uses it: clicks into an editable box, typing,
// the single-line limit, anchor links that scroll and web links that open
// the browser.
#include "gumps/gumpmgr.h"
#include "gumps/htmlbox.h"
#include "os/messages.h"
#include "app/wndproc.h"
#include "render/graphic.h"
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
    // A key pressed with the modifiers held, taken from the message queue as
    // the main loop takes it.
    static void Key(uint32_t virtualKey, uint32_t mods = 0)
    {
        os::Message m;
        m.id = os::msg::KeyDown;
        m.wParam = virtualKey;
        m.lParam = 1;
        m.mods = mods;
        os::PostMessage(m);
        os::Message taken;
        ASSERT_TRUE(os::PeekMessage(taken));
        MainWndProc(taken);
    }
    std::vector<uint8_t> font;
    Window* under = nullptr;
};

enum : uint32_t { kEnd = 0x23, kHome = 0x24, kLeft = 0x25, kUp = 0x26, kRight = 0x27, kDown = 0x28, kInsert = 0x2D,
                  kDelete = 0x2E };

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
    DrawFrame(); // the text is laid out for its first picture
    EXPECT_GT(box->scrollRange, 100);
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

// Shift with the arrows and Home/End selects, Shift+Delete cuts the
// selection, Shift+Insert pastes it in another box, and Up and Down keep the
// column on the line above or below.
TEST_F(HTMLBoxTest, ShiftSelectsDeleteCutsInsertPastesAndUpDownChangeLines)
{
    HTMLBox* box = Box(0x2000, u"", 200, 100);
    Click(30, 30);
    Type("abcd");
    Char(13);
    Type("efgh");
    Char(13);
    Type("ij");
    ASSERT_EQ(Text(box), "abcd\nefgh\nij");

    Key(kHome);
    EXPECT_EQ(box->caret, 0);
    Key(kRight);
    Key(kRight, os::kModShift);
    Key(kRight, os::kModShift);
    EXPECT_EQ(box->caret, 1);
    EXPECT_EQ(box->selectionEnd, 3);
    Key(kLeft, os::kModShift);
    EXPECT_EQ(box->selectionEnd, 2);
    Key(kRight, os::kModShift);
    Key(kDelete, os::kModShift);
    EXPECT_EQ(Text(box), "ad\nefgh\nij");
    EXPECT_EQ(box->caret, 1);
    EXPECT_EQ(box->selectionEnd, 1);
    EXPECT_EQ(HTMLBox::clipboard, u"bc");

    // Down from column 1 of the first line lands at column 1 of the next,
    // and again on the last; below the last line the caret stays.
    Key(kDown);
    EXPECT_EQ(box->caret, 4);
    Key(kDown);
    EXPECT_EQ(box->caret, 9);
    Key(kUp);
    EXPECT_EQ(box->caret, 4);
    Key(kDown, os::kModShift); // Shift moves only the selection's end
    EXPECT_EQ(box->caret, 4);
    EXPECT_EQ(box->selectionEnd, 9);
    Key(kDelete); // without Shift a selection is deleted, not cut
    EXPECT_EQ(Text(box), "ad\nej");
    EXPECT_EQ(HTMLBox::clipboard, u"bc");
    Key(kEnd, os::kModCtrl); // Ctrl is no Shift: the caret goes along
    EXPECT_EQ(box->caret, 5);
    EXPECT_EQ(box->selectionEnd, 5);
    Key(kHome, os::kModShift);
    EXPECT_EQ(box->caret, 5);
    EXPECT_EQ(box->selectionEnd, 0);

    // The cut text goes into another box; Insert without Shift does nothing.
    HTMLBox* other = Box(0x2000, u"", 200, 40);
    other->Resize(HTMLBoxPlace{20, 150, 200, 40});
    Click(30, 160);
    ASSERT_EQ(CGumpManager::GetFocusGump(), other);
    Type("xy");
    Key(kLeft);
    Key(kInsert);
    EXPECT_EQ(Text(other), "xy");
    Key(kInsert, os::kModShift);
    EXPECT_EQ(Text(other), "xbcy");
    EXPECT_EQ(other->caret, 3);
    HTMLBox::clipboard.clear();
    Key(kInsert, os::kModShift); // an empty cut buffer inserts nothing
    EXPECT_EQ(Text(other), "xbcy");
}

TEST_F(HTMLBoxTest, ATransparentBoxShowsWhatLiesUnderIt)
{
    Box(0x2086, u"x", 40, 20);
    DrawFrame();
    EXPECT_EQ(Screen(20 + 30, 20 + 10), 0x0421);
    EXPECT_EQ(Screen(20 + 1, 20 + 8), 0x7FFF); // the ink of "x"
}

} // namespace
