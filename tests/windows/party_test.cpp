#include "windows/party.h"

#include <gtest/gtest.h>

TEST(PartyList, MembersAreFoundBySerialUntilCleared)
{
    CPartyList party;
    EXPECT_FALSE(party.IsMember(0));
    party.members[3].serial = 0x1234;
    EXPECT_TRUE(party.IsMember(0x1234));
    EXPECT_FALSE(party.IsMember(0x1235));
    EXPECT_FALSE(party.IsMember(0)) << "empty slots hold serial 0";
    party.Clear();
    EXPECT_FALSE(party.IsMember(0x1234));
    EXPECT_EQ(party.leader, 1);
    EXPECT_EQ(party.canLoot, 1);
}
