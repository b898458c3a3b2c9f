#include "gumps/mouse.h"

#include "gumps/dumbgump.h"
#include "gumps/gump.h"
#include "gumps/gumpmgr.h"
#include "gumps/mapgump.h"
#include "os/clock.h"
#include "core/config.h"
#include "core/display.h"
#include "report/report.h"
#include "render/drawitem.h"
#include "render/graphic.h"
#include "render/gumpart.h"
#include "render/hue.h"
#include "render/rle.h"
#include "support/art_writer.h"
#include "support/cursor_art_writer.h"
#include "support/report_capture.h"
#include "core/app.h"
#include "world/objects.h"
#include "gumps/weather.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// A plain rectangle gump that records what reaches it.
struct Probe : CGump {
    Probe(int x, int y, int w, int h, bool bark = false) : CGump(x, y, nullptr, nullptr, 0, w, h), bark(bark)
    {
        AddGump(nullptr);
    }
    std::vector<std::string> log;
    bool bark;
    bool releaseOnUp = false;
    std::vector<bool> doubles;
    void note(const char* what, int x, int y) { log.push_back(std::string(what) + " " + std::to_string(x) + "," + std::to_string(y)); }
    void OnLButtonDown(int x, int y) override
    {
        note("ldown", x, y);
        doubles.push_back(MouseManager::IsDoubleClick());
    }
    void OnLButtonUp(int x, int y) override
    {
        note("lup", x, y);
        if (releaseOnUp)
            MouseManager::SetCapture(nullptr);
    }
    void OnRButtonDown(int x, int y) override { note("rdown", x, y); }
    void OnRButtonUp(int x, int y) override { note("rup", x, y); }
    void HandleMouseMoveCaptured(int x, int y) override { note("captured", x, y); }
    void HandleMouseMoveAway() override { log.push_back("away"); }
    int IsBarkGump() override { return bark ? 1 : 0; }
    int IsColorKeyed() override { return 0; } // the whole box hits
};

// An object of the world view that is not a server object (a static).
struct StaticThing : CDrawItem {
    void DrawClip(const Rect*) override {}
    void ComputeBounds() override {}
    bool IsObj() const override { return true; }
    bool IsDynamic() const override { return false; }
};

struct World {
    int pointerX = 0, pointerY = 0;
    bool war = false;
    int map = 0;
    CDrawItem* item = nullptr;
    std::vector<uint32_t> helpRequests;
};
World* g_world = nullptr;

MouseLinks WorldLinks()
{
    MouseLinks l;
    l.pointerPos = [](int* x, int* y) {
        *x = g_world->pointerX;
        *y = g_world->pointerY;
    };
    l.itemAtViewPoint = [](int, int, int) { return g_world->item; };
    l.landTileAtViewPoint = [](int, int) { return g_world->item; };
    l.serialOf = [](CDrawItem*) { return 0x40001234u; };
    l.sendHelpTextRequest = [](uint32_t serial) { g_world->helpRequests.push_back(serial); };
    l.mapNumber = [] { return g_world->map; };
    l.warMode = [] { return g_world->war; };
    return l;
}

class MouseTest : public ::testing::Test {
protected:
    World world;
    kstest::FakeArtCache cache;
    kstest::IndexedFiles files;
    kstest::ReportCapture reports;

    void SetUp() override
    {
        g_world = &world;
        KSReport::resetForTesting();
        MouseManager::startup();
        CGumpManager::startup();
        MouseManager::SetLinks(WorldLinks());
        CApp::inGame = 1;
        CApp::quitting = 0;
        CApp::gameAreaX = CApp::gameAreaY = 0;
        CApp::screenWidth = 640;
        CApp::screenHeight = 480;
        GraphicManager::use565 = false;
        configSettings().combatHueColor = 0;
    }
    void TearDown() override
    {
        CGumpManager::shutdown();
        MouseManager::shutdown();
        MouseManager::SetLinks(MouseLinks{});
        DeleteBackBuffer();
        CApp::screenWidth = 640;
        CApp::screenHeight = 480;
        CApp::inGame = 0;
        GraphicManager::use565 = false;
        KSReport::resetForTesting();
        g_world = nullptr;
    }
    void loadArts(const kstest::CursorArtSpec& spec = {})
    {
        kstest::AddCursorArts(files, spec);
        cache.setPair(kGumpIndexFile, kGumpDataFile, files);
        MouseManager::LoadCursors();
    }
    // The cursor table index after the pointer moved to (x, y).
    int indexAt(int x, int y)
    {
        MouseManager::SetCursorPos(x, y);
        return MouseManager::CurrentCursorIndex();
    }
};

// ---- button routing and capture ----

TEST_F(MouseTest, PressGoesToTheGumpUnderThePointerAndTheCaptureKeepsWhatFollows)
{
    Probe low(0, 0, 300, 300);
    Probe top(200, 200, 100, 100); // added last: topmost
    MouseManager::OnLButtonDown(210, 220);
    ASSERT_EQ(top.log, (std::vector<std::string>{"ldown 10,20"}));
    EXPECT_EQ(MouseManager::GetCapture(), &top);

    // Moves and the release elsewhere still reach the capture, in its coordinates.
    MouseManager::SetCursorPos(5, 6);
    MouseManager::Update();
    MouseManager::OnLButtonUp(5, 6);
    EXPECT_EQ(top.log, (std::vector<std::string>{"ldown 10,20", "captured -195,-194", "lup -195,-194"}));
    EXPECT_TRUE(low.log.empty());

    // It never released the capture itself; the release gave it back, so the
    // next press over the other gump is the other gump's.
    EXPECT_EQ(MouseManager::GetCapture(), nullptr);
    MouseManager::OnLButtonDown(5, 6);
    EXPECT_EQ(low.log, (std::vector<std::string>{"ldown 5,6"}));
    EXPECT_EQ(top.log.size(), 3u);
}

// A gump that gives the capture to another on a press or its release (a drag
// that follows the pointer, an open list) keeps it past the release, and a
// capture held before a press stays after its release; a press's own capture
// ends with the release even when the gump took it again on the press.
TEST_F(MouseTest, TheReleaseGivesBackOnlyTheCaptureItsPressGave)
{
    struct Taker : Probe {
        using Probe::Probe;
        CGump* onDown = nullptr; // given the capture on the press
        CGump* onUp = nullptr;   // given the capture on the release
        void OnLButtonDown(int x, int y) override
        {
            Probe::OnLButtonDown(x, y);
            if (onDown)
                MouseManager::SetCapture(onDown);
        }
        void OnLButtonUp(int x, int y) override
        {
            Probe::OnLButtonUp(x, y);
            if (onUp)
                MouseManager::SetCapture(onUp);
        }
    };
    Probe low(0, 0, 300, 300);
    Probe follower(400, 400, 20, 20);
    Taker window(100, 100, 50, 50);

    // Taken again by the pressed gump itself: still the press's, given back.
    window.onDown = &window;
    MouseManager::OnLButtonDown(110, 110);
    MouseManager::OnLButtonUp(110, 110);
    EXPECT_EQ(MouseManager::GetCapture(), nullptr);

    // Handed on at the press: the other gump keeps it, release after release.
    window.onDown = &follower;
    MouseManager::OnLButtonDown(110, 110);
    MouseManager::OnLButtonUp(110, 110);
    EXPECT_EQ(MouseManager::GetCapture(), &follower);
    EXPECT_EQ(follower.log.back(), "lup -290,-290");
    MouseManager::OnLButtonDown(10, 10);
    MouseManager::OnLButtonUp(10, 10);
    EXPECT_EQ(MouseManager::GetCapture(), &follower);
    EXPECT_EQ(follower.log.back(), "lup -390,-390");
    EXPECT_EQ(std::count(low.log.begin(), low.log.end(), "ldown 10,10"), 0);
    MouseManager::SetCapture(nullptr);

    // Handed on at the release.
    window.onDown = nullptr;
    window.onUp = &follower;
    MouseManager::OnLButtonDown(110, 110);
    MouseManager::OnLButtonUp(110, 110);
    EXPECT_EQ(MouseManager::GetCapture(), &follower);
    MouseManager::SetCapture(nullptr);

    // A capture a gump took outside a press stays over one.
    window.onUp = nullptr;
    MouseManager::SetCapture(&window);
    MouseManager::OnLButtonDown(10, 10);
    MouseManager::OnLButtonUp(10, 10);
    EXPECT_EQ(MouseManager::GetCapture(), &window);
    EXPECT_EQ(window.log.back(), "lup -90,-90");
    EXPECT_EQ(std::count(low.log.begin(), low.log.end(), "ldown 10,10"), 0);
    MouseManager::SetCapture(nullptr);
}

TEST_F(MouseTest, ModalGumpAndSpeechBubbles)
{
    Probe below(0, 0, 640, 480);
    Probe bubble(100, 100, 50, 20, true);
    // Left and right presses over a bubble reach what is below it.
    MouseManager::OnLButtonDown(110, 105);
    EXPECT_EQ(below.log.back(), "ldown 110,105");
    EXPECT_TRUE(bubble.log.empty());
    MouseManager::SetCapture(nullptr);
    MouseManager::OnRButtonDown(110, 105);
    EXPECT_EQ(below.log.back(), "rdown 110,105");
    MouseManager::OnRButtonUp(110, 105);
    EXPECT_EQ(below.log.back(), "rup 110,105");
    MouseManager::SetCapture(nullptr);

    // With a modal gump up, a press outside it does nothing and leaves no capture.
    Probe modal(300, 300, 40, 40);
    CGumpManager::modalGump = &modal;
    const size_t before = below.log.size();
    for (bool left : {true, false}) {
        if (left)
            MouseManager::OnLButtonDown(10, 10);
        else
            MouseManager::OnRButtonDown(10, 10);
        EXPECT_EQ(MouseManager::GetCapture(), nullptr);
    }
    EXPECT_EQ(below.log.size(), before);
    MouseManager::OnRButtonDown(310, 320);
    EXPECT_EQ(modal.log.back(), "rdown 10,20");
    CGumpManager::modalGump = nullptr;
}

TEST_F(MouseTest, DeadCaptureIsDroppedNotUsed)
{
    auto* g = new Probe(0, 0, 50, 50);
    MouseManager::OnLButtonDown(1, 1);
    ASSERT_EQ(MouseManager::GetCapture(), g);
    delete g; // the destructor releases it
    EXPECT_EQ(MouseManager::GetCapture(), nullptr);
    MouseManager::OnLButtonUp(1, 1);

    auto* stale = new Probe(0, 0, 50, 50);
    delete stale;
    MouseManager::SetCapture(stale);
    EXPECT_EQ(MouseManager::GetCapture(), nullptr);
    EXPECT_TRUE(reports.contains(KSReport::Error, "MouseManager::SetCapture: either pointer 'pCapture' is not valid"));
}

TEST_F(MouseTest, DoubleClicksWithinTheDoubleClickTime)
{
    os::FakeClock clock(1000);
    Probe a(0, 0, 100, 100);
    Probe b(200, 0, 100, 100);
    struct Step {
        int x, y;
        uint32_t after;
        bool dbl;
    };
    const Step steps[] = {
        {10, 10, 0, false},   // first press
        {12, 11, 300, true},  // second, soon and close: double
        {12, 11, 100, false}, // a third starts a new pair
        {12, 11, 501, false}, // too late
        {12, 11, 500, true},  // exactly the double-click time
        {12, 11, 900, false},
        {17, 11, 100, false}, // moved 5 pixels
        {210, 11, 50, false}, // another gump
    };
    for (const Step& s : steps) {
        clock.advance(s.after);
        MouseManager::OnLButtonDown(static_cast<int16_t>(s.x), static_cast<int16_t>(s.y));
        MouseManager::SetCapture(nullptr);
    }
    std::vector<bool> got = a.doubles;
    got.insert(got.end(), b.doubles.begin(), b.doubles.end());
    std::vector<bool> want;
    for (const Step& s : steps)
        want.push_back(s.dbl);
    EXPECT_EQ(got, want);
    EXPECT_FALSE(MouseManager::IsDoubleClick()); // only while the press is handled
}

TEST_F(MouseTest, UpdateTellsGumpsWhenThePointerLeaves)
{
    Probe a(0, 0, 100, 100);
    Probe b(200, 0, 100, 100);
    MouseManager::SetCursorPos(10, 10);
    MouseManager::Update();
    EXPECT_EQ(CGumpManager::mouseonGump, &a);
    MouseManager::SetCursorPos(210, 10);
    MouseManager::Update();
    EXPECT_EQ(a.log, (std::vector<std::string>{"away"}));
    EXPECT_EQ(CGumpManager::mouseonGump, &b);
}

TEST_F(MouseTest, RightClickInsideThePopupHelpClosesIt)
{
    auto* help = new Probe(100, 100, 80, 40);
    CGumpManager::helpTextGump = help;
    MouseManager::OnRButtonDown(110, 110); // the help text takes it
    MouseManager::OnRButtonUp(110, 110);
    EXPECT_EQ(MouseManager::GetCapture(), nullptr);
    EXPECT_FALSE(CGumpManager::IsLive(help));
    EXPECT_EQ(CGumpManager::helpTextGump, nullptr);
}

// ---- cursor choice ----

TEST_F(MouseTest, CursorKindsOverTheWorldOverGumpsAndWhileWaiting)
{
    loadArts();
    // Gameplay window 640 x 480, centre (320, 240).
    struct Case {
        int x, y;
        bool war;
        int index;
    } cases[] = {
        {320, 240, true, 8},           // the centre: direction 0, walking
        {320 + 213, 240, true, 8 + 2}, // inside the walk ellipse
        {320 + 214, 240, true, 2},     // outside: running
        {320 + 214, 240, false, 23 + 2},
        {320, 240 + 200, false, 23 + 4}, // straight down, outside (16 * 200^2 > 409600)
        {100, 100, false, 23 + 7},       // up-left, outside
        {700, 100, false, 23 + 17},      // off the gameplay window: the arrow
    };
    for (const Case& c : cases) {
        world.war = c.war;
        MouseManager::SetCursorPos(0, 0);
        EXPECT_EQ(indexAt(c.x, c.y), c.index) << c.x << "," << c.y;
    }
    world.war = false;

    // Over a gump the gump asks for the arrow.
    Probe g(0, 0, 50, 50);
    MouseManager::SetCursorPos(20, 20);
    MouseManager::Update();
    EXPECT_EQ(MouseManager::GetCursorKind(), 17);
    EXPECT_EQ(indexAt(21, 20), 23 + 17);

    // Waiting: nested, never below 0; kind 20 alone raises the count.
    MouseManager::SetCursorKind(0);
    MouseManager::BeginWait();
    MouseManager::BeginWait();
    EXPECT_EQ(indexAt(20, 21), 23 + 20);
    MouseManager::SetCursorKind(19);
    EXPECT_EQ(MouseManager::GetCursorKind(), 20); // still waiting
    for (int i = 0; i < 3; ++i)
        MouseManager::EndWait();
    EXPECT_EQ(MouseManager::WaitCount(), 0);
    EXPECT_EQ(MouseManager::GetCursorKind(), 0);
    EXPECT_EQ(MouseManager::SetCursorKind(20), 20);
    EXPECT_EQ(MouseManager::WaitCount(), 1);
    MouseManager::SetCursorKind(19);
    EXPECT_EQ(MouseManager::GetCursorKind(), 20);
    MouseManager::EndWait();
    MouseManager::SetCursorKind(19);
    EXPECT_EQ(indexAt(22, 20), 23 + 19);
}

// A window with the base pointer handlers, and a plain child on it.
struct PlainWindow : CGump {
    PlainWindow(int x, int y, int w, int h, CGump* parent = nullptr) : CGump(x, y, nullptr, nullptr, 0, w, h)
    {
        AddGump(parent);
    }
    int IsColorKeyed() override { return 0; }
};

TEST_F(MouseTest, WalkCursorsComeBackAfterThePointerLeavesAGump)
{
    loadArts();
    PlainWindow win(0, 0, 100, 100);
    PlainWindow child(10, 10, 20, 20, &win);
    // The frame's pointer reading and mouse update, one pass per pointer position.
    auto moveTo = [&](int x, int y) {
        MouseManager::SetCursorPos(x, y);
        MouseManager::Update();
        return MouseManager::CurrentCursorIndex();
    };
    // (400, 300): direction 3 inside the walk ellipse, peace.
    const int walk = 23 + 3 + 8, arrow = 23 + 17;
    EXPECT_EQ(moveTo(400, 300), walk);
    for (const auto& [x, y] : {std::pair{50, 50}, std::pair{15, 15}}) { // the window, then its child
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        moveTo(x, y);
        EXPECT_EQ(moveTo(x + 1, y), arrow);
        moveTo(400, 300); // leaves the gump: the pointer drops back to automatic
        EXPECT_EQ(MouseManager::GetCursorKind(), 0);
        EXPECT_EQ(moveTo(401, 300), walk);
    }
    // Leaving a gump while a wait is up keeps the wait cursor.
    moveTo(50, 50);
    MouseManager::BeginWait();
    moveTo(400, 300);
    EXPECT_EQ(MouseManager::GetCursorKind(), 20);
    MouseManager::EndWait();
}

TEST_F(MouseTest, WeatherDropsNeverTakeAClick)
{
    Probe world(0, 0, 640, 480);
    static const uint16_t kDrop[9] = {421, 30, 30, 421, 30, 421, 30, 30, 421};
    auto* drop = new CWeatherParticleGump(100, 100, kDrop);
    drop->AddGump(nullptr, 1);
    auto* picture = new CDumbGump(200, 200, 10, 10, 0);
    picture->AddGump(nullptr);
    std::fill_n(WindowBitmapPixels(picture->CurrentBitmap()), 100, uint16_t{0x7FFF});
    ASSERT_EQ(CGumpManager::gumpList, picture);

    for (const auto& [x, y] : {std::pair{101, 101}, std::pair{205, 205}}) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        EXPECT_EQ(CGumpManager::GetGumpAt(x, y, nullptr, 0), &world);
        MouseManager::OnLButtonDown(static_cast<int16_t>(x), static_cast<int16_t>(y));
        EXPECT_EQ(MouseManager::GetCapture(), &world);
        world.releaseOnUp = true;
        MouseManager::OnLButtonUp(static_cast<int16_t>(x), static_cast<int16_t>(y));
        EXPECT_EQ(MouseManager::GetCapture(), nullptr);
        MouseManager::OnRButtonDown(static_cast<int16_t>(x), static_cast<int16_t>(y));
        EXPECT_EQ(MouseManager::GetCapture(), &world);
        MouseManager::SetCapture(nullptr);
    }
    // A release in the press's own pass runs the mouse update first.
    EXPECT_EQ(world.log, (std::vector<std::string>{"ldown 101,101", "captured 101,101", "lup 101,101", "rdown 101,101",
                                                   "ldown 205,205", "captured 205,205", "lup 205,205",
                                                   "rdown 205,205"}));
    delete drop;
    delete picture;
}

TEST_F(MouseTest, OutsideTheWorldEveryKindIsTheArrow)
{
    CApp::inGame = 0;
    for (int kind : {0, 16, 19, 20, 22}) {
        MouseManager::SetCursorKind(kind);
        EXPECT_EQ(MouseManager::GetCursorKind(), 17) << kind;
    }
    EXPECT_EQ(MouseManager::WaitCount(), 0); // kind 20 outside the world raises nothing
    MouseManager::BeginWait();               // an explicit wait still shows
    EXPECT_EQ(MouseManager::GetCursorKind(), 20);
    MouseManager::EndWait();
    EXPECT_EQ(MouseManager::GetCursorKind(), 17);
}

TEST_F(MouseTest, ChangedFlagAndHotSpot)
{
    loadArts({8, 8, 5, 6});
    MouseManager::SetCursorKind(17);
    MouseManager::SetCursorPos(50, 60);
    EXPECT_TRUE(MouseManager::GetCursorChanged());
    MouseManager::EnableSoftwareCursor(true);
    MouseManager::DrawCursor(1);
    EXPECT_FALSE(MouseManager::GetCursorChanged());
    MouseManager::SetCursorPos(51, 60); // same picture: no change
    EXPECT_FALSE(MouseManager::GetCursorChanged());
    int x, y;
    MouseManager::GetCursorPos(&x, &y);
    EXPECT_EQ(x, 51);
    EXPECT_EQ(y, 60);
    MouseManager::SetCursorKind(19);
    MouseManager::SetCursorPos(51, 60);
    EXPECT_TRUE(MouseManager::GetCursorChanged());
    int w, h;
    MouseManager::GetCursorMetrics(&w, &h);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 8);
}

// ---- the software cursor in the back buffer ----

class BackBufferCursorTest : public MouseTest {
protected:
    std::vector<uint16_t> background;
    void SetUp() override
    {
        MouseTest::SetUp();
        CApp::screenWidth = 64;
        CApp::screenHeight = 48;
        CreateBackBuffer();
        ASSERT_NE(BackBufferPixels(), nullptr);
        background.resize(BackBufferPixelCount());
        for (size_t i = 0; i < background.size(); ++i)
            background[i] = static_cast<uint16_t>(0x4000 | (i & 0x3FF));
        std::copy(background.begin(), background.end(), BackBufferPixels());
        MouseManager::EnableSoftwareCursor(true);
        MouseManager::SetCursorKind(17);
    }
    void TearDown() override
    {
        Display::SetRingStartSource(nullptr);
        MouseTest::TearDown();
    }
    // The back-buffer pixel shown at screen (x, y) with ring offset d.
    uint16_t shown(int x, int y, int d) const
    {
        const size_t total = BackBufferPixelCount();
        return BackBufferPixels()[(static_cast<size_t>(d) + static_cast<size_t>(y) * 64 + x) % total];
    }
};

int32_t g_ring = 0;
int32_t Ring() { return g_ring; }

TEST_F(BackBufferCursorTest, DrawnAcrossTheRingWrapAndTakenBack)
{
    loadArts(); // 8 x 8, hot spot (2, 3)
    // Ring offset so that screen row 40 passes the buffer's end mid-row.
    g_ring = 64 * 8 + 30;
    Display::SetRingStartSource(Ring);
    struct Case {
        int px, py;
    } cases[] = {{40, 43}, {1, 1}, {62, 46}, {-3, -2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.px) + "," + std::to_string(c.py));
        world.pointerX = c.px;
        world.pointerY = c.py;
        MouseManager::DrawCursorIntoBackBuffer();
        const int left = c.px - 2, top = c.py - 3;
        const std::vector<uint16_t> pic = kstest::CursorPixels(24691, {});
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                const bool inPic = x >= left && x < left + 8 && y >= top && y < top + 8;
                const uint16_t p = inPic ? pic[static_cast<size_t>(y - top) * 8 + (x - left)] : 0;
                const uint16_t under = background[(static_cast<size_t>(g_ring) + y * 64 + x) % background.size()];
                ASSERT_EQ(shown(x, y, g_ring), p ? p : under) << x << "," << y;
            }
        MouseManager::RestoreBackBuffer();
        ASSERT_TRUE(std::equal(background.begin(), background.end(), BackBufferPixels()));
        EXPECT_FALSE(MouseManager::GetCursorChanged());
    }
}

TEST_F(BackBufferCursorTest, WarTintPeaceRecolourAndFiveSixFive)
{
    HueManager::resetForTesting();
    for (int i = 0; i < 32; ++i)
        HueManager::table[50].colours[i] = static_cast<uint16_t>(0x0100 + i);
    configSettings().combatHueColor = 0x7C00; // pure red
    world.pointerX = 10;
    world.pointerY = 10;
    struct Case {
        bool war;
        int map;
        bool use565;
        uint16_t want; // the pixel at the picture's corner
    } cases[] = {
        // war, arrow art 24668: red 16 x 31 >> 5 = 15
        {true, 0, false, static_cast<uint16_t>(15 << 10)},
        {true, 1, false, static_cast<uint16_t>(15 << 10)},
        // peace on map 0: untinted 24691
        {false, 0, false, kstest::CursorInk(24691)},
        // peace elsewhere: through hue 51 by red level 16
        {false, 1, false, static_cast<uint16_t>(0x0100 + 16)},
        {false, 0, true, To565(kstest::CursorInk(24691))},
        {false, 1, true, To565(static_cast<uint16_t>(0x0100 + 16))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.war) + " map " + std::to_string(c.map) + (c.use565 ? " 565" : " 555"));
        GraphicManager::use565 = c.use565;
        files = kstest::IndexedFiles{};
        loadArts(); // reloading starts the peace recolouring afresh
        world.war = c.war;
        world.map = c.map;
        MouseManager::SetCursorPos(0, 0); // the pointer then moves to (10, 10)
        MouseManager::DrawCursorIntoBackBuffer();
        EXPECT_EQ(shown(10 - 2, 10 - 3 + 1, 0), c.want); // (0, 1) of the picture: ink
        MouseManager::RestoreBackBuffer();
    }
    configSettings().combatHueColor = 0;
    HueManager::resetForTesting();
}

TEST_F(BackBufferCursorTest, MissingArtLeavesTheEntryUnloadedAndDrawsNothing)
{
    MouseManager::LoadCursors(); // no art source entries at all
    world.pointerX = 10;
    world.pointerY = 10;
    MouseManager::DrawCursorIntoBackBuffer();
    EXPECT_TRUE(std::equal(background.begin(), background.end(), BackBufferPixels()));
    MouseManager::RestoreBackBuffer();
    int x, y;
    MouseManager::GetCursorPos(&x, &y);
    EXPECT_EQ(x, 10); // hot spot 0, 0
    EXPECT_EQ(y, 10);
}

// ---- world queries ----

TEST_F(MouseTest, TileAtPointAndPopupHelp)
{
    int cx, cy;
    MouseManager::GetTileAtPoint(5, 5, &cx, &cy);
    EXPECT_EQ(cx, -1);
    EXPECT_EQ(cy, -1);
    CDynamicObj thing; // a server object: popup help asks for it
    thing.SetLocation(1200, 1300, 5);
    world.item = &thing;
    MouseManager::GetTileAtPoint(5, 5, &cx, &cy);
    EXPECT_EQ(cx, 1200);
    EXPECT_EQ(cy, 1300);

    os::FakeClock clock(5000);
    auto* view = new CMapGump;
    GraphicManager::pMapGump = view;
    configSettings().popupHelpPreDelay = 1000;
    configSettings().popupHelpEnabled = 1;
    configSettings().popupHelpPersistant = 0;
    MouseManager::SetCursorPos(100, 100);
    for (int i = 0; i < 20; ++i) { // rests 600 ms, moves, then rests 1.3 s
        clock.advance(100);
        if (i == 6)
            MouseManager::SetCursorPos(101, 100);
        MouseManager::UpdateHelpHovering();
        if (i < 16) {
            EXPECT_TRUE(world.helpRequests.empty()) << i;
        }
    }
    ASSERT_EQ(world.helpRequests.size(), 1u);
    EXPECT_EQ(world.helpRequests[0], 0x40001234u);
    // Waiting for the answer: no second request until the machine is idle again.
    for (int i = 0; i < 10; ++i) {
        clock.advance(100);
        MouseManager::UpdateHelpHovering();
    }
    EXPECT_EQ(world.helpRequests.size(), 1u);

    // Objects that are not server objects never ask.
    StaticThing statik;
    world.item = &statik;
    for (int i = 0; i < 60; ++i) {
        clock.advance(100);
        MouseManager::UpdateHelpHovering();
    }
    EXPECT_EQ(MouseManager::HelpHoverState(), 0);
    world.item = nullptr;
    delete view;
    GraphicManager::pMapGump = nullptr;
}

// ---- the cursor timer ----

TEST_F(BackBufferCursorTest, TimerStartedAndStoppedAThousandTimesNeverDeadlocks)
{
    loadArts();
    std::atomic<bool> stop{false};
    // The main thread's side: frames present the cursor, the pointer moves.
    std::thread frames([&] {
        int n = 0;
        while (!stop.load()) {
            world.pointerX = n % 64; // read by the timer too; only a value
            {
                os::CriticalSectionGuard g(MouseManager::displayLock);
                MouseManager::SetCursorKind(n % 3 ? 17 : 19);
                MouseManager::DrawCursorIntoBackBuffer();
                MouseManager::RestoreBackBuffer();
            }
            ++n;
            // Between frames the other threads get the lock, as between the
            // program's frames; a thread that takes it back at once starves them.
            std::this_thread::yield();
        }
    });
    for (int round = 0; round < 1000; ++round) {
        ASSERT_TRUE(StartCursorTimer(static_cast<uint32_t>(round % 3)));
        if (round % 2) {
            os::CriticalSectionGuard g(MouseManager::displayLock);
            MouseManager::SetCursorPos(round % 64, 5);
            KillCursorTimer();
        } else {
            MouseManager::SetCursorPos(5, round % 48);
            KillCursorTimer();
        }
        ASSERT_FALSE(CursorTimerRunning());
    }
    stop = true;
    frames.join();
    EXPECT_TRUE(std::equal(background.begin(), background.end(), BackBufferPixels()));
}

// The timer chooses the cursor while the main thread makes and frees the
// player, switches war mode and moves the game area: it reads none of them
// itself (a thread sanitizer run of these tests sees no race).
TEST_F(BackBufferCursorTest, TheTimerReadsNoWorldStateTheMainThreadChanges)
{
    loadArts();
    MouseLinks links = WorldLinks();
    links.warMode = nullptr; // the player's own war mode, as in the program
    MouseManager::SetLinks(links);
    ASSERT_TRUE(StartCursorTimer(1));
    for (int round = 0; round < 200; ++round) {
        auto* player = new CPlayerMobile(0x10, 400);
        CApp::pPlayer = player;
        player->warMode = round % 2;
        CApp::gameAreaX = round % 3;
        MouseManager::SetCursorPos(200 + round % 50, 150);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        CApp::pPlayer = nullptr;
        delete player; // logout
        MouseManager::SetCursorPos(100, 100 + round % 50);
    }
    KillCursorTimer();
    EXPECT_FALSE(CursorTimerRunning());
    // The main thread's last choice holds: peace mode, no player.
    EXPECT_GE(MouseManager::CurrentCursorIndex(), MouseManager::kPeaceOffset);
    CApp::gameAreaX = 0;
}

} // namespace
