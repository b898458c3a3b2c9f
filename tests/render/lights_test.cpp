/*
 * Exercises the light pass over the 640 by 480 back buffer: how a darkness level and the shapes of
 * light sources turn 5-5-5 pixels darker or tint them. A typical test writes shapes into memory,
 * points the light views at them, places a lamp, sets the global level, runs a pass and compares
 * pixels with the shade table. Other tests follow the dirty rectangles that lights leave as they
 * come, go or move. Levels, settings, ring start and views are shared statics, so tests set them
 * first and put them back. Shading works in place, so a second pass needs a refilled buffer.
 */
#include "render/lights.h"

#include "core/config.h"
#include "core/display.h"
#include "files/filemgr.h"
#include "render/drawitem.h"
#include "render/drawmgr.h"
#include "render/graphic.h"
#include "render/shade.h"
#include "support/light_writer.h"
#include "support/report_capture.h"
#include "support/temp_dir.h"
#include "support/wired_program.h"
#include "support/world_fixture.h"
#include "core/app.h"
#include "world/map.h"
#include "world/objmgr.h"
#include "world/objects.h"
#include "world/tiledata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kLampArt = 200;   // a static light source, light id 1
constexpr int kRoofArt = 201;   // a tall static without flag 0x4
constexpr int kBridgeArt = 202; // a tall static with flag 0x4
constexpr int kTorchArt = 2555; // a torch-coloured light
constexpr int kCarriedArt = 203; // worn, it carries light id 1
constexpr uint16_t kWhite = 0x7FFF;

// Packs one 5-bit value into all three channels, the result expected where a white pixel is shaded
// evenly. Grey(16) is 16 << 10 | 16 << 5 | 16. The caller must stay within 0 to 31, or one channel
// spills into the next.
uint16_t Grey(int c) { return static_cast<uint16_t>(c << 10 | c << 5 | c); }

// Gives each test a small world, one default shape (id 1, 20 by 10, value 10 throughout), a white
// buffer and level 0 with the plain pass. A test that wants other shapes changes the writer and
// calls UseShapes again.
class LightsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        world.tiles.item(kLampArt, {TileFlag::LightSource, 0, 1, 0, 0, 0, 0, 0, "lamp"});
        world.tiles.item(kTorchArt, {TileFlag::LightSource, 0, 1, 0, 0, 0, 0, 0, "torch"});
        world.tiles.item(kCarriedArt, {TileFlag::LightSource, 0, 0, 0, 0, 0, 1, 0, "lantern"});
        world.tiles.item(kRoofArt, {0, 0, 0, 0, 0, 0, 0, 0, "roof"});
        world.tiles.item(kBridgeArt, {0x4, 0, 0, 0, 0, 0, 0, 0, "bridge"});
        world.load(kstest::MapWriter(1));
        MapManager::centerX = MapManager::centerY = 20;
        CApp::pPlayer = &player;
        shapes.flat(1, 20, 10, 10);
        UseShapes();
        lightLevelGlobal = lightLevelPersonal = 0;
        configSettings().darkNights = 0;
        configSettings().coloredLighting = 0;
        GraphicManager::use565 = 0;
        Fill(kWhite);
    }
    void TearDown() override
    {
        ReleaseWorldList();
        // The views point into the fixture's own vectors, so they are dropped here before those
        // vectors are destroyed.
        thelightthingie::setViewsForTesting(nullptr, 0, nullptr, 0);
        lightLevelGlobal = lightLevelPersonal = 0;
        configSettings().darkNights = 0;
        configSettings().coloredLighting = 1;
        GraphicManager::use565 = 0;
        CApp::pPlayer = nullptr;
    }
    void UseShapes()
    {
        // The bytes must live in members: the views keep raw pointers into them. Assigning the
        // vectors again can move their storage, so the views are set anew after each rebuild.
        index = shapes.indexBytes();
        data = shapes.shapeBytes();
        thelightthingie::setViewsForTesting(index.data(), index.size(), data.data(), data.size());
    }
    static void Fill(uint16_t p) { std::fill(BackBufferPixels(), BackBufferPixels() + 640 * 480, p); }
    // Reads the buffer by plain position, which matches view coordinates only while the ring
    // starts at 0. Tests that move the ring start go through RingSurface and indexOf instead.
    static uint16_t At(int x, int y) { return BackBufferPixels()[y * 640 + x]; }
    // A static lamp whose light centre lands on view point (cx, cy).
    CObj* Lamp(int art, int cx, int cy, int x = 20, int y = 20, int z = 0)
    {
        // The view is moved to suit the lamp, not the lamp to suit the view. With a depthKey of
        // 40, z 0 and cy 100 the vertical offset is 880 + 43 - 100 = 823. The shape is centred on
        // cx but 22 rows above cy, so the default shape at (100, 100) covers columns 90 to 109 and
        // rows 73 to 82. A second call moves the view again and so shifts the first lamp's light.
        CObj* o = NewStaticObj(art);
        o->lightId = 1;
        o->AddToWorld(x, y, z);
        DrawManager::viewOffsetX = o->columnKey * 22 - cx;
        DrawManager::viewOffsetY = o->depthKey * 22 - o->z * 4 + 43 - cy;
        // Drops the marks made while the lamp was being added, so a test sees only what it causes
        // later.
        DrawManager::dirtyCount = 0;
        return o;
    }

    kstest::WorldFixture world{640, 480};
    CPlayerMobile player{0x10, 400}; // not in the world: statics show
    kstest::LightWriter shapes;
    std::vector<uint8_t> index, data;
};

// Every pixel of the rectangle lies in some dirty rectangle.
bool Listed(const Rect& rect)
{
    // Tests pixel by pixel because the area may be covered by several dirty rectangles together,
    // with no single one holding it. An empty rectangle counts as listed.
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x) {
            bool in = false;
            for (int i = 0; i < DrawManager::dirtyCount && !in; ++i) {
                const Rect& r = DrawManager::dirtyList[i];
                in = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
            }
            if (!in)
                return false;
        }
    return true;
}

TEST(LightTables, ShadeAndRadarRamps)
{
    BuildLightTables();
    // Level 0 must leave a channel alone and level 31 must make it black, since c / 32 is 0 for
    // every c below 32.
    for (int c = 0; c < 32; ++c) {
        EXPECT_EQ(kShadeTable[0][c], c);
        EXPECT_EQ(kShadeTable[31][c], c / 32);
    }
    // An entry is the channel times (32 - level) / 32, rounded down: 31 * 16 / 32 gives 15, and 10
    // * 24 / 32 gives 7.
    EXPECT_EQ(kShadeTable[16][31], 15);
    EXPECT_EQ(kShadeTable[8][10], 7);
    EXPECT_EQ(radarDarken[31][16], 15);
    // The red and green ramps hold the same 15 already shifted into their channel's bits, so the
    // three results can be combined without further shifting.
    EXPECT_EQ(radarDarkenRed[31][16], 15 << 10);
    EXPECT_EQ(radarDarkenGreen[31][16], 15 << 5);
}

TEST_F(LightsTest, DarknessLevelFollowsTheLevelsDarkNightsAndGhosts)
{
    // Without darkNights the level is global less personal, held within 0 to 31: 20 - 25 gives 0
    // and 40 gives 31. With it, some results are raised by 4: 20 gives 24, and 14 - 10 gives 8
    // instead of 4, while 12 stays 12 and 14 - 12 stays 2. The rows pin both sides of that
    // boundary.
    struct Case {
        int global, personal;
        bool darkNights;
        int level;
    } cases[] = {{0, 0, false, 0},   {31, 0, false, 31}, {20, 25, false, 0}, {20, 25, true, 0},
                 {20, 0, true, 24},  {14, 10, true, 8},  {12, 0, true, 12},  {13, 9, true, 8},
                 {40, 0, false, 31}, {14, 12, true, 2}};
    for (const Case& c : cases) {
        lightLevelGlobal = c.global;
        lightLevelPersonal = c.personal;
        configSettings().darkNights = c.darkNights;
        EXPECT_EQ(LightDarknessLevel(), c.level) << c.global << " " << c.personal << " " << c.darkNights;
    }
    lightLevelGlobal = 31;
    lightLevelPersonal = 0;
    // Art 402 is a ghost body. It sees at level 0 even when the global level is at its darkest.
    player.artId = 402;
    EXPECT_EQ(LightDarknessLevel(), 0);
}

TEST_F(LightsTest, PlainPassDarkensOnlyTheRectangleAndRepacksFor565)
{
    // Three different channel values, so that a swapped or misplaced channel would show.
    const uint16_t p = 3 << 10 | 17 << 5 | 29;
    Fill(p);
    ApplyLighting(Rect{10, 10, 100, 60});
    EXPECT_EQ(At(10, 10), p); // level 0 leaves 5-5-5 unchanged

    // The level 0 pass left the pixels as they were, so this one still starts from 5-5-5 input.
    // Green moves up to bit 6 and red to bit 11. The right and bottom edges are exclusive: column
    // 99 changes and column 100 does not.
    GraphicManager::use565 = 1;
    ApplyLighting(Rect{10, 10, 100, 60});
    EXPECT_EQ(At(99, 59), 3 << 11 | 17 << 6 | 29);
    EXPECT_EQ(At(100, 59), p);
    EXPECT_EQ(At(9, 10), p);

    GraphicManager::use565 = 0;
    Fill(kWhite);
    lightLevelGlobal = 31;
    ApplyLighting(Rect{0, 0, 200, 100}); // several blocks
    EXPECT_EQ(At(0, 0), 0);
    EXPECT_EQ(At(199, 99), 0);
    EXPECT_EQ(At(200, 99), kWhite);
    EXPECT_EQ(At(199, 100), kWhite);
}

// The pass shades eight pixels at a time; every pixel, on either side of the
// ring's wrap and at the ragged ends of rows, must equal the one-pixel formula.
TEST_F(LightsTest, EveryPixelOfThePassEqualsTheChannelFormula)
{
    // Works the expected pixel out channel by channel, independently of the shade table. It masks
    // bit 15 away, which the random input may have set, so even level 0 can change a pixel's raw
    // value.
    auto expect = [](uint16_t p, int level, bool to565) {
        const int r = ((p >> 10) & 31) * (32 - level) / 32, g = ((p >> 5) & 31) * (32 - level) / 32,
                  b = (p & 31) * (32 - level) / 32;
        return static_cast<uint16_t>(to565 ? r << 11 | g << 6 | b : r << 10 | g << 5 | b);
    };
    std::vector<uint16_t> before(640 * 480);
    // A fixed seed makes a failure repeatable. The high half of each step is used as the pixel,
    // and the unsigned arithmetic wraps by definition.
    uint32_t seed = 12345;
    for (uint16_t& p : before)
        p = static_cast<uint16_t>((seed = seed * 1103515245u + 12345u) >> 16);
    const Rect r{3, 5, 203, 77}; // odd edges, several blocks
    for (int ring : {0, 640 * 40 + 101})
        for (int colored : {0, 1})
            for (int to565 : {0, 1})
                for (int level : {0, 7, 31}) {
                    std::copy(before.begin(), before.end(), BackBufferPixels());
                    DrawManager::ringStart = ring;
                    GraphicManager::use565 = static_cast<uint8_t>(to565);
                    configSettings().coloredLighting = colored;
                    lightLevelGlobal = level;
                    ApplyLightingPass(r);
                    const Surface s = DrawManager::RingSurface();
                    // Mismatches are counted, so a broken combination gives one failure line and
                    // not up to 307200.
                    int wrong = 0;
                    for (int y = 0; y < 480; ++y)
                        for (int x = 0; x < 640; ++x) {
                            // The random pixels were laid down by buffer index, so the view
                            // position is turned into that index before both the old and the new
                            // value are read.
                            const int32_t i = s.indexOf(x, y);
                            const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                            const uint16_t want = inside ? expect(before[i], level, to565) : before[i];
                            wrong += BackBufferPixels()[i] != want;
                        }
                    EXPECT_EQ(wrong, 0) << "ring " << ring << " colored " << colored << " 565 " << to565
                                        << " level " << level;
                }
    // TearDown does not restore the ring start, so it is put back here for the tests that index
    // the buffer directly.
    DrawManager::ringStart = 0;
}

// Rows of every width up to three wide steps, at the back buffer's start and
// across the ring's end, are darkened exactly once per pixel.
TEST_F(LightsTest, RowsOfEveryWidthAreDarkenedOnce)
{
    std::vector<uint16_t> before(640 * 480);
    uint32_t seed = 77;
    for (uint16_t& p : before)
        p = static_cast<uint16_t>((seed = seed * 1103515245u + 12345u) >> 16);
    // A middling level tells one darkening from two: 31 becomes 31 * 23 / 32 = 22 once, but 15 if
    // the pixel is shaded again, as it would be if wide steps overlapped at a row's end.
    lightLevelGlobal = 9;
    for (int ring : {0, 640 * 479 + 620})
        for (int w = 1; w <= 50; ++w) {
            std::copy(before.begin(), before.end(), BackBufferPixels());
            DrawManager::ringStart = ring;
            const Rect r{2, 3, 2 + w, 5};
            ApplyLightingPass(r);
            const Surface s = DrawManager::RingSurface();
            for (int y = 3; y < 5; ++y)
                for (int x = 0; x < 60; ++x) {
                    const int32_t i = s.indexOf(x, y);
                    const bool inside = x >= r.left && x < r.right;
                    const uint16_t want = inside ? ShadePixel555(before[i], 9) : before[i];
                    ASSERT_EQ(BackBufferPixels()[i], want) << "ring " << ring << " width " << w << " x " << x;
                }
        }
    DrawManager::ringStart = 0;
}

TEST_F(LightsTest, LightsStampTheirShapeWithClamping)
{
    // A shape value is taken from the darkness level, so 10 brightens its pixel and -10 darkens
    // it. The two neighbours test the clamp at both ends.
    shapes.shape(1, 2, 1, {10, -10});
    UseShapes();
    Lamp(kLampArt, 100, 100); // rect {99, 78, 101, 79}
    LightShape light;
    ASSERT_TRUE(GetObjectLight(LightListHead(), false, &light));
    EXPECT_EQ(light.rect.left, 99);
    EXPECT_EQ(light.rect.top, 78);
    EXPECT_EQ(light.rect.right, 101);
    EXPECT_EQ(light.rect.bottom, 79);

    lightLevelGlobal = 5;
    ApplyLighting(Rect{0, 0, 640, 480});
    EXPECT_EQ(At(99, 78), kWhite);                  // 5 - 10 gives 0
    EXPECT_EQ(At(100, 78), Grey(kShadeTable[15][31])); // 5 + 10
    EXPECT_EQ(At(98, 78), Grey(kShadeTable[5][31]));
    // The first pass darkened the buffer in place, so it has to be white again before the second
    // level is tried.
    Fill(kWhite);
    lightLevelGlobal = 25;
    ApplyLighting(Rect{0, 0, 640, 480});
    EXPECT_EQ(At(100, 78), Grey(kShadeTable[31][31])); // 25 + 10 clamps to 31
    EXPECT_EQ(At(99, 78), Grey(kShadeTable[15][31]));
}

TEST_F(LightsTest, AShapeCutByABlockTopReadsFromItsRow)
{
    // Each shape row holds its own row number, so the brightness of a pixel tells which shape row
    // was read.
    std::vector<int8_t> rows;
    for (int r = 0; r < 30; ++r)
        rows.insert(rows.end(), 60, static_cast<int8_t>(r));
    shapes.shape(1, 60, 30, rows);
    UseShapes();
    Lamp(kLampArt, 130, 81); // top = 81 - 15 - 22 = 44: block row 48 is shape row 4
    lightLevelGlobal = 31;
    ApplyLighting(Rect{0, 0, 640, 480});
    // Row 47 is shape row 3, level 28, and gives 3; row 48 is shape row 4, level 27, and gives 4.
    // Restarting the shape at the block's top would give 0 there. Row 73 is the last shape row and
    // row 74 lies outside the light.
    EXPECT_EQ(At(130, 47), Grey(kShadeTable[31 - 3][31]));
    EXPECT_EQ(At(130, 48), Grey(kShadeTable[31 - 4][31]));
    EXPECT_EQ(At(101, 73), Grey(kShadeTable[31 - 29][31]));
    EXPECT_EQ(At(130, 74), 0);
}

TEST_F(LightsTest, WhatStandsOverTheHolderBlocksItsLight)
{
    Lamp(kLampArt, 100, 100);
    lightLevelGlobal = 20;
    // The lamp stands at z 0 on (20, 20) and the cover one cell further on both axes. A roof
    // blocks from 5 above the holder but not from 4, and flag 0x4 lets the light through at any
    // height tried.
    struct Case {
        int art;
        int z;
        bool blocks;
    } cases[] = {{kRoofArt, 5, true}, {kRoofArt, 4, false}, {kBridgeArt, 30, false}};
    for (const Case& c : cases) {
        CObj* cover = NewStaticObj(c.art);
        cover->AddToWorld(21, 21, c.z);
        Fill(kWhite);
        ApplyLighting(Rect{0, 0, 640, 480});
        // A blocked lamp leaves level 20, which shades 31 to 11. A shining one gives 20 - 10 = 10,
        // which shades it to 21.
        EXPECT_EQ(At(100, 75), Grey(kShadeTable[c.blocks ? 20 : 10][31])) << c.art << " " << c.z;
        // The cover goes before the next case, so each case is decided by its own cover alone.
        cover->RemoveFromWorld();
        cover->Release();
    }
    CMobile mob(0x22, 400);
    mob.AddToWorld(21, 21, 30);
    Fill(kWhite);
    ApplyLighting(Rect{0, 0, 640, 480});
    EXPECT_EQ(At(100, 75), Grey(kShadeTable[10][31])); // a mobile never blocks
    // The mobile lives on the stack, so it leaves the world before it is destroyed.
    mob.RemoveFromWorld();
}

TEST_F(LightsTest, ColouredPassTintsByArt)
{
    shapes.flat(1, 20, 10, 20);
    UseShapes();
    configSettings().coloredLighting = 1;
    Lamp(kTorchArt, 100, 100);
    lightLevelGlobal = 31;
    ApplyLightingPass(Rect{0, 0, 640, 480});
    const uint16_t p = At(100, 75);
    EXPECT_EQ(p >> 10, 31);                       // red lowered by curve 1 [20] = 31
    EXPECT_EQ((p >> 5) & 31, kShadeTable[16][31]); // green by half of it, 15
    EXPECT_EQ(p & 31, 0);                         // blue untouched
    EXPECT_EQ(LightColorKind(kTorchArt), 30);
    EXPECT_EQ(LightColorKind(3948), 2);
    EXPECT_EQ(LightColorKind(100), 0);

    // With colour off the same torch lowers all three channels alike: 31 - 20 = 11. The buffer is
    // refilled because the tinted pass changed it.
    configSettings().coloredLighting = 0; // the plain pass: white light
    Fill(kWhite);
    ApplyLightingPass(Rect{0, 0, 640, 480});
    EXPECT_EQ(At(100, 75), Grey(kShadeTable[11][31]));
}

TEST_F(LightsTest, LightsMarkTheirRectangleAsTheyComeAndGo)
{
    kstest::WiredProgram wired;
    CObj* lamp = Lamp(kLampArt, 320, 240); // places the view, then leaves and comes back
    lamp->RemoveFromWorld();
    DrawManager::dirtyCount = 0;
    lamp->AddToWorld(20, 20, 0);
    LightShape light;
    ASSERT_TRUE(GetObjectLight(lamp, false, &light));
    // The rectangle is worked out once while the lamp is in the world and used again after its
    // removal, when the old place must still be marked for redrawing.
    auto listed = [&] { return Listed(light.rect); };
    EXPECT_TRUE(lamp->inLightList);
    EXPECT_TRUE(listed());
    DrawManager::dirtyCount = 0;
    lamp->RemoveFromWorld();
    EXPECT_FALSE(lamp->inLightList);
    EXPECT_TRUE(listed());
    // The lamp has already left the world, so the test gives it back itself.
    lamp->Release();

    DrawManager::dirtyCount = 0;
    CObj far(kLampArt);
    // No shape was written for id 100, so there is no rectangle and nothing may be marked.
    far.lightId = 100;
    EXPECT_FALSE(GetObjectLight(&far, false, &light));
    DirtyLightRect(&far);
    EXPECT_EQ(DrawManager::dirtyCount, 0);
}

TEST_F(LightsTest, AMobileCarryingALightMarksItWhereItWasAndWhereItStepsTo)
{
    kstest::WiredProgram wired;
    player.locX = player.locY = 20;
    CObjectManager::HandleMove(0x55, 400, 0, 0, 20, 20, 0, 2, 0, 0);
    auto* bearer = static_cast<CMobile*>(CObjectManager::FindObject(0x55));
    ASSERT_NE(bearer, nullptr);
    auto* torch = new CDynamicObj(0x40000055, kCarriedArt, 0);
    ASSERT_TRUE(bearer->SetLayerItem(1, torch));
    // Puts the bearer near the middle of the view, so that neither the old nor the new patch is
    // cut off by an edge.
    DrawManager::viewOffsetX = bearer->columnKey * 22 - 320;
    DrawManager::viewOffsetY = bearer->depthKey * 22 - 240;
    LightShape before, after;
    ASSERT_TRUE(GetObjectLight(torch, false, &before));

    CObjectManager::HandleMove(0x55, 400, 0, 0, 21, 20, 0, 2, 0, 0); // one step east
    for (int frame = 0; frame < 12 && (bearer->framesLeft > 0 || bearer->pendingCount > 0); ++frame) {
        // Clearing the list before every update means it holds one frame's marks at a time: the
        // first frame must cover the old patch, and after the loop only the last frame's marks
        // remain. The limit of 12 keeps a step that never finishes from hanging the test.
        DrawManager::dirtyCount = 0;
        CObjectManager::UpdateMovement();
        if (frame == 0) {
            EXPECT_TRUE(Listed(before.rect)) << "the patch it leaves";
        }
    }
    ASSERT_TRUE(GetObjectLight(torch, false, &after));
    // Guards the test itself: had the bearer not moved, the check on the new patch would prove
    // nothing.
    EXPECT_NE(after.rect.left, before.rect.left);
    EXPECT_TRUE(Listed(after.rect)) << "the patch it reaches";
    bearer->Release();
}

TEST_F(LightsTest, BadShapeEntriesAreReportedOnceAndGiveNoLight)
{
    shapes.broken(3, 50, 50);
    UseShapes();
    kstest::ReportCapture log;
    CObj bad(kLampArt), missing(kLampArt);
    bad.lightId = 3;
    missing.lightId = 7; // past the index
    LightShape light;
    EXPECT_FALSE(GetObjectLight(&bad, false, &light));
    // Asking again for the same damaged shape must fail again without a second report, as a
    // drawing loop would otherwise repeat it every frame.
    EXPECT_FALSE(GetObjectLight(&bad, false, &light));
    EXPECT_FALSE(GetObjectLight(&missing, false, &light));
    EXPECT_EQ(log.count(KSReport::Error, "light 3"), 1);
    EXPECT_EQ(log.count(KSReport::Error, "light 7"), 1);
    thelightthingie::setViewsForTesting(nullptr, 0, nullptr, 0);
    bad.lightId = 1;
    EXPECT_FALSE(GetObjectLight(&bad, false, &light)); // no files: no light, no message
    EXPECT_EQ(log.count(KSReport::Error), 2);
}

} // namespace

namespace {

TEST_F(LightsTest, StartupMapsTheShapeFilesFromTheInstallDirectory)
{
    kstest::TempDir dir;
    // SetUp took its views before this shape was added, so they hold no id 2. Finding it below
    // therefore proves that the files were read.
    shapes.flat(2, 4, 2, 7);
    dir.write("lightidx.mul", shapes.indexBytes());
    dir.write("light.mul", shapes.shapeBytes());
    const std::string exe = dir.file("client");
    // Only the directory part of the answer matters: no file named client is ever written. The
    // path is captured by value, so the reader does not depend on the local string.
    FileManager::setInstallValueReader([exe](const char* name) -> std::optional<std::string> {
        if (std::string(name) == "ExePath")
            return exe;
        return std::nullopt;
    });
    FileManager::startup();
    thelightthingie::startup();
    // The file manager closes before the light is read, so the views must stay usable without it
    // until the light module's own shutdown.
    FileManager::shutdown();
    FileManager::setInstallValueReader(nullptr);
    ASSERT_NE(thelightthingie::indexView, nullptr);
    ASSERT_NE(thelightthingie::shapeView, nullptr);
    CObj lamp(kLampArt);
    lamp.lightId = 2;
    LightShape light;
    ASSERT_TRUE(GetObjectLight(&lamp, false, &light));
    EXPECT_EQ(light.width, 4);
    EXPECT_EQ(light.height, 2);
    // The shape has 4 * 2 = 8 values, so index 7 is the last one.
    EXPECT_EQ(light.values[7], 7);
    thelightthingie::shutdown();
    EXPECT_EQ(thelightthingie::indexView, nullptr);
    EXPECT_FALSE(GetObjectLight(&lamp, false, &light));
}

} // namespace
