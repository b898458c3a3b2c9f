// The demo shard's answers to the game packets, packet by packet (no
// client connected: what it would send is kept in sent()).
#include "demo/shard.h"
#include "demo/world.h"
#include "frontend/citymap.h"
#include "support/net_keys.h"
#include "support/login_servers.h"
#include "support/server_packet.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <array>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

class DemoShardTest : public ::testing::Test {
protected:
    void Enter(int x, int y)
    {
        demo::ShardOptions options;
        options.account = "a";
        options.password = "b";
        options.startX = x;
        options.startY = y;
        shard = std::make_unique<demo::DemoShard>(kstest::MakeTestKeys(5), options, [this](const std::string& l) {
            log += l + "\n";
        });
        Bytes play(73, 0);
        play[0] = 0x5D;
        ASSERT_TRUE(shard->Handle(play));
        ASSERT_TRUE(shard->inWorld());
    }
    const Bytes& Last() const { return shard->sent().back(); }
    static Bytes Walk(uint8_t direction, uint8_t sequence) { return {0x02, direction, sequence, 0, 0, 0, 0}; }
    static Bytes Serial(uint8_t id, uint32_t serial, size_t length)
    {
        Bytes p(length, 0);
        p[0] = id;
        p[1] = uint8_t(serial >> 24), p[2] = uint8_t(serial >> 16), p[3] = uint8_t(serial >> 8), p[4] = uint8_t(serial);
        return p;
    }

    std::unique_ptr<demo::DemoShard> shard;
    std::string log;
};

TEST_F(DemoShardTest, StepsAreAcknowledgedAndStepsIntoWaterWallsAndTreesRefused)
{
    struct Case {
        int x, y;
        uint8_t direction;
        bool moves;
        const char* what;
    } cases[] = {
        {32, 37, 0, true, "grass to the road"},
        {18, 22, 0, false, "into the pond"},
        {39, 24, 2, false, "into the house's west wall"},
        {42, 27, 0, true, "through the door"},
        {24, 25, 0, false, "into a tree"},
        {1, 10, 6, true, "onto the meadow's last grass"},
        {0, 10, 6, false, "off the meadow's edge into the sea"},
        {10, 0, 0, false, "off the meadow's north edge into the sea"},
    };
    for (const Case& c : cases) {
        Enter(c.x, c.y);
        ASSERT_TRUE(shard->Handle(Walk(c.direction, 0))); // a turn towards it
        EXPECT_EQ(Last(), (Bytes{0x22, 0, 0x01})) << c.what;
        ASSERT_TRUE(shard->Handle(Walk(c.direction | 0x80, 1))); // running
        if (c.moves) {
            EXPECT_EQ(Last(), (Bytes{0x22, 1, 0x01})) << c.what;
            EXPECT_NE(shard->player().x * 100 + shard->player().y, c.x * 100 + c.y) << c.what;
        } else {
            const Bytes refuse{0x21, 1, uint8_t(c.x >> 8), uint8_t(c.x), uint8_t(c.y >> 8), uint8_t(c.y), c.direction, 0};
            EXPECT_EQ(Last(), refuse) << c.what;
            EXPECT_EQ(shard->player().x, c.x) << c.what;
            EXPECT_EQ(shard->player().y, c.y) << c.what;
        }
    }
}

// A client that lost count of its steps asks to resynchronise: the player's
// place comes again (0x20), and its look (0x78).
TEST_F(DemoShardTest, AResyncRequestGetsThePlayersPlaceAgain)
{
    Enter(32, 37);
    ASSERT_TRUE(shard->Handle(Walk(0, 0)));
    const size_t before = shard->sent().size();
    ASSERT_TRUE(shard->Handle({0x22, 0, 0}));
    const auto& sent = shard->sent();
    ASSERT_EQ(sent.size(), before + 2);
    const Bytes& update = sent[before];
    ASSERT_EQ(update.size(), 19u);
    EXPECT_EQ(update[0], 0x20);
    EXPECT_EQ((Bytes{update.begin() + 1, update.begin() + 5}), (Bytes{0, 0, 0x10, 0x01}));
    EXPECT_EQ((update[11] << 8 | update[12]), 32);
    EXPECT_EQ((update[13] << 8 | update[14]), 37);
    EXPECT_EQ(sent[before + 1][0], 0x78);
}

TEST_F(DemoShardTest, TheChestOpensWithinReachOnly)
{
    Enter(demo::kChestSpot.x - 2, demo::kChestSpot.y);
    ASSERT_TRUE(shard->Handle(Serial(0x06, demo::DemoShard::kChestSerial, 5)));
    const auto& sent = shard->sent();
    ASSERT_GE(sent.size(), 2u);
    const Bytes& open = sent[sent.size() - 2];
    EXPECT_EQ(open, (Bytes{0x24, 0x40, 0x00, 0x10, 0x01, 0x00, demo::kChestGump}));
    ASSERT_EQ(Last()[0], 0x3C);
    EXPECT_EQ((Last()[3] << 8 | Last()[4]), 3); // the apple, the gems and the coins
    EXPECT_EQ(Last().size(), 5u + 3 * 19u);

    Enter(demo::kChestSpot.x - 6, demo::kChestSpot.y);
    ASSERT_TRUE(shard->Handle(Serial(0x06, demo::DemoShard::kChestSerial, 5)));
    EXPECT_EQ(Last()[0], 0x1C); // "That is too far away."
}

TEST_F(DemoShardTest, TheMapOpensItsCourseAndKeepsTheEditsMadeWhileEditing)
{
    auto pin = [](int action, int index, int x, int y) {
        Bytes p = Serial(0x56, demo::DemoShard::kMapSerial, 11);
        p[5] = uint8_t(action), p[6] = uint8_t(index);
        p[7] = uint8_t(x >> 8), p[8] = uint8_t(x), p[9] = uint8_t(y >> 8), p[10] = uint8_t(y);
        return p;
    };
    Enter(demo::kMapSpot.x - 1, demo::kMapSpot.y);
    ASSERT_TRUE(shard->Handle(Serial(0x06, demo::DemoShard::kMapSerial, 5)));
    auto sent = shard->sent();
    ASSERT_GE(sent.size(), 3u);
    const Bytes& open = sent[sent.size() - 3];
    ASSERT_EQ(open.size(), 19u);
    EXPECT_EQ(open[0], 0x90);
    EXPECT_EQ(open[5] << 8 | open[6], demo::kCourseMapArt);
    EXPECT_EQ(open[15] << 8 | open[16], demo::kCourseMap.width);
    EXPECT_EQ(sent[sent.size() - 2], pin(5, 0, 0, 0)) << "the course the client had goes first";
    EXPECT_EQ(Last(), pin(7, 0, 0, 0)) << "not editing";

    ASSERT_TRUE(shard->Handle(pin(1, 0, 10, 20)));
    EXPECT_TRUE(shard->course().empty()) << "no edits before editing is on";
    ASSERT_TRUE(shard->Handle(pin(6, 0, 0, 0)));
    EXPECT_EQ(Last(), pin(7, 1, 0, 0));
    ASSERT_TRUE(shard->Handle(pin(1, 0, 10, 20)));
    ASSERT_TRUE(shard->Handle(pin(1, 0, 50, 20)));
    ASSERT_TRUE(shard->Handle(pin(2, 1, 30, 20)));
    ASSERT_TRUE(shard->Handle(pin(3, 2, 50, 60)));
    ASSERT_TRUE(shard->Handle(pin(4, 0, 0, 0)));
    ASSERT_TRUE(shard->Handle(pin(4, 9, 0, 0))); // no such pin
    using Pins = std::vector<std::pair<uint16_t, uint16_t>>;
    EXPECT_EQ(shard->course(), (Pins{{30, 20}, {50, 60}}));

    // Opened again: the course comes along.
    ASSERT_TRUE(shard->Handle(Serial(0x06, demo::DemoShard::kMapSerial, 5)));
    sent = shard->sent();
    EXPECT_EQ(sent[sent.size() - 3], pin(1, 0, 30, 20));
    EXPECT_EQ(sent[sent.size() - 2], pin(1, 0, 50, 60));
    EXPECT_EQ(Last(), pin(7, 1, 0, 0));
    ASSERT_TRUE(shard->Handle(pin(5, 0, 0, 0)));
    EXPECT_TRUE(shard->course().empty());
}

TEST_F(DemoShardTest, PickingUpAndDroppingAreAnsweredAndRefusalsPutThingsBack)
{
    Enter(demo::kCoinSpot.x + 1, demo::kCoinSpot.y);
    // The chest is too heavy to lift.
    ASSERT_TRUE(shard->Handle(Serial(0x07, demo::DemoShard::kChestSerial, 7)));
    EXPECT_EQ(Last(), (Bytes{0x27, 0x00})) << "cannot be lifted";
    // A drop of what is not held is refused.
    ASSERT_TRUE(shard->Handle(Serial(0x08, demo::DemoShard::kCoinsSerial, 14)));
    EXPECT_EQ(Last(), (Bytes{0x27, 0x05}));

    // The coins, dropped on the ground out of reach: back where they were.
    ASSERT_TRUE(shard->Handle(Serial(0x07, demo::DemoShard::kCoinsSerial, 7)));
    Bytes far = Serial(0x08, demo::DemoShard::kCoinsSerial, 14);
    far[5] = 0, far[6] = 60, far[7] = 0, far[8] = 60;
    far[10] = far[11] = far[12] = far[13] = 0xFF;
    ASSERT_TRUE(shard->Handle(far));
    EXPECT_EQ(Last()[0], 0x1A);
    EXPECT_EQ(shard->sent()[shard->sent().size() - 2], (Bytes{0x27, 0x01})) << "too far away";
    EXPECT_EQ(shard->item(demo::DemoShard::kCoinsSerial)->x, demo::kCoinSpot.x);

    // Worn: nothing lifted here can be; the coins come back, and are no
    // longer held.
    ASSERT_TRUE(shard->Handle(Serial(0x07, demo::DemoShard::kCoinsSerial, 7)));
    // A second lift while holding them: one thing at a time.
    ASSERT_TRUE(shard->Handle(Serial(0x07, demo::DemoShard::kMapSerial, 7)));
    EXPECT_EQ(Last(), (Bytes{0x27, 0x04})) << "already holding";
    Bytes wear = Serial(0x13, demo::DemoShard::kCoinsSerial, 10);
    wear[5] = 5;
    const uint32_t p = demo::DemoShard::kPlayerSerial;
    wear[6] = uint8_t(p >> 24), wear[7] = uint8_t(p >> 16), wear[8] = uint8_t(p >> 8), wear[9] = uint8_t(p);
    ASSERT_TRUE(shard->Handle(wear));
    EXPECT_EQ(Last()[0], 0x1A);
    EXPECT_EQ(shard->sent()[shard->sent().size() - 2], (Bytes{0x27, 0x05}));

    // Dropped on the player: into the backpack.
    ASSERT_TRUE(shard->Handle(Serial(0x07, demo::DemoShard::kCoinsSerial, 7)));
    Bytes onPlayer = Serial(0x08, demo::DemoShard::kCoinsSerial, 14);
    onPlayer[5] = onPlayer[6] = onPlayer[7] = onPlayer[8] = 0xFF;
    onPlayer[10] = uint8_t(p >> 24), onPlayer[11] = uint8_t(p >> 16), onPlayer[12] = uint8_t(p >> 8), onPlayer[13] = uint8_t(p);
    ASSERT_TRUE(shard->Handle(onPlayer));
    EXPECT_EQ(Last(), (Bytes{0x29}));
    const Bytes& added = shard->sent()[shard->sent().size() - 2];
    ASSERT_EQ(added.size(), 20u);
    EXPECT_EQ(added[0], 0x25);
    EXPECT_EQ(Bytes(added.begin() + 14, added.begin() + 18), (Bytes{0x40, 0x00, 0x10, 0x00})); // the backpack
    EXPECT_EQ(shard->item(demo::DemoShard::kCoinsSerial)->container, demo::DemoShard::kBackpackSerial);
}

// A lift of part of the pile leaves the rest on the ground as a pile of its
// own; no amount, the whole amount or more lifts the whole pile. The drop
// into the backpack carries the amount lifted.
TEST_F(DemoShardTest, LiftingPartOfAPileLeavesTheRestAsAPileOfItsOwn)
{
    const uint16_t pile = demo::ShardOptions{}.groundCoins;
    const struct {
        uint16_t asked, lifted;
    } cases[] = {{0, pile}, {pile, pile}, {uint16_t(pile + 150), pile}, {100, 100}, {1, 1}};
    for (const auto& c : cases) {
        Enter(demo::kCoinSpot.x + 1, demo::kCoinSpot.y);
        Bytes lift = Serial(0x07, demo::DemoShard::kCoinsSerial, 7);
        lift[5] = uint8_t(c.asked >> 8), lift[6] = uint8_t(c.asked);
        const size_t before = shard->sent().size();
        ASSERT_TRUE(shard->Handle(lift));
        EXPECT_EQ(shard->item(demo::DemoShard::kCoinsSerial)->amount, c.lifted) << c.asked;
        if (c.lifted < pile) {
            ASSERT_EQ(shard->sent().size(), before + 1) << c.asked;
            const Bytes& rest = Last();
            ASSERT_EQ(rest.size(), 16u);
            EXPECT_EQ(rest[0], 0x1A);
            const uint32_t serial = uint32_t(rest[3] << 24 | rest[4] << 16 | rest[5] << 8 | rest[6]) & 0x7FFFFFFFu;
            EXPECT_NE(serial, demo::DemoShard::kCoinsSerial);
            EXPECT_EQ(rest[9] << 8 | rest[10], pile - c.lifted) << c.asked;
            EXPECT_EQ(rest[11] << 8 | rest[12], demo::kCoinSpot.x);
            EXPECT_EQ(rest[13] << 8 | rest[14], demo::kCoinSpot.y);
            ASSERT_NE(shard->item(serial), nullptr);
            EXPECT_EQ(shard->item(serial)->amount, pile - c.lifted);
        } else {
            EXPECT_EQ(shard->sent().size(), before) << c.asked; // nothing is left behind
        }
        Bytes onPlayer = Serial(0x08, demo::DemoShard::kCoinsSerial, 14);
        onPlayer[5] = onPlayer[6] = onPlayer[7] = onPlayer[8] = 0xFF;
        const uint32_t p = demo::DemoShard::kPlayerSerial;
        onPlayer[10] = uint8_t(p >> 24), onPlayer[11] = uint8_t(p >> 16), onPlayer[12] = uint8_t(p >> 8), onPlayer[13] = uint8_t(p);
        ASSERT_TRUE(shard->Handle(onPlayer));
        const Bytes& added = shard->sent()[shard->sent().size() - 2];
        ASSERT_EQ(added[0], 0x25);
        EXPECT_EQ(added[8] << 8 | added[9], c.lifted) << c.asked;
    }
}

// A double click on the player opens the paperdoll; the status asked for
// counts the gold in the backpack.
TEST_F(DemoShardTest, ThePlayersPaperdollAndStatusAreAnswered)
{
    Enter(demo::kCoinSpot.x + 1, demo::kCoinSpot.y);
    const uint32_t player = demo::DemoShard::kPlayerSerial;
    ASSERT_TRUE(shard->Handle(Serial(0x06, player | 0x80000000u, 5)));
    ASSERT_EQ(Last().size(), 66u);
    EXPECT_EQ(Last()[0], 0x88);
    EXPECT_EQ(kstest::FieldText(Last(), 5, 60), "Aldric");

    auto statusGold = [&] {
        Bytes query{0x34, 0xED, 0xED, 0xED, 0xED, 4, 0, 0, 0, 0};
        query[6] = uint8_t(player >> 24), query[7] = uint8_t(player >> 16), query[8] = uint8_t(player >> 8),
        query[9] = uint8_t(player);
        EXPECT_TRUE(shard->Handle(query));
        const Bytes& s = Last();
        EXPECT_EQ(s[0], 0x11);
        EXPECT_EQ(s.size(), 66u);
        EXPECT_EQ(kstest::FieldText(s, 7, 30), "Aldric");
        return s.size() >= 62 ? uint32_t(s[58] << 24 | s[59] << 16 | s[60] << 8 | s[61]) : 0u;
    };
    EXPECT_EQ(statusGold(), 0u);
    ASSERT_TRUE(shard->Handle(Serial(0x07, demo::DemoShard::kCoinsSerial, 7)));
    Bytes onPlayer = Serial(0x08, demo::DemoShard::kCoinsSerial, 14);
    onPlayer[5] = onPlayer[6] = onPlayer[7] = onPlayer[8] = 0xFF;
    onPlayer[10] = uint8_t(player >> 24), onPlayer[11] = uint8_t(player >> 16), onPlayer[12] = uint8_t(player >> 8),
    onPlayer[13] = uint8_t(player);
    ASSERT_TRUE(shard->Handle(onPlayer));
    EXPECT_EQ(statusGold(), demo::ShardOptions{}.groundCoins);

    // Another's status is not told.
    const size_t before = shard->sent().size();
    ASSERT_TRUE(shard->Handle({0x34, 0xED, 0xED, 0xED, 0xED, 4, 0, 0, 0x20, 0x01}));
    EXPECT_EQ(shard->sent().size(), before);
}

// An attack on a wanderer in sight makes it the combatant (0xAA with its
// serial); on anything else there is no fight (0xAA with 0).
TEST_F(DemoShardTest, AnAttackedWandererBecomesTheCombatant)
{
    Enter(demo::kStart.x, demo::kStart.y);
    const demo::DemoShard::Mobile wanderer = shard->wanderers().front();
    for (const auto& [serial, combatant] : {std::pair{wanderer.serial, wanderer.serial}, {0x00002999u, 0u},
                                            {demo::DemoShard::kPlayerSerial, 0u}}) {
        ASSERT_TRUE(shard->Handle(Serial(0x05, serial, 5)));
        EXPECT_EQ(Last(), (Bytes{0xAA, uint8_t(combatant >> 24), uint8_t(combatant >> 16), uint8_t(combatant >> 8),
                                 uint8_t(combatant)}))
            << serial;
    }
}

// A call for help gets the line a shard without staff gives, and no staff
// page; the tips of the day come next and back in a ring; the player's
// profile comes with the text the player last sent for it.
TEST_F(DemoShardTest, HelpTipsAndTheProfileAreAnsweredAsAShardAnswersAPlayer)
{
    Enter(demo::kStart.x, demo::kStart.y);
    Bytes help(258, 0);
    help[0] = 0x9B;
    ASSERT_TRUE(shard->Handle(help));
    ASSERT_EQ(Last()[0], 0x1C);
    EXPECT_EQ(kstest::FieldText(Last(), 14, 30), "System");
    EXPECT_NE(std::string(Last().begin() + 44, Last().end()).find("help"), std::string::npos);
    EXPECT_TRUE(std::none_of(shard->sent().begin(), shard->sent().end(), [](const Bytes& p) { return p[0] == 0xC3; }));

    auto tip = [&](uint16_t last, uint8_t next) {
        EXPECT_TRUE(shard->Handle({0xA7, uint8_t(last >> 8), uint8_t(last), next}));
        const Bytes& t = Last();
        EXPECT_EQ(t[0], 0xA6);
        EXPECT_EQ(t[3], 0); // a tip, not a notice
        const size_t n = size_t(t[8] << 8 | t[9]);
        EXPECT_GT(n, 0u);
        EXPECT_EQ(t.size(), 10 + n);
        return int(t[4] << 24 | t[5] << 16 | t[6] << 8 | t[7]);
    };
    EXPECT_EQ(tip(0, 1), 1);
    const int last = tip(0, 0); // before the first: the last
    EXPECT_GT(last, 1);
    EXPECT_EQ(tip(static_cast<uint16_t>(last), 1), 0);

    const uint32_t player = demo::DemoShard::kPlayerSerial;
    kstest::ServerPacket ask(0xB8);
    ask.u8(0).u32(player);
    auto profile = [&] {
        EXPECT_TRUE(shard->Handle(ask.bytes()));
        return Last();
    };
    Bytes answer = profile();
    ASSERT_EQ(answer[0], 0xB8);
    EXPECT_EQ(Bytes(answer.begin() + 3, answer.begin() + 7), Bytes({0, 0, 0x10, 0x01}));
    EXPECT_EQ(std::string(answer.begin() + 7, answer.begin() + 14), std::string("Aldric\0", 7));
    EXPECT_EQ(Bytes(answer.end() - 2, answer.end()), Bytes({0, 0})); // the player's own text: none yet
    kstest::ServerPacket own(0xB8);
    own.u8(1).u32(player).u16(1).u16(2).u16('H').u16('i');
    ASSERT_TRUE(shard->Handle(own.bytes()));
    answer = profile();
    EXPECT_EQ(Bytes(answer.end() - 6, answer.end()), Bytes({0, 'H', 0, 'i', 0, 0}));

    const size_t before = shard->sent().size();
    kstest::ServerPacket other(0xB8);
    other.u8(0).u32(0x2001);
    ASSERT_TRUE(shard->Handle(other.bytes()));
    EXPECT_EQ(shard->sent().size(), before); // only the player's own is told
}

TEST_F(DemoShardTest, SpeechIsEchoedOverTheSpeakerAndBadPacketsAreDropped)
{
    Enter(demo::kStart.x, demo::kStart.y);
    kstest::ServerPacket say(0x03);
    say.u8(0).u16(0x34).u16(3).text("Hello");
    ASSERT_TRUE(shard->Handle(say.bytes()));
    const Bytes& echo = Last();
    ASSERT_EQ(echo[0], 0x1C);
    EXPECT_EQ(std::string(echo.begin() + 44, echo.end() - 1), "Hello");
    EXPECT_EQ(std::string(echo.begin() + 14, echo.begin() + 20), "Aldric");

    const size_t before = shard->sent().size();
    EXPECT_FALSE(shard->Handle({0x02, 0, 0}));             // short for its id
    EXPECT_FALSE(shard->Handle({0x03, 0x00, 0x09, 0, 0})); // length field says more
    EXPECT_TRUE(shard->Handle({0x03, 0x00, 0x05, 0, 0}));  // no text: dropped
    EXPECT_FALSE(shard->Handle({}));
    EXPECT_EQ(shard->sent().size(), before);
}

// The player's queries and the stance: the skill list and the status answer
// queries about the player only; a stance asked for comes back granted.
TEST_F(DemoShardTest, TheSkillListTheStatusAndTheStanceAreAnswered)
{
    Enter(demo::kStart.x, demo::kStart.y);
    auto query = [](uint8_t kind, uint32_t serial) {
        Bytes p(10, 0);
        p[0] = 0x34;
        p[5] = kind;
        p[6] = uint8_t(serial >> 24), p[7] = uint8_t(serial >> 16), p[8] = uint8_t(serial >> 8), p[9] = uint8_t(serial);
        return p;
    };
    const size_t before = shard->sent().size();
    ASSERT_TRUE(shard->Handle(query(5, demo::DemoShard::kPlayerSerial)));
    ASSERT_EQ(shard->sent().size(), before + 1);
    const Bytes& list = Last();
    ASSERT_EQ(list[0], 0x3A);
    ASSERT_EQ(list.size(), 4u + 6 * 7 + 2); // header, type, six entries, the closing zero
    EXPECT_EQ(list[1] << 8 | list[2], int(list.size()));
    EXPECT_EQ(list[3], 0); // the full list
    const int skills[] = {0, 1, 17, 18, 31, 40}; // alchemy, anatomy, healing, fishing, archery, swordsmanship
    for (int n = 0; n < 6; ++n) {
        const size_t at = 4 + 7 * size_t(n);
        EXPECT_EQ(list[at] << 8 | list[at + 1], skills[n] + 1);
        EXPECT_EQ(list[at + 2] << 8 | list[at + 3], 100 * (n + 1));
    }
    EXPECT_EQ(list[list.size() - 2] << 8 | list[list.size() - 1], 0);

    ASSERT_TRUE(shard->Handle(query(4, demo::DemoShard::kPlayerSerial)));
    EXPECT_EQ(Last()[0], 0x11);
    const size_t answered = shard->sent().size();
    ASSERT_TRUE(shard->Handle(query(5, 0x00002001))); // someone else's skills
    ASSERT_TRUE(shard->Handle(query(4, 0x00002001)));
    EXPECT_EQ(shard->sent().size(), answered);

    // The answer grants the stance and keeps the fighting style asked with it.
    struct Case {
        uint8_t asked, granted, style, value1, value2;
    } stances[] = {{1, 1, 4, 0, 0}, {0, 0, 4, 0, 0}, {7, 1, 1, 30, 70}};
    for (const Case& c : stances) {
        ASSERT_TRUE(shard->Handle({0x72, c.asked, c.style, c.value1, c.value2}));
        EXPECT_EQ(Last(), (Bytes{0x72, c.granted, c.style, c.value1, c.value2})) << int(c.asked);
    }
}

// The player enters wearing the backpack and the clothes and hair of the
// shard's own look for a man, which stay on when lifted.
TEST_F(DemoShardTest, ThePlayerWearsTheBackpackAndClothes)
{
    auto worn = [&] {
        const auto it = std::find_if(shard->sent().begin(), shard->sent().end(), [](const Bytes& p) {
            return p[0] == 0x78 && (p[3] << 24 | p[4] << 16 | p[5] << 8 | p[6]) == int(demo::DemoShard::kPlayerSerial);
        });
        std::vector<std::array<int, 3>> items; // art, layer, hue
        for (size_t at = 19; it != shard->sent().end() && at + 7 <= it->size();) {
            const int art = (*it)[at + 4] << 8 | (*it)[at + 5];
            if (art == 0)
                break;
            const int hue = art & 0x8000 ? (*it)[at + 7] << 8 | (*it)[at + 8] : 0;
            items.push_back({art & 0x7FFF, (*it)[at + 6], hue});
            at += art & 0x8000 ? 9 : 7;
        }
        return items;
    };
    Enter(demo::kStart.x, demo::kStart.y);
    const demo::DemoShard::Look man = demo::DemoShard::DefaultLook(false);
    EXPECT_EQ(worn(), (std::vector<std::array<int, 3>>{{demo::kBackpackArt, 0x15, 0},
                                                       {demo::kShirtArt, demo::kShirtLayer, man.shirtHue},
                                                       {demo::kTrousersArt, demo::kTrousersLayer, man.pantsHue},
                                                       {man.hairStyle, 11, man.hairHue}}));
    for (uint32_t serial : {demo::DemoShard::kShirtSerial, demo::DemoShard::kBackpackSerial}) {
        ASSERT_TRUE(shard->Handle(Serial(0x07, serial, 7)));
        EXPECT_EQ(Last(), (Bytes{0x27, 0x00})) << serial << ": cannot be lifted";
    }
}

// A player who says "die" gets the death screen and a ghost's body; the
// end of the death screen changes nothing; the ghost's request to live
// again (0x2C action 0, sent before its war-mode request) brings the body
// back, and the same request from the living is ignored.
TEST_F(DemoShardTest, APlayerWhoDiesWalksAsAGhostAndLivesAgainOnRequest)
{
    Enter(demo::kStart.x, demo::kStart.y);
    // 0x20 has no length field, 0x78 has one.
    auto body = [](const Bytes& p) { return p[0] == 0x78 ? p[7] << 8 | p[8] : p[5] << 8 | p[6]; };
    ASSERT_TRUE(shard->Handle({0x2C, 0}));
    EXPECT_FALSE(shard->dead());
    EXPECT_EQ(shard->player().body, demo::kHumanBody);

    kstest::ServerPacket say(0x03);
    say.u8(0).u16(0x34).u16(3).text("die");
    size_t before = shard->sent().size();
    ASSERT_TRUE(shard->Handle(say.bytes()));
    ASSERT_TRUE(shard->dead());
    const std::vector<Bytes> death(shard->sent().begin() + before + 1, shard->sent().end()); // after the echo
    ASSERT_EQ(death.size(), 3u);
    EXPECT_EQ(death[0], (Bytes{0x2C, 0}));
    ASSERT_EQ(death[1][0], 0x20);
    EXPECT_EQ(body(death[1]), demo::DemoShard::kGhostBody);
    ASSERT_EQ(death[2][0], 0x78);
    EXPECT_EQ(body(death[2]), demo::DemoShard::kGhostBody);
    // The ghost and what it wears come in greys (hue 995); alive, in its own hues.
    auto hues = [](const Bytes& p) {
        // 0x78: the hue at 15, two flag bytes, then the worn items from 19.
        std::vector<int> h{p[0] == 0x78 ? p[15] << 8 | p[16] : p[8] << 8 | p[9]};
        for (size_t i = 19; p[0] == 0x78 && i + 4 <= p.size() && (p[i] | p[i + 1] | p[i + 2] | p[i + 3]); i += 7) {
            const bool hued = p[i + 4] & 0x80;
            h.push_back(hued ? p[i + 7] << 8 | p[i + 8] : 0);
            i += hued ? 2 : 0;
        }
        return h;
    };
    EXPECT_EQ(hues(death[1]), std::vector<int>{995});
    const std::vector<int> ghostly = hues(death[2]);
    EXPECT_GE(ghostly.size(), 3u); // the body, the backpack and the shirt at least
    EXPECT_EQ(std::count(ghostly.begin(), ghostly.end(), 995), static_cast<long>(ghostly.size()));

    // The ghost walks; the death screen's end is no request.
    ASSERT_TRUE(shard->Handle(Walk(shard->player().direction, 0)));
    EXPECT_EQ(Last(), (Bytes{0x22, 0, 0x01}));
    before = shard->sent().size();
    ASSERT_TRUE(shard->Handle({0x2C, 2}));
    EXPECT_EQ(shard->sent().size(), before);
    EXPECT_TRUE(shard->dead());

    ASSERT_TRUE(shard->Handle({0x2C, 0}));
    EXPECT_FALSE(shard->dead());
    EXPECT_EQ(shard->player().body, demo::kHumanBody);
    ASSERT_GE(shard->sent().size(), before + 2);
    EXPECT_EQ(shard->sent()[before][0], 0x20);
    EXPECT_EQ(body(shard->sent()[before]), demo::kHumanBody);
    EXPECT_EQ(body(Last()), demo::kHumanBody);
    const std::vector<int> living = hues(Last());
    EXPECT_EQ(std::count(living.begin(), living.end(), 995), 0);
    EXPECT_EQ(living[0], shard->player().hue);
    ASSERT_TRUE(shard->Handle({0x72, 1, 0, 0x32, 0}));
    EXPECT_EQ(Last(), (Bytes{0x72, 1, 0, 0x32, 0}));
    before = shard->sent().size();
    ASSERT_TRUE(shard->Handle({0x2C, 0}));
    EXPECT_EQ(shard->sent().size(), before) << "the living are not raised";
}

// The pile beside the start is sent at entry, not again while in sight,
// and again once the player comes back within sight of it.
TEST_F(DemoShardTest, GroundItemsAreSentAgainWhenThePlayerComesBackInSight)
{
    Enter(demo::kStart.x, demo::kStart.y);
    auto coinsSent = [&] {
        return std::count_if(shard->sent().begin(), shard->sent().end(), [](const Bytes& p) {
            return p[0] == 0x1A && (uint32_t(p[3] << 24 | p[4] << 16 | p[5] << 8 | p[6]) & 0x7FFFFFFFu) ==
                                       demo::DemoShard::kCoinsSerial;
        });
    };
    EXPECT_EQ(coinsSent(), 1);
    uint8_t sequence = 0;
    auto step = [&](uint8_t direction) {
        ASSERT_TRUE(shard->Handle(Walk(direction, sequence++)));
        ASSERT_EQ(Last()[0] == 0x22 || Last()[0] == 0x1A, true);
    };
    step(2); // the turn east
    const int coinX = demo::kCoinSpot.x;
    while (shard->player().x - coinX < demo::DemoShard::kSightRange + 3)
        step(2);
    EXPECT_EQ(coinsSent(), 1) << "nothing more while going away";
    step(6); // the turn west
    while (shard->player().x - coinX > demo::DemoShard::kSightRange + 1) {
        step(6);
        EXPECT_EQ(coinsSent(), 1) << shard->player().x;
    }
    step(6);
    EXPECT_EQ(shard->player().x - coinX, demo::DemoShard::kSightRange);
    EXPECT_EQ(coinsSent(), 2) << "back within sight";
    step(6);
    EXPECT_EQ(coinsSent(), 2);
}

// The account's login: the shard list, a wrong password refused, and while
// the player is in the world a second login refused as "already in use".
TEST_F(DemoShardTest, ASecondLoginWhileThePlayerIsInTheWorldIsRefusedAsInUse)
{
    auto login = [](const std::string& account, const std::string& password) {
        Bytes p(62, 0);
        p[0] = 0x80;
        std::copy(account.begin(), account.end(), p.begin() + 1);
        std::copy(password.begin(), password.end(), p.begin() + 31);
        return p;
    };
    demo::ShardOptions options;
    options.account = "a";
    options.password = "b";
    shard = std::make_unique<demo::DemoShard>(kstest::MakeTestKeys(5), options, [this](const std::string& l) {
        log += l + "\n";
    });
    ASSERT_TRUE(shard->HandleLogin(login("a", "b")));
    EXPECT_EQ(shard->loginSent().back()[0], 0xA8);
    ASSERT_TRUE(shard->HandleLogin(login("a", "c")));
    EXPECT_EQ(shard->loginSent().back(), (Bytes{0x82, 0}));
    EXPECT_FALSE(shard->HandleLogin({0x80, 0})) << "short";

    Bytes play(73, 0);
    play[0] = 0x5D;
    ASSERT_TRUE(shard->Handle(play));
    ASSERT_TRUE(shard->inWorld());
    ASSERT_TRUE(shard->HandleLogin(login("a", "b")));
    EXPECT_EQ(shard->loginSent().back(), (Bytes{0x82, 1}));
    EXPECT_EQ(shard->loginRefusals(), 2);
    EXPECT_NE(log.find("already in the world"), std::string::npos);
}

// The city screen picks a start location by its own city's place in the
// list: the shard's list names the screen's cities in the screen's order.
TEST(DemoShardCities, EveryStartCityIsTheCityScreensAndPutsANewCharacterOnWalkableGround)
{
    ASSERT_EQ(demo::DemoShard::StartCities().size(), size_t(kStartCityCount));
    for (int i = 0; i < kStartCityCount; ++i) {
        const auto& c = demo::DemoShard::StartCities()[size_t(i)];
        EXPECT_STREQ(c.town, kStartCities[i].name) << i;
        EXPECT_TRUE(demo::Walkable(c.spot.x, c.spot.y)) << c.town;
    }
}

// 0x00 as the client builds it: the name, the gender, the start city, the
// slot and the look (hues plus 1, as the creation screens send them).
Bytes CreateRequest(const std::string& name, bool female, uint8_t city, uint32_t slot,
                    const demo::DemoShard::Look& look = {})
{
    Bytes p(104, 0);
    auto put16 = [&](size_t at, uint16_t v) { p[at] = uint8_t(v >> 8), p[at + 1] = uint8_t(v); };
    put16(80, look.skinHue), put16(82, look.hairStyle), put16(84, look.hairHue);
    put16(86, look.beardStyle), put16(88, look.beardHue), put16(100, look.shirtHue), put16(102, look.pantsHue);
    p[0] = 0x00;
    for (size_t i = 0; i < name.size() && i < 30; ++i)
        p[10 + i] = uint8_t(name[i]);
    p[70] = female;
    p[71] = 40, p[72] = 15, p[73] = 10;
    p[91] = city;
    p[92] = uint8_t(slot >> 24), p[93] = uint8_t(slot >> 16), p[94] = uint8_t(slot >> 8), p[95] = uint8_t(slot);
    return p;
}

Bytes DeleteRequest(uint32_t slot)
{
    Bytes p(39, 0);
    p[0] = 0x83;
    p[31] = uint8_t(slot >> 24), p[32] = uint8_t(slot >> 16), p[33] = uint8_t(slot >> 8), p[34] = uint8_t(slot);
    return p;
}

// The names of 0xA9 or 0x86, slot by slot.
std::vector<std::string> SlotNames(const Bytes& list)
{
    std::vector<std::string> names;
    for (size_t k = 0; k < 5; ++k)
        names.push_back(kstest::FieldText(list, 4 + 60 * k, 30));
    return names;
}

class DemoShardFrontEndTest : public ::testing::Test {
protected:
    DemoShardFrontEndTest()
    {
        demo::ShardOptions options;
        options.account = "a";
        options.password = "b";
        shard = std::make_unique<demo::DemoShard>(kstest::MakeTestKeys(6), options,
                                                  [this](const std::string& l) { log += l + "\n"; });
    }
    const Bytes& Last() const { return shard->sent().back(); }
    std::unique_ptr<demo::DemoShard> shard;
    std::string log;
};

// A new character takes the slot asked for, gets the body of its gender and
// enters the world at its city.
TEST_F(DemoShardFrontEndTest, ACreatedCharacterEntersTheWorldAtItsCity)
{
    // Slot 2 is free: the woman starts at the second city.
    ASSERT_TRUE(shard->Handle(CreateRequest("Corwin", true, 1, 2)));
    ASSERT_TRUE(shard->inWorld());
    EXPECT_EQ(shard->chosenCharacter(), "Corwin");
    EXPECT_EQ(shard->characters()[2], "Corwin");
    EXPECT_EQ(shard->player().body, demo::kWomanBody);
    const demo::Spot pond = demo::DemoShard::StartCities()[1].spot;
    EXPECT_EQ(shard->player().x, pond.x);
    EXPECT_EQ(shard->player().y, pond.y);
    EXPECT_EQ(shard->sent().front()[0], 0x1B);
}

// A new character enters with the skin hue, the hair and the clothes hues
// it was made with (0x20 and 0x78); a hair style that is none, or a beard
// on a woman, is left off.
TEST_F(DemoShardFrontEndTest, ANewCharacterWearsTheLookItWasMadeWith)
{
    struct Worn {
        uint32_t serial;
        int art, layer, hue;
        bool operator==(const Worn&) const = default;
    };
    auto appearance = [&](int* bodyHue, int* updateHue) {
        std::vector<Worn> worn;
        for (const Bytes& p : shard->sent()) {
            if (p[0] == 0x20)
                *updateHue = p[8] << 8 | p[9];
            if (p[0] != 0x78 || (p[3] << 24 | p[4] << 16 | p[5] << 8 | p[6]) != int(demo::DemoShard::kPlayerSerial))
                continue;
            *bodyHue = p[15] << 8 | p[16];
            worn.clear();
            for (size_t at = 19; at + 7 <= p.size();) {
                const uint32_t serial = uint32_t(p[at] << 24 | p[at + 1] << 16 | p[at + 2] << 8 | p[at + 3]);
                if (serial == 0)
                    break;
                const int art = p[at + 4] << 8 | p[at + 5];
                Worn w{serial, art & 0x7FFF, p[at + 6], 0};
                at += 7;
                if (art & 0x8000) {
                    w.hue = p[at] << 8 | p[at + 1];
                    at += 2;
                }
                worn.push_back(w);
            }
        }
        return worn;
    };
    using S = demo::DemoShard;
    const Worn pack{S::kBackpackSerial, demo::kBackpackArt, 0x15, 0};
    struct Case {
        bool female;
        S::Look look;
        int skin;
        std::vector<Worn> worn;
        const char* what;
    } cases[] = {
        {false, {1003, 0x203C, 1110, 0x2040, 1111, 1202, 1303}, 1003,
         {pack, {S::kShirtSerial, demo::kShirtArt, demo::kShirtLayer, 1202},
          {S::kTrousersSerial, demo::kTrousersArt, demo::kTrousersLayer, 1303}, {S::kHairSerial, 0x203C, 11, 1110},
          {S::kBeardSerial, 0x2040, 16, 1111}},
         "a man with long hair and a goatee"},
        {true, {1020, 0x2046, 1140, 0x2040, 1111, 1400, 1500}, 1020,
         {pack, {S::kShirtSerial, demo::kShirtArt, demo::kShirtLayer, 1400},
          {S::kSkirtSerial, demo::kSkirtArt, demo::kTrousersLayer, 1500}, {S::kHairSerial, 0x2046, 11, 1140}},
         "a woman: a skirt in the trousers' hue, no beard"},
        // Skin and hair left unchosen (0), or a beard in a colour of no grid:
        // the shard's own colours for the gender, never none.
        {false, {0, 0x203C, 0, 0x2040, 77, 1202, 1303}, S::DefaultLook(false).skinHue,
         {pack, {S::kShirtSerial, demo::kShirtArt, demo::kShirtLayer, 1202},
          {S::kTrousersSerial, demo::kTrousersArt, demo::kTrousersLayer, 1303},
          {S::kHairSerial, 0x203C, 11, S::DefaultLook(false).hairHue},
          {S::kBeardSerial, 0x2040, 16, S::DefaultLook(false).hairHue}},
         "a man made with the default colours"},
        {false, {1005, 0x0EED, 1110, 0, 0, 0, 0}, 1005,
         {pack, {S::kShirtSerial, demo::kShirtArt, demo::kShirtLayer, 0},
          {S::kTrousersSerial, demo::kTrousersArt, demo::kTrousersLayer, 0}},
         "hair that is no hair item, no beard, clothes unhued"},
    };
    for (const Case& c : cases) {
        shard = std::make_unique<demo::DemoShard>(kstest::MakeTestKeys(6), demo::ShardOptions{},
                                                  [this](const std::string& l) { log += l + "\n"; });
        ASSERT_TRUE(shard->Handle(CreateRequest("Corwin", c.female, 2, 2, c.look))) << c.what;
        ASSERT_TRUE(shard->inWorld()) << c.what;
        int bodyHue = -1, updateHue = -1;
        EXPECT_EQ(appearance(&bodyHue, &updateHue), c.worn) << c.what;
        EXPECT_EQ(bodyHue, c.skin) << c.what;
        EXPECT_EQ(updateHue, c.skin) << c.what;
    }
}

// A new character knows the three skills it was made with, at the values
// chosen (tenths on the list), and no other: not the six the shard's own
// characters know. A skill of no number the install has, or one chosen
// twice, is left out.
TEST_F(DemoShardFrontEndTest, ANewCharacterKnowsTheSkillsItWasMadeWith)
{
    using Skill = demo::DemoShard::Skill;
    struct Case {
        uint8_t chosen[6]; // number, value; three times
        std::vector<Skill> known;
        bool logged;
        const char* what;
    } cases[] = {
        {{17, 50, 1, 30, 39, 20}, {{17, 500}, {1, 300}, {39, 200}}, false, "healing, anatomy and veterinary"},
        {{0, 0, 45, 35, 24, 15}, {{0, 0}, {45, 350}, {24, 150}}, false, "the first skill, one at nothing"},
        {{17, 50, 17, 30, 200, 20}, {{17, 500}}, true, "one chosen twice, one of no number"},
    };
    for (const Case& c : cases) {
        shard = std::make_unique<demo::DemoShard>(kstest::MakeTestKeys(6), demo::ShardOptions{},
                                                  [this](const std::string& l) { log += l + "\n"; });
        log.clear();
        Bytes create = CreateRequest("Corwin", false, 2, 2);
        std::copy(std::begin(c.chosen), std::end(c.chosen), create.begin() + 74);
        ASSERT_TRUE(shard->Handle(create)) << c.what;
        ASSERT_TRUE(shard->inWorld()) << c.what;
        EXPECT_EQ(shard->skills(), c.known) << c.what;
        EXPECT_EQ(log.find("is made without it") != std::string::npos, c.logged) << c.what << "\n" << log;

        Bytes query(10, 0);
        query[0] = 0x34, query[5] = 5;
        const uint32_t serial = demo::DemoShard::kPlayerSerial;
        query[6] = uint8_t(serial >> 24), query[7] = uint8_t(serial >> 16);
        query[8] = uint8_t(serial >> 8), query[9] = uint8_t(serial);
        ASSERT_TRUE(shard->Handle(query)) << c.what;
        const Bytes& list = Last();
        ASSERT_EQ(list[0], 0x3A) << c.what;
        ASSERT_EQ(list.size(), 4 + 7 * c.known.size() + 2) << c.what;
        EXPECT_EQ(list[1] << 8 | list[2], int(list.size())) << c.what;
        std::vector<Skill> listed;
        for (size_t at = 4; at + 7 <= list.size(); at += 7) {
            EXPECT_EQ(list[at + 2] << 8 | list[at + 3], list[at + 4] << 8 | list[at + 5]) << "real and base";
            listed.push_back({uint16_t((list[at] << 8 | list[at + 1]) - 1), uint16_t(list[at + 2] << 8 | list[at + 3])});
        }
        EXPECT_EQ(listed, c.known) << c.what;
        EXPECT_EQ(list[list.size() - 2] << 8 | list[list.size() - 1], 0) << c.what;
    }
}

TEST_F(DemoShardFrontEndTest, ASlotTakenOrOutOfRangeGivesTheFirstFreeOneAndAFullListRefuses)
{
    ASSERT_TRUE(shard->Handle(CreateRequest("Dara", false, 2, 0))); // slot 0 holds Aldric
    EXPECT_EQ(shard->characters(), (std::vector<std::string>{"Aldric", "Brenna", "Dara", "", ""}));
    EXPECT_EQ(shard->player().body, demo::kHumanBody);
    EXPECT_EQ(shard->player().x, demo::kStart.x);
    // In the world, further requests are not answered.
    const size_t before = shard->sent().size();
    ASSERT_TRUE(shard->Handle(CreateRequest("Eamon", false, 2, 3)));
    EXPECT_EQ(shard->sent().size(), before);

    demo::ShardOptions full;
    full.characters = {"A1", "A2", "A3", "A4", "A5"};
    shard = std::make_unique<demo::DemoShard>(kstest::MakeTestKeys(6), full, [](const std::string&) {});
    ASSERT_TRUE(shard->Handle(CreateRequest("Sixth", false, 2, 9)));
    EXPECT_EQ(Last(), (Bytes{0x53, 3}));
    EXPECT_FALSE(shard->inWorld());
    ASSERT_TRUE(shard->Handle(CreateRequest("A3", false, 2, 0)));
    EXPECT_EQ(Last(), (Bytes{0x53, 2})) << "a name that exists";
    ASSERT_TRUE(shard->Handle(CreateRequest("", false, 2, 0)));
    EXPECT_EQ(Last(), (Bytes{0x53, 3})) << "no name";
    EXPECT_FALSE(shard->inWorld());
}

// A deletion answers with the whole list again, the slot emptied; an empty
// slot is refused as a character that does not exist.
TEST_F(DemoShardFrontEndTest, ADeletionAnswersWithTheNewList)
{
    ASSERT_TRUE(shard->Handle(DeleteRequest(0)));
    const Bytes& update = Last();
    ASSERT_EQ(update[0], 0x86);
    EXPECT_EQ(update.size(), 304u);
    EXPECT_EQ(update[1] << 8 | update[2], 304);
    EXPECT_EQ(SlotNames(update), (std::vector<std::string>{"", "Brenna", "", "", ""}));
    EXPECT_EQ(shard->characters()[0], "");

    for (uint32_t slot : {0u, 4u, 99u}) {
        ASSERT_TRUE(shard->Handle(DeleteRequest(slot)));
        EXPECT_EQ(Last(), (Bytes{0x85, 1})) << slot;
    }
    // Playing the deleted slot: the character does not exist.
    Bytes play(73, 0);
    play[0] = 0x5D;
    ASSERT_TRUE(shard->Handle(play));
    EXPECT_EQ(Last(), (Bytes{0x53, 1}));
    EXPECT_FALSE(shard->inWorld());
    // The slot is free again for a new character.
    ASSERT_TRUE(shard->Handle(CreateRequest("Aldric", false, 2, 0)));
    EXPECT_TRUE(shard->inWorld());
    EXPECT_EQ(shard->characters()[0], "Aldric");
}


// A client's seed can come a moment after its connection, as on a busy
// machine: the login server waits for it and keeps the client.
TEST(DemoShardSocketTest, AClientWhoseSeedComesLateIsKept)
{
    std::string log;
    demo::DemoShard shard(kstest::MakeTestKeys(5), demo::ShardOptions{}, [&](const std::string& l) { log += l + "\n"; });
    ASSERT_TRUE(shard.listening());
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(shard.loginPort());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    std::thread late([s] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const uint8_t seed[4] = {1, 2, 3, 4};
        (void)::send(s, seed, sizeof seed, MSG_NOSIGNAL);
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (log.find("a client connects") == std::string::npos && std::chrono::steady_clock::now() < end) {
        ASSERT_TRUE(shard.Pump(0)) << log;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    late.join();
    EXPECT_NE(log.find("a client connects to the login server"), std::string::npos) << log;
    ASSERT_TRUE(shard.Pump(0));
    uint8_t byte;
    errno = 0;
    EXPECT_EQ(::recv(s, &byte, 1, MSG_DONTWAIT), -1) << "the shard closed the connection";
    EXPECT_EQ(errno, EAGAIN);
    ::close(s);
}

} // namespace
