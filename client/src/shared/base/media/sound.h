#pragma once
// The sound-effect manager. Stand-in until sound lands: there is no output,
// so sound stays silent; the on/off state is kept.

class SoundManager {
public:
    // The start of the manager (named after the original constructor).
    static void CSoundManager();
    static void shutdown();
    // Creates the sound output for the main window: none yet.
    static void Init();
    static void Update();
    static void Enable(bool on);
    static bool IsEnabled();
};
