#pragma once
// The pages around a GM chat session: the question a GM's request asks, the
// window the player's yes opens, and the notice when the GM ends it.
#include <cstdint>
#include <string>

inline constexpr int kGMChatPageWidth = 150, kGMChatPageHeight = 100;

// A GM asks for a chat ("/i"): unless a GM chat window is open, the session
// and the GM's name are kept and a question page asks the player, centred
// in the game window.
void AskForGMChat(int session, const std::u16string& gmName);
// The player said yes: raises the open GM chat window, else opens one for
// the kept request while the GM-services connection is up.
void OpenRequestedGMChat();
// The GM ended the session ("/e"): a notice over the window, then the
// window goes. Nothing without a window.
void EndGMChat();

// The kept request (session 0 and no name before any).
uint32_t RequestedGMChatSession();
const std::u16string& RequestedGMChatName();
