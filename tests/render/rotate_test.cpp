// Angle tables, RotateBox and the rotated blitters against a reference
// rotation computed straight from the formulas.
#include "render/hue.h"
#include "render/rle.h"
#include "render/rotate.h"
#include "support/art_writer.h"
#include "support/golden.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace {

// A 13 x 7 picture with a gap and distinct pixels, so any wrong mapping shows.
std::vector<uint16_t> Picture(int w, int h)
{
    // With 13 x 7 the low five bits hold x + y + 1, from 1 to 19, so (3, 2) is the only zero
    // pixel. The top field is even, so no pixel equals the 0x0421 background, whose top field is
    // 1; the tests count drawn pixels by that. Past 16 columns or 8 rows the fields would spill
    // into each other.
    std::vector<uint16_t> p(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[y * w + x] = (x == 3 && y == 2) ? 0 : static_cast<uint16_t>(((x * 2) << 10) | ((y * 4) << 5) | ((x + y + 1) & 31));
    return p;
}

// sin or cos of angle i in 16.16, truncated toward zero, from the formula.
int32_t Sin16(int i) { return static_cast<int32_t>(std::sin(i * 2 * std::numbers::pi / 256) * 65536); }
int32_t Cos16(int i) { return static_cast<int32_t>(std::cos(i * 2 * std::numbers::pi / 256) * 65536); }

// Holds one picture in two forms: Reference reads pixels, while the blitters read the image built
// from record. Both must describe the same picture, or every comparison fails.
class RotateTest : public ::testing::Test {
protected:
    static constexpr int kW = 13, kH = 7, kTW = 40, kTH = 30;
    void SetUp() override
    {
        pixels = Picture(kW, kH);
        record = kstest::ItemArtFromPixels(kW, kH, pixels);
        image = SkipArtImage::FromBytes(record.data(), static_cast<int>(record.size()));
        // Later resets assign the same size, which keeps the vector's storage, so the draw target
        // set below stays valid through the test.
        target.assign(kTW * kTH, 0x0421);
        SetDrawTarget(Surface::Plain(target.data(), kTW, kTH));
    }
    // Drops the draw target before the buffer it points into is destroyed.
    void TearDown() override { SetDrawTarget(Surface{}); }

    // The expected target after a rotated draw, with op(s, d) the pixel rule.
    template <class Op>
    std::vector<uint16_t> Reference(const Rect& local, int x, int y, int angle, const Rect& clip, Op op) const
    {
        // Starts from what the target holds now, so the call must come before the draw it is
        // compared with; op then sees the old pixel as d.
        std::vector<uint16_t> out = target;
        const int64_t s = Sin16(angle), c = Cos16(angle);
        // Walks the overlap of the clip and the box placed at (x, y). The target's own edges are
        // not checked, so the clip must lie inside the target.
        for (int py = std::max(clip.top, y); py < std::min(clip.bottom, y + local.height()); ++py)
            for (int px = std::max(clip.left, x); px < std::min(clip.right, x + local.width()); ++px) {
                // The offset of this target pixel from the picture's centre, (6, 3) by integer
                // division. The box's top left lands at (x, y), so local.left and local.top lead
                // back to picture coordinates.
                const int64_t dx = local.left + (px - x) - kW / 2, dy = local.top + (py - y) - kH / 2;
                // Maps backwards, from target to source, so the turned shape gets no holes. At
                // angle 64 s is 65536 and c is 0: dx = 1, dy = 2 gives sx = 6 + 2 = 8 and sy = 3 -
                // 1 = 2.
                const int64_t sx = kW / 2 + ((c * dx + s * dy) >> 16);
                // The shift rounds down before the subtraction, so sy rounds up where sx rounds
                // down. Folding the minus into the brackets would move some pixels by a row.
                const int64_t sy = kH / 2 - ((s * dx - c * dy) >> 16);
                // The turned box is larger than the turned picture, so its corners map outside the
                // source and keep the target's pixel.
                if (sx < 0 || sx >= kW || sy < 0 || sy >= kH)
                    continue;
                // Zero marks a gap: op is not called and the target shows through.
                const uint16_t p = pixels[sy * kW + sx];
                if (p)
                    out[py * kTW + px] = op(p, out[py * kTW + px]);
            }
        return out;
    }

    Rect TurnedLocalBox(int angle) const
    {
        Rect r{0, 0, kW, kH};
        RotateBox(angle, &r);
        return r;
    }

    std::vector<uint16_t> pixels, target;
    std::vector<uint8_t> record;
    SkipArtImage image;
};

TEST(AngleTables, HoldTruncatedSineAndCosine)
{
    // Compared exactly, as one unit of difference can move a source pixel. Step 1 gives 1608.33
    // and so 1608; step 255 gives -1608, where rounding down would give -1609.
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(angleSin[i], Sin16(i)) << i;
        EXPECT_EQ(angleCos[i], Cos16(i)) << i;
    }
    // White has 31 in each five-bit channel, yet one term counts as 15, so the grey is 77 / 3 = 25
    // and not 31. The second case truncates as well: 5 / 3 = 1.
    EXPECT_EQ(effectGreyTable[0x7FFF], (31 + 15 + 31) / 3);
    EXPECT_EQ(effectGreyTable[0x0800 | 0x20 | 3], (1 + 1 + 3) / 3);
}

TEST(AngleTables, RadiansTurnIntoStepsOfAQuarterTurn)
{
    EXPECT_EQ(RadiansToAngle256(static_cast<float>(std::numbers::pi)), 128);
    // The result keeps its sign: a negative quarter turn is -64, not 192, so it must be wrapped
    // before it can index a 256-entry table.
    EXPECT_EQ(RadiansToAngle256(static_cast<float>(-std::numbers::pi / 2)), -64);
    EXPECT_EQ(RadiansToAngle256(0.0f), 0);
}

TEST(AngleTables, RotateBoxAQuarterTurnSwapsTheSides)
{
    // A 20 x 10 box centred on (110, 55). The turn should keep the centre and swap the sides,
    // within one pixel for rounding to whole coordinates.
    Rect r{100, 50, 120, 60};
    RotateBox(64, &r);
    EXPECT_NEAR(r.width(), 10, 1);
    EXPECT_NEAR(r.height(), 20, 1);
    EXPECT_NEAR((r.left + r.right) / 2, 110, 1);
    EXPECT_NEAR((r.top + r.bottom) / 2, 55, 1);
    Rect same{0, 0, 20, 10};
    RotateBox(0, &same);
    EXPECT_EQ(same.width(), 20);
    EXPECT_EQ(same.height(), 10);
}

TEST_F(RotateTest, TurnedBlitMatchesTheReferenceInEveryQuadrant)
{
    // The four exact quarter turns, one angle inside each quadrant, and 255, the last table entry.
    for (int angle : {0, 10, 64, 77, 128, 150, 192, 230, 255}) {
        target.assign(kTW * kTH, 0x0421);
        const Rect local = TurnedLocalBox(angle);
        const Rect clip{0, 0, kTW, kTH};
        const auto expected = Reference(local, 9, 6, angle, clip, [](uint16_t s, uint16_t) { return s; });
        DrawRotated(&image, local, 9, 6, angle, clip);
        EXPECT_EQ(target, expected) << "angle " << angle;
        // Guards against a match in which both sides drew nothing: more than 45 of the 90 solid
        // pixels must show.
        int drawn = 0;
        for (uint16_t p : target)
            drawn += p != 0x0421;
        EXPECT_GT(drawn, kW * kH / 2) << "angle " << angle;
    }
}

// Every angle, with the turned art whole, cut by the clip on each side and
// hanging off the target, on a target whose rows wrap round the array.
TEST_F(RotateTest, EveryAngleAndCutMatchesTheReference)
{
    // In order: whole, hanging off the top left, hanging off the bottom right, and cut by a 7 x 6
    // window inside the target.
    const struct {
        int x, y;
        Rect clip;
    } places[] = {{9, 6, {0, 0, kTW, kTH}}, {-5, -4, {0, 0, kTW, kTH}}, {30, 22, {0, 0, kTW, kTH}},
                  {9, 6, {12, 9, 19, 15}}};
    for (int angle = 0; angle < 256; ++angle)
        for (const auto& at : places) {
            target.assign(kTW * kTH, 0x0421);
            const Rect local = TurnedLocalBox(angle);
            const auto expected = Reference(local, at.x, at.y, angle, at.clip, [](uint16_t s, uint16_t) { return s; });
            DrawRotated(&image, local, at.x, at.y, angle, at.clip);
            ASSERT_EQ(target, expected) << "angle " << angle << " at " << at.x << "," << at.y;
        }
    // The same picture through a ring target: row y of the view starts 7 rows and
    // 11 pixels into the array.
    std::vector<uint16_t> ring(kTW * kTH, 0x0421);
    // Offset 291, so view row 22 breaks inside the row: column 28 is array element 1199 and column
    // 29 is element 0. At angle 0 the art at (20, 18) lies across that break.
    const int32_t start = 7 * kTW + 11;
    for (int angle : {0, 37, 100, 201}) {
        std::fill(ring.begin(), ring.end(), 0x0421);
        // Here target is only the plain background Reference starts from; the draw itself goes to
        // ring.
        target.assign(kTW * kTH, 0x0421);
        const Rect local = TurnedLocalBox(angle);
        const Rect clip{0, 0, kTW, kTH};
        const auto expected = Reference(local, 20, 18, angle, clip, [](uint16_t s, uint16_t) { return s; });
        SetDrawTarget(Surface::Ring(ring.data(), kTW, kTH, start));
        DrawRotated(&image, local, 20, 18, angle, clip);
        for (int y = 0; y < kTH; ++y)
            for (int x = 0; x < kTW; ++x)
                ASSERT_EQ(ring[(start + y * kTW + x) % (kTW * kTH)], expected[y * kTW + x])
                    << "angle " << angle << " at " << x << "," << y;
    }
}

// A picture wider than the blitter unpacks is read from its runs in place,
// with the same result.
TEST(RotatedWideArt, IsDrawnFromItsRunsInPlace)
{
    constexpr int kW = 600, kH = 3, kTW = 700, kTH = 400;
    std::vector<uint16_t> pixels(kW * kH);
    // Every seventh pixel is a gap, which splits each row into many short runs. As 600 is not a
    // multiple of 7, the gaps shift from row to row.
    for (int i = 0; i < kW * kH; ++i)
        pixels[i] = (i % 7 == 0) ? 0 : static_cast<uint16_t>(0x1000 + i);
    const std::vector<uint8_t> record = kstest::ItemArtFromPixels(kW, kH, pixels);
    const SkipArtImage image = SkipArtImage::FromBytes(record.data(), static_cast<int>(record.size()));
    std::vector<uint16_t> target(kTW * kTH, 0x0421);
    SetDrawTarget(Surface::Plain(target.data(), kTW, kTH));
    // About 28 degrees, which turns the strip into a box of roughly 530 x 285. Placed at (40, 50)
    // it fits the 700 x 400 target, so the check below needs no clip.
    const int angle = 20;
    Rect local{0, 0, kW, kH};
    RotateBox(angle, &local);
    DrawRotated(&image, local, 40, 50, angle, Rect{0, 0, kTW, kTH});
    SetDrawTarget(Surface{});
    // Takes the blitter's own tables, which AngleTables compares with the formula.
    const int64_t s = angleSin[angle], c = angleCos[angle];
    int drawn = 0;
    for (int py = 50; py < 50 + local.height(); ++py)
        for (int px = 40; px < 40 + local.width(); ++px) {
            const int64_t dx = local.left + (px - 40) - kW / 2, dy = local.top + (py - 50) - kH / 2;
            const int64_t sx = kW / 2 + ((c * dx + s * dy) >> 16), sy = kH / 2 - ((s * dx - c * dy) >> 16);
            uint16_t want = 0x0421;
            if (sx >= 0 && sx < kW && sy >= 0 && sy < kH && pixels[sy * kW + sx])
                want = pixels[sy * kW + sx];
            ASSERT_EQ(target[py * kTW + px], want) << px << "," << py;
            drawn += want != 0x0421;
        }
    EXPECT_GT(drawn, kW * kH / 2);
}

// Pictures are kept between blits: more arts and angles than are kept, each
// art rewritten in place in the same bytes, every blit cut by a clip, and
// every round drawn twice, so both fresh and kept pictures are compared.
TEST_F(RotateTest, KeptPicturesFollowTheRecordsBytesAndTheirAngles)
{
    const Rect clips[] = {{0, 0, kTW, kTH}, {11, 8, 17, 14}};
    for (int round = 0; round < 2; ++round)
        for (int art = 0; art < 11; ++art) {
            // Gaps stay gaps and solid pixels stay nonzero, so the runs keep their layout and only
            // colours change. The values start at 0x0800, clear of the background.
            for (int i = 0; i < kW * kH; ++i)
                pixels[i] = pixels[i] ? static_cast<uint16_t>(0x0800 + art * 97 + i) : 0;
            const std::vector<uint8_t> bytes = kstest::ItemArtFromPixels(kW, kH, pixels);
            // Equal sizes let the copy below fit exactly, without moving the bytes that image was
            // built on.
            ASSERT_EQ(bytes.size(), record.size());
            std::copy(bytes.begin(), bytes.end(), record.begin()); // the same address, other pixels
            // Angle 5 returns after five other angles, so it is compared once more with those
            // drawn in between.
            for (int angle : {5, 70, 140, 200, 33, 99, 5})
                for (const Rect& clip : clips) {
                    target.assign(kTW * kTH, 0x0421);
                    const Rect local = TurnedLocalBox(angle);
                    const auto expected = Reference(local, 9, 6, angle, clip, [](uint16_t s, uint16_t) { return s; });
                    DrawRotated(&image, local, 9, 6, angle, clip);
                    ASSERT_EQ(target, expected) << "round " << round << " art " << art << " angle " << angle;
                }
        }
}

TEST_F(RotateTest, HalfTurnShowsThePictureUpsideDown)
{
    const Rect local = TurnedLocalBox(128);
    DrawRotated(&image, local, 5, 5, 128, Rect{0, 0, kTW, kTH});
    // Pixel (1, 1) near the top left lands near the bottom right.
    int found = 0;
    // At a half turn sx = 6 - dx and sy = 3 - dy, so source (1, 1) lands at dx = 5, dy = 2,
    // picture position (11, 5). The bounds leave slack for the box's rounding.
    for (int y = 0; y < kTH; ++y)
        for (int x = 0; x < kTW; ++x)
            if (target[y * kTW + x] == pixels[1 * kW + 1]) {
                EXPECT_GE(x, 5 + local.width() - 3);
                EXPECT_GE(y, 5 + local.height() - 3);
                ++found;
            }
    // Exactly one hit, so the turn neither drops nor doubles the pixel.
    EXPECT_EQ(found, 1);
}

TEST_F(RotateTest, ClipNarrowerThanTheTurnedArtCutsBothSides)
{
    const int angle = 40;
    const Rect local = TurnedLocalBox(angle);
    const Rect clip{12, 0, 18, kTH};
    const auto expected = Reference(local, 9, 6, angle, clip, [](uint16_t s, uint16_t) { return s; });
    DrawRotated(&image, local, 9, 6, angle, clip);
    EXPECT_EQ(target, expected);
    // Checks the clip without relying on Reference: columns outside 12 to 17 must be untouched,
    // the right edge being exclusive.
    for (int y = 0; y < kTH; ++y)
        for (int x = 0; x < kTW; ++x)
            if (x < 12 || x >= 18) {
                EXPECT_EQ(target[y * kTW + x], 0x0421) << x << "," << y;
            }
}

TEST_F(RotateTest, HuedAndBlendedFormsApplyTheirPixelRules)
{
    constexpr int kHue = 20;
    // The low two channels equal the index, so a wrong ramp entry gives a different colour.
    for (int i = 0; i < 32; ++i)
        HueManager::table[kHue].colours[i] = static_cast<uint16_t>(0x4000 | i << 5 | i);
    const uint16_t* ramp = HueManager::table[kHue].colours;
    const int angle = 170;
    const Rect local = TurnedLocalBox(angle);
    const Rect clip{0, 0, kTW, kTH};
    // Blends each five-bit channel on its own; the table takes the destination level first and the
    // source level second.
    auto blend = [](int mode, uint16_t s, uint16_t d) {
        return static_cast<uint16_t>(BlendTableEntry(mode, d >> 10 & 31, s >> 10 & 31) << 10 |
                                     BlendTableEntry(mode, d >> 5 & 31, s >> 5 & 31) << 5 |
                                     BlendTableEntry(mode, d & 31, s & 31));
    };

    // The plain hued form picks the ramp entry by the grey of the whole pixel and ignores the
    // destination.
    auto expected = Reference(local, 3, 4, angle, clip, [&](uint16_t s, uint16_t) { return ramp[effectGreyTable[s]]; });
    DrawRotatedHued(&image, local, 3, 4, angle, clip, kHue);
    EXPECT_EQ(target, expected);

    // A background with level 10 in all three channels, so the destination takes part in each
    // channel's blend.
    target.assign(kTW * kTH, 0x294A);
    // The blend mode is shared state, not an argument of the draw, so it must be selected before
    // the call.
    SelectBlendTable(2);
    expected = Reference(local, 3, 4, angle, clip, [&](uint16_t s, uint16_t d) { return blend(2, s, d); });
    DrawRotatedBlend(&image, local, 3, 4, angle, clip);
    EXPECT_EQ(target, expected);

    target.assign(kTW * kTH, 0x294A);
    SelectBlendTable(9); // modes 8..15 blend as mode 1
    expected = Reference(local, 3, 4, angle, clip,
                         [&](uint16_t s, uint16_t d) { return blend(1, ramp[s >> 5 & 31], d); });
    DrawRotatedHuedBlend(&image, local, 3, 4, angle, clip, kHue);
    EXPECT_EQ(target, expected);
    // Leaves mode 0 selected for whichever test runs next.
    SelectBlendTable(0);
}

TEST_F(RotateTest, MissingImageOrEmptyRangeDrawsNothing)
{
    // Four cases must leave the target unchanged: a null image, a default-built one, a clip of
    // zero width, and a position beyond the target.
    const std::vector<uint16_t> before = target;
    DrawRotated(nullptr, Rect{0, 0, 10, 10}, 0, 0, 30, Rect{0, 0, kTW, kTH});
    SkipArtImage none;
    DrawRotated(&none, Rect{0, 0, 10, 10}, 0, 0, 30, Rect{0, 0, kTW, kTH});
    DrawRotated(&image, TurnedLocalBox(30), 0, 0, 30, Rect{20, 20, 20, 25});
    DrawRotated(&image, TurnedLocalBox(30), 100, 100, 30, Rect{0, 0, kTW, kTH});
    EXPECT_EQ(target, before);
}

} // namespace

namespace {

// A bolt: a bright shaft with a head pointing right, 24 x 9.
std::vector<uint16_t> BoltPicture(int w, int h)
{
    std::vector<uint16_t> p(static_cast<size_t>(w) * h, 0);
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) {
            // Distance from the middle row, which makes the bolt symmetric top to bottom; only its
            // two ends differ.
            const int off = std::abs(y - h / 2);
            const bool shaft = off <= 1 && x < w - 6;
            // For 24 x 9 the head starts at column 16 with all nine rows and narrows to three rows
            // at column 23.
            const bool head = x >= w - 8 && off <= (w - 1 - x) / 2 + 1;
            // A checkerboard on the first four columns. The shaft is tested first, so this shows
            // only two and three rows from the middle.
            const bool fletch = x < 4 && off <= 3 && (x + off) % 2 == 0;
            if (shaft || head)
                p[y * w + x] = static_cast<uint16_t>(0x7C00 | ((x * 31 / w) << 5) | 8);
            else if (fletch)
                p[y * w + x] = 0x03FF;
        }
    return p;
}

TEST(RotatedBoltGolden, FourAnglesOneInEachQuadrant)
{
    constexpr int kW = 24, kH = 9, kCell = 40;
    const std::vector<uint16_t> px = BoltPicture(kW, kH);
    const std::vector<uint8_t> rec = kstest::ItemArtFromPixels(kW, kH, px);
    const SkipArtImage img = SkipArtImage::FromBytes(rec.data(), static_cast<int>(rec.size()));
    std::vector<uint16_t> pic(static_cast<size_t>(kCell) * 4 * kCell, 0x0842);
    SetDrawTarget(Surface::Plain(pic.data(), kCell * 4, kCell));
    // Each angle is the one before plus 64, a quarter turn.
    const int angles[4] = {20, 84, 148, 212};
    for (int i = 0; i < 4; ++i) {
        Rect local{0, 0, kW, kH};
        RotateBox(angles[i], &local);
        // Centre the turned box in its cell; the local box's top left lands at (x, y).
        const int x = i * kCell + (kCell - local.width()) / 2, y = (kCell - local.height()) / 2;
        // The clip is the cell itself, so no bolt can paint into its neighbour.
        DrawRotated(&img, local, x, y, angles[i], Rect{i * kCell, 0, (i + 1) * kCell, kCell});
    }
    // The golden comparison reads pic directly, so the draw target can be released first.
    SetDrawTarget(Surface{});
    EXPECT_TRUE(kstest::MatchesGolden("rotated_bolt_four_angles", pic.data(), kCell * 4, kCell));
}

} // namespace
