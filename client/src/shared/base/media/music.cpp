#include "media/music.h"

#include "platform/mainloop.h"
#include "platform/report.h"

namespace {
bool g_enabled = true;
int g_lastSong = -1;
}

void MusicManager::CMusicManager() { KSReport::message("MusicManager::CMusicManager: begin (no sequencer).\n"); }
void MusicManager::shutdown() {}

int MusicManager::PlaySong(int song, int, int)
{
    g_lastSong = song;
    if (shutdownSequenceStarted) {
        KSReport::message("MusicManager::PlaySong: shutdown sequence started, not playing song %d.\n", song);
        return 0;
    }
    return 0;
}

void MusicManager::PlayNextSong() {}
int MusicManager::LastSongRequest() { return g_lastSong; }
void MusicManager::Update() {}
void MusicManager::Enable(bool on) { g_enabled = on; }
bool MusicManager::IsEnabled() { return g_enabled; }
