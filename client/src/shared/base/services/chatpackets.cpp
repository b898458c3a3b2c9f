/*
 * Turns incoming chat packets into calls on the open chat window. A command packet is read into a
 * ChatCommand, whose number picks the action. The commands that open the window or the name dialog
 * are dealt with first, since they need no window; the rest are dropped when CurrentChatWindow
 * finds none. Conversation lines go through FormatChatText, and the handlers are reached only
 * after RegisterChatPacketHandlers has put them in the receive table.
 */
#include "services/chatpackets.h"

#include "gumps/chattext.h"
#include "services/pageplaces.h"
#include "gumps/gumpmgr.h"
#include "wire/packet.h"
#include "wire/receive.h"
#include "core/config.h"
#include "report/report.h"
#include "services/chat.h"
#include "services/chatdialog.h"
#include "services/chatgump.h"
#include "core/app.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

// The smallest chat window the resize handle allows.
constexpr int kMinWidth = 93, kMinHeight = 98;

// 37-39: string 1 is a class digit and the speaker's name, string 2 the message.
void ShowMessageLine(ChatGump* window, const ChatCommand& c)
{
    // The class digit is cut off before the name is used: "3Ann" gives class 3 and speaker "Ann".
    // A first unit that is not a digit gives class 0 but is still cut off, and an empty string
    // gives class 0 with no name.
    const char16_t digit = c.first.empty() ? u'0' : c.first[0];
    const std::u16string speaker = c.first.empty() ? std::u16string() : c.first.substr(1);
    int speakerClass = digit >= u'0' && digit <= u'9' ? digit - u'0' : 0;
    // The player's own lines take class 4, whatever digit the server sent.
    if (speaker == window->ownName)
        speakerClass = 4;
    std::u16string line;
    int nameStart = -1, nameEnd = -1;
    FormatChatText(c.command + 20, &line, speaker.c_str(), c.second.c_str(), &nameStart, &nameEnd);
    // The mark is set before the translation request, because that path returns early and would
    // otherwise leave the minimised picture unmarked.
    if (c.command == 39)
        window->MarkNewMessage();
    if (CApp::translateIncoming &&
        RequestChatTranslation(c.language, speaker.c_str(), c.second.c_str()))
        return; // the translated line comes through the callback
    window->AddMessage(line.c_str(), speakerClass, nameStart, nameEnd, c.language);
}

void OpenChatWindow(const std::u16string& ownName)
{
    // With a window already open, the command only raises it; ownName and the saved geometry are
    // not applied again.
    if (ChatGump* open = CurrentChatWindow()) {
        open->BringToFront(0);
        return;
    }
    const Desktop::ChatGeometry& saved = Desktop::SavedChatWindow();
    // An x of -1 stands for no saved geometry.
    if (saved.x == -1) {
        new ChatGump(0, 0, 640, 480, ownName.c_str());
        return;
    }
    // The desktop file is outside input: the window stays within the screen.
    const int screenW = std::max(CApp::screenWidth, kMinWidth), screenH = std::max(CApp::screenHeight, kMinHeight);
    // The screen size was raised to at least the minimum because std::clamp needs its lower bound
    // not to exceed its upper one.
    const int w = std::clamp(saved.width, kMinWidth, screenW), h = std::clamp(saved.height, kMinHeight, screenH);
    // The position is limited by the clamped size: on a screen 800 wide, a saved width of 900
    // becomes 800, which leaves 0 as the only possible x.
    auto* window = new ChatGump(std::clamp(saved.x, 0, screenW - w), std::clamp(saved.y, 0, screenH - h), w, h,
                                ownName.c_str(), std::clamp(saved.sidePanel, 0, w), std::clamp(saved.lowerPanel, 0, h));
    if (saved.minimized)
        window->Minimize();
}

} // namespace

// u16 command, 4-byte language code, string 1 and string 2 (UTF-16, each
// ending in a 0 unit).
void HandleChatCommand(ReceivedPacket& packet)
{
    ChatCommand c;
    if (!ReadChatCommand(packet, &c))
        return;
    const ConfigSettings& cfg = configSettings();
    if (c.command == 1003) {
        new ChatDialog(nullptr, -1, GetChatText(16).c_str(), GetChatText(17).c_str(), nullptr);
        return;
    }
    if (c.command == 1005) {
        OpenChatWindow(c.first);
        return;
    }
    ChatGump* window = CurrentChatWindow();
    if (!window)
        return;
    const int command = c.command;
    // The text number is the command plus 20, so command 3 shows chat text 23. Commands 37 to 39
    // are left out because their first string carries a class digit.
    if ((command >= 1 && command <= 36) || command == 40 || command == 41) {
        std::u16string line;
        FormatChatText(command + 20, &line, c.first.c_str(), c.second.c_str(), nullptr, nullptr);
        window->AddSystemLine(line);
        if (command == 3)
            window->userList->RemoveEntry(c.first.c_str());
        return;
    }
    switch (command) {
    case 37:
    case 38:
    case 39: ShowMessageLine(window, c); break;
    case 1000: window->AddConference(c.first.c_str(), !c.second.empty() && c.second[0] == u'1'); break;
    case 1001: window->RemoveConference(c.first.c_str()); break;
    // The window pointer dangles from here on, so nothing after the switch may use it.
    case 1004: delete window; break;
    case 1006:
        // The first unit selects the list colour and the rest is the name. The check is needed
        // because substr(1) throws on an empty string.
        if (!c.first.empty())
            window->userList->SetEntry(c.first.substr(1).c_str(), ChatUserListColour(c.first[0]), 0, -1, -1,
                                       nullptr);
        break;
    case 1007: window->userList->RemoveEntry(c.first.c_str()); break;
    case 1008:
        window->userList->Clear();
        window->conferenceLabel->AddText(GetChatText(1).c_str(), cfg.chatColorMenuOption, 0, -1, -1, nullptr);
        break;
    case 1009: {
        window->conferenceLabel->AddText(c.first.c_str(), cfg.chatColorMenuOption, 0, -1, -1, nullptr);
        std::u16string line;
        FormatChatText(95, &line, c.first.c_str(), u"", nullptr, nullptr);
        window->AddSystemLine(line);
        break;
    }
    default: window->textArea->AddText(u"Error", cfg.chatColorText, cfg.chatColorText, -1, -1, nullptr); break;
    }
}

// 4-byte language code (ignored), u16 speaker class, UTF-16 text ending in a 0 unit.
void HandleChatText(ReceivedPacket& packet)
{
    ChatGump* window = CurrentChatWindow();
    if (!window)
        return;
    int offset = 0;
    const uint8_t* code = nullptr;
    uint16_t speakerClass = 0;
    // The language code must be read first, as it moves the offset on to the speaker class.
    if (PacketGetPointer(packet, &offset, &code, 4) != 4 || !PacketGetShort(packet, &offset, &speakerClass)) {
        KSReport::error("HandleChatText: packet 0xB3 too short; dropped.\n");
        return;
    }
    uint16_t units[kChatStringLength + 1];
    const int n = PacketGetUnicodeText(packet, &offset, kTextToNul, units, kChatStringLength + 1);
    // A count of zero or less becomes an empty text instead of turning into a huge size_t.
    const std::u16string text(reinterpret_cast<const char16_t*>(units), static_cast<size_t>(n > 0 ? n : 0));
    int colour = 0, nameColour = 0;
    ChatClassColours(speakerClass, &colour, &nameColour);
    window->textArea->AddText(text.c_str(), colour, nameColour, -1, -1, nullptr);
}

// One byte, not used.
void HandleChatOpen(ReceivedPacket& packet)
{
    int offset = 0;
    uint8_t ignored = 0;
    PacketGetByte(packet, &offset, &ignored);
}

void RegisterChatPacketHandlers()
{
    RegisterPacketHandler(0xB2, HandleChatCommand);
    RegisterPacketHandler(0xB3, HandleChatText);
    RegisterPacketHandler(0xB5, HandleChatOpen);
}
