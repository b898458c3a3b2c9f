/*
 * Checks the application object through its static members: install paths, character hues, startup
 * and shutdown, running out of memory, and the packets it queues for the server. Since that state
 * outlives a test, both fixtures reset it before and after each one. The file tests write real
 * files under a temporary directory, call CApp, and read the results from its fields, while a hook
 * records message boxes. The packet tests set an unconnected socket as the current connection and
 * compare its send buffer byte by byte. The out-of-memory tests run in a death test's child,
 * because the code they check ends the process.
 */
#include "core/install_fixture.h"

#include "gumps/mouse.h"
#include "wire/clientsock.h"
#include "os/message_box.h"
#include "core/display.h"
#include "render/drawmgr.h"
#include "render/graphic.h"
#include "render/lights.h"
#include "world/season.h"
#include "support/net_app.h"
#include "world/objects.h"
#include "support/chardata_writer.h"
#include "support/config_writer.h"
#include "support/scoped_env.h"
#include "core/app.h"

#include "services/webpage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

class AppTest : public kstest::ConfigFileTest {
protected:
    void SetUp() override
    {
        ConfigFileTest::SetUp();
        CApp::resetForTesting();
        // The hook records each box and gives its default answer, so the code under test runs on
        // without a user. It captures this, so it must not outlive the fixture.
        os::SetMessageBoxHook([this](const os::BoxRequest& r) {
            boxes.push_back(r);
            return r.defaultAnswer;
        });
    }
    void TearDown() override
    {
        // Removed first, while the fixture that the hook points to still exists. The rest undoes
        // SetUp in reverse order, with the base last.
        os::SetMessageBoxHook(nullptr);
        CApp::resetForTesting();
        ConfigFileTest::TearDown();
    }

    // The default of 20 bytes holds the whole record: five speech hues, then five emote hues, two
    // bytes each. A smaller length cuts the record off, even in the middle of a hue.
    void writeCharData(const std::string& name, const kstest::CharDataWriter& w, size_t length = 20)
    {
        tmp.write("hd/" + name, w.bytes(length));
    }

    // A settings file with the install values, as the settings store reads it.
    void useSettings(bool withExePath)
    {
        // Without the path the file exists but is empty, which is how a test gets a start with no
        // install. With it, exePath must hold a value, since it is dereferenced.
        const std::string path = tmp.write("settings", withExePath ? "ExePath=" + *exePath + "\n" : std::string());
        settingsFile.Set(path);
    }

    // A member rather than a local of useSettings, so the variable lasts through the test body,
    // where startup is called.
    kstest::ScopedEnv settingsFile{"KS_SETTINGS_FILE"};
    std::vector<os::BoxRequest> boxes;
};

TEST_F(AppTest, HdPathJoinsTheInstallDirectoryAndTheName)
{
    const std::string hd = hdDir();
    struct Case {
        const char* name;
        std::string expected;
    };
    // A backslash in the name becomes a slash, and an empty name gives the directory itself with
    // its closing separator.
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
    // The install path is taken up when the file manager starts, so it has to be stopped before
    // the value changes and started again after.
    FileManager::shutdown();
    exePath = hdDir() + "sub\\client.exe"; // an install path written with "\"
    FileManager::startup();
    // The program's file name is dropped from the install path and its backslash becomes the one
    // separator: "sub\client.exe" gives "sub/", then "sub/a.mul".
    EXPECT_EQ(std::string(CApp::get_HDpath("a.mul")), hdDir() + "sub/a.mul");
}

TEST_F(AppTest, PathsThatDoNotFitTheBufferAreRefused)
{
    // The name alone is as long as the buffer, so it cannot fit once a directory and the closing
    // zero are added.
    const std::string longName(CApp::kPathBufferSize, 'x');
    EXPECT_STREQ(CApp::get_HDpath(longName.c_str()), "");
    EXPECT_TRUE(reports.contains(KSReport::Error, "CApp::get_HDpath: path of"));
    EXPECT_STREQ(CApp::get_CDpath(longName.c_str()), "");
    // The buffer still serves the next call.
    EXPECT_EQ(std::string(CApp::get_CDpath("x.mul")), cdRoot() + "client/x.mul");
}

TEST_F(AppTest, CdPathWithoutACdInstallIsFatal)
{
    FileManager::shutdown();
    cdValue.reset();
    FileManager::startup();
    // The call ends the process, so it runs in a child whose error output is matched against this
    // text.
    EXPECT_DEATH(CApp::get_CDpath("x.mul"), "no code support for this hardware version");
}

TEST_F(AppTest, CharDataTakesTheFileAndTheSelectedSlot)
{
    kstest::CharDataWriter w;
    w.speech = {1, 2, 3, 4, 5};
    w.emote = {11, 12, 13, 14, 15};
    writeCharData("chardata.mul", w);
    // Slots count from zero: 2 selects the third hue of each list, 3 for speech and 13 for emotes.
    // Both full lists are loaded as well, as index 4 shows.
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
        // The value in emote0 is what index 1 of the emote hues must hold. Index 0 differs from it
        // only in the 14-byte case.
        uint16_t speech4, emote0;
    };
    // At two bytes a hue, 10 bytes hold the five speech hues and no emote hue. 7 bytes hold three
    // and a half, so the last speech hue stays 690. 14 bytes add the emote hues 11 and 12. Order
    // matters too: the 7-byte file follows one that set the last hue to 5, so 690 appears only if
    // loading first puts the defaults back.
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
    // A value that is not the default, so the test sees that loading restores 690 even when there
    // is no file to read.
    CApp::charSpeechHues[0] = 1;
    CApp::LoadCharData();
    EXPECT_EQ(CApp::charSpeechHues[0], 690);
    EXPECT_EQ(CApp::speechHue, 690);
    EXPECT_EQ(CApp::emoteHue, 549);
    EXPECT_TRUE(reports.saw(KSReport::Trace, "CApp::LoadCharData: cannot open file 'chardata.mul'.\n"));
}

TEST_F(AppTest, ASlotOutsideZeroToFourIsClamped)
{
    kstest::CharDataWriter w;
    w.speech = {1, 2, 3, 4, 5};
    writeCharData("chardata.mul", w);
    // 7 and 1000000 come down to slot 4, which holds hue 5, and -3 goes up to slot 0, which holds
    // hue 1.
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
    // The character's directory is made beforehand, so the save has a place to write to.
    std::filesystem::create_directories(tmp.path() / "hd/Desktop/acct/Shard/Bob");
    CApp::SaveCharData();
    ASSERT_TRUE(std::filesystem::exists(tmp.path() / "hd/Desktop/acct/Shard/Bob/chardata.mul"));
    EXPECT_FALSE(std::filesystem::exists(tmp.path() / "hd/chardata.mul"));
    // Loading restores the defaults before it reads, so 77 and 88 can only have come from the
    // saved file.
    CApp::LoadCharData();
    EXPECT_EQ(CApp::speechHue, 77);
    EXPECT_EQ(CApp::emoteHue, 88);

    // A shard name that would leave the directory is refused: the global file serves.
    kstest::CharDataWriter global;
    global.speech[0] = 5;
    writeCharData("chardata.mul", global);
    // As a path component ".." would climb out of the account's directory. Getting hue 5 shows
    // that the global file was read instead.
    chooseCharacter("acct", "..", "Bob");
    CApp::LoadCharData();
    EXPECT_EQ(CApp::speechHue, 5);
}

TEST_F(AppTest, StartupReadsTheConfigurationTheLoginListAndTheCharData)
{
    useSettings(true);
    // DefaultChar 1 selects the second speech hue, 2, so the check on speechHue also proves that
    // the configuration is read before the character data.
    writeConfig("ks.cfg", kstest::ConfigWriter().set("PlayerName", "Zed").set("DefaultChar", "1"));
    writeConfig("login.cfg", kstest::ConfigWriter().loginServer("10.0.0.1,2593"));
    kstest::CharDataWriter w;
    w.speech = {1, 2, 3, 4, 5};
    writeCharData("chardata.mul", w);
    // Starts at a value other than zero, so that the reset during startup can be seen.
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
    // A start that read the configuration again would put "Zed" back in place of "Other".
    CApp::startup();
    EXPECT_STREQ(CApp::playerName, "Other");
}

TEST_F(AppTest, StartupReadsTheNamedLoginServerFile)
{
    useSettings(true);
    writeConfig("ks.cfg", kstest::ConfigWriter().set("LoginServerFile", "shards.cfg"));
    writeConfig("shards.cfg", kstest::ConfigWriter().loginServer("10.0.0.2,2593"));
    // The usual file holds two servers and neither is the one in shards.cfg, so reading it instead
    // of the named file, or as well as it, would change the count.
    writeConfig("login.cfg", kstest::ConfigWriter().loginServer("10.0.0.1,2593").loginServer("10.0.0.3,2593"));
    CApp::startup();
    ASSERT_EQ(configSettings().loginServers.entries.size(), 1u);
    // The first number of the dotted address lands in the top byte: 10 is 0x0A, and the final 2 is
    // the lowest byte.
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
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the rest of the text free.
    EXPECT_EQ(boxes[0].text.rfind("Kestrava does not appear to be installed correctly on your system.\n\n", 0), 0u);
    CApp::shutdown(); // a stop without a start does nothing but log
    EXPECT_TRUE(reports.saw(KSReport::Message, "CApp::shutdown: begin.\n"));
}

TEST_F(AppTest, ShutdownFreesTheLoginLists)
{
    useSettings(true);
    CApp::startup();
    CApp::serverCount = 1;
    // The array and the name in it both come from calloc, so the code that releases them has to
    // use free. serverCount must agree with the number of names.
    CApp::serverNames = static_cast<char**>(std::calloc(1, sizeof(char*)));
    CApp::serverNames[0] = static_cast<char*>(std::calloc(4, 1));
    std::snprintf(CApp::characterNames[0], sizeof CApp::characterNames[0], "%s", "Bob");
    CApp::shutdown();
    EXPECT_FALSE(CApp::isStarted());
    EXPECT_EQ(CApp::serverCount, 0);
    EXPECT_EQ(CApp::serverNames, nullptr);
    EXPECT_EQ(CApp::characterNames[0][0], 0);
}

TEST_F(AppTest, ShutdownFreesTheWebPageHistory)
{
    useSettings(true);
    CApp::startup();
    WebPageGump::AddToHistory(u"http://example.test/a.htm");
    WebPageGump::AddToHistory(u"http://example.test/b.htm");
    // The position is 0 even after two additions. An empty history is marked by -1, which is what
    // shutdown has to leave.
    ASSERT_EQ(WebPageGump::historyPos, 0);
    CApp::shutdown();
    EXPECT_EQ(WebPageGump::historyPos, -1);
    EXPECT_EQ(WebPageGump::historyCount, 0);
    EXPECT_TRUE(WebPageGump::history[0].empty());
    EXPECT_TRUE(WebPageGump::history[1].empty());
}

// In a death test's child: the application object started on an empty
// install, so the allocation-failure handler and its reserve are in place.
void StartAppForOutOfMemory(const kstest::TempDir& dir)
{
    // With any earlier handler cleared, the one found later is the one that startup installed.
    std::set_new_handler(nullptr);
    CApp::resetForTesting();
    // The last part of ExePath counts as the program's file name, so "/x" makes the temporary
    // directory itself the install directory.
    const std::string settings = dir.write("settings", "ExePath=" + dir.path().string() + "/x\n");
    ::setenv("KS_SETTINGS_FILE", settings.c_str(), 1);
    // The reader keeps a reference to the caller's directory object, which must therefore outlive
    // every later read of an install value.
    FileManager::setInstallValueReader([&](const char*) -> std::optional<std::string> {
        return dir.path().string() + "/x";
    });
    CApp::startup();
}

// Head of a list that runs through the first word of each block taken. Since the pointer is
// volatile, the compiler must carry out each store to it and cannot drop the allocations as
// unused.
void* volatile g_leaked = nullptr;

// Takes every byte the allocator can still give, in ever smaller pieces
// (failures here reach no handler), then allocates through new.
[[noreturn]] void ExhaustMemory()
{
    // On Linux the first number in statm is the size of the process's address space in pages, the
    // same quantity that RLIMIT_AS bounds.
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    // Leaves 32 MiB above the present size, so memory runs out quickly. With 10000 pages of 4096
    // bytes the limit is 40960000 + 33554432 = 74514432 bytes.
    const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (32u << 20);
    struct rlimit rl = {limit, limit};
    // Without the limit the loop below could eat the machine's memory. Status 3 is not the
    // expected 1, so the test fails instead of passing by accident.
    if (pages <= 0 || ::setrlimit(RLIMIT_AS, &rl) != 0)
        std::exit(3);
    // Starts at 1 MiB and halves the size each time malloc fails, which uses up the smaller gaps
    // too. It stops at the size of a pointer, because each block must hold the link to the one
    // before.
    for (size_t size = size_t{1} << 20; size >= sizeof(void*); size /= 2)
        while (void* p = std::malloc(size)) {
            *static_cast<void**>(p) = g_leaked;
            g_leaked = p;
        }
    // Unlike malloc, new calls the installed handler when it fails, and that handler is expected
    // to end the process with status 1.
    g_leaked = new char[64];
    std::exit(4); // the allocation above cannot have succeeded
}

TEST(AppOutOfMemory, RunningOutShowsTheBoxWithTheReserveAndExitsWithOne)
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's allocator cannot run out under an address-space limit
    // without stalling in its own reports.
    GTEST_SKIP() << "memory cannot be exhausted under AddressSanitizer";
#endif
    EXPECT_EXIT(
        {
            // The box's own texts need memory: the released reserve provides it.
            os::SetMessageBoxHook([](const os::BoxRequest& r) {
                // These 38 characters are "There is not enough memory to continue". That is longer
                // than the common standard libraries store inside the string object, so the copy
                // needs the heap and works only if the reserve has been released.
                const std::string start = r.text.substr(0, 38);
                std::fprintf(stderr, "box[%s] %s\n", r.caption.c_str(), start.c_str());
                return r.defaultAnswer;
            });
            kstest::TempDir dir;
            StartAppForOutOfMemory(dir);
            ExhaustMemory();
        },
        ::testing::ExitedWithCode(1), "box\\[Out of memory\\] There is not enough memory to continue");
}

TEST(AppOutOfMemory, AFailureInsideTheHandlerEndsAtOnceWithAPlainLine)
{
    // The handler is called directly, without using up memory, so this test also runs under
    // AddressSanitizer. The pattern is anchored at both ends: a second box or any other output
    // would fail it.
    EXPECT_EXIT(
        {
            os::SetMessageBoxHook([](const os::BoxRequest& r) {
                // Numbers the boxes, so that one opened by the nested call would show up as "box
                // 2".
                static int shown = 0;
                std::fprintf(stderr, "box %d [%s]\n", ++shown, r.caption.c_str());
                CApp::OutOfMemory(); // as an allocation failing inside the box would
                return r.defaultAnswer;
            });
            kstest::TempDir dir;
            StartAppForOutOfMemory(dir);
            std::get_new_handler()();
        },
        ::testing::ExitedWithCode(1),
        "^box 1 \\[Out of memory\\]\nOut of memory: There is not enough memory to continue execution.\n$");
}

// Packets the application object sends, read from an unconnected current
// connection's send buffer.
class AppPacketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kstest::ResetNetworkGlobals();
        CApp::resetForTesting();
        sock = new CClientSock();
        CApp::pClientSock = sock;
        CApp::inGame = 1;
    }
    void TearDown() override
    {
        // Deleting the player also clears CApp::pPlayer, and deleting null does nothing, so this
        // suits tests with and without a player.
        delete CApp::pPlayer;
        CApp::inGame = 0;
        kstest::ResetNetworkGlobals();
        CApp::resetForTesting();
    }
    // Empties the buffer as it reads, so each call returns only the bytes queued since the last
    // one.
    std::vector<uint8_t> sent()
    {
        std::vector<uint8_t> out(sock->m_sendBuf, sock->m_sendBuf + sock->m_sendCount);
        sock->m_sendCount = 0;
        return out;
    }
    // The text of a single 0x12 packet (after the type byte), or "" when none.
    std::string sentCommand(int* type)
    {
        std::vector<uint8_t> p = sent();
        // The layout is 0x12, a two-byte length with the high byte first that counts the whole
        // packet, the command type, then the text and a zero. "tele 100 200 -5" has 15 characters,
        // so its length is 20. A malformed packet, or two packets together, also gives "" and
        // leaves type untouched.
        if (p.size() < 5 || p[0] != 0x12 || static_cast<size_t>(p[1] << 8 | p[2]) != p.size() || p.back() != 0)
            return "";
        *type = p[3];
        return std::string(p.begin() + 4, p.end() - 1);
    }

    CClientSock* sock = nullptr;
};

TEST_F(AppPacketTest, WarModeToggleRequestsWarAndTheAnswerClearsThePendingRequest)
{
    CApp::LoadPlayerFile();
    ASSERT_NE(CApp::pPlayer, nullptr);
    CApp::fightingStyle = 4;
    CApp::fightingValue1 = 7;
    // -1 asks for the opposite of the present mode. The player is at peace, so the request is for
    // 1, and it stays pending until the server answers.
    CApp::RequestWarMode(-1);
    EXPECT_EQ(CApp::pendingWarMode, 1);
    // After 0x72 come the requested mode, fightingStyle, fightingValue1 and a zero.
    EXPECT_EQ(sent(), (std::vector<uint8_t>{0x72, 1, 4, 7, 0}));

    CApp::SetWarMode(1);
    EXPECT_EQ(CApp::pendingWarMode, -1);
    EXPECT_TRUE(CApp::IsPlayerInWarMode());
    CApp::RequestWarMode(-1);
    EXPECT_EQ(sent(), (std::vector<uint8_t>{0x72, 0, 4, 7, 0}));
    CApp::SetWarMode(1); // not the answer awaited: the request stays pending
    EXPECT_EQ(CApp::pendingWarMode, 0);
}

TEST_F(AppPacketTest, AGhostLeavesTheDeathScreenBeforeTheWarModeRequest)
{
    CApp::LoadPlayerFile();
    CApp::pPlayer->ghost = true;
    CApp::RequestWarMode(1);
    // The 0x2C packet must come first in the buffer. Style 4 and value 0 are not set by this test
    // but are left by the setup.
    EXPECT_EQ(sent(), (std::vector<uint8_t>{0x2C, 0, 0x72, 1, 4, 0, 0}));
}

TEST_F(AppPacketTest, ThePlayerObjectClearsItsPointerWhenDeleted)
{
    // Set before the player is made, because the new object takes its serial from here.
    CApp::playerSerial = 0x1234;
    CApp::LoadPlayerFile();
    ASSERT_NE(CApp::pPlayer, nullptr);
    EXPECT_EQ(CApp::pPlayer->serial, 0x1234u);
    EXPECT_TRUE(KS_VALID_POINTER(CApp::pPlayer));
    delete CApp::pPlayer;
    EXPECT_EQ(CApp::pPlayer, nullptr);
}

TEST_F(AppPacketTest, TargetedCommandsSendTheirTextsByKind)
{
    CMobile mobile(0x0BCD);
    CDynamicObj item(1);
    item.SetSerial(0x40000010);
    item.SetLocation(100, 200, -5);
    struct Case {
        const char* name;
        // Kind 0 sends at once, kind 1 adds the target's location, and kind 2 adds a mobile's
        // serial in decimal, so 0x0BCD becomes 3021. A number other than 0 replaces the name and
        // changes the type from 39 to 47.
        int kind, number;
        CObj* target;
        int type;
        std::string text; // "" sends nothing
    };
    const Case cases[] = {
        {"scroll", 0, 77, nullptr, 47, "77"},
        {"where", 0, 0, nullptr, 39, "where"},
        {"tele", 1, 0, &item, 39, "tele 100 200 -5"},
        {"tele", 1, 5, &item, 47, "5 100 200 -5"},
        {"tele", 1, 5, nullptr, 0, ""},
        {"kill", 2, 0, &mobile, 39, "kill 3021"},
        {"kill", 2, 9, &mobile, 47, "9 3021"},
        {"kill", 2, 9, &item, 0, ""},
        {"kill", 2, 9, nullptr, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " kind " + std::to_string(c.kind));
        CApp::StartTargetedCommand(c.name, c.kind, c.number);
        // Kinds that need a target only raise the cursor and store the callback. Nothing may be
        // sent until a target is picked, which the direct call to the callback plays out.
        if (c.kind != 0) {
            EXPECT_EQ(CApp::targetCursorUp, 1);
            EXPECT_EQ(MouseManager::GetCursorKind(), 19);
            ASSERT_EQ(CApp::targetCallback, &CApp::SendTargetedCommand);
            EXPECT_EQ(sock->m_sendCount, 0);
            CApp::targetCallback(c.target);
        }
        int type = -1;
        EXPECT_EQ(sentCommand(&type), c.text);
        if (!c.text.empty()) {
            EXPECT_EQ(type, c.type);
        }
        // The cursor comes down in each case, even when a null or unsuitable target means that
        // nothing is sent.
        EXPECT_EQ(CApp::targetCursorUp, 0);
        EXPECT_EQ(MouseManager::GetCursorKind(), 17);
    }
}

TEST_F(AppPacketTest, TheSpellbookIsTextCommandSixtySeven)
{
    CApp::OpenSpellbook();
    // An empty text still has its closing zero, which gives the smallest packet of this kind, 5
    // bytes.
    EXPECT_EQ(sent(), (std::vector<uint8_t>{0x12, 0, 5, 67, 0}));
}

TEST_F(AppPacketTest, ResetWorldClearsMapSeasonAndLights)
{
    CApp::LoadPlayerFile();
    // Each value is set to something other than what the reset must leave, so a field it skipped
    // would show. The season goes back to 1, not 0.
    CApp::mapNumber = 2;
    Season::current = 3;
    lightLevelGlobal = 9;
    lightLevelPersonal = 4;
    CApp::pPlayer->personalLight = 5;
    NewStaticObj(3)->AddToWorld(10, 12, 0);
    CApp::pPlayer->AddToWorld(10, 11, 0);
    DrawManager::ringStart = 4321;
    DrawManager::scrollX = 3;
    CApp::ResetWorld();
    EXPECT_EQ(WorldListHead(), nullptr);
    ASSERT_NE(CApp::pPlayer, nullptr); // the player stays, out of the world
    EXPECT_FALSE(CApp::pPlayer->inWorld);
    EXPECT_EQ(DrawManager::ringStart, 0);
    EXPECT_EQ(DrawManager::scrollX, 0);
    EXPECT_EQ(CApp::mapNumber, 0);
    EXPECT_EQ(Season::current, 1);
    EXPECT_EQ(lightLevelGlobal, 0);
    EXPECT_EQ(lightLevelPersonal, 0);
    EXPECT_EQ(CApp::pPlayer->personalLight, 0);
}

TEST(AppBackBuffer, ClearGameAreaZeroesTheGameplayRectangleOnly)
{
    // The screen is wider than the 640-pixel gameplay window, so clearing has to step 800 pixels
    // from row to row while it zeroes only 640.
    CApp::screenWidth = 800;
    CApp::screenHeight = 600;
    CreateBackBuffer();
    uint16_t* p = BackBufferPixels();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(BackBufferPixelCount(), 800u * 600u);
    std::fill(p, p + BackBufferPixelCount(), uint16_t{0x1234});
    CApp::ClearGameArea(); // the gameplay window is 640 x 480
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[639], 0);
    EXPECT_EQ(p[640], 0x1234);
    // Index 479 * 800 + 639 = 383839 is the last pixel of the window. Index 480 * 800 = 384000
    // begins the first row below it, which must keep its fill.
    EXPECT_EQ(p[479 * 800 + 639], 0);
    EXPECT_EQ(p[480 * 800], 0x1234);
    CApp::ClearBackBuffer();
    EXPECT_EQ(p[800 * 600 - 1], 0);
    DeleteBackBuffer();
    CApp::ClearGameArea(); // without a buffer: nothing
    // These sizes are static and no fixture resets them here, so they are put back by hand for the
    // tests that follow.
    CApp::screenWidth = 640;
    CApp::screenHeight = 480;
}

TEST(AppRandom, ReachesEveryValueBelowTheBoundAndNoOther)
{
    for (int n : {1, 2, 7}) {
        std::vector<int> seen(static_cast<size_t>(n), 0);
        // With an even spread, the chance that 500 draws below 7 miss a given value is (6/7)^500,
        // far under one in 10^30, so the check does not fail by bad luck.
        for (int i = 0; i < 500; ++i) {
            const int r = GetRandom(n);
            // These must stop the test on failure, since r is used as an index into seen just
            // below.
            ASSERT_GE(r, 0);
            ASSERT_LT(r, n);
            ++seen[static_cast<size_t>(r)];
        }
        for (int v = 0; v < n; ++v)
            EXPECT_GT(seen[static_cast<size_t>(v)], 0) << v << " of " << n;
    }
    // A bound of zero or less leaves no valid range, and the answer is 0.
    EXPECT_EQ(GetRandom(0), 0);
    EXPECT_EQ(GetRandom(-5), 0);
}

} // namespace
