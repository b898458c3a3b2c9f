#include "render/rotate.h"

#include "render/drawmgr.h"
#include "render/hue.h"

#include <algorithm>
#include <cmath>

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

inline uint16_t red(uint32_t p) { return (p >> 10) & 31; }
inline uint16_t green(uint32_t p) { return (p >> 5) & 31; }
inline uint16_t blue(uint32_t p) { return p & 31; }

inline uint16_t tableBlend(const uint16_t* T, uint32_t s, uint32_t d)
{
    return static_cast<uint16_t>(T[red(d) * 32 + red(s)] << 10 | T[green(d) * 32 + green(s)] << 5 |
                                 T[blue(d) * 32 + blue(s)]);
}

// The common inverse-mapping loop; pixel(s, d) gives the new destination
// value of a non-transparent source pixel s over d.
template <class Pixel>
void drawRotated(const SkipArtImage* image, const Rect& localBox, int x, int y, int angle, const Rect& clip,
                 Pixel pixel)
{
    const Surface& target = GetDrawTarget();
    if (!image || !*image || !target.valid())
        return;
    const Rect c = Intersect(clip, target.bounds());
    const int64_t x0 = std::max<int64_t>(c.left, x), x1 = std::min<int64_t>(c.right, int64_t{x} + localBox.width());
    const int64_t y0 = std::max<int64_t>(c.top, y), y1 = std::min<int64_t>(c.bottom, int64_t{y} + localBox.height());
    if (x0 >= x1 || y0 >= y1)
        return;
    const int w = image->width, h = image->height;
    const int32_t sn = angleSin[angle & 255], cs = angleCos[angle & 255];
    // Offsets from the image centre of the first destination pixel.
    // 64-bit sums: a damaged record may claim a huge size.
    const int64_t dx0 = localBox.left + (x0 - x) - w / 2;
    int64_t dy = localBox.top + (y0 - y) - h / 2;
    for (int64_t py = y0; py < y1; ++py, ++dy) {
        int64_t u = cs * dx0 + sn * dy; // source column sum
        int64_t v = sn * dx0 - cs * dy; // source row sum (negated)
        const int32_t row = target.indexOf(static_cast<int32_t>(x0), static_cast<int32_t>(py));
        int32_t at = row;
        for (int64_t px = x0; px < x1; ++px, u += cs, v += sn) {
            const int64_t sx = w / 2 + (u >> 16), sy = h / 2 - (v >> 16);
            uint16_t* d = target.pixels + at;
            if (++at == target.size)
                at = 0;
            if (sx < 0 || sx >= w || sy < 0 || sy >= h)
                continue;
            if (const uint16_t s = GetSkipPixel(image, static_cast<int>(sx), static_cast<int>(sy)))
                *d = pixel(s, *d);
        }
    }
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
    drawRotated(image, localBox, x, y, angle, clip, [](uint16_t s, uint16_t) { return s; });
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
        spanHue = hue - 1;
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
