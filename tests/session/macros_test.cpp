/*
 * Checks keyboard macros from their text in macros.txt to the bytes they send. LoadMacros turns
 * the file into a list of records, StartMacro picks one by its position, and UpdateMacro plays it
 * tick by tick. What the steps send gathers in the socket's send buffer, where the tests read it
 * and compare it with expected packets. Three fixtures build on each other: MacroTest has bare
 * macros with links a test may supply, WiredMacroTest adds the wired program, and
 * WiredMacroWorldTest adds a player, a backpack and two mobiles. Nearly all of this state is
 * static, so the fixtures undo in TearDown what a test leaves behind.
 */
#include "core/install_fixture.h"

#include "gumps/gump.h"
#include "gumps/gumpmgr.h"
#include "wire/clientsock.h"
#include "wire/receive.h"
#include "net/target.h"
#include "render/land.h"
#include "support/macros_writer.h"
#include "support/report_capture.h"
#include "core/unavailable.h"
#include "support/server_packet.h"
#include "support/world_fixture.h"
#include "render/drawmgr.h"
#include "world/map.h"
#include "world/objmgr.h"
#include "support/wired_program.h"
#include "support/scoped_env.h"
#include "windows/skills.h"
#include "windows/targetbar.h"
#include "net/objpackets.h"
#include "world/obj_mem.h"
#include "core/app.h"
#include "session/macros.h"
#include "world/objects.h"

#include "world/skills.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

class MacroTest : public kstest::ConfigFileTest {
protected:
    void SetUp() override
    {
        ConfigFileTest::SetUp();
        CApp::FreeMacros();
        // Needed by each test that loads macros: a macro whose key is not named in this file is
        // skipped.
        writeHd("keynames.txt", kstest::ClientKeyNamesText());
        sock = new CClientSock();
        // CApp only borrows the socket. The fixture owns it, and TearDown clears this pointer
        // before the delete.
        CApp::pClientSock = sock;
        CApp::inGame = 1;
        CApp::targetCursorUp = 0;
        configSettings().spamLimit = 30;
        CApp::speechBudget = 0;
    }
    void TearDown() override
    {
        CApp::FreeMacros();
        CApp::pClientSock = nullptr;
        delete sock;
        CApp::inGame = 0;
        CApp::targetCursorUp = 0;
        macroArmLockout = 0;
        // Links set by a test may reach its local variables, so none may stay behind to be called
        // later.
        SetMacroLinks({});
        ResetTargetStateForTesting();
        CApp::ClearTargetCursor();
        CApp::targetCallback = nullptr;
        CApp::targetKind = 0;
        CApp::targetCursorId = 0;
        SetSkillGumpRequested(false);
        // The loop ends only because deleting a window takes it off the list and moves the head
        // on.
        while (CGumpManager::gumpList)
            delete CGumpManager::gumpList;
        ConfigFileTest::TearDown();
    }
    // Macros take the way a player's own do, through the file and LoadMacros, so their step lines
    // are parsed too. Their order here gives the positions StartMacro expects, less the macros
    // that are skipped.
    void load(const std::vector<kstest::MacroText>& macros)
    {
        writeHd("macros.txt", kstest::MacrosText(macros));
        CApp::LoadMacros();
    }
    // Copies the bytes sent so far and leaves the buffer as it is; takeSent() also empties it.
    std::vector<uint8_t> sent() const { return {sock->m_sendBuf, sock->m_sendBuf + sock->m_sendCount}; }
    // Ticks until the macro stops (at most limit).
    int ticksToFinish(int limit = 200)
    {
        int n = 0;
        // The limit keeps a macro that waits forever from hanging the test; the result then equals
        // limit.
        while (macroPlayback().playing && n < limit) {
            CApp::UpdateMacro();
            ++n;
        }
        return n;
    }

    // The server asks for a target (0x6C).
    void arm(uint32_t cursorId, uint8_t kind)
    {
        kstest::ServerPacket p(0x6C);
        p.u8(0).u32(cursorId).u8(kind).u32(0).u16(0).u16(0).u16(0).u16(0);
        ReceivedPacket r = p.received();
        // Goes through the real packet handler, so that the cursor flag, its id, its kind and the
        // callback are set together as in play.
        HandleTargetCursorPacket(r);
    }
    std::vector<uint8_t> takeSent()
    {
        std::vector<uint8_t> out = sent();
        // Emptied only after the copy, so that the next call returns just what was sent in
        // between.
        sock->m_sendCount = 0;
        return out;
    }
    // Builds the expected answer to a cursor, in the same field order as the request in arm():
    // type, cursor id, kind, serial, place and art.
    static std::vector<uint8_t> reply(uint8_t type, uint32_t cursor, uint8_t kind, uint32_t serial, uint16_t x,
                                      uint16_t y, uint16_t z, uint16_t art)
    {
        kstest::ServerPacket p(0x6C);
        p.u8(type).u32(cursor).u8(kind).u32(serial).u16(x).u16(y).u16(z).u16(art);
        return p.bytes();
    }

    CClientSock* sock = nullptr;
};

// The step lines of a wired program, where no spell table is built yet.
class WiredMacroTest : public MacroTest {
protected:
    void SetUp() override
    {
        MacroTest::SetUp();
        wired.emplace();
        // The wired program finds its install through the settings store.
        const std::string settings = tmp.write("settings", "ExePath=" + hdDir() + "client\n");
        settingsFile.Set(settings);
        // The file manager is restarted once the settings name the install, so that it finds its
        // files there.
        FileManager::shutdown();
        FileManager::startup();
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp: the wired program goes while the socket and
        // the files under it still exist.
        wired.reset();
        MacroTest::TearDown();
    }
    kstest::ScopedEnv settingsFile{"KS_SETTINGS_FILE"};
    std::optional<kstest::WiredProgram> wired;
};

TEST_F(MacroTest, StepLinesParseAndFormat)
{
    // Runs of spaces shrink to one, argument names match in any case, and a hand left out becomes
    // 2, RightHand. An unknown or empty line gives action 0, which is written as NULL. In the last
    // two columns, a null text is not checked, and an action without an argument keeps the space
    // after its name.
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
    // Too long a text returns false but still leaves a usable step, cut to 127 characters, which
    // has to be freed like the others.
    EXPECT_FALSE(ParseMacroStep(("Say " + std::string(200, 'x')).c_str(), longText));
    EXPECT_EQ(std::string(longText.text).size(), 127u);
    FreeMacroStep(longText);
}

TEST_F(MacroTest, TheMacroFileLoadsAndSavesTheSameMacros)
{
    std::vector<std::string> eleven(11, "Bow");
    // After the key name come the modifiers, ctrl first and then alt, as the checks on F1 and Num
    // 1 show.
    load({
        {"F1", 0, 1, 0, {"Say   hello   world", "Walk N", "Jump"}},
        {"Nope", 0, 0, 0, {"Say lost"}}, // no such key: skipped with its steps
        {"Num 1", 1, 0, 0, {"Open Configuration"}},
        {"Q", 0, 0, 1, eleven},
    });
    // Four macros are written and three load; those after the unknown key must still be read
    // correctly.
    ASSERT_EQ(CApp::macroCount, 3);
    MacroRecord* f1 = CApp::macroList;
    EXPECT_EQ(f1->virtualKey, 0x70);
    // 0x70 is the Windows virtual key of F1 and 59 its scan code, held from bit 16 up as in a key
    // message.
    EXPECT_EQ(f1->scanCode, 59 << 16);
    EXPECT_EQ(f1->alt, 1);
    EXPECT_EQ(f1->ctrl, 0);
    ASSERT_EQ(f1->stepCount, 3);
    EXPECT_STREQ(f1->steps[0].text, "hello world");
    // The unknown Jump keeps its place as a step that does nothing, so the steps around it do not
    // shift.
    EXPECT_EQ(f1->steps[2].action, 0);
    MacroRecord* num1 = f1->next;
    EXPECT_EQ(num1->virtualKey, 0x61);
    EXPECT_EQ(num1->ctrl, 1);
    EXPECT_EQ(num1->next->stepCount, 10); // the eleventh step does not fit

    CApp::SaveMacros();
    const std::string saved = kstest::ReadText(hdFile("macros.txt"));
    // Saving writes the parsed form: the spaces have shrunk, Jump has become NULL, and a line of
    // eight # ends the macro.
    EXPECT_EQ(saved.substr(0, saved.find("Num 1")), "F1 0 1 0\nSay hello world\nWalk N\nNULL \n########\n");
    FileManager::shutdown();
    FileManager::startup();
    CApp::LoadMacros();
    ASSERT_EQ(CApp::macroCount, 3);
    // The first save changed the text, but its result must be stable: loading it and saving again
    // gives the same bytes.
    CApp::SaveMacros();
    FileManager::shutdown();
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
    // The modifiers have to match exactly: F2 with the first one held is not the macro stored
    // without any, and -1 means none was found.
    EXPECT_EQ(FindMacroForKey(CApp::macroList, 0x71, true, false, false), -1);
    CApp::StartMacro(position);
    CApp::UpdateMacro();
    const std::vector<uint8_t> say = sent();
    ASSERT_GE(say.size(), 3u);
    EXPECT_EQ(say[0], 0x03);
    // Eight header bytes come before the text and a zero byte after it. Byte 3 of the header is
    // the kind of speech, checked below for the emote.
    EXPECT_EQ(std::string(say.begin() + 8, say.end() - 1), "hi there");
    sock->m_sendCount = 0;
    CApp::UpdateMacro(); // the unknown action does nothing
    EXPECT_TRUE(sent().empty());
    CApp::UpdateMacro();
    ASSERT_FALSE(sent().empty());
    EXPECT_EQ(sent()[3], 2); // the emote
    // Playback ends in the same tick as the last step, without an extra empty tick.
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
        // With Delay 3, four ticks pass without a send and the fifth sends the Bow, so waited is
        // 5; with Delay 0 it is 2. The 20 only stops a macro that never sends.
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
    // The link lambda captures nothing, so it reaches the local counter through a static pointer.
    static int* counter;
    counter = &answers;
    MacroLinks links;
    links.answerTargetWithLast = [] {
        ++*counter;
        return true;
    };
    SetMacroLinks(links);
    load({{"F4", 0, 0, 0, {"LastTarget"}}});
    CApp::StartMacro(0);
    // With no cursor up the step is kept for 11 ticks and then given up, and the link is not asked
    // even once.
    EXPECT_EQ(ticksToFinish(), 11);
    EXPECT_EQ(answers, 0);

    CApp::StartMacro(0);
    // One tick passes without a cursor, so the answer below comes from a retry and not from the
    // first try.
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
    // Without a cursor the wait holds back the Bow however many ticks go by.
    for (int i = 0; i < 5; ++i)
        CApp::UpdateMacro();
    EXPECT_EQ(sock->m_sendCount, 0);
    CApp::StartMacro(0); // the key again ends the wait, not restarting
    CApp::UpdateMacro();
    EXPECT_GT(sock->m_sendCount, 0);
    EXPECT_FALSE(macroPlayback().playing);

    sock->m_sendCount = 0;
    CApp::StartMacro(0);
    CApp::UpdateMacro();
    CApp::targetCursorUp = 1;
    CApp::UpdateMacro(); // the cursor ends the wait
    CApp::UpdateMacro();
    EXPECT_GT(sock->m_sendCount, 0);
}

TEST_F(WiredMacroTest, GameActionsWaitForTheWorld)
{
    CApp::inGame = 0;
    load({{"F6", 0, 0, 0, {"Say hi", "Bow", "WresDisarm"}}});
    CApp::StartMacro(0);
    ticksToFinish();
    const std::vector<uint8_t> bytes = sent();
    ASSERT_EQ(bytes.size(), 5u); // only the wrestling request
    // The 5 in the third byte is the length of the whole packet. The speech and the Bow sent
    // nothing because inGame is 0, while the wrestling request does not depend on it.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0xBF, 0, 5, 0, 9}));
}

TEST_F(MacroTest, StepsAboveTheMacrosReportOnceWhileUnwired)
{
    // Which names have been reported is remembered beyond a test, so it is cleared before, to
    // count from none, and after, to hide nothing from later tests.
    ResetUnavailableReports();
    kstest::ReportCapture reports;
    load({{"F6", 0, 0, 0, {"WresDisarm", "WresStun", "Paste", "WresDisarm"}}});
    CApp::StartMacro(0);
    ticksToFinish();
    EXPECT_TRUE(sent().empty());
    // Two WresDisarm steps ran, but the missing action is reported only the first time.
    EXPECT_EQ(reports.count("The wrestling disarm request"), 1);
    EXPECT_EQ(reports.count("The wrestling stun request"), 1);
    EXPECT_EQ(reports.count("The paste macro"), 1);
    ResetUnavailableReports();
}

TEST_F(WiredMacroTest, LastTargetAnswersWithTheKindOfTheLastTarget)
{
    load({{"F7", 0, 0, 0, {"LastTarget"}}});

    // The player clicks the ground; the next cursor gets the same place.
    arm(5, 1);
    CMapTile land;
    land.Init(3, 40, 41, 7);
    SendTargetObject(&land); // what a click on the land tile does
    // Throws away the click's own answer, so that the next call returns only what the macro sends.
    takeSent();
    arm(6, 1);
    CApp::StartMacro(0);
    CApp::UpdateMacro();
    // The answer carries the id of the new cursor, 6, with the place of the old click.
    EXPECT_EQ(takeSent(), reply(1, 6, 1, 0, 40, 41, 7, 0));
    EXPECT_EQ(CApp::targetCursorUp, 0);
    EXPECT_EQ(CApp::targetKind, 0);
    EXPECT_FALSE(macroPlayback().playing);

    // A static: its place and its art.
    arm(7, 2);
    CObj rock(1234);
    rock.SetLocation(30, 31, -4);
    CApp::targetCallback(&rock);
    takeSent();
    arm(8, 2);
    CApp::StartMacro(0);
    CApp::UpdateMacro();
    // The height -4 goes out as an unsigned 16-bit value, 0x10000 - 4 = 0xFFFC, and a static adds
    // its art, 1234.
    EXPECT_EQ(takeSent(), reply(1, 8, 2, 0, 30, 31, 0xFFFC, 1234));

    // An object the client no longer holds still answers by its serial.
    lastTargetKind = 1;
    lastTargetSerial = 0x4321;
    // Cursor kind 0 asks for an object, so the answer holds the serial and leaves the place at
    // zero.
    arm(9, 0);
    CApp::StartMacro(0);
    CApp::UpdateMacro();
    EXPECT_EQ(takeSent(), reply(0, 9, 0, 0x4321, 0, 0, 0, 0));
}

TEST_F(WiredMacroTest, WithoutALastTargetTheCursorStaysAndTheStepIsRetried)
{
    load({{"F8", 0, 0, 0, {"LastTarget"}}});
    arm(5, 1);
    CApp::StartMacro(0);
    // Here a cursor is up but there is nothing to answer with. The step is retried for the same 11
    // ticks, and the cursor is left for the player to use.
    EXPECT_EQ(ticksToFinish(), 11);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(CApp::targetCursorUp, 1);
}

TEST_F(WiredMacroTest, SpellNamesLoadAndSaveUnchanged)
{
    const std::string text = kstest::MacrosText({
        {"F1", 0, 0, 0, {"CastSpell Magic Arrow", "CastSpell Greater Heal", "Say hi"}},
        {"F2", 1, 0, 0, {"CastSpell Clumsy"}},
    });
    // Written directly and not through load(), so that the saved file can be compared with this
    // very text.
    writeHd("macros.txt", text);
    CApp::LoadMacros();
    ASSERT_EQ(CApp::macroCount, 2);
    // A spell name may contain spaces: all that follows the action word belongs to it.
    EXPECT_STREQ(CApp::macroList->steps[1].text, "Greater Heal");
    CApp::SaveMacros();
    FileManager::shutdown();
    EXPECT_EQ(kstest::ReadText(hdFile("macros.txt")), text);

    // A name the spell table does not hold gives no spell number: the step
    // sends nothing and says which spell it could not cast.
    CApp::StartMacro(1);
    CApp::UpdateMacro();
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(reports.contains(KSReport::Warning, "no spell is named 'Clumsy'"));
}

TEST_F(WiredMacroTest, LastSpellCastsTheSpellLastCast)
{
    load({{"F1", 0, 0, 0, {"LastSpell"}}});
    // The fixtures do not reset lastSpell, so the test puts the old value back itself.
    const int saved = CApp::lastSpell;
    struct Case {
        int lastSpell; // as a cast from the book or an icon leaves it: number - 1
        std::string sent;
    };
    // The stored number counts from 0 and the one sent from 1, in decimal digits: 4 goes out as
    // "5" and 63 as "64". -1 means that nothing has been cast, and nothing is sent.
    for (const Case& c : {Case{-1, ""}, Case{0, "1"}, Case{4, "5"}, Case{63, "64"}}) {
        SCOPED_TRACE(c.lastSpell);
        CApp::lastSpell = c.lastSpell;
        CApp::StartMacro(0);
        CApp::UpdateMacro();
        const std::vector<uint8_t> bytes = takeSent();
        // The digits start after four header bytes and end before a zero byte; a packet too short
        // for them counts as empty.
        EXPECT_EQ(bytes.size() > 4 ? std::string(bytes.begin() + 4, bytes.end() - 1) : "", c.sent);
        if (!bytes.empty()) {
            EXPECT_EQ(bytes[3], 86);
        }
        // Plays the macro out, so that the next StartMacro does not meet one that is still being
        // retried, as happens after -1.
        ticksToFinish();
    }
    CApp::lastSpell = saved;
}

// Skill records as the data files hold them: a usable byte, then the name.
std::vector<std::string> g_skillRecords;
// Null past the last record tells the loader where the table ends. The pointer returned leads into
// g_skillRecords and is good only until that is assigned again.
const uint8_t* SkillRecord(int entry, uint32_t* size)
{
    if (entry < 0 || entry >= static_cast<int>(g_skillRecords.size()))
        return nullptr;
    *size = static_cast<uint32_t>(g_skillRecords[entry].size());
    return reinterpret_cast<const uint8_t*>(g_skillRecords[entry].data());
}

TEST_F(MacroTest, UseSkillLinesMatchTheSkillNamesTheDataHoldsWhenTheMacrosLoad)
{
    // The escape \1 ends before the A, which is no octal digit, so each record is a byte of value
    // 1 and then the name.
    g_skillRecords = {std::string("\1Alchemy"), std::string("\1Anatomy")};
    LoadSkillNamesFrom(SkillRecord);
    g_skillRecords = {std::string("\1Anatomy"), std::string("\1Alchemy")}; // the data changed since
    load({{"F1", 0, 0, 0, {"UseSkill Alchemy", "UseSkill Anatomy"}}});
    ASSERT_NE(CApp::macroList, nullptr);
    // Alchemy was number 0 when the names were first loaded and is 1 in the changed data. Getting
    // 1 shows that loading macros reads the names again.
    EXPECT_EQ(CApp::macroList->steps[0].number, 1);
    EXPECT_EQ(CApp::macroList->steps[1].number, 0);
    // Takes the reader away so that later tests do not read names from this test's table.
    LoadSkillNamesFrom(nullptr);
}

TEST_F(MacroTest, CastSpellCastsTheSpellItNames)
{
    MacroLinks links;
    // Names spells by a number counted from 0, and null marks a number outside the table.
    links.spellName = [](int spell) -> const char* {
        static const char* const names[] = {"Clumsy", "Create Food", "Feeblemind", "Heal", "Magic Arrow"};
        return spell >= 0 && spell < 5 ? names[spell] : nullptr;
    };
    SetMacroLinks(links);
    load({{"F1", 0, 0, 0, {"CastSpell Magic Arrow", "CastSpell Clumsy", "CastSpell Nonesuch"}}});
    // Points into the loaded list, so it holds only until the macros are freed or loaded again.
    const MacroStep* steps = CApp::macroList->steps;
    EXPECT_EQ(steps[0].number, 4);
    EXPECT_EQ(steps[1].number, 0);
    CApp::StartMacro(0);
    std::vector<std::string> casts;
    for (int i = 0; i < 3; ++i) {
        CApp::UpdateMacro();
        const std::vector<uint8_t> bytes = takeSent();
        casts.push_back(bytes.size() > 4 ? std::string(bytes.begin() + 4, bytes.end() - 1) : "");
        if (!bytes.empty()) {
            EXPECT_EQ(bytes[3], 86);
        }
    }
    // Step number 4 is cast as "5" and 0 as "1", since the packet counts from 1. The unknown name
    // sends nothing, and the macro goes on past it.
    EXPECT_EQ(casts, (std::vector<std::string>{"5", "1", ""}));
    std::string line;
    FormatMacroStep(steps[0], line);
    EXPECT_EQ(line, "CastSpell Magic Arrow");
}

TEST_F(MacroTest, CloseMinimizeAndMaximizeActOnTheFirstWindowOfTheirKind)
{
    load({{"F1", 0, 0, 0, {"Minimize Skills", "Maximize Skills", "Close Mail", "Close Skills"}}});
    auto* under = new CSkillGump(10, 10);
    under->AddGump(nullptr);
    auto* top = new CSkillGump(50, 60);
    top->AddGump(nullptr); // first in stacking order
    CApp::StartMacro(0);
    CApp::UpdateMacro();
    EXPECT_EQ(top->minimized, 1);
    EXPECT_EQ(under->minimized, 0);
    CApp::UpdateMacro();
    EXPECT_EQ(top->minimized, 0);
    // Minimizing and maximizing must bring the window back to where it stood.
    EXPECT_EQ(top->x, 50);
    CApp::UpdateMacro(); // no mail list is open: nothing closes
    EXPECT_TRUE(CGumpManager::IsLive(top));
    CApp::UpdateMacro();
    // The window may be destroyed by now, so only its address is handed over and nothing is read
    // through it.
    EXPECT_FALSE(CGumpManager::IsLive(top));
    EXPECT_TRUE(CGumpManager::IsLive(under));
}

TEST_F(MacroTest, OpenSkillsAsksForTheListAndTheWindow)
{
    CApp::playerSerial = 0x1234;
    load({{"F1", 0, 0, 0, {"Open Skills"}}});
    CApp::StartMacro(0);
    CApp::UpdateMacro();
    const std::vector<uint8_t> bytes = sent();
    // The request has one id byte, four filler bytes, the kind 5 at index 5 and the four bytes of
    // the player's serial, 10 in all.
    ASSERT_EQ(bytes.size(), 10u);
    EXPECT_EQ(bytes[0], 0x34);
    EXPECT_EQ(bytes[5], 5);
    EXPECT_TRUE(IsSkillGumpRequested());
    CApp::playerSerial = 0;
}

TEST_F(MacroTest, AllNamesAsksForEveryVisibleMobileButThePlayer)
{
    kstest::WorldFixture world;
    world.load(kstest::MapWriter(1));
    MapManager::centerX = MapManager::centerY = 20;
    auto* player = new CPlayerMobile(0x10, 400);
    CApp::pPlayer = player;
    player->AddToWorld(20, 20, 0);
    CObjectManager::HandleMove(0x20, 400, 0, 0, 21, 21, 0, 0, 0, 0); // beside the player
    CObjectManager::HandleMove(0x30, 400, 0, 0, 60, 60, 0, 0, 0, 0); // far off the view
    // Sets the view so that the player's box begins at (300, 200) in it. The mobile one tile away
    // is then visible and the one 40 tiles away is not.
    DrawManager::viewOffsetX = player->box.left - 300;
    DrawManager::viewOffsetY = player->box.top - 200;
    load({{"F1", 0, 0, 0, {"AllNames"}}});
    CApp::StartMacro(0);
    CApp::UpdateMacro();
    // One name request of five bytes, for 0x20 alone: neither the player's 0x10 nor the distant
    // 0x30 may appear.
    EXPECT_EQ(sent(), (std::vector<uint8_t>{0x09, 0, 0, 0, 0x20}));

    delete player;
    CApp::pPlayer = nullptr;
    ReleaseWorldList();
    // Takes the head anew each round, because Release() changes the list; the loop relies on it
    // removing the object.
    for (CDynamicObj* d = DynamicListHead(); d; d = DynamicListHead())
        d->Release();
    DrawManager::viewOffsetX = DrawManager::viewOffsetY = 0;
}

// The wired program with a small world: the player (0x10) at (20, 20)
// with a backpack, and two other mobiles beside it.
class WiredMacroWorldTest : public WiredMacroTest {
protected:
    static constexpr uint32_t kPlayer = 0x10, kPack = 0x40000100, kSword = 0x40000200, kShield = 0x40000300;
    void SetUp() override
    {
        WiredMacroTest::SetUp();
        world.emplace();
        world->load(kstest::MapWriter(1));
        MapManager::centerX = MapManager::centerY = 20;
        CApp::playerSerial = kPlayer;
        player = new CPlayerMobile(kPlayer, 400);
        CApp::pPlayer = player;
        player->AddToWorld(20, 20, 0);
        pack = new CContainerObj(kPack, 3701, 0);
        // Layer 21 is where the arming steps look for the backpack; a case further down empties it
        // to show that.
        player->SetLayerItem(21, pack);
        for (uint32_t serial : {0x20u, 0x30u}) {
            auto* m = new CMobile(serial, 400);
            m->AddToWorld(21, 20, 0);
        } // the mobile list runs from the newest: 0x30, 0x20, the player
        lastTargetKind = 0;
        lastTargetSerial = 0;
        // -1 stands for no skill used yet, since 0 is a skill number.
        lastSkillUsed = -1;
        configSettings().alwaysRun = 0;
    }
    void TearDown() override
    {
        // Windows go first, while the mobiles that the health bars stand for still exist.
        CGumpManager::CloseAllGumps();
        while (CGumpManager::gumpList)
            delete CGumpManager::gumpList;
        for (CMobile* m = MobileListHead(); m;) {
            // Read before the delete, since the mobile takes its link with it. The player is
            // passed over here and deleted once, after the loop.
            CMobile* next = m->mobNext;
            if (m != player)
                delete m;
            m = next;
        }
        delete player;
        CApp::pPlayer = nullptr;
        CApp::playerSerial = 0;
        ReleaseWorldList();
        for (CDynamicObj* d = DynamicListHead(); d; d = DynamicListHead())
            d->Release();
        lastTargetKind = 0;
        lastTargetSerial = 0;
        lastSkillUsed = -1;
        configSettings().alwaysRun = 0;
        // Clears the static record of the last picked-up item, so that the next test cannot put it
        // back.
        CObjectManager::RecordDraggedItem(nullptr, 0);
        world.reset();
        WiredMacroTest::TearDown();
    }
    // Loads one one-step macro per step, on F1, F2 and on.
    void loadSteps(const std::vector<std::string>& steps)
    {
        std::vector<kstest::MacroText> macros;
        for (size_t i = 0; i < steps.size(); ++i)
            macros.push_back({"F" + std::to_string(i + 1), 0, 0, 0, {steps[i]}});
        load(macros);
        // Maps a step's text to its macro's position for play(). A test also passes playable
        // itself, and assigning it to itself leaves it unchanged.
        playable = steps;
    }
    // Runs the macro of that step to its end; what it sent.
    std::vector<uint8_t> play(const std::string& step)
    {
        const auto at = std::find(playable.begin(), playable.end(), step);
        EXPECT_NE(at, playable.end()) << step;
        // Bytes sent while a case was being prepared are dropped, so the result holds only what
        // the macro sent.
        takeSent();
        CApp::StartMacro(static_cast<int>(at - playable.begin()));
        ticksToFinish();
        return takeSent();
    }
    CDynamicObj* Wear(uint32_t serial, int art, int layer)
    {
        CDynamicObj* item = NewDynamicObj(serial, art, 0);
        // The hue and the amount are set to known values because the record of the dragged item is
        // checked against them.
        item->hue = 0x21;
        item->amount = 1;
        player->SetLayerItem(layer, item);
        return item;
    }

    std::optional<kstest::WorldFixture> world;
    CPlayerMobile* player = nullptr;
    CContainerObj* pack = nullptr;
    std::vector<std::string> playable;
};

using Bytes = std::vector<uint8_t>;
Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
// Highest byte first, as the packets have it: 0x40000200 becomes 40 00 02 00.
Bytes Serial(uint32_t s) { return {uint8_t(s >> 24), uint8_t(s >> 16), uint8_t(s >> 8), uint8_t(s)}; }
// The status query a new health bar sends, and the close of the bar it replaces.
Bytes Query(uint32_t s) { return Join({{0x34, 0xED, 0xED, 0xED, 0xED, 4}, Serial(s)}); }
Bytes CloseBar(uint32_t s) { return Join({{0xBF, 0, 9, 0, 0x0C}, Serial(s)}); }
Bytes PickUp(uint32_t s, uint16_t amount) { return Join({{0x07}, Serial(s), {uint8_t(amount >> 8), uint8_t(amount)}}); }

TEST_F(WiredMacroWorldTest, ActionsThatReadTheOtherWindowsPlayBack)
{
    loadSteps({"LastSkill", "AttackLast", "TargetNext", "AlwaysRun", "Arm/Disarm RightHand", "Arm/Disarm LeftHand"});
    CDynamicObj* sword = nullptr;
    auto* skills = new CSkillGump(10, 10);
    skills->AddGump(nullptr);
    struct Case {
        const char* what;
        std::string step;
        std::function<void()> before; // the player's doing between the macros
        Bytes sent;
        std::string message; // a system line the step shows, "" none
        std::function<void()> after;
    };
    // The cases run in order and each builds on the state the one before left. TargetNext shows
    // it: the list is 0x30, 0x20, player, so it picks 0x30, then 0x20, then passes over the player
    // and starts again at 0x30.
    const Case cases[] = {
        {"no skill used yet", "LastSkill", nullptr, {}, "", nullptr},
        {"the skill the skills window used last", "LastSkill",
         [&] {
             // Button 7 makes 7 the last skill used, and the macro then sends it as the text "7
             // 0". The four header bytes, three characters and the zero byte make the length of 8.
             skills->pressedButtonId = 7;
             UseSkillButton(skills);
         },
         Join({{0x12, 0, 8, 36}, {'7', ' ', '0', 0}}), "", nullptr},
        {"no last target to attack", "AttackLast", nullptr, {}, "You have no last target set.", nullptr},
        {"the first mobile of the list", "TargetNext", nullptr, Query(0x30), "",
         [&] {
             EXPECT_EQ(lastTargetSerial, 0x30u);
             EXPECT_NE(FindTargetGump(0x30), nullptr) << "its health bar";
         }},
        {"the one after the last target", "TargetNext", nullptr, Join({CloseBar(0x30), Query(0x20)}), "",
         [&] { EXPECT_EQ(lastTargetSerial, 0x20u); }},
        {"the last target attacked", "AttackLast", nullptr, Join({{0x05}, Serial(0x20)}), "", nullptr},
        {"past the end of the list, passing over the player", "TargetNext", nullptr,
         Join({CloseBar(0x20), Query(0x30)}), "",
         [&] { EXPECT_EQ(lastTargetSerial, 0x30u); }},
        {"the last target gone", "TargetNext", [&] { delete CObjectManager::FindMobile(0x30); }, Query(0x20), "",
         [&] { EXPECT_EQ(lastTargetSerial, 0x20u); }},
        {"the player alone", "TargetNext", [&] { delete CObjectManager::FindMobile(0x20); }, {},
         "There are no mobiles on screen to select.", [&] { EXPECT_EQ(lastTargetSerial, 0x20u); }},
        {"always run on", "AlwaysRun", nullptr, {}, "Always Run is now on.",
         [&] { EXPECT_EQ(configSettings().alwaysRun, 1); }},
        {"always run off", "AlwaysRun", nullptr, {}, "Always Run is now off.",
         [&] { EXPECT_EQ(configSettings().alwaysRun, 0); }},
        {"disarming the right hand", "Arm/Disarm RightHand", [&] { sword = Wear(kSword, 3937, 1); },
         Join({PickUp(kSword, 1), {0x08}, Serial(kSword), {0xFF, 0xFF, 0xFF, 0xFF, 0}, Serial(kPack)}), "",
         [&] {
             // The disarm must record the item as a pick-up by mouse would, with its wearer and
             // layer, so that a refusal can be undone.
             EXPECT_EQ(CObjectManager::draggedSerial, kSword);
             EXPECT_EQ(CObjectManager::draggedArt, 3937);
             EXPECT_EQ(CObjectManager::draggedHue, 0x21);
             EXPECT_EQ(CObjectManager::draggedAmount, 1);
             EXPECT_EQ(CObjectManager::draggedWearerSerial, kPlayer);
             EXPECT_EQ(CObjectManager::draggedLayer, 1);
         }},
        {"again before the arms rest", "Arm/Disarm RightHand", nullptr, {}, "You must wait to perform another action.",
         nullptr},
        {"arming the sword disarmed before the macros were read again", "Arm/Disarm RightHand",
         [&] {
             macroArmLockout = 0; // the frames have counted it down
             loadSteps(playable); // entering the world reads the macro file again
             player->SetLayerItem(1, nullptr); // the server put it into the backpack
             ASSERT_TRUE(sword->InsertIntoContainer(pack, 40, 50, 0));
         },
         Join({PickUp(kSword, 1), {0x13}, Serial(kSword), {1}, Serial(kPlayer)}), "",
         [&] {
             EXPECT_EQ(CObjectManager::draggedSerial, kSword);
             EXPECT_EQ(CObjectManager::draggedContainerSerial, kPack);
             EXPECT_EQ(CObjectManager::draggedX, 40);
         }},
        {"an empty hand never disarmed", "Arm/Disarm LeftHand", [&] { macroArmLockout = 0; }, {},
         "You must first disarm a weapon in order to arm one.", nullptr},
        {"no backpack to put the shield in", "Arm/Disarm LeftHand",
         [&] {
             macroArmLockout = 0;
             Wear(kShield, 7026, 2);
             player->SetLayerItem(21, nullptr);
         },
         {}, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Runs before the reports are cleared, so messages caused by the preparation do not count
        // for the case.
        if (c.before)
            c.before();
        reports.clear();
        EXPECT_EQ(play(c.step), c.sent);
        if (!c.message.empty()) {
            EXPECT_TRUE(reports.contains("ShowSystemMessage: " + c.message));
        } else {
            // A case without a message demands that no system line is shown at all.
            EXPECT_FALSE(reports.contains("ShowSystemMessage"));
        }
        if (c.after)
            c.after();
    }
    // The last case took the backpack off the player, so it is put back before TearDown takes the
    // world apart.
    player->SetLayerItem(21, pack);
}

TEST_F(WiredMacroWorldTest, ARefusedDisarmBringsBackNothingOfAnEarlierPickUp)
{
    // A coin picked up earlier and gone from the world since.
    CDynamicObj* coin = NewDynamicObj(0x40000900, 3821, 0);
    coin->AddToWorld(21, 21, 0);
    CObjectManager::RecordDraggedItem(coin, 0);
    coin->Release();
    Wear(kSword, 3937, 1);
    loadSteps({"Arm/Disarm RightHand"});
    // A disarm is a pick-up too, and the server may refuse it. It has to replace the coin's record
    // with the sword's, or the refusal below would bring the coin back.
    EXPECT_FALSE(play("Arm/Disarm RightHand").empty());

    kstest::ServerPacket refused(0x27);
    refused.u8(0);
    ReceivedPacket r = refused.received();
    HandlePickUpRejectPacket(r);
    EXPECT_EQ(CObjectManager::FindObject(0x40000900), nullptr) << "no coin from the old record";
    // The sword has to be one and the same object in the hand and in the world, not a second one
    // made from the record.
    EXPECT_EQ(player->LayerItem(1), CObjectManager::FindObject(kSword)) << "the sword never left the hand";
}

} // namespace
