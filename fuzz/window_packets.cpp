// Feeds arbitrary packets to the handlers of the trade, shop, book, profile,
// bulletin board and chat windows around a player in the fixture world, with the object
// packets that make the vendors, containers and books they name, the mobile
// packet that makes a trade partner, the open-gump packet and the login
// complete packet (which closes every window but the world view; played once
// an input, later ones are dropped). Each input
// is a run of {id selector, length byte (variable ids), body bytes}, where
// one more selector value stands for the player's hand {kind, x, y} (see
// fuzz_hands.h); the world and every window are emptied after each input.
// The desktop remembers a chat window of the screen's size, which the chat
// window opens at; an input whose first byte is 0xFF starts on a desktop that
// never had one, where it opens at its first size (640 x 480).
#include "gumps/gumpmgr.h"
#include "net/boardpackets.h"
#include "net/bookpackets.h"
#include "net/charlist.h"
#include "net/gumppackets.h"
#include "net/mobpackets.h"
#include "net/objpackets.h"
#include "wire/packet.h"
#include "wire/receive.h"
#include "net/shoppackets.h"
#include "services/chatpackets.h"
#include "services/pageplaces.h"
#include "windows/profile.h"
#include "core/app.h"

#include "support/fuzz_hands.h"
#include "support/fuzz_packets.h"
#include "support/fuzz_world.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

constexpr uint8_t kIds[] = {0x6F, 0x74, 0x9E, 0x3B, 0x93, 0x66, 0xB8, 0x71,
                            0x1A, 0x25, 0x2E, 0x3C, 0x1D, 0xB2, 0xB3, 0xB5,
                            0x55, 0x78, 0x24};

bool RegisterHandlers()
{
    ksfuzz::ReadyTheHand();
    RegisterObjectPacketHandlers();
    RegisterMobilePacketHandlers();
    RegisterGumpPacketHandlers();
    RegisterCharacterPacketHandlers();
    RegisterShopPacketHandlers();
    RegisterBookPacketHandlers();
    RegisterProfilePacketHandler();
    RegisterBoardPacketHandler();
    RegisterChatPacketHandlers();
    return true;
}

// A remembered window of the screen's size keeps the chat boxes' pictures
// small: a window of 640 x 480 costs an input more than all its packets.
void RememberChatWindow(const uint8_t* data, size_t size)
{
    Desktop::ChatGeometry place;
    if (size == 0 || data[0] != 0xFF) {
        place.x = place.y = 0;
        place.width = CApp::screenWidth;
        place.height = CApp::screenHeight;
        place.sidePanel = CApp::screenWidth / 3;
        place.lowerPanel = CApp::screenHeight / 4;
    }
    Desktop::ChatWindowPlace() = place;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ksfuzz::EnterFuzzWorld("window-packets");
    static const bool ready = RegisterHandlers();
    (void)ready;
    RememberChatWindow(data, size);

    // The world entry remakes the back buffer and closes every window: once
    // an input is enough to reach what follows it, and bounds the input's work.
    bool entered = false;
    ksfuzz::PlayPacketsAndHand(data, size, kIds, sizeof kIds, [&entered](uint8_t id, std::vector<uint8_t>& packet) {
        if (id == 0x55 && std::exchange(entered, true))
            packet.clear();
    });
    // Windows lay out their pictures when drawn: once an input, as a frame would.
    CGumpManager::DrawAllGumps({0, 0, CApp::screenWidth, CApp::screenHeight}, 0);

    CGumpManager::CloseAllGumps();
    // The trade window outlives CloseAllGumps; a window deleted here may
    // take the next one with it, which moves nextGump on.
    for (CGump* g = CGumpManager::gumpList; g; g = CGumpManager::nextGump) {
        CGumpManager::nextGump = g->next;
        if (g->IsTradeGump() || g->IsSpellIconGump() || g->IsBBMsgGump())
            delete g;
    }
    CGumpManager::nextGump = nullptr;
    ksfuzz::ResetFuzzWorld();
    return 0;
}
