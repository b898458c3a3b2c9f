#include "gump_test_util.h"

#include "gumps/gumpindex.h"
#include "support/wired_program.h"
#include "world/objects.h"

#include <algorithm>
#include <vector>

using namespace gtest_gumps;

namespace {

// A window of a kind, owned by an object.
struct KindGump : CGump {
    enum Kind { kPlain, kStatus, kPaperdoll, kShop, kCourse, kTarget };
    KindGump(CObj* o, Kind k, CGump* parent = nullptr) : CGump(0, 0, parent, o, 1, 4, 4), kind(k) { AddGump(parent); }
    int IsStatusGump() override { return kind == kStatus; }
    int IsPaperdollGump() override { return kind == kPaperdoll; }
    int IsShopGump() override { return kind == kShop; }
    int IsCourseGump() override { return kind == kCourse; }
    int IsTargetGump() override { return kind == kTarget; }
    Kind kind;
};

class GumpIndexTest : public GumpFixture {
protected:
    void TearDown() override
    {
        while (CGumpManager::gumpList)
            delete CGumpManager::gumpList;
        delete bag;
        delete other;
        GumpFixture::TearDown();
    }
    static CGump* Find(CObj* o, int paperdoll, int shop, int status)
    {
        return CGumpManager::FindGumpForObject(o, paperdoll, shop, CGumpManager::gumpList, status);
    }
    kstest::WiredProgram wired;
    CDynamicObj* bag = new CDynamicObj(0x40000010, 0x0E75, 0, false);
    CDynamicObj* other = new CDynamicObj(0x40000011, 0x0E75, 0, false);
};

} // namespace

// The windows of an object are found in the order a walk of the forest meets
// them: the top-level list from the top, each window before its children.
TEST_F(GumpIndexTest, AnObjectsWindowsComeInTheOrderOfTheForest)
{
    auto* low = new KindGump(bag, KindGump::kPlain);
    auto* high = new TestGump(0, 0, 8, 8, 1);
    auto* child = new KindGump(bag, KindGump::kPlain, high);
    auto* grandchild = new KindGump(bag, KindGump::kPlain, child);
    auto* top = new KindGump(bag, KindGump::kPlain);
    new KindGump(other, KindGump::kPlain, high);
    EXPECT_EQ(GumpsOwnedBy(bag), (std::vector<CGump*>{top, child, grandchild, low}));
    EXPECT_EQ(Find(bag, 0, 0, 0), top);
    low->BringToFront(0);
    EXPECT_EQ(GumpsOwnedBy(bag), (std::vector<CGump*>{low, top, child, grandchild}));
    child->BringToFront(0); // first among high's children: no change for bag
    high->BringToFront(0);
    EXPECT_EQ(GumpsOwnedBy(bag), (std::vector<CGump*>{child, grandchild, low, top}));
    EXPECT_EQ(Find(bag, 0, 0, 0), child);
}

// Linking, unlinking, reparenting, a change of owner and deleting keep what
// is found right; a window that is not linked into the forest is not found.
TEST_F(GumpIndexTest, LinkUnlinkReparentOwnerChangeAndDeleteKeepTheFindsRight)
{
    struct Unlinked : CGump {
        explicit Unlinked(CObj* o) : CGump(0, 0, nullptr, o, 1, 4, 4) {}
    };
    auto* loose = new Unlinked(bag);
    auto* inLoose = new KindGump(bag, KindGump::kPlain, loose); // its parent hangs nowhere
    EXPECT_TRUE(GumpsOwnedBy(bag).empty());
    EXPECT_EQ(Find(bag, 0, 0, 0), nullptr);
    EXPECT_EQ(GumpIndex::Of(bag).size(), 2u);

    loose->AddGump(nullptr);
    EXPECT_EQ(GumpsOwnedBy(bag), (std::vector<CGump*>{loose, inLoose}));

    auto* host = new TestGump(0, 0, 8, 8, 1);
    inLoose->AddGump(host); // reparented
    EXPECT_EQ(GumpsOwnedBy(bag), (std::vector<CGump*>{inLoose, loose}));

    inLoose->SetOwner(other);
    EXPECT_EQ(GumpsOwnedBy(bag), std::vector<CGump*>{loose});
    EXPECT_EQ(GumpsOwnedBy(other), std::vector<CGump*>{inLoose});
    EXPECT_EQ(Find(other, 0, 0, 0), inLoose);

    delete host; // takes its child along
    EXPECT_TRUE(GumpsOwnedBy(other).empty());
    EXPECT_TRUE(GumpIndex::Of(other).empty());
    delete loose;
    EXPECT_TRUE(GumpIndex::Of(bag).empty());
    EXPECT_EQ(Find(bag, 0, 0, 0), nullptr);
}

// The kinds asked for: a status bar only at the top level, a course map or an
// amount picker always, and with no kind any window but those three.
TEST_F(GumpIndexTest, FindingByKindKeepsTheRulesOfTheWalk)
{
    auto* holder = new TestGump(0, 0, 8, 8, 1);
    auto* childStatus = new KindGump(bag, KindGump::kStatus, holder);
    EXPECT_EQ(Find(bag, 0, 0, 1), nullptr) << "a status bar among children is not a status window";
    auto* status = new KindGump(bag, KindGump::kStatus);
    auto* doll = new KindGump(bag, KindGump::kPaperdoll);
    auto* shop = new KindGump(bag, KindGump::kShop);
    EXPECT_EQ(Find(bag, 0, 0, 1), status);
    EXPECT_EQ(Find(bag, 1, 0, 0), doll);
    EXPECT_EQ(Find(bag, 0, 1, 0), shop);
    EXPECT_EQ(Find(bag, 0, 0, 0), nullptr);
    auto* plain = new KindGump(bag, KindGump::kPlain, holder);
    EXPECT_EQ(Find(bag, 0, 0, 0), plain);
    auto* course = new KindGump(bag, KindGump::kCourse);
    EXPECT_EQ(Find(bag, 1, 0, 0), course);
    EXPECT_EQ(Find(bag, 0, 0, 1), course);
    delete course;
    delete status;
    delete childStatus;
    EXPECT_EQ(Find(bag, 0, 0, 1), plain) << "with a kind asked for at the top, children are asked for none";
}

// A released object's windows no longer name it, linked or not; a released
// mobile closes its windows.
TEST_F(GumpIndexTest, AReleasedObjectsWindowsLetGoOfItOrClose)
{
    struct Unlinked : CGump {
        explicit Unlinked(CObj* o) : CGump(0, 0, nullptr, o, 1, 4, 4) {}
    };
    auto* window = new KindGump(bag, KindGump::kPlain);
    auto* loose = new Unlinked(bag);
    bag->Release();
    bag = nullptr;
    EXPECT_EQ(window->owner, nullptr);
    EXPECT_EQ(loose->owner, nullptr) << "a window not linked yet lets go of it too";
    delete loose;

    auto* orc = new CMobile(0x66, 400, 0);
    auto* doll = new KindGump(orc, KindGump::kPaperdoll);
    auto* bar = new KindGump(orc, KindGump::kStatus);
    const GumpRef<> dollRef(doll), barRef(bar);
    orc->Release();
    EXPECT_EQ(dollRef.Get(), nullptr);
    EXPECT_EQ(barRef.Get(), nullptr);
    EXPECT_TRUE(GumpIndex::Of(orc).empty());
}

// The windows of a kind are the top-level ones of it: a window linked as a
// child leaves its kind, one linked at the top again comes back, and a
// deleted one is gone.
TEST_F(GumpIndexTest, WindowsOfAKindAreTheTopLevelOnesThroughLinkReparentAndDelete)
{
    auto kind = [] {
        std::vector<CGump*> v = GumpIndex::OpenOfKind(GumpIndex::kTargetBars);
        std::sort(v.begin(), v.end());
        return v;
    };
    auto* a = new KindGump(nullptr, KindGump::kTarget);
    auto* b = new KindGump(nullptr, KindGump::kTarget);
    new KindGump(nullptr, KindGump::kShop);
    std::vector<CGump*> both{a, b};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(kind(), both);
    auto* host = new TestGump(0, 0, 8, 8, 1);
    b->AddGump(host);
    EXPECT_EQ(kind(), std::vector<CGump*>{a});
    b->AddGump(nullptr);
    EXPECT_EQ(kind(), both);
    delete a;
    EXPECT_EQ(kind(), std::vector<CGump*>{b});
    EXPECT_EQ(GumpIndex::OpenOfKind(GumpIndex::kShops).size(), 1u);
}
