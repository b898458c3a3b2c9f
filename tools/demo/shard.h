#pragma once
// The demo shard: a login server and a game server on 127.0.0.1 that let one
// account play in the demo world. The login side checks the account, lists
// one shard and hands over; the game side checks the hand-over key and the
// account again, lists the account's characters (two at first) with the
// start cities, makes (0x00) and deletes (0x83) characters, and enters the
// chosen one at the start with a backpack, a chest with contents and a pile
// of coins beside it and two people who walk about. What the player leaves
// stays as it was for the next visit: the shard keeps running after the
// player logs out, and a second login to the account while the player is in
// the world is refused ("someone is already using this account"). Things on
// the ground are sent again whenever the player comes back within sight of
// them. It acknowledges steps and refuses
// those into walls, water and trees, echoes speech over the speaker, opens
// the chest and the backpack on a double click (the player's paperdoll on
// one on the player), tells the player's status when asked, and answers
// picking up and dropping (a part of a pile lifted leaves the rest as a pile
// of its own; a refused drop or wear puts the item back where it was). An
// attack on a wanderer makes it the player's combatant. A player who says
// "die" dies and walks on as a ghost; the ghost's request to live again (the
// war button) brings it back to life. A new character wears the skin, hair
// and clothes colours chosen for it (the shard's own skin and hair colour
// where none was chosen) and knows the three skills chosen for it, at the
// values chosen (the characters the shard starts with know six skills of
// the shard's). It sends the tips of the day asked for, answers the
// player's profile request and keeps the text the player writes in it, and
// answers a call for help with a line saying that no staff is there.
// Every packet it gets is logged (those that carry the password by id and
// length only).
//
// Pump() never waits long, so a program or a test can alternate it with
// other work in one loop.
#include "demo/world.h"
#include "wire/keys.h"
#include "support/test_peer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace demo {

struct ShardOptions {
    std::string account;
    std::string password;
    uint16_t loginPort = 0; // 0: one the system picks
    uint16_t gamePort = 0;
    std::string shardName = "Demo Shard";
    // The account's characters, by slot (an empty name is a free slot; at most five).
    std::vector<std::string> characters{"Aldric", "Brenna"};
    // Where the player enters the world.
    int startX = kStart.x, startY = kStart.y;
    uint8_t startDirection = 4;
    // The coins in the pile beside the start.
    uint16_t groundCoins = 250;
    // Milliseconds between the wandering mobiles' steps.
    int wanderMs = 900;
    // Moves the player may make (0: any); later ones are refused, so a
    // scripted walk ends where it should.
    int moveLimit = 0;
};

class DemoShard {
public:
    using Log = std::function<void(const std::string& line)>;

    DemoShard(const ProtocolKeyValues& keys, const ShardOptions& options, Log log);
    ~DemoShard();
    DemoShard(const DemoShard&) = delete;
    DemoShard& operator=(const DemoShard&) = delete;

    bool listening() const;
    uint16_t loginPort() const;
    uint16_t gamePort() const;

    // Accepts, reads and answers what has arrived; nowMs is a steady clock
    // in milliseconds (the wanderers' pace). False after a protocol error.
    bool Pump(uint64_t nowMs);

    // Answers one game packet as if the game client had sent it (the
    // packet whole, as the length table frames it); false on a protocol
    // error. Pump() hands every packet here.
    bool Handle(const std::vector<uint8_t>& packet);

    // Sends packets to the player's game connection as they are, whatever
    // they are (a scripted server's floods): logged as one line, not kept
    // in sent(). False without a game connection or when the send fails.
    bool SendAsIs(const std::vector<std::vector<uint8_t>>& packets);

    // Sends the player a help-queue page (0xC3) as staff get one: the first
    // wanderer's call for help. A player's own call for help gets no page.
    void PageStaff();

    // Answers one login packet as the login side does (false when the
    // packet is not one or the client is let go). Pump() hands each here.
    bool HandleLogin(const std::vector<uint8_t>& packet);

    // Sends a game packet to the client in the world at once (a change a
    // benchmark makes); false without one.
    bool SendToClient(const std::vector<uint8_t>& packet);

    // What the game side got and sent, for checks.
    struct Item {
        uint32_t serial = 0;
        uint16_t art = 0;
        uint16_t amount = 1;
        int x = 0, y = 0, z = 0;
        uint32_t container = 0; // 0: on the ground
    };
    struct Mobile {
        uint32_t serial = 0;
        int x = 0, y = 0, z = 0;
        uint8_t direction = 0;
        uint16_t body = kHumanBody;
        uint16_t hue = 0;
    };
    // How a character looks: the hues as the creation request carries them,
    // and the hair and facial hair items (0: none).
    struct Look {
        uint16_t skinHue = 0, hairStyle = 0, hairHue = 0, beardStyle = 0, beardHue = 0, shirtHue = 0, pantsHue = 0;
    };
    // How the characters the shard starts with and its wanderers look: a
    // man in blue and olive, a woman in red with long fair hair.
    static Look DefaultLook(bool woman);
    // A skill as the skill list carries it: its number from 0 and its value
    // in tenths of a point.
    struct Skill {
        uint16_t number = 0;
        uint16_t value = 0;
        bool operator==(const Skill&) const = default;
    };
    // What the characters the shard starts with know.
    static const std::vector<Skill>& DefaultSkills();
    bool inWorld() const { return m_inWorld; }
    // The characters by slot ("" for a free one), and the visits ended.
    const std::vector<std::string>& characters() const { return m_characters; }
    int logouts() const { return m_logouts; }
    bool failed() const { return m_failed; }
    bool dead() const { return m_dead; }
    const Look& look() const { return m_look; }
    const std::vector<Skill>& skills() const { return m_skills; }
    const Mobile& player() const { return m_player; }
    const std::vector<Mobile>& wanderers() const { return m_wanderers; }
    const Item* item(uint32_t serial) const;
    const std::vector<std::vector<uint8_t>>& received() const { return m_received; }
    const std::vector<std::vector<uint8_t>>& sent() const { return m_sent; }
    const std::vector<std::vector<uint8_t>>& loginSent() const { return m_loginSent; }
    // The map item's course (pins in picture pixels) and whether the player edits it.
    const std::vector<std::pair<uint16_t, uint16_t>>& course() const { return m_course; }
    bool courseEditing() const { return m_courseEditing; }
    int stepsAcked() const { return m_stepsAcked; }
    int stepsRefused() const { return m_stepsRefused; }
    int moves() const { return m_moves; }
    std::string chosenCharacter() const { return m_character; }
    // The login side: account logins asked for and refused, the account
    // last named, and the shard index of the last choice (-1: none).
    int loginAttempts() const { return m_loginAttempts; }
    int loginRefusals() const { return m_loginRefusals; }
    std::string lastAccount() const { return m_lastAccount; }
    int chosenShard() const { return m_chosenShard; }

    static constexpr uint32_t kPlayerSerial = 0x00001001;
    static constexpr uint32_t kBackpackSerial = 0x40001000;
    static constexpr uint32_t kChestSerial = 0x40001001;
    static constexpr uint32_t kCoinsSerial = 0x40001002;
    static constexpr uint32_t kMapSerial = 0x40001008;
    static constexpr size_t kCoursePins = 50;
    static constexpr uint32_t kShirtSerial = 0x40001006, kTrousersSerial = 0x40001007;
    static constexpr uint32_t kHairSerial = 0x40001009, kBeardSerial = 0x4000100A, kSkirtSerial = 0x4000100B;
    static constexpr uint16_t kGhostBody = 402, kWomanGhostBody = 403;
    static constexpr int kSlots = 5;
    // How far the client keeps things about it.
    static constexpr int kSightRange = 18;

    // The start cities the character list offers, in the city screen's
    // order, and where in the demo world each puts a new character.
    struct StartCity {
        const char* town;
        const char* area;
        Spot spot;
    };
    static const std::vector<StartCity>& StartCities();

private:
    bool pumpLogin();
    bool pumpGame(uint64_t nowMs);
    void enterWorld();
    // The player's body, hue and what it wears (0x20 and 0x78).
    void sendPlayer();
    void die();
    void resurrect();
    // A line from the shard itself (0x1C from "System").
    void systemMessage(const std::string& text);
    // The tip of the day after (or before) the one last shown (0xA6).
    void tip(int last, bool next);
    // Answers a profile request, or keeps the player's own text (0xB8).
    void profile(const std::vector<uint8_t>& packet);
    void create(const std::vector<uint8_t>& p);
    void erase(const std::vector<uint8_t>& p);
    void play(const std::vector<uint8_t>& p);
    void leaveWorld();
    void sendCharacterList();
    // Sends what has come within sight since the last call (and forgets
    // what has gone out of it, as the client does).
    void updateSight();
    void walk(uint8_t direction, uint8_t sequence);
    void speech(const std::string& text, uint16_t hue, uint16_t font);
    void use(uint32_t serial);
    // The course map of a map item: opened with the course the shard keeps,
    // and the player's edits (0x56) kept while editing is on.
    void openCourseMap(uint32_t serial);
    void editCourse(const std::vector<uint8_t>& p);
    void status();
    void sendSkills();
    void pickUp(uint32_t serial, int amount);
    void drop(uint32_t serial, int x, int y, int z, uint32_t target);
    // The held item refused where it was to go: back where it was lifted.
    void putBack(Item& item, uint8_t reason);
    void wear(uint32_t serial);
    void attack(uint32_t serial);
    void wander(uint64_t nowMs);
    bool send(const std::vector<uint8_t>& packet);
    bool sendLogin(const std::vector<uint8_t>& packet);
    // The item where it is: on the ground (0x1A) or in its container (0x25).
    void sendItem(const Item& item);
    bool inSight(int x, int y) const;
    void logPacket(const char* side, const std::vector<uint8_t>& p);

    ProtocolKeyValues m_keys;
    ShardOptions m_options;
    Log m_log;
    std::unique_ptr<kstest::TestServer> m_login, m_game;
    bool m_loginAccepted = false, m_gameAccepted = false;
    std::vector<uint8_t> m_loginPending, m_gamePending;
    uint32_t m_relayKey = 0;
    bool m_relayed = false;
    bool m_gameLoggedIn = false;
    bool m_inWorld = false;
    bool m_failed = false;
    std::string m_character;
    std::map<std::string, std::u16string> m_profiles; // the characters' own profile texts
    std::vector<std::string> m_characters;
    std::vector<uint16_t> m_bodies; // by slot
    std::vector<Look> m_looks;      // by slot
    Look m_look;                    // the player's
    std::vector<std::vector<Skill>> m_slotSkills; // by slot
    std::vector<Skill> m_skills;                  // the player's
    bool m_dead = false;
    std::map<uint32_t, bool> m_seen; // what the client has been sent and keeps
    int m_logouts = 0;
    int m_loginAttempts = 0, m_loginRefusals = 0, m_chosenShard = -1;
    std::string m_lastAccount;
    Mobile m_player;
    std::vector<Mobile> m_wanderers;
    std::map<uint32_t, Item> m_items;
    std::vector<std::pair<uint16_t, uint16_t>> m_course; // pins in picture pixels
    bool m_courseEditing = false;
    uint32_t m_held = 0;
    uint32_t m_nextSerial = 0x40002000; // for piles split off
    uint64_t m_nextWander = 0;
    uint32_t m_random = 12345;
    int m_stepsAcked = 0, m_stepsRefused = 0, m_moves = 0;
    std::vector<std::vector<uint8_t>> m_received, m_sent, m_loginSent;
};

} // namespace demo
