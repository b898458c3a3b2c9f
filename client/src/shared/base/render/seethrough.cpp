/*
 * Fades static objects that could hide the player by mixing their pixels with what the draw target
 * already holds. A new radius or centre goes through Recompute, so box, radiusSquared and shift
 * stay in step. Covers picks an object by its view box, then SkipBlitCircle sends its runs through
 * CircleSpan to BlendSpan, which decides pixel by pixel. BlendSpan works out positions from
 * GetDrawTarget, so only spans inside that target are faded.
 */
#include "render/seethrough.h"

#include "core/config.h"
#include "render/drawmgr.h"
#include "render/graphic.h"
#include "core/app.h"
#include "world/objects.h"

#include <algorithm>

uint8_t& CircleTrans::enabled = configSettings().useCircleTrans;
Rect CircleTrans::box{255, 175, 385, 305};
int32_t CircleTrans::radius = 64;
int32_t CircleTrans::radiusSquared = 64 * 64;
int32_t CircleTrans::shift = 12;
int32_t CircleTrans::centerX = 320;
int32_t CircleTrans::centerY = 240;

void CircleTrans::SetRadius(int r)
{
    radius = std::clamp(r, 2, 256);
    Recompute();
}

void CircleTrans::SetCenter(int x, int y)
{
    const int w = GraphicManager::getGameplayWindowPixelWidth(), h = GraphicManager::getGameplayWindowPixelHeight();
    centerX = std::clamp(x, 0, std::max(0, w - 1));
    centerY = std::clamp(y, 0, std::max(0, h - 1));
    Recompute();
}

void CircleTrans::Recompute()
{
    radiusSquared = radius * radius;
    // Only a radius that is a power of two has a square with a single bit set: 64 gives 4096 and
    // shift 12. For 100 the square 10000 leaves shift at 0, which tells Blend to divide.
    shift = 0;
    if ((radiusSquared & (radiusSquared - 1)) == 0)
        while ((1 << shift) < radiusSquared)
            ++shift;
    box = Rect{centerX - radius - 1, centerY - radius - 1, centerX + radius + 1, centerY + radius + 1};
}

bool CircleTrans::Covers(const CDrawItem* item)
{
    if (!item || item->IsDynamic() || !item->IsObj())
        return false;
    const auto* obj = static_cast<const CObj*>(item);
    if (obj->artId >= 6038 && obj->artId <= 6066)
        return false;
    const int playerZ = CApp::pPlayer ? CApp::pPlayer->z : 0;
    if (obj->z + obj->GetHeight() <= playerZ + 5)
        return false;
    const Rect v = item->ViewBox();
    return v.left < box.right && v.right > box.left && v.top < box.bottom && v.bottom > box.top;
}

uint16_t CircleTrans::Blend(uint16_t a, uint16_t b, int32_t d2)
{
    const int32_t r2 = radiusSquared, rest = r2 - d2;
    auto mix = [&](int ca, int cb) {
        // The weights add up to r2, so equal channels come out unchanged. With radius 64, d2 =
        // 1024, ca = 31 and cb = 0 the sum is 31744, and >> 12 gives 7.
        const int32_t sum = d2 * ca + rest * cb;
        return shift ? sum >> shift : sum / r2;
    };
    const int blue = mix(a & 31, b & 31);
    const int green = mix((a >> 5) & 31, (b >> 5) & 31);
    const int red = mix((a >> 10) & 31, (b >> 10) & 31);
    return static_cast<uint16_t>(red << 10 | green << 5 | blue);
}

void CircleTrans::BlendSpan(RowCopyFn fn, uint16_t* dst, const uint16_t* src, int count)
{
    if (!fn || !dst || !src || count <= 0)
        return;
    // The row and column of the destination in the draw target.
    const Surface& t = GetDrawTarget();
    const int64_t index = dst - t.pixels;
    if (!t.valid() || t.pitch <= 0 || index < 0 || index + count > t.size) {
        fn(dst, src, count);
        return;
    }
    // In a ring target index may lie before origin. With size 307200, pitch 640, origin 1000 and
    // index 500, rel goes from -500 to 306700: row 479, column 140.
    int64_t rel = (index - t.origin) % t.size;
    if (rel < 0)
        rel += t.size;
    const int64_t row = rel / t.pitch, column = rel % t.pitch;
    const int64_t dy2 = (row - centerY) * (row - centerY);
    if (dy2 > radiusSquared) {
        fn(dst, src, count);
        return;
    }
    for (int i = 0; i < count; ++i) {
        const int64_t dx = column + i - centerX;
        const int64_t d2 = dy2 + dx * dx;
        if (d2 > radiusSquared) {
            fn(dst + i, src + i, 1);
        } else if (fn == SpanCopy) {
            dst[i] = Blend(src[i], dst[i], static_cast<int32_t>(d2));
        } else {
            // Starts from the target's pixel so that where fn writes nothing, two equal colours
            // are mixed and nothing shows.
            uint16_t drawn = dst[i];
            fn(&drawn, src + i, 1);
            dst[i] = Blend(drawn, dst[i], static_cast<int32_t>(d2));
        }
    }
}

void CircleTrans::resetForTesting()
{
    enabled = 0;
    radius = 64;
    centerX = 320;
    centerY = 240;
    Recompute();
}

namespace {
RowCopyFn g_circleInner = nullptr;
void CircleSpan(uint16_t* dst, const uint16_t* src, int count) { CircleTrans::BlendSpan(g_circleInner, dst, src, count); }
} // namespace

void SkipBlitCircle(RowCopyFn fn, const SkipArtImage* image, const Rect& clip, int x, int y)
{
    if (!fn || !image || !*image)
        return;
    // SkipBlitClipped takes a bare function, so fn travels in g_circleInner; the old value is put
    // back in case calls nest.
    RowCopyFn saved = g_circleInner;
    g_circleInner = fn;
    SkipBlitClipped(CircleSpan, image, clip, x, y);
    g_circleInner = saved;
}
