/*
 * Exercises the client's login path: dialling the configured login servers, reading the server
 * list, choosing a shard, following the relay to a game server and sending character requests.
 * Connections, server list and settings live in process-wide state, so the fixture resets it
 * before and after each test and puts back the packet handlers it replaces. Some tests hand bytes
 * directly to a connection's parser and check the outcome at once; others exchange real traffic
 * with test servers on the loopback address. In both, a handler's results are read back from CApp,
 * the connection records, the shard map and the captured reports.
 */
#include "net/loginsrv.h"
#include "app/linkregistry.h"
#include "app/wiring_screens.h"

#include "frontend/shardmap.h"
#include "net/charlist.h"
#include "wire/clientsock.h"
#include "wire/keys.h"
#include "wire/packet.h"
#include "wire/receive.h"
#include "os/clock.h"
#include "os/popup_menu.h"
#include "os/socket.h"
#include "core/config.h"
#include "files/filemgr.h"
#include "core/hwprofile.h"
#include "support/config_writer.h"
#include "support/login_servers.h"
#include "support/net_app.h"
#include "support/net_keys.h"
#include "support/temp_dir.h"
#include "support/test_peer.h"
#include "support/scoped_env.h"
#include "core/app.h"
#include "net/login.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using kstest::Bytes;
using kstest::ScriptedShard;

// A port on 127.0.0.1 that refuses connections.
uint16_t RefusingPort()
{
    uint16_t port = 0;
    // Port 0 lets the system pick a free port, which comes back through the pointer. Closing the
    // listener straight away leaves nothing listening there, so a later connect is refused at once
    // instead of waiting for a timeout.
    int s = os::ListenTcp(kstest::TestServer::kAddress, 0, &port);
    ::close(s);
    return port;
}

// Shared set-up for the login tests. The same resets run on both sides of a test, so neither
// leftovers of an earlier suite nor a test that stops at a failed assertion can change the next
// one.
class LoginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kstest::ResetNetworkGlobals();
        ResetConfigForTesting();
        CApp::resetConfigValuesForTesting();
        CApp::FreeServerList();
        ResetLoginServerForTesting();
        CloseShardMap();
        CApp::gameLoginSent = 0;
        CApp::shardName[0] = 0;
        keys = kstest::LoadTestKeys(33);
        const std::string exe = tmp.file("hd") + "/client";
        std::filesystem::create_directories(tmp.path() / "hd");
        // The reader is kept after SetUp returns, so it captures its own copy of the path. Names
        // other than ExePath come back as absent.
        FileManager::setInstallValueReader([exe](const char* name) -> std::optional<std::string> {
            if (std::string(name) == "ExePath")
                return exe;
            return std::nullopt;
        });
        // The start-up test writes its ExePath line to this same path.
        settingsFile.Set(tmp.file("settings"));
        // The present handlers are noted before the login handlers are registered. In the other
        // order the list would hold the login handlers themselves and TearDown would restore
        // nothing.
        for (uint8_t id : {0x82, 0xA8, 0x8C})
            saved.push_back({id, GetPacketHandler(id)});
        RegisterLoginPacketHandlers();
        // Pinned so that the order of the server list does not depend on the machine the tests run
        // on.
        localTimeZoneHours = 0;
        WireScreenAndMacroLinks();
    }
    void TearDown() override
    {
        ResetLinks();
        for (auto& [id, h] : saved)
            RegisterPacketHandler(id, h);
        kstest::ResetNetworkGlobals();
        CApp::FreeServerList();
        ResetLoginServerForTesting();
        CloseShardMap();
        ProtocolKeys::Unload();
        // The resolver and the chooser that tests install capture the fixture or locals of the
        // test body by reference, so they are removed here, before a later test could call into
        // objects that are gone.
        SetHostResolver(nullptr);
        os::SetPopupMenuChooser(nullptr);
        ResetConfigForTesting();
        CApp::resetConfigValuesForTesting();
        FileManager::shutdown();
        FileManager::setInstallValueReader(nullptr);
    }

    // The current connection with a record, connected to the server when one
    // is given.
    CClientSock* MainConnection(kstest::TestServer* server = nullptr, uint32_t seed = 0x01020304)
    {
        // The key is in place before the socket is opened; the relay tests show the key in force
        // at that time reaching the server as the connection's seed.
        CApp::connectionKey = seed;
        CClientSock* c = new CClientSock();
        CApp::pClientSock = c;
        if (server) {
            // EXPECT is used because the fatal ASSERT macros contain a plain return and do not
            // compile in a function that returns a value. A failed connect is therefore reported
            // but the test goes on.
            EXPECT_TRUE(c->Connect(kstest::TestServer::kAddress, server->port()));
            EXPECT_TRUE(server->Accept());
        }
        // A record is appended even when no server is given, since tests read and change
        // CApp::connectionList directly after this call.
        AppendConnectionRecord(NewConnectionRecord(nullptr, c));
        return c;
    }
    // Received bytes handled as the connection's own stream.
    static void Feed(CClientSock* c, const Bytes& bytes)
    {
        // Taking the bytes and parsing them are separate steps. The handlers run inside
        // ProcessInput on the caller's stack, so their effects can be checked on the next line,
        // and a handler that replaces this connection must not destroy it.
        c->TakeReceived(bytes.data(), static_cast<int>(bytes.size()));
        c->ProcessInput();
    }
    // The names in display order, which is what the sorting test compares.
    static std::vector<std::string> ShownNames()
    {
        std::vector<std::string> names;
        for (const ShardListItem& item : ShardMapItems())
            names.push_back(item.text);
        return names;
    }

    kstest::TempDir tmp;
    ProtocolKeyValues keys;
    kstest::ScopedEnv settingsFile{"KS_SETTINGS_FILE"};
    // Packet id and former handler, filled in SetUp and written back in TearDown.
    std::vector<std::pair<uint8_t, PacketHandler>> saved;
};

// ---- the server list ----

TEST(TimeZoneDistance, TheShorterWayRoundTheClock)
{
    // The difference is taken round a 24-hour clock. For 10 and -8 it is 18 one way and 24 - 18 =
    // 6 the other, so 6 counts; 12 and -12 are 24 apart, which is the same place, so 0.
    struct Case {
        int server, local, distance;
    } cases[] = {
        {10, -8, 6}, {-8, 10, 6}, {3, 0, 3}, {-3, 0, 3}, {0, 0, 0}, {12, -12, 0}, {5, 2, 3}, {-11, 11, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimeZoneDistance(c.server, c.local), c.distance) << c.server << " from " << c.local;
}

// Sorting has to move several parallel arrays together. The test gives each server a name, index
// and address that all encode its place in the packet, then checks that they still agree after the
// sort.
TEST_F(LoginTest, TheListIsSortedByTimeZoneDistance)
{
    struct Case {
        std::vector<int> zones;
        int local;
        // Names in packet order, built as "s", the 1-based place, "z" and the zone. The digit
        // after "s" later tells where an entry came from.
        std::vector<std::string> order;
    } cases[] = {
        // Distances 3, 1, 1, 0: the fourth, second, third, first.
        {{3, 1, -1, 0}, 0, {"s1z3", "s2z1", "s3z-1", "s4z0"}},
        // Time-zone byte 50 is never chosen: it only moves back.
        {{50, 3, 1}, 0, {"s1z50", "s2z3", "s3z1"}},
        {{3, 50, 0}, 0, {"s1z3", "s2z50", "s3z0"}},
        {{10, -7}, -8, {"s1z10", "s2z-7"}},
    };
    // Row i belongs to cases[i]. Servers at equal distance keep their packet order, as s2z1 and
    // s3z-1 do in the first row. In the last row the local zone is -8, so zone -7 is 1 away and
    // zone 10 is 6 away.
    const std::vector<std::vector<std::string>> expected = {
        {"s4z0", "s2z1", "s3z-1", "s1z3"}, {"s3z1", "s2z3", "s1z50"}, {"s3z0", "s1z3", "s2z50"}, {"s2z-7", "s1z10"}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::vector<ScriptedShard> shards;
        for (size_t k = 0; k < cases[i].zones.size(); ++k)
            shards.push_back({cases[i].order[k], static_cast<uint16_t>(k + 1), 0,
                              static_cast<int8_t>(cases[i].zones[k]), 0x0A000001u + static_cast<uint32_t>(k)});
        // The fixture resets once per test, so each later case needs its own clean start before a
        // new main connection is made.
        kstest::ResetNetworkGlobals();
        CClientSock* c = MainConnection();
        // The hardware profile counts as already sent, which leaves the list as the one thing this
        // case is about.
        hwProfileSent = 1;
        localTimeZoneHours = cases[i].local;
        Feed(c, kstest::ServerListPacket(shards, 9));
        EXPECT_EQ(ShownNames(), expected[i]) << "case " << i;
        // Every per-server value moved with its server.
        for (int k = 0; k < CApp::serverCount; ++k) {
            const std::string name = CApp::serverNames[k];
            // For "s3z-1" the digit '3' gives 2, so the index must be 3 and the address 0x0A000003
            // wherever the entry now stands.
            const size_t original = static_cast<size_t>(name[1] - '1');
            EXPECT_EQ(CApp::serverIndexes[k], original + 1);
            EXPECT_EQ(ServerListAddress(k), 0x0A000001u + original);
        }
    }
    // The login key carried by the list is kept twice: as a number for the running client and as a
    // configuration directive in text form.
    EXPECT_EQ(CApp::nextLoginKey, 9);
    std::string saved;
    EXPECT_TRUE(getKSCfgDirective(ConfigDirectiveId::NextLoginKey, saved));
    EXPECT_EQ(saved, "9");
}

TEST_F(LoginTest, ServerListEntriesShowGreyedAndUnknownServers)
{
    CClientSock* c = MainConnection();
    hwProfileSent = 1;
    // Fills the whole name field, so a reader that trusted a terminator would run on into the next
    // entry. The shown name is cut to 15 characters.
    const std::string longName(32, 'L'); // no terminator in its field
    Feed(c, kstest::ServerListPacket({{"Alpha", 0x0085, 0, 0}, {"", 7, 0, 0}, {longName, 0x0102, 0, 0}}, 1));
    ASSERT_EQ(ShardMapItems().size(), 3u);
    // A negative low byte marks the greyed entry: its magnitude, 123 or 0x7B, becomes the value
    // and the hue is 995. In 0x0102 the low byte is a positive 2, so the full value stays and the
    // hue is 0.
    EXPECT_EQ(ShardMapItems()[0].value, 0x7B); // low byte 0x85 read as -123
    EXPECT_EQ(ShardMapItems()[0].hue, 995);
    EXPECT_EQ(ShardMapItems()[1].text, "Unknown Server");
    // The placeholder text exists in the shard map alone. The name table holds a null pointer for
    // this server, so code that looks servers up by name has to allow for null.
    EXPECT_EQ(CApp::serverNames[1], nullptr);
    EXPECT_EQ(ShardMapItems()[2].text, std::string(15, 'L'));
    EXPECT_EQ(ShardMapItems()[2].value, 0x0102);
    EXPECT_EQ(ShardMapItems()[2].hue, 0);
}

TEST_F(LoginTest, TheCountIsCheckedAgainstThePacket)
{
    const std::vector<ScriptedShard> two{{"One", 1, 0, 0}, {"Two", 2, 0, 0}};
    struct Case {
        // Just the low byte counts, read as signed: 256 gives 0, 0x80 gives -128 and 0xFF gives
        // -1, which all take the servers-down path. 0x0101 gives 1, so one of the two servers is
        // listed, and 5 is cut to the two entries the packet really holds.
        uint16_t countField;
        int listed; // -1: the servers-down path
    } cases[] = {{256, -1}, {0, -1}, {0x80, -1}, {0xFF, -1}, {5, 2}, {0x0101, 1}, {2, 2}};
    for (const Case& k : cases) {
        kstest::ResetNetworkGlobals();
        CloseShardMap();
        CApp::FreeServerList();
        // A real peer is needed here, because the outcome is told apart by whether the client's
        // socket is still open afterwards.
        kstest::TestServer server(keys);
        CClientSock* c = MainConnection(&server);
        // Set beforehand so that the check for 0 on the servers-down path proves the handler
        // cleared it.
        CApp::connectPending = 1;
        hwProfileSent = 1;
        kstest::ReportCapture reports;
        Feed(c, kstest::ServerListPacket(two, 3, k.countField));
        if (k.listed < 0) {
            EXPECT_FALSE(ShardMapOpen()) << k.countField;
            EXPECT_EQ(c->m_sock, os::kNoSocket) << k.countField;
            EXPECT_EQ(CApp::connectPending, 0);
            EXPECT_TRUE(reports.contains("The Kestrava servers are currently down."));
        } else {
            EXPECT_EQ(static_cast<int>(ShardMapItems().size()), k.listed) << k.countField;
            EXPECT_EQ(CApp::serverCount, k.listed);
            EXPECT_NE(c->m_sock, os::kNoSocket);
        }
    }
}

TEST_F(LoginTest, ATruncatedListIsDropped)
{
    CClientSock* c = MainConnection();
    // The length field says 4 and four bytes are given, so the packet is complete as far as
    // framing goes and it is the list handler that has to notice the missing fields.
    const Bytes cut = {0xA8, 0x00, 0x04, 0x01};
    Feed(c, cut);
    EXPECT_FALSE(ShardMapOpen());
    EXPECT_EQ(CApp::serverCount, 0);
}

// ---- refusals ----

TEST_F(LoginTest, EveryRefusalReasonHasItsMessage)
{
    struct Case {
        int reason;
        const char* fragment; // nullptr: no text
        int flag;
    } cases[] = {
        {0, "Either the Account Name or Password you provided were incorrect.  If this is a new account", 1},
        {1, "Someone is already using this account.", 0},
        {2, "Your account has been blocked. Please visit ", 0},
        {3, "Your account credentials are invalid. Check your user ID and password and try again.", 0},
        {254, nullptr, 1},
        {4, "There is some problem communicating with Halvane. Please restart Kestrava and try again.", 1},
        {255, "There is some problem communicating with Halvane.", 1},
    };
    for (const Case& c : cases) {
        // Starts at a value no case expects, so a reason that left the flag unwritten would fail
        // the comparison.
        int flag = -1;
        const char* text = AccountLoginRejectText(c.reason, &flag);
        EXPECT_EQ(flag, c.flag) << c.reason;
        if (!c.fragment) {
            EXPECT_EQ(text, nullptr);
            continue;
        }
        ASSERT_NE(text, nullptr);
        EXPECT_NE(std::string(text).find(c.fragment), std::string::npos) << c.reason;
    }
    // The text for reason 2 is checked in two pieces, before and after the part the test does not
    // spell out. The null pointer also shows that the flag argument is optional.
    EXPECT_NE(std::string(AccountLoginRejectText(2, nullptr)).find(" for information on reactivating your account."),
              std::string::npos);
}

TEST_F(LoginTest, ARefusalKeepsTheConnectionAnd254ClosesTheShardScreen)
{
    kstest::TestServer server(keys);
    CClientSock* c = MainConnection(&server);
    kstest::ReportCapture reports;
    Feed(c, {0x82, 0x01});
    EXPECT_TRUE(reports.contains("Someone is already using this account."));
    EXPECT_NE(c->m_sock, os::kNoSocket);

    // The screen is opened by hand so that reason 254 has something to close, and the reports are
    // cleared so that the message from the first refusal cannot satisfy or spoil the last check.
    OpenShardMap({ShardListItem{1, "x", 0}});
    reports.clear();
    Feed(c, {0x82, 254});
    EXPECT_FALSE(ShardMapOpen());
    EXPECT_FALSE(reports.contains("Login: "));
}

// ---- the hardware profile ----

TEST(SystemInfoEqual, ComparesTheCountedFields)
{
    HWProfileInfo base;
    base.processorType = 3;
    // The clock is compared by its high byte, here 8. A value of 10 * 256 + 255 still counts as 10
    // and passes, while 11 * 256 does not. The tolerance is not the same downwards: 7 passes, but
    // 6 fails although it is 2 away just like 10.
    base.processorClock = 8 * 256;
    base.nProcessors = 2;
    SetProfileText(base.szVideoCardDescrip1, "Card");
    base.totalRAMInMB = 512;
    base.largestPartitionInMB = 100;
    base.timeZoneBias = -60;
    struct Case {
        const char* what;
        void (*change)(HWProfileInfo&);
        // The expected result. The processor count may differ without making two profiles unequal,
        // and text is compared up to its terminator, so a stray byte at position 20 behind "Card"
        // has no effect.
        bool equal;
    } cases[] = {
        {"same", [](HWProfileInfo&) {}, true},
        {"processor count", [](HWProfileInfo& p) { p.nProcessors = 9; }, true},
        {"clock within a quarter", [](HWProfileInfo& p) { p.processorClock = 10 * 256 + 255; }, true},
        {"clock beyond a quarter", [](HWProfileInfo& p) { p.processorClock = 11 * 256; }, false},
        {"clock below within a quarter", [](HWProfileInfo& p) { p.processorClock = 7 * 256; }, true},
        {"clock below beyond a quarter", [](HWProfileInfo& p) { p.processorClock = 6 * 256; }, false},
        {"processor type", [](HWProfileInfo& p) { p.processorType = 4; }, false},
        {"memory", [](HWProfileInfo& p) { p.totalRAMInMB = 1024; }, false},
        {"partition", [](HWProfileInfo& p) { p.largestPartitionInMB = 1; }, false},
        {"time zone", [](HWProfileInfo& p) { p.timeZoneBias = 0; }, false},
        {"text", [](HWProfileInfo& p) { SetProfileText(p.szModemDescrip, "Modem"); }, false},
        {"text after its terminator", [](HWProfileInfo& p) { p.szVideoCardDescrip1[20] = 'x'; }, true},
    };
    // Each case changes a fresh copy, so one case's difference cannot leak into the next.
    for (const Case& c : cases) {
        HWProfileInfo other = base;
        c.change(other);
        EXPECT_EQ(SystemInfoEqual(base, other), c.equal) << c.what;
    }
}

TEST(SystemInfoPacket, CarriesTheProfileInItsFields)
{
    HWProfileInfo p;
    p.processorType = 4;
    p.processorClock = 0x02EE;
    p.nProcessors = 8;
    SetProfileText(p.szVideoCardDescrip2, "Second");
    p.totalRAMInMB = 0x1234;
    p.largestPartitionInMB = 0x5678;
    p.timeZoneBias = -120;
    PacketBuf<149> packet;
    BuildSystemInfoPacket(packet, p);
    // The builder has to fill the buffer to exactly its 149 bytes; the offsets below rely on that
    // fixed layout.
    ASSERT_EQ(PacketFinish(packet), 149);
    const uint8_t* b = packet.data();
    EXPECT_EQ(b[0], 0xA4);
    EXPECT_EQ(b[1], 4);
    // Numbers wider than a byte travel high byte first, so 0x02EE is stored as 02 EE.
    EXPECT_EQ(b[2] << 8 | b[3], 0x02EE);
    EXPECT_EQ(b[4], 8);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 37)), "Second");
    EXPECT_EQ(b[133] << 8 | b[134], 0x1234);
    EXPECT_EQ(b[135] << 8 | b[136], 0x5678);
    // The time-zone bias is signed and takes four bytes, so -120 is sent in two's complement and
    // has to survive the cast back to a signed value.
    EXPECT_EQ(static_cast<int32_t>(b[137] << 24 | b[138] << 16 | b[139] << 8 | b[140]), -120);
    for (int i = 141; i < 149; ++i)
        EXPECT_EQ(b[i], 0);
}

// ---- dialling the login servers ----

class ConnectTest : public LoginTest {
protected:
    // Servers s1..sN, every one at a port that refuses; the resolver notes
    // the order they are dialled in.
    void ListServers(int n)
    {
        // One refusing port serves all the entries. They differ by host name alone, and that name
        // is what the resolver records.
        refusing = RefusingPort();
        for (int i = 1; i <= n; ++i) {
            const std::string value = "s" + std::to_string(i) + "," + std::to_string(refusing);
            ApplyConfigDirective(ConfigDirectiveId::LoginServer, value.c_str(), false);
        }
        // Each name resolves to the loopback address, so a dial reaches the refusing port at once
        // and the order of lookups is the order of attempts.
        SetHostResolver([this](const std::string& host) {
            dialled.push_back(host);
            return std::vector<uint32_t>{kstest::TestServer::kAddress};
        });
    }
    // A tick with which the random start is the given entry of n.
    static uint32_t TickForStart(int start, int n)
    {
        // Searches for a seed whose first rand() result lands on the wanted entry, which relies on
        // Connect seeding from the clock's tick and taking the first number modulo n. Searching
        // keeps the test independent of the C library's generator. The search starts at 1 because
        // 0 is the answer for "not found".
        for (uint32_t t = 1; t < 10000; ++t) {
            std::srand(t);
            if (std::rand() % n == start)
                return t;
        }
        return 0;
    }

    uint16_t refusing = 0;
    std::vector<std::string> dialled;
};

TEST_F(ConnectTest, ThreeServersFromTheSecondAreTriedInTurnThenTheSecondAgain)
{
    ListServers(3);
    os::FakeClock clock(TickForStart(1, 3));
    EXPECT_EQ(CApp::Connect(), 0);
    // Entry 1, counted from zero, is s2. The walk wraps past s3 to s1 and ends by trying the first
    // choice once more, so n servers mean n + 1 attempts.
    EXPECT_EQ(dialled, (std::vector<std::string>{"s2", "s3", "s1", "s2"}));
    // A failed Connect leaves the pending flag set, but no record and no half-made connection
    // object behind.
    EXPECT_EQ(CApp::connectPending, 1);
    EXPECT_EQ(CApp::connectionCount, 0);
    EXPECT_EQ(CApp::pClientSock, nullptr);
}

TEST_F(ConnectTest, OneServerIsTriedTwice)
{
    // No fake clock is needed: any random number modulo 1 is 0. The n + 1 rule gives two attempts
    // for the single server.
    ListServers(1);
    EXPECT_EQ(CApp::Connect(), 0);
    EXPECT_EQ(dialled, (std::vector<std::string>{"s1", "s1"}));
}

TEST_F(ConnectTest, NoServerMeansNoAttempt)
{
    EXPECT_EQ(CApp::Connect(), 0);
    // The flag is set even when the list is empty and nothing is dialled.
    EXPECT_EQ(CApp::connectPending, 1);
}

TEST_F(ConnectTest, AReachableServerBecomesTheMainConnection)
{
    kstest::TestServer server(keys);
    const std::string value = "127.0.0.1," + std::to_string(server.port());
    ApplyConfigDirective(ConfigDirectiveId::LoginServer, value.c_str(), false);
    CClientSock* unconnected = new CClientSock(); // replaced, not lost (ASan's leak check)
    CApp::pClientSock = unconnected;
    ASSERT_EQ(CApp::Connect(), 1);
    ASSERT_NE(CApp::pClientSock, nullptr);
    EXPECT_NE(CApp::pClientSock->m_sock, os::kNoSocket);
    EXPECT_EQ(CApp::connectionCount, 1);
    EXPECT_EQ(CApp::currentConnection, CApp::connectionList);
    EXPECT_EQ(CApp::connectionList->connection, CApp::pClientSock);
    // Takes the pending connection off the listener, so the server side is settled before Connect
    // is called a second time.
    EXPECT_TRUE(server.Accept());

    // Already open: no second dial.
    CClientSock* first = CApp::pClientSock;
    EXPECT_EQ(CApp::Connect(), 1);
    EXPECT_EQ(CApp::pClientSock, first);
    EXPECT_EQ(CApp::connectionCount, 1);
}

TEST_F(ConnectTest, AtStartUpOnlyTheLoginServerFileNamesServersToDial)
{
    // Both servers are live, so a client that took its address from the wrong file would still
    // connect. Which listener sees the connection is what decides the test.
    kstest::TestServer fromKsCfg(keys), fromLoginCfg(keys);
    auto at = [](const kstest::TestServer& s) { return "127.0.0.1," + std::to_string(s.port()); };
    // The sound volume is there to prove that this file is read at all; without it, a client that
    // ignored "ks.cfg" altogether would pass as well.
    kstest::ConfigWriter().loginServer(at(fromKsCfg)).set("SoundVol", "7").writeTo(tmp, "hd/ks.cfg");
    kstest::ConfigWriter().loginServer(at(fromLoginCfg)).writeTo(tmp, "hd/login.cfg");
    tmp.write("settings", "ExePath=" + tmp.file("hd") + "/client\n");
    // The file manager comes up before the application and goes down after it.
    FileManager::startup();
    CApp::startup();
    ASSERT_TRUE(CApp::isStarted());
    EXPECT_EQ(configSettings().soundVol, 7); // the rest of "ks.cfg" applies
    EXPECT_EQ(configSettings().loginServers.entries.size(), 1u);
    ASSERT_EQ(CApp::Connect(), 1);
    EXPECT_TRUE(fromLoginCfg.Accept());
    // The wait is bounded, because here the expected outcome is that no connection arrives.
    EXPECT_FALSE(fromKsCfg.Accept(200));
    CApp::shutdown();
    FileManager::shutdown();
}

// ---- the relay ----

TEST_F(LoginTest, ThreeFailedConnectsRetireTheLoginConnection)
{
    kstest::TestServer login(keys);
    CClientSock* old = MainConnection(&login);
    // Both flags start non-zero so that the zeros checked at the end show the failure path
    // resetting them.
    CApp::connectPending = 1;
    CApp::gameLoginSent = 1;
    kstest::ReportCapture reports;
    // Handled inside the login connection's own cut.
    Feed(old, kstest::RelayPacket(kstest::TestServer::kAddress, RefusingPort(), 0x55667788));
    EXPECT_TRUE(reports.contains("The client could not attach to the game server."));
    // The relay is handled inside this object's own ProcessInput, so it can be closed but not
    // deleted yet. It is parked as the retired connection, which is also why its socket can still
    // be read below.
    EXPECT_EQ(CApp::pRetiredClientSock, old);
    EXPECT_EQ(old->m_sock, os::kNoSocket);
    // The client is left with a fresh, unconnected object instead of a null pointer, while the
    // connection list is empty. The relay's key stays in force even though none of the connects
    // succeeded.
    ASSERT_NE(CApp::pClientSock, nullptr);
    EXPECT_NE(CApp::pClientSock, old);
    EXPECT_EQ(CApp::pClientSock->m_sock, os::kNoSocket);
    EXPECT_EQ(CApp::connectionList, nullptr);
    EXPECT_EQ(CApp::connectionCount, 0);
    EXPECT_EQ(CApp::currentConnection, nullptr);
    EXPECT_EQ(CApp::connectPending, 0);
    EXPECT_EQ(CApp::gameLoginSent, 0);
    EXPECT_EQ(CApp::connectionKey, 0x55667788u);
}

TEST_F(LoginTest, ARelayToItsOwnPeerKeepsTheConnection)
{
    kstest::TestServer server(keys);
    CClientSock* c = MainConnection(&server, 0x0BADCAFE);
    std::snprintf(CApp::acctID, sizeof CApp::acctID, "%s", "acct");
    std::snprintf(CApp::acctPassword, sizeof CApp::acctPassword, "%s", "secret");
    // Address and port are those of the present peer, so the client turns the open connection into
    // a game connection instead of dialling again.
    Feed(c, kstest::RelayPacket(kstest::TestServer::kAddress, server.port(), 0x10203040));
    EXPECT_EQ(CApp::pClientSock, c);
    EXPECT_EQ(c->m_gameConnection, 1);
    EXPECT_EQ(CApp::gameLoginSent, 1);
    // The connection keeps the seed it was opened with.
    server.StartGameStream();
    Bytes got;
    // 65 bytes are the id, a 4-byte key and two 30-byte text fields, 1 + 4 + 30 + 30. The key is
    // the one from the relay, high byte first.
    ASSERT_TRUE(kstest::PumpToServer(c, server, 65, &got));
    EXPECT_EQ(got[0], 0x91);
    EXPECT_EQ(Bytes(got.begin() + 1, got.begin() + 5), (Bytes{0x10, 0x20, 0x30, 0x40}));
    EXPECT_EQ(kstest::FieldText(got, 5, 30), "acct");
    EXPECT_EQ(kstest::FieldText(got, 35, 30), "secret");
}

TEST_F(LoginTest, AFullShardClosesTheConnection)
{
    kstest::TestServer server(keys);
    CClientSock* c = MainConnection(&server);
    CApp::connectionList->shardName = "Brim";
    kstest::ReportCapture reports;
    // Address 0 and port 0 stand for a full shard. The name in the message comes from the
    // connection record, which is why it is set by hand above.
    Feed(c, kstest::RelayPacket(0, 0, 1));
    EXPECT_TRUE(reports.contains("Brim is full."));
    EXPECT_EQ(c->m_sock, os::kNoSocket);
}

// ---- further shard connections ----

TEST_F(LoginTest, AFurtherShardChoosesItsServerWithoutAWindow)
{
    kstest::TestServer login(keys);
    // The main connection has no server behind it, so the connection that the login server accepts
    // later must belong to the further shard.
    CClientSock* main = MainConnection();
    (void)main;
    CApp::serverAddress = kstest::TestServer::kAddress;
    CApp::serverPort = login.port();
    std::snprintf(CApp::acctID, sizeof CApp::acctID, "%s", "acct");
    CApp::ConnectToShardByName("Second");
    ASSERT_EQ(CApp::connectionCount, 2);
    // Records are appended at the tail: the head is the main connection and the next one is the
    // new shard's.
    ConnectionRecord* extra = CApp::connectionList->next;
    ASSERT_TRUE(login.Accept());
    Bytes got;
    // The account login takes 62 bytes: the id, two 30-byte fields and one closing byte.
    ASSERT_TRUE(kstest::PumpToServer(extra->connection, login, 62, &got));
    EXPECT_EQ(got[0], 0x80);
    EXPECT_EQ(kstest::FieldText(got, 1, 30), "acct");

    login.SendRaw(kstest::ServerListPacket({{"First", 1, 0, 0}, {"SECOND", 2, 0, 0}}, 4));
    // Marks the profile as sent, so the next bytes on the wire are the server choice itself. The
    // name match ignores case: "Second" finds "SECOND", whose index 2 is returned in the 0xA0
    // packet without a shard map being opened.
    hwProfileSent = 1;
    ASSERT_TRUE(kstest::PumpToServer(extra->connection, login, 3, &got));
    EXPECT_EQ(got, (Bytes{0xA0, 0x00, 0x02}));
    EXPECT_FALSE(ShardMapOpen());
    EXPECT_EQ(CApp::pClientSock, main);

    // Asking again only says so.
    kstest::ReportCapture reports;
    CApp::ConnectToShardByName("second");
    EXPECT_TRUE(reports.contains("You are already connected to that shard!"));
    EXPECT_EQ(CApp::connectionCount, 2);
}

TEST_F(LoginTest, AFurtherShardNotInTheListIsDropped)
{
    MainConnection();
    CClientSock* extra = new CClientSock();
    // This flag marks a connection for a further shard; its list is searched for the name in its
    // record instead of being shown to the user.
    extra->m_extraShard = 1;
    AppendConnectionRecord(NewConnectionRecord("Gone", extra));
    hwProfileSent = 1;
    kstest::ReportCapture reports;
    Feed(extra, kstest::ServerListPacket({{"Other", 1, 0, 0}}, 4));
    EXPECT_TRUE(reports.contains("Gone is not in the server list!"));
    EXPECT_EQ(CApp::connectionCount, 1);
    // Retired and not deleted, since the list handler was called from this connection's own
    // ProcessInput. The current-record pointer is cleared as well, so it does not keep naming the
    // removed record.
    EXPECT_EQ(CApp::pRetiredClientSock, extra);
    EXPECT_EQ(CApp::currentConnection, nullptr);
}

TEST_F(LoginTest, AnEmptyListOnAFurtherShardDropsOnlyThatShard)
{
    kstest::TestServer game(keys);
    CClientSock* main = MainConnection(&game);
    hwProfileSent = 1;
    for (uint16_t countField : {uint16_t{0}, uint16_t{0x00FD}}) { // none, and -3 in the low byte
        SCOPED_TRACE(countField);
        CClientSock* extra = new CClientSock();
        extra->m_extraShard = 1;
        AppendConnectionRecord(NewConnectionRecord("Gone", extra));
        kstest::ReportCapture reports;
        // The packet holds no entries in either round; the count field alone differs. On the main
        // connection such counts close the socket, whereas here the damage has to stay with the
        // further shard.
        Feed(extra, kstest::ServerListPacket({}, 4, countField));
        EXPECT_TRUE(reports.contains("Gone is not in the server list!"));
        EXPECT_EQ(CApp::connectionCount, 1);
        EXPECT_EQ(CApp::pRetiredClientSock, extra);
        EXPECT_EQ(CApp::pClientSock, main);
        EXPECT_EQ(CApp::connectionList->connection, main);
        EXPECT_NE(main->m_sock, os::kNoSocket); // the game connection stays open
        EXPECT_EQ(CApp::currentConnection, nullptr);
    }
}

TEST_F(LoginTest, AFurtherShardsRelayOpensItsOwnGameConnection)
{
    CClientSock* main = MainConnection();
    CClientSock* extra = new CClientSock();
    extra->m_extraShard = 1;
    ConnectionRecord* record = NewConnectionRecord("Second", extra);
    AppendConnectionRecord(record);
    std::snprintf(CApp::acctID, sizeof CApp::acctID, "%s", "acct");
    kstest::TestServer game(keys);
    kstest::ReportCapture reports;
    Feed(extra, kstest::RelayPacket(kstest::TestServer::kAddress, game.port(), 0x77665544));
    EXPECT_TRUE(reports.contains("Logging into Second."));
    EXPECT_EQ(CApp::pClientSock, main);
    EXPECT_EQ(CApp::pRetiredClientSock, extra);
    // The record stays in the list and just its connection is exchanged, so a pointer to the
    // record remains good across the relay while a pointer to the old connection does not.
    CClientSock* fresh = record->connection;
    ASSERT_NE(fresh, extra);
    // The new connection has to take over this mark, or it would be treated as the main one from
    // here on.
    EXPECT_EQ(fresh->m_extraShard, 1);
    EXPECT_EQ(fresh->m_gameConnection, 1);
    ASSERT_TRUE(game.Accept());
    EXPECT_EQ(game.seed(), 0x77665544u);
    game.StartGameStream();
    Bytes got;
    ASSERT_TRUE(kstest::PumpToServer(fresh, game, 65, &got));
    EXPECT_EQ(got[0], 0x91);
    EXPECT_EQ(kstest::FieldText(got, 5, 30), "acct");
}

TEST_F(LoginTest, TheShardMenuNamesConnectionsBySocketAndSwitches)
{
    kstest::TestServer mainServer(keys), otherServer(keys), thirdServer(keys);
    CClientSock* main = MainConnection(&mainServer);
    main->m_gameConnection = 1;
    CApp::connectionList->shardName = "Main";
    CApp::connectionList->playerSerial = 1;
    // Builds a further connection that is already in its game phase: open socket, game flag, and a
    // record with its own player serial to tell the records apart after a switch.
    auto connected = [&](const char* name, kstest::TestServer& server, uint32_t serial) {
        auto* c = new CClientSock();
        EXPECT_TRUE(c->Connect(kstest::TestServer::kAddress, server.port()));
        EXPECT_TRUE(server.Accept());
        c->m_gameConnection = 1;
        ConnectionRecord* r = NewConnectionRecord(name, c);
        r->playerSerial = serial;
        AppendConnectionRecord(r);
        return r;
    };
    ConnectionRecord* r2 = connected("Other", otherServer, 0x222);
    ConnectionRecord* r3 = connected("Third", thirdServer, 0x333);
    CClientSock* other = r2->connection;
    CClientSock* pending = new CClientSock();
    // Never connected and without the game flag, so the menu lists it as connecting and does not
    // let it be chosen.
    AppendConnectionRecord(NewConnectionRecord("Pending", pending));

    std::vector<os::PopupMenuItem> shown;
    // The chooser calls through this variable, so each part of the test can give a new answer
    // without installing another chooser. This first answer, 0, means nothing was chosen.
    std::function<int(const std::vector<os::PopupMenuItem>&)> answer = [](auto&) { return 0; };
    os::SetPopupMenuChooser([&](int, int, const std::vector<os::PopupMenuItem>& items) {
        shown = items;
        return answer(items);
    });
    CApp::SwitchServerBySocket(-1);
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].text, "Main");
    EXPECT_FALSE(shown[0].enabled); // the current one, marked
    EXPECT_EQ(shown[1].text, "Other");
    EXPECT_TRUE(shown[1].enabled);
    // The command is the socket number, not a position in the list, so it still names the same
    // connection if the list changes while the menu is open.
    EXPECT_EQ(shown[1].command, other->m_sock);
    EXPECT_EQ(shown[3].text, "Pending (connecting)");
    EXPECT_FALSE(shown[3].enabled);
    EXPECT_EQ(CApp::pClientSock, main);

    // While the menu is up the list changes ("Other" is lost): the command
    // still names "Third", not what now stands at its place.
    answer = [&](const std::vector<os::PopupMenuItem>& items) {
        // Unlinks the record without freeing it. Record and connection are freed separately after
        // the menu has returned, because a record does not own its connection.
        RemoveConnectionRecord(r2);
        return items[2].command;
    };
    CApp::SwitchServerBySocket(-1);
    EXPECT_EQ(CApp::pClientSock, r3->connection);
    // A switch changes the player serial along with the connection; both come from the chosen
    // record.
    EXPECT_EQ(CApp::playerSerial, 0x333u);
    FreeConnectionRecord(r2);
    delete other;

    // The close command marks the chosen record.
    answer = [&](const std::vector<os::PopupMenuItem>&) { return main->m_sock; };
    CApp::CloseShardConnection();
    // The head is the main record, picked by its socket number although "Third" is the current
    // connection. Closing sets a mark on the record and does not take it out of the list here.
    EXPECT_EQ(CApp::connectionList->closeFlag, 1);
    EXPECT_EQ(r3->closeFlag, 0);
}

TEST_F(LoginTest, WithoutAChooserTheMenuChoosesNothing)
{
    CClientSock* main = MainConnection();
    main->m_gameConnection = 1;
    CApp::connectionList->playerSerial = 1;
    // TearDown and this test leave no chooser installed, and that counts as a dismissed menu: 0,
    // with no record marked for closing.
    EXPECT_EQ(CApp::ShardMenu(0), 0);
    CApp::CloseShardConnection();
    EXPECT_EQ(CApp::connectionList->closeFlag, 0);
}

// ---- character requests ----

TEST_F(LoginTest, PlayCharacterSendsTheNameSlotAndNoPassword)
{
    CClientSock* c = MainConnection(); // not connected: no login stream
    c->m_localAddress = 0xC0A80001;
    CApp::PlayCharacter("Hero", "pw", 3);
    // The layout ends with the slot at byte 68 and the local address in bytes 69 to 72, high byte
    // first, 73 bytes in all. The password field at 35 stays blank although a password is passed
    // in.
    ASSERT_EQ(c->m_sendCount, 73);
    Bytes b(c->m_sendBuf, c->m_sendBuf + 73);
    EXPECT_EQ(b[0], 0x5D);
    EXPECT_EQ(kstest::FieldText(b, 5, 30), "Hero");
    EXPECT_EQ(kstest::FieldText(b, 35, 30), "");
    EXPECT_EQ(b[68], 3);
    EXPECT_EQ(Bytes(b.begin() + 69, b.end()), (Bytes{0xC0, 0xA8, 0x00, 0x01}));
}

// ---- the whole login over loopback ----

TEST_F(LoginTest, AccountLoginToTheGameServerOverLoopback)
{
    const uint32_t relayKey = 0x5A5A1234;
    // The game server is created first because the login server needs its port for the relay.
    kstest::ScriptedGameServer game(keys);
    kstest::ScriptedLoginServer login(keys, game.port(), relayKey);
    const std::string value = "127.0.0.1," + std::to_string(login.port());
    ApplyConfigDirective(ConfigDirectiveId::LoginServer, value.c_str(), false);
    std::snprintf(CApp::acctID, sizeof CApp::acctID, "%s", "player1");
    std::snprintf(CApp::acctPassword, sizeof CApp::acctPassword, "%s", "hunter22");

    ASSERT_EQ(CApp::Connect(), 1);
    CClientSock* loginConnection = CApp::pClientSock;
    CApp::LoginAccount(CApp::acctID, CApp::acctPassword, 42);

    // Client and both servers share this one thread, so each round gives every side a turn. The
    // bound of 4000 rounds with a 500 microsecond sleep allows at least two seconds before the
    // wait fails, and a script error in either server ends it early.
    auto pump = [&](const std::function<bool()>& done) {
        for (int round = 0; round < 4000 && !done(); ++round) {
            // The pointer is read afresh each round, since the relay puts a new connection in
            // place while the loop is running.
            if (CApp::pClientSock)
                CApp::pClientSock->SelectPoll();
            if (!login.Pump() || !game.Pump())
                return false;
            ::usleep(500);
        }
        return done();
    };
    ASSERT_TRUE(pump([] { return ShardMapOpen(); }));
    EXPECT_EQ(login.account, "player1");
    EXPECT_EQ(login.password, "hunter22");
    EXPECT_EQ(login.loginKey, 42);
    // The list brings a new key, 7, which replaces the 42 used for this login.
    EXPECT_EQ(CApp::nextLoginKey, 7);
    ASSERT_EQ(ShardMapItems().size(), 1u);
    EXPECT_EQ(ShardMapItems()[0].text, "Testshard");
    EXPECT_EQ(ServerListAddress(0), kstest::TestServer::kAddress);

    SelectShard(ShardMapItems()[0].value);
    EXPECT_STREQ(CApp::shardName, "Testshard");
    EXPECT_EQ(CApp::connectionList->shardName, "Testshard");
    // One wait covers several steps: the choice goes out, the relay comes back, the client dials
    // the game server and its game login arrives there.
    ASSERT_TRUE(pump([&] { return game.gameLoginSeen; }));
    EXPECT_TRUE(login.sawSystemInfo);
    EXPECT_EQ(login.chosenIndex, 5);
    // The relay's key is seen twice by the game server, as the seed that opens the connection and
    // inside the login packet, and both must match.
    EXPECT_EQ(game.seed, relayKey);
    EXPECT_EQ(game.key, relayKey);
    EXPECT_EQ(game.account, "player1");
    EXPECT_EQ(game.password, "hunter22");

    EXPECT_NE(CApp::pClientSock, loginConnection);
    EXPECT_EQ(CApp::pRetiredClientSock, loginConnection);
    EXPECT_EQ(CApp::connectionList->connection, CApp::pClientSock);
    EXPECT_EQ(CApp::pClientSock->m_gameConnection, 1);
    EXPECT_EQ(CApp::gameLoginSent, 1);

    // The game server's stream reaches the handlers Huffman-coded.
    static int seen = 0;
    // A static keeps its count when the test is repeated in the same process. It is static so that
    // the handler can reach it without a capture.
    seen = 0;
    PacketHandler old = RegisterPacketHandler(0x55, [](ReceivedPacket&) { ++seen; });
    ASSERT_TRUE(game.Send({{0x55}, {0x73, 0x00}}));
    EXPECT_TRUE(pump([] { return seen == 1; }));
    // Restored by hand, because the fixture saves the handlers of three other ids and not this
    // one.
    RegisterPacketHandler(0x55, old);
}

} // namespace
