#pragma once
// The receive path: the fixed Huffman code of game-server streams, and the
// handler table of the dispatcher. Cutting, grouping and dispatching are
// members of CClientSock (wire/clientsock.h) defined in receive.cpp.
#include <cstddef>
#include <cstdint>

struct ReceivedPacket;

struct HuffmanCode {
    int32_t bits;
    int32_t code; // its bits go on the wire most significant first
};

inline constexpr int kHuffmanSymbols = 257;
inline constexpr int kHuffmanEndOfPacket = 256;
inline constexpr int kHuffmanMaxBits = 11;

// Symbols 0-255 are bytes; 256 ends a packet.
extern const HuffmanCode HuffmanCodeTable[kHuffmanSymbols];

struct HuffmanDecodeResult {
    size_t bitPos;   // first bit not yet decoded, from the start of in
    size_t produced; // bytes appended to out
};

// Decodes from bit bitPos of in (inLength bytes, bits of each byte read from
// the most significant down) into out, at most outCapacity bytes. Stops when
// out is full or the input ends inside a code; the end-of-packet symbol skips
// the rest of its byte.
HuffmanDecodeResult HuffmanDecode(const uint8_t* in, size_t inLength, size_t bitPos, uint8_t* out,
                                  size_t outCapacity);

// A packet handler reads the packet with the PacketGet functions
// (wire/packet.h). CApp::currentConnection is the record of the connection
// the packet came from.
//
// A server may send any packet any number of times. What a handler makes
// the client create or keep (windows, boxes, dialogs, pickers, bitmaps, map
// pictures, cache entries, report lines, child processes) has a bound that
// honest play never meets, listed in core/bounds.h: past it the oldest goes
// or the new one is refused, and the bound's BoundTally says so in one line
// and gives the count when the run ends. Each handler runs inside a
// ServerWork (core/serverwork.h): the windows it opens, by whatever road,
// are held to their bounds when it returns (gumps/serverwindows.h). No
// handler waits, and none lets the growth of one thing stall the receive
// path or the frame.
using PacketHandler = void (*)(ReceivedPacket& packet);

// Installs the handler of an id and returns the one it replaces (nullptr to
// remove). Ids 0x33, 0x69, 0x6A and 0x73 are the dispatcher's own.
PacketHandler RegisterPacketHandler(uint8_t id, PacketHandler handler);
PacketHandler GetPacketHandler(uint8_t id);
// Packets a background game connection (not the current one) lets through.
bool PacketPassesBackgroundFilter(uint8_t id);
