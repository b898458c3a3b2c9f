#include "media/sound.h"

#include "platform/report.h"

namespace {
bool g_enabled = true;
SoundManager::Request g_last{};
int g_requests = 0;
int g_ambient = 0;
} // namespace

void SoundManager::CSoundManager() { KSReport::message("SoundManager::CSoundManager: begin (no sound output).\n"); }
void SoundManager::shutdown() {}
void SoundManager::Init() {}
void SoundManager::Update() {}
void SoundManager::Enable(bool on) { g_enabled = on; }
bool SoundManager::IsEnabled() { return g_enabled; }

// Without an output the requests are only noted.
void SoundManager::PlayIfEnabled(int sound, int pan, int volume)
{
    if (IsEnabled())
        PlaySound(sound, pan, volume, false, 0, false);
}

void SoundManager::PlaySound(int sound, int pan, int volume, bool loop, int pitchJitter, bool allowDuplicates)
{
    g_last = Request{sound, false, pan, volume, {0, 0, 0}, 0.0f, loop, pitchJitter, allowDuplicates};
    ++g_requests;
}

void SoundManager::PlaySoundAt(int sound, Position at, float level, bool loop, int pitchJitter, bool allowDuplicates)
{
    g_last = Request{sound, true, 0, 0, at, level, loop, pitchJitter, allowDuplicates};
    ++g_requests;
}

void SoundManager::SetAmbient(int sound) { g_ambient = (sound == 0 || sound == 0xFFFF) ? 0 : sound; }
int SoundManager::Ambient() { return g_ambient; }

const SoundManager::Request& SoundManager::LastRequest() { return g_last; }
int SoundManager::RequestCount() { return g_requests; }
