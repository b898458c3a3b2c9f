/*
 * Builds server packets field by field, passes them to the handlers for mobiles, and checks what
 * changes in the world objects, the open windows, the player's own tables and the bytes sent back.
 * The fixture supplies a small map, a player and a connection that is never opened, so replies can
 * be read from its send buffer. Handlers share process-wide records such as the status record, the
 * skill tables and the pending name control, so these are reset around the tests. Several tests
 * also send shortened or out-of-range packets to show that nothing is changed by them.
 */
#include "net/mobpackets.h"

#include "world/skills.h"
#include "app/wiring_placement.h"
#include "app/linkregistry.h"
#include "gumps/bark.h"
#include "gumps/gump.h"
#include "gumps/gumpmgr.h"
#include "gumps/inputcontrol.h"
#include "wire/clientsock.h"
#include "os/clock.h"
#include "core/config.h"
#include "render/drawitem.h"
#include "render/drawmgr.h"
#include "support/report_capture.h"
#include "support/server_packet.h"
#include "support/world_fixture.h"
#include "windows/paperdoll.h"
#include "windows/party.h"
#include "windows/shop.h"
#include "windows/skills.h"
#include "windows/status.h"
#include "windows/targetbar.h"
#include "core/app.h"
#include "world/journal.h"
#include "world/map.h"
#include "world/objects.h"
#include "world/objmgr.h"
#include "world/placement.h"
#include "world/walk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using kstest::ServerPacket;
using Level = KSReport::Level;

constexpr uint32_t kMobpacketsPlayer = 0x0000AAAA;
constexpr uint32_t kOrc = 0x00000111;

// Holds the player and the connection directly, while windows and other mobiles belong to the
// global lists and are cleaned up from there.
class MobilePacketsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WirePlacementLinks();
        world.load(kstest::MapWriter(1));
        MapManager::centerX = MapManager::centerY = 20;
        ResetMobilePacketsForTesting();
        ResetJournalForTesting();
        DeathTable::Clear();
        player = new CPlayerMobile(kMobpacketsPlayer, 400);
        CApp::pPlayer = player;
        CApp::playerSerial = kMobpacketsPlayer;
        player->AddToWorld(20, 20, 0);
        // Never connected, so anything a handler sends stays in the buffer that Sent() copies.
        sock = new CClientSock();
        CApp::pClientSock = sock;
        partyList.Clear();
        configSettings().statReport = 1;
        DrawManager::deathFadeCounter = 0;
        CApp::pendingWarMode = -1;
        CApp::fightingStyle = CApp::fightingValue1 = CApp::fightingValue2 = 0;
    }
    void TearDown() override
    {
        // Windows go first, since they refer to mobiles that are deleted further down. The loop
        // takes the head again each time and ends because a window leaves the list when it is
        // deleted.
        CGumpManager::CloseAllGumps();
        while (CGumpManager::gumpList)
            delete CGumpManager::gumpList;
        // The global pointer is cleared before the object is deleted, so nothing run during the
        // remaining clean-up can reach a dead connection.
        CApp::pClientSock = nullptr;
        delete sock;
        delete player;
        ReleaseWorldList();
        // The head is fetched anew after each release; stepping through the next pointer would
        // read an object that may just have been freed.
        for (CDynamicObj* d = DynamicListHead(); d; d = DynamicListHead())
            d->Release();
        partyList.Clear();
        DeathTable::Clear();
        ResetMobilePacketsForTesting();
        DrawManager::deathFadeCounter = 0;
        configSettings().statReport = 1;
        Walker::followMode = 0;
        ResetLinks();
    }
    CMobile* Mobile(uint32_t serial, int body = 400)
    {
        // A move for an unknown serial creates the mobile, here one cell beside the player. The
        // object belongs to the object manager, and the cast holds because the zero flag makes it
        // a mobile and not an item.
        CObjectManager::HandleMove(serial, body, 0, 0, 21, 20, 0, 0, 0, 0);
        return static_cast<CMobile*>(CObjectManager::FindObject(serial));
    }
    template <typename G, typename... Args>
    G* Open(Args... args)
    {
        // The window list takes the window over; TearDown deletes those a test leaves open.
        auto* g = new G(args...);
        g->AddGump(nullptr);
        return g;
    }
    static void Feed(void (*handler)(ReceivedPacket&), const ServerPacket& p)
    {
        ReceivedPacket r = p.received();
        handler(r);
    }
    std::vector<uint8_t> Sent() const { return {sock->m_sendBuf, sock->m_sendBuf + sock->m_sendCount}; }
    std::vector<std::string> Bubbles(const CObj* o) const
    {
        std::vector<std::string> out;
        for (CBarkGump* b : o->OverheadTexts())
            out.push_back(b->Text());
        return out;
    }

    os::FakeClock clock{100000};
    kstest::WorldFixture world;
    CPlayerMobile* player = nullptr;
    CClientSock* sock = nullptr;
};

struct Stats {
    uint16_t str, dex, intel;
};

// The long form of the status packet. The second byte after the first bar says that the extended
// part follows. In that part the third bar comes before the second, 31 and 32 ahead of 21 and 22,
// which is easy to swap when fields are added.
ServerPacket FullStatus(uint32_t serial, const std::string& name, Stats s, uint8_t rename = 0)
{
    ServerPacket p(0x11);
    p.u32(serial).field(name, 30).u16(40).u16(50).u8(rename).u8(1);
    p.u8(1).u16(s.str).u16(s.dex).u16(s.intel);
    p.u16(31).u16(32).u16(21).u16(22).u32(0x00012345).u16(7).u16(8);
    return p;
}

TEST_F(MobilePacketsTest, FullStatusFillsTheRecordAndTheWindowsOfTheMobile)
{
    CMobile* orc = Mobile(kOrc);
    CStatusGump* status = Open<CStatusGump>(orc, 0);
    // A window for a different mobile, open at the same time, to show that a status redraws just
    // the windows of the mobile it names.
    CStatusGump* other = Open<CStatusGump>(player, 0);
    kstest::ReportCapture reports;
    Feed(HandleMobileStatusPacket, FullStatus(kOrc, "Grub", {60, 61, 62}, 1));

    const StatusRecord& r = status->record;
    ASSERT_NE(status->nameField, nullptr); // renaming allowed: the name moves into the field
    EXPECT_EQ(status->nameField->Text(), "Grub");
    EXPECT_STREQ(r.name, "");
    EXPECT_EQ(r.sex, 1);
    EXPECT_EQ(r.bar1Current, 40);
    EXPECT_EQ(r.bar1Maximum, 50);
    EXPECT_EQ(r.strength, 60);
    EXPECT_EQ(r.dexterity, 61);
    EXPECT_EQ(r.intelligence, 62);
    EXPECT_EQ(r.bar3Current, 31);
    EXPECT_EQ(r.bar3Maximum, 32);
    EXPECT_EQ(r.bar2Current, 21);
    EXPECT_EQ(r.bar2Maximum, 22);
    EXPECT_EQ(r.valueA, 0x00012345u);
    EXPECT_EQ(r.valueB, 7);
    EXPECT_EQ(r.valueC, 8);
    EXPECT_EQ(status->nameFieldOpen, 1);
    EXPECT_EQ(status->redrawCount, 1);
    EXPECT_EQ(other->redrawCount, 0);
    EXPECT_FALSE(reports.contains("has changed"));

    // A short status zeroes what it does not carry.
    ServerPacket shortStatus(0x11);
    // The final 0 says that no extended part follows. Strength, the second bar and the value
    // fields must then drop to 0 instead of keeping the numbers of the first packet.
    shortStatus.u32(kOrc).field("Grub", 30).u16(1).u16(2).u8(0).u8(0);
    Feed(HandleMobileStatusPacket, shortStatus);
    EXPECT_EQ(status->record.strength, 0);
    EXPECT_EQ(status->record.bar2Maximum, 0);
    EXPECT_EQ(status->record.valueA, 0u);
    EXPECT_EQ(status->record.bar1Maximum, 2);
    EXPECT_EQ(status->redrawCount, 2);
}

TEST_F(MobilePacketsTest, ThePlayersStatChangesAreReportedFromTheSecondStatusOn)
{
    CShopGump* shop = Open<CShopGump>(0, 0, static_cast<CMobile*>(nullptr), 1);
    kstest::ReportCapture reports;
    // The first status has no earlier values to compare with, so it must not report a change from
    // zero.
    Feed(HandleMobileStatusPacket, FullStatus(kMobpacketsPlayer, "Me", {50, 40, 30}));
    EXPECT_FALSE(reports.contains("has changed"));
    // The shop keeps 16 bits of the value, so 0x12345 arrives as 0x2345.
    EXPECT_EQ(shop->billValue, 0x2345);
    EXPECT_EQ(shop->redrawCount, 0) << "the list waits for the frame";
    CGumpManager::Update();
    EXPECT_EQ(shop->redrawCount, 1) << "the frame paints the opening and the value once";

    // Against the first status, strength goes from 50 to 45, a change of -5, and intelligence from
    // 30 to 33, a change of 3. Dexterity stays at 40 and gets no line.
    Feed(HandleMobileStatusPacket, FullStatus(kMobpacketsPlayer, "Me", {45, 40, 33}));
    EXPECT_TRUE(reports.contains(Level::Message, "Your strength has changed by -5.  It is now 45."));
    EXPECT_TRUE(reports.contains(Level::Message, "Your intelligence has changed by 3.  It is now 33."));
    EXPECT_FALSE(reports.contains("dexterity"));

    configSettings().statReport = 0;
    reports.clear();
    Feed(HandleMobileStatusPacket, FullStatus(kMobpacketsPlayer, "Me", {46, 40, 33}));
    EXPECT_FALSE(reports.contains("has changed"));
    // The last values are still recorded while reports are off, so turning them on again does not
    // announce an old difference.
    EXPECT_EQ(player->lastStrength, 46);
}

TEST_F(MobilePacketsTest, StatusOfAnUnknownSerialNamesThePartyMemberAndClosesTargetBars)
{
    CMobile* orc = Mobile(kOrc);
    CTargetGump* bar = Open<CTargetGump>(orc, 1);
    Feed(HandleMobileStatusPacket, FullStatus(kOrc, "Grub", {1, 1, 1}));
    EXPECT_EQ(bar->barMaximum, 50);
    EXPECT_EQ(bar->barCurrent, 40);

    // A party member with no mobile in the world: the serial is found in the party list alone, and
    // the name is stored there.
    partyList.members[2].serial = 0x999;
    Feed(HandleMobileStatusPacket, FullStatus(0x999, "a name of thirty characters!!!", {1, 1, 1}));
    // The bar belongs to the orc, yet a status for a serial without a mobile closes it.
    EXPECT_FALSE(CGumpManager::IsLive(bar));
    // The text fills all 30 bytes of the packet field. The stored name keeps 29 characters and
    // leaves the last place for the terminator.
    EXPECT_STREQ(partyList.members[2].name, "a name of thirty characters!!"); // cut to the field
    EXPECT_STREQ(statusRecord.name, "a name of thirty characters!!");
}

TEST_F(MobilePacketsTest, ACutStatusIsDropped)
{
    CMobile* orc = Mobile(kOrc);
    CStatusGump* status = Open<CStatusGump>(orc, 0);
    ServerPacket cut(0x11);
    cut.u32(kOrc).field("Grub", 30).u16(40).u16(50).u8(0).u8(1).u8(1).u16(60); // extended, then ends
    Feed(HandleMobileStatusPacket, cut);
    // The name and the first bar arrived whole, but the shared record is still empty, so the
    // length is checked before anything is stored.
    EXPECT_EQ(status->redrawCount, 0);
    EXPECT_STREQ(statusRecord.name, "");
}

TEST_F(MobilePacketsTest, StatBarsGoToThePlayerTheTargetBarsAndTheStatusWindow)
{
    CMobile* orc = Mobile(kOrc);
    CTargetGump* bar = Open<CTargetGump>(orc, 0);
    CStatusGump* status = Open<CStatusGump>(orc, 0);
    ServerPacket all(0x2D);
    // Each pair is maximum first, then current, for the three bars in turn. The status packet 0x11
    // has them the other way round, current before maximum.
    all.u32(kMobpacketsPlayer).u16(100).u16(90).u16(80).u16(70).u16(60).u16(60);
    Feed(HandleStatBarsPacket, all);
    EXPECT_EQ(player->statBars[0][0], 100);
    EXPECT_EQ(player->statBars[0][1], 90);
    EXPECT_EQ(player->statBars[2][1], 60);

    ServerPacket one(0xA1);
    one.u32(kOrc).u16(25).u16(12);
    Feed(HandleStatBar1Packet, one);
    EXPECT_EQ(bar->barMaximum, 25);
    EXPECT_EQ(bar->barCurrent, 12);
    EXPECT_EQ(status->record.bar1Current, 12);
    ServerPacket third(0xA3);
    third.u32(kOrc).u16(9).u16(8);
    Feed(HandleStatBar3Packet, third);
    EXPECT_EQ(status->record.bar3Maximum, 9);
    EXPECT_EQ(bar->barMaximum, 25); // only the first bar reaches target bars
    EXPECT_EQ(status->redrawCount, 2);

    // No mobile has this serial, so the packet must pass without a redraw. The count of 2 comes
    // from the two packets for the orc.
    ServerPacket nobody(0xA2);
    nobody.u32(0x40000123).u16(1).u16(1);
    Feed(HandleStatBar2Packet, nobody);
    EXPECT_EQ(status->redrawCount, 2);
}

// Each entry is a skill id, the value, the real value and a lock byte. An id of 0 ends the list,
// which is why ids in a list start at 1.
ServerPacket SkillList(uint8_t type, const std::vector<std::vector<uint16_t>>& entries, bool terminate = true)
{
    ServerPacket p(0x3A);
    p.u8(type);
    for (const auto& e : entries)
        p.u16(e[0]).u16(e[1]).u16(e[2]).u8(e[3]);
    if (terminate)
        p.u16(0);
    return p;
}

TEST_F(MobilePacketsTest, TheSkillListFillsTheTablesAndOpensTheRequestedWindow)
{
    // A leftover that the list does not mention. It must become 0, since a full list replaces the
    // table instead of adding to it.
    skillValues[10] = 99;
    SetSkillGumpRequested(true);
    // Ids are one higher than table places: 1 fills place 0 and 50 fills place 49. Id 51 lies past
    // the end of the table and is skipped without harming the entries before it.
    Feed(HandleSkillsPacket, SkillList(0, {{1, 500, 480, 2}, {50, 1000, 1000, 1}, {51, 7, 7, 0}}));
    EXPECT_EQ(skillValues[0], 500);
    EXPECT_EQ(skillRealValues[0], 480);
    EXPECT_EQ(skillLocks[0], 2);
    EXPECT_EQ(skillValues[49], 1000);
    EXPECT_EQ(skillValues[10], 0);
    // The request is used up by the list that answers it, so a later list does not count as an
    // answer to it too.
    EXPECT_FALSE(IsSkillGumpRequested());
    ASSERT_NE(CGumpManager::skillGump, nullptr);
    auto* window = static_cast<CSkillGump*>(CGumpManager::skillGump);
    EXPECT_EQ(window->x, 100);
    EXPECT_EQ(window->y, 100);
    EXPECT_EQ(window->listDrawCount, 1);

    // A single update uses a 0-based index and reaches the open window.
    ServerPacket single(0x3A);
    single.u8(255).u16(3).u16(250).u16(240).u8(1);
    Feed(HandleSkillsPacket, single);
    EXPECT_EQ(skillValues[3], 250);
    EXPECT_EQ(window->values[3], 250);
    EXPECT_EQ(window->locks[3], 1);
    EXPECT_EQ(window->listDrawCount, 2);

    kstest::ReportCapture reports;
    ServerPacket outside(0x3A);
    // In a single update 50 is an index counted from 0, one past the last place. In a full list
    // the same number would name the last skill.
    outside.u8(255).u16(50).u16(1).u16(1).u8(0);
    Feed(HandleSkillsPacket, outside);
    EXPECT_TRUE(reports.contains(Level::Error, "skill index 50 out of range"));
    EXPECT_EQ(window->listDrawCount, 2);
}

TEST_F(MobilePacketsTest, AnotherMobilesSkillsOpenAWindowOfTheirOwnEachTime)
{
    skillValues[0] = 11;
    Feed(HandleSkillsPacket, SkillList(1, {{1, 300, 300, 0}}));
    // Sent without the closing zero, so the end of the packet has to end the list too.
    Feed(HandleSkillsPacket, SkillList(1, {{2, 400, 400, 0}}, false));
    std::vector<CSkillGump*> windows;
    for (CGump* g = CGumpManager::gumpList; g; g = g->next)
        if (g->IsSkillGump())
            windows.push_back(static_cast<CSkillGump*>(g));
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_TRUE(windows[0]->showsOther);
    // The newest window stands at the head of the list, so the first one found shows the second
    // packet. The skill with id 2 is at place 1.
    EXPECT_EQ(windows[0]->values[1], 400);
    EXPECT_EQ(windows[1]->values[0], 300);
    EXPECT_TRUE(windows[1]->useOwnValues);
    // Another mobile's list goes into its own window. The player's table and the pointer to the
    // player's skill window are left alone.
    EXPECT_EQ(skillValues[0], 11);
    EXPECT_EQ(CGumpManager::skillGump, nullptr);
}

TEST_F(MobilePacketsTest, SkillNamesAreStoredAndABadCountIsRefused)
{
    ServerPacket names(0x3A);
    // After the count, each entry has a usable byte, a length and the text. The length includes
    // the terminator: 8 for "Alchemy", 4 for "Hid".
    names.u8(254).u16(2).u8(1).u8(8).text("Alchemy").u8(0).u8(4).text("Hid");
    Feed(HandleSkillsPacket, names);
    EXPECT_EQ(skillCount, 2);
    EXPECT_STREQ(skillNames[0], "Alchemy");
    EXPECT_EQ(skillUsable[0], 1);
    EXPECT_STREQ(skillNames[1], "Hid");

    kstest::ReportCapture reports;
    ServerPacket tooMany(0x3A);
    tooMany.u8(254).u16(kSkillNameCount + 1).u8(1).u8(2).text("A");
    Feed(HandleSkillsPacket, tooMany);
    ServerPacket cut(0x3A);
    // The second entry claims 40 bytes and the packet ends sooner. The first entry is complete,
    // yet "Alchemy" is not replaced by "B", so names are stored after the whole packet has passed
    // its checks.
    cut.u8(254).u16(2).u8(1).u8(2).text("B").u8(1).u8(40).text("short");
    Feed(HandleSkillsPacket, cut);
    EXPECT_EQ(reports.count(Level::Error), 2);
    EXPECT_EQ(skillCount, 2);
    EXPECT_STREQ(skillNames[0], "Alchemy");
}

TEST_F(MobilePacketsTest, TheDeathScreenFadesClearsBubblesAndLeavesWarMode)
{
    CMobile* orc = Mobile(kOrc);
    orc->AddOverheadText("grr", 0, 3, nullptr, 0);
    // The last argument marks a bubble as kept. The death screen clears such bubbles as well, on
    // the player and on others.
    orc->AddOverheadText("kept", 0, 3, nullptr, 1);
    player->AddOverheadText("ouch", 0, 3, nullptr, 1);
    CGump* modal = Open<CGump>();
    CGumpManager::modalGump = modal;
    // War mode has to be on for the request to leave it to mean something; it is expected in the
    // send buffer as a 5-byte 0x72 packet with 0 in its second byte.
    player->warMode = 1;
    ServerPacket dead(0x2C);
    dead.u8(0);
    Feed(HandleDeathScreenPacket, dead);
    EXPECT_EQ(DrawManager::deathFadeCounter, 1);
    EXPECT_TRUE(orc->OverheadTexts().empty()); // kept bubbles too
    EXPECT_TRUE(player->OverheadTexts().empty());
    EXPECT_FALSE(CGumpManager::IsLive(modal));
    EXPECT_EQ(CGumpManager::modalGump, nullptr);
    const std::vector<uint8_t> sent = Sent();
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[0], 0x72);
    EXPECT_EQ(sent[1], 0);

    // Action 1 later only closes the modal gump.
    DrawManager::deathFadeCounter = 5;
    CGump* second = Open<CGump>();
    CGumpManager::modalGump = second;
    dead = ServerPacket(0x2C);
    dead.u8(1);
    Feed(HandleDeathScreenPacket, dead);
    EXPECT_FALSE(CGumpManager::IsLive(second));
    EXPECT_EQ(DrawManager::deathFadeCounter, 5);
    EXPECT_EQ(Sent().size(), 5u);
}

TEST_F(MobilePacketsTest, DeathAnimationStartsTheDeathOfAMobileOnly)
{
    CMobile* orc = Mobile(kOrc);
    ServerPacket p(0xAF);
    p.u32(kOrc).u32(0x40000500).u32(0);
    Feed(HandleDeathAnimationPacket, p);
    EXPECT_TRUE(orc->animating);
    EXPECT_EQ(orc->action, 0x80 + 21); // a human falling with the fall flag
    // The table links the corpse serial to the mobile's serial with the top bit set, so 0x111 is
    // looked up as 0x80000111.
    EXPECT_TRUE(CObjectManager::IsInDeathTable(0x40000500, kOrc | 0x80000000u));

    ServerPacket item(0xAF);
    item.u32(0x40000777).u32(0x40000501).u32(1);
    // The serial exists in the world, but as an item, so the handler has to check the kind of
    // object and not just whether the lookup succeeds.
    CObjectManager::HandleMove(0x40000777, 100, 0, 1, 22, 20, 0, 0, 0, 0);
    Feed(HandleDeathAnimationPacket, item);
    EXPECT_FALSE(CObjectManager::IsInDeathTable(0x40000501, 0x40000777));
}

TEST_F(MobilePacketsTest, BodyAnimationsAndWarMode)
{
    CMobile* orc = Mobile(kOrc);
    ServerPacket anim(0x6E);
    anim.u32(kOrc).u16(12).u16(7).u16(2).u8(0).u8(1).u8(3);
    Feed(HandleMobileAnimationPacket, anim);
    EXPECT_TRUE(orc->animating);
    EXPECT_EQ(orc->action, 12);
    EXPECT_EQ(orc->frameCount, 7);
    EXPECT_EQ(orc->repeatCount, 2);
    EXPECT_EQ(orc->repeatFlag, 1);
    EXPECT_EQ(orc->delay, 3);

    ServerPacket war(0x72);
    war.u8(1).u8(4).u8(5).u8(6);
    Feed(HandleWarModePacket, war);
    EXPECT_EQ(player->warMode, 1);
    EXPECT_EQ(CApp::fightingStyle, 4);
    EXPECT_EQ(CApp::fightingValue1, 5);
    EXPECT_EQ(CApp::fightingValue2, 6);

    ServerPacket cut(0x72);
    cut.u8(0);
    // Offers 2 of the packet's bytes. The first field is there and says 0, but the packet is
    // dropped whole and war mode stays on.
    ReceivedPacket r = MakeReceivedPacket(cut.bytes().data(), 2);
    HandleWarModePacket(r);
    EXPECT_EQ(player->warMode, 1);
}

TEST_F(MobilePacketsTest, WarModeRefilesThePlayerAndUpdatesItsWindows)
{
    CStatusGump* status = Open<CStatusGump>(player, 0);
    CPaperdollGump* doll = Open<CPaperdollGump>(0, 0, player, "", 0);
    CMobile* orc = Mobile(kOrc);
    CStatusGump* orcStatus = Open<CStatusGump>(orc, 0);
    ASSERT_TRUE(player->inList);
    struct Case {
        int war;
        int buttonArt;
    } cases[] = {{1, 2024}, {0, 2021}};
    for (const Case& c : cases) {
        // Taken anew in each pass, because the window's counter keeps growing from one case to the
        // next.
        const int redraws = status->redrawCount;
        ServerPacket p(0x72);
        p.u8(c.war).u8(0).u8(0).u8(0);
        Feed(HandleWarModePacket, p);
        EXPECT_EQ(player->warMode, c.war);
        // Filed again in its cell, so the stance is drawn at once.
        bool filed = false;
        // Walks the draw list of the player's cell. Being found there shows that the player was
        // put back after being taken out for the change.
        for (CDrawItem* d = DrawMapThingie::Head(player->locX, player->locY); d; d = d->next)
            filed = filed || d == player;
        EXPECT_TRUE(filed);
        EXPECT_EQ(status->redrawCount, redraws + 1);
        EXPECT_EQ(doll->warButtonArt, c.buttonArt);
        EXPECT_TRUE(doll->rebuildPending);
        // Nothing rebuilds the paperdoll in this test, so the mark is cleared by hand; otherwise
        // the second pass would succeed on the first one's mark.
        doll->rebuildPending = 0;
    }
    EXPECT_EQ(orcStatus->redrawCount, 0);
}

TEST_F(MobilePacketsTest, FollowAndGroupNotices)
{
    CMobile* orc = Mobile(kOrc);
    ServerPacket follow(0x15);
    // The follower comes first, then the one being followed. The notice appears over the second,
    // while the follow state belongs to the player.
    follow.u32(kMobpacketsPlayer).u32(kOrc);
    Feed(HandleFollowPacket, follow);
    EXPECT_EQ(Bubbles(orc), std::vector<std::string>{"Now following."});
    EXPECT_EQ(player->following, 1);
    EXPECT_EQ(player->followSerial, kOrc);
    EXPECT_EQ(Walker::followMode, 1);
    ASSERT_NE(TextManager::lastLine, nullptr);
    EXPECT_EQ(TextManager::lastLine->text, "???: Now following.");

    ServerPacket stop(0x15);
    // With both serials 0 the notice appears over the player and ends the following.
    stop.u32(0).u32(0);
    Feed(HandleFollowPacket, stop);
    EXPECT_EQ(Bubbles(player), std::vector<std::string>{"No longer following."});
    EXPECT_EQ(player->following, 0);
    EXPECT_EQ(Walker::followMode, 0);
    EXPECT_EQ(Bubbles(orc).size(), 1u);

    // For a group notice with a first serial of 0, the second one selects the text: 1 means
    // removed and 0 means illegal. A first serial that belongs to no known mobile gives no text at
    // all, even though the orc exists.
    struct Case {
        uint32_t a, b;
        const char* playerSays;
        const char* orcSays;
    } cases[] = {
        {kMobpacketsPlayer, kOrc, nullptr, "Now grouped."},
        {0, 1, "Removed from group.", nullptr},
        {0, 0, "Illegal group.", nullptr},
        {0x12345, kOrc, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // Bubbles pile up over a mobile, so both are emptied before each case.
        player->ClearOverheadTexts();
        orc->ClearOverheadTexts();
        ServerPacket group(0x39);
        group.u32(c.a).u32(c.b);
        Feed(HandleGroupNoticePacket, group);
        EXPECT_EQ(Bubbles(player), c.playerSays ? std::vector<std::string>{c.playerSays} : std::vector<std::string>{})
            << c.a << " " << c.b;
        EXPECT_EQ(Bubbles(orc), c.orcSays ? std::vector<std::string>{c.orcSays} : std::vector<std::string>{})
            << c.a << " " << c.b;
    }
}

TEST_F(MobilePacketsTest, OnlyANoticeAboutThePlayerChangesItsFollowState)
{
    Mobile(kOrc);
    constexpr uint32_t kOther = 0x222;
    Mobile(kOther);
    // The rows run in order on the same player and build on each other: the fourth expects the
    // player to be following still because the third started it.
    struct Case {
        uint32_t follower, followed;
        int following;
        uint32_t followSerial;
    } cases[] = {
        {kOther, kOrc, 0, 0},       // another mobile follows the orc
        {0, kOrc, 0, 0},            // nobody follows: shown only
        {kMobpacketsPlayer, kOrc, 1, kOrc},   // the player follows
        {kOther, 0, 1, kOrc},       // another mobile stops: the player goes on
        {kMobpacketsPlayer, 0, 0, 0},         // the player stops
    };
    for (const Case& c : cases) {
        ServerPacket p(0x15);
        p.u32(c.follower).u32(c.followed);
        Feed(HandleFollowPacket, p);
        EXPECT_EQ(player->following, c.following) << c.follower << " " << c.followed;
        EXPECT_EQ(player->followSerial, c.followSerial) << c.follower << " " << c.followed;
        EXPECT_EQ(Walker::followMode, c.following) << c.follower << " " << c.followed;
    }
}

TEST_F(MobilePacketsTest, TheMobileNameAnswersThePendingControlOnce)
{
    CGump* window = Open<CGump>();
    auto* field = new CInputControlGump(window, 0, 0, 100);
    field->AddGump(window);
    // Set by hand in place of a real name request. The packet's serial is not matched against the
    // control; whichever control is pending receives the name.
    pendingNameControl = field;
    ServerPacket name(0x98);
    name.u32(kOrc).text("Grub");
    Feed(HandleMobileNamePacket, name);
    EXPECT_EQ(field->Text(), "Grub");
    EXPECT_EQ(field->redrawCount, 1);
    EXPECT_EQ(pendingNameControl, nullptr);

    // Nothing is pending any more, so this name must be ignored instead of overwriting the field.
    ServerPacket again(0x98);
    again.u32(kOrc).text("Other");
    Feed(HandleMobileNamePacket, again);
    EXPECT_EQ(field->Text(), "Grub");

    // A control closed while waiting is not touched.
    pendingNameControl = field;
    // Deletes the field along with its window and leaves the pending pointer naming a dead
    // control. The handler must look for the control among the live ones before using it, and
    // clear the pointer either way.
    delete window;
    Feed(HandleMobileNamePacket, again);
    EXPECT_EQ(pendingNameControl, nullptr);
}

TEST_F(MobilePacketsTest, TheCombatantGetsABar)
{
    Mobile(kOrc);
    ServerPacket fight(0xAA);
    fight.u32(kOrc);
    Feed(HandleTargetBarPacket, fight);
    EXPECT_EQ(combatantSerial, kOrc);
    ASSERT_NE(CGumpManager::gumpList, nullptr);
    // Checked before the cast below, which would be invalid for another kind of window.
    ASSERT_TRUE(CGumpManager::gumpList->IsTargetGump());
    auto* bar = static_cast<CTargetGump*>(CGumpManager::gumpList);
    EXPECT_EQ(bar->mobileSerial, kOrc);
    EXPECT_EQ(bar->combatant, 1);

    // A serial of 0 ends the fight but leaves the bar open; it forgets the combatant and closes no
    // window.
    ServerPacket none(0xAA);
    none.u32(0);
    Feed(HandleTargetBarPacket, none);
    EXPECT_EQ(combatantSerial, 0u);
    EXPECT_EQ(CGumpManager::gumpList, bar);
}

} // namespace
