/*
 * Gives a set of server packet ids handlers that leave the client's state as it was. Most handlers
 * have empty bodies; the one for 0x57 parses its packet with ReadRegionRecord, which returns the
 * record by value, and drops the result. RegisterIgnoredPacketHandlers ties each id to its handler
 * and has to run before these packets can reach them.
 */
#include "net/ignored.h"

#include "wire/packet.h"
#include "wire/receive.h"

#include <cstring>

void HandleEditData3EPacket(ReceivedPacket&) {}
void HandleStaticsBlockUpdatePacket(ReceivedPacket&) {}
void HandleMapBlockUpdatePacket(ReceivedPacket&) {}
void HandleTileDataUpdatePacket(ReceivedPacket&) {}
void HandleArtUpdatePacket(ReceivedPacket&) {}
void HandleEditData43Packet(ReceivedPacket&) {}
void HandleHueGroupUpdatePacket(ReceivedPacket&) {}
void HandleEditData45Packet(ReceivedPacket&) {}
RegionRecord ReadRegionRecord(ReceivedPacket& packet)
{
    RegionRecord r;
    int off = 0;
    const uint8_t* text = nullptr;
    PacketGetPointer(packet, &off, &text, RegionRecord::kTextLength);
    std::memcpy(r.name, text, RegionRecord::kTextLength);
    // The text may fill the whole field without a terminator, so the last byte is given up for
    // one: a text of kTextLength characters loses its last character.
    r.name[RegionRecord::kTextLength - 1] = 0;
    for (uint16_t& c : r.coordinates)
        PacketGetShort(packet, &off, &c);
    PacketGetPointer(packet, &off, &text, RegionRecord::kTextLength);
    std::memcpy(r.description, text, RegionRecord::kTextLength);
    r.description[RegionRecord::kTextLength - 1] = 0;
    for (uint16_t& v : r.values)
        PacketGetShort(packet, &off, &v);
    PacketGetByte(packet, &off, &r.flag);
    PacketGetShort(packet, &off, &r.last);
    // One check after the last read covers the whole record, so a packet cut short in any field
    // gives an empty record and not a half-filled one.
    if (PacketIsBad(packet))
        return RegionRecord();
    return r;
}

// The record is read so that the packet is taken as a region record; the
// client keeps no regions.
void HandleIgnored57Packet(ReceivedPacket& packet) { (void)ReadRegionRecord(packet); }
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
