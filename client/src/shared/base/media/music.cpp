#include "media/music.h"

#include "core/framedemand.h"
#include "os/audio.h"
#include "os/clock.h"
#include "os/messages.h"
#include "core/config.h"
#include "core/display.h"
#include "files/filemgr.h"
#include "core/shutdown.h"
#include "report/report.h"
#include "core/app.h"
#include "world/objects.h"

#include <fluidsynth.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Rows 0 and 3-7 are older theme songs and rows 9-24, 44, 45, 47 and 48 songs
// of places; their names follow the installed music.
const char* const kSongTable[MusicManager::kSongCount] = {
    "theme1.mid",   "create1.mid",  "dragflit.mid", "theme2.mid",   "theme3.mid",   "theme4.mid",   "theme5.mid",
    "theme6.mid",   "stones2.mid",  "place09.mid",  "place10.mid",  "place11.mid",  "place12.mid",  "place13.mid",
    "place14.mid",  "place15.mid",  "place16.mid",  "place17.mid",  "place18.mid",  "place19.mid",  "place20.mid",
    "place21.mid",  "place22.mid",  "place23.mid",  "place24.mid",  "cave01.mid",   "dungeon9.mid", "forest_a.mid",
    "intown01.mid", "jungle_a.mid", "mountn_a.mid", "plains_a.mid", "sailing.mid",  "swamp_a.mid",  "tavern01.mid",
    "tavern02.mid", "tavern03.mid", "tavern04.mid", "combat1.mid",  "combat2.mid",  "combat3.mid",  "approach.mid",
    "death.mid",    "victory.mid",  "place44.mid",  "place45.mid",  "dungeon2.mid", "place47.mid",  "place48.mid",
};

constexpr size_t kPendingBytes = 256;
constexpr int kRenderChunk = 1024;

const char* const kSoundFonts[] = {
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
};

void FluidLog(int level, const char* text, void*)
{
    if (level == FLUID_PANIC || level == FLUID_ERR)
        KSReport::error("MusicManager: synthesiser: %s\n", text);
    else if (level == FLUID_WARN)
        KSReport::warning("MusicManager: synthesiser: %s\n", text);
}

// FluidSynth loads a font's samples through OpenMP: on the loading thread
// with one thread only, so that no worker threads are started (and left
// spinning) for it.
void OneOpenMpThread()
{
    using SetThreads = void (*)(int);
    if (auto set = reinterpret_cast<SetThreads>(::dlsym(RTLD_DEFAULT, "omp_set_num_threads")))
        set(1);
}

// The sequencer: one song at a time on a synthesiser rendered into the audio
// output. The synthesiser and its sound font are made on a thread of their
// own when the first song opens; that song starts once they are ready. Every
// call and the audio thread's render take the lock.
class Sequencer final : public os::AudioSource {
public:
    ~Sequencer() override { Release(); }

    // Opens and starts a song (or, while the sound font loads, the song to
    // start once it is in); false when the file fails.
    bool Open(const std::string& path)
    {
        std::lock_guard<std::mutex> g(m_lock);
        closeLocked();
        if (m_synth)
            return startLocked(path);
        m_wanted = path;
        if (!m_loading) {
            if (m_loader.joinable())
                m_loader.join(); // a load that failed: it ends without the lock
            m_loading = true;
            m_loader = std::thread([this] { load(); });
        }
        return true;
    }

    void Close()
    {
        std::lock_guard<std::mutex> g(m_lock);
        closeLocked();
    }

    // Open and still sounding its notes (MCI's play mode); a song waiting
    // for the sound font counts.
    bool Playing() const
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_player ? fluid_player_get_status(m_player) == FLUID_PLAYER_PLAYING : !m_wanted.empty();
    }
    bool Ended() const
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_player && fluid_player_get_status(m_player) == FLUID_PLAYER_DONE;
    }
    std::string Path() const
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_player ? m_path : m_wanted;
    }

    // 0-255 of full output.
    void SetVolume(int v) { m_gain.store(static_cast<float>(std::clamp(v, 0, 255)) / 255.0f); }

    void MixInto(int32_t* acc, int frames) override
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (!m_synth || !m_player)
            return;
        const float scale = 32767.0f * m_gain.load();
        while (frames > 0) {
            const int n = std::min(frames, kRenderChunk);
            float* f = m_render.data();
            fluid_synth_write_float(m_synth, n, f, 0, 2, f, 1, 2);
            for (int i = 0; i < n * 2; ++i)
                acc[i] += static_cast<int32_t>(std::lrint(std::clamp(f[i], -1.0f, 1.0f) * scale));
            acc += n * 2;
            frames -= n;
        }
        // A song that ended by itself tells the window once; a stop does not.
        if (!m_endPosted && fluid_player_get_status(m_player) == FLUID_PLAYER_DONE) {
            m_endPosted = true;
            os::PostMessage(os::msg::MusicNotify);
        }
    }

    void Release()
    {
        if (m_loader.joinable())
            m_loader.join();
        std::lock_guard<std::mutex> g(m_lock);
        closeLocked();
        if (m_synth)
            delete_fluid_synth(m_synth);
        if (m_settings)
            delete_fluid_settings(m_settings);
        m_synth = nullptr;
        m_settings = nullptr;
    }

private:
    // On the loader thread: the synthesiser, then the song asked for meanwhile.
    void load()
    {
        OneOpenMpThread();
        fluid_settings_t* settings = nullptr;
        fluid_synth_t* synth = nullptr;
        const bool made = createSynth(&settings, &synth);
        std::lock_guard<std::mutex> g(m_lock);
        m_loading = false;
        if (!made) {
            m_wanted.clear();
            return;
        }
        m_settings = settings;
        m_synth = synth;
        m_render.assign(static_cast<size_t>(kRenderChunk) * 2, 0.0f);
        if (!m_wanted.empty()) {
            const std::string path = std::move(m_wanted);
            m_wanted.clear();
            if (!startLocked(path))
                KSReport::warning("MusicManager: the song '%s' cannot be played.\n", path.c_str());
        }
    }

    static bool createSynth(fluid_settings_t** settings, fluid_synth_t** synth)
    {
        const std::string font = MusicManager::SoundFontPath();
        if (font.empty()) {
            KSReport::error("MusicManager: no General MIDI sound font is installed; music stays silent.\n");
            return false;
        }
        fluid_set_log_function(FLUID_PANIC, FluidLog, nullptr);
        fluid_set_log_function(FLUID_ERR, FluidLog, nullptr);
        fluid_set_log_function(FLUID_WARN, FluidLog, nullptr);
        fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
        fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
        *settings = new_fluid_settings();
        if (!*settings)
            return false;
        fluid_settings_setnum(*settings, "synth.sample-rate", os::kMixRate);
        *synth = new_fluid_synth(*settings);
        if (!*synth || fluid_synth_sfload(*synth, font.c_str(), 1) == FLUID_FAILED) {
            KSReport::error("MusicManager: the sound font '%s' cannot be loaded.\n", font.c_str());
            if (*synth)
                delete_fluid_synth(*synth);
            delete_fluid_settings(*settings);
            *synth = nullptr;
            *settings = nullptr;
            return false;
        }
        return true;
    }

    bool startLocked(const std::string& path)
    {
        m_player = new_fluid_player(m_synth);
        if (!m_player || fluid_player_add(m_player, path.c_str()) != FLUID_OK ||
            fluid_player_play(m_player) != FLUID_OK) {
            closeLocked();
            return false;
        }
        m_path = path;
        m_endPosted = false;
        return true;
    }

    void closeLocked()
    {
        if (m_player) {
            fluid_player_stop(m_player);
            delete_fluid_player(m_player);
            m_player = nullptr;
        }
        if (m_synth)
            fluid_synth_system_reset(m_synth);
        m_path.clear();
        m_wanted.clear();
    }

    mutable std::mutex m_lock;
    fluid_settings_t* m_settings = nullptr;
    fluid_synth_t* m_synth = nullptr;
    fluid_player_t* m_player = nullptr;
    std::vector<float> m_render;
    std::string m_path;
    std::string m_wanted;  // the song to start once the synthesiser is made
    std::thread m_loader;  // makes the synthesiser
    bool m_loading = false; // the loader runs
    std::atomic<float> m_gain{1.0f};
    bool m_endPosted = false;
};

struct State {
    Sequencer* seq = nullptr; // made on the first song that opens
    std::set<std::string> missing; // songs looked for once and not found
    uint32_t lastRequestTick = 0;
    bool pending = false;
    std::string pendingName;
    int fade = 0;
    int current = -1;
    int playlist = 0;
    int countdown = 0;
    int lastRequest = -1;
};
State g;

int Volume() { return std::clamp(configSettings().musicVol, 0, 255); }

void ApplyVolume()
{
    if (g.seq)
        g.seq->SetVolume(Volume() - g.fade);
}

bool DevicePlaying() { return g.seq && g.seq->Playing(); }

void CloseDevice()
{
    if (g.seq)
        g.seq->Close();
}

Sequencer* EnsureSequencer()
{
    os::AudioOutput& out = os::OpenAudio();
    if (!out.Audible())
        return nullptr;
    if (!g.seq)
        g.seq = new Sequencer();
    out.AddSource(g.seq); // once per output
    ApplyVolume();
    return g.seq;
}

// "music/<name>" on the install's search paths, any case; "" when missing.
std::string FindSongFile(const std::string& name)
{
    if (!FileManager::isStarted())
        return {};
    return FileManager::findPath(("music/" + name).c_str());
}

int OpenSong(const std::string& name, int replace)
{
    (void)replace; // a song that ended leaves no device behind: nothing to keep
    if (!MusicManager::IsEnabled())
        return 1;
    if (name.size() >= kPendingBytes)
        return 0;
    if (DevicePlaying() || g.pending) {
        g.pending = true;
        g.pendingName = name;
        return 1;
    }
    CloseDevice();
    if (g.missing.count(name))
        return 0;
    const std::string path = FindSongFile(name);
    if (path.empty()) {
        KSReport::warning("MusicManager::OpenSong: no song 'music/%s' in the install.\n", name.c_str());
        g.missing.insert(name);
        return 0;
    }
    Sequencer* seq = EnsureSequencer();
    if (!seq || !seq->Open(path))
        return 0;
    return 1;
}

bool InWorld() { return CApp::pPlayer != nullptr; }
bool CombatWanted() { return InWorld() && CApp::pPlayer->warMode != 0 && configSettings().combatMusic != 0; }

// The playlist's range in the present situation: combat songs in war mode,
// peaceful songs in the world, every song outside it.
int IntoPlaylistRange(int index)
{
    if (CombatWanted())
        return index >= MusicManager::kFirstCombatSong &&
                       index < MusicManager::kFirstCombatSong + MusicManager::kCombatSongs
                   ? index
                   : MusicManager::kFirstCombatSong;
    if (InWorld())
        return index >= 0 && index < MusicManager::kPeacefulSongs ? index : 0;
    return index >= 0 && index < MusicManager::kSongCount ? index : 0;
}

} // namespace

void MusicManager::CMusicManager()
{
    KSReport::message("MusicManager::CMusicManager(): begin.\n");
    Sequencer* keep = g.seq;
    g = State{};
    g.seq = keep;
    std::srand(os::GetTickCount());
}

void MusicManager::shutdown()
{
    if (g.seq) {
        if (os::AudioOutput* out = os::CurrentAudio())
            out->RemoveSource(g.seq);
        delete g.seq;
    }
    g = State{};
}

const char* MusicManager::SongFile(int song)
{
    return song >= 0 && song < kSongCount ? kSongTable[song] : nullptr;
}

std::string MusicManager::SoundFontPath()
{
    std::error_code ec;
    for (const char* font : kSoundFonts)
        if (std::filesystem::is_regular_file(font, ec))
            return font;
    return {};
}

int MusicManager::PlaySong(int song, int replace, int force)
{
    g.lastRequest = song;
    if (shutdownSequenceStarted) {
        KSReport::error("MusicManager::PlaySong: 'shutdownSequenceStarted'. program would probably crash if we did "
                        "not 'return FALSE'!\n");
        return 0;
    }
    const uint32_t now = os::GetTickCount();
    if (DevicePlaying() && !force && now - g.lastRequestTick < static_cast<uint32_t>(kRequestGapMs))
        return 1;
    if (song < 0 || song >= kSongCount)
        return 0;
    const bool currentLive = DevicePlaying() || g.pending;
    if (!IsEnabled() || (song == g.current && currentLive))
        return 1;
    AcquireTimerBusyFlag();
    const int result = OpenSong(kSongTable[song], replace);
    ReleaseTimerBusyFlag();
    if (!result)
        return 0;
    ApplyVolume();
    g.current = song;
    g.lastRequestTick = now;
    return result;
}

void MusicManager::PlayNextSong()
{
    // The notice comes when a song has ended by itself; its device goes.
    if (g.seq && g.seq->Ended()) {
        CloseDevice();
        g.current = -1;
    }
    g.playlist = IntoPlaylistRange(g.playlist);
    if (PlaySong(g.playlist, 0, 0))
        g.playlist = IntoPlaylistRange(g.playlist + 1);
}

void MusicManager::Update()
{
    if (--g.countdown <= 0) {
        g.countdown = kChoiceFrames;
        if (IsEnabled() && InWorld()) {
            const bool combatPlaying =
                DevicePlaying() && g.current >= kFirstCombatSong && g.current < kFirstCombatSong + kCombatSongs;
            if (CombatWanted()) {
                if (!combatPlaying)
                    PlaySong(kFirstCombatSong + std::rand() % kCombatSongs, 1, 1);
            } else if (combatPlaying) {
                PlaySong(std::rand() % kPeacefulSongs, 1, 1);
            } else if (!DevicePlaying()) {
                PlaySong(std::rand() % kPeacefulSongs, 0, 0);
            }
        }
    }
    if (!g.pending)
        return;
    FrameDemand::AskUpdate(); // the fade steps each update
    g.fade += kFadeStep;
    if (Volume() - g.fade >= 0 && DevicePlaying()) {
        ApplyVolume();
        return;
    }
    g.fade = 0;
    ApplyVolume();
    g.pending = false;
    CloseDevice();
    const std::string name = g.pendingName;
    g.pendingName.clear();
    AcquireTimerBusyFlag();
    OpenSong(name, 1);
    ReleaseTimerBusyFlag();
}

bool MusicManager::IsEnabled() { return configSettings().music != 0; }

void MusicManager::Enable(bool on)
{
    configSettings().music = on ? 1 : 0;
    if (!on)
        CloseDevice();
}

void MusicManager::SetVolume(int volume)
{
    configSettings().musicVol = std::clamp(volume, 0, 255);
    ApplyVolume();
}

void MusicManager::Stop() { CloseDevice(); }

int MusicManager::LastSongRequest() { return g.lastRequest; }
int MusicManager::CurrentSong() { return g.current; }
bool MusicManager::SongPlaying() { return DevicePlaying(); }
bool MusicManager::SongPending() { return g.pending; }
int MusicManager::FadeAmount() { return g.fade; }
int MusicManager::PlaylistIndex() { return g.playlist; }
std::string MusicManager::OpenSongPath() { return g.seq ? g.seq->Path() : std::string(); }
