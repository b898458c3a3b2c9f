/*
 * Puts the server's questions on screen as windows and sends the player's answer back.
 * OpenPickerMenu and OpenStringQuery build a window from the question, and its art and text are
 * painted once into the window's frame; later only the picture strip is repainted, while it
 * slides. The text menu and the text query reply through their Answer method, which sends the
 * packet and then deletes the window. The object picker replies from its destructor instead, so
 * its handlers only set the choice and delete it. The text menu and the query hold the modal slot
 * while open and give it up when destroyed.
 */
#include "windows/servermenus.h"

#include "core/framedemand.h"
#include "gumps/button.h"
#include "gumps/controlbase.h"
#include "gumps/frames.h"
#include "gumps/gumpmgr.h"
#include "gumps/inputcontrol.h"
#include "gumps/mouse.h"
#include "gumps/toggle.h"
#include "wire/clientsock.h"
#include "wire/packet.h"
#include "wire/requests.h"
#include "render/font.h"
#include "render/graphic.h"
#include "render/gumpart.h"
#include "render/rle.h"
#include "core/app.h"
#include "world/tiledata.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

constexpr int kFont = 1;
constexpr int kHue = 902;

// Measures a wrapped text without drawing it, so the menu can size its frame and place its rows
// first. The width passed must be the one used when drawing, or the rows would overlap.
int WrappedHeight(const std::string& text, int width)
{
    int w = 0, h = 0, base = 0;
    FontManager::CalcInfoWrap(kFont, text.c_str(), width, &w, &h, &base, 0);
    return h;
}

// The callbacks below cast their argument straight to a window class, so the parent must be of the
// class that the chosen callback expects.
CButtonGump* Button(CGump* parent, int x, int y, int up, int down, int hover, CButtonGump::Callback fn)
{
    auto* b = new CButtonGump(x, y, 0, CButtonGump::kPush, 0, fn, up, down, 0);
    b->artHover = hover;
    b->AddGump(parent);
    return b;
}

// Accept and Answer can delete the window, so nothing may use g after these calls.
void AcceptStringPicker(CGump* g) { static_cast<CStringPickerGump*>(g)->Accept(); }
void CancelStringPicker(CGump* g) { static_cast<CStringPickerGump*>(g)->Answer(0); }
void AcceptStringQuery(CGump* g) { static_cast<CStringQueryGump*>(g)->Answer(1); }
void CancelStringQuery(CGump* g) { static_cast<CStringQueryGump*>(g)->Answer(0); }
void ObjPickerScrollLeft(CGump* g) { static_cast<CObjPickerGump*>(g)->ScrollLeft(); }
void ObjPickerScrollRight(CGump* g) { static_cast<CObjPickerGump*>(g)->ScrollRight(); }

} // namespace

void OpenPickerMenu(const PickerMenu& menu)
{
    // The first entry alone decides: if its graphic is 0 the menu opens as text, whatever the
    // later entries hold. An empty menu also opens as text and can then only be cancelled.
    if (!menu.entries.empty() && menu.entries[0].graphic != 0) {
        auto* g = new CObjPickerGump(0, 0, menu);
        g->AddGump(nullptr);
    } else {
        auto* g = new CStringPickerGump(menu);
        g->AddGump(nullptr);
        CGumpManager::modalGump = g;
    }
}

void OpenStringQuery(const StringQuery& query)
{
    auto* g = new CStringQueryGump(query);
    g->AddGump(nullptr);
}

void SendPickerChoice(uint32_t serial, int menuId, int index, int graphic, int hue)
{
    PacketBuf<13> packet;
    BuildPickerChoicePacket(packet, serial, menuId, index, graphic, hue);
    CClientSock::Send(CApp::pClientSock, packet);
}

void SendStringQueryReply(uint32_t serial, int queryId, int ok, const char* text)
{
    PacketBuf<1024> packet;
    BuildStringQueryReplyPacket(packet, serial, queryId, ok, text);
    CClientSock::Send(CApp::pClientSock, packet);
}

// ---- the text menu ----

CStringPickerGump::CStringPickerGump(const PickerMenu& menu) : CGump(0, 0, nullptr, nullptr, 1, 400, 1)
{
    name = "stringpicker gump";
    serial = menu.serial;
    menuId = menu.menuId;
    const int titleHeight = WrappedHeight(menu.title, 360);
    // The 106 covers the margins and the button row. With a title 20 high and three names 18 high,
    // the height is 126 + 3 * 24 = 198; the rows start at 56, 80 and 104, and the buttons sit at
    // 154.
    int h = 106 + titleHeight;
    for (const PickerMenuEntry& e : menu.entries)
        h += WrappedHeight(e.name, 330) + 6;
    // Bounds the size of the frame whatever number of entries the server sends; the row loop drops
    // those that no longer fit.
    height = std::min(h, 4000);
    stride = width;
    x = restoreX = CApp::screenWidth / 2 - width / 2;
    // Centres the window, but a menu taller than the screen starts at 0 instead of above the top
    // edge.
    y = restoreY = std::max(0, CApp::screenHeight / 2 - height / 2);
    WindowBitmap* bmp = AllocFrame(0, width, height, "stringpicker frame0");
    if (bmp) {
        DrawNinePieceFrame(5100, bmp, 1);
        const Surface s = WindowBitmapSurface(bmp);
        FontManager::DrawstringBuf(20, 16, kFont, kHue, menu.title.c_str(), 360, s, s.bounds(), 0, 0, false);
    }
    int at = titleHeight + 36;
    for (const PickerMenuEntry& e : menu.entries) {
        // Keeps rows from starting in the button area. The height leaves room for each row, so
        // this ends the loop early only when the height was cut to 4000.
        if (at >= height - 50)
            break;
        auto* box = new CToggleControlGump(20, at, this, 5002, 5003, kFont, kHue, nullptr, 0, 0, 0);
        box->AddGump(this);
        // The two lists grow together: box i and graphic i belong to entry i, and the answer for
        // it is i + 1.
        boxes.push_back(box);
        graphics.push_back(e.graphic);
        if (bmp) {
            const Surface s = WindowBitmapSurface(bmp);
            FontManager::DrawstringBuf(50, at + 2, kFont, kHue, e.name.c_str(), 330, s, s.bounds(), 0, 0, false);
        }
        at += WrappedHeight(e.name, 330) + 6;
    }
    Button(this, 40, height - 44, 5200, 5201, 0, CancelStringPicker);
    Button(this, 160, height - 44, 5042, 5043, 0, AcceptStringPicker);
}

CStringPickerGump::~CStringPickerGump()
{
    // Another window may have become modal since, and its claim must stay.
    if (CGumpManager::modalGump == this)
        CGumpManager::modalGump = nullptr;
}

bool CStringPickerGump::HitTest(int px, int py)
{
    // A zero pixel is a see-through part of the frame, so a click there does not count as on the
    // window. Without a frame nothing is hit.
    WindowBitmap* bmp = CurrentBitmap();
    return bmp && px >= 0 && py >= 0 && px < bmp->width && py < bmp->height &&
           WindowBitmapPixels(bmp)[static_cast<size_t>(py) * bmp->width + px] != 0;
}

void CStringPickerGump::OnRButtonUp(int, int)
{
    // The capture goes first, since Answer deletes this window and the mouse must not keep a
    // pointer to it.
    MouseManager::SetCapture(nullptr);
    Answer(0);
}

void CStringPickerGump::OnChildChanged(CGump* child)
{
    // The boxes are separate toggles; passing on the changed one is what turns them into a single
    // choice. Accept counts on this, as it takes the first checked box it finds.
    if (child && child->IsToggleControlGump())
        SelectRadioToggle(static_cast<CToggleControlGump*>(child));
}

void CStringPickerGump::Answer(int index)
{
    // The index is 1-based, so 3 reads graphics[2]; 0 or an index past the end sends graphic 0.
    const int graphic = index > 0 && index <= static_cast<int>(graphics.size()) ? graphics[index - 1] : 0;
    SendPickerChoice(serial, menuId, index, graphic, 0);
    delete this;
}

void CStringPickerGump::Accept()
{
    // Returns straight after Answer because the window and its boxes are gone by then. With no box
    // checked the menu stays open and asks again.
    for (size_t i = 0; i < boxes.size(); ++i)
        if (CGumpManager::IsLive(boxes[i]) && boxes[i]->checked) {
            Answer(static_cast<int>(i) + 1);
            return;
        }
    CGumpManager::ShowMessageGump("Must choose one to continue.", this, 0, 0, 0);
}

// ---- the object picker ----

CObjPickerGump::CObjPickerGump(int px, int py, const PickerMenu& m)
    : CGump(px, py, nullptr, nullptr, 1, std::max(GumpArtWidth(kArt), 1), std::max(GumpArtHeight(kArt), 1)), menu(m)
{
    name = "objpicker gump";
    artId = kArt;
    stride = width;
    // Fills in missing names from the tile data so that hovering has something to show. The change
    // is made in the window's own copy of the menu, not in the caller's.
    for (PickerMenuEntry& e : menu.entries)
        if (e.name.empty() && e.graphic < 0x4000)
            if (const char* n = TileData::itemTileData ? TileData::GetArtName(e.graphic, false) : nullptr)
                e.name = n;
    if (WindowBitmap* bmp = AllocFrame(0, width, height, "objpicker frame0")) {
        const Surface s = WindowBitmapSurface(bmp);
        DrawGump(SpanCopyTransparent, kArt, 0, 0, s);
        int base = 0;
        FontManager::CalcInfo(kFont, menu.title.c_str(), nullptr, nullptr, &base);
        FontManager::DrawString(39, 18 + base, kFont, kHue, menu.title.c_str(), s, s.bounds());
    }
    // Serves as a caption: HandleMouseMove writes the name of the picture under the mouse into it.
    nameField = new CInputControlGump(39, 103, this, InputControlSize{218, 16}, CInputControlGump::kText, 30, kFont,
                                      kHue, 0, 0, 0);
    nameField->AddGump(this);
    // A held button keeps calling its callback, but the scroll methods ignore calls during a
    // slide, so the strip moves one whole picture at a time.
    auto* left = new CButtonGump(22, 61, 35, 79, 0, CButtonGump::kAutoRepeat, 0, ObjPickerScrollLeft, 0);
    left->AddGump(this);
    auto* right = new CButtonGump(261, 61, 274, 79, 0, CButtonGump::kAutoRepeat, 0, ObjPickerScrollRight, 0);
    right->AddGump(this);
    // Update paints the strip only during a slide, so the first picture of it must be made here.
    DrawStrip();
}

CObjPickerGump::~CObjPickerGump()
{
    // A choice counts only if a double click set it; a close by any other route replies with
    // index, graphic and hue all 0. The empty entry gives the reference something to bind to in
    // that case.
    const bool picked = chosen > 0 && chosen <= static_cast<int>(menu.entries.size());
    const PickerMenuEntry none;
    const PickerMenuEntry& e = picked ? menu.entries[static_cast<size_t>(chosen - 1)] : none;
    SendPickerChoice(menu.serial, menu.menuId, picked ? chosen : 0, e.graphic, e.hue);
}

// The index must lie within the entries. Art that cannot be loaded counts as 44 pixels wide.
int CObjPickerGump::EntryWidth(int index) const
{
    const int graphic = menu.entries[static_cast<size_t>(index)].graphic;
    const SkipArtImage image(GetArt(0x4000 + graphic));
    return image ? image.width : 44;
}

void CObjPickerGump::DrawStrip()
{
    WindowBitmap* bmp = CurrentBitmap();
    if (!bmp)
        return;
    const Surface s = WindowBitmapSurface(bmp);
    // The same near-black grey in both pixel formats. As it is not zero, HitTest also accepts the
    // strip where no picture covers it.
    const uint16_t fill = GraphicManager::use565 ? 0x0841 : 0x0421;
    FillRect16(strip.left, strip.top, strip.right, strip.bottom, fill, bmp);
    // During a slide the first picture starts left of the strip: an offset of 10 puts it at 30
    // instead of 40, and the clip rectangle cuts off the part outside.
    int px = strip.left - (scrolling ? scrollOffset : 0);
    ItemArtLayer items(s);
    SetDrawTarget(items.Target());
    for (int i = firstVisible; i < static_cast<int>(menu.entries.size()) && px <= strip.right; ++i) {
        const PickerMenuEntry& e = menu.entries[static_cast<size_t>(i)];
        if (e.graphic > 0x4000)
            continue;
        // An item without art borrows that of item 0, so the player still has a picture to
        // double-click.
        SkipArtImage image(GetArt(0x4000 + e.graphic));
        if (!image)
            image = SkipArtImage(GetArt(0x4000));
        if (!image)
            continue;
        int py = strip.top;
        // Centres a low picture in the 44-pixel strip: one 20 high starts at 47 + 12 = 59. A
        // taller one starts at the top and is clipped.
        if (image.height < strip.bottom - strip.top)
            py += (strip.bottom - strip.top - image.height) / 2;
        // SpanHue reads its colour from this global, so it must be set before the blit.
        spanHue = e.hue;
        SkipBlitClipped(e.hue ? SpanHue : SpanCopy, &image, Rect{strip.left, strip.top, strip.right, strip.bottom}, px,
                        py);
        px += image.width;
    }
    items.Finish();
}

int CObjPickerGump::EntryAt(int px, int py) const
{
    // No picture can be picked during a slide, as the positions below assume an offset of 0.
    if (scrolling || px < strip.left || px >= strip.right || py < strip.top || py >= strip.bottom)
        return -1;
    // Adds up widths from the first visible picture. With widths 44 and 30 and x = 90, the first
    // ends at 84 and the second at 114, so the second is returned.
    int at = strip.left;
    for (int i = firstVisible; i < static_cast<int>(menu.entries.size()); ++i) {
        const int w = EntryWidth(i);
        if (px < at + w)
            return i;
        at += w;
    }
    return -1;
}

void CObjPickerGump::ScrollLeft()
{
    if (scrolling || firstVisible <= 0)
        return;
    // Going left, the new first picture becomes current at once and slides in from almost fully
    // hidden. For a width of 44 the step is -9 and the offset runs 43, 34, 25, 16, 7 and then
    // ends.
    --firstVisible;
    const int w = EntryWidth(firstVisible);
    scrolling = -1;
    scrollOffset = w - 1;
    scrollStep = (w - 6) / -4;
}

void CObjPickerGump::ScrollRight()
{
    // The last entry can become the first visible one but not scroll away. The current picture
    // stays first until the slide ends.
    if (scrolling || firstVisible + 1 >= static_cast<int>(menu.entries.size()))
        return;
    scrolling = 1;
    scrollOffset = 1;
    scrollStep = (EntryWidth(firstVisible) - 6) / 4;
}

void CObjPickerGump::Update()
{
    if (!scrolling)
        return;
    FrameDemand::AskFrame(); // the strip scrolls each update
    const int w = EntryWidth(firstVisible);
    if (scrolling < 0) {
        // The limit of -1 keeps a narrow picture moving: a width of 8 gives a step of 0, which
        // would never finish. Within the last 6 pixels the speed is a fixed 3.
        scrollOffset += scrollOffset > 6 ? std::min(scrollStep, -1) : -3;
        if (scrollOffset <= 0)
            scrolling = scrollOffset = 0;
    } else {
        scrollOffset += scrollOffset < w - 6 ? std::max(scrollStep, 1) : 3;
        if (scrollOffset >= w - 1) {
            scrolling = scrollOffset = 0;
            // The offset was measured on the old first picture, so the index moves on only when
            // that has left the strip and the offset is 0 again.
            ++firstVisible;
        }
    }
    DrawStrip();
}

bool CObjPickerGump::HitTest(int px, int py)
{
    WindowBitmap* bmp = CurrentBitmap();
    return bmp && px >= 0 && py >= 0 && px < bmp->width && py < bmp->height &&
           WindowBitmapPixels(bmp)[static_cast<size_t>(py) * bmp->width + px] != 0;
}

void CObjPickerGump::OnLButtonDown(int px, int py)
{
    BringToFront(0);
    click.PressAt(this, px, py);
    MouseManager::SetCapture(this);
}

void CObjPickerGump::HandleMouseTick() { click.Tick(); }

void CObjPickerGump::OnLButtonUp(int px, int py)
{
    // The choice is stored before the delete because the destructor sends it. A double click that
    // hits no picture leaves the window open.
    const bool doubleClick = click.Release();
    MouseManager::SetCapture(nullptr);
    if (!doubleClick)
        return;
    const int at = EntryAt(px, py);
    if (at < 0)
        return;
    chosen = at + 1;
    delete this;
}

void CObjPickerGump::OnRButtonUp(int, int)
{
    MouseManager::SetCapture(nullptr);
    delete this;
}

void CObjPickerGump::HandleMouseMove(int px, int py)
{
    ResetMouseCursor(0); // the normal arrow over the picker
    const int at = EntryAt(px, py);
    // Mouse moves within one picture stop here, which spares a redraw of the name field each time.
    // Leaving the strip gives -1 and empties the field.
    if (at == hovered)
        return;
    hovered = at;
    nameField->SetText(at >= 0 ? menu.entries[static_cast<size_t>(at)].name.c_str() : "");
    nameField->Redraw();
}

void CObjPickerGump::HandleMouseMoveCaptured(int px, int py)
{
    if (!click.held)
        return;
    click.MovedTo(this, px, py);
    // MoveGump takes a distance, and the anchor is the point where the window was grabbed.
    MoveGump(px - dragAnchorX, py - dragAnchorY);
}

// ---- the text query ----

CStringQueryGump::CStringQueryGump(const StringQuery& q)
    : CGump(121, 102, nullptr, nullptr, 1, std::max(GumpArtWidth(kArt), 1), std::max(GumpArtHeight(kArt), 1))
{
    name = "Stringquery gump";
    artId = kArt;
    stride = width;
    serial = q.serial;
    queryId = q.queryId;
    style = q.style;
    cancelFlags = q.cancelFlags;
    if (WindowBitmap* bmp = AllocFrame(0, width, height, "stringquery frame0")) {
        const Surface s = WindowBitmapSurface(bmp);
        DrawGump(SpanCopyTransparent, kArt, 0, 0, s);
        FontManager::DrawstringBuf(60, 50, 2, kHue, q.text.c_str(), std::max(width - 120, 1), s, s.bounds(), 0, 0,
                                   false);
        FontManager::DrawString(60, 125, 2, kHue, q.fieldText.c_str(), s, s.bounds());
    }
    if (style == 1 || style == 2) {
        // The server's maximum is bounded by what the field can hold: a length
        // for a text, a value for a number.
        const uint32_t most = style == 2 ? static_cast<uint32_t>(std::numeric_limits<int>::max())
                                         : static_cast<uint32_t>(CInputControlGump::kTextCapacity - 1);
        // The limit is applied while the value is still unsigned: 0xFFFFFFFF for a number becomes
        // 2147483647 instead of turning negative in the cast.
        const int maximum = static_cast<int>(std::min(q.maximum, most));
        field = new CInputControlGump(60, 130, this, 1141, 1142,
                                      style == 2 ? CInputControlGump::kNumber : CInputControlGump::kText, maximum, kFont,
                                      kHue, 1, 0, 0);
        field->highlightArt = 1143;
        field->leftMargin = 12;
        field->topMargin = 5;
        field->AddGump(this);
        // Lets the player type without clicking the field first.
        CGumpManager::SetFocusGump(field);
    }
    // Without the cancel bit, OK stands alone, midway between the two places at 117 and 204.
    if (cancelFlags & 1) {
        Button(this, 117, 190, 1147, 1148, 1149, AcceptStringQuery);
        Button(this, 204, 190, 1144, 1145, 1146, CancelStringQuery);
    } else {
        Button(this, 161, 190, 1147, 1148, 1149, AcceptStringQuery);
    }
    CGumpManager::modalGump = this;
}

CStringQueryGump::~CStringQueryGump()
{
    if (CGumpManager::modalGump == this)
        CGumpManager::modalGump = nullptr;
}

bool CStringQueryGump::HitTest(int px, int py) { return HitTestFrameBox(this, px, py); }

void CStringQueryGump::OnLButtonDown(int px, int py)
{
    dragging = 1;
    dragAnchorX = px;
    dragAnchorY = py;
    MouseManager::SetCapture(this);
}

void CStringQueryGump::OnLButtonUp(int, int)
{
    dragging = 0;
    MouseManager::SetCapture(nullptr);
}

void CStringQueryGump::HandleMouseMoveCaptured(int px, int py)
{
    if (dragging)
        MoveGump(px - dragAnchorX, py - dragAnchorY);
}

void CStringQueryGump::OnEnter() { Answer(1); }

void CStringQueryGump::OnEscape()
{
    // A query that may not be cancelled ignores Escape and stays open.
    if (cancelFlags & 1)
        Answer(0);
}

void CStringQueryGump::Answer(int ok)
{
    std::string text;
    // The field exists only for styles 1 and 2; for others the reply carries an empty text. A
    // number is sent from the field's value, not its characters, and 16 bytes hold the longest int
    // with its sign.
    if (CGumpManager::IsLive(field)) {
        text = std::string(field->Text());
        if (style == 2) {
            char number[16];
            std::snprintf(number, sizeof number, "%d", field->number);
            text = number;
        }
    }
    SendStringQueryReply(serial, queryId, ok, text.c_str());
    // Must come last: the packet is built from members, and callers touch nothing afterwards.
    delete this;
}
