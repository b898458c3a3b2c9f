#include "world/map.h"

#include "core/bounds.h"

#include "wire/requests.h"
#include "core/display.h"
#include "render/drawmgr.h"
#include "core/app.h"
#include "world/objmgr.h"
#include "report/report.h"
#include "app/wiring_world.h"
#include "render/drawitem.h"
#include "render/land.h"
#include "support/map_writer.h"
#include "support/piled_obj.h"
#include "support/report_capture.h"
#include "support/world_fixture.h"
#include "world/objects.h"
#include "world/tiledata.h"
#include "world/cache.h"
#include "render/rle.h"
#include "support/mul_writer.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kTextured = 3, kPlain = 4;

class MapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WireWorldModelLinks();
        world.tiles.land(kTextured, {0, 1, "grass"});
        world.tiles.land(kPlain, {0, 0, "rock"});
        world.tiles.item(100, {0, 0, 0, 0, 0, 0, 0, 10, "wall"});
        world.tiles.item(101, {TileFlag::LightSource, 0, 7, 0, 0, 0, 0, 0, "lamp"});
        world.tiles.item(102, {TileFlag::BlocksSight, 0, 0, 0, 0, 0, 0, 20, "pillar"});
    }
    CDrawItem* landAt(int x, int y)
    {
        for (CDrawItem* p = DrawMapThingie::Head(x, y); p; p = p->next)
            if (p->IsLandTile() && p->locX == x && p->locY == y)
                return p;
        return nullptr;
    }
    int staticsAt(int x, int y)
    {
        int n = 0;
        for (CObj* o = WorldListHead(); o; o = o->worldNext)
            n += o->locX == x && o->locY == y;
        return n;
    }
    kstest::WorldFixture world;
};

TEST(MapDistance, Table)
{
    struct Case {
        MapPoint a, b;
        int expected;
    } cases[] = {
        {{5100, 10, 0}, {10, 4090, 0}, 30},    // wraps in x and y
        {{5100, 10, 0}, {5200, 10, 0}, 9999},  // one point beyond the surface
        {{5200, 10, 0}, {5100, 10, 0}, 9999},
        {{5200, 10, 0}, {6100, 40, 0}, 900},   // beyond the surface nothing wraps
        {{0, 0, 0}, {5119, 4095, 0}, 1},
        {{10, 10, 0}, {13, 12, 0}, 3},
        {{7, 7, 0}, {7, 7, 0}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MapManager::Distance(c.a, c.b), c.expected) << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y;
        EXPECT_EQ(MapManager::DistanceTo(c.a, c.b.x, c.b.y), c.expected);
    }
}

TEST_F(MapTest, HeightsWrapFullyAndCornersComeInOrder)
{
    kstest::MapWriter map(4);
    map.cell(5, 6, kPlain, 7).cell(6, 6, kPlain, 8).cell(6, 7, kPlain, -9).cell(5, 7, kPlain, 10);
    world.load(map);
    EXPECT_EQ(MapManager::GetCellZ(5, 6), 7);
    EXPECT_EQ(MapManager::GetCellZ(5 + 2 * 6144, 6 - 3 * 4096), 7);
    EXPECT_EQ(MapManager::GetCellZ(5 - 6144 * 5, 6 + 4096 * 2), 7);
    const int8_t* c = MapManager::GetCornerZ(5, 6);
    EXPECT_EQ(c[0], 7);
    EXPECT_EQ(c[1], 8);
    EXPECT_EQ(c[2], -9);
    EXPECT_EQ(c[3], 10);
    for (auto [x, y] : {std::pair{-1, 5}, {6144, 5}, {5, -1}, {5, 4096}}) {
        c = MapManager::GetCornerZ(x, y);
        EXPECT_EQ(c[0] | c[1] | c[2] | c[3], 0);
        EXPECT_EQ(MapManager::GetLandTileId(x, y), 0x8001);
    }
    EXPECT_EQ(MapManager::GetLandTileId(5, 6), kPlain);
    // Corners on a block's last row and column lie in four blocks.
    map.cell(7, 7, kPlain, 1).cell(8, 7, kPlain, 2).cell(8, 8, kPlain, 3).cell(7, 8, kPlain, 4);
    map.cell(31, 5, kPlain, 11).cell(31, 6, kPlain, 12).cell(0, 5, kPlain, 13).cell(0, 6, kPlain, 14);
    world.load(map);
    c = MapManager::GetCornerZ(7, 7);
    EXPECT_EQ(std::vector<int>(c, c + 4), (std::vector<int>{1, 2, 3, 4}));
    c = MapManager::GetCornerZ(7, 8);
    EXPECT_EQ(std::vector<int>(c, c + 4), (std::vector<int>{4, 3, 0, 0}));
    // The map file ends at x 31: the corners past it read 0, and the last
    // column's corners wrap to the first.
    c = MapManager::GetCornerZ(31, 5);
    EXPECT_EQ(std::vector<int>(c, c + 4), (std::vector<int>{11, 0, 0, 12}));
    c = MapManager::GetCornerZ(6143, 5);
    EXPECT_EQ(std::vector<int>(c, c + 4), (std::vector<int>{0, 13, 14, 0}));
    kstest::ReportCapture logs;
    // A block the map file does not hold reads as outside the map.
    EXPECT_EQ(MapManager::GetCellZ(600, 6), 0);
    EXPECT_EQ(MapManager::GetLandTileId(600, 6), 0x8001);
}

TEST_F(MapTest, FlatAndStretchedTiles)
{
    kstest::MapWriter map(4);
    map.fill(kTextured, 5);
    map.cell(21, 20, kTextured, 9);                             // inside the 4 x 4 square of (20, 20) only
    map.cell(10, 10, kPlain, 5).cell(11, 10, kPlain, 12);       // untextured slope
    map.cell(14, 10, kTextured, -3).cell(15, 10, kTextured, -2); // textured slope
    map.cell(15, 11, kTextured, -3).cell(14, 11, kTextured, -3);
    world.load(map);
    struct Case {
        int x, y;
        bool stretched;
        int z;
    } cases[] = {
        {5, 5, false, 5},   // level ground all round
        {19, 19, true, 5},  // (21, 20) lies in its square
        {22, 22, false, 5}, // (21, 20) lies outside its square
        {10, 10, false, 5}, // untextured: flat at the first corner
        {14, 10, true, -3}, // (-3 - 2 - 3 - 3) >> 2
    };
    for (const Case& c : cases) {
        MapManager::MakeLandTile(c.x, c.y);
        CDrawItem* t = landAt(c.x, c.y);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->IsStretchedLandTile(), c.stretched) << c.x << "," << c.y;
        EXPECT_EQ(t->z, c.z) << c.x << "," << c.y;
    }
    // Next to the map's edge the square leaves the map: flat.
    MapManager::MakeLandTile(0, 5);
    EXPECT_FALSE(landAt(0, 5)->IsStretchedLandTile());
}

TEST_F(MapTest, CentreKeepsLandWithinEighteenCells)
{
    kstest::MapWriter map(8);
    map.fill(kPlain, 0);
    world.load(map);
    MapManager::SetCenter(30, 30, 0, 0);
    int count = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            for (CDrawItem* p = DrawMapThingie::table[y][x]; p; p = p->next)
                count += p->IsLandTile();
    EXPECT_EQ(count, 37 * 37);
    EXPECT_NE(landAt(12, 48), nullptr);
    EXPECT_EQ(landAt(11, 30), nullptr);
    // One step adds one column and keeps the rest.
    CDrawItem* kept = landAt(30, 30);
    MapManager::MoveCenter(1, 0, 0);
    EXPECT_EQ(landAt(30, 30), kept);
    EXPECT_NE(landAt(49, 30), nullptr);
}

TEST_F(MapTest, WalkingAcrossTheSeamShiftsEverything)
{
    kstest::MapWriter map(641); // reaches x 5127
    map.cell(0, 100, kPlain, 3).cell(5119, 100, kPlain, 4);
    world.load(map);
    MapManager::SetCenter(5119, 100, 0, 0);
    CDrawItem* east = landAt(5120, 100); // data of x 0 beside the player
    ASSERT_NE(east, nullptr);
    EXPECT_EQ(east->z, 3);
    CDrawItem* here = landAt(5119, 100);
    ASSERT_NE(here, nullptr);
    EXPECT_EQ(here->z, 4);
    CDrawItem** slot = &DrawMapThingie::Head(5119, 100);
    MapManager::MoveCenter(1, 0, 0);
    EXPECT_EQ(MapManager::centerX, 0);
    EXPECT_EQ(here->locX, -1);   // shifted by -5120
    EXPECT_EQ(landAt(-1, 100), here);
    EXPECT_EQ(&DrawMapThingie::Head(-1, 100), slot); // same table cell
    EXPECT_EQ(landAt(0, 100), east);
}

TEST_F(MapTest, BeyondTheSurfaceTheEdgeIsTile580)
{
    kstest::MapWriter map(642);
    map.fill(kPlain, 0);
    map.cell(5120, 50, 77, 0);
    world.load(map);
    MapManager::SetCenter(5125, 50, 0, 0);
    for (int x = 5107; x <= 5119; ++x)
        EXPECT_EQ(static_cast<CMapTile*>(landAt(x, 50))->artId, 580) << x;
    EXPECT_EQ(static_cast<CMapTile*>(landAt(5120, 50))->artId, 77);
}

// A centre whose land reaches past the 16-bit cells the draw items keep (x
// 32760 straddles the end of the range, 40000 lies beyond it): each land item
// is found again where it was filed, so the land is filed once however
// often it is brought in line with the centre.
TEST_F(MapTest, LandPastTheSixteenBitCellsIsFiledOnce)
{
    world.load(kstest::MapWriter(1));
    auto landItems = [] {
        int n = 0;
        for (int y = 0; y < DrawMapThingie::kSize; ++y)
            for (int x = 0; x < DrawMapThingie::kSize; ++x)
                for (CDrawItem* p = DrawMapThingie::table[y][x]; p; p = p->next)
                    n += p->IsLandTile();
        return n;
    };
    for (int centre : {32760, 40000}) {
        SCOPED_TRACE(centre);
        MapManager::SetCenter(centre, 100, 0, 0);
        ASSERT_EQ(landItems(), 37 * 37);
        for (int again = 0; again < 3; ++again) {
            MapManager::SetCenter(centre, 100, 0, 0);
            MapManager::UpdateLandTiles();
        }
        EXPECT_EQ(landItems(), 37 * 37);
        const int16_t east = static_cast<int16_t>(centre + 18);
        EXPECT_NE(landAt(east, 100), nullptr);
    }
}

// Bringing the land in line with the centre finds each cell's land without
// a look at a pile filed ahead of it.
TEST_F(MapTest, TheLandOfACellIsFoundPastAPile)
{
    world.load(kstest::MapWriter(1));
    MapManager::SetCenter(50, 50, 0, 0);
    std::vector<std::unique_ptr<kstest::PiledObj>> pile;
    for (int i = 0; i < 200; ++i) {
        pile.push_back(std::make_unique<kstest::PiledObj>(100));
        pile.back()->SetLocation(50, 50, -20); // below the land: ahead of it in the cell
        pile.back()->AddToDrawList();
    }
    const int filed = DrawMapThingie::CellCount(50, 50);
    kstest::PiledObj::asked = 0;
    MapManager::UpdateLandTiles();
    EXPECT_EQ(kstest::PiledObj::asked, 0);
    EXPECT_EQ(DrawMapThingie::CellCount(50, 50), filed); // its land not made again
    EXPECT_NE(landAt(50, 50), nullptr);
}

std::vector<uint8_t> DigestTableFor(const std::vector<uint8_t>& mapBytes, int mismatchingBlock)
{
    std::vector<uint8_t> table(MapManager::kDigestTableBytes, 0);
    const int blocks = static_cast<int>(mapBytes.size() / 196);
    for (int b = 0; b < blocks; ++b) {
        unsigned char d[EVP_MAX_MD_SIZE];
        unsigned len = 0;
        EVP_Digest(mapBytes.data() + b * 196, 196, d, &len, EVP_md5(), nullptr);
        int nibble = d[0] >> 4;
        if (b == mismatchingBlock)
            nibble ^= 0x5;
        table[b >> 1] |= static_cast<uint8_t>((b & 1) ? nibble : nibble << 4);
    }
    return table;
}

std::vector<std::vector<uint8_t>> g_sent;
void Capture(const uint8_t* p, int n) { g_sent.emplace_back(p, p + n); }

TEST_F(MapTest, EachBlockIsDigestedOnceAndAMismatchIsReported)
{
    kstest::MapWriter map(2);
    for (int i = 0; i < 64; ++i)
        map.cell(i % 16, i / 16 * 8 + 1, static_cast<uint16_t>(i), static_cast<int8_t>(i));
    world.load(map);
    const std::vector<uint8_t> table = DigestTableFor(map.mapBytes(), 1);
    ASSERT_TRUE(MapManager::LoadBlockDigestBytes(table.data(), table.size()));
    g_sent.clear();
    MapManager::SetBlockReportSender(&Capture);
    MapManager::mapCheckEnabled = true;

    MapManager::GetCellZ(3, 3); // block 0 matches
    EXPECT_TRUE(g_sent.empty());
    MapManager::GetCellZ(3, 9); // block 1 does not
    MapManager::GetCellZ(4, 10);
    MapManager::GetCornerZ(2, 12);
    ASSERT_EQ(g_sent.size(), 1u);
    const std::vector<uint8_t>& p = g_sent[0];
    ASSERT_EQ(p.size(), 203u);
    EXPECT_EQ(p[0], 0xC5);
    EXPECT_EQ((p[1] << 24) | (p[2] << 16) | (p[3] << 8) | p[4], 1);
    EXPECT_EQ(p[5] | p[6], 0);
    EXPECT_TRUE(std::equal(p.begin() + 7, p.end(), map.mapBytes().begin() + 196));
    EXPECT_EQ(MapManager::checkedBlocks, (std::set<int>{0, 1}));
    EXPECT_EQ(MapManager::blockReports, 1);
}

TEST_F(MapTest, WithoutADigestTableTheCheckIsOff)
{
    kstest::MapWriter map(1);
    world.load(map);
    kstest::ReportCapture logs;
    const uint8_t shortTable[10] = {};
    EXPECT_FALSE(MapManager::LoadBlockDigestBytes(shortTable, sizeof shortTable));
    EXPECT_FALSE(MapManager::LoadBlockDigestFile("/nonexistent/blockdigest.dat"));
    MapManager::mapCheckEnabled = true;
    g_sent.clear();
    MapManager::SetBlockReportSender(&Capture);
    MapManager::GetCellZ(1, 1);
    EXPECT_TRUE(g_sent.empty());
    EXPECT_TRUE(logs.contains("check is off"));
}

TEST_F(MapTest, StaticsWindowLoadsAndReleasesBlocks)
{
    kstest::MapWriter map(16);
    map.fill(kPlain, 0);
    map.addStatic(40, 40, 5, 100, 33).addStatic(41, 40, 0, 0x5000).addStatic(42, 42, 1, 101);
    // A damaged entry: one whole record, then three stray bytes.
    std::vector<uint8_t> damaged = {100, 0, 2, 3, 4, 0, 0, 9, 9, 9};
    map.rawStatics(5 * 512 + 6, damaged); // block at x 40.., y 48..
    map.rawStatics(5 * 512 + 4, {100, 0, 9, 1, 0, 0, 0}); // x 9 lies outside its block
    map.addStatic(100, 40, 0, 100);                          // far east
    world.load(map);
    kstest::ReportCapture logs;
    MapManager::SetCenter(40, 40, 0, 0);
    EXPECT_EQ(staticsAt(40, 40), 1);
    EXPECT_EQ(staticsAt(41, 40), 1);
    EXPECT_EQ(staticsAt(42, 51), 1);
    EXPECT_EQ(staticsAt(100, 40), 0);
    EXPECT_TRUE(logs.contains("partial record"));
    EXPECT_TRUE(logs.contains("outside its block"));
    for (CObj* o = WorldListHead(); o; o = o->worldNext) {
        if (o->locX == 41) {
            EXPECT_EQ(o->artId, 1); // 0x4000 and above read as 1
        }
        if (o->locX == 40 && o->locY == 40) {
            EXPECT_EQ(o->hue, 33);
            EXPECT_EQ(o->z, 5);
        }
        if (o->locX == 42 && o->locY == 42) {
            EXPECT_EQ(o->lightId, 7);
        }
    }
    // Moving far east releases the old blocks and loads the new ones.
    MapManager::SetCenter(100, 40, 0, 0);
    EXPECT_EQ(staticsAt(40, 40), 0);
    EXPECT_EQ(staticsAt(100, 40), 1);
    int loaded = 0;
    for (int b : MapManager::loadedBlocks)
        loaded += b >= 0;
    EXPECT_EQ(loaded, 36);
}

// A statics block that piles 1,000 statics on one cell: the cell makes no
// more than it files, and its land is filed beside them.
TEST_F(MapTest, StaticsPiledOnOneCellStopAtTheCellsBound)
{
    kstest::MapWriter map(16);
    map.fill(kPlain, 0);
    for (int i = 0; i < 1000; ++i)
        map.addStatic(40, 40, static_cast<int8_t>(i % 100), 100);
    map.addStatic(41, 40, 0, 100);
    world.load(map);
    kstest::ReportCapture logs;
    MapManager::SetCenter(40, 40, 0, 0);
    EXPECT_EQ(staticsAt(40, 40), bounds::kItemsPerCell);
    EXPECT_NE(landAt(40, 40), nullptr);
    EXPECT_EQ(DrawMapThingie::CellCount(40, 40), bounds::kItemsPerCell + 1);
    EXPECT_EQ(staticsAt(41, 40), 1);
    EXPECT_EQ(logs.count(KSReport::Warning,
                         "DrawMapThingie: more than 256 things filed on one cell; new ones are refused."),
              1);
}

// Land tiles made again and again stop at their figure.
TEST_F(MapTest, LandTilesStopAtTheirFigure)
{
    kstest::MapWriter map(4);
    map.fill(kPlain, 0);
    world.load(map);
    kstest::ReportCapture logs;
    const int before = MapTilePoolStats().inUse + StretchedMapTilePoolStats().inUse;
    for (int i = before; i < bounds::kLandTiles + 100; ++i)
        MapManager::MakeLandTile(5, 5);
    EXPECT_EQ(MapTilePoolStats().inUse + StretchedMapTilePoolStats().inUse, bounds::kLandTiles);
    EXPECT_EQ(logs.count(KSReport::Warning, "MapManager::MakeLandTile: more than 4096 land tiles; new ones are refused."),
              1);
}

// A block change releases only the map's statics outside the new window,
// wherever they came from; a part of a multi there stays, and a block the
// window comes back over is loaded again.
TEST_F(MapTest, AWindowChangeReleasesOnlyTheMapsStaticsOutsideIt)
{
    kstest::MapWriter map(16);
    map.fill(kPlain, 0);
    map.addStatic(40, 40, 0, 100);
    world.load(map);
    MapManager::SetCenter(40, 40, 0, 0);
    ASSERT_EQ(staticsAt(40, 40), 1);
    CObj* part = new CObj(100);
    part->SetMultiComponent(true);
    part->AddToWorld(42, 42, 0);
    CObj* placed = NewStaticObj(100);
    placed->AddToWorld(43, 43, 0);

    MapManager::SetCenter(100, 40, 0, 0);
    EXPECT_EQ(staticsAt(40, 40), 0);
    EXPECT_EQ(staticsAt(42, 42), 1) << "a part of a multi stays";
    EXPECT_EQ(staticsAt(43, 43), 0) << "a static goes wherever it came from";
    MapManager::SetCenter(40, 40, 0, 0);
    EXPECT_EQ(staticsAt(40, 40), 1) << "the block comes back";
    part->RemoveFromWorld();
    delete part;
}

// Statics read from the CD through a cache of one unit: placing the block's
// first static reads its art, whose copy evicts the block and writes over
// it. The block's other statics are placed as the block holds them.
TEST_F(MapTest, AStaticsBlockThatPlacingItsFirstStaticEvictsIsReadWhole)
{
    constexpr int kLargeArt = 105;
    world.tiles.item(kLargeArt, {0, 0, 0, 0, 0, 0, 0, 10, "statue"});
    kstest::MapWriter map(16);
    map.fill(kPlain, 0);
    map.addStatic(40, 40, 0, kLargeArt).addStatic(41, 42, 3, 100).addStatic(42, 41, 1, 101);
    world.load(map); // the tile data
    // An empty picture of nearly the cache's whole data area (903,976 bytes).
    kstest::MulWriter art;
    art.add(0x4000 + kLargeArt, std::vector<uint8_t>(850000, 0)).entries(0x4000 + 4096);
    const std::vector<uint8_t> land = map.mapBytes(), staticsIndex = map.statics().index(),
                               statics = map.statics().data(), artIndex = art.index(), artData = art.data();
    CDHDCache::FileView files[CDHDCache::kNumFiles];
    files[0] = {land.data(), static_cast<int64_t>(land.size()), true};
    files[1] = {staticsIndex.data(), static_cast<int64_t>(staticsIndex.size()), false};
    files[2] = {statics.data(), static_cast<int64_t>(statics.size()), false};
    files[3] = {artIndex.data(), static_cast<int64_t>(artIndex.size()), false};
    files[4] = {artData.data(), static_cast<int64_t>(artData.size()), false};
    std::vector<uint8_t> area(1000000);
    CDHDCache::shutdown();
    ASSERT_TRUE(CDHDCache::InitFromViews(files, area.data(), 1));
    SetArtSource(CDHDCache::GetCacheItem);
    MapManager::SetCenter(40, 40, 0, 0);
    EXPECT_GE(CDHDCache::GetStats().evictions, 1) << "the art's copy evicted the block";
    const struct {
        int x, y, z, art;
    } expected[] = {{40, 40, 0, kLargeArt}, {41, 42, 3, 100}, {42, 41, 1, 101}};
    for (const auto& e : expected) {
        ASSERT_EQ(staticsAt(e.x, e.y), 1) << e.x << "," << e.y;
        for (CObj* o = WorldListHead(); o; o = o->worldNext)
            if (o->locX == e.x && o->locY == e.y) {
                EXPECT_EQ(o->artId, e.art);
                EXPECT_EQ(o->z, e.z);
            }
    }
    kstest::ReleaseAllWorldObjects();
    SetArtSource(nullptr);
    CDHDCache::shutdown();
}

TEST_F(MapTest, LineOfSight)
{
    kstest::MapWriter map(4);
    world.load(map);
    CObj* pillar = NewStaticObj(102);
    pillar->AddToWorld(12, 10, 0);
    CObj* wall = NewStaticObj(100); // no sight flag
    wall->AddToWorld(11, 20, 0);
    const uint32_t mask = TileFlag::BlocksSight;
    EXPECT_TRUE(MapManager::LineOfSight({10, 10, 5}, {11, 11, 5}, mask));    // neighbours
    EXPECT_FALSE(MapManager::LineOfSight({10, 10, 5}, {14, 10, 5}, mask));   // through the pillar
    EXPECT_TRUE(MapManager::LineOfSight({10, 10, 25}, {14, 10, 25}, mask));  // above it
    EXPECT_TRUE(MapManager::LineOfSight({10, 10, 5}, {12, 10, 5}, mask));    // end cells are not tested
    EXPECT_TRUE(MapManager::LineOfSight({10, 20, 5}, {13, 20, 5}, mask));    // wall lacks the flag
    EXPECT_TRUE(MapManager::LineOfSight({10, 10, 5}, {10, 10, 5}, mask));
}

TEST_F(MapTest, StandingUnderTheLandClearsTheViewAndCutsTheLandAway)
{
    kstest::MapWriter map(8);
    map.fill(kPlain, 0);
    for (int x = 31; x <= 34; ++x)
        for (int y = 28; y <= 32; ++y)
            map.cell(x, y, kPlain, 40); // a hill the player walks under
    world.load(map);
    CApp::screenWidth = 800; // a game area of 640 x 480 on it
    CApp::screenHeight = 600;
    CreateBackBuffer();
    uint16_t* pixels = BackBufferPixels();
    ASSERT_NE(pixels, nullptr);
    const size_t count = BackBufferPixelCount();
    MapManager::SetCenter(30, 30, 0, 0);
    EXPECT_EQ(DrawManager::underTerrain, 0);
    EXPECT_EQ(CObjectManager::GetTopZAt(31, 30), 40) << "the hill's top";

    // A full redraw already asked for this frame clears nothing more, so
    // what is cleared here is the mode's own clearing of the game area.
    std::fill(pixels, pixels + count, uint16_t{0x1234});
    DrawManager::fullRedrawPending = 1;
    MapManager::MoveCenter(1, 0, 0); // 16 above the player is below the land
    EXPECT_EQ(DrawManager::underTerrain, 1);
    EXPECT_EQ(DrawManager::underTerrainLevel, 16);
    EXPECT_EQ(pixels[0], 0) << "the game area is cleared as the mode comes on";
    EXPECT_EQ(pixels[479 * 800 + 639], 0);
    EXPECT_EQ(pixels[479 * 800 + 640], 0x1234) << "beside the game area";
    EXPECT_EQ(CObjectManager::GetTopZAt(31, 30), 0) << "the land over the player does not count";

    // Climbing keeps the mode, moves the cut and redraws without clearing again.
    std::fill(pixels, pixels + count, uint16_t{0x1234});
    MapManager::MoveCenter(1, 0, 5);
    EXPECT_EQ(DrawManager::underTerrainLevel, 21);
    EXPECT_EQ(pixels[0], 0x1234);
    DrawManager::fullRedrawPending = 0;
    MapManager::MoveCenter(0, 0, 6);
    EXPECT_EQ(DrawManager::underTerrainLevel, 22);
    EXPECT_EQ(DrawManager::fullRedrawPending, 1);

    MapManager::MoveCenter(-2, 0, 0); // out from under it
    EXPECT_EQ(DrawManager::underTerrain, 0);
    EXPECT_EQ(CObjectManager::GetTopZAt(31, 30), 40);
    DeleteBackBuffer();
    CApp::screenWidth = 640;
    CApp::screenHeight = 480;
}

TEST(MapBlockReport, PacketLayoutAndCapacity)
{
    uint8_t block[196];
    for (int i = 0; i < 196; ++i)
        block[i] = static_cast<uint8_t>(i);
    uint8_t buf[203];
    EXPECT_EQ(BuildMapBlockReportPacket(buf, sizeof buf - 1, 7, 0, block), 0);
    ASSERT_EQ(BuildMapBlockReportPacket(buf, sizeof buf, 0x01020304, 0, block), 203);
    EXPECT_EQ(buf[1], 1);
    EXPECT_EQ(buf[4], 4);
    EXPECT_EQ(buf[202], 195);
}

} // namespace
