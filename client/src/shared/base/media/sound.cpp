/*
 * Plays numbered effects through a fixed table of mixer slots and keeps that table in step with
 * what the mixer is sounding. A play request is reduced to a level and a pan; Start then finds a
 * slot, fetches the samples from the data cache and hands them to the mixer, while Apply turns
 * level and volume into gains. Two channels on top of the table, one rising and one falling, form
 * the ambient cross-fade, which advances only in Update. Until Init has opened an audible device,
 * plays return -1.
 */
#include "media/sound.h"

#include "os/audio.h"
#include "core/config.h"
#include "core/display.h"
#include "report/report.h"
#include "core/app.h"
#include "world/cache.h"
#include "world/map.h"
#include "world/objects.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr int kSoundIndexFile = 7, kSoundDataFile = 8;
constexpr int kSilent = -2500;
constexpr int kAmbientTop = -2200;
// The change per Update for both sides of the cross-fade. From -2500 to -2200 is 300, so a full
// fade takes 15 updates.
constexpr int kFadeStep = 20;
constexpr int kNoLevel = -10000;
constexpr int kFarCells = 18;
constexpr int kPanCells = 36;

// One side of the cross-fade. The slot can be -1 while a sound is set, for instance when the sound
// was chosen with the manager switched off.
struct Channel {
    int sound = 0;
    int slot = -1;
    int level = 0;
};

std::unique_ptr<os::AudioMixer> g_mixer;
bool g_initialised = false;
SoundManager::SlotState g_slots[SoundManager::kSlots];
Channel g_ambient, g_fading;
SoundManager::Request g_last{};
int g_requests = 0;

float Scale() { return static_cast<float>(std::clamp(configSettings().soundVol, 0, 255)) / 255.0f; }

bool IsNone(int sound) { return sound == 0 || sound == SoundManager::kFree; }

void ClearFading() { g_fading = Channel{0, -1, kNoLevel}; }

// Sets a slot's attenuation from its level and the volume, and its gains.
void Apply(int slot, int level)
{
    SoundManager::SlotState& s = g_slots[slot];
    s.level = level;
    s.attenuation = SoundManager::LevelToAttenuation(level, Scale());
    if (!g_mixer)
        return;
    const float gain = SoundManager::AttenuationGain(s.attenuation);
    // Pan lowers the far side and leaves the near one alone: pan 2000 gives the left channel
    // 10^(-2000/2000) = 0.1 and the right channel 1.
    const float left = s.pan > 0 ? SoundManager::AttenuationGain(-s.pan) : 1.0f;
    const float right = s.pan < 0 ? SoundManager::AttenuationGain(s.pan) : 1.0f;
    g_mixer->SetGains(slot, gain * left, gain * right);
}

void ApplyAll()
{
    for (int i = 0; i < SoundManager::kSlots; ++i)
        if (g_slots[i].sound != SoundManager::kFree)
            Apply(i, g_slots[i].level);
}

void FreeSlot(int slot)
{
    if (g_mixer)
        g_mixer->Stop(slot);
    g_slots[slot] = SoundManager::SlotState{};
}

// Slots whose sound has ended become free.
void ReleaseFinished()
{
    if (!g_mixer)
        return;
    const uint32_t playing = g_mixer->PlayingMask();
    for (int i = 0; i < SoundManager::kSlots; ++i)
        if (g_slots[i].sound != SoundManager::kFree && !(playing & (1u << i)))
            g_slots[i] = SoundManager::SlotState{};
}

int PickSlot()
{
    for (int i = 0; i < SoundManager::kSlots; ++i)
        if (g_slots[i].sound == SoundManager::kFree)
            return i;
    // With no slot free, the quietest is taken over. The ambient slot is spared but the fading one
    // is not, and among equals the highest-numbered slot wins.
    int best = -1;
    for (int i = 0; i < SoundManager::kSlots; ++i) {
        if (i == g_ambient.slot)
            continue;
        if (best < 0 || g_slots[i].attenuation <= g_slots[best].attenuation)
            best = i;
    }
    return best;
}

int JitteredRate(int jitter)
{
    if (jitter <= 0)
        return SoundManager::kSampleRate;
    // A whole percentage below jitter, up or down: jitter 5 gives at most 4 percent, or 882, so a
    // rate from 21166 to 22930.
    const int r = std::rand() % jitter;
    const int delta = static_cast<int>(std::lround(r * 0.01 * SoundManager::kSampleRate));
    return SoundManager::kSampleRate + ((std::rand() & 1) ? delta : -delta);
}

int Start(int sound, int pan, int level, bool loop, int jitter, bool allowDuplicates)
{
    if (!SoundManager::IsEnabled() || sound < 0 || sound >= SoundManager::kSoundCount || !g_mixer)
        return -1;
    ReleaseFinished();
    // A sound that is already playing keeps its own pan, level and loop setting; the caller just
    // gets its slot.
    if (!allowDuplicates)
        for (int i = 0; i < SoundManager::kSlots; ++i)
            if (g_slots[i].sound == sound)
                return i;
    const int slot = PickSlot();
    if (slot < 0)
        return -1;
    int size = 0, extra = 0;
    const uint8_t* entry = CDHDCache::GetCacheItem(kSoundIndexFile, kSoundDataFile, sound, &size, &extra);
    if (!entry || size <= SoundManager::kHeaderBytes)
        return -1;
    const size_t samples = static_cast<size_t>(size - SoundManager::kHeaderBytes) / 2;
    // The gains are set before the buffer starts, so its first samples are
    // not heard at the level of the sound the slot played before.
    g_slots[slot].pan = std::clamp(pan, -10000, 10000);
    Apply(slot, level);
    AcquireTimerBusyFlag();
    g_mixer->Play(slot, entry + SoundManager::kHeaderBytes, samples, JitteredRate(jitter), loop);
    ReleaseTimerBusyFlag();
    g_slots[slot].sound = sound;
    return slot;
}

} // namespace

void SoundManager::CSoundManager()
{
    KSReport::message("SoundManager::CSoundManager(): begin.\n");
    g_ambient = Channel{0, -1, 0};
    g_fading = Channel{0, -1, 0};
    for (SlotState& s : g_slots)
        s = SlotState{};
}

void SoundManager::Init()
{
    if (g_initialised)
        return;
    // Set before the device is tried, so a failed attempt is not repeated until shutdown clears
    // the flag.
    g_initialised = true;
    std::string why;
    os::AudioOutput& out = os::OpenAudio(&why);
    if (!out.Audible()) {
        KSReport::warning("SoundManager::Init: no audio device (%s); the client stays silent.\n", why.c_str());
        return;
    }
    g_mixer = std::make_unique<os::AudioMixer>(kSlots, os::kMixRate);
    g_mixer->SetPaused(!IsEnabled());
    // The output gets a bare pointer while g_mixer stays the owner, so shutdown has to remove the
    // source before it destroys the mixer.
    out.AddSource(g_mixer.get());
}

void SoundManager::shutdown()
{
    if (g_mixer) {
        if (os::AudioOutput* out = os::CurrentAudio())
            out->RemoveSource(g_mixer.get());
        g_mixer.reset();
    }
    g_initialised = false;
    os::CloseAudio();
    for (SlotState& s : g_slots)
        s = SlotState{};
    g_ambient = Channel{0, -1, 0};
    ClearFading();
}

bool SoundManager::IsEnabled() { return configSettings().sound != 0; }

void SoundManager::Enable(bool on)
{
    configSettings().sound = on ? 1 : 0;
    if (!g_mixer)
        return;
    if (on) {
        ApplyAll();
        g_mixer->SetPaused(false);
        // An ambient sound set while sound was off has no slot yet, because Start refused it; it
        // is started here.
        if (!IsNone(g_ambient.sound) && g_ambient.slot < 0)
            g_ambient.slot = Start(g_ambient.sound, 0, g_ambient.level, true, 0, false);
        return;
    }
    if (g_fading.slot >= 0)
        FreeSlot(g_fading.slot);
    ClearFading();
    // The ambient slot is kept but silenced, so after switching on again Update fades it in
    // instead of jumping to its old level.
    g_ambient.level = kSilent;
    if (g_ambient.slot >= 0)
        Apply(g_ambient.slot, kSilent);
    g_mixer->SetPaused(true);
}

void SoundManager::SetVolume(int volume)
{
    configSettings().soundVol = std::clamp(volume, 0, 255);
    ApplyAll();
}

// Takes the level as a share of full, multiplies it by the volume and maps it back to -2500..0.
// Level -1250 is 0.5; at scale 0.5 that becomes 0.25, giving -2500 * 0.75 = -1875.
int SoundManager::LevelToAttenuation(int level, float scale)
{
    return static_cast<int>(std::lround(kSilent * (1.0 - (1.0 + level * 0.0004) * scale)));
}

float SoundManager::AttenuationGain(int attenuation)
{
    // The formula alone would still leave a gain of about 0.056 at -2500, so silence is forced
    // here.
    if (attenuation <= kSilent)
        return 0.0f;
    return static_cast<float>(std::pow(10.0, std::min(attenuation, 0) / 2000.0));
}

int SoundManager::PlaySound(int sound, int pan, int level, bool loop, int pitchJitter, bool allowDuplicates)
{
    g_last = Request{sound, false, pan, level, {0, 0, 0}, 0.0f, loop, pitchJitter, allowDuplicates};
    ++g_requests;
    return Start(sound, pan, level, loop, pitchJitter, allowDuplicates);
}

void SoundManager::PlayIfEnabled(int sound, int pan, int level)
{
    if (IsEnabled())
        PlaySound(sound, pan, level, false, 0, false);
}

int SoundManager::PlaySoundAt(int sound, Position at, float levelFactor, bool loop, int pitchJitter,
                              bool allowDuplicates)
{
    g_last = Request{sound, true, 0, 0, at, levelFactor, loop, pitchJitter, allowDuplicates};
    ++g_requests;
    const CPlayerMobile* player = CApp::pPlayer;
    if (!player)
        return -1;
    const int px = player->locX, py = player->locY;
    const int d = MapManager::Distance(MapPoint{static_cast<int16_t>(at.x), static_cast<int16_t>(at.y), 0},
                                       MapPoint{static_cast<int16_t>(px), static_cast<int16_t>(py), 0});
    // The level falls linearly with distance up to 18 cells and no further: 9 cells at factor 1
    // gives -1250.
    const int level = static_cast<int>(
        std::lround(std::min(static_cast<double>(d) / kFarCells, 1.0) * levelFactor * kSilent));
    // Steps in x move the sound right and steps in y move it left, so equal steps in both cancel.
    // A source at +9, -9 from the player gives 18/36 and pan 1250.
    const double side = static_cast<double>((at.x - at.y) - (px - py)) / kPanCells;
    int pan = static_cast<int>(std::lround(std::clamp(side, -1.0, 1.0) * 2500));
    if (configSettings().reverseSpeakers)
        pan = -pan;
    return Start(sound, pan, level, loop, pitchJitter, allowDuplicates);
}

void SoundManager::SetAmbient(int sound)
{
    if (sound == g_ambient.sound)
        return;
    // Going back to the sound that is still fading out swaps the channels, so both turn round from
    // their present levels and the loop is not restarted.
    if (sound == g_fading.sound && !IsNone(sound) && g_fading.slot >= 0) {
        std::swap(g_ambient, g_fading);
        return;
    }
    // Only one sound can fade out at a time, so an older one is cut off here.
    if (g_fading.slot >= 0 && g_fading.slot != g_ambient.slot)
        FreeSlot(g_fading.slot);
    g_fading = g_ambient;
    g_ambient = Channel{sound, -1, kSilent};
    if (IsNone(sound))
        return;
    g_ambient.slot = Start(sound, 0, kSilent, true, 0, false);
    // With the slots full, Start may have taken over the old ambient slot, which PickSlot no
    // longer spares. The old sound is gone then, so its fade is dropped.
    if (g_ambient.slot >= 0 && g_ambient.slot == g_fading.slot)
        ClearFading();
}

int SoundManager::Ambient() { return IsNone(g_ambient.sound) ? 0 : g_ambient.sound; }
int SoundManager::AmbientSlot() { return g_ambient.slot; }
int SoundManager::FadingSlot() { return g_fading.slot; }

void SoundManager::Update()
{
    if (!IsEnabled() || !g_mixer)
        return;
    ReleaseFinished();
    // A slot taken over by another sound is no longer the channel's.
    if (g_fading.slot >= 0 && g_slots[g_fading.slot].sound != g_fading.sound)
        ClearFading();
    if (g_ambient.slot >= 0 && g_slots[g_ambient.slot].sound != g_ambient.sound)
        g_ambient.slot = -1;
    if (g_fading.slot >= 0) {
        g_fading.level -= kFadeStep;
        if (g_fading.level > kSilent) {
            Apply(g_fading.slot, g_fading.level);
        } else {
            FreeSlot(g_fading.slot);
            ClearFading();
        }
    }
    if (g_ambient.slot >= 0) {
        g_ambient.level = std::min(g_ambient.level + kFadeStep, kAmbientTop);
        Apply(g_ambient.slot, g_ambient.level);
    }
}

SoundManager::SlotState SoundManager::Slot(int slot)
{
    return slot >= 0 && slot < kSlots ? g_slots[slot] : SlotState{};
}

const SoundManager::Request& SoundManager::LastRequest() { return g_last; }
int SoundManager::RequestCount() { return g_requests; }
