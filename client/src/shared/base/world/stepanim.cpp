// The player's step animation: frames per step, pixel offsets toward the
// next cell, falls, the view scroll, and the draw height of every stepping
// mobile over land slopes, stairs and items.
#include "world/stepanim.h"

#include "core/framedemand.h"
#include "report/report.h"
#include "core/unavailable.h"
#include "core/app.h"
#include "world/map.h"
#include "world/objects.h"
#include "world/objmgr.h"
#include "world/terrain.h"
#include "world/walk.h"

#include <algorithm>
#include <cstdlib>

// The function-local static is built on the first call, so links can be wired whatever the order
// of static initialisation.
StepViewLinks& stepViewLinks()
{
    static StepViewLinks links;
    return links;
}

int Walker::frameIndex = 0;
int Walker::framesPerStep = 0;
int Walker::lastRun = 0;
// The two heights count only while falling is nonzero; Animate sets them again on each call from
// the step it is about to show.
int Walker::falling = 0, Walker::fallStartZ = 0, Walker::fallEndZ = 0;
int Walker::animFrame = 0;
int Walker::stepOffsetX = 0, Walker::stepOffsetY = 0;

bool Walker::IsRunning() { return lastRun != 0; }
int Walker::FrameCounter() { return animFrame; }

void Walker::SetStepState(bool running, int frameCounter)
{
    lastRun = running ? 1 : 0;
    animFrame = frameCounter;
}

namespace {

constexpr uint32_t kBridgeFlag = 0x400;

const StepViewLinks& links() { return stepViewLinks(); }

UnavailableFeature g_noAnimFrames("The step frames of the animation table");
UnavailableFeature g_noSurface("The draw list under a stepping mobile");
UnavailableFeature g_noLandSplit("The land split of a stepping mobile's cell");
UnavailableFeature g_noView("The view offset of the player's step");
UnavailableFeature g_noScroll("The view scroll of the player's step");
UnavailableFeature g_noDeathFade("The death fade state");

int AnimInfoFrames(int body, bool run)
{
    auto link = LinkOrReport(links(), &StepViewLinks::animFrames, g_noAnimFrames);
    return link ? link(body, run) : 0;
}

// An unwired link answers 0, which DrawHeight treats as nothing drawn there, so the mobile keeps
// its own z or its fall height.
int SurfaceAt(int x, int y, int z, const CObj** object)
{
    auto link = LinkOrReport(links(), &StepViewLinks::surfaceAt, g_noSurface);
    return link ? link(x, y, z, object) : 0;
}

bool LandSplitDiagonal(const int8_t corners[4])
{
    auto link = LinkOrReport(links(), &StepViewLinks::landSplitDiagonal, g_noLandSplit);
    return link ? link(corners) : false;
}

// Both values are zeroed first, so an unwired link gives the same offset before and after a step
// and Animate sees no scroll.
void ViewOffset(int* x, int* y)
{
    *x = *y = 0;
    if (auto link = LinkOrReport(links(), &StepViewLinks::viewOffset, g_noView))
        link(x, y);
}

void PlaceView(int x, int y)
{
    if (auto link = LinkOrReport(links(), &StepViewLinks::placeView, g_noView))
        link(x, y);
}

void ViewScrolled(int dx, int dy)
{
    if (auto link = LinkOrReport(links(), &StepViewLinks::viewScrolled, g_noScroll))
        link(dx, dy);
}

bool DeathFadeRunning()
{
    auto link = LinkOrReport(links(), &StepViewLinks::deathFadeRunning, g_noDeathFade);
    return link ? link() : false;
}

void PlaySound(int sound)
{
    if (links().playSound)
        links().playSound(sound);
    else
        ReportUnavailable("The sounds of the player's step");
}

void Alert(const char* text, const char* title)
{
    if (links().alert)
        links().alert(text, title);
    else
        ReportUnavailable("The alert box of the step heights");
}

// The reference the draw height is looked up with.
struct HeightRef {
    int x, y, z;
    int offset;    // 0 centre .. 2 border point
    int direction; // toward the border point
};

// The draw height over the reference cell; fallValue is used while falling.
int DrawHeight(const HeightRef& r, bool isFalling, int fallValue)
{
    // Callers may pass more than 2 (a mobile with many frames) or less than 0 (4 - i from the
    // player's fifth frame on); the clamp holds the mobile at the border point or the centre.
    const int offset = std::clamp(r.offset, 0, 2);
    const CObj* obj = nullptr;
    const int found = SurfaceAt(r.x, r.y, r.z, &obj);
    if (!found || (found == 2 && !obj))
        return isFalling ? fallValue : r.z;
    if (found == 1) {
        if (isFalling)
            return fallValue;
        const int8_t* c = MapManager::GetCornerZ(r.x, r.y);
        int8_t corners[4] = {c[0], c[1], c[2], c[3]};
        return GetZVal(corners, LandSplitDiagonal(corners) ? 1 : 0, offset, r.direction & 7);
    }
    // Stairs win over the fall value: a mobile falling across a bridge item is still drawn on its
    // slope.
    if (obj->GetTileFlags() & kBridgeFlag)
        return StairZ(obj, offset, r.direction & 7);
    return isFalling ? fallValue : obj->GetTopZ();
}

void UpdatePlayerStepPosition(CPlayerMobile* p)
{
    // The player's location stays on the old cell until the step ends, so the target cell is
    // worked out from the queue entry. Frame 2 is the border point of the old cell, frame 3 is
    // halfway in from the target's border and frame 4 its centre.
    const int i = Walker::frameIndex;
    const int facing = p->direction & 7;
    HeightRef ref{p->locX, p->locY, p->z, i, facing};
    if (i >= 3 && Walker::animatedCount < Walker::stepCount) {
        const WalkQueueEntry& e = Walker::queue[Walker::animatedCount];
        // Past the step's middle the target cell carries the sprite; more
        // than four frames would run the point offset below 0, so it stops
        // at the target's centre.
        ref = {p->locX + kStepDx[e.direction], p->locY + kStepDy[e.direction], e.z, 4 - i, kStepOpposite[facing]};
    }
    // Held at the start for two frames, then down in even parts; a step
    // of two frames or fewer has no parts and lands at once.
    const int start = Walker::fallStartZ, end = Walker::fallEndZ, f = Walker::framesPerStep;
    int fallValue = start;
    // From 40 to 0 in 6 frames: frame 2 gives 40, frame 3 gives 30, frame 5 gives 10; the next
    // call ends the step and the new location supplies the height.
    if (i > 1)
        fallValue = f > 2 ? start + (end - start) * (i - 2) / (f - 2) : end;
    p->drawZ = DrawHeight(ref, Walker::falling != 0, fallValue);
    p->stepOffsetX = Walker::stepOffsetX;
    p->stepOffsetY = Walker::stepOffsetY;
    // One cell along x moves the view 22 pixels on both axes, and one unit of height lifts it 4.
    // drawZ must be set before this line, since the view follows the drawn height and not p->z.
    PlaceView((p->locX - p->locY + MapManager::kMapWidth) * 22 + Walker::stepOffsetX,
              (p->locX + p->locY) * 22 + Walker::stepOffsetY - p->drawZ * 4);
}

void UpdateMobileStepPosition(CMobile* m)
{
    // Unlike the player, a mobile already stands on its target cell here and prevPos holds the
    // cell it left. With f = 4, framesLeft 3 is offset 1 on the old cell, 2 is the shared border
    // seen from the new cell, 1 is offset 1 there and 0 its centre.
    const int f = CObjectManager::MovesPerTile(m->artId, m->running != 0, m->falling ? m->fallDistance : 0);
    const int r = m->framesLeft, done = f - r;
    const int facing = m->direction & 7;
    HeightRef ref{m->locX, m->locY, m->z, 0, facing};
    if (r > f / 2)
        ref = {m->prevPos.x, m->prevPos.y, m->prevPos.z, done, facing};
    else if (r > 0)
        ref = {m->locX, m->locY, m->z, r, kStepOpposite[facing]};
    // m->z is the landing height, so the fall starts fallDistance above it. With z 0, distance 20
    // and 6 frames, two frames done gives 20, four give 10 and six give 0.
    const int top = m->z + m->fallDistance;
    int fallValue = top;
    if (done >= 2)
        fallValue = f > 2 ? top + (done - 2) * (m->z - top) / (f - 2) : m->z;
    m->drawZ = DrawHeight(ref, m->falling != 0, fallValue);
}

} // namespace

int PlayerFramesPerStep(int body, bool mounted, int lastRun, bool isFalling, int fallStartZ, int fallEndZ)
{
    // Mounted is tested first, so a mounted fall gets no extra frames. On foot a fall uses the
    // walk count even when running: 40 units add 2 * (40 / 11) = 6 frames, fewer than 11 units add
    // none.
    int frames = 0;
    if (mounted)
        frames = AnimInfoFrames(body, lastRun != 0) / 2;
    else if (isFalling)
        frames = AnimInfoFrames(body, false) + 2 * ((fallStartZ - fallEndZ) / 11);
    else
        frames = AnimInfoFrames(body, lastRun != 0);
    // The offsets divide by it: a zero or negative count from the data
    // file becomes one frame.
    return std::max(frames, 1);
}

int StairZ(const CObj* stair, int offset, int direction)
{
    // For a stair at z 10 with height 20 the centre is 20; going up gives 25 and then 30 at the
    // border, going down 15 and then 10. Quarters and halves are whole-number shifts.
    const int h = stair->z, l = stair->GetHeight();
    const int rising = offset == 1 ? h + l - (l >> 2) : offset == 2 ? h + l : h + (l >> 1);
    const int fallingZ = offset == 1 ? h + (l >> 2) : offset == 2 ? h : h + (l >> 1);
    const int middle = h + (l >> 1);
    // Per orientation: the first of the three rising directions and the two
    // middle ones; the other three fall.
    static const int kRiseFirst[4] = {7, 1, 5, 3};
    static const int kMiddle[4][2] = {{2, 6}, {0, 4}, {0, 4}, {2, 6}};
    const int orientation = static_cast<int>(stair->GetTileFlags() >> 30);
    const int o = direction & 7;
    if (o == kMiddle[orientation][0] || o == kMiddle[orientation][1])
        return middle;
    // Adding 8 keeps the difference from going negative before the mask. Orientation 0 rises
    // toward 7, 0 and 1: direction 0 gives k = 1 and rises, direction 3 gives k = 4 and falls.
    const int k = (o - kRiseFirst[orientation] + 8) & 7;
    return k <= 2 ? rising : fallingZ;
}

int GetZVal(const int8_t corners[4], int split, int offset, int direction)
{
    static bool offsetReported = false;
    // The centre lies on the diagonal where the two triangles meet, so only its two end corners
    // count. Corners 0, 10, 20, 4 give 10 with split 1 and 7 otherwise. The shift rounds down,
    // also below zero.
    const int centre = split == 1 ? (corners[0] + corners[2]) >> 1 : (corners[1] + corners[3]) >> 1;
    if (offset == 0)
        return centre;
    if (offset < 0 || offset > 2) {
        // A bad offset is alerted once per run, a bad direction each time. DrawHeight clamps and
        // masks both, so its calls raise neither.
        if (!offsetReported) {
            offsetReported = true;
            Alert("Someone tried to call GetZVal with theOffset not between 0 and 2", "Bugger");
        }
        return centre;
    }
    if (direction < 0 || direction > 7) {
        Alert("Someone tried to call GetZVal with theDir not between 0 and 7", "Bugger");
        return centre;
    }
    const int c0 = corners[0], c1 = corners[1], c2 = corners[2], c3 = corners[3];
    // Even directions point to the middle of an edge, odd ones to a corner. With corners 0, 10,
    // 20, 4 and split 1, direction 2 has border 15, and offset 1 gives (10 + 15) >> 1 = 12.
    const int border[8] = {(c1 + c0) >> 1, c1, (c2 + c1) >> 1, c2, (c3 + c2) >> 1, c3, (c3 + c0) >> 1, c0};
    const int e = border[direction];
    return offset == 2 ? e : (centre + e) >> 1;
}

void UpdateStepPosition(CMobile* mobile)
{
    if (!mobile)
        return;
    if (mobile->IsPlayer())
        UpdatePlayerStepPosition(static_cast<CPlayerMobile*>(mobile));
    else
        UpdateMobileStepPosition(mobile);
}

// Reads framesPerStep, so Animate must compute that for the current step first.
void Walker::SetStepOffsets(int direction, int frame)
{
    int32_t dx = 0, dy = 0;
    CObjectManager::StepOffsets(direction, frame, framesPerStep, &dx, &dy);
    stepOffsetX = dx;
    stepOffsetY = dy;
}

void Walker::Animate()
{
    // Asked before the early returns, so updates keep coming while a step is held back by the
    // death fade or by a missing answer.
    if (stepCount > 0)
        FrameDemand::AskUpdate(); // a step on its way, or waiting for its answer
    CPlayerMobile* p = CApp::pPlayer;
    if (!p || DeathFadeRunning())
        return;
    // p->z keeps the height of the old cell until the step ends, so reading it again on each frame
    // gives the same start.
    if (animatedCount < stepCount && queue[animatedCount].fall) {
        falling = 1;
        fallStartZ = p->z;
        fallEndZ = queue[animatedCount].z;
    } else {
        falling = 0;
    }
    if (p->inList) {
        const bool wantStanding = stepCount == 0;
        // The pose changes only while the player is in the draw list; it is taken out before idle
        // changes and put back after.
        if (wantStanding != (p->idle != 0)) {
            p->RemoveFromDrawList();
            p->idle = wantStanding ? 1 : 0;
            animFrame = 3;
            p->AddToDrawList();
        }
    }
    const int oldX = p->locX, oldY = p->locY, oldZ = p->z;
    // In follow mode a step waits for its acknowledgement before it is shown; otherwise it is
    // animated ahead of the answer.
    if (animatedCount >= stepCount || (followMode && !queue[animatedCount].acknowledged))
        return;

    if (p->animating)
        p->StopAnimation();
    // Must run while the player still has the old position, before the step moves it.
    if (markLightsDirty)
        markLightsDirty(p);
    p->RemoveFromDrawList();
    p->lastChange = CApp::frameTick;
    ++animFrame;
    ++frameIndex;
    int oldViewX = 0, oldViewY = 0;
    // Read before UpdateStepPosition places the view, since the scroll is the difference between
    // the two readings.
    ViewOffset(&oldViewX, &oldViewY);

    const WalkQueueEntry e = queue[animatedCount];
    const int d = e.direction & 7;
    framesPerStep = PlayerFramesPerStep(p->artId, p->LayerItem(25) != nullptr, lastRun, falling != 0, fallStartZ,
                                        fallEndZ);
    // A change of direction ends its entry on this one call: the player turns but stays on the
    // cell. Only an entry in the same direction runs all its frames and then moves.
    if (frameIndex >= framesPerStep || d != e.previousDirection) {
        if (falling) {
            if (!p->IsGhost() && fallStartZ - fallEndZ >= 22) {
                p->AddOverheadText("ouch!", CApp::speechHue, CApp::speechFont, nullptr, 0);
                PlaySound(((p->artId & 1) ? 331 : 340) + GetRandom(5));
            }
            falling = 0;
        }
        frameIndex = 0;
        // Set after framesPerStep was computed, so the run flag of this entry decides the frame
        // count from the next call on.
        lastRun = e.run;
        p->direction = static_cast<uint8_t>(d);
        if (d == e.previousDirection)
            p->SetLocation(static_cast<int16_t>(p->locX + kStepDx[d]), static_cast<int16_t>(p->locY + kStepDy[d]), e.z);
        // An answered entry leaves the queue: with 3 entries and animatedCount 1, entry 2 moves
        // down to 1 and stepCount becomes 2. An unanswered one stays in front of animatedCount,
        // shown but still awaiting its answer.
        if (e.acknowledged) {
            std::copy(queue + animatedCount + 1, queue + stepCount, queue + animatedCount);
            --stepCount;
        } else {
            ++animatedCount;
        }
    }
    // The offsets come first, because UpdateStepPosition copies them to the player and places the
    // view with them.
    SetStepOffsets(d, frameIndex);
    UpdateStepPosition(p);

    int viewX = 0, viewY = 0;
    ViewOffset(&viewX, &viewY);
    const int dx = oldViewX - viewX, dy = oldViewY - viewY;
    ViewScrolled(dx, dy);
    if ((dx || dy) && updateBarkPositions)
        updateBarkPositions();
    if (p->inWorld)
        p->AddToDrawList();
    // Frames within a step leave the cell and height alone, so the roof cut is redone only when a
    // step has really moved the player.
    if ((p->locX != oldX || p->locY != oldY || p->z != oldZ) && updateRoofCut)
        updateRoofCut();
}
