/*
 * Exercises the target cursor exchange without a real connection. Packets are built in memory and
 * given straight to the handlers, which arm the cursor in the CApp statics; the tests then answer
 * or cancel and compare the bytes queued in the socket's send buffer with a packet built by hand.
 * The last target, the open target bars and the waiting name field are checked beside the bytes.
 * All of this state is global, so the fixture resets it before and after each test.
 */
#include "net/target.h"

#include "gumps/gump.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "wire/clientsock.h"
#include "net/mobpackets.h"
#include "render/land.h"
#include "render/preview.h"
#include "support/server_packet.h"
#include "support/world_fixture.h"
#include "windows/targetbar.h"
#include "core/app.h"
#include "world/map.h"
#include "world/objects.h"
#include "world/objmgr.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using kstest::ServerPacket;

constexpr uint32_t kTargetPlayer = 0x0000AAAA;
constexpr uint32_t kTargetOrc = 0x00000111;

class TargetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        world.load(kstest::MapWriter(1));
        MapManager::centerX = MapManager::centerY = 20;
        ResetTargetStateForTesting();
        player = new CPlayerMobile(kTargetPlayer, 400);
        CApp::pPlayer = player;
        player->AddToWorld(20, 20, 5);
        sock = new CClientSock();
        CApp::pClientSock = sock;
        CApp::targetCursorUp = 0;
        CApp::targetKind = 0;
        CApp::targetCallback = nullptr;
        CApp::inGame = 1;
    }
    void TearDown() override
    {
        // Ends only because deleting a gump also takes it off the list; the head is read afresh on
        // every pass.
        while (CGumpManager::gumpList)
            delete CGumpManager::gumpList;
        // Cleared before the delete, so the global never points at a freed socket.
        CApp::pClientSock = nullptr;
        delete sock;
        delete player;
        ReleaseWorldList();
        // The next object is taken from the head again, not through d, because d may no longer
        // exist after Release.
        for (CDynamicObj* d = DynamicListHead(); d; d = DynamicListHead())
            d->Release();
        CApp::ClearTargetCursor();
        CApp::inGame = 0;
        CApp::targetCallback = nullptr;
        CApp::targetKind = 0;
        CApp::targetCursorId = 0;
        ResetTargetStateForTesting();
        pendingNameControl = nullptr;
    }
    // Runs a server request through the real handler. Only the cursor id and kind vary; the other
    // fields are zero, in the same layout that Reply builds.
    void Arm(uint32_t cursorId, uint8_t kind)
    {
        ServerPacket p(0x6C);
        p.u8(0).u32(cursorId).u8(kind).u32(0).u16(0).u16(0).u16(0).u16(0);
        ReceivedPacket r = p.received();
        HandleTargetCursorPacket(r);
    }
    // Empties the buffer as it reads, so each call returns just what was queued since the last one
    // and one test can check several answers in turn.
    std::vector<uint8_t> TakeSent()
    {
        std::vector<uint8_t> out(sock->m_sendBuf, sock->m_sendBuf + sock->m_sendCount);
        sock->m_sendCount = 0;
        return out;
    }
    // Builds the expected answer. Type 0 names an object by serial and type 1 a place, with serial
    // 0. The height is an unsigned 16-bit field, so a negative one must be passed in two's
    // complement.
    static std::vector<uint8_t> Reply(uint8_t type, uint32_t cursor, uint8_t kind, uint32_t serial, uint16_t x,
                                      uint16_t y, uint16_t z, uint16_t art)
    {
        ServerPacket p(0x6C);
        p.u8(type).u32(cursor).u8(kind).u32(serial).u16(x).u16(y).u16(z).u16(art);
        return p.bytes();
    }
    int TargetBars() const
    {
        int n = 0;
        for (CGump* g = CGumpManager::gumpList; g; g = g->next)
            n += g->IsTargetGump();
        return n;
    }

    kstest::WorldFixture world;
    CPlayerMobile* player = nullptr;
    CClientSock* sock = nullptr;
};

TEST_F(TargetTest, TheRequestArmsTheCursorAndAMobileAnswersWithItsSerial)
{
    Arm(0x01020304, 1);
    EXPECT_EQ(CApp::targetCursorUp, 1);
    EXPECT_EQ(MouseManager::GetCursorKind(), MouseManager::kTarget);
    EXPECT_EQ(CApp::targetCursorId, 0x01020304u);
    EXPECT_EQ(CApp::targetKind, 1);
    EXPECT_EQ(CApp::targetType, 0);
    ASSERT_EQ(CApp::targetCallback, static_cast<CApp::TargetCallback>(SendTargetObject));

    CObjectManager::HandleMove(kTargetOrc, 400, 0, 0, 21, 22, 3, 0, 0, 0);
    CObj* orc = CObjectManager::FindObject(kTargetOrc);
    // Called through the stored pointer, as the armed cursor would be, so the callback the handler
    // installed is itself under test.
    CApp::targetCallback(orc);
    // The new last-target bar asks for the mobile's status first.
    std::vector<uint8_t> expected = {0x34, 0xED, 0xED, 0xED, 0xED, 0x04, 0x00, 0x00, 0x01, 0x11};
    // The answer must follow the ten status bytes in the same buffer, so the comparison also fixes
    // the order of the two packets.
    const std::vector<uint8_t> reply = Reply(0, 0x01020304, 1, kTargetOrc, 21, 22, 3, 400);
    expected.insert(expected.end(), reply.begin(), reply.end());
    EXPECT_EQ(TakeSent(), expected);
    EXPECT_EQ(CApp::targetCursorUp, 0);
    EXPECT_EQ(CApp::targetKind, 0);
    EXPECT_EQ(MouseManager::GetCursorKind(), MouseManager::kNormal);
    EXPECT_EQ(lastTargetKind, 1);
    EXPECT_EQ(lastTargetSerial, kTargetOrc);
    EXPECT_EQ(TargetBars(), 1);

    // The same mobile again opens no second bar.
    Arm(7, 2);
    SendTargetObject(orc);
    EXPECT_EQ(TakeSent(), Reply(0, 7, 2, kTargetOrc, 21, 22, 3, 400));
    EXPECT_EQ(TargetBars(), 1);
}

TEST_F(TargetTest, ThePlayersOwnMobileLeavesTheLastTargetAlone)
{
    // Values that this answer could not produce, so any write to the last target would show below.
    lastTargetKind = 3;
    lastTargetSerial = 0x55;
    Arm(9, 0);
    SendTargetObject(player);
    EXPECT_EQ(TakeSent(), Reply(0, 9, 0, kTargetPlayer, 20, 20, 5, 400));
    EXPECT_EQ(lastTargetKind, 3);
    EXPECT_EQ(lastTargetSerial, 0x55u);
    EXPECT_EQ(TargetBars(), 0);
}

TEST_F(TargetTest, StaticsAndLandAnswerAsPlaces)
{
    Arm(9, 2);
    CObj rock(1234);
    rock.SetLocation(30, 31, -4);
    SendTargetObject(&rock);
    // A height of -4 goes out as 0x10000 - 4 = 0xFFFC, while lastTargetZ keeps the signed value.
    EXPECT_EQ(TakeSent(), Reply(1, 9, 2, 0, 30, 31, 0xFFFC, 1234));
    EXPECT_EQ(lastTargetKind, 3);
    EXPECT_EQ(lastTargetArt, 1234);
    EXPECT_EQ(lastTargetZ, -4);

    Arm(10, 1);
    CMapTile land;
    land.Init(3, 40, 41, 7);
    SendTargetObject(&land);
    // Land answers with art 0 whatever its tile, here 3; that and the last-target kind of 2 tell
    // it from a static.
    EXPECT_EQ(TakeSent(), Reply(1, 10, 1, 0, 40, 41, 7, 0));
    EXPECT_EQ(lastTargetKind, 2);
    EXPECT_EQ(lastTargetX, 40);
    EXPECT_EQ(lastTargetArt, 0);

    SendTargetObject(static_cast<CDrawItem*>(nullptr));
    EXPECT_TRUE(TakeSent().empty());
}

TEST_F(TargetTest, CancellingAnswersNothingAndStopsTheWaitingNameField)
{
    Arm(0xCAFE, 1);
    CGump field;
    pendingNameControl = &field;
    SendTargetCancel();
    // A cancel does send a packet: it echoes the cursor id and kind, with serial 0 and both
    // coordinates at 0xFFFF.
    EXPECT_EQ(TakeSent(), Reply(0, 0xCAFE, 1, 0, 0xFFFF, 0xFFFF, 0, 0));
    EXPECT_EQ(CApp::targetCursorUp, 0);
    EXPECT_EQ(CApp::targetKind, 0);
    EXPECT_EQ(pendingNameControl, nullptr);
}

TEST_F(TargetTest, MultiAndObjectListRequestsReachThePreview)
{
    ServerPacket multi(0x99);
    multi.u8(1).u32(0x44).u32(0).u16(0).u16(0).u16(0).u16(0).u16(0x13).u16(0xFFFE).u16(3).u16(0);
    CApp::targetKind = 2;
    {
        ReceivedPacket r = multi.received();
        HandleMultiTargetPacket(r); // no preview: the cursor still arms
    }
    EXPECT_EQ(CApp::targetCursorUp, 1);
    EXPECT_EQ(CApp::targetCursorId, 0x44u);
    EXPECT_EQ(CApp::targetKind, 2);

    CMultiTarget preview;
    pMultiTarget = &preview;
    {
        ReceivedPacket r = multi.received();
        HandleMultiTargetPacket(r);
    }
    EXPECT_EQ(preview.List(), nullptr); // multi 0x13 is not in the data files: nothing armed

    ServerPacket list(0xB4);
    list.u8(1).u32(0x45).u16(1).u16(2).u16(3).u16(2);
    // Each entry is five 16-bit words: art, value, then x, y and z. The preview keeps positions
    // relative to the origin (1, 2, 3) in the header, so the second entry's 21, 22, 23 become 20,
    // 20, 20.
    list.u16(100).u16(0).u16(11).u16(12).u16(13).u16(101).u16(0).u16(21).u16(22).u16(23);
    {
        ReceivedPacket r = list.received();
        HandleObjectListTargetPacket(r);
    }
    EXPECT_EQ(CApp::targetCursorId, 0x45u);
    ASSERT_TRUE(preview.List());
    EXPECT_STREQ(preview.List()->name, "objlist");
    ASSERT_EQ(preview.List()->components.size(), 2u);
    const CMultiTarget::Component& c = preview.List()->components[1];
    EXPECT_EQ(std::vector<int>({c.art, c.value, c.dx, c.dy, c.dz}), (std::vector<int>{101, 0, 20, 20, 20}));
    EXPECT_EQ(preview.active, 1);

    ServerPacket empty(0xB4);
    // A count of zero is valid: it arms the cursor and leaves a list with no components, not a
    // null list.
    empty.u8(1).u32(0x46).u16(0).u16(0).u16(0).u16(0);
    {
        ReceivedPacket r = empty.received();
        HandleObjectListTargetPacket(r);
    }
    ASSERT_TRUE(preview.List());
    EXPECT_TRUE(preview.List()->components.empty());
    EXPECT_EQ(CApp::targetCursorId, 0x46u);

    // A count the packet does not hold is refused.
    ServerPacket lying(0xB4);
    // 500 entries would need 5,000 bytes, but just two words follow the count.
    lying.u8(1).u32(0x47).u16(0).u16(0).u16(0).u16(500).u16(1).u16(2);
    {
        ReceivedPacket r = lying.received();
        HandleObjectListTargetPacket(r);
    }
    // Still the id of the empty request: a refused packet must not replace the cursor already
    // armed.
    EXPECT_EQ(CApp::targetCursorId, 0x46u);
    // The preview is a local, so the global must let go of it before the test returns.
    pMultiTarget = nullptr;
}

} // namespace
