// The radar as the player opens it and walks with it open.
#include "windows/radar.h"

#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "net/envpackets.h"
#include "core/mainwindow.h"
#include "files/filemgr.h"
#include "render/graphic.h"
#include "render/gumpart.h"
#include "render/lights.h"
#include "support/full_map.h"
#include "support/golden.h"
#include "support/gumpart_writer.h"
#include "support/net_app.h"
#include "support/report_capture.h"
#include "support/temp_dir.h"
#include "windows/window_fixture.h"
#include "world/map.h"
#include "world/walk.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using kstest::ServerPacket;

constexpr int kRadarArt = 5010;
constexpr int kWater = 5;
constexpr int kRock = 7;

class RadarTest : public kstest::WindowWorld {
protected:
    void buildMap(kstest::MapWriter& map) override
    {
        WindowWorld::buildMap(map);
        for (int x = 24; x <= 27; ++x)
            for (int y = 14; y <= 17; ++y)
                map.cell(x, y, kWater, 0);
        map.cell(12, 22, kPlain, 20);
        map.addStatic(12, 22, 10, kRock); // under the land: hidden
        map.addStatic(13, 22, 0, kRock);
        map.cell(14, 22, 2, 0); // tile 2 shows as no land
        // The frame: a border round the key-coloured map area (art is 5-5-5).
        const int n = 64;
        std::vector<uint16_t> px(static_cast<size_t>(n * n), 0x0421);
        for (int i = 0; i < n; ++i)
            px[static_cast<size_t>(i)] = px[static_cast<size_t>((n - 1) * n + i)] = px[static_cast<size_t>(i * n)] =
                px[static_cast<size_t>(i * n + n - 1)] = 0x4A52;
        world.gumps.set(kRadarArt, kstest::GumpArtFromPixels(n, n, px), kstest::GumpExtra(n, n));
    }
    void SetUp() override
    {
        WindowWorld::SetUp();
        BuildLightTables();
        lightLevelGlobal = lightLevelPersonal = 0;
        CApp::screenWidth = 640;
        CApp::screenHeight = 480;
    }
    void TearDown() override
    {
        CGumpManager::CloseAllGumps();
        if (CRadarGump* r = CRadarGump::FindOpen())
            delete r;
        WindowWorld::TearDown();
    }
    CRadarGump* Open()
    {
        CGump* g = CGumpManager::OpenGump(nullptr, kRadarArt, nullptr, 0, 0);
        EXPECT_TRUE(g && g->IsRadarGump());
        auto* radar = static_cast<CRadarGump*>(g);
        radar->UpdateImage(); // the first image reads the colour file
        radar->colours[kPlain] = 0x0200;           // grass
        radar->colours[kWater] = 0x001F;           // water
        radar->colours[0x4000 + kRock] = 0x7C00;   // rock
        radar->colours[0x4000 + kPlayerBody] = 0x7FE0;
        radar->UpdateImage();
        return radar;
    }
    // The image pixel of a map cell.
    static uint16_t Cell(CRadarGump* r, int x, int y)
    {
        return WindowBitmapPixels(r->frames[0].pBMP)[(y - r->top) * r->imageWidth + (x - r->left)];
    }
};

TEST_F(RadarTest, OpenedItShowsLandStaticsAndObjectsAroundThePlayer)
{
    kstest::ReportCapture reports;
    CRadarGump* radar = Open();
    EXPECT_TRUE(reports.contains("CRadarGump::CRadarGump: cannot open file ''.")) << "no colour file here";
    EXPECT_EQ(CGumpManager::radarGump, radar);
    EXPECT_EQ(radar->imageWidth, 32);
    EXPECT_EQ(radar->left, 20 - 16);
    EXPECT_EQ(Cell(radar, 10, 10), 0x0200 | 1);
    EXPECT_EQ(Cell(radar, 25, 15), 0x001F | 1);
    EXPECT_EQ(Cell(radar, 12, 22), 0x0200 | 1) << "a static below the land stays hidden";
    EXPECT_EQ(Cell(radar, 13, 22), 0x7C00 | 1);
    EXPECT_EQ(Cell(radar, 14, 22), radarKeyColor);
    EXPECT_EQ(Cell(radar, 20, 20), 0x7FE0 | 1) << "the player";
}

// Light packets between two frames, the global level and the player's own:
// the image is rebuilt once, at the frame, for the last of them.
TEST_F(RadarTest, LightPacketsBetweenTwoFramesRebuildTheImageOnceForTheLastLevel)
{
    RegisterEnvironmentPacketHandlers();
    CRadarGump* radar = Open();
    const uint16_t unlit = Cell(radar, 10, 10);
    Frame(10);
    const int opened = radar->imageUpdates;
    for (int level = 1; level <= 12; ++level)
        Receive(ServerPacket(0x4F).u8(static_cast<uint32_t>(level)));
    Receive(ServerPacket(0x4E).u32(player->serial).u8(3));
    EXPECT_EQ(radar->imageUpdates, opened) << "the packets only mark the image";
    Frame(10);
    EXPECT_EQ(radar->imageUpdates, opened + 1);
    const uint16_t shaded = Cell(radar, 10, 10);
    EXPECT_NE(shaded, unlit);
    radar->UpdateImage();
    EXPECT_EQ(Cell(radar, 10, 10), shaded) << "the frame's image is that of level 12 less 3";
    Frame(10);
    EXPECT_EQ(radar->imageUpdates, opened + 2) << "nothing was left for a later frame";
    lightLevelGlobal = lightLevelPersonal = 0;
}

TEST_F(RadarTest, TheDotBlinksEveryFifthFrame)
{
    CRadarGump* radar = Open();
    const size_t centre = static_cast<size_t>(32 * 64 + 32);
    EXPECT_EQ(radar->rotated[centre], 0x7FFF) << "shown at once";
    for (int i = 0; i < 4; ++i)
        radar->BlinkPlayerDot();
    EXPECT_EQ(radar->rotated[centre], 0x7FFF);
    radar->BlinkPlayerDot();
    EXPECT_NE(radar->rotated[centre], 0x7FFF);
}

TEST_F(RadarTest, AStepRebuildsTheImageAtTheNextFrameAndTheFrameEveryHalfSecond)
{
    CRadarGump* radar = Open();
    const int opened = radar->imageUpdates;
    MapManager::MoveCenter(1, 0, 0); // the player stepped east
    EXPECT_EQ(radar->imageUpdates, opened) << "the step only marks the image";
    Frame(10);
    EXPECT_EQ(radar->left, 5);
    EXPECT_EQ(Cell(radar, 25, 15), 0x001F | 1);
    const int rebuilt = radar->imageUpdates;
    EXPECT_EQ(rebuilt, opened + 1);
    Frame(100);
    EXPECT_EQ(radar->imageUpdates, rebuilt) << "not yet due";
    Frame(500);
    EXPECT_EQ(radar->imageUpdates, rebuilt + 1);
}

TEST_F(RadarTest, DraggingStopsWithAnEdgeOnScreen)
{
    CRadarGump* radar = Open();
    Drag(30, 30, -600, 30);
    EXPECT_EQ(radar->x + radar->width, 160);
}

// A press held past the double-click time is a drag: the radar follows the
// pointer from the first pixel; before that, 4 pixels do not move it.
TEST_F(RadarTest, APressHeldPastTheDoubleClickTimeDragsAtOnce)
{
    CRadarGump* radar = Open();
    radar->MoveGump(200 - radar->x, 150 - radar->y); // clear of the screen's edges
    const int left = radar->x;
    Move(radar->x + 20, radar->y + 20);
    Frame(10);
    Press(radar->x + 20, radar->y + 20);
    Move(left + 24, radar->y + 20);
    Frame(10);
    EXPECT_EQ(radar->x, left) << "4 pixels are no drag";
    Frame(600);
    Move(left + 26, radar->y + 20);
    Frame(10);
    EXPECT_EQ(radar->x, left + 6) << "held that long, the radar follows";
    Release(left + 26, radar->y + 20);
    Frame(10);
}

TEST_F(RadarTest, DraggingShowsTheNormalCursor)
{
    ResetMouseCursor(0);
    const int normal = MouseManager::GetCursorKind();
    CRadarGump* radar = Open();
    radar->OnLButtonDown(20, 20);
    MouseManager::SetCursorKind(19); // a target cursor
    radar->HandleMouseMoveCaptured(22, 20);
    EXPECT_EQ(MouseManager::GetCursorKind(), normal) << "at every move, before the drag starts";
    MouseManager::SetCursorKind(19);
    radar->HandleMouseMoveCaptured(40, 30);
    EXPECT_EQ(radar->click.dragFlag, 1);
    EXPECT_EQ(MouseManager::GetCursorKind(), normal);
    radar->OnLButtonUp(40, 30);
}

TEST_F(RadarTest, TheRadarAsDrawn)
{
    CRadarGump* radar = Open();
    EXPECT_TRUE(kstest::MatchesGolden("radar", radar->rotated.data(), radar->artWidth, radar->artHeight));
}

// The colour table is the colour file's little-endian entries in order (an
// odd last byte and anything past the table dropped), then zeros; without
// the file it is zeros and the warning.
TEST_F(RadarTest, TheColourTableIsTheColourFileThenZeros)
{
    const size_t n = CRadarGump::kColourEntries;
    std::vector<uint8_t> whole(2 * n + 10);
    for (size_t i = 0; i < whole.size(); ++i)
        whole[i] = static_cast<uint8_t>(i * 7 + i / 256);
    struct Case {
        const char* name;
        std::optional<std::vector<uint8_t>> file;
        size_t entriesRead;
    };
    const Case cases[] = {
        {"longer than the table", whole, n},
        {"cut short, odd", std::vector<uint8_t>(whole.begin(), whole.begin() + 4097), 2048},
        {"empty", std::vector<uint8_t>{}, 0},
        {"missing", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kstest::TempDir tmp;
        kstest::UseEmptyInstall(tmp);
        if (c.file)
            tmp.write("hd/radarcol.mul", *c.file);
        FileManager::startup();
        kstest::ReportCapture reports;
        CGump* g = CGumpManager::OpenGump(nullptr, kRadarArt, nullptr, 0, 0);
        ASSERT_TRUE(g && g->IsRadarGump());
        auto* radar = static_cast<CRadarGump*>(g);
        EXPECT_EQ(reports.count(KSReport::Warning, "cannot open file"), 0) << "the opening reads nothing";
        radar->UpdateImage(); // the first image reads the file
        size_t wrong = 0;
        for (size_t i = 0; i < n; ++i) {
            const uint16_t want = i < c.entriesRead ? static_cast<uint16_t>(whole[2 * i] | whole[2 * i + 1] << 8) : 0;
            wrong += radar->colours[i] != want ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(reports.count(KSReport::Warning, "cannot open file"), c.file ? 0 : 1);
        delete g;
        kstest::DropEmptyInstall();
    }
}

// With 5-6-5 pixels the frame art is converted as it is drawn: the key, the
// shaded colours and the dot follow.
class Radar565Test : public RadarTest {
protected:
    void SetUp() override
    {
        GraphicManager::use565 = 1;
        RadarTest::SetUp();
    }
    void TearDown() override
    {
        RadarTest::TearDown();
        GraphicManager::use565 = 0;
    }
};

TEST_F(Radar565Test, TheMapShowsInTheConvertedFrame)
{
    CRadarGump* radar = Open();
    EXPECT_EQ(radarKeyColor, 0x0841);
    EXPECT_EQ(Cell(radar, 10, 10), To565(0x0200) | 1);
    EXPECT_EQ(Cell(radar, 13, 22), To565(0x7C00) | 1);
    EXPECT_EQ(Cell(radar, 14, 22), 0x0841) << "no land";
    // Image row 10, pixel 10 (cell 14,14) lands at 31,20 of the frame.
    EXPECT_EQ(radar->rotated[static_cast<size_t>(20 * 64 + 31)], To565(0x0200) | 1);
    EXPECT_EQ(radar->rotated[static_cast<size_t>(32 * 64 + 32)], 0xFFFF) << "the dot is white";
    EXPECT_TRUE(kstest::MatchesGolden565("radar_565", radar->rotated.data(), radar->artWidth, radar->artHeight));
}


// The radar over a map of the world's full size: the part west of x 5120
// wraps round, the part from 5120 on stands alone.
class RadarFullMapTest : public RadarTest {
protected:
    static constexpr uint16_t kSea = 0x0010;
    void SetUp() override
    {
        RadarTest::SetUp();
        for (int y = 0; y < 4096; y += 8) // a land strip down each edge of the wrapping part
            for (int dy = 0; dy < 8; ++dy) {
                full.cell(5119, y + dy, kPlain, 0);
                full.cell(0, y + dy, kWater, 0);
            }
        full.cell(5115, 2000, kWater, 0);
        full.cell(5117, 4090, kWater, 0);
        full.cell(5118, 2001, kPlain, 0).addStatic(5118, 2001, 0, kRock); // statics do not wrap
        full.cell(5125, 100, kWater, 0);
        full.addStatic(5119, 101, 0, kRock); // west of 5120: not shown from the east
        full.cell(5121, 101, kPlain, 0).addStatic(5121, 101, 0, kRock);
        ASSERT_TRUE(full.serve(world.cache));
    }
    CRadarGump* OpenAt(int x, int y)
    {
        if (CRadarGump* open = CRadarGump::FindOpen())
            delete open;
        MapManager::SetCenter(x, y, 0, 0);
        CRadarGump* radar = Open();
        radar->colours[0] = kSea; // the cells nobody wrote
        radar->UpdateImage();
        return radar;
    }
    static uint16_t Pixel(CRadarGump* r, int ix, int iy)
    {
        return WindowBitmapPixels(r->frames[0].pBMP)[iy * r->imageWidth + ix];
    }

    kstest::FullSizeMap full;
};

TEST_F(RadarFullMapTest, ACentreNearTheWestEdgeShowsTheFarSideOnItsLeft)
{
    CRadarGump* radar = OpenAt(5, 2000);
    ASSERT_EQ(radar->left, 5 - 16);
    // Image column i shows x = 5 - 16 + i; columns 0-10 are x 5109-5119.
    EXPECT_EQ(Pixel(radar, 5115 - 5120 + 11, 16), 0x001F | 1) << "x 5115 on the left";
    EXPECT_EQ(Pixel(radar, 10, 16), 0x0200 | 1) << "x 5119, then";
    EXPECT_EQ(Pixel(radar, 11, 16), 0x001F | 1) << "x 0";
    EXPECT_EQ(Pixel(radar, 5118 - 5120 + 11, 17), 0x0200 | 1) << "land of the far side, its static not";

    radar = OpenAt(5, 3);
    // Rows 0-12 are y 4083-4095.
    EXPECT_EQ(Pixel(radar, 5117 - 5120 + 11, 4090 - 4096 + 13), 0x001F | 1) << "the far bottom above the top";
    EXPECT_EQ(Pixel(radar, 3, 3), kSea | 1);
}

TEST_F(RadarFullMapTest, ACentreInTheEastPartShowsNothingOfTheWest)
{
    CRadarGump* radar = OpenAt(5130, 100);
    ASSERT_EQ(radar->left, 5130 - 16);
    for (int x = 5114; x < 5120; ++x)
        EXPECT_EQ(Pixel(radar, x - 5114, 16), radarKeyColor) << "x " << x << " lies west of 5120";
    EXPECT_EQ(Pixel(radar, 5119 - 5114, 17), radarKeyColor) << "nor its statics";
    EXPECT_EQ(Pixel(radar, 5120 - 5114, 16), kSea | 1);
    EXPECT_EQ(Pixel(radar, 5125 - 5114, 16), 0x001F | 1);
    EXPECT_EQ(Pixel(radar, 5121 - 5114, 17), 0x7C00 | 1) << "a static of the east part";

    radar = OpenAt(5200, 5);
    EXPECT_EQ(Pixel(radar, 16, 0), radarKeyColor) << "above y 0 the east part does not wrap";
    EXPECT_EQ(Pixel(radar, 16, 11), kSea | 1);
}

} // namespace
