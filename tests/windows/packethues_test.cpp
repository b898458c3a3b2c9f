// The hues packets give, as the game stream brings them: each is stored as
// a hue number the table knows (objects in their own form), and what is
// drawn is what the number it is stored as draws.
#include "gumps/bark.h"
#include "net/shoppackets.h"
#include "net/speechpackets.h"
#include "render/hue.h"
#include "support/gumpart_writer.h"
#include "support/unicode_fonts.h"
#include "windows/container.h"
#include "windows/paperdoll.h"
#include "windows/shop.h"
#include "windows/window_fixture.h"
#include "world/objects.h"
#include "world/unispeech.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using kstest::ServerPacket;

constexpr uint32_t kHuedPack = 0x40000070, kHuedThing = 0x40000071, kHuedWorn = 0x40000072;
constexpr uint32_t kHuedMobile = 0x00000075, kHuedVendor = 0x00000076, kNoSpeaker = 0xFFFFFFFF;

// What a packet with a hue left: the hue stored and the picture drawn.
struct HueSeen {
    uint32_t stored = 0;
    std::vector<uint16_t> picture;
};

class PacketHueTest : public kstest::WindowWorld {
protected:
    void buildMap(kstest::MapWriter& map) override
    {
        WindowWorld::buildMap(map);
        // A grey figure, so that a mobile's hue shows on its paperdoll, and
        // the size that places another mobile's paperdoll.
        world.gumps.set(12, kstest::GumpArtFromPixels(40, 100, kstest::Filled(40, 100, 0x4210, 0x2108)),
                        kstest::GumpExtra(40, 100));
        world.gumps.set(11, kstest::GumpArtFromPixels(120, 150, kstest::Filled(120, 150, 0x5294, 0x294A)),
                        kstest::GumpExtra(120, 150));
    }
    void SetUp() override
    {
        WindowWorld::SetUp();
        RegisterSpeechPacketHandlers();
        RegisterUnicodeSpeechPacketHandlers();
        RegisterShopPacketHandlers();
        // Hues 1, 2 and 3 draw in ramps of their own.
        const uint16_t bases[] = {0x0C00, 0x0060, 0x4000};
        for (int e = 0; e < 3; ++e)
            for (int i = 0; i < 32; ++i)
                HueManager::table[e].colours[i] = static_cast<uint16_t>(bases[e] + i);
        pack = new CContainerObj(kHuedPack, kBag, 0);
        player->SetLayerItem(21, pack);
    }
    void TearDown() override
    {
        Clear();
        player->SetLayerItem(21, nullptr);
        pack->Release();
        WindowWorld::TearDown();
    }
    // Every window and bubble closed, the objects a case made released.
    void Clear()
    {
        CGumpManager::CloseAllGumps();
        for (CGump* g = CGumpManager::gumpList; g;) {
            CGump* next = g->next;
            if (g->IsShopGump() || g->IsBillGump() || g->IsBarkGump() || g->IsPaperdollGump())
                delete g;
            g = next;
        }
        for (uint32_t serial : {kHuedThing, kHuedWorn, kHuedMobile, kHuedVendor})
            if (CObj* o = CObjectManager::FindObject(serial))
                o->Release();
        for (int i = 0; i < 5; ++i) // bubbles kept from released objects
            CObjectManager::ExpireOverheadTexts();
    }
    // The view around the object, drawn whole with the object at its middle.
    std::vector<uint16_t> ViewAround(const CObj* o)
    {
        Show(o, 320, 240);
        DrawManager::ForceInvalidateScreen();
        DrawManager::RedrawDirtyRects();
        const Surface ring = DrawManager::RingSurface();
        std::vector<uint16_t> px;
        for (int y = 220; y < 260; ++y)
            for (int x = 300; x < 340; ++x)
                px.push_back(ring.pixels[ring.indexOf(x, y)]);
        return px;
    }
    std::vector<uint16_t> Paperdoll(uint32_t serial)
    {
        Receive(ServerPacket(0x88).u32(serial).field("", 60).u8(0));
        CGump* g = CGumpManager::FindGumpForObject(CObjectManager::FindObject(serial), 1, 0, CGumpManager::gumpList, 0);
        EXPECT_TRUE(g && g->IsPaperdollGump());
        return g && g->IsPaperdollGump() ? Shot(g) : std::vector<uint16_t>{};
    }
    std::vector<uint16_t> PackWindow()
    {
        EXPECT_NE(pack->containerWindow, nullptr);
        return pack->containerWindow ? Shot(pack->containerWindow) : std::vector<uint16_t>{};
    }
    // The newest bubble: the hue it keeps and its picture.
    static HueSeen Bubble()
    {
        for (CGump* g = CGumpManager::gumpList; g; g = g->next)
            if (g->IsBarkGump()) {
                auto* b = static_cast<CBarkGump*>(g);
                return {b->Hue(), Shot(b)};
            }
        ADD_FAILURE() << "no bubble";
        return {};
    }
    static uint32_t HueOf(uint32_t serial)
    {
        const CObj* o = CObjectManager::FindObject(serial);
        EXPECT_NE(o, nullptr) << std::hex << serial;
        return o ? o->hue : 0xDEAD;
    }

    CContainerObj* pack = nullptr;
    kstest::TestUnicodeFonts unicodeFonts;
};

// The hues a server may send past the table's numbers, and what each is
// stored as: an object keeps its top bits (0x8000 partial hue, 0x4000) with
// its number made 1, a text takes 1 (entry 0) and a sell list's item 2
// (entry 1, as a shop window draws a hue above 60000).
constexpr uint32_t kSentHues[] = {0xFFFF, 3001, 0x4000, 0};
constexpr uint32_t kObjectHues[] = {0xC001, 1, 0, 0};
constexpr uint32_t kTextHues[] = {1, 1, 1, 0};
constexpr uint32_t kSellListHues[] = {2, 1, 1, 0};

TEST_F(PacketHueTest, AHuePastTheTableIsStoredAsATableNumberAndDrawsAsThatNumberDoes)
{
    struct Case {
        const char* what;
        const uint32_t* stored; // for each of kSentHues
        std::function<HueSeen(uint16_t)> show;
    } cases[] = {
        {"0x1A an item on the ground", kObjectHues,
         [&](uint16_t hue) {
             Receive(ServerPacket(0x1A).u32(kHuedThing).u16(kGem).u16(21).u16(0x8000 | 20).u8(0).u16(hue));
             const CObj* o = CObjectManager::FindObject(kHuedThing);
             return o ? HueSeen{o->hue, ViewAround(o)} : HueSeen{};
         }},
        {"0x25 an item put into a container", kObjectHues,
         [&](uint16_t hue) {
             Receive(ServerPacket(0x24).u32(kHuedPack).u16(60));
             Receive(ServerPacket(0x25).u32(kHuedThing).u16(kGem).u8(0).u16(1).u16(50).u16(50).u32(kHuedPack).u16(hue));
             return HueSeen{HueOf(kHuedThing), PackWindow()};
         }},
        {"0x3C a container's contents", kObjectHues,
         [&](uint16_t hue) {
             Receive(ServerPacket(0x24).u32(kHuedPack).u16(60));
             Receive(Contents(kHuedPack, {{kHuedThing, kGem, 1, 50, 50, hue}}));
             return HueSeen{HueOf(kHuedThing), PackWindow()};
         }},
        {"0x2E an item the player puts on", kObjectHues,
         [&](uint16_t hue) {
             Receive(ServerPacket(0x2E).u32(kHuedWorn).u16(kShirt).u8(0).u8(5).u32(player->serial).u16(hue));
             return HueSeen{HueOf(kHuedWorn), Paperdoll(player->serial)};
         }},
        {"0x20 the player", kObjectHues,
         [&](uint16_t hue) {
             Receive(ServerPacket(0x20).u32(player->serial).u16(400).u8(0).u16(hue).u8(0).u16(20).u16(20).u16(0).u8(0)
                         .u8(0));
             const uint32_t stored = player->hue;
             HueSeen seen{stored, Paperdoll(player->serial)};
             player->hue = 0;
             return seen;
         }},
        {"0x78 a mobile and what it wears", kObjectHues,
         [&](uint16_t hue) {
             Receive(ServerPacket(0x78).u32(kHuedMobile).u16(400).u16(21).u16(21).u8(0).u8(2).u16(hue).u8(0).u8(1)
                         .u32(kHuedWorn).u16(0x8000 | kShirt).u8(5).u16(hue).u32(0));
             EXPECT_EQ(HueOf(kHuedWorn), HueOf(kHuedMobile));
             return HueSeen{HueOf(kHuedMobile), Paperdoll(kHuedMobile)};
         }},
        {"0x1C a system line", kTextHues,
         [&](uint16_t hue) {
             Receive(ServerPacket(0x1C).u32(kNoSpeaker).u16(0).u8(0).u16(hue).u16(3).field("", 30).text("hue"));
             return Bubble();
         }},
        {"0xAE a unicode system line", kTextHues,
         [&](uint16_t hue) {
             Receive(ServerPacket(0xAE).u32(kNoSpeaker).u16(0).u8(0).u16(hue).u16(3).raw({'E', 'N', 'U', 0})
                         .field("", 30).unicode(u"hue"));
             return Bubble();
         }},
        {"0x9E a vendor's sell list", kSellListHues,
         [&](uint16_t hue) {
             CObjectManager::HandleMove(kHuedVendor, 400, 0, 0, 22, 21, 0, 0, 0, 0);
             ServerPacket list(0x9E);
             list.u32(kHuedVendor).u16(1).u32(0x40000301).u16(kGem).u16(hue).u16(4).u16(15).u16(4);
             for (char c : std::string("gems"))
                 list.u8(static_cast<uint8_t>(c));
             Receive(list);
             for (CGump* g = CGumpManager::gumpList; g; g = g->next)
                 if (g->IsShopGump()) {
                     auto* shop = static_cast<CShopGump*>(g);
                     return shop->sellRecords.empty() ? HueSeen{} : HueSeen{shop->sellRecords[0].hue, Shot(shop)};
                 }
             ADD_FAILURE() << "no sell list";
             return HueSeen{};
         }},
    };
    for (const Case& c : cases) {
        auto show = [&](uint32_t hue) {
            Clear();
            return c.show(static_cast<uint16_t>(hue));
        };
        // The picture shows the hue: hues 1 and 2 draw apart.
        const HueSeen one = show(1), two = show(2);
        ASSERT_FALSE(one.picture.empty()) << c.what;
        EXPECT_EQ(one.stored, 1u) << c.what;
        EXPECT_NE(one.picture, two.picture) << c.what;
        for (size_t i = 0; i < std::size(kSentHues); ++i) {
            const HueSeen seen = show(kSentHues[i]);
            EXPECT_EQ(seen.stored, c.stored[i]) << c.what << ", hue " << std::hex << kSentHues[i];
            EXPECT_EQ(seen.picture, show(c.stored[i]).picture) << c.what << ", hue " << std::hex << kSentHues[i];
        }
    }
}

} // namespace
