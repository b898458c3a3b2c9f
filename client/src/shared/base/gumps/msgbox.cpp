/*
 * Builds, paints and closes the framed box that carries a text and one button, either as a modal
 * message or as a wait. The constructor sizes and places the box, adds the button and takes the
 * focus, while the pictures are left until PaintIfMarked first runs. The button, Enter, Esc and an
 * expired time-out all go through PressBoxButton, which calls the installed cancel handler or else
 * CloseWaitingGump. Closing deletes the box, so code that has pressed the button must not touch
 * its members again. The destructor gives back what the box took: the wait cursor, the focus and
 * the manager's modal and waiting pointers.
 */
#include "gumps/msgbox.h"

#include "core/framedemand.h"
#include "gumps/controlbase.h"
#include "gumps/frames.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "os/clock.h"
#include "report/report.h"
#include "render/font.h"
#include "render/graphic.h"
#include "render/gumpart.h"
#include "render/rle.h"
#include "render/unifont.h"
#include "core/app.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

WaitingBoxCancel g_cancel = nullptr;

// The live check comes before the virtual call, and IsWaitingGump before the cast, so a box
// already gone or a gump of another class is ignored.
void PressBoxButton(CGump* parent)
{
    if (!parent || !CGumpManager::IsLive(parent) || !parent->IsWaitingGump())
        return;
    auto* box = static_cast<CWaitingGump*>(parent);
    if (WaitingBoxCancel fn = g_cancel)
        fn(box);
    else
        CloseWaitingGump(box);
}

} // namespace

void SetWaitingBoxCancel(WaitingBoxCancel fn) { g_cancel = fn; }
WaitingBoxCancel CurrentWaitingBoxCancel() { return g_cancel; }

// Shows the owner again if it still exists, then deletes the box. A null or already deleted box is
// left alone, so a second close does nothing.
void CloseWaitingGump(CWaitingGump* box)
{
    if (!box || !CGumpManager::IsLive(box))
        return;
    if (CGump* owner = box->ownerGump.Get())
        owner->visible = 1;
    if (CGumpManager::waitingGump == box)
        CGumpManager::waitingGump = nullptr;
    delete box;
}

CWaitingGump::CWaitingGump(int x_, int y_, const char* text_, CGump* owner_, int cancel_, int tall_, int value_,
                           int unicode_)
{
    name = "waiting gump";
    artId = kFrameArt;
    tall = tall_;
    value = value_;
    cancel = cancel_;
    unicode = static_cast<uint8_t>(unicode_ != 0);
    ownerGump = owner_;
    waitOwnerGump = owner_;
    // With the unicode flag set, text_ really points to char16_t units behind a char pointer. The
    // copy stops at 255 units to keep room for the terminator, and a null pointer gives an empty
    // text.
    if (unicode) {
        const char16_t* from = reinterpret_cast<const char16_t*>(text_);
        size_t n = 0;
        for (; from && from[n] && n + 1 < kTextCapacity; ++n)
            text16[n] = from[n];
        text16[n] = 0;
    } else {
        std::snprintf(text, sizeof text, "%s", text_ ? text_ : "");
    }

    int cw = 0, ch = 0;
    GetGumpSize(kFrameArt, &cw, &ch);
    // The inner space is 268 by 124 in the tall form and 115 by 33 otherwise, with a corner piece
    // on each side. PaintIfMarked uses the same numbers for its text area, so the two must change
    // together.
    width = tall ? 2 * cw + 268 : 2 * cw + 115;
    height = tall ? 2 * ch + 124 : 2 * ch + 33;
    stride = width;
    // A negative x centres the box on both axes and y is then ignored. Outside the world the
    // centre is (320, 240): a box 328 wide starts at 320 - 164 = 156.
    if (x_ < 0) {
        const bool world = CApp::inGame != 0;
        const int cx = world ? GraphicManager::getGameplayWindowHalfWidth() : 320;
        const int cy = world ? GraphicManager::getGameplayWindowHalfHeight() : 240;
        x_ = cx - width / 2;
        y_ = cy - height / 2;
    }
    x = restoreX = minimizedX = x_;
    y = restoreY = minimizedY = y_;

    frames = static_cast<GumpFrame*>(MemoryManager::GetMem(2 * sizeof(GumpFrame), "waiting framedata"));
    if (frames) {
        // Zeroed frames have no bitmap yet, which HitTest relies on to answer false when painting
        // fails.
        std::memset(frames, 0, 2 * sizeof(GumpFrame));
        frameCount = 2;
        paintMark.Mark(); // a box that goes before it is seen is never painted
    }

    const int art = cancel ? 1150 : 1153;
    int bw = 0, bh = 0;
    GetGumpSize(1150, &bw, &bh);
    int aw = 0, ah = 0;
    GetGumpSize(art, &aw, &ah);
    button = new CButtonGump((width - aw) / 2, height - 2 * bh, 0, CButtonGump::kPush, 0, PressBoxButton, art,
                             art + 1, 0);
    button->artHover = art + 2;
    button->AddGump(this);

    // The old focus has to be read before the box takes it, or the destructor would have nothing
    // to give back.
    previousFocus = CGumpManager::GetFocusGump();
    CGumpManager::SetFocusGump(this);
    if (cancel && tall) {
        MouseManager::BeginWait();
        MouseManager::SetCursorKind(20);
        // Remembers that a wait was begun, so that the destructor ends it exactly when this branch
        // ran.
        waiting = 1;
    }
}

// The frame (frame 1) and the frame with the text (frame 0), made when the
// box is first updated, hit or drawn.
void CWaitingGump::PaintIfMarked()
{
    if (!paintMark.Take())
        return;
    int cw = 0, ch = 0;
    GetGumpSize(kFrameArt, &cw, &ch);
    WindowBitmap* plain = AllocFrame(1, width, height, "waiting frame1 pBMP");
    if (plain)
        DrawNinePieceFrame(kFrameArt, plain, 0);
    WindowBitmap* shown = AllocFrame(0, width, height, "waiting frame0 pBMP");
    // Both bitmaps are needed from here on, since the text frame starts as a copy of the plain
    // one.
    if (!shown || !plain)
        return;
    std::memcpy(WindowBitmapPixels(shown), WindowBitmapPixels(plain),
                static_cast<size_t>(width) * height * sizeof(uint16_t));
    const Surface dest = WindowBitmapSurface(shown);
    // The text fills the space inside the frame's corner pieces.
    const Rect area = tall ? Rect{cw, ch, cw + 268, ch + 124} : Rect{cw, ch, cw + 115, ch + 33};
    if (unicode)
        UnicodeDrawText(WindowBitmapPixels(shown), area.width(), width, height, text16, area.left, area.top, 0x7FFF,
                        area, false);
    else
        FontManager::DrawstringBuf(area.left, area.top, 1, 902, text, area.width(), dest, area, 0, 0, false);
}

void CWaitingGump::Draw(const Rect& clip)
{
    PaintIfMarked();
    CGump::Draw(clip);
}

CWaitingGump::~CWaitingGump()
{
    if (waiting) {
        MouseManager::EndWait();
        MouseManager::SetCursorKind(17);
    }
    if (CGumpManager::modalGump == this)
        CGumpManager::modalGump = nullptr;
    if (CGumpManager::waitingGump == this)
        CGumpManager::waitingGump = nullptr;
    if (CGumpManager::focusGump == this) {
        // A box that recorded itself as the previous focus must not get it back while it is being
        // destroyed.
        CGump* back = previousFocus.Get();
        if (back == this)
            back = nullptr;
        CGumpManager::KillFocusGump();
        if (back)
            CGumpManager::SetFocusGump(back);
    }
}

bool CWaitingGump::HitTest(int px, int py)
{
    // The tall form claims every point, even outside its own rectangle; the small form is hit only
    // on nonzero pixels of its text frame.
    if (tall)
        return true;
    PaintIfMarked();
    WindowBitmap* bmp = frames && frameCount > 0 ? frames[0].pBMP : nullptr;
    if (!bmp || px < 0 || py < 0 || px >= bmp->width || py >= bmp->height)
        return false;
    return WindowBitmapPixels(bmp)[static_cast<size_t>(py) * bmp->width + px] != 0;
}

void CWaitingGump::OnLButtonDown(int px, int py)
{
    if (CGumpManager::modalGump != this)
        BringToFront(1);
    dragAnchorX = px;
    dragAnchorY = py;
    dragging = 1;
    MouseManager::SetCapture(this);
}

void CWaitingGump::HandleMouseMoveCaptured(int px, int py)
{
    // The anchor from the press is subtracted so that the grabbed point stays under the pointer. A
    // tall box captures the mouse too but does not move.
    if (dragging && !tall)
        MoveGump(px - dragAnchorX, py - dragAnchorY, 1, nullptr, 1);
}

void CWaitingGump::OnLButtonUp(int, int)
{
    dragging = 0;
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
}

void CWaitingGump::SetTimeout(uint32_t ms, const char* message)
{
    // Starts the clock at the call; ms of 0 means no time-out, as Update tests for it.
    timeoutStart = os::GetTickCount();
    timeoutMs = ms;
    std::snprintf(timeoutMessage, sizeof timeoutMessage, "%s", message ? message : "");
}

void CWaitingGump::Update()
{
    PaintIfMarked();
    CGump::Update();
    if (CGumpManager::waitingGump == this)
        FrameDemand::AskUpdate(); // its time-out and the wait it shows
    // Unsigned subtraction stays right when the tick counter wraps: a start of 0xFFFFFF00 and a
    // present tick of 0x100 give 512 ms.
    if (timeoutMs == 0 || os::GetTickCount() - timeoutStart < timeoutMs)
        return;
    // Everything needed after the close is copied to locals first, because the members go with the
    // box. The owner is held by a GumpRef, since the answer may close it as well.
    char message[kTextCapacity];
    std::memcpy(message, timeoutMessage, sizeof message);
    const GumpRef<> ownerRef = ownerGump;
    const CGump* owner = ownerRef.Get();
    // Read before the close, which can clear waitingGump and make the owner visible.
    const bool wasWaiting = CGumpManager::waitingGump == this, ownerHidden = owner && !owner->visible;
    const int tallForm = tall;
    KSReport::warning("CWaitingGump::Update: no answer to \"%s\" after %u ms.\n", text, timeoutMs);
    timeoutMs = 0;
    PressBoxButton(this); // deletes the box, and what its answer closes
    // The message takes the box's place until its OK.
    CGump* stillThere = ownerRef.Get();
    CGump* box = CGumpManager::ShowMessageGump(message, stillThere, tallForm, 0, 0);
    if (wasWaiting)
        CGumpManager::waitingGump = box;
    // The close may have shown the owner, so it is hidden again behind the message; the plain
    // close of that message brings it back.
    if (stillThere && ownerHidden)
        stillThere->visible = 0;
}

void CWaitingGump::HandleKey(int key)
{
    // Enter and Esc both answer as the box's one button does.
    if (key == 13 || key == 27)
        PressBoxButton(this);
}

void CWaitingGump::OnEnter() { PressBoxButton(this); }

CGump* CGumpManager::ShowMessageGump(const char* text, CGump* owner, int tallFlag, int value, int unicode)
{
    // Only a narrow text can be logged with %s; a unicode one holds 16-bit units.
    if (!unicode)
        KSReport::message("CGumpManager::ShowMessageGump: %s\n", text ? text : "");
    // The -1 centres the box and the 0 for cancel gives it the OK button, with no wait cursor. The
    // destructor clears modalGump, so the caller need not reset it.
    auto* box = new CWaitingGump(-1, -1, text, owner, 0, tallFlag, value, unicode);
    box->AddGump(nullptr);
    modalGump = box;
    return box;
}
