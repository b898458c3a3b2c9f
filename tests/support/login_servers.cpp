/*
 * Builds the server side of the login conversation: free functions lay out the packets, and two
 * scripted servers send them. Each Pump() adds the bytes that have arrived to m_pending, cuts
 * whole packets off its front and answers them, leaving a partial packet for the next call. What
 * the client sent ends up in public fields for the test to inspect, while other public fields set
 * beforehand steer the answers. The login server's relay packet carries the port and key that lead
 * the client on to the game server.
 */
#include "support/login_servers.h"

#include "wire/packet.h"

#include <cstddef>

namespace kstest {

namespace {

// Network order, high byte first; bits above the low 16 are dropped.
void putNet16(Bytes& b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}

void putNet32(Bytes& b, uint32_t v)
{
    putNet16(b, v >> 16);
    putNet16(b, v & 0xFFFF);
}

uint32_t get32(const Bytes& b, size_t at)
{
    return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
           static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

// Lengths of what the client sends a login server.
int loginPacketLength(uint8_t id)
{
    // Fixed lengths, id byte included: 0x80 is 1 + 30 + 30 + 1 = 62. The -1 for other ids is what
    // makes Pump() fail.
    switch (id) {
    case 0x01: return 5;
    case 0x80: return 62;
    case 0xA0: return 3;
    case 0xA4: return 149;
    default: return -1;
    }
}

} // namespace

Bytes ServerListPacket(const std::vector<ScriptedShard>& shards, uint8_t loginKey)
{
    return ServerListPacket(shards, loginKey, static_cast<uint16_t>(shards.size()));
}

// The count is a parameter of its own so that a test can announce a number of shards other than
// the one that follows.
Bytes ServerListPacket(const std::vector<ScriptedShard>& shards, uint8_t loginKey, uint16_t countField)
{
    Bytes b{0xA8, 0, 0, loginKey};
    putNet16(b, countField);
    for (const ScriptedShard& s : shards) {
        putNet16(b, s.index);
        // The name fills exactly 32 bytes: longer ones are cut, shorter ones zero-padded.
        Bytes name(32, 0);
        for (size_t i = 0; i < s.name.size() && i < name.size(); ++i)
            name[i] = static_cast<uint8_t>(s.name[i]);
        b.insert(b.end(), name.begin(), name.end());
        b.push_back(s.fullness);
        b.push_back(static_cast<uint8_t>(s.timeZone));
        putNet32(b, s.address);
    }
    // The length is known only now, so it replaces the two zeros after the id. One shard gives 6 +
    // 40 = 46 bytes.
    b[1] = static_cast<uint8_t>(b.size() >> 8);
    b[2] = static_cast<uint8_t>(b.size());
    return b;
}

Bytes RelayPacket(uint32_t address, uint16_t port, uint32_t key)
{
    Bytes b{0x8C};
    putNet32(b, address);
    putNet16(b, port);
    putNet32(b, key);
    return b;
}

Bytes CharacterListPacket(const std::vector<std::string>& names, const std::vector<ScriptedStartLocation>& locations,
                          int countField)
{
    auto field = [](Bytes& b, const std::string& text, size_t width) {
        for (size_t i = 0; i < width; ++i)
            b.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
    };
    Bytes b{0xA9, 0, 0, static_cast<uint8_t>(countField < 0 ? names.size() : static_cast<size_t>(countField))};
    // Five slots are written however many names there are, each a 30-byte name and an empty
    // 30-byte password, so the start locations begin at a fixed offset.
    for (size_t k = 0; k < 5; ++k) {
        field(b, k < names.size() ? names[k] : std::string(), 30);
        field(b, std::string(), 30);
    }
    b.push_back(static_cast<uint8_t>(locations.size()));
    for (const ScriptedStartLocation& e : locations) {
        b.push_back(e.index);
        field(b, e.town, 31);
        field(b, e.area, 31);
    }
    b[1] = static_cast<uint8_t>(b.size() >> 8);
    b[2] = static_cast<uint8_t>(b.size());
    return b;
}

Bytes CharacterListUpdatePacket(const std::vector<std::string>& names)
{
    // The same slots as 0xA9's, with no start locations after them.
    Bytes b = CharacterListPacket(names, {});
    // Drops the location count, the one byte after the slots when there are no locations. That
    // leaves 4 + 5 * 60 = 304 bytes, so the length bytes must be set again, to 0x01 and 0x30.
    b.pop_back();
    b[0] = 0x86;
    b[1] = static_cast<uint8_t>(b.size() >> 8);
    b[2] = static_cast<uint8_t>(b.size());
    return b;
}

Bytes LoginConfirmPacket(uint32_t serial, uint16_t body, uint16_t x, uint16_t y, int16_t z, uint8_t direction,
                         uint8_t area)
{
    Bytes b{0x1B};
    putNet32(b, serial);
    putNet32(b, 0);
    putNet16(b, body);
    putNet16(b, x);
    putNet16(b, y);
    // A negative height keeps its two's complement bits: -5 is sent as 0xFFFB.
    putNet16(b, static_cast<uint16_t>(z));
    b.push_back(direction);
    b.push_back(area);
    putNet32(b, 0);
    for (uint32_t bound : {0u, 0u, 6144u, 4096u})
        putNet16(b, bound);
    // The fields above take 31 bytes; six zeros bring the packet to its fixed 37.
    b.resize(37, 0);
    return b;
}

// Stops at the first zero, the field's width or the packet's end, so a short packet gives a
// shorter text instead of a read past its end.
std::string FieldText(const Bytes& packet, size_t offset, size_t width)
{
    std::string s;
    for (size_t i = offset; i < offset + width && i < packet.size() && packet[i]; ++i)
        s += static_cast<char>(packet[i]);
    return s;
}

// ---- login server ----

ScriptedLoginServer::ScriptedLoginServer(const ProtocolKeyValues& keys, uint16_t gamePort, uint32_t relayKey)
    : m_server(keys), m_gamePort(gamePort), m_relayKey(relayKey)
{
}

bool ScriptedLoginServer::Pump()
{
    // A protocol error is final: later calls fail at once without touching the connection.
    if (m_failed)
        return false;
    // A waiting client takes the place of the current one. The bytes left over from the old
    // connection are dropped first, or they would be read as the start of the new client's first
    // packet.
    if (!accepted || m_server.ClientWaiting()) {
        m_pending.clear();
        accepted = m_server.Accept(1);
        return true;
    }
    const Bytes got = m_server.ReadAvailable(0);
    m_pending.insert(m_pending.end(), got.begin(), got.end());
    while (!m_pending.empty()) {
        const int length = loginPacketLength(m_pending[0]);
        if (length < 0) {
            m_failed = true;
            return false;
        }
        // The rest of the packet has not arrived yet; the bytes stay in m_pending for the next
        // call.
        if (m_pending.size() < static_cast<size_t>(length))
            break;
        const Bytes packet(m_pending.begin(), m_pending.begin() + length);
        m_pending.erase(m_pending.begin(), m_pending.begin() + length);
        switch (packet[0]) {
        case 0x80:
            account = FieldText(packet, 1, 30);
            password = FieldText(packet, 31, 30);
            loginKey = packet[61];
            // Counted before the password is checked, so a refused login raises both logins and
            // refusals.
            ++logins;
            if (!requiredPassword.empty() && password != requiredPassword) {
                ++refusals;
                m_server.SendRaw(Bytes{0x82, 0});
                // Leaves only the switch: the loop goes on with whatever else has arrived.
                break;
            }
            m_server.SendRaw(ServerListPacket(shards, newLoginKey));
            break;
        case 0xA4: sawSystemInfo = true; break;
        case 0xA0:
            // High byte first, so the bytes 0, 5 choose index 5. The value is recorded but not
            // compared with the shards offered.
            chosenIndex = packet[1] << 8 | packet[2];
            relaySent = m_server.SendRaw(RelayPacket(shardFull ? 0 : TestServer::kAddress, m_gamePort, m_relayKey));
            break;
        }
    }
    return true;
}

// ---- game server ----

ScriptedGameServer::ScriptedGameServer(const ProtocolKeyValues& keys) : m_server(keys) {}

bool ScriptedGameServer::Pump()
{
    if (!accepted) {
        accepted = m_server.Accept(1);
        if (accepted) {
            seed = m_server.seed();
            // Done once per connection, after the seed is taken and before the first read, so that
            // the login packet already passes through the game stream.
            m_server.StartGameStream();
        }
        return true;
    }
    const Bytes got = m_server.ReadAvailable(0);
    m_pending.insert(m_pending.end(), got.begin(), got.end());
    // The game login is 1 + 4 + 30 + 30 = 65 bytes: id, key, account and password. Nothing is
    // judged until all of them are there, so a wrong first id shows up only after 65 bytes.
    if (!gameLoginSeen && m_pending.size() >= 65) {
        if (m_pending[0] != 0x91)
            return false;
        gameLoginSeen = true;
        key = get32(m_pending, 1);
        account = FieldText(m_pending, 5, 30);
        password = FieldText(m_pending, 35, 30);
        m_pending.erase(m_pending.begin(), m_pending.begin() + 65);
        // Takes precedence over the character list, which is not sent when the connection is to be
        // closed.
        if (closeAfterLogin) {
            m_server.CloseClient();
            return true;
        }
        if (!characterList.empty() && !Send({characterList}))
            return false;
    }
    while (gameLoginSeen && !m_pending.empty()) {
        const uint8_t id = m_pending[0];
        if (!PacketIdKnown(id))
            return false;
        size_t length = static_cast<size_t>(PacketLengthTable[id].length);
        if (PacketIdVariable(id)) {
            // A variable packet has its length in bytes 1 and 2, so three bytes are needed before
            // it can be known.
            if (m_pending.size() < 3)
                break;
            length = static_cast<size_t>(m_pending[1] << 8 | m_pending[2]);
            // The length counts the id and the length field themselves. Anything below 3 is
            // impossible, and 0 would remove nothing from m_pending and keep the loop running
            // forever.
            if (length < 3)
                return false;
        }
        if (m_pending.size() < length)
            break;
        const Bytes packet(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(length));
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(length));
        // Stored before any answer goes out, so the packet is on record even when sending the
        // answer fails.
        received.push_back(packet);
        if (id == 0x5D && !onPlay.empty() && !Send(onPlay))
            return false;
        if (id == 0x00 && !onCreate.empty() && !Send(onCreate))
            return false;
        // Echoes byte 2 of the walk request back in the acknowledgement.
        if (id == 0x02 && ackWalks && !Send({{0x22, packet[2], 0x01}}))
            return false;
    }
    return true;
}

std::vector<uint8_t> ScriptedGameServer::receivedIds() const
{
    std::vector<uint8_t> ids;
    for (const Bytes& b : received)
        ids.push_back(b[0]);
    return ids;
}

} // namespace kstest
