/*
 * Darkens rectangles of the back buffer by the current darkness level and lets lights subtract
 * from it. A pass cuts its rectangle into blocks, and for each block walks the light list, asks
 * GetObjectLight for a shape and its place on screen, and takes the shape's signed values off a
 * level per pixel held on the stack. ApplyBlock then shades the pixels by those levels; a block
 * without light goes through ApplyBlockUniform instead. Shapes are read in place from the two file
 * views, which startup has to set first. Shading turns 5-5-5 pixels into the display's format
 * where they lie, so a pixel may go through one pass per drawing: a second would darken it again
 * and, on a 5-6-5 display, misread its channels.
 */
#include "render/lights.h"

#include "os/byte_order.h"
#include "core/config.h"
#include "core/mmf.h"
#include "report/report.h"
#include "render/drawitem.h"
#include "render/drawmgr.h"
#include "render/graphic.h"
#include "render/shade.h"
#include "core/app.h"
#include "world/map.h"
#include "world/objects.h"
#include "world/tiledata.h"

#include <algorithm>
#include <bit>
#include <bitset>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif


// Higher means darker. LightDarknessLevel subtracts the personal level from the global one and
// clamps the result, so neither has to stay within 0..31 here.
int lightLevelGlobal = 0;
int lightLevelPersonal = 0;

// Borrowed bytes: they belong to the mapped files below or to the caller of setViewsForTesting. A
// null view goes with a size of 0.
const uint8_t* thelightthingie::indexView = nullptr;
const uint8_t* thelightthingie::shapeView = nullptr;
size_t thelightthingie::indexSize = 0;
size_t thelightthingie::shapeSize = 0;

// Indexed [channel value][level], the reverse of kShadeTable's [level][channel value].
int32_t radarDarken[32][32];
int32_t radarDarkenRed[32][32];
int32_t radarDarkenGreen[32][32];

namespace {

std::unique_ptr<CMMF> g_indexFile;
std::unique_ptr<CMMF> g_shapeFile;
// One bit per light id. A shape is looked up again for each block, so without it a bad one would
// flood the log.
std::bitset<kLightIds> g_reportedIds;
void (*g_playerStepOffset)(int*, int*) = nullptr;

// These bound the level arrays on the stack: 64 * 48 = 3072 bytes a plane. Blocks at the right or
// bottom edge may be smaller, and their rows are then packed at the block's own width.
constexpr int kBlockWidth = 64;
constexpr int kBlockHeight = 48;

// The curves turn a light value into the amount one channel is brightened. kCurve1 rises fast and
// kCurve3 starts late: value 10 gives 23 and 0, value 20 gives 31 and 6.
constexpr int32_t kCurve1[32] = {0, 1, 2, 4, 6, 8, 11, 14, 17, 20, 23, 26, 29, 30, 31, 31,
                                 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31};
constexpr int32_t kCurve2[32] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4,
                                 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 17, 19, 21, 23, 25, 27};
constexpr int32_t kCurve3[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                 1, 2, 3, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28};
constexpr int32_t kCurve4[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};

// Light values outside 0..31 read the curve's ends.
int Curve(const int32_t (&curve)[32], int v) { return curve[std::clamp(v, 0, 31)]; }
int Half(int v) { return v >> 1; } // rounded down, negative values too

// Both ends belong to the range.
struct ArtRange {
    int first, last;
};
template <size_t N>
bool InList(int art, const ArtRange (&ranges)[N])
{
    for (const ArtRange& r : ranges)
        if (art >= r.first && art <= r.last)
            return true;
    return false;
}

// The number in each list's name is what LightColorKind answers for it. No art is in two of these
// lists; if one were, the list tested first would win.
constexpr ArtRange kKind1[] = {{7885, 7890}, {14612, 14633}, {15874, 15883}};
constexpr ArtRange kKind2[] = {{3948, 3948}, {8148, 8148}};
constexpr ArtRange kKind6[] = {{3676, 3690}, {14662, 14692}, {14695, 14714}};
constexpr ArtRange kKind30[] = {{2555, 2580}, {4012, 4012}};
constexpr ArtRange kKind31[] = {{3553, 3562},   {4846, 4941},   {12394, 12955}, {13371, 13420},
                                {13639, 13644}, {14732, 14751}, {15911, 15930}};
constexpr ArtRange kKind40[] = {{3633, 3635}, {6587, 6587}, {7979, 7979}};
constexpr ArtRange kKind60[] = {{4017, 4017}, {6522, 6569}, {6571, 6582}};
constexpr ArtRange kKind61[] = {{5703, 5703}, {6217, 6224}, {6227, 6234}};
constexpr ArtRange kKind62[] = {{3629, 3632}};
// These ranges are in kKind1 too: in the coloured pass such art takes the shape of light 2 and the
// green tint of kind 1.
constexpr ArtRange kColoredIdTwo[] = {{15874, 15883}, {14612, 14633}};

int Clamp31(int v) { return std::clamp(v, 0, 31); }

// A carried light is placed, hidden and blocked as its owner is. One step is followed, not an
// owner's own owner.
const CObj* Holder(const CObj* obj)
{
    if (obj->IsDynamic()) {
        const auto* d = static_cast<const CDynamicObj*>(obj);
        if (d->owner)
            return d->owner;
    }
    return obj;
}

// Whether something in the cell in front of the holder stands over it.
bool LightBlocked(const CObj* holder)
{
    // The comparison below is strict: for a holder at z 10, a thing at z 14 lets the light through
    // and one at 15 blocks it.
    const int x = holder->locX + 1, y = holder->locY + 1, over = holder->z + 4;
    auto blocks = [over](const CDrawItem* e) {
        if (e->z <= over || e->IsMobile() || e->IsBigMobComponent() || e->IsHidden())
            return false;
        // Land blocks whatever its flags; other things block unless flag 0x4 is set.
        return e->IsLandTile() || !(e->GetTileFlags() & 0x4);
    };
    // A land tile's key follows its chosen corners, not its height: the land
    // is looked at apart, the rest from the entries more than 4 over it.
    for (const CDrawItem* land : DrawMapThingie::Of(kCellLand, x, y))
        if (blocks(land))
            return true;
    return DrawMapThingie::FromTailDownTo(x, y, over, [&](const CDrawItem* e) {
        return !e->IsLandTile() && blocks(e);
    }) != nullptr;
}

void ReportBadShape(int id, const char* what)
{
    // The id must be below kLightIds, since bitset::test throws otherwise; GetObjectLight checks
    // the range before it reports.
    if (g_reportedIds.test(static_cast<size_t>(id)))
        return;
    g_reportedIds.set(static_cast<size_t>(id));
    KSReport::error("GetObjectLight: light %d %s; not drawn.\n", id, what);
}

// The 5-5-5 pixel darkened by its three levels, in the display's format.
uint16_t Shade(uint16_t p, int lr, int lg, int lb)
{
    // Levels must be 0..31, as they index the table directly. In 5-6-5 the five green bits move up
    // by 6, which leaves the lowest green bit 0.
    const int red = kShadeTable[lr][(p >> 10) & 31];
    const int green = kShadeTable[lg][(p >> 5) & 31];
    const int blue = kShadeTable[lb][p & 31];
    if (GraphicManager::use565)
        return static_cast<uint16_t>(red << 11 | green << 6 | blue);
    return static_cast<uint16_t>(red << 10 | green << 5 | blue);
}

// Runs fn(block rect) over the rectangle in blocks of 64 x 48.
template <class Fn>
void ForEachBlock(const Rect& r, Fn&& fn)
{
    // A width of 150 gives blocks of 64, 64 and 22. An empty rectangle runs nothing.
    for (int32_t top = r.top; top < r.bottom; top += kBlockHeight)
        for (int32_t left = r.left; left < r.right; left += kBlockWidth)
            fn(Rect{left, top, std::min(left + kBlockWidth, r.right), std::min(top + kBlockHeight, r.bottom)});
}

// Calls stamp(light, overlap) for every light that reaches the block; false
// when none does.
template <class Fn>
bool ForEachLight(const Rect& block, bool colored, Fn&& stamp)
{
    bool any = false;
    for (const CObj* node = LightListHead(); node; node = node->lightNext) {
        const CObj* holder = Holder(node);
        // The holder's state counts here, not the node's: a light carried by a hidden owner is
        // dark, even if the item itself is not hidden.
        if (holder->IsHidden() || !holder->inList || LightBlocked(holder))
            continue;
        LightShape light;
        if (!GetObjectLight(node, colored, &light))
            continue;
        // The overlap lies inside both the light and the block, which lets the stamps index the
        // shape values and the levels without further checks.
        const Rect overlap = Intersect(light.rect, block);
        if (overlap.empty())
            continue;
        // The node goes along because the colour kind follows its own art, not the holder's.
        stamp(*node, light, overlap);
        any = true;
    }
    return any;
}

// The darkening levels of one block, a plane per channel (the plain pass
// points all three at one plane).
struct BlockLevels {
    // Rows lie block.width() apart. The planes belong to the calling pass and live on its stack.
    const uint8_t* r;
    const uint8_t* g;
    const uint8_t* b;
};

// Eight and sixteen 5-5-5 pixels, or their channels' factors (the
// compiler's vectors: SSE2 and AVX2 registers here).
using Lanes8 = uint16_t __attribute__((vector_size(16)));
using Lanes16 = uint16_t __attribute__((vector_size(32)));

// Each channel of the pixels in t times its factor (32 - level) / 32, as
// Shade does, packed back in place for the display; one rule for every
// width and pass (taken by reference: a 32-byte vector passed by value
// outside AVX code would change the calling convention).
template <class V>
[[gnu::always_inline]] inline void ShadeLanes(V& t, const V& fr, const V& fg, const V& fb, int redShift,
                                              int greenShift)
{
    // The largest product, 31 * 32 = 992, fits a 16-bit lane. A value of 20 at level 8 gives 20 *
    // 24 >> 5 = 15. All three channels are taken out before t is overwritten.
    const V r = ((t >> 10) & 31) * fr >> 5;
    const V g = ((t >> 5) & 31) * fg >> 5;
    const V b = (t & 31) * fb >> 5;
    t = r << redShift | g << greenShift | b;
}

// n pixels darkened by their levels, written back in the display's format.
void ShadeRow(uint16_t* d, int32_t n, const uint8_t* lr, const uint8_t* lg, const uint8_t* lb, bool to565)
{
    int32_t i = 0;
#if defined(__SSE2__)
    const int redShift = to565 ? 11 : 10, greenShift = to565 ? 6 : 5;
    auto factor = [&](const uint8_t* l) {
        // Loads just eight bytes, so the read stays within the levels of this step, then widens
        // them to 16 bits to match the pixel lanes.
        const __m128i levels = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(l + i));
        return 32 - std::bit_cast<Lanes8>(_mm_unpacklo_epi8(levels, _mm_setzero_si128()));
    };
    // With n = 21, two steps do 16 pixels and the loop below does the last five. The copies
    // through memcpy let a run start at any pixel, aligned or not.
    for (; i + 8 <= n; i += 8) {
        Lanes8 t;
        std::memcpy(&t, d + i, sizeof t);
        ShadeLanes(t, factor(lr), factor(lg), factor(lb), redShift, greenShift);
        std::memcpy(d + i, &t, sizeof t);
    }
#endif
    for (; i < n; ++i)
        d[i] = Shade(d[i], lr[i], lg[i], lb[i]);
}

#if defined(__x86_64__)
// ShadeRowUniformWide is compiled for AVX2 and may run only where this is true; another processor
// would stop on an illegal instruction.
const bool g_hasAvx2 = __builtin_cpu_supports("avx2");

// ShadeRowUniform sixteen pixels a step; answers the pixels done (all of a
// row of 16 or more: the last step ends at its end, shaded from the pixels
// as they were before the steps it overlaps are stored).
__attribute__((target("avx2"))) int32_t ShadeRowUniformWide(uint16_t* d, int32_t n, int level, bool to565)
{
    if (n < 16)
        return 0;
    const Lanes16 factor = Lanes16{} + static_cast<uint16_t>(32 - level);
    const int redShift = to565 ? 11 : 10, greenShift = to565 ? 6 : 5;
    // For n = 40 the tail is pixels 24..39, read and shaded first. The loop then does 0..31, and
    // storing the tail last replaces 24..31 with values shaded once. Read after the loop, those
    // eight would be darkened twice. For n = 16 the loop does not run and the tail is the whole
    // row.
    const int32_t last = n - 16;
    Lanes16 tail;
    std::memcpy(&tail, d + last, sizeof tail);
    ShadeLanes(tail, factor, factor, factor, redShift, greenShift);
    for (int32_t i = 0; i < last; i += 16) {
        Lanes16 t;
        std::memcpy(&t, d + i, sizeof t);
        ShadeLanes(t, factor, factor, factor, redShift, greenShift);
        std::memcpy(d + i, &t, sizeof t);
    }
    std::memcpy(d + last, &tail, sizeof tail);
    return n;
}
#endif

// n pixels darkened by one level for all three channels.
void ShadeRowUniform(uint16_t* d, int32_t n, int level, bool to565)
{
    // After the wide version i is n, and both loops below are skipped, or 0 for a row under 16
    // pixels, which they then do in full.
    int32_t i = 0;
#if defined(__x86_64__)
    if (g_hasAvx2)
        i = ShadeRowUniformWide(d, n, level, to565);
#endif
    const Lanes8 factor = Lanes8{} + static_cast<uint16_t>(32 - level);
    const int redShift = to565 ? 11 : 10, greenShift = to565 ? 6 : 5;
    for (; i + 8 <= n; i += 8) {
        Lanes8 t;
        std::memcpy(&t, d + i, sizeof t);
        ShadeLanes(t, factor, factor, factor, redShift, greenShift);
        std::memcpy(d + i, &t, sizeof t);
    }
    for (; i < n; ++i)
        d[i] = Shade(d[i], level, level, level);
}

// Darkens the block by one level where no light reaches it.
void ApplyBlockUniform(const Rect& block, int level)
{
    Surface s = DrawManager::RingSurface();
    if (!s.valid())
        return;
    const Rect c = Intersect(block, s.bounds());
    const bool to565 = GraphicManager::use565 != 0;
    for (int32_t y = c.top; y < c.bottom; ++y)
        s.forRun(s.indexOf(c.left, y), c.width(),
                 [&](uint16_t* d, int32_t, int32_t k) { ShadeRowUniform(d, k, level, to565); });
}

// Writes the block's levels onto the back buffer.
void ApplyBlock(const Rect& block, const BlockLevels& levels)
{
    Surface s = DrawManager::RingSurface();
    if (!s.valid())
        return;
    const Rect c = Intersect(block, s.bounds());
    const int w = block.width();
    const bool to565 = GraphicManager::use565 != 0;
    for (int32_t y = c.top; y < c.bottom; ++y) {
        // Levels count from the block's corner, not the clipped one: with block.left at -10 and
        // the surface starting at 0, the first ten levels of the row are skipped. Adding off keeps
        // levels and pixels in step when the row comes in pieces.
        const size_t row = static_cast<size_t>(y - block.top) * w + (c.left - block.left);
        s.forRun(s.indexOf(c.left, y), c.width(), [&](uint16_t* d, int32_t off, int32_t k) {
            ShadeRow(d, k, levels.r + row + off, levels.g + row + off, levels.b + row + off, to565);
        });
    }
}

} // namespace

void thelightthingie::startup()
{
    KSReport::trace("thelightthingie::startup:\n");
    g_indexFile = std::make_unique<CMMF>(CApp::get_HDpath("lightidx.mul"));
    g_shapeFile = std::make_unique<CMMF>(CApp::get_HDpath("light.mul"));
    // A file that does not open leaves its view null and its size 0. GetObjectLight then finds no
    // light, and the passes darken evenly.
    indexView = g_indexFile->Open();
    indexSize = indexView ? static_cast<size_t>(g_indexFile->getSize()) : 0;
    shapeView = g_shapeFile->Open();
    shapeSize = shapeView ? static_cast<size_t>(g_shapeFile->getSize()) : 0;
    g_reportedIds.reset();
}

void thelightthingie::shutdown()
{
    KSReport::trace("thelightthingie::shutdown:\n");
    g_indexFile.reset();
    g_shapeFile.reset();
    // The views point into the files just released, so they are cleared with them; a later lookup
    // then answers false instead of reading unmapped memory.
    indexView = shapeView = nullptr;
    indexSize = shapeSize = 0;
}

// The caller keeps ownership of both buffers and must keep them alive while the views are set, as
// shapes are read from them in place.
void thelightthingie::setViewsForTesting(const uint8_t* index, size_t indexBytes, const uint8_t* shapes,
                                         size_t shapeBytes)
{
    g_indexFile.reset();
    g_shapeFile.reset();
    indexView = index;
    indexSize = index ? indexBytes : 0;
    shapeView = shapes;
    shapeSize = shapes ? shapeBytes : 0;
    g_reportedIds.reset();
}

// The red and green tables have the display's shifts built in, so they fit only the shifts in
// force at this call. When those change, the tables must be built again.
void BuildLightTables()
{
    for (int level = 0; level < 32; ++level)
        for (int c = 0; c < 32; ++c) {
            const int v = kShadeTable[level][c];
            radarDarken[c][level] = v;
            radarDarkenRed[c][level] = v << GraphicManager::redShift;
            radarDarkenGreen[c][level] = v << GraphicManager::greenShift;
        }
}

namespace {
// The tables are ready before anything draws, started or not.
const bool g_tablesBuilt = (BuildLightTables(), true);
} // namespace

// Null is allowed and means no offset.
void SetPlayerStepOffsetSource(void (*source)(int* dx, int* dy)) { g_playerStepOffset = source; }

// Picks the light id, checks its index entry and the extent of its data, then places the shape on
// screen. On failure out is left untouched.
bool GetObjectLight(const CObj* obj, bool colored, LightShape* out)
{
    if (!obj || !out)
        return false;
    const CObj* holder = Holder(obj);
    int id;
    // A dynamic object standing by itself keeps its light id in direction. One with an owner takes
    // it from the tile data of its own art.
    if (holder == obj)
        id = obj->IsDynamic() ? obj->direction : obj->lightId; // statics keep their tile-data light id
    else
        id = TileData::Item(obj->artId).lightId;
    if (colored && InList(obj->artId, kColoredIdTwo))
        id = 2;
    // Checked after the override above and before the id is used for the index offset or the
    // report bits.
    if (id < 0 || id >= kLightIds)
        return false;
    if (!thelightthingie::indexView || !thelightthingie::shapeView)
        return false;
    const size_t entry = static_cast<size_t>(id) * kLightIndexEntry;
    if (entry + kLightIndexEntry > thelightthingie::indexSize) {
        ReportBadShape(id, "lies past the end of \"lightidx.mul\"");
        return false;
    }
    const uint8_t* e = thelightthingie::indexView + entry;
    // Of the entry, the data offset at byte 0, the width at byte 8 and the height at byte 10 are
    // read.
    const int32_t offset = static_cast<int32_t>(os::ReadLE32(e));
    const int w = os::ReadLE16(e + 8), h = os::ReadLE16(e + 10);
    // An entry of no size counts as no light, not as an error. Testing it before the offset keeps
    // such entries out of the log.
    if (w == 0 || h == 0)
        return false;
    // The sign is tested first, because a negative offset cast to size_t would become huge. The
    // product is taken in size_t, as 65535 * 65535 would overflow an int.
    if (offset < 0 || static_cast<size_t>(offset) + static_cast<size_t>(w) * h > thelightthingie::shapeSize) {
        ReportBadShape(id, "does not fit \"light.mul\"");
        return false;
    }

    int X, Y;
    constexpr int kWidth = MapManager::kMapWidth;
    if (holder == CApp::pPlayer && holder->IsMobile()) {
        const auto* m = static_cast<const CMobile*>(holder);
        int sx = 0, sy = 0;
        if (g_playerStepOffset)
            g_playerStepOffset(&sx, &sy);
        // A step along x moves 22 pixels right and 22 down, a step along y 22 left and 22 down,
        // and each unit of height 4 up. The source's offset is added here, while other mobiles
        // have their stepOffset subtracted.
        X = (kWidth + m->locX - m->locY) * 22 - DrawManager::viewOffsetX + sx + 1;
        Y = (m->locX + m->locY) * 22 - m->drawZ * 4 + 20 - DrawManager::viewOffsetY + sy;
    } else if (holder->IsMobile()) {
        const auto* m = static_cast<const CMobile*>(holder);
        X = (kWidth + m->locX - m->locY) * 22 - m->stepOffsetX - DrawManager::viewOffsetX + 1;
        Y = (m->locX + m->locY) * 22 - m->drawZ * 4 - m->stepOffsetY - DrawManager::viewOffsetY + 20;
    } else {
        X = holder->columnKey * 22 - DrawManager::viewOffsetX;
        Y = holder->depthKey * 22 - holder->z * 4 - DrawManager::viewOffsetY + 43;
    }
    out->id = id;
    out->width = w;
    out->height = h;
    // Not a copy: the values stay valid only as long as the views do. They are signed, so a shape
    // can darken as well as brighten.
    out->values = reinterpret_cast<const int8_t*>(thelightthingie::shapeView + offset);
    // Centred on X, with the middle 22 pixels above Y: a shape of 100 x 80 spans X - 50 to X + 50
    // and Y - 62 to Y + 18.
    out->rect.left = X - w / 2;
    out->rect.right = out->rect.left + w;
    out->rect.top = Y - h / 2 - 22;
    out->rect.bottom = out->rect.top + h;
    return true;
}

// Uses the object's place at the time of the call, so covering a move takes one call before it and
// one after. An object without a usable shape marks nothing.
void DirtyLightRect(const CObj* obj)
{
    LightShape light;
    if (GetObjectLight(obj, false, &light))
        DirtyRect(&light.rect);
}

int LightDarknessLevel()
{
    int d = lightLevelGlobal - lightLevelPersonal;
    // With dark nights the difference grows steeply: 4 gives 4 * 2 = 8 and 5 gives 5 * 2 = 10,
    // while 6 gives 18, which is over 16 and becomes 24. A difference of 1 gives 0, because 1 / 2
    // rounds down.
    if (configSettings().darkNights && lightLevelGlobal > 12 && d > 0) {
        d = d * (d / 2);
        if (d > 16)
            d = 24;
    }
    // A personal level above the global one gives a negative difference, which ends as 0, full
    // brightness.
    d = Clamp31(d);
    if (CApp::pPlayer && CApp::pPlayer->IsGhost())
        d = 0;
    return d;
}

// Art in none of the lists gives 0, which the coloured pass treats as white light.
int LightColorKind(int art)
{
    if (InList(art, kKind1))
        return 1;
    if (InList(art, kKind2))
        return 2;
    if (InList(art, kKind6))
        return 6;
    if (InList(art, kKind30))
        return 30;
    if (InList(art, kKind31))
        return 31;
    if (InList(art, kKind40))
        return 40;
    if (InList(art, kKind60))
        return 60;
    if (InList(art, kKind61))
        return 61;
    if (InList(art, kKind62))
        return 62;
    return 0;
}

void ApplyLighting(const Rect& r)
{
    ForEachBlock(r, [](const Rect& block) {
        // Left unset until the first light reaches the block; without one it is never read, as the
        // uniform path needs no levels.
        uint8_t levels[kBlockWidth * kBlockHeight];
        const int w = block.width();
        const int darkness = LightDarknessLevel();
        bool filled = false;
        const bool lit = ForEachLight(block, false, [&](const CObj&, const LightShape& light, const Rect& o) {
            if (!filled) {
                std::memset(levels, darkness, static_cast<size_t>(w) * block.height());
                filled = true;
            }
            for (int32_t y = o.top; y < o.bottom; ++y) {
                const int8_t* v = light.values + static_cast<size_t>(y - light.rect.top) * light.width +
                                  (o.left - light.rect.left);
                uint8_t* b = levels + static_cast<size_t>(y - block.top) * w + (o.left - block.left);
                // Clamped after each light: from darkness 20, values of 15 and 10 leave 5 and then
                // 0, not -5. Without the clamp a negative level would wrap in the byte.
                for (int32_t x = 0; x < o.width(); ++x)
                    b[x] = static_cast<uint8_t>(Clamp31(b[x] - v[x]));
            }
        });
        if (lit)
            ApplyBlock(block, BlockLevels{levels, levels, levels});
        else
            ApplyBlockUniform(block, darkness);
    });
}

void ApplyColoredLighting(const Rect& r)
{
    ForEachBlock(r, [](const Rect& block) {
        constexpr size_t kPlane = kBlockWidth * kBlockHeight;
        uint8_t levels[kPlane * 3];
        // The planes start a full block apart, even when a smaller edge block fills just the first
        // part of each.
        uint8_t* const planes[3] = {levels, levels + kPlane, levels + 2 * kPlane};
        const int w = block.width();
        const size_t area = static_cast<size_t>(w) * block.height();
        const int darkness = LightDarknessLevel();
        bool filled = false;
        const bool lit = ForEachLight(block, true, [&](const CObj& node, const LightShape& light, const Rect& o) {
            if (!filled) {
                for (uint8_t* p : planes)
                    std::memset(p, darkness, area);
                filled = true;
            }
            // Each row subtracts the light's channel values from the levels;
            // the colour kind is chosen once per light, not per pixel.
            auto stamp = [&](auto channels) {
                for (int32_t y = o.top; y < o.bottom; ++y) {
                    const int8_t* v = light.values + static_cast<size_t>(y - light.rect.top) * light.width +
                                      (o.left - light.rect.left);
                    const size_t at = static_cast<size_t>(y - block.top) * w + (o.left - block.left);
                    uint8_t *br = planes[0] + at, *bg = planes[1] + at, *bb = planes[2] + at;
                    for (int32_t x = 0; x < o.width(); ++x) {
                        // A channel the kind does not set stays 0 and keeps its darkness: kind 1
                        // at value 20 takes 6 off green alone, so levels of 24 become 24, 18, 24.
                        int dr = 0, dg = 0, db = 0;
                        channels(v[x], dr, dg, db);
                        br[x] = static_cast<uint8_t>(Clamp31(br[x] - dr));
                        bg[x] = static_cast<uint8_t>(Clamp31(bg[x] - dg));
                        bb[x] = static_cast<uint8_t>(Clamp31(bb[x] - db));
                    }
                }
            };
            // The curves give 0 for negative values, so a shape can darken only through the kinds
            // that use s directly: 2, 40 and the default. Kind 30 at value 10 gives red 23 and
            // green 11.
            switch (LightColorKind(node.artId)) {
            case 1: stamp([](int s, int&, int& g, int&) { g = Curve(kCurve3, s); }); break;
            case 2: stamp([](int s, int& r, int& g, int& b) { r = g = Half(s), b = s; }); break;
            case 6: stamp([](int s, int& r, int&, int& b) { r = Curve(kCurve4, s), b = Curve(kCurve3, s); }); break;
            case 30: stamp([](int s, int& r, int& g, int&) { r = Curve(kCurve1, s), g = Half(Curve(kCurve1, s)); }); break;
            case 31: stamp([](int s, int& r, int& g, int&) { r = Curve(kCurve3, s), g = Half(Curve(kCurve3, s)); }); break;
            case 40: stamp([](int s, int& r, int&, int&) { r = s; }); break;
            case 60: stamp([](int s, int& r, int& g, int&) { r = g = Curve(kCurve3, s); }); break;
            case 61: stamp([](int s, int& r, int& g, int&) { r = g = Curve(kCurve2, s); }); break;
            case 62: stamp([](int s, int& r, int& g, int& b) { r = g = b = Curve(kCurve2, s); }); break;
            default: stamp([](int s, int& r, int& g, int& b) { r = g = b = s; }); break;
            }
        });
        if (lit)
            ApplyBlock(block, BlockLevels{planes[0], planes[1], planes[2]});
        else
            ApplyBlockUniform(block, darkness);
    });
}

void ApplyLightingPass(const Rect& r)
{
    // Read at each call, so a changed setting shows in the rectangles drawn from then on.
    if (configSettings().coloredLighting)
        ApplyColoredLighting(r);
    else
        ApplyLighting(r);
}
