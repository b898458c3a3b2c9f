#pragma once
// Scripted loopback servers for the login conversation, built on the test
// peer. Both are driven by Pump(), which never waits long, so a test can
// alternate client polls and server steps in one bounded loop.
//
// The login server accepts each new client (a login after a refusal or a
// lost hand-over comes on a connection of its own), answers 0x80 with 0xA8 (its shards, by default one at
// 127.0.0.1), notes 0xA4, and answers 0xA0 with 0x8C naming the game server's
// port and the relay key. The game server expects the relay key as the seed
// and deciphers the 0x91 that follows with the game-stream ciphers.
#include "support/test_peer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kstest {

struct ScriptedShard {
    std::string name;
    uint16_t index = 0;
    uint8_t fullness = 0;
    int8_t timeZone = 0;
    uint32_t address = TestServer::kAddress;
};

// The 0xA8 packet for these shards, with this login key byte.
Bytes ServerListPacket(const std::vector<ScriptedShard>& shards, uint8_t loginKey);
Bytes ServerListPacket(const std::vector<ScriptedShard>& shards, uint8_t loginKey, uint16_t countField);
// 0x8C.
Bytes RelayPacket(uint32_t address, uint16_t port, uint32_t key);

struct ScriptedStartLocation {
    uint8_t index = 0;
    std::string town, area;
};

// 0xA9 with up to five character names (the rest empty, each name cut to its
// 30-byte field, passwords empty) and these start locations. countField -1:
// the number of names.
Bytes CharacterListPacket(const std::vector<std::string>& names, const std::vector<ScriptedStartLocation>& locations,
                          int countField = -1);
// 0x86: the five slots again (names by slot, an empty name an empty slot).
Bytes CharacterListUpdatePacket(const std::vector<std::string>& names);
// 0x1B for the player.
Bytes LoginConfirmPacket(uint32_t serial, uint16_t body, uint16_t x, uint16_t y, int16_t z, uint8_t direction,
                         uint8_t area);

// The text of a zero-padded field.
std::string FieldText(const Bytes& packet, size_t offset, size_t width);

class ScriptedLoginServer {
public:
    ScriptedLoginServer(const ProtocolKeyValues& keys, uint16_t gamePort, uint32_t relayKey);

    uint16_t port() const { return m_server.port(); }
    // Accepts, reads and answers what has arrived; false after a protocol
    // error (an unknown packet id).
    bool Pump();

    std::vector<ScriptedShard> shards{{"Testshard", 5, 10, 0, TestServer::kAddress}};
    uint8_t newLoginKey = 7;
    // When set, another password is refused with 0x82 reason 0.
    std::string requiredPassword;
    // When set, the relay names no address: the shard is full.
    bool shardFull = false;
    int logins = 0;
    int refusals = 0;

    bool accepted = false;
    std::string account, password;
    uint8_t loginKey = 0;
    bool sawSystemInfo = false;
    int chosenIndex = -1;
    bool relaySent = false;

private:
    TestServer m_server;
    uint16_t m_gamePort;
    uint32_t m_relayKey;
    Bytes m_pending;
    bool m_failed = false;
};

// The game server deciphers 0x91, answers it with the character list (when
// one is set), answers the play request 0x5D with onPlay and the creation
// request 0x00 with onCreate, acknowledges walk
// requests with 0x22, and keeps every packet it received after 0x91. A
// packet id the length table does not know is a protocol error.
class ScriptedGameServer {
public:
    explicit ScriptedGameServer(const ProtocolKeyValues& keys);

    uint16_t port() const { return m_server.port(); }
    bool Pump();
    // Sends packets Huffman-coded to the client.
    bool Send(const std::vector<Bytes>& packets) { return m_server.SendGamePackets(packets); }
    // Ends the client's connection in order, as a shard that goes down does.
    void CloseClient() { m_server.CloseClient(); }
    // A small receive buffer for the client's connection, from its first
    // byte on when set before the client connects.
    void SetReceiveBuffer(int bytes) { m_server.SetReceiveBuffer(bytes); }
    // A read found the end of the client's stream.
    bool clientClosed() const { return m_server.peerClosed(); }

    Bytes characterList;
    std::vector<Bytes> onPlay;
    // The answer to the create-character request 0x00.
    std::vector<Bytes> onCreate;
    bool ackWalks = true;
    // Closes the connection in order right after the game login.
    bool closeAfterLogin = false;

    bool accepted = false;
    uint32_t seed = 0;
    bool gameLoginSeen = false;
    uint32_t key = 0;
    std::string account, password;
    std::vector<Bytes> received;
    // Ids of the received packets, in order.
    std::vector<uint8_t> receivedIds() const;

private:
    TestServer m_server;
    Bytes m_pending;
};

} // namespace kstest
