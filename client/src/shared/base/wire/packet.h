#pragma once
// Packet layout and fields. A packet is a one-byte id and a body; a
// variable-length id carries the packet's total length as a big-endian
// 16-bit value in bytes 1-2 and its body from byte 3, a fixed-length id has
// the table's length and its body from byte 1. Every multi-byte field is
// big-endian unless a reader says otherwise.
//
// Handlers read a received packet with the PacketGet functions and an offset
// counted from the body start. The readers are bounded by the packet: a read
// past its end yields 0 (a pointer read yields zero bytes) and marks the
// packet bad; texts stop at a NUL, at the end of their field or at the end of
// the packet and are always terminated. A handler reads its fields, then
// returns without acting when PacketIsBad; the dispatcher logs the drop.
//
// Builders write into a PacketOut (caller storage with a capacity) with
// PacketStart and the PacketPut functions; CClientSock::Send finishes the
// packet. A packet that would pass its capacity or 65,535 bytes is marked
// overflowed and refused.
#include <array>
#include <cstddef>
#include <cstdint>

// One row per id 0x00-0xC6: the whole packet's length, id included, or
// kPacketVariable.
struct PacketLengthEntry {
    uint32_t id;
    int16_t length;
    uint16_t reserved;
};

inline constexpr int kPacketIdCount = 199;
inline constexpr int16_t kPacketVariable = static_cast<int16_t>(0x8000);
inline constexpr int kMaxPacketLength = 65535;

extern const std::array<PacketLengthEntry, kPacketIdCount> PacketLengthTable;

// True for an id with a row in the table.
inline bool PacketIdKnown(unsigned id) { return id < static_cast<unsigned>(kPacketIdCount); }
inline bool PacketIdVariable(unsigned id) { return PacketIdKnown(id) && PacketLengthTable[id].length == kPacketVariable; }

// ---- received packets ----

// A packet cut from a connection's stream. data[0] is the id; length counts
// the whole packet. The bytes stay in the connection's buffer and are valid
// only during the handler call.
struct ReceivedPacket {
    const uint8_t* data = nullptr;
    int length = 0;
    int headerSize = 1; // body offset: 3 for a variable-length id, else 1
    bool bad = false;

    uint8_t id() const { return length > 0 ? data[0] : 0; }
    // Bytes of the body.
    int bodyLength() const { return length > headerSize ? length - headerSize : 0; }
};

// Wraps length bytes (id first) as a received packet; the header size
// follows the length table.
ReceivedPacket MakeReceivedPacket(const uint8_t* data, int length);

// Each reads at body start + *offset and advances *offset. Past the end the
// output is 0, the packet is marked bad and false is returned.
bool PacketGetByte(ReceivedPacket& packet, int* offset, uint8_t* out);
bool PacketGetShort(ReceivedPacket& packet, int* offset, uint16_t* out);
bool PacketGetLong(ReceivedPacket& packet, int* offset, uint32_t* out);

// *out = a pointer to length body bytes read in place; returns length. When
// they are not all there, *out points to length zero bytes, the packet is
// marked bad and 0 is returned.
int PacketGetPointer(ReceivedPacket& packet, int* offset, const uint8_t** out, int length);

// Field length for a text that runs to its NUL (or the packet's end).
inline constexpr int kTextToNul = -1;

// 8-bit text. fieldLength >= 0: a fixed-width field; the offset advances by
// the whole field (a field that passes the packet's end marks it bad).
// kTextToNul: the text ends at its NUL, which is consumed, or at the
// packet's end. The copy stops at outSize - 1 characters and is always
// terminated. Returns the characters copied.
int PacketGetText(ReceivedPacket& packet, int* offset, int fieldLength, char* out, int outSize);

// 16-bit text of fieldLength bytes (or kTextToNul: up to a 0 unit), big-endian
// units unless littleEndian. Copies at most outSize - 1 units, terminated;
// returns the units copied. An odd fixed field length marks the packet bad.
int PacketGetUnicodeText(ReceivedPacket& packet, int* offset, int fieldLength, uint16_t* out, int outSize,
                         bool littleEndian = false);

// Body bytes left after *offset (0 when past the end).
int PacketRemaining(const ReceivedPacket& packet, int offset);

// The number of records of recordSize bytes that a count field announces,
// cut down to what the packet holds from offset on (a warning is logged when
// it has to cut). A negative count is 0.
int PacketClampCount(const ReceivedPacket& packet, int offset, int count, int recordSize);

inline void PacketMarkBad(ReceivedPacket& packet) { packet.bad = true; }
inline bool PacketIsBad(const ReceivedPacket& packet) { return packet.bad; }
// PacketIsBad, for a handler that logs its own drop: a bad packet is also
// reported as cut, with the handler's name.
bool PacketDropped(const ReceivedPacket& packet, const char* handler);

// ---- packets under construction ----

class PacketOut {
public:
    // capacity is cut to 65,535.
    PacketOut(uint8_t* storage, int capacity);
    PacketOut(const PacketOut&) = delete;
    PacketOut& operator=(const PacketOut&) = delete;

    uint8_t* data() { return m_data; }
    const uint8_t* data() const { return m_data; }
    int capacity() const { return m_capacity; }
    bool overflowed() const { return m_overflow; }
    bool started() const { return m_started; }
    uint8_t id() const { return m_started && m_capacity > 0 ? m_data[0] : 0; }

    // The work of the free functions below.
    int start(uint8_t id);
    int put(const void* bytes, int length);
    int length() const { return m_length; }
    void setLength(int position);
    int headerSize() const;
    int finish();

private:
    uint8_t* m_data;
    int m_capacity;
    int m_length = 0;
    bool m_started = false;
    bool m_overflow = false;
};

// A packet with its own storage: PacketBuf<62> login;
template <int N>
class PacketBuf : public PacketOut {
    static_assert(N > 0 && N <= kMaxPacketLength, "packet capacity");

public:
    PacketBuf() : PacketOut(m_storage, N) {}

private:
    uint8_t m_storage[N];
};

// Writes the id; the write position becomes the header size (3 for a
// variable-length id, else 1). An id without a row marks the packet
// overflowed. Returns the position.
int PacketStart(PacketOut& packet, uint8_t id);
// Each writes at the write position and returns the new position. A write
// that does not fit writes nothing and marks the packet overflowed.
int PacketPutByte(PacketOut& packet, uint8_t value);
int PacketPutShort(PacketOut& packet, uint16_t value);
int PacketPutLong(PacketOut& packet, uint32_t value);
int PacketPutBytes(PacketOut& packet, const void* source, int length);
// A fixed-width text field: up to width characters of text (none for
// null), zero-padded to width.
void PacketPutField(PacketOut& packet, const char* text, int width);
// The write position.
int PacketGetLength(const PacketOut& packet);
// Moves the write position; bytes skipped over are zeroed. A position past
// the capacity marks the packet overflowed.
void PacketSetLength(PacketOut& packet, int position);
// 3 for a variable-length id, else 1.
int PacketHeaderSize(const PacketOut& packet);
// Writes a variable-length packet's length into bytes 1-2 (network order)
// and returns the packet's length; -1 when the packet cannot be sent (not
// started, overflowed, or a fixed-length packet whose length is not the
// table's; each logged).
int PacketFinish(PacketOut& packet);

// ---- the packet manager ----

class PacketManager {
public:
    static void startup();
    static void shutdown();
};
