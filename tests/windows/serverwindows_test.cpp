// The windows a hostile server opens, by each road a packet takes to a new
// window: every one is taken where it is linked while its packet is handled
// and held to its kind's bound, its bound for one object and the byte budget
// all of them share (core/bounds.h), whichever handler made it.
#include "app/winmain.h"
#include "core/bounds.h"
#include "core/browser.h"
#include "gumps/bark.h"
#include "gumps/genericgump.h"
#include "gumps/serverwindows.h"
#include "support/gumpart_writer.h"
#include "support/bounds_fill.h"
#include "support/heap_use.h"
#include "support/net_app.h"
#include "support/report_capture.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_peer.h"
#include "support/unicode_fonts.h"
#include "windows/bboard.h"
#include "windows/paperdoll.h"
#include "windows/window_fixture.h"
#include "wire/packet.h"
#include "world/objects.h"
#include "world/objmgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using kstest::ServerPacket;

class ServerWindowsTest : public kstest::WindowWorld {
protected:
    static constexpr uint32_t kPack = 0x40000020;
    static constexpr uint32_t kFirstMobile = 0x00000100;
    static constexpr uint32_t kFirstItem = 0x40001000;
    static constexpr int kScreenArt = 5050; // as large as the screen
    static constexpr int kSmallArt = 60;    // the fixture's backpack

    void SetUp() override
    {
        WindowWorld::SetUp();
        RegisterPacketHandlers(); // every handler the program has
        EndBoundRuns();
        pack = new CContainerObj(kPack, kBag, 0);
        player->SetLayerItem(21, pack);
    }
    void buildMap(kstest::MapWriter& map) override
    {
        WindowWorld::buildMap(map);
        world.gumps.set(kScreenArt, kstest::GumpArtFromPixels(1024, 768, kstest::Filled(1024, 768, 0x4210, 0x2108)),
                        kstest::GumpExtra(1024, 768));
        world.gumps.set(2600, kstest::GumpArtFromPixels(20, 20, kstest::Filled(20, 20, 0x4210, 0x2108)),
                        kstest::GumpExtra(20, 20)); // a message box's corner
    }
    void TearDown() override
    {
        CGumpManager::CloseAllButGameView();
        player->SetLayerItem(21, nullptr);
        pack->Release();
        for (uint32_t serial : made)
            if (CObj* o = CObjectManager::FindObject(serial))
                o->Release();
        WindowWorld::TearDown();
    }
    void TearDownWired() override
    {
        EndBoundRuns();
        WindowWorld::TearDownWired();
    }

    // 0x78: a mobile beside the player; its serial is remembered for the end.
    ServerPacket Mobile(uint32_t serial)
    {
        made.push_back(serial);
        ServerPacket p(0x78);
        p.u32(serial).u16(400).u16(player->locX + 1).u16(player->locY).u8(0).u8(0).u16(0).u8(0).u8(1).u32(0);
        return p;
    }
    // 0x25: a bag into the player's backpack.
    static ServerPacket BagIntoPack(uint32_t serial)
    {
        return ServerPacket(0x25).u32(serial).u16(kBag).u8(0).u16(1).u16(10).u16(10).u32(kPack).u16(0);
    }
    // 0x1A: an item on the ground beside the player.
    ServerPacket Item(uint32_t serial, int art)
    {
        made.push_back(serial);
        return ServerPacket(0x1A).u32(serial).u16(static_cast<uint32_t>(art)).u16(player->locX).u16(player->locY + 1).u8(0);
    }
    static ServerPacket OpenWindow(uint32_t serial, int type)
    {
        return ServerPacket(0x24).u32(serial).u16(static_cast<uint32_t>(type));
    }
    static ServerPacket Dialog(uint32_t id, const std::string& layout, const std::vector<std::u16string>& lines = {},
                               int x = 0, int y = 0)
    {
        ServerPacket p(0xB0);
        p.u32(0x100).u32(id).u32(static_cast<uint32_t>(x)).u32(static_cast<uint32_t>(y));
        p.u16(static_cast<uint32_t>(layout.size())).raw({layout.begin(), layout.end()});
        p.u16(static_cast<uint32_t>(lines.size()));
        for (const std::u16string& l : lines) {
            p.u16(static_cast<uint32_t>(l.size()));
            for (char16_t c : l)
                p.u16(c);
        }
        return p;
    }
    // 0x71 action 2: the body of a message, without lines.
    static ServerPacket BoardMessage(uint32_t board, uint32_t message)
    {
        ServerPacket p(0x71);
        p.u8(2).u32(board).u32(message);
        for (const char* t : {"bren", "hello", "today"}) {
            p.u8(static_cast<uint32_t>(std::strlen(t) + 1));
            for (const char* c = t; *c; ++c)
                p.u8(static_cast<uint8_t>(*c));
            p.u8(0);
        }
        return p.u16(0).u16(0).u8(0).u8(0);
    }
    static bool IsStatus(CGump* g) { return g->IsStatusGump() != 0; }
    static bool IsContainer(CGump* g) { return g->IsContainerGump() != 0; }
    static bool IsDialog(CGump* g) { return g->IsGenericGump() != 0; }
    static bool IsBox(CGump* g) { return g->IsWaitingGump() != 0; }

    CContainerObj* pack = nullptr;
    std::vector<uint32_t> made;
};

// 0x24 type 8 naming the player, over and over: the search for an open
// window of the player finds the status window, so one stays open.
TEST_F(ServerWindowsTest, AStatusWindowOfThePlayerOpensOnceHoweverOftenItIsAsked)
{
    Flood(OpenWindow(player->serial, 8), 1);
    ASSERT_EQ(CountTopGumps(IsStatus), 1);
    CGump* first = TopGumps(IsStatus)[0];
    EXPECT_EQ(first->owner, player);
    Flood(OpenWindow(player->serial, 8), 200);
    EXPECT_EQ(CountTopGumps(IsStatus), 1);
    EXPECT_EQ(TopGumps(IsStatus)[0], first);
}

// 0xA5 with no browser opener on PATH: one "Web browser not found!" box,
// however many addresses the server sends.
TEST_F(ServerWindowsTest, AnAddressWithoutABrowserShowsOneBoxHoweverOftenItIsSent)
{
    kstest::TempDir empty;
    kstest::ScopedEnv path("PATH", empty.path().string());
    kstest::ReportCapture reports;
    ServerPacket url(0xA5);
    url.text("http://example.com/");
    Flood(url, 300);
    EXPECT_EQ(CountTopGumps(IsBox), 1);
    EXPECT_EQ(reports.count(KSReport::Message, "ShowMessageGump: Web browser not found!"), 1);
    EXPECT_EQ(reports.count(KSReport::Warning, "more than 1 browser failure boxes; new ones are refused"), 1);

    // Closed, the next failure shows its box again.
    delete TopGumps(IsBox)[0];
    Flood(url, 1);
    EXPECT_EQ(CountTopGumps(IsBox), 1);
}

// An opener that starts but opens nothing gives its verdict in the frame:
// that box is the server's too, and one stays open.
TEST_F(ServerWindowsTest, OpenersThatFailLaterShowOneBoxBetweenThem)
{
    kstest::TempDir bin;
    const std::filesystem::path opener = bin.path() / "xdg-open";
    bin.write("xdg-open", "#!/bin/sh\nexit 3\n");
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    kstest::ScopedEnv path("PATH", bin.path().string() + ":/bin:/usr/bin");
    ServerPacket url(0xA5);
    url.text("http://example.com/");
    for (int n = 0; n < 4; ++n) {
        Flood(url, 1);
        // The frame gives the verdict (CheckBrowserOpeners), once the opener ended.
        for (int i = 0; i < 500 && BrowserOpenersWaiting() > 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            CheckBrowserOpeners();
        }
        ASSERT_EQ(BrowserOpenersWaiting(), 0u);
        ASSERT_EQ(CountTopGumps(IsBox), 1) << n;
        EXPECT_TRUE(ServerWindows::Holds(TopGumps(IsBox)[0]));
    }
}

// Bags put into the backpack, each opened with a screen-sized art: the
// windows stay within the byte budget, the oldest going first, and the
// memory stays flat.
TEST_F(ServerWindowsTest, ScreenSizedContainerWindowsStayWithinTheByteBudget)
{
    kstest::ReportCapture reports;
    auto openBags = [&](uint32_t from, uint32_t to) {
        std::vector<ServerPacket> packets;
        for (uint32_t s = from; s < to; ++s) {
            packets.push_back(BagIntoPack(kFirstItem + s));
            packets.push_back(OpenWindow(kFirstItem + s, kScreenArt));
        }
        Flood(packets);
    };
    openBags(0, 1);
    ASSERT_EQ(CountTopGumps(IsContainer), 1);
    const long long one = TopGumps(IsContainer)[0]->HeldBytes();
    ASSERT_GT(one, 1024LL * 768 * 2);
    const int fit = static_cast<int>(bounds::kServerWindowBytes / one);
    ASSERT_LT(fit, bounds::kContainers.most) << "the budget binds before the count";
    openBags(1, static_cast<uint32_t>(fit) + 10);
    const size_t atBound = kstest::HeapInUse();
    openBags(static_cast<uint32_t>(fit) + 10, static_cast<uint32_t>(fit) + 40);
    EXPECT_LE(ServerWindows::Bytes(), bounds::kServerWindowBytes);
    EXPECT_EQ(CountTopGumps(IsContainer), fit);
    EXPECT_LT(kstest::HeapInUse(), atBound + 512 * 1024);
    // The newest are open, the first gone.
    auto* newest = static_cast<CContainerObj*>(CObjectManager::FindObject(kFirstItem + fit + 39));
    auto* first = static_cast<CContainerObj*>(CObjectManager::FindObject(kFirstItem));
    ASSERT_TRUE(newest && first);
    EXPECT_NE(newest->containerWindow, nullptr);
    EXPECT_EQ(first->containerWindow, nullptr);
    EXPECT_EQ(reports.count(KSReport::Warning, "bytes of windows a server opened; the oldest ones go"), 1);
}

// Small containers: the kind's own figure holds.
TEST_F(ServerWindowsTest, ContainerWindowsPastTheirFigureCloseTheOldest)
{
    kstest::ReportCapture reports;
    const int n = bounds::kContainers.most + 5;
    std::vector<ServerPacket> packets;
    for (int s = 0; s < n; ++s) {
        packets.push_back(BagIntoPack(kFirstItem + static_cast<uint32_t>(s)));
        packets.push_back(OpenWindow(kFirstItem + static_cast<uint32_t>(s), kSmallArt));
    }
    Flood(packets);
    EXPECT_EQ(CountTopGumps(IsContainer), bounds::kContainers.most);
    EXPECT_EQ(ServerWindows::Open(bounds::kContainers), bounds::kContainers.most);
    for (int s = 0; s < n; ++s) {
        auto* bag = static_cast<CContainerObj*>(CObjectManager::FindObject(kFirstItem + static_cast<uint32_t>(s)));
        ASSERT_NE(bag, nullptr);
        EXPECT_EQ(bag->containerWindow != nullptr, s >= 5) << s;
    }
    EXPECT_EQ(reports.count(KSReport::Warning, "more than 96 container windows; the oldest ones go"), 1);
}

// Dialogs of 2,000 texts naming one line of 16,000 characters: the dialog
// keeps the line once, and what it keeps counts in its bytes.
TEST_F(ServerWindowsTest, ADialogKeepsALineOnceHoweverManyTextsShowIt)
{
    const kstest::TestUnicodeFonts fonts;
    std::string layout;
    for (int i = 0; i < 2000; ++i)
        layout += "{text 0 " + std::to_string(i % 50) + " 0 0}";
    const std::u16string line(16000, u'a');
    const ServerPacket dialog = Dialog(1, layout, {line});
    ASSERT_LT(dialog.bytes().size(), 65536u);
    const size_t before = kstest::HeapInUse();
    Flood({dialog});
    ASSERT_EQ(CountTopGumps(IsDialog), 1);
    auto* d = static_cast<GenericGump*>(TopGumps(IsDialog)[0]);
    ASSERT_EQ(d->Elements().size(), 2000u);
    EXPECT_EQ(&d->Elements()[0]->Text(), &d->Elements()[1999]->Text()) << "one line, shared";
    const long long lineBytes = static_cast<long long>(line.size() * sizeof(char16_t));
    EXPECT_GT(d->HeldBytes(), lineBytes);
    EXPECT_LT(d->HeldBytes(), lineBytes + 16LL * 1024 * 1024) << "the bitmap and the elements, not 2,000 copies";
    EXPECT_LT(kstest::HeapInUse(), before + 24 * 1024 * 1024);
    EXPECT_GE(ServerWindows::Bytes(), d->HeldBytes());
}

// A line of 512 empty tags: an HTML box makes a run of each.
std::u16string EmptyTags()
{
    std::u16string tags;
    for (int i = 0; i < 512; ++i)
        tags += u"<>";
    return tags;
}

// A dialog's bytes are what it really holds: its HTML boxes' runs of empty
// tags (a run for every tag), and boxes with scroll bars, more of them than
// the dialog's box pixels allow, each with its scroll bar and its document.
// Not a figure made of the text's length.
TEST_F(ServerWindowsTest, ADialogsBytesAreWhatItsHtmlBoxesHold)
{
    const kstest::TestUnicodeFonts fonts;
    const struct {
        const char* what;
        int boxes;
        const char* box;
        std::u16string line;
        long long atLeast; // the heap's growth, at least
    } cases[] = {
        {"empty tags", 200, "{htmlgump 0 0 20 20 0 0 0}", EmptyTags(), 200LL * 512 * 32},
        {"scrolled boxes", 400, "{htmlgump 0 0 200 100 0 0 1}", kstest::GlyphlessText(4000), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string layout;
        for (int i = 0; i < c.boxes; ++i)
            layout += c.box;
        const ServerPacket dialog = Dialog(1, layout, {c.line});
        const size_t before = kstest::HeapInUse();
        Flood({dialog});
        const long long grew = static_cast<long long>(kstest::HeapInUse()) - static_cast<long long>(before);
        ASSERT_EQ(CountTopGumps(IsDialog), 1);
        const long long held = TopGumps(IsDialog)[0]->HeldBytes();
        EXPECT_GT(grew, c.atLeast);
        EXPECT_GE(held, grew * 9 / 10);
        EXPECT_LE(held, grew * 11 / 10);
        EXPECT_EQ(ServerWindows::Bytes(), held);
        for (CGump* g : TopGumps(IsDialog))
            delete g;
    }
}

// Dialogs whose bitmaps alone fit the byte budget, and whose HTML boxes'
// runs take them past it: the budget closes the oldest, by what they really
// hold.
TEST_F(ServerWindowsTest, TheByteBudgetClosesDialogsByWhatTheyReallyHold)
{
    const kstest::TestUnicodeFonts fonts;
    kstest::ReportCapture reports;
    std::string layout = "{htmlgump 0 0 1225 1225 0 0 0}"; // 3 MB of bitmap
    for (int i = 0; i < 12; ++i)
        layout += "{htmlgump 0 0 8 8 0 0 0}";
    std::vector<ServerPacket> dialogs;
    const int n = bounds::kDialogs.most;
    for (uint32_t id = 1; id <= static_cast<uint32_t>(n); ++id)
        dialogs.push_back(Dialog(id, layout, {EmptyTags()}));
    const size_t before = kstest::HeapInUse();
    Flood(dialogs);
    const long long grew = static_cast<long long>(kstest::HeapInUse()) - static_cast<long long>(before);
    EXPECT_LE(ServerWindows::Bytes(), bounds::kServerWindowBytes);
    const auto open = TopGumps(IsDialog);
    EXPECT_LT(static_cast<int>(open.size()), n) << "the budget, not the dialogs' figure, closed some";
    ASSERT_FALSE(open.empty());
    EXPECT_EQ(static_cast<GenericGump*>(open.front())->gumpId, static_cast<uint32_t>(n)) << "the newest stays";
    EXPECT_LT(grew, bounds::kServerWindowBytes + 8LL * 1024 * 1024);
    EXPECT_EQ(reports.count(KSReport::Warning, "bytes of windows a server opened; the oldest ones go"), 1);
}

// Lines a server adds to an open board, a packet each: what each line holds
// counts in the board's bytes, and in the budget, as its packet is handled.
TEST_F(ServerWindowsTest, WhatALaterPacketAddsToAnOpenWindowCountsAtOnce)
{
    const uint32_t board = kFirstItem;
    constexpr uint32_t kLines = 200;
    std::vector<ServerPacket> setup{BagIntoPack(board)};
    for (uint32_t m = 1; m <= kLines; ++m)
        setup.push_back(ServerPacket(0x25).u32(board + m).u16(kGem).u8(0).u16(1).u16(10).u16(10).u32(board).u16(0));
    setup.push_back(ServerPacket(0x71).u8(0).u32(board).field("notes", 30));
    Flood(setup);
    const auto boards = TopGumps([](CGump* g) { return g->IsBBGump() != 0; });
    ASSERT_EQ(boards.size(), 1u);
    std::vector<ServerPacket> lines;
    for (uint32_t m = 1; m <= kLines; ++m) {
        ServerPacket p(0x71);
        p.u8(1).u32(board).u32(board + m).u32(0);
        for (const std::string& t : {std::string("bren"), std::string(200, 's'), std::string("today")}) {
            p.u8(static_cast<uint32_t>(t.size() + 1));
            for (char c : t)
                p.u8(static_cast<uint8_t>(c));
            p.u8(0);
        }
        lines.push_back(p);
    }
    const long long held = boards[0]->HeldBytes(), budget = ServerWindows::Bytes();
    const size_t before = kstest::HeapInUse();
    Flood(lines);
    const long long grew = static_cast<long long>(kstest::HeapInUse()) - static_cast<long long>(before);
    ASSERT_EQ(static_cast<CBBGump*>(boards[0])->lines.size(), kLines);
    ASSERT_GT(grew, static_cast<long long>(kLines) * 200);
    EXPECT_GE(boards[0]->HeldBytes() - held, grew * 9 / 10);
    EXPECT_LE(boards[0]->HeldBytes() - held, grew * 11 / 10);
    EXPECT_EQ(ServerWindows::Bytes() - budget, boards[0]->HeldBytes() - held);
}

// A dialog raised by the player is the last to go: the least recently
// raised goes first.
TEST_F(ServerWindowsTest, TheLeastRecentlyRaisedDialogGoesFirst)
{
    std::vector<ServerPacket> dialogs{Dialog(1, "{gumppic 0 0 60}", {}, 300, 300)};
    for (uint32_t id = 2; id <= static_cast<uint32_t>(bounds::kDialogs.most); ++id)
        dialogs.push_back(Dialog(id, "{gumppic 0 0 60}"));
    Flood(dialogs);
    ASSERT_EQ(CountTopGumps(IsDialog), bounds::kDialogs.most);
    Move(310, 310);
    Press(310, 310); // raises the first dialog
    Release(310, 310);
    Flood({Dialog(100, "{gumppic 0 0 60}")});
    std::vector<uint32_t> ids;
    for (CGump* g : TopGumps(IsDialog))
        ids.push_back(static_cast<GenericGump*>(g)->gumpId);
    EXPECT_EQ(static_cast<int>(ids.size()), bounds::kDialogs.most);
    EXPECT_NE(std::find(ids.begin(), ids.end(), 1u), ids.end()) << "raised, it stays";
    EXPECT_EQ(std::find(ids.begin(), ids.end(), 2u), ids.end()) << "the least recently raised went";
}

// A hue picker answers when it closes: the byte budget never takes one, so
// no answer goes out for the player.
TEST_F(ServerWindowsTest, TheByteBudgetTakesNoWindowThatAnswersWhenItCloses)
{
    Flood({ServerPacket(0x95).u32(0x40000077).u16(0).u16(0)});
    ASSERT_EQ(CountTopGumps([](CGump* g) { return g->IsHueGump() != 0; }), 1);
    ClearSent();
    std::vector<ServerPacket> dialogs;
    for (uint32_t id = 1; id <= 20; ++id)
        dialogs.push_back(Dialog(id, "{gumppic 2048 2048 65535}"));
    Flood(dialogs);
    EXPECT_LE(ServerWindows::Bytes(), bounds::kServerWindowBytes);
    EXPECT_LT(CountTopGumps(IsDialog), 20) << "the budget took dialogs";
    EXPECT_EQ(CountTopGumps([](CGump* g) { return g->IsHueGump() != 0; }), 1);
    EXPECT_TRUE(SentPackets().empty()) << "neither the picker nor a dialog answered";
}

// Paperdolls of many mobiles: the newest stay, at most the figure of them.
TEST_F(ServerWindowsTest, PaperdollsOfManyMobilesKeepOnlyTheNewest)
{
    const int n = bounds::kPaperdolls.most + 6;
    std::vector<ServerPacket> packets;
    for (int i = 0; i < n; ++i) {
        packets.push_back(Mobile(kFirstMobile + static_cast<uint32_t>(i)));
        packets.push_back(ServerPacket(0x88).u32(kFirstMobile + static_cast<uint32_t>(i)).field("m", 60).u8(0));
    }
    Flood(packets);
    const auto dolls = TopGumps([](CGump* g) { return g->IsPaperdollGump() != 0; });
    ASSERT_EQ(static_cast<int>(dolls.size()), bounds::kPaperdolls.most);
    EXPECT_EQ(dolls.front()->owner, CObjectManager::FindObject(kFirstMobile + static_cast<uint32_t>(n - 1)));
    for (CGump* g : dolls)
        EXPECT_NE(g->owner, CObjectManager::FindObject(kFirstMobile)) << "the first went";
}

// Lines of ever new speakers: each shows a bubble, but no more than the
// bubbles' figure stay, the oldest going first.
TEST_F(ServerWindowsTest, SpeechOfEverNewSpeakersKeepsTheBubblesBounded)
{
    const int n = bounds::kSpeechBubbles.most + 20;
    std::vector<ServerPacket> packets;
    for (int i = 0; i < n; ++i) {
        const uint32_t serial = kFirstMobile + static_cast<uint32_t>(i);
        packets.push_back(Mobile(serial));
        packets.push_back(ServerPacket(0x1C).u32(serial).u16(400).u8(0).u16(33).u16(3).field("m", 30).text("hail"));
    }
    Flood(packets);
    const auto bubbles = TopGumps([](CGump* g) { return g->IsBarkGump() != 0; });
    EXPECT_EQ(static_cast<int>(bubbles.size()), bounds::kSpeechBubbles.most);
    auto saysOne = [&](uint32_t serial) {
        const CObj* speaker = CObjectManager::FindObject(serial);
        return std::any_of(bubbles.begin(), bubbles.end(),
                           [&](CGump* g) { return static_cast<CBarkGump*>(g)->speaker == speaker; });
    };
    EXPECT_TRUE(saysOne(kFirstMobile + static_cast<uint32_t>(n - 1))) << "the newest stays";
    EXPECT_FALSE(saysOne(kFirstMobile)) << "the first went";
}

// Party member lists of ever new members: a status bar for each member
// listed, but no more than the status windows' figure.
TEST_F(ServerWindowsTest, PartyListsOfEverNewMembersKeepTheStatusWindowsBounded)
{
    std::vector<ServerPacket> packets;
    const int lists = bounds::kStatusWindows.most / 10 + 2;
    for (int i = 0; i < lists * 10; ++i)
        packets.push_back(Mobile(kFirstMobile + static_cast<uint32_t>(i)));
    for (int l = 0; l < lists; ++l) {
        ServerPacket list(0xBF);
        list.u16(6).u8(1).u8(10);
        for (int k = 0; k < 10; ++k)
            list.u32(kFirstMobile + static_cast<uint32_t>(l * 10 + k));
        packets.push_back(list);
    }
    Flood(packets);
    EXPECT_EQ(CountTopGumps(IsStatus), bounds::kStatusWindows.most);
    for (CGump* g : TopGumps(IsStatus))
        EXPECT_NE(g->owner, CObjectManager::FindObject(kFirstMobile)) << "the first member's bar went";
}

// Message windows of one object whose window slots other windows hold
// already (a mobile with its paperdoll and status bar), over and over: they
// do not pile up on it.
TEST_F(ServerWindowsTest, BoardMessagesOfOneObjectDoNotPileUp)
{
    Flood({Mobile(kFirstMobile), ServerPacket(0x88).u32(kFirstMobile).field("m", 60).u8(0),
           OpenWindow(kFirstMobile, 8)});
    ASSERT_EQ(CountTopGumps(IsStatus), 1);
    Flood(BoardMessage(0x40000501, kFirstMobile), 30);
    EXPECT_LE(CountTopGumps([](CGump* g) { return g->IsBBMsgGump() != 0; }), bounds::kBoardMessageWindows.perObject);
}

// A handler that opens a paperdoll for each packet without asking for the
// mobile's open one: the figure for one object holds, the newest staying,
// while the paperdolls of other mobiles stay open beside it.
TEST_F(ServerWindowsTest, WindowsOfOneObjectStopAtTheirFigureForIt)
{
    kstest::ReportCapture reports;
    std::vector<ServerPacket> mobiles;
    for (uint32_t m = 0; m < 4; ++m)
        mobiles.push_back(Mobile(kFirstMobile + m));
    Flood(mobiles);
    RegisterPacketHandler(0x88, [](ReceivedPacket& packet) {
        int off = 0;
        uint32_t serial = 0;
        PacketGetLong(packet, &off, &serial);
        if (CObj* o = CObjectManager::FindObject(serial); o && o->IsMobile())
            (new CPaperdollGump(0, 0, static_cast<CMobile*>(o), nullptr, 0))->AddGump(nullptr);
    });
    auto paperdoll = [](uint32_t serial) { return ServerPacket(0x88).u32(serial).field("m", 60).u8(0); };
    Flood({paperdoll(kFirstMobile + 1), paperdoll(kFirstMobile + 2), paperdoll(kFirstMobile + 3)});
    std::vector<ServerPacket> again(30, paperdoll(kFirstMobile));
    Flood(again);
    const auto dolls = TopGumps([](CGump* g) { return g->IsPaperdollGump() != 0; });
    ASSERT_EQ(dolls.size(), 4u);
    EXPECT_EQ(dolls[0]->owner, CObjectManager::FindObject(kFirstMobile)) << "the newest stays";
    EXPECT_EQ(reports.count(KSReport::Warning, "more than 1 paperdolls for one object; the oldest ones go"), 1);
}

// A kind without a row of its own (an additional skills window, 0x3A type
// 1, made for each packet) has the default figure.
TEST_F(ServerWindowsTest, AKindWithoutARowHasTheDefaultFigure)
{
    kstest::ReportCapture reports;
    Flood(ServerPacket(0x3A).u8(1).u16(0), bounds::kOtherWindows.most + 20);
    auto isSkills = [](CGump* g) { return g->IsSkillGump() != 0; };
    EXPECT_EQ(CountTopGumps(isSkills), bounds::kOtherWindows.most);
    EXPECT_EQ(ServerWindows::KindOf(TopGumps(isSkills)[0]), &bounds::kOtherWindows);
    EXPECT_EQ(reports.count(KSReport::Warning, "more than 16 windows of one kind (CSkillGump); the oldest ones go"), 1);
}

// Every window a packet opens, by whichever road its handler takes, is the
// server's and counts in a kind, or is none of the server's windows (the
// bubbles, effects and the like have bounds of their own).
TEST_F(ServerWindowsTest, EveryWindowAPacketOpensIsTakenWithItsKind)
{
    const kstest::TestUnicodeFonts fonts;
    kstest::TempDir install; // the tip saves its number
    kstest::UseEmptyInstall(install);
    constexpr uint32_t kBook = 0x40000601, kBoard = 0x40000603, kMessage = 0x40000604;
    constexpr uint32_t kBookArt = 0x0FEF;
    Flood({Mobile(kFirstMobile), Mobile(kFirstMobile + 1), BagIntoPack(kFirstItem), Item(kBook, kBookArt),
           Item(kMessage, kGem)});
    Flood({ServerPacket(0x25).u32(kBoard).u16(kBag).u8(0).u16(1).u16(20).u16(20).u32(kPack).u16(0)});
    std::string sign = "for sale";
    ServerPacket menu(0x7C);
    menu.u32(kFirstMobile).u16(1).u8(4).raw({'m', 'e', 'n', 'u'}).u8(1).u16(kGem).u16(0).u8(3).raw({'g', 'e', 'm'});
    ServerPacket textMenu(0x7C);
    textMenu.u32(kFirstMobile).u16(2).u8(4).raw({'m', 'e', 'n', 'u'}).u8(1).u16(0).u16(0).u8(3).raw({'o', 'n', 'e'});
    ServerPacket query(0xAB);
    query.u32(kFirstMobile).u16(1).u16(5).text("name").u8(1).u8(1).u32(20).u16(4).text("bob");
    ServerPacket tip(0xA6);
    tip.u8(0).u32(7).u16(9).raw({'a', ' ', 't', 'i', 'p', ' ', 'h', 'e', 'r'});
    ServerPacket party(0xBF);
    party.u16(6).u8(1).u8(2).u32(player->serial).u32(kFirstMobile);
    ServerPacket board(0x71);
    board.u8(0).u32(kBoard).field("notes", 30);
    ServerPacket signPacket(0x8B);
    signPacket.u32(kFirstItem).u16(2140).u16(static_cast<uint32_t>(sign.size() + 1)).text(sign).u16(0).text("x");
    ServerPacket book(0x93);
    book.u32(kBook).u8(1).u8(1).u16(2).field("title", 60).field("me", 30);

    struct Road {
        const char* name;
        ServerPacket packet;
    };
    const std::vector<Road> roads = {
        {"0x24 container", OpenWindow(kFirstItem, kSmallArt)},
        {"0x24 plain art", OpenWindow(0xFFFFFFFF, kSmallArt)},
        {"0x24 status", OpenWindow(player->serial, 8)},
        {"0x24 paperdoll", OpenWindow(kFirstMobile + 1, 10)},
        {"0x88 paperdoll", ServerPacket(0x88).u32(kFirstMobile).field("m", 60).u8(0)},
        {"0x93 book", book},
        {"0x71 board", board},
        {"0x71 message", BoardMessage(kBoard, kMessage)},
        {"0x8B sign", signPacket},
        {"0xB0 dialog", Dialog(5, "{gumppic 0 0 60}")},
        {"0x7B box", ServerPacket(0x7B).u8(1)},
        {"0x95 hue picker", ServerPacket(0x95).u32(0x40000078).u16(0).u16(0)},
        {"0x7C picture menu", menu},
        {"0x7C text menu", textMenu},
        {"0xAB query", query},
        {"0xA6 tip", tip},
        {"0xBF party list", party},
        {"0x3A other skills", ServerPacket(0x3A).u8(1).u16(0)},
        {"0xAA combatant bar", ServerPacket(0xAA).u32(kFirstMobile + 1)},
    };
    for (const Road& road : roads) {
        std::vector<GumpRef<>> before;
        for (CGump* g = CGumpManager::gumpList; g; g = g->next)
            before.emplace_back(g);
        Flood({road.packet});
        int held = 0;
        for (CGump* g = CGumpManager::gumpList; g; g = g->next) {
            bool old = false;
            for (const GumpRef<>& b : before)
                old = old || b.Is(g);
            if (old)
                continue;
            const bool serverWindow = ServerWindows::KindOf(g) != nullptr;
            EXPECT_EQ(ServerWindows::Holds(g), serverWindow) << road.name << ": " << g->name;
            held += serverWindow ? 1 : 0;
        }
        EXPECT_GT(held, 0) << road.name << " opened no window: the test does not reach its road";
        // Modal windows keep the pointer: closed before the next road.
        if (CGump* modal = CGumpManager::GetModalGump())
            delete modal;
    }
}

} // namespace
