/*
 * Builds a small question window with a yes and a no button and registers it as the modal gump
 * until it is destroyed. The answers go to the two callbacks; the window itself handles only
 * dragging, which holds the mouse capture from press to release.
 */
#include "gumps/yesno.h"

#include "gumps/controlbase.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "render/font.h"
#include "render/gumpart.h"
#include "render/rle.h"
#include "core/app.h"

#include <algorithm>

CYesNoGump::CYesNoGump(const char* message, CButtonGump::Callback yesFn, CButtonGump::Callback noFn, int value_)
    : CGump(0, 0, nullptr, nullptr, 1, GumpArtWidth(kArt), GumpArtHeight(kArt))
{
    name = "YesNo gump";
    artId = kArt;
    value = value_;
    stride = width;
    // Centres the window: a screen 800 wide and a picture 200 wide give 300.
    x = restoreX = CApp::screenWidth / 2 - width / 2;
    y = restoreY = CApp::screenHeight / 2 - height / 2;
    // The size is raised to at least 1 by 1, so a picture without a size still asks for a valid
    // frame.
    if (WindowBitmap* bmp = AllocFrame(0, std::max(width, 1), std::max(height, 1), "YesNo frame0 pBMP")) {
        const Surface dest = WindowBitmapSurface(bmp);
        DrawGump(SpanCopyTransparent, kArt, 0, 0, dest);
        FontManager::DrawstringBuf(33, 30, 1, 902, message ? message : "", 115, dest, {33, 30, 148, 63}, 0, 0,
                                   false);
    }
    yes = new CButtonGump(100, 75, 0, CButtonGump::kPush, 0, yesFn, 2074, 2075, 0);
    yes->artHover = 2076;
    yes->AddGump(this);
    no = new CButtonGump(37, 75, 0, CButtonGump::kPush, 0, noFn, 2071, 2072, 0);
    no->artHover = 2073;
    no->AddGump(this);
    CGumpManager::modalGump = this;
}

CYesNoGump::~CYesNoGump()
{
    // Another window may have become modal since, and its entry must stay.
    if (CGumpManager::modalGump == this)
        CGumpManager::modalGump = nullptr;
}

bool CYesNoGump::HitTest(int px, int py) { return HitTestFrameBox(this, px, py); }

void CYesNoGump::OnLButtonDown(int px, int py)
{
    dragging = 1;
    dragAnchorX = px;
    dragAnchorY = py;
    MouseManager::SetCapture(this);
}

void CYesNoGump::HandleMouseMoveCaptured(int px, int py)
{
    // Subtracting the press point keeps the grabbed spot under the pointer.
    if (dragging)
        MoveGump(px - dragAnchorX, py - dragAnchorY, 1, nullptr, 1);
}

void CYesNoGump::OnLButtonUp(int, int)
{
    dragging = 0;
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
}

void CYesNoGump::OnRButtonUp(int, int)
{
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
}
