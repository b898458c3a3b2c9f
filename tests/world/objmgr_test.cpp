#include "world/objmgr.h"

#include "gumps/bark.h"
#include "world/app.h"
#include "world/map.h"

#include "support/world_fixture.h"
#include "support/multi_writer.h"
#include "world/multcli.h"
#include "world/objects.h"
#include "world/placement.h"
#include "world/tiledata.h"

#include <gtest/gtest.h>

namespace {

class ObjMgrTest : public ::testing::Test {
protected:
    void SetUp() override { DeathTable::Clear(); }
    void TearDown() override { DeathTable::Clear(); }
    kstest::WorldFixture world;
};

TEST_F(ObjMgrTest, TopZIsTheLandMeanThenTheTallestShownObject)
{
    world.tiles.item(100, {0, 0, 0, 0, 0, 0, 0, 4, "crate"});
    kstest::MapWriter map(2);
    map.cell(10, 10, 3, 0).cell(11, 10, 3, 2).cell(10, 11, 3, 5);
    world.load(map);
    EXPECT_EQ(CObjectManager::GetTopZAt(10, 10), 3);

    CObj* crate = NewStaticObj(100);
    crate->AddToWorld(10, 10, 1);
    EXPECT_EQ(CObjectManager::GetTopZAt(10, 10), 5);
    crate->RemoveFromDrawList(); // hidden objects do not count
    EXPECT_EQ(CObjectManager::GetTopZAt(10, 10), 3);
    crate->Release();
}

TEST_F(ObjMgrTest, DeathRowsTurnTheCorpseAndReleaseTheDyingMobile)
{
    world.load(kstest::MapWriter(1));
    auto* mob = new CMobile(0x50, 400);
    mob->direction = 0x0B;
    mob->StartDeath(0x40000050, 0);
    EXPECT_EQ(CObjectManager::AddDeathRow(0x40000050, 0x80000050, 1, 1), 0); // existing row
    EXPECT_TRUE(CObjectManager::IsInDeathTable(0, 0x80000050));
    EXPECT_FALSE(CObjectManager::IsInDeathTable(0x40000099, 0x99));

    auto* corpse = new CCorpse(0x40000050, 0x2006);
    EXPECT_EQ(CObjectManager::FindDeathCorpse(0x80000050), corpse);
    EXPECT_EQ(CObjectManager::FindObject(0x40000050), corpse);

    const int mobiles = MobileCount();
    CObjectManager::RemoveDeathRow(0x40000050, 0, false);
    EXPECT_EQ(corpse->direction, 0x83); // no fall: 0x80 | direction & 7
    EXPECT_EQ(MobileCount(), mobiles - 1);
    EXPECT_EQ(CObjectManager::FindObject(0x80000050), nullptr);
    EXPECT_EQ(DeathTable::Count(), 0);
    // Unknown serials change nothing.
    CObjectManager::RemoveDeathRow(0x1234, 0x5678, false);
    delete corpse;
}

TEST_F(ObjMgrTest, HueNormalisation)
{
    struct Case {
        uint16_t in, out;
    } cases[] = {{0, 0}, {0x8000, 0x8000}, {0x4000, 0}, {5, 5}, {2999, 2999}, {3000, 1}, {0x8000 | 3500, 0x8001},
                 {0xC000 | 0x3FFF, 0xC001}};
    for (const Case& c : cases)
        EXPECT_EQ(CObjectManager::NormalizeHue(c.in), c.out) << c.in;
}

TEST_F(ObjMgrTest, SeamCoordinatesMoveNextToTheCentre)
{
    world.load(kstest::MapWriter(1));
    struct Case {
        int cx, cy, x, y, ex, ey;
    } cases[] = {{10, 10, 5110, 20, -10, 20}, {5110, 10, 5, 20, 5125, 20}, {10, 10, 20, 4090, 20, -6},
                 {10, 4080, 20, 3, 20, 4099}, {100, 100, 5110, 4090, 5110, 4090}};
    for (const Case& c : cases) {
        MapManager::centerX = c.cx;
        MapManager::centerY = c.cy;
        int x = c.x, y = c.y;
        CObjectManager::AdjustForSeam(&x, &y);
        EXPECT_EQ(x, c.ex) << c.cx << " " << c.x;
        EXPECT_EQ(y, c.ey) << c.cy << " " << c.y;
    }
    // An item sent across the seam lands beside the centre.
    MapManager::centerX = MapManager::centerY = 5;
    CObjectManager::HandleMove(0x40000001, 100, 0, 1, 5110, 8, 0, 0, 0, 0);
    CObj* item = CObjectManager::FindObject(0x40000001);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->locX, -10);
    item->Release();
}

TEST_F(ObjMgrTest, MobileUpdatesQueueMovesAndTheFifthJumps)
{
    world.load(kstest::MapWriter(1));
    MapManager::centerX = MapManager::centerY = 20;
    CObjectManager::HandleMove(0x77, 400, 0, 0, 20, 20, 0, 2, 0, 0);
    auto* m = static_cast<CMobile*>(CObjectManager::FindObject(0x77));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->pendingCount, 0); // the same state as it was made with
    CObjectManager::HandleMove(0x77, 400, 0, 0, 20, 20, 0, 2, 0, 0);
    EXPECT_EQ(m->pendingCount, 0);
    for (int i = 1; i <= 4; ++i) {
        CObjectManager::HandleMove(0x77, 400, 0, 0, 20 + i, 20, 0, 2, 0, 0);
        if (i < 4) // with four pending any update jumps
            CObjectManager::HandleMove(0x77, 400, 0, 0, 20 + i, 20, 0, 2, 0, 0); // repeats add nothing
        EXPECT_EQ(m->pendingCount, i);
    }
    EXPECT_EQ(m->pendingCount, 4);
    EXPECT_EQ(m->pending[3].x, 24);
    CObjectManager::HandleMove(0x77, 400, 0, 0, 30, 22, 5, 4, 0, 0);
    EXPECT_EQ(m->pendingCount, 0);
    EXPECT_EQ(m->locX, 30);
    EXPECT_EQ(m->locY, 22);
    EXPECT_EQ(m->z, 5);
    EXPECT_EQ(m->direction, 4);
    EXPECT_EQ(m->framesLeft, 1);
    delete m;
}

TEST_F(ObjMgrTest, StepOffsetsAndMovesPerTile)
{
    struct Case {
        int dir, frames, moves, dx, dy;
    } cases[] = {{0, 3, 4, 16, -16}, {1, 3, 4, 33, 0}, {5, 1, 3, -14, 0}, {6, 2, 4, -11, -11}, {3, 0, 4, 0, 0},
                 {7, 2, 0, 0, -88}};
    for (const Case& c : cases) {
        int32_t dx = 0, dy = 0;
        CObjectManager::StepOffsets(c.dir, c.frames, c.moves, &dx, &dy);
        EXPECT_EQ(dx, c.dx) << c.dir << "/" << c.frames << "/" << c.moves;
        EXPECT_EQ(dy, c.dy) << c.dir << "/" << c.frames << "/" << c.moves;
    }
    CObjectManager::SetMovesPerTile(401, 4, 2);
    EXPECT_EQ(CObjectManager::MovesPerTile(401, false, 0), 4);
    EXPECT_EQ(CObjectManager::MovesPerTile(401, true, 0), 2);
    EXPECT_EQ(CObjectManager::MovesPerTile(401, false, 33), 10);
    CObjectManager::SetMovesPerTile(402, 0, -3);
    EXPECT_EQ(CObjectManager::MovesPerTile(402, false, 0), 1);
    EXPECT_EQ(CObjectManager::MovesPerTile(402, true, 0), 1);
    EXPECT_EQ(CObjectManager::MovesPerTile(5000, false, 0), CObjectManager::MovesPerTile(50, false, 0));
}

TEST_F(ObjMgrTest, PendingMovesAreWalkedFrameByFrame)
{
    world.load(kstest::MapWriter(1));
    MapManager::centerX = MapManager::centerY = 20;
    CObjectManager::SetMovesPerTile(400, 4, 2);
    CObjectManager::HandleMove(0x78, 400, 0, 0, 20, 20, 0, 0, 0, 0);
    auto* m = static_cast<CMobile*>(CObjectManager::FindObject(0x78));
    ASSERT_NE(m, nullptr);
    CObjectManager::HandleMove(0x78, 400, 0, 0, 20, 19, 0, 0, 0, 0); // north-east on screen
    CObjectManager::UpdateMovement();
    EXPECT_EQ(m->locY, 19);
    EXPECT_EQ(m->framesLeft, 3);
    EXPECT_EQ(m->stepOffsetX, 16);
    EXPECT_EQ(m->stepOffsetY, -16);
    CObjectManager::UpdateMovement();
    CObjectManager::UpdateMovement();
    CObjectManager::UpdateMovement();
    EXPECT_EQ(m->framesLeft, 0);
    EXPECT_EQ(m->stepOffsetX, 0);
    // A far cell is reached at once.
    CObjectManager::HandleMove(0x78, 400, 0, 0, 25, 19, 0, 0, 0, 0);
    CObjectManager::UpdateMovement();
    EXPECT_EQ(m->locX, 25);
    EXPECT_EQ(m->framesLeft, 0);
    delete m;
}

TEST_F(ObjMgrTest, ContainerUpdatesRefuseLoops)
{
    world.tiles.item(200, {TileFlag::Container, 0, 0, 0, 0, 0, 0, 0, "bag"});
    world.load(kstest::MapWriter(1));
    MapManager::centerX = MapManager::centerY = 20;
    CObjectManager::HandleMove(0x40000010, 200, 0, 1, 20, 20, 0, 0, 0, 0);
    CObjectManager::AddToContainer(0x40000011, 200, 0, 1, 5, 5, 0x40000010, 0);
    auto* outer = static_cast<CContainerObj*>(CObjectManager::FindObject(0x40000010));
    auto* inner = static_cast<CContainerObj*>(CObjectManager::FindObject(0x40000011));
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->owner, outer);
    // Into itself, or the outer bag into the inner one: refused, both stay.
    CObjectManager::AddToContainer(0x40000010, 200, 0, 1, 1, 1, 0x40000010, 0);
    CObjectManager::AddToContainer(0x40000010, 200, 0, 1, 1, 1, 0x40000011, 0);
    EXPECT_EQ(CObjectManager::FindObject(0x40000010), outer);
    EXPECT_EQ(CObjectManager::FindObject(0x40000011), inner);
    EXPECT_EQ(inner->owner, outer);
    EXPECT_EQ(outer->owner, nullptr);
    outer->Release();
    EXPECT_EQ(CObjectManager::FindObject(0x40000011), nullptr);
}

TEST_F(ObjMgrTest, SavedBubblesReturnWithinFourSeconds)
{
    world.load(kstest::MapWriter(1));
    MapManager::centerX = MapManager::centerY = 20;
    for (int wait : {4, 5}) {
        CObjectManager::HandleMove(0x40000020, 100, 0, 1, 20, 20, 0, 0, 0, 0);
        CObj* o = CObjectManager::FindObject(0x40000020);
        ASSERT_NE(o, nullptr);
        o->AddOverheadText("hello", 33, 3, nullptr, 0);
        CObjectManager::SaveOverheadTexts(o);
        o->Release();
        for (int s = 0; s < wait; ++s)
            CObjectManager::ExpireOverheadTexts();
        CObjectManager::HandleMove(0x40000020, 100, 0, 1, 20, 20, 0, 0, 0, 0);
        o = CObjectManager::FindObject(0x40000020);
        ASSERT_NE(o, nullptr);
        ASSERT_EQ(o->OverheadTexts().size(), wait == 4 ? 1u : 0u) << wait;
        if (wait == 4) {
            EXPECT_EQ(o->OverheadTexts()[0]->Text(), "hello");
        }
        o->Release();
        EXPECT_EQ(CObjectManager::SavedOverheadTextCount(), 0);
    }
}

TEST_F(ObjMgrTest, ReleasingEverythingKeepsThePlayerAndReleasesEachComponentOnce)
{
    world.load(kstest::MapWriter(1));
    MapManager::centerX = MapManager::centerY = 20;
    auto* player = new CPlayerMobile(0x99, 400);
    CApp::pPlayer = player;
    player->AddToWorld(20, 20, 0);
    CDynamicObj* ring = NewDynamicObj(0x40000098, 100, 0);
    CDynamicObj* tattoo = NewDynamicObj(0x40000097, 100, 0);
    ASSERT_TRUE(ring->EquipOnLayer(player, 8));
    ASSERT_TRUE(tattoo->EquipOnLayer(player, 27));

    auto* house = new CDynamicObj(0x40000090, 0, 0);
    const std::vector<uint8_t> bytes = kstest::MultiEntryBytes({{10, 0, 0, 0, 1}, {20, 1, 0, 0, 1}, {21, 0, 1, 0, 1}});
    ASSERT_TRUE(MruvuVanager::LoadMultiFromBytes(1, house, bytes.data(), bytes.size()));
    house->AddToWorld(20, 20, 0);
    house->PlaceMulti(20, 20, 0, 1);
    CObj* wall = NewStaticObj(100);
    wall->AddToWorld(21, 21, 0);

    const int dynInUse = DynamicPoolStats().inUse;
    CObjectManager::ReleaseAllObjects();
    EXPECT_EQ(WorldListHead(), nullptr);
    EXPECT_EQ(CApp::pPlayer, player);
    EXPECT_FALSE(player->inWorld);
    EXPECT_EQ(player->LayerItem(8), nullptr);
    EXPECT_EQ(player->LayerItem(27), tattoo);
    EXPECT_EQ(DynamicPoolStats().inUse, dynInUse - 1);
    delete player;
    EXPECT_EQ(CApp::pPlayer, nullptr);
}

} // namespace
