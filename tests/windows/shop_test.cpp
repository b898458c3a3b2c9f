// The vendor's shop and its bill as a player uses them: the server fills the
// vendor's shop containers and their prices, the player double-clicks rows,
// signs the bill and the purchase goes out; the sell list arrives as 0x9E.
#include "windows/shop.h"

#include "net/shoppackets.h"
#include "net/target.h"
#include "support/golden.h"
#include "windows/bill.h"
#include "windows/status.h"
#include "windows/window_fixture.h"
#include "world/obj_mem.h"
#include "world/objects.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>

namespace {

using kstest::ServerPacket;
using kstest::U32;
using Bytes = std::vector<uint8_t>;

constexpr int kShopBox = 11000; // a vendor's shop container keeps the order items came in
constexpr uint32_t kVendor = 0x66, kStock = 0x40000101, kResale = 0x40000102;
constexpr uint32_t kShopCoins = 0x40000201, kGemRow = 0x40000202, kUsedShirt = 0x40000203;

class ShopTest : public kstest::WindowWorld {
protected:
    void SetUp() override
    {
        WindowWorld::SetUp();
        RegisterShopPacketHandlers();
        vendor = new CMobile(kVendor, 400);
        vendor->AddToWorld(22, 21, 0);
        stock = new CContainerObj(kStock, kShopBox, 0);
        resale = new CContainerObj(kResale, kShopBox, 0);
        vendor->SetLayerItem(CShopGump::kBuyLayer, stock);
        vendor->SetLayerItem(CShopGump::kResaleLayer, resale);
        std::snprintf(CApp::playerName, sizeof CApp::playerName, "%s", "Tam");
    }
    void TearDown() override
    {
        CGumpManager::CloseAllGumps();
        for (CGump* g = CGumpManager::gumpList; g;) {
            CGump* next = g->next;
            if (g->IsShopGump())
                delete g;
            g = next;
        }
        vendor->SetLayerItem(CShopGump::kBuyLayer, nullptr);
        vendor->SetLayerItem(CShopGump::kResaleLayer, nullptr);
        stock->Release();
        resale->Release();
        vendor->Release();
        CApp::playerName[0] = 0;
        WindowWorld::TearDown();
    }
    // The server stocks the vendor, prices the stock and opens the buy list.
    CShopGump* OpenShop()
    {
        Receive(Contents(kStock, {{kShopCoins, kCoin, 20, 10, 10, 0}, {kGemRow, kGem, 3, 20, 10, 33}}));
        Receive(Contents(kResale, {{kUsedShirt, kShirt, 1, 10, 10, 0}}));
        Receive(Prices(kStock, {{5, "arrows"}, {120, "a ruby"}}));
        Receive(Prices(kResale, {{30, "a worn shirt"}}));
        Receive(ServerPacket(0x24).u32(kVendor).u16(48));
        return ShopWindow();
    }
    // The open shop window (the oldest when several are open).
    static CShopGump* ShopWindow()
    {
        CShopGump* shop = nullptr;
        for (CGump* g = CGumpManager::gumpList; g; g = g->next)
            if (g->IsShopGump())
                shop = static_cast<CShopGump*>(g);
        return shop;
    }
    static ServerPacket Prices(uint32_t container, std::initializer_list<std::pair<uint32_t, const char*>> rows)
    {
        ServerPacket p(0x74);
        p.u32(container).u8(static_cast<uint32_t>(rows.size()));
        for (const auto& [price, text] : rows) {
            p.u32(price).u8(static_cast<uint32_t>(std::strlen(text) + 1));
            for (const char* c = text; *c; ++c)
                p.u8(static_cast<uint8_t>(*c));
            p.u8(0);
        }
        return p;
    }
    // The vendor's sell list of the first rows of: four gems (0x40000301)
    // at 15, a coin (0x40000302) at 2.
    static ServerPacket SellList(int rows)
    {
        ServerPacket list(0x9E);
        list.u32(kVendor).u16(static_cast<uint32_t>(rows));
        list.u32(0x40000301).u16(kGem).u16(0).u16(4).u16(15).u16(6);
        for (char c : std::string("gems\0\0", 6))
            list.u8(static_cast<uint8_t>(c));
        if (rows > 1) {
            list.u32(0x40000302).u16(kCoin).u16(0).u16(1).u16(2).u16(5);
            for (char c : std::string("coin\0", 5))
                list.u8(static_cast<uint8_t>(c));
        }
        return list;
    }
    void DoubleClick(int sx, int sy)
    {
        WindowWorld::DoubleClick(sx, sy);
        Frame(10);
    }
    void ClickAt(int sx, int sy)
    {
        Move(sx, sy);
        Frame(10);
        Press(sx, sy);
        Frame(10);
        Release(sx, sy);
        Frame(600);
    }
    // Lets the signature run to its end.
    void Sign(CBillGump* bill)
    {
        ClickAt(bill->x + 40, bill->y + 204);
        for (int i = 0; i < 40 && bill->signing; ++i)
            Frame(50);
    }
    static const ShopListNode* Node(const CShopGump* shop, uint32_t serial)
    {
        for (const ShopListNode& n : shop->shoppingList)
            if (n.serial == serial)
                return &n;
        return nullptr;
    }

    CMobile* vendor = nullptr;
    CContainerObj* stock = nullptr;
    CContainerObj* resale = nullptr;
};

TEST_F(ShopTest, TwoRowsChosenByDoubleClicksAreBoughtWhenTheBillIsSigned)
{
    CShopGump* shop = OpenShop();
    ASSERT_NE(shop, nullptr);
    ASSERT_NE(shop->bill, nullptr);
    EXPECT_EQ(shop->RowCount(), 3);
    EXPECT_EQ(static_cast<CDynamicObj*>(CObjectManager::FindObject(kGemRow))->shopName, "a ruby");

    // The first row (the arrows) twice, the second (the ruby) once.
    DoubleClick(shop->x + 60, shop->y + 80);
    Frame(600);
    DoubleClick(shop->x + 60, shop->y + 80);
    Frame(600);
    DoubleClick(shop->x + 60, shop->y + 140);
    Frame(600);
    ASSERT_EQ(shop->shoppingList.size(), 2u);
    EXPECT_EQ(Node(shop, kShopCoins)->amount, 2);
    EXPECT_EQ(Node(shop, kGemRow)->amount, 1);
    EXPECT_EQ(shop->bill->total, 2 * 5 + 120);

    const std::vector<uint16_t> shot = Shot(shop);
    EXPECT_TRUE(kstest::MatchesGolden("shop_buy_list", shot.data(), shop->width, shop->height));

    ClearSent();
    Sign(shop->bill);
    EXPECT_EQ(shop->sent, 1);
    Bytes expected{0x3B, 0x00, 0x16};
    for (uint8_t b : U32(kVendor))
        expected.push_back(b);
    expected.push_back(2);
    for (const auto& [layer, serial, amount] :
         {std::tuple{26, kShopCoins, 2}, std::tuple{26, kGemRow, 1}}) {
        expected.push_back(static_cast<uint8_t>(layer));
        for (uint8_t b : U32(serial))
            expected.push_back(b);
        expected.push_back(0);
        expected.push_back(static_cast<uint8_t>(amount));
    }
    EXPECT_EQ(Sent(), expected);

    // The vendor's answer 1 lets the window send again; 0 closes both windows.
    Receive(ServerPacket(0x3B).u32(kVendor).u8(1));
    EXPECT_EQ(shop->sent, 0);
    CBillGump* bill = shop->bill;
    ClearSent();
    Receive(ServerPacket(0x3B).u32(kVendor).u8(0));
    EXPECT_FALSE(CGumpManager::IsLive(shop));
    EXPECT_FALSE(CGumpManager::IsLive(bill));
    EXPECT_TRUE(Sent().empty());
}

// The vendor's answers that let the window send again, however many come
// between two frames, repaint the list once, at the frame.
TEST_F(ShopTest, AnswersBetweenFramesRepaintTheListOnceAtTheFrame)
{
    CShopGump* shop = OpenShop();
    ASSERT_NE(shop, nullptr);
    Frame(100);
    const int repaints = shop->redrawCount;
    for (int i = 0; i < 30; ++i) {
        shop->sent = 1;
        Receive(ServerPacket(0x3B).u32(kVendor).u8(1));
    }
    EXPECT_EQ(shop->sent, 0) << "at once";
    EXPECT_EQ(shop->redrawCount, repaints) << "the picture waits for the frame";
    Frame(100);
    EXPECT_EQ(shop->redrawCount, repaints + 1);
    Frame(100);
    EXPECT_EQ(shop->redrawCount, repaints + 1);
}

// Stock the vendor's containers take between two frames (items coming in
// and going, a row of the shopping list among them) repaints
// the list and the bill once, at the frame.
TEST_F(ShopTest, StockBetweenFramesRepaintsTheListAndTheBillOnceAtTheFrame)
{
    CShopGump* shop = OpenShop();
    ASSERT_NE(shop, nullptr);
    shop->ChangeBuyAmount(26, kGemRow, 3);
    Frame(100);
    const int repaints = shop->redrawCount, billRepaints = shop->bill->redrawCount;
    for (int i = 0; i < 40; ++i) {
        ServerPacket p(0x25);
        p.u32(0x40000300 + static_cast<uint32_t>(i)).u16(kCoin).u8(0).u16(5).u16(10).u16(10).u32(kStock).u16(0);
        Receive(p);
    }
    // The chosen ruby goes.
    Receive(ServerPacket(0x1D).u32(kGemRow));
    EXPECT_EQ(Node(shop, kGemRow), nullptr) << "the shopping list follows at once";
    EXPECT_EQ(shop->redrawCount, repaints) << "the list waits for the frame";
    EXPECT_EQ(shop->bill->redrawCount, billRepaints) << "the bill waits for the frame";
    Frame(100);
    EXPECT_EQ(shop->redrawCount, repaints + 1);
    EXPECT_EQ(shop->bill->redrawCount, billRepaints + 1);
    Frame(100);
    EXPECT_EQ(shop->redrawCount, repaints + 1);
    EXPECT_EQ(shop->bill->redrawCount, billRepaints + 1);
}

// A buy list the server opens is painted at its first frame: one that a
// newer list replaces before any frame is never painted.
TEST_F(ShopTest, AListReplacedBeforeAnyFrameIsNeverPainted)
{
    CShopGump* first = OpenShop();
    ASSERT_NE(first, nullptr);
    const auto unpainted = [](CGump* g) {
        const WindowBitmap* bmp = g->frames[0].pBMP;
        return std::all_of(WindowBitmapPixels(bmp), WindowBitmapPixels(bmp) + bmp->width * bmp->height,
                           [](uint16_t p) { return p == 0; });
    };
    ASSERT_NE(first->frames[0].pBMP, nullptr);
    EXPECT_TRUE(unpainted(first));
    EXPECT_TRUE(unpainted(first->bill));
    EXPECT_EQ(first->redrawCount, 0);
    const GumpRef<> gone(first);
    auto* other = new CMobile(kVendor + 1, 400);
    other->AddToWorld(23, 21, 0);
    Receive(ServerPacket(0x24).u32(kVendor + 1).u16(48));
    EXPECT_FALSE(gone.Get()) << "a buy list replaces the open one";
    CShopGump* second = ShopWindow();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(unpainted(second));
    Frame(100);
    EXPECT_EQ(second->redrawCount, 1);
    EXPECT_FALSE(unpainted(second));
    EXPECT_FALSE(unpainted(second->bill));
    delete second;
    other->Release();
}

TEST_F(ShopTest, AmountsKeepWithinTheStockAndTheResaleRowAtOne)
{
    CShopGump* shop = OpenShop();
    ASSERT_NE(shop, nullptr);
    shop->ChangeBuyAmount(26, kGemRow, 10);
    EXPECT_EQ(Node(shop, kGemRow)->amount, 3) << "capped at what the vendor has";
    shop->ChangeBuyAmount(27, kUsedShirt, 5);
    EXPECT_EQ(Node(shop, kUsedShirt)->amount, 1);
    shop->ChangeBuyAmount(27, kUsedShirt, 1);
    EXPECT_EQ(Node(shop, kUsedShirt)->amount, 1);
    shop->ChangeBuyAmount(26, kGemRow, -3);
    EXPECT_EQ(Node(shop, kGemRow), nullptr) << "nothing left removes the row";
    shop->ChangeBuyAmount(26, kGemRow, -1);
    EXPECT_EQ(Node(shop, kGemRow), nullptr);
    shop->ChangeBuyAmount(26, 0x40000999, 1);
    EXPECT_EQ(shop->shoppingList.size(), 1u) << "an item not in the container is never chosen";

    // The steps grow while the rows are double-clicked again and again.
    std::vector<int> steps;
    for (int i = 0; i < 60; ++i)
        steps.push_back(shop->NextStep());
    EXPECT_EQ(steps[8], 1);
    EXPECT_EQ(steps[9], 2);
    EXPECT_EQ(steps[18], 2);
    EXPECT_EQ(steps[19], 5);
    EXPECT_EQ(steps[48], 5);
    EXPECT_EQ(steps[49], 10);
}

TEST_F(ShopTest, AVendorItemThatGoesTakesItsRowWithIt)
{
    CShopGump* shop = OpenShop();
    ASSERT_NE(shop, nullptr);
    shop->ChangeBuyAmount(26, kShopCoins, 8);
    ASSERT_NE(Node(shop, kShopCoins), nullptr);
    Receive(ServerPacket(0x1D).u32(kShopCoins));
    EXPECT_EQ(Node(shop, kShopCoins), nullptr);
    EXPECT_EQ(shop->bill->total, 0);
}

TEST_F(ShopTest, PricesAreMatchedAsFarAsTheContainerHoldsItems)
{
    Receive(Contents(kStock, {{kShopCoins, kCoin, 20, 10, 10, 0}}));
    Receive(Prices(kStock, {{5, "arrows"}, {7, "bolts"}}));
    auto* coins = static_cast<CDynamicObj*>(CObjectManager::FindObject(kShopCoins));
    ASSERT_NE(coins, nullptr);
    EXPECT_EQ(coins->shopPrice, 5u);
    EXPECT_EQ(coins->shopName, "arrows");
    // A count past the packet's end is dropped whole: the old price stays.
    ServerPacket cut(0x74);
    cut.u32(kStock).u8(3).u32(9).u8(2).u8('x').u8(0);
    Receive(cut);
    EXPECT_EQ(coins->shopPrice, 5u);
    // A name length past the end is dropped too.
    ServerPacket longName(0x74);
    longName.u32(kStock).u8(1).u32(9).u8(200).u8('x');
    Receive(longName);
    EXPECT_EQ(coins->shopName, "arrows");
}

TEST_F(ShopTest, TheSellListSellsTheChosenRows)
{
    Receive(SellList(2));
    CShopGump* shop = ShopWindow();
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->sellMode, 1);
    ASSERT_EQ(shop->sellRecords.size(), 2u);
    EXPECT_EQ(shop->sellRecords[0].name, "gems");
    DoubleClick(shop->x + 60, shop->y + 80);
    Frame(600);
    ASSERT_EQ(shop->shoppingList.size(), 1u);
    EXPECT_EQ(shop->bill->total, 15);
    const std::vector<uint16_t> shot = Shot(shop);
    EXPECT_TRUE(kstest::MatchesGolden("shop_sell_list", shot.data(), shop->width, shop->height));
    ClearSent();
    Sign(shop->bill);
    Bytes expected{0x9F, 0x00, 0x0F, 0x00, 0x00, 0x00, 0x66, 0x00, 0x01, 0x40, 0x00, 0x03, 0x01, 0x00, 0x01};
    EXPECT_EQ(Sent(), expected);

    // A record count past the packet's end opens nothing.
    CGumpManager::CloseAllGumps();
    auto shopOpen = [] {
        for (CGump* g = CGumpManager::gumpList; g; g = g->next)
            if (g->IsShopGump() || g->IsBillGump())
                return true;
        return false;
    };
    ASSERT_FALSE(shopOpen());
    ClearSent();
    ServerPacket cut(0x9E);
    cut.u32(kVendor).u16(5).u32(0x40000301).u16(kGem);
    Receive(cut);
    EXPECT_FALSE(shopOpen());
    EXPECT_EQ(Sent(), Bytes{});
}

// With a target cursor up, a click on a row gives the target the item the
// row stands for: the vendor's item of a buy row, the player's own item of
// a sell row.
TEST_F(ShopTest, AClickOnARowAnswersATargetWithItsItem)
{
    RegisterTargetPacketHandlers();
    CDynamicObj* gems = NewDynamicObj(0x40000301, kGem, 0);
    gems->AddToWorld(21, 21, 0);
    auto arm = [&] {
        Receive(ServerPacket(0x6C).u8(0).u32(0x0A0B0C0D).u8(0).u32(0).u16(0).u16(0).u16(0).u16(0));
        ASSERT_EQ(CApp::targetCursorUp, 1);
    };
    auto answered = [&](uint32_t serial) {
        const Bytes sent = Sent();
        return sent.size() >= 11 && sent[0] == 0x6C && Bytes(sent.begin() + 7, sent.begin() + 11) == U32(serial);
    };
    CShopGump* shop = OpenShop();
    ASSERT_NE(shop, nullptr);
    arm();
    ClearSent();
    ClickAt(shop->x + 60, shop->y + 80); // the first row: the arrows
    EXPECT_TRUE(answered(kShopCoins));
    CGumpManager::CloseAllGumps();

    Receive(SellList(1));
    CShopGump* sell = ShopWindow();
    ASSERT_NE(sell, nullptr);
    ASSERT_EQ(sell->sellMode, 1);
    arm();
    ClearSent();
    ClickAt(sell->x + 60, sell->y + 80);
    EXPECT_TRUE(answered(0x40000301)) << "the item the sell row offers";
    CApp::ClearTargetCursor();
    CApp::targetCallback = nullptr;
    gems->Release();
}

TEST_F(ShopTest, ClosingEitherWindowClosesTheOther)
{
    CShopGump* shop = OpenShop();
    ASSERT_NE(shop, nullptr);
    CBillGump* bill = shop->bill;
    RightClick(bill->x + 100, bill->y + 20);
    Frame(10);
    EXPECT_FALSE(CGumpManager::IsLive(shop));
    EXPECT_FALSE(CGumpManager::IsLive(bill));
}

// The bill comes up with the shop, above it, when the shop is raised.
TEST_F(ShopTest, RaisingTheShopRaisesItsBill)
{
    CShopGump* shop = OpenShop();
    ASSERT_NE(shop, nullptr);
    auto* other = new CGump(0, 0, nullptr, nullptr, 0, 10, 10);
    other->AddGump(nullptr);
    ASSERT_EQ(CGumpManager::gumpList, other);
    shop->BringToFront(0);
    EXPECT_EQ(CGumpManager::gumpList, shop->bill);
    EXPECT_EQ(shop->bill->next, shop);
    delete other;
}

// Each presented frame asks the status bars to catch up.
TEST_F(ShopTest, TheFinalDrawRefreshesTheStatusBars)
{
    auto* bar = static_cast<CStatusGump*>(CGumpManager::OpenGump(player, 8, nullptr, 0, 0));
    ASSERT_NE(bar, nullptr);
    const int before = bar->redrawCount;
    CGumpManager::noBackBuffer = 0;
    CGumpManager::DrawAllGumps(Rect{0, 0, CApp::screenWidth, CApp::screenHeight}, 1);
    EXPECT_EQ(bar->redrawCount, before + 1);
    CGumpManager::DrawAllGumps(Rect{0, 0, CApp::screenWidth, CApp::screenHeight}, 0);
    EXPECT_EQ(bar->redrawCount, before + 1) << "only the final piece of a frame";
    delete bar;
}

// A framed gump of the player takes art 0; any other owner none.
TEST_F(ShopTest, TheFramedGumpsOfThePlayerTakeArtZero)
{
    CGump mine(0, 0, nullptr, player, 1, 10, 10);
    CGump theirs(0, 0, nullptr, nullptr, 1, 10, 10);
    EXPECT_EQ(mine.artId, 0);
    EXPECT_EQ(theirs.artId, -1);
}

} // namespace
