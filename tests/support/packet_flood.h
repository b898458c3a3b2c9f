#pragma once
// Streams of valid packets of one id, as a hostile server floods the client
// with them: every packet names a new serial, cell or id where its layout has
// one, so that each makes or opens something new. The layouts sit in one
// table keyed by id (packet_flood.cpp): where a serial, a cell, an id or a
// count sits, and what makes a body valid (the sub-commands of 0xBF, the
// actions of 0x71, ...). An id without a row of its own is flooded anyway:
// a body of its table length (a variable id: four bytes) whose first four
// bytes count up as a serial.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kstest {

using Bytes = std::vector<uint8_t>;

// What the packets refer to in the world they are sent into.
struct FloodWorld {
    uint32_t player = 0;
    int x = 0, y = 0; // the player's cell; new cells are taken round it
    // The game server the client is talking to (host order): a relay names it.
    uint32_t serverAddress = 0;
    uint16_t serverPort = 0;
    // Arts of the install: a plain item, a container, a map item, a corpse,
    // and a mobile's body.
    uint16_t itemArt = 0, containerArt = 0, mapArt = 0, corpseArt = 0x2006, body = 400;
};

// A packet that makes a window or an object, and one that names it again:
// their layouts as the table's (packet_flood.cpp); in the second, "last"
// names what the first made.
struct FloodPair {
    uint8_t maker;
    const char* makes;
    uint8_t namer;
    const char* names;
    std::string name; // "1A_0_1D_0": the ids and their layouts' places in the pair table
};

class PacketFlood {
public:
    PacketFlood(uint8_t id, const FloodWorld& world);
    // A stream of pairs: each packet of the stream is the pair's second,
    // after the first, which makes something new each time.
    PacketFlood(const FloodPair& pair, const FloodWorld& world);

    uint8_t id() const { return m_id; }
    // Packets sent once before the stream: what its packets update (an
    // open book, a chat window, a shop).
    std::vector<Bytes> Prelude();
    // Appends to *out the packets that make what the next packet of the
    // stream names (objects on the ground round the player), then that
    // packet; returns that packet's length.
    size_t Next(std::vector<Bytes>* out);
    // Packets of the stream made so far.
    int count() const { return m_count; }
    // The player's serial once the stream's packets are handled: the
    // world's, or the one the last login confirmation (0x1B) named.
    uint32_t player() const { return m_player; }

private:
    struct Made;
    Bytes Build(uint8_t id, const std::string& layout, std::vector<Bytes>* out, Made* made);
    void Cell(int index, int* x, int* y) const;
    void MadeCell(int index, int* x, int* y) const;

    uint8_t m_id;
    FloodWorld m_world;
    const struct FloodRow* m_row;
    const FloodPair* m_pair = nullptr;
    int m_count = 0;
    uint32_t m_player = 0;
    int m_objects = 0;  // objects made before the packets that name them
    int m_unknown = 0;  // serials that name nothing
    uint32_t m_previousFirst = 0; // the first object the previous packet named new
    uint32_t m_preludeFirst = 0;  // the first object the prelude made
};

// Every pair of an id that makes a window or an object and an id that names
// it again.
std::vector<FloodPair> FloodPairs();

// The index-th cell of the square the world keeps round the player (37 x
// 37), in a stride that visits each cell once before any twice.
void KeptCell(const FloodWorld& world, int index, int* x, int* y);

// Whether the table has a row of the id's own.
bool FloodRowKnown(uint8_t id);
// Every id the dispatcher hands to a handler now (the registered ones and
// its own: 0x33, 0x69, 0x6A, 0x73), in order.
std::vector<uint8_t> DispatchedPacketIds();
// "0x1A", for names and messages.
std::string PacketIdName(uint8_t id);

} // namespace kstest
