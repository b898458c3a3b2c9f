// The secure trade as a player takes part in it: the server opens the
// window (0x6F), the player drags an item onto the own side and ticks the
// accept box, which only asks the server; the server's answers tick the
// boxes and close the window.
#include "windows/trade.h"

#include "gumps/toggle.h"
#include "net/shoppackets.h"
#include "support/golden.h"
#include "windows/container.h"
#include "windows/window_fixture.h"
#include "world/app.h"
#include "world/objects.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using kstest::ServerPacket;
using kstest::U32;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kPartner = 0x67, kMine = 0x40000401, kTheirs = 0x40000402, kGemSerial = 0x40000403;

class TradeTest : public kstest::WindowWorld {
protected:
    void SetUp() override
    {
        WindowWorld::SetUp();
        RegisterShopPacketHandlers();
        partner = new CMobile(kPartner, 400);
        partner->AddToWorld(22, 21, 0);
        // The server keeps both trade containers beside the traders.
        (new CContainerObj(kMine, kBag, 0))->AddToWorld(player->locX, player->locY, 0);
        (new CContainerObj(kTheirs, kBag, 0))->AddToWorld(22, 21, 0);
        std::snprintf(CApp::playerName, sizeof CApp::playerName, "%s", "tam");
    }
    void TearDown() override
    {
        for (CGump* g = CGumpManager::gumpList; g;) {
            CGump* next = g->next;
            if (g->IsTradeGump())
                delete g;
            g = next;
        }
        for (uint32_t s : {kMine, kTheirs, kGemSerial})
            if (CObj* o = CObjectManager::FindObject(s))
                o->Release();
        partner->tradeWindow = nullptr;
        partner->Release();
        CApp::playerName[0] = 0;
        WindowWorld::TearDown();
    }
    static ServerPacket Trade(int action, uint32_t serial, uint32_t a, uint32_t b, const char* who = nullptr)
    {
        ServerPacket p(0x6F);
        p.u8(static_cast<uint32_t>(action)).u32(serial).u32(a).u32(b).u8(who ? 1 : 0);
        if (who) {
            for (const char* c = who; *c; ++c)
                p.u8(static_cast<uint8_t>(*c));
            p.u8(0);
        }
        return p;
    }
    static Bytes Request(int action, uint32_t container, uint32_t value)
    {
        Bytes b{0x6F, 0x00, 0x11, static_cast<uint8_t>(action)};
        for (uint32_t v : {container, value, 0u})
            for (uint8_t x : U32(v))
                b.push_back(x);
        b.push_back(0);
        return b;
    }
    CTradeGump* Open()
    {
        Receive(Trade(0, kPartner, kMine, kTheirs, "bren"));
        return partner->tradeWindow && CGumpManager::IsLive(partner->tradeWindow)
                   ? static_cast<CTradeGump*>(partner->tradeWindow)
                   : nullptr;
    }
    void ClickAt(int sx, int sy)
    {
        Move(sx, sy);
        Frame(10);
        Press(sx, sy);
        Release(sx, sy);
        Frame(10);
    }

    CMobile* partner = nullptr;
};

TEST_F(TradeTest, AnItemDraggedInAndTheAcceptBoxAskTheServerWhichTicksAndClosesTheWindow)
{
    CTradeGump* trade = Open();
    ASSERT_NE(trade, nullptr);
    ASSERT_NE(trade->myWindow, nullptr);
    ASSERT_NE(trade->theirWindow, nullptr);
    EXPECT_EQ(trade->partnerName, "bren");

    const std::vector<uint16_t> shot = Shot(trade);
    EXPECT_TRUE(kstest::MatchesGolden("trade_window", shot.data(), trade->width, trade->height));

    // A gem off the ground onto the own side: the drop names the own container.
    CDynamicObj* gem = Ground(kGemSerial, kGem, 21, 20, 1);
    Show(gem, 400, 400);
    int gx, gy;
    PointAt(gem, &gx, &gy);
    ClearSent();
    Drag(gx, gy, trade->x + 46 + 30, trade->y + 88 + 30);
    const std::vector<Bytes> sent = SentPackets();
    ASSERT_FALSE(sent.empty());
    ASSERT_EQ(sent.back().size(), 14u);
    EXPECT_EQ(sent.back()[0], 0x08);
    EXPECT_EQ(Bytes(sent.back().begin() + 10, sent.back().end()), U32(kMine));

    // The own box asks and stays as it was until the server answers.
    ClearSent();
    ClickAt(trade->x + 52 + 4, trade->y + 29 + 4);
    EXPECT_EQ(Sent(), Request(2, kMine, 1));
    EXPECT_EQ(trade->myBox->checked, 0);
    // The partner's box ignores clicks.
    ClearSent();
    ClickAt(trade->x + 266 + 4, trade->y + 160 + 4);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(trade->theirBox->checked, 0);

    Receive(Trade(2, kMine, 1, 1));
    EXPECT_EQ(trade->myBox->checked, 1);
    EXPECT_EQ(trade->theirBox->checked, 1);
    ClearSent();
    ClickAt(trade->x + 52 + 4, trade->y + 29 + 4);
    EXPECT_EQ(Sent(), Request(2, kMine, 0)) << "a ticked box asks to take the accept back";

    Receive(Trade(1, kMine, 0, 0));
    EXPECT_FALSE(CGumpManager::IsLive(trade));
    EXPECT_EQ(partner->tradeWindow, nullptr);
}

TEST_F(TradeTest, ARightClickCancelsAndTheWindowWaitsForThePartnersClose)
{
    CTradeGump* trade = Open();
    ASSERT_NE(trade, nullptr);
    ClearSent();
    RightClick(trade->x + 20, trade->y + 180);
    Frame(10);
    EXPECT_EQ(Sent(), Request(1, kMine, 0));
    ASSERT_TRUE(CGumpManager::IsLive(trade));
    // The partner cancels: the server closes it by the partner's container too.
    Receive(Trade(1, kTheirs, 0, 0));
    EXPECT_FALSE(CGumpManager::IsLive(trade));
}

TEST_F(TradeTest, ASideWhoseContainerGoesLeavesTheWindowWithoutIt)
{
    CTradeGump* trade = Open();
    ASSERT_NE(trade, nullptr);
    ServerPacket gone(0x1D);
    gone.u32(kTheirs);
    Receive(gone);
    ASSERT_TRUE(CGumpManager::IsLive(trade));
    EXPECT_EQ(trade->theirWindow, nullptr) << "no pointer to the deleted side";
    EXPECT_NE(trade->myWindow, nullptr);
    Receive(Trade(1, kMine, 0, 0));
    EXPECT_FALSE(CGumpManager::IsLive(trade));
}

TEST_F(TradeTest, BadAndIgnoredOpensOpenNothing)
{
    ServerPacket cut(0x6F);
    cut.u8(0).u32(kPartner).u32(kMine);
    Receive(cut);
    EXPECT_EQ(partner->tradeWindow, nullptr);
    Receive(Trade(0, 0x99, kMine, kTheirs));
    EXPECT_EQ(partner->tradeWindow, nullptr) << "no such partner";
}

} // namespace
