#include "world/login.h"

#include "net/clientsock.h"
#include "net/loginsrv.h"
#include "net/packet.h"
#include "platform/report.h"
#include "world/app.h"
#include "world/journal.h"

// The login-server list is not read yet: the server chosen last stays chosen.
void ChooseServer(int backup)
{
    (void)backup;
    KSReport::trace("File:%s, Function:ChooseServer: begin.\n", "login.cpp");
    CApp::loggedIn = 0;
    if (CApp::pClientSock) {
        CApp::pClientSock->m_gameConnection = 0;
        CApp::pClientSock->m_noLoginStream = 0;
    }
}

// The waiting box is not shown yet; the account login goes out.
void CApp::LoginAccount(const char* account, const char* password, uint8_t loginKey)
{
    PacketBuf<62> packet;
    BuildAccountLoginPacket(packet, account, password, loginKey);
    CClientSock::Send(CApp::pClientSock, packet);
}

// World objects are not kept yet: nothing to release.
void CApp::ReleaseWorld() { KSReport::trace("CApp::ReleaseWorld: begin.\n"); }

// Makes the record's connection current and takes its player serial; the
// position request and the window title are not sent or set yet.
void CApp::SwitchServer(ConnectionRecord* record)
{
    if (!record)
        return;
    ShowSystemMessage(0, 3, "Switching server!");
    KSReport::trace("Switching Server!\n");
    CApp::pClientSock = record->connection;
    CApp::playerSerial = record->playerSerial;
}
