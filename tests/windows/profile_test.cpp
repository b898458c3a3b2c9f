// A profile as a player opens and edits it: the paperdoll asks for it, the
// server's 0xB8 opens the window, the player's own text is typed into and
// goes back as the window closes; another character's profile stays as it is.
#include "windows/profile.h"

#include "gumps/thumb.h"
#include "support/golden.h"
#include "os/messages.h"
#include "app/wndproc.h"
#include "render/unifont.h"
#include "support/unifont_writer.h"
#include "windows/window_fixture.h"
#include "core/app.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using kstest::ServerPacket;
using kstest::U32;
using Bytes = std::vector<uint8_t>;

// Opens profiles through the server's packet and edits them through window messages, so the tests
// cover the same path a player's input takes.
class ProfileTest : public kstest::WindowWorld {
protected:
    void SetUp() override
    {
        WindowWorld::SetUp();
        RegisterProfilePacketHandler();
        std::map<char16_t, kstest::UniGlyph> glyphs;
        for (char16_t c = u'!'; c < 0x7F; ++c)
            glyphs[c] = kstest::UniBlock(5, 8);
        // The space is outside the loop's range, which starts at '!', and gets an empty block so
        // that it draws nothing.
        glyphs[u' '] = kstest::UniBlock(0, 0);
        unifont = kstest::UnifontFileBytes(glyphs);
        // Fonts 0 to 2 share one set of bytes, so line breaks come out the same in whichever of
        // them a text is drawn.
        for (int f = 0; f < 3; ++f)
            UnicodeSetFontBytes(f, unifont.data(), unifont.size());
    }
    void TearDown() override
    {
        CGumpManager::CloseAllGumps();
        UnicodeResetFontsForTesting();
        WindowWorld::TearDown();
    }
    // Builds the server's packet: the title in single bytes, then the fixed text and the player's
    // own text in 16-bit units. Each of the three ends with a zero of its own width, and an empty
    // text is just that zero.
    static ServerPacket Profile(uint32_t serial, const char* title, const std::u16string& fixed,
                                const std::u16string& own)
    {
        ServerPacket p(0xB8);
        p.u32(serial);
        for (const char* c = title; *c; ++c)
            p.u8(static_cast<uint8_t>(*c));
        p.u8(0);
        for (const std::u16string* t : {&fixed, &own}) {
            for (char16_t c : *t)
                p.u16(c);
            p.u16(0);
        }
        return p;
    }
    CProfileGump* Find(uint32_t serial)
    {
        // The type is checked before the cast, since the list holds gumps of other kinds. Matching
        // the serial as well lets two profiles be open at once.
        for (CGump* g = CGumpManager::gumpList; g; g = g->next)
            if (g->IsProfileGump() && static_cast<CProfileGump*>(g)->serial == serial)
                return static_cast<CProfileGump*>(g);
        return nullptr;
    }
    static void Type(const std::string& text)
    {
        for (unsigned char c : text) {
            os::Message m;
            m.id = os::msg::Char;
            m.wParam = c;
            m.lParam = 1;
            MainWndProc(m);
        }
    }
    void ClickAt(int sx, int sy)
    {
        Move(sx, sy);
        Frame(10);
        Press(sx, sy);
        Release(sx, sy);
        Frame(600);
    }

    // The player's own profile with that text, clicked into for editing.
    CProfileGump* EditOwn(const std::u16string& text)
    {
        Receive(Profile(player->serial, "", u"", text));
        CProfileGump* profile = Find(player->serial);
        if (profile)
            ClickAt(profile->x + 60, profile->y + 150);
        // Gives null both when no window opened and when the click did not start editing, so one
        // assertion in the caller covers both.
        return profile && profile->editing ? profile : nullptr;
    }

    std::vector<uint8_t> unifont;
};

TEST_F(ProfileTest, TheOwnProfileTypedIntoIsSentOnceAsTheWindowCloses)
{
    Receive(Profile(player->serial, "the brave", u"joined long ago", u"hi"));
    CProfileGump* profile = Find(player->serial);
    ASSERT_NE(profile, nullptr);
    // The window is editable because the packet's serial is the player's own; nothing else in the
    // packet says so.
    EXPECT_EQ(profile->editable, 1);
    EXPECT_EQ(profile->title, u"the brave");

    ClickAt(profile->x + 60, profile->y + 150);
    EXPECT_EQ(profile->editing, 1);
    Type(" all");
    // The click starts editing with the caret after "hi", so the typed text is appended.
    EXPECT_EQ(profile->editableText, u"hi all");

    // A second packet for the open window changes nothing.
    Receive(Profile(player->serial, "other", u"x", u"y"));
    // If the second packet were taken over, the unsent typing would be lost to "y".
    EXPECT_EQ(profile->editableText, u"hi all");

    ClearSent();
    // The right click closes the window, and closing is what sends the text.
    RightClick(profile->x + 60, profile->y + 150);
    Frame(10);
    EXPECT_EQ(Find(player->serial), nullptr);
    // 0x18 is the whole length, 24 bytes: the id, two for the length, the byte 1, four for the
    // serial, two words and six characters of two bytes each.
    Bytes expected{0xB8, 0x00, 0x18, 0x01};
    for (uint8_t b : U32(player->serial))
        expected.push_back(b);
    // The word 1, then the text's length in characters, not bytes: "hi all" has 6. The characters
    // follow without a closing zero.
    expected.insert(expected.end(), {0x00, 0x01, 0x00, 0x06});
    for (char16_t c : std::u16string(u"hi all")) {
        expected.push_back(0);
        expected.push_back(static_cast<uint8_t>(c));
    }
    // Compares everything that was sent, so a second copy of the packet would fail here too.
    EXPECT_EQ(Sent(), expected);
}

// One row of the key table: the keys pressed in order after the caret was put at the end of "abc",
// and the text they must leave. The name becomes part of the test's name, so it may hold only
// letters and digits and must not repeat.
struct ProfileKeyCase {
    const char* name;
    std::vector<uint32_t> keys; // a virtual key (above 0xFF) or a character
    std::u16string text;
};

class ProfileKeyTest : public ProfileTest, public ::testing::WithParamInterface<ProfileKeyCase> {};

// The caret starts at the end of "abc".
TEST_P(ProfileKeyTest, KeysEditTheOwnTextAtTheCaret)
{
    CProfileGump* profile = EditOwn(u"abc");
    ASSERT_NE(profile, nullptr);
    // Sends the End key (0x23) first, so that every case starts from the same caret wherever the
    // click put it.
    os::Message end;
    end.id = os::msg::KeyDown;
    end.wParam = 0x23;
    end.lParam = 1;
    MainWndProc(end);
    for (uint32_t k : GetParam().keys) {
        os::Message m;
        // The two kinds must stay apart because their codes overlap: 0x24 is the Home key as a key
        // press but '$' as a character. So kVk + 0x24 = 0x124 goes out as KeyDown with 0x24, and
        // 'x' = 0x78 goes out as Char.
        m.id = k > 0xFF ? os::msg::KeyDown : os::msg::Char;
        m.wParam = k > 0xFF ? k - 0x100 : k;
        m.lParam = 1;
        MainWndProc(m);
    }
    EXPECT_EQ(profile->editableText, GetParam().text);
}

constexpr uint32_t kVk = 0x100; // kVk + a virtual key
// Where a key only moves the caret, an 'x' typed afterwards shows where it ended up.
// DownGoesToTheEnd presses Home first, since a caret already at the end would prove nothing. In
// LeftThenBackspace the caret steps from behind c to behind b, so b is removed and "ac" is left.
INSTANTIATE_TEST_SUITE_P(
    Keys, ProfileKeyTest,
    ::testing::Values(ProfileKeyCase{"HomeThenType", {kVk + 0x24, 'x'}, u"xabc"},
                      ProfileKeyCase{"UpGoesToTheStart", {kVk + 0x26, 'x'}, u"xabc"},
                      ProfileKeyCase{"DownGoesToTheEnd", {kVk + 0x24, kVk + 0x28, 'x'}, u"abcx"},
                      ProfileKeyCase{"LeftThenBackspace", {kVk + 0x25, 8}, u"ac"},
                      ProfileKeyCase{"BackspaceAtTheEnd", {8}, u"ab"},
                      // Nothing lies before the caret: the text and the caret stay.
                      ProfileKeyCase{"BackspaceAtTheStartDoesNothing", {kVk + 0x24, 8, 'x'}, u"xabc"},
                      ProfileKeyCase{"HomeThenDelete", {kVk + 0x24, kVk + 0x2E}, u"bc"},
                      ProfileKeyCase{"DeleteAtTheEnd", {kVk + 0x2E}, u"abc"},
                      ProfileKeyCase{"HomeRightThenType", {kVk + 0x24, kVk + 0x27, 'x'}, u"axbc"},
                      ProfileKeyCase{"EnterBreaksTheLine", {13, 'x'}, u"abc\rx"},
                      ProfileKeyCase{"TabIsIgnored", {9}, u"abc"}),
    [](const ::testing::TestParamInfo<ProfileKeyCase>& info) { return std::string(info.param.name); });

TEST_F(ProfileTest, TypingStopsAt511Characters)
{
    CProfileGump* profile = EditOwn(u"");
    ASSERT_NE(profile, nullptr);
    // Types 89 characters more than fit; the surplus is dropped and the text keeps its first 511.
    Type(std::string(600, 'a'));
    EXPECT_EQ(profile->editableText.size(), 511u);
}

TEST_F(ProfileTest, AnotherCharactersProfileIsNotEditedAndSendsNothing)
{
    Receive(Profile(0x55, "a stranger", u"", u"secret"));
    CProfileGump* profile = Find(0x55);
    ASSERT_NE(profile, nullptr);
    ClickAt(profile->x + 60, profile->y + 150);
    EXPECT_EQ(profile->editing, 0);
    // No edit is under way, so this key must not reach the profile.
    Type("x");
    // Cleared after the typing, so the check below covers only what closing the window sends.
    ClearSent();
    RightClick(profile->x + 60, profile->y + 150);
    Frame(10);
    EXPECT_TRUE(Sent().empty());
    // A profile cut inside its texts opens nothing.
    ServerPacket cut(0xB8);
    // The title has no closing zero and both texts are absent, so reading runs off the packet's
    // end.
    cut.u32(0x56).u8('a');
    Receive(cut);
    EXPECT_EQ(Find(0x56), nullptr);
}

TEST_F(ProfileTest, TheResizeHandleDraggedMakesTheWindowTallerOrShorterAndTheSliderFollows)
{
    std::u16string longText;
    for (int i = 0; i < 40; ++i)
        longText += u"words and more words ";
    Receive(Profile(0x55, "a stranger", longText, u""));
    CProfileGump* profile = Find(0x55);
    ASSERT_NE(profile, nullptr);
    // The text, 40 times 21 characters, has to overflow the window; otherwise the slider would
    // have nothing to scroll.
    ASSERT_GT(profile->maxScroll, 0);
    const int width = profile->width;
    const int travel = profile->slider->highY - profile->slider->lowY;
    // Works out to the height less 8. A window 300 high has the middle of its handle at 292.
    const int handleY = profile->height - 10 - 3 + 5; // the handle's middle

    Drag(profile->x + 137 + 5, profile->y + handleY, profile->x + 137 + 5, profile->y + handleY + 40);
    // The bottom edge lands where the pointer was let go, not 40 below the old edge: from 300 the
    // new height is 292 + 40 = 332.
    EXPECT_EQ(profile->height, handleY + 40);
    EXPECT_EQ(profile->width, width) << "only the height changes";
    // The slider gains as much travel as the window gains height over its starting 300, here 332 -
    // 300 = 32.
    EXPECT_EQ(profile->slider->highY - profile->slider->lowY, travel + handleY + 40 - 300);
    ASSERT_NE(profile->CurrentBitmap(), nullptr);
    // The picture must be made anew at the new size, or the added part would have no pixels.
    EXPECT_EQ(profile->CurrentBitmap()->height, profile->height);
    // The handle went down with the bottom edge.
    int hx = 137 + 5, hy = profile->height - 10 - 3 + 5;
    // Turns the window's coordinates into screen coordinates in place, as GetGumpAt expects.
    profile->GumpToScreenCoords(&hx, &hy);
    CGump* handle = CGumpManager::GetGumpAt(hx, hy);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->parent, profile);

    // Dragged far up it stops at its least height.
    Drag(hx, hy, hx, profile->y + 20);
    // The drag asks for a height of about 20, which is held at 220.
    EXPECT_EQ(profile->height, 220);
    // The slider dragged to its end scrolls to the end of the text.
    Drag(profile->x + 256 + 4, profile->y + profile->slider->y + 4, profile->x + 256 + 4, profile->y + 400);
    // The drag goes on past the slider's end, so this also shows that the scroll stops at its
    // maximum.
    EXPECT_EQ(profile->scroll, profile->maxScroll);
}

TEST_F(ProfileTest, TypingAtTheEndOfALongTextKeepsItsEndInView)
{
    std::u16string longText;
    // 20 times 21 is 420 characters: more than the window shows, yet below the limit of 511, so
    // the two line breaks typed later are still accepted.
    for (int i = 0; i < 20; ++i)
        longText += u"words and more words ";
    Receive(Profile(player->serial, "", u"", longText));
    CProfileGump* profile = Find(player->serial);
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->scroll, 0) << "not typed into yet: the top shows";
    ClickAt(profile->x + 60, profile->y + 150);
    ASSERT_EQ(profile->editing, 1);
    const int scrolled = profile->scroll;
    EXPECT_GT(scrolled, 0) << "the view went down to the text's end";
    Type("\r\r");
    // Each break adds one line at the end, and the view must move down by exactly that line to
    // keep the caret in sight.
    EXPECT_EQ(profile->scroll, scrolled + 2 * kUnicodeLineHeight) << "two new lines, two lines further";
    EXPECT_LE(profile->scroll, profile->maxScroll);
}

TEST_F(ProfileTest, TheWindowDrawsItsRulesAndTheSliderStopsAboveTheResizeHandle)
{
    Receive(Profile(0x55, "the title", u"fixed words", u"own words"));
    CProfileGump* profile = Find(0x55);
    ASSERT_NE(profile, nullptr);
    const int handleTop = profile->height - 10 - 3;
    // The handle's top is 13 above the bottom edge, so 287 in a window 300 high. The slider's
    // lower end at its lowest position may touch that line but not cross it.
    EXPECT_LE(profile->slider->highY + profile->slider->height, handleTop);
    const WindowBitmap* bmp = profile->CurrentBitmap();
    ASSERT_NE(bmp, nullptr);
    EXPECT_TRUE(kstest::MatchesGolden("profile_window", bmp));
    // Without a fixed text neither its rule nor its text is drawn.
    Receive(Profile(0x56, "the title", u"", u"own words"));
    CProfileGump* bare = Find(0x56);
    ASSERT_NE(bare, nullptr);
    int ruled = 0;
    // Reads column 44 of every row, at index py * width + 44, and counts the pixels in the rule's
    // colour.
    for (int py = 0; py < bare->height; ++py)
        ruled += WindowBitmapPixels(bare->CurrentBitmap())[static_cast<size_t>(py) * bare->width + 44] == 0x4000;
    EXPECT_EQ(ruled, 0);
}

} // namespace
