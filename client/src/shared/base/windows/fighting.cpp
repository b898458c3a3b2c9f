/*
 * Runs the fighting-style window: two toggles of which one is on, two sliders shown for style 1,
 * and buttons that apply, reset, minimise or close. The controls are filled from the CApp settings
 * when the window is made and hold the pending choice from then on. Only ApplyFightingStyle writes
 * it back and sends it, so closing without applying discards it. The button callbacks get a plain
 * gump pointer and pass it through Window before use.
 */
#include "windows/fighting.h"

#include "gumps/button.h"
#include "gumps/drag.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "gumps/thumb.h"
#include "os/clock.h"
#include "render/gumpart.h"
#include "core/app.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Returns null for a gump that is gone or of another kind. IsLive has to come before
// IsFightingGump, because a virtual call on a deleted gump is undefined.
CFightingGump* Window(CGump* g)
{
    if (!g || !CGumpManager::IsLive(g) || !g->IsFightingGump())
        return nullptr;
    return static_cast<CFightingGump*>(g);
}

// A frame bitmap of the art's size holding the art, zero pixels transparent.
void PaintFrame(CGump* g, int i, int art, const char* label)
{
    int w = 0, h = 0;
    GetGumpSize(art, &w, &h);
    if (WindowBitmap* bmp = g->AllocFrame(i, w, h, label))
        DrawGump(SpanCopyTransparent, art, 0, 0, WindowBitmapSurface(bmp));
}

CButtonGump* Push(CGump* parent, int x, int y, int up, int down, int hover, CButtonGump::Callback fn)
{
    auto* b = new CButtonGump(x, y, 0, CButtonGump::kPush, 0, fn, up, down, 0);
    b->artHover = hover;
    b->AddGump(parent);
    return b;
}

CButtonGump* HotSpot(CGump* parent, int left, int top, int right, int bottom, int kind, CButtonGump::Callback fn)
{
    auto* b = new CButtonGump(left, top, right, bottom, 0, kind, 0, fn, 0);
    b->AddGump(parent);
    return b;
}

CThumbGump* Thumb(CGump* parent, int y, int value, bool shown)
{
    auto* t = new CThumbGump(CFightingGump::kTrackLow, y, 0, CFightingGump::kTrackEnd, nullptr,
                             CFightingGump::kThumbArt);
    t->hoverArt = CFightingGump::kThumbHoverArt;
    // The position is given as a share of 100. A hidden thumb is placed too, so it already stands
    // at the stored value when style 1 is chosen.
    t->SetPosition(value, 100);
    t->visible = shown ? 1 : 0;
    t->AddGump(parent);
    return t;
}

void CloseWindow(CGump* g)
{
    if (CFightingGump* w = Window(g))
        delete w;
}

void MinimizeWindow(CGump* g)
{
    if (CFightingGump* w = Window(g))
        w->Minimize();
}

// Moves a thumb by one pixel, not by one unit of its value, and stops at either end of its travel.
// A hidden thumb stays put, so the slider hot spots do nothing under style 0.
void Nudge(CThumbGump* t, int by)
{
    if (!t || !t->visible)
        return;
    if ((by < 0 && t->x > t->lowX) || (by > 0 && t->x < t->highX))
        t->x += by;
}

} // namespace

CFightingGump::CFightingGump(int px, int py)
    : CGump(px, py, nullptr, nullptr, 2, GumpArtWidth(kWindowArt), GumpArtHeight(kWindowArt))
{
    name = "fightingstyle gump";
    stride = width;
    minimizedWidth = GumpArtWidth(kMinimizedArt);
    minimizedHeight = GumpArtHeight(kMinimizedArt);
    // Frame 0 holds the full window and frame 1 the minimised picture; HitTest relies on this
    // order.
    PaintFrame(this, 0, kWindowArt, "fightgump frame0 pBMP");
    PaintFrame(this, 1, kMinimizedArt, "fightgump frame1 pBMP");

    // Both toggles start from this one flag, so exactly one of them is on.
    const bool one = CApp::fightingStyle == 1;
    // Children are linked first in the list, so the last made lies on top.
    styleOne = new CButtonGump(151, 64, 0, CButtonGump::kToggle, one ? 1 : 0, nullptr, 2111, 2112, 0);
    styleOne->artHover = 2113;
    styleOne->AddGump(this);
    styleZero = new CButtonGump(85, 64, 0, CButtonGump::kToggle, one ? 0 : 1, nullptr, 2114, 2115, 0);
    styleZero->artHover = 2116;
    styleZero->AddGump(this);
    firstThumb = Thumb(this, 107, CApp::fightingValue1, one);
    secondThumb = Thumb(this, 150, CApp::fightingValue2, one);
    // These four areas have no art of their own; they lie at the two ends of each slider track.
    HotSpot(this, 81, 108, 91, 121, CButtonGump::kAutoRepeat, FightingSliderOneLeft);
    HotSpot(this, 198, 108, 206, 121, CButtonGump::kAutoRepeat, FightingSliderOneRight);
    HotSpot(this, 81, 150, 91, 164, CButtonGump::kAutoRepeat, FightingSliderTwoLeft);
    HotSpot(this, 198, 150, 206, 164, CButtonGump::kAutoRepeat, FightingSliderTwoRight);
    HotSpot(this, 254, 20, 277, 44, CButtonGump::kPush, MinimizeWindow);
    Push(this, 25, 177, 2119, 2120, 2121, CloseWindow);
    Push(this, 88, 178, 2122, 2123, 2124, ApplyFightingStyle);
    Push(this, 151, 177, 2125, 2126, 2127, SelectDefaultFightingStyle);
    Push(this, 213, 177, 2128, 2129, 2130, ApplyFightingStyleAndClose);
    CGumpManager::fightingGump = this;
}

CFightingGump::~CFightingGump()
{
    // Cleared only while it still names this window, so a registration made by another one
    // survives. The capture is given up as well, or the mouse manager would keep a pointer to a
    // deleted gump.
    if (CGumpManager::fightingGump == this)
        CGumpManager::fightingGump = nullptr;
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
}

int CFightingGump::ThumbValue(const CThumbGump* t)
{
    if (!t)
        return 0;
    const int travel = t->highX - t->lowX;
    if (travel <= 0)
        return 0; // a thumb as wide as its track has no travel
    // Rounded down: with a travel of 80 pixels, a thumb 41 pixels from the low end gives 4100 / 80
    // = 51. The high end gives exactly 100.
    return (t->x - t->lowX) * 100 / travel;
}

CGump* CFightingGump::GetGumpAt(int px, int py, CGump* excluded)
{
    // The minimised picture has no controls.
    if (minimized)
        return HitTest(px, py) ? this : nullptr;
    return CGump::GetGumpAt(px, py, excluded);
}

void CFightingGump::Draw(const Rect& clip) { DrawMinimizable(clip); }

bool CFightingGump::HitTest(int px, int py)
{
    // Tests the bitmap of the current state. Zero pixels are the ones PaintFrame left transparent,
    // so a point there misses the window.
    WindowBitmap* bmp = frames ? frames[minimized ? 1 : 0].pBMP : nullptr;
    if (!bmp || px < 0 || py < 0 || px >= bmp->width || py >= bmp->height)
        return false;
    return WindowBitmapPixels(bmp)[static_cast<size_t>(py) * bmp->width + px] != 0;
}

void CFightingGump::OnLButtonDown(int px, int py)
{
    BringToFront(0);
    click.PressAt(this, px, py);
}

void CFightingGump::HandleMouseTick()
{
    click.Tick(); // a press held past the double-click time moves the window
}

void CFightingGump::HandleMouseMoveCaptured(int px, int py)
{
    MouseManager::SetCursorKind(MouseManager::kNormal);
    if (!click.held)
        return;
    click.MovedTo(this, px, py); // a drag is no click
    if (click.dragFlag)
        MoveGump(px - dragAnchorX, py - dragAnchorY);
}

void CFightingGump::OnLButtonUp(int, int)
{
    // Release also ends the press, so it runs for a single click or a drag too; only a double
    // click goes on to switch between the full and the minimised window.
    const bool doubleClick = click.Release();
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    if (!doubleClick)
        return;
    if (minimized)
        Restore();
    else
        Minimize();
}

void CFightingGump::OnRButtonUp(int, int)
{
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    // Must stay the last statement, as no member may be touched after it.
    delete this;
}

// Keeps the two toggles exclusive and the sliders in step with them. The loop puts the other
// buttons on frame 0, and the styleOne state is read only after that, so choosing style 0 hides
// both thumbs.
void CFightingGump::OnChildChanged(CGump* child)
{
    if (child && child->IsButtonGump() && static_cast<CButtonGump*>(child)->State() == 0) {
        child->currentFrame = 1; // a choice is not switched off by clicking it again
        return;
    }
    for (CGump* c = firstChild; c; c = c->next)
        if (c != child && c->IsButtonGump())
            c->currentFrame = 0;
    const int shown = styleOne && styleOne->State() == 1 ? 1 : 0;
    if (firstThumb)
        firstThumb->visible = shown;
    if (secondThumb)
        secondThumb->visible = shown;
}

void ApplyFightingStyle(CGump* g)
{
    CFightingGump* w = Window(g);
    if (!w)
        return;
    // A missing style button counts as style 0, and a missing thumb gives 0 through ThumbValue.
    CApp::fightingStyle = w->styleOne && w->styleOne->State() == 1 ? 1 : 0;
    // Read from the thumbs also while they are hidden.
    CApp::fightingValue1 = CFightingGump::ThumbValue(w->firstThumb);
    CApp::fightingValue2 = CFightingGump::ThumbValue(w->secondThumb);
    SendFightingStyle(CApp::fightingStyle, CApp::fightingValue1, CApp::fightingValue2);
}

void ApplyFightingStyleAndClose(CGump* g)
{
    CFightingGump* w = Window(g);
    if (!w)
        return;
    ApplyFightingStyle(w);
    // The settings are read from the window's controls, so it can go only after they are applied.
    // The caller's pointer is dead from here on.
    delete w;
}

void SelectDefaultFightingStyle(CGump* g)
{
    CFightingGump* w = Window(g);
    if (!w || !w->styleZero)
        return;
    // The button is switched on first, because OnChildChanged takes a button in state 0 for a
    // repeated click and returns early. The stored settings stay as they are until applied.
    w->styleZero->currentFrame = 1;
    w->OnChildChanged(w->styleZero);
}

void FightingSliderOneLeft(CGump* g)
{
    if (CFightingGump* w = Window(g))
        Nudge(w->firstThumb, -1);
}

void FightingSliderOneRight(CGump* g)
{
    if (CFightingGump* w = Window(g))
        Nudge(w->firstThumb, 1);
}

void FightingSliderTwoLeft(CGump* g)
{
    if (CFightingGump* w = Window(g))
        Nudge(w->secondThumb, -1);
}

void FightingSliderTwoRight(CGump* g)
{
    if (CFightingGump* w = Window(g))
        Nudge(w->secondThumb, 1);
}
