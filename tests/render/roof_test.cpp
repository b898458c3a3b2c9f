#include "render/roof.h"

#include "render/drawitem.h"
#include "render/drawmgr.h"
#include "render/land.h"
#include "render/rle.h"
#include "render/seethrough.h"
#include "support/art_writer.h"
#include "support/world_fixture.h"
#include "world/app.h"
#include "world/map.h"
#include "world/objects.h"
#include "world/objmgr.h"
#include "world/tiledata.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int kRoof = 300;        // roof
constexpr int kRoofFloor = 301;   // roof with the surface flag
constexpr int kWall = 302;        // plain
constexpr int kTree = 303;        // foliage
constexpr int kBridge = 304;      // flag 0x4
constexpr int kPicture = 305;     // a 10 x 10 art with a transparent left half
constexpr int kTreePartA = 3397;  // one multi-part tree
constexpr int kTreePartB = 3398;

class RoofTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetRoofCutForTesting();
        CircleTrans::resetForTesting();
        world.tiles.item(kRoof, {RoofFlag::Roof, 0, 0, 0, 0, 0, 0, 3, "roof"});
        world.tiles.item(kRoofFloor, {RoofFlag::Roof | RoofFlag::Surface, 0, 0, 0, 0, 0, 0, 1, "floor"});
        world.tiles.item(kWall, {0, 0, 0, 0, 0, 0, 0, 20, "wall"});
        world.tiles.item(kTree, {RoofFlag::Foliage, 0, 0, 0, 0, 0, 0, 20, "tree"});
        world.tiles.item(kBridge, {RoofFlag::Bridge, 0, 0, 0, 0, 0, 0, 1, "bridge"});
        world.tiles.item(kPicture, {0, 0, 0, 0, 0, 0, 0, 5, "picture"});
        world.tiles.item(kTreePartA, {RoofFlag::Foliage, 0, 0, 0, 0, 0, 0, 20, "trunk"});
        world.tiles.item(kTreePartB, {RoofFlag::Foliage, 0, 0, 0, 0, 0, 0, 20, "crown"});
        std::vector<uint16_t> pixels(100, 0);
        for (int y = 0; y < 10; ++y)
            for (int x = 5; x < 10; ++x)
                pixels[y * 10 + x] = 0x7FFF;
        world.art.set(kFirstItemArt + kPicture, kstest::ItemArtFromPixels(10, 10, pixels));
        world.load(kstest::MapWriter(1));
        MapManager::centerX = MapManager::centerY = 20;
        CApp::pPlayer = &player;
    }
    void TearDown() override
    {
        player.RemoveFromWorld();
        ReleaseWorldList();
        ResetRoofCutForTesting();
        CircleTrans::resetForTesting();
        CApp::pPlayer = nullptr;
    }
    CObj* Static(int art, int x, int y, int z)
    {
        CObj* o = NewStaticObj(art);
        o->AddToWorld(x, y, z);
        return o;
    }
    void Stand(int z)
    {
        player.RemoveFromWorld();
        player.AddToWorld(20, 20, z);
    }
    // Recomputes and tells whether a full redraw was asked for.
    bool Recompute()
    {
        DrawManager::fullRedrawPending = 0;
        UpdateRoofCut();
        const bool asked = DrawManager::fullRedrawPending != 0;
        DrawManager::fullRedrawPending = 0;
        DrawManager::dirtyCount = 0;
        return asked;
    }

    kstest::WorldFixture world{640, 480};
    CPlayerMobile player{0x10, 400};
};

TEST_F(RoofTest, CutLevelsFromTheRoofsOverThePlayer)
{
    struct Roof {
        int art, x, y, z;
    };
    struct Case {
        const char* name;
        int playerZ;
        std::vector<Roof> roofs;
        int cut, roof;
    } cases[] = {
        {"none", 0, {}, 127, 127},
        {"floor over the own cell", 0, {{kRoofFloor, 20, 20, 20}}, 20, 20},
        {"plain roof over the own cell is ignored", 0, {{kRoof, 20, 20, 20}}, 127, 127},
        {"wall top over the own cell", 0, {{kWall, 20, 20, 30}}, 30, 30},
        {"too low to count", 0, {{kRoofFloor, 20, 20, 14}}, 127, 127},
        {"bridges and foliage do not cut", 0, {{kBridge, 20, 20, 30}, {kTree, 20, 20, 30}}, 127, 127},
        {"roof in front, floored at player z + 16", 5, {{kRoof, 21, 21, 20}}, 21, 20},
        {"roof in front", 0, {{kRoof, 21, 21, 20}}, 20, 20},
        {"a floor in front starts no flood", 0, {{kRoofFloor, 21, 21, 20}}, 127, 127},
        {"neighbours 5 apart flood together", 20, {{kRoof, 21, 21, 45}, {kRoof, 22, 21, 40}}, 40, 40},
        {"neighbours 7 apart do not", 20, {{kRoof, 21, 21, 45}, {kRoof, 22, 21, 38}}, 45, 45},
        {"the flood runs on", 20, {{kRoof, 21, 21, 45}, {kRoof, 22, 21, 41}, {kRoof, 23, 21, 36}}, 36, 36},
        {"the player floor wins over a low roof", 30, {{kRoof, 21, 21, 45}, {kRoof, 22, 21, 40}}, 46, 40},
    };
    for (const Case& c : cases) {
        Stand(c.playerZ);
        std::vector<CObj*> made;
        for (const Roof& r : c.roofs)
            made.push_back(Static(r.art, r.x, r.y, r.z));
        Recompute();
        EXPECT_EQ(roofCutLevel, c.cut) << c.name;
        EXPECT_EQ(roofLevel, c.roof) << c.name;
        for (CObj* o : made) {
            o->RemoveFromWorld();
            o->Release();
        }
    }
}

TEST_F(RoofTest, WalkingUnderAndOutRedrawsOncePerChange)
{
    Stand(0);
    CObj* roof = Static(kRoof, 21, 21, 20);
    EXPECT_TRUE(Recompute());
    EXPECT_EQ(roofCutLevel, 20);
    EXPECT_FALSE(Recompute()); // nothing changed
    roof->RemoveFromWorld();
    EXPECT_TRUE(Recompute());
    EXPECT_EQ(roofCutLevel, 127);
    EXPECT_FALSE(Recompute());
    roof->Release();

    player.RemoveFromWorld(); // not listed: levels reset, no redraw
    roofCutLevel = 40;
    roofLevel = 127;
    EXPECT_FALSE(Recompute());
    EXPECT_EQ(roofCutLevel, 127);
}

TEST_F(RoofTest, ACutHidesRoofsAndWhatIsAboveIt)
{
    Stand(0);
    CObj* roof = Static(kRoof, 21, 21, 20);
    CObj* high = Static(kWall, 25, 25, 25);
    CObj* low = Static(kWall, 25, 26, 5);
    CObj* otherRoof = Static(kRoof, 30, 30, 60);
    EXPECT_FALSE(roof->IsHidden());
    EXPECT_FALSE(high->IsHidden());
    Recompute();
    EXPECT_TRUE(roof->IsHidden());
    EXPECT_TRUE(otherRoof->IsHidden()); // every roof while a cut is on
    EXPECT_TRUE(high->IsHidden());
    EXPECT_FALSE(low->IsHidden());
    CApp::pPlayer = nullptr; // no player: no statics
    EXPECT_TRUE(low->IsHidden());
}

TEST_F(RoofTest, MobilesUnderARoofAreHidden)
{
    Stand(0);
    CMobile mob(0x20, 400);
    mob.AddToWorld(25, 25, 0);
    EXPECT_FALSE(mob.IsHidden());
    CObj* floor = Static(kRoofFloor, 26, 26, 19);
    EXPECT_FALSE(mob.IsHidden()); // 19 < z + 20
    floor->RemoveFromWorld();
    floor->AddToWorld(26, 26, 20);
    EXPECT_TRUE(mob.IsHidden());
    CObj* wall = Static(kWall, 25, 25, 40); // neither roof nor surface
    floor->RemoveFromWorld();
    EXPECT_FALSE(mob.IsHidden());
    wall->RemoveFromWorld();
    mob.RemoveFromWorld();
    EXPECT_TRUE(mob.IsHidden());
}

TEST_F(RoofTest, UnderTerrainHidesLandAndObjectsAboveTheLevel)
{
    CMapTile* land = NewMapTile();
    land->Init(3, 24, 24, 10);
    land->AddToDrawList();
    CObj* stone = Static(kWall, 24, 24, 12);
    Stand(0);
    EXPECT_FALSE(land->IsHidden());
    EXPECT_FALSE(stone->IsHidden());
    DrawManager::underTerrain = 1;
    DrawManager::underTerrainLevel = 10;
    EXPECT_FALSE(land->IsHidden()); // not above the level
    EXPECT_TRUE(stone->IsHidden()); // land before it reaches the level
    DrawManager::underTerrainLevel = 9;
    EXPECT_TRUE(land->IsHidden());
    DrawManager::underTerrain = 0;
    land->Release();
}

TEST_F(RoofTest, FoliageInFrontOfThePlayerTurnsTranslucent)
{
    Stand(0);
    CObj* front = Static(kTree, 21, 21, 0);
    CObj* behind = Static(kTree, 19, 19, 0);
    CObj* away = Static(kTree, 21, 21, 0);
    away->box = Rect{-100, -100, -90, -90};
    player.box = front->box;
    player.box.left = behind->box.left;
    player.box.top = behind->box.top;
    Recompute();
    EXPECT_TRUE(front->IsHidden());
    EXPECT_FALSE(behind->IsHidden()); // the player is in front of it
    EXPECT_FALSE(away->IsHidden());   // the boxes do not meet

    // The parts of one tree: only the trunk meets the player's box.
    CObj* trunk = Static(kTreePartA, 22, 22, 0);
    CObj* crown = Static(kTreePartB, 23, 21, 0); // distance 1 = art difference, same depth
    CObj* stray = Static(kTreePartB, 24, 20, 0); // distance 2
    player.box = trunk->box;
    crown->box = Rect{-300, -300, -290, -290};
    stray->box = Rect{-300, -300, -290, -290};
    DrawManager::viewOffsetX = trunk->box.left - 100; // the trunk in view
    DrawManager::viewOffsetY = trunk->box.top - 100;
    DrawManager::dirtyCount = 0;
    DrawManager::fullRedrawPending = 0;
    UpdateRoofCut();
    EXPECT_TRUE(trunk->IsHidden());
    EXPECT_TRUE(crown->IsHidden());
    EXPECT_FALSE(stray->IsHidden());
    EXPECT_GT(DrawManager::dirtyCount, 0); // changed answers mark their boxes
}

TEST_F(RoofTest, PickingFindsTheTopmostDrawableUnderThePoint)
{
    Stand(0);
    player.RemoveFromWorld(); // keep the player out of the way
    CMapTile* land = NewMapTile();
    land->Init(3, 24, 24, 0);
    land->AddToDrawList();
    CObj* lower = Static(kPicture, 24, 24, 0);
    CObj* upper = Static(kPicture, 24, 24, 1);
    ASSERT_GT(upper->sortKey, lower->sortKey);
    DrawManager::viewOffsetX = land->box.left - 100;
    DrawManager::viewOffsetY = land->box.top - 100;
    auto view = [](const CDrawItem* e, int dx, int dy, int* x, int* y) {
        *x = e->box.left + dx - DrawManager::viewOffsetX;
        *y = e->box.top + dy - DrawManager::viewOffsetY;
    };
    int x, y;
    view(upper, 7, 5, &x, &y);
    EXPECT_EQ(DrawMapThingie::GetItemAtScreenLoc(x, y, 1), upper);
    EXPECT_EQ(CObjectManager::GetObjAtScreenLoc(x, y), upper);
    upper->RemoveFromWorld();
    EXPECT_EQ(DrawMapThingie::GetItemAtScreenLoc(x, y + 4, 1), lower); // lower sits 4 pixels down
    upper->AddToWorld(24, 24, 1);

    // The transparent half: land below, or nothing when land is skipped.
    view(land, 22, 22, &x, &y);
    const int px = upper->box.left + 2 - DrawManager::viewOffsetX, py = upper->box.top + 5 - DrawManager::viewOffsetY;
    EXPECT_EQ(DrawMapThingie::GetItemAtScreenLoc(px, py, 1), nullptr);
    EXPECT_EQ(DrawMapThingie::GetItemAtScreenLoc(x, y, 0), land);
    EXPECT_EQ(DrawMapThingie::GetItemAtScreenLoc(x, y, 1), nullptr);
    view(land, 0, 0, &x, &y);
    EXPECT_EQ(DrawMapThingie::GetItemAtScreenLoc(x, y, 0), nullptr); // the box corner is off the diamond
    EXPECT_EQ(DrawMapThingie::GetLandTileAtScreenLoc(x, y), land);

    // Inside the see-through circle the picture is not picked; the land is.
    CircleTrans::enabled = 1;
    view(upper, 7, 5, &x, &y);
    CircleTrans::SetCenter(x, y);
    Stand(-20); // the picture rises above the player's feet
    player.RemoveFromWorld();
    CDrawItem* hit = DrawMapThingie::GetItemAtScreenLoc(x, y, 0);
    EXPECT_EQ(hit, land);
    CircleTrans::enabled = 0;
    land->Release();
}

bool g_pickAnswer = false;
const CObj* g_pickAsked = nullptr;

TEST_F(RoofTest, MobilesArePickedByTheirPixelTest)
{
    CMobile mob(0x20, 400);
    mob.AddToWorld(24, 24, 0);
    mob.box = Rect{mob.box.left, mob.box.top, mob.box.left + 30, mob.box.top + 60};
    DrawManager::viewOffsetX = mob.box.left - 100;
    DrawManager::viewOffsetY = mob.box.top - 100;
    EXPECT_EQ(DrawMapThingie::GetItemAtScreenLoc(110, 110, 1), &mob); // no pixel test: the box
    SetMobilePickTest([](const CObj* o, int, int) {
        g_pickAsked = o;
        return g_pickAnswer;
    });
    EXPECT_EQ(DrawMapThingie::GetItemAtScreenLoc(110, 110, 1), nullptr);
    EXPECT_EQ(g_pickAsked, &mob);
    g_pickAnswer = true;
    EXPECT_EQ(DrawMapThingie::GetItemAtScreenLoc(110, 110, 1), &mob);
    mob.artId = 1000; // bodies of 1000 and up are never picked
    EXPECT_EQ(DrawMapThingie::GetItemAtScreenLoc(110, 110, 1), nullptr);
    mob.RemoveFromWorld();
}

TEST(LandDiamond, EdgesOfTheDiamond)
{
    struct Case {
        int dx, dy;
        bool hit;
    } cases[] = {{0, 0, false}, {22, 22, true}, {11, 10, true}, {10, 10, false},
                 {43, 43, false}, {32, 33, true}, {44, 22, false}, {40, 20, true}, {0, 22, true}, {0, 23, false}};
    for (const Case& c : cases)
        EXPECT_EQ(LandDiamondHit(c.dx, c.dy), c.hit) << c.dx << "," << c.dy;
}

} // namespace
