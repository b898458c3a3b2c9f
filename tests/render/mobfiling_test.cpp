// Filing of mobiles, the player and corpses in the cell draw table, checked
// by drawing the view: the cell a sprite is filed in decides what paints
// over it, and its components draw what lies below its feet row.
#include "core/display.h"
#include "render/animframes.h"
#include "render/drawitem.h"
#include "render/drawmgr.h"
#include "render/mobdraw.h"
#include "render/rle.h"
#include "support/anim_writer.h"
#include "support/world_fixture.h"
#include "core/app.h"
#include "world/map.h"
#include "world/objects.h"
#include "world/walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kViewW = 640, kViewH = 480;
constexpr uint16_t kMobfilingRed = 0x7C00, kMobfilingGreen = 0x03E0;
constexpr int kFloorArt = 300; // a 200 x 200 green picture, height 0
constexpr int kStepDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int kStepDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

std::vector<uint16_t> RedPalette()
{
    std::vector<uint16_t> p(256, 0);
    p[1] = kMobfilingRed;
    return p;
}

// Ten equal red frames of w x h whose bottom edge lies `below` rows under
// the anchor and whose left edge `left` columns left of it.
std::vector<uint8_t> RedFrame(int w, int h, int below, int left)
{
    kstest::AnimFrameSpec f;
    f.centreX = static_cast<uint16_t>(left);
    f.centreY = static_cast<int16_t>(-below);
    f.width = static_cast<int16_t>(w);
    f.height = static_cast<int16_t>(h);
    for (int dy = below - h; dy < below; ++dy)
        f.runs.push_back(kstest::AnimRun{-left, dy, std::vector<uint8_t>(static_cast<size_t>(w), 1)});
    return kstest::AnimEntry(RedPalette(), std::vector<std::optional<kstest::AnimFrameSpec>>(10, f));
}

class MobFilingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        world.tiles.item(kFloorArt, {0, 0, 0, 0, 0, 0, 0, 0, "floor"});
        world.art.set(kFirstItemArt + kFloorArt,
                      kstest::ItemArtFromPixels(200, 200, std::vector<uint16_t>(200 * 200, kMobfilingGreen)));
    }
    void load()
    {
        world.load(kstest::MapWriter(1));
        MapManager::centerX = MapManager::centerY = 32;
        DrawMapThingie::Recenter();
        CApp::pPlayer = &player; // statics are shown only with a player
    }
    void TearDown() override
    {
        Walker::frameIndex = 0;
        Walker::stepOffsetX = Walker::stepOffsetY = 0;
        player.RemoveFromWorld();
        CApp::pPlayer = nullptr;
    }
    CObj* floor(int x, int y)
    {
        CObj* o = NewStaticObj(kFloorArt);
        o->AddToWorld(x, y, 0);
        return o;
    }
    // Draws the whole view with the world point (wx, wy) at its centre.
    void drawAround(int wx, int wy)
    {
        DrawManager::viewOffsetX = wx - kViewW / 2;
        DrawManager::viewOffsetY = wy - kViewH / 2;
        uint16_t* buf = BackBufferPixels();
        std::fill(buf, buf + kViewW * kViewH, uint16_t{0});
        DrawManager::DrawRect(DrawManager::FullViewRect());
    }
    uint16_t atWorld(int wx, int wy) const
    {
        return BackBufferPixels()[(wy - DrawManager::viewOffsetY) * kViewW + (wx - DrawManager::viewOffsetX)];
    }
    int count(uint16_t v) const
    {
        const uint16_t* buf = BackBufferPixels();
        return static_cast<int>(std::count(buf, buf + kViewW * kViewH, v));
    }
    static int components(const CContainerObj& o)
    {
        int n = 0;
        for (const CBigMobComponent* c = o.bigMobComponents; c; c = c->nextMobComp)
            ++n;
        return n;
    }

    kstest::WorldFixture world{kViewW, kViewH};
    CPlayerMobile player{0x10, 400};
};

// Floors in the cell a mobile steps from and the cell it steps into: the
// walking sprite, half-way between them, is drawn over both.
TEST_F(MobFilingTest, AWalkingSpriteIsDrawnOverBothCellsOfItsStep)
{
    for (int d = 0; d < 8; ++d)
        world.anim.set(AnimIndex(400, 0, d, nullptr), RedFrame(6, 20, 0, 3));
    load();
    for (bool isPlayer : {false, true}) {
        for (int d = 0; d < 8; ++d) {
            const std::string what = std::string(isPlayer ? "the player" : "a mobile") + " stepping in direction " +
                                     std::to_string(d);
            // Others already hold the cell they step into; the player holds its start.
            const int fromX = 32, fromY = 32, toX = fromX + kStepDx[d], toY = fromY + kStepDy[d];
            CObj* a = floor(fromX, fromY);
            CObj* b = floor(toX, toY);
            // Half a step in pixels: a column is 22 wide, a row 22 high.
            const int halfX = 11 * ((toX - toY) - (fromX - fromY)), halfY = 11 * ((toX + toY) - (fromX + fromY));
            CMobile other(0x20, 400);
            CMobile& m = isPlayer ? player : other;
            m.direction = static_cast<uint8_t>(d);
            if (isPlayer) {
                Walker::frameIndex = 2;
                Walker::stepOffsetX = halfX;
                Walker::stepOffsetY = halfY;
                m.AddToWorld(fromX, fromY, 0);
            } else {
                m.framesLeft = 2;
                m.stepOffsetX = halfX;
                m.stepOffsetY = halfY;
                m.AddToWorld(toX, toY, 0);
            }
            int ax = 0, ay = 0;
            m.GetScreenPoint(&ax, &ay);
            drawAround(ax, ay);
            EXPECT_EQ(atWorld(ax, ay - 10), kMobfilingRed) << what;
            EXPECT_EQ(count(kMobfilingRed), 6 * 20) << what;
            EXPECT_GT(count(kMobfilingGreen), 0) << what;
            m.RemoveFromWorld();
            Walker::frameIndex = 0;
            for (CObj* o : {a, b}) {
                o->RemoveFromWorld();
                o->Release();
            }
        }
    }
}

// Sprites reaching 100 rows below their feet: corpses and bodies below 400
// draw that part through components, bodies of 400 and up by themselves.
TEST_F(MobFilingTest, CorpsesAndBodiesAreDrawnInFullBelowTheirFeet)
{
    world.anim.set(AnimIndex(21, 2, 0, nullptr), RedFrame(4, 130, 100, 2)); // corpse of body 21, frame 3
    world.anim.set(AnimIndex(21, 1, 4, nullptr), RedFrame(4, 130, 100, 2)); // body 21 standing
    world.anim.set(AnimIndex(200, 2, 4, nullptr), RedFrame(4, 130, 100, 2)); // body 200 standing
    world.anim.set(AnimIndex(400, 4, 4, nullptr), RedFrame(4, 130, 100, 2)); // body 400 standing
    load();
    struct Case {
        const char* name;
        int body;
        bool corpse;
        int components;
    } cases[] = {
        {"a corpse", 21, true, 3},
        {"a body below 150", 21, false, 3},
        {"a body of 200", 200, false, 3},
        {"a human", 400, false, 0},
    };
    for (const Case& c : cases) {
        CCorpse corpse(0x40000020u, 0x2006);
        CMobile mob(0x20, c.body);
        CContainerObj& o = c.corpse ? static_cast<CContainerObj&>(corpse) : mob;
        if (c.corpse) {
            corpse.amount = static_cast<uint16_t>(c.body);
            corpse.direction = 0;
        } else {
            mob.idle = 1;
            mob.direction = 4;
        }
        o.AddToWorld(32, 32, 0);
        ASSERT_EQ(components(o), c.components) << c.name;
        if (c.components == 3) { // bands of 44, 44 and 12 rows, one cell further forward each
            const CBigMobComponent* last = o.bigMobComponents;
            EXPECT_EQ(last->bandBottom - last->bandTop, 12) << c.name;
            EXPECT_EQ(last->locX, 35) << c.name;
            EXPECT_EQ(last->locY, 35) << c.name;
        }
        drawAround(o.box.left, o.feetRow);
        EXPECT_EQ(count(kMobfilingRed), 4 * 130) << c.name;
        EXPECT_EQ(atWorld(o.box.left, o.feetRow + 99), kMobfilingRed) << c.name;

        o.RemoveFromWorld();
        EXPECT_EQ(o.bigMobComponents, nullptr) << c.name;
        for (int g = 1; g <= 3; ++g)
            EXPECT_EQ(DrawMapThingie::Head(32 + g, 32 + g), nullptr) << c.name;
    }
}

// A monster 120 pixels wide reaches three cells to the right: it is filed
// three cells along its screen row, after the floor in the cell beside it,
// and its components follow from there.
TEST_F(MobFilingTest, AWideBodyIsFiledToItsRightAndDrawnThroughItsComponents)
{
    world.anim.set(AnimIndex(200, 2, 4, nullptr), RedFrame(120, 80, 60, 10));
    load();
    CObj* beside = floor(33, 31); // the same screen row, one cell right
    CMobile wide(0x20, 200);
    wide.idle = 1;
    wide.direction = 4;
    wide.AddToWorld(32, 32, 0);
    EXPECT_EQ(wide.size, 3);
    ASSERT_NE(wide.bigMobComponents, nullptr);
    bool inCell = false;
    for (const CDrawItem* e = DrawMapThingie::Head(35, 29); e; e = e->next)
        inCell |= e == &wide;
    EXPECT_TRUE(inCell);
    EXPECT_EQ(components(wide), 2); // 60 rows below the feet: bands of 44 and 16
    for (const CBigMobComponent* c = wide.bigMobComponents; c; c = c->nextMobComp)
        EXPECT_EQ(c->locX - 35, c->locY - 29);

    int ax = 0, ay = 0;
    wide.GetScreenPoint(&ax, &ay);
    drawAround(ax, ay);
    EXPECT_EQ(count(kMobfilingRed), 120 * 80);
    EXPECT_EQ(atWorld(ax + 50, ay - 5), kMobfilingRed);  // over the floor beside it
    EXPECT_EQ(atWorld(ax + 50, ay + 55), kMobfilingRed); // the lowest band

    wide.RemoveFromWorld();
    EXPECT_EQ(wide.bigMobComponents, nullptr);
    beside->RemoveFromWorld();
    beside->Release();
}

} // namespace
