/*
 * Draws a map item's course into an off-screen picture and turns mouse presses into pin edits. An
 * edit by the player changes the map object's pin list and goes to the server as a packet, and the
 * picture is then rendered again from that list. Edits coming from the server change the same list
 * but only mark the picture, and CatchUp renders it before the next update, draw or hit test. A
 * press on a pin in edit mode takes the pin out of the list until release, with a rubber band
 * drawn over a saved copy of the picture. Other drags move the window.
 */
#include "windows/course.h"

#include "gumps/button.h"
#include "gumps/frames.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "wire/clientsock.h"
#include "wire/packet.h"
#include "core/mmf.h"
#include "report/report.h"
#include "core/mainwindow.h"
#include "render/font.h"
#include "render/graphic.h"
#include "render/gumpart.h"
#include "render/hue.h"
#include "windows/courseoverview.h"
#include "core/app.h"
#include "world/journal.h"
#include "world/objects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

constexpr int kLineReach = 10;   // a click or hover this close to a line means the line
constexpr int kHoverGrow = 9;    // the hover looks at lines whose box, grown by this, holds the point
constexpr uint16_t kLineColour = 0x7FFF;

// Empties the course at the server and in the local list without waiting for an answer. The
// position has no meaning here, so the picture's offset is passed and goes out as 0, 0.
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

// Only asks: editable and the buttons stay as they are until the server's kEditMode answer reaches
// ApplyServerPin.
void RequestCourseEditToggle(CGump* g)
{
    auto* c = static_cast<CCourseGump*>(g);
    PacketBuf<11> p;
    BuildCoursePinPacket(p, c->mapSerial, CCourseGump::kToggleEdit, 0, CCourseGump::kMapX, CCourseGump::kMapY);
    CClientSock::Send(CApp::pClientSock, p);
}

} // namespace

// The fields fill 11 bytes (1 + 4 + 1 + 1 + 2 + 2), which is why callers use PacketBuf<11>. A
// window x of 124 is sent as 100; a position left of the picture goes negative and wraps in the 16
// bits, so 20 is sent as 0xFFFC.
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
    // Below 5022 the window is sized from the map picture: a 200 x 200 map gives 244 x 261, with
    // 24 pixels to its left, 31 above, 20 to its right and 30 below. Other art brings its own
    // size. At least 1 pixel is kept each way for the frames.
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
    // The fill must not be zero: HitTest takes zero pixels as holes, so a zero fill would leave
    // the minimized window impossible to hit.
    if (WindowBitmap* small = AllocFrame(1, 40, 20, "course frame1"))
        std::fill_n(WindowBitmapPixels(small), 40 * 20, static_cast<uint16_t>(0x1414));
    // Has the same size as frame 0, because BeginPinDrag copies the whole picture into it with one
    // memcpy.
    AllocFrame(2, width, height, "course backup");
    // The picture is rendered by the first update, draw or hit test: a map
    // that goes before the next frame never renders it.
    renderMark.Mark();
    clearButton = new CButtonGump(width / 2 - 55, height - 24, 0, CButtonGump::kPush, 0, ClearCourse, 5018, 5018, 0);
    clearButton->visible = 0;
    clearButton->AddGump(this);
    editButton = new CButtonGump(width / 2 - 70, 5, 0, CButtonGump::kToggle, 0, RequestCourseEditToggle, 5016, 5017, 0);
    editButton->AddGump(this);
}

CCourseGump::~CCourseGump()
{
    // A close-all leaves the server's edit mode as it is.
    if (editable && !CGumpManager::closingAll)
        RequestCourseEditToggle(this);
    // The map's pointer is cleared only while it still names this window, so that another window
    // registered since then keeps its place.
    if (map && map->mapWindow == this)
        map->mapWindow = nullptr;
}

void CCourseGump::Send(int action, int index, int px, int py)
{
    PacketBuf<11> p;
    BuildCoursePinPacket(p, mapSerial, action, index, px, py);
    CClientSock::Send(CApp::pClientSock, p);
}

void CCourseGump::ReadOverview()
{
    // Set before anything can fail, so a missing or unreadable file is tried once and not again at
    // each rendering.
    overviewRead = 1;
    const std::string path = CApp::get_HDpath("mruvuvap.rle");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        KSReport::warning("CCourseGump::ReadOverview: cannot open file '%s'; the map shows no land.\n", path.c_str());
        return;
    }
    CMMF file(path.c_str());
    const uint8_t* view = file.Open();
    if (!view)
        return;
    CourseOverviewArea area{x1, y1, x2, y2, mapWidth, mapHeight};
    if (!CountCourseOverview(view, static_cast<size_t>(std::max(file.getSize(), 0)), area, &overviewCounts))
        return;
    int highest = 0;
    for (uint8_t c : overviewCounts)
        highest = std::max<int>(highest, c);
    // Counts run from 0 to highest, so a highest count of 7 makes 8 levels.
    overviewLevels = highest + 1;
}

void CCourseGump::DrawOverview(WindowBitmap* bmp)
{
    if (!overviewRead)
        ReadOverview();
    if (overviewCounts.empty())
        return;
    const uint16_t* ramp = HueManager::RampOf(kOverviewHue);
    uint16_t* px = WindowBitmapPixels(bmp);
    for (int cy = 0; cy < mapHeight; ++cy)
        for (int cx = 0; cx < mapWidth; ++cx) {
            const int v = overviewCounts[static_cast<size_t>(cy * mapWidth + cx)];
            const int bx = kMapX + cx, by = kMapY + cy;
            // A count of zero is left unpainted, so the frame's background shows there.
            if (!v || bx >= bmp->width || by >= bmp->height)
                continue;
            // The ramp is used as 15-bit colour with the top bit dropped, and converted when the
            // screen uses 5-6-5 pixels.
            const uint16_t c = ramp[CourseOverviewShade(v, overviewLevels)] & 0x7FFF;
            px[by * bmp->width + bx] = GraphicManager::use565 ? To565(c) : c;
        }
}

// Centres the pin art on the point. The number starts 16 pixels further left for each digit: pin 7
// at px - 16, pin 12 at px - 32.
void CCourseGump::DrawPin(WindowBitmap* bmp, int number, int px, int py)
{
    const Surface s = WindowBitmapSurface(bmp);
    DrawGump(SpanCopyTransparent, kPinArt, px - GumpArtWidth(kPinArt) / 2, py - GumpArtHeight(kPinArt) / 2, s);
    char text[8];
    const int digits = std::snprintf(text, sizeof text, "%d", number);
    FontManager::DrawString(px - 16 * digits, py - 5, 3, 0, text, s, Rect{0, 0, bmp->width, bmp->height});
}

void CCourseGump::RenderMap()
{
    // Cleared here as well as in CatchUp, so a direct call also settles a waiting mark and the
    // picture isn't rendered twice.
    renderMark.Clear();
    ++renderCount;
    WindowBitmap* bmp = frames ? frames[0].pBMP : nullptr;
    if (!bmp)
        return;
    ClearWindowBitmap(bmp);
    const Surface s = WindowBitmapSurface(bmp);
    if (art == kOverviewArt) {
        DrawNinePieceFrame(kFrameArt, bmp, 1);
        DrawOverview(bmp);
    } else {
        DrawGump(SpanCopyTransparent, art, 0, 0, s);
    }
    if (map) {
        const std::vector<CoursePoint>& pins = map->Course();
        // While a pin is dragged between two neighbours their line is left out.
        const size_t hidden = neighbourLineHidden ? static_cast<size_t>(before.number - 1) : pins.size();
        // Lines come before pins so that the pins cover the line ends. When nothing is hidden,
        // hidden equals pins.size(), which i never reaches.
        for (size_t i = 0; i + 1 < pins.size(); ++i)
            if (i != hidden)
                DrawLine16(pins[i].x, pins[i].y, pins[i + 1].x, pins[i + 1].y, kLineColour, bmp);
        for (size_t i = 0; i < pins.size(); ++i)
            DrawPin(bmp, static_cast<int>(i + 1), pins[i].x, pins[i].y);
    }
    if (markOn)
        DrawGump(SpanBlend75Transparent, kPinArt, markX - GumpArtWidth(kPinArt) / 2, markY - GumpArtHeight(kPinArt) / 2,
                 s);
    DrawGump(SpanCopyTransparent, kOverviewArt, width - GumpArtWidth(kOverviewArt) - 26,
             height - GumpArtHeight(kOverviewArt) - 34, s);
}

void CCourseGump::ApplyServerPin(int action, int index, int px, int py)
{
    switch (action) {
    case kAppend: case kInsert: case kMove: case kRemove: case kClear:
        // The reverse of the offset in BuildCoursePinPacket: a picture x of 100 becomes 124, since
        // the list holds window positions.
        if (map)
            map->EditCoursePoint(action, index, px + kMapX, py + kMapY);
        renderMark.Mark();
        break;
    case kEditMode:
        // An index of 1 grants editing and any other value ends it. The button is centred again
        // because its two pictures may differ in width.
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

void CCourseGump::CatchUp()
{
    if (renderMark.Take())
        RenderMap();
}

void CCourseGump::Update() { CatchUp(); }

void CCourseGump::Draw(const Rect& clip)
{
    CatchUp();
    DrawMinimizable(clip);
}

bool CCourseGump::HitTest(int px, int py)
{
    // The test below reads the picture's own pixels, so a waiting rendering has to be done first.
    CatchUp();
    WindowBitmap* bmp = frames ? frames[minimized ? 1 : 0].pBMP : nullptr;
    if (!bmp || px < 0 || py < 0 || px >= bmp->width || py >= bmp->height)
        return false;
    return WindowBitmapPixels(bmp)[py * bmp->width + px] != 0;
}

// Goes on after a match, so where pins overlap the last one wins, which is the one RenderMap drew
// on top.
int CCourseGump::PinAt(int px, int py) const
{
    if (!map)
        return -1;
    const std::vector<CoursePoint>& pins = map->Course();
    const int hw = GumpArtWidth(kPinArt) / 2, hh = GumpArtHeight(kPinArt) / 2;
    int found = -1;
    for (size_t i = 0; i < pins.size(); ++i)
        if (std::abs(pins[i].x - px) <= hw && std::abs(pins[i].y - py) <= hh)
            found = static_cast<int>(i);
    return found;
}

int CCourseGump::LineNear(int px, int py, int grow) const
{
    if (!map)
        return -1;
    const std::vector<CoursePoint>& pins = map->Course();
    int best = -1, bestDistance = kLineReach;
    for (size_t i = 0; i + 1 < pins.size(); ++i) {
        const int ax = pins[i].x, ay = pins[i].y, bx = pins[i + 1].x, by = pins[i + 1].y;
        if (grow > 0 && (px < std::min(ax, bx) - grow || px > std::max(ax, bx) + grow ||
                         py < std::min(ay, by) - grow || py > std::max(ay, by) + grow))
            continue;
        const int dx = bx - ax, dy = by - ay;
        const int squared = dx * dx + dy * dy;
        const int length = static_cast<int>(std::sqrt(static_cast<double>(squared)));
        // Two pins on the same spot give no direction and would divide by zero below.
        if (length == 0)
            continue;
        const int along = (px - ax) * dx + (py - ay) * dy; // the foot lies between the ends
        if (along < 0 || along > squared)
            continue;
        // The cross product over the length is the distance to the line. For a line from (0, 0) to
        // (100, 0) and the point (50, 9) it is 900 / 100 = 9, near enough; at (50, 10) it is 10
        // and refused. On a tie the earlier line stays.
        const int distance = std::abs((px - ax) * dy - (py - ay) * dx) / length;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<int>(i + 1);
        }
    }
    return best;
}

void CCourseGump::SetMark(int on, int mx, int my)
{
    // Pointer moves come often, so the picture is rendered again only when the mark appears, goes
    // or shifts. Positions don't matter while it stays off.
    if (on == markOn && (!on || (mx == markX && my == markY)))
        return;
    markOn = on;
    markX = mx;
    markY = my;
    RenderMap();
}

void CCourseGump::OnLButtonDown(int px, int py)
{
    click.PressAt(this, px, py);
    BringToFront(0);
    // -1 makes a drag move the window; that is the case outside edit mode or off the pins.
    grabbedPin = editable ? PinAt(px, py) : -1;
    MouseManager::SetCapture(this);
}

void CCourseGump::HandleMouseTick()
{
    const bool pending = click.clickState == 1;
    click.Tick();
    // Goes on only at the tick that ends the wait on a click. With the button still down the press
    // becomes a drag from the pointer's present place; otherwise it was a click and adds a pin.
    if (!pending || click.clickState == 1)
        return;
    if (click.held) {
        int sx = 0, sy = 0;
        MouseManager::GetCursorPos(&sx, &sy);
        ScreenToGumpCoords(&sx, &sy);
        StartDragging(sx, sy);
    } else {
        ClickAddPin(dragAnchorX, dragAnchorY);
    }
}

void CCourseGump::StartDragging(int px, int py)
{
    // Both the tick and a captured move can get here during one press. Without the pinDragging
    // test a second start would remove another pin from the list.
    if (grabbedPin >= 0 && !pinDragging)
        BeginPinDrag(px, py);
}

void CCourseGump::HandleMouseMoveCaptured(int px, int py)
{
    if (!click.held)
        return;
    const bool wasDrag = click.dragFlag;
    click.MovedTo(this, px, py);
    if (grabbedPin < 0) {
        ResetMouseCursor(0);
        MoveGump(px - dragAnchorX, py - dragAnchorY);
    } else if (pinDragging) {
        MoveRubberBand(px, py);
    }
    // Compared with the state before MovedTo, so the drag starts once, on the move that turned the
    // press into one. BeginPinDrag draws the first band itself.
    if (!wasDrag && click.dragFlag)
        StartDragging(px, py);
}

void CCourseGump::BeginPinDrag(int px, int py)
{
    WindowBitmap* bmp = frames ? frames[0].pBMP : nullptr;
    WindowBitmap* backup = frames ? frames[2].pBMP : nullptr;
    if (!map || !bmp || !backup || grabbedPin >= static_cast<int>(map->Course().size()))
        return;
    const std::vector<CoursePoint>& pins = map->Course();
    const int n = grabbedPin;
    before = after = Neighbour{};
    // Neighbours are copied before the removal shifts the list, and numbered as they will be after
    // it. Dragging the third of four pins (n = 2) gives before number 2 and after number 3, the
    // old fourth. The hidden line then starts at index 2 - 1 = 1.
    if (n > 0)
        before = {1, n, pins[static_cast<size_t>(n - 1)].x, pins[static_cast<size_t>(n - 1)].y};
    if (n + 1 < static_cast<int>(pins.size()))
        after = {1, n + 1, pins[static_cast<size_t>(n + 1)].x, pins[static_cast<size_t>(n + 1)].y};
    // Local only; the server hears of the drag from EndPinDrag.
    map->EditCoursePoint(CMapObj::kRemove, n, 0, 0);
    draggedIndex = n;
    pinDragging = 1;
    neighbourLineHidden = before.present && after.present;
    neighbourLineShown = 0;
    bandDrawn = 0;
    markOn = 0;
    RenderMap();
    // Must come after RenderMap and before the first band: the copy is the picture without the
    // dragged pin or band, from which EraseRubberBand restores pixels.
    std::memcpy(WindowBitmapPixels(backup), WindowBitmapPixels(bmp), sizeof(uint16_t) * bmp->width * bmp->height);
    MoveRubberBand(px, py);
}

void CCourseGump::EraseRubberBand()
{
    if (!bandDrawn)
        return;
    WindowBitmap* bmp = frames[0].pBMP;
    const WindowBitmap* backup = frames[2].pBMP;
    // Copies back the same lines the band was drawn along, so bandX and bandY must still hold the
    // old end point here.
    for (const Neighbour* nb : {&before, &after})
        if (nb->present)
            CopyLine16(bandX, bandY, nb->x, nb->y, bmp, backup);
    bandDrawn = 0;
}

void CCourseGump::MoveRubberBand(int px, int py)
{
    WindowBitmap* bmp = frames ? frames[0].pBMP : nullptr;
    if (!bmp || !frames[2].pBMP)
        return;
    EraseRubberBand();
    const bool inside = px >= 0 && py >= 0 && px < width && py < height;
    // Outside the window the neighbours are joined again, showing the course as a release there
    // would leave it. Coming back in takes that line away before the new band is drawn.
    if (inside) {
        if (neighbourLineShown) {
            CopyLine16(before.x, before.y, after.x, after.y, bmp, frames[2].pBMP);
            neighbourLineShown = 0;
        }
        for (const Neighbour* nb : {&before, &after})
            if (nb->present)
                DrawShadeLine16(px, py, nb->x, nb->y, bmp);
        bandX = px;
        bandY = py;
        bandDrawn = 1;
    } else if (neighbourLineHidden && !neighbourLineShown) {
        DrawLine16(before.x, before.y, after.x, after.y, kLineColour, bmp);
        neighbourLineShown = 1;
    }
    // Drawing and erasing lines runs across the neighbours' pins, so they are painted again on
    // top.
    for (const Neighbour* nb : {&before, &after})
        if (nb->present)
            DrawPin(bmp, nb->number, nb->x, nb->y);
}

void CCourseGump::EndPinDrag(int px, int py)
{
    const int n = draggedIndex;
    if (map && n >= 0) {
        // The pin left the local list when the drag began. A release outside therefore needs only
        // the server's removal, while one inside is a move for the server and an insert at the old
        // index here.
        if (px < 0 || py < 0 || px >= width || py >= height) {
            Send(kRemove, n, kMapX, kMapY);
        } else {
            Send(kMove, n, px, py);
            map->EditCoursePoint(CMapObj::kInsert, n, px, py);
        }
    }
    pinDragging = 0;
    draggedIndex = -1;
    before = after = Neighbour{};
    // Reset before RenderMap, which would otherwise still leave out a line of the finished course.
    neighbourLineHidden = neighbourLineShown = bandDrawn = 0;
    RenderMap();
}

void CCourseGump::OnLButtonUp(int px, int py)
{
    // Both are read before Release, which may change the tracker's state. A click still in state 1
    // is finished by HandleMouseTick, so adding a pin here too would place it twice.
    const bool dragged = click.dragFlag;
    const bool pending = click.clickState != 0;
    click.Release(); // a double click does nothing
    if (dragged) {
        if (pinDragging)
            EndPinDrag(px, py);
    } else if (!pending) {
        ClickAddPin(px, py);
    }
    grabbedPin = -1;
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
}

void CCourseGump::OnRButtonUp(int, int)
{
    // Capture is dropped first so that the mouse manager doesn't keep a pointer to the deleted
    // window. No member may be touched after the delete.
    MouseManager::SetCapture(nullptr);
    delete this;
}

void CCourseGump::HandleMouseMove(int px, int py)
{
    ResetMouseCursor(0);
    if (pinDragging)
        return;
    // The mark appears only where a click could insert: in edit mode, below 50 pins and not over a
    // pin.
    if (!editable || !map || static_cast<int>(map->Course().size()) >= kMaxPins || PinAt(px, py) >= 0) {
        SetMark(0, 0, 0);
        return;
    }
    const int line = LineNear(px, py, kHoverGrow);
    if (line < 0) {
        SetMark(0, 0, 0);
        return;
    }
    const std::vector<CoursePoint>& pins = map->Course();
    SetMark(1, (pins[static_cast<size_t>(line - 1)].x + pins[static_cast<size_t>(line)].x) / 2,
            (pins[static_cast<size_t>(line - 1)].y + pins[static_cast<size_t>(line)].y) / 2);
}

void CCourseGump::ClickAddPin(int px, int py)
{
    if (!editable || !map || static_cast<int>(map->Course().size()) >= kMaxPins)
        return;
    const std::vector<CoursePoint>& pins = map->Course();
    const int line = LineNear(px, py, 0);
    // LineNear gives the index of the line's second pin, which is where the new one belongs: near
    // the line from pin 2 to pin 3 it returns 2, and the new pin becomes number 3. It lands on the
    // line's midpoint, where the hover mark stood, not at the click.
    if (line > 0) {
        const int mx = (pins[static_cast<size_t>(line - 1)].x + pins[static_cast<size_t>(line)].x) / 2;
        const int my = (pins[static_cast<size_t>(line - 1)].y + pins[static_cast<size_t>(line)].y) / 2;
        Send(kInsert, line, mx, my);
        map->EditCoursePoint(CMapObj::kInsert, line, mx, my);
    } else {
        Send(kAppend, 0, px, py);
        map->EditCoursePoint(CMapObj::kAppend, 0, px, py);
    }
    RenderMap();
}
