/*
 * Puts objects on the ground, into containers and onto layers, takes them away again, and checks
 * what follows for owners, lists, light levels and open windows. The fixture wires the object and
 * placement links by hand and sets up tile data, one piece of art and a map, so a test can call
 * the placement methods on an object and then read its fields, the list heads or its gumps.
 * Season, canopy setting, party list, personal light and the gump list are globals shared by the
 * tests, so each run resets or restores them. The last two tests clear the links first, one to use
 * the program's own wiring and one to use none.
 */
#include "world/placement.h"

#include "app/linkregistry.h"
#include "app/wiring_objects.h"
#include "app/wiring_placement.h"
#include "gumps/bark.h"
#include "gumps/gumpmgr.h"
#include "wire/clientsock.h"
#include "core/config.h"
#include "core/unavailable.h"
#include "render/lights.h"
#include "world/season.h"
#include "support/art_writer.h"
#include "support/report_capture.h"
#include "support/wired_program.h"
#include "support/world_check.h"
#include "support/world_fixture.h"
#include "windows/bboard.h"
#include "windows/book.h"
#include "support/container_spy.h"
#include "windows/container.h"
#include "windows/paperdoll.h"
#include "windows/party.h"
#include "windows/radar.h"
#include "windows/shop.h"
#include "windows/spellbook.h"
#include "windows/status.h"
#include "core/app.h"
#include "world/objects.h"
#include "world/objmgr.h"
#include "world/tiledata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Tile numbers that SetUp describes in the tile data. Of these only kPlacementPlain is given art,
// a 3 x 2 picture whose size the container window test relies on.
constexpr int kPlacementPlain = 100, kTorch = 101, kTree = 102, kAnimTree = 103;

// Local objects of a test body are destroyed before TearDown runs, while gumps made with open()
// live on the heap until something closes them. A test that leaves a window open therefore hands
// it to TearDown.
class PlacementTest : public ::testing::Test {
protected:
    // The links come first and the map last, once the tile data and art it is used with are in
    // place.
    void SetUp() override
    {
        WireWorldObjectLinks();
        WirePlacementLinks();
        world.tiles.item(kPlacementPlain, {0, 0, 0, 0, 0, 0, 0, 0, "plain"});
        world.tiles.item(kTorch, {TileFlag::LightSource, 0, 0, 0, 0, 0, 0, 0, "torch"});
        world.tiles.item(kTree, {TileFlag::Foliage, 0, 0, 0, 0, 0, 0, 0, "tree"});
        world.tiles.item(kAnimTree, {TileFlag::Foliage | TileFlag::Animated, 0, 0, 0, 0, 0, 0, 0, "windy tree"});
        world.art.set(0x4000 + kPlacementPlain, kstest::ItemArtFromPixels(3, 2, {1, 1, 1, 1, 1, 1}));
        world.load(kstest::MapWriter(1));
        // The season is a global that some tests overwrite, so its value is kept here for TearDown
        // to put back.
        savedSeason = Season::current;
        lightLevelPersonal = 0;
    }
    // Undoes what a test may have left in the globals, whether or not the test reached its end: a
    // failed ASSERT returns from the body early and skips the clean-up written there.
    void TearDown() override
    {
        // Clearing the links here means that the gumps below are destroyed unwired.
        ResetLinks();
        Season::current = savedSeason;
        configSettings().treeCanopies = 0;
        partyList.Clear();
        lightLevelPersonal = 0;
        // The loop reads the list head afresh each time and relies on a gump's destructor to take
        // it out of gumpList; without that it would not end.
        while (CGumpManager::gumpList)
            delete CGumpManager::gumpList;
        ResetLinks();
    }
    // Makes a gump on the heap and adds it with no parent. The arguments are deduced and copied,
    // so pass objects by pointer, and note that a literal 0 arrives as an int and cannot stand for
    // a null pointer.
    template <class G, class... Args>
    static G* open(Args... args)
    {
        G* g = new G(args...);
        g->AddGump(nullptr);
        return g;
    }
    // Lists the contents from head to tail as the low byte of each serial, so 0x40000002 reads as
    // 2. Contents are chained through worldNext, the same field that links the world list.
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

// The container's art number decides where an insertion lands in the contents list. The last row
// shows the fallback for an art with no order of its own.
TEST_F(PlacementTest, ContainerOrders)
{
    struct Item {
        int x, y, amount;
    };
    // In the first row serials 1, 2 and 3 sit at x 10, 5 and 7. Sorted by x that is 5, 7, 10, so
    // the list reads 2, 3, 1.
    struct Case {
        int containerArt;
        std::vector<Item> items; // serials 1, 2, 3 in insertion order
        std::vector<int> expected;
    } cases[] = {
        {11000, {{10, 0, 0}, {5, 0, 0}, {7, 0, 0}}, {2, 3, 1}},  // ascending x
        {4006, {{0, 5, 0}, {0, 10, 0}, {0, 7, 0}}, {2, 3, 1}},   // descending y
        {3834, {{0, 0, 9}, {0, 0, 2}, {0, 0, 5}}, {2, 3, 1}},    // spellbook: ascending amount
        {kPlacementPlain, {{10, 0, 0}, {5, 0, 0}, {7, 0, 0}}, {3, 2, 1}}, // newest first
    };
    for (const Case& c : cases) {
        // A new box is made for each row, since the rows use the same serials again.
        CContainerObj box(0x40000100, c.containerArt, 0);
        for (size_t i = 0; i < c.items.size(); ++i) {
            // The serial ends in the insertion number, counted from 1, which is what order() reads
            // back.
            CDynamicObj* item = NewDynamicObj(0x40000000u + static_cast<uint32_t>(i + 1), kPlacementPlain, 0);
            item->amount = static_cast<uint16_t>(c.items[i].amount);
            ASSERT_TRUE(item->InsertIntoContainer(&box, c.items[i].x, c.items[i].y, 0));
        }
        EXPECT_EQ(order(box), c.expected) << c.containerArt;
    }
}

// Layer 0 takes the item and sets its owner but does nothing more. The same torch tile on layer 1
// also lights up, fills the hand and marks the paperdoll, so the layer makes the difference and
// not the item.
TEST_F(PlacementTest, EquippingOnLayerZeroHasNoSideEffects)
{
    CMobile mob(0x10, 400);
    CPaperdollGump* doll = open<CPaperdollGump>(0, 0, &mob, "", 0);
    doll->rebuildPending = 0; // the first picture is built at the first draw
    CDynamicObj* torch = NewDynamicObj(0x40000010, kTorch, 0);
    ASSERT_TRUE(torch->EquipOnLayer(&mob, 0));
    EXPECT_EQ(mob.LayerItem(0), torch);
    EXPECT_EQ(torch->owner, &mob);
    EXPECT_FALSE(torch->inLightList);
    EXPECT_FALSE(mob.holding);
    EXPECT_FALSE(doll->rebuildPending);

    CDynamicObj* lamp = NewDynamicObj(0x40000011, kTorch, 0);
    ASSERT_TRUE(lamp->EquipOnLayer(&mob, 1));
    EXPECT_TRUE(lamp->inLightList);
    EXPECT_TRUE(mob.holding);
    EXPECT_TRUE(doll->rebuildPending);
    // Layers 30 and -1 are refused, and the refusal must leave the lamp where it was, on layer 1.
    EXPECT_FALSE(lamp->EquipOnLayer(&mob, 30));
    EXPECT_FALSE(lamp->EquipOnLayer(&mob, -1));
    EXPECT_EQ(mob.LayerItem(1), lamp);

    // Taking the lamp off empties the hand and refreshes the paperdoll.
    doll->rebuildPending = 0;
    // Removal detaches the lamp from its wearer without destroying it, so the test still has to
    // release it below.
    lamp->RemoveFromWorld();
    EXPECT_EQ(mob.LayerItem(1), nullptr);
    EXPECT_EQ(lamp->owner, nullptr);
    EXPECT_FALSE(mob.holding);
    EXPECT_FALSE(lamp->inLightList);
    EXPECT_TRUE(doll->rebuildPending);
    lamp->Release();
}

// Equip, contain and delete sequences: after each step every owner pointer
// names a live object that holds the item, and nothing is held twice.
TEST_F(PlacementTest, EquipContainAndDeleteSequencesKeepEveryOwnerWhole)
{
    // Each value is one placement call, made by the switch in the loop below. kTakeOff clears a
    // layer of the holder by passing null to SetLayerItem.
    enum Op { kEquip, kInsert, kGround, kRelease, kTakeOff, kCorpseLayer };
    struct Step {
        Op op;
        const char* object;
        const char* holder; // the wearer or container, unused for kGround and kRelease
        int layer;
        // The result the call should return. AddToWorld and Release give no result to compare, so
        // rows with kGround or kRelease must say true.
        bool accepted;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        // Checked both ways at the end of a case: a listed object must be gone, and an object not
        // listed must still be found.
        std::vector<const char*> gone; // released by the end; the others live
    };
    // The names in the steps are looked up here with at(), so a misspelt name throws instead of
    // passing unnoticed.
    const std::map<std::string, uint32_t> serials = {{"m1", 0x101},         {"m2", 0x102},
                                                     {"bag", 0x40000101},   {"box", 0x40000102},
                                                     {"hat", 0x40000103},   {"gem", 0x40000104},
                                                     {"corpse", 0x40000105}};
    // In "corpse layers" the hat goes from the corpse to m1, the gem takes corpse layer 3, and the
    // hat comes back and displaces it. Releasing m1 then takes the worn corpse and the hat on it,
    // while the gem lives on. In the rows with a mobile inside a bag, releasing the bag leaves the
    // mobile alive.
    const std::vector<Case> cases = {
        {"a second item on a layer",
         {{kEquip, "hat", "m1", 6, true}, {kEquip, "gem", "m1", 6, true}, {kRelease, "m1", "", 0, true}},
         {"m1", "gem"}},
        {"an item moved between layers of one wearer",
         {{kEquip, "hat", "m1", 6, true},
          {kEquip, "hat", "m1", 7, true},
          {kTakeOff, "hat", "m1", 7, true},
          {kGround, "hat", "", 0, true}},
         {}},
        {"an item moved between wearers",
         {{kEquip, "hat", "m1", 6, true},
          {kEquip, "hat", "m2", 6, true},
          {kRelease, "m1", "", 0, true},
          {kRelease, "m2", "", 0, true}},
         {"m1", "m2", "hat"}},
        {"out of the wearer's own bag into its hand",
         {{kEquip, "bag", "m1", 21, true},
          {kInsert, "gem", "bag", 0, true},
          {kEquip, "gem", "m1", 1, true},
          {kRelease, "bag", "", 0, true},
          {kTakeOff, "gem", "m1", 1, true}},
         {"bag"}},
        {"a worn bag put into another container",
         {{kEquip, "bag", "m1", 21, true},
          {kInsert, "hat", "bag", 0, true},
          {kInsert, "bag", "box", 0, true},
          {kRelease, "box", "", 0, true}},
         {"box", "bag", "hat"}},
        {"a bag worn by a mobile inside it",
         {{kInsert, "m1", "bag", 0, true}, {kEquip, "bag", "m1", 21, false}, {kRelease, "bag", "", 0, true}},
         {"bag"}},
        {"a bag worn by a mobile two containers down",
         {{kInsert, "box", "bag", 0, true},
          {kInsert, "m1", "box", 0, true},
          {kEquip, "bag", "m1", 21, false},
          {kEquip, "box", "m1", 21, false},
          {kRelease, "bag", "", 0, true}},
         {"bag", "box"}},
        {"a wearer put into the bag it wears",
         {{kEquip, "bag", "m1", 21, true}, {kInsert, "m1", "bag", 0, false}, {kRelease, "m1", "", 0, true}},
         {"m1", "bag"}},
        {"a mobile worn as an item", {{kEquip, "m2", "m1", 25, false}}, {}},
        {"the mount replaced and taken off",
         {{kEquip, "gem", "m1", 25, true}, {kEquip, "hat", "m1", 25, true}, {kTakeOff, "hat", "m1", 25, true}},
         {}},
        {"corpse layers",
         {{kCorpseLayer, "hat", "corpse", 3, true},
          {kEquip, "hat", "m1", 6, true},
          {kCorpseLayer, "gem", "corpse", 3, true},
          {kCorpseLayer, "hat", "corpse", 3, true},
          {kEquip, "corpse", "m1", 21, true},
          {kRelease, "m1", "", 0, true}},
         {"m1", "corpse", "hat"}},
        {"a corpse worn by a mobile inside it",
         {{kInsert, "m1", "corpse", 0, true},
          {kEquip, "corpse", "m1", 21, false},
          {kCorpseLayer, "corpse", "corpse", 3, false},
          {kRelease, "corpse", "", 0, true},
          {kRelease, "m1", "", 0, true}},
         {"corpse", "m1"}},
    };

    // Every case builds the same seven objects under the same serials, so the loop must end with
    // all of them released.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The mobiles and the corpse start on the ground; the bags, the hat and the gem start with
        // no place at all.
        for (const char* name : {"m1", "m2"})
            (new CMobile(serials.at(name), 400))->AddToWorld(20, 20, 0);
        for (const char* name : {"bag", "box"})
            new CContainerObj(serials.at(name), kPlacementPlain, 0);
        for (const char* name : {"hat", "gem"})
            NewDynamicObj(serials.at(name), kPlacementPlain, 0);
        (new CCorpse(serials.at("corpse"), 0x2006))->AddToWorld(21, 21, 0);
        // Looks the object up by serial at each use, so one that an earlier step released comes
        // back as null and not as a stale pointer.
        auto find = [&](const char* name) {
            return static_cast<CDynamicObj*>(CObjectManager::FindObject(serials.at(name)));
        };
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            SCOPED_TRACE("step " + std::to_string(i + 1));
            CDynamicObj* o = find(s.object);
            ASSERT_NE(o, nullptr);
            // kGround and kRelease rows have an empty holder name, which at() would throw on, so
            // the lookup is skipped for them.
            CDynamicObj* holder = s.op == kGround || s.op == kRelease ? nullptr : find(s.holder);
            bool accepted = true;
            // The casts are not checked at run time: a row must name a mobile for kEquip and
            // kTakeOff, a container for kInsert and a corpse for kCorpseLayer. kTakeOff goes by
            // holder and layer; its object only has to exist.
            switch (s.op) {
            case kEquip: accepted = o->EquipOnLayer(static_cast<CMobile*>(holder), s.layer); break;
            case kInsert: accepted = o->InsertIntoContainer(static_cast<CContainerObj*>(holder), 5, 5, 0); break;
            case kGround: o->AddToWorld(22, 22, 0); break;
            case kRelease: o->Release(); break;
            case kTakeOff: accepted = static_cast<CMobile*>(holder)->SetLayerItem(s.layer, nullptr); break;
            case kCorpseLayer: accepted = static_cast<CCorpse*>(holder)->SetLayerItem(s.layer, o); break;
            }
            EXPECT_EQ(accepted, s.accepted);
            // Runs after refused steps too, since a refusal must not leave an object half moved.
            EXPECT_EQ(kstest::WorldFaults(), std::vector<std::string>{});
        }
        for (const auto& [name, serial] : serials) {
            const bool expectGone = std::find_if(c.gone.begin(), c.gone.end(), [&](const char* g) {
                                        return name == g;
                                    }) != c.gone.end();
            EXPECT_EQ(CObjectManager::FindObject(serial) == nullptr, expectGone) << name;
        }
        // The map runs in name order, so bag and box are released early and may take their
        // contents with them. Each serial is looked up when its turn comes for that reason.
        for (const auto& [name, serial] : serials)
            if (CObj* left = CObjectManager::FindObject(serial))
                left->Release();
        EXPECT_EQ(kstest::WorldFaults(), std::vector<std::string>{});
    }
}

// The mobile lies in the pouch and the pouch in the bag. Wearing either one would make a loop of
// owners.
TEST_F(PlacementTest, AnItemIsNotWornByAMobileItHolds)
{
    kstest::ReportCapture reports;
    auto* bag = new CContainerObj(0x40000201, kPlacementPlain, 0);
    bag->AddToWorld(21, 21, 0);
    auto* pouch = new CContainerObj(0x40000202, kPlacementPlain, 0);
    ASSERT_TRUE(pouch->InsertIntoContainer(bag, 1, 1, 0));
    auto* mob = new CMobile(0x201, 400);
    ASSERT_TRUE(mob->InsertIntoContainer(pouch, 2, 2, 0));

    // The pouch holds the mobile directly and the bag holds it one level further up, so the check
    // has to follow the whole chain of owners.
    for (CDynamicObj* holder : {static_cast<CDynamicObj*>(bag), static_cast<CDynamicObj*>(pouch)}) {
        EXPECT_FALSE(holder->EquipOnLayer(mob, 21));
        EXPECT_EQ(mob->LayerItem(21), nullptr);
    }
    EXPECT_TRUE(reports.contains(KSReport::Error, "cannot be worn"));
    // Nothing moved: the bag lies where it was, holding the pouch and the mobile.
    EXPECT_TRUE(bag->inWorld);
    EXPECT_EQ(pouch->owner, bag);
    EXPECT_EQ(mob->owner, pouch);

    // The bag's release lets the mobile go rather than releasing it as an item.
    bag->Release();
    // The pouch goes with the bag, but the mobile stays registered with no owner, and so the test
    // deletes it itself at the end.
    EXPECT_EQ(CObjectManager::FindObject(0x40000202), nullptr);
    ASSERT_EQ(CObjectManager::FindObject(0x201), mob);
    EXPECT_EQ(mob->owner, nullptr);
    EXPECT_EQ(kstest::WorldFaults(), std::vector<std::string>{});
    delete mob;
}

TEST_F(PlacementTest, TileDataPicksTheListsAndCanopiesHideInWinter)
{
    // With season 4 and the canopy setting at 0 the tree is left out of the list that inList
    // stands for. It still counts as in the world and still joins the animated and foliage lists.
    Season::current = 4;
    configSettings().treeCanopies = 0;
    CObj* tree = NewStaticObj(kAnimTree);
    tree->AddToWorld(10, 10, 0);
    EXPECT_TRUE(tree->inAnimList);
    EXPECT_TRUE(tree->inFoliageList);
    EXPECT_TRUE(tree->inWorld);
    EXPECT_FALSE(tree->inList);
    EXPECT_EQ(AnimatedListHead(), tree);

    // The same setting in season 0 lets a foliage tile into that list.
    Season::current = 0;
    CObj* summer = NewStaticObj(kTree);
    summer->AddToWorld(11, 10, 0);
    EXPECT_TRUE(summer->inList);
    CObj* torch = NewStaticObj(kTorch);
    torch->AddToWorld(12, 10, 0);
    EXPECT_EQ(LightListHead(), torch);

    // The animated tree was in the foliage list as well, so its release must leave the summer tree
    // as that list's head.
    tree->Release();
    torch->Release();
    EXPECT_EQ(AnimatedListHead(), nullptr);
    EXPECT_EQ(LightListHead(), nullptr);
    EXPECT_EQ(FoliageListHead(), summer);
    summer->Release();
}

// The last argument of AddOverheadText marks a bubble as kept. Trimming to three passes over kept
// bubbles, so their number can go beyond three.
TEST_F(PlacementTest, BubblesKeepAtMostThreeAndKeptOnesStay)
{
    CObj* o = NewStaticObj(kPlacementPlain);
    o->AddOverheadText("a", 0, 3, nullptr, 0);
    o->AddOverheadText("b", 0, 3, nullptr, 0);
    o->AddOverheadText("c", 0, 3, nullptr, 0);
    // The fourth bubble pushes one out and stands at the front, as the newest.
    CBarkGump* d = o->AddOverheadText("d", 0, 3, nullptr, 0);
    EXPECT_EQ(o->OverheadTexts().size(), 3u);
    EXPECT_EQ(o->OverheadTexts().front(), d);

    CObj* k = NewStaticObj(kPlacementPlain);
    for (int i = 0; i < 4; ++i)
        k->AddOverheadText("kept", 0, 3, nullptr, 1);
    EXPECT_EQ(k->OverheadTexts().size(), 4u); // nothing unkept to trim
    // SetOverheadText leaves the four kept bubbles and adds one that is not kept, which makes 5.
    // Clearing then drops just that one and gives 4 again.
    k->SetOverheadText("new", 0, 3, nullptr);
    EXPECT_EQ(k->OverheadTexts().size(), 5u);
    k->ClearOverheadTexts();
    EXPECT_EQ(k->OverheadTexts().size(), 4u);
    o->Release();
    k->Release();
}

// Neighbouring numbers are tested where the answer changes: 7582 is blood and 7583 is flesh, and
// 7583 is also checked not to be blood.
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

TEST_F(PlacementTest, LeavingTheWorldClosesAttachedWindowsButKeepsPartyStatusBars)
{
    // The kept value holds for both windows of a row. In the second row the plain window stays
    // along with the party member's status bar; in the third, a member without a status bar loses
    // both.
    struct Case {
        bool partyMember;
        bool statusBar;
        bool kept;
    } cases[] = {{false, true, false}, {true, true, true}, {true, false, false}};
    for (const Case& c : cases) {
        auto* m = new CMobile(0x20, 400);
        m->AddToWorld(5, 5, 0);
        if (c.partyMember)
            partyList.members[3].serial = 0x20;
        CGump* first = c.statusBar ? static_cast<CGump*>(open<CStatusGump>(m, 0)) : open<CGump>();
        CGump* second = open<CGump>();
        first->SetOwner(m);
        second->SetOwner(m);
        m->attachedWindows[0] = first;
        m->attachedWindows[1] = second;
        m->RemoveFromWorld();
        EXPECT_FALSE(m->inWorld);
        EXPECT_EQ(CGumpManager::IsLive(first), c.kept) << c.partyMember << c.statusBar;
        EXPECT_EQ(CGumpManager::IsLive(second), c.kept) << c.partyMember << c.statusBar;
        // The mobile is still in the party list here, so this also shows that destroying it closes
        // windows that leaving the world had spared.
        delete m; // closes what is left of its windows
        EXPECT_EQ(CGumpManager::gumpList, nullptr);
        // The next row uses the same serial and must not find it still in the party.
        partyList.Clear();
    }

    // A released object takes its windows with it.
    CDynamicObj* d = NewDynamicObj(0x40000020, kPlacementPlain, 0);
    d->AddToWorld(5, 5, 0);
    CGump* w = open<CGump>();
    w->SetOwner(d);
    d->attachedWindows[0] = w;
    d->Release();
    EXPECT_FALSE(CGumpManager::IsLive(w));

    // A released mobile takes even a party member's bar with it.
    auto* member = new CMobile(0x21, 400);
    member->AddToWorld(5, 5, 0);
    partyList.members[3].serial = 0x21;
    CStatusGump* bar = open<CStatusGump>(member, 1);
    member->Release();
    EXPECT_FALSE(CGumpManager::IsLive(bar));
    partyList.Clear();
}

// With rangeTracked off, RemoveFromWorld leaves the object in place. Release has to unlink it all
// the same, or the world list would keep a pointer to a released object.
TEST_F(PlacementTest, ObjectsNotRangeTrackedStayButAreStillUnlinkedWhenReleased)
{
    CDynamicObj* d = NewDynamicObj(0x40000030, kPlacementPlain, 0);
    d->AddToWorld(6, 6, 0);
    d->rangeTracked = false;
    d->RemoveFromWorld();
    EXPECT_TRUE(d->inWorld);
    d->Release();
    // The object is already released, so the loop compares addresses and does not read through d.
    for (CObj* o = WorldListHead(); o; o = o->worldNext)
        EXPECT_NE(o, d);
}

TEST_F(PlacementTest, ContainerWindowsFollowTheirContents)
{
    CContainerObj bag(0x40000300, kPlacementPlain, 0);
    bag.SetLocation(0, 0, 0);
    auto* win = open<kstest::ContainerWindowSpy>(0, 0, 60, &bag);
    bag.containerWindow = win;
    auto* inner = new kstest::ContainerWindowSpy(0, 0, 61, nullptr);
    inner->AddGump(win);
    // The size of a bag's picture (this world has no gump art to give it one).
    for (kstest::ContainerWindowSpy* g : {win, inner}) {
        g->width = 160;
        g->height = 120;
        g->RedrawMarked(); // the opening's picture
        // Zeroed after the opening's redraw, so that the counts below come from the item changes
        // alone.
        g->redrawCount = 0;
    }

    CDynamicObj* item = NewDynamicObj(0x40000301, kPlacementPlain, 0);
    ASSERT_TRUE(item->InsertIntoContainer(&bag, 10, 20, 0));
    EXPECT_EQ(win->lastRedrawnItem, item);
    // While this flag is set an insertion asks for no item redraw, so itemRedrawCount stays at the
    // 1 that the first item caused.
    CContainerGump::containerFillInProgress = 1;
    CDynamicObj* quiet = NewDynamicObj(0x40000302, kPlacementPlain, 0);
    ASSERT_TRUE(quiet->InsertIntoContainer(&bag, 0, 0, 0));
    CContainerGump::containerFillInProgress = 0;
    EXPECT_EQ(win->itemRedrawCount, 1);

    // Leaving marks the 3 x 2 art image at the item's place, in the window
    // and in the container window among its children, which rebuild it when
    // they are next updated or drawn.
    item->RemoveFromWorld();
    EXPECT_EQ(bag.contents, quiet);
    for (kstest::ContainerWindowSpy* g : {win, inner}) {
        // Removal alone draws nothing. The first RedrawMarked uses up the mark and the second
        // finds none, which gives a count of 1.
        EXPECT_EQ(g->redrawCount, 0);
        g->RedrawMarked();
        g->RedrawMarked();
        EXPECT_EQ(g->redrawCount, 1);
        // The item lay at 10, 20 and its art is 3 wide and 2 high, so the far edges are 10 + 3 =
        // 13 and 20 + 2 = 22, one past the last pixel.
        EXPECT_EQ(g->lastRedraw.left, 10);
        EXPECT_EQ(g->lastRedraw.top, 20);
        EXPECT_EQ(g->lastRedraw.right, 13);
        EXPECT_EQ(g->lastRedraw.bottom, 22);
    }
    // A destroyed item is no longer found by the windows that pointed at it.
    inner->item = item;
    item->Release();
    // The window's item is a handle, not a plain pointer, and it reads as null once the object is
    // destroyed.
    EXPECT_EQ(inner->item.Get(), nullptr);

    CContainerObj book(0x40000310, 3834, 0);
    CSpellbookGump* spells = open<CSpellbookGump>(&book);
    book.containerWindow = spells;
    CDynamicObj* scroll = NewDynamicObj(0x40000311, kPlacementPlain, 0);
    ASSERT_TRUE(scroll->InsertIntoContainer(&book, 0, 0, 0));
    spells->Update(); // the frame paints the book, once for its opening and the spell
    EXPECT_EQ(spells->redrawCount, 1);

    // Moving an item on repaints the window it leaves.
    ASSERT_TRUE(quiet->InsertIntoContainer(&book, 0, 0, 0));
    EXPECT_EQ(bag.contents, nullptr);
    win->RedrawMarked();
    // The count was 1 from the first item's removal; the item moving to the book adds the second.
    // The spellbook gains one in the same way, for the arrival.
    EXPECT_EQ(win->redrawCount, 2);
    spells->Update();
    EXPECT_EQ(spells->redrawCount, 2);
}

TEST_F(PlacementTest, BoardsAskForTheSummaryAndMessagesRemoveTheirLines)
{
    auto sock = std::make_unique<CClientSock>();
    // A global raw pointer to the local socket. It is set back to null as soon as the bytes are
    // checked, before the socket goes out of scope.
    CApp::pClientSock = sock.get();
    CContainerObj board(0x40000200, kPlacementPlain, 0);
    CBBGump* bb = open<CBBGump>(&board, "board");
    board.containerWindow = bb;
    CDynamicObj* msg = NewDynamicObj(0x40000201, kPlacementPlain, 0);
    ASSERT_TRUE(msg->InsertIntoContainer(&board, 0, 0, 0));
    // The insertion sends 12 bytes, the length that bytes two and three give as 0x000C. The
    // board's serial 0x40000200 and the message's 0x40000201 follow the 0x04, high byte first.
    const std::vector<uint8_t> expected = {0x71, 0x00, 0x0C, 0x04, 0x40, 0x00, 0x02, 0x00, 0x40, 0x00, 0x02, 0x01};
    EXPECT_EQ(std::vector<uint8_t>(sock->m_sendBuf, sock->m_sendBuf + sock->m_sendCount), expected);
    CApp::pClientSock = nullptr;

    // The line is a child of the board's window and is attached to the message, so removing the
    // message must close the line and leave the board open.
    auto* line = new CBBLineGump(msg, bb);
    msg->attachedWindows[0] = line;
    msg->RemoveFromWorld();
    EXPECT_FALSE(CGumpManager::IsLive(line));
    EXPECT_TRUE(CGumpManager::IsLive(bb));
    for (CGump* c = bb->firstChild; c; c = c->next)
        EXPECT_NE(c, static_cast<CGump*>(line));
    msg->Release();
}

TEST_F(PlacementTest, VendorStockTellsTheShopWindows)
{
    CMobile vendor(0x30, 400);
    auto* stock = new CContainerObj(0x40000400, 11000, 0);
    // The stock is a container worn on layer 26, the same layer number that ChangeBuyAmount is
    // given below.
    ASSERT_TRUE(stock->EquipOnLayer(&vendor, 26));
    CShopGump* selling = open<CShopGump>(0, 0, &vendor, std::vector<SellRecord>{});
    CShopGump* buying = open<CShopGump>(0, 0, &vendor, 1);
    // Painting what the openings left pending gives steady counts to compare with; otherwise the
    // first repaint would be mixed up with the insertion's.
    CGumpManager::Update(); // the frame paints the lists opened
    const int bought = buying->redrawCount, sold = selling->redrawCount;
    CDynamicObj* item = NewDynamicObj(0x40000401, kPlacementPlain, 0);
    item->amount = 5;
    ASSERT_TRUE(item->InsertIntoContainer(stock, 10, 0, 0));
    EXPECT_EQ(buying->redrawCount, bought) << "the list waits for the frame";
    CGumpManager::Update();
    EXPECT_EQ(buying->redrawCount, bought + 1);
    EXPECT_EQ(selling->redrawCount, sold) << "a sell list does not show the stock";

    buying->ChangeBuyAmount(26, 0x40000401, 3);
    ASSERT_EQ(buying->shoppingList.size(), 1u);
    item->RemoveFromWorld();
    EXPECT_EQ(stock->contents, nullptr);
    EXPECT_TRUE(buying->shoppingList.empty()) << "an item that leaves the stock leaves the shopping list";
    CGumpManager::Update();
    // One repaint for the arrival and one for the frame after it. The changed amount and the
    // removal fall in the same frame and cost a single repaint.
    EXPECT_EQ(buying->redrawCount, bought + 2);
    item->Release();
    // The windows are deleted while the vendor, a local object, still exists.
    delete selling;
    delete buying;
}

// Here 0x40 stands for war mode and 0x80 for hidden. Windows close when the hidden bit goes from
// off to on, not whenever it is set.
TEST_F(PlacementTest, AHiddenMobileClosesItsGumpsAndWarModeFollowsTheFlags)
{
    CMobile m(0x40, 400);
    CStatusGump* bar = open<CStatusGump>(&m, 0);
    m.SetStatusFlags(0x40);
    EXPECT_EQ(m.warMode, 1);
    EXPECT_TRUE(CGumpManager::IsLive(bar));
    // 0xC0 is 0x40 and 0x80 together: the mobile stays at war and becomes hidden, which closes the
    // bar.
    m.SetStatusFlags(0xC0);
    EXPECT_FALSE(CGumpManager::IsLive(bar));
    EXPECT_EQ(m.statusFlags, 0xC0);
    CStatusGump* again = open<CStatusGump>(&m, 0);
    m.SetStatusFlags(0x80); // hidden already
    EXPECT_TRUE(CGumpManager::IsLive(again));
    EXPECT_EQ(m.warMode, 0);

    // Made with 402 instead of 400, this mobile stays out of war mode even with the 0x40 flag set.
    CMobile ghost(0x41, 402);
    ghost.SetStatusFlags(0x40);
    EXPECT_EQ(ghost.warMode, 0);
    // The player's own status bar stays open when the player is hidden.
    CPlayerMobile player(0x42, 400);
    CStatusGump* own = open<CStatusGump>(&player, 0);
    player.SetStatusFlags(0x80);
    EXPECT_TRUE(CGumpManager::IsLive(own));
    CDynamicObj item(0x40000043, kPlacementPlain, 0);
    item.SetStatusFlags(0x20);
    EXPECT_EQ(item.statusFlags, 0x20);
}

// The player's light is added to a global level on entering the world and taken out on leaving.
// The radar's mark shows whether a call changed that level.
TEST_F(PlacementTest, PersonalLightCountsOnlyWhileThePlayerIsInTheWorld)
{
    CRadarGump* radar = open<CRadarGump>(0, 0, CRadarGump::kSmallArt);
    // Take() reports the mark and clears it, so the opening's own mark cannot be mistaken for one
    // made by a light change.
    ASSERT_TRUE(radar->imageMark.Take()) << "an opening leaves the image to the next frame";
    CPlayerMobile player(0x50, 400);
    player.SetPersonalLight(5);
    EXPECT_EQ(lightLevelPersonal, 0);
    EXPECT_EQ(player.personalLight, 5);
    player.AddToWorld(5, 5, 0);
    EXPECT_EQ(lightLevelPersonal, 5);
    EXPECT_TRUE(radar->imageMark.Take()) << "the radar's next frame rebuilds its image";
    // Adding the player again must not add the light twice: the level stays at 5 and does not
    // become 10.
    player.AddToWorld(6, 5, 0); // a move counts once
    EXPECT_EQ(lightLevelPersonal, 5);
    EXPECT_FALSE(radar->imageMark.Marked());
    // The new value replaces the old one in the level, so 5 becomes 2 and not 7.
    player.SetPersonalLight(2);
    EXPECT_EQ(lightLevelPersonal, 2);
    EXPECT_TRUE(radar->imageMark.Take());
    player.SetPersonalLight(2);
    EXPECT_FALSE(radar->imageMark.Marked());
    player.RemoveFromWorld();
    EXPECT_EQ(lightLevelPersonal, 0);
    player.SetPersonalLight(7);
    EXPECT_EQ(lightLevelPersonal, 0);

    // For a mobile that is not the player the call is ignored, and not even its own field changes.
    CMobile other(0x51, 400);
    other.AddToWorld(5, 6, 0);
    other.SetPersonalLight(4);
    EXPECT_EQ(other.personalLight, 0);
    EXPECT_EQ(lightLevelPersonal, 0);
}

// The program's own start-up wiring carries the placement calls up to the
// bubbles and windows.
TEST_F(PlacementTest, TheProgramsWiringCarriesBubblesAndWindowClosing)
{
    // Drops the links made in SetUp, so that what works below works through WiredProgram.
    ResetLinks();
    kstest::WiredProgram wired;
    CObj* o = NewStaticObj(kPlacementPlain);
    CBarkGump* b = o->AddOverheadText("hello", 0, 3, nullptr, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(o->OverheadTexts(), std::vector<CBarkGump*>{b});
    o->DeleteOverheadTexts();
    EXPECT_FALSE(CGumpManager::IsLive(b));
    EXPECT_TRUE(o->OverheadTexts().empty());
    o->Release();

    CMobile m(0x60, 400);
    CStatusGump* bar = open<CStatusGump>(&m, 0);
    m.SetStatusFlags(0x80);
    EXPECT_FALSE(CGumpManager::IsLive(bar));
}

// Unwired, the calls make no bubble and close nothing, and each missing side
// is named once in the report.
TEST_F(PlacementTest, UnwiredPlacementMakesNothingAndSaysSoOnce)
{
    ResetLinks();
    // Each missing side is reported once, so reports made by earlier tests have to be forgotten
    // for the counts below to come to 1.
    ResetUnavailableReports();
    kstest::ReportCapture report;
    CObj* o = NewStaticObj(kPlacementPlain);
    // Adding and setting a bubble both fail for the same missing side, yet the report names it a
    // single time.
    EXPECT_EQ(o->AddOverheadText("a", 0, 3, nullptr, 0), nullptr);
    EXPECT_EQ(o->SetOverheadText("b", 0, 3, nullptr), nullptr);
    EXPECT_TRUE(o->OverheadTexts().empty());
    o->DeleteOverheadTexts(); // no bubbles: nothing to ask for
    o->Release();

    CMobile m(0x61, 400);
    CStatusGump* bar = open<CStatusGump>(&m, 0);
    m.SetStatusFlags(0x80);
    // Clearing the flag lets the next call turn hidden on a second time, so closing is asked for
    // twice and still reported once.
    m.SetStatusFlags(0x00);
    m.SetStatusFlags(0x80);
    EXPECT_TRUE(CGumpManager::IsLive(bar));
    EXPECT_EQ(report.count("'the placement's bubbles' is not available yet."), 1);
    EXPECT_EQ(report.count("'the placement's windows' is not available yet."), 1);
    // Nothing closed the bar, so it is deleted here, before the mobile it belongs to goes out of
    // scope.
    delete bar;
}

} // namespace
