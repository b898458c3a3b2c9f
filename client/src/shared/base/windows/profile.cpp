/*
 * Opens a window on a character's profile and, as it closes, sends back the player's own text if
 * that was changed. HandleProfilePacket reads the three texts and keeps one window per serial; the
 * constructor copies the editable text so that the destructor can tell whether it differs. Typing,
 * scrolling and resizing alter the text, caret or scroll offset and then call Layout, which
 * repaints frame 0 from those members. Frame 0 must already be allocated for the current height,
 * which OnResize sees to.
 */
#include "windows/profile.h"

#include "gumps/button.h"
#include "gumps/frames.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "gumps/resizehandle.h"
#include "gumps/thumb.h"
#include "gumps/tooltip.h"
#include "wire/clientsock.h"
#include "wire/packet.h"
#include "wire/receive.h"
#include "core/config.h"
#include "report/report.h"
#include "render/gumpart.h"
#include "render/unifont.h"
#include "core/app.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kTitleColour = 2144;
constexpr int kSliderArt = 31, kMinimizeArt = 2093, kResizeArt = 2094, kResizeHoverArt = 2095;

void MinimizeProfile(CGump* g) { g->Minimize(); }

// A 0-terminated big-endian 16-bit text, at most kMaxText characters kept.
std::u16string ReadUnicode(ReceivedPacket& packet, int* offset)
{
    // Characters past the limit are still read, so the offset ends up just behind the terminator.
    // Running out before a zero, even with one odd byte left over, marks the packet bad.
    std::u16string out;
    while (PacketRemaining(packet, *offset) >= 2) {
        uint16_t c = 0;
        PacketGetShort(packet, offset, &c);
        if (c == 0)
            return out;
        if (out.size() < CProfileGump::kMaxText)
            out.push_back(static_cast<char16_t>(c));
    }
    PacketMarkBad(packet);
    return out;
}

} // namespace

// The copy in received is taken from the member after it was cut to kMaxText, so the cut alone
// never counts as a change. This relies on received being declared after editableText.
CProfileGump::CProfileGump(const std::u16string& title_, const std::u16string& readOnly,
                           const std::u16string& editableText_, int editableFlag, uint32_t serial_)
    : CGump(170, 90, nullptr, nullptr, 2, GumpArtWidth(kArt), 300), editable(editableFlag), serial(serial_),
      title(title_.substr(0, kMaxText)), readOnlyText(readOnly.substr(0, kMaxText)),
      editableText(editableText_.substr(0, kMaxText)), received(editableText)
{
    name = "profile gump";
    artId = kArt;
    caret = Edited().size();
    minimizedWidth = GumpArtWidth(kMinimizedArt);
    minimizedHeight = GumpArtHeight(kMinimizedArt);
    if (WindowBitmap* mini = AllocFrame(1, std::max(minimizedWidth, 1), std::max(minimizedHeight, 1), "profile frame1"))
        DrawGump(SpanCopyTransparent, kMinimizedArt, 0, 0, WindowBitmapSurface(mini));
    slider = new CThumbGump(256, 72, 1, height - GumpArtHeight(kResizeArt) - 56, this, kSliderArt);
    slider->AddGump(this);
    (new CButtonGump(137, 0, 0, CButtonGump::kPush, 0, MinimizeProfile, kMinimizeArt, kMinimizeArt, 0))->AddGump(this);
    (new CResizeHandleGump(137, height - GumpArtHeight(kResizeArt) - 3, kResizeArt, kResizeHoverArt,
                           BeginResizeTextWindow))
        ->AddGump(this);
    AddGump(nullptr);
    // The height is unchanged here, so no child moves; the call allocates frame 0, paints it for
    // the first time and places the slider.
    OnResize(width, height, 0);
}

CProfileGump::~CProfileGump()
{
    if (CGumpManager::focusGump == this)
        CGumpManager::focusGump = nullptr;
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    if (CApp::pClientSock && editable && editableText != received) {
        // The fields put below take 9 bytes plus 2 per character, leaving 7 of the 16 for what
        // PacketStart writes. The length is sent in characters, not bytes.
        std::vector<uint8_t> storage(16 + 2 * editableText.size());
        PacketOut packet(storage.data(), static_cast<int>(storage.size()));
        PacketStart(packet, 0xB8);
        PacketPutByte(packet, 1);
        PacketPutLong(packet, serial);
        PacketPutShort(packet, 1);
        PacketPutShort(packet, static_cast<uint16_t>(editableText.size()));
        for (char16_t c : editableText)
            PacketPutShort(packet, static_cast<uint16_t>(c));
        CClientSock::Send(CApp::pClientSock, packet);
    }
}

// Children in the lower half move with the bottom edge, while for the slider only the travel
// changes. Growing from 300 to 400 takes a child at y 250 to 350 and leaves one at y 0. The loop
// compares against the old height, so height is updated after it.
void CProfileGump::OnResize(int, int h, int)
{
    // The width stays that of the background art; the height follows.
    const int dy = h - height;
    for (CGump* c = firstChild; c; c = c->next)
        if (c == slider)
            slider->highY = std::max(slider->lowY, slider->highY + dy);
        else if (c->y > height / 2)
            c->y += dy;
    height = h;
    AllocFrame(0, std::max(width, 1), std::max(height, 1), "profile frame0");
    Layout();
    if (slider) {
        const int extent = slider->highY - slider->lowY;
        // This comes after Layout, which may change scroll and maxScroll. With an extent of 150,
        // scroll 40 of maxScroll 120 puts the slider 50 below lowY.
        slider->y = slider->lowY + (maxScroll > 0 ? scroll * extent / maxScroll : 0);
    }
}

void CProfileGump::Layout()
{
    WindowBitmap* bmp = frames ? frames[0].pBMP : nullptr;
    if (!bmp)
        return;
    const Surface s = WindowBitmapSurface(bmp);
    const int previousFont = UnicodeGetFont();
    UnicodeSetFont(1);
    const ConfigSettings& cfg = configSettings();
    const Rect wide{40, 60, width, height - 70};
    const Rect textClip{40, 60, width - 50, height - 70};
    // A rule: its left end at (40, ry), the middle tiled to the right middleDrop
    // pixels lower, the right end finishing at 40 + width - 85.
    auto drawRule = [&](int first, int ry, int middleDrop) {
        const int right = 40 + width - 85 - GumpArtWidth(first + 2);
        DrawGumpClipped(SpanCopyTransparent, first, wide, 40, ry, s);
        const int step = GumpArtWidth(first + 1);
        // A middle piece of zero width would never advance, hence the test of step. Clipping at
        // the right end keeps the last tile from running under the end piece.
        for (int px = 40 + GumpArtWidth(first); step > 0 && px < right; px += step)
            DrawGumpClipped(SpanCopyTransparent, first + 1, Rect{40, 60, std::min(right, width), height - 70}, px,
                            ry + middleDrop, s);
        DrawGumpClipped(SpanCopyTransparent, first + 2, wide, right, ry, s);
    };
    const int wrap = std::max(width - 90, 1);
    auto drawText = [&](const std::u16string& text, int ty, int colour) {
        UnicodeDrawText(s, wrap, text.c_str(), 40, ty, static_cast<uint16_t>(colour), textClip, false);
        int w = 0, hgt = 0, third = 0;
        UnicodeCalcInfoWrapped(text.c_str(), wrap, &w, &hgt, &third);
        // Addresses are compared, not contents, so two equal texts do not both get a caret. The
        // caret is an underscore at the place where the first caret characters end once wrapped.
        if (editing && &text == &Edited()) {
            int cx = 0, cy = 0;
            UnicodeCalcInfoWrappedN(static_cast<int>(caret), text.c_str(), wrap, &cx, &cy);
            UnicodeDrawLine(s, u"_", 40 + cx, ty + cy, static_cast<uint16_t>(colour), textClip);
        }
        return hgt;
    };
    // Each pass paints from scratch; one that has to change scroll starts another, and eight
    // passes are the limit.
    for (int pass = 0; pass < 8; ++pass) {
        std::memset(s.pixels, 0, sizeof(uint16_t) * bmp->width * bmp->height);
        DrawStretchedGumpV(kArt, 2, bmp, std::max(GumpArtHeight(kMinimizeArt) - 1, 0), GumpArtHeight(kResizeArt));
        const Rect clip{90, 60, width - 70, height - 70};
        int tw = 0, th = 0, t3 = 0;
        UnicodeCalcInfoWrapped(title.c_str(), std::max(width - 160, 1), &tw, &th, &t3);
        UnicodeDrawText(s, std::max(width - 160, 1), title.c_str(), 90, 56 - scroll, kTitleColour, clip, false);
        int y = th - scroll + 30;
        drawRule(92, y, 0);
        const int eh = drawText(editableText, y + 44, cfg.profileColor2);
        // While typed into, the view follows the end of the text down.
        if (editing && editable && y + 44 + eh > clip.bottom) {
            // At height 300 the clip ends at 230: a text ending at 260 adds 30 to scroll, and the
            // next pass ends it at 230.
            scroll += y + 44 + eh - clip.bottom;
            continue;
        }
        y += 44 + eh;
        if (!readOnlyText.empty()) {
            drawRule(95, y, 9);
            y += 26;
            y += drawText(readOnlyText, y, cfg.profileColor1);
        }
        // Adding scroll back makes the result independent of the current view: y 230 with scroll
        // 30 at height 300 gives 40. If the content has become shorter than the view's offset,
        // scroll is cut to this maximum and the window painted again.
        const int newMax = std::max(0, y + scroll - height + 80);
        maxScroll = newMax;
        if (maxScroll >= scroll)
            break;
        scroll = maxScroll;
    }
    UnicodeSetFont(previousFont);
}

bool CProfileGump::HitTest(int px, int py) { return HitTestMinimizableBox(px, py); }

void CProfileGump::OnLButtonDown(int px, int py)
{
    click.PressAt(this, px, py);
    BringToFront(0);
}

void CProfileGump::HandleMouseTick() { click.Tick(); }

void CProfileGump::HandleMouseMoveCaptured(int px, int py)
{
    if (!click.held)
        return;
    click.MovedTo(this, px, py);
    MoveGump(px - dragAnchorX, py - dragAnchorY);
}

void CProfileGump::OnLButtonUp(int, int)
{
    if (click.Release()) {
        if (minimized)
            Restore();
    } else if (!minimized && editable && !editing) {
        CGumpManager::KillFocusGump();
        CGumpManager::SetFocusGump(this);
        editing = 1;
        Layout();
    }
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
}

void CProfileGump::OnRButtonUp(int, int)
{
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    // The destructor sends a changed text. No member may be touched after this.
    delete this;
}

void CProfileGump::OnScroll(int position, int extent, CGump*)
{
    if (extent <= 0)
        return;
    // The reverse of the slider placement in OnResize: position 75 of 150 with maxScroll 40 gives
    // scroll 20. The check above keeps a zero extent out of the division.
    const int s = position * maxScroll / extent;
    if (s != scroll) {
        scroll = s;
        Layout();
    }
}

void CProfileGump::EndEdit()
{
    editing = 0;
    Layout();
}

// Cases that break out of the switch end in a repaint; those that return leave the text and caret
// as they were.
void CProfileGump::HandleKey(int key)
{
    std::u16string& text = Edited();
    caret = std::min(caret, text.size());
    switch (key) {
    case 8: // the character before the caret; nothing at the start
        if (caret > 0)
            text.erase(--caret, 1);
        break;
    case 0xE02E:
        if (caret < text.size())
            text.erase(caret, 1);
        break;
    case 9:
        return;
    case 27:
        CGumpManager::KillFocusGump();
        return;
    case 0xE023:
    case 0xE028:
        caret = text.size();
        break;
    case 0xE024:
    case 0xE026:
        caret = 0;
        break;
    case 0xE025:
        if (caret > 0)
            --caret;
        break;
    case 0xE027:
        if (caret < text.size())
            ++caret;
        break;
    default:
        if (key >= 0xE000 || (key != 13 && !UnicodeHasGlyph(key)))
            return;
        // Typing stops at 511 characters, though a received text may hold 1023. Such a text can be
        // shortened, but takes nothing new until it is below 511.
        if (text.size() > kMaxTyped - 1)
            return;
        text.insert(caret++, 1, static_cast<char16_t>(key));
        break;
    }
    Layout();
}

void HandleProfilePacket(ReceivedPacket& packet)
{
    int offset = 0;
    uint32_t serial = 0;
    PacketGetLong(packet, &offset, &serial);
    std::u16string title;
    bool ended = false;
    while (PacketRemaining(packet, offset) > 0) {
        uint8_t c = 0;
        PacketGetByte(packet, &offset, &c);
        if (c == 0) {
            ended = true;
            break;
        }
        // Each title byte becomes one 16-bit character. Bytes past the limit are dropped but still
        // consumed, so the texts behind the title are read from the right place.
        if (title.size() < CProfileGump::kMaxText)
            title.push_back(static_cast<char16_t>(c));
    }
    if (!ended)
        PacketMarkBad(packet);
    const std::u16string readOnly = ReadUnicode(packet, &offset);
    const std::u16string editable = ReadUnicode(packet, &offset);
    if (PacketIsBad(packet)) {
        KSReport::warning("HandleProfilePacket: a profile of %d bytes ends inside its texts; dropped.\n",
                          packet.length);
        return;
    }
    for (CGump* g = CGumpManager::gumpList; g; g = g->next)
        if (g->IsProfileGump() && static_cast<CProfileGump*>(g)->serial == serial) {
            // The open window stays as it is and the texts just received are dropped, so anything
            // typed into it survives.
            g->ClampToScreen();
            return;
        }
    new CProfileGump(title, readOnly, editable, serial == CApp::playerSerial ? 1 : 0, serial);
}

void RegisterProfilePacketHandler() { RegisterPacketHandler(0xB8, HandleProfilePacket); }
