/*
 * Turns a fuzz input into a session of packets and player acts. PlayPacketsAndHand owns the read
 * position and one reused buffer. CutPacket fills that buffer and moves the position, then
 * DispatchPacket gives the result to its handler.
 */
#include "support/fuzz_packets.h"

#include "support/fuzz_hands.h"

#include "wire/packet.h"
#include "wire/receive.h"

namespace ksfuzz {

bool CutPacket(uint8_t id, const uint8_t* data, size_t size, size_t& at, std::vector<uint8_t>& packet)
{
    if (!PacketIdKnown(id))
        return false;
    const bool variable = PacketIdVariable(id);
    int length = PacketLengthTable[id].length;
    if (variable) {
        if (at >= size)
            return false;
        length = 3 + data[at++];
    }
    const size_t header = variable ? 3 : 1;
    // A table length below 1 still leaves room for the id byte.
    packet.assign(length > static_cast<int>(header) ? static_cast<size_t>(length) : header, 0);
    packet[0] = id;
    if (variable) {
        packet[1] = static_cast<uint8_t>(length >> 8);
        packet[2] = static_cast<uint8_t>(length);
    }
    // The header keeps the full length when the body is cut: length byte 10 with 4 bytes left
    // declares 13 but yields 7.
    size_t body = packet.size() - header;
    if (body > size - at)
        body = size - at;
    for (size_t i = 0; i < body; ++i)
        packet[header + i] = data[at + i];
    at += body;
    packet.resize(header + body);
    return true;
}

void DispatchPacket(std::vector<uint8_t>& packet)
{
    // An adjust callback may have emptied the packet, and packet[0] is read below.
    if (packet.empty())
        return;
    ReceivedPacket r = MakeReceivedPacket(packet.data(), static_cast<int>(packet.size()));
    if (PacketHandler h = GetPacketHandler(packet[0]))
        h(r);
}

void PlayPacketsAndHand(const uint8_t* data, size_t size, const uint8_t* ids, size_t idCount,
                        const std::function<void(uint8_t id, std::vector<uint8_t>& packet)>& adjust)
{
    std::vector<uint8_t> packet;
    size_t at = 0;
    for (int rounds = 0; at < size && rounds < 64; ++rounds) {
        // With three ids, byte 7 gives slot 3, the hand.
        const size_t slot = data[at++] % (idCount + 1);
        if (slot == idCount) {
            PlayerHand(data, size, at);
            continue;
        }
        const uint8_t id = ids[slot];
        if (!CutPacket(id, data, size, at, packet))
            break;
        if (adjust)
            adjust(id, packet);
        DispatchPacket(packet);
    }
}

} // namespace ksfuzz
