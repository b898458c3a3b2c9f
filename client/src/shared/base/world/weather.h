#pragma once
// The weather. Stand-in until the weather lands: the sky stays clear.

class WeatherManager {
public:
    static void startup();
    static void shutdown();
    // The per-tick weather work.
    static void Update();
};
