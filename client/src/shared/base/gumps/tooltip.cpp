/*
 * Builds tooltip boxes, runs the outline shown while a window is resized, and records which cells
 * hold minimised gumps. A tooltip measures its text, picks a wrap width, paints frame and text
 * into one bitmap, and deletes itself when the mouse leaves. A resize starts in a BeginResize
 * function, follows the mouse through the capture, and on release hands the size to the target
 * window before the outline deletes itself. The text hooks and the cell list are shared state that
 * outlives the gumps.
 */
#include "gumps/tooltip.h"

#include "gumps/bark.h"
#include "gumps/dumbgump.h"
#include "gumps/mouse.h"
#include "core/config.h"
#include "core/display.h"
#include "core/memory.h"
#include "core/mainwindow.h"
#include "gumps/gumpmgr.h"
#include "render/gumpart.h"
#include "render/graphic.h"
#include "render/rle.h"
#include "core/app.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

TooltipTextRenderer g_text;

int TextLength(const uint16_t* t)
{
    int n = 0;
    while (t && t[n] && n < 4096)
        ++n;
    return n;
}

// Without a measure hook, 25 characters at wrap 80 make 10 per line, so 3 lines and 80 x 36
// pixels. Empty or null text still counts as one line, 0 x 12.
void Measure(int font, const uint16_t* text, int wrap, int* w, int* h)
{
    if (g_text.measure) {
        g_text.measure(font, text, wrap, w, h);
        return;
    }
    // 8 x 12 cells, broken anywhere.
    const int len = TextLength(text);
    const int perLine = std::max(1, wrap / 8);
    const int lines = std::max(1, (len + perLine - 1) / perLine);
    *w = std::min(len, perLine) * 8;
    *h = lines * 12;
}

struct ArtSize {
    int id, w, h;
};
// The tooltip's constructor checks the loaded art against these sizes. It repeats the tile steps
// 240, 245 and 244 as plain numbers, so a change here needs the same change there.
constexpr ArtSize kTooltipArt[9] = {{3000, 4, 4},   {3001, 245, 4}, {3002, 4, 4},   {3003, 4, 244}, {3004, 240, 240},
                                    {3005, 4, 244}, {3006, 4, 4},   {3007, 245, 4}, {3008, 4, 4}};


// Top-left corners of the cells in use. Both functions that add a cell look it up first, so none
// is listed twice.
std::vector<std::pair<int, int>> g_grid;

} // namespace

void SetTooltipTextRenderer(const TooltipTextRenderer& r) { g_text = r; }

// With no hooks, 40 characters start at wrap 8 and widen by 16. Wrap 72 gives 72 x 60, where 720
// is not above 960; wrap 88 gives 88 x 48, where 880 beats 768, so 88 is returned.
int TooltipWrapWidth(int font, const uint16_t* text, int* w, int* h)
{
    int single = 0, singleH = 0;
    Measure(font, text, 1 << 20, &single, &singleH); // the text on one line
    int wrap = 1;
    const int len = TextLength(text);
    for (int i = 0; i < len; ++i)
        wrap = std::max(wrap, g_text.charWidth ? g_text.charWidth(font, text[i]) : 8);
    // The limit is at least the widest character, and the widening below stops exactly on it, so
    // the loop ends.
    const int limit = std::max(wrap, std::min(single, CApp::screenWidth > 0 ? CApp::screenWidth : 640));
    for (;;) {
        Measure(font, text, wrap, w, h);
        // Stops once wide enough, and once the text fits on one line (short
        // texts never reach the ratio).
        if ((*h > 0 && *w * 10 > *h * 16) || wrap >= limit)
            return wrap;
        wrap = std::min(wrap + 16, limit);
    }
}

ToolTipGump::ToolTipGump(int x_, int y_, const uint16_t* text) : CGump(x_, y_, nullptr, nullptr, 1, 0, 0)
{
    static bool warned = false;
    for (const ArtSize& a : kTooltipArt) {
        int w = 0, h = 0;
        GetGumpSize(a.id, &w, &h);
        if ((w != a.w || h != a.h) && !warned) {
            warned = true;
            ShowAlertBox("Gump Tooltip art is wrong size!", "ToolTipGump::ToolTipGump:", nullptr);
        }
    }
    const int font = configSettings().toolTipFont;
    int tw = 0, th = 0;
    const int wrap = TooltipWrapWidth(font, text, &tw, &th);
    // One spare pixel on each side leaves room for the glyph outline, and the frame adds 4 more:
    // text of 80 x 36 gives 82 x 38, then a box of 90 x 46.
    textWidth = tw + 2;
    textHeight = th + 2;
    width = stride = textWidth + 8;
    height = textHeight + 8;
    MemoryManager::FreeMem(frames, "framedata");
    frames = static_cast<GumpFrame*>(MemoryManager::GetMem(sizeof(GumpFrame), "TooltipGump framedata"));
    if (frames) {
        frames[0] = {0, CreateWindowBitmap(width, height, "TooltipGump frame 0")};
        frameCount = 1;
    } else {
        frameCount = 0;
    }
    if (WindowBitmap* bmp = CurrentBitmap()) {
        const Surface s = WindowBitmapSurface(bmp);
        const Rect inner{4, 4, width - 4, height - 4};
        // The pieces step by their sizes in the table, whatever the art holds.
        TileGumpArt(SpanCopyTransparent, 3004, inner, inner, s, 240, 240);
        TileGumpArt(SpanCopyTransparent, 3001, {4, 0, width - 4, 1}, {4, 0, width - 4, 4}, s, 245);
        TileGumpArt(SpanCopyTransparent, 3007, {4, height - 4, width - 4, height - 3},
                    {4, height - 4, width - 4, height}, s, 245);
        TileGumpArt(SpanCopyTransparent, 3003, {0, 4, 1, height - 4}, {0, 4, 4, height - 4}, s, 0, 244);
        TileGumpArt(SpanCopyTransparent, 3005, {width - 4, 4, width - 3, height - 4}, {width - 4, 4, width, height - 4},
                    s, 0, 244);
        const Rect all = s.bounds();
        DrawGumpClipped(SpanCopyTransparent, 3000, all, 0, 0, s);
        DrawGumpClipped(SpanCopyTransparent, 3002, all, width - 4, 0, s);
        DrawGumpClipped(SpanCopyTransparent, 3006, all, 0, height - 4, s);
        DrawGumpClipped(SpanCopyTransparent, 3008, all, width - 4, height - 4, s);
        if (g_text.draw) {
            // The text gets its own zeroed buffer, so the outline is worked out from glyph pixels
            // alone and not from the frame art behind them.
            std::vector<uint16_t> buf(static_cast<size_t>(textWidth) * textHeight, 0);
            uint16_t colour = static_cast<uint16_t>(configSettings().toolTipTextColor);
            if (GraphicManager::use565)
                colour = To565(colour);
            g_text.draw(font, text, wrap, colour, buf.data(), textWidth, textHeight, 1, 1);
            OutlineGlyphPixels(buf.data(), textWidth, textHeight, 1);
            BlitBuffer(SpanCopyTransparent, buf.data(), textWidth, textHeight, 4, 4, s);
        }
    }
    AddGump(nullptr);
}

ToolTipGump::~ToolTipGump() = default;

void ToolTipGump::OnLButtonDown(int, int) { BringToFront(0); }

// The object is gone after this call, so the caller must not touch it again.
void ToolTipGump::HandleMouseMoveAway() { delete this; }

// ---- resize outline ----

ResizeOutlineGump::ResizeOutlineGump(int x_, int y_, int w, int h, int minW, int minH, int maxW, int maxH,
                                     CGump* target_, int mode_)
    : CGump(x_, y_, nullptr, nullptr, 0, 0, 0), target(target_), mode(mode_)
{
    name = "resize gump";
    // Each minimum is clamped to its maximum, because std::clamp needs low <= high later on. Both
    // width limits are made even, so rounding an odd width up cannot pass the maximum: limits 93
    // and 301 become 94 and 302.
    maxWidth = std::max(2, maxW + (maxW & 1));
    minWidth = std::clamp(minW + (minW & 1), 2, maxWidth);
    maxHeight = std::max(2, maxH);
    minHeight = std::clamp(minH, 2, maxHeight);
    width = maxWidth;
    height = maxHeight;
    curWidth = std::clamp(w, minWidth, maxWidth);
    curWidth += curWidth & 1;
    curHeight = std::clamp(h, minHeight, maxHeight);
    // The edges are created at the maximum size, so a move only redraws a shorter line in the same
    // bitmaps.
    edges[0] = new CDumbGump(0, 0, maxWidth, 2, 1);
    edges[1] = new CDumbGump(0, 0, 2, maxHeight, 2);
    edges[2] = new CDumbGump(0, 0, maxWidth, 2, 3);
    edges[3] = new CDumbGump(0, 0, 2, maxHeight, 4);
    for (CGump* e : edges)
        e->AddGump(this);
    if (CGump* t = target.Get())
        HandleMouseMoveCaptured(t->dragAnchorX, t->dragAnchorY);
    else
        Layout();
    // HitTest refuses every point, so the outline relies on this capture for its mouse events.
    MouseManager::SetCapture(this);
}

ResizeOutlineGump::~ResizeOutlineGump()
{
    for (CGump*& e : edges)
        e = nullptr; // deleted with the children
}

bool ResizeOutlineGump::HitTest(int, int) { return false; }

void ResizeOutlineGump::HandleMouseMoveCaptured(int px, int py)
{
    prevWidth = curWidth;
    prevHeight = curHeight;
    curWidth = std::clamp(px, minWidth, maxWidth);
    curWidth += curWidth & 1;
    curHeight = std::clamp(py, minHeight, maxHeight);
    Layout();
}

void ResizeOutlineGump::Layout()
{
    const uint16_t white = GraphicManager::use565 ? 0xFFFF : 0x7FFF;
    for (int i = 0; i < 4; ++i) {
        CGump* e = edges[i];
        if (!CGumpManager::IsLive(e))
            continue;
        WindowBitmap* b = e->CurrentBitmap();
        if (!b)
            continue;
        ClearWindowBitmap(b);
        if (i == 0 || i == 2)
            DrawLine16(0, 0, curWidth - 1, 0, white, b);
        else
            DrawLine16(0, 0, 0, curHeight - 1, white, b);
    }
    // The edges are 2 pixels thick: at width 200 the right one sits at x 198. Top and left stay at
    // 0.
    if (CGumpManager::IsLive(edges[1]))
        edges[1]->x = curWidth - 2;
    if (CGumpManager::IsLive(edges[2]))
        edges[2]->y = curHeight - 2;
}

void ResizeOutlineGump::OnLButtonUp(int, int)
{
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    // Get gives null when the window closed during the drag, and then no size is passed on.
    if (CGump* t = target.Get())
        t->OnResize(curWidth, curHeight, mode);
    delete this;
}

namespace {

ResizeOutlineGump* BeginResize(CGump* w, int minW, int minH, int maxW, int maxH, int mode)
{
    if (!CGumpManager::IsLive(w))
        return nullptr;
    int sx = 0, sy = 0;
    w->GumpToScreenCoords(&sx, &sy);
    auto* o = new ResizeOutlineGump(sx, sy, w->width, w->height, minW, minH, maxW, maxH, w, mode);
    if (w->width > 0 && w->height > 0)
        o->backgroundPixels = static_cast<uint16_t*>(
            MemoryManager::GetMem(static_cast<int32_t>(w->width * w->height * 2), "gump background"));
    o->AddGump(nullptr);
    return o;
}

int ToRight(CGump* w) { return std::max(1, CApp::screenWidth - w->x); }
int ToBottom(CGump* w) { return std::max(1, CApp::screenHeight - w->y); }

} // namespace

void BeginResizeSkillWindow(CGump* w)
{
    // Equal width limits leave only the height to drag. On a screen 600 high a window at y 100 can
    // grow to 480; at y 400 the 180 left gives way to 220.
    if (CGumpManager::IsLive(w))
        BeginResize(w, w->width, 220, w->width, std::max(220, CApp::screenHeight - w->y - 20), 0);
}
void BeginResizeTextWindow(CGump* w)
{
    if (CGumpManager::IsLive(w))
        BeginResize(w, w->width, 220, w->width, std::max(220, ToBottom(w)), 0);
}
void BeginResizeBBMessage(CGump* w)
{
    if (CGumpManager::IsLive(w))
        BeginResize(w, w->width, 260, w->width, std::max(260, ToBottom(w)), 0);
}
void BeginResizeHTMLWindow(CGump* w)
{
    if (CGumpManager::IsLive(w))
        BeginResize(w, 93, 98, std::max(93, ToRight(w)), std::max(98, ToBottom(w)), 0);
}
void BeginResizeChatWindow(CGump* w) { BeginResizeHTMLWindow(w); }
void BeginResizeGMChatWindow(CGump* w) { BeginResizeHTMLWindow(w); }

// ---- minimised grid ----

void FindFreeMinimizedCell(int* px, int* py)
{
    const int W = CApp::screenWidth, H = CApp::screenHeight;
    if (W - 112 <= 16)
        return;
    // Fills a column downwards before moving right. A 640 x 480 screen has 6 columns and 6 rows.
    // With no free cell the outputs keep the caller's values and nothing is recorded.
    for (int x = 16; x < W - 112; x += 96)
        for (int y = 16; y < H - 80; y += 64)
            if (std::find(g_grid.begin(), g_grid.end(), std::make_pair(x, y)) == g_grid.end()) {
                g_grid.emplace_back(x, y);
                *px = x;
                *py = y;
                return;
            }
}

bool TakeMinimizedCell(int x, int y)
{
    if (std::find(g_grid.begin(), g_grid.end(), std::make_pair(x, y)) != g_grid.end())
        return false;
    g_grid.emplace_back(x, y);
    return true;
}

void ReleaseMinimizedCell(int x, int y)
{
    auto it = std::find(g_grid.begin(), g_grid.end(), std::make_pair(x, y));
    if (it != g_grid.end())
        g_grid.erase(it);
}

void ResetMinimizedGrid() { g_grid.clear(); }

int MinimizedCellCount() { return static_cast<int>(g_grid.size()); }
