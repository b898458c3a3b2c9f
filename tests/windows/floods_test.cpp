// What a hostile server's floods leave the client holding. Each flood comes
// on the game stream through the receive path to the program's packet
// handlers and goes past its bound (core/bounds.h): the windows it opens and
// the memory they hold stay flat, the tally writes one line and then the
// count, and the client still answers the server.
#include "app/winmain.h"
#include "core/bounds.h"
#include "gumps/genericgump.h"
#include "gumps/serverwindows.h"
#include "gumps/huegump.h"
#include "gumps/msgbox.h"
#include "render/rle.h"
#include "support/art_writer.h"
#include "support/gumpart_writer.h"
#include "support/heap_use.h"
#include "support/report_capture.h"
#include "support/temp_cwd.h"
#include "support/test_peer.h"
#include "windows/course.h"
#include "windows/window_fixture.h"
#include "world/objects.h"
#include "world/objmgr.h"
#include "world/tiledata.h"
#include "world/walk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <typeinfo>

namespace {

using kstest::ServerPacket;

constexpr int kMapItemArt = 204;
constexpr int kMapArt = 5030;

bool IsBox(CGump* g) { return g->IsWaitingGump() != 0; }
bool IsDialog(CGump* g) { return g->IsGenericGump() != 0; }
bool IsPicker(CGump* g) { return g->IsHueGump() != 0; }
bool IsPlain(CGump* g) { return typeid(*g) == typeid(CGump); }
bool IsCourse(CGump* g) { return g->IsCourseGump() != 0; }

class FloodTest : public kstest::WindowWorld {
protected:
    void buildMap(kstest::MapWriter& map) override
    {
        WindowWorld::buildMap(map);
        world.tiles.item(kMapItemArt, {TileFlag::MapItem, 1, 0, 0, 0, 0, 0, 1, "map"});
        world.art.set(kFirstItemArt + kMapItemArt, kstest::ItemArtFromPixels(8, 8, kstest::Filled(8, 8, 0x294A, 0x1084)));
        Gump(kMapArt, 60, 40);
        Gump(2310, 260, 170); // the hue picker
        Gump(2600, 20, 20);   // a message box's corner
    }
    void Gump(int art, int w, int h)
    {
        world.gumps.set(art, kstest::GumpArtFromPixels(w, h, kstest::Filled(w, h, 0x4210, 0x2108)),
                        kstest::GumpExtra(w, h));
    }
    void SetUp() override
    {
        WindowWorld::SetUp();
        RegisterPacketHandlers(); // every handler the program has
        EndBoundRuns();
    }
    void TearDownWired() override
    {
        EndBoundRuns();
        WindowWorld::TearDownWired();
    }
    // An acknowledgement of a step never asked for: the client answers with
    // its resync request (0x22).
    bool AnswersWalkAck()
    {
        ClearSent();
        Walker::resyncSent = 0;
        Receive(ServerPacket(0x22).u8(0xEE).u8(1));
        for (const Bytes& p : SentPackets())
            if (!p.empty() && p[0] == 0x22)
                return true;
        return false;
    }
    static Bytes Dialog(uint32_t id, const std::string& layout)
    {
        ServerPacket p(0xB0);
        p.u32(0x100).u32(id).u32(0).u32(0).u16(static_cast<uint32_t>(layout.size()));
        p.raw({layout.begin(), layout.end()});
        p.u16(0);
        return p.bytes();
    }
};

// 3,000 "not sequencing!" boxes: eight open, the rest refused in one line.
TEST_F(FloodTest, SequenceBoxesStopAtTheirBoundAndTheClientStillAnswers)
{
    kstest::ReportCapture reports;
    const Bytes notSequencing = {0x7B, 0x01};
    Flood(notSequencing, bounds::kMessageBoxes.most + 2);
    EXPECT_EQ(CountTopGumps(IsBox), bounds::kMessageBoxes.most);
    const size_t atBound = kstest::HeapInUse();
    Flood(notSequencing, 3000);
    EXPECT_EQ(CountTopGumps(IsBox), bounds::kMessageBoxes.most);
    EXPECT_LT(kstest::HeapInUse(), atBound + 64 * 1024);
    EXPECT_EQ(reports.count(KSReport::Warning, "more than 8 message boxes; new ones are refused"), 1);
    EXPECT_EQ(reports.count(KSReport::Message, "ShowMessageGump: not sequencing!"), bounds::kMessageBoxes.most);
    EXPECT_TRUE(AnswersWalkAck());

    // With one box closed the next packet opens one again, and the run's count follows.
    delete TopGumps(IsBox).back();
    Flood(notSequencing, 1);
    EXPECT_EQ(CountTopGumps(IsBox), bounds::kMessageBoxes.most);
    EXPECT_EQ(reports.count(KSReport::Warning, "3002 message boxes were refused at the bound of 8"), 1);
}

// Empty container contents that are too short to hold their count, three
// bytes each and a report line each: the report file fills up to its bound
// and no further, its last line counts what was left out, and the client
// still answers.
TEST_F(FloodTest, ReportsOfAFloodStopAtTheReportFilesBound)
{
    kstest::TempCwd cwd;
    KSReport::resetForTesting();
    KSReport::start();
    auto file = [&] {
        for (const auto& e : std::filesystem::directory_iterator(cwd.path()))
            if (e.path().extension() == ".log")
                return e.path();
        return std::filesystem::path();
    };
    const Bytes empty = {0x3C, 0x00, 0x03};
    const auto started = std::filesystem::file_size(file());
    Flood(empty, 1);
    const auto line = std::filesystem::file_size(file()) - started;
    ASSERT_GT(line, 40u) << "each packet writes a line";
    Flood(empty, static_cast<int>(KSReport::kFileBytes / static_cast<long long>(line)) + 1000);
    EXPECT_LE(static_cast<long long>(std::filesystem::file_size(file())), KSReport::kFileBytes);
    EXPECT_TRUE(AnswersWalkAck());
    const std::filesystem::path path = file();
    KSReport::stop();
    EXPECT_LE(static_cast<long long>(std::filesystem::file_size(path)), KSReport::kFileBytes);
    std::ifstream in(path);
    std::string text, last;
    while (std::getline(in, text))
        last = text;
    EXPECT_NE(last.find("lines ("), std::string::npos) << last;
    EXPECT_NE(last.find("bytes) were left out of this file."), std::string::npos) << last;
    KSReport::resetForTesting();
}

// Dialogs with ids counting up: the newest stay open, at most the bound of
// them, and the oldest go without a reply.
TEST_F(FloodTest, DialogsBeyondTheirBoundCloseTheOldestWithoutAReply)
{
    kstest::ReportCapture reports;
    std::vector<Bytes> dialogs;
    for (uint32_t id = 1; id <= 100; ++id)
        dialogs.push_back(Dialog(id, "{gumppic 0 0 60}{button 10 10 60 60 1 0 1}"));
    ClearSent();
    Flood(dialogs);
    EXPECT_EQ(CountTopGumps(IsDialog), bounds::kDialogs.most);
    uint32_t lowest = 0xFFFFFFFF;
    for (CGump* g = CGumpManager::gumpList; g; g = g->next)
        if (IsDialog(g))
            lowest = std::min(lowest, static_cast<GenericGump*>(g)->gumpId);
    EXPECT_EQ(lowest, 100u - bounds::kDialogs.most + 1);
    EXPECT_TRUE(SentPackets().empty()) << "a dialog that had to go answers nothing";
    EXPECT_EQ(reports.count(KSReport::Warning, "more than 32 dialogs; the oldest ones go"), 1);
    EXPECT_TRUE(AnswersWalkAck());
}

// Dialogs of a full 2048 x 2048 bitmap each (8 MB): the bytes all the
// server's windows hold stay within their budget, and so does the memory.
TEST_F(FloodTest, FullSizeDialogsHoldNoMoreThanTheWindowBudget)
{
    kstest::ReportCapture reports;
    const std::string huge = "{gumppic 2048 2048 65535}";
    Flood({Dialog(1, huge)});
    ASSERT_EQ(CountTopGumps(IsDialog), 1);
    const long long one = TopGumps(IsDialog).back()->HeldBytes();
    ASSERT_GT(one, 2LL * 2048 * 2048);
    const int fit = static_cast<int>(bounds::kServerWindowBytes / one);
    for (uint32_t id = 2; id <= static_cast<uint32_t>(fit) + 1; ++id)
        Flood({Dialog(id, huge)});
    const size_t atBound = kstest::HeapInUse();
    for (uint32_t id = fit + 2; id <= static_cast<uint32_t>(fit) + 8; ++id)
        Flood({Dialog(id, huge)});
    EXPECT_LE(ServerWindows::Bytes(), bounds::kServerWindowBytes);
    EXPECT_EQ(CountTopGumps(IsDialog), fit);
    EXPECT_LT(kstest::HeapInUse(), atBound + 1024 * 1024);
    EXPECT_EQ(reports.count(KSReport::Warning, "bytes of windows a server opened; the oldest ones go"), 1);
    EXPECT_TRUE(AnswersWalkAck());
}

// Pictures without a size, each a row lower: the bitmap is made once at its
// final size (bench/dialog_bench.cpp holds its cost to its pixels) and the
// dialog shows what the layout places.
TEST_F(FloodTest, ADialogOfManySizelessPicturesHasTheSizeOfTheirUnion)
{
    std::string stairs;
    for (int i = 1; i <= 300; ++i)
        stairs += "{gumppic 2048 " + std::to_string(i) + " 65535}";
    stairs += "{gumppic 5 7 " + std::to_string(kMapArt) + "}";
    Flood({Dialog(7, stairs)});
    ASSERT_EQ(CountTopGumps(IsDialog), 1);
    auto* dialog = static_cast<GenericGump*>(TopGumps(IsDialog).back());
    EXPECT_EQ(dialog->width, 2048);
    EXPECT_EQ(dialog->height, 300);
    WindowBitmap* bmp = dialog->CurrentBitmap();
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(WindowBitmapPixels(bmp)[7 * 2048 + 5], 0x2108);       // the art's border
    EXPECT_EQ(WindowBitmapPixels(bmp)[8 * 2048 + 6], 0x4210);       // and its inside
    EXPECT_EQ(WindowBitmapPixels(bmp)[299 * 2048 + 2047], 0);       // nothing else
    EXPECT_TRUE(AnswersWalkAck());
}

// Hue pickers for ever new serials: a few open; each answers when it closes,
// so the new ones are refused rather than an old one answered for the player.
TEST_F(FloodTest, HuePickersForNewSerialsStopAtTheirBound)
{
    kstest::ReportCapture reports;
    std::vector<Bytes> pickers;
    for (uint32_t serial = 1; serial <= 200; ++serial)
        pickers.push_back(ServerPacket(0x95).u32(0x40000000 | serial).u16(0).u16(0).bytes());
    ClearSent();
    Flood(pickers);
    EXPECT_EQ(CountTopGumps(IsPicker), bounds::kServerHuePickers.most);
    EXPECT_TRUE(SentPackets().empty());
    EXPECT_EQ(reports.count(KSReport::Warning, "more than 8 hue pickers; new ones are refused"), 1);
    EXPECT_TRUE(AnswersWalkAck());
}

// Plain art windows for no object: the newest stay, the oldest go.
TEST_F(FloodTest, PlainArtWindowsForNoObjectKeepOnlyTheNewest)
{
    kstest::ReportCapture reports;
    const Bytes plain = ServerPacket(0x24).u32(0xFFFFFFFF).u16(kMapArt).bytes();
    Flood(plain, bounds::kPlainArtWindows.most);
    const size_t atBound = kstest::HeapInUse();
    Flood(plain, 500);
    EXPECT_EQ(CountTopGumps(IsPlain), bounds::kPlainArtWindows.most);
    EXPECT_LT(kstest::HeapInUse(), atBound + 64 * 1024);
    EXPECT_EQ(reports.count(KSReport::Warning, "more than 16 plain art windows; the oldest ones go"), 1);
    EXPECT_TRUE(AnswersWalkAck());
}

// A map item after another, each with its course map: the first few open,
// the rest are refused (each would cost its bitmaps to make), and the map
// of an item with one open replaces its own.
TEST_F(FloodTest, CourseMapsOfManyMapItemsStopAtTheirBound)
{
    kstest::ReportCapture reports;
    auto map = [](uint32_t n) { return 0x40000100 + n; };
    auto open = [&](uint32_t first, uint32_t last) {
        std::vector<Bytes> packets;
        for (uint32_t n = first; n <= last; ++n) {
            packets.push_back(ServerPacket(0x1A).u32(map(n)).u16(kMapItemArt).u16(21).u16(21).u8(0).bytes());
            packets.push_back(
                ServerPacket(0x90).u32(map(n)).u16(kMapArt).u16(0).u16(0).u16(100).u16(100).u16(600).u16(600).bytes());
        }
        Flood(packets);
    };
    auto windowOf = [&](uint32_t n) { return static_cast<CMapObj*>(CObjectManager::FindObject(map(n)))->mapWindow; };
    open(1, bounds::kCourseMaps.most);
    const size_t atBound = kstest::HeapInUse();
    open(bounds::kCourseMaps.most + 1, 24);
    EXPECT_EQ(CountTopGumps(IsCourse), bounds::kCourseMaps.most);
    // The 20 map items themselves stay in the world: their windows do not.
    EXPECT_LT(kstest::HeapInUse(), atBound + 512 * 1024);
    EXPECT_NE(windowOf(1), nullptr);
    EXPECT_EQ(windowOf(24), nullptr);
    EXPECT_EQ(reports.count(KSReport::Warning, "more than 4 course maps; new ones are refused"), 1);
    EXPECT_TRUE(AnswersWalkAck());

    // The map of one item sent over and over: made once within a second,
    // made again after it.
    const CGump* made = windowOf(1);
    for (int i = 0; i < 100; ++i)
        open(1, 1);
    EXPECT_EQ(windowOf(1), made);
    EXPECT_EQ(reports.count(KSReport::Warning, "more than 1 course map made for a map item within a second"), 1);
    clock.advance(bounds::kCourseMapRemakeMs);
    open(1, 1);
    EXPECT_NE(windowOf(1), nullptr);
    EXPECT_EQ(CountTopGumps(IsCourse), bounds::kCourseMaps.most);
    EXPECT_EQ(reports.count(KSReport::Warning, "100 course maps were not made again at the bound of 1"), 1);
    for (uint32_t n = 1; n <= 24; ++n)
        if (CObj* item = CObjectManager::FindObject(map(n)))
            item->Release();
}

} // namespace
