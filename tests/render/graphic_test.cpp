/*
 * Checks colour conversion, the projection from tile to screen, the death fade and the loading of
 * palette, animation and land art data. These work on static state in GraphicManager, DrawManager
 * and CApp, which the fixture sets to known values around each test. For whole frames, hooks write
 * their calls as strings into one shared list, so a test can compare which steps DrawGameFrame
 * took and in what order. Pixel checks use a plain or a ring surface over a local vector.
 */
#include "render/graphic.h"

#include "render/drawmgr.h"
#include "render_test_util.h"
#include "support/animinfo_writer.h"
#include "support/art_writer.h"
#include "support/palette_writer.h"
#include "support/temp_dir.h"
#include "core/app.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class GraphicTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GraphicManager::resetForTesting();
        DrawManager::deathFadeCounter = 0;
        DrawManager::viewOffsetX = DrawManager::viewOffsetY = 0;
        // DrawGameFrame draws nothing without a connection, so the pointer has to be non-null. It
        // holds the address of an int and not of a CClientSock, so code run here must not follow
        // it.
        CApp::pClientSock = reinterpret_cast<CClientSock*>(&sockStandIn);
        events().clear();
    }
    void TearDown() override
    {
        GraphicManager::resetForTesting();
        DrawManager::deathFadeCounter = 0;
        CApp::pClientSock = nullptr;
    }
    int sockStandIn = 0;

    // The list lives in a static function, so the hooks can reach it without capturing the
    // fixture. It outlasts a test, which is why SetUp clears it.
    static std::vector<std::string>& events()
    {
        static std::vector<std::string> e;
        return e;
    }
    static void installRecordingHooks()
    {
        FrameHooks h;
        h.redrawDirtyRects = [](Surface&) { events().push_back("redraw"); };
        h.invalidateScreen = [] { events().push_back("invalidate"); };
        h.showBark = [](const char* text, int hue, int font, int cx, int cy) {
            events().push_back(std::string("bark ") + text + " " + std::to_string(hue) + " " + std::to_string(font) +
                               " " + std::to_string(cx) + "," + std::to_string(cy));
        };
        h.sendDeathScreen = [](int action) { events().push_back("send " + std::to_string(action)); };
        h.drawAllGumps = [](Surface& s, const Rect& r, int flag) {
            // Records the clip's right and bottom edges, the flag and the surface width, so a
            // wrong rectangle and a wrong surface both show in the string.
            events().push_back("gumps " + std::to_string(r.right) + "x" + std::to_string(r.bottom) + " " +
                               std::to_string(flag) + " " + std::to_string(s.width));
        };
        h.redrawInputLine = [](Surface&) { events().push_back("input"); };
        SetFrameHooks(h);
    }
};

// A channel keeps the top 5 of its 8 bits: 8 becomes level 1, and anything up to 7 becomes 0. Red
// sits at bit 10, so level 1 there is 0x0400.
TEST_F(GraphicTest, MakeColor16DropsTheLowBits)
{
    EXPECT_EQ(MakeColor16(255, 255, 255), 0x7FFF);
    EXPECT_EQ(MakeColor16(8, 0, 0), 0x0400);
    EXPECT_EQ(MakeColor16(7, 7, 7), 0);
    EXPECT_EQ(MakeColor16(0, 0, 0x1FF), 0x001F); // only the low 8 bits of a channel count
}

// Full red gives grey level 20, full green 4 and full blue 6. These add up to 30 but white gives
// 31, so the channels are weighted together and rounded once.
TEST_F(GraphicTest, GreyTableWeightsTheChannels)
{
    const uint16_t* g = GraphicManager::greyTable;
    EXPECT_EQ(g[0], 0);
    EXPECT_EQ(g[0x7C00], 0x5294);
    EXPECT_EQ(g[0x03E0], 0x1084);
    EXPECT_EQ(g[0x001F], 0x18C6);
    EXPECT_EQ(g[0x7FFF], 0x7FFF);
}

TEST_F(GraphicTest, GameplayWindowTakesOnlyTheTwoSizes)
{
    rtest::ErrorLog log;
    EXPECT_TRUE(GraphicManager::setGameplayWindowPixelWidthAndHeight(800, 600));
    EXPECT_EQ(GraphicManager::getGameplayWindowHalfWidth(), 400);
    EXPECT_EQ(GraphicManager::getGameplayWindowHalfHeight(), 300);
    // Both numbers are valid on their own, so it is the pair that is tested. A refused pair
    // changes neither value, which keeps width and height matching.
    EXPECT_FALSE(GraphicManager::setGameplayWindowPixelWidthAndHeight(800, 480));
    EXPECT_TRUE(log.contains(KSReport::Error, "Currently only supports 640x480 & 800x600."));
    EXPECT_EQ(GraphicManager::getGameplayWindowPixelWidth(), 800); // the bad pair is ignored
    EXPECT_EQ(GraphicManager::getGameplayWindowPixelHeight(), 600);
    EXPECT_TRUE(GraphicManager::setGameplayWindowPixelWidthAndHeight(640, 480));
    EXPECT_EQ(GraphicManager::getGameplayWindowPixelWidth(), 640);
}

// x grows with the difference of the cell coordinates and y with their sum, 22 pixels a step, and
// the view offset is taken off both. Cell (3, 1) gives (6144 + 2) * 22 - 100 = 135112 and 4 * 22 -
// 50 + 20 = 58.
TEST_F(GraphicTest, TileToScreenProjectsCells)
{
    int x = 0, y = 0;
    TileToScreen(0, 0, &x, &y);
    EXPECT_EQ(x, 6144 * 22);
    EXPECT_EQ(y, 20);
    DrawManager::viewOffsetX = 100;
    DrawManager::viewOffsetY = 50;
    TileToScreen(3, 1, &x, &y);
    EXPECT_EQ(x, (6144 + 2) * 22 - 100);
    EXPECT_EQ(y, 4 * 22 - 50 + 20);
}

// Each channel drops one level and stops at 0, so a channel at 0 does not borrow from its
// neighbour. In 5-6-5 green is lowered on its upper 5 bits and loses the lowest: 63 becomes 60.
TEST_F(GraphicTest, DarkenPixelsLowersEachChannel)
{
    struct Case {
        uint8_t use565;
        uint16_t in, out;
    } cases[] = {
        {0, 0x0421, 0}, {0, 0, 0}, {0, 0x7FFF, 0x7BDE}, {0, 0x7C00, 0x7800}, {0, 0x0401, 0},
        {1, 0xFFFF, 0xF79E}, // 5-6-5: green's lowest bit becomes 0
        {1, 0x0841, 0},      {1, 0x0020, 0},
    };
    for (const Case& c : cases) {
        GraphicManager::use565 = c.use565;
        uint16_t p = c.in;
        DarkenPixels(&p, 1);
        EXPECT_EQ(p, c.out) << std::hex << c.in << " 565=" << int(c.use565);
    }
    GraphicManager::use565 = 0;
    std::vector<uint16_t> px(4, 0x7FFF);
    // 31 is the highest level of a 5-bit channel, so 31 passes are just enough to bring white to
    // black.
    for (int i = 0; i < 31; ++i)
        DarkenPixels(px.data(), 4);
    EXPECT_EQ(px, std::vector<uint16_t>(4, 0));
}

// With the image starting mid-row the fade wraps past the ring's end; every
// pixel of the gameplay window is darkened exactly once per step.
TEST_F(GraphicTest, DeathFadeAcrossTheRingWrapTouchesEachPixelOnce)
{
    const int w = 800, h = 600;
    ASSERT_TRUE(GraphicManager::setGameplayWindowPixelWidthAndHeight(640, 480));
    // The ring holds 480000 pixels and the image starts at 400333. Row 99 then starts at 479533,
    // so from column 467 on it continues at index 0, inside the 640 columns of the gameplay
    // window.
    std::vector<uint16_t> ring(w * h, 0x7FFF);
    const int ringStart = w * (h - 100) + 333; // row 100 of the image crosses the end
    Surface back = Surface::Ring(ring.data(), w, h, ringStart);
    // A counter of 1 starts the fade; 0 means a normal frame.
    DrawManager::deathFadeCounter = 1;
    DrawGameFrame(back);
    EXPECT_EQ(DrawManager::deathFadeCounter, 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // 0x7BDE is white lowered once; a second pass over a pixel would give 0x77BD. The
            // surface is larger than the gameplay window, and what lies outside it has to stay
            // white.
            uint16_t want = (x < 640 && y < 480) ? 0x7BDE : 0x7FFF;
            ASSERT_EQ(ring[back.indexOf(x, y)], want) << x << "," << y;
        }
}

// A normal frame redraws the dirty parts first. Fading frames leave that out and darken the
// picture already there, then draw gumps and the input line on top. Frame 15 shows the text at the
// centre of the window, and frame 31 invalidates the screen, sends the death action and sets the
// counter back to 0.
TEST_F(GraphicTest, DeathFadeShowsTheBubbleThenEndsWithThePacket)
{
    installRecordingHooks();
    std::vector<uint16_t> px(640 * 480, 0x7FFF);
    Surface back = Surface::Plain(px.data(), 640, 480);
    DrawGameFrame(back);
    EXPECT_EQ(events(), (std::vector<std::string>{"redraw", "gumps 640x480 1 640", "input"}));
    events().clear();

    DrawManager::deathFadeCounter = 1;
    for (int frame = 1; frame <= 31; ++frame) {
        DrawGameFrame(back);
        if (frame == 15) {
            ASSERT_FALSE(events().empty());
            EXPECT_EQ(events()[0], "bark You are dead. 0 3 320,240");
        } else if (frame == 31) {
            EXPECT_EQ(events(), (std::vector<std::string>{"invalidate", "send 2", "gumps 640x480 1 640", "input"}));
        } else {
            EXPECT_EQ(events(), (std::vector<std::string>{"gumps 640x480 1 640", "input"})) << frame;
        }
        events().clear();
    }
    EXPECT_EQ(DrawManager::deathFadeCounter, 0);
    // White needs all 31 steps to reach 0, so the last frame still darkens before it ends the
    // fade.
    EXPECT_EQ(px[0], 0); // 31 steps take white to black
    DrawGameFrame(back);
    EXPECT_EQ(events()[0], "redraw");
}

TEST_F(GraphicTest, NoConnectionDrawsNothing)
{
    installRecordingHooks();
    CApp::pClientSock = nullptr;
    std::vector<uint16_t> px(640 * 480, 0x7FFF);
    Surface back = Surface::Plain(px.data(), 640, 480);
    DrawManager::deathFadeCounter = 1;
    DrawGameFrame(back);
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(px[0], 0x7FFF);
    // The counter stays at 1, so a fade does not move on while there is no connection.
    EXPECT_EQ(DrawManager::deathFadeCounter, 1);
}

TEST_F(GraphicTest, PaletteLoadsWholeOrStaysBlack)
{
    kstest::TempDir dir;
    // Red rises and green falls with the index, so a swapped channel or a shifted entry shows:
    // entry 200 is 200, 55, 7.
    auto colour = [](int i) { return kstest::Rgb{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 7}; };
    std::string whole = dir.write("palette.mul", kstest::PaletteBytes(colour));
    EXPECT_TRUE(GraphicManager::LoadPaletteFile(whole.c_str()));
    EXPECT_EQ(GraphicManager::palette[200][0], 200);
    EXPECT_EQ(GraphicManager::palette[200][1], 55);
    EXPECT_EQ(GraphicManager::palette[255][2], 7);

    rtest::ErrorLog log;
    std::string part = dir.write("short.mul", kstest::PaletteBytes(colour, 10));
    EXPECT_FALSE(GraphicManager::LoadPaletteFile(part.c_str()));
    EXPECT_FALSE(log.errors().empty());
    EXPECT_EQ(GraphicManager::palette[9][0], 9);
    // Entry 10 held green 245 from the first load. It is 0 now, so the palette is cleared before a
    // short file fills its first 10 entries.
    EXPECT_EQ(GraphicManager::palette[10][1], 0);

    log.clear();
    EXPECT_FALSE(GraphicManager::LoadPaletteFile("/nonexistent/palette.mul"));
    EXPECT_TRUE(log.errors().empty()); // a missing palette is silent
    // A missing file clears the palette as well, so colours from an earlier load do not stay
    // behind.
    EXPECT_EQ(GraphicManager::palette[9][0], 0);
}

TEST_F(GraphicTest, AnimInfoKeepsDefaultsForMissingPairs)
{
    kstest::TempDir dir;
    std::vector<std::pair<int8_t, int8_t>> pairs(1000, {3, 1});
    // A negative value checks that the bytes are read as signed: -2 must not come back as 254.
    pairs[999] = {-2, 9};
    GraphicManager::LoadAnimInfoFile(dir.write("animinfo.mul", kstest::AnimInfoBytes(pairs)).c_str());
    EXPECT_EQ(GraphicManager::animInfo[0][0], 3);
    EXPECT_EQ(GraphicManager::animInfo[999][0], -2);
    EXPECT_EQ(GraphicManager::animInfo[999][1], 9);

    rtest::ErrorLog log;
    auto bytes = kstest::AnimInfoBytes(std::vector<std::pair<int8_t, int8_t>>(5, {6, 5}));
    // Five whole pairs and one byte make 11 bytes. Entry 5 keeps the default 4 and 2, not half a
    // pair and not the 3 and 1 of the earlier load, and the odd length is reported.
    bytes.push_back(1); // half a pair
    GraphicManager::LoadAnimInfo(bytes.data(), bytes.size());
    EXPECT_EQ(GraphicManager::animInfo[4][0], 6);
    EXPECT_EQ(GraphicManager::animInfo[5][0], 4);
    EXPECT_EQ(GraphicManager::animInfo[5][1], 2);
    EXPECT_EQ(GraphicManager::animInfo[999][0], 4);
    EXPECT_FALSE(log.errors().empty());

    // No file name puts all pairs back to their defaults.
    GraphicManager::LoadAnimInfoFile(nullptr);
    EXPECT_EQ(GraphicManager::animInfo[0][0], 4);
    EXPECT_EQ(GraphicManager::animInfo[0][1], 2);
}

TEST_F(GraphicTest, LandArtFallsBackToEntryZero)
{
    kstest::FakeArtCache cache;
    kstest::IndexedFiles files;
    files.set(0, kstest::LandArtRecord(std::vector<uint16_t>(kstest::kLandArtPixels, 0x0111)));
    files.set(3, kstest::LandArtRecord(std::vector<uint16_t>(kstest::kLandArtPixels, 0x0333)));
    files.reserveEntries(0x8000);
    cache.setPair(kArtIndexFile, kArtDataFile, files);
    // Joins the first two bytes, low byte first, into the first pixel; an empty record gives -1,
    // which no pixel can equal.
    auto first = [](const ArtRecord& r) { return r ? (r.data[0] | r.data[1] << 8) : -1; };
    EXPECT_EQ(first(GetLandArt(3)), 0x0333);
    EXPECT_EQ(GetLandArt(3).length, 2 * kstest::kLandArtPixels);
    // 0x8003 with the top bit removed is 3. Tile 4 has no record of its own and gets the art of
    // entry 0.
    EXPECT_EQ(first(GetLandArt(0x8003)), 0x0333); // only the low 15 bits name the tile
    EXPECT_EQ(first(GetLandArt(4)), 0x0111);
}

} // namespace
