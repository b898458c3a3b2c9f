// What a hostile server can make the world model hold, and where it can put
// the player. Each flood comes on the game stream through the receive path to
// the program's packet handlers; it stops at its bound (core/bounds.h), the
// tally writes one line and then the count, and the client still answers.
#include "app/winmain.h"
#include "core/bounds.h"
#include "gumps/bark.h"
#include "gumps/view_fixture.h"
#include "support/report_capture.h"
#include "support/server_packet.h"
#include "support/test_peer.h"
#include "support/world_check.h"
#include "render/drawitem.h"
#include "wire/clientsock.h"
#include "wire/receive.h"
#include "world/objects.h"
#include "world/objmgr.h"
#include "world/placement.h"
#include "world/tiledata.h"
#include "world/walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using kstest::ServerPacket;
using Bytes = std::vector<uint8_t>;

constexpr int kBoundsBag = 300;    // a container
constexpr int kBoundsGem = 301;    // a plain item
constexpr int kCorpseArt = 0x2006; // a corpse, also a container
constexpr int kMostRecords = 3448; // records of 19 bytes one 0x3C holds

struct Record {
    uint32_t serial;
    int art;
    uint32_t container;
};

Bytes ContentsPacket(const std::vector<Record>& records)
{
    ServerPacket p(0x3C);
    p.u16(static_cast<uint32_t>(records.size()));
    for (const Record& r : records)
        p.u32(r.serial).u16(static_cast<uint32_t>(r.art)).u8(0).u16(1).u16(30).u16(40).u32(r.container).u16(0);
    return p.bytes();
}

// The records as full contents packets, in order.
std::vector<Bytes> ContentsPackets(const std::vector<Record>& records)
{
    std::vector<Bytes> packets;
    for (size_t at = 0; at < records.size(); at += kMostRecords) {
        const size_t end = std::min(records.size(), at + kMostRecords);
        packets.push_back(ContentsPacket({records.begin() + static_cast<long>(at), records.begin() + static_cast<long>(end)}));
    }
    return packets;
}

Bytes GroundItem(uint32_t serial, int art)
{
    return ServerPacket(0x1A).u32(serial).u16(static_cast<uint32_t>(art)).u16(21).u16(21).u8(0).bytes();
}

Bytes Appear(uint32_t serial, int x, int y)
{
    ServerPacket p(0x78);
    p.u32(serial).u16(400).u16(static_cast<uint32_t>(x)).u16(static_cast<uint32_t>(y)).u8(0).u8(0).u16(0).u8(0).u8(1);
    p.u32(0);
    return p.bytes();
}

Bytes Delete(uint32_t serial) { return ServerPacket(0x1D).u32(serial).bytes(); }

Bytes Equip(uint32_t item, int art, int layer, uint32_t mobile)
{
    return ServerPacket(0x2E).u32(item).u16(static_cast<uint32_t>(art)).u8(0).u8(static_cast<uint32_t>(layer))
        .u32(mobile).u16(0).bytes();
}

Bytes IntoContainer(uint32_t serial, int art, uint32_t container)
{
    return ServerPacket(0x25).u32(serial).u16(static_cast<uint32_t>(art)).u8(0).u16(1).u16(30).u16(40)
        .u32(container).u16(0).bytes();
}

// Levels above the object, counted without the model's own bookkeeping.
int LevelsAbove(const CDynamicObj* d)
{
    int levels = 0;
    for (const CDynamicObj* o = d->owner; o && levels <= DynamicObjectCount(); o = o->owner)
        ++levels;
    return levels;
}

int DeepestNesting()
{
    int deepest = 0;
    for (const CDynamicObj* d = DynamicListHead(); d; d = d->dynNext)
        deepest = std::max(deepest, LevelsAbove(d));
    return deepest;
}

class WorldBoundsTest : public kstest::ViewWorld {
protected:
    void buildMap(kstest::MapWriter& map) override
    {
        ViewWorld::buildMap(map);
        world.tiles.item(kBoundsBag, {TileFlag::Container, 1, 0, 0, 0, 0, 0, 1, "bag"});
        world.tiles.item(kBoundsGem, {0, 1, 0, 0, 0, 0, 0, 1, "gem"});
    }
    void SetUp() override
    {
        ViewWorld::SetUp();
        CApp::playerSerial = player->serial;
        for (int id = 0; id < 256; ++id)
            saved[id] = GetPacketHandler(static_cast<uint8_t>(id));
        RegisterPacketHandlers(); // every handler the program has
        sock->m_gameConnection = 1;
        EndBoundRuns();
    }
    void TearDownWired() override
    {
        EndBoundRuns();
        for (int id = 0; id < 256; ++id)
            RegisterPacketHandler(static_cast<uint8_t>(id), saved[id]);
    }
    void Flood(const std::vector<Bytes>& packets) { ASSERT_TRUE(kstest::FeedGamePackets(*sock, packets)); }
    void Receive(const Bytes& packet) { Flood({packet}); }
    // An acknowledgement of a step never asked for: the client answers with
    // its resync request.
    bool AnswersWalkAck()
    {
        ClearSent();
        Walker::resyncSent = 0;
        Receive(ServerPacket(0x22).u8(0xEE).u8(1).bytes());
        const Bytes sent = Sent();
        return sent.size() >= 3 && Bytes(sent.end() - 3, sent.end()) == Bytes({0x22, 0, 0});
    }

    PacketHandler saved[256] = {};
};

// Corpses nested 100,000 deep, then the outermost deleted: the nesting stops
// at its bound, the delete releases what was made, and the client answers.
TEST_F(WorldBoundsTest, DeepNestingStopsAtItsBoundAndTheOutermostGoesWithAll)
{
    kstest::ReportCapture reports;
    const uint32_t base = 0x40100000;
    const int objectsBefore = DynamicObjectCount();
    Receive(GroundItem(base, kCorpseArt));
    std::vector<Record> chain;
    for (uint32_t i = 1; i <= 100000; ++i)
        chain.push_back({base + i, kCorpseArt, base + i - 1});
    Flood(ContentsPackets(chain));

    const auto* deepest = static_cast<CDynamicObj*>(CObjectManager::FindObject(base + bounds::kNestingDepth));
    ASSERT_NE(deepest, nullptr);
    EXPECT_EQ(LevelsAbove(deepest), bounds::kNestingDepth);
    EXPECT_EQ(CObjectManager::FindObject(base + bounds::kNestingDepth + 1), nullptr);
    EXPECT_EQ(DynamicObjectCount(), objectsBefore + 1 + bounds::kNestingDepth);
    EXPECT_EQ(reports.count(KSReport::Warning, "NestingAllows: more than 32 levels of nesting; new ones are refused."),
              1);
    EXPECT_EQ(kstest::WorldFaults(), std::vector<std::string>{});

    Receive(Delete(base));
    EXPECT_EQ(DynamicObjectCount(), objectsBefore);
    for (uint32_t i = 0; i <= bounds::kNestingDepth; ++i)
        EXPECT_EQ(CObjectManager::FindObject(base + i), nullptr) << i;
    EXPECT_EQ(kstest::WorldFaults(), std::vector<std::string>{});
    EXPECT_TRUE(AnswersWalkAck());
}

// A bag holding 31 levels can be worn by a mobile on the ground (its deepest
// item then 32 down), not by one inside a bag: that would pass the bound.
TEST_F(WorldBoundsTest, ATallBagIsWornOnlyWhereItStaysWithinTheNestingBound)
{
    const uint32_t tall = 0x40200000, holder = 0x40210000, onGround = 0x2001, inBag = 0x2002;
    Receive(GroundItem(tall, kBoundsBag));
    std::vector<Record> chain;
    for (uint32_t i = 1; i < bounds::kNestingDepth; ++i)
        chain.push_back({tall + i, kBoundsBag, tall + i - 1});
    Flood(ContentsPackets(chain));
    ASSERT_NE(CObjectManager::FindObject(tall + bounds::kNestingDepth - 1), nullptr);
    Receive(Appear(onGround, 22, 22));
    Receive(GroundItem(holder, kBoundsBag));
    Receive(IntoContainer(inBag, 400, holder));
    ASSERT_NE(CObjectManager::FindMobile(inBag), nullptr);

    kstest::ReportCapture reports;
    Receive(Equip(tall, kBoundsBag, 21, inBag));
    EXPECT_EQ(CObjectManager::FindMobile(inBag)->LayerItem(21), nullptr);
    EXPECT_EQ(reports.count(KSReport::Warning, "NestingAllows: more than 32 levels of nesting"), 1);
    EXPECT_LE(DeepestNesting(), bounds::kNestingDepth);

    // Made again, it goes on the mobile on the ground.
    Receive(GroundItem(tall, kBoundsBag));
    Flood(ContentsPackets(chain));
    Receive(Equip(tall, kBoundsBag, 21, onGround));
    EXPECT_EQ(CObjectManager::FindMobile(onGround)->LayerItem(21), CObjectManager::FindObject(tall));
    EXPECT_EQ(DeepestNesting(), bounds::kNestingDepth);
    EXPECT_EQ(kstest::WorldFaults(), std::vector<std::string>{});
}

// 136,000 items in 40 contents packets: the objects stop at their bound, the
// player's own backpack still fills, and once the bags go new items come.
TEST_F(WorldBoundsTest, AnObjectFloodStopsAtItsBoundButThePlayersOwnThingsStillCome)
{
    kstest::ReportCapture reports;
    const uint32_t bags = 0x40300000;
    std::vector<Bytes> packets;
    for (uint32_t b = 0; b < 40; ++b)
        packets.push_back(GroundItem(bags + b, kBoundsBag));
    for (uint32_t b = 0; b < 40; ++b) {
        std::vector<Record> records;
        for (uint32_t i = 0; i < 3400; ++i)
            records.push_back({0x41000000 + b * 0x10000 + i, kBoundsGem, bags + b});
        packets.push_back(ContentsPacket(records));
    }
    const int before = DynamicObjectCount(); // the player
    Flood(packets);
    EXPECT_EQ(DynamicObjectCount(), bounds::kWorldObjects);
    EXPECT_EQ(reports.count(KSReport::Warning, "CObjectManager: more than 65536 server objects; new ones are refused."),
              1);
    EXPECT_TRUE(AnswersWalkAck());

    // The player's backpack and what goes into it take the reserve.
    const uint32_t pack = 0x40400000, coin = 0x40400001;
    Receive(Equip(pack, kBoundsBag, 21, player->serial));
    Receive(IntoContainer(coin, kBoundsGem, pack));
    EXPECT_EQ(player->LayerItem(21), CObjectManager::FindObject(pack));
    ASSERT_NE(CObjectManager::FindObject(coin), nullptr);
    EXPECT_EQ(static_cast<CDynamicObj*>(CObjectManager::FindObject(coin))->owner, player->LayerItem(21));
    // Others do not.
    Receive(GroundItem(0x40500000, kBoundsGem));
    EXPECT_EQ(CObjectManager::FindObject(0x40500000), nullptr);

    std::vector<Bytes> deletes;
    for (uint32_t b = 0; b < 40; ++b)
        deletes.push_back(Delete(bags + b));
    Flood(deletes);
    EXPECT_EQ(DynamicObjectCount(), before + 2);
    Receive(GroundItem(0x40500000, kBoundsGem));
    EXPECT_NE(CObjectManager::FindObject(0x40500000), nullptr);
    // The items refused, and the item on the ground.
    const int madeItems = bounds::kWorldObjects - before - 40;
    const std::string run = std::to_string(40 * 3400 - madeItems + 1) +
                            " server objects were refused at the bound of 65536.";
    EXPECT_EQ(reports.count(KSReport::Warning, run), 1) << reports.all().substr(0, 2000);
    EXPECT_EQ(kstest::WorldFaults(), std::vector<std::string>{});
}

// Contents for one bag in two packets that each empty another: the bag keeps
// its bound, and another container still takes items.
TEST_F(WorldBoundsTest, OneContainerHoldsNoMoreThanItsBound)
{
    kstest::ReportCapture reports;
    const uint32_t other = 0x40600000, full = 0x40600001;
    Receive(GroundItem(other, kBoundsBag));
    Receive(GroundItem(full, kBoundsBag));
    for (uint32_t round = 0; round < 2; ++round) {
        std::vector<Record> records{{0x42000000 + round, kBoundsGem, other}};
        for (uint32_t i = 1; i < kMostRecords; ++i)
            records.push_back({0x42100000 + round * 0x10000 + i, kBoundsGem, full});
        Receive(ContentsPacket(records));
    }
    const auto* bag = static_cast<CContainerObj*>(CObjectManager::FindObject(full));
    ASSERT_NE(bag, nullptr);
    int held = 0;
    for (const CObj* o = bag->contents; o; o = o->worldNext)
        ++held;
    EXPECT_EQ(held, bounds::kContainerItems);
    EXPECT_EQ(reports.count(KSReport::Warning,
                            "CContainerObj::AddItem: more than 4096 items in one container; new ones are refused."),
              1);
    EXPECT_TRUE(AnswersWalkAck());

    Receive(IntoContainer(0x42300000, kBoundsGem, other));
    EXPECT_NE(CObjectManager::FindObject(0x42300000), nullptr);
    const std::string run = std::to_string(2 * (kMostRecords - 1) - bounds::kContainerItems) +
                            " items in one container were refused at the bound of 4096.";
    EXPECT_EQ(reports.count(KSReport::Warning, run), 1);
    EXPECT_EQ(kstest::WorldFaults(), std::vector<std::string>{});
}

// Mobiles made inside a bag stop at the bound on mobiles; once the bag goes,
// the range lets them go and a new mobile comes again.
TEST_F(WorldBoundsTest, MobilesMadeInsideABagStopAtTheBoundOnMobiles)
{
    kstest::ReportCapture reports;
    const uint32_t bag = 0x40700000;
    Receive(GroundItem(bag, kBoundsBag));
    Receive(GroundItem(bag + 1, kBoundsBag));
    std::vector<Record> records;
    for (uint32_t i = 0; i < 2 * kMostRecords; ++i)
        records.push_back({0x10000 + i, 400, bag + (i < kMostRecords ? 0 : 1)});
    Flood(ContentsPackets(records));
    EXPECT_EQ(MobileCount(), bounds::kMobiles);
    EXPECT_EQ(reports.count(KSReport::Warning, "CObjectManager: more than 1024 mobiles; new ones are refused."), 1);
    Receive(Appear(0x9000, 22, 22));
    EXPECT_EQ(CObjectManager::FindObject(0x9000), nullptr);
    EXPECT_TRUE(AnswersWalkAck());

    Receive(Delete(bag));
    Receive(Delete(bag + 1));
    CObjectManager::UpdateMovement(); // the mobiles let out lie out of range
    EXPECT_EQ(MobileCount(), 1);
    Receive(Appear(0x9000, 22, 22));
    EXPECT_NE(CObjectManager::FindMobile(0x9000), nullptr);
    EXPECT_EQ(kstest::WorldFaults(), std::vector<std::string>{});
}

// One mobile's death repeated with new corpses: the rows stop at their bound,
// the dying mobile stays until it goes, and its rows go with it.
TEST_F(WorldBoundsTest, RepeatedDeathsOfOneMobileStopAtTheBoundOnDeathRows)
{
    kstest::ReportCapture reports;
    const uint32_t dying = 0x3000;
    Receive(Appear(dying, 22, 22));
    std::vector<Bytes> deaths;
    for (uint32_t k = 0; k < 3000; ++k)
        deaths.push_back(ServerPacket(0xAF).u32(k == 0 ? dying : dying | 0x80000000u).u32(0x40800000 + k).u32(0).bytes());
    Flood(deaths);
    EXPECT_EQ(DeathTable::Count(), bounds::kDeathRows);
    EXPECT_EQ(reports.count(KSReport::Warning, "DeathTable::Add: more than 1024 death rows; new ones are refused."), 1);
    EXPECT_TRUE(AnswersWalkAck());
    // While it dies a delete leaves it to the death handling.
    Receive(Delete(dying | 0x80000000u));
    ASSERT_NE(CObjectManager::FindMobile(dying | 0x80000000u), nullptr);

    // Far from the player it goes, and every row of it.
    Receive(ServerPacket(0x20).u32(player->serial).u16(400).u8(0).u16(0).u8(0).u16(60).u16(60).u16(0).u8(0).u8(0)
                .bytes());
    CObjectManager::UpdateMovement();
    EXPECT_EQ(CObjectManager::FindObject(dying | 0x80000000u), nullptr);
    EXPECT_EQ(DeathTable::Count(), 0);
}

// Deaths of 600 mobiles at once: the falls running stay within their bound,
// the oldest ending as if it had played out (its mobile goes), the newest
// still falling; and the client answers.
TEST_F(WorldBoundsTest, FallsPastTheBoundOnRunningAnimationsEndTheOldest)
{
    kstest::ReportCapture reports;
    constexpr uint32_t kFirst = 0x3100, kDeaths = 600;
    std::vector<Bytes> packets;
    for (uint32_t k = 0; k < kDeaths; ++k) {
        packets.push_back(Appear(kFirst + k, 20 + static_cast<int>(k % 5), 20 + static_cast<int>(k / 5 % 5)));
        packets.push_back(ServerPacket(0xAF).u32(kFirst + k).u32(0x40900000 + k).u32(0).bytes());
    }
    Flood(packets);
    EXPECT_EQ(AnimatingMobiles().size(), static_cast<size_t>(bounds::kRunningAnimations));
    EXPECT_EQ(reports.count(KSReport::Warning,
                            "CMobile::StartAnimation: more than 512 running animations; the oldest ones go."),
              1);
    EXPECT_EQ(CObjectManager::FindObject(kFirst | 0x80000000u), nullptr) << "the oldest fall ended";
    const CMobile* newest = CObjectManager::FindMobile((kFirst + kDeaths - 1) | 0x80000000u);
    ASSERT_NE(newest, nullptr);
    EXPECT_TRUE(newest->onAnimatingList);
    EXPECT_TRUE(AnswersWalkAck());
}

// The bubbles of 1,100 deleted items: the oldest saved go past the bound; a
// newest one comes back with its item, an oldest one does not.
TEST_F(WorldBoundsTest, SavedBubblesOfDeletedObjectsKeepTheNewestUpToTheirBound)
{
    kstest::ReportCapture reports;
    const uint32_t first = 0x40900000;
    const uint32_t items = bounds::kSavedBubbles + 76;
    std::vector<Bytes> packets;
    for (uint32_t i = 0; i < items; ++i) {
        packets.push_back(GroundItem(first + i, kBoundsGem));
        packets.push_back(
            ServerPacket(0x1C).u32(first + i).u16(0).u8(0).u16(33).u16(3).field("gem", 30).text("shine " + std::to_string(i)).bytes());
        packets.push_back(Delete(first + i));
    }
    Flood(packets);
    EXPECT_EQ(CObjectManager::SavedOverheadTextCount(), static_cast<int>(bounds::kSavedBubbles));
    EXPECT_EQ(reports.count(KSReport::Warning,
                            "CObjectManager::SaveOverheadTexts: more than 1024 saved bubbles; the oldest ones go."),
              1);
    Receive(GroundItem(first + items - 1, kBoundsGem));
    Receive(GroundItem(first, kBoundsGem));
    ASSERT_EQ(CObjectManager::FindObject(first + items - 1)->OverheadTexts().size(), 1u);
    EXPECT_EQ(CObjectManager::FindObject(first + items - 1)->OverheadTexts()[0]->Text(),
              "shine " + std::to_string(items - 1));
    EXPECT_TRUE(CObjectManager::FindObject(first)->OverheadTexts().empty());
    EXPECT_EQ(CObjectManager::SavedOverheadTextCount(), static_cast<int>(bounds::kSavedBubbles) - 1);
}

// A player position off the map from 0x20 or 0x1B is refused as 0x21's is:
// nothing changes and one error says why.
// The entries of a cell's list (what drawing the cell and each look along
// it, for cover, a seat, a roof or a light's shade, visits).
int CellEntries(int x, int y)
{
    int n = 0;
    for (const CDrawItem* p = DrawMapThingie::Head(x, y); p; p = p->next)
        ++n;
    return n;
}

// 2,000 items dropped on one cell: the cell files no more than its bound,
// the rest are held unseen; the player still stands there, and once items
// there go, new ones are filed again.
TEST_F(WorldBoundsTest, ItemsPiledOnOneCellStopAtTheCellsBoundButThePlayerStillStandsThere)
{
    kstest::ReportCapture reports;
    const uint32_t gems = 0x40600000;
    std::vector<Bytes> packets;
    for (uint32_t i = 0; i < 2000; ++i)
        packets.push_back(GroundItem(gems + i, kBoundsGem));
    Flood(packets);
    EXPECT_EQ(CellEntries(21, 21), bounds::kItemsPerCell);
    EXPECT_EQ(DrawMapThingie::CellCount(21, 21), bounds::kItemsPerCell);
    EXPECT_EQ(reports.count(KSReport::Warning,
                            "DrawMapThingie: more than 256 things filed on one cell; new ones are refused."),
              1);
    // The refused ones are held, not shown.
    const CObj* last = CObjectManager::FindObject(gems + 1999);
    ASSERT_NE(last, nullptr);
    EXPECT_FALSE(last->inList);
    EXPECT_TRUE(last->IsHidden());

    // The player steps onto the pile: it is filed there, past the bound.
    Receive(ServerPacket(0x20).u32(player->serial).u16(400).u8(0).u16(0).u8(0).u16(21).u16(21).u16(0).u8(0).u8(0)
                .bytes());
    ASSERT_EQ(player->locX, 21);
    EXPECT_TRUE(player->inList);
    EXPECT_EQ(CellEntries(21, 21), bounds::kItemsPerCell + 1);

    // Ten filed gems go: new ones take the room left (the player counts).
    std::vector<Bytes> deletes;
    for (uint32_t i = 0; i < 10; ++i)
        deletes.push_back(Delete(gems + i));
    Flood(deletes);
    ASSERT_EQ(CellEntries(21, 21), bounds::kItemsPerCell + 1 - 10);
    std::vector<Bytes> more;
    for (uint32_t i = 0; i < 12; ++i)
        more.push_back(GroundItem(0x40700000 + i, kBoundsGem));
    Flood(more);
    EXPECT_TRUE(CObjectManager::FindObject(0x40700000 + 8)->inList);
    EXPECT_FALSE(CObjectManager::FindObject(0x40700000 + 9)->inList);
    EXPECT_EQ(CellEntries(21, 21), bounds::kItemsPerCell);
    EXPECT_EQ(kstest::WorldFaults(), std::vector<std::string>{});
    EXPECT_TRUE(AnswersWalkAck());
}

TEST_F(WorldBoundsTest, APlayerPositionOffTheMapIsRefused)
{
    auto update = [this](int x, int y) {
        return ServerPacket(0x20).u32(player->serial).u16(400).u8(0).u16(0).u8(0).u16(static_cast<uint32_t>(x))
            .u16(static_cast<uint32_t>(y)).u16(0).u8(0).u8(0).bytes();
    };
    auto confirm = [this](int x, int y) {
        return ServerPacket(0x1B).u32(player->serial).u32(0).u16(400).u16(static_cast<uint32_t>(x))
            .u16(static_cast<uint32_t>(y)).u16(0).u8(0).u8(0).u32(0).u16(0).u16(0).u16(6144).u16(4096).raw(Bytes(6, 0))
            .bytes();
    };
    struct Case {
        const char* what;
        Bytes packet;
        const char* error;
    };
    const Case cases[] = {
        {"0x20 past the east edge", update(6144, 30), "HandlePlayerUpdatePacket: position (6144, 30) outside the map"},
        {"0x20 past the south edge", update(30, 4096), "HandlePlayerUpdatePacket: position (30, 4096) outside the map"},
        {"0x20 at the largest x", update(0xFFFF, 30), "HandlePlayerUpdatePacket: position (65535, 30) outside the map"},
        {"0x1B past the east edge", confirm(7000, 30), "HandleLoginConfirmPacket: position (7000, 30) outside the map"},
        {"0x1B past the south edge", confirm(30, 5000), "HandleLoginConfirmPacket: position (30, 5000) outside the map"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = kstest::WorldSnapshot();
        kstest::ReportCapture reports;
        Receive(c.packet);
        EXPECT_EQ(kstest::WorldSnapshot(), before);
        EXPECT_EQ(reports.count(KSReport::Error, c.error), 1);
    }
    // On the map the update moves the player.
    Receive(update(30, 31));
    EXPECT_EQ(player->locX, 30);
    EXPECT_EQ(player->locY, 31);
}

} // namespace
