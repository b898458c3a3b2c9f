/*
 * Builds surfaces over pixel arrays and makes and frees window bitmaps, each one block of header
 * and pixels. Normally CreateWindowBitmap and DeleteWindowBitmap go straight to the memory
 * manager. With keeping turned on, a deleted bitmap of a middling size goes into the resting list,
 * moves to ready at ReuseKeptWindowBitmapsForTesting, and leaves through Take when the same width
 * and height are asked for again. The byte total covers both lists and must change with every
 * entry added or removed.
 */
#include "render/surface.h"

#include "core/memory.h"

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

Rect Intersect(const Rect& a, const Rect& b)
{
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (r.empty())
        return {};
    return r;
}

Surface Surface::Plain(uint16_t* pixels, int32_t width, int32_t height)
{
    Surface s;
    if (!pixels || width < 0 || height < 0)
        return s;
    s.pixels = pixels;
    // The product is taken in 64 bits and capped. A bitmap too large for int32 then has a size
    // below what its rows need, so valid() refuses it.
    s.size = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(width) * height, INT32_MAX));
    s.pitch = width;
    s.width = width;
    s.height = height;
    return s;
}

Surface Surface::Ring(uint16_t* pixels, int32_t width, int32_t height, int32_t ringStart)
{
    Surface s = Plain(pixels, width, height);
    s.origin = ringStart;
    return s;
}

bool Surface::valid() const
{
    if (!pixels || size <= 0 || width <= 0 || height <= 0 || pitch < width)
        return false;
    // The last row needs only its visible width, not a full pitch: pitch 10, width 8 and height 3
    // need 28 elements, not 30.
    return static_cast<int64_t>(pitch) * (height - 1) + width <= size;
}

void ClearWindowBitmap(WindowBitmap* bmp)
{
    std::memset(WindowBitmapPixels(bmp), 0, static_cast<size_t>(bmp->width) * bmp->height * sizeof(uint16_t));
}

Surface WindowBitmapSurface(WindowBitmap* bmp)
{
    if (!bmp)
        return {};
    return Surface::Plain(WindowBitmapPixels(bmp), bmp->width, bmp->height);
}

namespace {

size_t BitmapBytes(int width, int height) { return sizeof(WindowBitmap) + static_cast<size_t>(width) * height * 2; }

// The bitmaps KeepWindowBitmapsForTesting keeps, the large ones a fresh
// allocation costs most: resting ones were deleted in the current input,
// ready ones may be made again.
struct KeptBitmaps {
    static constexpr size_t kMost = 32;
    static constexpr size_t kLeastBytes = 32 * 1024, kMostBytes = 16 * 1024 * 1024;
    struct Entry {
        WindowBitmap* bmp;
        // Copied out of the header, which must not be read once the block is poisoned.
        int width, height;
    };
    bool on = false;
    std::vector<Entry> resting, ready;
    size_t bytes = 0;

    // Makes room by freeing the ready bitmaps kept longest: sizes that are
    // not made again must not fill the lists for good.
    bool Takes(const WindowBitmap* bmp)
    {
        const size_t n = BitmapBytes(bmp->width, bmp->height);
        if (!on || n < kLeastBytes || n > kMostBytes)
            return false;
        // Only ready entries are given up, from the front, where the oldest stand. Resting ones
        // were deleted in this input and must stay poisoned so that a late use is still caught; if
        // they alone fill the limits, the new bitmap is refused and DeleteWindowBitmap frees it at
        // once.
        size_t drop = 0;
        while ((bytes + n > kMostBytes || resting.size() + ready.size() >= kMost) && drop < ready.size()) {
            const Entry& e = ready[drop++];
            bytes -= BitmapBytes(e.width, e.height);
            ASAN_UNPOISON_MEMORY_REGION(e.bmp, BitmapBytes(e.width, e.height));
            MemoryManager::FreeMem(e.bmp, "kept window bitmap");
        }
        ready.erase(ready.begin(), ready.begin() + static_cast<std::ptrdiff_t>(drop));
        return bytes + n <= kMostBytes && resting.size() + ready.size() < kMost;
    }

    WindowBitmap* Take(int width, int height)
    {
        for (size_t i = 0; i < ready.size(); ++i) {
            const Entry e = ready[i];
            if (e.width != width || e.height != height)
                continue;
            ready.erase(ready.begin() + static_cast<std::ptrdiff_t>(i));
            bytes -= BitmapBytes(width, height);
            // Unpoisoning comes first because clearing reads the header, which still holds the
            // right size. The pixels must be cleared since a new bitmap is promised to be
            // zero-filled.
            ASAN_UNPOISON_MEMORY_REGION(e.bmp, BitmapBytes(width, height));
            ClearWindowBitmap(e.bmp);
            return e.bmp;
        }
        return nullptr;
    }

    void Keep(WindowBitmap* bmp)
    {
        resting.push_back({bmp, bmp->width, bmp->height});
        bytes += BitmapBytes(bmp->width, bmp->height);
        ASAN_POISON_MEMORY_REGION(bmp, BitmapBytes(bmp->width, bmp->height));
    }

    void FreeAll()
    {
        for (auto* list : {&resting, &ready}) {
            for (const Entry& e : *list) {
                ASAN_UNPOISON_MEMORY_REGION(e.bmp, BitmapBytes(e.width, e.height));
                MemoryManager::FreeMem(e.bmp, "kept window bitmap");
            }
            list->clear();
            list->shrink_to_fit();
        }
        bytes = 0;
    }
};

KeptBitmaps& Kept()
{
    static KeptBitmaps* kept = new KeptBitmaps; // what it keeps stays reachable to the leak check at exit
    return *kept;
}

} // namespace

WindowBitmap* CreateWindowBitmap(int width, int height, const char* label)
{
    if (width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF)
        return nullptr;
    // 65535 x 65535 passes the test above but would overflow 32 bits, so the total is worked out
    // in 64 bits and checked before the cast.
    int64_t bytes = sizeof(WindowBitmap) + static_cast<int64_t>(width) * height * 2;
    if (bytes > INT32_MAX)
        return nullptr;
    if (Kept().on)
        if (WindowBitmap* bmp = Kept().Take(width, height))
            return bmp;
    void* mem = MemoryManager::GetZeroedMem(static_cast<int32_t>(bytes), label);
    if (!mem)
        return nullptr;
    auto* bmp = static_cast<WindowBitmap*>(mem);
    bmp->width = static_cast<uint16_t>(width);
    bmp->height = static_cast<uint16_t>(height);
    return bmp;
}

void DeleteWindowBitmap(WindowBitmap* bmp, const char* label)
{
    if (!bmp)
        return;
    KeptBitmaps& kept = Kept();
    if (kept.Takes(bmp)) {
        kept.Keep(bmp);
        return;
    }
    MemoryManager::FreeMem(bmp, label);
}

void KeepWindowBitmapsForTesting(bool on)
{
    KeptBitmaps& kept = Kept();
    if (!on)
        kept.FreeAll();
    else if (!kept.on) {
        // Room for every bitmap kept: no input grows the lists.
        kept.resting.reserve(KeptBitmaps::kMost);
        kept.ready.reserve(KeptBitmaps::kMost);
    }
    kept.on = on;
}

void ReuseKeptWindowBitmapsForTesting()
{
    KeptBitmaps& kept = Kept();
    // The two lists together hold at most kMost entries, so this fits the room reserved when
    // keeping was turned on.
    kept.ready.insert(kept.ready.end(), kept.resting.begin(), kept.resting.end());
    kept.resting.clear();
}
