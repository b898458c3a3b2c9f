#pragma once
// Mobile status, skills and combat packets: the full status (0x11), the
// stat bars (0x2D, 0xA1-0xA3), the skill list and updates (0x3A), the name
// answer for a text field (0x98), following (0x15), group notices (0x39),
// death (0x2C, 0xAF), body animations (0x6E), war mode (0x72) and the
// combatant (0xAA).
#include "gumps/inputcontrol.h"
#include "windows/status.h"
#include "world/skilltable.h"

#include <cstdint>

struct ReceivedPacket;
class CGump;

// The skill values and locks the skill packets fill are in world/skilltable.h,
// the names the server sends (type 254 of 0x3A) in the tables of world/skills.h.

// The record 0x11 fills, copied into each matching status window.
extern StatusRecord statusRecord;
// The current combatant (0 = none).
extern uint32_t combatantSerial;

void HandleMobileStatusPacket(ReceivedPacket& packet);
void HandleStatBarsPacket(ReceivedPacket& packet);
void HandleStatBar1Packet(ReceivedPacket& packet);
void HandleStatBar2Packet(ReceivedPacket& packet);
void HandleStatBar3Packet(ReceivedPacket& packet);
void HandleSkillsPacket(ReceivedPacket& packet);
void HandleMobileNamePacket(ReceivedPacket& packet);
void HandleFollowPacket(ReceivedPacket& packet);
void HandleGroupNoticePacket(ReceivedPacket& packet);
void HandleDeathScreenPacket(ReceivedPacket& packet);
void HandleDeathAnimationPacket(ReceivedPacket& packet);
void HandleMobileAnimationPacket(ReceivedPacket& packet);
void HandleWarModePacket(ReceivedPacket& packet);
void HandleTargetBarPacket(ReceivedPacket& packet);

void RegisterMobilePacketHandlers();

// Where a follow notice goes: on or off, the follower's serial and the
// followed mobile's (0 when off). By default a notice about the player sets
// Walker::followMode and the player's following fields; tests may replace it.
using FollowModeSink = void (*)(bool on, uint32_t follower, uint32_t followed);
void SetFollowModeSink(FollowModeSink sink);

// Returns the tables and the state above to their start (tests).
void ResetMobilePacketsForTesting();
