#pragma once
// Packet 0xBF: one packet id carrying many small commands, each chosen by a
// 16-bit sub-command. From the server: walk keys, help mail, closing a
// server-described gump, the party protocol and the map number. To the
// server: wrestling moves, party requests and messages and the quest-arrow
// click (the window size, language and closed status bar are built beside
// their callers).
#include <cstdint>

struct ReceivedPacket;
class PacketOut;

// Calls into modules outside the network layer.
struct ExtendedCommandLinks {
    // The help-mail composer: the title and the four texts.
    void (*composeHelpMail)(const char16_t* title, const char16_t* const texts[4]) = nullptr;
    // The party manifest's leader buttons: made (1) or taken away (0), when open.
    void (*partyManifestLeader)(int leader) = nullptr;
    // A line for the party chat window, when open.
    void (*partyChatLine)(const char16_t* line) = nullptr;
};
ExtendedCommandLinks& extendedCommandLinks();

// Longest party message text taken, in 16-bit units.
inline constexpr int kPartyMessageUnits = 2048;

void HandleExtendedCommandPacket(ReceivedPacket& packet);
// The party sub-command; offset counts from the body start and points at the
// action byte.
void HandlePartyCommand(ReceivedPacket& packet, int offset);
// 0xBA: the quest arrow shown at a cell (active not 0) or hidden.
void HandleQuestArrowPacket(ReceivedPacket& packet);
// Registers 0xBF and 0xBA.
void RegisterExtendedPacketHandler();

// ---- builders (0xBF, sub-command first) ----
void BuildWresDisarmPacket(PacketOut& packet);
void BuildWresStunPacket(PacketOut& packet);
void BuildQuestArrowClickPacket(PacketOut& packet, int rightButton);
void BuildPartyAddMemberPacket(PacketOut& packet, uint32_t serial);
void BuildPartyRemoveMemberPacket(PacketOut& packet, uint32_t serial);
// UTF-16 text of length units (host order); goes out big-endian with its zero.
void BuildPartyMessagePacket(PacketOut& packet, const uint16_t* text, int length);
void BuildPartyPrivateMessagePacket(PacketOut& packet, uint32_t member, const uint16_t* text, int length);
void BuildPartyCanLootPacket(PacketOut& packet, uint8_t canLoot);
void BuildPartyAcceptPacket(PacketOut& packet, uint32_t leader);
void BuildPartyDeclinePacket(PacketOut& packet, uint32_t leader);

// ---- senders, on CApp::pClientSock ----
void SendWresDisarmRequest();
void SendWresStunRequest();
void SendQuestArrowClick(int rightButton);
void SendPartyAddMember(uint32_t serial);
void SendPartyRemoveMember(uint32_t serial);
void SendPartyMessage(const uint16_t* text, int length);
void SendPartyPrivateMessage(uint32_t member, const uint16_t* text, int length);
void SendPartyCanLoot();
void SendPartyAccept();
void SendPartyDecline();
