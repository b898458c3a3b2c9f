#include "windows/course.h"

#include "gumps/button.h"
#include "gumps/frames.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "net/clientsock.h"
#include "net/packet.h"
#include "render/font.h"
#include "render/gumpart.h"
#include "world/app.h"
#include "world/journal.h"
#include "world/objects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

void ClearCourse(CGump* g)
{
    auto* c = static_cast<CCourseGump*>(g);
    PacketBuf<11> p;
    BuildCoursePinPacket(p, c->mapSerial, CCourseGump::kClear, 0, CCourseGump::kMapX, CCourseGump::kMapY);
    CClientSock::Send(CApp::pClientSock, p);
    if (c->map)
        c->map->EditCoursePoint(CMapObj::kClear, 0, 0, 0);
    c->RenderMap();
}

void RequestCourseEditToggle(CGump* g)
{
    auto* c = static_cast<CCourseGump*>(g);
    PacketBuf<11> p;
    BuildCoursePinPacket(p, c->mapSerial, CCourseGump::kToggleEdit, 0, CCourseGump::kMapX, CCourseGump::kMapY);
    CClientSock::Send(CApp::pClientSock, p);
}

} // namespace

void BuildCoursePinPacket(PacketOut& packet, uint32_t mapSerial, int action, int index, int x, int y)
{
    PacketStart(packet, 0x56);
    PacketPutLong(packet, mapSerial);
    PacketPutByte(packet, static_cast<uint8_t>(action));
    PacketPutByte(packet, static_cast<uint8_t>(index));
    PacketPutShort(packet, static_cast<uint16_t>(x - CCourseGump::kMapX));
    PacketPutShort(packet, static_cast<uint16_t>(y - CCourseGump::kMapY));
}

CCourseGump::CCourseGump(int x_, int y_, int art_, CMapObj* map_, int ax1, int ay1, int ax2, int ay2, int w, int h)
    : CGump(x_, y_, nullptr, map_, 3, 0, 0), map(map_), mapSerial(map_ ? map_->serial : 0), art(art_),
      x1(static_cast<int16_t>(ax1)), y1(static_cast<int16_t>(ay1)), x2(static_cast<int16_t>(ax2)),
      y2(static_cast<int16_t>(ay2)), mapWidth(static_cast<int16_t>(w)), mapHeight(static_cast<int16_t>(h))
{
    name = "course gump";
    if (map)
        map->mapWindow = this;
    if (art < 5022) {
        width = std::max(mapWidth + 44, 1);
        height = std::max(mapHeight + 61, 1);
    } else {
        width = std::max(GumpArtWidth(art), 1);
        height = std::max(GumpArtHeight(art), 1);
    }
    stride = width;
    minimizedWidth = 40;
    minimizedHeight = 20;
    AllocFrame(0, width, height, "course frame0");
    if (WindowBitmap* small = AllocFrame(1, 40, 20, "course frame1"))
        std::fill_n(WindowBitmapPixels(small), 40 * 20, static_cast<uint16_t>(0x1414));
    AllocFrame(2, width, height, "course backup");
    clearButton = new CButtonGump(width / 2 - 55, height - 24, 0, CButtonGump::kPush, 0, ClearCourse, 5018, 5018, 0);
    clearButton->visible = 0;
    clearButton->AddGump(this);
    editButton = new CButtonGump(width / 2 - 70, 5, 0, CButtonGump::kToggle, 0, RequestCourseEditToggle, 5016, 5017, 0);
    editButton->AddGump(this);
    RenderMap();
}

CCourseGump::~CCourseGump()
{
    if (editable)
        RequestCourseEditToggle(this);
    if (map && map->mapWindow == this)
        map->mapWindow = nullptr;
}

void CCourseGump::Send(int action, int index, int px, int py)
{
    PacketBuf<11> p;
    BuildCoursePinPacket(p, mapSerial, action, index, px, py);
    CClientSock::Send(CApp::pClientSock, p);
}

void CCourseGump::RenderMap()
{
    WindowBitmap* bmp = frames ? frames[0].pBMP : nullptr;
    if (!bmp)
        return;
    std::memset(WindowBitmapPixels(bmp), 0, sizeof(uint16_t) * bmp->width * bmp->height);
    const Surface s = WindowBitmapSurface(bmp);
    if (art == kOverviewArt)
        DrawNinePieceFrame(5170, bmp, 1);
    else
        DrawGump(SpanCopyTransparent, art, 0, 0, s);
    if (!map)
        return;
    const std::vector<CoursePoint>& pins = map->Course();
    for (size_t i = 0; i + 1 < pins.size(); ++i)
        DrawLine16(pins[i].x, pins[i].y, pins[i + 1].x, pins[i + 1].y, 0x7FFF, bmp);
    const int pw = GumpArtWidth(kPinArt), ph = GumpArtHeight(kPinArt);
    const Rect clip{0, 0, bmp->width, bmp->height};
    for (size_t i = 0; i < pins.size(); ++i) {
        DrawGump(SpanCopyTransparent, kPinArt, pins[i].x - pw / 2, pins[i].y - ph / 2, s);
        char number[8];
        const int digits = std::snprintf(number, sizeof number, "%d", static_cast<int>(i + 1));
        FontManager::DrawString(pins[i].x - 16 * digits, pins[i].y - 5, 3, 0, number, s, clip);
    }
    if (art == kOverviewArt)
        DrawGump(SpanCopyTransparent, kOverviewArt, width - GumpArtWidth(kOverviewArt) - 26, height - GumpArtHeight(kOverviewArt) - 34,
                 s);
}

void CCourseGump::ApplyServerPin(int action, int index, int px, int py)
{
    switch (action) {
    case kAppend: case kInsert: case kMove: case kRemove: case kClear:
        if (map)
            map->EditCoursePoint(action, index, px + kMapX, py + kMapY);
        RenderMap();
        break;
    case kEditMode:
        editable = index == 1 ? 1 : 0;
        editButton->currentFrame = editable;
        editButton->x = (width - GumpArtWidth(editable ? 5017 : 5016)) / 2;
        clearButton->visible = editable;
        break;
    case kEditDenied:
        ShowSystemMessage(0, 3, "Request to edit denied.");
        break;
    default:
        break;
    }
}

void CCourseGump::Draw(const Rect& clip)
{
    if (!visible || !frames)
        return;
    Surface target = CGumpManager::BackBufferSurface();
    WindowBitmap* bmp = frames[minimized ? 1 : 0].pBMP;
    if (target.valid() && bmp)
        BlitBufferClipped(SpanCopyTransparent, WindowBitmapPixels(bmp), clip, bmp->width, bmp->height, x, y, target);
    if (minimized)
        return;
    for (CGump* c = lastChild; c; c = c->previous)
        c->Draw(clip);
}

bool CCourseGump::HitTest(int px, int py)
{
    WindowBitmap* bmp = frames ? frames[minimized ? 1 : 0].pBMP : nullptr;
    if (!bmp || px < 0 || py < 0 || px >= bmp->width || py >= bmp->height)
        return false;
    return WindowBitmapPixels(bmp)[py * bmp->width + px] != 0;
}

void CCourseGump::OnLButtonDown(int px, int py)
{
    pressed = 1;
    dragging = 0;
    pressX = px;
    pressY = py;
    grabbedPin = -1;
    BringToFront(0);
    if (editable && map) {
        const std::vector<CoursePoint>& pins = map->Course();
        const int hw = GumpArtWidth(kPinArt) / 2, hh = GumpArtHeight(kPinArt) / 2;
        for (size_t i = 0; i < pins.size(); ++i)
            if (std::abs(pins[i].x - px) <= hw && std::abs(pins[i].y - py) <= hh)
                grabbedPin = static_cast<int>(i);
    }
    MouseManager::SetCapture(this);
}

void CCourseGump::HandleMouseMoveCaptured(int px, int py)
{
    if (!pressed)
        return;
    if (!dragging && (std::abs(px - pressX) > 4 || std::abs(py - pressY) > 4))
        dragging = 1;
    if (dragging && grabbedPin < 0)
        MoveGump(px - pressX, py - pressY);
}

void CCourseGump::OnLButtonUp(int px, int py)
{
    MouseManager::SetCapture(nullptr);
    const bool dragged = dragging != 0;
    pressed = dragging = 0;
    if (grabbedPin >= 0 && dragged && map) {
        const int n = grabbedPin;
        grabbedPin = -1;
        map->EditCoursePoint(CMapObj::kRemove, n, 0, 0);
        if (px < 0 || py < 0 || px >= width || py >= height) {
            Send(kRemove, n, kMapX, kMapY);
        } else {
            Send(kMove, n, px, py);
            map->EditCoursePoint(CMapObj::kInsert, n, px, py);
        }
        RenderMap();
        return;
    }
    grabbedPin = -1;
    if (!dragged)
        ClickAddPin(px, py);
}

void CCourseGump::OnRButtonUp(int, int)
{
    MouseManager::SetCapture(nullptr);
    delete this;
}

void CCourseGump::ClickAddPin(int px, int py)
{
    if (!editable || !map || static_cast<int>(map->Course().size()) >= kMaxPins)
        return;
    const std::vector<CoursePoint>& pins = map->Course();
    int best = -1, bestDistance = 10;
    for (size_t i = 0; i + 1 < pins.size(); ++i) {
        const int ax = pins[i].x, ay = pins[i].y, bx = pins[i + 1].x, by = pins[i + 1].y;
        const int dx = bx - ax, dy = by - ay;
        const int length = static_cast<int>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
        if (length == 0)
            continue;
        const int along = (px - ax) * dx + (py - ay) * dy; // the foot between the ends
        if (along < 0 || along > length * length)
            continue;
        const int distance = std::abs((px - ax) * dy - (py - ay) * dx) / length;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<int>(i + 1);
        }
    }
    if (best > 0) {
        const int mx = (pins[best - 1].x + pins[best].x) / 2, my = (pins[best - 1].y + pins[best].y) / 2;
        Send(kInsert, best, mx, my);
        map->EditCoursePoint(CMapObj::kInsert, best, mx, my);
    } else {
        Send(kAppend, 0, px, py);
        map->EditCoursePoint(CMapObj::kAppend, 0, px, py);
    }
    RenderMap();
}
