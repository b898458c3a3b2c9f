/*
 * Draws a hue picker window and turns clicks, drags and brightness changes into one hue number.
 * Both constructors set the preview kind and the starting hue, then call Build, which paints the
 * bitmap and attaches the thumb and buttons. Input handlers change chosenHue and brightness
 * together and call Redraw, so the marker and the preview follow. The result leaves through the
 * destructor, as a packet to the server or a call to the opener, so deleting the window is what
 * delivers the answer.
 */
#include "gumps/huegump.h"

#include "core/bounds.h"
#include "core/huenumber.h"
#include "gumps/button.h"
#include "gumps/controlbase.h"
#include "gumps/serverwindows.h"
#include "gumps/gumpmgr.h"
#include "gumps/huecontrol.h"
#include "gumps/mouse.h"
#include "gumps/thumb.h"
#include "wire/clientsock.h"
#include "wire/packet.h"
#include "wire/receive.h"
#include "wire/requests.h"
#include "report/report.h"
#include "render/font.h"
#include "render/graphic.h"
#include "render/gumpart.h"
#include "render/rle.h"
#include "core/app.h"
#include "world/tiledata.h"

#include <algorithm>
#include <cstring>
#include <vector>

int hueCancelFlag = 0;

namespace {

// The hue control answers IsHueGump too: only the picker is a CHueGump.
CHueGump* AsPicker(CGump* g) { return g && g->IsHueGump() ? dynamic_cast<CHueGump*>(g) : nullptr; }


void PrevShadeButton(CGump* g)
{
    if (CHueGump* picker = AsPicker(g))
        picker->PrevShade();
}
void NextShadeButton(CGump* g)
{
    if (CHueGump* picker = AsPicker(g))
        picker->NextShade();
}
// Deleting the window is enough to confirm the choice, because the destructor sends the result.
// The IsLive check comes first so that a window already gone is not deleted twice.
void CloseHueGump(CGump* g)
{
    if (g && CGumpManager::IsLive(g))
        delete g;
}

} // namespace

CHueGump::CHueGump(int x_, int y_, int previewGumpArt, int textPreview_, const char* text, int hue)
    : CGump(x_, y_, nullptr, nullptr, 1, 0, 0)
{
    gumpArtPreview = textPreview_ == 0;
    textPreview = textPreview_ != 0;
    previewText = text ? text : "";
    artId = previewGumpArt;
    chosenHue = static_cast<uint16_t>(std::clamp(hue, 0, 0xFFFF));
    // Hues run in groups of five from 2, so the remainder is the brightness step: hue 113 gives
    // 111 % 5 = 1. Hues 0 and 1 give a negative remainder, which the clamp turns into 0.
    const int b = (hue - 2) % 5;
    brightness = static_cast<uint16_t>(std::clamp(b, 0, 4));
    Build();
}

CHueGump::CHueGump(uint32_t serial_, uint16_t echo_, uint16_t itemArt) : CGump(0, 0, nullptr, nullptr, 1, 0, 0)
{
    itemArtPreview = 1;
    previewItemArt = itemArt;
    serial = serial_;
    echo = echo_;
    replyToServer = 1;
    // Hue 3 and brightness 1 belong together: (3 - 2) % 5 is 1, in the top left cell.
    chosenHue = 3;
    brightness = 1;
    Build();
    // Centring has to follow Build, which takes width and height from the background art.
    x = restoreX = (CApp::screenWidth - width) / 2;
    y = restoreY = (CApp::screenHeight - height) / 2;
}

void CHueGump::Build()
{
    name = "hue gump";
    GetGumpSize(kBackgroundArt, &width, &height);
    width = std::max(width, 1);
    height = std::max(height, 1);
    stride = width;
    AllocFrame(0, width, height, "dumb frame0");
    Redraw();
    // The thumb's position is the brightness on a scale of 0 to 4; PrevShade and NextShade move it
    // along when a button changes the shade.
    thumb = new CThumbGump(38, 142, 0, 186, nullptr, 2117);
    thumb->hoverArt = 2118;
    thumb->AddGump(this);
    thumb->SetPosition(brightness, 4);
    auto* darker = new CButtonGump(26, 142, 39, 158, 0, CButtonGump::kAutoRepeat, 0, PrevShadeButton, 0);
    darker->AddGump(this);
    auto* brighter = new CButtonGump(184, 142, 197, 158, 0, CButtonGump::kAutoRepeat, 0, NextShadeButton, 0);
    brighter->AddGump(this);
    auto* ok = new CButtonGump(208, 138, 0, CButtonGump::kPush, 0, CloseHueGump, 2311, 2312, 0);
    ok->artHover = 2313;
    ok->AddGump(this);
}

// Delivers the result on every way of closing. A server picker sends the hue it holds, and an
// option picker calls optionResult if its opener set one. The cancel flag is read first and then
// cleared, so it can't cancel the next picker.
CHueGump::~CHueGump()
{
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    if (replyToServer) {
        PacketBuf<9> packet;
        BuildHuePickerReplyPacket(packet, serial, echo, chosenHue);
        CClientSock::Send(CApp::pClientSock, packet);
    } else if (replyToOption && optionResult) {
        optionResult(hueCancelFlag ? -1 : chosenHue);
    }
    hueCancelFlag = 0;
}

// Each 8-pixel row is worth 100 hues, each 8-pixel column 5, and brightness picks one of the five.
// At (50, 45) with brightness 1 that is row 1, column 2: 100 + 10 + 1 + 2 = 113. Points outside
// are clamped to the nearest edge cell, so results run from 2 to 1001 while brightness is 0 to 4.
int CHueGump::HueAt(int px, int py) const
{
    px = std::clamp(px, kGrid.left, kGrid.right);
    py = std::clamp(py, kGrid.top, kGrid.bottom);
    return (py - 34) / 8 * 100 + (px - 34) / 8 * 5 + brightness + 2;
}

void CHueGump::Redraw()
{
    WindowBitmap* bmp = CurrentBitmap();
    if (!bmp)
        return;
    uint16_t* px = WindowBitmapPixels(bmp);
    ClearWindowBitmap(bmp);
    const Surface dest = WindowBitmapSurface(bmp);
    DrawGump(SpanCopyTransparent, kBackgroundArt, 0, 0, dest);
    // The bounds test matters for the marker: the option constructor accepts hues up to 0xFFFF,
    // whose row would lie far below the bitmap.
    auto put = [&](int xx, int yy, uint16_t c) {
        if (xx >= 0 && yy >= 0 && xx < bmp->width && yy < bmp->height)
            px[yy * bmp->width + xx] = c;
    };
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 20; ++c) {
            // The same formula as HueAt, so the colour painted in a cell is the hue a click there
            // returns.
            const uint16_t colour = HueSwatchColour(hues::EntryOf(brightness + 2 + 100 * r + 5 * c));
            for (int yy = 0; yy < 8; ++yy)
                for (int xx = 0; xx < 8; ++xx)
                    put(34 + 8 * c + xx, 34 + 8 * r + yy, colour);
        }
    // Inverts HueAt to find the chosen cell and draws a small plus in it. Hue 113 gives h = 111,
    // column 2, row 1, so the plus covers x 53 to 55 and y 45 to 47. Hues 0 and 1 have no cell and
    // get no marker.
    if (chosenHue >= 2) {
        const int h = chosenHue - 2;
        const int mx = 34 + 8 * ((h % 100) / 5) + 3, my = 34 + 8 * (h / 100) + 3;
        for (int i = 0; i < 3; ++i) {
            put(mx + i, my + 1, 0x7FFF);
            put(mx + 1, my + i, 0x7FFF);
        }
    }
    const Rect preview{200, 50, 254, 100};
    if (gumpArtPreview) {
        if (chosenHue) {
            spanHue = hues::EntryOf(chosenHue);
            DrawGumpClipped(SpanHueTransparent, artId, preview, 153, -36, dest);
        } else {
            DrawGumpClipped(SpanCopyTransparent, artId, preview, 153, -36, dest);
        }
    } else if (textPreview) {
        // The wrapped height is measured first to centre the text in the 50-pixel box: a height of
        // 20 starts at y 65.
        int tw = 0, th = 0, base = 0;
        FontManager::CalcInfoWrap(3, previewText.c_str(), 54, &tw, &th, &base, 0);
        FontManager::DrawstringBuf(200, 50 + (50 - th) / 2, 3, chosenHue, previewText.c_str(), 54, dest, preview, 0,
                                   0, false);
    } else if (itemArtPreview) {
        int art = kFirstItemArt + previewItemArt;
        SkipArtImage image(GetArt(art));
        if (!image) {
            // art is reset along with the image, so the flags looked up below belong to the item
            // that is really drawn.
            art = kFirstItemArt;
            image = SkipArtImage(GetArt(art));
        }
        if (image) {
            const int ax = 193 + (width - 193 - image.width) / 2;
            const int ay = height / 2 - image.height / 2;
            spanHue = hues::EntryOf(chosenHue);
            const bool partial = (TileData::Item(art - kFirstItemArt).flags & 0x40000) != 0;
            RowCopyFn fn = chosenHue == 0 ? SpanCopyTransparent : partial ? SpanHuePartial : SpanHue;
            if (!GraphicManager::use565) {
                DrawTargetScope into(dest);
                SkipBlitClipped(fn, &image, preview, ax - 10, ay);
            } else {
                // The art is drawn into a zeroed buffer first so that its pixels can be converted
                // before they reach the window. Entries still zero are skipped, which leaves the
                // background visible around the item.
                std::vector<uint16_t> temp(static_cast<size_t>(width) * height, 0);
                DrawTargetScope into(Surface::Plain(temp.data(), width, height));
                SkipBlitClipped(chosenHue == 0 ? SpanCopyTransparent : SpanHue, &image, preview, ax, ay);
                for (size_t i = 0; i < temp.size(); ++i)
                    if (temp[i])
                        px[i] = To565(temp[i]);
            }
        }
    }
}

// Brightness and hue step together, so the chosen cell stays the same: 113 at brightness 1 becomes
// 112 at 0.
void CHueGump::PrevShade()
{
    if (brightness == 0)
        return;
    --brightness;
    --chosenHue;
    Redraw();
    thumb->SetPosition(brightness, 4);
}

void CHueGump::NextShade()
{
    if (brightness >= 4)
        return;
    ++brightness;
    ++chosenHue;
    Redraw();
    thumb->SetPosition(brightness, 4);
}

bool CHueGump::HitTest(int px, int py) { return HitTestFrameBox(this, px, py); }

static bool InGrid(int px, int py)
{
    return px >= CHueGump::kGrid.left && px <= CHueGump::kGrid.right && py >= CHueGump::kGrid.top &&
           py <= CHueGump::kGrid.bottom;
}

void CHueGump::OnLButtonDown(int px, int py)
{
    BringToFront(0);
    picking = 1;
    dragAnchorX = px;
    dragAnchorY = py;
    MouseManager::SetCapture(this);
    // Where the press lands decides the whole drag: from inside the grid it picks hues, from
    // elsewhere it moves the window. The capture taken above keeps the moves coming here.
    if (InGrid(px, py)) {
        chosenHue = static_cast<uint16_t>(HueAt(px, py));
        Redraw();
        pressInGrid = 1;
    } else {
        pressInGrid = 0;
        MouseManager::SetCursorKind(17);
    }
}

void CHueGump::HandleMouseMoveCaptured(int px, int py)
{
    if (!picking)
        return;
    if (!pressInGrid) {
        MouseManager::SetCursorKind(17);
        MoveGump(px - dragAnchorX, py - dragAnchorY, 1, nullptr, 1);
    } else if (InGrid(px, py)) {
        // Dragging past the grid's edge keeps the last hue picked, since points outside it are
        // ignored.
        chosenHue = static_cast<uint16_t>(HueAt(px, py));
        Redraw();
    }
}

void CHueGump::OnLButtonUp(int, int)
{
    picking = 0;
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
}

void CHueGump::OnRButtonUp(int, int)
{
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    // A server picker ignores the right click. For an option picker the flag must be set before
    // the delete, because the destructor reads it to report -1.
    if (!replyToServer) {
        hueCancelFlag = 1;
        delete this;
    }
}

void CHueGump::OnScroll(int position, int range, CGump* child)
{
    if (child != thumb || range <= 0)
        return;
    // The old step is taken out before the new one goes in, which keeps the cell. With hue 113,
    // brightness 1 and position 150 of 186, the new step is 600 / 186 = 3 and the hue becomes 112
    // + 3 = 115.
    chosenHue = static_cast<uint16_t>(chosenHue - brightness);
    brightness = static_cast<uint16_t>(std::clamp(position * 4 / range, 0, 4));
    chosenHue = static_cast<uint16_t>(chosenHue + brightness);
    Redraw();
}

// 0x95: serial, value (echoed), hue (the item art previewed).
void HandleHuePickerPacket(ReceivedPacket& packet)
{
    int off = 0;
    uint32_t serial = 0;
    uint16_t value = 0, hue = 0;
    PacketGetLong(packet, &off, &serial);
    PacketGetShort(packet, &off, &value);
    PacketGetShort(packet, &off, &hue);
    if (PacketIsBad(packet)) {
        KSReport::error("HandleHuePickerPacket: the packet is short; dropped.\n");
        return;
    }
    // A repeated request for a serial keeps the open picker with its first echo value and art; the
    // new ones are dropped.
    for (CGump* g = CGumpManager::gumpList; g; g = g->next)
        if (CHueGump* open = AsPicker(g); open && open->replyToServer && open->serial == serial) {
            open->ClampToScreen();
            return;
        }
    // Each picker answers when it closes: a new one is refused rather than
    // an old one answered for the player.
    if (!ServerWindows::Admits(bounds::kServerHuePickers))
        return;
    auto* picker = new CHueGump(serial, value, hue);
    picker->AddGump(nullptr);
}

void RegisterHuePickerPacketHandler() { RegisterPacketHandler(0x95, HandleHuePickerPacket); }
