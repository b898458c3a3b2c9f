/*
 * Drives a client connection with raw bytes and checks which packets reach their handlers, in
 * which order and with which content. Bytes go in through TakeReceived or a socket; ProcessInput
 * then decodes them if the connection is a game connection, cuts them into packets, holds back
 * groups and dispatches. The fixture installs one recording handler for a list of ids; it appends
 * to g_seen and then runs g_action, with which a test can change or destroy the connection in the
 * middle of dispatch. The Huffman tests compare the decoder with its code table and with a slow
 * reference walk.
 */
#include "wire/receive.h"

#include "wire/clientsock.h"
#include "wire/packet.h"
#include "support/net_app.h"
#include "support/test_peer.h"
#include "core/app.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// What the handler saw, copied at the time of the call. The two pointers are kept for comparison
// only, since the objects may be gone when a test looks at them.
struct Seen {
    uint8_t id;
    Bytes bytes;
    ConnectionRecord* record;
    CClientSock* connection;
};

std::vector<Seen> g_seen;
// Runs inside the handler of a packet, after it has been recorded.
std::function<void(ReceivedPacket&)> g_action;

void RecordPacket(ReceivedPacket& p)
{
    // Everything is recorded before the action runs, because an action may delete the connection.
    g_seen.push_back(Seen{p.id(), Bytes(p.data, p.data + p.length), CApp::currentConnection,
                          CApp::currentConnection ? CApp::currentConnection->connection : nullptr});
    if (g_action)
        g_action(p);
}

// Builds a packet whose length comes from the table, so the id must be one of fixed length.
Bytes Fixed(uint8_t id, uint8_t fill = 0)
{
    Bytes b(static_cast<size_t>(PacketLengthTable[id].length), fill);
    b[0] = id;
    return b;
}

// Puts the id and the total length, header included and high byte first, before the body. A body
// of 40 bytes gives a length of 43, or 0x00 0x2B.
Bytes Var(uint8_t id, const Bytes& body)
{
    Bytes b(3 + body.size());
    b[0] = id;
    b[1] = static_cast<uint8_t>(b.size() >> 8);
    b[2] = static_cast<uint8_t>(b.size());
    std::copy(body.begin(), body.end(), b.begin() + 3);
    return b;
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::vector<uint8_t> Ids()
{
    std::vector<uint8_t> ids;
    for (const Seen& s : g_seen)
        ids.push_back(s.id);
    return ids;
}

// Ids whose packets the tests record (0x00-0x10 and 0x12 stay without a
// handler, as in the client).
const uint8_t kRecorded[] = {0x11, 0x1A, 0x1B, 0x1C, 0x22, 0x29, 0x3F, 0x55, 0x8C, 0xA9, 0xB0, 0xBD,
                             0xBE, 0xBF, 0xC3, 0xC6, 0x0E, 0x35};

// Gives each test a fresh connection that is both the current one and the owner of a record. It
// starts in plain mode; tests that send Huffman data set m_gameConnection themselves.
class ReceiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The globals are cleared before the new connection and record are entered, otherwise the
        // reset would undo that setup.
        kstest::ResetNetworkGlobals();
        g_seen.clear();
        g_action = nullptr;
        for (uint8_t id : kRecorded)
            saved.push_back({id, RegisterPacketHandler(id, RecordPacket)});
        // The connection lives on the heap because some tests delete it from inside a handler.
        sock = new CClientSock();
        CApp::pClientSock = sock;
        record = NewConnectionRecord(nullptr, sock);
        AppendConnectionRecord(record);
    }
    void TearDown() override
    {
        g_action = nullptr;
        // The handler table outlives the fixture, so the handlers that registration returned are
        // put back for the tests that follow.
        for (auto& [id, h] : saved)
            RegisterPacketHandler(id, h);
        kstest::ResetNetworkGlobals();
    }
    // Passes bytes to the connection as one receive.
    void Feed(CClientSock* c, const Bytes& b)
    {
        // TakeReceived may accept fewer bytes than offered when its buffer is short of room, so
        // Feed suits only input that fits at once. A failed assertion leaves this helper but not
        // the calling test.
        ASSERT_EQ(c->TakeReceived(b.data(), static_cast<int>(b.size())), static_cast<int>(b.size()));
        // The connection is not touched after this call, since a handler may have deleted it.
        c->ProcessInput();
    }
    void Feed(const Bytes& b) { Feed(sock, b); }
    // Gives the connection a socket (one end of a pair) so that closing it shows.
    int GiveSocket(CClientSock* c)
    {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        // The connection gets one end and the fixture keeps the other, so the peer stays open
        // while the test runs.
        c->m_sock = fds[0];
        peerFds.push_back(fds[1]);
        return fds[1];
    }
    // The peer ends are closed here, after TearDown, so the connection never sees its peer vanish
    // during a test.
    ~ReceiveTest() override
    {
        for (int fd : peerFds)
            ::close(fd);
    }

    CClientSock* sock = nullptr;
    ConnectionRecord* record = nullptr;
    std::vector<std::pair<uint8_t, PacketHandler>> saved;
    std::vector<int> peerFds;
};

TEST(HuffmanTest, CodeIsACompletePrefixCode)
{
    // Kraft sum exactly 1 and no code a prefix of another: every bit string
    // of 11 bits starts with exactly one code.
    std::vector<int> hits(1 << kHuffmanMaxBits, 0);
    // Each code is spread over the 11-bit strings that begin with it. The 2-bit code 00 covers 512
    // of them, and the 4-bit end code 1101 covers 128, starting at 13 * 128 = 1664. Codes that
    // overlap would give a count of 2, a gap a count of 0.
    for (int s = 0; s < kHuffmanSymbols; ++s) {
        const int bits = HuffmanCodeTable[s].bits;
        ASSERT_GE(bits, 2);
        ASSERT_LE(bits, kHuffmanMaxBits);
        // The bounds on length and value keep the index below within the vector.
        ASSERT_LT(HuffmanCodeTable[s].code, 1 << bits);
        const int first = HuffmanCodeTable[s].code << (kHuffmanMaxBits - bits);
        for (int i = 0; i < (1 << (kHuffmanMaxBits - bits)); ++i)
            ++hits[first + i];
    }
    for (int h : hits)
        ASSERT_EQ(h, 1);
    // A few codes as written on the wire.
    EXPECT_EQ(HuffmanCodeTable[0x00].bits, 2);
    EXPECT_EQ(HuffmanCodeTable[0x00].code, 0b00);
    EXPECT_EQ(HuffmanCodeTable[0xA6].bits, 11);
    EXPECT_EQ(HuffmanCodeTable[0xA6].code, 0b01110101110);
    EXPECT_EQ(HuffmanCodeTable[0xFF].code, 0b1100010);
    EXPECT_EQ(HuffmanCodeTable[kHuffmanEndOfPacket].bits, 4);
    EXPECT_EQ(HuffmanCodeTable[kHuffmanEndOfPacket].code, 0b1101);
}

TEST(HuffmanTest, EndOfPacketSkipsTheRestOfItsByte)
{
    // 0x00 (00) then the end code (1101): 6 bits, the last 2 of the byte are
    // filler whatever they hold; the next byte starts a new code.
    const Bytes filler = {0b00110111, 0b11111100}; // 0x01 (11111), then 100 pending
    uint8_t out[8];
    // The second byte follows at bit 8, not at bit 6: five ones give 0x01 and end at bit 13. The
    // returned bit position is where the next call has to start.
    HuffmanDecodeResult r = HuffmanDecode(filler.data(), filler.size(), 0, out, sizeof out);
    ASSERT_EQ(r.produced, 2u);
    EXPECT_EQ(out[0], 0x00);
    EXPECT_EQ(out[1], 0x01);
    EXPECT_EQ(r.bitPos, 13u); // the 3 bits left are an incomplete code

    // Decoding stops inside a code and resumes there with more bytes.
    const Bytes coded = kstest::HuffmanEncodePacket(Bytes{0xA6, 0xA6, 0xA6}.data(), 3);
    // Two bytes hold 16 bits. The first code takes 11, and the 5 left are not consumed, so the
    // position stays at 11.
    r = HuffmanDecode(coded.data(), 2, 0, out, sizeof out);
    EXPECT_EQ(r.produced, 1u);
    EXPECT_EQ(r.bitPos, 11u);
    // The same input is passed again from its beginning, now complete, with the old bit position.
    // Three codes and the end code take 37 bits, which round up to the 40 bits of 5 bytes.
    r = HuffmanDecode(coded.data(), coded.size(), r.bitPos, out + 1, sizeof out - 1);
    EXPECT_EQ(r.produced, 2u);
    EXPECT_EQ(r.bitPos, coded.size() * 8);

    // A full output stops at once.
    r = HuffmanDecode(coded.data(), coded.size(), 0, out, 2);
    EXPECT_EQ(r.produced, 2u);
    // Two codes of 11 bits were read; the third stays unread for the next call.
    EXPECT_EQ(r.bitPos, 22u);
}

// A plain reference decoder: a walk down the code tree one bit at a time.
HuffmanDecodeResult ReferenceDecode(const uint8_t* in, size_t inLength, size_t bitPos, uint8_t* out, size_t cap)
{
    // The variable start marks the end of the last complete code. It is returned instead of pos,
    // so that a code cut off by the end of the input is read again in full.
    size_t pos = bitPos, start = bitPos, n = 0;
    uint32_t code = 0;
    int bits = 0;
    while (n < cap && pos < inLength * 8) {
        // Bits are taken from the highest of each byte to the lowest.
        code = code << 1 | ((in[pos >> 3] >> (7 - (pos & 7))) & 1);
        ++bits;
        ++pos;
        for (int s = 0; s < kHuffmanSymbols; ++s) {
            // Length and value must both match, since 00 and 000 have the same value. No code is a
            // prefix of another, so the first match is the right one.
            if (HuffmanCodeTable[s].bits != bits || static_cast<uint32_t>(HuffmanCodeTable[s].code) != code)
                continue;
            // The end code produces no output and rounds the position up to a whole byte: 6
            // becomes 8, while 8 stays 8.
            if (s == kHuffmanEndOfPacket)
                pos = (pos + 7) & ~static_cast<size_t>(7);
            else
                out[n++] = static_cast<uint8_t>(s);
            start = pos;
            code = 0;
            bits = 0;
            break;
        }
    }
    return HuffmanDecodeResult{start, n};
}

TEST(HuffmanTest, TableDecoderAgreesWithABitByBitWalk)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 1000; ++round) {
        Bytes in(rng() % 200);
        for (auto& b : in)
            b = static_cast<uint8_t>(rng() % 4 == 0 ? 0xD0 : rng()); // 0xD0 holds end codes (1101)
        // Starting at a random bit also covers streams entered in the middle of a byte. An empty
        // input has no bit to start at, so it begins at 0.
        const size_t bitPos = in.empty() ? 0 : rng() % 8;
        // One round in three has a small output of 0 to 39 bytes, to test stopping when it is
        // full. Otherwise 1000 is more than can be needed: 199 bytes hold 1592 bits, at most 796
        // codes of 2 bits.
        const size_t cap = rng() % 3 == 0 ? rng() % 40 : 1000;
        // The extra byte keeps the vectors from being empty when cap is 0.
        Bytes fast(cap + 1), slow(cap + 1);
        const HuffmanDecodeResult a = HuffmanDecode(in.data(), in.size(), bitPos, fast.data(), cap);
        const HuffmanDecodeResult b = ReferenceDecode(in.data(), in.size(), bitPos, slow.data(), cap);
        ASSERT_EQ(a.produced, b.produced) << round;
        ASSERT_EQ(a.bitPos, b.bitPos) << round;
        ASSERT_EQ(Bytes(fast.begin(), fast.begin() + static_cast<long>(a.produced)),
                  Bytes(slow.begin(), slow.begin() + static_cast<long>(b.produced)))
            << round;
    }
}

TEST_F(ReceiveTest, HuffmanStreamRoundTripsOverRandomSplits)
{
    std::mt19937 rng(42);
    const uint8_t ids[] = {0x1A, 0x1B, 0x1C, 0x22, 0x55, 0xBF, 0xC6, 0x11};
    std::vector<Bytes> packets;
    for (int i = 0; i < 400; ++i) {
        // The ids are single bytes, so sizeof gives their number.
        const uint8_t id = ids[rng() % sizeof ids];
        Bytes p;
        if (PacketIdVariable(id)) {
            Bytes body(rng() % 300);
            for (auto& b : body)
                b = static_cast<uint8_t>(rng());
            p = Var(id, body);
        } else {
            p = Fixed(id);
            for (size_t k = 1; k < p.size(); ++k)
                p[k] = static_cast<uint8_t>(rng());
        }
        packets.push_back(p);
    }
    packets.push_back(Fixed(0x22)); // so that the last one-byte packet is not last

    // Some packet must end its code in the middle of a byte.
    bool midByte = false;
    for (const Bytes& p : packets) {
        // The count starts with the 4 bits of the end code that closes each packet. If all sums
        // were multiples of 8, the skipping of filler bits would go untested.
        size_t bits = HuffmanCodeTable[kHuffmanEndOfPacket].bits;
        for (uint8_t b : p)
            bits += static_cast<size_t>(HuffmanCodeTable[b].bits);
        midByte |= bits % 8 != 0;
    }
    ASSERT_TRUE(midByte);

    const Bytes stream = kstest::HuffmanEncodePackets(packets);
    // This flag makes ProcessInput run the bytes through the Huffman decoder before cutting them.
    sock->m_gameConnection = 1;
    for (size_t at = 0; at < stream.size();) {
        // Pieces of 1 to 97 bytes split the stream at arbitrary places, inside packets and inside
        // codes, so the decoder state must carry over from one receive to the next.
        const size_t n = std::min<size_t>(1 + rng() % 97, stream.size() - at);
        Feed(Bytes(stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(at + n)));
        at += n;
    }
    ASSERT_EQ(g_seen.size(), packets.size());
    for (size_t i = 0; i < packets.size(); ++i)
        ASSERT_EQ(g_seen[i].bytes, packets[i]) << i;
    // Neither decoded nor received bytes may remain once the last packet is out.
    EXPECT_EQ(sock->m_decodedCount, 0);
    EXPECT_EQ(sock->m_recvCount, 0);
}

TEST_F(ReceiveTest, DecodesMoreThanTheDecodeBufferInOnePass)
{
    // 0x1B with a zero body codes to 11 bytes and decodes to 37: a full
    // receive buffer decodes to more than 64 KiB.
    std::vector<Bytes> packets(5000, Fixed(0x1B));
    const Bytes stream = kstest::HuffmanEncodePackets(packets);
    ASSERT_LE(stream.size(), static_cast<size_t>(CClientSock::kBufferSize));
    ASSERT_GT(packets.size() * 37, static_cast<size_t>(CClientSock::kBufferSize));
    // At 11 bytes each, the 5000 packets arrive as 55,000 bytes and decode to 185,000. Feed calls
    // ProcessInput once, so that call has to alternate between decoding and dispatching until the
    // input is used up.
    sock->m_gameConnection = 1;
    Feed(stream);
    EXPECT_EQ(g_seen.size(), packets.size());
}

TEST_F(ReceiveTest, IncompletePacketsWaitForTheirRest)
{
    const Bytes p = Var(0x1C, Bytes(40, 'x'));
    // The 43 bytes arrive as 1, 1, 18 and 23. The length cannot be known before the third piece,
    // and the packet is not complete before the fourth.
    Feed(Bytes(p.begin(), p.begin() + 1));
    Feed(Bytes(p.begin() + 1, p.begin() + 2)); // two header bytes only
    EXPECT_TRUE(g_seen.empty());
    Feed(Bytes(p.begin() + 2, p.begin() + 20)); // header and part of the body
    EXPECT_TRUE(g_seen.empty());
    // The waiting packet still holds its length in network order.
    EXPECT_EQ(sock->m_recvBuf[1], p[1]);
    EXPECT_EQ(sock->m_recvBuf[2], p[2]);
    Feed(Bytes(p.begin() + 20, p.end()));
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].bytes, p);

    // A lone one-byte packet last in the buffer waits for one more byte.
    Feed(Fixed(0x55));
    EXPECT_EQ(g_seen.size(), 1u);
    Feed(Fixed(0xC6));
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[1].id, 0x55);
    // 0xC6 is a single byte as well and was held back in its turn. 0x22 has 3 bytes, so it
    // releases 0xC6 and is itself dispatched at once.
    Feed(Fixed(0x22));
    ASSERT_EQ(Ids(), (std::vector<uint8_t>{0x1C, 0x55, 0xC6, 0x22}));
}

TEST_F(ReceiveTest, GroupedPacketsAreDispatchedInOrderAtTheEndMarker)
{
    const Bytes start = {0x33, 0x01}, end = {0x33, 0x00};
    const Bytes a = Var(0x1C, Bytes{'a'}), b = Fixed(0x1B, 'b');
    // Both packets are complete here; it is the open group that keeps them from being dispatched.
    Feed(Cat({start, a, b}));
    EXPECT_TRUE(g_seen.empty());
    Feed(end);
    ASSERT_EQ(Ids(), (std::vector<uint8_t>{0x1C, 0x1B}));
    EXPECT_EQ(g_seen[0].bytes, a);
    EXPECT_EQ(g_seen[1].bytes, b);

    // A second start marker inside a group vanishes; an end marker outside
    // a group does nothing.
    g_seen.clear();
    Feed(Cat({end, Fixed(0x22), start, a, start, b, end, Fixed(0x22)}));
    ASSERT_EQ(Ids(), (std::vector<uint8_t>{0x22, 0x1C, 0x1B, 0x22}));
    // The packet behind the removed marker must be unharmed, since the two marker bytes lay
    // directly before it.
    EXPECT_EQ(g_seen[2].bytes, b);
    EXPECT_EQ(sock->m_group.m_grouping, 0);
    EXPECT_EQ(sock->m_group.m_groupedBytes, 0);
    // Only the final 0x22 (3 bytes, complete) was consumed; nothing is left.
    EXPECT_EQ(sock->m_recvCount, 0);
}

TEST_F(ReceiveTest, AGroupThatOutgrowsTheBufferIsDispatchedEarly)
{
    const Bytes big = Var(0xB0, Bytes(60000, 'A'));
    const Bytes next = Var(0xB0, Bytes(6000, 'B'));
    // The marker and the two packets come to 2 + 60,003 + 6,003 = 66,008 bytes, more than the
    // buffer holds, so the group cannot wait for its end marker.
    const Bytes stream = Cat({{0x33, 0x01}, big, next, {0x33, 0x00}, Fixed(0x22)});
    size_t at = 0;
    // Each round offers what is left and advances by what was accepted. The limit of 10 rounds
    // turns a stalled connection into a failure of the check below instead of an endless loop.
    for (int round = 0; round < 10 && at < stream.size(); ++round) {
        const int took = sock->TakeReceived(stream.data() + at, static_cast<int>(stream.size() - at));
        at += static_cast<size_t>(took);
        sock->ProcessInput();
    }
    ASSERT_EQ(at, stream.size());
    // The late end marker finds no group to close and must not disturb the 0x22 after it.
    ASSERT_EQ(Ids(), (std::vector<uint8_t>{0xB0, 0xB0, 0x22}));
    EXPECT_EQ(g_seen[0].bytes, big);
    EXPECT_EQ(g_seen[1].bytes, next);
}

// A group that fills the decode buffer to its last byte: no byte more can
// arrive while it holds the buffer, so the buffer dispatches what it holds.
// Through the socket, as a server sends it: the packet after the group and
// the next one a moment later still reach their handlers.
TEST_F(ReceiveTest, AGroupThatFillsTheBufferToTheLastByteIsDispatchedAndTheStreamGoesOn)
{
    const int peer = GiveSocket(sock);
    sock->m_gameConnection = 1;
    // The body is shortened by the 3 header bytes, so the packet has 65,530 bytes; with the 2-byte
    // start marker 65,532 are taken. The small packets that follow fill the last few bytes of the
    // buffer.
    std::vector<Bytes> packets = {{0x33, 0x01}, Var(0x3F, Bytes(65530 - 3, 's'))};
    for (int i = 0; i < 8; ++i)
        packets.push_back(Fixed(0x29));
    packets.push_back({0x33, 0x00});
    ASSERT_GT(2 + 65530 + 8, CClientSock::kBufferSize);
    const Bytes stream = kstest::HuffmanEncodePackets(packets);
    // Polls until the condition holds, but at most 200 times, so missing packets fail a check
    // instead of hanging the test.
    auto poll = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 200 && !done(); ++i)
            sock->SelectPoll();
    };
    size_t at = 0;
    while (at < stream.size()) {
        // Sending and receiving share one thread. A blocking send into a full socket would wait
        // forever for a reader that never gets to run, so a send that cannot proceed returns and
        // is tried again after the poll has drained some data.
        const ssize_t n = ::send(peer, stream.data() + at, std::min<size_t>(stream.size() - at, 8192), MSG_DONTWAIT);
        if (n > 0)
            at += static_cast<size_t>(n);
        sock->SelectPoll();
    }
    poll([] { return g_seen.size() >= 9; });
    // The large packet and eight small ones; the group markers do not reach a handler.
    ASSERT_EQ(g_seen.size(), 9u);
    EXPECT_EQ(g_seen[0].id, 0x3F);
    EXPECT_EQ(g_seen[0].bytes, packets[1]);
    EXPECT_EQ(Ids(), (std::vector<uint8_t>{0x3F, 0x29, 0x29, 0x29, 0x29, 0x29, 0x29, 0x29, 0x29}));
    EXPECT_EQ(sock->m_group.m_grouping, 0);

    const Bytes ack = kstest::HuffmanEncodePackets({Fixed(0x22), Fixed(0x22)});
    ASSERT_EQ(::send(peer, ack.data(), ack.size(), 0), static_cast<ssize_t>(ack.size()));
    poll([] { return g_seen.size() >= 11; });
    EXPECT_EQ(g_seen.size(), 11u);
    // The forced dispatch must not be taken for a stream error, which would close the socket.
    EXPECT_NE(sock->m_sock, os::kNoSocket);
}

TEST_F(ReceiveTest, BackgroundGameConnectionPassesOnlyLoginAndControlPackets)
{
    CClientSock* other = new CClientSock();
    // This connection is in game mode but is not CApp::pClientSock, which makes it a background
    // connection.
    other->m_gameConnection = 1;
    ConnectionRecord* otherRecord = NewConnectionRecord("Second", other);
    AppendConnectionRecord(otherRecord);

    struct Case {
        Bytes packet;
        bool passes;
    };
    const Case cases[] = {
        {Fixed(0x1B), true},  {Fixed(0x8C), true},          {Var(0xA9, {1}), true}, {Var(0xBD, {}), true},
        {Var(0xBE, {}), true}, {Var(0xBF, {0, 1}), true},   {Var(0xC3, {}), true},  {Fixed(0x35), true},
        {Var(0x1A, {1}), false}, {Var(0x1C, {1}), false},   {Var(0x11, {}), false}, {Fixed(0x22), false},
    };
    for (const Case& c : cases) {
        g_seen.clear();
        // The trailing 0x22 keeps the tested packet from being last in the buffer. It is filtered
        // out itself, so exactly one recorded packet means that the tested one passed.
        Feed(other, kstest::HuffmanEncodePackets({c.packet, Fixed(0x22)}));
        if (c.passes) {
            ASSERT_EQ(g_seen.size(), 1u) << std::hex << int(c.packet[0]);
            // The current connection during dispatch is the record that owns the bytes, not the
            // one in the foreground.
            EXPECT_EQ(g_seen[0].record, otherRecord);
        } else {
            EXPECT_TRUE(g_seen.empty()) << std::hex << int(c.packet[0]);
        }
        g_seen.clear();
        // Drops whatever the case left behind, so that one case cannot affect the next.
        other->m_recvCount = other->m_decodedCount = other->m_bitPos = 0;
    }
    // Grouping applies before the filter: a background group still closes.
    Feed(other, kstest::HuffmanEncodePackets({{0x33, 1}, Var(0x1A, {1}), Fixed(0x1B), {0x33, 0}, Fixed(0x22)}));
    EXPECT_EQ(Ids(), (std::vector<uint8_t>{0x1B}));

    // As the current connection, or as a login connection, all pass.
    g_seen.clear();
    CApp::pClientSock = other;
    // 0x21 follows as the next packet but has no recording handler, so it does not appear among
    // the ids.
    Feed(other, kstest::HuffmanEncodePackets({Var(0x1A, {1}), Fixed(0x21)}));
    EXPECT_EQ(Ids(), (std::vector<uint8_t>{0x1A}));
    g_seen.clear();
    CApp::pClientSock = sock;
    Feed(Cat({Var(0x1A, {1}), Fixed(0x21)}));
    EXPECT_EQ(Ids(), (std::vector<uint8_t>{0x1A}));
    EXPECT_EQ(g_seen[0].record, record);
}

TEST_F(ReceiveTest, UnhandledIdsAreLoggedAndSkipped)
{
    kstest::ReportCapture reports;
    // The first packet is filled with 0x55, itself the id of a recorded one-byte packet. Skipping
    // fewer than its 104 bytes would make extra ids show up.
    Feed(Cat({Fixed(0x00, 0x55), Fixed(0x10), Var(0x12, Bytes(9, 'q')), Fixed(0x72), Var(0x69, {}), Fixed(0x22),
              Fixed(0x1B)}));
    EXPECT_EQ(Ids(), (std::vector<uint8_t>{0x22, 0x1B}));
    EXPECT_TRUE(reports.contains("no handler for packet 0x00; 104 bytes dropped"));
    EXPECT_TRUE(reports.contains("no handler for packet 0x12; 12 bytes dropped"));
    EXPECT_FALSE(reports.contains("packet 0x69")); // accepted without effect
    EXPECT_TRUE(reports.contains("no handler for packet 0x72; 5 bytes dropped"));
    EXPECT_EQ(sock->m_recvCount, 0);
}

struct BadCase {
    const char* name;
    Bytes stream;
    const char* log;
};

// GoogleTest finds this function through the type of its argument and prints the case name instead
// of the raw bytes of the struct.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

// Takes the connection setup from the fixture and the stream from the parameter.
class BadStreamTest : public ReceiveTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadStreamTest, ClosesTheConnectionWithoutSpinning)
{
    kstest::ReportCapture reports;
    const int peer = GiveSocket(sock);
    (void)peer;
    const BadCase& c = GetParam();
    // The good packet in front must still be delivered. The two behind would be cut correctly if
    // the code went on after the error, so their absence shows that it stopped.
    Feed(Cat({Fixed(0x22), c.stream, Fixed(0x22), Fixed(0x22)}));
    EXPECT_EQ(Ids(), (std::vector<uint8_t>{0x22})); // nothing after the bad packet
    EXPECT_EQ(sock->m_sock, os::kNoSocket);
    // The rest of the input is thrown away, because without a valid length there is no telling
    // where the next packet starts.
    EXPECT_EQ(sock->m_recvCount, 0);
    EXPECT_TRUE(reports.contains(c.log)) << reports.all();
}

// Lengths 0 and 2 are both below the 3 header bytes; a length of 0 would never move the cutting
// position forward. The name function supplies test names, which GoogleTest limits to letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Receive, BadStreamTest,
    ::testing::Values(BadCase{"Length0", {0x1C, 0x00, 0x00}, "variable length shorter than its header (packet 0x1C, length 0)"},
                      BadCase{"Length2", {0x1C, 0x00, 0x02}, "(packet 0x1C, length 2)"},
                      BadCase{"IdC7", {0xC7, 0x00}, "packet id beyond the length table (packet 0xC7"},
                      BadCase{"IdFF", {0xFF}, "(packet 0xFF"}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return info.param.name; });

TEST_F(ReceiveTest, AHandlerThatDeletesItsConnectionStopsTheCutting)
{
    g_action = [](ReceivedPacket& p) {
        if (p.id() == 0x8C) {
            // The record is found through the connection, taken off the list and freed first, and
            // the connection is deleted last. ProcessInput is still running on that object, so
            // after the handler returns it must notice the deletion without reading its members.
            CClientSock* self = CApp::pClientSock;
            ConnectionRecord* r = FindConnectionRecord(self);
            RemoveConnectionRecord(r);
            FreeConnectionRecord(r);
            delete self;
        }
    };
    Feed(Cat({Fixed(0x22), Fixed(0x8C), Fixed(0x22), Fixed(0x1B)}));
    EXPECT_EQ(Ids(), (std::vector<uint8_t>{0x22, 0x8C}));
    // The action does not clear this pointer itself; deleting the connection has to do it.
    EXPECT_EQ(CApp::pClientSock, nullptr);

    // The same inside a group.
    g_seen.clear();
    // The previous object is gone, so the group case needs a connection and a record of its own.
    sock = new CClientSock();
    CApp::pClientSock = sock;
    AppendConnectionRecord(NewConnectionRecord(nullptr, sock));
    // Here the packets come from the held group, so the loop that empties the group has to stop as
    // well as the one that cuts the stream.
    Feed(Cat({{0x33, 1}, Fixed(0x22), Fixed(0x8C), Fixed(0x22), {0x33, 0}, Fixed(0x1B)}));
    EXPECT_EQ(Ids(), (std::vector<uint8_t>{0x22, 0x8C}));
}

TEST_F(ReceiveTest, AHandlerThatRetiresItsConnectionStopsTheCutting)
{
    GiveSocket(sock);
    g_action = [](ReceivedPacket& p) {
        if (p.id() == 0x8C) {
            // Unlike the deletion above, the object stays in memory and is only set aside, so
            // stopping cannot depend on the object being gone.
            CClientSock* self = CApp::currentConnection->connection;
            self->Close();
            RetireClientSock(self);
        }
    };
    Feed(Cat({Fixed(0x8C), Fixed(0x22), Fixed(0x1B)}));
    EXPECT_EQ(Ids(), (std::vector<uint8_t>{0x8C}));
    EXPECT_EQ(CApp::pRetiredClientSock, sock);
}

TEST_F(ReceiveTest, ARelayToTheSameServerTurnsTheRestOfTheStreamIntoAGameStream)
{
    g_action = [](ReceivedPacket& p) {
        // The mode changes while the same receive is being processed. The bytes after this packet
        // are already in the buffer and must be decoded from exactly this point on.
        if (p.id() == 0x8C)
            CApp::pClientSock->m_gameConnection = 1;
    };
    const Bytes plain = Fixed(0x8C, 0x01);
    const Bytes coded = kstest::HuffmanEncodePackets({Var(0x1C, {'h', 'i'}), Fixed(0x22)});
    // Plain and coded bytes go in as one receive, so the switch cannot rely on a new receive
    // beginning.
    Feed(Cat({plain, coded}));
    ASSERT_EQ(Ids(), (std::vector<uint8_t>{0x8C, 0x1C, 0x22}));
    EXPECT_EQ(g_seen[1].bytes, Var(0x1C, {'h', 'i'}));
}

TEST_F(ReceiveTest, AMalformedPacketIsLoggedByTheDispatcher)
{
    g_action = [](ReceivedPacket& p) {
        if (p.id() != 0x1C)
            return;
        int off = 0;
        uint32_t v;
        // The first read takes body bytes 0 to 3. The second needs 4 to 7, but the body ends at 6,
        // which marks the packet bad.
        PacketGetLong(p, &off, &v);
        PacketGetLong(p, &off, &v); // past the 7-byte body of 0x1C below
    };
    kstest::ReportCapture reports;
    Feed(Cat({Var(0x1C, {1, 2, 3, 4, 5, 6, 7}), Fixed(0x22)}));
    // The handler does not report the failure; the dispatcher sees the mark after it returns. The
    // stated size is 3 + 7 = 10.
    EXPECT_TRUE(reports.contains("packet 0x1C of 10 bytes is malformed; dropped"));
    EXPECT_FALSE(reports.contains("packet 0x22 of"));
    // A bad field read does not end the connection: the 0x22 behind it is still delivered.
    EXPECT_EQ(g_seen.size(), 2u);
}

} // namespace
