#include "net/ignored.h"

#include "net/clientsock.h"
#include "net/envpackets.h"
#include "net/packet.h"
#include "net/receive.h"
#include "render/lights.h"
#include "support/net_app.h"
#include "support/test_peer.h"
#include "world/app.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kIgnoredIds[] = {0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x57, 0x5C, 0x92, 0x94};

// A packet of the id with its table length (variable ones get 20 bytes),
// the body filled with fill.
Bytes Packet(uint8_t id, uint8_t fill)
{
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
        for (uint8_t id : kIgnoredIds)
            saved.push_back({id, GetPacketHandler(id)});
        saved.push_back({0x4F, GetPacketHandler(0x4F)});
        RegisterIgnoredPacketHandlers();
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

TEST_F(IgnoredTest, EachIdHasAHandlerThatChangesNothing)
{
    for (uint8_t id : kIgnoredIds) {
        PacketHandler h = GetPacketHandler(id);
        ASSERT_NE(h, nullptr) << int(id);
        Bytes b = Packet(id, 0xFF);
        ReceivedPacket r = MakeReceivedPacket(b.data(), static_cast<int>(b.size()));
        h(r);
        EXPECT_FALSE(PacketIsBad(r)) << int(id);
    }
    EXPECT_EQ(lightLevelGlobal, 0);
}

TEST_F(IgnoredTest, MapBlockUpdateIsConsumedWholeInTheStream)
{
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
