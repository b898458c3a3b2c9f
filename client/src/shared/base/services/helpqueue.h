#pragma once
// The help-queue tools of staff members: one queue entry at a time (packet
// 0xC3) shown as a small HTML page in a movable box whose right-click menu
// sends the staff commands for the call, and the customer's figure marked
// in the world while the entry is open.
#include <cstdint>
#include <string>

struct ReceivedPacket;
class HTMLBox;

struct HelpQueueEntry {
    uint32_t callId = 0;
    uint32_t shownInParentheses = 0, shownAfterName = 0;
    uint32_t customer = 0xFFFFFFFFu; // 0xFFFFFFFF: offline
    std::string customerName, shardName;
    uint32_t seconds = 0;
    uint16_t mapFlag = 0;
    uint32_t x = 0, y = 0;
    int32_t z = 0;
    uint32_t volume = 0, rank = 0, callType = 0;
    uint8_t sameShard = 0;
    char code[4] = {};
    std::u16string text;
};

// The call id of an empty queue.
inline constexpr uint32_t kHelpQueueEmpty = 0xFFFFFFFFu;

// Reads a 0xC3 packet; false (logged, the packet marked bad) when a length
// is negative or passes the packet's end.
bool ReadHelpQueuePage(ReceivedPacket& packet, HelpQueueEntry* out);
// "1h 2m 3s" style: hours above 3600 seconds, minutes above 60 left.
std::string HelpQueueCallTime(uint32_t seconds);
// The page's HTML text.
std::u16string HelpQueuePageText(const HelpQueueEntry& entry);

// Receive handler of 0xC3, and its registration.
void HandleHelpQueuePage(ReceivedPacket& packet);
void RegisterHelpQueuePacketHandler();

// The page box (or none), the last entry, and the marked customer (-1 none).
extern HTMLBox* helpQueueBox;
extern HelpQueueEntry helpQueueEntry;
extern int64_t helpQueueCustomerSerial;
// The marked customer for the world drawing: 0 when none.
uint32_t HelpQueueCustomer();
