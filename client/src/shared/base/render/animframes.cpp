#include "render/animframes.h"

#include "os/byte_order.h"
#include "platform/report.h"
#include "platform/report_limit.h"
#include "render/drawmgr.h"
#include "render/graphic.h"
#include "render/hue.h"
#include "render/rle.h"
#include "render/shade.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

ReportLimit g_faultReports(kMaxAnimFaultReports,
                           "AnimFrame: too many damaged animation frames; no further ones are reported.\n");

void reportFault(const char* text)
{
    if (g_faultReports.allow())
        KSReport::error("%s", text);
}

int signed10(uint32_t v)
{
    v &= 0x3FF;
    return (v & 0x200) ? static_cast<int>(v) - 0x400 : static_cast<int>(v);
}

bool isGrey(uint16_t c)
{
    const int r = (c >> 10) & 31, g = (c >> 5) & 31, b = c & 31;
    return r == g && g == b;
}

uint16_t darken(uint16_t dst, uint16_t c)
{
    return ShadePixel555(dst, std::max(0, 23 - ((c >> 10) & 31)));
}

void damaged(const char* why, int frame, int length)
{
    char text[160];
    std::snprintf(text, sizeof text, "AnimFrame: damaged frame %d (%s, record of %d bytes), not drawn.\n", frame, why,
                  length);
    reportFault(text);
}

} // namespace

void ResetAnimFaultReports() { g_faultReports.reset(); }

int AnimFrameCount(const uint8_t* entry, int length)
{
    if (!entry || length < kAnimPaletteBytes + 4)
        return 0;
    const int count = os::ReadLE32(entry + kAnimPaletteBytes) & 0xFFFF;
    if (kAnimPaletteBytes + 4 + 4 * static_cast<int64_t>(count) > length)
        return 0;
    return count;
}

AnimFrame DecodeAnimFrame(const uint8_t* entry, int length, int frame)
{
    AnimFrame f;
    if (!entry || length <= 0)
        return f;
    if (length < kAnimPaletteBytes + 4) {
        damaged("no frame table", frame, length);
        return f;
    }
    const int count = os::ReadLE32(entry + kAnimPaletteBytes) & 0xFFFF;
    if (kAnimPaletteBytes + 4 + 4 * static_cast<int64_t>(count) > length) {
        damaged("frame table past the record", frame, length);
        return f;
    }
    if (frame < 0 || frame >= count)
        return f;
    const uint32_t offset = os::ReadLE32(entry + kAnimPaletteBytes + 4 + 4 * frame);
    if (offset == 0)
        return f;
    const uint64_t at = kAnimPaletteBytes + static_cast<uint64_t>(offset);
    if (at + 8 > static_cast<uint64_t>(length)) {
        damaged("frame past the record", frame, length);
        return f;
    }
    const uint8_t* p = entry + at;
    const int cx = os::ReadLE16(p), cy = static_cast<int16_t>(os::ReadLE16(p + 2));
    const int w = static_cast<int16_t>(os::ReadLE16(p + 4)), h = static_cast<int16_t>(os::ReadLE16(p + 6));
    if (w < 0 || h < 0 || w > kAnimMaxFrameSide || h > kAnimMaxFrameSide || cx > kAnimMaxFrameSide) {
        damaged("bad size", frame, length);
        return f;
    }
    // Every run must lie inside the record and inside the frame's box, rows
    // top to bottom, and the terminator must follow.
    const uint8_t* runs = p + 8;
    const uint8_t* end = entry + length;
    const uint8_t* q = runs;
    int lastRow = -0x7FFFFFFF;
    for (;;) {
        if (q + 4 > end) {
            damaged("runs past the record", frame, length);
            return f;
        }
        const uint32_t hd = os::ReadLE32(q);
        if (hd == kAnimRunEnd)
            break;
        const int dx = signed10(hd >> 22), dy = signed10(hd >> 12), n = static_cast<int>(hd & 0xFFF);
        if (end - (q + 4) < n) {
            damaged("run past the record", frame, length);
            return f;
        }
        if (dy < lastRow || dy < -cy - h || dy >= -cy || dx < -cx || dx + n > w - cx) {
            damaged("run outside the frame", frame, length);
            return f;
        }
        lastRow = dy;
        q += 4 + n;
    }
    f.palette = entry;
    f.runs = runs;
    f.runBytes = static_cast<int>(q + 4 - runs);
    f.centreX = cx;
    f.centreY = cy;
    f.width = w;
    f.height = h;
    return f;
}

AnimFrame GetAnimFrame(int anim, int frame, int* frameCount)
{
    if (frameCount)
        *frameCount = 0;
    CacheItemFn source = GetArtSource();
    if (!source || anim < 0)
        return {};
    int size = 0, extra = 0;
    const uint8_t* entry = source(kAnimIndexFile, kAnimDataFile, anim, &size, &extra);
    if (!entry || size <= 0)
        return {};
    if (frameCount)
        *frameCount = AnimFrameCount(entry, size);
    return DecodeAnimFrame(entry, size, frame);
}

Rect AnimFrameBox(const AnimFrame& f, bool mirror, int ax, int ay)
{
    Rect r;
    r.left = mirror ? ax - (f.width - f.centreX) : ax - f.centreX;
    r.right = r.left + f.width;
    r.bottom = ay - f.centreY;
    r.top = r.bottom - f.height;
    if (f.centreY >= 0)
        r.bottom = ay;
    return r;
}

void DrawAnimFrame(bool mirror, uint16_t hueWord, int ax, int ay, const Rect& clip, const AnimFrame& f)
{
    const Surface& t = GetDrawTarget();
    if (!f || !t.valid())
        return;
    const Rect c = Intersect(clip, t.bounds());
    if (c.empty())
        return;
    const int vx = ax - DrawManager::viewOffsetX, vy = ay - DrawManager::viewOffsetY;
    const int hueNumber = hueWord & kAnimHueMask;
    const uint16_t* ramp = hueNumber ? HueManager::Ramp(hueNumber - 1) : nullptr;
    const int mode = hueWord & (kAnimDarken | kAnimPartial);
    ForEachAnimRun(f, [&](const AnimRunView& r) {
        const int row = vy + r.dy;
        if (row < c.top)
            return true;
        if (row >= c.bottom)
            return false;
        const int start = mirror ? vx - r.dx - r.count : vx + r.dx;
        const int from = std::max(0, c.left - start), to = std::min(r.count, c.right - start);
        for (int i = from; i < to; ++i) {
            const uint8_t index = mirror ? r.indices[r.count - 1 - i] : r.indices[i];
            const uint16_t src = f.colour(index);
            uint16_t& dst = t.pixels[t.indexOf(start + i, row)];
            if (!ramp) {
                dst = src;
            } else if (mode == 0) {
                dst = ramp[(src >> GraphicManager::redShift) & 31];
            } else if (mode == kAnimPartial) {
                dst = isGrey(src) ? ramp[(src >> 10) & 31] : src;
            } else if (mode == kAnimDarken) {
                dst = darken(dst, src);
            } else {
                dst = isGrey(src) ? darken(dst, src) : src;
            }
        }
        return true;
    });
}

void DrawAnimFrameShadow(bool mirror, int ax, int ay, const Rect& clip, const AnimFrame& f)
{
    const Surface& t = GetDrawTarget();
    if (!f || !t.valid())
        return;
    const Rect c = Intersect(clip, t.bounds());
    if (c.empty())
        return;
    const int vx = ax - DrawManager::viewOffsetX, vy = ay - DrawManager::viewOffsetY;
    ForEachAnimRun(f, [&](const AnimRunView& r) {
        if (r.dy & 1)
            return true;
        const int half = r.dy / 2;
        const int row = vy + half;
        if (row < c.top)
            return true;
        if (row >= c.bottom)
            return false;
        const int start = (mirror ? vx - r.dx - r.count : vx + r.dx) - half;
        const int from = std::max(0, c.left - start), to = std::min(r.count, c.right - start);
        for (int i = from; i < to; ++i) {
            uint16_t& dst = t.pixels[t.indexOf(start + i, row)];
            dst = static_cast<uint16_t>((dst >> 1) & 0x3def);
        }
        return true;
    });
}

bool HitTestAnimFrame(int px, int py, bool mirror, int ax, int ay, const AnimFrame& f)
{
    if (!f)
        return false;
    bool hit = false;
    ForEachAnimRun(f, [&](const AnimRunView& r) {
        const int row = ay + r.dy;
        if (row > py)
            return false;
        if (row == py) {
            const int left = mirror ? ax - r.dx - r.count : ax + r.dx;
            if (px >= left && px < left + r.count) {
                hit = true;
                return false;
            }
        }
        return true;
    });
    return hit;
}
