#include "world/objmgr.h"

#include "support/world_fixture.h"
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

} // namespace
