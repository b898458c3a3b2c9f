#pragma once
// Receive handlers of the vendor and trade packets: shop prices (0x74), the
// sell list (0x9E), the buy answer (0x3B) and the secure trade (0x6F). Every
// count and length is checked against the packet before use; a packet that
// does not hold what it announces is logged and dropped.
struct ReceivedPacket;

void HandleShopPricesPacket(ReceivedPacket& packet); // 0x74
void HandleSellListPacket(ReceivedPacket& packet);   // 0x9E
void HandleBuyItemsPacket(ReceivedPacket& packet);   // 0x3B
void HandleSecureTradePacket(ReceivedPacket& packet); // 0x6F

// Installs the handlers above in the receive table.
void RegisterShopPacketHandlers();
