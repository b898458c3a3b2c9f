// The walk queue: requests, acknowledgements, refusals, forced steps,
// resets and the server's path walks, with their packets.
#include "world/walk.h"

#include "wire/clientsock.h"
#include "wire/packet.h"
#include "wire/receive.h"
#include "wire/requests.h"
#include "os/clock.h"
#include "core/config.h"
#include "core/memory.h"
#include "report/report.h"
#include "core/unavailable.h"
#include "core/app.h"
#include "world/map.h"
#include "world/objects.h"
#include "world/pathfind.h"
#include "world/terrain.h"

#include <algorithm>
#include <cstdio>

// Keeps the player's requested steps in line with the server. RequestStep checks a step with
// TryDirection, queues it and sends it; the answer reaches Acknowledge, which moves the map centre
// and retires the entry. An answer that fits no entry leads to Resync, which blocks walking until
// Reset or ClearState. The path functions separately turn a search result into a chain of nodes to
// walk. All of them share the static queue, its counters and the blocked flag.
WalkQueueEntry Walker::queue[Walker::kQueueSize];
int Walker::stepCount = 0;
int Walker::animatedCount = 0;
int Walker::sequence = 0;
int Walker::blocked = 0;
int Walker::resyncSent = 0;
int Walker::outstanding = 0;
std::time_t Walker::lastRequestSecond = 0;
int Walker::followMode = 0;
int Walker::pathCountdown = 20;

bool Walker::pathWalkActive = false;
PathNode* Walker::pathWalkNode = nullptr;
PathNode* Walker::pathWalkFirst = nullptr;
int Walker::pathWalkX = 0, Walker::pathWalkY = 0, Walker::pathWalkZ = 0, Walker::pathWalkDir = 0;

// Hooks into other parts of the program. They may be null, so test one before calling it.
uint32_t (*Walker::popWalkKey)() = nullptr;
bool (*Walker::thirdStatFull)() = nullptr;
void (*Walker::updateRoofCut)() = nullptr;
void (*Walker::markLightsDirty)(CMobile*) = nullptr;
void (*Walker::updateBarkPositions)() = nullptr;
void (*Walker::closeOutOfReachWindows)() = nullptr;
bool (*Walker::cursorInWalkEllipse)() = nullptr;
bool (*Walker::ctrlKeyHeld)() = nullptr;
void (*Walker::redrawView)() = nullptr;

namespace {

constexpr uint32_t kAutoRepeat = 0x40000000;

bool SendPacket(PacketOut& packet) { return CClientSock::Send(CApp::pClientSock, packet); }

// The server waits for it: when the send buffer is full it goes with the
// first room. False when it could not even be kept.
bool SendResync()
{
    PacketBuf<3> packet;
    BuildWalkAckPacket(packet);
    return CClientSock::SendOwed(CApp::pClientSock, packet);
}

// An acknowledgement that matches nothing: one resync request until the
// server places the player again, and no walking until then; a request
// that could not go is asked again by the next acknowledgement.
void Resync()
{
    if (!Walker::resyncSent)
        Walker::resyncSent = SendResync() ? 1 : 0;
    // The queued steps are dropped along with the block, since their answers can no longer be
    // matched. Later requests return at once while blocked is set.
    Walker::blocked = 1;
    Walker::stepCount = 0;
    Walker::animatedCount = 0;
}

// The acknowledgement of sequence against the queue; false after a resync.
bool Acknowledge(int ackSequence)
{
    int index = -1;
    for (int i = 0; i < Walker::stepCount; ++i)
        if (Walker::queue[i].sequence == ackSequence) {
            index = i;
            break;
        }
    if (index >= 0) {
        WalkQueueEntry& e = Walker::queue[index];
        // An entry that changes direction is a turn, so the centre stays. TryDirection relies on
        // this when it adds up the steps still waiting.
        if (e.direction == e.previousDirection)
            MapManager::MoveCenter(kStepDx[e.direction], kStepDy[e.direction], e.z);
        // The answer came before the step was animated: the entry stays, marked, so TryDirection
        // does not count its movement twice.
        if (index >= Walker::animatedCount) {
            e.acknowledged = 1;
            return true;
        }
        // An animated step leaves the queue once it is acknowledged, and both counts drop with it.
        // An animated entry further back was answered out of order and falls through to Resync.
        if (index == 0) {
            std::copy(Walker::queue + 1, Walker::queue + Walker::stepCount, Walker::queue);
            --Walker::stepCount;
            --Walker::animatedCount;
            return true;
        }
    }
    Resync();
    return false;
}

// Fills the next queue entry (step 6 of a request).
WalkQueueEntry& QueueEntry(int direction, int z, int run)
{
    // Needs a player and a free slot; both callers see to that before calling.
    const CPlayerMobile* p = CApp::pPlayer;
    WalkQueueEntry& e = Walker::queue[Walker::stepCount];
    e = {};
    e.sequence = static_cast<uint8_t>(Walker::sequence);
    e.run = run ? 1 : 0;
    // Taken from the entry before this one, or from the player's facing when the queue is empty,
    // so it must be read before stepCount goes up.
    e.previousDirection =
        static_cast<uint8_t>(Walker::stepCount > 0 ? Walker::queue[Walker::stepCount - 1].direction : p->direction & 7);
    e.requested = os::GetTickCount();
    e.z = static_cast<int8_t>(z);
    e.direction = static_cast<uint8_t>(direction);
    // A fall is a real step, not a turn, that ends at least 11 below the player's present height:
    // from 20 to 9 is a fall, to 10 is not.
    e.fall = direction == e.previousDirection && p->z - z >= 11;
    ++Walker::stepCount;
    return e;
}

void AdvanceSequence()
{
    // 0 is used only for the first step after a reset; from 255 the count goes on to 1.
    Walker::sequence = (Walker::sequence + 1) % 256;
    if (Walker::sequence == 0)
        Walker::sequence = 1;
}

void CloseOutOfReachWindows()
{
    if (Walker::closeOutOfReachWindows)
        Walker::closeOutOfReachWindows();
    else
        ReportUnavailable("Closing the windows out of reach after a step");
}

// "Stopped following." over the player when it followed a mobile.
void CancelFollow()
{
    CPlayerMobile* p = CApp::pPlayer;
    if (p && p->following) {
        p->AddOverheadText("Stopped following.", 0, 3, nullptr, 0);
        p->following = 0;
    }
}

// A cursor outside the ellipse means running. Without the hook the player walks.
bool RunByEllipse()
{
    if (Walker::cursorInWalkEllipse)
        return !Walker::cursorInWalkEllipse();
    ReportUnavailable("The walk ellipse of the cursor");
    return false;
}

} // namespace

// Returns 1 only when the request was sent. The time of the attempt is recorded even when it is
// refused.
int Walker::RequestStep(int directionPlusOne, int run, int check)
{
    lastRequestSecond = os::WallSeconds();
    // Brings any value into 0 to 7, negative ones too: 1 gives 0, 9 gives 0, and 0 gives 7.
    int direction = ((directionPlusOne - 1) % 8 + 8) % 8;
    KSReport::trace("Walker::RequestStep: direction %d, run %d, check %d\n", direction, run, check);
    if (blocked)
        return 0;
    CPlayerMobile* p = CApp::pPlayer;
    if (stepCount >= kQueueSize || !CApp::pClientSock || !p)
        return 0;
    int z = 0;
    // May change direction when a diagonal slides along a side, so the packet and the queue entry
    // must use the value after this call.
    if (!TryDirection(&direction, &z, check))
        return 0;
    PacketBuf<7> packet;
    // A request that cannot go now is not made: no step waits for its
    // answer, and its walk key stays for the next one.
    if (!CApp::pClientSock->MakeRoom(packet.capacity()))
        return 0;
    // The alwaysRun setting wins over the argument; a run of -1 leaves the choice to the cursor.
    const int runs = configSettings().alwaysRun ? 1 : run == -1 ? RunByEllipse() : run != 0;
    const WalkQueueEntry& e = QueueEntry(direction, z, runs);

    BuildWalkRequestPacket(packet, static_cast<uint8_t>(e.direction | (e.run ? 0x80 : 0)), e.sequence,
                           popWalkKey ? popWalkKey() : 0);
    if (!SendPacket(packet)) {
        // Not sent: no answer will come for it.
        --stepCount;
        return 0;
    }
    ++outstanding;
    AdvanceSequence();
    CloseOutOfReachWindows();
    return 1;
}

void Walker::MouseWalk(int directionPlusOne, int run)
{
    CancelFollow();
    if (blocked)
        return;
    // Equal counts mean that no queued step is left to animate, so repeated calls do not pile up
    // requests.
    if (animatedCount == stepCount)
        RequestStep(directionPlusOne, run, 1);
}

void Walker::KeyWalk(int directionPlusOne, uint32_t keyFlags)
{
    CancelFollow();
    int run = 0;
    if (ctrlKeyHeld)
        run = ctrlKeyHeld() ? 1 : 0;
    else
        ReportUnavailable("The Ctrl key state of a key walk");
    // A repeating key waits for the queue like the mouse does, while a fresh press is requested at
    // once, even behind unfinished steps.
    if (keyFlags & kAutoRepeat) {
        if (!blocked && animatedCount == stepCount)
            RequestStep(directionPlusOne, run, 1);
        return;
    }
    RequestStep(directionPlusOne, run, 1);
}

int Walker::OnAck(int ackSequence)
{
    if (outstanding > 0)
        --outstanding;
    return Acknowledge(ackSequence) ? 1 : 0;
}

// A step ordered by the server goes through the same queue as a request but sends no request
// packet: it is queued and acknowledged on the spot.
int Walker::ServerStep(int direction)
{
    lastRequestSecond = os::WallSeconds();
    if (direction < 0 || direction > 7) {
        KSReport::warning("Walker::ServerStep: direction %d out of range; ignored.\n", direction);
        return 0;
    }
    if (blocked)
        return 0;
    if (stepCount >= kQueueSize)
        Resync();
    CPlayerMobile* p = CApp::pPlayer;
    if (!CApp::pClientSock || !p)
        return 0;
    int z = 0;
    if (!TryDirection(&direction, &z, 1))
        return 0;
    // Kept because AdvanceSequence moves on before Acknowledge has to find the entry.
    const int given = sequence;
    QueueEntry(direction, z, RunByEllipse());
    AdvanceSequence();
    return Acknowledge(given) ? 1 : 0;
}

int Walker::ForceStep(uint32_t value)
{
    return ServerStep(static_cast<int>(value & 0xFF));
}

// Mode -1 puts the player back on the current map centre at its own height; any other mode moves
// both the centre and the player to the given place. Queue, sequence and block are cleared in
// either case.
int Walker::Reset(int mode, int x, int y, int z)
{
    outstanding = 0;
    CPlayerMobile* p = CApp::pPlayer;
    // Taken out of the draw list before its location changes and put back afterwards, because that
    // list is kept by cell.
    if (p)
        p->RemoveFromDrawList();
    frameIndex = 0;
    sequence = 0;
    stepCount = 0;
    animatedCount = 0;
    stepOffsetX = stepOffsetY = 0;
    blocked = 0;
    if (mode == -1) {
        if (p)
            p->SetLocation(static_cast<int16_t>(MapManager::centerX), static_cast<int16_t>(MapManager::centerY), p->z);
    } else {
        MapManager::SetCenterAtFrame(x, y, z, MapManager::mapArea);
        if (p)
            p->SetLocation(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(z));
    }
    if (p) {
        if (p->inWorld)
            p->AddToDrawList();
        if (redrawView)
            redrawView();
        else
            ReportUnavailable("Redrawing the view after the player was placed");
        UpdateStepPosition(p);
        if (updateRoofCut)
            updateRoofCut();
    }
    return 0;
}

// Clears the walking state and stops a path walk, but unlike Reset it does not touch the player or
// the map centre.
int Walker::ClearState()
{
    stepCount = 0;
    animatedCount = 0;
    sequence = 0;
    frameIndex = 0;
    animFrame = 0;
    lastRun = 0;
    blocked = 0;
    followMode = 0;
    outstanding = 0;
    StopPathWalk();
    return 0;
}

void Walker::PathWalk(int x, int y, int z)
{
    // Starting from 20, the first 18 calls only count down; the nineteenth reaches 1, starts a
    // search and sets the count back.
    if (--pathCountdown > 1)
        return;
    pathCountdown = 20;
    CPlayerMobile* p = CApp::pPlayer;
    char text[64];
    std::snprintf(text, sizeof text, "%d %d %d", x, y, z);
    if (p)
        p->AddOverheadText(text, 0, 0, nullptr, 0);
    // The new path replaces the one being walked: the nodes of the earlier
    // searches go first, or every planned packet would keep its search.
    StopPathWalk();
    // StopPathWalk leaves this pointer set, and it would point to a freed node after FreeLists.
    pathWalkFirst = nullptr;
    PathManager::FreeLists();
    PathNode* goal =
        PathManager::FindPath(MapManager::centerX, MapManager::centerY, MapManager::centerZ, x, y, z, 500, 1);
    if (!StartPathWalk(goal))
        return;
    std::snprintf(text, sizeof text, "Pathfinding to %d, %d, %d.", x, y, z);
    if (p)
        p->AddOverheadText(text, 0, 0, nullptr, 0);
}

// The search links each node to its parent, from goal to start. This adds the forward links: for
// goal C with parents B and A, it links A to B to C and returns A.
PathNode* LinkPathNodes()
{
    PathNode* node = Walker::pathWalkNode;
    if (!node)
        return nullptr;
    node->nextInPath = nullptr;
    // A path never holds more nodes than a search may close.
    for (int steps = 0; node->parent && steps <= PathManager::kMaxClosedNodes; ++steps) {
        node->parent->nextInPath = node;
        node = node->parent;
    }
    return node;
}

bool Walker::StartPathWalk(PathNode* goal)
{
    // pathWalkNode holds the goal only as input for LinkPathNodes; further down it becomes the
    // first node to walk. A null goal gives no first node, and the walk is stopped.
    pathWalkNode = goal;
    PathNode* first = LinkPathNodes();
    if (!first) {
        StopPathWalk();
        return false;
    }
    const CPlayerMobile* p = CApp::pPlayer;
    pathWalkActive = true;
    pathWalkNode = pathWalkFirst = first;
    pathWalkX = first->x;
    pathWalkY = first->y;
    pathWalkZ = first->z;
    pathWalkDir = p ? p->direction & 7 : 0;
    return true;
}

// The nodes are not freed here; PathWalk does that before its next search.
void Walker::StopPathWalk()
{
    pathWalkActive = false;
    pathWalkNode = nullptr;
}

// ---- packets ----

// 0x22: byte sequence, signed byte notoriety of the player.
void HandleWalkAckPacket(ReceivedPacket& packet)
{
    int offset = 0; // body offsets: the id is not counted
    uint8_t seq = 0, notoriety = 0;
    // A short packet is dropped before the notoriety or the queue changes.
    if (!PacketGetByte(packet, &offset, &seq) || !PacketGetByte(packet, &offset, &notoriety)) {
        KSReport::error("%s", "HandleWalkAckPacket: short packet; dropped.\n");
        return;
    }
    if (CApp::pPlayer)
        CApp::pPlayer->SetNotoriety(static_cast<int8_t>(notoriety));
    Walker::OnAck(seq);
}

// 0x21: byte sequence, 16-bit x, 16-bit y, byte direction, signed byte z.
void HandleWalkRejectPacket(ReceivedPacket& packet)
{
    int offset = 0; // body offsets: the id is not counted
    uint8_t seq = 0, direction = 0, z = 0;
    uint16_t x = 0, y = 0;
    if (!PacketGetByte(packet, &offset, &seq) || !PacketGetShort(packet, &offset, &x) ||
        !PacketGetShort(packet, &offset, &y) || !PacketGetByte(packet, &offset, &direction) ||
        !PacketGetByte(packet, &offset, &z)) {
        KSReport::error("%s", "HandleWalkRejectPacket: short packet; dropped.\n");
        return;
    }
    // Checked before Reset, which would otherwise move the map centre and the player there.
    if (!MapManager::IsOnMap(x, y)) {
        KSReport::error("HandleWalkRejectPacket: position (%u, %u) outside the map; dropped.\n", x, y);
        return;
    }
    // The sequence byte serves as the mode. It lies in 0 to 255, so it is never -1 and the given
    // position is used.
    Walker::Reset(seq, x, y, static_cast<int8_t>(z));
    if (CApp::pPlayer)
        CApp::pPlayer->direction = direction & 7;
}

// 0x97: byte direction.
void HandleForcedStepPacket(ReceivedPacket& packet)
{
    int offset = 0; // body offsets: the id is not counted
    uint8_t direction = 0;
    if (!PacketGetByte(packet, &offset, &direction)) {
        KSReport::error("%s", "HandleForcedStepPacket: short packet; dropped.\n");
        return;
    }
    Walker::ForceStep(direction);
}

// 0x38: 16-bit x, y and z.
void HandlePathWalkPacket(ReceivedPacket& packet)
{
    int offset = 0; // body offsets: the id is not counted
    uint16_t x = 0, y = 0, z = 0;
    if (!PacketGetShort(packet, &offset, &x) || !PacketGetShort(packet, &offset, &y) ||
        !PacketGetShort(packet, &offset, &z)) {
        KSReport::error("%s", "HandlePathWalkPacket: short packet; dropped.\n");
        return;
    }
    // The height is signed: 0xFFF6 arrives as -10.
    Walker::PathWalk(x, y, static_cast<int16_t>(z));
}

void RegisterWalkPacketHandlers()
{
    RegisterPacketHandler(0x22, HandleWalkAckPacket);
    RegisterPacketHandler(0x21, HandleWalkRejectPacket);
    RegisterPacketHandler(0x97, HandleForcedStepPacket);
    RegisterPacketHandler(0x38, HandlePathWalkPacket);
}

// Goes further than ClearState: it also empties the queue entries and unsets the hooks, so a test
// has to set the ones it needs afterwards.
void Walker::resetForTesting()
{
    ClearState();
    for (WalkQueueEntry& e : queue)
        e = {};
    resyncSent = 0;
    lastRequestSecond = 0;
    pathCountdown = 20;
    pathWalkFirst = nullptr;
    pathWalkX = pathWalkY = pathWalkZ = pathWalkDir = 0;
    framesPerStep = 0;
    falling = fallStartZ = fallEndZ = 0;
    stepOffsetX = stepOffsetY = 0;
    popWalkKey = nullptr;
    thirdStatFull = nullptr;
    updateRoofCut = nullptr;
    markLightsDirty = nullptr;
    updateBarkPositions = nullptr;
    closeOutOfReachWindows = nullptr;
    cursorInWalkEllipse = nullptr;
    ctrlKeyHeld = nullptr;
    redrawView = nullptr;
}
