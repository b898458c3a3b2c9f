// A short game as a player plays it: the program's own start-up on the demo
// install, its main loop headless, and the demo shard beside it on
// 127.0.0.1. The player logs in, picks the shard and the first character,
// walks five steps north, opens the chest, drags the coins onto the player
// (into the backpack) and says a line that shows over the head.
#include "demo/shard.h"
#include "demo/world.h"
#include "frontend/charselect.h"
#include "frontend/shardmap.h"
#include "world/skills.h"
#include "gumps/bark.h"
#include "gumps/gumpmgr.h"
#include "gumps/huegump.h"
#include "gumps/inputcontrol.h"
#include "gumps/listbox.h"
#include "gumps/inputwin.h"
#include "gumps/mapgump.h"
#include "gumps/msgbox.h"
#include "gumps/mouse.h"
#include "net/boardpackets.h"
#include "net/bookpackets.h"
#include "net/charlist.h"
#include "net/dialogpackets.h"
#include "net/extended.h"
#include "net/gumppackets.h"
#include "wire/clientsock.h"
#include "wire/keys.h"
#include "net/ignored.h"
#include "net/loginsrv.h"
#include "net/mobpackets.h"
#include "net/objpackets.h"
#include "net/envpackets.h"
#include "wire/packet.h"
#include "net/speechpackets.h"
#include "net/target.h"
#include "wire/receive.h"
#include "net/shoppackets.h"
#include "os/clock.h"
#include "windows/course.h"
#include "windows/radar.h"
#include "world/objects.h"
#include "os/codepage.h"
#include "os/exit_list.h"
#include "os/keys.h"
#include "os/messages.h"
#include "core/config.h"
#include "app/datastart.h"
#include "core/display.h"
#include "core/language.h"
#include "app/mainloop.h"
#include "app/winmain.h"
#include "core/mainwindow.h"
#include "render/drawmgr.h"
#include "render/font.h"
#include "render/graphic.h"
#include "render/gumpart.h"
#include "gumps/htmlbox.h"
#include "services/helpqueue.h"
#include "support/demo_install_cache.h"
#include "support/golden.h"
#include "support/install_misses.h"
#include "support/login_servers.h"
#include "support/macros_writer.h"
#include "support/net_app.h"
#include "support/net_keys.h"
#include "support/program_runner.h"
#include "support/report_capture.h"
#include "support/temp_dir.h"
#include "support/wired_program.h"
#include "support/scoped_env.h"
#include "core/app.h"
#include "net/login.h"
#include "world/map.h"
#include "world/objects.h"
#include "world/objmgr.h"
#include "world/unispeech.h"
#include "world/journal.h"
#include "world/walk.h"
#include "gumps/yesno.h"
#include "windows/macroedit.h"
#include "windows/options.h"
#include "windows/profile.h"
#include "windows/skills.h"
#include "windows/stack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <unistd.h>

namespace {

// The yes/no question on screen, or null.
CYesNoGump* OpenQuestion()
{
    for (CGump* g = CGumpManager::gumpList; g; g = g->next)
        if (auto* ask = dynamic_cast<CYesNoGump*>(g))
            return ask;
    return nullptr;
}

using kstest::Hands;
using Bytes = std::vector<uint8_t>;

class DemoGameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        report.emplace(); // from the start-up on
        kstest::ResetNetworkGlobals();
        m_secretDir.Set(m_dir.file("secrets"));
        install = m_dir.file("install") + "/";
        const ProtocolKeyValues keys = kstest::MakeTestKeys(24);
        demo::InstallOptions options;
        options.keysText = kstest::KeyFileText(keys);
        std::string error;
        ASSERT_TRUE(kstest::CopyDemoInstall(options, install, &error)) << error;
        const std::string settings = m_dir.write("settings", "ExePath=" + install + "kestrava\n");
        m_settingsFile.Set(settings);

        keyValues = keys;

        // The program's start-up, in its order, on the demo install.
        ResetConfigForTesting();
        CApp::resetConfigValuesForTesting();
        wired.emplace();
        StartWorldDataManagers();
        TextManager::startup(); // the journal, empty
        FontManager::startup();
        LanguageManager::startup();
        // Every packet handler the program registers.
        runner.emplace(std::initializer_list<kstest::ProgramRunner::RegisterHandlers>{
            RegisterLoginPacketHandlers, RegisterHelpQueuePacketHandler, RegisterObjectPacketHandlers,
            RegisterEnvironmentPacketHandlers, RegisterDialogPacketHandlers, RegisterShopPacketHandlers,
            RegisterBookPacketHandlers, RegisterBoardPacketHandler, RegisterProfilePacketHandler,
            RegisterIgnoredPacketHandlers, RegisterWalkPacketHandlers, RegisterUnicodeSpeechPacketHandlers,
            RegisterMobilePacketHandlers, RegisterSpeechPacketHandlers, RegisterTargetPacketHandlers,
            RegisterCharacterPacketHandlers, RegisterGumpPacketHandlers, RegisterExtendedPacketHandler,
            RegisterHuePickerPacketHandler});
        OpenWorldData();
        CApp::LoadPlayerFile();
        LoadSkillNames();
        LoadProtocolKeys();
        configSettings().useToolTips = 0;
        CApp::showTips = 0;
        runner->Start();
    }
    void TearDown() override
    {
        runner.reset();
        LanguageManager::shutdown();
        TextManager::shutdown();
        CApp::ResetWorld();
        delete CApp::pPlayer;
        CApp::pPlayer = nullptr;
        os::RunExitListForTesting();
        ResetConfigForTesting();
        CApp::resetConfigValuesForTesting();
        wired.reset();
        Walker::resetForTesting();
    }

    // The shard for the account "walker", named as the client's login server.
    void StartShard(demo::ShardOptions options = {})
    {
        options.account = "walker";
        options.password = "over-the-hills";
        if (options.wanderMs == demo::ShardOptions{}.wanderMs)
            options.wanderMs = 400;
        shard = std::make_unique<demo::DemoShard>(keyValues, options, [this](const std::string& line) {
            log += line + "\n";
        });
        ASSERT_TRUE(shard->listening());
        const std::string server = "127.0.0.1," + std::to_string(shard->loginPort());
        // Only this shard: the install's own line names the demo's default
        // port, where another demo shard may be listening on this machine.
        configSettings().loginServers.entries.clear();
        CApp::loginServerIndex = 0;
        ApplyConfigDirective(ConfigDirectiveId::LoginServer, server.c_str(), false);
        runner->RunBeside([this](std::string* why) {
            if (shard->Pump(os::GetTickCount()))
                return true;
            *why = "the shard stopped:\n" + log;
            return false;
        });
    }
    // Logs in by the keyboard, picks the shard and the first character with
    // the mouse and waits for the world.
    void LogIn(const char* password)
    {
        Frames(2);
        ASSERT_NE(CGumpManager::acctLoginGump, nullptr);
        Click(340, 353);
        Hands::PostText("walker");
        Hands::PostKey(os::vk::Tab);
        Hands::PostText(password);
        Hands::PostKey(os::vk::Return);
    }
    void EnterWorld()
    {
        LogIn("over-the-hills");
        ASSERT_TRUE(Run([] { return ShardMapOpen(); })) << log;
        ASSERT_EQ(ShardMapItems().size(), 1u);
        Click(150 + 80, 90 + 13);
        ASSERT_TRUE(Run([] { return CGumpManager::loginGump != nullptr; })) << log;
        auto* selection = static_cast<CLoginGump*>(CGumpManager::loginGump);
        ASSERT_EQ(selection->count, 2);
        EXPECT_EQ(std::string(selection->entries[0]->Text()), "Aldric");
        EXPECT_EQ(std::string(selection->entries[1]->Text()), "Brenna");
        Click(44 + 180 + 20, 150 + 10);
        Click(615, 450);
        ASSERT_TRUE(Run([] { return CApp::inGame != 0 && CApp::pPlayer && CApp::pPlayer->inWorld; })) << log;
        EXPECT_EQ(shard->chosenCharacter(), "Aldric");
        EXPECT_STREQ(CApp::playerName, "Aldric");
        EXPECT_EQ(CApp::pPlayer->serial, demo::DemoShard::kPlayerSerial);
    }
    // The shard with the player starting at (x, y) and the people standing
    // still, and the world entered.
    void EnterWorldAt(int x, int y)
    {
        demo::ShardOptions options;
        options.startX = x;
        options.startY = y;
        options.wanderMs = 1 << 30; // the people stay where they are
        StartShard(options);
        EnterWorld();
    }
    // The screen as the next frame shows it.
    static const uint16_t* Screen()
    {
        DrawManager::ForceInvalidateScreen();
        DrawManager::RedrawDirtyRects();
        CGumpManager::DrawAllGumps(Rect{0, 0, 640, 480}, 0);
        return BackBufferPixels();
    }
    // Presses the arrow key until the shard has answered n walk requests.
    void Walk(uint32_t key, int n)
    {
        const int before = shard->stepsAcked() + shard->stepsRefused();
        for (int press = 0; press < 2 * n + 4 && shard->stepsAcked() + shard->stepsRefused() < before + n; ++press) {
            Hands::PostKey(key);
            Run([] { return Walker::outstanding == 0; }, 400);
            Frames(6);
        }
    }

    bool Run(const std::function<bool()>& done, int rounds = 8000) { return runner->Run(done, rounds); }
    void Frames(int n) { runner->Frames(n); }
    void Click(int x, int y) { runner->Click(x, y); }
    // A screen point over the object's picture, nearest its middle (the
    // pictures have gaps); false when no point of it is in view.
    static bool PointAt(const CObj* o, int* x, int* y)
    {
        const int mx = (o->box.left + o->box.right) / 2, my = (o->box.top + o->box.bottom) / 2;
        for (int r = 0; r < 24; ++r)
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    const int vx = mx + dx - DrawManager::viewOffsetX, vy = my + dy - DrawManager::viewOffsetY;
                    if (CObjectManager::GetObjAtScreenLoc(vx, vy) != o)
                        continue;
                    *x = vx;
                    *y = vy;
                    GraphicManager::pMapGump->GumpToScreenCoords(x, y);
                    return true;
                }
        return false;
    }
    // The first open window of a kind (by its type test), if any.
    static CGump* OpenWindow(int (CGump::*kind)())
    {
        for (CGump* g = CGumpManager::gumpList; g; g = g->next)
            if ((g->*kind)())
                return g;
        return nullptr;
    }
    static CStackGump* Picker() { return static_cast<CStackGump*>(OpenWindow(&CGump::IsStackGump)); }
    // A press at a screen point, the pointer resting there first, pulled 6
    // pixels to the right with the button held: a lift.
    void PressAndPull(int x, int y)
    {
        Hands::PostMove(x, y);
        Frames(1);
        Hands::PostPress(x, y);
        Frames(1);
        Hands::PostMove(x + 6, y);
        Frames(2);
    }
    // A double click at a screen point (of the right button: right), the
    // pointer resting there first.
    void DoubleClick(int x, int y, bool right = false)
    {
        Hands::PostMove(x, y);
        Frames(1);
        for (int click = 0; click < 2; ++click) {
            (right ? Hands::PostRightPress : Hands::PostPress)(x, y);
            (right ? Hands::PostRightRelease : Hands::PostRelease)(x, y);
        }
    }
    // A double click on the player, the paperdoll awaited; null (and a
    // failure) when none opens.
    CGump* OpenPlayersPaperdoll()
    {
        Frames(4);
        int x = 0, y = 0;
        if (!PointAt(CApp::pPlayer, &x, &y)) {
            ADD_FAILURE() << "the player is not in view";
            return nullptr;
        }
        DoubleClick(x, y);
        if (!Run([] { return OpenWindow(&CGump::IsPaperdollGump) != nullptr; }))
            ADD_FAILURE() << "no paperdoll opens:\n" << log;
        return OpenWindow(&CGump::IsPaperdollGump);
    }
    // A click on a window's point (in the window's own coordinates).
    void ClickIn(CGump* window, int wx, int wy)
    {
        window->GumpToScreenCoords(&wx, &wy);
        Hands::PostMove(wx, wy);
        Frames(1);
        Click(wx, wy);
    }
    // The container an item is in (null on the ground or unknown).
    static const CObj* OwnerOf(uint32_t serial)
    {
        CObj* o = CObjectManager::FindObject(serial);
        return o && o->IsDynamic() ? static_cast<CDynamicObj*>(o)->owner : nullptr;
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
    kstest::ScopedEnv m_settingsFile{"KS_SETTINGS_FILE"};
    kstest::ScopedEnv m_secretDir{"KS_SECRET_DIR"};
    std::string install;
    ProtocolKeyValues keyValues;
    std::unique_ptr<demo::DemoShard> shard;
    std::string log;
    os::FakeClock clock{100000};
    std::optional<kstest::WiredProgram> wired;
    std::optional<kstest::ProgramRunner> runner;
    std::optional<kstest::ReportCapture> report;
};

TEST_F(DemoGameTest, APlayerLogsInWalksOpensTheChestTakesTheCoinsAndSpeaks)
{
    StartShard();
    Frames(2);
    EXPECT_TRUE(kstest::MatchesGolden("demo_main_menu", Screen(), 640, 480));
    EnterWorld();
    ASSERT_TRUE(Run([] { return CObjectManager::FindObject(demo::DemoShard::kChestSerial) != nullptr; })) << log;
    EXPECT_NE(CObjectManager::FindObject(demo::DemoShard::kCoinsSerial), nullptr);
    EXPECT_NE(CObjectManager::FindObject(demo::DemoShard::kBackpackSerial), nullptr);
    EXPECT_NE(CObjectManager::FindObject(0x00002001), nullptr) << "a wandering mobile";

    // Five steps north, up-right on screen (the first press turns the player from south).
    const int startY = demo::kStart.y;
    Walk(os::vk::Prior, 6);
    ASSERT_EQ(shard->player().y, startY - 5) << log;
    EXPECT_EQ(shard->player().x, demo::kStart.x);
    EXPECT_EQ(shard->stepsRefused(), 0);
    // The client's player stands where the shard has it once the last step is shown.
    EXPECT_TRUE(Run([&] { return Walker::outstanding == 0 && CApp::pPlayer->locY == startY - 5; }));
    EXPECT_EQ(CApp::pPlayer->locY, startY - 5);
    EXPECT_EQ(CApp::pPlayer->locX, demo::kStart.x);

    // A double click on the chest opens it: the shard sends its contents.
    Frames(4);
    CObj* chest = CObjectManager::FindObject(demo::DemoShard::kChestSerial);
    ASSERT_NE(chest, nullptr);
    int x = 0, y = 0;
    ASSERT_TRUE(PointAt(chest, &x, &y));
    DoubleClick(x, y);
    ASSERT_TRUE(Run([] { return OwnerOf(0x40001003) != nullptr; })) << log;
    EXPECT_EQ(OwnerOf(0x40001003), chest);
    EXPECT_EQ(OwnerOf(0x40001004), chest);
    EXPECT_TRUE(ShardSent(0x24));

    // The pile dragged off the ground asks for the amount first; the whole
    // pile, accepted with OK, goes onto the player and into the backpack.
    Frames(12);
    CObj* coins = CObjectManager::FindObject(demo::DemoShard::kCoinsSerial);
    ASSERT_NE(coins, nullptr);
    const uint16_t pile = demo::ShardOptions{}.groundCoins;
    ASSERT_EQ(coins->amount, pile);
    ASSERT_TRUE(PointAt(coins, &x, &y));
    int px = 0, py = 0;
    ASSERT_TRUE(PointAt(CApp::pPlayer, &px, &py));
    PressAndPull(x, y);
    ASSERT_TRUE(Run([] { return Picker() != nullptr; })) << log;
    Hands::PostRelease(x + 6, y);
    Frames(2);
    CStackGump* picker = Picker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->amount, pile);
    EXPECT_EQ(std::string(picker->amountText), std::to_string(pile));
    EXPECT_FALSE(ShardGot(0x07)) << "nothing is lifted before the amount is chosen";
    {
        // The picker as drawn on the screen (the world around it moves with the wanderers).
        const uint16_t* screen = Screen();
        std::vector<uint16_t> shown(static_cast<size_t>(picker->width) * picker->height);
        for (int row = 0; row < picker->height; ++row)
            std::copy_n(screen + (picker->y + row) * 640 + picker->x, picker->width,
                        shown.begin() + static_cast<std::ptrdiff_t>(row) * picker->width);
        EXPECT_TRUE(kstest::MatchesGolden("demo_amount_picker", shown.data(), picker->width, picker->height));
    }
    int okX = 102 + 20, okY = 37 + 10; // the middle of the OK button
    picker->GumpToScreenCoords(&okX, &okY);
    Hands::PostMove(okX, okY);
    Frames(1);
    Click(okX, okY);
    ASSERT_TRUE(Run([&] { return ShardGot(0x07); })) << log;
    EXPECT_EQ(Picker(), nullptr);
    const Bytes& lift = *std::find_if(shard->received().begin(), shard->received().end(),
                                      [](const Bytes& p) { return p[0] == 0x07; });
    EXPECT_EQ(lift[5] << 8 | lift[6], pile);
    Hands::PostMove(px, py);
    Frames(2);
    Click(px, py);
    ASSERT_TRUE(Run([] { return OwnerOf(demo::DemoShard::kCoinsSerial) != nullptr; })) << log;
    EXPECT_EQ(OwnerOf(demo::DemoShard::kCoinsSerial), CObjectManager::FindObject(demo::DemoShard::kBackpackSerial));
    EXPECT_EQ(CObjectManager::FindObject(demo::DemoShard::kCoinsSerial)->amount, pile);
    EXPECT_EQ(shard->item(demo::DemoShard::kCoinsSerial)->container, demo::DemoShard::kBackpackSerial);
    EXPECT_EQ(shard->item(demo::DemoShard::kCoinsSerial)->amount, pile);

    // A line said shows over the player's head.
    Hands::PostText("Fair weather today");
    Hands::PostKey(os::vk::Return);
    ASSERT_TRUE(Run([]() -> bool {
        for (CBarkGump* b : CApp::pPlayer->OverheadTexts())
            if (b->Text() == "Fair weather today")
                return true;
        return false;
    })) << log;

    // Both sides saw the same game: the shard got the requests in order,
    // and its log names the password nowhere.
    std::vector<uint8_t> ids;
    for (const Bytes& p : shard->received())
        if (std::find(ids.begin(), ids.end(), p[0]) == ids.end())
            ids.push_back(p[0]);
    auto at = [&](uint8_t id) { return std::find(ids.begin(), ids.end(), id) - ids.begin(); };
    EXPECT_EQ(ids.front(), 0x91);
    EXPECT_LT(at(0x5D), at(0x02));
    EXPECT_LT(at(0x02), at(0x06));
    EXPECT_LT(at(0x06), at(0x07));
    EXPECT_LT(at(0x07), at(0x08));
    EXPECT_EQ(shard->stepsAcked(), 6); // the turn and five steps
    EXPECT_TRUE(ShardGot(0xAD) || ShardGot(0x03));
    EXPECT_TRUE(ShardSent(0x1C));
    // The map check is on, and every block read matched the install's digest table.
    EXPECT_TRUE(MapManager::mapCheckEnabled);
    EXPECT_GT(MapManager::checkedBlocks.size(), 0u);
    EXPECT_FALSE(ShardGot(0xC5));
    EXPECT_EQ(log.find("over-the-hills"), std::string::npos);
}

// The windows in the demo install's own art: a double click on the player
// opens the paperdoll, whose buttons open the status window (filled by the
// shard's answer) and the journal.
TEST_F(DemoGameTest, ThePaperdollOpensOnThePlayerAndItsButtonsOpenTheStatusAndTheJournal)
{
    demo::ShardOptions options;
    options.wanderMs = 1 << 30; // the people stay where they are
    StartShard(options);
    EnterWorld();
    CGump* doll = OpenPlayersPaperdoll();
    ASSERT_NE(doll, nullptr);
    EXPECT_EQ(doll->owner, CApp::pPlayer);
    EXPECT_EQ(doll->width, 262);
    EXPECT_EQ(doll->height, 300);

    ClickIn(doll, 185 + 35, 233 + 11); // Status
    ASSERT_TRUE(Run([&] { return ShardSent(0x11) && OpenWindow(&CGump::IsStatusGump) != nullptr; })) << log;
    CGump* status = OpenWindow(&CGump::IsStatusGump);
    status->MoveGump(10 - status->x, 330 - status->y);
    ClickIn(doll, 185 + 35, 124 + 11); // Journal
    ASSERT_TRUE(Run([] { return OpenWindow(&CGump::IsTextGump) != nullptr; })) << log;
    Frames(4);
    EXPECT_TRUE(kstest::MatchesGolden("demo_windows", Screen(), 640, 480));
}

// The map lying by the start: a double click opens its course map over the
// install's world overview; the edit button asks the shard for editing, and a
// click on the map then adds a pin that the shard keeps.
TEST_F(DemoGameTest, TheMapOpensItsCourseAndAClickWhileEditingAddsAPin)
{
    demo::ShardOptions options;
    options.wanderMs = 1 << 30; // the people stay where they are
    StartShard(options);
    EnterWorld();
    ASSERT_TRUE(Run([] { return CObjectManager::FindObject(demo::DemoShard::kMapSerial) != nullptr; })) << log;
    Frames(4);
    CObj* item = CObjectManager::FindObject(demo::DemoShard::kMapSerial);
    ASSERT_TRUE(item->IsMapItem());
    int x = 0, y = 0;
    ASSERT_TRUE(PointAt(item, &x, &y));
    DoubleClick(x, y);
    ASSERT_TRUE(Run([] { return OpenWindow(&CGump::IsCourseGump) != nullptr; })) << log;
    Frames(1); // the frame renders the map
    auto* course = static_cast<CCourseGump*>(OpenWindow(&CGump::IsCourseGump));
    EXPECT_EQ(course->width, demo::kCourseMap.width + 44);
    EXPECT_EQ(course->height, demo::kCourseMap.height + 61);
    int land = 0;
    for (uint8_t c : course->overviewCounts)
        land += c;
    int dry = 0;
    for (int cy = 0; cy < demo::kWorldSize; ++cy)
        for (int cx = 0; cx < demo::kWorldSize; ++cx)
            dry += demo::LandAt(cx, cy) != demo::kWater;
    // The map shows the whole meadow: each dry cell is its overview pixels.
    EXPECT_EQ(land, dry * demo::kCourseOverviewScale * demo::kCourseOverviewScale);
    EXPECT_FALSE(course->editable);

    // The edit button, centred at the top.
    ClickIn(course, course->editButton->x + course->editButton->width / 2, course->editButton->y + 5);
    ASSERT_TRUE(Run([&] { return course->editable != 0; })) << log;
    EXPECT_TRUE(shard->courseEditing());
    ClickIn(course, 24 + 40, 31 + 30);
    ASSERT_TRUE(Run([&] { return shard->course().size() == 1; })) << log;
    EXPECT_EQ(shard->course()[0], (std::pair<uint16_t, uint16_t>{40, 30}));
    ASSERT_EQ(static_cast<CMapObj*>(item)->Course().size(), 1u);
    Frames(2);
    std::vector<uint16_t> shown(static_cast<size_t>(course->width) * course->height);
    const uint16_t* screen = Screen();
    for (int row = 0; row < course->height; ++row)
        std::copy_n(screen + (course->y + row) * 640 + course->x, course->width,
                    shown.begin() + static_cast<std::ptrdiff_t>(row) * course->width);
    EXPECT_TRUE(kstest::MatchesGolden("demo_course_map", shown.data(), course->width, course->height));
}

// Entry n of the install's radar colour file as the radar draws it in
// daylight (0 when the file has no such entry).
uint16_t DaylightRadarColour(const std::string& install, int n)
{
    std::ifstream file(install + "radarcol.mul", std::ios::binary);
    file.seekg(2 * n);
    unsigned char raw[2] = {0, 0};
    if (!file.read(reinterpret_cast<char*>(raw), 2))
        return 0;
    const auto colour = static_cast<uint16_t>(raw[0] | raw[1] << 8);
    return static_cast<uint16_t>((GraphicManager::use565 ? To565(colour) : colour) | 1);
}

// The radar a player's macro opens over the meadow: its frame's see-through
// diamond is filled by the map in the colours of the install's radar colour
// file, the land's and the statics' each where they lie, and no pixel of the
// see-through colour is left.
TEST_F(DemoGameTest, TheRadarOpenedByAMacroShowsTheMeadowInItsColours)
{
    m_dir.write("install/macros.txt", kstest::MacrosText({{"F5", 0, 0, 0, {"Open Overview"}}}));
    demo::ShardOptions options;
    options.wanderMs = 1 << 30; // the people stay where they are
    StartShard(options);
    EnterWorld();
    Frames(4);
    Hands::PostKey(os::vk::F1 + 4);
    ASSERT_TRUE(Run([] { return CRadarGump::FindOpen() != nullptr; })) << log;
    CRadarGump* radar = CRadarGump::FindOpen();
    Frames(2);
    EXPECT_EQ(report->count(KSReport::Warning, "CRadarGump"), 0) << "the colour file is read";
    radar->UpdateImage(); // the dot shown, as at every rebuild
    const uint16_t* screen = Screen();
    auto shown = [&](int fx, int fy) { return screen[(radar->y + fy) * 640 + radar->x + fx]; };

    // Each cell shows on two pixels, one under the other: the first at
    // (art width / 2 - 1 - row + column, row + column) of its image pixel.
    const struct {
        const char* what;
        int x, y, entry;
    } cells[] = {
        {"the pond", 18, 17, demo::kWater},
        {"the road", 20, 32, demo::kDirt},
        {"the yard", 39, 21, demo::kStone},
        {"the meadow", 10, 10, demo::kGrass},
        {"the sea west of the meadow, round the edge", -5, 37, demo::kWater},
        {"the house's roof", 42, 24, 0x4000 + demo::kRoofArt},
        {"a tree", 12, 40, 0x4000 + demo::kTreeArt},
    };
    std::set<uint16_t> colours;
    for (const auto& c : cells) {
        SCOPED_TRACE(c.what);
        const uint16_t want = DaylightRadarColour(install, c.entry);
        colours.insert(want);
        const int column = c.x - radar->left, row = c.y - radar->top;
        const int fx = radar->artWidth / 2 - 1 - row + column, fy = row + column;
        EXPECT_EQ(shown(fx, fy), want);
        EXPECT_EQ(shown(fx, fy + 1), want);
    }
    EXPECT_EQ(colours.size(), 6u) << "a colour of its own for each land and static";
    const uint16_t water = DaylightRadarColour(install, demo::kWater), grass = DaylightRadarColour(install, demo::kGrass);
    EXPECT_GT(water & 31, water >> 10 & 31) << "water is blue";
    EXPECT_GT(grass >> 5 & 31, grass >> 10 & 31) << "grass is green";

    std::vector<uint16_t> picture(static_cast<size_t>(radar->width) * radar->height);
    int seeThrough = 0;
    for (int fy = 0; fy < radar->height; ++fy)
        for (int fx = 0; fx < radar->width; ++fx) {
            picture[static_cast<size_t>(fy * radar->width + fx)] = shown(fx, fy);
            seeThrough += shown(fx, fy) == radarKeyColor ? 1 : 0;
        }
    EXPECT_EQ(seeThrough, 0) << "the map covers the see-through";
    EXPECT_TRUE(kstest::MatchesGolden("demo_radar", picture.data(), radar->width, radar->height));
}

// Every button of the player's paperdoll, pressed as a player presses them,
// with the options window's pages and the skills window: each opens the
// window the player expects or sends the request the shard logs, and play
// leaves no error and no missing feature in the report.
TEST_F(DemoGameTest, AWalkThroughThePaperdollsButtonsOpensWhatEachPromises)
{
    report->clear(); // what play reports, the start-up aside
    demo::ShardOptions options;
    options.wanderMs = 1 << 30; // the people stay where they are
    StartShard(options);
    EnterWorld();
    CGump* doll = OpenPlayersPaperdoll();
    ASSERT_NE(doll, nullptr);
    auto press = [&](int buttonY) { ClickIn(doll, 185 + 35, buttonY + 11); };
    auto received = [&](uint8_t id) {
        return std::count_if(shard->received().begin(), shard->received().end(),
                             [&](const Bytes& p) { return p[0] == id; });
    };

    // Help: the request goes to the shard, which answers the player in a
    // line of its own; no staff's help-queue page opens.
    press(44);
    ASSERT_TRUE(Run([&] { return ShardGot(0x9B); })) << log;
    EXPECT_NE(log.find("game <- 0x9B"), std::string::npos) << log;
    ASSERT_TRUE(Run([] {
        return TextManager::lastLine && TextManager::lastLine->text.find("call for help") != std::string::npos;
    })) << log;
    EXPECT_EQ(helpQueueBox, nullptr);

    // The profile scroll: the shard's answer opens the player's own profile
    // (closed again for the windows below).
    DoubleClick(doll->x + 23 + 6, doll->y + 196 + 8);
    ASSERT_TRUE(Run([] { return OpenWindow(&CGump::IsProfileGump) != nullptr; })) << log;
    EXPECT_EQ(received(0xB8), 1);
    delete OpenWindow(&CGump::IsProfileGump);

    // Options: the window opens on its first page; each tab shows its page;
    // Cancel closes it.
    press(71);
    ASSERT_TRUE(Run([] { return OpenWindow(&CGump::IsOptionsGump) != nullptr; })) << log;
    auto* opts = static_cast<OptionsGump*>(OpenWindow(&CGump::IsOptionsGump));
    EXPECT_EQ(opts->currentTab, 0);
    for (int tab : {1, 2, 3, 4, 5, 6, 7, 8, 9, 0}) {
        const int tx = tab < 5 ? 10 : opts->width - 57, ty = 45 + 66 * (tab % 5);
        ClickIn(opts, tx + 20, ty + 30);
        EXPECT_EQ(opts->currentTab, tab) << "tab " << tab;
        EXPECT_FALSE(opts->tabTitles[tab].empty()) << "tab " << tab;
        EXPECT_FALSE(opts->TabItems(tab).empty()) << "tab " << tab << " has no settings";
        Frames(1);
    }
    {
        // The first page as drawn (the window covers nearly all of the screen).
        Frames(2);
        const uint16_t* screen = Screen();
        const int left = std::max(opts->x, 0), top = std::max(opts->y, 0);
        const int w = std::min(opts->x + opts->width, 640) - left, h = std::min(opts->y + opts->height, 480) - top;
        std::vector<uint16_t> shown(static_cast<size_t>(w) * h);
        for (int row = 0; row < h; ++row)
            std::copy_n(screen + (top + row) * 640 + left, w, shown.begin() + static_cast<std::ptrdiff_t>(row) * w);
        EXPECT_TRUE(kstest::MatchesGolden("demo_options_first_page", shown.data(), w, h));
    }
    {
        // The Macros page: New gives a macro whose key field and step row are
        // there to click; the step's action opens its list of actions.
        ClickIn(opts, 10 + 20, 45 + 66 * 4 + 30);
        ASSERT_EQ(opts->currentTab, 4);
        ClickIn(opts, 162 + 5, 111 + 5); // New
        ASSERT_NE(opts->CurrentMacro(), nullptr);
        ASSERT_NE(opts->keyField, nullptr);
        int kx = opts->keyField->width / 2, ky = opts->keyField->height / 2;
        opts->keyField->GumpToScreenCoords(&kx, &ky);
        EXPECT_EQ(CGumpManager::GetGumpAt(kx, ky), opts->keyField);
        ClickIn(opts, 143 + 10, 163 + 5);
        EXPECT_EQ(CGumpManager::focusGump, opts->keyField);
        const std::vector<CMacroCmdGump*> rows = opts->stepList->Rows();
        ASSERT_EQ(rows.size(), 1u);
        CGump* action = rows[0]->actionField;
        int ax = action->width / 2, ay = action->height / 2;
        action->GumpToScreenCoords(&ax, &ay);
        ASSERT_EQ(CGumpManager::GetGumpAt(ax, ay), action);
        Hands::PostMove(ax, ay);
        Frames(1);
        Hands::PostPress(ax, ay);
        Frames(2);
        CListBoxControlGump* list = nullptr;
        for (CGump* g = CGumpManager::gumpList; g; g = g->next)
            if (CGumpManager::IsLive(g) && dynamic_cast<CListBoxControlGump*>(g))
                list = static_cast<CListBoxControlGump*>(g);
        ASSERT_NE(list, nullptr);
        EXPECT_GT(list->width, 100);
        Hands::PostMove(list->x + 20, list->y + 10 + 7); // "Say"
        Frames(1);
        Hands::PostRelease(list->x + 20, list->y + 10 + 7);
        Frames(2);
        ASSERT_FALSE(opts->stepList->Rows().empty());
        EXPECT_EQ(opts->stepList->Rows()[0]->Kind(), 1);
    }
    ClickIn(opts, 164 + 20, 405 + 10); // Cancel
    ASSERT_TRUE(Run([] { return OpenWindow(&CGump::IsOptionsGump) == nullptr; })) << log;

    // Log Out asks first; No keeps the player in the world.
    press(98);
    ASSERT_TRUE(Run([&] { return OpenQuestion() != nullptr; })) << log;
    ClickIn(OpenQuestion(), 37 + 10, 75 + 10); // No
    ASSERT_TRUE(Run([&] { return OpenQuestion() == nullptr; })) << log;
    Frames(4);
    EXPECT_TRUE(CApp::inGame);
    EXPECT_FALSE(shard->failed());

    // Journal.
    press(124);
    ASSERT_TRUE(Run([] { return OpenWindow(&CGump::IsTextGump) != nullptr; })) << log;
    CGump* journal = OpenWindow(&CGump::IsTextGump);
    journal->MoveGump(-journal->x, -journal->y); // clear of the paperdoll

    // Skills: the request, the shard's list, the window.
    auto skillQueries = [&] {
        return std::count_if(shard->received().begin(), shard->received().end(),
                             [](const Bytes& p) { return p[0] == 0x34 && p.size() >= 6 && p[5] == 5; });
    };
    const auto queriesBefore = skillQueries();
    press(151);
    ASSERT_TRUE(Run([] { return OpenWindow(&CGump::IsSkillGump) != nullptr; })) << log;
    EXPECT_EQ(skillQueries(), queriesBefore + 1);
    CGump* skills = OpenWindow(&CGump::IsSkillGump);
    skills->MoveGump(-skills->x, 180 - skills->y);

    // Chat: the demo shard offers no chat, so the button does nothing.
    const auto chatBefore = received(0xB5);
    press(179);
    Frames(4);
    EXPECT_EQ(received(0xB5), chatBefore);

    // Peace/War: the shard confirms the stance and the player takes it; a
    // second press makes peace again.
    press(205);
    ASSERT_TRUE(Run([] { return CApp::pPlayer->warMode != 0; })) << log;
    EXPECT_EQ(received(0x72), 1);
    EXPECT_TRUE(ShardSent(0x72));
    press(205);
    ASSERT_TRUE(Run([] { return CApp::pPlayer->warMode == 0; })) << log;
    {
        // Each request carries the same fighting style: the shard's grant kept it.
        std::vector<Bytes> asked;
        for (const Bytes& p : shard->received())
            if (p[0] == 0x72)
                asked.push_back(p);
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_EQ(Bytes(asked[1].begin() + 2, asked[1].end()), Bytes(asked[0].begin() + 2, asked[0].end()));
    }

    // Status.
    press(233);
    ASSERT_TRUE(Run([&] { return ShardSent(0x11) && OpenWindow(&CGump::IsStatusGump) != nullptr; })) << log;
    CGump* status = OpenWindow(&CGump::IsStatusGump);
    status->MoveGump(300 - status->x, 330 - status->y);
    Frames(4);
    {
        // The skills total stands out from the parchment it is written on.
        const uint16_t* screen = Screen();
        auto bright = [](uint16_t c) {
            return GraphicManager::use565 ? (c >> 11 & 31) + (c >> 6 & 31) + (c & 31)
                                          : (c >> 10 & 31) + (c >> 5 & 31) + (c & 31);
        };
        const int tx = skills->x + skills->width - 110, ty = skills->y + skills->height - 42;
        const int parchment = bright(screen[(ty - 6) * 640 + tx - 8]);
        int text = 0;
        for (int y = ty; y < ty + 14; ++y)
            for (int x = tx; x < tx + 40; ++x)
                text = std::max(text, bright(screen[y * 640 + x]));
        EXPECT_GT(text - parchment, 30) << "total " << text << " on parchment " << parchment;
    }
    EXPECT_TRUE(kstest::MatchesGolden("demo_walkthrough_windows", Screen(), 640, 480));

    EXPECT_EQ(report->errors(), std::vector<std::string>{});
    EXPECT_EQ(report->count(KSReport::Warning, "not available"), 0)
        << ::testing::PrintToString(report->texts(KSReport::Warning));
    EXPECT_FALSE(shard->failed());
}

// A new player's evening: a character deleted and a new one made through the
// profession, appearance and city screens, played, logged out of and
// played again after a second login; the shard keeps both.
TEST_F(DemoGameTest, APlayerDeletesMakesPlaysLogsOutAndLogsInAgain)
{
    demo::ShardOptions options;
    options.wanderMs = 1 << 30; // the people stay where they are
    StartShard(options);
    auto toSelection = [&](const char* password) {
        LogIn(password);
        ASSERT_TRUE(Run([] { return ShardMapOpen(); })) << log;
        Click(150 + 80, 90 + 13);
        ASSERT_TRUE(Run([] { return CGumpManager::loginGump != nullptr && CGumpManager::loginGump->visible; })) << log;
    };
    toSelection("over-the-hills");
    if (HasFatalFailure())
        return;
    // The screen is made anew when a list comes.
    auto selection = [] { return static_cast<CLoginGump*>(CGumpManager::loginGump); };
    ASSERT_EQ(selection()->count, 2);

    // Brenna: chosen, Delete, confirmed with Enter; the shard's new list fills the screen again.
    Click(44 + 180 + 20, 190 + 10);
    EXPECT_EQ(selection()->selected, 1);
    Click(44 + 398 + 40, 350 + 12);
    ASSERT_TRUE(Run([] {
        for (CGump* g = CGumpManager::gumpList; g; g = g->next)
            if (dynamic_cast<DeleteChar*>(g))
                return true;
        return false;
    })) << log;
    Hands::PostKey(os::vk::Return);
    ASSERT_TRUE(Run([&] { return selection() && selection()->count == 1 && selection()->visible; })) << log;
    EXPECT_TRUE(ShardGot(0x83));
    EXPECT_EQ(shard->characters()[1], "");
    EXPECT_EQ(std::string(selection()->entries[0]->Text()), "Aldric");
    EXPECT_EQ(std::string(selection()->entries[1]->Text()), "");

    // New: the healer, the name, the city the screen offers first; Next sends the request.
    Click(44 + 180 + 40, 350 + 12);
    ASSERT_TRUE(Run([] { return CGumpManager::professionGump && CGumpManager::professionGump->visible; })) << log;
    // The description box is the first thing of the front end to draw in the
    // Unicode fonts: its text must show all the same.
    auto descriptionInk = [] {
        const uint16_t* px = Screen();
        const uint16_t fill = px[340 * 640 + 130];
        int ink = 0;
        for (int y = 141; y < 200; ++y)
            for (int x = 124; x < 320; ++x)
                ink += px[y * 640 + x] != fill;
        return ink;
    };
    EXPECT_GT(descriptionInk(), 200) << "no description text on the profession screen";
    Click(560, 100 + 79 + 30);
    Click(621, 456);
    ASSERT_TRUE(Run([] { return CGumpManager::charCreationGump && CGumpManager::charCreationGump->visible; })) << log;
    // The side buttons at the left edge keep clear of the hair style fields and their labels.
    {
        std::vector<const CGump*> side, styles;
        for (const CGump* c = CGumpManager::charCreationGump->firstChild; c; c = c->next)
            if (c->x == 14)
                side.push_back(c);
            else if (c->x == 97)
                styles.push_back(c);
        EXPECT_GE(side.size(), 5u);
        EXPECT_GE(styles.size(), 4u);
        for (const CGump* b : side)
            for (const CGump* f : styles)
                EXPECT_FALSE(b->x + b->width > f->x && f->x + f->width > b->x && b->y + b->height > f->y &&
                             f->y + f->height > b->y)
                    << "a side button at " << b->x << "," << b->y << " (" << b->width << "x" << b->height
                    << ") covers the style field or label at " << f->x << "," << f->y;
    }
    Click(350, 78);
    Hands::PostText("Corwin");
    Frames(2);
    Click(621, 456);
    ASSERT_TRUE(Run([] { return CGumpManager::cityChoiceGump && CGumpManager::cityChoiceGump->visible; })) << log;
    // ... and of the city map, drawn from x 57 on.
    for (const CGump* c = CGumpManager::cityChoiceGump->firstChild; c; c = c->next)
        if (c->x == 14) {
            EXPECT_LE(c->x + c->width, 57) << "a side button at 14," << c->y << " covers the city map";
        }
    Click(621, 456);
    ASSERT_TRUE(Run([] { return CApp::inGame != 0 && CApp::pPlayer && CApp::pPlayer->inWorld; })) << log;
    const Bytes& made = *std::find_if(shard->received().begin(), shard->received().end(),
                                      [](const Bytes& p) { return p[0] == 0x00; });
    EXPECT_EQ(kstest::FieldText(made, 10, 30), "Corwin");
    EXPECT_EQ((Bytes{made[71], made[72], made[73]}), (Bytes{20, 15, 30})) << "the healer's stats";
    EXPECT_EQ((Bytes{made[74], made[75], made[76], made[77], made[78], made[79]}), (Bytes{17, 50, 1, 30, 39, 20}))
        << "healing, anatomy, veterinary";
    EXPECT_EQ(made[91], 2) << "the preselected city";
    EXPECT_EQ(shard->chosenCharacter(), "Corwin");
    EXPECT_EQ(shard->characters()[1], "Corwin") << "the lowest slot free";
    const std::vector<demo::DemoShard::Skill> healersSkills = {{17, 500}, {1, 300}, {39, 200}};
    EXPECT_EQ(shard->skills(), healersSkills) << "he knows what he was made with";
    EXPECT_STREQ(CApp::playerName, "Corwin");
    const demo::Spot ford = demo::DemoShard::StartCities()[2].spot;
    EXPECT_EQ(CApp::pPlayer->locX, ford.x);
    EXPECT_EQ(CApp::pPlayer->locY, ford.y);
    // He wears what the creation screens chose: the hair, the shirt's and the
    // trousers' colours. Skin and hair colour were left as they start, with
    // no colour: the shard gives him its own, so that the paperdoll and the
    // world show him alike.
    auto word = [&](size_t at) { return static_cast<uint16_t>(made[at] << 8 | made[at + 1]); };
    const demo::DemoShard::Look standard = demo::DemoShard::DefaultLook(false);
    EXPECT_EQ(word(80), 0) << "a skin colour was chosen";
    EXPECT_EQ(word(84), 0) << "a hair colour was chosen";
    EXPECT_EQ(CApp::pPlayer->hue, CObjectManager::NormalizeHue(standard.skinHue)) << "the skin";
    const CDynamicObj* hair = CApp::pPlayer->LayerItem(11);
    ASSERT_NE(hair, nullptr) << "no hair on a character made with hair " << word(82);
    EXPECT_EQ(hair->artId, word(82));
    EXPECT_EQ(hair->hue, CObjectManager::NormalizeHue(standard.hairHue));
    ASSERT_NE(CApp::pPlayer->LayerItem(demo::kShirtLayer), nullptr);
    EXPECT_EQ(CApp::pPlayer->LayerItem(demo::kShirtLayer)->hue, CObjectManager::NormalizeHue(word(100)));
    ASSERT_NE(CApp::pPlayer->LayerItem(demo::kTrousersLayer), nullptr);
    EXPECT_EQ(CApp::pPlayer->LayerItem(demo::kTrousersLayer)->hue, CObjectManager::NormalizeHue(word(102)));

    // Log Out from the paperdoll, Yes: the main menu; the shard waits for the next visit.
    CGump* doll = OpenPlayersPaperdoll();
    ASSERT_NE(doll, nullptr);
    ClickIn(doll, 185 + 35, 98 + 11);
    ASSERT_TRUE(Run([&] { return OpenQuestion() != nullptr; })) << log;
    ClickIn(OpenQuestion(), 100 + 10, 75 + 10); // Yes
    ASSERT_TRUE(Run([&] { return shard->logouts() == 1 && CGumpManager::acctLoginGump != nullptr; })) << log;
    EXPECT_FALSE(CApp::inGame);
    EXPECT_FALSE(shard->failed());
    // The farewell came before the end of the stream.
    ASSERT_FALSE(shard->received().empty());
    EXPECT_EQ(shard->received().back(), (Bytes{0x01, 0xFF, 0xFF, 0xFF, 0xFF}));

    // In again (the account field keeps the name: it is typed anew); the
    // list has Aldric and Corwin; Corwin plays where he was.
    Frames(2);
    Click(340, 353);
    Hands::PostKey(os::vk::End);
    for (int i = 0; i < 32; ++i)
        Hands::PostKey(os::vk::Back);
    toSelection("over-the-hills");
    if (HasFatalFailure())
        return;
    ASSERT_EQ(selection()->count, 2) << log;
    EXPECT_EQ(std::string(selection()->entries[1]->Text()), "Corwin");
    Click(44 + 180 + 20, 190 + 10);
    Click(615, 450);
    ASSERT_TRUE(Run([] { return CApp::inGame != 0 && CApp::pPlayer && CApp::pPlayer->inWorld; })) << log;
    EXPECT_STREQ(CApp::playerName, "Corwin");
    EXPECT_EQ(CApp::pPlayer->locX, ford.x);
    EXPECT_EQ(shard->skills(), healersSkills) << "and still knows it";
    EXPECT_EQ(shard->loginAttempts(), 2);
    EXPECT_EQ(shard->loginRefusals(), 0);
}

// The player walks out of sight of the pile beside the start, which the
// client lets go, and back, and the shard sends it again; with tooltips on
// and the windows open. From the start-up on, the report names no file of
// the demo install that could not be opened or read.
TEST_F(DemoGameTest, WalkingBackBringsTheGroundThingsAgainAndNoDemoFileIsMissed)
{
    demo::ShardOptions options;
    options.startX = demo::kCoinSpot.x + demo::DemoShard::kSightRange;
    options.startY = demo::kCoinSpot.y;
    options.wanderMs = 1 << 30;
    StartShard(options);
    configSettings().useToolTips = 1;
    EnterWorld();
    const uint32_t coins = demo::DemoShard::kCoinsSerial;
    ASSERT_TRUE(Run([&] { return CObjectManager::FindObject(coins) != nullptr; })) << log;
    Walk(os::vk::Next, 3); // the turn and two steps east, down-right on screen
    ASSERT_EQ(shard->player().x, options.startX + 2) << log;
    EXPECT_TRUE(Run([&] { return CObjectManager::FindObject(coins) == nullptr; })) << "out of sight, let go";
    Walk(os::vk::Home, 3); // west, up-left on screen
    ASSERT_EQ(shard->player().x, options.startX) << log;
    ASSERT_TRUE(Run([&] { return CObjectManager::FindObject(coins) != nullptr; })) << "back in sight: sent again";
    EXPECT_EQ(CObjectManager::FindObject(coins)->amount, demo::ShardOptions{}.groundCoins);

    // The paperdoll and the options, the pointer resting on them for their tooltips.
    CGump* doll = OpenPlayersPaperdoll();
    ASSERT_NE(doll, nullptr);
    ClickIn(doll, 185 + 35, 71 + 11);
    ASSERT_TRUE(Run([] { return OpenWindow(&CGump::IsOptionsGump) != nullptr; })) << log;
    Hands::PostMove(doll->x + 60, doll->y + 100);
    Frames(30);

    EXPECT_EQ(kstest::InstallFileFaults(report->texts(KSReport::Warning)), std::vector<std::string>{});
}

TEST_F(DemoGameTest, AWrongPasswordIsRefusedAtTheLoginServer)
{
    StartShard();
    LogIn("under-the-hills");
    auto boxText = [] {
        auto* box = static_cast<CWaitingGump*>(CGumpManager::GetWaitingGump());
        return box ? box->Text() : std::string();
    };
    ASSERT_TRUE(Run([&] { return boxText().find("Password") != std::string::npos; })) << log;
    EXPECT_FALSE(ShardMapOpen());
    EXPECT_NE(log.find("account 'walker' refused"), std::string::npos) << log;
    EXPECT_TRUE(shard->received().empty()); // never handed over
    EXPECT_EQ(log.find("under-the-hills"), std::string::npos);
}

// Saying "die" makes the player a ghost; the death screen runs to its end;
// the paperdoll's war button then asks, as a ghost's does, to live again
// (before the stance), and the shard brings the player back.
TEST_F(DemoGameTest, APlayerWhoDiesIsAGhostUntilTheWarButtonBringsItBack)
{
    demo::ShardOptions options;
    options.wanderMs = 1 << 30;
    StartShard(options);
    EnterWorld();
    Hands::PostText("die");
    Hands::PostKey(os::vk::Return);
    ASSERT_TRUE(Run([&] { return shard->dead() && CApp::pPlayer && CApp::pPlayer->IsGhost(); })) << log;
    auto got = [&](const Bytes& p) {
        return std::find(shard->received().begin(), shard->received().end(), p) != shard->received().end();
    };
    ASSERT_TRUE(Run([&] { return got({0x2C, 2}); })) << "the death screen's end\n" << log;
    EXPECT_TRUE(shard->dead());
    {
        // The world greys for a ghost, and the player's own figure with it: the
        // shard sends the ghost and what it wears in greys.
        Frames(4);
        const uint16_t* screen = Screen();
        const CObj* me = CApp::pPlayer;
        int coloured = 0, drawn = 0;
        for (int y = std::max(me->box.top - DrawManager::viewOffsetY, 0);
             y < std::min(me->box.bottom - DrawManager::viewOffsetY, 480); ++y)
            for (int x = std::max(me->box.left - DrawManager::viewOffsetX, 0);
                 x < std::min(me->box.right - DrawManager::viewOffsetX, 640); ++x) {
                if (CObjectManager::GetObjAtScreenLoc(x, y) != me)
                    continue;
                int sx = x, sy = y;
                GraphicManager::pMapGump->GumpToScreenCoords(&sx, &sy);
                const uint16_t c = screen[sy * 640 + sx];
                const int r = GraphicManager::use565 ? c >> 11 : c >> 10 & 31;
                const int g = GraphicManager::use565 ? (c >> 6) & 31 : (c >> 5) & 31, b = c & 31;
                ++drawn;
                coloured += !(r == g && g == b);
            }
        EXPECT_GT(drawn, 100);
        EXPECT_EQ(coloured, 0) << "of " << drawn << " pixels of the player's figure";
    }

    CGump* doll = OpenPlayersPaperdoll();
    ASSERT_NE(doll, nullptr);
    ClickIn(doll, 185 + 35, 206 + 11); // War
    ASSERT_TRUE(Run([&] { return !shard->dead() && CApp::pPlayer && !CApp::pPlayer->IsGhost(); })) << log;
    EXPECT_EQ(CApp::pPlayer->artId, demo::kHumanBody);
    const auto raise = std::find(shard->received().begin(), shard->received().end(), Bytes{0x2C, 0});
    ASSERT_NE(raise, shard->received().end());
    EXPECT_TRUE(std::any_of(raise, shard->received().end(), [](const Bytes& p) { return p[0] == 0x72; }))
        << "the stance follows the request to live again";
}

// The coin on the ground, lifted and let go over grass out of reach, stays
// on the pointer; Escape gives it back: the shard puts it where it lay.
TEST_F(DemoGameTest, EscapeGivesAnItemRefusedFarAwayBackToWhereItLay)
{
    demo::ShardOptions options;
    options.groundCoins = 1; // one coin: no amount to choose
    options.wanderMs = 1 << 30; // the people stay where they are
    StartShard(options);
    EnterWorld();
    Frames(4);
    CObj* coin = CObjectManager::FindObject(demo::DemoShard::kCoinsSerial);
    ASSERT_NE(coin, nullptr);
    int x = 0, y = 0, px = 0, py = 0;
    ASSERT_TRUE(PointAt(coin, &x, &y));
    ASSERT_TRUE(PointAt(CApp::pPlayer, &px, &py));
    PressAndPull(x, y);
    ASSERT_TRUE(Run([&] { return ShardGot(0x07) && CObjectManager::pDragGump != nullptr; })) << log;
    // Six cells east of the player, on the screen's diagonal down and right.
    const int fx = px + 6 * 22, fy = py + 6 * 22;
    Hands::PostMove(fx, fy);
    Frames(2);
    Hands::PostRelease(fx, fy);
    Frames(4);
    EXPECT_FALSE(ShardGot(0x08)) << "refused out of reach";
    ASSERT_NE(CObjectManager::pDragGump, nullptr) << "still on the pointer";

    Hands::PostKey(os::vk::Escape);
    ASSERT_TRUE(Run([&] { return ShardGot(0x08); })) << log;
    const Bytes& drop = *std::find_if(shard->received().begin(), shard->received().end(),
                                      [](const Bytes& p) { return p[0] == 0x08; });
    EXPECT_EQ(drop[5] << 8 | drop[6], demo::kCoinSpot.x);
    EXPECT_EQ(drop[7] << 8 | drop[8], demo::kCoinSpot.y);
    EXPECT_EQ(Bytes(drop.begin() + 10, drop.end()), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    ASSERT_TRUE(Run([] { return CObjectManager::FindObject(demo::DemoShard::kCoinsSerial) != nullptr; })) << log;
    coin = CObjectManager::FindObject(demo::DemoShard::kCoinsSerial);
    EXPECT_EQ(coin->locX, demo::kCoinSpot.x);
    EXPECT_EQ(coin->locY, demo::kCoinSpot.y);
    EXPECT_EQ(CObjectManager::pDragGump, nullptr);
    EXPECT_EQ(shard->item(demo::DemoShard::kCoinsSerial)->container, 0u);
}

// A double right click on the house's roof, from the yard south of it,
// walks the player in through the door to the floor under the roof.
TEST_F(DemoGameTest, ADoubleRightClickOnTheHousesRoofWalksToTheFloorUnderIt)
{
    EnterWorldAt(42, 30);
    Frames(4);
    const CObj* roof = nullptr;
    for (const CObj* o = WorldListHead(); o && !roof; o = o->worldNext)
        if (o->artId == demo::kRoofArt && o->locX == 42 && o->locY == 24)
            roof = o;
    ASSERT_NE(roof, nullptr);
    int x = 0, y = 0;
    ASSERT_TRUE(PointAt(roof, &x, &y));
    DoubleClick(x, y, true);
    auto said = [](const char* text) {
        for (CBarkGump* b : CApp::pPlayer->OverheadTexts())
            if (b->Text() == text)
                return true;
        return false;
    };
    ASSERT_TRUE(Run([&] { return said("Pathfinding!") || said("Can't get there"); })) << log;
    EXPECT_FALSE(said("Can't get there"));
    ASSERT_TRUE(Run([&] { return !Walker::pathWalkActive && Walker::outstanding == 0; })) << log;
    // Inside, under the roof (the first press's step toward the pointer may
    // have moved the view a cell before the second press picked).
    EXPECT_GE(shard->player().x, 41);
    EXPECT_LE(shard->player().x, 43);
    EXPECT_GE(shard->player().y, 23);
    EXPECT_LE(shard->player().y, 25);
    EXPECT_EQ(shard->stepsRefused(), 0);
}

// In the meadow's north-west corner the player walks west and then north
// to the last cells of grass: every step the client sends the shard takes,
// and the sea beyond is refused by the client itself, so the view never
// steps out and back.
TEST_F(DemoGameTest, AtTheMeadowsEdgeEveryStepSentIsTakenAndTheSeaIsNotEntered)
{
    EnterWorldAt(2, 2);
    Walk(os::vk::Home, 5); // west: the turn, two steps and presses toward the sea
    Walk(os::vk::Prior, 5); // north the same
    EXPECT_TRUE(Run([] { return Walker::outstanding == 0; }));
    Frames(10);
    EXPECT_EQ(shard->stepsRefused(), 0) << log;
    EXPECT_EQ(shard->player().x, 0);
    EXPECT_EQ(shard->player().y, 0);
    EXPECT_EQ(CApp::pPlayer->locX, 0);
    EXPECT_EQ(CApp::pPlayer->locY, 0);
    EXPECT_EQ(MapManager::centerX, 0);
    EXPECT_EQ(MapManager::centerY, 0);
}

// The client knows the water from the demo install's tile data as the shard
// does: the step is not even asked for.
TEST_F(DemoGameTest, AtThePondThePlayerTurnsButDoesNotStepIn)
{
    demo::ShardOptions options;
    options.startX = 18;
    options.startY = 22; // the pond's south shore
    options.wanderMs = 1 << 30; // the people stay out of the picture
    StartShard(options);
    EnterWorld();
    Walk(os::vk::Prior, 2); // north
    EXPECT_EQ(shard->stepsAcked(), 1); // the turn
    EXPECT_EQ(shard->stepsRefused(), 0);
    EXPECT_TRUE(Run([] { return Walker::outstanding == 0; }));
    Frames(10);
    EXPECT_EQ(CApp::pPlayer->locX, 18);
    EXPECT_EQ(CApp::pPlayer->locY, 22);
    EXPECT_EQ(CApp::pPlayer->direction & 7, 0);
    EXPECT_TRUE(kstest::MatchesGolden("demo_pond", Screen(), 640, 480));
    EXPECT_EQ(shard->player().y, 22);

    // The client leaves: the shard notes it and keeps running for the next visit.
    CApp::pClientSock->Close();
    bool running = true;
    for (int i = 0; i < 500 && running && shard->logouts() == 0; ++i) {
        running = shard->Pump(os::GetTickCount());
        ::usleep(1000);
    }
    EXPECT_TRUE(running);
    EXPECT_EQ(shard->logouts(), 1);
    EXPECT_FALSE(shard->inWorld());
    EXPECT_FALSE(shard->failed());
    EXPECT_NE(log.find("the player left the world"), std::string::npos);
}

} // namespace
