// The view crossing the map's seam with oversized sprites filed in pieces
// near it, driven by the packets a server sends through the receive path.
#include "net/objpackets.h"
#include "render/drawitem.h"
#include "render/mobdraw.h"
#include "support/anim_writer.h"
#include "support/server_packet.h"
#include "support/test_peer.h"
#include "support/wired_program.h"
#include "wire/clientsock.h"
#include "wire/receive.h"
#include "world/map.h"
#include "world/objects.h"
#include "world/objmgr.h"
#include "world/season.h"
#include "world/walk.h"
#include "world/walk_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

namespace {

using kstest::ServerPacket;

constexpr uint32_t kSeamPlayer = 0x1;
constexpr int kSeamBody = 200; // an animal: its sprite's part below the feet is filed in pieces
constexpr int kSeamWest = 6;

// Every frame of the body a 4 x 130 block whose bottom lies 100 rows below
// its feet: three pieces (bands of 44, 44 and 12 rows).
void TallBody(kstest::IndexedFiles& anim)
{
    kstest::AnimFrameSpec f;
    f.centreX = 2;
    f.centreY = -100;
    f.width = 4;
    f.height = 130;
    for (int dy = -30; dy < 100; ++dy)
        f.runs.push_back(kstest::AnimRun{-2, dy, std::vector<uint8_t>(4, 1)});
    std::vector<uint16_t> palette(256, 0);
    palette[1] = 0x7C00;
    const std::vector<uint8_t> entry =
        kstest::AnimEntry(palette, std::vector<std::optional<kstest::AnimFrameSpec>>(10, f));
    for (int action = 0; action < 13; ++action)
        for (int d = 0; d < 5; ++d)
            anim.set(AnimIndex(kSeamBody, action, d, nullptr), entry);
}

class SeamTest : public kstest::WalkWorld {
protected:
    void SetUp() override
    {
        TallBody(world.anim);
        WalkWorld::SetUp();
        player->serial = kSeamPlayer;
        CApp::playerSerial = kSeamPlayer;
        CApp::inGame = 1;
        for (int id = 0; id < 256; ++id)
            saved[id] = GetPacketHandler(static_cast<uint8_t>(id));
        RegisterObjectPacketHandlers();
        RegisterWalkPacketHandlers();
        sock->m_gameConnection = 1;
    }
    // Plain land up to the seam (x 5127).
    void buildMap(kstest::MapWriter& map) override
    {
        map = kstest::MapWriter(641);
        map.fill(kPlain, 0);
    }
    void TearDown() override
    {
        for (int id = 0; id < 256; ++id)
            RegisterPacketHandler(static_cast<uint8_t>(id), saved[id]);
        CApp::inGame = 0;
        CApp::playerSerial = 0;
        WalkWorld::TearDown();
    }
    void Receive(const std::vector<ServerPacket>& packets)
    {
        std::vector<kstest::Bytes> raw;
        for (const ServerPacket& p : packets)
            raw.push_back(p.bytes());
        const std::vector<uint8_t> stream = kstest::HuffmanEncodePackets(raw);
        ASSERT_EQ(sock->TakeReceived(stream.data(), static_cast<int>(stream.size())), static_cast<int>(stream.size()));
        sock->ProcessInput();
        ASSERT_EQ(sock->m_recvCount, 0);
    }
    // 0x20: the player placed at (x, y) facing west.
    static ServerPacket PlacePlayer(int x, int y)
    {
        ServerPacket p(0x20);
        p.u32(kSeamPlayer).u16(400).u8(0).u16(0).u8(0).u16(x).u16(y).u16(0).u8(kSeamWest).u8(0);
        return p;
    }
    // 0x78: a mobile of the tall body standing at (x, y), wearing nothing.
    static ServerPacket TallMobile(uint32_t serial, int x, int y)
    {
        ServerPacket p(0x78);
        p.u32(serial).u16(kSeamBody).u16(x).u16(y).u8(0).u8(4).u16(0).u8(0).u8(1).u32(0);
        return p;
    }
    static ServerPacket StepWest()
    {
        ServerPacket p(0x97);
        p.u8(kSeamWest);
        return p;
    }
    static std::vector<const CBigMobComponent*> Pieces(const CMobile& m)
    {
        std::vector<const CBigMobComponent*> out;
        for (const CBigMobComponent* c = m.bigMobComponents; c; c = c->nextMobComp)
            out.push_back(c);
        return out;
    }
    static bool Filed(const CDrawItem* item)
    {
        for (const CDrawItem* e = DrawMapThingie::Head(item->filedX, item->filedY); e; e = e->next)
            if (e == item)
                return true;
        return false;
    }

    kstest::WiredProgram wired;
    PacketHandler saved[256] = {};
};

// The player placed just west of the seam, a frame, then just east of it, two
// tall mobiles west of the seam (their positions, near x 5120, are taken
// across it) and one east of it, then a step west across the seam, which
// shifts every draw item by the surface's width. The pieces of each sprite are filed again with it, in the cells in
// front of its new cell, and nothing is left of the old ones.
TEST_F(SeamTest, TallSpritesCrossTheSeamWithTheirPiecesFiledAgain)
{
    Receive({PlacePlayer(5119, 20)});
    ReloadViewIfDue(); // the frame loads the square west of the seam
    Receive({PlacePlayer(0, 20), TallMobile(0x100, 5117, 20), TallMobile(0x101, 5118, 22), TallMobile(0x102, 1, 20),
             StepWest()});
    ASSERT_EQ(MapManager::centerX, 5119);
    struct Expect {
        uint32_t serial;
        int x, y;
    } cases[] = {{0x100, 5117, 20}, {0x101, 5118, 22}, {0x102, 5121, 20}};
    for (const Expect& e : cases) {
        auto* m = static_cast<CMobile*>(CObjectManager::FindObject(e.serial));
        ASSERT_NE(m, nullptr) << std::hex << e.serial;
        EXPECT_EQ(m->locX, e.x) << std::hex << e.serial;
        EXPECT_EQ(m->locY, e.y) << std::hex << e.serial;
        ASSERT_TRUE(Filed(m)) << std::hex << e.serial;
        const std::vector<const CBigMobComponent*> pieces = Pieces(*m);
        ASSERT_EQ(pieces.size(), 3u) << std::hex << e.serial;
        for (const CBigMobComponent* c : pieces) {
            EXPECT_TRUE(Filed(c)) << std::hex << e.serial;
            EXPECT_EQ(c->locX - m->filedX, c->locY - m->filedY) << std::hex << e.serial;
            EXPECT_GT(c->locX, m->filedX) << std::hex << e.serial;
        }
    }
}

// A player walking across the seam from one side, on a map whose blocks by
// the seam hold statics on both sides: a stair (top 5) two cells past the
// seam on the way, and a wall beside the way on each side. The beyond-surface
// column east of x 5120 holds a wall on the eastward way, which the surface
// never shows.
class SeamWalkTest : public SeamTest {
protected:
    struct Way {
        const char* name;
        int x, y, direction; // the start, facing the way
        int stairX, stairY;  // on the map, two cells past the seam
        int westX, westY, eastX, eastY; // the walls beside the way, one each side
        int endX, endY;      // the centre after four steps
    };
    static constexpr Way kWays[] = {
        {"east across x 5119|0", 5117, 20, 2, 1, 20, 5116, 21, 2, 21, 1, 20},
        {"west across x 0|5119", 2, 40, 6, 5118, 40, 5117, 41, 3, 41, 5118, 40},
        {"south across y 4095|0", 30, 4093, 4, 30, 1, 31, 4092, 31, 2, 30, 1},
        {"north across y 0|4095", 50, 2, 0, 50, 4094, 51, 4093, 51, 3, 50, 4094},
    };
    void buildMap(kstest::MapWriter& map) override
    {
        SeamTest::buildMap(map);
        for (const Way& w : kWays) {
            map.addStatic(w.stairX, w.stairY, 0, kStair);
            map.addStatic(w.westX, w.westY, 0, kWall);
            map.addStatic(w.eastX, w.eastY, 0, kWall);
        }
        map.addStatic(5121, 20, 0, kWall);
        // A bush beside each wall: in winter it is in the world but not drawn.
        world.tiles.item(kBush, {0x20000, 0, 0, 0, 0, 0, 0, 5, "bush"});
        for (const Way& w : kWays) {
            map.addStatic(w.westX, w.westY, 0, kBush);
            map.addStatic(w.eastX, w.eastY, 0, kBush);
        }
    }
    void SetUp() override
    {
        savedSeason = Season::current;
        Season::current = 4;
        SeamTest::SetUp();
    }
    void TearDown() override
    {
        SeamTest::TearDown();
        Season::current = savedSeason;
    }
    static constexpr int kBush = 110;
    int savedSeason = 0;
    static ServerPacket PlaceFacing(int x, int y, int direction)
    {
        ServerPacket p(0x20);
        p.u32(kSeamPlayer).u16(400).u8(0).u16(0).u8(0).u16(x).u16(y).u16(0).u8(direction).u8(0);
        return p;
    }
    // The statics of an art on the map cell (x, y), wherever the view files
    // them: the cell as the centre sees it, across the seam if need be.
    static std::vector<const CObj*> StaticsOf(int art, int x, int y)
    {
        int vx = x, vy = y;
        CObjectManager::AdjustForSeam(&vx, &vy);
        std::vector<const CObj*> out;
        for (const CObj* o = WorldListHead(); o; o = o->worldNext)
            if (!o->IsDynamic() && o->artId == art && o->locX == vx && o->locY == vy)
                out.push_back(o);
        return out;
    }
    // The way's statics each held once where the centre sees them (the
    // walls filed, the winter's bushes not), the land once a cell, and
    // nothing the world holds or the view files left on the other side of
    // the seam.
    static void ExpectTheSquareRoundTheCentre(const Way& w)
    {
        for (const auto& [art, x, y] : {std::tuple{kStair, w.stairX, w.stairY}, {kWall, w.westX, w.westY},
                                        {kWall, w.eastX, w.eastY}, {kBush, w.westX, w.westY},
                                        {kBush, w.eastX, w.eastY}}) {
            const std::vector<const CObj*> found = StaticsOf(art, x, y);
            ASSERT_EQ(found.size(), 1u) << art << " at " << x << "," << y;
            EXPECT_EQ(Filed(found[0]), art != kBush) << art << " at " << x << "," << y;
        }
        for (const CObj* o = WorldListHead(); o; o = o->worldNext) {
            EXPECT_LE(std::abs(o->locX - MapManager::centerX), DrawMapThingie::kSize / 2) << o->artId;
            EXPECT_LE(std::abs(o->locY - MapManager::centerY), DrawMapThingie::kSize / 2) << o->artId;
        }
        std::set<std::pair<int, int>> land;
        for (const CDrawItem* d : DrawMapThingie::Items()) {
            if (d->IsLandTile()) {
                EXPECT_TRUE(land.insert({d->locX, d->locY}).second) << "two land items at " << d->locX << "," << d->locY;
            }
            EXPECT_LE(std::abs(d->locX - MapManager::centerX), DrawMapThingie::kSize / 2);
            EXPECT_LE(std::abs(d->locY - MapManager::centerY), DrawMapThingie::kSize / 2);
        }
        for (int dy = -MapManager::kLandRadius; dy <= MapManager::kLandRadius; ++dy)
            for (int dx = -MapManager::kLandRadius; dx <= MapManager::kLandRadius; ++dx)
                EXPECT_TRUE(land.count({MapManager::centerX + dx, MapManager::centerY + dy})) << dx << "," << dy;
        EXPECT_TRUE(StaticsOf(kWall, 5121, 20).empty()) << "the beyond-surface column is not the surface's";
    }
};

TEST_F(SeamWalkTest, EachStepAcrossTheSeamIsSentAndTheStaticsOnBothSidesAreFiled)
{
    for (const Way& w : kWays) {
        SCOPED_TRACE(w.name);
        Receive({PlaceFacing(w.x, w.y, w.direction)});
        ClearSent();
        std::vector<std::pair<int, int>> expected;
        for (int step = 0; step < 4; ++step) {
            SCOPED_TRACE(step);
            Walker::KeyWalk(w.direction + 1, 0);
            expected.emplace_back(w.direction, step);
            ASSERT_EQ(Requests(), expected);
            AnimateAll();
            Receive({ServerPacket(0x22).u8(static_cast<uint8_t>(step)).u8(1)});
            EXPECT_EQ(Walker::blocked, 0);
        }
        EXPECT_EQ(MapManager::centerX, w.endX);
        EXPECT_EQ(MapManager::centerY, w.endY);
        EXPECT_EQ(MapManager::centerZ, 5) << "on the stair past the seam";
        EXPECT_EQ(player->z, 5);
        ExpectTheSquareRoundTheCentre(w);
    }
}

// The server placing the player just over the seam (0x20), with no step,
// a frame after each place: what the view holds goes across with the centre
// as a step takes it.
TEST_F(SeamWalkTest, AJumpJustOverTheSeamLeavesNothingOnTheFarSide)
{
    for (const Way& w : kWays) {
        SCOPED_TRACE(w.name);
        Receive({PlaceFacing(w.x, w.y, w.direction)});
        ReloadViewIfDue(); // the frame loads the square of each jump
        Receive({PlaceFacing(w.endX, w.endY, w.direction)});
        ReloadViewIfDue();
        ASSERT_EQ(MapManager::centerX, w.endX);
        ASSERT_EQ(MapManager::centerY, w.endY);
        ExpectTheSquareRoundTheCentre(w);
    }
}

} // namespace
