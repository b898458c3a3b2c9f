// The way in as a player: the program's own main loop, headless, against
// the scripted login and game servers; the account and password are typed,
// the shard, the character and Play are clicked.
#include "core/configfiles.h"
#include "frontend/charselect.h"
#include "frontend/professiongump.h"
#include "world/skills.h"
#include "frontend/frontend_scene.h"
#include "frontend/login_flow_fixture.h"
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
#include "wire/clientsock.h"
#include "wire/closing.h"
#include "wire/keys.h"
#include "net/loginsrv.h"
#include "wire/packet.h"
#include "wire/receive.h"
#include "wire/serverping.h"
#include "os/clock.h"
#include "os/keys.h"
#include "os/messages.h"
#include "os/passwords.h"
#include "world/speech.h"
#include "core/config.h"
#include "app/mainloop.h"
#include "app/winmain.h"
#include "core/mainwindow.h"
#include "render/graphic.h"
#include "render/land.h"
#include "render/rle.h"
#include "services/gms.h"
#include "services/messenger.h"
#include "support/unicode_fonts.h"
#include "support/login_servers.h"
#include "support/loopback_peer.h"
#include "support/net_app.h"
#include "support/net_keys.h"
#include "support/play_servers.h"
#include "support/program_runner.h"
#include "support/report_capture.h"
#include "support/temp_dir.h"
#include "support/test_peer.h"
#include "support/udp_echo.h"
#include "support/wired_program.h"
#include "support/scoped_env.h"
#include "core/app.h"
#include "net/login.h"
#include "frontend/waitingbox.h"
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

#include <atomic>
#include <chrono>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using kstest::Bytes;
using kstest::FrontEndScene;

bool Holds(const Bytes& bytes, const std::string& text)
{
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

using kstest::Box;
using kstest::BoxText;
using kstest::LoginFlowTest;
using namespace kstest::login_flow;

// The same ways in against the scripted servers and the demo shard.
class EveryShardLoginFlowTest : public LoginFlowTest, public ::testing::WithParamInterface<kstest::PlayShard> {
protected:
    void SetUp() override
    {
        shard = GetParam();
        LoginFlowTest::SetUp();
    }
};

INSTANTIATE_TEST_SUITE_P(, EveryShardLoginFlowTest,
                         ::testing::Values(kstest::PlayShard::Scripted, kstest::PlayShard::Demo),
                         [](const auto& info) { return kstest::PlayShardName(info.param); });

TEST_P(EveryShardLoginFlowTest, APlayerTypesTheAccountPicksShardAndCharacterAndWalks)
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
    EXPECT_EQ(servers->account(), "player1");
    EXPECT_EQ(servers->logins(), 1);
    EXPECT_EQ(servers->refusals(), 0); // the password was the account's
    EXPECT_EQ(Panel()->visible, 0);
    EXPECT_STREQ(CApp::acctID, "player1");
    EXPECT_EQ(ShardMapItems().size(), 1u);

    Click(kShardX, kShardY);
    EXPECT_EQ(servers->chosenShard(), servers->shardIndex());
    ASSERT_TRUE(Run([] { return CGumpManager::loginGump != nullptr; }));
    EXPECT_FALSE(ShardMapOpen());
    auto* selection = static_cast<CLoginGump*>(CGumpManager::loginGump);
    EXPECT_EQ(selection->count, 2);
    EXPECT_EQ(std::string(selection->entries[0]->Text()), servers->characters()[0]);

    Click(kMageX, kMageY);
    EXPECT_EQ(selection->selected, 1);
    Click(kNextX, kNextY); // Play
    ASSERT_TRUE(Run([] { return CApp::inGame != 0; }));
    EXPECT_EQ(CApp::loggedIn, 1);
    EXPECT_TRUE(MapManager::mapCheckEnabled);
    EXPECT_EQ(std::string(CApp::playerName), servers->characters()[1]);
    EXPECT_EQ(CApp::defaultChar, 1);
    ASSERT_EQ(CApp::pPlayer, player);
    EXPECT_EQ(player->serial, servers->playerSerial());
    EXPECT_TRUE(player->inWorld);
    EXPECT_EQ(GraphicManager::pMapGump->visible, 1);
    // The front end is gone.
    EXPECT_EQ(CGumpManager::mainMenuGump, nullptr);
    EXPECT_EQ(CGumpManager::loginGump, nullptr);
    EXPECT_EQ(CGumpManager::GetWaitingGump(), nullptr);
    EXPECT_EQ(CGumpManager::frontEndActive, 0);

    // One step north by the up-right key, sent and acknowledged.
    ASSERT_TRUE(Run([&] { return servers->gameReceived().size() >= 6; }));
    FrontEndScene::PostKey(os::vk::Prior);
    const bool walked = Run([&] { return servers->gameReceivedIds().back() == 0x02 && Walker::outstanding == 0; });
    std::string ids;
    for (uint8_t id : servers->gameReceivedIds())
        ids += std::to_string(id) + " ";
    ASSERT_TRUE(walked) << "received: " << ids;
    EXPECT_EQ(servers->gameReceived().back()[1], 0x00); // north
    EXPECT_EQ(Walker::stepCount, 1);

    // The password went out in the two login packets only, never to the
    // report or the files.
    EXPECT_EQ(servers->gamePassword(), "hunter22");
    for (const Bytes& b : servers->gameReceived())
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
    kstest::ScriptedGameServer* game = &Scripted().game;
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

TEST_P(EveryShardLoginFlowTest, ThePingSortButtonMeasuresTheListedShardOverUdp)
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

TEST_P(EveryShardLoginFlowTest, AWrongPasswordShowsTheRefusalAndThePlayerTriesAgain)
{
    StartServers();
    LogIn("player1", "wrong");
    ASSERT_TRUE(Run([] { return BoxText().find("Password you provided were incorrect") != std::string::npos; }));
    EXPECT_EQ(servers->refusals(), 1);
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
    EXPECT_EQ(servers->logins(), 2);
    EXPECT_EQ(servers->refusals(), 1); // the second was right
}

// Esc on the refusal's box does what its OK does.
TEST_F(LoginFlowTest, EscClosesTheWrongPasswordBoxAsItsOkDoes)
{
    StartServers();
    LogIn("player1", "wrong");
    ASSERT_TRUE(Run([] { return BoxText().find("Password you provided were incorrect") != std::string::npos; }));
    FrontEndScene::PostKey(os::vk::Escape);
    ASSERT_TRUE(Run([] { return CGumpManager::GetWaitingGump() == nullptr; }));
    ASSERT_NE(Panel(), nullptr);
    EXPECT_EQ(Panel()->visible, 1);
    EXPECT_EQ(std::string(Panel()->accountField->Text()), "player1");
    LogIn(nullptr, "hunter22"); // the panel has the keys again
    ASSERT_TRUE(Run([] { return ShardMapOpen(); }));
}

// The configuration's RememberAcctPW lets the box be ticked; the password
// then goes to the protected store, never into the file, and comes back in
// the field at the next start.
TEST_P(EveryShardLoginFlowTest, ARememberedPasswordIsKeptInTheProtectedStoreAndComesBack)
{
    StartServers();
    CApp::rememberAcctPW = 1;
    OpenMainMenu();
    ASSERT_EQ(Panel()->savePasswordBox->checked, 1);
    LogIn("player1", "hunter22");
    ASSERT_TRUE(Run([] { return ShardMapOpen(); }));

    // No keyring runs here: the file store keeps it, for the account and its login server.
    const os::PasswordName name = StoredPasswordName(ConfigDirectiveId::AcctPassword);
    EXPECT_EQ(os::OpenFilePasswordStore(tmp.file("secrets"))->Get(name).value_or(""), "hunter22");
    std::string cfg;
    SaveConfigNow(); // the quit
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
    ASSERT_TRUE(Run([&] { return servers->logins() == 2 && ShardMapOpen(); }));
    EXPECT_FALSE(os::OpenFilePasswordStore(tmp.file("secrets"))->Get(name).has_value());
}

TEST_F(LoginFlowTest, ATapOnAShardWhosePressAndReleaseComeInOnePassChoosesIt)
{
    StartServers();
    LogIn("player1", "hunter22");
    ASSERT_TRUE(Run([] { return ShardMapOpen(); }));
    FrontEndScene::PostPress(kShardX, kShardY);
    FrontEndScene::PostRelease(kShardX, kShardY);
    Frames(1);
    EXPECT_EQ(servers->chosenShard(), servers->shardIndex());
    EXPECT_FALSE(ShardMapOpen());
}

TEST_F(LoginFlowTest, AFullShardSaysSoInABoxAndItsOkBringsBackTheShardList)
{
    StartServers();
    Scripted().login.shardFull = true;
    LogIn("player1", "hunter22");
    ASSERT_TRUE(Run([] { return ShardMapOpen(); }));
    Click(kShardX, kShardY);
    ASSERT_TRUE(Run([] { return BoxText() == "Testshard is full."; }));
    Frames(2); // the closed login connection goes quietly
    EXPECT_EQ(BoxText(), "Testshard is full.");
    FrontEndScene::PostKey(os::vk::Return);
    ASSERT_TRUE(Run([] { return ShardMapOpen(); }));
    EXPECT_EQ(servers->logins(), 2);
}

TEST_F(LoginFlowTest, AShardThatClosesDuringTheHandOverShowsItsBoxAndTheShardListComesBack)
{
    StartServers();
    Scripted().game.closeAfterLogin = true;
    LogIn("player1", "hunter22");
    ASSERT_TRUE(Run([] { return ShardMapOpen(); }));
    Click(kShardX, kShardY);
    ASSERT_TRUE(Run([] { return BoxText() == "Connection lost"; }));
    EXPECT_FALSE(ShardMapOpen());
    EXPECT_EQ(CApp::inGame, 0);

    FrontEndScene::PostKey(os::vk::Return); // OK
    ASSERT_TRUE(Run([] { return ShardMapOpen(); }));
    EXPECT_EQ(servers->logins(), 2);
    EXPECT_NE(BoxText(), "Connection lost");
}

// A shard that goes down under a player in the world: the box says so, and
// its OK leaves the dead world for the main menu, where the player logs in
// again.
TEST_F(LoginFlowTest, AConnectionLostInTheWorldLeadsBackToTheMainMenuOnOk)
{
    StartServers();
    LogIn("player1", "hunter22");
    ASSERT_TRUE(Run([] { return ShardMapOpen(); }));
    Click(kShardX, kShardY);
    ASSERT_TRUE(Run([] { return CGumpManager::loginGump != nullptr; }));
    Click(kNextX, kNextY); // Play
    ASSERT_TRUE(Run([] { return CApp::inGame != 0; }));

    Scripted().game.CloseClient();
    ASSERT_TRUE(Run([] { return BoxText() == "Connection lost"; }));
    EXPECT_EQ(CApp::inGame, 1) << "the world stays until the player has read the box";
    FrontEndScene::PostKey(os::vk::Return); // OK
    ASSERT_TRUE(Run([] { return CGumpManager::mainMenuGump != nullptr; }));
    EXPECT_EQ(CApp::inGame, 0);
    EXPECT_EQ(CApp::connectionCount, 0);
    EXPECT_EQ(GraphicManager::pMapGump->visible, 0);
    EXPECT_EQ(CGumpManager::GetWaitingGump(), nullptr);
    ASSERT_NE(Panel(), nullptr);
    EXPECT_EQ(Panel()->visible, 1);

    LogIn(nullptr, "hunter22"); // the account is still in its field
    ASSERT_TRUE(Run([] { return ShardMapOpen(); }));
    EXPECT_EQ(servers->logins(), 2);
    delete gmsSocket; // the way back made a fresh one, as the start-up does
    gmsSocket = nullptr;
}

// A listening socket on 127.0.0.1 whose queue of connections is full: a
// further connect to it gets no answer (its first packet is dropped) until
// the socket closes, which then refuses it.
class UnansweringPort {
public:
    UnansweringPort()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(kstest::TestServer::kAddress);
        socklen_t length = sizeof a;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_listener, 0) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &length) != 0)
            return;
        m_port = ntohs(a.sin_port);
        for (int i = 0; i < 4; ++i) { // fill the queue
            const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
            m_fillers.push_back(s);
            ::usleep(20 * 1000);
        }
    }
    ~UnansweringPort() { Close(); }
    uint16_t port() const { return m_port; }
    void Close()
    {
        for (int s : m_fillers)
            ::close(s);
        m_fillers.clear();
        if (m_listener >= 0)
            ::close(m_listener);
        m_listener = -1;
    }

private:
    int m_listener = -1;
    uint16_t m_port = 0;
    std::vector<int> m_fillers;
};

// The shard's relay names a game server that never answers: the frames go
// on while the client waits for the connect (no handler waits for it), and
// once the tries have failed the "could not attach" box says so.
TEST_F(LoginFlowTest, ARelayToAGameServerThatNeverAnswersLeavesTheFramesRunning)
{
    UnansweringPort nowhere;
    ASSERT_NE(nowhere.port(), 0);
    kstest::ScriptedLoginServer login(keys, nowhere.port(), 0x0A0B0C0D);
    configSettings().loginServers.entries.clear();
    CApp::loginServerIndex = 0;
    const std::string at = "127.0.0.1," + std::to_string(login.port());
    ApplyConfigDirective(ConfigDirectiveId::LoginServer, at.c_str(), false);
    runner->RunBeside([&](std::string*) { return login.Pump(); });
    LogIn("player1", "hunter22");
    ASSERT_TRUE(Run([] { return ShardMapOpen(); }));

    // A client that waited would wait minutes: the watch closes the port at 3 s.
    std::atomic<bool> done{false};
    std::thread watch([&] {
        for (int i = 0; i < 30 && !done; ++i)
            ::usleep(100 * 1000);
        nowhere.Close();
    });
    const auto before = std::chrono::steady_clock::now();
    Click(kShardX, kShardY);
    const bool relayed = Run([&] { return login.relaySent && CApp::gameLoginSent; });
    if (relayed)
        Frames(20); // a second of frames
    const auto took = std::chrono::steady_clock::now() - before;
    const bool connecting = CApp::pClientSock && CApp::pClientSock->connecting();
    done = true;
    watch.join();
    ASSERT_TRUE(relayed);
    EXPECT_LT(took, std::chrono::milliseconds(2500));
    EXPECT_TRUE(connecting);
    EXPECT_EQ(CApp::connectionKey, 0x0A0B0C0Du);

    // Closed, the port refuses the next try and the ones after it.
    ASSERT_TRUE(runner->Run([] { return BoxText().find("could not attach") != std::string::npos; }, 40000));
    EXPECT_EQ(CApp::connectPending, 0);
    EXPECT_EQ(CApp::gameLoginSent, 0);
    ASSERT_NE(CApp::pClientSock, nullptr);
    EXPECT_EQ(CApp::pClientSock->m_sock, os::kNoSocket);
}

// The updates the main loop runs, looked at between its passes: how many
// and the longest time between two.
struct UpdateWatch {
    void operator()()
    {
        if (CApp::frameTick == last)
            return;
        if (updates > 0)
            longestGapMs = std::max(longestGapMs, CApp::frameTick - last);
        last = CApp::frameTick;
        ++updates;
    }
    uint32_t last = CApp::frameTick;
    int updates = 0;
    uint32_t longestGapMs = 0;
};

// A shard that stops reading while the player leaves the character screen
// (Esc): the main menu is up at once, and the frames and the player's keys
// go on while the farewell waits, a new login among them; what fits goes out
// whole and in order, and 5 s after the leave the connection is closed with
// the rest.
TEST_F(LoginFlowTest, LeavingTheCharacterScreenOfAShardThatStoppedReadingKeepsTheWindowGoing)
{
    StartServers();
    kstest::ScriptedGameServer& game = Scripted().game;
    kstest::ScriptedLoginServer& login = Scripted().login;
    game.SetReceiveBuffer(4096); // before the relay's connect: its window stays small
    LogIn("player1", "hunter22");
    ASSERT_TRUE(Run([] { return ShardMapOpen(); }));
    Click(kShardX, kShardY);
    ASSERT_TRUE(Run([] { return CGumpManager::loginGump != nullptr; }));
    runner->RunBeside([&](std::string*) { return login.Pump(); }); // the game server reads no more
    CClientSock* sock = CApp::pClientSock;
    ASSERT_NE(sock, nullptr);
    const int small = 4096;
    ::setsockopt(sock->m_sock, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    const size_t before = game.received.size();
    // Numbered packets of 1,000 bytes, far more than the way takes now.
    constexpr int kPackets = 60;
    for (int i = 0; i < kPackets; ++i) {
        Bytes packet(1000, 0x20);
        packet[0] = 0x03;
        packet[1] = 1000 >> 8;
        packet[2] = 1000 & 0xFF;
        packet[3] = static_cast<uint8_t>(i);
        ASSERT_TRUE(sock->Append(packet.data(), static_cast<int>(packet.size())));
    }

    // The clock is the fixture's; a handler that waited would wait real time.
    UpdateWatch watch;
    const uint32_t left = os::GetTickCount();
    const auto leftReally = std::chrono::steady_clock::now();
    FrontEndScene::PostKey(os::vk::Escape);
    ASSERT_TRUE(Run([&] {
        watch();
        return CGumpManager::loginGump == nullptr && CGumpManager::mainMenuGump != nullptr;
    }));
    EXPECT_LT(os::GetTickCount() - left, 1000u);
    EXPECT_LT(std::chrono::steady_clock::now() - leftReally, std::chrono::milliseconds(1000));
    EXPECT_EQ(CApp::connectPending, 0);
    ASSERT_EQ(ClosingConnections::Count(), 1u) << "the farewell is still going out";
    EXPECT_NE(CApp::pClientSock, sock);
    EXPECT_EQ(FindConnectionRecord(sock), nullptr);

    // The player logs in again meanwhile, on a connection of its own.
    LogIn(nullptr, "hunter22");
    ASSERT_TRUE(Run([&] {
        watch();
        return ShardMapOpen();
    }));
    EXPECT_EQ(login.logins, 2);
    EXPECT_EQ(ClosingConnections::Count(), 1u);
    CClientSock* again = CApp::pClientSock;
    ASSERT_NE(again, nullptr);
    EXPECT_NE(FindConnectionRecord(again), nullptr);

    ASSERT_TRUE(runner->Run(
        [&] {
            watch();
            return ClosingConnections::Count() == 0;
        },
        40000));
    const uint32_t closedAfter = os::GetTickCount() - left;
    EXPECT_LT(std::chrono::steady_clock::now() - leftReally, std::chrono::milliseconds(4000));
    EXPECT_GE(closedAfter, ClosingConnections::kGiveUpMs);
    EXPECT_LT(closedAfter, ClosingConnections::kGiveUpMs + 1500);
    EXPECT_GT(watch.updates, 60) << "the frames stopped";
    EXPECT_LT(watch.longestGapMs, 300u);
    EXPECT_TRUE(ShardMapOpen());
    EXPECT_EQ(CApp::pClientSock, again);
    EXPECT_NE(again->m_sock, os::kNoSocket);

    // The game server reads again: what got out came whole and in order, and
    // then the end of the stream.
    runner->RunBeside([this](std::string* why) { return servers->Pump(why); });
    ASSERT_TRUE(Run([&] { return game.clientClosed(); }));
    std::vector<int> numbers;
    for (size_t i = before; i < game.received.size(); ++i) {
        ASSERT_EQ(game.received[i].size(), 1000u);
        EXPECT_EQ(game.received[i][0], 0x03);
        numbers.push_back(game.received[i][3]);
    }
    ASSERT_FALSE(numbers.empty());
    EXPECT_LT(numbers.size(), static_cast<size_t>(kPackets)) << "no farewell waited";
    for (size_t i = 0; i < numbers.size(); ++i)
        EXPECT_EQ(numbers[i], static_cast<int>(i));
}

// A shard that reads: the farewell reaches it and the connection is closed
// at once, the main menu up.
TEST_F(LoginFlowTest, LeavingTheCharacterScreenSendsTheFarewellAndClosesAtOnce)
{
    StartServers();
    LogIn("player1", "hunter22");
    ASSERT_TRUE(Run([] { return ShardMapOpen(); }));
    Click(kShardX, kShardY);
    ASSERT_TRUE(Run([] { return CGumpManager::loginGump != nullptr; }));
    const kstest::ScriptedGameServer& game = Scripted().game;
    const uint32_t left = os::GetTickCount();
    FrontEndScene::PostKey(os::vk::Escape);
    ASSERT_TRUE(Run([&] { return game.clientClosed(); }));
    EXPECT_LT(os::GetTickCount() - left, 1000u);
    EXPECT_EQ(ClosingConnections::Count(), 0u);
    ASSERT_FALSE(game.received.empty());
    EXPECT_EQ(game.received.back(), (Bytes{0x01, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(CGumpManager::loginGump, nullptr);
    EXPECT_NE(Panel(), nullptr);
    EXPECT_EQ(CApp::connectionList, nullptr);
}

// Esc pressed in a field, through the main loop and the window procedure,
// leaves the login.
TEST_F(LoginFlowTest, EscInAFieldRebuildsTheMainMenu)
{
    Click(340, 353);
    FrontEndScene::PostText("typed");
    Frames(1);
    ASSERT_EQ(std::string(Panel()->accountField->Text()), "typed");
    FrontEndScene::PostKey(os::vk::Escape);
    Frames(1);
    ASSERT_NE(CGumpManager::mainMenuGump, nullptr);
    EXPECT_EQ(CGumpManager::mainMenuGump, CGumpManager::gumpList);
    ASSERT_NE(Panel(), nullptr);
    EXPECT_EQ(Panel()->accountField->TextLength(), 0); // a fresh panel
    int screens = 0;
    for (CGump* g = CGumpManager::gumpList; g; g = g->next)
        screens += g->IsMapGump() || g->IsGameAreaEdgeGump() ? 0 : 1;
    EXPECT_EQ(screens, 1); // and no other
}

// Back at the main menu, nothing of the last account's mail is kept.
TEST_F(LoginFlowTest, LeavingForTheMainMenuForgetsTheMessengersMailAndAddresses)
{
    delete gmsSocket; // one an earlier test left
    gmsSocket = new CGMSSock(); // as the start-up makes it
    std::vector<uint8_t> bytes;
    for (const std::u16string& m : {std::u16string(u"/s  12\r\nTo: <b@x> \"bob\" ()\r\nSubject: hi\r\nRead: 0\r\n"),
                                    std::u16string(u"/b  <c@x> \"cid\" (pal)\r\n")})
        kstest::LoopbackPeer::AppendText(bytes, m); // as a GM-services server sends them
    gmsSocket->Received(bytes.data(), bytes.size());
    ASSERT_EQ(MessageStore::Count(), 1);
    ASSERT_EQ(AddressStore::Count(), 1);

    ResetToMainMenu();
    EXPECT_EQ(MessageStore::Count(), 0);
    EXPECT_EQ(AddressStore::Count(), 0);
    EXPECT_EQ(messengerUserNumber, -1);
    EXPECT_NE(CGumpManager::mainMenuGump, nullptr);
    delete gmsSocket;
}

// A waiting box cancelled while its connection's flush fails hard: the
// notice's failed flush runs the connection's loss handling, which neither
// frees nor re-lists the connection the way back to the main menu holds.
TEST_F(LoginFlowTest, AWaitingBoxCancelledWhileItsFlushFailsFreesTheConnectionOnce)
{
    struct Case {
        const char* name;
        bool currentRecord;
        int countdown; // the loss handling dials again at 1, else it re-lists the connection
    };
    for (const Case c : {Case{"the current record, dialling again", true, 1}, Case{"listed only, dialling again", false, 1},
                         Case{"listed only, waiting to dial", false, 5}}) {
        SCOPED_TRACE(c.name);
        kstest::TestServer server(keys);
        ASSERT_TRUE(server.listening());
        CClientSock* sock = CApp::pClientSock;
        ASSERT_NE(sock, nullptr);
        ASSERT_TRUE(sock->Connect(kstest::TestServer::kAddress, server.port()));
        ASSERT_TRUE(server.Accept());
        if (!FindConnectionRecord(sock))
            AppendConnectionRecord(NewConnectionRecord(nullptr, sock));
        ConnectionRecord* record = FindConnectionRecord(sock);
        if (c.currentRecord)
            CApp::currentConnection = record;
        CApp::connectPending = 1;
        CClientSock::reconnectCountdown = c.countdown;
        OpenWaitingBox("Verifying Account... ");
        auto* box = static_cast<CWaitingGump*>(CGumpManager::waitingGump);
        ASSERT_NE(box, nullptr);
        server.ResetClient();
        ::usleep(50 * 1000); // the reset has arrived
        OnWaitingGumpCancel(box);
        EXPECT_NE(CGumpManager::mainMenuGump, nullptr);
        EXPECT_NE(CApp::pClientSock, nullptr);
        EXPECT_NE(CApp::pClientSock, sock);
        EXPECT_EQ(CApp::connectPending, 0);
        EXPECT_EQ(CApp::currentConnection, nullptr);
        EXPECT_EQ(CApp::connectionList, nullptr);
        Frames(1);
    }
}

} // namespace
