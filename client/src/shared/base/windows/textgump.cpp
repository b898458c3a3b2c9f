/*
 * Shows the journal as a scrolling window that refreshes while lines arrive. The view position is
 * a pair: firstShown, the top line, and offset, the pixels of that line hidden above the text
 * area. The arrows, thumb and track presses change the pair and set the hold toggle; while it is
 * off, each journal change moves the view back to the newest lines. Most paths then call
 * PlaceThumb and DrawLines, in which LineHeight is the shared measure. Layout must run before any
 * measuring, because it sets the text edges that lines wrap at.
 */
#include "windows/textgump.h"

#include "gumps/resizehandle.h"

#include "gumps/button.h"
#include "gumps/columnpress.h"
#include "gumps/frames.h"
#include "gumps/thumb.h"
#include "gumps/tooltip.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "report/report.h"
#include "render/font.h"
#include "render/gumpart.h"
#include "render/hue.h"
#include "render/rle.h"
#include "render/unifont.h"

#include <algorithm>

CTextGump::CTextGump(int x_, int y_) : CGump(x_, y_, nullptr, nullptr, 2, 0, 0)
{
    name = "text gump";
    artId = -1; // hit by the picture, not by the art
    int w = 0, h = 0;
    GetGumpSize(kArt, &w, &h);
    // Rounded up to a multiple of 8, so 273 becomes 280.
    width = (w + 7) & ~7;
    GetGumpSize(kMinimizedArt, &minimizedWidth, &minimizedHeight);
    if (WindowBitmap* small = AllocFrame(1, std::max(minimizedWidth, 1), std::max(minimizedHeight, 1), "text frame1"))
        DrawGump(SpanCopy, kMinimizedArt, 0, 0, WindowBitmapSurface(small));
    // Layout comes first, since the two calls after it need the text edges and frame 0. The thumb
    // and buttons follow because their places depend on the height set here.
    Layout(300);
    RecalcFirstLine();
    DrawLines();
    TextManager::AddView(this);

    const int H = GumpArtHeight(2094);
    thumb = new CThumbGump(256, 72, 1, height - H - 56, this, 31);
    thumb->AddGump(this);
    PlaceThumb();
    (new CButtonGump(137, 0, 0, CButtonGump::kPush, 0, [](CGump* g) { g->Minimize(); }, 2093, 2093, 0))->AddGump(this);
    (new CResizeHandleGump(137, height - H - 3, 2094, 2095, BeginResizeTextWindow))->AddGump(this);
    holdButton = new CButtonGump(233, height - H - 52, 0, CButtonGump::kToggle, 0, JournalHoldChanged, 0, 2092, 0);
    holdButton->AddGump(this);
    (new CButtonGump(249, 56, 0, CButtonGump::kAutoRepeat, 0, JournalScrollUp, 2084, 2084, 0))->AddGump(this);
    (new CButtonGump(249, height - H - 52, 0, CButtonGump::kAutoRepeat, 0, JournalScrollDown, 2085, 2085, 0))
        ->AddGump(this);
}

CTextGump::~CTextGump()
{
    KSReport::trace("CTextGump::~CTextGump()\n");
    TextManager::RemoveView(this);
}

// Derives the text edges from width, which the caller must have set, and allocates frame 0 in the
// new size. At 280 by 300 textRight is 231, textBottom is 222 and lines wrap at 231 - 38 + 1 = 194
// pixels.
void CTextGump::Layout(int newHeight)
{
    height = std::max(newHeight, 1);
    stride = width;
    textRight = width - 49;
    if (textRight % 2 == 0)
        textRight = width - 50;
    textBottom = height - 78;
    AllocFrame(0, std::max(width, 1), height, "text frame0");
}

int CTextGump::LineHeight(const JournalLine& line) const
{
    const int wrap = textRight - textLeft + 1;
    int w = 0, h = 0, b = 0;
    if (line.unicode) {
        h = 18;
        if (UnicodeFontsLoaded())
            UnicodeCalcInfoWrapped(line.utext.c_str(), wrap, &w, &h, &b);
    } else {
        FontManager::CalcInfoWrap(9, line.text.c_str(), wrap, &w, &h, &b, 2);
    }
    // At least one pixel, so that each line counts in the sums and the scrolling.
    return std::max(h, 1);
}

void CTextGump::RecalcFirstLine()
{
    JournalLine* line = TextManager::lastLine;
    firstShown = line;
    offset = 0;
    if (!line)
        return;
    offset = LineHeight(*line) - 1;
    int room = textBottom - textTop - 4;
    // The guard bounds the walk by the journal's line limit.
    for (int guard = 0; guard <= TextManager::kMaxLines; ++guard) {
        const int c = offset;
        if (room >= c + 1) {
            JournalLine* older = firstShown->previous;
            if (!older) {
                // The whole journal fits, so the text starts at the top with the oldest line.
                offset = 0;
                return;
            }
            firstShown = older;
            offset = LineHeight(*older) - 1;
            room -= c + 1;
        } else {
            offset = room < c ? c - room : 0;
            return;
        }
    }
}

void CTextGump::DrawLines()
{
    WindowBitmap* bmp = frames ? frames[0].pBMP : nullptr;
    if (!bmp)
        return;
    ClearWindowBitmap(bmp);
    const int top = GumpArtHeight(2093);
    DrawStretchedGumpV(kArt, 2, bmp, top > 0 ? top - 1 : 0, GumpArtHeight(2094));
    const Surface dest = WindowBitmapSurface(bmp);
    // The title and the rules above and below the text.
    DrawGump(SpanCopyTransparent, kTitleArt, 111, top + 10, dest);
    DrawGump(SpanCopyTransparent, kRuleArt, 30, top + 34, dest);
    DrawGump(SpanCopyTransparent, kRuleArt, 31, height - GumpArtHeight(2094) - 48, dest);
    const Rect area{textLeft, textTop, textRight + 1, textBottom};
    const int wrap = textRight - textLeft + 1;
    // The first line starts above the text area by its hidden pixels, and the clip rectangle cuts
    // them off.
    int y = textTop - offset;
    for (JournalLine* line = firstShown; line && y < textBottom; line = line->next) {
        if (line->unicode) {
            if (UnicodeFontsLoaded()) {
                const uint16_t colour = HueManager::RampOf(line->hue)[30];
                UnicodeDrawText(dest, wrap, line->utext.c_str(), textLeft, y, colour, area, false);
            }
        } else {
            FontManager::DrawstringBuf(textLeft, y, 9, line->hue, line->text.c_str(), wrap, dest, area, 2, 0, false);
        }
        y += LineHeight(*line);
    }
}

// Frame 1 of the toggle is its held state. Without the button, as during construction, the view
// counts as not held.
bool CTextGump::Held() const { return holdButton && holdButton->currentFrame == 1; }

void CTextGump::SetHeld()
{
    if (holdButton)
        holdButton->currentFrame = 1;
}

void CTextGump::PlaceThumb()
{
    if (!thumb)
        return;
    int above = 0, total = 0;
    bool passed = false;
    for (JournalLine* line = TextManager::lineList; line; line = line->next) {
        // The flag is set before the height is added, so the first shown line itself is not
        // counted as above; only its hidden pixels are, through offset below.
        if (line == firstShown)
            passed = true;
        const int h = LineHeight(*line);
        if (!passed)
            above += h;
        total += h;
    }
    if (!total || !firstShown) {
        thumb->y = thumb->lowY;
        return;
    }
    above += offset;
    // The thumb stands at the share of the journal's pixels above the view. With 100 thumb
    // positions and 450 of 900 pixels above, it is 50 below lowY. The product is made in 64 bits
    // so that a long journal does not overflow it.
    thumb->y = std::clamp(thumb->lowY + static_cast<int>(static_cast<int64_t>(thumb->highY - thumb->lowY + 1) * above /
                                                         total),
                          thumb->lowY, thumb->highY);
}

void CTextGump::OnJournalChanged()
{
    if (!Held())
        RecalcFirstLine();
    PlaceThumb();
    DrawLines();
}

void JournalScrollDown(CGump* g)
{
    if (!g || !g->IsTextGump())
        return;
    auto* w = static_cast<CTextGump*>(g);
    w->SetHeld();
    if (JournalLine* line = w->firstShown) {
        w->offset += CTextGump::kStep;
        const int h = w->LineHeight(*line);
        // Passing the end of a line carries the rest into the next one: at height 18, offset 15
        // becomes 21, then 3 in the next line. On the last line the offset stops at h - 1, leaving
        // one pixel row in view.
        if (w->offset >= h) {
            if (line->next) {
                w->firstShown = line->next;
                w->offset -= h;
            } else {
                w->offset = h - 1;
            }
        }
    }
    w->PlaceThumb();
    w->DrawLines();
}

void JournalScrollUp(CGump* g)
{
    if (!g || !g->IsTextGump())
        return;
    auto* w = static_cast<CTextGump*>(g);
    w->SetHeld();
    JournalLine* line = w->firstShown;
    if (!line)
        return;
    w->offset -= CTextGump::kStep;
    if (w->offset < 0) {
        if (line->previous) {
            w->firstShown = line->previous;
            // The reverse carry: offset 3 becomes -3, and adding the previous line's height of 18
            // gives 15.
            w->offset += w->LineHeight(*line->previous);
        } else {
            w->offset = 0;
        }
    }
    w->PlaceThumb();
    w->DrawLines();
}

void JournalHoldChanged(CGump* g)
{
    if (!g || !g->IsTextGump())
        return;
    auto* w = static_cast<CTextGump*>(g);
    // Only releasing the toggle moves the view; setting it leaves the lines where they are.
    if (w->Held())
        return;
    w->RecalcFirstLine();
    w->PlaceThumb();
    w->DrawLines();
}

// Turns a thumb position into a line and offset. It does not call PlaceThumb, since the thumb
// already stands where the position was taken from.
void CTextGump::OnScroll(int position, int extent, CGump*)
{
    SetHeld();
    if (position <= 1 || !TextManager::lastLine) {
        firstShown = TextManager::lineList;
        offset = 0;
    } else if (position >= extent) {
        firstShown = TextManager::lastLine;
        offset = LineHeight(*firstShown) - 1;
    } else {
        int64_t total = 0;
        for (JournalLine* line = TextManager::lineList; line; line = line->next)
            total += LineHeight(*line);
        // The position becomes a pixel distance into the journal, and the loop takes whole lines
        // off it. With ten lines of 18, position 50 of 90 gives t = 100: five lines use 90, and
        // the sixth is shown with offset 10.
        int64_t t = extent > 0 ? position * total / extent : 0;
        firstShown = TextManager::lineList;
        offset = 0;
        for (JournalLine* line = TextManager::lineList; line && t > 0; line = line->next) {
            const int h = LineHeight(*line);
            firstShown = line;
            if (t < h) {
                offset = static_cast<int>(t);
                break;
            }
            t -= h;
            offset = 0;
            if (line->next)
                firstShown = line->next;
        }
    }
    DrawLines();
}

bool CTextGump::InScrollColumn(int px, int py) const
{
    // The column starts just right of the text: at width 280 it covers x 232 to 255, while
    // textRight is 231.
    return px >= width - 48 && px <= width - 25 && py >= textTop && py <= textBottom;
}

void CTextGump::TrackPress(int px, int py)
{
    if (!InScrollColumn(px, py) || !firstShown || !thumb)
        return;
    SetHeld();
    // The thumb's top is compared with a point 8 pixels above the press, so the thumb comes to
    // rest around the pointer.
    const int p = py - 8;
    if (p < thumb->y) {
        for (int i = 0; i < kTrackLines; ++i) {
            if (!firstShown->previous) {
                offset = 0;
                break;
            }
            firstShown = firstShown->previous;
        }
        PlaceThumb();
        // Still at or below the press point, so the page step stands and a further tick may take
        // another.
        if (thumb->y >= p && thumb->y >= thumb->lowY) {
            DrawLines();
            return;
        }
    } else {
        for (int i = 0; i < kTrackLines; ++i) {
            if (!firstShown->next) {
                offset = LineHeight(*firstShown) - 1;
                break;
            }
            firstShown = firstShown->next;
        }
        PlaceThumb();
        if (p >= thumb->y) {
            DrawLines();
            return;
        }
    }
    // The view went past the press point: the thumb stops there.
    thumb->y = std::clamp(p, thumb->lowY, thumb->highY);
    // The view is set from the clamped thumb, so a held press settles at the point instead of
    // jumping back and forth across it.
    OnScroll(thumb->y - thumb->lowY, thumb->highY - thumb->lowY, thumb);
}

void CTextGump::Draw(const Rect& clip) { DrawMinimizable(clip); }

// Or a child, such as the minimize button over the frame's top edge.
bool CTextGump::HitTest(int px, int py) { return HitTestMinimizableFrame(px, py); }

void CTextGump::OnLButtonDown(int px, int py)
{
    BringToFront(0);
    BeginColumnPress(*this, px, py);
}

void CTextGump::HandleMouseTick()
{
    if (ColumnPressTick(*this))
        TrackPress(dragAnchorX, dragAnchorY);
}

void CTextGump::HandleMouseMoveCaptured(int px, int py) { ColumnPressMove(*this, px, py); }

void CTextGump::OnLButtonUp(int, int)
{
    // EndColumnPress stands first so that the press is ended even when the window is not
    // minimized.
    if (EndColumnPress(*this) && minimized)
        Restore();
}

void CTextGump::OnRButtonUp(int, int)
{
    // The capture is given up before the delete, so that it does not go on naming a deleted
    // window. Nothing may touch the window after that.
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    delete this;
}

void CTextGump::OnResize(int newWidth, int newHeight, int)
{
    const int oldWidth = width, oldHeight = height;
    const int w = (std::max(newWidth, 1) + 7) & ~7;
    const int h = std::max(newHeight, kMinimumHeight);
    const int dw = w - oldWidth, dh = h - oldHeight;
    // Children move with the edge they belong to. The thumb's lowY stays and highY shifts, so its
    // track grows with the window. Other children move only if they lie past the old middle: at
    // height 300 the up arrow at y 56 stays.
    for (CGump* c = firstChild; c; c = c->next) {
        if (c == thumb) {
            thumb->x += dw;
            thumb->lowX += dw;
            thumb->highX += dw;
            thumb->highY += dh;
        } else if (c == holdButton) {
            c->x += dw;
            c->y += dh;
        } else {
            if (c->x > oldWidth / 2)
                c->x += dw;
            if (c->y > oldHeight / 2)
                c->y += dh;
        }
    }
    width = w;
    if (backgroundPixels) {
        MemoryManager::FreeMem(backgroundPixels, "gump background");
        backgroundPixels = nullptr;
    }
    // Layout reads width, so width is set first. A new width can change how lines wrap, hence the
    // view, thumb and picture are worked out again afterwards.
    Layout(h);
    if (!Held())
        RecalcFirstLine();
    PlaceThumb();
    DrawLines();
}
