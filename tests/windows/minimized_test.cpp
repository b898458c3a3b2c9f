// Windows shrunk to their small picture show that picture alone: none of
// their controls (buttons, thumbs, toggles, row buttons) is drawn or hit
// around it, whichever way the window was built. Minimised by the player's
// click on the window's own button.
#include "gumps/gumpmgr.h"
#include "support/gumpart_writer.h"
#include "support/unicode_fonts.h"
#include "windows/profile.h"
#include "windows/textgump.h"
#include "windows/tips.h"
#include "windows/window_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace {

constexpr uint16_t kTipArt = 0x3DE0, kNoticeArt = 0x0270, kProfileArt = 0x4C13;

class MinimizedWindowTest : public kstest::WindowWorld {
protected:
    void buildMap(kstest::MapWriter& map) override
    {
        WindowWorld::buildMap(map);
        for (const auto& [art, w, h, colour] : {std::tuple{2507, 50, 24, kTipArt}, {2515, 44, 20, kNoticeArt},
                                                 {2516, 56, 22, kProfileArt}, {2095, 20, 10, uint16_t{0x0318}}})
            world.gumps.set(art, kstest::GumpArtFromPixels(w, h, kstest::Filled(w, h, colour, colour)),
                            kstest::GumpExtra(w, h));
    }
    void SetUp() override
    {
        WindowWorld::SetUp();
        RegisterProfilePacketHandler();
        fonts.emplace();
    }
    void TearDown() override
    {
        CGumpManager::CloseAllGumps();
        fonts.reset();
        WindowWorld::TearDown();
    }
    CGump* OpenProfile()
    {
        kstest::ServerPacket p(0xB8);
        p.u32(0x55);
        p.u8('T').u8(0);
        for (const char16_t* t : {u"fixed words", u"own words"}) {
            for (const char16_t* c = t; *c; ++c)
                p.u16(*c);
            p.u16(0);
        }
        Receive(p);
        for (CGump* g = CGumpManager::gumpList; g; g = g->next)
            if (g->IsProfileGump())
                return g;
        return nullptr;
    }
    // The player's click on the window's top button, at (137, 0).
    void ClickMinimize(CGump* g)
    {
        const int x = g->x + 137 + 5, y = g->y + 4;
        Move(x, y);
        Frame(10);
        Press(x, y);
        Release(x, y);
        Frame(600);
    }
    // The window drawn alone on a cleared back buffer: the pixels it set
    // outside box, and inside it those that are not the colour.
    static std::pair<int, int> Drawn(CGump* g, const Rect& box, uint16_t colour)
    {
        const Surface back = CGumpManager::BackBufferSurface();
        for (int row = 0; row < back.height; ++row)
            for (int col = 0; col < back.width; ++col)
                back.pixels[back.indexOf(col, row)] = 0;
        g->Draw(Rect{0, 0, back.width, back.height});
        int outside = 0, wrong = 0;
        for (int row = 0; row < back.height; ++row)
            for (int col = 0; col < back.width; ++col) {
                const uint16_t px = back.pixels[back.indexOf(col, row)];
                const bool in = col >= box.left && col < box.right && row >= box.top && row < box.bottom;
                outside += !in && px != 0;
                wrong += in && px != colour;
            }
        return {outside, wrong};
    }

    std::optional<kstest::TestUnicodeFonts> fonts;
};

TEST_F(MinimizedWindowTest, AMinimisedWindowDrawsOnlyItsSmallPicture)
{
    struct Case {
        const char* name;
        std::function<CGump*()> open;
        int w, h;
        uint16_t colour;
    };
    const Case cases[] = {
        {"journal", [] { return CGumpManager::OpenGump(nullptr, 7, nullptr, 0, 0); }, 60, 30, 0x56B5},
        {"tip", [] { return OpenTipsWindow(100, 60, {"a tip", "of the day"}, 1); }, 50, 24, kTipArt},
        {"notice", [] { return OpenTipsWindow(100, 60, {"a notice"}, 0); }, 44, 20, kNoticeArt},
        {"profile", [this] { return OpenProfile(); }, 56, 22, kProfileArt},
    };
    for (const Case& c : cases) {
        CGump* g = c.open();
        ASSERT_NE(g, nullptr) << c.name;
        ClickMinimize(g);
        ASSERT_TRUE(CGumpManager::IsLive(g)) << c.name;
        ASSERT_TRUE(g->minimized) << c.name;
        const Rect box{g->x, g->y, g->x + c.w, g->y + c.h};
        const Rect shown = g->ScreenBox();
        EXPECT_TRUE(shown.left == box.left && shown.top == box.top && shown.right == box.right &&
                    shown.bottom == box.bottom)
            << c.name;
        const auto [outside, wrong] = Drawn(g, box, c.colour);
        EXPECT_EQ(outside, 0) << c.name << ": controls drawn around the small picture";
        EXPECT_LE(wrong, c.w * 2 + c.h * 2) << c.name << ": the small picture is not what shows"; // its border

        // Only the small picture is hit; a double click on it restores the whole window.
        EXPECT_EQ(CGumpManager::GetGumpAt(box.left + 2, box.top + 2), g) << c.name;
        EXPECT_NE(CGumpManager::GetGumpAt(box.right + 2, box.top + 2), g) << c.name;
        EXPECT_NE(CGumpManager::GetGumpAt(box.left + 2, box.bottom + 2), g) << c.name;
        for (int i = 0; i < 2; ++i) {
            Press(box.left + 3, box.top + 3);
            Release(box.left + 3, box.top + 3);
            Frame(10);
        }
        EXPECT_FALSE(g->minimized) << c.name;
        const auto [wholeOutside, wholeWrong] = Drawn(g, box, c.colour);
        EXPECT_GT(wholeOutside, 0) << c.name << ": restored, the whole window shows again";
        (void)wholeWrong;
        // A tip's closing writes its setting; this world has no settings file.
        if (auto* tips = dynamic_cast<CTipsGump*>(g))
            tips->tipFlag = 0;
        delete g;
    }
}

// A click on the small picture and then a slow drag, a pixel a frame: the
// picture follows the pointer, and the drag's release restores nothing.
TEST_F(MinimizedWindowTest, ASlowDragOfTheSmallPictureIsNoDoubleClick)
{
    const std::pair<const char*, std::function<CGump*()>> cases[] = {
        {"journal", [] { return CGumpManager::OpenGump(nullptr, 7, nullptr, 0, 0); }},
        {"tip", [] { return OpenTipsWindow(100, 60, {"a tip", "of the day"}, 1); }},
        {"profile", [this] { return OpenProfile(); }},
    };
    for (const auto& [name, open] : cases) {
        CGump* g = open();
        ASSERT_NE(g, nullptr) << name;
        ClickMinimize(g);
        ASSERT_TRUE(g->minimized) << name;
        const int left = g->x, top = g->y;
        ClickThenSlowDrag(left + 3, top + 3, 10);
        EXPECT_EQ(g->x, left + 10) << name << ": the picture followed the pointer";
        EXPECT_EQ(g->y, top) << name;
        EXPECT_TRUE(g->minimized) << name << ": a drag is no double click";
        Frame(600);
        DoubleClick(g->x + 3, g->y + 3);
        EXPECT_FALSE(g->minimized) << name << ": a double click restores it";
        if (auto* tips = dynamic_cast<CTipsGump*>(g))
            tips->tipFlag = 0;
        delete g;
    }
}

// Windows minimised in turn never share a place in the grid, also when one
// was shrunk and brought back before the other was shrunk: the first comes
// back to a cell of its own, and again to it the next time.
TEST_F(MinimizedWindowTest, TwoMinimisedWindowsNeverShareACell)
{
    CGump* journal = CGumpManager::OpenGump(nullptr, 7, nullptr, 0, 0);
    CGump* tip = OpenTipsWindow(300, 60, {"a tip", "of the day"}, 1);
    ASSERT_NE(journal, nullptr);
    ASSERT_NE(tip, nullptr);
    auto at = [](CGump* g) { return std::pair{g->x, g->y}; };
    ClickMinimize(journal);
    ASSERT_TRUE(journal->minimized);
    DoubleClick(journal->x + 3, journal->y + 3);
    Frame(600);
    ASSERT_FALSE(journal->minimized);

    ClickMinimize(tip);
    ASSERT_TRUE(tip->minimized);
    ClickMinimize(journal);
    ASSERT_TRUE(journal->minimized);
    EXPECT_NE(at(journal), at(tip)) << "the journal's picture hides the tip's";

    // Both brought back and shrunk again: each to the cell it had.
    const auto tipCell = at(tip), journalNow = at(journal);
    for (CGump* g : {tip, journal}) { // the tip's window, back at 300, hides neither picture
        DoubleClick(g->x + 3, g->y + 3);
        Frame(600);
        ASSERT_FALSE(g->minimized);
    }
    ClickMinimize(tip);
    ClickMinimize(journal);
    EXPECT_EQ(at(tip), tipCell);
    EXPECT_EQ(at(journal), journalNow);
    static_cast<CTipsGump*>(tip)->tipFlag = 0; // this world has no settings file
    delete tip;
    delete journal;
}

} // namespace
