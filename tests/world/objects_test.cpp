/*
 * Checks the life of world objects: how they are pooled, listed, found by cell, contained and
 * worn, and what mobiles do about sounds, death, notoriety and windows. Pools, object lists, the
 * death table, the sound log and the window list are shared by the whole program, so tests compare
 * counts with those taken at their start and release what they made. Objects reach sounds and
 * windows through links that the fixture wires before a test and resets after it. Two tests reset
 * the links themselves, one to use the program's full wiring and one to run with none.
 */
#include "world/objects.h"

#include "app/linkregistry.h"
#include "app/wiring_objects.h"
#include "core/unavailable.h"
#include "app/wiring_placement.h"
#include "gumps/gumpmgr.h"
#include "gumps/mapgump.h"
#include "media/sound.h"
#include "wire/clientsock.h"
#include "report/report.h"
#include "support/wired_program.h"
#include "support/world_fixture.h"
#include "windows/paperdoll.h"
#include "windows/trade.h"
#include "world/map.h"
#include "world/objmgr.h"
#include "core/app.h"
#include "world/placement.h"
#include "world/tiledata.h"
#include "world/walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Art ids given their own tile data in SetUp. 3821 must keep its value, since its picture changes
// with the amount and runs on into 3822 and 3823.
constexpr int kObjectsPlain = 100, kTall = 101, kHeavy = 102, kLight = 103, kCoins = 104, kDependent = 3821;

class ObjectsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WireWorldObjectLinks();
        // As the tests below read them, the first field holds flags, the second the weight that
        // lifting is judged by, the fourth the starting amount, the sixth the hue and the eighth
        // the height.
        world.tiles.item(kObjectsPlain, {0, 0, 0, 0, 0, 0, 0, 0, "plain"});
        world.tiles.item(kTall, {0, 0, 0, 0, 0, 0, 0, 9, "tall"});
        world.tiles.item(kHeavy, {0, 91, 0, 0, 0, 0, 0, 0, "heavy"});
        world.tiles.item(kLight, {0, 90, 0, 0, 0, 0, 0, 0, "light"});
        world.tiles.item(kCoins, {TileFlag::Stackable, 0, 0, 0x0007, 0, 0x21, 0, 0, "coins"});
        world.tiles.item(kDependent, {TileFlag::Stackable, 0, 0, 0, 0, 0, 0, 0, "dependent"});
        world.load(kstest::MapWriter(1));
        DeathTable::Clear();
        WirePlacementLinks();
        // The listener holds this fixture's address, so TearDown has to unset it before the
        // fixture goes.
        KSReport::setListener([this](KSReport::Level, const char*, const char* text) { reports.emplace_back(text); });
    }
    void TearDown() override
    {
        ResetLinks();
        KSReport::setListener(nullptr);
        DeathTable::Clear();
        Walker::SetStepState(false, 0);
        // Ends only because a window's destructor takes it off the list, which moves the head on.
        while (CGumpManager::gumpList)
            delete CGumpManager::gumpList;
        ResetLinks();
    }
    kstest::WorldFixture world;
    std::vector<std::string> reports;
};

TEST_F(ObjectsTest, StaticPoolOpensANewBlockWhenFullAndReusesTheLastReleased)
{
    const PoolStats before = StaticPoolStats();
    // Earlier tests may have left free slots. Using those up first makes the next request the one
    // that must open a block, whatever the pool held before.
    const int spare = before.allocated - before.inUse;
    std::vector<CObj*> made;
    for (int i = 0; i < spare; ++i)
        made.push_back(NewStaticObj(kObjectsPlain));
    EXPECT_EQ(StaticPoolStats().allocated, before.allocated);
    made.push_back(NewStaticObj(kObjectsPlain)); // one past the blocks we had
    EXPECT_EQ(StaticPoolStats().allocated, before.allocated + 512);

    // One from the middle, so getting the same address back shows that the last slot released is
    // served first, not the next in order.
    CObj* freed = made[made.size() / 2];
    freed->Release();
    // Made with a different art, so amount 7 and hue 0x21 can only come from the new tile data and
    // not from the slot's former use.
    CObj* again = NewStaticObj(kCoins);
    EXPECT_EQ(again, freed);
    // It comes back clean: out of the world, tile-data amount and hue.
    EXPECT_FALSE(again->inWorld);
    EXPECT_EQ(again->locX, -1);
    EXPECT_EQ(again->amount, 7);
    EXPECT_EQ(again->hue, 0x21);
    EXPECT_TRUE(KS_VALID_POINTER(again));
    made[made.size() / 2] = again;
    for (CObj* o : made)
        o->Release();
    EXPECT_EQ(StaticPoolStats().inUse, before.inUse);
}

TEST_F(ObjectsTest, DynamicPoolLinksAndUnlinksTheDynamicList)
{
    const PoolStats before = DynamicPoolStats();
    CDynamicObj* a = NewDynamicObj(0x40000001, kObjectsPlain | 0x4000, 0);
    CDynamicObj* b = NewDynamicObj(0x40000002, kObjectsPlain, 0);
    EXPECT_EQ(a->artId, kObjectsPlain); // art & 0x3fff
    // New objects go in at the head, so the list runs newest first.
    EXPECT_EQ(DynamicListHead(), b);
    EXPECT_EQ(b->dynNext, a);
    b->Release();
    EXPECT_EQ(DynamicListHead(), a);
    // The new object takes the slot just released, so from here b points to it and the release
    // below is that of 0x40000003.
    EXPECT_EQ(NewDynamicObj(0x40000003, kObjectsPlain, 0), b);
    b->Release();
    a->Release();
    EXPECT_EQ(DynamicPoolStats().inUse, before.inUse);
}

TEST_F(ObjectsTest, HeightsLiftingAndTypeAnswers)
{
    CDynamicObj tall(0x40000001, kTall, 0);
    CCorpse corpse(0x40000002, kTall);
    CMobile mob(0x00000003, kTall);
    // The three share one art of height 9, yet only the plain item takes its height from tile
    // data; a corpse is always 6 and a mobile 15.
    EXPECT_EQ(tall.GetHeight(), 9);
    EXPECT_EQ(corpse.GetHeight(), 6);
    EXPECT_EQ(mob.GetHeight(), 15);
    EXPECT_TRUE(corpse.IsCorpse());
    EXPECT_EQ(corpse.GetTileFlags(), 0u);
    EXPECT_EQ(mob.GetTileDataWord(), 1);

    struct Case {
        int art;
        uint8_t status;
        bool liftable;
    } cases[] = {{kLight, 0, true}, {kHeavy, 0, false}, {kHeavy, 0x20, true}};
    for (const Case& c : cases) {
        CDynamicObj item(0x40000010, c.art, 0);
        item.statusFlags = c.status;
        EXPECT_EQ(item.IsLiftable(), c.liftable) << c.art << " " << int(c.status);
    }
    mob.statusFlags = 0x20;
    EXPECT_FALSE(mob.IsLiftable());
}

TEST_F(ObjectsTest, PileAndAmountArt)
{
    struct Case {
        int amount, shownArt;
    } cases[] = {{0, kDependent}, {1, kDependent}, {2, kDependent + 1}, {5, kDependent + 1}, {6, kDependent + 2}};
    for (const Case& c : cases) {
        CDynamicObj o(0x40000001, kDependent, 0);
        o.amount = static_cast<uint16_t>(c.amount);
        EXPECT_EQ(o.GetArtImageId(), c.shownArt + 0x4000) << c.amount;
        // Although stackable, this art shows its amount by changing picture, so it is not drawn as
        // a pile as well.
        EXPECT_FALSE(o.IsDrawnAsPile());
    }
    CDynamicObj coins(0x40000002, kCoins, 0);
    coins.amount = 1;
    EXPECT_FALSE(coins.IsDrawnAsPile());
    coins.amount = 2;
    // Ordinary stackables work the other way round: from 2 on they are drawn as a pile, and the
    // picture stays the same.
    EXPECT_TRUE(coins.IsDrawnAsPile());
    EXPECT_EQ(coins.GetArtImageId(), kCoins + 0x4000);
}

TEST_F(ObjectsTest, BodiesWithFixedArt)
{
    EXPECT_EQ(CMobile::BodyArt(5), 8477);
    EXPECT_EQ(CMobile::BodyArt(228), 8481);
    EXPECT_EQ(CMobile::BodyArt(292), 8487);
    EXPECT_EQ(CMobile::BodyArt(7), -1);
    CMobile bird(0x10, 6);
    CMobile person(0x11, 400);
    EXPECT_EQ(bird.GetArtImageId(), 8474 + 0x4000);
    // A body without fixed art stays -1. The 0x4000 is added only to art that was found, or the
    // answer would be 16383, which looks like a real id.
    EXPECT_EQ(person.GetArtImageId(), -1);
}

TEST_F(ObjectsTest, DeathActionByBodyAndTheDeathTable)
{
    struct Case {
        int body, fall, action, frames;
    } cases[] = {{100, 1, 0x82, 5},  {149, 0, 0x83, 5},  {150, 0, 0x88, 15}, {200, 1, 0x88, 5},
                 {399, 0, 0x8C, 5},  {400, 1, 0x95, 5},  {987, 0, 0x96, 5}};
    for (const Case& c : cases) {
        CMobile m(0x20, c.body);
        m.direction = 3;
        m.StartDeath(0x40000020, c.fall);
        EXPECT_EQ(m.action, c.action) << c.body;
        EXPECT_EQ(m.frameCount, c.frames) << c.body;
        // Dying sets the top bit of the mobile's serial, so 0x20 becomes 0x80000020. The death
        // table ties that changed serial to the corpse's.
        EXPECT_EQ(m.serial, 0x80000020u);
        EXPECT_EQ(m.GetCurrentFrame(), 0);
        const DeathRow* row = DeathTable::FindCorpse(0x40000020);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->mobileSerial, 0x80000020u);
        EXPECT_EQ(row->direction, 3);
        EXPECT_EQ(row->fallFlag, c.fall);
        // Still 1 on later passes, because the mobile of the pass before took its entry along when
        // it went out of scope.
        EXPECT_EQ(AnimatingMobiles().size(), 1u);
    }
    // Each dying mobile took its row and its animation with it.
    EXPECT_EQ(DeathTable::Count(), 0);
    EXPECT_TRUE(AnimatingMobiles().empty());
}

TEST_F(ObjectsTest, ReversedAnimationStartsAtTheLastFrame)
{
    CMobile m(0x21, 400);
    m.PlayAnimation(9, 7, 2, 3, 1, 1);
    // Seven frames number 0 to 6, so playing backwards begins at 7 - 1 = 6.
    EXPECT_EQ(m.currentFrame, 6);
    EXPECT_EQ(m.repeatCounter, 2);
    EXPECT_TRUE(m.StopAnimation());
    // The answer tells whether anything was running, so a second stop returns false. After that
    // the current frame is -1, meaning no animation.
    EXPECT_FALSE(m.StopAnimation());
    EXPECT_EQ(m.GetCurrentFrame(), -1);
}

TEST_F(ObjectsTest, LayersAreBoundedAndWornItemsGoWithTheirWearer)
{
    const int mobiles = MobileCount();
    auto* mob = new CMobile(0x30, 400);
    EXPECT_EQ(MobileCount(), mobiles + 1);
    CDynamicObj* mount = NewDynamicObj(0x40000030, kObjectsPlain, 0);
    // A mobile's layers end at 29. Values just outside, and 255 as the largest byte, are refused
    // without touching the item.
    for (int bad : {-1, 30, 255})
        EXPECT_FALSE(mob->SetLayerItem(bad, mount)) << bad;
    EXPECT_FALSE(mount->IsEquipped());
    ASSERT_TRUE(mob->SetLayerItem(25, mount));
    EXPECT_TRUE(mount->IsEquipped());
    // Layer 25 is the mount's, and filling it is what marks the mobile as mounted.
    EXPECT_TRUE(mob->mounted);

    CCorpse corpse(0x40000031, 0x2006);
    // A corpse has fewer layers than a mobile. The layer has to be checked before the item is
    // taken from its present wearer.
    EXPECT_FALSE(corpse.SetLayerItem(26, mount));
    EXPECT_TRUE(mob->LayerItem(25) == mount); // a refused layer changed nothing

    const int dynInUse = DynamicPoolStats().inUse;
    delete mob;
    // The wearer owns what it wears: deleting it hands the mount back to the pool, so the test
    // must not release it again.
    EXPECT_EQ(DynamicPoolStats().inUse, dynInUse - 1);
    EXPECT_EQ(MobileCount(), mobiles);
}

TEST_F(ObjectsTest, ContainersRefuseToHoldThemselves)
{
    auto* bag = new CContainerObj(0x40000040, kObjectsPlain, 0);
    auto* box = new CContainerObj(0x40000041, kObjectsPlain, 0);
    CDynamicObj* gem = NewDynamicObj(0x40000042, kObjectsPlain, 0);
    EXPECT_FALSE(bag->AddItem(bag));
    ASSERT_TRUE(bag->AddItem(box));
    ASSERT_TRUE(box->AddItem(gem));
    // Found by following owners upwards, from gem to box to bag.
    EXPECT_TRUE(IsInside(gem, bag));
    // Accepting this would close a ring of owners, and a walk up the owners would then have no
    // end.
    EXPECT_FALSE(box->AddItem(bag)); // bag holds box
    EXPECT_EQ(bag->owner, nullptr);

    // An item put into the world leaves its container.
    gem->AddToWorld(10, 10, 0);
    EXPECT_EQ(box->contents, nullptr);
    EXPECT_EQ(gem->owner, nullptr);
    ASSERT_TRUE(box->AddItem(gem));

    const int dynInUse = DynamicPoolStats().inUse;
    delete bag; // releases box, which releases gem
    // Only the gem came from the pool; bag and box were made with new, so the count falls by one
    // and not by three.
    EXPECT_EQ(DynamicPoolStats().inUse, dynInUse - 1);
    // Compares addresses only, since box and gem are gone and must not be read.
    for (CDynamicObj* d = DynamicListHead(); d; d = d->dynNext)
        EXPECT_TRUE(d != box && d != gem);
}

// A chain of corpses far deeper than the nesting bound lets anything build,
// linked by hand as packets could once build it, goes with its outermost in
// one release that takes no call per level: the worn gem goes too, the mobile
// at the bottom is only let out.
TEST_F(ObjectsTest, ReleasingADeepChainTakesNoCallPerLevel)
{
    const int before = DynamicObjectCount();
    auto* top = new CCorpse(0x40010000, 0x2006);
    CDynamicObj* gem = NewDynamicObj(0x4000FFFF, kObjectsPlain, 0);
    ASSERT_TRUE(top->SetLayerItem(3, gem));
    // Sets by hand the fields that tie an item to its holder, because AddItem would stop at the
    // nesting bound.
    auto linkInside = [](CContainerObj* holder, CDynamicObj* item) {
        item->owner = holder;
        item->inContents = true;
        holder->contents = item;
        holder->contentCount = 1;
    };
    CContainerObj* holder = top;
    for (uint32_t i = 1; i <= 50000; ++i) {
        auto* inner = new CCorpse(0x40010000 + i, 0x2006);
        linkInside(holder, inner);
        holder = inner;
    }
    auto* mobile = new CMobile(0x50, 400);
    linkInside(holder, mobile);
    // Reads null once its object is gone, so the gem's end can be checked without touching
    // released memory.
    const ObjRef<CDynamicObj> gemRef(gem);

    top->Release();
    // Of the 50,003 objects made here, the outermost corpse, the 50,000 inside it and the gem are
    // gone. Only the mobile is left.
    EXPECT_EQ(DynamicObjectCount(), before + 1);
    EXPECT_EQ(gemRef.Get(), nullptr);
    // An assert, because the lines below read the mobile and then release it.
    ASSERT_EQ(DynamicListHead(), mobile);
    EXPECT_EQ(mobile->owner, nullptr);
    mobile->Release();
}

// What lies on a cell is found through the world's cell index: after an
// object enters, is put down again elsewhere, leaves, or is shifted with the
// map at the seam; a mobile is found where it stepped to.
TEST_F(ObjectsTest, WhatLiesOnACellIsFoundAfterItMovesLeavesOrIsShifted)
{
    auto on = [](int x, int y) {
        std::vector<CObj*> out;
        ForEachWorldObjectAt(x, y, [&out](CObj* o) { out.push_back(o); });
        // Sorted by address, as the expected lists are, so that a test does not depend on the
        // order in which a cell's objects are visited.
        std::sort(out.begin(), out.end());
        return out;
    };
    CObj* crate = NewStaticObj(kTall);
    CDynamicObj* gem = NewDynamicObj(0x40000070, kTall, 0);
    crate->AddToWorld(5, 5, 0);
    gem->AddToWorld(5, 5, 0);
    std::vector<CObj*> both{crate, gem};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(on(5, 5), both);
    // Both are 9 high and stand at 0, so height 3 falls within either.
    EXPECT_EQ(FindObjectSpanning(5, 5, 3), gem) << "the newest";

    // Entering again without leaving first must clear the old cell, or the gem would be found in
    // two places.
    gem->AddToWorld(6, 5, 0); // put down again while in the world
    EXPECT_EQ(on(5, 5), std::vector<CObj*>{crate});
    EXPECT_EQ(on(6, 5), std::vector<CObj*>{gem});
    EXPECT_EQ(FindObjectSpanning(5, 5, 3), crate);

    // The seam's shift moves what the draw table holds by whole squares.
    ASSERT_TRUE(crate->inList && gem->inList);
    // Both move by 64, from 5 to 69 and from 6 to 70. The cell index has to follow although
    // neither object left the world.
    MapManager::ShiftDrawItems(64, 0);
    EXPECT_EQ(crate->locX, 69);
    EXPECT_EQ(on(69, 5), std::vector<CObj*>{crate});
    EXPECT_EQ(on(70, 5), std::vector<CObj*>{gem});
    EXPECT_TRUE(on(5, 5).empty());
    EXPECT_EQ(FindObjectSpanning(69, 5, 3), crate);

    // A mobile steps in place: it is found on the cell it stands on now.
    auto* orc = new CMobile(0x71, 400);
    orc->AddToWorld(71, 5, 0);
    // Out of the draw list, the orc can only be found on its new cell if SetLocation updates the
    // cell index itself.
    orc->RemoveFromDrawList();
    orc->SetLocation(70, 5, 0);
    EXPECT_TRUE(on(71, 5).empty());
    EXPECT_EQ(on(70, 5).size(), 2u);

    // Released while still in the world, so the release has to take it out of the cell index too.
    crate->Release();
    EXPECT_TRUE(on(69, 5).empty());
    EXPECT_EQ(FindObjectSpanning(69, 5, 3), nullptr);
    gem->Release();
    orc->Release();
    EXPECT_TRUE(on(70, 5).empty());
}

TEST_F(ObjectsTest, TheWorldListRunsOldestFirstAndSpanningFindsTheNewest)
{
    CObj* low = NewStaticObj(kTall);
    CObj* high = NewStaticObj(kTall);
    CObj* other = NewStaticObj(kTall);
    low->AddToWorld(5, 5, 0);
    high->AddToWorld(5, 5, 0);
    other->AddToWorld(6, 5, 0);
    std::vector<CObj*> order;
    for (CObj* o = WorldListHead(); o; o = o->worldNext)
        order.push_back(o);
    // Entering appends at the tail. The exact match also needs the world list to be empty at the
    // start, so objects left behind by an earlier test would show up here.
    EXPECT_EQ(order, (std::vector<CObj*>{low, high, other}));
    EXPECT_EQ(WorldListTail(), other);
    // Both span height 0 on (5, 5): the newest answers.
    EXPECT_EQ(FindObjectSpanning(5, 5, 0), high);
    other->Release();
    EXPECT_EQ(WorldListTail(), high);
    high->Release();
    EXPECT_EQ(FindObjectSpanning(5, 5, 0), low);
    // One that leaves and comes back is the newest again.
    CObj* again = NewStaticObj(kTall);
    again->AddToWorld(5, 5, 0);
    low->RemoveFromWorld();
    low->AddToWorld(5, 5, 0);
    EXPECT_EQ(WorldListHead(), again);
    EXPECT_EQ(WorldListTail(), low);
    again->Release();
    low->Release();
    EXPECT_EQ(WorldListHead(), nullptr);
    EXPECT_EQ(WorldListTail(), nullptr);
}

TEST_F(ObjectsTest, CourseEditing)
{
    CMapObj map(0x40000050, kObjectsPlain, 0);
    // Op 1 appends and ignores the index, op 2 inserts before it, op 3 changes a point and op 4
    // removes one. The first two return the new number of points, while op 3 returns 1 here
    // although there are two.
    EXPECT_EQ(map.EditCoursePoint(1, 0, 5, 5), 1);
    EXPECT_EQ(map.EditCoursePoint(2, 0, 1, 1), 2); // front
    EXPECT_EQ(map.Course()[0].x, 1);
    EXPECT_EQ(map.EditCoursePoint(3, 1, 9, 9), 1);
    EXPECT_EQ(map.Course()[1].y, 9);
    struct Bad {
        // With two points held, these indexes lie past the end or below zero. They return -1 and
        // leave the course alone.
        int op, index;
    } bad[] = {{2, 3}, {2, -1}, {3, 2}, {4, 2}, {4, -1}};
    for (const Bad& b : bad)
        EXPECT_EQ(map.EditCoursePoint(b.op, b.index, 0, 0), -1) << b.op << " " << b.index;
    // An unknown op returns 8, not -1, and changes nothing either.
    EXPECT_EQ(map.EditCoursePoint(9, 0, 0, 0), 8);
    EXPECT_EQ(map.Course().size(), 2u);
    EXPECT_EQ(map.EditCoursePoint(4, 1, 0, 0), 1);
    EXPECT_EQ(map.EditCoursePoint(4, 0, 0, 0), 0);
    // The course is empty again here, so this fills it exactly; one more is refused, and op 5 then
    // clears it.
    for (int i = 0; i < CMapObj::kMaxCoursePoints; ++i)
        map.EditCoursePoint(1, 0, i, i);
    EXPECT_EQ(map.EditCoursePoint(1, 0, 0, 0), -1);
    EXPECT_EQ(map.EditCoursePoint(5, 0, 0, 0), 0);
}

TEST_F(ObjectsTest, FootstepSoundsByActionAndFrame)
{
    struct Case {
        // Walking actions sound on frame 1 (299) and frame 6 (300), action 24 on frames 1 (297)
        // and 3 (298). Other frames tried, and action 8, give 0, which means silence.
        int action, frame, sound;
    } cases[] = {{0, 1, 299}, {7, 6, 300}, {23, 1, 299}, {0, 2, 0}, {24, 1, 297}, {24, 3, 298}, {24, 6, 0}, {8, 1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(CMobile::StepSoundFor(c.action, c.frame), c.sound) << c.action << "/" << c.frame;

    CMobile m(0x60, 400);
    m.frameCounter = 1;
    EXPECT_EQ(m.StepSound(), 299);
    m.frameCounter = 10; // 10 mod 9 = 1
    EXPECT_EQ(m.StepSound(), 299);
    // Status bit 0x80 silences a mobile even on a sounding frame, and so does a body such as 300.
    m.statusFlags = 0x80;
    EXPECT_EQ(m.StepSound(), 0);
    CMobile small(0x61, 300);
    small.frameCounter = 1;
    EXPECT_EQ(small.StepSound(), 0);
}

TEST_F(ObjectsTest, StepSoundsArePlayedPannedForOthersAndPlainForThePlayer)
{
    CMobile m(0x62, 400);
    m.SetLocation(7, 8, 2);
    m.frameCounter = 1;
    // The request count runs on through the whole program, so only its growth means anything.
    const int before = SoundManager::RequestCount();
    m.PlayStepSound();
    ASSERT_EQ(SoundManager::RequestCount(), before + 1);
    SoundManager::Request r = SoundManager::LastRequest();
    EXPECT_EQ(r.sound, 299);
    EXPECT_TRUE(r.positioned);
    EXPECT_EQ(r.at.x, 7);
    EXPECT_EQ(r.at.y, 8);
    EXPECT_EQ(r.at.z, 2);
    EXPECT_FLOAT_EQ(r.level, 1.0f);
    EXPECT_FALSE(r.loop);
    EXPECT_EQ(r.pitchJitter, 14);
    EXPECT_TRUE(r.allowDuplicates);
    m.frameCounter = 2;
    m.PlayStepSound();
    EXPECT_EQ(SoundManager::RequestCount(), before + 1); // a silent frame

    // The player's run state and frame counter come from walking.
    CPlayerMobile player(0x63, 400);
    // Frame 2 is silent, so a sound heard below proves that the counter came from the Walker and
    // not from the mobile.
    player.frameCounter = 2;
    CDynamicObj* mount = NewDynamicObj(0x40000063, kObjectsPlain, 0);
    struct Case {
        bool mounted, running;
        // Only riding and running together gives the sounds 297 and 298. A mount at a walk sounds
        // like someone on foot.
        int counter, sound;
    } cases[] = {{false, false, 6, 300}, {false, true, 1, 299}, {true, true, 1, 297}, {true, true, 3, 298},
                 {true, false, 1, 299}};
    for (const Case& c : cases) {
        // Clearing the layer only takes the mount off and does not release it, which is why one
        // mount serves several cases.
        player.SetLayerItem(25, c.mounted ? mount : nullptr);
        Walker::SetStepState(c.running, c.counter);
        player.PlayStepSound();
        r = SoundManager::LastRequest();
        EXPECT_EQ(r.sound, c.sound) << c.mounted << c.running << c.counter;
        EXPECT_FALSE(r.positioned);
        EXPECT_EQ(r.pan, 0);
        EXPECT_EQ(r.volume, -1000);
        EXPECT_EQ(r.pitchJitter, 14);
        EXPECT_TRUE(r.allowDuplicates);
    }
    // Taken off first, or the player would release the mount a second time when it is destroyed.
    player.SetLayerItem(25, nullptr);
    mount->Release();
}

TEST_F(ObjectsTest, NotorietyClasses)
{
    CMobile m(0x70, 400);
    struct Case {
        int value;
        // 101 answers just as 1 does: the hundred is a flag on top of the class. Class 3 may be
        // both harmed and helped.
        bool harm, help;
    } cases[] = {{1, false, true}, {101, false, true}, {4, true, false}, {6, true, false}, {3, true, true}};
    for (const Case& c : cases) {
        m.SetNotoriety(c.value);
        EXPECT_EQ(m.IsSafeToHarm(), c.harm) << c.value;
        EXPECT_EQ(m.IsSafeToHelp(), c.help) << c.value;
    }
    EXPECT_EQ(m.GetNotoriety(), 3);

    // Reading a flagged value clears the world view's criminal warning.
    CMapGump::criminalWarning = 1;
    m.SetNotoriety(3);
    // Called for its side effect alone. Without the hundred the warning must stay; 103 then reads
    // as 3 and clears it.
    m.GetNotoriety();
    EXPECT_EQ(CMapGump::criminalWarning, 1);
    m.SetNotoriety(103);
    EXPECT_EQ(m.GetNotoriety(), 3);
    EXPECT_EQ(CMapGump::criminalWarning, 0);
}

// The player's notoriety repaints the mobiles when it changes, not each
// time a walk's answer repeats it.
TEST_F(ObjectsTest, ThePlayersNotorietyRepaintsTheMobilesWhenItChanges)
{
    CPlayerMobile player(0x10, 400);
    CMobile other(0x71, 400);
    other.SetLocation(20, 20, 0);
    // There must be a mobile in the draw list, or a change of notoriety would have nothing to
    // repaint.
    other.AddToDrawList();
    ASSERT_TRUE(other.inList);
    // Settles the value before counting, so the repeat below is a true repeat.
    player.SetNotoriety(1);
    const uint32_t before = DrawMapThingie::changes;
    player.SetNotoriety(1);
    EXPECT_EQ(DrawMapThingie::changes, before);
    player.SetNotoriety(2);
    EXPECT_GT(DrawMapThingie::changes, before);
    EXPECT_EQ(player.GetNotoriety(), 2);
    other.RemoveFromDrawList();
}

TEST_F(ObjectsTest, ADestroyedMobileTakesItsWindowsAndCancelsItsTrade)
{
    auto sock = std::make_unique<CClientSock>();
    // The cancel message goes out through this global socket. It is set back to null at the end,
    // before the local socket is destroyed.
    CApp::pClientSock = sock.get();
    auto* m = new CMobile(0x70, 400);
    // The trade window releases both trade containers when it goes.
    auto* mine = new CContainerObj(0x40000701, kObjectsPlain, 0);
    auto* theirs = new CContainerObj(0x40000702, kObjectsPlain, 0);
    // The window gets the two containers by serial, so it has to look them up when it closes.
    auto* trade = new CTradeGump(m, mine->serial, theirs->serial, nullptr);
    trade->AddGump(nullptr);
    m->tradeWindow = trade;
    auto* doll = new CPaperdollGump(0, 0, m, "", 0);
    doll->AddGump(nullptr);
    auto* owned = new CGump();
    owned->AddGump(nullptr);
    m->ownedWindows.push_back(owned);
    CMobile bystander(0x71, 400);
    auto* other = new CPaperdollGump(0, 0, &bystander, "", 0);
    other->AddGump(nullptr);

    // Reaches its windows in three ways: the trade through tradeWindow, the paperdoll because it
    // shows this mobile, and the last through ownedWindows. The bystander's paperdoll must stay
    // open.
    delete m;
    EXPECT_FALSE(CGumpManager::IsLive(trade));
    EXPECT_FALSE(CGumpManager::IsLive(doll));
    EXPECT_FALSE(CGumpManager::IsLive(owned));
    EXPECT_TRUE(CGumpManager::IsLive(other));
    EXPECT_EQ(CObjectManager::FindObject(0x40000701), nullptr);
    // A trade message of 0x11 = 17 bytes with action 1, cancel, and the serial of the mobile's own
    // container, 0x40000701. The remaining nine bytes are zero.
    const std::vector<uint8_t> cancel = {0x6F, 0x00, 0x11, 0x01, 0x40, 0x00, 0x07, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(sock->m_sendBuf, sock->m_sendBuf + sock->m_sendCount), cancel);
    CApp::pClientSock = nullptr;
}

TEST_F(ObjectsTest, TheProgramsWiringCarriesAMobilesCallsToItsWindowsAndSounds)
{
    // Drops the fixture's links first, so that whatever works below was wired by the program's own
    // setup.
    ResetLinks();
    kstest::WiredProgram wired;
    auto* m = new CMobile(0x72, 400);
    m->SetLocation(7, 8, 2);
    m->frameCounter = 1;
    const int before = SoundManager::RequestCount();
    m->PlayStepSound();
    ASSERT_EQ(SoundManager::RequestCount(), before + 1);
    EXPECT_EQ(SoundManager::LastRequest().sound, 299);

    CMapGump::criminalWarning = 1;
    m->SetNotoriety(101);
    m->GetNotoriety();
    EXPECT_EQ(CMapGump::criminalWarning, 0);

    auto* owned = new CGump();
    owned->AddGump(nullptr);
    m->ownedWindows.push_back(owned);
    delete m;
    EXPECT_FALSE(CGumpManager::IsLive(owned));
}

TEST_F(ObjectsTest, UnwiredAMobileLeavesItsWindowsAndSoundsAloneAndSaysSoOnce)
{
    ResetLinks();
    // What has been reported is remembered beyond a test, so without this an earlier report could
    // swallow the ones counted here.
    ResetUnavailableReports();
    auto* m = new CMobile(0x73, 400);
    m->frameCounter = 1;
    const int before = SoundManager::RequestCount();
    m->PlayStepSound();
    m->PlayStepSound();
    EXPECT_EQ(SoundManager::RequestCount(), before);

    auto* owned = new CGump();
    owned->AddGump(nullptr);
    m->ownedWindows.push_back(owned);
    auto* second = new CMobile(0x74, 400);
    // Both mobiles name the same window, so the missing link is met twice and must still be
    // reported once.
    second->ownedWindows.push_back(owned);
    delete m;
    delete second;
    EXPECT_TRUE(CGumpManager::IsLive(owned)); // the fixture closes it
    const auto count = [this](const std::string& text) { return std::count(reports.begin(), reports.end(), text); };
    EXPECT_EQ(count("'the step sounds' is not available yet.\n"), 1);
    EXPECT_EQ(count("'the windows of world objects' is not available yet.\n"), 1);
}

TEST_F(ObjectsTest, PreviewItemsStandOnTheTopOfTheirCell)
{
    CPlayerMobile player(0x1, 400); // statics show only while there is a player
    CApp::pPlayer = &player;
    CObj* under = NewStaticObj(kTall);
    under->AddToWorld(12, 12, 3);
    auto* p = new CPreviewObj(kObjectsPlain | 0x4000, 12, 12);
    EXPECT_EQ(p->artId, kObjectsPlain);
    EXPECT_TRUE(p->inWorld);
    // The item below stands at 3 and is 9 high, so the preview goes to 3 + 9 = 12. On the bare
    // cell next to it the answer is 0.
    EXPECT_EQ(p->z, 12);
    EXPECT_FALSE(p->IsDynamic());
    EXPECT_EQ(PreviewListHead(), p);
    auto* q = new CPreviewObj(kObjectsPlain, 13, 12);
    EXPECT_EQ(q->z, 0);
    EXPECT_EQ(PreviewListHead(), q);
    EXPECT_EQ(q->previewNext, p);
    p->Release();
    // The older preview sat behind the newer one, so its release must mend the link and not just
    // the head.
    EXPECT_EQ(q->previewNext, nullptr);
    // The preview is already released here, so only its address is compared.
    for (CObj* o = WorldListHead(); o; o = o->worldNext)
        EXPECT_NE(o, static_cast<CObj*>(p));
    q->Release();
    EXPECT_EQ(PreviewListHead(), nullptr);
    under->Release();
}

} // namespace
