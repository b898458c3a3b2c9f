// The way into the world over loopback, and shard switches, on a small
// walking world.
#include "app/update.h"
#include "net/charlist.h"

#include "frontend/shardmap.h"
#include "gumps/gumpmgr.h"
#include "gumps/mapgump.h"
#include "wire/clientsock.h"
#include "wire/keys.h"
#include "net/loginsrv.h"
#include "wire/packet.h"
#include "wire/receive.h"
#include "os/popup_menu.h"
#include "core/config.h"
#include "files/filemgr.h"
#include "app/winmain.h"
#include "app/wiring_screens.h"
#include "core/mainwindow.h"
#include "render/graphic.h"
#include "world/season.h"
#include "support/config_writer.h"
#include "support/login_servers.h"
#include "support/net_app.h"
#include "support/net_keys.h"
#include "support/play_servers.h"
#include "support/report_capture.h"
#include "support/temp_dir.h"
#include "core/app.h"
#include "net/login.h"
#include "world/map.h"
#include "world/obj_mem.h"
#include "world/objects.h"
#include "world/objmgr.h"
#include "world/walk.h"
#include "world/walk_fixture.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using kstest::Bytes;

// Compares char with uint8_t, so it suits plain ASCII text; a char above 0x7F may be negative and
// then matches no byte. Empty text is found in any bytes except an empty buffer.
bool Holds(const Bytes& bytes, const std::string& text)
{
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

class WorldEntryTest : public kstest::WalkWorld {
protected:
    void SetUp() override
    {
        kstest::ResetNetworkGlobals();
        WalkWorld::SetUp();
        WireScreenAndMacroLinks();
        CApp::pClientSock = nullptr; // the fixture's connection stays the fixture's
        ResetConfigForTesting();
        CApp::resetConfigValuesForTesting();
        CApp::showTips = 0;
        ResetLoginServerForTesting();
        ResetCharacterListForTesting();
        CloseShardMap();
        CApp::gameLoginSent = 0;
        // Kept in the fixture because the play servers are built from the same key values.
        keys = kstest::LoadTestKeys(33);
        kstest::UseEmptyInstall(tmp);
        // Must run before the Register calls below, which replace entries in the global handler
        // table. Handlers are pushed in id order, so the index in saved is the packet id that
        // TearDown restores.
        for (int id = 0; id < kPacketIdCount; ++id)
            saved.push_back(GetPacketHandler(static_cast<uint8_t>(id)));
        RegisterLoginPacketHandlers();
        RegisterCharacterPacketHandlers();
        RegisterWalkPacketHandlers();
        GraphicManager::pMapGump = new CMapGump();
        // Starts hidden, so finding it visible later proves that entering the world showed it.
        GraphicManager::pMapGump->visible = 0;
    }
    // Undoes SetUp with the base fixture last, since its world has to outlive the gumps, lists and
    // settings cleared here. The temporary directory is a member, so it still exists until the
    // fixture object itself is destroyed.
    void TearDown() override
    {
        for (int id = 0; id < kPacketIdCount; ++id)
            RegisterPacketHandler(static_cast<uint8_t>(id), saved[static_cast<size_t>(id)]);
        CloseWaitingBox();
        while (CGumpManager::gumpList)
            delete CGumpManager::gumpList;
        kstest::ResetNetworkGlobals();
        CApp::FreeServerList();
        CApp::FreeCharacterList();
        ResetLoginServerForTesting();
        ResetCharacterListForTesting();
        CloseShardMap();
        ProtocolKeys::Unload();
        os::SetPopupMenuChooser(nullptr);
        MapManager::mapCheckEnabled = false;
        CApp::gameLoginSent = 0;
        Season::current = 1;
        ResetConfigForTesting();
        CApp::resetConfigValuesForTesting();
        kstest::DropEmptyInstall();
        WalkWorld::TearDown();
    }

    kstest::TempDir tmp;
    ProtocolKeyValues keys;
    std::vector<PacketHandler> saved;
};

// The same way in against the scripted servers and the demo shard.
class EveryShardWorldEntryTest : public WorldEntryTest, public ::testing::WithParamInterface<kstest::PlayShard> {};

// The empty prefix keeps the suite name as it is, and each run is labelled with its shard's name
// instead of an index.
INSTANTIATE_TEST_SUITE_P(, EveryShardWorldEntryTest,
                         ::testing::Values(kstest::PlayShard::Scripted, kstest::PlayShard::Demo),
                         [](const auto& info) { return kstest::PlayShardName(info.param); });

// Follows the whole way in: connect, account login, shard choice, character choice, world entry,
// then one step. Each stage waits for its visible result before the next begins, because the
// client acts on replies that arrive only while pump runs. Expected names, serials and positions
// come from the servers object, so the same checks serve both shards.
TEST_P(EveryShardWorldEntryTest, LoginToAWalkingPlayerOverLoopback)
{
    const std::unique_ptr<kstest::PlayServers> servers = kstest::PlayServers::Make(GetParam(), keys);
    servers->NameAsLoginServer();
    std::snprintf(CApp::acctID, sizeof CApp::acctID, "%s", "player1");
    std::snprintf(CApp::acctPassword, sizeof CApp::acctPassword, "%s", "hunter22");
    const std::vector<std::string> names = servers->characters();
    // The chosen character's own settings, read on entering the world; the
    // full-screen choice is the global file's alone.
    kstest::ConfigWriter().set("SoundVol", "20").set("FullScreen", "on").writeTo(
        tmp, "hd/Desktop/player1/" + servers->shardName() + "/" + names[1] + "/ks.cfg");
    // Opened before the connection is made, so the password search at the end covers the reports
    // of the whole login.
    kstest::ReportCapture reports;

    // Alternates the client's poll with the servers' own work until the condition holds. The limit
    // is 4,000 rounds with a sleep of 500 microseconds each, so a stalled login fails after two
    // seconds or a little more. The condition is tested before the first round, and once more at
    // the end so that success in the last round counts. A server error is recorded as a failure
    // and ends the wait at once.
    auto pump = [&](const std::function<bool()>& done) {
        std::string why;
        for (int round = 0; round < 4000 && !done(); ++round) {
            PollConnections(); // the main loop's poll of every listed connection
            if (!servers->Pump(&why)) {
                ADD_FAILURE() << why;
                return false;
            }
            ::usleep(500);
        }
        return done();
    };
    ASSERT_EQ(CApp::Connect(), 1);
    CApp::LoginAccount(CApp::acctID, CApp::acctPassword, 42);
    ASSERT_TRUE(pump([] { return ShardMapOpen(); }));
    // Selection goes by the item's value, not by its position in the list.
    SelectShard(ShardMapItems()[0].value);

    ASSERT_TRUE(pump([] { return characterSelection().open; }));
    EXPECT_EQ(std::string(CApp::characterNames[0]), names[0]);
    EXPECT_EQ(std::string(CApp::characterNames[1]), names[1]);
    ASSERT_EQ(CApp::startLocationCount, servers->startLocationCount());
    EXPECT_EQ(std::string(CApp::startLocationNames[0]), servers->startLocation());
    EXPECT_EQ(CApp::inGame, 0);

    // The play button of the selection screen.
    ASSERT_TRUE(PlayCharacterSlot(1));
    ASSERT_TRUE(pump([] { return CApp::inGame != 0; }));
    DefaultFrameSteps().reloadView(); // the frame reads the character's files
    EXPECT_EQ(CApp::loggedIn, 1);
    EXPECT_TRUE(MapManager::mapCheckEnabled);
    EXPECT_EQ(std::string(CApp::playerName), names[1]);
    // Entering the world takes over the fixture's player object instead of making another, so the
    // checks through player below look at the live one.
    ASSERT_EQ(CApp::pPlayer, player);
    EXPECT_EQ(player->serial, servers->playerSerial());
    EXPECT_EQ(CApp::playerSerial, servers->playerSerial());
    EXPECT_TRUE(player->inWorld);
    EXPECT_TRUE(player->inList); // filed for drawing
    EXPECT_EQ(MapManager::centerX, servers->startX());
    EXPECT_EQ(GraphicManager::pMapGump->visible, 1);
    EXPECT_EQ(CGumpManager::GetWaitingGump(), nullptr);
    EXPECT_TRUE(reports.contains("Welcome to Kestrava!"));
    EXPECT_EQ(configSettings().soundVol, 20);
    EXPECT_EQ(CWinApp::fullScreenOption, 0);

    // Waits for at least six packets and compares just the first six, since more may already have
    // followed them.
    ASSERT_TRUE(pump([&] { return servers->gameReceived().size() >= 6; }));
    const std::vector<uint8_t> ids = servers->gameReceivedIds();
    EXPECT_EQ(std::vector<uint8_t>(ids.begin(), ids.begin() + 6),
              (std::vector<uint8_t>{0x5D, 0xBB, 0x34, 0xBD, 0xBF, 0xBF}));
    // The first game packet carries the choice made above: the name in 30 bytes from offset 5, and
    // at byte 68 the slot given to PlayCharacterSlot.
    const Bytes play = servers->gameReceived()[0];
    EXPECT_EQ(kstest::FieldText(play, 5, 30), names[1]);
    EXPECT_EQ(play[68], 1);

    // One step north is sent and acknowledged.
    Walker::KeyWalk(1, 0);
    // Both conditions are needed: the server must have seen the step as its latest packet, and its
    // acknowledgement must have brought the outstanding count back to zero.
    ASSERT_TRUE(pump([&] { return servers->gameReceivedIds().back() == 0x02 && Walker::outstanding == 0; }));
    const Bytes step = servers->gameReceived().back();
    EXPECT_EQ(step[1], 0x00); // north, walking
    EXPECT_EQ(step[2], 0x00); // the first sequence
    EXPECT_EQ(Walker::stepCount, 1);

    // The password went out in the two login packets only, and never to the report.
    EXPECT_EQ(servers->refusals(), 0);
    EXPECT_EQ(servers->gamePassword(), "hunter22");
    // The game login is not in this list, which begins with 0x5D; its password is read through
    // gamePassword() instead. Any match here would therefore be a leak in a later packet.
    for (const Bytes& b : servers->gameReceived())
        EXPECT_FALSE(Holds(b, "hunter22")) << int(b[0]);
    EXPECT_EQ(reports.all().find("hunter22"), std::string::npos);
}

// Sets up two connected shards, Home in use and Away waiting, with a small world that belongs to
// Home. The values in Away's record differ from the current ones, so after a switch each check can
// tell a restored value from one left over.
class ShardSwitchTest : public kstest::WalkWorld {
protected:
    void SetUp() override
    {
        kstest::ResetNetworkGlobals();
        WalkWorld::SetUp();
        CApp::pClientSock = nullptr;
        main = new CClientSock();
        main->m_gameConnection = 1;
        CApp::pClientSock = main;
        // No position, season or walk keys are given to this record; the switch has to fill them
        // in from the running game.
        mainRecord = NewConnectionRecord("Home", main);
        mainRecord->playerSerial = 1;
        AppendConnectionRecord(mainRecord);
        other = new CClientSock();
        other->m_gameConnection = 1;
        other->m_sock = ::socket(AF_INET, SOCK_STREAM, 0); // open: the shard menu names it by its socket
        otherRecord = NewConnectionRecord("Away", other);
        otherRecord->playerSerial = 0x222;
        otherRecord->x = 30;
        otherRecord->y = 31;
        otherRecord->z = 5;
        otherRecord->season = 3;
        otherRecord->map = 1;
        // Gives the keys 0x100 to 0x104, all different, so a shifted or partial copy would show.
        for (int i = 0; i < 5; ++i)
            otherRecord->fastWalkKeys[i] = static_cast<uint32_t>(0x100 + i);
        AppendConnectionRecord(otherRecord);

        // The old world: an item, a mobile, a static, a worn ring, a step in flight.
        NewDynamicObj(0x40000010, 100, 0)->AddToWorld(21, 21, 0);
        (new CMobile(0x50, 400))->AddToWorld(22, 22, 0);
        // ExpectOldWorldGone has no lookup for this one; only the empty world list shows that it
        // went.
        Static(kFloor, 19, 19, 0);
        ring = NewDynamicObj(0x40000098, 100, 0);
        // Hangs on the player, who survives the switch, so the layer must be emptied as well or it
        // would still lead to an object of the old world.
        ring->EquipOnLayer(player, 8);
        std::fill(std::begin(player->walkKeys), std::end(player->walkKeys), 9u);
        Season::current = 2;
        CApp::pClientSock = main;
        // Left unacknowledged on purpose: the step count must return to zero, or the old shard's
        // step would carry over into the new one.
        ASSERT_EQ(Walker::RequestStep(1, 0, 1), 1);
        main->m_sendCount = 0;
    }
    void TearDown() override
    {
        // The chooser is a global hook, so one test's choice must not answer a menu in another.
        os::SetPopupMenuChooser(nullptr);
        kstest::ResetNetworkGlobals();
        Season::current = 1;
        WalkWorld::TearDown();
    }
    // Nothing but the player object is left of the world.
    static void ExpectOldWorldGone()
    {
        EXPECT_EQ(WorldListHead(), nullptr);
        // The player may stay on the dynamic list, but nothing else may; an empty list passes too.
        for (CDynamicObj* d = DynamicListHead(); d; d = d->dynNext)
            EXPECT_EQ(d, CApp::pPlayer) << std::hex << d->serial;
        EXPECT_EQ(CObjectManager::FindObject(0x40000010), nullptr);
        EXPECT_EQ(CObjectManager::FindObject(0x50), nullptr);
        EXPECT_EQ(CApp::pPlayer->LayerItem(8), nullptr);
        EXPECT_EQ(Walker::stepCount, 0);
    }

    CClientSock* main = nullptr;
    CClientSock* other = nullptr;
    ConnectionRecord* mainRecord = nullptr;
    ConnectionRecord* otherRecord = nullptr;
    CDynamicObj* ring = nullptr;
};

TEST_F(ShardSwitchTest, ASwitchLeavesNoObjectOfTheOldWorldAndRestoresTheShard)
{
    // Stands in for the user at the shard menu, which the -1 below brings up, and picks the second
    // entry, Away.
    os::SetPopupMenuChooser([](int, int, const std::vector<os::PopupMenuItem>& items) { return items[1].command; });
    CApp::SwitchServerBySocket(-1);
    ExpectOldWorldGone();

    // The shard left behind keeps where the player was.
    EXPECT_EQ(mainRecord->x, 20);
    EXPECT_EQ(mainRecord->y, 20);
    // The season and walk keys set in SetUp, saved into Home's record before Away's values replace
    // them.
    EXPECT_EQ(mainRecord->season, 2);
    EXPECT_EQ(mainRecord->fastWalkKeys[4], 9u);

    EXPECT_EQ(CApp::pClientSock, other);
    EXPECT_EQ(CApp::playerSerial, 0x222u);
    // The same player object goes on under the serial it has on the new shard.
    EXPECT_EQ(player->serial, 0x222u);
    EXPECT_EQ(player->walkKeys[0], 0x100u);
    EXPECT_EQ(player->walkKeys[4], 0x104u);
    EXPECT_EQ(Season::current, 3);
    EXPECT_EQ(CApp::mapNumber, 1);
    EXPECT_EQ(MapManager::mapArea, 1);
    const Bytes sent(other->m_sendBuf, other->m_sendBuf + other->m_sendCount);
    // Has to stop the test when it fails, because sent[0] on an empty vector is undefined.
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0], 0x03);
    // The coordinates are those of Away's record, x 30, y 31 and z 5, written out as text.
    EXPECT_TRUE(Holds(sent, "=tp (30 31 5)"));
}

TEST_F(ShardSwitchTest, LosingTheCurrentShardReleasesItsWorldAndMovesToTheNext)
{
    kstest::ReportCapture reports;
    CApp::currentConnection = mainRecord;
    // No menu choice is set up here: the move to the remaining shard must happen by itself. The
    // test does not touch main or mainRecord after this call, as the disconnect may have released
    // them.
    main->OnDisconnect();
    EXPECT_TRUE(reports.contains("Disconnected from Home!"));
    ExpectOldWorldGone();
    EXPECT_EQ(CApp::pClientSock, other);
    // Home was appended first, so Away at the head of the list means that the lost record was
    // unlinked.
    EXPECT_EQ(CApp::connectionList, otherRecord);
    EXPECT_EQ(player->serial, 0x222u);
}

} // namespace
