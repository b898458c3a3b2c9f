#pragma once
// The sound-effect manager. Stand-in until sound lands: there is no output,
// so sound stays silent; the on/off state is kept.
#include <cstdint>

class SoundManager {
public:
    // Starts the manager; called once at start-up.
    static void CSoundManager();
    static void shutdown();
    // Creates the sound output for the main window: none yet.
    static void Init();
    static void Update();
    static void Enable(bool on);
    static bool IsEnabled();

    struct Position {
        int x, y, z;
    };
    // A sound without position: pan and volume in hundredths of decibels.
    static void PlaySound(int sound, int pan, int volume, bool loop, int pitchJitter, bool allowDuplicates);
    // A sound panned and attenuated by its distance from the player.
    // Plays a sound when sound is on, without pitch jitter or duplicates.
    static void PlayIfEnabled(int sound, int pan, int volume);
    static void PlaySoundAt(int sound, Position at, float level, bool loop, int pitchJitter, bool allowDuplicates);

    // The looping ambient sound; 0 and 0xFFFF stop it.
    static void SetAmbient(int sound);
    // The ambient sound now set, 0 for none.
    static int Ambient();

    // The last play request, for tests (positioned: PlaySoundAt).
    struct Request {
        int sound;
        bool positioned;
        int pan, volume;
        Position at;
        float level;
        bool loop;
        int pitchJitter;
        bool allowDuplicates;
    };
    static const Request& LastRequest();
    static int RequestCount();
};
