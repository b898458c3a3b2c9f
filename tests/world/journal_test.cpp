/*
 * Exercises the journal, a linked list of at most 100 text lines with views attached to it,
 * together with the log file it feeds and the skill-change messages that end up in it. A test sets
 * global state (settings, bubble kind, speaker buffer, skill values), adds lines through
 * TextManager or the message functions, then reads back the list, the last line or the log bytes.
 * Because that state is shared across tests, the fixture resets it on both sides of each one. Log
 * tests close the log before comparing file contents.
 */
#include "core/install_fixture.h"

#include "world/skills.h"
#include "net/mobpackets.h"
#include "core/bounds.h"
#include "core/config.h"
#include "app/linkregistry.h"
#include "app/wiring_world.h"
#include "render/font.h"
#include "support/fonts_writer.h"
#include "support/temp_dir.h"
#include "world/journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Base fixture for the journal tests. The base class is set up first and torn down last, so the
// settings and temporary directory it supplies are there for everything in between.
class JournalTest : public kstest::ConfigFileTest {
protected:
    void SetUp() override
    {
        ConfigFileTest::SetUp();
        WireWorldModelLinks();
        ResetJournalForTesting();
        loadFonts({3, 9});
        TextManager::startup();
    }
    // Fonts of the given slots, each glyph 5 wide and 10 high with 2 below
    // the baseline.
    static void loadFonts(const std::vector<int>& present)
    {
        // 25 slots give valid indexes 0 to 24. Those not listed in present stay in the table but
        // are marked absent, which lets a test tell a missing font from a number outside the
        // table.
        std::vector<kstest::FontSpec> slots(25);
        for (auto& f : slots)
            f.present = false;
        for (int slot : present) {
            slots[slot].present = true;
            for (int code = 32; code < 256; ++code)
                slots[slot].glyphs[code] = kstest::SolidGlyph(5, 10, 2, 0x7FFF);
        }
        const std::vector<uint8_t> bytes = kstest::FontsFileBytes(slots);
        FontManager::LoadFontsFromBytes(bytes.data(), bytes.size());
    }
    void TearDown() override
    {
        ResetJournalForTesting();
        FontManager::LoadFontsFromBytes(nullptr, 0);
        // Skill messages depend on the difference from these stored values, so a leftover value
        // would change what the next test sees.
        std::fill(std::begin(skillValues), std::end(skillValues), uint16_t{0});
        // Cleared here because SkillChangeTest installs a name source but has no TearDown of its
        // own.
        LoadSkillNamesFrom(nullptr);
        ResetLinks();
        ConfigFileTest::TearDown();
    }

    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        // Walks from the oldest line to the newest and reads only the narrow text, so a line added
        // as Unicode shows up as an empty string.
        for (JournalLine* l = TextManager::lineList; l; l = l->next)
            out.push_back(l->text);
        return out;
    }

    void logTo(const std::string& path, bool unicode)
    {
        // Only the settings change here. The file is opened when the next line is added.
        ConfigSettings& s = configSettings();
        s.journalSaving = 1;
        s.journalSaveFile = path;
        s.journalSaveUnicode = unicode ? 1 : 0;
    }
};

struct RecordingView : JournalView {
    void OnJournalChanged() override { ++refreshes; }
    int refreshes = 0;
};

TEST_F(JournalTest, HoldsTheLastHundredLinesAndMovesAViewOffTheDroppedOne)
{
    RecordingView view;
    TextManager::AddView(&view);
    for (int i = 0; i < 100; ++i)
        TextManager::AddText(std::to_string(i).c_str(), 0);
    // Points the view at line "0", the one the next addition drops. Without being moved on, the
    // view would be left holding a pointer to a removed line.
    view.firstShown = TextManager::lineList;
    EXPECT_EQ(TextManager::lineCount(), 100);

    TextManager::AddText("100", 5);
    EXPECT_EQ(TextManager::lineCount(), 100);
    EXPECT_EQ(TextManager::lineList->text, "1");
    EXPECT_EQ(TextManager::lineList->previous, nullptr);
    EXPECT_EQ(TextManager::lastLine->text, "100");
    EXPECT_EQ(TextManager::lastLine->hue, 5);
    EXPECT_EQ(view.firstShown, TextManager::lineList);
    // 100 additions plus one more: dropping the oldest line causes no refresh of its own.
    EXPECT_EQ(view.refreshes, 101);
}

TEST_F(JournalTest, ViewsLeaveTheJournalWhenDestroyed)
{
    {
        // The inner block ends the view's life before the next line is added. RecordingView has no
        // destructor of its own, so detaching is up to the JournalView base.
        RecordingView view;
        TextManager::AddView(&view);
    }
    TextManager::AddText("after", 0); // would touch the dead view otherwise
    EXPECT_EQ(lines(), std::vector<std::string>{"after"});
}

TEST_F(JournalTest, BubblesComposeTheirLineByKindAndResetIt)
{
    // The speaker name and line kind are one-shot inputs: a speech bubble puts "Bob: " before its
    // text, then the kind falls back to system and the buffer is emptied. Both must be set again
    // before each speech bubble.
    barkTextBuffer = "Bob";
    TextManager::lineKind = TextManager::kSpeechLine;
    TextManager::AddBubbleText("hi", 0);
    EXPECT_EQ(TextManager::lineKind, TextManager::kSystemLine);
    EXPECT_TRUE(barkTextBuffer.empty());

    TextManager::lineKind = TextManager::kNameLabelLine;
    TextManager::AddBubbleText("a dog", 0);
    ShowSystemMessage(0, 3, "Welcome");
    TextManager::AddBubbleText("plain", 0);

    barkTextBuffer = "Ann";
    TextManager::lineKind = TextManager::kSpeechLine;
    TextManager::AddBubbleUnicodeText(u"h\u00e9", 0);

    EXPECT_EQ(lines(), (std::vector<std::string>{"Bob: hi", "You see: a dog", "Welcome", "plain", ""}));
    EXPECT_EQ(TextManager::lastLine->utext, u"Ann: h\u00e9");
}

TEST_F(JournalTest, SuppressedBubblesStayOutOfTheJournal)
{
    TextManager::suppressJournal = true;
    barkTextBuffer = "Bob";
    TextManager::lineKind = TextManager::kSpeechLine;
    TextManager::AddBubbleText("restored", 0);
    EXPECT_EQ(TextManager::lineCount(), 0);
    // Suppression skips the line but still resets the kind, so a hidden bubble cannot pass its
    // prefix on to the next one.
    EXPECT_EQ(TextManager::lineKind, TextManager::kSystemLine);
    TextManager::suppressJournal = false;
    TextManager::AddText("new", 0);
    EXPECT_EQ(lines(), std::vector<std::string>{"new"});
}

TEST_F(JournalTest, SystemMessagesInAMissingFontAreDropped)
{
    ShowSystemMessage(0, 3, "shown");
    // Slot 4 is inside the table but absent, 25 is the first number past its end, and -1 lies
    // below it.
    ShowSystemMessage(0, 4, "dropped");
    ShowSystemMessage(0, 25, "dropped");
    ShowSystemMessage(0, -1, "dropped");
    EXPECT_EQ(lines(), std::vector<std::string>{"shown"});
}

TEST_F(JournalTest, LinesAreMeasuredForTheJournalWindow)
{
    TextManager::AddText("abc", 0);
    EXPECT_EQ(TextManager::lastLine->height, 10);  // ascent 8 + descent 2
    EXPECT_EQ(TextManager::lastLine->baseline, 7); // ascent - 1
    TextManager::AddUnicodeText(u"abc", 0);
    // The Unicode line gets a height of 18 for the same letters, not the 10 of the loaded glyphs.
    EXPECT_EQ(TextManager::lastLine->height, 18);
}

TEST_F(JournalTest, LogWritesBothForms)
{
    struct Case {
        bool unicodeLine;
        bool unicodeLog;
        std::vector<uint8_t> bytes;
    };
    // The log setting alone decides the format, whichever way the line was added. The wide form is
    // two bytes per character, low byte first, with no byte order mark, and ends in line feed then
    // carriage return; the narrow form ends in a line feed only.
    const Case cases[] = {
        {false, false, {'a', 'b', '\n'}},
        {true, false, {'a', 'b', '\n'}},
        {false, true, {0x61, 0, 0x62, 0, 0x0A, 0, 0x0D, 0}},
        {true, true, {0x61, 0, 0x62, 0, 0x0A, 0, 0x0D, 0}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        // Each case needs its own file, since the log appends to an existing one.
        const std::string path = tmp.file("journal" + std::to_string(n++) + ".txt");
        logTo(path, c.unicodeLog);
        if (c.unicodeLine)
            TextManager::AddUnicodeText(u"ab", 0);
        else
            TextManager::AddText("ab", 0);
        TextManager::CloseLog();
        EXPECT_EQ(kstest::ReadFileBytes(path), c.bytes);
    }
}

TEST_F(JournalTest, LogDropsWideCharactersInTheNarrowFormAndAppends)
{
    const std::string path = tmp.write("journal.txt", std::string("old\n"));
    logTo(path, false);
    // The euro sign and the accented e are both left out, although the latter (0xE9) would fit in
    // one byte.
    TextManager::AddUnicodeText(u"a\u20acb\u00e9", 0);
    TextManager::AddText("second", 0);
    TextManager::CloseLog();
    EXPECT_EQ(kstest::ReadText(path), "old\nab\nsecond\n");
}

TEST_F(JournalTest, LogThatCannotOpenIsTriedAgainWithTheNextLine)
{
    // The "later" directory does not exist yet, so the first open fails.
    const std::string path = tmp.file("later/journal.txt");
    logTo(path, false);
    TextManager::AddText("lost", 0);
    EXPECT_FALSE(TextManager::LogOpen());
    std::filesystem::create_directories(tmp.path() / "later");
    TextManager::AddText("kept", 0);
    EXPECT_TRUE(TextManager::LogOpen());
    TextManager::CloseLog();
    EXPECT_EQ(kstest::ReadText(path), "kept\n");
    // The line that missed the log is still in the journal, but it is not written once the log
    // opens.
    EXPECT_EQ(TextManager::lineCount(), 2);
}

// A log an earlier run left near its bound takes lines up to the bound; the
// line past it puts the file aside as the ".old" one (an older one goes)
// and starts a new one.
TEST_F(JournalTest, ALogPastItsBoundStartsAgainBesideTheOldOne)
{
    // Leaves room for exactly four bytes, which "abc" and its line feed fill.
    const std::string path = tmp.write("journal.txt", std::string(bounds::kJournalFileBytes - 4, 'x'));
    tmp.write("journal.txt.old", std::string("older\n"));
    logTo(path, false);
    TextManager::AddText("abc", 0); // to the bound exactly
    EXPECT_EQ(std::filesystem::file_size(path), static_cast<uintmax_t>(bounds::kJournalFileBytes));
    TextManager::AddText("next", 0);
    TextManager::AddUnicodeText(u"last", 0);
    TextManager::CloseLog();
    EXPECT_EQ(kstest::ReadText(path), "next\nlast\n");
    // The size shows that the full log replaced the earlier six-byte ".old" file.
    EXPECT_EQ(std::filesystem::file_size(path + ".old"), static_cast<uintmax_t>(bounds::kJournalFileBytes));
}

TEST_F(JournalTest, NoLogWithoutAFileName)
{
    configSettings().journalSaving = 1;
    configSettings().journalSaveFile.reset();
    TextManager::AddText("x", 0);
    EXPECT_FALSE(TextManager::LogOpen());
}

class SkillChangeTest : public JournalTest {
protected:
    void SetUp() override
    {
        JournalTest::SetUp();
        // Entry 0 is named "Magery" and every other entry supplied is "Skill". The name starts
        // after the first byte and has no terminator, so its length comes from size. The arrays
        // are static so that the returned pointer stays valid after the call.
        LoadSkillNamesFrom([](int entry, uint32_t* size) -> const uint8_t* {
            static const uint8_t magery[] = {1, 'M', 'a', 'g', 'e', 'r', 'y'};
            static const uint8_t other[] = {0, 'S', 'k', 'i', 'l', 'l'};
            *size = entry == 0 ? sizeof magery : sizeof other;
            return entry == 0 ? magery : other;
        });
    }
    // Stores each new value after telling it, as the skills packet does.
    void change(int skill, int value)
    {
        // Must run before the store, because the old value is read from skillValues. Going from
        // 500 to 501 gives +1; with the order swapped the difference would be 0.
        ShowSkillChange(skill, value);
        skillValues[skill] = static_cast<uint16_t>(value);
    }
};

TEST_F(SkillChangeTest, EachGainIsToldWithThresholdOne)
{
    skillValues[0] = 500;
    // Values are in tenths of a percent, so 501 is shown as 50.1%.
    change(0, 501);
    change(0, 502);
    EXPECT_EQ(lines(), (std::vector<std::string>{"Your skill in Magery has increased by 0.1%.  It is now 50.1%.",
                                                 "Your skill in Magery has increased by 0.1%.  It is now 50.2%."}));
    EXPECT_EQ(TextManager::lastLine->hue, 0x58);
}

TEST_F(SkillChangeTest, GainsAddUpToTheThresholdAndALossAfterwardsIsQuiet)
{
    configSettings().skillReportDiff = 5;
    skillValues[0] = 100;
    for (int v = 101; v <= 104; ++v)
        change(0, v);
    EXPECT_EQ(TextManager::lineCount(), 0);
    // The four quiet gains bring the sum to 4 and this one reaches 5. The message gives only the
    // latest step, 0.1%, not the 0.5% gathered, and the sum restarts at 0.
    change(0, 105);
    EXPECT_EQ(lines(), std::vector<std::string>{"Your skill in Magery has increased by 0.1%.  It is now 10.5%."});
    change(0, 104); // the sum goes from 0 to -1
    change(0, 104); // no difference
    EXPECT_EQ(TextManager::lineCount(), 1);
}

TEST_F(SkillChangeTest, ADecreaseIsToldWhenItLeavesTheSumAtTheThreshold)
{
    configSettings().skillReportDiff = 1;
    skillValues[1] = 300;
    change(1, 320); // +20: told, sum back to 0
    change(1, 318); // -2: sum -2, quiet
    EXPECT_EQ(TextManager::lineCount(), 1);
    // A large loss wraps the 8-bit sum above the threshold and is told.
    change(1, 118); // -200: sum (-2 - 200) wraps to 54
    // -202 + 256 = 54, which is at least the threshold of 1. The amount shown comes from the real
    // difference of 200, not from the wrapped sum.
    EXPECT_EQ(TextManager::lastLine->text, "Your skill in Skill has decreased by 20.0%.  It is now 11.8%.");
}

TEST_F(SkillChangeTest, SkillNumbersOutsideTheTableAreRefused)
{
    // Valid skill numbers run from 0 to 49, so 50 is the first one refused.
    for (int skill : {-1, 50, 1000}) {
        ShowSkillChange(skill, 10);
        EXPECT_TRUE(reports.contains(KSReport::Error, "ShowSkillChange: skill"));
    }
    EXPECT_EQ(TextManager::lineCount(), 0);
    skillValues[49] = 0;
    ShowSkillChange(49, 1); // the last slot has no name
    // The empty name leaves two spaces in a row after "in".
    EXPECT_EQ(lines(), std::vector<std::string>{"Your skill in  has increased by 0.1%.  It is now 0.1%."});
}

} // namespace
