/*
 * Drives WeatherManager the way the game does, with OnWeather packets and repeated Update calls,
 * and reads the results from its public static state. The fixture starts the gump manager and then
 * the weather manager, and puts a small fake gump art cache behind them. Particles are gumps that
 * sit both in the manager's slot array and in the gump list, so most tests go through a helper
 * that compares the two with the particle counter. Some tests write particle or gust fields
 * directly, so that the next Update has one exact outcome instead of a random one.
 */
#include "gumps/weather.h"

#include "gumps/gumpmgr.h"
#include "media/sound.h"
#include "core/config.h"
#include "gumps/effects.h"
#include "render/graphic.h"
#include "render/rle.h"
#include "support/art_writer.h"
#include "support/gumpart_writer.h"
#include "support/report_capture.h"
#include "core/app.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using WM = WeatherManager;

// First pixel of a newly made particle's picture, used to tell drops from flakes. A flake that has
// restarted shows the art from the cache, whose first pixel is 100, so the snow value only marks
// flakes that have not restarted yet.
constexpr uint16_t kRainTopLeft = 421, kSnowTopLeft = 30;

class WeatherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A constant seed makes the std::rand sequence the same on each run, so a range check that
        // fails can be repeated.
        std::srand(1234);
        // The settings are global; without this the filterWeather switch set by one test would
        // silence the weather in the tests after it.
        configSettings() = ConfigSettings{};
        GraphicManager::resetForTesting(); // a 640 x 480 play field
        CGumpManager::startup();
        WM::startup();
        withSnowArt(true);
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the particles are gumps, so the weather goes while the gump
        // manager is still up, and the art goes last.
        WM::shutdown();
        CGumpManager::shutdown();
        art.reset();
    }
    // Gump arts 6000 (a 4 x 4 picture whose pixel is 100 + x + 10 y) and,
    // when wanted, 6001.
    void withSnowArt(bool present)
    {
        // Drops the old cache first. With the assignment below alone, the new cache would be built
        // while the old one still existed.
        art.reset();
        kstest::IndexedFiles files;
        std::vector<uint16_t> pixels;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                pixels.push_back(static_cast<uint16_t>(100 + x + 10 * y));
        files.set(6000, kstest::GumpArtFromPixels(4, 4, pixels), kstest::GumpExtra(4, 4));
        if (present)
            files.set(6001, kstest::GumpArtFromPixels(2, 2, {1, 1, 1, 1}), kstest::GumpExtra(2, 2));
        art = std::make_unique<kstest::FakeArtCache>();
        art->setPair(kGumpIndexFile, kGumpDataFile, files);
    }
    // The live particles, checked against the slots and the gump list.
    static std::vector<CWeatherParticleGump*> live()
    {
        std::vector<CWeatherParticleGump*> v;
        for (CWeatherParticleGump* p : WM::particles)
            if (p)
                v.push_back(p);
        // The counter, the filled slots and the particles in the gump list must agree at all
        // times; a test may call this helper for these checks alone.
        EXPECT_EQ(WM::particleCount, static_cast<int>(v.size()));
        int inList = 0;
        for (CGump* g = CGumpManager::gumpList; g; g = g->next)
            inList += dynamic_cast<CWeatherParticleGump*>(g) != nullptr;
        EXPECT_EQ(inList, static_cast<int>(v.size()));
        return v;
    }
    static uint16_t pixel(CWeatherParticleGump* p, int i) { return WindowBitmapPixels(p->CurrentBitmap())[i]; }
    static int missiles()
    {
        int n = 0;
        for (CGump* g = CGumpManager::gumpList; g; g = g->next)
            n += g->IsMissileGump();
        return n;
    }
    static void updates(int n)
    {
        for (int i = 0; i < n; ++i)
            WM::Update();
    }
    std::unique_ptr<kstest::FakeArtCache> art;
};

TEST_F(WeatherTest, RainStartsWith23DropsAndShrinksToTheCountOnePerUpdate)
{
    kstest::ReportCapture reports;
    // Rain from a clear sky begins with 23 drops although 5 are asked for; 5 only becomes the
    // target.
    WM::OnWeather(0, 5, 0);
    EXPECT_TRUE(reports.contains("ShowSystemMessage: It begins to rain."));
    EXPECT_EQ(WM::state, WM::kRain);
    EXPECT_EQ(WM::currentLevel, 23);
    EXPECT_EQ(WM::targetCount, 5);
    std::vector<CWeatherParticleGump*> drops = live();
    ASSERT_EQ(drops.size(), 23u);
    for (CWeatherParticleGump* p : drops) {
        EXPECT_EQ(p->dx, 16);
        EXPECT_EQ(p->dy, 16);
        EXPECT_GE(p->life, 10);
        EXPECT_LE(p->life, 19);
        EXPECT_EQ(pixel(p, 0), kRainTopLeft);
        EXPECT_EQ(p->IsGameAreaRelative(), 1);
    }
    // 18 updates, one drop fewer after each: 22, 21, down to 5. The further updates below must not
    // go under the target.
    for (int expected = 22; expected >= 5; --expected) {
        WM::Update();
        EXPECT_EQ(live().size(), static_cast<size_t>(expected));
    }
    updates(3);
    EXPECT_EQ(live().size(), 5u);
}

TEST_F(WeatherTest, StormCountIsCappedAt70WithThunder)
{
    kstest::ReportCapture reports;
    // The request counter is compared as a difference, because it may already hold requests from
    // earlier.
    const int before = SoundManager::RequestCount();
    WM::OnWeather(1, 200, 0);
    EXPECT_TRUE(reports.contains("ShowSystemMessage: A fierce storm approaches."));
    EXPECT_EQ(WM::targetCount, 70);
    EXPECT_EQ(WM::currentLevel, 70);
    EXPECT_EQ(live().size(), 70u);
    EXPECT_EQ(SoundManager::RequestCount(), before + 1);
    const SoundManager::Request& r = SoundManager::LastRequest();
    EXPECT_EQ(r.sound, 40);
    EXPECT_TRUE(r.positioned);
    EXPECT_GE(r.at.x, 22);
    EXPECT_LE(r.at.x, 51);
    EXPECT_EQ(r.at.y, 103);
    EXPECT_EQ(r.at.z, 4);
    EXPECT_FLOAT_EQ(r.level, 1.0f);
    // Every slot is taken: nothing more is added, whatever asks for it.
    WM::AddRainParticle();
    // 255 is over the cap as well, so the live set stays at 70 and the updates find nothing to
    // take away.
    WM::OnWeather(0, 255, 0);
    updates(5);
    EXPECT_EQ(live().size(), 70u);
}

TEST_F(WeatherTest, Type3BrewsAStormOrFlashesLightning)
{
    kstest::ReportCapture reports;
    // With no weather running, type 3 gives only the message and the thunder: no state is set and
    // no particle made.
    WM::OnWeather(3, 10, 0);
    EXPECT_TRUE(reports.contains("ShowSystemMessage: A storm is brewing."));
    EXPECT_EQ(SoundManager::LastRequest().sound, 40);
    EXPECT_EQ(WM::state, WM::kNone);
    EXPECT_TRUE(live().empty());

    // 23 is also the number rain starts with, so target and level are equal and the later count of
    // 23 shows that the lightning changed nothing.
    WM::OnWeather(0, 23, 0);
    // A second capture, since the rain's own message came before it and must not be counted.
    kstest::ReportCapture during;
    WM::OnWeather(3, 0, 0);
    EXPECT_EQ(during.count("ShowSystemMessage"), 0);
    EXPECT_EQ(SoundManager::LastRequest().sound, 41);
    EXPECT_EQ(missiles(), 1);
    EXPECT_EQ(WM::currentLevel, 23); // nothing else changes
    EXPECT_EQ(live().size(), 23u);
    // The bolt ends by itself after its frames.
    for (int i = 0; i < CMissileGump::kLightningFrames; ++i)
        CGumpManager::Update();
    EXPECT_EQ(missiles(), 0);
}

TEST_F(WeatherTest, FadeEndsTheWeatherUnlessAPacketRenewsIt)
{
    // The steps are the starting level halved and rounded up, but at least 1. Rain asked for 5
    // starts at level 23 and takes 12; 7 takes 4; 70 takes 35; 0 still takes 1.
    struct Case {
        uint8_t type, count;
        int steps;
    } cases[] = {{0, 5, 12}, {2, 7, 4}, {2, 0, 1}, {1, 70, 35}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " count " << int(c.count));
        // Each case needs a clear sky, because a packet during running weather adjusts it instead
        // of starting anew.
        WM::Clear();
        WM::OnWeather(c.type, c.count, 0);
        ASSERT_NE(WM::state, WM::kNone);
        // One fade step lasts 361 updates. For the first case that is 361 * 12 = 4332, so the rain
        // is still on after 4331 and ends with the next update.
        updates(361 * c.steps - 1);
        EXPECT_NE(WM::state, WM::kNone);
        WM::Update();
        EXPECT_EQ(WM::state, WM::kNone);
        EXPECT_EQ(WM::currentLevel, 0);
        WM::Update(); // removes the particles
        EXPECT_TRUE(live().empty());
    }
}

TEST_F(WeatherTest, Type254ShowsNothingButRestartsTheFade)
{
    // Count 0 gives a single fade step, so without the later packet this snow would end at update
    // 361.
    WM::OnWeather(2, 0, 0);
    updates(300);
    kstest::ReportCapture reports;
    WM::OnWeather(254, 3, 40); // season and temperature
    EXPECT_EQ(reports.count(""), 0);
    EXPECT_EQ(WM::fadeTicks, 0);
    // 300 + 360 updates have now passed, well over 361. The snow lasts only because the count
    // began again at the type 254 packet, and one more update ends it.
    updates(360);
    EXPECT_EQ(WM::state, WM::kSnow);
    WM::Update();
    EXPECT_EQ(WM::state, WM::kNone);
}

TEST_F(WeatherTest, SnowStartsWithItsSoundAndFlakes)
{
    kstest::ReportCapture reports;
    WM::OnWeather(2, 12, 0);
    EXPECT_TRUE(reports.contains("ShowSystemMessage: It begins to snow."));
    const SoundManager::Request& r = SoundManager::LastRequest();
    EXPECT_EQ(r.sound, 22);
    // Unlike the thunder, the snow's sound has no place in the world.
    EXPECT_FALSE(r.positioned);
    EXPECT_EQ(WM::state, WM::kSnow);
    std::vector<CWeatherParticleGump*> flakes = live();
    ASSERT_EQ(flakes.size(), 12u);
    for (CWeatherParticleGump* p : flakes) {
        EXPECT_GE(p->dx, 2);
        EXPECT_LE(p->dx, 5);
        EXPECT_GE(p->dy, 2);
        EXPECT_LE(p->dy, 5);
        EXPECT_GE(p->life, 40);
        EXPECT_LE(p->life, 79);
        EXPECT_EQ(pixel(p, 0), kSnowTopLeft);
        EXPECT_EQ(pixel(p, 4), 32767);
    }
    // Type 255 removes every flake at once; with no weather it does nothing.
    WM::OnWeather(255, 0, 0);
    EXPECT_EQ(WM::state, WM::kNone);
    EXPECT_TRUE(live().empty());
    WM::OnWeather(255, 0, 0);
    EXPECT_EQ(WM::state, WM::kNone);
}

TEST_F(WeatherTest, WithoutFlakeArtSnowHasNoFlakesAndNothingBreaks)
{
    withSnowArt(false);
    WM::OnWeather(2, 40, 0);
    EXPECT_EQ(WM::state, WM::kSnow);
    // The level follows the packet even when no flake could be made, so it can differ from the
    // number of particles.
    EXPECT_EQ(WM::currentLevel, 40);
    EXPECT_TRUE(live().empty());
    updates(3);
    // Asking for fewer deletes no more particles than there are.
    WM::OnWeather(2, 0, 0);
    EXPECT_EQ(WM::currentLevel, 0);
    EXPECT_TRUE(live().empty());
}

TEST_F(WeatherTest, MorePacketsDuringRainAddTheDifferenceInTheirKind)
{
    for (uint8_t type : {uint8_t{0}, uint8_t{2}}) {
        SCOPED_TRACE(int(type));
        WM::Clear();
        WM::OnWeather(1, 10, 0);
        ASSERT_EQ(live().size(), 10u);
        // The running storm keeps its state even when the packet is snow; only the 40 - 10 = 30
        // added particles take the new kind.
        WM::OnWeather(type, 40, 0);
        std::vector<CWeatherParticleGump*> all = live();
        ASSERT_EQ(all.size(), 40u);
        EXPECT_EQ(WM::currentLevel, 40);
        EXPECT_EQ(WM::state, WM::kRain);
        int snowFlakes = 0;
        for (CWeatherParticleGump* p : all)
            snowFlakes += pixel(p, 0) == kSnowTopLeft;
        EXPECT_EQ(snowFlakes, type == 2 ? 30 : 0);
        // Fewer: the first particles go.
        CWeatherParticleGump* last = WM::particles[39];
        // During rain a lower count acts at once, not one per update. 40 - 15 = 25 particles go
        // from the front, which empties slots 0 to 24; the rest stay in their slots and are not
        // moved up.
        WM::OnWeather(0, 15, 0);
        EXPECT_EQ(live().size(), 15u);
        EXPECT_EQ(WM::particles[39], last);
        EXPECT_EQ(WM::particles[24], nullptr);
    }
}

TEST_F(WeatherTest, FilterWeatherIgnoresEveryPacket)
{
    configSettings().filterWeather = 1;
    kstest::ReportCapture reports;
    WM::OnWeather(1, 30, 0);
    EXPECT_EQ(WM::state, WM::kNone);
    EXPECT_TRUE(live().empty());
    EXPECT_EQ(reports.count("ShowSystemMessage"), 0);
}

TEST_F(WeatherTest, DropsFallAndRestartInsideThePlayField)
{
    WM::OnWeather(1, 2, 0);
    CWeatherParticleGump* a = WM::particles[0];
    CWeatherParticleGump* b = WM::particles[1];
    a->x = 100;
    a->y = 100;
    a->life = 10;
    // 10 - 16 = -6 is outside the field, so this drop restarts at a random place with a new life,
    // while the other just moves by its speed: left by dx and down by dy.
    b->x = 10; // leaves at the left edge
    b->y = 50;
    b->life = 10;
    WM::Update();
    EXPECT_EQ(a->x, 84);
    EXPECT_EQ(a->y, 116);
    EXPECT_EQ(a->life, 9);
    EXPECT_GE(b->x, 0);
    EXPECT_LT(b->x, 640);
    EXPECT_GE(b->y, 0);
    EXPECT_LT(b->y, 480);
    EXPECT_GE(b->life, 10);
    EXPECT_LE(b->life, 19);
    EXPECT_EQ(b->dx, 16);
    EXPECT_EQ(b->dy, 16);
    // Running out of life restarts it too; the bottom edge as well.
    a->life = 1;
    b->x = 300;
    // 470 + 16 = 486 passes the bottom edge at 480.
    b->y = 470;
    WM::Update();
    EXPECT_GE(a->life, 10);
    EXPECT_LT(b->y, 480);
    EXPECT_GE(b->life, 10);
    // Many updates keep every drop inside.
    updates(500);
    for (CWeatherParticleGump* p : live()) {
        EXPECT_GE(p->x, 0);
        EXPECT_LT(p->x, 640);
        EXPECT_GE(p->y, 0);
        EXPECT_LT(p->y, 480);
    }
}

TEST_F(WeatherTest, ARestartedFlakeShowsTheSnowArt)
{
    WM::OnWeather(2, 1, 0);
    CWeatherParticleGump* p = WM::particles[0];
    ASSERT_NE(p, nullptr);
    p->x = 1;
    // 1 - 5 = -4 leaves at the left edge and forces the restart.
    p->dx = 5;
    WM::Update();
    EXPECT_GE(p->life, 40);
    EXPECT_LE(p->life, 79);
    EXPECT_GE(p->x, 0);
    // The top left 3 x 3 pixels of the 4 x 4 picture, row by row: entry 3 is 110, the start of the
    // second row, not 103.
    const uint16_t expected[9] = {100, 101, 102, 110, 111, 112, 120, 121, 122};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(pixel(p, i), expected[i]) << i;
}

TEST_F(WeatherTest, AGustPushesFlakesSidewaysAndEnds)
{
    WM::OnWeather(2, 1, 0);
    CWeatherParticleGump* p = WM::particles[0];
    WM::gustOn = 1;
    WM::gustMaximum = 3;
    WM::gustStep = 2;
    WM::gustDrift = 2;
    WM::gustDuration = 400;
    // One short of the duration, so the next two updates reach its end and then pass it.
    WM::gustCounter = 399;
    p->x = 300;
    p->y = 100;
    p->dx = 4;
    // Far from the edges and with life to spare, the flake cannot restart during these updates,
    // which would spoil the sums on x.
    p->life = 50;
    WM::Update(); // counter 400: drift 2 + 2 capped at 3; past half: step turns
    EXPECT_EQ(WM::gustDrift, 3);
    EXPECT_EQ(WM::gustStep, -2);
    EXPECT_EQ(WM::gustOn, 1);
    EXPECT_EQ(p->x, 300 - 4 - 3);
    const int x = p->x, dx = p->dx;
    WM::Update(); // counter 401 passes the duration: the gust ends after this move
    EXPECT_EQ(WM::gustOn, 0);
    EXPECT_EQ(WM::gustCounter, 0);
    // The drift is still 3 here: the turned step of -2 has not been applied to this move.
    EXPECT_EQ(p->x, x - dx - 3);
    WM::Update(); // no gust: drift 0
    EXPECT_EQ(WM::gustDrift, 0);
    EXPECT_EQ(WM::gustStep, 0);
}

TEST_F(WeatherTest, ParticlesClosedElsewhereAreForgottenAndReplaced)
{
    WM::OnWeather(1, 6, 0);
    // Deleting the gump directly must clear its slot and lower the counter, or the manager would
    // keep a dangling pointer.
    delete WM::particles[2];
    EXPECT_EQ(WM::particles[2], nullptr);
    EXPECT_EQ(live().size(), 5u);
    // The level is still 6, so the update makes one new particle for the one lost.
    WM::Update();
    EXPECT_EQ(live().size(), 6u);
    CGumpManager::CloseAllGumps();
    live();
}

TEST_F(WeatherTest, ScrollAndClear)
{
    WM::OnWeather(1, 3, 0);
    std::vector<std::pair<int, int>> before;
    for (CWeatherParticleGump* p : live())
        before.push_back({p->x, p->y});
    WM::ScrollParticles(-7, 12);
    std::vector<CWeatherParticleGump*> after = live();
    // Both lists come in slot order and scrolling moves no particle to another slot, so equal
    // indexes mean the same particle.
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i]->x, before[i].first - 7);
        EXPECT_EQ(after[i]->y, before[i].second + 12);
    }
    WM::Clear();
    EXPECT_EQ(WM::state, WM::kNone);
    EXPECT_TRUE(live().empty());
    EXPECT_EQ(CGumpManager::gumpList, nullptr);
}

TEST_F(WeatherTest, AnyBytesAreSafe)
{
    for (int type = 0; type < 256; ++type)
        for (int count : {0, 1, 69, 70, 71, 127, 128, 255}) {
            // There is no Clear between packets, so each meets whatever state the last one left.
            // The third argument covers both signs: -128 stays -128 and -255 wraps to 1.
            WM::OnWeather(static_cast<uint8_t>(type), static_cast<uint8_t>(count), static_cast<int8_t>(-count));
            WM::Update();
            ASSERT_LE(WM::particleCount, WM::kMaxParticles);
            ASSERT_GE(WM::currentLevel, 0);
        }
    live();
}

} // namespace
