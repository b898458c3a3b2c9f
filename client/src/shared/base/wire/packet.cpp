/*
 * Holds the length table of the packet ids and uses it to read received packets and to build
 * outgoing ones. A reader goes through bodyRead or PacketRemaining, which keep it inside the body;
 * a failure sets the packet's bad flag, which stays set, so a handler can read all its fields and
 * test once. A builder calls PacketStart, then the put functions, then PacketFinish. A write that
 * fails sets an overflow flag that lasts until the next start, and PacketFinish then refuses the
 * packet.
 */
#include "wire/packet.h"

#include "report/report.h"

#include <cstring>

namespace {

// A short marker that keeps the table in columns. Real lengths are at least 1, so it cannot be
// mistaken for one; MakeTable turns it into kPacketVariable.
constexpr int V = -1;

// Packet lengths by id, id byte included; V = variable length.
constexpr int kLengths[kPacketIdCount] = {
     104,    5,    7,    V,    2,    5,    5,    7,   14,    5, // 0x00
      11,  266,    V,    3,    V,   61,  215,    V,    V,   10, // 0x0A
       6,    9,    1,    V,    V,    V,    V,   37,    V,    5, // 0x14
       4,    8,   19,    8,    3,   26,    7,   20,    5,    2, // 0x1E
       5,    1,    5,    2,    2,   17,   15,   10,    5,    1, // 0x28
       2,    2,   10,  653,    V,    8,    7,    9,    V,    V, // 0x32
       V,    2,   37,    V,  201,    V,    V,  553,  713,    5, // 0x3C
       V,   11,   73,   93,    5,    9,    V,    V,    6,    2, // 0x46
       V,    V,    V,    2,   12,    1,   11,  110,  106,    V, // 0x50
       V,    4,    2,   73,    V,   49,    5,    9,   15,   13, // 0x5A
       1,    4,    V,   21,    V,    V,    3,    9,   19,    3, // 0x64
      14,    V,   28,    V,    5,    2,    V,   35,   16,   17, // 0x6E
       V,    9,    V,    2,    V,   13,    2,    V,   62,    V, // 0x78
       2,   39,   69,    2,    V,    V,   66,    V,    V,    V, // 0x82
      11,    V,    V,    V,   19,   65,    V,   99,    V,    9, // 0x8C
       V,    2,    V,   26,    V,  258,  309,   51,    V,    V, // 0x96
       3,    9,    9,    9,  149,    V,    V,    4,    V,    V, // 0xA0
       5,    V,    V,    V,    V,   13,    V,    V,    V,    V, // 0xAA
       V,   64,    9,    V,    V,    3,    6,    9,    3,    V, // 0xB4
       V,    V,   36,    V,    V,    V,    6,  203,    1, // 0xBE
};

// Row i describes id i, so the table is indexed directly by id. A new id must go in at its own
// position, together with a change of kPacketIdCount.
constexpr std::array<PacketLengthEntry, kPacketIdCount> MakeTable()
{
    std::array<PacketLengthEntry, kPacketIdCount> t{};
    for (int i = 0; i < kPacketIdCount; ++i)
        t[i] = PacketLengthEntry{static_cast<uint32_t>(i),
                                 kLengths[i] == V ? kPacketVariable : static_cast<int16_t>(kLengths[i]), 0};
    return t;
}

// What a pointer read past the end of a packet sees.
const uint8_t kZeros[kMaxPacketLength + 1] = {};

// Read by startup and shutdown alone, so that a repeated call does nothing; packet functions work
// without it.
bool g_packetManagerStarted = false;

// The buffer index of a read of size bytes at body offset *offset, which
// advances; -1 (and the packet marked bad) when the bytes are not there.
int bodyRead(ReceivedPacket& packet, int* offset, int size)
{
    const int at = *offset;
    // The size is subtracted from the body length rather than added to the offset, so a huge
    // offset cannot overflow the test. With a 5-byte body, a 4-byte read at offset 3 fails, since
    // 3 > 1, and moves the offset to 7; the reads after it then fail too instead of picking up the
    // leftover bytes.
    if (at < 0 || size < 0 || at > packet.bodyLength() - size) {
        *offset = at >= 0 && size >= 0 && at <= kMaxPacketLength ? at + size : kMaxPacketLength + 1;
        packet.bad = true;
        return -1;
    }
    *offset = at + size;
    return packet.headerSize + at;
}

} // namespace

// constinit makes the compiler build the table, so it is already filled when static initializers
// in other files run.
constinit const std::array<PacketLengthEntry, kPacketIdCount> PacketLengthTable = MakeTable();

// ---- received packets ----

ReceivedPacket MakeReceivedPacket(const uint8_t* data, int length)
{
    ReceivedPacket p;
    p.data = data;
    p.length = data && length > 0 ? length : 0;
    // The first byte is read only when there is one. Null data or a length of 0 or less gives an
    // empty packet with header size 1, which the next test marks bad, as it does a variable-length
    // id with fewer than 3 bytes. The length is taken from the caller and not compared with the
    // table.
    p.headerSize = p.length > 0 && PacketIdVariable(data[0]) ? 3 : 1;
    if (p.length < p.headerSize)
        p.bad = true;
    return p;
}

bool PacketGetByte(ReceivedPacket& packet, int* offset, uint8_t* out)
{
    const int at = bodyRead(packet, offset, 1);
    *out = at < 0 ? 0 : packet.data[at];
    return at >= 0;
}

bool PacketGetShort(ReceivedPacket& packet, int* offset, uint16_t* out)
{
    const int at = bodyRead(packet, offset, 2);
    *out = at < 0 ? 0 : static_cast<uint16_t>(packet.data[at] << 8 | packet.data[at + 1]);
    return at >= 0;
}

bool PacketGetLong(ReceivedPacket& packet, int* offset, uint32_t* out)
{
    // The casts matter: a byte is promoted to int, and one of 0x80 or more shifted left by 24
    // would not fit a signed int.
    const int at = bodyRead(packet, offset, 4);
    *out = at < 0 ? 0
                  : static_cast<uint32_t>(packet.data[at]) << 24 | static_cast<uint32_t>(packet.data[at + 1]) << 16 |
                        static_cast<uint32_t>(packet.data[at + 2]) << 8 | packet.data[at + 3];
    return at >= 0;
}

int PacketGetPointer(ReceivedPacket& packet, int* offset, const uint8_t** out, int length)
{
    const int at = bodyRead(packet, offset, length);
    // The zero block is longer than the longest packet, so a caller may still read a field of up
    // to that length through the pointer. A length of 0 also returns 0 on success, so failure is
    // told by the bad flag.
    if (at < 0) {
        *out = kZeros;
        return 0;
    }
    *out = packet.data + at;
    return length;
}

int PacketRemaining(const ReceivedPacket& packet, int offset)
{
    const int body = packet.bodyLength();
    return offset >= 0 && offset < body ? body - offset : 0;
}

// Moves the read offset past a text field: a NUL-ended field by the bytes
// read (its NUL included), a fixed one by its width; a bad field parks the
// offset past any packet.
static void advanceTextOffset(ReceivedPacket& packet, int* offset, int at, int fieldLength, int readToNul)
{
    // A fixed field advances by its full width even when its text is shorter: "Bob" in a 16-byte
    // field moves the offset by 16, to where the next field starts.
    if (fieldLength == kTextToNul)
        *offset = at + readToNul;
    else if (fieldLength >= 0 && at >= 0 && at <= kMaxPacketLength)
        *offset = at + fieldLength;
    else
        *offset = kMaxPacketLength + 1;
    if (at < 0)
        packet.bad = true;
}

int PacketGetText(ReceivedPacket& packet, int* offset, int fieldLength, char* out, int outSize)
{
    const int at = *offset;
    const int left = PacketRemaining(packet, at);
    int field; // bytes of the field present in the packet
    if (fieldLength == kTextToNul) {
        // Running out of packet is a valid end here: with nothing left the text is empty and the
        // packet is not marked bad.
        field = left;
    } else if (fieldLength < 0) {
        packet.bad = true;
        field = 0;
    } else {
        field = fieldLength <= left ? fieldLength : left;
        if (fieldLength > left)
            packet.bad = true;
    }
    // An offset outside the body is not added to the pointer; field is 0 in that case, so src is
    // not read.
    const uint8_t* src = packet.data + packet.headerSize + (left > 0 ? at : 0);
    int n = 0; // text bytes before the NUL
    // Counts the whole text, even what out cannot hold, because the offset has to pass all of it.
    // "Hello" and its NUL read into 4 bytes copies "Hel", returns 3 and advances by 6.
    while (n < field && src[n] != 0)
        ++n;
    int copied = 0;
    if (out && outSize > 0) {
        copied = n < outSize - 1 ? n : outSize - 1;
        std::memcpy(out, src, static_cast<size_t>(copied));
        out[copied] = 0;
    }
    advanceTextOffset(packet, offset, at, fieldLength, n + (n < field ? 1 : 0));
    return copied;
}

int PacketGetUnicodeText(ReceivedPacket& packet, int* offset, int fieldLength, uint16_t* out, int outSize,
                         bool littleEndian)
{
    const int at = *offset;
    const int left = PacketRemaining(packet, at);
    int field;
    if (fieldLength == kTextToNul) {
        // Rounded down to whole 16-bit units. With 5 bytes left and no 0 unit, two units are read
        // and the odd byte stays unread.
        field = left & ~1;
    } else if (fieldLength < 0 || (fieldLength & 1)) {
        // An odd width yields no text, but the offset still moves by that width.
        packet.bad = true;
        field = 0;
    } else {
        field = fieldLength <= left ? fieldLength : (left & ~1);
        if (fieldLength > left)
            packet.bad = true;
    }
    const uint8_t* src = packet.data + packet.headerSize + (left > 0 ? at : 0);
    int units = 0; // units before the 0 unit
    while (units * 2 < field) {
        // The bytes 41 00 give 0x0041 in little-endian order and 0x4100 in big-endian order.
        const uint16_t u = littleEndian ? static_cast<uint16_t>(src[units * 2] | src[units * 2 + 1] << 8)
                                        : static_cast<uint16_t>(src[units * 2] << 8 | src[units * 2 + 1]);
        if (u == 0)
            break;
        // Keeps the last place for the terminator. Counting goes on when out is full or null,
        // since the advance below depends on the full text. outSize is in units, fieldLength in
        // bytes.
        if (out && units < outSize - 1)
            out[units] = u;
        ++units;
    }
    int copied = 0;
    if (out && outSize > 0) {
        copied = units < outSize - 1 ? units : outSize - 1;
        out[copied] = 0;
    }
    advanceTextOffset(packet, offset, at, fieldLength, units * 2 + (units * 2 < field ? 2 : 0));
    return copied;
}

int PacketClampCount(const ReceivedPacket& packet, int offset, int count, int recordSize)
{
    if (count <= 0)
        return 0;
    // Without a positive record size there is nothing to divide by, so the count comes back uncut.
    if (recordSize <= 0)
        return count;
    // Whole records only: 10 announced records of 12 bytes with 50 bytes left give 4. The packet
    // is not marked bad, so a handler goes on with those that are there.
    const int fits = PacketRemaining(packet, offset) / recordSize;
    if (count <= fits)
        return count;
    KSReport::warning("PacketClampCount: packet 0x%02X announces %d records of %d bytes but holds %d.\n",
                      packet.id(), count, recordSize, fits);
    return fits;
}

// ---- packets under construction ----

PacketOut::PacketOut(uint8_t* storage, int capacity) : m_data(storage), m_capacity(0)
{
    // Null storage or a capacity below 1 leaves the capacity at 0, and start then fails before it
    // writes to the storage. The upper limit is what the 16-bit length field can express.
    if (storage && capacity > 0)
        m_capacity = capacity > kMaxPacketLength ? kMaxPacketLength : capacity;
}

int PacketOut::start(uint8_t id)
{
    // Resets all state, so one PacketOut can be used for packet after packet, even after an
    // overflow.
    m_started = true;
    m_overflow = false;
    m_length = 0;
    if (m_capacity < 1) {
        m_overflow = true;
        return 0;
    }
    m_data[0] = id;
    m_length = 1;
    // The id is stored before this test so that the refusal logged by finish can name it.
    if (!PacketIdKnown(id)) {
        m_overflow = true;
        return m_length;
    }
    if (PacketIdVariable(id)) {
        if (m_capacity < 3) {
            m_overflow = true;
            return m_length;
        }
        // A provisional length of 3, the header alone; finish writes the real one.
        m_data[1] = 0;
        m_data[2] = 3;
        m_length = 3;
    }
    return m_length;
}

int PacketOut::put(const void* bytes, int length)
{
    // Once the flag is set, smaller writes that would fit are refused too, so no packet goes out
    // with a field missing from its middle. Null bytes are accepted with length 0, which is how
    // PacketPutField writes an empty text.
    if (!m_started || m_overflow || length < 0 || length > m_capacity - m_length || (!bytes && length > 0)) {
        m_overflow = true;
        return m_length;
    }
    if (length > 0)
        std::memcpy(m_data + m_length, bytes, static_cast<size_t>(length));
    m_length += length;
    return m_length;
}

void PacketOut::setLength(int position)
{
    if (!m_started || position < 0 || position > m_capacity) {
        m_overflow = true;
        return;
    }
    // The storage may be uninitialized, as in PacketBuf, and skipped bytes would otherwise be sent
    // with whatever it held. Moving back only shortens the packet.
    if (position > m_length)
        std::memset(m_data + m_length, 0, static_cast<size_t>(position - m_length));
    m_length = position;
}

int PacketOut::headerSize() const { return m_started && m_capacity > 0 && PacketIdVariable(m_data[0]) ? 3 : 1; }

int PacketOut::finish()
{
    if (!m_started || m_capacity < 1) {
        KSReport::error("PacketFinish: a packet was sent without PacketStart; refused.\n");
        return -1;
    }
    const uint8_t id = m_data[0];
    // An id without a row was flagged by start and leaves here, before it could index the table.
    if (m_overflow) {
        KSReport::error("PacketFinish: packet 0x%02X does not fit its %d-byte buffer or has no length; refused.\n",
                        id, m_capacity);
        return -1;
    }
    // A length of 300 is 0x012C and is stored as 01 2C. A fixed-length packet must match its row
    // exactly: id 0x01 has length 5, so its body must be 4 bytes, as one PacketPutLong writes.
    if (PacketIdVariable(id)) {
        m_data[1] = static_cast<uint8_t>(m_length >> 8);
        m_data[2] = static_cast<uint8_t>(m_length);
    } else if (m_length != PacketLengthTable[id].length) {
        KSReport::error("PacketFinish: packet 0x%02X has %d bytes, its length is %d; refused.\n", id, m_length,
                        PacketLengthTable[id].length);
        return -1;
    }
    return m_length;
}

int PacketStart(PacketOut& packet, uint8_t id) { return packet.start(id); }

int PacketPutByte(PacketOut& packet, uint8_t value) { return packet.put(&value, 1); }

int PacketPutShort(PacketOut& packet, uint16_t value)
{
    // Split by shifts, so the order on the wire does not depend on the host's byte order.
    const uint8_t b[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    return packet.put(b, 2);
}

int PacketPutLong(PacketOut& packet, uint32_t value)
{
    const uint8_t b[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                          static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    return packet.put(b, 4);
}

int PacketPutBytes(PacketOut& packet, const void* source, int length) { return packet.put(source, length); }

int PacketGetLength(const PacketOut& packet) { return packet.length(); }

void PacketSetLength(PacketOut& packet, int position) { packet.setLength(position); }

int PacketHeaderSize(const PacketOut& packet) { return packet.headerSize(); }

int PacketFinish(PacketOut& packet) { return packet.finish(); }

// ---- the packet manager ----

void PacketManager::startup()
{
    if (g_packetManagerStarted)
        return;
    g_packetManagerStarted = true;
    KSReport::message("PacketManager::startup: begin.\n");
}

void PacketManager::shutdown()
{
    if (!g_packetManagerStarted)
        return;
    g_packetManagerStarted = false;
    KSReport::message("PacketManager::shutdown: begin.\n");
}

void PacketPutField(PacketOut& packet, const char* text, int width)
{
    // Taken before the text is written, because the field's end is counted from its start and not
    // from the end of the text.
    const int start = PacketGetLength(packet);
    int n = 0;
    if (text)
        while (n < width && text[n])
            ++n;
    // A text that fills the width is written without a NUL, so the reader has to know the width.
    // "Bob" in a field of 8 writes 3 bytes and the next call adds 5 zeros.
    PacketPutBytes(packet, text, n);
    PacketSetLength(packet, start + width); // zero-pads the field
}

bool PacketDropped(const ReceivedPacket& packet, const char* handler)
{
    // Meant to be asked after the last field is read, since each read can still mark the packet
    // bad. True tells the handler to return.
    if (!PacketIsBad(packet))
        return false;
    KSReport::warning("%s: packet 0x%02X of %d bytes is shorter than its fields; dropped.\n", handler, packet.id(),
                      packet.length);
    return true;
}
