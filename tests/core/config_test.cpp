/*
 * Checks how the settings file "ks.cfg" is read line by line, looked up, changed and written back,
 * and how a character's own copy of it is found. A typical test writes a file into a temporary
 * install, calls CApp::readConfig or saveConfigDirective, and compares the process-wide options or
 * the bytes on disk with what it expects. Those options outlive a single read, so a test that
 * needs the defaults again calls ResetOptionsForTesting between reads. Changed directives are
 * first held in memory and reach the disk through SaveConfigNow or SaveConfigIfDue; the later
 * tests drive that step with a fake clock, failing reads and renames, and a second process.
 */
#include "install_fixture.h"

#include "core/config.h"
#include "core/mainwindow.h"
#include "render/graphic.h"
#include "support/report_capture.h"
#include "core/app.h"

#include "files/save.h"
#include "os/clock.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using kstest::ConfigWriter;
using kstest::LineEnding;
using kstest::ReadText;
using Level = KSReport::Level;
using D = ConfigDirectiveId;

// Adds a shortcut for tests that need exact bytes in the file. The text goes to disk as given, so
// the caller supplies the line endings, and options that the text does not name keep the values
// they had.
class ConfigTest : public kstest::ConfigFileTest {
protected:
    // Reads a global "ks.cfg" holding the given text.
    void readGlobal(const std::string& text)
    {
        tmp.write("hd/ks.cfg", text);
        // The second argument marks the global settings file. The login server file is read with
        // false, which is what lets its server lists count.
        CApp::readConfig("ks.cfg", true);
    }
};

// Feeds raw bytes to ReadLine through a temporary stream and collects the lines until end of file.
std::vector<std::string> readLines(const std::string& bytes)
{
    FILE* f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    // A stream open for both writing and reading needs a repositioning call between the two, and
    // this one also puts the reader at the first byte.
    std::rewind(f);
    std::vector<std::string> lines;
    // End of file is tested before the read, so empty input still gives one empty line. For "a\n"
    // to give a single line, ReadLine has to look past the ending, because feof turns true only
    // after a read has met the end.
    while (!std::feof(f))
        lines.emplace_back(ReadLine(f));
    std::fclose(f);
    return lines;
}

// Walks the table up to its null name and ties three things together for a row: its position, its
// enum value and its name. A directive added to the enum but not at the same place in the table
// fails here.
TEST(ConfigDirectiveTable, EveryNameLooksUpToItsOwnDirectiveWithoutRegardToCase)
{
    int rows = 0;
    for (const ConfigDirective* row = ConfigDirectiveTable; row->name; ++row, ++rows) {
        EXPECT_EQ(static_cast<int>(row->directive), rows) << row->name;
        EXPECT_EQ(LookupConfigDirective(row->name), row->directive) << row->name;
        std::string upper = row->name;
        // The cast to unsigned char is needed because toupper is undefined for a negative char.
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(LookupConfigDirective(upper), row->directive) << upper;
        EXPECT_STREQ(ConfigDirectiveName(row->directive), row->name);
    }
    // Catches an enum value without a row at the end of the table, which the walk above would not
    // notice.
    EXPECT_EQ(rows, static_cast<int>(D::Count));
    EXPECT_EQ(LookupConfigDirective("Language"), D::None);
    // A beginning of "Sound" must not match: the lookup compares whole names.
    EXPECT_EQ(LookupConfigDirective("Soun"), D::None);
    EXPECT_STREQ(ConfigDirectiveName(D::None), "");
}

// Pins down what separates a name from its value. One "=", space or run of tabs does, so
// "Sound\t\ton" gives 1, while in "Sound  on" and "Sound = on" the value no longer reads as "on"
// and gives 0. "on" and "yes" switch the option on, "true" does not, and a line without a value or
// without a known name leaves it alone.
TEST_F(ConfigTest, DirectiveLineGrammar)
{
    struct Case {
        const char* line;
        int sound; // 7: left unchanged
    } cases[] = {
        {"Sound=ON", 1},        {"sound on", 1},       {"SOUND=yes", 1},     {"Sound=true", 0},
        {"Sound=", 7},          {"=true", 7},          {"Sound = on", 0},    {"Sound\ton", 1},
        {"  \tSound=on", 1},    {"Sound=on\tjunk", 1}, {"Sound\t\ton", 1},   {"Sound  on", 0},
        {"Soundx=on", 7},       {";Sound=on", 7},      {"Sound", 7},         {"Sound=off", 0},
    };
    for (auto& c : cases) {
        // The 7 is neither of the two values a line can produce, so it shows that a line was
        // ignored. It is set again for each row because the row before may have changed it.
        configSettings().sound = 7;
        readGlobal(std::string(c.line) + "\r\n");
        EXPECT_EQ(configSettings().sound, c.sound) << c.line;
    }
}

// A CR and an LF next to each other, in either order, make one ending; two of the same kind make
// two. Pairs are taken from the left, so "a\n\r\n\rb" splits into "\n\r" twice and gives "a", an
// empty line and "b".
TEST_F(ConfigTest, ReadLineEndsLinesAtEveryEnding)
{
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\nb", {"a", "b"}},           {"a\rb", {"a", "b"}},          {"a\r\nb", {"a", "b"}},
        {"a\n\rb", {"a", "b"}},         {"a\r\rb", {"a", "", "b"}},    {"a\n\nb", {"a", "", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}}, {"a\n", {"a"}},                {"a\r\n", {"a"}},
        {"", {""}},                     {"\n", {""}},                  {"a\n\r\n\rb", {"a", "", "b"}},
    };
    for (auto& c : cases) {
        // Spells the control characters out, since a raw CR or LF would garble the failure
        // message.
        std::string shown;
        for (char ch : c.bytes)
            shown += ch == '\r' ? "\\r" : ch == '\n' ? "\\n" : std::string(1, ch);
        EXPECT_EQ(readLines(c.bytes), c.lines) << shown;
    }
}

// Lines are cut to 255 characters, and the cut-off rest must vanish up to the next ending instead
// of turning up as a line of its own.
TEST_F(ConfigTest, ReadLineKeepsAtMost255Characters)
{
    const std::string exact(255, 'x');
    // The tail is a valid directive on purpose: if the rest were handed out as the next line, it
    // would switch the sound off.
    const std::string longer = std::string(255, 'y') + "Sound=off";
    std::vector<std::string> lines = readLines(exact + "\n" + longer + "\nnext");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], exact);
    EXPECT_EQ(lines[1], std::string(255, 'y')); // the rest is skipped, not read as a line
    EXPECT_EQ(lines[2], "next");

    configSettings().sound = 1;
    // Leading blanks are normally skipped, but 300 of them push the directive past the 255
    // characters that are kept, so the sound stays on.
    readGlobal(std::string(300, ' ') + "Sound=off\r\n");
    EXPECT_EQ(configSettings().sound, 1);
}

// The same three directives go through the four kinds of ending, with an empty line in between and
// no ending after the last, so the reader must neither stop at the empty line nor lose the final
// one.
TEST_F(ConfigTest, FilesWithAnyLineEndingApplyEveryLine)
{
    for (LineEnding e : {LineEnding::CrLf, LineEnding::Lf, LineEnding::Cr, LineEnding::LfCr}) {
        // Without the reset the values from the first ending would still be there and the other
        // three could not fail.
        ResetOptionsForTesting();
        writeConfig("ks.cfg",
                    ConfigWriter(e).set("Music", "off").raw("").set("Footsteps", "off").set("SoundVol", "9").noFinalEnding());
        CApp::readConfig("ks.cfg", true);
        EXPECT_EQ(configSettings().music, 0);
        EXPECT_EQ(configSettings().footsteps, 0);
        EXPECT_EQ(configSettings().soundVol, 9);
    }
}

// Lists how values are limited, parsed and converted, one directive line per row. The rows build
// on each other: "DefaultChar=7" and "DefaultChar=x" are refused and expect the 3 set just before,
// and "GlobalQueue=off" expects the 1 left by "on". Keep such groups together and in order when
// adding rows.
TEST_F(ConfigTest, ValueRules)
{
    auto& s = configSettings();
    struct Case {
        const char* line;
        // A function and not a value, because the option must be fetched after the row's line has
        // been read. The 64-bit result lets options of different widths and signs share one
        // column, from INT32_MIN to 65535.
        std::function<int64_t()> get;
        // Colours written as #rrggbb keep the top five bits of each part: #080808 gives 1 in each,
        // so 1024 + 32 + 1 = 0x0421, and #FF0000 gives 31 * 1024 = 0x7C00. NextLoginKey keeps the
        // low byte, so 258 becomes 2 and -1 becomes 255. Rows that check two numbers pack them
        // into one, as in 10 * 1000 + (-20) = 9980.
        int64_t expected;
    } cases[] = {
        {"ToolTipFont=-3", [&] { return s.toolTipFont; }, 0},
        {"ToolTipFont=7", [&] { return s.toolTipFont; }, 2},
        {"PopupHelpTextFont=1", [&] { return s.popupHelpTextFont; }, 1},
        {"ToolTipPreDelay=50", [&] { return s.toolTipPreDelay; }, 100},
        {"PopupHelpPreDelay=2500", [&] { return s.popupHelpPreDelay; }, 2500},
        {"SkillReportDiff=500", [&] { return s.skillReportDiff; }, 100},
        {"LastServerID=-5", [] { return CApp::lastServerID; }, 0},
        {"DefaultChar=3", [] { return CApp::defaultChar; }, 3},
        {"DefaultChar=7", [] { return CApp::defaultChar; }, 3},
        {"DefaultChar=x", [] { return CApp::defaultChar; }, 3},
        {"NextLoginKey=258", [] { return CApp::nextLoginKey; }, 2},
        {"NextLoginKey=-1", [] { return CApp::nextLoginKey; }, 255},
        {"SoundVol=99999999999", [&] { return s.soundVol; }, INT32_MAX},
        {"SoundVol=-99999999999", [&] { return s.soundVol; }, INT32_MIN},
        {"SoundVol=12abc", [&] { return s.soundVol; }, 12},
        {"SoundVol=abc", [&] { return s.soundVol; }, 0},
        {"SpamLimit=+40", [&] { return s.spamLimit; }, 40},
        {"ChatColorText=#f8f8f8", [&] { return s.chatColorText; }, 0x7FFF},
        {"ChatColorText=#FF0000", [&] { return s.chatColorText; }, 0x7C00},
        {"ChatColorText=#ff", [&] { return s.chatColorText; }, 0x7C00},
        {"ChatColorText=#zz00ff", [&] { return s.chatColorText; }, 0x001F},
        {"ChatColorText=16777215", [&] { return s.chatColorText; }, 0x7FFF},
        {"ChatColorText=-5", [&] { return s.chatColorText; }, -5},
        {"ChatColorText=xyz", [&] { return s.chatColorText; }, 0},
        {"ChatColorInput=#0000f8", [] { return CApp::chatColorInput; }, 0x1F},
        {"HighlightColorEnemy=77", [&] { return s.highlightColor[4]; }, 77},
        {"PartyMessageColor=70000", [] { return CApp::partyMessageColor; }, 65535},
        {"PopupHelpTextColor=#080808", [&] { return s.helpPopupLive.textColor; }, 0x0421},
        {"EnableMessenger=true", [] { return CApp::enableMessenger; }, 1},
        {"EnableMessenger=1", [] { return CApp::enableMessenger; }, 0},
        {"PopupHelpEnabled=1", [&] { return s.popupHelpEnabled; }, 1},
        {"PopupHelpEnabled=off", [&] { return s.helpPopupLive.enabled; }, 0},
        {"PopupHelpSticky=true", [&] { return s.helpPopupLive.sticky; }, 1},
        {"PopupHelpSticky=0", [&] { return s.helpPopupLive.sticky; }, 1}, // 0 clears the option only
        {"PopupHelpPersistant=maybe", [&] { return s.popupHelpPersistant; }, 1},
        {"PopupHelpPersistant=false", [&] { return s.helpPopupLive.persistent; }, 0},
        {"AllowWindowResize=no", [] { return CWinApp::allowWindowResize; }, 0},
        {"AllowWindowResize=maybe", [] { return CWinApp::allowWindowResize; }, 0},
        {"AllowWindowResize=1", [] { return CWinApp::allowWindowResize; }, 1},
        {"GlobalQueue=on", [] { return CApp::globalQueue; }, 1},
        {"GlobalQueue=off", [] { return CApp::globalQueue; }, 1},
        {"MouseThread=fast", [&] { return s.mouseThread; }, 1},
        {"Mouse=slow", [&] { return s.mouseThread; }, 0},
        {"Mouse=medium", [&] { return s.mouseThread; }, 0},
        {"MouseThread=medium", [&] { return s.mouseThread; }, 0},
        {"Mouse=fast", [&] { return s.mouseThread; }, 1},
        {"TranslationServerAutomatic=0", [] { return CApp::translateOnClick; }, 1},
        {"HdUsage=max", [] { return CApp::hdConfig; }, 1},
        {"HdUsage=min", [] { return CApp::hdConfig; }, 0},
        {"OrderCache=maps, startup", [&] { return s.orderCacheOnStartup; }, 1},
        {"OrderCache=maps,art", [&] { return s.orderCacheOnStartup; }, 0},
        {"use565=yes", [] { return GraphicManager::use565; }, 1},
        {"GamePlayWindowSize=800x600", [&] { return s.gamePlayWidth * 10000 + s.gamePlayHeight; }, 8000600},
        {"CircleTransPos=10,-20", [&] { return s.circleTransX * 1000 + s.circleTransY; }, 9980},
        {"TranslationServerIPAddress=10.1.2.3,12345", [&] { return s.translationPort; }, 12345},
        {"TranslationServerIPAddress=nonsense", [&] { return s.translationAddress; }, 0x7F000001},
        {"UserCentral=1.2.3.4,5555", [&] { return s.userCentralAddress; }, 0x01020304},
    };
    // There is no reset between rows, which is what the rows about refused values rely on.
    for (auto& c : cases) {
        readGlobal(std::string(c.line) + "\r\n");
        EXPECT_EQ(c.get(), c.expected) << c.line;
    }
}

// Text options have their own lengths: here 40 characters are cut to 31 and 20 to 15, and the
// document type keeps a single character. Values with spaces stay whole in the options.
TEST_F(ConfigTest, TextValuesAreCopiedAndCut)
{
    readGlobal(ConfigWriter()
                   .set("PlayerName", std::string(40, 'p'))
                   .set("JournalSaveFile", "my journal.txt")
                   .set("TranslationServerSystranNFWMarker", std::string(20, 'm'))
                   .set("TranslationServerSystranDocumentType", "Xyz")
                   .set("FullScreenRes", "800x600 wide")
                   .text());
    auto& s = configSettings();
    EXPECT_EQ(std::string(CApp::playerName), std::string(31, 'p'));
    EXPECT_EQ(s.journalSaveFile.value_or(""), "my journal.txt");
    // Naming a journal file also turns journal saving on; no separate directive was given.
    EXPECT_EQ(s.journalSaving, 1);
    // Applied directly and not through a file, because a line holds at most 255 characters and
    // could never reach the limit of 259 tested here.
    ApplyConfigDirective(D::CdRomDataPath, std::string(300, 'c').c_str(), false);
    EXPECT_EQ(s.cdRomDataPath.size(), 259u);
    EXPECT_EQ(s.translationNfwMarker, std::string(15, 'm'));
    EXPECT_EQ(s.translationDocumentType, "X");
    EXPECT_EQ(s.fullScreenRes, "800x600 wide");

    // The same directive gives "my journal.txt" as an option but "my" here: the raw lookup has its
    // own, stricter rule for where a value ends.
    std::string value;
    EXPECT_TRUE(getKSCfgDirective(D::JournalSaveFile, value));
    EXPECT_EQ(value, "my"); // the raw lookup stops at the first space
}

// "PageFlip=gdi" turns GDI full screen on by itself, but an explicit GDIFullScreen line wins,
// whether it stands before or after.
TEST_F(ConfigTest, PageFlipAndGdiFullScreenInEitherOrder)
{
    struct Case {
        const char* text;
        int gdi, pageFlip;
    } cases[] = {
        {"PageFlip=gdi\r\n", 1, 0},
        {"PageFlip=gdi\r\nGDIFullScreen=off\r\n", 0, 0},
        {"GDIFullScreen=off\r\nPageFlip=gdi\r\n", 0, 0},
        {"PageFlip=on\r\n", 0, 1},
        {"GDIFullScreen=on\r\nPageFlip=off\r\n", 1, 0},
    };
    for (auto& c : cases) {
        // Needed so that a GDIFullScreen line from one row does not decide the outcome of the
        // next.
        ResetOptionsForTesting();
        readGlobal(c.text);
        EXPECT_EQ(configSettings().gdiFullScreen, c.gdi) << c.text;
        EXPECT_EQ(configSettings().pageFlip, c.pageFlip) << c.text;
    }
}

// Server lines count only in a file read with the second argument false. The first half puts one
// into "ks.cfg" and expects an empty list, the second half reads the file named by
// LoginServerFile.
TEST_F(ConfigTest, LoginServerListsComeOnlyFromTheLoginFile)
{
    writeConfig("ks.cfg", ConfigWriter().loginServer("1.1.1.1,7775").set("LoginServerFile", "servers.cfg"));
    CApp::readConfig("ks.cfg", true);
    EXPECT_TRUE(configSettings().loginServers.entries.empty());
    // -1 means that no server is selected; reading a list below moves the index to the first
    // entry.
    EXPECT_EQ(CApp::loginServerIndex, -1);

    ConfigWriter login;
    login.loginServer("10.0.0.1,7775").loginServer("10.0.0.1,80").loginServer("login.example.net,7775");
    login.backupLoginServer("10.9.8.7,12000").set("Music", "off");
    for (int i = 0; i < 6; ++i)
        login.loginServer("10.0.0." + std::to_string(i + 2) + ",7775");
    writeConfig("servers.cfg", login);
    // Stops the test here if the name was not stored, because the next line dereferences it.
    ASSERT_TRUE(configSettings().loginServerFile);
    CApp::readConfig(configSettings().loginServerFile->c_str(), false);

    const auto& list = configSettings().loginServers.entries;
    ASSERT_EQ(list.size(), 8u); // the ninth is refused
    // An entry is stored either as a number with a port or as host text. The first one has the
    // numeric shape, so its host stays empty and the address is filled in.
    EXPECT_FALSE(list[0].host);
    EXPECT_EQ(list[0].address, 0x0A000001u);
    EXPECT_EQ(list[0].port, 7775);
    // The port 80 is too short for IsNumericAddress, so the whole text, port included, is kept as
    // a host and the port stays 0 for now.
    EXPECT_EQ(list[1].host.value_or(""), "10.0.0.1,80");
    EXPECT_EQ(list[1].port, 0);
    EXPECT_EQ(list[2].host.value_or(""), "login.example.net,7775");
    EXPECT_EQ(list[7].address, 0x0A000006u);
    EXPECT_TRUE(reports.contains(Level::Warning, "'10.0.0.7,7775' is ignored"));
    ASSERT_EQ(configSettings().backupLoginServers.entries.size(), 1u);
    EXPECT_EQ(configSettings().backupLoginServers.entries[0].port, 12000);
    EXPECT_EQ(configSettings().music, 0); // any directive may stand in the login file
    EXPECT_EQ(CApp::loginServerIndex, 0);
}

// A file that cannot be opened is an error in the report, not the end of the program, and the
// options keep their values.
TEST_F(ConfigTest, MissingFileIsReportedAndChangesNothing)
{
    CApp::readConfig("login.cfg", false);
    EXPECT_TRUE(reports.saw(Level::Error, "File:config.cpp, Function:CApp::readConfig: cannot open file ''.\n"));
    EXPECT_EQ(configSettings().sound, 1);
}

// Goes through three situations: the character has a copy of the file, the copy is gone, and no
// character is chosen. FullScreen, NextLoginKey and TranslationServerTranslatorName take effect
// only in the third.
TEST_F(ConfigTest, PerCharacterCopyOverridesAndGlobalOnlyDirectivesAreSkipped)
{
    const ConfigWriter global = ConfigWriter()
                                    .set("SoundVol", "10")
                                    .set("FullScreen", "on")
                                    .set("NextLoginKey", "5")
                                    .set("TranslationServerTranslatorName", "Global");
    writeConfig("ks.cfg", global);
    chooseCharacter("acct", "Shard One", "Mr. Bob");
    // The folder shows the names after conversion: the dot in "Mr. Bob" becomes "_" and another
    // "_" closes the name.
    writeConfig("Desktop/acct/Shard One/Mr_ Bob_/ks.cfg",
                ConfigWriter().set("SoundVol", "20").set("FullScreen", "on").set("NextLoginKey", "9").set("Music", "off"));

    // The name passed in does not matter here: with a character chosen, the character's own
    // "ks.cfg" is read.
    CApp::readConfig("ignored.cfg", true);
    EXPECT_EQ(configSettings().soundVol, 20);
    EXPECT_EQ(configSettings().music, 0);
    EXPECT_EQ(CWinApp::fullScreenOption, 0);
    EXPECT_EQ(CApp::nextLoginKey, 0);

    // The copy is missing: the global file is read, still without its global-only lines.
    std::filesystem::remove(tmp.path() / "hd/Desktop/acct/Shard One/Mr_ Bob_/ks.cfg");
    FileManager::shutdown(); // a file once opened is reopened by its path; start afresh
    FileManager::startup();
    ResetOptionsForTesting();
    // The reset also forgets the chosen character, so it has to be chosen again. The last part of
    // this test relies on that same effect.
    chooseCharacter("acct", "Shard One", "Mr. Bob");
    CApp::readConfig("ks.cfg", true);
    EXPECT_EQ(configSettings().soundVol, 10);
    EXPECT_EQ(CWinApp::fullScreenOption, 0);
    EXPECT_EQ(configSettings().translatorName, "Systran");

    // Without a chosen character the global file applies in full.
    ResetOptionsForTesting();
    CApp::readConfig("ks.cfg", true);
    EXPECT_EQ(CWinApp::fullScreenOption, 1);
    EXPECT_EQ(CApp::nextLoginKey, 5);
    EXPECT_EQ(configSettings().translatorName, "Global");
}

// Forbidden characters split the name into pieces, and a name that contains one gets "_" after
// each piece: "a.b" becomes "a_" and "b_". A run of them counts once, a name made of nothing else
// gives an empty string, and a space is replaced only at the end.
TEST(ConfigPaths, MakeSafeFileName)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Bob", "Bob"},          {"Bob ", "Bob_"},     {"Mr. Bob", "Mr_ Bob_"}, {"...", ""},
        {"a.b", "a_b_"},         {"x/", "x_"},         {"a:b*c", "a_b_c_"},     {"<|>\"?\\", ""},
        {"", ""},                {"Sir Bob ", "Sir Bob_"},
    };
    for (auto& c : cases)
        EXPECT_EQ(MakeSafeFileName(c.in), c.out) << c.in;
    // The limit is 29 characters and holds for the result too.
    EXPECT_EQ(MakeSafeFileName(std::string(40, 'n')), std::string(29, 'n'));
    EXPECT_EQ(MakeSafeFileName(std::string(28, 'n') + ".x"), std::string(28, 'n') + "_"); // cut to 29 first
    // The input is exactly 29 long, but its two pieces with a "_" each would make 15 + 15 = 30, so
    // the result must be cut once more.
    EXPECT_EQ(MakeSafeFileName(std::string(14, 'a') + "." + std::string(14, 'b')).size(), 29u);
}

// Milder than MakeSafeFileName: slashes, backslashes and control characters are replaced one for
// one, while dots and inner spaces stay. Names that mean a folder itself or its parent are
// refused.
TEST(ConfigPaths, SafePathComponent)
{
    struct Case {
        std::string in;
        // No value means that the name cannot be used at all, which callers must tell apart from a
        // changed name.
        std::optional<std::string> out;
    } cases[] = {
        {"Bob", "Bob"},   {"Shard One", "Shard One"}, {"", std::nullopt},   {".", std::nullopt},
        {"..", std::nullopt}, {"a/b", "a_b"},         {"a\\b", "a_b"},      {"a\nb\r", "a_b_"},
        {"../../x", ".._.._x"}, {"...", "..."},       {"Mr. Bob", "Mr. Bob"}, {std::string("a\x7f", 2), "a_"},
    };
    for (auto& c : cases)
        EXPECT_EQ(SafePathComponent(c.in), c.out) << c.in;
}

// The path is put together from account, shard and character, and there is none as soon as one of
// them is unusable. Account and shard keep their dots, while the character name "..." shrinks to
// nothing and so gives no path.
TEST_F(ConfigTest, PerCharacterPathStaysInsideTheDesktopFolder)
{
    EXPECT_FALSE(PerCharacterPath("ks.cfg")); // nothing chosen
    chooseCharacter("acct", "Shard", "Bob");
    EXPECT_EQ(PerCharacterPath("ks.cfg").value_or(""), "Desktop/acct/Shard/Bob/ks.cfg");
    chooseCharacter("acct", "../../x", "Bob");
    EXPECT_EQ(PerCharacterPath("ks.cfg").value_or(""), "Desktop/acct/.._.._x/Bob/ks.cfg");
    chooseCharacter("../..", "..", "Bob");
    EXPECT_FALSE(PerCharacterPath("ks.cfg"));
    chooseCharacter("acct", "Shard", "...");
    EXPECT_FALSE(PerCharacterPath("ks.cfg"));
    chooseCharacter("acct", "", "Bob");
    EXPECT_FALSE(PerCharacterPath("ks.cfg"));

    // A hostile shard name cannot make a save land outside the install.
    std::filesystem::create_directories(tmp.path() / "hd/Desktop/acct/.._.._x/Bob");
    std::filesystem::create_directories(tmp.path() / "x/Bob");
    chooseCharacter("acct", "../../x", "Bob");
    saveConfigDirective(D::ShowTips, "no");
    // saveConfigDirective only holds the change, so it must be written out before the disk is
    // checked.
    SaveConfigNow();
    EXPECT_TRUE(std::filesystem::exists(tmp.path() / "hd/Desktop/acct/.._.._x/Bob/ks.cfg"));
    EXPECT_FALSE(std::filesystem::exists(tmp.path() / "x/Bob/ks.cfg"));
}

TEST(ConfigAddress, IsNumericAddress)
{
    struct Case {
        const char* text;
        bool numeric;
    } cases[] = {
        {"10.0.0.1,7775", true},   {"10.0.0.1,80", false},       {"1.2.3.4,12345", true},
        {"1.2.3.4,123456", false}, {"1.2.3.4,1234x", true},      {"1234.1.1.1,7775", false},
        {"1.2.3,7775", false},     {"a.b.c.d,7775", false},      {"", false},
        {"999.999.999.999,7775", true}, {"1.2.3.4 7775", false}, {"1..3.4,7775", false},
    };
    for (auto& c : cases)
        EXPECT_EQ(IsNumericAddress(c.text), c.numeric) << c.text;
    // A null pointer ends the process with status 1, so the call runs in a child process.
    EXPECT_EXIT(IsNumericAddress(nullptr), ::testing::ExitedWithCode(1), "IsNumericAddress: val == 0");
}

// Numbers that pass the shape check can still be too large: 999 is held at 255, the 0xFF in front,
// and 99999 at 65535.
TEST_F(ConfigTest, NumericGroupsAndPortsSaturate)
{
    readGlobal("");
    // The false stands for the login file; as a line of the global file the server would not be
    // listed.
    ApplyConfigDirective(D::LoginServer, "999.1.2.3,99999", false);
    ASSERT_EQ(configSettings().loginServers.entries.size(), 1u);
    EXPECT_EQ(configSettings().loginServers.entries[0].address, 0xFF010203u);
    EXPECT_EQ(configSettings().loginServers.entries[0].port, 65535);
}

// Replaces the name service with a function that knows one host with three addresses, so that the
// order in which they are handed out can be checked without a network.
TEST_F(ConfigTest, ResolveServerAddressGoesRoundTheHostsAddresses)
{
    std::vector<std::string> asked;
    SetHostResolver([&](const std::string& host) {
        asked.push_back(host);
        if (host == "multi.example")
            return std::vector<uint32_t>{0x0A000001, 0x0A000002, 0x0A000003};
        return std::vector<uint32_t>{};
    });
    int a, b, c, d, port;
    std::vector<int> lastBytes;
    // Four calls for three addresses: the fourth must start again at the first. The position is
    // therefore remembered from call to call.
    for (int i = 0; i < 4; ++i) {
        ResolveServerAddress("multi.example,7775", a, b, c, d, port);
        lastBytes.push_back(d);
        EXPECT_EQ(a, 10);
        EXPECT_EQ(port, 7775);
    }
    EXPECT_EQ(lastBytes, (std::vector<int>{1, 2, 3, 1}));
    EXPECT_EQ(asked[0], "multi.example");

    ResolveServerAddress("unknown.example,2593", a, b, c, d, port);
    // An unknown host gives an address of zeros, yet its port is still taken from the text.
    EXPECT_EQ(a + b + c + d, 0);
    EXPECT_EQ(port, 2593);
    ResolveServerAddress("multi.example", a, b, c, d, port);
    EXPECT_EQ(port, 0);
    ResolveServerAddress((std::string(2000, 'h') + ",1").c_str(), a, b, c, d, port);
    // The host part is cut to 1023 characters before the resolver sees it.
    EXPECT_EQ(asked.back().size(), 1023u);

    SetHostResolver(nullptr); // the system's name service; a numeric host needs no network
    ResolveServerAddress("127.0.0.1,80", a, b, c, d, port);
    EXPECT_EQ((std::vector<int>{a, b, c, d, port}), (std::vector<int>{127, 0, 0, 1, 80}));
}

// An existing line keeps its place and a new directive goes to the end. Saves are held at first,
// so these checks use savedText, which shows the file with the held changes written; ReadText is
// used where the untouched file matters.
TEST_F(ConfigTest, SaveReplacesInPlaceOrAppends)
{
    // The name is in lower case on purpose: the line must still be recognised, and it is written
    // back with the spelling of the table.
    writeConfig("ks.cfg", ConfigWriter().set("A", "1").raw("defaultchar=1").set("B", "2"));
    saveConfigDirective(D::DefaultChar, "3");
    EXPECT_EQ(savedText("ks.cfg"), "A=1\r\nDefaultChar=3\r\nB=2\r\n");
    saveConfigDirective(D::DefaultChar, "4");
    EXPECT_EQ(savedText("ks.cfg"), "A=1\r\nDefaultChar=4\r\nB=2\r\n");
    saveGlobalConfigDirective(D::LastServerID, "12");
    EXPECT_EQ(savedText("ks.cfg"), "A=1\r\nDefaultChar=4\r\nB=2\r\nLastServerID=12\r\n");

    // Two lines of one directive: the first is replaced, the second wins when read.
    writeConfig("ks.cfg", ConfigWriter(LineEnding::Lf).set("DefaultChar", "1").set("DefaultChar", "2").noFinalEnding());
    saveConfigDirective(D::DefaultChar, "0");
    // The new line ends in CR LF although the file used LF, while the untouched last line keeps
    // its missing ending.
    EXPECT_EQ(savedText("ks.cfg"), "DefaultChar=0\r\nDefaultChar=2");
    CApp::readConfig("ks.cfg", true);
    EXPECT_EQ(CApp::defaultChar, 2);

    // A file whose last line has no ending gets one before the appended line.
    saveConfigDirective(D::ShowTips, "no");
    EXPECT_EQ(savedText("ks.cfg"), "DefaultChar=0\r\nDefaultChar=2\r\nShowTips=no\r\n");

    // No file yet: it is created.
    std::filesystem::remove(hdFile("ks.cfg"));
    FileManager::shutdown();
    FileManager::startup();
    saveConfigDirective(D::AcctID, "me");
    EXPECT_EQ(savedText("ks.cfg"), "AcctID=me\r\n");
}

// Line breaks and tabs are dropped from a value before it is written. Otherwise the text after the
// break would be a directive of its own and switch full screen on at the next read.
TEST_F(ConfigTest, SavedValuesStayOneLine)
{
    writeConfig("ks.cfg", ConfigWriter().set("Music", "on"));
    saveConfigDirective(D::PlayerName, "Bob\r\nFullScreen=on\tx");
    EXPECT_EQ(savedText("ks.cfg"), "Music=on\r\nPlayerName=BobFullScreen=onx\r\n");
    CApp::readConfig("ks.cfg", true);
    EXPECT_EQ(CWinApp::fullScreenOption, 0);
    EXPECT_STREQ(CApp::playerName, "BobFullScreen=onx");
}

// While dontSavePassword is set, saving one of these directives removes its line and stores
// nothing, whatever value is passed.
TEST_F(ConfigTest, PasswordLinesAreOnlyRemovedWhileTheyMustNotBeSaved)
{
    writeConfig("ks.cfg", ConfigWriter().set("AcctPassword", "secret").set("Music", "on").set("NumPassTries", "3"));
    CApp::dontSavePassword = 1;
    saveGlobalConfigDirective(D::AcctPassword, "new");
    saveGlobalConfigDirective(D::RememberAcctPW, "yes"); // absent: nothing appended
    saveConfigDirective(D::NumPassTries, "-1");
    EXPECT_EQ(savedText("ks.cfg"), "Music=on\r\n");

    // Writing into the per-character copy never stores them either.
    CApp::dontSavePassword = 0;
    chooseCharacter("acct", "shard", "Bob");
    writeConfig("Desktop/acct/shard/Bob/ks.cfg", ConfigWriter().set("RememberAcctPW", "yes").set("SoundVol", "4"));
    saveConfigDirective(D::RememberAcctPW, "yes");
    saveConfigDirective(D::AcctPassword, "x");
    // The line already in the copy is removed and no new one is added; the next check shows that
    // the value was not moved to the global file instead.
    EXPECT_EQ(savedText("Desktop/acct/shard/Bob/ks.cfg"), "SoundVol=4\r\n");
    EXPECT_EQ(savedText("ks.cfg"), "Music=on\r\n");

    // Otherwise they are written like any directive.
    saveGlobalConfigDirective(D::AcctPassword, "pw");
    EXPECT_EQ(savedText("ks.cfg"), "Music=on\r\nAcctPassword=pw\r\n");
}

// The filter sees a password on its way in and on its way out, and its answer is what gets stored
// in memory or in the file.
TEST_F(ConfigTest, PasswordValuesPassThroughOneFilter)
{
    std::vector<std::string> calls;
    SetConfigPasswordFilter([&](ConfigDirectiveId d, std::string_view v, PasswordDirection dir) {
        // Notes the directive, the direction and the value before the filter: "<" for reading, ">"
        // for saving.
        calls.push_back(std::string(ConfigDirectiveName(d)) + (dir == PasswordDirection::FromFile ? "<" : ">") +
                        std::string(v));
        return dir == PasswordDirection::FromFile ? "plain" : "stored";
    });
    readGlobal(ConfigWriter().set("AcctPassword", "s1").set("Password", "s2").set("FilterPassword", "s3").text());
    EXPECT_STREQ(CApp::acctPassword, "plain");
    EXPECT_STREQ(CApp::playerPassword, "plain");
    EXPECT_STREQ(CApp::filterPassword, "plain");
    saveGlobalConfigDirective(D::Password, "typed");
    EXPECT_EQ(calls, (std::vector<std::string>{"AcctPassword<s1", "Password<s2", "FilterPassword<s3", "Password>typed"}));
    EXPECT_NE(savedText("ks.cfg").find("Password=stored\r\n"), std::string::npos);

    // While passwords must not be saved, the account password is not read either.
    CApp::dontSavePassword = 1;
    // Clears the "plain" left by the first read, so that an empty password afterwards proves the
    // line was skipped.
    CApp::acctPassword[0] = 0;
    readGlobal("AcctPassword=s1\r\n");
    EXPECT_STREQ(CApp::acctPassword, "");
}

// The first save for a character creates the folder and a full copy of the global settings, and
// later ones change just the copy.
TEST_F(ConfigTest, PerCharacterWritesGoToTheCopyAndNeverCarryItIntoTheGlobalFile)
{
    writeConfig("ks.cfg", ConfigWriter().set("ShowTips", "yes").set("SoundVol", "1"));
    chooseCharacter("acct", "shard", "Bob");
    // A new character has no folder yet: it is made, and the copy starts
    // from the global file, which stays as it was.
    ASSERT_FALSE(std::filesystem::exists(tmp.path() / "hd/Desktop/acct/shard/Bob"));
    {
        // A capture of its own, so that the check covers this first save alone: a folder that does
        // not exist yet must not be reported as an error.
        kstest::ReportCapture report;
        saveConfigDirective(D::ShowTips, "no");
        SaveConfigNow();
        EXPECT_EQ(report.errors(), std::vector<std::string>{});
    }
    EXPECT_EQ(savedText("Desktop/acct/shard/Bob/ks.cfg"), "ShowTips=no\r\nSoundVol=1\r\n");
    EXPECT_EQ(savedText("ks.cfg"), "ShowTips=yes\r\nSoundVol=1\r\n");
    saveConfigDirective(D::LastTip, "4");
    EXPECT_EQ(savedText("Desktop/acct/shard/Bob/ks.cfg"), "ShowTips=no\r\nSoundVol=1\r\nLastTip=4\r\n");

    // A folder that cannot be made (a file stands in its way): the global
    // file takes the line.
    chooseCharacter("acct", "shard", "Ann");
    tmp.write("hd/Desktop/acct/shard/Ann", "not a folder");
    saveConfigDirective(D::ShowTips, "no");
    EXPECT_EQ(savedText("ks.cfg"), "ShowTips=no\r\nSoundVol=1\r\n");
}

// In a death test's child: the install folder and its files become
// read-only for this process (as root, the child gives its rights away).
void LoseWriteAccess(const std::string& tmpRoot, const std::string& hd)
{
    ::chmod(tmpRoot.c_str(), 0755);
    // Folders keep their read and search bits, so the walk can go on into them and the files stay
    // readable; only writing is taken away.
    for (const auto& e : std::filesystem::recursive_directory_iterator(hd))
        ::chmod(e.path().c_str(), e.is_directory() ? 0555 : 0444);
    ::chmod(hd.c_str(), 0555);
    // Root is not bound by permission bits, so the identity has to go too. The group is changed
    // first, because after setuid the process may no longer do so. Status 90 keeps a failure here
    // apart from the 0 and 3 of the test.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
        ::_exit(90);
}

TEST_F(ConfigTest, ASettingsFileThatCannotBeWrittenIsReportedAndPlayGoesOn)
{
    writeConfig("ks.cfg", ConfigWriter().set("ClientFirstLaunch", "yes").set("DefaultChar", "1"));
    // In the fast style the child is a plain fork that goes on from here with the file and fixture
    // already in place, instead of starting the test program again.
    GTEST_FLAG_SET(death_test_style, "fast");
    // The child judges itself and answers by exit status: 0 if an error names the file, the user
    // was told exactly once and the file is unchanged, otherwise 3. It leaves through _exit, so
    // the fixture is not torn down twice. The counter is static because the lambda captures
    // nothing.
    EXPECT_EXIT(
        {
            LoseWriteAccess(tmp.path().string(), hdDir());
            static int told = 0;
            files::SetSaveFailureTeller([](const char* line) { told += std::string(line).find("ks.cfg") != std::string::npos; });
            saveConfigDirective(D::ClientFirstLaunch, "no"); // the line is there
            saveConfigDirective(D::LastTip, "3");            // and one to append
            SaveConfigNow();
            int errors = 0;
            for (const std::string& e : reports.errors())
                errors += e.find("ks.cfg") != std::string::npos;
            const bool unchanged = ReadText(hdFile("ks.cfg")) == "ClientFirstLaunch=yes\r\nDefaultChar=1\r\n";
            ::_exit(errors >= 1 && told == 1 && unchanged ? 0 : 3); // in the report, told once for both saves
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ConfigTest, AFailedRenameLeavesTheOldFile)
{
    writeConfig("ks.cfg", ConfigWriter().set("DefaultChar", "1"));
    // New contents replace the file by a rename, so making that one step fail must leave the old
    // file complete.
    FileManager::setRenameForTesting([](const char*, const char*) { return -1; });
    saveConfigDirective(D::DefaultChar, "2");
    EXPECT_EQ(savedText("ks.cfg"), "DefaultChar=1\r\n");
    EXPECT_TRUE(reports.contains(Level::Error, "it keeps its old contents"));
}

// The last line that has a value wins: of "DEU", "FRA extra" and an empty one, the result is
// "FRA", cut at the space. If nothing is found, the caller's string is left as it was.
TEST_F(ConfigTest, RawLookupTakesTheLastLineOfTheDirective)
{
    std::string value = "untouched";
    EXPECT_FALSE(getKSCfgDirective(D::UserLanguageCodeString, value));
    EXPECT_EQ(value, "untouched");
    writeConfig("ks.cfg", ConfigWriter()
                              .set("UserLanguageCodeString", "DEU")
                              .set("Sound", "on")
                              .raw("userlanguagecodestring\tFRA extra")
                              .raw("UserLanguageCodeString="));
    EXPECT_TRUE(getKSCfgDirective(D::UserLanguageCodeString, value));
    EXPECT_EQ(value, "FRA");
    // The lookup also traces other directives it passes on its way through the file.
    EXPECT_TRUE(reports.saw(Level::Trace, "getKSCfgDirective: found 'Sound'.\n"));
    EXPECT_FALSE(getKSCfgDirective(D::AcctID, value));
}

// The new folder is added at the end of the search paths, and a file that exists only there can
// then be opened by its bare name.
TEST_F(ConfigTest, SearchPathDirectiveAddsAFileManagerPath)
{
    tmp.write("extra/only-here.txt", "x");
    readGlobal("FileManagerAddSearchPath=" + (tmp.path() / "extra").string() + "/\r\n");
    EXPECT_EQ(FileManager::searchPath(FileManager::numSearchPaths() - 1), (tmp.path() / "extra").string() + "/");
    FILE* f = FileManager::open("only-here.txt", "rb");
    EXPECT_NE(f, nullptr);
    FileManager::close(f);
}

// Some directives act at once through a hook, in the order of the file. "TranslationServer=off"
// calls nothing, so "translate" appears once for the two lines.
TEST_F(ConfigTest, HooksReceiveTheValuesThatActAtOnce)
{
    std::vector<std::string> got;
    configHooks().setCircleRadius = [&](int r) { got.push_back("radius " + std::to_string(r)); };
    configHooks().setCirclePosition = [&](int x, int y) { got.push_back("pos " + std::to_string(x) + "," + std::to_string(y)); };
    configHooks().setGamePlayWindowSize = [&](int w, int h) { got.push_back("size " + std::to_string(w) + "x" + std::to_string(h)); };
    configHooks().enableTranslationServer = [&] { got.push_back("translate"); };
    readGlobal(ConfigWriter()
                   .set("CircleTransRadius", "300")
                   .set("CircleTransPos", "5,6")
                   .set("GamePlayWindowSize", "800x600")
                   .set("TranslationServer", "off")
                   .set("TranslationServer", "yes")
                   .text());
    EXPECT_EQ(got, (std::vector<std::string>{"radius 300", "pos 5,6", "size 800x600", "translate"}));
    // The radius goes to the hook and is also kept as an option.
    EXPECT_EQ(configSettings().circleTransRadius, 300);
}

// Renames onto the install's "ks.cfg", the real rename done.
int g_settingsRenames = 0;
// Stands in for the rename step and counts how often the settings file is really replaced. A
// character's copy ends in "/ks.cfg" too and would be counted, so use it without a chosen
// character.
int CountingRename(const char* from, const char* to)
{
    // The length is checked first, because size() - 7 would wrap around for a shorter name and
    // substr would throw.
    g_settingsRenames += std::string(to).size() >= 7 && std::string(to).substr(std::string(to).size() - 7) == "/ks.cfg";
    return std::rename(from, to);
}

TEST_F(ConfigTest, ChangesAreHeldAndWrittenOnceAFewSecondsAfterTheFirst)
{
    // Time moves only through advance, so the delay can be tested to the millisecond without
    // waiting.
    os::FakeClock clock(50000);
    writeConfig("ks.cfg", ConfigWriter().set("Music", "on").set("LastTip", "1"));
    const std::string before = ReadText(hdFile("ks.cfg"));
    g_settingsRenames = 0;
    FileManager::setRenameForTesting(CountingRename);
    // Together with the two calls below this makes 201 saves, which must end in a single rename.
    for (int tip = 2; tip <= 200; ++tip)
        saveConfigDirective(D::LastTip, std::to_string(tip).c_str());
    saveConfigDirective(D::ShowTips, "no");
    saveConfigDirective(D::LastTip, "201");

    // Held: the file is as it was, yet the client reads its own changes.
    EXPECT_EQ(ReadText(hdFile("ks.cfg")), before);
    std::string value;
    // The raw lookup has to include held changes, or the client would see old values until the
    // delay is over.
    ASSERT_TRUE(getKSCfgDirective(D::LastTip, value));
    EXPECT_EQ(value, "201");
    // One millisecond short of the delay, so nothing may be written yet.
    clock.advance(configfiles::kSaveDelayMs - 1);
    SaveConfigIfDue();
    EXPECT_EQ(g_settingsRenames, 0);
    EXPECT_EQ(ReadText(hdFile("ks.cfg")), before);

    clock.advance(1);
    SaveConfigIfDue();
    EXPECT_EQ(g_settingsRenames, 1);
    EXPECT_EQ(ReadText(hdFile("ks.cfg")), "Music=on\r\nLastTip=201\r\nShowTips=no\r\n");
    EXPECT_FALSE(configfiles::Pending());
    clock.advance(10 * configfiles::kSaveDelayMs);
    SaveConfigIfDue();
    EXPECT_EQ(g_settingsRenames, 1) << "nothing new, nothing written";

    // The delay counts from the first change, not the last.
    saveConfigDirective(D::LastTip, "300");
    clock.advance(configfiles::kSaveDelayMs - 10);
    saveConfigDirective(D::LastTip, "301");
    // The delay has now passed since the value 300 but just 10 ms since 301. The file must be
    // written now, and with the later value.
    clock.advance(10);
    SaveConfigIfDue();
    EXPECT_EQ(g_settingsRenames, 2);
    EXPECT_EQ(ReadText(hdFile("ks.cfg")), "Music=on\r\nLastTip=301\r\nShowTips=no\r\n");
}

// If the file cannot be read to its end, writing back what was read would lose the rest. The save
// is given up, the old file stays and the change remains pending.
TEST_F(ConfigTest, AFileThatCannotBeReadWholeIsNotWrittenAndItsChangesWait)
{
    os::FakeClock clock(50000);
    const std::string text = "Music=on\r\n" + kstest::NoteLines(60) + "LastTip=1\r\n";
    tmp.write("hd/ks.cfg", text);
    // The reads fail after 1000 bytes, so the text must be longer, with LastTip at the very end.
    ASSERT_GT(text.size(), 1000u);
    int told = 0;
    // The callback captures nothing, so it reaches the local counter through a static pointer.
    static int* toldCount = nullptr;
    toldCount = &told;
    files::SetSaveFailureTeller([](const char* line) { *toldCount += std::string(line).find("ks.cfg") != std::string::npos; });
    kstest::FailReadsAfter(1000);
    saveConfigDirective(D::LastTip, "2");
    SaveConfigNow();
    clock.advance(configfiles::kSaveDelayMs);
    SaveConfigIfDue(); // after a failed save only a new change tries again
    EXPECT_EQ(ReadText(hdFile("ks.cfg")), text) << "not a line lost";
    EXPECT_TRUE(reports.contains(Level::Error, "could not be read whole"));
    EXPECT_TRUE(reports.contains(Level::Error, "it keeps its old contents"));
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(configfiles::Pending());

    // The disk mended: the change waited and is made over every line.
    files::SetReadForTesting(nullptr);
    // A failed save is not repeated by time alone; this new change starts the delay again and
    // carries the waiting one along.
    saveConfigDirective(D::ShowTips, "no");
    clock.advance(configfiles::kSaveDelayMs);
    SaveConfigIfDue();
    std::string expected = text;
    // The 9 is the length of "LastTip=1".
    expected.replace(expected.find("LastTip=1"), 9, "LastTip=2");
    EXPECT_EQ(ReadText(hdFile("ks.cfg")), expected + "ShowTips=no\r\n");
    // The callback writes through a pointer to a local variable, so it must be gone before the
    // test returns.
    files::SetSaveFailureTeller(nullptr);
}

// Two processes share one file. A save must apply its own changes to the file as it is at that
// moment, not to an older state in memory.
TEST_F(ConfigTest, TwoClientsOfOneInstallKeepEachOthersLines)
{
    writeConfig("ks.cfg", ConfigWriter().set("Music", "on"));
    saveConfigDirective(D::LastTip, "7"); // held by this client
    // Another client of the install saves its own change meanwhile.
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    // The fork also copied the held LastTip change, which is dropped first so that the child acts
    // as a separate client. It ends with _exit to stay out of the parent's test run.
    if (other == 0) {
        configfiles::ResetForTesting(); // nothing of this client's
        saveConfigDirective(D::ShowTips, "no");
        ::_exit(configfiles::SaveNow() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(ReadText(hdFile("ks.cfg")), "Music=on\r\nShowTips=no\r\n");

    // This client's save reads the file again under the lock: while it
    // replaces the file no other client can take the lock.
    static std::string lockPath;
    // -1 means that the rename was never reached, so the check for 0 below proves both that the
    // file was replaced and that the lock was refused.
    static int lockTaken = -1;
    lockPath = hdFile("ks.cfg.lock");
    FileManager::setRenameForTesting([](const char* from, const char* to) {
        // The file is opened anew because flock belongs to an open file: a second open conflicts
        // with the held lock even within one process. LOCK_NB makes the attempt fail at once
        // instead of waiting for ever.
        const int fd = ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC);
        lockTaken = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (fd >= 0)
            ::close(fd);
        return std::rename(from, to);
    });
    SaveConfigNow();
    EXPECT_EQ(lockTaken, 0) << "the lock is held through the replace";
    // The other client's ShowTips line survives and LastTip is appended after it.
    EXPECT_EQ(ReadText(hdFile("ks.cfg")), "Music=on\r\nShowTips=no\r\nLastTip=7\r\n");

    // Once saved, the lock is free again.
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
}

} // namespace
