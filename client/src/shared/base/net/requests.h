#pragma once
// Builders of outgoing request packets. Each fills a buffer of the given
// capacity and returns the packet's length, or 0 when it does not fit.
#include <cstddef>
#include <cstdint>

constexpr int kMapBlockReportPacketLength = 203;
constexpr int kMapBlockBytes = 196;

// 0xC5: uint32 block number, uint16 value, the 196 block bytes (big-endian fields).
int BuildMapBlockReportPacket(uint8_t* buffer, size_t capacity, uint32_t blockNumber, uint16_t value,
                              const uint8_t* blockBytes);
