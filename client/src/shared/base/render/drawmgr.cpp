/*
 * Redraws the world view piecemeal into a back buffer that is used as a ring. Changed areas enter
 * through DirtyRect, which clips them to the view and splits them where the ring wraps;
 * DirtyRect_Internal then files them in dirtyList without overlaps. ScrollView moves the ring's
 * start instead of copying pixels and marks the strips that come into view. The frame hook runs
 * RedrawDirtyRects, which paints the listed areas cell by cell from back to front, lights them and
 * empties the list. A full redraw swaps the list for one view-sized rectangle, and
 * fullRedrawPending turns further marks away while it is set.
 */
#include "render/drawmgr.h"

#include "core/bounds.h"
#include "core/display.h"
#include "core/framedemand.h"
#include "report/report.h"
#include "render/drawitem.h"
#include "render/graphic.h"
#include "render/lights.h"
#include "render/preview.h"
#include "render/rle.h"
#include "core/app.h"
#include "world/objects.h"
#include "world/tiledata.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

constexpr uint32_t kFoliage = TileFlag::Foliage;
constexpr uint32_t kTranslucent = 0x8;

// Lists the cells to paint as offsets y * 64 + x from the window's corner. Cells with a smaller x
// + y come first, so that nearer cells paint over them. The limits keep a block around the
// window's middle: the first entry is x = 1, y = 30 (sum 31, difference 29), stored as 30 * 64 + 1
// = 1921.
std::array<int32_t, DrawManager::kCellCount> BuildCellOrder()
{
    std::array<int32_t, DrawManager::kCellCount> order{};
    int n = 0;
    // Ascending x + y, then ascending x within one value of x + y.
    for (int sum = 0; sum <= 126; ++sum) {
        for (int x = 0; x < 64; ++x) {
            const int y = sum - x;
            if (y < 0 || y >= 64)
                continue;
            if (std::abs(x - y) < 30 && sum > 30 && sum < 98 && n < DrawManager::kCellCount)
                order[n++] = y * 64 + x;
        }
    }
    return order;
}
const std::array<int32_t, DrawManager::kCellCount> kCellOrder = BuildCellOrder();

int32_t BufferWidth() { return CApp::screenWidth; }
int32_t BufferHeight() { return CApp::screenHeight; }
// The pixel count of the back buffer, or 0 when it has no size, no memory or fewer pixels than the
// screen size needs. Callers take 0 as "do not touch the buffer". The product is formed in 64 bits
// so that the check itself cannot overflow.
int32_t BufferPixels()
{
    const int64_t n = static_cast<int64_t>(BufferWidth()) * BufferHeight();
    if (BufferWidth() <= 0 || BufferHeight() <= 0 || !BackBufferPixels() ||
        static_cast<int64_t>(BackBufferPixelCount()) < n)
        return 0;
    return static_cast<int32_t>(n);
}

// Sets the ring's start and the column and row derived from it, which must stay in step. Any start
// is accepted: in an 800 x 600 buffer -17622 becomes 462378, which is column 778 of row 577.
void SetRing(int64_t start)
{
    const int32_t w = BufferWidth(), size = std::max<int32_t>(1, BufferWidth() * BufferHeight());
    start %= size;
    // The remainder of a negative number is negative or zero in C++, so it is brought back into
    // 0..size - 1.
    if (start < 0)
        start += size;
    DrawManager::ringStart = static_cast<int32_t>(start);
    DrawManager::scrollX = w > 0 ? DrawManager::ringStart % w : 0;
    DrawManager::scrollY = w > 0 ? DrawManager::ringStart / w : 0;
}

bool OutsideView(const Rect& r, const Rect& view)
{
    return r.left >= view.right || r.right <= 0 || r.top >= view.bottom || r.bottom <= 0;
}

void FullRedraw()
{
    if (DrawManager::fullRedrawPending || DrawManager::deathFadeCounter)
        return;
    // The order matters here. With the ring at 0 a view that fits the buffer is not split, and
    // with the list emptied the rectangle cannot run into the list limit and come back here. The
    // flag is set after DirtyRect, which ignores every call while it is set.
    SetRing(0);
    DrawManager::dirtyCount = 0;
    const Rect full = DrawManager::FullViewRect();
    DirtyRect(&full);
    DrawManager::fullRedrawPending = 1;
    if (const int32_t n = BufferPixels())
        ClearPixels(BackBufferPixels(), static_cast<size_t>(n));
}

// Clears ring columns [c0, c1) of ring rows [r0, r1) (both relative to ring row 0).
void ClearRing(int32_t c0, int32_t c1, int32_t r0, int32_t r1)
{
    const int32_t n = BufferPixels();
    if (!n || c1 <= c0 || r1 <= r0)
        return;
    Surface s = Surface::Ring(BackBufferPixels(), BufferWidth(), BufferHeight(), 0);
    for (int32_t r = r0; r < r1; ++r)
        s.forRun(s.indexOf(c0, r), std::min(c1 - c0, n),
                 [](uint16_t* d, int32_t, int32_t k) { ClearPixels(d, static_cast<size_t>(k)); });
}

// Shifts the picture by dx, dy by moving the ring's start the other way; no pixels are copied. The
// strips that leave the view are cleared first, while scrollX and scrollY still describe the old
// position. A pending full redraw makes this needless, since it repaints the whole view.
void MoveRing(int dx, int dy)
{
    if (DrawManager::fullRedrawPending)
        return;
    const Rect view = DrawManager::FullViewRect();
    const int32_t W = view.right, H = view.bottom, w = BufferWidth();
    const int32_t rx = DrawManager::scrollX, ry = DrawManager::scrollY;
    // Row strips span the view's width from the ring column: a whole buffer
    // row from column 0 would also clear the tail of the row above, which
    // stays in view whenever the ring column is not 0.
    int32_t rowsFrom = ry, rowsTo = ry + H; // rows the column strip covers
    // The row strip is cleared over the view's full width, so the column strip below is shortened
    // by those rows and the corner is not cleared twice.
    if (dy > 0) {
        ClearRing(rx, rx + W, ry + H - dy, ry + H);
        rowsTo = ry + H - dy;
    } else if (dy < 0) {
        ClearRing(rx, rx + W, ry, ry - dy);
        rowsFrom = ry - dy;
    }
    if (dx > 0)
        ClearRing(rx + W - dx, rx + W, rowsFrom, rowsTo);
    else if (dx < 0)
        ClearRing(rx, rx - dx, rowsFrom, rowsTo);
    // One row down is w pixels, hence dy * w. From start 0 in an 800 x 600 buffer, a move by 22,
    // 22 gives -22 - 17600 = -17622, which SetRing wraps.
    SetRing(static_cast<int64_t>(DrawManager::ringStart) - dx - static_cast<int64_t>(dy) * w);
    // Rectangles still waiting refer to picture content, so they move with it. One that leaves the
    // view becomes empty and stays in the list until RedrawDirtyRects skips it.
    for (int i = 0; i < DrawManager::dirtyCount; ++i) {
        Rect& q = DrawManager::dirtyList[i];
        q = Intersect(Rect{q.left + dx, q.top + dy, q.right + dx, q.bottom + dy}, view);
    }
}

} // namespace

int DrawManager::viewOffsetX = 0;
int DrawManager::viewOffsetY = 0;
int DrawManager::deathFadeCounter = 0;
// ringStart is the buffer index of the view's top left pixel; scrollX and scrollY are its column
// and row. Change them through SetRing so that the three agree.
int32_t DrawManager::ringStart = 0;
int32_t DrawManager::scrollX = 0;
int32_t DrawManager::scrollY = 0;
Rect DrawManager::dirtyList[DrawManager::kMaxDirty];
int DrawManager::dirtyCount = 0;
uint8_t DrawManager::largeListLimit = 0;
int32_t DrawManager::fullRedrawPending = 0;
int32_t DrawManager::underTerrain = 0;
int32_t DrawManager::underTerrainLevel = 0;

const int32_t* DrawManager::CellOrder() { return kCellOrder.data(); }

void DrawManager::startup()
{
    KSReport::message("DrawManager::startup: begin.\n");
    underTerrain = 0;
}

Rect DrawManager::FullViewRect()
{
    return Rect{0, 0, GraphicManager::getGameplayWindowPixelWidth(), GraphicManager::getGameplayWindowPixelHeight()};
}

Surface DrawManager::RingSurface()
{
    if (!BufferPixels())
        return Surface{};
    return Surface::Ring(BackBufferPixels(), BufferWidth(), BufferHeight(), ringStart);
}

void DrawManager::InvalidateScreen() { FullRedraw(); }

// Unlike InvalidateScreen, this repeats a full redraw that is already pending, because the flag is
// dropped first. FullRedraw still does nothing while deathFadeCounter is not 0.
void DrawManager::ForceInvalidateScreen()
{
    fullRedrawPending = 0;
    FullRedraw();
}

// A full redraw that was pending lived in the list: it goes with it, so the
// request that follows is not taken for one already made.
void DrawManager::EmptyDirtyList()
{
    dirtyCount = 0;
    fullRedrawPending = 0;
}

// Moves the picture, then marks the strips that came into view. The marks must follow MoveRing,
// which would otherwise shift them along with the older rectangles and which sets the ring start
// that DirtyRect splits at.
void DrawManager::ScrollView(int dx, int dy)
{
    MoveRing(dx, dy);
    if (fullRedrawPending)
        return;
    const Rect view = FullViewRect();
    const int32_t W = view.right, H = view.bottom;
    if (dx > 0) {
        const Rect r{0, 0, dx, H};
        DirtyRect(&r);
    } else if (dx < 0) {
        const Rect r{W + dx, 0, W, H};
        DirtyRect(&r);
    }
    // The column strip already covers the full height, so the row strip leaves its columns out.
    // With an 800 x 600 view, dx = 22 and dy = -22 mark columns 0 to 21, then columns 22 to 799 of
    // rows 578 to 599.
    const int32_t x0 = dx > 0 ? dx : 0, x1 = dx < 0 ? W + dx : W;
    if (dy > 0) {
        const Rect r{x0, 0, x1, dy};
        DirtyRect(&r);
    } else if (dy < 0) {
        const Rect r{x0, H + dy, x1, H};
        DirtyRect(&r);
    }
}

namespace {

// Turns a cell order offset into a table cell; the table wraps, hence the masks. With the anchor
// at x 40, y 50, offset 1921 (x 1, y 30) is row (50 + 30) & 63 = 16, column 41.
CDrawItem* CellHead(int32_t offset)
{
    return DrawMapThingie::table[(DrawMapThingie::anchorY + offset / 64) & 63]
                                [(DrawMapThingie::anchorX + (offset & 63)) & 63];
}

// A box in world pixels meets a view rectangle, borders included.
bool Meets(const Rect& box, const Rect& r)
{
    return !(box.top > r.bottom + DrawManager::viewOffsetY || box.bottom < r.top + DrawManager::viewOffsetY ||
             box.left > r.right + DrawManager::viewOffsetX || box.right < r.left + DrawManager::viewOffsetX);
}

void ClearRect(Surface& target, const Rect& r)
{
    const Rect c = Intersect(r, target.bounds());
    for (int32_t y = c.top; y < c.bottom; ++y)
        target.forRun(target.indexOf(c.left, y), c.width(),
                      [](uint16_t* d, int32_t, int32_t k) { ClearPixels(d, static_cast<size_t>(k)); });
}

// What a frame's redraw knows of each cell of the cell order: the box that
// holds its items' boxes and how many there are, so that a rectangle skips
// the cells it cannot meet and the frame can tell what its rectangles cost.
struct CellSummary {
    Rect box;
    int items = 0;
    int sprites = 0; // mobiles and parts of big mobiles
};

BoundTally g_cellSprites("DrawItems", "mobiles drawn on one cell", "the ones behind are not drawn", "cells",
                         "were drawn cut short");

bool IsSprite(const CDrawItem* item) { return item->IsMobile() || item->IsBigMobComponent(); }

int SpritesIn(CDrawItem* head)
{
    int n = 0;
    for (CDrawItem* item = head; item; item = item->next)
        n += IsSprite(item);
    return n;
}
using CellSummaries = std::array<CellSummary, DrawManager::kCellCount>;

void Summarise(CellSummaries& cells)
{
    for (size_t i = 0; i < cells.size(); ++i) {
        CellSummary& c = cells[i];
        c = CellSummary{};
        for (CDrawItem* item = CellHead(kCellOrder[i]); item; item = item->next) {
            const Rect& b = item->box;
            // The first item's box is taken as it is; joining it to the default box could stretch
            // the summary to a place where nothing stands.
            c.box = c.items == 0 ? b
                                 : Rect{std::min(c.box.left, b.left), std::min(c.box.top, b.top),
                                        std::max(c.box.right, b.right), std::max(c.box.bottom, b.bottom)};
            ++c.items;
            c.sprites += IsSprite(item);
        }
    }
}

// The items in the cells a rectangle meets: what drawing it looks at.
long long ItemsReaching(const CellSummaries& cells, const Rect& r)
{
    long long n = 0;
    for (const CellSummary& c : cells)
        if (c.items && Meets(c.box, r))
            n += c.items;
    return n;
}

// Draws the items that meet r, cell by cell and from head to tail within a cell. Without summaries
// every cell is visited and its sprites are counted on the spot.
void DrawItems(const Rect& r, const CellSummaries* cells)
{
    for (size_t i = 0; i < kCellOrder.size(); ++i) {
        if (cells && ((*cells)[i].items == 0 || !Meets((*cells)[i].box, r)))
            continue;
        CDrawItem* head = CellHead(kCellOrder[i]);
        // Past the bound the sprites filed first (behind the others) are left out.
        int behind = (cells ? (*cells)[i].sprites : SpritesIn(head)) - bounds::kMobilesDrawnPerCell;
        if (behind > 0)
            g_cellSprites.Crossed(bounds::kMobilesDrawnPerCell, behind);
        for (CDrawItem* item = head; item; item = item->next) {
            // Sprites over the bound are skipped before the test against r. The same ones are
            // therefore left out for every rectangle of a frame, and a sprite that spans two
            // rectangles is not drawn in just one of them.
            if (behind > 0 && IsSprite(item)) {
                --behind;
                continue;
            }
            if (!Meets(item->box, r))
                continue;
            if (!item->IsHidden()) {
                item->DrawClip(&r);
                continue;
            }
            if (!item->IsObj() || !TileData::itemTileData)
                continue;
            CObj* obj = static_cast<CObj*>(item);
            const int art = obj->artId + obj->artOffset;
            // Both numbers index itemTileData below, and artOffset can carry art out of range even
            // when artId is valid.
            if (art < 0 || art >= TileData::kCount || obj->artId < 0 || obj->artId >= TileData::kCount)
                continue;
            if (!(TileData::itemTileData[obj->artId].flags & kFoliage))
                continue;
            // A foliage object hidden by the player behind it shows translucent.
            uint32_t& flags = TileData::itemTileData[art].flags;
            // The flags belong to the shared tile table, not to this object, so they are put back
            // right after the draw; otherwise every later item of that art would carry the
            // translucent bit.
            const uint32_t saved = flags;
            flags |= kTranslucent;
            item->DrawClip(&r);
            flags = saved;
        }
    }
}

// Paints the scene into r, cleared first when wanted (under the terrain
// always); with the cells' summaries it looks only at the cells r meets.
void Paint(const Rect& r, bool clear, const CellSummaries* cells)
{
    Surface target = DrawManager::RingSurface();
    if (!target.valid())
        return;
    // DrawClip is handed only a rectangle, so the target has to be set before any item draws.
    SetDrawTarget(target);
    if (clear || DrawManager::underTerrain)
        ClearRect(target, r);
    DrawItems(r, cells);
}

} // namespace

// Paints at once, without lighting and without touching the dirty list.
void DrawManager::DrawRect(const Rect& r) { Paint(r, false, nullptr); }

// Paints and lights all that was marked since the last pass, either rectangle by rectangle or as
// one surrounding box, whichever looks at fewer items.
void DrawManager::RedrawDirtyRects()
{
    PlacePreviewForFrame();
    const Rect view = FullViewRect();
    int n = 0;
    Rect around{};
    for (int i = 0; i < dirtyCount; ++i) {
        const Rect r = Intersect(dirtyList[i], view);
        if (r.empty())
            continue;
        around = n == 0 ? r
                        : Rect{std::min(around.left, r.left), std::min(around.top, r.top),
                               std::max(around.right, r.right), std::max(around.bottom, r.bottom)};
        // Compacts the list in place: n never passes i, so no unread entry is overwritten.
        dirtyList[n++] = r;
    }
    if (n > 0) {
        // Kept between calls; Summarise resets every entry before filling it.
        static CellSummaries cells;
        Summarise(cells);
        // Each rectangle draws every item that meets it, so an item under
        // many small rectangles is drawn as often. When that comes to more
        // than the box round them all holds, the box is painted once
        // instead, cleared first as a full redraw clears the view.
        const long long once = n > 1 ? ItemsReaching(cells, around) : 0;
        long long apart = 0;
        // Stops as soon as the sum passes the cost of the single box. If two rectangles meet the
        // same cell of 40 items and the box round them also meets a cell of 30, apart reaches 80
        // against 70 and the box is painted once.
        for (int i = 0; i < n && n > 1 && apart <= once; ++i)
            apart += ItemsReaching(cells, dirtyList[i]);
        if (n > 1 && apart > once) {
            Paint(around, true, &cells);
            ApplyLightingPass(around);
        } else {
            for (int i = 0; i < n; ++i) {
                Paint(dirtyList[i], false, &cells);
                ApplyLightingPass(dirtyList[i]);
            }
        }
    }
    // Cleared before the preview is removed, so a rectangle marked during that removal stays
    // listed for the next frame. Dropping the flag lets DirtyRect accept marks again.
    dirtyCount = 0;
    fullRedrawPending = 0;
    RemovePreviewForFrame();
}

void DrawManager::FillFrameHooks(FrameHooks& hooks)
{
    hooks.redrawDirtyRects = [](Surface&) { DrawManager::RedrawDirtyRects(); };
    hooks.invalidateScreen = &DrawManager::InvalidateScreen;
}

void DrawManager::resetForTesting()
{
    viewOffsetX = viewOffsetY = 0;
    deathFadeCounter = 0;
    ringStart = scrollX = scrollY = 0;
    dirtyCount = 0;
    largeListLimit = 0;
    fullRedrawPending = 0;
    underTerrain = underTerrainLevel = 0;
}

// Marks an area in view coordinates for redraw. Parts outside the view are cut off, and nothing is
// recorded while a full redraw is pending or deathFadeCounter runs.
void DirtyRect(const Rect* in)
{
    if (!in) {
        KSReport::error("DirtyRect: r == 0\n");
        return;
    }
    if (DrawManager::fullRedrawPending || DrawManager::deathFadeCounter)
        return;
    const Rect view = DrawManager::FullViewRect();
    if (OutsideView(*in, view))
        return;
    const Rect r = Intersect(*in, view);
    if (r.empty())
        return;
    const int64_t w = BufferWidth();
    // Pixel offsets of the first and last pixel, counted from the ring's start; wrap is the offset
    // at which the buffer ends and the ring goes on at index 0. With both on the same side, no
    // split is needed.
    const int64_t start = r.top * w + r.left, end = (r.bottom - 1) * w + r.right - 1;
    const int64_t wrap = BufferHeight() * w - DrawManager::ringStart;
    if ((start < wrap) == (end < wrap) || w <= 0) {
        DirtyRect_Internal(&r);
        return;
    }
    // The wrap point as a view position: in this row, pixels left of col still lie before the
    // buffer's end. With width 800 and wrap 17622 it is row 22, column 22.
    const int32_t row = static_cast<int32_t>(wrap / w), col = static_cast<int32_t>(wrap % w);
    // The wrap column is not right of the rectangle, so row 22 of the example already lies past
    // the wrap. Columns 100 to 199 of rows 10 to 59 split into rows 10 to 21 and 22 to 59.
    if (col <= r.left) {
        const Rect a{r.left, r.top, r.right, row}, b{r.left, row, r.right, r.bottom};
        DirtyRect_Internal(&a);
        DirtyRect_Internal(&b);
    } else if (col >= r.right) {
        const Rect a{r.left, r.top, r.right, row + 1}, b{r.left, row + 1, r.right, r.bottom};
        DirtyRect_Internal(&a);
        DirtyRect_Internal(&b);
    } else {
        // The wrap column runs through the rectangle, so the left part is cut one row lower than
        // the right part. A part may come out empty when the wrap row is the first or last one;
        // DirtyRect_Internal drops it.
        const Rect parts[4] = {{r.left, r.top, col, row + 1},
                               {col, r.top, r.right, row},
                               {col, row, r.right, r.bottom},
                               {r.left, row + 1, col, r.bottom}};
        for (const Rect& p : parts)
            DirtyRect_Internal(&p);
    }
}

// Files a rectangle so that no two entries overlap and no pixel is painted twice by the list.
// Where it meets an entry, only the pieces outside that entry go on, each checked against the
// whole list again.
void DirtyRect_Internal(const Rect* rp)
{
    if (!rp) {
        KSReport::error("DirtyRect_Internal: r == 0\n");
        return;
    }
    if (DrawManager::fullRedrawPending)
        return;
    const Rect r = *rp;
    const Rect view = DrawManager::FullViewRect();
    if (OutsideView(r, view) || r.right <= r.left || r.bottom <= r.top)
        return;
    FrameDemand::AskFrame(); // the next frame redraws it
    const int limit = DrawManager::largeListLimit ? DrawManager::kMaxDirty : DrawManager::kNormalDirty;
    // Tested before the overlap check, so with a full list even an area that is already covered
    // brings on a full redraw.
    if (DrawManager::dirtyCount >= limit) {
        FullRedraw();
        return;
    }
    for (int i = 0; i < DrawManager::dirtyCount; ++i) {
        // A copy, because a recursive call may reach the limit and FullRedraw then rewrites the
        // list from its first entry.
        const Rect q = DrawManager::dirtyList[i];
        if (r.right > q.left && r.left < q.right && r.bottom > q.top && r.top < q.bottom) {
            // The side pieces take just the shared rows t to b, while the pieces above and below
            // take the full width, so they do not overlap each other. For q = {10, 10, 50, 50} and
            // r = {0, 0, 60, 20} they are {0, 10, 10, 20}, {50, 10, 60, 20} and {0, 0, 60, 10}.
            const int32_t t = std::max(r.top, q.top), b = std::min(r.bottom, q.bottom);
            if (q.left > r.left) {
                const Rect p{r.left, t, q.left, b};
                DirtyRect_Internal(&p);
            }
            if (q.right < r.right) {
                const Rect p{q.right, t, r.right, b};
                DirtyRect_Internal(&p);
            }
            if (r.top < q.top) {
                const Rect p{r.left, r.top, r.right, q.top};
                DirtyRect_Internal(&p);
            }
            if (q.bottom < r.bottom) {
                const Rect p{r.left, q.bottom, r.right, r.bottom};
                DirtyRect_Internal(&p);
            }
            // The pieces have dealt with all of r outside q; going on would add r itself and break
            // the rule against overlaps. If r lies inside q, nothing is added.
            return;
        }
    }
    DrawManager::dirtyList[DrawManager::dirtyCount++] = r;
}
