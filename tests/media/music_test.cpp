#include "media/disk_audio.h"
#include "media/music.h"
#include "os/clock.h"
#include "net/charlist.h"
#include "os/messages.h"
#include "core/config.h"
#include "files/filemgr.h"
#include "core/options.h"
#include "app/winmain.h"
#include "app/wndproc.h"
#include "support/midi_writer.h"
#include "support/net_app.h"
#include "support/report_capture.h"
#include "support/temp_dir.h"
#include "core/app.h"
#include "world/objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// 120 beats a minute, 96 ticks a beat: 48 ticks are a quarter second.
std::vector<uint8_t> Song(int notes, int ticksEach) { return kstest::MidiFileBytes(kstest::MidiScale(notes, ticksEach)); }

class MusicTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(MusicManager::SoundFontPath().empty());
        saved = configSettings();
        configSettings().music = 1;
        configSettings().musicVol = 255;
        configSettings().combatMusic = 1;
        const std::string hd = (tmp.path() / "hd").string() + "/";
        FileManager::shutdown();
        FileManager::setInstallValueReader([hd](const char* name) -> std::optional<std::string> {
            if (std::string(name) == "ExePath")
                return hd + "client";
            return std::nullopt;
        });
        FileManager::startup();
        MusicManager::CMusicManager();
    }
    void TearDown() override
    {
        MusicManager::shutdown();
        os::CloseAudio();
        FileManager::shutdown();
        FileManager::setInstallValueReader(nullptr);
        CApp::pPlayer = nullptr;
        configSettings() = saved;
        os::ResetMessagesForTesting();
    }

    // A song of the table, in a folder and under a name of other case.
    void PutSong(int song, const std::vector<uint8_t>& bytes)
    {
        std::string name = MusicManager::SongFile(song);
        std::transform(name.begin(), name.end(), name.begin(), ::toupper);
        tmp.write("hd/Music/" + name, bytes);
    }
    static bool Opened(int song)
    {
        std::string path = MusicManager::OpenSongPath();
        std::transform(path.begin(), path.end(), path.begin(), ::tolower);
        const std::string want = std::string("/") + MusicManager::SongFile(song);
        return path.size() >= want.size() && path.compare(path.size() - want.size(), want.size(), want) == 0;
    }

    ConfigSettings saved;
    kstest::TempDir tmp;
    kstest::DiskAudio audio;
};

int Peak(const std::vector<int16_t>& out)
{
    int peak = 0;
    for (int16_t s : out)
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    return peak;
}

TEST_F(MusicTest, AMidiSongIsSynthesisedIntoTheOutputAndTheVolumeSliderSilencesIt)
{
    WireModules();
    PutSong(MusicManager::kTitleSong, Song(8, 48)); // two seconds
    ASSERT_EQ(MusicManager::PlaySong(MusicManager::kTitleSong, 1, 0), 1);
    EXPECT_TRUE(Opened(MusicManager::kTitleSong)); // found in "Music", any case
    EXPECT_TRUE(MusicManager::SongPlaying());
    ASSERT_TRUE(audio.WaitForSound(10000));
    kstest::SleepReal(300);
    SetSavedSliderConfigOption(u"MusicVol", 0); // the options window's slider
    EXPECT_EQ(configSettings().musicVol, 0);
    kstest::SleepReal(300);
    const std::vector<int16_t> out = audio.Finish();
    const size_t tail = 2 * 3000; // the last 3000 frames, after the slider moved
    ASSERT_GT(out.size(), 3 * tail);
    EXPECT_GT(Peak({out.begin(), out.end() - static_cast<std::ptrdiff_t>(tail)}), 300);
    EXPECT_EQ(Peak({out.end() - static_cast<std::ptrdiff_t>(tail), out.end()}), 0);
}

// The sound font loads on a thread of its own: a song asked for meanwhile
// starts once it is in, unless it was stopped before.
TEST_F(MusicTest, ASongStoppedWhileTheSoundFontLoadsNeverStarts)
{
    PutSong(MusicManager::kTitleSong, Song(8, 48));
    ASSERT_EQ(MusicManager::PlaySong(MusicManager::kTitleSong, 1, 0), 1);
    EXPECT_TRUE(MusicManager::SongPlaying()); // waiting for the font counts as playing
    MusicManager::Stop();
    EXPECT_FALSE(MusicManager::SongPlaying());
    EXPECT_EQ(MusicManager::OpenSongPath(), "");
    EXPECT_FALSE(audio.WaitForSound(1500));
    EXPECT_FALSE(MusicManager::SongPlaying());
    // The next request plays on the font that loaded meanwhile.
    PutSong(27, Song(8, 48));
    ASSERT_EQ(MusicManager::PlaySong(27, 1, 1), 1);
    EXPECT_TRUE(Opened(27));
    EXPECT_TRUE(audio.WaitForSound(10000));
}

TEST_F(MusicTest, ARequestDuringASongFadesTheOldOneBeforeTheNewStarts)
{
    os::FakeClock clock(1000);
    PutSong(MusicManager::kTitleSong, Song(40, 96));
    PutSong(27, Song(40, 96));
    PutSong(MusicManager::kDeathSong, Song(40, 96));
    ASSERT_EQ(MusicManager::PlaySong(MusicManager::kTitleSong, 1, 0), 1);
    clock.advance(2000);
    EXPECT_EQ(MusicManager::PlaySong(27, 1, 0), 1); // too early: ignored
    EXPECT_FALSE(MusicManager::SongPending());
    EXPECT_EQ(MusicManager::PlaySong(MusicManager::kTitleSong, 1, 1), 1); // the current song: nothing
    EXPECT_FALSE(MusicManager::SongPending());
    clock.advance(MusicManager::kRequestGapMs);
    EXPECT_EQ(MusicManager::PlaySong(27, 1, 0), 1);
    EXPECT_TRUE(MusicManager::SongPending());
    EXPECT_EQ(MusicManager::CurrentSong(), 27);
    for (int i = 0; i < 5; ++i)
        MusicManager::Update();
    EXPECT_EQ(MusicManager::FadeAmount(), 50);
    EXPECT_TRUE(Opened(MusicManager::kTitleSong));
    // A forced request during the fade replaces the queued song.
    EXPECT_EQ(MusicManager::PlaySong(MusicManager::kDeathSong, 1, 1), 1);
    for (int i = 5; i < 25; ++i)
        MusicManager::Update();
    EXPECT_TRUE(Opened(MusicManager::kTitleSong)); // 255 - 250 is still audible
    MusicManager::Update();
    EXPECT_FALSE(MusicManager::SongPending());
    EXPECT_EQ(MusicManager::FadeAmount(), 0);
    EXPECT_TRUE(Opened(MusicManager::kDeathSong));
    EXPECT_TRUE(MusicManager::SongPlaying());
}

TEST_F(MusicTest, CombatSongsFollowWarModeWhenCombatMusicIsOn)
{
    for (int s = 0; s < MusicManager::kPeacefulSongs; ++s)
        PutSong(s, Song(40, 96));
    for (int s = 0; s < MusicManager::kCombatSongs; ++s)
        PutSong(MusicManager::kFirstCombatSong + s, Song(40, 96));
    CPlayerMobile player(0x42);
    CApp::pPlayer = &player;
    auto run = [](int frames) {
        for (int i = 0; i < frames; ++i)
            MusicManager::Update();
    };
    auto combat = [](int song) { return song >= 38 && song <= 40; };
    run(1); // the first frame chooses a peaceful song
    ASSERT_GE(MusicManager::CurrentSong(), 0);
    ASSERT_LT(MusicManager::CurrentSong(), 9);
    EXPECT_TRUE(Opened(MusicManager::CurrentSong()));

    struct Case {
        int war;
        uint8_t combatMusic;
        bool wantCombat;
    } cases[] = {{1, 0, false}, {1, 1, true}, {1, 1, true}, {0, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.war << int(c.combatMusic));
        player.warMode = c.war;
        configSettings().combatMusic = c.combatMusic;
        run(MusicManager::kChoiceFrames + 26); // one choice and one fade
        EXPECT_EQ(combat(MusicManager::CurrentSong()), c.wantCombat) << MusicManager::CurrentSong();
        EXPECT_TRUE(Opened(MusicManager::CurrentSong()));
        EXPECT_FALSE(MusicManager::SongPending());
    }
}

TEST_F(MusicTest, SongsFollowEachOtherAndAReplacedSongSendsNoEndNotice)
{
    // A buffer of 1024 frames every 10 ms: the songs run about four times as
    // fast as heard, song 2's twenty seconds still outlast the wait below.
    kstest::DiskAudio::Pace(10);
    os::SetWindowProc(MainWndProc);
    PutSong(MusicManager::kTitleSong, Song(2, 24)); // a quarter second
    PutSong(0, Song(2, 24));
    PutSong(1, Song(40, 96));
    PutSong(2, Song(40, 96));
    int notices = 0;
    auto pump = [&notices] {
        os::Message m;
        while (os::PeekMessage(m)) {
            notices += m.id == os::msg::MusicNotify;
            os::DispatchMessage(m);
        }
    };
    ASSERT_EQ(MusicManager::PlaySong(MusicManager::kTitleSong, 1, 0), 1);
    // The title song ends; its notice starts the first song of the list,
    // and when that one ends the second follows.
    ASSERT_TRUE(kstest::WaitFor([&] {
        pump();
        return Opened(0);
    }, 10000)); // the synthesiser ends a song a few seconds after its last note
    EXPECT_EQ(notices, 1);
    ASSERT_TRUE(kstest::WaitFor([&] {
        pump();
        return Opened(1);
    }, 10000));
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(MusicManager::PlaylistIndex(), 2);

    // A replacing request stops song 1 without a notice; the new song plays.
    ASSERT_EQ(MusicManager::PlaySong(2, 1, 1), 1);
    for (int i = 0; i < 26; ++i)
        MusicManager::Update();
    EXPECT_TRUE(Opened(2));
    kstest::SleepReal(300);
    pump();
    EXPECT_EQ(notices, 2);
    EXPECT_TRUE(Opened(2));
    os::SetWindowProc(nullptr);
}

TEST_F(MusicTest, TheCharactersOwnMusicSwitchTakesHoldWhenItsDesktopLoads)
{
    WireModules();
    kstest::ChosenCharacter hero("acct", "Harbour", "Hero");
    PutSong(MusicManager::kTitleSong, Song(40, 96));
    ASSERT_EQ(MusicManager::PlaySong(MusicManager::kTitleSong, 1, 1), 1);
    ASSERT_TRUE(MusicManager::SongPlaying());
    // The world entry reads the character's configuration, then its desktop.
    tmp.write("hd/Desktop/acct/Harbour/Hero/ks.cfg", std::string("Music=off\r\n"));
    CApp::LoadCharacterConfig();
    characterScreenLinks().loadDesktop();
    EXPECT_FALSE(MusicManager::IsEnabled());
    EXPECT_FALSE(MusicManager::SongPlaying()) << "the title song stops for a character who wants no music";
    EXPECT_EQ(MusicManager::OpenSongPath(), "");
    CApp::FreeMacros();
}

// A song the install does not have is looked for once a run: later requests
// for it are refused at once, without another search or warning.
TEST_F(MusicTest, AMissingSongIsLookedForOncePerRun)
{
    kstest::ReportCapture reports;
    const std::string file = std::string("music/") + MusicManager::SongFile(5);
    EXPECT_EQ(MusicManager::PlaySong(5, 1, 1), 0);
    const int searched = reports.count(file);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(MusicManager::PlaySong(5, 1, 1), 0);
    EXPECT_EQ(reports.count("no song '" + file + "'"), 1);
    EXPECT_EQ(reports.count(file), searched);
}

TEST_F(MusicTest, RefusalsAndTheMusicSwitch)
{
    kstest::ReportCapture reports;
    PutSong(MusicManager::kTitleSong, Song(40, 96));
    EXPECT_EQ(MusicManager::PlaySong(MusicManager::kSongCount, 1, 1), 0);
    EXPECT_EQ(MusicManager::PlaySong(-1, 1, 1), 0);
    EXPECT_EQ(MusicManager::PlaySong(5, 1, 1), 0); // no such file
    EXPECT_TRUE(reports.contains(std::string("music/") + MusicManager::SongFile(5)));
    EXPECT_EQ(MusicManager::LastSongRequest(), 5);
    WireModules();
    SetSavedCheckboxConfigOption(u"Music", 0);
    EXPECT_EQ(MusicManager::PlaySong(MusicManager::kTitleSong, 1, 1), 1); // off: accepted, silent
    EXPECT_EQ(MusicManager::OpenSongPath(), "");
    SetSavedCheckboxConfigOption(u"Music", 1);
    EXPECT_EQ(MusicManager::PlaySong(MusicManager::kTitleSong, 1, 1), 1);
    EXPECT_TRUE(MusicManager::SongPlaying());
    SetSavedCheckboxConfigOption(u"Music", 0); // off closes the song
    EXPECT_FALSE(MusicManager::SongPlaying());
    EXPECT_EQ(MusicManager::OpenSongPath(), "");
}

} // namespace
