/*
 * Shows a fixed list of text lines as either a tip or a notice, chosen by tipFlag. A tip gets next
 * and previous buttons, which send a request and delete the window, and a check box whose state
 * the destructor saves to the configuration. The view position is firstShown, a whole line index
 * that the thumb and track presses change before Redraw paints from it. Size changes must go
 * through TextArea and a new frame before Redraw, because it paints by those edges into that
 * frame.
 */
#include "windows/tips.h"

#include "gumps/resizehandle.h"

#include "gumps/button.h"
#include "gumps/columnpress.h"
#include "gumps/frames.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "gumps/thumb.h"
#include "gumps/toggle.h"
#include "gumps/tooltip.h"
#include "wire/clientsock.h"
#include "wire/packet.h"
#include "wire/requests.h"
#include "core/config.h"
#include "render/font.h"
#include "render/gumpart.h"
#include "render/rle.h"
#include "core/app.h"

#include <algorithm>

namespace {

void DoNothing(CGump*) {}
void MinimizeTips(CGump* g) { g->Minimize(); }

// The button passes its parent, the tips window. Deleting it runs the destructor, so the check box
// is saved here too, and g must not be used afterwards.
void TipsNext(CGump* g)
{
    SendTipRequest(1);
    delete g;
}

void TipsPrevious(CGump* g)
{
    SendTipRequest(0);
    delete g;
}

CButtonGump* Button(CGump* parent, int x, int y, int kind, int art, CButtonGump::Callback fn)
{
    auto* b = new CButtonGump(x, y, 0, kind, 0, fn, art, art, 0);
    b->AddGump(parent);
    return b;
}

} // namespace

CTipsGump* OpenTipsWindow(int x, int y, const std::vector<std::string>& lines, int tip)
{
    auto* g = new CTipsGump(x, y, lines, tip);
    g->AddGump(nullptr);
    return g;
}

void SendTipRequest(int flag)
{
    PacketBuf<4> packet;
    BuildTipRequestPacket(packet, CApp::lastTip, flag);
    CClientSock::Send(CApp::pClientSock, packet);
}

// A notice ignores the given position and opens at 20, 20. The width is rounded up to a multiple
// of 8, so 273 becomes 280.
CTipsGump::CTipsGump(int px, int py, const std::vector<std::string>& text, int tip)
    : CGump(tip ? px : 20, tip ? py : 20, nullptr, nullptr, 2, (std::max(GumpArtWidth(kArt), 1) + 7) / 8 * 8, 300)
{
    name = "tips gump";
    artId = kArt;
    tipFlag = tip;
    stride = width;
    // Extra lines are dropped and long ones cut, so the window holds a bounded amount of text.
    for (size_t i = 0; i < text.size() && i < static_cast<size_t>(kMaxLines); ++i)
        lines.push_back(text[i].substr(0, kMaxLineLength));
    TextArea();
    AllocFrame(0, width, height, "text frame0");
    const int mini = tip ? 2507 : 2515;
    // The window shares the journal's parchment; its tooltip is that of its
    // own small picture, a tip's or a notice's.
    tooltipNumber = mini;
    minimizedWidth = std::max(GumpArtWidth(mini), 1);
    minimizedHeight = std::max(GumpArtHeight(mini), 1);
    if (WindowBitmap* bmp = AllocFrame(1, minimizedWidth, minimizedHeight, "text frame1"))
        DrawGump(SpanCopyTransparent, mini, 0, 0, WindowBitmapSurface(bmp));

    const int h = GumpArtHeight(2094);
    thumb = new CThumbGump(256, 72, 1, height - h - 56, nullptr, 31);
    thumb->AddGump(this);
    Button(this, 137, 0, CButtonGump::kPush, 2093, MinimizeTips);
    (new CResizeHandleGump(137, height - h - 3, 2094, 2095, BeginResizeTextWindow))->AddGump(this);
    Button(this, 249, 56, CButtonGump::kAutoRepeat, 2084, DoNothing);
    Button(this, 249, height - h - 52, CButtonGump::kAutoRepeat, 2085, DoNothing);
    if (tip) {
        Button(this, 251, height - h - 24, CButtonGump::kAutoRepeat, 2509, TipsNext)->pixelHitTest = 0;
        Button(this, 35, height - h - 24, CButtonGump::kAutoRepeat, 2508, TipsPrevious)->pixelHitTest = 0;
        // The box means the opposite of showTips: it starts checked when tips are switched off,
        // and the destructor turns the value round again.
        checkBox = new CToggleControlGump(96, height - h - 27, this, 2510, 2511, 9, 648, "Don't show again",
                                          CApp::showTips ? 0 : 1, 0, 0);
        checkBox->AddGump(this);
    }
    Redraw();
}

void CTipsGump::PlaceBesideGameWindow()
{
    MoveBesideGameWindow();
    // The inner maximum keeps the range valid when the window is larger than the screen. A 280
    // wide window on an 800 wide screen may have x from 0 to 520; one wider than the screen goes
    // to 0.
    x = std::clamp(x, 0, std::max(0, CApp::screenWidth - width));
    y = std::clamp(y, 0, std::max(0, CApp::screenHeight - height));
}

CTipsGump::~CTipsGump()
{
    // A notice has no check box. For a tip, the box must still be live, since its state is read
    // below.
    if (!tipFlag || !CGumpManager::IsLive(checkBox))
        return;
    CApp::showTips = checkBox->checked ? 0 : 1;
    saveConfigDirective(ConfigDirectiveId::ShowTips, CApp::showTips ? "yes" : "no");
}

void CTipsGump::TextArea()
{
    textRight = width - 49;
    if (textRight % 2 == 0)
        textRight = width - 50;
    textBottom = height - 78;
}

void CTipsGump::Redraw()
{
    WindowBitmap* bmp = frames ? frames[0].pBMP : nullptr;
    if (!bmp)
        return;
    ClearWindowBitmap(bmp);
    const int top = GumpArtHeight(2093);
    DrawStretchedGumpV(kArt, 2, bmp, top - 1, GumpArtHeight(2094));
    const Surface s = WindowBitmapSurface(bmp);
    if (tipFlag)
        DrawGump(SpanCopyTransparent, 2506, 127, top + 9, s);
    else
        DrawGump(SpanCopyTransparent, 2514, 112, top + 11, s);
    DrawGump(SpanCopyTransparent, 2091, 30, top + 34, s);
    DrawGump(SpanCopyTransparent, 2091, 31, height - GumpArtHeight(2094) - 48, s);
    const Rect area{textLeft, textTop, textRight + 1, textBottom + 1};
    for (int k = 0; firstShown + k < static_cast<int>(lines.size()); ++k) {
        // Each entry gets one row of 14 pixels, so the fourth shown line starts 42 below textTop.
        // The loop ends at the first row that would start below textBottom.
        const int y = textTop + 14 * k;
        if (y > textBottom)
            break;
        FontManager::DrawstringBuf(textLeft, y, 6, 0, lines[static_cast<size_t>(firstShown + k)].c_str(),
                                   textRight - textLeft + 1, s, area, 2, 0, false);
    }
}

bool CTipsGump::HitTest(int px, int py) { return HitTestMinimizableBox(px, py); }

bool CTipsGump::InScrollColumn(int px, int py) const
{
    return px >= width - 48 && px <= width - 25 && py >= textTop && py <= textBottom;
}

void CTipsGump::OnLButtonDown(int px, int py)
{
    BringToFront(0);
    BeginColumnPress(*this, px, py);
    // The window takes the capture whatever BeginColumnPress did with the press.
    MouseManager::SetCapture(this);
}

void CTipsGump::HandleMouseTick()
{
    if (ColumnPressTick(*this))
        TrackPress(dragAnchorX, dragAnchorY);
}

// Pages the view toward the press point, counted in whole lines. The index is held between 0 and
// the last line, and the thumb is placed from it before the comparison with the point.
void CTipsGump::TrackPress(int px, int py)
{
    const int count = static_cast<int>(lines.size());
    if (!InScrollColumn(px, py) || count == 0 || !CGumpManager::IsLive(thumb))
        return;
    const int p = py - 8;
    if (p < thumb->y) {
        firstShown = std::max(firstShown - kTrackLines, 0);
        thumb->SetPosition(firstShown, count);
        // The thumb has not passed the point, so this step stands; otherwise the code below puts
        // the thumb at the point and takes the line from there.
        if (thumb->y >= p && thumb->y >= thumb->lowY) {
            Redraw();
            return;
        }
    } else {
        firstShown = std::min(firstShown + kTrackLines, count - 1);
        thumb->SetPosition(firstShown, count);
        if (p >= thumb->y) {
            Redraw();
            return;
        }
    }
    // The view went past the press point: the thumb stops there.
    thumb->y = std::clamp(p, thumb->lowY, thumb->highY);
    OnScroll(thumb->y - thumb->lowY, thumb->highY - thumb->lowY, thumb);
}

void CTipsGump::OnLButtonUp(int, int)
{
    // The press is ended in either case; only a minimized window is then restored.
    if (EndColumnPress(*this) && minimized)
        Restore();
}

void CTipsGump::OnRButtonUp(int, int)
{
    MouseManager::SetCapture(nullptr);
    delete this;
}

void CTipsGump::HandleMouseMoveCaptured(int px, int py) { ColumnPressMove(*this, px, py); }

void CTipsGump::OnScroll(int position, int extent, CGump*)
{
    const int count = static_cast<int>(lines.size());
    if (position <= 1 || count == 0)
        firstShown = 0;
    else if (position >= extent)
        firstShown = count - 1;
    else
        firstShown = std::clamp(position * count / std::max(extent, 1), 0, count - 1);
    Redraw();
}

void CTipsGump::OnResize(int newWidth, int newHeight, int)
{
    // The width is rounded up to a multiple of 8 and then limited, so 301 becomes 304 and 10
    // becomes 64.
    newWidth = std::clamp((newWidth + 7) / 8 * 8, 64, 2048);
    newHeight = std::clamp(newHeight, 150, 2048);
    const int dw = newWidth - width, dh = newHeight - height;
    // This runs before width and height change, because the tests for the right and lower half
    // need the old size. The thumb is handled apart: its highY shifts while lowY stays, which
    // lengthens its track.
    for (CGump* c = firstChild; c; c = c->next) {
        if (c == thumb) {
            thumb->x += dw;
            thumb->lowX += dw;
            thumb->highX += dw;
            thumb->highY += dh;
            continue;
        }
        if (c->x > width / 2)
            c->x += dw;
        if (c->y > height / 2)
            c->y += dh;
    }
    width = stride = newWidth;
    height = newHeight;
    AllocFrame(0, width, height, "text frame0");
    TextArea();
    // firstShown is kept through the resize, and the thumb is placed for it again on the changed
    // track.
    if (CGumpManager::IsLive(thumb))
        thumb->SetPosition(firstShown, static_cast<int>(lines.size()));
    Redraw();
}
