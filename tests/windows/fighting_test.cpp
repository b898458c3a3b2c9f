// The fighting-style window as the desktop brings it back and the player
// uses it with the mouse.
#include "windows/fighting.h"

#include "gumps/button.h"
#include "session/desktop.h"
#include "gumps/thumb.h"
#include "support/golden.h"
#include "support/gumpart_writer.h"
#include "windows/window_fixture.h"

#include <gtest/gtest.h>

namespace {

using kstest::GumpArtFromPixels;
using kstest::GumpExtra;
using Bytes = std::vector<uint8_t>;

// Size of the full window's art. The window takes its width from the art, so the tests compare
// against these numbers.
constexpr int kW = 290, kH = 210;

// Builds the window's art from plain pixels, opens the window by loading a desktop file, and works
// it with mouse input at window-relative points. Results are read from the window's controls, from
// the stored style and values in CApp, and from the 0x72 packets that apply and okay send. Style
// and values have to be set before Restore, because a new window takes them when it is made.
class FightingTest : public kstest::WindowWorld {
protected:
    void buildMap(kstest::MapWriter& map) override
    {
        WindowWorld::buildMap(map);
        // The window: a panel with a cut-away top-left corner and two slider tracks.
        std::vector<uint16_t> panel = kstest::Filled(kW, kH, 0x4631, 0x2108);
        // Pixels of value 0 are holes. Those with x + y below 12 are cleared, so a click at (2, 2)
        // falls through while one at (12, 12) hits the window.
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x + y < 12; ++x)
                panel[static_cast<size_t>(y * kW + x)] = 0;
        // Each track is two pixels high and runs from kTrackLow up to, but not including,
        // kTrackEnd.
        for (int track : {113, 156})
            for (int y = track; y < track + 2; ++y)
                for (int x = CFightingGump::kTrackLow; x < CFightingGump::kTrackEnd; ++x)
                    panel[static_cast<size_t>(y * kW + x)] = 0x18C6;
        // Marks the area the minimise click at (260, 30) falls in, so that it can be seen in the
        // drawn picture.
        for (int y = 20; y <= 44; ++y) // the minimise corner
            for (int x = 254; x <= 277; ++x)
                panel[static_cast<size_t>(y * kW + x)] = 0x3186;
        Set(CFightingGump::kWindowArt, kW, kH, panel);
        Set(CFightingGump::kMinimizedArt, 60, 30, kstest::Filled(60, 30, 0x3DEF, 0x2108));
        const uint16_t choice[3] = {0x294A, 0x03E0, 0x4A52}; // up, down, hover
        // Both style choices get the same three pictures under consecutive art numbers, 2111 to
        // 2113 and 2114 to 2116.
        for (int k = 0; k < 3; ++k) {
            Set(2111 + k, 40, 20, kstest::Filled(40, 20, choice[k], 0x0842));
            Set(2114 + k, 40, 20, kstest::Filled(40, 20, choice[k], 0x0842));
        }
        Set(CFightingGump::kThumbArt, 10, 14, kstest::Filled(10, 14, 0x7C00, 0x4000));
        Set(CFightingGump::kThumbHoverArt, 10, 14, kstest::Filled(10, 14, 0x7FE0, 0x4000));
        const uint16_t push[4] = {0x001F, 0x0318, 0x6318, 0x7C1F}; // close, apply, default, okay
        // Three art numbers per button: close has 2119 to 2121, apply 2122 to 2124, default 2125
        // to 2127 and okay 2128 to 2130. The k term gives each state its own colour, so a wrong
        // state shows in the picture.
        for (int b = 0; b < 4; ++b)
            for (int k = 0; k < 3; ++k)
                Set(2119 + 3 * b + k, 40, 18, kstest::Filled(40, 18, static_cast<uint16_t>(push[b] + k * 0x0421), 0x0842));
    }
    // Stores the pixels together with the size entry for the same number; px must hold w * h
    // pixels, row by row.
    void Set(int art, int w, int h, const std::vector<uint16_t>& px)
    {
        world.gumps.set(art, GumpArtFromPixels(w, h, px), GumpExtra(w, h));
    }
    void SetUp() override
    {
        WindowWorld::SetUp();
        // Style 4 is neither of the two the window offers, so a test can tell a stored choice from
        // one never applied.
        CApp::fightingStyle = 4;
        CApp::fightingValue1 = CApp::fightingValue2 = 0;
        Desktop::Reset();
    }
    // The style, the values and the desktop state are global, so they are put back for whichever
    // test runs next.
    void TearDown() override
    {
        CGumpManager::CloseAllGumps();
        Desktop::Reset();
        CApp::fightingStyle = 4;
        CApp::fightingValue1 = CApp::fightingValue2 = 0;
        WindowWorld::TearDown();
    }
    // A desktop file of the player holding one fighting-style record.
    Bytes DesktopWith(int x, int y, int minimized) const
    {
        const uint32_t s = player->serial;
        // The file starts with the player's serial, low byte first, and then the record: type 7, x
        // and y as four bytes each, low byte first, and the minimised byte. An x of 300 is written
        // as 44, 1, 0, 0.
        Bytes file = {uint8_t(s), uint8_t(s >> 8), uint8_t(s >> 16), uint8_t(s >> 24), 7};
        for (int32_t v : {x, y})
            for (int k = 0; k < 4; ++k)
                file.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
        file.push_back(static_cast<uint8_t>(minimized));
        return file;
    }
    // Loads such a file and returns the window the manager then holds, which is null if none was
    // made. If the window is already open, the record moves it instead of making another.
    CFightingGump* Restore(int x = 100, int y = 60, int minimized = 0)
    {
        const Bytes file = DesktopWith(x, y, minimized);
        EXPECT_TRUE(Desktop::LoadFromBytes(file.data(), file.size(), false));
        return static_cast<CFightingGump*>(CGumpManager::fightingGump);
    }
    // A click at a point of the window, the double-click time let pass after it.
    void Click(CFightingGump* g, int wx, int wy)
    {
        // The screen point is worked out once, before the press. Okay and close destroy the window
        // on release, so g must not be read after that.
        const int sx = g->x + wx, sy = g->y + wy;
        Move(sx, sy);
        Frame(10);
        Press(sx, sy);
        Frame(10);
        Release(sx, sy);
        // Lets enough time pass that the next click on the same spot is not taken as the second
        // half of a double click.
        Frame(600);
    }
    // The window-relative middle of a control.
    static void Middle(const CGump* c, int* x, int* y)
    {
        *x = c->x + c->width / 2;
        *y = c->y + c->height / 2;
    }
    // A control's position is relative to its window, so its middle can be passed to Click
    // unchanged.
    void ClickControl(CFightingGump* g, const CGump* c)
    {
        int x, y;
        Middle(c, &x, &y);
        Click(g, x, y);
    }
    static CButtonGump* ButtonAt(CFightingGump* g, int x, int y)
    {
        for (CGump* c = g->firstChild; c; c = c->next)
            if (c->IsButtonGump() && c->x == x && c->y == y)
                return static_cast<CButtonGump*>(c);
        return nullptr;
    }
    // The war-mode packets sent since the last ClearSent.
    std::vector<Bytes> WarModePackets() const
    {
        std::vector<Bytes> out;
        // The test for an empty packet must come before the look at its first byte.
        for (const Bytes& p : SentPackets())
            if (!p.empty() && p[0] == 0x72)
                out.push_back(p);
        return out;
    }
    // Each point is the button's top-left corner plus half of its 40 by 18 art.
    static constexpr int kApplyX = 88 + 20, kApplyY = 178 + 9;
    static constexpr int kDefaultX = 151 + 20, kDefaultY = 177 + 9;
    static constexpr int kOkayX = 213 + 20, kOkayY = 177 + 9;
    static constexpr int kCloseX = 25 + 20, kCloseY = 177 + 9;
};

TEST_F(FightingTest, TheDesktopMakesOneWindowAndSavesItBack)
{
    CFightingGump* g = Restore(100, 60, 0);
    ASSERT_TRUE(g);
    EXPECT_STREQ(g->name, "fightingstyle gump");
    EXPECT_EQ(g->x, 100);
    EXPECT_EQ(g->y, 60);
    EXPECT_EQ(g->width, kW);
    EXPECT_FALSE(g->minimized);
    // A second record moves the window it made.
    Restore(120, 70, 0);
    EXPECT_EQ(CGumpManager::fightingGump, g);
    int windows = 0;
    // Adds one for each fighting window in the list, so a second one made by mistake would show as
    // 2.
    for (CGump* o = CGumpManager::gumpList; o; o = o->next)
        windows += o->IsFightingGump();
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(g->x, 120);

    // The save writes the record back, and nothing else of it is kept.
    const Bytes saved = Desktop::SaveToBytes();
    // Type 7, x 120, y 70, not minimised: the place after the second load, not the first.
    const Bytes record = {7, 120, 0, 0, 0, 70, 0, 0, 0, 0};
    const auto at = std::search(saved.begin(), saved.end(), record.begin(), record.end());
    ASSERT_NE(at, saved.end());
    // Searching on from one byte past the match shows that the record is written only once.
    EXPECT_EQ(std::search(at + 1, saved.end(), record.begin(), record.end()), saved.end());

    delete g;
    // Deleting the window must also clear the manager's pointer; the save that follows then writes
    // no record for it.
    EXPECT_EQ(CGumpManager::fightingGump, nullptr);
    const Bytes without = Desktop::SaveToBytes();
    EXPECT_EQ(std::search(without.begin(), without.end(), record.begin(), record.end()), without.end());
}

TEST_F(FightingTest, AMinimizedRecordComesBackMinimizedAtItsPlaceAndADoubleClickRestoresIt)
{
    CFightingGump* g = Restore(300, 200, 1);
    ASSERT_TRUE(g);
    EXPECT_TRUE(g->minimized);
    EXPECT_EQ(g->x, 300);
    EXPECT_EQ(g->y, 200);
    EXPECT_EQ(g->ScreenBox().width(), 60);
    // The saved minimised place is written back.
    const Bytes saved = Desktop::SaveToBytes();
    // The record keeps the place of the small window: 300 is 44 + 1 * 256.
    const Bytes record = {7, 44, 1, 0, 0, 200, 0, 0, 0, 1};
    EXPECT_NE(std::search(saved.begin(), saved.end(), record.begin(), record.end()), saved.end());

    // Nothing of the full window can be pressed while minimised.
    const int sx = g->x + 30, sy = g->y + 15;
    EXPECT_EQ(CGumpManager::GetGumpAt(sx, sy), g);
    Move(sx, sy);
    Frame(10);
    // Two presses ten milliseconds apart make the double click. Click would not do here, since its
    // long wait keeps clicks separate.
    Press(sx, sy);
    Release(sx, sy);
    Frame(10);
    Press(sx, sy);
    Release(sx, sy);
    Frame(10);
    EXPECT_FALSE(g->minimized);
    // The place in the record belongs to the minimised window only, so the full one opens at 0, 0
    // and not at 300, 200.
    EXPECT_EQ(g->x, 0) << "restored where it was made";
    EXPECT_EQ(g->y, 0);
    EXPECT_EQ(g->ScreenBox().width(), kW);
}

TEST_F(FightingTest, AnyStyleButOneShowsStyleZeroAndApplyingStoresIt)
{
    // Only style 1 selects the second choice. Everything else, with -1 for values below the range,
    // shows as style zero and is stored as 0 on apply.
    for (int style : {4, 0, 2, -1}) {
        CApp::fightingStyle = style;
        CApp::fightingValue1 = 30;
        CApp::fightingValue2 = 60;
        CFightingGump* g = Restore();
        ASSERT_TRUE(g);
        EXPECT_EQ(g->styleZero->State(), 1) << style;
        EXPECT_EQ(g->styleOne->State(), 0) << style;
        EXPECT_FALSE(g->firstThumb->visible) << style;
        EXPECT_FALSE(g->secondThumb->visible) << style;
        // Clears the packets of the round before, so exactly one belongs to this click.
        ClearSent();
        Click(g, kApplyX, kApplyY);
        EXPECT_EQ(CApp::fightingStyle, 0);
        // The hidden thumbs still give their values: 30 places the thumb
        // 28 pixels along, which reads back as 29.
        EXPECT_EQ(CApp::fightingValue1, 29);
        EXPECT_EQ(CApp::fightingValue2, 60);
        ASSERT_EQ(WarModePackets().size(), 1u) << style;
        // The layout is the packet number, the war flag, the style, then the first and second
        // value.
        EXPECT_EQ(WarModePackets()[0], (Bytes{0x72, 0, 0, 29, 60}));
        EXPECT_EQ(CGumpManager::fightingGump, g) << "apply keeps the window";
        // The next round needs a new window: Restore would only move this one, and its choices
        // would still come from the earlier style.
        delete g;
    }
}

TEST_F(FightingTest, StoredValuesPlaceTheThumbsAndApplyingReadsThemBack)
{
    // Stored value, thumb position, value read back. The thumb has 95 pixels for 100 steps, from
    // 92 to 187, so values do not all survive: 1 lands on the low end and reads 0, and 99 lands on
    // the high end and reads 100. A value of 50 stands 48 pixels along, and 48 * 100 / 95 rounded
    // down is 50 again. Anything above 100, such as 250, stops at the high end.
    struct Case {
        int value, x, back;
    } cases[] = {{0, 92, 0}, {100, 187, 100}, {50, 140, 50}, {1, 92, 0}, {99, 187, 100}, {250, 187, 100}};
    for (const Case& c : cases) {
        CApp::fightingStyle = 1;
        CApp::fightingValue1 = c.value;
        // The second thumb mirrors the first. The value is capped at 100 before the subtraction,
        // so 250 gives 0 and not a negative number.
        CApp::fightingValue2 = 100 - std::min(c.value, 100);
        CFightingGump* g = Restore();
        ASSERT_TRUE(g);
        EXPECT_EQ(g->firstThumb->x, c.x) << c.value;
        // The thumb is 10 pixels wide, so its left edge must stop that far before the end of the
        // track.
        EXPECT_EQ(g->firstThumb->highX, CFightingGump::kTrackEnd - 10);
        ClearSent();
        // Okay applies like the apply button but also closes the window, so from here on only the
        // stored values and the packet are looked at.
        Click(g, kOkayX, kOkayY);
        EXPECT_EQ(CGumpManager::fightingGump, nullptr) << "okay closes";
        EXPECT_EQ(CApp::fightingStyle, 1);
        EXPECT_EQ(CApp::fightingValue1, c.back) << c.value;
        ASSERT_EQ(WarModePackets().size(), 1u);
        EXPECT_EQ(WarModePackets()[0][3], c.back);
    }
}

TEST_F(FightingTest, TheServersWarModePacketSetsWhatTheWindowShows)
{
    kstest::ServerPacket war(0x72);
    // War flag off, style one, first value 100, second value 0. It has to arrive before Restore,
    // as the window reads the stored values when it is made.
    war.u8(0).u8(1).u8(100).u8(0);
    Receive(war);
    CFightingGump* g = Restore();
    ASSERT_TRUE(g);
    EXPECT_EQ(g->styleOne->State(), 1);
    EXPECT_TRUE(g->firstThumb->visible);
    EXPECT_EQ(g->firstThumb->x, g->firstThumb->highX);
    EXPECT_EQ(g->secondThumb->x, CFightingGump::kTrackLow);
}

TEST_F(FightingTest, TheChoicesActAsAPairAndTheSlidersFollowStyleOne)
{
    CFightingGump* g = Restore();
    ASSERT_TRUE(g);
    // Clicking the choice that is down leaves it down.
    ClickControl(g, g->styleZero);
    EXPECT_EQ(g->styleZero->State(), 1);
    EXPECT_EQ(g->styleOne->State(), 0);
    EXPECT_FALSE(g->firstThumb->visible);
    // The other choice lifts it and shows the sliders.
    ClickControl(g, g->styleOne);
    EXPECT_EQ(g->styleOne->State(), 1);
    EXPECT_EQ(g->styleZero->State(), 0);
    EXPECT_TRUE(g->firstThumb->visible);
    EXPECT_TRUE(g->secondThumb->visible);
    // A second click on the choice that is down must not lift it, or neither of the two would be
    // chosen.
    ClickControl(g, g->styleOne);
    EXPECT_EQ(g->styleOne->State(), 1);
    ClickControl(g, g->styleZero);
    EXPECT_EQ(g->styleZero->State(), 1);
    EXPECT_EQ(g->styleOne->State(), 0);
    EXPECT_FALSE(g->secondThumb->visible);
    EXPECT_EQ(CApp::fightingStyle, 4) << "nothing is stored before apply";
}

TEST_F(FightingTest, TheArrowsStepTheThumbsOnlyWhileShownAndStopAtTheEnds)
{
    // Values 0 and 100 put the thumbs at opposite ends, so each has one arrow that must do nothing
    // and one that can move it.
    CApp::fightingValue1 = 0;
    CApp::fightingValue2 = 100;
    CFightingGump* g = Restore();
    ASSERT_TRUE(g);
    // Hidden thumbs: the arrows do nothing.
    Click(g, 200, 112);
    Click(g, 85, 155);
    EXPECT_EQ(g->firstThumb->x, 92);
    EXPECT_EQ(g->secondThumb->x, 187);

    ClickControl(g, g->styleOne);
    Click(g, 85, 112); // first left, at its low end already
    EXPECT_EQ(g->firstThumb->x, 92);
    Click(g, 200, 112); // first right: one pixel
    EXPECT_EQ(g->firstThumb->x, 93);
    Click(g, 200, 155); // second right, at its high end already
    EXPECT_EQ(g->secondThumb->x, 187);
    Click(g, 85, 155); // second left
    EXPECT_EQ(g->secondThumb->x, 186);

    // Held down, an arrow repeats until its thumb reaches the end.
    const int sx = g->x + 200, sy = g->y + 112;
    Move(sx, sy);
    Press(sx, sy);
    // Two hundred frames of 40 ms are more than enough for the 94 steps from 93 to 187, so this
    // also checks that the repeat stops at the end.
    for (int i = 0; i < 200; ++i)
        Frame(40);
    Release(sx, sy);
    EXPECT_EQ(g->firstThumb->x, 187);
    ClearSent();
    Click(g, kApplyX, kApplyY);
    ASSERT_EQ(WarModePackets().size(), 1u);
    // The second thumb stands one pixel short of its end, at 186. That is 94 of 95 pixels, and 94
    // * 100 / 95 rounded down gives 98, not 99.
    EXPECT_EQ(WarModePackets()[0], (Bytes{0x72, 0, 1, 100, 98}));
}

TEST_F(FightingTest, DraggingAThumbSetsItsValue)
{
    CApp::fightingStyle = 1;
    CFightingGump* g = Restore();
    ASSERT_TRUE(g);
    // The middle of the first thumb: the window's place, the thumb's corner at (92, 107) and half
    // of its 10 by 14 art.
    const int sx = g->x + 92 + 5, sy = g->y + 107 + 7;
    Drag(sx, sy, sx + 57, sy + 30); // sideways only, kept on its track
    EXPECT_EQ(g->firstThumb->x, 92 + 57);
    EXPECT_EQ(g->firstThumb->y, 107);
    EXPECT_EQ(g->x, 100) << "the window stays";
    // The pointer takes hold at the thumb's new place and ends beyond the window's right edge. The
    // thumb still stops at 187, which is sent as 100.
    Drag(g->x + 92 + 57 + 5, sy, g->x + 400, sy);
    EXPECT_EQ(g->firstThumb->x, 187);
    ClearSent();
    Click(g, kApplyX, kApplyY);
    ASSERT_EQ(WarModePackets().size(), 1u);
    EXPECT_EQ(WarModePackets()[0], (Bytes{0x72, 0, 1, 100, 0}));
}

TEST_F(FightingTest, DefaultChangesOnlyTheWindowAndCloseStoresNothing)
{
    CApp::fightingStyle = 1;
    CApp::fightingValue1 = 40;
    CFightingGump* g = Restore();
    ASSERT_TRUE(g);
    ClearSent();
    // Default only changes the controls: style zero is shown, while the stored style stays 1 and
    // no packet goes out until apply or okay.
    Click(g, kDefaultX, kDefaultY);
    EXPECT_EQ(g->styleZero->State(), 1);
    EXPECT_EQ(g->styleOne->State(), 0);
    EXPECT_FALSE(g->firstThumb->visible);
    EXPECT_EQ(CApp::fightingStyle, 1);
    EXPECT_TRUE(WarModePackets().empty());
    // Close drops what the window shows, so the default chosen just before is lost and the stored
    // 1 and 40 remain.
    Click(g, kCloseX, kCloseY);
    EXPECT_EQ(CGumpManager::fightingGump, nullptr);
    EXPECT_EQ(CApp::fightingStyle, 1);
    EXPECT_EQ(CApp::fightingValue1, 40);
    EXPECT_TRUE(WarModePackets().empty());
}

TEST_F(FightingTest, ApplyingInWarModeSendsTheWarFlag)
{
    player->warMode = 1;
    CFightingGump* g = Restore();
    ASSERT_TRUE(g);
    ClearSent();
    Click(g, kOkayX, kOkayY);
    ASSERT_EQ(WarModePackets().size(), 1u);
    // The second byte is the player's war flag. The stored style 4 is sent as 0, as with any style
    // but one.
    EXPECT_EQ(WarModePackets()[0], (Bytes{0x72, 1, 0, 0, 0}));
    player->warMode = 0;
}

TEST_F(FightingTest, TheWindowMovesMinimizesAndClosesAndPassesClicksThroughItsCorner)
{
    CFightingGump* g = Restore();
    ASSERT_TRUE(g);
    // A drag on the panel moves it; four pixels are still a click.
    Drag(g->x + 40, g->y + 40, g->x + 90, g->y + 70);
    EXPECT_EQ(g->x, 150);
    EXPECT_EQ(g->y, 90);
    // The transparent corner is not the window.
    EXPECT_EQ(CGumpManager::GetGumpAt(g->x + 2, g->y + 2), view);
    EXPECT_EQ(CGumpManager::GetGumpAt(g->x + 12, g->y + 12), g);
    // The minimise corner.
    Click(g, 260, 30);
    EXPECT_TRUE(g->minimized);
    // A right click closes it.
    const Rect box = g->ScreenBox();
    RightClick(box.left + 20, box.top + 10);
    EXPECT_EQ(CGumpManager::fightingGump, nullptr);
}

TEST_F(FightingTest, TheWindowAsDrawn)
{
    // Style one is needed for the sliders to be drawn, and unequal values set the two thumbs at
    // different places.
    CApp::fightingStyle = 1;
    CApp::fightingValue1 = 25;
    CApp::fightingValue2 = 75;
    CFightingGump* g = Restore(0, 0, 0);
    ASSERT_TRUE(g);
    // Parks the pointer outside the 290 by 210 window, so no control is drawn in its hover state,
    // and lets a frame pass before the shot.
    Move(600, 470);
    Frame(10);
    EXPECT_TRUE(kstest::MatchesGolden("fighting_style", Shot(g).data(), g->width, g->height));
}

} // namespace
