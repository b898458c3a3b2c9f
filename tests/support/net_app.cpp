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

ReportCapture::ReportCapture()
{
    KSReport::setListener([this](KSReport::Level level, const char*, const char* text) {
        m_texts.push_back(Entry{level, text ? text : ""});
    });
}

ReportCapture::~ReportCapture() { KSReport::setListener(nullptr); }

bool ReportCapture::contains(const std::string& fragment) const { return count(fragment) > 0; }

int ReportCapture::count(const std::string& fragment) const
{
    int n = 0;
    for (const Entry& e : m_texts)
        if (e.text.find(fragment) != std::string::npos)
            ++n;
    return n;
}

std::string ReportCapture::all() const
{
    std::string s;
    for (const Entry& e : m_texts)
        s += e.text;
    return s;
}

} // namespace kstest
