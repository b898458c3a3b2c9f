#pragma once
// Receive handlers of the world-data update packets the client accepts and
// drops: map, statics, tile data, art, hue, multi, region and edit data.
// Each changes nothing; the receive path has already cut the packet by its
// length. The region record of 0x57 is read and dropped.
#include "world/region.h"

struct ReceivedPacket;

// The region record of a 0x57 packet, its fields in packet order from the
// byte after the id; a packet too short for it gives the empty record.
RegionRecord ReadRegionRecord(ReceivedPacket& packet);

void HandleEditData3EPacket(ReceivedPacket& packet);            // 0x3E
void HandleStaticsBlockUpdatePacket(ReceivedPacket& packet);    // 0x3F
void HandleMapBlockUpdatePacket(ReceivedPacket& packet);        // 0x40
void HandleTileDataUpdatePacket(ReceivedPacket& packet);        // 0x41
void HandleArtUpdatePacket(ReceivedPacket& packet);             // 0x42
void HandleEditData43Packet(ReceivedPacket& packet);            // 0x43
void HandleHueGroupUpdatePacket(ReceivedPacket& packet);        // 0x44
void HandleEditData45Packet(ReceivedPacket& packet);            // 0x45
void HandleIgnored57Packet(ReceivedPacket& packet);             // 0x57
void HandleIgnored5CPacket(ReceivedPacket& packet);             // 0x5C
void HandleMultiDataUpdatePacket(ReceivedPacket& packet);       // 0x92
void HandleVersionedDataUpdatePacket(ReceivedPacket& packet);   // 0x94

// Installs the handlers above in the receive table.
void RegisterIgnoredPacketHandlers();
