#pragma once
// Receive handlers of the environment packets: light levels, the game
// clock, sound and music, weather, graphical effects and effect sequences; and the server's
// request to open a web address.
#include <cstdint>

struct ReceivedPacket;

void HandleGlobalLightPacket(ReceivedPacket& packet);      // 0x4F
void HandlePersonalLightPacket(ReceivedPacket& packet);    // 0x4E
void HandleGameTimePacket(ReceivedPacket& packet);         // 0x5B
void HandlePlaySoundPacket(ReceivedPacket& packet);        // 0x54
void HandlePlayMusicPacket(ReceivedPacket& packet);        // 0x6D
void HandleWeatherPacket(ReceivedPacket& packet);          // 0x65
void HandleEffectPacket(ReceivedPacket& packet);           // 0x70
void HandleHuedEffectPacket(ReceivedPacket& packet);       // 0xC0
void HandleItemMoveEffectPacket(ReceivedPacket& packet);   // 0x23
void HandleSequencePacket(ReceivedPacket& packet);         // 0x7B
void HandleOpenUrlPacket(ReceivedPacket& packet);          // 0xA5

// Installs the handlers above in the receive table.
void RegisterEnvironmentPacketHandlers();
