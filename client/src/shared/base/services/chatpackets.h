#pragma once
// Receive handlers of the conference chat: the server's chat commands
// (0xB2) open, fill and close the chat window and its name dialog, its chat
// text (0xB3) adds a line, and its chat open packet (0xB5) is taken and
// ignored. Every string is read within the packet and its room.
struct ReceivedPacket;

void HandleChatCommand(ReceivedPacket& packet); // 0xB2
void HandleChatText(ReceivedPacket& packet);    // 0xB3
void HandleChatOpen(ReceivedPacket& packet);    // 0xB5

// Installs the handlers above in the receive table.
void RegisterChatPacketHandlers();
