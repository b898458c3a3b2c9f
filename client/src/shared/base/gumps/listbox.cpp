/*
 * Grows a pop-up list item by item, repaints it as the pointer moves and copies the picked row
 * into an input control. AddItem settles size and position, and Bitmap reallocates the frame when
 * the size no longer matches. Pointer moves set hotRow, which painting and Choose both read, and
 * then call Redraw, where -1 means the whole list. Mouse ticks scroll by shifting firstShown,
 * while row numbers stay absolute indexes into keys and texts. The plain list finishes on the
 * button release, the framed one on the press.
 */
#include "gumps/listbox.h"

#include "gumps/controlbase.h"
#include "gumps/frames.h"
#include "gumps/gumpmgr.h"
#include "gumps/inputcontrol.h"
#include "gumps/mouse.h"
#include "render/font.h"
#include "render/gumpart.h"
#include "render/rle.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kShadeCaps = 5109;
constexpr int kUpArrow = 2435, kDownArrow = 2437;

// Measured on one fixed sample, so all rows of a font share a baseline whatever letters their
// texts hold.
int Baseline(int font)
{
    int b = 0;
    FontManager::CalcInfo(font, "Aq", nullptr, nullptr, &b);
    return b;
}

} // namespace

CListBoxControlGump::CListBoxControlGump(int x_, int y_, int art, int, int, int font_, int hue_, int visibleRows_)
    : CGump(x_, y_, nullptr, nullptr, 1, 0, 0)
{
    name = "ListBoxControl gump";
    listArt = art;
    artId = art;
    width = GumpArtWidth(art);
    // Only the top and bottom pieces count here; AddItem adds the rows between them.
    height = GumpArtHeight(art) + GumpArtHeight(art + 4);
    stride = width;
    visible = 0;
    font = static_cast<uint16_t>(font_);
    hue = static_cast<uint16_t>(hue_);
    visibleRows = visibleRows_;
    scrolling = visibleRows_ != 0;
}

// The unnamed bool only tells this overload from the other one. scrolling keeps its default 0
// here, even when visibleRows is set.
CListBoxControlGump::CListBoxControlGump(int x_, int y_, int art, int w, int h, int font_, int hue_, int visibleRows_,
                                         bool)
    : CGump(x_, y_, nullptr, nullptr, 1, w, h)
{
    name = "ListBoxControl gump";
    listArt = art;
    artId = art;
    visible = 0;
    font = static_cast<uint16_t>(font_);
    hue = static_cast<uint16_t>(hue_);
    visibleRows = visibleRows_;
}

WindowBitmap* CListBoxControlGump::Bitmap()
{
    WindowBitmap* bmp = CurrentBitmap();
    if (!bmp || bmp->width != width || bmp->height != height)
        bmp = AllocFrame(0, std::max(width, 1), std::max(height, 1), "listboxctrl frame0");
    return bmp;
}

int CListBoxControlGump::RowsTop() const { return GumpArtHeight(listArt); }
int CListBoxControlGump::BottomPieceHeight() const { return GumpArtHeight(listArt + 4); }

// With 8 items and 5 visible rows this holds up to firstShown 2 (7 < 8) and fails at 3, which is
// where scrolling down stops.
bool CListBoxControlGump::RowsBelow() const { return scrolling && firstShown + visibleRows < count; }

void CListBoxControlGump::AddItem(int key, const char* t)
{
    if (count >= kMaxItems)
        return;
    keys[count] = key;
    // Text beyond 40 characters is cut to fit the fixed buffer, and a null text becomes an empty
    // row.
    std::snprintf(texts[count], sizeof texts[count], "%s", t ? t : "");
    ++count;
    // A scrolling list stops growing once visibleRows rows are in; later items are reached by
    // scrolling.
    if (!scrolling || count <= visibleRows)
        height += kRowHeight;
    if (y + height > 480)
        y = 480 - height;
    if (scrolling && y + height > kScrollingBottom)
        y = kScrollingBottom - height;
    // Clamped last, so a list taller than the screen keeps its top visible and runs off the bottom
    // instead.
    y = std::max(y, 0);
    int w = 0;
    FontManager::CalcInfo(font, texts[count - 1], &w, nullptr, nullptr);
    // Twelve pixels stay free for margins. A 110-pixel text in a list 100 wide makes it 122 wide
    // and moves x left by 11, so the list stays centred where it was.
    if (w > width - 12) {
        const int grow = w + 12 - width;
        width = w + 12;
        x -= grow / 2;
    }
}

void CListBoxControlGump::DrawRow(WindowBitmap* bmp, int row, int textX, int y0, int baseline)
{
    const int i = row - (scrolling ? firstShown : 0);
    const int top = y0 + i * kRowHeight;
    const Surface dest = WindowBitmapSurface(bmp);
    const int o = textX - 6;
    // The shade goes down before the text, otherwise it would cover the letters.
    if (row == hotRow)
        ShadeRect(o + 6, top, width - 2 * (o + 6), kShadeCaps, bmp);
    FontManager::DrawStringBufEllips(textX, top + baseline + 1, font, hue, texts[row], dest,
                                     {textX, top, width - textX, top + kRowHeight});
}

void CListBoxControlGump::Redraw(int row)
{
    WindowBitmap* bmp = Bitmap();
    if (!bmp)
        return;
    const Surface dest = WindowBitmapSurface(bmp);
    // Half the width gained over the top piece, rounded up: a list 122 wide on art 100 wide gives
    // (22 + 1) / 2 = 11, so texts start at 17.
    const int o = GumpArtWidth(listArt + 1) < width ? (width - GumpArtWidth(listArt) + 1) / 2 : 0;
    const int textX = o + 6, y0 = RowsTop(), b = Baseline(font);
    const int firstRow = scrolling ? firstShown : 0;
    const int lastRow = scrolling ? std::min(count, firstShown + visibleRows) : count;
    if (row < 0) {
        ClearWindowBitmap(bmp);
        DrawStretchedGumpV(listArt, 3, bmp, 0, 0);
        for (int r = firstRow; r < lastRow; ++r)
            DrawRow(bmp, r, textX, y0, b);
    } else if (row >= firstRow && row < lastRow) {
        // Repaint the middle pieces behind this row only.
        const int top = y0 + (row - firstRow) * kRowHeight;
        // The band stops above the bottom piece, so clearing it cannot wipe that art.
        const Rect band{0, top, width, std::min(top + kRowHeight, height - BottomPieceHeight())};
        uint16_t* px = WindowBitmapPixels(bmp);
        for (int yy = std::max(band.top, 0); yy < band.bottom; ++yy)
            std::memset(px + static_cast<size_t>(yy) * bmp->width, 0, static_cast<size_t>(bmp->width) * 2);
        // Tiling restarts from the same point for each row, so a piece lands at the same height
        // whichever row is repainted.
        int yy = y0 - 1;
        for (int k = 0; yy < band.bottom; ++k) {
            const int piece = listArt + 1 + k % 3;
            const int h = GumpArtHeight(piece);
            // A piece without height would never advance yy, and the loop would not end.
            if (h <= 0)
                break;
            if (yy + h > band.top) {
                const int w = GumpArtWidth(piece);
                const int px0 = w < GumpArtWidth(listArt) ? (GumpArtWidth(listArt) - w) / 2 : 0;
                DrawGumpClipped(SpanCopyTransparent, piece, band, px0, yy, dest);
            }
            yy += h;
        }
        DrawRow(bmp, row, textX, y0, b);
    }
    // Drawn after either branch, because repainting a row also wipes an arrow lying over it.
    if (scrolling) {
        if (firstShown > 0)
            DrawGump(SpanCopyTransparent, kUpArrow, width - 12 - GumpArtWidth(kUpArrow), y0, dest);
        if (RowsBelow())
            DrawGump(SpanCopyTransparent, kDownArrow, width - 12 - GumpArtWidth(kDownArrow),
                     height - BottomPieceHeight() - GumpArtHeight(kDownArrow), dest);
    }
}

bool CListBoxControlGump::HitTest(int px, int py) { return HitTestFrameBox(this, px, py); }

void CListBoxControlGump::HandleMouseMoveCaptured(int px, int py)
{
    const int y0 = RowsTop();
    int hot = -1;
    if (px >= 0 && px < width && py >= y0 && py < height - BottomPieceHeight()) {
        // With rows starting at 20, firstShown 3 and the pointer at 50, (50 - 20) / 14 = 2 gives
        // row 5.
        hot = (scrolling ? firstShown : 0) + (py - y0) / kRowHeight;
        if (hot >= count)
            hot = -1; // below the last item
    }
    if (hot != hotRow) {
        const int old = hotRow;
        // Set before both repaints, so the old row is drawn without its shade. If either row is
        // -1, that call repaints the whole list.
        hotRow = hot;
        Redraw(old);
        Redraw(hot);
    }
}

void CListBoxControlGump::HandleMouseTick()
{
    if (!scrolling)
        return;
    int px = 0, py = 0;
    MouseManager::GetCursorPos(&px, &py);
    ScreenToGumpCoords(&px, &py);
    // Scrolls one row per tick while the pointer is above or below the list, and stops at either
    // end.
    if (py < 0 && firstShown > 0)
        --firstShown;
    else if (py > height && RowsBelow())
        ++firstShown;
    else
        return;
    Redraw(-1);
}

// The control may have gone while the list was open, so it is checked before use. Key and text are
// both set before the parent is told, so its handler finds the new choice in place.
void CListBoxControlGump::Choose(bool onlyWhenDifferent)
{
    if (hotRow < 0 || hotRow >= count || !inputControl || !CGumpManager::IsLive(inputControl))
        return;
    if (onlyWhenDifferent && keys[hotRow] == inputControl->number)
        return;
    inputControl->number = keys[hotRow];
    inputControl->SetText(texts[hotRow]);
    inputControl->Redraw();
    if (inputControl->parent)
        inputControl->parent->OnChildChanged(inputControl);
}

void CListBoxControlGump::OnLButtonUp(int px, int py)
{
    // The row under the release, even when no update has tracked it yet.
    HandleMouseMoveCaptured(px, py);
    // Capture is given up before the delete, so the mouse manager is not left holding a deleted
    // gump.
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    Choose(false);
    delete this;
}

// ---- framed ----

CFramedListBoxControlGump::CFramedListBoxControlGump(int x_, int y_, int art, int w, int h, int, int font_, int hue_,
                                                     int visibleRows_)
    : CListBoxControlGump(x_, y_, art, w, h, font_, hue_, visibleRows_, true)
{
}

void CFramedListBoxControlGump::Redraw(int row)
{
    WindowBitmap* bmp = Bitmap();
    if (!bmp)
        return;
    const Surface dest = WindowBitmapSurface(bmp);
    const Rect all{0, 0, width, height};
    const int b = Baseline(font);
    if (row < 0) {
        ClearWindowBitmap(bmp);
        DrawNinePieceFrame(listArt, bmp, 0);
        for (int i = 0; i < count; ++i)
            FontManager::DrawStringBufEllips(0, i * kRowHeight + b + 1, font, hue, texts[i], dest, all);
    } else if (row < count) {
        // No background is cleared: the same letters are drawn over themselves in the other hue.
        // That works only while text and position stay unchanged.
        FontManager::DrawStringBufEllips(0, row * kRowHeight + b + 1, font, row == hotRow ? kHotHue : hue,
                                         texts[row], dest, all);
    }
}

void CFramedListBoxControlGump::HandleMouseMoveCaptured(int px, int py)
{
    int hot = -1;
    // Below the last text the last row is taken: with 4 items, a pointer at 70 gives 5, cut to 3.
    if (px >= 0 && px < width && py >= 0 && py < height && count > 0)
        hot = std::min(firstShown + py / kRowHeight, count - 1);
    if (hot != hotRow) {
        const int old = hotRow;
        hotRow = hot;
        Redraw(old);
        Redraw(hot);
    }
}

void CFramedListBoxControlGump::OnLButtonDown(int px, int py)
{
    // The row under the press, even when no update has tracked it yet.
    HandleMouseMoveCaptured(px, py);
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    Choose(true);
    delete this;
}

// Left empty so that a release does not reach the base version, which would choose a row and
// delete the list.
void CFramedListBoxControlGump::OnLButtonUp(int, int) {}
