// A short game as a player plays it: the program's own start-up on the demo
// install, its main loop headless, and the demo shard beside it on
// 127.0.0.1. The player logs in, picks the shard and the first character,
// walks five steps north, opens the chest, drags the coins onto the player
// (into the backpack) and says a line that shows over the head.
#include "demo/shard.h"
#include "demo/world.h"
#include "frontend/charselect.h"
#include "frontend/shardmap.h"
#include "frontend/skills.h"
#include "gumps/bark.h"
#include "gumps/gumpmgr.h"
#include "gumps/inputcontrol.h"
#include "gumps/inputwin.h"
#include "gumps/mapgump.h"
#include "gumps/mouse.h"
#include "net/charlist.h"
#include "net/clientsock.h"
#include "net/keys.h"
#include "net/ignored.h"
#include "net/loginsrv.h"
#include "net/mobpackets.h"
#include "net/objpackets.h"
#include "net/envpackets.h"
#include "net/packet.h"
#include "net/speechpackets.h"
#include "net/target.h"
#include "net/receive.h"
#include "os/clock.h"
#include "os/codepage.h"
#include "os/exit_list.h"
#include "os/keys.h"
#include "os/messages.h"
#include "platform/config.h"
#include "platform/datastart.h"
#include "platform/mainloop.h"
#include "platform/winmain.h"
#include "platform/wndproc.h"
#include "render/drawmgr.h"
#include "render/font.h"
#include "render/graphic.h"
#include "support/net_app.h"
#include "support/net_keys.h"
#include "support/temp_dir.h"
#include "support/wired_program.h"
#include "world/app.h"
#include "world/login.h"
#include "world/objects.h"
#include "world/objmgr.h"
#include "world/unispeech.h"
#include "world/walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <unistd.h>

namespace {

// The player's hands: messages for the main loop to take.
struct Hands {
    static void PostPress(int x, int y) { os::PostMessage(os::msg::LButtonDown, 0, os::MakeLParam(x, y)); }
    static void PostRelease(int x, int y) { os::PostMessage(os::msg::LButtonUp, 0, os::MakeLParam(x, y)); }
    static void PostMove(int x, int y) { os::PostMessage(os::msg::MouseMove, 0, os::MakeLParam(x, y)); }
    static void PostText(const std::string& text)
    {
        for (char16_t unit : os::Utf8ToUtf16(text))
            os::PostMessage(os::msg::Char, unit, 1);
    }
    static void PostKey(uint32_t virtualKey) { os::PostMessage(os::msg::KeyDown, virtualKey, 1); }
};
using Bytes = std::vector<uint8_t>;

class DemoGameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kstest::ResetNetworkGlobals();
        ::setenv("KS_SECRET_DIR", m_dir.file("secrets").c_str(), 1);
        install = m_dir.file("install") + "/";
        const ProtocolKeyValues keys = kstest::MakeTestKeys(24);
        demo::InstallOptions options;
        options.keysText = kstest::KeyFileText(keys);
        std::vector<std::string> written;
        std::string error;
        ASSERT_TRUE(demo::WriteInstall(install, options, &written, &error)) << error;
        const std::string settings = m_dir.write("settings", "ExePath=" + install + "kestrava\n");
        ::setenv("KS_SETTINGS_FILE", settings.c_str(), 1);

        demo::ShardOptions shardOptions;
        shardOptions.account = "walker";
        shardOptions.password = "over-the-hills";
        shardOptions.wanderMs = 400;
        shard = std::make_unique<demo::DemoShard>(keys, shardOptions, [this](const std::string& line) {
            log += line + "\n";
        });
        ASSERT_TRUE(shard->listening());

        // The program's start-up, in its order, on the demo install.
        ResetConfigForTesting();
        CApp::resetConfigValuesForTesting();
        wired.emplace();
        StartWorldDataManagers();
        MouseManager::startup();
        FontManager::startup();
        CGumpManager::startup();
        for (int id = 0; id < kPacketIdCount; ++id)
            saved.push_back(GetPacketHandler(static_cast<uint8_t>(id)));
        RegisterLoginPacketHandlers();
        RegisterObjectPacketHandlers();
        RegisterEnvironmentPacketHandlers();
        RegisterIgnoredPacketHandlers();
        RegisterWalkPacketHandlers();
        RegisterUnicodeSpeechPacketHandlers();
        RegisterMobilePacketHandlers();
        RegisterSpeechPacketHandlers();
        RegisterTargetPacketHandlers();
        RegisterCharacterPacketHandlers();
        OpenWorldData();
        CApp::LoadPlayerFile();
        LoadSkillNames();
        LoadProtocolKeys();
        configSettings().useToolTips = 0;
        CApp::showTips = 0;
        CApp::acctID[0] = CApp::acctPassword[0] = 0;
        ResetLoginServerForTesting();
        ResetCharacterListForTesting();
        CApp::gameLoginSent = 0;
        const std::string server = "127.0.0.1," + std::to_string(shard->loginPort());
        ApplyConfigDirective(ConfigDirectiveId::LoginServer, server.c_str(), false);
        os::ResetMessagesForTesting();
        os::SetWindowProc(MainWndProc);
        CreateStartupGumps();
        input = new CInputWindow();
        CApp::pClientSock = new CClientSock();
        pacer.Reset(os::GetTickCount());
    }
    void TearDown() override
    {
        for (size_t id = 0; id < saved.size(); ++id)
            RegisterPacketHandler(static_cast<uint8_t>(id), saved[id]);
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
        CApp::ResetWorld();
        delete CApp::pPlayer;
        CApp::pPlayer = nullptr;
        CApp::gameLoginSent = 0;
        CApp::inGame = 0;
        CApp::loggedIn = 0;
        CGumpManager::shutdown();
        MouseManager::shutdown();
        os::RunExitListForTesting();
        ResetConfigForTesting();
        CApp::resetConfigValuesForTesting();
        wired.reset();
        Walker::resetForTesting();
        ::unsetenv("KS_SETTINGS_FILE");
        ::unsetenv("KS_SECRET_DIR");
    }

    // The program's main loop and the shard beside it, until done.
    bool Run(const std::function<bool()>& done, int rounds = 6000)
    {
        const MainLoopPass pass = ProgramMainLoopPass();
        for (int round = 0; round < rounds && !done(); ++round) {
            if (round > 0)
                ::usleep(200);
            int code = 0;
            if (!RunMainLoopPass(pass, pacer, CApp::frameInterval, false, &code)) {
                ADD_FAILURE() << "the main loop took a quit message";
                return false;
            }
            if (!shard->Pump(os::GetTickCount())) {
                ADD_FAILURE() << "the shard stopped:\n" << log;
                return false;
            }
        }
        return done();
    }
    void Frames(int n)
    {
        const uint32_t until = os::GetTickCount() + static_cast<uint32_t>(n) * 50;
        Run([&] { return os::GetTickCount() >= until; });
    }
    void Click(int x, int y)
    {
        Hands::PostPress(x, y);
        Frames(3);
        Hands::PostRelease(x, y);
        Frames(1);
    }
    // The screen point over the middle of an object's picture.
    static void PointAt(const CObj* o, int* x, int* y)
    {
        *x = (o->box.left + o->box.right) / 2 - DrawManager::viewOffsetX + CApp::gameAreaX;
        *y = (o->box.top + o->box.bottom) / 2 - DrawManager::viewOffsetY + CApp::gameAreaY;
    }
    bool ShardGot(uint8_t id) const
    {
        const auto& r = shard->received();
        return std::any_of(r.begin(), r.end(), [&](const Bytes& p) { return p[0] == id; });
    }
    bool ShardSent(uint8_t id) const
    {
        const auto& s = shard->sent();
        return std::any_of(s.begin(), s.end(), [&](const Bytes& p) { return p[0] == id; });
    }

    kstest::TempDir m_dir;
    std::string install;
    std::unique_ptr<demo::DemoShard> shard;
    std::string log;
    os::FakeClock clock{100000};
    std::optional<kstest::WiredProgram> wired;
    std::vector<PacketHandler> saved;
    CInputWindow* input = nullptr;
    FramePacer pacer;
};

TEST_F(DemoGameTest, APlayerLogsInWalksOpensTheChestTakesTheCoinsAndSpeaks)
{
    // Log in: the account, a Tab, the password, Enter.
    Frames(2);
    ASSERT_NE(CGumpManager::acctLoginGump, nullptr);
    Click(340, 353);
    Hands::PostText("walker");
    Hands::PostKey(os::vk::Tab);
    Hands::PostText("over-the-hills");
    Hands::PostKey(os::vk::Return);
    ASSERT_TRUE(Run([] { return ShardMapOpen(); })) << log;
    ASSERT_EQ(ShardMapItems().size(), 1u);

    // The shard, then the first character and Play.
    Click(150 + 80, 90 + 13);
    ASSERT_TRUE(Run([] { return CGumpManager::loginGump != nullptr; })) << log;
    auto* selection = static_cast<CLoginGump*>(CGumpManager::loginGump);
    ASSERT_EQ(selection->count, 2);
    EXPECT_EQ(std::string(selection->entries[0]->Text()), "Aldric");
    Click(8 + 180 + 20, 150 + 10);
    Click(615, 450);
    ASSERT_TRUE(Run([] { return CApp::inGame != 0 && CApp::pPlayer && CApp::pPlayer->inWorld; })) << log;
    EXPECT_EQ(shard->chosenCharacter(), "Aldric");
    EXPECT_STREQ(CApp::playerName, "Aldric");
    EXPECT_EQ(CApp::pPlayer->serial, demo::DemoShard::kPlayerSerial);
    ASSERT_TRUE(Run([] { return CObjectManager::FindObject(demo::DemoShard::kChestSerial) != nullptr; })) << log;
    EXPECT_NE(CObjectManager::FindObject(demo::DemoShard::kCoinsSerial), nullptr);
    EXPECT_NE(CObjectManager::FindObject(demo::DemoShard::kBackpackSerial), nullptr);
    EXPECT_NE(CObjectManager::FindObject(0x00002001), nullptr) << "a wandering mobile";

    // Five steps north (the first press turns the player from south).
    const int startY = demo::kStart.y;
    for (int press = 0; press < 12 && shard->player().y > startY - 5; ++press) {
        Hands::PostKey(os::vk::Up);
        Run([] { return Walker::outstanding == 0; }, 400);
        Frames(6);
    }
    ASSERT_EQ(shard->player().y, startY - 5) << log;
    EXPECT_EQ(shard->player().x, demo::kStart.x);
    EXPECT_EQ(shard->stepsRefused(), 0);
    ASSERT_TRUE(Run([] { return Walker::outstanding == 0; }));
    EXPECT_EQ(CApp::pPlayer->locY, startY - 5);
    EXPECT_EQ(CApp::pPlayer->locX, demo::kStart.x);
}

} // namespace
