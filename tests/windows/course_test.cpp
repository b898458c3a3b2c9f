// The course map as the server opens it and the player edits the course.
#include "windows/course.h"

#include "core/bounds.h"

#include "gumps/button.h"
#include "gumps/gump.h"
#include "gumps/gumpmgr.h"
#include "files/filemgr.h"
#include "render/hue.h"
#include "support/golden.h"
#include "support/gumpart_writer.h"
#include "support/hues_writer.h"
#include "support/overview_writer.h"
#include "support/report_capture.h"
#include "support/temp_dir.h"
#include "windows/courseoverview.h"
#include "windows/window_fixture.h"
#include "world/objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

using kstest::ServerPacket;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kMap = 0x40000077;
constexpr int kMapArt = 5030;
constexpr uint16_t kPaper = 0x56B5;  // the map art's colour
// For example kPaper holds 21 in each channel, and 21 / 2 + 15 = 25 in each gives 0x6739. Neither
// the paper nor the test arts use this colour, so counting it measures the rubber bands alone.
constexpr uint16_t kShaded = 0x6739; // the paper under a rubber band (each channel c / 2 + 15)
constexpr uint16_t kRampBase = 0x0400; // colour i of hue 349's ramp is kRampBase + i

// Registers one flat rectangle as the gump art of that number. With one colour to an art, a test
// can tell from a single pixel which art was drawn there.
void Art(kstest::WorldFixture& world, int art, int w, int h, uint16_t colour)
{
    std::vector<uint16_t> px(static_cast<size_t>(w * h), colour);
    world.gumps.set(art, kstest::GumpArtFromPixels(w, h, px), kstest::GumpExtra(w, h));
}

// Opens a map window through packet 0x90 before each test and keeps two pointers: item, the map
// object that holds the pins, and course, the window that shows them. Helpers take window
// coordinates and add the window's position themselves. Input goes through simulated pointer moves
// and frames, and results are read from the object's course, the packets sent and the window's
// pixels.
class CourseTest : public kstest::WindowWorld {
protected:
    void buildMap(kstest::MapWriter& map) override
    {
        WindowWorld::buildMap(map);
        Art(world, kMapArt, 200, 150, kPaper);
        Art(world, CCourseGump::kPinArt, 8, 8, 0x7C00);
        Art(world, CCourseGump::kOverviewArt, 12, 12, 0x0318);
        Art(world, 5016, 20, 10, 0x03E0);
        Art(world, 5017, 24, 10, 0x0200);
        Art(world, 5018, 30, 10, 0x001F);
        // Piece 4 is the middle one, so a pixel of 0x2108 in the overview tests means that no land
        // was drawn over the frame there.
        for (int i = 0; i < 9; ++i) // the overview's frame: a border round a plain middle
            Art(world, CCourseGump::kFrameArt + i, 8, 8, i == 4 ? 0x2108 : 0x4631);
    }
    void SetUp() override
    {
        WindowWorld::SetUp();
        const std::string hd = tmp.path().string() + "/";
        // The reader stays installed until TearDown, so the lambda keeps its own copy of the path.
        // It goes in before FileManager::startup, which makes the test's temporary directory the
        // place where the files of WriteOverview are found.
        FileManager::setInstallValueReader([hd](const char* name) -> std::optional<std::string> {
            if (std::string(name) == "ExePath")
                return hd;
            return std::nullopt;
        });
        FileManager::startup();
        // The ramp's entry number is one less than the hue's: hue 349 is written as entry 348.
        // Colour i of the ramp is kRampBase + i, which lets the overview tests work out the pixel
        // they expect.
        hues = kstest::HuesFileBytes({{CCourseGump::kOverviewHue - 1, kstest::HueWithRamp(kRampBase)}});
        HueManager::LoadFromBytes(hues.data(), hues.size());
        item = new CMapObj(kMap, 100, 0, true);
        item->AddToWorld(21, 21, 0);
        Receive(ServerPacket(0x90).u32(kMap).u16(kMapArt).u16(0).u16(0).u16(100).u16(100).u16(150).u16(100));
        // The object's mapWindow is the way to the window. The copy in course dangles once the
        // window is deleted, so code that runs after a close must look at item->mapWindow instead.
        course = static_cast<CCourseGump*>(item->mapWindow);
    }
    void TearDown() override
    {
        // Some tests close the window themselves, which leaves mapWindow null. Otherwise the
        // window is deleted here, while the object it shows still exists.
        if (item->mapWindow)
            delete item->mapWindow;
        item->Release();
        FileManager::shutdown();
        FileManager::setInstallValueReader(nullptr);
        WindowWorld::TearDown();
    }
    // The map opened again, a while after the last time.
    void Open(int art, int ax1, int ay1, int ax2, int ay2, int w, int h)
    {
        // The clock has to pass this interval before the next 0x90, as the window was opened only
        // just before, in SetUp.
        clock.advance(bounds::kCourseMapRemakeMs);
        Receive(ServerPacket(0x90).u32(kMap).u16(static_cast<uint16_t>(art)).u16(static_cast<uint16_t>(ax1))
                    .u16(static_cast<uint16_t>(ay1)).u16(static_cast<uint16_t>(ax2)).u16(static_cast<uint16_t>(ay2))
                    .u16(static_cast<uint16_t>(w)).u16(static_cast<uint16_t>(h)));
        // The packet may leave another window in place of the old one, so the pointer is read
        // again.
        course = static_cast<CCourseGump*>(item->mapWindow);
    }
    // Action 7 with a 1 after it turns editing on. Without this call clicks add no pins and the
    // hover shows no mark.
    void GrantEditing() { Receive(ServerPacket(0x56).u32(kMap).u8(7).u8(1).u16(0).u16(0)); }
    // Edits the object directly, so the points are window coordinates as they stand, unlike those
    // in a 0x56 packet. kAppend puts each pin last although the index passed is 0. The map is
    // rendered at once so that a test can read pixels without a frame in between.
    void Pins(std::initializer_list<std::pair<int, int>> pins)
    {
        for (const auto& [px, py] : pins)
            item->EditCoursePoint(CMapObj::kAppend, 0, px, py);
        course->RenderMap();
    }
    // A click the window takes as one: the double-click time passes after it.
    void Click(int x, int y)
    {
        const int sx = course->x + x, sy = course->y + y;
        Move(sx, sy);
        Frame(10);
        Press(sx, sy);
        Release(sx, sy);
        Frame(600);
    }
    // Moves the held pointer to a window point and lets a frame pass.
    void HoldAt(int x, int y)
    {
        Move(course->x + x, course->y + y);
        Frame(20);
    }
    // Builds the 11 bytes the client is expected to send: 0x56, the serial, the action, the index
    // and two 16-bit coordinates, high byte first. The picture starts at (24, 31) in the window,
    // so that much is taken off: window point (40, 60) goes out as (16, 29). Passing (24, 31)
    // therefore stands for coordinates of zero, as in the packets that carry no place.
    static Bytes Pin(int action, int index, int x, int y)
    {
        Bytes b{0x56};
        for (uint8_t v : kstest::U32(kMap))
            b.push_back(v);
        b.push_back(static_cast<uint8_t>(action));
        b.push_back(static_cast<uint8_t>(index));
        b.push_back(static_cast<uint8_t>((x - 24) >> 8));
        b.push_back(static_cast<uint8_t>(x - 24));
        b.push_back(static_cast<uint8_t>((y - 31) >> 8));
        b.push_back(static_cast<uint8_t>(y - 31));
        return b;
    }
    // Reads the picture row by row with no range check, so the point must lie inside the window.
    uint16_t At(int x, int y) const { return WindowBitmapPixels(course->frames[0].pBMP)[y * course->width + x]; }
    int CountOf(uint16_t colour) const
    {
        const WindowBitmap* bmp = course->frames[0].pBMP;
        return static_cast<int>(std::count(WindowBitmapPixels(bmp), WindowBitmapPixels(bmp) + bmp->width * bmp->height,
                                           colour));
    }
    // Must come before Open and the frame after it, since the picture is made from the file then.
    void WriteOverview(const Bytes& bytes) const { tmp.write("mruvuvap.rle", bytes); }

    kstest::TempDir tmp;
    CMapObj* item = nullptr;
    CCourseGump* course = nullptr;
};

// The click at (50, 50) comes before the grant and must leave the course empty; the same window
// then takes the grant and shows its clear button without being opened again.
TEST_F(CourseTest, TheServerOpensItAndGrantsEditing)
{
    ASSERT_TRUE(course);
    EXPECT_EQ(course->width, 200) << "a large art gives its size";
    EXPECT_FALSE(course->clearButton->visible);
    Click(50, 50);
    EXPECT_TRUE(item->Course().empty()) << "no pins before editing is granted";
    GrantEditing();
    EXPECT_TRUE(course->editable);
    EXPECT_TRUE(course->clearButton->visible);
    // The server's own pins arrive without the picture's offset.
    Receive(ServerPacket(0x56).u32(kMap).u8(1).u8(0).u16(10).u16(20));
    ASSERT_EQ(item->Course().size(), 1u);
    // The picture's corner is added to what the server sent: 10 + 24 = 34 and 20 + 31 = 51. This
    // is the reverse of the subtraction in Pin().
    EXPECT_EQ(item->Course()[0].x, 34);
    EXPECT_EQ(item->Course()[0].y, 51);
}

TEST_F(CourseTest, ClicksAddAndInsertPinsAndADragMovesOne)
{
    GrantEditing();
    ClearSent();
    Click(40, 60);
    Click(140, 60);
    Click(90, 64); // 4 pixels from the line: inserted at its midpoint
    std::vector<Bytes> sent = SentPackets();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], Pin(1, 0, 40, 60));
    // An append carries index 0 wherever the pin lands, here second in the course. Only the
    // insertion below names a real place, index 1.
    EXPECT_EQ(sent[1], Pin(1, 0, 140, 60));
    EXPECT_EQ(sent[2], Pin(2, 1, 90, 60));
    ASSERT_EQ(item->Course().size(), 3u);
    EXPECT_EQ(item->Course()[1].x, 90);

    ClearSent();
    Drag(course->x + 140, course->y + 60, course->x + 150, course->y + 100);
    sent = SentPackets();
    ASSERT_EQ(sent.size(), 1u);
    // The pin dragged was the second one added, but the insertion before it moved it on to index
    // 2.
    EXPECT_EQ(sent[0], Pin(3, 2, 150, 100));
    EXPECT_EQ(item->Course()[2].y, 100);

    // Dragged off the window the pin goes.
    ClearSent();
    // The window is 200 pixels wide, so 400 is well outside. The removal goes out as action 4 with
    // the pin's index and zero coordinates.
    Drag(course->x + 150, course->y + 100, course->x + 400, course->y + 100);
    ASSERT_EQ(SentPackets().size(), 1u);
    EXPECT_EQ(SentPackets()[0], Pin(4, 2, 24, 31));
    EXPECT_EQ(item->Course().size(), 2u);
}

TEST_F(CourseTest, AClickWaitsOutTheDoubleClickTimeAndADoubleClickAddsNothing)
{
    GrantEditing();
    ClearSent();
    const int sx = course->x + 40, sy = course->y + 60;
    Move(sx, sy);
    Frame(10);
    Press(sx, sy);
    Release(sx, sy);
    Frame(300);
    EXPECT_TRUE(item->Course().empty()) << "a second press may still come";
    Press(sx, sy);
    Release(sx, sy);
    Frame(600);
    EXPECT_TRUE(item->Course().empty());
    EXPECT_TRUE(SentPackets().empty());
    // A single click still works afterwards, so the double click left nothing pending that would
    // swallow the next one.
    Click(40, 60);
    EXPECT_EQ(item->Course().size(), 1u);
}

TEST_F(CourseTest, AClickNearALineInsertsAtItsMidpoint)
{
    GrantEditing();
    Pins({{40, 40}, {100, 40}, {160, 40}, {160, 120}});
    // The index counts from 0. The click at (165, 70) is 5 pixels from the line between (160, 40)
    // and (160, 120), so the pin lands at (160, 80) and not where the click was. The click at
    // (175, 40) is level with the first two lines but past their ends, and 15 pixels from the
    // upright one.
    const struct {
        int x, y;
        size_t count;
        int index, px, py; // where the new pin lands
    } cases[] = {
        {130, 45, 5, 2, 130, 40},  // 5 pixels below the line of pins 2 and 3: pin 3 is new, at its midpoint
        {165, 70, 5, 3, 160, 80},  // beside the upright line of pins 3 and 4
        {130, 52, 5, 4, 130, 52},  // 12 pixels off every line: appended where clicked
        {175, 40, 5, 4, 175, 40},  // beyond the line's end (its foot outside): appended
    };
    for (const auto& c : cases) {
        // Each click changes the course, so the four pins are laid anew for each case.
        item->EditCoursePoint(CMapObj::kClear, 0, 0, 0);
        Pins({{40, 40}, {100, 40}, {160, 40}, {160, 120}});
        ClearSent();
        Click(c.x, c.y);
        ASSERT_EQ(item->Course().size(), c.count) << c.x << "," << c.y;
        EXPECT_EQ(item->Course()[static_cast<size_t>(c.index)].x, c.px) << c.x << "," << c.y;
        EXPECT_EQ(item->Course()[static_cast<size_t>(c.index)].y, c.py) << c.x << "," << c.y;
        ASSERT_EQ(SentPackets().size(), 1u);
        // Four pins are in place, so a new pin at index 4 was appended and a lower index means an
        // insertion. The two differ in the packet: action 2 with the index, or action 1 with index
        // 0.
        const bool inserted = c.index < 4;
        EXPECT_EQ(SentPackets()[0], inserted ? Pin(2, c.index, c.px, c.py) : Pin(1, 0, c.px, c.py));
    }
}

TEST_F(CourseTest, FiftyPinsAtMostAndClosingWhileEditingEndsEditing)
{
    GrantEditing();
    // The pins zigzag between y 40 and y 100 at x 30 to 78, which keeps their lines away from the
    // clicks at (100, 140). Forty-nine are laid so that the first click adds the last one allowed
    // and the second is refused without a packet.
    for (int i = 0; i < 49; ++i)
        item->EditCoursePoint(CMapObj::kAppend, 0, 30 + i, 40 + (i % 2) * 60);
    ClearSent();
    Click(100, 140);
    EXPECT_EQ(item->Course().size(), 50u) << "the fiftieth pin is added";
    ClearSent();
    Click(100, 140);
    EXPECT_TRUE(SentPackets().empty());
    EXPECT_EQ(item->Course().size(), 50u);
    // The line runs from (30, 40) to (31, 100), so the pointer is right on it and only the number
    // of pins can keep the mark away.
    HoldAt(31, 70); // over the line of pins 1 and 2
    EXPECT_FALSE(course->markOn) << "no insertion mark with 50 pins";
    // Deleting the window while it is editable sends action 6. From here on course points to freed
    // memory, and TearDown relies on mapWindow being null.
    delete course;
    EXPECT_EQ(item->mapWindow, nullptr);
    ASSERT_EQ(SentPackets().size(), 1u);
    EXPECT_EQ(SentPackets()[0], Pin(6, 0, 24, 31));
}

// Unlike deleting the one window, closing them all sends no action 6, even though editing was
// granted.
TEST_F(CourseTest, ClosingAllWindowsLeavesTheEditModeAlone)
{
    GrantEditing();
    ClearSent();
    CGumpManager::CloseAllGumps();
    EXPECT_EQ(item->mapWindow, nullptr);
    EXPECT_TRUE(SentPackets().empty());
}

TEST_F(CourseTest, TheHoverMarksWhereAClickWouldInsert)
{
    Pins({{40, 60}, {140, 60}});
    // The pointer is 5 pixels below the line's midpoint, near enough to insert. The same point is
    // tried before and after the grant, so only the grant can make the difference.
    HoldAt(90, 65);
    EXPECT_FALSE(course->markOn) << "not while the server has not granted editing";
    GrantEditing();
    HoldAt(90, 65);
    ASSERT_TRUE(course->markOn);
    EXPECT_EQ(course->markX, 90);
    EXPECT_EQ(course->markY, 60);
    // Drawn at 75 % over the map: neither the pin's colour nor the paper.
    const uint16_t marked = At(90, 60);
    EXPECT_NE(marked, kPaper);
    EXPECT_NE(marked, 0x7C00);
    HoldAt(41, 61); // over a pin
    EXPECT_FALSE(course->markOn);
    HoldAt(90, 75); // too far from the line
    EXPECT_FALSE(course->markOn);
    EXPECT_EQ(At(90, 60), 0x7FFF) << "the line shows again";
}

TEST_F(CourseTest, DraggingTheFirstPinDrawsOneRubberBand)
{
    GrantEditing();
    Pins({{40, 60}, {140, 60}, {100, 120}});
    Move(course->x + 40, course->y + 60);
    Frame(10);
    Press(course->x + 40, course->y + 60);
    HoldAt(40, 100);
    ASSERT_TRUE(course->pinDragging);
    EXPECT_EQ(item->Course().size(), 2u) << "taken out of the course while dragged";
    // The band runs from (40, 100) to (140, 60) and shades about one pixel a column, 101 at most.
    // The lower bound leaves room for pixels hidden by pins or lines; a second band would break
    // the upper one.
    const int band = CountOf(kShaded);
    EXPECT_GT(band, 90) << "one band, from the pointer to pin 2 (100 pixels across)";
    EXPECT_LT(band, 102);
    // The backup holds the picture without the band: moving on leaves no trace.
    HoldAt(60, 130);
    // (90, 80) is the middle of the first band. The new one, from (60, 130) to (140, 60), passes
    // about 24 pixels below it at that column, so paper here means the old band was really
    // removed.
    EXPECT_EQ(At(90, 80), kPaper) << "the old band is erased";
    EXPECT_GT(CountOf(kShaded), 70);
    EXPECT_LT(CountOf(kShaded), 82);
    Release(course->x + 60, course->y + 130);
    Frame(10);
    EXPECT_EQ(CountOf(kShaded), 0);
    // The pin returns to index 0, the place it was taken from, and is not appended.
    ASSERT_EQ(item->Course().size(), 3u);
    EXPECT_EQ(item->Course()[0].x, 60);
    EXPECT_EQ(item->Course()[0].y, 130);
}

TEST_F(CourseTest, DraggingAMiddlePinHidesItsNeighboursLineWhileInside)
{
    GrantEditing();
    Pins({{40, 60}, {140, 60}, {100, 120}});
    ClearSent();
    Move(course->x + 140, course->y + 60);
    Frame(10);
    Press(course->x + 140, course->y + 60);
    HoldAt(150, 30);
    ASSERT_TRUE(course->pinDragging);
    // (70, 90) is the midpoint between pin 1 at (40, 60) and pin 3 at (100, 120), so it shows
    // whether those two are joined.
    EXPECT_EQ(At(70, 90), kPaper) << "pins 1 and 3 are not joined while the pin is over the map";
    // The bands span 110 columns and 90 rows, about 200 pixels together. One alone could not reach
    // 150.
    EXPECT_GT(CountOf(kShaded), 150) << "two bands";
    EXPECT_TRUE(kstest::MatchesGolden("course_rubber_band", course->frames[0].pBMP));
    HoldAt(400, 30); // outside the window
    EXPECT_EQ(At(70, 90), 0x7FFF) << "the neighbours' line shows";
    EXPECT_EQ(CountOf(kShaded), 0);
    // Coming back in hides the line again, so leaving the window does not settle the removal. Only
    // the release outside does.
    HoldAt(150, 30);
    EXPECT_EQ(At(70, 90), kPaper);
    HoldAt(400, 30);
    Release(course->x + 400, course->y + 30);
    Frame(10);
    ASSERT_EQ(SentPackets().size(), 1u);
    EXPECT_EQ(SentPackets()[0], Pin(4, 1, 24, 31)) << "removed on the server";
    EXPECT_EQ(item->Course().size(), 2u) << "locally it is gone already";
    EXPECT_EQ(At(70, 90), 0x7FFF);
}

TEST_F(CourseTest, HoldingAPinPastTheDoubleClickTimeStartsTheDrag)
{
    GrantEditing();
    Pins({{40, 60}, {140, 60}});
    Move(course->x + 140, course->y + 60);
    Frame(10);
    Press(course->x + 140, course->y + 60);
    // Two frames of 300 ms fall on either side of the double-click time. The pointer never moves,
    // so time alone starts this drag.
    Frame(300);
    EXPECT_FALSE(course->pinDragging);
    Frame(300);
    EXPECT_TRUE(course->pinDragging);
    ClearSent();
    Release(course->x + 140, course->y + 60);
    Frame(10);
    ASSERT_EQ(SentPackets().size(), 1u);
    EXPECT_EQ(SentPackets()[0], Pin(3, 1, 140, 60)) << "put back where it was, not a click";
    EXPECT_EQ(item->Course().size(), 2u);
}

TEST_F(CourseTest, TheWindowMovesWithThePointerAndThatIsNoClick)
{
    GrantEditing();
    const int x0 = course->x, y0 = course->y;
    ClearSent();
    Drag(x0 + 60, y0 + 20, x0 + 100, y0 + 70);
    EXPECT_EQ(course->x, x0 + 40);
    EXPECT_EQ(course->y, y0 + 50);
    // Waits past the double-click time, when a click held back would have added its pin.
    Frame(600);
    EXPECT_TRUE(SentPackets().empty()) << "no pin where the press was";
}

TEST_F(CourseTest, TheCourseAsDrawn)
{
    Pins({{40, 60}, {140, 60}, {100, 120}});
    EXPECT_TRUE(kstest::MatchesGolden("course_map", course->frames[0].pBMP));
}

// The world overview, from a picture of 128 x 64 pixels for the 5120 x 4096 cells.
class CourseOverviewTest : public CourseTest {
protected:
    // A disc of radius 20 round (40, 30) and a block in the lower right corner. The uneven shape
    // would show up a picture that is shifted, mirrored or cut off.
    static bool Land(int x, int y) { return (x - 40) * (x - 40) + (y - 30) * (y - 30) < 400 || (x > 90 && y > 40); }
    static int LandPixels()
    {
        int n = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 128; ++x)
                n += Land(x, y);
        return n;
    }
};

// The picture has the file's own size, so one file pixel falls on one picture pixel and the counts
// are 0 or 1. Their sum must then equal LandPixels(). The window adds 44 to the width and 61 to
// the height, of which 24 and 31 lie left of and above the picture.
TEST_F(CourseOverviewTest, TheWholeWorldUsesTheWholeFile)
{
    WriteOverview(kstest::CourseOverviewBytes(128, 64, Land));
    Open(CCourseGump::kOverviewArt, 0, 0, 5120, 4096, 128, 64);
    Frame(10); // the frame renders the picture
    ASSERT_TRUE(course);
    EXPECT_EQ(course->width, 128 + 44);
    EXPECT_EQ(course->height, 64 + 61);
    ASSERT_EQ(course->overviewCounts.size(), 128u * 64u);
    int land = 0;
    for (uint8_t c : course->overviewCounts)
        land += c;
    EXPECT_EQ(land, LandPixels());
    EXPECT_EQ(course->overviewLevels, 2);
    // One land pixel a cell: colour (2 - 1) x 31 / 2 of hue 349's ramp, at (24, 31) on.
    EXPECT_EQ(At(24 + 40, 31 + 30), kRampBase + 15);
    // (5, 5) is about 43 pixels from the disc's centre, well outside it.
    EXPECT_EQ(At(24 + 5, 31 + 5), 0x2108) << "no land: the frame's middle";
    Pins({{64, 61}, {130, 80}});
    EXPECT_TRUE(kstest::MatchesGolden("course_overview", course->frames[0].pBMP));
}

TEST_F(CourseOverviewTest, APartOfTheWorldIsScaledDownIntoThePicture)
{
    WriteOverview(kstest::CourseOverviewBytes(128, 64, [](int, int) { return true; }));
    // Cells 0-2560 by 0-2048: pixels 0-64 by 0-32 of the file, into 32 x 16.
    Open(CCourseGump::kOverviewArt, 0, 0, 2560, 2048, 32, 16);
    Frame(10); // the frame renders the picture
    ASSERT_EQ(course->overviewCounts.size(), 32u * 16u);
    // Two by two file pixels fall on each picture pixel and the file is land throughout, so each
    // count is 4. The number of levels is one above the highest count, 5 here, which gives ramp
    // colour (5 - 4) x 31 / 5 = 6.
    for (uint8_t c : course->overviewCounts)
        ASSERT_EQ(c, 4);
    EXPECT_EQ(At(24, 31), kRampBase + (5 - 4) * 31 / 5) << "more land, a lower ramp colour";
}

// Both x edges are 100, so the rectangle covers no cells across. The counts still get the
// picture's full size, but they stay 0 although the file is land throughout, and no error is
// reported.
TEST_F(CourseOverviewTest, ARectangleWithoutWidthDividesByOne)
{
    WriteOverview(kstest::CourseOverviewBytes(128, 64, [](int, int) { return true; }));
    kstest::ReportCapture reports;
    Open(CCourseGump::kOverviewArt, 100, 0, 100, 4096, 40, 40);
    Frame(10); // the frame renders the picture
    ASSERT_TRUE(course);
    ASSERT_EQ(course->overviewCounts.size(), 40u * 40u);
    EXPECT_TRUE(std::all_of(course->overviewCounts.begin(), course->overviewCounts.end(), [](uint8_t c) { return c == 0; }));
    EXPECT_TRUE(reports.errors().empty());
}

TEST_F(CourseOverviewTest, WithoutTheFileTheMapShowsItsFrame)
{
    // The capture starts before Open so that it also takes what is reported while the map opens.
    kstest::ReportCapture reports;
    Open(CCourseGump::kOverviewArt, 0, 0, 5120, 4096, 64, 32);
    Frame(10); // the frame renders the picture
    ASSERT_TRUE(course);
    EXPECT_TRUE(reports.contains(KSReport::Warning, "cannot open file"));
    EXPECT_EQ(At(24 + 10, 31 + 10), 0x2108);
}

TEST_F(CourseOverviewTest, ADamagedFileIsReportedAndNotDrawn)
{
    const Bytes whole = kstest::CourseOverviewBytes(16, 8, [](int, int) { return true; });
    // Writes the file's header: width, then height, each as four bytes with the lowest first.
    auto header = [](int32_t w, int32_t h) {
        Bytes b;
        for (uint32_t v : {static_cast<uint32_t>(w), static_cast<uint32_t>(h)})
            for (int i = 0; i < 4; ++i)
                b.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return b;
    };
    // The largest size a signed 32-bit header can name, followed by a single run, which comes
    // nowhere near filling it.
    Bytes huge = header(0x7FFFFFFF, 0x7FFFFFFF);
    huge.push_back(0xFF);
    const struct {
        const char* what;
        Bytes bytes;
        const char* error;
    } cases[] = {
        {"no header", Bytes{16, 0, 0}, "has no header"},
        {"no width", header(0, 8), "an overview of 0 x 8"},
        {"a negative height", header(16, -1), "an overview of 16 x -1"},
        {"cut short", Bytes(whole.begin(), whole.end() - 1), "runs end after"},
        {"runs for more pixels than it holds", huge, "runs end after"},
    };
    for (const auto& c : cases) {
        // The vector starts with one element, so finding it empty shows that the failed call
        // cleared it and did not just leave it alone.
        std::vector<uint8_t> counts{1};
        kstest::ReportCapture reports;
        EXPECT_FALSE(CountCourseOverview(c.bytes.data(), c.bytes.size(), {0, 0, 5120, 4096, 16, 8}, &counts)) << c.what;
        EXPECT_TRUE(counts.empty()) << c.what;
        EXPECT_TRUE(reports.contains(KSReport::Error, c.error)) << c.what;
    }
    // Through the window: opened, with its frame only.
    WriteOverview(Bytes(whole.begin(), whole.end() - 1));
    kstest::ReportCapture reports;
    Open(CCourseGump::kOverviewArt, 0, 0, 5120, 4096, 16, 8);
    Frame(10); // the frame renders the picture
    ASSERT_TRUE(course);
    EXPECT_TRUE(course->overviewCounts.empty());
    // A point near the picture's lower right corner. The whole file is land there, so the frame's
    // colour means that not even the runs before the cut were drawn.
    EXPECT_EQ(At(24 + 14, 31 + 6), 0x2108);
    EXPECT_TRUE(reports.contains(KSReport::Error, "runs end after"));
}

// The land run takes the last two pixels of row 0 and the first two of row 1. A reader that ended
// runs at the row's end would lose the latter pair.
TEST_F(CourseOverviewTest, ARunThatGoesOnIntoTheNextRowCountsOnBoth)
{
    // 4 x 2 pixels: 2 empty, then 4 land across the row's end, then 2 empty.
    const Bytes bytes{4, 0, 0, 0, 2, 0, 0, 0, 0x02, 0x84, 0x02};
    std::vector<uint8_t> counts;
    ASSERT_TRUE(CountCourseOverview(bytes.data(), bytes.size(), {0, 0, 5120, 4096, 4, 2}, &counts));
    EXPECT_EQ(counts, (std::vector<uint8_t>{0, 0, 1, 1, 1, 1, 0, 0}));
}

} // namespace

namespace {

class SignPacketTest : public kstest::WindowWorld {};

TEST_F(SignPacketTest, ASignOpensOncePerObjectAndACutTextIsDropped)
{
    auto count = [] {
        int n = 0;
        for (CGump* g = CGumpManager::gumpList; g; g = g->next)
            n += g->IsSignGump();
        return n;
    };
    CObj* post = Ground(0x40000099, kCoin, 21, 21);
    ServerPacket p(0x8B);
    p.u32(0x40000099).u16(10).u16(4).raw({'I', 'n', 'n', 0}).u16(0).text("Rooms");
    Receive(p);
    EXPECT_EQ(count(), 1);
    Receive(p);
    EXPECT_EQ(count(), 1) << "one sign window an object";
    // Promises 200 bytes of text and gives three, so the packet must open no sign at all.
    ServerPacket cut(0x8B);
    cut.u32(0).u16(10).u16(200).raw({'I', 'n', 'n'});
    Receive(cut);
    EXPECT_EQ(count(), 1);
    for (CGump* g = CGumpManager::gumpList; g;) {
        // The next window is read first, because g is gone after the delete.
        CGump* next = g->next;
        if (g->IsSignGump()) {
            EXPECT_EQ(g->x, 100);
            delete g;
        }
        g = next;
    }
    (void)post;
}

// The sign open for an object is found without a look at the other windows;
// once the object has gone and come again, its sign opens anew.
TEST_F(SignPacketTest, TheOpenSignOfAnObjectIsFoundWithoutALookAtTheOtherWindows)
{
    // An ordinary window that counts how often it is asked whether it is a sign. A search through
    // the window list would have to ask it, so a count of 0 proves there was none.
    struct Watched : CGump {
        Watched() : CGump(0, 0, nullptr, nullptr, 0, 4, 4) {}
        int IsSignGump() override
        {
            ++asked;
            return 0;
        }
        int asked = 0;
    };
    std::vector<GumpRef<Watched>> others;
    // Returns the questions asked since the last call and sets the counters back to 0. A window
    // that has closed meanwhile adds nothing.
    auto asked = [&] {
        int n = 0;
        for (const auto& g : others)
            n += g.Get() ? std::exchange(g.Get()->asked, 0) : 0;
        return n;
    };
    auto signs = [] {
        std::vector<CGump*> found;
        for (CGump* g = CGumpManager::gumpList; g; g = g->next)
            if (g->IsSignGump())
                found.push_back(g);
        return found;
    };
    Ground(0x40000099, kCoin, 21, 21);
    ServerPacket p(0x8B);
    p.u32(0x40000099).u16(10).u16(4).raw({'I', 'n', 'n', 0}).u16(0).text("Rooms");
    Receive(p);
    ASSERT_EQ(signs().size(), 1u);
    const GumpRef<> first(signs().front());
    for (int i = 0; i < 40; ++i) { // windows opened after the sign
        auto* g = new Watched();
        g->AddGump(nullptr);
        others.emplace_back(g);
    }
    // Drops what was counted while the windows opened, so the next reading covers the one Receive
    // alone. The call after signs() does the same, since signs() itself asks each window.
    asked();
    Receive(p);
    EXPECT_EQ(asked(), 0) << "the sign is found by its object";
    EXPECT_EQ(signs().size(), 1u);
    asked();

    Receive(ServerPacket(0x1D).u32(0x40000099));
    Ground(0x40000099, kCoin, 21, 21);
    Receive(p);
    // The first object's sign stays open after its object goes. The new object has the same
    // serial, so a search by serial would wrongly find the old sign.
    EXPECT_EQ(signs().size(), 2u) << "the object that came again has no sign yet";
    Receive(p);
    EXPECT_EQ(signs().size(), 2u);
    // Closing the old sign must not make the new object forget its own: the packet that follows
    // opens nothing, and one sign remains.
    delete first.Get();
    Receive(p);
    EXPECT_EQ(signs().size(), 1u);
    // signs() returns a list of its own, so deleting windows does not disturb the loop.
    for (CGump* g : signs())
        delete g;
    for (const auto& g : others)
        delete g.Get();
}

// The server's pin edits between two frames change the course at once and
// render the map once, at the frame.
TEST_F(CourseTest, PinEditsBetweenTwoFramesRenderTheMapOnce)
{
    // Lets the rendering left over from the opening happen first, so the count taken next is a
    // steady start.
    Frame(10);
    const int rendered = course->renderCount;
    for (int i = 0; i < 20; ++i)
        Receive(ServerPacket(0x56).u32(kMap).u8(1).u8(0).u16(static_cast<uint32_t>(10 + 5 * i)).u16(20));
    // Removes the first of the twenty pins. An edit of another kind has to share the same single
    // rendering.
    Receive(ServerPacket(0x56).u32(kMap).u8(4).u8(0).u16(0).u16(0));
    EXPECT_EQ(item->Course().size(), 19u) << "the pins change at once";
    EXPECT_EQ(course->renderCount, rendered) << "the picture waits for the frame";
    Frame(10);
    EXPECT_EQ(course->renderCount, rendered + 1);
    const WindowBitmap* bmp = course->frames[0].pBMP;
    // A copy is needed, because RenderMap draws the picture again before the two are compared.
    const std::vector<uint16_t> drawn(WindowBitmapPixels(bmp), WindowBitmapPixels(bmp) + bmp->width * bmp->height);
    course->RenderMap();
    EXPECT_TRUE(std::equal(drawn.begin(), drawn.end(), WindowBitmapPixels(bmp))) << "the frame drew the last course";
    Frame(10);
    // One rendering came from the frame and one from the direct call above, so this last frame
    // added none.
    EXPECT_EQ(course->renderCount, rendered + 2) << "nothing was left for a later frame";
}

} // namespace

// A server appending pins past a course's bound is refused with one report
// line for the run, and its count when a pin fits again.
TEST_F(CourseTest, PinsPastTheBoundAreRefusedWithOneLineForTheRun)
{
    kstest::ReportCapture reports;
    for (int i = 0; i < bounds::kCoursePoints + 200; ++i)
        Receive(ServerPacket(0x56).u32(kMap).u8(1).u8(0).u16(static_cast<uint32_t>(i % 100)).u16(20));
    EXPECT_EQ(item->Course().size(), static_cast<size_t>(bounds::kCoursePoints));
    EXPECT_EQ(reports.count(KSReport::Warning,
                            "CMapObj::EditCoursePoint: more than 1000 pins on one course; new ones are refused."),
              1)
        << reports.all().substr(0, 2000);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(reports.errors().empty()) << reports.errors().front();

    // Removing a pin leaves 999, so the next one fits. That ends the run of refusals and brings
    // the line with their number, 200.
    Receive(ServerPacket(0x56).u32(kMap).u8(4).u8(0).u16(0).u16(0));
    Receive(ServerPacket(0x56).u32(kMap).u8(1).u8(0).u16(5).u16(20));
    EXPECT_EQ(item->Course().size(), static_cast<size_t>(bounds::kCoursePoints));
    EXPECT_EQ(reports.count(KSReport::Warning,
                            "CMapObj::EditCoursePoint: 200 pins on one course were refused at the bound of 1000."),
              1)
        << reports.all().substr(0, 2000);
}
