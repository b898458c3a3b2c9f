#include "world/terrain.h"

#include "world/walk.h"

#include "walk_fixture.h"

namespace {

using kstest::WalkWorld;

class TerrainTest : public WalkWorld {
protected:
    // A step north from (20, 20) at height z: the landing z, or -999 when refused.
    int StepNorth(int z = 0)
    {
        int landing = -999;
        return Walker::GetStepZ(20, 19, z, 0, &landing) ? landing : -999;
    }
};

TEST_F(TerrainTest, HeadroomOfSixteenAboveTheFloorIsNeeded)
{
    struct Case {
        int wallZ;
        int expected;
    } cases[] = {{15, -999}, {16, 0}, {30, 0}};
    for (const Case& c : cases) {
        CObj* wall = Static(kWall, 20, 19, c.wallZ);
        EXPECT_EQ(StepNorth(), c.expected) << "wall at " << c.wallZ;
        wall->Release();
    }
    EXPECT_EQ(StepNorth(), 0);
}

class SteppedLandTest : public WalkWorld {
protected:
    void buildMap(kstest::MapWriter& map) override
    {
        map.cell(20, 19, kPlain, 2).cell(21, 20, kPlain, 3);
    }
};

TEST_F(SteppedLandTest, FlatLandClimbsTwoUnits)
{
    int z = -1;
    EXPECT_TRUE(Walker::GetStepZ(20, 19, 0, 0, &z));
    EXPECT_EQ(z, 2);
    EXPECT_FALSE(Walker::GetStepZ(21, 20, 0, 2, &z));
    // From z 1 the step up to 3 is within reach.
    EXPECT_TRUE(Walker::GetStepZ(21, 20, 1, 2, &z));
    EXPECT_EQ(z, 3);
}

TEST_F(TerrainTest, AStairTopAtTheCurrentHeightReachesItsFullTopPlusTwo)
{
    // The stair's top is 0 + 10 / 2 = 5, where the player stands.
    Static(kStair, 20, 20, 0);
    CObj* floor = Static(kFloor, 20, 19, 12);
    EXPECT_EQ(StepNorth(5), 12);
    floor->Release();
    Static(kFloor, 20, 19, 13);
    EXPECT_EQ(StepNorth(5), -999);
    // Standing anywhere but the stair's top gives no extra climb.
    EXPECT_EQ(StepNorth(4), -999);
}

TEST_F(TerrainTest, EqualDistancesPickTheLowerGap)
{
    // On a tall stair's top (10, climb 22) the land at 0 and a floor at 20
    // are both 10 away: the lower gap's top wins.
    Static(kTallStair, 20, 20, 0);
    CObj* floor = Static(kFloor, 20, 19, 20);
    EXPECT_EQ(StepNorth(10), 0);
    // A floor one unit nearer wins.
    floor->Release();
    Static(kFloor, 20, 19, 19);
    EXPECT_EQ(StepNorth(10), 19);
}

TEST_F(TerrainTest, GhostsPassDoorsAndTheLivingDoNot)
{
    Static(kDoor, 20, 19, 0);
    EXPECT_EQ(StepNorth(), -999);
    player->ghost = true;
    EXPECT_EQ(StepNorth(), 0);
    player->ghost = false;
    player->artId = 987;
    EXPECT_EQ(StepNorth(), 0);
}

TEST_F(TerrainTest, MobilesBlockOnlyOnTheFirstMapAndWhileTheThirdBarIsNotFull)
{
    auto* m = new CMobile(0x77, 400);
    m->AddToWorld(20, 19, 0);
    EXPECT_EQ(StepNorth(), -999);
    CApp::mapNumber = 1;
    EXPECT_EQ(StepNorth(), 0);
    CApp::mapNumber = 0;
    Walker::thirdStatFull = [] { return true; };
    EXPECT_EQ(StepNorth(), 0);
    Walker::thirdStatFull = nullptr;
    m->ghost = true;
    EXPECT_EQ(StepNorth(), 0);
    m->ghost = false;
    player->ghost = true; // a ghost walks through everyone
    EXPECT_EQ(StepNorth(), 0);
    player->ghost = false;
    m->Release();
}

TEST_F(TerrainTest, DiagonalsSlideToAnOpenSideClockwiseFirst)
{
    // North-east from (20, 20): left side north (20, 19), right side east
    // (21, 20), the diagonal (21, 19).
    struct Case {
        bool wallLeft, wallDiagonal, wallRight;
        bool ok;
        int direction;
    } cases[] = {
        {false, false, false, true, 1}, {false, true, false, true, 2}, {true, false, false, true, 2},
        {false, false, true, true, 0},  {false, true, true, true, 0},  {true, false, true, true, 1}, // a turn only
    };
    for (const Case& c : cases) {
        std::vector<CObj*> walls;
        if (c.wallLeft)
            walls.push_back(Static(kWall, 20, 19, 0));
        if (c.wallDiagonal)
            walls.push_back(Static(kWall, 21, 19, 0));
        if (c.wallRight)
            walls.push_back(Static(kWall, 21, 20, 0));
        int direction = 1, z = -1;
        player->direction = 0;
        EXPECT_EQ(Walker::TryDirection(&direction, &z, 1), c.ok) << c.wallLeft << c.wallDiagonal << c.wallRight;
        EXPECT_EQ(direction, c.direction) << c.wallLeft << c.wallDiagonal << c.wallRight;
        // Facing the way already, the blocked corner is no turn either.
        if (c.wallLeft && c.wallRight) {
            player->direction = 1;
            direction = 1;
            EXPECT_FALSE(Walker::TryDirection(&direction, &z, 1));
        }
        for (CObj* w : walls)
            w->Release();
    }
}

TEST_F(TerrainTest, TheCheckStartsFromThePredictedPosition)
{
    Static(kWall, 22, 20, 0);
    player->direction = 2;
    int direction = 2, z = -1;
    EXPECT_TRUE(Walker::TryDirection(&direction, &z, 1));
    // One unacknowledged move east queued: the next step east meets the wall.
    Walker::queue[0] = {2, 2, 0, 0, 0, 0, 0, 0};
    Walker::stepCount = 1;
    EXPECT_FALSE(Walker::TryDirection(&direction, &z, 1));
    // Once acknowledged the map centre carries it, so the queue adds nothing.
    Walker::queue[0].acknowledged = 1;
    EXPECT_TRUE(Walker::TryDirection(&direction, &z, 1));
    // Without the check only a change of direction counts.
    Walker::stepCount = 0;
    EXPECT_FALSE(Walker::TryDirection(&direction, &z, 0));
    direction = 3;
    EXPECT_TRUE(Walker::TryDirection(&direction, &z, 0));
}

TEST_F(TerrainTest, SurfacesOfACell)
{
    Static(kTable, 20, 19, 0);
    StepSurface s[kMaxStepSurfaces];
    const int n = Walker::CollectSurfaces(s, 20, 19, 0);
    ASSERT_EQ(n, 2);
    bool sawLand = false, sawTable = false;
    for (int i = 0; i < n; ++i) {
        if (s[i].object && s[i].object->IsLandTile()) {
            sawLand = true;
            EXPECT_EQ(s[i].kind, 7);
        } else {
            sawTable = true;
            EXPECT_EQ(s[i].kind, SurfaceKind::Solid | SurfaceKind::Standable);
            EXPECT_EQ(s[i].top, 5);
            EXPECT_EQ(s[i].height, 5);
        }
    }
    EXPECT_TRUE(sawLand && sawTable);
    // The table top is the nearer standable top from z 5 with room above.
    EXPECT_EQ(StepNorth(5), 5);
}

} // namespace
