/*
 * Checks how art ids change with the season: each row sets the global Season::current, then sends
 * its id through the land or the static remap and compares the result.
 */
#include "world/season.h"

#include <gtest/gtest.h>

namespace {

class SeasonTest : public ::testing::Test {
protected:
    // The season outlives the test, so it goes back to 1, where the rows below expect ids
    // unchanged.
    void TearDown() override { Season::current = 1; }
};

TEST_F(SeasonTest, RemapTable)
{
    // Rows pair hits with misses: static 3257 becomes 7053 in season 4 but stays 3257 in season 2,
    // and land -1 comes back as -1.
    struct Case {
        int season;
        bool land;
        int id, want;
    } cases[] = {
        {3, true, 1539, 284},  {3, true, 1541, 1541}, {3, true, 196, 282},   {3, true, 1536, 283},
        {3, true, 1540, 285},  {3, true, 206, 1472},  {3, true, 804, 913},   {3, true, 809, 918},
        {3, true, -1, -1},     {3, true, 16384, 16384}, {1, true, 1539, 1539}, {0, true, 196, 196},
        {4, true, 196, 196},   {7, true, 196, 196},   {-2, true, 16384, 16384},
        {4, false, 3257, 7053}, {4, false, 3262, 7053}, {4, false, 3263, 3263}, {4, false, 3231, 7086},
        {4, false, 3236, 7086}, {4, false, 7038, 7732}, {4, false, 3204, 7044}, {2, false, 3257, 3257},
        {2, false, 3204, 6946}, {2, false, 3212, 3270}, {2, false, 3306, 3392}, {0, false, 3253, 3146},
        {0, false, 3348, 3371}, {0, false, 3239, 3204}, {1, false, 3346, 3346}, {3, false, 3346, 3346},
        {5, false, 3257, 3257}, {-1, false, 3306, 3306},
    };
    for (const Case& c : cases) {
        Season::current = c.season;
        // Land ids stay signed, so -1 reaches RemapArt as it is.
        int got = c.land ? Season::RemapArt(c.id) : static_cast<int>(Season::RemapStatic(static_cast<unsigned>(c.id)));
        EXPECT_EQ(got, c.want) << "season " << c.season << (c.land ? " land " : " static ") << c.id;
    }
}

} // namespace
