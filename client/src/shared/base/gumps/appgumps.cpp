// The application object's calls over the cursor, the input line and the
// view (declared in core/app.h).
#include "core/app.h"

#include "gumps/effectseq.h"
#include "gumps/gumpmgr.h"
#include "gumps/inputwin.h"
#include "gumps/mapgump.h"
#include "gumps/mouse.h"
#include "render/drawmgr.h"
#include "render/graphic.h"
#include "render/lights.h"
#include "report/report.h"
#include "wire/clientsock.h"
#include "wire/packet.h"
#include "wire/requests.h"
#include "world/map.h"
#include "world/objects.h"
#include "world/objmgr.h"
#include "world/season.h"
#include "world/walk.h"

#include <cstdio>

// A ghost sends the death screen packet with 0 first, and the war mode packet follows in either
// case. A flag of -1 means toggle: a player in war mode asks for 0, otherwise for 1. The value
// asked for is kept in pendingWarMode.
void CApp::RequestWarMode(int flag)
{
    if (pPlayer && pPlayer->IsGhost()) {
        PacketBuf<2> death;
        BuildDeathScreenPacket(death, 0);
        CClientSock::Send(pClientSock, death);
    }
    if (flag == -1)
        flag = IsPlayerInWarMode() ? 0 : 1;
    pendingWarMode = flag;
    PacketBuf<5> packet;
    BuildWarModePacket(packet, flag, fightingStyle, fightingValue1, fightingValue2);
    CClientSock::Send(pClientSock, packet);
    // The mobile lit for war goes dark with the request, not at the next pointer move.
    if (CMapGump* view = GraphicManager::pMapGump; view && CGumpManager::IsLive(view))
        view->ClearMobileHighlight();
}

void CApp::SetTargetCursor()
{
    targetCursorUp = 1;
    MouseManager::SetCursorKind(19);
}

// targetCallback stays set here; CBarkGump::AnswerTargetCursor tests targetCursorUp before it uses
// the callback.
void CApp::ClearTargetCursor()
{
    targetCursorUp = 0;
    MouseManager::SetCursorKind(17);
}

// Name, kind and number are stored in members because the target callback receives just an object.
// Kind 0 needs no target and is sent at once; kinds 1 and 2 raise the cursor, and
// SendTargetedCommand finishes them when a target is picked.
void CApp::StartTargetedCommand(const char* name, int kind, int number)
{
    std::snprintf(targetedCommandName, sizeof targetedCommandName, "%s", name ? name : "");
    targetedCommandKind = kind;
    targetedCommandNumber = number;
    if (kind == 0) {
        SendTargetedCommand(nullptr);
    } else if (kind == 1 || kind == 2) {
        ResetMouseCursor(39);
        targetCursorUp = 1;
        MouseManager::SetCursorKind(19);
        targetCallback = SendTargetedCommand;
    } else {
        KSReport::warning("CApp::StartTargetedCommand: unknown kind %d.\n", kind);
    }
}

// A nonzero number replaces the name in the text and selects command 47 instead of 39. Kind 1 with
// number 5 and a target at 100, 200, 0 sends "5 100 200 0"; with number 0 and the name "go" it
// sends "go 100 200 0".
void CApp::SendTargetedCommand(CObj* target)
{
    const int number = targetedCommandNumber;
    const char* name = targetedCommandName;
    char text[160];
    text[0] = 0;
    bool send = false;
    switch (targetedCommandKind) {
    case 0:
        if (number)
            std::snprintf(text, sizeof text, "%d", number);
        else
            std::snprintf(text, sizeof text, "%s", name);
        send = true;
        break;
    case 1:
        if (target) {
            if (number)
                std::snprintf(text, sizeof text, "%d %d %d %d", number, target->locX, target->locY, target->z);
            else
                std::snprintf(text, sizeof text, "%s %d %d %d", name, target->locX, target->locY, target->z);
            send = true;
        }
        break;
    case 2:
        // Kind 2 names its target by serial and takes mobiles only; another object, or null, sends
        // nothing.
        if (target && target->IsMobile()) {
            const auto serial = static_cast<int>(static_cast<CDynamicObj*>(target)->serial);
            if (number)
                std::snprintf(text, sizeof text, "%d %d", number, serial);
            else
                std::snprintf(text, sizeof text, "%s %d", name, serial);
            send = true;
        }
        break;
    default: break;
    }
    if (send)
        SendTextCommand(number ? 47 : 39, text);
    // Runs even when nothing was sent, so a wrong target also ends the targeting.
    ClearTargetCursor();
}

// Puts the map, season, lights and view scroll back to their start values, then releases the
// objects before the map and walk state are reset.
void CApp::ResetWorld()
{
    mapNumber = 0;
    Season::current = 1;
    lightLevelGlobal = 0;
    lightLevelPersonal = 0;
    if (pPlayer)
        pPlayer->personalLight = 0;
    DrawManager::ringStart = 0;
    DrawManager::scrollX = 0;
    DrawManager::scrollY = 0;
    CSequence::EndRecording(); // its records point at the objects released next
    CObjectManager::ReleaseAllObjects();
    MapManager::Reset();
    Walker::ClearState();
}

void CApp::RedrawInputLine()
{
    if (CInputWindow::instance)
        CInputWindow::instance->Redraw();
}
