/*
 * Builds window pictures from gump art by painting into a bitmap the caller supplies; a null
 * bitmap makes each painter return without drawing. Both frame painters pass a box to one
 * nine-piece routine, which lays corners, edges and centre and then scatters ornaments by random
 * numbers, so two frames of the same size can differ. Piece sizes are looked up afresh and set
 * where the neighbouring pieces begin and end. Later pieces cover the seams of earlier ones, so
 * the drawing order matters.
 */
#include "gumps/frames.h"

#include "render/graphic.h"
#include "render/gumpart.h"
#include "render/rle.h"
#include "core/app.h"

#include <algorithm>
#include <cstdlib>

namespace {

struct Size {
    int w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
};

Size ArtSize(int art)
{
    Size s;
    GetGumpSize(art, &s.w, &s.h);
    return s;
}

// Repeats art over the box {left, top, right, bottom}, the last row and
// column clipped to it. An art of no size draws nothing.
void Tile(int art, const Surface& dest, const Rect& box) { TileGumpArt(SpanCopyTransparent, art, box, box, dest); }

// Ornament pair p, q along one edge of length L. Each is placed at
// 10 + GetRandom(L - size - 20) along the edge; q is drawn again until it
// keeps s(p) + 10 pixels from p. When no such place exists q is left out.
void Ornaments(int p, int q, const Rect& frame, bool horizontal, bool farSide, const Surface& dest)
{
    const Size sp = ArtSize(p), sq = ArtSize(q);
    if (sp.empty() || sq.empty())
        return;
    const int L = horizontal ? frame.width() : frame.height();
    const int lp = horizontal ? sp.w : sp.h, lq = horizontal ? sq.w : sq.h;
    // More than 80 pixels must be left beyond both ornaments, which keeps both random ranges below
    // positive: rangeQ is then above lp + 60.
    if (lp + lq + 80 >= L)
        return;
    const int posP = 10 + GetRandom(L - lp - 20);
    const int rangeQ = L - lq - 20;
    auto apart = [&](int pos) { return std::abs(pos - posP) >= lp + 10; };
    int posQ = 10 + GetRandom(rangeQ);
    if (!apart(posQ)) {
        // Draw again a bounded number of times, then take the nearest free place.
        int tries = 0;
        while (!apart(posQ) && ++tries < 256)
            posQ = 10 + GetRandom(rangeQ);
        if (!apart(posQ)) {
            // An edge that passed the length test can still have no room. With lp 60, lq 20 and L
            // 161, q may start at 10 to 130 but must be 70 away from p, so p at 70 rules out every
            // start and -1 leaves q undrawn.
            posQ = -1;
            // The scan climbs from 10, so q gets the lowest start that is far enough from p.
            for (int c = 10; c < 10 + rangeQ; ++c)
                if (apart(c)) {
                    posQ = c;
                    break;
                }
        }
    }
    auto place = [&](int art, const Size& s, int pos) {
        int x, y;
        if (horizontal) {
            x = frame.left + pos;
            y = farSide ? frame.bottom - s.h : frame.top;
        } else {
            x = farSide ? frame.right - s.w : frame.left;
            y = frame.top + pos;
        }
        DrawGumpClipped(SpanCopy, art, frame, x, y, dest);
    };
    place(p, sp, posP);
    if (posQ >= 0)
        place(q, sq, posQ);
}

void NinePiece(int a, const Surface& dest, const Rect& f, int noOrnaments)
{
    Size s[9];
    for (int i = 0; i < 9; ++i)
        s[i] = ArtSize(a + i);
    DrawGumpClipped(SpanCopyTransparent, a, f, f.left, f.top, dest);
    // Without a top edge the first art stands alone as the whole picture.
    if (s[1].w <= 0)
        return;
    Tile(a + 1, dest, {f.left + s[0].w, f.top, f.right - s[2].w, f.top + s[1].h});
    DrawGumpClipped(SpanCopyTransparent, a + 2, f, f.right - s[2].w, f.top, dest);
    Tile(a + 3, dest, {f.left, f.top + s[0].h, f.left + s[3].w, f.bottom - s[6].h});
    // The centre is bounded by the thickness of the edges, not by the corners. Where the bottom
    // corners are larger than the edges they are painted over it afterwards.
    Tile(a + 4, dest, {f.left + s[3].w, f.top + s[1].h, f.right - s[5].w, f.bottom - s[7].h});
    Tile(a + 5, dest, {f.right - s[5].w, f.top + s[2].h, f.right, f.bottom - s[8].h});
    DrawGumpClipped(SpanCopyTransparent, a + 6, f, f.left, f.bottom - s[6].h, dest);
    Tile(a + 7, dest, {f.left + s[6].w, f.bottom - s[7].h, f.right - s[8].w, f.bottom});
    DrawGumpClipped(SpanCopyTransparent, a + 8, f, f.right - s[8].w, f.bottom - s[8].h, dest);
    if (noOrnaments)
        return;
    // The pairs go to the top, left, right and bottom edges in that order.
    Ornaments(a + 11, a + 12, f, true, false, dest);
    Ornaments(a + 13, a + 14, f, false, false, dest);
    Ornaments(a + 15, a + 16, f, false, true, dest);
    Ornaments(a + 17, a + 18, f, true, true, dest);
}

} // namespace

void TileArt(int art, WindowBitmap* bmp)
{
    if (!bmp)
        return;
    Tile(art, WindowBitmapSurface(bmp), {0, 0, bmp->width, bmp->height});
}

void DrawNinePieceFrame(int firstArt, WindowBitmap* bmp, int noOrnaments)
{
    if (!bmp)
        return;
    NinePiece(firstArt, WindowBitmapSurface(bmp), {0, 0, bmp->width, bmp->height}, noOrnaments);
}

void DrawNinePieceFrameRect(const NinePieceFrameRect& r)
{
    if (!r.bmp || r.width <= 0 || r.height <= 0)
        return;
    NinePiece(r.firstArt, WindowBitmapSurface(r.bmp), {r.x, r.y, r.x + r.width, r.y + r.height}, r.noOrnaments);
}

void DrawThreePieceBar(const ThreePieceBar& bar)
{
    if (!bar.bmp)
        return;
    const int a = bar.firstArt;
    const Size l = ArtSize(a), m = ArtSize(a + 1), r = ArtSize(a + 2);
    // A middle of zero width would keep the loop below from advancing.
    if (l.w <= 0 || m.w <= 0 || r.w <= 0)
        return;
    const Surface dest = WindowBitmapSurface(bar.bmp);
    const int W = bar.bmp->width;
    DrawGump(SpanCopyTransparent, a, 0, 0, dest);
    // The last middle may run under the right end, which is drawn after it. With W 100, ends of 10
    // and a middle of 30, copies start at 10, 40 and 70, and the last reaches 100.
    for (int x = l.w; x < W - r.w; x += m.w)
        DrawGump(SpanCopyTransparent, a + 1, x, 0, dest);
    DrawGump(SpanCopyTransparent, a + 2, W - r.w, 0, dest);
}

void ShadeRect(int x, int y, int width, int firstArt, WindowBitmap* bmp)
{
    if (!bmp)
        return;
    const Size l = ArtSize(firstArt), r = ArtSize(firstArt + 1);
    uint16_t* px = WindowBitmapPixels(bmp);
    const int W = bmp->width, H = bmp->height;
    auto shade = [&](int cx, int cy) {
        if (cx < 0 || cy < 0 || cx >= W || cy >= H)
            return;
        uint16_t& p = px[static_cast<size_t>(cy) * W + cx];
        // Works on the pixel already there, so the content to be shaded must be drawn first. The
        // shift halves the packed channels together and the mask drops bits that cross into a
        // neighbouring channel.
        p = static_cast<uint16_t>(((p >> 1) & (GraphicManager::blendMask >> 1)) + GraphicManager::shadeAdd);
    };
    for (int i = 0; i < l.h; ++i) {
        // The cap art serves only as a stencil: its nonzero pixels choose what is shaded, and its
        // colours are not copied.
        for (int j = 0; j < l.w; ++j)
            if (GetGumpPixel(firstArt, j, i))
                shade(x + j, y + i);
        for (int cx = x + l.w; cx <= x + width - r.w - 1; ++cx)
            shade(cx, y + i);
        const int rightX = x + width - r.w - 1;
        for (int j = 0; j < r.w; ++j)
            if (i < r.h && GetGumpPixel(firstArt + 1, j, i))
                shade(rightX + j, y + i);
    }
}

void DrawStretchedGumpV(int art, int n, WindowBitmap* bmp, int top, int reserve)
{
    if (!bmp)
        return;
    const Surface dest = WindowBitmapSurface(bmp);
    const Size head = ArtSize(art), foot = ArtSize(art + n + 1);
    DrawGump(SpanCopyTransparent, art, 0, top, dest);
    const int limit = bmp->height - foot.h - reserve;
    const Rect clip{0, 0, bmp->width, limit};
    bool anyHeight = false;
    // The loop below needs one middle piece with height, or y would never reach limit. This also
    // rules out n of 0 before k % n.
    for (int i = 1; i <= n; ++i)
        anyHeight = anyHeight || ArtSize(art + i).h > 0;
    // Starts one row up, over the last row of the top art; the bottom art likewise overlaps the
    // middle by one row at limit - 1.
    int y = top + head.h - 1;
    for (int k = 0; anyHeight && y < limit; ++k) {
        const int piece = art + 1 + k % n;
        const Size s = ArtSize(piece);
        if (s.h <= 0)
            continue;
        const int x = s.w < head.w ? (head.w - s.w) / 2 : 0;
        DrawGumpClipped(SpanCopyTransparent, piece, clip, x, y, dest);
        y += s.h;
    }
    DrawGump(SpanCopyTransparent, art + n + 1, 0, limit - 1, dest);
}
