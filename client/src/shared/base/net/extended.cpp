/*
 * Takes apart the server's 0xBF packets and builds and sends the client's own. A 16-bit
 * sub-command picks the branch, and the party branch switches again on an action byte. Results
 * land in partyList, the player, the connection record or the gump manager, or pass through the
 * function pointers of extendedCommandLinks, which are tested for null before they are called. On
 * the way out a Send function sizes a buffer, a Build function fills it and SendExtended puts it
 * on the socket. An invitation has to be stored before accept or decline, because both answer
 * partyList.inviter.
 */
#include "net/extended.h"

#include "gumps/bark.h"
#include "gumps/gump.h"
#include "gumps/gumpmgr.h"
#include "wire/clientsock.h"
#include "wire/packet.h"
#include "wire/receive.h"
#include "wire/requests.h"
#include "report/report.h"
#include "windows/party.h"
#include "windows/status.h"
#include "core/app.h"
#include "world/objects.h"
#include "world/objmgr.h"

#include <cstring>
#include <string>

namespace {

enum ServerSub : uint16_t {
    kWalkKeyList = 1,
    kWalkKeyAdd = 2,
    kHelpMail = 3,
    kCloseGump = 4,
    kParty = 6,
    kMapNumber = 8,
};

enum ClientSub : uint16_t {
    kPartySub = 6,
    kQuestArrowClick = 7,
    kWresDisarm = 9,
    kWresStun = 10,
};

// Both directions share these values, but 1 and 2 change meaning: from the server they are the
// member list and a removal, while the builders below send them to add and to remove a member.
enum PartyAction : uint8_t {
    kMemberList = 1,
    kMemberRemoved = 2,
    kPrivateMessage = 3,
    kPartyMessage = 4,
    kMessageToo = 5,
    kCanLoot = 6,
    kInvitation = 7,
    kAccept = 8,
    kDecline = 9,
};

// True when there is no connection record or when the record belongs to the socket in use. False
// therefore proves that CApp::currentConnection is not null, and the branches for a walk key list
// and a map number rely on that when they write into it without a test.
bool IsCurrentConnection()
{
    return !CApp::currentConnection || CApp::currentConnection->connection == CApp::pClientSock;
}

// Null in gives null out, so a failed object lookup can be passed straight in. The IsStatusGump
// test comes before the cast so that a window of another kind is not taken for a status bar.
CStatusGump* StatusBarOf(CObj* obj)
{
    if (!obj)
        return nullptr;
    CGump* g = CGumpManager::FindGumpForObject(obj, 0, 0, CGumpManager::gumpList, 1);
    return g && g->IsStatusGump() ? static_cast<CStatusGump*>(g) : nullptr;
}

void CloseStatusBarOf(uint32_t serial)
{
    if (CStatusGump* bar = StatusBarOf(CObjectManager::FindObject(serial)))
        delete bar;
}

void SendStatusQuery(uint32_t serial)
{
    PacketBuf<10> query;
    BuildMobileQueryPacket(query, 4, serial);
    CClientSock::Send(CApp::pClientSock, query);
}

// Slot 0 holds the leader, so the player leads exactly when their serial stands there. Call this
// after the slots are refilled, not before.
void SetLeaderFlag() { partyList.leader = partyList.members[0].serial == CApp::playerSerial ? 1 : 0; }

void ManifestLeader(int leader)
{
    if (extendedCommandLinks().partyManifestLeader)
        extendedCommandLinks().partyManifestLeader(leader);
}

// Reads n member serials; false (nothing kept) when the packet is cut.
bool ReadSerials(ReceivedPacket& packet, int* offset, int n, uint32_t* out)
{
    for (int k = 0; k < n; ++k)
        PacketGetLong(packet, offset, &out[k]);
    // A read past the end marks the packet bad, so the loop needs no test of its own and this one
    // covers all n serials.
    return !packet.bad;
}

void MemberList(ReceivedPacket& packet, int offset)
{
    uint8_t count = 0;
    PacketGetByte(packet, &offset, &count);
    // Too long a list is reported but still used: the extra serials are read with the rest and
    // then left out by n.
    if (count > CPartyList::kMembers) {
        KSReport::error("HandlePartyCommand: a member list of %d; only %d are kept.\n", count, CPartyList::kMembers);
    }
    // The count is one byte, so 255 entries hold whatever length the packet announces.
    uint32_t serials[255] = {};
    if (!ReadSerials(packet, &offset, count, serials)) {
        KSReport::error("HandlePartyCommand: the member list is cut short; dropped.\n");
        return;
    }
    const int n = count < CPartyList::kMembers ? count : CPartyList::kMembers;
    // The old party is cleared only after the whole list has been read. A packet that is cut
    // returns above and leaves the party as it was.
    partyList.Clear();
    for (int k = 0; k < n; ++k) {
        CPartyList::Member& record = partyList.members[k];
        record.serial = serials[k];
        CObj* obj = CObjectManager::FindObject(serials[k]);
        CMobile* mobile = obj && obj->IsMobile() ? static_cast<CMobile*>(obj) : nullptr;
        // An open bar only gains its party buttons, a mobile without a bar gets a new one, and a
        // serial with no mobile behind it gets a placeholder name.
        if (CStatusGump* bar = StatusBarOf(mobile)) {
            bar->CreatePartyButtons();
        } else if (mobile) {
            auto* made = new CStatusGump(mobile, 1);
            made->AddGump(nullptr);
            // New bars stand in two columns, the first five members on the left. For k = 6 this
            // gives column 1 and row 1, so the target is one bar width across and one bar height
            // down. Subtracting the bar's own x and y turns that target into the distance to move.
            const int column = k < 5 ? 0 : 1;
            const int row = k < 5 ? k : k - 5;
            made->MoveGump(column * made->width - made->x, row * made->height - made->y, 1, nullptr, 0);
        } else {
            std::strncpy(record.name, "<Not Online>", sizeof record.name - 1);
        }
        // Sent for absent members too, not just for those with a bar.
        SendStatusQuery(serials[k]);
    }
    SetLeaderFlag();
    ManifestLeader(partyList.leader);
}

void MemberRemoved(ReceivedPacket& packet, int offset)
{
    uint8_t count = 0;
    uint32_t removed = 0;
    PacketGetByte(packet, &offset, &count);
    // The serial of the one who left comes ahead of the serials of those who stay, so it must be
    // read before the list.
    PacketGetLong(packet, &offset, &removed);
    uint32_t serials[255] = {};
    if (!ReadSerials(packet, &offset, count, serials)) {
        KSReport::error("HandlePartyCommand: the member removal is cut short; dropped.\n");
        return;
    }
    const int n = count < CPartyList::kMembers ? count : CPartyList::kMembers;
    // Slot 0 still names the leader of the old party here, so this test has to come before Clear.
    // When an ordinary member leaves, the party goes on with the serials just read.
    if (removed != partyList.members[0].serial && removed != CApp::playerSerial) {
        partyList.Clear();
        CloseStatusBarOf(removed);
        for (int k = 0; k < n; ++k) {
            partyList.members[k].serial = serials[k];
            SendStatusQuery(serials[k]);
        }
        SetLeaderFlag();
        return;
    }
    // The leader left or the player was removed: the party is gone.
    uint32_t listed[CPartyList::kMembers];
    // Clear would lose the serials, and they are still needed to find the bars to close, so they
    // are copied out first.
    for (int k = 0; k < CPartyList::kMembers; ++k)
        listed[k] = partyList.members[k].serial;
    partyList.Clear();
    // Unused slots hold zero and are passed over. The player's own bar stays open.
    for (uint32_t serial : listed)
        if (serial && serial != CApp::playerSerial)
            CloseStatusBarOf(serial);
    // Set directly, since SetLeaderFlag compares with slot 0 and no party is left there. A player
    // without a party is treated as a leader and gets the leader buttons.
    partyList.leader = 1;
    ManifestLeader(1);
}

void PartyMessage(ReceivedPacket& packet, int offset)
{
    uint32_t sender = 0;
    PacketGetLong(packet, &offset, &sender);
    // Room for 2048 units and the closing zero. The buffer is static, which keeps about 4 KB off
    // the stack, and each message overwrites the last one.
    static uint16_t text[kPartyMessageUnits + 1];
    const int units = PacketGetUnicodeText(packet, &offset, kTextToNul, text, kPartyMessageUnits + 1);
    if (packet.bad) {
        KSReport::error("HandlePartyCommand: a party message without its sender; dropped.\n");
        return;
    }
    const CPartyList::Member* from = nullptr;
    // A sender of zero must not match, because unused member slots hold zero as well.
    for (const CPartyList::Member& m : partyList.members)
        if (sender && m.serial == sender)
            from = &m;
    if (!from) {
        // Not a member: nothing of it is shown as the party's.
        KSReport::warning("HandlePartyCommand: a party message from 0x%08x, who is not in the party; dropped.\n",
                          sender);
        return;
    }
    std::u16string line = u"[";
    // The step through unsigned char stops sign extension where char is signed: byte 0xE9 becomes
    // 0x00E9 and not 0xFFE9.
    for (const char* c = from->name; *c && c < from->name + sizeof from->name; ++c)
        line += static_cast<char16_t>(static_cast<unsigned char>(*c));
    line += u"]: ";
    line.append(reinterpret_cast<const char16_t*>(text), static_cast<size_t>(units));
    if (extendedCommandLinks().partyChatLine)
        extendedCommandLinks().partyChatLine(line.c_str());
    new CUnicodeBarkGump(nullptr, line.c_str(), CApp::partyMessageColor, 3, "ENU", nullptr);
}

// A packet that outgrew its buffer is dropped whole, so the server does not receive one that ends
// in the middle of a field.
void SendExtended(PacketOut& packet)
{
    if (packet.overflowed()) {
        KSReport::error("SendExtended: the 0xBF packet does not fit; not sent.\n");
        return;
    }
    CClientSock::Send(CApp::pClientSock, packet);
}

void StartParty(PacketOut& packet, uint8_t action)
{
    PacketStart(packet, 0xBF);
    PacketPutShort(packet, kPartySub);
    PacketPutByte(packet, action);
}

// Stops at length units or at the first zero, whichever comes first, and then writes one zero
// itself. "Hi" with a length of 5 goes out as three units; a null text or a length of 0 goes out
// as the zero alone.
void PutUnicode(PacketOut& packet, const uint16_t* text, int length)
{
    for (int i = 0; text && i < length && text[i]; ++i)
        PacketPutShort(packet, text[i]);
    PacketPutShort(packet, 0);
}

} // namespace

ExtendedCommandLinks& extendedCommandLinks()
{
    static ExtendedCommandLinks links;
    return links;
}

void HandlePartyCommand(ReceivedPacket& packet, int offset)
{
    uint8_t action = 0;
    if (!PacketGetByte(packet, &offset, &action)) {
        KSReport::error("HandlePartyCommand: no party action; dropped.\n");
        return;
    }
    // offset was passed by value, so each branch advances its own copy from just behind the action
    // byte.
    switch (action) {
    case kMemberList:
        MemberList(packet, offset);
        break;
    case kMemberRemoved:
        MemberRemoved(packet, offset);
        break;
    // All three kinds of message are read and shown alike; the player sees no difference between
    // private and party text.
    case kPrivateMessage:
    case kPartyMessage:
    case kMessageToo:
        PartyMessage(packet, offset);
        break;
    case kInvitation: {
        uint32_t leader = 0;
        if (!PacketGetLong(packet, &offset, &leader)) {
            KSReport::error("HandlePartyCommand: an invitation without its leader; dropped.\n");
            return;
        }
        // Only remembered here. SendPartyAccept and SendPartyDecline later address their answer to
        // this serial, and a second invitation replaces the first.
        partyList.inviter = leader;
        partyList.invitationPending = 1;
        break;
    }
    default:
        break;
    }
}

void HandleExtendedCommandPacket(ReceivedPacket& packet)
{
    int offset = 0;
    uint16_t sub = 0;
    if (!PacketGetShort(packet, &offset, &sub)) {
        KSReport::error("HandleExtendedCommandPacket: no sub-command; dropped.\n");
        return;
    }
    switch (sub) {
    case kWalkKeyList: {
        uint32_t keys[5] = {};
        for (uint32_t& k : keys)
            PacketGetLong(packet, &offset, &k);
        if (packet.bad) {
            KSReport::error("HandleExtendedCommandPacket: a walk key list is cut short; dropped.\n");
            return;
        }
        // Keys for the connection in use go to the player, and are dropped when there is no player
        // yet. Keys for another connection are kept in its record.
        if (IsCurrentConnection()) {
            if (CApp::pPlayer)
                for (int i = 0; i < 5; ++i)
                    CApp::pPlayer->SetWalkKey(keys[i], i);
        } else {
            std::memcpy(CApp::currentConnection->fastWalkKeys, keys, sizeof keys);
        }
        break;
    }
    case kWalkKeyAdd: {
        uint32_t key = 0;
        if (!PacketGetLong(packet, &offset, &key)) {
            KSReport::error("HandleExtendedCommandPacket: a walk key is cut short; dropped.\n");
            return;
        }
        if (!IsCurrentConnection())
            break;
        // Unlike the full list, a single key that arrives before the player exists is kept in the
        // connection record. It takes the first slot that is zero; with no zero slot left the key
        // is dropped.
        if (CApp::pPlayer) {
            CApp::pPlayer->PushWalkKey(key);
        } else if (CApp::currentConnection) {
            for (uint32_t& slot : CApp::currentConnection->fastWalkKeys)
                if (slot == 0) {
                    slot = key;
                    break;
                }
        }
        break;
    }
    case kHelpMail: {
        std::u16string texts[4];
        for (std::u16string& t : texts) {
            // Each of the four texts fills a fixed field of 32 bytes, and the 33rd byte keeps a
            // completely full field terminated.
            char field[33] = {};
            PacketGetText(packet, &offset, 32, field, sizeof field);
            for (const char* c = field; *c; ++c)
                t += static_cast<char16_t>(static_cast<unsigned char>(*c));
        }
        if (packet.bad) {
            KSReport::error("HandleExtendedCommandPacket: help mail is cut short; dropped.\n");
            return;
        }
        // These pointers lead into the local strings, so they are valid only until the composer
        // call returns.
        const char16_t* parts[4] = {texts[0].c_str(), texts[1].c_str(), texts[2].c_str(), texts[3].c_str()};
        if (extendedCommandLinks().composeHelpMail)
            extendedCommandLinks().composeHelpMail(u"Help Email", parts);
        break;
    }
    case kCloseGump: {
        uint32_t gumpId = 0, button = 0;
        PacketGetLong(packet, &offset, &gumpId);
        PacketGetLong(packet, &offset, &button);
        if (packet.bad) {
            KSReport::error("HandleExtendedCommandPacket: a gump close is cut short; dropped.\n");
            return;
        }
        CGumpManager::CloseGenericGumpById(gumpId, static_cast<int>(button));
        break;
    }
    case kParty:
        HandlePartyCommand(packet, offset);
        break;
    case kMapNumber: {
        uint8_t map = 0;
        if (!PacketGetByte(packet, &offset, &map)) {
            KSReport::error("HandleExtendedCommandPacket: a map number is cut short; dropped.\n");
            return;
        }
        // The map number follows the same split as the walk keys: the global value changes only
        // for the connection in use, otherwise the number waits in the record.
        if (IsCurrentConnection())
            CApp::mapNumber = map;
        else
            CApp::currentConnection->map = map;
        break;
    }
    default:
        KSReport::message("HandleExtendedCommandPacket: sub-command %u skipped.\n", sub);
        break;
    }
}

void HandleQuestArrowPacket(ReceivedPacket& packet)
{
    int offset = 0;
    uint8_t active = 0;
    uint16_t x = 0, y = 0;
    PacketGetByte(packet, &offset, &active);
    PacketGetShort(packet, &offset, &x);
    PacketGetShort(packet, &offset, &y);
    // The three reads are judged together, so a cut packet leaves the arrow as it is.
    if (packet.bad)
        return;
    CGumpManager::ShowQuestArrow(x, y, active);
}

void RegisterExtendedPacketHandler()
{
    RegisterPacketHandler(0xBF, HandleExtendedCommandPacket);
    RegisterPacketHandler(0xBA, HandleQuestArrowPacket);
}

// ---- builders ----

void BuildWresDisarmPacket(PacketOut& packet)
{
    PacketStart(packet, 0xBF);
    PacketPutShort(packet, kWresDisarm);
}

void BuildWresStunPacket(PacketOut& packet)
{
    PacketStart(packet, 0xBF);
    PacketPutShort(packet, kWresStun);
}

void BuildQuestArrowClickPacket(PacketOut& packet, int rightButton)
{
    PacketStart(packet, 0xBF);
    PacketPutShort(packet, kQuestArrowClick);
    PacketPutByte(packet, rightButton ? 1 : 0);
}

void BuildPartyAddMemberPacket(PacketOut& packet, uint32_t serial)
{
    // Action 1 means add in this direction, so the literal stands here and not kMemberList.
    StartParty(packet, 1);
    PacketPutLong(packet, serial);
}

void BuildPartyRemoveMemberPacket(PacketOut& packet, uint32_t serial)
{
    StartParty(packet, 2);
    PacketPutLong(packet, serial);
}

void BuildPartyMessagePacket(PacketOut& packet, const uint16_t* text, int length)
{
    StartParty(packet, kPartyMessage);
    PutUnicode(packet, text, length);
}

void BuildPartyPrivateMessagePacket(PacketOut& packet, uint32_t member, const uint16_t* text, int length)
{
    StartParty(packet, kPrivateMessage);
    PacketPutLong(packet, member);
    PutUnicode(packet, text, length);
}

void BuildPartyCanLootPacket(PacketOut& packet, uint8_t canLoot)
{
    StartParty(packet, kCanLoot);
    PacketPutByte(packet, canLoot);
}

void BuildPartyAcceptPacket(PacketOut& packet, uint32_t leader)
{
    StartParty(packet, kAccept);
    PacketPutLong(packet, leader);
}

void BuildPartyDeclinePacket(PacketOut& packet, uint32_t leader)
{
    StartParty(packet, kDecline);
    PacketPutLong(packet, leader);
}

// ---- senders ----

void SendWresDisarmRequest()
{
    // Exactly the packet's size: three bytes of id and length, then two of sub-command. A field
    // added to a builder needs its sender's buffer enlarged, or SendExtended refuses the packet.
    PacketBuf<5> p;
    BuildWresDisarmPacket(p);
    SendExtended(p);
}

void SendWresStunRequest()
{
    PacketBuf<5> p;
    BuildWresStunPacket(p);
    SendExtended(p);
}

void SendQuestArrowClick(int rightButton)
{
    PacketBuf<6> p;
    BuildQuestArrowClickPacket(p, rightButton);
    SendExtended(p);
}

void SendPartyAddMember(uint32_t serial)
{
    PacketBuf<10> p;
    BuildPartyAddMemberPacket(p, serial);
    SendExtended(p);
}

void SendPartyRemoveMember(uint32_t serial)
{
    PacketBuf<10> p;
    BuildPartyRemoveMemberPacket(p, serial);
    SendExtended(p);
}

void SendPartyMessage(const uint16_t* text, int length)
{
    // Six bytes come before the text: id, length, sub-command and action. With 2048 units and the
    // zero that makes 6 + 4098 = 4104 bytes. The length is capped below so that the longest text
    // still fits.
    PacketBuf<6 + 2 * (kPartyMessageUnits + 1)> p;
    BuildPartyMessagePacket(p, text, length < kPartyMessageUnits ? length : kPartyMessageUnits);
    SendExtended(p);
}

void SendPartyPrivateMessage(uint32_t member, const uint16_t* text, int length)
{
    // Four bytes more than the party message, for the member's serial ahead of the text.
    PacketBuf<10 + 2 * (kPartyMessageUnits + 1)> p;
    BuildPartyPrivateMessagePacket(p, member, text, length < kPartyMessageUnits ? length : kPartyMessageUnits);
    SendExtended(p);
}

void SendPartyCanLoot()
{
    PacketBuf<7> p;
    BuildPartyCanLootPacket(p, partyList.canLoot);
    SendExtended(p);
}

// Accepting sends two packets, the answer to the inviter and then the player's present loot
// setting, so the server learns the setting on joining.
void SendPartyAccept()
{
    PacketBuf<10> accept;
    BuildPartyAcceptPacket(accept, partyList.inviter);
    SendExtended(accept);
    SendPartyCanLoot();
}

void SendPartyDecline()
{
    PacketBuf<10> p;
    BuildPartyDeclinePacket(p, partyList.inviter);
    SendExtended(p);
}
