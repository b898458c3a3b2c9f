/*
 * Lets a picture be dragged along one axis and reports its offset to the parent. The constructor
 * fixes the limits, and placing by item index or by mouse clamps to them. In a drag the press
 * stores an anchor, the captured moves shift the thumb against it and call OnScroll, and the
 * release ends the drag, gives back the capture and calls OnScrollEnd.
 */
#include "gumps/thumb.h"

#include "gumps/controlbase.h"
#include "gumps/mouse.h"
#include "render/gumpart.h"

#include <algorithm>

CThumbGump::CThumbGump(int x_, int y_, int vertical_, int travelEnd, CGump*, int art)
    : CGump(x_, y_, nullptr, nullptr, 1, 0, 0)
{
    name = "Thumb gump";
    artId = art;
    vertical = vertical_;
    GetGumpSize(art, &width, &height);
    stride = width;
    lowX = highX = x_;
    lowY = highY = y_;
    // A track shorter than the thumb leaves no travel.
    if (vertical)
        highY = std::max(lowY, travelEnd - height);
    else
        highX = std::max(lowX, travelEnd - width);
}

int CThumbGump::Position() const { return vertical ? y - lowY : x - lowX; }
int CThumbGump::Extent() const { return vertical ? highY - lowY : highX - lowX; }

void CThumbGump::SetPosition(int index, int count)
{
    if (count <= 0)
        count = 1;
    const int low = vertical ? lowY : lowX, high = vertical ? highY : highX;
    // With low 20 and high 119, index 5 of 10 gives 20 + 5 * 100 / 10 = 70, and index 10 gives
    // 120, cut to 119. The 64-bit product keeps a large index from overflowing.
    const int pos = std::clamp(low + static_cast<int>(static_cast<int64_t>(index) * (high - low + 1) / count), low, high);
    (vertical ? y : x) = pos;
}

void CThumbGump::Draw(const Rect& clip)
{
    if (!visible)
        return;
    const Rect box = ScreenBox();
    if (Intersect(box, clip).empty())
        return;
    DrawArtOnScreen(SpanCopyTransparent, hover && hoverArt ? hoverArt : artId, box.left, box.top, clip);
}

bool CThumbGump::HitTest(int px, int py) { return px >= 0 && py >= 0 && px < width && py < height; }

void CThumbGump::OnLButtonDown(int px, int py)
{
    dragging = 1;
    dragAnchorX = px;
    dragAnchorY = py;
}

void CThumbGump::HandleMouseMoveCaptured(int px, int py)
{
    if (!dragging)
        return;
    // px and x together give a parent coordinate. On the axis the thumb does not travel, low
    // equals high, so the clamp pins it there.
    const int nx = std::clamp(px + x - dragAnchorX, lowX, highX);
    const int ny = std::clamp(py + y - dragAnchorY, lowY, highY);
    MoveGump(nx - x, ny - y, 1, nullptr, 0);
    if (parent)
        parent->OnScroll(Position(), Extent(), this);
}

void CThumbGump::OnLButtonUp(int, int)
{
    dragging = 0;
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    if (parent)
        parent->OnScrollEnd(Position(), Extent(), this);
}

void CThumbGump::OnRButtonDown(int px, int py)
{
    if (parent)
        parent->OnRButtonDown(px, py);
}

void CThumbGump::OnRButtonUp(int px, int py)
{
    if (parent)
        parent->OnRButtonUp(px, py);
}

void CThumbGump::HandleMouseMove(int px, int py)
{
    hover = 1;
    CGump::HandleMouseMove(px, py);
}

void CThumbGump::HandleMouseMoveAway() { hover = 0; }
