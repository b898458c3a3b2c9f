// The credits: "credits.dat" read into lines, colours, fonts and songs; the
// scroll that ends with the last line or a key; nothing for an empty file.
#include "frontend/credits.h"

#include "os/clock.h"
#include "os/messages.h"
#include "core/display.h"
#include "render/hue.h"
#include "support/net_app.h"
#include "support/temp_dir.h"
#include "support/unifont_writer.h"
#include "render/unifont.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <vector>
#include <string>

namespace {

// Runs the credits on an empty install with block glyphs as the fonts. The two default globals
// outlive a CreditsScreen, because a parsed file can change them, so they are set again both
// before and after a test.
class CreditsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kstest::UseEmptyInstall(tmp);
        os::ResetMessagesForTesting();
        if (BackBufferPixelCount() != 640u * 480u)
            CreateBackBuffer();
        creditsDefaultColour = 0x7777;
        creditsDefaultFont = 0;
        std::map<char16_t, kstest::UniGlyph> glyphs;
        for (char16_t c = u'A'; c <= u'z'; ++c)
            glyphs[c] = kstest::UniBlock(6, 10);
        unifont = kstest::UnifontFileBytes(glyphs);
        // The fonts are handed a pointer into a member, so the bytes stay alive until TearDown has
        // reset the fonts.
        for (int font = 0; font < 3; ++font)
            UnicodeSetFontBytes(font, unifont.data(), unifont.size());
    }
    void TearDown() override
    {
        UnicodeResetFontsForTesting();
        os::ResetMessagesForTesting();
        kstest::DropEmptyInstall();
        creditsDefaultColour = 0x7777;
        creditsDefaultFont = 0;
    }
    void Write(const std::string& text) { std::ofstream(tmp.file("hd") + "/credits.dat") << text; }

    std::vector<uint8_t> unifont;
    os::FakeClock clock{5000};
    kstest::TempDir tmp;
};

TEST_F(CreditsTest, DirectivesSetTheNextLineOrEveryLaterOne)
{
    // Nine lines of input give six credits lines, as the three that start with "!" yield none. The
    // empty line still counts and takes the new defaults. The unknown word "bogus" passes without
    // effect, and "font" with no number leaves the last line in default font 1.
    Write("Title\n"
          "! color #FF0000 font 2 song 4\n"
          "Red in font two\n"
          "Plain again\n"
          "! defaultcolor 1234 defaultfont 1 song 7 bogus 3\n"
          "\n"
          "Default from here\n"
          "! font\n"
          "Last\n");
    CreditsScreen c;
    ASSERT_TRUE(c.Parse());
    struct Expect {
        std::u16string text;
        int colour, font;
    } const expected[] = {{u"Title", 0x7777, 0},           {u"Red in font two", ParseColorString("#FF0000"), 2},
                          {u"Plain again", 0x7777, 0},     {u"", ParseColorString("1234"), 1},
                          {u"Default from here", ParseColorString("1234"), 1}, {u"Last", ParseColorString("1234"), 1}};
    ASSERT_EQ(c.lines.size(), std::size(expected));
    for (size_t i = 0; i < c.lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(c.lines[i].text, expected[i].text);
        EXPECT_EQ(c.lines[i].colour, expected[i].colour);
        EXPECT_EQ(c.lines[i].font, expected[i].font);
        EXPECT_EQ(c.lines[i].height, 18);
    }
    ASSERT_EQ(c.songs.count, 2);
    // Current reads without moving on, so the first Next gives the second song.
    EXPECT_EQ(c.songs.Current(), 4);
    EXPECT_EQ(c.songs.Next(), 7);
    EXPECT_EQ(c.songs.Next(), 4); // the list wraps
    EXPECT_EQ(creditsDefaultColour, ParseColorString("1234")); // kept for later runs
}

TEST_F(CreditsTest, AnEmptyOrMissingFileDoesNothing)
{
    // This case has to come before Write, while there is still no file to find.
    CreditsScreen missing;
    EXPECT_FALSE(missing.Run());
    Write("");
    CreditsScreen empty;
    EXPECT_FALSE(empty.Run());
    EXPECT_EQ(empty.firstLine, 0);
}

TEST_F(CreditsTest, TheScrollEndsAfterTheLastLineOrAtAKey)
{
    Write("One\nTwo\n");
    CreditsScreen all;
    ASSERT_TRUE(all.Run());
    EXPECT_EQ(all.firstLine, 2);
    EXPECT_EQ(all.done, 1);

    CreditsScreen stopped;
    // The key is queued before Run starts, so the scroll meets it before the first line has gone
    // by.
    os::PostMessage(os::msg::KeyDown, 0x20, 1);
    ASSERT_TRUE(stopped.Run());
    EXPECT_EQ(stopped.firstLine, 0);
    EXPECT_LT(stopped.offset, 0); // it stopped before the text came up
}

TEST(FrameTimerTest, LateFramesBecomeStepsAndSpareTimeIsWaited)
{
    FrameTimer t;
    // A frame is worth 33: two late ones are taken out of -70, which leaves -4. Spare time is
    // taken whole, 25 down to 0. A frame from 100 to 110 used 10 of its 33, so Settle adds 23.
    t.balance = -70;
    EXPECT_TRUE(t.IsBehind());
    EXPECT_EQ(t.TakeLateFrames(), 2);
    EXPECT_EQ(t.balance, -4);
    t.balance = 25;
    EXPECT_EQ(t.TakeSpareTime(), 25);
    EXPECT_EQ(t.balance, 0);
    t.frameStart = 100;
    t.frameEnd = 110;
    t.Settle();
    EXPECT_EQ(t.balance, 23);
}

} // namespace
