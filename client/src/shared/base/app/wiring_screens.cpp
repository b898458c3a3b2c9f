/*
 * Connects the front-end screens, the macro commands and the world entry to window switching,
 * login and packet sending by writing function pointers into three shared tables.
 */
#include "app/wiring_screens.h"

#include "app/wndproc.h"
#include "frontend/frontendlinks.h"
#include "net/charlist.h"
#include "net/extended.h"
#include "net/loginsrv.h"
#include "session/macros.h"
#include "wire/clientsock.h"
#include "wire/packet.h"
#include "core/app.h"

namespace {

// Wraps building and sending in one call, so the screens need no knowledge of packets or the
// socket.
void SendSelectServer(uint16_t serverIndex)
{
    PacketBuf<3> packet;
    BuildSelectServerPacket(packet, serverIndex);
    CClientSock::Send(CApp::pClientSock, packet);
}

} // namespace

void WireScreenAndMacroLinks()
{
    // A reference to the shared table: each assignment counts at once, with no closing install
    // call.
    FrontEndLinks& screens = frontEndLinks();
    screens.selectServer = SendSelectServer;
    screens.deleteCharacter = DeleteCharacterSlot;
    screens.switchToWindowed = SwitchToWindowed;
    screens.switchToFullScreen = SwitchToFullScreen;
    screens.connect = CApp::Connect;
    screens.loginAccount = CApp::LoginAccount;
    screens.playCharacter = CApp::PlayCharacter;
    screens.createCharacter = CApp::CreateCharacter;

    MacroCommandLinks& macros = macroCommandLinks();
    macros.pasteClipboardText = PasteClipboardText;
    macros.sendWresDisarm = SendWresDisarmRequest;
    macros.sendWresStun = SendWresStunRequest;

    worldEntryLinks().reenterFullScreen = ReenterFullScreen;
}
