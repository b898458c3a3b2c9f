/*
 * Draws the ground: flat cells as 44-pixel diamonds copied row by row from land art, sloped cells
 * as two textured, shaded triangles. CStretchedMapTile::Init derives shades, split and facing from
 * the corner heights and must run before DrawClip, which rasterises the cell into a cached picture
 * and copies that to the draw target. The triangle path runs from DrawClip through
 * DrawLandTriangle and Rasterise to DrawRow, one screen row at a time. Both tile kinds ask
 * LandDrawnGrey at draw time whether to use the grey variants.
 */
#include "render/land.h"

#include "render/drawmgr.h"
#include "render/graphic.h"
#include "render/pixelcopy.h"
#include "render/rle.h"
#include "render/rowspans.h"
#include "render/shade.h"
#include "world/map.h"
#include "world/tiledata.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// For each row of the diamond: first column, number of pixels, column after the last, and index of
// the first pixel within the packed art.
struct SpanTables {
    std::array<int32_t, 44> start{}, width{}, end{}, offset{};
};

constexpr SpanTables InitLandSpanTables()
{
    SpanTables t;
    // The upper rows widen by 2 and are packed without gaps. Row 3 starts at column 18, is 8 wide
    // and has offset 3 * 4 = 12, the sum of the widths 2, 4 and 6 before it.
    for (int r = 0; r <= 21; ++r) {
        t.start[r] = 21 - r;
        t.width[r] = 2 * r + 2;
        t.offset[r] = r * (r + 1);
    }
    // Below the middle the offsets grow by 2 more than the drawn width, so one stored pixel at
    // either end of a row is passed over. Row 21 ends at index 505; row 22 draws 42 pixels from
    // 507, and row 23 draws 40 from 551.
    for (int k = 0; k <= 20; ++k) {
        const int r = 22 + k;
        t.start[r] = 1 + k;
        t.width[r] = 42 - 2 * k;
        t.offset[r] = 507 + 44 * k - k * (k - 1);
    }
    // The last row has no pixels, which is why the blitter stops after 43 rows.
    t.start[43] = 22;
    t.width[43] = 0;
    t.offset[43] = 1011;
    for (int r = 0; r < 44; ++r)
        t.end[r] = t.start[r] + t.width[r];
    return t;
}
constexpr SpanTables kSpans = InitLandSpanTables();

// Stays null until SetLandGhostTest is called; land is then drawn in its normal colours.
bool (*g_isGhost)() = nullptr;

// The land art record of artId & 0x3FFF, or of entry 0; empty when neither
// holds a whole diamond.
const uint16_t* LandArtPixels(int artId, uint16_t* scratch)
{
    ArtRecord r = GetArt(artId & 0x3FFF);
    if (!r || r.length < kLandArtBytes)
        r = GetArt(0);
    if (!r || r.length < kLandArtBytes)
        return nullptr;
    // The result points either into the art record or into scratch, so the caller's scratch buffer
    // has to live as long as the pixels are used.
    if (reinterpret_cast<uintptr_t>(r.data) % alignof(uint16_t) == 0)
        return reinterpret_cast<const uint16_t*>(r.data);
    std::memcpy(scratch, r.data, kLandArtBytes); // an odd-address record
    return scratch;
}

void CopyGrey(uint16_t* dst, const uint16_t* src, int count)
{
    // Masking off bit 15 keeps the table index within 0 to 32767.
    for (int i = 0; i < count; ++i)
        dst[i] = GraphicManager::greyTable[src[i] & 0x7FFF];
}

template <bool Grey> void BlitLand(int artId, int x, int y, const Rect& clipIn)
{
    const Surface& target = GetDrawTarget();
    if (!target.valid())
        return;
    const Rect clip = Intersect(clipIn, target.bounds());
    uint16_t scratch[kLandArtPixels];
    const uint16_t* art = LandArtPixels(artId, scratch);
    if (!art)
        return;
    // Clip limits relative to the tile. An empty column range is caught here; an empty row range
    // simply gives the loop below no turns.
    const int colFirst = std::max(0, clip.left - x), colEnd = std::min(44, clip.right - x);
    if (colFirst >= colEnd)
        return;
    const int rowFirst = std::max(0, clip.top - y), rowEnd = std::min(43, clip.bottom - y);
    if (!Grey && colFirst == 0 && colEnd == 44 && rowFirst == 0 && rowEnd == 43) {
        // The whole diamond; when none of its rows crosses the ring's end
        // they are copied without clipping.
        const int32_t base = target.indexOf(x, y);
        // Tests the end of a full 44-pixel row 42, slightly more than that row's 2 pixels need.
        // The 64-bit sum cannot overflow for a large pitch.
        if (static_cast<int64_t>(base) + 42 * static_cast<int64_t>(target.pitch) + 44 <= target.size) {
            uint16_t* row = target.pixels + base;
            for (int r = 0; r < 43; ++r, row += target.pitch)
                CopyPixels(row + kSpans.start[r], art + kSpans.offset[r], kSpans.width[r]);
            return;
        }
    }
    for (int r = rowFirst; r < rowEnd; ++r) {
        int from = kSpans.start[r];
        const uint16_t* src = art + kSpans.offset[r];
        // Cutting the left side moves source and destination together. With colFirst 10, row 21
        // starts at column 10, reads from art index 472 and has 34 pixels left.
        if (from < colFirst) {
            src += colFirst - from;
            from = colFirst;
        }
        const int count = std::min(kSpans.end[r], colEnd) - from;
        if (count <= 0)
            continue;
        // The run may arrive in pieces when it crosses the ring's end; off is how far a piece lies
        // from the start of the run, so the source keeps in step.
        target.forRun(target.indexOf(x + from, y + r), count, [&](uint16_t* d, int32_t off, int32_t n) {
            if (Grey)
                CopyGrey(d, src + off, n);
            else
                CopyPixels(d, src + off, n);
        });
    }
}

// ---- triangle rasteriser ------------------------------------------------------

struct Edge {
    int32_t x, s, u, v;     // 20.12 values
    int32_t dx, ds, du, dv; // per row
};

// Corner of a triangle in whole pixels, whole texels and whole shade levels; MakeEdge scales these
// by 4096.
struct TriVertex {
    int32_t x, y, u, v, s;
};

// Going from 0 to 10 in 4 rows gives 10240, which is 2.5 in 20.12. No rows gives 0 instead of a
// division by zero. The difference must stay below 524288 or the product overflows.
int32_t Step(int32_t from, int32_t to, int32_t rows) { return rows > 0 ? (to - from) * 4096 / rows : 0; }

Edge MakeEdge(const TriVertex& a, const TriVertex& b, bool left)
{
    const int32_t rows = b.y - a.y;
    Edge e;
    // Left edges start one pixel before their corner, so a row also covers the pixel to the left
    // of it.
    e.x = a.x * 4096 - (left ? 4096 : 0);
    e.s = a.s * 4096;
    e.u = a.u * 4096;
    e.v = a.v * 4096;
    e.dx = Step(a.x, b.x, rows);
    e.ds = Step(a.s, b.s, rows);
    e.du = Step(a.u, b.u, rows);
    e.dv = Step(a.v, b.v, rows);
    return e;
}

void Advance(Edge& e)
{
    e.x += e.dx;
    e.s += e.ds;
    e.u += e.du;
    e.v += e.dv;
}

uint16_t ShadeTexel(uint16_t texel, int32_t s)
{
    return ShadePixel555(texel, std::clamp(s >> 12, 0, 15));
}

// 4096 / span for the spans of a tile's rows, saving a division per row.
constexpr int kRowSteps = 128;
constexpr auto kRowStep = [] {
    std::array<int32_t, kRowSteps> t{};
    // Entry 0 stays 0 and is not read, since DrawRow returns before using a span below 1. Values
    // round down: 4096 / 3 is 1365.
    for (int i = 1; i < kRowSteps; ++i)
        t[i] = 4096 / i;
    return t;
}();

// Each 5-bit channel of texel times m / 32 (m in 17..32), bit 15 dropped: red
// and blue share one multiply, their products kept apart by the green gap.
[[maybe_unused]] inline uint16_t ShadeBy(uint32_t texel, uint32_t m)
{
    // Shade 15 means m = 17: white 0x7FFF has 31 * 17 >> 5 = 16 in every channel and becomes
    // 0x4210. With m = 32 the colour is unchanged.
    return static_cast<uint16_t>((((texel & 0x7C1F) * m) >> 5 & 0x7C1F) | (((texel & 0x03E0) * m) >> 5 & 0x03E0));
}

#if defined(__SSE2__)
// Stores the first count (< 8) pixels of px.
inline void StorePart(uint16_t* d, __m128i px, int32_t count)
{
    // The bits of count select stores of 4, 2 and 1 pixels, and after the larger ones the
    // remaining pixels are shifted down to lane 0. A count of 7 uses all three, 5 uses the first
    // and last; nothing past the run is written.
    if (count & 4) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d), px);
        px = _mm_srli_si128(px, 8);
        d += 4;
    }
    if (count & 2) {
        const int32_t two = _mm_cvtsi128_si32(px);
        std::memcpy(d, &two, sizeof two);
        px = _mm_srli_si128(px, 4);
        d += 2;
    }
    if (count & 1)
        *d = static_cast<uint16_t>(_mm_extract_epi16(px, 0));
}
#endif

// Writes n texels along a row whose s, u and v need no clamping.
void ShadeRun(uint16_t* d, int32_t n, const uint16_t* texels, int shift, int32_t s, int32_t u, int32_t v, int32_t ds,
              int32_t du, int32_t dv)
{
#if defined(__SSE2__)
    // Eight pixels a step: s, u and v in two 4-lane halves, the texels
    // fetched one by one, the channels shaded side by side. Lanes past the
    // end of the run read texel 0 and are not stored.
    auto lanes = [](int32_t base, int32_t step) {
        return _mm_setr_epi32(base, base + step, base + 2 * step, base + 3 * step);
    };
    __m128i s0 = lanes(s, ds), u0 = lanes(u, du), v0 = lanes(v, dv);
    // The second half starts four pixels on, so the two halves together cover pixels i to i + 7.
    __m128i s1 = _mm_add_epi32(s0, _mm_set1_epi32(4 * ds)), u1 = _mm_add_epi32(u0, _mm_set1_epi32(4 * du)),
            v1 = _mm_add_epi32(v0, _mm_set1_epi32(4 * dv));
    const __m128i s8 = _mm_set1_epi32(8 * ds), u8 = _mm_set1_epi32(8 * du), v8 = _mm_set1_epi32(8 * dv);
    const __m128i rows = _mm_cvtsi32_si128(shift);
    const __m128i five = _mm_set1_epi16(0x1F), green = _mm_set1_epi16(0x3E0), full = _mm_set1_epi16(32);
    for (int32_t i = 0; i < n; i += 8) {
        alignas(16) int32_t at[8];
        // Texel index is whole v times the texture side plus whole u; the shift replaces the
        // multiply because the side is 64 or 128.
        _mm_store_si128(reinterpret_cast<__m128i*>(at),
                        _mm_add_epi32(_mm_sll_epi32(_mm_srai_epi32(v0, 12), rows), _mm_srai_epi32(u0, 12)));
        _mm_store_si128(reinterpret_cast<__m128i*>(at + 4),
                        _mm_add_epi32(_mm_sll_epi32(_mm_srai_epi32(v1, 12), rows), _mm_srai_epi32(u1, 12)));
        const int32_t count = std::min(n - i, 8);
        // Positions past the end were not covered by the caller's range check and could lie
        // outside the texture.
        for (int32_t k = count; k < 8; ++k)
            at[k] = 0;
        const __m128i t = _mm_setr_epi16(static_cast<int16_t>(texels[at[0]]), static_cast<int16_t>(texels[at[1]]),
                                         static_cast<int16_t>(texels[at[2]]), static_cast<int16_t>(texels[at[3]]),
                                         static_cast<int16_t>(texels[at[4]]), static_cast<int16_t>(texels[at[5]]),
                                         static_cast<int16_t>(texels[at[6]]), static_cast<int16_t>(texels[at[7]]));
        // Packs the eight whole shades into 16-bit lanes and turns them into factors from 32
        // (shade 0) down to 17 (shade 15).
        const __m128i m = _mm_sub_epi16(full, _mm_packs_epi32(_mm_srai_epi32(s0, 12), _mm_srai_epi32(s1, 12)));
        // Red is moved down before the multiply because 0x7C00 * 32 does not fit a 16-bit lane.
        // Green can stay in place, as 0x3E0 * 32 is 31744.
        const __m128i r = _mm_slli_epi16(_mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(_mm_srli_epi16(t, 10), five), m), 5), 10);
        const __m128i g = _mm_and_si128(_mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(t, green), m), 5), green);
        const __m128i b = _mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(t, five), m), 5);
        const __m128i px = _mm_or_si128(_mm_or_si128(r, g), b);
        if (count == 8) {
            // The unaligned store is needed because a run can begin at any pixel.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), px);
        } else {
            StorePart(d + i, px, count);
        }
        s0 = _mm_add_epi32(s0, s8), s1 = _mm_add_epi32(s1, s8);
        u0 = _mm_add_epi32(u0, u8), u1 = _mm_add_epi32(u1, u8);
        v0 = _mm_add_epi32(v0, v8), v1 = _mm_add_epi32(v1, v8);
    }
#else
    // Positions are computed from i, which gives the same values as the repeated additions of the
    // eight-pixel loop.
    for (int32_t i = 0; i < n; ++i)
        d[i] = ShadeBy(texels[(((v + dv * i) >> 12) << shift) + ((u + du * i) >> 12)], 32 - ((s + ds * i) >> 12));
#endif
}

// Draws the part of one row between two edges. Texture position and shade are interpolated across
// the full unclipped span, so clipping changes which pixels are drawn but not their colours.
template <bool Grey>
void DrawRow(const Surface& target, const uint16_t* texels, int sizeFlag, int y, const Edge& l, const Edge& r,
             const Rect& clip)
{
    int xs = l.x >> 12;
    const int xe = r.x >> 12;
    const int span = xe - xs + 1;
    if (span <= 0) // right end left of the left end: also keeps the divisor non-zero
        return;
    // For u from 0 to 63 over a span of 21, k is 195 and du is 63 * 195 = 12285, just under 3
    // texels a pixel. The product is taken in 64 bits to keep it from overflowing.
    const int32_t k = span < kRowSteps ? kRowStep[span] : 4096 / span;
    const int32_t ds = ((r.s - l.s) * static_cast<int64_t>(k)) >> 12;
    const int32_t du = ((r.u - l.u) * static_cast<int64_t>(k)) >> 12;
    const int32_t dv = ((r.v - l.v) * static_cast<int64_t>(k)) >> 12;
    int32_t s = l.s, u = l.u, v = l.v;
    const int shift = 6 + sizeFlag;
    const int maxTexel = (64 << sizeFlag) - 1;
    int last;
    if (Grey) {
        last = xe;
    } else {
        // Moves the interpolated values on by the pixels cut off, so the first visible pixel keeps
        // its own texel and shade.
        if (xs < clip.left) {
            const int n = clip.left - xs;
            s += ds * n;
            u += du * n;
            v += dv * n;
            xs = clip.left;
        }
        // The pixel at the right end is left out here, while the grey branch above includes it. An
        // edge pair at 9 and 12 draws 9 to 11 in colour and 9 to 12 in grey.
        last = std::min(xe, clip.right) - 1;
    }
    if (!Grey) {
        if (last < xs)
            return;
        const int32_t count = last - xs + 1;
        // s, u and v move linearly, so when both ends need no clamping no
        // pixel between them does.
        const int32_t sEnd = s + ds * (count - 1), uEnd = u + du * (count - 1), vEnd = v + dv * (count - 1);
        const int32_t texLimit = (maxTexel + 1) << 12, shadeLimit = 16 << 12;
        const bool inside = std::min(u, uEnd) >= 0 && std::max(u, uEnd) < texLimit && std::min(v, vEnd) >= 0 &&
                            std::max(v, vEnd) < texLimit && std::min(s, sEnd) >= 0 && std::max(s, sEnd) < shadeLimit;
        if (inside) {
            target.forRun(target.indexOf(xs, y), count, [&](uint16_t* d, int32_t off, int32_t n) {
                ShadeRun(d, n, texels, shift, s + ds * off, u + du * off, v + dv * off, ds, du, dv);
            });
            return;
        }
        // s, u and v are captured by reference and carry on from one piece of the run to the next,
        // so the pieces must come in order and off is not needed.
        target.forRun(target.indexOf(xs, y), count, [&](uint16_t* d, int32_t, int32_t n) {
            for (int32_t i = 0; i < n; ++i, s += ds, u += du, v += dv) {
                const int tu = std::clamp(u >> 12, 0, maxTexel), tv = std::clamp(v >> 12, 0, maxTexel);
                d[i] = ShadeTexel(texels[(tv << shift) + tu], s);
            }
        });
        return;
    }
    // Grey rows go pixel by pixel: clipped pixels are skipped but still advance the steps, and the
    // texel is greyed before it is shaded.
    for (int x = xs; x <= last; ++x, s += ds, u += du, v += dv) {
        if (x < clip.left || x >= clip.right)
            continue;
        const int tu = std::clamp(u >> 12, 0, maxTexel), tv = std::clamp(v >> 12, 0, maxTexel);
        const uint16_t texel = GraphicManager::greyTable[texels[(tv << shift) + tu] & 0x7FFF];
        target.pixels[target.indexOf(x, y)] = ShadeTexel(texel, s);
    }
}

// Splits a triangle at its middle corner and walks both edges down together, one DrawRow per
// visible row. An unusable texture, size flag or target, or an empty clip, draws nothing.
template <bool Grey>
void Rasterise(const Surface& target, const uint16_t* texels, int sizeFlag, const LandVertex in[3], const int shades[3],
               const Rect& clipIn)
{
    if (!texels || !target.valid() || sizeFlag < 0 || sizeFlag > 1)
        return;
    const Rect clip = Intersect(clipIn, target.bounds());
    if (clip.empty())
        return;
    const int32_t maxUV = (64 << sizeFlag) - 1;
    TriVertex v[3];
    for (int i = 0; i < 3; ++i) {
        const int c = std::clamp(static_cast<int>(in[i].corner), 1, 4) - 1;
        v[i].x = in[i].x;
        v[i].y = in[i].y;
        // Corner numbers 1 to 4 go round the texture: (0, 0), (max, 0), (max, max), (0, max),
        // where max is 63 or 127.
        v[i].u = (c == 1 || c == 2) ? maxUV : 0;
        v[i].v = (c == 2 || c == 3) ? maxUV : 0;
        v[i].s = std::clamp(shades[i], 0, 15);
    }
    int top = 0, bottom = 0;
    for (int i = 1; i < 3; ++i) {
        if (v[i].y < v[top].y)
            top = i;
        if (v[i].y > v[bottom].y)
            bottom = i;
    }
    // Has to come before mid is computed: with equal heights top and bottom are both 0, and mid
    // would be 3, outside the array.
    if (v[bottom].y - v[top].y < 1)
        return;
    const int mid = 3 - top - bottom;
    const TriVertex &T = v[top], &M = v[mid], &B = v[bottom];

    Edge left, right;
    bool middleOnRight = false;
    const bool flatTop = T.y == M.y;
    if (flatTop) {
        // With a level top both edges run straight to the bottom corner, and the x order of the
        // upper two decides which is left.
        const TriVertex& l = (M.x <= T.x) ? M : T;
        const TriVertex& r = (M.x <= T.x) ? T : M;
        left = MakeEdge(l, B, true);
        right = MakeEdge(r, B, false);
    } else {
        // Finds the side of the long edge T to B on which M lies. The special cases settle equal
        // coordinates by comparing x; otherwise the slopes are compared. For T (0, 0), M (10, 5)
        // and B (4, 20), 819 is less than 8192, so M is on the right.
        if (T.x == B.x)
            middleOnRight = T.x < M.x;
        else if (T.x == M.x)
            middleOnRight = B.x <= T.x;
        else if (B.y == M.y)
            middleOnRight = B.x < M.x;
        else
            middleOnRight = (B.x - T.x) * 4096 / (B.y - T.y) < (M.x - T.x) * 4096 / (M.y - T.y);
        left = MakeEdge(T, middleOnRight ? B : M, true);
        right = MakeEdge(T, middleOnRight ? M : B, false);
    }
    int y = T.y;
    for (; y <= M.y; ++y) {
        // Rows outside the clip are not drawn, but the edges still advance so that later rows
        // start in the right place.
        if (y >= clip.top && y < clip.bottom)
            DrawRow<Grey>(target, texels, sizeFlag, y, left, right, clip);
        Advance(left);
        Advance(right);
    }
    if (B.y <= M.y)
        return;
    if (!flatTop) {
        // The short edge has reached M and is replaced by one from M to B. The long edge already
        // stands on the row after M, so the new one is advanced once to match. With a level top
        // both edges already lead to B and stay.
        Edge& ended = middleOnRight ? right : left;
        ended = MakeEdge(M, B, !middleOnRight);
        Advance(ended);
    }
    for (; y <= B.y; ++y) {
        if (y >= clip.top && y < clip.bottom)
            DrawRow<Grey>(target, texels, sizeFlag, y, left, right, clip);
        Advance(left);
        Advance(right);
    }
}

} // namespace

// These four arrays give code outside this source file the values of kSpans, which sits in an
// unnamed namespace. They list all 44 rows, including the empty last one.
const int32_t landRowStart[44] = {
#define ROW(i) kSpans.start[i]
    ROW(0),  ROW(1),  ROW(2),  ROW(3),  ROW(4),  ROW(5),  ROW(6),  ROW(7),  ROW(8),  ROW(9),  ROW(10),
    ROW(11), ROW(12), ROW(13), ROW(14), ROW(15), ROW(16), ROW(17), ROW(18), ROW(19), ROW(20), ROW(21),
    ROW(22), ROW(23), ROW(24), ROW(25), ROW(26), ROW(27), ROW(28), ROW(29), ROW(30), ROW(31), ROW(32),
    ROW(33), ROW(34), ROW(35), ROW(36), ROW(37), ROW(38), ROW(39), ROW(40), ROW(41), ROW(42), ROW(43),
#undef ROW
};
const int32_t landRowWidth[44] = {
#define ROW(i) kSpans.width[i]
    ROW(0),  ROW(1),  ROW(2),  ROW(3),  ROW(4),  ROW(5),  ROW(6),  ROW(7),  ROW(8),  ROW(9),  ROW(10),
    ROW(11), ROW(12), ROW(13), ROW(14), ROW(15), ROW(16), ROW(17), ROW(18), ROW(19), ROW(20), ROW(21),
    ROW(22), ROW(23), ROW(24), ROW(25), ROW(26), ROW(27), ROW(28), ROW(29), ROW(30), ROW(31), ROW(32),
    ROW(33), ROW(34), ROW(35), ROW(36), ROW(37), ROW(38), ROW(39), ROW(40), ROW(41), ROW(42), ROW(43),
#undef ROW
};
const int32_t landRowEnd[44] = {
#define ROW(i) kSpans.end[i]
    ROW(0),  ROW(1),  ROW(2),  ROW(3),  ROW(4),  ROW(5),  ROW(6),  ROW(7),  ROW(8),  ROW(9),  ROW(10),
    ROW(11), ROW(12), ROW(13), ROW(14), ROW(15), ROW(16), ROW(17), ROW(18), ROW(19), ROW(20), ROW(21),
    ROW(22), ROW(23), ROW(24), ROW(25), ROW(26), ROW(27), ROW(28), ROW(29), ROW(30), ROW(31), ROW(32),
    ROW(33), ROW(34), ROW(35), ROW(36), ROW(37), ROW(38), ROW(39), ROW(40), ROW(41), ROW(42), ROW(43),
#undef ROW
};
const int32_t landRowOffset[44] = {
#define ROW(i) kSpans.offset[i]
    ROW(0),  ROW(1),  ROW(2),  ROW(3),  ROW(4),  ROW(5),  ROW(6),  ROW(7),  ROW(8),  ROW(9),  ROW(10),
    ROW(11), ROW(12), ROW(13), ROW(14), ROW(15), ROW(16), ROW(17), ROW(18), ROW(19), ROW(20), ROW(21),
    ROW(22), ROW(23), ROW(24), ROW(25), ROW(26), ROW(27), ROW(28), ROW(29), ROW(30), ROW(31), ROW(32),
    ROW(33), ROW(34), ROW(35), ROW(36), ROW(37), ROW(38), ROW(39), ROW(40), ROW(41), ROW(42), ROW(43),
#undef ROW
};

void SetLandGhostTest(bool (*isGhost)()) { g_isGhost = isGhost; }
bool LandDrawnGrey() { return g_isGhost && g_isGhost(); }

void DrawLandTile(int artId, int x, int y, const Rect& clip) { BlitLand<false>(artId, x, y, clip); }
void DrawLandTileGrey(int artId, int x, int y, const Rect& clip) { BlitLand<true>(artId, x, y, clip); }

void DrawLandTriangle(const Surface& target, const uint16_t* texels, int sizeFlag, LandVertex a, LandVertex b,
                      LandVertex c, int shadeA, int shadeB, int shadeC, const Rect& clip)
{
    const LandVertex v[3] = {a, b, c};
    const int s[3] = {shadeA, shadeB, shadeC};
    Rasterise<false>(target, texels, sizeFlag, v, s, clip);
}

void DrawLandTriangleGrey(const Surface& target, const uint16_t* texels, int sizeFlag, LandVertex a, LandVertex b,
                          LandVertex c, int shadeA, int shadeB, int shadeC, const Rect& clip)
{
    const LandVertex v[3] = {a, b, c};
    const int s[3] = {shadeA, shadeB, shadeC};
    Rasterise<true>(target, texels, sizeFlag, v, s, clip);
}

// True splits the cell between corners 0 and 2, false between 1 and 3, choosing the pair closer in
// height; a tie goes to 0 and 2. Init and GetTopZ both rely on this choice, so they have to keep
// using the same test.
bool ChooseLandSplitDiagonal(const int8_t c[4]) { return std::abs(c[1] - c[3]) >= std::abs(c[0] - c[2]); }

// ---- CMapTile -------------------------------------------------------------------

void CMapTile::Init(int art, int16_t x, int16_t y, int16_t zz)
{
    artId = art;
    SetLocation(x, y, zz);
}

void CMapTile::ComputeBounds()
{
    // A 44-pixel square centred on the column, raised 4 pixels per unit of z. With both keys 10
    // and z 5 it spans 198 to 242 across and 200 to 244 down.
    box.left = columnKey * 22 - 22;
    box.right = box.left + 44;
    box.top = depthKey * 22 - 4 * z;
    box.bottom = box.top + 44;
}

void CMapTile::AddToDrawList()
{
    // Leaves the list before its keys change and is then filed afresh, so calling this again does
    // not list the tile twice.
    if (inList)
        RemoveFromDrawList();
    ComputeKeys();
    sortKey = z - 1;
    FileRuleA(locX, locY);
}

void CMapTile::DrawClip(const Rect* clip)
{
    if (!clip || artId == 2)
        return;
    const int x = box.left - DrawManager::viewOffsetX, y = box.top - DrawManager::viewOffsetY;
    if (LandDrawnGrey())
        DrawLandTileGrey(artId, x, y, *clip);
    else
        DrawLandTile(artId, x, y, *clip);
}

// ---- CStretchedMapTile ------------------------------------------------------------

// The cell is drawn from integer corner points, so its pixels do not depend on
// where it lands or on the clip: it is rasterised once into a picture of its
// own and copied from there while its key is unchanged.
struct LandTilePicture {
    // Corner x offsets are 0..46 (47 with the nudge); the left edges start a
    // pixel before their corner. Column c of the picture is offset c - kLeft.
    static constexpr int kLeft = 2;
    // Corner offsets 0 to 46 land in columns 2 to 48 and left edges reach column 1, which leaves
    // room on both sides.
    static constexpr int kWidth = 52;
    static constexpr int kMaxRows = 256;   // taller cells are drawn directly
    static constexpr uint16_t kEmpty = 0x8000; // land pixels never set bit 15

    // What the pixels were drawn from.
    struct Key {
        // Must name whatever input can change the pixels. A new input to the drawing needs a field
        // here, or an outdated picture would be reused.
        int32_t texId = 0, artId = 0, flag = 0, grey = 0;
        int8_t corners[4] = {};
        int32_t shade[4] = {};
        bool operator==(const Key&) const = default;
    } key;
    int32_t top = 0; // first row, relative to the cell's base line
    int32_t rows = 0;
    std::vector<uint16_t> pixels; // rows x kWidth, kEmpty where not covered
    RowSpans spans;
};

// Defined after LandTilePicture because destroying the owned picture needs its complete type.
CStretchedMapTile::CStretchedMapTile() = default;
CStretchedMapTile::~CStretchedMapTile() = default;

void CStretchedMapTile::Init(int art, int16_t x, int16_t y, int16_t zz, const int8_t corners[4])
{
    artId = art;
    SetLocation(x, y, zz);
    std::memcpy(cornerZ, corners, 4);
    // Corner 2 lies 44 pixels below corner 0 when level, and one unit of height is 4 pixels. At 11
    // units higher it reaches the same screen row, so the cell is seen edge-on or from behind and
    // DrawClip skips it.
    backFacing = cornerZ[2] >= cornerZ[0] + 11 ? 1 : 0;

    // Cell normals of the 3 x 3 block around the tile.
    int32_t n[3][3][3];
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int8_t* c = MapManager::GetCornerZ(x + dx, y + dy);
            int32_t* cell = n[dy + 1][dx + 1];
            // The height differences along the two diagonals give the slope. The third part is
            // constant, so a normal never has zero length.
            cell[0] = 88 * (c[3] - c[1]);
            cell[1] = -88 * (c[2] - c[0]);
            cell[2] = 968;
        }
    }
    // Cells (column, row offsets from x - 1, y - 1) sharing each corner point.
    static constexpr int kShare[4][4][2] = {
        {{0, 0}, {1, 0}, {0, 1}, {1, 1}},
        {{1, 0}, {2, 0}, {1, 1}, {2, 1}},
        {{1, 1}, {2, 1}, {1, 2}, {2, 2}},
        {{0, 1}, {1, 1}, {0, 2}, {1, 2}},
    };
    for (int k = 0; k < 4; ++k) {
        int32_t sum[3] = {0, 0, 0};
        for (const auto& cell : kShare[k])
            for (int i = 0; i < 3; ++i)
                sum[i] += n[cell[1]][cell[0]][i];
        double v[3];
        // Averages the four cells round the corner, rounding down; using the neighbours gives
        // adjoining cells the same shade at a shared point.
        for (int i = 0; i < 3; ++i)
            v[i] = static_cast<double>(sum[i] >> 2);
        // Scales the normal to length 256. The divisor is at least 968, the constant third part.
        const double f = 256.0 / std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        const int32_t nx = static_cast<int32_t>(v[0] * f), ny = static_cast<int32_t>(v[1] * f),
                      nz = static_cast<int32_t>(v[2] * f);
        // Weights the normal by a fixed direction and limits it to the 16 shade levels. On level
        // ground the third part is about 256, so 23 * 256 / 1000 gives shade 5.
        shade[k] = std::clamp((100 * nx - 30 * ny + 23 * nz) / 1000, 0, 15);
    }

    // Both splits use each corner at least once and share the chosen diagonal as a common edge.
    if (ChooseLandSplitDiagonal(cornerZ)) {
        triangle1[0] = 0, triangle1[1] = 1, triangle1[2] = 2;
        triangle2[0] = 2, triangle2[1] = 3, triangle2[2] = 0;
    } else {
        triangle1[0] = 0, triangle1[1] = 1, triangle1[2] = 3;
        triangle2[0] = 1, triangle2[1] = 2, triangle2[2] = 3;
    }
    auto topOf = [this](const int32_t order[3]) {
        int best = order[0];
        for (int i = 1; i < 3; ++i)
            if (cornerZ[order[i]] > cornerZ[best])
                best = order[i];
        return best;
    };
    // Same corners as the two triangles, listed in a different order; on equal heights topOf keeps
    // the earlier one.
    const int32_t order1[3] = {0, 1, triangle1[2]};
    const int32_t order2[3] = {2, 3, triangle2[0] == 2 ? 0 : 1};
    topCorner1 = topOf(order1);
    topCorner2 = topOf(order2);
}

int CStretchedMapTile::GetTopZ() const
{
    // Height at the middle of the cell, taken on the diagonal the triangles share, not the highest
    // corner. Corners 0, 10, 4, 2 split between 0 and 2 and give 2. The shift rounds down, so a
    // sum of -3 gives -2.
    if (ChooseLandSplitDiagonal(cornerZ))
        return (cornerZ[0] + cornerZ[2]) >> 1;
    return (cornerZ[1] + cornerZ[3]) >> 1;
}

int CStretchedMapTile::GetLowZ() const { return std::min({cornerZ[0], cornerZ[1], cornerZ[2], cornerZ[3]}); }

int CStretchedMapTile::GetEdgeZ(int p) const
{
    // Directions wrap modulo 8. Even ones give the middle of a side, odd ones a corner: 2 averages
    // corners 1 and 2, 3 is corner 2, and 7 is corner 0.
    p &= 7;
    const int a = p / 2, b = (p / 2 + 1) & 3;
    if (p & 1)
        return cornerZ[b];
    return (cornerZ[a] + cornerZ[b]) >> 1;
}

void CStretchedMapTile::ComputeBounds()
{
    box.left = columnKey * 22 - 22;
    box.right = box.left + 44;
    const int32_t base = depthKey * 22;
    // Screen height of each corner: 0 at the base line, 1 and 3 half a tile lower, 2 a full tile
    // lower, less 4 pixels per unit of z. For base 220 and heights 0, 0, 5, 0 the box runs from
    // 220 to 244.
    const int32_t h[4] = {base - 4 * cornerZ[0], base + 22 - 4 * cornerZ[1], base + 44 - 4 * cornerZ[2],
                          base + 22 - 4 * cornerZ[3]};
    box.top = *std::min_element(h, h + 4);
    box.bottom = *std::max_element(h, h + 4);
}

void CStretchedMapTile::AddToDrawList()
{
    if (inList)
        RemoveFromDrawList();
    ComputeKeys();
    sortKey = GetTopZ() - 1;
    FileRuleA(locX, locY);
}

// Draws the cell through its cached picture, or directly when that cannot be used. A tile that has
// no usable texture draws nothing.
void CStretchedMapTile::DrawClip(const Rect* clip)
{
    if (!clip || backFacing || artId == 2)
        return;
    const int texId = TileData::Land(artId & 0x3FFF).textureId;
    if (texId == 0 || texId >= 4096)
        return;
    CacheItemFn source = GetArtSource();
    if (!source)
        return;
    int size = 0, flag = 0;
    // The texture is fetched even when a picture exists, because its flag is part of the key and a
    // missing or short texture stops the drawing.
    const uint8_t* bytes = source(kTexIndexFile, kTexDataFile, texId, &size, &flag);
    if (!bytes || size <= 0 || flag < 0 || flag > 1)
        return;
    const int side = 64 << flag;
    // 8192 bytes for a side of 64, 32768 for a side of 128.
    const int need = side * side * 2;
    if (size < need)
        return; // a short texture would be read past its end
    const uint16_t* texels = reinterpret_cast<const uint16_t*>(bytes);
    // One buffer for all tiles, big enough for the larger texture. Its contents hold for the
    // current call alone, and two threads must not draw at once.
    static std::array<uint16_t, 128 * 128> aligned;
    auto alignTexels = [&] {
        if (reinterpret_cast<uintptr_t>(bytes) % alignof(uint16_t) != 0) {
            std::memcpy(aligned.data(), bytes, need);
            texels = aligned.data();
        }
    };

    const int sx = box.left - DrawManager::viewOffsetX;
    const int base = depthKey * 22 - DrawManager::viewOffsetY;
    const bool grey = LandDrawnGrey();
    // The corners relative to (sx, base); the tile is drawn with them moved
    // to (ox, oy).
    LandVertex v[4] = {
        {22, -4 * cornerZ[0] - 1, 1},
        {46, 22 - 4 * cornerZ[1], 2},
        {23, 45 - 4 * cornerZ[2], 3},
        {0, 22 - 4 * cornerZ[3], 4},
    };
    // Shared by the direct and the cached path: ox and oy place the corners on the given target.
    auto drawAll = [&](const Surface& target, int ox, int oy, const Rect& within) {
        LandVertex w[4];
        for (int i = 0; i < 4; ++i)
            w[i] = {v[i].x + ox, v[i].y + oy, v[i].corner};
        auto draw = [&](const int32_t t[3]) {
            (grey ? DrawLandTriangleGrey : DrawLandTriangle)(target, texels, flag, w[t[0]], w[t[1]], w[t[2]],
                                                             shade[t[0]], shade[t[1]], shade[t[2]], within);
        };
        // Draws just the triangles whose highest corner is at or below the level, so half a cell
        // may appear.
        if (DrawManager::underTerrain) {
            if (cornerZ[topCorner1] <= DrawManager::underTerrainLevel)
                draw(triangle1);
            if (cornerZ[topCorner2] <= DrawManager::underTerrainLevel)
                draw(triangle2);
            return;
        }
        draw(triangle1);
        // Applies when corner 3 stands more than 20 above three level corners. Corner 0 moves
        // after the first triangle is drawn, so that one keeps its shape.
        if (cornerZ[0] == cornerZ[1] && cornerZ[1] == cornerZ[2] && cornerZ[3] - cornerZ[0] > 20)
            w[0].x += 1;
        draw(triangle2);
    };

    int32_t top = v[0].y, bottom = v[0].y;
    for (const LandVertex& p : v) {
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    // Both end rows count. A level cell at height 0 has corners from -1 to 45, which makes 47
    // rows.
    const int32_t rows = bottom - top + 1;
    // The under-terrain level is not part of the key, so such cells bypass the picture.
    if (DrawManager::underTerrain || rows > LandTilePicture::kMaxRows) {
        alignTexels();
        drawAll(GetDrawTarget(), sx, base, *clip);
        return;
    }

    // A texture's pixels do not change while the install is loaded.
    LandTilePicture::Key key;
    key.texId = texId;
    key.artId = artId;
    key.flag = flag;
    key.grey = grey;
    std::memcpy(key.corners, cornerZ, 4);
    std::copy(shade, shade + 4, key.shade);
    if (!picture || !(picture->key == key)) {
        if (!picture)
            picture = std::make_unique<LandTilePicture>();
        LandTilePicture& p = *picture;
        // Needed before any texel is read, and done only when the picture is rebuilt since a
        // reused one reads none.
        alignTexels();
        p.key = key;
        p.top = top;
        p.rows = rows;
        // Clears the old picture to the empty mark, so pixels the new triangles miss stay
        // see-through.
        p.pixels.assign(static_cast<size_t>(rows) * LandTilePicture::kWidth, LandTilePicture::kEmpty);
        const Surface own = Surface::Plain(p.pixels.data(), LandTilePicture::kWidth, rows);
        // Shifting by -top puts the highest corner on row 0. For the level cell above that is an
        // oy of 1, with corner 2 on row 46.
        drawAll(own, LandTilePicture::kLeft, -top, own.bounds());
        // Has to follow the drawing, as it reads the finished pixels to find the covered runs.
        p.spans.measure(p.pixels.data(), LandTilePicture::kWidth, rows, LandTilePicture::kEmpty);
    }

    const LandTilePicture& p = *picture;
    const Surface& target = GetDrawTarget();
    if (!target.valid())
        return;
    const Rect c = Intersect(*clip, target.bounds());
    // Screen row of the picture's row 0; r0 and r1 are then the clip limits counted in picture
    // rows.
    const int32_t oy = base + p.top;
    const int32_t r0 = std::max(0, c.top - oy), r1 = std::min(p.rows, c.bottom - oy);
    const int32_t left = sx - LandTilePicture::kLeft; // where column 0 lands
    p.spans.forEachRun(target, p.pixels.data(), LandTilePicture::kWidth, left, oy, r0, r1, c.left, c.right,
                       [](uint16_t* d, const uint16_t* src, int32_t n, bool solid) {
                           // A solid run has no empty pixels and is copied whole. Others are
                           // tested pixel by pixel so that the empty mark never reaches the
                           // target.
                           if (solid) {
                               CopyPixels(d, src, n);
                               return;
                           }
                           for (int32_t i = 0; i < n; ++i)
                               if (src[i] != LandTilePicture::kEmpty)
                                   d[i] = src[i];
                       });
}
