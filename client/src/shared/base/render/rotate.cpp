#include "render/rotate.h"

#include "render/channels.h"
#include "render/drawmgr.h"
#include "core/huenumber.h"
#include "render/hue.h"
#include "render/rowspans.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

int32_t angleSin[256];
int32_t angleCos[256];
uint8_t effectGreyTable[65536];

void InitAngleTables()
{
    for (int i = 0; i < 256; ++i) {
        const double theta = i * 0.024543692606171875;
        angleSin[i] = static_cast<int32_t>(std::sin(theta) * 65536.0);
        angleCos[i] = static_cast<int32_t>(std::cos(theta) * 65536.0);
    }
}

void InitEffectBlendTables()
{
    // The render-mode blend tables are the span routines' own (render/rle.cpp).
    for (uint32_t v = 0; v < 65536; ++v)
        effectGreyTable[v] = static_cast<uint8_t>((((v >> 5) & 31) + ((v >> 11) & 15) + (v & 31)) / 3);
}

namespace {

const bool g_tablesBuilt = (InitAngleTables(), InitEffectBlendTables(), true);

using rgb555::green;
using rgb555::tableBlend;

// Images up to this size are unpacked for the blit; larger (damaged) ones
// are read in place, one pixel at a time.
constexpr int kMaxUnpackedSide = 512;

// Walks the rows of the destination box; on each row only the pixels whose
// source point lies inside the w x h image are visited: run(d, n, u, v)
// draws n destination pixels from source sums u, v onward.
template <class Run>
void DrawRows(const Surface& target, int64_t x0, int64_t x1, int64_t y0, int64_t y1, int64_t dx0, int64_t dy0, int w,
              int h, int32_t sn, int32_t cs, Run&& run)
{
    const int64_t count = x1 - x0;
    // The sums that keep a point inside the image, and the steps' inverses.
    const double uMin = -static_cast<double>(w / 2) * 65536.0, uMax = static_cast<double>(w - w / 2) * 65536.0 - 1;
    const double vMin = (static_cast<double>(h / 2 - h) + 1) * 65536.0, vMax = static_cast<double>(h / 2 + 1) * 65536.0 - 1;
    const double invCs = cs ? 1.0 / cs : 0.0, invSn = sn ? 1.0 / sn : 0.0;
    int64_t dy = dy0;
    for (int64_t py = y0; py < y1; ++py, ++dy) {
        const int64_t u = cs * dx0 + sn * dy; // source column sum at the row's first pixel
        const int64_t v = sn * dx0 - cs * dy; // source row sum (negated)
        auto sxAt = [&](int64_t k) { return w / 2 + ((u + cs * k) >> 16); };
        auto syAt = [&](int64_t k) { return h / 2 - ((v + sn * k) >> 16); };
        auto inside = [&](int64_t k) {
            return static_cast<uint64_t>(sxAt(k)) < static_cast<uint64_t>(w) &&
                   static_cast<uint64_t>(syAt(k)) < static_cast<uint64_t>(h);
        };
        // The source points of a row lie on a line, so the inside ones form
        // one run: estimate its ends (a pixel either way), then settle them.
        double lo = 0, hi = static_cast<double>(count - 1);
        auto limit = [&](double base, double inverse, double min, double max) {
            if (inverse == 0) {
                if (base < min || base > max)
                    lo = 1, hi = 0;
                return;
            }
            double a = (min - base) * inverse, b = (max - base) * inverse;
            if (a > b)
                std::swap(a, b);
            lo = std::max(lo, a - 1);
            hi = std::min(hi, b + 1);
        };
        limit(static_cast<double>(u), invCs, uMin, uMax);
        limit(static_cast<double>(v), invSn, vMin, vMax);
        if (lo > hi)
            continue;
        int64_t k0 = static_cast<int64_t>(lo), k1 = static_cast<int64_t>(hi);
        while (k0 <= k1 && !inside(k0))
            ++k0;
        while (k1 >= k0 && !inside(k1))
            --k1;
        if (k0 > k1)
            continue;
        while (k0 > 0 && inside(k0 - 1))
            --k0;
        while (k1 + 1 < count && inside(k1 + 1))
            ++k1;
        target.forRun(target.indexOf(static_cast<int32_t>(x0 + k0), static_cast<int32_t>(py)),
                      static_cast<int32_t>(k1 - k0 + 1), [&](uint16_t* d, int32_t off, int32_t n) {
                          int64_t uu = u + cs * (k0 + off), vv = v + sn * (k0 + off);
                          run(d, n, uu, vv);
                      });
    }
}

// The plain turned blit's pixel rule: the source replaces the destination.
struct CopyPixel {
    uint16_t operator()(uint16_t s, uint16_t) const { return s; }
};

#if defined(__x86_64__)
const bool g_hasAvx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                         __builtin_cpu_supports("avx512vl");

// UnpackedRun of the plain turned blit sixteen pixels a step: the sixteen
// source offsets at once, one gather of the words there (each load takes
// the pixel and the one after it, so the picture has one spare pixel at its
// end), and a masked store of the opaque ones.
__attribute__((target("avx512f,avx512bw,avx512vl"))) void UnpackedCopyRunWide(uint16_t* d, int32_t n,
                                                                               const uint16_t* img, int32_t u,
                                                                               int32_t v, int32_t cs, int32_t sn,
                                                                               int32_t w, int32_t hw, int32_t hh)
{
    const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m512i uu = _mm512_add_epi32(_mm512_set1_epi32(u), _mm512_mullo_epi32(lane, _mm512_set1_epi32(cs)));
    __m512i vv = _mm512_add_epi32(_mm512_set1_epi32(v), _mm512_mullo_epi32(lane, _mm512_set1_epi32(sn)));
    const __m512i du = _mm512_set1_epi32(16 * cs), dv = _mm512_set1_epi32(16 * sn);
    const __m512i rows = _mm512_set1_epi32(hh), cols = _mm512_set1_epi32(hw), width = _mm512_set1_epi32(w);
    for (int32_t i = 0; i < n; i += 16) {
        const __mmask16 live = n - i >= 16 ? __mmask16(0xFFFF) : static_cast<__mmask16>((1u << (n - i)) - 1);
        const __m512i row = _mm512_sub_epi32(rows, _mm512_maskz_srai_epi32(live, vv, 16));
        const __m512i at = _mm512_add_epi32(_mm512_mullo_epi32(row, width), _mm512_add_epi32(cols, _mm512_maskz_srai_epi32(live, uu, 16)));
        const __m512i words = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), live, at, img, 2);
        const __m256i px = _mm512_maskz_cvtepi32_epi16(live, words);
        _mm256_mask_storeu_epi16(d + i, _mm256_test_epi16_mask(px, px) & live, px);
        uu = _mm512_add_epi32(uu, du);
        vv = _mm512_add_epi32(vv, dv);
    }
}
#endif

// n pixels of an unpacked image; every point is inside it, and inside a
// small image the sums fit 32 bits. Kept out of line, so that its values
// stay in registers.
template <class Pixel>
[[gnu::noinline]] void UnpackedRun(uint16_t* __restrict__ d, int32_t n, const uint16_t* __restrict__ img, int32_t u, int32_t v,
                                   int32_t cs, int32_t sn, int32_t w, int32_t hw, int32_t hh, Pixel pixel)
{
#if defined(__x86_64__)
    if constexpr (std::is_same_v<Pixel, CopyPixel>) {
        if (g_hasAvx512) {
            UnpackedCopyRunWide(d, n, img, u, v, cs, sn, w, hw, hh);
            return;
        }
    }
#endif
    int32_t i = 0;
#if defined(__SSE2__)
    // Four source offsets a step: row * w + column as one 16-bit multiply-add
    // (rows, columns and the width of an unpacked image fit 16 bits).
    __m128i uu = _mm_setr_epi32(u, u + cs, u + 2 * cs, u + 3 * cs);
    __m128i vv = _mm_setr_epi32(v, v + sn, v + 2 * sn, v + 3 * sn);
    const __m128i du = _mm_set1_epi32(4 * cs), dv = _mm_set1_epi32(4 * sn);
    const __m128i rows = _mm_set1_epi32(hh), cols = _mm_set1_epi32(hw), low = _mm_set1_epi32(0xFFFF);
    const __m128i weights = _mm_set1_epi32(1 | w << 16);
    for (; i + 4 <= n; i += 4) {
        const __m128i row = _mm_sub_epi32(rows, _mm_srai_epi32(vv, 16));
        const __m128i col = _mm_add_epi32(cols, _mm_srai_epi32(uu, 16));
        alignas(16) int32_t at[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(at),
                        _mm_madd_epi16(_mm_or_si128(_mm_and_si128(col, low), _mm_slli_epi32(row, 16)), weights));
        if constexpr (std::is_same_v<Pixel, CopyPixel>) {
            // Opaque source pixels replace the destination, four at a time.
            const __m128i src = _mm_setr_epi16(static_cast<int16_t>(img[at[0]]), static_cast<int16_t>(img[at[1]]),
                                               static_cast<int16_t>(img[at[2]]), static_cast<int16_t>(img[at[3]]), 0,
                                               0, 0, 0);
            const __m128i dst = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d + i));
            const __m128i clear = _mm_cmpeq_epi16(src, _mm_setzero_si128());
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d + i),
                             _mm_or_si128(_mm_and_si128(clear, dst), _mm_andnot_si128(clear, src)));
        } else {
            for (int k = 0; k < 4; ++k) {
                const uint16_t s = img[at[k]];
                d[i + k] = s ? pixel(s, d[i + k]) : d[i + k];
            }
        }
        uu = _mm_add_epi32(uu, du);
        vv = _mm_add_epi32(vv, dv);
    }
    u += i * cs;
    v += i * sn;
#endif
    for (; i < n; ++i, u += cs, v += sn) {
        const uint16_t s = img[(hh - (v >> 16)) * w + hw + (u >> 16)];
        d[i] = s ? pixel(s, d[i]) : d[i];
    }
}

// Every destination pixel of [x0, x1) x [y0, y1) whose source point lies
// in the unpacked w x h picture img, through pixel.
template <class Pixel>
void drawUnpacked(const Surface& target, const uint16_t* img, int w, int h, int64_t x0, int64_t x1, int64_t y0,
                  int64_t y1, int64_t dx0, int64_t dy0, int32_t sn, int32_t cs, Pixel pixel)
{
    const int hw = w / 2, hh = h / 2;
    DrawRows(target, x0, x1, y0, y1, dx0, dy0, w, h, sn, cs, [&](uint16_t* d, int32_t n, int64_t u, int64_t v) {
        UnpackedRun(d, n, img, static_cast<int32_t>(u), static_cast<int32_t>(v), cs, sn, w, hw, hh, pixel);
    });
}

// Art up to this size is kept unpacked between blits, with its pictures
// turned to the last few angles it was drawn at: an effect draws the same
// frames at the same angle frame after frame.
constexpr int kMaxKeptSide = 128;
constexpr size_t kKeptArts = 8, kKeptTurns = 4;

// One art turned to one angle over one local box: 0 where the destination
// is left as it is.
struct TurnedPicture {
    int angle = 0;
    Rect local{};
    std::vector<uint16_t> pixels;
    RowSpans spans;
};

struct KeptArt {
    std::vector<uint8_t> record;  // the bytes it was unpacked from
    std::vector<uint16_t> plain;  // w x h, 0 where transparent, one spare pixel
    std::vector<TurnedPicture> turns; // most recently used first
};

// The kept art, matched on the record's bytes (so a record rewritten in
// place is never drawn from an old copy) and dropped when the art source
// changes.
class KeptArts {
public:
    KeptArt& find(const SkipArtImage& image)
    {
        if (m_generation != ArtSourceGeneration()) {
            m_arts.clear();
            m_generation = ArtSourceGeneration();
        }
        const size_t length = static_cast<size_t>(image.length);
        for (size_t i = 0; i < m_arts.size(); ++i)
            if (m_arts[i].record.size() == length && std::memcmp(m_arts[i].record.data(), image.data, length) == 0) {
                std::rotate(m_arts.begin(), m_arts.begin() + static_cast<std::ptrdiff_t>(i),
                            m_arts.begin() + static_cast<std::ptrdiff_t>(i) + 1);
                return m_arts.front();
            }
        if (m_arts.size() >= kKeptArts)
            m_arts.pop_back();
        KeptArt art;
        art.record.assign(image.data, image.data + length);
        art.plain.assign(static_cast<size_t>(image.width) * image.height + 1, 0); // a spare pixel for the wide gather
        {
            DrawTargetScope into(Surface::Plain(art.plain.data(), image.width, image.height));
            SkipBlit(SpanCopy, &image, 0, 0);
        }
        m_arts.insert(m_arts.begin(), std::move(art));
        return m_arts.front();
    }

private:
    std::vector<KeptArt> m_arts; // most recently used first
    uint32_t m_generation = 0;
};

KeptArts& keptArts()
{
    static KeptArts arts;
    return arts;
}

// The picture of art (w x h) turned by angle over local; null the first
// time the three are drawn together, as a missile that turns while it flies
// may draw each angle only once: the picture is made the second time.
const TurnedPicture* turned(KeptArt& art, int w, int h, int angle, const Rect& local)
{
    size_t i = 0;
    while (i < art.turns.size() &&
           !(art.turns[i].angle == angle && art.turns[i].local.left == local.left &&
             art.turns[i].local.top == local.top && art.turns[i].local.right == local.right &&
             art.turns[i].local.bottom == local.bottom))
        ++i;
    if (i == art.turns.size()) {
        if (art.turns.size() >= kKeptTurns)
            art.turns.pop_back();
        TurnedPicture seen;
        seen.angle = angle;
        seen.local = local;
        art.turns.insert(art.turns.begin(), std::move(seen));
        return nullptr;
    }
    std::rotate(art.turns.begin(), art.turns.begin() + static_cast<std::ptrdiff_t>(i),
                art.turns.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    TurnedPicture& t = art.turns.front();
    if (!t.pixels.empty())
        return &t;
    const int tw = local.width(), th = local.height();
    t.pixels.assign(static_cast<size_t>(tw) * th, 0);
    drawUnpacked(Surface::Plain(t.pixels.data(), tw, th), art.plain.data(), w, h, 0, tw, 0, th,
                 int64_t{local.left} - w / 2, int64_t{local.top} - h / 2, angleSin[angle], angleCos[angle],
                 CopyPixel{});
    t.spans.measure(t.pixels.data(), tw, th, 0);
    return &t;
}

// Draws the turned picture with its top left at (x, y), over the
// destination rows [y0, y1) and columns [x0, x1).
template <class Pixel>
void drawTurned(const Surface& target, const TurnedPicture& t, int64_t x, int64_t y, int64_t x0, int64_t x1,
                int64_t y0, int64_t y1, Pixel pixel)
{
    t.spans.forEachRun(target, t.pixels.data(), t.local.width(), x, y, y0 - y, y1 - y, x0, x1,
                       [&](uint16_t* d, const uint16_t* src, int32_t n, bool) {
                           if constexpr (std::is_same_v<Pixel, CopyPixel>) {
                               SpanCopyTransparent(d, src, n);
                           } else {
                               for (int32_t i = 0; i < n; ++i) {
                                   const uint16_t s = src[i];
                                   d[i] = s ? pixel(s, d[i]) : d[i];
                               }
                           }
                       });
}

// The common inverse-mapping loop; pixel(s, d) gives the new destination
// value of a non-transparent source pixel s over d.
template <class Pixel>
void drawRotated(const SkipArtImage* image, const Rect& localBox, int x, int y, int angle, const Rect& clip,
                 Pixel pixel)
{
    const Surface target = GetDrawTarget();
    if (!image || !*image || !target.valid())
        return;
    const Rect c = Intersect(clip, target.bounds());
    const int64_t x0 = std::max<int64_t>(c.left, x), x1 = std::min<int64_t>(c.right, int64_t{x} + localBox.width());
    const int64_t y0 = std::max<int64_t>(c.top, y), y1 = std::min<int64_t>(c.bottom, int64_t{y} + localBox.height());
    if (x0 >= x1 || y0 >= y1)
        return;
    const int w = image->width, h = image->height;
    angle &= 255;
    const int32_t sn = angleSin[angle], cs = angleCos[angle];
    // Offsets from the image centre of the first destination pixel.
    // 64-bit sums: a damaged record may claim a huge size.
    const int64_t dx0 = localBox.left + (x0 - x) - w / 2;
    const int64_t dy0 = localBox.top + (y0 - y) - h / 2;

    if (w > 0 && h > 0 && w <= kMaxKeptSide && h <= kMaxKeptSide) {
        KeptArt& art = keptArts().find(*image);
        if (localBox.width() <= 2 * kMaxKeptSide && localBox.height() <= 2 * kMaxKeptSide) {
            if (const TurnedPicture* t = turned(art, w, h, angle, localBox)) {
                drawTurned(target, *t, x, y, x0, x1, y0, y1, pixel);
                return;
            }
        }
        drawUnpacked(target, art.plain.data(), w, h, x0, x1, y0, y1, dx0, dy0, sn, cs, pixel);
        return;
    }
    // The runs unpacked into a plain picture (0 where transparent), so each
    // destination pixel is one load instead of a walk along its source row.
    if (w > 0 && h > 0 && w <= kMaxUnpackedSide && h <= kMaxUnpackedSide) {
        std::vector<uint16_t> plain(static_cast<size_t>(w) * h + 1, 0); // a spare pixel for the wide gather
        {
            DrawTargetScope into(Surface::Plain(plain.data(), w, h));
            SkipBlit(SpanCopy, image, 0, 0);
        }
        drawUnpacked(target, plain.data(), w, h, x0, x1, y0, y1, dx0, dy0, sn, cs, pixel);
        return;
    }
    const int hw = w / 2, hh = h / 2;
    DrawRows(target, x0, x1, y0, y1, dx0, dy0, w, h, sn, cs, [&](uint16_t* d, int32_t n, int64_t u, int64_t v) {
        for (int32_t i = 0; i < n; ++i, u += cs, v += sn) {
            const uint16_t s = GetSkipPixel(image, static_cast<int>(hw + (u >> 16)), static_cast<int>(hh - (v >> 16)));
            d[i] = s ? pixel(s, d[i]) : d[i];
        }
    });
}

} // namespace

int32_t RadiansToAngle256(float radians)
{
    return static_cast<int32_t>(radians * 128.0 * 0.31831724770174946);
}

void RotateBox(int angle, Rect* r)
{
    if (!r)
        return;
    const int32_t sn = angleSin[angle & 255], cs = angleCos[angle & 255];
    const int32_t cx = r->left + ((r->right - r->left) >> 1), cy = r->top + ((r->bottom - r->top) >> 1);
    const int32_t xs[2] = {r->left, r->right}, ys[2] = {r->top, r->bottom};
    Rect out{9999, 9999, -9999, -9999};
    for (int32_t py : ys)
        for (int32_t px : xs) {
            const int64_t dx = px - cx, dy = py - cy;
            const int32_t nx = cx + static_cast<int32_t>((dx * cs - dy * sn) >> 16);
            const int32_t ny = cy - static_cast<int32_t>((dx * sn + dy * cs) >> 16);
            out.left = std::min(out.left, nx);
            out.right = std::max(out.right, nx);
            out.top = std::min(out.top, ny);
            out.bottom = std::max(out.bottom, ny);
        }
    *r = out;
}

void DrawRotated(const SkipArtImage* image, const Rect& localBox, int x, int y, int angle, const Rect& clip)
{
    drawRotated(image, localBox, x, y, angle, clip, CopyPixel{});
}

void DrawRotatedBlend(const SkipArtImage* image, const Rect& localBox, int x, int y, int angle, const Rect& clip)
{
    const uint16_t* T = CurrentBlendTable();
    drawRotated(image, localBox, x, y, angle, clip, [T](uint16_t s, uint16_t d) { return tableBlend(T, s, d); });
}

void DrawRotatedHued(const SkipArtImage* image, const Rect& localBox, int x, int y, int angle, const Rect& clip,
                     int hue)
{
    const uint16_t* ramp = HueManager::Ramp(hue);
    drawRotated(image, localBox, x, y, angle, clip,
                [ramp](uint16_t s, uint16_t) { return ramp[effectGreyTable[s] & 31]; });
}

void DrawRotatedHuedBlend(const SkipArtImage* image, const Rect& localBox, int x, int y, int angle,
                          const Rect& clip, int hue)
{
    const uint16_t* ramp = HueManager::Ramp(hue);
    const uint16_t* T = CurrentBlendTable();
    drawRotated(image, localBox, x, y, angle, clip,
                [ramp, T](uint16_t s, uint16_t d) { return tableBlend(T, ramp[green(s)], d); });
}

RowCopyFn SelectEffectSpan(int hue, int renderMode)
{
    const bool plain = IsPlainRenderMode(renderMode);
    if (!plain)
        SelectBlendTable(renderMode);
    if (hue) {
        spanHue = hues::EntryOf(static_cast<uint32_t>(hue));
        return plain ? &SpanHueByGreen : &SpanHueByGreenBlend;
    }
    return plain ? &SpanCopy : &SpanBlendTable;
}

int DrawEffectArt(int art, int /*angle*/, const Rect& rect, const Rect& clip, int hue, int renderMode)
{
    const SkipArtImage image = GetArt(art + kFirstItemArt);
    if (!image)
        return 0;
    const RowCopyFn fn = SelectEffectSpan(hue, renderMode);
    SkipBlitClipped(fn, &image, clip, rect.left - DrawManager::viewOffsetX, rect.top - DrawManager::viewOffsetY);
    return 1;
}
