/*
 * Drives the step animation one tick at a time and checks where the player, the view and other
 * mobiles are drawn. Tests put steps straight into Walker::queue and call Walker::Animate, which
 * advances frameIndex, sets the pixel offsets and changes the player's cell when the last frame is
 * done. An unacknowledged step stays queued after it has been shown, until Walker::OnAck removes
 * it. The later tests call UpdateStepPosition, GetZVal and StairZ directly to check draw heights
 * on objects, slopes and stairs.
 */
#include "world/stepanim.h"

#include "media/sound.h"
#include "render/drawmgr.h"
#include "render/land.h"
#include "world/objmgr.h"
#include "world/tiledata.h"
#include "world/walk.h"

#include "walk_fixture.h"


namespace {

using kstest::WalkWorld;

// Equal directions make the queued step a move, different ones a turn. Callers must leave room in
// the queue, as nothing here checks stepCount against its size.
class StepAnimTest : public WalkWorld {
protected:
    // Queues a step without sending it.
    void Queue(int direction, int previous, int z, bool run = false, bool fall = false, bool acked = false)
    {
        WalkQueueEntry& e = Walker::queue[Walker::stepCount++];
        // Clears what an earlier step left in the slot before the fields are filled.
        e = {};
        e.direction = static_cast<uint8_t>(direction);
        e.previousDirection = static_cast<uint8_t>(previous);
        e.z = static_cast<int8_t>(z);
        e.run = run;
        e.fall = fall;
        e.acknowledged = acked;
    }
};

TEST_F(StepAnimTest, StepOffsetsPerDirectionAndFrame)
{
    // A full step is (22, -22) north-east of the cell in direction 0, going
    // clockwise; frame a of 4 shows a quarters of it, truncated toward zero.
    struct Case {
        // Even directions cover 22 pixels on both axes, odd ones 44 on a single axis. Direction 5
        // at frame 1 of 3 is -44 / 3, which truncates to -14.
        int frames, direction, frame, dx, dy;
    } cases[] = {
        {4, 0, 0, 0, 0},    {4, 0, 1, 5, -5},    {4, 1, 3, 33, 0},   {4, 2, 2, 11, 11},
        {4, 3, 1, 0, 11},   {4, 4, 3, -16, 16},  {4, 5, 1, -11, 0},  {4, 6, 2, -11, -11},
        {4, 7, 3, 0, -33},  {3, 0, 2, 14, -14},  {3, 5, 1, -14, 0},  {3, 6, 1, -7, -7},
    };
    for (const Case& c : cases) {
        Walker::framesPerStep = c.frames;
        Walker::SetStepOffsets(c.direction, c.frame);
        EXPECT_EQ(Walker::stepOffsetX, c.dx) << c.frames << " " << c.direction << " " << c.frame;
        EXPECT_EQ(Walker::stepOffsetY, c.dy) << c.frames << " " << c.direction << " " << c.frame;
    }
}

TEST_F(StepAnimTest, ATurnCompletesInOneTickAndMovesNothing)
{
    // The player faces 0, so a step in direction 2 is a turn and leaves the cell alone.
    Queue(2, 0, 0);
    Walker::Animate();
    EXPECT_EQ(player->direction, 2);
    EXPECT_EQ(player->locX, 20);
    EXPECT_EQ(player->locY, 20);
    EXPECT_EQ(Walker::animatedCount, 1);
    EXPECT_EQ(Walker::frameIndex, 0);
}

TEST_F(StepAnimTest, AMoveGlidesOverItsFramesAndScrollsTheView)
{
    Queue(2, 2, 0);
    Walker::Animate(); // sets the view on the player
    const int viewX = DrawManager::viewOffsetX;
    // The first tick showed frame 1 at 22 / 4 = 5 pixels; frames 2 and 3 follow at 11 and 16. The
    // cell stays 20 until the fourth tick.
    for (int frame = 2; frame < 4; ++frame) {
        Walker::Animate();
        EXPECT_EQ(Walker::frameIndex, frame);
        EXPECT_EQ(Walker::stepOffsetX, 22 * frame / 4);
        EXPECT_EQ(player->locX, 20);
    }
    // The view has moved from the 5 pixels of frame 1 to the 16 of frame 3, so by 11. The two
    // divisions stay apart because each frame is truncated on its own.
    EXPECT_EQ(DrawManager::viewOffsetX, viewX + 22 * 3 / 4 - 22 / 4);
    Walker::Animate();
    EXPECT_EQ(player->locX, 21);
    EXPECT_EQ(player->locY, 20);
    EXPECT_EQ(Walker::stepOffsetX, 0);
    EXPECT_EQ(Walker::animatedCount, 1);
    // The step is finished but still waiting for its acknowledgement, and until then the player
    // does not count as idle.
    EXPECT_EQ(player->idle, 0);
    // Acknowledged, the entry leaves and the player comes to rest.
    Walker::OnAck(0);
    EXPECT_EQ(Walker::stepCount, 0);
    Walker::Animate();
    EXPECT_EQ(player->idle, 1);
    EXPECT_EQ(Walker::animFrame, 3);
}

TEST_F(StepAnimTest, FramesPerStep)
{
    // Zero counts must not reach the step code, where the frame count is a divisor.
    GraphicManager::animInfo[401][0] = 0;
    GraphicManager::animInfo[401][1] = 0;
    // Running and riding each halve the 4 walking frames. A fall adds 2 frames for every whole 11
    // units: from 40 to 7 is 33 units, so 4 + 2 * 3 = 10. The running fall of 10 units adds none
    // and still takes 4, so a fall starts from the walking count.
    struct Case {
        int body;
        bool mounted;
        int lastRun;
        bool falling;
        int from, to;
        int frames;
    } cases[] = {
        {kPlayerBody, false, 0, false, 0, 0, 4}, {kPlayerBody, false, 1, false, 0, 0, 2},
        {kPlayerBody, true, 0, false, 0, 0, 2},  {kPlayerBody, true, 1, false, 0, 0, 1},
        {kPlayerBody, false, 0, true, 40, 7, 10}, {kPlayerBody, false, 1, true, 40, 30, 4},
        {401, false, 0, false, 0, 0, 1}, // a zero count from the file: one frame
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlayerFramesPerStep(c.body, c.mounted, c.lastRun, c.falling, c.from, c.to), c.frames)
            << c.body << " " << c.mounted << " " << c.lastRun << " " << c.falling;
}

TEST_F(StepAnimTest, RunSpeedStartsWithTheStepAfterTheFirstRunningStep)
{
    // Both steps are acknowledged beforehand, so they leave the queue as soon as they finish and
    // stepCount marks the end of each.
    Queue(2, 2, 0, true, false, true);
    Queue(2, 2, 0, true, false, true);
    int ticks = 0;
    // The bound on ticks turns a step that never finishes into a failed check instead of an
    // endless loop.
    while (Walker::stepCount == 2 && ticks < 20) {
        Walker::Animate();
        ++ticks;
    }
    EXPECT_EQ(ticks, 4);
    // lastRun changes when the first running step ends. That is why this one took the walking 4
    // ticks and the next takes 2.
    EXPECT_EQ(Walker::lastRun, 1);
    ticks = 0;
    while (Walker::stepCount == 1 && ticks < 20) {
        Walker::Animate();
        ++ticks;
    }
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(player->locX, 22);
}

TEST_F(StepAnimTest, FallsOf22OrMoreSayOuch)
{
    SoundManager::Enable(true);
    struct Case {
        int from;
        bool ghost;
        bool ouch;
    } cases[] = {{21, false, false}, {22, false, true}, {22, true, false}};
    for (const Case& c : cases) {
        player->SetLocation(20, 20, static_cast<int16_t>(c.from));
        player->ghost = c.ghost;
        player->ClearOverheadTexts();
        // The request count keeps growing across the cases, so each case compares against its own
        // start.
        const int sounds = SoundManager::RequestCount();
        Queue(4, 4, 0, false, true, true);
        int ticks = 0;
        while (Walker::stepCount > 0 && ticks < 40) {
            Walker::Animate();
            ++ticks;
        }
        // From 21 the fall takes 4 + 2 * 1 = 6 ticks, from 22 it takes 4 + 2 * 2 = 8.
        EXPECT_EQ(ticks, 4 + 2 * (c.from / 11)) << c.from;
        EXPECT_EQ(player->z, 0);
        EXPECT_EQ(!player->OverheadTexts().empty(), c.ouch) << c.from << c.ghost;
        EXPECT_EQ(SoundManager::RequestCount() - sounds, c.ouch ? 1 : 0) << c.from << c.ghost;
        if (c.ouch) {
            const int s = SoundManager::LastRequest().sound;
            EXPECT_TRUE(s >= 340 && s <= 344) << s; // an even body
        }
        EXPECT_EQ(Walker::falling, 0);
    }
    player->ghost = false;
}

TEST_F(StepAnimTest, WhileFollowingAnUnacknowledgedStepWaits)
{
    // Outside this mode a step is shown at once, acknowledged or not; here the first tick has to
    // leave it at frame 0.
    Walker::followMode = 1;
    Queue(2, 2, 0);
    Walker::Animate();
    EXPECT_EQ(Walker::frameIndex, 0);
    Walker::queue[0].acknowledged = 1;
    Walker::Animate();
    EXPECT_EQ(Walker::frameIndex, 1);
}

TEST_F(StepAnimTest, NothingMovesDuringTheDeathFade)
{
    // A turn would finish in a single tick, so an unchanged direction proves that the tick did
    // nothing.
    Queue(2, 0, 0);
    DrawManager::deathFadeCounter = 1;
    Walker::Animate();
    DrawManager::deathFadeCounter = 0;
    EXPECT_EQ(player->direction, 0);
}

TEST_F(StepAnimTest, SmallScrollsMoveTheRingAndLargeOnesRedrawEverything)
{
    // Brings the view to the player first; otherwise the first tick would be a large jump and ask
    // for the full redraw itself.
    UpdateStepPosition(player); // the view on the player
    DrawManager::fullRedrawPending = 0;
    const int32_t ring = DrawManager::ringStart;
    Queue(2, 2, 0);
    Walker::Animate();
    EXPECT_EQ(DrawManager::fullRedrawPending, 0);
    EXPECT_NE(DrawManager::ringStart, ring);
    // A view far from the player (a teleport): one full redraw.
    DrawManager::viewOffsetX = 0;
    Walker::Animate();
    EXPECT_EQ(DrawManager::fullRedrawPending, 1);
}

TEST_F(StepAnimTest, OtherMobilesAreDrawnOverWhatTheyStepOnAndFallSmoothly)
{
    CObjectManager::SetMovesPerTile(kPlayerBody, 4, 2);
    Static(kTable, 25, 25, 0); // top 5
    auto* m = new CMobile(0x99, kPlayerBody);
    m->AddToWorld(25, 25, 5);
    UpdateStepPosition(m);
    EXPECT_EQ(m->drawZ, 5);
    // A fall of 22 onto (26, 25) at z 0 takes 4 + 4 frames: held at the
    // top for two frames, then down in even parts.
    m->SetLocation(26, 25, 0);
    m->prevPos = {25, 25, 22};
    m->falling = 1;
    m->fallDistance = 22;
    m->direction = 2;
    // With 8 frames in all, 4 left means 4 gone, 2 of them held: 2 / 6 of the fall, 22 - 7 = 15.
    // With 1 left it is 5 / 6, so 22 - 18 = 4.
    struct Case {
        int framesLeft;
        int drawZ;
    } cases[] = {{7, 22}, {6, 22}, {4, 22 + 2 * -22 / 6}, {1, 22 + 5 * -22 / 6}};
    for (const Case& c : cases) {
        m->framesLeft = c.framesLeft;
        UpdateStepPosition(m);
        EXPECT_EQ(m->drawZ, c.drawZ) << c.framesLeft;
    }
    m->Release();
}

TEST(GetZValTest, CentreAndBorderPoints)
{
    const int8_t c[4] = {0, 8, 16, 4};
    // Split 1: centre (0 + 16) / 2 = 8; else (8 + 4) / 2 = 6.
    EXPECT_EQ(GetZVal(c, 1, 0, 3), 8);
    EXPECT_EQ(GetZVal(c, 0, 0, 3), 6);
    // Odd directions point at a corner and take its height, 1 being corner 1 and 7 being corner 0.
    // Even ones take the middle of an edge: direction 2 is (8 + 16) / 2 = 12.
    const int border[8] = {4, 8, 12, 16, 10, 4, 2, 0};
    for (int d = 0; d < 8; ++d) {
        EXPECT_EQ(GetZVal(c, 1, 2, d), border[d]) << d;
        // Offset 1 is half-way between centre and border: direction 6 gives (8 + 2) >> 1 = 5.
        EXPECT_EQ(GetZVal(c, 1, 1, d), (8 + border[d]) >> 1) << d;
    }
    // Out of range: the centre.
    EXPECT_EQ(GetZVal(c, 1, 3, 0), 8);
    EXPECT_EQ(GetZVal(c, 1, 1, 8), 8);
}

class StairTest : public WalkWorld {};

TEST_F(StairTest, StairHeightsFollowTheOrientation)
{
    // A stair at z 10, 8 high: rising 16 / 18 / 14 for offsets 1 / 2 / 0,
    // falling 12 / 10 / 14, middle 14.
    struct Case {
        uint32_t topBits;
        int direction;
        int offset;
        int z;
    } cases[] = {
        {0, 0, 1, 16}, {0, 7, 2, 18}, {0, 2, 1, 14}, {0, 4, 1, 12}, {0, 3, 2, 10}, {0, 1, 0, 14},
        {1, 2, 2, 18}, {1, 4, 2, 14}, {1, 6, 1, 12}, {2, 6, 2, 18}, {2, 0, 1, 14}, {2, 2, 2, 10},
        {3, 4, 1, 16}, {3, 6, 2, 14}, {3, 0, 2, 10},
    };
    for (const Case& c : cases) {
        // The top two bits of the flags carry the orientation, and each of the four gets its own
        // item number from 120 on. Cases sharing an orientation write the same item again.
        world.tiles.item(120 + static_cast<int>(c.topBits), {0x400u | (c.topBits << 30), 0, 0, 0, 0, 0, 0, 8, "s"});
    }
    const auto bytes = world.tiles.bytes(true);
    // The new items take effect only once the table is loaded again, so this has to come before
    // StairZ is asked.
    TileData::LoadFromBytes(bytes.data(), bytes.size());
    for (const Case& c : cases) {
        CObj* stair = Static(120 + static_cast<int>(c.topBits), 30, 30, 10);
        // The middle is 10 + 8 / 2 = 14. Going up adds 2 for each offset, going down takes 2 off,
        // and moving across the stair stays at 14.
        EXPECT_EQ(StairZ(stair, c.offset, c.direction), c.z) << c.topBits << " " << c.direction << " " << c.offset;
        stair->Release();
    }
}

TEST_F(StairTest, ThePlayerIsDrawnOnTheObjectItStandsOn)
{
    Static(kTable, 20, 20, 0); // top 5
    player->SetLocation(20, 20, 5);
    UpdateStepPosition(player);
    EXPECT_EQ(player->drawZ, 5);
    // Nothing at that height: its own z.
    player->SetLocation(20, 20, 9);
    UpdateStepPosition(player);
    EXPECT_EQ(player->drawZ, 9);
    // View offsets: the projected cell less the half window.
    EXPECT_EQ(DrawManager::viewOffsetX, (20 - 20 + 6144) * 22 - (320 - 1));
    // A unit of height is 4 pixels: 40 * 22 - 36 - 217 = 627.
    EXPECT_EQ(DrawManager::viewOffsetY, (20 + 20) * 22 - 9 * 4 - (240 - 23));
}

class SlopeTest : public WalkWorld {
protected:
    // Column 20 lies at 0 and everything east of it at 8, so just the cells of column 20 slope;
    // further east the ground is level.
    void buildMap(kstest::MapWriter& map) override
    {
        // A textured slope rising east: corners of (20, 20) are 0, 8, 8, 0.
        for (int y = 0; y < 64; ++y)
            for (int x = 20; x < 64; ++x)
                map.cell(x, y, kTextured, x == 20 ? 0 : 8);
    }
    void SetUp() override
    {
        // The tile must be registered before the base set-up; StairTest, which adds items after
        // it, has to reload the table itself.
        world.tiles.land(kTextured, {0, 1, "grass"});
        WalkWorld::SetUp();
    }
    static constexpr uint16_t kTextured = 5;
};

TEST_F(SlopeTest, OnSlopedLandTheDrawHeightFollowsTheGround)
{
    // The tile's top is the mean of corners 1 and 3 here: (8 + 0) / 2 = 4.
    player->SetLocation(20, 20, 4);
    player->direction = 2;
    Walker::queue[0] = {2, 2, 0, 0, 0, 0, 0, 8};
    Walker::stepCount = 1;
    Walker::framesPerStep = 4;
    Walker::frameIndex = 1; // half-way from the centre toward the east border
    UpdateStepPosition(player);
    const int8_t corners[4] = {0, 8, 8, 0};
    // Both diagonals of these corners average 4 and the east edge is 8, so the height is (4 + 8)
    // >> 1 = 6 whichever split is chosen.
    EXPECT_EQ(player->drawZ, GetZVal(corners, ChooseLandSplitDiagonal(corners) ? 1 : 0, 1, 2));
}

} // namespace
