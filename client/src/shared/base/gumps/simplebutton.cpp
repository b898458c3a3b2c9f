/*
 * Keeps two flags, pressed and hovered, which the mouse handlers change and RenderFrame turns into
 * a picture, so a handler that changes a flag must redraw afterwards.
 */
#include "gumps/simplebutton.h"

#include "gumps/mouse.h"
#include "render/gumpart.h"
#include "render/rle.h"

#include <algorithm>
#include <cstring>

CSimpleButton::CSimpleButton(int normalArt_, int hoverArt_, int pressedArt_, CSliderListener* listener_, int code_)
    : CGump(0, 0, nullptr, nullptr, 1, 0, 0), listener(listener_), code(code_), pressedArt(pressedArt_),
      hoverArt(hoverArt_), normalArt(normalArt_)
{
    name = "Simple button";
    GetGumpSize(normalArt_, &width, &height);
    stride = width;
    AllocFrame(0, std::max(width, 1), std::max(height, 1), "frame0");
    RenderFrame();
}

void CSimpleButton::RenderFrame()
{
    WindowBitmap* bmp = CurrentBitmap();
    if (!bmp)
        return;
    // The art is drawn with transparency, so without the clearing, pixels of the previous state
    // would show through.
    ClearWindowBitmap(bmp);
    // Pressed wins over hovered.
    const int art = pressed ? pressedArt : hovered ? hoverArt : normalArt;
    DrawGump(SpanCopyTransparent, art, 10, 7, WindowBitmapSurface(bmp));
}

// Row 0 and column 0 miss: with a width of 20, px hits from 1 to 19.
bool CSimpleButton::HitTest(int px, int py) { return px > 0 && py > 0 && px < width && py < height; }

void CSimpleButton::HandleMouseMove(int px, int py)
{
    CGump::HandleMouseMove(px, py);
    if (!hovered) {
        hovered = 1;
        RenderFrame();
    }
}

void CSimpleButton::HandleMouseMoveAway()
{
    if (hovered) {
        hovered = 0;
        RenderFrame();
    }
}

void CSimpleButton::OnLButtonDown(int, int)
{
    pressed = 1;
    RenderFrame();
}

void CSimpleButton::OnLButtonUp(int px, int py)
{
    pressed = 0;
    // Gives back a capture this button holds, but leaves another gump's alone.
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    RenderFrame();
    // A release away from the button takes the press back.
    if (listener && HitTest(px, py))
        listener->OnNotify(code);
}
