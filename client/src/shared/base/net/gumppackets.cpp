#include "net/gumppackets.h"

#include "gumps/desktop.h"
#include "gumps/gump.h"
#include "gumps/gumpmgr.h"
#include "net/packet.h"
#include "net/receive.h"
#include "platform/report.h"
#include "render/gumpart.h"
#include "windows/book.h"
#include "windows/spellbook.h"
#include "windows/paperdoll.h"
#include "windows/radar.h"
#include "world/app.h"
#include "world/objects.h"
#include "world/objmgr.h"

#include <cstring>

int paperdollBesideGameWindow = 0;

namespace {

constexpr uint32_t kNoObject = 0xFFFFFFFF;
constexpr int kSpellbook = 0xFFFF, kPaperdoll = 10, kShop = 48, kRadarLarge = 5010, kRadarSmall = 5011;
constexpr int kTitleLength = 60;

void RestoreStep(uint32_t serial, CGump* window)
{
    if (window && !CGumpManager::restoreDone && CGumpManager::IsLive(window))
        ApplyRestoredPosition(serial, window, nullptr);
}

} // namespace

void HandleOpenGumpPacket(ReceivedPacket& packet)
{
    int off = 0;
    uint32_t serial = 0;
    uint16_t type = 0;
    PacketGetLong(packet, &off, &serial);
    PacketGetShort(packet, &off, &type);
    if (PacketIsBad(packet))
        return;
    if (serial == kNoObject) {
        RestoreStep(serial, CGumpManager::OpenGump(nullptr, type, nullptr, 0, 0));
        return;
    }
    CObj* owner = serial == CApp::playerSerial && CApp::pPlayer ? static_cast<CObj*>(CApp::pPlayer)
                                                                 : CObjectManager::FindObject(serial);
    if (type == kSpellbook) {
        if (!owner || !owner->IsContainer())
            return;
        auto* book = static_cast<CContainerObj*>(owner);
        CGump* open = book->containerWindow;
        if (open && CGumpManager::IsLive(open) && (open->IsSpellbookGump() || open->IsBookGump())) {
            static_cast<CBookGump*>(open)->Redraw();
        } else {
            open = new CSpellbookGump(book);
            book->containerWindow = open;
            open->AddGump(nullptr);
        }
        if (!CGumpManager::restoreDone)
            ApplyRestoredPosition(serial, nullptr, open);
        return;
    }
    if (type == kRadarLarge || type == kRadarSmall) {
        if (serial == 1) {
            CGumpManager::OpenGump(owner, type, nullptr, 0, 0);
        } else if (serial == 0) {
            if (CRadarGump* open = CRadarGump::FindOpen())
                delete open;
        }
        return;
    }
    CGump* window = nullptr;
    if (type == kPaperdoll || type == kShop || type == 500 || type == 501)
        window = CGumpManager::OpenGump(owner, type, nullptr, 0, 0);
    if (type != 500 && type != 501 && owner && owner->IsContainer())
        window = CGumpManager::OpenGump(owner, type, nullptr, 1, 0);
    else if (!owner && type != kPaperdoll && type != kShop && type != 500 && type != 501)
        window = CGumpManager::OpenGump(nullptr, type, nullptr, 0, 0);
    RestoreStep(serial, window);
}

void HandlePaperdollPacket(ReceivedPacket& packet)
{
    int off = 0;
    uint32_t serial = 0;
    char title[kTitleLength + 1] = {};
    uint8_t flags = 0;
    PacketGetLong(packet, &off, &serial);
    PacketGetText(packet, &off, kTitleLength, title, sizeof title);
    PacketGetByte(packet, &off, &flags);
    if (PacketIsBad(packet))
        return;
    CMobile* mobile = CObjectManager::FindMobile(serial);
    if (!mobile)
        return;
    if (CGump* open = CGumpManager::FindGumpForObject(mobile, 1, 0, CGumpManager::gumpList, 0)) {
        if (open->minimized)
            open->Restore();
        open->ClampToScreen();
        open->BringToFront(0);
        return;
    }
    int w = 0, h = 0;
    GetGumpSize(mobile == CApp::pPlayer ? 10 : 11, &w, &h);
    auto* doll = new CPaperdollGump(CApp::screenWidth - w, 0, mobile, title, flags);
    doll->AddGump(nullptr);
    if (paperdollBesideGameWindow) {
        doll->MoveBesideGameWindow();
        paperdollBesideGameWindow = 0;
    }
}

void RegisterGumpPacketHandlers()
{
    RegisterPacketHandler(0x24, HandleOpenGumpPacket);
    RegisterPacketHandler(0x88, HandlePaperdollPacket);
}
