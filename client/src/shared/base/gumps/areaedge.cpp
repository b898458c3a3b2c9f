/*
 * Builds four strips around the game area and lets the player drag it by them. A press stores the
 * grabbed point, captured moves turn the pointer into a new CApp::gameAreaX and gameAreaY, and the
 * release ends the drag. The strips register themselves in the shared edges array, through which
 * the free functions delete them, or make all four again when the gameplay window's size has
 * changed.
 */
#include "gumps/areaedge.h"

#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "report/report.h"
#include "render/drawmgr.h"
#include "render/graphic.h"
#include "render/gumpart.h"
#include "core/app.h"

#include <algorithm>

GameAreaEdgeGump* GameAreaEdgeGump::edges[4] = {};

GameAreaEdgeGump::GameAreaEdgeGump(int which) : CGump(0, 0, nullptr, nullptr, 1, 0, 0)
{
    KSReport::message("GameAreaEdgeGump::GameAreaEdgeGump(int which): begin.\n");
    name = "GameAreaEdgeGump";
    int w0 = 0, h0 = 0, w1 = 0, h1 = 0;
    GetGumpSize(kHorizontalArt, &w0, &h0);
    GetGumpSize(kVerticalArt, &w1, &h1);
    const int W = GraphicManager::getGameplayWindowPixelWidth(), H = GraphicManager::getGameplayWindowPixelHeight();
    gameWidth = W;
    gameHeight = H;
    // Positions are relative to the game area, so the strips lie just outside it. Top and bottom
    // are longer by one side strip at each end to fill the corners: with W = 800 and w1 = 4, x is
    // -4 and the width 808.
    const bool horizontal = which == kTop || which == kBottom;
    switch (which) {
    case kTop: x = -w1, y = -h0, width = W + 2 * w1, height = h0; break;
    case kBottom: x = -w1, y = H, width = W + 2 * w1, height = h0; break;
    case kLeft: x = -w1, y = 0, width = w1, height = H; break;
    default: x = W, y = 0, width = w1, height = H; break;
    }
    stride = width;
    // The frame is at least one pixel each way, even if the art reports a size of 0.
    if (WindowBitmap* bmp = AllocFrame(0, std::max(width, 1), std::max(height, 1), "GameAreaEdge frame0")) {
        const Rect all{0, 0, width, height};
        TileGumpArt(SpanCopy, horizontal ? kHorizontalArt : kVerticalArt,
                    horizontal ? Rect{0, 0, width, 1} : Rect{0, 0, 1, height}, all, WindowBitmapSurface(bmp));
    }
    if (which >= 0 && which < 4)
        edges[which] = this;
}

GameAreaEdgeGump::~GameAreaEdgeGump()
{
    for (GameAreaEdgeGump*& e : edges)
        if (e == this)
            e = nullptr;
}

void GameAreaEdgeGump::OnLButtonDown(int px, int py)
{
    // Gump coordinates: the screen point less the strip's place in the game area.
    dragging = 1;
    // Adding the strip's own place makes the grabbed point relative to the game area, whichever
    // strip was pressed.
    grabX = px + x;
    grabY = py + y;
}

void GameAreaEdgeGump::HandleMouseMoveCaptured(int px, int py)
{
    if (!dragging)
        return;
    const int W = GraphicManager::getGameplayWindowPixelWidth(), H = GraphicManager::getGameplayWindowPixelHeight();
    // The pointer on the screen, then the game area that keeps the grabbed point under it.
    int sx = px, sy = py;
    GumpToScreenCoords(&sx, &sy);
    // Pointer at 300 with grabX 50 gives 250; with a screen 1024 wide and W = 800 the limit is
    // 224, so the area stops there. A game area larger than the screen ends up at 0.
    int nx = sx - grabX, ny = sy - grabY;
    nx = std::max(0, std::min(nx, CApp::screenWidth - W));
    ny = std::max(0, std::min(ny, CApp::screenHeight - H));
    if (nx == CApp::gameAreaX && ny == CApp::gameAreaY)
        return;
    CApp::gameAreaX = nx;
    CApp::gameAreaY = ny;
    DrawManager::InvalidateScreen();
}

void GameAreaEdgeGump::OnLButtonUp(int, int)
{
    dragging = 0;
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
}

void DeleteGameAreaEdgeGumps()
{
    for (GameAreaEdgeGump*& e : GameAreaEdgeGump::edges) {
        if (e && CGumpManager::IsLive(e))
            delete e;
        e = nullptr;
    }
}

void RefitGameAreaEdgeGumps()
{
    const int W = GraphicManager::getGameplayWindowPixelWidth(), H = GraphicManager::getGameplayWindowPixelHeight();
    for (GameAreaEdgeGump* e : GameAreaEdgeGump::edges)
        if (e && CGumpManager::IsLive(e) && (e->gameWidth != W || e->gameHeight != H)) {
            // One outdated strip replaces all four, which refills the array being walked, so the
            // loop must end here.
            RecreateGameAreaEdgeGumps();
            return;
        }
}

void RecreateGameAreaEdgeGumps()
{
    DeleteGameAreaEdgeGumps();
    DrawManager::InvalidateScreen();
    for (int which = 0; which < 4; ++which)
        (new GameAreaEdgeGump(which))->AddGump(nullptr);
    DrawManager::InvalidateScreen();
}
