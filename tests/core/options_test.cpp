/*
 * Checks the game's options from the setters through to the saved text. Options are named by
 * UTF-16 keys and come in check box, colour, slider, font and radio kinds, with getters for the
 * saved and the default value. Setting one changes program-wide state in configSettings() and
 * CApp, may call a function in configHooks(), and for some options raises configRestartNeeded. A
 * save keeps the unrelated lines of ks.cfg and puts a freshly built option block after them;
 * SaveConfigOptions also handles the chosen character's files. The later tests compare that text
 * whole, read it back, and make the read fail part way.
 */
#include "install_fixture.h"

#include "core/config.h"
#include "core/options.h"
#include "core/mainwindow.h"
#include "core/app.h"
#include "files/save.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using kstest::ConfigWriter;
using kstest::ReadText;
using Level = KSReport::Level;

class OptionsTest : public kstest::ConfigFileTest {
protected:
    // The shared file, as opposed to a character's own copy under Desktop.
    std::string globalText() const { return savedText("ks.cfg"); }
};

// The block a save writes: every check box, then the given restart, colour
// and further lines around the one colour whose reader default differs.
std::string block(bool withRememberPassword, const std::string& restart, const std::string& colours,
                  const std::string& rest)
{
    // Lines end in CRLF and stand in the order the save writes them, since the tests compare the
    // whole text and not a set of lines.
    std::string b = ";------------------------------\r\n"
                    "Sound=on\r\nMusic=on\r\nFootsteps=on\r\nAllowPathfind=on\r\nHoldTabForCombat=on\r\n"
                    "OffsetGumps=on\r\nAutoArrangeMinimized=on\r\nAssumePlayAsGhost=on\r\nUseCircleTrans=off\r\n"
                    "ScaleBarkTimes=on\r\nFrameSkipping=off\r\nNotorietyQuery=on\r\nShowIntroAnim=off\r\n"
                    "OrderCacheOnStartup=off\r\nSaveJournal=off\r\nJournalSaveUnicode=off\r\n";
    // Absent from a character's own file, and from the shared file while CApp::dontSavePassword is
    // set.
    if (withRememberPassword)
        b += "RememberAcctPW=off\r\n";
    b += "GlobalQueue=off\r\nFilterPWOn=off\r\nObscenityFilter=on\r\nFullScreen=off\r\nUseToolTips=on\r\n"
         "PopupHelpEnabled=on\r\nPopupHelpSticky=off\r\nPopupHelpPersistant=on\r\nTranslationServer=on\r\n"
         "TranslationServerAutomatic=on\r\nColoredLighting=on\r\nShadedFonts=off\r\nShowIncomingNames=on\r\n"
         "StatReport=on\r\nDarkNights=off\r\nAlwaysRun=off\r\nTreeCanopies=off\r\nDesolation=on\r\n"
         "CombatMusic=on\r\n";
    // PartyMessageColor appears even when nobody changed it, because its starting value 368 is not
    // the table default. Setting it to 144, which is the default, makes the line disappear.
    return b + restart + colours + "PartyMessageColor=368\r\n" + rest;
}

// The block with every option at its default.
std::string defaultBlock(bool withRememberPassword = true)
{
    // Options outside the check box list are written when they differ from their default, so the
    // three variable parts are empty here.
    return block(withRememberPassword, "", "", "");
}

TEST_F(OptionsTest, KeysMatchTheFirstNameTheyBeginWithCase)
{
    // A key may be a shortened form of an option's name: "Foot" finds Footsteps and "Page$" finds
    // PageFlip$. The reverse fails, so "Sound8Bit" is not taken for Sound. A key ending in a
    // dollar sign is looked up among other names, which is why "FullScreen$" finds nothing. An
    // unknown key reads as 0, just like an option that is off, so the checkbox column has to tell
    // them apart.
    struct Case {
        std::u16string key;
        bool checkbox;
        uint8_t value;
    } cases[] = {
        {u"Sound", true, 1},      {u"Foot", true, 1},        {u"sound", false, 0},    {u"Sound8Bit", false, 0},
        {u"Sound8Bit$", true, 0}, {u"Mouse$", true, 1},      {u"Page$", true, 1},     {u"Nope", false, 0},
        {u"AssumePlay", true, 1}, {u"FullScreen$", false, 0}, {u"Use565$", true, 0},  {u"use565$", false, 0},
    };
    for (auto& c : cases) {
        // Narrows the key one character at a time for the failure message, which works because the
        // keys here are plain ASCII.
        const std::string shown(c.key.begin(), c.key.end());
        EXPECT_EQ(IsCheckboxConfigOption(c.key), c.checkbox) << shown;
        EXPECT_EQ(GetSavedCheckboxConfigOption(c.key), c.value) << shown;
    }
    // The default getters do not simply repeat the starting value: AssumePlayAsGhost reads 1 as
    // saved in the table above, but 0 here.
    EXPECT_EQ(GetDefaultCheckboxConfigOption(u"AssumePlayAsGhost"), 0);
    EXPECT_EQ(GetDefaultCheckboxConfigOption(u"TranslationServer"), 0);
    EXPECT_EQ(GetDefaultCheckboxConfigOption(u"MouseThread$"), 1);
    EXPECT_EQ(GetDefaultCheckboxConfigOption(u"Nope"), 0);

    EXPECT_TRUE(IsColorConfigOption(u"ChatColorText"));
    // Keys with a percent sign are colours too, and the next line shows that extra characters
    // after the name are refused.
    EXPECT_TRUE(IsColorConfigOption(u"%SpeechHue"));
    EXPECT_FALSE(IsColorConfigOption(u"%SpeechHueX"));
    EXPECT_EQ(GetSavedColorConfigOption(u"ChatColorText"), 32736);
    EXPECT_EQ(GetSavedColorConfigOption(u"ChatColorTextBackground"), 0);
    EXPECT_EQ(GetSavedSliderConfigOption(u"SoundVol"), 255);
    EXPECT_EQ(GetSavedSliderConfigOption(u"Nope"), 0);
    EXPECT_EQ(GetDefaultFontConfigOption(u"ChatFontNumber"), 2);
    EXPECT_EQ(GetSavedRadioConfigOption(u"Language"), "English");
    EXPECT_EQ(GetSavedRadioConfigOption(u"Nope"), "");
}

TEST_F(OptionsTest, RestartOptionsHoldAPendingValueUntilTheNextStart)
{
    SetSavedCheckboxConfigOption(u"PageFlip$", 1); // the value it has
    EXPECT_EQ(configRestartNeeded, 0);
    SetSavedCheckboxConfigOption(u"PageFlip$", 0);
    EXPECT_EQ(configRestartNeeded, 1);
    // The running setting keeps its old value, while the getter already answers with the pending
    // one.
    EXPECT_EQ(configSettings().pageFlip, 1);
    EXPECT_EQ(GetSavedCheckboxConfigOption(u"PageFlip$"), 0);

    // Lowered by hand, so that the next calls show whether they raise it again.
    configRestartNeeded = 0;
    SetSavedCheckboxConfigOption(u"PageFlip$", 0); // equal to the pending value
    EXPECT_EQ(configRestartNeeded, 0);
    SetSavedCheckboxConfigOption(u"PageFlip$", 1); // back to the setting, but not to the pending value
    EXPECT_EQ(configRestartNeeded, 1);
}

TEST_F(OptionsTest, CheckboxesActAtOnceWhereTheyMust)
{
    // Each hook adds its own word, so one comparison checks which hooks ran, with what value and
    // in what order. The two popup options add nothing.
    std::vector<std::string> calls;
    configHooks().setFullScreen = [&](bool on) { calls.push_back(on ? "full" : "window"); };
    configHooks().enableSound = [&](bool on) { calls.push_back(on ? "sound on" : "sound off"); };
    configHooks().enableMusic = [&](bool on) { calls.push_back(on ? "music on" : "music off"); };
    SetSavedCheckboxConfigOption(u"FullScreen", 1);
    SetSavedCheckboxConfigOption(u"Sound", 0);
    SetSavedCheckboxConfigOption(u"Music", 0);
    SetSavedCheckboxConfigOption(u"PopupHelpSticky", 1);
    SetSavedCheckboxConfigOption(u"PopupHelpPersistant", 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"full", "sound off", "music off"}));
    EXPECT_EQ(CWinApp::fullScreenOption, 1);
    EXPECT_EQ(configSettings().sound, 0);
    // The popup options reach the live popup state at once, and the last check shows that the
    // stored setting changes along with it.
    EXPECT_EQ(configSettings().helpPopupLive.sticky, 1);
    EXPECT_EQ(configSettings().helpPopupLive.persistent, 0);
    EXPECT_EQ(configSettings().popupHelpPersistant, 0);
}

TEST_F(OptionsTest, ColourKeysWithoutRows)
{
    // Selects the slot of the per-character hue arrays that the two keys below write to.
    CApp::defaultChar = 2;
    SetSavedColorConfigOption(u"%SpeechHue", 33);
    SetSavedColorConfigOption(u"%EmoteHue", 44);
    EXPECT_EQ(CApp::speechHue, 33);
    EXPECT_EQ(CApp::charSpeechHues[2], 33);
    EXPECT_EQ(CApp::charEmoteHues[2], 44);
    EXPECT_EQ(GetSavedColorConfigOption(u"%EmoteHue"), 44);

    SetSavedColorConfigOption(u"%PartyMessageColor", 55);
    EXPECT_EQ(configSettings().partyMessageColor, 55);
    // The party colour is held in two places, and the setter has to keep both in step.
    EXPECT_EQ(CApp::partyMessageColor, 55);
    EXPECT_EQ(GetSavedColorConfigOption(u"%PartyMessageColor"), 55);
    EXPECT_EQ(GetDefaultColorConfigOption(u"%PartyMessageColor"), 0);

    SetSavedColorConfigOption(u"PopupHelpTextColor", 0x1234);
    EXPECT_EQ(configSettings().helpPopupLive.textColor, 0x1234);

    // The default speech hue is drawn anew on each call, from 1 to 1000. Fifty draws that all
    // agree are next to impossible if the draw is even, so more than one distinct value is a fair
    // demand.
    std::set<int32_t> defaults;
    for (int i = 0; i < 50; ++i) {
        int32_t v = GetDefaultColorConfigOption(u"%SpeechHue");
        EXPECT_GE(v, 1);
        EXPECT_LE(v, 1000);
        defaults.insert(v);
    }
    EXPECT_GT(defaults.size(), 1u);
}

TEST_F(OptionsTest, SlidersAndFonts)
{
    std::vector<int> volumes;
    int radius = 0;
    configHooks().setSoundVolume = [&](int v) { volumes.push_back(v); };
    // Music volumes are stored negated, so one list shows which hook was called: 255 came from
    // sound and -10 from music.
    configHooks().setMusicVolume = [&](int v) { volumes.push_back(-v); };
    configHooks().setCircleRadius = [&](int r) { radius = r; };
    // The hook receives 300 cut down to 255, yet the saved value stays 300, as the getter shows
    // below.
    SetSavedSliderConfigOption(u"SoundVol", 300);
    SetSavedSliderConfigOption(u"MusicVol", 10);
    SetSavedSliderConfigOption(u"CircleTransRadius", 90);
    EXPECT_EQ(volumes, (std::vector<int>{255, -10}));
    EXPECT_EQ(radius, 90);
    EXPECT_EQ(GetSavedSliderConfigOption(u"SoundVol"), 300);
    EXPECT_EQ(GetDefaultSliderConfigOption(u"BarkTimeModifier"), 100);
    SetSavedFontConfigOption(u"ToolTipFont", 2);
    EXPECT_EQ(configSettings().toolTipFont, 2);
    EXPECT_EQ(GetSavedFontConfigOption(u"ToolTipFont"), 2);
}

TEST_F(OptionsTest, RadioChoices)
{
    int switches = 0;
    bool full = false;
    // Captures the flag by reference, so setting it further down changes the answer without a new
    // hook.
    configHooks().isFullScreen = [&] { return full; };
    configHooks().setFullScreen = [&](bool) { ++switches; };

    SetSavedRadioConfigOption(u"GamePlayWindowSize", u"640X480"); // the same without regard to case
    EXPECT_EQ(configRestartNeeded, 0);
    SetSavedRadioConfigOption(u"GamePlayWindowSize", u"800x600");
    // A different size needs a restart, whereas the same size in another letter case did not.
    EXPECT_EQ(configRestartNeeded, 1);
    // The resolution stays the player's: full screen itself holds the game area.
    EXPECT_EQ(configSettings().fullScreenRes, "640x480");
    EXPECT_FALSE(reports.contains(Level::Warning, "FullScreenRes"));
    EXPECT_EQ(switches, 0); // not in full screen

    full = true;
    SetSavedRadioConfigOption(u"FullScreenRes", u"1024x768");
    EXPECT_EQ(switches, 2); // left and entered again
    SetSavedRadioConfigOption(u"FullScreenRes", u"1024x768");
    EXPECT_EQ(switches, 2);

    // Each character keeps its low byte: U+00E7 becomes 0xE7, and U+0141 becomes 0x41, the letter
    // A. The expected literal is split after \xe7 because the following "a" would otherwise be
    // read as another hex digit.
    SetSavedRadioConfigOption(u"Language", u"Fran\u00e7ais\u0141");
    EXPECT_EQ(GetSavedRadioConfigOption(u"Language"), "Fran\xe7" "ais\x41");
    EXPECT_EQ(GetDefaultRadioConfigOption(u"FullScreenRes"), "640x480");
}

TEST_F(OptionsTest, OptionLines)
{
    // Decides which lines a save replaces. The name may be shortened, so "Mouse=fast" counts, but
    // its case must match. Leading blanks are skipped and a space can end the name, as in
    // "SoundVol 10". A line with no name before the equals sign is not an option, though an empty
    // name would begin every option's name. The dashed line counts at its full length but not when
    // cut short.
    struct Case {
        const char* line;
        bool option;
    } cases[] = {
        {";------------------------------", true}, {"Mouse=fast", true},     {"use565=on", false},
        {"Use565=on", true},                       {"PlayerName=Bob", false}, {"", false},
        {" \t=", false},                           {"%SpeechHue=5", true},   {"SoundVol 10", true},
        {"Language=x", true},                      {"LoginServer=1.2.3.4,7775", false},
        {";-----", false},                         {"\tChatColorText=#ffffff", true},
    };
    for (auto& c : cases)
        EXPECT_EQ(IsConfigOptionLine(c.line), c.option) << c.line;
}

TEST_F(OptionsTest, SavingRewritesTheBlockAndKeepsOtherLines)
{
    // Mouse and SoundVol are option lines and give way to the new block, and the two blank lines
    // go as well. The lower-case use565 does not match an option, so it stays beside the new
    // Use565 line.
    writeConfig("ks.cfg", ConfigWriter()
                              .set("PlayerName", "Bob")
                              .set("Mouse", "fast")
                              .set("use565", "on")
                              .set("SoundVol", "3")
                              .loginServer("10.0.0.1,7775")
                              .raw("")
                              .raw(""));
    SetSavedCheckboxConfigOption(u"Use565$", 1);
    SetSavedColorConfigOption(u"ChatColorInput", 0x7FFF);
    SetSavedColorConfigOption(u"HighlightColorEnemy", 7);
    SetSavedSliderConfigOption(u"SoundVol", 200);
    // The line break is dropped when the value is written, giving "Language=DeutschSound=off", so
    // a value cannot start a line of its own.
    SetSavedRadioConfigOption(u"Language", u"Deutsch\r\nSound=off");
    SaveConfigOptionsOldWay();

    const std::string expected = "PlayerName=Bob\r\nuse565=on\r\nLoginServer=10.0.0.1,7775\r\n" +
                                 block(true, "Use565=on\r\n", "ChatColorInput=#f8f8f8\r\nHighlightColorEnemy=7\r\n",
                                       "SoundVol=200\r\nLanguage=DeutschSound=off\r\n");
    EXPECT_EQ(globalText(), expected);
    // The second save must recognise the first one's block, separator included, and replace it
    // rather than add another.
    SaveConfigOptionsOldWay();
    EXPECT_EQ(globalText(), expected); // saving twice gives the same file
}

TEST_F(OptionsTest, LongLinesAreKeptWholeInBothFiles)
{
    const std::string exact = "JournalSaveFile=" + std::string(255 - 16, 'a');
    const std::string longer = "LoginServer=" + std::string(244, 'b') + ",2593"; // 260 characters
    const std::string note = ";" + std::string(1000, 'c');
    const ConfigWriter lines = ConfigWriter().raw(exact).raw(longer).raw(note).set("PlayerName", "Bob");
    const std::string kept = exact + "\r\n" + longer + "\r\n" + note + "\r\nPlayerName=Bob\r\n";
    writeConfig("ks.cfg", lines);
    // The account, shard and name form the path of the character's own file, so they have to match
    // the directory written below.
    chooseCharacter("acct", "Shard", "Bob");
    writeConfig("Desktop/acct/Shard/Bob/ks.cfg", lines);
    SaveConfigOptions();
    EXPECT_EQ(globalText(), kept + defaultBlock());
    // Same kept lines as the shared file, but the block leaves out RememberAcctPW.
    EXPECT_EQ(savedText("Desktop/acct/Shard/Bob/ks.cfg"), kept + defaultBlock(false));
}

TEST_F(OptionsTest, ColourLinesUseTheirRowForm)
{
    writeConfig("ks.cfg", ConfigWriter());
    // Chat colours hold five bits each of red, green and blue, and are written as eight-bit hex
    // pairs. 0x7C00 has red at 31, and 31 * 8 = 248 gives f8; 0x001F does the same for blue.
    // PartyMessageColor is written as a plain decimal number instead.
    SetSavedColorConfigOption(u"ChatColorText", 0x7C00);
    SetSavedColorConfigOption(u"ChatColorName", 0x001F);
    SetSavedColorConfigOption(u"PartyMessageColor", 144);
    SaveConfigOptionsOldWay();
    const std::string text = globalText();
    EXPECT_NE(text.find("ChatColorText=#f80000\r\n"), std::string::npos);
    EXPECT_NE(text.find("ChatColorName=#0000f8\r\n"), std::string::npos);
    EXPECT_EQ(text.find("PartyMessageColor="), std::string::npos); // equal to the table default
}

TEST_F(OptionsTest, PasswordLinesLeaveTheFilesWhileTheyMustNotBeSaved)
{
    const ConfigWriter withPasswords =
        ConfigWriter().set("AcctPassword", "x").set("RememberAcctPW", "on").set("NumPassTries", "2").set("AcctID", "me");
    writeConfig("ks.cfg", withPasswords);
    SaveConfigOptionsOldWay();
    // The file said RememberAcctPW=on, but the block says off: the old line is dropped and the
    // value comes from the settings in memory.
    EXPECT_EQ(globalText(), "AcctPassword=x\r\nNumPassTries=2\r\nAcctID=me\r\n" + defaultBlock());

    CApp::dontSavePassword = 1;
    writeConfig("ks.cfg", withPasswords);
    SaveConfigOptionsOldWay();
    // With the flag set, the password and its try count are removed along with the RememberAcctPW
    // line, while the account name stays.
    EXPECT_EQ(globalText(), "AcctID=me\r\n" + defaultBlock(false));

    // The per-character copy never keeps them.
    CApp::dontSavePassword = 0;
    // The flag is back at 0, so what disappears from this copy goes because it belongs to a
    // character.
    chooseCharacter("acct", "shard", "Bob");
    writeConfig("Desktop/acct/shard/Bob/ks.cfg", withPasswords);
    SaveConfigOptions();
    EXPECT_EQ(savedText("Desktop/acct/shard/Bob/ks.cfg"), "AcctID=me\r\n" + defaultBlock(false));
}

TEST_F(OptionsTest, SaveConfigOptionsWritesTheCharacterFilesOnlyWhenTheyExist)
{
    writeConfig("ks.cfg", ConfigWriter().set("AcctID", "me"));
    SaveConfigOptions();
    EXPECT_TRUE(reports.saw(Level::Message, "Servername or CApp::name no good, returning.\n"));
    // The shared hue file is written even though no character is chosen and the save stops early.
    EXPECT_EQ(kstest::ReadFileBytes(hdFile("chardata.mul")).size(), 20u);

    chooseCharacter("acct", "shard", "Bob");
    // The directory exists but holds no ks.cfg. The save must not create one there, yet it does
    // write chardata.mul.
    std::filesystem::create_directories(tmp.path() / "hd/Desktop/acct/shard/Bob");
    CApp::charSpeechHues[0] = 0x1234;
    SaveConfigOptions();
    EXPECT_FALSE(std::filesystem::exists(hdFile("Desktop/acct/shard/Bob/ks.cfg")));
    std::vector<uint8_t> hues = kstest::ReadFileBytes(hdFile("Desktop/acct/shard/Bob/chardata.mul"));
    ASSERT_EQ(hues.size(), 20u);
    // Hues are 16-bit with the low byte first, so 0x1234 is stored as 0x34, 0x12. The 20 bytes are
    // five speech hues followed by five emote hues, which puts the first emote hue at byte 10; for
    // 549 its low byte is 37.
    EXPECT_EQ(hues[0], 0x34);
    EXPECT_EQ(hues[1], 0x12);
    EXPECT_EQ(hues[10], 549 & 0xFF); // emote hues follow the speech hues
    // CApp's static members outlive the test, so the marker value is not left behind.
    CApp::charSpeechHues[0] = 690;
}

TEST_F(OptionsTest, AFileTheClientWroteReadsBackToTheSameValues)
{
    writeConfig("ks.cfg", ConfigWriter().set("AcctID", "me"));
    SetSavedCheckboxConfigOption(u"Sound", 0);
    SetSavedCheckboxConfigOption(u"AlwaysRun", 1);
    SetSavedCheckboxConfigOption(u"TranslationServer", 0);
    // The two options with a dollar sign take effect at the next start, which the reset and
    // re-read below stand in for.
    SetSavedCheckboxConfigOption(u"MouseThread$", 0);
    SetSavedCheckboxConfigOption(u"GDIFullScreen$", 1);
    SetSavedColorConfigOption(u"ChatColorSelfText", 0x4210);
    SetSavedColorConfigOption(u"HighlightColorMurderer", 1001);
    SetSavedColorConfigOption(u"%PartyMessageColor", 90);
    SetSavedSliderConfigOption(u"CircleTransRadius", 100);
    SetSavedSliderConfigOption(u"ToolTipPreDelay", 250);
    SetSavedFontConfigOption(u"BarkFontNumber", 1);
    SetSavedRadioConfigOption(u"GamePlayWindowSize", u"800x600");
    SaveConfigOptionsOldWay();
    SaveConfigNow(); // the quit

    // Clears the values in memory, so that the checks below can succeed only through what the file
    // holds.
    ResetOptionsForTesting();
    CApp::readConfig("ks.cfg", true);
    auto& s = configSettings();
    EXPECT_EQ(s.sound, 0);
    EXPECT_EQ(s.alwaysRun, 1);
    EXPECT_EQ(s.translationServer, 0);
    EXPECT_EQ(s.mouseThread, 0);
    EXPECT_EQ(s.gdiFullScreen, 1);
    EXPECT_EQ(s.chatColorSelfText, 0x4210);
    // The murderer colour is entry 5 of the highlight array.
    EXPECT_EQ(s.highlightColor[5], 1001);
    EXPECT_EQ(s.partyMessageColor, 90);
    EXPECT_EQ(CApp::partyMessageColor, 90);
    EXPECT_EQ(s.circleTransRadius, 100);
    EXPECT_EQ(s.toolTipPreDelay, 250);
    EXPECT_EQ(s.barkFontNumber, 1);
    EXPECT_EQ(s.gamePlayWindowSize, "800x600");
    // Choosing a game window of 800x600 must not alter the full-screen resolution, on disk either.
    EXPECT_EQ(s.fullScreenRes, "640x480");
    EXPECT_STREQ(CApp::acctID, "me");
}

// The player's save of the options, with "ks.cfg" failing part way through
// its read: the file keeps every line, the player is told, and the save
// goes through once the disk reads again.
TEST_F(OptionsTest, AnOptionSaveAfterAReadErrorLeavesTheFileWhole)
{
    const std::string kept = "PlayerName=Bob\r\n" + kstest::NoteLines(400) + "LoginServer=10.0.0.1,7775\r\n";
    tmp.write("hd/ks.cfg", kept);
    // The read breaks off after 4096 bytes, so the file has to be well beyond that for the failure
    // to fall in its middle.
    ASSERT_GT(kept.size(), 8192u);
    // Static so that the lambda below can count without a capture. The assignment after it resets
    // the count when the test is repeated in one process.
    static int told = 0;
    told = 0;
    // Adds 1 for a message that names ks.cfg and 0 for others.
    files::SetSaveFailureTeller([](const char* line) { told += std::string(line).find("ks.cfg") != std::string::npos; });
    kstest::FailReadsAfter(4096);
    SetSavedCheckboxConfigOption(u"Sound", 0);
    SaveConfigOptions();
    // Had the save gone ahead with the part it could read, the tail and its LoginServer line would
    // be gone.
    EXPECT_EQ(ReadText(hdFile("ks.cfg")), kept);
    EXPECT_EQ(told, 1);
    SaveConfigOptions(); // saved again: still nothing lost, told once
    EXPECT_EQ(ReadText(hdFile("ks.cfg")), kept);
    EXPECT_EQ(told, 1);

    // Passing null ends the simulated failure, so the next save can read the whole file.
    files::SetReadForTesting(nullptr);
    SaveConfigOptions();
    const std::string saved = ReadText(hdFile("ks.cfg"));
    EXPECT_EQ(saved.substr(0, kept.size()), kept);
    // The search starts where the kept lines end, so the match must lie in the appended block.
    // Sound=off was set while reads were failing, which shows that the change was held in memory
    // until a save succeeded.
    EXPECT_NE(saved.find("\r\nSound=off\r\n", kept.size()), std::string::npos);
    files::SetSaveFailureTeller(nullptr);
}

} // namespace
