/*
 * Builds server packets by hand, feeds them to the object packet handlers and checks what becomes
 * of the world, the gumps, the socket's send buffer and the connection record. Most tests call a
 * handler directly on a fixture with one player at 20,20; the last fixture sends encoded streams
 * through the socket and the handler table instead. World, map centre, party list and drag state
 * are global, so SetUp builds them and TearDown takes them down in a fixed order. Season changes
 * and player moves leave the reload of the view to a frame step, which the tests run themselves to
 * see what was put off until then.
 */
#include "net/objpackets.h"

#include "app/wiring_placement.h"
#include "app/linkregistry.h"
#include "app/update.h"
#include "gumps/gumpmgr.h"
#include "media/sound.h"
#include "wire/clientsock.h"
#include "wire/packet.h"
#include "wire/receive.h"
#include "core/config.h"
#include "app/wiring_world.h"
#include "render/drawitem.h"
#include "render/land.h"
#include "render/lights.h"
#include "world/season.h"
#include "support/report_capture.h"
#include "support/server_packet.h"
#include "support/test_peer.h"
#include "support/world_check.h"
#include "support/world_fixture.h"
#include "windows/book.h"
#include "support/container_spy.h"
#include "windows/container.h"
#include "windows/party.h"
#include "windows/shop.h"
#include "windows/status.h"
#include "windows/targetbar.h"
#include "core/app.h"
#include "world/map.h"
#include "world/objects.h"
#include "world/objmgr.h"
#include "world/tiledata.h"
#include "gumps/weather.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using kstest::ServerPacket;

constexpr int kCrateArt = 100;
// SetUp gives this art the Container flag, which is why tests may cast an object made with it to
// CContainerObj. The crate art has no flags and makes a plain item.
constexpr int kObjpacketsBagArt = 301;
constexpr uint32_t kObjpacketsPlayer = 0x0000AAAA;

// Says nothing about whether the handler accepted the packet, so it also serves for packets that
// must be refused; the caller checks the world afterwards.
void ObjpacketsFeed(void (*handler)(ReceivedPacket&), const ServerPacket& p)
{
    ReceivedPacket r = p.received();
    handler(r);
}

// A packet cut short by n bytes.
void FeedShort(void (*handler)(ReceivedPacket&), const ServerPacket& p, size_t cut)
{
    std::vector<uint8_t> bytes = p.bytes();
    // The cut must not be larger than the packet: the subtraction is unsigned and would wrap round
    // to a huge size.
    bytes.resize(bytes.size() - cut);
    ReceivedPacket r = MakeReceivedPacket(bytes.data(), static_cast<int>(bytes.size()));
    handler(r);
    // A handler that runs out of bytes must leave the packet marked bad, besides leaving the world
    // alone, which the caller checks.
    EXPECT_TRUE(PacketIsBad(r));
}

// Gives each test a fresh world with two known arts, a player, a socket and a connection record,
// and points the CApp globals at them. A test that changes a global not reset here has to put it
// back itself, as the season test does with CApp::inGame.
class ObjPacketsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The links are wired before the first world object is made, and TearDown resets them as
        // its last step, after the objects have been released.
        WirePlacementLinks();
        WireWorldModelLinks();
        world.tiles.item(kCrateArt, {0, 0, 0, 0, 0, 0, 0, 0, "crate"});
        world.tiles.item(kObjpacketsBagArt, {TileFlag::Container, 0, 0, 0, 0, 0, 0, 0, "bag"});
        world.load(kstest::MapWriter(1));
        // The centre starts on the player's square. Objects the tests place at 21 to 24 are
        // therefore close by, while moving the centre to 50 puts them out of range.
        MapManager::centerX = MapManager::centerY = 20;
        player = new CPlayerMobile(kObjpacketsPlayer, 400);
        CApp::pPlayer = player;
        CApp::playerSerial = kObjpacketsPlayer;
        player->AddToWorld(20, 20, 0);
        sock = new CClientSock();
        CApp::pClientSock = sock;
        // The record holds the same socket as CApp::pClientSock, which makes it the connection
        // being played. The background season test pairs a record with a different socket.
        record = NewConnectionRecord("shard", sock);
        CApp::currentConnection = record;
        partyList.Clear();
        CObjectManager::dragInProgress = 0;
        CObjectManager::draggedSerial = 0;
        configSettings().showIncomingNames = 1;
        // With this at 1 a change to season 4 is carried out; the season test sets it to 0 to see
        // such a packet ignored.
        configSettings().desolation = 1;
        objectPacketHooks() = ObjectPacketHooks{};
    }
    void TearDown() override
    {
        objectPacketHooks() = ObjectPacketHooks{};
        // The globals let go of the record and the socket before these are freed, so nothing
        // reached through CApp points at freed memory in between.
        CApp::currentConnection = nullptr;
        FreeConnectionRecord(record);
        CApp::pClientSock = nullptr;
        delete sock;
        // The loop ends only because deleting a gump takes it off the list and moves the head on.
        // Gumps go before the player and the other world objects because status bars, container
        // windows and shops were built with pointers to them.
        while (CGumpManager::gumpList)
            delete CGumpManager::gumpList;
        CGumpManager::bankBoxGump = nullptr;
        delete player;
        CApp::playerSerial = 0;
        kstest::ReleaseAllWorldObjects();
        partyList.Clear();
        // Several tests end in another season, and this global would carry over into the next
        // test.
        Season::current = 1;
        ResetLinks();
    }
    // Copies everything queued since m_sendCount was last 0. A test that wants only the later
    // bytes sets the count back to 0 first.
    std::vector<uint8_t> Sent() const { return {sock->m_sendBuf, sock->m_sendBuf + sock->m_sendCount}; }
    // The frame's step that does what a season change asked for.
    static void SeasonFrame()
    {
        // Takes the step from the client's own default frame steps, so the tests also cover that
        // it is wired there. A failed ASSERT_TRUE leaves just this function, not the test that
        // called it.
        const auto step = DefaultFrameSteps().reloadView;
        ASSERT_TRUE(step);
        step();
    }
    // Places an item as the server would and looks it up again by serial. A serial that is already
    // known gives back the existing object. The cast is unchecked, so the art has to be one that
    // makes an item.
    CDynamicObj* Item(uint32_t serial, int art, int x, int y)
    {
        CObjectManager::HandleMove(serial, art, 0, 1, x, y, 0, 0, 0, 0);
        return static_cast<CDynamicObj*>(CObjectManager::FindObject(serial));
    }
    // Art 400 makes a mobile here. Mobiles in these tests have serials below 0x40000000 and items
    // have serials from there up.
    CMobile* Mobile(uint32_t serial, int x, int y)
    {
        CObjectManager::HandleMove(serial, 400, 0, 0, x, y, 0, 0, 0, 0);
        return static_cast<CMobile*>(CObjectManager::FindObject(serial));
    }

    kstest::WorldFixture world;
    // The fixture owns these three: SetUp makes them and TearDown frees them, while the CApp
    // globals merely point at the same objects.
    CPlayerMobile* player = nullptr;
    CClientSock* sock = nullptr;
    ConnectionRecord* record = nullptr;
};

// ---------------------------------------------------------------- 0x1A

TEST_F(ObjPacketsTest, WorldItemOptionalFieldsFollowTheirFlagBits)
{
    // Each row pairs a packet with the fields it must produce. Optional fields are announced by
    // high bits of earlier ones: bit 31 of the serial for the amount, bit 15 of the art for the
    // offset, bit 15 of x for the direction, and bits 15 and 14 of y for hue and flags. Those bits
    // must be stripped from the stored values.
    struct Case {
        const char* what;
        ServerPacket packet;
        int art, artOffset, amount, x, y, z, hue, flags;
    };
    std::vector<Case> cases;
    // Amount without an art offset: the amount right after the art.
    cases.push_back({"amount", ServerPacket(0x1A), kCrateArt, 0, 7, 21, 22, 3, 0, 0});
    // The serial goes out as 0xC0000001. The handler drops bit 31 after noting it, so the loop
    // below finds the item under 0x40000001.
    cases.back().packet.u32(0x80000000u | 0x40000001).u16(kCrateArt).u16(7).u16(21).u16(22).u8(3);
    // Both: the art offset byte first, then the amount.
    cases.push_back({"offset and amount", ServerPacket(0x1A), kCrateArt, 2, 9, 21, 22, 0, 0, 0});
    // The art goes out as 0x8000 + 100 = 0x8064 and must be stored as 100, with offset 2 and
    // amount 9.
    cases.back().packet.u32(0x80000000u | 0x40000001).u16(0x8000 | kCrateArt).u8(2).u16(9).u16(21).u16(22).u8(0);
    // Only y bit 14: the flags byte follows z; y keeps its low 14 bits.
    cases.push_back({"flags only", ServerPacket(0x1A), kCrateArt, 0, 1, 23, 24, -5, 0, 0x20});
    // The z byte is signed: 0xFB is 251, and 251 - 256 gives the expected -5. Without bit 31 in
    // the serial no amount is sent and it counts as 1.
    cases.back().packet.u32(0x40000001).u16(kCrateArt).u16(23).u16(0x4000 | 24).u8(0xFB).u8(0x20);
    // Direction, hue and flags.
    cases.push_back({"all", ServerPacket(0x1A), kCrateArt, 0, 1, 21, 21, 1, 33, 0x80});
    // Bit 15 of x puts the direction byte 5 before z, so z is the 1 after it. 0xC000 sets both
    // bits of y, and hue 33 then comes before flags 0x80. A handler that skipped the direction
    // would read 5 as z.
    cases.back().packet.u32(0x40000001).u16(kCrateArt).u16(0x8000 | 21).u16(0xC000 | 21).u8(5).u8(1).u16(33).u8(0x80);

    for (const Case& c : cases) {
        ObjpacketsFeed(HandleWorldItemPacket, c.packet);
        auto* item = static_cast<CDynamicObj*>(CObjectManager::FindObject(0x40000001));
        ASSERT_NE(item, nullptr) << c.what;
        EXPECT_EQ(item->artId, c.art) << c.what;
        EXPECT_EQ(item->artOffset, c.artOffset) << c.what;
        EXPECT_EQ(item->amount, c.amount) << c.what;
        EXPECT_EQ(item->locX, c.x) << c.what;
        EXPECT_EQ(item->locY, c.y) << c.what;
        EXPECT_EQ(item->z, c.z) << c.what;
        EXPECT_EQ(item->hue, c.hue) << c.what;
        EXPECT_EQ(item->statusFlags, c.flags) << c.what;
        // The rows share one serial. Without the release, a field left over from one row could
        // hide a mistake in the next.
        item->Release();
    }
}

TEST_F(ObjPacketsTest, WorldItemAcrossTheSeamLandsBesideTheCentreAndThePlayerIsLeftAlone)
{
    MapManager::centerX = MapManager::centerY = 5;
    ServerPacket p(0x1A);
    // The map wraps round at x 5120. Seen from a centre at x 5, column 5110 is nearer as 5110 -
    // 5120 = -10, fifteen squares to the west, than as a place at the far edge.
    p.u32(0x40000002).u16(kCrateArt).u16(5110).u16(8).u8(0);
    ObjpacketsFeed(HandleWorldItemPacket, p);
    CObj* item = CObjectManager::FindObject(0x40000002);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->locX, -10);
    EXPECT_EQ(item->locY, 8);
    item->Release();

    ServerPacket self(0x1A);
    // A world item packet naming the player's own serial must change nothing, or the player would
    // turn into a crate at 30,30.
    self.u32(kObjpacketsPlayer).u16(kCrateArt).u16(30).u16(30).u8(0);
    ObjpacketsFeed(HandleWorldItemPacket, self);
    EXPECT_EQ(CObjectManager::FindObject(kObjpacketsPlayer), player);
    EXPECT_EQ(player->locX, 20);
    EXPECT_EQ(player->artId, 400);
}

TEST_F(ObjPacketsTest, ShortWorldItemIsDropped)
{
    ServerPacket p(0x1A);
    p.u32(0x40000003).u16(kCrateArt).u16(0x8000 | 21).u16(21).u8(1); // the z byte is missing
    ObjpacketsFeed(HandleWorldItemPacket, p);
    // Bit 15 of x makes the one byte after y a direction, so reading z runs past the end. The
    // handler has to find this out before it creates the item.
    EXPECT_EQ(CObjectManager::FindObject(0x40000003), nullptr);
}

// ---------------------------------------------------------------- 0x1D

TEST_F(ObjPacketsTest, DeleteReleasesTheObjectAndKeepsItsBubbles)
{
    CDynamicObj* crate = Item(0x40000010, kCrateArt, 21, 21);
    crate->AddOverheadText("hello", 33, 3, nullptr, 0);
    // The store of saved texts is global, so the test compares against the count before the delete
    // and not against a fixed number.
    const int saved = CObjectManager::SavedOverheadTextCount();
    ObjpacketsFeed(HandleDeleteObjectPacket, ServerPacket(0x1D).u32(0x40000010));
    EXPECT_EQ(CObjectManager::FindObject(0x40000010), nullptr);
    EXPECT_EQ(CObjectManager::SavedOverheadTextCount(), saved + 1);
    // The bubble comes back with the item.
    crate = Item(0x40000010, kCrateArt, 21, 21);
    EXPECT_EQ(crate->OverheadTexts().size(), 1u);

    // The server cannot delete the player this way: the object stays registered, and it is still
    // the same one.
    ObjpacketsFeed(HandleDeleteObjectPacket, ServerPacket(0x1D).u32(kObjpacketsPlayer));
    EXPECT_EQ(CObjectManager::FindObject(kObjpacketsPlayer), player);
    ObjpacketsFeed(HandleDeleteObjectPacket, ServerPacket(0x1D).u32(0x40000099)); // unknown: nothing
    // Only three of the four serial bytes are left. The crate made again above has to survive,
    // which shows that the handler does not act on a half-read serial.
    FeedShort(HandleDeleteObjectPacket, ServerPacket(0x1D).u32(0x40000010), 1);
    EXPECT_NE(CObjectManager::FindObject(0x40000010), nullptr);
}

TEST_F(ObjPacketsTest, DeletedPartyMemberIsHiddenAndAMoveShowsItAgain)
{
    CMobile* friendly = Mobile(0x51, 22, 22);
    ASSERT_NE(friendly, nullptr);
    partyList.members[0].serial = 0x51;
    ObjpacketsFeed(HandleDeleteObjectPacket, ServerPacket(0x1D).u32(0x51));
    // A party member's object outlives the 0x1D and is merely taken out of view, so the pointer
    // stays good for the checks that follow. An ordinary mobile would be released.
    ASSERT_EQ(CObjectManager::FindObject(0x51), friendly);
    EXPECT_FALSE(friendly->inWorld);
    EXPECT_FALSE(friendly->active);

    ServerPacket move(0x77);
    // After serial, art, x and y come z, direction, hue, flags and, in the last byte, the
    // notoriety of 1 that is checked below.
    move.u32(0x51).u16(400).u16(22).u16(22).u8(0).u8(2).u16(0).u8(0).u8(1);
    ObjpacketsFeed(HandleMobileMovePacket, move);
    EXPECT_TRUE(friendly->active);
    EXPECT_TRUE(friendly->inWorld);
    EXPECT_EQ(friendly->notoriety, 1);
}

TEST_F(ObjPacketsTest, APartyMemberHiddenByTheRangeIsTrackedAgainWhenItComesBack)
{
    CMobile* friendly = Mobile(0x53, 22, 22);
    ASSERT_NE(friendly, nullptr);
    partyList.members[0].serial = 0x53;
    MapManager::centerX = 50; // out of range: only hidden
    // The mobile stands at x 22 and the centre at 50, 28 squares apart. UpdateMovement applies the
    // range, and for a party member that means hiding instead of releasing.
    CObjectManager::UpdateMovement();
    ASSERT_EQ(CObjectManager::FindObject(0x53), friendly);
    ASSERT_FALSE(friendly->inWorld);
    // The centre has to come back before the move is fed, or the mobile at x 22 would still be out
    // of range.
    MapManager::centerX = 20;

    ServerPacket move(0x77);
    move.u32(0x53).u16(400).u16(22).u16(22).u8(0).u8(2).u16(0).u8(0).u8(1);
    ObjpacketsFeed(HandleMobileMovePacket, move);
    EXPECT_TRUE(friendly->inWorld);
    // Being shown again is not enough. The mobile must also be back under the range check, or it
    // would stay in view when the centre moves away the next time.
    EXPECT_TRUE(friendly->rangeTracked);

    // Tracked again: the range hides it once more, and so does a 0x1D.
    MapManager::centerX = 50;
    CObjectManager::UpdateMovement();
    EXPECT_FALSE(friendly->inWorld);
    MapManager::centerX = 20;
    ObjpacketsFeed(HandleMobileMovePacket, move);
    ASSERT_TRUE(friendly->inWorld);
    ObjpacketsFeed(HandleDeleteObjectPacket, ServerPacket(0x1D).u32(0x53));
    EXPECT_EQ(CObjectManager::FindObject(0x53), friendly);
    EXPECT_FALSE(friendly->inWorld);
    EXPECT_FALSE(friendly->active);
}

TEST_F(ObjPacketsTest, DeletingTheLastTargetClosesTheThreeTargetBars)
{
    Mobile(0x52, 22, 22);
    objectPacketHooks().lastTargetSerial = [] { return uint32_t{0x52}; };
    // Slot 0 stays unused so that the index is the number of the bar, 1 to 3. The counters are
    // global, so the test looks for a rise of exactly one for each bar.
    int before[4];
    for (int k = 1; k <= 3; ++k)
        before[k] = TargetGumpCloseRequests(k);
    ObjpacketsFeed(HandleDeleteObjectPacket, ServerPacket(0x1D).u32(0x52));
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(TargetGumpCloseRequests(k), before[k] + 1) << k;
    EXPECT_EQ(CObjectManager::FindObject(0x52), nullptr);
}

// ---------------------------------------------------------------- 0x78 and 0x77

ServerPacket Appear(uint32_t serial, uint8_t flags)
{
    // Leaves the list of worn items open. The caller adds records of serial, art and layer, with a
    // hue when bit 15 of the art is set, and closes the list with a zero serial. A test can also
    // leave the end off on purpose.
    ServerPacket p(0x78);
    p.u32(serial).u16(400).u16(23).u16(24).u8(2).u8(3).u16(0).u8(flags).u8(3);
    return p;
}

TEST_F(ObjPacketsTest, NewMobileAppearsDressedAndItsNameIsAskedOnce)
{
    ServerPacket p = Appear(0x60, 0);
    p.u32(0x40000061).u16(0x8000 | kCrateArt).u8(5).u16(44); // hued
    // Bit 15 of the art is clear, so no hue follows the layer and the next four bytes are already
    // the next serial. The bag art has to make a container even when the item is created as worn.
    p.u32(0x40000062).u16(kObjpacketsBagArt).u8(21);                   // a container
    p.u32(0);
    ObjpacketsFeed(HandleMobileAppearPacket, p);
    auto* m = static_cast<CMobile*>(CObjectManager::FindObject(0x60));
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->IsMobile());
    EXPECT_EQ(m->notoriety, 3);
    EXPECT_TRUE(m->inList);
    CDynamicObj* shirt = m->LayerItem(5);
    ASSERT_NE(shirt, nullptr);
    EXPECT_EQ(shirt->serial, 0x40000061u);
    EXPECT_EQ(shirt->hue, 44);
    ASSERT_NE(m->LayerItem(21), nullptr);
    EXPECT_TRUE(m->LayerItem(21)->IsContainer());
    // One look request, 0x09 with the serial in big-endian order, is all that was sent. This also
    // shows that no request goes out for the two worn items.
    EXPECT_EQ(Sent(), (std::vector<uint8_t>{0x09, 0, 0, 0, 0x60}));

    // Known now: no second look request; an empty list keeps the clothes.
    sock->m_sendCount = 0;
    ServerPacket again = Appear(0x60, 0);
    again.u32(0);
    ObjpacketsFeed(HandleMobileAppearPacket, again);
    EXPECT_EQ(sock->m_sendCount, 0);
    EXPECT_EQ(m->LayerItem(5), shirt);

    // A hidden newcomer is not asked for.
    ServerPacket hidden = Appear(0x70, 0x80);
    hidden.u32(0);
    ObjpacketsFeed(HandleMobileAppearPacket, hidden);
    EXPECT_NE(CObjectManager::FindObject(0x70), nullptr);
    EXPECT_EQ(sock->m_sendCount, 0);
}

TEST_F(ObjPacketsTest, AppearingMobileWithAStatusBarIsQueried)
{
    CMobile* m = Mobile(0x63, 22, 22);
    auto* bar = new CStatusGump(m, 0);
    // AddGump hands the bar to the gump list, and TearDown deletes it from there.
    bar->AddGump(nullptr);
    ServerPacket p = Appear(0x63, 0);
    p.u32(0);
    ObjpacketsFeed(HandleMobileAppearPacket, p);
    // The mobile was known before the packet, so no look request comes first and the query is
    // everything sent. Its last four bytes are the serial 0x63, high byte first.
    EXPECT_EQ(Sent(), (std::vector<uint8_t>{0x34, 0xED, 0xED, 0xED, 0xED, 4, 0, 0, 0, 0x63}));
}

TEST_F(ObjPacketsTest, AppearOrMoveOfThePlayerChangesOnlyItsStatusFlags)
{
    auto* bar = new CStatusGump(player, 0);
    bar->AddGump(nullptr);
    ServerPacket p(0x78);
    // The packet claims art 401 at 40,40, and of this just the flags byte 0x40 may reach the
    // player. Moving the player is left to 0x20.
    p.u32(kObjpacketsPlayer).u16(401).u16(40).u16(40).u8(0).u8(0).u16(0).u8(0x40).u8(1).u32(0);
    ObjpacketsFeed(HandleMobileAppearPacket, p);
    EXPECT_EQ(player->statusFlags, 0x40);
    EXPECT_EQ(player->locX, 20);
    EXPECT_EQ(player->artId, 400);
    // The change of flags from 0 to 0x40 redraws the status bar once. The 0x77 below repeats 0x40,
    // so the count must stay at 1.
    EXPECT_EQ(bar->redrawCount, 1);

    ServerPacket move(0x77);
    move.u32(kObjpacketsPlayer).u16(401).u16(40).u16(40).u8(0).u8(0).u16(0).u8(0x40).u8(1);
    ObjpacketsFeed(HandleMobileMovePacket, move); // flags unchanged: no redraw
    EXPECT_EQ(bar->redrawCount, 1);
    EXPECT_EQ(player->locX, 20);
}

TEST_F(ObjPacketsTest, AppearWithACutWornRecordIsDropped)
{
    ServerPacket p = Appear(0x64, 0);
    p.u32(0x40000065).u16(kCrateArt); // no layer byte
    ObjpacketsFeed(HandleMobileAppearPacket, p);
    // The whole list is checked before anything is made. Otherwise a mobile would be left in the
    // world from a packet that was then refused.
    EXPECT_EQ(CObjectManager::FindObject(0x64), nullptr);
    EXPECT_EQ(CObjectManager::FindObject(0x40000065), nullptr);
}

TEST_F(ObjPacketsTest, WornItemOnALayerOutsideTheTableIsDropped)
{
    kstest::ReportCapture reports;
    ServerPacket p = Appear(0x66, 0);
    p.u32(0x40000067).u16(kCrateArt).u8(200).u32(0);
    ObjpacketsFeed(HandleMobileAppearPacket, p);
    // The packet itself is well formed here, so in contrast to a cut record the mobile is made and
    // the one bad item is reported and left out.
    EXPECT_NE(CObjectManager::FindObject(0x66), nullptr);
    EXPECT_EQ(CObjectManager::FindObject(0x40000067), nullptr);
    EXPECT_TRUE(reports.contains(KSReport::Error, "cannot go on layer 200"));
}

// ---------------------------------------------------------------- 0x2E

ServerPacket Equip(uint32_t item, int art, int offset, int layer, uint32_t mobile, int hue)
{
    // The hue is a fixed part of this packet; the worn records of 0x78 carry one only when the
    // high bit of the art asks for it.
    ServerPacket p(0x2E);
    p.u32(item).u16(art).u8(offset).u8(layer).u32(mobile).u16(hue);
    return p;
}

TEST_F(ObjPacketsTest, EquipPutsTheItemOnTheLayer)
{
    ObjpacketsFeed(HandleEquipItemPacket, Equip(0x40000070, kCrateArt, 1, 6, kObjpacketsPlayer, 12));
    CDynamicObj* hat = player->LayerItem(6);
    ASSERT_NE(hat, nullptr);
    EXPECT_EQ(hat->serial, 0x40000070u);
    EXPECT_EQ(hat->hue, 12);
    EXPECT_EQ(hat->artOffset, 1);

    // The player's existing item takes the new art; another mobile's keeps its own.
    ObjpacketsFeed(HandleEquipItemPacket, Equip(0x40000070, kObjpacketsBagArt, 0, 6, kObjpacketsPlayer, 12));
    // The serial is known, so the same object is changed in place and pointers to it stay valid.
    EXPECT_EQ(player->LayerItem(6), hat);
    EXPECT_EQ(hat->artId, kObjpacketsBagArt);
    CMobile* other = Mobile(0x71, 22, 22);
    ObjpacketsFeed(HandleEquipItemPacket, Equip(0x40000070, kCrateArt, 0, 7, 0x71, 0));
    EXPECT_EQ(other->LayerItem(7), hat);
    // The item has to leave its old layer when it goes to the new wearer, or two mobiles would
    // both hold it and both try to release it.
    EXPECT_EQ(player->LayerItem(6), nullptr);
    EXPECT_EQ(hat->artId, kObjpacketsBagArt);
}

TEST_F(ObjPacketsTest, EquipOntoAnUnknownMobileOrOfAMobileDoesNothing)
{
    // No mobile 0x99 exists. The item must not be made either, since it would have neither a
    // wearer nor a place in the world.
    ObjpacketsFeed(HandleEquipItemPacket, Equip(0x40000072, kCrateArt, 0, 6, 0x99, 0));
    EXPECT_EQ(CObjectManager::FindObject(0x40000072), nullptr);
    CMobile* other = Mobile(0x73, 22, 22);
    ObjpacketsFeed(HandleEquipItemPacket, Equip(0x73, kCrateArt, 0, 6, kObjpacketsPlayer, 0)); // the "item" is a mobile
    EXPECT_EQ(player->LayerItem(6), nullptr);
    EXPECT_TRUE(other->inWorld);
    // Cutting two bytes removes just the hue. Item, layer and wearer are all readable, so the
    // packet is refused purely because it ends too soon.
    FeedShort(HandleEquipItemPacket, Equip(0x40000072, kCrateArt, 0, 6, kObjpacketsPlayer, 0), 2);
    EXPECT_EQ(player->LayerItem(6), nullptr);
}

// ---------------------------------------------------------------- 0x25 and 0x3C

ServerPacket& Record(ServerPacket& p, uint32_t serial, int x, int y, uint32_t container, bool withOffset = true)
{
    // Adds one record in the layout shared by 0x25 and 0x3C and returns the packet for further
    // calls. With the offset byte a record takes 4 + 2 + 1 + 2 + 2 + 2 + 4 + 2 = 19 bytes.
    p.u32(serial).u16(kCrateArt);
    if (withOffset)
        p.u8(0);
    return p.u16(1).u16(x).u16(y).u32(container).u16(0);
}

TEST_F(ObjPacketsTest, ContainerContentsReplaceTheOldAndRedrawOnce)
{
    CDynamicObj* bag = Item(0x40000080, kObjpacketsBagArt, 21, 20);
    auto* container = static_cast<CContainerObj*>(bag);
    CObjectManager::AddToContainer(0x40000081, kCrateArt, 0, 1, 5, 5, 0x40000080, 0);
    // The spy counts redraws of the whole window and of single items separately, which is how the
    // test tells one redraw at the end from one for each item.
    auto* window = new kstest::ContainerWindowSpy(0, 0, 60, container);
    window->width = 100;
    window->height = 80;
    window->AddGump(nullptr);
    container->containerWindow = window;

    ServerPacket p(0x3C);
    p.u16(2);
    Record(p, 0x40000082, 10, 11, 0x40000080);
    Record(p, 0x40000083, 12, 13, 0x40000080);
    ObjpacketsFeed(HandleContainerContentsPacket, p);

    // The item that was in the bag before is gone: the packet gives the full contents and does not
    // add to them.
    EXPECT_EQ(CObjectManager::FindObject(0x40000081), nullptr);
    auto* a = static_cast<CDynamicObj*>(CObjectManager::FindObject(0x40000082));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->owner, container);
    EXPECT_EQ(a->locX, 10);
    EXPECT_EQ(a->locY, 11);
    ASSERT_NE(CObjectManager::FindObject(0x40000083), nullptr);
    EXPECT_EQ(window->redrawCount, 1);
    // The redraw covers the window with inclusive edges: 100 wide gives right 99, and 80 high
    // gives bottom 79.
    EXPECT_EQ(window->lastRedraw.right, 99);
    EXPECT_EQ(window->lastRedraw.bottom, 79);
    EXPECT_EQ(window->itemRedrawCount, 0);
    EXPECT_EQ(CContainerGump::containerFillInProgress, 0);
    // TearDown deletes the gumps before it releases the bag, so the bag must not keep a pointer to
    // the window.
    container->containerWindow = nullptr;
}

TEST_F(ObjPacketsTest, ContainerContentsWithACountBeyondThePacketAreRefused)
{
    CDynamicObj* bag = Item(0x40000084, kObjpacketsBagArt, 21, 20);
    CObjectManager::AddToContainer(0x40000085, kCrateArt, 0, 1, 5, 5, 0x40000084, 0);
    kstest::ReportCapture reports;
    ServerPacket p(0x3C);
    // Three records would need 57 bytes and just one of 19 follows. The count is checked against
    // the packet's length before the bag is emptied, or the old contents would be lost to a packet
    // that cannot replace them.
    p.u16(3);
    Record(p, 0x40000086, 10, 11, 0x40000084);
    ObjpacketsFeed(HandleContainerContentsPacket, p);
    EXPECT_TRUE(reports.contains(KSReport::Error, "do not fit"));
    EXPECT_NE(CObjectManager::FindObject(0x40000085), nullptr); // nothing emptied
    EXPECT_EQ(CObjectManager::FindObject(0x40000086), nullptr);
    EXPECT_EQ(static_cast<CContainerObj*>(bag)->contents->serial, 0x40000085u);

    ServerPacket none(0x3C);
    // The container's serial travels in the records. With none there is nothing to say which
    // container to empty, so the bag keeps its crate.
    none.u16(0);
    ObjpacketsFeed(HandleContainerContentsPacket, none);
    EXPECT_NE(CObjectManager::FindObject(0x40000085), nullptr);
}

TEST_F(ObjPacketsTest, ContainerContentsCloseTheVendorsShopWindow)
{
    CMobile* vendor = Mobile(0x88, 22, 22);
    CObjectManager::HandleMove(0x40000088, kObjpacketsBagArt, 0, 1, 22, 22, 0, 0, 0, 0);
    auto* stock = static_cast<CDynamicObj*>(CObjectManager::FindObject(0x40000088));
    // The bag was placed on the ground and has to leave it before it can be worn.
    stock->RemoveFromWorld();
    ASSERT_TRUE(stock->EquipOnLayer(vendor, 26));
    auto* shop = new CShopGump(0, 0, vendor, 1);
    shop->AddGump(nullptr);
    // The packet names the stock bag, not the vendor. The handler has to go from the bag to its
    // wearer to find this window, and must clear the slot when it closes the window.
    vendor->attachedWindows[0] = shop;
    ServerPacket p(0x3C);
    p.u16(1);
    Record(p, 0x40000089, 1, 1, 0x40000088);
    ObjpacketsFeed(HandleContainerContentsPacket, p);
    // The gump may already be deleted, so the test asks the manager about the pointer and does not
    // look inside it.
    EXPECT_FALSE(CGumpManager::IsLive(shop));
    EXPECT_EQ(vendor->attachedWindows[0], nullptr);
    EXPECT_NE(CObjectManager::FindObject(0x40000089), nullptr);
}

TEST_F(ObjPacketsTest, ContainerItemGoesIntoItsContainer)
{
    Item(0x40000090, kObjpacketsBagArt, 21, 20);
    ServerPacket p(0x25);
    Record(p, 0x40000091, 7, 8, 0x40000090);
    // Set beforehand so that the check below sees the handler clear it, and not a 0 that was there
    // all along.
    CContainerGump::containerFillInProgress = 1;
    ObjpacketsFeed(HandleContainerItemPacket, p);
    EXPECT_EQ(CContainerGump::containerFillInProgress, 0);
    auto* item = static_cast<CDynamicObj*>(CObjectManager::FindObject(0x40000091));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->owner, CObjectManager::FindObject(0x40000090));
}

// ---------------------------------------------------------------- 0x89

TEST_F(ObjPacketsTest, CorpseEquipmentFillsTheLayerSerials)
{
    CObjectManager::HandleMove(0x400000A0, 0x2006, 0, 400, 21, 21, 0, 0, 0, 0);
    CObj* obj = CObjectManager::FindObject(0x400000A0);
    ASSERT_NE(obj, nullptr);
    ASSERT_TRUE(obj->IsCorpse());
    auto* corpse = static_cast<CCorpse*>(obj);
    ServerPacket p(0x89);
    // Pairs of layer and serial follow until a layer of 0. Layer 26 is stored, while for layer 27
    // no serial is kept, though its four bytes still have to be read to reach the end mark.
    p.u32(0x400000A0).u8(1).u32(0x400000A1).u8(26).u32(0x400000A2).u8(27).u32(0x400000A3).u8(0);
    ObjpacketsFeed(HandleCorpseEquipmentPacket, p);
    EXPECT_EQ(corpse->LayerSerial(1), 0x400000A1u);
    EXPECT_EQ(corpse->LayerSerial(26), 0x400000A2u);
    EXPECT_EQ(corpse->LayerSerial(27), 0u);

    // A cut record drops the packet; a serial that is no corpse is read and ignored.
    ServerPacket cut(0x89);
    cut.u32(0x400000A0).u8(2).u32(0x400000A4).u8(3).u16(0);
    ObjpacketsFeed(HandleCorpseEquipmentPacket, cut);
    // The pair for layer 2 was complete and only the one for layer 3 was cut, with two of its four
    // serial bytes. Layer 2 still stays empty because nothing is stored until the whole list has
    // been read.
    EXPECT_EQ(corpse->LayerSerial(2), 0u);
    Item(0x400000A5, kCrateArt, 21, 21);
    ServerPacket other(0x89);
    other.u32(0x400000A5).u8(1).u32(0x400000A6).u8(0);
    ObjpacketsFeed(HandleCorpseEquipmentPacket, other);
}

// ---------------------------------------------------------------- 0x20, 0x27, 0x2F, 0xC4

TEST_F(ObjPacketsTest, PlayerUpdateMovesThePlayerAndRecentres)
{
    WeatherManager::state = WeatherManager::kRain;
    auto* bank = new CGump(0, 0, nullptr, nullptr, 0, 10, 10);
    bank->AddGump(nullptr);
    CGumpManager::bankBoxGump = bank;
    ServerPacket p(0x20);
    // The art goes out as 0x4000 + 401 and is stored as 401. The direction byte 0x82 splits into
    // the running bit 0x80 and direction 2. The map centre must follow the player to 30,31.
    p.u32(kObjpacketsPlayer).u16(0x4000 | 401).u8(0).u16(5).u8(0x40).u16(30).u16(31).u16(0).u8(0x82).u8(4);
    ObjpacketsFeed(HandlePlayerUpdatePacket, p);
    EXPECT_EQ(player->locX, 30);
    EXPECT_EQ(player->locY, 31);
    EXPECT_EQ(player->z, 4);
    EXPECT_EQ(player->artId, 401);
    EXPECT_EQ(player->direction, 2);
    EXPECT_EQ(player->running, 1);
    EXPECT_EQ(player->hue, 5);
    EXPECT_EQ(player->statusFlags, 0x40);
    EXPECT_EQ(MapManager::centerX, 30);
    EXPECT_EQ(MapManager::centerY, 31);
    // The rain set above ends and the bank window closes with the update, and bankBoxGump must be
    // cleared so that it does not point at a deleted gump.
    EXPECT_EQ(WeatherManager::state, WeatherManager::kNone);
    EXPECT_FALSE(CGumpManager::IsLive(bank));
    EXPECT_EQ(CGumpManager::bankBoxGump, nullptr);

    ServerPacket other(0x20);
    // The serial is not the player's, so the position 50,51 is ignored and the player stays at 30.
    other.u32(0x1234).u16(401).u8(0).u16(5).u8(0).u16(50).u16(51).u16(0).u8(0).u8(0);
    ObjpacketsFeed(HandlePlayerUpdatePacket, other);
    EXPECT_EQ(player->locX, 30);
}

// Moves of the player between two frames place it and the centre at once;
// the square of land and statics round it is loaded once, at the frame, for
// the last place, and an object the server puts there before the frame stays.
TEST_F(ObjPacketsTest, PlayerMovesBetweenTwoFramesLoadTheSquareOnceAtTheFrame)
{
    // Uses up any reload still waiting from the setup, so that the count taken next covers just
    // the moves of this test.
    SeasonFrame();
    const int loads = MapManager::squareLoads;
    for (int i = 0; i < 30; ++i) {
        ServerPacket p(0x20);
        // Thirty steps of 90 squares run from x 100 to 100 + 90 * 29 = 2710. A load for each
        // packet would show up as thirty.
        p.u32(kObjpacketsPlayer).u16(400).u8(0).u16(0).u8(0).u16(static_cast<uint32_t>(100 + 90 * i)).u16(300);
        p.u16(0).u8(0).u8(0);
        ObjpacketsFeed(HandlePlayerUpdatePacket, p);
    }
    const int lastX = 100 + 90 * 29;
    EXPECT_EQ(player->locX, lastX);
    EXPECT_EQ(MapManager::centerX, lastX);
    EXPECT_EQ(MapManager::squareLoads, loads) << "the square waits for the frame";
    CDynamicObj* crate = Item(0x400000C0, kCrateArt, lastX + 1, 300);
    ASSERT_NE(crate, nullptr);
    const auto landAt = [](int x, int y) {
        // Cells are addressed by the low six bits, so squares 64 apart share one: 2710 falls in
        // column 22 and 300 in row 44. That is why the full position is compared as well; land
        // from another place could sit in the same cell.
        for (CDrawItem* e = DrawMapThingie::Head(x & 63, y & 63); e; e = e->next)
            if (e->IsLandTile() && e->locX == x && e->locY == y)
                return true;
        return false;
    };
    EXPECT_FALSE(landAt(lastX, 300));
    SeasonFrame();
    EXPECT_EQ(MapManager::squareLoads, loads + 1);
    EXPECT_TRUE(landAt(lastX, 300));
    // A square 18 away on both axes shows that the area round the player was loaded and not just
    // its own tile.
    EXPECT_TRUE(landAt(lastX - 18, 300 + 18));
    EXPECT_EQ(CObjectManager::FindObject(0x400000C0), crate) << "the frame's load keeps what came after the move";
    EXPECT_TRUE(crate->inList);
    SeasonFrame();
    EXPECT_EQ(MapManager::squareLoads, loads + 1) << "nothing was left for a later frame";
}

TEST_F(ObjPacketsTest, PickUpRejectPutsTheItemBackAndSaysWhy)
{
    CMobile* wearer = Mobile(0xB0, 22, 22);
    Item(0x400000B2, kObjpacketsBagArt, 21, 20);
    // The rows cover the three places an item can be picked up from: a wearer, a container, and
    // the ground when both serials are 0.
    struct Case {
        uint32_t wearer, container;
        uint8_t reason;
        const char* message;
    } cases[] = {{0xB0, 0, 1, "That is too far away."},
                 {0, 0x400000B2, 3, "That item does not belong to you.  You'll have to steal it."},
                 {0, 0, 9, nullptr}};
    for (const Case& c : cases) {
        kstest::ReportCapture reports;
        // Item 0x400000B1 does not exist at this point. The dragged fields are the only record of
        // it, and the handler has to build the item again from them. They are filled in by hand
        // here as a pick-up would leave them.
        CObjectManager::draggedSerial = 0x400000B1;
        CObjectManager::draggedArt = kCrateArt;
        CObjectManager::draggedArtOffset = 0;
        CObjectManager::draggedAmount = 3;
        CObjectManager::draggedHue = 7;
        CObjectManager::draggedStatusFlags = 0;
        CObjectManager::draggedWearerSerial = c.wearer;
        CObjectManager::draggedLayer = 4;
        CObjectManager::draggedContainerSerial = c.container;
        CObjectManager::draggedX = 24;
        CObjectManager::draggedY = 25;
        CObjectManager::draggedZ = 0;
        CObjectManager::dragInProgress = 1;
        ObjpacketsFeed(HandlePickUpRejectPacket, ServerPacket(0x27).u8(c.reason));
        auto* item = static_cast<CDynamicObj*>(CObjectManager::FindObject(0x400000B1));
        ASSERT_NE(item, nullptr) << int(c.reason);
        EXPECT_EQ(item->amount, 3);
        EXPECT_EQ(item->hue, 7);
        if (c.wearer) {
            EXPECT_EQ(wearer->LayerItem(4), item);
        } else if (c.container) {
            EXPECT_EQ(item->owner, CObjectManager::FindObject(c.container));
            // The same draggedX serves as the place inside the container and, in the last row, as
            // the place on the map.
            EXPECT_EQ(item->locX, 24);
        } else {
            EXPECT_TRUE(item->inWorld);
            EXPECT_EQ(item->locX, 24);
            EXPECT_EQ(item->locY, 25);
        }
        EXPECT_EQ(CObjectManager::dragInProgress, 0);
        // Reason 9 has no text. The item still goes back, but no system message may be shown.
        if (c.message)
            EXPECT_TRUE(reports.contains(c.message)) << int(c.reason);
        else
            EXPECT_FALSE(reports.contains("ShowSystemMessage"));
        // The next row drags the same serial, so the item must be gone before it starts.
        item->Release();
    }
}

TEST_F(ObjPacketsTest, PickUpDoneAndFaceTarget)
{
    CObjectManager::dragInProgress = 1;
    ObjpacketsFeed(HandlePickUpDonePacket, ServerPacket(0x29));
    EXPECT_EQ(CObjectManager::dragInProgress, 0);
    CObjectManager::dragInProgress = 1;
    ObjpacketsFeed(HandlePickUpDoneXYPacket, ServerPacket(0x28).u16(1).u16(2));
    EXPECT_EQ(CObjectManager::dragInProgress, 0);
    // The serial that counts is the second of the two, after the leading byte and the first
    // serial.
    ObjpacketsFeed(HandleFaceTargetPacket, ServerPacket(0x2F).u8(0).u32(0).u32(0x77));
    EXPECT_EQ(CObjectManager::faceTargetSerial, 0x77u);
    // TearDown does not reset this global.
    CObjectManager::faceTargetSerial = 0;
}

TEST_F(ObjPacketsTest, HighlightSetFollowsTheFlagAndClears)
{
    Mobile(0xC1, 22, 22);
    ObjpacketsFeed(HandleMobileHighlightPacket, ServerPacket(0xC4).u32(0xC1).u8(1));
    ObjpacketsFeed(HandleMobileHighlightPacket, ServerPacket(0xC4).u32(0xC9).u8(1)); // unknown
    EXPECT_EQ(record->highlightSet, (std::set<uint32_t>{0xC1}));
    ObjpacketsFeed(HandleMobileHighlightPacket, ServerPacket(0xC4).u32(0xC1).u8(0));
    EXPECT_TRUE(record->highlightSet.empty());
    ObjpacketsFeed(HandleMobileHighlightPacket, ServerPacket(0xC4).u32(0xC1).u8(1));
    // Serial 0xFFFFFFFF with flag 0 empties the whole set. The line before puts 0xC1 back so that
    // there is something to empty.
    ObjpacketsFeed(HandleMobileHighlightPacket, ServerPacket(0xC4).u32(0xFFFFFFFFu).u8(0));
    EXPECT_TRUE(record->highlightSet.empty());
}

// ---------------------------------------------------------------- 0xBC

TEST_F(ObjPacketsTest, SeasonChangeReloadsTheViewAndDesolationHoldsUntilReleased)
{
    MapManager::SetCenter(20, 20, 0, 0); // the view is set up, as in play
    Season::current = 1;
    CApp::inGame = 1;
    // Any value other than 0 will do as a marker: a season change sets the level to 0, and a
    // packet for the current season must leave the 9 alone.
    lightLevelGlobal = 9;
    // The rock is a static and the crate a dynamic object. The reload drops statics, which come
    // from the map, but must keep what the server has placed.
    CObj* rock = NewStaticObj(kCrateArt);
    rock->AddToWorld(21, 21, 0);
    CDynamicObj* crate = Item(0x400000D0, kCrateArt, 22, 21);
    const int sounds = SoundManager::RequestCount();

    ObjpacketsFeed(HandleSeasonPacket, ServerPacket(0xBC).u8(1).u8(0)); // the current season: nothing
    EXPECT_EQ(lightLevelGlobal, 9);

    ObjpacketsFeed(HandleSeasonPacket, ServerPacket(0xBC).u8(2).u8(0));
    EXPECT_EQ(Season::current, 2);
    EXPECT_EQ(lightLevelGlobal, 0);
    SeasonFrame();
    EXPECT_EQ(CObjectManager::FindObject(0x400000D0), crate);
    // The rock may have been given back already, so its address is compared and nothing is read
    // through it.
    for (CObj* o = WorldListHead(); o; o = o->worldNext)
        EXPECT_NE(o, rock); // statics went back to the pool
    EXPECT_TRUE(player->inWorld);
    EXPECT_EQ(player->locX, 20);
    EXPECT_EQ(SoundManager::RequestCount(), sounds);

    ObjpacketsFeed(HandleSeasonPacket, ServerPacket(0xBC).u8(7).u8(0)); // 5 and up mean 0
    EXPECT_EQ(Season::current, 0);

    ObjpacketsFeed(HandleSeasonPacket, ServerPacket(0xBC).u8(4).u8(0));
    EXPECT_EQ(Season::current, 4);
    EXPECT_EQ(SoundManager::RequestCount(), sounds + 1);
    // Season 4 asks for its sound even though the second byte of the packet is 0; the change to
    // season 2 above asked for none.
    EXPECT_EQ(SoundManager::LastRequest().sound, 581);
    // While season 4 is in force, a packet whose second byte is 0 cannot end it. The next packet
    // is the same but for a second byte of 1, and that one takes effect.
    ObjpacketsFeed(HandleSeasonPacket, ServerPacket(0xBC).u8(1).u8(0)); // held
    EXPECT_EQ(Season::current, 4);
    ObjpacketsFeed(HandleSeasonPacket, ServerPacket(0xBC).u8(1).u8(1)); // released
    EXPECT_EQ(Season::current, 1);

    configSettings().desolation = 0;
    ObjpacketsFeed(HandleSeasonPacket, ServerPacket(0xBC).u8(4).u8(0)); // keeps the season
    EXPECT_EQ(Season::current, 1);
    // TearDown leaves this global as it is.
    CApp::inGame = 0;
}

// However many changes come between two frames, the view is reloaded once,
// at the frame; a reset of the map before it leaves nothing to reload.
TEST_F(ObjPacketsTest, SeasonChangesBetweenFramesReloadTheViewOnceAtTheFrame)
{
    // A static can be used by the hook without being captured. It is set to 0 separately because
    // the initialisation happens once for the whole run, even if the test is repeated.
    static int reloads;
    reloads = 0;
    objectPacketHooks().updateRoofCut = [] { ++reloads; }; // the reload's last call but one
    MapManager::SetCenter(20, 20, 0, 0);
    Season::current = 1;
    CObj* rock = NewStaticObj(kCrateArt);
    rock->AddToWorld(21, 21, 0);
    // Looks for the rock by kind and art and not by pointer, as the reload gives the object back.
    auto rockInWorld = [] { // the map has no statics to bring back
        for (CObj* o = WorldListHead(); o; o = o->worldNext)
            if (!o->IsDynamic() && o->artId == kCrateArt)
                return true;
        return false;
    };

    // Starting from season 1, each value differs from the one before it, so all four packets are
    // real changes and would each reload the view if nothing were put off.
    for (uint8_t season : {2, 3, 0, 2})
        ObjpacketsFeed(HandleSeasonPacket, ServerPacket(0xBC).u8(season).u8(0));
    EXPECT_EQ(Season::current, 2);
    EXPECT_EQ(reloads, 0);
    EXPECT_TRUE(rockInWorld());
    SeasonFrame();
    EXPECT_EQ(reloads, 1);
    EXPECT_FALSE(rockInWorld());
    EXPECT_TRUE(player->inWorld);
    SeasonFrame();
    EXPECT_EQ(reloads, 1);

    ObjpacketsFeed(HandleSeasonPacket, ServerPacket(0xBC).u8(3).u8(0));
    // Season 3 leaves a reload waiting. Reset drops it, so the frame below finds nothing to do and
    // the count stays at 1.
    MapManager::Reset();
    SeasonFrame();
    EXPECT_EQ(reloads, 1);
}

TEST_F(ObjPacketsTest, SeasonOnABackgroundConnectionChangesOnlyItsRecord)
{
    CClientSock other;
    ConnectionRecord* background = NewConnectionRecord("other", &other);
    // This record's socket is not CApp::pClientSock, so the handler stores the season in the
    // record and leaves the view and Season::current alone.
    CApp::currentConnection = background;
    Season::current = 1;
    ObjpacketsFeed(HandleSeasonPacket, ServerPacket(0xBC).u8(3).u8(0));
    EXPECT_EQ(background->season, 3);
    EXPECT_EQ(Season::current, 1);
    // Values of 5 and up become 0 here just as they do for the connection being played.
    ObjpacketsFeed(HandleSeasonPacket, ServerPacket(0xBC).u8(9).u8(0));
    EXPECT_EQ(background->season, 0);
    // The fixture's record is put back before the other one is freed, so currentConnection does
    // not point at a freed record.
    CApp::currentConnection = record;
    FreeConnectionRecord(background);
}

TEST_F(ObjPacketsTest, PurgeDrawCellTakesOnlyLandTiles)
{
    CMapTile* land = NewMapTile();
    land->Init(3, 5, 6, 0);
    land->AddToDrawList();
    ASSERT_TRUE(land->inList);
    // Shares the cell with the land tile above. The purge has to pick out the land and leave this
    // one in the draw list.
    CDynamicObj* crate = Item(0x400000E0, kCrateArt, 5, 6);
    ASSERT_NE(crate, nullptr);
    ASSERT_TRUE(crate->inList);
    PurgeDrawCell(5 & 63, 6 & 63);
    for (CDrawItem* d = DrawMapThingie::Head(5, 6); d; d = d->next)
        EXPECT_FALSE(d->IsLandTile());
    EXPECT_TRUE(crate->inList);
    kstest::ReportCapture reports;
    // Both indices run from 0 to 63, so 64 is the first column past the end; it must be reported
    // and not used.
    PurgeDrawCell(64, 0);
    EXPECT_TRUE(reports.contains(KSReport::Error, "outside the table"));
}

// ---------------------------------------------------------------- worn items from a hostile server

// Packets as a server sends them on the game stream, through the receive
// path and the handler table the client installs.
class WornItemStreamTest : public ObjPacketsTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first because it creates the socket that is marked below. The
        // handlers are saved before the object handlers go in, so TearDown can put the table back
        // as it was for other tests.
        ObjPacketsTest::SetUp();
        for (int id = 0; id < 256; ++id)
            saved[id] = GetPacketHandler(static_cast<uint8_t>(id));
        RegisterObjectPacketHandlers();
        // Marks the socket as carrying the game stream, whose packets arrive Huffman-coded, as
        // Receive encodes them.
        sock->m_gameConnection = 1;
    }
    void TearDown() override
    {
        for (int id = 0; id < 256; ++id)
            RegisterPacketHandler(static_cast<uint8_t>(id), saved[id]);
        ObjPacketsTest::TearDown();
    }
    // Sends one packet the way it comes off the network: encoded, taken in by the socket, decoded
    // and passed to its handler. The receive count must end at 0; bytes left over would mean that
    // the packet's length was misread, and the next packet would start in the wrong place.
    void Receive(const ServerPacket& p)
    {
        const std::vector<uint8_t> stream = kstest::HuffmanEncodePackets({p.bytes()});
        ASSERT_EQ(sock->TakeReceived(stream.data(), static_cast<int>(stream.size())), static_cast<int>(stream.size()));
        sock->ProcessInput();
        ASSERT_EQ(sock->m_recvCount, 0);
    }
    PacketHandler saved[256] = {};
};

// The serials are shared by all the cases below. kCorpse stands for the outermost container, which
// is a corpse in two cases and a bag in two others.
constexpr uint32_t kWearer = 0x131, kOldItem = 0x4000029B, kNewItem = 0x400002BB, kCorpse = 0x40000300,
                   kInner = 0x40000301;

ServerPacket PlayerUpdate()
{
    ServerPacket p(0x20);
    p.u32(kObjpacketsPlayer).u16(400).u8(0).u16(0).u8(0).u16(20).u16(20).u16(0).u8(0).u8(0);
    return p;
}

// The art must stay below 0x8000: AppearWearing writes no hue, and the high bit would make the
// handler read one.
struct WornRecord {
    uint32_t serial;
    int art, layer;
};

ServerPacket AppearWearing(uint32_t serial, const std::vector<WornRecord>& worn)
{
    ServerPacket p(0x78);
    p.u32(serial).u16(400).u16(22).u16(22).u8(0).u8(0).u16(0).u8(0).u8(1);
    for (const WornRecord& w : worn)
        p.u32(w.serial).u16(w.art).u8(w.layer);
    p.u32(0);
    return p;
}

ServerPacket Delete(uint32_t serial)
{
    ServerPacket p(0x1D);
    p.u32(serial);
    return p;
}

ServerPacket GroundItem(uint32_t serial, int art)
{
    // No flag bits are set in serial, art, x or y, so none of the optional fields follow and the
    // amount is 1.
    ServerPacket p(0x1A);
    p.u32(serial).u16(art).u16(21).u16(21).u8(0);
    return p;
}

ServerPacket IntoContainer(uint32_t serial, int art, uint32_t container)
{
    // Given art 400 and a mobile's serial, this puts a mobile inside a container, which the cases
    // about worn containers start from.
    ServerPacket p(0x25);
    p.u32(serial).u16(art).u8(0).u16(1).u16(30).u16(40).u32(container).u16(0);
    return p;
}

ServerPacket MoveAway(uint32_t serial)
{
    // From a centre at 20,20, the square 200,200 is far out of range, so the move has to release
    // the wearer.
    ServerPacket p(0x77);
    p.u32(serial).u16(400).u16(200).u16(200).u8(0).u8(0).u16(0).u8(0).u8(1);
    return p;
}

TEST_F(WornItemStreamTest, HostileWearingSequencesKeepEveryOwnerWhole)
{
    using Check = std::function<void()>;
    struct Step {
        ServerPacket packet;
        Check check; // after the packet; may be empty
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    // Returns a check that holds its own copy of the serial, since it runs long after this call
    // has ended.
    auto gone = [](uint32_t serial) { return [serial] { EXPECT_EQ(CObjectManager::FindObject(serial), nullptr); }; };
    // What must hold after a second item takes an occupied layer: the new one is worn, and the old
    // one still exists with no owner and no place in the world. If the old one kept its owner,
    // releasing the wearer would leave it with a pointer to a freed mobile.
    auto displaced = [] {
        CMobile* m = CObjectManager::FindMobile(kWearer);
        ASSERT_NE(m, nullptr);
        auto* old = static_cast<CDynamicObj*>(CObjectManager::FindObject(kOldItem));
        ASSERT_NE(old, nullptr);
        EXPECT_EQ(m->LayerItem(21), CObjectManager::FindObject(kNewItem));
        EXPECT_EQ(old->owner, nullptr);
        EXPECT_FALSE(old->inWorld);
    };
    // The wearer released, the item it dropped from the layer survives it.
    auto wearerGone = [] {
        EXPECT_EQ(CObjectManager::FindObject(kWearer), nullptr);
        EXPECT_EQ(CObjectManager::FindObject(kNewItem), nullptr);
        EXPECT_NE(CObjectManager::FindObject(kOldItem), nullptr);
    };
    // The container stays on the ground with the mobile inside it.
    auto refused = [](uint32_t holder) {
        return [holder] {
            CObj* c = CObjectManager::FindObject(holder);
            CMobile* m = CObjectManager::FindMobile(kWearer);
            ASSERT_NE(c, nullptr);
            ASSERT_NE(m, nullptr);
            EXPECT_TRUE(c->inWorld);
            EXPECT_EQ(m->LayerItem(21), nullptr);
            EXPECT_TRUE(IsInside(m, static_cast<CDynamicObj*>(c)));
        };
    };
    // A mobile is not released as a container's item: it is only let out.
    auto letOut = [] {
        CMobile* m = CObjectManager::FindMobile(kWearer);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->owner, nullptr);
        EXPECT_FALSE(m->inWorld);
    };
    const int layer21 = 21;
    std::vector<Case> cases;
    // The old item is pushed off layer 21 by the Equip, so deleting the wearer takes the new item
    // along and leaves the old one. That one needs a delete of its own.
    cases.push_back({"a new item on an occupied layer",
                     {{PlayerUpdate(), {}},
                      {AppearWearing(kWearer, {{kOldItem, kCrateArt, layer21}}), {}},
                      {Equip(kNewItem, kCrateArt, 0, layer21, kWearer, 0), displaced},
                      {Delete(kWearer), wearerGone},
                      {Delete(kOldItem), gone(kOldItem)}}});
    cases.push_back({"two items on one layer in one appear packet",
                     {{PlayerUpdate(), {}},
                      {AppearWearing(kWearer, {{kOldItem, kCrateArt, layer21}, {kNewItem, kCrateArt, layer21}}),
                       displaced},
                      {Delete(kWearer), wearerGone},
                      {Delete(kOldItem), gone(kOldItem)}}});
    // The same displacement, but the wearer goes because of its move and not because of a 0x1D.
    // Both ways out have to treat the worn and the displaced item alike.
    cases.push_back({"the wearer released as it moves out of range",
                     {{PlayerUpdate(), {}},
                      {AppearWearing(kWearer, {{kOldItem, kCrateArt, layer21}}), {}},
                      {Equip(kNewItem, kCrateArt, 0, layer21, kWearer, 0), displaced},
                      {MoveAway(kWearer), wearerGone},
                      {Delete(kOldItem), gone(kOldItem)}}});
    // After the refused equip the corpse is deleted with the mobile still inside. The mobile is
    // let out and remains known until its own delete; the next case deletes in the opposite order.
    cases.push_back({"a corpse worn by a mobile inside it, the corpse deleted first",
                     {{PlayerUpdate(), {}},
                      {GroundItem(kCorpse, 0x2006), {}},
                      {IntoContainer(kWearer, 400, kCorpse), {}},
                      {Equip(kCorpse, 0x2006, 0, layer21, kWearer, 0), refused(kCorpse)},
                      {Delete(kCorpse), letOut},
                      {Delete(kWearer), gone(kWearer)}}});
    cases.push_back({"a corpse worn by a mobile inside it, the mobile deleted first",
                     {{PlayerUpdate(), {}},
                      {GroundItem(kCorpse, 0x2006), {}},
                      {IntoContainer(kWearer, 400, kCorpse), {}},
                      {Equip(kCorpse, 0x2006, 0, layer21, kWearer, 0), refused(kCorpse)},
                      {Delete(kWearer), gone(kWearer)},
                      {Delete(kCorpse), gone(kCorpse)}}});
    // Tries both packets that can put an item on a layer, 0x2E and the worn list of 0x78. The
    // refusal has to hold for each of them.
    cases.push_back({"a bag worn by a mobile inside it",
                     {{GroundItem(kCorpse, kObjpacketsBagArt), {}},
                      {IntoContainer(kWearer, 400, kCorpse), {}},
                      {Equip(kCorpse, kObjpacketsBagArt, 0, layer21, kWearer, 0), refused(kCorpse)},
                      {AppearWearing(kWearer, {{kCorpse, kObjpacketsBagArt, layer21}}), refused(kCorpse)},
                      {Delete(kCorpse), letOut},
                      {Delete(kWearer), gone(kWearer)}}});
    // The wearer is in the inner bag, and that bag is in the outer one. Looking at the direct
    // owner alone would miss the circle, so the check has to follow the owners all the way up. The
    // last step shows that deleting the outer bag releases the inner one too.
    cases.push_back({"a bag worn by a mobile two bags down",
                     {{GroundItem(kCorpse, kObjpacketsBagArt), {}},
                      {IntoContainer(kInner, kObjpacketsBagArt, kCorpse), {}},
                      {IntoContainer(kWearer, 400, kInner), {}},
                      {Equip(kCorpse, kObjpacketsBagArt, 0, layer21, kWearer, 0), refused(kCorpse)},
                      {Delete(kWearer), gone(kWearer)},
                      {Delete(kCorpse), gone(kInner)}}});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("after packet " + std::to_string(i + 1));
            Receive(c.steps[i].packet);
            // Runs after every packet, including those without a check of their own, so a broken
            // link is reported at the packet that caused it and not at a later release.
            EXPECT_EQ(kstest::WorldFaults(), std::vector<std::string>{});
            if (c.steps[i].check)
                c.steps[i].check();
        }
        // Clears whatever a failed case left behind, as the next one uses the same serials. Each
        // serial is looked up afresh because releasing one object can take others with it.
        for (uint32_t serial : {kWearer, kOldItem, kNewItem, kCorpse, kInner})
            if (CObj* left = CObjectManager::FindObject(serial))
                left->Release();
    }
}

} // namespace
