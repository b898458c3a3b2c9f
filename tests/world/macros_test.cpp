/*
 * Drives macros from text to network bytes: step lines are parsed and formatted, a macro file is
 * written, loaded, saved and reloaded, and playback is advanced one tick at a time. Playback is
 * observed through the send buffer of a socket that the fixture hangs on the application's global
 * pointer. Loading depends on a key name file, so the fixture writes that before any test writes
 * its macros. A run then goes load, StartMacro, and repeated UpdateMacro calls until the playing
 * flag drops. Macro list, socket pointer, cursor flag and links are global, so they are reset
 * around each test.
 */
#include "platform/install_fixture.h"

#include "net/clientsock.h"
#include "support/macros_writer.h"
#include "world/app.h"
#include "world/macros.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class MacroTest : public kstest::ConfigFileTest {
protected:
    void SetUp() override
    {
        ConfigFileTest::SetUp();
        CApp::FreeMacros();
        std::vector<std::string> names;
        for (int i = 0; i < kMacroKeyNameCount; ++i)
            names.push_back(MacroKeyNameForScanCode(i));
        // Key names in a macro file are resolved through this file during loading; without it
        // LoadMacros yields no macros.
        writeHd("keynames.txt", kstest::KeyNamesText(names));
        sock = new CClientSock();
        CApp::pClientSock = sock;
        CApp::inGame = 1;
        CApp::targetCursorUp = 0;
        configSettings().spamLimit = 30;
        CApp::speechBudget = 0;
    }
    void TearDown() override
    {
        CApp::FreeMacros();
        // The global pointer is cleared before the delete so that it never refers to a freed
        // socket.
        CApp::pClientSock = nullptr;
        delete sock;
        CApp::inGame = 0;
        CApp::targetCursorUp = 0;
        macroArmLockout = 0;
        // Links outlive the fixture, and a test may install one that writes to its own local
        // variable, so empty links replace them here.
        SetMacroLinks({});
        ConfigFileTest::TearDown();
    }
    void load(const std::vector<kstest::MacroText>& macros)
    {
        writeHd("macros.txt", kstest::MacrosText(macros));
        CApp::LoadMacros();
    }
    // Copies what has been queued since m_sendCount was last zero; tests set it to 0 to look at
    // the next ticks alone.
    std::vector<uint8_t> sent() const { return {sock->m_sendBuf, sock->m_sendBuf + sock->m_sendCount}; }
    // Ticks until the macro stops (at most limit).
    int ticksToFinish(int limit = 200)
    {
        // A macro that never stops returns the limit, so it fails the caller's comparison instead
        // of hanging the test.
        int n = 0;
        while (macroPlayback().playing && n < limit) {
            CApp::UpdateMacro();
            ++n;
        }
        return n;
    }

    CClientSock* sock = nullptr;
};

TEST_F(MacroTest, StepLinesParseAndFormat)
{
    // A null text leaves the step's text unchecked. Formatting gives the normal form, not the
    // input: runs of spaces shrink to one, a missing hand becomes RightHand (number 2), and an
    // unknown or empty line becomes "NULL " with its trailing space.
    const struct {
        const char* line;
        int kind;
        int number;
        const char* text;
        const char* formatted;
    } cases[] = {
        {"Say   hello   world", 1, 0, "hello world", "Say hello world"},
        {"Walk SW", 5, 6, nullptr, "Walk SW"},
        {"Open Configuration", 8, 0, nullptr, "Open Configuration"},
        {"Close Mail", 9, 9, nullptr, "Close Mail"},
        {"Arm/Disarm lefthand", 24, 1, nullptr, "Arm/Disarm LeftHand"},
        {"Arm/Disarm", 24, 2, nullptr, "Arm/Disarm RightHand"},
        {"Delay 3", 28, 0, "3", "Delay 3"},
        {"Jump around", 0, 0, nullptr, "NULL "},
        {"", 0, 0, nullptr, "NULL "},
        {"WresStun", 36, 0, nullptr, "WresStun "},
    };
    for (const auto& c : cases) {
        MacroStep step;
        ParseMacroStep(c.line, step);
        EXPECT_EQ(step.action, c.kind) << c.line;
        EXPECT_EQ(step.number, c.number) << c.line;
        if (c.text) {
            EXPECT_STREQ(step.text, c.text) << c.line;
        }
        std::string out;
        FormatMacroStep(step, out);
        EXPECT_EQ(out, c.formatted) << c.line;
        FreeMacroStep(step);
    }
    MacroStep longText;
    // An overlong text makes the parse return false, yet the step still holds the first 127
    // characters and has to be freed.
    EXPECT_FALSE(ParseMacroStep(("Say " + std::string(200, 'x')).c_str(), longText));
    EXPECT_EQ(std::string(longText.text).size(), 127u);
    FreeMacroStep(longText);
}

TEST_F(MacroTest, TheMacroFileLoadsAndSavesTheSameMacros)
{
    std::vector<std::string> eleven(11, "Bow");
    load({
        {"F1", 0, 1, 0, {"Say   hello   world", "Walk N", "Jump"}},
        {"Nope", 0, 0, 0, {"Say lost"}}, // no such key: skipped with its steps
        {"Num 1", 1, 0, 0, {"Open Configuration"}},
        {"Q", 0, 0, 1, eleven},
    });
    ASSERT_EQ(CApp::macroCount, 3);
    MacroRecord* f1 = CApp::macroList;
    EXPECT_EQ(f1->virtualKey, 0x70);
    // The scan code sits from bit 16 up, as in a Windows key message: 59 becomes 0x3B0000.
    EXPECT_EQ(f1->scanCode, 59 << 16);
    EXPECT_EQ(f1->alt, 1);
    EXPECT_EQ(f1->ctrl, 0);
    ASSERT_EQ(f1->stepCount, 3);
    EXPECT_STREQ(f1->steps[0].text, "hello world");
    EXPECT_EQ(f1->steps[2].action, 0);
    MacroRecord* num1 = f1->next;
    EXPECT_EQ(num1->virtualKey, 0x61);
    EXPECT_EQ(num1->ctrl, 1);
    EXPECT_EQ(num1->next->stepCount, 10); // the eleventh step does not fit

    CApp::SaveMacros();
    const std::string saved = kstest::ReadText(hdFile("macros.txt"));
    // The unknown step "Jump" keeps its place as "NULL ", so the steps after such a line would not
    // shift.
    EXPECT_EQ(saved.substr(0, saved.find("Num 1")), "F1 0 1 0\nSay hello world\nWalk N\nNULL \n########\n");
    FileManager::shutdown();
    FileManager::startup();
    CApp::LoadMacros();
    ASSERT_EQ(CApp::macroCount, 3);
    CApp::SaveMacros();
    FileManager::shutdown();
    // The comparison is with the first save, because loading has already normalised the original
    // text.
    EXPECT_EQ(kstest::ReadText(hdFile("macros.txt")), saved);
}

TEST_F(MacroTest, WithoutKeyNamesNoMacroLoads)
{
    std::filesystem::remove(hdFile("keynames.txt"));
    load({{"F1", 0, 0, 0, {"Bow"}}});
    EXPECT_EQ(CApp::macroCount, 0);
}

TEST_F(MacroTest, AKeyRunsItsMacroOneStepATick)
{
    load({{"F2", 0, 0, 0, {"Say hi there", "Jump", "Emote waves"}}});
    const int position = FindMacroForKey(CApp::macroList, 0x71, false, false, false);
    ASSERT_EQ(position, 0);
    // Modifiers must match exactly: a macro stored without them is not found while one is held.
    EXPECT_EQ(FindMacroForKey(CApp::macroList, 0x71, true, false, false), -1);
    CApp::StartMacro(position);
    CApp::UpdateMacro();
    const std::vector<uint8_t> say = sent();
    ASSERT_GE(say.size(), 3u);
    EXPECT_EQ(say[0], 0x03);
    // The text lies between eight leading bytes and one trailing byte, so "hi there" makes 17
    // bytes in all.
    EXPECT_EQ(std::string(say.begin() + 8, say.end() - 1), "hi there");
    sock->m_sendCount = 0;
    CApp::UpdateMacro(); // the unknown action does nothing
    EXPECT_TRUE(sent().empty());
    CApp::UpdateMacro();
    ASSERT_FALSE(sent().empty());
    EXPECT_EQ(sent()[3], 2); // the emote
    EXPECT_FALSE(macroPlayback().playing);
}

TEST_F(MacroTest, ADelayOfNLetsNPlusOneTicksPass)
{
    for (int n : {0, 3}) {
        CApp::FreeMacros();
        load({{"F3", 0, 0, 0, {"Delay " + std::to_string(n), "Bow"}}});
        CApp::StartMacro(0);
        CApp::UpdateMacro(); // the Delay step
        int waited = 0;
        // The Delay step's own tick is not counted. For n = 3, four ticks pass silently and the
        // fifth sends the Bow, giving 5; the cap of 20 ends a delay that never expires.
        while (sock->m_sendCount == 0 && waited < 20) {
            CApp::UpdateMacro();
            ++waited;
        }
        EXPECT_EQ(waited, n + 2) << n; // n + 1 ticks of waiting, then the Bow
        sock->m_sendCount = 0;
    }
}

TEST_F(MacroTest, ALastTargetWithoutACursorIsRetriedThenStops)
{
    int answers = 0;
    // A lambda without captures cannot reach the local count, but it can use a static pointer,
    // which is set afresh on each run.
    static int* counter;
    counter = &answers;
    MacroLinks links;
    links.answerTargetWithLast = [] { ++*counter; };
    SetMacroLinks(links);
    load({{"F4", 0, 0, 0, {"LastTarget"}}});
    CApp::StartMacro(0);
    // With no cursor the single step is tried over eleven ticks, then the macro gives up without
    // calling the link.
    EXPECT_EQ(ticksToFinish(), 11);
    EXPECT_EQ(answers, 0);

    CApp::StartMacro(0);
    CApp::UpdateMacro();
    CApp::targetCursorUp = 1;
    CApp::UpdateMacro();
    EXPECT_EQ(answers, 1);
    EXPECT_FALSE(macroPlayback().playing);
}

TEST_F(MacroTest, WaitingForATargetEndsWithACursorOrTheKey)
{
    load({{"F5", 0, 0, 0, {"WaitForTarg", "Bow"}}});
    CApp::StartMacro(0);
    CApp::UpdateMacro();
    for (int i = 0; i < 5; ++i)
        CApp::UpdateMacro();
    EXPECT_EQ(sock->m_sendCount, 0);
    CApp::StartMacro(0); // the key again ends the wait, not restarting
    // A restart would spend this tick on WaitForTarg and send nothing; bytes here show that
    // playback went straight on to the Bow.
    CApp::UpdateMacro();
    EXPECT_GT(sock->m_sendCount, 0);
    EXPECT_FALSE(macroPlayback().playing);

    sock->m_sendCount = 0;
    CApp::StartMacro(0);
    CApp::UpdateMacro();
    CApp::targetCursorUp = 1;
    CApp::UpdateMacro(); // the cursor ends the wait
    // A cursor costs one tick to end the wait, so the Bow needs this second one.
    CApp::UpdateMacro();
    EXPECT_GT(sock->m_sendCount, 0);
}

TEST_F(MacroTest, GameActionsWaitForTheWorld)
{
    CApp::inGame = 0;
    load({{"F6", 0, 0, 0, {"Say hi", "Bow", "WresDisarm"}}});
    CApp::StartMacro(0);
    ticksToFinish();
    const std::vector<uint8_t> bytes = sent();
    ASSERT_EQ(bytes.size(), 5u); // only the wrestling request
    // Bytes 1 and 2 hold the packet's whole length, 5, high byte first.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0xBF, 0, 5, 0, 9}));
}

} // namespace
