/*
 * Handles the shop and secure trade packets by turning their serials into live world objects and
 * windows. Each handler reads its fixed fields through a shared running offset and returns early
 * if the packet was dropped, before it touches an object or window. Shop prices are stored on the
 * container's items, while the sell list is handed to a new shop window. Purchase answers and
 * later trade actions find the open windows again through the vendor or the trade container. The
 * handlers take effect once the registration function at the end has run.
 */
#include "net/shoppackets.h"

#include "gumps/gumpmgr.h"
#include "wire/clientsock.h"
#include "wire/packet.h"
#include "wire/requests.h"
#include "wire/receive.h"
#include "report/report.h"
#include "windows/bill.h"
#include "windows/container.h"
#include "windows/shop.h"
#include "windows/trade.h"
#include "core/app.h"
#include "core/huenumber.h"
#include "world/objects.h"
#include "world/objmgr.h"

#include <string>
#include <utility>
#include <vector>

namespace {

// A text of length bytes; its last byte is forced to NUL, as the server sends it.
std::string ReadName(ReceivedPacket& packet, int* offset, int length)
{
    const uint8_t* bytes = nullptr;
    const int n = PacketGetPointer(packet, offset, &bytes, length);
    // The count must be positive here, since n - 1 would otherwise wrap to a huge size. With n = 6
    // the text takes 5 bytes, then is cut at an earlier NUL if there is one.
    if (n <= 0)
        return {};
    std::string text(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n - 1));
    return text.substr(0, text.find('\0'));
}

} // namespace

// 0x74: a shop container's prices and names, one record per item in contents order.
void HandleShopPricesPacket(ReceivedPacket& packet)
{
    int offset = 0;
    uint32_t serial = 0;
    uint8_t count = 0;
    PacketGetLong(packet, &offset, &serial);
    PacketGetByte(packet, &offset, &count);
    if (PacketDropped(packet, "HandleShopPricesPacket") || serial == 0)
        return;
    struct Record {
        uint32_t price;
        std::string name;
    };
    // All records are parsed before the container is looked up, so a packet that breaks off midway
    // changes no item.
    std::vector<Record> records;
    for (int i = 0; i < count; ++i) {
        Record r{};
        uint8_t length = 0;
        PacketGetLong(packet, &offset, &r.price);
        PacketGetByte(packet, &offset, &length);
        r.name = ReadName(packet, &offset, length);
        if (PacketDropped(packet, "HandleShopPricesPacket"))
            return;
        records.push_back(std::move(r));
    }
    CObj* o = CObjectManager::FindObject(serial);
    if (!o || !o->IsContainer())
        return;
    auto* container = static_cast<CContainerObj*>(o);
    // Records carry no item serial: record i belongs to the i-th object on the contents list, so
    // the list order must match the server's.
    size_t i = 0;
    for (CObj* c = container->contents; c; c = c->worldNext) {
        auto* item = static_cast<CDynamicObj*>(c);
        // Old values are cleared first, so an item past the last record ends with price 0 and no
        // name. With 3 records and 5 items, the last two are left that way.
        item->shopPrice = 0;
        item->shopName.clear();
        if (i < records.size()) {
            item->shopPrice = records[i].price;
            item->shopName = records[i].name;
            ++i;
        }
    }
    // i counts the records used: 5 records for 3 items leave i at 3, and the last two are
    // reported.
    if (i < records.size())
        KSReport::warning("HandleShopPricesPacket: 0x%08x holds %zu items but %zu prices came; the rest dropped.\n",
                          serial, i, records.size());
}

// 0x9E: the items of the player's the vendor will buy; opens the sell list.
void HandleSellListPacket(ReceivedPacket& packet)
{
    int offset = 0;
    uint32_t serial = 0;
    uint16_t count = 0;
    PacketGetLong(packet, &offset, &serial);
    PacketGetShort(packet, &offset, &count);
    if (PacketDropped(packet, "HandleSellListPacket") || serial == 0 || count == 0)
        return;
    std::vector<SellRecord> records;
    for (int i = 0; i < count; ++i) {
        SellRecord r;
        uint16_t length = 0;
        PacketGetLong(packet, &offset, &r.serial);
        PacketGetShort(packet, &offset, &r.art);
        PacketGetShort(packet, &offset, &r.hue);
        // The packet's hue is converted here, so the shop window receives it ready for drawing
        // window items.
        r.hue = hues::WindowItemFromPacket(r.hue);
        PacketGetShort(packet, &offset, &r.amount);
        PacketGetShort(packet, &offset, &r.price);
        PacketGetShort(packet, &offset, &length);
        const uint8_t* bytes = nullptr;
        const int n = PacketGetPointer(packet, &offset, &bytes, length);
        if (PacketDropped(packet, "HandleSellListPacket"))
            return;
        r.name.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
        r.name = r.name.substr(0, r.name.find('\0'));
        records.push_back(std::move(r));
    }
    CObj* o = CObjectManager::FindObject(serial);
    if (!o || !o->IsMobile())
        return;
    // An earlier shop window of this vendor is closed before the new one is made. The loop stops
    // right after the delete, so it never steps on from a deleted window.
    for (CGump* g : GumpsOwnedBy(o))
        if (CGumpManager::IsLive(g) && g->IsShopGump()) {
            delete g;
            break;
        }
    // The records are moved into the window, so the local vector must not be used after this.
    auto* shop = new CShopGump(100, 0, static_cast<CMobile*>(o), std::move(records));
    shop->AddGump(nullptr);
    if (shop->bill)
        shop->bill->BringToFront(0);
}

// 0x3B: the vendor's answer to a purchase: 1 lets the windows send again, 0 closes them.
void HandleBuyItemsPacket(ReceivedPacket& packet)
{
    int offset = 0;
    uint32_t serial = 0;
    uint8_t flag = 0;
    PacketGetLong(packet, &offset, &serial);
    PacketGetByte(packet, &offset, &flag);
    if (PacketDropped(packet, "HandleBuyItemsPacket"))
        return;
    CObj* vendor = CObjectManager::FindObject(serial);
    if (!vendor)
        return;
    // Flags other than 0 and 1 change nothing.
    if (flag == 0) {
        CloseShopWindowsOf(vendor);
    } else if (flag == 1) {
        for (CGump* g : GumpsOwnedBy(vendor))
            if (CGumpManager::IsLive(g) && g->IsShopGump()) {
                auto* shop = static_cast<CShopGump*>(g);
                shop->sent = 0;
                shop->RedrawAtFrame();
                if (shop->bill)
                    shop->bill->RedrawAtFrame();
            }
    }
}

namespace {

// The trade window a trade container's window belongs to, or none.
CTradeGump* TradeOf(uint32_t containerSerial)
{
    CObj* o = CObjectManager::FindObject(containerSerial);
    if (!o || !o->IsContainer())
        return nullptr;
    // Each link from container to window to trade is checked for null, liveness and kind before
    // its cast, so a closed window yields null and the caller does nothing.
    CGump* w = static_cast<CContainerObj*>(o)->containerWindow;
    if (!w || !CGumpManager::IsLive(w) || !w->IsContainerGump())
        return nullptr;
    CGump* trade = static_cast<CContainerGump*>(w)->tradeWindow;
    if (!trade || !CGumpManager::IsLive(trade) || !trade->IsTradeGump())
        return nullptr;
    return static_cast<CTradeGump*>(trade);
}

} // namespace

// 0x6F: the secure trade: 0 opens it, 1 closes it, 2 sets both accept boxes.
void HandleSecureTradePacket(ReceivedPacket& packet)
{
    int offset = 0;
    uint8_t action = 0, nameFlag = 0;
    uint32_t serial = 0, first = 0, second = 0;
    PacketGetByte(packet, &offset, &action);
    PacketGetLong(packet, &offset, &serial);
    PacketGetLong(packet, &offset, &first);
    PacketGetLong(packet, &offset, &second);
    if (PacketDropped(packet, "HandleSecureTradePacket"))
        return;
    char partnerName[64] = {};
    // The name is optional. Without these bytes nameFlag stays 0, and the trade window is given a
    // null name.
    if (PacketRemaining(packet, offset) > 0) {
        PacketGetByte(packet, &offset, &nameFlag);
        if (nameFlag)
            PacketGetText(packet, &offset, kTextToNul, partnerName, sizeof partnerName);
    }
    switch (action) {
    case 0: {
        CObj* o = CObjectManager::FindObject(serial);
        if (!o || !o->IsMobile())
            return;
        // A trade from an ignored mobile is answered with action 1, the closing action, and no
        // window opens.
        if (CApp::IsIgnored(serial)) {
            PacketBuf<32> reply;
            BuildSecureTradePacket(reply, 1, first, 0, 0);
            CClientSock::Send(CApp::pClientSock, reply);
            return;
        }
        auto* mobile = static_cast<CMobile*>(o);
        // This runs before the sides are checked, so a refusal below still leaves the mobile's
        // earlier trade window closed.
        if (mobile->tradeWindow && CGumpManager::IsLive(mobile->tradeWindow))
            delete mobile->tradeWindow;
        // Both containers are tested, each against the other; a null answer means the side is
        // accepted, and one refusal stops the trade.
        for (auto [side, other] : {std::pair{first, second}, std::pair{second, first}})
            if (const char* why = CTradeGump::RefusedSide(side, other)) {
                KSReport::warning("HandleSecureTradePacket: 0x%08x cannot be a side of the trade with 0x%08x (%s); "
                                  "nothing opened.\n",
                                  side, serial, why);
                return;
            }
        auto* trade = new CTradeGump(mobile, first, second, nameFlag ? partnerName : nullptr);
        trade->AddGump(nullptr);
        break;
    }
    case 1:
        // For actions 1 and 2 the serial names a trade container, not the mobile it names for
        // action 0.
        if (CTradeGump* trade = TradeOf(serial))
            delete trade;
        break;
    case 2:
        if (CTradeGump* trade = TradeOf(serial))
            trade->SetAccepted(first, second);
        break;
    default:
        break;
    }
}

void RegisterShopPacketHandlers()
{
    RegisterPacketHandler(0x6F, HandleSecureTradePacket);
    RegisterPacketHandler(0x74, HandleShopPricesPacket);
    RegisterPacketHandler(0x9E, HandleSellListPacket);
    RegisterPacketHandler(0x3B, HandleBuyItemsPacket);
}
