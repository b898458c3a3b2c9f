/*
 * Draws one object at a time into a 120 x 120 pixel array and compares pixels with what the
 * matching row function gives for the same source pixel. The fixture fills fake tile data, art and
 * hue tables; a test builds an object, calls place to settle its box and the view offset, then
 * draw, then expectPicture or at. Settings, draw hooks, hue tables and the draw target are
 * globals, so TearDown puts them back. The row functions read globals too: spanHue or
 * spanCensorColor must hold the expected value before expectPicture runs.
 */
#include "render/itemdraw.h"

#include "core/config.h"
#include "render/drawmgr.h"
#include "render/hue.h"
#include "render/rle.h"
#include "support/world_fixture.h"
#include "core/app.h"
#include "world/objects.h"
#include "world/tiledata.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int kItemdrawW = 120, kItemdrawH = 120;
// No pixel of kPicture has this value, so a spot that still holds it was not copied to.
constexpr uint16_t kItemdrawBack = 0x1084;
constexpr int kArt = 100, kPileArt = 101, kGlass = 102, kLeaves = 103, kGlassLeaves = 104, kNever = 105, kBigPile = 106;
constexpr int kFlesh = 7390, kBlood = 3616;
// Entry 24871 of the art file shows censored flesh: item art 8487, which is
// also the art body 292 is shown with.
constexpr int kCensoredEntry = 24871;

// A 3 x 2 picture whose pixels differ in their red channel.
const std::vector<uint16_t> kPicture = {0x0C00 | 1, 0x2000 | 2, 0x7C00 | 3, 0x1400 | 4, 0x4000 | 5, 0x0400 | 6};

// The expected pixel: fn applied to one source pixel over the background.
uint16_t Expected(RowCopyFn fn, uint16_t src, uint16_t dst = kItemdrawBack)
{
    // dst is a by-value copy, so a blending function can read the background and write its result
    // without touching the test buffer.
    fn(&dst, &src, 1);
    return dst;
}

// The hooks the tests install are lambdas without captures, so they reach the lit item and the
// blit count through these globals.
const CDrawItem* g_lit = nullptr;
int g_circleBlits = 0;

class ItemDrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        world.tiles.item(kArt, {0, 0, 0, 0, 0, 0, 0, 0, "crate"});
        world.tiles.item(kPileArt, {TileFlag::Stackable, 0, 0, 0, 0, 0, 0, 0, "coin"});
        world.tiles.item(kGlass, {ItemDrawFlag::Translucent, 0, 0, 0, 0, 0, 0, 0, "glass"});
        world.tiles.item(kLeaves, {ItemDrawFlag::Foliage, 0, 0, 0, 0, 0, 0, 0, "leaves"});
        world.tiles.item(kGlassLeaves, {ItemDrawFlag::Translucent | ItemDrawFlag::Foliage, 0, 0, 0, 0, 0, 0, 0, "tree"});
        world.tiles.item(kBigPile, {TileFlag::Stackable, 0, 0, 0, 0, 0, 0, 0, "coins"});
        world.art.set(kFirstItemArt + kBigPile, kstest::ItemArtFromPixels(40, 30, std::vector<uint16_t>(1200, 0x7C00)));
        world.tiles.item(kNever, {ItemDrawFlag::NeverDrawn, 0, 0, 0, 0, 0, 0, 0, "never"});
        for (int art : {kArt, kPileArt, kGlass, kLeaves, kGlassLeaves, kNever, kBlood})
            world.art.set(kFirstItemArt + art, kstest::ItemArtFromPixels(3, 2, kPicture));
        world.art.set(kFirstItemArt + kFlesh, kstest::ItemArtFromPixels(1, 1, {0x7FFF}));
        world.art.set(kCensoredEntry, kstest::ItemArtFromPixels(3, 2, kPicture));
        // A decoy: 24871 has to be read as a raw entry number, and code that added kFirstItemArt
        // to it would get this width of 5 instead of 3.
        world.art.set(kFirstItemArt + kCensoredEntry, kstest::ItemArtFromPixels(5, 5, std::vector<uint16_t>(25, 0x001F)));
        world.art.set(0, kstest::LandArtRecord(std::vector<uint16_t>(kstest::kLandArtPixels, 0x0421)));
        world.load(kstest::MapWriter(1));
        // Neighbouring entries differ at the same shade, so a hue index off by one shows up: at
        // shade 0, entry 1 holds 7 and entry 2 holds 14 | 1 = 15.
        for (int i = 0; i < HueManager::kEntryCount; ++i)
            for (int k = 0; k < 32; ++k)
                HueManager::table[i].colours[k] = static_cast<uint16_t>(((i * 7 + k) & 0x7FFF) | 1);
        buffer.assign(kItemdrawW * kItemdrawH, kItemdrawBack);
        SetDrawTarget(Surface::Plain(buffer.data(), kItemdrawW, kItemdrawH));
        g_lit = nullptr;
        g_circleBlits = 0;
    }
    void TearDown() override
    {
        DrawSeams::reset();
        CApp::censorFlesh = CApp::censorBlood = 0;
        configSettings().useCircleTrans = 0;
        HueManager::resetForTesting();
        // Drops the pointer into buffer, which is destroyed with the fixture.
        SetDrawTarget(Surface{});
    }
    // Places the object at cell (10, 10), z 0, with its box corner at view (20, 30).
    void place(CObj& o)
    {
        // Location and keys go in before ComputeBounds, and the view offset is taken from the
        // finished box. The keys match the cell: column 10 - 10 + 6144, depth 10 + 10 = 20.
        o.SetLocation(10, 10, 0);
        o.columnKey = 6144;
        o.depthKey = 20;
        o.ComputeBounds();
        DrawManager::viewOffsetX = o.box.left - 20;
        DrawManager::viewOffsetY = o.box.top - 30;
    }
    void draw(CObj& o, Rect clip = Rect{0, 0, kItemdrawW, kItemdrawH})
    {
        // The size does not change, so the vector keeps its storage and the draw target set in
        // SetUp still points at it.
        buffer.assign(kItemdrawW * kItemdrawH, kItemdrawBack);
        o.DrawClip(&clip);
    }
    uint16_t at(int x, int y) const { return buffer[y * kItemdrawW + x]; }
    // Every picture pixel at (x, y) as fn draws it.
    void expectPicture(RowCopyFn fn, int x, int y, const char* what)
    {
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(at(x + c, y + r), Expected(fn, kPicture[r * 3 + c])) << what << " " << c << "," << r;
    }
    kstest::WorldFixture world;
    std::vector<uint16_t> buffer;
};

TEST(ItemSpan, ModeTable)
{
    using namespace ItemDrawFlag;
    constexpr uint32_t T = Translucent, H = Hued, F = Foliage, P = PartialHue;
    struct Case {
        uint32_t mode;
        RowCopyFn fn;
    };
    // All 16 combinations of the four flags. Foliage matters only beside Translucent, PartialHue
    // only beside Hued, and Translucent, Hued and Foliage together fall back to a plain copy.
    const Case cases[] = {
        {0, SpanCopy},           {F, SpanCopy},           {P, SpanCopy},
        {P | F, SpanCopy},       {H, SpanHue},            {H | F, SpanHue},
        {T, SpanBlend75},        {T | P, SpanBlend75},    {T | H, SpanHueBlend75},
        {T | F, SpanBlend25},    {T | F | P, SpanBlend25}, {H | P, SpanHuePartial},
        {H | P | F, SpanHuePartial}, {T | H | P, SpanHuePartialBlend75}, {T | H | F, SpanCopy},
        {T | H | F | P, SpanCopy},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseItemSpan(c.mode, (c.mode & H) ? 5 : 0, false), c.fn) << std::hex << c.mode;
    // Censoring changes the choice for an unhued item; with a hue, the hue wins.
    EXPECT_EQ(ChooseItemSpan(0, 0, true), SpanCensorBlood);
    EXPECT_EQ(ChooseItemSpan(H, 5, true), SpanHue);
}

TEST_F(ItemDrawTest, PlainHuedAndHighlighted)
{
    CDynamicObj item(0x40000001u, kArt, 0, false);
    place(item);
    EXPECT_EQ(item.box.right - item.box.left, 3);
    EXPECT_EQ(item.box.bottom, 20 * 22 + 43);
    draw(item);
    expectPicture(SpanCopy, 20, 30, "plain");
    EXPECT_EQ(at(23, 30), kItemdrawBack);

    item.hue = 0x0481;
    draw(item);
    // Hue numbers count from 1 and spanHue from 0, so 0x0481 becomes 0x0480. It is set after the
    // draw so that the comparison does not rest on a value the draw left behind.
    spanHue = 0x0480;
    expectPicture(SpanHue, 20, 30, "hued");

    // While the item is lit, the highlight hue replaces its own 0x0481.
    g_lit = &item;
    DrawSeams::highlighted = [] { return g_lit; };
    draw(item);
    spanHue = kHighlightSpanHue;
    expectPicture(SpanHue, 20, 30, "highlighted");
    item.hue = 0;
    draw(item); // highlight alone also hues
    expectPicture(SpanHue, 20, 30, "highlighted, no hue");
}

TEST_F(ItemDrawTest, HiddenItemsAndGhostsSeeGrey)
{
    CDynamicObj item(0x40000002u, kGlass, 0, false); // translucent art, ignored when grey
    item.hue = 0x0100;
    item.statusFlags = 0x80;
    place(item);
    draw(item);
    // A full SpanHue with the grey hue shows that neither the glass's translucency nor its own hue
    // 0x0100 took part.
    spanHue = kGreyHue - 1;
    expectPicture(SpanHue, 20, 30, "hidden");
    EXPECT_EQ(item.hue, 0x0100); // restored

    CObj stat(kArt);
    place(stat);
    CPlayerMobile ghost(1, 402);
    CApp::pPlayer = &ghost;
    draw(stat);
    // ghost is a local, so the global pointer is cleared before it goes out of scope.
    CApp::pPlayer = nullptr;
    expectPicture(SpanHue, 20, 30, "ghost view");
}

TEST_F(ItemDrawTest, TranslucencyByTileFlags)
{
    CObj glass(kGlass), leaves(kLeaves), tree(kGlassLeaves);
    place(glass);
    draw(glass);
    expectPicture(SpanBlend75, 20, 30, "translucent");
    place(leaves);
    draw(leaves);
    expectPicture(SpanCopy, 20, 30, "foliage");
    place(tree);
    draw(tree);
    expectPicture(SpanBlend25, 20, 30, "translucent foliage");
}

TEST_F(ItemDrawTest, PileBoundsAndDoubleDraw)
{
    CDynamicObj big(0x40000004u, kBigPile, 0, false);
    big.amount = 3;
    ASSERT_TRUE(big.IsDrawnAsPile());
    big.SetLocation(100, 100, 0);
    big.columnKey = 100 - 100 + 6144;
    big.depthKey = 200;
    big.ComputeBounds();
    // The 40 x 30 art grows by 5 each way to hold the second copy. The left edge lies 45 / 2 = 22
    // before the column line; the bare art width would give 20.
    EXPECT_EQ(big.box.right - big.box.left, 45);
    EXPECT_EQ(big.box.bottom - big.box.top, 35);
    EXPECT_EQ(big.box.bottom, 200 * 22 + 43);
    EXPECT_EQ(big.box.left, 6144 * 22 - 22);

    CDynamicObj pile(0x40000003u, kPileArt, 0, false);
    pile.amount = 3;
    place(pile);
    draw(pile);
    // The 3 x 2 copies at (20, 30) and (25, 35) do not overlap, so the first can be checked by its
    // own first and last pixel.
    expectPicture(SpanCopy, 25, 35, "second copy");
    EXPECT_EQ(at(20, 30), kPicture[0]);
    EXPECT_EQ(at(22, 31), kPicture[5]);
    pile.amount = 1;
    draw(pile);
    EXPECT_EQ(at(25, 35), kItemdrawBack);
}

TEST_F(ItemDrawTest, ClippedAndRefusedObjects)
{
    CObj crate(kArt);
    place(crate);
    // Right and bottom are exclusive: columns from 21 and rows up to 30 remain. Finding
    // kPicture[1] at column 21 shows that the source skips the clipped pixel too.
    draw(crate, Rect{21, 0, kItemdrawW, 31});
    EXPECT_EQ(at(20, 30), kItemdrawBack);
    EXPECT_EQ(at(21, 30), kPicture[1]);
    EXPECT_EQ(at(21, 31), kItemdrawBack);

    // never and purple have a picture like the crate's, so only the tile flag and hue 60001 can
    // keep it off the screen.
    CObj never(kNever), one(1), door(8605), purple(kArt);
    purple.hue = 60001;
    for (CObj* o : {&never, &one, &door, &purple}) {
        place(*o);
        draw(*o);
        EXPECT_EQ(at(20, 30), kItemdrawBack) << o->artId;
        EXPECT_EQ(at(21, 31), kItemdrawBack) << o->artId;
    }
}

TEST_F(ItemDrawTest, WithoutArtLandTileZeroIsShown)
{
    CObj bare(999); // no art record
    place(bare);
    EXPECT_EQ(bare.box.right - bare.box.left, 44);
    EXPECT_EQ(bare.box.bottom - bare.box.top, 44);
    draw(bare);
    // The diamond's row 0 starts at column 21 and its row 21 at column 0, so the corner of the 44
    // x 44 box stays background.
    EXPECT_EQ(at(20 + 21, 30), 0x0421); // the diamond's top row
    EXPECT_EQ(at(20, 30 + 21), 0x0421);
    EXPECT_EQ(at(20, 30), kItemdrawBack);
}

TEST_F(ItemDrawTest, SeeThroughCircleSparesTranslucentFoliage)
{
    configSettings().useCircleTrans = 1;
    DrawSeams::circleCovers = [](const CDrawItem*) { return true; };
    // Counts calls without writing, so an untouched buffer proves that the ordinary blit was
    // skipped.
    DrawSeams::circleBlit = [](RowCopyFn, const SkipArtImage*, const Rect&, int, int) { ++g_circleBlits; };
    CObj crate(kArt), tree(kGlassLeaves);
    place(crate);
    draw(crate);
    EXPECT_EQ(g_circleBlits, 1);
    EXPECT_EQ(at(20, 30), kItemdrawBack); // drawn by the circle's blitter only
    place(tree);
    draw(tree);
    EXPECT_EQ(g_circleBlits, 1);
    expectPicture(SpanBlend25, 20, 30, "foliage under the circle");
}

TEST_F(ItemDrawTest, CensoredFleshShowsArtFileEntry24871)
{
    CObj flesh(kFlesh);
    place(flesh);
    draw(flesh);
    EXPECT_EQ(at(20, 30), 0x7FFF);
    CApp::censorFlesh = 1;
    place(flesh); // the censored art's size
    EXPECT_EQ(flesh.box.right - flesh.box.left, 3);
    EXPECT_EQ(flesh.box.bottom - flesh.box.top, 2);
    draw(flesh);
    expectPicture(SpanCopy, 20, 30, "censored flesh");
    EXPECT_EQ(ItemArtImage(flesh).width, ItemArtImage(CMobile(1, 292)).width); // the art of body 292
    CApp::censorFlesh = 0;
}

TEST_F(ItemDrawTest, CensoredBlood)
{
    CObj blood(kBlood);
    CApp::censorBlood = 1;
    place(blood);
    draw(blood);
    spanCensorColor = static_cast<uint16_t>(configSettings().censoredBloodColor);
    expectPicture(SpanCensorBlood, 20, 30, "censored blood");
}

TEST_F(ItemDrawTest, PreviewItemsAreAlwaysTranslucent)
{
    CPreviewObj preview(kArt, 10, 10);
    place(preview);
    draw(preview);
    expectPicture(SpanBlend75, 20, 30, "preview");
    // The crate's tile record has no translucent flag: the blend comes from the preview itself and
    // must not leak into the shared record.
    EXPECT_EQ(TileData::Item(kArt).flags, 0u);
    preview.RemoveFromWorld();
}

} // namespace
