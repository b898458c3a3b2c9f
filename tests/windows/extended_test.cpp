// The extended packet (0xBF) from the server and the party protocol, as the
// player meets them: walk keys, the map number, gump closing, a party formed
// with its members' bars, party lines both ways, members leaving.
#include "net/extended.h"

#include "gumps/bark.h"
#include "gumps/inputwin.h"
#include "os/messages.h"
#include "app/wndproc.h"
#include "render/unifont.h"
#include "support/report_capture.h"
#include "support/unifont_writer.h"
#include "windows/party.h"
#include "windows/status.h"
#include "windows/window_fixture.h"
#include "world/objects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

using kstest::ServerPacket;
using Bytes = std::vector<uint8_t>;

// Gives every test a window world with the extended handler registered, a small Unicode font, an
// input line and six mobiles to recruit. Tests build server packets with Sub, Party and Members,
// hand them to Receive or straight to the handler, then read the outcome from partyList, the gump
// list and the sent packets.
class ExtendedTest : public kstest::WindowWorld {
protected:
    // The base world must be up first, since the mobiles are added to it. The party list and map
    // number outlive a single test, so both are put back to their starting values here.
    void SetUp() override
    {
        WindowWorld::SetUp();
        RegisterExtendedPacketHandler();
        std::map<char16_t, kstest::UniGlyph> glyphs;
        // Only the characters from space to 'z' get a glyph, all the same small block, so the
        // tests' text must stay inside that range.
        for (char16_t c = u' '; c <= u'z'; ++c)
            glyphs[c] = kstest::UniBlock(3, 8, 0, 2);
        unifont = kstest::UnifontFileBytes(glyphs);
        UnicodeSetFontBytes(0, unifont.data(), unifont.size());
        partyList = CPartyList();
        CApp::mapNumber = 0;
        // A window is made only when none exists. Otherwise input stays null, and the delete in
        // TearDown does nothing to a window this fixture does not own.
        input = CInputWindow::instance ? nullptr : new CInputWindow;
        for (uint32_t s : {0x70u, 0x71u, 0x72u, 0x73u, 0x74u, 0x75u}) {
            auto* m = new CMobile(s, 400);
            // The low three bits of the serial spread the mobiles along one row: 0x70 stands at x
            // 20 and 0x75 at x 25.
            m->AddToWorld(20 + static_cast<int>(s & 7), 20, 0);
            mobiles.push_back(m);
        }
    }
    void TearDown() override
    {
        CGumpManager::CloseAllGumps();
        for (CMobile* m : mobiles)
            m->Release();
        delete input;
        partyList = CPartyList();
        UnicodeResetFontsForTesting();
        WindowWorld::TearDown();
    }
    // Starts a 0xBF packet with its 16-bit sub-command; the caller appends the fields that follow.
    static ServerPacket Sub(uint16_t sub)
    {
        ServerPacket p(0xBF);
        p.u16(sub);
        return p;
    }
    // Party traffic is sub-command 6 with a further action byte. The tests use 1 for the member
    // list, 2 for a removal, 3 and 4 for lines of text and 7 for an invitation.
    static ServerPacket Party(uint8_t action)
    {
        ServerPacket p = Sub(6);
        p.u8(action);
        return p;
    }
    // The count byte is taken from the list itself, so it agrees with the serials after it. A test
    // that needs another count builds the packet by hand.
    static ServerPacket Members(std::initializer_list<uint32_t> serials)
    {
        ServerPacket p = Party(1);
        p.u8(static_cast<uint32_t>(serials.size()));
        for (uint32_t s : serials)
            p.u32(s);
        return p;
    }
    // Sends one Char message per character through the real window procedure, so a '\r' at the end
    // of the text enters the line as a key press would.
    static void Type(const std::string& text)
    {
        for (unsigned char c : text) {
            os::Message m;
            m.id = os::msg::Char;
            m.wParam = c;
            m.lParam = 1;
            MainWndProc(m);
        }
    }
    static std::vector<CStatusGump*> Bars()
    {
        std::vector<CStatusGump*> out;
        for (CGump* g = CGumpManager::gumpList; g; g = g->next)
            if (g->IsStatusGump())
                out.push_back(static_cast<CStatusGump*>(g));
        return out;
    }
    // Finds the status bar whose owner has this serial. Bars without an owner are passed over, and
    // null means that no bar is open for it.
    static CStatusGump* BarOf(uint32_t serial)
    {
        for (CStatusGump* b : Bars())
            if (b->owner && static_cast<CMobile*>(b->owner)->serial == serial)
                return b;
        return nullptr;
    }
    int StatusQueries() const
    {
        int n = 0;
        // A status query is ten bytes long, with 0x34 first and 4 at offset 5. The length is
        // tested first, so shorter packets are never indexed at 5. Each match adds one.
        for (const Bytes& p : SentPackets())
            n += p.size() == 10 && p[0] == 0x34 && p[5] == 4;
        return n;
    }
    // Collects the text of the Unicode bubbles in gump-list order. The dynamic_cast leaves out
    // bark gumps of another class, which have no UnicodeText.
    static std::vector<std::u16string> Bubbles()
    {
        std::vector<std::u16string> out;
        for (CGump* g = CGumpManager::gumpList; g; g = g->next)
            if (g->IsBarkGump())
                if (auto* u = dynamic_cast<CUnicodeBarkGump*>(g))
                    out.push_back(u->UnicodeText());
        return out;
    }

    CInputWindow* input = nullptr;
    std::vector<uint8_t> unifont;
    std::vector<CMobile*> mobiles;
};

// Every server sub-command whole and cut by one byte: whole ones act, cut
// ones are dropped with an error and change nothing.
TEST_F(ExtendedTest, SubCommandsActWholeAndAreDroppedWhenCut)
{
    struct Case {
        const char* name;
        ServerPacket packet;
        // Tells from the game's state whether the packet took effect. It is asked twice, after the
        // cut packet and after the whole one, so it must be false beforehand.
        std::function<bool()> acted;
    };
    // Five different keys show that the order is kept: 11 must land in slot 0 and 15 in slot 4.
    ServerPacket keys = Sub(1);
    for (uint32_t k = 11; k <= 15; ++k)
        keys.u32(k);
    ServerPacket mail = Sub(3);
    for (const char* t : {"a", "b", "c", "d"})
        mail.field(t, 32);
    ServerPacket invite = Party(7);
    invite.u32(0x70);
    std::vector<Case> cases;
    cases.push_back({"walk keys", keys, [&] { return player->walkKeys[4] == 15 && player->walkKeys[0] == 11; }});
    // The keys are zeroed before each packet, so a 99 at either end of the array can only have
    // come from this one.
    cases.push_back({"walk key", ServerPacket(Sub(2)).u32(99), [&] { return player->walkKeys[0] == 99 || player->walkKeys[4] == 99; }});
    cases.push_back({"map", ServerPacket(Sub(8)).u8(3), [] { return CApp::mapNumber == 3; }});
    cases.push_back({"invitation", invite, [] { return partyList.invitationPending == 1 && partyList.inviter == 0x70; }});
    cases.push_back({"members", Members({1, 0x70}), [] { return partyList.IsMember(0x70); }});
    // This packet leaves nothing here to look at, so its check is always true. The loop leaves out
    // the "did not act" test for it and relies on the error count alone.
    cases.push_back({"help mail", mail, [] { return true; }});
    // The cut packet goes first in each case. After the whole one the map number or party entry
    // would already be set, and a cut packet that wrongly acted would go unnoticed.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cut: the last byte missing.
        {
            std::vector<uint8_t> bytes = c.packet.bytes();
            bytes.pop_back();
            // The length in bytes 1 and 2, high byte first, is rewritten to the shortened size.
            // The six-byte map packet becomes five bytes and says 5, so the error must come from
            // the missing field and not from a length that disagrees.
            bytes[1] = static_cast<uint8_t>(bytes.size() >> 8);
            bytes[2] = static_cast<uint8_t>(bytes.size());
            // Lives only inside this block, so the count of one error belongs to the cut packet
            // and not to the whole one received after it.
            kstest::ReportCapture reports;
            for (uint32_t& k : player->walkKeys)
                k = 0;
            ReceivedPacket r = MakeReceivedPacket(bytes.data(), static_cast<int>(bytes.size()));
            HandleExtendedCommandPacket(r);
            EXPECT_EQ(reports.count(KSReport::Level::Error), 1);
            if (std::string(c.name) != "help mail") {
                EXPECT_FALSE(c.acted());
            }
        }
        for (uint32_t& k : player->walkKeys)
            k = 0;
        Receive(c.packet);
        EXPECT_TRUE(c.acted());
    }
}

TEST_F(ExtendedTest, AnUnknownSubCommandIsSkippedWithOneLine)
{
    kstest::ReportCapture reports;
    Receive(ServerPacket(Sub(0x77)).u32(1));
    // A second sub-command, with two values behind it, must also pass without an error; the count
    // of zero below covers both packets.
    Receive(ServerPacket(Sub(5)).u32(1).u32(2));
    EXPECT_EQ(reports.count("sub-command 119 skipped"), 1);
    EXPECT_EQ(reports.count(KSReport::Level::Error), 0);
}

// With a current connection set, the same sub-commands must write to that connection's record and
// leave the player and the global map number alone.
TEST_F(ExtendedTest, AWalkKeyListOnABackgroundConnectionFillsItsRecord)
{
    CClientSock other;
    ConnectionRecord record;
    record.connection = &other;
    CApp::currentConnection = &record;
    ServerPacket keys = Sub(1);
    for (uint32_t k = 1; k <= 5; ++k)
        keys.u32(k * 10);
    ReceivedPacket r = keys.received();
    HandleExtendedCommandPacket(r);
    ServerPacket one = Sub(2);
    // The single key 77 must not push out the list: slots 0 and 4 still hold 10 and 50 afterwards,
    // and the player's keys stay zero.
    one.u32(77);
    r = one.received();
    HandleExtendedCommandPacket(r);
    ServerPacket map = Sub(8);
    map.u8(2);
    r = map.received();
    HandleExtendedCommandPacket(r);
    // The record is a local of this test, so the global pointer to it is cleared before it goes
    // out of scope.
    CApp::currentConnection = nullptr;
    EXPECT_EQ(record.fastWalkKeys[0], 10u);
    EXPECT_EQ(record.fastWalkKeys[4], 50u);
    EXPECT_EQ(record.map, 2);
    EXPECT_EQ(CApp::mapNumber, 0);
    for (uint32_t k : player->walkKeys)
        EXPECT_EQ(k, 0u) << "the player's keys stay";
}

TEST_F(ExtendedTest, AMemberListOpensBarsInTwoColumnsAndQueriesEachMember)
{
    ClearSent();
    // Serial 0x99 has no mobile in the world. It still counts as a member and is still queried,
    // which makes seven queries, but its name becomes the "<Not Online>" text.
    Receive(Members({0x70, 1, 0x71, 0x72, 0x73, 0x74, 0x99}));
    EXPECT_EQ(StatusQueries(), 7);
    EXPECT_STREQ(partyList.members[6].name, "<Not Online>");
    // Not the position of the first member: it reads 0 here with 0x70 heading the list, and 1 in a
    // later test where the player's own serial heads it.
    EXPECT_EQ(partyList.leader, 0) << "the first member leads";
    CStatusGump* first = BarOf(0x70);
    CStatusGump* sixth = BarOf(0x74);
    ASSERT_TRUE(first && sixth);
    EXPECT_EQ(first->x, 0);
    EXPECT_EQ(first->y, 0);
    EXPECT_EQ(sixth->x, first->width) << "members 5-9 go in a second column";
    EXPECT_EQ(sixth->y, 0);
    // A member's place in the list decides the row. 0x72 is at index 3 and so three bars down,
    // while 0x74 at index 5 starts the second column at the top.
    EXPECT_EQ(BarOf(0x72)->y, 3 * first->height);
    EXPECT_TRUE(first->partyButtons[0]) << "a member's bar has the party buttons";
}

TEST_F(ExtendedTest, AListLongerThanTheRecordsIsCapped)
{
    ServerPacket p = Party(1);
    // Twelve serials, 0x1000 to 0x100B, are announced and present. The first ten are kept, so
    // 0x1009 is the last member and 0x100A the first one dropped.
    p.u8(12);
    for (uint32_t s = 0; s < 12; ++s)
        p.u32(0x1000 + s);
    kstest::ReportCapture reports;
    Receive(p);
    EXPECT_TRUE(partyList.IsMember(0x1009));
    EXPECT_FALSE(partyList.IsMember(0x100A));
}

TEST_F(ExtendedTest, AMemberLeavingClosesTheirBarAndTheLeaderLeavingEndsTheParty)
{
    CApp::playerSerial = 1;
    Receive(Members({1, 0x70, 0x71}));
    EXPECT_EQ(partyList.leader, 1);
    ASSERT_TRUE(BarOf(0x70));
    // Forgets the queries sent for the first list, so that the two counted below belong to the
    // members who remain.
    ClearSent();
    // The count covers only those who stay. It is followed by the serial of the one leaving, 0x70,
    // and then the two remaining members, 1 and 0x71.
    Receive(ServerPacket(Party(2)).u8(2).u32(0x70).u32(1).u32(0x71));
    EXPECT_FALSE(BarOf(0x70));
    EXPECT_TRUE(BarOf(0x71));
    EXPECT_FALSE(partyList.IsMember(0x70));
    EXPECT_TRUE(partyList.IsMember(0x71));
    EXPECT_EQ(StatusQueries(), 2);

    // The player removed: every listed bar closes and members may be added again.
    Receive(ServerPacket(Party(2)).u8(0).u32(1));
    EXPECT_FALSE(BarOf(0x71));
    EXPECT_FALSE(partyList.IsMember(1));
    EXPECT_EQ(partyList.leader, 1);
}

TEST_F(ExtendedTest, APartyLineFromAMemberIsShownAndAStrangersIsDropped)
{
    Receive(Members({0x70, 1}));
    // The name is written straight into the member's record, because the shown line takes its
    // "[Bo]: " prefix from there.
    std::strcpy(partyList.members[0].name, "Bo");
    Receive(ServerPacket(Party(4)).u32(0x70).unicode(u"hi all"));
    EXPECT_EQ(Bubbles(), std::vector<std::u16string>{u"[Bo]: hi all"});
    kstest::ReportCapture reports;
    Receive(ServerPacket(Party(4)).u32(0x99).unicode(u"trust me"));
    // The member's bubble is still open, so a count of one means the stranger's line added none.
    EXPECT_EQ(Bubbles().size(), 1u);
    EXPECT_TRUE(reports.contains("not in the party"));
}

TEST_F(ExtendedTest, APartyLineIsCutAt2048Units)
{
    // Static, so the lambda can fill it without a capture and the string outlives the test body
    // that installs the hook.
    static std::u16string chat;
    chat.clear();
    extendedCommandLinks().partyChatLine = [](const char16_t* line) { chat = line; };
    Receive(Members({0x70}));
    Receive(ServerPacket(Party(3)).u32(0x70).unicode(std::u16string(3000, u'x')));
    // The limit applies to the text alone. The member's name is empty, so the prefix adds four
    // units to the 2048 kept out of 3000.
    EXPECT_EQ(chat.size(), 4u + kPartyMessageUnits); // "[]: " and the text
}

// The player answers an invitation on the typed-text line: "/accept" sends
// the acceptance with the leader's serial, then the loot-me flag.
TEST_F(ExtendedTest, AnInvitationAcceptedOnTheTypedLineSendsTheAnswer)
{
    Receive(ServerPacket(Party(7)).u32(0x70));
    ClearSent();
    Type("/accept\r");
    const std::vector<Bytes> sent = SentPackets();
    ASSERT_EQ(sent.size(), 2u);
    // Length 10, sub-command 6, action 8, then the inviter's serial in four bytes, high byte
    // first.
    EXPECT_EQ(sent[0], (Bytes{0xBF, 0, 10, 0, 6, 8, 0, 0, 0, 0x70}));
    EXPECT_EQ(sent[1], (Bytes{0xBF, 0, 7, 0, 6, 6, 1}));
}

TEST_F(ExtendedTest, APartyLineTypedGoesToTheServerBigEndianWithItsZero)
{
    CApp::playerSerial = 1;
    Receive(Members({1, 0x70}));
    ClearSent();
    Type("/hey\r");
    const std::vector<Bytes> sent = SentPackets();
    ASSERT_EQ(sent.size(), 1u);
    // The slash is not sent. Three letters and the closing zero take eight bytes after the six of
    // the header, which gives the length of 14.
    EXPECT_EQ(sent[0], (Bytes{0xBF, 0, 14, 0, 6, 4, 0, 'h', 0, 'e', 0, 'y', 0, 0}));
}

// The builders need no world, so this runs without the fixture. One buffer serves all of them in
// turn, so each builder has to start the packet afresh.
TEST(ExtendedBuilders, ClientSubCommandsHaveTheirLayouts)
{
    PacketBuf<64> p;
    auto bytes = [&] {
        const int n = PacketFinish(p);
        // A finish that reports no length gives an empty vector, which matches none of the
        // expected layouts and so fails the comparison.
        return n > 0 ? Bytes(p.data(), p.data() + n) : Bytes{};
    };
    BuildWresDisarmPacket(p);
    EXPECT_EQ(bytes(), (Bytes{0xBF, 0, 5, 0, 9}));
    BuildWresStunPacket(p);
    EXPECT_EQ(bytes(), (Bytes{0xBF, 0, 5, 0, 10}));
    BuildQuestArrowClickPacket(p, 1);
    EXPECT_EQ(bytes(), (Bytes{0xBF, 0, 6, 0, 7, 1}));
    BuildPartyAddMemberPacket(p, 0);
    EXPECT_EQ(bytes(), (Bytes{0xBF, 0, 10, 0, 6, 1, 0, 0, 0, 0}));
    BuildPartyRemoveMemberPacket(p, 0x01020304);
    // Four different bytes in the serial show its order on the wire: high byte first.
    EXPECT_EQ(bytes(), (Bytes{0xBF, 0, 10, 0, 6, 2, 1, 2, 3, 4}));
    const uint16_t text[] = {0x263A};
    BuildPartyPrivateMessagePacket(p, 5, text, 1);
    // One unit of text takes two bytes, high byte first, and a zero unit follows although the
    // count passed is 1: 3 + 2 + 1 + 4 + 2 + 2 makes 14.
    EXPECT_EQ(bytes(), (Bytes{0xBF, 0, 14, 0, 6, 3, 0, 0, 0, 5, 0x26, 0x3A, 0, 0}));
    BuildPartyDeclinePacket(p, 9);
    EXPECT_EQ(bytes(), (Bytes{0xBF, 0, 10, 0, 6, 9, 0, 0, 0, 9}));
}

} // namespace
