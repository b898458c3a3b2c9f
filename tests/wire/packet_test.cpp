/*
 * Checks the packet length table, the builder that writes outgoing packets and the reader that
 * takes received ones apart. A builder is started with an id, filled by put calls and finished,
 * which stores or checks the length and returns it, or -1 on refusal. A reader moves a caller-held
 * offset that counts from the end of the header; a read that does not fit marks the packet bad,
 * and handlers can ask about that once at the end. The last test checks the support class that
 * composes server packets.
 */
#include "wire/packet.h"

#include "support/net_app.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

ReceivedPacket Wrap(const Bytes& b) { return MakeReceivedPacket(b.data(), static_cast<int>(b.size())); }

TEST(PacketLengthTableTest, RowsFollowTheirIds)
{
    struct Row {
        int id;
        int length;
    };
    // Spot checks across the table, including its first and last rows.
    const Row rows[] = {{0x00, 104}, {0x02, 7},   {0x03, kPacketVariable}, {0x0B, 266}, {0x16, 1},
                        {0x1A, kPacketVariable},  {0x33, 2},   {0x35, 653}, {0x42, kPacketVariable},
                        {0x43, 553}, {0x44, 713}, {0x55, 1},   {0x80, 62},  {0x8C, 11},  {0x91, 65},  {0x9B, 258},
                        {0xA4, 149}, {0xBF, kPacketVariable},  {0xC5, 203}, {0xC6, 1}};
    // The table is indexed directly by packet id, so each row must carry its own index as id. One
    // row too many or too few would shift the later ones.
    for (const Row& r : rows) {
        EXPECT_EQ(PacketLengthTable[r.id].id, static_cast<uint32_t>(r.id)) << std::hex << r.id;
        EXPECT_EQ(PacketLengthTable[r.id].length, r.length) << std::hex << r.id;
    }
    EXPECT_TRUE(PacketIdVariable(0xBF));
    EXPECT_FALSE(PacketIdVariable(0xC6));
    // The last row is 0xC6, which makes 0xC7 the first id outside the table.
    EXPECT_FALSE(PacketIdKnown(0xC7));
}

TEST(PacketBuildTest, VariablePacketStartsWithItsHeaderAndGetsItsLength)
{
    PacketBuf<16> p;
    // Put and start calls return the write position. A variable packet begins at 3: one id byte
    // and two bytes for the length.
    EXPECT_EQ(PacketStart(p, 0xBF), 3);
    EXPECT_EQ(PacketHeaderSize(p), 3);
    ASSERT_EQ(PacketFinish(p), 3);
    EXPECT_EQ(Bytes(p.data(), p.data() + 3), (Bytes{0xBF, 0x00, 0x03}));

    // Starting again on the same buffer discards the earlier content and position.
    PacketStart(p, 0xBF);
    PacketPutShort(p, 0x1234);
    PacketPutLong(p, 0xA1B2C3D4);
    EXPECT_EQ(PacketPutByte(p, 7), 10);
    ASSERT_EQ(PacketFinish(p), 10);
    // The length counts the header as well: 3 + 2 + 4 + 1 = 10, stored high byte first as 0x00
    // 0x0A.
    EXPECT_EQ(Bytes(p.data(), p.data() + 10), (Bytes{0xBF, 0x00, 0x0A, 0x12, 0x34, 0xA1, 0xB2, 0xC3, 0xD4, 7}));
}

TEST(PacketBuildTest, FixedPacketsGoOutWithExactlyTheirTableLength)
{
    PacketBuf<64> a;
    EXPECT_EQ(PacketStart(a, 0x06), 1);
    EXPECT_EQ(PacketHeaderSize(a), 1);
    PacketPutLong(a, 0x40000001);
    EXPECT_EQ(PacketFinish(a), 5);

    // A second fixed packet built right after keeps its own length.
    PacketBuf<64> b;
    PacketStart(b, 0x02);
    PacketPutByte(b, 1);
    PacketPutByte(b, 2);
    PacketPutLong(b, 3);
    EXPECT_EQ(PacketFinish(b), 7);
    // Finishing is repeatable and depends on the builder's own state, so building b has not
    // disturbed a.
    EXPECT_EQ(PacketFinish(a), 5);

    // One byte short or long of the table's length is refused.
    kstest::ReportCapture reports;
    PacketBuf<64> c;
    PacketStart(c, 0x06);
    PacketPutShort(c, 1);
    EXPECT_EQ(PacketFinish(c), -1);
    // A refused builder still accepts data: the 3 bytes present plus these 3 make the 6 that the
    // log sets against 5.
    PacketPutBytes(c, "\0\0\0", 3);
    EXPECT_EQ(PacketFinish(c), -1);
    EXPECT_TRUE(reports.contains("packet 0x06 has 6 bytes, its length is 5"));
}

TEST(PacketBuildTest, WritesPastTheCapacityAreRefused)
{
    kstest::ReportCapture reports;
    PacketBuf<5> small;
    PacketStart(small, 0xBF);
    PacketPutShort(small, 1);
    // Three header bytes and a short fill the 5 bytes exactly. A full buffer is not an overflow;
    // the flag is set by the first write that does not fit.
    EXPECT_FALSE(small.overflowed());
    EXPECT_EQ(PacketPutByte(small, 1), 5); // nothing written, position kept
    EXPECT_TRUE(small.overflowed());
    EXPECT_EQ(PacketFinish(small), -1);

    // The largest packet is 65,535 bytes: a builder cannot pass it.
    std::vector<uint8_t> storage(70000);
    // The storage is larger than a 16-bit length can express, so the builder cuts its capacity
    // down instead of trusting the size it is given.
    PacketOut big(storage.data(), static_cast<int>(storage.size()));
    EXPECT_EQ(big.capacity(), kMaxPacketLength);
    PacketStart(big, 0xB0);
    // Leaving 3 bytes for the header brings the total to 65,535, whose two length bytes are both
    // 0xFF.
    std::vector<uint8_t> block(kMaxPacketLength - 3, 0x55);
    EXPECT_EQ(PacketPutBytes(big, block.data(), static_cast<int>(block.size())), kMaxPacketLength);
    EXPECT_EQ(PacketFinish(big), kMaxPacketLength);
    EXPECT_EQ(storage[1], 0xFF);
    EXPECT_EQ(storage[2], 0xFF);
    // The refused byte leaves the content as it was, yet the overflow flag now makes a finish that
    // succeeded before return -1.
    PacketPutByte(big, 1);
    EXPECT_EQ(PacketFinish(big), -1);

    // An id without a row cannot be built.
    PacketBuf<8> unknown;
    PacketStart(unknown, 0xD0);
    EXPECT_EQ(PacketFinish(unknown), -1);
    PacketBuf<8> unstarted;
    EXPECT_EQ(PacketFinish(unstarted), -1);
}

TEST(PacketBuildTest, SetLengthZeroesWhatItSkips)
{
    PacketBuf<62> p;
    // The fill pattern makes skipped bytes visible: if the length were only moved forward, 0xEE
    // would remain between the text and position 31.
    std::memset(p.data(), 0xEE, 62);
    PacketStart(p, 0x80);
    PacketPutBytes(p, "abc", 3);
    PacketSetLength(p, 31);
    EXPECT_EQ(PacketGetLength(p), 31);
    // The id takes byte 0 and the text bytes 1 to 3, so the gap starts at 4.
    for (int i = 4; i < 31; ++i)
        ASSERT_EQ(p.data()[i], 0) << i;
    // The buffer holds 62 bytes, so extending to 63 counts as an overflow just like a write would.
    PacketSetLength(p, 63);
    EXPECT_TRUE(p.overflowed());
}

TEST(PacketReadTest, NumbersAreBigEndianFromTheBodyStart)
{
    const Bytes fixed = {0x8C, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x01, 0x02};
    ReceivedPacket p = Wrap(fixed);
    int off = 0;
    uint32_t l = 0;
    uint16_t s = 0;
    uint8_t b = 0;
    // Offset 0 is packet byte 1 here, because a fixed packet has only its id as header. The three
    // reads take 4, 2 and 1 bytes and leave the offset at 7.
    EXPECT_TRUE(PacketGetLong(p, &off, &l));
    EXPECT_EQ(l, 0x12345678u);
    EXPECT_TRUE(PacketGetShort(p, &off, &s));
    EXPECT_EQ(s, 0x9ABC);
    EXPECT_TRUE(PacketGetByte(p, &off, &b));
    EXPECT_EQ(b, 0xDE);
    EXPECT_EQ(off, 7);
    EXPECT_FALSE(PacketIsBad(p));

    // For a variable-length id offset 0 is packet byte 3.
    const Bytes variable = {0xBF, 0x00, 0x05, 0x12, 0x34};
    ReceivedPacket v = Wrap(variable);
    off = 0;
    EXPECT_TRUE(PacketGetShort(v, &off, &s));
    EXPECT_EQ(s, 0x1234);
    EXPECT_EQ(v.headerSize, 3);
}

TEST(PacketReadTest, ReadsPastTheEndYieldZeroAndMarkThePacketBad)
{
    const Bytes data = {0xBF, 0x00, 0x06, 0xAA, 0xBB, 0xCC};
    struct Case {
        int size; // 1, 2, 4 or a pointer read of -size bytes
        int offset;
        bool ok;
    };
    // The body is 3 bytes long. A short at offset 1 ends exactly at 3 and fits, one at offset 2
    // would need a fourth byte. A negative offset must fail too, not reach back into the header.
    const Case cases[] = {{1, 2, true}, {1, 3, false}, {2, 1, true}, {2, 2, false},
                          {4, 0, false}, {-3, 0, true}, {-4, 0, false}, {1, -1, false}};
    for (const Case& c : cases) {
        ReceivedPacket p = Wrap(data);
        int off = c.offset;
        // Starting with all bits set shows that a failed long read really writes zero and does not
        // just leave the output alone.
        uint32_t value = 0xFFFFFFFF;
        bool ok;
        if (c.size == 1) {
            uint8_t v;
            ok = PacketGetByte(p, &off, &v);
            value = v;
        } else if (c.size == 2) {
            uint16_t v;
            ok = PacketGetShort(p, &off, &v);
            value = v;
        } else if (c.size == 4) {
            ok = PacketGetLong(p, &off, &value);
        } else {
            const uint8_t* ptr = nullptr;
            ok = PacketGetPointer(p, &off, &ptr, -c.size) == -c.size;
            ASSERT_NE(ptr, nullptr);
            // A failed pointer read still returns a usable pointer to zero bytes. For a size of 4,
            // bytes 0 and 3 are tested, so the handler may read the full size it asked for.
            value = ok ? 1 : ptr[0] | ptr[-c.size - 1];
        }
        EXPECT_EQ(ok, c.ok) << c.size << "@" << c.offset;
        EXPECT_EQ(PacketIsBad(p), !c.ok) << c.size << "@" << c.offset;
        if (!c.ok) {
            EXPECT_EQ(value, 0u) << c.size << "@" << c.offset;
        }
    }
}

TEST(PacketReadTest, ADroppedPacketIsReportedWithItsHandler)
{
    const Bytes data = {0xBF, 0x00, 0x05, 0xAA, 0xBB};
    ReceivedPacket p = Wrap(data);
    kstest::ReportCapture reports;
    int off = 0;
    uint16_t v = 0;
    // The body has 2 bytes, so this read succeeds and the same call further down, now at offset 2,
    // fails.
    PacketGetShort(p, &off, &v);
    EXPECT_FALSE(PacketDropped(p, "HandleX"));
    EXPECT_FALSE(reports.contains("dropped"));
    PacketGetShort(p, &off, &v);
    EXPECT_TRUE(PacketDropped(p, "HandleX"));
    EXPECT_TRUE(reports.saw(KSReport::Warning, "HandleX: packet 0xBF of 5 bytes is shorter than its fields; dropped.\n"));
}

TEST(PacketReadTest, TextsStopAtNulFieldEndOrPacketEndAndAreTerminated)
{
    struct Case {
        Bytes body;
        int field;
        int outSize;
        std::string text;
        int offsetAfter;
        bool bad;
    };
    // For a field of fixed size the offset moves by the whole field, whatever the text's length,
    // so the next field is found even after an early NUL. It does so for the field of 30 in a
    // 2-byte body as well, which marks the packet bad. An output of 3 holds two characters and the
    // terminator; the cut alone is not an error.
    const Case cases[] = {
        {{'a', 'b', 0, 'c', 'd'}, 5, 16, "ab", 5, false},          // NUL inside the field
        {{'a', 'b', 'c', 'd', 'e'}, 3, 16, "abc", 3, false},        // field end, no NUL
        {{'a', 'b'}, 30, 16, "ab", 30, true},                       // field passes the packet
        {{'a', 'b', 'c', 'd', 'e'}, 5, 3, "ab", 5, false},          // cut to the output
        {{'h', 'i', 0, 'x'}, kTextToNul, 16, "hi", 3, false},       // NUL consumed
        {{'h', 'i', 'x'}, kTextToNul, 16, "hix", 3, false},         // packet end
        {{}, kTextToNul, 16, "", 0, false},                         // empty body
    };
    for (const Case& c : cases) {
        Bytes data = {0xAE, 0, 0};
        data.insert(data.end(), c.body.begin(), c.body.end());
        data[2] = static_cast<uint8_t>(data.size());
        ReceivedPacket p = Wrap(data);
        char out[16];
        // Without this fill a missing terminator could go unnoticed, because the stack bytes might
        // happen to be zero.
        std::memset(out, 'Z', sizeof out);
        int off = 0;
        int n = PacketGetText(p, &off, c.field, out, c.outSize);
        EXPECT_EQ(std::string(out), c.text);
        EXPECT_EQ(n, static_cast<int>(c.text.size()));
        EXPECT_EQ(off, c.offsetAfter) << c.text;
        EXPECT_EQ(PacketIsBad(p), c.bad) << c.text;
    }
}

TEST(PacketReadTest, UnicodeTextsReadEitherByteOrder)
{
    const Bytes data = {0xAE, 0x00, 0x0B, 0x00, 'H', 0x01, 0x02, 0x00, 0x00, 'x', 0x00};
    ReceivedPacket p = Wrap(data);
    uint16_t out[8];
    int off = 0;
    // Two units and the zero unit take 6 bytes; the offset ends behind the zero, but the returned
    // count leaves it out.
    EXPECT_EQ(PacketGetUnicodeText(p, &off, kTextToNul, out, 8), 2);
    EXPECT_EQ(out[0], 'H');
    EXPECT_EQ(out[1], 0x0102);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(off, 6);
    // The field size is in bytes: 2 bytes give one unit. The last argument selects low byte first,
    // so 'x' 0x00 reads as 'x'.
    EXPECT_EQ(PacketGetUnicodeText(p, &off, 2, out, 8, true), 1);
    EXPECT_EQ(out[0], 'x');
    EXPECT_FALSE(PacketIsBad(p));
    // The offset is now 8, the end of the body, so a field of 4 bytes gives an empty, terminated
    // text and marks the packet bad.
    EXPECT_EQ(PacketGetUnicodeText(p, &off, 4, out, 8), 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_TRUE(PacketIsBad(p));

    ReceivedPacket odd = Wrap(data);
    off = 0;
    // Three bytes would fit in the body, but they are not a whole number of 16-bit units.
    PacketGetUnicodeText(odd, &off, 3, out, 8);
    EXPECT_TRUE(PacketIsBad(odd));
}

TEST(PacketReadTest, CountsAreClampedToWhatThePacketHolds)
{
    Bytes data = {0x3C, 0x00, 0x00, 0x00, 0x05};
    // After the 2-byte count at the body's start, 64 bytes remain: 3 records of 19 are 57, and the
    // 7 left over do not make a fourth.
    data.resize(5 + 3 * 19 + 7, 0); // three 19-byte records and a stray tail
    data[2] = static_cast<uint8_t>(data.size());
    ReceivedPacket p = Wrap(data);
    kstest::ReportCapture reports;
    EXPECT_EQ(PacketClampCount(p, 2, 3, 19), 3);
    EXPECT_FALSE(reports.contains("announces"));
    EXPECT_EQ(PacketClampCount(p, 2, 5, 19), 3);
    EXPECT_TRUE(reports.contains("announces 5 records of 19 bytes but holds 3"));
    // A negative count becomes 0, and so does a count whose records would begin beyond the packet.
    EXPECT_EQ(PacketClampCount(p, 2, -4, 19), 0);
    EXPECT_EQ(PacketClampCount(p, 1000, 2, 19), 0);
    EXPECT_EQ(PacketRemaining(p, 2), 3 * 19 + 7);
}

} // namespace

#include "support/server_packet.h"

TEST(ServerPacketFixture, KeepsTheLengthFieldOfVariablePackets)
{
    kstest::ServerPacket p(0xA8);
    p.u8(0x5D).u16(2).text("ab");
    // The text call appends a NUL, so the total is 3 + 1 + 2 + 3 = 9, and the body after the
    // header is 6 bytes.
    EXPECT_EQ(p.bytes(), (std::vector<uint8_t>{0xA8, 0x00, 0x09, 0x5D, 0x00, 0x02, 'a', 'b', 0}));
    ReceivedPacket r = p.received();
    EXPECT_EQ(r.headerSize, 3);
    EXPECT_EQ(r.bodyLength(), 6);
}
