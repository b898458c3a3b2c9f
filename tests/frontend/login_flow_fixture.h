#pragma once
// The way in as a player, for the tests that play it: the program's own
// main loop, headless, against the scripted login and game servers (or the
// demo shard); the account and password are typed, the shard, the
// character and Play are clicked.
#include "frontend/frontend_scene.h"
#include "frontend/mainmenu.h"
#include "frontend/waitingbox.h"
#include "gumps/gumpmgr.h"
#include "gumps/inputcontrol.h"
#include "gumps/msgbox.h"
#include "net/charlist.h"
#include "net/loginsrv.h"
#include "os/keys.h"
#include "render/land.h"
#include "render/rle.h"
#include "core/app.h"
#include "core/config.h"
#include "support/net_app.h"
#include "support/net_keys.h"
#include "support/play_servers.h"
#include "support/program_runner.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/unicode_fonts.h"
#include "support/wired_program.h"
#include "world/walk_fixture.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kstest {

inline CWaitingGump* Box() { return static_cast<CWaitingGump*>(CGumpManager::GetWaitingGump()); }

inline std::string BoxText()
{
    CWaitingGump* b = Box();
    return b ? b->Text() : "";
}

class LoginFlowTest : public WalkWorld {
protected:
    void SetUp() override
    {
        ResetNetworkGlobals();
        secretDir.Set(tmp.file("secrets"));
        WalkWorld::SetUp();
        ResetConfigForTesting();
        CApp::resetConfigValuesForTesting();
        // The program's wiring (the password store among it) over the walking world.
        wired.emplace();
        UseEmptyInstall(tmp);
        fonts.emplace(); // the description boxes draw in the Unicode fonts
        keys = LoadTestKeys(33);

        // The program's start: the managers, the start-up gumps (the world
        // view, hidden, and the main menu), the typed-text line, an
        // unconnected main connection, and the window procedure.
        runner.emplace(std::initializer_list<ProgramRunner::RegisterHandlers>{
            RegisterLoginPacketHandlers, RegisterCharacterPacketHandlers, RegisterWalkPacketHandlers});
        scene = std::make_unique<FrontEndScene>();
        scene->Serve(kArtIndexFile, kArtDataFile, world.art);
        scene->Serve(kTexIndexFile, kTexDataFile, world.textures);
        scene->Serve(5, 6, world.anim);
        runner->Start();
    }
    void TearDown() override
    {
        runner.reset();
        servers.reset();
        scene.reset();
        ResetConfigForTesting();
        CApp::resetConfigValuesForTesting();
        WalkWorld::TearDown();
        wired.reset();
        DropEmptyInstall();
    }

    bool Run(const std::function<bool()>& done) { return runner->Run(done); }
    void Frames(int n) { runner->Frames(n); }
    void Click(int x, int y) { runner->Click(x, y); }
    // The servers of this run, named as the client's login server.
    void StartServers()
    {
        servers = PlayServers::Make(shard, keys);
        servers->NameAsLoginServer();
        runner->RunBeside([this](std::string* why) { return servers->Pump(why); });
    }
    // The scripted pair, for the tests that change their script.
    ScriptedPlayServers& Scripted() { return static_cast<ScriptedPlayServers&>(*servers); }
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

    PlayShard shard = PlayShard::Scripted;
    TempDir tmp;
    ScopedEnv secretDir{"KS_SECRET_DIR"};
    std::optional<WiredProgram> wired;
    std::unique_ptr<FrontEndScene> scene;
    ProtocolKeyValues keys;
    std::optional<ProgramRunner> runner;
    std::unique_ptr<PlayServers> servers;
    std::optional<TestUnicodeFonts> fonts;
};

namespace login_flow {
// The shard list's first entry and the selection's second one.
constexpr int kShardX = 150 + 80, kShardY = 90 + 13;
constexpr int kMageX = 8 + 180 + 20, kMageY = 190 + 10;
constexpr int kNextX = 615, kNextY = 450;
} // namespace login_flow

} // namespace kstest
