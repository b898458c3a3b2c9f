#pragma once
// The music manager. Stand-in until music lands: no song plays; the on/off
// state is kept and songs are refused once the shut-down has begun.

class MusicManager {
public:
    static void CMusicManager();
    static void shutdown();
    // 0 on failure (always, until the sequencer exists).
    static int PlaySong(int song, int replace, int force);
    static void PlayNextSong();
    // The last song asked for, -1 for none (tests).
    static int LastSongRequest();
    static void Update();
    static void Enable(bool on);
    static bool IsEnabled();
};
