/*
 * Draws a box and its label into one bitmap and flips the state on mouse release. The label is
 * painted once by the constructor; Redraw repaints just the box columns, so it must run after a
 * change to checked, hover or disabled that alters the picture. A release updates the state,
 * repaints and then calls the parent, which may use SelectRadioToggle to clear the sibling
 * toggles.
 */
#include "gumps/toggle.h"

#include "gumps/controlbase.h"
#include "gumps/mouse.h"
#include "render/font.h"
#include "render/gumpart.h"
#include "render/rle.h"

#include <algorithm>
#include <cstring>

CToggleControlGump::CToggleControlGump(int x_, int y_, CGump*, int artUnchecked, int artChecked_, int font, int hue,
                                       const char* label, int initialChecked, int artDisUnchecked, int artDisChecked)
    : CGump(x_, y_, nullptr, nullptr, 1, 0, 0)
{
    name = "ToggleControl gump";
    artId = artUnchecked;
    artChecked = artChecked_;
    artDisabledUnchecked = artDisUnchecked;
    artDisabledChecked = artDisChecked;
    checked = initialChecked ? 1 : 0;
    GetGumpSize(artUnchecked, &boxWidth, &boxHeight);
    int labelW = 0, labelH = 0, baseline = 0;
    FontManager::CalcInfo(font, label ? label : "", &labelW, &labelH, &baseline);
    // The width is the box, a gap of 4 and the label, rounded up to even: a box of 19 and a label
    // of 30 give 53, then 54.
    width = boxWidth + labelW + 4;
    if (width & 1)
        ++width;
    height = boxHeight;
    stride = width;
    if (WindowBitmap* bmp = AllocFrame(0, width, height, "togglectrl frame0")) {
        if (label && *label)
            FontManager::DrawString(boxWidth + 4, (boxHeight - labelH) / 2 + baseline + 2, font, hue, label,
                                    WindowBitmapSurface(bmp), {0, 0, width, height});
    }
    Redraw();
}

void CToggleControlGump::Redraw()
{
    WindowBitmap* bmp = CurrentBitmap();
    if (!bmp)
        return;
    // A box of 19 columns clears 20, which stops short of the label at column 23.
    const int w = std::min<int>((boxWidth + 1) & ~1, bmp->width), h = std::min<int>(boxHeight, bmp->height);
    uint16_t* px = WindowBitmapPixels(bmp);
    for (int r = 0; r < h; ++r)
        std::memset(px + static_cast<size_t>(r) * bmp->width, 0, static_cast<size_t>(w) * sizeof(uint16_t));
    int art;
    // Hover art, when set, wins over the disabled art.
    if (artHoverUnchecked && hover)
        art = checked ? artHoverChecked : artHoverUnchecked;
    else if (disabled)
        art = checked ? artDisabledChecked : artDisabledUnchecked;
    else
        art = checked ? artChecked : artId;
    DrawGump(SpanCopyTransparent, art, 0, 0, WindowBitmapSurface(bmp));
}

bool CToggleControlGump::HitTest(int px, int py) { return HitTestFrameBox(this, px, py); }

void CToggleControlGump::OnLButtonDown(int px, int py)
{
    if (parent)
        parent->BringToFront(0);
    held = 1;
    dragAnchorX = px;
    dragAnchorY = py;
}

void CToggleControlGump::OnLButtonUp(int, int)
{
    // A disabled box still ends the hold and frees the capture before it ignores the click.
    held = 0;
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    if (disabled)
        return;
    checked ^= 1;
    Redraw();
    if (parent)
        parent->OnChildChanged(this);
}

void CToggleControlGump::OnRButtonUp(int px, int py) { PassRButtonUpToParent(this, px, py); }

void CToggleControlGump::HandleMouseMove(int px, int py)
{
    if (!hover) {
        hover = 1;
        if (artHoverUnchecked)
            Redraw();
    }
    if (!disabled)
        CGump::HandleMouseMove(px, py);
}

void CToggleControlGump::HandleMouseMoveAway()
{
    if (hover) {
        hover = 0;
        if (artHoverUnchecked)
            Redraw();
    }
}

void SelectRadioToggle(CToggleControlGump* chosen)
{
    if (!chosen)
        return;
    // No OnChildChanged is sent from here, so a parent can call this from that handler without
    // recursion. A click on the toggle already checked has just unchecked it, and this sets it
    // again.
    if (!chosen->checked) {
        chosen->checked = 1;
        chosen->Redraw();
    }
    if (!chosen->parent)
        return;
    for (CGump* c = chosen->parent->firstChild; c; c = c->next)
        if (c != chosen && c->IsToggleControlGump()) {
            auto* t = static_cast<CToggleControlGump*>(c);
            if (t->checked) {
                t->checked = 0;
                t->Redraw();
            }
        }
}
