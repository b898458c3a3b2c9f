/*
 * Drives real button gumps through simulated mouse input and ticks, and checks them by their
 * state, the callbacks they fire and the pixels they draw. The fixture opens a window at (20, 20)
 * for each test and usually puts buttons at (10, 10) inside it, which is (30, 30) on screen.
 * Callbacks add to one file-wide counter, so it has to be zeroed wherever a fresh count is needed.
 * A frame must be drawn after a change before its pixels are read.
 */
#include "control_test_util.h"

#include "gumps/button.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "render/hue.h"

using namespace gtest_controls;

namespace {

constexpr int kUpArt = 100, kDownArt = 101, kHoverArt = 102;
// The three inks differ, so reading one pixel tells which art is showing.
constexpr uint16_t kUpInk = 0x001F, kDownInk = 0x03E0, kHoverInk = 0x7C00;
int g_fired = 0;
void Count(CGump*) { ++g_fired; }

class ButtonTest : public kstest::ControlFixture {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        g_fired = 0;
        // All three pictures are 10 by 8, so an offset such as (2, 2) lies on the button whichever
        // one is drawn.
        AddArt(kUpArt, 10, 8, kUpInk);
        AddArt(kDownArt, 10, 8, kDownInk);
        AddArt(kHoverArt, 10, 8, kHoverInk);
        UseArts();
        win = new Window(20, 20, 100, 60);
    }
    CButtonGump* Add(int kind, int state = 0)
    {
        // The last argument chooses the view: 0 is the normal one, and the minimized test passes
        // 1.
        auto* b = new CButtonGump(10, 10, 0, kind, state, Count, kUpArt, kDownArt, 0);
        b->artHover = kHoverArt;
        b->AddGump(win);
        return b;
    }
    Window* win = nullptr;
    // The button's top-left pixel on screen.
    static constexpr int kBX = 30, kBY = 30;
};

TEST_F(ButtonTest, APushButtonClicksOnlyWhenPressedAndReleasedInside)
{
    CButtonGump* b = Add(CButtonGump::kPush);
    Press(kBX + 2, kBY + 2);
    EXPECT_EQ(MouseManager::GetCapture(), b);
    EXPECT_EQ(b->State(), 1);
    DrawFrame();
    EXPECT_EQ(Screen(kBX + 2, kBY + 2), kDownInk);
    EXPECT_EQ(g_fired, 0); // not on the press
    Release(kBX + 2, kBY + 2);
    EXPECT_EQ(g_fired, 1);
    EXPECT_EQ(b->State(), 0);
    EXPECT_EQ(MouseManager::GetCapture(), nullptr);

    // Pressed, then dragged off and released elsewhere: taken back.
    Press(kBX + 2, kBY + 2);
    // 40 pixels across is past the 10-pixel button but still inside the window.
    MoveTo(kBX + 40, kBY + 2);
    Release(kBX + 40, kBY + 2);
    EXPECT_EQ(g_fired, 1);
    EXPECT_EQ(b->State(), 0);
    EXPECT_EQ(MouseManager::GetCapture(), nullptr);

    // Hovering shows the hover art.
    MoveTo(kBX + 3, kBY + 3);
    DrawFrame();
    EXPECT_EQ(Screen(kBX + 3, kBY + 3), kHoverInk);
    MoveTo(kBX + 50, kBY + 3);
    DrawFrame();
    EXPECT_EQ(Screen(kBX + 3, kBY + 3), kUpInk);
}

TEST_F(ButtonTest, AnAutoRepeatButtonFiresAtThePressThenFromTheSixthTick)
{
    struct Case {
        // The press itself fires once, ticks 1 to 5 add nothing, and each tick from the sixth adds
        // one: 8 ticks give 1 + 3 = 4.
        int ticks, fired;
    } cases[] = {{0, 1}, {3, 1}, {5, 1}, {6, 2}, {8, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks);
        g_fired = 0;
        CButtonGump* b = Add(CButtonGump::kAutoRepeat);
        Press(kBX + 2, kBY + 2);
        pointerX = kBX + 60; // off the button: one tick per update, to the capture
        for (int i = 0; i < c.ticks; ++i)
            Tick();
        Release(kBX + 60, kBY + 2);
        EXPECT_EQ(g_fired, c.fired);
        for (int i = 0; i < 3; ++i)
            Tick(); // released: no more
        EXPECT_EQ(g_fired, c.fired);
        delete b;
    }
}

TEST_F(ButtonTest, ADisabledButtonNeitherFiresNorChangesItsPicture)
{
    for (int kind : {CButtonGump::kPush, CButtonGump::kToggle, CButtonGump::kAutoRepeat}) {
        SCOPED_TRACE(kind);
        CButtonGump* b = Add(kind);
        b->disabled = 1;
        Press(kBX + 2, kBY + 2);
        // Eight ticks are enough for an enabled auto-repeat button to fire again.
        for (int i = 0; i < 8; ++i)
            Tick();
        Release(kBX + 2, kBY + 2);
        EXPECT_EQ(g_fired, 0);
        EXPECT_EQ(b->State(), 0);
        DrawFrame(); // greyed: the up art through hue 960 (its red channel picks ramp colour 0)
        // Ramps are indexed from 0 and hues from 1, hence the - 1: hue 960 is ramp 959.
        EXPECT_EQ(Screen(kBX + 2, kBY + 2), HueManager::Ramp(CButtonGump::kDisabledHue - 1)[0]);
        EXPECT_NE(Screen(kBX + 2, kBY + 2), kUpInk);
        delete b;
    }
}

TEST_F(ButtonTest, AToggleButtonFlipsOnEachClickAndTellsItsWindow)
{
    CButtonGump* b = Add(CButtonGump::kToggle, 1);
    DrawFrame();
    EXPECT_EQ(Screen(kBX + 2, kBY + 2), kDownInk); // created pressed
    Click(kBX + 2, kBY + 2);
    EXPECT_EQ(b->State(), 0);
    EXPECT_EQ(g_fired, 1);
    EXPECT_EQ(win->changed, std::vector<CGump*>{b});
    Click(kBX + 2, kBY + 2);
    EXPECT_EQ(b->State(), 1);
    // Released away from it: no flip.
    Press(kBX + 2, kBY + 2);
    Release(kBX + 60, kBY + 2);
    EXPECT_EQ(b->State(), 1);
    EXPECT_EQ(g_fired, 2);
}

TEST_F(ButtonTest, PassIdButtonsReachTheWindowsOwnHandler)
{
    CButtonGump* one = Add(CButtonGump::kPush);
    // x = 40 puts this button at screen x 60, so the click at kBX + 32 lands two pixels inside it.
    auto* two = new CButtonGump(40, 10, 0, CButtonGump::kPush, 0, ForwardButtonPress, kUpArt, kDownArt, 0);
    two->AddGump(win);
    one->callback = ForwardButtonPress;
    one->passId = two->passId = 1;
    one->buttonId = 7;
    two->buttonId = 8;
    Click(kBX + 2, kBY + 2);
    Click(kBX + 32, kBY + 2);
    EXPECT_EQ(win->pressedButtons, (std::vector<CGump*>{one, two}));
    // Only the id of the latest press is kept, so 8 has replaced 7.
    EXPECT_EQ(win->pressedButtonId, 8);
}

TEST_F(ButtonTest, MinimizedViewButtonsAreHitOnlyInTheirView)
{
    CButtonGump* normal = Add(CButtonGump::kPush);
    auto* small = new CButtonGump(10, 10, 0, CButtonGump::kPush, 0, Count, kUpArt, kDownArt, 1);
    small->AddGump(win);
    EXPECT_EQ(CGumpManager::GetGumpAt(kBX + 2, kBY + 2), normal);
    // The minimized size is made equal to the full one so that the same point stays inside the
    // window in both views.
    win->minimizedWidth = win->width;
    win->minimizedHeight = win->height;
    win->minimized = 1;
    EXPECT_EQ(CGumpManager::GetGumpAt(kBX + 2, kBY + 2), small);
}

TEST_F(ButtonTest, AHotSpotIsHitAnywhereInsideItsRectangle)
{
    auto* spot = new CButtonGump(5, 5, 14, 9, 0, CButtonGump::kPush, 0, Count, 0);
    spot->AddGump(win);
    // The corners are inclusive: 14 - 5 + 1 = 10 wide and 9 - 5 + 1 = 5 high.
    EXPECT_EQ(spot->width, 10);
    EXPECT_EQ(spot->height, 5);
    // The spot starts at 20 + 5 = 25, so (9, 4) is its last pixel and an x offset of 10 already
    // hits the window.
    Click(25 + 9, 25 + 4);
    EXPECT_EQ(g_fired, 1);
    EXPECT_EQ(CGumpManager::GetGumpAt(25 + 10, 25 + 4), win);
}

} // namespace
