#include "net/ignored.h"

#include "wire/receive.h"

void HandleEditData3EPacket(ReceivedPacket&) {}
void HandleStaticsBlockUpdatePacket(ReceivedPacket&) {}
void HandleMapBlockUpdatePacket(ReceivedPacket&) {}
void HandleTileDataUpdatePacket(ReceivedPacket&) {}
void HandleArtUpdatePacket(ReceivedPacket&) {}
void HandleEditData43Packet(ReceivedPacket&) {}
void HandleHueGroupUpdatePacket(ReceivedPacket&) {}
void HandleEditData45Packet(ReceivedPacket&) {}
void HandleIgnored57Packet(ReceivedPacket&) {}
void HandleIgnored5CPacket(ReceivedPacket&) {}
void HandleMultiDataUpdatePacket(ReceivedPacket&) {}
void HandleVersionedDataUpdatePacket(ReceivedPacket&) {}

void RegisterIgnoredPacketHandlers()
{
    RegisterPacketHandler(0x3E, HandleEditData3EPacket);
    RegisterPacketHandler(0x3F, HandleStaticsBlockUpdatePacket);
    RegisterPacketHandler(0x40, HandleMapBlockUpdatePacket);
    RegisterPacketHandler(0x41, HandleTileDataUpdatePacket);
    RegisterPacketHandler(0x42, HandleArtUpdatePacket);
    RegisterPacketHandler(0x43, HandleEditData43Packet);
    RegisterPacketHandler(0x44, HandleHueGroupUpdatePacket);
    RegisterPacketHandler(0x45, HandleEditData45Packet);
    RegisterPacketHandler(0x57, HandleIgnored57Packet);
    RegisterPacketHandler(0x5C, HandleIgnored5CPacket);
    RegisterPacketHandler(0x92, HandleMultiDataUpdatePacket);
    RegisterPacketHandler(0x94, HandleVersionedDataUpdatePacket);
}
