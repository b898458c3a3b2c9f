/*
 * Follows Unicode speech in both directions. Received 0xAE packets go through the registered
 * handler and end as a bubble over the speaking object, as a line in the journal, or as nothing;
 * SendUnicodeSpeech turns the player's text into a 0xAD request, read back from the send buffer.
 * Journal, fonts, word lists and settings are global, so the fixture sets them before each test
 * and clears most of them afterwards.
 */
#include "world/unispeech.h"
#include "app/linkregistry.h"
#include "app/wiring_placement.h"
#include "app/wiring_world.h"

#include "gumps/bark.h"
#include "wire/clientsock.h"
#include "wire/receive.h"
#include "render/drawmgr.h"
#include "render/font.h"
#include "render/unifont.h"
#include "support/fonts_writer.h"
#include "support/report_capture.h"
#include "support/server_packet.h"
#include "support/unifont_writer.h"
#include "windows/container.h"
#include "windows/paperdoll.h"
#include "core/app.h"
#include "world/journal.h"
#include "world/objects.h"
#include "world/speech.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kSpeaker = 0x00000077;

class UnicodeSpeechTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetJournalForTesting();
        WireWorldModelLinks();
        WirePlacementLinks();
        // Only font slot 3 is present, the one that the test packets and speechFont name.
        std::vector<kstest::FontSpec> slots(25);
        for (auto& f : slots)
            f.present = false;
        slots[3].present = true;
        const std::vector<uint8_t> fonts = kstest::FontsFileBytes(slots);
        FontManager::LoadFontsFromBytes(fonts.data(), fonts.size());
        unifont = kstest::UnifontFileBytes({{u'a', kstest::UniBlock(3, 5)}});
        UnicodeSetFontBytes(0, unifont.data(), unifont.size());
        TextManager::startup();
        ClearUserWordLists();
        CApp::obscenityFilter = 0;
        CApp::translateIncoming = 0;
        DrawManager::deathFadeCounter = 0;
        speaker = new CMobile(kSpeaker, 400);
        sock = new CClientSock();
        CApp::pClientSock = sock;
        // Four bytes, so the terminator is copied with the letters.
        std::memcpy(CApp::languageCode, "DEU", 4);
        CApp::speechHue = 995;
        CApp::emoteHue = 33;
        CApp::speechFont = 3;
        CApp::emoteFont = 4;
        RegisterUnicodeSpeechPacketHandlers();
    }
    void TearDown() override
    {
        // Released while the links are wired: its bubbles go with it.
        speaker->Release();
        ResetLinks();
        CApp::pClientSock = nullptr;
        delete sock;
        ClearUserWordLists();
        CApp::obscenityFilter = 0;
        ResetJournalForTesting();
        FontManager::LoadFontsFromBytes(nullptr, 0);
        UnicodeResetFontsForTesting();
    }

    // The type decides how the text is shown: 0 is speech, 6 a name label, 7 speech that replaces
    // the earlier bubbles. The packet says ENU while the client is set to DEU, so a test can tell
    // which language was used.
    static kstest::ServerPacket Speech(uint32_t serial, int type, const std::u16string& text, uint16_t hue = 0x22)
    {
        kstest::ServerPacket p(0xAE);
        p.u32(serial).u16(400).u8(type).u16(hue).u16(3).raw({'E', 'N', 'U', 0}).field("Bob", 30).unicode(text);
        return p;
    }
    void Dispatch(const kstest::ServerPacket& p)
    {
        ReceivedPacket r = p.received();
        GetPacketHandler(0xAE)(r);
    }
    // Starts at lineList, the oldest line, and widens plain lines character by character so that
    // both kinds compare as UTF-16.
    std::vector<std::u16string> journal() const
    {
        std::vector<std::u16string> out;
        for (JournalLine* l = TextManager::lineList; l; l = l->next)
            out.push_back(l->unicode ? l->utext : std::u16string(l->text.begin(), l->text.end()));
        return out;
    }
    std::vector<uint8_t> sent() const { return {sock->m_sendBuf, sock->m_sendBuf + sock->m_sendCount}; }

    std::vector<uint8_t> unifont;
    CMobile* speaker = nullptr;
    CClientSock* sock = nullptr;
    kstest::ReportCapture reports;
};

TEST_F(UnicodeSpeechTest, SpeechOfAnObjectBecomesItsBubble)
{
    Dispatch(Speech(kSpeaker, 0, u"gr\u00fc\u00df dich"));
    ASSERT_EQ(speaker->OverheadTexts().size(), 1u);
    auto* bubble = dynamic_cast<CUnicodeBarkGump*>(speaker->OverheadTexts()[0]);
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(bubble->UnicodeText(), u"gr\u00fc\u00df dich");
    EXPECT_STREQ(bubble->Language(), "ENU");
    EXPECT_EQ(bubble->Hue(), 0x22);
    // The journal puts the speaker's name in front, while the bubble holds the bare text.
    EXPECT_EQ(journal(), (std::vector<std::u16string>{u"Bob: gr\u00fc\u00df dich"}));

    for (int i = 0; i < 4; ++i)
        Dispatch(Speech(kSpeaker, 0, u"more"));
    EXPECT_EQ(speaker->OverheadTexts().size(), 3u); // the oldest are trimmed

    Dispatch(Speech(kSpeaker, 7, u"only this")); // replacing speech
    ASSERT_EQ(speaker->OverheadTexts().size(), 1u);
    Dispatch(Speech(kSpeaker, 6, u"a dog")); // a name label
    EXPECT_EQ(journal().back(), u"You see: a dog");
}

TEST_F(UnicodeSpeechTest, ALabelHangsOnTheWindowThatShowsTheItem)
{
    auto* bag = new CContainerObj(0x40000301, 0, 0);
    CDynamicObj* gem = NewDynamicObj(0x40000302, 0, 0);
    ASSERT_TRUE(gem->InsertIntoContainer(bag, 5, 5, 0));
    auto* window = new CContainerGump(0, 0, 60, bag);
    window->AddGump(nullptr);
    bag->containerWindow = window;
    auto* hat = NewDynamicObj(0x40000303, 0, 0);
    ASSERT_TRUE(hat->EquipOnLayer(speaker, 6));
    auto* doll = new CPaperdollGump(0, 0, speaker, "", 0);
    doll->AddGump(nullptr);

    // The gem comes twice: its label hangs on the bag's window, but its later speech must hang on
    // nothing. The check reads front(), so the text just received has to be the first in the list,
    // ahead of any older label.
    struct Case {
        CObj* item;
        int type;
        CGump* attached;
    } cases[] = {
        {gem, 6, window},    // inside a container: its window
        {hat, 6, doll},      // worn: the wearer's paperdoll
        {bag, 6, nullptr},   // held by nothing
        {gem, 0, nullptr},   // speech is not a label
    };
    for (const Case& c : cases) {
        Dispatch(Speech(static_cast<CDynamicObj*>(c.item)->serial, c.type, u"label"));
        ASSERT_FALSE(c.item->OverheadTexts().empty());
        EXPECT_EQ(c.item->OverheadTexts().front()->AttachedGump(), c.attached) << c.type;
    }
    // The windows go before the objects they show.
    delete window;
    delete doll;
    bag->Release();
    hat->Release();
}

TEST_F(UnicodeSpeechTest, SpeechWithoutAnObjectIsASystemLine)
{
    // No object has this serial, so the line gets neither Bob: nor You see: in front, even for a
    // label.
    Dispatch(Speech(0xFFFFFFFFu, 0, u"welcome", 0x35));
    Dispatch(Speech(0xFFFFFFFFu, 6, u"label"));
    ASSERT_NE(TextManager::lastLine, nullptr);
    EXPECT_EQ(journal(), (std::vector<std::u16string>{u"welcome", u"label"}));
    EXPECT_EQ(TextManager::lineList->hue, 0x35);
}

TEST_F(UnicodeSpeechTest, IgnoredSpeakersAndOtherTypesShowNothing)
{
    AddIgnoredSpeaker("Bob", kSpeaker);
    for (int type : {0, 6, 7})
        Dispatch(Speech(kSpeaker, type, u"hello"));
    // Ignoring 0x99 has no effect here, because a speaker without an object still gives a system
    // line.
    AddIgnoredSpeaker("Gone", 0x99);
    Dispatch(Speech(0x99, 0, u"still shown")); // no object: a system line
    // With the lists empty, the silence that follows can only come from the type.
    ClearUserWordLists();
    for (int type : {1, 5, 10, 255})
        Dispatch(Speech(kSpeaker, type, u"hello"));
    EXPECT_TRUE(speaker->OverheadTexts().empty());
    EXPECT_EQ(journal(), (std::vector<std::u16string>{u"still shown"}));
}

TEST_F(UnicodeSpeechTest, TheFilterMasksReceivedSpeech)
{
    AddObsceneWord(u"bad");
    CApp::obscenityFilter = 1;
    Dispatch(Speech(0xFFFFFFFFu, 0, u"so bad"));
    ASSERT_EQ(journal().size(), 1u);
    EXPECT_EQ(journal()[0].substr(0, 3), u"so ");
    // Only the change is checked, so the mask characters may differ without failing this test.
    EXPECT_NE(journal()[0].substr(3), u"bad");
}

TEST_F(UnicodeSpeechTest, ShortAndUnterminatedPacketsAreHandledSafely)
{
    // Ends three bytes into the 30-byte name field, so the handler must report it and show
    // nothing.
    kstest::ServerPacket cut(0xAE);
    cut.u32(kSpeaker).u16(400).u8(0).u16(0).u16(3).raw({'E', 'N', 'U', 0}).raw({'B', 'o', 'b'});
    Dispatch(cut);
    EXPECT_TRUE(journal().empty());
    EXPECT_TRUE(reports.contains("too short"));

    kstest::ServerPacket open(0xAE); // no 0 unit: the text ends with the packet
    open.u32(0xFFFFFFFFu).u16(0).u8(0).u16(0).u16(3).raw({'E', 'N', 'U', 0}).field("", 30).raw({0, 'h', 0, 'i'});
    Dispatch(open);
    EXPECT_EQ(journal(), (std::vector<std::u16string>{u"hi"}));

    // Speech that arrives while the death fade counter is nonzero is dropped, so the journal keeps
    // its one line.
    DrawManager::deathFadeCounter = 1;
    Dispatch(Speech(0xFFFFFFFFu, 0, u"unseen"));
    DrawManager::deathFadeCounter = 0;
    EXPECT_EQ(journal().size(), 1u);
}

TEST_F(UnicodeSpeechTest, PlayerSpeechIsSentAsUnicodeRequests)
{
    // Type 2 is an emote: trailing spaces go first, then asterisks are added, and emoteHue 33 and
    // emoteFont 4 apply. The fixed part is 12 bytes (id 1, length 2, type 1, hue 2, font 2,
    // language 4). The text *waves* is 7 units plus a 0 unit, 8 in all, hence 28 bytes.
    SendUnicodeSpeech(u"waves  ", 2);
    const std::vector<uint8_t> want = {0xAD, 0, 12 + 2 * 8, 2, 0, 33, 0, 4, 'D', 'E', 'U', 0,
                                       0, '*', 0, 'w', 0, 'a', 0, 'v', 0, 'e', 0, 's', 0, '*', 0, 0};
    EXPECT_EQ(sent(), want);

    // Empties the buffer so that only the next request is compared.
    sock->m_sendCount = 0;
    SendUnicodeSpeech(u"a  \u00e9 ", 9);
    // Type 9 uses the speech settings: hue 995 is 0x03E3, font 3. The two inner spaces stay and
    // only the trailing one is cut, leaving 4 units and a 0 unit, high byte first.
    const std::vector<uint8_t> yell = {0xAD, 0, 12 + 2 * 5, 9, 0x03, 0xE3, 0, 3, 'D', 'E', 'U', 0,
                                       0, 'a', 0, ' ', 0, ' ', 0, 0xE9, 0, 0};
    EXPECT_EQ(sent(), yell);
}

} // namespace
