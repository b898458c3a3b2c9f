#pragma once
// The weather the server announces: rain drops or snow flakes as tiny
// windows over the game area, the messages of a change, lightning and
// thunder, wind gusts that push the snow sideways, and a slow fade that ends
// the weather unless the server renews it. One weather for the program.
#include "gumps/dumbgump.h"
#include "core/bounds.h"

#include <cstdint>

// One rain drop or snow flake: a 3 x 3 picture whose position counts from
// the game area's top-left corner.
class CWeatherParticleGump : public CDumbGump {
public:
    static constexpr int kSize = 3;
    CWeatherParticleGump(int x, int y, const uint16_t (&pixels)[kSize * kSize]);
    // Also empties the particle's slot, so a particle closed elsewhere never
    // leaves a dangling slot behind.
    ~CWeatherParticleGump() override;
    int IsGameAreaRelative() override { return 1; }

    int32_t life = 0; // updates left before the particle restarts
    int32_t dx = 0;   // pixels to the left per update
    int32_t dy = 0;   // pixels down per update
};

class WeatherManager {
public:
    static constexpr uint8_t kNone = 255, kRain = 0, kSnow = 2;
    static constexpr int kMaxParticles = bounds::kWeatherParticles;
    static constexpr int kRainStartLevel = 23;
    static constexpr int kFadeUpdates = 360;
    static constexpr int kSoundUpdates = 90;
    static constexpr int kSnowArt = 6000;      // drawn into a flake when it restarts
    static constexpr int kSnowCheckArt = 6001; // snow has no flakes without it

    static void startup();
    // Deletes the particles still open.
    static void shutdown();
    // The weather command of packet 0x65; any byte values are safe.
    static void OnWeather(uint8_t type, uint8_t count, int8_t value);
    // Once per world tick.
    static void Update();
    // Ends the weather at once (the player's position is set anew).
    static void Clear();
    // Moves every particle with the view's scroll so it keeps its place.
    static void ScrollParticles(int32_t dx, int32_t dy);

    static void AddRainParticle();
    static void AddSnowParticle();
    static void Lightning();
    static void Thunder();
    static void WindSound();
    static void RandomEvent();

    // Called by a particle's destructor.
    static void ForgetParticle(const CWeatherParticleGump* particle);

    static uint8_t state;
    static int8_t targetCount;
    static int8_t currentLevel;
    static CWeatherParticleGump* particles[kMaxParticles];
    static int32_t particleCount;
    static int32_t soundTicks, fadeTicks;
    static int32_t gustOn, gustMaximum, gustStep, gustDrift, gustDuration, gustCounter;
};
