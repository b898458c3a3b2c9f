/*
 * Sends packets the client takes in but does not act on through a real connection object, and
 * checks that they are consumed whole and leave the world as it was. Packets are Huffman-encoded,
 * handed to TakeReceived and run by ProcessInput, which finds each handler in the global table. A
 * text snapshot of the world before and after shows any change. The tests at the end leave the
 * stream aside and check RegionRecord and its reader on plain bytes.
 */
#include "net/ignored.h"

#include "wire/clientsock.h"
#include "net/envpackets.h"
#include "wire/packet.h"
#include "wire/receive.h"
#include "render/lights.h"
#include "support/net_app.h"
#include "net/objpackets.h"
#include "support/test_peer.h"
#include "support/world_check.h"
#include "support/world_fixture.h"
#include "core/app.h"
#include "world/map.h"
#include "world/objects.h"
#include "world/objmgr.h"
#include "world/tiledata.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kIgnoredIds[] = {0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x57, 0x5C, 0x92, 0x94};
constexpr uint32_t kIgnoredPlayer = 0x0000AAAA, kMobile = 0x00000131, kBag = 0x40000010, kGem = 0x40000011;
constexpr int kBagArt = 301;

// A packet of the id with its table length (variable ones get 20 bytes),
// the body filled with fill.
Bytes Packet(uint8_t id, uint8_t fill)
{
    // The length must match the table, since the stream uses it to find the next packet: 0x40 gets
    // 201 bytes, for example. A variable packet states its own length in bytes 1 and 2, high byte
    // first; 20 fits in the low one.
    const int length = PacketIdVariable(id) ? 20 : PacketLengthTable[id].length;
    Bytes b(static_cast<size_t>(length), fill);
    b[0] = id;
    if (PacketIdVariable(id)) {
        b[1] = 0;
        b[2] = static_cast<uint8_t>(length);
    }
    return b;
}

class IgnoredTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kstest::ResetNetworkGlobals();
        // The handler table is global and shared with other tests, so all 256 entries are saved
        // before any is replaced, and TearDown puts them back.
        for (int id = 0; id < 256; ++id)
            saved.push_back({static_cast<uint8_t>(id), GetPacketHandler(static_cast<uint8_t>(id))});
        RegisterIgnoredPacketHandlers();
        // A handler with a visible effect, so that a test can tell whether the stream is still in
        // step after an ignored packet.
        RegisterPacketHandler(0x4F, HandleGlobalLightPacket);
        sock = new CClientSock();
        CApp::pClientSock = sock;
        AppendConnectionRecord(NewConnectionRecord(nullptr, sock));
        lightLevelGlobal = 0;
    }
    void TearDown() override
    {
        for (auto& [id, h] : saved)
            RegisterPacketHandler(id, h);
        kstest::ResetNetworkGlobals();
        lightLevelGlobal = 0;
    }
    std::vector<std::pair<uint8_t, PacketHandler>> saved;
    CClientSock* sock = nullptr;
};

// A world around the player, and every ignored packet through the game
// stream with bodies that name its objects: nothing a packet can change may
// differ afterwards.
TEST_F(IgnoredTest, EachIdIsConsumedAndChangesNothing)
{
    kstest::WorldFixture world;
    world.tiles.item(kBagArt, {TileFlag::Container, 0, 0, 0, 0, 0, 0, 0, "bag"});
    world.load(kstest::MapWriter(1));
    RegisterObjectPacketHandlers();
    MapManager::centerX = MapManager::centerY = 20;
    auto* player = new CPlayerMobile(kIgnoredPlayer, 400);
    CApp::pPlayer = player;
    CApp::playerSerial = kIgnoredPlayer;
    player->AddToWorld(20, 20, 0);
    CObjectManager::HandleMove(kMobile, 400, 0, 0, 22, 22, 0, 2, 0, 0);
    CObjectManager::HandleMove(kBag, kBagArt, 0, 1, 21, 21, 0, 0, 0, 0);
    CObjectManager::AddToContainer(kGem, 100, 0, 3, 5, 5, kBag, 0);
    sock->m_gameConnection = 1;

    // Bodies of the serials of the world's objects, and of plain fills.
    std::vector<Bytes> bodies = {Bytes(250, 0x00), Bytes(250, 0xFF)};
    // Repeats the serial high byte first, so that it stands at every fourth body byte, where a
    // handler might read one. These bodies follow the two fills: index 2 is the player, 3 the
    // mobile, 4 the bag and 5 the gem.
    for (uint32_t serial : {kIgnoredPlayer, kMobile, kBag, kGem}) {
        Bytes b;
        while (b.size() < 250)
            for (int shift : {24, 16, 8, 0})
                b.push_back(static_cast<uint8_t>(serial >> shift));
        bodies.push_back(b);
    }
    // Sends one packet through the whole receive path. An empty receive buffer afterwards shows
    // that the packet's length was taken exactly. A failed ASSERT leaves only this lambda, not the
    // test.
    auto receive = [&](const Bytes& packet) {
        const Bytes stream = kstest::HuffmanEncodePackets({packet});
        ASSERT_EQ(sock->TakeReceived(stream.data(), static_cast<int>(stream.size())), static_cast<int>(stream.size()));
        sock->ProcessInput();
        EXPECT_EQ(sock->m_recvCount, 0);
    };
    auto withBody = [](uint8_t id, const Bytes& body) {
        Bytes b = Packet(id, 0);
        // The body starts after the id, or after the id and the two length bytes, so the header
        // stays valid. The modulo repeats the body for packets longer than it.
        const size_t header = PacketIdVariable(id) ? 3 : 1;
        for (size_t i = header; i < b.size(); ++i)
            b[i] = body[(i - header) % body.size()];
        return b;
    };

    const std::string before = kstest::WorldSnapshot();
    for (uint8_t id : kIgnoredIds) {
        ASSERT_NE(GetPacketHandler(id), nullptr) << int(id);
        for (const Bytes& body : bodies) {
            receive(withBody(id, body));
            EXPECT_EQ(kstest::WorldSnapshot(), before) << "packet 0x" << std::hex << int(id);
        }
    }
    // Ignoring also means not answering: nothing may wait to be sent after all those packets.
    EXPECT_EQ(sock->m_sendCount, 0);

    // The snapshot sees what a handler that acts would change.
    receive(withBody(0x1D, bodies[4]));
    EXPECT_NE(kstest::WorldSnapshot(), before);

    // The objects must go before the local world fixture does, at the end of this scope; TearDown
    // runs only later. Both lists are then emptied, the second by releasing its head until none is
    // left.
    delete player;
    CApp::pPlayer = nullptr;
    CApp::playerSerial = 0;
    ReleaseWorldList();
    while (CDynamicObj* d = DynamicListHead())
        d->Release();
}

TEST_F(IgnoredTest, MapBlockUpdateIsConsumedWholeInTheStream)
{
    // Were the block taken one byte short, the rest would be 0x4F 0x4F 0x09: a light packet of
    // level 79 and a stray byte, instead of level 9 and an empty buffer.
    const Bytes block = Packet(0x40, 0x4F); // its body is full of bytes that look like light packets
    ASSERT_EQ(block.size(), 201u);
    const Bytes light = {0x4F, 9};
    const Bytes stream = kstest::HuffmanEncodePackets({block, light});
    sock->m_gameConnection = 1;
    ASSERT_EQ(sock->TakeReceived(stream.data(), static_cast<int>(stream.size())), static_cast<int>(stream.size()));
    sock->ProcessInput();
    EXPECT_EQ(lightLevelGlobal, 9);
    EXPECT_EQ(sock->m_recvCount, 0);
}

} // namespace

namespace {

TEST(RegionRecordTest, StartsWithEveryFieldZero)
{
    alignas(RegionRecord) unsigned char storage[sizeof(RegionRecord)];
    // Filling the storage with 0xCD first means that a zero found later was written by the
    // construction and was not there by chance.
    std::memset(storage, 0xCD, sizeof storage);
    auto* r = new (storage) RegionRecord();
    EXPECT_EQ(r->name[0], 0);
    EXPECT_EQ(r->name[RegionRecord::kTextLength - 1], 0);
    EXPECT_EQ(r->description[RegionRecord::kTextLength - 1], 0);
    for (uint16_t c : r->coordinates)
        EXPECT_EQ(c, 0);
    for (uint16_t v : r->values)
        EXPECT_EQ(v, 0);
    EXPECT_EQ(r->flag, 0);
    EXPECT_EQ(r->last, 0);
    // The record lives in a local array, so it is destroyed by hand and never deleted.
    r->~RegionRecord();
}

TEST(RegionRecordTest, The57PacketsRecordIsReadInPacketOrder)
{
    // By offset: id at 0, name at 1 to 40, six 16-bit coordinates at 41 to 52, description at 53
    // to 92, 16-bit values from 93, flag at 99 and the last field at 100.
    Bytes b(110, 0);
    b[0] = 0x57;
    std::memcpy(&b[1], "Town of Ash", 11);
    // Only the low byte of each coordinate is set: i = 0 writes 10 to b[42] and i = 5 writes 15 to
    // b[52].
    for (int i = 0; i < 6; ++i)
        b[41 + 2 * i + 1] = static_cast<uint8_t>(10 + i);
    std::memcpy(&b[53], "A quiet place", 13);
    b[93] = 0x01, b[94] = 0x02; // first value 0x0102
    b[99] = 7;
    b[100] = 0xAB, b[101] = 0xCD;
    ReceivedPacket p = MakeReceivedPacket(b.data(), static_cast<int>(b.size()));
    const RegionRecord r = ReadRegionRecord(p);
    EXPECT_STREQ(r.name, "Town of Ash");
    EXPECT_EQ(r.coordinates[0], 10);
    EXPECT_EQ(r.coordinates[5], 15);
    EXPECT_STREQ(r.description, "A quiet place");
    EXPECT_EQ(r.values[0], 0x0102);
    EXPECT_EQ(r.flag, 7);
    EXPECT_EQ(r.last, 0xABCD);

    // A name filling its whole field stays terminated.
    std::memset(&b[1], 'x', 40);
    ReceivedPacket full = MakeReceivedPacket(b.data(), static_cast<int>(b.size()));
    EXPECT_EQ(std::string(ReadRegionRecord(full).name), std::string(39, 'x'));
    // Cut short: the empty record.
    ReceivedPacket cut = MakeReceivedPacket(b.data(), 60);
    EXPECT_EQ(ReadRegionRecord(cut).last, 0);
    EXPECT_EQ(ReadRegionRecord(cut).name[0], 0);
}

} // namespace
