#include "render/rle.h"
#include "core/bounds.h"

#include "os/byte_order.h"
#include "report/report.h"
#include "report/report_limit.h"
#include "render/channels.h"
#include "render/hue.h"
#include "render/pixelcopy.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#include <tmmintrin.h>
#endif

static_assert(std::endian::native == std::endian::little, "art pixels are read in place as little-endian words");

// Source and destination of a span never overlap (SpanCopy excepted).
#define KS_RESTRICT __restrict__

int spanHue = 0;
uint16_t spanCensorColor = kDefaultCensorColor;

namespace {

CacheItemFn g_source = nullptr;
uint32_t g_sourceGeneration = 0;
Surface g_target;
ReportLimit g_faultReports(bounds::kArtFaultReports, "ReportArtFault: further damaged art records are not reported.\n");

// ---- Blend tables (compile time) ----

using BlendTable = std::array<uint16_t, 1024>;

constexpr uint16_t blendEntry(int table, int d, int s)
{
    int v = 0;
    switch (table) {
    case 0: v = s; break; // plain: the source unchanged
    case 1: v = d * s / 32; break;
    case 2: v = std::min(d + s, 31); break;
    case 3: v = std::min(d + s + d * s / 32, 31); break;
    case 4: v = std::min((d + s) / 2 + d * s / 32, 31); break;
    case 5: v = std::min((d + s) / 4 + d * s / 32, 31); break;
    case 6: v = std::max(d - s, 0); break;
    case 7: v = std::max(s - d, 0); break;
    }
    return static_cast<uint16_t>(v);
}

constexpr std::array<BlendTable, 8> buildBlendTables()
{
    std::array<BlendTable, 8> t{};
    for (int k = 0; k < 8; ++k)
        for (int d = 0; d < 32; ++d)
            for (int s = 0; s < 32; ++s)
                t[k][d * 32 + s] = blendEntry(k, d, s);
    return t;
}

constexpr std::array<BlendTable, 8> kBlendTables = buildBlendTables();

constexpr int tableOfMode(int mode)
{
    int m = mode & 15;
    return (m & 8) ? 1 : m;
}

const uint16_t* g_blend = kBlendTables[0].data();

// ---- Pixel arithmetic ----

constexpr uint32_t H = 0x7BDE;
constexpr uint32_t Q = 0x739C;

inline uint16_t blend75(uint32_t s, uint32_t d)
{
    return static_cast<uint16_t>((((((d & Q) + (s & Q)) >> 1) + (s & H)) >> 1) | 1);
}
inline uint16_t blend25(uint32_t s, uint32_t d)
{
    return blend75(d, s);
}
inline uint16_t blend50(uint32_t s, uint32_t d)
{
    return static_cast<uint16_t>((((d & H) + (s & H)) >> 1) | 1);
}
using rgb555::blue;
using rgb555::green;
using rgb555::red;
using rgb555::tableBlend;
inline bool isGrey(uint32_t s)
{
    return (s >> 5) == (s & 0x3FF);
}
inline const uint16_t* currentRamp()
{
    return HueManager::Ramp(spanHue);
}

#if defined(__x86_64__)
// The 32-entry ramp as byte tables that pshufb looks up (an index with bit 7
// set reads 0).
struct HueTables {
    __m128i lo0, lo1, hi0, hi1;
};

// Sixteen pixels from src on as their ramp entries, in two halves.
struct HuedSixteen {
    __m128i s0, s1, v0, v1;
};
__attribute__((target("ssse3"))) inline HuedSixteen hueSixteen(const uint16_t* src, const HueTables& t)
{
    const __m128i five = _mm_set1_epi16(31);
    const __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 8));
    // The red channels as sixteen byte indices.
    const __m128i idx = _mm_packus_epi16(_mm_and_si128(_mm_srli_epi16(s0, 10), five),
                                         _mm_and_si128(_mm_srli_epi16(s1, 10), five));
    const __m128i high = _mm_cmpgt_epi8(idx, _mm_set1_epi8(15)); // indices 16..31
    const __m128i first = _mm_or_si128(idx, high);                // 0..15, else bit 7
    const __m128i second =
        _mm_or_si128(_mm_sub_epi8(idx, _mm_set1_epi8(16)), _mm_andnot_si128(high, _mm_set1_epi8(-128)));
    const __m128i l = _mm_or_si128(_mm_shuffle_epi8(t.lo0, first), _mm_shuffle_epi8(t.lo1, second));
    const __m128i h = _mm_or_si128(_mm_shuffle_epi8(t.hi0, first), _mm_shuffle_epi8(t.hi1, second));
    return {s0, s1, _mm_unpacklo_epi8(l, h), _mm_unpackhi_epi8(l, h)};
}

// The sixteen pixels at dst: opaque ones take their hued value.
__attribute__((target("ssse3"))) inline HuedSixteen keepOpaque(const uint16_t* dst, const HuedSixteen& p)
{
    const __m128i zero = _mm_setzero_si128();
    auto keep = [&](const uint16_t* d, __m128i s, __m128i v) {
        const __m128i clear = _mm_cmpeq_epi16(s, zero);
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
        return _mm_or_si128(_mm_and_si128(clear, old), _mm_andnot_si128(clear, v));
    };
    return {p.s0, p.s1, keep(dst, p.s0, p.v0), keep(dst + 8, p.s1, p.v1)};
}

__attribute__((target("ssse3"))) inline void storeSixteen(uint16_t* dst, const HuedSixteen& p)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), p.v0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 8), p.v1);
}

// A run of at least 16 pixels. The last step ends at the run's end; it reads
// the destination before any step stores, so no load waits on a store it
// half overlaps.
__attribute__((target("ssse3"))) inline void hueSixteens(uint16_t* KS_RESTRICT dst, const uint16_t* KS_RESTRICT src,
                                                         int count, const HueTables& t)
{
    const int last = count - 16;
    const HuedSixteen tail = keepOpaque(dst + last, hueSixteen(src + last, t));
    for (int i = 0; i < last; i += 16)
        storeSixteen(dst + i, keepOpaque(dst + i, hueSixteen(src + i, t)));
    storeSixteen(dst + last, tail);
}

const bool g_hasSsse3 = __builtin_cpu_supports("ssse3");
const bool g_hasAvx2 = __builtin_cpu_supports("avx2");
const bool g_hasAvx512bw = __builtin_cpu_supports("avx512bw");

// Masked loads and stores of thirty-two pixels: transparent pixels and those
// past the run are left out of the store, so the destination is never read.
__attribute__((target("avx512bw"))) inline __mmask32 firstPixels(int n)
{
    return n >= 32 ? ~__mmask32{0} : (__mmask32{1} << n) - 1;
}

// The 32-colour ramp is one register: each pixel's red channel picks its word.
__attribute__((target("avx512bw"))) void hueTransparentMasked(uint16_t* dst, const uint16_t* src, int count,
                                                                const uint16_t* ramp)
{
    const __m512i table = _mm512_loadu_si512(ramp);
    const __m512i five = _mm512_set1_epi16(31);
    for (int i = 0; i < count; i += 32) {
        const __m512i s = _mm512_maskz_loadu_epi16(firstPixels(count - i), src + i);
        const __m512i hued = _mm512_permutexvar_epi16(_mm512_and_si512(_mm512_srli_epi16(s, 10), five), table);
        _mm512_mask_storeu_epi16(dst + i, _mm512_test_epi16_mask(s, s), hued);
    }
}

#endif


inline void hueTransparentScalar(uint16_t* KS_RESTRICT dst, const uint16_t* KS_RESTRICT src, int count,
                                 const uint16_t* ramp)
{
    for (int i = 0; i < count; ++i)
        if (uint32_t s = src[i])
            dst[i] = ramp[red(s)];
}

// SpanHueTransparent with its ramp's tables made once for a whole blit (only
// where the SSSE3 path is the one taken).
class HueTransparentSpan {
public:
    explicit HueTransparentSpan(const uint16_t* ramp) : m_ramp(ramp)
    {
#if defined(__x86_64__)
        if (g_hasAvx512bw || !g_hasSsse3)
            return;
        alignas(16) uint8_t lo[32], hi[32];
        for (int i = 0; i < 32; ++i) {
            lo[i] = static_cast<uint8_t>(ramp[i]);
            hi[i] = static_cast<uint8_t>(ramp[i] >> 8);
        }
        auto table = [](const uint8_t* b) { return _mm_load_si128(reinterpret_cast<const __m128i*>(b)); };
        m_tables = HueTables{table(lo), table(lo + 16), table(hi), table(hi + 16)};
#endif
    }
    void operator()(uint16_t* KS_RESTRICT dst, const uint16_t* KS_RESTRICT src, int count) const
    {
#if defined(__x86_64__)
        if (g_hasAvx512bw && count >= 4) {
            hueTransparentMasked(dst, src, count, m_ramp);
            return;
        }
        if (g_hasSsse3 && count >= 16) {
            hueSixteens(dst, src, count, m_tables);
            return;
        }
#endif
        hueTransparentScalar(dst, src, count, m_ramp);
    }

private:
    const uint16_t* m_ramp;
#if defined(__x86_64__)
    HueTables m_tables{};
#endif
};

// ---- Run walking ----

// Hands n pixels at byte offset pos to fn, from an aligned copy when the
// record lies at an odd address. Columns and counts are unsigned and as
// wide as a pointer, so that the walk need not widen them to address pixels.
template <bool Aligned, class Fn>
inline bool emitRun(const uint8_t* base, size_t pos, size_t col, size_t n, Fn& fn)
{
    if constexpr (Aligned) {
        return fn(col, n, reinterpret_cast<const uint16_t*>(base + pos));
    } else {
        uint16_t chunk[256];
        for (size_t done = 0; done < n;) {
            const size_t k = std::min<size_t>(n - done, 256);
            std::memcpy(chunk, base + pos + 2 * done, 2 * k);
            if (!fn(col + done, k, chunk))
                return false;
            done += k;
        }
        return true;
    }
}

template <bool Aligned, class Fn>
inline void walkRowT(const SkipArtImage& img, int row, bool* fault, Fn& fn)
{
    const uint8_t* const base = img.data;
    const size_t len = static_cast<size_t>(img.length);
    const size_t width = static_cast<size_t>(img.width); // a local, so calls through fn need not reload it
    size_t pos = 8 + 2 * static_cast<size_t>(img.height) + 2 * static_cast<size_t>(os::ReadLE16(base + 8 + 2 * row));
    if (pos > len) {
        *fault = true;
        return;
    }
    size_t col = 0;
    // The next run's place depends on this run's count alone: it is read on
    // its own and added first, so that the walk from header to header is a
    // load and an add. One test per run covers the width, the run's pixels
    // and the next header; a run that fails it is looked at closer.
    if (len - pos < 4) {
        if (pos != len) // a row may end at the record's end
            *fault = true;
        return;
    }
    for (;;) {
        uint16_t skip16, count16;
        std::memcpy(&skip16, base + pos, 2);
        std::memcpy(&count16, base + pos + 2, 2);
        const size_t skip = skip16, count = count16;
        if (count == 0)
            return;
        const size_t at = pos + 4;
        pos = at + 2 * count;
        col += skip;
        if (col + count > width || pos + 4 > len) [[unlikely]] {
            if (col + count <= width && pos <= len) {
                // The last run of the record; the row ends with it.
                if (emitRun<Aligned>(base, at, col, count, fn) && pos != len)
                    *fault = true;
                return;
            }
            // Cut to the width and to the record; the row ends here.
            *fault = true;
            const size_t n = col < width ? std::min({count, width - col, (len - at) / 2}) : 0;
            if (n > 0)
                emitRun<Aligned>(base, at, col, n, fn);
            return;
        }
        if (!emitRun<Aligned>(base, at, col, count, fn))
            return;
        col += count;
    }
}

// Walks the runs of one row, checked against the record: fn(first column,
// count, pixels) per run inside the width; fn returns false to stop. Sets
// *fault when the row had to be cut short.
template <class Fn>
inline void walkRow(const SkipArtImage& img, int row, bool* fault, Fn&& fn)
{
    if ((reinterpret_cast<uintptr_t>(img.data) & 1) == 0)
        walkRowT<true>(img, row, fault, fn);
    else
        walkRowT<false>(img, row, fault, fn);
}

void reportDamaged(const char* where, const SkipArtImage& img)
{
    char text[160];
    std::snprintf(text, sizeof text, "%s: damaged art record (%d bytes, %dx%d), runs cut.\n", where, img.length,
                  img.width, img.height);
    ReportArtFault(text);
}

} // namespace

// ---- Records ----

void SetArtSource(CacheItemFn fn)
{
    g_source = fn;
    ArtSourceChanged();
}

void ArtSourceChanged()
{
    ++g_sourceGeneration;
}

uint32_t ArtSourceGeneration()
{
    return g_sourceGeneration;
}

CacheItemFn GetArtSource()
{
    return g_source;
}

ArtRecord GetArt(int artId)
{
    ArtRecord r;
    if (!g_source || artId < 0)
        return r;
    int size = 0, extra = 0;
    const uint8_t* p = g_source(kArtIndexFile, kArtDataFile, artId, &size, &extra);
    if (!p || size <= 0)
        return r;
    r.data = p;
    r.length = size;
    r.extra = extra;
    return r;
}

SkipArtImage::SkipArtImage(const ArtRecord& record) : SkipArtImage(FromBytes(record.data, record.length)) {}

SkipArtImage SkipArtImage::FromBytes(const uint8_t* bytes, int length)
{
    SkipArtImage img;
    if (!bytes || length <= 0)
        return img;
    char text[160];
    if (length < 8) {
        std::snprintf(text, sizeof text, "SkipArtImage: art record of %d bytes has no header; not drawn.\n", length);
        ReportArtFault(text);
        return img;
    }
    int w = os::ReadLE16(bytes + 4);
    int h = os::ReadLE16(bytes + 6);
    if (w == 0 || h == 0 || 8 + 2 * static_cast<int64_t>(h) > length) {
        std::snprintf(text, sizeof text,
                      "SkipArtImage: art record of %d bytes cannot hold a %dx%d image; not drawn.\n", length, w, h);
        ReportArtFault(text);
        return img;
    }
    img.data = bytes;
    img.length = length;
    img.width = w;
    img.height = h;
    return img;
}

uint16_t GetSkipPixel(const SkipArtImage* image, int x, int y)
{
    if (!image || !*image || x < 0 || y < 0 || x >= image->width || y >= image->height)
        return 0;
    uint16_t result = 0;
    bool fault = false;
    walkRow(*image, y, &fault, [&](int a, int n, const uint16_t* px) {
        if (x < a)
            return false; // in the gap before this run
        if (x < a + n) {
            result = px[x - a];
            return false;
        }
        return true;
    });
    return result;
}

void SetDrawTarget(const Surface& target)
{
    g_target = target;
}

const Surface& GetDrawTarget()
{
    return g_target;
}

void SkipBlit(RowCopyFn fn, const SkipArtImage* image, int x, int y)
{
    SkipBlitClipped(fn, image, g_target.bounds(), x, y);
}

namespace {

// Rows first to stop - 1 drawn whole, each a pitch after the one before
// from d on; sets *fault when a row had to be cut.
template <class Span>
inline void wholeRows(Span& span, const SkipArtImage& image, int first, int stop, uint16_t* d, int32_t pitch,
                      bool* fault)
{
    for (int row = first; row < stop; ++row, d += pitch)
        walkRow(image, row, fault, [&span, d](size_t a, size_t n, const uint16_t* px) {
            span(d + a, px, n);
            return true;
        });
}

// The walk of whole rows, the common one, as a function of its own: the
// compiler inlines the span's code into it whatever it does with the
// clipped walks.
template <class Span>
[[gnu::noinline]] void drawWholeRows(Span& span, const SkipArtImage& image, int first, int stop, uint16_t* d,
                                     int32_t pitch, bool* fault)
{
    wholeRows(span, image, first, stop, d, pitch, fault);
}

// SkipBlitClipped with its span routine: a function pointer, or one of the
// common routines as an object the walk inlines.
template <class Span>
void blitClipped(Span span, const SkipArtImage* image, const Rect& clip, int x, int y)
{
    const Surface& t = g_target;
    Rect visible = Intersect(clip, t.bounds());
    // In image coordinates.
    int64_t start = std::max<int64_t>(0, static_cast<int64_t>(visible.left) - x);
    int64_t end = std::min<int64_t>(image->width, static_cast<int64_t>(visible.right) - x);
    int64_t first = std::max<int64_t>(0, static_cast<int64_t>(visible.top) - y);
    int64_t stop = std::min<int64_t>(image->height, static_cast<int64_t>(visible.bottom) - y);
    if (visible.empty() || start >= end || first >= stop)
        return;
    const int s = static_cast<int>(start), e = static_cast<int>(end);
    bool fault = false;
    if (s == 0 && e == image->width) {
        // Whole rows; when none of them crosses the ring's end each starts a
        // pitch after the one before.
        const int32_t base = t.indexOf(x, y + static_cast<int>(first));
        if (static_cast<int64_t>(base) + (stop - 1 - first) * t.pitch + e <= t.size) {
            drawWholeRows(span, *image, static_cast<int>(first), static_cast<int>(stop), t.pixels + base, t.pitch,
                          &fault);
            if (fault)
                reportDamaged("SkipBlitClipped", *image);
            return;
        }
    }
    for (int row = static_cast<int>(first); row < static_cast<int>(stop); ++row) {
        const int32_t rowBase = t.indexOf(x + s, y + row); // column s of this row
        if (s == 0 && e == image->width && static_cast<int64_t>(rowBase) + e <= t.size) {
            // The whole row is visible and does not cross the ring's end.
            drawWholeRows(span, *image, row, row + 1, t.pixels + rowBase, t.pitch, &fault);
            continue;
        }
        walkRow(*image, row, &fault, [&](int a, int n, const uint16_t* px) {
            if (a >= e)
                return false;
            int c0 = std::max(a, s);
            int c1 = std::min(a + n, e);
            if (c0 < c1) {
                int32_t idx = rowBase + (c0 - s);
                if (idx >= t.size)
                    idx -= t.size;
                const uint16_t* src = px + (c0 - a);
                t.forRun(idx, c1 - c0, [&](uint16_t* d, int32_t off, int32_t k) { span(d, src + off, k); });
            }
            return true;
        });
    }
    if (fault)
        reportDamaged("SkipBlitClipped", *image);
}

struct CopySpan {
    void operator()(uint16_t* d, const uint16_t* s, int n) const { CopyPixels(d, s, n); }
};
void copyTransparent(uint16_t* KS_RESTRICT dst, const uint16_t* KS_RESTRICT src, int count);

struct CopyTransparentSpan {
    void operator()(uint16_t* d, const uint16_t* s, int n) const { copyTransparent(d, s, n); }
};
// The plain blit's whole rows, in 32-byte steps where the processor has them.
void drawWholeRows(CopyTransparentSpan& span, const SkipArtImage& image, int first, int stop, uint16_t* d,
                   int32_t pitch, bool* fault);
struct Blend75TransparentSpan {
    void operator()(uint16_t* d, const uint16_t* s, int n) const { SpanBlend75Transparent(d, s, n); }
};

} // namespace

void SkipBlitClipped(RowCopyFn fn, const SkipArtImage* image, const Rect& clip, int x, int y)
{
    if (!fn || !image || !*image || !g_target.valid())
        return;
    if (fn == SpanCopy)
        blitClipped(CopySpan{}, image, clip, x, y);
    else if (fn == SpanCopyTransparent)
        blitClipped(CopyTransparentSpan{}, image, clip, x, y);
    else if (fn == SpanHueTransparent)
        blitClipped(HueTransparentSpan(currentRamp()), image, clip, x, y);
    else if (fn == SpanBlend75Transparent)
        blitClipped(Blend75TransparentSpan{}, image, clip, x, y);
    else
        blitClipped(fn, image, clip, x, y);
}

// ---- Blend selection ----

bool IsPlainRenderMode(int mode)
{
    return (mode & 15) == 0;
}

int SelectBlendTable(int mode)
{
    g_blend = kBlendTables[tableOfMode(mode)].data();
    return mode & 15;
}

const uint16_t* CurrentBlendTable()
{
    return g_blend;
}

uint16_t BlendTableEntry(int mode, int d, int s)
{
    return kBlendTables[tableOfMode(mode)][(d & 31) * 32 + (s & 31)];
}

// ---- Span routines ----

void SpanCopy(uint16_t* dst, const uint16_t* src, int count)
{
    CopyPixels(dst, src, count);
}

#if defined(__SSE2__)
namespace {

// v where the source s is not zero, else the destination d, eight pixels at once.
inline __m128i keepWhereZero(__m128i s, __m128i v, __m128i d)
{
    const __m128i clear = _mm_cmpeq_epi16(s, _mm_setzero_si128());
    return _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, v));
}
inline __m128i keepWhereZero(__m128i s, __m128i d) { return keepWhereZero(s, s, d); }

// Runs of at least four pixels through op(source, destination) -> result,
// eight (else four) pixels a step. The last step ends at the run's end and
// overlaps the one before; its result depends only on the source and the
// original destination, so it is worked out before the other stores and
// stored last. False for shorter runs, which are left to the caller.
template <class Op>
inline bool vectorSteps(uint16_t* KS_RESTRICT dst, const uint16_t* KS_RESTRICT src, int count, Op op)
{
    auto load = [](const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    if (count >= 8) {
        const int last = count - 8;
        const __m128i tail = op(load(src + last), load(dst + last));
        for (int i = 0; i < last; i += 8)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), op(load(src + i), load(dst + i)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + last), tail);
        return true;
    }
    if (count >= 4) { // two overlapping halves of four
        auto load4 = [](const uint16_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); };
        const int last = count - 4;
        const __m128i head = op(load4(src), load4(dst));
        const __m128i tail = op(load4(src + last), load4(dst + last));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), head);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + last), tail);
        return true;
    }
    return false;
}

} // namespace
#endif

namespace {

// SpanCopyTransparent, inlined into the blit of its runs.
inline void copyTransparent(uint16_t* KS_RESTRICT dst, const uint16_t* KS_RESTRICT src, int count)
{
#if defined(__SSE2__)
    if (count >= 8) {
        // Eight pixels a step; a step without a transparent pixel, most of
        // them, is stored without reading the destination. The last step
        // ends at the run's end and overlaps the one before: it is worked
        // out from the original destination and stored last.
        auto load = [](const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
        auto opaque = [](__m128i sp) { return _mm_movemask_epi8(_mm_cmpeq_epi16(sp, _mm_setzero_si128())) == 0; };
        const int last = count - 8;
        __m128i tail = load(src + last);
        if (!opaque(tail))
            tail = keepWhereZero(tail, load(dst + last));
        for (int i = 0; i < last; i += 8) {
            const __m128i sp = load(src + i);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), opaque(sp) ? sp : keepWhereZero(sp, load(dst + i)));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + last), tail);
        return;
    }
    if (vectorSteps(dst, src, count, [](__m128i sp, __m128i dp) { return keepWhereZero(sp, dp); }))
        return;
#endif
    for (int i = 0; i < count; ++i)
        dst[i] = src[i] ? src[i] : dst[i];
}

} // namespace

#if defined(__x86_64__)
namespace {

__attribute__((target("avx2"))) inline __m256i loadWide(const uint16_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
__attribute__((target("avx2"))) inline void storeWide(uint16_t* p, __m256i v)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// copyTransparent sixteen pixels a step. Runs of 8 to 32 pixels, most of
// them, take two overlapping steps (of eight pixels below 16) without a
// loop: when no pixel is transparent the source is stored as it is, without
// reading the destination; else both steps are worked out from the original
// destination before either is stored. Longer runs take a loop whose last
// step ends at the run's end (worked out first, stored last); shorter ones
// are left to copyTransparent.
__attribute__((target("avx2"))) inline void copyTransparentAvx2(uint16_t* KS_RESTRICT dst,
                                                                const uint16_t* KS_RESTRICT src, size_t count)
{
    if (count < 16) {
        if (count < 8) {
            copyTransparent(dst, src, static_cast<int>(count));
            return;
        }
        const size_t last = count - 8;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + last));
        const __m128i za = _mm_cmpeq_epi16(a, _mm_setzero_si128()), zb = _mm_cmpeq_epi16(b, _mm_setzero_si128());
        const __m128i any = _mm_or_si128(za, zb);
        if (_mm_testz_si128(any, any)) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), a);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + last), b);
            return;
        }
        const __m128i da = _mm_blendv_epi8(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst)), za);
        const __m128i db = _mm_blendv_epi8(b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + last)), zb);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), da);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + last), db);
        return;
    }
    const __m256i zero = _mm256_setzero_si256();
    const size_t last = count - 16;
    const __m256i b = loadWide(src + last);
    const __m256i zb = _mm256_cmpeq_epi16(b, zero);
    if (count <= 32) {
        const __m256i a = loadWide(src);
        const __m256i za = _mm256_cmpeq_epi16(a, zero);
        const __m256i any = _mm256_or_si256(za, zb);
        if (_mm256_testz_si256(any, any)) {
            storeWide(dst, a);
            storeWide(dst + last, b);
            return;
        }
        const __m256i da = _mm256_blendv_epi8(a, loadWide(dst), za);
        const __m256i db = _mm256_blendv_epi8(b, loadWide(dst + last), zb);
        storeWide(dst, da);
        storeWide(dst + last, db);
        return;
    }
    const __m256i tail = _mm256_testz_si256(zb, zb) ? b : _mm256_blendv_epi8(b, loadWide(dst + last), zb);
    for (size_t i = 0; i < last; i += 16) {
        __m256i v = loadWide(src + i);
        const __m256i z = _mm256_cmpeq_epi16(v, zero);
        if (!_mm256_testz_si256(z, z))
            v = _mm256_blendv_epi8(v, loadWide(dst + i), z);
        storeWide(dst + i, v);
    }
    storeWide(dst + last, tail);
}

struct CopyTransparentAvx2Span {
    __attribute__((target("avx2"))) void operator()(uint16_t* d, const uint16_t* s, size_t n) const
    {
        copyTransparentAvx2(d, s, n);
    }
};

// Flattened, so that the walk and the span are one AVX2 function.
[[gnu::target("avx2"), gnu::flatten]] void drawWholeRowsAvx2(const SkipArtImage& image, int first, int stop,
                                                            uint16_t* d, int32_t pitch, bool* fault)
{
    CopyTransparentAvx2Span span;
    wholeRows(span, image, first, stop, d, pitch, fault);
}

} // namespace
#endif

namespace {

void drawWholeRows(CopyTransparentSpan& span, const SkipArtImage& image, int first, int stop, uint16_t* d,
                   int32_t pitch, bool* fault)
{
#if defined(__x86_64__)
    if (g_hasAvx2) {
        drawWholeRowsAvx2(image, first, stop, d, pitch, fault);
        return;
    }
#endif
    wholeRows(span, image, first, stop, d, pitch, fault);
}

} // namespace

void SpanCopyTransparent(uint16_t* KS_RESTRICT dst, const uint16_t* KS_RESTRICT src, int count)
{
    copyTransparent(dst, src, count);
}

void SpanHue(uint16_t* KS_RESTRICT dst, const uint16_t* KS_RESTRICT src, int count)
{
    const uint16_t* ramp = currentRamp();
    for (int i = 0; i < count; ++i)
        dst[i] = ramp[red(src[i])];
}

void SpanHueTransparent(uint16_t* KS_RESTRICT dst, const uint16_t* KS_RESTRICT src, int count)
{
#if defined(__x86_64__)
    // A run too short for the vector paths (a glyph's row) makes no tables.
    if (count >= 16 || (g_hasAvx512bw && count >= 4)) {
        const HueTransparentSpan span(currentRamp());
        span(dst, src, count);
        return;
    }
#endif
    hueTransparentScalar(dst, src, count, currentRamp());
}

void SpanHuePartial(uint16_t* KS_RESTRICT dst, const uint16_t* KS_RESTRICT src, int count)
{
    const uint16_t* ramp = currentRamp();
    for (int i = 0; i < count; ++i) {
        uint32_t s = src[i];
        dst[i] = isGrey(s) ? ramp[red(s)] : static_cast<uint16_t>(s);
    }
}

void SpanHuePartialTransparent(uint16_t* KS_RESTRICT dst, const uint16_t* KS_RESTRICT src, int count)
{
    const uint16_t* ramp = currentRamp();
    for (int i = 0; i < count; ++i)
        if (uint32_t s = src[i])
            dst[i] = isGrey(s) ? ramp[red(s)] : static_cast<uint16_t>(s);
}

void SpanBlend75(uint16_t* KS_RESTRICT dst, const uint16_t* KS_RESTRICT src, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = blend75(src[i], dst[i]);
}

void SpanBlend75Transparent(uint16_t* KS_RESTRICT dst, const uint16_t* KS_RESTRICT src, int count)
{
#if defined(__SSE2__)
    // blend75 on eight pixels: every sum stays below 0x10000.
    const __m128i q = _mm_set1_epi16(static_cast<int16_t>(Q)), h = _mm_set1_epi16(static_cast<int16_t>(H));
    const __m128i one = _mm_set1_epi16(1);
    auto mix = [&](__m128i sp, __m128i dp) {
        const __m128i quarter = _mm_srli_epi16(_mm_add_epi16(_mm_and_si128(dp, q), _mm_and_si128(sp, q)), 1);
        const __m128i mixed = _mm_or_si128(_mm_srli_epi16(_mm_add_epi16(quarter, _mm_and_si128(sp, h)), 1), one);
        return keepWhereZero(sp, mixed, dp);
    };
    if (vectorSteps(dst, src, count, mix))
        return;
#endif
    for (int i = 0; i < count; ++i)
        dst[i] = src[i] ? blend75(src[i], dst[i]) : dst[i];
}

void SpanBlend25(uint16_t* KS_RESTRICT dst, const uint16_t* KS_RESTRICT src, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = blend25(src[i], dst[i]);
}

void SpanBlend50Transparent(uint16_t* KS_RESTRICT dst, const uint16_t* KS_RESTRICT src, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = src[i] ? blend50(src[i], dst[i]) : dst[i];
}

void SpanHueBlend75(uint16_t* KS_RESTRICT dst, const uint16_t* KS_RESTRICT src, int count)
{
    const uint16_t* ramp = currentRamp();
    for (int i = 0; i < count; ++i)
        dst[i] = blend75(ramp[red(src[i])], dst[i]);
}

void SpanHueBlend75Transparent(uint16_t* KS_RESTRICT dst, const uint16_t* KS_RESTRICT src, int count)
{
    const uint16_t* ramp = currentRamp();
    for (int i = 0; i < count; ++i)
        if (uint32_t s = src[i])
            dst[i] = blend75(ramp[red(s)], dst[i]);
}

void SpanHuePartialBlend75(uint16_t* KS_RESTRICT dst, const uint16_t* KS_RESTRICT src, int count)
{
    const uint16_t* ramp = currentRamp();
    for (int i = 0; i < count; ++i) {
        uint32_t s = src[i];
        dst[i] = isGrey(s) ? blend75(ramp[red(s)], dst[i]) : static_cast<uint16_t>(s);
    }
}

void SpanHuePartialBlend75Transparent(uint16_t* KS_RESTRICT dst, const uint16_t* KS_RESTRICT src, int count)
{
    const uint16_t* ramp = currentRamp();
    for (int i = 0; i < count; ++i)
        if (uint32_t s = src[i])
            dst[i] = isGrey(s) ? blend75(ramp[red(s)], dst[i]) : static_cast<uint16_t>(s);
}

void SpanHueByGreen(uint16_t* KS_RESTRICT dst, const uint16_t* KS_RESTRICT src, int count)
{
    const uint16_t* ramp = currentRamp();
    for (int i = 0; i < count; ++i)
        dst[i] = ramp[green(src[i])];
}

void SpanHueByGreenBlend(uint16_t* KS_RESTRICT dst, const uint16_t* KS_RESTRICT src, int count)
{
    const uint16_t* ramp = currentRamp();
    const uint16_t* T = g_blend;
    for (int i = 0; i < count; ++i)
        dst[i] = tableBlend(T, ramp[green(src[i])], dst[i]);
}

void SpanBlendTable(uint16_t* KS_RESTRICT dst, const uint16_t* KS_RESTRICT src, int count)
{
    const uint16_t* T = g_blend;
    for (int i = 0; i < count; ++i)
        dst[i] = tableBlend(T, src[i], dst[i]);
}

void SpanCensorBlood(uint16_t* KS_RESTRICT dst, const uint16_t* KS_RESTRICT src, int count)
{
    const uint32_t cr = red(spanCensorColor), cg = green(spanCensorColor), cb = blue(spanCensorColor);
    for (int i = 0; i < count; ++i) {
        uint32_t s = src[i];
        uint32_t r = red(s);
        if (r > green(s) + blue(s)) {
            uint32_t k = r + 1;
            dst[i] = static_cast<uint16_t>((cr * k / 32) << 10 | (cg * k / 32) << 5 | (cb * k / 32));
        } else {
            dst[i] = static_cast<uint16_t>(s);
        }
    }
}

// ---- Manager and diagnostics ----

void SkipDrawHandler::startup()
{
    KSReport::message("SkipDrawHandler::startup: begin.\n");
}

void ReportArtFault(const char* text)
{
    if (g_faultReports.allow())
        KSReport::error("%s", text);
}

void ResetArtFaultReports()
{
    g_faultReports.reset();
}
