#include "gumps/inputwin.h"

#include "platform/report.h"
#include "world/app.h"

CInputWindow* CInputWindow::instance = nullptr;

CInputWindow::CInputWindow()
{
    if (!instance)
        instance = this;
}

CInputWindow::~CInputWindow()
{
    if (instance == this)
        instance = nullptr;
}

int CInputWindow::OnKeyDown(uint32_t, uint32_t) { return 0; }

void CInputWindow::OnChar(int) {}

void CInputWindow::SendPromptReply(int type, const char*)
{
    KSReport::trace("CInputWindow::SendPromptReply: type %d (no connection yet)\n", type);
    CApp::promptActive = 0;
}

void SendHelpRequest() { KSReport::trace("SendHelpRequest: no connection yet\n"); }
