/*
 * Turns the client's requests into wire packets. Nearly every builder stamps the packet id with
 * PacketStart and then appends its fields, so the order of the PacketPut calls is the wire layout
 * and must not change. The caller owns the PacketOut and sends it; only CApp::SendTextCommand both
 * builds and sends. BuildMapBlockReportPacket stands apart, filling a raw byte buffer and
 * returning its length. Plain int arguments are mostly narrowed by a cast that keeps the low bits
 * without a range check. Some builders also read CApp state such as hues, fonts, the target cursor
 * or the language code, which has to be current when they run.
 */
#include "wire/requests.h"

#include "wire/clientsock.h"
#include "wire/packet.h"
#include "core/app.h"

#include <algorithm>
#include <cstring>

// Returns the number of bytes written, or 0 with the buffer untouched when a pointer is null or
// the capacity is too small. There is no partial write, so a caller can test the result alone.
int BuildMapBlockReportPacket(uint8_t* buffer, size_t capacity, uint32_t blockNumber, uint16_t value,
                              const uint8_t* blockBytes)
{
    if (!buffer || !blockBytes || capacity < static_cast<size_t>(kMapBlockReportPacketLength))
        return 0;
    // The shifts put the most significant byte first whatever the host's byte order: block
    // 0x00012345 becomes 00 01 23 45 in bytes 1 to 4.
    buffer[0] = 0xC5;
    buffer[1] = static_cast<uint8_t>(blockNumber >> 24);
    buffer[2] = static_cast<uint8_t>(blockNumber >> 16);
    buffer[3] = static_cast<uint8_t>(blockNumber >> 8);
    buffer[4] = static_cast<uint8_t>(blockNumber);
    buffer[5] = static_cast<uint8_t>(value >> 8);
    buffer[6] = static_cast<uint8_t>(value);
    // The block follows the 7-byte header directly. The capacity check covers this copy only while
    // kMapBlockReportPacketLength is at least 7 + kMapBlockBytes, so change the two together;
    // blockBytes must supply kMapBlockBytes bytes.
    std::memcpy(buffer + 7, blockBytes, kMapBlockBytes);
    return kMapBlockReportPacketLength;
}

// A negative length means the whole string, and null text counts as empty. The text needs its NUL
// even when a length is given, since it is measured first.
void BuildTextCommandPacket(PacketOut& packet, int type, const char* text, int length)
{
    if (!text)
        text = "";
    const size_t available = std::strlen(text);
    // A length past the end is cut to the string: for "ab", both 3 and -1 give 2, while 1 gives 1.
    const size_t n = length < 0 ? available : std::min(available, static_cast<size_t>(length));
    PacketStart(packet, 0x12);
    PacketPutByte(packet, static_cast<uint8_t>(type));
    // The cap is applied while the size is still a size_t, so a huge value cannot turn negative in
    // the cast to int.
    PacketPutBytes(packet, text, static_cast<int>(std::min<size_t>(n, kMaxPacketLength)));
    PacketPutByte(packet, 0);
}

void BuildSkillLockPacket(PacketOut& packet, int skill, int lock)
{
    PacketStart(packet, 0x3A);
    PacketPutShort(packet, static_cast<uint16_t>(skill));
    PacketPutByte(packet, static_cast<uint8_t>(lock));
}

void BuildDisconnectNoticePacket(PacketOut& packet)
{
    PacketStart(packet, 0x01);
    PacketPutLong(packet, 0xFFFFFFFFu);
}

void BuildDeathScreenPacket(PacketOut& packet, int action)
{
    PacketStart(packet, 0x2C);
    PacketPutByte(packet, static_cast<uint8_t>(action));
}

void BuildWarModePacket(PacketOut& packet, int warFlag, int style1, int style2, int style3)
{
    PacketStart(packet, 0x72);
    PacketPutByte(packet, static_cast<uint8_t>(warFlag));
    PacketPutByte(packet, static_cast<uint8_t>(style1));
    PacketPutByte(packet, static_cast<uint8_t>(style2));
    PacketPutByte(packet, static_cast<uint8_t>(style3));
}

// Incoming packets with this same id are dropped by CClientSock::Dispatch before it looks in the
// handler table, so a reply under it reaches no handler.
void BuildPingPacket(PacketOut& packet, int value)
{
    PacketStart(packet, 0x73);
    PacketPutByte(packet, static_cast<uint8_t>(value));
}

void BuildUseRequestPacket(PacketOut& packet, uint32_t serial)
{
    PacketStart(packet, 0x06);
    PacketPutLong(packet, serial);
}

void BuildPickUpRequestPacket(PacketOut& packet, uint32_t serial, int amount)
{
    PacketStart(packet, 0x07);
    PacketPutLong(packet, serial);
    // Clamped rather than just cast, because a cast would wrap: 70000 would go out as 4464, but is
    // sent as 65535. Negative amounts become 0.
    PacketPutShort(packet, static_cast<uint16_t>(std::clamp(amount, 0, 0xFFFF)));
}

void BuildSecureTradePacket(PacketOut& packet, int action, uint32_t containerSerial, uint32_t value1,
                            uint32_t value2)
{
    PacketStart(packet, 0x6F);
    PacketPutByte(packet, static_cast<uint8_t>(action));
    PacketPutLong(packet, containerSerial);
    PacketPutLong(packet, value1);
    PacketPutLong(packet, value2);
    PacketPutByte(packet, 0);
}

// Shares id 0x71 with BuildBulletinPostPacket, which writes action 5 itself and appends a subject
// and lines. This form ends after the two serials, so it suits only actions that carry no text.
void BuildBulletinBoardPacket(PacketOut& packet, int action, uint32_t boardSerial, uint32_t messageSerial)
{
    PacketStart(packet, 0x71);
    PacketPutByte(packet, static_cast<uint8_t>(action));
    PacketPutLong(packet, boardSerial);
    PacketPutLong(packet, messageSerial);
}

void BuildMobileQueryPacket(PacketOut& packet, int type, uint32_t serial)
{
    PacketStart(packet, 0x34);
    PacketPutLong(packet, 0xEDEDEDEDu);
    PacketPutByte(packet, static_cast<uint8_t>(type));
    PacketPutLong(packet, serial);
}

// Type 2 takes the emote hue and font from CApp; every other type takes the speech pair.
void BuildSpeechRequestPacket(PacketOut& packet, const char* text, int length, int type)
{
    const bool emote = type == 2;
    if (!text)
        text = "";
    const int available = static_cast<int>(std::strlen(text));
    // Unlike BuildTextCommandPacket, a negative length here means no text, not all of it: -1
    // becomes 0, and only the closing NUL follows the font.
    length = std::clamp(length, 0, available);
    PacketStart(packet, 0x03);
    PacketPutByte(packet, static_cast<uint8_t>(type));
    PacketPutShort(packet, emote ? CApp::emoteHue : CApp::speechHue);
    PacketPutShort(packet, static_cast<uint16_t>(emote ? CApp::emoteFont : CApp::speechFont));
    PacketPutBytes(packet, text, length);
    PacketPutByte(packet, 0);
}

void BuildAttackRequestPacket(PacketOut& packet, uint32_t serial)
{
    PacketStart(packet, 0x05);
    PacketPutLong(packet, serial);
}

void BuildDropRequestPacket(PacketOut& packet, uint32_t serial, int x, int y, int z, uint32_t target)
{
    PacketStart(packet, 0x08);
    PacketPutLong(packet, serial);
    PacketPutShort(packet, static_cast<uint16_t>(x));
    PacketPutShort(packet, static_cast<uint16_t>(y));
    // Only the low byte of z is sent, so -5 goes out as 0xFB. BuildTargetReplyPacket sends its z
    // as 16 bits instead.
    PacketPutByte(packet, static_cast<uint8_t>(z));
    PacketPutLong(packet, target);
}

void BuildLookRequestPacket(PacketOut& packet, uint32_t serial)
{
    PacketStart(packet, 0x09);
    PacketPutLong(packet, serial);
}

void BuildWalkRequestPacket(PacketOut& packet, uint8_t direction, uint8_t sequence, uint32_t walkKey)
{
    PacketStart(packet, 0x02);
    PacketPutByte(packet, direction);
    PacketPutByte(packet, sequence);
    PacketPutLong(packet, walkKey);
}

void BuildWalkAckPacket(PacketOut& packet)
{
    PacketStart(packet, 0x22);
    PacketPutByte(packet, 0);
    PacketPutByte(packet, 0);
}

void BuildEquipRequestPacket(PacketOut& packet, uint32_t serial, int layer, uint32_t mobile)
{
    PacketStart(packet, 0x13);
    PacketPutLong(packet, serial);
    PacketPutByte(packet, static_cast<uint8_t>(layer));
    PacketPutLong(packet, mobile);
}

// The cursor id and kind come from CApp, not from the arguments, so build the reply before
// anything replaces or resets the cursor being answered.
void BuildTargetReplyPacket(PacketOut& packet, int targetType, uint32_t serial, int x, int y, int z, int art)
{
    PacketStart(packet, 0x6C);
    PacketPutByte(packet, static_cast<uint8_t>(targetType));
    PacketPutLong(packet, CApp::targetCursorId);
    PacketPutByte(packet, CApp::targetKind);
    PacketPutLong(packet, serial);
    PacketPutShort(packet, static_cast<uint16_t>(x));
    PacketPutShort(packet, static_cast<uint16_t>(y));
    PacketPutShort(packet, static_cast<uint16_t>(z));
    PacketPutShort(packet, static_cast<uint16_t>(art));
}

void BuildHelpRequestPacket(PacketOut& packet, int kind, const char* text)
{
    PacketStart(packet, 0x9B);
    PacketPutByte(packet, static_cast<uint8_t>(kind));
    PacketPutField(packet, text ? text : "", 256);
}

void BuildMessengerIdPacket(PacketOut& packet, uint32_t serial)
{
    PacketStart(packet, 0xBB);
    PacketPutLong(packet, serial);
    PacketPutLong(packet, serial);
}

void BuildHelpTextRequestPacket(PacketOut& packet, uint32_t serial, int flag)
{
    PacketStart(packet, 0xB6);
    PacketPutLong(packet, serial);
    PacketPutByte(packet, static_cast<uint8_t>(flag));
    // Exactly three bytes and no terminator, whereas BuildUnicodeTextPromptReplyPacket sends four
    // bytes of the same code.
    PacketPutBytes(packet, CApp::languageCode, 3);
}

void BuildPickerChoicePacket(PacketOut& packet, uint32_t serial, int menuId, int index, int graphic, int hue)
{
    PacketStart(packet, 0x7D);
    PacketPutLong(packet, serial);
    PacketPutShort(packet, static_cast<uint16_t>(menuId));
    PacketPutShort(packet, static_cast<uint16_t>(index));
    PacketPutShort(packet, static_cast<uint16_t>(graphic));
    PacketPutShort(packet, static_cast<uint16_t>(hue));
}

void BuildTextPromptReplyPacket(PacketOut& packet, uint32_t serial, uint32_t promptId, uint32_t type,
                                const char* text)
{
    PacketStart(packet, 0x9A);
    PacketPutLong(packet, serial);
    PacketPutLong(packet, promptId);
    PacketPutLong(packet, type);
    const char* t = text ? text : "";
    // The + 1 sends the NUL as well, so null or empty text still adds one byte.
    PacketPutBytes(packet, t, static_cast<int>(std::strlen(t)) + 1);
}

void BuildUnicodeTextPromptReplyPacket(PacketOut& packet, uint32_t serial, uint32_t promptId, uint32_t type,
                                       const uint16_t* text, int length)
{
    PacketStart(packet, 0xC2);
    PacketPutLong(packet, serial);
    PacketPutLong(packet, promptId);
    PacketPutLong(packet, type);
    PacketPutBytes(packet, CApp::languageCode, 4);
    // Each 16-bit unit goes out low byte first, so 0x0041 is sent as 41 00. No terminator is
    // added, and null text or a length of 0 or less leaves the packet ending after the language
    // code.
    for (int i = 0; text && i < length; ++i) {
        PacketPutByte(packet, static_cast<uint8_t>(text[i] & 0xFF));
        PacketPutByte(packet, static_cast<uint8_t>(text[i] >> 8));
    }
}

void BuildTipRequestPacket(PacketOut& packet, int tipNumber, int flag)
{
    PacketStart(packet, 0xA7);
    PacketPutShort(packet, static_cast<uint16_t>(tipNumber));
    PacketPutByte(packet, static_cast<uint8_t>(flag));
}

void BuildStringQueryReplyPacket(PacketOut& packet, uint32_t serial, int queryId, int ok, const char* text)
{
    PacketStart(packet, 0xAC);
    PacketPutLong(packet, serial);
    PacketPutShort(packet, static_cast<uint16_t>(queryId));
    PacketPutByte(packet, static_cast<uint8_t>(ok));
    const char* t = text ? text : "";
    // The count includes the NUL: "abc" gives 4 and empty text gives 1. It must match the bytes
    // put after it, so both use n.
    const int n = static_cast<int>(std::strlen(t)) + 1;
    PacketPutShort(packet, static_cast<uint16_t>(n));
    PacketPutBytes(packet, t, n);
}

void BuildRenamePacket(PacketOut& packet, uint32_t serial, const char* name)
{
    PacketStart(packet, 0x75);
    PacketPutLong(packet, serial);
    PacketPutField(packet, name ? name : "", 30);
}

void BuildStatusClosedPacket(PacketOut& packet, uint32_t serial)
{
    PacketStart(packet, 0xBF);
    PacketPutShort(packet, 12);
    PacketPutLong(packet, serial);
}

void BuildHuePickerReplyPacket(PacketOut& packet, uint32_t serial, uint16_t value, uint16_t hue)
{
    PacketStart(packet, 0x95);
    PacketPutLong(packet, serial);
    PacketPutShort(packet, value);
    PacketPutShort(packet, hue);
}

// No entry count is written, unlike in BuildSellItemsPacket, so the number of entries shows only
// in the packet's size: each takes 1 + 4 + 2 = 7 bytes, three take 21. An empty list leaves just
// the serial and the flag.
void BuildBuyItemsPacket(PacketOut& packet, uint32_t vendorSerial, int flag, const std::vector<ShopListNode>& list)
{
    PacketStart(packet, 0x3B);
    PacketPutLong(packet, vendorSerial);
    PacketPutByte(packet, static_cast<uint8_t>(flag));
    for (const ShopListNode& n : list) {
        PacketPutByte(packet, n.layer);
        PacketPutLong(packet, n.serial);
        PacketPutShort(packet, n.amount);
    }
}

void BuildSellItemsPacket(PacketOut& packet, uint32_t vendorSerial, const std::vector<ShopListNode>& list)
{
    PacketStart(packet, 0x9F);
    PacketPutLong(packet, vendorSerial);
    // The count goes ahead of the entries and has 16 bits. The entries here carry no layer byte,
    // so the two shop loops are not interchangeable.
    PacketPutShort(packet, static_cast<uint16_t>(list.size()));
    for (const ShopListNode& n : list) {
        PacketPutLong(packet, n.serial);
        PacketPutShort(packet, n.amount);
    }
}

void BuildBookPageRequestPacket(PacketOut& packet, uint32_t bookSerial, int page)
{
    PacketStart(packet, 0x66);
    PacketPutLong(packet, bookSerial);
    PacketPutShort(packet, 1);
    PacketPutShort(packet, static_cast<uint16_t>(page));
    // Stands where BuildBookPageWritePacket, under the same id, puts its line count; 0xFFFF with
    // no lines after it tells a page request from a page write.
    PacketPutShort(packet, 0xFFFF);
}

void BuildBookPageWritePacket(PacketOut& packet, uint32_t bookSerial, int pageNumber, const BookPage& page)
{
    PacketStart(packet, 0x66);
    PacketPutLong(packet, bookSerial);
    PacketPutShort(packet, 1);
    PacketPutShort(packet, static_cast<uint16_t>(pageNumber));
    // Capped so that the loop cannot run past page.lines, and so that the count sent equals the
    // number of lines that follow.
    const int count = std::min(static_cast<int>(page.lineCount), BookPage::kLines);
    PacketPutShort(packet, static_cast<uint16_t>(count));
    for (int i = 0; i < count; ++i) {
        const char* line = page.lines[i];
        // Reads at most kLineLength - 1 characters, even from a line without a NUL. The terminator
        // is put separately, so an empty line is a single 0 byte.
        PacketPutBytes(packet, line, static_cast<int>(strnlen(line, BookPage::kLineLength - 1)));
        PacketPutByte(packet, 0);
    }
}

void BuildBookHeaderPacket(PacketOut& packet, uint32_t bookSerial, const char* title, const char* author)
{
    PacketStart(packet, 0x93);
    PacketPutLong(packet, bookSerial);
    PacketPutByte(packet, 0);
    PacketPutByte(packet, 0);
    PacketPutShort(packet, 0);
    PacketPutField(packet, title, 60);
    PacketPutField(packet, author, 30);
}

void BuildProfileRequestPacket(PacketOut& packet, uint32_t serial)
{
    PacketStart(packet, 0xB8);
    PacketPutByte(packet, 0);
    PacketPutLong(packet, serial);
}

namespace {

// A length byte counting the text and its NUL, the text, the NUL; at most 254 characters.
void PutCountedText(PacketOut& packet, const std::string& text)
{
    // With 254 characters the length byte is 255, its largest value; one more would wrap it to 0.
    // Longer text is cut without notice.
    const size_t n = std::min(text.size(), static_cast<size_t>(254));
    PacketPutByte(packet, static_cast<uint8_t>(n + 1));
    PacketPutBytes(packet, text.data(), static_cast<int>(n));
    PacketPutByte(packet, 0);
}

} // namespace

void BuildBulletinPostPacket(PacketOut& packet, uint32_t boardSerial, uint32_t replyTo, const std::string& subject,
                             const std::vector<std::string>& lines)
{
    PacketStart(packet, 0x71);
    PacketPutByte(packet, 5);
    PacketPutLong(packet, boardSerial);
    PacketPutLong(packet, replyTo);
    PutCountedText(packet, subject);
    // The line count is a single byte, so lines past the 255th are dropped. Each remaining line is
    // cut on its own by PutCountedText: one of 300 characters loses its last 46.
    const size_t count = std::min(lines.size(), static_cast<size_t>(255));
    PacketPutByte(packet, static_cast<uint8_t>(count));
    for (size_t i = 0; i < count; ++i)
        PutCountedText(packet, lines[i]);
}

// ---- the application object's text commands ----

void CApp::SendTextCommand(int type, const char* text)
{
    PacketBuf<1024> packet;
    // The -1 asks for the whole string, which has to fit the 1024-byte buffer together with the
    // header, the type byte and the NUL.
    BuildTextCommandPacket(packet, type, text, -1);
    CClientSock::Send(pClientSock, packet);
}

void CApp::OpenSpellbook()
{
    // Empty text still brings its NUL, so the payload is the type byte 67 followed by a 0.
    SendTextCommand(67, "");
}
