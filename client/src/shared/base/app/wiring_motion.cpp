#include "app/wiring_motion.h"

#include "app/update.h"

#include "frontend/waitingbox.h"
#include "gumps/gump.h"
#include "gumps/gumpindex.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "gumps/msgbox.h"
#include "media/sound.h"
#include "wire/clientsock.h"
#include "net/loginsrv.h"
#include "wire/serverping.h"
#include "core/memory.h"
#include "app/wndproc.h"
#include "render/drawitem.h"
#include "render/drawmgr.h"
#include "gumps/effects.h"
#include "gumps/effectseq.h"
#include "render/graphic.h"
#include "render/land.h"
#include "core/app.h"
#include "world/journal.h"
#include "net/login.h"
#include "world/objects.h"
#include "world/objmgr.h"
#include "world/stepanim.h"
#include "world/walk.h"
#include "gumps/weather.h"

#include <cstdlib>
#include <vector>

namespace {

// The measure's cursor is the wait cursor of the game area, whatever screen
// is up.
void ShowPingCursor()
{
    const int inGame = CApp::inGame;
    CApp::inGame = 1;
    MouseManager::SetCursorKind(17);
    CApp::inGame = inGame;
}

void WirePingLinks()
{
    PingLinks& l = pingLinks();
    l.serverAddress = ServerListAddress;
    l.beginWaitCursor = [] {
        MouseManager::BeginWait();
        ShowPingCursor();
    };
    l.endWaitCursor = [] {
        MouseManager::EndWait();
        ShowPingCursor();
    };
    l.showMessage = [](const char* text) { CGumpManager::ShowMessageGump(text, nullptr, 0, 0, 0); };
}

void WireConnectionLinks()
{
    ConnectionLinks& l = connectionLinks();
    l.systemMessage = ShowSystemMessage;
    l.endSequenceRecording = CSequence::EndRecording;
    l.showConnectionLost = [] {
        if (CGumpManager::GetWaitingGump())
            return;
        if (CGump* drag = CObjectManager::pDragGump; drag && CGumpManager::IsLive(drag))
            delete drag;
        CObjectManager::pDragGump = nullptr;
        // A world whose server is gone answers nothing more: its OK leads
        // back to the main menu. During a login the reconnect goes on.
        OpenWaitingMessage("Connection lost", CApp::inGame ? kBoxConnectionGuard : kBoxPlain);
    };
    l.chooseServer = ChooseServer;
    l.switchServer = [](ConnectionRecord* record) {
        CApp::ReleaseWorld();
        CApp::SwitchServer(record);
    };
    l.loginAccount = [] { CApp::LoginAccount(CApp::acctID, CApp::acctPassword, CApp::nextLoginKey); };
    l.redrawFrame = [] {
        if (const auto draw = CurrentFrameSteps().drawGameFrame)
            draw();
    };
}

// The bank box, and the container windows whose container the player
// walked away from.
void CloseOutOfReachWindows()
{
    if (CGumpManager::bankBoxGump) {
        if (CGumpManager::IsLive(CGumpManager::bankBoxGump))
            delete CGumpManager::bankBoxGump;
        CGumpManager::bankBoxGump = nullptr;
    }
    // Taken first: a window releases the contents it shows, which may take
    // other windows along.
    std::vector<CGump*> far;
    for (CGump* g : GumpIndex::OpenOfKind(GumpIndex::kContainers)) {
        CObj* container = g->owner;
        if (container && KS_VALID_POINTER(container) && !container->IsWithinReach())
            far.push_back(g);
    }
    DeleteEach(far);
}

void WireWalkLinks()
{
    Walker::closeOutOfReachWindows = CloseOutOfReachWindows;
    Walker::cursorInWalkEllipse = MouseManager::InWalkEllipse;
    Walker::redrawView = DrawManager::InvalidateScreen;
    Walker::ctrlKeyHeld = [] { return CWinApp::keyCtrl != 0; };
}

// The first land tile or object drawn at the cell with its top at z.
int SurfaceAt(int x, int y, int z, const CObj** object)
{
    for (CDrawItem* item = DrawMapThingie::Head(x, y); item; item = item->next) {
        // Land tiles count too: the ground's slope is what the height follows.
        if ((item->IsObj() || item->IsLandTile()) && item->locX == x && item->locY == y && item->GetTopZ() == z) {
            if (item->IsLandTile())
                return 1;
            *object = static_cast<const CObj*>(item);
            return 2;
        }
    }
    return 0;
}

// Weather and effects keep their places on the ground; a small move scrolls
// the picture, a large one draws it anew.
void ViewScrolled(int dx, int dy)
{
    WeatherManager::ScrollParticles(dx, dy);
    ShiftAllEffects(dx, dy);
    if (!dx && !dy)
        return;
    if (std::abs(dx) < GraphicManager::getGameplayWindowPixelWidth() &&
        std::abs(dy) < GraphicManager::getGameplayWindowPixelHeight() / 2)
        DrawManager::ScrollView(dx, dy);
    else
        DrawManager::InvalidateScreen();
}

void WireStepViewLinks()
{
    StepViewLinks& l = stepViewLinks();
    l.animFrames = [](int body, bool run) -> int {
        if (body < 0 || body >= GraphicManager::kAnimInfoBodies)
            body = 50;
        return GraphicManager::animInfo[body][run ? 1 : 0];
    };
    l.surfaceAt = SurfaceAt;
    l.landSplitDiagonal = ChooseLandSplitDiagonal;
    l.viewOffset = [](int* x, int* y) {
        *x = DrawManager::viewOffsetX;
        *y = DrawManager::viewOffsetY;
    };
    l.placeView = [](int x, int y) {
        DrawManager::viewOffsetX = x - (GraphicManager::getGameplayWindowHalfWidth() - 1);
        DrawManager::viewOffsetY = y - (GraphicManager::getGameplayWindowHalfHeight() - 23);
    };
    l.viewScrolled = ViewScrolled;
    l.deathFadeRunning = [] { return DrawManager::deathFadeCounter != 0; };
    l.playSound = [](int sound) { SoundManager::PlayIfEnabled(sound, 0, 0); };
    l.alert = [](const char* text, const char* title) { ShowAlertBox(text, title, nullptr); };
}

} // namespace

void WireConnectionAndMotionLinks()
{
    WirePingLinks();
    WireConnectionLinks();
    WireWalkLinks();
    WireStepViewLinks();
}
