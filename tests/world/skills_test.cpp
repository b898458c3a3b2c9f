// The skill name table as the data files give it: the records of data-cache
// pair 15/16 read through the cache, each its usable byte and its name.
#include "world/skills.h"

#include "support/map_writer.h"
#include "support/mul_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Record(uint8_t usable, const std::string& name)
{
    std::vector<uint8_t> r{usable};
    r.insert(r.end(), name.begin(), name.end());
    return r;
}

std::vector<std::string> Names()
{
    std::vector<std::string> out;
    for (int i = 0; i < skillCount; ++i)
        out.emplace_back(skillNames[i]);
    return out;
}

std::vector<std::string> InOrder()
{
    std::vector<std::string> out;
    for (int i = 0; i < skillCount; ++i)
        out.emplace_back(skillNames[skillAlphaOrder[i]]);
    return out;
}

class SkillNamesTest : public ::testing::Test {
protected:
    void TearDown() override { LoadSkillNamesFrom(nullptr); }
    void Serve(const kstest::MulWriter& skills)
    {
        cache.pair(15, skills);
        ASSERT_TRUE(cache.init());
    }
    kstest::CacheFiles cache;
};

TEST_F(SkillNamesTest, WithEveryRecordEntryNIsSkillN)
{
    kstest::MulWriter skills;
    for (int n = 0; n < kSkillNameCount; ++n)
        skills.add(n, Record(static_cast<uint8_t>(n % 2), "Skill" + std::to_string(100 + n)));
    Serve(skills);
    LoadSkillNames();
    ASSERT_EQ(skillCount, kSkillNameCount);
    for (int n = 0; n < kSkillNameCount; ++n) {
        EXPECT_EQ(std::string(SkillName(n)), "Skill" + std::to_string(100 + n));
        EXPECT_EQ(skillUsable[n], n % 2);
        EXPECT_EQ(skillAlphaOrder[n], n) << "the names sort as numbered";
    }
}

// A record the files lack takes no entry: the later ones move up without a
// gap. The order compares bytes, so upper case sorts before lower case.
TEST_F(SkillNamesTest, AMissingRecordLeavesNoGapAndUpperCaseSortsFirst)
{
    kstest::MulWriter skills;
    skills.add(0, Record(1, "alchemy")).missing(1).add(2, Record(0, "Begging")).add(3, Record(1, "Alchemy"));
    skills.add(4, Record(0, "archery")).missing(5).add(6, Record(1, "Zoology"));
    Serve(skills);
    LoadSkillNames();
    EXPECT_EQ(Names(), (std::vector<std::string>{"alchemy", "Begging", "Alchemy", "archery", "Zoology"}));
    EXPECT_EQ(skillUsable[1], 0);
    EXPECT_EQ(skillUsable[2], 1);
    EXPECT_EQ(std::string(SkillName(5)), "") << "past the filled entries";
    EXPECT_EQ(InOrder(), (std::vector<std::string>{"Alchemy", "Begging", "Zoology", "alchemy", "archery"}));
}

// A reload (the skills window and the macros ask for one) that finds no
// names keeps the ones held; one that finds names takes them.
TEST_F(SkillNamesTest, AReloadThatFindsNoNamesKeepsTheOnesHeld)
{
    kstest::MulWriter first;
    first.add(0, Record(1, "Tracking")).add(1, Record(0, "Cooking"));
    Serve(first);
    LoadSkillNames();
    ASSERT_EQ(Names(), (std::vector<std::string>{"Tracking", "Cooking"}));

    kstest::MulWriter none;
    none.missing(0).missing(1); // no records any more
    Serve(none);
    ReloadSkillNames();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Tracking", "Cooking"}));
    EXPECT_EQ(skillUsable[0], 1);
    EXPECT_EQ(InOrder(), (std::vector<std::string>{"Cooking", "Tracking"}));

    kstest::MulWriter second;
    second.add(0, Record(0, "Mining"));
    Serve(second);
    ReloadSkillNames();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Mining"}));
}

TEST(SkillKeywords, EachKeywordInAnyCaseAndNothingElse)
{
    EXPECT_EQ(SkillIndexByName("Magery"), 25);
    EXPECT_EQ(SkillIndexByName("mAGERY"), 25);
    EXPECT_EQ(SkillIndexByName("Alchemy"), 0);
    EXPECT_EQ(SkillIndexByName("Disarm"), 48);
    EXPECT_EQ(SkillIndexByName("Mage"), -1);
    EXPECT_EQ(SkillIndexByName(""), -1);
    EXPECT_EQ(SkillIndexByName(nullptr), -1);
}

} // namespace
