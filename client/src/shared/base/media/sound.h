#pragma once
// The sound-effect manager: eight playback slots in a mixer of the audio
// output, one-shot effects by sound number, effects placed in the world
// (level and pan from the source's position relative to the player) and one
// looping ambient sound that cross-fades when it changes. Sound n is entry n
// of "soundidx.mul"/"sound.mul" through the data cache: a 40-byte header,
// then mono signed 16-bit samples at 22048 per second.
//
// Levels run from -2500 (silent) to 0 (full); pan from -2500 (left) to 2500
// (right), both in hundredths of a decibel. The on flag and volume are the
// configuration's `Sound` and `SoundVol`.
#include <cstdint>

class SoundManager {
public:
    static constexpr int kSlots = 8;
    static constexpr int kSoundCount = 654;
    static constexpr int kHeaderBytes = 40;
    static constexpr int kSampleRate = 22048;
    static constexpr int kFree = 0xFFFF;

    // Starts the manager; called once at start-up.
    static void CSoundManager();
    static void shutdown();
    // Opens the audio output and makes the slots. Without an audio device
    // the client stays silent (one log line) and every play returns -1.
    static void Init();
    // Frees finished slots and moves the ambient cross-fade on by one step.
    static void Update();
    static void Enable(bool on);
    static bool IsEnabled();
    // 0-255; sounds that play take the new volume at once.
    static void SetVolume(int volume);

    struct Position {
        int x, y, z;
    };
    // A sound without position → slot 0-7, or -1.
    static int PlaySound(int sound, int pan, int level, bool loop, int pitchJitter, bool allowDuplicates);
    // Plays a sound when sound is on, without pitch jitter or duplicates.
    static void PlayIfEnabled(int sound, int pan, int level);
    // A sound panned and attenuated by its distance from the player; -1
    // without a player.
    static int PlaySoundAt(int sound, Position at, float levelFactor, bool loop, int pitchJitter,
                           bool allowDuplicates);

    // The looping ambient sound; 0 and 0xFFFF stop it.
    static void SetAmbient(int sound);
    // The ambient sound now set, 0 for none.
    static int Ambient();

    // What a slot holds now.
    struct SlotState {
        int sound = kFree;
        int level = 0;       // the level it was started or faded to
        int attenuation = 0; // from the level and the volume
        int pan = 0;
    };
    static SlotState Slot(int slot);
    static int AmbientSlot();
    static int FadingSlot();

    // Channel attenuation of a level at a volume scale (0-1).
    static int LevelToAttenuation(int level, float scale);
    // Linear gain of an attenuation; -2500 and below are silent.
    static float AttenuationGain(int attenuation);

    // Every play request as asked for (positioned: PlaySoundAt), whether or
    // not it was heard.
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
