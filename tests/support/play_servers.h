#pragma once
// The far side of an end-to-end game behind one face, so that one test plays
// against either: the scripted login and game servers (login_servers.h) or
// the demo shard (tools/demo). Both take the account "player1" with the
// password "hunter22" only, list one shard and two characters and put the
// second-chosen or first-chosen character into the world.
#include "wire/keys.h"
#include "support/login_servers.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace demo {
class DemoShard;
}

namespace kstest {

enum class PlayShard { Scripted, Demo };
// "Scripted" or "DemoShard", for the names of parameterised tests.
std::string PlayShardName(PlayShard kind);

class PlayServers {
public:
    static constexpr const char* kAccount = "player1";
    static constexpr const char* kPassword = "hunter22";

    virtual ~PlayServers() = default;
    static std::unique_ptr<PlayServers> Make(PlayShard kind, const ProtocolKeyValues& keys);

    virtual uint16_t loginPort() const = 0;
    // One step of both servers; false after a protocol error (why in *why).
    virtual bool Pump(std::string* why) = 0;

    // The login side: account logins asked for and refused, the account
    // last named, and the shard index chosen (-1: none).
    virtual int logins() const = 0;
    virtual int refusals() const = 0;
    virtual std::string account() const = 0;
    virtual int chosenShard() const = 0;

    // What the servers offer: the shard's name and index, the characters,
    // the first start location as the client names it ("town: area"), and
    // the player's serial and cell once in the world.
    virtual std::string shardName() const = 0;
    virtual int shardIndex() const = 0;
    virtual std::vector<std::string> characters() const = 0;
    virtual std::string startLocation() const = 0;
    // How many start locations the character list offers.
    virtual int startLocationCount() const = 0;
    virtual uint32_t playerSerial() const = 0;
    virtual int startX() const = 0;
    virtual int startY() const = 0;

    // The game side: the password of the game login, and every packet
    // after the game login, in order.
    virtual std::string gamePassword() const = 0;
    virtual std::vector<Bytes> gameReceived() const = 0;
    std::vector<uint8_t> gameReceivedIds() const;

    // Names these servers as the client's only login server.
    void NameAsLoginServer() const;
};

// The scripted pair, for tests that change their script.
class ScriptedPlayServers : public PlayServers {
public:
    explicit ScriptedPlayServers(const ProtocolKeyValues& keys);

    uint16_t loginPort() const override { return login.port(); }
    bool Pump(std::string* why) override;
    int logins() const override { return login.logins; }
    int refusals() const override { return login.refusals; }
    std::string account() const override { return login.account; }
    int chosenShard() const override { return login.chosenIndex; }
    std::string shardName() const override { return login.shards.at(0).name; }
    int shardIndex() const override { return login.shards.at(0).index; }
    std::vector<std::string> characters() const override { return {"Hero", "Mage"}; }
    std::string startLocation() const override { return "Harbour: Docks"; }
    int startLocationCount() const override { return 1; }
    uint32_t playerSerial() const override { return 0x00ABCDEF; }
    int startX() const override { return 20; }
    int startY() const override { return 20; }
    std::string gamePassword() const override { return game.password; }
    std::vector<Bytes> gameReceived() const override { return game.received; }

    ScriptedGameServer game;
    ScriptedLoginServer login;
};

class DemoPlayServers : public PlayServers {
public:
    explicit DemoPlayServers(const ProtocolKeyValues& keys);
    ~DemoPlayServers() override;

    uint16_t loginPort() const override;
    bool Pump(std::string* why) override;
    int logins() const override;
    int refusals() const override;
    std::string account() const override;
    int chosenShard() const override;
    std::string shardName() const override;
    int shardIndex() const override { return 0; }
    std::vector<std::string> characters() const override;
    std::string startLocation() const override; // the first of the start cities
    int startLocationCount() const override;
    uint32_t playerSerial() const override;
    int startX() const override;
    int startY() const override;
    std::string gamePassword() const override;
    std::vector<Bytes> gameReceived() const override;

    demo::DemoShard& shard() { return *m_shard; }
    const std::string& log() const { return m_log; }

private:
    std::unique_ptr<demo::DemoShard> m_shard;
    std::string m_log;
};

} // namespace kstest
