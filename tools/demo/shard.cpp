/*
 * Acts as a small login and game server for one client at a time, driven by repeated calls of
 * Pump. Bytes from the two connections gather in pending buffers, are cut into whole packets and
 * go to HandleLogin or Handle, which change the shard's state and send the answers. A client must
 * pass in order through the login server, the hand-over key, the game login and the character list
 * before play or create puts it in the world. The flags m_gameAccepted, m_gameLoggedIn and
 * m_inWorld hold that progress, and leaveWorld takes all three back. In the world, m_items holds
 * where things are, m_seen what the client has been shown and m_held the one item on the cursor.
 */
#include "demo/shard.h"

#include "demo/texts.h"
#include "demo/world.h"
#include "wire/packet.h"
#include "support/login_servers.h"
#include "support/server_packet.h"

#include <algorithm>
#include <cstdio>
#include <random>

namespace demo {

namespace {

using Bytes = std::vector<uint8_t>;
using kstest::ServerPacket;

// Map steps for the directions 0-7, clockwise from north, where y falls: 2 is (+1, 0) and 5 is
// (-1, +1). An index must already be reduced to 0-7.
constexpr int kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int kDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
constexpr uint8_t kBackpackLayer = 0x15;
// How far the player reaches to pick up or drop on the ground.
constexpr int kReach = 3;
// The reasons of a refused pick-up (0x27) the client words; 5 says nothing.
constexpr uint8_t kCannotLift = 0, kTooFar = 1, kAlreadyHolding = 4, kNoReason = 5;
// A character's skin and hair colours are those of the creation screen's
// grids (hue-table entries 1001-1057 and 1101-1148, each sent plus one).
constexpr uint16_t kFirstSkinHue = 1002, kLastSkinHue = 1058, kFirstHairHue = 1102, kLastHairHue = 1149;

// Reads four bytes, highest first: 00 00 20 01 gives 0x2001. There is no bounds check, so a caller
// must know that at + 3 lies inside the packet.
uint32_t Get32(const Bytes& p, size_t at)
{
    return static_cast<uint32_t>(p[at] << 24 | p[at + 1] << 16 | p[at + 2] << 8 | p[at + 3]);
}
// Highest byte first as well: 01 2C gives 300. The caller answers for at + 1 being inside the
// packet.
uint16_t Get16(const Bytes& p, size_t at) { return static_cast<uint16_t>(p[at] << 8 | p[at + 1]); }

// The longer of the two axes counts, so a diagonal step costs as much as a straight one: from (10,
// 10) the tile (13, 13) is 3 away and still within kReach.
int Distance(int x1, int y1, int x2, int y2) { return std::max(std::abs(x1 - x2), std::abs(y1 - y2)); }

// The login stream's packet lengths: the fixed ones a login server gets.
int LoginPacketLength(uint8_t id)
{
    // The -1 for other ids matters to both callers: pumpLogin drops the client, as it cannot tell
    // where the next packet would begin, and HandleLogin's size comparison can never match it.
    switch (id) {
    case 0x01: return 5;
    case 0x80: return 62;
    case 0xA0: return 3;
    // Listed so that it is taken off the stream whole; HandleLogin has no answer for it.
    case 0xA4: return 149;
    default: return -1;
    }
}

ServerPacket ItemPacket(const DemoShard::Item& item)
{
    // The amount is sent only for a pile, and the serial's top bit announces it. One apple goes
    // out as 0x40001003 and its art; three gems go out as 0xC0001004, their art and then the 3.
    ServerPacket p(0x1A);
    const bool pile = item.amount > 1;
    p.u32(item.serial | (pile ? 0x80000000u : 0)).u16(item.art);
    if (pile)
        p.u16(item.amount);
    p.u16(static_cast<uint16_t>(item.x)).u16(static_cast<uint16_t>(item.y)).u8(static_cast<uint8_t>(item.z));
    return p;
}

// 0x56: a course pin edit or edit-mode answer, x and y in picture pixels.
std::vector<uint8_t> CoursePin(uint32_t map, int action, int index, int x, int y)
{
    ServerPacket p(0x56);
    p.u32(map).u8(static_cast<uint8_t>(action)).u8(static_cast<uint8_t>(index)).u16(static_cast<uint16_t>(x))
        .u16(static_cast<uint16_t>(y));
    return p.bytes();
}

// One record for both the single item (0x25) and the full contents (0x3C), so the two cannot drift
// apart. Unlike ItemPacket it always writes the amount, even when it is 1.
void PutContainerRecord(ServerPacket& p, const DemoShard::Item& item)
{
    p.u32(item.serial).u16(item.art).u8(0).u16(item.amount).u16(static_cast<uint16_t>(item.x));
    p.u16(static_cast<uint16_t>(item.y)).u32(item.container).u16(0);
}

// One worn piece as MobilePacket lists it. A hue of 0 means undyed, and the hue is then left out
// of the packet altogether.
struct Worn {
    uint32_t serial;
    uint16_t art;
    uint8_t layer;
    uint16_t hue = 0;
};

constexpr uint8_t kHairLayer = 11, kBeardLayer = 16;
// A ghost and all it wears show in greys (the ghost body is drawn with the
// living body's frames).
constexpr uint16_t kGhostHue = 995;

// What a person wears: a shirt (a woman's bodice), a man's trousers or a
// woman's skirt, the hair and a man's facial hair of the look; serials from
// `base` on for another than the player (its clothes are no items of the shard).
std::vector<Worn> Clothes(const DemoShard::Look& look, bool woman, uint32_t base)
{
    // A base of 0 selects the player's own fixed serials. Any other base gives each kind of piece
    // its own offset from 0 to 3, so a person takes up four serials even when hair or beard is
    // missing.
    std::vector<Worn> worn{{base ? base : DemoShard::kShirtSerial, kShirtArt, kShirtLayer, look.shirtHue}};
    if (woman)
        worn.push_back({base ? base + 1 : DemoShard::kSkirtSerial, kSkirtArt, kTrousersLayer, look.pantsHue});
    else
        worn.push_back({base ? base + 1 : DemoShard::kTrousersSerial, kTrousersArt, kTrousersLayer, look.pantsHue});
    // A style of 0 stands for none and adds no entry.
    if (look.hairStyle)
        worn.push_back({base ? base + 2 : DemoShard::kHairSerial, look.hairStyle, kHairLayer, look.hairHue});
    // Tested here too, so a look with a beard style on a woman's body still shows none.
    if (look.beardStyle && !woman)
        worn.push_back({base ? base + 3 : DemoShard::kBeardSerial, look.beardStyle, kBeardLayer, look.beardHue});
    return worn;
}

// The hue is passed apart from m.hue, which lets sendPlayer show a ghost in grey without losing
// the living skin colour.
ServerPacket MobilePacket(const DemoShard::Mobile& m, uint16_t hue, const std::vector<Worn>& worn)
{
    ServerPacket p(0x78);
    p.u32(m.serial).u16(m.body).u16(static_cast<uint16_t>(m.x)).u16(static_cast<uint16_t>(m.y));
    p.u8(static_cast<uint8_t>(m.z)).u8(m.direction).u16(hue).u8(0).u8(1);
    for (const Worn& w : worn) {
        // A hued item says so in its art's top bit, and its hue follows.
        p.u32(w.serial).u16(static_cast<uint16_t>(w.art | (w.hue ? 0x8000 : 0))).u8(w.layer);
        if (w.hue)
            p.u16(w.hue);
    }
    // A zero serial ends the list of worn pieces, so no piece may have the serial 0.
    p.u32(0);
    return p;
}

std::string Hex(const Bytes& p, size_t max)
{
    std::string s;
    // Exactly enough for two digits, the space and the closing zero.
    char b[4];
    for (size_t i = 0; i < p.size() && i < max; ++i) {
        std::snprintf(b, sizeof b, "%02X ", p[i]);
        s += b;
    }
    // The dots tell a shortened dump from a packet that just happens to have max bytes.
    if (p.size() > max)
        s += "...";
    return s;
}

} // namespace

// Serves the slots at start, the wanderers' appearance and, in create, the replacement for colours
// outside the grids. Its skin and hair hues therefore have to stay within the ranges create tests,
// 1002-1058 and 1102-1149.
DemoShard::Look DemoShard::DefaultLook(bool woman)
{
    Look look;
    look.skinHue = woman ? 1004 : 1006;
    look.hairStyle = woman ? 0x203C : 0x203B;
    look.hairHue = woman ? 1105 : 1103;
    look.shirtHue = woman ? 18 : 16;
    look.pantsHue = woman ? 18 : 9;
    return look;
}

// The position in this list is the city's number on the wire: sendCharacterList numbers the towns
// by it and create looks the chosen number up again. Both must go on using this one list.
const std::vector<DemoShard::StartCity>& DemoShard::StartCities()
{
    // The town names are the city screen's; each puts a new character somewhere in the meadow.
    static const std::vector<StartCity> cities = {
        {"Harrowgate", "The North Gate", {14, 8}},   {"Brightwater", "The Pond", {22, 23}},
        {"Kestrel Ford", "Crossroads", kStart},      {"Millhaven", "The Stone Yard", {42, 30}},
        {"Stonebridge", "The South Meadow", {24, 44}}, {"Greywick", "The East Road", {54, 32}},
        {"Ashmoor", "The Old Trees", {12, 50}},      {"Fenhollow", "The West Fields", {6, 28}},
        {"Thornbury", "The North Road", {34, 10}},
    };
    return cities;
}

DemoShard::DemoShard(const ProtocolKeyValues& keys, const ShardOptions& options, Log log)
    : m_keys(keys), m_options(options), m_log(std::move(log))
{
    m_characters = options.characters;
    // Brings the names to exactly kSlots: missing ones become empty, which marks a free slot, and
    // surplus ones are cut off. m_bodies, m_looks and m_slotSkills are then filled to the same
    // length, because one slot number indexes all four.
    m_characters.resize(kSlots);
    // Slots alternate between the bodies: 0 is a man, 1 a woman, 2 a man again. A character made
    // later overwrites its slot's entry.
    for (size_t slot = 0; slot < m_characters.size(); ++slot)
        m_bodies.push_back(slot % 2 ? kWomanBody : kHumanBody);
    for (uint16_t body : m_bodies)
        m_looks.push_back(DefaultLook(body == kWomanBody));
    m_slotSkills.assign(m_characters.size(), DefaultSkills());
    m_login = std::make_unique<kstest::TestServer>(keys, options.loginPort);
    m_game = std::make_unique<kstest::TestServer>(keys, options.gamePort);
    std::random_device rd;
    // Setting the lowest bit keeps the key from ever being 0.
    m_relayKey = rd() | 1u;
    m_random = rd() | 1u;
    // The mask brings a start direction such as 10 down to 2, so that it can index the step tables
    // and be compared with what walk receives.
    m_player = {kPlayerSerial, options.startX, options.startY, 0, static_cast<uint8_t>(options.startDirection & 7)};
    m_wanderers = {{0x00002001, 24, 39, 0, 2, kHumanBody}, {0x00002002, 26, 43, 0, 6, kWomanBody}};
    // An item's last value is its container: 0 for the ground, otherwise the serial of what holds
    // it. Worn things have the player as container, and pickUp refuses them by that. Trousers and
    // skirt both exist here whatever the body; Clothes picks the one that is shown.
    m_items[kBackpackSerial] = {kBackpackSerial, kBackpackArt, 1, 0, 0, 0, kPlayerSerial};
    m_items[kShirtSerial] = {kShirtSerial, kShirtArt, 1, 0, 0, 0, kPlayerSerial};
    m_items[kTrousersSerial] = {kTrousersSerial, kTrousersArt, 1, 0, 0, 0, kPlayerSerial};
    m_items[kSkirtSerial] = {kSkirtSerial, kSkirtArt, 1, 0, 0, 0, kPlayerSerial};
    m_items[kChestSerial] = {kChestSerial, kChestArt, 1, kChestSpot.x, kChestSpot.y, 0, 0};
    m_items[kMapSerial] = {kMapSerial, kMapArt, 1, kMapSpot.x, kMapSpot.y, 0, 0};
    // At least one coin lies there even when the options ask for none, so the pile never has an
    // amount of 0.
    m_items[kCoinsSerial] = {kCoinsSerial, kCoinArt, std::max<uint16_t>(1, options.groundCoins), kCoinSpot.x, kCoinSpot.y, 0, 0};
    // Inside a container x and y are a point within that container and not map tiles; drop keeps
    // such points to 0-150 and 0-120.
    m_items[0x40001003] = {0x40001003, kAppleArt, 1, 40, 60, 0, kChestSerial};
    m_items[0x40001004] = {0x40001004, kGemArt, 3, 80, 70, 0, kChestSerial};
    m_items[0x40001005] = {0x40001005, kCoinArt, 12, 110, 60, 0, kChestSerial};
}

DemoShard::~DemoShard() = default;

bool DemoShard::listening() const { return m_login->listening() && m_game->listening(); }
uint16_t DemoShard::loginPort() const { return m_login->port(); }
uint16_t DemoShard::gamePort() const { return m_game->port(); }

// A null result means no item has that serial, which is also the case for the wanderers, as they
// are kept apart from m_items.
const DemoShard::Item* DemoShard::item(uint32_t serial) const
{
    const auto it = m_items.find(serial);
    return it == m_items.end() ? nullptr : &it->second;
}

void DemoShard::logPacket(const char* side, const Bytes& p)
{
    // The empty check has to come before p[0] is read below.
    if (!m_log || p.empty())
        return;
    char head[64];
    std::snprintf(head, sizeof head, "%s 0x%02X, %zu bytes", side, p[0], p.size());
    // The login packets carry the password: their bytes stay out of the log.
    const bool secret = p[0] == 0x80 || p[0] == 0x91;
    // Only the first 24 bytes are written, so a long packet still takes one short line.
    m_log(std::string(head) + (secret ? "" : ": " + Hex(p, 24)));
}

bool DemoShard::Pump(uint64_t nowMs)
{
    // Failure is final: after one false result neither connection is served again.
    if (m_failed)
        return false;
    if (!pumpLogin() || !pumpGame(nowMs)) {
        m_failed = true;
        return false;
    }
    // Looked at only after pumpGame, so packets the client sent just before it closed are still
    // read and handled.
    if (m_gameAccepted && m_game->peerClosed())
        leaveWorld();
    return true;
}

bool DemoShard::pumpLogin()
{
    // A newly waiting client is taken even while another is connected. Accepting uses up the whole
    // call, and reading begins with the next Pump.
    if (!m_loginAccepted || m_login->ClientWaiting()) {
        if (m_login->Accept(0)) {
            m_loginAccepted = true;
            // Half a packet left by the earlier connection would otherwise be read as the start of
            // the new one's stream.
            m_loginPending.clear();
            m_log("a client connects to the login server");
        }
        return true;
    }
    const Bytes got = m_login->ReadAvailable(0);
    // A read may end in the middle of a packet, so the rest stays buffered: 40 bytes of the
    // 62-byte account login wait here until the other 22 arrive.
    m_loginPending.insert(m_loginPending.end(), got.begin(), got.end());
    while (!m_loginPending.empty()) {
        const int length = LoginPacketLength(m_loginPending[0]);
        if (length < 0) {
            m_log("login: unknown packet 0x" + Hex({m_loginPending[0]}, 1) + "; the client is dropped");
            m_login->CloseClient();
            m_loginAccepted = false;
            m_loginPending.clear();
            // Dropping a client is no failure of the shard, hence true; the next client can still
            // connect.
            return true;
        }
        if (m_loginPending.size() < static_cast<size_t>(length))
            break;
        // A copy, because the bytes are erased from the buffer before the handler sees them, and
        // the handler may clear the buffer itself.
        const Bytes p(m_loginPending.begin(), m_loginPending.begin() + length);
        m_loginPending.erase(m_loginPending.begin(), m_loginPending.begin() + length);
        logPacket("login <-", p);
        if (!HandleLogin(p))
            return true;
    }
    return true;
}

// The packet is recorded before it is sent, so m_loginSent also holds one whose sending failed.
bool DemoShard::sendLogin(const Bytes& packet)
{
    m_loginSent.push_back(packet);
    return m_login->SendRaw(packet);
}

// False means that p has the wrong size for its id, or that the client said goodbye and is closed;
// pumpLogin then stops working through its buffer.
bool DemoShard::HandleLogin(const Bytes& p)
{
    if (p.empty() || LoginPacketLength(p[0]) != static_cast<int>(p.size()))
        return false;
    switch (p[0]) {
    case 0x80: {
        // After the id come two fields of 30 bytes, the account from 1 and the password from 31.
        // The size check above guarantees that both are there.
        const std::string account = kstest::FieldText(p, 1, 30), password = kstest::FieldText(p, 31, 30);
        ++m_loginAttempts;
        m_lastAccount = account;
        if (account != m_options.account || password != m_options.password) {
            ++m_loginRefusals;
            m_log("login: account '" + account + "' refused");
            // The connection stays open after a refusal, so the client can try another password on
            // it.
            sendLogin(Bytes{0x82, 0});
            break;
        }
        if (m_inWorld) {
            // One player at a time: the account is in use until that one logs out.
            ++m_loginRefusals;
            m_log("login: account '" + account + "' is already in the world; refused");
            sendLogin(Bytes{0x82, 1});
            break;
        }
        m_log("login: account '" + account + "' accepted");
        sendLogin(kstest::ServerListPacket({{m_options.shardName, 0, 0, 0, kstest::TestServer::kAddress}}, 0));
        break;
    }
    case 0x01: // the client leaves
        m_log("login: the client says goodbye");
        m_login->CloseClient();
        m_loginAccepted = false;
        m_loginPending.clear();
        return false;
    case 0xA0:
        // The number is only recorded: whichever shard is chosen, the client is sent to this one
        // game server.
        m_chosenShard = p[1] << 8 | p[2];
        // Opens the game side: until this is set, pumpGame turns away whoever connects there.
        m_relayed = true;
        sendLogin(kstest::RelayPacket(kstest::TestServer::kAddress, m_game->port(), m_relayKey));
        m_log("login: the client is handed over to the game server");
        break;
    default: break;
    }
    return true;
}

bool DemoShard::pumpGame(uint64_t nowMs)
{
    if (!m_gameAccepted || m_game->ClientWaiting()) {
        if (m_game->Accept(0)) {
            if (m_gameAccepted)
                leaveWorld(); // the one before is dropped for the new one
            m_gamePending.clear();
            // The seed the client opens with must be the key that the relay packet gave it, which
            // ties this connection to the one on the login server.
            if (!m_relayed || m_game->seed() != m_relayKey) {
                m_log("game: a client without the hand-over key is dropped");
                m_game->CloseClient();
                // True again: an uninvited client is turned away without ending the shard.
                return true;
            }
            m_gameAccepted = true;
            m_gameLoggedIn = false;
            m_game->StartGameStream();
            m_log("game: the handed-over client connects");
        }
        return true;
    }
    const Bytes got = m_game->ReadAvailable(0);
    m_gamePending.insert(m_gamePending.end(), got.begin(), got.end());
    if (!m_gameLoggedIn) {
        // The game login is exactly 65 bytes: 1 for the id, 4 for the key, 30 for the account and
        // 30 for the password. It is cut off here by that size, before the general packet loop may
        // run.
        if (m_gamePending.size() < 65)
            return true;
        const Bytes p(m_gamePending.begin(), m_gamePending.begin() + 65);
        m_gamePending.erase(m_gamePending.begin(), m_gamePending.begin() + 65);
        logPacket("game <-", p);
        m_received.push_back(p);
        // The account and password are compared once more because this is a new connection; the
        // key by itself does not admit the client.
        if (p[0] != 0x91 || Get32(p, 1) != m_relayKey || kstest::FieldText(p, 5, 30) != m_options.account ||
            kstest::FieldText(p, 35, 30) != m_options.password) {
            m_log("game: the game login does not match the hand-over; the client is dropped");
            m_game->CloseClient();
            // m_relayed is left set here, so the client may connect again with the same key.
            m_gameAccepted = false;
            return true;
        }
        m_gameLoggedIn = true;
        m_relayed = false; // a hand-over serves one connection
        sendCharacterList();
    }
    // Bytes that arrived together with the game login are handled in the same call.
    while (!m_gamePending.empty()) {
        const uint8_t id = m_gamePending[0];
        // Right only for ids of fixed length; for the variable ones the packet's own length field
        // replaces it below.
        size_t length = static_cast<size_t>(PacketLengthTable[id].length);
        if (PacketIdVariable(id)) {
            // The id and the two length bytes must have arrived before the length can be read.
            if (m_gamePending.size() < 3)
                break;
            length = Get16(m_gamePending, 1);
            // The stated length includes those 3 bytes. A smaller one cannot be true, and a 0
            // would take nothing off the buffer and keep this loop running forever.
            if (length < 3) {
                m_log("game: a packet shorter than its header");
                return false;
            }
        } else if (PacketLengthTable[id].length <= 0) {
            // Stricter than the login side: an id without a length ends the shard, as Pump returns
            // false from here on.
            m_log("game: unknown packet 0x" + Hex({id}, 1));
            return false;
        }
        if (m_gamePending.size() < length)
            break;
        const Bytes p(m_gamePending.begin(), m_gamePending.begin() + static_cast<std::ptrdiff_t>(length));
        m_gamePending.erase(m_gamePending.begin(), m_gamePending.begin() + static_cast<std::ptrdiff_t>(length));
        logPacket("game <-", p);
        // m_received keeps the packets in order of arrival, the game login included.
        m_received.push_back(p);
        if (!Handle(p))
            return false;
    }
    // The wanderers stand still while nobody is in the world.
    if (m_inWorld)
        wander(nowMs);
    return true;
}

// Each town is sent with its index in StartCities, and that index comes back as the city byte of a
// creation request.
void DemoShard::sendCharacterList()
{
    std::vector<kstest::ScriptedStartLocation> locations;
    for (size_t i = 0; i < StartCities().size(); ++i)
        locations.push_back({static_cast<uint8_t>(i), StartCities()[i].town, StartCities()[i].area});
    send(kstest::CharacterListPacket(m_characters, locations));
}

void DemoShard::leaveWorld()
{
    if (m_inWorld) {
        // Counts only those who were in the world; a client that leaves at the character list is
        // not a logout.
        ++m_logouts;
        m_log("the player left the world");
    } else {
        m_log("game: the client leaves");
    }
    m_game->CloseClient();
    m_gameAccepted = false;
    m_gameLoggedIn = false;
    m_inWorld = false;
    // A thing still on the cursor needs no further care: its entry in m_items kept the old
    // container and point, so the next entry to the world finds it where it was lifted.
    m_held = 0;
    // The next client has been shown nothing yet. Items, course and profiles are not reset here
    // and outlast the connection.
    m_seen.clear();
    m_gamePending.clear();
}

// The packet must not be empty, since its id is read for the log. Callers here mostly ignore the
// result; a closed connection is noticed by Pump instead.
bool DemoShard::send(const Bytes& packet)
{
    m_sent.push_back(packet);
    if (m_log) {
        char head[48];
        std::snprintf(head, sizeof head, "game -> 0x%02X, %zu bytes", packet[0], packet.size());
        m_log(head);
    }
    return m_game->SendGamePackets({packet});
}

// Hands all the packets over in one call. Unlike send it does not add them to m_sent, and it asks
// only for a connection, not for a player in the world.
bool DemoShard::SendAsIs(const std::vector<Bytes>& packets)
{
    size_t bytes = 0;
    for (const Bytes& p : packets)
        bytes += p.size();
    if (m_log)
        m_log("game -> " + std::to_string(packets.size()) + " packets as they are, " + std::to_string(bytes) +
              " bytes");
    return m_game && m_game->connected() && m_game->SendGamePackets(packets);
}

bool DemoShard::SendToClient(const Bytes& packet) { return m_inWorld && !packet.empty() && send(packet); }

bool DemoShard::Handle(const Bytes& p)
{
    // Repeats the size rules of pumpGame, so a packet handed in directly has to meet them too. The
    // fixed offsets read in the cases below depend on this.
    if (p.empty() || (PacketIdKnown(p[0]) && PacketLengthTable[p[0]].length > 0 &&
                      p.size() != static_cast<size_t>(PacketLengthTable[p[0]].length)))
        return false;
    // A variable packet must state exactly its own size.
    if (PacketIdVariable(p[0]) && (p.size() < 3 || Get16(p, 1) != p.size()))
        return false;
    switch (p[0]) {
    case 0x5D: play(p); break;
    case 0x00: create(p); break;
    case 0x83: erase(p); break;
    case 0x2C:
        // A ghost asks with action 0 to live again; action 2 ends the death screen.
        if (m_dead && p[1] == 0)
            resurrect();
        else if (!m_dead || p[1] != 2)
            m_log("game: a death-screen request (action " + std::to_string(p[1]) + ")" +
                  (m_dead ? "" : " while alive") + " is ignored");
        break;
    case 0x02: walk(p[1], p[2]); break;
    // Answered with the player's place and appearance as the shard has them, which brings a client
    // that has lost step back in line.
    case 0x22:
        if (m_inWorld)
            sendPlayer();
        break;
    case 0x03: {
        // Eight bytes come before the text: id, length (2), type, hue (2) and font (2). Nine is
        // thus the least that has any text.
        if (p.size() < 9) {
            m_log("game: a speech request without its text is dropped");
            break;
        }
        // The text ends at its first zero byte, or with the packet when there is none.
        const std::string text(p.begin() + 8, std::find(p.begin() + 8, p.end(), uint8_t{0}));
        speech(text, Get16(p, 4), Get16(p, 6));
        break;
    }
    case 0xAD: {
        // Here the text starts at 12 and its characters take two bytes each, so one character
        // needs 14.
        if (p.size() < 14) {
            m_log("game: a speech request without its text is dropped");
            break;
        }
        // Keyword codes (type bit 0xC0) are not looked at: the text is echoed as it is.
        std::string text;
        for (size_t i = 12; i + 1 < p.size(); i += 2) {
            const uint16_t c = Get16(p, i);
            if (c == 0)
                break;
            // The echo goes out as one-byte text, so a character from 256 up cannot be kept and
            // becomes a question mark.
            text += c < 256 ? static_cast<char>(c) : '?';
        }
        speech(text, Get16(p, 4), Get16(p, 6));
        break;
    }
    // The top bit is masked off because it is no part of the serial: 0x80000001 means the thing
    // with serial 1.
    case 0x06: use(Get32(p, 1) & 0x7FFFFFFFu); break;
    case 0x56: editCourse(p); break;
    case 0x07: pickUp(Get32(p, 1), Get16(p, 5)); break;
    case 0x13: wear(Get32(p, 1)); break;
    case 0x05: attack(Get32(p, 1)); break;
    case 0x08:
        // The height is signed: a byte of 0xFB is -5, not 251.
        drop(Get32(p, 1), Get16(p, 5), Get16(p, 7), static_cast<int8_t>(p[9]), Get32(p, 10));
        break;
    // A ping, returned with the number it came with.
    case 0x73: send({0x73, p[1]}); break;
    case 0x9B: // the player's call for help, answered as a shard without staff on hand answers it
        systemMessage("There is no staff on this shard to answer your call for help.");
        break;
    case 0xA7: tip(Get16(p, 1), p[3] != 0); break;
    case 0xB8: profile(p); break;
    // Byte 5 says what is wanted, 4 the status and 5 the skills. Questions about anyone but the
    // player get no answer.
    case 0x34:
        if (p.size() >= 10 && Get32(p, 6) == m_player.serial) {
            if (p[5] == 4)
                status();
            else if (p[5] == 5)
                sendSkills();
        }
        break;
    case 0x72: // the stance asked for is granted, with the fighting style it carries
        send({0x72, static_cast<uint8_t>(p[1] ? 1 : 0), p[2], p[3], p[4]});
        break;
    case 0x09: {
        // Only things in m_items get a label; a click on a wanderer finds nothing here.
        const Item* it = item(Get32(p, 1));
        if (it) {
            ServerPacket label(0x1C);
            label.u32(it->serial).u16(it->art).u8(6).u16(0x3B2).u16(3).field("", 30).text(
                it->art == kChestArt ? "a wooden chest" : it->art == kMapArt ? "a map of the meadow" : it->art >= kCoinArt && it->art <= kCoinArt + 2
                                                              ? std::to_string(it->amount) + " gold coins"
                                                              : "an item");
            send(label.bytes());
        }
        break;
    }
    default: break;
    }
    return true;
}

void DemoShard::play(const Bytes& p)
{
    if (m_inWorld) {
        m_log("game: a play request while in the world is ignored");
        return;
    }
    const std::string name = kstest::FieldText(p, 5, 30);
    // The slot alone decides who is played; the name in the request is merely compared with it for
    // the log.
    const uint32_t slot = Get32(p, 65);
    if (slot >= m_characters.size() || m_characters[slot].empty()) {
        m_log("game: no character in slot " + std::to_string(slot));
        send({0x53, 1}); // "does not exist anymore"
        return;
    }
    // The slot's values are copied into the working ones, so a ghost body from an earlier session
    // is replaced by the living one. The position belongs to no slot: m_player stays where the
    // last session left it.
    m_character = m_characters[slot];
    m_player.body = m_bodies[slot];
    m_look = m_looks[slot];
    m_skills = m_slotSkills[slot];
    if (!name.empty() && name != m_character)
        m_log("game: the play request names '" + name + "', slot " + std::to_string(slot) + " holds '" +
              m_character + "'");
    enterWorld();
}

// All refusals come before the first write to a slot, so a refused request leaves the character
// list as it was. The creation packet's fixed offsets are covered by Handle's size check.
void DemoShard::create(const Bytes& p)
{
    if (m_inWorld) {
        m_log("game: a creation request while in the world is ignored");
        return;
    }
    const std::string name = kstest::FieldText(p, 10, 30);
    const bool female = p[70] != 0;
    const uint8_t city = p[91];
    const uint32_t asked = Get32(p, 92);
    if (name.empty()) {
        m_log("game: a character without a name is refused");
        send({0x53, 3});
        return;
    }
    // Names have to be unique because profile texts are kept by name; two characters called the
    // same would share one.
    for (const std::string& c : m_characters)
        if (c == name) {
            m_log("game: a second '" + name + "' is refused");
            send({0x53, 2}); // "already exists"
            return;
        }
    // The slot the client chose when it is free, else the first free one.
    size_t slot = asked < m_characters.size() && m_characters[asked].empty() ? asked : m_characters.size();
    // A slot equal to the number of slots means none found yet. With slots 0 and 1 taken and 1
    // asked for, the search starts at 0 and stops at 2.
    for (size_t i = 0; slot == m_characters.size() && i < m_characters.size(); ++i)
        if (m_characters[i].empty())
            slot = i;
    if (slot == m_characters.size()) {
        m_log("game: no free slot for '" + name + "'");
        send({0x53, 3});
        return;
    }
    // A skin or hair colour the player left unchosen (0), or one from
    // outside its grid, is the shard's own for the gender.
    const Look standard = DefaultLook(female);
    // Both ends belong to the grid. An unchosen 0 lies below either range and is replaced like any
    // other stray value.
    auto within = [](uint16_t hue, uint16_t first, uint16_t last) { return hue >= first && hue <= last; };
    Look look;
    look.skinHue = Get16(p, 80);
    look.hairHue = Get16(p, 84);
    look.beardHue = Get16(p, 88);
    if (!within(look.skinHue, kFirstSkinHue, kLastSkinHue))
        look.skinHue = standard.skinHue;
    if (!within(look.hairHue, kFirstHairHue, kLastHairHue))
        look.hairHue = standard.hairHue;
    // The standard look names no beard colour, so the beard falls back to the standard hair
    // colour.
    if (!within(look.beardHue, kFirstHairHue, kLastHairHue))
        look.beardHue = standard.hairHue;
    // Clothes colours are kept as sent; with a 0 the piece is undyed, as MobilePacket then omits
    // its hue.
    look.shirtHue = Get16(p, 100);
    look.pantsHue = Get16(p, 102);
    // A style of 0 means none was wanted and passes without a log line. Any other value must be a
    // known style, and facial hair must also be for a man.
    const uint16_t hair = Get16(p, 82), beard = Get16(p, 86);
    if (HairItem(hair))
        look.hairStyle = hair;
    else if (hair != 0)
        m_log("game: hair style " + std::to_string(hair) + " is no hair; '" + name +
              "' is made without");
    if (BeardItem(beard) && !female)
        look.beardStyle = beard;
    else if (beard != 0)
        m_log("game: facial hair " + std::to_string(beard) + " is not for '" + name +
              "'; it is made without");
    // The three skills chosen, at their values (whole points; the list
    // carries tenths). A skill the install does not have, or one named
    // twice, is left out.
    std::vector<Skill> skills;
    for (size_t k = 0; k < 3; ++k) {
        // Number and value alternate from byte 74 on: the second skill has its number at 76 and
        // its value at 77.
        const uint8_t number = p[74 + 2 * k], value = p[75 + 2 * k];
        const bool known = number < SkillNames().size();
        const bool again = std::any_of(skills.begin(), skills.end(), [&](const Skill& s) { return s.number == number; });
        if (!known || again) {
            m_log("game: skill " + std::to_string(number) + (known ? " is chosen twice" : " is no skill") + "; '" +
                  name + "' is made without it");
            continue;
        }
        // 50 points become 500 tenths. The cap matters for odd input: a byte of 255 would make
        // 2550 and is held at 1000.
        skills.push_back({number, static_cast<uint16_t>(std::min(10 * value, 1000))});
    }
    // Nothing below can refuse any more, so the slot is filled now. Its four entries must change
    // together, or the new character would take over parts of the slot's former one.
    m_characters[slot] = name;
    m_bodies[slot] = female ? kWomanBody : kHumanBody;
    m_looks[slot] = look;
    m_look = look;
    m_slotSkills[slot] = skills;
    m_skills = skills;
    // An unknown city number is no reason to refuse the character; it starts at kStart.
    const Spot at = city < StartCities().size() ? StartCities()[city].spot : kStart;
    m_log("game: '" + name + "' is made in slot " + std::to_string(slot) + ", starting at " +
          (city < StartCities().size() ? StartCities()[city].town : "the crossroads"));
    m_character = name;
    m_player.body = m_bodies[slot];
    m_player.x = at.x;
    m_player.y = at.y;
    m_player.z = 0;
    // Facing south, the direction in which y grows.
    m_player.direction = 4;
    enterWorld();
}

void DemoShard::erase(const Bytes& p)
{
    if (m_inWorld)
        return;
    // The slot number stands at byte 31; the bytes between the id and it are not read.
    const uint32_t slot = Get32(p, 31);
    if (slot >= m_characters.size() || m_characters[slot].empty()) {
        m_log("game: nothing to delete in slot " + std::to_string(slot));
        send({0x85, 1}); // "does not exist"
        return;
    }
    m_log("game: '" + m_characters[slot] + "' in slot " + std::to_string(slot) + " is deleted");
    // The empty name alone frees the slot. Body, look and skills stay behind, out of reach, until
    // create overwrites them.
    m_characters[slot].clear();
    send(kstest::CharacterListUpdatePacket(m_characters));
}

bool DemoShard::inSight(int x, int y) const { return Distance(x, y, m_player.x, m_player.y) <= kSightRange; }

// Sends only what has just come into sight. Something that moves out of range is marked unseen
// without a packet, so it is sent again on the next approach.
void DemoShard::updateSight()
{
    for (const auto& [serial, it] : m_items) {
        // Contained things are shown when their container is opened, and the held one is on the
        // cursor, though its entry still gives the old place.
        if (it.container != 0 || serial == m_held)
            continue;
        const bool near = inSight(it.x, it.y);
        // A serial met for the first time is added as not seen. Items and wanderers share this
        // table, so their serials must not overlap.
        bool& seen = m_seen[serial];
        if (near && !seen)
            send(ItemPacket(it).bytes());
        seen = near;
    }
    for (const Mobile& m : m_wanderers) {
        // A wanderer's clothes get serials reckoned from its own, four apart: 0x2001 starts at
        // 0x40108004 and 0x2002 at 0x40108008, so the two sets never meet.
        const bool near = inSight(m.x, m.y);
        bool& seen = m_seen[m.serial];
        if (near && !seen)
            send(MobilePacket(m, DefaultLook(m.body == kWomanBody).skinHue,
                              Clothes(DefaultLook(m.body == kWomanBody), m.body == kWomanBody, 0x40100000u + (m.serial & 0xFFFF) * 4))
                     .bytes());
        seen = near;
    }
}

void DemoShard::enterWorld()
{
    m_dead = false;
    m_player.hue = m_look.skinHue;
    // Comes first, as it tells the client which serial and body are its own; the packets after it
    // refer to that player.
    send(kstest::LoginConfirmPacket(m_player.serial, m_player.body, static_cast<uint16_t>(m_player.x),
                                    static_cast<uint16_t>(m_player.y), static_cast<int16_t>(m_player.z),
                                    m_player.direction, 0));
    // The install's block digest table is the map's: the client may check the blocks it reads.
    send({0xC6});
    sendPlayer();
    // Cleared right before the look around, so everything near is sent to this client even if an
    // earlier one had seen it.
    m_seen.clear();
    updateSight();
    send({0x55});
    send({0x4F, 0}); // full daylight (and the entry's last packet is not a lone byte)
    // Set only when the entry has been sent in full. Until then SendToClient refuses, which keeps
    // outside packets from landing in the middle of it.
    m_inWorld = true;
    m_log("game: " + m_character + " enters the world");
}

// Two packets are needed: 0x20 places the player and gives its body, 0x78 adds what it wears.
void DemoShard::sendPlayer()
{
    const uint16_t hue = m_dead ? kGhostHue : m_player.hue;
    ServerPacket update(0x20);
    update.u32(m_player.serial).u16(m_player.body).u8(0).u16(hue).u8(0).u16(static_cast<uint16_t>(m_player.x));
    update.u16(static_cast<uint16_t>(m_player.y)).u16(0).u8(m_player.direction).u8(static_cast<uint8_t>(m_player.z));
    send(update.bytes());
    // What the player wears: the backpack and the clothes and hair of its look.
    const bool woman = m_player.body == kWomanBody || m_player.body == kWomanGhostBody;
    std::vector<Worn> worn{{kBackpackSerial, kBackpackArt, kBackpackLayer, 0}};
    for (const Worn& w : Clothes(m_look, woman, 0))
        worn.push_back(w);
    // A ghost and all it wears are grey.
    if (m_dead)
        for (Worn& w : worn)
            w.hue = kGhostHue;
    send(MobilePacket(m_player, hue, worn).bytes());
}

void DemoShard::die()
{
    // The death screen first: the client leaves war mode for it while
    // still alive, so that request is not taken for a ghost's.
    m_dead = true;
    send({0x2C, 0});
    // The ghost body keeps the sex, which is all resurrect has to go by when it chooses the living
    // body. The slot's own body in m_bodies is not touched.
    m_player.body = m_player.body == kWomanBody ? kWomanGhostBody : kGhostBody;
    sendPlayer();
    m_log("game: " + m_character + " dies");
}

void DemoShard::resurrect()
{
    // Cleared before sendPlayer, which otherwise would still paint everything grey.
    m_dead = false;
    m_player.body = m_player.body == kWomanGhostBody ? kWomanBody : kHumanBody;
    sendPlayer();
    m_log("game: " + m_character + " lives again");
}

void DemoShard::walk(uint8_t direction, uint8_t sequence)
{
    // Only the low three bits are the direction, so 0x82 is treated as 2.
    const int d = direction & 7;
    int x = m_player.x, y = m_player.y;
    // A request for another direction than the one faced only turns. Facing 2 at (10, 10), a 2
    // leads to (11, 10), while a 4 stays on the tile and faces south.
    if (d == m_player.direction) {
        x += kDx[d];
        y += kDy[d];
    }
    const bool occupied = std::any_of(m_wanderers.begin(), m_wanderers.end(),
                                      [&](const Mobile& m) { return m.x == x && m.y == y; });
    // A limit of 0 or less means none. Only real steps count towards it, so the player can still
    // turn on the spot when it is used up.
    const bool limited = m_options.moveLimit > 0 && m_moves >= m_options.moveLimit;
    if (d == m_player.direction && (!Walkable(x, y) || occupied || limited)) {
        ++m_stepsRefused;
        ServerPacket refuse(0x21);
        // The refusal names the step by its sequence and carries the true place and facing, to
        // which the client has to return.
        refuse.u8(sequence).u16(static_cast<uint16_t>(m_player.x)).u16(static_cast<uint16_t>(m_player.y));
        refuse.u8(m_player.direction).u8(static_cast<uint8_t>(m_player.z));
        send(refuse.bytes());
        return;
    }
    if (d == m_player.direction)
        ++m_moves;
    m_player.x = x;
    m_player.y = y;
    m_player.direction = static_cast<uint8_t>(d);
    // Counts turns as well as steps, unlike m_moves.
    ++m_stepsAcked;
    send({0x22, sequence, 0x01});
    // After the move, because what is in sight is measured from the new tile; the step is
    // confirmed first.
    updateSight();
}

void DemoShard::status()
{
    // Hits, stamina and mana full; the gold is what the backpack holds.
    uint32_t gold = 0;
    for (const auto& [s, i] : m_items)
        if (i.container == kBackpackSerial && i.art >= kCoinArt && i.art <= kCoinArt + 2)
            gold += i.amount;
    ServerPacket p(0x11);
    p.u32(m_player.serial).field(m_character, 30).u16(40).u16(40).u8(0).u8(1);
    p.u8(m_player.body == kWomanBody ? 1 : 0).u16(40).u16(35).u16(25);
    p.u16(35).u16(35).u16(25).u16(25).u32(gold).u16(2).u16(12);
    send(p.bytes());
}

// Number and value in tenths: {17, 300} is healing at 30.0 points.
const std::vector<DemoShard::Skill>& DemoShard::DefaultSkills()
{
    // Alchemy, anatomy, healing, fishing, archery and swordsmanship.
    static const std::vector<Skill> skills = {{0, 100}, {1, 200}, {17, 300}, {18, 400}, {31, 500}, {40, 600}};
    return skills;
}

void DemoShard::sendSkills()
{
    // The full list (numbered from 1 on the wire), each skill at its real
    // value, raising.
    ServerPacket p(0x3A);
    p.u8(0);
    for (const Skill& s : m_skills)
        p.u16(static_cast<uint16_t>(s.number + 1)).u16(s.value).u16(s.value).u8(0);
    // A zero ends the list, which is why skill 0 has to be sent as 1.
    p.u16(0);
    send(p.bytes());
}

void DemoShard::speech(const std::string& text, uint16_t hue, uint16_t font)
{
    ServerPacket p(0x1C);
    p.u32(m_player.serial).u16(m_player.body).u8(0).u16(hue).u16(font).field(m_character, 30).text(text);
    // The words are shown before they take effect. Only the exact text "die" kills, so "Die" or
    // "die!" is plain speech.
    send(p.bytes());
    if (text == "die" && !m_dead)
        die();
}

void DemoShard::systemMessage(const std::string& text)
{
    ServerPacket p(0x1C);
    // The all-ones serial and body stand for no speaker in the world, so the text appears as the
    // system's own.
    p.u32(0xFFFFFFFFu).u16(0xFFFF).u8(0).u16(0x3B2).u16(3).field("System", 30).text(text);
    send(p.bytes());
}

namespace {
// The tips of the day, by number, in lines that fit the tips window.
const char* const kTips[] = {
    "Double-click your character\rto open its paperdoll.",
    "Hold the right mouse button\rdown to walk towards the\rpointer: the farther the\rpointer, the faster.",
    "The chest beside the start\rholds a few things to take\ralong.",
    "The map south-east of the\rstart opens its course map\ron a double click.",
    "Say \"die\" and your\rcharacter walks as a ghost;\rthe paperdoll's War button\rbrings it back to life.",
};
// Counted from the array, so a tip can be added without touching anything else.
constexpr int kTipCount = static_cast<int>(sizeof kTips / sizeof kTips[0]);
} // namespace

void DemoShard::tip(int last, bool next)
{
    // The remainder of a negative number is negative in C++, hence the added count and second
    // remainder. With five tips, going back from 0 gives -1, then 4, the last tip; going on from 4
    // gives 0.
    const int n = ((last + (next ? 1 : -1)) % kTipCount + kTipCount) % kTipCount;
    const std::string text = kTips[n];
    ServerPacket p(0xA6);
    p.u8(0).u32(static_cast<uint32_t>(n)).u16(static_cast<uint32_t>(text.size())).raw({text.begin(), text.end()});
    send(p.bytes());
}

void DemoShard::profile(const std::vector<uint8_t>& p)
{
    // Id, length (2), mode and serial (4) make the 8 bytes that both kinds of request have.
    if (p.size() < 8) {
        m_log("game: a profile request without its serial is dropped");
        return;
    }
    const uint32_t serial = Get32(p, 4);
    if (p[3] == 1) { // the player's own text, changed
        if (serial != m_player.serial || p.size() < 12) {
            m_log("game: a profile update for another than the player is dropped");
            return;
        }
        // The stated count is capped by what the packet really holds: in one of 20 bytes there is
        // room for (20 - 12) / 2 = 4 characters, whatever it claims.
        const size_t n = std::min<size_t>(Get16(p, 10), (p.size() - 12) / 2);
        std::u16string text;
        for (size_t i = 0; i < n; ++i)
            text.push_back(static_cast<char16_t>(Get16(p, 12 + 2 * i)));
        // Kept by character name and only in memory, so it lasts across logouts but not beyond the
        // shard.
        m_profiles[m_character] = text;
        return;
    }
    if (serial != m_player.serial)
        return; // only the player's own paperdoll opens here
    ServerPacket answer(0xB8);
    // A character that never wrote a text gets an empty one here, which the lookup also adds to
    // the table.
    answer.u32(serial).text(m_character).unicode(u"A visitor to the meadow.").unicode(m_profiles[m_character]);
    send(answer.bytes());
}

// Presents a call for help as if the first wanderer had made it, or the player when there are no
// wanderers. Each name and the text follow their own length, so the lengths are taken from the
// strings.
void DemoShard::PageStaff()
{
    const Mobile caller = m_wanderers.empty() ? m_player : m_wanderers.front();
    const std::string name = "Wanderer", shard = "Demo", call = "I am stuck";
    ServerPacket p(0xC3);
    p.u32(0).u32(1).u32(0).u32(1).u32(caller.serial);
    p.u8(static_cast<uint32_t>(name.size())).raw({name.begin(), name.end()}).u16(0);
    p.u8(static_cast<uint32_t>(shard.size())).raw({shard.begin(), shard.end()});
    p.u32(95).u16(0).u32(static_cast<uint32_t>(caller.x)).u32(static_cast<uint32_t>(caller.y));
    p.u32(static_cast<uint32_t>(caller.z)).u32(1).u32(1).u32(0).u32(0); // volume, rank, call type stuck
    p.u8(1).raw({'E', 'N', 'U'}).u16(static_cast<uint32_t>(call.size()));
    // Two bytes a character, the low one first: 'I' is sent as 49 00. The count written before is
    // in characters, 10 for this text, and not in bytes.
    for (char c : call) // the text in the client's own byte order
        p.u8(static_cast<uint8_t>(c)).u8(0);
    send(p.bytes());
}

void DemoShard::use(uint32_t serial)
{
    // Tested first because the player is not among the items and would be ignored below.
    if (serial == m_player.serial) {
        // The player's own paperdoll, in peace.
        ServerPacket doll(0x88);
        doll.u32(serial).field(m_character, 60).u8(0);
        send(doll.bytes());
        return;
    }
    const auto it = m_items.find(serial);
    if (it == m_items.end() ||
        (it->second.art != kChestArt && it->second.art != kBackpackArt && it->second.art != kMapArt))
        return;
    const Item& box = it->second;
    // Reach matters only for what lies on the ground. The backpack, or a map carried in it, opens
    // wherever the player stands.
    if (box.container == 0 && Distance(box.x, box.y, m_player.x, m_player.y) > kReach) {
        ServerPacket p(0x1C);
        p.u32(0xFFFFFFFFu).u16(0xFFFF).u8(0).u16(0x3B2).u16(3).field("System", 30).text("That is too far away.");
        send(p.bytes());
        return;
    }
    if (box.art == kMapArt) {
        openCourseMap(serial);
        return;
    }
    // The container's window is opened before its contents are sent to fill it.
    ServerPacket open(0x24);
    open.u32(serial).u16(box.art == kChestArt ? kChestGump : kBackpackGump);
    send(open.bytes());
    // Gathered first because the packet gives the number of records ahead of the records.
    std::vector<const Item*> inside;
    for (const auto& [s, i] : m_items)
        if (i.container == serial)
            inside.push_back(&i);
    ServerPacket contents(0x3C);
    contents.u16(static_cast<uint32_t>(inside.size()));
    for (const Item* i : inside)
        PutContainerRecord(contents, *i);
    send(contents.bytes());
}

void DemoShard::openCourseMap(uint32_t serial)
{
    ServerPacket open(0x90);
    open.u32(serial).u16(kCourseMapArt).u16(kCourseMap.x1).u16(kCourseMap.y1).u16(kCourseMap.x2).u16(kCourseMap.y2)
        .u16(kCourseMap.width).u16(kCourseMap.height);
    send(open.bytes());
    // The course as the shard keeps it, and whether the player edits it.
    send(CoursePin(serial, 5, 0, 0, 0));
    // The client's course was emptied just before, so the pins are appended in their order and
    // opening the map twice does not double them.
    for (const auto& [x, y] : m_course)
        send(CoursePin(serial, 1, 0, x, y));
    send(CoursePin(serial, 7, m_courseEditing ? 1 : 0, 0, 0));
}

void DemoShard::editCourse(const Bytes& p)
{
    const uint32_t serial = Get32(p, 1);
    const Item* map = item(serial);
    // Nothing checks here that the map is open or near. There is one course for the whole shard,
    // so the serial serves only to recognise a map and to address the answer.
    if (!map || map->art != kMapArt) {
        m_log("game: a course edit for something that is no map is dropped");
        return;
    }
    const int action = p[5], index = p[6];
    const std::pair<uint16_t, uint16_t> pin{Get16(p, 7), Get16(p, 9)};
    // True for an existing pin only; moving and removing need that, while inserting also allows
    // the place just past the end.
    const bool inside = index >= 0 && static_cast<size_t>(index) < m_course.size();
    switch (action) {
    case 1:
        if (m_courseEditing && m_course.size() < kCoursePins)
            m_course.push_back(pin);
        break;
    case 2:
        // The new pin takes the given place and moves the later ones up: index 1 among three pins
        // makes it the second of four. An index equal to the count appends.
        if (m_courseEditing && m_course.size() < kCoursePins && static_cast<size_t>(index) <= m_course.size())
            m_course.insert(m_course.begin() + index, pin);
        break;
    case 3:
        if (m_courseEditing && inside)
            m_course[static_cast<size_t>(index)] = pin;
        break;
    case 4:
        if (m_courseEditing && inside)
            m_course.erase(m_course.begin() + index);
        break;
    case 5:
        if (m_courseEditing)
            m_course.clear();
        break;
    case 6:
        // The only edit that is answered, since the client needs to know which mode it is in now.
        // Outside edit mode the other edits change nothing.
        m_courseEditing = !m_courseEditing;
        send(CoursePin(serial, 7, m_courseEditing ? 1 : 0, 0, 0));
        break;
    default:
        m_log("game: a course edit with action " + std::to_string(action) + " is dropped");
        break;
    }
}

// A successful lift is not answered; only a refusal or the remainder of a split pile is sent.
void DemoShard::pickUp(uint32_t serial, int amount)
{
    const auto it = m_items.find(serial);
    // What the player wears stays on; the chest is too heavy; one thing at a time.
    uint8_t refused = 0xFF;
    // The order decides which reason is given: something that can never be lifted says so even
    // when it is also too far away.
    if (it == m_items.end() || it->second.container == kPlayerSerial || it->second.art == kChestArt)
        refused = kCannotLift;
    else if (m_held != 0)
        refused = kAlreadyHolding;
    else if (it->second.container == 0 && Distance(it->second.x, it->second.y, m_player.x, m_player.y) > kReach)
        refused = kTooFar;
    if (refused != 0xFF) {
        send({0x27, refused});
        return;
    }
    Item& pile = it->second;
    // An amount of 0, or one not below the pile's, takes the whole pile.
    if (amount > 0 && amount < pile.amount) {
        // Part of a pile: the part lifted keeps the serial, the rest stays
        // where it was as a pile of its own.
        Item rest = pile;
        // Taking 5 of 12 coins leaves the old serial with 5 on the cursor and makes a new pile of
        // 7 at the old place. The client is already dragging the old serial, so that one has to be
        // the part lifted.
        rest.serial = m_nextSerial++;
        rest.amount = static_cast<uint16_t>(pile.amount - amount);
        pile.amount = static_cast<uint16_t>(amount);
        m_items[rest.serial] = rest;
        sendItem(rest);
    }
    // Place and container stay as they were until the drop, and putBack relies on that to return
    // the thing.
    m_held = serial;
}

void DemoShard::drop(uint32_t serial, int x, int y, int z, uint32_t target)
{
    const auto it = m_items.find(serial);
    // Checks the serial against m_held, so a drop cannot move something that was never lifted.
    if (it == m_items.end() || serial != m_held) {
        send({0x27, kNoReason}); // not holding it
        return;
    }
    Item& item = it->second;
    // Dropping on the player's own figure means into the backpack.
    if (target == m_player.serial)
        target = kBackpackSerial;
    const auto box = m_items.find(target);
    if (target != 0xFFFFFFFFu && box != m_items.end() && (box->second.art == kBackpackArt || box->second.art == kChestArt)) {
        item.container = target;
        // No point given (dropped on the player or the closed container): the middle.
        item.x = x == 0xFFFF ? 70 : std::clamp(x, 0, 150);
        // A point outside is pulled to the edge: a y of 200 becomes 120. Dropped coins are not
        // merged with a pile already there.
        item.y = y == 0xFFFF ? 60 : std::clamp(y, 0, 120);
        item.z = 0;
        sendItem(item);
    } else if (target == 0xFFFFFFFFu && Distance(x, y, m_player.x, m_player.y) <= kReach && Walkable(x, y)) {
        item.container = 0;
        item.x = x;
        item.y = y;
        item.z = z;
        // Marked as seen because it is sent right here; updateSight would otherwise send it again
        // after the next step.
        m_seen[item.serial] = true;
        send(ItemPacket(item).bytes());
    } else {
        // Too far is said only of the ground; an unfit target or a blocked tile gives the wordless
        // reason.
        putBack(item, target == 0xFFFFFFFFu && Distance(x, y, m_player.x, m_player.y) > kReach ? kTooFar : kNoReason);
        return;
    }
    m_held = 0;
    // Confirms the drop, so the client lets go of the item.
    send({0x29});
}

// The item still has the container and point it was lifted from, so sending it again makes it
// reappear there. The refusal goes first to clear the cursor.
void DemoShard::putBack(Item& item, uint8_t reason)
{
    m_held = 0;
    send({0x27, reason});
    sendItem(item);
}

void DemoShard::wear(uint32_t serial)
{
    // Nothing that can be lifted here can be worn: what a character wears it
    // starts with.
    const auto it = m_items.find(serial);
    if (it == m_items.end() || serial != m_held) {
        send({0x27, kNoReason});
        return;
    }
    // The refused item returns to where it was lifted from, not to the backpack.
    putBack(it->second, kNoReason);
}

void DemoShard::attack(uint32_t serial)
{
    // A wanderer in sight becomes the player's combatant; anything else is no fight.
    const auto who = std::find_if(m_wanderers.begin(), m_wanderers.end(),
                                  [&](const Mobile& m) { return m.serial == serial && inSight(m.x, m.y); });
    ServerPacket combatant(0xAA);
    // A serial of 0 tells the client that it has no opponent. Nothing else follows from an attack,
    // neither blows nor damage.
    combatant.u32(who != m_wanderers.end() ? serial : 0);
    send(combatant.bytes());
}

// Picks the packet by where the item is: on the ground it is also marked as seen, while a
// contained one is not tracked in m_seen.
void DemoShard::sendItem(const Item& item)
{
    if (item.container == 0) {
        m_seen[item.serial] = true;
        send(ItemPacket(item).bytes());
        return;
    }
    ServerPacket p(0x25);
    PutContainerRecord(p, item);
    send(p.bytes());
}

void DemoShard::wander(uint64_t nowMs)
{
    if (m_nextWander == 0) // they stand where they entered for the first interval
        m_nextWander = nowMs + static_cast<uint64_t>(m_options.wanderMs);
    if (nowMs < m_nextWander)
        return;
    // Reckoned from now and not from the time it was due, so a long pause between calls leads to
    // one move and not a burst of them.
    m_nextWander = nowMs + static_cast<uint64_t>(m_options.wanderMs);
    for (Mobile& m : m_wanderers) {
        // A linear congruential step. The direction is taken from the upper bits because the low
        // bits of such a generator repeat after very few steps.
        m_random = m_random * 1103515245u + 12345u;
        const int d = static_cast<int>((m_random >> 16) % 8);
        const int x = m.x + kDx[d], y = m.y + kDy[d];
        // They keep to the meadow south-west of the crossroads.
        if (!Walkable(x, y) || y < 36 || y > 46 || x < 18 || x > 28 || (x == m_player.x && y == m_player.y))
            continue;
        m.x = x;
        m.y = y;
        m.direction = static_cast<uint8_t>(d);
        if (!inSight(m.x, m.y)) {
            // Forgotten once out of sight, so updateSight sends it whole, clothes included, when
            // the player comes near again.
            m_seen[m.serial] = false;
            continue;
        }
        m_seen[m.serial] = true;
        ServerPacket p(0x77);
        p.u32(m.serial).u16(m.body).u16(static_cast<uint16_t>(m.x)).u16(static_cast<uint16_t>(m.y));
        p.u8(static_cast<uint8_t>(m.z)).u8(m.direction).u16(0).u8(0).u8(1);
        send(p.bytes());
    }
}

} // namespace demo
