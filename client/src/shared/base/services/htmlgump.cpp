/*
 * Draws and runs a framed window tiled from gump art, with optional title, text, header lines and
 * command buttons. AddCommandButton creates buttons and records their placement; Resize then fixes
 * the size, repaints frame 0 through Redraw and positions buttons and content boxes through
 * Layout. Draw lets the page refresh its button states first and shows frame 1 instead while the
 * page is minimised. A left press captures the mouse for dragging, and the release or a right
 * click gives it back. Redraw, HeaderBottom and Layout share the same header spacing and must
 * change together.
 */
#include "services/htmlgump.h"

#include "gumps/button.h"
#include "gumps/gumpmgr.h"
#include "gumps/htmlbox.h"
#include "gumps/mouse.h"
#include "gumps/resizehandle.h"
#include "gumps/tooltip.h"
#include "gumps/chattext.h"
#include "media/sound.h"
#include "os/clock.h"
#include "render/gumpart.h"
#include "render/rle.h"
#include "render/surface.h"
#include "render/unifont.h"
#include "services/messenger.h"
#include "core/app.h"

#include <algorithm>

namespace {

struct ButtonArts {
    int normal, hover, pressed;
};

// Indexed by command number, so the rows must keep the order of the page command enum from kResize
// to kQuoteToggle.
constexpr ButtonArts kArts[HTMLGump::kButtons] = {
    {2703, 0, 2703}, {2710, 0, 2711}, {2708, 0, 2709}, {4023, 4024, 4025}, {4020, 4021, 4022},
    {4014, 4015, 4016}, {4029, 4030, 4031}, {4014, 4015, 4016}, {4017, 4018, 4019}, {4002, 4003, 4004},
    {4005, 4006, 4007}, {4026, 4027, 4028}, {4011, 4012, 4013}, {4008, 4009, 4010}, {211, 0, 210},
};

constexpr uint32_t kTitleStyle = 0x14;
constexpr uint32_t kHeaderStyle = 0x4;
constexpr uint16_t kBlack = 1;

void MinimizePressed(CGump* page)
{
    if (page && CGumpManager::IsLive(page))
        page->Minimize();
}
void ClosePressed(CGump* page)
{
    if (page && CGumpManager::IsLive(page)) {
        // The capture goes before the page does, so the mouse manager is not left holding a
        // deleted page.
        MouseManager::SetCapture(nullptr);
        delete page;
    }
}

void DrawStyled(uint32_t style, const Surface& s, const std::u16string& text, int x, int y, uint16_t colour,
                const Rect& clip)
{
    UnicodePushStyle(style);
    UnicodeDrawLine(s, text.c_str(), x, y, colour, clip);
    UnicodePopStyle();
}

int StyledWidth(uint32_t style, const std::u16string& text)
{
    UnicodePushStyle(style);
    const int w = UnicodeStringWidth(text.c_str());
    UnicodePopStyle();
    return w;
}

} // namespace

HTMLGump::HTMLGump() : ChatGumpBase(0, 0, nullptr, nullptr, 2, 0, 0) { name = "html page"; }

HTMLGump::~HTMLGump() = default;

void HTMLGump::SetText(std::u16string& field, const std::u16string& text)
{
    // A text of 300 characters keeps its first 255.
    field = text.substr(0, std::min<size_t>(text.size(), kMaxText - 1));
}

void HTMLGump::MakeMinimizedFrame()
{
    const int w = std::max(GumpArtWidth(kMinimizedArt), 1), h = std::max(GumpArtHeight(kMinimizedArt), 1);
    minimizedWidth = w;
    minimizedHeight = h;
    if (WindowBitmap* bmp = AllocFrame(1, w, h, "html page frame1"))
        DrawGump(SpanCopy, kMinimizedArt, 0, 0, WindowBitmapSurface(bmp));
}

void HTMLGump::AddCommandButton(int number, int placement)
{
    if (number < 0 || number >= kButtons)
        return;
    // Stored before the early return, so a second call moves an existing button to another place
    // at the next Layout.
    placements[number] = placement;
    if (buttons[number])
        return;
    const ButtonArts& a = kArts[number];
    CButtonGump::Callback cb = ForwardButtonPress;
    int kind = CButtonGump::kPush;
    if (number == kMinimize)
        cb = MinimizePressed;
    else if (number == kClose)
        cb = ClosePressed;
    else if (number == kQuoteToggle)
        kind = CButtonGump::kToggle;
    CButtonGump* b = nullptr;
    if (number == kResize) {
        b = new CResizeHandleGump(0, 0, a.normal, a.hover, BeginResizeHTMLWindow);
    } else {
        b = new CButtonGump(0, 0, 0, kind, 0, cb, a.normal, a.pressed, 0);
        b->artHover = a.hover;
    }
    b->buttonId = number;
    // The resize handle leaves ForwardButtonPress in cb without using it, so its number has to be
    // ruled out separately.
    b->passId = cb == ForwardButtonPress && number != kResize ? 1 : 0;
    b->AddGump(this);
    buttons[number] = b;
}

void HTMLGump::EnableButton(int number, bool enabled)
{
    if (number >= 0 && number < kButtons && buttons[number])
        buttons[number]->disabled = enabled ? 0 : 1;
}

int HTMLGump::HandlePageCommand(int, const char16_t*, int) { return 1; }
void HTMLGump::UpdateButtonStates() {}

void HTMLGump::Resize(int w, int h)
{
    // Zero or negative sizes keep the old one, and then the minimum applies: Resize(0, 100) on a
    // page 400 wide with the default minimum gives 400 by 160.
    if (w > 0)
        width = w;
    if (h > 0)
        height = h;
    width = std::max(width, minWidth);
    height = std::max(height, minHeight);
    stride = width;
    Redraw();
    Layout();
}

void HTMLGump::OnResize(int w, int h, int) { Resize(w, h); }

int HTMLGump::HeaderBottom() const
{
    int y = GumpArtHeight(2602) + 5;
    if (showTo)
        y += 23;
    for (uint8_t shown : {showFrom, showDate, showSubject})
        if (shown)
            y += 23;
    return y;
}

void HTMLGump::Redraw()
{
    WindowBitmap* bmp = AllocFrame(0, width, height, "html page frame0");
    if (!bmp)
        return;
    const Surface s = WindowBitmapSurface(bmp);
    const int topH = GumpArtHeight(2601);
    DrawGump(SpanCopy, 2600, 0, 0, s);
    const int w0 = GumpArtWidth(2600), w2 = GumpArtWidth(2602), h2 = GumpArtHeight(2602);
    const Rect all{0, 0, width, height};
    // A width of 0 would make the loop endless, hence the test here and at the other tiled pieces.
    if (const int step = GumpArtWidth(2601); step > 0)
        for (int x = w0; x < width - w2; x += step)
            DrawGumpClipped(SpanCopy, 2601, Rect{0, 0, width - w2, height}, x, 0, s);
    DrawGump(SpanCopy, 2602, width - w2, 0, s);
    // The smallest of the three heights is the step, so no piece leaves a gap below it before the
    // next row.
    int rowStep = std::min({GumpArtHeight(2603), GumpArtHeight(2604), GumpArtHeight(2605)});
    int y = topH;
    const int bottomH = GumpArtHeight(2607);
    if (rowStep > 0)
        for (; y < height - topH; y += rowStep) {
            const Rect rows{0, 0, width, height - bottomH};
            DrawGumpClipped(SpanCopy, 2603, rows, 0, y, s);
            if (const int step = GumpArtWidth(2604); step > 0)
                for (int x = GumpArtWidth(2603); x < width - GumpArtWidth(2605); x += step)
                    DrawGumpClipped(SpanCopy, 2604, Rect{0, 0, width - GumpArtWidth(2605), height - bottomH}, x, y,
                                    s);
            DrawGumpClipped(SpanCopy, 2605, rows, width - GumpArtWidth(2605), y, s);
        }
    // The last row can overshoot: with topH and bottomH 40, a step of 50 and height 200, y runs
    // 40, 90, 140, 190 and is pulled back to 160 for the bottom edge.
    y = std::min(y, height - bottomH);
    DrawGumpClipped(SpanCopy, 2606, all, 0, y, s);
    if (const int step = GumpArtWidth(2607); step > 0)
        for (int x = GumpArtWidth(2606); x < width - GumpArtWidth(2608); x += step)
            DrawGumpClipped(SpanCopy, 2607, Rect{0, 0, width - GumpArtWidth(2608), height}, x, y, s);
    DrawGumpClipped(SpanCopy, 2608, all, width - GumpArtWidth(2608), y, s);

    if (!title.empty()) {
        const int tx = titleCentred ? (width - StyledWidth(kTitleStyle, title)) / 2 : w2 + 2;
        DrawStyled(kTitleStyle, s, title, tx, 16, kBlack, Rect{w2, 0, width - w2, h2});
    }
    if (!topText.empty()) {
        UnicodePushStyle(0);
        UnicodeDrawText(s, width - w2, topText.c_str(), w2 / 2, h2 + 2, kBlack,
                        Rect{w2 / 2, 0, width - w2 / 2, height - h2}, false);
        UnicodePopStyle();
    }
    const Rect headers{w2 / 2, h2, width - w2 / 2, height};
    int line = h2 + 5;
    // Labels end at x = 120 and values begin there. A hidden line takes no room, which keeps the
    // lines in step with HeaderBottom.
    auto header = [&](uint8_t shown, const char16_t* label, const std::u16string& value) {
        if (!shown)
            return;
        const std::u16string l(label);
        DrawStyled(kHeaderStyle, s, l, 120 - StyledWidth(kHeaderStyle, l), line, kBlack, headers);
        DrawStyled(kHeaderStyle, s, value, 120, line, kBlack, headers);
        line += 23;
    };
    header(showTo, u"TO: ", toText);
    header(showFrom, u"FROM: ", fromText);
    header(showDate, u"DATE: ", dateText);
    header(showSubject, u"SUBJECT: ", subjectText);
    if (!statusText.empty() && buttons[kQuoteToggle]) {
        const CButtonGump* t = buttons[kQuoteToggle];
        DrawStyled(kHeaderStyle, s, statusText, t->x + t->width + 5, t->y, ChatColour(CApp::chatColorInput), all);
    }
}

void HTMLGump::Layout()
{
    const int W = width, w2 = GumpArtWidth(2602), h2 = GumpArtHeight(2602);
    for (int n = 0; n < kButtons; ++n) {
        CButtonGump* b = buttons[n];
        if (!b)
            continue;
        const int bw = b->width;
        // Placements 1, 3, 4 and 5 spread four buttons over the row. With W 400, w2 40 and bw 30
        // the gap is 190 / 3 = 63, giving x = 45, 138, 232 and 325.
        const int four = (W - 2 * w2 - 4 * bw - 10) / 3;
        // Placements 1 and 5 are also the ends of a row of six, and 6 to 9 fill the places
        // between: in the same window x = 101, 157, 213 and 269.
        auto six = [&](int k) { return k * bw + k * (W - 2 * w2 - 6 * bw - 10) / 5 + w2 + 5; };
        int x = (W - bw) / 2, y = height - h2;
        switch (placements[n]) {
        case 1: x = w2 + 5; break;
        case 2: x = (W - bw) / 2; break;
        case 3: x = bw + four + w2 + 5; break;
        case 4: x = W - 2 * bw - four - w2 - 5; break;
        case 5: x = W - bw - w2 - 5; break;
        case 6: x = six(1); break;
        case 7: x = six(2); break;
        case 8: x = six(3); break;
        case 9: x = six(4); break;
        // Placement 0 sends the window's own controls to their corners; another button would sit
        // centred in the bottom row.
        default:
            if (n == kResize) {
                x = W - bw;
                y = height - b->height;
            } else if (n == kClose) {
                x = W - bw - w2;
                y = 12;
            } else if (n == kMinimize) {
                x = W - bw - w2 - (buttons[kClose] ? buttons[kClose]->width : 0);
                y = 12;
            }
            break;
        }
        b->x = x;
        b->y = y;
    }
    const int L = 2 * GumpArtHeight(2700) + 18, A = W - w2 / 2 - 120;
    // These boxes take left, top, width and height, while LayoutList below is given left, top,
    // right and bottom.
    if (toBox && A > 0)
        toBox->Resize({120, h2 + 5, A, L});
    if (subjectBox && A > 0)
        subjectBox->Resize({120, HeaderBottom() - 23, A, L});
    const int top = HeaderBottom();
    const int bottom = height - h2 - 5;
    const int cw = W - w2;
    if (messageList || addressList)
        LayoutList({w2 / 2, top, w2 / 2 + cw, std::max(bottom, top + 1)});
    else if (bodyBox) {
        if (bodyLower)
            bodyBox->Resize({w2 / 2, top + 31, cw, L});
        else
            bodyBox->Resize({w2 / 2, top + 4, cw, std::max(bottom - top - 4, 1)});
    }
    // The status text is painted beside the quote toggle, which has just been placed, so the frame
    // is painted again.
    if (!statusText.empty())
        Redraw();
}

void HTMLGump::Draw(const Rect& clip)
{
    if (!visible)
        return;
    UpdateButtonStates();
    if (minimized) {
        WindowBitmap* bmp = frames && frameCount > 1 ? frames[1].pBMP : nullptr;
        if (!bmp)
            return;
        // The small picture shows whether mail waits.
        const int art = MessageStore::CountUnread() > 0 ? kUnreadArt : kMinimizedArt;
        // Frame 1 is reused for both pictures, so it is cleared to keep pixels of the previous one
        // from showing through.
        ClearWindowBitmap(bmp);
        DrawGump(SpanCopy, art, 0, 0, WindowBitmapSurface(bmp));
    }
    DrawMinimizable(clip);
}

bool HTMLGump::HitTest(int px, int py) { return HitTestMinimizableFrame(px, py); }

void HTMLGump::OnLButtonDown(int px, int py)
{
    BringToFront(CGumpManager::focusGump == this ? 1 : 0);
    // Raising the compose page could cover its address picker, so the picker is raised after it.
    if (CGumpManager::composeMessageGump == this && CGumpManager::addressPickerGump &&
        CGumpManager::IsLive(CGumpManager::addressPickerGump))
        CGumpManager::addressPickerGump->BringToFront(0);
    GrabWindow(click, this, px, py);
    MouseManager::SetCapture(this);
}

void HTMLGump::HandleMouseTick() { click.Tick(); }

void HTMLGump::HandleMouseMoveCaptured(int px, int py)
{
    // MoveGrabbedWindow is asked first, so it gets the mouse position even on a page without a
    // resize handle, which stays put.
    if (MoveGrabbedWindow(click, this, px, py) && buttons[kResize])
        MoveGump(px - dragAnchorX, py - dragAnchorY);
}

void HTMLGump::OnLButtonUp(int, int)
{
    // Release comes first in the test so that the tracker is let go whether or not the page is
    // minimised.
    if (click.Release() && minimized) {
        Restore();
        SoundManager::PlaySound(81, 0, 0, false, 0, false);
    }
    MouseManager::SetCapture(nullptr);
}

void HTMLGump::OnRButtonUp(int, int)
{
    MouseManager::SetCapture(nullptr);
    // Nothing may use the page after this.
    delete this;
}

void HTMLGump::HandleKey(int key)
{
    if (bodyBox)
        bodyBox->HandleKey(key);
}
