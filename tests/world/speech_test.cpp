/*
 * Exercises outgoing speech and the text rules around it, then name checks and the keeping of
 * passwords. In the speech tests a line goes through SayText or SayUnicodeText and either lands in
 * the send buffer of the fixture's socket or waits in the queue until CApp::FlushSpeechQueue;
 * sent() cuts that buffer back into packets for comparison. The budget, queue, word lists and
 * journal are static state, so the fixture resets them before and after a test. Time moves by hand
 * through a fake clock. The password tests go through the config save and read calls, with the
 * store in a temporary directory.
 */
#include "core/install_fixture.h"
#include "app/linkregistry.h"
#include "app/wiring_world.h"

#include "wire/clientsock.h"
#include "os/clock.h"
#include "core/config.h"
#include "render/font.h"
#include "support/fonts_writer.h"
#include "support/wordlist_writer.h"
#include "core/app.h"
#include "world/journal.h"
#include "world/speech.h"
#include "app/update.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

// A sent packet, cut from the connection's send buffer.
struct Sent {
    uint8_t id;
    // The whole packet with its header, so indexes into it are offsets from the id byte.
    std::vector<uint8_t> bytes;
};

class SpeechTest : public kstest::ConfigFileTest {
protected:
    void SetUp() override
    {
        ConfigFileTest::SetUp();
        WireWorldModelLinks();
        ResetJournalForTesting();
        // Slot 3 alone gets glyphs, and it is the slot speechFont selects below. Slot 4, the emote
        // font, stays absent, so for emotes the tests look at the font number in the packet.
        std::vector<kstest::FontSpec> slots(25);
        for (auto& f : slots)
            f.present = false;
        slots[3].present = true;
        for (int code = 32; code < 256; ++code)
            slots[3].glyphs[code] = kstest::SolidGlyph(5, 10, 2, 0x7FFF);
        const std::vector<uint8_t> fonts = kstest::FontsFileBytes(slots);
        FontManager::LoadFontsFromBytes(fonts.data(), fonts.size());
        TextManager::startup();
        ClearSpeechQueue();
        ClearUserWordLists();
        configSettings().spamLimit = 30;
        CApp::speechBudget = 0;
        // Decay is measured from this tick. Starting it at the fake clock's time makes the first
        // DecaySpeechBudget see just the milliseconds a test has advanced, not a gap left by an
        // earlier test.
        CApp::speechBudgetTick = clock.tick();
        CApp::speechHue = 995;
        CApp::emoteHue = 33;
        CApp::speechFont = 3;
        CApp::emoteFont = 4;
        sock = new CClientSock();
        CApp::pClientSock = sock;
    }
    void TearDown() override
    {
        // The global pointer is cleared before the socket is deleted, so it never points at freed
        // memory.
        CApp::pClientSock = nullptr;
        delete sock;
        ClearSpeechQueue();
        ClearUserWordLists();
        CApp::speechBudget = 0;
        ResetJournalForTesting();
        FontManager::LoadFontsFromBytes(nullptr, 0);
        ResetLinks();
        ConfigFileTest::TearDown();
    }

    // Walks the send buffer packet by packet without consuming it, so a later call returns the
    // earlier packets again and the expected counts in a test are running totals.
    std::vector<Sent> sent() const
    {
        std::vector<Sent> out;
        int at = 0;
        while (at + 3 <= sock->m_sendCount) {
            // Bytes 1 and 2 hold the length, high byte first, and it counts the three header bytes
            // too.
            const int length = (sock->m_sendBuf[at + 1] << 8) | sock->m_sendBuf[at + 2];
            // A length below 3 could not cover its own header, and 0 would keep the loop at the
            // same place for good. A packet running past m_sendCount is incomplete and ends the
            // walk.
            if (length < 3 || at + length > sock->m_sendCount)
                break;
            out.push_back({sock->m_sendBuf[at], {sock->m_sendBuf + at, sock->m_sendBuf + at + length}});
            at += length;
        }
        return out;
    }
    // Text starts after id (1 byte), length (2), type (1), hue (2) and font (2), which makes 8;
    // the final byte is the terminating zero. A packet shorter than 9 bytes must not be passed in.
    static std::string speechText(const Sent& s) { return std::string(s.bytes.begin() + 8, s.bytes.end() - 1); }
    // Follows the list from its head, which gives the lines oldest first.
    std::vector<std::string> journal() const
    {
        std::vector<std::string> out;
        for (JournalLine* l = TextManager::lineList; l; l = l->next)
            out.push_back(l->text);
        return out;
    }

    os::FakeClock clock{50000};
    CClientSock* sock = nullptr;
};

// Costs 40 units of budget, one for each character, which is above the limit of 30 used by the
// fixture.
const std::string k40(40, 'a');

TEST_F(SpeechTest, TheBudgetRefusesABurstAndReleasesItAsItDrains)
{
    // The budget is tested before the line is charged, so the first line goes
    // out although it alone is more than a second's allowance.
    SayText(k40.c_str(), 0);
    EXPECT_EQ(sent().size(), 1u);
    EXPECT_EQ(CApp::speechBudget, 40);
    // The budget now stands at 40, not below 30, so this line and the next are queued, and each
    // leaves a notice in the journal.
    SayText(k40.c_str(), 0);
    SayText(k40.c_str(), 0);
    EXPECT_EQ(sent().size(), 1u);
    EXPECT_EQ(CApp::speechBudget, 40); // a queued line is charged when it goes
    EXPECT_EQ(SpeechQueueCount(), 2);
    EXPECT_EQ(journal(), (std::vector<std::string>{"[Spam detected, speech queued for 0 seconds]",
                                                     "[Spam detected, speech queued for 1 seconds]"}));

    clock.advance(500);
    // Half a second at 30 units a second drains 15, so 40 falls to 25. That is under the limit,
    // which opens the way for exactly one queued line.
    DecaySpeechBudget(clock.tick(), 30);
    EXPECT_EQ(CApp::speechBudget, 25);
    CApp::FlushSpeechQueue(); // one line fits, the next waits again
    EXPECT_EQ(sent().size(), 2u);
    EXPECT_EQ(SpeechQueueCount(), 1);
    // 25 plus the 40 of the line just sent. At 65 the flush has to stop, although a line is still
    // waiting.
    EXPECT_EQ(CApp::speechBudget, 65);

    clock.advance(2000);
    // Two seconds drain 60, leaving 5; the last line then brings the budget to 45.
    DecaySpeechBudget(clock.tick(), 30);
    EXPECT_EQ(CApp::speechBudget, 5);
    CApp::FlushSpeechQueue();
    EXPECT_EQ(sent().size(), 3u);
    EXPECT_EQ(SpeechQueueCount(), 0);
    EXPECT_EQ(CApp::speechBudget, 45);
}

TEST_F(SpeechTest, QueuedUnicodeSpeechKeepsItsOrderAndForm)
{
    // Exactly at the limit already counts as used up: both lines below are held back.
    CApp::speechBudget = 30;
    const char16_t line[] = u"h\u00e9";
    SayUnicodeText(reinterpret_cast<const uint16_t*>(line), 0);
    SayText("second", 0);
    EXPECT_TRUE(sent().empty());
    CApp::speechBudget = 0;
    CApp::FlushSpeechQueue();
    const std::vector<Sent> s = sent();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].id, 0xAD);
    EXPECT_EQ(s[1].id, 0x03);
    // The charge is per character and not per packet byte: two for the Unicode line and six for
    // the eight-bit one.
    EXPECT_EQ(CApp::speechBudget, 2 + 6);
}

TEST_F(SpeechTest, ANonPositiveSpamLimitTurnsTheBudgetOff)
{
    configSettings().spamLimit = 0;
    // Far over any limit used here, yet the line goes out at once because a limit of 0 skips the
    // test.
    CApp::speechBudget = 500;
    SayText("hi", 0);
    EXPECT_EQ(sent().size(), 1u);
    CApp::ShowSpamNotice(); // no division by zero
}

TEST_F(SpeechTest, EightBitSpeechCollapsesSpacesAndStarsEmotes)
{
    SendSpeech("Hello   there", 0);
    SendSpeech("waves", 2);
    const std::vector<Sent> s = sent();
    ASSERT_EQ(s.size(), 2u);
    // The length of 20 is 8 bytes of header, 11 characters once the three spaces have become one,
    // and the zero. The hue 995 is 0x03E3, sent high byte first.
    EXPECT_EQ(s[0].bytes, (std::vector<uint8_t>{0x03, 0, 20, 0, 0x03, 0xE3, 0, 3, 'H', 'e', 'l', 'l', 'o', ' ', 't',
                                                'h', 'e', 'r', 'e', 0}));
    EXPECT_EQ(s[1].bytes[3], 2);
    EXPECT_EQ((s[1].bytes[4] << 8) | s[1].bytes[5], 33); // the emote hue
    EXPECT_EQ((s[1].bytes[6] << 8) | s[1].bytes[7], 4);
    EXPECT_EQ(speechText(s[1]), "*waves*");

    // The shortest input with a space in it: one space is not a run, so it must survive.
    char single[] = " ";
    CollapseSpaces(single);
    EXPECT_STREQ(single, " ");
}

// The expected mask for one character. It depends on the code, so case matters: 'b' is 98, 98 % 7
// = 0, giving '!', while 'B' is 66, 66 % 7 = 3, giving '$'.
char Mask(char16_t c) { return "!@#$%&*"[c % 7]; }

// Each search goes on from the last hit, to the text's end and no further.
TEST_F(SpeechTest, ALongTextOfBackToBackWordsIsMaskedUpToItsLastWholeWord)
{
    AddObsceneWord(u"bad");
    std::u16string text;
    for (int i = 0; i < 3000; ++i)
        text += u"bAd";
    text += u"ba";
    // The filter gets no length and relies on the zero after the text, which data() guarantees.
    // The trailing "ba" is a started word that the terminator cuts off, so it has to stay as it
    // is.
    FilterObsceneUnicode(text.data());
    ASSERT_EQ(text.size(), 9002u);
    std::u16string masked;
    for (char16_t c : std::u16string(u"bAd"))
        masked += static_cast<char16_t>(Mask(c));
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(text.substr(static_cast<size_t>(i) * 3, 3), masked) << i;
    EXPECT_EQ(text.substr(9000), u"ba");
}

TEST_F(SpeechTest, ObsceneWordsAreMaskedEveryTimeTheyOccur)
{
    // Stored with a capital, yet it has to match both spellings below, so matching ignores case on
    // both sides.
    AddObsceneWord(u"Bad");
    std::u16string text = u"bad and BAD";
    FilterObsceneUnicode(text.data());
    std::u16string want;
    for (char16_t c : std::u16string(u"bad"))
        want += static_cast<char16_t>(Mask(c));
    want += u" and ";
    for (char16_t c : std::u16string(u"BAD"))
        want += static_cast<char16_t>(Mask(c));
    EXPECT_EQ(text, want);

    char narrow[] = "so bad";
    FilterObsceneText(narrow);
    EXPECT_EQ(std::string(narrow).substr(0, 3), "so ");
    EXPECT_EQ(narrow[3], Mask(u'b'));

    // A word of mask characters ends its search after each occurrence.
    ClearUserWordLists();
    AddObsceneWord(u"!!");
    std::u16string bangs = u"!!!!";
    FilterObsceneUnicode(bangs.data());
    EXPECT_EQ(bangs.size(), 4u);

    // The mixed form keeps every unit of 128 or more.
    ClearUserWordLists();
    AddObsceneWord(u"bad");
    std::u16string mixed = u"\u00e9bad\u4e00";
    FilterObsceneUnicodeMixed(mixed.data());
    // Index 0 is the accented letter, 1 to 3 are the word and 4 is the last character; the two
    // outer ones are above 127 and stay.
    EXPECT_EQ(mixed[0], u'\u00e9');
    EXPECT_EQ(mixed[1], static_cast<char16_t>(Mask(u'b')));
    EXPECT_EQ(mixed[4], u'\u4e00');
}

TEST_F(SpeechTest, TheListsLoadFromTheirFilesAndRoundTrip)
{
    writeHd("ksobscene.lst", [] {
        // Four words go in and three are expected back: the empty one is dropped, and the one of
        // 40 characters is cut to 29. The later words move up, so the accented word ends at index
        // 1.
        auto b = kstest::ObsceneListBytes({u"bad", u"", u"w\u00f6rd", std::u16string(40, u'x')}, kObsceneFileShift);
        return std::string(b.begin(), b.end());
    }());
    // The second serial has its top bit set, so it must be kept and compared as unsigned to be
    // found again.
    const auto ignore = kstest::IgnoreListBytes({{"Bob", 0x1234}, {"Eve", 0x80000001u}});
    writeHd("ignore.lst", std::string(ignore.begin(), ignore.end()) + "xx"); // a cut record at the end

    CApp::LoadIgnoreLists();
    UserWordLists& lists = userWordLists();
    ASSERT_EQ(lists.obsceneCount, 3);
    EXPECT_EQ(std::u16string(lists.obscene[1]), u"w\u00f6rd");
    EXPECT_EQ(std::u16string(lists.obscene[2]).size(), 29u);
    ASSERT_EQ(lists.ignoreCount, 2);
    EXPECT_STREQ(lists.ignored[0].name, "Bob");
    EXPECT_TRUE(CApp::IsIgnored(0x80000001u));
    EXPECT_FALSE(CApp::IsIgnored(0x9999));

    // One call for each of the two lists; both are needed for the counts checked after the reload.
    CApp::SaveIgnoreLists(0);
    CApp::SaveIgnoreLists(1);
    FileManager::shutdown();
    FileManager::startup();
    // Emptied in memory first, so what is found afterwards can only have come from the saved
    // files.
    ClearUserWordLists();
    CApp::LoadIgnoreLists();
    EXPECT_EQ(userWordLists().obsceneCount, 3);
    EXPECT_EQ(std::u16string(userWordLists().obscene[0]), u"bad");
    EXPECT_EQ(userWordLists().ignoreCount, 2);
    EXPECT_EQ(userWordLists().ignored[1].serial, 0x80000001u);
}

TEST_F(SpeechTest, MissingListFilesLeaveTheListsEmpty)
{
    // An entry from before the load must be gone afterwards: loading replaces the lists even when
    // there is no file to read.
    AddIgnoredSpeaker("Old", 1);
    CApp::LoadIgnoreLists();
    EXPECT_EQ(userWordLists().obsceneCount, 0);
    EXPECT_EQ(userWordLists().ignoreCount, 0);
}

TEST_F(SpeechTest, TheTablesRefuseMoreThanTheyHold)
{
    for (int i = 0; i < kMaxIgnoredSpeakers; ++i)
        EXPECT_TRUE(AddIgnoredSpeaker("a name far longer than the thirty bytes of the field", i));
    EXPECT_FALSE(AddIgnoredSpeaker("one more", 99));
    // The field's thirty bytes hold 29 characters and the terminating zero, so a longer name is
    // cut, not refused.
    EXPECT_EQ(std::string(userWordLists().ignored[0].name).size(), 29u);
}

TEST(NameRules, NamesAreCheckedByTheirRules)
{
    // A 1 means refused. Single separators pass but doubled ones do not, and an empty name is
    // refused. "Ladyhawk" fails with no break after its first four letters, while "Magenta" passes
    // although "Sir Mage" does not.
    const struct {
        const char* name;
        int refused;
    } cases[] = {
        {"Bob", 0}, {"bob the Great", 0}, {"Bob--Smith", 1}, {"Bob  Smith", 1}, {"1Bob", 1}, {"Ladyhawk", 1},
        {"gm Bob", 1}, {"Bob.", 0}, {"Bob_", 1}, {"Sir Mage", 1}, {"Magenta", 0}, {"", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CApp::ValidateName(c.name), c.refused) << c.name;
    EXPECT_TRUE(CApp::IsNameSeparator('\''));
    EXPECT_FALSE(CApp::IsInvalidNameChar('-'));
    EXPECT_TRUE(CApp::IsInvalidNameChar('7'));
}

TEST(StoredPasswords, TheShiftedFormMapsThePrintableCharactersOneToOne)
{
    std::vector<bool> seen(256, false);
    // The 95 printable codes 32 to 126 must fill the 95 codes 33 to 127 without a repeat. The
    // encoded form therefore never contains a space.
    for (int c = 32; c <= 126; ++c) {
        char text[2] = {static_cast<char>(c), 0};
        CApp::EncodePassword(text);
        const int e = static_cast<unsigned char>(text[0]);
        EXPECT_GE(e, 33) << c;
        EXPECT_LE(e, 127) << c;
        EXPECT_FALSE(seen[e]) << c;
        seen[e] = true;
        CApp::DecodePassword(text);
        EXPECT_EQ(static_cast<unsigned char>(text[0]), c);
    }
    // The two inputs sit on either side of the wrap. The first shifts to exactly 127 and stays;
    // the next would be 128, and taking off 95 brings it round to 33.
    char edge[3] = {static_cast<char>(127 - kPasswordShift), static_cast<char>(128 - kPasswordShift), 0};
    CApp::EncodePassword(edge);
    EXPECT_EQ(edge[0], 127);
    EXPECT_EQ(edge[1], 33);
}

class PasswordStoreTest : public kstest::ConfigFileTest {
protected:
    void SetUp() override
    {
        ConfigFileTest::SetUp();
        InstallPasswordStore(store());
        CApp::dontSavePassword = 0;
        CApp::rememberAcctPW = 1;
    }
    void TearDown() override
    {
        // Removes the password hook while the base fixture is still up, so later config tests
        // don't go through this store.
        SetConfigPasswordFilter(nullptr);
        CApp::rememberAcctPW = 0;
        ConfigFileTest::TearDown();
    }
    std::string store() const { return tmp.file("secrets"); }
    // Joins the data file and its key file, so one search covers both.
    std::string storeBytes() const
    {
        std::string all;
        for (const char* f : {"/secrets", "/secrets.key"})
            all += kstest::ReadText(store() + f);
        return all;
    }
};

TEST_F(PasswordStoreTest, StoredPasswordsLeaveTheFileAndStayOutOfTheClear)
{
    using D = ConfigDirectiveId;
    writeConfig("ks.cfg", kstest::ConfigWriter().set("Music", "on"));
    saveGlobalConfigDirective(D::AcctPassword, "hunter22");
    saveGlobalConfigDirective(D::FilterPassword, "kidsafe");
    // The directives remain in the file with empty values. An empty value is what makes a later
    // read turn to the store.
    EXPECT_EQ(savedText("ks.cfg"), "Music=on\r\nAcctPassword=\r\nFilterPassword=\r\n");
    EXPECT_EQ(storeBytes().find("hunter22"), std::string::npos);
    EXPECT_EQ(storeBytes().find("AcctPassword"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat((store() + "/secrets").c_str(), &st), 0);
    // The mask leaves just the permission bits: read and write for the owner, nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((store() + "/secrets.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    std::memset(CApp::acctPassword, 0, sizeof CApp::acctPassword);
    CApp::readConfig("ks.cfg", false);
    EXPECT_STREQ(CApp::filterPassword, "kidsafe");
    // The account's is looked up once the account and its login server are
    // known: the main menu asks for it.
    EXPECT_EQ(ConfigPasswordValue(D::AcctPassword, "", PasswordDirection::FromFile), "hunter22");
}

TEST_F(PasswordStoreTest, AShiftedValueInAFileIsStillRead)
{
    // Holds both a space and '~', the lowest and highest codes the shift accepts.
    char shifted[] = "old pw~";
    CApp::EncodePassword(shifted);
    writeConfig("ks.cfg", kstest::ConfigWriter().set("FilterPassword", shifted));
    CApp::readConfig("ks.cfg", false);
    EXPECT_STREQ(CApp::filterPassword, "old pw~");
}

TEST_F(PasswordStoreTest, OnlyWhatMayBeKeptIsKept)
{
    const auto toFile = [](ConfigDirectiveId d, const char* v) {
        return ConfigPasswordValue(d, v, PasswordDirection::ToFile);
    };
    const auto fromStore = [](ConfigDirectiveId d) { return ConfigPasswordValue(d, "", PasswordDirection::FromFile); };
    using D = ConfigDirectiveId;
    // With remembering off, neither direction may yield the account password: saving writes an
    // empty value and reading finds nothing.
    CApp::rememberAcctPW = 0;
    EXPECT_EQ(toFile(D::AcctPassword, "a"), "");
    EXPECT_EQ(fromStore(D::AcctPassword), "");

    // The character password is kept per character.
    chooseCharacter("acct", "shard", "Bob");
    toFile(D::Password, "bobs");
    chooseCharacter("acct", "shard", "Ann");
    // Ann has stored nothing yet, so an empty answer shows that Bob's entry is not shared. Bob's
    // is read again after Ann's save to show that it was not overwritten.
    EXPECT_EQ(fromStore(D::Password), "");
    toFile(D::Password, "anns");
    chooseCharacter("acct", "shard", "Bob");
    EXPECT_EQ(fromStore(D::Password), "bobs");

    CApp::dontSavePassword = 1; // and removed once it must not be saved
    toFile(D::Password, "bobs");
    EXPECT_EQ(fromStore(D::Password), "");
    CApp::dontSavePassword = 0;
}

} // namespace
