/*
 * Drives the scrolling choice list, the shard list and the choice panel with simulated presses,
 * moves and ticks, and checks what they choose, scroll and report. The fixture puts up a recording
 * window and a choice field; a list takes the field as its target, so a choice shows in the
 * field's number and text and in the window's logs. A press alone does not choose: the choice
 * comes with a later Tick. The shard tests work through CApp's global server tables and a set of
 * link callbacks, which TearDown clears again.
 */
#include "control_test_util.h"

#include "gumps/button.h"
#include "gumps/choice.h"
#include "gumps/gumpmgr.h"
#include "gumps/inputcontrol.h"
#include "gumps/mouse.h"
#include "gumps/thumb.h"
#include "core/app.h"

#include <string>

using namespace gtest_controls;

namespace {

constexpr int kFrame = 400;

class ChoiceTest : public kstest::ControlFixture {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        for (int i = 0; i < 9; ++i)
            AddArt(kFrame + i, 8, 8, kstest::FramedPixels(8, 8, 0x0842, 0x2108));
        AddArt(254, 6, 10, 0x001F); // thumb
        for (int a = 250; a <= 253; ++a)
            AddArt(a, 8, 8, static_cast<uint16_t>(0x0300 + a));
        for (int a = 255; a <= 257; ++a)
            AddArt(a, 8, 4, 0x0100);
        for (int a = 2363; a <= 2371; ++a)
            AddArt(a, 20, 10, 0x0200);
        UseArts();
        win = new Window(20, 20, 260, 200);
        field = new CInputControlGump(10, 170, win, InputControlSize{80, 20}, CInputControlGump::kChoice, 40, 1, 902,
                                      0, 1, 0);
        field->AddGump(win);
    }
    void TearDown() override
    {
        // The links go first, so a shard list deleted from here on calls none of the test's
        // lambdas. The server tables point at a test's own arrays and would otherwise fill the
        // next test's shard list.
        SetShardListLinks({});
        CApp::serverCount = 0;
        CApp::serverNames = nullptr;
        CApp::serverIndexes = nullptr;
        CApp::serverFullness = CApp::serverTimeZones = CApp::serverFlags = nullptr;
        CApp::serverPing = nullptr;
        ControlFixture::TearDown();
    }
    // A 150 x 120 list at window (10, 10): screen (30, 30); entries from
    // list y 10, one every 6 pixels (the glyph height).
    CScrollChoiceGump* List(int entries, CInputControlGump* target)
    {
        auto* list = new CScrollChoiceGump(win, kFrame, 10, 10, 150, 120, target, 0, 0);
        // Values start at 500 so that a chosen value cannot pass for a row number: row 3 gives
        // 503.
        for (int i = 0; i < entries; ++i)
            list->AddItem(500 + i, ("entry " + std::to_string(i)).c_str(), 0);
        list->AddGump(win);
        list->Redraw();
        return list;
    }
    // The middle of a shown row on the screen: row 2 is at 30 + 10 + 12 + 3 = 55. It counts rows,
    // not entries, so on a scrolled list firstShown has to be added to get the entry.
    static int EntryY(int row) { return 30 + 10 + 6 * row + 3; }
    Window* win = nullptr;
    CInputControlGump* field = nullptr;
};

TEST_F(ChoiceTest, AListIsScrolledByItsThumbAndItsArrows)
{
    CScrollChoiceGump* list = List(30, field);
    CThumbGump* thumb = list->thumb;
    ASSERT_NE(thumb, nullptr);
    const int tx = 30 + thumb->x + 2, ty = 30 + thumb->y + 2;
    Press(tx, ty);
    MoveTo(tx, ty + 500); // past the end of the track
    Release(tx, ty + 500);
    EXPECT_EQ(list->firstShown, 29); // the last entry shows first
    // The thumb has moved, so its y is read again.
    Press(tx, 30 + thumb->y + 2);
    MoveTo(tx, 0);
    Release(tx, 0);
    EXPECT_EQ(list->firstShown, 0);

    // The down arrow scrolls one entry at the press and moves the thumb.
    const int downX = 30 + list->trackX, downY = 30 + list->trackBottom + 2;
    Click(downX, downY);
    EXPECT_EQ(list->firstShown, 1);
    // The thumb stands at firstShown's share of its track, here 1/30 rounded down.
    EXPECT_EQ(thumb->y, thumb->lowY + 1 * (thumb->highY - thumb->lowY + 1) / 30);
    Click(30 + list->trackX, 30 + list->trackTop + 2); // up
    EXPECT_EQ(list->firstShown, 0);
    Click(30 + list->trackX, 30 + list->trackTop + 2); // already at the top
    EXPECT_EQ(list->firstShown, 0);
    // The hot entry follows the pointer, counted from the first shown.
    Click(downX, downY);
    // Row 2 with one entry scrolled off the top is entry 3.
    MoveTo(60, EntryY(2));
    EXPECT_EQ(list->hotEntry, 3);
}

TEST_F(ChoiceTest, HoldingAPressOnAnEntryChoosesItAtTheNextTick)
{
    CScrollChoiceGump* list = List(5, field);
    Press(60, EntryY(3));
    // The press must leave the list open; the tick stores the entry in the field and closes the
    // list.
    EXPECT_TRUE(CGumpManager::IsLive(list));
    Tick();
    EXPECT_FALSE(CGumpManager::IsLive(list));
    EXPECT_EQ(field->number, 503);
    EXPECT_EQ(field->Text(), "entry 3");
    EXPECT_EQ(win->changed, std::vector<CGump*>{field});
    EXPECT_EQ(win->Count("list closed"), 1);
    Release(60, EntryY(3));
}

TEST_F(ChoiceTest, APressBelowTheLastEntryOrAnUnwantedRightClickChoosesNothing)
{
    CScrollChoiceGump* list = List(2, field);
    // Row 5 is at y 73, inside the list's 120 pixels but below its two rows, which end at 52.
    Press(60, EntryY(5));
    for (int i = 0; i < 4; ++i)
        Tick();
    Release(60, EntryY(5));
    EXPECT_TRUE(CGumpManager::IsLive(list));
    EXPECT_TRUE(win->changed.empty());

    Click(60, EntryY(5)); // a right click only cancels when asked to
    list->OnRButtonUp(10, 10);
    EXPECT_TRUE(CGumpManager::IsLive(list));
    list->rightClickCancels = 1;
    list->OnRButtonUp(10, 10);
    EXPECT_FALSE(CGumpManager::IsLive(list));
}

TEST_F(ChoiceTest, ScrollingStaysInsideTheEntries)
{
    CScrollChoiceGump* list = List(1, field);
    ScrollChoiceListDown(list);
    EXPECT_EQ(list->firstShown, 0);
    // The first entry shown is position * count / extent, rounded down and held to the last entry:
    // 5 * 5 / 10 gives 2, while 10 * 5 / 10 = 5 is held to 4. An extent or a count of 0 gives 0.
    struct Case {
        int position, extent, count, first;
    } cases[] = {{10, 10, 5, 4}, {5, 10, 5, 2}, {3, 0, 5, 0}, {4, 10, 0, 0}, {20, 10, 5, 4}};
    for (const Case& c : cases) {
        list->entries.count = c.count;
        list->OnScroll(c.position, c.extent, list->thumb);
        EXPECT_EQ(list->firstShown, c.first) << c.position << "/" << c.extent << " of " << c.count;
    }
    // The last case left the count at 5, so this offers 125 entries in all; those past kMax must
    // be dropped.
    for (int i = 0; i < 120; ++i)
        list->AddItem(i, "x", 0);
    EXPECT_EQ(list->entries.count, ChoiceEntries::kMax);
}

TEST_F(ChoiceTest, ShardSortingOrdersByEachKeyAndMarksTheBest)
{
    static char n0[] = "Alpha", n1[] = "Beta", n2[] = "Gamma";
    static char* names[] = {n0, n1, n2};
    static uint16_t indexes[] = {10, 11, 12};
    static uint8_t zones[3], flags[3], fullness[3];
    static uint16_t ping[3];
    CApp::serverCount = 3;
    CApp::serverNames = names;
    CApp::serverIndexes = indexes;
    CApp::serverTimeZones = zones;
    CApp::serverFlags = flags;
    CApp::serverFullness = fullness;
    CApp::serverPing = ping;
    static int pings = 0;
    ShardListLinks links;
    links.pingServers = [] { ++pings; };
    // Deleting the list without a choice calls this link, so it gets an empty body.
    links.backToMainMenu = [] {};
    SetShardListLinks(links);

    auto* shards = new CScrollChoiceGump(nullptr, kFrame, 0, 0, 320, 200, nullptr, 1, 0);
    shards->AddGump(nullptr);
    auto order = [&] {
        std::vector<int> v;
        for (int i = 0; i < shards->entries.count; ++i)
            v.push_back(shards->entries.values[i]);
        return v;
    };
    // The button at 80 ranks by flag: 5, 2, 9 puts 11 before 10 and 12. A zone of '2' sends its
    // server to the end whatever its flag. With '2' everywhere the order of the tables returns,
    // although the case before left 10, 12, 11 on show.
    struct Case {
        uint8_t zone[3], flag[3], full[3];
        uint16_t ping[3];
        int sortX; // the sort button pressed
        std::vector<int> want;
        int marker, marked;
    } cases[] = {
        {{'1', '1', '1'}, {5, 2, 9}, {0, 0, 0}, {0, 0, 0}, 80, {11, 10, 12}, 0, 11},
        {{'1', '2', '1'}, {5, 2, 9}, {0, 0, 0}, {0, 0, 0}, 80, {10, 12, 11}, 0, 10}, // "2" goes last
        {{'2', '2', '2'}, {5, 2, 9}, {0, 0, 0}, {0, 0, 0}, 80, {10, 11, 12}, 0, 10},
        {{'1', '1', '1'}, {0, 0, 0}, {70, 20, 50}, {0, 0, 0}, 188, {11, 12, 10}, 1, 11},
        {{'1', '1', '1'}, {0, 0, 0}, {0, 0, 0}, {40, 30, 30}, 296, {11, 12, 10}, 2, 11}, // ties: earlier first
    };
    for (const Case& c : cases) {
        // CApp points at these arrays, so refilling them gives the list new data; the click below
        // then sorts by it.
        for (int i = 0; i < 3; ++i) {
            zones[i] = c.zone[i];
            flags[i] = c.flag[i];
            fullness[i] = c.full[i];
            ping[i] = c.ping[i];
        }
        Click(c.sortX + 5, 200 - 40 + 5);
        EXPECT_EQ(order(), c.want) << c.sortX;
        EXPECT_EQ(shards->marked[c.marker], c.marked) << c.sortX;
    }
    // One ping for the list's whole life: sorting does not ping again.
    EXPECT_EQ(pings, 1);
    delete shards;
}

TEST_F(ChoiceTest, AShardListSelectsOrGoesBackWhenClosed)
{
    static std::vector<std::string> calls;
    calls.clear();
    ShardListLinks links;
    links.selectShard = [](int value, const char* name) { calls.push_back("select " + std::to_string(value) + " " + name); };
    links.backToMainMenu = [] { calls.push_back("main menu"); };
    links.showConnecting = [] { calls.push_back("connecting"); };
    SetShardListLinks(links);

    auto* shards = new CScrollChoiceGump(nullptr, kFrame, 0, 0, 320, 200, nullptr, 1, 0);
    // The server tables are empty here, so this is the only entry.
    shards->AddItem(12, "Gamma", 0);
    shards->AddGump(nullptr);
    Press(80, 10 + 3);
    Tick();
    EXPECT_FALSE(CGumpManager::IsLive(shards));
    // The shard is selected before the connecting window shows, and a list closed by a choice does
    // not go back to the main menu.
    EXPECT_EQ(calls, (std::vector<std::string>{"select 12 Gamma", "connecting"}));
    EXPECT_STREQ(CApp::shardName, "Gamma");
    Release(80, 13);

    calls.clear();
    shards = new CScrollChoiceGump(nullptr, kFrame, 0, 0, 320, 200, nullptr, 1, 0);
    shards->AddGump(nullptr);
    delete shards;
    EXPECT_EQ(calls, std::vector<std::string>{"main menu"});
}

TEST_F(ChoiceTest, APanelReportsThePressAndEveryChoose)
{
    auto* panel = new CPanelChoiceGump(10, 10, 100, 30, win, field, 0, 0);
    panel->entries.Add(7, "seven", 0);
    panel->entries.Add(8, "eight", 0);
    panel->AddGump(win);
    panel->Redraw();
    // The panel's rows start at its top, without the list's 10 pixel margin, so y 39 is the middle
    // of row 1, "eight".
    Press(40, 30 + 6 + 3);
    EXPECT_EQ(win->changed, std::vector<CGump*>{panel});
    Tick();
    EXPECT_EQ(win->changed, (std::vector<CGump*>{panel, field, panel}));
    EXPECT_EQ(field->number, 8);
    // Held on the panel it gets two ticks an update (under the pointer and
    // as the capture): it chooses again at every update.
    Tick();
    Tick();
    // Three reports so far, and two more (field, then panel) for both updates: 3 + 2 * 2 = 7.
    EXPECT_EQ(win->changed.size(), 7u);
    Release(40, 39);
    EXPECT_TRUE(CGumpManager::IsLive(panel));
}

} // namespace
