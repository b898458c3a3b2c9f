#include "render/seated.h"

#include "render/animframes.h"
#include "render/drawitem.h"
#include "render/drawmgr.h"
#include "render/mobdraw.h"
#include "render/rle.h"
#include "support/anim_writer.h"
#include "support/piled_obj.h"
#include "support/world_fixture.h"
#include "core/app.h"
#include "world/map.h"
#include "world/objects.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int kSeatedW = 200, kSeatedH = 200;
constexpr uint16_t kSeatedBack = 0x7FFF, kSeatedRed = 0x7C00, kSeatedGreen = 0x03E0;

std::vector<uint8_t> OnePixelEntry(uint8_t index)
{
    std::vector<uint16_t> palette(256, 0);
    palette[1] = kSeatedRed;
    palette[2] = kSeatedGreen;
    kstest::AnimFrameSpec f;
    f.centreX = 0;
    f.width = 1;
    f.height = 1;
    f.runs = {kstest::AnimRun{0, -1, {index}}};
    return kstest::AnimEntry(palette, {f});
}

int SeatedAnim(int id, int facing)
{
    return AnimIndex(id, (facing == 2 || facing == 4) ? 4 : 25, facing, nullptr);
}

class SeatedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int facing : {0, 2, 4, 6})
            world.anim.set(SeatedAnim(400, facing), OnePixelEntry(1));
        world.tiles.item(900, {0, 0, 0, 0, 900, 0, 0, 0, "horse"});
        world.art.set(kFirstItemArt + 4634, kstest::ItemArtFromPixels(20, 10, std::vector<uint16_t>(200, kSeatedGreen)));
        world.load(kstest::MapWriter(1));
        MapManager::centerX = MapManager::centerY = 32;
        DrawMapThingie::Recenter();
        buffer.assign(kSeatedW * kSeatedH, kSeatedBack);
        SetDrawTarget(Surface::Plain(buffer.data(), kSeatedW, kSeatedH));
    }
    void TearDown() override
    {
        SetDrawTarget(Surface{});
        CApp::pPlayer = nullptr;
    }
    void file(CDrawItem& d, int z = 0)
    {
        d.SetLocation(32, 32, static_cast<int16_t>(z));
        d.AddToDrawList(); // the destructor takes it out again
    }
    // Puts the view so that the mobile's anchor is at view (100, 100).
    void aim(const CMobile& m)
    {
        int ax, ay;
        m.GetScreenPoint(&ax, &ay);
        DrawManager::viewOffsetX = ax - 100;
        DrawManager::viewOffsetY = ay - 100;
    }
    // Files the seat and the mobile on one cell; when the mobile sits there,
    // draws it with its anchor at view (100, 100).
    bool sitAndDraw(CObj& seat, CMobile& m)
    {
        file(seat);
        file(m);
        if (!IsSeated(&m))
            return false;
        aim(m);
        const Rect all{0, 0, kSeatedW, kSeatedH};
        m.DrawClip(&all);
        return true;
    }
    int changed() const
    {
        int n = 0;
        for (uint16_t p : buffer)
            n += p != kSeatedBack;
        return n;
    }
    kstest::WorldFixture world;
    std::vector<uint16_t> buffer;
};

// A seated pixel lands through the seat's facing table, then the seat's
// offset lower: the canvas pixel at (31, 79) is one pixel left of and above
// the anchor, with the canvas 32 left of and 80 above it.
struct SeatedPixelCase {
    const char* name;
    int seat, direction;
    int col, row; // where canvas (31, 79) lands on the seated canvas
    int offset;   // the seat's offset that applies
};

void PrintTo(const SeatedPixelCase& c, std::ostream* os) { *os << c.name; }

class SeatedPixel : public SeatedTest, public ::testing::WithParamInterface<SeatedPixelCase> {};

TEST_P(SeatedPixel, TheCanvasPixelLandsThroughTheFacingsTable)
{
    const SeatedPixelCase& c = GetParam();
    CObj seat(c.seat);
    CMobile human(1, 400);
    human.direction = static_cast<uint8_t>(c.direction);
    ASSERT_TRUE(sitAndDraw(seat, human));
    EXPECT_EQ(buffer[(100 - 80 + c.offset + c.row) * kSeatedW + (100 - 32 + c.col)], kSeatedRed);
    EXPECT_EQ(changed(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Seats, SeatedPixel,
    ::testing::Values(
        // A chair: facing 2 only, offsets 6; the pixel is mirrored for facing 2.
        SeatedPixelCase{"ChairSnapsToFacingTwo", 2863, 3, 39, 87, 6},
        // A bench: facing 0, offsets 0 and 8; the second offset applies.
        SeatedPixelCase{"FacingZeroShiftsTheCanvas", 2905, 0, 34, 105, 8}),
    [](const ::testing::TestParamInfo<SeatedPixelCase>& info) { return std::string(info.param.name); });

TEST_F(SeatedTest, ChairsAllowSomeFacings)
{
    CObj chair(2863); // facing 2 only, offsets 6
    CMobile human(1, 400);
    human.direction = 3;
    ASSERT_TRUE(sitAndDraw(chair, human));
    EXPECT_EQ(SnapSeatDirection(3), 2);
    EXPECT_EQ(SnapSeatDirection(6), 2);

    int ax, ay;
    human.GetScreenPoint(&ax, &ay);
    EXPECT_EQ(HitTestSeated(&human, ax - 32 + 39, ay - 80 + 6 + 87), kSeatedRed);
    EXPECT_EQ(HitTestSeated(&human, ax, ay), 0);
    EXPECT_EQ(HitTestSeated(&human, ax - 40, ay), 0); // outside the canvas

    human.ComputeBounds();
    EXPECT_EQ(human.box.left, ax - 1 - 16);
    EXPECT_EQ(human.box.right, ax + 16);
    EXPECT_EQ(human.box.bottom, ay + 32);
    EXPECT_EQ(human.size, 0);
}

TEST_F(SeatedTest, ThePartOfTheSeatInFrontIsDrawnAgain)
{
    CObj seat(4634); // facing 0, overlap 3
    CMobile human(5, 400);
    human.direction = 0;
    ASSERT_TRUE(sitAndDraw(seat, human));
    const int centre = (seat.box.left + seat.box.right) / 2 - DrawManager::viewOffsetX;
    const int row = seat.box.top - DrawManager::viewOffsetY + 5;
    EXPECT_EQ(buffer[row * kSeatedW + seat.box.left - DrawManager::viewOffsetX], kSeatedGreen);
    EXPECT_EQ(buffer[row * kSeatedW + centre + 2], kSeatedGreen);
    EXPECT_EQ(buffer[row * kSeatedW + centre + 3], kSeatedBack);
    int greens = 0;
    for (uint16_t p : buffer)
        greens += p == kSeatedGreen;
    EXPECT_EQ(greens, 10 * (centre + 3 - (seat.box.left - DrawManager::viewOffsetX)));
}

TEST_F(SeatedTest, IdleOnlySeatsAndWhoMayNotSit)
{
    CObj stool(3315); // facings 2 and 6, idle only
    CMobile human(3, 400);
    file(stool);
    file(human);
    human.idle = 0;
    EXPECT_FALSE(IsSeated(&human));
    human.idle = 1;
    EXPECT_TRUE(IsSeated(&human));

    human.framesLeft = 2; // within a step
    EXPECT_FALSE(IsSeated(&human));
    human.framesLeft = 0;
    human.ghost = true;
    EXPECT_FALSE(IsSeated(&human));
    human.ghost = false;
    human.SetLayerItem(25, new CDynamicObj(0x40000001u, 900, 0, false));
    EXPECT_FALSE(IsSeated(&human));
    human.SetLayerItem(25, nullptr);
    human.z = 3; // more than 1 above the seat
    EXPECT_FALSE(IsSeated(&human));
    human.z = 0;
    human.artId = 200; // not a human body
    EXPECT_FALSE(IsSeated(&human));
}

TEST_F(SeatedTest, HiddenOthersAreNeitherDrawnNorHit)
{
    CObj chair(2863);
    CMobile other(4, 400);
    other.direction = 2;
    other.statusFlags = 0x80;
    ASSERT_TRUE(sitAndDraw(chair, other));
    EXPECT_EQ(changed(), 0);
    int ax, ay;
    other.GetScreenPoint(&ax, &ay);
    EXPECT_EQ(HitTestSeated(&other, ax - 32 + 39, ay - 80 + 6 + 87), 0);
    other.ComputeBounds();
    EXPECT_EQ(other.box.left, other.box.right); // the anchor point
}

// The seat test and the seat drawn over the figure go to the cell's seats,
// in the cell's order, without a look at the rest of its pile.
TEST_F(SeatedTest, ThePileOnTheSeatsCellIsNotLookedAt)
{
    std::vector<std::unique_ptr<kstest::PiledObj>> pile;
    auto pileUp = [&](int n) {
        for (int i = 0; i < n; ++i) {
            pile.push_back(std::make_unique<kstest::PiledObj>(900));
            file(*pile.back());
        }
    };
    CObj chair(2863); // facing 2 only
    CObj stool(3315); // facings 2 and 6, idle only
    CObj bench(4634); // facing 0, overlap 3
    pileUp(100);
    file(chair, 1);
    pileUp(100);
    file(stool); // before the chair in the cell: its key is lower
    CMobile human(3, 400);
    human.direction = 5;
    file(human);
    kstest::PiledObj::asked = 0;

    human.idle = 0;
    ASSERT_TRUE(IsSeated(&human)); // on the chair: the stool wants an idle sitter
    EXPECT_EQ(SnapSeatDirection(5), 2);
    human.idle = 1;
    ASSERT_TRUE(IsSeated(&human)); // on the stool, the cell's first seat
    EXPECT_EQ(SnapSeatDirection(5), 6);

    stool.RemoveFromDrawList();
    chair.RemoveFromDrawList();
    file(bench);
    human.direction = 0;
    ASSERT_TRUE(IsSeated(&human));
    aim(human);
    const Rect all{0, 0, kSeatedW, kSeatedH};
    human.DrawClip(&all);
    const int row = bench.box.top - DrawManager::viewOffsetY + 5;
    EXPECT_EQ(buffer[row * kSeatedW + bench.box.left - DrawManager::viewOffsetX], kSeatedGreen); // drawn again
    EXPECT_EQ(kstest::PiledObj::asked, 0);
}

} // namespace
