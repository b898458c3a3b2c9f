#include "media/sound.h"

#include "platform/report.h"

namespace {
bool g_enabled = true;
}

void SoundManager::CSoundManager() { KSReport::message("SoundManager::CSoundManager: begin (no sound output).\n"); }
void SoundManager::shutdown() {}
void SoundManager::Init() {}
void SoundManager::Update() {}
void SoundManager::Enable(bool on) { g_enabled = on; }
bool SoundManager::IsEnabled() { return g_enabled; }
