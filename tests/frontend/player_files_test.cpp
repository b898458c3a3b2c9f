// The files a player keeps, through the program's own main loop against the
// scripted servers: every save a player reaches, made while the disk takes
// no more bytes, leaves every file as it was and tells the player, and play
// goes on; settings reach a character's own files only once it is chosen.
#include "core/configfiles.h"
#include "frontend/login_flow_fixture.h"

#include "frontend/shardmap.h"
#include "gumps/button.h"
#include "gumps/gump.h"
#include "gumps/toggle.h"
#include "gumps/yesno.h"
#include "net/gumppackets.h"
#include "os/exit_list.h"
#include "os/messages.h"
#include "os/passwords.h"
#include "app/wndproc.h"
#include "files/save.h"
#include "support/full_disk.h"
#include "support/macros_writer.h"
#include "support/private_keyring.h"
#include "support/report_capture.h"
#include "support/server_packet.h"
#include "windows/options.h"
#include "windows/paperdoll.h"
#include "world/journal.h"
#include "world/speech.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

using kstest::FrontEndScene;
using namespace kstest::login_flow;

constexpr const char* kCharacterFolder = "hd/Desktop/player1/Testshard/Mage/";
constexpr uint32_t kF2 = os::vk::F1 + 1;
constexpr uint32_t kPlayerSerial = 0x00ABCDEF; // the scripted game server's player

std::string LittleEndian(uint32_t v, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>(v >> (8 * i) & 0xFF);
    return out;
}

// The lines the journal holds that tell of a failed save.
std::vector<std::string> ToldLines()
{
    std::vector<std::string> lines;
    for (JournalLine* l = TextManager::lineList; l; l = l->next)
        if (l->text.rfind("Could not save ", 0) == 0)
            lines.push_back(l->text);
    return lines;
}

class PlayerFilesTest : public kstest::LoginFlowTest {
public:
    using LoginFlowTest::Click;
    using LoginFlowTest::Frames;
    using LoginFlowTest::Run;


    void SetUp() override
    {
        LoginFlowTest::SetUp();
        // A fresh program: an empty journal, and nothing told yet.
        ResetJournalForTesting();
        files::ResetSaveReportsForTesting();
        RegisterGumpPacketHandlers(); // the paperdoll the server opens
        // The in-game windows' art: the paperdoll with its buttons, the
        // options window's Apply.
        for (int art : {10, 2000})
            scene->AddGumpArt(art, 262, 324, 0x1084);
        for (int art = 2006; art <= 2011; ++art)
            scene->AddGumpArt(art, 50, 20, 0x0210);
        for (int art : {238, 239, 240})
            scene->AddGumpArt(art, 60, 24, 0x0300);
        StartServers(); // the login server is named first: a remembered password is kept for it
        SaveConfigNow(); // what the fixture's start changed goes before the player's files are laid down
        WritePlayerFiles();
        CApp::readConfig("ks.cfg", true); // as the start-up reads them
        CApp::LoadIgnoreLists();
        OpenMainMenu();
        // The game server opens the player's paperdoll when asked (0x06).
        runner->RunBeside([this](std::string* why) {
            if (!servers->Pump(why))
                return false;
            const std::vector<kstest::Bytes> got = servers->gameReceived();
            for (; answered < got.size(); ++answered)
                if (got[answered].size() >= 5 && got[answered][0] == 0x06) {
                    kstest::ServerPacket doll(0x88);
                    doll.u32(servers->playerSerial()).field("Mage the Wise", 60).u8(0);
                    Scripted().game.Send({doll.bytes()});
                }
            return true;
        });
    }
    void TearDown() override
    {
        files::ResetSaveReportsForTesting();
        std::signal(SIGHUP, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
        LoginFlowTest::TearDown();
    }

    // What the player has from earlier play: the settings (a hardware
    // profile of another machine, a remembered password), ks.cfg and the
    // character's own copy, macros, desktop, skill groups, hues and lists.
    void WritePlayerFiles()
    {
        tmp.write("settings", "HWProfile.processorType=1\nHWProfile.nProcessors=1\n");
        tmp.write("hd/ks.cfg", "AcctID=player1\r\nRememberAcctPW=yes\r\nAcctPassword=\r\nLastServerID=5\r\n");
        ASSERT_TRUE(os::OpenFilePasswordStore(tmp.file("secrets"))
                        ->Put({"AcctPassword", {{"account", "player1"}, {"server", LoginServerName()}}}, "hunter22"));
        tmp.write("hd/keynames.txt", kstest::ClientKeyNamesText());
        const std::string folder = kCharacterFolder;
        tmp.write(folder + "ks.cfg", "SoundVol=20\r\n");
        tmp.write(folder + "macros.txt", kstest::MacrosText({{"F1", 0, 0, 0, {"QuitGame"}},
                                                             {"F2", 0, 0, 0, {"Open Paperdoll"}}}));
        tmp.write(folder + "desktop.kss", LittleEndian(kPlayerSerial, 4) + "\x09" + LittleEndian(3, 4) + LittleEndian(4, 4));
        std::string groups = LittleEndian(2, 4) + std::string("Crafts") + std::string(11, '\0');
        for (int skill = 0; skill < 50; ++skill)
            groups += LittleEndian(skill == 1 ? 1 : 0, 4);
        tmp.write(folder + "skillgrp.mul", groups);
        tmp.write(folder + "chardata.mul", std::string(20, '\x21'));
        tmp.write("hd/ignore.lst", std::string("Pest") + std::string(26, '\0') + LittleEndian(0x1234, 4));
        std::string word;
        for (char c : std::string("darn\n"))
            word += LittleEndian(static_cast<uint32_t>(c + kObsceneFileShift), 2);
        tmp.write("hd/ksobscene.lst", word);
    }
    static std::string LoginServerName()
    {
        return StoredPasswordName(ConfigDirectiveId::AcctPassword).owner.at(1).second;
    }
    kstest::FileContents Files() const
    {
        return kstest::FilesBelow({tmp.file("hd"), tmp.file("settings"), tmp.file("secrets")});
    }

    // The way in, a stage at a time.
    void ToTheShardList()
    {
        LogIn(nullptr, ""); // the remembered password is in its field
        ASSERT_TRUE(Run([] { return ShardMapOpen(); }));
    }
    void ToTheCharacterList()
    {
        ToTheShardList();
        Click(kShardX, kShardY);
        ASSERT_TRUE(Run([] { return CGumpManager::loginGump != nullptr; }));
    }
    void IntoTheWorld()
    {
        ToTheCharacterList();
        PlayMage();
    }
    void PlayMage()
    {
        Click(kMageX, kMageY);
        Click(kNextX, kNextY);
        ASSERT_TRUE(Run([] { return CApp::inGame != 0; }));
        Frames(2);
    }
    // The paperdoll, asked for by the player's macro key and opened by the server.
    CGump* OpenPaperdoll()
    {
        FrontEndScene::PostKey(kF2);
        EXPECT_TRUE(Run([] { return Paperdoll() != nullptr; }));
        return Paperdoll();
    }
    static CGump* Paperdoll()
    {
        for (CGump* g = CGumpManager::gumpList; g; g = g->next)
            if (std::string(g->name) == "paperdoll gump")
                return g;
        return nullptr;
    }
    // A click on the middle of the window's child with that art.
    void ClickButton(CGump* window, int art)
    {
        ASSERT_NE(window, nullptr);
        for (CGump* c = window->firstChild; c; c = c->next)
            if (c->IsButtonGump() && c->artId == art) {
                int px = c->width / 2, py = c->height / 2;
                c->GumpToScreenCoords(&px, &py);
                Click(px, py);
                return;
            }
        FAIL() << "no button of art " << art << " on " << window->name;
    }
    void AnswerYes()
    {
        auto* question = static_cast<CYesNoGump*>(CGumpManager::modalGump);
        ASSERT_NE(question, nullptr);
        CButtonGump* yes = question->YesButton();
        int px = yes->width / 2, py = yes->height / 2;
        yes->GumpToScreenCoords(&px, &py);
        Click(px, py);
    }
    void CloseTheProgram(void (*closeIt)())
    {
        ASSERT_TRUE(os::MainWindowExists());
        closeIt();
        EXPECT_EQ(runner->RunUntilQuit(), 0);
        EXPECT_EQ(CApp::quitting, 1);
    }

    size_t answered = 0;
};

// Where the disk fills, and what the player (or the system) then does.
struct SavePath {
    const char* name;
    void (*reach)(PlayerFilesTest&);
    void (*act)(PlayerFilesTest&);
};

void PrintTo(const SavePath& path, std::ostream* out) { *out << path.name; }

class EverySavePathTest : public PlayerFilesTest, public ::testing::WithParamInterface<SavePath> {};

void AtTheLoginScreen(PlayerFilesTest&) {}

void InTheWorldWithThePaperdoll(PlayerFilesTest& t)
{
    t.IntoTheWorld();
    t.OpenPaperdoll();
}

// The program made its window at its start; the terminal's signals are
// taken as it takes them.
void InTheWorldWithTheWindow(PlayerFilesTest& t)
{
    t.IntoTheWorld();
    ASSERT_TRUE(CreateMainWindow(0, 1));
    os::InstallQuitSignals();
    t.Frames(1);
}

void LogInAgain(PlayerFilesTest& t) { t.ToTheShardList(); }

// The settings a choice changed reach the disk from the frame a few seconds
// later: the loop runs until that save has been tried.
void UntilTheSettingsSaveIsTried(PlayerFilesTest& t)
{
    t.Run([] { return !ToldLines().empty(); });
}

void ChooseTheShard(PlayerFilesTest& t)
{
    t.Click(kShardX, kShardY);
    ASSERT_TRUE(t.Run([] { return CGumpManager::loginGump != nullptr; }));
    UntilTheSettingsSaveIsTried(t);
}

void ApplyTheOptions(PlayerFilesTest& t)
{
    t.ClickButton(PlayerFilesTest::Paperdoll(), 2006); // Options
    CGump* options = nullptr;
    for (CGump* g = CGumpManager::gumpList; g; g = g->next)
        if (g->IsOptionsGump())
            options = g;
    ASSERT_NE(options, nullptr);
    t.ClickButton(options, 239); // Apply
    t.Frames(2);
    EXPECT_TRUE(CGumpManager::IsLive(options)) << "the window stays";
    EXPECT_EQ(CApp::inGame, 1) << "play goes on";
}

void LogOut(PlayerFilesTest& t)
{
    t.ClickButton(PlayerFilesTest::Paperdoll(), 2009); // Log Out: the desktop is saved, then the question
    t.AnswerYes();
    ASSERT_TRUE(t.Run([] { return CGumpManager::mainMenuGump != nullptr; }));
}

TEST_P(EverySavePathTest, OnAFullDiskEveryFileStaysAsItWasAndThePlayerIsTold)
{
    const SavePath& path = GetParam();
    path.reach(*this);
    ASSERT_FALSE(HasFatalFailure());
    kstest::ReportCapture reports;
    const kstest::FileContents before = Files();
    ASSERT_GE(before.size(), 10u);
    {
        kstest::FullDisk full;
        path.act(*this);
    }
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(kstest::FileChanges(before, Files()), "") << "every file as it was, and no other";

    const std::vector<std::string> told = ToldLines();
    EXPECT_FALSE(told.empty()) << "the player is told";
    EXPECT_EQ(std::set<std::string>(told.begin(), told.end()).size(), told.size()) << "once a file";
    EXPECT_TRUE(reports.contains(KSReport::Error, "Save: cannot save")) << "and the report";
}

INSTANTIATE_TEST_SUITE_P(
    , EverySavePathTest,
    ::testing::Values(
        SavePath{"TheAccountLogin", AtTheLoginScreen, LogInAgain},
        SavePath{"TheShardChoice", [](PlayerFilesTest& t) { t.ToTheShardList(); }, ChooseTheShard},
        SavePath{"TheCharacterChoice", [](PlayerFilesTest& t) { t.ToTheCharacterList(); },
                 [](PlayerFilesTest& t) {
                     t.PlayMage();
                     UntilTheSettingsSaveIsTried(t);
                 }},
        SavePath{"OptionsApply", InTheWorldWithThePaperdoll, ApplyTheOptions},
        SavePath{"LogOut", InTheWorldWithThePaperdoll, LogOut},
        SavePath{"AClosedWindow", InTheWorldWithTheWindow,
                 [](PlayerFilesTest& t) { t.CloseTheProgram([] { os::PostMessage(os::msg::Close); }); }},
        SavePath{"Sigterm", InTheWorldWithTheWindow,
                 [](PlayerFilesTest& t) { t.CloseTheProgram([] { std::raise(SIGTERM); }); }},
        SavePath{"Sighup", InTheWorldWithTheWindow,
                 [](PlayerFilesTest& t) { t.CloseTheProgram([] { std::raise(SIGHUP); }); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The quit question's yes ends the process: a process of its own plays the
// way in and quits, and says at its end whether its files stayed as they
// were and what it told the player.
kstest::FileContents* g_filesBeforeQuit = nullptr;
const kstest::TempDir* g_quitFolder = nullptr;
std::optional<kstest::FullDisk> g_fullAtQuit;

TEST_F(PlayerFilesTest, QuittingOnAFullDiskLeavesEveryFileAndTellsThePlayer)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            IntoTheWorld();
            static kstest::FileContents before = Files();
            g_filesBeforeQuit = &before;
            g_quitFolder = &tmp;
            os::AtExit([] {
                g_fullAtQuit.reset(); // what it prints goes to a file
                const std::string changes = kstest::FileChanges(
                    *g_filesBeforeQuit, kstest::FilesBelow({g_quitFolder->file("hd"), g_quitFolder->file("settings"),
                                                            g_quitFolder->file("secrets")}));
                std::fprintf(stderr, "files %s\n", changes.empty() ? "unchanged" : changes.c_str());
                for (const std::string& line : ToldLines())
                    std::fprintf(stderr, "told: %s\n", line.c_str());
            });
            g_fullAtQuit.emplace();
            FrontEndScene::PostKey(os::vk::F1); // the quit macro
            Run([] { return CGumpManager::modalGump != nullptr; });
            AnswerYes();
            Frames(2);
            std::_Exit(3); // not quit
        },
        ::testing::ExitedWithCode(0),
        "files unchanged\ntold: Could not save Desktop/player1/Testshard/Mage/desktop.kss");
}

// The shard is chosen before any character: its line goes to the global
// file, and no character's folder gets a file of its own for it.
TEST_F(PlayerFilesTest, TheShardChoiceIsKeptInTheGlobalFileUntilACharacterIsChosen)
{
    std::filesystem::remove_all(tmp.file("hd/Desktop"));
    ToTheCharacterList();
    ASSERT_TRUE(Run([] { return !configfiles::Pending(); })); // the frame saves it
    std::ifstream global(tmp.file("hd/ks.cfg"));
    const std::string text((std::istreambuf_iterator<char>(global)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("LastServerID=5"), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(tmp.file("hd/Desktop"))) << "no character is chosen yet";

    PlayMage();
    ASSERT_TRUE(Run([] { return !configfiles::Pending(); }));
    EXPECT_TRUE(std::filesystem::exists(tmp.file(std::string(kCharacterFolder) + "ks.cfg")))
        << "the chosen character's own file";
}

// A remembered password, where a desktop keyring runs: the login takes it
// from the file store an earlier run kept it in, and from then on the
// keyring holds it, one item for the account and its login server.
TEST_F(PlayerFilesTest, ARememberedPasswordGoesToTheDesktopKeyringWhereOneRuns)
{
    const kstest::KeyringRun run = kstest::RunWithPrivateKeyring("PlayerFilesKeyringChild.*");
    if (!run.ran)
        GTEST_SKIP() << run.skipped;
    EXPECT_TRUE(run.passed) << run.output;
}

class PlayerFilesKeyringChild : public PlayerFilesTest {};

// Run only inside the private session of the test above.
TEST_F(PlayerFilesKeyringChild, DISABLED_TheRememberedPasswordLogsInAndMovesToTheKeyring)
{
    ASSERT_EQ(std::string(Panel()->passwordField->Text()), "hunter22") << "the remembered password, in its field";
    ToTheShardList();
    EXPECT_EQ(servers->logins(), 1);
    const os::PasswordName name = StoredPasswordName(ConfigDirectiveId::AcctPassword);
    EXPECT_EQ(os::OpenPasswordStore(tmp.file("secrets"))->Get(name), "hunter22");
    EXPECT_EQ(os::OpenFilePasswordStore(tmp.file("secrets"))->Get(name), std::nullopt) << "no longer in the file";
}

// With saving switched off in the configuration the box cannot be ticked;
// a click on it or on its label says why, and OK brings the panel back.
class SavePasswordBoxTest : public kstest::LoginFlowTest {};

TEST_F(SavePasswordBoxTest, ALockedBoxSaysWhyItCannotBeTicked)
{
    ASSERT_EQ(Panel()->savePasswordBox->disabled, 1);
    for (int x : {328 + 5, 348 + 30}) { // the box, its label
        SCOPED_TRACE(x);
        Click(x, 425);
        EXPECT_EQ(kstest::BoxText(),
                  "Saving the password is switched off. To switch it on, set RememberAcctPW=on in ks.cfg.");
        EXPECT_EQ(Panel()->savePasswordBox->checked, 0);
        FrontEndScene::PostKey(os::vk::Return); // OK
        Frames(1);
        EXPECT_EQ(kstest::Box(), nullptr);
        EXPECT_EQ(Panel()->visible, 1);
    }
}

} // namespace
