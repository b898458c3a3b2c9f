#pragma once
// The server side of the client's wire protocol, for tests: the inverse of
// each client cipher, a Huffman encoder for what game servers send, and a
// loopback server on 127.0.0.1 that accepts one client at a time, reads its
// seed and deciphers what it sends.
//
//   kstest::TestServer server(keys);
//   client->Connect(kstest::TestServer::kAddress, server.port());
//   server.Accept();                         // reads the seed
//   ... client sends, polls ...
//   server.Read(62, &bytes);                 // deciphered login stream
//   server.SendGamePackets({packet});        // Huffman-coded to the client
#include "wire/keys.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CClientSock;

namespace kstest {

using Bytes = std::vector<uint8_t>;

// n bytes of a fixed pseudo-random sequence.
Bytes RandomBytes(size_t n, uint32_t seed);

// Undoes the login key stream of a connection with this seed.
class PeerLoginStream {
public:
    PeerLoginStream(const ProtocolKeyValues& keys, uint32_t seed);
    void Decipher(uint8_t* data, size_t length);

private:
    uint32_t m_key1, m_key2;
    uint32_t m_c1, m_c2, m_c3;
};

// Undoes the game-stream ciphers of a connection with this seed: the Twofish
// keystream XOR, then Blowfish CFB-64 decryption with the same key rotation.
class PeerGameCipher {
public:
    PeerGameCipher(const ProtocolKeyValues& keys, uint32_t seed);
    ~PeerGameCipher();
    PeerGameCipher(const PeerGameCipher&) = delete;
    PeerGameCipher& operator=(const PeerGameCipher&) = delete;

    void Decipher(uint8_t* data, size_t length);

    // The Blowfish key index the next byte is deciphered under.
    int keyIndex() const;
    // Deciphered bytes so far.
    uint64_t position() const { return m_total; }

private:
    struct State;
    std::unique_ptr<State> m_s;
    uint64_t m_total = 0;
};

// Huffman coding as game servers send: the code of each byte, the
// end-of-packet code, zero bits to the next byte boundary.
Bytes HuffmanEncodePacket(const uint8_t* packet, size_t length);
Bytes HuffmanEncodePackets(const std::vector<Bytes>& packets);
// The packets Huffman-coded on the connection's game stream, handed to its
// receive path as fast as it takes them (each buffer full is dispatched);
// false when the path stopped taking bytes.
bool FeedGamePackets(CClientSock& sock, const std::vector<Bytes>& packets);
// Appends the packet's code to *out.
void HuffmanEncodeAppend(Bytes* out, const uint8_t* packet, size_t length);

class TestServer {
public:
    static constexpr uint32_t kAddress = 0x7F000001; // 127.0.0.1

    // Listens on 127.0.0.1 on a port the system picks.
    explicit TestServer(const ProtocolKeyValues& keys);
    // Listens on 127.0.0.1 on this port (0: one the system picks).
    TestServer(const ProtocolKeyValues& keys, uint16_t port);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    uint16_t port() const { return m_port; }
    bool listening() const { return m_listener >= 0; }

    // Accepts the next client (closing the previous one) and reads its
    // 4-byte seed; the client's bytes are then deciphered as a login stream.
    // `timeoutMs` waits for a connection. A client's seed can come a moment
    // after its connection: an accepted one gets at least kSeedWaitMs for it,
    // so a poll with no wait still gives it time, and is closed without.
    static constexpr int kSeedWaitMs = 3000;
    bool Accept(int timeoutMs = 5000);
    uint32_t seed() const { return m_seed; }
    bool connected() const { return m_client >= 0; }
    // The client closed its end (a read found the end of its stream).
    bool peerClosed() const { return m_peerClosed; }
    // A further client waits to be accepted.
    bool ClientWaiting() const;

    // From the next byte on, what the client sends is deciphered as a game
    // stream (Blowfish and Twofish keyed by the seed).
    void StartGameStream();

    // Reads and deciphers exactly n bytes; false when they do not arrive in
    // time or the client closes first.
    bool Read(size_t n, Bytes* out, int timeoutMs = 5000);
    // Reads and deciphers what is there, waiting at most timeoutMs for the
    // first byte.
    Bytes ReadAvailable(int timeoutMs = 0);
    // Reads the wire bytes without deciphering them.
    bool ReadRaw(size_t n, Bytes* out, int timeoutMs = 5000);
    Bytes ReadRawAvailable(int timeoutMs = 0);

    // Sends bytes as they are (a login server's plain stream).
    bool SendRaw(const Bytes& bytes);
    bool SendRaw(const uint8_t* bytes, size_t length);
    // Sends packets Huffman-coded (a game server's stream).
    bool SendGamePackets(const std::vector<Bytes>& packets);
    // Sends what the connection takes now, without waiting: the bytes taken
    // (an error closes the client connection).
    size_t SendSome(const uint8_t* bytes, size_t length);
    // Bytes sent that have not left for the client yet.
    size_t Unsent() const;

    // Shrinks the client connection's receive buffer, and those of the
    // clients accepted later from their first byte on (to make the client's
    // sends stall).
    void SetReceiveBuffer(int bytes);

    // Closes the client connection in order, or with a reset.
    void CloseClient();
    void ResetClient();

private:
    bool readExactly(uint8_t* out, size_t n, int timeoutMs);
    void decipher(uint8_t* data, size_t length);

    ProtocolKeyValues m_keys;
    int m_listener = -1;
    int m_client = -1;
    uint16_t m_port = 0;
    uint32_t m_seed = 0;
    bool m_game = false;
    bool m_peerClosed = false;
    std::unique_ptr<PeerLoginStream> m_login;
    std::unique_ptr<PeerGameCipher> m_gameCipher;
};

// Polls the client (CClientSock::SelectPoll) and reads from the server until
// at least n bytes have arrived there; *out gets all of them, deciphered (or
// raw). False on time-out.
bool PumpToServer(CClientSock* client, TestServer& server, size_t n, Bytes* out, int timeoutMs = 5000,
                  bool raw = false);

// Polls the client until done() holds; false on time-out. The client must
// outlive the polls (a poll that drops it ends the wait at the next check).
bool PollUntil(const std::function<CClientSock*()>& client, const std::function<bool()>& done,
               int timeoutMs = 5000);

} // namespace kstest
