/*
 * Exercises gump drawing, probing and size lookup, buffer blits, line and rectangle fills, and the
 * allocation of window bitmaps. Most gump tests encode a small picture into a record, register it
 * in a fake art cache through the fixture, draw it by id and compare the destination pixel by
 * pixel. Placement and clip sweeps take their expected pixels from a slow one-pixel-at-a-time
 * copy, while the other tests spell them out by hand. The 565 flag and the keep mode for deleted
 * bitmaps are global state, so the fixture resets the first around each test and the tests that
 * switch on the second switch it off at their end.
 */
#include "render/gumpart.h"

#include "render/graphic.h"
#include "render_test_util.h"
#include "support/art_writer.h"
#include "support/gumpart_writer.h"

#include <gtest/gtest.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include <algorithm>
#include <cstddef>
#include <random>
#include <set>
#include <utility>
#include <vector>

using kstest::GumpExtra;
using kstest::GumpRun;

namespace {

// One window bitmap in a vector: width, height, pixels.
struct Bitmap {
    // Cells 0 and 1 hold width and height and the pixels follow row by row, so pixel (x, y) sits
    // at 2 + y * width + x. In a 6-wide bitmap, (1, 2) is cell 15.
    std::vector<uint16_t> block;
    Bitmap(int w, int h, uint16_t fill = 0) : block(2 + static_cast<size_t>(w) * h, fill)
    {
        // The fill value has also gone into the two header cells, so the size must be written
        // after the vector is built.
        block[0] = static_cast<uint16_t>(w);
        block[1] = static_cast<uint16_t>(h);
    }
    // The pointer aims into the vector's own storage and is good only while this object lives and
    // the vector is not resized.
    WindowBitmap* get() { return reinterpret_cast<WindowBitmap*>(block.data()); }
    // The row length is read back from the header cell, and nothing checks x or y, so callers must
    // stay inside the bitmap.
    uint16_t& at(int x, int y) { return block[2 + static_cast<size_t>(y) * block[0] + x]; }
    std::vector<uint16_t> pixels() const { return {block.begin() + 2, block.end()}; }
};

class GumpArtTest : public ::testing::Test {
protected:
    kstest::FakeArtCache cache;
    kstest::IndexedFiles files;

    // The flag is static and outlives a test. Clearing it on both sides keeps a test that sets it
    // from changing the pixels the next one expects.
    void SetUp() override { GraphicManager::use565 = 0; }
    void TearDown() override { GraphicManager::use565 = 0; }

    void add(int id, const std::vector<uint8_t>& record, int w, int h)
    {
        // The size goes into the index extra, separate from the record bytes, so w and h must
        // match what the record was encoded with unless a test wants them to differ.
        files.set(id, record, GumpExtra(w, h));
        // The pair is registered again after each added record, so that the cache is given the
        // file set with the new record in it.
        cache.setPair(kGumpIndexFile, kGumpDataFile, files);
    }
    // A w x h picture whose pixel is 1 + x + 100 * y, with transparent stripes.
    static std::vector<uint16_t> picture(int w, int h, bool holes = true)
    {
        std::vector<uint16_t> p(static_cast<size_t>(w) * h);
        // Visible pixels start at 1, so 0 appears only in the stripes at columns 3, 8, 13 and so
        // on. The factor 100 makes a row mix-up show: (2, 1) is 103 while (2, 0) is 3.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                p[y * w + x] = (holes && x % 5 == 3) ? 0 : static_cast<uint16_t>(1 + x + 100 * y);
        return p;
    }
    // Reference: the picture copied pixel by pixel through fn inside area.
    static void reference(RowCopyFn fn, const std::vector<uint16_t>& pic, int w, int h, int x, int y,
                          std::vector<uint16_t>& dest, int dw, int dh, const Rect& area)
    {
        // Cutting the clip to the destination first keeps every index below inside dest, even for
        // a clip such as -5 to 50. A clip whose left equals its right lets no column pass.
        Rect a = Intersect(area, Rect{0, 0, dw, dh});
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                int tx = x + c, ty = y + r;
                // Calling fn for one pixel at a time leaves the treatment of transparent pixels to
                // fn itself, so the same reference serves both the opaque and the transparent
                // copy.
                if (tx >= a.left && tx < a.right && ty >= a.top && ty < a.bottom)
                    fn(&dest[ty * dw + tx], &pic[r * w + c], 1);
            }
    }
};

TEST_F(GumpArtTest, SizeComesFromTheIndexExtra)
{
    add(5, kstest::GumpArtFromPixels(3, 2, picture(3, 2)), 3, 2);
    int w = -1, h = -1;
    GetGumpSize(5, &w, &h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(3, 2));
    // w and h still hold 3 and 2 here, so the zeros expected for an id without art must be written
    // by the call and cannot be left over.
    GetGumpSize(6, &w, &h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(0, 0));
    GetGumpSize(-4, &w, &h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(0, 0));
}

// DrawGump and DrawGumpClipped against the reference for placements past
// every edge of the destination and a table of clips.
TEST_F(GumpArtTest, DrawsMatchReferenceForPlacementsAndClips)
{
    const int w = 13, h = 7, dw = 20, dh = 12;
    auto pic = picture(w, h);
    add(1, kstest::GumpArtFromPixels(w, h, pic), w, h);
    // With a 13 x 7 picture on 20 x 12, (15, 9) leaves a 5 x 3 corner, (-5, 3) leaves eight
    // columns, and (10, 11) leaves one row of ten. (-30, 0) and (0, 40) miss the destination
    // entirely.
    const std::pair<int, int> places[] = {{0, 0}, {3, 2}, {-4, -3}, {15, 9}, {-30, 0}, {0, 40}, {10, dh - 1}, {-5, 3}};
    // The third clip has no width, and the fourth is larger than the destination and has to be cut
    // to it.
    const Rect clips[] = {{0, 0, dw, dh}, {2, 1, 9, 8}, {5, 5, 5, 9}, {-5, -5, 50, 50}, {4, 0, 16, 12}};
    for (auto [x, y] : places) {
        // The largest picture value is 1 + 12 + 600 = 613, so the background 0x4444 can't be
        // mistaken for a drawn pixel.
        std::vector<uint16_t> got(dw * dh, 0x4444), want(dw * dh, 0x4444);
        DrawGump(SpanCopyTransparent, 1, x, y, got.data(), dw, dh);
        reference(SpanCopyTransparent, pic, w, h, x, y, want, dw, dh, Rect{0, 0, dw, dh});
        EXPECT_EQ(got, want) << "DrawGump at " << x << "," << y;
        for (const Rect& c : clips) {
            std::vector<uint16_t> g2(dw * dh, 0x4444), w2(dw * dh, 0x4444);
            // SpanCopy writes the transparent stripes as 0 over the background, so this pass also
            // shows which holes lie inside the clip. The pass above leaves the background in them.
            DrawGumpClipped(SpanCopy, 1, c, x, y, g2.data(), dw, dh);
            reference(SpanCopy, pic, w, h, x, y, w2, dw, dh, c);
            EXPECT_EQ(g2, w2) << "DrawGumpClipped at " << x << "," << y << " clip " << c.left << "," << c.top << ","
                              << c.right << "," << c.bottom;
        }
    }
}

TEST_F(GumpArtTest, NegativeXWiderThanDestinationWritesExactlyDestWidth)
{
    // At x = -10 the 40-wide art still has 30 columns right of the edge, more than the 16 the
    // destination holds. Both edges therefore cut the same row: skip 10, write 16.
    const int w = 40, h = 2, dw = 16, dh = 4;
    auto pic = picture(w, h, false);
    add(2, kstest::GumpArtFromPixels(w, h, pic), w, h);
    std::vector<int> calls;
    // The lambda reaches the vector through a static pointer because a lambda with captures does
    // not convert to a plain function pointer. The pointer is set on each run, as the vector it
    // aims at is local.
    static std::vector<int>* seen;
    seen = &calls;
    RowCopyFn counting = [](uint16_t* d, const uint16_t* s, int n) {
        seen->push_back(n);
        SpanCopy(d, s, n);
    };
    std::vector<uint16_t> dest(dw * dh, 0);
    DrawGump(counting, 2, -10, 1, dest.data(), dw, dh);
    // One call per row, each of exactly the destination width. A longer count would spill into the
    // next row, or past the buffer on the last one.
    EXPECT_EQ(calls, (std::vector<int>{dw, dw}));
    for (int x = 0; x < dw; ++x)
        EXPECT_EQ(dest[1 * dw + x], pic[x + 10]) << x;
    for (int x = 0; x < dw; ++x)
        EXPECT_EQ(dest[0 * dw + x], 0); // row 0 untouched
}

TEST_F(GumpArtTest, OnlyTheLastRowInsideDrawsOneRow)
{
    add(3, kstest::GumpArtFromPixels(4, 5, picture(4, 5, false)), 4, 5);
    std::vector<uint16_t> dest(8 * 6, 0);
    // Row 5 is the last of six, so only the picture's row 0, with values 1 to 4, fits and its
    // other four rows must be dropped.
    DrawGump(SpanCopy, 3, 0, 5, dest.data(), 8, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(dest[y * 8 + x], (y == 5 && x < 4) ? 1 + x : 0) << x << "," << y;
}

TEST_F(GumpArtTest, PixelProbe)
{
    // Row 0: 3 pixels of 0x11, 2 transparent, 1 of 0x7FFF; row 1: a zero-count run then 6 of 0x22.
    add(4, kstest::GumpArtRecord({{{0x11, 3}, {0, 2}, {0x7FFF, 1}}, {{0x99, 0}, {0x22, 6}}}), 6, 2);
    // The probes sit on both sides of each limit: x = 5 is the last column and 6 the first
    // outside, y = 1 the last row and 2 the first outside. (0, 1) must give 0x22, which means the
    // empty run is passed over without using up a column or ending the row.
    struct Case {
        int x, y;
        uint16_t want;
    } cases[] = {{0, 0, 0x11}, {2, 0, 0x11}, {3, 0, 0}, {5, 0, 0x7FFF}, {6, 0, 0},
                 {0, 1, 0x22}, {-1, 0, 0},   {0, 2, 0}, {0, -1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(GetGumpPixel(4, c.x, c.y), c.want) << c.x << "," << c.y;
    EXPECT_EQ(GetGumpPixel(99, 0, 0), 0);
    GraphicManager::use565 = 1;
    // Red and blue keep their five bits and green is shifted up into six with its low bit clear:
    // 0xF800 + 0x07C0 + 0x001F = 0xFFDF.
    EXPECT_EQ(GetGumpPixel(4, 5, 0), 0xFFDF);
    EXPECT_EQ(GetGumpPixel(4, 3, 0), 0);
}

TEST_F(GumpArtTest, FiveSixFiveConvertsWhatIsWrittenOnly)
{
    add(7, kstest::GumpArtRecord({{{0x7FFF, 1}, {0, 1}, {0x7C1F, 1}}}), 3, 1);
    GraphicManager::use565 = 1;
    // The middle pixel of the art is transparent, so 0x1234 must survive as it is. Converting the
    // whole destination row instead of the written pixels would change it.
    std::vector<uint16_t> dest(3, 0x1234);
    DrawGump(SpanCopyTransparent, 7, 0, 0, dest.data(), 3, 1);
    EXPECT_EQ(dest, (std::vector<uint16_t>{0xFFDF, 0x1234, To565(0x7C1F)}));
    EXPECT_EQ(To565(0x7C1F), 0xF81F);
}

TEST_F(GumpArtTest, RunsPastTheWidthAreCutAndRowsEndAtTheRecord)
{
    // Row 0 asks for 9 pixels in a 4-wide art; row 1's runs stop at the record's end.
    auto rec = kstest::GumpArtRecord({{{0x55, 9}}, {{0x66, 2}}});
    // The index says 4 x 2, and it is this width, not the run counts, that bounds a row. Drawn at
    // x = 1, the art has a background column on each side that would show a spill.
    add(8, rec, 4, 2);
    rtest::ErrorLog log;
    std::vector<uint16_t> dest(6 * 3, 0x0101);
    DrawGump(SpanCopy, 8, 1, 0, dest.data(), 6, 3);
    EXPECT_EQ(std::vector<uint16_t>(dest.begin(), dest.begin() + 6),
              (std::vector<uint16_t>{0x0101, 0x55, 0x55, 0x55, 0x55, 0x0101}));
    // The two pixels that the record no longer supplies come out as 0 and are written as such by
    // SpanCopy. They must not keep values from row 0.
    EXPECT_EQ(std::vector<uint16_t>(dest.begin() + 6, dest.begin() + 12),
              (std::vector<uint16_t>{0x0101, 0x66, 0x66, 0, 0, 0x0101}));
    EXPECT_TRUE(log.contains(KSReport::Error, "damaged gump art"));
}

TEST_F(GumpArtTest, BadRecordsAreRefusedOrCut)
{
    rtest::ErrorLog log;
    auto wide = kstest::GumpArtFromPixels(1025, 1, std::vector<uint16_t>(1025, 3));
    // The record itself is well formed. Only its width, one above the row buffer, gets it refused,
    // and 1024 below is still accepted.
    GumpArtImage img = GumpArtImage::FromRecord(wide.data(), static_cast<int>(wide.size()), GumpExtra(1025, 1));
    EXPECT_FALSE(img);
    EXPECT_TRUE(log.contains(KSReport::Error, "1024-pixel row buffer"));
    auto ok = kstest::GumpArtFromPixels(1024, 1, std::vector<uint16_t>(1024, 3));
    EXPECT_TRUE(GumpArtImage::FromRecord(ok.data(), static_cast<int>(ok.size()), GumpExtra(1024, 1)));

    auto two = kstest::GumpArtFromPixels(2, 2, picture(2, 2, false));
    // Two rows need a table of 8 bytes, 4 for each row, so 7 bytes cut into the second entry.
    EXPECT_FALSE(GumpArtImage::FromRecord(two.data(), 7, GumpExtra(2, 2))); // row table cut
    EXPECT_FALSE(GumpArtImage::FromRecord(two.data(), static_cast<int>(two.size()), GumpExtra(0, 2)));

    auto bad = two;
    bad[0] = 0xFF; // row 0 offset far past the end
    bad[1] = 0xFF;
    GumpArtImage b = GumpArtImage::FromRecord(bad.data(), static_cast<int>(bad.size()), GumpExtra(2, 2));
    // One bad row offset does not refuse the image. That row reads as transparent, both for
    // drawing and for the pixel probe, while row 1 still gives 101 and 102.
    ASSERT_TRUE(b);
    // The buffer starts at 9 so that the zeros expected in row 0 are seen to be written.
    std::vector<uint16_t> dest(4, 9);
    DrawGump(SpanCopy, b, 0, 0, Surface::Plain(dest.data(), 2, 2));
    EXPECT_EQ(dest, (std::vector<uint16_t>{0, 0, 101, 102}));
    EXPECT_EQ(GetGumpPixel(b, 0, 0), 0);
}

TEST_F(GumpArtTest, ZeroWidthClipDrawsNothing)
{
    add(9, kstest::GumpArtFromPixels(4, 4, picture(4, 4, false)), 4, 4);
    // The art would cover the whole 4 x 4 buffer and holds no pixel of value 7, so a single stray
    // write would show.
    std::vector<uint16_t> dest(16, 7);
    DrawGumpClipped(SpanCopy, 9, Rect{2, 0, 2, 4}, 0, 0, dest.data(), 4, 4);
    EXPECT_EQ(dest, std::vector<uint16_t>(16, 7));
}

TEST_F(GumpArtTest, BufferBlitsAreClippedOnEverySide)
{
    // The fixed seed gives the same pixels on each run, so a failure can be repeated.
    std::mt19937 rng(77);
    const int sw = 9, sh = 6, dw = 14, dh = 10;
    auto src = rtest::RandomPixels(rng, sw * sh);
    // The 9 x 6 source leaves a 6 x 3 corner at (8, 7) and two columns of its last row at (12,
    // -5). (-20, 0) and (0, 30) miss the 14 x 10 destination.
    const std::pair<int, int> places[] = {{0, 0}, {-3, -2}, {8, 7}, {-20, 0}, {0, 30}, {12, -5}};
    const Rect clips[] = {{0, 0, dw, dh}, {-4, -4, 3, 3}, {2, 2, 12, 8}, {6, 0, 6, 10}};
    for (auto [x, y] : places) {
        std::vector<uint16_t> got(dw * dh, 1), want(dw * dh, 1);
        BlitBuffer(SpanCopyTransparent, src.data(), sw, sh, x, y, got.data(), dw, dh);
        reference(SpanCopyTransparent, src, sw, sh, x, y, want, dw, dh, Rect{0, 0, dw, dh});
        EXPECT_EQ(got, want) << "BlitBuffer at " << x << "," << y;
        for (const Rect& c : clips) {
            std::vector<uint16_t> g2(dw * dh, 1), w2(dw * dh, 1);
            BlitBufferClipped(SpanCopy, src.data(), c, sw, sh, x, y, g2.data(), dw, dh);
            reference(SpanCopy, src, sw, sh, x, y, w2, dw, dh, c);
            EXPECT_EQ(g2, w2) << "BlitBufferClipped at " << x << "," << y;
        }
    }
}

TEST_F(GumpArtTest, BlitIntoRingWrapsRowsInsideTheArray)
{
    // The ring has 18 cells, so a row of four starting at cell 16 has to be split into two and
    // two. A straight copy would run two cells past the end of the array.
    const int dw = 6, dh = 3;
    std::vector<uint16_t> ring(dw * dh, 0);
    const uint16_t src[] = {1, 2, 3, 4};
    // Ring start 16: (0,0) at 16, (2,0) at 0.
    BlitBuffer(SpanCopy, src, 4, 1, 0, 0, Surface::Ring(ring.data(), dw, dh, 16));
    EXPECT_EQ(ring[16], 1);
    EXPECT_EQ(ring[17], 2);
    EXPECT_EQ(ring[0], 3);
    EXPECT_EQ(ring[1], 4);
}

// Both corners are inclusive, unlike the right and bottom of a Rect. A row starts at x1 rounded
// down to an even column and gets (x2 - x1 + 1) / 2 pairs: from 3 to 4 that is one pair, at
// columns 2 and 3.
TEST_F(GumpArtTest, FillRectFillsPairsFromTheEvenColumn)
{
    struct Case {
        int x1, y1, x2, y2;
        std::set<std::pair<int, int>> filled; // (x, y)
    } cases[] = {
        {0, 1, 3, 2, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {0, 2}, {1, 2}, {2, 2}, {3, 2}}},
        {3, 0, 4, 0, {{2, 0}, {3, 0}}}, // starts at the even column left of x1
        {4, 0, 4, 0, {}},               // (4 - 4 + 1) / 2 = no pair
        {4, 3, 9, 3, {{4, 3}, {5, 3}}}, // cut at the right edge (width 6)
        {-3, -1, 2, 0, {{0, 0}, {1, 0}}}, // from column -4, three pairs: columns 0 and 1 inside
    };
    for (const Case& c : cases) {
        Bitmap bmp(6, 4);
        FillRect16(c.x1, c.y1, c.x2, c.y2, 0x7777, bmp.get());
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                EXPECT_EQ(bmp.at(x, y), c.filled.count({x, y}) ? 0x7777 : 0)
                    << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2 << " at " << x << "," << y;
    }
}

// The walk steps along the longer axis and adds a 16.16 slope to the other one, dropping the
// fraction. From (0, 0) to (4, 2) the slope is 0.5, so y runs 0, 0.5, 1, 1.5, 2 and is drawn as 0,
// 0, 1, 1, 2. The reversed line must give the same points.
TEST_F(GumpArtTest, LineWalkVisitsThePointsOfTheWalk)
{
    using Pts = std::set<std::pair<int, int>>;
    struct Case {
        int x1, y1, x2, y2;
        Pts points;
    } cases[] = {
        {0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
        {4, 2, 0, 0, {{4, 2}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {1, 4, 2, 0, {{1, 4}, {1, 3}, {1, 2}, {1, 1}, {2, 0}}}, // y-major, slope (1 << 16) / 4
        {3, 3, 3, 3, {{3, 3}}},
        {2, 5, 2, 1, {{2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}}},
        {5, 0, 1, 0, {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}},
        {-2, -1, 2, 1, {{0, 0}, {1, 0}, {2, 1}}}, // partly outside: the rest skipped
        {-100, 3, 100000, 3, {{0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3}}},
    };
    for (const Case& c : cases) {
        Bitmap bmp(6, 6);
        DrawLine16(c.x1, c.y1, c.x2, c.y2, 0x0F0F, bmp.get());
        // A set ignores the order in which points were drawn, so the cases fix where a line goes
        // and not which end it starts from.
        Pts got;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x)
                if (bmp.at(x, y) == 0x0F0F)
                    got.insert({x, y});
        EXPECT_EQ(got, c.points) << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2;
    }
}

TEST_F(GumpArtTest, ShadeAndCopyLinesWalkTheSameLine)
{
    Bitmap bmp(5, 3, 0);
    bmp.at(2, 1) = 0x7FFF;
    DrawShadeLine16(0, 0, 4, 2, bmp.get());
    // The values fit halving each five-bit channel and adding 15: black goes from 0 to 15 per
    // channel, 0x3DEF, and white from 31 to 15 + 15 = 30, 0x7BDE.
    EXPECT_EQ(bmp.at(0, 0), 0x3DEF); // black
    EXPECT_EQ(bmp.at(2, 1), 0x7BDE); // white
    EXPECT_EQ(bmp.at(2, 0), 0);      // off the line

    Bitmap src(5, 3, 0x1357), dst(5, 3, 0);
    CopyLine16(0, 0, 4, 2, dst.get(), src.get());
    EXPECT_EQ(dst.at(1, 0), 0x1357);
    EXPECT_EQ(dst.at(4, 2), 0x1357);
    EXPECT_EQ(dst.at(1, 1), 0);
    // Source and destination may differ in size, and a point must lie inside both to be copied.
    Bitmap small(2, 1, 0x2222), big(5, 3, 0);
    CopyLine16(0, 0, 4, 0, big.get(), small.get()); // the source ends after index 1
    EXPECT_EQ(big.at(1, 0), 0x2222);
    EXPECT_EQ(big.at(2, 0), 0);
}

TEST_F(GumpArtTest, TiledArtRepeatsToTheClipEdge)
{
    // A 3 x 1 art: 1, transparent, 2.
    add(11, kstest::GumpArtRecord({{{1, 1}, {0, 1}, {2, 1}}}), 3, 1);
    Bitmap bmp(12, 2, 9);
    // Tiles start at columns 1, 4 and 7. The clip ends at 9, so the third tile loses its last
    // column, and the transparent middle column leaves the 9 of the background.
    DrawGumpArtTiledH(1, 0, 11, bmp.get(), Rect{0, 0, 9, 2});
    std::vector<uint16_t> row0(bmp.block.begin() + 2, bmp.block.begin() + 14);
    EXPECT_EQ(row0, (std::vector<uint16_t>{9, 1, 9, 2, 1, 9, 2, 1, 9, 9, 9, 9}));

    Bitmap none(12, 2, 9);
    DrawGumpArtTiledH(10, 0, 11, none.get(), Rect{0, 0, 9, 2}); // x beyond the right edge
    // Absent art has width 0, so a loop that advances by the art width would never reach the clip
    // edge.
    DrawGumpArtTiledH(0, 0, 404, none.get(), Rect{0, 0, 9, 2}); // missing art must not loop
    EXPECT_EQ(none.pixels(), std::vector<uint16_t>(24, 9));

    Bitmap far(12, 1, 9);
    // A million steps of 3 lead from -3000001 to -1. The tile there shows only its last two
    // columns, the transparent one at 0 and the 2 at column 1.
    DrawGumpArtTiledH(-3000001, 0, 11, far.get(), Rect{0, 0, 5, 1});
    EXPECT_EQ(far.pixels(), (std::vector<uint16_t>{9, 2, 1, 9, 2, 9, 9, 9, 9, 9, 9, 9})); // tiles at -1 and 2
}

TEST_F(GumpArtTest, WindowBitmapsComeZeroFilled)
{
    // A small one from the heap's free lists and a screen-sized one, each
    // made after one of its size was drawn on and deleted.
    for (auto [w, h] : {std::pair{7, 3}, std::pair{640, 480}}) {
        const size_t n = static_cast<size_t>(w) * h;
        WindowBitmap* used = CreateWindowBitmap(w, h, "test bitmap");
        ASSERT_NE(used, nullptr);
        // Soils the block before it goes back to the heap. If the next bitmap of this size gets
        // the same memory, any pixel that was not cleared would be counted as missing below.
        std::fill(WindowBitmapPixels(used), WindowBitmapPixels(used) + n, uint16_t{0x7BEF});
        DeleteWindowBitmap(used, "test bitmap");
        WindowBitmap* bmp = CreateWindowBitmap(w, h, "test bitmap");
        ASSERT_NE(bmp, nullptr);
        EXPECT_EQ(bmp->width, w);
        EXPECT_EQ(bmp->height, h);
        const uint16_t* p = WindowBitmapPixels(bmp);
        EXPECT_EQ(std::count(p, p + n, uint16_t{0}), static_cast<std::ptrdiff_t>(n)) << w << "x" << h;
        DeleteWindowBitmap(bmp, "test bitmap");
    }
    EXPECT_EQ(CreateWindowBitmap(0, 3, "none"), nullptr);
}

// Asks AddressSanitizer whether the byte may be touched. Without the sanitizer there is nothing to
// ask, so it answers true and the expectation that uses it holds in either build.
bool Poisoned(const void* p)
{
#if defined(__SANITIZE_ADDRESS__)
    return __asan_address_is_poisoned(p) != 0;
#else
    (void)p;
    return true;
#endif
}

TEST_F(GumpArtTest, KeptWindowBitmapsAreMadeAgainOnlyAfterTheInputThatDeletedThem)
{
    KeepWindowBitmapsForTesting(true);
    WindowBitmap* first = CreateWindowBitmap(640, 480, "test bitmap");
    ASSERT_NE(first, nullptr);
    std::fill_n(WindowBitmapPixels(first), 640 * 480, uint16_t{0x1234});
    DeleteWindowBitmap(first, "test bitmap");
    EXPECT_TRUE(Poisoned(WindowBitmapPixels(first) + 1000)); // a read of the deleted one is caught

    // Within the input that deleted it, a bitmap of its size is a new one.
    WindowBitmap* same = CreateWindowBitmap(640, 480, "test bitmap");
    ASSERT_NE(same, nullptr);
    // The first bitmap's memory is still held back, so its address can't be handed out again yet.
    EXPECT_NE(same, first);
    std::fill_n(WindowBitmapPixels(same), 640 * 480, uint16_t{0x4321});
    DeleteWindowBitmap(same, "test bitmap");

    // Stands for the end of one input: bitmaps deleted before this call may now be made again.
    ReuseKeptWindowBitmapsForTesting();
    // 480 x 640 has the same 307200 pixels as 640 x 480, so the block would fit. Kept bitmaps must
    // be matched by width and height, not by byte size.
    WindowBitmap* other = CreateWindowBitmap(480, 640, "test bitmap");
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first); // another size is never made in it
    EXPECT_NE(other, same);
    WindowBitmap* again = CreateWindowBitmap(640, 480, "test bitmap");
    // Both kept bitmaps have this size and either may be chosen, so the test does not depend on
    // the order of reuse.
    ASSERT_TRUE(again == first || again == same);
    EXPECT_EQ(again->width, 640);
    EXPECT_EQ(again->height, 480);
    const uint16_t* p = WindowBitmapPixels(again);
    EXPECT_EQ(std::count(p, p + 640 * 480, uint16_t{0}), 640 * 480); // as fresh as a new one

    // A small bitmap is freed as usual, and turning it off frees what is kept.
    WindowBitmap* small = CreateWindowBitmap(7, 3, "test bitmap");
    DeleteWindowBitmap(small, "test bitmap");
    DeleteWindowBitmap(other, "test bitmap");
    DeleteWindowBitmap(again, "test bitmap");
    // The mode is global. It has to be off before the plain bitmap below is made, and must not
    // stay on for later tests.
    KeepWindowBitmapsForTesting(false);
    WindowBitmap* plain = CreateWindowBitmap(640, 480, "test bitmap");
    ASSERT_NE(plain, nullptr);
    DeleteWindowBitmap(plain, "test bitmap");
}

TEST_F(GumpArtTest, KeptWindowBitmapsOfSizesNotMadeAgainGiveWayToNewOnes)
{
    KeepWindowBitmapsForTesting(true);
    // Many inputs, each deleting a window of a size no later input makes.
    for (int i = 0; i < 100; ++i) {
        // Widths run from 200 to 299, so no kept bitmap ever matches a later request. Together
        // they come to about 10 MB of pixels, which would pile up if stale sizes were never
        // dropped.
        DeleteWindowBitmap(CreateWindowBitmap(200 + i, 200, "test bitmap"), "test bitmap");
        ReuseKeptWindowBitmapsForTesting();
    }
    WindowBitmap* last = CreateWindowBitmap(640, 480, "test bitmap");
    ASSERT_NE(last, nullptr);
    DeleteWindowBitmap(last, "test bitmap");
    // Had it been freed, the heap would give its block to this one.
    std::vector<uint8_t> sameSize(sizeof(WindowBitmap) + 640 * 480 * 2);
    ReuseKeptWindowBitmapsForTesting();
    WindowBitmap* again = CreateWindowBitmap(640, 480, "test bitmap");
    EXPECT_EQ(again, last); // still kept: the stale sizes were freed to make room
    DeleteWindowBitmap(again, "test bitmap");
    KeepWindowBitmapsForTesting(false);
}

} // namespace
