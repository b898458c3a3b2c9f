/*
 * Plays made-up sounds through the sound manager and checks both its slots and the samples that
 * reach a disk output. The fixture writes a small sound cache whose sounds each hold one constant
 * value, so a gain, a pan or a mix can be read straight off the output frames. A test arranges
 * settings and player, starts the manager, requests sounds, then calls Update itself, since fades
 * and the freeing of ended slots advance only there. Later tests reach the manager through the
 * options and a character's configuration, and the last two use no fixture at all.
 */
#include "media/disk_audio.h"
#include "media/sound.h"
#include "net/charlist.h"
#include "files/filemgr.h"
#include "core/config.h"
#include "core/options.h"
#include "app/winmain.h"
#include "support/map_writer.h"
#include "support/net_app.h"
#include "support/report_capture.h"
#include "support/sound_writer.h"
#include "support/temp_dir.h"
#include "core/app.h"
#include "world/objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

using kstest::ConstantSamples;

// Ids in the test cache. The last two have nothing to play: kEmpty has an entry without samples
// and kAbsent has no entry, so that both kinds of refusal can be told from a bad id.
constexpr int kShort = 1, kLoud = 2, kLouder = 3, kTick = 4, kLong = 5, kOther = 6, kEmpty = 7, kAbsent = 8;
// At 22050 samples a second this is 2205, short enough for a test to wait for its end.
constexpr int kShortSamples = 2205; // a tenth of a second

// SetUp leaves the manager stopped, so a test can change settings or wire modules before it calls
// Start. TearDown runs before the members are destroyed: the manager shuts down while the cache
// and the output still exist, and CApp lets go of the player before that object dies.
class SoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = configSettings();
        configSettings().sound = 1;
        configSettings().soundVol = 255;
        configSettings().reverseSpeakers = 0;
        kstest::SoundWriter w;
        // The levels are picked for their tests: 8000 leaves room to measure attenuation, 30000
        // and 20000 together pass the 16-bit limit, and the two-second sounds outlast the steps of
        // tests that need a slot to stay busy.
        w.add(kShort, ConstantSamples(kShortSamples, 8000), "short")
            .add(kLoud, ConstantSamples(kShortSamples, 30000))
            .add(kLouder, ConstantSamples(kShortSamples, 20000))
            .add(kTick, ConstantSamples(100, 5000))
            .add(kLong, ConstantSamples(SoundManager::kSampleRate * 2, 1000))
            .add(kOther, ConstantSamples(SoundManager::kSampleRate * 2, 2000))
            .raw(kEmpty, std::vector<uint8_t>(40, 0))
            .missing(kAbsent);
        cache.pair(7, w.files());
        ASSERT_TRUE(cache.init());
        // The player gets a place but is not yet CApp::pPlayer; a test with positioned sounds must
        // set that itself, and the refusal test relies on it being null.
        player.SetLocation(100, 100, 0);
    }
    void TearDown() override
    {
        SoundManager::shutdown();
        CApp::pPlayer = nullptr;
        configSettings() = saved;
    }

    // Starts the manager on the disk output.
    void Start()
    {
        SoundManager::CSoundManager();
        SoundManager::Init();
    }
    // Starts the manager with an ambient sound, faded in for some frames;
    // returns its slot.
    int StartAmbient(int sound, int frames)
    {
        // An ambient starts at level -2500 and gains 20 with each Update up to -2200, so 5 frames
        // give -2400 and 15 or more give the top level.
        Start();
        SoundManager::SetAmbient(sound);
        for (int i = 0; i < frames; ++i)
            SoundManager::Update();
        return SoundManager::AmbientSlot();
    }
    // Waits until the slot's sound has ended (the manager frees it).
    bool WaitEnded(int slot)
    {
        // Update has to run inside the poll, because a slot whose sound has run out becomes free
        // only there. A looped sound such as the ambient would never satisfy this.
        return kstest::WaitFor([slot] {
            SoundManager::Update();
            return SoundManager::Slot(slot).sound == SoundManager::kFree;
        });
    }

    ConfigSettings saved;
    kstest::CacheFiles cache;
    CPlayerMobile player{0x1234};
    kstest::DiskAudio audio;
};

// The frames with sound in them.
std::vector<std::pair<int, int>> Heard(const std::vector<int16_t>& out)
{
    std::vector<std::pair<int, int>> frames;
    // The output is interleaved left and right, hence the step of two. Silence before and after a
    // sound is dropped, so the count of frames returned is the length of what was heard.
    for (size_t i = 0; i + 1 < out.size(); i += 2)
        if (out[i] || out[i + 1])
            frames.emplace_back(out[i], out[i + 1]);
    return frames;
}

// Sample value after an attenuation in hundredths of a decibel; 2000 of them are a factor of ten
// in amplitude. Db(8000, -1000) is 8000 * 10^-0.5, cut to 2529.
int Db(double value, int hundredths) { return static_cast<int>(value * std::pow(10.0, hundredths / 2000.0)); }

// Distance lowers both channels and pan lowers one of them further. Nine cells to the right gives
// about 1897 on the right and 923 on the left; reversed speakers swap the two. Growing y pans to
// the left, as growing x pans to the right.
TEST_F(SoundTest, APlayedSoundIsHeardAtItsLevelAndPannedByItsPosition)
{
    struct Case {
        const char* what;
        bool positioned;
        int level;        // plain sounds
        int x, y;         // positioned sounds; the player stands at 100, 100
        bool reverse;
        int left, right;  // expected sample values, 0 0: silent
    } cases[] = {
        {"full", false, 0, 0, 0, false, 8000, 8000},
        {"own step", false, -1000, 0, 0, false, Db(8000, -1000), Db(8000, -1000)},
        // 9 cells away: level -1250; 9 cells to the right: pan 625.
        {"right of the player", true, 0, 109, 100, false, Db(8000, -1250 - 625), Db(8000, -1250)},
        {"reversed speakers", true, 0, 109, 100, true, Db(8000, -1250), Db(8000, -1250 - 625)},
        {"below the player", true, 0, 100, 109, false, Db(8000, -1250), Db(8000, -1250 - 625)},
        {"18 cells away", true, 0, 82, 100, false, 0, 0},
        {"other part of the map", true, 0, 5200, 100, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An output for each case, so that Heard sees no frames of the case before.
        kstest::DiskAudio disk;
        configSettings().reverseSpeakers = c.reverse;
        CApp::pPlayer = &player;
        Start();
        const int slot = c.positioned ? SoundManager::PlaySoundAt(kShort, {c.x, c.y, 0}, 1.0f, false, 0, false)
                                      : SoundManager::PlaySound(kShort, 0, c.level, false, 0, false);
        ASSERT_GE(slot, 0);
        ASSERT_TRUE(WaitEnded(slot));
        const auto heard = Heard(disk.Finish());
        SoundManager::shutdown();
        // A sound out of earshot is not refused: it got a slot and ran to its end above, only
        // without a single non-zero sample.
        if (c.left == 0 && c.right == 0) {
            EXPECT_TRUE(heard.empty());
            continue;
        }
        ASSERT_EQ(heard.size(), static_cast<size_t>(kShortSamples)); // played at its own rate
        // Pairs compare by left, then right, so equal extremes mean that every frame is the same
        // and checking the first one is enough.
        const auto [lo, hi] = std::minmax_element(heard.begin(), heard.end());
        EXPECT_EQ(*lo, *hi); // one level throughout
        // The margin of 2 allows for rounding in the mixer and the truncation in Db.
        EXPECT_NEAR(heard[0].first, c.left, 2);
        EXPECT_NEAR(heard[0].second, c.right, 2);
    }
}

// 30000 + 20000 is 50000, which would wrap to -15536 in 16 bits; the mixer must hold it at 32767
// instead.
TEST_F(SoundTest, TwoLoudSoundsMixWithoutWrappingPastTheRange)
{
    Start();
    const int a = SoundManager::PlaySound(kLoud, 0, 0, false, 0, false);
    const int b = SoundManager::PlaySound(kLouder, 0, 0, false, 0, false);
    ASSERT_NE(a, b);
    ASSERT_TRUE(WaitEnded(a) && WaitEnded(b));
    const auto heard = Heard(audio.Finish());
    ASSERT_FALSE(heard.empty());
    int clamped = 0;
    for (const auto& [l, r] : heard) {
        EXPECT_GT(l, 0); // a wrapped sum would turn negative
        EXPECT_EQ(l, r);
        clamped += l == 32767;
    }
    // The two sounds need not start on the same frame, so only an overlap of more than half their
    // length is asked for.
    EXPECT_GT(clamped, kShortSamples / 2);
}

// Twenty frames are more than the 15 needed to climb from -2500 to -2200, which shows that the
// level stops there. The sound lasts under 5 ms, so a slot still busy after 200 ms must be
// looping.
TEST_F(SoundTest, ALoopedAmbientSoundRepeatsUntilItIsFadedOut)
{
    const int slot = StartAmbient(kTick, 20);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(SoundManager::Slot(slot).level, -2200); // the ambient's top level
    kstest::SleepReal(200);
    SoundManager::Update();
    EXPECT_EQ(SoundManager::Slot(slot).sound, kTick); // still repeating
    SoundManager::SetAmbient(0);
    EXPECT_EQ(SoundManager::FadingSlot(), slot);
    // From -2200 down in steps of 20 takes 15 updates to reach -2500, where the slot is freed.
    for (int i = 0; i < 15; ++i)
        SoundManager::Update();
    EXPECT_EQ(SoundManager::FadingSlot(), -1);
    EXPECT_EQ(SoundManager::Slot(slot).sound, SoundManager::kFree);
    // Lets silence run into the output, so that the last 1000 frames checked below come from after
    // the slot was freed.
    kstest::SleepReal(150);
    const std::vector<int16_t> out = audio.Finish();
    EXPECT_GT(Heard(out).size(), 10u * 100u); // many times the 100-sample sound
    // The end of the output is silent again.
    ASSERT_GT(out.size(), 2000u);
    EXPECT_TRUE(std::all_of(out.end() - 2000, out.end(), [](int16_t s) { return s == 0; }));
}

// The last argument is true here so that the same sound can fill several slots; with false, a
// request for a sound already playing returns its slot, as the refusal test shows. Once slot 3 has
// been replaced at level 0, slots 4 and 5 tie at -300.
TEST_F(SoundTest, TheNinthSoundTakesTheMostAttenuatedSlotButNotTheAmbient)
{
    const int ambient = StartAmbient(kLong, 0); // level -2500: the most attenuated of all
    ASSERT_EQ(ambient, 0);
    const int levels[] = {0, -100, -1900, -300, -300, 0, 0}; // slots 1-7
    for (int level : levels)
        ASSERT_GE(SoundManager::PlaySound(kOther, 0, level, false, 0, true), 1);
    EXPECT_EQ(SoundManager::PlaySound(kOther, 0, 0, false, 0, true), 3); // the -1900 one
    EXPECT_EQ(SoundManager::Slot(3).level, 0);
    // On equal levels the later slot goes.
    EXPECT_EQ(SoundManager::PlaySound(kOther, 0, 0, false, 0, true), 5);
    EXPECT_EQ(SoundManager::Slot(ambient).sound, kLong);
}

// A sound already playing is no refusal: the request returns its slot and leaves the level alone.
// The other requests must fail without disturbing that slot, and switching sound off does not free
// it either.
TEST_F(SoundTest, RefusedRequestsReturnMinusOneAndTouchNoSlot)
{
    Start();
    const int first = SoundManager::PlaySound(kLong, 0, 0, false, 0, false);
    ASSERT_GE(first, 0);
    EXPECT_EQ(SoundManager::PlaySound(kLong, 0, -500, false, 0, false), first); // not restarted
    EXPECT_EQ(SoundManager::Slot(first).level, 0);
    const int before = SoundManager::RequestCount();
    EXPECT_EQ(SoundManager::PlaySound(SoundManager::kSoundCount, 0, 0, false, 0, false), -1);
    EXPECT_EQ(SoundManager::PlaySound(-1, 0, 0, false, 0, false), -1);
    EXPECT_EQ(SoundManager::PlaySound(kEmpty, 0, 0, false, 0, false), -1); // header only
    EXPECT_EQ(SoundManager::PlaySound(kAbsent, 0, 0, false, 0, false), -1);
    EXPECT_EQ(SoundManager::PlaySoundAt(kShort, {1, 1, 0}, 1.0f, false, 0, false), -1); // no player
    SoundManager::Enable(false);
    EXPECT_EQ(SoundManager::PlaySound(kShort, 0, 0, false, 0, false), -1);
    EXPECT_EQ(SoundManager::RequestCount(), before + 6); // every request is noted
    for (int s = 0; s < SoundManager::kSlots; ++s)
        EXPECT_EQ(SoundManager::Slot(s).sound, s == first ? kLong : SoundManager::kFree);
}

// An ambient still fading out keeps its slot and its place in the sound. Asking for it again
// exchanges the ambient and fading roles, and the level goes on from where the fade had brought
// it.
TEST_F(SoundTest, GoingBackToTheFadingAmbientSwapsTheChannelsWithoutARestart)
{
    const int a = StartAmbient(kLong, 5);
    SoundManager::SetAmbient(kLong); // the same id: nothing
    EXPECT_EQ(SoundManager::FadingSlot(), -1);
    SoundManager::SetAmbient(kOther);
    const int b = SoundManager::AmbientSlot();
    EXPECT_NE(a, b);
    EXPECT_EQ(SoundManager::FadingSlot(), a);
    SoundManager::Update();
    SoundManager::SetAmbient(kLong);
    EXPECT_EQ(SoundManager::AmbientSlot(), a);
    EXPECT_EQ(SoundManager::FadingSlot(), b);
    // Five steps up from -2500 give -2400, one step down gives -2420; the swap itself moves
    // nothing.
    EXPECT_EQ(SoundManager::Slot(a).level, -2500 + 5 * 20 - 20); // it faded one step, then comes back
    EXPECT_EQ(SoundManager::Ambient(), kLong);
}

// Switching off drops the ambient straight to -2500 instead of fading it, yet it keeps its slot.
// After switching on, the first Update brings it to -2480.
TEST_F(SoundTest, SwitchingSoundOffAndOnKeepsTheAmbientWhichFadesInAgain)
{
    const int slot = StartAmbient(kLong, 20);
    SoundManager::Enable(false);
    EXPECT_EQ(SoundManager::Slot(slot).level, -2500);
    SoundManager::Update(); // nothing moves while off
    EXPECT_EQ(SoundManager::Slot(slot).level, -2500);
    SoundManager::Enable(true);
    SoundManager::Update();
    EXPECT_EQ(SoundManager::AmbientSlot(), slot);
    EXPECT_EQ(SoundManager::Slot(slot).level, -2480);
}

// A slot keeps its own level apart from the attenuation worked out from level and volume. That is
// why volume 0 can push the attenuation to -2500 and full volume still brings back exactly -1000.
TEST_F(SoundTest, TheOptionsSetVolumeAndOnFlagThroughTheProgramsWiring)
{
    WireModules();
    Start();
    const int slot = SoundManager::PlaySound(kLong, 0, -1000, false, 0, false);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(SoundManager::Slot(slot).attenuation, -1000);
    SetSavedSliderConfigOption(u"SoundVol", 0);
    EXPECT_EQ(configSettings().soundVol, 0);
    EXPECT_EQ(SoundManager::Slot(slot).attenuation, -2500);
    // Back to full: the playing sound returns to its own level.
    SetSavedSliderConfigOption(u"SoundVol", 128);
    SetSavedSliderConfigOption(u"SoundVol", 255);
    EXPECT_EQ(SoundManager::Slot(slot).attenuation, -1000);
    SetSavedCheckboxConfigOption(u"Sound", 0);
    EXPECT_FALSE(SoundManager::IsEnabled());
    EXPECT_EQ(SoundManager::PlaySound(kShort, 0, 0, false, 0, false), -1);
    SetSavedCheckboxConfigOption(u"Sound", 1);
    EXPECT_GE(SoundManager::PlaySound(kShort, 0, 0, false, 0, false), 0);
}

// Reading the configuration and loading the desktop are run as a pair each time, and the checks
// follow the second step. They look at sounds already playing, not just at later requests.
TEST_F(SoundTest, TheCharactersOwnSoundSettingsTakeHoldWhenItsDesktopLoads)
{
    WireModules();
    kstest::TempDir tmp;
    kstest::UseEmptyInstall(tmp);
    FileManager::startup();
    kstest::ChosenCharacter hero("acct", "Harbour", "Hero");
    const std::string own = "hd/Desktop/acct/Harbour/Hero/ks.cfg";
    const int ambient = StartAmbient(kLong, 20);
    const int slot = SoundManager::PlaySound(kOther, 0, -1000, false, 0, false);
    ASSERT_GE(slot, 0);
    ASSERT_EQ(SoundManager::Slot(slot).attenuation, -1000);

    // The world entry reads the character's configuration, then its desktop.
    tmp.write(own, std::string("SoundVol=0\r\n"));
    CApp::LoadCharacterConfig();
    characterScreenLinks().loadDesktop();
    EXPECT_EQ(SoundManager::Slot(slot).attenuation, -2500) << "the sound playing takes the character's volume";

    tmp.write(own, std::string("Sound=off\r\nSoundVol=255\r\n"));
    CApp::LoadCharacterConfig();
    characterScreenLinks().loadDesktop();
    EXPECT_FALSE(SoundManager::IsEnabled());
    EXPECT_EQ(SoundManager::Slot(ambient).level, -2500) << "the ambient falls silent";

    tmp.write(own, std::string("Sound=on\r\n"));
    CApp::LoadCharacterConfig();
    characterScreenLinks().loadDesktop();
    SoundManager::Update();
    EXPECT_EQ(SoundManager::Slot(ambient).level, -2480) << "and fades in again";

    CApp::FreeMacros();
    kstest::DropEmptyInstall();
}

// The volume scales the distance above the floor of -2500, not the level itself: -1000 lies 1500
// above it, half of that is 750, and the result is -1750. The floor counts as full silence, with a
// gain of exactly 0 where the decibel formula alone would leave about 0.056.
TEST(SoundLevels, LevelsBecomeAttenuationsByTheVolumeScale)
{
    EXPECT_EQ(SoundManager::LevelToAttenuation(0, 1.0f), 0);
    EXPECT_EQ(SoundManager::LevelToAttenuation(-2500, 1.0f), -2500);
    EXPECT_EQ(SoundManager::LevelToAttenuation(0, 0.0f), -2500);
    EXPECT_EQ(SoundManager::LevelToAttenuation(-1000, 0.5f), -1750);
    EXPECT_FLOAT_EQ(SoundManager::AttenuationGain(0), 1.0f);
    EXPECT_FLOAT_EQ(SoundManager::AttenuationGain(-2500), 0.0f);
}

TEST(SoundWithoutDevice, TheClientStaysSilentWithOneLogLine)
{
    // Closes an output left open by an earlier test, so that Init has to open one with the driver
    // name set below.
    os::CloseAudio();
    const char* was = std::getenv("SDL_AUDIODRIVER");
    // Copied before setenv, which may invalidate the pointer getenv returned.
    const std::string saved = was ? was : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    kstest::ReportCapture reports;
    SoundManager::CSoundManager();
    SoundManager::Init();
    // The second Init must not log the missing device again; the count below covers both calls.
    SoundManager::Init();
    EXPECT_EQ(reports.count(KSReport::Warning, "no audio device"), 1);
    EXPECT_STREQ(os::CurrentAudio()->Name(), "null");
    EXPECT_EQ(SoundManager::PlaySound(1, 0, 0, false, 0, false), -1);
    SoundManager::Update();
    SoundManager::shutdown();
    setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
}

} // namespace
