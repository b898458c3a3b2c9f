#include "core/mainwindow.h"
#include "gump_test_util.h"

#include "gumps/mapgump.h"
#include "os/clock.h"
#include "render/rle.h"
#include "support/art_writer.h"
#include "support/cursor_art_writer.h"

#include <algorithm>
#include <cstdint>

using namespace gtest_gumps;

namespace {

std::vector<CGump*> TopLevel()
{
    std::vector<CGump*> v;
    for (CGump* g = CGumpManager::gumpList; g; g = g->next)
        v.push_back(g);
    return v;
}

std::vector<CGump*> TopLevelBackwards()
{
    std::vector<CGump*> v;
    for (CGump* g = CGumpManager::gumpListTail; g; g = g->previous)
        v.insert(v.begin(), g);
    return v;
}

} // namespace

TEST_F(GumpFixture, StackingAndRaisingKeepBothLinkDirections)
{
    auto* a = new TestGump(0, 0, 8, 8, 1);
    auto* b = new TestGump(0, 0, 8, 8, 2);
    auto* c = new TestGump(0, 0, 8, 8, 3);
    EXPECT_EQ(TopLevel(), (std::vector<CGump*>{c, b, a}));
    a->BringToFront(0);
    EXPECT_EQ(TopLevel(), (std::vector<CGump*>{a, c, b}));
    EXPECT_EQ(TopLevelBackwards(), TopLevel());
    b->BringToFront(0); // from the tail
    EXPECT_EQ(TopLevel(), (std::vector<CGump*>{b, a, c}));
    EXPECT_EQ(TopLevelBackwards(), TopLevel());
    EXPECT_EQ(CGumpManager::gumpListTail, c);

    // Raising the first changes no order but still takes an unrelated focus.
    auto* field = new TestGump(1, 1, 2, 2, 4, c);
    CGumpManager::SetFocusGump(field);
    b->BringToFront(0);
    EXPECT_EQ(TopLevel(), (std::vector<CGump*>{b, a, c}));
    EXPECT_EQ(CGumpManager::GetFocusGump(), nullptr);
    // Raising the field's own parent keeps it.
    CGumpManager::SetFocusGump(field);
    c->BringToFront(0);
    EXPECT_EQ(CGumpManager::GetFocusGump(), field);
}

TEST_F(GumpFixture, AGumpAddedAgainIsMovedNotLinkedTwice)
{
    auto* window = new TestGump(0, 0, 20, 20, 1);
    auto* other = new TestGump(30, 0, 20, 20, 2);
    auto* a = new TestGump(0, 0, 4, 4, 3, window);
    auto* b = new TestGump(4, 0, 4, 4, 4, window);
    auto children = [](CGump* p) {
        std::vector<CGump*> v;
        for (CGump* c = p->firstChild; c && v.size() < 10; c = c->next)
            v.push_back(c);
        return v;
    };
    a->AddGump(window); // the head again: no self-loop
    EXPECT_EQ(children(window), (std::vector<CGump*>{a, b}));
    b->AddGump(window); // the tail again
    EXPECT_EQ(children(window), (std::vector<CGump*>{b, a}));
    EXPECT_EQ(window->lastChild, a);
    a->AddGump(other); // moved to another window
    EXPECT_EQ(children(window), std::vector<CGump*>{b});
    EXPECT_EQ(children(other), std::vector<CGump*>{a});
    EXPECT_EQ(a->parent, other);
    window->AddGump(nullptr); // a top-level gump re-added
    EXPECT_EQ(TopLevel(), (std::vector<CGump*>{window, other}));
    EXPECT_EQ(TopLevelBackwards(), TopLevel());
    CGumpManager::DrawAllGumps(Rect{0, 0, 64, 48}, 0); // ends
}

TEST_F(GumpFixture, HitTestsFindTheDeepestVisibleChildOnItsPage)
{
    auto* win = new TestGump(10, 10, 30, 30, 5);
    auto* panel = new TestGump(5, 5, 20, 20, 6, win);
    auto* button = new TestGump(2, 2, 4, 4, 7, panel);
    auto* other = new TestGump(30, 0, 10, 10, 8); // top-level, right of win
    struct Case {
        int x, y;
        CGump* want;
    } cases[] = {
        {11, 11, win}, {16, 16, panel}, {17, 17, button}, {20, 20, button}, {21, 21, panel},
        {35, 5, other}, {60, 40, nullptr}, {9, 9, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(CGumpManager::GetGumpAt(c.x, c.y), c.want);
    }
    button->visible = 0;
    EXPECT_EQ(CGumpManager::GetGumpAt(17, 17), panel);
    button->visible = 1;
    button->page = 2; // exists on page 2 of the panel only
    EXPECT_EQ(CGumpManager::GetGumpAt(17, 17), panel);
    // The page byte is both the page a child lives on and the page a parent shows.
    win->page = 2;
    panel->page = 2;
    EXPECT_EQ(CGumpManager::GetGumpAt(17, 17), button);
    EXPECT_EQ(CGumpManager::GetGumpAt(17, 17, nullptr), button);
    EXPECT_EQ(CGumpManager::GetGumpAt(35, 5, other), nullptr);

    // Transparent pixels of a colour-keyed bitmap are not hit.
    WindowBitmapPixels(other->CurrentBitmap())[0] = 0;
    EXPECT_EQ(CGumpManager::GetGumpAt(30, 0), nullptr);
    // Game-area relative coordinates.
    int sx = 1, sy = 1;
    button->GumpToScreenCoords(&sx, &sy);
    EXPECT_EQ(sx, 18);
    EXPECT_EQ(sy, 18);
    button->ScreenToGumpCoords(&sx, &sy);
    EXPECT_EQ(sx, 1);
    EXPECT_EQ(sy, 1);
}

TEST_F(GumpFixture, ModalGumpTakesAllInput)
{
    auto* world = new CMapGump();
    auto* win = new TestGump(0, 0, 20, 20, 1);
    auto* modal = new TestGump(30, 30, 10, 10, 2);
    auto* okButton = new TestGump(1, 1, 3, 3, 3, modal);
    win->BringToFront(0); // above the modal one
    CGumpManager::modalGump = modal;
    EXPECT_EQ(CGumpManager::GetGumpAt(5, 5), nullptr);   // on the window
    EXPECT_EQ(CGumpManager::GetGumpAt(50, 45), nullptr); // on the world view
    EXPECT_EQ(CGumpManager::GetGumpAt(32, 32), okButton);
    EXPECT_EQ(CGumpManager::GetGumpAt(38, 38), modal);
    delete modal; // clears the modal pointer
    EXPECT_EQ(CGumpManager::modalGump, nullptr);
    EXPECT_EQ(CGumpManager::GetGumpAt(50, 45), world);
    EXPECT_EQ(CGumpManager::GetGumpAt(5, 5), win);
}

TEST_F(GumpFixture, DeletingAGumpDeletesChildrenAndClearsKeptPointers)
{
    auto* win = new TestGump(0, 0, 20, 20, 1);
    auto* child = new TestGump(1, 1, 5, 5, 2, win);
    auto* grandchild = new TestGump(1, 1, 2, 2, 3, child);
    auto* sibling = new TestGump(6, 6, 5, 5, 4, win);
    int quittingSeen = -1;
    grandchild->onUpdate = nullptr;
    struct Probe : CGump {
        int* seen;
        explicit Probe(int* s) : seen(s) {}
        ~Probe() override { *seen = CApp::quitting; }
    };
    auto* probe = new Probe(&quittingSeen);
    probe->AddGump(sibling);
    CGumpManager::SetFocusGump(grandchild);
    MouseManager::SetCapture(child);
    CGumpManager::mouseonGump = sibling;
    CApp::quitting = 0;
    const size_t before = PointerRegistry::instance().Count();
    delete win;
    EXPECT_EQ(PointerRegistry::instance().Count(), before - 5);
    for (CGump* g : std::vector<CGump*>{win, child, grandchild, sibling, probe})
        EXPECT_FALSE(CGumpManager::IsLive(g));
    EXPECT_EQ(quittingSeen, 1); // children go without committing
    EXPECT_EQ(CApp::quitting, 0);
    EXPECT_EQ(CGumpManager::GetFocusGump(), nullptr);
    EXPECT_EQ(MouseManager::GetCapture(), nullptr);
    EXPECT_EQ(CGumpManager::mouseonGump, nullptr);
    EXPECT_EQ(CGumpManager::gumpList, nullptr);
    EXPECT_EQ(CGumpManager::gumpListTail, nullptr);
}

TEST_F(GumpFixture, StalePointersKeptAcrossFramesAreDropped)
{
    auto* g = new TestGump(0, 0, 4, 4, 1);
    // The address outlives the gump as a number, as a stale copy would hold it
    // (volatile: read back as a plain number, not traced to the deleted gump).
    volatile uintptr_t address = reinterpret_cast<uintptr_t>(static_cast<CGump*>(g));
    CGumpManager::focusGump = g;
    CGumpManager::waitingGump = g;
    CGumpManager::modalGump = g;
    delete g;
    // Written behind the destructor's back, as a stale copy would be.
    auto* stale = reinterpret_cast<CGump*>(address);
    CGumpManager::focusGump = CGumpManager::waitingGump = CGumpManager::modalGump = stale;
    MouseManager::SetCapture(stale);
    EXPECT_EQ(CGumpManager::GetFocusGump(), nullptr);
    EXPECT_EQ(CGumpManager::GetWaitingGump(), nullptr);
    EXPECT_EQ(CGumpManager::GetModalGump(), nullptr);
    EXPECT_EQ(MouseManager::GetCapture(), nullptr);
    EXPECT_EQ(CGumpManager::GetGumpAt(1, 1), nullptr);
}

TEST_F(GumpFixture, GumpsDeletingThemselvesOrNeighboursDuringUpdateAndHandlers)
{
    auto* a = new TestGump(0, 0, 4, 4, 1);
    auto* b = new TestGump(0, 0, 4, 4, 2);
    auto* c = new TestGump(0, 0, 4, 4, 3);
    // Top to bottom: c, b, a. c deletes itself and b; a must still update.
    c->onUpdate = [b](TestGump* self) {
        delete b;
        delete self;
    };
    CGumpManager::Update();
    EXPECT_EQ(a->updates, 1);
    EXPECT_EQ(TopLevel(), (std::vector<CGump*>{a}));
    // The last one deleting itself ends the loop cleanly.
    a->onUpdate = [](TestGump* self) { delete self; };
    CGumpManager::Update();
    EXPECT_EQ(CGumpManager::gumpList, nullptr);

    // A button closing its window from its press handler.
    auto* win = new TestGump(0, 0, 20, 20, 1);
    auto* button = new TestGump(2, 2, 4, 4, 2, win);
    button->onPress = [win](TestGump*) { delete win; };
    CGump* hit = CGumpManager::GetGumpAt(3, 3);
    ASSERT_EQ(hit, button);
    hit->OnLButtonDown(1, 1);
    EXPECT_FALSE(CGumpManager::IsLive(hit));
    EXPECT_EQ(CGumpManager::gumpList, nullptr);
}

TEST_F(GumpFixture, CloseAllKeepsTheGumpsThatStay)
{
    const int resize = CWinApp::allowWindowResize;
    CWinApp::allowWindowResize = 0; // no game-area edges
    auto* world = new CMapGump();
    CWinApp::allowWindowResize = resize;
    auto* a = new TestGump(0, 0, 4, 4, 1);
    auto* b = new TestGump(0, 0, 4, 4, 2);
    CGumpManager::CloseAllGumps();
    EXPECT_EQ(TopLevel(), (std::vector<CGump*>{world}));
    EXPECT_FALSE(CGumpManager::IsLive(a));
    EXPECT_FALSE(CGumpManager::IsLive(b));
    auto* party = new TestGump(0, 0, 4, 4, 3);
    new TestGump(0, 0, 4, 4, 4);
    CGumpManager::partyChatGump = party;
    CGumpManager::CloseAllGumpsButPartyChat();
    EXPECT_EQ(TopLevel(), (std::vector<CGump*>{party, world}));
    CGumpManager::CloseAllButGameView();
    EXPECT_EQ(TopLevel(), (std::vector<CGump*>{world}));
}

// The world entry and a window resize remake the back buffer: it comes back
// black at the client's size, the buffer itself kept while the size is the same.
TEST_F(GumpFixture, ARemadeBackBufferIsBlackAtTheClientSize)
{
    CGumpManager::noBackBuffer = 0;
    struct Case {
        int width, height;
        bool sameBuffer; // else a buffer of the new size, wherever it is
    } cases[] = {{64, 48, true}, {64, 48, true}, {32, 24, false}, {80, 60, false}, {80, 60, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        std::fill(BackBufferPixels(), BackBufferPixels() + BackBufferPixelCount(), 0x1234);
        const uint16_t* before = BackBufferPixels();
        CApp::screenWidth = c.width;
        CApp::screenHeight = c.height;
        CGumpManager::RecreateMemoryDC();
        ASSERT_EQ(BackBufferPixelCount(), static_cast<size_t>(c.width) * c.height);
        if (c.sameBuffer) {
            EXPECT_EQ(BackBufferPixels(), before);
        }
        EXPECT_EQ(std::count(BackBufferPixels(), BackBufferPixels() + BackBufferPixelCount(), 0),
                  static_cast<std::ptrdiff_t>(BackBufferPixelCount()));
        EXPECT_EQ(CWinApp::pScreenPixels, BackBufferPixels());
        EXPECT_EQ(CGumpManager::noBackBuffer, 0);
    }
    CGumpManager::noBackBuffer = 1;
}

TEST_F(GumpFixture, MovingKeepsFiftyPixelsOnScreen)
{
    auto* wide = new TestGump(10, 10, 60, 30, 1);
    auto* narrow = new TestGump(10, 10, 20, 20, 2);
    auto* child = new TestGump(3, 3, 2, 2, 3, wide);
    struct Case {
        CGump* g;
        int dx, dy, x, y;
    } cases[] = {
        {wide, -1000, 0, 50 - 60, 10},  // 50 of 60 pixels stay
        {wide, 2000, 2000, 64 - 50, 48 - 30},
        {narrow, -1000, -1000, 0, 0},   // narrower than 50: all of it stays
        {narrow, 1000, 1000, 64 - 20, 48 - 20},
    };
    for (const Case& c : cases) {
        c.g->MoveGump(c.dx, c.dy);
        EXPECT_EQ(c.g->x, c.x);
        EXPECT_EQ(c.g->y, c.y);
    }
    int sx = 0, sy = 0;
    child->GumpToScreenCoords(&sx, &sy);
    EXPECT_EQ(sx, wide->x + 3); // children follow their parent
    EXPECT_EQ(sy, wide->y + 3);
}

TEST_F(GumpFixture, DrawingPutsGumpsOverTheWorldAndRestoresItAfterwards)
{
    for (int32_t ring : {0, 64 * 20 + 37}) { // the second straddles the wrap point
        SCOPED_TRACE(ring);
        ringStart = ring;
        auto* world = new CMapGump();
        auto* win = new TestGump(50, 30, 30, 30, 0x7C00); // partly off the screen
        auto* child = new TestGump(2, 2, 4, 4, 0x001F, win);
        WindowBitmapPixels(win->CurrentBitmap())[1] = 0; // a transparent pixel
        auto* off = new TestGump(100, 100, 5, 5, 0x03E0); // wholly off the screen
        auto* offChild = new TestGump(-90, -90, 3, 3, 0x03E0, off); // but its child is on it
        (void)child;
        (void)offChild;
        PaintWorld();
        CGumpManager::DrawAllGumps({0, 0, 64, 48}, 0);
        EXPECT_EQ(Screen(50, 30), 0x7C00);
        EXPECT_EQ(Screen(51, 30), World(51, 30)); // colour key
        EXPECT_EQ(Screen(63, 47), 0x7C00);
        EXPECT_EQ(Screen(52, 32), 0x001F);
        EXPECT_EQ(Screen(49, 30), World(49, 30));
        EXPECT_EQ(Screen(10, 10), 0x03E0);
        EXPECT_EQ(off->drawn, 0);
        EXPECT_EQ(world->drawn, 0); // a world view with no size saves nothing
        CGumpManager::DrawAllGumps({0, 0, 0, 0}, 1); // final: restore
        EXPECT_EQ(CGumpManager::savedRegionCount(), 0u);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                ASSERT_EQ(Screen(x, y), World(x, y)) << x << "," << y;
        delete world;
        delete win;
        delete off;
    }
}

TEST_F(GumpFixture, PiecesHangingOutOfTheirWindowAreTakenBackAfterTheFrame)
{
    auto* win = new TestGump(10, 10, 20, 20, 0x7C00);
    auto* panel = new TestGump(2, 2, 10, 10, 0x03E0, win); // inside the window
    auto* knob = new TestGump(15, 15, 10, 10, 0x001F, panel); // screen 27..37: hangs out
    auto* tip = new TestGump(9, 9, 4, 4, 0x7FFF, knob);       // screen 36..40: further out
    PaintWorld();
    CGumpManager::DrawAllGumps({0, 0, 64, 48}, 0);
    EXPECT_EQ(Screen(12, 12), 0x03E0);
    EXPECT_EQ(Screen(34, 34), 0x001F);
    EXPECT_EQ(Screen(39, 39), 0x7FFF);
    CGumpManager::DrawAllGumps({}, 1);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(Screen(x, y), World(x, y)) << x << "," << y;
    (void)tip;
    delete win;
}

TEST_F(GumpFixture, DrawReadsBitmapRowsByTheBitmapWidth)
{
    // Width 5 rounds the stride up to 8; rows must still be read 5 apart.
    auto* g = new TestGump(0, 0, 5, 2, 0);
    uint16_t* p = WindowBitmapPixels(g->CurrentBitmap());
    for (int i = 0; i < 10; ++i)
        p[i] = static_cast<uint16_t>(100 + i);
    EXPECT_EQ(g->stride, 8);
    PaintWorld();
    CGumpManager::DrawAllGumps({0, 0, 64, 48}, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(Screen(x, y), 100 + y * 5 + x);
    CGumpManager::DrawAllGumps({}, 1);
}

TEST_F(GumpFixture, AFrameMadeAgainIsClearedAtTheAskedSize)
{
    // Frame 0 filled with colour 7, then made again: at the size it has and
    // at other sizes, the frame comes back with every pixel cleared.
    struct Case {
        int w, h;
    };
    for (const Case c : {Case{6, 4}, Case{6, 5}, Case{3, 4}, Case{1, 1}}) {
        auto* g = new TestGump(0, 0, 6, 4, 7);
        WindowBitmap* bmp = g->AllocFrame(0, c.w, c.h);
        ASSERT_NE(bmp, nullptr);
        EXPECT_EQ(g->CurrentBitmap(), bmp);
        EXPECT_EQ(bmp->width, c.w);
        EXPECT_EQ(bmp->height, c.h);
        const uint16_t* p = WindowBitmapPixels(bmp);
        EXPECT_EQ(std::count(p, p + c.w * c.h, uint16_t{0}), c.w * c.h) << c.w << " x " << c.h;
        delete g;
    }
}

TEST_F(GumpFixture, TooltipTextSectionsByNumber)
{
    static std::vector<std::pair<std::string, int>> asked;
    static const uint16_t kText[] = {'t', 0};
    asked.clear();
    SetTooltipTextSource([](const char* section, int entry) -> const uint16_t* {
        asked.emplace_back(section, entry);
        const std::string s = section;
        if ((s == "tooltips" && entry == 5) || (s == "gt_2400" && entry == 5) || (s == "gt_0000" && entry == 7))
            return kText;
        return nullptr;
    });
    EXPECT_EQ(GetTooltipText(100005), kText);
    EXPECT_EQ(asked.back(), (std::pair<std::string, int>{"tooltips", 5}));
    asked.clear();
    EXPECT_EQ(GetTooltipText(2405), kText);
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, int>>{{"gt_2400", 5}}));
    EXPECT_EQ(GetTooltipText(7), kText);
    EXPECT_EQ(GetTooltipText(8), nullptr);
    EXPECT_EQ(GetTooltipText(-1), nullptr);
}

TEST_F(GumpFixture, TooltipAppearsAfterTheDelayAndIsPlacedByTheCursor)
{
    static const uint16_t kText[] = {'h', 'i', 0};
    SetTooltipTextSource([](const char*, int) -> const uint16_t* { return kText; });
    configSettings().toolTipPreDelay = 500;
    os::FakeClock clock(1000);
    // Cursors 10 pixels wide.
    kstest::FakeArtCache cursorArt;
    kstest::IndexedFiles cursorFiles;
    kstest::AddCursorArts(cursorFiles, {10, 16, 0, 0});
    cursorArt.setPair(kGumpIndexFile, kGumpDataFile, cursorFiles);
    MouseManager::LoadCursors();
    auto* win = new TestGump(0, 0, 64, 48, 1);
    win->tooltipNumber = 100001;
    bool sawTip = false;
    int tipX = 0, tipY = 0, tipW = 0, tipH = 0;
    // Watch the tooltip through the draw pass of a probe above everything.
    struct Probe : CGump {
        std::function<void()> fn;
        void Draw(const Rect&) override { fn(); }
    };
    auto frame = [&](int cx, int cy) {
        MouseManager::SetCursorPos(cx, cy);
        sawTip = false;
        CGumpManager::DrawAllGumps({0, 0, 64, 48}, 1);
    };
    auto* probe = new Probe;
    probe->AddGump(nullptr);
    probe->fn = [&] {
        if (CGump* t = CGumpManager::tooltipGump) {
            sawTip = true;
            tipX = t->x, tipY = t->y, tipW = t->width, tipH = t->height;
        }
    };
    win->BringToFront(0);
    probe->BringToFront(0);
    frame(10, 10); // the hover starts
    EXPECT_FALSE(sawTip);
    clock.advance(500);
    frame(10, 10); // not more than the delay yet
    EXPECT_FALSE(sawTip);
    clock.advance(1);
    frame(10, 10);
    ASSERT_TRUE(sawTip);
    EXPECT_EQ(tipX, 10 + 10); // right of the cursor by its width
    EXPECT_EQ(tipY, 10);
    EXPECT_EQ(CGumpManager::tooltipGump, nullptr); // one per frame
    (void)tipW;
    (void)tipH;

    // Off-screen placement (at or past the right edge) shows nothing.
    frame(60, 10);
    EXPECT_FALSE(sawTip);

    // The delay has a floor of 100 ms.
    configSettings().toolTipPreDelay = 0;
    auto* other = new TestGump(0, 0, 64, 48, 2);
    other->tooltipNumber = 100002;
    probe->BringToFront(0);
    frame(5, 5);
    clock.advance(100);
    frame(5, 5);
    EXPECT_FALSE(sawTip);
    clock.advance(1);
    frame(5, 5);
    EXPECT_TRUE(sawTip);

    configSettings().useToolTips = 0;
    clock.advance(1000);
    frame(5, 5);
    EXPECT_FALSE(sawTip);
}

namespace {

// A window whose picture is always current, counting its draws.
struct WholePicture : gtest_gumps::TestGump {
    using TestGump::TestGump;
    bool PictureIsCurrent() override { return true; }
    void Draw(const Rect& clip) override
    {
        ++draws;
        TestGump::Draw(clip);
    }
    int draws = 0;
};

} // namespace

// A window wholly under the whole picture of one above it is neither saved
// nor drawn, and the frame shows what it showed with it: the picture of the
// window above is known once it was drawn there, and no longer when it moves
// or a pixel of it turns transparent; a window reaching out of it, or one of
// its children, is drawn.
TEST_F(GumpFixture, AWindowWhollyUnderAWholePictureIsNotDrawn)
{
    for (int32_t ring : {0, 64 * 20 + 37}) {
        SCOPED_TRACE(ring);
        ringStart = ring;
        auto* under = new WholePicture(12, 12, 10, 10, 0x001F);
        auto* reaching = new WholePicture(14, 14, 6, 6, 0x03E0);
        auto* knob = new WholePicture(20, 0, 4, 4, 0x7C1F, reaching); // hangs out of the top window
        auto* top = new WholePicture(10, 10, 20, 20, 0x7C00);
        auto* plain = new gtest_gumps::TestGump(40, 10, 10, 10, 0x7FE0); // a kind that does not tell
        auto* belowPlain = new WholePicture(41, 11, 5, 5, 0x0210);
        plain->BringToFront(0);
        (void)knob;
        const auto frame = [&] {
            PaintWorld();
            CGumpManager::DrawAllGumps({0, 0, 64, 48}, 0);
            std::vector<uint16_t> shot;
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 64; ++x)
                    shot.push_back(Screen(x, y));
            CGumpManager::DrawAllGumps({}, 1);
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 64; ++x)
                    EXPECT_EQ(Screen(x, y), World(x, y)) << x << "," << y;
            return shot;
        };
        const std::vector<uint16_t> first = frame();
        EXPECT_EQ(under->draws, 1) << "the top window's picture is not known before its first draw";
        EXPECT_EQ(Screen(0, 0), World(0, 0));
        const std::vector<uint16_t> second = frame();
        EXPECT_EQ(second, first);
        EXPECT_EQ(under->draws, 1);
        EXPECT_EQ(CGumpManager::lastHiddenCount, 1);
        EXPECT_EQ(reaching->draws, 2) << "its child reaches out of the picture above";
        EXPECT_EQ(belowPlain->draws, 2) << "under a window of a kind that does not tell";

        WindowBitmapPixels(top->CurrentBitmap())[2 * 20 + 2] = 0; // over the window under it
        const std::vector<uint16_t> holed = frame();
        EXPECT_EQ(under->draws, 2);
        EXPECT_EQ(holed[12 * 64 + 12], 0x001F) << "the window under it shows through the hole";

        WindowBitmapPixels(top->CurrentBitmap())[2 * 20 + 2] = 0x7C00;
        frame();
        EXPECT_EQ(under->draws, 2);
        top->MoveGump(1, 0);
        frame();
        EXPECT_EQ(under->draws, 3) << "a moved picture is known again from its next draw";
        frame();
        EXPECT_EQ(under->draws, 3);
        delete top;
        const std::vector<uint16_t> uncovered = frame();
        EXPECT_EQ(under->draws, 4);
        EXPECT_EQ(uncovered[15 * 64 + 15], 0x03E0);
        EXPECT_EQ(uncovered[12 * 64 + 12], 0x001F);
        delete under;
        delete reaching;
        delete plain;
        delete belowPlain;
    }
}
