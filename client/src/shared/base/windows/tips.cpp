#include "windows/tips.h"

#include "net/clientsock.h"
#include "net/packet.h"
#include "net/requests.h"
#include "platform/unavailable.h"
#include "world/app.h"

namespace {
UnavailableFeature kTips("the tips and notice window");
} // namespace

void OpenTipsWindow(int, int, const std::vector<std::string>&, int) { kTips.report(); }

void SendTipRequest(int flag)
{
    PacketBuf<4> packet;
    BuildTipRequestPacket(packet, CApp::lastTip, flag);
    CClientSock::Send(CApp::pClientSock, packet);
}
