// The container window as a player uses it: the server opens it (0x24) and
// fills it (0x3C); the pointer looks, uses, lifts and drops.
#include "windows/container.h"

#include "core/app.h"
#include "core/bounds.h"
#include "core/config.h"
#include "gumps/bark.h"
#include "gumps/drag.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "net/gumppackets.h"
#include "render/gumpart.h"
#include "render/rle.h"
#include "windows/radar.h"
#include "windows/spellbook.h"
#include "support/golden.h"
#include "windows/window_fixture.h"
#include "world/objects.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using kstest::ServerPacket;
using kstest::U32;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kPack = 0x40000020, kCoins = 0x40000030, kGemSerial = 0x40000031, kGroundCoin = 0x40000040;

class ContainerWindowTest : public kstest::WindowWorld {
protected:
    void SetUp() override
    {
        WindowWorld::SetUp();
        pack = new CContainerObj(kPack, kBag, 0);
        player->SetLayerItem(21, pack);
    }
    void TearDown() override
    {
        CGumpManager::CloseAllGumps();
        player->SetLayerItem(21, nullptr);
        pack->Release();
        WindowWorld::TearDown();
    }
    // Opens the backpack's window and fills it with coins and a gem.
    CContainerGump* OpenPack()
    {
        Receive(ServerPacket(0x24).u32(kPack).u16(60));
        Receive(Contents(kPack, {{kCoins, kCoin, 5, 50, 70, 0}, {kGemSerial, kGem, 1, 90, 80, 0}}));
        auto* window = static_cast<CContainerGump*>(pack->containerWindow);
        return window;
    }
    // The screen point of a point of the window.
    static void At(CGump* g, int wx, int wy, int* sx, int* sy)
    {
        *sx = g->x + wx;
        *sy = g->y + wy;
    }
    // The pointer moved onto the gem (at 90,80 of the window); its screen point.
    void PointAtGem(CGump* window, int* x, int* y)
    {
        At(window, 92, 82, x, y);
        Move(*x, *y);
        Frame(10);
    }
    static Bytes Look(uint32_t s)
    {
        Bytes b{0x09};
        const Bytes v = U32(s);
        b.insert(b.end(), v.begin(), v.end());
        return b;
    }
    static Bytes Use(uint32_t s)
    {
        Bytes b = Look(s);
        b[0] = 0x06;
        return b;
    }
    // One frame of the program: every gump drawn over the whole screen, then
    // the world put back under them.
    static void DrawFrame()
    {
        CGumpManager::DrawAllGumps(Rect{0, 0, CApp::screenWidth, CApp::screenHeight}, 0);
        CGumpManager::DrawAllGumps(Rect{0, 0, 0, 0}, 1);
    }
    static std::vector<CContainerGump*> OpenContainerWindows()
    {
        std::vector<CContainerGump*> open;
        for (CGump* g : TopGumps([](CGump* g) { return g->IsContainerGump() != 0; }))
            open.push_back(static_cast<CContainerGump*>(g));
        return open;
    }

    CContainerObj* pack = nullptr;
};

TEST_F(ContainerWindowTest, TheServerOpensTheBackpackWithItsItemsWhereTheContentsPutThem)
{
    CContainerGump* window = OpenPack();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->IsContainerGump());
    EXPECT_EQ(CGumpManager::gumpList, window);
    EXPECT_EQ(window->width, 160);
    EXPECT_EQ(window->height, 120);
    // Coins at 50,70 (drawn twice as a pile of five), the gem at 90,80.
    EXPECT_EQ(window->ItemAt(55, 75), CObjectManager::FindObject(kCoins));
    EXPECT_EQ(window->ItemAt(58, 83), CObjectManager::FindObject(kCoins)); // the pile's second picture
    EXPECT_EQ(window->ItemAt(92, 82), CObjectManager::FindObject(kGemSerial));
    EXPECT_EQ(window->ItemAt(20, 20), nullptr);
    EXPECT_TRUE(kstest::MatchesGolden("container_backpack", Shot(window).data(), window->width, window->height));

    // A second 0x24 raises the open window instead of opening another.
    auto* other = new CContainerGump(0, 0, 60, nullptr);
    other->AddGump(nullptr);
    Receive(ServerPacket(0x24).u32(kPack).u16(60));
    EXPECT_EQ(CGumpManager::gumpList, window);
    int windows = 0;
    for (CGump* g = CGumpManager::gumpList; g; g = g->next)
        windows += g->IsContainerGump() && g->owner == pack;
    EXPECT_EQ(windows, 1);
}

// A pile drawn twice leaves with both pictures: the window shows what it
// would show had the pile never been there.
TEST_F(ContainerWindowTest, APileThatLeavesTakesBothItsPicturesWithIt)
{
    Receive(ServerPacket(0x24).u32(kPack).u16(60));
    Receive(Contents(kPack, {{kGemSerial, kGem, 1, 90, 80, 0}}));
    auto* window = static_cast<CContainerGump*>(pack->containerWindow);
    ASSERT_NE(window, nullptr);
    const std::vector<uint16_t> without = Shot(window);
    window = OpenPack();
    ASSERT_NE(window, nullptr);
    // The second picture's corner, 5 pixels right of and below the first's.
    ASSERT_NE(Shot(window)[83 * window->width + 63], without[83 * window->width + 63]);

    Receive(ServerPacket(0x1D).u32(kCoins));
    ASSERT_EQ(CObjectManager::FindObject(kCoins), nullptr);
    EXPECT_EQ(Shot(window), without);
}

// A container window that counts the rebuilds of its picture.
class CountedContainerWindow : public CContainerGump {
public:
    using CContainerGump::CContainerGump;
    void Redraw(const Rect& clip) override
    {
        ++rebuilds;
        CContainerGump::Redraw(clip);
    }
    int rebuilds = 0;
};

// Items the server puts one at a time into an open container (0x25) come in
// over the others: the frame paints them over the picture, which is not
// rebuilt, and shows what a rebuild of the whole window shows. An item that
// goes leaves a part to rebuild, once at the frame, with what came in since.
TEST_F(ContainerWindowTest, ItemsPutInOneAtATimeArePaintedOverThePictureAtTheFrame)
{
    auto* window = new CountedContainerWindow(0, 0, 60, pack);
    window->AddGump(nullptr);
    pack->containerWindow = window;
    const auto putIn = [&](int i) {
        ServerPacket p(0x25);
        p.u32(0x40000100 + static_cast<uint32_t>(i)).u16(kGem).u8(0).u16(1);
        p.u16(static_cast<uint32_t>(20 + (i % 10) * 7)).u16(static_cast<uint32_t>(30 + (i / 10) * 4)).u32(kPack).u16(0);
        Receive(p);
    };
    const auto picture = [&] {
        const WindowBitmap* bmp = window->frames[0].pBMP;
        return std::vector<uint16_t>(WindowBitmapPixels(bmp), WindowBitmapPixels(bmp) + bmp->width * bmp->height);
    };
    const auto rebuilt = [&] {
        const std::vector<uint16_t> now = picture();
        window->Redraw(Rect{0, 0, window->width - 1, window->height - 1});
        return now == picture();
    };
    ASSERT_NE(window->frames[0].pBMP, nullptr);
    Frame(10); // the opening's picture
    const std::vector<uint16_t> empty = picture();
    window->rebuilds = 0;
    for (int i = 0; i < 40; ++i)
        putIn(i);
    EXPECT_EQ(picture(), empty) << "nothing is painted before the frame";
    Frame(10);
    EXPECT_EQ(window->rebuilds, 0);
    EXPECT_NE(picture(), empty);
    EXPECT_TRUE(rebuilt());

    window->rebuilds = 0;
    Receive(ServerPacket(0x1D).u32(0x40000100 + 13));
    putIn(40);
    putIn(41);
    EXPECT_EQ(window->rebuilds, 0);
    Frame(10);
    EXPECT_EQ(window->rebuilds, 1);
    EXPECT_TRUE(rebuilt());
}

TEST_F(ContainerWindowTest, TheItemUnderThePointerIsDrawnInTheHoverHue)
{
    CContainerGump* window = OpenPack();
    ASSERT_NE(window, nullptr);
    int x, y;
    PointAtGem(window, &x, &y);
    ASSERT_EQ(window->Item(), CObjectManager::FindObject(kGemSerial));
    // Span hue 53 names table entry 53 (the fixture's red ramp), as the bar
    // fills and the quest arrow name theirs.
    EXPECT_TRUE(kstest::MatchesGolden("container_hover", window->frames[0].pBMP));
}

TEST_F(ContainerWindowTest, ClosingTheWindowDeletesTheBubblesAttachedToIt)
{
    // A corpse keeps its contents when its window closes, and so their bubbles.
    constexpr uint32_t kCorpseSerial = 0x40000777;
    auto* corpse = new CCorpse(kCorpseSerial, 0x2006);
    corpse->AddToWorld(player->locX, player->locY, 0);
    Receive(ServerPacket(0x24).u32(kCorpseSerial).u16(60));
    Receive(Contents(kCorpseSerial, {{kGemSerial, kGem, 1, 90, 80, 0}}));
    CGump* window = corpse->containerWindow;
    ASSERT_NE(window, nullptr);
    CObj* gem = CObjectManager::FindObject(kGemSerial);
    ASSERT_NE(gem, nullptr);
    ASSERT_EQ(FindGumpShowingObject(gem), window);
    CBarkGump* name = gem->AddOverheadText("a gem", 0, 3, FindGumpShowingObject(gem), 0); // a name label
    ASSERT_EQ(name->AttachedGump(), window);
    RightClick(window->x + 20, window->y + 20);
    ASSERT_FALSE(CGumpManager::IsLive(window));
    EXPECT_FALSE(CGumpManager::IsLive(name)) << "no bubble is left attached to the closed window";
    corpse->Release();
}

TEST_F(ContainerWindowTest, AClickLooksAfterTheDoubleClickTimeADoubleClickUses)
{
    CContainerGump* window = OpenPack();
    ASSERT_NE(window, nullptr);
    int x, y;
    PointAtGem(window, &x, &y);
    ClearSent();
    Press(x, y);
    Release(x, y);
    Frame(100);
    EXPECT_TRUE(Sent().empty()) << "a click waits for the double-click time";
    Frame(500);
    EXPECT_EQ(Sent(), Look(kGemSerial));

    ClearSent();
    Press(x, y);
    Release(x, y);
    Frame(50);
    Press(x, y);
    Release(x, y);
    Frame(600);
    EXPECT_EQ(Sent(), Use(kGemSerial));
}

// The minimised picture dragged slowly, a pixel a frame, after a click:
// the window follows the pointer, and the release is a drag, no double click.
TEST_F(ContainerWindowTest, ASlowDragOfTheMinimisedWindowMovesItAndLeavesItMinimised)
{
    CContainerGump* window = OpenPack();
    ASSERT_NE(window, nullptr);
    window->Minimize();
    ASSERT_TRUE(window->minimized);
    const int left = window->x, top = window->y;
    ClickThenSlowDrag(window->x + 10, window->y + 10, 10);
    EXPECT_EQ(window->x, left + 10) << "the picture followed the pointer";
    EXPECT_EQ(window->y, top);
    EXPECT_TRUE(window->minimized) << "a drag is no double click";
    DoubleClick(window->x + 10, window->y + 10);
    EXPECT_FALSE(window->minimized) << "a double click restores it";
}

// A press on an item lifts it once it is held past the double-click time
// or, as the second press of a click, once it moves 5 pixels on the screen;
// before that nothing goes out (and the second press uses nothing).
TEST_F(ContainerWindowTest, APressHeldOrMovedFivePixelsLiftsTheItem)
{
    const std::pair<const char*, std::function<void(int, int)>> gestures[] = {
        {"held past the double-click time",
         [this](int x, int y) {
             Move(x, y);
             Frame(10);
             Press(x, y);
             Frame(400);
             EXPECT_TRUE(Sent().empty()) << "not held long enough";
             Frame(200);
         }},
        {"a second press moved 5 pixels",
         [this](int x, int y) {
             ClickThenPress(x, y);
             Move(x + 4, y);
             Frame(10);
             EXPECT_TRUE(Sent().empty()) << "4 pixels are no drag";
             Move(x + 5, y);
             Frame(10);
         }},
    };
    for (const auto& [name, gesture] : gestures) {
        CContainerGump* window = OpenPack();
        ASSERT_NE(window, nullptr) << name;
        int x, y;
        At(window, 90, 82, &x, &y); // the gem's left edge: 5 pixels on is still the gem
        ClearSent();
        gesture(x, y);
        const std::vector<Bytes> sent = SentPackets();
        ASSERT_EQ(sent.size(), 1u) << name;
        EXPECT_EQ(sent[0][0], 0x07) << name << ": the gem is lifted";
        EXPECT_EQ(Bytes(sent[0].begin() + 1, sent[0].begin() + 5), U32(kGemSerial)) << name;
        Release(x + 5, y);
        Frame(10);
        CGumpManager::CloseAllGumps();
        Frame(600);
    }
}

TEST_F(ContainerWindowTest, DraggingAnItemFromTheGroundIntoTheWindowDropsItIntoTheContainer)
{
    CContainerGump* window = OpenPack();
    ASSERT_NE(window, nullptr);
    CDynamicObj* coin = Ground(kGroundCoin, kGem, 21, 20);
    Show(coin, 200, 300);
    int x, y, tx, ty;
    PointAt(coin, &x, &y);
    At(window, 120, 40, &tx, &ty);
    ClearSent();
    Drag(x, y, tx, ty);
    const std::vector<Bytes> sent = SentPackets();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0][0], 0x07);
    EXPECT_EQ(Bytes(sent[0].begin() + 1, sent[0].begin() + 5), U32(kGroundCoin));
    ASSERT_EQ(sent[1].size(), 14u);
    EXPECT_EQ(sent[1][0], 0x08);
    EXPECT_EQ(Bytes(sent[1].begin() + 1, sent[1].begin() + 5), U32(kGroundCoin));
    EXPECT_EQ(sent[1][5] << 8 | sent[1][6], 120 - 3); // the 6 x 6 picture centred on the point
    EXPECT_EQ(sent[1][7] << 8 | sent[1][8], 65);      // the item area's top (44, 65, 186, 159)
    EXPECT_EQ(Bytes(sent[1].begin() + 10, sent[1].end()), U32(kPack));
    EXPECT_EQ(CObjectManager::pDragGump, nullptr);
}

TEST_F(ContainerWindowTest, DraggingAnItemOutOfTheWindowPicksItUpAndDropsItOnTheGround)
{
    CContainerGump* window = OpenPack();
    ASSERT_NE(window, nullptr);
    int x, y;
    At(window, 92, 82, &x, &y);
    ClearSent();
    CDynamicObj* marker = Ground(kGroundCoin, kGem, 21, 21);
    Show(marker, 100, 300);
    int gx, gy;
    PointAt(marker, &gx, &gy);
    marker->Release();
    Drag(x, y, gx, gy);
    const std::vector<Bytes> sent = SentPackets();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0][0], 0x07);
    EXPECT_EQ(Bytes(sent[0].begin() + 1, sent[0].begin() + 5), U32(kGemSerial));
    EXPECT_EQ(sent[1][0], 0x08);
    EXPECT_EQ(Bytes(sent[1].begin() + 10, sent[1].end()), U32(0xFFFFFFFF)) << "onto the ground";
}

// An item taken out of the window and let go over the ground out of reach
// stays on the pointer (with the refusal's sound); Escape, through the
// window procedure, gives it back into the container at its old place.
TEST_F(ContainerWindowTest, EscapeGivesAnItemRefusedOnTheGroundBackToItsContainer)
{
    CContainerGump* window = OpenPack();
    ASSERT_NE(window, nullptr);
    int x, y;
    At(window, 92, 82, &x, &y);
    CDynamicObj* marker = Ground(kGroundCoin, kGem, 26, 26); // six cells from the player
    Show(marker, 100, 300);
    int gx, gy;
    PointAt(marker, &gx, &gy);
    marker->Release();
    ClearSent();
    Drag(x, y, gx, gy);
    ASSERT_EQ(SentPackets().size(), 1u) << "the pick-up only";
    ASSERT_NE(CObjectManager::pDragGump, nullptr) << "still on the pointer";
    Escape();
    const std::vector<Bytes> sent = SentPackets();
    ASSERT_EQ(sent.size(), 2u);
    ASSERT_EQ(sent[1][0], 0x08);
    EXPECT_EQ(Bytes(sent[1].begin() + 1, sent[1].begin() + 5), U32(kGemSerial));
    EXPECT_EQ(sent[1][5] << 8 | sent[1][6], 90);
    EXPECT_EQ(sent[1][7] << 8 | sent[1][8], 80);
    EXPECT_EQ(Bytes(sent[1].begin() + 10, sent[1].end()), U32(kPack));
    EXPECT_EQ(CObjectManager::pDragGump, nullptr);
    EXPECT_EQ(MouseManager::GetCapture(), nullptr);
}

struct PileCase {
    const char* what;
    int hue;       // of the pile in the window
    bool ontoPile; // the drop goes onto the pile at its own place
};

class ContainerPileDrop : public ContainerWindowTest, public ::testing::WithParamInterface<PileCase> {};

TEST_P(ContainerPileDrop, AMatchingPileTakesTheDropAtItsOwnPlace)
{
    CContainerGump* window = OpenPack();
    ASSERT_NE(window, nullptr);
    Receive(Contents(kPack, {{kCoins, kCoin, 5, 50, 70, GetParam().hue}}));
    CDynamicObj* coin = Ground(kGroundCoin, kCoin, 21, 20, 1);
    Show(coin, 200, 300);
    int x, y, tx, ty;
    PointAt(coin, &x, &y);
    At(window, 54, 74, &tx, &ty);
    ClearSent();
    Drag(x, y, tx, ty);
    const std::vector<Bytes> sent = SentPackets();
    ASSERT_EQ(sent.size(), 2u) << GetParam().what;
    const Bytes& drop = sent[1];
    ASSERT_EQ(drop[0], 0x08);
    if (GetParam().ontoPile) {
        EXPECT_EQ(drop[5] << 8 | drop[6], 50);
        EXPECT_EQ(drop[7] << 8 | drop[8], 70);
        EXPECT_EQ(Bytes(drop.begin() + 10, drop.end()), U32(kCoins));
    } else {
        EXPECT_EQ(drop[5] << 8 | drop[6], 54 - 5);
        EXPECT_EQ(drop[7] << 8 | drop[8], 74 - 5);
        EXPECT_EQ(Bytes(drop.begin() + 10, drop.end()), U32(kPack));
    }
}

INSTANTIATE_TEST_SUITE_P(Piles, ContainerPileDrop,
                         ::testing::Values(PileCase{"same hue", 0, true}, PileCase{"another hue", 33, false}));

// Container windows open down the cascade, and never on one that stands
// where the next would go (one the desktop put back, or the player moved).
TEST_F(ContainerWindowTest, ANewWindowDoesNotOpenOnTopOfAnOpenOne)
{
    configSettings().offsetGumps = 1;
    CGumpManager::containerCascadeX = CGumpManager::containerCascadeY = 16;
    CContainerGump* window = OpenPack();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->x, 32);
    ASSERT_EQ(window->y, 32);
    // Dragged by its empty corner to the next place down the cascade.
    Drag(32 + 20, 32 + 20, 48 + 20, 48 + 20);
    ASSERT_EQ(window->x, 48);
    ASSERT_EQ(window->y, 48);

    constexpr uint32_t kPouch = 0x40000051;
    Receive(Contents(kPack, {{kPouch, kBag, 1, 100, 90, 0}}));
    Receive(ServerPacket(0x24).u32(kPouch).u16(60));
    CObj* pouch = CObjectManager::FindObject(kPouch);
    ASSERT_TRUE(pouch && pouch->IsContainer());
    CGump* inner = static_cast<CContainerObj*>(pouch)->containerWindow;
    ASSERT_NE(inner, nullptr);
    EXPECT_NE(inner, window);
    EXPECT_EQ(inner->x, 64) << "one step on from the window already there";
    EXPECT_EQ(inner->y, 64);
}

TEST_F(ContainerWindowTest, ClosingTheWindowLetsTheContentsGoAndTheObjectTakesItsWindowWithIt)
{
    CContainerGump* window = OpenPack();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(CObjectManager::FindObject(kCoins), nullptr);
    int x, y;
    At(window, 20, 20, &x, &y);
    RightClick(x, y);
    EXPECT_EQ(pack->containerWindow, nullptr);
    EXPECT_FALSE(CGumpManager::IsLive(window));
    EXPECT_EQ(CObjectManager::FindObject(kCoins), nullptr) << "the items come back with the next contents";

    // A window whose container is released goes with it.
    auto* bag = new CContainerObj(0x40000050, kBag, 0);
    bag->AddToWorld(21, 21, 0);
    auto* bagWindow = static_cast<CContainerGump*>(CGumpManager::OpenGump(bag, 60, nullptr, 1, 0));
    ASSERT_NE(bagWindow, nullptr);
    bag->Release();
    EXPECT_FALSE(CGumpManager::IsLive(bagWindow));
}

TEST_F(ContainerWindowTest, ABadContentsPacketIsDroppedAndTheWindowStaysAsItWas)
{
    CContainerGump* window = OpenPack();
    ASSERT_NE(window, nullptr);
    ServerPacket bad(0x3C);
    bad.u16(40).u32(kCoins); // forty records promised, four bytes given
    Receive(bad);
    EXPECT_NE(CObjectManager::FindObject(kCoins), nullptr);
    EXPECT_EQ(window->ItemAt(92, 82), CObjectManager::FindObject(kGemSerial));
}

} // namespace

namespace {

TEST_F(ContainerWindowTest, OpenGumpPacketsForRadarsSpellbooksAndUnknownObjects)
{
    // Serial 1 opens the radar, serial 0 closes it.
    Receive(ServerPacket(0x24).u32(1).u16(5010));
    ASSERT_NE(CRadarGump::FindOpen(), nullptr);
    Receive(ServerPacket(0x24).u32(0).u16(5010));
    EXPECT_EQ(CRadarGump::FindOpen(), nullptr);

    // A spellbook for no object opens nothing; a spellbook object gets its window once.
    Receive(ServerPacket(0x24).u32(0x40000999).u16(0xFFFF));
    for (CGump* g = CGumpManager::gumpList; g; g = g->next)
        EXPECT_FALSE(g->IsSpellbookGump());
    auto* book = new CContainerObj(0x40000090, 3834, 0);
    ASSERT_TRUE(book->InsertIntoContainer(pack, 30, 30, 0));
    Receive(ServerPacket(0x24).u32(0x40000090).u16(0xFFFF));
    ASSERT_NE(book->containerWindow, nullptr);
    EXPECT_TRUE(book->containerWindow->IsSpellbookGump());
    CGump* first = book->containerWindow;
    Receive(ServerPacket(0x24).u32(0x40000090).u16(0xFFFF));
    EXPECT_EQ(book->containerWindow, first);

    // A short packet is dropped.
    ServerPacket cut(0x24);
    cut.u32(kPack);
    const std::vector<uint8_t> bytes(cut.bytes());
    ReceivedPacket r = MakeReceivedPacket(bytes.data(), static_cast<int>(bytes.size()));
    HandleOpenGumpPacket(r);
    EXPECT_EQ(pack->containerWindow, nullptr);
}

} // namespace

namespace {

// A server that opens more containers between two frames than it may keep
// open: the openings paint nothing, and the frame paints each window it
// shows once, with what the contents that came after the opening put in it.
TEST_F(ContainerWindowTest, OpeningsPaintNothingTheFramePaintsEachWindowItShowsOnce)
{
    Receive(ServerPacket(0x24).u32(kPack).u16(60));
    Receive(Contents(kPack, {{kCoins, kCoin, 5, 50, 70, 0}, {kGemSerial, kGem, 1, 90, 80, 0}}));
    auto* backpack = static_cast<CContainerGump*>(pack->containerWindow);
    ASSERT_NE(backpack, nullptr);
    EXPECT_EQ(backpack->paintCount, 0) << "neither the opening nor the contents paint";
    DrawFrame();
    EXPECT_EQ(backpack->paintCount, 1);
    EXPECT_TRUE(kstest::MatchesGolden("container_backpack", backpack->frames[0].pBMP));

    // Bags on the ground beside the player, each opened.
    constexpr uint32_t kFirstBag = 0x40000100;
    const int bags = bounds::kContainers.most + 24;
    std::vector<ServerPacket> packets;
    for (int i = 0; i < bags; ++i) {
        const uint32_t bag = kFirstBag + static_cast<uint32_t>(i);
        packets.push_back(ServerPacket(0x1A).u32(bag).u16(kBag).u16(player->locX).u16(player->locY + 1).u8(0));
        packets.push_back(ServerPacket(0x24).u32(bag).u16(60));
    }
    Flood(packets);
    const std::vector<CContainerGump*> open = OpenContainerWindows();
    ASSERT_EQ(static_cast<int>(open.size()), bounds::kContainers.most);
    for (CContainerGump* w : open)
        EXPECT_EQ(w->paintCount, 0);
    DrawFrame();
    for (CContainerGump* w : open)
        EXPECT_EQ(w->paintCount, 1);
    // An empty bag's window shows its art.
    const WindowBitmap* newest = open.front()->frames[0].pBMP;
    std::vector<uint16_t> art(static_cast<size_t>(newest->width * newest->height), 0);
    DrawGump(SpanCopyTransparent, 60, 0, 0, art.data(), newest->width, newest->height);
    EXPECT_EQ(std::vector<uint16_t>(WindowBitmapPixels(newest), WindowBitmapPixels(newest) + art.size()), art);
    DrawFrame();
    for (CContainerGump* w : open)
        EXPECT_EQ(w->paintCount, 1) << "a picture is painted once";
    for (int i = 0; i < bags; ++i)
        if (CObj* bag = CObjectManager::FindObject(kFirstBag + static_cast<uint32_t>(i)))
            bag->Release();
}

// Radars and spellbooks opened between two frames: the openings build no
// picture, the frame builds the one of each window it shows.
TEST_F(ContainerWindowTest, RadarsAndSpellbooksOpenedBetweenTwoFramesArePaintedAtTheFrame)
{
    constexpr uint32_t kFirstBook = 0x40000200;
    const int books = bounds::kSpellbooks.most + 4;
    std::vector<ServerPacket> packets;
    for (int i = 0; i < books; ++i) {
        const uint32_t serial = kFirstBook + static_cast<uint32_t>(i);
        auto* book = new CContainerObj(serial, 3834, 0);
        ASSERT_TRUE(book->InsertIntoContainer(pack, 30, 30, 0));
        packets.push_back(ServerPacket(0x24).u32(serial).u16(0xFFFF));
        packets.push_back(ServerPacket(0x24).u32(1).u16(5010)); // the radar, each time anew
    }
    Flood(packets);
    CRadarGump* radar = CRadarGump::FindOpen();
    ASSERT_NE(radar, nullptr);
    const std::vector<CGump*> open = TopGumps([](CGump* g) { return g->IsSpellbookGump() != 0; });
    ASSERT_EQ(static_cast<int>(open.size()), bounds::kSpellbooks.most);
    EXPECT_EQ(radar->imageUpdates, 0);
    for (CGump* g : open)
        EXPECT_EQ(static_cast<CSpellbookGump*>(g)->redrawCount, 0);

    DrawFrame();
    EXPECT_EQ(radar->imageUpdates, 1);
    for (CGump* g : open)
        EXPECT_EQ(static_cast<CSpellbookGump*>(g)->redrawCount, 1);
    DrawFrame();
    EXPECT_EQ(radar->imageUpdates, 1) << "built once";

    // The server opening a book that is open again and again: the frame
    // paints it once.
    auto* book = static_cast<CSpellbookGump*>(open.front());
    Flood(ServerPacket(0x24).u32(static_cast<CDynamicObj*>(book->owner)->serial).u16(0xFFFF), 10);
    EXPECT_EQ(book->redrawCount, 1);
    DrawFrame();
    EXPECT_EQ(book->redrawCount, 2);
}

} // namespace
