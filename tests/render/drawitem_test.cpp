#include "render/drawitem.h"

#include "report/report.h"
#include "render/drawmgr.h"
#include "render/land.h"
#include "net/objpackets.h"
#include "support/report_capture.h"
#include "support/world_fixture.h"
#include "world/map.h"
#include "world/objects.h"
#include "world/tiledata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// A server object that counts its releases instead of being freed twice.
class TestDynamic : public CDynamicObj {
public:
    explicit TestDynamic(int* released = nullptr) : CDynamicObj(100), m_released(released) {}
    void Release() override
    {
        if (m_released)
            ++*m_released;
        RemoveFromWorld();
    }
    int* m_released;
};

class TestPlayer : public CDrawItem {
public:
    void DrawClip(const Rect*) override {}
    void ComputeBounds() override { box = Rect{0, 0, 10, 10}; }
    bool IsPlayer() const override { return true; }
    bool IsMobile() const override { return true; }
};

class DrawItemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        world.tiles.item(100, {0, 0, 0, 0, 0, 0, 0, 0, "flat"});
        world.tiles.item(101, {1, 0, 0, 0, 0, 0, 0, 5, "background with height"});
        world.load(kstest::MapWriter(1));
    }
    std::vector<CDrawItem*> cell(int x, int y)
    {
        std::vector<CDrawItem*> out;
        for (CDrawItem* p = DrawMapThingie::Head(x, y); p; p = p->next)
            out.push_back(p);
        return out;
    }
    CMapTile* land(int x, int y, int z)
    {
        CMapTile* t = NewMapTile();
        t->Init(3, static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(z));
        t->AddToDrawList();
        return t;
    }
    CObj* stat(int art, int x, int y, int z)
    {
        CObj* o = NewStaticObj(art);
        o->AddToWorld(x, y, z);
        return o;
    }
    kstest::WorldFixture world;
};

TEST_F(DrawItemTest, LandStaysAheadOfAStaticWithTheSameKey)
{
    CObj* first = stat(100, 5, 5, 4); // key 4
    CMapTile* tile = land(5, 5, 5);   // key 4
    CObj* second = stat(100, 5, 5, 4);
    CObj* low = stat(100, 5, 5, 1);
    EXPECT_EQ(tile->sortKey, 4);
    EXPECT_EQ(cell(5, 5), (std::vector<CDrawItem*>{low, tile, first, second}));
    for (CDrawItem* p : cell(5, 5)) {
        if (p->next) {
            EXPECT_EQ(p->next->prev, p);
        }
    }
    // Re-filing the tile keeps it ahead.
    tile->AddToDrawList();
    EXPECT_EQ(cell(5, 5), (std::vector<CDrawItem*>{low, tile, first, second}));
}

TEST_F(DrawItemTest, SortKeysByClass)
{
    CObj* bg = stat(101, 6, 6, 10); // background - 1, height + 1
    EXPECT_EQ(bg->sortKey, 10);
    CObj* plain = stat(100, 6, 7, 10);
    EXPECT_EQ(plain->sortKey, 10);
    EXPECT_EQ(bg->columnKey, 6144);
    EXPECT_EQ(bg->depthKey, 12);
    CObj* hiddenFromList = NewStaticObj(100);
    hiddenFromList->shown = false;
    hiddenFromList->AddToWorld(6, 8, 0);
    EXPECT_FALSE(hiddenFromList->inList);
}

TEST_F(DrawItemTest, RecenterPurgesTheColumnsThatLeave)
{
    MapManager::centerX = 40;
    MapManager::centerY = 40;
    DrawMapThingie::Recenter(); // corner (8, 8)
    land(8, 20, 0);
    land(9, 20, 0);
    CObj* keep = stat(100, 8, 21, 0);
    MapManager::centerX = 41;
    DrawMapThingie::Recenter();
    EXPECT_TRUE(cell(8, 20).empty());  // land of the column that left
    EXPECT_EQ(cell(9, 20).size(), 1u); // others stay
    EXPECT_EQ(cell(8, 21), std::vector<CDrawItem*>{keep}); // statics stay listed
    EXPECT_EQ(DrawMapThingie::anchorX, 9);
}

TEST_F(DrawItemTest, RecenterAcrossTheSeamMovesByTheShortWay)
{
    MapManager::centerX = 5112; // corner 5080
    MapManager::centerY = 100;
    DrawMapThingie::Recenter();
    land(5080 + 5, 100, 0);  // its column leaves
    land(5080 + 30, 100, 0); // stays
    MapManager::centerX = 12; // corner -20: 20 columns east
    DrawMapThingie::Recenter();
    EXPECT_TRUE(cell(5085, 100).empty());
    EXPECT_EQ(cell(5110, 100).size(), 1u);
    // Corner -20 to 5100 is the same window across the seam.
    MapManager::centerX = 5132;
    DrawMapThingie::Recenter();
    EXPECT_EQ(cell(5110, 100).size(), 1u);
    // From corner 5100 no wrap shift applies: going to -20 purges everything.
    MapManager::centerX = 12;
    DrawMapThingie::Recenter();
    EXPECT_TRUE(cell(5110, 100).empty());
}

TEST_F(DrawItemTest, PurgeCellKeepsStaticsAndRefilesThePlayer)
{
    int released = 0;
    CObj* s = stat(100, 3, 3, 0);
    TestDynamic* d = new TestDynamic(&released);
    d->AddToWorld(3, 3, 0);
    TestPlayer player;
    player.SetLocation(3, 3, 0);
    player.AddToDrawList();
    DrawManager::fullRedrawPending = 0;
    DrawMapThingie::PurgeCell(3, 3);
    EXPECT_EQ(released, 1);
    EXPECT_TRUE(DrawManager::fullRedrawPending);
    std::vector<CDrawItem*> c = cell(3, 3);
    EXPECT_EQ(c.size(), 2u);
    EXPECT_NE(std::find(c.begin(), c.end(), s), c.end());
    EXPECT_NE(std::find(c.begin(), c.end(), &player), c.end());
    player.RemoveFromDrawList();
    delete d;
}

TEST_F(DrawItemTest, RemovalRepairsAStaleHead)
{
    kstest::ReportCapture reports;
    CMapTile* t = land(7, 7, 0);
    t->locX = 8; // moved without being re-filed: it leaves the cell it was filed in
    t->RemoveFromDrawList();
    EXPECT_TRUE(cell(7, 7).empty());
    EXPECT_FALSE(t->inList);
    EXPECT_FALSE(reports.contains("code would have asserted"));

    // A head that moved under the item is found by the scan.
    t->locX = 7;
    t->AddToDrawList();
    DrawMapThingie::Head(7, 7) = nullptr;
    DrawMapThingie::Head(9, 9) = t;
    t->RemoveFromDrawList();
    EXPECT_EQ(DrawMapThingie::Head(9, 9), nullptr);
    EXPECT_FALSE(t->inList);
    EXPECT_TRUE(reports.contains("CDrawItem::RemoveFromDrawList(): code would have asserted"));
    t->Release();
    // Removing an item that is not listed does nothing.
    CMapTile* u = NewMapTile();
    u->RemoveFromDrawList();
    EXPECT_FALSE(u->inList);
    u->Release();
}

TEST_F(DrawItemTest, DestructionLeavesTheTableAndTheRegistry)
{
    CMapTile* t = land(2, 2, 0);
    EXPECT_TRUE(KS_VALID_POINTER(t));
    t->Release();
    EXPECT_FALSE(KS_VALID_POINTER(t));
    EXPECT_TRUE(cell(2, 2).empty());
}

TEST_F(DrawItemTest, BigMobComponentsChainAndBands)
{
    CContainerObj owner(100);
    owner.SetLocation(10, 10, 0);
    owner.AddToDrawList();
    owner.sortKey = 7;
    auto* a = new CBigMobComponent(11, 11, 100, 144, &owner);
    auto* b = new CBigMobComponent(12, 12, 144, 188, &owner);
    auto* c = new CBigMobComponent(13, 13, 188, 200, &owner);
    EXPECT_EQ(owner.bigMobComponents, c);
    EXPECT_EQ(b->box.top, 144);
    EXPECT_EQ(b->box.bottom, 188);
    EXPECT_EQ(b->box.left, owner.box.left);
    EXPECT_EQ(b->sortKey, 7);
    EXPECT_EQ(b->depthKey, 24);
    b->FileInCell(12, 12);
    EXPECT_EQ(cell(12, 12), std::vector<CDrawItem*>{b});
    b->Release();
    EXPECT_TRUE(cell(12, 12).empty());
    EXPECT_EQ(c->nextMobComp, a);
    EXPECT_EQ(a->prevMobComp, c);
    c->Release();
    EXPECT_EQ(owner.bigMobComponents, a);
    EXPECT_EQ(a->prevMobComp, nullptr);
    // A freed-memory link is logged, not followed.
    kstest::ReportCapture reports;
    a->nextMobComp = reinterpret_cast<CBigMobComponent*>(MemoryManager::FREED_MEMORY_PATTERN);
    a->Release();
    EXPECT_TRUE(reports.contains("nextMobComp == reinterpret_cast<CBigMobComponent*>(0xdddddddd)"));
    EXPECT_EQ(owner.bigMobComponents, nullptr);
    owner.RemoveFromDrawList();
}

// Inserts and removals in one cell against the walk that defines a cell's
// order: an item goes after the last entry whose key is not above its own,
// a land tile before the equal-keyed entries that are not land.
TEST_F(DrawItemTest, ACellKeepsTheOrderOfTheWalkThroughInsertsRemovalsAndRefiles)
{
    struct Entry {
        CDrawItem* item;
        bool land;
    };
    std::vector<Entry> all;
    std::vector<CDrawItem*> model;
    auto place = [&](const Entry& e) {
        size_t at = 0;
        for (size_t i = 0; i < model.size(); ++i) {
            const CDrawItem* p = model[i];
            if (p->sortKey > e.item->sortKey || (e.land && p->sortKey == e.item->sortKey && !p->IsLandTile()))
                break;
            at = i + 1;
        }
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), e.item);
    };
    auto unplace = [&](const CDrawItem* item) { model.erase(std::find(model.begin(), model.end(), item)); };
    std::mt19937 random(7);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // Keys from -1 to 3 either way (a land tile's key is its z - 1), in a
    // cell of a dozen items or so, so that equal keys meet at the tail.
    for (int step = 0; step < 600; ++step) {
        const int op = all.size() < 12 && pick(3) == 0 ? 0 : 1 + pick(3);
        if (op == 0 || all.empty()) { // a new land tile or static
            const bool isLand = pick(2) == 0;
            const int z = isLand ? pick(5) : pick(5) - 1;
            CDrawItem* item = isLand ? static_cast<CDrawItem*>(land(5, 5, z)) : stat(100, 5, 5, z);
            all.push_back({item, isLand});
            place(all.back());
        } else {
            Entry& e = all[static_cast<size_t>(pick(static_cast<int>(all.size())))];
            if (e.item->inList)
                unplace(e.item);
            if (op == 1) {
                e.item->RemoveFromDrawList();
            } else { // filed again, at its height or another
                if (op == 3)
                    e.item->z = static_cast<int16_t>(e.land ? pick(5) : pick(5) - 1);
                e.item->AddToDrawList();
                place(e);
            }
        }
        ASSERT_EQ(cell(5, 5), model) << "step " << step;
        ASSERT_EQ(DrawMapThingie::GetCellTail(5, 5), model.empty() ? nullptr : model.back()) << "step " << step;
    }
}

// The season's purge unlinks the land tiles of a cell and gives them back to
// their pool, the cell's last item among them: the next insert there finds
// the cell's real end without reading the tile that went.
TEST_F(DrawItemTest, AnInsertAfterTheLandWasPurgedElsewhereFindsTheCellsEnd)
{
    CObj* low = stat(100, 7, 7, 0);
    CMapTile* top = land(7, 7, 9); // key 8: the last item
    ASSERT_EQ(DrawMapThingie::GetCellTail(7, 7), top);
    PurgeDrawCell(7, 7);
    ASSERT_EQ(cell(7, 7), (std::vector<CDrawItem*>{low}));
    CObj* high = stat(100, 7, 7, 5);
    EXPECT_EQ(cell(7, 7), (std::vector<CDrawItem*>{low, high}));
    EXPECT_EQ(DrawMapThingie::GetCellTail(7, 7), high);
}

TEST_F(DrawItemTest, GetCellTailIsTheHighestKey)
{
    stat(100, 4, 4, 3);
    CObj* top = stat(100, 4, 4, 9);
    stat(100, 4, 4, 5);
    EXPECT_EQ(DrawMapThingie::GetCellTail(4, 4), top);
    EXPECT_EQ(DrawMapThingie::GetCellTail(5, 4), nullptr);
    EXPECT_EQ(DrawMapThingie::GetCellTail(64, 4), nullptr);
}

} // namespace

namespace {

// An object whose release deletes another, as a mobile's release closes its
// trade and the trade releases its containers.
class TakesAlong : public CDynamicObj {
public:
    explicit TakesAlong(CDynamicObj* along) : CDynamicObj(100), m_along(along) {}
    void Release() override
    {
        RemoveFromWorld();
        delete m_along;
        m_along = nullptr;
    }
    CDynamicObj* m_along;
};

} // namespace

// The cell's walk goes on after a release that took another item of the
// cell along, whether that one lay before or after it.
TEST_F(DrawItemTest, PurgeCellOutlivesAReleaseThatTakesAnotherItemAlong)
{
    for (int alongZ : {-10, 10}) {
        SCOPED_TRACE(alongZ);
        int released = 0;
        auto* along = new TestDynamic(&released); // counted when the walk reaches it first
        along->AddToWorld(3, 3, alongZ);
        auto* taker = new TakesAlong(along);
        taker->AddToWorld(3, 3, 0);
        auto* last = new TestDynamic(&released);
        last->AddToWorld(3, 3, 20);
        ASSERT_EQ(cell(3, 3).size(), 3u);
        DrawMapThingie::PurgeCell(3, 3);
        EXPECT_TRUE(cell(3, 3).empty());
        EXPECT_EQ(released, alongZ < 0 ? 2 : 1);
        delete taker;
        delete last;
    }
}
