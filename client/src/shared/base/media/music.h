#pragma once
// The music manager: standard MIDI files from the install's "music" folder,
// one at a time, synthesised with a General MIDI sound font into the audio
// output. It picks peaceful or combat songs by itself while the player is in
// the world, plays the songs the server or the front end asks for, fades
// the playing song out before a queued one starts, and moves on to the next
// song of its playlist when a song ends (the end posts os::msg::MusicNotify
// to the window procedure, which calls PlayNextSong). The on flag and volume
// are the configuration's `Music` and `MusicVol`.
#include <string>

class MusicManager {
public:
    static constexpr int kSongCount = 49;
    static constexpr int kTitleSong = 8;
    static constexpr int kDeathSong = 42;
    static constexpr int kPeacefulSongs = 9;   // 0-8
    static constexpr int kFirstCombatSong = 38; // 38-40
    static constexpr int kCombatSongs = 3;
    static constexpr int kRequestGapMs = 10000;
    static constexpr int kChoiceFrames = 36;
    static constexpr int kFadeStep = 10;

    static void CMusicManager();
    static void shutdown();
    // Nonzero when the song plays, is already current, is queued, or the
    // request is ignored as too early; 0 on refusal or failure.
    static int PlaySong(int song, int replace, int force);
    static void PlayNextSong();
    // Once per game frame: the automatic choice and the fade to a queued song.
    static void Update();
    static void Enable(bool on);
    static bool IsEnabled();
    // 0-255, applied at once (less any fade).
    static void SetVolume(int volume);
    static void Stop();

    // The file name of table row `song`, or null outside the table.
    static const char* SongFile(int song);
    // The sound font used: the first of the General MIDI fonts installed, ""
    // when there is none.
    static std::string SoundFontPath();

    // State, for the options window and tests.
    static int LastSongRequest(); // the last song asked for, -1 for none
    static int CurrentSong();     // -1 for none
    static bool SongPlaying();    // a song is sounding and has not ended
    static bool SongPending();
    static int FadeAmount();
    static int PlaylistIndex();
    // The path of the song now open, "" for none.
    static std::string OpenSongPath();
};
