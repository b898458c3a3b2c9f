#pragma once
// Receive handlers of the book packets: the header (0x93) opens a book or
// refreshes its title and author, the pages (0x66) fill an open book. Every
// count and length is checked against the packet first.
struct ReceivedPacket;

void HandleBookHeaderPacket(ReceivedPacket& packet); // 0x93
void HandleBookPagesPacket(ReceivedPacket& packet);  // 0x66

// Installs the handlers above in the receive table.
void RegisterBookPacketHandlers();
