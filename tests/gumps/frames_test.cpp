/*
 * Draws frames, bars, shaded strips and tiled art into small in-memory bitmaps of 16-bit pixels,
 * then reads the pixels back. The fixture first registers synthetic pieces under fixed art ids, so
 * each expected picture follows from known colours and sizes. Some results are matched against
 * golden pictures, others against a second drawing or against values computed in the test.
 * Ornament placement depends on the C random generator, so tests that need a repeatable picture
 * seed it before drawing.
 */
#include "control_test_util.h"

#include "gumps/frames.h"
#include "render/surface.h"
#include "support/golden.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Base art ids. A drawing call gets only the base and finds its pieces at fixed offsets: 0 to 8
// for the frame, 11 to 18 for its ornaments, 0 to 2 for the bar and 0 to 1 for the caps.
constexpr int kFramesFrame = 500, kBar = 600, kCaps = 5109;

struct BitmapDeleter {
    void operator()(WindowBitmap* b) const { DeleteWindowBitmap(b, "test bitmap"); }
};
using Bitmap = std::unique_ptr<WindowBitmap, BitmapDeleter>;

// The caller owns the result. The fill treats rows as adjacent, with no padding, and gives every
// pixel a known value, so untouched or colour-keyed pixels can be told apart later.
Bitmap Make(int w, int h, uint16_t fill = 0)
{
    Bitmap b(CreateWindowBitmap(w, h, "test bitmap"));
    for (int i = 0; i < w * h; ++i)
        WindowBitmapPixels(b.get())[i] = fill;
    return b;
}

std::vector<uint16_t> Pixels(const WindowBitmap* b)
{
    return {WindowBitmapPixels(b), WindowBitmapPixels(b) + b->width * b->height};
}

// A picture with a transparent corner pixel, so colour keying shows.
std::vector<uint16_t> Piece(int w, int h, uint16_t a, uint16_t b)
{
    std::vector<uint16_t> px(static_cast<size_t>(w) * h);
    // A checkerboard makes a piece drawn one pixel off show up, since the two colours swap places.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[static_cast<size_t>(y) * w + x] = ((x + y) & 1) ? a : b;
    px[0] = 0;
    return px;
}

class FramesTest : public kstest::ControlFixture {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        const uint16_t corner[4] = {0x7C00, 0x03E0, 0x001F, 0x7FE0};
        // Offsets 0 to 8 run row by row through the 3 by 3 grid. Each corner has its own colours,
        // so swapped corners would show.
        AddArt(kFramesFrame + 0, 10, 10, Piece(10, 10, corner[0], 0x3C00));
        AddArt(kFramesFrame + 2, 10, 10, Piece(10, 10, corner[1], 0x01E0));
        AddArt(kFramesFrame + 6, 10, 10, Piece(10, 10, corner[2], 0x000F));
        AddArt(kFramesFrame + 8, 10, 10, Piece(10, 10, corner[3], 0x3DE0));
        // Edges are 6 thick against corners of 10, and 7 does not divide the 100 pixels between
        // the corners of a 120 wide frame, so the last repeat is a partial one.
        AddArt(kFramesFrame + 1, 7, 6, Piece(7, 6, 0x5294, 0x2108));  // top edge
        AddArt(kFramesFrame + 7, 7, 6, Piece(7, 6, 0x5294, 0x2108));  // bottom edge
        AddArt(kFramesFrame + 3, 6, 7, Piece(6, 7, 0x4A52, 0x18C6));  // left edge
        AddArt(kFramesFrame + 5, 6, 7, Piece(6, 7, 0x4A52, 0x18C6));  // right edge
        AddArt(kFramesFrame + 4, 9, 9, Piece(9, 9, 0x1CE7, 0x0C63));  // centre
        for (int i = 11; i <= 18; ++i)
            AddArt(kFramesFrame + i, 6, 4, Piece(6, 4, static_cast<uint16_t>(0x7C1F - i), 0x3C0F)); // ornaments
        AddArt(kBar, 10, 8, Piece(10, 8, 0x7C00, 0x4000));
        AddArt(kBar + 1, 4, 8, Piece(4, 8, 0x03E0, 0x0200));
        AddArt(kBar + 2, 10, 8, Piece(10, 8, 0x001F, 0x0010));
        // Round caps: the corners of each cap are transparent.
        std::vector<uint16_t> cap(4 * 10, 0x7FFF);
        // In a cap 4 wide and 10 high the last row starts at 36, so these four are its corners.
        cap[0] = cap[3] = cap[36] = cap[39] = 0;
        AddArt(kCaps, 4, 10, cap);
        AddArt(kCaps + 1, 4, 10, cap);
        UseArts();
    }
};

TEST_F(FramesTest, ANinePieceFrameWithAndWithoutOrnaments)
{
    std::srand(7);
    Bitmap with = Make(120, 100);
    DrawNinePieceFrame(kFramesFrame, with.get(), 0);
    EXPECT_TRUE(kstest::MatchesGolden("nine_piece_ornaments", with.get()));
    Bitmap without = Make(120, 100);
    DrawNinePieceFrame(kFramesFrame, without.get(), 1);
    EXPECT_TRUE(kstest::MatchesGolden("nine_piece_plain", without.get()));
    // Inside a rectangle of a bigger bitmap, the same frame moved.
    Bitmap inRect = Make(130, 110);
    // Row y of the plain frame must land at row y + 7, column 5, of the 130 wide bitmap.
    DrawNinePieceFrameRect({5, 7, 120, 100, kFramesFrame, inRect.get(), 1});
    for (int y = 0; y < 100; ++y)
        ASSERT_EQ(0, std::memcmp(WindowBitmapPixels(inRect.get()) + (y + 7) * 130 + 5,
                                 WindowBitmapPixels(without.get()) + y * 120, 120 * 2))
            << y;
}

TEST_F(FramesTest, RepaintingMovesOnlyTheOrnaments)
{
    Bitmap plain = Make(120, 100);
    DrawNinePieceFrame(kFramesFrame, plain.get(), 1);
    std::srand(1);
    Bitmap a = Make(120, 100);
    DrawNinePieceFrame(kFramesFrame, a.get(), 0);
    Bitmap b = Make(120, 100);
    // No reseeding here: the random sequence runs on from the first drawing, which is what moves
    // the ornaments.
    DrawNinePieceFrame(kFramesFrame, b.get(), 0);
    EXPECT_NE(Pixels(a.get()), Pixels(b.get()));
    // Away from the edges' ornament bands both are the plain frame.
    for (const WindowBitmap* painted : {a.get(), b.get()})
        for (int y = 10; y < 90; ++y)
            for (int x = 10; x < 110; ++x)
                ASSERT_EQ(WindowBitmapPixels(painted)[y * 120 + x], WindowBitmapPixels(plain.get())[y * 120 + x]);

    // Edges shorter than both ornaments and 80 pixels get none.
    Bitmap small = Make(90, 85);
    // Across, 6 + 6 + 80 = 92 exceeds 90; down, 4 + 4 + 80 = 88 exceeds 85.
    Bitmap smallPlain = Make(90, 85);
    DrawNinePieceFrame(kFramesFrame, small.get(), 0);
    DrawNinePieceFrame(kFramesFrame, smallPlain.get(), 1);
    EXPECT_EQ(Pixels(small.get()), Pixels(smallPlain.get()));
}

TEST_F(FramesTest, AnOrnamentPairThatCannotKeepApartStillEnds)
{
    // 100 + 10 + 80 < 191 lets the pair in, but for most places of the wide
    // ornament no place of the narrow one keeps 110 pixels away.
    AddArt(kFramesFrame + 11, 100, 3, 0x7FFF);
    // These replace two ornaments from SetUp. The colour 1 is neither the transparent 0 nor the
    // 0x7FFF counted below.
    AddArt(kFramesFrame + 12, 10, 3, 0x0001);
    UseArts();
    // Many seeds give many places for the wide ornament; a placement search without an end would
    // hang here.
    for (unsigned seed = 0; seed < 40; ++seed) {
        std::srand(seed);
        Bitmap b = Make(191, 60);
        DrawNinePieceFrame(kFramesFrame, b.get(), 0);
        int wide = 0;
        for (int x = 0; x < 191; ++x)
            wide += WindowBitmapPixels(b.get())[x] == 0x7FFF;
        // Only the wide ornament uses 0x7FFF in the top row, so 100 means it is there in full with
        // nothing drawn over it.
        EXPECT_EQ(wide, 100) << seed;
    }
}

TEST_F(FramesTest, AThreePieceBarNarrowerThanItsEnds)
{
    // The two ends need 10 + 10 = 20 pixels, more than the 14 available.
    Bitmap narrow = Make(14, 8);
    DrawThreePieceBar({kBar, narrow.get()});
    EXPECT_TRUE(kstest::MatchesGolden("three_piece_narrow", narrow.get()));
    Bitmap wide = Make(41, 8);
    DrawThreePieceBar({kBar, wide.get()});
    EXPECT_TRUE(kstest::MatchesGolden("three_piece_wide", wide.get()));
    Bitmap missing = Make(41, 8);
    // Two of the three pieces exist, yet nothing at all may be drawn.
    DrawThreePieceBar({kBar + 1, missing.get()}); // its right end (kBar + 3) is missing
    EXPECT_EQ(Pixels(missing.get()), std::vector<uint16_t>(41 * 8, 0));
}

TEST_F(FramesTest, ShadeRectTwiceDarkensTwice)
{
    // On black, each pass halves and adds the grey tint: 0, 0x3DEF, 0x5AD6,
    // 0x6B5A, 0x739C after 0 to 4 passes.
    Bitmap b = Make(48, 30);
    ShadeRect(4, 3, 40, kCaps, b.get()); // caps 4 x 10 at 4..7 and 39..42, the middle 8..39
    ShadeRect(4, 3, 40, kCaps, b.get());
    // This bar covers rows 16 to 25, clear of the first one's rows 3 to 12, so it counts a single
    // pass.
    ShadeRect(10, 16, 30, kCaps, b.get());
    auto at = [&](int x, int y) { return WindowBitmapPixels(b.get())[y * 48 + x]; };
    // Column 39 belongs to both the middle and the right cap, so two calls shade it four times,
    // except where the cap is transparent and only the middle's two passes count.
    struct Case {
        const char* where;
        int x, y;
        uint16_t want;
    } cases[] = {
        {"middle", 20, 5, 0x5AD6},
        {"left cap", 5, 3, 0x5AD6},
        {"left cap's transparent corner", 4, 3, 0},
        {"the right cap over the middle's last column", 39, 5, 0x739C},
        {"that column where the cap is transparent", 39, 3, 0x5AD6},
        {"right cap", 42, 5, 0x5AD6},
        {"right of the bar", 43, 5, 0},
        {"below the bar", 20, 13, 0},
        {"the bar shaded once", 20, 18, 0x3DEF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(at(c.x, c.y), c.want) << c.where;
}

TEST_F(FramesTest, TilingCoversTheBitmapAndClipsTheLastPieces)
{
    Bitmap b = Make(20, 13);
    TileArt(kFramesFrame + 4, b.get());
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 20; ++x) {
            // The pattern restarts in each 9 by 9 tile: (9, 1) is odd within its tile and gets
            // 0x1CE7, although 9 + 1 is even. Tile origins keep the background 0.
            const uint16_t want = (x % 9 == 0 && y % 9 == 0) ? 0 : (((x % 9 + y % 9) & 1) ? 0x1CE7 : 0x0C63);
            ASSERT_EQ(WindowBitmapPixels(b.get())[y * 20 + x], want) << x << "," << y;
        }
    Bitmap empty = Make(20, 13);
    TileArt(9999, empty.get()); // no such art
    EXPECT_EQ(Pixels(empty.get()), std::vector<uint16_t>(20 * 13, 0));
}

} // namespace
