/*
 * Draws the map around the centre cell as a radar turned by 45 degrees inside a piece of gump art.
 * UpdateImage plots land, then statics, then world objects into frame 0, with a height per cell
 * deciding what stays on top; ComposeRotated then turns that square image into the rotated buffer
 * that Draw and HitTest use. A rebuild happens when the image is marked or kRebuildMs has passed,
 * and in between only the centre dot changes. The colour table is loaded by the first rebuild and
 * handed on to the next radar when this one closes.
 */
#include "windows/radar.h"

#include "core/framedemand.h"
#include "core/huenumber.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "os/clock.h"
#include "files/filemgr.h"
#include "report/report.h"
#include "core/mainwindow.h"
#include "render/graphic.h"
#include "render/gumpart.h"
#include "render/hue.h"
#include "render/lights.h"
#include "core/app.h"
#include "world/cache.h"
#include "world/map.h"
#include "world/objects.h"

#include <algorithm>
#include <cstring>

// The art's pixels of this colour are the ones the map shows through. The constructor converts it
// to the screen's pixel format, which the comparison in ComposeRotated needs.
uint16_t radarKeyColor = CRadarGump::kKeyColour555;

namespace {

constexpr int kMapFile = 0, kStaIdxFile = 1, kStaticsFile = 2;
constexpr int kStaticRecord = 7;
constexpr int kKeepOnScreen = 160;

// Only one radar is open at a time: the colour table of the last one closed
// is kept for the next, so reopening the radar maps no new memory.
std::unique_ptr<uint16_t[]> g_spareColours;

// Blocks are 8 by 8 cells and numbered down the columns: cell (20, 9) lies in block 2 *
// kBlocksDown + 1. The result can be null, which the caller tests.
const uint8_t* BlockOf(int x, int y)
{
    return CDHDCache::GetCacheRecord(kMapFile, (x >> 3) * MapManager::kBlocksDown + (y >> 3));
}

// A hued colour: the hue's ramp entry picked by the colour's brightness.
uint16_t Hued(uint16_t colour, int hue)
{
    if (!hues::InTable(static_cast<uint32_t>(hue)))
        return colour;
    const int r = (colour >> 10) & 31, g = (colour >> 5) & 31, b = colour & 31;
    // The strongest channel counts as the brightness, so pure red at 31 picks entry 31 just as
    // white does.
    const int level = std::max({r, g, b});
    return HueManager::RampOf(static_cast<uint32_t>(hue))[level] & 0x7FFF;
}

uint16_t Shade(uint16_t colour, int level)
{
    if (colour == 0x7FFF)
        colour = MakeColor16(243, 243, 243);
    const int r = (colour >> 10) & 31, g = (colour >> 5) & 31, b = colour & 31;
    level = std::clamp(level, 0, 31);
    const auto v = static_cast<uint16_t>(radarDarkenRed[r][level] | radarDarkenGreen[g][level] | radarDarken[b][level]);
    // The lowest bit keeps a dark colour from becoming 0, which the transparent copy would skip
    // and HitTest would treat as a hole.
    return static_cast<uint16_t>((GraphicManager::use565 ? To565(v) : v) | 1);
}

} // namespace

CRadarGump::CRadarGump(int x_, int y_, int art_) : CGump(x_, y_, nullptr, nullptr, 2, 0, 0), art(art_)
{
    name = "radar gump";
    CGumpManager::radarGump = this;
    radarKeyColor = GraphicManager::use565 ? To565(kKeyColour555) : kKeyColour555;
    GetGumpSize(art, &artWidth, &artHeight);
    // At least 2 each way, so that the half-size image has at least one cell.
    artWidth = std::max(artWidth, 2);
    artHeight = std::max(artHeight, 2);
    width = artWidth;
    height = artHeight;
    stride = width;
    imageWidth = artWidth / 2;
    imageHeight = artHeight / 2;
    minimizedWidth = 40;
    minimizedHeight = 20;
    AllocFrame(0, imageWidth, imageHeight, "radar frame0");
    if (WindowBitmap* small = AllocFrame(1, 40, 20, "radar frame1"))
        std::fill_n(WindowBitmapPixels(small), 40 * 20, static_cast<uint16_t>(0x1414));
    heights.assign(static_cast<size_t>(imageWidth * imageHeight), 0);
    rotated.assign(static_cast<size_t>(artWidth * artHeight), 0);
    DrawGump(SpanCopyTransparent, art, 0, 0, rotated.data(), artWidth, artHeight);
    left = static_cast<int16_t>(MapManager::centerX - imageWidth / 2);
    top = static_cast<int16_t>(MapManager::centerY - imageHeight / 2);
    // A new table is left uninitialised because ReadColours writes every entry before UpdateImage
    // uses one.
    colours = g_spareColours ? std::move(g_spareColours) : std::make_unique_for_overwrite<uint16_t[]>(kColourEntries);
    // The colour file is read and the image built by the first update, draw
    // or hit test: a radar that goes before the next frame does neither.
    MarkImage();
}

void CRadarGump::ReadColours()
{
    // The entries the file gives, then zeros: the table is written once.
    coloursRead = true;
    constexpr size_t entries = kColourEntries;
    uint16_t* table = colours.get();
    size_t at = 0;
    if (FILE* f = FileManager::isStarted() ? FileManager::open("radarcol.mul", "rb") : nullptr) {
        uint8_t raw[2 * 1024];
        size_t n;
        while (at < entries && (n = FileManager::read(raw, 1, sizeof raw, f)) > 1) {
            // Entries are stored low byte first: 0x34, 0x12 becomes 0x1234. An odd last byte is
            // dropped.
            for (size_t i = 0; i + 1 < n && at < entries; i += 2)
                table[at++] = static_cast<uint16_t>(raw[i] | raw[i + 1] << 8);
        }
        FileManager::close(f);
    } else {
        KSReport::warning("CRadarGump::CRadarGump: cannot open file ''.\n");
    }
    // Without the file nothing has been stored, so this clears the whole table.
    std::memset(table + at, 0, (entries - at) * sizeof(uint16_t));
}

CRadarGump::~CRadarGump()
{
    if (CGumpManager::radarGump == this)
        CGumpManager::radarGump = nullptr;
    g_spareColours = std::move(colours);
}

void CRadarGump::Plot(int ix, int iy, int z, uint16_t colour, bool always)
{
    if (ix < 0 || iy < 0 || ix >= imageWidth || iy >= imageHeight)
        return;
    const size_t at = static_cast<size_t>(iy * imageWidth + ix);
    // Heights are stored shifted by 128 to fit a byte. Over land at z 0 (128), a static at z 5
    // (133) is drawn and an object at z 3 (131) is then dropped; at equal height the later one
    // wins.
    const int stored = z + 128;
    if (!always && stored < heights[at])
        return;
    heights[at] = static_cast<uint8_t>(std::clamp(stored, 0, 255));
    WindowBitmapPixels(frames[0].pBMP)[at] = colour;
}

void CRadarGump::UpdateImage()
{
    imageMark.Clear();
    ++imageUpdates;
    if (!coloursRead)
        ReadColours();
    if (!frames || !frames[0].pBMP)
        return;
    const int cx = MapManager::centerX, cy = MapManager::centerY;
    const bool east = cx > MapManager::kWrapWidth - 1;
    left = static_cast<int16_t>(cx - imageWidth / 2);
    top = static_cast<int16_t>(cy - imageHeight / 2);
    std::fill(heights.begin(), heights.end(), 0);
    uint16_t* image = WindowBitmapPixels(frames[0].pBMP);
    std::fill_n(image, imageWidth * imageHeight, static_cast<uint16_t>(0));
    // Personal light reduces the darkening. A ghost sees the radar at level 0 whatever the light.
    int level = lightLevelGlobal - lightLevelPersonal;
    if (level < 0 || (CApp::pPlayer && CApp::pPlayer->IsGhost()))
        level = 0;

    // Land.
    for (int iy = 0; iy < imageHeight; ++iy)
        for (int ix = 0; ix < imageWidth; ++ix) {
            int x = left + ix, y = top + iy;
            uint16_t colour = radarKeyColor;
            int z = 0;
            bool onMap = true;
            if (!east) {
                // The remainder of a negative number is negative, so the width is added and the
                // remainder taken again: x -3 becomes kWrapWidth - 3. The eastern part does not
                // wrap, and cells outside it keep the key colour.
                x = ((x % MapManager::kWrapWidth) + MapManager::kWrapWidth) % MapManager::kWrapWidth;
                y = ((y % MapManager::kMapHeight) + MapManager::kMapHeight) % MapManager::kMapHeight;
            } else if (x < MapManager::kWrapWidth || x >= MapManager::kMapWidth || y < 0 ||
                       y >= MapManager::kMapHeight) {
                onMap = false;
            }
            if (onMap) {
                if (const uint8_t* b = BlockOf(x, y)) {
                    // A block has 4 bytes in front and then 3 per cell, row by row: the cell at
                    // column 2, row 1 is number 10 and starts at byte 34.
                    const uint8_t* cell = b + 4 + 3 * ((y & 7) * 8 + (x & 7));
                    const int tile = cell[0] | cell[1] << 8;
                    z = static_cast<int8_t>(cell[2]);
                    if (tile < 0x4000 && tile != 2)
                        colour = Shade(colours[static_cast<size_t>(tile)], level);
                }
            }
            Plot(ix, iy, z, colour, true);
        }

    // Statics of the blocks on the centre's side.
    const int fromX = left, toX = left + imageWidth - 1, fromY = top, toY = top + imageHeight - 1;
    const int sideLow = east ? MapManager::kWrapWidth : 0, sideHigh = east ? MapManager::kMapWidth : MapManager::kWrapWidth;
    // The cell range is cut to this side of the map before the shift, since a negative cell would
    // otherwise give block -1. A left edge of -10 starts at block 0.
    for (int bx = std::max(fromX, sideLow) >> 3; bx <= (std::min(toX, sideHigh - 1) >> 3); ++bx)
        for (int by = std::max(fromY, 0) >> 3; by <= (std::min(toY, MapManager::kMapHeight - 1) >> 3); ++by) {
            int size = 0, extra = 0;
            const uint8_t* p =
                CDHDCache::GetCacheItem(kStaIdxFile, kStaticsFile, bx * MapManager::kBlocksDown + by, &size, &extra);
            if (!p || size <= 0)
                continue;
            // A record holds the art number in 2 bytes, the column and row in the block, a signed
            // height and the hue in 2 bytes. An incomplete record at the end is ignored.
            for (int i = 0; i + kStaticRecord <= size; i += kStaticRecord) {
                const uint8_t* r = p + i;
                const int sa = r[0] | r[1] << 8;
                const int sx = bx * 8 + r[2], sy = by * 8 + r[3];
                int hue = r[5] | r[6] << 8;
                if (hue > 1024)
                    hue = 0;
                if (r[2] > 7 || r[3] > 7 || sa >= 0x4000 || sx < fromX || sx > toX || sy < fromY || sy > toY)
                    continue;
                Plot(sx - left, sy - top, static_cast<int8_t>(r[4]),
                     Shade(Hued(colours[static_cast<size_t>(0x4000 + sa)], hue), level), false);
            }
        }

    // World objects, those on the centre's side only (the map's statics
    // among them): cells across x 5120 show as no land.
    for (CObj* o = WorldListHead(); o; o = o->worldNext) {
        if (o->locX < fromX || o->locX > toX || o->locY < fromY || o->locY > toY || o->locX < sideLow ||
            o->locX >= sideHigh)
            continue;
        // The mask keeps the index in the statics' half of the table, which starts at 0x4000
        // behind the land colours.
        const int a = o->artId & 0x3FFF;
        Plot(o->locX - left, o->locY - top, o->z, Shade(Hued(colours[static_cast<size_t>(0x4000 + a)], o->hue), level),
             false);
    }
    lastRebuild = os::GetTickCount();
    ComposeRotated();
}

void CRadarGump::UpdateImageIfDue()
{
    // UpdateImage sets lastRebuild, so a rebuild made because of a mark also puts off the next
    // timed one.
    if (os::GetTickCount() - lastRebuild >= kRebuildMs)
        UpdateImage();
}

void CRadarGump::ComposeRotated()
{
    std::fill(rotated.begin(), rotated.end(), 0);
    DrawGump(SpanCopyTransparent, art, 0, 0, rotated.data(), artWidth, artHeight);
    const uint16_t* image = WindowBitmapPixels(frames[0].pBMP);
    int lines = 0;
    for (int b = 0; b < imageHeight && lines < artHeight; ++b) {
        // One step along an image row goes a pixel right and a pixel down, which alone would leave
        // every second pixel empty. The second line, one pixel lower, fills these gaps. With art
        // 200 wide, cell 1 of row 0 lands on (100, 1) and (100, 2).
        for (int line = 0; line < 2 && lines < artHeight; ++line, ++lines) {
            const int sx = artWidth / 2 - 1 - b, sy = b + line;
            for (int i = 1; i < imageWidth; ++i) {
                const int px = sx + i, py = sy + i;
                if (px < 0 || py < 0 || px >= artWidth || py >= artHeight)
                    continue;
                uint16_t& target = rotated[static_cast<size_t>(py * artWidth + px)];
                if (target == radarKeyColor)
                    target = image[b * imageWidth + i];
            }
        }
    }
    // The buffer is fresh and holds no dot, so the saved colour is dropped; the high counter makes
    // the next call paint the dot at once.
    savedCentre = 0;
    blinkCounter = 100;
    BlinkPlayerDot();
}

void CRadarGump::BlinkPlayerDot()
{
    if (++blinkCounter <= 4)
        return;
    blinkCounter = 0;
    uint16_t& centre = rotated[static_cast<size_t>((artHeight / 2) * artWidth + artWidth / 2)];
    // savedCentre is also the state: 0 means the dot is not showing. A centre pixel of 0 is
    // therefore saved as 1. The dot changes on every fifth call.
    if (!savedCentre) {
        savedCentre = centre ? centre : 1;
        centre = GraphicManager::use565 ? 0xFFFF : 0x7FFF;
    } else {
        centre = savedCentre;
        savedCentre = 0;
    }
}

void CRadarGump::Update()
{
    const uint32_t rebuilt = lastRebuild;
    if (imageMark.Take())
        UpdateImage();
    else
        UpdateImageIfDue();
    BlinkPlayerDot();
    FrameDemand::AskUpdate(); // the dot blinks every few updates
    // A rebuild paints the dot itself and the call above then counts on to 1, so the counter alone
    // would miss it; the time stamp catches it.
    if (lastRebuild != rebuilt || blinkCounter == 0)
        FrameDemand::AskFrame();
}

void CRadarGump::Draw(const Rect& clip)
{
    if (!visible)
        return;
    if (imageMark.Take())
        UpdateImage();
    Surface target = CGumpManager::BackBufferSurface();
    if (!target.valid())
        return;
    if (minimized) {
        DrawMinimizable(clip);
        return;
    }
    BlitBufferClipped(SpanCopyTransparent, rotated.data(), clip, artWidth, artHeight, x, y, target);
}

bool CRadarGump::HitTest(int px, int py)
{
    // The test reads the composed pixels, so a marked image has to be rebuilt first.
    if (imageMark.Take())
        UpdateImage();
    if (minimized)
        return px >= 0 && py >= 0 && px < 40 && py < 20;
    if (px < 0 || py < 0 || px >= artWidth || py >= artHeight)
        return false;
    return rotated[static_cast<size_t>(py * artWidth + px)] != 0;
}

void CRadarGump::OnLButtonDown(int px, int py)
{
    click.PressAt(this, px, py);
    MouseManager::SetCapture(this);
}

void CRadarGump::HandleMouseTick() { click.Tick(); }

void CRadarGump::OnLButtonUp(int, int)
{
    click.Release(); // a double click does nothing
    MouseManager::SetCapture(nullptr);
}

void CRadarGump::OnRButtonUp(int, int)
{
    MouseManager::SetCapture(nullptr);
    // The destructor clears the manager's pointer and keeps the colour table for the next radar;
    // nothing of this object may be used afterwards.
    delete this;
}

void CRadarGump::HandleMouseMoveCaptured(int px, int py)
{
    ResetMouseCursor(0);
    if (!click.held)
        return;
    click.MovedTo(this, px, py);
    if (!click.dragFlag)
        return;
    int nx = x + px - dragAnchorX, ny = y + py - dragAnchorY;
    // At least 160 pixels of a larger radar stay on the screen: at width 200, x goes no lower than
    // -40.
    nx = std::clamp(nx, kKeepOnScreen - width, CApp::screenWidth - kKeepOnScreen);
    ny = std::clamp(ny, kKeepOnScreen - height, CApp::screenHeight - kKeepOnScreen);
    MoveGump(nx - x, ny - y, 1, nullptr, 0);
}

// The pointer is checked with IsLive before the virtual call. The result is null when no radar is
// open.
CRadarGump* CRadarGump::FindOpen()
{
    // The manager's pointer, which the radar's destructor clears.
    CGump* g = CGumpManager::radarGump;
    return g && CGumpManager::IsLive(g) && g->IsRadarGump() ? static_cast<CRadarGump*>(g) : nullptr;
}
