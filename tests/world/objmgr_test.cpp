/*
 * Exercises the object manager from outside: updates are fed in by serial, the movement tick is
 * run, and the objects, lists and bytes waiting to be sent are read back. One fixture gives a bare
 * world with tile data and a map; the other adds a player, a client socket and a clock the tests
 * advance by hand. HandleMove and AddToContainer make or change objects, FindObject looks them up,
 * and UpdateMovement walks queued steps, drops what is out of range and starts idle animations.
 * Nearly all of this state is static, so the fixtures wire the links first and undo them last. Two
 * long pseudo-random runs compare the quick look-ups with plain models after every step.
 */
#include "core/unavailable.h"
#include "app/linkregistry.h"
#include "app/wiring_objects.h"
#include "app/wiring_placement.h"
#include "app/wiring_world.h"
#include "world/objmgr.h"

#include "gumps/bark.h"
#include "core/bounds.h"
#include "core/app.h"
#include "world/map.h"

#include "support/world_check.h"
#include "support/world_fixture.h"
#include "support/multi_writer.h"
#include "world/multcli.h"
#include "world/objects.h"
#include "world/placement.h"
#include "world/tiledata.h"
#include "world/walk.h"

#include "gumps/gump.h"
#include "gumps/gumpmgr.h"
#include "wire/clientsock.h"
#include "os/clock.h"
#include "os/message_box.h"
#include "render/graphic.h"
#include "support/report_capture.h"
#include "windows/party.h"
#include "windows/trade.h"
#include "world/journal.h"

#include "gumps/mouse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

namespace {

// Gives each test a wired world model and an empty death table. A test loads its own map and tile
// data through the world member, because several need tile entries in place before the map is
// loaded.
class ObjMgrTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The links are set before any object is made, and ResetLinks in TearDown takes them away
        // again, so no test runs on wiring left by the one before.
        WireWorldModelLinks();
        WirePlacementLinks();
        // The table is static and outlives the fixture. It is emptied on both sides of a test
        // because row numbers and counts are compared with exact values.
        DeathTable::Clear();
    }
    void TearDown() override
    {
        DeathTable::Clear();
        ResetLinks();
    }
    // A member of the fixture is destroyed after TearDown, so the tile data and map still exist
    // while the table is cleared and the links are reset.
    kstest::WorldFixture world;
};

TEST_F(ObjMgrTest, TopZIsTheLandMeanThenTheTallestShownObject)
{
    // The 4 before the name is the crate's height: placed at z 1 below, its top is at 1 + 4 = 5.
    world.tiles.item(100, {0, 0, 0, 0, 0, 0, 0, 4, "crate"});
    kstest::MapWriter map(2);
    // The cell itself is at height 0, its east neighbour at 2 and its south neighbour at 5. The
    // expected 3 is (2 + 5) / 2 rounded down, not the height of the cell.
    map.cell(10, 10, 3, 0).cell(11, 10, 3, 2).cell(10, 11, 3, 5);
    world.load(map);
    CPlayerMobile player(0x1, 400); // statics show only while there is a player
    // The player lives on the stack here. Its destructor clears CApp::pPlayer, so the static
    // pointer does not outlast the test.
    CApp::pPlayer = &player;
    EXPECT_EQ(CObjectManager::GetTopZAt(10, 10), 3);

    CObj* crate = NewStaticObj(100);
    crate->AddToWorld(10, 10, 1);
    EXPECT_EQ(CObjectManager::GetTopZAt(10, 10), 5);
    crate->RemoveFromDrawList(); // hidden objects do not count
    EXPECT_EQ(CObjectManager::GetTopZAt(10, 10), 3);
    // Leaving the draw list hides the crate but does not free it, so it still has to be released.
    crate->Release();
}

TEST_F(ObjMgrTest, DeathRowsTurnTheCorpseAndReleaseTheDyingMobile)
{
    world.load(kstest::MapWriter(1));
    auto* mob = new CMobile(0x50, 400);
    // 0x0B has a bit set above the three direction bits. 0x0B & 7 is 3, so the corpse must end
    // with 0x80 | 3 = 0x83 and the extra bit must be dropped.
    mob->direction = 0x0B;
    // Dying changes the serial from 0x50 to 0x80000050 and writes the row that ties the mobile to
    // corpse 0x40000050. It is row 0, which is what AddDeathRow answers for a corpse already
    // listed.
    mob->StartDeath(0x40000050, 0);
    EXPECT_EQ(CObjectManager::AddDeathRow(0x40000050, 0x80000050, 1, 1), 0); // existing row
    // A zero corpse serial names no corpse, so this row is found by its mobile alone.
    EXPECT_TRUE(CObjectManager::IsInDeathTable(0, 0x80000050));
    EXPECT_FALSE(CObjectManager::IsInDeathTable(0x40000099, 0x99));

    // Constructing the corpse is enough to make it findable by serial; it is not put into the
    // world, and so the test deletes it by hand.
    auto* corpse = new CCorpse(0x40000050, 0x2006);
    EXPECT_EQ(CObjectManager::FindDeathCorpse(0x80000050), corpse);
    EXPECT_EQ(CObjectManager::FindObject(0x40000050), corpse);

    const int mobiles = MobileCount();
    // The row is named by its corpse only. Removing it turns the corpse and releases the dying
    // mobile, so mob must not be touched after this line.
    CObjectManager::RemoveDeathRow(0x40000050, 0, false);
    EXPECT_EQ(corpse->direction, 0x83); // no fall: 0x80 | direction & 7
    EXPECT_EQ(MobileCount(), mobiles - 1);
    EXPECT_EQ(CObjectManager::FindObject(0x80000050), nullptr);
    EXPECT_EQ(DeathTable::Count(), 0);
    // Unknown serials change nothing.
    CObjectManager::RemoveDeathRow(0x1234, 0x5678, false);
    delete corpse;
}

// The death table through a long run of deaths, repeats and removals of a
// few mobiles: after every change each look-up agrees with the rows kept in
// their order, and a row once found stays where it is while others come and go.
TEST_F(ObjMgrTest, TheDeathTableAgreesWithItsRowsInOrderThroughEveryChange)
{
    DeathTable::Clear();
    std::vector<DeathRow> rows; // what the table must hold, in order
    // Drops the top bit, so the living and the dying serial of a mobile count as one: 0x10 and
    // 0x80000010 both give 0x10.
    auto key = [](uint32_t serial) { return serial & 0x7FFFFFFF; };
    // Add answers in three ways: the new number of rows when a row is added, the index of the
    // existing row for a known corpse, and -1 when the table is full. This first row has mobile
    // key 1, outside the 0x10 to 0x16 drawn below, so no removal by mobile reaches it.
    ASSERT_EQ(DeathTable::Add(0x40000001, 0x80000001, 3, 1), 1);
    rows.push_back({0x40000001, 0x80000001, 3, 1});
    const DeathRow* kept = DeathTable::FindCorpse(0x40000001); // its mobile is never taken below

    // Corpse serials only count upwards, also after a refused add, so a new death cannot repeat a
    // corpse by accident; repeats are made on purpose by operation 2. The fixed seed makes a
    // failing step number repeatable.
    uint32_t seed = 12345, corpse = 0x40000100;
    // The low bits of a generator like this repeat after short runs, so the draws use the number
    // shifted right by eight.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (int step = 0; step < 4000; ++step) {
        const uint32_t r = next() >> 8;
        // Seven mobiles, each named with or without the top bit, so that rows pile up under one
        // key in both forms.
        const uint32_t mobile = (0x10 + r % 7) | (r & 0x100 ? 0x80000000u : 0);
        // After the opening run of adds, 0 and 1 add a row, 2 repeats a listed corpse, 3 takes
        // rows by corpse and mobile, and 4 removes rows by mobile alone.
        const int op = step < 1100 ? 0 : static_cast<int>((r >> 9) % 5); // first up to the bound
        if (op <= 1) { // a new death
            const int got = DeathTable::Add(corpse, mobile, static_cast<uint8_t>(step & 7), step & 1);
            // A full table refuses the row and the model is left as it was; the count check at the
            // end of the step would show a row that slipped in.
            if (rows.size() >= static_cast<size_t>(bounds::kDeathRows)) {
                EXPECT_EQ(got, -1);
            } else {
                rows.push_back({corpse, mobile, static_cast<uint8_t>(step & 7), step & 1});
                EXPECT_EQ(got, static_cast<int>(rows.size()));
            }
            ++corpse;
        } else if (op == 2 && rows.size() > 1) { // a corpse that has its row already
            // The existing index comes back and the offered mobile 0x99 is ignored. With only the
            // first row left this branch is skipped, and the step becomes a removal by mobile.
            const size_t i = 1 + (r >> 12) % (rows.size() - 1);
            EXPECT_EQ(DeathTable::Add(rows[i].corpseSerial, 0x99, 0, 0), static_cast<int>(i));
        } else { // a row's corpse, or every row of a mobile, goes
            // The draw starts at row 1 so that the row behind the kept pointer is not taken. Zero
            // means no corpse is named, and then only the mobile decides.
            const uint32_t byCorpse =
                op == 3 && rows.size() > 1 ? rows[1 + (r >> 12) % (rows.size() - 1)].corpseSerial : 0;
            std::vector<DeathRow> taken, left;
            for (const DeathRow& row : rows) {
                // Either match is enough, so a single call can take one row by its corpse and
                // several others by their mobile. Splitting in one pass keeps both halves in table
                // order.
                const bool names =
                    (byCorpse && row.corpseSerial == byCorpse) || key(row.mobileSerial) == key(mobile);
                (names ? taken : left).push_back(row);
            }
            rows = left;
            // byCorpse is zero for this operation, so the model above has removed the same rows by
            // mobile key alone.
            if (op == 4) {
                DeathTable::RemoveMobile(mobile);
            } else {
                const std::vector<DeathRow> got = DeathTable::Take(byCorpse, mobile);
                // This must stop the test, since the loop below indexes both vectors by one size.
                ASSERT_EQ(got.size(), taken.size()) << step;
                for (size_t i = 0; i < got.size(); ++i)
                    EXPECT_EQ(got[i].corpseSerial, taken[i].corpseSerial) << step;
            }
        }
        ASSERT_EQ(DeathTable::Count(), static_cast<int>(rows.size())) << step;
        for (uint32_t m = 0x10; m < 0x17; ++m) {
            // Asked with the top bit set, while the rows hold either form. When a mobile has
            // several rows, the answer must be the earliest one still in the table.
            const DeathRow* first = DeathTable::FindMobile(m | 0x80000000u);
            const auto model = std::find_if(rows.begin(), rows.end(), [&](const DeathRow& row) {
                return key(row.mobileSerial) == m;
            });
            ASSERT_EQ(first != nullptr, model != rows.end()) << step;
            if (first) {
                EXPECT_EQ(first->corpseSerial, model->corpseSerial) << step;
            }
            // The same question without the top bit, and with zero for the corpse, must agree with
            // the look-up above.
            EXPECT_EQ(DeathTable::Names(0, m), first != nullptr) << step;
        }
        // Looking up every corpse is by far the longest check, so it is made on one step in 97;
        // the cheaper checks run on each step.
        if (step % 97 == 0) {
            for (const DeathRow& row : rows) {
                const DeathRow* found = DeathTable::FindCorpse(row.corpseSerial);
                ASSERT_NE(found, nullptr) << step;
                EXPECT_EQ(found->mobileSerial, row.mobileSerial) << step;
            }
        }
        // Reads through the pointer taken before the first step. Storage that moved its rows while
        // growing or removing would break this, and code that holds a row pointer across changes
        // relies on it.
        EXPECT_EQ(kept->direction, 3) << step;
    }
    DeathTable::Clear();
}

// The low fourteen bits are the hue number and the top two are flags. A number of 3000 or more
// becomes 1 with both flags kept, so 0xC000 | 0x3FFF gives 0xC001. A number of 0 keeps only
// 0x8000, so 0x4000 gives 0. The pair 2999 and 3000 marks the limit.
TEST_F(ObjMgrTest, HueNormalisation)
{
    struct Case {
        uint16_t in, out;
    } cases[] = {{0, 0}, {0x8000, 0x8000}, {0x4000, 0}, {5, 5}, {2999, 2999}, {3000, 1}, {0x8000 | 3500, 0x8001},
                 {0xC000 | 0x3FFF, 0xC001}};
    for (const Case& c : cases)
        EXPECT_EQ(CObjectManager::NormalizeHue(c.in), c.out) << c.in;
}

// The map wraps at 5120 cells across and 4096 down. With the centre at x 10, cell 5110 becomes
// 5110 - 5120 = -10; with the centre at 5110, cell 5 becomes 5 + 5120 = 5125. In the last case the
// centre is too far from the edge, and nothing changes.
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
        // Both coordinates are changed in place and each axis is judged on its own: in the first
        // case x moves and y stays 20.
        CObjectManager::AdjustForSeam(&x, &y);
        EXPECT_EQ(x, c.ex) << c.cx << " " << c.x;
        EXPECT_EQ(y, c.ey) << c.cy << " " << c.y;
    }
    // An item sent across the seam lands beside the centre.
    MapManager::centerX = MapManager::centerY = 5;
    CObjectManager::HandleMove(0x40000001, 100, 0, 1, 5110, 8, 0, 0, 0, 0);
    CObj* item = CObjectManager::FindObject(0x40000001);
    ASSERT_NE(item, nullptr);
    // The item keeps the negative coordinate, 5110 - 5120. Code that compares places with the
    // centre depends on this; put back to 5110, the item would count as far out of range.
    EXPECT_EQ(item->locX, -10);
    item->Release();
}

TEST_F(ObjMgrTest, MobileUpdatesQueueMovesAndTheFifthJumps)
{
    world.load(kstest::MapWriter(1));
    MapManager::centerX = MapManager::centerY = 20;
    // After the art and one more value the arguments are amount, x, y, z and direction. A serial
    // with no object makes one, placed directly with nothing queued.
    CObjectManager::HandleMove(0x77, 400, 0, 0, 20, 20, 0, 2, 0, 0);
    auto* m = static_cast<CMobile*>(CObjectManager::FindObject(0x77));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->pendingCount, 0); // the same state as it was made with
    CObjectManager::HandleMove(0x77, 400, 0, 0, 20, 20, 0, 2, 0, 0);
    EXPECT_EQ(m->pendingCount, 0);
    for (int i = 1; i <= 4; ++i) {
        // Each repeat must be compared with the newest queued state, not with where the mobile
        // stands: no tick runs here, so it is still at x 20 while the repeat says 20 + i.
        CObjectManager::HandleMove(0x77, 400, 0, 0, 20 + i, 20, 0, 2, 0, 0);
        if (i < 4) // with four pending any update jumps
            CObjectManager::HandleMove(0x77, 400, 0, 0, 20 + i, 20, 0, 2, 0, 0); // repeats add nothing
        EXPECT_EQ(m->pendingCount, i);
    }
    EXPECT_EQ(m->pendingCount, 4);
    // New moves go to the end, so index 3 holds the fourth one, 20 + 4.
    EXPECT_EQ(m->pending[3].x, 24);
    // The queue holds four moves. One more update empties it and puts the mobile at the newest
    // place at once, so a mobile that has fallen behind does not replay old steps.
    CObjectManager::HandleMove(0x77, 400, 0, 0, 30, 22, 5, 4, 0, 0);
    EXPECT_EQ(m->pendingCount, 0);
    EXPECT_EQ(m->locX, 30);
    EXPECT_EQ(m->locY, 22);
    EXPECT_EQ(m->z, 5);
    EXPECT_EQ(m->direction, 4);
    EXPECT_EQ(m->framesLeft, 1);
    delete m;
}

// A full step is 44 pixels along one screen axis or 22 on both, scaled by frames left over frames
// per cell and cut towards zero. Direction 0 with 3 of 4 frames gives 22 * 3 / 4 = 16; direction 5
// with 1 of 3 gives 44 / 3 = 14, negated. Zero moves per tile counts as one, hence 44 * 2 = 88 in
// the last case.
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
    // The first count is used when the flag passed to MovesPerTile is false, the second when it is
    // true.
    CObjectManager::SetMovesPerTile(401, 4, 2);
    EXPECT_EQ(CObjectManager::MovesPerTile(401, false, 0), 4);
    EXPECT_EQ(CObjectManager::MovesPerTile(401, true, 0), 2);
    // The last argument lengthens the step: 33 adds 6 frames to the 4. With 22 in a later test it
    // adds 4 frames to 8, and both fit two frames for every 11.
    EXPECT_EQ(CObjectManager::MovesPerTile(401, false, 33), 10);
    // Zero and negative counts are read back as 1, so callers can divide by the result.
    CObjectManager::SetMovesPerTile(402, 0, -3);
    EXPECT_EQ(CObjectManager::MovesPerTile(402, false, 0), 1);
    EXPECT_EQ(CObjectManager::MovesPerTile(402, true, 0), 1);
    EXPECT_EQ(CObjectManager::MovesPerTile(5000, false, 0), CObjectManager::MovesPerTile(50, false, 0));
}

TEST_F(ObjMgrTest, AZeroMovesPerTileShowsItsBoxOnceInTheRun)
{
    std::vector<os::BoxRequest> boxes;
    // The hook answers in place of a real message box, which would stop the run until someone
    // clicked it.
    os::SetMessageBoxHook([&](const os::BoxRequest& r) {
        boxes.push_back(r);
        return os::BoxAnswer::Ok;
    });
    // The box is shown once for the whole run, and an earlier test may have used that up with a
    // zero count of its own, so the record is reset first.
    CObjectManager::ResetZeroMovesReport();
    CObjectManager::SetMovesPerTile(403, 0, 0);
    EXPECT_EQ(CObjectManager::MovesPerTile(403, false, 0), 1);
    EXPECT_EQ(CObjectManager::MovesPerTile(403, true, 0), 1);
    // The hook refers to the local vector, so it is removed before anything can end the test; the
    // ASSERT below returns early when it fails.
    os::SetMessageBoxHook(nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "MovesPerTile()==0");
    EXPECT_EQ(boxes[0].caption, "UpdateMovement:");
}

// The frames per cell are the ones the install's animation info gives each body.
TEST_F(ObjMgrTest, MovesPerTileComeFromTheLoadedAnimationInfo)
{
    // Each body has two bytes: at 2 * body the count for the false flag, and right after it the
    // count for the true one.
    std::vector<uint8_t> info(2 * GraphicManager::kAnimInfoBodies, 0);
    info[2 * 400] = 6;
    info[2 * 400 + 1] = 3;
    info[2 * 401] = 8;
    info[2 * 401 + 1] = 4;
    GraphicManager::LoadAnimInfo(info.data(), info.size());
    EXPECT_EQ(CObjectManager::MovesPerTile(400, false, 0), 6);
    EXPECT_EQ(CObjectManager::MovesPerTile(400, true, 0), 3);
    EXPECT_EQ(CObjectManager::MovesPerTile(401, false, 22), 12);
    EXPECT_EQ(CObjectManager::MovesPerTile(5, false, 0), 1); // a zero pair counts as one frame
    // The table is static, so the counts loaded here would otherwise stay for the tests that
    // follow.
    GraphicManager::LoadAnimInfo(nullptr, 0);                // back to the defaults
    EXPECT_EQ(CObjectManager::MovesPerTile(401, false, 0), 4);
}

TEST_F(ObjMgrTest, PendingMovesAreWalkedFrameByFrame)
{
    world.load(kstest::MapWriter(1));
    MapManager::centerX = MapManager::centerY = 20;
    // Set explicitly because the expected offsets depend on it: after the first of four frames, 3
    // are left.
    CObjectManager::SetMovesPerTile(400, 4, 2);
    CObjectManager::HandleMove(0x78, 400, 0, 0, 20, 20, 0, 0, 0, 0);
    auto* m = static_cast<CMobile*>(CObjectManager::FindObject(0x78));
    ASSERT_NE(m, nullptr);
    CObjectManager::HandleMove(0x78, 400, 0, 0, 20, 19, 0, 0, 0, 0); // north-east on screen
    // The first tick already gives the mobile its new cell. The part of the step still to be shown
    // is kept in framesLeft and the offsets, here 22 * 3 / 4 = 16 on both axes, and three more
    // ticks bring them to zero.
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
    // The Container flag makes the update create a container object, which the casts to
    // CContainerObj below rely on.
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
    // Putting an object into a container releases whatever had its serial before. The loop check
    // therefore has to come before that release, and the unchanged pointers show that neither bag
    // was replaced.
    EXPECT_EQ(CObjectManager::FindObject(0x40000010), outer);
    EXPECT_EQ(CObjectManager::FindObject(0x40000011), inner);
    EXPECT_EQ(inner->owner, outer);
    EXPECT_EQ(outer->owner, nullptr);
    outer->Release();
    // A container takes its contents with it when it is released, so inner is no longer valid
    // here.
    EXPECT_EQ(CObjectManager::FindObject(0x40000011), nullptr);
}

// The object a walk of the dynamic-object list finds, the player first: what
// the look-up by serial must answer.
CObj* FoundByTheList(uint32_t serial)
{
    if (CApp::pPlayer && CApp::pPlayer->serial == serial)
        return CApp::pPlayer;
    for (CDynamicObj* d = DynamicListHead(); d; d = d->dynNext)
        if (d->serial == serial)
            return d;
    return nullptr;
}

// The loose objects (no owner, or mobiles) as the tick's walk finds them,
// and as a walk of the whole dynamic list does.
std::set<CDynamicObj*> LooseByTheLooseList()
{
    std::set<CDynamicObj*> out;
    // The filter is applied to this list too, so the comparison allows the loose list to hold
    // owned objects, which the tick skips. What it does not allow is a loose object that the list
    // lacks.
    for (CDynamicObj* d = LooseListHead(); d; d = d->looseNext)
        if (!d->owner || d->IsMobile())
            out.insert(d);
    return out;
}

std::set<CDynamicObj*> LooseByTheList()
{
    std::set<CDynamicObj*> out;
    for (CDynamicObj* d = DynamicListHead(); d; d = d->dynNext)
        if (!d->owner || d->IsMobile())
            out.insert(d);
    return out;
}

// Objects made, put into containers (which releases what had the serial),
// released with or without what they hold, taken by the range, made again in
// a released one's pool slot, renamed by a death and released all together:
// after every step the look-up agrees with the walk of the list, and the
// world is whole.
TEST_F(ObjMgrTest, FindingBySerialAndTheLooseListAgreeWithAWalkOfTheListThroughEveryChange)
{
    constexpr int kIndexBag = 200, kIndexGem = 100;
    world.tiles.item(kIndexBag, {TileFlag::Container, 0, 0, 0, 0, 0, 0, 0, "bag"});
    world.tiles.item(kIndexGem, {0, 0, 0, 0, 0, 0, 0, 0, "gem"});
    world.load(kstest::MapWriter(1));
    MapManager::centerX = MapManager::centerY = 20;
    // Only 24 item and 8 mobile serials are used over 4000 steps, so the same ones are made,
    // released and made again many times.
    std::vector<uint32_t> items, mobiles, all;
    for (uint32_t i = 0; i < 24; ++i)
        items.push_back(0x40000100 + i);
    for (uint32_t i = 0; i < 8; ++i)
        mobiles.push_back(0x100 + i);
    for (uint32_t s : items)
        all.push_back(s);
    // A mobile is looked up under both of its serials, since a death moves it from one to the
    // other.
    for (uint32_t s : mobiles) {
        all.push_back(s);
        all.push_back(s | 0x80000000u);
    }
    uint32_t seed = 7;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int step = 0; step < 4000; ++step) {
        const bool mobile = next(4) == 0;
        const uint32_t serial = mobile ? mobiles[next(8)] : items[next(24)];
        // The art is drawn anew each time, so an item known as a bag can be updated as a gem and
        // the other way round.
        const int art = mobile ? 400 : next(2) ? kIndexBag : kIndexGem;
        // The draw is free on purpose: the container may not exist, may be a gem, a mobile or the
        // object itself, or may already lie inside the object.
        const uint32_t container = next(3) ? items[next(24)] : mobiles[next(8)];
        switch (next(8)) {
        case 0:
        case 1:
            CObjectManager::HandleMove(serial, art, 0, 1, 18 + static_cast<int>(next(5)), 20, 0, 0, 0, 0);
            break;
        case 2:
        case 3:
            CObjectManager::AddToContainer(serial, art, 0, 1, 5, 5, container, 0);
            break;
        case 4:
            if (CObj* o = CObjectManager::FindObject(serial))
                o->Release();
            break;
        case 5: // out of range: released at once
            CObjectManager::HandleMove(serial, art, 0, 1, 90, 20, 0, 0, 0, 0);
            break;
        case 6:
            // A mobile dies only while no other object has the dying serial. With two holders the
            // list walk and the look-up could rightly give different answers, because the look-up
            // prefers the last to take a serial and the walk the first in the list. The next test
            // covers that case.
            if (CMobile* m = CObjectManager::FindMobile(serial); m && !CObjectManager::FindObject(serial | 0x80000000u))
                m->StartDeath(0, 0);
            break;
        default:
            // Comes up in about one step in 320, so the run sees roughly a dozen full releases and
            // goes on building in the emptied world after each.
            if (next(40) == 0) {
                CObjectManager::ReleaseAllObjects();
            } else if (CMobile* m = CObjectManager::FindMobile(mobiles[next(8)]); m && next(2)) {
                CObj* o = CObjectManager::FindObject(items[next(24)]);
                // Layers 1 to 3 only, so that items often meet one already worn. One draw in four
                // empties the layer instead.
                if (o && !o->IsMobile()) // worn, or the layer emptied
                    m->SetLayerItem(1 + static_cast<int>(next(3)), next(4) ? static_cast<CDynamicObj*>(o) : nullptr);
            }
            break;
        }
        // The checks assert rather than expect: once the look-up and the list disagree, later
        // steps would only add noise to the first failing step number.
        for (uint32_t s : all)
            ASSERT_EQ(CObjectManager::FindObject(s), FoundByTheList(s)) << "step " << step << " serial " << s;
        ASSERT_EQ(LooseByTheLooseList(), LooseByTheList()) << "step " << step;
        // Comparing with an empty list, instead of testing for emptiness, makes a failure print
        // the faults themselves.
        ASSERT_EQ(kstest::WorldFaults(), std::vector<std::string>{}) << "step " << step;
    }
    // There is no player in this test, so every serial must be free afterwards.
    CObjectManager::ReleaseAllObjects();
    for (uint32_t s : all)
        EXPECT_EQ(CObjectManager::FindObject(s), nullptr);
}

// Of two objects given one serial, the one that took it last is found, and
// once it goes the other.
TEST_F(ObjMgrTest, OfTwoObjectsSharingASerialTheLastToTakeItIsFound)
{
    world.load(kstest::MapWriter(1));
    MapManager::centerX = MapManager::centerY = 20;
    CObjectManager::HandleMove(0x200, 400, 0, 0, 20, 20, 0, 0, 0, 0);
    CMobile* first = CObjectManager::FindMobile(0x200);
    ASSERT_NE(first, nullptr);
    // The mobile is now known as 0x80000200, and 0x200 is free for another.
    first->StartDeath(0, 0);
    // This update names the dying serial and must reach the mobile that exists, not make a second
    // one.
    CObjectManager::HandleMove(0x80000200, 400, 0, 0, 21, 20, 0, 0, 0, 0);
    EXPECT_EQ(CObjectManager::FindObject(0x80000200), first);
    CObjectManager::HandleMove(0x200, 400, 0, 0, 22, 20, 0, 0, 0, 0);
    CMobile* second = CObjectManager::FindMobile(0x200);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, first);
    // Now two objects hold 0x80000200. An index with room for one object per serial would lose the
    // first when the second goes; here the first must come back into view.
    second->StartDeath(0, 0);
    EXPECT_EQ(CObjectManager::FindObject(0x200), nullptr);
    EXPECT_EQ(CObjectManager::FindObject(0x80000200), second);
    second->Release();
    EXPECT_EQ(CObjectManager::FindObject(0x80000200), first);
    first->Release();
    EXPECT_EQ(CObjectManager::FindObject(0x80000200), nullptr);
}

TEST_F(ObjMgrTest, SavedBubblesReturnWithinFourSeconds)
{
    world.load(kstest::MapWriter(1));
    MapManager::centerX = MapManager::centerY = 20;
    // Four seconds are still in time and five are too late. One call of ExpireOverheadTexts stands
    // for one second.
    for (int wait : {4, 5}) {
        CObjectManager::HandleMove(0x40000020, 100, 0, 1, 20, 20, 0, 0, 0, 0);
        CObj* o = CObjectManager::FindObject(0x40000020);
        ASSERT_NE(o, nullptr);
        o->AddOverheadText("hello", 33, 3, nullptr, 0);
        // The bubbles are copied while the object still exists, since Release takes its own away.
        CObjectManager::SaveOverheadTexts(o);
        o->Release();
        for (int s = 0; s < wait; ++s)
            CObjectManager::ExpireOverheadTexts();
        // Making an object with the same serial is what brings a saved bubble back; there is no
        // separate call for it.
        CObjectManager::HandleMove(0x40000020, 100, 0, 1, 20, 20, 0, 0, 0, 0);
        o = CObjectManager::FindObject(0x40000020);
        ASSERT_NE(o, nullptr);
        ASSERT_EQ(o->OverheadTexts().size(), wait == 4 ? 1u : 0u) << wait;
        if (wait == 4) {
            EXPECT_EQ(o->OverheadTexts()[0]->Text(), "hello");
        }
        o->Release();
        // Nothing is left in either case: after four seconds the bubble was handed back to the
        // object, after five it had expired.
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
    CDynamicObj* bank = NewDynamicObj(0x40000097, 100, 0);
    CDynamicObj* restock = NewDynamicObj(0x40000096, 100, 0);
    // Three layers that a reset must all clear, so that nothing worn in the old world stays on a
    // player who is kept.
    ASSERT_TRUE(ring->EquipOnLayer(player, 8));
    ASSERT_TRUE(bank->EquipOnLayer(player, 29));
    ASSERT_TRUE(restock->EquipOnLayer(player, 26));

    auto* house = new CDynamicObj(0x40000090, 0, 0);
    // The second and third numbers of an entry are its x and y offset from the house, so the
    // pieces come to stand at (20, 20), (21, 20) and (20, 21).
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
    for (int layer = 0; layer < CMobile::kLayers; ++layer)
        EXPECT_EQ(player->LayerItem(layer), nullptr) << layer; // the bank box of the old shard too
    EXPECT_EQ(CObjectManager::FindObject(0x40000097), nullptr);
    // Only the three worn items came from the dynamic pool; the house was made with new. A
    // difference of exactly three means each was given back once.
    EXPECT_EQ(DynamicPoolStats().inUse, dynInUse - 3);

    // A player out of the world (a reset before its position came) loses its layers too.
    CDynamicObj* again = NewDynamicObj(0x40000095, 100, 0);
    ASSERT_TRUE(again->EquipOnLayer(player, 29));
    CObjectManager::ReleaseAllObjects();
    EXPECT_EQ(player->LayerItem(29), nullptr);
    // The reset leaves the player itself alone, so the test still owns it; its destructor clears
    // the static pointer.
    delete player;
    EXPECT_EQ(CApp::pPlayer, nullptr);
}

// ---------------------------------------------------------------- a world with a player

constexpr int kStackArt = 300;  // "ingot%s%", stackable
constexpr int kBagArt = 301;    // a container
constexpr int kMapArt = 302;    // a map item
constexpr int kTorchArt = 303;  // a light source
constexpr uint32_t kPlayer = 0x0000AAAA;

// Adds what the user's own actions need: a player at the centre of the range, a socket whose
// buffer collects the requests, and a clock that moves only when a test advances it.
class PlayerWorldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WireWorldModelLinks();
        WirePlacementLinks();
        world.tiles.item(100, {0, 0, 0, 0, 0, 0, 0, 0, "crate"});
        // The 3 is the amount a static of this art starts with. In the name, the letters between
        // the percent signs appear only for more than one.
        world.tiles.item(kStackArt, {TileFlag::Stackable, 0, 0, 3, 0, 0, 0, 0, "ingot%s%"});
        world.tiles.item(kBagArt, {TileFlag::Container, 0, 0, 0, 0, 0, 0, 0, "bag"});
        world.tiles.item(kMapArt, {TileFlag::MapItem, 0, 0, 0, 0, 0, 0, 0, "map"});
        world.tiles.item(kTorchArt, {TileFlag::LightSource, 0, 0, 0, 0, 0, 0, 0, "torch"});
        world.load(kstest::MapWriter(1));
        MapManager::centerX = MapManager::centerY = 20;
        player = new CPlayerMobile(kPlayer, 400);
        CApp::pPlayer = player;
        player->AddToWorld(20, 20, 0);
        // The socket is not connected by the fixture, so requests stay in its buffer, where Sent
        // can read them.
        sock = new CClientSock();
        CApp::pClientSock = sock;
        // Party, walking and dragging state is static and would carry over from an earlier test.
        // An unanswered step request, for one, keeps the player from turning.
        partyList.Clear();
        Walker::outstanding = 0;
        Walker::lastRequestSecond = 0;
        Walker::StopPathWalk();
        CObjectManager::faceTargetSerial = 0;
        CObjectManager::dragInProgress = 0;
    }
    void TearDown() override
    {
        // A test may already have lost its drag gump, so the static pointer is checked against the
        // live gumps before it is deleted.
        if (CGumpManager::IsLive(CObjectManager::pDragGump))
            delete CObjectManager::pDragGump;
        CObjectManager::pDragGump = nullptr;
        // The pointer is cleared before the socket is freed, so nothing that runs during the
        // deletes below can reach a dead socket.
        CApp::pClientSock = nullptr;
        delete sock;
        delete player;
        // Comes after the player is deleted and before the links are reset, so objects left behind
        // by a test are still released with the wiring they were made with.
        kstest::ReleaseAllWorldObjects();
        partyList.Clear();
        ResetLinks();
    }
    // A house of three pieces at (20, 20): east (21, 20) and south (20, 21).
    static CDynamicObj* House(uint32_t serial)
    {
        auto* house = new CDynamicObj(serial, 0, 0);
        const std::vector<uint8_t> bytes =
            kstest::MultiEntryBytes({{10, 0, 0, 0, 1}, {20, 1, 0, 0, 1}, {21, 0, 1, 0, 1}});
        // Returns null when the multi cannot be loaded, which callers have to check before use.
        if (!MruvuVanager::LoadMultiFromBytes(1, house, bytes.data(), bytes.size()))
            return nullptr;
        house->AddToWorld(20, 20, 0);
        house->PlaceMulti(20, 20, 0, 1);
        return house;
    }
    // Makes or updates an item the way a server message would, then looks it up again. The result
    // is null when the object was not kept, for example when it is out of range.
    CDynamicObj* Item(uint32_t serial, int art, int x, int y, int amount = 1)
    {
        CObjectManager::HandleMove(serial, art, 0, amount, x, y, 0, 0, 0, 0);
        return static_cast<CDynamicObj*>(CObjectManager::FindObject(serial));
    }
    CMobile* Mobile(uint32_t serial, int body, int x, int y)
    {
        CObjectManager::HandleMove(serial, body, 0, 0, x, y, 0, 0, 0, 0);
        return static_cast<CMobile*>(CObjectManager::FindObject(serial));
    }
    // Copies all the bytes put in since m_sendCount was last zero. A test that checks a second
    // request sets the count back first.
    std::vector<uint8_t> Sent() const { return {sock->m_sendBuf, sock->m_sendBuf + sock->m_sendCount}; }

    // Declared before the world so that it is constructed first and destroyed last. It starts well
    // above zero, which leaves room for a test to set a time 20000 ticks in the past.
    os::FakeClock clock{100000};
    kstest::WorldFixture world;
    CPlayerMobile* player = nullptr;
    CClientSock* sock = nullptr;
};

TEST_F(PlayerWorldTest, UseSendsTheUseRequestAndRecordsTheObject)
{
    CDynamicObj* crate = Item(0x40000030, 100, 21, 20);
    ASSERT_NE(crate, nullptr);
    CObjectManager::UseObject(crate);
    // One command byte and then the serial with its high byte first.
    EXPECT_EQ(Sent(), (std::vector<uint8_t>{0x06, 0x40, 0x00, 0x00, 0x30}));
    EXPECT_EQ(CObjectManager::lastUsedSerial, 0x40000030u);
    EXPECT_EQ(CObjectManager::lastUsedArt, 100);

    sock->m_sendCount = 0;
    CObj* wall = NewStaticObj(100);
    wall->AddToWorld(21, 21, 0);
    CObjectManager::UseObject(wall); // statics are ignored
    CObjectManager::UseObject(nullptr);
    EXPECT_EQ(sock->m_sendCount, 0);
    // The ignored calls must also leave the record of the last used object alone.
    EXPECT_EQ(CObjectManager::lastUsedSerial, 0x40000030u);
}

TEST_F(PlayerWorldTest, ScrollArtsStartTheScrollTargetCommand)
{
    struct Case {
        int art, kind;
    } cases[] = {{899, 2}, {3831, 2}, {3832, 2}, {3827, 1}, {3828, 1}};
    uint32_t serial = 0x40000040;
    for (const Case& c : cases) {
        CDynamicObj* scroll = Item(++serial, c.art, 21, 20);
        ASSERT_NE(scroll, nullptr);
        // Cleared for each case, so that a name set by the case before cannot pass the check.
        CApp::targetedCommandName[0] = 0;
        CObjectManager::UseObject(scroll);
        EXPECT_STREQ(CApp::targetedCommandName, "scroll") << c.art;
        EXPECT_EQ(CApp::targetedCommandKind, c.kind) << c.art;
        EXPECT_EQ(CApp::targetedCommandNumber, static_cast<int>(serial)) << c.art;
        EXPECT_EQ(sock->m_sendCount, 0) << c.art; // no use request
        // The target cursor opened by this scroll is closed, so that the next one starts from a
        // clean state.
        CApp::ClearTargetCursor();
    }
    // Kind 0 sends its command at once, never a use request.
    for (int art : {3829, 3830, 3833}) {
        sock->m_sendCount = 0;
        CObjectManager::UseObject(Item(++serial, art, 21, 20));
        EXPECT_EQ(CApp::targetedCommandKind, 0) << art;
        EXPECT_TRUE(sock->m_sendCount == 0 || sock->m_sendBuf[0] != 0x06) << art;
    }
}

TEST_F(PlayerWorldTest, UsingAMapWhoseWindowIsOpenRaisesTheWindow)
{
    CDynamicObj* map = Item(0x40000050, kMapArt, 21, 20);
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(map->IsMapItem());
    // The fourth argument is the object the gump belongs to, and that is how the open window is
    // matched to the map.
    auto* window = new CGump(0, 0, nullptr, map, 0, 10, 10);
    window->AddGump(nullptr);
    auto* other = new CGump(0, 0, nullptr, nullptr, 0, 10, 10);
    other->AddGump(nullptr);
    // The newest gump heads the list, so the map's window starts out behind the other one; being
    // raised means heading the list again.
    ASSERT_EQ(CGumpManager::gumpList, other);
    CObjectManager::UseObject(map);
    EXPECT_EQ(CGumpManager::gumpList, window);
    EXPECT_EQ(sock->m_sendCount, 0);
    delete window;
    // Without the window the use request goes out.
    CObjectManager::UseObject(map);
    EXPECT_EQ(Sent(), (std::vector<uint8_t>{0x06, 0x40, 0x00, 0x00, 0x50}));
    delete other;
}

TEST_F(PlayerWorldTest, APileWithNoAmountAsksForTheAmount)
{
    CDynamicObj* pile = Item(0x40000060, kStackArt, 21, 20, 5);
    ASSERT_NE(pile, nullptr);
    // Zero means that no amount was chosen. With five in a stackable pile the client has to ask;
    // an item that does not stack is lifted whole.
    CObjectManager::GetObject(pile, 0);
    // The amount picker opens and takes the mouse; nothing is sent or lifted yet.
    CGump* picker = MouseManager::GetCapture();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->IsStackGump());
    EXPECT_EQ(picker->owner, pile);
    EXPECT_EQ(sock->m_sendCount, 0);
    EXPECT_EQ(CObjectManager::dragInProgress, 0);
    // The mouse is let go before the picker is deleted, so the capture does not point at a freed
    // gump.
    MouseManager::SetCapture(nullptr);
    delete picker;
}

// With the send buffer full the pick-up is not made: the server would never
// hear of it, so the item stays where it lies and nothing is dragged.
TEST_F(PlayerWorldTest, APickUpThatCannotBeSentLeavesTheItem)
{
    CDynamicObj* pile = Item(0x40000061, kStackArt, 21, 19, 5);
    ASSERT_NE(pile, nullptr);
    // The pick-up request is seven bytes long and six are free, so it misses by one.
    sock->m_sendCount = CClientSock::kBufferSize - 6;
    CObjectManager::GetObject(pile, 3);
    EXPECT_EQ(CObjectManager::FindObject(0x40000061), pile);
    EXPECT_TRUE(pile->inWorld);
    EXPECT_EQ(CObjectManager::dragInProgress, 0);
    EXPECT_EQ(CObjectManager::pDragGump, nullptr);
    EXPECT_EQ(sock->m_sendCount, CClientSock::kBufferSize - 6);
}

TEST_F(PlayerWorldTest, PickingUpFillsTheDragRecordAndSendsTheRequest)
{
    CDynamicObj* pile = Item(0x40000061, kStackArt, 21, 19, 5);
    ASSERT_NE(pile, nullptr);
    // 3500 is past the highest hue, so the drag record must hold the normalised value, 1.
    pile->hue = 3500;
    CObjectManager::GetObject(pile, 3);
    // The command, the serial and then the amount in two bytes, high byte first: the 3 that was
    // asked for, not the 5 in the pile.
    EXPECT_EQ(Sent(), (std::vector<uint8_t>{0x07, 0x40, 0x00, 0x00, 0x61, 0x00, 0x03}));
    // The item leaves the client's world as soon as the request is made. From here on the drag
    // record is all that tells what it was and where it came from.
    EXPECT_EQ(CObjectManager::FindObject(0x40000061), nullptr);
    EXPECT_EQ(CObjectManager::draggedSerial, 0x40000061u);
    EXPECT_EQ(CObjectManager::draggedArt, kStackArt);
    EXPECT_EQ(CObjectManager::draggedAmount, 3);
    EXPECT_EQ(CObjectManager::draggedHue, 1);
    EXPECT_EQ(CObjectManager::draggedX, 21);
    EXPECT_EQ(CObjectManager::draggedY, 19);
    EXPECT_EQ(CObjectManager::draggedTileFlags, TileFlag::Stackable);
    EXPECT_EQ(CObjectManager::draggedContainerSerial, 0u);
    EXPECT_EQ(CObjectManager::draggedWearerSerial, 0u);
    EXPECT_EQ(CObjectManager::dragInProgress, 1);
    ASSERT_TRUE(CGumpManager::IsLive(CObjectManager::pDragGump));
    EXPECT_EQ(CObjectManager::pDragGump->IsDragGump(), 1);
    EXPECT_EQ(CObjectManager::pDragGump->ClosesWithAll(), 0);

    // A worn item names its wearer and layer; an item in a bag names the bag.
    CDynamicObj* ring = NewDynamicObj(0x40000062, 100, 0);
    ASSERT_TRUE(ring->EquipOnLayer(player, 8));
    ring->amount = 1;
    sock->m_sendCount = 0;
    // The earlier drag is still in progress, so this also shows that a new pick-up overwrites
    // every origin field: a stale container or wearer serial would send the item back to the wrong
    // place.
    CObjectManager::GetObject(ring, 0);
    EXPECT_EQ(Sent(), (std::vector<uint8_t>{0x07, 0x40, 0x00, 0x00, 0x62, 0x00, 0x01}));
    EXPECT_EQ(CObjectManager::draggedWearerSerial, kPlayer);
    EXPECT_EQ(CObjectManager::draggedLayer, 8);
    EXPECT_EQ(CObjectManager::draggedContainerSerial, 0u);
    EXPECT_EQ(player->LayerItem(8), nullptr);

    CDynamicObj* bag = Item(0x40000063, kBagArt, 20, 21);
    ASSERT_NE(bag, nullptr);
    CObjectManager::AddToContainer(0x40000064, 100, 0, 2, 5, 5, 0x40000063, 0);
    CObj* inBag = CObjectManager::FindObject(0x40000064);
    ASSERT_NE(inBag, nullptr);
    CObjectManager::GetObject(inBag, 0);
    EXPECT_EQ(CObjectManager::draggedSerial, 0x40000064u);
    EXPECT_EQ(CObjectManager::draggedAmount, 2); // not stackable: the whole item
    EXPECT_EQ(CObjectManager::draggedContainerSerial, 0x40000063u);
    EXPECT_EQ(CObjectManager::draggedWearerSerial, 0u);
    EXPECT_EQ(CObjectManager::draggedLayer, 0);
    // The item is also taken off the bag's own list, so the bag does not keep a pointer to a
    // released object.
    EXPECT_EQ(static_cast<CContainerObj*>(bag)->contents, nullptr);
}

TEST_F(PlayerWorldTest, AnItemOutOfReachIsNotPickedUp)
{
    // Four cells from the player is beyond reach; the neighbouring cells used in the other tests
    // are within it.
    CDynamicObj* far = Item(0x40000070, 100, 24, 20);
    ASSERT_NE(far, nullptr);
    CObjectManager::GetObject(far, 1);
    CObj* wall = NewStaticObj(100);
    // Placed next to the player, so only its being a static can be the reason for the refusal.
    wall->AddToWorld(21, 20, 0);
    CObjectManager::GetObject(wall, 1); // statics are never lifted
    EXPECT_EQ(sock->m_sendCount, 0);
    EXPECT_EQ(CObjectManager::FindObject(0x40000070), far);
    EXPECT_EQ(CObjectManager::dragInProgress, 0);
}

TEST_F(PlayerWorldTest, NameLabelsShowOverStaticsOnly)
{
    CObj* ingots = NewStaticObj(kStackArt); // amount 3 from the tile data
    ingots->AddToWorld(21, 20, 0);
    ASSERT_EQ(ingots->amount, 3);
    CObjectManager::ShowNameLabel(ingots);
    ASSERT_EQ(ingots->OverheadTexts().size(), 1u);
    const CBarkGump* label = ingots->OverheadTexts()[0];
    EXPECT_EQ(label->Text(), "3 ingots");
    EXPECT_EQ(label->Hue(), 995);
    EXPECT_EQ(label->Font(), 3);
    ASSERT_NE(TextManager::lastLine, nullptr);
    // The label is also written to the journal, with a prefix that the bubble does not show.
    EXPECT_EQ(TextManager::lastLine->text, "You see: 3 ingots");
    CObjectManager::ShowNameLabel(ingots); // it has a bubble already
    EXPECT_EQ(ingots->OverheadTexts().size(), 1u);

    // One piece drops both the number and the plural letters: "ingot" instead of "3 ingots".
    ingots->amount = 1;
    // An object with a bubble gets no second label, so the first has to go before the new text can
    // appear.
    ingots->ClearOverheadTexts();
    CObjectManager::ShowNameLabel(ingots);
    ASSERT_EQ(ingots->OverheadTexts().size(), 1u);
    EXPECT_EQ(ingots->OverheadTexts()[0]->Text(), "ingot");

    CDynamicObj* crate = Item(0x40000080, 100, 21, 21);
    CObjectManager::ShowNameLabel(crate);
    EXPECT_TRUE(crate->OverheadTexts().empty());
}

TEST_F(PlayerWorldTest, RestoredBubblesAreNotJournalledAgain)
{
    CDynamicObj* crate = Item(0x40000081, 100, 21, 21);
    crate->AddOverheadText("hello", 33, 3, nullptr, 0);
    // Counted after the bubble's first showing, which may write a line of its own; only a line
    // added by the restoring would change it.
    const int lines = TextManager::lineCount();
    CObjectManager::SaveOverheadTexts(crate);
    crate->Release();
    crate = Item(0x40000081, 100, 21, 21);
    ASSERT_EQ(crate->OverheadTexts().size(), 1u);
    EXPECT_EQ(TextManager::lineCount(), lines);
    // Restoring a bubble must leave journal writing switched on for the lines that follow.
    EXPECT_FALSE(TextManager::suppressJournal);
}

TEST_F(PlayerWorldTest, ObjectsOutOfRangeAreReleasedAndPartyMembersHidden)
{
    CDynamicObj* bag = Item(0x40000090, kBagArt, 25, 20);
    CObjectManager::AddToContainer(0x40000091, 100, 0, 1, 5, 5, 0x40000090, 0);
    CObjectManager::AddToContainer(0x40000092, 100, 0, 1, 6, 6, 0x40000090, 0);
    CDynamicObj* crate = Item(0x40000093, 100, 26, 20);
    CMobile* friendly = Mobile(0x95, 400, 25, 21);
    CMobile* stranger = Mobile(0x96, 400, 26, 21);
    CDynamicObj* near = Item(0x40000097, 100, 35, 20);
    ASSERT_TRUE(bag && crate && friendly && stranger && near);
    // One entry in the party list is the only difference between the two mobiles that are about to
    // fall out of range.
    partyList.members[0].serial = 0x95;

    // The crate at x 26 is 45 - 26 = 19 cells away and the bag at 25 is 20, both out of range,
    // while `near` at 35 is only 10 away.
    MapManager::centerX = 45; // 19 cells and more from all but `near`
    player->SetLocation(45, 20, 0);
    CObjectManager::UpdateMovement();
    // The two items in the bag go along with it, though they have no place of their own on the
    // map.
    for (uint32_t gone : {0x40000090u, 0x40000091u, 0x40000092u, 0x40000093u, 0x96u})
        EXPECT_EQ(CObjectManager::FindObject(gone), nullptr) << std::hex << gone;
    EXPECT_EQ(CObjectManager::FindObject(0x95), friendly);
    // A hidden member is still found by its serial but is neither in the world nor followed by the
    // range check, so the next tick must not handle it again.
    EXPECT_FALSE(friendly->inWorld);
    EXPECT_FALSE(friendly->rangeTracked);
    EXPECT_EQ(CObjectManager::FindObject(0x40000097), near);
    EXPECT_EQ(CObjectManager::FindObject(kPlayer), player);
    CObjectManager::UpdateMovement(); // the hidden member is skipped
    EXPECT_EQ(CObjectManager::FindObject(0x95), friendly);
    // A world reset takes hidden members too.
    CObjectManager::ReleaseAllObjects();
    EXPECT_EQ(CObjectManager::FindObject(0x95), nullptr);
    EXPECT_EQ(CObjectManager::FindObject(0x40000097), nullptr);
    EXPECT_EQ(CObjectManager::FindObject(kPlayer), player);
}

TEST_F(PlayerWorldTest, MultiComponentsLeaveAndReturnWithTheRange)
{
    CDynamicObj* house = House(0x400000A0);
    ASSERT_TRUE(house);
    CObj* east = nullptr;
    CObj* south = nullptr;
    // The component list also holds pieces that are not in the world at the moment, which is how
    // they can be found and put back later.
    for (CObj* c = MultiCompListHead(); c; c = c->multiNext)
        (c->locX == 21 ? east : south) = c;
    ASSERT_TRUE(east && south);
    ASSERT_TRUE(east->inWorld && south->inWorld);

    // The two pieces are judged one by one: the east one at x 21 is 39 - 21 = 18 cells away and
    // stays, the south one at x 20 is 19 away and leaves.
    MapManager::centerX = 39; // the house 19 cells away, within 18 + its extent 1
    CObjectManager::UpdateMovement();
    EXPECT_EQ(CObjectManager::FindObject(0x400000A0), house);
    EXPECT_TRUE(east->inWorld); // 18 cells
    EXPECT_FALSE(south->inWorld);

    MapManager::centerX = 20;
    CObjectManager::UpdateMovement();
    EXPECT_TRUE(south->inWorld);
    // The piece returns to its own place beside the house, not to the house's cell.
    EXPECT_EQ(south->locX, 20);
    EXPECT_EQ(south->locY, 21);
}

TEST_F(PlayerWorldTest, AWorldResetReleasesTheComponentsTheRangeTookOut)
{
    CDynamicObj* house = House(0x400000A2);
    ASSERT_TRUE(house);
    // Leaves a piece that is on the component list but not on the world list. A reset that walked
    // only the world list would miss it.
    MapManager::centerX = 39; // the south piece leaves the world, the east one stays
    CObjectManager::UpdateMovement();
    int outOfWorld = 0;
    for (CObj* c = MultiCompListHead(); c; c = c->multiNext)
        outOfWorld += !c->inWorld;
    ASSERT_EQ(outOfWorld, 1);

    CObjectManager::ReleaseAllObjects();
    EXPECT_EQ(CObjectManager::FindObject(0x400000A2), nullptr);
    EXPECT_EQ(MultiCompListHead(), nullptr); // no piece of the old world is left

    // Back in range on the next world, nothing of the house returns.
    MapManager::centerX = 20;
    // The reset kept the player but took it out of the world, so it is put back before the next
    // tick.
    player->AddToWorld(20, 20, 0);
    CObjectManager::UpdateMovement();
    for (CObj* o = WorldListHead(); o; o = o->worldNext)
        EXPECT_EQ(o, player);
}

TEST_F(PlayerWorldTest, AMultiUpdatedWithAPlainArtIsPutIntoTheWorldOnce)
{
    auto* house = new CDynamicObj(0x400000A1, 0, 0);
    const std::vector<uint8_t> bytes = kstest::MultiEntryBytes({{10, 0, 0, 0, 1}, {20, 1, 0, 0, 1}});
    ASSERT_TRUE(MruvuVanager::LoadMultiFromBytes(1, house, bytes.data(), bytes.size()));
    house->AddToWorld(20, 20, 0);
    house->PlaceMulti(20, 20, 0, 1);
    // An update with an ordinary art turns the house into a plain item. It is in the world
    // already, so the pieces must go and the object must move without being listed a second time.
    CObjectManager::HandleMove(0x400000A1, 100, 0, 1, 22, 20, 0, 0, 0, 0);
    EXPECT_EQ(house->MultiList(), nullptr);
    EXPECT_EQ(house->locX, 22);
    int listed = 0;
    for (CObj* o = WorldListHead(); o; o = o->worldNext)
        listed += o == house;
    EXPECT_EQ(listed, 1);
}

TEST_F(PlayerWorldTest, AMobileTurnsIdleTwoSecondsAfterItsLastChange)
{
    CMobile* m = Mobile(0xB0, 400, 21, 20);
    CMobile* bird = Mobile(0xB1, 80, 22, 20);
    ASSERT_TRUE(m && bird);
    // Exactly two seconds are not yet enough; the single tick added further down makes the
    // difference.
    clock.advance(2000);
    CObjectManager::UpdateMovement();
    EXPECT_EQ(m->idle, 0);
    EXPECT_EQ(bird->idle, 1); // bodies 80 and 81 are idle at once
    EXPECT_EQ(bird->frameCounter, 3);
    clock.advance(1);
    CObjectManager::UpdateMovement();
    EXPECT_EQ(m->idle, 1);
    EXPECT_EQ(m->frameCounter, 3);
    // The next update for it ends the idle state.
    CObjectManager::HandleMove(0xB0, 400, 0, 0, 21, 20, 0, 0, 0, 0);
    // An update ends the idle state even when place and direction are the same as before.
    EXPECT_EQ(m->idle, 0);
}

TEST_F(PlayerWorldTest, SteppingEndsARunningAnimation)
{
    CObjectManager::SetMovesPerTile(400, 4, 2);
    CMobile* m = Mobile(0xB2, 400, 21, 20);
    m->PlayAnimation(17, 5, 0, 1, 0, 0);
    // The step is only queued here, and the animation runs on until the tick takes the step.
    CObjectManager::HandleMove(0xB2, 400, 0, 0, 22, 20, 0, 2, 0, 0);
    const int frames = m->frameCounter;
    CObjectManager::UpdateMovement();
    EXPECT_EQ(m->animating, 0);
    EXPECT_EQ(m->frameCounter, frames + 1);
    EXPECT_EQ(m->locX, 22);
    EXPECT_EQ(m->framesLeft, 3);
    EXPECT_TRUE(m->inList);
}

// Each object is updated once a tick, also when a release takes objects the
// walk has not reached yet: a trader out of range takes its trade window and
// with it both trade containers, which come after it in the dynamic list.
TEST_F(PlayerWorldTest, ReleasesDuringATickUpdateEachObjectOnce)
{
    // This test needs object links that SetUp leaves unwired; ResetLinks in TearDown clears them
    // together with the rest.
    WireWorldObjectLinks();
    CObjectManager::SetMovesPerTile(400, 4, 2);
    CDynamicObj* mine = Item(0x400000C1, kBagArt, 22, 22);
    CDynamicObj* theirs = Item(0x400000C2, kBagArt, 22, 23);
    CMobile* trader = Mobile(0xC3, 400, 23, 20);
    CMobile* walker = Mobile(0xC4, 400, 21, 20);
    CMobile* behind = Mobile(0xC5, 400, 19, 20);
    ASSERT_TRUE(mine && theirs && trader && walker && behind);
    ASSERT_EQ(DynamicListHead(), behind); // the newest first: the walk meets behind and walker, then the trader
    auto* trade = new CTradeGump(trader, mine->serial, theirs->serial, nullptr);
    trade->AddGump(nullptr);
    trader->tradeWindow = trade;
    // Moved directly instead of through an update, so the trader is still in all the lists and the
    // tick itself finds it out of range and releases it in the middle of its walk.
    trader->SetLocation(45, 20, 0); // out of range
    CObjectManager::HandleMove(0xC4, 400, 0, 0, 22, 20, 0, 2, 0, 0);
    CObjectManager::HandleMove(0xC5, 400, 0, 0, 18, 20, 0, 6, 0, 0);
    const int walkerFrames = walker->frameCounter, behindFrames = behind->frameCounter;

    CObjectManager::UpdateMovement();
    for (uint32_t gone : {0xC3u, 0x400000C1u, 0x400000C2u})
        EXPECT_EQ(CObjectManager::FindObject(gone), nullptr) << std::hex << gone;
    EXPECT_FALSE(CGumpManager::IsLive(trade));
    // A mobile visited twice would show two more frames here and only 2 frames left of the 4.
    EXPECT_EQ(walker->frameCounter, walkerFrames + 1);
    EXPECT_EQ(walker->framesLeft, 3);
    EXPECT_EQ(behind->frameCounter, behindFrames + 1);
    EXPECT_EQ(behind->framesLeft, 3);
}

// A seed for std::rand whose first number modulo n is r.
unsigned SeedFor(int n, int r)
{
    // The remainder asked for must be at least 0 and below n, or the loop does not end. The search
    // uses up the generator, so callers seed it again with the result.
    for (unsigned seed = 1;; ++seed) {
        std::srand(seed);
        if (std::rand() % n == r)
            return seed;
    }
}

TEST_F(PlayerWorldTest, IdleAnimationsByBody)
{
    // The body picks the group of animations and the number drawn, 1 or 0, picks one of two.
    // Bodies from different ends of each group are used, such as 21 and 100, or 200 and 399, to
    // pin down where the groups begin and end.
    struct Case {
        int body, r, action, frames, repeatFlag;
    } cases[] = {{5, 1, 17, 5, 0},   {5, 0, 17, 5, 0},   {21, 1, 17, 5, 1},  {21, 0, 18, 5, 1},
                 {100, 1, 17, 5, 0}, {100, 0, 18, 5, 0}, {150, 1, 3, 15, 0}, {199, 0, 4, 20, 0},
                 {200, 1, 9, 5, 0},  {399, 0, 10, 3, 0}, {400, 1, 5, 5, 1},  {987, 0, 6, 5, 0}};
    CMobile* m = Mobile(0xC0, 400, 21, 20);
    ASSERT_NE(m, nullptr);
    // The tick draws a number modulo this value, and only 0 and 1 start an animation. It grows
    // with the mobiles present: two of them give 4 * 2 + 120 = 128.
    const int n = 4 * MobileCount() + 120;
    for (const Case& c : cases) {
        m->StopAnimation();
        m->artId = c.body;
        m->idle = 1;
        m->lastChange = clock.tick();
        // One tick past the fifteen seconds a mobile must have been unchanged; the next test shows
        // that 15000 is not enough.
        clock.advance(15001);
        // Seeded right before the tick, so that the number drawn there is the chosen one.
        std::srand(SeedFor(n, c.r));
        CObjectManager::UpdateMovement();
        EXPECT_EQ(m->animating, 1) << c.body << "/" << c.r;
        EXPECT_EQ(m->action, c.action) << c.body << "/" << c.r;
        EXPECT_EQ(m->frameCount, c.frames) << c.body << "/" << c.r;
        EXPECT_EQ(m->repeatFlag, c.repeatFlag) << c.body << "/" << c.r;
        EXPECT_EQ(m->repeatCount, 1) << c.body << "/" << c.r;
    }
}

TEST_F(PlayerWorldTest, NoIdleAnimationEarlyMountedOrInACrowd)
{
    CMobile* m = Mobile(0xC1, 400, 21, 20);
    const int n = 4 * MobileCount() + 120;
    // Sets up everything an idle animation needs except the wait, which the caller gives. A false
    // result then comes from the wait, the mount or the crowd.
    auto tryOnce = [&](uint32_t wait) {
        m->StopAnimation();
        m->idle = 1;
        m->lastChange = clock.tick();
        clock.advance(wait);
        std::srand(SeedFor(n, 0));
        CObjectManager::UpdateMovement();
        return m->animating != 0;
    };
    EXPECT_FALSE(tryOnce(15000));
    std::srand(SeedFor(n, 2)); // any other number plays nothing
    // Long past the wait, so only the number drawn can hold the animation back.
    m->lastChange = clock.tick() - 20000;
    CObjectManager::UpdateMovement();
    EXPECT_FALSE(m->animating);

    CDynamicObj* horse = NewDynamicObj(0x400000C2, 100, 0);
    ASSERT_TRUE(horse->EquipOnLayer(m, 25));
    EXPECT_FALSE(tryOnce(15001));
    // Once the mount is gone the same attempt succeeds, which shows that layer 25 alone was the
    // obstacle.
    horse->Release();
    EXPECT_TRUE(tryOnce(15001));

    std::vector<CMobile*> crowd;
    // Adds mobiles until there are 21, one more than the number at which idle animations still
    // play.
    for (uint32_t s = 0xD0; MobileCount() <= 20; ++s)
        crowd.push_back(Mobile(s, 400, 22, 22));
    EXPECT_FALSE(tryOnce(15001));
}

TEST_F(PlayerWorldTest, TheIdlePlayerFramesRunForFlamesAndHeldLights)
{
    player->idle = 1;
    // The first four bodies advance without a light. Body 400 does so only while it holds one, and
    // body 200 not even then.
    struct Case {
        int body;
        bool torch, advances;
    } cases[] = {{13, false, true}, {15, false, true}, {16, false, true}, {574, false, true},
                 {400, true, true}, {400, false, false}, {200, true, false}};
    for (const Case& c : cases) {
        player->artId = c.body;
        CDynamicObj* torch = nullptr;
        if (c.torch) {
            torch = NewDynamicObj(0x400000E0, kTorchArt, 0);
            ASSERT_TRUE(torch->EquipOnLayer(player, 2));
        }
        const int before = player->frameCounter;
        CObjectManager::UpdateMovement();
        EXPECT_EQ(player->frameCounter - before, c.advances ? 1 : 0) << c.body << " " << c.torch;
        // The next case uses the same serial and layer again, so the torch has to be gone by then.
        if (torch)
            torch->Release();
    }
}

TEST_F(PlayerWorldTest, TheIdlePlayerInWarModeTurnsToItsTarget)
{
    player->idle = 1;
    player->warMode = 1;
    player->direction = 0;
    // Directions run clockwise from 0 for north, with y growing to the south. Only the signs of
    // the distances count: 2 east and 5 south gives 3, like any other place to the south-east.
    struct Case {
        int dx, dy, direction;
    } cases[] = {{1, -1, 1}, {3, 0, 2}, {2, 5, 3}, {0, 1, 4}, {-1, 1, 5}, {-4, 0, 6}, {-1, -1, 7}};
    uint32_t serial = 0xF0;
    for (const Case& c : cases) {
        CMobile* target = Mobile(++serial, 400, 20 + c.dx, 20 + c.dy);
        ASSERT_NE(target, nullptr);
        CObjectManager::faceTargetSerial = serial;
        Walker::lastRequestSecond = 0;
        Walker::outstanding = 0; // each turn is a request still unanswered
        // A fresh capture for each target, so a report from the case before cannot satisfy the
        // check.
        kstest::ReportCapture reports;
        CObjectManager::UpdateMovement();
        EXPECT_TRUE(reports.contains("Walker::RequestStep: direction " + std::to_string(c.direction) + ", run 0"))
            << c.dx << "," << c.dy;
    }
    // Facing it already, with requests outstanding, or right after a request: no turn.
    CMobile* north = Mobile(0xFE, 400, 20, 17);
    CObjectManager::faceTargetSerial = 0xFE;
    auto turns = [&] {
        kstest::ReportCapture reports;
        CObjectManager::UpdateMovement();
        return reports.contains("Walker::RequestStep");
    };
    Walker::lastRequestSecond = 0;
    // The target stands straight north, which is direction 0, and the player's own direction has
    // stayed 0 because no request was answered.
    EXPECT_FALSE(turns());
    // Turned away from the target, so from here on a refusal comes from the condition under test
    // and not from facing it already.
    player->direction = 4;
    Walker::outstanding = 1;
    EXPECT_FALSE(turns());
    Walker::outstanding = 0;
    // Three seconds after the last request is too soon; four, tried next, is enough.
    Walker::lastRequestSecond = clock.wall() - 3;
    EXPECT_FALSE(turns());
    Walker::lastRequestSecond = clock.wall() - 4;
    EXPECT_TRUE(turns());
    CObjectManager::faceTargetSerial = 0x40000001; // no such mobile
    Walker::lastRequestSecond = 0;
    EXPECT_FALSE(turns());
    // Everything else would allow a turn now, so leaving war mode is what stops it.
    player->warMode = 0;
    CObjectManager::faceTargetSerial = 0xFE;
    EXPECT_FALSE(turns());
    (void)north;
}

TEST_F(PlayerWorldTest, FollowingAMobileThatCannotBeReachedStopsThePathWalk)
{
    CMobile* m = Mobile(0x120, 400, 22, 20);
    ASSERT_NE(m, nullptr);
    player->following = 1;
    player->followSerial = 0x120;
    // Stands for a path walk already under way, so that its ending can be seen.
    Walker::pathWalkActive = true;
    kstest::ReportCapture reports;
    CObjectManager::HandleMove(0x120, 400, 0, 0, 23, 20, 0, 2, 0, 0); // 3 cells: in range
    EXPECT_TRUE(Walker::pathWalkActive);
    // Now the target is four cells off and a new path is looked for. The distance is taken from
    // the update itself: no tick has run, so the mobile still stands at x 22 with its moves
    // queued. When no path is found the walk stops and the user is told.
    CObjectManager::HandleMove(0x120, 400, 0, 0, 24, 20, 0, 2, 0, 0);
    EXPECT_TRUE(reports.contains("PathManager::FindPath: (20, 20, 0) to (24, 20, 0), limit 100, tolerance 1"));
    EXPECT_FALSE(Walker::pathWalkActive);
    EXPECT_TRUE(reports.contains("ShowSystemMessage: Can't get there (follow)"));
}

} // namespace
