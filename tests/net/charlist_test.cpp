/*
 * Feeds server packets to the registered handlers and checks what they leave behind: character
 * slots, server and start-location lists, calls to the screens, and requests in the send buffer.
 * The fixture replaces the screen links with counters and uses a socket without a connection, so
 * replies stay in memory as plain bytes. The usual path is a character list, a login confirmation
 * and a login complete (0x55), after which a call of reloadView does the frame's share of the work
 * and reads the character's files. Nearly all this state is global, so it is reset before and
 * after a test.
 */
#include "net/charlist.h"

#include "gumps/drag.h"
#include "gumps/gump.h"
#include "gumps/gumpmgr.h"
#include "gumps/msgbox.h"
#include "frontend/waitingbox.h"
#include "wire/clientsock.h"
#include "net/loginsrv.h"
#include "wire/packet.h"
#include "wire/receive.h"
#include "core/config.h"
#include "files/filemgr.h"
#include "core/hwprofile.h"
#include "app/linkregistry.h"
#include "app/update.h"
#include "app/wiring_motion.h"
#include "support/login_servers.h"
#include "support/net_app.h"
#include "support/report_capture.h"
#include "support/server_packet.h"
#include "support/temp_dir.h"
#include "core/app.h"
#include "net/login.h"
#include "render/surface.h"
#include "world/map.h"
#include "world/objects.h"
#include "world/objmgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <map>
#include <string>
#include <vector>

namespace {

using kstest::Bytes;
using kstest::ScriptedStartLocation;

// What the handlers asked of the screens.
struct ScreenCalls {
    int selection = 0, creation = 0, serverChoice = 0, closeCreation = 0, closeSelection = 0, refill = 0;
    // The arguments are kept here and not just counted, because the value passed matters: 0 or 1
    // for the account login, the slot for a removal.
    std::vector<int> accountLogin;
    std::vector<int> removed;
};
// A global, because the lambdas that SetUp installs capture nothing. Tests assign a fresh
// ScreenCalls to it to count from zero again.
ScreenCalls g_calls;

class CharListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The network, configuration, lists and login state outlive a test, so they are cleared
        // before the fixture builds on them.
        kstest::ResetNetworkGlobals();
        ResetConfigForTesting();
        CApp::resetConfigValuesForTesting();
        kstest::UseEmptyInstall(tmp);
        CApp::FreeCharacterList();
        CApp::FreeServerList();
        ResetLoginServerForTesting();
        ResetCharacterListForTesting();
        CApp::gameLoginSent = 0;
        CApp::showTips = 0;
        CApp::enableMessenger = 0;
        // The links are wired before they are saved, and saved before the counters below replace
        // them, so that TearDown can put the wired ones back.
        WireConnectionAndMotionLinks();
        savedLinks = characterScreenLinks();
        g_calls = ScreenCalls();
        CharacterScreenLinks& l = characterScreenLinks();
        l.showAccountLogin = [](int visible) { g_calls.accountLogin.push_back(visible); };
        l.showCharacterSelection = [] { ++g_calls.selection; };
        l.showCharacterCreation = [] { ++g_calls.creation; };
        l.showServerChoice = [] { ++g_calls.serverChoice; };
        l.closeCreationScreens = [] { ++g_calls.closeCreation; };
        l.closeCharacterSelection = [] { ++g_calls.closeSelection; };
        l.refillCharacterSelection = [] { ++g_calls.refill; };
        l.removeCharacter = [](int slot) { g_calls.removed.push_back(slot); };
        // Keeps the handlers found in the table, because the registrations below may replace them.
        for (uint8_t id : {0xA9, 0x81, 0x86, 0x85, 0x53, 0x1B, 0x76, 0x55, 0xBD, 0xBE, 0xC6, 0x82})
            savedHandlers.push_back({id, GetPacketHandler(id)});
        RegisterCharacterPacketHandlers();
        RegisterLoginPacketHandlers();
        sock = new CClientSock(); // unconnected: the send buffer holds plain bytes
        // These four bytes are expected again at the end of the delete request and at byte 96 of
        // the creation request.
        sock->m_localAddress = 0xC0A80002;
        CApp::pClientSock = sock;
        // The record ties the socket to a shard and takes the player's serial and position when a
        // login is confirmed.
        record = NewConnectionRecord("Testshard", sock);
        AppendConnectionRecord(record);
        std::snprintf(CApp::acctID, sizeof CApp::acctID, "%s", "acct");
        std::snprintf(CApp::shardName, sizeof CApp::shardName, "%s", "Testshard");
    }
    void TearDown() override
    {
        // The saved links go back after the reset, so that the reset cannot undo them.
        ResetLinks();
        characterScreenLinks() = savedLinks;
        for (auto& [id, h] : savedHandlers)
            RegisterPacketHandler(id, h);
        CloseWaitingBox();
        // Deleting a gump takes it off the list, so the head is deleted until nothing is left.
        while (CGumpManager::gumpList)
            delete CGumpManager::gumpList;
        CObjectManager::ReleaseAllObjects();
        delete CApp::pPlayer;
        CApp::pPlayer = nullptr;
        kstest::ResetNetworkGlobals();
        CApp::FreeCharacterList();
        CApp::FreeServerList();
        ResetLoginServerForTesting();
        ResetCharacterListForTesting();
        CApp::resetConfigValuesForTesting();
        MapManager::mapCheckEnabled = false;
        CApp::gameLoginSent = 0;
        ResetConfigForTesting();
        kstest::DropEmptyInstall();
    }
    static void Feed(const Bytes& bytes)
    {
        ReceivedPacket r = MakeReceivedPacket(bytes.data(), static_cast<int>(bytes.size()));
        // The first byte picks the handler, so the bytes must not be empty. The length handed over
        // is the real number of bytes, whatever the packet's own length field says, which lets
        // tests send packets cut short.
        GetPacketHandler(bytes[0])(r);
    }
    static void Feed(const kstest::ServerPacket& p) { Feed(p.bytes()); }
    // The ids of what went out on the connection, cut by the length table.
    std::vector<uint8_t> SentIds() const
    {
        std::vector<uint8_t> ids;
        // Steps from packet to packet. A fixed length comes from the table, a variable one from
        // bytes 1 and 2, high byte first, so 0xBD, 0, 9 moves on by 9 bytes.
        for (int at = 0; at < sock->m_sendCount;) {
            const uint8_t id = sock->m_sendBuf[at];
            int length = PacketLengthTable[id].length;
            if (PacketIdVariable(id))
                length = sock->m_sendBuf[at + 1] << 8 | sock->m_sendBuf[at + 2];
            ids.push_back(id);
            at += length;
        }
        return ids;
    }
    Bytes Sent() const { return Bytes(sock->m_sendBuf, sock->m_sendBuf + sock->m_sendCount); }
    static std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (const auto& n : CApp::characterNames)
            names.emplace_back(n);
        return names;
    }
    static std::vector<std::string> StartLocations()
    {
        std::vector<std::string> out;
        // Joins index and name into one string, such as "3 Harbour: The Docks", so that order,
        // index and text are compared together.
        for (int i = 0; i < CApp::startLocationCount; ++i)
            out.push_back(std::to_string(CApp::startLocationIds[i]) + " " + CApp::startLocationNames[i]);
        return out;
    }

    kstest::TempDir tmp;
    CharacterScreenLinks savedLinks;
    std::vector<std::pair<uint8_t, PacketHandler>> savedHandlers;
    CClientSock* sock = nullptr;
    ConnectionRecord* record = nullptr;
};

// 0x81: the slots, servers {index, 16-byte name} and start locations.
Bytes CombinedList(const std::vector<std::string>& names, const std::vector<std::pair<uint8_t, std::string>>& servers,
                   const std::vector<ScriptedStartLocation>& locations)
{
    kstest::ServerPacket p(0x81);
    // The byte 9 is what the login is expected to keep as nextLoginKey. Five slots of 60 bytes
    // follow however many names are given, so the server count is at byte 305: 3 of header, 2 and
    // 300.
    p.u8(static_cast<uint32_t>(names.size())).u8(9);
    for (size_t k = 0; k < 5; ++k)
        p.field(k < names.size() ? names[k] : "", 30).field("", 30);
    p.u8(static_cast<uint32_t>(servers.size()));
    // A server takes 17 bytes and a start location 63; the places where a test cuts this packet
    // depend on these sizes.
    for (const auto& [index, name] : servers)
        p.u8(index).field(name, 16);
    p.u8(static_cast<uint32_t>(locations.size()));
    for (const ScriptedStartLocation& e : locations)
        p.u8(e.index).field(e.town, 31).field(e.area, 31);
    return p.bytes();
}

// ---- the character list ----

TEST_F(CharListTest, ListsOfNoneOneAndFiveCharacters)
{
    struct Case {
        std::vector<std::string> names;
        int selection, creation;
    };
    const std::vector<std::string> five{"Ann", "Bo", "Cy", "Di", "Ed"};
    // An empty list leads to character creation and a list with names to the selection. Either way
    // the account login is hidden once, the waiting box closes and the selection counts as open.
    for (const Case& c : {Case{{}, 0, 1}, Case{{"Hero"}, 1, 0}, Case{five, 1, 0}}) {
        g_calls = ScreenCalls();
        OpenWaitingBox("Entering Ostmarch...");
        Feed(kstest::CharacterListPacket(c.names, {{0, "Town", "Inn"}}));
        std::vector<std::string> expected = c.names;
        // There are five slots however many names the packet has, and the rest must be empty
        // strings.
        expected.resize(5);
        EXPECT_EQ(Names(), expected);
        EXPECT_EQ(characterSelection().filled, static_cast<int>(c.names.size()));
        EXPECT_TRUE(characterSelection().open);
        EXPECT_EQ(g_calls.selection, c.selection);
        EXPECT_EQ(g_calls.creation, c.creation);
        EXPECT_EQ(g_calls.accountLogin, std::vector<int>{0});
        EXPECT_EQ(CGumpManager::GetWaitingGump(), nullptr);
    }
}

TEST_F(CharListTest, StartLocationsKeepTownAreaAndIndexInPacketOrder)
{
    // Index 3 comes before index 1, so a handler that sorted the entries would be noticed.
    Feed(kstest::CharacterListPacket({"Hero"}, {{3, "Harbour", "The Docks"}, {1, "Vale", "Mill"}}));
    EXPECT_EQ(StartLocations(), (std::vector<std::string>{"3 Harbour: The Docks", "1 Vale: Mill"}));
}

TEST_F(CharListTest, NamesAreCutToTheirFieldAndControlCharactersRefused)
{
    kstest::ReportCapture reports;
    // One character more than the slot can hold, which keeps 29 and the terminating zero.
    const std::string thirty(30, 'x');
    Feed(kstest::CharacterListPacket({thirty, "Bad\x07name", "Good"}, {{0, "To\nwn", "Area"}}));
    EXPECT_EQ(Names()[0], std::string(29, 'x'));
    EXPECT_EQ(Names()[1], "");
    EXPECT_EQ(Names()[2], "Good");
    // The refused name leaves its slot empty and is not counted, hence 2 out of 3. The town with a
    // line break is emptied in the same way, while its area is kept.
    EXPECT_EQ(characterSelection().filled, 2);
    EXPECT_EQ(StartLocations(), std::vector<std::string>{"0 : Area"});
    EXPECT_EQ(reports.count(KSReport::Error, "control character"), 2);
}

TEST_F(CharListTest, ABadListIsRefusedWhole)
{
    const Bytes good = kstest::CharacterListPacket({"Hero"}, {{0, "Town", "Inn"}, {1, "Vale", "Mill"}});
    Bytes tooManyLocations = good;
    // Byte 304 is the number of start locations: it follows 3 bytes of header, the count byte and
    // five slots of 60. The packet brings two entries, so a count of 3 makes the reader run out of
    // data.
    tooManyLocations[304] = 3;
    // The length field is rewritten to match the cut. The packet then agrees with its own length,
    // and the refusal has to come from reading its contents.
    auto cut = [&](size_t n) {
        Bytes b(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        b[1] = static_cast<uint8_t>(n >> 8);
        b[2] = static_cast<uint8_t>(n);
        return b;
    };
    struct Case {
        const char* what;
        Bytes bytes;
    };
    const std::vector<Case> cases{
        {"start locations run past", tooManyLocations},
        {"cut inside the slots", cut(200)},
        {"cut before the start count", cut(304)},
        {"cut inside an entry", cut(330)},
    };
    for (const Case& c : cases) {
        // A marker in slot 0. If names were stored before the whole packet had been checked, Hero
        // would overwrite it.
        std::strcpy(CApp::characterNames[0], "Kept");
        ResetCharacterListForTesting();
        CloseWaitingBox(); // the last case's message
        g_calls = ScreenCalls();
        kstest::ReportCapture reports;
        Feed(c.bytes);
        EXPECT_EQ(reports.count(KSReport::Error, "the character list is refused"), 1) << c.what;
        EXPECT_TRUE(reports.contains("The character list from the server could not be read.")) << c.what;
        EXPECT_STREQ(CApp::characterNames[0], "Kept") << c.what;
        EXPECT_FALSE(characterSelection().open) << c.what;
        EXPECT_EQ(g_calls.selection + g_calls.creation, 0) << c.what;
    }
}

TEST_F(CharListTest, TheUnusedCountByteTakesAnyValue)
{
    // The handler goes by the contents of the slots, so the two names are found whether this byte
    // says 0 or 255.
    for (int countField : {0, 5, 6, 200, 255}) {
        SCOPED_TRACE(countField);
        ResetCharacterListForTesting();
        g_calls = ScreenCalls();
        kstest::ReportCapture reports;
        Feed(kstest::CharacterListPacket({"Hero", "Mage"}, {{0, "Town", "Inn"}}, countField));
        EXPECT_EQ(reports.count(KSReport::Error, "refused"), 0);
        EXPECT_EQ(Names(), (std::vector<std::string>{"Hero", "Mage", "", "", ""}));
        EXPECT_EQ(g_calls.selection, 1);

        // The update has the same byte and must ignore it too. It is accepted here because the
        // list above has opened the selection.
        kstest::ServerPacket update(0x86);
        update.u8(static_cast<uint32_t>(countField));
        update.field("New", 30).field("", 30);
        for (int k = 1; k < 5; ++k)
            update.field("", 30).field("", 30);
        Feed(update);
        EXPECT_EQ(Names(), (std::vector<std::string>{"New", "", "", "", ""}));
    }
}

TEST_F(CharListTest, AFurtherShardPlaysItsFirstCharacterWithoutAWindow)
{
    CClientSock* extra = new CClientSock();
    extra->m_extraShard = 1;
    ConnectionRecord* second = NewConnectionRecord("Second", extra);
    AppendConnectionRecord(second);
    // Handlers act for currentConnection, so the list fed below belongs to the second shard and
    // not to the main one.
    CApp::currentConnection = second;
    kstest::ReportCapture reports;
    // Slot 0 is empty, so the first character is the one in slot 1.
    Feed(kstest::CharacterListPacket({"", "Scout"}, {}));
    EXPECT_EQ(g_calls.selection + g_calls.creation, 0);
    EXPECT_EQ(CApp::defaultChar, 1);
    EXPECT_STREQ(CApp::playerName, "Scout");
    ASSERT_EQ(extra->m_sendCount, 73);
    const Bytes play(extra->m_sendBuf, extra->m_sendBuf + 73);
    EXPECT_EQ(play[0], 0x5D);
    // The field at byte 5 holds the account name here, while PlayCharacterSlot puts the
    // character's name there. The slot at byte 68 says which character is meant.
    EXPECT_EQ(kstest::FieldText(play, 5, 30), "acct");
    EXPECT_EQ(play[68], 1);
    EXPECT_TRUE(reports.contains("Connected to Second with Scout"));

    // No character there: the connection is to be closed.
    Feed(kstest::CharacterListPacket({}, {}));
    EXPECT_TRUE(reports.contains("You have no characters on Second!"));
    EXPECT_EQ(second->closeFlag, 1);
}

// ---- the combined list ----

TEST_F(CharListTest, CombinedListAfterTheGameLoginShowsTheCharacters)
{
    // The same packet serves two purposes, and this flag tells them apart: after the game login
    // its character slots count, before it its servers and start locations.
    CApp::gameLoginSent = 1;
    Feed(CombinedList({"Hero", "Mage"}, {{1, "Alpha"}}, {{0, "Town", "Inn"}}));
    EXPECT_EQ(Names()[1], "Mage");
    EXPECT_EQ(g_calls.selection, 1);
    EXPECT_EQ(g_calls.serverChoice, 0);
    EXPECT_EQ(CApp::serverCount, 0); // servers and start locations are the login's
    EXPECT_EQ(CApp::startLocationCount, 0);
}

TEST_F(CharListTest, CombinedListOnTheLoginSortsServersByTheirNamedTimeZone)
{
    localTimeZoneHours = 0;
    // The number at the end of a name is the server's time zone and is cut from the text shown.
    // With the local zone at 0, Near is 1 hour away and Far 9. Odd has no number and goes last.
    Feed(CombinedList({}, {{1, "Far 9"}, {2, "Near 1"}, {3, "Odd"}}, {}));
    EXPECT_EQ(CApp::nextLoginKey, 9);
    EXPECT_EQ(g_calls.serverChoice, 1);
    ASSERT_EQ(CApp::serverCount, 3);
    std::vector<std::string> shown;
    for (int k = 0; k < CApp::serverCount; ++k)
        shown.push_back(ServerListItem(k).text);
    EXPECT_EQ(shown, (std::vector<std::string>{"Near", "Far", "Odd"}));
    EXPECT_EQ(CApp::serverTimeZones[2], kNoTimeZone);
}

TEST_F(CharListTest, CombinedListStartLocationsComeTownByTown)
{
    // Stored under their own index: A(0) A(1) B(2) C(3) C(4).
    const std::vector<ScriptedStartLocation> entries{
        {3, "C", "c1"}, {0, "A", "a1"}, {2, "B", "b1"}, {4, "C", "c2"}, {1, "A", "a2"}};
    std::map<std::string, int> orders;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        // The order of the towns is drawn, so forty seeds are tried. Three towns can stand in six
        // orders, and at least two of them have to turn up; a single seed could not tell a draw
        // from a fixed order.
        std::srand(seed);
        Feed(CombinedList({}, {{1, "Alpha"}}, entries));
        const std::vector<std::string> got = StartLocations();
        ASSERT_EQ(got.size(), 5u);
        std::string towns;
        // Takes the letter after the first space, which turns the list into a word such as AABCC.
        for (const std::string& s : got)
            towns += s.substr(s.find(' ') + 1, 1);
        // Each town's entries together and in index order.
        for (const char* pair : {"0 A: a1|1 A: a2", "3 C: c1|4 C: c2"}) {
            const std::string p(pair);
            const std::string first = p.substr(0, p.find('|')), second = p.substr(p.find('|') + 1);
            const auto a = std::find(got.begin(), got.end(), first), b = std::find(got.begin(), got.end(), second);
            ASSERT_NE(a, got.end());
            EXPECT_EQ(a + 1, b) << towns;
        }
        ++orders[towns];
    }
    EXPECT_GT(orders.size(), 1u); // the order is drawn, not fixed
}

TEST_F(CharListTest, CombinedListRefusesStartIndexesOutOfRangeAndAnEmptyServerList)
{
    {
        kstest::ReportCapture reports;
        // The valid indexes are 0 to 4. A single bad one refuses the whole packet, so the server
        // in front of it is not kept either.
        Feed(CombinedList({}, {{1, "Alpha"}}, {{0, "A", "a"}, {5, "B", "b"}}));
        EXPECT_TRUE(reports.contains("index 5 is out of range"));
        EXPECT_EQ(g_calls.serverChoice, 0);
        EXPECT_EQ(CApp::serverCount, 0);
    }
    const Bytes full = CombinedList({"Hero"}, {{1, "Alpha"}, {2, "Beta"}}, {{0, "A", "a"}});
    // The two servers take bytes 306 to 339 and the start count is byte 340. A cut at 310
    // therefore falls inside the first server and one at 345 inside the start location.
    for (size_t n : {size_t{100}, size_t{310}, size_t{345}}) { // inside the slots, servers, start locations
        Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
        cut[1] = static_cast<uint8_t>(n >> 8);
        cut[2] = static_cast<uint8_t>(n);
        kstest::ReportCapture reports;
        Feed(cut);
        EXPECT_EQ(reports.count(KSReport::Error, "the character list is refused"), 1) << n;
        EXPECT_EQ(CApp::serverCount, 0) << n;
        EXPECT_EQ(CApp::startLocationCount, 0) << n;
    }
    kstest::ReportCapture reports;
    // An empty server list is a readable packet with a message of its own. It ends the attempt to
    // connect, so the flag is set here in order to see it cleared.
    CApp::connectPending = 1;
    Feed(CombinedList({}, {}, {}));
    EXPECT_TRUE(reports.contains("The Kestrava servers are currently down."));
    EXPECT_EQ(CApp::connectPending, 0);
    EXPECT_NE(CGumpManager::GetWaitingGump(), nullptr);
}

// ---- updates, refusals and errors ----

TEST_F(CharListTest, AnUpdateReplacesTheSlotsOnlyWhileTheSelectionIsUp)
{
    // The update names one character and leaves four slots empty, so names from before have to
    // vanish once it is accepted.
    kstest::ServerPacket update(0x86);
    update.u8(1);
    update.field("New", 30).field("", 30);
    for (int k = 1; k < 5; ++k)
        update.field("", 30).field("", 30);
    // No list has arrived yet, so the selection is closed and the update must leave this name
    // alone.
    std::strcpy(CApp::characterNames[2], "Old");
    Feed(update);
    EXPECT_STREQ(CApp::characterNames[2], "Old");
    EXPECT_EQ(g_calls.refill, 0);

    Feed(kstest::CharacterListPacket({"A", "B", "Old"}, {}));
    g_calls = ScreenCalls();
    Feed(update);
    EXPECT_EQ(Names(), (std::vector<std::string>{"New", "", "", "", ""}));
    EXPECT_EQ(g_calls.refill, 1) << "the screen on show is refilled";
    EXPECT_EQ(g_calls.selection, 0) << "not made again";
}

TEST_F(CharListTest, DeleteRefusalsShowTheirTextWhileTheSelectionIsUp)
{
    {
        kstest::ReportCapture reports;
        // The selection is not open yet, so the refusal must show no message.
        Feed(Bytes{0x85, 0});
        EXPECT_FALSE(reports.contains("ShowMessageGump"));
    }
    Feed(kstest::CharacterListPacket({"Hero"}, {}));
    // Reason 9 has no text of its own and gets the general one.
    const std::vector<std::pair<int, std::string>> cases{
        {0, "That character password is invalid."},
        {1, "That character does not exist."},
        {2, "That character is being played right now."},
        {3, "That character is not old enough to delete."},
        {4, "That character is currently queued for backup"},
        {9, "Couldn't carry out your request."},
    };
    for (const auto& [reason, text] : cases) {
        kstest::ReportCapture reports;
        Feed(Bytes{0x85, static_cast<uint8_t>(reason)});
        EXPECT_TRUE(reports.contains("ShowMessageGump: " + text)) << reason;
    }
}

TEST_F(CharListTest, GameErrorsCloseTheScreensAndShowTheirText)
{
    // Codes 3 and 200 have no text of their own and share the general one. Code 1 is left out
    // because it also removes a character and is tested separately.
    const std::vector<std::pair<int, std::string>> cases{
        {0, "Incorrect password."},
        {2, "This character already exists.\nPlaying..."},
        {5, "Another character from this account is currently online"},
        {6, "An error has occurred in the synchronization"},
        {7, "You have been idle for too long."},
        {3, "The client could not attach to the game server."},
        {200, "The client could not attach to the game server."},
    };
    Feed(kstest::CharacterListPacket({"Hero"}, {}));
    for (const auto& [code, text] : cases) {
        g_calls = ScreenCalls();
        OpenWaitingBox("Entering Ostmarch...");
        kstest::ReportCapture reports;
        Feed(Bytes{0x53, static_cast<uint8_t>(code)});
        EXPECT_TRUE(reports.contains("ShowMessageGump: " + text)) << code;
        EXPECT_EQ(g_calls.closeCreation, 1);
        // The refusal is the front end's current box.
        auto* box = static_cast<CWaitingGump*>(CGumpManager::GetWaitingGump());
        ASSERT_NE(box, nullptr) << code;
        EXPECT_NE(std::string(box->Text()).find(text), std::string::npos) << code;
    }
    int tall = 0;
    // With false as the second argument the same code 0 gives a longer wording and sets tall to 1.
    EXPECT_STREQ(GameErrorText(0, false, &tall), "You entered an incorrect password.  Closing...");
    EXPECT_EQ(tall, 1);
}

// A refusal that comes again while its box shows it keeps that box. Of the
// boxes that come between two frames only the one left is painted, once,
// when the frame first updates it.
TEST_F(CharListTest, AGameErrorShownAlreadyKeepsItsBoxAndOnlyTheBoxLeftIsPainted)
{
    Feed(kstest::CharacterListPacket({"Hero"}, {}));
    Feed(Bytes{0x53, 5});
    // The reference gives null once its gump is gone, so it can still be asked after the box may
    // have been deleted.
    const GumpRef<> first(CGumpManager::GetWaitingGump());
    ASSERT_TRUE(first.Get());
    Feed(Bytes{0x53, 5});
    EXPECT_EQ(CGumpManager::GetWaitingGump(), first.Get()) << "the same text for the same screen";
    // Every text here differs from the one before it. The last is code 5 again, but it stands in a
    // new box, because the first one has gone by then.
    for (uint8_t code : {6, 7, 0, 2, 5})
        Feed(Bytes{0x53, code});
    EXPECT_FALSE(first.Get()) << "another text came between";
    auto* box = static_cast<CWaitingGump*>(CGumpManager::GetWaitingGump());
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->frameCount, 2);
    EXPECT_EQ(box->frames[0].pBMP, nullptr) << "nothing painted before the frame";
    box->Update();
    ASSERT_NE(box->frames[0].pBMP, nullptr);
    // Marks a pixel of the finished picture. If the next Update painted again, the mark would be
    // covered.
    WindowBitmapPixels(box->frames[0].pBMP)[0] = 0x1234;
    box->Update();
    EXPECT_EQ(WindowBitmapPixels(box->frames[0].pBMP)[0], 0x1234) << "painted once";
}

TEST_F(CharListTest, AVanishedCharacterLeavesTheSelection)
{
    Feed(kstest::CharacterListPacket({"Ann", "Bo"}, {}));
    // The packet names no slot, so the character to remove is the one in defaultChar. Afterwards
    // defaultChar falls back to 0.
    CApp::defaultChar = 1;
    kstest::ReportCapture reports;
    Feed(Bytes{0x53, 1});
    EXPECT_EQ(Names(), (std::vector<std::string>{"Ann", "", "", "", ""}));
    EXPECT_EQ(CApp::defaultChar, 0);
    EXPECT_EQ(g_calls.selection, 1) << "the open selection is not made again";
    EXPECT_EQ(g_calls.removed, std::vector<int>{1});
    EXPECT_TRUE(reports.contains("This character does not exist anymore."));
}

TEST_F(CharListTest, AVanishedCharacterWithoutTheSelectionEndsTheProgram)
{
    // This style runs the test again in a new process to watch it exit. SetUp runs there too, so
    // the selection is closed, as the test needs.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(Feed(Bytes{0x53, 1}), ::testing::ExitedWithCode(0), "");
}

// ---- the requests of the screens ----

TEST_F(CharListTest, PlayAndDeleteGoThroughTheSlot)
{
    // Speech hues are kept by slot, and playing slot 2 has to make this one the current hue.
    CApp::charSpeechHues[2] = 111;
    Feed(kstest::CharacterListPacket({"A", "", "Hero"}, {}));
    std::strcpy(CApp::characterPasswords[2], "charpw");
    // Slot 1 is empty, while 5 and -1 lie outside the five slots; none of them may send anything.
    for (int bad : {1, 5, -1})
        EXPECT_FALSE(PlayCharacterSlot(bad)) << bad;
    EXPECT_EQ(sock->m_sendCount, 0);

    ASSERT_TRUE(PlayCharacterSlot(2));
    EXPECT_EQ(CApp::defaultChar, 2);
    EXPECT_STREQ(CApp::playerName, "Hero");
    EXPECT_EQ(CApp::speechHue, 111);
    const Bytes play = Sent();
    ASSERT_EQ(play.size(), 73u);
    EXPECT_EQ(play[0], 0x5D);
    EXPECT_EQ(kstest::FieldText(play, 5, 30), "Hero");
    EXPECT_EQ(Bytes(play.begin() + 35, play.begin() + 65), Bytes(30, 0)); // never the password
    EXPECT_EQ(play[68], 2);
    EXPECT_NE(CGumpManager::GetWaitingGump(), nullptr);

    // Empties the buffer, so that Sent() returns the delete request alone.
    sock->m_sendCount = 0;
    EXPECT_FALSE(DeleteCharacterSlot(1));
    ASSERT_TRUE(DeleteCharacterSlot(2));
    const Bytes del = Sent();
    // The 39 bytes are the id, a field of 30 zeros, the slot in bytes 31 to 34 with its low byte
    // last, and the four bytes of the local address.
    ASSERT_EQ(del.size(), 39u);
    EXPECT_EQ(del[0], 0x83);
    EXPECT_EQ(Bytes(del.begin() + 1, del.begin() + 31), Bytes(30, 0)); // never the password
    EXPECT_EQ(del[34], 2);
    EXPECT_EQ(Bytes(del.begin() + 35, del.end()), (Bytes{0xC0, 0xA8, 0x00, 0x02}));
}

TEST_F(CharListTest, TheCreationRequestEndsWithTheShirtAndTrousersHues)
{
    CharacterCreation c;
    c.female = 1;
    c.strength = 45;
    c.skinHue = 0x03EA;
    c.hairStyle = 0x203B;
    c.hairHue = 0x044E;
    c.facialHairStyle = 0x2040; // not sent for a female character
    c.shardIndex = 1;
    c.startLocationIndex = 3;
    c.shirtHue = 0x0100;
    c.pantsHue = 0x0200;
    // The packet takes the slot for the new character from here and not from the choices; it is
    // found at byte 95.
    CApp::defaultChar = 2;
    PacketBuf<104> p;
    BuildCreateCharacterPacket(p, "Nia", "pw", c);
    ASSERT_EQ(PacketGetLength(p), 104);
    const Bytes b(p.data(), p.data() + 104);
    auto u16 = [&](int at) { return b[at] << 8 | b[at + 1]; };
    EXPECT_EQ(b[0], 0x00);
    EXPECT_EQ(kstest::FieldText(b, 10, 30), "Nia");
    EXPECT_EQ(b[70], 1);
    EXPECT_EQ(b[71], 45);
    EXPECT_EQ(u16(80), 0x03EB);
    EXPECT_EQ(u16(84), 0x044F);
    EXPECT_EQ(u16(86), 0);
    EXPECT_EQ(b[90], 1);
    EXPECT_EQ(b[91], 3);
    EXPECT_EQ(b[95], 2);
    EXPECT_EQ(Bytes(b.begin() + 96, b.begin() + 100), (Bytes{0xC0, 0xA8, 0x00, 0x02}));
    EXPECT_EQ(u16(100), 0x0101);
    EXPECT_EQ(u16(102), 0x0201);
}

// A colour the player never chose is 0 on the creation screens and goes out
// without a hue (0), the shirt's and the trousers' as the skin's, hair's and
// beard's; a chosen one goes out as its entry + 1.
TEST_F(CharListTest, AColourNeverChosenGoesOutWithoutAHue)
{
    struct Case {
        const char* name;
        // A pointer to member, so that one loop can set the colour under test. The offset is where
        // its two bytes land in the packet.
        uint16_t CharacterCreation::*colour;
        int offset;
    } cases[] = {
        {"skin", &CharacterCreation::skinHue, 80},    {"hair", &CharacterCreation::hairHue, 84},
        {"beard", &CharacterCreation::facialHairHue, 88}, {"shirt", &CharacterCreation::shirtHue, 100},
        {"trousers", &CharacterCreation::pantsHue, 102},
    };
    for (const Case& c : cases)
        for (const uint16_t chosen : {uint16_t{0}, uint16_t{0x0321}}) {
            CharacterCreation choices;
            // The other colours get 0x0111. A field filled from the wrong colour would then read
            // 0x0112 instead of 0 or 0x0322.
            for (const Case& other : cases)
                choices.*other.colour = 0x0111;
            choices.*c.colour = chosen;
            PacketBuf<104> p;
            BuildCreateCharacterPacket(p, "Nia", "pw", choices);
            const Bytes b(p.data(), p.data() + 104);
            EXPECT_EQ(b[c.offset] << 8 | b[c.offset + 1], chosen ? chosen + 1 : 0) << c.name << " " << chosen;
        }
}

TEST_F(CharListTest, AccountRefusalsReachTheMessageBoxAndBringBackTheLogin)
{
    // A box is open already, so the refusal has to take its place as the one GetWaitingGump
    // returns.
    OpenWaitingBox("Verifying Account... ");
    kstest::ReportCapture reports;
    Feed(Bytes{0x82, 3});
    EXPECT_TRUE(reports.contains("ShowMessageGump: Your account credentials are invalid."));
    auto* box = static_cast<CWaitingGump*>(CGumpManager::GetWaitingGump());
    ASSERT_NE(box, nullptr);
    // Searching backwards from position 0 tests for a prefix, so the box may have more text after
    // the message.
    EXPECT_EQ(std::string(box->Text()).rfind("Your account credentials are invalid.", 0), 0u);
    // 1 brings the account login back, where a character list passes 0 to hide it.
    EXPECT_EQ(g_calls.accountLogin, std::vector<int>{1});
}

TEST_F(CharListTest, LosingTheLoginShowsConnectionLostOnceAndDropsTheDrag)
{
    CApp::connectPending = 1;
    CApp::inGame = 1; // no dialling again
    auto* drag = new CDragGump(); // links itself on top
    // The drag is now known both to the gump list and to this pointer. Losing the connection has
    // to clear both, or one of them would be left pointing at a deleted gump.
    CObjectManager::pDragGump = drag;
    kstest::ReportCapture reports;
    CApp::currentConnection = record;
    sock->OnDisconnect();
    EXPECT_EQ(reports.count("ShowMessageGump: Connection lost"), 1);
    EXPECT_EQ(CObjectManager::pDragGump, nullptr);
    // The message's bubble may take the freed drag's address: look for a drag gump.
    for (CGump* g = CGumpManager::gumpList; g; g = g->next)
        EXPECT_FALSE(g->IsDragGump());
    EXPECT_NE(CGumpManager::GetWaitingGump(), nullptr);
    sock->OnDisconnect(); // the box is still open
    EXPECT_EQ(reports.count("Connection lost"), 1);
}

// ---- entering the world ----

TEST_F(CharListTest, LoginConfirmPutsThePlayerIntoTheWorldAndReports)
{
    CApp::showTips = 1;
    CApp::lastTip = 7;
    CApp::enableMessenger = 1;
    // Goes to the server as two four-byte numbers, 800 as 0x320 and 600 as 0x258.
    configSettings().gamePlayWindowSize = "800x600";
    Feed(kstest::CharacterListPacket({"Hero"}, {}));
    std::snprintf(CApp::playerName, sizeof CApp::playerName, "%s", "Hero");
    kstest::ReportCapture reports;
    // The body number 0x4190 has a bit set above the art number, which must come out as 0x190. The
    // height is negative to show that its sign survives.
    Feed(kstest::LoginConfirmPacket(0x1234, 0x4190, 20, 21, -3, 2, 1));
    ASSERT_NE(CApp::pPlayer, nullptr);
    EXPECT_EQ(CApp::playerSerial, 0x1234u);
    EXPECT_EQ(CApp::pPlayer->serial, 0x1234u);
    EXPECT_EQ(CApp::pPlayer->artId, 0x190);
    EXPECT_EQ(CApp::pPlayer->locX, 20);
    EXPECT_EQ(CApp::pPlayer->locY, 21);
    EXPECT_EQ(CApp::pPlayer->z, -3);
    EXPECT_EQ(CApp::pPlayer->direction, 2);
    EXPECT_TRUE(CApp::pPlayer->inWorld);
    EXPECT_EQ(MapManager::centerX, 20);
    EXPECT_EQ(MapManager::mapArea, 1);
    EXPECT_EQ(serverMapDimensions().bound[2], 6144);
    EXPECT_EQ(CApp::loggedIn, 1);
    EXPECT_EQ(record->playerSerial, 0x1234u);
    EXPECT_EQ(record->x, 20);
    EXPECT_EQ(record->z, -3);
    EXPECT_FALSE(characterSelection().open);
    EXPECT_EQ(g_calls.closeSelection, 1);
    EXPECT_TRUE(reports.contains("Login confirm on Testshard"));
    EXPECT_TRUE(reports.contains("Welcome to Kestrava!"));

    // The tip of the day waits for the entry (0x55), which reads the character's settings.
    EXPECT_EQ(SentIds(), (std::vector<uint8_t>{0xBB, 0x34, 0xBD, 0xBF, 0xBF}));
    const Bytes sent = Sent();
    EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 9), (Bytes{0xBB, 0, 0, 0x12, 0x34, 0, 0, 0x12, 0x34}));
    EXPECT_EQ(sent[9 + 5], 5); // skills query
    const Bytes version(sent.begin() + 19, sent.begin() + 28);
    EXPECT_EQ(version, (Bytes{0xBD, 0, 9, '2', '.', '0', '.', '3', 0}));
    const Bytes size(sent.begin() + 28, sent.begin() + 41);
    EXPECT_EQ(size, (Bytes{0xBF, 0, 13, 0, 5, 0, 0, 0x03, 0x20, 0, 0, 0x02, 0x58}));
    const Bytes language(sent.begin() + 41, sent.end());
    EXPECT_EQ(language, (Bytes{0xBF, 0, 8, 0, 11, 'e', 'n', 'u'}));
    configSettings().gamePlayWindowSize.clear();

    // Drops the packets of the confirmation, so that Sent() shows only what the entry adds.
    sock->m_sendCount = 0;
    Feed(Bytes{0x55});
    DefaultFrameSteps().reloadView(); // the frame reads the character's settings
    // The request carries the number of the last tip, 7, followed by a 1.
    EXPECT_EQ(Sent(), (Bytes{0xA7, 0x00, 0x07, 0x01}));
}

// The tip of the day is asked for as the character's own settings say, once
// they are read at the entry's frame; the shared settings hold only without them.
TEST_F(CharListTest, TheTipOfTheDayIsAskedForAsTheCharactersOwnSettingsSay)
{
    struct Case {
        const char* shared;    // the ShowTips line of the shared ks.cfg, or nullptr
        const char* character; // of the character's own ks.cfg, or nullptr
        bool asked;
    } const cases[] = {
        {"yes", "no", false},
        {nullptr, "no", false},
        {"no", "yes", true},
        {"yes", nullptr, true},
        {"no", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shared ? c.shared : "-") + " / " + (c.character ? c.character : "-"));
        // Returns to the defaults, so that ShowTips does not carry over from the case before.
        // Account and shard are set again after it because they are part of the path to the
        // character's folder.
        CApp::resetConfigValuesForTesting();
        std::snprintf(CApp::acctID, sizeof CApp::acctID, "%s", "acct");
        std::snprintf(CApp::shardName, sizeof CApp::shardName, "%s", "Testshard");
        std::filesystem::create_directories(tmp.file("hd/Desktop/acct/Testshard/Hero"));
        // A missing line is written as an empty file, so both files exist in every case and only
        // their contents differ.
        std::ofstream(tmp.file("hd/ks.cfg")) << (c.shared ? std::string("ShowTips=") + c.shared + "\r\n" : "");
        std::ofstream(tmp.file("hd/Desktop/acct/Testshard/Hero/ks.cfg"))
            << (c.character ? std::string("ShowTips=") + c.character + "\r\n" : "");
        // The shared file is read before the login. The character's file follows at the frame and
        // wins where it has a ShowTips line, so "yes" and "no" together ask for no tip.
        CApp::readConfig("ks.cfg", true);
        Feed(kstest::CharacterListPacket({"Hero"}, {}));
        std::snprintf(CApp::playerName, sizeof CApp::playerName, "%s", "Hero");
        Feed(kstest::LoginConfirmPacket(0x1234, 0x4190, 20, 21, 0, 2, 0));
        Feed(Bytes{0x55});
        DefaultFrameSteps().reloadView(); // the frame reads the character's settings
        const std::vector<uint8_t> ids = SentIds();
        EXPECT_EQ(std::count(ids.begin(), ids.end(), 0xA7), c.asked ? 1 : 0);
        sock->m_sendCount = 0;
        // Leaves the world, so that the login complete of the next case counts as an entry again.
        CApp::inGame = 0;
    }
}

TEST_F(CharListTest, LoginConfirmOnABackgroundShardOnlyUpdatesItsRecord)
{
    CClientSock* extra = new CClientSock();
    ConnectionRecord* second = NewConnectionRecord("Second", extra);
    AppendConnectionRecord(second);
    // This connection is not the main one in pClientSock, so the confirmation concerns a shard in
    // the background. It may fill in the record but must not touch the player or send anything.
    CApp::currentConnection = second;
    // A marker: the main player's serial must still be this after the confirmation for 0x77.
    CApp::playerSerial = 0x11;
    Feed(kstest::LoginConfirmPacket(0x77, 400, 5, 6, 7, 1, 0));
    EXPECT_EQ(second->playerSerial, 0x77u);
    EXPECT_EQ(second->x, 5);
    EXPECT_EQ(CApp::playerSerial, 0x11u);
    EXPECT_EQ(CApp::loggedIn, 0);
    EXPECT_EQ(extra->m_sendCount, 0);
    EXPECT_EQ(sock->m_sendCount, 0);
}

TEST_F(CharListTest, MapDimensionsLoginCompleteVersionAndMapCheck)
{
    kstest::ServerPacket dims(0x76);
    // The single byte 2 is the map, and the four numbers after it are the bounds, the last of them
    // 40.
    dims.u16(1).u16(2).u16(3).u8(2).u16(10).u16(20).u16(30).u16(40);
    Feed(dims);
    EXPECT_EQ(serverMapDimensions().bound[3], 40);
    EXPECT_EQ(MapManager::mapArea, 2);
    EXPECT_EQ(CApp::loggedIn, 1);

    Feed(Bytes{0xC6});
    EXPECT_TRUE(MapManager::mapCheckEnabled);

    kstest::ServerPacket ask(0xBD);
    ask.u8(0);
    Feed(ask);
    kstest::ServerPacket check(0xBE);
    check.u32(0xA1B2C3D4);
    Feed(check);
    const Bytes sent = Sent();
    // The answer to the map check repeats the four bytes it was asked with and adds the version
    // text: 3 + 4 + 6 = 13 bytes.
    EXPECT_EQ(sent, (Bytes{0xBD, 0, 9, '2', '.', '0', '.', '3', 0, 0xBE, 0, 13, 0xA1, 0xB2, 0xC3, 0xD4, '2', '.', '0',
                           '.', '3', 0}));
}

// A login complete in the world closes the windows each time, but reads the
// character's files only at the first entry after a login confirmation, at
// the frame.
TEST_F(CharListTest, ARepeatedLoginCompleteClosesTheWindowsAndReadsTheFilesOnce)
{
    // Keeps the frame's step to be called by hand, so that the test decides when a frame happens.
    const auto frame = DefaultFrameSteps().reloadView;
    Feed(kstest::CharacterListPacket({"Hero"}, {}));
    Feed(kstest::LoginConfirmPacket(0x1234, 400, 20, 21, 0, 2, 0));
    // Static, since the lambda below captures nothing. It is set to 0 again because a static keeps
    // its value when the test is repeated in the same process.
    static int desktopReads = 0;
    desktopReads = 0;
    characterScreenLinks().loadDesktop = [] { ++desktopReads; };
    Feed(Bytes{0x55});
    EXPECT_EQ(CApp::inGame, 1);
    EXPECT_EQ(desktopReads, 0) << "the files wait for the frame";
    frame();
    const int reads = desktopReads;
    EXPECT_EQ(reads, 1);
    for (int i = 0; i < 3; ++i) {
        OpenWaitingBox("Closed by each entry");
        Feed(Bytes{0x55});
        EXPECT_EQ(CGumpManager::GetWaitingGump(), nullptr) << i;
        frame();
    }
    EXPECT_EQ(desktopReads, reads) << "a repeat read the character's files";

    // A new confirmation makes the next login complete read the files again, even though the
    // player has not left the world in between.
    Feed(kstest::LoginConfirmPacket(0x1234, 400, 22, 23, 0, 2, 0));
    Feed(Bytes{0x55});
    frame();
    EXPECT_EQ(desktopReads, reads + 1) << "the entry after a new confirmation";

    // Out of the world (back at the main menu) the next one enters again.
    CApp::inGame = 0;
    // No confirmation comes this time. Clearing inGame is enough to make the login complete an
    // entry, which brings the count to reads + 2.
    Feed(Bytes{0x55});
    EXPECT_EQ(CApp::inGame, 1);
    frame();
    EXPECT_EQ(desktopReads, reads + 2);
}

// Entries between two frames (a confirmation and a login complete again and
// again) read the character's files and load the view's square once, at the
// frame, for the last of them.
TEST_F(CharListTest, EntriesBetweenTwoFramesReadTheFilesAndLoadTheSquareOnceForTheLast)
{
    Feed(kstest::CharacterListPacket({"Hero"}, {}));
    static int desktopReads = 0;
    desktopReads = 0;
    characterScreenLinks().loadDesktop = [] { ++desktopReads; };
    // The counter is global and may have risen earlier, so the test compares with its value at
    // this point.
    const int loads = MapManager::squareLoads;
    for (int i = 0; i < 5; ++i) {
        // x runs through 20, 30, 40, 50 and 60, so centerX tells which confirmation the frame
        // used.
        Feed(kstest::LoginConfirmPacket(0x1234, 400, 20 + 10 * i, 21, 0, 2, 0));
        Feed(Bytes{0x55});
    }
    EXPECT_EQ(CApp::inGame, 1);
    EXPECT_EQ(desktopReads, 0);
    EXPECT_EQ(MapManager::squareLoads, loads);
    // One frame deals with the five entries together: one reading of the files and one load of the
    // square, at the last position.
    DefaultFrameSteps().reloadView();
    EXPECT_EQ(desktopReads, 1);
    EXPECT_EQ(MapManager::squareLoads, loads + 1);
    EXPECT_EQ(MapManager::centerX, 60);
    DefaultFrameSteps().reloadView();
    EXPECT_EQ(desktopReads, 1) << "nothing was left for a later frame";
    EXPECT_EQ(MapManager::squareLoads, loads + 1);
}

TEST_F(CharListTest, HandlersIgnoreBytesCutShort)
{
    Feed(kstest::CharacterListPacket({"Hero"}, {}));
    // A marker: a handler that stored the serial before checking the length would replace it with
    // 0x1234.
    CApp::playerSerial = 0x42;
    const Bytes confirm = kstest::LoginConfirmPacket(0x1234, 400, 1, 2, 3, 0, 0);
    struct Case {
        Bytes bytes;
    };
    // Some of these stop right after the id, others in the middle of their data. The last claims
    // 40 bytes in its length field but brings 7, so a handler has to go by the bytes received and
    // not by that field.
    const std::vector<Bytes> cases{
        Bytes(confirm.begin(), confirm.begin() + 20),
        Bytes{0x76, 0, 1, 0, 2, 0, 3, 1},
        Bytes{0x85},
        Bytes{0x53},
        Bytes{0xBE, 0, 5, 1, 2},
        Bytes{0x86, 0, 40, 1, 'N', 'e', 'w'},
    };
    for (const Bytes& b : cases) {
        kstest::ReportCapture reports;
        Feed(b);
        EXPECT_EQ(CApp::playerSerial, 0x42u) << int(b[0]);
        EXPECT_EQ(CApp::loggedIn, 0) << int(b[0]);
        EXPECT_EQ(sock->m_sendCount, 0) << int(b[0]);
        EXPECT_STREQ(CApp::characterNames[0], "Hero") << int(b[0]);
        EXPECT_FALSE(reports.contains("ShowMessageGump")) << int(b[0]);
    }
}

} // namespace
