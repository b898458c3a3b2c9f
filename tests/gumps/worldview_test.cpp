// The world view as a player uses it: mouse events go into the mouse and
// gump managers of the program's own wiring, over a small walking world.
#include "gumps/areaedge.h"
#include "gumps/button.h"
#include "session/desktop.h"
#include "gumps/drag.h"
#include "gumps/gumpmgr.h"
#include "gumps/inputwin.h"
#include "gumps/bark.h"
#include "gumps/mapgump.h"
#include "gumps/mouse.h"
#include "gumps/view_fixture.h"
#include "gumps/yesno.h"
#include "media/sound.h"
#include "net/objpackets.h"
#include "net/target.h"
#include "render/drawmgr.h"
#include "render/land.h"
#include "render/mobdraw.h"
#include "support/anim_writer.h"
#include "render/graphic.h"
#include "render/rle.h"
#include "support/art_writer.h"
#include "support/golden.h"
#include "support/net_app.h"
#include "support/temp_dir.h"
#include "net/charlist.h"
#include "os/keys.h"
#include "os/messages.h"
#include "app/wndproc.h"
#include "files/filemgr.h"
#include "support/gumpart_writer.h"
#include "support/macros_writer.h"
#include "support/server_packet.h"
#include "support/wired_program.h"
#include "windows/container.h"
#include "windows/radar.h"
#include "windows/spellbook.h"
#include "windows/status.h"
#include "core/app.h"
#include "session/macros.h"
#include "world/obj_mem.h"
#include "world/objmgr.h"
#include "world/pathfind.h"
#include "app/update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kCoin = 200;   // a liftable 10 x 10 item
constexpr int kAnvil = 201;  // too heavy to lift
constexpr uint32_t kCoinSerial = 0x40000010;
constexpr uint32_t kBagSerial = 0x40000020;
constexpr int kFullWidth = 96, kBarWidth = 40; // the status window's two views

// A container window whose whole 200 x 200 box answers the pointer.
struct WorldviewWindow : CContainerGump {
    WorldviewWindow(int x, int y, CContainerObj* bag) : CContainerGump(x, y, 60, bag)
    {
        artId = -1;
        width = height = 200;
    }
    bool HitTest(int px, int py) override { return px >= 0 && py >= 0 && px < width && py < height; }
};

class WorldViewTest : public kstest::ViewWorld {
protected:
    void buildMap(kstest::MapWriter&) override
    {
        world.tiles.item(kCoin, {0, 1, 0, 0, 0, 0, 0, 1, "coin"});
        world.tiles.item(kAnvil, {0, 255, 0, 0, 0, 0, 0, 5, "anvil"});
        std::vector<uint16_t> solid(100, 0x7C00);
        world.art.set(kFirstItemArt + kCoin, kstest::ItemArtFromPixels(10, 10, solid));
        world.art.set(kFirstItemArt + kAnvil, kstest::ItemArtFromPixels(10, 10, solid));
        std::vector<uint16_t> grass(kstest::kLandArtPixels);
        for (size_t i = 0; i < grass.size(); ++i)
            grass[i] = static_cast<uint16_t>(0x0140 + (i % 7 == 0 ? 0x0020 : 0));
        world.art.set(kPlain, kstest::LandArtRecord(grass));
        std::vector<uint16_t> block(20 * 30);
        for (int i = 0; i < 20 * 30; ++i)
            block[static_cast<size_t>(i)] = (i / 20) % 6 < 3 ? 0x4210 : 0x318C;
        world.art.set(kFirstItemArt + kAnvil, kstest::ItemArtFromPixels(20, 30, block));
        // The status window's full view and another mobile's bar.
        world.gumps.set(CStatusGump::kFullArt, kstest::GumpArtFromPixels(kFullWidth, 60, std::vector<uint16_t>(kFullWidth * 60, 0x2222)),
                        kstest::GumpExtra(kFullWidth, 60));
        world.gumps.set(CStatusGump::kBarArt, kstest::GumpArtFromPixels(kBarWidth, 20, std::vector<uint16_t>(kBarWidth * 20, 0x3333)),
                        kstest::GumpExtra(kBarWidth, 20));
        // The game-area edge strips.
        world.gumps.set(GameAreaEdgeGump::kHorizontalArt, kstest::GumpArtFromPixels(8, 4, std::vector<uint16_t>(32, 0x1234)),
                        kstest::GumpExtra(8, 4));
        world.gumps.set(GameAreaEdgeGump::kVerticalArt, kstest::GumpArtFromPixels(4, 8, std::vector<uint16_t>(32, 0x1234)),
                        kstest::GumpExtra(4, 8));
    }
    // A coin on the ground at (tileX, 20) shown at screen (300, 200), and the
    // screen point over it.
    CDynamicObj* CoinOnScreen(int* x, int* y, int tileX = 21)
    {
        CDynamicObj* coin = Ground(kCoinSerial, kCoin, tileX, 20);
        Show(coin, 300, 200);
        PointAt(coin, x, y);
        return coin;
    }
    // A bag next to the player with its window open at (400, 50).
    CContainerObj* BagWithWindow()
    {
        auto* bag = new CContainerObj(kBagSerial, 3701, 0);
        bag->AddToWorld(20, 21, 0);
        auto* window = new WorldviewWindow(400, 50, bag);
        window->AddGump(nullptr);
        return bag;
    }
    // One mouse frame after ms milliseconds.
    void Frame(int ms)
    {
        clock.advance(static_cast<uint32_t>(ms));
        MouseManager::Update();
    }
    // The player's status bar, when one is open.
    CGump* StatusBar() const { return CGumpManager::FindGumpForObject(player, 0, 0, CGumpManager::gumpList, 1); }
    // The last open gump that is what is asked for.
    template <class Is>
    static CGump* LastGump(Is is)
    {
        CGump* found = nullptr;
        for (CGump* g = CGumpManager::gumpList; g; g = g->next)
            if (is(g))
                found = g;
        return found;
    }
    // A backpack (0x40000100) on the player's layer 21, and back off again.
    CContainerObj* WearPack()
    {
        auto* pack = new CContainerObj(0x40000100, 3701, 0);
        player->SetLayerItem(21, pack);
        return pack;
    }
    void TakeOffPack(CContainerObj* pack)
    {
        player->SetLayerItem(21, nullptr);
        pack->Release();
    }
    static Bytes Look(uint32_t s) { return {0x09, uint8_t(s >> 24), uint8_t(s >> 16), uint8_t(s >> 8), uint8_t(s)}; }
    static Bytes Use(uint32_t s) { return {0x06, uint8_t(s >> 24), uint8_t(s >> 16), uint8_t(s >> 8), uint8_t(s)}; }
};

TEST_F(WorldViewTest, AClickLooksOnceTheDoubleClickTimeHasPassed)
{
    int x, y;
    CoinOnScreen(&x, &y);
    Move(x, y);
    Frame(10);
    Press(x, y);
    Frame(30);
    Release(x, y);
    Frame(100);
    EXPECT_TRUE(Sent().empty()); // the second click may still come
    Frame(500);
    EXPECT_EQ(Sent(), Look(kCoinSerial));
    Frame(600);
    EXPECT_EQ(Sent(), Look(kCoinSerial)); // once
}

TEST_F(WorldViewTest, AClickOnAStaticShowsItsNameOverIt)
{
    CObj* anvil = Static(kAnvil, 21, 20, 0);
    Show(anvil, 300, 200);
    int x, y;
    PointAt(anvil, &x, &y);
    Press(x, y);
    Release(x, y);
    Frame(600);
    EXPECT_TRUE(Sent().empty());
    ASSERT_EQ(anvil->OverheadTexts().size(), 1u);
}

TEST_F(WorldViewTest, ADoubleClickUsesAndDoesNotLook)
{
    int x, y;
    CoinOnScreen(&x, &y);
    Press(x, y);
    Frame(20);
    Release(x, y);
    Frame(20);
    Press(x + 1, y);
    Release(x + 1, y);
    Frame(600);
    EXPECT_EQ(Sent(), Use(kCoinSerial));
}

TEST_F(WorldViewTest, HoldingTheRightButtonWalksTowardsThePointerAndTheCursorShowsTheWay)
{
    // Right of the gameplay window's centre, inside the walk ellipse: walk
    // north-east, which the map draws to the right.
    const int x = 320 + 60, y = 240;
    Move(x, y);
    Frame(10);
    MouseManager::OnRButtonDown(x, y);
    Frame(40);
    const Bytes sent = Sent();
    ASSERT_GE(sent.size(), 7u);
    EXPECT_EQ(sent[0], 0x02);
    EXPECT_EQ(sent[1], 1); // north-east, walking
    EXPECT_EQ(MouseManager::GetWalkDirection(0), 2);
    EXPECT_EQ(MouseManager::CurrentCursorIndex(), 2 + 8 + MouseManager::kPeaceOffset); // the east arrow
    MouseManager::OnRButtonUp(x, y);
    EXPECT_EQ(MouseManager::GetCapture(), nullptr);
}

// Screen directions clockwise from up, as unit steps with y downwards.
constexpr int kScreenDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int kScreenDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

int Sign(int v) { return (v > 0) - (v < 0); }

// The player's place on screen: its cell's anchor in world pixels.
void PlayerOnScreen(const CPlayerMobile* p, int* x, int* y)
{
    *x = (p->locX - p->locY) * 22;
    *y = (p->locX + p->locY) * 22 - p->z * 4;
}

class WalkDirectionTest : public WorldViewTest {
protected:
    void Restart()
    {
        Walker::Reset(1, 20, 20, 0);
        player->direction = 0;
        ClearSent();
    }
    // The direction byte of every walk request sent so far.
    std::vector<int> SentDirections() const
    {
        std::vector<int> d;
        const Bytes sent = Sent();
        for (size_t i = 0; i + 7 <= sent.size(); i += 7)
            if (sent[i] == 0x02)
                d.push_back(sent[i + 1] & 7);
        return d;
    }
    // After a request is animated: where the player went on screen.
    void ExpectMovedOnScreen(int screenDirection, int x0, int y0)
    {
        int x1, y1;
        PlayerOnScreen(player, &x1, &y1);
        EXPECT_EQ(Sign(x1 - x0), kScreenDx[screenDirection]) << "screen direction " << screenDirection;
        EXPECT_EQ(Sign(y1 - y0), kScreenDy[screenDirection]) << "screen direction " << screenDirection;
    }
};

TEST_F(WalkDirectionTest, ThePlayerWalksTowardsThePointerInEachOfItsEightSectors)
{
    for (int s = 0; s < 8; ++s) {
        Restart();
        // 100 pixels from the gameplay window's centre: inside the walk ellipse.
        const int x = 320 + kScreenDx[s] * (kScreenDy[s] ? 71 : 100);
        const int y = 240 + kScreenDy[s] * (kScreenDx[s] ? 71 : 100);
        Move(x, y);
        Frame(10);
        EXPECT_EQ(MouseManager::GetWalkDirection(0), s);
        EXPECT_EQ(MouseManager::CurrentCursorIndex(), s + 8 + MouseManager::kPeaceOffset) << s;
        int x0, y0;
        PlayerOnScreen(player, &x0, &y0);
        MouseManager::OnRButtonDown(x, y);
        for (int i = 0; i < 3 && player->locX == 20 && player->locY == 20; ++i) {
            Frame(40); // a turn first where the player faced elsewhere, then the step
            AnimateAll();
        }
        MouseManager::OnRButtonUp(x, y);
        const std::vector<int> sent = SentDirections();
        ASSERT_FALSE(sent.empty()) << s;
        EXPECT_EQ(sent.front(), (s + 7) % 8) << "screen direction " << s;
        ExpectMovedOnScreen(s, x0, y0);
    }
}

TEST_F(WalkDirectionTest, TheWalkingKeysWalkTheWayTheirArrowsPointOnScreen)
{
    CInputWindow* line = new CInputWindow();
    // The arrows and the keypad's corner keys, by the screen direction they point to.
    const uint32_t keys[8] = {os::vk::Up,   os::vk::Prior, os::vk::Right, os::vk::Next,
                              os::vk::Down, os::vk::End,   os::vk::Left,  os::vk::Home};
    for (int s = 0; s < 8; ++s) {
        Restart();
        int x0, y0;
        PlayerOnScreen(player, &x0, &y0);
        for (int press = 0; press < 2 && player->locX == 20 && player->locY == 20; ++press) {
            os::Message m;
            m.id = os::msg::KeyDown;
            m.wParam = keys[s];
            m.lParam = 1;
            MainWndProc(m);
            AnimateAll();
        }
        const std::vector<int> sent = SentDirections();
        ASSERT_FALSE(sent.empty()) << s;
        EXPECT_EQ(sent.front(), (s + 7) % 8) << "key of screen direction " << s;
        ExpectMovedOnScreen(s, x0, y0);
    }
    // The step codes -1 to -8 of the key handler, a 3 x 3 pad without its middle.
    const int padDirection[8] = {7, 0, 1, 6, 2, 5, 4, 3};
    for (int k = 1; k <= 8; ++k) {
        const int s = padDirection[k - 1];
        Restart();
        int x0, y0;
        PlayerOnScreen(player, &x0, &y0);
        for (int press = 0; press < 2 && player->locX == 20 && player->locY == 20; ++press) {
            CApp::HandleKey(-k);
            AnimateAll();
        }
        const std::vector<int> sent = SentDirections();
        ASSERT_FALSE(sent.empty()) << -k;
        EXPECT_EQ(sent.front(), (s + 7) % 8) << "code " << -k;
        ExpectMovedOnScreen(s, x0, y0);
    }
    delete line;
}

TEST_F(WorldViewTest, DraggingAnItemIntoAContainerPicksItUpAndDropsItThere)
{
    int x, y;
    CoinOnScreen(&x, &y);
    CContainerObj* bag = BagWithWindow();
    Move(x, y);
    Frame(10);
    Press(x, y);
    Move(x + 5, y); // five pixels: a drag
    Frame(30);
    const Bytes pickUp = {0x07, 0x40, 0x00, 0x00, 0x10, 0x00, 0x01};
    EXPECT_EQ(Sent(), pickUp);
    ASSERT_NE(CObjectManager::pDragGump, nullptr);
    EXPECT_EQ(MouseManager::GetCapture(), CObjectManager::pDragGump);
    Move(500, 150);
    Frame(30);
    EXPECT_EQ(CObjectManager::pDragGump->x, 500 - CObjectManager::pDragGump->width / 2); // follows the pointer
    ASSERT_TRUE(bag->IsWithinReach());
    Release(500, 150);
    const Bytes sent = Sent();
    ASSERT_EQ(sent.size(), 7u + 14u);
    const Bytes drop(sent.begin() + 7, sent.end());
    EXPECT_EQ(drop[0], 0x08);
    EXPECT_EQ(Bytes(drop.begin() + 1, drop.begin() + 5), (Bytes{0x40, 0x00, 0x00, 0x10}));
    EXPECT_EQ(Bytes(drop.begin() + 10, drop.end()), (Bytes{0x40, 0x00, 0x00, 0x20}));
    // Item area of art 60 is {44, 65, 186, 159}: the point (100, 100) less half the picture.
    EXPECT_EQ(drop[5] << 8 | drop[6], 100 - 5);
    EXPECT_EQ(drop[7] << 8 | drop[8], 100 - 5);
    EXPECT_EQ(CObjectManager::pDragGump, nullptr);
    EXPECT_EQ(CObjectManager::dragInProgress, 0);
}

// With the send buffer full a drop is not made: the item stays on the
// pointer (the refusal's sound) until a drop can be sent.
TEST_F(WorldViewTest, ADropThatCannotBeSentKeepsTheItemOnThePointer)
{
    int x, y;
    CoinOnScreen(&x, &y);
    BagWithWindow();
    Press(x, y);
    Move(x + 5, y);
    Frame(30);
    ASSERT_NE(CObjectManager::pDragGump, nullptr);
    Move(500, 150);
    Frame(30);
    sock->m_sendCount = CClientSock::kBufferSize - 13;
    const int before = SoundManager::RequestCount();
    Release(500, 150);
    EXPECT_EQ(sock->m_sendCount, CClientSock::kBufferSize - 13);
    EXPECT_NE(CObjectManager::pDragGump, nullptr);
    EXPECT_EQ(CObjectManager::dragInProgress, 1);
    EXPECT_EQ(SoundManager::RequestCount(), before + 1);
    EXPECT_EQ(SoundManager::LastRequest().sound, 0x51);

    ClearSent();
    Press(500, 150);
    Release(500, 150);
    ASSERT_EQ(Sent().size(), 14u);
    EXPECT_EQ(Sent()[0], 0x08);
    EXPECT_EQ(CObjectManager::pDragGump, nullptr);
}

TEST_F(WorldViewTest, ARefusedPickUpPutsTheItemBack)
{
    int x, y;
    CoinOnScreen(&x, &y);
    Move(x, y);
    Press(x, y);
    Frame(600); // pressing and holding lifts it
    ASSERT_NE(CObjectManager::pDragGump, nullptr);
    EXPECT_EQ(CObjectManager::FindObject(kCoinSerial), nullptr);
    kstest::ServerPacket refusal(0x27);
    refusal.u8(0);
    ReceivedPacket r = refusal.received();
    HandlePickUpRejectPacket(r);
    EXPECT_EQ(CObjectManager::pDragGump, nullptr);
    CObj* back = CObjectManager::FindObject(kCoinSerial);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->locX, 21);
    EXPECT_EQ(back->locY, 20);
    EXPECT_EQ(MouseManager::GetCapture(), nullptr);
    Release(x, y);
}

TEST_F(WorldViewTest, ADropOutOfReachIsRefusedAndTheItemStays)
{
    int x, y;
    CoinOnScreen(&x, &y);
    CDynamicObj* far = Ground(0x40000030, kAnvil, 26, 20);
    Press(x, y);
    Move(x + 6, y);
    Frame(30);
    ASSERT_NE(CObjectManager::pDragGump, nullptr);
    int fx, fy;
    PointAt(far, &fx, &fy);
    const int before = SoundManager::RequestCount();
    Move(fx, fy);
    Frame(30);
    Release(fx, fy);
    EXPECT_EQ(SoundManager::RequestCount(), before + 1);
    EXPECT_EQ(SoundManager::LastRequest().sound, 0x51);
    EXPECT_NE(CObjectManager::pDragGump, nullptr); // still on the pointer
    EXPECT_EQ(Sent().size(), 7u);                  // the pick-up only
}

TEST_F(WorldViewTest, ATargetCursorOnLandAnswersWithTheTilesPosition)
{
    kstest::ServerPacket request(0x6C);
    request.u8(1).u32(0x00ABCDEF).u8(0);
    ReceivedPacket r = request.received();
    HandleTargetCursorPacket(r);
    ASSERT_TRUE(CApp::targetCursorUp);
    CMapTile* tile = NewMapTile();
    tile->Init(kPlain, 22, 21, 0);
    tile->AddToDrawList();
    Show(tile, 300, 200);
    const int x = 300, y = 200;
    Move(x, y);
    Frame(10);
    EXPECT_EQ(MouseManager::GetCursorKind(), MouseManager::kTarget);
    Press(x, y);
    Release(x, y);
    const Bytes sent = Sent();
    ASSERT_EQ(sent.size(), 19u);
    EXPECT_EQ(sent[0], 0x6C);
    EXPECT_EQ(sent[1], 1);
    EXPECT_EQ(Bytes(sent.begin() + 2, sent.begin() + 6), (Bytes{0x00, 0xAB, 0xCD, 0xEF}));
    EXPECT_EQ(sent[11] << 8 | sent[12], 22);
    EXPECT_EQ(sent[13] << 8 | sent[14], 21);
    EXPECT_FALSE(CApp::targetCursorUp);
    tile->Release();
}

TEST_F(WorldViewTest, ADoubleRightClickWalksAPathThroughTheFrame)
{
    int x, y;
    CoinOnScreen(&x, &y, 23);
    Move(x, y);
    MouseManager::OnRButtonDown(x, y);
    MouseManager::OnRButtonUp(x, y);
    ClearSent();
    MouseManager::OnRButtonDown(x, y);
    MouseManager::OnRButtonUp(x, y);
    ASSERT_TRUE(Walker::pathWalkActive);
    ASSERT_FALSE(player->OverheadTexts().empty());
    // The frame's path step requests the walk (turn east, then steps).
    for (int i = 0; i < 3; ++i) {
        FollowWalkPath();
        AnimateAll();
    }
    const Bytes sent = Sent();
    ASSERT_GE(sent.size(), 7u);
    EXPECT_EQ(sent[0], 0x02);
    EXPECT_EQ(sent[1] & 7, 2);
}

} // namespace

namespace {

TEST_F(WorldViewTest, DraggingTheGameAreaStopsAtTheScreenEdge)
{
    // The 640 x 480 game area on an 800 x 600 screen; the right strip is 4 wide.
    CApp::screenWidth = 800;
    CApp::screenHeight = 600;
    GameAreaEdgeGump* right = GameAreaEdgeGump::edges[GameAreaEdgeGump::kRight];
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->x, 640);
    EXPECT_EQ(right->width, 4);
    EXPECT_EQ(GameAreaEdgeGump::edges[GameAreaEdgeGump::kTop]->width, 640 + 8);
    const int x = 641, y = 100;
    MouseManager::OnLButtonDown(x, y);
    ASSERT_EQ(MouseManager::GetCapture(), right);
    Move(x + 100, y + 50);
    Frame(30);
    EXPECT_EQ(CApp::gameAreaX, 100);
    EXPECT_EQ(CApp::gameAreaY, 50);
    Move(x + 500, y - 300); // past the right edge and above the top
    Frame(30);
    EXPECT_EQ(CApp::gameAreaX, 800 - 640);
    EXPECT_EQ(CApp::gameAreaY, 0);
    MouseManager::OnLButtonUp(x + 500, y - 300);
    EXPECT_EQ(MouseManager::GetCapture(), nullptr);
    CApp::gameAreaX = CApp::gameAreaY = 0;
    CApp::screenWidth = 640;
    CApp::screenHeight = 480;
}

} // namespace

namespace {

TEST_F(WorldViewTest, TheDraggedItemFollowsThePointerOverTheWorld)
{
    Static(kAnvil, 22, 21, 0);
    int x, y;
    CoinOnScreen(&x, &y)->hue = 0;
    for (int ty = 14; ty <= 26; ++ty)
        for (int tx = 14; tx <= 26; ++tx) {
            CMapTile* t = NewMapTile();
            t->Init(kPlain, static_cast<int16_t>(tx), static_cast<int16_t>(ty), 0);
            t->AddToDrawList();
        }
    Move(x, y);
    Press(x, y);
    Frame(600); // held: lifted
    ASSERT_NE(CObjectManager::pDragGump, nullptr);
    Move(x + 30, y + 12);
    Frame(30);
    DrawManager::DrawRect(Rect{0, 0, 640, 480});
    CGumpManager::DrawAllGumps(Rect{0, 0, 640, 480}, 0);
    const Surface back = CGumpManager::BackBufferSurface();
    ASSERT_TRUE(back.valid());
    constexpr int kW = 120, kH = 90;
    std::vector<uint16_t> shot(kW * kH);
    for (int row = 0; row < kH; ++row)
        for (int col = 0; col < kW; ++col)
            shot[static_cast<size_t>(row * kW + col)] = back.pixels[back.indexOf(x - 50 + col, y - 40 + row)];
    EXPECT_TRUE(kstest::MatchesGolden("worldview_drag_over_world", shot.data(), kW, kH));
    Release(x + 30, y + 12);
}

} // namespace

namespace {

TEST_F(WorldViewTest, ADesktopWithThreeWindowsComesBackInOrder)
{
    CContainerObj* pack = WearPack();
    auto* pouch = new CContainerObj(0x40000101, 3705, 0);
    ASSERT_TRUE(pouch->InsertIntoContainer(pack, 10, 10, 0));
    auto* bar = new CStatusGump(player, 0);
    bar->AddGump(nullptr);
    bar->x = 30, bar->y = 40;
    // The pouch's window is above the backpack's; the backpack is still written first.
    (new CContainerGump(200, 60, 60, pack))->AddGump(nullptr);
    (new CContainerGump(250, 90, 60, pouch))->AddGump(nullptr);
    CGump* radar = CGumpManager::OpenGump(nullptr, 5010, nullptr, 0, 0);
    ASSERT_NE(radar, nullptr);
    radar->x = 5, radar->y = 6;
    CGump* journal = CGumpManager::OpenGump(nullptr, 7, nullptr, 0, 0);
    ASSERT_NE(journal, nullptr);
    journal->OnResize(journal->width, 250, 0);
    journal->x = 300, journal->y = 100;
    const std::vector<uint8_t> file = Desktop::SaveToBytes();

    CGumpManager::CloseAllGumps();
    ASSERT_EQ(StatusBar(), nullptr);
    ClearSent();
    ASSERT_TRUE(Desktop::LoadFromBytes(file.data(), file.size(), false));
    CGump* back = StatusBar();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->x, 30);
    EXPECT_EQ(back->y, 40);
    CRadarGump* radarBack = CRadarGump::FindOpen();
    ASSERT_NE(radarBack, nullptr);
    EXPECT_EQ(radarBack->x, 5);
    EXPECT_EQ(radarBack->y, 6);
    EXPECT_EQ(radarBack->large, 1);
    CGump* journalBack = LastGump([](CGump* g) { return g->IsTextGump(); });
    ASSERT_NE(journalBack, nullptr);
    EXPECT_EQ(journalBack->height, 250);
    EXPECT_EQ(journalBack->x, std::min(300, CApp::screenWidth - journalBack->width));
    EXPECT_EQ(journalBack->y, 100);
    EXPECT_EQ(Desktop::RestoreQueue(), (std::vector<uint32_t>{0x40000100, 0x40000101}));
    EXPECT_EQ(CGumpManager::restoreDone, 0);

    // The frame asks for one container every 3 seconds, parents first.
    CApp::frameTime = 5000;
    ClearSent();
    SendNextRestoreRequest();
    EXPECT_EQ(Sent(), Use(0x40000100));
    auto* packWindow = new CContainerGump(0, 0, 60, pack);
    packWindow->AddGump(nullptr);
    EXPECT_TRUE(ApplyRestoredPosition(0x40000100, packWindow, nullptr));
    EXPECT_EQ(packWindow->x, 200);
    EXPECT_EQ(packWindow->y, 60);
    // Closing the backpack let its contents go; they come back with the opened window.
    pouch = new CContainerObj(0x40000101, 3705, 0);
    ASSERT_TRUE(pouch->InsertIntoContainer(pack, 10, 10, 0));
    ClearSent();
    CApp::frameTime = 5001;
    SendNextRestoreRequest();
    EXPECT_TRUE(Sent().empty()); // too soon
    CApp::frameTime = 5003;
    SendNextRestoreRequest();
    EXPECT_EQ(Sent(), Use(0x40000101));
    EXPECT_TRUE(ApplyRestoredPosition(0x40000101, packWindow, nullptr));
    EXPECT_EQ(CGumpManager::restoreDone, 1);
    EXPECT_FALSE(ApplyRestoredPosition(0x40000101, packWindow, nullptr));
    CGumpManager::CloseAllGumps(); // the pouch goes with the backpack's window
    TakeOffPack(pack);
    Desktop::Reset();
}

TEST_F(WorldViewTest, TheKillGumpOpenMacroStopsTheContainersStillToCome)
{
    CContainerObj* pack = WearPack();
    (new CContainerGump(200, 60, 60, pack))->AddGump(nullptr);
    const std::vector<uint8_t> file = Desktop::SaveToBytes();
    CGumpManager::CloseAllGumps();
    ASSERT_TRUE(Desktop::LoadFromBytes(file.data(), file.size(), false));
    ASSERT_EQ(Desktop::RestoreQueue(), (std::vector<uint32_t>{0x40000100}));

    MacroRecord macro;
    ASSERT_TRUE(ParseMacroStep("KillGumpOpen", macro.steps[0]));
    macro.stepCount = 1;
    CApp::ExecuteMacroStep(&macro, 0);
    FreeMacroStep(macro.steps[0]);
    EXPECT_TRUE(Desktop::RestoreQueue().empty());
    CApp::frameTime = 5000;
    ClearSent();
    SendNextRestoreRequest();
    EXPECT_TRUE(Sent().empty()); // nothing is asked for any more
    TakeOffPack(pack);
    Desktop::Reset();
}

TEST_F(WorldViewTest, SpellIconsComeBackWhereTheyWere)
{
    auto* icon = new CSpellIconGump(40, 50, 9);
    icon->AddGump(nullptr);
    const std::vector<uint8_t> file = Desktop::SaveToBytes();
    delete icon;
    ASSERT_TRUE(Desktop::LoadFromBytes(file.data(), file.size(), false));
    auto* back = static_cast<CSpellIconGump*>(LastGump([](CGump* g) { return g->IsSpellIconGump(); }));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->spellIndex, 9);
    EXPECT_EQ(back->x, 40);
    EXPECT_EQ(back->y, 50);
    delete back;
}

TEST_F(WorldViewTest, ABadDesktopIsReadAsFarAsItIsSound)
{
    const uint32_t s = player->serial;
    std::vector<uint8_t> file = {uint8_t(s), uint8_t(s >> 8), uint8_t(s >> 16), uint8_t(s >> 24)};
    auto i32 = [&](int32_t v) {
        for (int k = 0; k < 4; ++k)
            file.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
    };
    file.push_back(200); // an unknown kind: skipped
    file.push_back(1);   // the status bar far off the screen
    i32(100000);
    i32(-5000);
    file.push_back(0);
    for (int n = 0; n < 60; ++n) { // more containers than the table holds
        file.push_back(3);
        i32(10), i32(10), i32(0x40000200 + n);
        file.push_back(0);
    }
    file.push_back(3); // cut short
    i32(1);
    ASSERT_TRUE(Desktop::LoadFromBytes(file.data(), file.size(), false));
    CGump* bar = StatusBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_GE(bar->x, 0);
    EXPECT_LT(bar->x, CApp::screenWidth);
    EXPECT_EQ(bar->y, 0);
    EXPECT_EQ(Desktop::SavedGumps().size(), static_cast<size_t>(Desktop::kMaxSavedGumps));
    // Another character's desktop opens nothing.
    file[0] ^= 1;
    CGumpManager::CloseAllGumps();
    EXPECT_FALSE(Desktop::LoadFromBytes(file.data(), file.size(), false));
    EXPECT_EQ(StatusBar(), nullptr);
    Desktop::Reset();
}

} // namespace

namespace {

TEST_F(WorldViewTest, FourPixelsAreStillAClickFiveADrag)
{
    int x, y;
    CoinOnScreen(&x, &y);
    Press(x, y);
    Move(x + 4, y - 4);
    Frame(30);
    EXPECT_EQ(CObjectManager::pDragGump, nullptr);
    Release(x + 4, y - 4);
    Frame(600);
    EXPECT_EQ(Sent(), Look(kCoinSerial));
}

TEST_F(WorldViewTest, AttackingAnInnocentInWarModeAsksFirst)
{
    CApp::notorietyQuery = 1;
    player->warMode = 1;
    CMobile* other = new CMobile(0x77, 400);
    other->AddToWorld(21, 21, 0);
    other->notoriety = 1; // innocent
    view->DoubleClick(other);
    EXPECT_TRUE(Sent().empty());
    auto* prompt = static_cast<CYesNoGump*>(CGumpManager::GetModalGump());
    ASSERT_NE(prompt, nullptr);
    prompt->YesButton()->callback(prompt);
    EXPECT_EQ(Sent(), (Bytes{0x05, 0, 0, 0, 0x77}));
    EXPECT_EQ(CGumpManager::GetModalGump(), nullptr);
    // Out of war mode a double click uses the mobile.
    ClearSent();
    player->warMode = 0;
    view->DoubleClick(other);
    EXPECT_EQ(Sent(), Use(0x77));
    CApp::notorietyQuery = 0;
    other->Release();
}

TEST_F(WorldViewTest, ADoubleClickOnOneOfThreeCorpsesOpensAllThree)
{
    std::vector<CCorpse*> corpses;
    for (uint32_t i = 0; i < 3; ++i) {
        corpses.push_back(new CCorpse(0x40000300 + i, 0x2006));
        corpses.back()->AddToWorld(21, 20, 0);
    }
    auto* elsewhere = new CCorpse(0x40000310, 0x2006);
    elsewhere->AddToWorld(22, 20, 0);
    view->DoubleClick(corpses[1]);
    const Bytes sent = Sent();
    ASSERT_EQ(sent.size(), 15u);
    std::vector<uint32_t> used;
    for (size_t at = 0; at < sent.size(); at += 5)
        used.push_back(uint32_t(sent[at + 1]) << 24 | uint32_t(sent[at + 2]) << 16 | uint32_t(sent[at + 3]) << 8 |
                       sent[at + 4]);
    std::sort(used.begin(), used.end());
    EXPECT_EQ(used, (std::vector<uint32_t>{0x40000300, 0x40000301, 0x40000302}));
    for (CCorpse* c : corpses)
        c->Release();
    elsewhere->Release();
}

} // namespace

namespace {

TEST_F(WorldViewTest, TheDesktopFileIsWrittenWholeAndReadBackAtWorldEntry)
{
    kstest::TempDir tmp;
    kstest::UseEmptyInstall(tmp);
    FileManager::startup();
    std::snprintf(CApp::acctID, sizeof CApp::acctID, "%s", "acct");
    std::snprintf(CApp::shardName, sizeof CApp::shardName, "%s", "Harbour");
    std::snprintf(CApp::playerName, sizeof CApp::playerName, "%s", "Hero");
    CApp::loggedIn = 1;
    auto* bar = new CStatusGump(player, 0);
    bar->AddGump(nullptr);
    bar->x = 70, bar->y = 80;
    CGumpManager::SaveDesktop();
    const std::filesystem::path dir = tmp.path() / "hd" / "Desktop" / "acct" / "Harbour" / "Hero";
    EXPECT_TRUE(std::filesystem::exists(dir / "desktop.kss"));
    EXPECT_FALSE(std::filesystem::exists(dir / "desktop.kss.tmp"));

    CGumpManager::CloseAllGumps();
    characterScreenLinks().loadDesktop(); // the world entry's call in the program's wiring
    CGump* back = StatusBar();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->x, 70);
    EXPECT_EQ(back->y, 80);

    // Without an account the slot's fallback file is written.
    CApp::acctID[0] = 0;
    CApp::defaultChar = 0;
    CGumpManager::SaveDesktop();
    EXPECT_TRUE(std::filesystem::exists(tmp.path() / "hd" / "desktop.ks1"));
    CApp::loggedIn = 0;
    CApp::shardName[0] = CApp::playerName[0] = 0;
    Desktop::Reset();
    kstest::DropEmptyInstall();
}

TEST_F(WorldViewTest, TheCharactersOwnMacrosComeBackWithItsDesktop)
{
    kstest::TempDir tmp;
    kstest::UseEmptyInstall(tmp);
    FileManager::startup();
    tmp.write("hd/keynames.txt", kstest::ClientKeyNamesText());
    tmp.write("hd/macros.txt", kstest::MacrosText({{"F2", 0, 0, 0, {"Bow"}}}));
    tmp.write("hd/Desktop/acct/Harbour/Hero/macros.txt", kstest::MacrosText({{"F3", 0, 0, 0, {"Salute"}}}));
    CApp::LoadMacros(); // the start-up's: no character yet
    ASSERT_EQ(FindMacroForKey(CApp::macroList, 0x71, false, false, false), 0);
    kstest::ChosenCharacter hero("acct", "Harbour", "Hero");
    characterScreenLinks().loadDesktop(); // the world entry's call in the program's wiring
    EXPECT_EQ(FindMacroForKey(CApp::macroList, 0x72, false, false, false), 0) << "the character's F3";
    EXPECT_EQ(FindMacroForKey(CApp::macroList, 0x71, false, false, false), -1);
    CApp::FreeMacros();
    Desktop::Reset();
    kstest::DropEmptyInstall();
}

// A second human in the world, drawn as a 4 x 20 block in every stance, so
// the pointer finds it by its pixels.
class WarHighlightTest : public WorldViewTest {
protected:
    void buildMap(kstest::MapWriter& map) override
    {
        WorldViewTest::buildMap(map);
        kstest::SetBlockBody(world.anim, kPlayerBody);
    }
    // A human standing still at (x, y), facing south, shown at screen (300, 200).
    CMobile* StandingMobile(uint32_t serial, int x, int y)
    {
        auto* m = new CMobile(serial, kPlayerBody);
        m->idle = 1;
        m->direction = 4;
        m->AddToWorld(x, y, 0);
        Show(m, 300, 200);
        return m;
    }
    // The screen point over a mobile's body, 10 pixels above its anchor.
    static void PointAtMobile(CMobile* m, int* x, int* y)
    {
        m->GetScreenPoint(x, y);
        *x = *x - DrawManager::viewOffsetX + CApp::gameAreaX;
        *y = *y - 10 - DrawManager::viewOffsetY + CApp::gameAreaY;
    }
    // Tab pressed and let go: peace from war whether Tab toggles or is held for combat.
    static void TapTab()
    {
        for (const uint32_t id : {os::msg::KeyDown, os::msg::KeyUp}) {
            os::Message m;
            m.id = id;
            m.wParam = os::vk::Tab;
            m.lParam = 1;
            MainWndProc(m);
        }
    }
    // Whether a dirty rectangle covers the drawable's box.
    static bool MarkedDirty(const CDrawItem* item)
    {
        const Rect box = item->ViewBox();
        for (int i = 0; i < DrawManager::dirtyCount; ++i) {
            const Rect& r = DrawManager::dirtyList[i];
            if (r.left <= box.left && r.top <= box.top && r.right >= box.right && r.bottom >= box.bottom)
                return true;
        }
        return false;
    }
};

// Key modifiers as the next message taken from the queue carries them.
void HoldKeys(uint32_t mods)
{
    os::Message m;
    m.id = 0; // no message of its own
    m.mods = mods;
    os::PostMessage(m);
    os::Message taken;
    ASSERT_TRUE(os::PeekMessage(taken));
}

TEST_F(WarHighlightTest, AnAltClickFollowsAMobileAndOneOnThePlayerStopsFollowing)
{
    CMobile* orc = new CMobile(0x77, kPlayerBody);
    orc->idle = 1;
    orc->AddToWorld(22, 23, 0);
    Show(orc, 300, 200);
    auto pointAt = PointAtMobile;
    auto click = [&](int x, int y) {
        Move(x, y);
        Frame(10);
        Press(x, y);
        Frame(20);
        Release(x, y);
        Frame(600); // the double-click time runs out: a single click
    };
    // Whether one of the bubbles over the player says it (older ones may stay).
    auto says = [&](const std::string& text) {
        for (CBarkGump* b : player->OverheadTexts())
            if (b->Text() == text)
                return true;
        return false;
    };
    // A path walk is under way (a double right click on the coin) when the
    // player follows the orc: following takes over.
    int cx = 0, cy = 0;
    CDynamicObj* coin = CoinOnScreen(&cx, &cy, 24);
    Show(orc, 300, 200);
    PointAt(coin, &cx, &cy);
    Move(cx, cy);
    for (int i = 0; i < 2; ++i) {
        MouseManager::OnRButtonDown(static_cast<int16_t>(cx), static_cast<int16_t>(cy));
        MouseManager::OnRButtonUp(static_cast<int16_t>(cx), static_cast<int16_t>(cy));
    }
    ASSERT_TRUE(Walker::pathWalkActive);
    Frame(600);
    ClearSent();
    int ox = 0, oy = 0;
    pointAt(orc, &ox, &oy);
    HoldKeys(os::kModAlt);
    click(ox, oy);
    EXPECT_FALSE(Walker::pathWalkActive);
    EXPECT_EQ(player->following, 1);
    EXPECT_EQ(player->followSerial, 0x77u);
    EXPECT_EQ(player->followOffsetX, 22 - player->locX);
    EXPECT_EQ(player->followOffsetY, 23 - player->locY);
    EXPECT_TRUE(says("Now following."));
    EXPECT_TRUE(Sent().empty()) << "no look request";

    Show(player, 250, 150);
    int px = 0, py = 0;
    pointAt(player, &px, &py);
    click(px, py);
    EXPECT_EQ(player->following, 0);
    EXPECT_TRUE(says("Stopped following."));
    player->DeleteOverheadTexts();
    click(px, py);
    EXPECT_TRUE(says("Not following."));
    EXPECT_FALSE(says("Stopped following."));

    HoldKeys(os::kModAlt | os::kModCtrl); // with Ctrl it is a plain click: a look
    pointAt(orc, &ox, &oy); // the view moved
    click(ox, oy);
    EXPECT_EQ(player->following, 0);
    const Bytes sent = Sent();
    ASSERT_GE(sent.size(), 5u);
    EXPECT_EQ(Bytes(sent.end() - 5, sent.end()), Look(0x77));
    HoldKeys(0);
    orc->Release();
}

// Held on a mobile past the double-click time, the press pulls its status
// bar off the world view: the bar comes into the hand with its middle under
// the pointer, follows every move while the button is held, and stays where
// the button goes up.
TEST_F(WarHighlightTest, PullingAMobilesStatusBarOpensItInTheHandAndAsksForTheStatus)
{
    CMobile* orc = StandingMobile(0x88, 22, 23);
    int x = 0, y = 0;
    PointAtMobile(orc, &x, &y);
    Move(x, y);
    Frame(10);
    Press(x, y);
    Frame(20);
    EXPECT_EQ(CGumpManager::FindGumpForObject(orc, 0, 0, CGumpManager::gumpList, 1), nullptr);
    Frame(600); // held past the double-click time
    CGump* g = CGumpManager::FindGumpForObject(orc, 0, 0, CGumpManager::gumpList, 1);
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(g->IsStatusGump());
    auto* bar = static_cast<CStatusGump*>(g);
    EXPECT_EQ(bar->minimized, 1) << "another mobile's status is a bar";
    EXPECT_EQ(MouseManager::GetCapture(), bar);
    EXPECT_EQ(bar->record.draggedMobile, 0x88u);
    EXPECT_EQ(Sent(), (Bytes{0x34, 0xED, 0xED, 0xED, 0xED, 4, 0, 0, 0, 0x88}));
    const int w = bar->minimizedWidth, h = bar->minimizedHeight;
    ASSERT_EQ(w, kBarWidth);
    EXPECT_EQ(bar->x, x - w / 2);
    EXPECT_EQ(bar->y, y - h / 2);
    // Every move, the smallest too, while the button is held.
    for (const auto& [dx, dy] : {std::pair{1, 0}, {0, 1}, {3, -2}, {37, -21}, {-60, 45}}) {
        x += dx;
        y += dy;
        Move(x, y);
        Frame(33);
        EXPECT_EQ(bar->x, x - w / 2) << dx << "," << dy;
        EXPECT_EQ(bar->y, y - h / 2) << dx << "," << dy;
    }
    Release(x, y);
    EXPECT_NE(MouseManager::GetCapture(), bar);
    const int keptX = bar->x, keptY = bar->y;
    Move(x + 40, y + 40);
    Frame(33);
    EXPECT_EQ(bar->x, keptX);
    EXPECT_EQ(bar->y, keptY);

    // Pulled again: the open bar, not a second one.
    ClearSent();
    ASSERT_TRUE(mapGumpLinks().pullStatusBar(orc));
    EXPECT_EQ(CGumpManager::FindGumpForObject(orc, 0, 0, CGumpManager::gumpList, 1), bar);
    int bars = 0;
    for (CGump* o = CGumpManager::gumpList; o; o = o->next)
        bars += o->IsStatusGump() && static_cast<CStatusGump*>(o)->owner == orc;
    EXPECT_EQ(bars, 1);
    EXPECT_EQ(MouseManager::GetCapture(), bar);
    EXPECT_EQ(Sent().size(), 10u);
    MouseManager::SetCapture(nullptr);

    // The player's own opens in its full view, held by its middle.
    ASSERT_TRUE(mapGumpLinks().pullStatusBar(player));
    CGump* own = StatusBar();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(MouseManager::GetCapture(), own);
    EXPECT_EQ(own->minimized, 0);
    EXPECT_EQ(own->dragAnchorX, own->width / 2);
    EXPECT_EQ(own->dragAnchorY, own->height / 2);
    MouseManager::SetCapture(nullptr);
    orc->Release();
}

TEST_F(WarHighlightTest, LeavingWarModeUnlightsTheMobileUnderThePointerAtTheRequest)
{
    CMobile* orc = StandingMobile(0x77, 22, 22);
    int x = 0, y = 0;
    PointAtMobile(orc, &x, &y);

    // In peace the pointer lights nothing; in war it lights the mobile.
    Move(x, y);
    Frame(10);
    EXPECT_EQ(view->HighlightedMobile(), nullptr);
    player->warMode = 1;
    Move(x + 1, y);
    Frame(10);
    ASSERT_EQ(view->HighlightedMobile(), orc);

    // Tab asks for peace: the light goes with the request, before the
    // server answers and before the pointer moves again.
    DrawManager::EmptyDirtyList();
    ClearSent();
    TapTab();
    EXPECT_EQ(Sent(), (Bytes{0x72, 0, 4, 0, 0}));
    EXPECT_EQ(view->HighlightedMobile(), nullptr);
    EXPECT_TRUE(MarkedDirty(orc));
    EXPECT_EQ(player->warMode, 1) << "the server has not answered yet";
    orc->Release();
}

} // namespace

namespace {

// A window with a push button, both answering the pointer anywhere in
// their boxes: what a left click on Log Out, the journal or any window meets.
struct PressedWindow : CGump {
    PressedWindow() : CGump(440, 300, nullptr, nullptr, 0, 120, 80)
    {
        AddGump(nullptr);
        auto* button = new CButtonGump(10, 10, 49, 29, 0, CButtonGump::kPush, 0, [](CGump*) { ++fired; }, 0);
        button->AddGump(this);
    }
    bool HitTest(int px, int py) override { return px >= 0 && py >= 0 && px < width && py < height; }
    void OnLButtonDown(int, int) override { ++presses; }
    void OnLButtonUp(int, int) override
    {
        if (MouseManager::GetCapture() == this)
            MouseManager::SetCapture(nullptr);
    }
    void OnRButtonUp(int, int) override { ++rightReleases; }
    int presses = 0, rightReleases = 0;
    static inline int fired = 0;
};

// Walking with the right button through the window procedure, and what a
// left click meanwhile does.
class HeldWalkTest : public WorldViewTest {
protected:
    void SetUp() override
    {
        WorldViewTest::SetUp();
        PressedWindow::fired = 0;
        window = new PressedWindow();
    }
    static void Mouse(uint32_t id, int x, int y)
    {
        os::Message m;
        m.id = id;
        m.lParam = os::MakeLParam(x, y);
        MainWndProc(m);
    }
    // The walk as the right button makes it, right of the player.
    void StartWalking()
    {
        Move(kWalkX, kWalkY);
        Mouse(os::msg::RButtonDown, kWalkX, kWalkY);
        Frame(40);
        ASSERT_FALSE(WalkRequests().empty()) << "the held button does not walk";
    }
    // Walk requests sent since the last look.
    std::vector<int> WalkRequests()
    {
        std::vector<int> d;
        const Bytes sent = Sent();
        for (size_t i = 0; i + 7 <= sent.size(); i += 7)
            if (sent[i] == 0x02)
                d.push_back(sent[i + 1]);
        return d;
    }
    // The steps asked for over a second of frames, the queue emptied first
    // and each step animated at once, with the pointer where the walk went.
    size_t StepsOverASecond()
    {
        Move(kWalkX, kWalkY);
        Walker::Reset(1, 20, 20, 0);
        ClearSent();
        for (int f = 0; f < 25; ++f) {
            Frame(40);
            AnimateAll();
        }
        return WalkRequests().size();
    }
    static constexpr int kWalkX = 320 + 60, kWalkY = 240;
    static constexpr int kButtonX = 440 + 20, kButtonY = 300 + 20;
    PressedWindow* window = nullptr;
};

TEST_F(HeldWalkTest, ALeftClickDuringTheWalkDoesWhatItDoesAtRestAndTheReleaseEndsTheWalk)
{
    struct Case {
        const char* where;
        int x, y;
        int fired, presses; // of the window's button and of the window itself
    } cases[] = {
        {"the window's button", kButtonX, kButtonY, 1, 0},
        {"the window", 440 + 100, 300 + 60, 0, 1},
        {"open ground", 200, 120, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        PressedWindow::fired = 0;
        window->presses = 0;
        StartWalking();
        Move(c.x, c.y);
        Frame(20);
        Mouse(os::msg::LButtonDown, c.x, c.y);
        Frame(20);
        Mouse(os::msg::LButtonUp, c.x, c.y);
        EXPECT_EQ(PressedWindow::fired, c.fired);
        EXPECT_EQ(window->presses, c.presses);
        // Still held: the walk goes on towards the pointer.
        EXPECT_GT(StepsOverASecond(), 0u);
        Mouse(os::msg::RButtonUp, kWalkX, kWalkY);
        EXPECT_EQ(StepsOverASecond(), 0u) << "the walk ran on with no button held";
        EXPECT_EQ(window->rightReleases, 0);
        EXPECT_EQ(MouseManager::GetCapture(), nullptr);
    }
}

TEST_F(HeldWalkTest, TheRightReleaseWhileTheLeftHoldsAButtonEndsTheWalkAndTheButtonStillFires)
{
    StartWalking();
    Move(kButtonX, kButtonY);
    Mouse(os::msg::LButtonDown, kButtonX, kButtonY);
    Frame(20);
    Mouse(os::msg::RButtonUp, kButtonX, kButtonY);
    EXPECT_EQ(window->rightReleases, 0) << "the window got a release it never had the press of";
    Mouse(os::msg::LButtonUp, kButtonX, kButtonY);
    EXPECT_EQ(PressedWindow::fired, 1);
    EXPECT_EQ(StepsOverASecond(), 0u);
    EXPECT_EQ(MouseManager::GetCapture(), nullptr);
}

TEST_F(HeldWalkTest, AWalkWhileCarryingEndsAtTheReleaseAfterTheDropOrOverAWindow)
{
    auto* bag = new CContainerObj(kBagSerial, 3701, 0);
    bag->AddToWorld(20, 21, 0);
    auto* bagWindow = new WorldviewWindow(20, 20, bag);
    bagWindow->AddGump(nullptr);
    for (const bool dropFirst : {true, false}) {
        SCOPED_TRACE(dropFirst ? "dropped into the bag, then released" : "released over a window");
        int x, y;
        CoinOnScreen(&x, &y);
        Move(x, y);
        Mouse(os::msg::LButtonDown, x, y);
        Move(x + 6, y);
        Frame(30);
        ASSERT_NE(CObjectManager::pDragGump, nullptr);
        Move(kWalkX, kWalkY);
        Mouse(os::msg::RButtonDown, kWalkX, kWalkY);
        Frame(40);
        ASSERT_GT(StepsOverASecond(), 0u) << "no walk while carrying";
        if (dropFirst) {
            Move(100, 100);
            Mouse(os::msg::LButtonUp, 100, 100);
            ASSERT_EQ(CObjectManager::pDragGump, nullptr) << "the drop into the bag";
            Mouse(os::msg::RButtonUp, 100, 100);
        } else {
            Move(kButtonX, kButtonY);
            Frame(40);
            Mouse(os::msg::RButtonUp, kButtonX, kButtonY);
            EXPECT_NE(CObjectManager::pDragGump, nullptr);
        }
        EXPECT_EQ(StepsOverASecond(), 0u) << "the walk ran on with no button held";
        if (!dropFirst) {
            Move(100, 100);
            Mouse(os::msg::LButtonUp, 100, 100);
        }
        if (CObjectManager::pDragGump)
            delete CObjectManager::pDragGump;
        CObjectManager::dragInProgress = 0;
        if (CObj* coin = CObjectManager::FindObject(kCoinSerial))
            coin->Release();
    }
}

} // namespace
