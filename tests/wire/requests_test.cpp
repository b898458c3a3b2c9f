/*
 * Runs request builders against expected bytes. Each case fills a fresh 64-byte packet, finishes
 * it and compares the result with a literal array, so field order, big-endian numbers and the
 * length field are pinned together. For example, amount 300 becomes 01 2C, while 70000 does not
 * fit 16 bits and is sent as FF FF.
 */
#include "wire/requests.h"

#include "wire/packet.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

struct BuilderCase {
    const char* name;
    std::function<void(PacketOut&)> build;
    std::vector<uint8_t> wire; // after PacketFinish
};

TEST(RequestBuilders, FillTheWireLayout)
{
    const BuilderCase cases[] = {
        {"use", [](PacketOut& p) { BuildUseRequestPacket(p, 0x80000123u); }, {0x06, 0x80, 0x00, 0x01, 0x23}},
        {"pick up", [](PacketOut& p) { BuildPickUpRequestPacket(p, 0x40000010u, 300); },
         {0x07, 0x40, 0x00, 0x00, 0x10, 0x01, 0x2C}},
        {"pick up amount clamped", [](PacketOut& p) { BuildPickUpRequestPacket(p, 1, 70000); },
         {0x07, 0, 0, 0, 1, 0xFF, 0xFF}},
        {"trade cancel", [](PacketOut& p) { BuildSecureTradePacket(p, 1, 0x40000002u, 0, 0); },
         {0x6F, 0x00, 17, 1, 0x40, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"board summary", [](PacketOut& p) { BuildBulletinBoardPacket(p, 4, 0x40000001u, 0x40000009u); },
         {0x71, 0x00, 12, 4, 0x40, 0, 0, 1, 0x40, 0, 0, 9}},
    };
    for (const BuilderCase& c : cases) {
        PacketBuf<64> packet;
        c.build(packet);
        const int length = packet.finish();
        // The length has to match first, because it sets how many bytes the next line reads from
        // the packet.
        ASSERT_EQ(length, static_cast<int>(c.wire.size())) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(packet.data(), packet.data() + length), c.wire) << c.name;
    }
}

} // namespace
