#pragma once
// Display-wide graphics settings and helpers: the palette, pixel-format
// values, the greyscale table, the gameplay window size, per-body animation
// speeds, the cell-to-screen projection, land art and the per-frame drawing
// with the death fade.
#include "core/display.h"
#include "render/rle.h"
#include "render/surface.h"

#include <cstddef>
#include <cstdint>

class CMapGump;

class GraphicManager {
public:
    // Logs the start, loads the palette and the animation speeds from the
    // given paths (NULL or unreadable: black palette, default speeds) and
    // clears the world view.
    static void startup(const char* palettePath, const char* animInfoPath);
    static void shutdown();

    // "palette.mul": 256 x {red, green, blue}. A short file leaves the
    // colours it lacks black (logged); a missing one is silent.
    static bool LoadPalette(const uint8_t* bytes, size_t length);
    static bool LoadPaletteFile(const char* path);

    // "animinfo.mul": 1,000 pairs of signed bytes (walk, run steps per cell).
    // Every pair starts as (4, 2); a short file replaces only the pairs it
    // holds whole (logged); a missing one is silent.
    static void LoadAnimInfo(const uint8_t* bytes, size_t length);
    static void LoadAnimInfoFile(const char* path);

    static uint8_t palette[256][3];
    static int desktopIs8Bit;

    // 5-5-5 pixel-format values read by every pixel routine.
    static constexpr int redShift = 10;
    static constexpr int greenShift = 5;
    static constexpr uint16_t blendMask = 0x7BDE;   // every channel's lowest bit cleared
    static constexpr uint16_t quarterMask = 0x739C; // every channel's two lowest bits cleared
    static constexpr uint16_t shadeAdd = 0x3DEF;    // 50% grey
    // 1 when the display takes 5-6-5 pixels (the use565 directive, held by
    // the display as Display::use565).
    static uint8_t& use565;

    // One grey pixel per 15-bit colour.
    static const uint16_t* const greyTable;
    static constexpr int kGreyTableSize = 32768;

    static constexpr int kAnimInfoBodies = 1000;
    static int8_t animInfo[kAnimInfoBodies][2];

    static CMapGump* pMapGump;

    static int getGameplayWindowPixelWidth();
    static int getGameplayWindowPixelHeight();
    static int getGameplayWindowHalfWidth();
    static int getGameplayWindowHalfHeight();
    // Accepts 640 x 480 and 800 x 600; any other pair is logged and ignored.
    static bool setGameplayWindowPixelWidthAndHeight(int width, int height);

    static void resetForTesting();
};

// 8 bits per channel to a 16-bit pixel.
uint16_t MakeColor16(int r, int g, int b);

// The screen point of map cell (x, y) relative to the game area.
void TileToScreen(int x, int y, int* screenX, int* screenY);

// The art record of land tile landId & 0x7FFF, or of art entry 0 when that is missing.
ArtRecord GetLandArt(int landId);

// What DrawGameFrame calls in the other subsystems; a NULL hook is skipped.
struct FrameHooks {
    void (*redrawDirtyRects)(Surface& backBuffer) = nullptr; // recompose the world view
    void (*invalidateScreen)() = nullptr;                    // full redraw next frame
    // Creates the ownerless speech bubble centred on (centreX, centreY):
    // left = centreX - width / 2, top = centreY - height / 2.
    void (*showBark)(const char* text, int hue, int font, int centreX, int centreY) = nullptr;
    // Builds the death-screen packet with this action and sends it on the current connection.
    void (*sendDeathScreen)(int action) = nullptr;
    void (*drawAllGumps)(Surface& backBuffer, const Rect& area, int flag) = nullptr;
    void (*redrawInputLine)(Surface& backBuffer) = nullptr;
    // Makes a fresh main menu the top-level CGumpManager::mainMenuGump (start-up).
    void (*openMainMenu)() = nullptr;
};
void SetFrameHooks(const FrameHooks& hooks);
const FrameHooks& CurrentFrameHooks();

// The per-frame drawing into the back buffer (the ring image of the screen).
void DrawGameFrame(Surface& backBuffer);

// One death-fade step: every channel of every pixel lowered by 1 unless 0.
void DarkenPixels(uint16_t* pixels, int count);
