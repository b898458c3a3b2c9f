#pragma once
// What the messenger and web pages need of the GM-services connection: a
// line of a kind sent to its server, the user's messenger number, whether it
// is open, and the GM chat window. The program's wiring fills these in.
#include <cstdint>

struct GmsPageLinks {
    // Sends one protocol line of the kind with its UTF-16 argument.
    void (*sendLine)(int kind, const char16_t* text) = nullptr;
    // The user's messenger number (-1 while none is assigned).
    int32_t (*messengerUserNumber)() = nullptr;
    // Whether the connection is open.
    int (*connected)() = nullptr;
    // Opens the GM chat window (a GM asked for a chat and the player agreed).
    void (*openGMChatWindow)() = nullptr;
    // The customer serial of the help-queue entry shown last (0xFFFFFFFF: none).
    uint32_t (*helpQueueCaller)() = nullptr;
};

GmsPageLinks& gmsPageLinks();

// The calls through the links (nothing, -1, 0 or 0xFFFFFFFF while a link is unset).
void SendGmsPageLine(int kind, const char16_t* text);
int32_t MessengerUserNumber();
bool GmsConnected();
void OpenGMChatWindow();
uint32_t HelpQueueCaller();
