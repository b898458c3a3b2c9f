#pragma once
// Builders of outgoing request packets. Each fills a buffer of the given
// capacity and returns the packet's length, or 0 when it does not fit.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A page of a book as the book window edits it and the page packets carry it.
struct BookPage {
    static constexpr int kLines = 20;
    static constexpr int kLineLength = 80; // with its NUL
    uint16_t lineCount = 0;
    char lines[kLines][kLineLength] = {};
    int changed = 0;
};

// One chosen item, in the order chosen.
struct ShopListNode {
    uint8_t layer = 0;      // 26 or 27 (buy mode)
    uint32_t serial = 0;    // the item
    uint16_t sellIndex = 0; // the sell-list row (sell mode)
    uint16_t amount = 0;    // 1..999
};

constexpr int kMapBlockReportPacketLength = 203;
constexpr int kMapBlockBytes = 196;

// 0xC5: uint32 block number, uint16 value, the 196 block bytes (big-endian fields).
int BuildMapBlockReportPacket(uint8_t* buffer, size_t capacity, uint32_t blockNumber, uint16_t value,
                              const uint8_t* blockBytes);

class PacketOut;

// 0x12: command type, then the text and its NUL (length characters of text,
// or up to its NUL when length is negative).
void BuildTextCommandPacket(PacketOut& packet, int type, const char* text, int length);
// 0x3A: a skill's lock state (skill index from 0; 0 up, 1 down, 2 locked).
void BuildSkillLockPacket(PacketOut& packet, int skill, int lock);
// 0x01: the disconnect notice (0xFFFFFFFF).
void BuildDisconnectNoticePacket(PacketOut& packet);
// 0x2C: the death-screen action.
void BuildDeathScreenPacket(PacketOut& packet, int action);
// 0x72: the war flag and the three fighting-style bytes.
void BuildWarModePacket(PacketOut& packet, int warFlag, int style1, int style2, int style3);
// 0x73: the keep-alive.
void BuildPingPacket(PacketOut& packet, int value);
// 0x95: the hue picker's answer: the request's serial and value, the chosen hue.
void BuildHuePickerReplyPacket(PacketOut& packet, uint32_t serial, uint16_t value, uint16_t hue);
// 0x06: use (double-click) the object; the player's serial with bit 31 set
// asks for the player's own paperdoll.
void BuildUseRequestPacket(PacketOut& packet, uint32_t serial);
// 0x07: pick up amount of the item.
void BuildPickUpRequestPacket(PacketOut& packet, uint32_t serial, int amount);
// 0x6F: a secure-trade action (1 cancel, 2 accept state) on the trade container.
void BuildSecureTradePacket(PacketOut& packet, int action, uint32_t containerSerial, uint32_t value1,
                            uint32_t value2);
// 0x71: a bulletin-board action on a message: 3 request it, 4 its summary, 6 remove it.
void BuildBulletinBoardPacket(PacketOut& packet, int action, uint32_t boardSerial, uint32_t messageSerial);
// 0x34: 0xEDEDEDED, the query type (4 full status) and the mobile's serial.
void BuildMobileQueryPacket(PacketOut& packet, int type, uint32_t serial);
// 0x09: the look (single-click) request; the server answers with the name.
void BuildLookRequestPacket(PacketOut& packet, uint32_t serial);
// 0x02: a walk request: direction (bit 7 running), sequence, walk key.
void BuildWalkRequestPacket(PacketOut& packet, uint8_t direction, uint8_t sequence, uint32_t walkKey);
// 0x22: the walk resync request, both bytes 0.
void BuildWalkAckPacket(PacketOut& packet);
// 0x03: speech type, hue and font (the emote ones for type 2), then length
// characters of text and a NUL.
void BuildSpeechRequestPacket(PacketOut& packet, const char* text, int length, int type);
// 0x05: attack the mobile.
void BuildAttackRequestPacket(PacketOut& packet, uint32_t serial);
// 0x08: drop the dragged item at x, y, z or (x = y = -1) onto the target.
void BuildDropRequestPacket(PacketOut& packet, uint32_t serial, int x, int y, int z, uint32_t target);
// 0x13: equip the dragged item on the layer of the mobile.
void BuildEquipRequestPacket(PacketOut& packet, uint32_t serial, int layer, uint32_t mobile);
// 0x6C: the answer to a target request: target type (0 object, 1
// location), CApp::targetCursorId, CApp::targetKind, serial, x, y, z, art.
void BuildTargetReplyPacket(PacketOut& packet, int targetType, uint32_t serial, int x, int y, int z, int art);
// 0x9B: a call for help: kind, then the text in a 256-byte field (cut to 256
// bytes, zero-padded).
void BuildHelpRequestPacket(PacketOut& packet, int kind, const char* text);
// 0xB6: the popup help of an object: serial, flag, the user's 3-letter
// language code.
void BuildHelpTextRequestPacket(PacketOut& packet, uint32_t serial, int flag);
// 0xBB: the serial twice (the mailbag given to a mobile, and the login confirm).
void BuildMessengerIdPacket(PacketOut& packet, uint32_t serial);
// 0x7D: the answer to a picker menu: serial, menu id, chosen index (1-based,
// 0 cancelled), the chosen entry's graphic and hue.
void BuildPickerChoicePacket(PacketOut& packet, uint32_t serial, int menuId, int index, int graphic, int hue);
// 0x9A: the answer to a text prompt: serial, prompt id, type (1 answered, 0
// cancelled), the 8-bit text and its NUL.
void BuildTextPromptReplyPacket(PacketOut& packet, uint32_t serial, uint32_t promptId, uint32_t type,
                                const char* text);
// 0xC2: the same for a Unicode prompt: the user's 4-byte language code, then
// length UTF-16 units in little-endian order without a terminating zero.
void BuildUnicodeTextPromptReplyPacket(PacketOut& packet, uint32_t serial, uint32_t promptId, uint32_t type,
                                       const uint16_t* text, int length);
// 0xA7: the next (flag 1) or previous (flag 0) tip after tip number.
void BuildTipRequestPacket(PacketOut& packet, int tipNumber, int flag);
// 0xAC: the answer to a text query: serial, query id, 1 OK or 0 cancelled,
// the text's length with its NUL, the text and its NUL.
void BuildStringQueryReplyPacket(PacketOut& packet, uint32_t serial, int queryId, int ok, const char* text);

// 0x75: a new name for a mobile (a pet), cut or zero-padded to 30 bytes.
void BuildRenamePacket(PacketOut& packet, uint32_t serial, const char* name);
// 0xBF sub-command 12: the last status or health bar of a mobile closed.
void BuildStatusClosedPacket(PacketOut& packet, uint32_t serial);

// 0x3B: the vendor, the flag (2 buys), then per chosen item its shop layer,
// serial and amount, in the list's order.
void BuildBuyItemsPacket(PacketOut& packet, uint32_t vendorSerial, int flag, const std::vector<ShopListNode>& list);
// 0x9F: the vendor, the item count, then per item its serial and amount.
void BuildSellItemsPacket(PacketOut& packet, uint32_t vendorSerial, const std::vector<ShopListNode>& list);
// 0x66: asks for page of the book (line count 0xFFFF).
void BuildBookPageRequestPacket(PacketOut& packet, uint32_t bookSerial, int page);
// 0x66: writes a page: its line count, then each line with its NUL.
void BuildBookPageWritePacket(PacketOut& packet, uint32_t bookSerial, int pageNumber, const BookPage& page);
// 0x93: the book's new title (60 bytes) and author (30 bytes).
void BuildBookHeaderPacket(PacketOut& packet, uint32_t bookSerial, const char* title, const char* author);
// 0xB8: asks for the character's profile (mode 0).
void BuildProfileRequestPacket(PacketOut& packet, uint32_t serial);
// 0x71 action 5: posts a message: board, the message answered (0 for a new
// one), the subject and the lines, each with a length byte counting its NUL.
void BuildBulletinPostPacket(PacketOut& packet, uint32_t boardSerial, uint32_t replyTo, const std::string& subject,
                             const std::vector<std::string>& lines);
