/*
 * Keeps the single global member table that the party windows read; serial 0 marks an empty slot,
 * so lookups reject it before scanning.
 */
#include "windows/party.h"

#include "gumps/gumpmgr.h"
#include "windows/partygump.h"

#include <cstring>

CPartyList partyList;

CPartyList::CPartyList() { Clear(); }

bool CPartyList::IsMember(uint32_t serial) const
{
    if (serial == 0)
        return false;
    for (const Member& m : members)
        if (m.serial == serial)
            return true;
    return false;
}

void CPartyList::Clear()
{
    // Only the records are zeroed; inviter, invitationPending, canLoot and leader keep their
    // values.
    std::memset(members, 0, sizeof members);
    // CGumpManager::partyGump only ever holds the manifest.
    if (CGump* manifest = CGumpManager::partyGump; manifest && CGumpManager::IsLive(manifest))
        static_cast<PartyGump*>(manifest)->BlankFollowingTexts();
}
