#pragma once
// The conference chat's protocol: the numbered texts of the section "chat",
// their formatting, the command letters of typed text, and the chat open
// (0xB5) and chat text (0xB3) packets the client sends, and the chat
// command packet (0xB2) it reads.
#include <cstdint>
#include <string>

class PacketOut;
struct ReceivedPacket;

// Characters a chat string of a server packet holds (its terminator apart).
inline constexpr int kChatStringLength = 1023;

// Text n of the section "chat" in the user's language; empty when missing.
std::u16string GetChatText(int n);

// Expands chat text textNumber: "%1" becomes the name (its first and last
// character's indexes go to nameStart and nameEnd, when given), any other
// "%" and its character the message.
void FormatChatText(int textNumber, std::u16string* out, const char16_t* name, const char16_t* message,
                    int* nameStart, int* nameEnd);
// The same with the text itself.
void FormatChatTemplate(const std::u16string& text, std::u16string* out, const char16_t* name,
                        const char16_t* message, int* nameStart, int* nameEnd);

// The text and name colours of a chat speaker class: 1 and 3 operators,
// 2 muted, 4 the user, 5 system, any other an ordinary speaker.
void ChatClassColours(int speakerClass, int* textColour, int* nameColour);
// The name colour of a user-list entry by its class digit.
int ChatUserListColour(char16_t digit);

// What typed text is sent as: the letter of the first command word it
// starts with (case of A-Z ignored), then the rest after one space; without
// a command word the letter 'a' and the whole text.
std::u16string ChatCommandLine(const std::u16string& typed);

// 0xB5: the chat name as 30 UTF-16 units (zero after its end), 64 bytes.
void BuildChatOpenPacket(PacketOut& packet, const char16_t* chatName);
// 0xB3: the language code (4 bytes), then the text and a 0 unit.
void BuildChatTextPacket(PacketOut& packet, const char* languageCode, const std::u16string& text);
// Sends 0xB3 with the text on the current connection; nothing without one.
void SendChatText(const std::u16string& text);
// Sends 0xB5 with the name (the "Open Chat" macro sends an empty one).
void SendChatOpen(const char16_t* chatName);

// A chat command packet's fields, each string cut to kChatStringLength.
struct ChatCommand {
    int command = 0;
    char language[4] = {};
    std::u16string first, second;
};
// False (the packet is bad, logged) when the fixed part is missing.
bool ReadChatCommand(ReceivedPacket& packet, ChatCommand* out);
