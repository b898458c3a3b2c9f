#pragma once
// Receive handlers of the world object packets: items on the ground,
// mobiles appearing and moving, the player's own update, worn items, corpse
// layers, highlights, container contents, pick-up answers, deletion, the
// idle facing target and the season change.
#include <cstdint>

struct ReceivedPacket;

void HandleWorldItemPacket(ReceivedPacket& packet);          // 0x1A
void HandleDeleteObjectPacket(ReceivedPacket& packet);       // 0x1D
void HandlePlayerUpdatePacket(ReceivedPacket& packet);       // 0x20
void HandleContainerItemPacket(ReceivedPacket& packet);      // 0x25
void HandlePickUpRejectPacket(ReceivedPacket& packet);       // 0x27
void HandlePickUpDoneXYPacket(ReceivedPacket& packet);       // 0x28
void HandlePickUpDonePacket(ReceivedPacket& packet);         // 0x29
void HandleEquipItemPacket(ReceivedPacket& packet);          // 0x2E
void HandleFaceTargetPacket(ReceivedPacket& packet);         // 0x2F
void HandlePlayerRefSetPacket(ReceivedPacket& packet);       // 0x30
void HandlePlayerRefClearPacket(ReceivedPacket& packet);     // 0x31
void HandleContainerContentsPacket(ReceivedPacket& packet);  // 0x3C
void HandleMobileMovePacket(ReceivedPacket& packet);         // 0x77
void HandleMobileAppearPacket(ReceivedPacket& packet);       // 0x78
void HandleCorpseEquipmentPacket(ReceivedPacket& packet);    // 0x89
void HandleSeasonPacket(ReceivedPacket& packet);             // 0xBC
void HandleMobileHighlightPacket(ReceivedPacket& packet);    // 0xC4

// The view reloads the packets asked for, done once at the frame: a season
// change's (the statics and the land tiles come back from the map with the
// season's art) and a jump's square (the last one, with its roof cut).
void ReloadViewIfDue();

// Installs the handlers above in the receive table.
void RegisterObjectPacketHandlers();

// Unlinks and releases every land tile of one cell list of the draw table
// (x, y: table indices 0..63).
void PurgeDrawCell(int x, int y);

// Calls into walking, roofs and targeting that these handlers make.
// Each is empty until its owner installs it; an empty one is skipped.
struct ObjectPacketHooks {
    uint32_t (*lastTargetSerial)() = nullptr;     // the last targeted mobile
    void (*clearWalkerBlocked)() = nullptr;       // Walker::blocked = 0
    void (*resetWalker)() = nullptr;              // Walker::Reset(-1, -1, -1, -1)
    void (*clearWalkerResyncSent)() = nullptr;    // a later unknown ack may resync again
    void (*updateRoofCut)() = nullptr;            // UpdateRoofCut
};
ObjectPacketHooks& objectPacketHooks();
