/*
 * Checks how changed parts of the view are recorded, scrolled and repainted. Rectangles go through
 * DirtyRect into a static list of disjoint pieces, RedrawDirtyRects walks the draw table's cells
 * and paints those pieces into a ring-shaped back buffer, and ScrollView moves the start of the
 * ring instead of the pixels. The tests put their own draw items straight into the table and then
 * compare pixels or count draw calls. The list, the ring start, the view offsets and the table are
 * static state, so tests that put stack or locally owned items into a cell empty it again before
 * those items die.
 */
#include "render/drawmgr.h"

#include "core/bounds.h"
#include "core/display.h"
#include "report/report.h"
#include "render/drawitem.h"
#include "render/graphic.h"
#include "render/rle.h"
#include "support/report_capture.h"
#include "support/wired_program.h"
#include "support/world_fixture.h"
#include "core/app.h"
#include "world/map.h"
#include "world/objects.h"
#include "world/tiledata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

namespace {

// Copies the live part of the list, so a test can hold on to a snapshot while later calls change
// the static array.
std::vector<Rect> List()
{
    return std::vector<Rect>(DrawManager::dirtyList, DrawManager::dirtyList + DrawManager::dirtyCount);
}

bool Same(const Rect& a, const Rect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Adds up the pieces without looking for overlap, so a sum equal to the expected area means full
// coverage only as long as the pieces are disjoint.
int64_t Area(const std::vector<Rect>& rs)
{
    int64_t a = 0;
    for (const Rect& r : rs)
        a += static_cast<int64_t>(r.width()) * r.height();
    return a;
}

class DrawManagerTest : public ::testing::Test {
protected:
    // The literal sizes in the tests below (640 columns, 480 rows, 307200 ring pixels) rest on
    // this view size.
    kstest::WorldFixture world{640, 480};
};

// Each entry packs a cell as y * 64 + x. The order must rise strictly by x + y and then by x,
// which also rules out duplicates; painting in this order lets nearer cells cover farther ones.
TEST(CellOrder, BandBackToFront)
{
    const int32_t* order = DrawManager::CellOrder();
    std::set<int32_t> seen;
    for (int i = 0; i < DrawManager::kCellCount; ++i) {
        const int x = order[i] & 63, y = order[i] / 64;
        EXPECT_LT(std::abs(x - y), 30);
        EXPECT_GT(x + y, 30);
        EXPECT_LT(x + y, 98);
        seen.insert(order[i]);
        if (i > 0) {
            const int px = order[i - 1] & 63, py = order[i - 1] / 64;
            EXPECT_TRUE(px + py < x + y || (px + py == x + y && px < x)) << i;
        }
    }
    EXPECT_EQ(seen.size(), 1977u);
    // Every cell of the band is listed.
    int band = 0;
    // Counts the band independently of the table: since the entries are distinct and inside the
    // band, equal counts mean that no cell is left out.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            band += std::abs(x - y) < 30 && x + y > 30 && x + y < 98;
    EXPECT_EQ(band, 1977);
}

TEST_F(DrawManagerTest, OverlapsAreSplitIntoDisjointParts)
{
    const Rect a{0, 0, 100, 100}, b{50, 50, 150, 150};
    DirtyRect(&a);
    DirtyRect(&b);
    std::vector<Rect> l = List();
    ASSERT_EQ(l.size(), 3u);
    EXPECT_TRUE(Same(l[0], a));
    // The second rectangle loses its 50 by 50 overlap with the first. What remains is a right
    // piece of 50 by 50 and a full-width lower piece of 100 by 50, together 7500 of its 10000
    // pixels.
    EXPECT_TRUE(Same(l[1], Rect{100, 50, 150, 100}));
    EXPECT_TRUE(Same(l[2], Rect{50, 100, 150, 150}));
    const Rect inside{10, 10, 20, 20};
    DirtyRect(&inside);
    EXPECT_EQ(DrawManager::dirtyCount, 3);
    // Outside the view and empty rectangles add nothing; a partial one is clipped.
    const Rect cases[] = {{640, 0, 700, 10}, {-50, 0, 0, 10}, {0, 480, 10, 500}, {5, 5, 5, 9}};
    for (const Rect& r : cases)
        DirtyRect(&r);
    EXPECT_EQ(DrawManager::dirtyCount, 3);
    const Rect edge{600, 400, 700, 500};
    // Only the part inside the view is kept: right goes from 700 to 640 and bottom from 500 to
    // 480.
    DirtyRect(&edge);
    EXPECT_TRUE(Same(List().back(), Rect{600, 400, 640, 480}));
}

TEST_F(DrawManagerTest, NullRectanglesAreLogged)
{
    kstest::ReportCapture reports;
    DirtyRect(nullptr);
    DirtyRect_Internal(nullptr);
    EXPECT_TRUE(reports.contains("DirtyRect: r == 0"));
    EXPECT_TRUE(reports.contains("DirtyRect_Internal: r == 0"));
    EXPECT_EQ(DrawManager::dirtyCount, 0);
}

TEST_F(DrawManagerTest, OverflowBecomesAFullRedraw)
{
    uint16_t* buf = BackBufferPixels();
    // A nonzero fill makes it visible that the overflow clears the buffer.
    std::fill(buf, buf + 640 * 480, uint16_t{0x1234});
    // Squares of 10 pixels on a 20 pixel grid never touch, so each takes exactly one list entry.
    // The last, i = 255, lies at column 31, row 7, which is (620, 140).
    for (int i = 0; i < 256; ++i) {
        const Rect r{(i % 32) * 20, (i / 32) * 20, (i % 32) * 20 + 10, (i / 32) * 20 + 10};
        DirtyRect(&r);
    }
    EXPECT_EQ(DrawManager::dirtyCount, 256);
    EXPECT_FALSE(DrawManager::fullRedrawPending);
    // The 257th rectangle does not fit. The list collapses to one entry for the whole view, so
    // nothing recorded before is lost.
    const Rect extra{0, 400, 5, 405};
    DirtyRect(&extra);
    ASSERT_EQ(DrawManager::dirtyCount, 1);
    EXPECT_TRUE(Same(DrawManager::dirtyList[0], Rect{0, 0, 640, 480}));
    EXPECT_TRUE(DrawManager::fullRedrawPending);
    EXPECT_TRUE(std::all_of(buf, buf + 640 * 480, [](uint16_t p) { return p == 0; }));
    // The whole view is already listed, so a further rectangle adds nothing.
    DirtyRect(&extra);
    EXPECT_EQ(DrawManager::dirtyCount, 1);
    // The large limit holds more.
    DrawManager::RedrawDirtyRects();
    DrawManager::largeListLimit = 1;
    for (int i = 0; i < 300; ++i) {
        const Rect r{(i % 32) * 20, (i / 32) * 20, (i % 32) * 20 + 10, (i / 32) * 20 + 10};
        DirtyRect(&r);
    }
    EXPECT_EQ(DrawManager::dirtyCount, 300);
}

// Paints every world pixel with a value of its coordinates.
class WorldPattern : public CDrawItem {
public:
    // The item is never filed through AddToDrawList, so it sets its listed flag by hand. The huge
    // box makes it meet whatever rectangle is redrawn.
    WorldPattern()
    {
        box = Rect{-100000, -100000, 100000, 100000};
        inList = 1;
    }
    // Runs before the base destructor, which therefore sees an item that is not listed and has no
    // links to repair.
    ~WorldPattern() override { inList = 0; }
    // The low bit is always set, so a painted pixel is never 0 and differs from a cleared buffer.
    // Neighbouring pixels differ too, so a shift by one shows: At(0, 0) is 1, At(1, 0) is 7 and
    // At(0, 1) is 131.
    static uint16_t At(int wx, int wy) { return static_cast<uint16_t>((wx * 7 + wy * 131) & 0x7FFF) | 1; }
    void DrawClip(const Rect* r) override
    {
        const Surface& t = GetDrawTarget();
        for (int y = r->top; y < r->bottom; ++y)
            for (int x = r->left; x < r->right; ++x)
                t.pixels[t.indexOf(x, y)] = At(x + DrawManager::viewOffsetX, y + DrawManager::viewOffsetY);
    }
    void ComputeBounds() override {}
    bool IsHidden() const override { return false; }
};

// The view pixels that do not show the world pattern.
int WrongPixels()
{
    // Reads through indexOf, which turns view coordinates into ring positions, so the count holds
    // wherever the ring starts.
    const Surface ring = DrawManager::RingSurface();
    int wrong = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            wrong += ring.pixels[ring.indexOf(x, y)] !=
                     WorldPattern::At(x + DrawManager::viewOffsetX, y + DrawManager::viewOffsetY);
    return wrong;
}

// World entry asks for a full redraw and then makes a new back buffer in
// the same frame (the program's wiring: the buffer empties the list and asks
// again). The frame that follows paints the whole view, not nothing.
TEST_F(DrawManagerTest, ANewBackBufferAfterAFullRedrawRequestStillRedrawsTheWholeView)
{
    kstest::WiredProgram wired;
    WorldPattern pattern;
    // A slot taken from the cell order is sure to be in the band that the redraw visits; slot / 64
    // is the row and slot & 63 the column.
    const int32_t cellSlot = DrawManager::CellOrder()[900];
    DrawMapThingie::table[cellSlot / 64][cellSlot & 63] = &pattern;
    DrawManager::InvalidateScreen();
    ASSERT_TRUE(DrawManager::fullRedrawPending);
    CreateBackBuffer(); // a new, blank buffer
    ASSERT_GT(WrongPixels(), 0);
    DrawManager::RedrawDirtyRects();
    EXPECT_EQ(WrongPixels(), 0) << "the whole view is painted";
    // The pattern lives on the stack, so the cell must let go of it before the test returns.
    DrawMapThingie::table[cellSlot / 64][cellSlot & 63] = nullptr;
}

TEST_F(DrawManagerTest, TheFullViewFollowsTheViewSize)
{
    DrawManager::InvalidateScreen();
    EXPECT_TRUE(Same(DrawManager::dirtyList[0], Rect{0, 0, 640, 480}));
    // Empties the list, so that the entry checked after the resize comes from the new size.
    DrawManager::RedrawDirtyRects();
    GraphicManager::setGameplayWindowPixelWidthAndHeight(800, 600);
    CApp::screenWidth = 800;
    CApp::screenHeight = 600;
    CreateBackBuffer();
    DrawManager::ForceInvalidateScreen();
    EXPECT_TRUE(Same(DrawManager::dirtyList[0], Rect{0, 0, 800, 600}));
}

TEST_F(DrawManagerTest, RectanglesAcrossTheWrapAreStoredInParts)
{
    struct Case {
        int32_t ringStart;
        Rect r;
    } cases[] = {
        {640 * 200 + 300, {100, 250, 400, 300}}, // wrap column 340 inside: four parts
        {640 * 200, {100, 250, 400, 300}},       // wrap at column 0: two parts
        {640 * 200 + 500, {100, 250, 400, 300}}, // wrap column right of the rectangle
        {640 * 200 + 300, {100, 10, 400, 60}},   // wholly before the wrap
    };
    // The wrap is the view pixel at which the ring storage starts over. For the first case it is
    // 307200 - 128300 = 178900, which is row 279, column 340, so the rectangle is cut both by row
    // and by column.
    for (const Case& c : cases) {
        // Drops the pieces of the previous case, which would otherwise be subtracted from this
        // one.
        DrawManager::dirtyCount = 0;
        DrawManager::ringStart = c.ringStart;
        DirtyRect(&c.r);
        const std::vector<Rect> l = List();
        EXPECT_EQ(Area(l), static_cast<int64_t>(c.r.width()) * c.r.height());
        const int64_t wrap = 640 * 480 - c.ringStart;
        for (const Rect& p : l) {
            // Pixel numbers grow from a piece's top left to its bottom right corner, so if both
            // corners lie on one side of the wrap, the whole piece does.
            const int64_t first = p.top * 640 + p.left, last = (p.bottom - 1) * 640 + p.right - 1;
            EXPECT_EQ(first < wrap, last < wrap) << c.ringStart << " part " << p.left << "," << p.top;
        }
    }
    DrawManager::ringStart = 0;
}

TEST_F(DrawManagerTest, ScrollMarksTheUncoveredStrips)
{
    DrawManager::ScrollView(0, 0);
    EXPECT_EQ(DrawManager::dirtyCount, 0);
    // The picture moves 22 right and 11 up, which uncovers the left 22 columns and the bottom 11
    // rows. The corner they share counts once: 22 * 480 + 618 * 11 = 17358.
    DrawManager::ScrollView(22, -11);
    std::vector<Rect> l = List();
    EXPECT_EQ(Area(l), 22 * 480 + (640 - 22) * 11);
    for (const Rect& r : l)
        EXPECT_TRUE((r.right <= 22) || (r.left >= 22 && r.top >= 480 - 11)) << r.left << "," << r.top;
    // The start must stay inside the ring after a negative step, since scrollX and scrollY are its
    // column and row.
    EXPECT_GE(DrawManager::ringStart, 0);
    EXPECT_LT(DrawManager::ringStart, 640 * 480);
    EXPECT_EQ(DrawManager::scrollX, DrawManager::ringStart % 640);
    EXPECT_EQ(DrawManager::scrollY, DrawManager::ringStart / 640);
}

TEST_F(DrawManagerTest, DeathFadeIgnoresDirtyRectangles)
{
    DrawManager::deathFadeCounter = 3;
    const Rect r{0, 0, 10, 10};
    DirtyRect(&r);
    DrawManager::InvalidateScreen();
    EXPECT_EQ(DrawManager::dirtyCount, 0);
    EXPECT_FALSE(DrawManager::fullRedrawPending);
    // The counter is static, and while it is nonzero later tests could not mark anything.
    DrawManager::deathFadeCounter = 0;
}

TEST_F(DrawManagerTest, ScrollingTheRingMatchesAPlainImage)
{
    WorldPattern pattern;
    const int32_t cellSlot = DrawManager::CellOrder()[900];
    DrawMapThingie::table[cellSlot / 64][cellSlot & 63] = &pattern;
    DrawManager::InvalidateScreen();
    DrawManager::RedrawDirtyRects();
    // The steps add up without a reset in between, so the ring start wanders. The last one moves
    // by 470 of 480 rows and leaves only ten old rows in place.
    const int steps[][2] = {{22, 22}, {-22, 22}, {0, -11}, {-44, 0}, {-22, -22}, {17, 3}, {300, -250}, {-5, 470}};
    for (const auto& s : steps) {
        // The offset moves against the picture: after a step of 22 to the right, view column 0
        // shows the world 22 columns further left. Both must change before the redraw, which
        // paints only the uncovered strips.
        DrawManager::viewOffsetX -= s[0];
        DrawManager::viewOffsetY -= s[1];
        DrawManager::ScrollView(s[0], s[1]);
        DrawManager::RedrawDirtyRects();
        EXPECT_EQ(WrongPixels(), 0) << "after step " << s[0] << "," << s[1];
    }
    DrawMapThingie::table[cellSlot / 64][cellSlot & 63] = nullptr;
}

// A square of one colour that counts how often it is drawn.
class Tile : public CDrawItem {
public:
    Tile(const Rect& square, uint16_t colour) : colour(colour)
    {
        box = square;
        inList = 1;
    }
    ~Tile() override { inList = 0; }
    void DrawClip(const Rect* r) override
    {
        // Counts calls, even those whose clip misses the square, so needless draws show up as
        // well.
        ++draws;
        const Surface& t = GetDrawTarget();
        const Rect c = Intersect(*r, box);
        for (int y = c.top; y < c.bottom; ++y)
            for (int x = c.left; x < c.right; ++x)
                t.pixels[t.indexOf(x, y)] = colour;
    }
    void ComputeBounds() override {}
    bool IsHidden() const override { return false; }
    uint16_t colour;
    int draws = 0;
};

// A square that stands for a mobile.
class Figure : public Tile {
public:
    using Tile::Tile;
    bool IsMobile() const override { return true; }
};

// A pile of mobiles on one cell, over an item and under another: only the
// last filed of the pile, up to the bound, are drawn (with one report line),
// and the items all; a cell under the bound draws every one.
TEST_F(DrawManagerTest, ACellDrawsTheMobilesInFrontUpToTheBound)
{
    // Tile boxes are used directly as view coordinates, so the offset has to be zero.
    DrawManager::viewOffsetX = DrawManager::viewOffsetY = 0;
    const int pile = bounds::kMobilesDrawnPerCell + 40;
    std::vector<std::unique_ptr<Tile>> list;
    list.push_back(std::make_unique<Tile>(Rect{100, 100, 160, 160}, 1));
    for (int i = 0; i < pile; ++i)
        list.push_back(std::make_unique<Figure>(Rect{100, 100, 160, 160}, static_cast<uint16_t>(0x100 + i)));
    list.push_back(std::make_unique<Tile>(Rect{100, 100, 160, 160}, 2));
    // The cell is linked by hand in list order: entry 0 is the lower item, entries 1 to pile the
    // figures, and the last entry the upper item.
    for (size_t i = 0; i < list.size(); ++i) {
        list[i]->prev = i > 0 ? list[i - 1].get() : nullptr;
        list[i]->next = i + 1 < list.size() ? list[i + 1].get() : nullptr;
    }
    const int32_t slot = DrawManager::CellOrder()[100];
    DrawMapThingie::table[slot / 64][slot & 63] = list.front().get();
    kstest::ReportCapture reports;
    // Two frames show that the report line comes once, not once a frame.
    for (int frame = 0; frame < 2; ++frame) {
        DrawManager::InvalidateScreen();
        DrawManager::RedrawDirtyRects();
    }
    EXPECT_EQ(list.front()->draws, 2);
    EXPECT_EQ(list.back()->draws, 2);
    // The pile exceeds the bound by 40, so figures 1 to 40 are skipped and those from 41 on are
    // drawn in both frames.
    for (int i = 1; i <= pile; ++i)
        EXPECT_EQ(list[static_cast<size_t>(i)]->draws, i > pile - bounds::kMobilesDrawnPerCell ? 2 : 0) << i;
    EXPECT_EQ(reports.count(KSReport::Warning, "mobiles drawn on one cell"), 1);

    // Under the bound: all of them.
    list[1]->next = list[static_cast<size_t>(pile - 2)].get();
    // Cutting out the middle leaves figure 1 and figures pile - 2, pile - 1 and pile; both
    // directions of the link are mended.
    list[static_cast<size_t>(pile - 2)]->prev = list[1].get();
    for (auto& t : list)
        t->draws = 0;
    DrawManager::InvalidateScreen();
    DrawManager::RedrawDirtyRects();
    int drawn = 0;
    for (auto& t : list)
        drawn += t->draws;
    EXPECT_EQ(drawn, 2 + 1 + 3) << "the items, the first figure and the last three";
    DrawMapThingie::table[slot / 64][slot & 63] = nullptr;
}

// Overlapping squares over the view, each the head of a cell of its own,
// and scattered small changes: however many rectangles the changes make,
// a frame draws each square at most once, and the picture is the one a full
// redraw paints. A lone change draws only the squares it meets.
TEST_F(DrawManagerTest, AFrameDrawsAnItemOnceHoweverManyRectanglesMeetIt)
{
    DrawManager::viewOffsetX = DrawManager::viewOffsetY = 0;
    std::vector<std::unique_ptr<Tile>> tiles;
    std::vector<int32_t> slots;
    for (int i = 0; i < 150; ++i) {
        const int x = (i % 15) * 42, y = (i / 15) * 46;
        tiles.push_back(std::make_unique<Tile>(Rect{x, y, x + 60, y + 60}, static_cast<uint16_t>(0x100 + i)));
        // The stride of 13 gives each square its own cell, the last at 149 * 13 = 1937 of 1977.
        // Later squares come later in the order and cover earlier ones.
        const int32_t slot = DrawManager::CellOrder()[i * 13];
        slots.push_back(slot);
        DrawMapThingie::table[slot / 64][slot & 63] = tiles.back().get();
    }
    DrawManager::InvalidateScreen();
    DrawManager::RedrawDirtyRects();
    const Surface ring = DrawManager::RingSurface();
    // The full redraw is the reference picture for the partial one below.
    std::vector<uint16_t> full;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            full.push_back(ring.pixels[ring.indexOf(x, y)]);

    for (auto& t : tiles)
        t->draws = 0;
    for (int i = 0; i < 200; ++i) {
        const Rect r{(i * 37) % 630, (i * 53) % 470, (i * 37) % 630 + 8, (i * 53) % 470 + 8};
        DirtyRect(&r);
    }
    ASSERT_GT(DrawManager::dirtyCount, 100);
    DrawManager::RedrawDirtyRects();
    int drawn = 0;
    for (auto& t : tiles) {
        EXPECT_LE(t->draws, 1);
        drawn += t->draws;
    }
    EXPECT_GT(drawn, 0);
    int wrong = 0;
    // A square repainted without the ones that cover it would leave its colour on top and show up
    // here.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            wrong += ring.pixels[ring.indexOf(x, y)] != full[static_cast<size_t>(y) * 640 + x];
    EXPECT_EQ(wrong, 0);

    for (auto& t : tiles)
        t->draws = 0;
    const Rect one{100, 100, 104, 104};
    DirtyRect(&one);
    DrawManager::RedrawDirtyRects();
    // The four squares 16, 17, 31 and 32 meet this spot. The test rectangle is one pixel larger at
    // the right and bottom, which does not change that set.
    for (auto& t : tiles)
        EXPECT_EQ(t->draws, Intersect(t->box, Rect{100, 100, 105, 105}).empty() ? 0 : 1);
    for (int32_t slot : slots)
        DrawMapThingie::table[slot / 64][slot & 63] = nullptr;
}

// A static that is hidden (the player stands behind it) and records the
// flags of its art while it draws.
class HiddenFoliage : public CObj {
public:
    explicit HiddenFoliage(int art) : CObj(art) {}
    bool IsHidden() const override { return true; }
    void DrawClip(const Rect*) override
    {
        ++draws;
        // Reads the shared art record during the draw, because a change made only for its duration
        // cannot be seen afterwards.
        flagsWhileDrawn = TileData::Item(artId + artOffset).flags;
    }
    int draws = 0;
    uint32_t flagsWhileDrawn = 0;
};

TEST_F(DrawManagerTest, HiddenFoliageIsDrawnTranslucent)
{
    world.tiles.item(200, {TileFlag::Foliage, 0, 0, 0, 0, 0, 0, 0, "tree"});
    world.tiles.item(201, {0, 0, 0, 0, 0, 0, 0, 0, "crate"});
    world.load(kstest::MapWriter(1));
    MapManager::centerX = MapManager::centerY = 32;
    DrawMapThingie::Recenter();
    // Only the first passes both conditions: the crate's art lacks the foliage flag, and the third
    // item's art number becomes 200 + 16384, which has no record to look at.
    HiddenFoliage tree(200), crate(201), badOffset(200);
    badOffset.artOffset = 0x4000; // art plus offset out of range
    // The box is widened last, after filing, so that it is the one DrawRect tests against.
    for (HiddenFoliage* o : {&tree, &crate, &badOffset}) {
        o->SetLocation(32, 32, 0);
        o->AddToDrawList();
        o->box = Rect{-100000, -100000, 100000, 100000};
    }
    DrawManager::viewOffsetX = 0;
    DrawManager::DrawRect(Rect{0, 0, 640, 480});
    EXPECT_EQ(tree.draws, 1);
    EXPECT_TRUE(tree.flagsWhileDrawn & 0x8);
    // The record is shared by every item with this art, so the bit set for one hidden tree must
    // not stay behind.
    EXPECT_EQ(TileData::Item(200).flags, TileFlag::Foliage); // restored
    EXPECT_EQ(crate.draws, 0);
    EXPECT_EQ(badOffset.draws, 0);
    for (HiddenFoliage* o : {&tree, &crate, &badOffset})
        o->RemoveFromDrawList();
}

} // namespace
