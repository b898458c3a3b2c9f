// The course map as the server opens it and the player edits the course.
#include "windows/course.h"

#include "gumps/button.h"
#include "gumps/gumpmgr.h"
#include "support/golden.h"
#include "support/gumpart_writer.h"
#include "windows/window_fixture.h"
#include "world/objects.h"

#include <gtest/gtest.h>

namespace {

using kstest::ServerPacket;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kMap = 0x40000077;
constexpr int kMapArt = 5030;

void Art(kstest::WorldFixture& world, int art, int w, int h, uint16_t colour)
{
    std::vector<uint16_t> px(static_cast<size_t>(w * h), colour);
    world.gumps.set(art, kstest::GumpArtFromPixels(w, h, px), kstest::GumpExtra(w, h));
}

class CourseTest : public kstest::WindowWorld {
protected:
    void buildMap(kstest::MapWriter& map) override
    {
        WindowWorld::buildMap(map);
        Art(world, kMapArt, 200, 150, 0x56B5);
        Art(world, CCourseGump::kPinArt, 8, 8, 0x7C00);
        Art(world, 5016, 20, 10, 0x03E0);
        Art(world, 5017, 24, 10, 0x0200);
        Art(world, 5018, 30, 10, 0x001F);
    }
    void SetUp() override
    {
        WindowWorld::SetUp();
        item = new CMapObj(kMap, 100, 0, true);
        item->AddToWorld(21, 21, 0);
        Receive(ServerPacket(0x90).u32(kMap).u16(kMapArt).u16(0).u16(0).u16(100).u16(100).u16(150).u16(100));
        course = static_cast<CCourseGump*>(item->mapWindow);
    }
    void TearDown() override
    {
        if (item->mapWindow)
            delete item->mapWindow;
        item->Release();
        WindowWorld::TearDown();
    }
    void Click(int x, int y)
    {
        const int sx = course->x + x, sy = course->y + y;
        Move(sx, sy);
        Press(sx, sy);
        Release(sx, sy);
    }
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

    CMapObj* item = nullptr;
    CCourseGump* course = nullptr;
};

TEST_F(CourseTest, TheServerOpensItAndGrantsEditing)
{
    ASSERT_TRUE(course);
    EXPECT_EQ(course->width, 200) << "a large art gives its size";
    EXPECT_FALSE(course->clearButton->visible);
    Click(50, 50);
    EXPECT_TRUE(item->Course().empty()) << "no pins before editing is granted";
    Receive(ServerPacket(0x56).u32(kMap).u8(7).u8(1).u16(0).u16(0));
    EXPECT_TRUE(course->editable);
    EXPECT_TRUE(course->clearButton->visible);
    // The server's own pins arrive without the picture's offset.
    Receive(ServerPacket(0x56).u32(kMap).u8(1).u8(0).u16(10).u16(20));
    ASSERT_EQ(item->Course().size(), 1u);
    EXPECT_EQ(item->Course()[0].x, 34);
    EXPECT_EQ(item->Course()[0].y, 51);
}

TEST_F(CourseTest, ClicksAddAndInsertPinsAndADragMovesOne)
{
    Receive(ServerPacket(0x56).u32(kMap).u8(7).u8(1).u16(0).u16(0));
    ClearSent();
    Click(40, 60);
    Click(140, 60);
    Click(90, 64); // 4 pixels from the line: inserted at its midpoint
    std::vector<Bytes> sent = SentPackets();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], Pin(1, 0, 40, 60));
    EXPECT_EQ(sent[1], Pin(1, 0, 140, 60));
    EXPECT_EQ(sent[2], Pin(2, 1, 90, 60));
    ASSERT_EQ(item->Course().size(), 3u);
    EXPECT_EQ(item->Course()[1].x, 90);

    ClearSent();
    Drag(course->x + 140, course->y + 60, course->x + 150, course->y + 100);
    sent = SentPackets();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], Pin(3, 2, 150, 100));
    EXPECT_EQ(item->Course()[2].y, 100);

    // Dragged off the window the pin goes.
    ClearSent();
    Drag(course->x + 150, course->y + 100, course->x + 400, course->y + 100);
    ASSERT_EQ(SentPackets().size(), 1u);
    EXPECT_EQ(SentPackets()[0][5], 4);
    EXPECT_EQ(item->Course().size(), 2u);
}

TEST_F(CourseTest, FiftyPinsAtMostAndClosingWhileEditingEndsEditing)
{
    Receive(ServerPacket(0x56).u32(kMap).u8(7).u8(1).u16(0).u16(0));
    for (int i = 0; i < 50; ++i)
        item->EditCoursePoint(CMapObj::kAppend, 0, 30 + i, 40 + (i % 2) * 60);
    ClearSent();
    Click(100, 140);
    EXPECT_TRUE(SentPackets().empty());
    EXPECT_EQ(item->Course().size(), 50u);
    delete course;
    EXPECT_EQ(item->mapWindow, nullptr);
    ASSERT_EQ(SentPackets().size(), 1u);
    EXPECT_EQ(SentPackets()[0][5], 6);
}

TEST_F(CourseTest, TheCourseAsDrawn)
{
    item->EditCoursePoint(CMapObj::kAppend, 0, 40, 60);
    item->EditCoursePoint(CMapObj::kAppend, 0, 140, 60);
    item->EditCoursePoint(CMapObj::kAppend, 0, 100, 120);
    course->RenderMap();
    EXPECT_TRUE(kstest::MatchesGolden("course_map", course->frames[0].pBMP));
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
    ServerPacket cut(0x8B);
    cut.u32(0).u16(10).u16(200).raw({'I', 'n', 'n'});
    Receive(cut);
    EXPECT_EQ(count(), 1);
    for (CGump* g = CGumpManager::gumpList; g;) {
        CGump* next = g->next;
        if (g->IsSignGump()) {
            EXPECT_EQ(g->x, 100);
            delete g;
        }
        g = next;
    }
    (void)post;
}

} // namespace
