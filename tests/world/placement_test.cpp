#include "world/placement.h"

#include "gumps/bark.h"
#include "platform/config.h"
#include "render/season.h"
#include "support/world_fixture.h"
#include "world/objects.h"
#include "world/objmgr.h"
#include "world/tiledata.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int kPlain = 100, kTorch = 101, kTree = 102, kAnimTree = 103;

class PlacementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        world.tiles.item(kPlain, {0, 0, 0, 0, 0, 0, 0, 0, "plain"});
        world.tiles.item(kTorch, {TileFlag::LightSource, 0, 0, 0, 0, 0, 0, 0, "torch"});
        world.tiles.item(kTree, {TileFlag::Foliage, 0, 0, 0, 0, 0, 0, 0, "tree"});
        world.tiles.item(kAnimTree, {TileFlag::Foliage | TileFlag::Animated, 0, 0, 0, 0, 0, 0, 0, "windy tree"});
        world.load(kstest::MapWriter(1));
        savedSeason = Season::current;
    }
    void TearDown() override
    {
        Season::current = savedSeason;
        configSettings().treeCanopies = 0;
    }
    static std::vector<int> order(const CContainerObj& c)
    {
        std::vector<int> out;
        for (CObj* o = c.contents; o; o = o->worldNext)
            out.push_back(static_cast<int>(static_cast<CDynamicObj*>(o)->serial & 0xFF));
        return out;
    }
    kstest::WorldFixture world;
    int savedSeason = 0;
};

TEST_F(PlacementTest, ContainerOrders)
{
    struct Item {
        int x, y, amount;
    };
    struct Case {
        int containerArt;
        std::vector<Item> items; // serials 1, 2, 3 in insertion order
        std::vector<int> expected;
    } cases[] = {
        {11000, {{10, 0, 0}, {5, 0, 0}, {7, 0, 0}}, {2, 3, 1}},  // ascending x
        {4006, {{0, 5, 0}, {0, 10, 0}, {0, 7, 0}}, {2, 3, 1}},   // descending y
        {3834, {{0, 0, 9}, {0, 0, 2}, {0, 0, 5}}, {2, 3, 1}},    // spellbook: ascending amount
        {kPlain, {{10, 0, 0}, {5, 0, 0}, {7, 0, 0}}, {3, 2, 1}}, // newest first
    };
    for (const Case& c : cases) {
        CContainerObj box(0x40000100, c.containerArt, 0);
        for (size_t i = 0; i < c.items.size(); ++i) {
            CDynamicObj* item = NewDynamicObj(0x40000000u + static_cast<uint32_t>(i + 1), kPlain, 0);
            item->amount = static_cast<uint16_t>(c.items[i].amount);
            ASSERT_TRUE(item->InsertIntoContainer(&box, c.items[i].x, c.items[i].y, 0));
        }
        EXPECT_EQ(order(box), c.expected) << c.containerArt;
    }
}

TEST_F(PlacementTest, EquippingOnLayerZeroHasNoSideEffects)
{
    CMobile mob(0x10, 400);
    CDynamicObj* torch = NewDynamicObj(0x40000010, kTorch, 0);
    ASSERT_TRUE(torch->EquipOnLayer(&mob, 0));
    EXPECT_EQ(mob.LayerItem(0), torch);
    EXPECT_EQ(torch->owner, &mob);
    EXPECT_FALSE(torch->inLightList);
    EXPECT_FALSE(mob.holding);

    CDynamicObj* lamp = NewDynamicObj(0x40000011, kTorch, 0);
    ASSERT_TRUE(lamp->EquipOnLayer(&mob, 1));
    EXPECT_TRUE(lamp->inLightList);
    EXPECT_TRUE(mob.holding);
    EXPECT_FALSE(lamp->EquipOnLayer(&mob, 30));
    EXPECT_FALSE(lamp->EquipOnLayer(&mob, -1));
    EXPECT_EQ(mob.LayerItem(1), lamp);
}

TEST_F(PlacementTest, TileDataPicksTheListsAndCanopiesHideInWinter)
{
    Season::current = 4;
    configSettings().treeCanopies = 0;
    CObj* tree = NewStaticObj(kAnimTree);
    tree->AddToWorld(10, 10, 0);
    EXPECT_TRUE(tree->inAnimList);
    EXPECT_TRUE(tree->inFoliageList);
    EXPECT_TRUE(tree->inWorld);
    EXPECT_FALSE(tree->inList);
    EXPECT_EQ(AnimatedListHead(), tree);

    Season::current = 0;
    CObj* summer = NewStaticObj(kTree);
    summer->AddToWorld(11, 10, 0);
    EXPECT_TRUE(summer->inList);
    CObj* torch = NewStaticObj(kTorch);
    torch->AddToWorld(12, 10, 0);
    EXPECT_EQ(LightListHead(), torch);

    tree->Release();
    torch->Release();
    EXPECT_EQ(AnimatedListHead(), nullptr);
    EXPECT_EQ(LightListHead(), nullptr);
    EXPECT_EQ(FoliageListHead(), summer);
    summer->Release();
}

TEST_F(PlacementTest, BubblesKeepAtMostThreeAndKeptOnesStay)
{
    CObj* o = NewStaticObj(kPlain);
    o->AddOverheadText("a", 0, 3, nullptr, 0);
    o->AddOverheadText("b", 0, 3, nullptr, 0);
    o->AddOverheadText("c", 0, 3, nullptr, 0);
    CBarkGump* d = o->AddOverheadText("d", 0, 3, nullptr, 0);
    EXPECT_EQ(o->OverheadTexts().size(), 3u);
    EXPECT_EQ(o->OverheadTexts().front(), d);

    CObj* k = NewStaticObj(kPlain);
    for (int i = 0; i < 4; ++i)
        k->AddOverheadText("kept", 0, 3, nullptr, 1);
    EXPECT_EQ(k->OverheadTexts().size(), 4u); // nothing unkept to trim
    k->SetOverheadText("new", 0, 3, nullptr);
    EXPECT_EQ(k->OverheadTexts().size(), 5u);
    k->ClearOverheadTexts();
    EXPECT_EQ(k->OverheadTexts().size(), 4u);
    o->Release();
    k->Release();
}

TEST_F(PlacementTest, FleshAndBloodArts)
{
    for (int art : {6941, 6942, 7389, 7408, 7583, 7602})
        EXPECT_TRUE(CObjectManager::IsFleshArt(art)) << art;
    for (int art : {6940, 6943, 7409, 7589})
        EXPECT_FALSE(CObjectManager::IsFleshArt(art)) << art;
    for (int art : {3616, 3618, 3619, 4379, 4731, 7367, 7442, 7570, 7582})
        EXPECT_TRUE(CObjectManager::IsBloodArt(art)) << art;
    for (int art : {3617, 4386, 4732, 7443, 7583})
        EXPECT_FALSE(CObjectManager::IsBloodArt(art)) << art;
}

} // namespace
