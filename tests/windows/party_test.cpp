// The party list as the world uses it: a member's status names their record,
// and a member who leaves the view stays known while a stranger is released.
#include "windows/party.h"

#include "net/extended.h"
#include "windows/window_fixture.h"
#include "world/objects.h"
#include "world/objmgr.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kstest::ServerPacket;

// Puts two mobiles into the world that differ only in whether a test lists them as party members.
class PartyListTest : public kstest::WindowWorld {
protected:
    void SetUp() override
    {
        WindowWorld::SetUp();
        RegisterExtendedPacketHandler();
        CApp::playerSerial = 1;
        // The list is global, so it is replaced here and again in TearDown to keep members from
        // carrying over into another test.
        partyList = CPartyList();
        for (uint32_t s : {kMember, kStranger}) {
            auto* m = new CMobile(s, 400);
            // The low three bits spread the two along x: 0x70 stands at 20 and 0x71 at 21, both at
            // y 20.
            m->AddToWorld(20 + static_cast<int>(s & 7), 20, 0);
        }
    }
    void TearDown() override
    {
        CGumpManager::CloseAllGumps();
        // Looks the mobiles up again instead of keeping pointers, because a test may already have
        // released them.
        for (uint32_t s : {kMember, kStranger})
            if (CObj* o = CObjectManager::FindObject(s))
                o->Release();
        partyList = CPartyList();
        WindowWorld::TearDown();
    }
    static ServerPacket Members(std::initializer_list<uint32_t> serials)
    {
        ServerPacket p(0xBF);
        // The count byte comes from the list itself, so it agrees with the serials that follow.
        p.u16(6).u8(1).u8(static_cast<uint32_t>(serials.size()));
        for (uint32_t s : serials)
            p.u32(s);
        return p;
    }
    static ServerPacket Status(uint32_t serial, const char* name)
    {
        ServerPacket p(0x11);
        p.u32(serial).field(name, 30).u16(10).u16(20).u8(0).u8(0);
        return p;
    }
    static ServerPacket Delete(uint32_t serial) { return ServerPacket(0x1D).u32(serial); }

    static constexpr uint32_t kMember = 0x70, kStranger = 0x71;
};

TEST_F(PartyListTest, AMembersStatusNamesTheirRecordAndAStrangersNamesNone)
{
    Receive(Members({CApp::playerSerial, kMember}));
    Receive(Status(kMember, "Ann"));
    Receive(Status(kStranger, "Bob"));
    EXPECT_STREQ(partyList.members[1].name, "Ann");
    // Walks the whole array, unused slots included, so a stranger's name written anywhere is
    // caught.
    for (const CPartyList::Member& m : partyList.members)
        EXPECT_NE(std::string(m.name), "Bob");
    EXPECT_FALSE(partyList.IsMember(0)) << "the empty slots name no one";
}

TEST_F(PartyListTest, AMemberLeavingTheViewStaysKnownAndAStrangerIsReleased)
{
    Receive(Members({CApp::playerSerial, kMember}));
    Receive(Delete(kMember));
    // Both get the same delete packet; only membership can make the outcomes differ.
    Receive(Delete(kStranger));
    CObj* member = CObjectManager::FindObject(kMember);
    ASSERT_NE(member, nullptr) << "a member is kept for the party's bars";
    EXPECT_FALSE(member->inList) << "but leaves the view";
    EXPECT_EQ(CObjectManager::FindObject(kStranger), nullptr);

    // Once the party ends, the member is released like anyone else.
    Receive(ServerPacket(0xBF).u16(6).u8(2).u8(0).u32(CApp::playerSerial));
    EXPECT_FALSE(partyList.IsMember(kMember));
    // The first delete only took the member out of the view, so a second one is needed to release
    // it.
    Receive(Delete(kMember));
    EXPECT_EQ(CObjectManager::FindObject(kMember), nullptr);
}

} // namespace
