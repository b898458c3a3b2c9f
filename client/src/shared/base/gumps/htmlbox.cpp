/*
 * Shows an HTML document in a frame, scrolls it, follows its links and edits its first run as
 * plain text. New text or a new size just marks the box; Redraw does the layout, reached through
 * PaintIfMarked from Update, Draw and the handlers that need link places or a scroll range. Redraw
 * paints into the box's own bitmap and takes the scroll range from the height that Render returns;
 * Draw copies the bitmap to the back buffer. Editing calls Redraw before ScrollToCaret, because
 * scrolling clamps to the range just computed.
 */
#include "gumps/htmlbox.h"

#include "gumps/button.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "gumps/windowlinks.h"
#include "os/messages.h"
#include "core/browser.h"
#include "core/unavailable.h"
#include "unicode/unitext.h"
#include "core/mainwindow.h"
#include "render/gumpart.h"
#include "render/rle.h"
#include "render/unifont.h"
#include "core/app.h"
#include "world/objmgr.h"

#include <algorithm>
#include <string>

// Shared by all boxes, so text cut in one can be pasted into another.
std::u16string HTMLBox::clipboard;
HTMLBox::Size HTMLBox::lastSize;
HTMLBox::Position HTMLBox::lastPosition;

namespace {


// The width of this art is the strip kept free for the scroll bar. Resize takes it off the text
// and Redraw off the frame, so both must use the same art.
constexpr int kScrollArt = 252;

bool ShiftHeld() { return (os::CurrentKeyMods() & os::kModShift) != 0; }

// Ctrl or Alt held as well makes this false, so in HandleKey such a combination acts as the key
// without Shift. The mouse handlers use ShiftHeld, which ignores the other modifiers.
bool ShiftOnly()
{
    const uint32_t mods = os::CurrentKeyMods();
    return (mods & os::kModShift) && !(mods & (os::kModCtrl | os::kModAlt));
}

} // namespace

// The bitmap starts at one pixel by one and the text rectangle is empty; Resize gives the box its
// real size, so text has no room until it has been called.
HTMLBox::HTMLBox(CGump* parent_, int boxId, int boxStyle, int tab, int addToParent)
    : ChatGumpBase(0, 0, nullptr, nullptr, 1, 1, 1), id(boxId), tabToParent(tab), style(boxStyle)
{
    name = "HTMLBox";
    // Nine consecutive art numbers, row by row from the top left: 0 to 2 are the top, 3 to 5 the
    // left edge, middle and right edge, 6 to 8 the bottom. In the small frame the middle is 3004.
    const int first = (style & (kSmallFrame | kSingleLine)) ? 3000 : 3500;
    for (int i = 0; i < 9; ++i)
        frameArts[i] = first + i;
    AllocFrame(0, 1, 1, "HTMLBox frame0");
    if (!(style & kNoScrollBar))
        scrollBar = new ChatScrollBar(this);
    if (addToParent)
        AddGump(parent_);
}

HTMLBox::~HTMLBox() = default;

// Replaces the document and scrolls back to its top. The range of 100 just stands in until the
// next Redraw measures the text. Pointers taken earlier from Document or RunZero are dangling
// after this call.
void HTMLBox::SetText(const char16_t* text, int defaultTextColour)
{
    m_document = std::make_unique<HTMLDocument>(text, style, defaultTextColour);
    scrollRange = 100;
    scrollOffset = 0;
    if (CGumpManager::IsLive(scrollBar))
        scrollBar->SetPosition(0, scrollRange);
    m_paintMark.Mark();
}

void HTMLBox::Resize(const HTMLBoxPlace& place)
{
    x = place.x;
    y = place.y;
    width = std::clamp(place.width, 1, 4096);
    height = std::clamp(place.height, 1, 4096);
    AllocFrame(0, width, height, "HTMLBox frame0");
    if (style & kNoFrame) {
        m_textRect = {0, 0, width, height};
    } else {
        // The left art's width serves for both sides and the top art's height for both ends. With
        // a box 200 wide, a left edge of 10 and a bar of 15, the text runs from x 10 to 175.
        const int l = GumpArtWidth(frameArts[3]), t = GumpArtHeight(frameArts[1]);
        m_textRect = {l, t, width - l, height - t};
    }
    if (CGumpManager::IsLive(scrollBar)) {
        const int barW = GumpArtWidth(kScrollArt);
        m_textRect.right -= barW;
        scrollBar->Resize(ChatScrollRect{width - barW, 0, height});
    }
    // A box smaller than its frame would give a negative width or height; the rectangle becomes
    // empty instead.
    m_textRect.right = std::max(m_textRect.right, m_textRect.left);
    m_textRect.bottom = std::max(m_textRect.bottom, m_textRect.top);
    m_paintMark.Mark();
}

void HTMLBox::PaintIfMarked()
{
    if (m_paintMark.Take())
        Redraw();
}

void HTMLBox::Update()
{
    PaintIfMarked();
    ChatGumpBase::Update();
}

void HTMLBox::Redraw()
{
    m_paintMark.Clear();
    WindowBitmap* bmp = CurrentBitmap();
    if (!bmp)
        return;
    const Surface s = WindowBitmapSurface(bmp);
    uint16_t* px = WindowBitmapPixels(bmp);
    ClearWindowBitmap(bmp);
    const int barW = CGumpManager::IsLive(scrollBar) ? GumpArtWidth(kScrollArt) : 0;
    if (!(style & kNoFrame)) {
        const Rect clip{0, 0, std::max(0, width - barW), height};
        const int lw = GumpArtWidth(frameArts[0]), th = GumpArtHeight(frameArts[0]);
        const int rw = GumpArtWidth(frameArts[2]), bh = GumpArtHeight(frameArts[6]);
        const int right = clip.right - rw, bottom = height - bh;
        auto tileRow = [&](int art, int y0, int x0, int x1) {
            TileGumpArt(SpanCopy, art, Rect{x0, y0, x1, y0 + 1}, Rect{x0, 0, x1, height}, s);
        };
        auto tileColumn = [&](int art, int x0, int y0, int y1, int x1) {
            TileGumpArt(SpanCopy, art, Rect{x0, y0, x1, y1}, Rect{x0, y0, x1, y1}, s);
        };
        // The middle and the edges are tiled first and the corners drawn over them, so a corner
        // larger than the one that was measured still shows whole within the clip.
        tileColumn(frameArts[4], lw, th, bottom, right);
        tileColumn(frameArts[3], 0, th, bottom, lw);
        tileColumn(frameArts[5], right, th, bottom, clip.right);
        tileRow(frameArts[1], 0, lw, right);
        tileRow(frameArts[7], bottom, lw, right);
        DrawGumpClipped(SpanCopy, frameArts[0], clip, 0, 0, s);
        DrawGumpClipped(SpanCopy, frameArts[2], clip, right, 0, s);
        DrawGumpClipped(SpanCopy, frameArts[6], clip, 0, bottom, s);
        DrawGumpClipped(SpanCopy, frameArts[8], clip, right, bottom, s);
    }
    if (m_document) {
        const int h = m_document->Render(px, bmp->width, bmp->height, &m_textRect, scrollOffset, caret, selectionEnd,
                                         (style & kNoFrame) != 0);
        // The range is the height that does not fit: 500 pixels of content in a text rectangle
        // from 20 to 220 leave 300. Content that fits gives 1, so the bar is not handed an empty
        // range.
        scrollRange = h + m_textRect.top - m_textRect.bottom;
        if (scrollRange <= 0)
            scrollRange = 1;
        if (CGumpManager::IsLive(scrollBar))
            scrollBar->SetPosition(scrollOffset, scrollRange);
    }
}

void HTMLBox::Draw(const Rect& clip)
{
    if (!visible)
        return;
    // Has to come before the blit, which copies whatever the bitmap holds at that moment.
    PaintIfMarked();
    const Rect box = ScreenBox();
    if (!Intersect(box, clip).empty())
        if (WindowBitmap* bmp = CurrentBitmap()) {
            Surface target = CGumpManager::BackBufferSurface();
            if (target.valid()) {
                SetDrawTarget(target);
                BlitBufferClipped(SpanCopyTransparent, WindowBitmapPixels(bmp), clip, bmp->width, bmp->height,
                                  box.left, box.top, target);
            }
        }
    // Children go on top of the box's own picture. A child on page 0 is drawn whichever page is
    // showing.
    for (CGump* c = lastChild; c; c = c->previous)
        if (CGumpManager::IsLive(c) && (c->page == 0 || c->page == page))
            c->Draw(clip);
}

bool HTMLBox::InText(int px, int py) const
{
    return px >= m_textRect.left && px < m_textRect.right && py >= m_textRect.top && py < m_textRect.bottom;
}

// The text that editing works on, or null without a document or runs. The caret and selection are
// indexes into this string, and the pointer is good until SetText replaces the document.
std::u16string* HTMLBox::RunZero()
{
    return m_document && !m_document->runs.empty() ? &m_document->runs[0].text : nullptr;
}

// The initial text counts as a hint to the user: the first click, drag or BeginEdit in an editable
// box wipes it, and clearing the flag first makes sure that later text is kept.
void HTMLBox::EmptyPlaceholder()
{
    if (!placeholder)
        return;
    placeholder = 0;
    if (std::u16string* t = RunZero())
        t->clear();
}

void HTMLBox::TakeFocus()
{
    if (CGumpManager::GetFocusGump() == this)
        return;
    CGumpManager::KillFocusGump();
    CGumpManager::SetFocusGump(this);
}

void HTMLBox::BeginEdit()
{
    EmptyPlaceholder();
    caret = selectionEnd = 0;
    Redraw();
    TakeFocus();
}

// The cases are tried in order and the first two drags end the method: a Shift press starts a
// resize, moveOnDrag starts a move. Otherwise one press may place the caret, report the button and
// go on to the parent as well.
void HTMLBox::OnLButtonDown(int px, int py)
{
    pressX = px;
    pressY = py;
    if (resizeWithShift && ShiftHeld()) {
        resizing = 1;
        return;
    }
    // A press on the box answers a target cursor with the help-queue caller.
    if (CApp::targetCursorUp && CApp::targetCallback && !CApp::targetSuspended)
        if (CObj* caller = CObjectManager::FindObject(HelpQueueCallerSerial()))
            CApp::targetCallback(caller);
    if (moveOnDrag) {
        moving = 1;
        return;
    }
    if (Editable() && InText(px, py) && m_document) {
        EmptyPlaceholder();
        // A negative index means that the point is above the first line or there is no text to
        // edit; the caret then stays where it was.
        const int at = m_document->CharIndexAt(px, py, &m_textRect, scrollOffset);
        if (at >= 0)
            caret = selectionEnd = at;
        Redraw();
        TakeFocus();
    }
    if ((style & kReportPress) && InText(px, py) && parent) {
        pressedButtonId = id;
        parent->pressedButtonId = id;
        parent->HandleButtonPress(this);
    }
    parentPressed = 0;
    if (ChatParentOf(this)) {
        // The parent takes the capture for its drag; the box takes it back
        // and passes the moves on, so that its own release still runs.
        ForwardLButtonDownToParent(this, px, py);
        // The parent's handler may have closed this box, so it is checked before its members are
        // used again.
        if (CGumpManager::IsLive(this) && MouseManager::GetCapture() == parent) {
            parentPressed = 1;
            // Converts the box's own corner to screen coordinates. OnLButtonUp does the same and
            // compares the two to tell whether the parent was dragged.
            pressScreenX = pressScreenY = 0;
            GumpToScreenCoords(&pressScreenX, &pressScreenY);
            MouseManager::SetCapture(this);
        }
    }
}

void HTMLBox::HandleMouseMoveCaptured(int px, int py)
{
    if (parentPressed) {
        // The mouse position is relative to this box; adding the box's place makes it relative to
        // the parent.
        int ox = px + x, oy = py + y;
        if (CGumpManager::IsLive(parent))
            parent->HandleMouseMoveCaptured(ox, oy);
        return;
    }
    // Pressing or releasing Shift in the middle of a drag switches between resizing and moving
    // without a new press.
    const bool shift = ShiftHeld();
    if (resizing && !shift) {
        resizing = 0;
        moving = 1;
    } else if (moving && shift) {
        moving = 0;
        resizing = 1;
    }
    if (moving) {
        MoveGump(px - pressX, py - pressY);
        return;
    }
    if (resizing) {
        const int w = width + px - pressX, h = height + py - pressY;
        // A step below the minimum is dropped with the press point unchanged, so growing resumes
        // once the mouse has come back far enough.
        if (w < kMinResize || h < kMinResize)
            return;
        Resize(HTMLBoxPlace{x, y, w, h});
        // The width already includes this step, so the press point must follow. Pressed at 190 in
        // a box 200 wide, a move to 200 gives 210; without the update, a move to 201 would add 11
        // more instead of 1.
        pressX = px;
        pressY = py;
        lastSize = {w, h};
        return;
    }
    if (!Editable() || !InText(px, py) || !m_document || caret < 0)
        return;
    EmptyPlaceholder();
    const int at = m_document->CharIndexAt(px, py, &m_textRect, scrollOffset);
    if (at >= 0 && at != selectionEnd) {
        selectionEnd = at;
        Redraw();
    }
    TakeFocus();
}

void HTMLBox::OpenLink(const std::u16string& href, int internal)
{
    // Link addresses come from the server: they reach only the launchers of
    // their own kinds, never a shell; the browser takes http and https only.
    // Pages of the GM services are asked of their server and kept for the
    // web page window's Back button.
    if (internal) {
        OpenServicePage(href.c_str());
        return;
    }
    LeaveFullScreen();
    OpenWebBrowser(UnicodeNarrow(href).c_str());
}

void HTMLBox::OnLButtonUp(int px, int py)
{
    PaintIfMarked(); // the links' places and the scroll range
    MouseManager::SetCapture(nullptr);
    if (moving)
        lastPosition = {x, y};
    moving = resizing = 0;
    // A release that ends a drag of the parent follows no link.
    int sx = 0, sy = 0;
    GumpToScreenCoords(&sx, &sy);
    const bool dragged = parentPressed && (sx != pressScreenX || sy != pressScreenY);
    parentPressed = 0;
    if (!dragged && !(style & (kPlainText | kNoLinks)) && m_document) {
        // HitLink answers in two ways: with href filled, hit is the link's internal flag; with
        // href empty, a hit of 0 or more is the scroll position of an anchor in this document.
        std::u16string href;
        const int hit = m_document->HitLink(px, py, &href);
        if (!href.empty()) {
            caret = selectionEnd = -1;
            OpenLink(href, hit);
            Redraw();
        } else if (hit >= 0) {
            // An anchor near the end can lie beyond the last scroll position, hence the limit.
            scrollOffset = std::min(hit, scrollRange);
            if (CGumpManager::IsLive(scrollBar))
                scrollBar->SetPosition(scrollOffset, scrollRange);
            Redraw();
        }
    }
    if (ChatParentOf(this))
        ForwardLButtonUpToParent(this, px, py);
}

void HTMLBox::OnScrollBarMoved(int position, int range, CGump*)
{
    // A waiting layout is done first, since the scaling below needs the range of the current text.
    PaintIfMarked();
    if (range <= 0 || scrollRange <= 0)
        return;
    // Scales from the bar's range to the box's: position 50 of 200 with a scrollRange of 300 gives
    // 75. The product is taken in 64 bits so that it cannot overflow.
    scrollOffset = std::clamp(static_cast<int>(static_cast<long long>(position) * scrollRange / range), 0, scrollRange);
    if (CGumpManager::IsLive(scrollBar))
        scrollBar->SetPosition(scrollOffset, scrollRange);
    Redraw();
}

void HTMLBox::OnScrollStep(int down, CGump*)
{
    PaintIfMarked();
    const int before = scrollOffset;
    scrollOffset = std::clamp(scrollOffset + (down ? 18 : -18), 0, scrollRange);
    // Already at the top or bottom, so the costly layout is spared.
    if (scrollOffset == before)
        return;
    if (CGumpManager::IsLive(scrollBar))
        scrollBar->SetPosition(scrollOffset, scrollRange);
    Redraw();
}

// Scrolls just far enough to show the line of selectionEnd, the end that moves while selecting.
// With the text rectangle ending at 210, no bottom margin and a caret line at 200, 200 + 18 passes
// the edge by 8, so the offset grows by 8.
void HTMLBox::ScrollToCaret()
{
    if (!m_document)
        return;
    PaintIfMarked();
    int cx = 0, cy = 0;
    if (!m_document->CaretPosition(selectionEnd, &cx, &cy, &m_textRect, scrollOffset))
        return;
    if (cy < m_textRect.top)
        scrollOffset -= m_textRect.top - cy;
    else if (cy + 18 + m_document->bottomMargin > m_textRect.bottom)
        scrollOffset += cy + 18 + m_document->bottomMargin - m_textRect.bottom;
    scrollOffset = std::clamp(scrollOffset, 0, scrollRange);
    if (CGumpManager::IsLive(scrollBar))
        scrollBar->SetPosition(scrollOffset, scrollRange);
    Redraw();
}

void HTMLBox::DeleteSelection(bool copy)
{
    std::u16string* t = RunZero();
    if (!t || caret == selectionEnd || caret < 0 || selectionEnd < 0)
        return;
    const int n = static_cast<int>(t->size());
    // The two ends may be in either order and may lie past the text. A caret at 7 and a
    // selectionEnd at 3 delete characters 3 to 6; in a text of 5 characters they delete 3 and 4.
    const int a = std::min({caret, selectionEnd, n}), b = std::min(std::max(caret, selectionEnd), n);
    caret = selectionEnd = a;
    if (copy)
        clipboard = t->substr(static_cast<size_t>(a), static_cast<size_t>(b - a));
    t->erase(static_cast<size_t>(a), static_cast<size_t>(b - a));
    Redraw();
    ScrollToCaret();
}

void HTMLBox::DeleteCharAtCaret()
{
    std::u16string* t = RunZero();
    if (!t || caret < 0 || caret >= static_cast<int>(t->size()))
        return;
    t->erase(static_cast<size_t>(caret), 1);
    selectionEnd = caret;
    Redraw();
    ScrollToCaret();
}

void HTMLBox::InsertText(const std::u16string& text)
{
    std::u16string* t = RunZero();
    if (!Editable() || !t || caret < 0)
        return;
    if (t->size() > static_cast<size_t>((style & kSingleLine) ? kMaxSingleLine : kMaxText))
        return;
    // The caret can be left over from a longer text, and inserting past the end of a string
    // throws.
    caret = std::min(caret, static_cast<int>(t->size()));
    t->insert(static_cast<size_t>(caret), text);
    caret += static_cast<int>(text.size());
    selectionEnd = caret;
    Redraw();
    ScrollToCaret();
}

void HTMLBox::HandleKey(int key)
{
    // Handled before the check for editing, so Escape also drops the focus and caret of a
    // read-only box. An index of -1 means no caret.
    if (key == 27) {
        if (CGumpManager::GetFocusGump() == this)
            CGumpManager::KillFocusGump();
        caret = selectionEnd = -1;
        Redraw();
        return;
    }
    std::u16string* t = RunZero();
    if (!Editable() || !t)
        return;
    const int length = static_cast<int>(t->size());
    const bool shift = ShiftOnly();
    // Redraw comes first because it updates the scroll range that ScrollToCaret clamps to.
    auto moved = [&] {
        Redraw();
        ScrollToCaret();
    };
    switch (key) {
    case 0xE025:
        // With Shift just selectionEnd moves and the caret stays as the fixed end; without it both
        // move together, which drops the selection.
        if (shift)
            selectionEnd = std::max(0, selectionEnd - 1);
        else if (caret >= 1)
            caret = selectionEnd = caret - 1;
        else
            selectionEnd = 0;
        return moved();
    case 0xE027:
        if (shift) {
            if (selectionEnd < length)
                ++selectionEnd;
        } else if (caret < length) {
            caret = selectionEnd = caret + 1;
        } else {
            selectionEnd = caret;
        }
        return moved();
    case 0xE026:
    case 0xE028: {
        if (style & kSingleLine)
            return;
        int cx = 0, cy = 0;
        if (!m_document->CaretPosition(shift ? selectionEnd : caret, &cx, &cy, &m_textRect, scrollOffset))
            return;
        // Aims one pixel inside the line above or below at the same x. Going up from the first
        // line gives -1, and the selection then collapses onto the caret.
        const int at = m_document->CharIndexAt(cx, cy + (key == 0xE026 ? -18 : 18) + 1, &m_textRect, scrollOffset);
        if (shift && at >= 0)
            selectionEnd = at;
        else if (at >= 0 && at <= length)
            caret = selectionEnd = at;
        else
            selectionEnd = caret;
        return moved();
    }
    case 0xE023:
    case 0xE024:
        if (shift)
            selectionEnd = key == 0xE023 ? length : 0;
        else
            caret = selectionEnd = key == 0xE023 ? length : 0;
        return moved();
    case 0xE02E:
        // With Shift the selection is cut to the clipboard, otherwise it is just deleted. Without
        // a selection the character after the caret goes.
        if (caret != selectionEnd)
            DeleteSelection(shift);
        else
            DeleteCharAtCaret();
        return;
    case 0xE02D:
        if (shift) {
            // Deleting first makes the paste replace the selection; the false keeps the clipboard
            // from being overwritten by the deleted text.
            DeleteSelection(false);
            if (!clipboard.empty())
                InsertText(clipboard);
        }
        return;
    case 8:
        if (caret != selectionEnd) {
            DeleteSelection(false);
        } else if (caret > 0 && caret <= length) {
            t->erase(static_cast<size_t>(caret - 1), 1);
            caret = selectionEnd = caret - 1;
            moved();
        }
        return;
    case 9:
        if (tabToParent && parent) {
            parent->OnTab();
        } else {
            DeleteSelection(false);
            InsertText(u"    ");
        }
        return;
    case 13:
        if (style & kSingleLine)
            return;
        DeleteSelection(false);
        InsertText(u"\n");
        return;
    default:
        // Control codes and characters the font cannot show are ignored before the selection is
        // touched.
        if (key < 32 || key > 0xFFFF || !UnicodeHasGlyph(key))
            return;
        DeleteSelection(false);
        InsertText(std::u16string(1, static_cast<char16_t>(key)));
        return;
    }
}
