/*
 * Decodes run-length gump art and copies plain pixel buffers onto surfaces, and draws rectangles
 * and lines into window bitmaps. Art goes from the art source through GumpArtImage::FromRecord,
 * which checks the size and the row table, to drawImage, which expands one visible row at a time
 * and hands it to the caller's row function. The public DrawGump and BlitBuffer variants are thin
 * wrappers that settle the surface and the clip and end in drawImage or blitCore. Both cores get
 * their visible part from visibleSpan, while the line functions share walkLine. Row offsets and
 * runs are checked against the record's length only during decoding.
 */
#include "render/gumpart.h"

#include "os/byte_order.h"
#include "render/graphic.h"

#include <algorithm>
#include <cstdio>

namespace {

void reportDamaged(const char* where, const GumpArtImage& img)
{
    char text[160];
    std::snprintf(text, sizeof text, "%s: damaged gump art record (%d bytes, %dx%d), rows cut.\n", where, img.length,
                  img.width, img.height);
    ReportArtFault(text);
}

// Expands columns [s, e) of row r into buf (indexed by column); columns the
// record does not cover become 0. Sets *fault when the record ends early.
void expandRow(const GumpArtImage& img, int r, int s, int e, uint16_t* buf, bool* fault)
{
    // Positions are 64-bit because a row offset counts 32-bit words: offset 10 means byte 40, and
    // a large damaged offset times 4 would wrap in 32 bits and pass the check below.
    const uint64_t len = static_cast<uint64_t>(img.length);
    uint64_t pos = 4 * static_cast<uint64_t>(os::ReadLE32(img.data + 4 * static_cast<size_t>(r)));
    int col = 0;
    while (col < e) {
        if (pos + 4 > len) {
            *fault = true;
            break;
        }
        uint32_t run = os::ReadLE32(img.data + pos);
        pos += 4;
        int count = static_cast<int>(run >> 16);
        // An empty run covers no column. The position has already moved on, so the loop still
        // comes to an end.
        if (count == 0)
            continue;
        int n = std::min(count, img.width - col); // runs are cut at the width
        // Writes only the overlap of the run with the wanted columns: a run over columns 0..9 with
        // s = 4 and e = 8 fills columns 4..7.
        int a = std::max(col, s), b = std::min(col + n, e);
        if (a < b)
            std::fill_n(buf + a, b - a, static_cast<uint16_t>(run & 0xFFFF));
        col += n;
    }
    // Reached only when the record ended early. The buffer is reused for each row, so without this
    // fill the previous row's pixels would show here.
    if (col < e) {
        int a = std::max(col, s);
        std::fill_n(buf + a, e - a, uint16_t{0});
    }
}

// Columns [start, end) and rows [first, stop) of an image of width x height
// placed at (x, y) that fall inside area; false when nothing does.
bool visibleSpan(const Rect& area, int width, int height, int x, int y, int* start, int* end, int* first, int* stop)
{
    if (area.empty())
        return false;
    // Worked in 64 bits so that far-off positions cannot overflow. An image 100 wide at x = -30 in
    // an area from 0 to 640 gives s = 30 and e = 100, so columns 30..99 are drawn.
    int64_t s = std::max<int64_t>(0, static_cast<int64_t>(area.left) - x);
    int64_t e = std::min<int64_t>(width, static_cast<int64_t>(area.right) - x);
    int64_t f = std::max<int64_t>(0, static_cast<int64_t>(area.top) - y);
    int64_t t = std::min<int64_t>(height, static_cast<int64_t>(area.bottom) - y);
    if (s >= e || f >= t)
        return false;
    *start = static_cast<int>(s);
    *end = static_cast<int>(e);
    *first = static_cast<int>(f);
    *stop = static_cast<int>(t);
    return true;
}

// Converts in place just the pixels whose source is non-zero. Where the source is 0, a transparent
// copy has left the old destination pixel, which is already 5-6-5 and would be shifted a second
// time. This relies on fn leaving a 5-5-5 pixel wherever the source is non-zero.
void convert565(uint16_t* d, const uint16_t* src, int n)
{
    for (int i = 0; i < n; ++i)
        if (src[i])
            d[i] = To565(d[i]);
}

// The common path of every gump draw; a null clip means the whole destination. An empty image or a
// missing row function draws nothing.
void drawImage(RowCopyFn fn, const GumpArtImage& img, const Rect* clip, int x, int y, const Surface& dest)
{
    if (!fn || !img || !dest.valid())
        return;
    Rect area = clip ? Intersect(dest.bounds(), *clip) : dest.bounds();
    int start, end, first, stop;
    if (!visibleSpan(area, img.width, img.height, x, y, &start, &end, &first, &stop))
        return;
    // Indexed by image column, not by visible column; FromRecord turns away wider images, so each
    // column has a place.
    uint16_t row[kGumpRowBufferPixels];
    const bool to565 = GraphicManager::use565 != 0;
    bool fault = false;
    for (int r = first; r < stop; ++r) {
        expandRow(img, r, start, end, row, &fault);
        const uint16_t* src = row + start;
        // The surface may hand the run over in several pieces; off is the piece's distance from
        // the start of the run and keeps the source in step.
        dest.forRun(dest.indexOf(x + start, y + r), end - start, [&](uint16_t* d, int32_t off, int32_t k) {
            fn(d, src + off, k);
            if (to565)
                convert565(d, src + off, k);
        });
    }
    // Reported once per draw, however many rows were damaged.
    if (fault)
        reportDamaged("DrawGump", img);
}

// Like drawImage, but for a source that is already plain pixels, with rows srcWidth apart. Pixels
// are passed to fn as they are, so the source must already be in the destination's format.
void blitCore(RowCopyFn fn, const uint16_t* src, const Rect* clip, int srcWidth, int srcHeight, int x, int y,
              const Surface& dest)
{
    if (!fn || !src || srcWidth <= 0 || srcHeight <= 0 || !dest.valid())
        return;
    Rect area = clip ? Intersect(dest.bounds(), *clip) : dest.bounds();
    int start, end, first, stop;
    if (!visibleSpan(area, srcWidth, srcHeight, x, y, &start, &end, &first, &stop))
        return;
    for (int r = first; r < stop; ++r) {
        const uint16_t* s = src + static_cast<size_t>(r) * srcWidth + start;
        dest.forRun(dest.indexOf(x + start, y + r), end - start,
                    [&](uint16_t* d, int32_t off, int32_t k) { fn(d, s + off, k); });
    }
}

// Visits the points of the line walk that lie in [0, w) x [0, h).
template <class Fn>
void walkLine(int x1, int y1, int x2, int y2, int w, int h, Fn&& visit)
{
    auto inside = [&](int64_t x, int64_t y) { return x >= 0 && x < w && y >= 0 && y < h; };
    // Horizontal and vertical lines, and single points, are cut to the bitmap beforehand, so every
    // visited point is inside. This also keeps a zero step count away from the division below.
    if (x1 == x2 || y1 == y2) {
        int64_t ax = std::min(x1, x2), bx = std::max(x1, x2);
        int64_t ay = std::min(y1, y2), by = std::max(y1, y2);
        ax = std::max<int64_t>(ax, 0), bx = std::min<int64_t>(bx, w - 1);
        ay = std::max<int64_t>(ay, 0), by = std::min<int64_t>(by, h - 1);
        for (int64_t y = ay; y <= by; ++y)
            for (int64_t x = ax; x <= bx; ++x)
                visit(static_cast<int>(x), static_cast<int>(y));
        return;
    }
    int64_t dx = std::abs(static_cast<int64_t>(x2) - x1), dy = std::abs(static_cast<int64_t>(y2) - y1);
    // The major axis steps by one; the minor axis follows in 16.16 fixed point.
    bool xMajor = dy < dx;
    int64_t major1 = xMajor ? x1 : y1, minor1 = xMajor ? y1 : x1;
    int64_t steps = xMajor ? dx : dy;
    int64_t step = (xMajor ? x2 > x1 : y2 > y1) ? 1 : -1;
    // Minor-axis change per major step, times 65536. From (0, 0) to (8, 4) the slope is 32768, so
    // step 3 gives 98304 >> 16 = 1 and the point (3, 1).
    int64_t slope = (((xMajor ? static_cast<int64_t>(y2) - y1 : static_cast<int64_t>(x2) - x1)) * 65536) / steps;
    int64_t limit = (xMajor ? w : h) - 1;
    // Only the steps whose major coordinate lies inside the bitmap.
    int64_t kmin, kmax;
    // With limit 99, a line rising from -5 starts at k = 5, and one falling from 120 starts at k =
    // 21. Long lines therefore cost no more steps than the bitmap has columns or rows.
    if (step > 0) {
        kmin = std::max<int64_t>(0, -major1);
        kmax = std::min<int64_t>(steps, limit - major1);
    } else {
        kmin = std::max<int64_t>(0, major1 - limit);
        kmax = std::min<int64_t>(steps, major1);
    }
    for (int64_t k = kmin; k <= kmax; ++k) {
        int64_t major = major1 + k * step;
        int64_t minor = (minor1 * 65536 + k * slope) >> 16;
        int64_t x = xMajor ? major : minor, y = xMajor ? minor : major;
        // The step range bounds the major axis only; the minor coordinate can still lie outside.
        if (inside(x, y))
            visit(static_cast<int>(x), static_cast<int>(y));
    }
}

} // namespace

// The view borrows the bytes, which must outlive it. The fields are filled in only after all
// checks pass, so a refused record tests false.
GumpArtImage GumpArtImage::FromRecord(const uint8_t* bytes, int length, int extra)
{
    GumpArtImage img;
    if (!bytes || length <= 0)
        return img;
    // The cast keeps widths of 0x8000 and more from turning negative. An extra value of 0x00C80064
    // means 200 x 100.
    int w = static_cast<int>(static_cast<uint32_t>(extra) >> 16);
    int h = extra & 0xFFFF;
    char text[160];
    if (w == 0 || h == 0) {
        std::snprintf(text, sizeof text, "GumpArtImage: gump art of %d bytes has size %dx%d; not drawn.\n", length, w,
                      h);
        ReportArtFault(text);
        return img;
    }
    if (w > kGumpRowBufferPixels) {
        std::snprintf(text, sizeof text,
                      "GumpArtImage: gump art width %d exceeds the %d-pixel row buffer; not drawn.\n", w,
                      kGumpRowBufferPixels);
        ReportArtFault(text);
        return img;
    }
    // The table needs four bytes per row, so 100 rows need 400. This check lets the decoders read
    // any row's offset without testing again; the offsets themselves are tested when used.
    if (4 * static_cast<int64_t>(h) > length) {
        std::snprintf(text, sizeof text, "GumpArtImage: gump art of %d bytes cannot hold %d row offsets; not drawn.\n",
                      length, h);
        ReportArtFault(text);
        return img;
    }
    img.data = bytes;
    img.length = length;
    img.width = w;
    img.height = h;
    return img;
}

GumpArtImage GetGumpArt(int gumpId)
{
    CacheItemFn source = GetArtSource();
    if (!source || gumpId < 0)
        return {};
    int size = 0, extra = 0;
    const uint8_t* p = source(kGumpIndexFile, kGumpDataFile, gumpId, &size, &extra);
    if (!p || size <= 0)
        return {};
    return GumpArtImage::FromRecord(p, size, extra);
}

// Reads the size from the index alone, so it can report a size for art that GetGumpArt refuses,
// such as art wider than the row buffer.
void GetGumpSize(int gumpId, int* width, int* height)
{
    int w = 0, h = 0;
    CacheItemFn source = GetArtSource();
    if (source && gumpId >= 0) {
        int size = 0, extra = 0;
        const uint8_t* p = source(kGumpIndexFile, kGumpDataFile, gumpId, &size, &extra);
        if (p && size > 0) {
            w = static_cast<int>(static_cast<uint32_t>(extra) >> 16);
            h = extra & 0xFFFF;
        }
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
}

// Does a full lookup for one number; a caller that needs both sizes does better with GetGumpSize.
int GumpArtWidth(int gumpId)
{
    int w = 0, h = 0;
    GetGumpSize(gumpId, &w, &h);
    return w;
}

int GumpArtHeight(int gumpId)
{
    int w = 0, h = 0;
    GetGumpSize(gumpId, &w, &h);
    return h;
}

void DrawGump(RowCopyFn fn, int gumpId, int x, int y, uint16_t* dest, int destWidth, int destHeight)
{
    DrawGump(fn, gumpId, x, y, Surface::Plain(dest, destWidth, destHeight));
}

// Looks the art up on each call. For repeated drawing, fetch the image once and use the overload
// that takes it, as TileGumpArt does.
void DrawGump(RowCopyFn fn, int gumpId, int x, int y, const Surface& dest)
{
    drawImage(fn, GetGumpArt(gumpId), nullptr, x, y, dest);
}

void DrawGump(RowCopyFn fn, const GumpArtImage& image, int x, int y, const Surface& dest)
{
    drawImage(fn, image, nullptr, x, y, dest);
}

void DrawGumpClipped(RowCopyFn fn, int gumpId, const Rect& clip, int x, int y, uint16_t* dest, int destWidth,
                     int destHeight)
{
    DrawGumpClipped(fn, gumpId, clip, x, y, Surface::Plain(dest, destWidth, destHeight));
}

void DrawGumpClipped(RowCopyFn fn, int gumpId, const Rect& clip, int x, int y, const Surface& dest)
{
    drawImage(fn, GetGumpArt(gumpId), &clip, x, y, dest);
}

void DrawGumpClipped(RowCopyFn fn, const GumpArtImage& image, const Rect& clip, int x, int y, const Surface& dest)
{
    drawImage(fn, image, &clip, x, y, dest);
}

void BlitBuffer(RowCopyFn fn, const uint16_t* src, int srcWidth, int srcHeight, int x, int y, uint16_t* dest,
                int destWidth, int destHeight)
{
    blitCore(fn, src, nullptr, srcWidth, srcHeight, x, y, Surface::Plain(dest, destWidth, destHeight));
}

void BlitBuffer(RowCopyFn fn, const uint16_t* src, int srcWidth, int srcHeight, int x, int y, const Surface& dest)
{
    blitCore(fn, src, nullptr, srcWidth, srcHeight, x, y, dest);
}

void BlitBufferClipped(RowCopyFn fn, const uint16_t* src, const Rect& clip, int srcWidth, int srcHeight, int x, int y,
                       uint16_t* dest, int destWidth, int destHeight)
{
    blitCore(fn, src, &clip, srcWidth, srcHeight, x, y, Surface::Plain(dest, destWidth, destHeight));
}

void BlitBufferClipped(RowCopyFn fn, const uint16_t* src, const Rect& clip, int srcWidth, int srcHeight, int x, int y,
                       const Surface& dest)
{
    blitCore(fn, src, &clip, srcWidth, srcHeight, x, y, dest);
}

void FillRect16(int x1, int y1, int x2, int y2, uint16_t colour, WindowBitmap* bmp)
{
    if (!bmp)
        return;
    // Clearing the lowest bit rounds down for negative columns too: -3 becomes -4.
    int64_t left = static_cast<int64_t>(x1) & ~int64_t{1};
    // From x1 = 3 to x2 = 8 there are 6 / 2 = 3 pairs starting at column 2, so columns 2..7 are
    // filled and 8 is not. With x1 equal to x2 there are no pairs and nothing is drawn.
    int64_t pairs = (static_cast<int64_t>(x2) - x1 + 1) / 2;
    if (pairs <= 0)
        return;
    int64_t a = std::max<int64_t>(left, 0), b = std::min<int64_t>(left + 2 * pairs, bmp->width);
    int64_t top = std::max<int64_t>(y1, 0), bottom = std::min<int64_t>(y2, bmp->height - 1);
    if (a >= b)
        return;
    uint16_t* px = WindowBitmapPixels(bmp);
    for (int64_t y = top; y <= bottom; ++y)
        std::fill_n(px + y * bmp->width + a, b - a, colour);
}

// Inverting twice restores a pixel unless all its used bits were set: 0x7FFF becomes 1 and then
// 0x7FFE. On a 5-5-5 display the top bit comes out as 0.
uint16_t InvertPixel16(uint16_t p)
{
    const uint16_t mask = GraphicManager::use565 ? 0xFFFF : 0x7FFF;
    const uint16_t v = static_cast<uint16_t>(~p & mask);
    return v ? v : 1;
}

void InvertRect16(const Rect& r, WindowBitmap* bmp)
{
    if (!bmp)
        return;
    uint16_t* px = WindowBitmapPixels(bmp);
    // The right and bottom edges are exclusive here, whereas FillRect16 includes row y2.
    for (int y = std::max(r.top, 0); y < std::min<int>(r.bottom, bmp->height); ++y)
        for (int x = std::max(r.left, 0); x < std::min<int>(r.right, bmp->width); ++x) {
            uint16_t& p = px[static_cast<size_t>(y) * bmp->width + x];
            p = InvertPixel16(p);
        }
}

void DrawLine16(int x1, int y1, int x2, int y2, uint16_t colour, WindowBitmap* bmp)
{
    if (!bmp)
        return;
    uint16_t* px = WindowBitmapPixels(bmp);
    const int w = bmp->width;
    // walkLine visits only points inside the bitmap, so the index needs no check.
    walkLine(x1, y1, x2, y2, w, bmp->height, [&](int x, int y) { px[y * w + x] = colour; });
}

void DrawShadeLine16(int x1, int y1, int x2, int y2, WindowBitmap* bmp)
{
    if (!bmp)
        return;
    uint16_t* px = WindowBitmapPixels(bmp);
    const int w = bmp->width;
    // The mask is 0x3DEF. After the shift it removes the bit that slid down from the channel
    // above. Each half is at most 15, so adding 15 gives at most 30 and cannot carry: black
    // becomes 15 and white 30 per channel.
    const uint16_t half = GraphicManager::blendMask >> 1;
    walkLine(x1, y1, x2, y2, w, bmp->height, [&](int x, int y) {
        uint16_t& p = px[y * w + x];
        p = static_cast<uint16_t>(GraphicManager::shadeAdd + (half & (p >> 1)));
    });
}

void CopyLine16(int x1, int y1, int x2, int y2, WindowBitmap* dest, const WindowBitmap* src)
{
    if (!dest || !src)
        return;
    uint16_t* d = WindowBitmapPixels(dest);
    const uint16_t* s = WindowBitmapPixels(src);
    const int w = dest->width;
    const int64_t srcPixels = static_cast<int64_t>(src->width) * src->height;
    walkLine(x1, y1, x2, y2, w, dest->height, [&](int x, int y) {
        int64_t i = static_cast<int64_t>(y) * w + x;
        // The index is built with the destination's width, so the pixels match by position when
        // both bitmaps are equally wide. The test prevents reading past the end of a smaller
        // source.
        if (i < srcPixels)
            d[i] = s[i];
    });
}

// Walks the row's runs without expanding them, adding up counts until they pass x. With runs of 5
// and 3, x = 6 is not below 5 but is below 8, so the second run gives the colour.
uint16_t GetGumpPixel(const GumpArtImage& img, int x, int y)
{
    if (!img || x < 0 || y < 0 || x >= img.width || y >= img.height)
        return 0;
    const uint64_t len = static_cast<uint64_t>(img.length);
    uint64_t pos = 4 * static_cast<uint64_t>(os::ReadLE32(img.data + 4 * static_cast<size_t>(y)));
    int col = 0;
    // A record that ends before column x yields 0, without a report.
    while (pos + 4 <= len) {
        uint32_t run = os::ReadLE32(img.data + pos);
        pos += 4;
        col += static_cast<int>(run >> 16);
        if (x < col) {
            uint16_t p = static_cast<uint16_t>(run & 0xFFFF);
            return (GraphicManager::use565 && p) ? To565(p) : p;
        }
    }
    return 0;
}

uint16_t GetGumpPixel(int gumpId, int x, int y)
{
    return GetGumpPixel(GetGumpArt(gumpId), x, y);
}

void TileGumpArt(RowCopyFn fn, int gumpId, const Rect& area, const Rect& clip, const Surface& dest, int stepX,
                 int stepY)
{
    int w = 0, h = 0;
    GetGumpSize(gumpId, &w, &h);
    if (w <= 0 || h <= 0)
        return;
    // Steps need not match the art's size: a smaller step overlaps the pieces and a larger one
    // leaves gaps.
    stepX = stepX > 0 ? stepX : w;
    stepY = stepY > 0 ? stepY : h;
    const GumpArtImage image = GetGumpArt(gumpId);
    // The area limits only where pieces start. Art 40 wide over an area 100 wide starts at 0, 40
    // and 80, and the last piece runs to 120 unless clip cuts it.
    for (int y = area.top; y < area.bottom; y += stepY)
        for (int x = area.left; x < area.right; x += stepX)
            DrawGumpClipped(fn, image, clip, x, y, dest);
}

void DrawGumpArtTiledH(int x, int y, int gumpId, WindowBitmap* dest, const Rect& clip)
{
    GumpArtImage img = GetGumpArt(gumpId);
    Surface s = WindowBitmapSurface(dest);
    if (!img || !s.valid() || x > clip.right)
        return;
    const int64_t w = img.width;
    int64_t tx = x;
    if (tx + w <= 0) // tiles wholly left of the bitmap draw nothing
        tx += ((-tx - w) / w + 1) * w;
    for (; tx <= clip.right && tx < s.width; tx += w) {
        int cx = static_cast<int>(tx);
        // A tile that ends before clip.right is drawn without the clip, so the clip's left, top
        // and bottom edges do not cut it.
        if (tx + w < clip.right)
            drawImage(SpanCopyTransparent, img, nullptr, cx, y, s);
        else
            drawImage(SpanCopyTransparent, img, &clip, cx, y, s);
    }
}

ItemArtLayer::ItemArtLayer(const Surface& target) : m_target(target), m_draw(target)
{
    if (!GraphicManager::use565 || target.width <= 0 || target.height <= 0)
        return;
    // Zero-filled, since 0 marks the pixels nobody drew. m_draw points into this vector, which
    // must therefore keep its size until Finish.
    m_scratch.assign(static_cast<size_t>(target.width) * target.height, 0);
    m_draw = Surface::Plain(m_scratch.data(), target.width, target.height);
}

// Call it once the item art has been drawn; in 5-6-5 mode nothing reaches the target before that.
// With no scratch picture it does nothing, so a second call is harmless.
void ItemArtLayer::Finish()
{
    if (m_scratch.empty())
        return;
    for (uint16_t& p : m_scratch)
        p = To565(p);
    BlitBuffer(SpanCopyTransparent, m_scratch.data(), m_target.width, m_target.height, 0, 0, m_target);
    m_scratch.clear();
    // The scratch picture is gone, so Target() must stop pointing into it; later drawing goes
    // straight to the target and is not converted here.
    m_draw = m_target;
}
