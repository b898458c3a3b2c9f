// The quest arrow as the server shows it and the player clicks it.
#include "windows/questarrow.h"

#include "app/linkregistry.h"
#include "core/framedemand.h"
#include "core/unavailable.h"
#include "gumps/gumpmgr.h"
#include "net/extended.h"
#include "render/graphic.h"
#include "support/gumpart_writer.h"
#include "support/report_capture.h"
#include "windows/window_fixture.h"

#include <gtest/gtest.h>

namespace {

using kstest::ServerPacket;
using Bytes = std::vector<uint8_t>;

// Gives each of the arrow's eight directions art that can be told apart by a single pixel, so a
// test can read the direction from the drawn picture.
class QuestArrowTest : public kstest::WindowWorld {
protected:
    void buildMap(kstest::MapWriter& map) override
    {
        WindowWorld::buildMap(map);
        for (int a = 4500; a <= 4507; ++a) {
            std::vector<uint16_t> px(16 * 16, 0);
            // The stroke lies at every 17th pixel, since i * 16 + i = 17 * i. Stroke reads index
            // 17, the point at row 1, column 1, where 4503 for example holds 0x0403.
            for (int i = 0; i < 16; ++i) // a diagonal stroke, the rest transparent
                px[static_cast<size_t>(i * 16 + i)] = static_cast<uint16_t>(0x0400 + a - 4500);
            world.gumps.set(a, kstest::GumpArtFromPixels(16, 16, px), kstest::GumpExtra(16, 16));
        }
    }
    void SetUp() override
    {
        WindowWorld::SetUp();
        RegisterExtendedPacketHandler();
    }
    static ServerPacket Arrow(int on, int x, int y)
    {
        ServerPacket p(0xBA);
        p.u8(static_cast<uint32_t>(on)).u16(static_cast<uint32_t>(x)).u16(static_cast<uint32_t>(y));
        return p;
    }
    // The colour of the arrow's stroke: 0x0400 + its art's direction.
    static uint16_t Stroke(CQuestArrowGump* a) { return WindowBitmapPixels(a->frames[0].pBMP)[17]; }
};

TEST_F(QuestArrowTest, PointsTowardTheTargetAndHidesKeepingIt)
{
    // A first packet that says "off" still creates the arrow, so the pointer can be checked while
    // it is hidden.
    Receive(Arrow(0, 20, 10));
    CQuestArrowGump* arrow = CGumpManager::QuestArrow();
    ASSERT_TRUE(arrow);
    EXPECT_FALSE(arrow->visible) << "made hidden";
    Receive(Arrow(1, 20, 10)); // north
    EXPECT_TRUE(arrow->visible);
    // Seen from (20, 20). The art numbers go clockwise from 4500 in the northwest, one per eighth
    // of a turn: north is 4501, east 4503, south 4505 and west 4507.
    struct Case {
        int x, y, art;
    } cases[] = {{20, 10, 4501}, {30, 20, 4503}, {20, 30, 4505}, {10, 20, 4507}, {10, 10, 4500}};
    for (const Case& c : cases) {
        Receive(Arrow(1, c.x, c.y));
        // The direction is current as soon as the packet is read; the picture follows only with
        // the next frame, hence the Frame before Stroke.
        EXPECT_EQ(arrow->CurrentArt(), c.art) << c.x << "," << c.y;
        Frame(33);
        EXPECT_EQ(Stroke(arrow), 0x0400 + c.art - 4500);
    }
    Receive(Arrow(0, 1, 1));
    EXPECT_FALSE(arrow->visible);
    // The target is still that of the last case, (10, 10); the (1, 1) sent along with the hiding
    // is ignored.
    EXPECT_EQ(arrow->targetX, 10) << "hiding keeps the target";
    EXPECT_EQ(CGumpManager::QuestArrow(), arrow) << "one arrow";
}

// Every update counts the blink; only the blink's start and end and a turn
// change the picture and ask for a frame.
TEST_F(QuestArrowTest, AFrameIsAskedOnlyWhenThePictureChanges)
{
    Receive(Arrow(1, 20, 10)); // north
    CQuestArrowGump* arrow = CGumpManager::QuestArrow();
    ASSERT_TRUE(arrow);
    const uint16_t north = 0x0400 + 4501 - 4500;
    // A full blink cycle takes 11 updates: one that ends the blink, nine quiet ones and one that
    // starts the next. Twelve tries are therefore enough to meet a start.
    for (int i = 0; i < 12 && arrow->blinkCounter != 0; ++i)
        Frame(33);
    ASSERT_EQ(arrow->blinkCounter, 0) << "just blinked";
    EXPECT_NE(Stroke(arrow), north) << "in the blink's hue";
    // Cleared before each Frame, so the answers below belong to that one update.
    FrameDemand::Reset();
    Frame(33);
    EXPECT_TRUE(FrameDemand::FrameAsked()) << "the blink ends";
    EXPECT_EQ(Stroke(arrow), north);
    for (int i = 0; i < 9; ++i) {
        FrameDemand::Reset();
        Frame(33);
        // An update must still be asked for in the quiet stretch, or the counter would stop and
        // the next blink would never come.
        EXPECT_TRUE(FrameDemand::UpdateAsked()) << i;
        EXPECT_FALSE(FrameDemand::FrameAsked()) << i;
    }
    FrameDemand::Reset();
    Frame(33);
    EXPECT_TRUE(FrameDemand::FrameAsked()) << "the next blink";
    EXPECT_NE(Stroke(arrow), north);
    // Ends the second blink first, so that the turn is the only reason left for a new frame.
    Frame(33);

    // Set directly in the fields, without a packet, so the update itself has to notice the turn.
    arrow->targetX = 30, arrow->targetY = 20; // east now
    FrameDemand::Reset();
    Frame(33);
    EXPECT_TRUE(FrameDemand::FrameAsked()) << "turned";
    EXPECT_EQ(Stroke(arrow), 0x0400 + 4503 - 4500);

    Receive(Arrow(0, 30, 20));
    // Twelve updates cover more than a whole blink cycle, so a blink running on behind a hidden
    // arrow would show.
    for (int i = 0; i < 12; ++i) {
        FrameDemand::Reset();
        Frame(33);
        EXPECT_FALSE(FrameDemand::UpdateAsked() || FrameDemand::FrameAsked()) << "hidden: " << i;
    }
}

TEST(DirectionToPointTest, TruncatesTheAngleOnItsScaleOf256)
{
    // North is 0, east 64, south 128 and west 192. The angle from east is put on the scale, cut
    // toward zero and then moved by 64. For (-100, -1) it is -127.6, cut to -127, which gives -63.
    // For (-100, 1) it is 127.6, cut to 127, which gives 191.
    struct Case {
        int x, y, want;
    } cases[] = {
        {10, 0, 64},     {0, 10, 128},   {-10, 0, 192}, {0, -10, 0}, {10, 10, 96},
        {100, -103, 32}, // 31.6 on the scale: truncated toward zero from -32.6 + 64
        {-103, -100, -32},
        {-100, -1, -63}, // just above due west: the low end, not 192
        {-100, 1, 191},  {1, -100, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DirectionToPoint(0, 0, c.x, c.y), c.want) << c.x << "," << c.y;
    // The difference is (100, -103), the same as in the table, so the result must be 32 again.
    EXPECT_EQ(DirectionToPoint(20, 20, 120, -83), 32) << "relative to the first point";
}

TEST_F(QuestArrowTest, AFarTargetKeepsTheArrowOnTheGameArea)
{
    Receive(Arrow(1, 2000, 20));
    Frame(33);
    CQuestArrowGump* arrow = CGumpManager::QuestArrow();
    ASSERT_TRUE(arrow);
    // The arrow is held with its right edge flush with the game area's right edge.
    EXPECT_EQ(arrow->x + arrow->width, CApp::gameAreaX + GraphicManager::getGameplayWindowPixelWidth());
    EXPECT_GE(arrow->y, CApp::gameAreaY);
}

TEST_F(QuestArrowTest, ClickingItAnswersWithTheButton)
{
    Receive(Arrow(1, 21, 20));
    Frame(33);
    CQuestArrowGump* arrow = CGumpManager::QuestArrow();
    ASSERT_TRUE(arrow);
    // Equal offsets in x and y stay on the diagonal, the only part of the art that is not
    // transparent.
    const int sx = arrow->x + 5, sy = arrow->y + 5; // on the stroke
    ClearSent();
    Move(sx, sy);
    Press(sx, sy);
    Release(sx, sy);
    RightClick(sx, sy);
    const std::vector<Bytes> sent = SentPackets();
    ASSERT_EQ(sent.size(), 2u);
    // Six bytes, the last one telling the button: 0 for the left, 1 for the right.
    EXPECT_EQ(sent[0], (Bytes{0xBF, 0, 6, 0, 7, 0}));
    EXPECT_EQ(sent[1], (Bytes{0xBF, 0, 6, 0, 7, 1}));
    // Beside the stroke the click goes through.
    ClearSent();
    Move(arrow->x + 10, arrow->y + 2);
    Press(arrow->x + 10, arrow->y + 2);
    Release(arrow->x + 10, arrow->y + 2);
    // The click may reach what lies beneath and send something else, so only the arrow's own
    // packet id is ruled out.
    for (const Bytes& p : SentPackets())
        EXPECT_NE(p[0], 0xBF);
}

TEST_F(QuestArrowTest, WithoutItsLinkAClickSendsNothingAndSaysSoOnce)
{
    Receive(Arrow(1, 21, 20));
    Frame(33);
    CQuestArrowGump* arrow = CGumpManager::QuestArrow();
    ASSERT_TRUE(arrow);
    // Done after the arrow is on screen, so only the click's link is missing and the arrow can
    // still be hit.
    ResetLinks();
    // A report is made once, so earlier ones are forgotten here; otherwise the warning might
    // already be used up.
    ResetUnavailableReports();
    kstest::ReportCapture reports;
    const int sx = arrow->x + 5, sy = arrow->y + 5;
    ClearSent();
    for (int i = 0; i < 2; ++i) {
        Move(sx, sy);
        Press(sx, sy);
        Release(sx, sy);
    }
    for (const Bytes& p : SentPackets())
        EXPECT_NE(p[0], 0xBF);
    // Two clicks, one warning: the second click finds the report already made.
    EXPECT_EQ(reports.count(KSReport::Warning, "'The quest arrow click' is not available yet."), 1);
}

} // namespace
