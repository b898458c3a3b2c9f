/*
 * Checks how a multi, one object made up of several tiles, is built from raw records and placed in
 * the world. Records are encoded to bytes and parsed by MruvuVanager::LoadMultiFromBytes, which
 * gives the house its art and a component list; placing then puts the components at offsets from
 * the house. Live components also sit on one program-wide list and count against one bound, so a
 * house that outlives its test would disturb the next.
 */
#include "world/multcli.h"

#include "core/bounds.h"
#include "support/multi_writer.h"
#include "support/report_capture.h"
#include "support/world_fixture.h"
#include "world/map.h"
#include "world/objects.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using kstest::MultiRecord;

class MultiTest : public ::testing::Test {
protected:
    void SetUp() override { world.load(kstest::MapWriter(1)); }
    // Goes through the encoded bytes so that the parser itself is under test. The bytes last only
    // for the call, so nothing the object keeps may point into them.
    bool load(CDynamicObj& obj, int id, const std::vector<MultiRecord>& records)
    {
        const std::vector<uint8_t> bytes = kstest::MultiEntryBytes(records);
        return MruvuVanager::LoadMultiFromBytes(id, &obj, bytes.data(), bytes.size());
    }
    kstest::WorldFixture world;
};

TEST_F(MultiTest, OneRecordGivesTheArtAndNoComponents)
{
    CDynamicObj house(0x40000001, 0, 0);
    ASSERT_TRUE(load(house, 7, {{0x1234 & 0x3FFF, 3, 3, 3, 1}}));
    ASSERT_NE(house.MultiList(), nullptr);
    EXPECT_EQ(house.artId, 0x1234);
    EXPECT_EQ(house.MultiList()->count, 0);
    // The first record supplies only the art: its offsets of 3 do not count towards the extent.
    EXPECT_EQ(house.MultiList()->extent, 0);
    EXPECT_EQ(house.MultiList()->multiId, 7);
}

TEST_F(MultiTest, OnlyVisibleRecordsBecomeComponents)
{
    CDynamicObj house(0x40000001, 0, 0);
    // The last field decides: 1 makes a component, while 0 and 2 are skipped. Of the four records
    // after the first, only 20 and 22 remain, and the extent is 12, from the -12.
    ASSERT_TRUE(load(house, 1,
                     {{10, 0, 0, 0, 1}, {20, 1, 0, 0, 1}, {21, 5, 5, 0, 0}, {22, -12, 2, 7, 1}, {23, 0, 1, 0, 2}}));
    const CMultiCompList* list = house.MultiList();
    ASSERT_EQ(list->count, 2);
    EXPECT_EQ(list->first->comp->artId, 20);
    EXPECT_EQ(list->last->comp->artId, 22);
    EXPECT_TRUE(list->last->comp->IsMultiComponent());
    EXPECT_EQ(list->extent, 12);
    EXPECT_EQ(list->placed, 0);

    // Its reach widens the range test: 18 + 12 cells from the map centre.
    MapManager::centerX = 100;
    MapManager::centerY = 100;
    // Distance is the larger of the two axes: 30 on both is still 18 + 12, and 31 on one axis
    // alone is out.
    house.SetLocation(130, 70, 0);
    EXPECT_TRUE(house.IsWithinRange(18));
    house.SetLocation(131, 100, 0);
    EXPECT_FALSE(house.IsWithinRange(18));
}

TEST_F(MultiTest, ComponentsJoinTheMultiComponentListUntilReleased)
{
    {
        CDynamicObj house(0x40000001, 0, 0);
        ASSERT_TRUE(load(house, 1, {{10, 0, 0, 0, 1}, {20, 1, 0, 0, 1}, {22, -2, 2, 7, 1}}));
        int n = 0;
        // Components join this list on loading, before anything is placed.
        for (CObj* c = MultiCompListHead(); c; c = c->multiNext) {
            EXPECT_TRUE(c->IsMultiComponent());
            ++n;
        }
        EXPECT_EQ(n, 2);
    }
    EXPECT_EQ(MultiCompListHead(), nullptr);
}

TEST_F(MultiTest, ShortOrMissingEntriesChangeNothing)
{
    CDynamicObj house(0x40000001, 5, 0);
    const uint8_t shortEntry[11] = {};
    EXPECT_FALSE(MruvuVanager::LoadMultiFromBytes(1, &house, shortEntry, sizeof shortEntry));
    // A size without data is refused like an entry too short for one record.
    EXPECT_FALSE(MruvuVanager::LoadMultiFromBytes(1, &house, nullptr, 24));
    EXPECT_EQ(house.MultiList(), nullptr);
    EXPECT_EQ(house.artId, 5);
    // A trailing partial record is ignored.
    std::vector<uint8_t> bytes = kstest::MultiEntryBytes({{10, 0, 0, 0, 1}, {20, 1, 1, 0, 1}});
    bytes.resize(bytes.size() + 5, 0xFF);
    ASSERT_TRUE(MruvuVanager::LoadMultiFromBytes(1, &house, bytes.data(), bytes.size()));
    EXPECT_EQ(house.MultiList()->count, 1);
}

TEST_F(MultiTest, PlacingPutsComponentsAroundTheMultiAndARepeatMovesNothing)
{
    CDynamicObj house(0x40000001, 0, 0);
    ASSERT_TRUE(load(house, 3, {{10, 0, 0, 0, 1}, {20, 1, -1, 5, 1}}));
    house.AddToWorld(100, 100, 0);
    // Offsets are added to the house's position: 100 + 1, 100 - 1 and 0 + 5.
    house.PlaceMulti(100, 100, 0, 3);
    CObj* comp = house.MultiList()->first->comp;
    EXPECT_TRUE(comp->inWorld);
    EXPECT_EQ(comp->locX, 101);
    EXPECT_EQ(comp->locY, 99);
    EXPECT_EQ(comp->z, 5);

    comp->SetLocation(0, 0, 0); // would be put back by a second placing
    house.PlaceMulti(100, 100, 0, 3);
    EXPECT_EQ(comp->locX, 0);

    // A changed position is a real move and takes both the house and its components along.
    house.PlaceMulti(102, 100, 0, 3);
    EXPECT_EQ(house.locX, 102);
    EXPECT_EQ(comp->locX, 103);
    house.RemoveFromWorld();
}

TEST_F(MultiTest, KeptListsLeaveTheirComponents)
{
    auto* house = new CDynamicObj(0x40000001, 0, 0);
    ASSERT_TRUE(load(*house, 3, {{10, 0, 0, 0, 1}, {20, 1, 0, 0, 1}}));
    house->MultiList()->Place(50, 50, 0);
    CObj* comp = house->MultiList()->first->comp;
    // With keep set, deleting the house leaves the component alive and in the world, so the test
    // must release it.
    house->MultiList()->SetKeep(true);
    delete house;
    EXPECT_TRUE(KS_VALID_POINTER(comp));
    EXPECT_TRUE(comp->inWorld);
    comp->Release();
}

// Multis whose components would pass their bound are refused whole, and one
// that still fits comes; once a list goes the next multi loads again.
TEST_F(MultiTest, MultisPastTheBoundOnComponentsAreRefused)
{
    auto multi = [](int components) {
        std::vector<MultiRecord> records{{10, 0, 0, 0, 1}};
        // Offsets run from -4 to 4 on both axes and start over after 81 components, so the extent
        // stays small however many there are.
        for (int i = 0; i < components; ++i)
            records.push_back({20, static_cast<int16_t>(i % 9 - 4), static_cast<int16_t>(i / 9 % 9 - 4), 0, 1});
        records.push_back({21, 0, 0, 0, 0}); // not shown: no component
        return records;
    };
    EndBoundRuns(); // this bound's first crossing is the one reported
    kstest::ReportCapture reports;
    const int each = 4000, fit = bounds::kMultiComponents / each; // 32, with 3,072 to spare
    std::vector<std::unique_ptr<CDynamicObj>> houses;
    for (int i = 0; i <= fit + 1; ++i)
        houses.push_back(std::make_unique<CDynamicObj>(0x40000001u + static_cast<uint32_t>(i), 0, 0));
    for (int i = 0; i < fit; ++i)
        ASSERT_TRUE(load(*houses[static_cast<size_t>(i)], 1, multi(each))) << i;
    // 128,000 are in use, and 4,000 more would make 132,000, so not even a part of this multi is
    // taken.
    EXPECT_FALSE(load(*houses[static_cast<size_t>(fit)], 1, multi(each)));
    EXPECT_EQ(houses[static_cast<size_t>(fit)]->MultiList(), nullptr);
    EXPECT_EQ(reports.count(KSReport::Warning, "MruvuVanager::LoadMulti: more than 131072 multi components; new "
                                               "multis show as plain items."),
              1);
    // Exactly reaching 131,072 is allowed. This success also ends the run of refusals, which is
    // when their number is reported.
    ASSERT_TRUE(load(*houses[static_cast<size_t>(fit + 1)], 1, multi(bounds::kMultiComponents - fit * each)));
    EXPECT_EQ(reports.count(KSReport::Warning, "1 multis were refused at the bound of 131072."), 1);

    // Dropping one list gives back 4,000, so the multi refused before now fits exactly.
    houses[0]->SetMultiList(nullptr);
    EXPECT_TRUE(load(*houses[static_cast<size_t>(fit)], 1, multi(each)));
}

} // namespace
