/*
 * Checks the client side of walking, from a step request to the server's answer. RequestStep sends
 * a 0x02 packet and queues the step, Animate shows it, and an acknowledgement confirms it; a step
 * leaves the queue once it has been both shown and confirmed. A refusal resets the player, while
 * an acknowledgement that fits no expected step sends a resync request and blocks walking. Forced
 * steps, following and path walks use the same Walker state, which is static and therefore reset
 * by the base fixture around each test.
 */
#include "world/walk.h"

#include "gumps/gump.h"
#include "net/mobpackets.h"
#include "net/objpackets.h"
#include "wire/receive.h"
#include "core/mainwindow.h"
#include "windows/container.h"
#include "world/objmgr.h"
#include "world/pathfind.h"

#include "support/report_capture.h"
#include "support/server_packet.h"
#include "walk_fixture.h"

#include <cstdlib>

namespace {

using kstest::WalkWorld;

// The base SetUp runs first, as it wires the links and makes the player and connection that the
// handlers work on.
class WalkTest : public WalkWorld {
protected:
    // Picks the handler by the packet's first byte, so a test goes the same way as received data.
    void Feed(const kstest::ServerPacket& p)
    {
        ReceivedPacket r = p.received();
        GetPacketHandler(p.bytes()[0])(r);
    }
    void SetUp() override
    {
        WalkWorld::SetUp();
        RegisterWalkPacketHandlers();
    }
};

TEST_F(WalkTest, RequestsCarryDirectionSequenceAndWalkKey)
{
    // The key follows direction and sequence, high byte first. The first argument is direction +
    // 1, so 1 is north.
    Walker::popWalkKey = [] { return 0xA1B2C3D4u; };
    EXPECT_EQ(Walker::RequestStep(1, 0, 1), 1); // north
    const std::vector<uint8_t> expected{0x02, 0x00, 0x00, 0xA1, 0xB2, 0xC3, 0xD4};
    EXPECT_EQ(Sent(), expected);
    EXPECT_EQ(Walker::outstanding, 1);
    EXPECT_EQ(Walker::stepCount, 1);
    EXPECT_EQ(Walker::queue[0].previousDirection, 0);
    ClearSent();
    Walker::popWalkKey = nullptr;
    // The player faces north, so this only turns. East is 2 and running adds 0x80, giving 0x82;
    // without a key source the key bytes are 0.
    EXPECT_EQ(Walker::RequestStep(3, 1, 1), 1); // a running turn east
    EXPECT_EQ(Sent(), (std::vector<uint8_t>{0x02, 0x82, 0x01, 0, 0, 0, 0}));
    // Direction + 1 of 0 stands for direction 7.
    ClearSent();
    EXPECT_EQ(Walker::RequestStep(0, 0, 0), 1);
    EXPECT_EQ(Requests(), (std::vector<std::pair<int, int>>{{7, 2}}));
}

// With the send buffer full a step is not made: nothing waits for an answer
// and the player's walk key stays for the next request.
TEST_F(WalkTest, AStepWhoseRequestCannotGoIsNotMadeAndKeepsItsWalkKey)
{
    Walker::popWalkKey = [] { return CApp::pPlayer->PopWalkKey(); };
    player->PushWalkKey(0xA1B2C3D4u);
    // Leaves 6 bytes free, one less than a request needs. The room must be checked before the key
    // is popped, or the second request would go out without it.
    sock->m_sendCount = CClientSock::kBufferSize - 6;
    EXPECT_EQ(Walker::RequestStep(1, 0, 1), 0);
    EXPECT_EQ(Walker::stepCount, 0);
    EXPECT_EQ(Walker::outstanding, 0);
    EXPECT_EQ(Walker::sequence, 0);
    ClearSent();
    EXPECT_EQ(Walker::RequestStep(1, 0, 1), 1);
    EXPECT_EQ(Sent(), (std::vector<uint8_t>{0x02, 0x00, 0x00, 0xA1, 0xB2, 0xC3, 0xD4}));
}

TEST_F(WalkTest, SequenceWrapsFrom255ToOne)
{
    // The wrap skips 0, which is left for the first request after a reset.
    Walker::sequence = 255;
    Walker::RequestStep(1, 0, 1);
    Walker::RequestStep(1, 0, 1);
    EXPECT_EQ(Requests(), (std::vector<std::pair<int, int>>{{0, 255}, {0, 1}}));
}

TEST_F(WalkTest, ABlockedCellIsRefusedLocallyButTurningTowardsItIsSent)
{
    Static(kWall, 20, 19, 0);
    EXPECT_EQ(Walker::RequestStep(1, 0, 1), 0);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(Walker::stepCount, 0);
    // Facing south, the same request only turns the player north. A turn enters no cell, so the
    // wall does not matter.
    player->direction = 4;
    EXPECT_EQ(Walker::RequestStep(1, 0, 1), 1);
    EXPECT_EQ(Requests().size(), 1u);
    EXPECT_NE(Walker::queue[0].direction, Walker::queue[0].previousDirection);
    // No main connection: nothing.
    CApp::pClientSock = nullptr;
    EXPECT_EQ(Walker::RequestStep(5, 0, 1), 0);
    CApp::pClientSock = sock;
}

TEST_F(WalkTest, TheFifthStepWaitsForTheFirstToBeAnsweredAndShown)
{
    // Four steps fill the queue. The slot of the first is freed only when it is both acknowledged
    // and shown, which the next lines do one at a time.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Walker::RequestStep(3, 0, 1), 1) << i; // a turn east, then moves east
    EXPECT_EQ(Walker::RequestStep(3, 0, 1), 0);
    EXPECT_EQ(Requests().size(), 4u);
    // Acknowledged but not yet shown: the slot stays taken.
    Walker::OnAck(0);
    EXPECT_EQ(Walker::RequestStep(3, 0, 1), 0);
    Walker::Animate(); // the turn completes at once and leaves the queue
    EXPECT_EQ(Walker::stepCount, 3);
    EXPECT_EQ(Walker::RequestStep(3, 0, 1), 1);
    EXPECT_EQ(Requests().size(), 5u);
}

TEST_F(WalkTest, AnAcknowledgementMovesTheCentreAndPopsTheShownStep)
{
    ASSERT_EQ(Walker::RequestStep(1, 0, 1), 1);
    AnimateAll();
    EXPECT_EQ(Walker::animatedCount, 1);
    EXPECT_EQ(player->locY, 19);
    // Showing a step moves the player, but the map centre waits for the acknowledgement.
    EXPECT_EQ(MapManager::centerY, 20);
    Feed(kstest::ServerPacket(0x22).u8(0).u8(1));
    EXPECT_EQ(Walker::stepCount, 0);
    EXPECT_EQ(Walker::animatedCount, 0);
    EXPECT_EQ(Walker::outstanding, 0);
    EXPECT_EQ(MapManager::centerY, 19);
    EXPECT_EQ(player->notoriety, 1);
    EXPECT_EQ(Walker::blocked, 0);
}

TEST_F(WalkTest, AnUnknownAcknowledgementSendsOneResyncAndBlocks)
{
    Walker::RequestStep(1, 0, 1);
    ClearSent();
    // No queued step has sequence 9, so client and server disagree. One 0x22 request asks for a
    // resync and the queue is emptied; a further unknown acknowledgement must not send another.
    Walker::OnAck(9);
    EXPECT_EQ(Sent(), (std::vector<uint8_t>{0x22, 0, 0}));
    EXPECT_EQ(Walker::blocked, 1);
    EXPECT_EQ(Walker::stepCount, 0);
    ClearSent();
    Walker::OnAck(10);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(Walker::RequestStep(1, 0, 1), 0);
    Walker::MouseWalk(1, 0);
    Walker::KeyWalk(1, 0);
    EXPECT_TRUE(Sent().empty());
    // The server's reset unblocks; the next request starts at sequence 0.
    Feed(kstest::ServerPacket(0x21).u8(255).u16(30).u16(31).u8(2).u8(5));
    EXPECT_EQ(Walker::blocked, 0);
    EXPECT_EQ(Walker::RequestStep(3, 0, 1), 1);
    EXPECT_EQ(Requests(), (std::vector<std::pair<int, int>>{{2, 0}}));
}

TEST_F(WalkTest, AnOutOfOrderAcknowledgementOfAShownStepResyncs)
{
    Walker::RequestStep(1, 0, 1);
    Walker::RequestStep(1, 0, 1);
    AnimateAll();
    ASSERT_EQ(Walker::animatedCount, 2);
    ClearSent();
    // Step 1 is confirmed while step 0 still waits. Both are already shown, but confirmations have
    // to come in order.
    Walker::OnAck(1);
    EXPECT_EQ(Sent(), (std::vector<uint8_t>{0x22, 0, 0}));
    EXPECT_EQ(Walker::blocked, 1);
}

TEST_F(WalkTest, ARefusalPutsThePlayerBack)
{
    Walker::RequestStep(1, 0, 1);
    Walker::RequestStep(1, 0, 1);
    // One tick leaves a step partly handled, so the reset has to clear the animation state too.
    Walker::Animate();
    // Sequence, x, y, direction, z. The height is a signed byte: 0xFB is 251 - 256 = -5.
    Feed(kstest::ServerPacket(0x21).u8(1).u16(25).u16(26).u8(6).u8(0xFB));
    EXPECT_EQ(player->locX, 25);
    EXPECT_EQ(player->locY, 26);
    EXPECT_EQ(player->z, -5);
    EXPECT_EQ(player->direction, 6);
    EXPECT_EQ(MapManager::centerX, 25);
    EXPECT_EQ(MapManager::centerY, 26);
    EXPECT_EQ(MapManager::centerZ, -5);
    EXPECT_EQ(Walker::stepCount, 0);
    EXPECT_EQ(Walker::sequence, 0);
    EXPECT_EQ(Walker::outstanding, 0);
    EXPECT_EQ(Walker::frameIndex, 0);
    // Mode -1 keeps z and takes the map centre.
    MapManager::centerX = 27;
    Walker::Reset(-1, 0, 0, 0);
    EXPECT_EQ(player->locX, 27);
    EXPECT_EQ(player->z, -5);
}

TEST_F(WalkTest, BadWalkPacketsAreDropped)
{
    kstest::ReportCapture reports;
    // Three kinds of bad input: packets cut short, a position outside the map and a direction
    // above 7. Each is reported and then dropped without moving the player, queueing a step or
    // asking for a resync.
    Feed(kstest::ServerPacket(0x22).u8(0));
    Feed(kstest::ServerPacket(0x21).u8(0).u16(1));
    Feed(kstest::ServerPacket(0x21).u8(0).u16(7000).u16(1).u8(0).u8(0));
    Feed(kstest::ServerPacket(0x97));
    Feed(kstest::ServerPacket(0x38).u16(1).u16(2));
    Feed(kstest::ServerPacket(0x97).u8(9));
    EXPECT_TRUE(reports.contains("HandleWalkAckPacket: short packet"));
    EXPECT_TRUE(reports.contains("HandleWalkRejectPacket: short packet"));
    EXPECT_TRUE(reports.contains("outside the map"));
    EXPECT_TRUE(reports.contains("HandleForcedStepPacket: short packet"));
    EXPECT_TRUE(reports.contains("HandlePathWalkPacket: short packet"));
    EXPECT_TRUE(reports.contains("Walker::ServerStep: direction 9 out of range"));
    EXPECT_EQ(player->locX, 20);
    EXPECT_EQ(Walker::stepCount, 0);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(WalkTest, AForcedStepIsAcknowledgedAtOnceWithoutARequest)
{
    // The server has already decided this step, so it enters the queue acknowledged, moves the
    // centre at once and uses up a sequence number. Showing it is all that remains before it
    // leaves the queue.
    Feed(kstest::ServerPacket(0x97).u8(0));
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(Walker::stepCount, 1);
    EXPECT_EQ(Walker::queue[0].acknowledged, 1u);
    EXPECT_EQ(MapManager::centerY, 19);
    EXPECT_EQ(Walker::sequence, 1);
    AnimateAll();
    EXPECT_EQ(Walker::stepCount, 0);
    EXPECT_EQ(player->locY, 19);
    // A full queue: the forced step resyncs first, then goes on.
    for (int i = 0; i < 4; ++i)
        Walker::RequestStep(i % 2 ? 1 : 5, 0, 0); // turns south and north
    ASSERT_EQ(Walker::stepCount, 4);
    ClearSent();
    Walker::ServerStep(0);
    EXPECT_EQ(Sent(), (std::vector<uint8_t>{0x22, 0, 0}));
    EXPECT_EQ(Walker::blocked, 1);
}

TEST_F(WalkTest, HeldKeysWaitForTheAnimationAndFreshPressesDoNot)
{
    // The second argument carries the key message flags; 0x40000000 marks a key that was already
    // down. Such a repeat is ignored while a step is still to be shown, so one step is queued
    // here, not two.
    Walker::KeyWalk(1, 0);
    Walker::KeyWalk(1, 0x40000000);
    EXPECT_EQ(Walker::stepCount, 1);
    AnimateAll();
    Walker::KeyWalk(1, 0x40000000);
    EXPECT_EQ(Walker::stepCount, 2);
    // A fresh press is queued although the step before it has not been shown.
    Walker::KeyWalk(3, 0);
    EXPECT_EQ(Walker::stepCount, 3);
    // The mouse waits like a held key.
    Walker::MouseWalk(3, 0);
    EXPECT_EQ(Walker::stepCount, 3);
    // The control key runs.
    CWinApp::keyCtrl = 1;
    ClearSent();
    Walker::KeyWalk(3, 0);
    CWinApp::keyCtrl = 0;
    EXPECT_EQ(Requests().at(0).first, 0x82);
}

TEST_F(WalkTest, WalkingStopsFollowing)
{
    player->following = 1;
    Walker::MouseWalk(1, 0);
    // A step made by the user cancels following and says so over the player's head.
    EXPECT_EQ(player->following, 0);
    ASSERT_FALSE(player->OverheadTexts().empty());
}

TEST_F(WalkTest, AlwaysRunMakesEveryUserStepRun)
{
    configSettings().alwaysRun = 1;
    // The run argument is 0, so the 0x80 can only come from the setting.
    Walker::RequestStep(1, 0, 1);
    EXPECT_EQ(Requests().at(0).first, 0x80);
}

TEST_F(WalkTest, WalkingAwayClosesTheBankBox)
{
    auto* bank = new CGump();
    CGumpManager::bankBoxGump = bank;
    // No acknowledgement is fed: the request alone closes the box.
    Walker::RequestStep(1, 0, 1);
    EXPECT_EQ(CGumpManager::bankBoxGump, nullptr);
    EXPECT_FALSE(CGumpManager::IsLive(bank));
}

TEST_F(WalkTest, WalkingAwayClosesContainersOutOfReach)
{
    auto* nearBox = new CContainerObj(0x40000010, 0xE75, 0);
    nearBox->AddToWorld(21, 20, 0);
    auto* farBox = new CContainerObj(0x40000011, 0xE75, 0);
    farBox->AddToWorld(30, 20, 0);
    auto* nearWindow = new CContainerGump(0, 0, 60, nearBox);
    auto* farWindow = new CContainerGump(0, 0, 60, farBox);
    nearWindow->AddGump(nullptr);
    farWindow->AddGump(nullptr);
    // After the step north the near box is one cell away and the far one ten. The far window is
    // closed by the walk, so only the near one is left to delete at the end.
    Walker::RequestStep(1, 0, 1);
    EXPECT_TRUE(CGumpManager::IsLive(nearWindow));
    EXPECT_FALSE(CGumpManager::IsLive(farWindow));
    delete nearWindow;
}

TEST_F(WalkTest, FollowingAMobileWalksThePathFromItsFirstNode)
{
    RegisterMobilePacketHandlers();
    RegisterObjectPacketHandlers();
    constexpr uint32_t kFollowed = 0x77;
    // The mobile starts next to the player, so the later move to x 26 is what takes it out of
    // range.
    CObjectManager::HandleMove(kFollowed, kPlayerBody, 0, 0, 21, 20, 0, 2, 0, 0);
    CApp::playerSerial = player->serial;
    Feed(kstest::ServerPacket(0x15).u32(player->serial).u32(kFollowed));
    ASSERT_EQ(player->following, 1);
    // The followed mobile walks off beyond three cells: the path is planned.
    Feed(kstest::ServerPacket(0x77).u32(kFollowed).u16(kPlayerBody).u16(26).u16(20).u8(0).u8(2).u16(0).u8(0).u8(1));
    ASSERT_TRUE(Walker::pathWalkActive);
    ASSERT_NE(Walker::pathWalkNode, nullptr);
    EXPECT_EQ(Walker::pathWalkNode, Walker::pathWalkFirst);
    EXPECT_EQ(Walker::pathWalkNode->parent, nullptr); // the start, not the goal
    EXPECT_EQ(Walker::pathWalkX, 20);
    EXPECT_EQ(Walker::pathWalkY, 20);
    const PathNode* n = Walker::pathWalkFirst;
    // The limit of 100 nodes ends the loop even if the links formed a ring.
    for (int nodes = 1; n->nextInPath && nodes < 100; ++nodes)
        n = n->nextInPath;
    EXPECT_LE(std::abs(n->x - 26), 1);
    EXPECT_EQ(n->y, 20);
    // The nodes belong to PathManager and the walk only points at them, so both are cleared. The
    // serial is reset here because the fixture leaves it alone.
    PathManager::FreeLists();
    Walker::StopPathWalk();
    CApp::playerSerial = 0;
}

TEST_F(WalkTest, EveryNineteenthPathWalkPacketPlansAPath)
{
    // The first 18 packets are only counted; they neither plan a path nor show a text.
    for (int i = 0; i < 18; ++i)
        Feed(kstest::ServerPacket(0x38).u16(30).u16(31).u16(0));
    EXPECT_FALSE(Walker::pathWalkActive);
    EXPECT_TRUE(player->OverheadTexts().empty());
    Feed(kstest::ServerPacket(0x38).u16(30).u16(31).u16(0));
    EXPECT_EQ(Walker::pathCountdown, 20);
    ASSERT_TRUE(Walker::pathWalkActive);
    ASSERT_NE(Walker::pathWalkFirst, nullptr);
    EXPECT_EQ(Walker::pathWalkNode, Walker::pathWalkFirst);
    EXPECT_EQ(Walker::pathWalkX, 20);
    EXPECT_EQ(Walker::pathWalkY, 20);
    // The links run from the start to within one cell of the goal.
    const PathNode* n = Walker::pathWalkFirst;
    int nodes = 1;
    while (n->nextInPath && nodes < 100) {
        // Parent links run back to the start and nextInPath runs forward, so the two must mirror
        // each other.
        EXPECT_EQ(n->nextInPath->parent, n);
        n = n->nextInPath;
        ++nodes;
    }
    EXPECT_LE(std::abs(n->x - 30), 1);
    EXPECT_LE(std::abs(n->y - 31), 1);
    EXPECT_EQ(player->OverheadTexts().size(), 2u);
    PathManager::FreeLists();
    Walker::StopPathWalk();
}

TEST_F(WalkTest, APlannedPathWalkKeepsOnlyItsOwnSearch)
{
    size_t afterFirst = 0;
    for (int plan = 0; plan < 3; ++plan) {
        for (int i = 0; i < 19; ++i)
            Feed(kstest::ServerPacket(0x38).u16(30).u16(31).u16(0));
        ASSERT_TRUE(Walker::pathWalkActive);
        if (plan == 0)
            afterFirst = PathManager::NodeCount();
        EXPECT_GT(PathManager::NodeCount(), 0u);
        // Start and goal are the same each time, so each search makes the same number of nodes. A
        // higher count would mean that nodes of an earlier search were kept.
        EXPECT_EQ(PathManager::NodeCount(), afterFirst) << "plan " << plan;
        // The path walked is the new search's, from the start to the goal.
        const PathNode* n = Walker::pathWalkFirst;
        for (int nodes = 1; n->nextInPath && nodes < 100; ++nodes)
            n = n->nextInPath;
        EXPECT_LE(std::abs(n->x - 30), 1);
        EXPECT_LE(std::abs(n->y - 31), 1);
    }
    PathManager::FreeLists();
    Walker::StopPathWalk();
}

TEST_F(WalkTest, ClearStateForgetsTheStepsButNotTheResync)
{
    Walker::RequestStep(1, 0, 1);
    // An unknown sequence sets both blocked and resyncSent; ClearState then lifts the block but
    // leaves the mark that a resync was requested.
    Walker::OnAck(77);
    ASSERT_EQ(Walker::resyncSent, 1);
    Walker::followMode = 1;
    EXPECT_EQ(Walker::ClearState(), 0);
    EXPECT_EQ(Walker::blocked, 0);
    EXPECT_EQ(Walker::followMode, 0);
    EXPECT_EQ(Walker::sequence, 0);
    EXPECT_EQ(Walker::resyncSent, 1);
}

} // namespace
