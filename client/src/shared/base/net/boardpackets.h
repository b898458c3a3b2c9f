#pragma once
// Receive handler of the bulletin board packet 0x71: 0 opens a board, 1 adds
// a message line, 2 opens a message. Every count and length is checked
// against the packet first.
struct ReceivedPacket;

void HandleBulletinBoardPacket(ReceivedPacket& packet); // 0x71

// Installs the handler in the receive table.
void RegisterBoardPacketHandler();
