/*
 * Turns mouse input over the game view into walking, targeting, looking, using, attacking,
 * dragging and path walks. A left press starts a click that ends as a double click, a single click
 * or a drag, decided between the release, captured moves and the mouse tick. The right button
 * walks while held, and its double click looks for a path, which FollowWalkPath then feeds to the
 * walker step by step. Risky targets and attacks first open a yes/no prompt, with the serial kept
 * in g_promptSerial until the answer. Target, party and status bar work goes through the links in
 * mapGumpLinks, which are checked before each call.
 */
#include "gumps/mapgump.h"

#include "core/framedemand.h"
#include "gumps/areaedge.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "gumps/yesno.h"
#include "wire/clientsock.h"
#include "wire/packet.h"
#include "wire/requests.h"
#include "os/clock.h"
#include "os/messages.h"
#include "core/config.h"
#include "core/display.h"
#include "report/report.h"
#include "core/unavailable.h"
#include "core/mainwindow.h"
#include "render/drawitem.h"
#include "render/drawmgr.h"
#include "render/graphic.h"
#include "render/mobdraw.h"
#include "render/preview.h"
#include "render/roof.h"
#include "core/app.h"
#include "world/map.h"
#include "world/objects.h"
#include "world/objmgr.h"
#include "world/pathfind.h"
#include "world/terrain.h"
#include "world/walk.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

// Chooses the wording of the attack prompt in DoubleClick: non-zero warns of a criminal flag, 0 of
// lower notoriety.
uint8_t CMapGump::criminalWarning = 1;

namespace {

constexpr int kOverheadFont = 3;
constexpr int kInnocentHue = 89;
constexpr int kPathNodeLimit = 500;

// The serial waiting for a yes/no answer (criminal target, attack).
uint32_t g_promptSerial = 0;

void Send(PacketOut& packet) { CClientSock::Send(CApp::pClientSock, packet); }

void SayOverPlayer(const char* text)
{
    if (CApp::pPlayer)
        CApp::pPlayer->AddOverheadText(text, 0, kOverheadFont, nullptr, 0);
}

// 0 doubles as "no serial", for a null as well as for an object that is not dynamic; OnLButtonUp
// relies on that.
uint32_t SerialOf(const CObj* obj) { return obj && obj->IsDynamic() ? static_cast<const CDynamicObj*>(obj)->serial : 0; }

UnavailableFeature g_noLinks("The world view's target, party and status bar links");

// Without a link everyone counts as a non-member, so a ghost can then pull no status bars.
bool IsPartyMember(uint32_t serial)
{
    auto link = LinkOrReport(mapGumpLinks(), &MapGumpLinks::isPartyMember, g_noLinks);
    return link ? link(serial) : false;
}

bool PullStatusBar(CMobile* m)
{
    auto link = LinkOrReport(mapGumpLinks(), &MapGumpLinks::pullStatusBar, g_noLinks);
    return link ? link(m) : false;
}

bool TargetCursorActive() { return CApp::targetCursorUp && CApp::targetCallback && CApp::targetSuspended == 0; }

// A queued step still waits to be taken.
bool StepWaiting() { return Walker::animatedCount < Walker::stepCount; }

void SendAttack(uint32_t serial)
{
    PacketBuf<5> packet;
    BuildAttackRequestPacket(packet, serial);
    Send(packet);
}

// Also serves directly as the "no" answer of the attack prompt. The answer callbacks are what
// delete the prompt, so each of them has to come through here.
void ClosePrompt(CGump* prompt)
{
    if (prompt && CGumpManager::IsLive(prompt))
        delete prompt;
}

// Hands a picked drawable to the target callback; land reaches the
// default target answer, which takes any drawable.
void AnswerTarget(CDrawItem* item)
{
    const CApp::TargetCallback cb = CApp::targetCallback;
    if (item && !item->IsObj()) {
        const MapGumpLinks& links = mapGumpLinks();
        if (!links.defaultTargetAnswer || !links.answerTargetDrawable)
            g_noLinks.report();
        if (links.defaultTargetAnswer && cb == links.defaultTargetAnswer && links.answerTargetDrawable)
            links.answerTargetDrawable(item);
        else
            cb(nullptr);
        return;
    }
    // A pick that hit nothing also ends here, and the callback gets null. The caller must have
    // checked that a callback is set, as SingleClick does with TargetCursorActive.
    cb(static_cast<CObj*>(item));
}

// The highlight moves from what the handle held to now: both are drawn again.
template <class T>
void SetHighlight(ObjRef<T>& slot, T* now)
{
    T* old = slot.Get();
    slot = now;
    // The pointer moves far more often than its object changes, so an unchanged highlight costs no
    // redraw.
    if (old == now)
        return;
    if (old)
        old->MarkDirty();
    if (now)
        now->MarkDirty();
}

} // namespace

CMapGump::CMapGump() : CGump(0, 0, nullptr, nullptr, 1, 0, 0)
{
    KSReport::message("CMapGump::CMapGump(): begin.\n");
    name = "map gump";
    // The bitmap's size plays no part in hit testing: HitTest goes by the gameplay window.
    AllocFrame(0, 1, 1); // one frame, empty
    AddGump(nullptr);
    if (CWinApp::allowWindowResize)
        RecreateGameAreaEdgeGumps();
}

CMapGump::~CMapGump()
{
    KSReport::message("CMapGump::~CMapGump()\n");
    // Cleared only when it points here, so deleting another map gump leaves the registered one in
    // place.
    if (GraphicManager::pMapGump == this)
        GraphicManager::pMapGump = nullptr;
}

bool CMapGump::HitTest(int px, int py)
{
    return px >= 0 && py >= 0 && px < GraphicManager::getGameplayWindowPixelWidth() &&
           py < GraphicManager::getGameplayWindowPixelHeight();
}

// ---- left button ----

void CMapGump::OnLButtonDown(int px, int py)
{
    CGumpManager::KillFocusGump();
    if (!PreviewTakesWorldClick())
        return;
    // No drag yet: a drag handed to the drag gump never saw its release here.
    click.PressAt(this, px, py);
    // The serial is taken at the first press, so a double click acts on what was first pressed
    // even if that has since moved from under the pointer.
    if (click.clickState == 1)
        pressedSerial = SerialOf(CObjectManager::GetObjAtScreenLoc(px, py));
}

void CMapGump::OnLButtonUp(int px, int py)
{
    // Read before Release, which works on the same click state.
    const bool dragged = click.dragFlag;
    if (click.Release()) {
        CObj* obj = pressedSerial ? CObjectManager::FindObject(pressedSerial) : nullptr;
        // Falls back to what lies under the release when no serial was kept or its object is gone.
        if (!obj)
            obj = CObjectManager::GetObjAtScreenLoc(px, py);
        pressedSerial = 0;
        DoubleClick(obj);
    } else if (!dragged &&
               ((consumed == 0 && click.clickState == 0) || MouseManager::GetCursorKind() == MouseManager::kTarget)) {
        // Ends the wait, so the tick does not deliver the same click again.
        click.clickState = 0;
        SingleClick(px, py);
    }
    consumed = 0;
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
}

void CMapGump::HandleMouseMoveCaptured(int px, int py)
{
    // Moving more than 4 pixels makes the press a walk and no longer half of a double click: from
    // 100, a move to 104 still counts and one to 105 does not.
    if (rightHeld && rightClicks > 0 && (std::abs(px - rightPressX) > 4 || std::abs(py - rightPressY) > 4))
        rightClicks = 0;
    const bool wasDrag = click.dragFlag;
    click.MovedTo(this, px, py);
    // Runs only on the move that turns the press into a drag, and picks at the anchor, because the
    // pointer has already moved on.
    if (!wasDrag && click.dragFlag)
        BeginDrag(dragAnchorX, dragAnchorY);
    lastX = px;
    lastY = py;
}

void CMapGump::HandleMouseTick()
{
    // A release that reached another gump, or none (the drag gump that
    // passed the press on went with its drop), still ends the walk.
    if (rightHeld && !MouseManager::RightButtonDown())
        rightHeld = 0;
    // The pending flag gives a press one walk attempt even if the button is up again before this
    // tick.
    if (rightHeld || rightWalkPending) {
        rightWalkPending = 0;
        // A screen direction handed over as a map direction + 1: map
        // direction m draws one eighth clockwise of screen direction m.
        const int d = MouseManager::GetWalkDirection(1);
        if (d >= 0)
            Walker::MouseWalk(d, -1);
    }
    const uint32_t now = os::GetTickCount();
    const uint32_t d = MouseManager::kDoubleClickMs;
    if (rightClicks == 1 && now - firstRightPressTime > d)
        rightClicks = 0;
    const bool pending = click.clickState == 1;
    click.Tick();
    // The wait for a second press has just run out. A button still down becomes a drag and a
    // released one a single click, both at the anchor and not at the current pointer position.
    if (pending && click.clickState == 0) {
        pressedSerial = 0;
        if (click.held)
            BeginDrag(dragAnchorX, dragAnchorY);
        else
            SingleClick(dragAnchorX, dragAnchorY);
    }
}

// ---- right button ----

void CMapGump::OnRButtonDown(int px, int py)
{
    rightHeld = 1;
    if (rightClicks > 0) {
        // Set to 2 rather than counted up, because OnRButtonUp tests for exactly 2.
        rightClicks = 2;
    } else {
        rightClicks = 1;
        firstRightPressTime = os::GetTickCount();
    }
    rightPressX = px;
    rightPressY = py;
    rightWalkPending = 1;
}

void CMapGump::OnRButtonUp(int px, int py)
{
    rightHeld = 0;
    if (rightClicks == 2) {
        rightClicks = 0;
        PathWalkTo(px, py);
        return;
    }
    // rightClicks is 0 here once the pointer strayed or the double-click time passed, so the press
    // can only have meant walking.
    if (rightWalkPending && rightClicks == 0) {
        // The pending flag stays set when no step can be taken now, so a later tick can still make
        // it.
        if (Walker::blocked || StepWaiting())
            return;
        rightWalkPending = 0;
        const int d = MouseManager::GetWalkDirection(0);
        if (d >= 0)
            Walker::MouseWalk(d, -1);
    }
    // Only its own: a window pressed with the left button meanwhile, or the
    // drag gump that passed the release on, keeps the mouse.
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
}

// ---- actions ----

void CMapGump::SingleClick(int px, int py)
{
    if (TargetCursorActive()) {
        // An object target leaves the land out; a location target takes it.
        CDrawItem* item = DrawMapThingie::GetItemAtScreenLoc(px, py, CApp::targetType == 0 ? 1 : 0);
        if (item && !KS_VALID_POINTER(item))
            item = nullptr;
        // Kind 1 asks before a target that is not safe to harm, kind 2 before one that is not safe
        // to help. The cursor comes down at once, but targetCallback stays set, because
        // AcceptCriminalTarget still has to call it.
        if (CApp::notorietyQuery && item && item->IsMobile()) {
            const auto* m = static_cast<const CMobile*>(item);
            if ((CApp::targetKind == 1 && !m->IsSafeToHarm()) || (CApp::targetKind == 2 && !m->IsSafeToHelp())) {
                CApp::targetCursorUp = 0;
                CApp::targetKind = 0;
                MouseManager::SetCursorKind(MouseManager::kNormal);
                DrawManager::InvalidateScreen();
                ConfirmCriminalTarget(m->serial);
                return;
            }
        }
        AnswerTarget(item);
        if (item && KS_VALID_POINTER(item))
            item->MarkDirty();
        return;
    }
    CObj* obj = CObjectManager::GetObjAtScreenLoc(px, py);
    if (!obj)
        return;
    const uint32_t mods = os::CurrentKeyMods();
    CPlayerMobile* p = CApp::pPlayer;
    // Tested before Shift, so Alt and Shift together follow. A click on the player's own character
    // ends following instead of starting it.
    if ((mods & os::kModAlt) && !(mods & os::kModCtrl) && obj->IsMobile()) {
        if (!p)
            return;
        if (obj == p) {
            // The message depends on the old state, so it is spoken before following is cleared.
            SayOverPlayer(p->following ? "Stopped following." : "Not following.");
            p->following = 0;
            Walker::StopPathWalk();
        } else {
            SayOverPlayer("Now following.");
            Walker::StopPathWalk(); // following takes over from a path walk
            p->following = 1;
            p->followSerial = static_cast<CMobile*>(obj)->serial;
            // Keeps the distance at the moment of the click: a target at x 103 and a player at 100
            // store 3.
            p->followOffsetX = obj->locX - p->locX;
            p->followOffsetY = obj->locY - p->locY;
        }
        return;
    }
    if ((mods & os::kModShift) && obj->IsMobile()) {
        char text[64];
        std::snprintf(text, sizeof text, "vislist %u", static_cast<CMobile*>(obj)->serial);
        PacketBuf<80> packet;
        BuildTextCommandPacket(packet, 107, text, -1);
        Send(packet);
        return;
    }
    // Such an object has no serial to send, so its name is shown locally; dynamic ones are asked
    // about with a look request.
    if (!obj->IsDynamic()) {
        CObjectManager::ShowNameLabel(obj);
        return;
    }
    PacketBuf<5> packet;
    BuildLookRequestPacket(packet, SerialOf(obj));
    Send(packet);
}

void CMapGump::DoubleClick(CObj* obj)
{
    if (!obj || !obj->IsDynamic() || TargetCursorActive())
        return;
    auto* d = static_cast<CDynamicObj*>(obj);
    const bool war = CApp::IsPlayerInWarMode();
    // The player's own character is used even in war mode. Other mobiles are used only in peace;
    // in war they fall through to the attack below.
    if (obj->IsPlayer() || (obj->IsMobile() && !war)) {
        PacketBuf<5> packet;
        BuildUseRequestPacket(packet, d->serial);
        Send(packet);
        return;
    }
    // This serial bit sends the object down the item path: 0x40000012 is used or opened here,
    // while 0x00000012 goes on to the attack checks.
    if (d->serial & 0x40000000) {
        if (!obj->IsCorpse()) {
            CObjectManager::UseObject(obj);
            return;
        }
        // Every corpse on the same spot opens with it.
        CObjectManager::UseObject(obj);
        // The corpses are gathered first and used afterwards, so UseObject does not run inside the
        // walk over the world's objects. Those held by an owner or lying at another height are
        // left out.
        std::vector<CDynamicObj*> corpses;
        ForEachWorldObjectAt(d->locX, d->locY, [&](CObj* o) {
            if (o != d && o->IsCorpse() && o->inList && !static_cast<CDynamicObj*>(o)->owner && o->z == d->z)
                corpses.push_back(static_cast<CDynamicObj*>(o));
        });
        for (CDynamicObj* o : corpses)
            CObjectManager::UseObject(o);
        return;
    }
    if (!obj->IsMobile())
        return;
    if (CApp::notorietyQuery && GetNotorietyHue(static_cast<CMobile*>(obj)) == kInnocentHue) {
        // The answer comes later through a callback that receives only the prompt, so the serial
        // has to be kept outside it.
        g_promptSerial = d->serial;
        auto* prompt = new CYesNoGump(criminalWarning ? "This may flag you criminal!" : "This will lower notoriety !",
                                      ConfirmAttack, ClosePrompt, 0);
        prompt->AddGump(nullptr);
        return;
    }
    SendAttack(d->serial);
}

void CMapGump::BeginDrag(int px, int py)
{
    consumed = 1;
    CObj* obj = CObjectManager::GetObjAtScreenLoc(px, py);
    bool started = false;
    if (obj && obj->IsMobile()) {
        auto* m = static_cast<CMobile*>(obj);
        const bool member = IsPartyMember(m->serial);
        const bool ghost = CApp::pPlayer && CApp::pPlayer->IsGhost();
        // A ghost may pull the bars of party members only.
        if (!ghost || member)
            started = PullStatusBar(m);
    } else if (obj && obj->IsDynamic() && !CObjectManager::dragInProgress && obj->IsLiftable()) {
        CObjectManager::GetObject(obj, 0);
        // Capture having moved to another gump also counts as a start, even with no drag in
        // progress yet.
        started = CObjectManager::dragInProgress != 0 || MouseManager::GetCapture() != this;
    }
    // Nothing was picked up, so the click state is reset and later moves do not treat the press as
    // a running drag.
    if (!started)
        click.dragFlag = click.clickState = 0;
}

namespace {

// The height a path walk aims for on a picked drawable: its own, except on
// a roof that is no surface, where no one stands: there the highest top of
// its cell below the roof that one can stand on, the floor under it.
int PathGoalZ(const CDrawItem* item)
{
    const uint32_t flags = item->IsLandTile() ? 0 : item->GetTileFlags();
    if (!(flags & RoofFlag::Roof) || (flags & RoofFlag::Surface))
        return item->z;
    StepSurface surfaces[kMaxStepSurfaces];
    const int n = Walker::CollectSurfaces(surfaces, item->locX, item->locY, 0);
    int floor = item->z;
    bool found = false;
    for (int i = 0; i < n; ++i) {
        const StepSurface& s = surfaces[i];
        // For a roof at 40 over tops at 0, 20 and 40, floor goes to 0, then 20, and 40 is refused
        // for not being below the roof. found is needed because floor starts at the roof's own
        // height, which no lower top could exceed. With no match that height is returned.
        if ((s.kind & (SurfaceKind::Standable | SurfaceKind::Bridge)) && s.top < item->z && (!found || s.top > floor)) {
            floor = s.top;
            found = true;
        }
    }
    return floor;
}

} // namespace

void CMapGump::PathWalkTo(int px, int py)
{
    if (!configSettings().allowPathfind || Walker::pathWalkActive || Walker::blocked || StepWaiting())
        return;
    // A jump's square is read first: reading it releases the statics it
    // leaves, so it may not come between the pick and the goal's height.
    MapManager::CatchUpLandTiles();
    CDrawItem* item = DrawMapThingie::GetItemAtScreenLoc(px, py, 0);
    if (!item || !KS_VALID_POINTER(item))
        return;
    int sx = MapManager::centerX, sy = MapManager::centerY, sz = MapManager::centerZ;
    // The search starts where the queued steps will end, not where the player stands now. A turn
    // changes direction without moving, so a queue of turn, step, step ends two steps from the
    // centre.
    for (int i = 0; i < Walker::stepCount; ++i) {
        const WalkQueueEntry& e = Walker::queue[i];
        if (e.direction != e.previousDirection) {
            continue; // a turn
        }
        // Only the low three bits index the step tables, which keeps the index within 0 to 7.
        sx += kStepDx[e.direction & 7];
        sy += kStepDy[e.direction & 7];
        sz = e.z;
    }
    const int gz = PathGoalZ(item);
    PathNode* goal = PathManager::FindPath(sx, sy, sz, item->locX, item->locY, gz, kPathNodeLimit, 0);
    // The second search, with the last argument 1, runs only when the first finds no path; both
    // stop at the same node limit.
    if (!goal)
        goal = PathManager::FindPath(sx, sy, sz, item->locX, item->locY, gz, kPathNodeLimit, 1);
    if (!goal || !Walker::StartPathWalk(goal)) {
        SayOverPlayer("Can't get there");
        return;
    }
    SayOverPlayer("Pathfinding!");
}

// ---- pointer over the view ----

void CMapGump::ClearMobileHighlight()
{
    // The type is spelled out because the compiler cannot deduce it from nullptr.
    SetHighlight<CMobile>(highlightedMobile, nullptr);
}

void CMapGump::HandleMouseMove(int px, int py)
{
    MouseManager::SetCursorKind(TargetCursorActive() ? MouseManager::kTarget : 0);
    lastX = px;
    lastY = py;
    CObj* obj = CObjectManager::GetObjAtScreenLoc(px, py);
    CMobile* mobile = nullptr;
    // Mobiles light up only in war mode or while targeting, and never the player's own. Anything
    // else leaves mobile null, which clears the previous highlight.
    if ((CApp::IsPlayerInWarMode() || TargetCursorActive()) && obj && obj->IsMobile() && !obj->IsPlayer())
        mobile = static_cast<CMobile*>(obj);
    SetHighlight(highlightedMobile, mobile);
    auto* liftable = obj && obj->IsDynamic() && obj->IsLiftable() ? static_cast<CDynamicObj*>(obj) : nullptr;
    SetHighlight(highlightedObject, liftable);
}

void CMapGump::HandleMouseMoveAway()
{
    // No further move arrives once the pointer has left, so both highlights are dropped here or
    // they would stay drawn.
    SetHighlight<CMobile>(highlightedMobile, nullptr);
    SetHighlight<CDynamicObj>(highlightedObject, nullptr);
}

void CMapGump::GetItemAt(int px, int py)
{
    CDrawItem* item = DrawMapThingie::GetItemAtScreenLoc(px, py, 1);
    // The request carries a serial, so only dynamic objects can be asked about.
    if (!item || !KS_VALID_POINTER(item) || !item->IsObj() || !item->IsDynamic())
        return;
    PacketBuf<9> packet;
    BuildHelpTextRequestPacket(packet, static_cast<CDynamicObj*>(item)->serial, 0);
    Send(packet);
}

// ---- path following and prompts ----

void FollowWalkPath()
{
    if (Walker::pathWalkActive)
        FrameDemand::AskUpdate(); // a step of the path when the queue has room
    // Keeps at most three steps queued from here, so the rest of the path waits until the walker
    // has caught up.
    if (!Walker::pathWalkActive || Walker::stepCount >= 3)
        return;
    PathNode* current = Walker::pathWalkNode;
    // The last node has been reached. The walk is stopped before its lists are freed, because
    // pathWalkNode points into them.
    if (!current || !current->nextInPath) {
        Walker::StopPathWalk();
        PathManager::FreeLists();
        return;
    }
    PathNode* next = current->nextInPath;
    int d = -1;
    for (int i = 0; i < 8; ++i)
        if (kStepDx[i] == next->x - current->x && kStepDy[i] == next->y - current->y)
            d = i;
    if (d < 0) {
        // Not a neighbour: the rest cannot be walked.
        Walker::StopPathWalk();
        PathManager::FreeLists();
        return;
    }
    // The node advances only when the direction is unchanged. After walking in direction 2, a next
    // node in direction 4 first gets a turn with the node kept; the following call finds 4 equal
    // to 4, moves on and steps.
    if (d == Walker::pathWalkDir) {
        Walker::pathWalkNode = next;
        Walker::pathWalkX = next->x;
        Walker::pathWalkY = next->y;
        Walker::pathWalkZ = next->z;
    }
    Walker::pathWalkDir = d;
    Walker::pathWalkNode->direction = d;
    // A new direction turns first; the same direction steps onto the next node.
    Walker::RequestStep((d + 1) % 8, 0, 1);
}

void ConfirmCriminalTarget(uint32_t serial)
{
    g_promptSerial = serial;
    auto* prompt = new CYesNoGump("This may flag you criminal!", AcceptCriminalTarget, CancelCriminalTarget, 0);
    prompt->AddGump(nullptr);
}

void AcceptCriminalTarget(CGump* prompt)
{
    // The prompt is removed first, so the target callback runs with it already gone.
    ClosePrompt(prompt);
    // Time has passed since the prompt opened, so the callback is checked again and the target
    // looked up afresh by serial instead of through an old pointer.
    if (CApp::targetCallback)
        CApp::targetCallback(CObjectManager::FindObject(g_promptSerial));
}

void CancelCriminalTarget(CGump* prompt)
{
    ClosePrompt(prompt);
    // Without a link only the missing feature is reported, and no cancel is sent.
    if (auto link = LinkOrReport(mapGumpLinks(), &MapGumpLinks::sendTargetCancel, g_noLinks))
        link();
}

void ConfirmAttack(CGump* prompt)
{
    ClosePrompt(prompt);
    SendAttack(g_promptSerial);
}

MapGumpLinks& mapGumpLinks()
{
    // Built on the first call, so links can be registered during static initialisation. Callers
    // share the one instance by reference and see each other's changes.
    static MapGumpLinks links;
    return links;
}

void CreateStartupGumps()
{
    // An existing map gump is kept, visibility included; only a new one starts hidden.
    if (!GraphicManager::pMapGump) {
        GraphicManager::pMapGump = new CMapGump();
        GraphicManager::pMapGump->visible = 0;
    }
    CGumpManager::RecreateMemoryDC();
    if (CurrentFrameHooks().openMainMenu)
        CurrentFrameHooks().openMainMenu();
}
