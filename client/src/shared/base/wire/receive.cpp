#include "wire/receive.h"

#include "wire/clientsock.h"
#include "wire/packet.h"
#include "report/report.h"
#include "core/app.h"
#include "core/framedemand.h"
#include "core/serverwork.h"

#include <array>
#include <bit>
#include <cstring>

// The fast path is a chain of variable shifts, one instruction shorter each
// with BMI2; the loader picks the build the processor runs (not under the
// thread sanitizer, whose instrumented resolver would run before it starts).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__BMI2__) && !defined(__SANITIZE_THREAD__)
#define KS_DECODE_TARGETS __attribute__((target_clones("bmi2", "default")))
#else
#define KS_DECODE_TARGETS
#endif

constexpr HuffmanCode HuffmanCodeTable[kHuffmanSymbols] = {
    { 2, 0x000}, { 5, 0x01F}, { 6, 0x022}, { 7, 0x034}, // 0x00
    { 7, 0x075}, { 6, 0x028}, { 6, 0x03B}, { 7, 0x032}, // 0x04
    { 8, 0x0E0}, { 8, 0x062}, { 7, 0x056}, { 8, 0x079}, // 0x08
    { 9, 0x19D}, { 8, 0x097}, { 6, 0x02A}, { 7, 0x057}, // 0x0C
    { 8, 0x071}, { 8, 0x05B}, { 9, 0x1CC}, { 8, 0x0A7}, // 0x10
    { 7, 0x025}, { 7, 0x04F}, { 8, 0x066}, { 8, 0x07D}, // 0x14
    { 9, 0x191}, { 9, 0x1CE}, { 7, 0x03F}, { 9, 0x090}, // 0x18
    { 8, 0x059}, { 8, 0x07B}, { 8, 0x091}, { 8, 0x0C6}, // 0x1C
    { 6, 0x02D}, { 9, 0x186}, { 8, 0x06F}, { 9, 0x093}, // 0x20
    {10, 0x1CC}, { 8, 0x05A}, {10, 0x1AE}, {10, 0x1C0}, // 0x24
    { 9, 0x148}, { 9, 0x14A}, { 9, 0x082}, {10, 0x19F}, // 0x28
    { 9, 0x171}, { 9, 0x120}, { 9, 0x0E7}, {10, 0x1F3}, // 0x2C
    { 9, 0x14B}, { 9, 0x100}, { 9, 0x190}, { 6, 0x013}, // 0x30
    { 9, 0x161}, { 9, 0x125}, { 9, 0x133}, { 9, 0x195}, // 0x34
    { 9, 0x173}, { 9, 0x1CA}, { 9, 0x086}, { 9, 0x1E9}, // 0x38
    { 9, 0x0DB}, { 9, 0x1EC}, { 9, 0x08B}, { 9, 0x085}, // 0x3C
    { 5, 0x00A}, { 8, 0x096}, { 8, 0x09C}, { 9, 0x1C3}, // 0x40
    { 9, 0x19C}, { 9, 0x08F}, { 9, 0x18F}, { 9, 0x091}, // 0x44
    { 9, 0x087}, { 9, 0x0C6}, { 9, 0x177}, { 9, 0x089}, // 0x48
    { 9, 0x0D6}, { 9, 0x08C}, { 9, 0x1EE}, { 9, 0x1EB}, // 0x4C
    { 9, 0x084}, { 9, 0x164}, { 9, 0x175}, { 9, 0x1CD}, // 0x50
    { 8, 0x05E}, { 9, 0x088}, { 9, 0x12B}, { 9, 0x172}, // 0x54
    { 9, 0x10A}, { 9, 0x08D}, { 9, 0x13A}, { 9, 0x11C}, // 0x58
    {10, 0x1E1}, {10, 0x1E0}, { 9, 0x187}, {10, 0x1DC}, // 0x5C
    {10, 0x1DF}, { 7, 0x074}, { 9, 0x19F}, { 8, 0x08D}, // 0x60
    { 8, 0x0E4}, { 7, 0x079}, { 9, 0x0EA}, { 9, 0x0E1}, // 0x64
    { 8, 0x040}, { 7, 0x041}, { 9, 0x10B}, { 9, 0x0B0}, // 0x68
    { 8, 0x06A}, { 8, 0x0C1}, { 7, 0x071}, { 7, 0x078}, // 0x6C
    { 8, 0x0B1}, { 9, 0x14C}, { 7, 0x043}, { 8, 0x076}, // 0x70
    { 7, 0x066}, { 7, 0x04D}, { 9, 0x08A}, { 6, 0x02F}, // 0x74
    { 8, 0x0C9}, { 9, 0x0CE}, { 9, 0x149}, { 9, 0x160}, // 0x78
    {10, 0x1BA}, {10, 0x19E}, {10, 0x39F}, { 9, 0x0E5}, // 0x7C
    { 9, 0x194}, { 9, 0x184}, { 9, 0x126}, { 7, 0x030}, // 0x80
    { 8, 0x06C}, { 9, 0x121}, { 9, 0x1E8}, {10, 0x1C1}, // 0x84
    {10, 0x11D}, {10, 0x163}, {10, 0x385}, {10, 0x3DB}, // 0x88
    {10, 0x17D}, {10, 0x106}, {10, 0x397}, {10, 0x24E}, // 0x8C
    { 7, 0x02E}, { 8, 0x098}, {10, 0x33C}, {10, 0x32E}, // 0x90
    {10, 0x1E9}, { 9, 0x0BF}, {10, 0x3DF}, {10, 0x1DD}, // 0x94
    {10, 0x32D}, {10, 0x2ED}, {10, 0x30B}, {10, 0x107}, // 0x98
    {10, 0x2E8}, {10, 0x3DE}, {10, 0x125}, {10, 0x1E8}, // 0x9C
    { 9, 0x0E9}, {10, 0x1CD}, {10, 0x1B5}, { 9, 0x165}, // 0xA0
    {10, 0x232}, {10, 0x2E1}, {11, 0x3AE}, {11, 0x3C6}, // 0xA4
    {11, 0x3E2}, {10, 0x205}, {10, 0x29A}, {10, 0x248}, // 0xA8
    {10, 0x2CD}, {10, 0x23B}, {11, 0x3C5}, {10, 0x251}, // 0xAC
    {10, 0x2E9}, {10, 0x252}, { 9, 0x1EA}, {11, 0x3A0}, // 0xB0
    {11, 0x391}, {10, 0x23C}, {11, 0x392}, {11, 0x3D5}, // 0xB4
    {10, 0x233}, {10, 0x2CC}, {11, 0x390}, {10, 0x1BB}, // 0xB8
    {11, 0x3A1}, {11, 0x3C4}, {10, 0x211}, {10, 0x203}, // 0xBC
    { 9, 0x12A}, {10, 0x231}, {11, 0x3E0}, {10, 0x29B}, // 0xC0
    {11, 0x3D7}, {10, 0x202}, {11, 0x3AD}, {10, 0x213}, // 0xC4
    {10, 0x253}, {10, 0x32C}, {10, 0x23D}, {10, 0x23F}, // 0xC8
    {10, 0x32F}, {10, 0x11C}, {10, 0x384}, {10, 0x31C}, // 0xCC
    {10, 0x17C}, {10, 0x30A}, {10, 0x2E0}, {10, 0x276}, // 0xD0
    {10, 0x250}, {11, 0x3E3}, {10, 0x396}, {10, 0x18F}, // 0xD4
    {10, 0x204}, {10, 0x206}, {10, 0x230}, {10, 0x265}, // 0xD8
    {10, 0x212}, {10, 0x23E}, {11, 0x3AC}, {11, 0x393}, // 0xDC
    {11, 0x3E1}, {10, 0x1DE}, {11, 0x3D6}, {10, 0x31D}, // 0xE0
    {11, 0x3E5}, {11, 0x3E4}, {10, 0x207}, {11, 0x3C7}, // 0xE4
    {10, 0x277}, {11, 0x3D4}, { 8, 0x0C0}, {10, 0x162}, // 0xE8
    {10, 0x3DA}, {10, 0x124}, {10, 0x1B4}, {10, 0x264}, // 0xEC
    {10, 0x33D}, {10, 0x1D1}, {10, 0x1AF}, {10, 0x39E}, // 0xF0
    {10, 0x24F}, {11, 0x373}, {10, 0x249}, {11, 0x372}, // 0xF4
    { 9, 0x167}, {10, 0x210}, {10, 0x23A}, {10, 0x1B8}, // 0xF8
    {11, 0x3AF}, {10, 0x18E}, {10, 0x2EC}, { 7, 0x062}, // 0xFC
    { 4, 0x00D}, // 0x100
};

namespace {

// Decode table over the next 11 bits: the symbol (bits 0-8) and the length
// of its code (bits 12-15). The code is a complete prefix code, so every
// 11-bit pattern starts with exactly one code.
struct DecodeTable {
    uint16_t entry[1 << kHuffmanMaxBits];
};

constexpr DecodeTable BuildDecodeTable()
{
    DecodeTable t{};
    for (int s = 0; s < kHuffmanSymbols; ++s) {
        const int bits = HuffmanCodeTable[s].bits;
        const int first = HuffmanCodeTable[s].code << (kHuffmanMaxBits - bits);
        for (int i = 0; i < (1 << (kHuffmanMaxBits - bits)); ++i)
            t.entry[first + i] = static_cast<uint16_t>(s | bits << 12);
    }
    return t;
}

constexpr DecodeTable kDecode = BuildDecodeTable();

// Over the next 12 bits: the whole byte codes they begin with, up to six.
// Byte 0 holds the bits they take (so the window shifts by the entry
// itself), bytes 1-6 the bytes, bits 56-58 their count; bit 59 marks an
// end-of-packet code (alone, its bits in byte 0, count 0). Bytes stop before
// an end-of-packet code, so an entry takes at most 12 bits, and an end code
// with the rest of its byte at most 11. The table (32 KiB) stays in the
// first-level cache; wider ones decode slower here.
constexpr int kMultiBits = 12;
constexpr int kMultiMaxBytes = 6;
constexpr uint64_t kMultiEnd = uint64_t{1} << 59;

struct MultiTable {
    uint64_t entry[1 << kMultiBits];
};

constexpr MultiTable BuildMultiTable(const DecodeTable& single)
{
    static_assert(kMultiBits >= kHuffmanMaxBits);
    MultiTable t{};
    for (uint32_t p = 0; p < (1u << kMultiBits); ++p) {
        uint64_t bytes = 0;
        uint32_t used = 0, count = 0;
        while (count < kMultiMaxBytes) {
            // The next code, from the bits not used yet (zero-filled past the window).
            const uint32_t rest = (p << used) & ((1u << kMultiBits) - 1);
            const uint16_t e = single.entry[rest >> (kMultiBits - kHuffmanMaxBits)];
            const uint32_t sym = e & 0x1FF, len = e >> 12;
            if (used + len > kMultiBits)
                break;
            if (sym == kHuffmanEndOfPacket) {
                if (count == 0) {
                    used = len;
                    bytes = kMultiEnd;
                }
                break;
            }
            bytes |= static_cast<uint64_t>(sym) << (8 * count + 8);
            used += len;
            ++count;
        }
        t.entry[p] = bytes | used | static_cast<uint64_t>(count) << 56;
    }
    return t;
}

constexpr MultiTable kMulti = BuildMultiTable(kDecode);

PacketHandler g_handlers[256] = {};

constexpr uint8_t kGroupMarker = 0x33;

} // namespace

KS_DECODE_TARGETS HuffmanDecodeResult HuffmanDecode(const uint8_t* in, size_t inLength, size_t bitPos, uint8_t* out,
                                                    size_t outCapacity)
{
    const size_t totalBits = inLength * 8;
    size_t pos = bitPos < totalBits ? bitPos : totalBits;
    size_t n = 0;

    // Fast path: a 64-bit window refilled eight bytes at a time, then four
    // lookups of up to six bytes each, every one stored as eight bytes.
    // Bits below the valid ones already hold the stream's next bits, so a
    // refill that ORs them again is exact.
    constexpr size_t kRoom = 3 * kMultiMaxBytes + 8; // output the four lookups may touch
    size_t next = pos >> 3;
    if (next + 8 <= inLength && n + kRoom <= outCapacity) {
        uint64_t window = 0; // valid bits from the top
        int bits = 0;
        auto refill = [&] {
            uint64_t word;
            std::memcpy(&word, in + next, sizeof word);
            if constexpr (std::endian::native == std::endian::little)
                word = __builtin_bswap64(word);
            window |= word >> bits;
            next += static_cast<size_t>((63 - bits) >> 3);
            bits |= 56;
        };
        refill();
        const int skip = static_cast<int>(pos & 7);
        window <<= skip;
        bits -= skip;
        for (;;) {
            for (int step = 0; step < 4; ++step) { // at most 4 x 12 of the 56 bits
                const uint64_t e = kMulti.entry[window >> (64 - kMultiBits)];
                window <<= e & 63;
                bits -= static_cast<int>(e & 63);
                if (e & kMultiEnd) [[unlikely]] {
                    const int align = bits & 7; // the rest of the byte carries nothing
                    window <<= align;
                    bits -= align;
                }
                const uint64_t bytes = e >> 8;
                if constexpr (std::endian::native == std::endian::little) {
                    std::memcpy(out + n, &bytes, sizeof bytes);
                } else {
                    for (int k = 0; k < kMultiMaxBytes; ++k)
                        out[n + k] = static_cast<uint8_t>(bytes >> (8 * k));
                }
                n += (e >> 56) & 7;
            }
            if (next + 8 > inLength || n + kRoom > outCapacity)
                break;
            refill();
        }
        pos = (next << 3) - static_cast<size_t>(bits);
    }

    // The last bytes one code at a time, padded with zero bits; a code
    // longer than what is left is not complete yet.
    while (n < outCapacity && pos < totalBits) {
        uint32_t window = 0;
        const size_t byte = pos >> 3;
        for (size_t k = 0; k < 3; ++k)
            if (byte + k < inLength)
                window |= static_cast<uint32_t>(in[byte + k]) << (16 - 8 * k);
        const uint16_t e = kDecode.entry[(window >> (24 - kHuffmanMaxBits - (pos & 7))) & ((1u << kHuffmanMaxBits) - 1)];
        const unsigned len = e >> 12;
        if (pos + len > totalBits)
            break;
        pos += len;
        const unsigned sym = e & 0x1FF;
        if (sym == kHuffmanEndOfPacket) {
            pos = (pos + 7) & ~static_cast<size_t>(7);
            continue;
        }
        out[n++] = static_cast<uint8_t>(sym);
    }
    return HuffmanDecodeResult{pos, n};
}

PacketHandler RegisterPacketHandler(uint8_t id, PacketHandler handler)
{
    PacketHandler old = g_handlers[id];
    g_handlers[id] = handler;
    return old;
}

PacketHandler GetPacketHandler(uint8_t id) { return g_handlers[id]; }

bool PacketPassesBackgroundFilter(uint8_t id)
{
    switch (id) {
    case 0x0E: case 0x1B: case 0x33: case 0x35: case 0x73: case 0x8C:
    case 0xA9: case 0xBD: case 0xBE: case 0xBF: case 0xC3:
        return true;
    default:
        return false;
    }
}

// ---- the receive path of CClientSock ----

void CClientSock::ProcessInput()
{
    Guard guard(this);
    // Bounded: every round has to make progress.
    for (int round = 0; round < 64; ++round) {
        m_cutGame = m_gameConnection ? 1 : 0;
        bool decodeFull = false;
        if (m_cutGame) {
            const HuffmanDecodeResult r =
                HuffmanDecode(m_recvBuf, static_cast<size_t>(m_recvCount), static_cast<size_t>(m_bitPos),
                              m_decoded + m_decodedCount, static_cast<size_t>(kBufferSize - m_decodedCount));
            m_decodedCount += static_cast<int>(r.produced);
            const int whole = static_cast<int>(r.bitPos >> 3);
            std::memmove(m_recvBuf, m_recvBuf + whole, static_cast<size_t>(m_recvCount - whole));
            m_recvCount -= whole;
            m_bitPos = static_cast<int>(r.bitPos & 7);
            decodeFull = m_decodedCount == kBufferSize;
        }
        const int before = PacketCount();
        const int wasGame = m_cutGame;
        CutPackets(guard);
        if (guard.destroyed() || m_lettingGo)
            return; // deleted, or handed over to close
        if (m_sock == os::kNoSocket && m_cutSock != os::kNoSocket)
            return; // closed by a handler or by a protocol error
        const bool flipped = (m_gameConnection ? 1 : 0) != wasGame;
        const bool consumed = PacketCount() < before;
        if (flipped ? m_recvCount == 0 : !(decodeFull && consumed && m_recvCount > 0))
            return;
    }
}

bool CClientSock::CutStopped() const
{
    return (m_cutSock != os::kNoSocket && m_sock == os::kNoSocket) || (m_gameConnection ? 1 : 0) != m_cutGame ||
           m_connects != m_cutConnects || m_lettingGo;
}

void CClientSock::ProtocolError(const char* why, unsigned id, int length)
{
    KSReport::error("CClientSock::ProcessInput: %s (packet 0x%02X, length %d); closing the connection.\n", why, id,
                    length);
    Close();
    m_recvCount = 0;
    m_decodedCount = 0;
    m_bitPos = 0;
    m_cutStart = 0;
    m_group.m_grouping = 0;
    m_group.m_groupedBytes = 0;
    m_group.m_queue.clear();
}

void CClientSock::CutPackets(Guard& guard)
{
    m_cutting = true;
    m_cutStart = 0;
    m_cutSock = m_sock;
    m_cutConnects = m_connects;
    // The group cannot grow any further: dispatch it now. Then the cut goes
    // on, unless a handler closed or replaced the connection (the caller
    // learns from guard whether it was deleted).
    auto flushEarly = [&] {
        m_group.m_grouping = 0;
        FlushGroup();
        return !guard.destroyed() && !CutStopped();
    };
    for (;;) {
        uint8_t* buf = PacketBuffer();
        const int count = PacketCount();
        const int grouped = m_group.m_groupedBytes;
        const int avail = count - m_cutStart;
        // Waiting for more bytes: a full buffer gets no more while a group
        // holds its front, so the group goes out as it is.
        const bool full = grouped > 0 && m_cutStart == 0 && count == kBufferSize;
        if (avail <= grouped + 1) {
            // a one-byte packet last in the buffer waits for more
            if (full && flushEarly())
                continue;
            if (guard.destroyed())
                return;
            break;
        }
        const uint8_t* p = buf + m_cutStart + grouped;
        const unsigned id = p[0];
        if (!PacketIdKnown(id)) {
            ProtocolError("packet id beyond the length table", id, 0);
            m_cutting = false;
            return;
        }
        int length = PacketLengthTable[id].length;
        const bool variable = length == kPacketVariable;
        if (variable) {
            if (avail - grouped < 3) {
                if (full && flushEarly())
                    continue;
                if (guard.destroyed())
                    return;
                break;
            }
            length = p[1] << 8 | p[2];
            if (length < 3) {
                ProtocolError("variable length shorter than its header", id, length);
                m_cutting = false;
                return;
            }
        }
        if (grouped + length > kBufferSize) {
            if (flushEarly())
                continue;
            if (guard.destroyed())
                return;
            break;
        }
        if (avail < grouped + length)
            break; // incomplete
        ReceivedPacket packet = MakeReceivedPacket(p, length);
        const bool grouping = m_group.m_grouping != 0;
        Dispatch(packet);
        if (guard.destroyed())
            return;
        if (!grouping)
            m_cutStart += length;
        if (CutStopped())
            break;
    }
    m_cutting = false;
    uint8_t* buf = PacketBuffer();
    int& count = PacketCount();
    if (m_cutStart > count)
        m_cutStart = count; // the buffer was emptied under the cut
    if (m_cutStart > 0) {
        std::memmove(buf, buf + m_cutStart, static_cast<size_t>(count - m_cutStart));
        count -= m_cutStart;
    }
    m_cutStart = 0;
}

void CClientSock::FlushGroup()
{
    Guard guard(this);
    uint8_t* buf = PacketBuffer();
    const size_t n = m_group.m_queue.size();
    for (size_t i = 0; i < n; ++i) {
        const GroupedPackets::Entry e = m_group.m_queue[i];
        ReceivedPacket packet = MakeReceivedPacket(buf + m_cutStart + e.offset, e.length);
        Dispatch(packet);
        if (guard.destroyed())
            return;
        if (CutStopped())
            break;
    }
    m_group.m_queue.clear();
    m_cutStart += m_group.m_groupedBytes;
    m_group.m_groupedBytes = 0;
}

void CClientSock::Dispatch(ReceivedPacket& packet)
{
    const uint8_t id = packet.id();
    if (m_group.m_grouping && m_cutting) {
        if (id != kGroupMarker) {
            m_group.Queue(packet.length);
        } else if (packet.length >= 2 && packet.data[1] == 0) {
            m_group.m_grouping = 0;
            m_group.m_groupedBytes += 2;
            FlushGroup();
        } else {
            // A second start marker inside a group vanishes.
            uint8_t* buf = PacketBuffer();
            int& count = PacketCount();
            const int at = m_cutStart + m_group.m_groupedBytes;
            std::memmove(buf + at, buf + at + 2, static_cast<size_t>(count - at - 2));
            count -= 2;
        }
        return;
    }

    CApp::currentConnection = FindConnectionRecord(this);
    if (this != CApp::pClientSock && m_gameConnection && !PacketPassesBackgroundFilter(id))
        return;
    if (id == kGroupMarker) {
        if (packet.length >= 2 && packet.data[1] != 0)
            m_group.m_grouping = 1;
        return;
    }
    if (id == 0x69 || id == 0x6A || id == 0x73)
        return;
    const PacketHandler handler = g_handlers[id];
    if (!handler) {
        KSReport::trace("CClientSock::Dispatch: no handler for packet 0x%02X; %d bytes dropped.\n", id,
                        packet.length);
        return;
    }
    const int length = packet.length;
    FrameDemand::AskFrame(); // what it changes shows in the next frame
    {
        // The windows the handler opens are the server's, held to their
        // bounds as it returns.
        const ServerWork work;
        handler(packet); // may delete this object: touch nothing of it below
    }
    if (packet.bad)
        KSReport::warning("CClientSock::Dispatch: packet 0x%02X of %d bytes is malformed; dropped.\n", id, length);
}
