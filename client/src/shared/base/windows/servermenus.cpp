#include "windows/servermenus.h"

#include "net/clientsock.h"
#include "net/packet.h"
#include "net/requests.h"
#include "platform/unavailable.h"
#include "world/app.h"

namespace {
UnavailableFeature kPickerMenus("server picker menus");
UnavailableFeature kStringQueries("server text queries");
} // namespace

void OpenPickerMenu(const PickerMenu&) { kPickerMenus.report(); }
void OpenStringQuery(const StringQuery&) { kStringQueries.report(); }

void SendPickerChoice(uint32_t serial, int menuId, int index, int graphic, int hue)
{
    PacketBuf<13> packet;
    BuildPickerChoicePacket(packet, serial, menuId, index, graphic, hue);
    CClientSock::Send(CApp::pClientSock, packet);
}

void SendStringQueryReply(uint32_t serial, int queryId, int ok, const char* text)
{
    PacketBuf<1024> packet;
    BuildStringQueryReplyPacket(packet, serial, queryId, ok, text);
    CClientSock::Send(CApp::pClientSock, packet);
}
