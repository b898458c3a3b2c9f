// Feeds arbitrary packets to the world object, environment and ignored
// data-update handlers around a player in an empty world. Each input is a
// run of {id selector, length byte (variable ids), body bytes}; the world
// is emptied after every input.
#include "net/clientsock.h"
#include "net/envpackets.h"
#include "net/ignored.h"
#include "net/objpackets.h"
#include "net/packet.h"
#include "net/receive.h"
#include "platform/display.h"
#include "render/effectseq.h"
#include "render/graphic.h"
#include "render/season.h"
#include "world/app.h"
#include "world/map.h"
#include "world/objects.h"
#include "world/objmgr.h"
#include "world/tiledata.h"

#include "quiet_report.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr uint8_t kIds[] = {0x1A, 0x1D, 0x20, 0x25, 0x27, 0x28, 0x29, 0x2E, 0x2F, 0x30, 0x31, 0x3C, 0x77, 0x78,
                            0x89, 0xBC, 0xC4, 0x4F, 0x4E, 0x5B, 0x54, 0x6D, 0x65, 0x70, 0xC0, 0x23, 0x7B, 0x40};
constexpr uint32_t kPlayer = 0x0000AAAA;

CClientSock* g_sock = nullptr;
ConnectionRecord* g_record = nullptr;

bool Setup()
{
    ksfuzz::QuietReport("world-packets");
    GraphicManager::setGameplayWindowPixelWidthAndHeight(640, 480);
    CApp::screenWidth = 640;
    CApp::screenHeight = 480;
    CreateBackBuffer();
    TileData::startup();
    MapManager::resetForTesting();
    RegisterObjectPacketHandlers();
    RegisterEnvironmentPacketHandlers();
    RegisterIgnoredPacketHandlers();
    g_sock = new CClientSock();
    CApp::pClientSock = g_sock;
    g_record = NewConnectionRecord("fuzz", g_sock);
    return true;
}

void EmptyWorld()
{
    delete CSequence::current;
    CSequence::recording = 0;
    ReleaseWorldList();
    for (CDynamicObj* d = DynamicListHead(); d;) {
        if (d->owner) {
            d = d->dynNext;
            continue;
        }
        d->Release();
        d = DynamicListHead();
    }
    g_sock->m_sendCount = 0;
    g_record->highlightSet.clear();
    Season::current = 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = Setup();
    (void)ready;
    MapManager::centerX = MapManager::centerY = 20;
    auto* player = new CPlayerMobile(kPlayer, 400);
    CApp::pPlayer = player;
    CApp::playerSerial = kPlayer;
    player->AddToWorld(20, 20, 0);
    CApp::currentConnection = g_record;

    std::vector<uint8_t> packet;
    size_t at = 0;
    for (int rounds = 0; at < size && rounds < 64; ++rounds) {
        const uint8_t id = kIds[data[at++] % sizeof kIds];
        int length = PacketLengthTable[id].length;
        if (PacketIdVariable(id)) {
            if (at >= size)
                break;
            length = 3 + data[at++];
        }
        packet.assign(static_cast<size_t>(length), 0);
        packet[0] = id;
        if (PacketIdVariable(id)) {
            packet[1] = static_cast<uint8_t>(length >> 8);
            packet[2] = static_cast<uint8_t>(length);
        }
        const size_t header = PacketIdVariable(id) ? 3 : 1;
        // A body cut short by the input's end stays short.
        size_t body = static_cast<size_t>(length) - header;
        if (body > size - at)
            body = size - at;
        for (size_t i = 0; i < body; ++i)
            packet[header + i] = data[at + i];
        at += body;
        packet.resize(header + body);
        ReceivedPacket r = MakeReceivedPacket(packet.data(), static_cast<int>(packet.size()));
        if (PacketHandler h = GetPacketHandler(id))
            h(r);
    }

    CApp::currentConnection = nullptr;
    delete player;
    EmptyWorld();
    return 0;
}
