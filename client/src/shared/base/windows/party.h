#pragma once
// The party member list. Filled by the party commands of the extended
// packet; the party windows read it.
#include <cstdint>

class CPartyList {
public:
    static constexpr int kMembers = 10;
    static constexpr int kNameLength = 32;
    struct Member {
        uint32_t serial; // 0: empty slot
        char name[kNameLength];
    };

    CPartyList();
    // Whether one of the member records holds the serial (0 never matches).
    bool IsMember(uint32_t serial) const;
    // Empties the member records and blanks the open manifest's texts, which
    // it paints again from the list when it is next drawn.
    void Clear();

    Member members[kMembers] = {};
    uint32_t inviter = 0;
    uint8_t invitationPending = 0;
    uint8_t canLoot = 1;
    uint8_t leader = 1;
};

extern CPartyList partyList;
