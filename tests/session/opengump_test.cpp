// Opening windows by type, and the container art tables.
#include "gumps/dumbgump.h"
#include "gumps/gump_test_util.h"
#include "core/unavailable.h"
#include "render/unifont.h"
#include "support/report_capture.h"
#include "windows/container.h"
#include "windows/paperdoll.h"
#include "windows/radar.h"
#include "windows/shop.h"
#include "world/objects.h"

namespace {

using gtest_gumps::GumpFixture;

// Top-level gumps that pass the test (a deleted gump's memory may come back
// as the next gump, so pointers are not compared).
int CountTopLevel(int (CGump::*test)())
{
    int n = 0;
    for (CGump* g = CGumpManager::gumpList; g; g = g->next)
        n += (g->*test)() ? 1 : 0;
    return n;
}

// The same type and owner must give back the window that is already open, whereas type 48 allows
// one window at a time whoever owns it.
TEST_F(GumpFixture, AnOpenWindowOfTheOwnerIsRaisedAndRestored)
{
    CMobile vendor(0x55);
    CGump* doll = CGumpManager::OpenGump(&vendor, 10, nullptr, 0, 0);
    ASSERT_NE(doll, nullptr);
    EXPECT_TRUE(doll->IsPaperdollGump());
    // With doll alone there would be nothing to raise it above, and the check on the list head
    // would prove nothing.
    auto* other = new gtest_gumps::TestGump(0, 0, 4, 4, 1);
    // Minimized first, so that the check after the second open can only pass if opening also
    // restores the window.
    doll->Minimize();
    EXPECT_EQ(CGumpManager::OpenGump(&vendor, 10, nullptr, 0, 0), doll);
    EXPECT_EQ(CGumpManager::gumpList, doll); // raised above the other gump
    EXPECT_FALSE(doll->minimized);
    (void)other;

    // A shop window replaces every other shop window.
    CGump* shop = CGumpManager::OpenGump(&vendor, 48, nullptr, 0, 0);
    ASSERT_NE(shop, nullptr);
    // A different owner, so the second open cannot count as a raise of the first shop. The count
    // must stay at 1 and the survivor must belong to the new owner.
    CMobile second(0x56);
    CGump* shop2 = CGumpManager::OpenGump(&second, 48, nullptr, 0, 0);
    ASSERT_NE(shop2, nullptr);
    EXPECT_EQ(CountTopLevel(&CGump::IsShopGump), 1);
    EXPECT_EQ(shop2->owner, &second);
    kstest::ReportCapture reports;
    // Without an owner no shop can open: the call returns null and warns once. The shop that was
    // open is closed all the same, so the count drops from 1 to 0.
    EXPECT_EQ(CGumpManager::OpenGump(nullptr, 48, nullptr, 0, 0), nullptr);
    EXPECT_EQ(reports.count(KSReport::Warning, "case '48'"), 1);
    EXPECT_EQ(CountTopLevel(&CGump::IsShopGump), 0);
    vendor.ownedWindows.clear();
    // The windows point at mobiles that live on this stack frame, so they are closed before those
    // go out of scope.
    CGumpManager::CloseAllGumps();
}

TEST_F(GumpFixture, TheRadarTogglesToItsSmallForm)
{
    ASSERT_NE(CGumpManager::OpenGump(nullptr, 5010, nullptr, 0, 0), nullptr);
    // Opening type 5010 again does not raise the radar as it would another window. One radar is
    // left, and it is the one this call returned.
    CGump* small = CGumpManager::OpenGump(nullptr, 5010, nullptr, 0, 0);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(CountTopLevel(&CGump::IsRadarGump), 1);
    EXPECT_EQ(CRadarGump::FindOpen(), small);
    // Type 5011 shares the single radar slot with 5010: the count stays at 1 and FindOpen follows
    // the latest window, so one delete at the end is enough.
    CGump* again = CGumpManager::OpenGump(nullptr, 5011, nullptr, 0, 0);
    EXPECT_EQ(CountTopLevel(&CGump::IsRadarGump), 1);
    EXPECT_EQ(CRadarGump::FindOpen(), again);
    delete again;
}

TEST_F(GumpFixture, ContainersCascadeAndWrap)
{
    CApp::screenWidth = 640;
    CApp::screenHeight = 480;
    configSettings().offsetGumps = 1;
    // The cascade position is shared state, so it is set to a known start. A step of 16 is added
    // before a window is placed, which puts the first at 32 and the second at 48.
    CGumpManager::containerCascadeX = CGumpManager::containerCascadeY = 16;
    CContainerObj bag(0x40000001, 3701, 0);
    std::vector<CGump*> made;
    // Thirty windows are enough to meet the wrap: without it window i would sit at y = 32 + 16 *
    // i, and the last, i = 29, at 496, below the 480 lines of the screen.
    for (int i = 0; i < 30; ++i) {
        CGump* g = CGumpManager::OpenGump(&bag, 60, nullptr, 1, 0);
        ASSERT_NE(g, nullptr);
        ASSERT_TRUE(g->IsContainerGump());
        made.push_back(g);
        g->owner = nullptr; // the next one is a new window of the same bag
    }
    EXPECT_EQ(made[0]->x, 32);
    EXPECT_EQ(made[1]->x, 48);
    EXPECT_EQ(made[1]->y, 48);
    // Art 60 is missing here (0 x 0): y wraps once y reaches 480 - 16.
    for (size_t i = 1; i < made.size(); ++i)
        EXPECT_TRUE(made[i]->y == made[i - 1]->y + 16 || made[i]->y == 16) << i;
    configSettings().offsetGumps = 0;
    // The last window of the loop lost its owner too, so this is again a new window, now placed
    // with the cascade switched off.
    CGump* right = CGumpManager::OpenGump(&bag, 60, nullptr, 1, 0);
    // The middle 0 is the width of the missing art: the window keeps 10 pixels from the right
    // edge, so x is 630.
    EXPECT_EQ(right->x, 640 - 0 - 10);
    EXPECT_EQ(right->y, 10);
    CGumpManager::CloseAllGumps();
    // The screen size is static and outlives the test, so it must not stay at 640 x 480 for the
    // tests that follow.
    CApp::screenWidth = 64;
    CApp::screenHeight = 48;
}

TEST_F(GumpFixture, AnAmountPickerWithoutAPileOrAnUnknownArtOpensNothing)
{
    ResetUnavailableReports();
    kstest::ReportCapture reports;
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(CGumpManager::OpenGump(nullptr, 49, nullptr, 0, 0), nullptr); // an amount picker needs a pile
    // A missing pile is a plain refusal, so neither of the two tries may log this text.
    EXPECT_EQ(reports.count(KSReport::Warning, "is not available yet."), 0);
    EXPECT_EQ(CGumpManager::OpenGump(nullptr, 12345, nullptr, 0, 0), nullptr); // no such art
}

TEST_F(GumpFixture, TheOptionsWindowOpensOnceAndIsRaisedAfter)
{
    UnicodeSetFontBytes(0, nullptr, 0); // no Unicode fonts, and none to look for
    CGump* options = CGumpManager::OpenGump(nullptr, 5000, nullptr, 0, 0);
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(options->IsOptionsGump());
    EXPECT_EQ(CGumpManager::gumpList, options);
    EXPECT_EQ(CGumpManager::OpenGump(nullptr, 5000, nullptr, 0, 0), options);
    delete options;
    // The font setting made at the start is global, so it is undone here, after the window is
    // gone.
    UnicodeResetFontsForTesting();
}

TEST(ContainerArt, GraphicsMapToArtsAndAreas)
{
    struct Case {
        int graphic, art;
        Rect area;
    } cases[] = {
        {2448, 65, {35, 38, 145, 116}}, {3645, 68, {20, 10, 170, 100}},   {2625, 81, {16, 10, 154, 94}},
        {3612, 2350, {0, 0, 282, 210}}, {16057, 76, {46, 74, 196, 184}},  {7774, 82, {0, 0, 110, 62}},
        {1, 9, {20, 85, 124, 196}},     {3703, 62, {33, 36, 142, 148}},
    };
    // The area is looked up by the expected art, not by the result of the first call, so a wrong
    // mapping does not also upset the area checks. Graphic 2448 must give art 65, and art 65 the
    // area 35, 38, 145, 116. The graphic printed on failure names the row.
    for (const Case& c : cases) {
        EXPECT_EQ(CGumpManager::ContainerGumpForGraphic(c.graphic), c.art) << c.graphic;
        Rect r;
        CGumpManager::ContainerItemArea(c.art, &r);
        EXPECT_EQ(r.left, c.area.left) << c.graphic;
        EXPECT_EQ(r.top, c.area.top) << c.graphic;
        EXPECT_EQ(r.right, c.area.right) << c.graphic;
        EXPECT_EQ(r.bottom, c.area.bottom) << c.graphic;
    }
    // An art without an area of its own still gets a usable one, reaching to 200 both ways.
    Rect other;
    CGumpManager::ContainerItemArea(12345, &other);
    EXPECT_EQ(other.right, 200);
    EXPECT_EQ(other.bottom, 200);
}

} // namespace

#include "gumps/sign.h"
#include "render/rle.h"
#include "support/art_writer.h"
#include "support/gumpart_writer.h"

namespace {

TEST_F(GumpFixture, ASignShowsItsArt)
{
    // Declared before the sign and so destroyed after it: the cache is the art source only while
    // it lives.
    kstest::FakeArtCache cache;
    kstest::IndexedFiles gumps;
    gumps.set(7, kstest::GumpArtFromPixels(40, 30, std::vector<uint16_t>(40 * 30, 0x1234)), kstest::GumpExtra(40, 30));
    cache.setPair(kGumpIndexFile, kGumpDataFile, gumps);
    CSignGump sign(5, 6, 7, "For sale", nullptr);
    EXPECT_TRUE(sign.IsSignGump());
    // The constructor is given no size, so 40 and 30 can only come from entry 7 of the gump files.
    EXPECT_EQ(sign.width, 40);
    EXPECT_EQ(sign.height, 30);
    ASSERT_NE(sign.CurrentBitmap(), nullptr);
    EXPECT_EQ(WindowBitmapPixels(sign.CurrentBitmap())[0], 0x1234);
}

// A type that is no window class opens a plain window of that art: it shows
// the art it hit-tests by.
TEST_F(GumpFixture, APlainArtWindowDrawsItsArt)
{
    kstest::FakeArtCache cache;
    kstest::IndexedFiles gumps;
    std::vector<uint16_t> art(20 * 10, 0x1234);
    art[0] = 0; // a transparent corner
    gumps.set(1234, kstest::GumpArtFromPixels(20, 10, art), kstest::GumpExtra(20, 10));
    cache.setPair(kGumpIndexFile, kGumpDataFile, gumps);
    CGump* window = CGumpManager::OpenGump(nullptr, 1234, nullptr, 0, 0);
    ASSERT_NE(window, nullptr);
    // A plain art window sits flush with the right edge: its x is the screen width less the 20 of
    // the art, with no margin.
    EXPECT_EQ(window->x, CApp::screenWidth - 20);
    EXPECT_EQ(window->y, 0);
    EXPECT_TRUE(window->HitTest(5, 5));
    // The world has to be painted before the window is drawn, so that a pixel the window skips
    // still holds the value World gives for it.
    PaintWorld();
    window->Draw(Rect{0, 0, CApp::screenWidth, CApp::screenHeight});
    const Surface back = CGumpManager::BackBufferSurface();
    EXPECT_EQ(back.pixels[back.indexOf(window->x + 5, 5)], 0x1234);
    EXPECT_EQ(back.pixels[back.indexOf(window->x, 0)], World(window->x, 0)) << "the transparent corner shows the world";
    delete window;
}

TEST_F(GumpFixture, APictureGumpTakesPixelsThenArtOverThem)
{
    kstest::FakeArtCache cache;
    kstest::IndexedFiles gumps;
    std::vector<uint16_t> art(4 * 2, 0x7C00);
    art[1] = 0;
    gumps.set(1235, kstest::GumpArtFromPixels(4, 2, art), kstest::GumpExtra(4, 2));
    cache.setPair(kGumpIndexFile, kGumpDataFile, gumps);
    const std::vector<uint16_t> pixels(4 * 2, 0x001F);
    // The three gumps differ only in what fills them: nothing, pixels, or pixels with art 1235
    // drawn over them. In the last, pixel 0 goes from 0x001F to 0x7C00, while pixel 1, zero in the
    // art, stays 0x001F.
    CDumbGump plain(0, 0, 4, 2, 0);
    CDumbGump filled(0, 0, 4, 2, 0, pixels.data());
    CDumbGump both(0, 0, 4, 2, 0, pixels.data(), 1235);
    EXPECT_EQ(WindowBitmapPixels(plain.CurrentBitmap())[0], 0);
    // Index 7 is the last of the 4 x 2 pixels, so this also shows that the copy runs to the end.
    EXPECT_EQ(WindowBitmapPixels(filled.CurrentBitmap())[7], 0x001F);
    EXPECT_EQ(WindowBitmapPixels(both.CurrentBitmap())[0], 0x7C00);
    EXPECT_EQ(WindowBitmapPixels(both.CurrentBitmap())[1], 0x001F) << "the art's transparent pixel keeps what was there";
}

} // namespace

#include "windows/textgump.h"
#include "world/journal.h"

namespace {

TEST_F(GumpFixture, TheJournalWindowOpensOnceAndFollowsTheNewestLines)
{
    // The text manager is started before the first line is added and shut down only after the last
    // one.
    TextManager::startup();
    TextManager::AddText("first", 0);
    CGump* g = CGumpManager::OpenGump(nullptr, 7, nullptr, 0, 0);
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(g->IsTextGump());
    auto* journal = static_cast<CTextGump*>(g);
    EXPECT_EQ(journal->height, 300);
    EXPECT_EQ(journal->textBottom, 300 - 78);
    EXPECT_EQ(journal->firstShown, TextManager::lineList);
    g->Minimize();
    EXPECT_EQ(CGumpManager::OpenGump(nullptr, 7, nullptr, 0, 0), g); // raised and restored
    EXPECT_FALSE(g->minimized);
    TextManager::AddText("second", 0);
    ASSERT_NE(journal->firstShown, nullptr); // both fit: the oldest shown first
    EXPECT_EQ(journal->firstShown, TextManager::lineList);
    // A height of 100 is below the minimum, so the window takes kMinimumHeight instead.
    journal->OnResize(journal->width, 100, 0);
    EXPECT_EQ(journal->height, CTextGump::kMinimumHeight);
    // The right button closes the window, so neither g nor journal may be used from here on.
    journal->OnRButtonUp(1, 1);
    EXPECT_EQ(CountTopLevel(&CGump::IsTextGump), 0);
    TextManager::AddText("third", 0); // no window is told any more
    TextManager::shutdown();
}

} // namespace
