/*
 * Holds settings that the 16-bit drawing code shares and draws one game frame with them. startup
 * fills the palette and the per-body speeds from files; both loaders put defaults in place first,
 * so short or missing data still leaves complete tables. The window size and the frame hooks are
 * file-level variables reached through setters and getters. DrawGameFrame either has the world
 * redrawn through a hook or darkens the previous picture by one fade step, then has the gumps and
 * the input line drawn on top.
 */
#include "render/graphic.h"

#include "core/framedemand.h"
#include "report/report.h"
#include "render/drawmgr.h"
#include "core/app.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Added to x - y in TileToScreen, which keeps the horizontal position from going negative, before
// scrolling, for cells whose y exceeds x by up to 6144.
constexpr int kMapWidthCells = 6144;
constexpr int kFadeBubbleStep = 16;
// A fade whose counter starts at 1 reaches 32 after 31 darkening frames, just enough to take a
// channel from 31 down to 0.
constexpr int kFadeEndStep = 32;

constexpr std::array<uint16_t, GraphicManager::kGreyTableSize> buildGreyTable()
{
    std::array<uint16_t, GraphicManager::kGreyTableSize> t{};
    for (int c = 1; c < GraphicManager::kGreyTableSize; ++c) {
        int r = c >> 10, g = (c >> 5) & 31, b = c & 31;
        // The weights add up to 800, so the division by 100 leaves eight times the brightness and
        // the shift returns it to 0..31. White gives 24800 / 100 = 248, then 31; pure red gives
        // 166, then 20.
        int grey = ((536 * r + 104 * g + 160 * b) / 100) >> 3;
        t[c] = static_cast<uint16_t>(grey << 10 | grey << 5 | grey);
    }
    return t;
}

constexpr std::array<uint16_t, GraphicManager::kGreyTableSize> kGreyTable = buildGreyTable();

int g_gameWidth = 640;
int g_gameHeight = 480;
FrameHooks g_hooks;

void defaultAnimInfo()
{
    for (auto& pair : GraphicManager::animInfo) {
        pair[0] = 4;
        pair[1] = 2;
    }
}

bool readFile(const char* path, std::vector<uint8_t>* out, size_t limit)
{
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f)
        return false;
    // The buffer is sized for the limit and then shrunk to what was read. Bytes beyond the limit
    // are ignored, and an empty file counts as success with no bytes.
    out->resize(limit);
    out->resize(std::fread(out->data(), 1, limit, f));
    std::fclose(f);
    return true;
}

} // namespace

uint8_t GraphicManager::palette[256][3];
int GraphicManager::desktopIs8Bit = 0;
// A reference, not a copy: a write through either name changes the display's own flag.
uint8_t& GraphicManager::use565 = Display::use565;
const uint16_t* const GraphicManager::greyTable = kGreyTable.data();
int8_t GraphicManager::animInfo[GraphicManager::kAnimInfoBodies][2];
CMapGump* GraphicManager::pMapGump = nullptr;

void GraphicManager::startup(const char* palettePath, const char* animInfoPath)
{
    KSReport::message("GraphicManager::startup: begin.\n");
    LoadPaletteFile(palettePath);
    // The desktop always has 16 bits per pixel or more here: no GDI palette.
    desktopIs8Bit = 0;
    pMapGump = nullptr;
    LoadAnimInfoFile(animInfoPath);
}

void GraphicManager::shutdown()
{
    // Only an 8-bit desktop's palette object would need freeing; there is none.
}

bool GraphicManager::LoadPalette(const uint8_t* bytes, size_t length)
{
    std::memset(palette, 0, sizeof palette);
    if (!bytes)
        length = 0;
    size_t n = length < sizeof palette ? length : sizeof palette;
    // memcpy must not get a null pointer even for 0 bytes, so another address is passed; n is 0 in
    // that case and nothing is read from it.
    std::memcpy(palette, bytes ? bytes : reinterpret_cast<const uint8_t*>(""), n);
    if (n < sizeof palette) {
        KSReport::error("GraphicManager::LoadPalette: palette.mul holds %zu of %zu bytes; the rest stays black.\n",
                        length, sizeof palette);
        return false;
    }
    return true;
}

bool GraphicManager::LoadPaletteFile(const char* path)
{
    std::vector<uint8_t> bytes;
    if (!readFile(path, &bytes, sizeof palette)) {
        // A failed read also clears the palette, so colours from an earlier load do not linger.
        std::memset(palette, 0, sizeof palette);
        return false;
    }
    return LoadPalette(bytes.data(), bytes.size());
}

void GraphicManager::LoadAnimInfo(const uint8_t* bytes, size_t length)
{
    defaultAnimInfo();
    if (!bytes)
        length = 0;
    // Only whole pairs count: 5 bytes give 2 pairs and the odd last byte is dropped.
    size_t pairs = length / 2;
    if (pairs > static_cast<size_t>(kAnimInfoBodies))
        pairs = kAnimInfoBodies;
    for (size_t i = 0; i < pairs; ++i) {
        animInfo[i][0] = static_cast<int8_t>(bytes[2 * i]);
        animInfo[i][1] = static_cast<int8_t>(bytes[2 * i + 1]);
    }
    if (pairs < static_cast<size_t>(kAnimInfoBodies))
        KSReport::error("GraphicManager::LoadAnimInfo: animinfo.mul holds %zu of %d pairs; the rest keep (4, 2).\n",
                        pairs, kAnimInfoBodies);
}

void GraphicManager::LoadAnimInfoFile(const char* path)
{
    std::vector<uint8_t> bytes;
    if (!readFile(path, &bytes, 2 * kAnimInfoBodies)) {
        defaultAnimInfo();
        return;
    }
    LoadAnimInfo(bytes.data(), bytes.size());
}

int GraphicManager::getGameplayWindowPixelWidth()
{
    return g_gameWidth;
}

int GraphicManager::getGameplayWindowPixelHeight()
{
    return g_gameHeight;
}

int GraphicManager::getGameplayWindowHalfWidth()
{
    return g_gameWidth / 2;
}

int GraphicManager::getGameplayWindowHalfHeight()
{
    return g_gameHeight / 2;
}

// The two values are checked as a pair, so 640 x 600 is refused and the old size stays. The half
// sizes are computed on request and need no update here.
bool GraphicManager::setGameplayWindowPixelWidthAndHeight(int width, int height)
{
    if (!((width == 640 && height == 480) || (width == 800 && height == 600))) {
        KSReport::error("GraphicManager::setGameplayWindowPixelWidthAndHeight: Currently only supports 640x480 & "
                        "800x600.\n");
        return false;
    }
    g_gameWidth = width;
    g_gameHeight = height;
    return true;
}

void GraphicManager::resetForTesting()
{
    std::memset(palette, 0, sizeof palette);
    desktopIs8Bit = 0;
    use565 = 0;
    defaultAnimInfo();
    pMapGump = nullptr;
    g_gameWidth = 640;
    g_gameHeight = 480;
    g_hooks = FrameHooks{};
}

// Keeps the top five bits of each channel and packs them as 5-5-5, whatever use565 says. (255,
// 128, 8) becomes 31, 16, 1, which is 0x7E01. Values above 255 wrap: 256 counts as 0.
uint16_t MakeColor16(int r, int g, int b)
{
    return static_cast<uint16_t>(((r & 255) >> 3) << GraphicManager::redShift |
                                 ((g & 255) >> 3) << GraphicManager::greenShift | ((b & 255) >> 3));
}

// One cell along x moves the point 22 right and 22 down, one along y 22 left and 22 down. With
// zero view offsets, cell (10, 4) gives (6150 * 22, 14 * 22 + 20) = (135300, 328). Either pointer
// may be null.
void TileToScreen(int x, int y, int* screenX, int* screenY)
{
    if (screenX)
        *screenX = (kMapWidthCells + x - y) * 22 - DrawManager::viewOffsetX;
    if (screenY)
        *screenY = (x + y) * 22 - DrawManager::viewOffsetY + 20;
}

ArtRecord GetLandArt(int landId)
{
    ArtRecord r = GetArt(landId & 0x7FFF);
    if (!r)
        r = GetArt(0);
    return r;
}

void SetFrameHooks(const FrameHooks& hooks)
{
    // The whole set is replaced, so a hook left null in the new set is switched off, not kept from
    // before.
    g_hooks = hooks;
}

const FrameHooks& CurrentFrameHooks() { return g_hooks; }

void DarkenPixels(uint16_t* pixels, int count)
{
    if (!pixels)
        return;
    if (GraphicManager::use565) {
        for (int i = 0; i < count; ++i) {
            uint32_t p = pixels[i];
            // Green is read as five bits without its lowest one, and that bit is written back as
            // 0, matching the pixels To565 makes.
            uint32_t r = p >> 11, g = (p >> 6) & 31, b = p & 31;
            // Subtracts 1 only from a non-zero channel; a plain decrement at 0 would wrap and
            // spill into the neighbouring bits.
            r -= r != 0;
            g -= g != 0;
            b -= b != 0;
            pixels[i] = static_cast<uint16_t>(r << 11 | g << 6 | b);
        }
    } else {
        for (int i = 0; i < count; ++i) {
            uint32_t p = pixels[i];
            uint32_t r = (p >> 10) & 31, g = (p >> 5) & 31, b = p & 31;
            r -= r != 0;
            g -= g != 0;
            b -= b != 0;
            pixels[i] = static_cast<uint16_t>(r << 10 | g << 5 | b);
        }
    }
}

void DrawGameFrame(Surface& backBuffer)
{
    if (!CApp::pClientSock)
        return;
    // Zero means no fade is running. During a fade the world is not redrawn, because each step
    // darkens the pixels the last frame left.
    if (DrawManager::deathFadeCounter == 0) {
        if (g_hooks.redrawDirtyRects)
            g_hooks.redrawDirtyRects(backBuffer);
    } else {
        if (backBuffer.valid()) {
            int cols = std::min(GraphicManager::getGameplayWindowPixelWidth(), backBuffer.width);
            int rows = std::min(GraphicManager::getGameplayWindowPixelHeight(), backBuffer.height);
            for (int r = 0; r < rows; ++r)
                backBuffer.forRun(backBuffer.indexOf(0, r), cols,
                                  [](uint16_t* d, int32_t, int32_t k) { DarkenPixels(d, k); });
        }
        // Counted before the tests below, so the bubble appears in the one frame that moves the
        // counter from 15 to 16.
        ++DrawManager::deathFadeCounter;
        FrameDemand::AskFrame(); // each frame of the fade is drawn
        if (DrawManager::deathFadeCounter == kFadeBubbleStep && g_hooks.showBark)
            g_hooks.showBark("You are dead.", 0, 3, GraphicManager::getGameplayWindowPixelWidth() / 2,
                             GraphicManager::getGameplayWindowPixelHeight() / 2);
        if (DrawManager::deathFadeCounter >= kFadeEndStep) {
            // Back to 0, so the next frame redraws the world; the invalidation makes that cover
            // the whole darkened screen.
            DrawManager::deathFadeCounter = 0;
            if (g_hooks.invalidateScreen)
                g_hooks.invalidateScreen();
            if (g_hooks.sendDeathScreen)
                g_hooks.sendDeathScreen(2);
        }
    }
    // Gumps come after the fade step, so they are drawn at full brightness over the darkened
    // picture.
    if (g_hooks.drawAllGumps)
        g_hooks.drawAllGumps(backBuffer, Rect{0, 0, backBuffer.width, backBuffer.height}, 1);
    if (g_hooks.redrawInputLine)
        g_hooks.redrawInputLine(backBuffer);
}
