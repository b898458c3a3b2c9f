// Whatever the idle rest, what the server or the player changes reaches the
// screen on time: the program's main loop on a fake clock, a server on the
// far end of its connection, the world of a generated install in a window,
// and the presented pixels read back after every update.
#include "app/mainloop.h"
#include "app/update.h"
#include "app/winmain.h"
#include "app/wndproc.h"
#include "app/datastart.h"
#include "core/app.h"
#include "core/display.h"
#include "gumps/gump.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "os/clock.h"
#include "os/messages.h"
#include "os/window.h"
#include "render/drawitem.h"
#include "render/drawmgr.h"
#include "render/graphic.h"
#include "render/mobdraw.h"
#include "support/art_writer.h"
#include "support/anim_writer.h"
#include "support/animdata_writer.h"
#include "support/gumpart_writer.h"
#include "support/login_servers.h"
#include "support/net_app.h"
#include "support/program_runner.h"
#include "support/scene_client.h"
#include "support/scoped_env.h"
#include "support/server_packet.h"
#include "support/temp_dir.h"
#include "support/texmap_writer.h"
#include "support/wired_program.h"
#include "support/world_install.h"
#include "wire/clientsock.h"
#include "world/objects.h"
#include "world/objmgr.h"
#include "world/tiledata.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using kstest::SceneClient;
using kstest::ServerPacket;

constexpr uint32_t kPlayer = 0x0000A001;
constexpr uint32_t kWanderer = 0x0000A002;
constexpr uint32_t kChest = 0x4000A003;
constexpr uint32_t kCorpse = 0x4000A004;
constexpr int kChestArt = 230;
constexpr int kChestGump = 60;
constexpr uint32_t kFlame = 0x4000A005;
constexpr uint32_t kKeepsake = 0x4000A006; // in the chest
constexpr int kFlameArt = 240; // animated: kFlameArt, + 1, + 2
constexpr int kPlayerX = 20, kPlayerY = 20, kWandererX = 22, kWandererY = 19;

// An action of the figure whose frames each show a colour of their own, and
// a death whose falling frames show kFalling and whose last (the corpse's)
// kFallen.
constexpr int kAction = 10;
constexpr int kFrames = 4;
const uint16_t kFrameColours[kFrames] = {kstest::Rgb555(31, 0, 0), kstest::Rgb555(0, 31, 0),
                                          kstest::Rgb555(0, 0, 31), kstest::Rgb555(31, 31, 0)};
const uint16_t kFalling = kstest::Rgb555(31, 0, 31);
const uint16_t kFallen = kstest::Rgb555(0, 31, 31);
const uint16_t kChestColour = kstest::Rgb555(20, 10, 0);
const uint16_t kWindowColour = kstest::Rgb555(9, 27, 14);
const uint16_t kWalking = kstest::Rgb555(28, 14, 4), kStanding = kstest::Rgb555(4, 14, 28);
const uint16_t kFlameColours[3] = {kstest::Rgb555(31, 8, 0), kstest::Rgb555(31, 20, 0), kstest::Rgb555(31, 31, 8)};
constexpr int kFlameInterval = 4; // world updates a flame frame shows

// A solid 16 x 40 block of one colour, anchored at its feet.
kstest::AnimFrameSpec Block(uint16_t colour, std::vector<uint16_t>& palette)
{
    palette.push_back(colour);
    const uint8_t index = static_cast<uint8_t>(palette.size() - 1);
    return kstest::AnimFrameFromPixels(16, 40, 8, std::vector<uint8_t>(16 * 40, index));
}

void SetAction(kstest::IndexedFiles& anim, int action, const std::vector<uint16_t>& colours)
{
    std::vector<uint16_t> palette(1, 0);
    std::vector<std::optional<kstest::AnimFrameSpec>> frames;
    for (uint16_t c : colours)
        frames.push_back(Block(c, palette));
    palette.resize(256, 0);
    for (int dir = 0; dir < 8; ++dir) {
        bool mirror = false;
        const int index = AnimIndex(400, action, dir, &mirror);
        if (index >= 0 && !mirror)
            anim.set(index, kstest::AnimEntry(palette, frames));
    }
}

// The player moves the pointer to a point of the window: a native motion,
// read by the next pass.
void PushPointerMotion(int x, int y)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(os::MainNativeWindow());
    e.motion.x = x;
    e.motion.y = y;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// Wakes the cursor timer and waits, in real time, for its thread's next tick.
bool CursorTimerTicked()
{
    const uint32_t before = CursorTimerTickCount();
    WakeCursorTimer();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (CursorTimerTickCount() == before) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The middle of a drawable's picture on the screen.
void MiddleOf(const CDrawItem* item, int* x, int* y)
{
    *x = (item->box.left + item->box.right) / 2 - DrawManager::viewOffsetX + CApp::gameAreaX;
    *y = (item->box.top + item->box.bottom) / 2 - DrawManager::viewOffsetY + CApp::gameAreaY;
}

class OnTimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kstest::ResetNetworkGlobals();
        ResetUpdateForTesting(); // before the program's wiring sets its frame steps
        kstest::WorldInstall world;
        SetAction(world.anim, kAction, std::vector<uint16_t>(std::begin(kFrameColours), std::end(kFrameColours)));
        SetAction(world.anim, 21, {kFalling, kFalling, kFalling, kFalling, kFalling, kFallen});
        SetAction(world.anim, 0, std::vector<uint16_t>(10, kWalking));
        SetAction(world.anim, 4, std::vector<uint16_t>(4, kStanding));
        world.tiles.item(kFlameArt, {TileFlag::Animated, 0, 0, 0, 0, 0, 0, 10, "flame"});
        for (int i = 0; i < 3; ++i)
            world.art.set(0x4000 + kFlameArt + i,
                          kstest::ItemArtFromPixels(12, 20, std::vector<uint16_t>(12 * 20, kFlameColours[i])));
        world.tiles.item(kChestArt, {TileFlag::Container, 0, 0, 0, 0, 0, 0, 10, "chest"});
        world.art.set(0x4000 + kChestArt, kstest::ItemArtFromPixels(20, 16, std::vector<uint16_t>(20 * 16, kChestColour)));
        const std::string install = world.writeTo(m_dir, "install");
        kstest::IndexedFiles gumps;
        gumps.set(kChestGump, kstest::GumpArtFromPixels(60, 40, std::vector<uint16_t>(60 * 40, kWindowColour)),
                  kstest::GumpExtra(60, 40));
        gumps.writeTo(m_dir, "install/gumpidx.mul", "install/gumpart.mul");
        kstest::AnimEntrySpec flame;
        flame.frames = {0, 1, 2};
        flame.count = 3;
        flame.interval = kFlameInterval;
        m_dir.write("install/animdata.mul", kstest::AnimDataWriter().set(kFlameArt, flame).bytes(true));
        m_settings.Set(m_dir.write("settings", "ExePath=" + install + "kestrava\n"));

        ASSERT_TRUE(os::InitVideo());
        ASSERT_TRUE(os::CreateMainWindow("on time", 640, 480, MainWndProc));
        m_wired.emplace();
        StartWorldDataManagers();
        OpenWorldData();
        GraphicManager::setGameplayWindowPixelWidthAndHeight(640, 480);
        CApp::screenWidth = 640;
        CApp::screenHeight = 480;
        m_runner.emplace(std::initializer_list<kstest::ProgramRunner::RegisterHandlers>{RegisterPacketHandlers});
        m_runner->Start();

        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        m_peer = fds[1];
        ::fcntl(m_peer, F_SETFL, O_NONBLOCK);
        CApp::pClientSock->m_sock = fds[0];
        AppendConnectionRecord(NewConnectionRecord("shard", CApp::pClientSock));
        WatchPass();
        m_pacer.Reset(m_clock.tick());

        // The world entry, the wanderer and the chest, as a server sends them.
        SendBytes(kstest::LoginConfirmPacket(kPlayer, 400, kPlayerX, kPlayerY, 0, 4, 0));
        ServerPacket update(0x20);
        update.u32(kPlayer).u16(400).u8(0).u16(0).u8(0).u16(kPlayerX).u16(kPlayerY).u16(0).u8(4).u8(0);
        Send(ServerPacket(0x55));
        Send(update);
        Send(SceneClient::Mobile(kWanderer, 400, kWandererX, kWandererY, 0, 4));
        Send(SceneClient::Item(kChest, kChestArt, 0, kPlayerX + 1, kPlayerY + 2, 0));
        // Until everything stands still: the wanderer stands idle 2 s after it came.
        RunFor(3000);
        ASSERT_NE(CApp::inGame, 0);
        ASSERT_NE(CObjectManager::FindMobile(kWanderer), nullptr);
    }
    void TearDown() override
    {
        KillCursorTimer(); // the window's creation started it
        ::close(m_peer);
        m_runner.reset();
        kstest::ReleaseSceneWorld();
        m_wired.reset();
        os::ShutdownVideo();
    }

    // The program's pass, watched: after every update the test reads what
    // the window shows; a packet waiting for its time is sent when the pass
    // would sleep past it, as the server's traffic would end the sleep then.
    void WatchPass()
    {
        m_pass = ProgramMainLoopPass();
        auto update = m_pass.update;
        m_pass.update = [this, update](int skipDrawing) {
            update(skipDrawing);
            const bool tier = CApp::lastTier76 == CApp::frameTick;
            if (tier)
                m_tiers.push_back(m_clock.tick());
            Look();
            if (tier && m_onRest && FrameRestMs(m_clock.tick()) > CApp::frameInterval)
                std::exchange(m_onRest, nullptr)(m_clock.tick());
        };
        auto rest = m_pass.restMs;
        m_pass.restMs = [this, rest] {
            const uint32_t r = rest();
            const uint32_t now = m_clock.tick();
            const uint32_t sleep = std::max(r, m_pacer.UntilDue(now, CApp::frameInterval));
            if (m_event && static_cast<int32_t>(now + sleep - m_event->at) >= 0) {
                const Event e = *std::exchange(m_event, std::nullopt);
                if (Before(now, e.at))
                    m_clock.set(e.at);
                e.act();
            }
            return r;
        };
    }
    void SendBytes(const std::vector<uint8_t>& b)
    {
        ASSERT_EQ(::write(m_peer, b.data(), b.size()), static_cast<ssize_t>(b.size()));
    }
    void Send(const ServerPacket& p) { SendBytes(p.bytes()); }
    // What the server or the player does at the tick: when the pass would
    // sleep past it, the clock goes there and it is done, as traffic or a
    // message ends the sleep then.
    void At(uint32_t tick, std::function<void()> act) { m_event = Event{tick, std::move(act)}; }
    void SendAt(uint32_t tick, const ServerPacket& p)
    {
        At(tick, [this, p] { Send(p); });
    }
    void Pass()
    {
        int code = 0;
        ASSERT_TRUE(RunMainLoopPass(m_pass, m_pacer, CApp::frameInterval, false, &code));
        uint8_t got[4096];
        for (ssize_t n; (n = ::read(m_peer, got, sizeof got)) > 0;)
            m_received.insert(m_received.end(), got, got + n);
    }
    void RunFor(uint32_t ms)
    {
        const uint32_t until = m_clock.tick() + ms;
        for (int i = 0; i < 10000 && Before(m_clock.tick(), until); ++i)
            Pass();
    }
    // Runs the loop until the window shows `colour` at the point; the tick it
    // showed it at, or nothing by `until`.
    std::optional<uint32_t> RunUntilShown(int x, int y, uint16_t colour, uint32_t until)
    {
        m_probe = {x, y};
        m_probeColour = colour;
        m_shownAt.reset();
        for (int i = 0; i < 10000 && !m_shownAt && Before(m_clock.tick(), until); ++i)
            Pass();
        m_probe.reset();
        return m_shownAt;
    }
    // What the window shows at the probe, after each update.
    void Look()
    {
        if (m_afterUpdate)
            m_afterUpdate();
        if (!m_probe && !m_watchChanges)
            return;
        std::vector<uint32_t> shown;
        int w = 0, h = 0;
        if (!ReadPresentedPixels(shown, &w, &h))
            return;
        if (m_probe && !m_shownAt && Colour(shown, w, h, m_probe->first, m_probe->second) == m_probeColour)
            m_shownAt = m_clock.tick();
        if (m_watchChanges) {
            if (!m_lastShown.empty() && shown != m_lastShown && !m_changedAt)
                m_changedAt = m_clock.tick();
            m_lastShown = std::move(shown);
        }
    }
    // Whether tick a comes before b (the tick count wraps).
    static bool Before(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }
    static uint16_t Colour(const std::vector<uint32_t>& shown, int w, int h, int x, int y)
    {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return 0xFFFF;
        const uint32_t p = shown[static_cast<size_t>(y) * w + x];
        return static_cast<uint16_t>((p >> 19 & 31) << 10 | (p >> 11 & 31) << 5 | (p >> 3 & 31));
    }
    static uint16_t ShownAt(int x, int y)
    {
        std::vector<uint32_t> shown;
        int w = 0, h = 0;
        return ReadPresentedPixels(shown, &w, &h) ? Colour(shown, w, h, x, y) : 0xFFFF;
    }
    // Runs the loop to its next update of the world's tier after which the
    // updates rest, and calls `then` with its tick.
    void AtTheNextRest(std::function<void(uint32_t)> then)
    {
        m_onRest = std::move(then);
        for (int i = 0; i < 2000 && m_onRest; ++i)
            Pass();
        ASSERT_FALSE(m_onRest) << "the updates never rested";
    }
    // A point on the standing wanderer's body (its box also holds the shadow
    // on the right), which every frame of the block animations covers.
    void WandererPoint(int* x, int* y) const
    {
        const CMobile* m = CObjectManager::FindMobile(kWanderer);
        ASSERT_NE(m, nullptr);
        MiddleOf(m, x, y);
        *x = m->box.left + 6 - DrawManager::viewOffsetX + CApp::gameAreaX;
    }

    struct Event {
        uint32_t at;
        std::function<void()> act;
    };
    // One update interval and one frame: the longest a change waits.
    static constexpr uint32_t kOnTimeMs = 76 + 50;

    kstest::TempDir m_dir;
    kstest::ScopedEnv m_settings{"KS_SETTINGS_FILE"};
    os::FakeClock m_clock{200000};
    std::optional<kstest::WiredProgram> m_wired;
    std::vector<uint8_t> m_received; // what the client sent
    std::optional<kstest::ProgramRunner> m_runner;
    int m_peer = -1;
    MainLoopPass m_pass;
    FramePacer m_pacer;
    std::optional<Event> m_event;
    std::function<void(uint32_t)> m_onRest;
    std::vector<uint32_t> m_tiers; // the ticks of the updates that ran the world's tier
    std::optional<std::pair<int, int>> m_probe;
    uint16_t m_probeColour = 0;
    std::optional<uint32_t> m_shownAt;
    bool m_watchChanges = false;
    std::function<void()> m_afterUpdate; // what a test reads after each update
    std::vector<uint32_t> m_lastShown;
    std::optional<uint32_t> m_changedAt;
};

// A move the server sends 10, 40 or 70 ms after the updates began to rest
// (with the last frame drawn or left undrawn) is on the screen within an
// update interval and a frame.
TEST_F(OnTimeTest, AMoveJustAfterTheUpdatesBeginToRestIsShownAtOnce)
{
    int x = kWandererX;
    for (const uint32_t after : {10u, 40u, 70u}) {
        SCOPED_TRACE(after);
        RunFor(2500); // the last move's mobile stands idle
        uint32_t arrival = 0;
        ++x;
        const ServerPacket move = SceneClient::Move(kWanderer, 400, x, kWandererY, 0, 2);
        AtTheNextRest([&](uint32_t undrawn) {
            arrival = undrawn + after;
            SendAt(arrival, move);
            m_watchChanges = true;
            m_lastShown.clear();
            m_changedAt.reset();
            Look();
        });
        for (int i = 0; i < 1000 && !m_changedAt && Before(m_clock.tick(), arrival + 2000); ++i)
            Pass();
        m_watchChanges = false;
        ASSERT_TRUE(m_changedAt) << "the move was never shown";
        EXPECT_LE(*m_changedAt - arrival, kOnTimeMs) << "shown " << *m_changedAt - arrival << " ms after it came";
        const CMobile* wanderer = CObjectManager::FindMobile(kWanderer);
        ASSERT_NE(wanderer, nullptr);
        EXPECT_EQ(wanderer->locX, x);
    }
}

// An animation of 0x6E shows each frame for its delay + 2 updates of the
// world's tier, at the tier's pace, and the mobile stands again on time.
TEST_F(OnTimeTest, AnAnimationShowsEachFrameForItsUpdatesAndEndsOnTime)
{
    for (const int delay : {1, 3}) {
        SCOPED_TRACE(delay);
        RunFor(1500);
        int x = 0, y = 0;
        WandererPoint(&x, &y);
        const uint16_t standing = ShownAt(x, y);
        ASSERT_NE(standing, kFrameColours[0]);
        uint32_t arrival = 0;
        ServerPacket animation(0x6E);
        animation.u32(kWanderer).u16(kAction).u16(kFrames).u16(1).u8(0).u8(0).u8(static_cast<uint32_t>(delay));
        AtTheNextRest([&](uint32_t undrawn) {
            arrival = undrawn + 20;
            SendAt(arrival, animation);
        });
        m_tiers.clear();
        std::vector<uint32_t> shownAt;
        for (uint16_t colour : kFrameColours) {
            const std::optional<uint32_t> at = RunUntilShown(x, y, colour, arrival + 20000);
            ASSERT_TRUE(at) << "frame " << shownAt.size() << " was never shown";
            shownAt.push_back(*at);
        }
        const std::optional<uint32_t> stood = RunUntilShown(x, y, standing, arrival + 20000);
        ASSERT_TRUE(stood);
        shownAt.push_back(*stood);

        EXPECT_LE(shownAt[0] - arrival, kOnTimeMs) << "the first frame";
        const uint32_t passes = static_cast<uint32_t>(delay) + 2;
        for (size_t i = 1; i < shownAt.size(); ++i) {
            SCOPED_TRACE(i);
            // The updates of the world's tier that showed frame i - 1.
            int tiers = 0;
            for (uint32_t t : m_tiers)
                tiers += static_cast<int32_t>(t - shownAt[i - 1]) >= 0 && static_cast<int32_t>(t - shownAt[i]) < 0;
            EXPECT_EQ(tiers, static_cast<int>(passes));
            // With the main loop's 50 ms frames the tier runs every 100 ms.
            EXPECT_LE(shownAt[i] - shownAt[i - 1], passes * 100) << "the frame showed for too long";
        }
    }
}

// A mobile that stopped stands idle 2 s after its last change, on time.
TEST_F(OnTimeTest, AMobileStandsIdleOnTime)
{
    // Looked up at each use: the passes handle the server's packets.
    const auto wanderer = [] { return CObjectManager::FindMobile(kWanderer); };
    ASSERT_NE(wanderer(), nullptr);
    AtTheNextRest([&](uint32_t resting) {
        SendAt(resting + 30, SceneClient::Move(kWanderer, 400, kWandererX, kWandererY + 1, 0, 4));
    });
    for (int i = 0; i < 1000 && wanderer() &&
                    (wanderer()->locY != kWandererY + 1 || wanderer()->framesLeft > 0 || wanderer()->pendingCount > 0);
         ++i)
        Pass();
    ASSERT_NE(wanderer(), nullptr);
    ASSERT_EQ(wanderer()->locY, kWandererY + 1);
    const uint32_t lastChange = wanderer()->lastChange; // the step's last frame
    int x = 0, y = 0;
    WandererPoint(&x, &y);
    ASSERT_TRUE(RunUntilShown(x, y, kWalking, m_clock.tick() + 500)) << "the step's end";
    // Something else changes on the screen in between.
    SendAt(lastChange + 450, SceneClient::Item(kChest + 10, kChestArt, 0, kPlayerX - 1, kPlayerY + 2, 0));
    const std::optional<uint32_t> stood = RunUntilShown(x, y, kStanding, m_clock.tick() + 5000);
    ASSERT_TRUE(stood);
    ASSERT_NE(wanderer(), nullptr);
    EXPECT_EQ(wanderer()->lastChange, lastChange);
    EXPECT_GE(*stood - lastChange, 2000u);
    EXPECT_LE(*stood - lastChange, 2000u + kOnTimeMs) << "stood " << *stood - lastChange << " ms after its last change";
    EXPECT_NE(CObjectManager::FindObject(kChest + 10), nullptr);
}

// An animated item's frames change every few world updates, at the updates'
// pace.
TEST_F(OnTimeTest, AnAnimatedItemsFramesChangeAtTheUpdatesPace)
{
    Send(SceneClient::Item(kFlame, kFlameArt, 0, kPlayerX - 2, kPlayerY, 0));
    RunFor(500);
    const CObj* flame = CObjectManager::FindObject(kFlame);
    ASSERT_NE(flame, nullptr);
    int x = 0, y = 0;
    MiddleOf(flame, &x, &y);
    std::vector<uint32_t> shownAt;
    for (int round = 0; round < 2; ++round)
        for (uint16_t colour : kFlameColours) {
            const std::optional<uint32_t> at = RunUntilShown(x, y, colour, m_clock.tick() + 5000);
            ASSERT_TRUE(at) << "a frame of the flame was never shown";
            shownAt.push_back(*at);
        }
    for (size_t i = 1; i < shownAt.size(); ++i)
        EXPECT_LE(shownAt[i] - shownAt[i - 1], kFlameInterval * 100u + 50) << "frame " << i;
}

// A mobile's death fall becomes its corpse when the fall's frames are over.
TEST_F(OnTimeTest, ADeathFallBecomesItsCorpseOnTime)
{
    int x = 0, y = 0;
    WandererPoint(&x, &y);
    Send(SceneClient::Item(kCorpse, 0x2006, 400, kWandererX, kWandererY, 0));
    RunFor(500);
    uint32_t arrival = 0;
    ServerPacket death(0xAF);
    death.u32(kWanderer).u32(kCorpse).u32(0);
    AtTheNextRest([&](uint32_t undrawn) {
        arrival = undrawn + 30;
        SendAt(arrival, death);
    });
    const std::optional<uint32_t> falling = RunUntilShown(x, y, kFalling, arrival + 20000);
    ASSERT_TRUE(falling);
    EXPECT_LE(*falling - arrival, kOnTimeMs);
    const CObj* corpse = CObjectManager::FindObject(kCorpse);
    ASSERT_NE(corpse, nullptr);
    int cx = 0, cy = 0;
    MiddleOf(corpse, &cx, &cy);
    const std::optional<uint32_t> fallen = RunUntilShown(cx, cy, kFallen, arrival + 20000);
    ASSERT_TRUE(fallen) << "the corpse was never shown";
    EXPECT_EQ(CObjectManager::FindMobile(kWanderer), nullptr);
    // Five frames of two updates each, then the update that draws the corpse.
    EXPECT_LE(*fallen - *falling, (5 * 2 + 1) * 100u) << "the fall lasted " << *fallen - *falling << " ms";
}

// The player double-clicks the chest the pointer rests on, while the
// updates rest, and the server's answer comes 210 ms later: the window it
// opens is on the screen within an update interval and a frame.
TEST_F(OnTimeTest, ADoubleClicksAnswerOpensItsWindowAtOnce)
{
    const CObj* chest = CObjectManager::FindObject(kChest);
    ASSERT_NE(chest, nullptr);
    int x = 0, y = 0;
    MiddleOf(chest, &x, &y);
    ASSERT_EQ(ShownAt(x, y), kChestColour);
    // The pointer rests on the chest until its popup help is over.
    MouseManager::SetCursorPos(x, y);
    os::PostMessage(os::msg::MouseMove, 0, os::MakeLParam(x, y));
    RunFor(3500);
    ServerPacket open(0x24);
    open.u32(kChest).u16(kChestGump);
    uint32_t arrival = 0;
    AtTheNextRest([&](uint32_t resting) {
        At(resting + 80, [&, x, y] {
            for (uint32_t id : {os::msg::LButtonDown, os::msg::LButtonUp, os::msg::LButtonDown, os::msg::LButtonUp})
                os::PostMessage(id, 0, os::MakeLParam(x, y));
            arrival = m_clock.tick() + 210;
            SendAt(arrival, open);
        });
    });
    m_received.clear();
    // After each update: the window, once open, and when it first showed.
    CGump* window = nullptr;
    std::optional<uint32_t> shown;
    m_afterUpdate = [&] {
        for (CGump* g = CGumpManager::gumpList; g && !window; g = g->next)
            if (g->IsContainerGump())
                window = g;
        if (!window || shown || !CGumpManager::IsLive(window))
            return;
        int wx = window->width / 2, wy = window->height / 2;
        window->GumpToScreenCoords(&wx, &wy);
        if (ShownAt(wx, wy) == kWindowColour)
            shown = m_clock.tick();
    };
    for (int i = 0; i < 1000 && !shown && (!arrival || Before(m_clock.tick(), arrival + 3000)); ++i)
        Pass();
    m_afterUpdate = nullptr;
    ASSERT_NE(window, nullptr) << "no window opened";
    const uint8_t use[] = {0x06, kChest >> 24, kChest >> 16 & 0xFF, kChest >> 8 & 0xFF, kChest & 0xFF};
    EXPECT_NE(std::search(m_received.begin(), m_received.end(), std::begin(use), std::end(use)), m_received.end())
        << "the double click asked to use the chest";
    ASSERT_TRUE(shown) << "the window was never shown";
    EXPECT_LE(*shown - arrival, kOnTimeMs) << "shown " << *shown - arrival << " ms after the answer";
}

// A single click on an item in an open window asks the server what it is
// once the double-click time is over, while the updates rest.
TEST_F(OnTimeTest, ASingleClickInAWindowActsWhenTheDoubleClickTimeIsOver)
{
    ServerPacket open(0x24);
    open.u32(kChest).u16(kChestGump);
    Send(open);
    ServerPacket keepsake(0x25);
    keepsake.u32(kKeepsake).u16(kChestArt).u8(0).u16(1).u16(20).u16(12).u32(kChest).u16(0);
    Send(keepsake);
    RunFor(500);
    CGump* window = nullptr;
    for (CGump* g = CGumpManager::gumpList; g; g = g->next)
        if (g->IsContainerGump())
            window = g;
    ASSERT_NE(window, nullptr);
    int x = 20 + 10, y = 12 + 8; // the keepsake's middle
    window->GumpToScreenCoords(&x, &y);
    ASSERT_EQ(ShownAt(x, y), kChestColour) << "the keepsake in its window";
    // The pointer rests on it until its popup help is over. The program
    // takes it from the native pointer, as at its start: in the frame with
    // the software cursor and on the cursor timer's thread.
    ASSERT_TRUE(CursorTimerRunning());
    MouseManager::EnableSoftwareCursor(true);
    PushPointerMotion(x, y);
    RunFor(3500);
    int px = 0, py = 0;
    MouseManager::GetCursorPos(&px, &py);
    ASSERT_EQ(std::make_pair(px, py), std::make_pair(x, y)) << "the pointer on the keepsake";
    uint32_t clicked = 0;
    AtTheNextRest([&](uint32_t resting) {
        At(resting + 80, [&, x, y] {
            os::PostMessage(os::msg::LButtonDown, 0, os::MakeLParam(x, y));
            os::PostMessage(os::msg::LButtonUp, 0, os::MakeLParam(x, y));
            clicked = m_clock.tick();
            m_received.clear();
        });
    });
    const uint8_t look[] = {0x09, kKeepsake >> 24, kKeepsake >> 16 & 0xFF, kKeepsake >> 8 & 0xFF, kKeepsake & 0xFF};
    auto asked = [&] { return std::search(m_received.begin(), m_received.end(), std::begin(look), std::end(look)) != m_received.end(); };
    // Once the pass after the click's has taken it in, the cursor timer's
    // thread ticks while the click waits: whenever its ticks come, they must
    // not take the pointer off the window.
    int passesSinceClick = 0;
    for (int i = 0; i < 1000 && (!clicked || !asked()) && (!clicked || Before(m_clock.tick(), clicked + 3000)); ++i) {
        Pass();
        if (clicked && ++passesSinceClick == 2) {
            ASSERT_TRUE(CursorTimerTicked()) << "the cursor timer never ticked";
        }
    }
    ASSERT_TRUE(asked()) << "the single click never asked";
    const uint32_t after = m_clock.tick() - clicked;
    EXPECT_GT(after, static_cast<uint32_t>(MouseManager::kDoubleClickMs));
    EXPECT_LE(after, MouseManager::kDoubleClickMs + kOnTimeMs) << "asked " << after << " ms after the click";
}

} // namespace
