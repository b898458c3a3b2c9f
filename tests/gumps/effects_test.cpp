// Graphical effects as the server shows them: through the receive path and
// the handlers the client installs, stepped by the gump manager's update and
// drawn by the draw manager.
#include "gumps/effects.h"

#include "core/bounds.h"
#include "gumps/gumpmgr.h"
#include "media/sound.h"
#include "wire/clientsock.h"
#include "net/envpackets.h"
#include "net/mobpackets.h"
#include "wire/packet.h"
#include "wire/receive.h"
#include "render/drawmgr.h"
#include "render/hue.h"
#include "gumps/effectseq.h"
#include "render/mobdraw.h"
#include "render/seated.h"
#include "support/anim_writer.h"
#include "support/art_writer.h"
#include "support/report_capture.h"
#include "support/fixture_world.h"
#include "support/golden.h"
#include "support/server_packet.h"
#include "support/test_peer.h"
#include "support/wired_program.h"
#include "support/world_fixture.h"
#include "core/app.h"
#include "world/map.h"
#include "world/objects.h"
#include "world/objmgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

using kstest::ServerPacket;

constexpr int kEffectsW = 240, kEffectsH = 160;
constexpr int kBolt = 0x1000;
constexpr uint32_t kCaster = 0x51, kVictim = 0x52;

// An arrow: a shaft three rows thick from x = 6 on, and a head that widens from one row either
// side of the middle at x = 0 to five at x = 9. Green runs from 31 at the tip to 0 at the tail
// over full red, so a picture shows which way the bolt was turned.
std::vector<uint16_t> Bolt(int w, int h)
{
    std::vector<uint16_t> p(static_cast<size_t>(w) * h, 0);
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) {
            const int off = std::abs(y - h / 2);
            // Missile art points west; the flight turns it.
            if ((off <= 1 && x >= 6) || (x < 10 && off <= x / 2 + 1))
                p[y * w + x] = static_cast<uint16_t>(0x7C00 | (((w - x) * 31 / w) << 5) | 8);
        }
    return p;
}

// A ball of fire whose frames grow: radius 4, 7, 10.
std::vector<uint16_t> Blast(int frame, int size)
{
    std::vector<uint16_t> p(static_cast<size_t>(size) * size, 0);
    // At size 24 the centre is 12 and the largest radius 10, so no frame is cut off. Green falls
    // with the squared distance: at the edge of frame 0, 16 * 20 / 17 = 18 leaves 13 of 31.
    const int r = 4 + 3 * frame, c = size / 2;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const int d2 = (x - c) * (x - c) + (y - c) * (y - c);
            if (d2 <= r * r)
                p[y * size + x] = static_cast<uint16_t>(0x7C00 | (std::min(31, 31 - d2 * 20 / (r * r + 1)) << 5));
        }
    return p;
}

// Stands a player in a small world behind a fake game connection, so a test can send a server
// packet and follow it to gumps, mobiles and drawn pixels. Much of the state it sets is global, so
// TearDown has to undo it for the next test.
class EffectsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Arts and tiles have to be set before BuildFixtureWorld builds the world from them. An
        // item's art is filed at 0x4000 plus its id.
        world.art.set(0x4000 + kBolt, kstest::ItemArtFromPixels(40, 13, Bolt(40, 13)));
        world.tiles.item(kBolt, {0, 0, 1, 0, 0, 0, 0, 0, "bolt"});
        for (int f = 0; f < 3; ++f) {
            world.art.set(0x4000 + CMissileGump::kHitExplosionArt + f, kstest::ItemArtFromPixels(24, 24, Blast(f, 24)));
            world.art.set(0x4000 + CMissileGump::kExplosionArt + f, kstest::ItemArtFromPixels(24, 24, Blast(f, 24)));
        }
        // The third value is the quality, which effects use as their number of frames: 3 here, for
        // the three consecutive arts set above, and 1 for the bolt.
        world.tiles.item(CMissileGump::kHitExplosionArt, {0, 0, 3, 0, 0, 0, 0, 0, "blast"});
        world.tiles.item(CMissileGump::kExplosionArt, {0, 0, 3, 0, 0, 0, 0, 0, "blast"});
        kstest::BuildFixtureWorld(world, false);
        CApp::inGame = 1;
        // The land is filed around the centre once the player stands in the world.
        player = new CPlayerMobile(0x7F0000, 0);
        CApp::pPlayer = player;
        player->AddToWorld(32, 32, MapManager::GetCellZ(32, 32));
        MapManager::SetCenter(32, 32, MapManager::GetCellZ(32, 32), 0);
        // A cell is drawn at x (x - y + kMapWidth) * 22 and y (x + y) * 22 - z * 4. Taking off
        // half the view puts cell (32, 32) in its middle. This reads centerZ, so it must follow
        // SetCenter.
        DrawManager::viewOffsetX = (32 - 32 + MapManager::kMapWidth) * 22 - kEffectsW / 2;
        DrawManager::viewOffsetY = (32 + 32) * 22 - MapManager::centerZ * 4 - kEffectsH / 2;
        // The handler table is global and the two calls below change it, so the whole of it is
        // kept for TearDown to put back.
        for (int id = 0; id < 256; ++id)
            saved[id] = GetPacketHandler(static_cast<uint8_t>(id));
        RegisterEnvironmentPacketHandlers();
        RegisterMobilePacketHandlers();
        sock = new CClientSock();
        sock->m_gameConnection = 1;
        CApp::pClientSock = sock;
        record = NewConnectionRecord("shard", sock);
        CApp::currentConnection = record;
    }
    void TearDown() override
    {
        CApp::inGame = 0;
        CApp::pPlayer = nullptr;
        delete player;
        // The loop ends because a deleted gump leaves gumpList. The other mobiles are released
        // further down, so an effect still attached to one goes while its mobile exists.
        while (CGumpManager::gumpList)
            delete CGumpManager::gumpList;
        // A test that stops half way can leave a sequence open; with recording still set, the next
        // test's effects would be recorded instead of shown.
        delete CSequence::current;
        CSequence::recording = 0;
        CApp::currentConnection = nullptr;
        FreeConnectionRecord(record);
        CApp::pClientSock = nullptr;
        delete sock;
        for (int id = 0; id < 256; ++id)
            RegisterPacketHandler(static_cast<uint8_t>(id), saved[id]);
        ReleaseWorldList();
        for (CMobile* m = MobileListHead(); m; m = MobileListHead())
            m->Release();
    }
    // Encodes the packet as the server's compressed stream and runs it through the socket, so the
    // installed handler does the work. A count of 0 at the end means that the packet was used up
    // whole. A failed ASSERT here returns from this helper only; the test itself goes on.
    void Receive(const ServerPacket& p)
    {
        const std::vector<uint8_t> stream = kstest::HuffmanEncodePackets({p.bytes()});
        ASSERT_EQ(sock->TakeReceived(stream.data(), static_cast<int>(stream.size())), static_cast<int>(stream.size()));
        sock->ProcessInput();
        ASSERT_EQ(sock->m_recvCount, 0);
    }
    // Creates the mobile through the same call as a server's move, standing on the ground of its
    // cell, and looks it up by serial. The result is null if none was made.
    CMobile* Mobile(uint32_t serial, int x, int y)
    {
        CObjectManager::HandleMove(serial, 400, 0, 0, x, y, MapManager::GetCellZ(x, y), 0, 0, 0);
        return static_cast<CMobile*>(CObjectManager::FindObject(serial));
    }
    // Kind 0 is a flight, 1 lightning, 2 an effect at a place and 3 an effect on the source
    // mobile. A flight goes between mobiles when serials are given and between the two locations
    // when they are 0. Both heights are sent as 0. Speed and duration are single bytes, and a
    // duration of 0 lasts 256 updates.
    static ServerPacket Effect(int kind, uint32_t source, uint32_t target, int art, int speed, int duration,
                               int explode, int fromX = 0, int fromY = 0, int toX = 0, int toY = 0)
    {
        ServerPacket p(0x70);
        p.u8(kind).u32(source).u32(target).u16(art).u16(fromX).u16(fromY).u8(0).u16(toX).u16(toY).u8(0)
            .u8(speed).u8(duration).u8(0).u8(0).u8(0).u8(explode);
        return p;
    }
    // The pointers are good only until the next Update or delete, which may end an effect, so
    // tests call this again instead of keeping the result.
    static std::vector<CMissileGump*> Effects()
    {
        std::vector<CMissileGump*> out;
        for (CGump* g = CGumpManager::gumpList; g; g = g->next)
            if (g->IsMissileGump())
                out.push_back(static_cast<CMissileGump*>(g));
        return out;
    }
    // Redraws the whole view and copies it out row by row. The ring surface has its own layout, so
    // indexOf has to find each pixel.
    std::vector<uint16_t> View()
    {
        DrawManager::ForceInvalidateScreen();
        DrawManager::RedrawDirtyRects();
        const Surface ring = DrawManager::RingSurface();
        std::vector<uint16_t> px(static_cast<size_t>(kEffectsW) * kEffectsH);
        for (int y = 0; y < kEffectsH; ++y)
            for (int x = 0; x < kEffectsW; ++x)
                px[static_cast<size_t>(y) * kEffectsW + x] = ring.pixels[ring.indexOf(x, y)];
        return px;
    }

    kstest::WorldFixture world{kEffectsW, kEffectsH};
    kstest::WiredProgram wired;
    CPlayerMobile* player = nullptr;
    PacketHandler saved[256] = {};
    CClientSock* sock = nullptr;
    ConnectionRecord* record = nullptr;
};

// On level ground the victim is 44 pixels across and 132 down from the caster, 139 along the line.
// At 20 pixels an update the bolt is 18 pixels short in y after six, so the seventh update finds
// it within 24 and ends the flight.
TEST_F(EffectsTest, MissileFromMobileToMobileArrivesInItsFramesAndExplodes)
{
    CMobile* caster = Mobile(kCaster, 30, 31);
    CMobile* victim = Mobile(kVictim, 34, 33);
    ASSERT_TRUE(caster && victim);
    Receive(Effect(0, kCaster, kVictim, kBolt, 7, 0, 1));
    ASSERT_EQ(Effects().size(), 1u);
    CMissileGump* bolt = Effects()[0];
    ASSERT_TRUE(bolt->drawItem);
    EXPECT_TRUE(bolt->drawItem->inList);
    EXPECT_EQ(bolt->drawItem->locX, 30);

    // From the formulas: the anchors are the boxes' centres (view
    // coordinates), the pace (speed + 3) * 2 pixels per update along the
    // line, and the flight ends at the first update that starts within 24
    // pixels of the target in both axes.
    const double sx = ((caster->box.left + caster->box.right) >> 1) - DrawManager::viewOffsetX;
    const double sy = ((caster->box.top + caster->box.bottom) >> 1) - DrawManager::viewOffsetY;
    const int tx = ((victim->box.left + victim->box.right) >> 1) - DrawManager::viewOffsetX;
    const int ty = ((victim->box.top + victim->box.bottom) >> 1) - DrawManager::viewOffsetY;
    const double len = std::hypot(tx - sx, ty - sy), pace = (7 + 3) * 2;
    int arrival = 1;
    // Repeats the flight's own test on truncated positions; arrival - 1 is the number of moves
    // made before the update in question starts.
    while (std::abs(tx - static_cast<int>(sx + (tx - sx) / len * pace * (arrival - 1))) > 24 ||
           std::abs(ty - static_cast<int>(sy + (ty - sy) / len * pace * (arrival - 1))) > 24)
        ++arrival;
    ASSERT_GT(arrival, 3);

    for (int update = 1; update < arrival; ++update) {
        CGumpManager::Update();
        ASSERT_EQ(Effects().size(), 1u) << "update " << update;
        EXPECT_EQ(Effects()[0], bolt);
        EXPECT_EQ(bolt->x, static_cast<int>(sx + (tx - sx) / len * pace * update)) << update;
    }
    // Its draw item has travelled to the target's cell with it.
    EXPECT_GE(bolt->drawItem->locX, 32);
    // The arriving update does not move the bolt: it replaces it with the explosion in the same
    // call, so there is one effect before and one after.
    CGumpManager::Update();
    const std::vector<CMissileGump*> left = Effects();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_NE(left[0], bolt);
    EXPECT_EQ(left[0]->kind, CMissileGump::kFixedAtLocation);
    EXPECT_EQ(left[0]->ShownArt(), CMissileGump::kHitExplosionArt);
    EXPECT_EQ(left[0]->targetX, 0); // the explosion stands on the victim's cell
    EXPECT_EQ(left[0]->drawItem->locX, 34);
    EXPECT_EQ(left[0]->drawItem->locY, 33);
    for (int i = 0; i < 9; ++i)
        CGumpManager::Update();
    EXPECT_TRUE(Effects().empty());
}

// The pace (speed + 3) * 2 is kept in 8 bits: the speeds where it wraps to 0
// move at the slowest pace and arrive; their neighbours keep their paces.
TEST_F(EffectsTest, AFlightAtAPaceThatWrapsToZeroMovesAtTheSlowestAndArrives)
{
    CMobile* caster = Mobile(kCaster, 30, 31);
    Mobile(kVictim, 34, 33);
    // Speed 125 gives 128 * 2 = 256, which is 0 in 8 bits and is raised to 2; 253 gives 512, with
    // the same result. Speed 126 gives 258, which wraps to 2 by itself, and 127 gives 260, which
    // wraps to 4.
    const struct {
        int speed, pace;
    } cases[] = {{125, 2}, {253, 2}, {126, 2}, {127, 4}, {0, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        Receive(Effect(0, kCaster, kVictim, kBolt, c.speed, 0, 0));
        ASSERT_EQ(Effects().size(), 1u);
        CMissileGump* bolt = Effects()[0];
        EXPECT_EQ(bolt->speed, c.pace);
        const double startX = bolt->anchorX, startY = bolt->anchorY;
        CGumpManager::Update();
        ASSERT_EQ(Effects().size(), 1u); // far more than 24 pixels off
        // The anchors keep the fractions that the gump's x and y lose, so the distance moved can
        // be compared almost exactly.
        EXPECT_NEAR(std::hypot(bolt->anchorX - startX, bolt->anchorY - startY), c.pace, 1e-9);
        int updates = 1;
        while (!Effects().empty() && updates < 1000) {
            CGumpManager::Update();
            ++updates;
        }
        EXPECT_TRUE(Effects().empty()) << "still flying after " << updates << " updates";
        EXPECT_EQ(CObjectManager::FindObject(kCaster), caster);
    }
}

// A pace wider than the 24 pixels of arrival (speed 21 and up) stops on the
// target instead of jumping over it, and the flight explodes there.
TEST_F(EffectsTest, AFastFlightStopsOnItsTargetInsteadOfFlyingPast)
{
    Mobile(kCaster, 30, 31);
    CMobile* victim = Mobile(kVictim, 34, 33);
    // The paces are 48, 86, 254 and, for 252, 510 wrapped to 254. The last two are longer than the
    // whole flight of about 139 pixels, so without the stop the first step would already pass the
    // target.
    for (int speed : {21, 40, 124, 252}) {
        SCOPED_TRACE(speed);
        Receive(Effect(0, kCaster, kVictim, kBolt, speed, 0, 1));
        ASSERT_EQ(Effects().size(), 1u);
        CMissileGump* bolt = Effects()[0];
        CGumpManager::Update();
        int updates = 1;
        // Runs until the explosion takes the bolt's place, with a limit of ten updates so that a
        // flight that never lands fails the test instead of hanging it.
        for (; updates < 10 && Effects().size() == 1u && Effects()[0] == bolt; ++updates)
            CGumpManager::Update();
        ASSERT_EQ(Effects().size(), 1u) << "after " << updates << " updates";
        EXPECT_EQ(Effects()[0]->ShownArt(), CMissileGump::kHitExplosionArt);
        EXPECT_EQ(Effects()[0]->drawItem->locX, victim->locX);
        while (CGumpManager::gumpList)
            delete CGumpManager::gumpList;
    }
}

TEST_F(EffectsTest, GoldenMissileInFlightAndExplosion)
{
    Mobile(kCaster, 29, 29);
    Mobile(kVictim, 33, 32);
    // Speed 2 is a pace of 10, so eight updates cover 80 pixels, about half of the way.
    Receive(Effect(0, kCaster, kVictim, kBolt, 2, 0, 1));
    for (int i = 0; i < 8; ++i)
        CGumpManager::Update();
    ASSERT_EQ(Effects().size(), 1u);
    std::vector<uint16_t> px = View();
    EXPECT_TRUE(kstest::MatchesGolden("effect_missile_in_flight", px.data(), kEffectsW, kEffectsH));

    while (!Effects().empty() && Effects()[0]->kind != CMissileGump::kFixedAtLocation)
        CGumpManager::Update();
    ASSERT_EQ(Effects().size(), 1u);
    for (int i = 0; i < 2; ++i)
        CGumpManager::Update(); // frame delay 1: the third frame
    px = View();
    EXPECT_TRUE(kstest::MatchesGolden("effect_explosion", px.data(), kEffectsW, kEffectsH));
}

TEST_F(EffectsTest, FlightBetweenLocationsTakesItsStepCountAndExplodesAtTheEnd)
{
    // 8 cells along x: 176 pixels each way, 248.9 long; speed 5 -> 20 pixels
    // a step: n = 12, 13 updates.
    Receive(Effect(0, 0, 0, kBolt, 5, 0, 1, 28, 32, 36, 32));
    ASSERT_EQ(Effects().size(), 1u);
    CMissileGump* bolt = Effects()[0];
    EXPECT_EQ(bolt->updatesLeft, 13);
    for (int i = 0; i < 12; ++i)
        CGumpManager::Update();
    EXPECT_EQ(Effects().size(), 1u);
    EXPECT_EQ(bolt->drawItem->locX, 36 - 1); // 8 cells in 12 steps, truncated
    CGumpManager::Update();
    ASSERT_EQ(Effects().size(), 1u);
    // A flight to a location ends in kExplosionArt, one to a mobile in kHitExplosionArt.
    EXPECT_EQ(Effects()[0]->ShownArt(), CMissileGump::kExplosionArt);
    EXPECT_EQ(Effects()[0]->drawItem->locX, 36);

    // Too close for one step: ends at its first update.
    while (CGumpManager::gumpList)
        delete CGumpManager::gumpList;
    // Start and end are the same cell, so the distance is 0, and with no explosion asked for
    // nothing may remain.
    Receive(Effect(0, 0, 0, kBolt, 5, 0, 0, 30, 32, 30, 32));
    ASSERT_EQ(Effects().size(), 1u);
    CGumpManager::Update();
    EXPECT_TRUE(Effects().empty());
}

TEST_F(EffectsTest, FixedEffectOnAMobileWidensItsBoxAndLeavesWithIt)
{
    CMobile* m = Mobile(kCaster, 32, 32);
    const Rect before = m->box;
    Receive(Effect(3, kCaster, 0, CMissileGump::kExplosionArt, 10, 4, 0));
    ASSERT_EQ(Effects().size(), 1u);
    EXPECT_EQ(m->effects, Effects()[0]);
    // An effect on a mobile has no draw item of its own: it hangs in the mobile's effects list and
    // is drawn with it, which is why the box must grow to the art's width of 24.
    EXPECT_EQ(Effects()[0]->drawItem, nullptr);
    EXPECT_GE(m->box.width(), 24);
    EXPECT_LT(m->box.left, before.left);
    for (int i = 0; i < 4; ++i)
        CGumpManager::Update();
    EXPECT_TRUE(Effects().empty());
    EXPECT_EQ(m->effects, nullptr);

    // A mobile that goes takes its effects' hold on it along.
    Receive(Effect(3, kCaster, 0, CMissileGump::kExplosionArt, 10, 50, 0));
    // A flight from a place to the mobile, so that both ways of holding on to a mobile are tried:
    // being attached to it and aiming at it.
    Receive(Effect(0, 0, kCaster, kBolt, 1, 0, 0, 20, 20));
    ASSERT_EQ(Effects().size(), 2u);
    m->Release();
    // Releasing the mobile clears the target at once, but the effects themselves stay until the
    // next update finds the target gone and ends them.
    for (CMissileGump* e : Effects())
        EXPECT_EQ(e->target.Get(), nullptr);
    CGumpManager::Update();
    EXPECT_TRUE(Effects().empty());
}

TEST_F(EffectsTest, KindsBeyondThreeAndEffectsWithoutTheirMobileShowNothing)
{
    Receive(Effect(4, 0, 0, kBolt, 5, 5, 0));
    Receive(Effect(1, 0x99, 0, kBolt, 5, 5, 0)); // lightning on nobody
    Receive(Effect(3, 0, 0, kBolt, 5, 5, 0));
    EXPECT_TRUE(Effects().empty());
}

TEST_F(EffectsTest, LightningShowsSixFramesOfItsArtAndEnds)
{
    Mobile(kCaster, 32, 32);
    Receive(Effect(1, kCaster, 0, 0, 0, 0, 0));
    ASSERT_EQ(Effects().size(), 1u);
    CMissileGump* bolt = Effects()[0];
    // Lightning takes its frames from the gump arts, not from the item arts, so the art number
    // sent with it is 0.
    EXPECT_TRUE(bolt->gumpArt);
    for (int i = 0; i < CMissileGump::kLightningFrames - 1; ++i) {
        EXPECT_GE(bolt->ShownArt(), 20000);
        EXPECT_LE(bolt->ShownArt(), 20009);
        CGumpManager::Update();
        ASSERT_EQ(Effects().size(), 1u);
    }
    CGumpManager::Update();
    EXPECT_TRUE(Effects().empty());
}

TEST_F(EffectsTest, AFlightFromBeyondTheSixteenBitCellsIsFiledWithoutOverflow)
{
    // Packet locations are 16-bit unsigned; the draw list's cells are signed.
    Receive(Effect(0, 0, 0, kBolt, 10, 30, 0, 40000, 65535, 32, 32));
    const std::vector<CMissileGump*> effects = Effects();
    ASSERT_EQ(effects.size(), 1u);
    ASSERT_NE(effects[0]->drawItem, nullptr);
    // 40000 becomes 40000 - 65536 = -25536 and 65535 becomes -1.
    EXPECT_EQ(effects[0]->drawItem->locX, static_cast<int16_t>(40000));
    EXPECT_EQ(effects[0]->drawItem->locY, static_cast<int16_t>(65535));
}

TEST_F(EffectsTest, ScrollingShiftsEffectsAndAJumpDeletesThem)
{
    Receive(Effect(2, 0, 0, kBolt, 10, 30, 0, 32, 32));
    Receive(Effect(2, 0, 0, kBolt, 10, 30, 0, 33, 32));
    ASSERT_EQ(Effects().size(), 2u);
    const int x0 = Effects()[0]->x, y0 = Effects()[0]->y;
    ShiftAllEffects(-22, 11);
    EXPECT_EQ(Effects()[0]->x, x0 - 22);
    EXPECT_EQ(Effects()[0]->y, y0 + 11);
    // Moving the centre eight cells at once counts as a jump, and the effects are deleted instead
    // of shifted.
    player->RemoveFromWorld();
    player->AddToWorld(40, 40, 0);
    MapManager::SetCenter(40, 40, 0, 0);
    EXPECT_TRUE(Effects().empty());
}

// A window that counts the times it is asked whether it is an effect.
class CountingWindow : public CGump {
public:
    // Answers no, so Effects() passes it over, but that walk counts as well: the counter has to be
    // reset after the last call to Effects() and before the step to be measured.
    int IsMissileGump() override
    {
        ++asked;
        return 0;
    }
    static inline int asked = 0;
};

// Scrolling and a jump find the effects without a walk of the windows.
TEST_F(EffectsTest, ScrollingAndAJumpLookAtTheEffectsAlone)
{
    for (int i = 0; i < 40; ++i)
        (new CountingWindow)->AddGump(nullptr);
    Receive(Effect(2, 0, 0, kBolt, 10, 30, 0, 32, 32));
    Receive(Effect(2, 0, 0, kBolt, 10, 30, 0, 33, 32));
    ASSERT_EQ(Effects().size(), 2u);
    const int x0 = Effects()[0]->x, x1 = Effects()[1]->x;
    CountingWindow::asked = 0;
    ShiftAllEffects(-22, 11);
    EXPECT_EQ(CountingWindow::asked, 0);
    EXPECT_EQ(Effects()[0]->x, x0 - 22);
    EXPECT_EQ(Effects()[1]->x, x1 - 22);
    CountingWindow::asked = 0;
    player->RemoveFromWorld();
    player->AddToWorld(40, 40, 0);
    MapManager::SetCenter(40, 40, 0, 0);
    // Read before the next call to Effects(), which asks all 40 windows itself.
    const int askedByTheJump = CountingWindow::asked;
    EXPECT_TRUE(Effects().empty());
    int windows = 0;
    for (CGump* g = CGumpManager::gumpList; g; g = g->next)
        ++windows;
    EXPECT_EQ(windows, 40);
    EXPECT_EQ(askedByTheJump, 0);
}

TEST_F(EffectsTest, BouncingFixedEffectRunsItsFramesThereAndBack)
{
    // quality 3, speed 10: a new frame every update.
    Receive(Effect(2, 0, 0, CMissileGump::kExplosionArt, 10, 0, 0, 32, 32));
    ASSERT_EQ(Effects().size(), 1u);
    CMissileGump* e = Effects()[0];
    // Set by hand on the live gump. The frames turn round at both ends without showing the end
    // frame twice, as in 0, 1, 2, 1, 0.
    e->bounce = 1;
    std::vector<int> shown{e->ShownArt() - CMissileGump::kExplosionArt};
    for (int i = 0; i < 6; ++i) {
        CGumpManager::Update();
        shown.push_back(e->ShownArt() - CMissileGump::kExplosionArt);
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 1, 0, 1, 2}));
}

// ---- sequences ----

ServerPacket Sequence(int b) { return ServerPacket(0x7B).u8(b); }

// The u16 after the frames asks for one run, and the last byte is the delay, 0 here.
ServerPacket Animation(uint32_t serial, int action, int frames)
{
    return ServerPacket(0x6E).u32(serial).u16(action).u16(frames).u16(1).u8(0).u8(0).u8(0);
}

ServerPacket Sound(int id) { return ServerPacket(0x54).u8(1).u16(id).u16(0).u16(32).u16(32).u16(0); }

TEST_F(EffectsTest, SequencePlaysEffectThenAnimationThenSoundInTurn)
{
    CMobile* m = Mobile(kCaster, 32, 32);
    // A sequence packet with 0 opens a recording: the effect, animation and sound packets that
    // follow are stored and show nothing. Any other number ends the recording and plays it that
    // many times.
    Receive(Sequence(0));
    Receive(Effect(2, 0, 0, kBolt, 10, 3, 0, 31, 32));
    Receive(Animation(kCaster, 12, 2));
    Receive(Sound(77));
    ASSERT_NE(CSequence::current, nullptr);
    ASSERT_EQ(CSequence::current->Records().size(), 3u);
    EXPECT_EQ(CSequence::current->Records()[1].type, CSequence::kAnimationRecord);
    EXPECT_TRUE(Effects().empty());
    EXPECT_FALSE(m->animating);
    // The count runs on from earlier tests, so only its growth is compared.
    const int sounds = SoundManager::RequestCount();

    Receive(Sequence(1));
    // The effect first; the animation waits for its end.
    ASSERT_EQ(Effects().size(), 1u);
    EXPECT_FALSE(m->animating);
    for (int i = 0; i < 2; ++i) {
        CGumpManager::Update();
        EXPECT_EQ(Effects().size(), 1u);
        EXPECT_FALSE(m->animating);
    }
    CGumpManager::Update(); // duration 3: the effect ends, the animation starts
    EXPECT_TRUE(Effects().empty());
    EXPECT_TRUE(m->animating);
    EXPECT_EQ(m->action, 12);
    EXPECT_EQ(SoundManager::RequestCount(), sounds);
    // Two frames, each shown for delay + 2 drawn frames (the animation steps
    // once per frame shown); the sound follows its end.
    int updates = 0;
    while (m->animating && updates < 20) {
        CGumpManager::Update();
        UpdateAnimatingObjects();
        ++updates;
        if (m->animating) {
            EXPECT_EQ(SoundManager::RequestCount(), sounds);
        }
    }
    EXPECT_FALSE(m->animating);
    // Two frames of 0 + 2 drawn frames each.
    EXPECT_EQ(updates, 4);
    EXPECT_EQ(SoundManager::RequestCount(), sounds + 1);
    EXPECT_EQ(SoundManager::LastRequest().sound, 77);
    EXPECT_EQ(CSequence::current, nullptr); // played once and deleted
}

TEST_F(EffectsTest, SequenceSkipsAMobileThatWentAndDeletesAnEmptyOne)
{
    CMobile* m = Mobile(kCaster, 32, 32);
    Receive(Sequence(0));
    Receive(Effect(3, kCaster, 0, kBolt, 10, 5, 0));
    Receive(Sound(12));
    Receive(Sound(13));
    m->Release();
    const int sounds = SoundManager::RequestCount();
    Receive(Sequence(3));
    // No effect: each pass goes straight to its two sounds.
    EXPECT_TRUE(Effects().empty());
    // Three passes with two sounds each.
    EXPECT_EQ(SoundManager::RequestCount(), sounds + 6);
    EXPECT_EQ(CSequence::current, nullptr);

    Receive(Sequence(0));
    ASSERT_NE(CSequence::current, nullptr);
    // Nothing was recorded, so asking for two passes only deletes the sequence.
    Receive(Sequence(2));
    EXPECT_EQ(CSequence::current, nullptr);
    EXPECT_EQ(SoundManager::RequestCount(), sounds + 6);
}

TEST_F(EffectsTest, SequenceOfHuedLightningKeepsItsHue)
{
    Mobile(kCaster, 32, 32);
    Receive(Sequence(0));
    // The hued packet has the layout of 0x70 with two 32-bit values added at the end, the hue and
    // the render mode. Both must survive being recorded and played later.
    ServerPacket hued(0xC0);
    hued.u8(1).u32(kCaster).u32(0).u16(0).u16(0).u16(0).u8(0).u16(0).u16(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0)
        .u8(0).u32(33).u32(2);
    Receive(hued);
    Receive(Sequence(1));
    ASSERT_EQ(Effects().size(), 1u);
    EXPECT_EQ(Effects()[0]->kind, CMissileGump::kLightning);
    EXPECT_EQ(Effects()[0]->hue, 33);
    EXPECT_EQ(Effects()[0]->renderMode, 2);
}

// A server that piles up effects meets the bounds where effects are made:
// past them the new ones are refused, with one report line for each run.
TEST_F(EffectsTest, EffectsPastTheirBoundsAreRefused)
{
    CMobile* m = Mobile(kCaster, 32, 32);
    kstest::ReportCapture reports;
    for (int i = 0; i < bounds::kEffectsOnMobile + 4; ++i)
        Receive(Effect(3, kCaster, 0, CMissileGump::kExplosionArt, 10, 0, 0)); // 256 updates each
    int on = 0;
    for (const CMissileGump* e = m->effects; e; e = e->nextOnMobile)
        ++on;
    EXPECT_EQ(on, bounds::kEffectsOnMobile);
    EXPECT_EQ(reports.count("more than 16 effects on one mobile"), 1);

    // 16 effects are already there, so 496 of these 512 fit and 16 are refused. Half of them are
    // lightning on a mobile that is at its own bound; the total can only reach 512 if lightning
    // does not count against that bound.
    for (int i = 0; i < bounds::kEffects; ++i) // at places, and lightning on the mobile
        Receive(Effect(i % 2 ? 2 : 1, kCaster, 0, kBolt, 10, 0, 0, 30 + i % 5, 30 + i % 7));
    EXPECT_EQ(static_cast<int>(Effects().size()), bounds::kEffects);
    EXPECT_EQ(CMissileGump::Count(), bounds::kEffects);
    EXPECT_EQ(reports.count("more than 512 effects"), 1);

    // One ends: the next is shown, and the run of refusals is counted.
    delete Effects().back();
    Receive(Effect(2, 0, 0, kBolt, 10, 0, 0, 31, 31));
    EXPECT_EQ(static_cast<int>(Effects().size()), bounds::kEffects);
    EXPECT_TRUE(reports.contains("effects were refused at the bound of 512"));
}

// Sequences that wait for ever (an effect of 256 updates, a long animation)
// are at most bounds::kSequences: past it the oldest is deleted, and neither
// its effect nor its mobile holds it any longer.
TEST_F(EffectsTest, PastTheBoundOnSequencesTheOldestGoes)
{
    CMobile* m = Mobile(kCaster, 32, 32);
    kstest::ReportCapture reports;
    // Counts the effects whose end would still carry a sequence on.
    auto waitingOn = [] {
        int n = 0;
        for (const CMissileGump* e : Effects())
            n += e->sequence != nullptr;
        return n;
    };
    for (int i = 0; i < bounds::kSequences + 4; ++i) {
        Receive(Sequence(0));
        Receive(Effect(2, 0, 0, kBolt, 10, 0, 0, 31, 32));
        Receive(Sequence(1));
    }
    // Deleting a sequence does not end its effect: all 20 are still showing, but the four oldest
    // have let go of theirs and will end without starting anything.
    EXPECT_EQ(static_cast<int>(Effects().size()), bounds::kSequences + 4);
    EXPECT_EQ(waitingOn(), bounds::kSequences);
    EXPECT_EQ(reports.count("more than 16 effect sequences"), 1);
    while (CGumpManager::gumpList) // each ends its sequence
        delete CGumpManager::gumpList;

    for (int i = 0; i < bounds::kSequences + 4; ++i) {
        Receive(Sequence(0));
        Receive(Animation(kCaster, 12, 30000));
        Receive(Sequence(1));
    }
    EXPECT_TRUE(m->animating);
    // The same bound seen from the mobile, which keeps a list of the sequences waiting for its
    // animation. A deleted one has to leave that list, or the end of the animation would reach
    // freed memory.
    EXPECT_EQ(static_cast<int>(m->sequences.size()), bounds::kSequences);
    for (CSequence* s : m->sequences)
        EXPECT_TRUE(CSequence::IsLive(s));
}

// A hue past the table's 3,000 (0x80000000 among them) draws with its first
// entry, as hue 1 does, at a place (unturned) and in flight (turned).
TEST_F(EffectsTest, AHueBeyondTheTableDrawsWithItsFirstEntry)
{
    // The hue table is global, so the two entries are copied here and put back at the end. Hue 1
    // is entry 0 and hue 2 is entry 1.
    const HueEntry first = HueManager::table[0], second = HueManager::table[1];
    for (uint16_t& c : HueManager::table[0].colours)
        c = 0x001F;
    for (uint16_t& c : HueManager::table[1].colours)
        c = 0x03E0;
    auto hued = [](int kind, uint32_t hue) {
        ServerPacket p(0xC0);
        p.u8(kind).u32(0).u32(0).u16(kBolt).u16(30).u16(32).u8(0).u16(34).u16(32).u8(0).u8(2).u8(30).u8(0).u8(0)
            .u8(0).u8(0).u32(hue).u32(0);
        return p;
    };
    const struct {
        const char* what;
        int kind;
    } cases[] = {{"at a place", 2}, {"in flight", 0}};
    for (const auto& c : cases) {
        auto picture = [&](uint32_t hue) {
            while (CGumpManager::gumpList)
                delete CGumpManager::gumpList;
            Receive(hued(c.kind, hue));
            EXPECT_EQ(Effects().size(), 1u) << c.what;
            if (c.kind == 0 && !Effects().empty()) {
                // Four cells along x run down and to the right on the screen, so the bolt must be
                // turned. This makes sure that the second case does go through the drawing of
                // turned art.
                EXPECT_NE(Effects()[0]->angle, 0) << c.what;
            }
            return View();
        };
        const std::vector<uint16_t> one = picture(1);
        EXPECT_GT(std::count(one.begin(), one.end(), uint16_t{0x001F}), 0) << c.what;
        // Shows that the hue does change the picture; without this the comparisons below would
        // prove nothing.
        EXPECT_NE(picture(2), one) << c.what;
        // 3001 is the first hue past the table. The other two have the top bit set and would be
        // negative as signed numbers, which a check of the upper end alone would let through.
        for (uint32_t beyond : {3001u, 0x80000000u, 0xFFFFFFFFu}) {
            EXPECT_EQ(picture(beyond), one) << c.what << " " << std::hex << beyond;
            EXPECT_EQ(Effects().empty() ? -1 : Effects()[0]->hue, 1) << c.what << " " << std::hex << beyond;
        }
    }
    HueManager::table[0] = first;
    HueManager::table[1] = second;
}

// A human seated on a chair, for the effects attached to it.
class SeatedEffectTest : public EffectsTest {
protected:
    static constexpr int kChair = 2863; // a seat for facing 2
    static constexpr int kHalo = 0x1100;

    // The extra arts, tiles and animations are set first and the base SetUp runs last, because it
    // builds the world from them.
    void SetUp() override
    {
        // The seated frames: a 12 x 40 figure, blue with a lighter head.
        std::vector<uint16_t> palette(256, 0);
        palette[1] = 0x0016;
        palette[2] = 0x5AB5;
        std::vector<uint8_t> figure(12 * 40, 1);
        for (int y = 0; y < 10; ++y)
            for (int x = 3; x < 9; ++x)
                figure[static_cast<size_t>(y * 12 + x)] = 2;
        const kstest::AnimFrameSpec frame = kstest::AnimFrameFromPixels(12, 40, 6, figure);
        // Facings 2 and 4 take their seated frame from action 4, facings 0 and 6 from action 25.
        for (int facing : {0, 2, 4, 6})
            world.anim.set(AnimIndex(400, (facing == 2 || facing == 4) ? 4 : 25, facing, nullptr),
                           kstest::AnimEntry(palette, {frame}));
        world.art.set(0x4000 + kChair, kstest::ItemArtFromPixels(24, 30, std::vector<uint16_t>(24 * 30, 0x4180)));
        world.tiles.item(kChair, {0, 0, 0, 0, 0, 0, 0, 0, "chair"});
        // A 64 x 20 yellow ring, wider than the seated figure's box.
        std::vector<uint16_t> ring(64 * 20, 0);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 64; ++x) {
                // The distance is scaled to an ellipse 32 pixels wide and 10 high on either side
                // of its centre, with its edge at 1. Keeping 0.55 to 1 leaves the middle open, so
                // the figure shows through.
                const double dx = (x - 31.5) / 32.0, dy = (y - 9.5) / 10.0;
                const double d = dx * dx + dy * dy;
                if (d <= 1.0 && d >= 0.55)
                    ring[static_cast<size_t>(y * 64 + x)] = 0x7FE0;
            }
        world.art.set(0x4000 + kHalo, kstest::ItemArtFromPixels(64, 20, ring));
        world.tiles.item(kHalo, {0, 0, 1, 0, 0, 0, 0, 0, "halo"});
        EffectsTest::SetUp();
    }
    CMobile* SeatedHuman()
    {
        CObj* chair = NewStaticObj(kChair);
        // The chair has to be there before the mobile moves to its cell, as that is what makes it
        // sit.
        chair->AddToWorld(32, 32, MapManager::GetCellZ(32, 32));
        CObjectManager::HandleMove(kCaster, 400, 0, 0, 32, 32, MapManager::GetCellZ(32, 32), 3, 0, 0);
        return static_cast<CMobile*>(CObjectManager::FindObject(kCaster));
    }
};

TEST_F(SeatedEffectTest, AnEffectOnASeatedHumanWidensItsBoxAndIsDrawnWithIt)
{
    CMobile* m = SeatedHuman();
    ASSERT_TRUE(m);
    ASSERT_TRUE(IsSeated(m));
    const Rect before = m->box;
    // A box as wide as the ring would not have to grow, and the checks below would show nothing.
    ASSERT_LT(before.width(), 64);
    const std::vector<uint16_t> plain = View();

    Receive(Effect(3, kCaster, 0, kHalo, 10, 50, 0));
    ASSERT_EQ(Effects().size(), 1u);
    ASSERT_EQ(m->effects, Effects()[0]);
    ASSERT_TRUE(IsSeated(m)) << "still seated";
    // The seated box takes in the ring: half the difference on each side.
    const int grow = (64 - before.width()) / 2;
    // A box 24 wide, for example, would grow by (64 - 24) / 2 = 20 on both sides. Growing evenly
    // keeps its centre, and with it the figure, in place.
    EXPECT_EQ(m->box.left, before.left - grow);
    EXPECT_EQ(m->box.right, before.right + grow);
    EXPECT_EQ(m->box.top, before.top);
    EXPECT_EQ(m->box.bottom, before.bottom);

    // The ring is drawn centred on the box, and nothing else changes.
    const std::vector<uint16_t> shown = View();
    const int cx = ((m->box.left + m->box.right) >> 1) - DrawManager::viewOffsetX;
    const int cy = ((m->box.top + m->box.bottom) >> 1) - DrawManager::viewOffsetY;
    const Rect ringBox{cx - 32, cy - 10, cx + 32, cy + 10};
    int ringPixels = 0, outside = 0;
    for (int y = 0; y < kEffectsH; ++y)
        for (int x = 0; x < kEffectsW; ++x) {
            const size_t i = static_cast<size_t>(y) * kEffectsW + x;
            if (shown[i] == plain[i])
                continue;
            // A pixel that changed outside the ring's 64 x 20 box means that the effect moved or
            // redrew something else. One that changed inside to another colour is not counted at
            // all.
            const bool in = x >= ringBox.left && x < ringBox.right && y >= ringBox.top && y < ringBox.bottom;
            if (!in)
                ++outside;
            else if (shown[i] == 0x7FE0)
                ++ringPixels;
        }
    // The ring covers about 450 pixels, so 100 leaves room for parts that are hidden.
    EXPECT_GT(ringPixels, 100);
    EXPECT_EQ(outside, 0);
    EXPECT_TRUE(kstest::MatchesGolden("effect_on_seated_human", shown.data(), kEffectsW, kEffectsH));

    // When the effect ends the seated figure is drawn as before.
    for (int i = 0; i < 50; ++i)
        CGumpManager::Update();
    EXPECT_TRUE(Effects().empty());
    EXPECT_EQ(m->box.left, before.left);
    // The whole view must match again, so the figure has not shifted and no part of the ring is
    // left behind.
    EXPECT_EQ(View(), plain);
}

} // namespace
