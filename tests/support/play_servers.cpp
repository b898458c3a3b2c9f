/*
 * Gives an end-to-end test one of two server back ends and answers its questions about them
 * through one interface. The scripted pair gets its script in its constructor and answers from
 * that script and from what its two servers recorded. The demo variant owns a shard, forwards to
 * it and separates the game login from the packets that follow. The counts and received packets
 * reflect what the Pump calls so far have taken in.
 */
#include "support/play_servers.h"

#include "demo/shard.h"
#include "os/clock.h"
#include "core/config.h"
#include "core/app.h"

namespace kstest {

std::string PlayShardName(PlayShard kind) { return kind == PlayShard::Scripted ? "Scripted" : "DemoShard"; }

std::unique_ptr<PlayServers> PlayServers::Make(PlayShard kind, const ProtocolKeyValues& keys)
{
    if (kind == PlayShard::Scripted)
        return std::make_unique<ScriptedPlayServers>(keys);
    return std::make_unique<DemoPlayServers>(keys);
}

std::vector<uint8_t> PlayServers::gameReceivedIds() const
{
    std::vector<uint8_t> ids;
    // An empty packet is listed as id 0 instead of being skipped, so entry i here stays the id of
    // packet i in gameReceived().
    for (const Bytes& p : gameReceived())
        ids.push_back(p.empty() ? 0 : p[0]);
    return ids;
}

void PlayServers::NameAsLoginServer() const
{
    configSettings().loginServers.entries.clear();
    CApp::loginServerIndex = 0;
    const std::string value = "127.0.0.1," + std::to_string(loginPort());
    ApplyConfigDirective(ConfigDirectiveId::LoginServer, value.c_str(), false);
}

// The login server is given game.port(), so the game server must be built first. Members are
// initialised in the order the header declares them, so game has to stay declared before login.
ScriptedPlayServers::ScriptedPlayServers(const ProtocolKeyValues& keys) : game(keys), login(keys, game.port(), 0x5A5A1234)
{
    login.requiredPassword = kPassword;
    // This one start city is what the header's startLocation() and startLocationCount() return as
    // constants, so change them together. The same holds for cell 20, 20 in the confirmation below
    // and startX() and startY().
    game.characterList = CharacterListPacket(characters(), {{0, "Harbour", "Docks"}});
    // The server goes on talking after 0x55 (a lone one-byte packet last in
    // the buffer waits for the next byte).
    game.onPlay = {LoginConfirmPacket(playerSerial(), 400, 20, 20, 0, 0, 0), {0xC6}, {0x55}, {0x73, 0}};
}

bool ScriptedPlayServers::Pump(std::string* why)
{
    if (!login.Pump()) {
        *why = "the login server saw a protocol error";
        return false;
    }
    if (!game.Pump()) {
        *why = "the game server saw a protocol error";
        return false;
    }
    return true;
}

DemoPlayServers::DemoPlayServers(const ProtocolKeyValues& keys)
{
    demo::ShardOptions options;
    options.account = kAccount;
    options.password = kPassword;
    options.startDirection = 0; // facing north, as the scripted player
    // The shard is made in the body and not in the initialiser list because its callback appends
    // to m_log, which is declared after m_shard and so is constructed later.
    m_shard = std::make_unique<demo::DemoShard>(keys, options, [this](const std::string& line) { m_log += line + "\n"; });
}

// Defined here because the header only forward-declares DemoShard, and unique_ptr needs the
// complete type to delete it.
DemoPlayServers::~DemoPlayServers() = default;

uint16_t DemoPlayServers::loginPort() const { return m_shard->loginPort(); }

bool DemoPlayServers::Pump(std::string* why)
{
    if (m_shard->Pump(os::GetTickCount()))
        return true;
    *why = "the demo shard stopped:\n" + m_log;
    return false;
}

int DemoPlayServers::logins() const { return m_shard->loginAttempts(); }
int DemoPlayServers::refusals() const { return m_shard->loginRefusals(); }
std::string DemoPlayServers::account() const { return m_shard->lastAccount(); }
int DemoPlayServers::chosenShard() const { return m_shard->chosenShard(); }
// The values read from a default ShardOptions, here and below, match the running shard because the
// constructor changes only the account, the password and the start direction.
std::string DemoPlayServers::shardName() const { return demo::ShardOptions{}.shardName; }
std::vector<std::string> DemoPlayServers::characters() const { return demo::ShardOptions{}.characters; }
uint32_t DemoPlayServers::playerSerial() const { return demo::DemoShard::kPlayerSerial; }
int DemoPlayServers::startX() const { return demo::ShardOptions{}.startX; }
int DemoPlayServers::startY() const { return demo::ShardOptions{}.startY; }

std::string DemoPlayServers::gamePassword() const
{
    const auto& got = m_shard->received();
    // Until a 0x91 packet stands first in the list there is no game login to read, and the answer
    // is an empty string.
    return !got.empty() && got[0][0] == 0x91 ? FieldText(got[0], 35, 30) : std::string();
}

std::vector<Bytes> DemoPlayServers::gameReceived() const
{
    const auto& got = m_shard->received();
    // Drops the game login, so packets 0x91, 0x5D, 0x73 come back as 0x5D, 0x73. A list that
    // starts with another packet is returned whole.
    if (!got.empty() && got[0][0] == 0x91)
        return {got.begin() + 1, got.end()};
    return got;
}

std::string DemoPlayServers::startLocation() const
{
    const auto& first = demo::DemoShard::StartCities().front();
    return std::string(first.town) + ": " + first.area;
}

int DemoPlayServers::startLocationCount() const { return static_cast<int>(demo::DemoShard::StartCities().size()); }

} // namespace kstest
