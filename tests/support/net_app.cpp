#include "support/net_app.h"

#include "net/clientsock.h"
#include "world/app.h"

namespace kstest {

void ResetNetworkGlobals()
{
    while (ConnectionRecord* r = CApp::connectionList) {
        RemoveConnectionRecord(r);
        CClientSock* c = r->connection;
        FreeConnectionRecord(r);
        if (c && c != CApp::pClientSock && c != CApp::pRetiredClientSock)
            delete c;
    }
    if (CApp::pRetiredClientSock && CApp::pRetiredClientSock != CApp::pClientSock)
        delete CApp::pRetiredClientSock;
    delete CApp::pClientSock;
    CApp::pClientSock = nullptr;
    CApp::pRetiredClientSock = nullptr;
    CApp::connectionList = nullptr;
    CApp::connectionCount = 0;
    CApp::currentConnection = nullptr;
    CApp::quitting = 0;
    CApp::connectPending = 0;
    CApp::loggedIn = 0;
    CApp::inGame = 0;
    CApp::connectionKey = 0;
    CApp::serverAddress = 0;
    CApp::serverPort = 0;
    CApp::nextLoginKey = 0;
    CClientSock::reconnectCountdown = 0;
}

} // namespace kstest
