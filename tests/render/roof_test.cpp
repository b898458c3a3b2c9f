#include "render/roof.h"

#include "render/drawitem.h"
#include "render/drawmgr.h"
#include "app/winmain.h"
#include "render/animframes.h"
#include "render/itemdraw.h"
#include "render/land.h"
#include "render/mobdraw.h"
#include "render/rle.h"
#include "render/seethrough.h"
#include "support/anim_writer.h"
#include "support/art_writer.h"
#include "support/piled_obj.h"
#include "support/world_fixture.h"
#include "core/app.h"
#include "world/map.h"
#include "world/objects.h"
#include "world/objmgr.h"
#include "world/tiledata.h"
#include "world/walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <vector>

namespace {

constexpr int kRoof = 300;        // roof
constexpr int kRoofFloor = 301;   // roof with the surface flag
constexpr int kRoofWall = 302;        // plain
constexpr int kTree = 303;        // foliage
constexpr int kBridge = 304;      // flag 0x4
constexpr int kRoofPicture = 305;     // a 10 x 10 art with a transparent left half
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
        world.tiles.item(kRoofWall, {0, 0, 0, 0, 0, 0, 0, 20, "wall"});
        world.tiles.item(kTree, {RoofFlag::Foliage, 0, 0, 0, 0, 0, 0, 20, "tree"});
        world.tiles.item(kBridge, {RoofFlag::Bridge, 0, 0, 0, 0, 0, 0, 1, "bridge"});
        world.tiles.item(kRoofPicture, {0, 0, 0, 0, 0, 0, 0, 5, "picture"});
        world.tiles.item(kTreePartA, {RoofFlag::Foliage, 0, 0, 0, 0, 0, 0, 20, "trunk"});
        world.tiles.item(kTreePartB, {RoofFlag::Foliage, 0, 0, 0, 0, 0, 0, 20, "crown"});
        std::vector<uint16_t> pixels(100, 0);
        for (int y = 0; y < 10; ++y)
            for (int x = 5; x < 10; ++x)
                pixels[y * 10 + x] = 0x7FFF;
        world.art.set(kFirstItemArt + kRoofPicture, kstest::ItemArtFromPixels(10, 10, pixels));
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
        {"wall top over the own cell", 0, {{kRoofWall, 20, 20, 30}}, 30, 30},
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

TEST_F(RoofTest, TheSpriteOfAMobileAboveThePlayerCutsNothing)
{
    // Body 21 standing, reaching 50 rows below its feet: a component falls
    // into the player's cell.
    kstest::AnimFrameSpec f = kstest::AnimFrameFromPixels(2, 60, 1, std::vector<uint8_t>(120, 1));
    f.centreY = -50;
    for (auto& run : f.runs)
        run.dy += 50;
    world.anim.set(AnimIndex(21, 1, 4, nullptr), kstest::AnimEntry(std::vector<uint16_t>(256, 0x7C00), {f}));
    world.load(kstest::MapWriter(1));
    Stand(0);
    CMobile above(0x20, 21);
    above.idle = 1;
    above.direction = 4;
    above.drawZ = 30;
    above.AddToWorld(19, 19, 30);
    bool inPlayerCell = false;
    for (const CBigMobComponent* c = above.bigMobComponents; c; c = c->nextMobComp)
        inPlayerCell |= c->locX == 20 && c->locY == 20;
    ASSERT_TRUE(inPlayerCell);
    Recompute();
    EXPECT_EQ(roofCutLevel, 127);
    above.RemoveFromWorld();
}

TEST_F(RoofTest, ACutHidesRoofsAndWhatIsAboveIt)
{
    Stand(0);
    CObj* roof = Static(kRoof, 21, 21, 20);
    CObj* high = Static(kRoofWall, 25, 25, 25);
    CObj* low = Static(kRoofWall, 25, 26, 5);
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

TEST_F(RoofTest, AMobileIsHiddenOnlyWhenEachOfItsFiveCellsIsCovered)
{
    Stand(0);
    CMobile mob(0x20, 400);
    mob.AddToWorld(25, 25, 0);
    EXPECT_FALSE(mob.IsHidden());
    const int cells[5][2] = {{0, 0}, {1, 1}, {1, 0}, {0, 1}, {2, 2}};
    struct Case {
        const char* name;
        int art, z;
        int open; // the cell left uncovered, -1 for none
        int cut;
        bool hidden;
    } cases[] = {
        {"floors 20 over all five", kRoofFloor, 20, -1, 127, true},
        {"roofs over all five", kRoof, 30, -1, 127, true},
        {"19 over is not enough", kRoofFloor, 19, -1, 127, false},
        {"walls do not cover", kRoofWall, 40, -1, 127, false},
        {"covers that are cut away do not count", kRoofFloor, 20, -1, 20, false},
        {"its own cell open", kRoofFloor, 20, 0, 127, false},
        {"the cell in front open", kRoofFloor, 20, 1, 127, false},
        {"the cell to the right open", kRoofFloor, 20, 2, 127, false},
        {"the cell to the left open", kRoofFloor, 20, 3, 127, false},
        {"the second cell in front open", kRoofFloor, 20, 4, 127, false},
    };
    for (const Case& c : cases) {
        std::vector<CObj*> made;
        for (int i = 0; i < 5; ++i)
            if (i != c.open)
                made.push_back(Static(c.art, 25 + cells[i][0], 25 + cells[i][1], c.z));
        roofCutLevel = c.cut;
        EXPECT_EQ(mob.IsHidden(), c.hidden) << c.name;
        roofCutLevel = 127;
        for (CObj* o : made) {
            o->RemoveFromWorld();
            o->Release();
        }
    }
    mob.RemoveFromWorld();
    EXPECT_TRUE(mob.IsHidden());
}

TEST_F(RoofTest, UnderTerrainHidesLandAndObjectsAboveTheLevel)
{
    CMapTile* land = NewMapTile();
    land->Init(3, 24, 24, 10);
    land->AddToDrawList();
    CObj* stone = Static(kRoofWall, 24, 24, 12);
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

// The roof cut, the cover and the land ahead of a mobile under the terrain
// look at what stands where they look, not at a pile at the player's feet.
TEST_F(RoofTest, APileAtThePlayersFeetIsNotLookedAt)
{
    CMapTile* land = NewMapTile();
    land->Init(3, 20, 20, 2);
    land->AddToDrawList();
    Stand(0);
    std::vector<std::unique_ptr<kstest::PiledObj>> pile;
    for (int i = 0; i < 200; ++i)
        for (int cell : {20, 21}) {
            pile.push_back(std::make_unique<kstest::PiledObj>(kRoofPicture));
            pile.back()->SetLocation(static_cast<int16_t>(cell), static_cast<int16_t>(cell), 0);
            pile.back()->AddToDrawList();
        }
    Static(kRoofFloor, 20, 20, 30);
    Static(kRoof, 21, 21, 20);
    Static(kRoof, 22, 21, 17);
    CMobile mob(0x20, 400);
    mob.AddToWorld(20, 20, 0);
    kstest::PiledObj::asked = 0;

    Recompute();
    EXPECT_EQ(roofLevel, 17); // the floor over the cell, lowered by the roof in front and its flood
    EXPECT_EQ(roofCutLevel, 17);
    EXPECT_FALSE(mob.IsHidden());
    DrawManager::underTerrain = 1;
    DrawManager::underTerrainLevel = 1;
    EXPECT_TRUE(mob.IsHidden()); // the land before it is above the level
    DrawManager::underTerrainLevel = 2;
    EXPECT_FALSE(mob.IsHidden());
    DrawManager::underTerrain = 0;
    EXPECT_EQ(kstest::PiledObj::asked, 0);
    mob.RemoveFromWorld();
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

// More items under the point in one cell than the pick keeps on its way
// through the list: still the front-most (the list's last) is picked.
TEST_F(RoofTest, PickingInACrowdedCellFindsTheFrontMost)
{
    Stand(0);
    player.RemoveFromWorld();
    std::vector<CObj*> stack;
    for (int i = 0; i < 40; ++i)
        stack.push_back(Static(kRoofPicture, 24, 24, 0));
    DrawManager::viewOffsetX = stack[0]->box.left - 100;
    DrawManager::viewOffsetY = stack[0]->box.top - 100;
    CDrawItem* last = DrawMapThingie::Head(24, 24);
    while (last && last->next)
        last = last->next;
    ASSERT_NE(std::find(stack.begin(), stack.end(), last), stack.end());
    const int x = stack[0]->box.left + 7 - DrawManager::viewOffsetX, y = stack[0]->box.top + 5 - DrawManager::viewOffsetY;
    EXPECT_EQ(DrawMapThingie::GetItemAtScreenLoc(x, y, 1), last);
    for (int i = 0; i < 30; ++i) // 10 left: the kept way
        stack[static_cast<size_t>(i)]->RemoveFromWorld();
    last = DrawMapThingie::Head(24, 24);
    while (last && last->next)
        last = last->next;
    EXPECT_EQ(DrawMapThingie::GetItemAtScreenLoc(x, y, 1), last);
}

TEST_F(RoofTest, PickingFindsTheTopmostDrawableUnderThePoint)
{
    Stand(0);
    player.RemoveFromWorld(); // keep the player out of the way
    CMapTile* land = NewMapTile();
    land->Init(3, 24, 24, 0);
    land->AddToDrawList();
    CObj* lower = Static(kRoofPicture, 24, 24, 0);
    CObj* upper = Static(kRoofPicture, 24, 24, 1);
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

// The pick under a pointer that does not move is kept between frames: every
// change under it still gives the new answer.
TEST_F(RoofTest, APickFollowsEveryChangeUnderAStillPointer)
{
    Stand(0);
    CObj* floor = Static(kRoofFloor, 20, 20, 20); // over the player: cuts at 20 once computed
    CMapTile* land = NewMapTile();
    land->Init(3, 24, 24, 0);
    land->AddToDrawList();
    CObj* lower = Static(kRoofPicture, 24, 24, 0);
    DrawManager::viewOffsetX = land->box.left - 100;
    DrawManager::viewOffsetY = land->box.top - 100;
    const int x = lower->box.left + 7 - DrawManager::viewOffsetX, y = lower->box.top + 5 - DrawManager::viewOffsetY;
    auto pick = [&] { return DrawMapThingie::GetItemAtScreenLoc(x, y, 1); };
    EXPECT_EQ(pick(), lower);
    EXPECT_EQ(pick(), lower) << "nothing changed";

    CObj* upper = Static(kRoofPicture, 24, 24, 0);
    EXPECT_EQ(pick(), upper) << "added in front";
    upper->RemoveFromWorld();
    upper->AddToWorld(30, 30, 0);
    EXPECT_EQ(pick(), lower) << "moved away";
    upper->RemoveFromWorld();
    upper->AddToWorld(24, 24, 0);
    EXPECT_EQ(pick(), upper) << "moved back";
    upper->RemoveFromWorld();
    upper->Release();
    EXPECT_EQ(pick(), lower) << "removed";
    EXPECT_EQ(DrawMapThingie::GetItemAtScreenLoc(x, y, 0), lower) << "the land taken: its own answer";

    // Raised above the cut that the floor over the player makes.
    lower->RemoveFromWorld();
    lower->AddToWorld(24, 24, 25);
    const int hx = lower->box.left + 7 - DrawManager::viewOffsetX, hy = lower->box.top + 5 - DrawManager::viewOffsetY;
    EXPECT_EQ(DrawMapThingie::GetItemAtScreenLoc(hx, hy, 1), lower);
    Recompute();
    ASSERT_EQ(roofCutLevel, 20);
    EXPECT_EQ(DrawMapThingie::GetItemAtScreenLoc(hx, hy, 1), nullptr) << "hidden by the roof cut";
    ResetRoofCutForTesting();
    EXPECT_EQ(DrawMapThingie::GetItemAtScreenLoc(hx, hy, 1), lower) << "shown again";

    DrawManager::viewOffsetX += 3; // the pointer past the picture's right edge
    EXPECT_EQ(DrawMapThingie::GetItemAtScreenLoc(hx, hy, 1), nullptr) << "the view scrolled";
    DrawManager::viewOffsetX -= 3;
    EXPECT_EQ(DrawMapThingie::GetItemAtScreenLoc(hx, hy, 1), lower);

    CircleTrans::enabled = 1;
    CircleTrans::SetCenter(hx, hy);
    EXPECT_EQ(DrawMapThingie::GetItemAtScreenLoc(hx, hy, 1), nullptr) << "inside the see-through circle";
    CircleTrans::enabled = 0;
    EXPECT_EQ(DrawMapThingie::GetItemAtScreenLoc(hx, hy, 1), lower);

    lower->RemoveFromWorld();
    lower->Release();
    floor->RemoveFromWorld();
    floor->Release();
    land->Release();
}

// The program's wiring for the duration of a test, undone for the tests
// that follow in the same process.
class ProductionWiring {
public:
    ProductionWiring() { WireModules(); }
    ~ProductionWiring()
    {
        ResetRoofCutForTesting();
        DrawSeams::reset();
        MobileSeams::reset();
        SetLandGhostTest(nullptr);
        Walker::updateRoofCut = nullptr;
        Walker::markLightsDirty = nullptr;
        Walker::popWalkKey = nullptr;
        Walker::thirdStatFull = nullptr;
    }
};

// Puts the view so that world point (wx, wy) is at view (100, 100) and picks there.
CDrawItem* PickAtWorld(int wx, int wy)
{
    DrawManager::viewOffsetX = wx - 100;
    DrawManager::viewOffsetY = wy - 100;
    return DrawMapThingie::GetItemAtScreenLoc(100, 100, 1);
}

TEST_F(RoofTest, ThePlayerMobilesAndCorpsesArePickedByTheirPixels)
{
    ProductionWiring wiring;
    std::vector<uint16_t> palette(256, 0);
    palette[1] = 0x7C00;
    auto entry = [&](int w, int h, int centreX, std::vector<uint8_t> pixels) {
        return kstest::AnimEntry(palette, std::vector<std::optional<kstest::AnimFrameSpec>>(
                                              10, kstest::AnimFrameFromPixels(w, h, centreX, pixels)));
    };
    // A human 4 wide and 20 high standing at its anchor, facing 4; a shirt
    // 10 wide worn over it; a corpse of body 21 with a gap in its middle.
    world.anim.set(AnimIndex(400, 4, 4, nullptr), entry(4, 20, 2, std::vector<uint8_t>(80, 1)));
    world.anim.set(AnimIndex(500, 4, 4, nullptr), entry(10, 2, 5, std::vector<uint8_t>(20, 1)));
    world.anim.set(AnimIndex(21, 2, 3, nullptr), entry(3, 1, 1, {1, 0, 1}));
    world.tiles.item(60, {0, 0, 5, 0, 500, 0, 0, 0, "shirt"});
    world.load(kstest::MapWriter(1)); // the item art and animations again, over the wired data cache
    Stand(0);
    player.RemoveFromWorld();

    CMobile mob(0x20, 400);
    mob.idle = 1;
    mob.direction = 4;
    mob.AddToWorld(24, 24, 0);
    int ax = 0, ay = 0;
    mob.GetScreenPoint(&ax, &ay);
    ASSERT_GT(mob.box.right, ax + 2); // the shadow's allowance widens the box
    EXPECT_EQ(PickAtWorld(ax, ay - 10), &mob);
    EXPECT_EQ(PickAtWorld(mob.box.right - 1, ay - 1), nullptr); // on its shadow
    EXPECT_EQ(PickAtWorld(ax + 4, ay - 10), nullptr);
    auto* shirt = new CDynamicObj(0x40000009u, 60, 0, false);
    mob.SetLayerItem(5, shirt);
    mob.AddToWorld(24, 24, 0);
    EXPECT_EQ(PickAtWorld(ax + 4, ay - 1), &mob); // on the shirt, beside the body
    EXPECT_EQ(PickAtWorld(ax + 4, ay - 10), nullptr);
    mob.RemoveFromWorld();

    // The player is picked the same way.
    player.idle = 1;
    player.direction = 4;
    player.AddToWorld(26, 26, 0);
    player.GetScreenPoint(&ax, &ay);
    EXPECT_EQ(PickAtWorld(ax, ay - 10), &player);
    EXPECT_EQ(PickAtWorld(player.box.right - 1, ay - 1), nullptr);
    player.RemoveFromWorld();

    CCorpse corpse(0x40000020u, 0x2006);
    corpse.amount = 21;
    corpse.direction = 3;
    corpse.AddToWorld(28, 28, 0);
    const int cx = corpse.columnKey * 22 + 1, cy = corpse.depthKey * 22 + 20;
    EXPECT_EQ(PickAtWorld(cx - 1, cy - 1), &corpse);
    EXPECT_EQ(PickAtWorld(cx, cy - 1), nullptr); // the gap, inside its box
    corpse.RemoveFromWorld();
}

TEST_F(RoofTest, ASeatedHumanIsPickedByItsSeatedFigure)
{
    ProductionWiring wiring;
    std::vector<uint16_t> palette(256, 0);
    palette[1] = 0x7C00;
    kstest::AnimFrameSpec pixel;
    pixel.width = pixel.height = 1;
    pixel.runs = {kstest::AnimRun{0, -1, {1}}};
    for (int facing : {0, 2, 4, 6})
        world.anim.set(AnimIndex(400, (facing == 2 || facing == 4) ? 4 : 25, facing, nullptr),
                       kstest::AnimEntry(palette, {pixel}));
    world.load(kstest::MapWriter(1));
    Stand(0);
    player.RemoveFromWorld();
    CObj* chair = Static(2863, 24, 24, 0); // facing 2 only, 6 lower
    CMobile human(0x20, 400);
    human.direction = 3;
    human.AddToWorld(24, 24, 0);
    int ax = 0, ay = 0;
    human.GetScreenPoint(&ax, &ay);
    // The pixel above and left of the anchor folds to (+7, +13) of it.
    EXPECT_EQ(PickAtWorld(ax + 7, ay + 13), &human);
    EXPECT_NE(PickAtWorld(ax - 1, ay - 1), &human); // where it would stand
    human.RemoveFromWorld();
    chair->RemoveFromWorld();
    chair->Release();
}

// What the tables say of an item's art, and which art a censored item shows,
// decide the pick too: a version patch of the tile data and a change of the
// censor under a still pointer give the new answer at once.
TEST_F(RoofTest, APickFollowsTheTileDataAndTheCensorUnderAStillPointer)
{
    constexpr int kFlesh = 7390, kCensored = 24871;
    std::vector<uint16_t> left(100, 0), right(100, 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 5; ++x) {
            left[y * 10 + x] = 0x7FFF;
            right[y * 10 + x + 5] = 0x7FFF;
        }
    world.art.set(kFirstItemArt + kFlesh, kstest::ItemArtFromPixels(10, 10, left));
    world.art.set(kCensored, kstest::ItemArtFromPixels(10, 10, right));
    world.load(kstest::MapWriter(1));
    Stand(0);
    player.RemoveFromWorld();
    CApp::censorFlesh = 0;
    CObj* picture = Static(kRoofPicture, 24, 24, 0);
    auto* flesh = new CDynamicObj(0x40000031u, kFlesh, 0, false);
    flesh->AddToWorld(28, 28, 0);
    const int px = picture->box.left + 7, py = picture->box.top + 5;
    const int fx = flesh->box.left + 2, fy = flesh->box.top + 4; // on the flesh's own art, off the censored one
    // Each point asked twice in a row, as a still pointer asks it.
    EXPECT_EQ(PickAtWorld(px, py), picture);
    EXPECT_EQ(PickAtWorld(px, py), picture);

    // The picture's group patched to "never shown", then back.
    const int group = TileData::kGroups + kRoofPicture / TileData::kGroupRecords;
    kstest::TileDataWriter patched = world.tiles;
    patched.item(kRoofPicture, {0x10000, 0, 0, 0, 0, 0, 0, 5, "picture"});
    std::vector<uint8_t> bytes = patched.group(group);
    ASSERT_TRUE(TileData::PatchGroup(group, bytes.data(), static_cast<int>(bytes.size())));
    EXPECT_EQ(PickAtWorld(px, py), nullptr) << "never shown after the patch";
    bytes = world.tiles.group(group);
    ASSERT_TRUE(TileData::PatchGroup(group, bytes.data(), static_cast<int>(bytes.size())));
    EXPECT_EQ(PickAtWorld(px, py), picture) << "shown again";

    EXPECT_EQ(PickAtWorld(fx, fy), flesh);
    CApp::censorFlesh = 1;
    EXPECT_EQ(PickAtWorld(fx, fy), nullptr) << "censored: its other art shows";
    CApp::censorFlesh = 0;
    EXPECT_EQ(PickAtWorld(fx, fy), flesh);

    flesh->RemoveFromWorld();
    flesh->Release();
    picture->RemoveFromWorld();
    picture->Release();
}

// Items are picked against the art they are drawn with: here the drawn art
// covers the right half of a 10 x 10 box, the object's own art id the left.
TEST_F(RoofTest, ItemsArePickedByTheArtTheyShow)
{
    std::vector<uint16_t> left(100, 0), right(100, 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 5; ++x) {
            left[y * 10 + x] = 0x7FFF;
            right[y * 10 + x + 5] = 0x7FFF;
        }
    struct Case {
        const char* name;
        int art, offset, amount;
        bool censor;
        int drawnEntry;
    } cases[] = {
        {"a pile of ten coins", 3821, 0, 10, false, kFirstItemArt + 3823},
        {"an animated item", 310, 2, 1, false, kFirstItemArt + 312},
        {"censored flesh", 7390, 0, 1, true, 24871},
    };
    for (const Case& c : cases) {
        world.art.set(kFirstItemArt + c.art, kstest::ItemArtFromPixels(10, 10, left));
        world.art.set(c.drawnEntry, kstest::ItemArtFromPixels(10, 10, right));
    }
    world.load(kstest::MapWriter(1));
    Stand(0);
    player.RemoveFromWorld();
    for (const Case& c : cases) {
        CApp::censorFlesh = c.censor;
        auto* item = new CDynamicObj(0x40000030u, c.art, c.offset, false);
        item->amount = static_cast<uint16_t>(c.amount);
        item->AddToWorld(24, 24, 0);
        EXPECT_EQ(PickAtWorld(item->box.left + 7, item->box.top + 4), item) << c.name;
        EXPECT_EQ(PickAtWorld(item->box.left + 2, item->box.top + 4), nullptr) << c.name;
        item->RemoveFromWorld();
        item->Release();
    }
    CApp::censorFlesh = 0;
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
