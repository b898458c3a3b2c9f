/*
 * Serializes a map block report into the caller's buffer by hand; a null pointer or a short buffer
 * returns 0 with nothing written.
 */
#include "net/requests.h"

#include <cstring>

int BuildMapBlockReportPacket(uint8_t* buffer, size_t capacity, uint32_t blockNumber, uint16_t value,
                              const uint8_t* blockBytes)
{
    if (!buffer || !blockBytes || capacity < static_cast<size_t>(kMapBlockReportPacketLength))
        return 0;
    buffer[0] = 0xC5;
    // Shifting sends the high byte first on any host: 0x01020304 becomes 01 02 03 04.
    buffer[1] = static_cast<uint8_t>(blockNumber >> 24);
    buffer[2] = static_cast<uint8_t>(blockNumber >> 16);
    buffer[3] = static_cast<uint8_t>(blockNumber >> 8);
    buffer[4] = static_cast<uint8_t>(blockNumber);
    buffer[5] = static_cast<uint8_t>(value >> 8);
    buffer[6] = static_cast<uint8_t>(value);
    std::memcpy(buffer + 7, blockBytes, kMapBlockBytes);
    return kMapBlockReportPacketLength;
}
