/*
 * Feeds hand-built 0x1C speech and 0xC1 localised message packets to their handlers and checks
 * where the text comes out. The speech tests put one creature on a small map and look at the
 * bubbles over it, the journal's last line and the captured system message reports. The localised
 * tests write a small numbered text table to a temporary install and record what reaches the
 * showUnicodeSpeech link. Links, the fade counter, the filter flag and the environment are
 * process-wide state, so each fixture sets what it needs and puts it back afterwards.
 */
#include "net/speechpackets.h"

#include "app/wiring_placement.h"
#include "app/linkregistry.h"
#include "core/install_fixture.h"

#include "LanguageSection/LanguageSection.h"
#include "gumps/bark.h"
#include "core/language.h"
#include "render/drawmgr.h"
#include "support/cliloc_writer.h"
#include "support/server_packet.h"
#include "support/world_fixture.h"
#include "core/app.h"
#include "world/journal.h"
#include "world/map.h"
#include "world/objects.h"
#include "world/objmgr.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using kstest::ServerPacket;
using Level = KSReport::Level;

constexpr uint32_t kSpeechpacketsOrc = 0x00000111;
// With type 1 this serial is labelled "[System]" in the system line, and the name carried by the
// packet is not used.
constexpr uint32_t kSystem = 0xFFFFFFFF;

// Kept at namespace scope so that the plain function Ignored can read it. SetUp empties it, so one
// test's ignored serials don't reach the next.
std::vector<uint32_t> g_ignored;
bool Ignored(uint32_t serial)
{
    for (uint32_t s : g_ignored)
        if (s == serial)
            return true;
    return false;
}

class SpeechPacketsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WirePlacementLinks();
        world.load(kstest::MapWriter(1));
        MapManager::centerX = MapManager::centerY = 20;
        ResetJournalForTesting();
        DrawManager::deathFadeCounter = 0;
        CApp::obscenityFilter = 0;
        g_ignored.clear();
        // The whole set of links is replaced at once, so a test that installs its own set also
        // drops isIgnored.
        SpeechPacketLinks links;
        links.isIgnored = Ignored;
        SetSpeechPacketLinks(links);
        // The creature has to be in the world before any packet arrives, because speech from a
        // serial that isn't there becomes a system line instead of a bubble. It stands at 21, 20,
        // beside the map centre set above.
        CObjectManager::HandleMove(kSpeechpacketsOrc, 400, 0, 0, 21, 20, 0, 0, 0, 0);
        orc = CObjectManager::FindObject(kSpeechpacketsOrc);
    }
    void TearDown() override
    {
        SetSpeechPacketLinks({});
        ReleaseWorldList();
        // Reads the head afresh on each pass instead of stepping from a released object. The loop
        // ends only because Release takes the object off the list.
        for (CDynamicObj* d = DynamicListHead(); d; d = DynamicListHead())
            d->Release();
        DrawManager::deathFadeCounter = 0;
        CApp::obscenityFilter = 0;
        ResetLinks();
    }
    static ServerPacket Speech(uint32_t serial, int type, const std::string& name, const std::string& text)
    {
        ServerPacket p(0x1C);
        p.u32(serial).u16(400).u8(type).u16(33).u16(3).field(name, 30).text(text);
        return p;
    }
    static void Feed(const ServerPacket& p)
    {
        ReceivedPacket r = p.received();
        HandleSpeechMessagePacket(r);
    }
    // Texts come newest first, as the filter test shows, and "+keep" marks a bubble whose keep
    // flag is set.
    std::vector<std::string> Bubbles() const
    {
        std::vector<std::string> out;
        for (CBarkGump* b : orc->OverheadTexts())
            out.push_back(b->Text() + (b->GetKeepFlag() ? "+keep" : ""));
        return out;
    }
    std::string LastLine() const { return TextManager::lastLine ? TextManager::lastLine->text : ""; }

    kstest::WorldFixture world;
    CObj* orc = nullptr;
};

TEST_F(SpeechPacketsTest, TheSpeechTypeChoosesBubbleLabelOrSystemLine)
{
    struct Case {
        uint32_t serial;
        int type;
        std::vector<std::string> bubbles; // over the orc afterwards
        // An empty string demands that no system message at all was reported, not that an empty
        // one was.
        std::string systemLine;           // "" for none
    } cases[] = {
        {kSpeechpacketsOrc, 0, {"hello"}, ""},
        {kSpeechpacketsOrc, 9, {"hello"}, ""},
        {kSpeechpacketsOrc, 6, {"hello"}, ""},
        {kSpeechpacketsOrc, 1, {}, "Grub: hello"},
        {kSystem, 1, {}, "[System]: hello"},
        {0x777, 0, {}, "hello"}, // a speaker not in the world
        {kSystem, 6, {}, "hello"},
        {kSpeechpacketsOrc, 5, {}, ""},
        {kSpeechpacketsOrc, 11, {}, ""},
        {kSpeechpacketsOrc, 10, {"hello+keep"}, ""}, // last: a kept bubble outlives the clearing
    };
    for (const Case& c : cases) {
        orc->ClearOverheadTexts();
        // A fresh capture for each row, so a line reported by an earlier row can't satisfy or
        // spoil this one.
        kstest::ReportCapture reports;
        Feed(Speech(c.serial, c.type, "Grub", "hello"));
        EXPECT_EQ(Bubbles(), c.bubbles) << c.type;
        if (c.systemLine.empty())
            EXPECT_FALSE(reports.contains("ShowSystemMessage")) << c.type;
        else
            EXPECT_TRUE(reports.saw(Level::Message, "ShowSystemMessage: " + c.systemLine + "\n")) << c.type;
    }
}

TEST_F(SpeechPacketsTest, SpeechLinesNameTheSpeakerAndType7ReplacesTheBubbles)
{
    Feed(Speech(kSpeechpacketsOrc, 0, "Grub", "one"));
    // The journal line carries the speaker's name, while the bubble holds only the spoken text.
    EXPECT_EQ(LastLine(), "Grub: one");
    Feed(Speech(kSpeechpacketsOrc, 0, "Grub", "two"));
    Feed(Speech(kSpeechpacketsOrc, 7, "Grub", "only"));
    EXPECT_EQ(Bubbles(), std::vector<std::string>{"only"});
}

TEST_F(SpeechPacketsTest, IgnoredSpeakersAndTheDeathFadeSilenceSpeech)
{
    g_ignored.push_back(kSpeechpacketsOrc);
    kstest::ReportCapture reports;
    Feed(Speech(kSpeechpacketsOrc, 0, "Grub", "hello"));
    Feed(Speech(kSpeechpacketsOrc, 6, "Grub", "label"));
    EXPECT_TRUE(Bubbles().empty());
    // Being ignored stops bubbles of types 0 and 6, but a type 1 message from the same serial
    // still comes through.
    Feed(Speech(kSpeechpacketsOrc, 1, "Grub", "system"));
    EXPECT_TRUE(reports.contains("ShowSystemMessage: Grub: system"));

    g_ignored.clear();
    // The capture still holds "Grub: system" from above, which would fail the last check, since
    // during the fade type 1 has to be silent too.
    reports.clear();
    DrawManager::deathFadeCounter = 3;
    Feed(Speech(kSpeechpacketsOrc, 0, "Grub", "hello"));
    Feed(Speech(kSpeechpacketsOrc, 1, "Grub", "system"));
    EXPECT_TRUE(Bubbles().empty());
    EXPECT_FALSE(reports.contains("ShowSystemMessage"));
}

TEST_F(SpeechPacketsTest, TheFilterMasksSpeechWhileOn)
{
    SpeechPacketLinks links;
    // The link edits the text in place, so "xox" becomes "*o*" at the same length.
    links.filterObsceneText = [](char* text) {
        for (char* p = text; *p; ++p)
            if (*p == 'x')
                *p = '*';
    };
    SetSpeechPacketLinks(links);
    // Sent while the flag is still 0, so an installed filter alone must not change the text. This
    // older bubble is second in the expected list.
    Feed(Speech(kSpeechpacketsOrc, 0, "Grub", "xox"));
    CApp::obscenityFilter = 1;
    Feed(Speech(kSpeechpacketsOrc, 0, "Grub", "xox"));
    EXPECT_EQ(Bubbles(), (std::vector<std::string>{"*o*", "xox"}));
}

TEST_F(SpeechPacketsTest, ACutHeaderIsDroppedAndAMissingTextEndIsTheLastByte)
{
    ServerPacket cut(0x1C);
    // Ends after the second 16-bit value past the serial, before the last one and the 30-byte
    // name.
    cut.u32(kSpeechpacketsOrc).u16(400).u8(0).u16(33);
    Feed(cut);
    EXPECT_TRUE(Bubbles().empty());

    ServerPacket open(0x1C);
    // The raw bytes carry no closing zero, yet both letters must be shown.
    open.u32(kSpeechpacketsOrc).u16(400).u8(0).u16(33).u16(3).field("Grub", 30).raw({'h', 'i'});
    Feed(open);
    EXPECT_EQ(Bubbles(), std::vector<std::string>{"hi"});
}

// ---- localised messages ----

struct Shown {
    // The strings are owned copies because the link hands over bare pointers, and the tests read
    // the entries after Feed has returned and its packet is gone.
    uint32_t serial;
    int type;
    uint16_t hue;
    int font;
    std::string language, name;
    std::u16string text;
};
std::vector<Shown> g_shown;

class LocalizedMessageTest : public kstest::InstallTest {
protected:
    void SetUp() override
    {
        InstallTest::SetUp();
        LanguageSection::setFatalReports(false);
        // Clears the locale variables before the language manager starts, so the machine's own
        // settings don't affect the run. Each value is copied before unsetenv, and nullopt keeps
        // an unset variable apart from an empty one.
        for (const char* var : kVars) {
            const char* v = std::getenv(var);
            saved.push_back(v ? std::optional<std::string>(v) : std::nullopt);
            ::unsetenv(var);
        }
        for (auto& [name, bytes] : kstest::ClilocFiles({{500000, u"You see ~1_NAME~ and ~2_WHAT~."},
                                                         {500001, u"Plain text"}},
                                                        "enu"))
            tmp.write("hd/language/" + name, bytes);
        LanguageManager::startup();
        g_shown.clear();
        SpeechPacketLinks links;
        // The unnamed second argument is not recorded, so no test here checks it.
        links.showUnicodeSpeech = [](uint32_t serial, int, int type, uint16_t hue, int font, const char* language,
                                     const char* name, const char16_t* text) {
            g_shown.push_back({serial, type, hue, font, language, name, text});
        };
        SetSpeechPacketLinks(links);
    }
    void TearDown() override
    {
        SetSpeechPacketLinks({});
        LanguageManager::shutdown();
        LanguageSection::setFatalReports(true);
        for (size_t i = 0; i < std::size(kVars); ++i) {
            if (saved[i])
                ::setenv(kVars[i], saved[i]->c_str(), 1);
            else
                ::unsetenv(kVars[i]);
        }
        InstallTest::TearDown();
    }
    static void Feed(int32_t number, const std::u16string& arguments, bool terminate = true)
    {
        ServerPacket p(0xC1);
        p.u32(kSpeechpacketsOrc).u16(400).u8(0).u16(55).u16(3).u32(static_cast<uint32_t>(number)).field("Grub", 30);
        // Arguments go out as UTF-16 with the low byte first: 'a' (0x0061) becomes 61 00. With
        // terminate false the closing pair of zero bytes is left off.
        std::vector<uint8_t> le;
        for (char16_t c : arguments) {
            le.push_back(static_cast<uint8_t>(c & 0xFF));
            le.push_back(static_cast<uint8_t>(c >> 8));
        }
        if (terminate)
            le.insert(le.end(), {0, 0});
        p.raw(le);
        ReceivedPacket r = p.received();
        HandleLocalizedMessagePacket(r);
    }

    static constexpr const char* kVars[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    // Runs parallel to kVars: saved[i] is the earlier value of kVars[i], which TearDown relies on.
    std::vector<std::optional<std::string>> saved;
};

TEST_F(LocalizedMessageTest, ArgumentsSplitAtTabsFillTheNumberedText)
{
    // The tab gives two arguments: "a dog" fills ~1_NAME~ and "its bone" fills ~2_WHAT~.
    Feed(500000, u"a dog\tits bone");
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, u"You see a dog and its bone.");
    EXPECT_EQ(g_shown[0].serial, kSpeechpacketsOrc);
    EXPECT_EQ(g_shown[0].hue, 55);
    EXPECT_EQ(g_shown[0].font, 3);
    EXPECT_EQ(g_shown[0].name, "Grub");
    EXPECT_EQ(g_shown[0].language, LanguageManager::getUserLanguageCodeString());

    Feed(500001, u"");
    // Here the packet stops right after the name, with not even a terminator, and must still show
    // the text as though its arguments were empty.
    Feed(500001, u"", false);
    ASSERT_EQ(g_shown.size(), 3u);
    EXPECT_EQ(g_shown[1].text, u"Plain text");
    EXPECT_EQ(g_shown[2].text, u"Plain text");
}

// A hue past the table's numbers is shown as hue 1, whose entry it draws with.
TEST_F(LocalizedMessageTest, AHuePastTheTableIsShownAsHueOne)
{
    const struct {
        uint32_t hue, shown;
    } cases[] = {{0xFFFF, 1}, {3001, 1}, {0x4000, 1}, {3000, 3000}, {0, 0}};
    for (const auto& c : cases) {
        g_shown.clear();
        ServerPacket p(0xC1);
        p.u32(kSpeechpacketsOrc).u16(400).u8(0).u16(c.hue).u16(3).u32(500001).field("Grub", 30).u16(0);
        ReceivedPacket r = p.received();
        HandleLocalizedMessagePacket(r);
        ASSERT_EQ(g_shown.size(), 1u) << c.hue;
        EXPECT_EQ(g_shown[0].hue, c.shown) << c.hue;
        EXPECT_EQ(g_shown[0].text, u"Plain text") << c.hue;
    }
}

TEST_F(LocalizedMessageTest, ACutHeaderIsDropped)
{
    ServerPacket p(0xC1);
    // The name field takes 10 bytes instead of 30, so the packet ends 20 bytes short of a full
    // header. The text number is valid, so only the length can be why nothing is shown.
    p.u32(kSpeechpacketsOrc).u16(400).u8(0).u16(55).u16(3).u32(500001).field("Gr", 10);
    ReceivedPacket r = p.received();
    HandleLocalizedMessagePacket(r);
    EXPECT_TRUE(g_shown.empty());
}

} // namespace
