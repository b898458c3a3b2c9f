#include "net/requests.h"

#include "net/packet.h"

#include <algorithm>
#include <cstring>

void BuildTextCommandPacket(PacketOut& packet, int type, const char* text, int length)
{
    if (!text)
        text = "";
    const size_t available = std::strlen(text);
    const size_t n = length < 0 ? available : std::min(available, static_cast<size_t>(length));
    PacketStart(packet, 0x12);
    PacketPutByte(packet, static_cast<uint8_t>(type));
    PacketPutBytes(packet, text, static_cast<int>(std::min<size_t>(n, kMaxPacketLength)));
    PacketPutByte(packet, 0);
}

void BuildDeathScreenPacket(PacketOut& packet, int action)
{
    PacketStart(packet, 0x2C);
    PacketPutByte(packet, static_cast<uint8_t>(action));
}

void BuildWarModePacket(PacketOut& packet, int warFlag, int style1, int style2, int style3)
{
    PacketStart(packet, 0x72);
    PacketPutByte(packet, static_cast<uint8_t>(warFlag));
    PacketPutByte(packet, static_cast<uint8_t>(style1));
    PacketPutByte(packet, static_cast<uint8_t>(style2));
    PacketPutByte(packet, static_cast<uint8_t>(style3));
}

void BuildPingPacket(PacketOut& packet, int value)
{
    PacketStart(packet, 0x73);
    PacketPutByte(packet, static_cast<uint8_t>(value));
}
