// The radar as the player opens it and walks with it open.
#include "windows/radar.h"

#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "platform/wndproc.h"
#include "render/graphic.h"
#include "render/gumpart.h"
#include "render/lights.h"
#include "support/golden.h"
#include "support/gumpart_writer.h"
#include "support/report_capture.h"
#include "windows/window_fixture.h"
#include "world/map.h"
#include "world/walk.h"

#include <gtest/gtest.h>

namespace {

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

TEST_F(RadarTest, AStepRebuildsTheImageAtOnceAndTheFrameEveryHalfSecond)
{
    CRadarGump* radar = Open();
    MapManager::MoveCenter(1, 0, 0); // the player stepped east
    EXPECT_EQ(radar->left, 5);
    EXPECT_EQ(Cell(radar, 25, 15), 0x001F | 1);
    const int rebuilt = radar->imageUpdates;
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
    EXPECT_EQ(radar->dragging, 1);
    EXPECT_EQ(MouseManager::GetCursorKind(), normal);
    radar->OnLButtonUp(40, 30);
}

TEST_F(RadarTest, TheRadarAsDrawn)
{
    CRadarGump* radar = Open();
    EXPECT_TRUE(kstest::MatchesGolden("radar", radar->rotated.data(), radar->artWidth, radar->artHeight));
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

} // namespace
