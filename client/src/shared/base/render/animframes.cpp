/*
 * Finds, checks, caches and draws run-length coded animation frames. GetAnimFrame asks the cache
 * first; on a miss it fetches the entry from the art source, DecodeAnimFrame checks every run, and
 * the cache keeps a copy with the colours already looked up. The drawing functions clip such a
 * frame to the target and rely on the checks made at decoding, above all that rows run from top to
 * bottom. Frames are views: their pointers lead into the cache or the source's bytes and last no
 * longer than those do.
 */
#include "render/animframes.h"
#include "core/bounds.h"

#include "os/byte_order.h"
#include "report/report.h"
#include "report/report_limit.h"
#include "render/drawmgr.h"
#include "render/graphic.h"
#include "render/hue.h"
#include "render/pixelcopy.h"
#include "render/rle.h"
#include "render/shade.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <list>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace {

// Shared by all damage reports, so a broken file cannot flood the report.
ReportLimit g_faultReports(bounds::kAnimFaultReports,
                           "AnimFrame: too many damaged animation frames; no further ones are reported.\n");

void reportFault(const char* text)
{
    if (g_faultReports.allow())
        KSReport::error("%s", text);
}

// Reads the low ten bits as a two's complement number from -512 to 511: 0x1FF gives 511, 0x200
// gives -512 and 0x3FF gives -1.
int signed10(uint32_t v)
{
    v &= 0x3FF;
    return (v & 0x200) ? static_cast<int>(v) - 0x400 : static_cast<int>(v);
}

// Compares the three 5-bit fields of a 5-5-5 colour: 0x4210 holds 16, 16, 16 and is grey.
bool isGrey(uint16_t c)
{
    const int r = (c >> 10) & 31, g = (c >> 5) & 31, b = c & 31;
    return r == g && g == b;
}

// The source colour is not drawn; its red field sets how strongly the destination is shaded. Red 5
// gives 18, and red 23 or more gives 0.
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

// Decoded frames, most recently used first. A frame's bytes (its palette and
// runs) and colours live in its node, which stays put while it is listed.
class FrameCache {
public:
    // The answer points into the cached node, so it holds only until that node is dropped by keep,
    // setLimit, clear or a change of the art source. On a miss frameCount is left alone.
    AnimFrame find(int anim, int frame, int* frameCount)
    {
        forgetOldSource();
        const auto it = m_index.find(key(anim, frame));
        if (it == m_index.end())
            return {};
        // Splicing moves the node without copying it, so the frame's pointers and the iterator in
        // m_index stay good.
        m_lru.splice(m_lru.begin(), m_lru, it->second);
        if (frameCount)
            *frameCount = it->second->count;
        return it->second->frame;
    }

    // Keeps a copy of a checked frame of an entry with `count` frames; answers
    // the copy, or f itself when it is larger than the limit.
    AnimFrame keep(int anim, int frame, int count, const AnimFrame& f)
    {
        // The key must not be listed yet, or the older node would stay in the list without an
        // index entry. GetAnimFrame keeps to this by calling keep only after find has missed.
        Entry e;
        e.key = key(anim, frame);
        e.count = count;
        e.bytes.reserve(kAnimPaletteBytes + static_cast<size_t>(f.runBytes));
        e.bytes.insert(e.bytes.end(), f.palette, f.palette + kAnimPaletteBytes);
        e.bytes.insert(e.bytes.end(), f.runs, f.runs + f.runBytes);
        ForEachAnimRun(f, [&](const AnimRunView& r) {
            // A run stores the position of its first colour, not a pointer, because the colour
            // vector may move while it grows.
            e.runs.push_back({static_cast<int16_t>(r.dx), static_cast<int16_t>(r.dy), r.count,
                              static_cast<int32_t>(e.colours.size())});
            for (int i = 0; i < r.count; ++i)
                e.colours.push_back(f.colour(r.indices[i]));
            return true;
        });
        e.cost = sizeof(Entry) + e.bytes.size() + 2 * e.colours.size() + sizeof(AnimColourRun) * e.runs.size() + 32;
        // Tested before evicting, so one oversized frame does not empty the cache for nothing. The
        // caller then gets f, which still points at the source's bytes.
        if (e.cost > m_limit)
            return f;
        // Evicts from the least recently used end. This ends at the latest with an empty list, as
        // the cost alone is within the limit.
        while (m_bytes + e.cost > m_limit && !m_lru.empty())
            drop(std::prev(m_lru.end()));
        // Size and centre are copied from f, then the pointers are turned to the entry's own
        // vectors. This has to wait until the vectors are full, since growing could move their
        // storage.
        e.frame = f;
        e.frame.palette = e.bytes.data();
        e.frame.runs = e.bytes.data() + kAnimPaletteBytes;
        e.frame.colours = e.colours.data();
        e.frame.colourRuns = e.runs.data();
        e.frame.colourRunCount = static_cast<int>(e.runs.size());
        m_bytes += e.cost;
        // Moving a vector hands over its storage, so the pointers set above stay right inside the
        // list node. A copy would leave them pointing at the dying local.
        m_lru.push_front(std::move(e));
        m_index[m_lru.front().key] = m_lru.begin();
        return m_lru.front().frame;
    }

    AnimFrameCacheStats stats() const { return {m_bytes, static_cast<int>(m_lru.size())}; }
    void setLimit(size_t bytes)
    {
        m_limit = bytes;
        while (m_bytes > m_limit && !m_lru.empty())
            drop(std::prev(m_lru.end()));
    }
    void clear()
    {
        m_lru.clear();
        m_index.clear();
        m_bytes = 0;
    }

private:
    // The frame points into the three vectors beside it, so an entry may be moved but not copied,
    // and its vectors must not change once it is listed.
    struct Entry {
        uint64_t key = 0;
        int count = 0;
        size_t cost = 0;
        std::vector<uint8_t> bytes;
        std::vector<uint16_t> colours;
        std::vector<AnimColourRun> runs;
        AnimFrame frame;
    };
    static uint64_t key(int anim, int frame)
    {
        // The animation fills the upper half and the frame the lower: 2 and 3 give 0x200000003.
        // The casts to 32 bits keep a negative frame from spreading its sign into the upper half.
        return static_cast<uint64_t>(static_cast<uint32_t>(anim)) << 32 | static_cast<uint32_t>(frame);
    }
    void forgetOldSource()
    {
        // Frames of a replaced art source must not be served. Only find checks this, so a lookup
        // has to come before keep.
        if (m_generation != ArtSourceGeneration()) {
            clear();
            m_generation = ArtSourceGeneration();
        }
    }
    void drop(std::list<Entry>::iterator it)
    {
        // The entry's cost and key are read before erase destroys it.
        m_bytes -= it->cost;
        m_index.erase(it->key);
        m_lru.erase(it);
    }

    // List iterators survive inserts and the removal of other nodes, which lets m_index hold them.
    std::list<Entry> m_lru;
    std::unordered_map<uint64_t, std::list<Entry>::iterator> m_index;
    // Sum of the costs of the listed entries; keep, drop and clear hold it in step with the list.
    size_t m_bytes = 0;
    size_t m_limit = kAnimFrameCacheBytes;
    uint32_t m_generation = 0;
};

FrameCache& frameCache()
{
    static FrameCache cache;
    return cache;
}

// The colours unchanged.
struct CopyColours {
    uint16_t operator()(uint16_t s, uint16_t) const { return s; }
};

// Runs of a frame with colours through op(source colour, destination) into
// the draw target, clipped to c (view coordinates; inside the target).
template <class Op>
void drawColourRuns(const AnimFrame& f, bool mirror, int vx, int vy, const Rect& c, const Surface& t, Op op)
{
    const AnimColourRun* const end = f.colourRuns + f.colourRunCount;
    for (const AnimColourRun* r = f.colourRuns; r != end; ++r) {
        const int row = vy + r->dy;
        if (row < c.top)
            continue;
        // Rows never go back up, so no later run can reach the clip either.
        if (row >= c.bottom)
            return;
        const int count = r->count;
        // Mirroring reflects the run about the anchor: with vx 100, dx -3 and count 4 the run
        // covers columns 97 to 100, mirrored 99 to 102.
        const int start = mirror ? vx - r->dx - count : vx + r->dx;
        // The visible part of the run, to exclusive: a run of 4 starting at 97, with the clip from
        // 99 to 100, gives from 2 and to 3, one pixel.
        const int from = std::max(0, c.left - start), to = std::min(count, c.right - start);
        if (from >= to)
            continue;
        const uint16_t* px = f.colours + r->at;
        const int32_t at = t.indexOf(start + from, row);
        if constexpr (std::is_same_v<Op, CopyColours>) {
            if (!mirror && at + (to - from) <= t.size) { // the common case: no cut at the ring's end
                CopyPixels(t.pixels + at, px + from, to - from);
                continue;
            }
        }
        // Splits the run where the target's pixel ring wraps; off tells how far into the visible
        // part each piece begins.
        t.forRun(at, to - from, [&](uint16_t* __restrict__ d, int32_t off, int32_t n) {
            const int first = from + off;
            if (mirror) {
                // Column i of the run shows pixel count - 1 - i.
                const uint16_t* s = px + (count - 1 - first);
                // Reads the source backwards: with count 5 and first 1, columns 1, 2 and 3 show
                // pixels 3, 2 and 1.
                for (int32_t k = 0; k < n; ++k)
                    d[k] = op(s[-k], d[k]);
            } else if constexpr (std::is_same_v<Op, CopyColours>) {
                CopyPixels(d, px + first, n);
            } else {
                const uint16_t* __restrict__ s = px + first;
                for (int32_t k = 0; k < n; ++k)
                    d[k] = op(s[k], d[k]);
            }
        });
    }
}

// The clip cut to the target and the anchor in view coordinates; false when
// the frame or the target is empty or nothing of the clip is on the target.
bool placeFrame(const AnimFrame& f, const Surface& t, const Rect& clip, int ax, int ay, Rect* c, int* vx, int* vy)
{
    // Stops before the outputs are set, so callers must not use them after false.
    if (!f || !t.valid())
        return false;
    *c = Intersect(clip, t.bounds());
    *vx = ax - DrawManager::viewOffsetX;
    *vy = ay - DrawManager::viewOffsetY;
    return !c->empty();
}

} // namespace

void ResetAnimFaultReports() { g_faultReports.reset(); }

AnimFrameCacheStats GetAnimFrameCacheStats() { return frameCache().stats(); }
void SetAnimFrameCacheLimit(size_t bytes) { frameCache().setLimit(bytes); }
void ClearAnimFrameCache() { frameCache().clear(); }

// An entry is a palette, a 32-bit word with the frame count in its low half, and one 4-byte offset
// per frame. 0 stands both for no frames and for a table that does not fit; nothing is reported
// here.
int AnimFrameCount(const uint8_t* entry, int length)
{
    if (!entry || length < kAnimPaletteBytes + 4)
        return 0;
    const int count = os::ReadLE32(entry + kAnimPaletteBytes) & 0xFFFF;
    if (kAnimPaletteBytes + 4 + 4 * static_cast<int64_t>(count) > length)
        return 0;
    return count;
}

// Checks the whole frame once so that later walks over its runs need no bounds tests. The result
// points into entry, which must outlive it. Damage is reported and gives an empty frame; a frame
// number out of range or a zero offset gives one quietly.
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
    // Offsets count from the end of the palette, where the count word lies. The sum is 64 bits
    // wide so that a huge offset cannot wrap round and pass the test.
    const uint64_t at = kAnimPaletteBytes + static_cast<uint64_t>(offset);
    if (at + 8 > static_cast<uint64_t>(length)) {
        damaged("frame past the record", frame, length);
        return f;
    }
    const uint8_t* p = entry + at;
    // The horizontal centre is read unsigned and only needs an upper limit; the vertical one is
    // signed and may be negative.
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
        // A run header holds dx in the top ten bits, dy in the next ten and the pixel count in the
        // low twelve: 0xFF7F6005 is dx -3, dy -10 and 5 pixels.
        const int dx = signed10(hd >> 22), dy = signed10(hd >> 12), n = static_cast<int>(hd & 0xFFF);
        // Compares with the bytes left instead of first forming a pointer that may lie past the
        // end.
        if (end - (q + 4) < n) {
            damaged("run past the record", frame, length);
            return f;
        }
        // With height 40 and cy 5 the rows go from -45 to -6; with width 30 and cx 12 a run starts
        // at -12 or later and ends at 18 or before. Several runs may share a row, but a row above
        // the last one is refused, because the drawing loops stop at the first row below the clip.
        if (dy < lastRow || dy < -cy - h || dy >= -cy || dx < -cx || dx + n > w - cx) {
            damaged("run outside the frame", frame, length);
            return f;
        }
        lastRow = dy;
        q += 4 + n;
    }
    // Filled in only after every check has passed, so the earlier returns hand back an untouched
    // frame.
    f.palette = entry;
    f.runs = runs;
    // Includes the terminator, which a copy needs to be walked like the original.
    f.runBytes = static_cast<int>(q + 4 - runs);
    f.centreX = cx;
    f.centreY = cy;
    f.width = w;
    f.height = h;
    return f;
}

AnimFrame GetAnimFrame(int anim, int frame, int* frameCount)
{
    // Set first, so that each failing return leaves a count of 0.
    if (frameCount)
        *frameCount = 0;
    CacheItemFn source = GetArtSource();
    if (!source || anim < 0)
        return {};
    if (const AnimFrame kept = frameCache().find(anim, frame, frameCount))
        return kept;
    int size = 0, extra = 0;
    const uint8_t* entry = source(kAnimIndexFile, kAnimDataFile, anim, &size, &extra);
    if (!entry || size <= 0)
        return {};
    const int count = AnimFrameCount(entry, size);
    // The count is given even when the frame itself turns out empty or damaged.
    if (frameCount)
        *frameCount = count;
    const AnimFrame f = DecodeAnimFrame(entry, size, frame);
    // Empty frames are not cached, so asking again decodes again.
    return f ? frameCache().keep(anim, frame, count, f) : f;
}

Rect AnimFrameBox(const AnimFrame& f, bool mirror, int ax, int ay)
{
    Rect r;
    // With width 30, centre 12 and ax 100 the box is 88 to 118, mirrored 82 to 112.
    r.left = mirror ? ax - (f.width - f.centreX) : ax - f.centreX;
    r.right = r.left + f.width;
    r.bottom = ay - f.centreY;
    r.top = r.bottom - f.height;
    // Stretches the box down to the anchor row when the picture ends at or above it: ay 200,
    // height 40 and centreY 5 give top 155 and bottom 200 instead of 195. The top is already fixed
    // by then.
    if (f.centreY >= 0)
        r.bottom = ay;
    return r;
}

void DrawAnimFrame(bool mirror, uint16_t hueWord, int ax, int ay, const Rect& clip, const AnimFrame& f)
{
    // Frames that did not go through the cache have no looked-up colours and are drawn through
    // their palette.
    if (!f.colours) {
        DrawAnimFrameReference(mirror, hueWord, ax, ay, clip, f);
        return;
    }
    const Surface& t = GetDrawTarget();
    Rect c;
    int vx = 0, vy = 0;
    if (!placeFrame(f, t, clip, ax, ay, &c, &vx, &vy))
        return;
    const int hueNumber = hueWord & kAnimHueMask;
    // Without a hue number the darken and partial bits have no effect.
    if (!hueNumber) {
        drawColourRuns(f, mirror, vx, vy, c, t, CopyColours{});
        return;
    }
    const uint16_t* ramp = HueManager::RampOf(static_cast<uint32_t>(hueNumber));
    // No bit recolours each pixel through the ramp, kAnimPartial only the grey ones. kAnimDarken
    // shades what lies beneath instead of using the ramp, and both bits together shade under grey
    // pixels and copy the rest.
    switch (hueWord & (kAnimDarken | kAnimPartial)) {
    case 0:
        drawColourRuns(f, mirror, vx, vy, c, t,
                       [ramp](uint16_t s, uint16_t) { return ramp[(s >> GraphicManager::redShift) & 31]; });
        break;
    case kAnimPartial:
        drawColourRuns(f, mirror, vx, vy, c, t,
                       [ramp](uint16_t s, uint16_t) { return isGrey(s) ? ramp[(s >> 10) & 31] : s; });
        break;
    case kAnimDarken:
        drawColourRuns(f, mirror, vx, vy, c, t, [](uint16_t s, uint16_t d) { return darken(d, s); });
        break;
    default:
        drawColourRuns(f, mirror, vx, vy, c, t,
                       [](uint16_t s, uint16_t d) { return isGrey(s) ? darken(d, s) : s; });
        break;
    }
}

// Draws pixel by pixel through the palette, with the same hue cases as DrawAnimFrame. That
// function falls back on this one, so a change to a case belongs in both, or a frame's look would
// depend on whether it was cached.
void DrawAnimFrameReference(bool mirror, uint16_t hueWord, int ax, int ay, const Rect& clip, const AnimFrame& f)
{
    const Surface& t = GetDrawTarget();
    Rect c;
    int vx = 0, vy = 0;
    if (!placeFrame(f, t, clip, ax, ay, &c, &vx, &vy))
        return;
    const int hueNumber = hueWord & kAnimHueMask;
    const uint16_t* ramp = HueManager::RampIfHued(static_cast<uint32_t>(hueNumber));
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
            // Mirrored, the run is read from its last pixel to its first.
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
    Rect c;
    int vx = 0, vy = 0;
    if (!placeFrame(f, t, clip, ax, ay, &c, &vx, &vy))
        return;
    // Draws one run of the shadow and answers whether to go on; false means the rows have passed
    // the clip's bottom. It serves both the cached and the coded runs.
    auto shadowRun = [&](int dx, int dy, int count) {
        // Only even rows are used, which halves the height; the test also holds for negative odd
        // rows.
        if (dy & 1)
            return true;
        const int half = dy / 2;
        const int row = vy + half;
        if (row < c.top)
            return true;
        if (row >= c.bottom)
            return false;
        // Taking off half leans the shadow to the right, further the higher the row: dy -20 lands
        // 10 rows above the anchor and 10 columns to the right. The lean is the same when
        // mirrored.
        const int start = (mirror ? vx - dx - count : vx + dx) - half;
        const int from = std::max(0, c.left - start), to = std::min(count, c.right - start);
        if (from < to)
            t.forRun(t.indexOf(start + from, row), to - from, [](uint16_t* d, int32_t, int32_t n) {
                // Halves each 5-bit channel of the pixel beneath; the mask removes the bit that
                // the shift pushes into the next channel. 0x7fff becomes 0x3def.
                for (int32_t i = 0; i < n; ++i)
                    d[i] = static_cast<uint16_t>((d[i] >> 1) & 0x3def);
            });
        return true;
    };
    if (f.colourRuns) {
        for (int i = 0; i < f.colourRunCount; ++i)
            if (!shadowRun(f.colourRuns[i].dx, f.colourRuns[i].dy, f.colourRuns[i].count))
                return;
        return;
    }
    ForEachAnimRun(f, [&](const AnimRunView& r) { return shadowRun(r.dx, r.dy, r.count); });
}

// Hits only pixels covered by a run, so gaps in the picture miss. The point and the anchor must
// share one coordinate system, as no view offset is taken off here.
bool HitTestAnimFrame(int px, int py, bool mirror, int ax, int ay, const AnimFrame& f)
{
    if (!f)
        return false;
    bool hit = false;
    ForEachAnimRun(f, [&](const AnimRunView& r) {
        const int row = ay + r.dy;
        // Rows are in order, so the search ends once they have passed the point.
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
