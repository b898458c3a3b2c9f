#include "world/pathfind.h"

#include "support/map_writer.h"
#include "support/world_fixture.h"
#include "world/map.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace {

constexpr int kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int kDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

// A grid world: blocked cells, heights per cell (0 elsewhere).
std::set<std::pair<int, int>> g_blocked;
std::map<std::pair<int, int>, int> g_height;
int g_tests = 0;

bool GridStep(int x, int y, int, int, int* landingZ)
{
    ++g_tests;
    if (g_blocked.count({x, y}))
        return false;
    auto it = g_height.find({x, y});
    *landingZ = it == g_height.end() ? 0 : it->second;
    return true;
}

class PathFindTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_blocked.clear();
        g_height.clear();
        g_tests = 0;
        PathManager::startup();
        PathManager::SetStepTest(GridStep);
    }
    void TearDown() override
    {
        PathManager::FreeLists();
        PathManager::SetStepTest(nullptr);
    }
    static void wall(int x, int y0, int y1)
    {
        for (int y = y0; y <= y1; ++y)
            g_blocked.insert({x, y});
    }
    // The path from the start to node, checked step by step: adjacent cells,
    // no blocked cell, diagonals only with both side cells open, costs that
    // rise by one per step.
    static std::vector<PathNode*> walk(PathNode* goal)
    {
        std::vector<PathNode*> path;
        for (PathNode* n = goal; n; n = n->parent)
            path.insert(path.begin(), n);
        for (size_t i = 1; i < path.size(); ++i) {
            const PathNode* a = path[i - 1];
            const PathNode* b = path[i];
            EXPECT_LE(std::abs(b->x - a->x), 1);
            EXPECT_LE(std::abs(b->y - a->y), 1);
            EXPECT_FALSE(g_blocked.count({b->x, b->y})) << b->x << "," << b->y;
            if (b->x != a->x && b->y != a->y) {
                EXPECT_FALSE(g_blocked.count({a->x, b->y}));
                EXPECT_FALSE(g_blocked.count({b->x, a->y}));
            }
            EXPECT_EQ(b->g, a->g + 1);
        }
        return path;
    }
};

TEST_F(PathFindTest, AStraightPathOnOpenGround)
{
    PathNode* goal = PathManager::FindPath(10, 10, 0, 16, 10, 0, 500, 0);
    ASSERT_NE(goal, nullptr);
    EXPECT_EQ(goal->x, 16);
    EXPECT_EQ(goal->y, 10);
    std::vector<PathNode*> path = walk(goal);
    ASSERT_EQ(path.size(), 7u);
    EXPECT_EQ(path.front()->x, 10);
    EXPECT_EQ(path.front()->parent, nullptr);
    EXPECT_FLOAT_EQ(path.front()->h, 6.0f);
    EXPECT_FLOAT_EQ(goal->f, 6.0f);
    for (size_t i = 0; i < path.size(); ++i)
        EXPECT_EQ(path[i]->y, 10);
}

TEST_F(PathFindTest, APathGoesRoundAWall)
{
    wall(13, 5, 15);
    PathNode* goal = PathManager::FindPath(10, 10, 0, 16, 10, 0, 500, 0);
    ASSERT_NE(goal, nullptr);
    EXPECT_EQ(goal->x, 16);
    EXPECT_EQ(goal->y, 10);
    std::vector<PathNode*> path = walk(goal);
    // Round either end of the wall: at least 6 steps up or down and back.
    EXPECT_GE(path.size(), 12u);
    bool passed = false;
    for (PathNode* n : path)
        passed |= n->x == 13 && (n->y < 5 || n->y > 15);
    EXPECT_TRUE(passed);
}

TEST_F(PathFindTest, ADiagonalGapBetweenTwoBlockedCellsIsNoWay)
{
    // Every neighbour of the start is blocked but the north-east one, whose
    // side cells (north and east) are blocked.
    for (int d = 0; d < 8; ++d)
        if (d != 1)
            g_blocked.insert({20 + kDx[d], 20 + kDy[d]});
    EXPECT_EQ(PathManager::FindPath(20, 20, 0, 25, 15, 0, 500, 0), nullptr);
    EXPECT_EQ(PathManager::closedCount, 1);
}

TEST_F(PathFindTest, TheNodeLimitEndsASearchThatWouldSucceedLater)
{
    wall(13, -20, 40);
    g_blocked.erase({13, 40});
    // The only way round is far down the wall.
    EXPECT_EQ(PathManager::FindPath(10, 10, 0, 16, 10, 0, 100, 1), nullptr);
    EXPECT_EQ(PathManager::closedCount, 101);
    PathNode* goal = PathManager::FindPath(10, 10, 0, 16, 10, 0, 5000, 1);
    ASSERT_NE(goal, nullptr);
    walk(goal);
}

TEST_F(PathFindTest, TheSearchNeverClosesMoreThan5000Nodes)
{
    wall(13, -200, 200);
    EXPECT_EQ(PathManager::FindPath(10, 10, 0, 16, 10, 0, 1000000, 0), nullptr);
    EXPECT_EQ(PathManager::closedCount, 5001);
}

TEST_F(PathFindTest, ToleranceDecidesWhereTheSearchStops)
{
    struct Case {
        int goalX, goalY, tolerance;
        int x, y;
        size_t nodes;
    } cases[] = {
        {11, 10, 1, 10, 10, 1}, // the start lies within the tolerance
        {11, 11, 1, 10, 10, 1},
        {15, 10, 1, 14, 10, 5}, // stops next to the goal
        {15, 10, 0, 15, 10, 6},
        {10, 10, 0, 10, 10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.goalX << "," << c.goalY << " tolerance " << c.tolerance);
        PathNode* goal = PathManager::FindPath(10, 10, 0, c.goalX, c.goalY, 0, 500, c.tolerance);
        ASSERT_NE(goal, nullptr);
        EXPECT_EQ(goal->x, c.x);
        EXPECT_EQ(goal->y, c.y);
        EXPECT_EQ(walk(goal).size(), c.nodes);
        PathManager::FreeLists();
    }
}

TEST_F(PathFindTest, TheGoalHeightMustBeWithin8)
{
    g_height[{12, 10}] = 9;
    EXPECT_EQ(PathManager::FindPath(10, 10, 0, 12, 10, 0, 200, 0), nullptr);
    PathManager::FreeLists();
    g_height[{12, 10}] = 8;
    PathNode* goal = PathManager::FindPath(10, 10, 0, 12, 10, 0, 200, 0);
    ASSERT_NE(goal, nullptr);
    EXPECT_EQ(goal->z, 8);
}

TEST_F(PathFindTest, ADiagonalStepLandsOnTheDiagonalCellsHeight)
{
    g_height[{11, 9}] = 5;
    g_height[{11, 10}] = 2;
    g_height[{10, 9}] = 3;
    PathNode* goal = PathManager::FindPath(10, 10, 0, 11, 9, 5, 50, 0);
    ASSERT_NE(goal, nullptr);
    EXPECT_EQ(goal->z, 5);
    ASSERT_NE(goal->parent, nullptr);
    EXPECT_EQ(goal->parent->x, 10);
    EXPECT_EQ(goal->parent->y, 10);
    // The start's successors, in direction order; the diagonal is third.
    PathNode* start = goal->parent;
    ASSERT_NE(start->neighbours[1], nullptr);
    EXPECT_EQ(start->neighbours[0]->z, 3);
    EXPECT_EQ(start->neighbours[1], goal);
    EXPECT_EQ(start->neighbours[2]->z, 2);
}

TEST_F(PathFindTest, EarlierPathsStayValidUntilFreeLists)
{
    PathNode* first = PathManager::FindPath(10, 10, 0, 14, 10, 0, 500, 0);
    PathNode* second = PathManager::FindPath(10, 10, 0, 10, 14, 0, 500, 0);
    g_blocked.insert({30, 30});
    EXPECT_EQ(PathManager::FindPath(10, 10, 0, 30, 30, 0, 50, 0), nullptr); // frees only its own nodes
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(walk(first).size(), 5u); // still readable (the sanitizer build checks)
    EXPECT_EQ(walk(second).size(), 5u);
}

// The default step test reads the land: impassable land blocks, and a step
// lands on the cell's height.
TEST(PathDefaultStepTest, LandTileDataDecides)
{
    constexpr uint16_t kGrass = 3, kRock = 4;
    kstest::WorldFixture world;
    world.tiles.land(kGrass, {0, 0, "grass"});
    world.tiles.land(kRock, {0x40, 0, "rock"});
    kstest::MapWriter map(2);
    map.fill(kGrass, 0);
    for (int i = 0; i <= 8; ++i) // closes the corner x 0-7, y 0-7
        map.cell(8, i, kRock, 0).cell(i, 8, kRock, 0);
    map.cell(4, 5, kGrass, 7);
    world.load(map);
    PathManager::SetStepTest(nullptr);

    int z = -1;
    EXPECT_TRUE(PathManager::DefaultStepTest(4, 5, 0, 2, &z));
    EXPECT_EQ(z, 7);
    EXPECT_FALSE(PathManager::DefaultStepTest(8, 3, 0, 2, &z));
    EXPECT_FALSE(PathManager::DefaultStepTest(-1, 3, 0, 6, &z));
    EXPECT_FALSE(PathManager::DefaultStepTest(MapManager::kMapWidth, 3, 0, 2, &z));

    // Out of the closed corner there is no way: the search runs dry.
    EXPECT_EQ(PathManager::FindPath(5, 5, 0, 11, 5, 0, 500, 0), nullptr);
    EXPECT_EQ(PathManager::closedCount, 64);
    PathNode* goal = PathManager::FindPath(5, 5, 0, 2, 5, 0, 500, 0);
    ASSERT_NE(goal, nullptr);
    EXPECT_EQ(goal->x, 2);
    PathManager::FreeLists();
}

} // namespace
