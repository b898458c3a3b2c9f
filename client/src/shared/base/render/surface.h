#pragma once
// Rectangles, 16-bit draw targets and window bitmaps.
//
// A Surface names a rectangle of 16-bit pixels inside one array. Pixel (x, y)
// lives at index (origin + y * pitch + x) reduced modulo the array's size, so
// the same type serves plain bitmaps (origin 0) and the ring-shaped back
// buffer (origin = ring start, pitch = width, size = width * height), and no
// index ever leaves the array.
#include <cstddef>
#include <cstdint>
#include <cstring>

// {left, top, right, bottom}; right and bottom are exclusive.
struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    bool empty() const { return left >= right || top >= bottom; }
    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
};

// Sets n pixels from p on to 0 (black, and transparent in a window bitmap).
inline void ClearPixels(uint16_t* p, size_t n) { std::memset(p, 0, n * sizeof *p); }

// The overlap of two rectangles (empty when they do not meet).
Rect Intersect(const Rect& a, const Rect& b);

struct Surface {
    uint16_t* pixels = nullptr; // first element of the array
    int32_t size = 0;           // elements in the array
    int32_t origin = 0;         // index of pixel (0, 0), any value
    int32_t pitch = 0;          // elements from one row to the next
    int32_t width = 0;          // visible size
    int32_t height = 0;

    // A bitmap of width x height pixels whose pitch is its width.
    static Surface Plain(uint16_t* pixels, int32_t width, int32_t height);
    // The ring back buffer: width x height pixels, the image starting at ringStart.
    static Surface Ring(uint16_t* pixels, int32_t width, int32_t height, int32_t ringStart);

    // Pixels present and every row of the visible rectangle shorter than the array.
    bool valid() const;
    Rect bounds() const { return {0, 0, width, height}; }

    // Index of pixel (x, y) in [0, size). Only meaningful when valid().
    int32_t indexOf(int32_t x, int32_t y) const
    {
        int64_t i = static_cast<int64_t>(origin) + static_cast<int64_t>(y) * pitch + x;
        if (i >= 0 && i < size) // the common cases need no division
            return static_cast<int32_t>(i);
        if (i >= size && i < 2 * static_cast<int64_t>(size))
            return static_cast<int32_t>(i - size);
        i %= size;
        return static_cast<int32_t>(i < 0 ? i + size : i);
    }

    // Visits count (<= size) pixels that follow the pixel at array index start
    // in array order: fn(pointer, offset into the run, pieceCount) once, or twice
    // when the run crosses the end of the array.
    template <class Fn>
    void forRun(int32_t start, int32_t count, Fn&& fn) const
    {
        int32_t first = size - start;
        if (count <= first) {
            fn(pixels + start, 0, count);
        } else {
            fn(pixels + start, 0, first);
            fn(pixels, first, count - first);
        }
    }
};

// A window's own drawing surface: uint16 width, uint16 height, then
// width x height pixels (pitch = width), in one block.
struct WindowBitmap {
    uint16_t width;
    uint16_t height;
};
static_assert(sizeof(WindowBitmap) == 4, "window bitmap header is two uint16");

inline uint16_t* WindowBitmapPixels(WindowBitmap* bmp)
{
    return reinterpret_cast<uint16_t*>(bmp + 1);
}
inline const uint16_t* WindowBitmapPixels(const WindowBitmap* bmp)
{
    return reinterpret_cast<const uint16_t*>(bmp + 1);
}
Surface WindowBitmapSurface(WindowBitmap* bmp);
// Sets every pixel of the bitmap to 0 (transparent).
void ClearWindowBitmap(WindowBitmap* bmp);

// A zero-filled window bitmap from the memory manager (NULL for a size below 1).
WindowBitmap* CreateWindowBitmap(int width, int height, const char* label);
void DeleteWindowBitmap(WindowBitmap* bmp, const char* label);

// For fuzz targets that make and delete the same windows every input: while
// on, a deleted bitmap is kept (unreadable under the address sanitizer)
// instead of freed, and once ReuseKeptWindowBitmapsForTesting() has been
// called between two inputs, a new bitmap of the same size is made in it.
// A bitmap deleted within an input is never made again in that input.
// Turning it off frees what is kept.
void KeepWindowBitmapsForTesting(bool on);
void ReuseKeptWindowBitmapsForTesting();
