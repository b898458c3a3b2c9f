#pragma once
// Receive handlers of the dialog packets: picker menus, text prompts, tips
// and notices, text queries, server-described gumps, popup help and the
// feature switch. Each reads every field against the packet's length first;
// a packet that does not hold what its fields announce is logged and dropped.
#include <cstdint>
#include <string>
#include <vector>

struct ReceivedPacket;

void HandlePickerMenuPacket(ReceivedPacket& packet);           // 0x7C
void HandleTextPromptPacket(ReceivedPacket& packet);           // 0x9A
void HandleUnicodeTextPromptPacket(ReceivedPacket& packet);    // 0xC2
void HandleTipWindowPacket(ReceivedPacket& packet);            // 0xA6
void HandleStringQueryPacket(ReceivedPacket& packet);          // 0xAB
void HandleGenericGumpPacket(ReceivedPacket& packet);          // 0xB0
void HandleHelpTextPacket(ReceivedPacket& packet);             // 0xB7
void HandleMessengerIdPacket(ReceivedPacket& packet);          // 0xBB
void HandleFeatureFlagsPacket(ReceivedPacket& packet);         // 0xB9

// Installs the handlers above in the receive table.
void RegisterDialogPacketHandlers();

// The lines a tip or notice text is cut into: a carriage return ends a
// line, longer lines wrap at the last space that fits 214 pixels of font 6;
// at most 100 lines of at most 79 characters.
std::vector<std::string> WrapTipText(const std::string& text);

// The prompt replies of the input line: 0x9A or 0xC2 for the pending prompt.
bool SendTextPromptReply(int type, const char* text);
bool SendUnicodeTextPromptReply(int type, const uint16_t* text, int length);
