// The way in as a player: the program's own main loop, headless, against
// the scripted login and game servers; the account and password are typed,
// the shard, the character and Play are clicked.
#include "frontend/charselect.h"
#include "frontend/professiongump.h"
#include "frontend/skills.h"
#include "frontend/frontend_scene.h"
#include "frontend/mainmenu.h"
#include "frontend/shardmap.h"
#include "gumps/gumpmgr.h"
#include "gumps/inputcontrol.h"
#include "gumps/inputwin.h"
#include "gumps/mapgump.h"
#include "gumps/mouse.h"
#include "gumps/msgbox.h"
#include "gumps/toggle.h"
#include "net/charlist.h"
#include "net/clientsock.h"
#include "net/keys.h"
#include "net/loginsrv.h"
#include "net/packet.h"
#include "net/receive.h"
#include "net/serverping.h"
#include "os/clock.h"
#include "os/keys.h"
#include "os/messages.h"
#include "os/secret_store.h"
#include "platform/config.h"
#include "platform/mainloop.h"
#include "platform/winmain.h"
#include "platform/wndproc.h"
#include "render/graphic.h"
#include "render/land.h"
#include "render/rle.h"
#include "support/login_servers.h"
#include "support/net_app.h"
#include "support/net_keys.h"
#include "support/report_capture.h"
#include "support/temp_dir.h"
#include "support/udp_echo.h"
#include "support/wired_program.h"
#include "world/app.h"
#include "world/login.h"
#include "world/map.h"
#include "world/walk.h"
#include "world/walk_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using kstest::Bytes;
using kstest::FrontEndScene;

bool Holds(const Bytes& bytes, const std::string& text)
{
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

CWaitingGump* Box() { return static_cast<CWaitingGump*>(CGumpManager::GetWaitingGump()); }

std::string BoxText()
{
    CWaitingGump* b = Box();
    return b ? b->Text() : "";
}

class LoginFlowTest : public kstest::WalkWorld {
protected:
    void SetUp() override
    {
        kstest::ResetNetworkGlobals();
        ::setenv("KS_SECRET_DIR", tmp.file("secrets").c_str(), 1);
        WalkWorld::SetUp();
        ResetConfigForTesting();
        CApp::resetConfigValuesForTesting();
        // The program's wiring (the password store among it) over the walking world.
        wired.emplace();
        kstest::UseEmptyInstall(tmp);
        configSettings().useToolTips = 0;
        CApp::showTips = 0;
        CApp::acctID[0] = CApp::acctPassword[0] = 0;
        ResetLoginServerForTesting();
        ResetCharacterListForTesting();
        CApp::gameLoginSent = 0;
        keys = kstest::LoadTestKeys(33);
        for (int id = 0; id < kPacketIdCount; ++id)
            saved.push_back(GetPacketHandler(static_cast<uint8_t>(id)));
        RegisterLoginPacketHandlers();
        RegisterCharacterPacketHandlers();
        RegisterWalkPacketHandlers();

        // The program's start: the managers, the start-up gumps (the world
        // view, hidden, and the main menu), the typed-text line, an
        // unconnected main connection, and the window procedure.
        MouseManager::startup();
        CGumpManager::startup();
        scene = std::make_unique<FrontEndScene>();
        scene->Serve(kArtIndexFile, kArtDataFile, world.art);
        scene->Serve(kTexIndexFile, kTexDataFile, world.textures);
        scene->Serve(5, 6, world.anim);
        os::ResetMessagesForTesting();
        os::SetWindowProc(MainWndProc);
        CreateStartupGumps();
        input = new CInputWindow();
        CApp::pClientSock = new CClientSock();
        pacer.Reset(os::GetTickCount());
    }
    void TearDown() override
    {
        for (int id = 0; id < kPacketIdCount; ++id)
            RegisterPacketHandler(static_cast<uint8_t>(id), saved[static_cast<size_t>(id)]);
        os::ResetMessagesForTesting();
        delete input;
        CGumpManager::modalGump = nullptr;
        while (CGumpManager::gumpList)
            delete CGumpManager::gumpList;
        delete GraphicManager::pMapGump;
        GraphicManager::pMapGump = nullptr;
        kstest::ResetNetworkGlobals();
        CApp::FreeServerList();
        CApp::FreeCharacterList();
        ResetLoginServerForTesting();
        ResetCharacterListForTesting();
        ProtocolKeys::Unload();
        MapManager::mapCheckEnabled = false;
        CApp::gameLoginSent = 0;
        CApp::inGame = 0;
        CApp::loggedIn = 0;
        scene.reset();
        CGumpManager::shutdown();
        MouseManager::shutdown();
        ResetConfigForTesting();
        CApp::resetConfigValuesForTesting();
        WalkWorld::TearDown();
        wired.reset();
        kstest::DropEmptyInstall();
        ::unsetenv("KS_SECRET_DIR");
    }

    // Runs the program's main loop, and the servers beside it, until done
    // or a bounded number of passes (the walking world's clock is a fake one
    // that the loop's idle waits advance; the short real pause gives the
    // loopback its time).
    bool Run(const std::function<bool()>& done)
    {
        const MainLoopPass pass = ProgramMainLoopPass();
        for (int round = 0; round < 8000 && !done(); ++round) {
            if (round > 0)
                ::usleep(250);
            int code = 0;
            if (!RunMainLoopPass(pass, pacer, CApp::frameInterval, false, &code)) {
                ADD_FAILURE() << "the main loop took a quit message";
                return false;
            }
            if (login && !login->Pump()) {
                ADD_FAILURE() << "the login server saw a protocol error";
                return false;
            }
            if (game && !game->Pump()) {
                ADD_FAILURE() << "the game server saw a protocol error";
                return false;
            }
        }
        return done();
    }
    // A few frames of the loop.
    void Frames(int n)
    {
        const uint32_t until = os::GetTickCount() + static_cast<uint32_t>(n) * 50;
        Run([&] { return os::GetTickCount() >= until; });
    }
    // A press held over a few frames (the lists choose while the button is
    // down), then the release.
    void Click(int x, int y)
    {
        FrontEndScene::PostPress(x, y);
        Frames(3);
        FrontEndScene::PostRelease(x, y);
        Frames(1);
    }
    void StartServers()
    {
        game = std::make_unique<kstest::ScriptedGameServer>(keys);
        login = std::make_unique<kstest::ScriptedLoginServer>(keys, game->port(), 0x5A5A1234);
        game->characterList = kstest::CharacterListPacket({"Hero", "Mage"}, {{0, "Harbour", "Docks"}});
        game->onPlay = {kstest::LoginConfirmPacket(0x00ABCDEF, 400, 20, 20, 0, 0, 0), {0xC6}, {0x55}, {0x73, 0}};
        const std::string value = "127.0.0.1," + std::to_string(login->port());
        ApplyConfigDirective(ConfigDirectiveId::LoginServer, value.c_str(), false);
    }
    // Types the account into its field and the password after a Tab, then Enter.
    void LogIn(const char* account, const char* password)
    {
        if (account) {
            Click(340, 353); // the account field
            FrontEndScene::PostText(account);
            FrontEndScene::PostKey(os::vk::Tab);
        }
        FrontEndScene::PostText(password);
        FrontEndScene::PostKey(os::vk::Return);
    }
    static CAcctLoginGump* Panel() { return static_cast<CAcctLoginGump*>(CGumpManager::acctLoginGump); }

    kstest::TempDir tmp;
    std::optional<kstest::WiredProgram> wired;
    std::unique_ptr<FrontEndScene> scene;
    ProtocolKeyValues keys;
    std::vector<PacketHandler> saved;
    std::unique_ptr<kstest::ScriptedGameServer> game;
    std::unique_ptr<kstest::ScriptedLoginServer> login;
    CInputWindow* input = nullptr;
    FramePacer pacer;
};

// The shard list's first entry and the selection's second one.
constexpr int kShardX = 150 + 80, kShardY = 90 + 13;
constexpr int kMageX = 8 + 180 + 20, kMageY = 190 + 10;
constexpr int kNextX = 615, kNextY = 450;

TEST_F(LoginFlowTest, APlayerTypesTheAccountPicksShardAndCharacterAndWalks)
{
    StartServers();
    kstest::ReportCapture reports;
    ASSERT_NE(CGumpManager::mainMenuGump, nullptr);
    ASSERT_NE(Panel(), nullptr);
    // The frames draw the main menu while no world is shown.
    EXPECT_EQ(CGumpManager::mainMenuGump->drawn, 0);
    Frames(3);
    EXPECT_EQ(CGumpManager::mainMenuGump->drawn, 1);
    EXPECT_EQ(GraphicManager::pMapGump->visible, 0);

    LogIn("player1", "hunter22");
    ASSERT_TRUE(Run([] { return ShardMapOpen(); }));
    EXPECT_EQ(login->account, "player1");
    EXPECT_EQ(login->password, "hunter22");
    EXPECT_EQ(Panel()->visible, 0);
    EXPECT_STREQ(CApp::acctID, "player1");
    EXPECT_EQ(ShardMapItems().size(), 1u);

    Click(kShardX, kShardY);
    EXPECT_EQ(login->chosenIndex, 5);
    ASSERT_TRUE(Run([] { return CGumpManager::loginGump != nullptr; }));
    EXPECT_FALSE(ShardMapOpen());
    auto* selection = static_cast<CLoginGump*>(CGumpManager::loginGump);
    EXPECT_EQ(selection->count, 2);
    EXPECT_EQ(std::string(selection->entries[0]->Text()), "Hero");

    Click(kMageX, kMageY);
    EXPECT_EQ(selection->selected, 1);
    Click(kNextX, kNextY); // Play
    ASSERT_TRUE(Run([] { return CApp::inGame != 0; }));
    EXPECT_EQ(CApp::loggedIn, 1);
    EXPECT_TRUE(MapManager::mapCheckEnabled);
    EXPECT_STREQ(CApp::playerName, "Mage");
    EXPECT_EQ(CApp::defaultChar, 1);
    ASSERT_EQ(CApp::pPlayer, player);
    EXPECT_EQ(player->serial, 0x00ABCDEFu);
    EXPECT_TRUE(player->inWorld);
    EXPECT_EQ(GraphicManager::pMapGump->visible, 1);
    // The front end is gone.
    EXPECT_EQ(CGumpManager::mainMenuGump, nullptr);
    EXPECT_EQ(CGumpManager::loginGump, nullptr);
    EXPECT_EQ(CGumpManager::GetWaitingGump(), nullptr);
    EXPECT_EQ(CGumpManager::frontEndActive, 0);

    // One step north by the arrow key, sent and acknowledged.
    ASSERT_TRUE(Run([&] { return game->received.size() >= 6; }));
    FrontEndScene::PostKey(os::vk::Up);
    const bool walked = Run([&] { return game->receivedIds().back() == 0x02 && Walker::outstanding == 0; });
    std::string ids;
    for (uint8_t id : game->receivedIds())
        ids += std::to_string(id) + " ";
    ASSERT_TRUE(walked) << "received: " << ids;
    EXPECT_EQ(game->received.back()[1], 0x00); // north
    EXPECT_EQ(Walker::stepCount, 1);

    // The password went out in the two login packets only, never to the
    // report or the files.
    EXPECT_EQ(game->password, "hunter22");
    for (const Bytes& b : game->received)
        EXPECT_FALSE(Holds(b, "hunter22")) << int(b[0]);
    EXPECT_EQ(reports.all().find("hunter22"), std::string::npos);
    for (const char* file : {"hd/ks.cfg", "ks.cfg", "secrets"})
        if (FILE* f = std::fopen(tmp.file(file).c_str(), "rb")) {
            std::string content(4096, 0);
            content.resize(std::fread(content.data(), 1, content.size(), f));
            std::fclose(f);
            EXPECT_EQ(content.find("hunter22"), std::string::npos) << file;
        }
}

TEST_F(LoginFlowTest, ANewCharacterIsMadeFromTheCharacterScreenAndEntersTheWorld)
{
    StartServers();
    game->characterList = kstest::CharacterListPacket(
        {"Hero"}, {{0, "Harbour", "Docks"}, {1, "Hill", "Gate"}, {7, "Bay", "Inn"}, {9, "Moor", "Well"}});
    game->onCreate = game->onPlay;
    game->onPlay.clear();
    LogIn("player1", "hunter22");
    ASSERT_TRUE(Run([] { return ShardMapOpen(); }));
    Click(kShardX, kShardY);
    ASSERT_TRUE(Run([] { return CGumpManager::loginGump != nullptr; }));

    // The skill names of the data files.
    LoadSkillNamesFrom([](int entry, uint32_t* size) -> const uint8_t* {
        static std::string record;
        record = std::string(1, '\1') + "Skill " + static_cast<char>('A' + entry % 26) + std::to_string(entry);
        *size = static_cast<uint32_t>(record.size());
        return reinterpret_cast<const uint8_t*>(record.data());
    });
    Click(8 + 180 + 5, 355); // new
    ASSERT_NE(CGumpManager::professionGump, nullptr);
    auto* profession = static_cast<CProfessionGump*>(CGumpManager::professionGump);
    Click(510, 100 + 10); // no prof.txt here: the custom choice is the only button
    ASSERT_EQ(profession->showValues, 1);
    const int fieldY[3] = {256, 289, 319};
    for (int field = 0; field < 3; ++field) {
        Click(360, fieldY[field] + 10);
        CSkillChoiceGump* list = profession->skillList;
        ASSERT_EQ(list->visible, 1);
        int py = 0;
        while (py < list->height && list->EntryAt(40, py) != field)
            ++py;
        Click(list->x + 40, list->y + py); // the first three skills of the list
        ASSERT_EQ(list->visible, 0);
    }
    Click(kNextX, kNextY);
    ASSERT_NE(CGumpManager::charCreationGump, nullptr);
    Click(300, 75); // the name field
    FrontEndScene::PostText("Brannoc");
    Frames(1);
    Click(kNextX, kNextY);
    ASSERT_NE(CGumpManager::cityChoiceGump, nullptr);
    Click(kNextX, kNextY); // the preselected city
    ASSERT_TRUE(Run([] { return CApp::inGame != 0; }));

    const auto ids = game->receivedIds();
    const auto at = std::find(ids.begin(), ids.end(), uint8_t{0x00});
    ASSERT_NE(at, ids.end());
    const Bytes& request = game->received[static_cast<size_t>(at - ids.begin())];
    ASSERT_EQ(request.size(), 104u);
    EXPECT_EQ(kstest::FieldText(request, 10, 30), "Brannoc");
    EXPECT_EQ(request[90], 5); // the shard chosen
    EXPECT_EQ(request[91], 7); // the third start location's id
    EXPECT_EQ(request[95], 1); // the slot after the hero's
    EXPECT_EQ(request[71] + request[72] + request[73], 65);
    EXPECT_EQ(request[75] + request[77] + request[79], 100);
    EXPECT_STREQ(CApp::playerName, "Brannoc");
    EXPECT_EQ(CGumpManager::professionGump, nullptr);
    EXPECT_EQ(CGumpManager::charCreationGump, nullptr);
    EXPECT_EQ(CGumpManager::cityChoiceGump, nullptr);
    EXPECT_EQ(CGumpManager::loginGump, nullptr);
}

TEST_F(LoginFlowTest, ThePingSortButtonMeasuresTheListedShardOverUdp)
{
    kstest::UdpEcho echo(kstest::TestServer::kAddress, 0, kstest::UdpEcho::Mode::Echo);
    ASSERT_TRUE(echo.ok());
    const PingSettings saved = PingServerSettings();
    PingServerSettings().localPort = 0;
    PingServerSettings().serverPort = echo.port();
    PingServerSettings().replyWindowMs = 2000;
    StartServers();
    LogIn("player1", "hunter22");
    ASSERT_TRUE(Run([] { return ShardMapOpen(); }));
    ASSERT_NE(CApp::serverPing, nullptr);
    // A short click on the list's "Sort by:" ping button (it repeats while held).
    FrontEndScene::PostPress(150 + 296 + 5, 90 + 316 - 40 + 5);
    FrontEndScene::PostRelease(150 + 296 + 5, 90 + 316 - 40 + 5);
    Frames(1);
    EXPECT_EQ(echo.received(), kPingProbes);
    EXPECT_GE(CApp::serverPing[0], kPingProbes);
    EXPECT_LT(CApp::serverPing[0], kPingProbes * kPingMissedMs);
    EXPECT_EQ(MouseManager::WaitCount(), 0);
    PingServerSettings() = saved;
}

TEST_F(LoginFlowTest, AWrongPasswordShowsTheRefusalAndThePlayerTriesAgain)
{
    StartServers();
    login->requiredPassword = "hunter22";
    LogIn("player1", "wrong");
    ASSERT_TRUE(Run([] { return BoxText().find("Password you provided were incorrect") != std::string::npos; }));
    EXPECT_EQ(login->refusals, 1);
    EXPECT_FALSE(ShardMapOpen());

    // OK on the refusal: a fresh main menu that remembers the account.
    CWaitingGump* box = Box();
    int bx = box->Button()->x + 5, by = box->Button()->y + 5;
    box->GumpToScreenCoords(&bx, &by);
    Click(bx, by);
    ASSERT_EQ(CGumpManager::GetWaitingGump(), nullptr);
    ASSERT_NE(Panel(), nullptr);
    EXPECT_EQ(Panel()->visible, 1);
    EXPECT_EQ(std::string(Panel()->accountField->Text()), "player1");
    EXPECT_EQ(Panel()->passwordField->TextLength(), 0);

    LogIn(nullptr, "hunter22"); // the focus is on the password
    ASSERT_TRUE(Run([] { return ShardMapOpen(); }));
    EXPECT_EQ(login->logins, 2);
    EXPECT_EQ(login->password, "hunter22");
}

// The configuration's RememberAcctPW lets the box be ticked; the password
// then goes to the protected store, never into the file, and comes back in
// the field at the next start.
TEST_F(LoginFlowTest, ARememberedPasswordIsKeptInTheProtectedStoreAndComesBack)
{
    StartServers();
    CApp::rememberAcctPW = 1;
    OpenMainMenu();
    ASSERT_EQ(Panel()->savePasswordBox->checked, 1);
    LogIn("player1", "hunter22");
    ASSERT_TRUE(Run([] { return ShardMapOpen(); }));

    EXPECT_EQ(os::SecretStore(tmp.file("secrets")).Get("AcctPassword").value_or(""), "hunter22");
    std::string cfg;
    if (FILE* f = std::fopen(tmp.file("hd/ks.cfg").c_str(), "rb")) {
        cfg.resize(8192);
        cfg.resize(std::fread(cfg.data(), 1, cfg.size(), f));
        std::fclose(f);
    }
    EXPECT_NE(cfg.find("RememberAcctPW=yes"), std::string::npos) << cfg;
    EXPECT_EQ(cfg.find("hunter22"), std::string::npos) << cfg;

    // The next start.
    CloseShardMap();
    CApp::acctPassword[0] = 0;
    CApp::rememberAcctPW = 0;
    CApp::readConfig("ks.cfg", false);
    EXPECT_EQ(CApp::rememberAcctPW, 1);
    OpenMainMenu();
    EXPECT_EQ(std::string(Panel()->passwordField->Text()), "hunter22");
    EXPECT_EQ(std::string(Panel()->accountField->Text()), "player1");

    // Unticking the box before the next login takes it out of the store.
    Click(328 + 5, 417 + 5);
    ASSERT_EQ(Panel()->savePasswordBox->checked, 0);
    FrontEndScene::PostKey(os::vk::Return);
    ASSERT_TRUE(Run([&] { return login->logins == 2 && ShardMapOpen(); }));
    EXPECT_FALSE(os::SecretStore(tmp.file("secrets")).Get("AcctPassword").has_value());
}

TEST_F(LoginFlowTest, AFullShardSaysSoInABoxAndItsOkBringsBackTheShardList)
{
    StartServers();
    login->shardFull = true;
    LogIn("player1", "hunter22");
    ASSERT_TRUE(Run([] { return ShardMapOpen(); }));
    Click(kShardX, kShardY);
    ASSERT_TRUE(Run([] { return BoxText() == "Testshard is full."; }));
    Frames(2); // the closed login connection goes quietly
    EXPECT_EQ(BoxText(), "Testshard is full.");
    FrontEndScene::PostKey(os::vk::Return);
    ASSERT_TRUE(Run([] { return ShardMapOpen(); }));
    EXPECT_EQ(login->logins, 2);
}

TEST_F(LoginFlowTest, AShardThatClosesDuringTheHandOverShowsItsBoxAndTheShardListComesBack)
{
    StartServers();
    game->closeAfterLogin = true;
    LogIn("player1", "hunter22");
    ASSERT_TRUE(Run([] { return ShardMapOpen(); }));
    Click(kShardX, kShardY);
    ASSERT_TRUE(Run([] { return BoxText() == "Connection lost"; }));
    EXPECT_FALSE(ShardMapOpen());
    EXPECT_EQ(CApp::inGame, 0);

    FrontEndScene::PostKey(os::vk::Return); // OK
    ASSERT_TRUE(Run([] { return ShardMapOpen(); }));
    EXPECT_EQ(login->logins, 2);
    EXPECT_NE(BoxText(), "Connection lost");
}

// Esc reaches a field as Tab through the window procedure; the field's own
// Esc leaves the login.
TEST_F(LoginFlowTest, EscInAFieldRebuildsTheMainMenu)
{
    Click(340, 353);
    FrontEndScene::PostText("typed");
    Frames(1);
    ASSERT_EQ(std::string(Panel()->accountField->Text()), "typed");
    Panel()->accountField->HandleKey(27);
    ASSERT_NE(CGumpManager::mainMenuGump, nullptr);
    EXPECT_EQ(CGumpManager::mainMenuGump, CGumpManager::gumpList);
    ASSERT_NE(Panel(), nullptr);
    EXPECT_EQ(Panel()->accountField->TextLength(), 0); // a fresh panel
    int screens = 0;
    for (CGump* g = CGumpManager::gumpList; g; g = g->next)
        screens += g->IsMapGump() || g->IsGameAreaEdgeGump() ? 0 : 1;
    EXPECT_EQ(screens, 1); // and no other
}

} // namespace
