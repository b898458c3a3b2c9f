/*
 * Plays the server's side of a connection against the client's socket code. TestServer accepts one
 * client at a time, takes the four seed bytes it sends first and deciphers what follows with the
 * login stream, until StartGameStream() switches to the game cipher under the same seed. Packets
 * to the client are Huffman-coded, each ending on a byte boundary, and sent without a cipher. Both
 * ciphers carry state from byte to byte, so received bytes must pass through them once and in
 * order. The last functions drive the client and the server from one thread.
 */
#include "support/test_peer.h"

#include "wire/clientsock.h"
#include "wire/receive.h"
#include "os/socket.h"

#include <gcrypt.h>
#include <openssl/blowfish.h>

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <chrono>
#include <cerrno>
#include <cstring>

namespace kstest {

// The same seed gives the same bytes on each run, as the standard fixes the output of mt19937.
Bytes RandomBytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b)
        x = static_cast<uint8_t>(rng());
    return b;
}

// ---- login key stream ----

PeerLoginStream::PeerLoginStream(const ProtocolKeyValues& keys, uint32_t seed)
    : m_c1(keys.loginMask[0]), m_c2(keys.loginMask[1]), m_c3(keys.loginMask[2])
{
    // The low half of the seed goes into key 1 and the high half into key 2, each with its
    // complement above it. Seed 0x01020304 has the complement 0xFEFDFCFB, so before the key values
    // are mixed in key 1 is 0xFCFB0304 and key 2 is 0xFEFD0102.
    const uint32_t inv = ~seed;
    const uint32_t k1hi = (inv & 0xFFFF) ^ keys.loginKey[0];
    const uint32_t k1lo = (seed & 0xFFFF) ^ keys.loginKey[1];
    const uint32_t k2hi = ((inv >> 16) & 0xFFFF) ^ keys.loginKey[2];
    const uint32_t k2lo = ((seed >> 16) & 0xFFFF) ^ keys.loginKey[3];
    m_key1 = k1hi << 16 | k1lo;
    m_key2 = k2hi << 16 | k2lo;
}

void PeerLoginStream::Decipher(uint8_t* data, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        data[i] ^= static_cast<uint8_t>(m_key1);
        // Key 1's old low bit enters the top of key 2 in both of the shifts below.
        const uint32_t bit = (m_key1 & 1) << 31;
        uint32_t k2 = ((m_key2 >> 1) | bit) ^ m_c1;
        k2 = ((k2 >> 1) | bit) ^ m_c2;
        // Needs the low bit of key 2 as it was before this byte, so the new value waits in k2
        // until key 1 is done.
        m_key1 = ((m_key1 >> 1) | ((m_key2 & 1) << 31)) ^ m_c3;
        m_key2 = k2;
    }
}

// ---- game stream ----

struct PeerGameCipher::State {
    ProtocolKeyValues copy;
    BF_KEY schedule;
    uint8_t iv[8];
    int num = 0;
    int keyIndex = 1;
    int segment = 0; // bytes deciphered under the current key
    gcry_cipher_hd_t twofish = nullptr;
    uint8_t table[256];
    int position = 0;

    // Starts a new Blowfish segment: the key schedule, the IV, the offset in the feedback block
    // and the byte count have to change together.
    void select(bool tableA, int index)
    {
        keyIndex = index;
        BF_set_key(&schedule, 6, copy.blowfishKey[index]);
        std::memcpy(iv, tableA ? copy.blowfishIVA[index] : copy.blowfishIVB[index], 8);
        num = 0;
        segment = 0;
    }
};

PeerGameCipher::PeerGameCipher(const ProtocolKeyValues& keys, uint32_t seed) : m_s(std::make_unique<State>())
{
    m_s->copy = keys;
    // Only this first segment uses IV table A. Later ones use table B, also when the index comes
    // round to 1 again.
    m_s->select(true, 1);
    // libgcrypt wants this call before its other functions, as it initialises the library.
    gcry_check_version(nullptr);
    gcry_cipher_open(&m_s->twofish, GCRY_CIPHER_TWOFISH128, GCRY_CIPHER_MODE_ECB, 0);
    const uint8_t s[4] = {static_cast<uint8_t>(seed >> 24), static_cast<uint8_t>(seed >> 16),
                          static_cast<uint8_t>(seed >> 8), static_cast<uint8_t>(seed)};
    uint8_t key[16];
    // The seed's four bytes, highest first, repeat four times: 0x01020304 gives 01 02 03 04 01 02
    // and so on.
    for (int i = 0; i < 16; ++i)
        key[i] = s[i & 3];
    gcry_cipher_setkey(m_s->twofish, key, 16);
    for (int i = 0; i < 256; ++i)
        m_s->table[i] = static_cast<uint8_t>(i);
    // A null input makes libgcrypt encrypt the table in place. The result is the first 256 bytes
    // of the XOR stream.
    gcry_cipher_encrypt(m_s->twofish, m_s->table, 256, nullptr, 0);
}

PeerGameCipher::~PeerGameCipher()
{
    if (m_s->twofish)
        gcry_cipher_close(m_s->twofish);
}

int PeerGameCipher::keyIndex() const
{
    // The key changes only when the next byte arrives, so a full segment reports the key that byte
    // will use. The indexes run 1, 4, 7, 10, 2, 5, 8, 0, 3, 6, 9 and then 1 again.
    return m_s->segment == 21036 ? (m_s->keyIndex + 3) % 11 : m_s->keyIndex;
}

void PeerGameCipher::Decipher(uint8_t* data, size_t length)
{
    State& s = *m_s;
    for (size_t i = 0; i < length; ++i) {
        // A used-up table is encrypted once more to give the next 256 bytes, so the stream depends
        // on the seed and the position, not on the data.
        if (s.position == 256) {
            gcry_cipher_encrypt(s.twofish, s.table, 256, nullptr, 0);
            s.position = 0;
        }
        data[i] ^= s.table[s.position++];
    }
    // The XOR layer has to come off first, since the Blowfish feedback needs the bytes as they
    // were under it.
    size_t done = 0;
    while (done < length) {
        if (s.segment == 21036)
            s.select(false, (s.keyIndex + 3) % 11);
        // A chunk stops at the segment's end. With 21000 bytes done and 100 to go, 36 finish the
        // old key and 64 start the next.
        size_t chunk = static_cast<size_t>(21036 - s.segment);
        if (chunk > length - done)
            chunk = length - done;
        // The IV and num carry over between calls, so a block may be split between two reads.
        BF_cfb64_encrypt(data + done, data + done, static_cast<long>(chunk), &s.schedule, s.iv, &s.num, BF_DECRYPT);
        s.segment += static_cast<int>(chunk);
        done += chunk;
    }
    m_total += length;
}

// ---- Huffman ----

namespace {

struct BitWriter {
    Bytes& out;
    uint32_t pending = 0; // the bits not yet in out, fewer than 8 between puts
    int bits = 0;

    // Codes go on the wire most significant bit first.
    void put(uint32_t code, int count)
    {
        // The mask drops bits above the code's length. Up to 7 bits may be pending, so a code of
        // more than 25 bits would push the oldest ones out of the 32.
        pending = pending << count | (code & ((1u << count) - 1));
        bits += count;
        // With 6 bits pending, a 5-bit code makes 11: one byte goes out and 3 bits stay.
        while (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>(pending >> bits));
        }
        pending &= (1u << bits) - 1;
    }
    // The rest of the last byte stays zero.
    void align()
    {
        if (bits > 0)
            out.push_back(static_cast<uint8_t>(pending << (8 - bits)));
        pending = 0;
        bits = 0;
    }
};

void encodeInto(BitWriter& w, const uint8_t* packet, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        w.put(static_cast<uint32_t>(HuffmanCodeTable[packet[i]].code), HuffmanCodeTable[packet[i]].bits);
    // The end code comes before the padding, so an empty packet still gives output and the next
    // packet starts on a whole byte.
    w.put(static_cast<uint32_t>(HuffmanCodeTable[kHuffmanEndOfPacket].code),
          HuffmanCodeTable[kHuffmanEndOfPacket].bits);
    w.align();
}

} // namespace

Bytes HuffmanEncodePacket(const uint8_t* packet, size_t length)
{
    Bytes out;
    HuffmanEncodeAppend(&out, packet, length);
    return out;
}

Bytes HuffmanEncodePackets(const std::vector<Bytes>& packets)
{
    Bytes out;
    for (const Bytes& p : packets)
        HuffmanEncodeAppend(&out, p.data(), p.size());
    return out;
}

void HuffmanEncodeAppend(Bytes* out, const uint8_t* packet, size_t length)
{
    BitWriter w{*out};
    encodeInto(w, packet, length);
}

bool FeedGamePackets(CClientSock& sock, const std::vector<Bytes>& packets)
{
    const Bytes stream = HuffmanEncodePackets(packets);
    size_t at = 0;
    // The socket may take only part of the stream, so ProcessInput() runs after each try to make
    // room. One refusal is allowed; a second in a row ends the loop, and the result is then false.
    for (int stalled = 0; at < stream.size() && stalled < 2;) {
        const int taken = sock.TakeReceived(stream.data() + at, static_cast<int>(stream.size() - at));
        at += static_cast<size_t>(std::max(taken, 0));
        stalled = taken > 0 ? 0 : stalled + 1;
        sock.ProcessInput();
    }
    return at == stream.size();
}

// ---- loopback server ----

TestServer::TestServer(const ProtocolKeyValues& keys) : TestServer(keys, 0) {}

TestServer::TestServer(const ProtocolKeyValues& keys, uint16_t port) : m_keys(keys)
{
    m_listener = os::ListenTcp(kAddress, port, &m_port);
}

TestServer::~TestServer()
{
    if (m_client >= 0)
        ::close(m_client);
    if (m_listener >= 0)
        ::close(m_listener);
}

bool TestServer::Accept(int timeoutMs)
{
    if (m_listener < 0)
        return false;
    if (m_client >= 0) {
        ::close(m_client);
        m_client = -1;
    }
    pollfd p{m_listener, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0)
        return false;
    m_client = os::AcceptSocket(m_listener);
    m_peerClosed = false;
    if (m_client < 0)
        return false;
    // Each packet goes out when sent, as a game server's do: with the small
    // packets held back until the client's acknowledgement, the client would
    // see a packet only when the next one came.
    os::SetSocketNoDelay(m_client, true);
    uint8_t s[4];
    m_game = false;
    m_login.reset();
    m_gameCipher.reset();
    // The seed arrives unenciphered and is read before there is a cipher. The wait is at least
    // kSeedWaitMs, so even a call with a timeout of 0 can block here once a client has connected.
    if (!readExactly(s, 4, std::max(timeoutMs, kSeedWaitMs))) {
        ::close(m_client);
        m_client = -1;
        return false;
    }
    m_seed = static_cast<uint32_t>(s[0]) << 24 | static_cast<uint32_t>(s[1]) << 16 |
             static_cast<uint32_t>(s[2]) << 8 | s[3];
    m_login = std::make_unique<PeerLoginStream>(m_keys, m_seed);
    return true;
}

// Call it after Accept(), which stores the seed, and before reading the first byte of the game
// stream: bytes read earlier have gone through the login stream.
void TestServer::StartGameStream()
{
    m_game = true;
    m_gameCipher = std::make_unique<PeerGameCipher>(m_keys, m_seed);
}

void TestServer::decipher(uint8_t* data, size_t length)
{
    if (m_game && m_gameCipher)
        m_gameCipher->Decipher(data, length);
    else if (m_login)
        m_login->Decipher(data, length);
}

bool TestServer::readExactly(uint8_t* out, size_t n, int timeoutMs)
{
    using clock = std::chrono::steady_clock;
    // One deadline covers all n bytes, however many pieces they come in. A peer that closes early
    // gives false as well.
    const auto deadline = clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t got = 0;
    while (got < n) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        pollfd p{m_client, POLLIN, 0};
        if (left < 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0)
            return false;
        const ssize_t r = ::recv(m_client, out + got, n - got, 0);
        if (r <= 0)
            return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

bool TestServer::Read(size_t n, Bytes* out, int timeoutMs)
{
    out->assign(n, 0);
    if (m_client < 0 || !readExactly(out->data(), n, timeoutMs))
        return false;
    decipher(out->data(), n);
    return true;
}

// Does not advance the cipher, so it suits bytes that the client sent outside the enciphered
// stream.
bool TestServer::ReadRaw(size_t n, Bytes* out, int timeoutMs)
{
    out->assign(n, 0);
    return m_client >= 0 && readExactly(out->data(), n, timeoutMs);
}

bool TestServer::ClientWaiting() const
{
    if (m_listener < 0)
        return false;
    // Only looks at the listener; the connection stays queued for Accept().
    pollfd p{m_listener, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

Bytes TestServer::ReadAvailable(int timeoutMs)
{
    Bytes out = ReadRawAvailable(timeoutMs);
    decipher(out.data(), out.size());
    return out;
}

Bytes TestServer::ReadRawAvailable(int timeoutMs)
{
    Bytes out;
    if (m_client < 0)
        return out;
    pollfd p{m_client, POLLIN, 0};
    // Waits for the first bytes only; the loop then takes what is there without blocking. Bytes
    // that came before a close are still returned, with m_peerClosed set.
    if (::poll(&p, 1, timeoutMs) <= 0)
        return out;
    uint8_t chunk[65536];
    for (;;) {
        const ssize_t r = ::recv(m_client, chunk, sizeof chunk, MSG_DONTWAIT);
        if (r == 0)
            m_peerClosed = true;
        if (r <= 0)
            break;
        out.insert(out.end(), chunk, chunk + r);
    }
    return out;
}

bool TestServer::SendRaw(const uint8_t* bytes, size_t length)
{
    size_t sent = 0;
    while (m_client >= 0 && sent < length) {
        // MSG_NOSIGNAL turns a send to a closed connection into an error return; otherwise SIGPIPE
        // could end the test program.
        const ssize_t r = ::send(m_client, bytes + sent, length - sent, MSG_NOSIGNAL);
        if (r <= 0)
            return false;
        sent += static_cast<size_t>(r);
    }
    return m_client >= 0;
}

bool TestServer::SendRaw(const Bytes& bytes) { return SendRaw(bytes.data(), bytes.size()); }

size_t TestServer::SendSome(const uint8_t* bytes, size_t length)
{
    if (m_client < 0 || length == 0)
        return 0;
    const ssize_t r = ::send(m_client, bytes, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (r >= 0)
        return static_cast<size_t>(r);
    // A full send buffer or an interrupted call leaves the client connected for another try. Any
    // other error closes it, so 0 can mean either.
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        CloseClient();
    return 0;
}

size_t TestServer::Unsent() const
{
    int n = 0;
    // SIOCOUTQNSD counts the bytes the kernel has not sent yet, without those sent and awaiting
    // acknowledgement. No client also gives 0.
    if (m_client < 0 || ::ioctl(m_client, SIOCOUTQNSD, &n) != 0)
        return 0;
    return static_cast<size_t>(n);
}

bool TestServer::SendGamePackets(const std::vector<Bytes>& packets) { return SendRaw(HuffmanEncodePackets(packets)); }

void TestServer::SetReceiveBuffer(int bytes)
{
    if (m_client >= 0)
        ::setsockopt(m_client, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    // An accepted socket takes the listener's, and its first window with it.
    if (m_listener >= 0)
        ::setsockopt(m_listener, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

void TestServer::CloseClient()
{
    if (m_client >= 0)
        ::close(m_client);
    m_client = -1;
}

void TestServer::ResetClient()
{
    if (m_client >= 0) {
        // Has to be set before close(), which is what it affects.
        os::SetSocketAbortiveClose(m_client);
        ::close(m_client);
    }
    m_client = -1;
}

// ---- driving a client ----

bool PumpToServer(CClientSock* client, TestServer& server, size_t n, Bytes* out, int timeoutMs, bool raw)
{
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(timeoutMs);
    out->clear();
    while (out->size() < n) {
        if (clock::now() > deadline)
            return false;
        client->SelectPoll();
        // The server reads all that has arrived, so out can end up longer than n. After a timeout
        // it keeps what came until then.
        const Bytes got = raw ? server.ReadRawAvailable(1) : server.ReadAvailable(1);
        out->insert(out->end(), got.begin(), got.end());
    }
    return true;
}

bool PollUntil(const std::function<CClientSock*()>& client, const std::function<bool()>& done, int timeoutMs)
{
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // timeout of 0.
    while (!done()) {
        if (clock::now() > deadline)
            return false;
        // Asked for anew each round, as the client may be null or replaced while polling.
        if (CClientSock* c = client())
            c->SelectPoll();
        ::usleep(200);
    }
    return true;
}

} // namespace kstest
