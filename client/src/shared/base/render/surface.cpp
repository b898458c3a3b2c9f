#include "render/surface.h"

#include "core/memory.h"

#include <algorithm>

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
    return static_cast<int64_t>(pitch) * (height - 1) + width <= size;
}

Surface WindowBitmapSurface(WindowBitmap* bmp)
{
    if (!bmp)
        return {};
    return Surface::Plain(WindowBitmapPixels(bmp), bmp->width, bmp->height);
}

WindowBitmap* CreateWindowBitmap(int width, int height, const char* label)
{
    if (width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF)
        return nullptr;
    int64_t bytes = sizeof(WindowBitmap) + static_cast<int64_t>(width) * height * 2;
    if (bytes > INT32_MAX)
        return nullptr;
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
    if (bmp)
        MemoryManager::FreeMem(bmp, label);
}
