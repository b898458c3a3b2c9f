#pragma once
// Gump art (the run-length artwork of windows), plain 16-bit buffer blits and
// the line and rectangle primitives of window bitmaps.
//
// Record: uint32 rowOffset[height] (32-bit words from the record's start),
// then per row uint32 runs (low 16 bits colour, high 16 bits count) that
// together cover the width. The size comes from the index extra field:
// width << 16 | height.
#include "render/rle.h"
#include "render/surface.h"

#include <cstdint>
#include <vector>

constexpr int kGumpRowBufferPixels = 1024;

// A checked view of one gump-art record. Empty when the record is missing,
// its size is 0, its width exceeds the 1,024-pixel row buffer or its row
// table does not fit (the last two logged).
struct GumpArtImage {
    const uint8_t* data = nullptr;
    int length = 0;
    int width = 0;
    int height = 0;

    static GumpArtImage FromRecord(const uint8_t* bytes, int length, int extra);
    explicit operator bool() const { return data != nullptr; }
};

// Looks gump art gumpId up through the art source.
GumpArtImage GetGumpArt(int gumpId);

// Width and height from the index entry; both 0 when the entry is missing.
void GetGumpSize(int gumpId, int* width, int* height);
// The width or height alone (0 for art that is missing).
int GumpArtWidth(int gumpId);
int GumpArtHeight(int gumpId);

// Decodes the image with its top-left corner at (x, y), clipped to the
// destination; converts what it writes to 5-6-5 when GraphicManager::use565.
void DrawGump(RowCopyFn fn, int gumpId, int x, int y, uint16_t* dest, int destWidth, int destHeight);
void DrawGump(RowCopyFn fn, int gumpId, int x, int y, const Surface& dest);
void DrawGump(RowCopyFn fn, const GumpArtImage& image, int x, int y, const Surface& dest);

// The same, clipped to clip and to the destination.
void DrawGumpClipped(RowCopyFn fn, int gumpId, const Rect& clip, int x, int y, uint16_t* dest, int destWidth,
                     int destHeight);
void DrawGumpClipped(RowCopyFn fn, int gumpId, const Rect& clip, int x, int y, const Surface& dest);
void DrawGumpClipped(RowCopyFn fn, const GumpArtImage& image, const Rect& clip, int x, int y, const Surface& dest);

// Copies a plain srcWidth x srcHeight buffer (pitch = srcWidth) to (x, y),
// clipped to the destination on every side. No 5-6-5 conversion.
void BlitBuffer(RowCopyFn fn, const uint16_t* src, int srcWidth, int srcHeight, int x, int y, uint16_t* dest,
                int destWidth, int destHeight);
void BlitBuffer(RowCopyFn fn, const uint16_t* src, int srcWidth, int srcHeight, int x, int y, const Surface& dest);

// The same, clipped to clip and to the destination.
void BlitBufferClipped(RowCopyFn fn, const uint16_t* src, const Rect& clip, int srcWidth, int srcHeight, int x, int y,
                       uint16_t* dest, int destWidth, int destHeight);
void BlitBufferClipped(RowCopyFn fn, const uint16_t* src, const Rect& clip, int srcWidth, int srcHeight, int x, int y,
                       const Surface& dest);

// Fills rows y1..y2 from the even column at or left of x1 with
// (x2 - x1 + 1) / 2 pixel pairs, cut to the bitmap.
void FillRect16(int x1, int y1, int x2, int y2, uint16_t colour, WindowBitmap* bmp);

// The selection highlight of a pixel: every bit of a 5-6-5 display
// (GraphicManager::use565) or the low 15 bits inverted; 0, the transparent
// key, becomes 1.
uint16_t InvertPixel16(uint16_t p);
// InvertPixel16 over every pixel of the rectangle, cut to the bitmap.
void InvertRect16(const Rect& r, WindowBitmap* bmp);

// Line walk with both end points, pixels outside the bitmap skipped.
void DrawLine16(int x1, int y1, int x2, int y2, uint16_t colour, WindowBitmap* bmp);
// Lightens each pixel of the walk: every channel c becomes c / 2 + 15.
void DrawShadeLine16(int x1, int y1, int x2, int y2, WindowBitmap* bmp);
// Copies each pixel of the walk from src to dest at the same position; the
// destination's width is the pitch of both; points outside either are skipped.
void CopyLine16(int x1, int y1, int x2, int y2, WindowBitmap* dest, const WindowBitmap* src);

// The pixel at column x, row y (0 when transparent, missing or outside),
// converted to 5-6-5 when GraphicManager::use565.
uint16_t GetGumpPixel(int gumpId, int x, int y);
uint16_t GetGumpPixel(const GumpArtImage& image, int x, int y);

// Draws the art repeatedly to the right from (x, y), one width apart, while x
// does not pass clip.right; tiles that reach the right edge are clipped to
// clip, the others drawn whole. Transparent pixels are skipped.
void DrawGumpArtTiledH(int x, int y, int gumpId, WindowBitmap* dest, const Rect& clip);

// Repeats the art over area: rows from area.top and columns from area.left,
// stepY and stepX apart (0: the art's height and width), while they start
// inside area, so that an area one pixel high or wide makes a strip. Each
// piece is clipped to clip. An art of no size draws nothing.
void TileGumpArt(RowCopyFn fn, int gumpId, const Rect& area, const Rect& clip, const Surface& dest, int stepX = 0,
                 int stepY = 0);

// 5-5-5 to 5-6-5: red and green up one bit, green's lowest bit 0.
constexpr uint16_t To565(uint16_t p)
{
    return static_cast<uint16_t>(((p & 0xFFE0u) << 1) | (p & 0x1Fu));
}

// Item art is drawn in 5-5-5. In 5-6-5 mode what is drawn on Target() goes
// into a scratch picture of the target's size, which Finish converts and lays
// over the target (pixels left 0 stay transparent); otherwise Target() is the
// target itself.
class ItemArtLayer {
public:
    explicit ItemArtLayer(const Surface& target);
    const Surface& Target() const { return m_draw; }
    void Finish();

private:
    Surface m_target, m_draw;
    std::vector<uint16_t> m_scratch;
};
