/*
 * Lets the player choose an amount between 0 and the size of a pile, by slider or by typing, and
 * then picks that many up. The amount is kept as a number and as text: OnScroll sets both from the
 * slider, HandleKey edits the text and moves the slider to match, and each repaints. The OK
 * button, Enter and key 13 end in AcceptStack, which closes the window before it asks for the
 * items.
 */
#include "windows/stack.h"

#include "gumps/button.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "gumps/thumb.h"
#include "render/font.h"
#include "render/gumpart.h"
#include "render/rle.h"
#include "world/objects.h"
#include "world/objmgr.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

CDynamicObj* Pile(const CStackGump* g) { return g->pile.Get(); }

} // namespace

// The width is rounded up to a multiple of 8, so 130 becomes 136. The max gives a picture without
// a size at least one pixel.
CStackGump::CStackGump(int x_, int y_, CDynamicObj* pile)
    : CGump(x_, y_, nullptr, pile, 1, (std::max(GumpArtWidth(kArt), 1) + 7) & ~7, std::max(GumpArtHeight(kArt), 1))
{
    name = "stack gump";
    artId = kArt;
    this->pile = pile;
    if (pile)
        for (CGump*& slot : pile->attachedWindows)
            if (!slot) {
                slot = this;
                break;
            }
    maximum = amount = pile ? pile->amount : 0;
    std::snprintf(amountText, sizeof amountText, "%d", amount);
    AllocFrame(0, width, height, "stack frame0");
    // The focus is taken before the first painting because RedrawAmount draws the caret just for
    // the focused window.
    CGumpManager::SetFocusGump(this);
    RedrawAmount();
    slider = new CThumbGump(28, 16, 0, 28 + kTravel + std::max(GumpArtWidth(kSliderArt), 1), this, kSliderArt);
    slider->AddGump(this);
    slider->SetPosition(amount, maximum);
    auto* ok = new CButtonGump(102, 37, 0, CButtonGump::kPush, 0, AcceptStack, kOkArt, kOkArt + 1, 0);
    ok->artHover = 2076;
    ok->AddGump(this);
}

CStackGump::~CStackGump()
{
    // The pile's window slots and focusGump are plain pointers, so they have to be cleared here or
    // they would point at freed memory.
    if (CDynamicObj* item = Pile(this))
        for (CGump*& slot : item->attachedWindows)
            if (slot == this)
                slot = nullptr;
    if (CGumpManager::focusGump == this)
        CGumpManager::focusGump = nullptr;
}

void CStackGump::RedrawAmount()
{
    WindowBitmap* bmp = CurrentBitmap();
    if (!bmp)
        return;
    const Surface s = WindowBitmapSurface(bmp);
    std::memset(s.pixels, 0, sizeof(uint16_t) * bmp->width * bmp->height);
    DrawGump(SpanCopyTransparent, kArt, 0, 0, s);
    int w = 0, h = 0, base = 0;
    FontManager::CalcInfo(1, amountText, &w, &h, &base);
    const Rect clip{0, 0, bmp->width, bmp->height};
    FontManager::DrawString(29, 42 + base, 1, 902, amountText, s, clip);
    if (CGumpManager::focusGump == this)
        FontManager::DrawString(30 + w, 42 + base, 1, 902, "_", s, clip);
}

bool CStackGump::HitTest(int px, int py) { return px >= 0 && py >= 0 && px < width && py < height; }

void CStackGump::OnLButtonDown(int px, int py)
{
    dragAnchorX = px;
    dragAnchorY = py;
    dragging = 1;
    BringToFront(0);
    CGumpManager::SetFocusGump(this);
    RedrawAmount();
}

void CStackGump::OnLButtonUp(int, int)
{
    dragging = 0;
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
}

void CStackGump::HandleMouseMoveCaptured(int px, int py)
{
    if (dragging)
        MoveGump(px - dragAnchorX, py - dragAnchorY);
}

void CStackGump::OnRButtonUp(int, int)
{
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    // The object is gone after this, so neither this method nor its caller may touch a member
    // afterwards.
    delete this;
}

void CStackGump::OnScroll(int position, int extent, CGump*)
{
    // The product is taken in 64 bits so that it can't overflow. Position 68 of extent 136 with a
    // maximum of 50 gives 25; an extent of 0 gives the whole pile.
    amount = extent > 0 ? static_cast<int>(static_cast<long long>(position) * maximum / extent) : maximum;
    amount = std::clamp(amount, 0, maximum);
    std::snprintf(amountText, sizeof amountText, "%d", amount);
    RedrawAmount();
}

void CStackGump::HandleKey(int key)
{
    if (key == 13) {
        AcceptStack(this);
        return;
    }
    if (key != 8 && (key < '0' || key > '9'))
        return;
    // The first digit replaces the number shown at opening instead of adding to it. With a pile of
    // 50, 7 turns "50" into "7", and a 5 after it would make 75 and is taken off again.
    if (!typed) {
        typed = 1;
        amountText[0] = 0;
    }
    size_t n = std::strlen(amountText);
    if (key == 8) {
        if (n)
            amountText[n - 1] = 0;
    } else if (!(key == '0' && n == 0) && n + 1 < sizeof amountText) {
        amountText[n] = static_cast<char>(key);
        amountText[n + 1] = 0;
        if (std::atoi(amountText) > maximum)
            amountText[n] = 0; // more than the pile holds: the digit is refused
    }
    // Empty text reads as 0, and accepting 0 closes the window without picking anything up.
    amount = std::atoi(amountText);
    RedrawAmount();
    if (slider)
        slider->SetPosition(amount, maximum);
}

void CStackGump::OnEnter() { AcceptStack(this); }

void AcceptStack(CGump* picker)
{
    if (!picker || !CGumpManager::IsLive(picker) || !picker->IsStackGump())
        return;
    auto* stack = static_cast<CStackGump*>(picker);
    // The pile and the amount are read first because closing deletes the picker that holds them.
    CDynamicObj* pile = Pile(stack);
    const int amount = stack->amount;
    stack->OnRButtonUp(0, 0); // closes it
    if (pile && amount > 0)
        CObjectManager::GetObject(pile, amount);
}
