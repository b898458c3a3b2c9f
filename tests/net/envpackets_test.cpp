/*
 * Builds server packets by hand, passes them straight to the light, clock, music, sound, weather,
 * effect and sequence handlers, and checks what those leave in globals, request counters and the
 * gump list. The fixture puts a player in a one-map world and resets the shared static state
 * around each test, since a leftover recording or gump would change the next result. Sequences tie
 * the rest together: while one is recording, sounds and effects go into its records instead of
 * being requested, and the end packet plays them back. Playback then advances through
 * CGumpManager::Update.
 */
#include "net/envpackets.h"

#include "app/wiring_placement.h"
#include "gumps/gumpmgr.h"
#include "media/music.h"
#include "media/sound.h"
#include "wire/clientsock.h"
#include "wire/packet.h"
#include "render/drawmgr.h"
#include "gumps/effects.h"
#include "gumps/effectseq.h"
#include "render/lights.h"
#include "support/report_capture.h"
#include "support/server_packet.h"
#include "support/world_fixture.h"
#include "windows/radar.h"
#include "core/app.h"
#include "world/map.h"
#include "world/objects.h"
#include "world/objmgr.h"
#include "gumps/weather.h"
#include "app/linkregistry.h"
#include "app/wiring_motion.h"
#include "core/config.h"

#include <gtest/gtest.h>

namespace {

using kstest::ServerPacket;

constexpr uint32_t kPlayer = 0x0000BBBB;

// Calls the handler without going through the receive stream or the handler table, so the id byte
// in p does not choose what runs: the caller must pair the packet with its handler.
void Feed(void (*handler)(ReceivedPacket&), const ServerPacket& p)
{
    ReceivedPacket r = p.received();
    handler(r);
}

class EnvPacketsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WirePlacementLinks();
        world.load(kstest::MapWriter(1));
        MapManager::centerX = MapManager::centerY = 20;
        player = new CPlayerMobile(kPlayer, 400);
        CApp::pPlayer = player;
        CApp::playerSerial = kPlayer;
        player->AddToWorld(20, 20, 0);
        lightLevelGlobal = lightLevelPersonal = 0;
        configSettings().filterWeather = 0;
        WeatherManager::Clear();
        // Recording is static state that outlives a test. If it stayed set, the sound and effect
        // tests would add records where they expect requests.
        CSequence::recording = 0;
        CSequence::current = nullptr;
    }
    void TearDown() override
    {
        WeatherManager::Clear();
        delete CSequence::current;
        CSequence::recording = 0;
        // The head is read afresh on each pass because deleting a gump takes it off the list. This
        // also frees gumps the tests create and never delete, such as the radar.
        while (CGumpManager::gumpList)
            delete CGumpManager::gumpList;
        delete player;
        CApp::playerSerial = 0;
        ReleaseWorldList();
        for (CMobile* m = MobileListHead(); m; m = MobileListHead())
            m->Release();
        lightLevelGlobal = lightLevelPersonal = 0;
        ResetLinks();
    }
    // An unknown serial makes HandleMove create the object, which is then looked up by serial. The
    // cast holds only because these arguments make a mobile; the item in EffectEndsAreMobilesOnly
    // passes 1 as the fourth argument, not 0.
    CMobile* Mobile(uint32_t serial, int x, int y)
    {
        CObjectManager::HandleMove(serial, 400, 0, 0, x, y, 0, 0, 0, 0);
        return static_cast<CMobile*>(CObjectManager::FindObject(serial));
    }

    kstest::WorldFixture world;
    CPlayerMobile* player = nullptr;
};

TEST_F(EnvPacketsTest, GlobalLightChangesRedrawOnlyWhenTheLevelDiffers)
{
    auto* radar = new CRadarGump(0, 0, CRadarGump::kSmallArt);
    radar->AddGump(nullptr);
    // Take also clears the mark, so a mark found after the next packet must come from that packet
    // and not from the opening.
    ASSERT_TRUE(radar->imageMark.Take()) << "an opening leaves the image to the next frame";
    DrawManager::fullRedrawPending = 0;
    Feed(HandleGlobalLightPacket, ServerPacket(0x4F).u8(12));
    EXPECT_EQ(lightLevelGlobal, 12);
    EXPECT_TRUE(radar->imageMark.Take()) << "the radar's next frame rebuilds its image";
    // The same level 12 again: Marked must be false here, because the Take above already used up
    // the mark of the real change.
    Feed(HandleGlobalLightPacket, ServerPacket(0x4F).u8(12));
    EXPECT_FALSE(radar->imageMark.Marked());
    ServerPacket cut(0x4F);
    // Only the id byte is there, so no level can be read and the 12 from before must stay.
    ReceivedPacket r = MakeReceivedPacket(cut.bytes().data(), 1);
    HandleGlobalLightPacket(r);
    EXPECT_EQ(lightLevelGlobal, 12);
}

TEST_F(EnvPacketsTest, PersonalLightActsOnThePlayerOnly)
{
    Feed(HandlePersonalLightPacket, ServerPacket(0x4E).u32(kPlayer).u8(5));
    EXPECT_EQ(player->personalLight, 5);
    EXPECT_EQ(lightLevelPersonal, 5);
    // A mobile that exists but is not the player keeps its own level at 0, and the unknown serial
    // 0x999 is passed over. The global level is checked after both, so neither 9 may have replaced
    // the 5.
    CMobile* other = Mobile(0x44, 21, 21);
    Feed(HandlePersonalLightPacket, ServerPacket(0x4E).u32(0x44).u8(9));
    EXPECT_EQ(other->personalLight, 0);
    Feed(HandlePersonalLightPacket, ServerPacket(0x4E).u32(0x999).u8(9));
    EXPECT_EQ(lightLevelPersonal, 5);
}

TEST_F(EnvPacketsTest, GameTimeAndMusic)
{
    Feed(HandleGameTimePacket, ServerPacket(0x5B).u8(13).u8(45).u8(7));
    EXPECT_EQ(CApp::gameClockHour, 13);
    EXPECT_EQ(CApp::gameClockMinute, 45);
    EXPECT_EQ(CApp::gameClockSecond, 7);
    // Two different bytes show that the song number is read high byte first: swapped, it would
    // come out as 0x0201.
    Feed(HandlePlayMusicPacket, ServerPacket(0x6D).u16(0x0102));
    EXPECT_EQ(MusicManager::LastSongRequest(), 0x0102);
}

// Builds a sound packet whose position is x 30, y 31 and z 0xFFFE. The z is a signed 16-bit value,
// so the handler must turn it into -2 and not 65534.
ServerPacket Sound(int mode, int id)
{
    ServerPacket p(0x54);
    p.u8(mode).u16(id).u16(0).u16(30).u16(31).u16(0xFFFE);
    return p;
}

TEST_F(EnvPacketsTest, SoundModesAndTheHighestPositionedId)
{
    Feed(HandlePlaySoundPacket, Sound(0, 77));
    EXPECT_EQ(SoundManager::Ambient(), 77);
    // In mode 0 the id 0xFFFF stands for no ambient sound and is stored as 0.
    Feed(HandlePlaySoundPacket, Sound(0, 0xFFFF));
    EXPECT_EQ(SoundManager::Ambient(), 0);

    // The request count runs on across tests, so only differences from this value mean anything.
    // In mode 1 the id 655 adds nothing, while 654, the highest one accepted, adds one.
    const int before = SoundManager::RequestCount();
    Feed(HandlePlaySoundPacket, Sound(1, 655));
    EXPECT_EQ(SoundManager::RequestCount(), before);
    Feed(HandlePlaySoundPacket, Sound(1, 654));
    ASSERT_EQ(SoundManager::RequestCount(), before + 1);
    const SoundManager::Request& r = SoundManager::LastRequest();
    EXPECT_EQ(r.sound, 654);
    EXPECT_TRUE(r.positioned);
    EXPECT_EQ(r.at.x, 30);
    EXPECT_EQ(r.at.y, 31);
    EXPECT_EQ(r.at.z, -2);
    EXPECT_FLOAT_EQ(r.level, 1.0f);
}

TEST_F(EnvPacketsTest, WeatherValuesArePassedOn)
{
    Feed(HandleWeatherPacket, ServerPacket(0x65).u8(WeatherManager::kSnow).u8(40).u8(0xF6));
    EXPECT_EQ(WeatherManager::state, WeatherManager::kSnow);
    EXPECT_EQ(WeatherManager::targetCount, 40);
    // Clearing first makes the last check meaningful: without it the snow set above would still be
    // the state, whatever the cut packet did.
    WeatherManager::Clear();
    ServerPacket cut(0x65);
    cut.u8(0).u8(2).u8(3);
    // The length given is 3, one less than the bytes built, so the packet ends before its last
    // value and must leave the weather alone.
    ReceivedPacket r = MakeReceivedPacket(cut.bytes().data(), 3);
    HandleWeatherPacket(r);
    EXPECT_EQ(WeatherManager::state, WeatherManager::kNone);
}

// Writes the 27 body bytes that both effect packets share: kind, the two serials, graphic, start,
// end, then the timing and flag bytes. The start's z is 0xFF, a signed byte that reads as -1. The
// same packet is returned so that the hued form can append its two 32-bit values.
ServerPacket& EffectFields(ServerPacket& p, int kind, uint32_t source, uint32_t target)
{
    return p.u8(kind).u32(source).u32(target).u16(0x36B0).u16(10).u16(11).u8(0xFF).u16(12).u16(13).u8(4)
        .u8(7).u8(8).u8(1).u8(0).u8(1).u8(1);
}

TEST_F(EnvPacketsTest, EffectEndsAreMobilesOnly)
{
    CMobile* caster = Mobile(0x45, 21, 21);
    CObjectManager::HandleMove(0x40000046, 100, 0, 1, 22, 22, 0, 0, 0, 0); // an item
    ServerPacket p(0x70);
    // The source serial belongs to an existing item, so a null source in the request shows that
    // the lookup rejects it for not being a mobile, not for being unknown.
    EffectFields(p, 0, 0x40000046, 0x45);
    Feed(HandleEffectPacket, p);
    const EffectRequest& e = LastEffectRequest();
    EXPECT_EQ(e.variant, 0);
    EXPECT_EQ(e.source, nullptr);
    EXPECT_EQ(e.target, caster);
    EXPECT_EQ(e.graphic, 0x36B0);
    EXPECT_EQ(e.from.x, 10);
    EXPECT_EQ(e.from.z, -1);
    EXPECT_EQ(e.to.y, 13);
    EXPECT_EQ(e.params.speed, 7);
    EXPECT_EQ(e.params.duration, 8);
    EXPECT_EQ(e.params.explode, 1);

    ServerPacket hued(0xC0);
    // The variant tells which packet made the request and is not the kind: kind 3 in the hued
    // packet still gives variant 1. The appended 33 and 2 become hue and render mode.
    EffectFields(hued, 3, 0x45, 0).u32(33).u32(2);
    Feed(HandleHuedEffectPacket, hued);
    EXPECT_EQ(LastEffectRequest().variant, 1);
    EXPECT_EQ(LastEffectRequest().source, caster);
    EXPECT_EQ(LastEffectRequest().hue, 33);
    EXPECT_EQ(LastEffectRequest().renderMode, 2);
}

TEST_F(EnvPacketsTest, ItemMoveEffectPicksTheVariantByItsEnds)
{
    CMobile* a = Mobile(0x47, 21, 21);
    // Both ends found give variant 5, only the source 4, only the target 3, and neither 2. The
    // last row uses 0x99, a serial with no object, which must count the same as 0.
    struct Case {
        uint32_t source, target;
        int variant;
    } cases[] = {{0x47, 0x47, 5}, {0x47, 0, 4}, {0, 0x47, 3}, {0x99, 0, 2}};
    for (const Case& c : cases) {
        ServerPacket p(0x23);
        // The byte after the graphic is added to it: 0x0F00 with 3 gives the 0x0F03 expected
        // below.
        p.u16(0x0F00).u8(3).u16(0).u16(0).u32(c.source).u16(1).u16(2).u8(3).u32(c.target).u16(4).u16(5).u8(6);
        Feed(HandleItemMoveEffectPacket, p);
        const EffectRequest& e = LastEffectRequest();
        EXPECT_EQ(e.variant, c.variant) << c.source << " " << c.target;
        EXPECT_EQ(e.graphic, 0x0F03);
        EXPECT_EQ(e.params.speed, 5);
        EXPECT_EQ(e.params.fixedDirection, 1);
        EXPECT_EQ(e.params.explode, 0);
        if (c.variant == 5) {
            EXPECT_EQ(e.target, a);
        }
    }
}

TEST_F(EnvPacketsTest, SequenceRecordsSoundsAndEffectsThenPlaysThemRepeated)
{
    Feed(HandleSequencePacket, ServerPacket(0x7B).u8(0));
    ASSERT_EQ(CSequence::recording, 1);
    ASSERT_NE(CSequence::current, nullptr);
    // Both counts are taken after recording began. They must not move while the sound and the
    // effect are fed, because those become records, in order of arrival.
    const int sounds = SoundManager::RequestCount(), effects = EffectRequestCount();
    Feed(HandlePlaySoundPacket, Sound(1, 100));
    ServerPacket p(0x70);
    EffectFields(p, 2, 0, 0);
    Feed(HandleEffectPacket, p);
    EXPECT_EQ(SoundManager::RequestCount(), sounds);
    EXPECT_EQ(EffectRequestCount(), effects);
    ASSERT_EQ(CSequence::current->Records().size(), 2u);
    EXPECT_EQ(CSequence::current->Records()[0].type, 8);
    EXPECT_EQ(CSequence::current->Records()[1].type, 0);

    kstest::ReportCapture reports;
    Feed(HandleSequencePacket, ServerPacket(0x7B).u8(0));
    EXPECT_TRUE(reports.contains("already sequencing!"));

    // Twice: the sound, then the effect, whose end starts the next pass.
    auto effectsShown = [] {
        int n = 0;
        for (CGump* g = CGumpManager::gumpList; g; g = g->next)
            n += g->IsMissileGump();
        return n;
    };
    // The value 2 ends the recording and asks for two passes. The first starts inside the handler,
    // so its sound and effect are there before any Update.
    Feed(HandleSequencePacket, ServerPacket(0x7B).u8(2));
    EXPECT_EQ(CSequence::recording, 0);
    EXPECT_EQ(SoundManager::RequestCount(), sounds + 1);
    EXPECT_EQ(SoundManager::LastRequest().sound, 100);
    EXPECT_EQ(effectsShown(), 1);
    // The check precedes each Update, so the sound count must hold through seven updates; the
    // eighth ends the effect and starts the second pass, giving sounds + 2 and one new effect.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(SoundManager::RequestCount(), sounds + 1) << i;
        CGumpManager::Update(); // duration 8
    }
    EXPECT_EQ(SoundManager::RequestCount(), sounds + 2);
    EXPECT_EQ(effectsShown(), 1);
    EXPECT_NE(CSequence::current, nullptr);
    // Eight more updates end the second effect. No pass is left, so the sequence goes away by
    // itself and no third sound is requested.
    for (int i = 0; i < 8; ++i)
        CGumpManager::Update();
    EXPECT_EQ(CSequence::current, nullptr);
    EXPECT_EQ(effectsShown(), 0);
    EXPECT_EQ(SoundManager::RequestCount(), sounds + 2);

    Feed(HandleSequencePacket, ServerPacket(0x7B).u8(1));
    EXPECT_TRUE(reports.contains("not sequencing!"));
}

// A recording whose end never comes (the world or the connection went)
// must not swallow the effects and sounds of later play.
TEST_F(EnvPacketsTest, ARecordingEndsWithTheWorldAndWithItsConnection)
{
    struct Case {
        const char* name;
        void (*end)();
    };
    const Case cases[] = {
        {"the world is reset", [] { CApp::ResetWorld(); }},
        {"the connection is lost",
         [] {
             WireConnectionAndMotionLinks();
             auto* sock = new CClientSock();
             CApp::pClientSock = sock;
             sock->OnDisconnect();
             CApp::pClientSock = nullptr;
             delete sock;
             ResetLinks();
         }},
    };
    for (const Case& c : cases) {
        Feed(HandleSequencePacket, ServerPacket(0x7B).u8(0));
        ASSERT_EQ(CSequence::recording, 1) << c.name;
        Feed(HandlePlaySoundPacket, Sound(1, 100));
        c.end();
        EXPECT_EQ(CSequence::recording, 0) << c.name;
        EXPECT_EQ(CSequence::current, nullptr) << c.name;
        // Taken after the recording ended, so that sound 101 must raise it by one at once; sound
        // 100 went into the discarded recording.
        const int sounds = SoundManager::RequestCount();
        Feed(HandlePlaySoundPacket, Sound(1, 101));
        EXPECT_EQ(SoundManager::RequestCount(), sounds + 1) << c.name << ": the sound plays at once";
    }
}

TEST_F(EnvPacketsTest, ASequenceKeepsAtMostItsLimitOfRecords)
{
    // The test's own copy of the limit, which must be changed together with the one AddRecord
    // keeps. Of the 1029 sounds fed, 1024 are stored and 5 dropped, with one report for all five.
    const size_t kLimit = 1024;
    Feed(HandleSequencePacket, ServerPacket(0x7B).u8(0));
    ASSERT_NE(CSequence::current, nullptr);
    kstest::ReportCapture reports;
    for (size_t i = 0; i < kLimit + 5; ++i)
        Feed(HandlePlaySoundPacket, Sound(1, 100));
    EXPECT_EQ(CSequence::current->Records().size(), kLimit);
    EXPECT_EQ(reports.count("CSequence::AddRecord: the sequence holds"), 1);
}

} // namespace
