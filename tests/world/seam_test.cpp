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
#include "world/walk.h"
#include "world/walk_fixture.h"

#include <gtest/gtest.h>

#include <optional>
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

// The player placed just west of the seam and then just east of it, two
// tall mobiles west of the seam (their positions, near x 5120, are taken
// across it) and one east of it, then a step west across the seam, which
// shifts every draw item by the surface's width. The pieces of each sprite are filed again with it, in the cells in
// front of its new cell, and nothing is left of the old ones.
TEST_F(SeamTest, TallSpritesCrossTheSeamWithTheirPiecesFiledAgain)
{
    Receive({PlacePlayer(5119, 20), PlacePlayer(0, 20), TallMobile(0x100, 5117, 20), TallMobile(0x101, 5118, 22),
             TallMobile(0x102, 1, 20), StepWest()});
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

} // namespace
