/*
 * Keeps a single arrow picture over a target cell, or at the edge of the game area nearest to it.
 * ShowQuestArrow creates the gump once and afterwards only retargets, shows or hides it. Each
 * Update moves it, picks the picture from the player's direction to the target and repaints frame
 * 0 if the picture or blink state changed; Draw and HitTest work from that frame.
 */
#include "windows/questarrow.h"

#include "core/framedemand.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "render/graphic.h"
#include "render/gumpart.h"
#include "render/rle.h"
#include "windows/servicelinks.h"
#include "core/app.h"
#include "world/objects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kArtSetTable[CQuestArrowGump::kArtSets] = {4500, 4500, 4500};

// Kept while the arrow is hidden. The gump can be deleted elsewhere, so IsLive has to be asked
// before this is dereferenced.
CQuestArrowGump* g_arrow = nullptr;

} // namespace

// atan2 gives half a turn either way, so -128 to 128 before the quarter turn is added. A target
// toward increasing x gives 0 + 64 = 64, one toward decreasing x gives 128 + 64 = 192.
int DirectionToPoint(int fromX, int fromY, int toX, int toY)
{
    // The angle on a scale of 256 to the turn (128 / 3.14152), truncated, a
    // quarter turn on so that 0 points toward decreasing y.
    const float angle = std::atan2(static_cast<float>(toY - fromY), static_cast<float>(toX - fromX));
    int v = static_cast<int>(angle * 128.0f * 0.31831724770174946f) + 64;
    if (v > 256)
        v -= 256;
    return v;
}

CQuestArrowGump::CQuestArrowGump(int tx, int ty, int set)
    : CGump(0, 0, nullptr, nullptr, 1, 0, 0), targetX(tx), targetY(ty), artSet(set)
{
    name = "pointer gump";
    GetGumpSize(ArtBase(), &width, &height);
    width = std::max(width, 1);
    height = std::max(height, 1);
    stride = width;
    if (WindowBitmap* bmp = AllocFrame(0, width, height, "point frame0"))
        DrawGump(SpanCopy, ArtBase(), 0, 0, WindowBitmapSurface(bmp));
}

int CQuestArrowGump::ArtBase() const
{
    // Every entry of the table is the same art; an index outside it takes the first.
    return kArtSetTable[artSet >= 0 && artSet < kArtSets ? artSet : 0];
}

int CQuestArrowGump::CurrentArt() const
{
    const int px = CApp::pPlayer ? CApp::pPlayer->locX : 0, py = CApp::pPlayer ? CApp::pPlayer->locY : 0;
    // Division truncates toward zero, so -31 to 31 all give 1; 64 gives 3 and 192 gives 7. From
    // -63 to -32 the result is 0, and -64 gives -1, which the next test turns into 0.
    int d = DirectionToPoint(px, py, targetX, targetY) / 32 + 1;
    if (d > 7 || d < 0)
        d = 0;
    return ArtBase() + d;
}

void CQuestArrowGump::Update()
{
    if (visible)
        FrameDemand::AskUpdate(); // it blinks every few updates
    bool blink = false;
    if (++blinkCounter > 10) {
        blinkCounter = 0;
        blink = true;
    }
    int sx = 0, sy = 0;
    TileToScreen(targetX, targetY, &sx, &sy);
    if (GraphicManager::pMapGump) {
        sx += CApp::gameAreaX;
        sy += CApp::gameAreaY;
        sx = std::max(sx, CApp::gameAreaX);
        sy = std::max(sy, CApp::gameAreaY);
        sx = std::min(sx, CApp::gameAreaX + GraphicManager::getGameplayWindowPixelWidth() - width);
        sy = std::min(sy, CApp::gameAreaY + GraphicManager::getGameplayWindowPixelHeight() - height);
    }
    // MoveGump takes an offset, hence the difference from the present position.
    MoveGump(sx - x, sy - y);
    WindowBitmap* bmp = frames ? frames[0].pBMP : nullptr;
    if (!bmp)
        return;
    const int art = CurrentArt();
    if (art == paintedArt && blink == paintedBlink)
        return;
    paintedArt = art;
    paintedBlink = blink;
    if (visible)
        FrameDemand::AskFrame();
    if (blink) {
        // spanHue is shared drawing state, so the previous value is put back for whoever draws
        // next.
        const int saved = spanHue;
        spanHue = kBlinkHue;
        DrawGump(SpanHueTransparent, art, 0, 0, WindowBitmapSurface(bmp));
        spanHue = saved;
    } else {
        DrawGump(SpanCopy, art, 0, 0, WindowBitmapSurface(bmp));
    }
}

void CQuestArrowGump::Draw(const Rect& clip)
{
    if (!visible || !CApp::inGame || !frames || !frames[0].pBMP)
        return;
    Surface target = CGumpManager::BackBufferSurface();
    if (!target.valid())
        return;
    int sx = 0, sy = 0;
    GumpToScreenCoords(&sx, &sy);
    WindowBitmap* bmp = frames[0].pBMP;
    BlitBufferClipped(SpanCopyTransparent, WindowBitmapPixels(bmp), clip, bmp->width, bmp->height, sx, sy, target);
}

bool CQuestArrowGump::HitTest(int px, int py)
{
    WindowBitmap* bmp = frames ? frames[0].pBMP : nullptr;
    if (!bmp || px < 0 || py < 0 || px >= bmp->width || py >= bmp->height)
        return false;
    // Zero pixels are the transparent ones, so a click beside the arrow's shape misses it.
    return WindowBitmapPixels(bmp)[py * bmp->width + px] != 0;
}

void CQuestArrowGump::OnLButtonUp(int, int)
{
    MouseManager::SetCapture(nullptr);
    ReportQuestArrowClick(0);
}

void CQuestArrowGump::OnRButtonUp(int, int)
{
    MouseManager::SetCapture(nullptr);
    // The right button only reports; unlike in the profile and radar windows, it does not delete
    // the gump.
    ReportQuestArrowClick(1);
}

void CGumpManager::ShowQuestArrow(int x, int y, int on)
{
    if (g_arrow && !(IsLive(g_arrow) && g_arrow->IsQuestArrowGump()))
        g_arrow = nullptr; // gone with a restart of the gump system
    if (g_arrow) {
        if (on) {
            g_arrow->targetX = x;
            g_arrow->targetY = y;
            g_arrow->visible = 1;
        } else {
            g_arrow->visible = 0;
        }
        return;
    }
    // The first call creates the arrow even when it is to be hidden. The value of on also serves
    // as the art set, which later calls leave alone.
    g_arrow = new CQuestArrowGump(x, y, on);
    g_arrow->AddGump(nullptr);
    g_arrow->visible = on ? 1 : 0;
}

CQuestArrowGump* CGumpManager::QuestArrow()
{
    return g_arrow && IsLive(g_arrow) && g_arrow->IsQuestArrowGump() ? g_arrow : nullptr;
}
