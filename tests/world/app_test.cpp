/*
 * Checks the application's paths, character hues, startup and shutdown against a temporary
 * install. The base fixture supplies the install directory and the captured reports; AppTest adds
 * a message box hook, a settings file named by an environment variable and a writer for
 * chardata.mul. CApp keeps its state in statics, so it is reset before and after each test. Tests
 * that change an install value restart the file manager before asking for a path.
 */
#include "platform/install_fixture.h"

#include "os/message_box.h"
#include "support/chardata_writer.h"
#include "support/config_writer.h"
#include "world/app.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

class AppTest : public kstest::ConfigFileTest {
protected:
    void SetUp() override
    {
        ConfigFileTest::SetUp();
        CApp::resetForTesting();
        // The hook records the request and gives the default answer, so no test waits on a real
        // dialog. It captures this, so TearDown has to remove it before the fixture goes away.
        os::SetMessageBoxHook([this](const os::BoxRequest& r) {
            boxes.push_back(r);
            return r.defaultAnswer;
        });
    }
    void TearDown() override
    {
        os::SetMessageBoxHook(nullptr);
        CApp::resetForTesting();
        ::unsetenv("KS_SETTINGS_FILE");
        ConfigFileTest::TearDown();
    }

    // The full 20 bytes are five 16-bit speech hues followed by five 16-bit emote hues; a smaller
    // length cuts the file at that byte.
    void writeCharData(const std::string& name, const kstest::CharDataWriter& w, size_t length = 20)
    {
        tmp.write("hd/" + name, w.bytes(length));
    }

    // A settings file with the install values, as the settings store reads it.
    void useSettings(bool withExePath)
    {
        // Without the ExePath line the file exists but is empty, which is how a test gets a
        // startup that finds no install.
        const std::string path = tmp.write("settings", withExePath ? "ExePath=" + *exePath + "\n" : std::string());
        ::setenv("KS_SETTINGS_FILE", path.c_str(), 1);
    }

    std::vector<os::BoxRequest> boxes;
};

TEST_F(AppTest, HdPathJoinsTheInstallDirectoryAndTheName)
{
    const std::string hd = hdDir();
    struct Case {
        const char* name;
        std::string expected;
    };
    const Case cases[] = {
        {"chardata.mul", hd + "chardata.mul"},
        {"music\\intro.wve", hd + "music/intro.wve"},
        {"", hd},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(CApp::get_HDpath(c.name)), c.expected) << c.name;
}

TEST_F(AppTest, HdPathEndingInABackslashGetsNoSecondSeparator)
{
    FileManager::shutdown();
    // The new value is picked up by the startup on the next line, hence the shutdown before it.
    exePath = hdDir() + "sub\\client.exe"; // an install path written with "\"
    FileManager::startup();
    EXPECT_EQ(std::string(CApp::get_HDpath("a.mul")), hdDir() + "sub/a.mul");
}

TEST_F(AppTest, PathsThatDoNotFitTheBufferAreRefused)
{
    // The name alone is as long as the buffer, so even without a directory in front there would be
    // no room for the terminating zero.
    const std::string longName(CApp::kPathBufferSize, 'x');
    EXPECT_STREQ(CApp::get_HDpath(longName.c_str()), "");
    EXPECT_TRUE(sawContaining(KSReport::Error, "CApp::get_HDpath: path of"));
    EXPECT_STREQ(CApp::get_CDpath(longName.c_str()), "");
    // The buffer still serves the next call.
    EXPECT_EQ(std::string(CApp::get_CDpath("x.mul")), cdRoot() + "client/x.mul");
}

TEST_F(AppTest, CdPathWithoutACdInstallIsFatal)
{
    FileManager::shutdown();
    // The CD path has to be gone before the file manager starts again. The lookup then ends the
    // process, which EXPECT_DEATH runs in a child.
    cdValue.reset();
    FileManager::startup();
    EXPECT_DEATH(CApp::get_CDpath("x.mul"), "no code support for this hardware version");
}

TEST_F(AppTest, CharDataTakesTheFileAndTheSelectedSlot)
{
    kstest::CharDataWriter w;
    w.speech = {1, 2, 3, 4, 5};
    w.emote = {11, 12, 13, 14, 15};
    writeCharData("chardata.mul", w);
    // Slots count from zero, so slot 2 selects the third hue of each list: 3 and 13.
    CApp::defaultChar = 2;
    CApp::LoadCharData();
    EXPECT_EQ(CApp::speechHue, 3);
    EXPECT_EQ(CApp::emoteHue, 13);
    EXPECT_EQ(CApp::charEmoteHues[4], 15);
}

TEST_F(AppTest, ShortCharDataKeepsTheDefaultsItLacks)
{
    kstest::CharDataWriter w;
    w.speech = {1, 2, 3, 4, 5};
    w.emote = {11, 12, 13, 14, 15};
    struct Case {
        size_t length;
        uint16_t speech4, emote0;
    };
    // Ten bytes hold the five speech hues and no emote hue; seven hold three whole speech hues, so
    // slot 4 stays 690; fourteen add emote hues 11 and 12. The cases share the same statics, so
    // slot 4 going from 5 back to 690 also shows that each load starts from the defaults.
    for (const Case& c : {Case{10, 5, 549}, Case{7, 690, 549}, Case{14, 5, 12}, Case{0, 690, 549}}) {
        writeCharData("chardata.mul", w, c.length);
        CApp::LoadCharData();
        EXPECT_EQ(CApp::charSpeechHues[4], c.speech4) << c.length;
        EXPECT_EQ(CApp::charEmoteHues[0], c.length == 14 ? 11 : c.emote0) << c.length;
        EXPECT_EQ(CApp::charEmoteHues[1], c.emote0) << c.length;
    }
}

TEST_F(AppTest, MissingCharDataKeepsTheDefaults)
{
    // A value that is not the default shows that the load resets the hues even when the file
    // cannot be opened.
    CApp::charSpeechHues[0] = 1;
    CApp::LoadCharData();
    EXPECT_EQ(CApp::charSpeechHues[0], 690);
    EXPECT_EQ(CApp::speechHue, 690);
    EXPECT_EQ(CApp::emoteHue, 549);
    EXPECT_TRUE(saw(KSReport::Trace, "CApp::LoadCharData: cannot open file 'chardata.mul'.\n"));
}

TEST_F(AppTest, ASlotOutsideZeroToFourIsClamped)
{
    kstest::CharDataWriter w;
    w.speech = {1, 2, 3, 4, 5};
    writeCharData("chardata.mul", w);
    // Slots above 4 use the last hue, 5, and negative ones use the first, 1.
    for (auto [slot, hue] : {std::pair{7, 5}, std::pair{-3, 1}, std::pair{1000000, 5}}) {
        CApp::defaultChar = slot;
        CApp::LoadCharData();
        EXPECT_EQ(CApp::speechHue, hue) << slot;
    }
}

TEST_F(AppTest, PerCharacterCharDataIsSavedAndReadUnderSafeNames)
{
    chooseCharacter("acct", "Shard", "Bob");
    CApp::charSpeechHues[0] = 77;
    CApp::charEmoteHues[0] = 88;
    // The character's directory is made beforehand, so the save only has to write the file there
    // and must leave the global one absent.
    std::filesystem::create_directories(tmp.path() / "hd/Desktop/acct/Shard/Bob");
    CApp::SaveCharData();
    ASSERT_TRUE(std::filesystem::exists(tmp.path() / "hd/Desktop/acct/Shard/Bob/chardata.mul"));
    EXPECT_FALSE(std::filesystem::exists(tmp.path() / "hd/chardata.mul"));
    CApp::LoadCharData();
    EXPECT_EQ(CApp::speechHue, 77);
    EXPECT_EQ(CApp::emoteHue, 88);

    // A shard name that would leave the directory is refused: the global file serves.
    kstest::CharDataWriter global;
    global.speech[0] = 5;
    writeCharData("chardata.mul", global);
    // With ".." as the shard, the joined path would climb out of the account's directory. The hue
    // 5 from the global file tells it apart from the saved 77.
    chooseCharacter("acct", "..", "Bob");
    CApp::LoadCharData();
    EXPECT_EQ(CApp::speechHue, 5);
}

TEST_F(AppTest, StartupReadsTheConfigurationTheLoginListAndTheCharData)
{
    useSettings(true);
    writeConfig("ks.cfg", kstest::ConfigWriter().set("PlayerName", "Zed").set("DefaultChar", "1"));
    writeConfig("login.cfg", kstest::ConfigWriter().loginServer("10.0.0.1,2593"));
    kstest::CharDataWriter w;
    w.speech = {1, 2, 3, 4, 5};
    writeCharData("chardata.mul", w);
    // A leftover value, so that the zero expected after startup shows a reset and not just an
    // untouched static.
    CApp::speechBudget = 40;

    CApp::startup();
    EXPECT_TRUE(CApp::isStarted());
    EXPECT_STREQ(CApp::playerName, "Zed");
    EXPECT_EQ(CApp::speechHue, 2);
    ASSERT_EQ(configSettings().loginServers.entries.size(), 1u);
    EXPECT_EQ(CApp::speechBudget, 0);
    EXPECT_EQ(CApp::frameInterval, 50u);
    EXPECT_EQ(CApp::pendingWarMode, -1);
    EXPECT_EQ(CApp::fightingStyle, 4);
    EXPECT_TRUE(boxes.empty());

    // A second start does nothing.
    std::snprintf(CApp::playerName, sizeof CApp::playerName, "%s", "Other");
    CApp::startup();
    EXPECT_STREQ(CApp::playerName, "Other");
}

TEST_F(AppTest, StartupReadsTheNamedLoginServerFile)
{
    useSettings(true);
    writeConfig("ks.cfg", kstest::ConfigWriter().set("LoginServerFile", "shards.cfg"));
    writeConfig("shards.cfg", kstest::ConfigWriter().loginServer("10.0.0.2,2593"));
    writeConfig("login.cfg", kstest::ConfigWriter().loginServer("10.0.0.1,2593").loginServer("10.0.0.3,2593"));
    CApp::startup();
    ASSERT_EQ(configSettings().loginServers.entries.size(), 1u);
    EXPECT_EQ(configSettings().loginServers.entries[0].address, 0x0A000002u);
}

TEST_F(AppTest, StartupWithoutAnInstallShowsTheBoxAndStaysStopped)
{
    useSettings(false);
    CApp::startup();
    EXPECT_FALSE(CApp::isStarted());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "ERROR");
    EXPECT_EQ(boxes[0].icon, os::BoxIcon::Error);
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // rest of the text open.
    EXPECT_EQ(boxes[0].text.rfind("Kestrava does not appear to be installed correctly on your system.\n\n", 0), 0u);
    CApp::shutdown(); // a stop without a start does nothing but log
    EXPECT_TRUE(saw(KSReport::Message, "CApp::shutdown: begin.\n"));
}

TEST_F(AppTest, ShutdownFreesTheLoginLists)
{
    useSettings(true);
    CApp::startup();
    CApp::serverCount = 1;
    // Built with calloc, so the matching release is free, not delete.
    CApp::serverNames = static_cast<char**>(std::calloc(1, sizeof(char*)));
    CApp::serverNames[0] = static_cast<char*>(std::calloc(4, 1));
    std::snprintf(CApp::characterNames[0], sizeof CApp::characterNames[0], "%s", "Bob");
    CApp::shutdown();
    EXPECT_FALSE(CApp::isStarted());
    EXPECT_EQ(CApp::serverCount, 0);
    EXPECT_EQ(CApp::serverNames, nullptr);
    EXPECT_EQ(CApp::characterNames[0][0], 0);
}

TEST(AppOutOfMemory, AllocationFailureShowsTheBoxAndExitsWithOne)
{
    // The body runs in a child process. It clears the new handler, lets startup install its own
    // and calls that directly, so no memory has to be used up. The hook prints the first 38
    // characters, exactly "There is not enough memory to continue", to stderr, where the pattern
    // looks for them.
    EXPECT_EXIT(
        {
            os::SetMessageBoxHook([](const os::BoxRequest& r) {
                std::fprintf(stderr, "box[%s] %s\n", r.caption.c_str(), r.text.substr(0, 38).c_str());
                return r.defaultAnswer;
            });
            std::set_new_handler(nullptr);
            CApp::resetForTesting();
            kstest::TempDir dir;
            const std::string settings = dir.write("settings", "ExePath=" + dir.path().string() + "/x\n");
            ::setenv("KS_SETTINGS_FILE", settings.c_str(), 1);
            FileManager::setInstallValueReader([&](const char*) -> std::optional<std::string> {
                return dir.path().string() + "/x";
            });
            CApp::startup();
            std::get_new_handler()();
        },
        ::testing::ExitedWithCode(1), "box\\[Out of memory\\] There is not enough memory to continue");
}

TEST(AppRandom, StaysBelowTheBound)
{
    // Bound 1 leaves 0 as the sole result; bounds of zero or less also give 0 instead of dividing
    // by them.
    for (int n : {1, 2, 7, 1000})
        for (int i = 0; i < 200; ++i) {
            int r = GetRandom(n);
            EXPECT_GE(r, 0);
            EXPECT_LT(r, n);
        }
    EXPECT_EQ(GetRandom(0), 0);
    EXPECT_EQ(GetRandom(-5), 0);
}

} // namespace
