/*
 * Turns mouse presses on an image or an invisible area into callbacks on the parent window, and
 * picks the art that shows the button's state. A press starts in OnLButtonDown and ends in
 * OnLButtonUp, which decides by kind and pointer position whether to fire; an auto-repeat button
 * fires on the press itself and again from the mouse ticks. A callback may delete the window and
 * the button with it, so Fire comes last in a handler or is followed by a check that the parent is
 * still live.
 */
#include "gumps/button.h"

#include "core/framedemand.h"
#include "core/huenumber.h"
#include "gumps/controlbase.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "render/gumpart.h"
#include "render/rle.h"

namespace {

constexpr int kRepeatDelay = 5;

} // namespace

CButtonGump::CButtonGump(int x_, int y_, int, int kind_, int initialState, Callback cb, int artUp, int artDown_,
                         int minimizedView)
    : CGump(x_, y_, nullptr, nullptr, 2, 0, 0)
{
    name = "Button gump";
    kind = kind_;
    callback = cb;
    artId = artUp;
    artDown = artDown_;
    showWhenMinimized = minimizedView;
    GetGumpSize(artUp ? artUp : artDown_, &width, &height);
    stride = width;
    currentFrame = initialState ? 1 : 0;
}

CButtonGump::CButtonGump(int left, int top, int right, int bottom, int, int kind_, int initialState, Callback cb,
                         int minimizedView)
    : CGump(left, top, nullptr, nullptr, 2, 0, 0)
{
    name = "Button gump";
    kind = kind_;
    callback = cb;
    artId = 0;
    showWhenMinimized = minimizedView;
    // Both edges count: left 10 and right 20 give 11 pixels, which the next step makes 12.
    width = right - left + 1;
    if (width & 1)
        ++width;
    height = bottom - top + 1;
    stride = width;
    currentFrame = initialState ? 1 : 0;
    hotSpot = true;
}

CButtonGump::~CButtonGump() = default;

void CButtonGump::Fire()
{
    CGump* p = parent;
    // The id has to be in the parent before the callback runs, because ForwardButtonPress finds
    // the button by it.
    if (passId && p)
        p->pressedButtonId = buttonId;
    if (callback)
        callback(p);
}

void CButtonGump::Draw(const Rect& clip)
{
    if (!visible || hotSpot)
        return;
    const Rect box = ScreenBox();
    if (Intersect(box, clip).empty())
        return;
    if (useFrameBitmaps) {
        CGump::Draw(clip);
        return;
    }
    // The down frame wins over hover art, hover over flash, and flash over the plain up art. Hover
    // art is skipped while disabled, and only the down and plain up art take the disabled hue.
    int art = 0;
    bool greyed = false;
    if (currentFrame == 1) {
        art = artDown;
        greyed = disabled != 0;
    } else if (hover && artHover && !disabled) {
        art = artHover;
    } else if (flashPhase && flashArt) {
        art = flashArt;
    } else {
        art = artId;
        greyed = disabled != 0;
    }
    if (greyed)
        spanHue = hues::EntryOf(kDisabledHue);
    DrawArtOnScreen(greyed ? SpanHueTransparent : SpanCopyTransparent, art, box.left, box.top, clip);
}

bool CButtonGump::HitTest(int px, int py)
{
    if (!visible || px < 0 || py < 0 || px >= width || py >= height)
        return false;
    if (!pixelHitTest || useFrameBitmaps || hotSpot)
        return true;
    // The up art gives the shape even while the down art shows, so the clickable area stays the
    // same during a press. A pixel of 0 is a miss.
    return GetGumpPixel(artId ? artId : artDown, px, py) != 0;
}

void CButtonGump::OnLButtonDown(int, int)
{
    if (parent) {
        parent->BringToFront(0);
        parent->buttonEvent = 0;
    }
    pressed = 1;
    if (disabled)
        return;
    if (kind == kPush) {
        currentFrame = 1;
    } else if (kind == kAutoRepeat) {
        currentFrame = 1;
        repeatCountdown = kRepeatDelay;
        Fire(); // may delete this button with its parent: nothing after it
    }
}

void CButtonGump::OnLButtonUp(int px, int py)
{
    pressed = 0;
    // The capture is given up before any Fire below, so the callback runs with the button no
    // longer holding the mouse.
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    if (parent)
        parent->buttonEvent = 0;
    if (disabled)
        return;
    // A release away from the button takes the press back.
    const bool inside = HitTest(px, py);
    switch (kind) {
    case kPush:
        currentFrame = 0;
        if (inside)
            Fire();
        break;
    case kToggle:
        if (!inside)
            break;
        currentFrame ^= 1;
        {
            // The parent is copied first because Fire may delete this button, after which the
            // member can't be read; the parent may be gone too, hence the live check.
            CGump* p = parent;
            Fire();
            if (p && CGumpManager::IsLive(p))
                p->OnChildChanged(this);
        }
        break;
    default:
        currentFrame = 0;
        break;
    }
}

void CButtonGump::OnRButtonDown(int px, int py)
{
    if (parent)
        parent->OnRButtonDown(px, py);
}

void CButtonGump::OnRButtonUp(int px, int py)
{
    if (parent)
        parent->OnRButtonUp(px, py);
}

void CButtonGump::HandleMouseMove(int px, int py)
{
    hover = 1;
    CGump::HandleMouseMove(px, py);
}

void CButtonGump::HandleMouseMoveAway() { hover = 0; }

void CButtonGump::HandleMouseTick()
{
    if (!pressed || kind != kAutoRepeat || disabled)
        return;
    // After a press sets the countdown to 5, five ticks only count down and the sixth fires. The
    // countdown then stays at 0, so each further tick fires until the release.
    if (repeatCountdown > 0) {
        --repeatCountdown;
        return;
    }
    Fire();
}

void CButtonGump::Update()
{
    const int was = flashPhase;
    ++flashCounter;
    flashPhase = 0;
    // With a period of 10 and a length of 1, updates 1 to 10 are plain, 11 and 12 are lit, and 12
    // also resets the counter: a cycle of 12 updates.
    if (flashCounter > flashPeriod) {
        flashPhase = 1;
        if (flashCounter > flashPeriod + flashLength)
            flashCounter = 0;
    }
    if (flashArt) {
        FrameDemand::AskUpdate(); // the flash counts the updates
        if (flashPhase != was)
            FrameDemand::AskFrame();
    }
}

void ForwardButtonPress(CGump* gump)
{
    if (!gump)
        return;
    CGump* button = nullptr;
    for (CGump* c = gump->firstChild; c; c = c->next)
        if (c->IsButtonGump() && static_cast<CButtonGump*>(c)->buttonId == gump->pressedButtonId &&
            static_cast<CButtonGump*>(c)->passId) {
            button = c;
            break;
        }
    // The window gets NULL here when no pass-id child carries the stored id, so its
    // HandleButtonPress must cope with that.
    gump->HandleButtonPress(button);
}

CButtonGump* AddPushButton(CGump* parent, int x, int y, int up, int down, int hover, int tooltip,
                           CButtonGump::Callback fn)
{
    // passId and buttonId keep their default of 0, so a caller that gives ForwardButtonPress as fn
    // must set them itself.
    auto* b = new CButtonGump(x, y, 0, CButtonGump::kPush, 0, fn, up, down, 0);
    b->artHover = hover;
    b->tooltipNumber = tooltip;
    b->AddGump(parent);
    return b;
}
