/*
 * Checks the see-through circle from its geometry up: how the radius and centre are held, how one
 * pixel is blended, how a span and a whole image are drawn through the mask, and which objects it
 * applies to. The blend is compared with plain numbers in its own test, so the span and image
 * tests can take their expected pixels from CircleTrans::Blend. Radius and centre are static state
 * and must be set before drawing. The draw target must be set too, because a span's row and column
 * come from its address in that target.
 */
#include "render/seethrough.h"

#include "render/drawmgr.h"
#include "render/rle.h"
#include "support/art_writer.h"
#include "support/world_fixture.h"
#include "core/app.h"
#include "world/objects.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The circle's radius, centre and box are statics shared by the whole test program, so they are
// reset on both sides of each test.
class CircleTest : public ::testing::Test {
protected:
    void SetUp() override { CircleTrans::resetForTesting(); }
    void TearDown() override
    {
        CircleTrans::resetForTesting();
        // The player a test installs lives on that test's stack and is gone by now, so the global
        // pointer must not keep its address.
        CApp::pPlayer = nullptr;
    }
    kstest::WorldFixture world{640, 480};
};

TEST_F(CircleTest, RadiusAndCentreAreClampedAndTheBoxFollows)
{
    // The radius is held within 2 to 256. The shift is the power of two that equals the squared
    // radius, as 64 * 64 = 4096 = 1 << 12, and 0 where there is none, as for 2500.
    struct Case {
        int in, radius, squared, shift;
    } cases[] = {{1, 2, 4, 2}, {300, 256, 65536, 16}, {64, 64, 4096, 12}, {50, 50, 2500, 0}};
    for (const Case& c : cases) {
        CircleTrans::SetRadius(c.in);
        EXPECT_EQ(CircleTrans::radius, c.radius) << c.in;
        EXPECT_EQ(CircleTrans::radiusSquared, c.squared) << c.in;
        EXPECT_EQ(CircleTrans::shift, c.shift) << c.in;
    }
    // The box reaches one pixel past the radius on each side: 320 - 64 - 1 = 255 and 320 + 64 + 1
    // = 385.
    CircleTrans::SetRadius(64);
    CircleTrans::SetCenter(320, 240);
    const Rect b = CircleTrans::box;
    EXPECT_EQ(b.left, 255);
    EXPECT_EQ(b.top, 175);
    EXPECT_EQ(b.right, 385);
    EXPECT_EQ(b.bottom, 305);
    // The centre is kept inside the 640 by 480 view: column -5 becomes 0 and row 1000 becomes the
    // last row, 479.
    CircleTrans::SetCenter(-5, 1000);
    EXPECT_EQ(CircleTrans::centerX, 0);
    EXPECT_EQ(CircleTrans::centerY, 479);
}

TEST_F(CircleTest, BlendFadesFromScreenAtTheCentreToArtAtTheRim)
{
    // The three channels differ, so a mix-up shows. Halfway out, red gives (30 + 2) / 2 = 16,
    // green 12 and blue 8.
    const uint16_t art = 30 << 10 | 20 << 5 | 10, screen = 2 << 10 | 4 << 5 | 6;
    for (int radius : {64, 50}) { // by shift and by division
        CircleTrans::SetRadius(radius);
        const int32_t r2 = CircleTrans::radiusSquared;
        EXPECT_EQ(CircleTrans::Blend(art, screen, 0), screen);
        EXPECT_EQ(CircleTrans::Blend(art, screen, r2), art);
        EXPECT_EQ(CircleTrans::Blend(art, screen, r2 / 2), 16 << 10 | 12 << 5 | 8) << radius;
        EXPECT_EQ(CircleTrans::Blend(31, 0, r2 / 2), 15) << radius; // rounded down
    }
}

TEST_F(CircleTest, SpansAreMaskedByDistanceFromTheCentre)
{
    // The squared radius is 16. On row 10, column 12 is two pixels from the centre, squared
    // distance 4, and column 14 lies on the rim.
    CircleTrans::SetRadius(4);
    CircleTrans::SetCenter(10, 10);
    // A ring target whose view starts mid-buffer: rows and columns come from the view.
    std::vector<uint16_t> buf(32 * 24, 0x1111);
    SetDrawTarget(Surface::Ring(buf.data(), 32, 24, 5 * 32 + 7));
    const Surface& t = GetDrawTarget();
    std::vector<uint16_t> src(20, 0x7C00);
    src[10] = 0; // a gap in the art

    // Row 10 crosses the centre; columns 0..19.
    uint16_t* row10 = t.pixels + t.indexOf(0, 10);
    CircleTrans::BlendSpan(SpanCopyTransparent, row10, src.data(), 20);
    EXPECT_EQ(row10[10], 0x1111);   // centre, and a gap: the screen stays
    EXPECT_EQ(row10[2], 0x7C00);    // outside: drawn by the routine alone
    EXPECT_EQ(row10[14], 0x7C00);   // on the rim: the art
    EXPECT_EQ(row10[12], CircleTrans::Blend(0x7C00, 0x1111, 4));
    // SpanCopy blends every pixel, zero ones included.
    uint16_t* row11 = t.pixels + t.indexOf(0, 11);
    CircleTrans::BlendSpan(SpanCopy, row11, src.data(), 20);
    EXPECT_EQ(row11[10], CircleTrans::Blend(0, 0x1111, 1));
    // A row that misses the circle is handed over whole.
    uint16_t* row2 = t.pixels + t.indexOf(0, 2);
    // Row 2 is eight rows above the centre, so only the routine's own rule for zeros is left:
    // column 9 is drawn and the gap at column 10 is not.
    CircleTrans::BlendSpan(SpanCopyTransparent, row2, src.data(), 20);
    EXPECT_EQ(row2[9], 0x7C00);
    EXPECT_EQ(row2[10], 0x1111);
}

TEST_F(CircleTest, CircleBlitterDrawsTheArtThroughTheMask)
{
    CircleTrans::SetRadius(2);
    CircleTrans::SetCenter(3, 3);
    std::vector<uint16_t> buf(16 * 8, 0x0001);
    SetDrawTarget(Surface::Plain(buf.data(), 16, 8));
    // The art is opaque all over, so a pixel inside its 8 by 8 box that keeps 0x0001 was held back
    // by the circle.
    const std::vector<uint8_t> rec = kstest::ItemArtFromPixels(8, 8, std::vector<uint16_t>(64, 0x7FFF));
    const SkipArtImage image = SkipArtImage::FromBytes(rec.data(), static_cast<int>(rec.size()));
    SkipBlitCircle(SpanCopyTransparent, &image, Rect{0, 0, 16, 8}, 0, 0);
    EXPECT_EQ(buf[3 * 16 + 3], 0x0001);       // centre
    EXPECT_EQ(buf[0], 0x7FFF);                // outside
    EXPECT_EQ(buf[7 * 16 + 7], 0x7FFF);       // last row and column
    EXPECT_EQ(buf[3 * 16 + 4], CircleTrans::Blend(0x7FFF, 0x0001, 1));
    EXPECT_EQ(buf[3 * 16 + 8], 0x0001);       // right of the art
    // A null image has to be accepted. Nothing is compared afterwards; the call just has to
    // return.
    SkipBlitCircle(SpanCopyTransparent, nullptr, Rect{0, 0, 16, 8}, 0, 0);
}

TEST_F(CircleTest, OnlyTallStaticsInFrontOfTheCircleAreCovered)
{
    world.tiles.item(100, {0, 0, 0, 0, 0, 0, 0, 10, "wall"});
    world.tiles.item(6040, {0, 0, 0, 0, 0, 0, 0, 10, "tree"});
    world.load(kstest::MapWriter(1));
    CPlayerMobile player(0x10, 400);
    player.z = 10;
    CApp::pPlayer = &player;
    CircleTrans::SetCenter(100, 100);

    CObj wall(100);
    wall.box = Rect{90, 90, 120, 120};
    // The top must be strictly higher than the player's 10 + 5: z 5 gives 15 and is not enough, z
    // 6 gives 16 and is.
    struct Case {
        int z;
        bool covered;
    } cases[] = {{5, false}, {6, true}, {-10, false}};
    for (const Case& c : cases) {
        wall.z = static_cast<int16_t>(c.z); // top = z + 10 against player z + 5
        EXPECT_EQ(CircleTrans::Covers(&wall), c.covered) << c.z;
    }
    wall.z = 6;
    wall.box = Rect{400, 400, 420, 420};
    EXPECT_FALSE(CircleTrans::Covers(&wall)); // away from the circle

    // Height and box would both qualify the tree, so it is its art id that keeps it out.
    CObj tree(6040);
    tree.z = 20;
    tree.box = Rect{90, 90, 120, 120};
    EXPECT_FALSE(CircleTrans::Covers(&tree));
    // This has the wall's tile and box and stands higher, so being a CDynamicObj is what sets it
    // apart.
    CDynamicObj item(0x40000001, 100, 0, false);
    item.z = 20;
    item.box = Rect{90, 90, 120, 120};
    EXPECT_FALSE(CircleTrans::Covers(&item));
}

} // namespace
