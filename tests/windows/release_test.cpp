// Releases that take others along, against code that goes on after them: the
// world's release walks the objects while a mobile's trade takes its own side
// along; a shop window is asked for what the closing shops release; a drag
// lights a paperdoll that closes. Played as a hostile server's packets, on
// every handler the program's start-up registers, after a normal world entry
// of the player 0x00001234 at (40, 40).
#include "app/winmain.h"
#include "frontend/mainmenu.h"
#include "gumps/drag.h"
#include "windows/freed_memory.h"
#include "support/net_app.h"
#include "support/temp_dir.h"
#include "support/test_peer.h"
#include "windows/paperdoll.h"
#include "windows/spellbook.h"
#include "windows/window_fixture.h"
#include "core/app.h"
#include "world/objects.h"
#include "world/objmgr.h"
#include "world/season.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kstest::ServerPacket;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kPlayer = 0x00001234;

// 0x1B: the player 0x00001234 at (40, 40); the world entry, and the reset
// when it comes again.
const Bytes kLoginConfirm = {0x1B, 0x00, 0x00, 0x12, 0x34, 0x00, 0x00, 0x00, 0x00, 0x01, 0x90, 0x00, 0x28,
                             0x00, 0x28, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                             0x00, 0x18, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

class ReleaseTest : public kstest::WindowWorld {
protected:
    void SetUp() override
    {
        WindowWorld::SetUp();
        RegisterPacketHandlers(); // every family, as the program's start-up registers them
        Play(sock, {kLoginConfirm});
        ASSERT_EQ(CApp::pPlayer, player);
        ASSERT_EQ(player->serial, kPlayer);
        ASSERT_EQ(player->locX, 40);
        ASSERT_EQ(player->locY, 40);
        ClearSent();
    }
    void TearDown() override
    {
        if (CApp::pClientSock && CApp::pClientSock != sock) {
            delete sock; // a switch left the fixture's connection behind
            sock = CApp::pClientSock;
        }
        CApp::loggedIn = 0;
        CGumpManager::frontEndActive = 0;
        Season::current = 1;
        WindowWorld::TearDown();
    }
    // The packets, as a server sends them, in one read of a game stream.
    static void Play(CClientSock* on, const std::vector<Bytes>& packets)
    {
        const Bytes stream = kstest::HuffmanEncodePackets(packets);
        ASSERT_EQ(on->TakeReceived(stream.data(), static_cast<int>(stream.size())), static_cast<int>(stream.size()));
        on->ProcessInput();
    }
    static std::vector<CGump*> TopLevel(int (CGump::*is)())
    {
        std::vector<CGump*> found;
        for (CGump* g = CGumpManager::gumpList; g; g = g->next)
            if ((g->*is)())
                found.push_back(g);
        return found;
    }
    static bool Gone(uint32_t serial) { return CObjectManager::FindObject(serial) == nullptr; }
};

// ---------------------------------------------------------------- the world's release

// A backpack L worn, then replaced on its layer, so that it is off with no
// owner; a mobile M made inside a backpack X; a trade with M whose own side
// is L. Releasing M closes the trade, which releases L.
const std::vector<Bytes> kLooseSideOfAMobilesTrade = {
    {0x1A, 0x00, 0x0E, 0x40, 0x00, 0x0A, 0x01, 0x0E, 0x75, 0x00, 0x29, 0x00, 0x28, 0x00},
    {0x2E, 0x40, 0x00, 0x0A, 0x01, 0x0E, 0x75, 0x00, 0x16, 0x00, 0x00, 0x12, 0x34, 0x00, 0x00},
    {0x2E, 0x40, 0x00, 0x0A, 0x02, 0x0E, 0xED, 0x00, 0x16, 0x00, 0x00, 0x12, 0x34, 0x00, 0x00},
    {0x1A, 0x00, 0x0E, 0x40, 0x00, 0x0A, 0x03, 0x0E, 0x75, 0x00, 0x27, 0x00, 0x28, 0x00},
    {0x25, 0x00, 0x00, 0x0A, 0x04, 0x01, 0x90, 0x00, 0x00, 0x01, 0x00, 0x0A, 0x00, 0x0A, 0x40, 0x00, 0x0A, 0x03, 0x00,
     0x00},
    {0x6F, 0x00, 0x11, 0x00, 0x00, 0x00, 0x0A, 0x04, 0x40, 0x00, 0x0A, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00},
};
constexpr uint32_t kSide = 0x40000A01, kWornAfter = 0x40000A02, kHolder = 0x40000A03, kTradingMobile = 0x00000A04;

// The ways the world is released: the login confirm again, a switch to a
// shard whose login confirm comes, the player's yes to logging out.
enum class WorldRelease { LoginConfirmAgain, ShardSwitch, BackToTheMainMenu };

void PrintTo(WorldRelease r, std::ostream* os)
{
    *os << (r == WorldRelease::LoginConfirmAgain ? "LoginConfirmAgain"
            : r == WorldRelease::ShardSwitch     ? "ShardSwitch"
                                                 : "BackToTheMainMenu");
}

class WorldReleaseTest : public ReleaseTest, public ::testing::WithParamInterface<WorldRelease> {
protected:
    kstest::TempDir install;
    void Release(WorldRelease how)
    {
        switch (how) {
        case WorldRelease::LoginConfirmAgain:
            Play(sock, {kLoginConfirm});
            break;
        case WorldRelease::ShardSwitch: {
            // A second shard, chosen from the shard menu: its login confirm
            // makes it the current one.
            auto* away = new CClientSock();
            away->m_gameConnection = 1;
            away->m_sock = ::socket(AF_INET, SOCK_STREAM, 0); // open: the switch names it by its socket
            ConnectionRecord* record = NewConnectionRecord("Away", away);
            record->shardIndex = 1;
            ASSERT_TRUE(AppendConnectionRecord(record));
            Play(away, {kLoginConfirm});
            EXPECT_EQ(CApp::pClientSock, away);
            RemoveConnectionRecord(record);
            FreeConnectionRecord(record);
            break;
        }
        case WorldRelease::BackToTheMainMenu:
            kstest::UseEmptyInstall(install); // the main menu reads the install
            ConfirmLogout(nullptr);           // the log-out prompt's yes
            sock = CApp::pClientSock;         // the main menu's connection, made anew
            kstest::DropEmptyInstall();
            break;
        }
    }
};

INSTANTIATE_TEST_SUITE_P(Ways, WorldReleaseTest,
                         ::testing::Values(WorldRelease::LoginConfirmAgain, WorldRelease::ShardSwitch,
                                           WorldRelease::BackToTheMainMenu),
                         [](const auto& info) {
                             std::ostringstream os;
                             PrintTo(info.param, &os);
                             return os.str();
                         });

TEST_P(WorldReleaseTest, AMobileWhoseTradeTakesItsLooseSideAlongLeavesNothingBehind)
{
    Play(sock, kLooseSideOfAMobilesTrade);
    ASSERT_EQ(TopLevel(&CGump::IsTradeGump).size(), 1u);
    CDynamicObj* side = static_cast<CDynamicObj*>(CObjectManager::FindObject(kSide));
    ASSERT_NE(side, nullptr);
    ASSERT_EQ(side->owner, nullptr);
    ASSERT_FALSE(side->inWorld);
    ASSERT_NE(CObjectManager::FindMobile(kTradingMobile), nullptr);

    Release(GetParam());
    EXPECT_TRUE(TopLevel(&CGump::IsTradeGump).empty());
    for (uint32_t serial : {kSide, kWornAfter, kHolder, kTradingMobile})
        EXPECT_TRUE(Gone(serial)) << std::hex << serial;
    for (CDynamicObj* d = DynamicListHead(); d; d = d->dynNext)
        EXPECT_EQ(d, CApp::pPlayer) << std::hex << d->serial;
}

// ---------------------------------------------------------------- a shop asked for what the shops release

// A vendor V at (41, 39) wearing its stock B on layer 26, a container I in
// B, and V's shop open.
const std::vector<Bytes> kVendorsShop = {
    {0x78, 0x00, 0x1E, 0x00, 0x00, 0x07, 0x90, 0x01, 0x90, 0x00, 0x29, 0x00, 0x27, 0x00, 0x02,
     0x00, 0x00, 0x00, 0x01, 0x40, 0x00, 0x07, 0x91, 0x0E, 0x75, 0x1A, 0x00, 0x00, 0x00, 0x00},
    {0x25, 0x40, 0x00, 0x07, 0x92, 0x0E, 0x75, 0x00, 0x00, 0x01, 0x00, 0x0A, 0x00, 0x0A, 0x40, 0x00, 0x07, 0x91, 0x00,
     0x00},
    {0x24, 0x00, 0x00, 0x07, 0x90, 0x00, 0x30},
};
constexpr uint32_t kStockedVendor = 0x790, kVendorStock = 0x40000791, kVendorStockItem = 0x40000792;
// An item inside I; another vendor W beside V, wearing its stock C with an
// item J in it.
constexpr uint32_t kInsideStockItem = 0x40000793;
constexpr uint32_t kOtherVendor = 0x7A0, kOtherStock = 0x400007A1, kOtherStockItem = 0x400007A2;

ServerPacket ShopFor(uint32_t serial) { return ServerPacket(0x24).u32(serial).u16(48); }

struct ShopCase {
    const char* name;
    uint32_t asked;
    uint32_t shopOf;                  // the vendor whose shop is open afterwards, or 0 for none
    std::vector<uint32_t> gone, kept; // objects released and kept
};

void PrintTo(const ShopCase& c, std::ostream* os) { *os << c.name; }

class ShopAskedTest : public ReleaseTest, public ::testing::WithParamInterface<ShopCase> {};

INSTANTIATE_TEST_SUITE_P(
    Asked, ShopAskedTest,
    ::testing::Values(
        // V's shop closes first and empties the stock: the item asked for goes
        // with it, and no window opens for it.
        ShopCase{"AnItemInTheStockOfTheOpenShop", kVendorStockItem, 0, {kVendorStockItem, kInsideStockItem},
                 {kStockedVendor, kVendorStock, kOtherVendor, kOtherStockItem}},
        ShopCase{"AnItemInsideAContainerOfTheOpenShopsStock", kInsideStockItem, 0, {kVendorStockItem, kInsideStockItem},
                 {kStockedVendor, kVendorStock}},
        // The other vendor's shop replaces V's; W's own stock stays.
        ShopCase{"AnotherVendor", kOtherVendor, kOtherVendor, {kVendorStockItem, kInsideStockItem},
                 {kStockedVendor, kVendorStock, kOtherVendor, kOtherStock, kOtherStockItem}},
        // V's open shop comes to the front with its stock.
        ShopCase{"TheVendorItself", kStockedVendor, kStockedVendor, {}, {kStockedVendor, kVendorStock, kVendorStockItem, kInsideStockItem}}),
    [](const ::testing::TestParamInfo<ShopCase>& info) { return std::string(info.param.name); });

TEST_P(ShopAskedTest, AShopWindowAskedWhileAShopIsOpen)
{
    const ShopCase& c = GetParam();
    Play(sock, kVendorsShop);
    ServerPacket inside(0x25);
    inside.u32(kInsideStockItem).u16(kCoin).u8(0).u16(1).u16(10).u16(10).u32(kVendorStockItem).u16(0);
    ServerPacket other(0x78);
    other.u32(kOtherVendor).u16(400).u16(39).u16(39).u8(0).u8(2).u16(0).u8(0).u8(1);
    other.u32(kOtherStock).u16(kBag).u8(26).u32(0);
    ServerPacket otherItem(0x25);
    otherItem.u32(kOtherStockItem).u16(kCoin).u8(0).u16(1).u16(10).u16(10).u32(kOtherStock).u16(0);
    Play(sock, {inside.bytes(), other.bytes(), otherItem.bytes()});
    ASSERT_EQ(TopLevel(&CGump::IsShopGump).size(), 1u);
    ASSERT_EQ(TopLevel(&CGump::IsShopGump)[0]->owner, CObjectManager::FindObject(kStockedVendor));

    Play(sock, {ShopFor(c.asked).bytes()});
    const std::vector<CGump*> shops = TopLevel(&CGump::IsShopGump);
    if (c.shopOf) {
        ASSERT_EQ(shops.size(), 1u);
        EXPECT_EQ(shops[0]->owner, CObjectManager::FindObject(c.shopOf));
    } else {
        EXPECT_TRUE(shops.empty());
    }
    for (uint32_t serial : c.gone)
        EXPECT_TRUE(Gone(serial)) << std::hex << serial;
    for (uint32_t serial : c.kept)
        EXPECT_FALSE(Gone(serial)) << std::hex << serial;
}

// ---------------------------------------------------------------- a drag over a paperdoll that closes

constexpr uint32_t kBare = 0x777, kDressed = 0x778, kDressedShirt = 0x40000779, kCarried = 0x4000077A;

// A shirt carried over the figure of a bare mobile's paperdoll lights its
// shirt slot. The mobile goes, its paperdoll with it, and at once the server
// opens the paperdoll of a mobile that wears a shirt, in the memory the first
// one left and under the pointer. Let go there, the shirt is put on nobody:
// the slot lit was the first paperdoll's.
TEST_F(ReleaseTest, AShirtLetGoOverAPaperdollOpenedWhereTheLitOneClosed)
{
    ServerPacket bare(0x78);
    bare.u32(kBare).u16(400).u16(41).u16(40).u8(0).u8(2).u16(0).u8(0).u8(1).u32(0);
    ServerPacket dressed(0x78);
    dressed.u32(kDressed).u16(400).u16(42).u16(40).u8(0).u8(2).u16(0).u8(0).u8(1);
    dressed.u32(kDressedShirt).u16(kShirt).u8(5).u32(0);
    ServerPacket shirt(0x1A);
    shirt.u32(kCarried).u16(kShirt).u16(39).u16(41).u8(0);
    Play(sock, {bare.bytes(), dressed.bytes(), shirt.bytes()});
    const auto doll = [](uint32_t serial) { return ServerPacket(0x88).u32(serial).field("", 60).u8(0).bytes(); };
    Play(sock, {doll(kBare)});
    const std::vector<CGump*> opened = TopLevel(&CGump::IsPaperdollGump);
    ASSERT_EQ(opened.size(), 1u);
    auto* first = static_cast<CPaperdollGump*>(opened[0]);
    const void* firstMemory = first;

    CDynamicObj* carried = static_cast<CDynamicObj*>(CObjectManager::FindObject(kCarried));
    ASSERT_NE(carried, nullptr);
    Show(carried, 200, 300);
    int x = 0, y = 0;
    PointAt(carried, &x, &y);
    const int figureX = first->x + 8 + 20, figureY = first->y + 19 + 50;
    Move(x, y);
    Frame(10);
    Press(x, y);
    Move(x + 6, y);
    Frame(30);
    Move(figureX, figureY);
    Frame(30);
    ASSERT_NE(CObjectManager::pDragGump, nullptr);
    ASSERT_EQ(first->highlightedLayer, 5);

    {
        const kstest::FreedMemoryReuse reuse(sizeof(CPaperdollGump));
        Play(sock, {ServerPacket(0x1D).u32(kBare).bytes(), doll(kDressed)});
    }
    const std::vector<CGump*> now = TopLevel(&CGump::IsPaperdollGump);
    ASSERT_EQ(now.size(), 1u);
    ASSERT_EQ(static_cast<const void*>(now[0]), firstMemory) << "the second paperdoll took the first one's memory";
    ASSERT_EQ(now[0]->owner, CObjectManager::FindObject(kDressed));
    ClearSent();
    Release(figureX, figureY);
    Frame(10);
    for (const Bytes& p : SentPackets())
        EXPECT_NE(p[0], 0x13) << "a wear request for the mobile that wears a shirt already";
    EXPECT_EQ(CObjectManager::pDragGump, nullptr);
}

// ---------------------------------------------------------------- a label over a window that closes

constexpr uint32_t kLabelBook = 0x40000601, kOtherLabelBook = 0x40000602, kBookScroll = 0x40000603;

// A name label over a scroll in an open spellbook is drawn over the book's
// window. The window closes (the label stays), and at once the server opens
// another book's window in the memory the first one left: moving that window
// leaves the label where it is.
TEST_F(ReleaseTest, ALabelOverAClosedSpellbookStaysWhenAnotherBookTakesItsMemory)
{
    auto* book = new CContainerObj(kLabelBook, 3834, 0);
    book->AddToWorld(41, 40, 0);
    auto* other = new CContainerObj(kOtherLabelBook, 3834, 0);
    other->AddToWorld(41, 41, 0);
    Play(sock, {Contents(kLabelBook, {{kBookScroll, kGem, 1, 0, 0, 0}}).bytes(),
                ServerPacket(0x24).u32(kLabelBook).u16(0xFFFF).bytes()});
    CGump* window = book->containerWindow;
    ASSERT_TRUE(CGumpManager::IsLive(window));
    ASSERT_TRUE(window->IsSpellbookGump());
    ServerPacket label(0x1C);
    label.u32(kBookScroll).u16(kGem).u8(6).u16(0x3B2).u16(3).field("scroll", 30).text("a scroll");
    Play(sock, {label.bytes()});
    CGump* bubble = nullptr;
    for (CGump* g : TopLevel(&CGump::IsBarkGump))
        if (g->attachedGump == window)
            bubble = g;
    ASSERT_NE(bubble, nullptr);
    const void* firstMemory = window;
    const int labelX = bubble->x, labelY = bubble->y;
    {
        const kstest::FreedMemoryReuse reuse(sizeof(CSpellbookGump));
        RightClick(window->x + 100, window->y + 100);
        ASSERT_FALSE(CGumpManager::IsLive(book->containerWindow));
        Play(sock, {ServerPacket(0x24).u32(kOtherLabelBook).u16(0xFFFF).bytes()});
    }
    CGump* second = other->containerWindow;
    ASSERT_EQ(static_cast<const void*>(second), firstMemory) << "the other book's window took the first one's memory";
    ASSERT_TRUE(CGumpManager::IsLive(bubble)) << "the label stays";
    second->MoveGump(30, 20); // as the player's drag moves it
    EXPECT_EQ(bubble->x, labelX);
    EXPECT_EQ(bubble->y, labelY);
    CGumpManager::CloseAllGumps();
    book->Release();
    other->Release();
}

// ---------------------------------------------------------------- a box's focus given back

// A message box takes the focus from a spellbook's window. The server takes
// the book away while the box is up and at once opens another book's window
// in the memory the first one left: the box, closed, gives the focus to
// nobody, not to the new window.
TEST_F(ReleaseTest, AMessageBoxGivesTheFocusBackOnlyToTheWindowItTookItFrom)
{
    auto* book = new CContainerObj(kLabelBook, 3834, 0);
    book->AddToWorld(41, 40, 0);
    auto* other = new CContainerObj(kOtherLabelBook, 3834, 0);
    other->AddToWorld(41, 41, 0);
    Play(sock, {ServerPacket(0x24).u32(kLabelBook).u16(0xFFFF).bytes()});
    CGump* window = book->containerWindow;
    ASSERT_TRUE(CGumpManager::IsLive(window));
    CGumpManager::SetFocusGump(window);
    CGump* box = CGumpManager::ShowMessageGump("The book is gone.", nullptr, 0, 0, 0);
    ASSERT_EQ(CGumpManager::GetFocusGump(), box);
    const void* firstMemory = window;
    {
        const kstest::FreedMemoryReuse reuse(sizeof(CSpellbookGump));
        Play(sock, {ServerPacket(0x1D).u32(kLabelBook).bytes()});
        ASSERT_EQ(CObjectManager::FindObject(kLabelBook), nullptr);
        Play(sock, {ServerPacket(0x24).u32(kOtherLabelBook).u16(0xFFFF).bytes()});
    }
    CGump* second = other->containerWindow;
    ASSERT_EQ(static_cast<const void*>(second), firstMemory) << "the other book's window took the first one's memory";
    ASSERT_TRUE(CGumpManager::IsLive(box));
    delete box;
    EXPECT_EQ(CGumpManager::GetFocusGump(), nullptr);
    CGumpManager::CloseAllGumps();
    other->Release();
}

} // namespace
