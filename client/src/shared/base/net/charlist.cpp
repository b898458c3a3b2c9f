#include "net/charlist.h"

#include "net/clientsock.h"
#include "net/packet.h"
#include "world/app.h"

namespace {

constexpr uint32_t kUnusedSerial = 0xEDEDEDEDu;

uint32_t localAddress() { return CApp::pClientSock ? CApp::pClientSock->m_localAddress : 0; }

} // namespace

void BuildPlayCharacterPacket(PacketOut& packet, const char* name, const char* password, int slot)
{
    (void)password; // the field always goes out empty
    PacketStart(packet, 0x5D);
    PacketPutLong(packet, kUnusedSerial);
    PacketPutField(packet, name, 30);
    PacketPutField(packet, nullptr, 30);
    PacketPutLong(packet, static_cast<uint32_t>(slot));
    PacketPutLong(packet, localAddress());
}

void BuildCreateCharacterPacket(PacketOut& packet, const char* name, const char* password,
                                const CharacterCreation& c)
{
    PacketStart(packet, 0x00);
    PacketPutLong(packet, kUnusedSerial);
    PacketPutShort(packet, 0xFFFF);
    PacketPutShort(packet, 0xFFFF);
    PacketPutByte(packet, 0);
    PacketPutField(packet, name, 30);
    PacketPutField(packet, password, 30);
    PacketPutByte(packet, c.female);
    PacketPutByte(packet, c.strength);
    PacketPutByte(packet, c.dexterity);
    PacketPutByte(packet, c.intelligence);
    for (int i = 0; i < 3; ++i) {
        PacketPutByte(packet, c.skill[i]);
        PacketPutByte(packet, c.skillValue[i]);
    }
    PacketPutShort(packet, static_cast<uint16_t>(c.skinHue + 1));
    PacketPutShort(packet, c.hairStyle);
    PacketPutShort(packet, static_cast<uint16_t>(c.hairHue + 1));
    PacketPutShort(packet, c.female ? 0 : c.facialHairStyle);
    PacketPutShort(packet, static_cast<uint16_t>(c.facialHairHue + 1));
    PacketPutByte(packet, c.shardIndex);
    PacketPutByte(packet, c.startLocationIndex);
    PacketPutLong(packet, static_cast<uint32_t>(CApp::defaultChar));
    PacketPutLong(packet, localAddress());
    PacketPutShort(packet, c.startLocation);
    PacketPutShort(packet, c.startCity);
}
