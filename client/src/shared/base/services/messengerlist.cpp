/*
 * Places, frames and scrolls a list box inside an HTMLGump page, and gives its rows a position and
 * a bitmap to draw text into. PlaceBox fixes the inner area first, because SetContentLines
 * subtracts that area's height to get the scroll range. The scroll handlers change scrollOffset
 * within that range, move the bar to match and call the derived class's Redraw, which makes the
 * visible rows anew. RenderRowText then puts a row's text into the bitmap PlaceRow returned.
 */
#include "services/messengerlist.h"

#include "gumps/gumpmgr.h"
#include "gumps/htmldoc.h"
#include "render/gumpart.h"
#include "render/rle.h"
#include "render/surface.h"
#include "services/htmlgump.h"

#include <algorithm>
#include <vector>

MessengerListBox::MessengerListBox(HTMLGump* page_, const char* name_)
    : ChatGumpBase(0, 0, nullptr, nullptr, 1, 1, 1), page(page_)
{
    name = name_;
    AddGump(page_);
    scrollBar = new ChatScrollBar(this);
}

void MessengerListBox::PlaceBox(const Rect& r)
{
    x = r.left;
    y = r.top;
    width = stride = std::max(r.right - r.left, 1);
    height = std::max(r.bottom - r.top, 1);
    const int barW = scrollBar ? scrollBar->width : 0;
    // The inner area is in the box's own coordinates. With 10-pixel corner arts and a 15-pixel
    // bar, a box 200 wide gets inner.left 10 and inner.right 200 - 10 - 15 = 175, and the bar
    // starts there.
    inner = {GumpArtWidth(3500), GumpArtHeight(3500), width - GumpArtWidth(3502) - barW, height - GumpArtHeight(3506)};
    if (scrollBar)
        scrollBar->Resize({inner.right, inner.top, inner.bottom - inner.top});
}

void MessengerListBox::DrawFrame(const Surface& s)
{
    const int w = width, h = height;
    const int cw = GumpArtWidth(3500), ch = GumpArtHeight(3500);
    const int rw = GumpArtWidth(3502), bh = GumpArtHeight(3506);
    // The bottom and right edges step as the top and left ones do.
    const int edgeW = std::max(GumpArtWidth(3501), 1), edgeH = std::max(GumpArtHeight(3503), 1);
    TileGumpArt(SpanCopy, 3504, Rect{cw, ch, w - rw, h - bh}, Rect{cw, ch, w - rw, h - bh}, s);
    TileGumpArt(SpanCopy, 3501, Rect{cw, 0, w - rw, 1}, Rect{cw, 0, w - rw, ch}, s, edgeW);
    TileGumpArt(SpanCopy, 3507, Rect{cw, h - bh, w - rw, h - bh + 1}, Rect{cw, h - bh, w - rw, h}, s, edgeW);
    TileGumpArt(SpanCopy, 3503, Rect{0, ch, 1, h - bh}, Rect{0, ch, cw, h - bh}, s, 0, edgeH);
    TileGumpArt(SpanCopy, 3505, Rect{w - rw, ch, w - rw + 1, h - bh}, Rect{w - rw, ch, w, h - bh}, s, 0, edgeH);
    const Rect all{0, 0, w, h};
    // The corners are drawn last, so they cover the ends of the edges wherever a corner art is
    // larger than the strip left for it.
    DrawGumpClipped(SpanCopy, 3500, all, 0, 0, s);
    DrawGumpClipped(SpanCopy, 3502, all, w - rw, 0, s);
    DrawGumpClipped(SpanCopy, 3506, all, 0, h - bh, s);
    DrawGumpClipped(SpanCopy, 3508, all, w - rw, h - bh, s);
}

void MessengerListBox::DeleteRows()
{
    for (CGump* c = firstChild; c;) {
        // The next sibling is read before the delete, since c must not be touched afterwards.
        CGump* n = c->next;
        if (c != scrollBar)
            delete c;
        c = n;
    }
}

void MessengerListBox::SetContentLines(int lines)
{
    // This is the scroll range, not the full height of the rows: what does not fit inside, plus
    // one spare row, rounded up to whole rows. Ten lines in an inner height of 100 give 180 - 100
    // + 18 = 98, rounded to 108. When everything fits the result is zero or negative, and 1 is
    // stored instead so that the value stays positive.
    int h = kRowHeight * lines + inner.top - inner.bottom + kRowHeight;
    h = (h + kRowHeight - 1) / kRowHeight * kRowHeight;
    contentHeight = h > 0 ? h : 1;
}

void MessengerListBox::OnScrollBarMoved(int position, int extent, CGump*)
{
    if (extent <= 0)
        return;
    // The product is taken in 64 bits so that it cannot overflow, then cut down to a whole row.
    // Position 40 of extent 100 with a content height of 108 gives 43, which becomes 36.
    scrollOffset = static_cast<int>(static_cast<long long>(position) * contentHeight / extent);
    scrollOffset = std::clamp(scrollOffset / kRowHeight * kRowHeight, 0, contentHeight);
    if (scrollBar)
        scrollBar->SetPosition(scrollOffset, contentHeight);
    Redraw();
}

void MessengerListBox::OnScrollStep(int direction, CGump*)
{
    scrollOffset = std::clamp(scrollOffset + (direction ? kRowHeight : -kRowHeight), 0, contentHeight);
    if (scrollBar)
        scrollBar->SetPosition(scrollOffset, contentHeight);
    Redraw();
}

void MessengerListBox::OnLButtonDown(int px, int py) { ForwardLButtonDownToParent(this, px, py); }

void MessengerListBox::HandleKey(int key)
{
    // Escape gives up the keyboard focus only when the box itself holds it.
    if (key == 27 && CGumpManager::focusGump == this)
        CGumpManager::KillFocusGump();
}

MessengerRowGump::MessengerRowGump(MessengerListBox* box, const char* name_)
    : ChatGumpBase(0, 0, nullptr, nullptr, 1, 1, 1)
{
    name = name_;
    AddGump(box);
}

WindowBitmap* MessengerRowGump::PlaceRow(const Rect& row, const char* label)
{
    x = row.left;
    y = row.top;
    width = stride = std::max(row.right - row.left, 1);
    height = std::max(row.bottom - row.top, 1);
    return AllocFrame(0, width, height, label);
}

void RenderRowText(WindowBitmap* bmp, const std::u16string& text, int style, int x, int y, int w, int h)
{
    if (!bmp || w <= 0 || h <= 0 || text.empty())
        return;
    // The text is drawn into a zeroed buffer of its own, so pixels still 0 afterwards count as
    // transparent and leave the bitmap as it was.
    std::vector<uint16_t> buf(static_cast<size_t>(w) * h, 0);
    HTMLDocument doc(text.c_str(), style, 1);
    doc.Render(buf.data(), w, h, nullptr, 0, -1, -1, false);
    uint16_t* px = WindowBitmapPixels(bmp);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            // Each pixel is checked against the bitmap, so a text box reaching past any edge is
            // clipped and not written outside the pixel array.
            const int bx = x + c, by = y + r;
            const uint16_t v = buf[static_cast<size_t>(r) * w + c];
            if (v && bx >= 0 && by >= 0 && bx < bmp->width && by < bmp->height)
                px[static_cast<size_t>(by) * bmp->width + bx] = v;
        }
}
