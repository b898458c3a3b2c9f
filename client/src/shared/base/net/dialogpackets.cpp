/*
 * Turns the server's dialog packets into open windows, pending prompt state and saved settings,
 * and sends the player's prompt answers back. A handler walks the packet with one running offset,
 * so its reads have to stay in wire order, and it acts only after PacketDropped has found the
 * packet intact. Prompts are the one exchange that spans calls: ReadPrompt stores serial and id in
 * CApp, and the two reply functions later send them back. Tip and notice text passes through
 * WrapTipText before its window opens. RegisterDialogPacketHandlers has to run before the receive
 * table leads to these handlers.
 */
#include "net/dialogpackets.h"
#include "core/bounds.h"

#include "gumps/genericgump.h"
#include "gumps/gumpmgr.h"
#include "wire/clientsock.h"
#include "wire/packet.h"
#include "wire/receive.h"
#include "wire/requests.h"
#include "core/config.h"
#include "report/report.h"
#include "services/helptext.h"
#include "render/font.h"
#include "render/unifont.h"
#include "windows/servermenus.h"
#include "windows/tips.h"
#include "core/app.h"
#include "world/objmgr.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// WrapTipText measures in this font, so the wrap width below holds only for text drawn in the same
// font.
constexpr int kTipFont = 6;
constexpr int kTipWrapWidth = 214;
constexpr int kMaxTipLines = bounds::kTipLines;
// Has to stay above 0: with a cut of 0 the wrap loop would remove nothing from the line and add
// blank lines until kMaxTipLines is reached.
constexpr int kMaxTipLineLength = 79;
constexpr int kMaxMenuText = 255;

// Reads length bytes at *offset and returns them as a string. A negative length counts as 0, and
// the buffer has one zeroed byte more than the text, so even an empty text has a valid buffer to
// read into.
std::string ReadText(ReceivedPacket& packet, int* offset, int length)
{
    std::vector<char> buf(static_cast<size_t>(std::max(length, 0)) + 1, 0);
    const int n = PacketGetText(packet, offset, std::max(length, 0), buf.data(), static_cast<int>(buf.size()));
    return std::string(buf.data(), static_cast<size_t>(std::max(n, 0)));
}

void SaveNumber(ConfigDirectiveId directive, int value)
{
    // The longest int, -2147483648, takes 11 characters and a terminator, so 16 bytes hold any
    // value.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    saveConfigDirective(directive, text);
}

} // namespace

// 0x7C: serial, menu id, title, then count entries {art, hue, text}.
void HandlePickerMenuPacket(ReceivedPacket& packet)
{
    int offset = 0;
    PickerMenu menu;
    uint32_t serial = 0;
    uint16_t menuId = 0;
    uint8_t titleLength = 0, count = 0;
    PacketGetLong(packet, &offset, &serial);
    PacketGetShort(packet, &offset, &menuId);
    PacketGetByte(packet, &offset, &titleLength);
    menu.title = ReadText(packet, &offset, titleLength);
    PacketGetByte(packet, &offset, &count);
    // The count comes from the server, so the loop also stops once a read has failed. Otherwise a
    // short packet with a count of 255 would go on adding blank entries up to that number.
    for (int i = 0; i < count && !PacketIsBad(packet); ++i) {
        PickerMenuEntry e;
        uint8_t length = 0;
        PacketGetShort(packet, &offset, &e.graphic);
        PacketGetShort(packet, &offset, &e.hue);
        PacketGetByte(packet, &offset, &length);
        e.name = ReadText(packet, &offset, length);
        menu.entries.push_back(std::move(e));
    }
    // The menu is still local here, so a packet that ran short leaves nothing behind.
    if (PacketDropped(packet, "HandlePickerMenuPacket"))
        return;
    if (menu.title.size() > static_cast<size_t>(kMaxMenuText))
        menu.title.resize(static_cast<size_t>(kMaxMenuText));
    menu.serial = serial;
    menu.menuId = menuId;
    OpenPickerMenu(menu);
}

namespace {

// Shared by both prompt packets, which differ only in the unicode flag that is stored. CApp holds
// one pending prompt, so a new one replaces the serial and id of the one before it.
void ReadPrompt(ReceivedPacket& packet, const char* handler, int unicode)
{
    int offset = 0;
    uint32_t serial = 0, id = 0, type = 0;
    PacketGetLong(packet, &offset, &serial);
    PacketGetLong(packet, &offset, &id);
    // Read only to prove that the packet holds it. The type sent in a reply is the one the caller
    // passes.
    PacketGetLong(packet, &offset, &type);
    if (PacketDropped(packet, handler))
        return;
    // Set after the check, so a short packet leaves an earlier prompt as it was.
    CApp::promptActive = 1;
    CApp::promptUnicode = unicode;
    CApp::promptSerial = serial;
    CApp::promptId = id;
}

} // namespace

// 0x9A: serial, prompt id, type, a text that is not shown.
void HandleTextPromptPacket(ReceivedPacket& packet) { ReadPrompt(packet, "HandleTextPromptPacket", 0); }

// 0xC2: as 0x9A, answered in UTF-16.
void HandleUnicodeTextPromptPacket(ReceivedPacket& packet)
{
    ReadPrompt(packet, "HandleUnicodeTextPromptPacket", 1);
}

// Answers whichever prompt CApp holds at the moment of sending, so call it before another prompt
// packet replaces the stored serial and id. It does not change CApp::promptActive itself, and it
// returns what the socket's Send reports.
bool SendTextPromptReply(int type, const char* text)
{
    PacketBuf<4096> packet;
    BuildTextPromptReplyPacket(packet, CApp::promptSerial, CApp::promptId, static_cast<uint32_t>(type), text);
    return CClientSock::Send(CApp::pClientSock, packet);
}

// The same answer for a prompt that set CApp::promptUnicode. The length is passed along with the
// text instead of being measured here.
bool SendUnicodeTextPromptReply(int type, const uint16_t* text, int length)
{
    PacketBuf<4096> packet;
    BuildUnicodeTextPromptReplyPacket(packet, CApp::promptSerial, CApp::promptId, static_cast<uint32_t>(type), text,
                                      length);
    return CClientSock::Send(CApp::pClientSock, packet);
}

// Works in two loops: the outer one takes the text up to the next carriage return, the inner one
// cuts that piece into lines. Both test kMaxTipLines, so text beyond the limit is left out. An
// empty text gives no lines.
std::vector<std::string> WrapTipText(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size() && static_cast<int>(lines.size()) < kMaxTipLines) {
        size_t end = text.find('\r', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Steps over the carriage return. When it was the last character, start equals the text
        // size and the loop ends without an extra blank line.
        start = end == std::string::npos ? text.size() : end + 1;
        // A line feed directly before the carriage return, or at the end of the text, is not part
        // of the line.
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        while (static_cast<int>(lines.size()) < kMaxTipLines) {
            const int wrap = FontManager::FindWrapPosition(kTipFont, line.c_str(), kTipWrapWidth);
            // The character at the wrap position stays on the line it ends, hence the + 1: a wrap
            // at 40 gives 41 characters, and the next line starts behind the space. A negative
            // position, or one at the end of the line, takes all that is left.
            size_t cut = wrap < 0 || static_cast<size_t>(wrap) + 1 >= line.size() ? line.size()
                                                                                    : static_cast<size_t>(wrap) + 1;
            // A line that finds no space within 79 characters is cut there.
            cut = std::min(cut, static_cast<size_t>(kMaxTipLineLength));
            if (cut == 0)
                cut = std::min(line.size(), static_cast<size_t>(kMaxTipLineLength));
            // With no wrap position found, a line of 200 characters is stored as 79, 79 and 42. An
            // empty line arrives with a cut of 0 and is stored as a blank line, so two carriage
            // returns in a row keep their gap.
            lines.push_back(line.substr(0, cut));
            if (cut >= line.size())
                break;
            line.erase(0, cut);
        }
    }
    return lines;
}

// 0xA6: type (0 tip, 1 notice), number, text.
void HandleTipWindowPacket(ReceivedPacket& packet)
{
    int offset = 0;
    uint8_t type = 0;
    uint32_t number = 0;
    uint16_t length = 0;
    PacketGetByte(packet, &offset, &type);
    PacketGetLong(packet, &offset, &number);
    PacketGetShort(packet, &offset, &length);
    const std::string text = ReadText(packet, &offset, length);
    if (PacketDropped(packet, "HandleTipWindowPacket"))
        return;
    const int value = static_cast<int>(number);
    // A notice numbered no higher than the stored one opens no window, but its number is still
    // stored. With 12 stored, a 9 shows nothing and leaves 9, so a later 10 would be shown.
    if (type == 1 && value <= CApp::currentVer) {
        CApp::currentVer = value;
        SaveNumber(ConfigDirectiveId::CurrentVer, value);
        return;
    }
    // Beside the game window on a large screen once a saved desktop is up.
    const bool beside = CGumpManager::desktopLoaded && CApp::screenWidth >= 800 && CApp::screenHeight >= 600;
    CTipsGump* tips = OpenTipsWindow(beside ? 450 : 200, beside ? 500 : 100, WrapTipText(text), type == 0 ? 1 : 0);
    if (beside)
        tips->PlaceBesideGameWindow();
    // The number is remembered separately for tips and notices. Any other type opens the window
    // and stores nothing.
    if (type == 0) {
        CApp::lastTip = value;
        SaveNumber(ConfigDirectiveId::LastTip, value);
    } else if (type == 1) {
        CApp::currentVer = value;
        SaveNumber(ConfigDirectiveId::CurrentVer, value);
    }
}

// 0xAB: serial, query id, text, cancel flags, style, maximum, second text.
void HandleStringQueryPacket(ReceivedPacket& packet)
{
    int offset = 0;
    StringQuery q;
    uint16_t length = 0, secondLength = 0;
    PacketGetLong(packet, &offset, &q.serial);
    PacketGetShort(packet, &offset, &q.queryId);
    PacketGetShort(packet, &offset, &length);
    q.text = ReadText(packet, &offset, length);
    PacketGetByte(packet, &offset, &q.cancelFlags);
    PacketGetByte(packet, &offset, &q.style);
    PacketGetLong(packet, &offset, &q.maximum);
    PacketGetShort(packet, &offset, &secondLength);
    if (PacketDropped(packet, "HandleStringQueryPacket"))
        return;
    // Read after the check and limited to the bytes that are left, so an overlong second length
    // shortens this text instead of dropping the packet: 40 announced with 12 left reads 12.
    q.fieldText = ReadText(packet, &offset, std::min<int>(secondLength, PacketRemaining(packet, offset)));
    OpenStringQuery(q);
}

// 0xB0: serial, gump id, x, y, layout, then the text lines (big-endian UTF-16).
void HandleGenericGumpPacket(ReceivedPacket& packet)
{
    int offset = 0;
    uint32_t serial = 0, gumpId = 0, x = 0, y = 0;
    uint16_t layoutLength = 0, lineCount = 0;
    PacketGetLong(packet, &offset, &serial);
    PacketGetLong(packet, &offset, &gumpId);
    PacketGetLong(packet, &offset, &x);
    PacketGetLong(packet, &offset, &y);
    PacketGetShort(packet, &offset, &layoutLength);
    const uint8_t* layout = nullptr;
    PacketGetPointer(packet, &offset, &layout, layoutLength);
    PacketGetShort(packet, &offset, &lineCount);
    std::vector<std::u16string> lines;
    for (int i = 0; i < lineCount && !PacketIsBad(packet); ++i) {
        uint16_t units = 0;
        PacketGetShort(packet, &offset, &units);
        const uint8_t* bytes = nullptr;
        // units is promoted to int, so the largest count, 65535, gives 131070 bytes without
        // wrapping. A line that is not wholly there ends the loop before bytes is used.
        if (PacketGetPointer(packet, &offset, &bytes, units * 2) != units * 2)
            break;
        std::u16string line(units, u'\0');
        for (int u = 0; u < units; ++u)
            line[static_cast<size_t>(u)] = static_cast<char16_t>(bytes[2 * u] << 8 | bytes[2 * u + 1]);
        // A line ends at its first 0 unit, as the text it stands for.
        const size_t nul = line.find(u'\0');
        if (nul != std::u16string::npos)
            line.resize(nul);
        lines.push_back(std::move(line));
    }
    if (PacketDropped(packet, "HandleGenericGumpPacket"))
        return;
    // Coordinates arrive unsigned but are meant as signed: 0xFFFFFFF6 becomes -10. The clamp then
    // keeps extreme values from reaching the gump's position arithmetic.
    const int gx = std::clamp(static_cast<int>(x), -gumplayout::kMaxCoordinate, gumplayout::kMaxCoordinate);
    const int gy = std::clamp(static_cast<int>(y), -gumplayout::kMaxCoordinate, gumplayout::kMaxCoordinate);
    GenericGump::Open(gx, gy, reinterpret_cast<const char*>(layout), layoutLength, std::move(lines), serial, gumpId);
}

// 0xB7: serial, big-endian UTF-16 text to the end.
void HandleHelpTextPacket(ReceivedPacket& packet)
{
    int offset = 0;
    uint32_t serial = 0;
    PacketGetLong(packet, &offset, &serial);
    // Halving drops an odd last byte: 21 bytes left give 10 units, and the buffer gets 11 so that
    // the text ends in a 0.
    const int units = PacketRemaining(packet, offset) / 2;
    std::vector<uint16_t> text(static_cast<size_t>(units) + 1, 0);
    PacketGetUnicodeText(packet, &offset, units * 2, text.data(), units + 1);
    if (PacketDropped(packet, "HandleHelpTextPacket"))
        return;
    // Help for an object the client does not know, such as one already removed, is discarded.
    if (!CObjectManager::FindObject(serial))
        return;
    OpenHelpTextPopup(reinterpret_cast<const char16_t*>(text.data()));
}

// 0xBB: the messenger id, two serials the client has no use for.
void HandleMessengerIdPacket(ReceivedPacket& packet)
{
    int offset = 0;
    uint32_t first = 0, second = 0;
    PacketGetLong(packet, &offset, &first);
    PacketGetLong(packet, &offset, &second);
    // Nothing is kept from this packet, so the result does not matter; the call is there to report
    // a short one.
    PacketDropped(packet, "HandleMessengerIdPacket");
}

// 0xB9: the feature flags; bit 0 enables the paperdoll's chat button.
void HandleFeatureFlagsPacket(ReceivedPacket& packet)
{
    int offset = 0;
    uint16_t flags = 0;
    PacketGetShort(packet, &offset, &flags);
    if (PacketDropped(packet, "HandleFeatureFlagsPacket"))
        return;
    // The other bits are ignored: 0x0003 passes 1, 0x0002 passes 0.
    SetChatFeatureFlag(flags & 1);
}

void RegisterDialogPacketHandlers()
{
    RegisterPacketHandler(0x7C, HandlePickerMenuPacket);
    RegisterPacketHandler(0x9A, HandleTextPromptPacket);
    RegisterPacketHandler(0xC2, HandleUnicodeTextPromptPacket);
    RegisterPacketHandler(0xA6, HandleTipWindowPacket);
    RegisterPacketHandler(0xAB, HandleStringQueryPacket);
    RegisterPacketHandler(0xB0, HandleGenericGumpPacket);
    RegisterPacketHandler(0xB7, HandleHelpTextPacket);
    RegisterPacketHandler(0xB9, HandleFeatureFlagsPacket);
    RegisterPacketHandler(0xBB, HandleMessengerIdPacket);
}
