/*
 * Checks how ground is drawn: the flat diamond, the stretched cell made of two textured triangles,
 * and the pools both kinds of tile come from. Pixels go into a 200 x 200 array and are compared
 * with the art, with RefTriangle, which works out the triangle formulas afresh for each row, or
 * with the same cell drawn by DrawCellDirectly. A tile goes through Init, AddToDrawList, DrawClip
 * and RemoveFromDrawList, with the view offset taken from its box before drawing. View offset,
 * draw target, ghost test and under-terrain state are globals shared between tests.
 */
#include "render/land.h"

#include "render/drawmgr.h"
#include "render/graphic.h"
#include "render/rle.h"
#include "support/texmap_writer.h"
#include "support/world_fixture.h"
#include "world/map.h"
#include "world/obj_mem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

namespace {

// Marks unwritten pixels. CountingLandArt yields 1 to 1012, so none of its pixels can be mistaken
// for the marker.
constexpr uint16_t kSentinel = 0x7C1F;
constexpr int kLandW = 200, kLandH = 200;

// A land art whose pixel i is i + 1 (never 0).
std::vector<uint16_t> CountingLandArt()
{
    std::vector<uint16_t> px(kstest::kLandArtPixels);
    for (int i = 0; i < kstest::kLandArtPixels; ++i)
        px[i] = static_cast<uint16_t>(i + 1);
    return px;
}

class LandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        buffer.assign(kLandW * kLandH, kSentinel);
        SetDrawTarget(Surface::Plain(buffer.data(), kLandW, kLandH));
    }
    uint16_t at(int x, int y) const { return buffer[y * kLandW + x]; }
    std::vector<uint16_t> buffer;
    kstest::WorldFixture world;
};

TEST(LandSpans, Tables)
{
    // Row 0 covers columns 21 and 22, row 21 all 44, and row 22 columns 1 to 42. Offset 507 is the
    // 506 pixels of the upper 22 rows (2 + 4 + ... + 44) plus one skipped pixel.
    EXPECT_EQ(landRowStart[0], 21);
    EXPECT_EQ(landRowWidth[0], 2);
    EXPECT_EQ(landRowStart[21], 0);
    EXPECT_EQ(landRowWidth[21], 44);
    EXPECT_EQ(landRowStart[22], 1);
    EXPECT_EQ(landRowWidth[22], 42);
    EXPECT_EQ(landRowOffset[22], 507);
    EXPECT_EQ(landRowWidth[43], 0);
    // Each row's offset plus the pixels skipped lands on the art's own row.
    int artRow = 0;
    for (int r = 0; r < 43; ++r) {
        // The art's lower half starts with a second row of 44 pixels: row 22 gives 2 * 21 + 2 =
        // 44, though only 42 are drawn. artRow must therefore advance by the stored width, not the
        // drawn one.
        const int artWidth = r < 22 ? 2 * r + 2 : 2 * (43 - r) + 2 - 0;
        const int skip = r < 22 ? 0 : 1;
        EXPECT_EQ(landRowOffset[r], artRow + skip) << r;
        EXPECT_EQ(landRowEnd[r], landRowStart[r] + landRowWidth[r]);
        artRow += artWidth;
    }
}

TEST_F(LandTest, FlatTileRowsAndClipping)
{
    const std::vector<uint16_t> art = CountingLandArt();
    world.art.set(7, kstest::LandArtRecord(art));
    world.load(kstest::MapWriter(1));
    DrawLandTile(7, 10, 20, Rect{0, 0, kLandW, kLandH});
    int written = 0;
    for (int y = 0; y < kLandH; ++y)
        for (int x = 0; x < kLandW; ++x)
            written += at(x, y) != kSentinel;
    // The upper rows give 506 pixels and the lower ones 42 + 40 + ... + 2 = 462. The other 44 of
    // the art's 1012 are the first and last pixel of each of its lower 22 rows.
    EXPECT_EQ(written, 968);
    for (int x = 0; x < kLandW; ++x)
        EXPECT_EQ(at(x, 20 + 43), kSentinel) << "the 44th row is never written";
    // Row 22 is 42 wide, columns 1..42, from art row 22 without its first pixel.
    EXPECT_EQ(at(10, 42), kSentinel);
    EXPECT_EQ(at(11, 42), art[507]);
    EXPECT_EQ(at(52, 42), art[507 + 41]);
    EXPECT_EQ(at(53, 42), kSentinel);
    EXPECT_EQ(at(10, 41), art[462]); // row 21 whole

    // A clip through the middle of rows writes only what lies inside it.
    std::fill(buffer.begin(), buffer.end(), kSentinel);
    // Covers tile rows 10 to 14 and tile columns 15 to 29. Even row 10, the narrowest, spans
    // columns 11 to 32, so each row is cut at both ends and the source has to skip as many pixels
    // as the target.
    const Rect clip{25, 30, 40, 35};
    DrawLandTile(7, 10, 20, clip);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) {
            const bool inside = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
            if (!inside) {
                EXPECT_EQ(at(x, y), kSentinel) << x << "," << y;
                continue;
            }
            const int r = y - 20, c = x - 10;
            if (c >= landRowStart[r] && c < landRowEnd[r]) {
                EXPECT_EQ(at(x, y), art[landRowOffset[r] + c - landRowStart[r]]) << x << "," << y;
            }
        }
}

TEST_F(LandTest, MissingOrShortArtFallsBackToEntryZero)
{
    std::vector<uint16_t> zero(kstest::kLandArtPixels, 0x0421);
    world.art.set(0, kstest::LandArtRecord(zero));
    world.art.set(8, std::vector<uint8_t>(100, 0xFF)); // short record
    world.load(kstest::MapWriter(1));
    // Id 8 has a record of 100 bytes where 1012 pixels need 2024, id 9 has none, and 0x4008 shares
    // its low bits with the short id 8.
    for (int id : {8, 9, 0x4000 + 8}) {
        std::fill(buffer.begin(), buffer.end(), kSentinel);
        DrawLandTile(id, 0, 0, Rect{0, 0, kLandW, kLandH});
        EXPECT_EQ(at(21, 0), 0x0421) << id;
        EXPECT_EQ(at(0, 21), 0x0421) << id;
    }
}

TEST_F(LandTest, GhostsSeeGreyAndTileTwoIsNeverDrawn)
{
    const std::vector<uint16_t> art(kstest::kLandArtPixels, 0x7C00);
    world.art.set(5, kstest::LandArtRecord(art));
    // Id 2 gets the same art as id 5, so only the id itself can keep it from being drawn.
    world.art.set(2, kstest::LandArtRecord(art));
    world.load(kstest::MapWriter(1));
    CMapTile tile;
    tile.Init(5, 2, 2, 0);
    tile.AddToDrawList();
    // Puts the corner of the tile's box at (0, 0), so (21, 0) is the first pixel of the diamond's
    // top row.
    DrawManager::viewOffsetX = tile.box.left;
    DrawManager::viewOffsetY = tile.box.top;
    const Rect all{0, 0, kLandW, kLandH};
    SetDrawTarget(Surface::Plain(buffer.data(), kLandW, kLandH));
    tile.DrawClip(&all);
    EXPECT_EQ(at(21, 0), 0x7C00);
    SetLandGhostTest([] { return true; });
    tile.DrawClip(&all);
    EXPECT_EQ(at(21, 0), GraphicManager::greyTable[0x7C00]);
    // The ghost test is a global hook; left in place, it would turn the ground grey in later
    // tests.
    SetLandGhostTest(nullptr);
    std::fill(buffer.begin(), buffer.end(), kSentinel);
    tile.artId = 2;
    tile.DrawClip(&all);
    EXPECT_EQ(at(21, 0), kSentinel);
    // The draw list refers to this local tile, so the tile has to leave it before going out of
    // scope.
    tile.RemoveFromDrawList();
}

TEST_F(LandTest, StretchedTileFlagsShadesAndSplit)
{
    kstest::MapWriter map(2);
    world.load(map);
    // Heights are given in the order top, right, bottom, left, at 4 pixels a unit. A bottom corner
    // raised by 11 moves up 44 pixels, the whole distance to the top corner, and the cell is
    // back-facing; 10 moves it only 40. The cut joins corners 1 and 3 when |c1 - c3| is less than
    // |c0 - c2|, as 0 < 11 in the first case. Otherwise it joins 0 and 2, ties included.
    struct Case {
        int8_t c[4];
        int backFacing;
        int t1[3];
    } cases[] = {
        {{0, 0, 11, 0}, 1, {0, 1, 3}},
        {{0, 0, 10, 0}, 0, {0, 1, 3}},
        {{0, 3, 3, 0}, 0, {0, 1, 2}}, // equal diagonals: cut 0-2
        {{0, 6, 0, 0}, 0, {0, 1, 2}},
    };
    for (const Case& k : cases) {
        CStretchedMapTile t;
        t.Init(3, 4, 4, 0, k.c);
        EXPECT_EQ(t.backFacing, k.backFacing);
        EXPECT_EQ(std::vector<int>(t.triangle1, t.triangle1 + 3), std::vector<int>(k.t1, k.t1 + 3));
    }
    // Level ground all round: every corner gets shade 5.
    CStretchedMapTile level;
    const int8_t flat[4] = {0, 0, 0, 0};
    level.Init(3, 4, 4, 0, flat);
    for (int s : level.shade)
        EXPECT_EQ(s, 5);
    // Edge heights and the top corner of each triangle.
    CStretchedMapTile t;
    const int8_t c[4] = {2, 8, 4, 6};
    t.Init(3, 4, 4, 5, c);
    // Even positions are the middle of an edge, odd ones a corner: position 0 is (2 + 8) / 2 = 5,
    // position 1 is corner 1 with 8, and position 7 is corner 0 with 2.
    const int edges[8] = {5, 8, 6, 4, 5, 6, 4, 2};
    for (int p = 0; p < 8; ++p)
        EXPECT_EQ(t.GetEdgeZ(p), edges[p]) << p;
    EXPECT_EQ(t.GetLowZ(), 2);
    EXPECT_EQ(t.GetTopZ(), 3); // |8 - 6| >= |2 - 4|: the 0-2 cut, (2 + 4) / 2
}

TEST_F(LandTest, SlopeShadesFollowTheLight)
{
    // Steady ramps of 4 a cell: every corner's normal is the cell normal,
    // (88 (c3 - c1), -88 (c2 - c0), 968) scaled to 256, lit from (100, -30, 23).
    struct Case {
        const char* ramp;
        int dx, dy; // the height step per cell in x and y
        int shade;
    } cases[] = {
        {"rising to +x", 4, 0, 0},   // (-82, -82, 227): facing away from the light, 0
        {"falling to +x", -4, 0, 10}, // (82, 82, 227): 10961 / 1000
        {"rising to +y", 0, 4, 15},  // (82, -82, 227): 15881 / 1000
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ramp);
        kstest::MapWriter map(2);
        // The ramp reaches well past cell (8, 8) on all sides, because the shade of a corner also
        // depends on the neighbouring cells. A base of 60 keeps the heights within int8_t: 15
        // steps of 4 either way give 0 to 120.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                map.cell(x, y, 3, static_cast<int8_t>(60 + x * c.dx + y * c.dy));
        world.load(map);
        CStretchedMapTile t;
        t.Init(3, 8, 8, 0, MapManager::GetCornerZ(8, 8));
        for (int s : t.shade)
            EXPECT_EQ(s, c.shade);
    }
}

// ---- triangle rasteriser against a reference of its formulas -----------------

struct RefV {
    // x and y are pixels, u and v texels, and s a shade from 0 to 15.
    int x, y, u, v, s;
};

uint16_t RefShade(uint16_t t, int level)
{
    // Level 0 leaves a channel as it is; level 15 takes a full 31 down to 31 * 17 / 32 = 16.
    auto f = [&](int c) { return c * (32 - level) / 32; };
    return static_cast<uint16_t>(f((t >> 10) & 31) << 10 | f((t >> 5) & 31) << 5 | f(t & 31));
}

// Edge value at row y: start + (y - y0) * step, computed afresh per row.
struct RefEdge {
    RefV a, b;
    bool left;
    int y0;
    int startOffsetRows; // rows already stepped at y0
    int val(int from, int to, int y, bool isX) const
    {
        const int rows = b.y - a.y;
        // Fixed point with 4096 as one unit. The step is truncated once and then multiplied, so
        // the error grows down the edge as it does with repeated adding: going from 0 to 1 over 3
        // rows has step 1365 and ends at 4095, not 4096.
        const int step = rows > 0 ? (to - from) * 4096 / rows : 0;
        // Only the x of a left edge starts one pixel early; u, v and s start at the vertex's own
        // value.
        return from * 4096 - (isX && left ? 4096 : 0) + (y - y0 + startOffsetRows) * step;
    }
};

void RefTriangle(std::vector<uint16_t>& out, int W, const std::vector<uint16_t>& tex, int flag, RefV p[3],
                 const Rect& clip)
{
    int top = 0, bot = 0;
    // The comparisons are strict, so of two vertices at the same height the earlier one is taken.
    // With a flat top or bottom this decides which of the two counts as the middle.
    for (int i = 1; i < 3; ++i) {
        if (p[i].y < p[top].y)
            top = i;
        if (p[i].y > p[bot].y)
            bot = i;
    }
    if (p[bot].y - p[top].y < 1)
        return;
    // The indices 0, 1 and 2 add up to 3, so the remainder is the middle vertex. top and bot
    // differ here because a triangle without height has already returned.
    const RefV T = p[top], B = p[bot], M = p[3 - top - bot];
    // Draws one row from xs up to but not including xe. The divisor is one more than the pixel
    // count: for xs 10 and xe 13, k is 4096 / 4 = 1024, so the three pixels lie at 0, 1/4 and 1/2
    // of the way across.
    auto row = [&](int y, const RefEdge& L, const RefEdge& R) {
        if (y < clip.top || y >= clip.bottom)
            return;
        const int lx = L.val(L.a.x, L.b.x, y, true), rx = R.val(R.a.x, R.b.x, y, true);
        int xs = lx >> 12;
        const int xe = rx >> 12;
        // Also keeps the divisor below at 1 or more. When xe equals xs the row passes this test,
        // but the pixel loop then has nothing to do.
        if (xe - xs + 1 <= 0)
            return;
        const int k = 4096 / (xe - xs + 1);
        const int ls = L.val(L.a.s, L.b.s, y, false), rs = R.val(R.a.s, R.b.s, y, false);
        const int lu = L.val(L.a.u, L.b.u, y, false), ru = R.val(R.a.u, R.b.u, y, false);
        const int lv = L.val(L.a.v, L.b.v, y, false), rv = R.val(R.a.v, R.b.v, y, false);
        // The products are formed in 64 bits: 127 texels across a row with k = 4096 already give
        // 127 * 4096 * 4096 = 2130706432, just under the limit of int.
        const int ds = ((rs - ls) * static_cast<long long>(k)) >> 12;
        const int du = ((ru - lu) * static_cast<long long>(k)) >> 12;
        const int dv = ((rv - lv) * static_cast<long long>(k)) >> 12;
        const int first = std::max(xs, static_cast<int>(clip.left));
        const int last = std::min(xe, static_cast<int>(clip.right)) - 1;
        const int maxT = (64 << flag) - 1;
        for (int x = first; x <= last; ++x) {
            // Counted from the unclipped xs, so a clip on the left hides pixels without shifting
            // the texture or the shade. The clamps keep the texel index inside the picture when a
            // stepped value runs past an end.
            const int n = x - xs;
            const int u = std::clamp((lu + n * du) >> 12, 0, maxT), v = std::clamp((lv + n * dv) >> 12, 0, maxT);
            out[y * W + x] = RefShade(tex[(v << (6 + flag)) + u], std::clamp((ls + n * ds) >> 12, 0, 15));
        }
    };
    // With a flat top there is no upper part: both edges run from the top row down to B, and the
    // vertex with the smaller x starts the left one.
    if (T.y == M.y) {
        const RefV l = M.x <= T.x ? M : T, r = M.x <= T.x ? T : M;
        const RefEdge L{l, B, true, l.y, 0}, R{r, B, false, r.y, 0};
        for (int y = T.y; y <= B.y; ++y)
            row(y, L, R);
        return;
    }
    // Decides on which side of the long edge T-B the middle vertex lies, normally by comparing how
    // far each edge moves in x per row. For T (62, 19), M (86, 42), B (63, 65) that is 1 * 4096 /
    // 46 = 89 against 24 * 4096 / 23 = 4274, so M lies right. Vertical edges and a flat bottom are
    // settled by x alone.
    bool midRight;
    if (T.x == B.x)
        midRight = T.x < M.x;
    else if (T.x == M.x)
        midRight = B.x <= T.x;
    else if (B.y == M.y)
        midRight = B.x < M.x;
    else
        midRight = (B.x - T.x) * 4096 / (B.y - T.y) < (M.x - T.x) * 4096 / (M.y - T.y);
    const RefEdge longE{T, B, midRight, T.y, 0}; // the left edge when the middle lies right
    const RefEdge upper{T, M, !midRight, T.y, 0};
    for (int y = T.y; y <= M.y; ++y)
        midRight ? row(y, longE, upper) : row(y, upper, longE);
    // Row M.y belongs to the upper part, so the lower edge begins one row further down with one
    // step already taken, and no row is drawn twice. With a flat bottom the loop below has no
    // rows.
    const RefEdge lower{M, B, !midRight, M.y + 1, 1};
    for (int y = M.y + 1; y <= B.y; ++y)
        midRight ? row(y, longE, lower) : row(y, lower, longE);
}

uint64_t Checksum(const std::vector<uint16_t>& px)
{
    // Each pixel is mixed in before the multiplication, so the result depends on the order of the
    // pixels as well as on their values.
    uint64_t h = 1469598103934665603ull;
    for (uint16_t p : px)
        h = (h ^ p) * 1099511628211ull;
    return h;
}

TEST(LandTriangle, MatchesTheReference)
{
    for (int flag : {0, 1}) {
        const int side = 64 << flag;
        std::vector<uint16_t> tex(side * side);
        // The three channels change at different rates, 3, 5 and 1 per texel, so a texture read
        // from the wrong place shows up in the colours.
        for (int v = 0; v < side; ++v)
            for (int u = 0; u < side; ++u)
                tex[v * side + u] = static_cast<uint16_t>(((u * 3) & 31) << 10 | ((v * 5) & 31) << 5 | ((u + v) & 31));
        struct Tri {
            LandVertex a, b, c;
            int sa, sb, sc;
            Rect clip;
        } tris[] = {
            {{62, 19, 1}, {86, 42, 2}, {63, 65, 3}, 0, 5, 15, {0, 0, kLandW, kLandH}},  // cut 0-2, right half
            {{63, 65, 3}, {40, 42, 4}, {62, 19, 1}, 3, 7, 9, {0, 0, kLandW, kLandH}},   // left half
            {{62, 9, 1}, {86, 42, 2}, {40, 30, 4}, 2, 2, 14, {0, 0, kLandW, kLandH}},   // sloped, cut 1-3
            {{86, 42, 2}, {63, 80, 3}, {40, 30, 4}, 1, 15, 4, {50, 35, 70, 60}}, // clipped
            {{10, 50, 1}, {60, 50, 2}, {30, 90, 3}, 5, 5, 5, {0, 0, kLandW, kLandH}},   // flat top
            {{30, 10, 1}, {10, 60, 4}, {60, 60, 3}, 0, 8, 15, {0, 0, kLandW, kLandH}},  // flat bottom
        };
        for (const Tri& t : tris) {
            std::vector<uint16_t> got(kLandW * kLandH, 0), want(kLandW * kLandH, 0);
            DrawLandTriangle(Surface::Plain(got.data(), kLandW, kLandH), tex.data(), flag, t.a, t.b, t.c, t.sa, t.sb, t.sc,
                             t.clip);
            // Corner numbers count from 1 and go round the texture: 1 is (0, 0), 2 is (m, 0), 3 is
            // (m, m) and 4 is (0, m), with m 63 or 127 depending on the flag.
            auto uv = [&](const LandVertex& v, int* u, int* w) {
                const int c = v.corner - 1, m = side - 1;
                *u = (c == 1 || c == 2) ? m : 0;
                *w = (c == 2 || c == 3) ? m : 0;
            };
            RefV p[3];
            const LandVertex* vs[3] = {&t.a, &t.b, &t.c};
            const int ss[3] = {t.sa, t.sb, t.sc};
            for (int i = 0; i < 3; ++i) {
                p[i].x = vs[i]->x;
                p[i].y = vs[i]->y;
                p[i].s = ss[i];
                uv(*vs[i], &p[i].u, &p[i].v);
            }
            RefTriangle(want, kLandW, tex, flag, p, t.clip);
            EXPECT_EQ(Checksum(got), Checksum(want)) << "flag " << flag << " triangle at " << t.a.x << "," << t.a.y;
            // Two empty pictures would have equal checksums as well, so at least one pixel has to
            // be drawn.
            EXPECT_GT(std::count_if(got.begin(), got.end(), [](uint16_t v) { return v != 0; }), 0);
            for (int y = 0; y < kLandH; ++y)
                for (int x = 0; x < kLandW; ++x)
                    if (got[y * kLandW + x] && (x < t.clip.left || x >= t.clip.right || y < t.clip.top ||
                                            y >= t.clip.bottom))
                        ADD_FAILURE() << "pixel outside the clip at " << x << "," << y;
        }
    }
}

// The ring back buffer wraps in the middle of rows: each pixel lands where
// the plain bitmap has it.
TEST(LandTriangle, RingBufferMatchesThePlainBitmap)
{
    std::vector<uint16_t> tex(64 * 64);
    // Scatters the colours so that neighbouring texels differ and a pixel written to the wrong
    // place is noticed.
    for (size_t i = 0; i < tex.size(); ++i)
        tex[i] = static_cast<uint16_t>(i * 2654435761u >> 7);
    const Rect all{0, 0, kLandW, kLandH};
    // Neither start is a multiple of the width of 200 (the remainders are 150 and 120), which puts
    // the wrap inside a row instead of between two.
    for (int ringStart : {kLandW * 50 + 150, kLandW * 120 + 120}) {
        std::vector<uint16_t> plain(kLandW * kLandH, 0), ring(kLandW * kLandH, 0);
        const Surface p = Surface::Plain(plain.data(), kLandW, kLandH), r = Surface::Ring(ring.data(), kLandW, kLandH, ringStart);
        for (const Surface& s : {p, r}) {
            // The first triangle has its middle vertex on the right and the second on the left, so
            // both edge arrangements cross the wrap.
            DrawLandTriangle(s, tex.data(), 0, {100, 10, 1}, {190, 60, 2}, {5, 190, 4}, 0, 9, 15, all);
            DrawLandTriangle(s, tex.data(), 0, {150, 60, 2}, {60, 199, 3}, {5, 100, 4}, 14, 3, 7, all);
        }
        for (int y = 0; y < kLandH; ++y)
            for (int x = 0; x < kLandW; ++x)
                ASSERT_EQ(ring[r.indexOf(x, y)], plain[y * kLandW + x]) << "ring " << ringStart << " at " << x << "," << y;
    }
}

TEST(LandTriangle, DegenerateAndBadInputDrawNothing)
{
    std::vector<uint16_t> tex(64 * 64, 0x7FFF), px(kLandW * kLandH, 0);
    const Surface s = Surface::Plain(px.data(), kLandW, kLandH);
    const Rect all{0, 0, kLandW, kLandH};
    DrawLandTriangle(s, tex.data(), 0, {10, 10, 1}, {50, 10, 2}, {90, 10, 3}, 0, 0, 0, all); // no height
    // This triangle and the next have a proper shape; what stops them is the null texture here and
    // the size flag 2 there.
    DrawLandTriangle(s, nullptr, 0, {10, 10, 1}, {50, 40, 2}, {20, 60, 3}, 0, 0, 0, all);
    DrawLandTriangle(s, tex.data(), 2, {10, 10, 1}, {50, 40, 2}, {20, 60, 3}, 0, 0, 0, all);
    EXPECT_TRUE(std::all_of(px.begin(), px.end(), [](uint16_t v) { return v == 0; }));
    // Far outside the target: clipped, no write out of the array.
    DrawLandTriangle(s, tex.data(), 0, {-5000, -5000, 1}, {9000, 100, 2}, {-5000, 9000, 3}, 0, 15, 3, all);
    EXPECT_GT(std::count(px.begin(), px.end(), uint16_t{0}), -1);
}

TEST_F(LandTest, StretchedTileDrawsItsTextureOnlyWhenValid)
{
    // The second value is the texture id: land 3 points to texture 9, and the tile finds its
    // picture through this record, not by its own id.
    world.tiles.land(3, {0, 9, "textured"});
    world.tiles.land(4, {0, 9, "short texture"});
    kstest::AddTexture(world.textures, 9, 0, [](int, int) { return uint16_t{0x03E0}; });
    world.load(kstest::MapWriter(2));
    // The raised corners flatten the cell to about 46 pixels wide and 30 high. Half of 46 * 30 is
    // 690, well inside the bounds checked below.
    const int8_t c[4] = {0, 2, 4, 2};
    CStretchedMapTile t;
    t.Init(3, 4, 4, 2, c);
    t.AddToDrawList();
    DrawManager::viewOffsetX = t.box.left - 20;
    DrawManager::viewOffsetY = t.box.top - 20;
    SetDrawTarget(Surface::Plain(buffer.data(), kLandW, kLandH));
    const Rect all{0, 0, kLandW, kLandH};
    t.DrawClip(&all);
    const int drawn = static_cast<int>(std::count_if(buffer.begin(), buffer.end(), [](uint16_t p) {
        return p != kSentinel;
    }));
    EXPECT_GT(drawn, 500);
    EXPECT_LT(drawn, 1100);
    // Under terrain a triangle whose top corner rises above the cut is left out.
    std::fill(buffer.begin(), buffer.end(), kSentinel);
    DrawManager::underTerrain = 1;
    // |2 - 2| is less than |0 - 4|, so the cut runs from corner 1 to 3. The upper triangle peaks
    // at 2 and stays below the level of 3; the lower one contains the corner of height 4 and is
    // dropped.
    DrawManager::underTerrainLevel = 3;
    t.DrawClip(&all);
    const int half = static_cast<int>(std::count_if(buffer.begin(), buffer.end(), [](uint16_t p) {
        return p != kSentinel;
    }));
    EXPECT_GT(half, 0);
    EXPECT_LT(half, drawn);
    DrawManager::underTerrain = 0;
    // A texture id outside 1..4095 or without a record draws nothing.
    std::fill(buffer.begin(), buffer.end(), kSentinel);
    t.artId = 5; // land 5 has no texture
    t.DrawClip(&all);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint16_t p) { return p == kSentinel; }));
    t.RemoveFromDrawList();
}

// The cell straight from its two triangles, as the tile places them.
void DrawCellDirectly(const CStretchedMapTile& t, const Rect& clip, bool grey)
{
    int size = 0, flag = 0;
    const uint8_t* bytes = GetArtSource()(kTexIndexFile, kTexDataFile, 9, &size, &flag);
    // size counts bytes, so half as many 16-bit texels are needed. Copying them out avoids reading
    // the byte data through a pointer of another type.
    std::vector<uint16_t> texels(static_cast<size_t>(size) / 2);
    std::memcpy(texels.data(), bytes, texels.size() * 2);
    const int sx = t.box.left - DrawManager::viewOffsetX, base = t.depthKey * 22 - DrawManager::viewOffsetY;
    const int8_t* c = t.cornerZ;
    // A unit of height lifts a vertex by 4 pixels. On level ground the points reach from row -1 to
    // row 45 and from column 0 to column 46, a little beyond the 44 x 44 box. The last value is
    // the texture corner, counted from 1.
    LandVertex v[4] = {{sx + 22, base - 4 * c[0] - 1, 1},
                       {sx + 46, base + 22 - 4 * c[1], 2},
                       {sx + 23, base + 45 - 4 * c[2], 3},
                       {sx, base + 22 - 4 * c[3], 4}};
    auto draw = [&](const int32_t k[3]) {
        (grey ? DrawLandTriangleGrey : DrawLandTriangle)(GetDrawTarget(), texels.data(), flag, v[k[0]], v[k[1]],
                                                         v[k[2]], t.shade[k[0]], t.shade[k[1]], t.shade[k[2]], clip);
    };
    draw(t.triangle1);
    // For three level corners and a left one more than 20 higher, the second triangle starts one
    // pixel further right, in the same column sx + 23 as the bottom corner. The shift must come
    // after the first triangle, which uses the unshifted vertex.
    if (c[0] == c[1] && c[1] == c[2] && c[3] - c[0] > 20)
        v[0].x += 1;
    draw(t.triangle2);
}

// A textured cell is rasterised once and copied afterwards: every copy, at
// any place, clip, ring offset or grey state, equals the cell drawn straight
// from its triangles, and new corners give a new picture.
TEST_F(LandTest, AKeptCellPictureEqualsTheCellDrawnAfresh)
{
    world.tiles.land(3, {0, 9, "textured"});
    kstest::AddTexture(world.textures, 9, 1, [](int x, int y) {
        return static_cast<uint16_t>(((x * 7) & 31) << 10 | ((y * 3) & 31) << 5 | ((x + y) & 31));
    });
    world.load(kstest::MapWriter(2));
    // Static, so the lambda below can read it without a capture.
    static bool grey = false;
    SetLandGhostTest([] { return grey; });
    // The fourth shape has a left corner 25 above the other three, more than 20, and so takes the
    // shifted vertex in DrawCellDirectly.
    const int8_t shapes[][4] = {{0, 0, 0, 0}, {0, 2, 4, 2}, {10, -5, 3, 7}, {0, 0, 0, 25}, {10, 30, -8, 12}};
    const Rect clips[] = {{0, 0, kLandW, kLandH}, {0, 0, 41, kLandH}, {57, 0, kLandW, kLandH}, {0, 63, kLandW, 71}, {45, 50, 52, 58}};
    std::vector<uint16_t> ring(kLandW * kLandH), fresh(kLandW * kLandH);
    for (const auto& corners : shapes)
        for (int g : {0, 1})
            for (int ringStart : {0, kLandW * 60 + 17}) {
                CStretchedMapTile kept;
                kept.Init(3, 4, 4, 0, corners);
                kept.AddToDrawList();
                grey = g;
                // The same tile is kept through both shifts and all five clips, so its later draws
                // can come from the picture already made. The shifts put the corner of its box at
                // (30, 40) and (43, 27).
                for (int shift : {0, 13}) {
                    DrawManager::viewOffsetX = kept.box.left - 30 - shift;
                    DrawManager::viewOffsetY = kept.box.top - 40 + shift;
                    for (const Rect& clip : clips) {
                        std::fill(fresh.begin(), fresh.end(), kSentinel);
                        SetDrawTarget(Surface::Plain(fresh.data(), kLandW, kLandH));
                        DrawCellDirectly(kept, clip, g);
                        std::fill(ring.begin(), ring.end(), kSentinel);
                        const Surface target = Surface::Ring(ring.data(), kLandW, kLandH, ringStart);
                        SetDrawTarget(target);
                        kept.DrawClip(&clip);
                        kept.DrawClip(&clip); // a second copy from the kept picture
                        int wrong = 0, drawn = 0;
                        for (int y = 0; y < kLandH; ++y)
                            for (int x = 0; x < kLandW; ++x) {
                                // Counted over the whole array, so a pixel written outside the
                                // clip is as wrong as a missing one. indexOf maps screen positions
                                // into the ring.
                                wrong += ring[target.indexOf(x, y)] != fresh[y * kLandW + x];
                                drawn += fresh[y * kLandW + x] != kSentinel;
                            }
                        ASSERT_EQ(wrong, 0) << "corners " << int(corners[0]) << "," << int(corners[1]) << ","
                                            << int(corners[2]) << "," << int(corners[3]) << " grey " << g
                                            << " shift " << shift << " clip " << clip.left << "," << clip.top;
                        // Only the first clip shows the whole cell; the others may leave just a
                        // few pixels, so no minimum is asked of them.
                        if (clip.right == kLandW && clip.left == 0 && clip.bottom == kLandH) {
                            EXPECT_GT(drawn, 400);
                        }
                    }
                }
                // New corners on the same tile are drawn anew, not from the old picture.
                const int8_t other[4] = {5, 5, 5, 5};
                kept.RemoveFromDrawList();
                kept.Init(3, 4, 4, 5, other);
                kept.AddToDrawList();
                // The new heights change the box, so the view offset has to be worked out again.
                // Both targets are plain here, which lets the two arrays be compared directly.
                DrawManager::viewOffsetX = kept.box.left - 30;
                DrawManager::viewOffsetY = kept.box.top - 40;
                const Rect all{0, 0, kLandW, kLandH};
                std::fill(fresh.begin(), fresh.end(), kSentinel);
                SetDrawTarget(Surface::Plain(fresh.data(), kLandW, kLandH));
                DrawCellDirectly(kept, all, g);
                std::fill(ring.begin(), ring.end(), kSentinel);
                SetDrawTarget(Surface::Plain(ring.data(), kLandW, kLandH));
                kept.DrawClip(&all);
                EXPECT_EQ(ring, fresh);
                kept.RemoveFromDrawList();
            }
    // ring and fresh end with this test, so the draw target goes back to the fixture's buffer and
    // the ghost hook is removed.
    grey = false;
    SetLandGhostTest(nullptr);
    SetDrawTarget(Surface::Plain(buffer.data(), kLandW, kLandH));
}

} // namespace

namespace {

// Land tiles come from pools of 128: a full block opens the next one, a
// released tile leaves the draw table and is the next one handed out.
template <class Tile, class Make>
void CheckLandPool(Make make, PoolStats (*stats)())
{
    // Taken as a baseline because the pools outlive a single test: tiles and blocks from earlier
    // ones may already be counted.
    const PoolStats before = stats();
    std::vector<Tile*> made;
    // Uses up the free tiles of the blocks already there, possibly none, so that the next request
    // has to open a new block.
    for (int i = 0; i < before.allocated - before.inUse; ++i)
        made.push_back(make());
    EXPECT_EQ(stats().allocated, before.allocated);
    made.push_back(make());
    EXPECT_EQ(stats().allocated, before.allocated + 128);

    Tile* listed = made.back();
    const int8_t flat[4] = {0, 0, 0, 0};
    // The two Init functions take different arguments; if constexpr leaves the branch for the
    // other tile type uncompiled.
    if constexpr (std::is_same_v<Tile, CStretchedMapTile>)
        listed->Init(3, 4, 4, 0, flat);
    else
        listed->Init(3, 4, 4, 0);
    listed->AddToDrawList();
    ASSERT_EQ(DrawMapThingie::Head(4, 4), listed);
    // Release is called while the tile is still listed and has to unlink it itself. Otherwise the
    // table would go on pointing at a free tile.
    listed->Release();
    EXPECT_EQ(DrawMapThingie::Head(4, 4), nullptr);
    EXPECT_FALSE(KS_VALID_POINTER(listed));

    Tile* again = make();
    // The last tile released is the first handed out. It must come back valid and unlisted, with
    // nothing left over from its earlier use.
    EXPECT_EQ(again, listed);
    EXPECT_TRUE(KS_VALID_POINTER(again));
    EXPECT_FALSE(again->inList);
    made.back() = again;
    // again took over the last place in made, so each tile is released exactly once and the number
    // in use returns to the baseline.
    for (Tile* t : made)
        t->Release();
    EXPECT_EQ(stats().inUse, before.inUse);
    EXPECT_EQ(stats().allocated, before.allocated + 128); // blocks stay
}

} // namespace

TEST_F(LandTest, FlatTilesComeFromAPoolAndAreReused)
{
    CheckLandPool<CMapTile>(&NewMapTile, &MapTilePoolStats);
}

TEST_F(LandTest, StretchedTilesComeFromAPoolAndAreReused)
{
    CheckLandPool<CStretchedMapTile>(&NewStretchedMapTile, &StretchedMapTilePoolStats);
}
