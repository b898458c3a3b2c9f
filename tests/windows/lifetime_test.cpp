// Objects that outlive what they point at, as a hostile server makes them:
// packets of different families naming the same objects, through the
// program's packet handlers and wiring. Each case once freed or used an
// object that had gone.
#include "gumps/bark.h"
#include "gumps/effects.h"
#include "gumps/effectseq.h"
#include "gumps/mapgump.h"
#include "gumps/mouse.h"
#include "net/envpackets.h"
#include "net/shoppackets.h"
#include "net/speechpackets.h"
#include "render/itemdraw.h"
#include "support/anim_writer.h"
#include "support/gumpart_writer.h"
#include "support/report_capture.h"
#include "support/test_peer.h"
#include "windows/container.h"
#include "windows/trade.h"
#include "windows/window_fixture.h"
#include "core/app.h"
#include "core/config.h"
#include "world/objects.h"
#include "world/objmgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using kstest::ServerPacket;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kMobile = 0x777, kOther = 0x778, kC = 0x40000771, kD = 0x40000772;
constexpr uint32_t kItem = 0x40000782, kNew = 0x40000783, kThird = 0x40000784, kCorpse = 0x40000790;
// A plain art window's gump art (a server's 0x24 of type 500).
constexpr int kArtWindow = 500;

class LifetimeTest : public kstest::WindowWorld {
protected:
    void buildMap(kstest::MapWriter& map) override
    {
        WindowWorld::buildMap(map);
        world.gumps.set(kArtWindow, kstest::GumpArtFromPixels(40, 30, std::vector<uint16_t>(40 * 30, 0x4210)),
                        kstest::GumpExtra(40, 30));
    }
    void SetUp() override
    {
        WindowWorld::SetUp();
        // The rest of the program's handlers these packets reach.
        RegisterShopPacketHandlers();
        RegisterSpeechPacketHandlers();
        RegisterEnvironmentPacketHandlers();
    }
    void TearDown() override
    {
        CSequence::EndRecording();
        Clear({kItem, kNew, kThird, kC, kD, kMobile, kOther, kCorpse});
        WindowWorld::TearDown();
    }
    // Every packet in one read of the game stream.
    void ReceiveAll(const std::vector<ServerPacket>& packets)
    {
        std::vector<Bytes> raw;
        for (const ServerPacket& p : packets)
            raw.push_back(p.bytes());
        const Bytes stream = kstest::HuffmanEncodePackets(raw);
        ASSERT_EQ(sock->TakeReceived(stream.data(), static_cast<int>(stream.size())), static_cast<int>(stream.size()));
        sock->ProcessInput();
    }
    // 0x78: a human beside the player, wearing nothing.
    ServerPacket Mobile(uint32_t serial, int dx) const
    {
        ServerPacket p(0x78);
        p.u32(serial).u16(400).u16(player->locX + dx).u16(player->locY).u8(0).u8(0).u16(0).u8(0).u8(1).u32(0);
        return p;
    }
    // 0x1A: an item of art on the ground beside the player.
    ServerPacket Ground(uint32_t serial, int art, int dx, int dy) const
    {
        ServerPacket p(0x1A);
        p.u32(serial).u16(art).u16(player->locX + dx).u16(player->locY + dy).u8(0);
        return p;
    }
    // 0x25: one item into a container.
    static ServerPacket Into(uint32_t serial, uint32_t container, int x = 10, int y = 10)
    {
        ServerPacket p(0x25);
        p.u32(serial).u16(kCoin).u8(0).u16(1).u16(x).u16(y).u32(container).u16(0);
        return p;
    }
    // 0x1C: speech (type 0, hue 0x3B2, font 3).
    static ServerPacket Speech(uint32_t serial, const char* text)
    {
        ServerPacket p(0x1C);
        p.u32(serial).u16(kCoin).u8(0).u16(0x3B2).u16(3).field("apple", 30).text(text);
        return p;
    }
    static ServerPacket Delete(uint32_t serial) { return ServerPacket(0x1D).u32(serial); }
    static ServerPacket Trade(uint32_t partner, uint32_t mine, uint32_t theirs)
    {
        return ServerPacket(0x6F).u8(0).u32(partner).u32(mine).u32(theirs).u8(0);
    }
    static ServerPacket Sequence(int value) { return ServerPacket(0x7B).u8(static_cast<uint32_t>(value)); }
    // 0x6E: action 5 over frames, once, delay 0.
    static ServerPacket Animate(uint32_t serial, int frames)
    {
        return ServerPacket(0x6E).u32(serial).u16(5).u16(static_cast<uint32_t>(frames)).u16(1).u8(0).u8(0).u8(0);
    }
    static bool TradeOpen()
    {
        for (CGump* g = CGumpManager::gumpList; g; g = g->next)
            if (g->IsTradeGump())
                return true;
        return false;
    }
    static CMobile* Find(uint32_t serial) { return CObjectManager::FindMobile(serial); }
    // 0x8B: a sign window for the object, with two texts.
    static ServerPacket Sign(uint32_t serial)
    {
        const std::string first = "for sale";
        ServerPacket p(0x8B);
        p.u32(serial).u16(2140).u16(static_cast<uint32_t>(first.size() + 1)).text(first).u16(0).text("ask within");
        return p;
    }
    // 0x24: the plain art window of type 500 for the object.
    static ServerPacket ArtWindow(uint32_t serial) { return ServerPacket(0x24).u32(serial).u16(kArtWindow); }
    static bool IsSign(CGump* g) { return g->IsSignGump() != 0; }
    static bool IsArtWindow(CGump* g) { return g->artId == kArtWindow && !g->IsContainerGump(); }
    // The open top-level windows of a kind.
    static std::vector<CGump*> Windows(bool (*is)(CGump*))
    {
        std::vector<CGump*> found;
        for (CGump* g = CGumpManager::gumpList; g; g = g->next)
            if (is(g))
                found.push_back(g);
        return found;
    }
    // None of the requests was sent since the last ClearSent, and no drag began.
    void ExpectNoneSent(std::initializer_list<uint8_t> ids) const
    {
        for (const Bytes& p : SentPackets())
            EXPECT_TRUE(p.empty() || std::find(ids.begin(), ids.end(), p[0]) == ids.end())
                << "sent 0x" << std::hex << int(p[0]);
        EXPECT_EQ(CObjectManager::dragInProgress, 0);
        CObjectManager::dragInProgress = 0;
    }
    // Closes the windows and releases what the case made.
    static void Clear(std::initializer_list<uint32_t> serials)
    {
        CGumpManager::CloseAllGumps();
        for (uint32_t s : serials)
            if (CObj* o = CObjectManager::FindObject(s))
                o->Release();
        // What closing all leaves: trades, bubbles and effects.
        std::vector<CGump*> left;
        for (CGump* g = CGumpManager::gumpList; g; g = g->next)
            if (g->IsTradeGump() || g->IsBarkGump() || g->IsMissileGump())
                left.push_back(g);
        for (CGump* g : left)
            if (CGumpManager::IsLive(g))
                delete g;
    }
    // Frames until the mobile's animation ends (or gives up).
    void FramesUntilStill(uint32_t serial, const std::function<void()>& each = {})
    {
        // Shown frames, as the program's: the animations step as the gumps
        // are drawn into the back buffer.
        CGumpManager::RecreateMemoryDC();
        for (int i = 0; i < 200 && Find(serial) && Find(serial)->animating; ++i) {
            Frame(10);
            CGumpManager::DrawAllGumps(Rect{0, 0, CApp::screenWidth, CApp::screenHeight}, 1);
            if (each)
                each();
        }
    }
};

// The partner's serial sent as an item into either trade side: releasing the
// partner closes the trade, which releases both sides; the item goes nowhere.
TEST_F(LifetimeTest, ThePartnersSerialAsAnItemIntoEitherTradeSide)
{
    for (uint32_t side : {kC, kD}) {
        SCOPED_TRACE(side == kC ? "the partner's side" : "the own side");
        kstest::ReportCapture reports;
        ReceiveAll({Mobile(kMobile, 1), Ground(kC, kBag, 1, 1), Ground(kD, kBag, 2, 1), Trade(kMobile, kD, kC)});
        ASSERT_TRUE(TradeOpen());
        ReceiveAll({Into(kMobile, side)});
        EXPECT_FALSE(TradeOpen());
        EXPECT_EQ(CObjectManager::FindObject(kMobile), nullptr);
        EXPECT_EQ(CObjectManager::FindObject(kC), nullptr);
        EXPECT_EQ(CObjectManager::FindObject(kD), nullptr);
        EXPECT_EQ(reports.count("went with"), 1);
        Frame(10);
    }
}

// An item's speech, then its deletion, with the container it lies in closed
// or open, in the same read or a frame later: its bubble never outlives it.
TEST_F(LifetimeTest, TheSpeakerInAContainerDeletedWithAndWithoutItsWindowOpen)
{
    struct Case {
        const char* name;
        bool windowOpen;
        bool sameRead;
    };
    for (const Case c : {Case{"closed, same read", false, true}, Case{"closed, a frame later", false, false},
                         Case{"open, same read", true, true}, Case{"open, a frame later", true, false}}) {
        SCOPED_TRACE(c.name);
        std::vector<ServerPacket> first = {Ground(kC, kBag, 1, 1)};
        if (c.windowOpen)
            first.push_back(ServerPacket(0x24).u32(kC).u16(60));
        first.push_back(Into(kItem, kC));
        first.push_back(Speech(kItem, "hello from inside"));
        if (c.sameRead)
            first.push_back(Delete(kItem));
        ReceiveAll(first);
        if (!c.sameRead) {
            Frame(10);
            CGumpManager::UpdateBarkPositions();
            ReceiveAll({Delete(kItem)});
        }
        ASSERT_EQ(CObjectManager::FindObject(kItem), nullptr);
        CGumpManager::UpdateBarkPositions(); // reads every bubble's speaker
        for (int i = 0; i < 3; ++i)
            Frame(100000); // every bubble expires and goes
        int bubbles = 0;
        for (CGump* g = CGumpManager::gumpList; g; g = g->next)
            bubbles += g->IsBarkGump();
        EXPECT_EQ(bubbles, 0);
        ReceiveAll({Delete(kC)});
    }
}

// The item pressed in a container window leaves it (to the ground, into
// another container, or is deleted and its serial comes back) before the
// press drags it or the second click uses it: nothing is lifted or used.
TEST_F(LifetimeTest, AnItemLeavingAContainerWindowBetweenThePressAndTheTick)
{
    struct Case {
        const char* name;
        bool doubleClick;
        std::vector<ServerPacket> leave;
    };
    const std::vector<Case> cases = {
        {"to the ground, then dragged", false, {Ground(kItem, kCoin, 0, 1)}},
        {"to the ground, then clicked twice", true, {Ground(kItem, kCoin, 0, 1)}},
        {"into another container, then dragged", false, {Into(kItem, kD)}},
        {"into another container, then clicked twice", true, {Into(kItem, kD)}},
        {"deleted and sent anew, then clicked twice", true, {Delete(kItem), Ground(kItem, kCoin, 0, 1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReceiveAll({Ground(kC, kBag, 1, 1), Ground(kD, kBag, 0, 1), ServerPacket(0x24).u32(kC).u16(60),
                    Into(kItem, kC, 50, 70)});
        auto* window = static_cast<CContainerGump*>(static_cast<CContainerObj*>(CObjectManager::FindObject(kC))
                                                        ->containerWindow);
        ASSERT_NE(window, nullptr);
        const int sx = window->x + 55, sy = window->y + 75;
        Move(sx, sy);
        Frame(10);
        Press(sx, sy);
        Frame(10);
        if (c.doubleClick) {
            Release(sx, sy);
            Frame(10);
            Press(sx, sy);
            Frame(10);
        }
        ASSERT_NE(window->Item(), nullptr);
        ReceiveAll(c.leave);
        // The window no longer shows what it found: the item left, or is a
        // new object under the same serial.
        EXPECT_EQ(window->Item(), nullptr);
        ClearSent();
        if (c.doubleClick) {
            Release(sx, sy); // the second click's release uses what the press found
        } else {
            Move(sx + 8, sy); // a press moved lifts what it found
            Frame(10);
            Release(sx + 8, sy);
        }
        Frame(1000);
        ExpectNoneSent({0x07, 0x06});
        Clear({kItem, kC, kD});
    }
}

// A trade's partner side accepts nothing and gives nothing, however its
// windows lie: with the own side missing, or with the partner side raised.
TEST_F(LifetimeTest, ThePartnersSideIsTheSideThatIsNotTheOwnOne)
{
    struct Case {
        const char* name;
        uint32_t mine;
        bool raisePartner;
    };
    for (const Case c : {Case{"no own side", 0x4000FFF0u, false}, Case{"partner side raised", kD, true}}) {
        SCOPED_TRACE(c.name);
        ReceiveAll({Mobile(kMobile, 1), Ground(kC, kBag, 1, 1), Ground(kD, kBag, 2, 1), Trade(kMobile, c.mine, kC),
                    Into(kItem, kC, 20, 20)});
        CTradeGump* trade = static_cast<CTradeGump*>(Find(kMobile)->tradeWindow);
        ASSERT_NE(trade, nullptr);
        CContainerGump* theirs = trade->theirWindow;
        ASSERT_NE(theirs, nullptr);
        if (c.raisePartner) {
            ASSERT_NE(trade->myWindow, nullptr);
            theirs->BringToFront(0);
        }
        // A drop on the partner side is refused, and its item is not lifted.
        ClearSent();
        EXPECT_EQ(theirs->DropItem(40, 40, 10, 10), 0);
        int sx = 0, sy = 0;
        theirs->GumpToScreenCoords(&sx, &sy);
        sx += 25;
        sy += 25;
        Drag(sx, sy, sx + 10, sy);
        ExpectNoneSent({0x07, 0x08});
        Clear({kItem, kC, kD, kMobile});
    }
}

// A second sequence's animation on the same mobile: the first sequence waits
// on for the animation's end and then plays on.
TEST_F(LifetimeTest, ASequenceDisplacedByASecondOnePlaysOn)
{
    ReceiveAll({Mobile(kMobile, 1), Mobile(kOther, 2)});
    ReceiveAll({Sequence(0), Animate(kMobile, 3), Animate(kOther, 3), Sequence(1)});
    ASSERT_TRUE(Find(kMobile)->animating);
    ASSERT_FALSE(Find(kOther)->animating);
    ReceiveAll({Sequence(0), Animate(kMobile, 3), Sequence(1)});
    bool otherPlayed = false;
    FramesUntilStill(kMobile, [&] { otherPlayed = otherPlayed || Find(kOther)->animating; });
    EXPECT_FALSE(Find(kMobile)->animating);
    EXPECT_TRUE(otherPlayed || Find(kOther)->animating) << "the first sequence stalled";
    FramesUntilStill(kOther);
    EXPECT_TRUE(Find(kMobile)->sequences.empty());
    EXPECT_TRUE(Find(kOther)->sequences.empty());
}

// A mobile that steps while it animates has its animation ended: a dying one
// becomes its corpse, a waiting sequence plays on.
TEST_F(LifetimeTest, AMobileKilledWhileItSteps)
{
    ReceiveAll({Mobile(kMobile, 1)});
    ServerPacket step(0x77);
    step.u32(kMobile).u16(400).u16(player->locX + 2).u16(player->locY).u8(0).u8(2).u16(0).u8(0).u8(1);
    ServerPacket death(0xAF);
    death.u32(kMobile).u32(kCorpse).u32(0);
    ServerPacket corpse(0x1A);
    corpse.u32(kCorpse | 0x80000000u).u16(0x2006).u16(400).u16(player->locX + 1).u16(player->locY).u8(0);
    ReceiveAll({step, death, corpse});
    ASSERT_NE(Find(kMobile | 0x80000000u), nullptr);
    ASSERT_TRUE(CObjectManager::IsInDeathTable(kCorpse, kMobile | 0x80000000u));
    CObjectManager::UpdateMovement();
    EXPECT_EQ(Find(kMobile | 0x80000000u), nullptr);
    EXPECT_FALSE(CObjectManager::IsInDeathTable(kCorpse, kMobile | 0x80000000u));
    ASSERT_NE(CObjectManager::FindObject(kCorpse), nullptr);
    EXPECT_TRUE(AnimatingMobiles().empty());

    // A sequence waiting on a mobile whose step cuts its animation plays on.
    ReceiveAll({Mobile(kOther, 1), Mobile(kMobile, 2)});
    ReceiveAll({Sequence(0), Animate(kOther, 50), Animate(kMobile, 3), Sequence(1)});
    ASSERT_TRUE(Find(kOther)->animating);
    ASSERT_FALSE(Find(kMobile)->animating);
    ServerPacket otherStep(0x77);
    otherStep.u32(kOther).u16(400).u16(player->locX + 1).u16(player->locY + 1).u8(0).u8(4).u16(0).u8(0).u8(1);
    ReceiveAll({otherStep});
    CObjectManager::UpdateMovement();
    EXPECT_FALSE(Find(kOther)->animating);
    EXPECT_TRUE(Find(kMobile)->animating) << "the sequence stalled";
}

// A window owned by an item, a sign or a plain art window, stays open as the
// item goes but no longer names it. An item in the released one's pool slot
// (so at its address) gets a window of its own from the same packet, not the
// old one raised.
TEST_F(LifetimeTest, AnItemsSignAndArtWindowsForgetItAsItGoes)
{
    struct Case {
        const char* name;
        ServerPacket (*open)(uint32_t serial);
        bool (*is)(CGump*);
        int art; // the owner's: a plain item (from the pool) or a container
    };
    for (const Case& c : {Case{"sign on an item", Sign, IsSign, kGem},
                          Case{"art window of an item", ArtWindow, IsArtWindow, kGem},
                          Case{"sign on a container", Sign, IsSign, kBag},
                          Case{"art window of a container", ArtWindow, IsArtWindow, kBag}}) {
        SCOPED_TRACE(c.name);
        ReceiveAll({Ground(kItem, c.art, 1, 1), c.open(kItem)});
        const CObj* item = CObjectManager::FindObject(kItem);
        const std::vector<CGump*> open = Windows(c.is);
        ASSERT_EQ(open.size(), 1u);
        CGump* old = open[0];
        ASSERT_EQ(old->owner, item);
        ReceiveAll({Delete(kItem)});
        ASSERT_TRUE(CGumpManager::IsLive(old));
        EXPECT_EQ(old->owner, nullptr) << "the window still names the object that went";
        if (c.art == kGem) {
            ReceiveAll({Ground(kNew, kGem, 2, 1)});
            const CObj* fresh = CObjectManager::FindObject(kNew);
            ASSERT_EQ(fresh, item) << "the new item takes the released item's pool slot";
            ReceiveAll({c.open(kNew)});
            std::vector<CGump*> owned;
            for (CGump* g : Windows(c.is))
                if (g->owner == fresh)
                    owned.push_back(g);
            ASSERT_EQ(owned.size(), 1u);
            EXPECT_NE(owned[0], old) << "the old window is taken for the new item's";
        }
        Clear({kItem, kNew});
    }
}

// The last effect request the dispatchers noted keeps no mobile past its
// release: the ends read back null once their mobiles went.
TEST_F(LifetimeTest, TheLastEffectRequestForgetsMobilesThatWent)
{
    ReceiveAll({Mobile(kMobile, 1), Mobile(kOther, 2)});
    ServerPacket effect(0x70);
    effect.u8(0).u32(kMobile).u32(kOther).u16(0x36B0).u16(10).u16(11).u8(0xFF).u16(12).u16(13).u8(4).u8(7).u8(8)
        .u8(1).u8(0).u8(1).u8(1);
    ReceiveAll({effect});
    ASSERT_EQ(LastEffectRequest().source, Find(kMobile));
    ASSERT_EQ(LastEffectRequest().target, Find(kOther));
    ReceiveAll({Delete(kMobile)});
    EXPECT_EQ(LastEffectRequest().source, nullptr);
    EXPECT_EQ(LastEffectRequest().target, Find(kOther));
    ReceiveAll({Delete(kOther)});
    EXPECT_EQ(LastEffectRequest().target, nullptr);
    EXPECT_EQ(LastEffectRequest().graphic, 0x36B0) << "the rest of the request stays";
}

// Mobiles drawn as 4 x 20 blocks, so that the pointer finds them by their
// pixels, and the world view's highlight under it.
class LifetimeViewTest : public LifetimeTest {
protected:
    void buildMap(kstest::MapWriter& map) override
    {
        LifetimeTest::buildMap(map);
        kstest::SetBlockBody(world.anim, kPlayerBody);
    }
    void SetUp() override
    {
        LifetimeTest::SetUp();
        savedHelp = configSettings().popupHelpEnabled;
        savedHelpDelay = configSettings().popupHelpPreDelay;
    }
    void TearDown() override
    {
        player->warMode = 0;
        configSettings().popupHelpEnabled = savedHelp;
        configSettings().popupHelpPreDelay = savedHelpDelay;
        LifetimeTest::TearDown();
    }
    // The screen point over the middle of a mobile's block.
    static void PointAtMobile(const CMobile* m, int* x, int* y)
    {
        m->GetScreenPoint(x, y);
        *x = *x - DrawManager::viewOffsetX + CApp::gameAreaX;
        *y = *y - 10 - DrawManager::viewOffsetY + CApp::gameAreaY;
    }
    // A coin (kItem) beside the player, shown at (300, 200) with the pointer
    // resting on it for a frame.
    const CObj* PointAtCoin()
    {
        ReceiveAll({Ground(kItem, kCoin, 1, 0)});
        const CObj* coin = CObjectManager::FindObject(kItem);
        if (!coin)
            return nullptr;
        Show(coin, 300, 200);
        int x = 0, y = 0;
        PointAt(coin, &x, &y);
        Move(x, y);
        Frame(10);
        return coin;
    }
    // What the drawing takes for highlighted (the program's seam).
    static const CDrawItem* Lit() { return DrawSeams::highlighted ? DrawSeams::highlighted() : nullptr; }

    int savedHelp = 0, savedHelpDelay = 0;
};

// The mobile lit in war mode goes: nothing is lit, nor the mobile that
// comes in its place, until the pointer moves.
TEST_F(LifetimeViewTest, AHighlightedMobileThatGoesLeavesNothingLit)
{
    ReceiveAll({Mobile(kMobile, 1)});
    Show(Find(kMobile), 300, 200);
    int x = 0, y = 0;
    PointAtMobile(Find(kMobile), &x, &y);
    player->warMode = 1;
    Move(x, y);
    Frame(10);
    ASSERT_EQ(view->HighlightedMobile(), Find(kMobile));
    ASSERT_EQ(Lit(), Find(kMobile));
    ReceiveAll({Delete(kMobile), Mobile(kOther, 1)});
    EXPECT_EQ(view->HighlightedMobile(), nullptr);
    EXPECT_EQ(Lit(), nullptr);
    Move(x + 1, y);
    Frame(10);
    EXPECT_EQ(Lit(), Find(kOther)) << "the pointer lights the new mobile once it moves";
}

// The liftable item lit under the pointer goes and a new item takes its
// pool slot (its address) elsewhere: the new item is not drawn lit.
TEST_F(LifetimeViewTest, AHighlightedItemThatGoesLeavesItsPoolSlotUnlit)
{
    const CObj* coin = PointAtCoin();
    ASSERT_NE(coin, nullptr);
    ASSERT_EQ(view->HighlightedObject(), coin);
    ReceiveAll({Delete(kItem), Ground(kNew, kGem, 3, 3)});
    const CObj* fresh = CObjectManager::FindObject(kNew);
    ASSERT_EQ(fresh, coin) << "the new item takes the released item's pool slot";
    EXPECT_EQ(view->HighlightedObject(), nullptr);
    EXPECT_NE(Lit(), fresh);
}

// Popup help: the pointer rested on an item long enough, and before the help
// request goes the item is deleted, a new item takes its pool slot elsewhere
// and a third lands under the pointer. No help is asked for the new item,
// which the pointer never rested on.
TEST_F(LifetimeViewTest, PopupHelpAsksNothingForAnItemInTheSlotOfTheOneHovered)
{
    configSettings().popupHelpEnabled = 1;
    configSettings().popupHelpPreDelay = 100;
    const CObj* coin = PointAtCoin();
    ASSERT_NE(coin, nullptr);
    Frame(200);
    ASSERT_EQ(MouseManager::HelpHoverState(), 2) << "the help request is due";
    ReceiveAll({Delete(kItem), Ground(kNew, kGem, 3, 3), Ground(kThird, kCoin, 1, 0)});
    ASSERT_EQ(CObjectManager::FindObject(kNew), coin) << "the new item takes the released item's pool slot";
    ClearSent();
    Frame(10);
    for (const Bytes& p : SentPackets()) {
        ASSERT_FALSE(p.empty());
        EXPECT_NE(p[0], 0xB6) << "help was asked for 0x" << std::hex << (p.size() >= 5 ? int(p[4]) : 0);
    }
}

} // namespace
