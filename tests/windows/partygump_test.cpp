// The party manifest and the party chat window as the player uses them.
#include "windows/partygump.h"

#include "gumps/button.h"
#include "gumps/chattext.h"
#include "gumps/inputwin.h"
#include "gumps/toggle.h"
#include "net/extended.h"
#include "os/messages.h"
#include "app/wndproc.h"
#include "render/unifont.h"
#include "support/golden.h"
#include "support/fonts_writer.h"
#include "support/gumpart_writer.h"
#include "support/hues_writer.h"
#include "render/font.h"
#include "render/hue.h"
#include "support/unifont_writer.h"
#include "windows/party.h"
#include "windows/partychat.h"
#include "windows/window_fixture.h"
#include "session/macros.h"
#include "world/objects.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using kstest::ServerPacket;
using kstest::WorldFixture;
using kstest::MapWriter;
using kstest::GumpArtFromPixels;
using kstest::GumpExtra;
using Bytes = std::vector<uint8_t>;

// Makes a solid piece of art whose top and bottom rows are darker, so its edges show in a drawn
// window. For a 20 by 20 piece, x = 3 darkens pixel 3 and pixel 19 * 20 + 3 = 383.
void PartygumpArt(WorldFixture& world, int art, int w, int h, uint16_t colour)
{
    std::vector<uint16_t> px(static_cast<size_t>(w * h), colour);
    for (int x = 0; x < w; ++x)
        px[static_cast<size_t>(x)] = px[static_cast<size_t>((h - 1) * w + x)] = 0x2108;
    world.gumps.set(art, GumpArtFromPixels(w, h, px), GumpExtra(w, h));
}

// Gives the party windows their own art, hues and fonts, all built in memory, so that sizes, click
// positions and pixels don't depend on installed game files.
class PartyWindowTest : public kstest::WindowWorld {
protected:
    void buildMap(MapWriter& map) override
    {
        WindowWorld::buildMap(map);
        // Nine pieces, with the middle one, 2604, in a colour of its own so that it stands out
        // from the eight around it.
        for (int a = 2600; a <= 2608; ++a)
            PartygumpArt(world, a, 20, 20, a == 2604 ? 0x294A : 0x4210);
        PartygumpArt(world, 202, 10, 20, 0x4210);
        PartygumpArt(world, 203, 10, 20, 0x4210);
        PartygumpArt(world, 1141, 300, 20, 0x56B5);
        for (int a : {4029, 4030, 4031})
            PartygumpArt(world, a, 20, 16, 0x03E0);
        for (int a : {4017, 4018, 4019})
            PartygumpArt(world, a, 20, 16, 0x7C00);
        for (int a : {4014, 4015, 4016, 4008, 4009, 4010})
            PartygumpArt(world, a, 20, 16, 0x001F);
        PartygumpArt(world, 4002, 16, 16, 0x6318);
        for (int a : {247, 248, 249})
            PartygumpArt(world, a, 40, 20, 0x03FF);
        for (int a : {241, 243})
            PartygumpArt(world, a, 40, 20, 0x7C1F);
        PartygumpArt(world, 2700, 8, 4, 0x4210);
        PartygumpArt(world, 2701, 4, 8, 0x4210);
        PartygumpArt(world, 2703, 8, 8, 0x7FE0);
        for (int a : {250, 251, 252, 253, 254})
            PartygumpArt(world, a, 10, 10, 0x0210);
        PartygumpArt(world, 256, 10, 10, 0x0108);
    }
    void SetUp() override
    {
        WindowWorld::SetUp();
        RegisterExtendedPacketHandler();
        partyList = CPartyList();
        CApp::screenWidth = 640;
        CApp::screenHeight = 480;
        // Creates the input window only if none exists. Otherwise the member stays null and the
        // delete in TearDown does nothing, so the fixture frees only what it made.
        input = CInputWindow::instance ? nullptr : new CInputWindow;
        std::map<char16_t, kstest::UniGlyph> glyphs;
        for (char16_t c = u' '; c <= u'z'; ++c)
            glyphs[c] = kstest::UniBlock(3, 8, 0, 2);
        // The bytes are held in a member because the font loader gets a bare pointer. They last
        // until after TearDown has reset the fonts.
        unifont = kstest::UnifontFileBytes(glyphs);
        UnicodeSetFontBytes(0, unifont.data(), unifont.size());
        CApp::playerSerial = 1;
        // Hue 902 (the manifest's texts) and letters in fonts 1 and 2.
        hues = kstest::HuesFileBytes({{901, kstest::HueWithRamp(0x7BDE)}});
        HueManager::LoadFromBytes(hues.data(), hues.size());
        kstest::FontSpec letters = kstest::LetterFont(0x7FFF);
        // Capitals borrow the lower case shapes: 'C' takes the glyph at 'C' - 'A' + 'a', which is
        // 'c'.
        for (char c = 'A'; c <= 'Z'; ++c)
            letters.glyphs[c] = letters.glyphs[static_cast<char>(c - 'A' + 'a')];
        for (char c = '0'; c <= '9'; ++c)
            letters.glyphs[c] = kstest::SolidGlyph(3, 5, 0, 0x7FE0);
        letters.glyphs['['] = letters.glyphs[']'] = kstest::SolidGlyph(1, 6, 0, 0x7FFF);
        // Adds a space only where the letter font brings none, so an existing one is not
        // overwritten.
        if (!letters.glyphs.count(' '))
            letters.glyphs[' '] = kstest::SolidGlyph(2, 1, 0, 0);
        // The same letters fill all four fonts, so a text is readable whichever of them a window
        // picks.
        fonts = kstest::FontsFileBytes({letters, letters, letters, letters});
        FontManager::LoadFontsFromBytes(fonts.data(), fonts.size());
    }
    void TearDown() override
    {
        CGumpManager::CloseAllGumps();
        // Deletes from the head of the list and stops at the view. The loop moves on only because
        // deleting a gump takes it off gumpList.
        while (CGumpManager::gumpList && CGumpManager::gumpList != view)
            delete CGumpManager::gumpList;
        delete input;
        partyList = CPartyList();
        UnicodeResetFontsForTesting();
        WindowWorld::TearDown();
    }
    // A click on the manifest's button, at its middle.
    void ClickButton(PartyGump* g, int id)
    {
        for (CGump* c = g->firstChild; c; c = c->next)
            if (c->IsButtonGump() && static_cast<CButtonGump*>(c)->buttonId == id) {
                // Child positions are relative to the manifest, so its own position is added. Half
                // the size then gives the middle: 10 and 8 pixels in for a 20 by 16 button.
                const int sx = g->x + c->x + c->width / 2, sy = g->y + c->y + c->height / 2;
                Move(sx, sy);
                Press(sx, sy);
                Release(sx, sy);
                Frame(40);
                // Leaves at once, because the click may have closed the manifest, as Ok does, and
                // the child pointers must not be followed after that.
                return;
            }
        // This marks the test as failed but does not stop it, so the checks after a missing button
        // still run.
        ADD_FAILURE() << "no button " << id;
    }
    static bool HasButton(PartyGump* g, int id)
    {
        for (CGump* c = g->firstChild; c; c = c->next)
            if (c->IsButtonGump() && static_cast<CButtonGump*>(c)->buttonId == id)
                return true;
        return false;
    }
    static void Type(const std::string& text)
    {
        // Reading the text as unsigned char keeps a character above 0x7F from turning into a huge
        // wParam through sign extension.
        for (unsigned char c : text) {
            os::Message m;
            m.id = os::msg::Char;
            m.wParam = c;
            m.lParam = 1;
            MainWndProc(m);
        }
    }

    CInputWindow* input = nullptr;
    std::vector<uint8_t> unifont;
};

TEST_F(PartyWindowTest, AFreshManifestHasTheLeadersButtonsAndOkWithoutChangeSendsNothing)
{
    PartyGump* g = OpenPartyGump();
    ASSERT_TRUE(g);
    EXPECT_EQ(OpenPartyGump(), g) << "one manifest";
    // Button ids count up from kKick by slot, so + 9 is the tenth row. Its button is there
    // although the list is still empty.
    EXPECT_TRUE(HasButton(g, PartyGump::kKick + 9));
    EXPECT_TRUE(HasButton(g, PartyGump::kAddMember));
    EXPECT_EQ(g->width, 475);
    // Drops whatever was sent while opening, so the check below sees only what Ok sends.
    ClearSent();
    ClickButton(g, PartyGump::kOk);
    EXPECT_TRUE(SentPackets().empty());
    EXPECT_EQ(CGumpManager::partyGump, nullptr);
}

TEST_F(PartyWindowTest, TellOnTheFourthSlotPutsItsNumberIntoThePartyLine)
{
    Receive(ServerPacket(0xBF).u16(6).u8(1).u8(4).u32(1).u32(2).u32(3).u32(4));
    PartyGump* g = OpenPartyGump();
    // Slots count from 0 and the numbers a player types count from 1, so kTell + 3 must put "4 "
    // into the line.
    ClickButton(g, PartyGump::kTell + 3);
    ASSERT_TRUE(CInputWindow::instance);
    EXPECT_EQ(CInputWindow::instance->SpeechMode(), kSpeechParty);
    const CInputWindow* line = CInputWindow::instance;
    // The text is cut by Length(), so the comparison does not rely on a terminating zero.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(line->Text()), static_cast<size_t>(line->Length())),
              u"4 ");
}

TEST_F(PartyWindowTest, KickSendsTheRemovalAndTheCheckBoxChangeIsSentOnOk)
{
    Receive(ServerPacket(0xBF).u16(6).u8(1).u8(2).u32(1).u32(0x70));
    PartyGump* g = OpenPartyGump();
    ClearSent();
    ClickButton(g, PartyGump::kKick + 1);
    ASSERT_EQ(SentPackets().size(), 1u);
    // Ten bytes in all: the id, two for the length, two for the subcommand 6, the action 2 and the
    // four bytes of the serial.
    EXPECT_EQ(SentPackets()[0], (Bytes{0xBF, 0, 10, 0, 6, 2, 0, 0, 0, 0x70}));
    // No packet has come back at this point, so the kick itself must have taken the member off the
    // local list.
    EXPECT_FALSE(partyList.IsMember(0x70));

    ClearSent();
    const int bx = g->x + g->canLootBox->x + 4, by = g->y + g->canLootBox->y + 4;
    Move(bx, by);
    Press(bx, by);
    Release(bx, by);
    ClickButton(g, PartyGump::kOk);
    ASSERT_EQ(SentPackets().size(), 1u);
    // The last byte is the box's state after the click. Without the click Ok would send nothing,
    // as the fresh manifest shows.
    EXPECT_EQ(SentPackets()[0], (Bytes{0xBF, 0, 7, 0, 6, 6, 0}));
}

TEST_F(PartyWindowTest, AMemberWhoIsNotTheLeaderLosesTheLeadersButtons)
{
    // Opened before the list arrives, while the leader's buttons are still there, so the packet
    // has to take them off an open window.
    PartyGump* g = OpenPartyGump();
    Receive(ServerPacket(0xBF).u16(6).u8(1).u8(2).u32(0x70).u32(1));
    EXPECT_FALSE(HasButton(g, PartyGump::kKick));
    EXPECT_FALSE(HasButton(g, PartyGump::kAddMember));
    ClearSent();
    ClickButton(g, PartyGump::kLeave);
    ASSERT_EQ(SentPackets().size(), 1u);
    // Leaving uses the same removal message as a kick, with the player's own serial 1 in place of
    // another member's.
    EXPECT_EQ(SentPackets()[0], (Bytes{0xBF, 0, 10, 0, 6, 2, 0, 0, 0, 1}));
}

TEST_F(PartyWindowTest, TheManifestAsDrawn)
{
    Receive(ServerPacket(0xBF).u16(6).u8(1).u8(2).u32(1).u32(0x70));
    // Writes the name straight into the record, since no status packet arrives here. The second
    // member stays without a name.
    std::strcpy(partyList.members[0].name, "ME");
    PartyGump* g = OpenPartyGump();
    g->RedrawBackground();
    EXPECT_TRUE(kstest::MatchesGolden("party_manifest", Shot(g).data(), g->width, g->height));
}

TEST_F(PartyWindowTest, AnOpenManifestShowsTheListAsItIsAfterTheServerChangesIt)
{
    // Two members out of sight come as "<Not Online>".
    Receive(ServerPacket(0xBF).u16(6).u8(1).u8(3).u32(1).u32(0x70).u32(0x71));
    PartyGump* g = OpenPartyGump();
    ASSERT_TRUE(g);
    Frame(40);
    const std::vector<uint16_t> before = Shot(g);
    // An ordinary removal leaves the manifest alone, but its rows follow the list.
    Receive(ServerPacket(0xBF).u16(6).u8(2).u8(2).u32(0x71).u32(1).u32(0x70));
    // The packet names the removed serial 0x71 first and then the two who remain. The window must
    // survive it as the same object, not be closed and reopened.
    ASSERT_EQ(CGumpManager::partyGump, g);
    const std::vector<uint16_t> after = Shot(g);
    EXPECT_NE(after, before);
    // The same as a manifest opened on the new list.
    ClickButton(g, PartyGump::kCancel);
    // Cancel had to come first: while a manifest is open, OpenPartyGump returns that one and the
    // comparison would prove nothing.
    PartyGump* fresh = OpenPartyGump();
    ASSERT_TRUE(fresh);
    EXPECT_EQ(Shot(fresh), after);
}

TEST_F(PartyWindowTest, PartyChatOpensOnlyInAPartyAndShowsLinesBothWays)
{
    // With an empty list there is no one to talk to, so the call gives null and leaves the
    // manager's pointer null too.
    EXPECT_EQ(OpenPartyChatGump(), nullptr);
    EXPECT_EQ(CGumpManager::partyChatGump, nullptr);
    Receive(ServerPacket(0xBF).u16(6).u8(1).u8(2).u32(1).u32(0x70));
    std::strcpy(partyList.members[1].name, "Bo");
    // The macro opens it.
    MacroRecord macro{};
    PartyChatGump* chat = OpenPartyChatGump();
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->x, 1);
    EXPECT_EQ(chat->width, 200);
    // An incoming line carries the sender's serial before its text, which lets the window tell
    // whose line it is.
    Receive(ServerPacket(0xBF).u16(6).u8(4).u32(0x70).unicode(u"ready"));
    ASSERT_EQ(chat->textBox->lineCount, 2);

    ClearSent();
    // The return character submits the line, and the leading slash is not part of what is sent.
    Type("/go\r");
    ASSERT_EQ(SentPackets().size(), 1u);
    // Twelve bytes: six up to the action 4, two for each letter of "go" and two for the closing
    // zero. Unlike an incoming line it holds no serial.
    EXPECT_EQ(SentPackets()[0], (Bytes{0xBF, 0, 12, 0, 6, 4, 0, 'g', 0, 'o', 0, 0}));
    (void)macro;
}

} // namespace
