// The secure trade as a player takes part in it: the server opens the
// window (0x6F), the player drags an item onto the own side and ticks the
// accept box, which only asks the server; the server's answers tick the
// boxes and close the window.
#include "windows/trade.h"

#include "gumps/toggle.h"
#include "net/charlist.h"
#include "net/shoppackets.h"
#include "support/golden.h"
#include "support/net_app.h"
#include "support/report_capture.h"
#include "support/test_peer.h"
#include "support/temp_dir.h"
#include "windows/container.h"
#include "windows/window_fixture.h"
#include "core/app.h"
#include "world/objects.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using kstest::ServerPacket;
using kstest::U32;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kPartner = 0x67, kMine = 0x40000401, kTheirs = 0x40000402, kTradeGemSerial = 0x40000403;
constexpr uint32_t kTradeOther = 0x68, kBankBox = 0x40000404, kNothing = 0x4000012C;

class TradeTest : public kstest::WindowWorld {
protected:
    void SetUp() override
    {
        WindowWorld::SetUp();
        RegisterShopPacketHandlers();
        RegisterCharacterPacketHandlers();
        kstest::UseEmptyInstall(tmp); // the world entry reads the player's files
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
        for (uint32_t s : {kMine, kTheirs, kTradeGemSerial, kTradeOther})
            if (CObj* o = CObjectManager::FindObject(s))
                o->Release();
        partner->tradeWindow = nullptr;
        partner->Release();
        CApp::playerName[0] = 0;
        kstest::DropEmptyInstall();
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
    // 0x55, and a ping after it: a lone one-byte packet last in the buffer
    // waits for the next byte.
    void EnterTheWorld()
    {
        ServerPacket ping(0x73);
        ping.u8(0);
        const std::vector<uint8_t> stream = kstest::HuffmanEncodePackets({ServerPacket(0x55).bytes(), ping.bytes()});
        ASSERT_EQ(sock->TakeReceived(stream.data(), static_cast<int>(stream.size())), static_cast<int>(stream.size()));
        sock->ProcessInput();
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
    kstest::TempDir tmp;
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
    CDynamicObj* gem = Ground(kTradeGemSerial, kGem, 21, 20, 1);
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

// A hostile server names the player as the partner and as the partner's side;
// the world entry that follows closes every window.
TEST_F(TradeTest, ThePlayerAsTheSideOfItsOwnTradeIsRefusedAndTheWorldEntryKeepsThePlayer)
{
    kstest::ReportCapture reports;
    const uint32_t me = CApp::playerSerial;
    const ServerPacket open = Trade(0, me, kNothing, me);
    ASSERT_EQ(open.bytes().size(), 17u);
    Receive(open);
    EXPECT_EQ(reports.count(KSReport::Warning, "HandleSecureTradePacket"), 1);
    EXPECT_EQ(player->tradeWindow, nullptr);
    EnterTheWorld();
    EXPECT_EQ(CApp::pPlayer, player);
    EXPECT_EQ(CObjectManager::FindObject(me), player);
}

struct SideCase {
    const char* what;
    uint32_t partner, mine, theirs;
    bool opens;         // a trade window opens
    uint32_t deleted;   // deleted (0x1D) while the trade is open
};

class TradeSideTest : public TradeTest, public testing::WithParamInterface<SideCase> {};

// Each case opens, perhaps deletes a side, enters the world (which closes the
// trade) and has the partner close it: the player and the mobiles stay, a
// refused open reports once, and every trade container goes exactly once.
TEST_P(TradeSideTest, OnlyAnItemContainerOfItsOwnIsATradeSide)
{
    const SideCase& c = GetParam();
    auto* other = new CMobile(kTradeOther, 400);
    other->AddToWorld(21, 22, 0);
    // The player's bank box, worn on layer 29.
    ServerPacket equip(0x2E);
    equip.u32(kBankBox).u16(kBag).u8(0).u8(29).u32(CApp::playerSerial).u16(0);
    Receive(equip);
    ASSERT_NE(CObjectManager::FindObject(kBankBox), nullptr);
    // A bag the player has open in its own window.
    ServerPacket open(0x24);
    open.u32(kTheirs).u16(60);
    if (c.theirs == kTheirs && c.mine == kTheirs)
        Receive(open);

    kstest::ReportCapture reports;
    Receive(Trade(0, c.partner, c.mine, c.theirs, "bren"));
    CGump* trade = nullptr;
    for (CGump* g = CGumpManager::gumpList; g; g = g->next)
        if (g->IsTradeGump())
            trade = g;
    EXPECT_EQ(trade != nullptr, c.opens);
    EXPECT_EQ(reports.count(KSReport::Warning, "HandleSecureTradePacket"), c.opens ? 0 : 1);
    if (c.deleted) {
        ServerPacket gone(0x1D);
        gone.u32(c.deleted);
        Receive(gone);
        EXPECT_EQ(CObjectManager::FindObject(c.deleted), nullptr);
    }
    EnterTheWorld();
    for (CGump* g = CGumpManager::gumpList; g; g = g->next)
        EXPECT_FALSE(g->IsTradeGump());
    Receive(Trade(1, c.theirs, 0, 0));
    EXPECT_EQ(CApp::pPlayer, player);
    EXPECT_EQ(CObjectManager::FindObject(CApp::playerSerial), player);
    EXPECT_EQ(CObjectManager::FindObject(kPartner), partner);
    EXPECT_EQ(CObjectManager::FindObject(kTradeOther), other);
    EXPECT_EQ(partner->tradeWindow, nullptr);
    EXPECT_EQ(player->tradeWindow, nullptr);
    if (c.opens) {
        for (uint32_t side : {c.mine, c.theirs})
            EXPECT_EQ(CObjectManager::FindObject(side), nullptr) << "the trade's containers leave with it";
    }
    other->Release();
}

constexpr uint32_t kMe = 1; // the fixture's player

INSTANTIATE_TEST_SUITE_P(
    Sides, TradeSideTest,
    testing::Values(SideCase{"player_as_own_side", kPartner, kMe, kTheirs, false, 0},
                    SideCase{"player_as_partner_side", kPartner, kMine, kMe, false, 0},
                    SideCase{"player_as_partner_and_side", kMe, kNothing, kMe, false, 0},
                    SideCase{"partner_as_own_side", kPartner, kPartner, kTheirs, false, 0},
                    SideCase{"partner_as_partner_side", kPartner, kMine, kPartner, false, 0},
                    SideCase{"another_mobile_as_side", kPartner, kMine, kTradeOther, false, 0},
                    SideCase{"one_container_both_sides", kPartner, kMine, kMine, false, 0},
                    SideCase{"container_open_in_its_own_window", kPartner, kTheirs, kTheirs, false, 0},
                    SideCase{"bank_box_as_own_side", kPartner, kBankBox, kTheirs, true, 0},
                    SideCase{"own_side_deleted", kPartner, kMine, kTheirs, true, kMine},
                    SideCase{"partner_side_deleted", kPartner, kMine, kTheirs, true, kTheirs}),
    [](const testing::TestParamInfo<SideCase>& info) { return std::string(info.param.what); });

} // namespace
