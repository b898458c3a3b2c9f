/*
 * Runs the weather on one fixed table of particle slots and a few shared counters. OnWeather sets
 * the state and target count and opens the first particles. While a weather is on, Update moves
 * the particle count one step towards the target, counts towards the fade and the next sound, and
 * then moves each particle. The particles are also windows in the gump list and can be closed
 * there, so a slot is checked against that list before its particle is touched, and a particle's
 * destructor empties its slot.
 */
#include "gumps/weather.h"

#include "core/framedemand.h"
#include "gumps/gumpmgr.h"
#include "media/sound.h"
#include "core/config.h"
#include "report/report.h"
#include "gumps/effects.h"
#include "render/graphic.h"
#include "render/gumpart.h"
#include "render/rle.h"
#include "core/app.h"
#include "world/journal.h"

uint8_t WeatherManager::state = WeatherManager::kNone;
int8_t WeatherManager::targetCount = 0;
int8_t WeatherManager::currentLevel = 0;
CWeatherParticleGump* WeatherManager::particles[WeatherManager::kMaxParticles] = {};
int32_t WeatherManager::particleCount = 0;
int32_t WeatherManager::soundTicks = 0;
int32_t WeatherManager::fadeTicks = 0;
int32_t WeatherManager::gustOn = 0;
int32_t WeatherManager::gustMaximum = 0;
int32_t WeatherManager::gustStep = 0;
int32_t WeatherManager::gustDrift = 0;
int32_t WeatherManager::gustDuration = 0;
int32_t WeatherManager::gustCounter = 0;

namespace {

constexpr uint16_t kRainPixels[9] = {421, 30, 30, 421, 30, 421, 30, 30, 421};
constexpr uint16_t kSnowPixels[9] = {30, 32767, 30, 32767, 32767, 32767, 30, 32767, 30};
constexpr int kWeatherFont = 3;
constexpr int kSnowStartSound = 22;
constexpr int kThunderSound = 40;
constexpr int kLightningSound = 41;
constexpr int kWindSoundBase = 20;
constexpr int kEventY = 103, kEventZ = 4;

using WM = WeatherManager;

int FieldWidth() { return GraphicManager::getGameplayWindowPixelWidth(); }
int FieldHeight() { return GraphicManager::getGameplayWindowPixelHeight(); }

// Compares addresses only and never reads through g, so it can be asked about a particle that has
// already been deleted.
bool InGumpList(const CGump* g)
{
    for (const CGump* at = CGumpManager::gumpList; at; at = at->next)
        if (at == g)
            return true;
    return false;
}

// A random spot of the stretch of world the weather's sounds come from.
SoundManager::Position EventSpot() { return {22 + GetRandom(30), kEventY, kEventZ}; }

int FreeSlot()
{
    for (int i = 0; i < WM::kMaxParticles; ++i)
        if (!WM::particles[i])
            return i;
    return -1;
}

// A new particle at a random place of the play field; nothing when every
// slot is taken.
void AddParticle(bool snow)
{
    const int slot = FreeSlot();
    if (slot < 0)
        return;
    const int x = GetRandom(FieldWidth());
    const int y = GetRandom(FieldHeight());
    auto* p = new CWeatherParticleGump(x, y, snow ? kSnowPixels : kRainPixels);
    if (snow) {
        p->dx = 2 + GetRandom(4);
        p->dy = 2 + GetRandom(4);
        p->life = 40 + GetRandom(40);
    } else {
        p->dx = p->dy = 16;
        p->life = 10 + GetRandom(10);
    }
    // The entry in the gump list is what keeps the slot: Update drops a slot whose particle it
    // does not find there.
    p->AddGump(nullptr, 1);
    WM::particles[slot] = p;
    ++WM::particleCount;
}

void DeleteSlot(int i)
{
    CWeatherParticleGump* p = WM::particles[i];
    if (!p)
        return;
    if (InGumpList(p))
        delete p; // its destructor empties the slot
    // After the delete, ForgetParticle has already emptied the slot and lowered the count, so this
    // branch is left for a particle that is no longer in the gump list. The test keeps the count
    // from falling twice.
    if (WM::particles[i] == p) {
        WM::particles[i] = nullptr;
        --WM::particleCount;
    }
}

// The particle in the first occupied slot; nothing when there is none.
void DeleteFirstParticle()
{
    for (int i = 0; i < WM::kMaxParticles; ++i)
        if (WM::particles[i]) {
            DeleteSlot(i);
            return;
        }
}

void DeleteAllParticles()
{
    for (int i = 0; i < WM::kMaxParticles; ++i)
        DeleteSlot(i);
    WM::particleCount = 0;
}

void Announce(const char* text) { ShowSystemMessage(0, kWeatherFont, text); }

// Runs once for each particle moved, not once per update, so a gust passes faster when there are
// more flakes: with 50 flakes a duration of 15000 lasts 300 updates.
void GustStep()
{
    if (WM::state != WM::kSnow) {
        WM::gustOn = WM::gustDrift = WM::gustStep = 0;
        return;
    }
    // A hit during a running gust starts it over with no drift.
    if (GetRandom(25000) == 10) {
        WM::gustOn = 1;
        WM::gustMaximum = GetRandom(10);
        WM::gustDrift = 0;
        WM::gustStep = 2;
        WM::gustDuration = 15000 + GetRandom(500);
        WM::gustCounter = 0;
        WM::WindSound();
    }
    if (!WM::gustOn) {
        WM::gustDrift = WM::gustStep = 0;
        return;
    }
    ++WM::gustCounter;
    // The drift changes on every hundredth move and stays between 0 and gustMaximum. With a
    // maximum of 5 it climbs 2, 4, 5, and after the turn it falls 3, 1, 0.
    if (WM::gustCounter % 100 == 0) {
        WM::gustDrift += WM::gustStep;
        if (WM::gustDrift < 0)
            WM::gustDrift = 0;
        if (WM::gustDrift > WM::gustMaximum)
            WM::gustDrift = WM::gustMaximum;
    }
    // The second half of the gust lets the drift die down. The test for a positive step makes the
    // sign flip only once.
    if (WM::gustCounter > WM::gustDuration / 2 && WM::gustStep > 0)
        WM::gustStep = -WM::gustStep;
    if (WM::gustCounter > WM::gustDuration) // the drift still moves this particle
        WM::gustOn = WM::gustCounter = WM::gustDuration = 0;
}

// A particle that runs out of life or leaves the field is not deleted but placed anew, so the
// count stays the same. A rain drop with a life of 10 moves 16 left and 16 down nine times, and
// the tenth update gives it a new random place.
void MoveParticle(CWeatherParticleGump* p)
{
    GustStep();
    --p->life;
    p->x -= p->dx;
    p->y += p->dy;
    p->x -= WM::gustDrift;
    const bool snow = WM::state == WM::kSnow;
    if (snow && GetRandom(10) == 2)
        p->dx += GetRandom(2) - 1;
    const int w = FieldWidth(), h = FieldHeight();
    if (p->life >= 1 && p->x >= 0 && p->y >= 0 && p->x < w && p->y < h)
        return;
    // Flakes change speed as they fall, so they draw a new one here; drops keep their fixed 16.
    if (snow) {
        p->dx = 2 + GetRandom(4);
        p->dy = 2 + GetRandom(4);
    }
    p->x = GetRandom(w);
    p->y = GetRandom(h);
    if (snow) {
        p->life = 40 + GetRandom(40);
        if (WindowBitmap* b = p->CurrentBitmap())
            DrawGump(SpanCopy, WM::kSnowArt, 0, 0, WindowBitmapPixels(b), CWeatherParticleGump::kSize,
                     CWeatherParticleGump::kSize);
    } else {
        p->life = 10 + GetRandom(10);
    }
}

} // namespace

CWeatherParticleGump::CWeatherParticleGump(int x_, int y_, const uint16_t (&pixels)[kSize * kSize])
    : CDumbGump(x_, y_, kSize, kSize, 0, pixels)
{
}

CWeatherParticleGump::~CWeatherParticleGump() { WeatherManager::ForgetParticle(this); }

// A particle without a slot changes nothing, so the count follows only particles that were in the
// table.
void WeatherManager::ForgetParticle(const CWeatherParticleGump* particle)
{
    for (CWeatherParticleGump*& slot : particles)
        if (slot == particle) {
            slot = nullptr;
            --particleCount;
            return;
        }
}

// Empties the slots without deleting anything, so particles still open have to go through shutdown
// or Clear first.
void WeatherManager::startup()
{
    KSReport::message("WeatherManager::startup: begin.\n");
    for (CWeatherParticleGump*& slot : particles)
        slot = nullptr;
    state = kNone;
    targetCount = currentLevel = 0;
    particleCount = soundTicks = fadeTicks = 0;
    gustOn = gustMaximum = gustStep = gustDrift = gustDuration = gustCounter = 0;
}

void WeatherManager::shutdown() { DeleteAllParticles(); }

void WeatherManager::Clear()
{
    state = kNone;
    DeleteAllParticles();
}

void WeatherManager::OnWeather(uint8_t type, uint8_t count, int8_t /*value*/)
{
    if (configSettings().filterWeather)
        return;
    // Any weather packet that passes the filter, even one of type 254, restarts the fade and sound
    // counts; this is how the server keeps a weather alive.
    soundTicks = fadeTicks = 0;
    if (type == 254) // season and temperature: not used
        return;
    const int n = count > kMaxParticles ? kMaxParticles : count;
    targetCount = static_cast<int8_t>(n);
    if (state == kNone) {
        switch (type) {
        case 0:
            Announce("It begins to rain.");
            state = kRain;
            // Light rain starts at a fixed level whatever the packet's count; Update then closes
            // the gap to targetCount by one drop per update.
            currentLevel = kRainStartLevel;
            for (int i = 0; i < kRainStartLevel; ++i)
                AddRainParticle();
            break;
        case 1:
            Announce("A fierce storm approaches.");
            Thunder();
            state = kRain;
            currentLevel = static_cast<int8_t>(n);
            for (int i = 0; i < n; ++i)
                AddRainParticle();
            break;
        case 2:
            Announce("It begins to snow.");
            SoundManager::PlaySound(kSnowStartSound, 0, 0, false, 0, false);
            state = kSnow;
            currentLevel = static_cast<int8_t>(n);
            for (int i = 0; i < n; ++i)
                AddSnowParticle();
            break;
        case 3:
            Announce("A storm is brewing.");
            // Only the sound is played: state stays kNone, so Update opens no particles.
            Thunder();
            break;
        default: break;
        }
        return;
    }
    if (type == 3) {
        Lightning();
        return;
    }
    if (type == 255) {
        Clear();
        return;
    }
    // The difference is taken from currentLevel, which the fade lowers, and not from
    // particleCount. Update evens out what remains between the real count and the target.
    for (int i = currentLevel; i < n; ++i) {
        if (type == 0)
            AddRainParticle();
        else
            AddSnowParticle();
    }
    for (int i = n; i < currentLevel; ++i)
        DeleteFirstParticle();
    currentLevel = static_cast<int8_t>(n);
}

void WeatherManager::AddRainParticle() { AddParticle(false); }

void WeatherManager::AddSnowParticle()
{
    int w = 0, h = 0;
    // Asked again for each flake, so snow without this picture keeps its state and sounds but
    // shows nothing.
    GetGumpSize(kSnowCheckArt, &w, &h);
    if (w != 0)
        AddParticle(true);
}

void WeatherManager::Update()
{
    if (state == kNone) {
        DeleteAllParticles();
        return;
    }
    FrameDemand::AskUpdate(); // the particles fall, the weather fades on a count of updates
    // One particle per update makes a change of strength gradual.
    if (particleCount < targetCount) {
        if (state == kSnow)
            AddSnowParticle();
        else
            AddRainParticle();
    } else if (particleCount > targetCount) {
        DeleteFirstParticle();
    }
    // Each 361st update without a packet takes 2 off the level. Rain begun at 23 falls to 1 after
    // eleven such steps and ends with the twelfth, after 4332 updates. The particle count does not
    // shrink meanwhile, because it follows targetCount.
    if (++fadeTicks > kFadeUpdates) {
        currentLevel = static_cast<int8_t>(currentLevel - 2);
        if (currentLevel <= 0) {
            currentLevel = 0;
            state = kNone; // the next update removes the particles
        }
        fadeTicks = 0;
    }
    // Comes after the fade on purpose of order: if the weather has just ended, RandomEvent sees
    // kNone and stays silent.
    if (++soundTicks > kSoundUpdates) {
        RandomEvent();
        soundTicks = 0;
    }
    for (int i = 0; i < kMaxParticles; ++i) {
        CWeatherParticleGump* p = particles[i];
        if (!p)
            continue;
        if (!InGumpList(p)) { // taken out of the list elsewhere
            particles[i] = nullptr;
            --particleCount;
            continue;
        }
        MoveParticle(p);
    }
}

// Does no edge check; a particle pushed off the field is placed anew by the next MoveParticle.
void WeatherManager::ScrollParticles(int32_t dx, int32_t dy)
{
    for (CWeatherParticleGump* p : particles)
        if (p && InGumpList(p)) {
            p->x += dx;
            p->y += dy;
        }
}

void WeatherManager::RandomEvent()
{
    if (state != kRain)
        return;
    // Values up to 19 give lightning, 91 and above thunder, and 20 to 90 nothing.
    const int r = GetRandom(100);
    if (r < 20)
        Lightning();
    else if (r > 90)
        Thunder();
}

void WeatherManager::Lightning()
{
    // Drawn once, so that the bolt and its sound share one spot; the sound plays even when no bolt
    // could be made.
    const SoundManager::Position at = EventSpot();
    if (CMissileGump* bolt = CMissileGump::LightningAt(at.x, at.y, at.z))
        bolt->AddGump(nullptr, 1);
    SoundManager::PlaySoundAt(kLightningSound, at, 1.0f, false, 0, false);
}

void WeatherManager::Thunder() { SoundManager::PlaySoundAt(kThunderSound, EventSpot(), 1.0f, false, 0, false); }

void WeatherManager::WindSound()
{
    const int sound = kWindSoundBase + GetRandom(3);
    SoundManager::PlaySoundAt(sound, EventSpot(), 1.0f, false, 0, false);
}
