#include "net/loginsrv.h"

#include "net/packet.h"

#include <cstring>

namespace {

void putField(PacketOut& packet, const char* text, int width)
{
    const int start = PacketGetLength(packet);
    int n = 0;
    if (text)
        while (n < width && text[n])
            ++n;
    PacketPutBytes(packet, text, n);
    PacketSetLength(packet, start + width); // zero-pads the field
}

} // namespace

void BuildAccountLoginPacket(PacketOut& packet, const char* account, const char* password, uint8_t loginKey)
{
    PacketStart(packet, 0x80);
    putField(packet, account, 30);
    putField(packet, password, 30);
    PacketPutByte(packet, loginKey);
}
